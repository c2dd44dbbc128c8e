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

#include <algorithm>
#include <cstring>

#include "gfxlocal.h"
#include "pageruntime/gfx.h"
#include "pageruntime/pekalloc.h"
#include "vnfontregistry.h"
#include "vngattribute.h"
#include "vngtextcontext.h"
#include "vnunicode.h"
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

/* The style's colour into attr, for the screen's depth. */
static void GfxStyleColor(vnGAttribute *attr, const TextStyle *style) {
  if (GfxScreenDepth() == 8) {
    /* The low byte is the index, as for fills (gfxscreen.cpp). */
    attr->SetColorIndex((int32_t)(style->color & 0xFF));
  } else {
    vnGColor c;
    c.SetColor32(GfxColorFromWord(style->color));
    attr->SetColor(&c);
    attr->SetColorIndex(-1);
  }
}

void GfxSetTextStyle(const TextStyle *style) {
  if (!style) return;
  vnGAttribute *attr = GfxTextAttribute();
  GfxStyleToAttribute(attr, style);
  GfxStyleColor(attr, style);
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

/* The text attribute as a run that has set no style leaves it after
** styles leaving the scale and size given, then style: the face only
** when the scale is not the plain one (a style of the plain scale sets
** none), the size, then what GfxSetTextStyle sets. */
GfxInkGauge::GfxInkGauge(const TextStyle *style, int32_t scale, int32_t size) : style_(*style) {
  if (!style->font) return;
  GfxQuietReports quiet;
  try {
    attr_ = new vnGAttribute(0);
    if (scale != 0x10000) {
      vnGTextFace face;
      attr_->GetTextFace(&face);
      face.fHorizScale = scale;
      attr_->SetTextFace(&face);
    }
    attr_->SetTextSize(size);
    GfxStyleToAttribute(attr_, style);
    GfxStyleColor(attr_, style);
    vnMatrix m;
    TavoRaster *screen = GfxScreen();
    /* Text drawn through any matrix is not gauged: a run's pen and the
    ** screen's edges (GfxScreenRect) are then in different places, even
    ** when the matrix only moves it. */
    if (!screen || screen->GetMatrix(&m)->GetType() != 0) return;
    context_ = attr_->NewTextContext(&m);
    if (!context_) return;
    vnPoint top, bottom;
    context_->GetFontMetrics(&top, &bottom, nullptr);
    boxTop_ = top.fY, boxBottom_ = bottom.fY;
    ready_ = true;
  } catch (const vnException &) {
    ready_ = false;
  }
}

GfxInkGauge::~GfxInkGauge() {
  if (context_) context_->UnRef();
  if (attr_) attr_->UnRef();
}

/* 16.16 to the pixel holding it. */
static int64_t GfxFloorPixel(int64_t v) { return v >> 16; }

bool GfxInkGauge::Run(const void *text, int32_t length, GfxInk *ink) {
  *ink = GfxInk{0, 0, 0, 0};
  if (!style_.font || length <= 0 || !text) return true;
  if (!ready_) return false;
  GfxQuietReports quiet;
  try {
    if (context_->SetText(length, text) == 0) return true;
    const int32_t n = context_->GetCount();
    vnGGlyph *glyphs = nullptr;
    const vnPoint *pos = context_->ComputePositions(&glyphs, attr_->fTextSpacing);
    if (!pos || !glyphs) return true;
    /* As the run is blitted: the origin's pixel and a half, then each
    ** glyph's position and then its image's corner, each a 32-bit sum
    ** that the range the caller checks keeps from wrapping. */
    for (int32_t i = 0; i < n; i++) {
      const vnGGlyph &g = glyphs[i];
      if (g.fWidth == 0) continue;
      const int64_t px = 0x8000 + (int64_t)pos[i].fX, py = 0x8000 + (int64_t)pos[i].fY;
      const int64_t left = GfxFloorPixel(px + g.fLeft), top = GfxFloorPixel(py + g.fTop);
      ink->left = std::min({ink->left, GfxFloorPixel(px), left});
      ink->right = std::max({ink->right, GfxFloorPixel(px), left + g.fWidth - 1});
      ink->top = std::min({ink->top, GfxFloorPixel(py), top});
      ink->bottom = std::max({ink->bottom, GfxFloorPixel(py), top + g.fHeight - 1});
    }
    if (style_.flags & TEXTSTYLE_BACKGROUND) {
      /* The box from the pen to the run's advance and over the font's
      ** height, a pixel more each way for the fill's rounding. */
      const int64_t advance = (int64_t)pos[n].fX - pos[0].fX;
      ink->left = std::min(ink->left, GfxFloorPixel(std::min<int64_t>(0, advance)) - 1);
      ink->right = std::max(ink->right, GfxFloorPixel(std::max<int64_t>(0, advance)) + 1);
      ink->top = std::min(ink->top, GfxFloorPixel(std::min(boxTop_, boxBottom_)) - 1);
      ink->bottom = std::max(ink->bottom, GfxFloorPixel(std::max(boxTop_, boxBottom_)) + 1);
    }
    return true;
  } catch (const vnException &) {
    return false;
  }
}

/* The units past the first 256 a set holds (GfxCharClasses): page[p] is
** 0 while no unit of page p is held, else 1 + the index of its map in
** maps; codes lists each unit held once, in the order first classed. */
struct GfxCharCodes {
  uint8_t page[256];
  uint32_t (*maps)[8];
  uint16_t *codes;
  int32_t mapCount, mapRoom, count, room;
};

/* What docs/pageruntime.md says a list's characters past the first 256
** codes cost before their codes and maps. */
static_assert(sizeof(GfxCharCodes) == 288, "the codes past the first 256 are held in 288 bytes");

void GfxCharClassesFree(GfxCharClasses *set) {
  if (set->codes) {
    PekFree(set->codes->maps);
    PekFree(set->codes->codes);
    PekFree(set->codes);
  }
  std::memset(set->first, 0, sizeof set->first);
  set->codes = nullptr;
  set->lost = false;
}

int64_t GfxCharCount(const GfxCharClasses *set) {
  int64_t n = set->codes ? set->codes->count : 0;
  for (uint32_t w : set->first) n += __builtin_popcount(w);
  return n;
}

/* Room for one more of count items of size bytes in *block, doubling;
** false when memory is short (the block as it was). */
static bool GfxRoomFor(void **block, int32_t count, int32_t *room, size_t size) {
  if (count < *room) return true;
  const int32_t more = *room ? *room * 2 : 16;
  void *grown = PekAlloc((size_t)more * size);
  if (!grown) return false;
  if (count) std::memcpy(grown, *block, (size_t)count * size);
  PekFree(*block);
  *block = grown, *room = more;
  return true;
}

/* Adds code to set, once; false when memory is short. */
static bool GfxCharAdd(GfxCharClasses *set, uint16_t code) {
  if (code < 256) {
    set->first[code >> 5] |= 1u << (code & 31);
    return true;
  }
  GfxCharCodes *m = set->codes;
  if (!m && !(m = set->codes = (GfxCharCodes *)PekAllocZero(sizeof(GfxCharCodes)))) return false;
  const uint32_t p = code >> 8, u = code & 0xFF;
  if (!m->page[p]) {
    if (!GfxRoomFor((void **)&m->maps, m->mapCount, &m->mapRoom, sizeof *m->maps)) return false;
    std::memset(m->maps[m->mapCount], 0, sizeof *m->maps);
    m->page[p] = (uint8_t)++m->mapCount;
  }
  uint32_t *map = m->maps[m->page[p] - 1];
  if (map[u >> 5] & (1u << (u & 31))) return true;
  if (!GfxRoomFor((void **)&m->codes, m->count, &m->room, sizeof *m->codes)) return false;
  map[u >> 5] |= 1u << (u & 31);
  m->codes[m->count++] = code;
  return true;
}

int64_t GfxInkGauge::Classify(GfxCharClasses *set, const void *text, int32_t length) {
  const int32_t encoding = attr_ ? attr_->GetTextEncoding() : 0;
  if (set->encoding != encoding) {
    GfxCharClassesFree(set);
    set->encoding = encoding;
  }
  if (length <= 0 || !text) return 0;
  /* A set missing a character would bound too little: one that could not
  ** hold them all stands for nothing (lost). */
  auto add = [&](uint16_t code) {
    if (!set->lost && !GfxCharAdd(set, code)) set->lost = true;
  };
  /* As the library's text context decodes a run (SetText), and as
  ** quietly: the decoder reports each sequence that is not UTF-8, and a
  ** page's text may hold any bytes. */
  if (encoding == 1) {
    GfxQuietReports quiet;
    const int32_t n = vnUTF8_ToUTF16(length, (const char *)text, nullptr);
    if (n <= 0) return 0;
    uint16_t *codes = (uint16_t *)PekAlloc((size_t)n * sizeof(uint16_t));
    if (!codes) {
      set->lost = true;
      return n;
    }
    const int32_t got = vnUTF8_ToUTF16(length, (const char *)text, codes);
    for (int32_t i = 0; i < got; i++) add(codes[i]);
    PekFree(codes);
    return n;
  }
  if (encoding == 2) {
    for (int32_t i = 0; i + 1 < length; i += 2) {
      uint16_t code;
      std::memcpy(&code, (const uint8_t *)text + i, 2);
      add(code);
    }
    return length / 2;
  }
  for (int32_t i = 0; i < length; i++) add(((const uint8_t *)text)[i]);
  return length;
}

bool GfxInkGauge::Bound(const GfxCharClasses *set, int64_t units, GfxInk *ink) {
  *ink = GfxInk{0, 0, 0, 0};
  if (!style_.font || units <= 0) return true;
  if (!ready_) return false;
  const int32_t encoding = attr_->GetTextEncoding();
  if (set->encoding != encoding || set->lost) return false;
  /* A run's steps are its characters' own only without kerning and with
  ** spacing that adds the same extra after each (no justification, no
  ** alignment moving the run back by its advance). */
  const vnGTextSpacing *spacing = attr_->fTextSpacing;
  if ((attr_->GetFlags() & kAttrFlag_Kerning) || (spacing && spacing->fAlign != 0)) return false;
  GfxQuietReports quiet;
  try {
    /* The extra spacing adds after a space and after any other character:
    ** a run of one of each, less its glyph's advance. */
    vnPoint extra[2];
    for (int space = 0; space < 2; space++) {
      const uint16_t code = space ? 32 : 'a';
      const uint8_t byte = (uint8_t)code;
      if (context_->SetText(encoding == 2 ? 2 : 1, encoding == 2 ? (const void *)&code : (const void *)&byte) != 1)
        return false;
      vnGGlyph *glyphs = nullptr;
      const vnPoint *pos = context_->ComputePositions(&glyphs, spacing);
      if (!pos || !glyphs) return false;
      extra[space].Set((int32_t)((uint32_t)pos[1].fX - (uint32_t)pos[0].fX - (uint32_t)glyphs[0].fAdvanceX),
                       (int32_t)((uint32_t)pos[1].fY - (uint32_t)pos[0].fY - (uint32_t)glyphs[0].fAdvanceY));
    }
    /* Over the characters: the least and greatest step (16.16, as the
    ** library adds them, in 32 bits) and where images lie about their
    ** pen, the pen's own pixel among them. */
    int64_t stepLow[2] = {0, 0}, stepHigh[2] = {0, 0}, inkLow[2] = {0, 0}, inkHigh[2] = {0, 0};
    auto glyph = [&](uint16_t code) {
      vnGGlyph g;
      context_->GetGlyph(code, &g);
      const vnPoint &e = extra[code == 32];
      const int64_t step[2] = {(int32_t)((uint32_t)g.fAdvanceX + (uint32_t)e.fX),
                               (int32_t)((uint32_t)g.fAdvanceY + (uint32_t)e.fY)};
      for (int a = 0; a < 2; a++) stepLow[a] = std::min(stepLow[a], step[a]), stepHigh[a] = std::max(stepHigh[a], step[a]);
      if (g.fWidth == 0) return;
      inkLow[0] = std::min<int64_t>(inkLow[0], g.fLeft);
      inkHigh[0] = std::max<int64_t>(inkHigh[0], (int64_t)g.fLeft + ((int64_t)g.fWidth - 1) * 65536);
      inkLow[1] = std::min<int64_t>(inkLow[1], g.fTop);
      inkHigh[1] = std::max<int64_t>(inkHigh[1], (int64_t)g.fTop + ((int64_t)g.fHeight - 1) * 65536);
    };
    /* Each character held, once: what the list holds, never more. */
    for (uint32_t code = 0; code < 256; code++)
      if (set->first[code >> 5] & (1u << (code & 31))) glyph((uint16_t)code);
    if (set->codes)
      for (int32_t i = 0; i < set->codes->count; i++) glyph(set->codes->codes[i]);
    /* Glyph i of a run stands at the sum of the i steps before it, so
    ** between units - 1 times the least and the greatest; each image is
    ** blitted from its position plus a half pixel, as in Run. */
    int64_t lo[2], hi[2];
    for (int a = 0; a < 2; a++) {
      lo[a] = GfxFloorPixel(0x8000 + (units - 1) * stepLow[a] + inkLow[a]);
      hi[a] = GfxFloorPixel(0x8000 + (units - 1) * stepHigh[a] + inkHigh[a]);
    }
    *ink = GfxInk{lo[0], hi[0], lo[1], hi[1]};
    if (style_.flags & TEXTSTYLE_BACKGROUND) {
      /* The box from the pen to the run's advance, the sum of its steps. */
      ink->left = std::min(ink->left, GfxFloorPixel(units * stepLow[0]) - 1);
      ink->right = std::max(ink->right, GfxFloorPixel(units * stepHigh[0]) + 1);
      ink->top = std::min(ink->top, GfxFloorPixel(std::min(boxTop_, boxBottom_)) - 1);
      ink->bottom = std::max(ink->bottom, GfxFloorPixel(std::max(boxTop_, boxBottom_)) + 1);
    }
    return true;
  } catch (const vnException &) {
    return false;
  }
}
