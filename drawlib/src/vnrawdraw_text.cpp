/*
** Raw drawing of text: runs at a point (RawDrawText), characters at
** positions with optional rotations (RawDrawPosText) and the fast path for
** one-byte text without a matrix (DrawFastText).
**
** Glyphs are normally blitted from their cached images at rounded device
** positions: the run's origin is rounded once and the 16.16 pen positions
** are added to it, so no per-glyph matrix work happens.  When masks cannot
** show the result (perspective, linear text, a path effect asking for
** outlines) the glyph outlines go through RawDrawPath instead.
**
** Image pointers copied into a text context's records belong to the
** strike's image memory; once the strike was flushed during a run they are
** stale, so from then on every image is asked of the strike again.
*/
#include <cstring>

#include "vnfixed.h"
#include "vngattribute.h"
#include "vngblitter.h"
#include "vngglyphcache.h"
#include "vngmask.h"
#include "vngpatheffect.h"
#include "vngtextcontext.h"
#include "vnmatrix.h"
#include "vnpath.h"
#include "vnrawdraw.h"
#include "vnregion.h"
#include "vnscan.h"

namespace vnrawdraw_text {
namespace {

/* A vnFixed rounded to the nearest whole pixel, halves up. */
vnFixed RoundFixed(vnFixed v) { return (vnFixed)((uint32_t)w32_add(v, 0x8000) & 0xFFFF0000u); }

void CheckDraw(const vnRawDraw *draw) {
  vnThrowIfNilParam(draw);
  vnThrowIfNilParam(draw->fBitmap);
  vnThrowIfNilParam(draw->fMatrix);
  vnThrowIfNilParam(draw->fAttribute);
}

/* Remembers the attribute's flag word and puts it back at scope end. */
class FlagsSaver {
 public:
  explicit FlagsSaver(vnGAttribute *a) : fAttribute(a), fSaved(a->GetFlags()), fChanged(false) {}
  ~FlagsSaver() {
    if (fChanged) fAttribute->SetFlags(fSaved);
  }
  FlagsSaver(const FlagsSaver &) = delete;
  FlagsSaver &operator=(const FlagsSaver &) = delete;
  void Set(uint32_t flags) {
    if (flags == fAttribute->GetFlags()) return;
    fAttribute->SetFlags(flags);
    fChanged = true;
  }

 private:
  vnGAttribute *fAttribute;
  uint32_t fSaved;
  bool fChanged;
};

/* Glyph masks go to blitters that take masks; the device blitters all do. */
vnGRowBlitter *AsRows(vnGBlitter *b) {
  if (!b) return nullptr;
  vnGRowBlitter *rows = dynamic_cast<vnGRowBlitter *>(b);
  vnASSERT(rows != nullptr, "blitter takes no masks");
  return rows;
}

/* The glyph blit context of one run. */
struct GlyphBlit {
  vnGTextContext *fTextContext;
  const vnRegion *fClip;
  vnGRowBlitter *fBlitter; /* nil: the glyphs are not drawn */
  VNScanHandler *fBounder;
  vnIntRect fClipBounds;
  int32_t fMaskFormat;
  bool fFlushed; /* images copied into records are stale */

