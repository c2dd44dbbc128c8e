/*
** Blitters for 32-bit premultiplied targets (raster layers).
*/
#include "vnglayerblitters.h"

#include "vngembossshader.h"
#include "vngshader.h"
#include "vngxfermode.h"

// The mask kind is ignored: every 32-bit device gets the same source-over blitter.
vnGRasterBlitter *ChooseMaskBlitter32(const vnGBitmap *device, vnGShader *shader, vnGXferMode *xfer,
                                      const vnGColor *color, int32_t) {
  vnASSERT(device->PixelSize() == 32, "expected device depth 32");
  return new D32_SrcOver_Blitter(device, shader, xfer, color);
}

void vnSrcOver32Row(uint32_t *dst, const vnGColor32 *src, const uint8_t *coverage, int32_t n) {
  for (int32_t i = 0; i < n; i++) {
    uint32_t s = src[i];
    // Null coverage means full coverage. Zero coverage skips the pixel, 255 uses it unscaled, and
    // anything else scales by k + 1. For example, k = 127 scales by 128/256.
    if (coverage) {
      uint32_t k = coverage[i];
      if (k == 0) continue;
      if (k != 255) s = vnScale32(s, k + 1);
    }
    dst[i] = vnSrcOver32(s, dst[i]);
  }
}

D32_SrcOver_Blitter::D32_SrcOver_Blitter(const vnGBitmap *device, vnGShader *shader, vnGXferMode *xfer,
                                         const vnGColor *color)
    : vnGRasterBlitter(device), fPaint(vnPremultiplyColor(*color)), fShader(shader), fXferMode(xfer) {
  // Every entry of fColorRow is filled with the paint, so without a shader each chunk is drawn in
  // the flat paint colour.
  for (int i = 0; i < kRowCount; i++) fColorRow[i] = fPaint;
  if (shader) shader->Ref();
  if (xfer) {
    // The mode is told not to assume an opaque source, because the premultiplied colours passed to
    // it can carry alpha.
    xfer->SetSourceOpaque(false);
    xfer->Ref();
  }
}

D32_SrcOver_Blitter::~D32_SrcOver_Blitter() {
  try {
    vnSafeUnRef(fShader);
    vnSafeUnRef(fXferMode);
  } catch (...) {
  }
}

void D32_SrcOver_Blitter::BlitH(int32_t y, int32_t x, int32_t count) {
  vnASSERT(count > 0, "bad count");
  const uint8_t *coverage = GetAlpha();
  uint32_t *dst = fDevice.GetAddr32(x, y);
  while (count > 0) {
    // Runs are shaded and transferred at most kRowCount pixels at a time, with x, dst and coverage
    // kept in step.
    int32_t n = count < kRowCount ? count : kRowCount;
    if (fShader) fShader->ShadeRow(y, x, n, fColorRow);
    if (fXferMode)
      fXferMode->Xfer32(n, fColorRow, dst, coverage);
    else
      vnSrcOver32Row(dst, fColorRow, coverage, n);
    x += n;
    dst += n;
    if (coverage) coverage += n;
    count -= n;
  }
}

void D32_SrcOver_Blitter::BlitMask(const vnGMask *mask, const vnRegion *clip) {
  vnThrowIfNilParam(mask);
  // Only three-plane masks need the emboss path; every other format goes to the base class.
  if (mask->fFormat != kMaskFormat_ThreePlane) {
    vnGRasterBlitter::BlitMask(mask, clip);
    return;
  }
  vnEmbossBlitMask(mask, clip, fShader, fPaint, [&](int32_t y, int32_t x, int32_t n, const vnGColor32 *row) {
    uint32_t *dst = fDevice.GetAddr32(x, y);
    if (fXferMode)
      fXferMode->Xfer32(n, row, dst, nullptr);
    else
      vnSrcOver32Row(dst, row, nullptr, n);
  });
}
