#include <gtest/gtest.h>

#include <vector>

#include "testsupport/testsupport.h"
#include "vngbitmap.h"
#include "vngmaskblitters16.h"

namespace vngcoverage16_test {
namespace {

/* The blend of one pixel as the rule states it: weight t + 1 of the
** 5-bit colour fields (red doubled into its 6-bit field), nothing at t 0. */
uint16_t Blend(uint16_t d, int r5, int g5, int b5, int s, int m) {
  int t = (m * s) >> 8;
  if (t == 0) return d;
  int k = t + 1;
  auto lerp = [k](int c, int v) { return v + (((c - v) * k) >> 8); };
  return (uint16_t)((lerp(2 * r5, d >> 10) << 10) | (lerp(g5, (d >> 5) & 31) << 5) | lerp(b5, d & 31));
}

}  // namespace

/* Coverage rows of every length and alignment, with zero runs, full
** coverage and translucent paints, against the per-pixel rule. */
TEST(Coverage16, RowsEqualThePerPixelBlend) {
  ts::Random rnd;
  for (int iter = 0; iter < 400; iter++) {
    int w = (int)rnd.Range(1, 70);
    std::vector<uint16_t> pixels(w), want(w);
    std::vector<uint8_t> cov(w);
    for (int i = 0; i < w; i++) {
      pixels[i] = (uint16_t)rnd.U32();
      int kind = (int)rnd.Range(0, 3);
      cov[i] = kind == 0 ? 0 : kind == 1 ? 255 : (uint8_t)rnd.U32();
    }
    if (iter % 5 == 0) std::fill(cov.begin(), cov.begin() + std::min(w, 16), 0);
    vnGColor c;
    c.Set(iter % 3 ? 0xFFFF : (uint16_t)rnd.U32(), (uint16_t)rnd.U32(), (uint16_t)rnd.U32(), (uint16_t)rnd.U32());
    int s = (c.fA >> 8) + 1;
    for (int i = 0; i < w; i++) want[i] = Blend(pixels[i], c.fR >> 11, c.fG >> 11, c.fB >> 11, s, cov[i]);
    vnGBitmap bm(kConfig_16);
    bm.fWidth = w;
    bm.fHeight = 1;
    bm.fRowBytes = 2 * w;
    bm.fImage = (uint8_t *)pixels.data();
    D16_Blend_Blitter b(&bm, &c);
    b.SetRowBuffer(cov.data());
    b.BlitH(0, 0, w);
    ASSERT_EQ(pixels, want) << iter;
  }
}

}  // namespace vngcoverage16_test
