#include "vngxfermode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "vngbitmap.h"
#include "vngcolortable.h"
#include "vntest_util.h"

namespace vngxfermode_test {

namespace {

TEST(GXferOpaque, Xfer16) {
  vnGOpaqueMode mode;
  vnGColor32 src[3] = {0xFFFF0000, 0xFF336699, 0xFFFFFFFF};
  uint16_t dst[3] = {0, 0x1234, 0x1234};
  uint8_t cov[3] = {128, 255, 0};
  mode.Xfer16(3, src, dst, cov);
  EXPECT_EQ(dst[0], 31 << 10); /* vnLerp8(63, 0, 129) */
  EXPECT_EQ(dst[1], 0x3193);
  EXPECT_EQ(dst[2], 0x1234);
  mode.Xfer16(3, src, dst, nullptr);
  EXPECT_EQ(dst[0], 0xFC00);
  EXPECT_EQ(dst[2], 0xFFFF);
}

TEST(GXferAlpha, Xfer16Values) {
  vnGAlphaMode mode;
  vnGColor32 src[4] = {0x80808080, 0x80808080, 0x00FFFFFF, 0xFFFF0000};
  uint16_t dst[4] = {0x0000, 0xFFFF, 0x4321, 0x0000};
  mode.Xfer16(4, src, dst, nullptr);
  EXPECT_EQ(dst[0], 0x8210);
  EXPECT_EQ(dst[1], 0xFFFF);
  EXPECT_EQ(dst[2], 0x4321); /* alpha 0 leaves the pixel */
  EXPECT_EQ(dst[3], 0xFC00);

  /* With coverage: s = 129, A' = 64, ch1 = 16, t = 192 over 0. */
  uint16_t d2[3] = {0, 0x4321, 0x4321};
  uint8_t cov[3] = {128, 0, 255};
  vnGColor32 s2[3] = {0x80808080, 0xFFFFFFFF, 0x00000000};
  mode.Xfer16(3, s2, d2, cov);
  EXPECT_EQ(d2[0], vnPack16((0x80 * 129) >> 10, (0x80 * 129) >> 11, (0x80 * 129) >> 11));
  EXPECT_EQ(d2[1], 0x4321);
  EXPECT_EQ(d2[2], 0x4321);
}

TEST(GXferModes, XferA8) {
  vnGAlphaMode alpha;
  vnGOpaqueMode opaque;
  uint8_t src[3] = {128, 255, 0};
  uint8_t dst[3] = {128, 17, 99};
  alpha.XferA8(3, src, dst, nullptr);
  EXPECT_EQ(dst[0], 192);
  EXPECT_EQ(dst[1], 255);
  EXPECT_EQ(dst[2], 99);
  uint8_t cov[3] = {0, 0, 0};
  uint8_t d2[3] = {1, 2, 3};
  opaque.XferA8(3, src, d2, cov);
  EXPECT_EQ(d2[0], 1);
  EXPECT_EQ(d2[2], 3);
  opaque.XferA8(3, src, d2, nullptr);
  EXPECT_EQ(d2[0], 128);
  uint8_t half[1] = {127};
  uint8_t d3[1] = {0};
  uint8_t s3[1] = {200};
  opaque.XferA8(1, s3, d3, half);
  EXPECT_EQ(d3[0], vnLerp8(200, 0, 128));
  alpha.XferA8(1, s3, d3, half);
  int32_t r = 200 + ((100 * 56) >> 8);
  EXPECT_EQ(d3[0], vnLerp8(r, 100, 128));
}

TEST(GXferOpaque, IndexDitherRestartsEachCall) {
  vnGColorTable *table = new vnGColorTable;
  table->SetDefault();
  vnGOpaqueMode mode;
  std::vector<vnGColor32> src(16, vnGColor32(0xFF404040)); /* between 0x33 and 0x44 */
  std::vector<uint8_t> a(16, 0), b(16, 0);
  mode.XferIndex8(16, src.data(), a.data(), table, nullptr);
  std::set<uint8_t> used(a.begin(), a.end());
  EXPECT_GE(used.size(), 2u);
  EXPECT_EQ(a[0], 248); /* 0x44 grey first, then the error pulls to 0x33 */
  EXPECT_EQ(a[1], 43);
  mode.XferIndex8(8, src.data(), b.data(), table, nullptr);
  mode.XferIndex8(8, src.data(), b.data() + 8, table, nullptr);
  for (int i = 0; i < 8; i++) {
    EXPECT_EQ(b[i], a[i]);
    EXPECT_EQ(b[i + 8], a[i]);
  }
  /* The row's average approaches the colour. */
  int sum = 0;
  for (uint8_t i : a) sum += (int)table->IndexToColor(i)->Red();
  EXPECT_NEAR(sum / 16.0, 0x40, 3);
  /* Coverage 0 skips a pixel without touching the error. */
  std::vector<uint8_t> c(16, 5), cov(16, 255);
  cov[0] = 0;
  mode.XferIndex8(16, src.data(), c.data(), table, cov.data());
  EXPECT_EQ(c[0], 5);
  EXPECT_EQ(c[1], a[0]);
  table->UnRef();
}

TEST(GXferAlpha, IndexAndTransparentSources) {
  vnGColorTable *table = new vnGColorTable;
  table->SetDefault();
  vnGAlphaMode alpha;
  vnGColor32 src[2] = {0x00FFFFFF, 0xFFFF0000};
  uint8_t dst[2] = {7, 7};
  alpha.XferIndex8(2, src, dst, table, nullptr);
  EXPECT_EQ(dst[0], 7);
  EXPECT_EQ(dst[1], 180);
  uint8_t cov[2] = {255, 0};
  uint8_t d2[2] = {9, 9};
  alpha.XferIndex8(2, src, d2, table, cov);
  EXPECT_EQ(d2[0], 9);
  EXPECT_EQ(d2[1], 9);
  uint16_t d16[2] = {0x1111, 0x2222};
  vnGColor32 clear[2] = {0x00FFFFFF, 0x00000000};
  alpha.Xfer16(2, clear, d16, nullptr);
  alpha.Xfer16(2, clear, d16, cov);
  EXPECT_EQ(d16[0], 0x1111);
  EXPECT_EQ(d16[1], 0x2222);
  /* Half-transparent white over black: 0x80 grey, the 0x88 entry. */
  vnGColor32 grey[1] = {0x80808080};
  uint8_t d3[1] = {0};
  alpha.XferIndex8(1, grey, d3, table, nullptr);
  EXPECT_EQ(d3[0], 251);
  table->UnRef();
}

/* Sixteen greys n * 0x11: the nearest entry of a grey v is v >> 4, so a
** model of the index rows needs no palette search. */
vnGColorTable *GreyTable() {
  vnGColorTable *table = new vnGColorTable;
  table->SetCount(16);
  for (uint32_t n = 0; n < 16; n++) {
    vnGColor32 c = 0xFF000000 | n * 0x111111;
    table->SetColors(n, 1, &c);
  }
  return table;
}

int32_t FloorLerp(int32_t a, int32_t b, int32_t s) {
  int32_t m = (a - b) * s;
  return b + (m >= 0 ? m / 256 : -((-m + 255) / 256));
}

int32_t Clamp(int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

/* Grey sources (premultiplied, one channel shown) over grey indices under
** coverage between 0 and 255: both modes blend with the destination's
** colour, and the opaque mode carries its rounding error past the blends
** and over skipped pixels.  White at coverage 16 over black comes to 16,
** index 1, only when the coverage counts as 17/256. */
TEST(GXferModes, IndexRowsAtPartialCoverage) {
  vnGColorTable *table = GreyTable();
  const int n = 11;
  const uint32_t alpha[n] = {0xFF, 0xFF, 0x80, 0xFF, 0xFF, 0xC0, 0x40, 0xFF, 0x80, 0xFF, 0x10};
  const uint32_t grey[n] = {0xFF, 0x40, 0x70, 0x40, 0xFF, 0xA0, 0x30, 0x20, 0x80, 0x00, 0x10};
  const uint8_t dst0[n] = {0, 0, 3, 15, 8, 12, 1, 0, 15, 9, 6};
  const uint8_t cov[n] = {16, 128, 0, 64, 200, 255, 1, 254, 100, 255, 77};
  vnGColor32 src[n];
  for (int i = 0; i < n; i++) src[i] = alpha[i] << 24 | grey[i] * 0x10101;

  /* opaque: blend towards the destination, then dither */
  uint8_t want[n], got[n];
  int32_t err = 0;
  for (int i = 0; i < n; i++) {
    want[i] = dst0[i];
    if (cov[i] == 0) continue;
    int32_t v = (int32_t)grey[i];
    if (cov[i] < 255) v = FloorLerp(v, dst0[i] * 0x11, cov[i] + 1);
    int32_t wish = err + v;
    want[i] = (uint8_t)(Clamp(wish) >> 4);
    err = wish - want[i] * 0x11;
  }
  std::memcpy(got, dst0, n);
  vnGOpaqueMode opaque;
  opaque.XferIndex8(n, src, got, table, cov);
  for (int i = 0; i < n; i++) EXPECT_EQ(got[i], want[i]) << "opaque " << i;

  /* alpha: source and alpha scaled by the coverage, then over */
  for (int i = 0; i < n; i++) {
    want[i] = dst0[i];
    if (cov[i] == 0 || alpha[i] == 0) continue;
    if (cov[i] == 255 && alpha[i] == 255) {
      want[i] = (uint8_t)(grey[i] >> 4);
      continue;
    }
    uint32_t s = cov[i] + 1, a = (alpha[i] * s) >> 8, v = (grey[i] * s) >> 8;
    want[i] = (uint8_t)(((v + ((dst0[i] * 0x11 * (256 - a)) >> 8)) & 255) >> 4);
  }
  std::memcpy(got, dst0, n);
  vnGAlphaMode over;
  over.XferIndex8(n, src, got, table, cov);
  for (int i = 0; i < n; i++) EXPECT_EQ(got[i], want[i]) << "alpha " << i;
  table->UnRef();
}

TEST(GXferModes, CountChecks) {
  ReportLines lines;
  vnGOpaqueMode opaque;
  vnGAlphaMode alpha;
  vnGColor32 src[1] = {0xFFFFFFFF};
  uint16_t d16[1] = {0};
  uint8_t d8[1] = {3};
  EXPECT_EQ(ThrownBy([&] { opaque.Xfer16(0, src, d16, nullptr); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines().back(), "bad count"));
  EXPECT_EQ(ThrownBy([&] { alpha.Xfer16(0, src, d16, nullptr); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines().back(), "bad count"));
  lines.Clear();
  opaque.XferIndex8(0, src, d8, nullptr, nullptr);
  alpha.XferIndex8(0, src, d8, nullptr, nullptr);
  opaque.XferA8(0, d8, d8, nullptr);
  alpha.XferA8(0, d8, d8, nullptr);
  EXPECT_EQ(d8[0], 3);
  EXPECT_TRUE(lines.lines().empty());
  /* The base rows and the blitter hook do nothing. */
  vnGXferMode base;
  uint32_t d32[1] = {5};
  base.Xfer32(1, src, d32, nullptr);
  EXPECT_EQ(d32[0], 5u);
  EXPECT_EQ(base.ChooseBlitter(nullptr, nullptr, nullptr, 0), nullptr);
}

}  // namespace

}  // namespace vngxfermode_test