  GlyphBlit(vnGTextContext *tc, const vnRawDraw *draw, vnGBlitter *blitter)
      : fTextContext(tc), fClip(draw->fClip), fBlitter(AsRows(blitter)), fBounder(draw->fBounder), fClipBounds{0, 0, 0, 0},
        fMaskFormat(tc->GetMaskFormat()), fFlushed(false) {
    vnThrowIfNilParam(fClip);
    fClip->GetBounds(&fClipBounds);
  }
  void SetTextContext(vnGTextContext *tc) {
    fTextContext = tc;
    fMaskFormat = tc->GetMaskFormat();
  }
};

/* Hands an image the strike owns to the blitter without giving the mask
** ownership of it. */
void BlitImage(vnGRowBlitter *blitter, const vnIntRect &r, void *image, uint32_t rowBytes, int32_t format,
               const vnRegion *clip, int32_t lcdOffset) {
  vnGMask mask;
  mask.fBounds = r;
  mask.fImage = (uint8_t *)image;
  mask.fRowBytes = rowBytes;
  mask.fFormat = (uint8_t)format;
  try {
    if (format == kMaskFormat_LCD)
      blitter->BlitLCDMask(&mask, clip, lcdOffset);
    else
      blitter->BlitMask(&mask, clip);
  } catch (...) {
    mask.fImage = nullptr;
    throw;
  }
  mask.fImage = nullptr;
}

/* x and y: device vnFixed of the glyph origin, the half pixel included. */
void RawBlitGlyph(GlyphBlit &ctx, const vnGGlyph &glyph, vnFixed x, vnFixed y) {
  if (glyph.fWidth == 0) return;
  vnFixed lx = w32_add(x, glyph.fLeft);
  int32_t left = w32_sar(lx, 16), top = w32_sar(w32_add(y, glyph.fTop), 16);
  vnIntRect r = {left, top, w32_add(left, glyph.fWidth), w32_add(top, glyph.fHeight)};
  if (ctx.fBounder && ctx.fBounder->HandleRect(&r, ctx.fClip)) return;
  if (!vnIntRect::Intersects(r, ctx.fClipBounds)) return;
  void *image = ctx.fFlushed ? nullptr : glyph.fImage;
  if (!image) image = ctx.fTextContext->GetGlyphImage(&glyph);
  if (!image) {
    ctx.fTextContext->FlushStrike();
    ctx.fFlushed = true;
    image = ctx.fTextContext->GetGlyphImage(&glyph);
    if (!image) return;
  }
  if (!ctx.fBlitter) return;
  const vnRegion *clip = ctx.fClip->Contains(r) ? nullptr : ctx.fClip;
  int32_t offset = 0;
  if (ctx.fMaskFormat == kMaskFormat_LCD) {
    offset = (int32_t)((((uint32_t)lx & 0xFFFF) * 3) >> 16);
    vnASSERT(offset >= 0 && offset <= 2, "bad lcd");
  }
  BlitImage(ctx.fBlitter, r, image, glyph.fRowBytes, ctx.fMaskFormat, clip, offset);
}

bool RawTextAsPaths(const vnMatrix *matrix, vnGAttribute *attribute) {
  if (matrix->GetType() & kvnMatrixPerspective) return true;
  if (attribute->GetFlags() & kAttrFlag_LinearText) return true;
  vnGPathEffect *effect = attribute->GetPathEffect();
  return effect && (effect->GetFlags() & 1);
}

/* The outline route: each glyph's path placed (and rotated) by a local
** matrix and filled or framed by RawDrawPath with the effects rebuilt for
** the text size. */
void RawDrawGlyphPaths(const vnRawDraw *draw, int32_t count, const vnPoint points[], const vnPoint *rotations,
                       const vnPoint pos[], vnGTextContext *tc, vnFixed x, vnFixed y, vnFixed align) {
  vnGAttribute *attribute2 = draw->fAttribute->CloneForStdSize(0);
  try {
    vnMatrix local;
    vnRawDraw rd = *draw;
    rd.fAttribute = attribute2;
    rd.fMatrix = &local;
    vnGGlyph *glyphs = tc->GetGlyphs();
    if (pos) {
      x = w32_sub(x, vnFixMul(pos[count].fX, align));
      y = w32_sub(y, vnFixMul(pos[count].fY, align));
    }
    for (int32_t i = 0; glyphs && i < count; i++) {
      vnPath *outline = tc->GetGlyphPath(&glyphs[i]);
      if (!outline) continue;
      vnPoint g = pos ? pos[i] : points[i];
      vnMatrix m;
      if (rotations)
        m.SetCosSin(rotations[i].fX, rotations[i].fY, 0, 0);
      else
        m.Reset();
      m.Translate(w32_add(x, g.fX), w32_add(y, g.fY));
      local.SetConcat(*draw->fMatrix, m);
      RawDrawPath(&rd, outline);
    }
  } catch (...) {
    attribute2->UnRef();
    throw;
  }
  attribute2->UnRef();
}

vnGTextContext *NewContext(vnGAttribute *attribute, const vnMatrix *matrix) {
  vnGTextContext *tc = attribute->NewTextContext(matrix);
  vnThrowIfNilParam(tc);
  return tc;
}

}  // namespace
}  // namespace vnrawdraw_text

namespace vnrt = vnrawdraw_text;

