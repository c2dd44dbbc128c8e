/*
 * Tests the texture encoder from pixels in memory to a parsed file. Pictures are built as rows of
 * four-byte texels in blue, green, red, spare order and handed to encodeTexture, which writes into
 * a fresh temporary directory. The written file is read back and parsed, so each test can check
 * raw header bytes, the chosen depth flags, the mip levels, the palettes and the pixel words. The
 * packing, halving and hook entry points are also exercised directly, and the worked numbers in
 * the comments trace the encoder's rounding rules.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "platform/byteorder.h"
#include "testsupport/testsupport.h"
#include "texenc/texenc.h"
#include "ztx/ztxfile.h"

namespace encode_test {

namespace {

using Bytes = std::vector<uint8_t>;

// Row-major picture, zero-filled at construction; set() never touches the fourth byte of a texel,
// so it stays 0.
struct Pic {
  int32_t w, h;
  Bytes px;
  Pic(int32_t w_, int32_t h_) : w(w_), h(h_), px(4 * (size_t)w_ * h_, 0) {}
  void set(int32_t x, int32_t y, int r, int g, int b) {
    uint8_t *p = &px[4 * ((size_t)y * w + x)];
    p[0] = (uint8_t)b;
    p[1] = (uint8_t)g;
    p[2] = (uint8_t)r;
  }
  void fill(int r, int g, int b) {
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) set(x, y, r, g, b);
  }
};

/* Colours in 300 different 5-bit cells, repeated over the picture. */
Pic cells300(int32_t w, int32_t h) {
  // Index c picks red cell c % 32 and green cell c / 32 (0 to 9), so all 300 values of c land in
  // different 5-bit cells; the +3 keeps each value inside its cell, e.g. c = 33 gives red and
  // green 8 * 1 + 3 = 11, both in cell 1.
  Pic p(w, h);
  for (int i = 0; i < w * h; i++) {
    int c = i % 300;
    p.set(i % w, i / w, (c % 32) * 8 + 3, (c / 32) * 8 + 3, 100);
  }
  return p;
}

// The file and mats stay empty when the encoder wrote no file.
struct Out {
  TexResult res;
  Bytes file;
  std::vector<ZtxMaterialData> mats;
};

// A new temporary directory per call means a file is found only if this encode wrote it, and only
// then is it parsed, with parsing expected to succeed.
Out encode(Pic &p, TextureOptions &o, int32_t srcDepth = 24, const TexHooks &hooks = TexHooks()) {
  ts::TempDir d;
  Out out;
  std::string path = (d / "t.ZTX").string();
  out.res = encodeTexture(p.px.data(), p.w, p.h, o, path, srcDepth, hooks);
  if (std::filesystem::exists(path)) {
    out.file = ts::ReadFile(path);
    EXPECT_EQ(ztx_parse(out.file, &out.mats), ZTX_OK);
  }
  return out;
}

// The size is a 16-byte header, a 24-byte level table and three levels, each an 8-byte record
// header plus two bytes per texel: 32x32 gives 2048, 16x16 gives 512 and 8x8 gives 128. Level
// offsets follow, so level 1 starts at 40 + 2056 = 2096.
TEST(Encode, AdaptiveThirtyTwoSquareOfThreeHundredCellsIsSixteenBit) {
  Pic p = cells300(32, 32);
  TextureOptions o;
  Out r = encode(p, o);
  ASSERT_EQ(r.res.status, TEX_OK);
  const Bytes &f = r.file;
  ASSERT_EQ(f.size(), 16u + 24 + (8 + 2048) + (8 + 512) + (8 + 128));
  EXPECT_EQ(bo_get_be32(&f[0]), 0x5A545810u);
  EXPECT_EQ(bo_get_be16(&f[4]), 1);
  EXPECT_EQ(bo_get_be16(&f[6]), 3);
  EXPECT_EQ(bo_get_be16(&f[8]), 0);
  EXPECT_EQ(f[12], 2);
  EXPECT_EQ(f[13], 3);
  EXPECT_EQ(f[14], 8);
  EXPECT_EQ(f[15], 8);
  EXPECT_EQ(bo_get_be32(&f[16]), 40u);
  EXPECT_EQ(bo_get_be32(&f[20]), 0u);
  EXPECT_EQ(bo_get_be32(&f[24]), 40u + 2056);
  EXPECT_EQ(bo_get_be32(&f[32]), 40u + 2056 + 520);
  /* Bitmap record header of level 1. */
  EXPECT_EQ(f[2096], 2);
  EXPECT_EQ(f[2097], 4);
  EXPECT_EQ(f[2098], 4);
  EXPECT_EQ(bo_get_be32(&f[2100]), 0u);
}

