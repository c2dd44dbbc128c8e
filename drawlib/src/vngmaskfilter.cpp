/*
** The mask filter's path road, the source-mode alpha blitter, and the
** glyph-mask drawer of the scaler context; with the services the scan
** handlers, the raw procedures and the scaler context reach through
** their seams.
*/
#include "vngmaskfilter.h"

#include <cstring>
#include <vector>

#include "vngattribute.h"
#include "vngmask.h"
#include "vnmemory.h"
#include "vnpath.h"
#include "vnscalercontext.h"
#include "vnscan.h"
#include "vnscan_anti.h"

namespace vngmaskfilter {
namespace {

vnGMaskFilter *AsMaskFilter(vnFlattenable *f) {
  // A flattenable that is not a mask filter casts to nil, which vnThrowIfNilParam then receives.
  vnGMaskFilter *m = dynamic_cast<vnGMaskFilter *>(f);
  vnThrowIfNilParam(m);
  return m;
}

}  // namespace
}  // namespace vngmaskfilter

/* ---- the path road ------------------------------------------------------ */

void SrcMode_AlphaBlitter::BlitH(int32_t y, int32_t x, int32_t count) {
  vnASSERT(fRowBuffer != nullptr, "need alpha");
  if (count <= 0) return;
  // Source mode: the row buffer's bytes replace the destination with no blending.
  std::memcpy(fDevice.GetAddr8(x, y), fRowBuffer, (size_t)count);
}

bool vnIntersectClipBounds(const vnRegion *clip, vnIntRect *rect) {
  // A nil clip clips nothing.
  if (clip == nullptr) return true;
  // An empty clip or rectangle leaves nothing. Otherwise the rectangle is cut to the clip's
  // bounds, and the result tells whether anything is left.
  if (clip->IsEmpty() || rect->IsEmpty()) return false;
  return rect->Intersect(clip->Bounds());
}

void vnGMaskFilter::FilterPath(const vnRawDraw *draw, const vnPath *devPath, const vnMatrix *matrix,
                               vnGAttribute *attribute) {
  vnASSERT(attribute != nullptr && attribute->GetMaskFilter() != nullptr, "need filter");
  vnRect exact;
  devPath->ComputeBounds(&exact, true);
  vnIntRect r;
  // Rounding outward keeps every partly covered pixel; e.g. bounds 10.2..20.7 become 10..21, width
  // 11.
  exact.RoundOut(&r);
  if (!vnIntersectClipBounds(draw->fClip, &r)) return;
  int64_t w = (int64_t)r.fRight - r.fLeft, h = (int64_t)r.fBottom - r.fTop;
  if (w <= 0 || h <= 0) return;
  // Sizes over 0xFFFF are refused, because the width is stored below in the 16-bit fRowBytes.
  vnThrowIfBadParam(w > 0xFFFF || h > 0xFFFF);

  vnPath moved;
  // The path is shifted by minus the mask's top-left in 16.16 fixed point (shl 16), so the mask's
  // first pixel sits at 0,0.
  moved.Offset(w32_neg(w32_shl(r.fLeft, 16)), w32_neg(w32_shl(r.fTop, 16)), devPath);
  vnGMask src, dst;
  src.fBounds = r;
  src.fRowBytes = (uint16_t)w;
  src.fFormat = kMaskFormat_A8;
  src.AllocImage();
  // The anti-aliased fill writes coverage into a cleared image.
  vnMemory::Clear(src.fImage, (int32_t)src.ComputeImageSize());
  {
    // The bitmap view of src, the source-mode blitter and the clip rectangle 0..w, 0..h live only
    // in this block, and the fill writes straight into src's pixels.
    vnGBitmap alpha;
    src.ToBitmap(&alpha);
    SrcMode_AlphaBlitter copy(&alpha);
    vnRegion clip;
    clip.SetRectLTRB(0, 0, (int32_t)w, (int32_t)h);
    VNScan::AntiFillPath(&moved, &clip, &copy);
  }
  // The filter turns the coverage mask into dst and sets dst's bounds and format.
  FilterMask(matrix, &src, &dst);
  /* A filter that made nothing paints nothing. */
  if (dst.fImage == nullptr || dst.fBounds.IsEmpty()) return;
  // The blitter is chosen for dst's format on the draw's own device and matrix.
  vnGBlitterHold b(attribute->ChooseBlitter(draw->fBitmap, dst.fFormat, draw->fMatrix));
  vnGRowBlitter *rows = dynamic_cast<vnGRowBlitter *>(b.Get());
  vnASSERT(rows != nullptr, "blitter takes no masks");
  // The filtered mask is clipped by the draw's clip, not by the path bounds.
  rows->BlitMask(&dst, draw->fClip);
}

/* ---- seams -------------------------------------------------------------- */

void vnGMaskFilterDrawPath(vnGMaskFilter *filter, const vnRawDraw *draw, const vnPath *devPath,
                           const vnMatrix *matrix, vnGAttribute *attribute) {
  vnThrowIfNilParam(filter);
  filter->FilterPath(draw, devPath, matrix, attribute);
}

void vnGMaskFilterAdjustBounds(vnGMaskFilter *filter, const vnMatrix *matrix, vnIntRect *bounds) {
  // A nil filter leaves the bounds as they are.
  if (filter) filter->ComputeBounds(matrix, bounds);
}

int32_t vnGMaskFilterFormat(vnFlattenable *filter) { return vngmaskfilter::AsMaskFilter(filter)->fMaskFormat; }

void vnGMaskFilterWiden(vnFlattenable *filter, const vnMatrix *matrix, vnIntRect *bounds) {
  vngmaskfilter::AsMaskFilter(filter)->ComputeBounds(matrix, bounds);
}