void RawDrawText(const vnRawDraw *draw, int32_t byteLength, const void *text, vnFixed x, vnFixed y) {
  vnrt::CheckDraw(draw);
  if (byteLength <= 0 || !text) return;
  vnGAttribute *attribute = draw->fAttribute;
  vnrt::FlagsSaver saver(attribute);
  bool asPaths = vnrt::RawTextAsPaths(draw->fMatrix, attribute);
  if (asPaths) saver.Set((attribute->GetFlags() | kAttrFlag_NoGridFit) & ~(uint32_t)kAttrFlag_Frame);
  vnGTextContextHolder tc(vnrt::NewContext(attribute, asPaths ? nullptr : draw->fMatrix));
  int32_t n = tc->SetText(byteLength, text);
  if (n == 0) return;
  vnGTextSpacing *spacing = attribute->fTextSpacing;
  vnFixed align = (spacing && spacing->fAlign > 0) ? spacing->fAlign : 0;
  vnGGlyph *glyphs = nullptr;
  vnPoint *pos = tc->ComputePositions(&glyphs, spacing);
  if (asPaths) {
    vnrt::RawDrawGlyphPaths(draw, n, nullptr, nullptr, pos, tc.Get(), x, y, align);
    return;
  }
  vnPoint p = {x, y};
  draw->fMatrix->MapPoints(1, &p, &p);
  vnFixed x0 = vnrt::RoundFixed(w32_sub(p.fX, vnFixMul(pos[n].fX, align)));
  vnFixed y0 = vnrt::RoundFixed(w32_sub(p.fY, vnFixMul(pos[n].fY, align)));
  vnGBlitterHold blitter(attribute->ChooseBlitter(draw->fBitmap, tc->GetMaskFormat(), draw->fMatrix));
  vnrt::GlyphBlit ctx(tc.Get(), draw, blitter.Get());
  x0 = w32_add(x0, 0x8000);
  y0 = w32_add(y0, 0x8000);
  for (int32_t i = 0; i < n; i++) vnrt::RawBlitGlyph(ctx, glyphs[i], w32_add(x0, pos[i].fX), w32_add(y0, pos[i].fY));
  if (tc->HasUnderline()) tc->DrawUnderline(draw, x0, y0, pos[n].fX, pos[n].fY);
}

void RawDrawPosText(const vnRawDraw *draw, int32_t byteLength, const void *text, const vnPoint positions[],
                    const vnPoint *rotations) {
  vnrt::CheckDraw(draw);
  if (byteLength <= 0 || !text || !positions) return;
  vnGAttribute *attribute = draw->fAttribute;
  vnrt::FlagsSaver saver(attribute);
  bool asPaths = vnrt::RawTextAsPaths(draw->fMatrix, attribute);
  if (asPaths) saver.Set((attribute->GetFlags() | kAttrFlag_NoGridFit) & ~(uint32_t)kAttrFlag_Frame);
  vnGTextContextHolder tc(vnrt::NewContext(attribute, asPaths ? nullptr : draw->fMatrix));
  int32_t n = tc->SetText(byteLength, text);
  if (n == 0) return;
  if (asPaths) {
    vnrt::RawDrawGlyphPaths(draw, n, positions, rotations, nullptr, tc.Get(), 0, 0, 0);
    return;
  }
  vnGGlyph *glyphs = tc->GetGlyphs();
  vnTArray<vnPoint> dev;
  dev.SetCount(n);
  draw->fMatrix->MapPoints(n, positions, dev.Begin());
  vnGBlitterHold blitter(attribute->ChooseBlitter(draw->fBitmap, tc->GetMaskFormat(), draw->fMatrix));
  vnrt::GlyphBlit ctx(tc.Get(), draw, blitter.Get());
  vnGTextContextHolder rotated(nullptr);
  for (int32_t i = 0; i < n; i++) {
    vnFixed px = w32_add(dev[i].fX, 0x8000), py = w32_add(dev[i].fY, 0x8000);
    if (!rotations) {
      vnrt::RawBlitGlyph(ctx, glyphs[i], px, py);
      continue;
    }
    if (i == 0 || rotations[i] != rotations[i - 1]) {
      vnMatrix m, m2;
      m.SetCosSin(rotations[i].fX, rotations[i].fY, 0, 0);
      m2.SetConcat(*draw->fMatrix, m);
      rotated.Reset(nullptr);
      rotated.Reset(vnrt::NewContext(attribute, &m2));
      ctx.SetTextContext(rotated.Get());
      ctx.fFlushed = false;
    }
    vnGGlyph g;
    rotated->GetGlyph(glyphs[i].fCharCode, &g);
    vnrt::RawBlitGlyph(ctx, g, px, py);
  }
}