// Each case pairs a size and a requested depth with the depth the encoder is expected to settle on
// and its level count. The 16-bit word at offset 8 holds the level count for indexed types and 0
// for 16-bit.
TEST(Encode, SizesDemoteTheDepth) {
  struct Case {
    int32_t w, h, depthMode, type, levels;
  } cases[] = {
    {64, 32, TEX_DEPTH_ADAPTIVE, TEX_DEPTH_8BIT, 3},
    {64, 64, TEX_DEPTH_16BIT, TEX_DEPTH_4BIT, 4},
    {64, 64, TEX_DEPTH_8BIT, TEX_DEPTH_4BIT, 4},
    {32, 32, TEX_DEPTH_8BIT, TEX_DEPTH_8BIT, 3},
  };
  for (const Case &c : cases) {
    Pic p = cells300(c.w, c.h);
    TextureOptions o;
    o.depthMode = c.depthMode;
    Out r = encode(p, o);
    ASSERT_EQ(r.res.status, TEX_OK) << c.w << "x" << c.h;
    ASSERT_EQ(r.mats.size(), 1u);
    EXPECT_EQ(r.mats[0].flags, c.type) << c.w << "x" << c.h;
    EXPECT_EQ((int)r.mats[0].levels.size(), c.levels);
    EXPECT_EQ(bo_get_be16(&r.file[8]), c.type == TEX_DEPTH_16BIT ? 0 : c.levels);
    for (const ZtxLevelData &l : r.mats[0].levels) EXPECT_EQ(l.clut.size() % 4, 0u);
  }
}

// Every case must be refused with exactly the listed fault bits, still report the full pixel count
// and write no file.
TEST(Encode, SizeFaultsWriteNothing) {
  struct Case {
    int32_t w, h;
    uint32_t faults;
  } cases[] = {
    {128, 64, TEX_FAULT_TOO_BIG},
    {48, 32, TEX_FAULT_WIDTH_POW2},
    {32, 48, TEX_FAULT_HEIGHT_POW2},
    {2048, 2, TEX_FAULT_WIDTH_STORE | TEX_FAULT_HEIGHT_STORE},
    {1024, 4, TEX_FAULT_WIDTH_STORE},
    {2, 2, TEX_FAULT_WIDTH_STORE | TEX_FAULT_HEIGHT_STORE},
  };
  for (const Case &c : cases) {
    Pic p(c.w, c.h);
    TextureOptions o;
    Out r = encode(p, o);
    EXPECT_EQ(r.res.status, TEX_ERR_SIZE) << c.w << "x" << c.h;
    EXPECT_EQ(r.res.sizeFindings, c.faults) << c.w << "x" << c.h;
    EXPECT_EQ(r.res.pixelCount, (int64_t)c.w * c.h);
    EXPECT_TRUE(r.file.empty());
  }
}

