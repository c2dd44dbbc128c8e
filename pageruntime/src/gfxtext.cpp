/*
** Fonts and text: the font-file cache, text styles turned into drawing
** attributes, metrics rounded to whole pixels, and text runs with their
** optional background box.
**
** The glue keeps one drawing attribute for text and a copy of the style
** last set; callers' styles are never referenced after a call returns.
**
** A style without a font (none named, or one that failed to load) draws
** nothing and measures 0: the library is not asked, since it would fall
** back to whichever font happens to be loaded first, or report a bad
** parameter when there is none.
*/
#include <strings.h>

#include <cstring>

#include "gfxlocal.h"
#include "pageruntime/gfx.h"
#include "pageruntime/pekalloc.h"
#include "vnfontregistry.h"
#include "vnsfnt.h"
#include "vngattribute.h"
#include "platform/byteorder.h"
#include "winhost/hostfile.h"

/* Most recently loaded first; never emptied (fonts point into the bytes). */
static FontCacheEntry *gfxFontCache = nullptr;
static TextStyle gfxTextStyle;

/* Made once and kept for the whole run: it may hold strikes of the glyph
** cache, which must not be released after the cache itself at exit. */
static vnGAttribute *GfxTextAttribute() {
  static vnGAttribute *attr = new vnGAttribute(0);
  return attr;
}

/* Back to the state of a run that has set no style: the attribute with a
** new one's settings (its face and size included, which a style of the
** plain scale or of size 0 would otherwise inherit) and no style kept.
** The object itself stays, for the reason above. */
void GfxResetText() {
  *GfxTextAttribute() = vnGAttribute(0);
  gfxTextStyle = TextStyle();
}

int32_t GfxRoundFixed(int64_t v) { return (int32_t)((v + 0x8000) >> 16); }

static void GfxDropReport(const char *) {}

GfxQuietReports::GfxQuietReports() : saved_(vnSetDebugSink(GfxDropReport)) {}

GfxQuietReports::~GfxQuietReports() { vnSetDebugSink(saved_); }

/* The table of the tag in the sfnt e holds, when it lies whole within the
** file and holds at least need bytes: its bytes and length; else null.
** The directory is checked to lie within the file before the library's
** own directory reader walks it. */
static const uint8_t *GfxFontTable(const FontCacheEntry *e, uint32_t tag, uint64_t need, uint64_t *length) {
  const uint8_t *b = e->bytes;
  const uint64_t size = e->size;
  if (size < vnSfnt::kDirectoryHeaderSize) return nullptr;
  const uint32_t version = bo_get_be32(b);
  if (version != 0x00010000 && version != 0x74727565 /* true */ && version != 0x4F54544F /* OTTO */) return nullptr;
  const uint64_t tables = vnSfnt::CountTables(b);
  if (vnSfnt::kDirectoryHeaderSize + vnSfnt::kDirectoryEntrySize * tables > size) return nullptr;
  uint32_t tableLength = 0;
  const uint64_t at = vnSfnt::FindTable(b, tag, &tableLength);
  *length = tableLength;
  return at != 0 && *length >= need && at + *length <= size ? b + at : nullptr;
}

