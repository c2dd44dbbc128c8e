/*
** The emboss shader: three planes to premultiplied colours.
*/
#include "vngembossshader.h"

// Copies the mask's fields rather than keeping the mask.
vnGEmbossShader::vnGEmbossShader(const vnGMask *mask, vnGShader *inner, vnGColor32 paint)
    : fMask{mask->fBounds, mask->fImage, mask->fRowBytes, mask->fFormat},
      fInnerShader(nullptr),
      fPaintColor(paint),
      fPlaneSize(0) {
  vnASSERT(mask->fFormat == kMaskFormat_ThreePlane, "bad masktype");
  // The three planes are stored one after another, each height * rowBytes bytes long. A negative
  // height counts as 0, and the product is formed in 64 bits.
  int32_t h = mask->Height() > 0 ? mask->Height() : 0;
  fPlaneSize = (int32_t)((int64_t)h * mask->fRowBytes);
  fInnerShader = inner;
  // The inner shader is referenced here and released in the destructor.
  if (inner) inner->Ref();
}

vnGEmbossShader::~vnGEmbossShader() {
  try {
    // An exception from releasing the inner shader is swallowed so that the destructor never
    // throws.
    vnSafeUnRef(fInnerShader);
  } catch (...) {
  }
}

void vnGEmbossShader::ShadeRow(int32_t y, int32_t x, int32_t count, vnGColor32 *dst) {
  const vnIntRect &b = fMask.fBounds;
  vnASSERT(x >= b.fLeft && x < b.fRight && (int64_t)x + count <= b.fRight, "bad x");
  vnASSERT(y >= b.fTop && y < b.fBottom, "bad y");
  // p0, p1 and p2 point at the same pixel in the three planes. The plane at p0 scales alpha, the
  // one at p1 scales colour, and the one at p2 is added to each channel.
  const uint8_t *p0 = fMask.fImage + (ptrdiff_t)(y - b.fTop) * fMask.fRowBytes + (x - b.fLeft);
  const uint8_t *p1 = p0 + fPlaneSize;
  const uint8_t *p2 = p1 + fPlaneSize;
  if (fInnerShader == nullptr) {
    uint32_t P = fPaintColor, k = (P >> 24) + 1;
    uint32_t pr = (P >> 16) & 0xFF, pg = (P >> 8) & 0xFF, pb = P & 0xFF;
    for (int32_t i = 0; i < count; i++) {
      uint32_t v = p0[i], m = p1[i] + 1u, e = p2[i];
      // For example, with paint alpha 0xFF (k 256) and v 128, a is 128. With pr 200 and p1 128 (m
      // 129), red is 200*129 >> 8 = 100. With e 64, s is 64, so r is 164, which is clamped down to
      // a = 128 so no channel exceeds alpha.
      uint32_t a = (v * k) >> 8;
      if (v == 0 || a == 0) {
        dst[i] = 0;
        continue;
      }
      uint32_t s = (e * k) >> 8;
      uint32_t r = ((pr * m) >> 8) + s, g = ((pg * m) >> 8) + s, bl = ((pb * m) >> 8) + s;
      dst[i].SetARGB((uint8_t)a, (uint8_t)(r > a ? a : r), (uint8_t)(g > a ? a : g), (uint8_t)(bl > a ? a : bl));
    }
    return;
  }
  /* Shaders fill at most 32 colours per call. */
  for (int32_t done = 0; done < count; done += 32)
    fInnerShader->ShadeRow(y, x + done, count - done < 32 ? count - done : 32, dst + done);
  for (int32_t i = 0; i < count; i++) {
    uint32_t S = dst[i], sa = S >> 24;
    if (sa == 0) continue;
    uint32_t v = p0[i], m = p1[i] + 1u, e = p2[i];
    // The alpha here is scaled by sa + 1, while the added term at 581 uses sa itself.
    uint32_t a = (v * (sa + 1)) >> 8;
    if (v == 0 || a == 0) {
      dst[i] = 0;
      continue;
    }
    uint32_t s = (e * sa) >> 8;
    uint32_t r = ((((S >> 16) & 0xFF) * m) >> 8) + s, g = ((((S >> 8) & 0xFF) * m) >> 8) + s,
             bl = (((S & 0xFF) * m) >> 8) + s;
    dst[i].SetARGB((uint8_t)a, (uint8_t)(r > a ? a : r), (uint8_t)(g > a ? a : g), (uint8_t)(bl > a ? a : bl));
  }
}