void vnGMaskFilterApply(vnFlattenable *filter, const vnMatrix *matrix, const vnGMask *src, vnGMask *dst) {
  vngmaskfilter::AsMaskFilter(filter)->FilterMask(matrix, src, dst);
}

/* ---- the glyph-mask drawer ---------------------------------------------- */

vnGMaskRawDraw::vnGMaskRawDraw(const vnMatrix *contextMatrix, vnFlattenable *rasterizer, bool antiAlias)
    : fEraseColor{0, 0, 0, 0},
      fMaskBitmap(kConfig_Alpha8),
      fContextMatrix(contextMatrix),
      fMaskAttribute(new vnGAttribute(0)) {
  fLocalMatrix.Reset();
  fMaskBitmap.fImage = nullptr;
  fMaskBitmap.fWidth = fMaskBitmap.fHeight = fMaskBitmap.fRowBytes = 0;
  if (rasterizer) {
    // A rasterizer is attached only when the flattenable really is one; others are ignored.
    vnGRasterizer *r = dynamic_cast<vnGRasterizer *>(rasterizer);
    if (r) fMaskAttribute->SetRasterizer(r);
  }
  if (antiAlias) fMaskAttribute->SetFlags(kAttrFlag_AntiAlias);
  // The base draw fields point at this object's own bitmap, matrix, attribute and clip, so
  // RawDrawPath renders into the mask.
  fBitmap = &fMaskBitmap;
  fMatrix = &fLocalMatrix;
  fAttribute = fMaskAttribute;
  fClip = &fMaskClip;
  fBounder = nullptr;
}

vnGMaskRawDraw::~vnGMaskRawDraw() {
  try {
    // The attribute created in the constructor is dropped, and any exception is swallowed.
    fMaskAttribute->UnRef();
  } catch (...) {
  }
}

void vnGMaskRawDraw::DrawPathAt(const vnPath *path, vnFixed dx, vnFixed dy) {
  fMaskClip.SetRectLTRB(0, 0, fMaskBitmap.fWidth, fMaskBitmap.fHeight);
  fLocalMatrix = *fContextMatrix;
  // Translating by minus the target's fixed-point origin maps that corner to pixel 0,0.
  fLocalMatrix.Translate(w32_neg(dx), w32_neg(dy));
  // Only width bytes of each row are cleared, not fRowBytes; with zero width or height nothing is
  // cleared or drawn.
  for (int32_t y = 0; y < fMaskBitmap.fHeight; y++)
    std::memset(fMaskBitmap.fImage + (ptrdiff_t)y * fMaskBitmap.fRowBytes, 0, (size_t)fMaskBitmap.fWidth);
  if (fMaskBitmap.fWidth <= 0 || fMaskBitmap.fHeight <= 0) return;
  RawDrawPath(this, path);
}

void vnGMaskRawDraw::DrawIntoMask(const vnPath *path, vnGMask *mask) {
  vnASSERT(mask->fFormat == kMaskFormat_A8, "bad masktype");
  fMaskBitmap.fImage = mask->fImage;
  fMaskBitmap.fWidth = mask->Width();
  fMaskBitmap.fHeight = mask->Height();
  fMaskBitmap.fRowBytes = mask->fRowBytes;
  // The mask's integer top-left becomes 16.16 fixed point for the translation.
  DrawPathAt(path, w32_shl(mask->fBounds.fLeft, 16), w32_shl(mask->fBounds.fTop, 16));
}

void vnGMaskRawDraw::DrawIntoGlyph(const vnPath *path, const vnGGlyph *glyph, void *image) {
  fMaskBitmap.fWidth = glyph->fWidth;
  fMaskBitmap.fHeight = glyph->fHeight;
  bool aa = (fMaskAttribute->GetFlags() & kAttrFlag_AntiAlias) != 0;
  std::vector<uint8_t> scratch;
  // Anti-aliased glyphs take coverage directly in the glyph image at its row stride. Others draw
  // into a byte-per-pixel scratch buffer whose stride equals the width.
  if (aa) {
    fMaskBitmap.fRowBytes = (int32_t)glyph->fRowBytes;
    fMaskBitmap.fImage = (uint8_t *)image;
  } else {
    scratch.resize((size_t)glyph->fWidth * glyph->fHeight + 1);
    fMaskBitmap.fRowBytes = glyph->fWidth;
    fMaskBitmap.fImage = scratch.data();
  }
  vnASSERT(fMaskBitmap.fRowBytes >= fMaskBitmap.fWidth, "oops");
  DrawPathAt(path, glyph->fLeft, glyph->fTop);
  // Without anti-aliasing, the scratch coverage is packed into the glyph's bit image afterwards.
  if (!aa)
    vnPackCoverageToBits(scratch.data(), glyph->fWidth, glyph->fHeight, glyph->fWidth, (uint8_t *)image,
                         (int32_t)glyph->fRowBytes);
}

vnGMaskRawDraw *vnGMaskRawDrawCreate(const vnMatrix *matrix, vnFlattenable *rasterizer, bool antiAlias) {
  return new vnGMaskRawDraw(matrix, rasterizer, antiAlias);
}

void vnGMaskRawDrawDelete(vnGMaskRawDraw *draw) { delete draw; }

void vnGMaskRawDrawIntoGlyph(vnGMaskRawDraw *draw, const vnPath *path, const vnGGlyph *glyph, void *image) {
  vnThrowIfNilParam(draw);
  draw->DrawIntoGlyph(path, glyph, image);
}

void vnGMaskRawDrawIntoMask(vnGMaskRawDraw *draw, const vnPath *path, vnGMask *mask) {
  vnThrowIfNilParam(draw);
  draw->DrawIntoMask(path, mask);
}