/* A collection, or a file whose tables are not whole, has no box. */
void GfxReadFontBox(FontCacheEntry *e) {
  e->unitsPerEm = e->advanceMax = 0;
  e->xMin = e->yMin = e->xMax = e->yMax = 0;
  uint64_t headLength = 0, hheaLength = 0, hmtxLength = 0;
  const uint8_t *head = GfxFontTable(e, 0x68656164 /* head */, 54, &headLength);
  const uint8_t *hhea = GfxFontTable(e, 0x68686561 /* hhea */, 36, &hheaLength);
  const uint8_t *hmtx = GfxFontTable(e, 0x686D7478 /* hmtx */, 4, &hmtxLength);
  if (!head || !hhea || !hmtx) return;
  const uint16_t em = bo_get_be16(head + 18);
  const int16_t box[4] = {bo_get_be16s(head + 36), bo_get_be16s(head + 38), bo_get_be16s(head + 40),
                          bo_get_be16s(head + 42)};
  /* The glyphs past the metrics kept advance as the last one does. */
  uint64_t metrics = bo_get_be16(hhea + 34);
  if (metrics > hmtxLength / 4) metrics = hmtxLength / 4;
  if (em == 0 || metrics == 0 || box[0] > box[2] || box[1] > box[3]) return;
  uint16_t most = 0;
  for (uint64_t i = 0; i < metrics; i++)
    if (bo_get_be16(hmtx + 4 * i) > most) most = bo_get_be16(hmtx + 4 * i);
  e->xMin = box[0], e->yMin = box[1], e->xMax = box[2], e->yMax = box[3];
  e->advanceMax = most;
  e->unitsPerEm = em;
}

FontCacheEntry *GfxLoadFontFile(const char *name) {
  if (!name) return nullptr;
  for (FontCacheEntry *e = gfxFontCache; e; e = e->next)
    if (strcasecmp(e->name, name) == 0) return e;
  HostFile *f = HostFileOpen(name);
  if (!f) return nullptr;
  int32_t size = HostFileSize(f);
  size_t nameBytes = std::strlen(name) + 1;
  uint8_t *block = size > 0 ? (uint8_t *)PekAlloc(sizeof(FontCacheEntry) + (size_t)size + nameBytes) : nullptr;
  if (!block) {
    HostFileClose(f);
    return nullptr;
  }
  FontCacheEntry *e = (FontCacheEntry *)block;
  e->bytes = block + sizeof(FontCacheEntry);
  e->size = (uint32_t)size;
  e->name = (char *)(e->bytes + size);
  std::memcpy(e->name, name, nameBytes);
  uint32_t got = HostFileRead(f, e->bytes, (uint32_t)size);
  HostFileClose(f);
  if (got != (uint32_t)size) {
    PekFree(block);
    return nullptr;
  }
  uint32_t id = 0;
  GfxQuietReports quiet;
  try {
    /* The bytes belong to the cache entry (one block with it), so the
    ** font must not free them. */
    id = vnGFontList::AddMemoryFont(e->size, e->bytes, false, 0);
  } catch (const vnException &) {
    id = 0;
  }
  if (!id) {
    PekFree(block);
    return nullptr;
  }
  e->fontId = id;
  GfxReadFontBox(e);
  e->next = gfxFontCache;
  gfxFontCache = e;
  return e;
}

void GfxStyleToAttribute(vnGAttribute *attr, const TextStyle *style) {
  /* A size or scale the library refuses leaves the attribute's own. */
  GfxQuietReports quiet;
  uint32_t flags = attr->GetFlags();
  if (style->flags & TEXTSTYLE_ANTIALIAS)
    flags |= kAttrFlag_AntiAlias;
  else
    flags &= ~(uint32_t)kAttrFlag_AntiAlias;
  if (style->flags & TEXTSTYLE_GRIDFIT)
    flags &= ~0xC0u;
  else
    flags |= 0xC0u;
  attr->SetFlags(flags);
  attr->SetTextFont(style->font ? style->font->fontId : 0);
  attr->SetTextEncoding(style->encoding);
  vnGTextSpacing spacing;
  attr->GetTextSpacing(&spacing);
  spacing.fSpaceExtra = style->spaceExtra;
  spacing.fLetterExtra = style->letterExtra;
  attr->SetTextSpacing(&spacing);
  if (style->horScale != 0x10000) {
    vnGTextFace face;
    attr->GetTextFace(&face);
    face.fHorizScale = style->horScale;
    attr->SetTextFace(&face);
  }
  attr->SetTextSize((vnFixed)((uint32_t)style->size << 16));
}

