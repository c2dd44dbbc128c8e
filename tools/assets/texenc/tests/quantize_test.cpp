#include <gtest/gtest.h>

#include <array>
#include <map>
#include <vector>

#include "testsupport/testsupport.h"
#include "texenc/quantize.h"

namespace quantize_test {

namespace {

struct Rgb { int r, g, b; };

void put(std::vector<uint8_t> &img, size_t i, Rgb c) {
  img[4 * i] = (uint8_t)c.b;
  img[4 * i + 1] = (uint8_t)c.g;
  img[4 * i + 2] = (uint8_t)c.r;
  img[4 * i + 3] = 0;
}

Rgb entry(const std::vector<uint8_t> &pal, int k) {
  return {pal[4 * k + 2], pal[4 * k + 1], pal[4 * k]};
}

/* Checks that every index is below count and that each entry with members
** is the integer mean (toward zero) of its members.  Entry 0 is skipped
** when it is the transparent slot. */
void expectMeans(const std::vector<uint8_t> &img, const std::vector<uint16_t> &idx,
                 const std::vector<uint8_t> &pal, int count, bool keyed) {
  std::map<int, std::array<int64_t, 4>> sums;
  for (size_t i = 0; i < idx.size(); i++) {
    ASSERT_LT(idx[i], count) << "pixel " << i;
    auto &s = sums[idx[i]];
    s[0] += img[4 * i + 2];
    s[1] += img[4 * i + 1];
    s[2] += img[4 * i];
    s[3] += 1;
  }
  for (auto &[k, s] : sums) {
    if (keyed && k == 0) continue;
    Rgb e = entry(pal, k);
    EXPECT_EQ(e.r, s[0] / s[3]) << "entry " << k;
    EXPECT_EQ(e.g, s[1] / s[3]) << "entry " << k;
    EXPECT_EQ(e.b, s[2] / s[3]) << "entry " << k;
  }
}

TEST(Quantize, ThreeColoursInThreeCellsGiveExactlyThoseEntries) {
  const Rgb colours[3] = {{200, 10, 10}, {10, 200, 10}, {10, 10, 200}};
  std::vector<uint8_t> img(4 * 30);
  for (int i = 0; i < 30; i++) put(img, i, colours[i % 3]);
  std::vector<uint8_t> pal(4 * 16, 0xEE);
  std::vector<uint16_t> idx(30);
  QuantStatus st;
  int n = quantizeColours(16, img.data(), 30, pal.data(), idx.data(), TextureOptions(), &st);
  ASSERT_EQ(st, QUANT_OK);
  ASSERT_EQ(n, 3);
  for (int i = 0; i < 30; i++) {
    Rgb e = entry(pal, idx[i]);
    EXPECT_EQ(e.r, colours[i % 3].r);
    EXPECT_EQ(e.g, colours[i % 3].g);
    EXPECT_EQ(e.b, colours[i % 3].b);
  }
  /* Three distinct indexes. */
  EXPECT_NE(idx[0], idx[1]);
  EXPECT_NE(idx[1], idx[2]);
  EXPECT_NE(idx[0], idx[2]);
}

TEST(Quantize, TransparentColourTakesEntryZeroOnly) {
  TextureOptions o;
  o.transparent = 1;
  o.transparentRed = 255;
  o.transparentGreen = 0;
  o.transparentBlue = 255;
  const int n = 21 * 8;
  std::vector<uint8_t> img(4 * n);
  for (int i = 0; i < n; i++) {
    int c = i % 21;
    if (c == 0)
      put(img, i, {255, 0, 255});
    else
      put(img, i, {c * 12, 255 - c * 12, (c * 37) % 256});
  }
  std::vector<uint8_t> pal(4 * 16);
  std::vector<uint16_t> idx(n);
  int count = quantizeColours(16, img.data(), n, pal.data(), idx.data(), o, nullptr);
  ASSERT_GT(count, 1);
  ASSERT_LE(count, 16);
  Rgb e0 = entry(pal, 0);
  EXPECT_EQ(e0.r, 255);
  EXPECT_EQ(e0.g, 0);
  EXPECT_EQ(e0.b, 255);
  for (int i = 0; i < n; i++) {
    if (i % 21 == 0)
      EXPECT_EQ(idx[i], 0) << i;
    else
      EXPECT_NE(idx[i], 0) << i;
  }
  expectMeans(img, idx, pal, count, true);
}

TEST(Quantize, AllTransparentGivesKeyAndBlack) {
  TextureOptions o;
  o.transparent = 1;
  o.transparentRed = 1;
  o.transparentGreen = 2;
  o.transparentBlue = 3;
  std::vector<uint8_t> img(4 * 16);
  for (int i = 0; i < 16; i++) put(img, i, {1, 2, 3});
  std::vector<uint8_t> pal(4 * 16, 0xEE);
  std::vector<uint16_t> idx(16, 7);
  ASSERT_EQ(quantizeColours(16, img.data(), 16, pal.data(), idx.data(), o, nullptr), 2);
  Rgb e0 = entry(pal, 0), e1 = entry(pal, 1);
  EXPECT_EQ(e0.r, 1);
  EXPECT_EQ(e0.g, 2);
  EXPECT_EQ(e0.b, 3);
  EXPECT_EQ(e1.r, 0);
  EXPECT_EQ(e1.g, 0);
  EXPECT_EQ(e1.b, 0);
  for (uint16_t v : idx) EXPECT_EQ(v, 0);
}

TEST(Quantize, SeededImagesKeepIndexesInRangeAndEntriesAtMeans) {
  ts::Random rnd(20261214);
  const int limits[] = {16, 256, 512};
  for (int round = 0; round < 6; round++) {
    int n = (int)rnd.Range(1, 4096);
    std::vector<uint8_t> img(4 * n);
    for (auto &b : img) b = (uint8_t)rnd.U32();
    TextureOptions o;
    bool keyed = round % 2 == 1;
    if (keyed) {
      o.transparent = 1;
      o.transparentRed = img[2];
      o.transparentGreen = img[1];
      o.transparentBlue = img[0];
    }
    int k = limits[round % 3];
    std::vector<uint8_t> pal(4 * k);
    std::vector<uint16_t> idx(n);
    QuantStatus st;
    int count = quantizeColours(k, img.data(), n, pal.data(), idx.data(), o, &st);
    ASSERT_EQ(st, QUANT_OK);
    ASSERT_GE(count, 1);
    ASSERT_LE(count, k);
    expectMeans(img, idx, pal, count, keyed);
  }
}

TEST(Quantize, EqualVariancesCutTheEarlierBoxFirst) {
  /* Two pairs along red with the same spread: the first cut separates the
  ** pairs, both boxes then have variance 32, and the third box must come
  ** from the first one. */
  std::vector<uint8_t> img(4 * 4);
  const int reds[4] = {0, 8, 240, 248};
  for (int i = 0; i < 4; i++) put(img, i, {reds[i], 0, 0});
  std::vector<uint8_t> pal(4 * 3);
  std::vector<uint16_t> idx(4);
  ASSERT_EQ(quantizeColours(3, img.data(), 4, pal.data(), idx.data(), TextureOptions(), nullptr), 3);
  EXPECT_NE(idx[0], idx[1]);
  EXPECT_EQ(idx[2], idx[3]);
  EXPECT_EQ(entry(pal, idx[2]).r, 244);
}

TEST(Quantize, SmallImageGivesTheHandComputedPalette) {
  /* Reds 0, 8, 16, 24 (cells 1-4 along red) and greens 240, 248 (cells 31
  ** and 32 along green), three entries.  Moments below are sum |S|^2 / w
  ** of the two halves (the between-box term the cut maximises).
  **
  ** Cut 1, whole cube: along green the pair leaves the reds, gaining
  ** 48^2/4 + 488^2/2 = 119648 at every position 1..30 (the lowest, 1,
  ** wins); no cut along red or blue gains as much.  Box 0 then holds the
  ** reds (variance 896 - 48^2/4 = 320), box 1 the greens (119104 -
  ** 488^2/2 = 32), so box 0 is cut again.
  **
  ** Cut 2, along red in box 0: position 1 gives 0 + 48^2/3 = 768,
  ** position 2 gives 8^2/2 + 40^2/2 = 832, position 3 gives 24^2/3 +
  ** 24^2/1 = 768.  Position 2 wins: {0, 8} and {16, 24}, entries 4 and 20
  ** (a cutter that tried only every other position would stop at 1 or 3). */
  const Rgb px[6] = {{0, 0, 0}, {8, 0, 0}, {16, 0, 0}, {24, 0, 0}, {0, 240, 0}, {0, 248, 0}};
  std::vector<uint8_t> img(4 * 6);
  for (int i = 0; i < 6; i++) put(img, i, px[i]);
  std::vector<uint8_t> pal(4 * 3, 0xEE);
  std::vector<uint16_t> idx(6, 9);
  ASSERT_EQ(quantizeColours(3, img.data(), 6, pal.data(), idx.data(), TextureOptions(), nullptr), 3);
  const Rgb want[3] = {{4, 0, 0}, {0, 244, 0}, {20, 0, 0}};
  for (int k = 0; k < 3; k++) {
    Rgb e = entry(pal, k);
    EXPECT_EQ(e.r, want[k].r) << "entry " << k;
    EXPECT_EQ(e.g, want[k].g) << "entry " << k;
    EXPECT_EQ(e.b, want[k].b) << "entry " << k;
  }
  EXPECT_EQ(idx, (std::vector<uint16_t>{0, 0, 2, 2, 1, 1}));
}

TEST(Quantize, AFlatImageNeedsOneEntry) {
  std::vector<uint8_t> img(4 * 64);
  for (int i = 0; i < 64; i++) put(img, i, {90, 91, 92});
  std::vector<uint8_t> pal(4 * 256);
  std::vector<uint16_t> idx(64, 9);
  ASSERT_EQ(quantizeColours(256, img.data(), 64, pal.data(), idx.data(), TextureOptions(), nullptr), 1);
  EXPECT_EQ(entry(pal, 0).r, 90);
  for (uint16_t v : idx) EXPECT_EQ(v, 0);
}

TEST(Quantize, ArgumentsOutOfRangeReturnZeroWithStatus) {
  std::vector<uint8_t> img(4), pal(4 * 600);
  std::vector<uint16_t> idx(1);
  QuantStatus st;
  EXPECT_EQ(quantizeColours(0, img.data(), 1, pal.data(), idx.data(), TextureOptions(), &st), 0);
  EXPECT_EQ(st, QUANT_BAD_ARGS);
  EXPECT_EQ(quantizeColours(513, img.data(), 1, pal.data(), idx.data(), TextureOptions(), &st), 0);
  EXPECT_EQ(st, QUANT_BAD_ARGS);
  EXPECT_STREQ(quantMessage(QUANT_NO_TABLE), "Quantize memory allocation error\n");
  EXPECT_STREQ(quantMessage(QUANT_NO_PIXELS), "Quantize memory allocation failed\n");
  EXPECT_STREQ(quantMessage(QUANT_NO_SPACE), "Not enough space\n");
}

}  // namespace

}  // namespace quantize_test