// The requested mip size is 8x8 for the first case and width by 1 for the rest. For example, 32x8
// yields 32x8 and 16x4, because the next halving would make the height 2.
TEST(Encode, MipChainStopsBeforeASideDropsBelowFour) {
  struct Case {
    int32_t w, h, mw, levels;
  } cases[] = {{256, 4, 8, 1}, {64, 4, 1, 1}, {32, 8, 1, 2}, {16, 16, 100, 1}, {64, 64, 16, 5}};
  for (const Case &c : cases) {
    Pic p(c.w, c.h);
    p.fill(10, 20, 30);
    TextureOptions o;
    o.mipWidth = c.mw;
    o.mipHeight = c.mw == 8 ? 8 : 1;
    Out r = encode(p, o);
    ASSERT_EQ(r.res.status, TEX_OK) << c.w << "x" << c.h;
    ASSERT_EQ((int)r.mats[0].levels.size(), c.levels) << c.w << "x" << c.h;
    for (const ZtxLevelData &l : r.mats[0].levels) {
      EXPECT_GE(l.width, 4);
      EXPECT_GE(l.height, 4);
    }
  }
}

// Traced through the 6-5-5 rounding: a full green channel gives ((255 >> 1) + 1) >> 1 = 64,
// clamped to 63, and full red or blue gives ((255 >> 2) + 1) >> 1 = 32, clamped to 31, so white
// packs to 0xFFFF.
TEST(Encode, PackedWordsForWhiteRedGreen) {
  const uint8_t px[] = {255, 255, 255, 0, 0, 0, 255, 0, 0, 255, 0, 0};  /* b, g, r, x */
  uint8_t out[6];
  packGrb655(px, 3, out);
  EXPECT_EQ(bo_get_be16(out), 0xFFFF);
  EXPECT_EQ(bo_get_be16(out + 2), 31 << 5);
  EXPECT_EQ(bo_get_be16(out + 4), 63 << 10);
  TextureOptions o;
  packYCrCb655(px, 3, out, o, false);
  // For white, Y = 0.859 * 255 + 16 = 235.045, which rounds to 235 and packs to (117 + 1) >> 1 =
  // 59; the Cr and Cb coefficients each sum to 0, so both stay at 128, which packs to 16.
  EXPECT_EQ(bo_get_be16(out), 59 << 10 | 16 << 5 | 16);
  EXPECT_EQ(bo_get_be16(out + 2), 21 << 10 | 30 << 5 | 11);
  EXPECT_EQ(bo_get_be16(out + 4), 36 << 10 | 4 << 5 | 7);
  /* Black is Y 16: 0x1000 | Cr 16 | Cb 16. */
  const uint8_t black[4] = {0, 0, 0, 0};
  packYCrCb655(black, 1, out, o, false);
  EXPECT_EQ(bo_get_be16(out), 4 << 10 | 16 << 5 | 16);
  // With keyToZero set, black matches the options' key colour here and packs to the zero word.
  packYCrCb655(black, 1, out, o, true);
  EXPECT_EQ(bo_get_be16(out), 0);
}

// The key colour never occurs, so the material lacks the transparency bit and five palette entries
// are stored as eight. The options' key stays as given at an indexed depth.
TEST(Encode, AbsentTransparentColourLeavesTheTextureOpaque) {
  Pic p(8, 8);
  for (int i = 0; i < 64; i++) p.set(i % 8, i / 8, 40 * (i % 5), 0, 0);
  TextureOptions o;
  o.transparent = 1;
  o.transparentRed = 255;
  o.transparentGreen = 0;
  o.transparentBlue = 255;
  o.depthMode = TEX_DEPTH_4BIT;
  Out r = encode(p, o);
  ASSERT_EQ(r.res.status, TEX_OK);
  EXPECT_EQ(r.mats[0].flags, 1);
  EXPECT_FALSE(r.res.plan.transparent);
  EXPECT_EQ(r.mats[0].levels[0].clut.size(), 8u);  /* 5 colours, rounded to 8 */
  EXPECT_EQ(o.transparentRed, 255);                /* no reset for indexed */
}