void GfxSetTextStyle(const TextStyle *style) {
  if (!style) return;
  vnGAttribute *attr = GfxTextAttribute();
  GfxStyleToAttribute(attr, style);
  if (GfxScreenDepth() == 8) {
    /* The low byte is the index, as for fills (gfxscreen.cpp). */
    attr->SetColorIndex((int32_t)(style->color & 0xFF));
  } else {
    vnGColor c;
    c.SetColor32(GfxColorFromWord(style->color));
    attr->SetColor(&c);
    attr->SetColorIndex(-1);
  }
  gfxTextStyle = *style;
}

const TextStyle *GfxCurrentTextStyle() { return &gfxTextStyle; }

int32_t GfxTextScaleNow() {
  vnGTextFace face;
  return GfxTextAttribute()->GetTextFace(&face) ? face.fHorizScale : 0x10000;
}

int32_t GfxTextSizeNow() { return GfxTextAttribute()->GetTextSize(); }

/* The font's top (negative) and bottom extents; advance of the run. */
static vnFixed GfxMeasure(vnGAttribute *attr, const void *text, int32_t length, vnPoint *top, vnPoint *bottom) {
  GfxQuietReports quiet;
  top->Set(0, 0);
  bottom->Set(0, 0);
  try {
    return attr->MeasureText(length, text, top, bottom);
  } catch (const vnException &) {
    top->Set(0, 0);
    bottom->Set(0, 0);
    return 0;
  }
}

void GfxTextMetrics(const TextStyle *style, int32_t *ascent, int32_t *descent) {
  if (ascent) *ascent = 0;
  if (descent) *descent = 0;
  if (!style->font) return;
  GfxQuietReports quiet;
  vnGAttribute attr(0);
  attr.SetTextFont(style->font->fontId);
  attr.SetTextSize((vnFixed)((uint32_t)style->size << 16));
  vnPoint top, bottom;
  GfxMeasure(&attr, "", 0, &top, &bottom);
  if (ascent) *ascent = -GfxRoundFixed(top.fY);
  if (descent) *descent = GfxRoundFixed(bottom.fY);
}

void GfxMeasureText(const TextStyle *style, const void *text, int32_t length, int32_t *width, int32_t *height,
                    int32_t *ascent) {
  if (width) *width = 0;
  if (height) *height = 0;
  if (ascent) *ascent = 0;
  if (!style->font) return;
  vnGAttribute attr(0);
  GfxStyleToAttribute(&attr, style);
  vnPoint top, bottom;
  vnFixed advance = GfxMeasure(&attr, text, length, &top, &bottom);
  if (width) *width = GfxRoundFixed(advance);
  if (height) *height = GfxRoundFixed((int64_t)bottom.fY - top.fY);
  if (ascent) *ascent = -GfxRoundFixed(top.fY);
}

void GfxDrawText(const void *text, int32_t length, int32_t x, int32_t y) {
  TavoRaster *screen = GfxScreen();
  /* Depth 0: the screen got no buffer; nothing is drawn until it does. */
  if (!screen || !screen->GetDepth() || !text || length <= 0 || !gfxTextStyle.font) return;
  vnGAttribute *attr = GfxTextAttribute();
  if (x < -32768 || x > 32767 || y < -32768 || y > 32767) return;
  vnFixed fx = (vnFixed)(x * 65536), fy = (vnFixed)(y * 65536);
  if (gfxTextStyle.flags & TEXTSTYLE_BACKGROUND) {
    vnPoint top, bottom;
    vnFixed advance = GfxMeasure(attr, text, length, &top, &bottom);
    GfxFillBox(GfxClampFixed((int64_t)fx), GfxClampFixed((int64_t)fy + top.fY),
               GfxClampFixed((int64_t)fx + advance), GfxClampFixed((int64_t)fy + bottom.fY), gfxTextStyle.bgColor);
  }
  try {
    GfxQuietReports quiet;
    screen->DrawText(length, text, fx, fy, attr);
  } catch (const vnException &) {
  }
  GfxFlushScreen();
}