void DrawFastText(const vnRawDraw *draw, int32_t count, const uint8_t *bytes, vnPoint *pen,
                  const vnFixed *underline) {
  vnrt::CheckDraw(draw);
  if (count <= 0 || !bytes || !pen) return;
  vnGAttribute *attribute = draw->fAttribute;
  const vnGTextSpacing *spacing = attribute->fTextSpacing;
  vnASSERT(!spacing || spacing->fAlign == 0, "DrawFastText only does left-alignment");
  vnThrowIfNilParam(draw->fClip);
  vnIntRect cb;
  draw->fClip->GetBounds(&cb);
  int32_t maskFormat = (attribute->GetFlags() & kAttrFlag_AntiAlias) ? kMaskFormat_A8 : kMaskFormat_Bit;
  vnFixed x = w32_add(pen->fX, 0x8000), y = pen->fY;
  vnMatrix identity;
  identity.Reset();
  vnGBlitterHold blitter(attribute->ChooseBlitter(draw->fBitmap, maskFormat, &identity));
  vnGRowBlitter *rows = vnrt::AsRows(blitter.Get());
  vnGGlyphStrikeRef strike(attribute->FindSimpleStrike());
  vnGGlyph *table = strike.Get()->GetGlyphTable();
  for (int32_t i = 0; i < count; i++) {
    uint8_t b = bytes[i];
    vnGGlyph *g = &table[b];
    if (g->fWidth == 0) strike.Get()->FillGlyph(g, b);
    if (g->fWidth != 0) {
      int32_t left = w32_sar(w32_add(x, g->fLeft), 16), top = w32_sar(w32_add(y, g->fTop), 16);
      vnIntRect r = {left, top, w32_add(left, g->fWidth), w32_add(top, g->fHeight)};
      if (vnIntRect::Intersects(r, cb)) {
        void *image = g->fImage ? g->fImage : strike.Get()->GetImage(g);
        if (image && rows) {
          const vnRegion *clip = draw->fClip->QuickContains(r) ? nullptr : draw->fClip;
          vnrt::BlitImage(rows, r, image, g->fRowBytes, maskFormat, clip, 0);
        }
      }
    }
    x = w32_add(x, g->fAdvanceX);
    if (spacing) x = w32_add(x, b == 32 ? spacing->fSpaceExtra : spacing->fLetterExtra);
  }
  if (underline && underline[1] > 0) {
    vnRect r;
    r.Set(pen->fX, w32_add(pen->fY, underline[0]), w32_sub(x, 0x8000),
          w32_add(w32_add(pen->fY, underline[0]), underline[1]));
    if (!draw->fBounder || !draw->fBounder->HandleFixedRect(&r, nullptr, draw->fClip, nullptr, false)) {
      vnGBlitterHold ub(attribute->ChooseBlitter(draw->fBitmap, kMaskFormat_Bit, &identity));
      if (ub.Get()) VNScan::FillRect(&r, draw->fClip, ub.Get(), true);
    }
  }
  pen->fX = w32_sub(x, 0x8000);
}

void vnGTextContext::DrawUnderline(const vnRawDraw *draw, vnFixed x, vnFixed y, vnFixed dx, vnFixed dy) {
  if (fUnderlineThickness == 0) return;
  vnMatrix inverse;
  /* a matrix that cannot be inverted has no local underline to draw */
  if (!draw->fMatrix->Invert(&inverse)) return;
  vnPoint pts[2] = {{x, y}, {w32_add(x, dx), w32_add(y, dy)}};
  inverse.MapPoints(2, pts, pts);
  vnRect r;
  vnFixed top = w32_add(pts[0].fY, fUnderlineOffset);
  r.Set(pts[0].fX, top, pts[1].fX, w32_add(top, fUnderlineThickness));
  vnrt::FlagsSaver saver(draw->fAttribute);
  saver.Set(draw->fAttribute->GetFlags() | kAttrFlag_WidenEmptyRect);
  RawDrawRect(draw, &r);
}