// The left half holds opaque colours and the right half the key, apart from the lone texel at (8,
// 0). Flags 1 | 1 << 5 are the 4-bit type with the transparency bit set.
TEST(Encode, FourBitTransparencyKeepsKeyAtZeroOnEveryLevel) {
  Pic p(16, 16);
  p.fill(255, 0, 255);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 8; x++) p.set(x, y, 16 * (x + y % 2 * 8) % 256 + 8, 100, 8 * y);
  p.set(8, 0, 10, 200, 10);  /* a lone opaque texel in a keyed 2x2 block */
  TextureOptions o;
  o.transparent = 1;
  o.transparentRed = 255;
  o.transparentBlue = 255;
  o.depthMode = TEX_DEPTH_4BIT;
  o.mipWidth = 1;
  o.mipHeight = 1;
  Out r = encode(p, o);
  ASSERT_EQ(r.res.status, TEX_OK);
  EXPECT_EQ(r.mats[0].flags, 1 | 1 << 5);
  ASSERT_EQ(r.mats[0].levels.size(), 3u);  /* 16, 8, 4 */
  uint8_t key[4] = {255, 0, 255, 0};
  uint8_t kw[2];
  packGrb655(key, 1, kw);
  for (const ZtxLevelData &l : r.mats[0].levels) EXPECT_EQ(l.clut[0], bo_get_be16(kw));
  /* Level 1 texel (4, 0) comes from the block holding the lone texel. */
  const ZtxLevelData &l1 = r.mats[0].levels[1];
  // At width 8, byte 2 holds texels 4 and 5, and the high nibble is texel 4. It must be the key
  // because its source block has only one opaque texel, matching the halving rule tested at the
  // end of this file.
  EXPECT_EQ(l1.pixels[2] >> 4, 0);
  /* Every texel of level 0 read from its own nibble (the left one high):
  ** the left half and the lone texel (8, 0) are opaque, the rest is the
  ** key.  Byte (8, 0)-(9, 0) holds an opaque and a keyed texel, so the
  ** nibble order shows. */
  const Bytes &l0 = r.mats[0].levels[0].pixels;
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) {
      uint8_t b = l0[(y * 16 + x) / 2];
      int index = x % 2 == 0 ? b >> 4 : b & 0x0F;
      bool opaque = x < 8 || (x == 8 && y == 0);
      EXPECT_EQ(index != 0, opaque) << "texel " << x << ", " << y;
    }
}

// The 15 distinct row colours plus the fill colour used as the key exactly fill a 16-entry
// palette, and mipWidth 1000 keeps a single level.
TEST(Encode, FifteenColoursAndTheKeyFillSixteenEntries) {
  Pic p(16, 16);
  p.fill(0, 255, 0);
  for (int i = 0; i < 15; i++) p.set(i, 3, i * 16, 0, 0);
  TextureOptions o;
  o.transparent = 1;
  o.transparentGreen = 255;
  o.depthMode = TEX_DEPTH_4BIT;
  o.mipWidth = 1000;
  Out r = encode(p, o);
  ASSERT_EQ(r.res.status, TEX_OK);
  ASSERT_EQ(r.mats[0].levels.size(), 1u);
  EXPECT_EQ(r.mats[0].levels[0].clut.size(), 16u);
}

