/*
 * Tests vnGBitmap: erasing to a colour in each pixel config, address lookups and their checks,
 * config and colour-table handling, and turning a mask into a bitmap. It also tests the free pixel
 * helpers for packing, expanding, interpolating, filtering and filling. Refusals are checked
 * through ReportLines and ThrownBy, which capture the report line and the exception each bad call
 * produces, and through pixel bytes that must stay unchanged.
 */
#include "vngbitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vngcolortable.h"
#include "vngmask.h"
#include "vngtest_bitmap.h"
#include "vntest_util.h"

namespace vngbitmap_test {

namespace {

// Builds a colour from 16-bit alpha, red, green and blue.
vnGColor Col16(uint16_t a, uint16_t r, uint16_t g, uint16_t b) {
  vnGColor c;
  c.Set(a, r, g, b);
  return c;
}

TEST(GBitmapErase, SixteenBitWords) {
  struct Case {
    vnGColor color;
    uint16_t word;
  } cases[] = {
      {Col16(0xFFFF, 0xFF00, 0, 0), 0xFC00},
      {Col16(0x7FFF, 0xFFFF, 0xFFFF, 0xFFFF), 0x7DEF},
      {Col16(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF), 0xFFFF},
      {Col16(0, 0xFFFF, 0xFFFF, 0xFFFF), 0x0000},
  };
  for (const Case &c : cases) {
    /* Row bytes wider than the pixels: the padding stays as it was. */
    OwnedBitmap b(kConfig_16, 5, 3, 12, 0xAB);
    b.bitmap.EraseColor(c.color);
    for (int32_t y = 0; y < 3; y++) {
      for (int32_t x = 0; x < 5; x++) EXPECT_EQ(b.At16(x, y), c.word);
      EXPECT_EQ(b.bitmap.fImage[y * 12 + 10], 0xAB);
      EXPECT_EQ(b.bitmap.fImage[y * 12 + 11], 0xAB);
    }
  }
}

TEST(GBitmapErase, IndexAndAlpha) {
  vnGColorTable *table = new vnGColorTable;
  table->SetDefault();
  OwnedBitmap b(kConfig_Index8, 7, 2);
  b.bitmap.SetColorTable(table);
  /* The index comes from the colour before premultiplication. */
  b.bitmap.EraseColor(Col16(0x1000, 0xFF00, 0, 0));
  for (int32_t x = 0; x < 7; x++) EXPECT_EQ(b.At8(x, 1), 180);
  OwnedBitmap a(kConfig_Alpha8, 9, 2);
  // Alpha8 stores the high byte of alpha, so 0x80FF gives 0x80.
  a.bitmap.EraseColor(Col16(0x80FF, 0, 0, 0));
  for (int32_t x = 0; x < 9; x++) EXPECT_EQ(a.At8(x, 1), 0x80);
  table->UnRef();
}

TEST(GBitmapErase, Refusals) {
  ReportLines lines;
  vnGBitmap empty(kConfig_16);
  empty.fWidth = 0;
  empty.fHeight = 4;
  empty.EraseColor(Col16(0xFFFF, 0, 0, 0)); /* nothing, not even a report */
  EXPECT_TRUE(lines.lines().empty());

  vnGBitmap noPixels(kConfig_16);
  noPixels.fWidth = noPixels.fHeight = 2;
  // A bitmap with a size but no pixel memory logs a report instead of writing.
  noPixels.EraseColor(Col16(0xFFFF, 0, 0, 0));
  EXPECT_EQ(lines.Count("fImage is nil: 0"), 1u);

  // 32-bit and 24-bit configs cannot be erased: each throws a C string, logs a report and leaves
  // the first byte unchanged.
  for (uint8_t config : {kConfig_32, kConfig_32Alpha, kConfig_24}) {
    OwnedBitmap b(config, 2, 2, 0, 0x11);
    const char *thrown = nullptr;
    try {
      b.bitmap.EraseColor(Col16(0xFFFF, 0xFFFF, 0, 0));
    } catch (const char *text) {
      thrown = text;
    }
    ASSERT_NE(thrown, nullptr);
    EXPECT_STREQ(thrown, "unknown config");
    EXPECT_EQ(b.bitmap.fImage[0], 0x11);
  }
  EXPECT_EQ(lines.Count("unknown config: 0"), 3u);

  OwnedBitmap idx(kConfig_Index8, 2, 2, 0, 0x22);
  // Index8 without a colour table fails an assertion and leaves the pixels as they were.
  EXPECT_EQ(ThrownBy([&] { idx.bitmap.EraseColor(Col16(0xFFFF, 0, 0, 0)); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines().back(), "need colortable"));
  EXPECT_EQ(idx.At8(0, 0), 0x22);
}

TEST(GBitmapAddr, ChecksAndOffsets) {
  OwnedBitmap b(kConfig_16, 10, 4, 24);
  // The offset is y * rowBytes + x * 2 = 48 + 6.
  EXPECT_EQ((uint8_t *)b.bitmap.GetAddr16(3, 2), b.bitmap.fImage + 2 * 24 + 6);
  OwnedBitmap c(kConfig_24, 4, 4);
  // Row bytes for a 4-pixel 24-bit row come out as 12, so (1,1) sits at 12 + 3.
  EXPECT_EQ(c.bitmap.GetAddr24(1, 1), c.bitmap.fImage + 12 + 3);
  OwnedBitmap d(kConfig_32Alpha, 4, 4);
  // (3,3) sits at 3 * 16 + 3 * 4 = 60.
  EXPECT_EQ((uint8_t *)d.bitmap.GetAddr32(3, 3), d.bitmap.fImage + 48 + 12);
  OwnedBitmap e(kConfig_Alpha8, 4, 4);
  EXPECT_EQ(e.bitmap.GetAddr8(3, 0), e.bitmap.fImage + 3);

  ReportLines lines;
  struct Bad {
    int32_t x, y;
  } bad[] = {{-1, 0}, {0, -1}, {10, 0}, {0, 4}, {INT32_MIN, 0}};
  for (const Bad &p : bad) {
    EXPECT_EQ(ThrownBy([&] { b.bitmap.GetAddr16(p.x, p.y); }), (vnException{1, 0}));
    EXPECT_TRUE(IsAssertLine(lines.lines().back(), "bad XY"));
  }
  // Accessors must match the pixel size, so the 8-bit and 32-bit accessors assert on a 16-bit
  // bitmap.
  EXPECT_EQ(ThrownBy([&] { b.bitmap.GetAddr8(0, 0); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines().back(), "pixelSize mismatch"));
  EXPECT_EQ(ThrownBy([&] { b.bitmap.GetAddr32(0, 0); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines().back(), "pixelSize mismatch"));
}

TEST(GBitmapConfig, PixelSizesAndInvalid) {
  // Bits per pixel for configs 0 to 6, in order.
  const uint8_t sizes[7] = {0, 32, 32, 24, 16, 8, 8};
  for (uint8_t c = 0; c < 7; c++) {
    EXPECT_EQ(vnGBitmap::ComputePixelSize(c), sizes[c]);
    vnGBitmap b(c);
    EXPECT_EQ(b.PixelSize(), sizes[c]);
    EXPECT_EQ(b.Config(), c);
  }
  ReportLines lines;
  // Config 7 and above are refused with exception 4; a failed SetConfig keeps the old config.
  EXPECT_EQ(ThrownBy([] { vnGBitmap b(7); }), (vnException{4, 0}));
  vnGBitmap b(kConfig_16);
  EXPECT_EQ(ThrownBy([&] { b.SetConfig(200); }), (vnException{4, 0}));
  EXPECT_EQ(b.Config(), kConfig_16);
  EXPECT_EQ(lines.Count("throw error: 4"), 2u);
}

TEST(GBitmapConfig, ColorTableReferences) {
  vnGColorTable *table = new vnGColorTable;
  {
    vnGBitmap b(kConfig_Index8);
    b.SetColorTable(table);
    EXPECT_EQ(table->GetRefCnt(), 2);
    // Setting Index8 again keeps the table; moving to 16-bit below releases it.
    b.SetConfig(kConfig_Index8); /* keeps it */
    EXPECT_EQ(b.GetColorTable(), table);
    {
      vnGBitmap copy(b);
      EXPECT_EQ(table->GetRefCnt(), 3);
      vnGBitmap other(kConfig_Index8);
      other = copy;
      vnGBitmap &same = other;
      other = same;
      // Four references: the test's, b, copy and other; assigning other to itself added none.
      EXPECT_EQ(table->GetRefCnt(), 4);
    }
    EXPECT_EQ(table->GetRefCnt(), 2);
    b.SetConfig(kConfig_16); /* releases it */
    EXPECT_EQ(b.GetColorTable(), nullptr);
    EXPECT_EQ(table->GetRefCnt(), 1);
    b.SetFlags(0xFF);
    // Only the low three flag bits are kept.
    EXPECT_EQ(b.GetFlags(), 7);
  }
  table->UnRef();
}

TEST(GBitmapPixels, Helpers) {
  EXPECT_EQ(vnPixel32To16(0xFF336699), 0x3193);
  // The alpha byte does not affect the 16-bit result.
  EXPECT_EQ(vnPixel32To16(0x00336699), 0x3193);
  EXPECT_EQ(vnExpand6To8(0x3F), 0xFFu);
  EXPECT_EQ(vnExpand5To8(0x1F), 0xFFu);
  // A 5-bit value widens by repeating its top bits: 10000 becomes 10000100, which is 0x84.
  EXPECT_EQ(vnExpand5To8(0x10), 0x84u);
  EXPECT_EQ(vnLerp8(0x10, 0x30, 128) & 0xFF, 0x20);
  // Weight 256 gives all of the first value and 0 all of the second.
  EXPECT_EQ(vnLerp8(0x10, 0x30, 256), 0x10);
  EXPECT_EQ(vnLerp8(0x10, 0x30, 0), 0x30);
  EXPECT_EQ(vnLerp8(0, 1, 128), 0); /* the shift rounds towards minus infinity */
  EXPECT_EQ(vnPack16(63, 31, 31), 0xFFFF);
  EXPECT_EQ(vnColorByte(0xABCD), 0xABu);
  uint8_t base[64];
  // 3 rows of 16 bytes plus 2 pixels of 4 bytes is 56.
  EXPECT_EQ(vnPixelAddr32(base, 2, 3, 16), base + 56);
}

TEST(GBitmapPixels, FilterWeights) {
  // A quarter step in x splits the 16 weight units into 12 and 4 for the first pair.
  const int32_t *w = vnFilterWeights(0x4000, 0);
  EXPECT_EQ(w[0], 12);
  EXPECT_EQ(w[1], 4);
  EXPECT_EQ(w[2], 0);
  EXPECT_EQ(w[3], 0);
  w = vnFilterWeights(0x14000, 0x7FFF4000); /* only the quarter fractions count */
  EXPECT_EQ(w[0], 9);
  EXPECT_EQ(w[1], 3);
  EXPECT_EQ(w[2], 3);
  EXPECT_EQ(w[3], 1);
  for (int32_t q = 0; q < 16; q++) {
    // Every one of the 16 quarter combinations must share out exactly 16 units.
    w = vnFilterWeights((q & 3) << 14, (q >> 2) << 14);
    EXPECT_EQ(w[0] + w[1] + w[2] + w[3], 16);
  }
  w = vnFilterWeights(0x8000, 0x8000);
  // At the centre the weights are equal, so the result is the average (0+16+32+48)/4 = 24.
  EXPECT_EQ(vnFilter4(0, 16, 32, 48, w), 24);
}

TEST(GBitmapPixels, FillsEqualALoop) {
  // Counts 0 to 21, starting one element in, cover empty, short and longer fills from an unaligned
  // start; the whole-array compare also shows nothing outside the fill changed.
  for (int32_t n = 0; n <= 21; n++) {
    uint16_t a[32], b[32];
    uint8_t c[32], d[32];
    for (int i = 0; i < 32; i++) a[i] = b[i] = c[i] = d[i] = (uint8_t)i;
    vnFill16(a + 1, 0xBEEF, n);
    vnFill8(c + 1, 0x5A, n);
    for (int32_t i = 0; i < n; i++) {
      b[i + 1] = 0xBEEF;
      d[i + 1] = 0x5A;
    }
    EXPECT_EQ(std::memcmp(a, b, sizeof a), 0) << n;
    EXPECT_EQ(std::memcmp(c, d, sizeof c), 0) << n;
  }
}

TEST(GBitmapMask, ToBitmap) {
  vnGMask m;
  // Bounds 10..15 across and 20..23 down give a 5 by 3 bitmap.
  m.fBounds = {10, 20, 15, 23};
  m.fRowBytes = 8;
  m.fFormat = kMaskFormat_A8;
  m.AllocImage();
  vnGBitmap b(kConfig_16);
  // The bitmap takes the Alpha8 config, the mask's row bytes and its image pointer, so the two
  // share pixel memory, and ImageSize is 8 * 3 = 24.
  m.ToBitmap(&b);
  EXPECT_EQ(b.Config(), kConfig_Alpha8);
  EXPECT_EQ(b.PixelSize(), 8);
  EXPECT_EQ(b.fWidth, 5);
  EXPECT_EQ(b.fHeight, 3);
  EXPECT_EQ(b.fRowBytes, 8);
  EXPECT_EQ(b.fImage, m.fImage);
  EXPECT_EQ(b.ImageSize(), 24);
}

}  // namespace

}  // namespace vngbitmap_test
