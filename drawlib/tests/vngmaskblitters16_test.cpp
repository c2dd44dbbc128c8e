/*
 * Tests for the 16-bit mask blitters: the chooser that picks an opaque, blend or shader blitter
 * from paint alpha, mask kind and transfer mode, then each blitter's spans, rectangles, bit, A8
 * and LCD masks under plain and complex clips, and the SetContext rules that decide whether a
 * blitter accepts a new attribute. Expected pixels are built with vnPack16 from a top field of
 * 0..63 and two 5-bit fields, the top one getting twice the 5-bit colour value. A failed assertion
 * is checked twice: ThrownBy must catch vnException{1, 0}, and the last line captured by
 * ReportLines must carry the assertion's message.
 */
#include "vngmaskblitters16.h"

#include <gtest/gtest.h>

#include <typeinfo>
#include <vector>

#include "vngattribute.h"
#include "vngmask.h"
#include "vngtest_bitmap.h"
#include "vngxfermode.h"
#include "vnregion.h"
#include "vntest_util.h"

namespace vngmaskblitters16_test {

namespace {

// Builds a colour from four 16-bit channels, alpha first.
vnGColor Col(uint16_t a, uint16_t r, uint16_t g, uint16_t b) {
  vnGColor c;
  c.Set(a, r, g, b);
  return c;
}

enum Cls { kOpaque, kBlend, kShader };

// Classifies a chosen blitter by its dynamic type, trying the opaque class first; anything that is
// neither opaque nor blend must be the shader blitter or the test fails, but kShader is returned
// either way.
Cls ClassOf(vnGRasterBlitter *b) {
  if (dynamic_cast<D16_Opaque_Blitter *>(b)) return kOpaque;
  if (dynamic_cast<D16_Blend_Blitter *>(b)) return kBlend;
  EXPECT_NE(dynamic_cast<D16_Shader_Blitter *>(b), nullptr);
  return kShader;
}

TEST(D16Choose, ByKindAndAlpha) {
  OwnedBitmap dev(kConfig_16, 8, 8);
  // Each case gives paint alpha, mask kind and whether a mode is passed. Kind 0 is opaque when the
  // alpha's top byte is 0xFF (0xFF00 still counts, 0xFEFF blends); kinds 1 and 3 blend in these
  // cases; kind 2 or any mode selects the shader blitter whatever the alpha.
  struct Case {
    uint16_t a;
    int32_t kind;
    bool xfer;
    Cls want;
  } cases[] = {
      {0xFFFF, 0, false, kOpaque}, {0xFF00, 0, false, kOpaque}, {0xFEFF, 0, false, kBlend},
      {0xFFFF, 1, false, kBlend},  {0xFFFF, 3, false, kBlend},  {0xFFFF, 2, false, kShader},
      {0x8000, 2, false, kShader}, {0x8000, 1, false, kBlend},  {0xFFFF, 0, true, kShader},
      {0x8000, 1, true, kShader},
  };
  // One mode object serves every case that asks for one and is released after the loop; each
  // chosen blitter is released in turn.
  vnGXferMode *mode = new vnGAlphaMode;
  for (const Case &c : cases) {
    vnGColor color = Col(c.a, 0xFFFF, 0, 0);
    vnGRasterBlitter *b = ChooseMaskBlitter16(&dev.bitmap, nullptr, c.xfer ? mode : nullptr, &color, c.kind);
    EXPECT_EQ(ClassOf(b), c.want) << c.a << " " << c.kind << " " << c.xfer;
    b->UnRef();
  }
  mode->UnRef();
}

TEST(D16Choose, OtherDepthsRefused) {
  ReportLines lines;
  vnGColor color = Col(0xFFFF, 0, 0, 0);
  // Both 32-bit and index-8 devices are rejected by the 16-bit chooser with the same assertion.
  for (uint8_t config : {kConfig_32, kConfig_Index8}) {
    OwnedBitmap dev(config, 4, 4);
    EXPECT_EQ(ThrownBy([&] { ChooseMaskBlitter16(&dev.bitmap, nullptr, nullptr, &color, 0); }),
              (vnException{1, 0}));
    EXPECT_TRUE(IsAssertLine(lines.lines().back(), "expected device depth 16"));
  }
}

TEST(D16Opaque, PixelAndSolidColor) {
  OwnedBitmap dev(kConfig_16, 8, 8);
  vnGColor c = Col(0xFFFF, 0xFFFF, 0x8000, 0);
  // The constructor packs the colour once into fPixel: red 0xFFFF lands as 63 in the top field,
  // green 0x8000 as 16 in the middle 5-bit field, blue 0 as 0.
  D16_Opaque_Blitter b(&dev.bitmap, &c);
  EXPECT_EQ(b.fPixel >> 10, 63);
  EXPECT_EQ((b.fPixel >> 5) & 31, 16);
  EXPECT_EQ(b.fPixel & 31, 0);
  uint32_t v = 0;
  // JustSolidColor returns the address of the blitter's own device and writes fPixel through its
  // argument.
  EXPECT_EQ(b.JustSolidColor(&v), &b.fDevice);
  EXPECT_EQ(v, b.fPixel);
  ReportLines lines;
  // Alpha 0xFEFF is below what the opaque blitter takes, so constructing it with that colour
  // asserts.
  vnGColor translucent = Col(0xFEFF, 0, 0, 0);
  EXPECT_EQ(ThrownBy([&] { D16_Opaque_Blitter bad(&dev.bitmap, &translucent); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines().back(), "bad color.fA"));
  // Zero counts and sizes are refused with separate messages; BlitRect takes y, x, width and
  // height in that order.
  EXPECT_EQ(ThrownBy([&] { b.BlitH(0, 0, 0); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines().back(), "bad blit count"));
  EXPECT_EQ(ThrownBy([&] { b.BlitRect(0, 0, 0, 1); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines().back(), "bad blit width"));
  EXPECT_EQ(ThrownBy([&] { b.BlitRect(0, 0, 1, 0); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines().back(), "bad blit height"));
}

TEST(D16Opaque, FillsEqualAPlainLoop) {
  vnGColor c = Col(0xFFFF, 0x1234, 0xABCD, 0x5555);
  // Start columns 0..3 and lengths 1..40 put the span's start and end at every alignment, each
  // compared with a plain per-pixel loop; the 0xEE background shows any write outside the span.
  for (int32_t x0 = 0; x0 < 4; x0++) {
    for (int32_t n = 1; n <= 40; n++) {
      OwnedBitmap dev(kConfig_16, 48, 3, 0, 0xEE);
      OwnedBitmap want(kConfig_16, 48, 3, 0, 0xEE);
      D16_Opaque_Blitter b(&dev.bitmap, &c);
      b.BlitH(1, x0, n);
      // Only row 1, since BlitH's first argument is the row.
      for (int32_t i = 0; i < n; i++) want.At16(x0 + i, 1) = b.fPixel;
      ASSERT_EQ(dev.Pixels(), want.Pixels()) << x0 << " " << n;
      // The rectangle covers all three rows, including row 1 already filled, so the reference sets
      // all three.
      b.BlitRect(0, x0, n, 3);
      for (int32_t y = 0; y < 3; y++)
        for (int32_t i = 0; i < n; i++) want.At16(x0 + i, y) = b.fPixel;
      ASSERT_EQ(dev.Pixels(), want.Pixels()) << x0 << " " << n;
    }
  }
}

TEST(D16Blend, PartValues) {
  OwnedBitmap dev(kConfig_16, 4, 1);
  // White at alpha 0x8000 over a black device comes out as 31 on top and 15 in both 5-bit fields,
  // about half of 62 and 31.
  vnGColor white = Col(0x8000, 0xFFFF, 0xFFFF, 0xFFFF);
  D16_Blend_Blitter b(&dev.bitmap, &white);
  b.BlitH(0, 0, 4);
  EXPECT_EQ(dev.At16(0, 0), vnPack16(31, 15, 15));
  EXPECT_EQ(dev.At16(3, 0), vnPack16(31, 15, 15));

  /* Opaque white through the blend blitter gives 62 on top; the opaque
  ** blitter and a one-bit mask give 63. */
  OwnedBitmap d2(kConfig_16, 4, 1);
  vnGColor opaque = Col(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
  D16_Blend_Blitter b2(&d2.bitmap, &opaque);
  uint8_t cov[4] = {255, 0, 1, 128};
  // With a row buffer set, BlitH reads one coverage byte per pixel; clearing it afterwards returns
  // the blitter to plain spans.
  b2.SetRowBuffer(cov);
  b2.BlitH(0, 0, 4);
  b2.SetRowBuffer(nullptr);
  EXPECT_EQ(d2.At16(0, 0), vnPack16(62, 31, 31));
  EXPECT_EQ(d2.At16(1, 0), 0);      /* coverage 0 leaves the pixel */
  EXPECT_EQ(d2.At16(2, 0), vnPack16(0, 0, 0)); /* t = 1: weight 2 of 256 */
  // Coverage 128 blends with weight 129 of 256.
  EXPECT_EQ(d2.At16(3, 0), vnPack16(vnLerp8(62, 0, 129), vnLerp8(31, 0, 129), vnLerp8(31, 0, 129)));
  vnGMask bits;
  MakeMask(&bits, kMaskFormat_Bit, {0, 0, 4, 1}, 1, {0x80});
  OwnedBitmap d3(kConfig_16, 4, 1);
  // Assigning fDevice retargets the same blitter at a fresh bitmap whose pixels start at 0.
  b2.fDevice = d3.bitmap;
  // Mask byte 0x80 sets only column 0, which gets the full 0xFFFF rather than the 62-topped value
  // of the coverage path.
  b2.BlitMask(&bits, nullptr);
  EXPECT_EQ(d3.At16(0, 0), 0xFFFF);
  EXPECT_EQ(d3.At16(1, 0), 0);

  ReportLines lines;
  // BlitRect is refused while a row buffer is set, so the buffer is cleared again before the test
  // ends.
  b2.SetRowBuffer(cov);
  EXPECT_EQ(ThrownBy([&] { b2.BlitRect(0, 0, 2, 1); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines().back(), "GetAlpha() != nil in BlitTile"));
  b2.SetRowBuffer(nullptr);
}

TEST(D16Blend, CachedRowEqualsPerPixelBlend) {
  OwnedBitmap dev(kConfig_16, 40, 2);
  // Repeated neighbours give runs of equal destination pixels as well as changes between them, and
  // every pixel must still match the per-pixel formula.
  const uint16_t pattern[5] = {0x0000, 0x0000, 0xFFFF, 0x1234, 0x1234};
  for (int32_t x = 0; x < 40; x++) dev.At16(x, 0) = dev.At16(x, 1) = pattern[x % 5];
  vnGColor c = Col(0x6000, 0x8000, 0x4000, 0xF000);
  D16_Blend_Blitter b(&dev.bitmap, &c);
  b.BlitRect(0, 0, 40, 2);
  // s = (0x6000 >> 8) + 1 = 0x61; each channel is cut to 5 bits: 0x8000 >> 11 = 0x10, 0x4000 >> 11
  // = 0x08, 0xF000 >> 11 = 0x1E; red is doubled for the 6-bit top field.
  int32_t s = 0x61, r5 = 0x10, g5 = 0x08, b5 = 0x1E;
  for (int32_t x = 0; x < 40; x++) {
    uint32_t p = pattern[x % 5];
    uint16_t want = vnPack16(vnLerp8(2 * r5, p >> 10, s), vnLerp8(g5, (p >> 5) & 31, s), vnLerp8(b5, p & 31, s));
    EXPECT_EQ(dev.At16(x, 0), want) << x;
    EXPECT_EQ(dev.At16(x, 1), want) << x;
  }
}

TEST(D16Blend, EveryPixelValueMatchesTheFieldFormula) {
  /* One row holding all 65536 pixel values, blended for a few paints. */
  const vnGColor paints[] = {Col(0x0000, 0xFFFF, 0xFFFF, 0xFFFF), Col(0x7FFF, 0x1234, 0xFEDC, 0x8000),
                             Col(0xFEFF, 0xFFFF, 0, 0x0800), Col(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF)};
  for (const vnGColor &c : paints) {
    // The cast in the fill wraps the last three columns back to pixel values 0, 1 and 2, so every
    // 16-bit value appears at least once.
    OwnedBitmap dev(kConfig_16, 65536 + 3, 1);
    for (int32_t x = 0; x < 65536 + 3; x++) dev.At16(x, 0) = (uint16_t)x;
    D16_Blend_Blitter b(&dev.bitmap, &c);
    b.BlitH(0, 0, 65536 + 3);
    // s is the alpha's top byte plus one: 1 for alpha 0, 256 for 0xFFFF.
    int32_t s = (c.fA >> 8) + 1, r5 = c.fR >> 11, g5 = c.fG >> 11, b5 = c.fB >> 11;
    for (int32_t x = 0; x < 65536 + 3; x++) {
      uint32_t p = (uint16_t)x;
      uint16_t want = vnPack16(vnLerp8(2 * r5, p >> 10, s), vnLerp8(g5, (p >> 5) & 31, s), vnLerp8(b5, p & 31, s));
      ASSERT_EQ(dev.At16(x, 0), want) << x << " alpha " << c.fA;
    }
  }
}

/* A one-bit mask 16 wide, every bit set, at (10, 5). */
void FullBits(vnGMask *m) { MakeMask(m, kMaskFormat_Bit, {10, 5, 26, 7}, 2, {0xFF, 0xFF, 0xFF, 0xFF}); }

TEST(D16Masks, ClipFromColumnThreeLeavesThePixelsBefore) {
  vnGMask bits;
  FullBits(&bits);
  // The clip starts at column 13, three columns into the mask that begins at 10.
  vnRegion clip(vnIntRect{13, 0, 100, 100});
  vnGColor opaque = Col(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
  vnGColor half = Col(0x8000, 0xFFFF, 0xFFFF, 0xFFFF);
  for (int which = 0; which < 2; which++) {
    OwnedBitmap dev(kConfig_16, 32, 8);
    vnGRasterBlitter *b = which == 0 ? (vnGRasterBlitter *)new D16_Opaque_Blitter(&dev.bitmap, &opaque)
                                     : (vnGRasterBlitter *)new D16_Blend_Blitter(&dev.bitmap, &half);
    b->BlitMask(&bits, &clip);
    for (int32_t y = 5; y < 7; y++) {
      for (int32_t x = 10; x < 13; x++) EXPECT_EQ(dev.At16(x, y), 0) << which << " " << x;
      for (int32_t x = 13; x < 26; x++) EXPECT_NE(dev.At16(x, y), 0) << which << " " << x;
      // Column 26 is the mask rectangle's exclusive right edge, so it stays 0.
      EXPECT_EQ(dev.At16(26, y), 0);
    }
    b->UnRef();
  }
}

TEST(D16Masks, ComplexClipAndOutsideClips) {
  vnGMask bits;
  FullBits(&bits);
  vnRegion clip;
  // The union covers columns 0..11 on rows 0..5 and columns 20..39 on rows 6..9, so mask row 5
  // keeps only columns 10 and 11 and row 6 only 20..25.
  clip.UnionRects(vnIntRect{0, 0, 12, 6}, vnIntRect{20, 6, 40, 10});
  vnGColor opaque = Col(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
  OwnedBitmap dev(kConfig_16, 40, 10);
  D16_Opaque_Blitter b(&dev.bitmap, &opaque);
  b.BlitMask(&bits, &clip);
  for (int32_t x = 0; x < 40; x++) {
    EXPECT_EQ(dev.At16(x, 5) != 0, x >= 10 && x < 12) << x;
    EXPECT_EQ(dev.At16(x, 6) != 0, x >= 20 && x < 26) << x;
  }
  vnGColor half = Col(0x8000, 0xFFFF, 0, 0);
  OwnedBitmap d2(kConfig_16, 40, 10);
  D16_Blend_Blitter bl(&d2.bitmap, &half);
  bl.BlitMask(&bits, &clip);
  for (int32_t x = 0; x < 40; x++) {
    EXPECT_EQ(d2.At16(x, 5) != 0, x >= 10 && x < 12) << x;
    EXPECT_EQ(d2.At16(x, 6) != 0, x >= 20 && x < 26) << x;
  }

  ReportLines lines;
  vnRegion far(vnIntRect{30, 30, 40, 40});
  // A bit mask whose bounds miss the clip asserts, while an A8 mask in the same place is skipped
  // without a report.
  EXPECT_EQ(ThrownBy([&] { bl.BlitMask(&bits, &far); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines().back(), "mask doesn't intersect clip"));
  lines.Clear();
  vnGMask a8;
  MakeMask(&a8, kMaskFormat_A8, {10, 5, 14, 7}, 4, std::vector<uint8_t>(8, 255));
  OwnedBitmap d3(kConfig_16, 40, 10);
  bl.fDevice = d3.bitmap;
  bl.BlitMask(&a8, &far);
  EXPECT_TRUE(lines.lines().empty());
  for (int32_t x = 0; x < 40; x++) EXPECT_EQ(d3.At16(x, 5), 0);
  // b is the opaque blitter, which takes bit masks only.
  EXPECT_EQ(ThrownBy([&] { b.BlitMask(&a8, nullptr); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines().back(), "bad masktype"));
}

/* A bit mask from column -3 (a glyph hanging off the left edge) under
** the device's clip, plain and complex: only columns inside are drawn. */
TEST(D16Masks, MaskPastTheLeftEdge) {
  vnGMask bits;
  // The mask spans columns -3..4 with one byte per row; the plain clip leaves columns 0..4, and
  // the split clip also drops column 2.
  MakeMask(&bits, kMaskFormat_Bit, {-3, 0, 5, 2}, 1, {0xFF, 0xFF});
  vnRegion plain(vnIntRect{0, 0, 8, 2}), split;
  split.UnionRects(vnIntRect{0, 0, 2, 2}, vnIntRect{3, 0, 8, 2});
  vnGColor opaque = Col(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
  vnGColor half = Col(0x8000, 0xFFFF, 0xFFFF, 0xFFFF);
  for (int which = 0; which < 4; which++) {
    OwnedBitmap dev(kConfig_16, 8, 2);
    vnGRasterBlitter *b = which < 2 ? (vnGRasterBlitter *)new D16_Opaque_Blitter(&dev.bitmap, &opaque)
                                    : (vnGRasterBlitter *)new D16_Blend_Blitter(&dev.bitmap, &half);
    // Odd values of which use the split clip, even ones the plain rectangle.
    bool complex = which & 1;
    b->BlitMask(&bits, complex ? &split : &plain);
    for (int32_t y = 0; y < 2; y++)
      for (int32_t x = 0; x < 8; x++)
        EXPECT_EQ(dev.At16(x, y) != 0, x < 5 && !(complex && x == 2)) << which << " " << x;
    b->UnRef();
  }
}

TEST(D16Masks, CoverageMaskThroughComplexClip) {
  vnGMask a8;
  std::vector<uint8_t> cov(10);
  // Coverage values 0, 25, ..., 225.
  for (int i = 0; i < 10; i++) cov[i] = (uint8_t)(i * 25);
  MakeMask(&a8, kMaskFormat_A8, {0, 0, 10, 1}, 10, cov);
  vnRegion clip;
  // Columns 4 and 5 fall between the clip rectangles and stay 0, as does column 0 whose coverage
  // is 0.
  clip.UnionRects(vnIntRect{0, 0, 4, 1}, vnIntRect{6, 0, 10, 1});
  OwnedBitmap dev(kConfig_16, 10, 1);
  vnGColor c = Col(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
  D16_Blend_Blitter b(&dev.bitmap, &c);
  b.BlitMask(&a8, &clip);
  for (int32_t x = 0; x < 10; x++) {
    uint16_t want = 0;
    // (k * 256) >> 8 leaves coverage k unchanged and the weight is k + 1; e.g. coverage 100 moves
    // 62 toward 0 with weight 101.
    int32_t t = (cov[x] * 256) >> 8;
    if (x != 4 && x != 5 && t != 0) want = vnPack16(vnLerp8(62, 0, t + 1), vnLerp8(31, 0, t + 1), vnLerp8(31, 0, t + 1));
    EXPECT_EQ(dev.At16(x, 0), want) << x;
  }
}

TEST(D16Blend, LcdMask) {
  /* Rows of 3 x width + 2 bytes; offset 0 reads from byte 2. */
  const int32_t w = 3;
  std::vector<uint8_t> rows = {9, 9, 0, 0, 0, 31, 31, 31, 0xFF, 0xFF, 0xFF};
  vnGMask lcd;
  MakeMask(&lcd, kMaskFormat_LCD, {0, 0, w, 1}, 11, rows);
  OwnedBitmap dev(kConfig_16, w, 1);
  // A white start makes darkening by the black paint visible.
  dev.Fill16(0xFFFF);
  vnGColor c = Col(0x8000, 0, 0, 0);
  D16_Blend_Blitter b(&dev.bitmap, &c);
  // Pixels 0, 1 and 2 read the triples (0,0,0), (31,31,31) and (255,255,255).
  b.BlitLCDMask(&lcd, nullptr, 0);
  EXPECT_EQ(dev.At16(0, 0), 0xFFFF);             /* (0, 0, 0) leaves it */
  EXPECT_EQ(dev.At16(1, 0), vnPack16(1, 0, 0)); /* 63 -> 1, 31 -> 0 */
  EXPECT_EQ(dev.At16(2, 0), vnPack16(1, 0, 0)); /* coverage above 31 taken as 31 */
  // The two table entries checked directly are the ones behind pixel 1 and pixel 0 for a top field
  // of 63.
  EXPECT_EQ(vnLCDTable()[63 * 32 + 31], 1);
  EXPECT_EQ(vnLCDTable()[63 * 32 + 0], 63);

  /* A clipped LCD mask draws inside the clip's spans. */
  std::vector<uint8_t> dark(2 + 3 * 8, 31);
  vnGMask wide;
  MakeMask(&wide, kMaskFormat_LCD, {0, 0, 8, 1}, 26, dark);
  OwnedBitmap d2(kConfig_16, 8, 1);
  d2.Fill16(0xFFFF);
  b.fDevice = d2.bitmap;
  vnRegion clip;
  clip.UnionRects(vnIntRect{1, 0, 3, 1}, vnIntRect{5, 0, 6, 1});
  // Offset 2 on a 26-byte row: only columns 1, 2 and 5 inside the clip darken; the rest stay
  // white.
  b.BlitLCDMask(&wide, &clip, 2);
  for (int32_t x = 0; x < 8; x++)
    EXPECT_EQ(d2.At16(x, 0), (x == 1 || x == 2 || x == 5) ? vnPack16(1, 0, 0) : 0xFFFF) << x;

  ReportLines lines;
  // Offsets 0..2 are accepted; 3 and -1 assert, and an A8 mask handed to BlitLCDMask is refused by
  // type.
  EXPECT_EQ(ThrownBy([&] { b.BlitLCDMask(&wide, nullptr, 3); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines().back(), "bad lcd offset"));
  EXPECT_EQ(ThrownBy([&] { b.BlitLCDMask(&lcd, nullptr, -1); }), (vnException{1, 0}));
  vnGMask a8;
  MakeMask(&a8, kMaskFormat_A8, {0, 0, 1, 1}, 1, {1});
  EXPECT_EQ(ThrownBy([&] { b.BlitLCDMask(&a8, nullptr, 0); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines().back(), "bad masktype"));
}

TEST(D16Shader, ChunksThroughTheMode) {
  OwnedBitmap dev(kConfig_16, 40, 1), want(kConfig_16, 40, 1);
  // x * 1601, truncated by the cast, spreads the starting pixels over the 16-bit range.
  for (int32_t x = 0; x < 40; x++) dev.At16(x, 0) = want.At16(x, 0) = (uint16_t)(x * 1601);
  std::vector<uint8_t> cov(40);
  for (int32_t x = 0; x < 40; x++) cov[x] = (uint8_t)(x * 7);
  vnGColor c = Col(0x9000, 0xFFFF, 0x8000, 0x4000);
  vnGAlphaMode *mode = new vnGAlphaMode;
  // With no shader, the blitter sends its paint colour fColor through the mode.
  D16_Shader_Blitter b(&dev.bitmap, nullptr, mode, &c, kMaskFormat_A8);
  b.SetRowBuffer(cov.data());
  b.BlitH(0, 0, 40);
  // The reference runs one Xfer16 call over all 40 pixels with the same coverage, so splitting the
  // span into chunks must not change any result.
  std::vector<vnGColor32> src(40, b.fColor);
  vnGAlphaMode ref;
  ref.Xfer16(40, src.data(), (uint16_t *)want.bitmap.fImage, cov.data());
  EXPECT_EQ(dev.Pixels(), want.Pixels());
  mode->UnRef();
}

TEST(D16SetContext, Rules) {
  OwnedBitmap dev(kConfig_16, 4, 4), dev8(kConfig_Index8, 4, 4);
  vnGAttribute *attr = new vnGAttribute(0);
  vnGColor opaque = Col(0xFFFF, 0, 0, 0);
  D16_Opaque_Blitter o(&dev.bitmap, &opaque);
  D16_Blend_Blitter bl(&dev.bitmap, &opaque);
  // The opaque blitter accepts kind 0 on a 16-bit device with the attribute's opaque colour, but
  // not kind 1 or an index-8 device; the blend blitter refuses kind 0 with opaque paint and kind
  // 2, and accepts 1 and 3.
  EXPECT_TRUE(o.SetContext(&dev.bitmap, attr, 0));
  EXPECT_FALSE(o.SetContext(&dev.bitmap, attr, 1));
  EXPECT_FALSE(o.SetContext(&dev8.bitmap, attr, 0));
  EXPECT_FALSE(bl.SetContext(&dev.bitmap, attr, 0));
  EXPECT_TRUE(bl.SetContext(&dev.bitmap, attr, 1));
  EXPECT_TRUE(bl.SetContext(&dev.bitmap, attr, 3));
  EXPECT_FALSE(bl.SetContext(&dev.bitmap, attr, 2));
  // Once the attribute's alpha drops to 0x8000 the roles swap for kind 0, and the blend blitter
  // takes over the attribute's colour.
  attr->SetARGB(0x8000, 0xFFFF, 0, 0);
  EXPECT_FALSE(o.SetContext(&dev.bitmap, attr, 0));
  EXPECT_TRUE(bl.SetContext(&dev.bitmap, attr, 0));
  EXPECT_EQ(bl.fColor, attr->GetColor());
  attr->UnRef();
}

}  // namespace

}  // namespace vngmaskblitters16_test