// At 16-bit depth both the key texel and a real black texel must become word 0, and the encoder
// clears the key fields in the caller's options. The flags carry the type 2, the colour mode
// shifted by 3 and the transparency bit.
TEST(Encode, SixteenBitTransparencyRecoloursTheKeyBlack) {
  for (int mode : {TEX_COLOUR_GRB, TEX_COLOUR_YCRCB}) {
    Pic p(8, 8);
    p.fill(200, 100, 50);
    p.set(0, 0, 255, 0, 255);
    p.set(1, 0, 0, 0, 0);
    TextureOptions o;
    o.transparent = 1;
    o.transparentRed = 255;
    o.transparentBlue = 255;
    o.depthMode = TEX_DEPTH_16BIT;
    o.colourMode = mode;
    o.mipWidth = 1000;
    TexPlan seen;
    TexHooks hooks;
    hooks.beforeWrite = [&](const TexPlan &plan) { seen = plan; };
    Out r = encode(p, o, 24, hooks);
    ASSERT_EQ(r.res.status, TEX_OK);
    EXPECT_TRUE(seen.transparent);
    EXPECT_EQ(seen.flags, 2 | mode << 3 | 1 << 5);
    EXPECT_EQ(o.transparentRed, 0);
    EXPECT_EQ(o.transparentBlue, 0);
    const Bytes &px = r.mats[0].levels[0].pixels;
    EXPECT_EQ(bo_get_be16(&px[0]), 0) << mode;  /* the magenta key */
    EXPECT_EQ(bo_get_be16(&px[2]), 0) << mode;  /* black */
    EXPECT_NE(bo_get_be16(&px[4]), 0) << mode;
  }
}

// The hook runs once per transparent indexed level, in order from 16 wide down to 8. Its rewrite
// of palette entry 0 must survive into level 0's stored palette.
TEST(Encode, BorderHookSeesEachTransparentIndexedLevel) {
  Pic p(16, 16);
  p.fill(255, 0, 255);
  for (int x = 0; x < 16; x++) p.set(x, 0, 10 * x, 50, 50);
  TextureOptions o;
  o.transparent = 1;
  o.transparentRed = 255;
  o.transparentBlue = 255;
  o.depthMode = TEX_DEPTH_8BIT;
  TexHooks hooks;
  int calls = 0;
  hooks.border = [&](uint8_t *pal, int32_t count, const uint16_t *, int32_t w, int32_t) {
    EXPECT_GT(count, 1);
    EXPECT_EQ(w, 16 >> calls);
    pal[0] = 1;
    pal[1] = 2;
    pal[2] = 3;
    calls++;
  };
  Out r = encode(p, o, 24, hooks);
  ASSERT_EQ(r.res.status, TEX_OK);
  EXPECT_EQ(calls, 2);
  uint8_t entry[4] = {1, 2, 3, 0}, w[2];
  packGrb655(entry, 1, w);
  EXPECT_EQ(r.mats[0].levels[0].clut[0], bo_get_be16(w));
}

// In image mode, a 640x480 8-bit source only raises tiling warnings. A 1030x600 source exceeds
// both image limits, a 40-wide 4-bit source breaks the multiple rule, and 1024x6 also fails the
// storage checks once warning bits are masked off.
TEST(Encode, ImageModeRules) {
  TexHooks img;
  img.imageMode = true;
  img.noMipmaps = true;
  {
    Pic p(640, 480);
    for (int y = 0; y < 480; y++)
      for (int x = 0; x < 640; x++) p.set(x, y, x % 7 * 30, y % 5 * 50, 9);
    TextureOptions o;
    Out r = encode(p, o, 8, img);
    ASSERT_EQ(r.res.status, TEX_OK);
    EXPECT_EQ(r.res.sizeFindings, (uint32_t)(TEX_WARN_WIDTH_TILE | TEX_WARN_HEIGHT_TILE));
    EXPECT_EQ(r.mats[0].flags, 3);
    EXPECT_EQ(r.mats[0].levels.size(), 1u);
  }
  {
    Pic p(1030, 600);
    TextureOptions o;
    Out r = encode(p, o, 24, img);
    EXPECT_EQ(r.res.status, TEX_ERR_SIZE);
    EXPECT_EQ(r.res.sizeFindings, (uint32_t)(TEX_FAULT_IMG_WIDTH | TEX_FAULT_IMG_HEIGHT));
  }
  {
    Pic p(40, 8);
    TextureOptions o;
    o.depthMode = TEX_DEPTH_4BIT;
    Out r = encode(p, o, 24, img);
    EXPECT_EQ(r.res.status, TEX_ERR_SIZE);
    EXPECT_TRUE(r.res.sizeFindings & TEX_FAULT_IMG_MULTIPLE);
    EXPECT_TRUE(r.file.empty());
  }
  {
    Pic p(1024, 6);
    TextureOptions o;
    o.depthMode = TEX_DEPTH_4BIT;
    Out r = encode(p, o, 24, img);
    EXPECT_EQ(r.res.status, TEX_ERR_SIZE);
    EXPECT_EQ(r.res.sizeFindings & ~(uint32_t)TEX_WARNINGS,
              (uint32_t)(TEX_FAULT_WIDTH_STORE | TEX_FAULT_HEIGHT_STORE));
  }
}

// A source depth of 24 maps to 16-bit, and an adaptive request on a one-colour picture drops to
// 4-bit. Source depth 16 and mode 5 are both rejected.
TEST(Encode, DepthFromTheSourceAndBadDepths) {
  Pic p(8, 8);
  p.fill(1, 2, 3);
  struct Case {
    int32_t mode, src, type;
    TexStatus status;
  } cases[] = {
    {TEX_DEPTH_SOURCE, 4, TEX_DEPTH_4BIT, TEX_OK},
    {TEX_DEPTH_SOURCE, 8, TEX_DEPTH_8BIT, TEX_OK},
    {TEX_DEPTH_SOURCE, 24, TEX_DEPTH_16BIT, TEX_OK},
    {TEX_DEPTH_ADAPTIVE, 8, TEX_DEPTH_4BIT, TEX_OK},
    {TEX_DEPTH_SOURCE, 16, 0, TEX_ERR_DEPTH},
    {5, 24, 0, TEX_ERR_DEPTH},
  };
  for (const Case &c : cases) {
    TextureOptions o;
    o.depthMode = c.mode;
    Out r = encode(p, o, c.src);
    EXPECT_EQ(r.res.status, c.status) << c.mode << "/" << c.src;
    if (c.status == TEX_OK) {
      EXPECT_EQ(r.mats[0].flags, c.type);
    }
  }
}

TEST(Encode, UncreatableOutputIsReported) {
  Pic p(8, 8);
  TextureOptions o;
  TexResult r = encodeTexture(p.px.data(), 8, 8, o, "/nonexistent-dir/x.ZTX", 24);
  EXPECT_EQ(r.status, TEX_ERR_CREATE);
}

// The key here is red 255, so the texel bytes 0, 0, 255 are keyed. The left 2x2 block has three
// opaque texels averaged with truncation, while the right block has one opaque texel and so
// becomes the key.
TEST(Encode, HalvingAveragesOnlyOpaqueTexels) {
  TextureOptions o;
  o.transparent = 1;
  o.transparentRed = 255;
  std::vector<uint8_t> img = {
    /* row 0 */ 10, 10, 10, 0, 20, 21, 22, 0, 0, 0, 255, 0, 0, 0, 255, 0,
    /* row 1 */ 30, 30, 31, 0, 0, 0, 255, 0, 0, 0, 255, 0, 9, 9, 9, 0};
  halveImage(&img, 4, 2, o);
  ASSERT_EQ(img.size(), 8u);
  EXPECT_EQ(img[0], 20);  /* (10 + 20 + 30) / 3 */
  EXPECT_EQ(img[1], 20);  /* (10 + 21 + 30) / 3 */
  EXPECT_EQ(img[2], 21);  /* (10 + 22 + 31) / 3 */
  EXPECT_EQ(img[4], 0);   /* one opaque texel: the key */
  EXPECT_EQ(img[6], 255);
  o.transparent = 0;
  // Without a key all four texels count: 1 + 2 + 3 + 5 = 11, and 11 >> 2 = 2.
  std::vector<uint8_t> plain = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 5, 0, 0, 0};
  halveImage(&plain, 2, 2, o);
  EXPECT_EQ(plain[0], 2);  /* 11 >> 2 */
}

}  // namespace

}  // namespace encode_test
