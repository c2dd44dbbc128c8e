/*
 * Tests for the blitters that draw onto 8-bit indexed devices with a colour table: the chooser,
 * the opaque blitter that writes one index (optionally forced by the caller), the blend blitter
 * that mixes with table colours and maps back through the table's inverse, and the shader blitter
 * that runs rows through an indexed transfer mode. Most devices use the default table, in which
 * the tests expect opaque red at index 180, white at 215 and the half-alpha white over index 0 at
 * 251. A custom sixteen-grey table lets the chunked shading arithmetic be checked exactly.
 * Left-clipped masks, complex clips and masks outside the clip are checked as for 16-bit devices.
 */
#include "vngmaskblitters8.h"

#include <gtest/gtest.h>

#include <vector>

#include "vngattribute.h"
#include "vngcolortable.h"
#include "vngmask.h"
#include "vngshader.h"
#include "vngtest_bitmap.h"
#include "vngxfermode.h"
#include "vnregion.h"
#include "vntest_util.h"

namespace vngmaskblitters8_test {

namespace {

vnGColor Col(uint16_t a, uint16_t r, uint16_t g, uint16_t b) {
  vnGColor c;
  c.Set(a, r, g, b);
  return c;
}

/* An index device over the default table. */
struct Dev8 {
  vnGColorTable *table = new vnGColorTable;
  OwnedBitmap pixels;
  Dev8(int32_t w, int32_t h, uint8_t fill = 0) : pixels(kConfig_Index8, w, h, 0, fill) {
    table->SetDefault();
    pixels.bitmap.SetColorTable(table);
  }
  ~Dev8() { table->UnRef(); }
  vnGBitmap *bm() { return &pixels.bitmap; }
  uint8_t &At(int32_t x, int32_t y) { return pixels.At8(x, y); }
};

enum Cls { kOpaque, kBlend, kShader };

// Classifies by dynamic type among the three indexed blitters, failing the test if none matches.
Cls ClassOf(vnGRasterBlitter *b) {
  if (dynamic_cast<TAVO8_Opaque_Blitter *>(b)) return kOpaque;
  if (dynamic_cast<TAVO8_Blend_Blitter *>(b)) return kBlend;
  EXPECT_NE(dynamic_cast<TAVO8_Shader_Blitter *>(b), nullptr);
  return kShader;
}

TEST(TAVO8Choose, ByKindAlphaAndIndex) {
  Dev8 dev(8, 8);
  // Index -1 means no forced index. With forced index 9, kind 0 gives the opaque blitter even at
  // alpha 0x1000, while kind 1 still blends; without one, alpha and kind choose as the cases show.
  struct Case {
    uint16_t a;
    int32_t index, kind;
    bool xfer;
    Cls want;
  } cases[] = {
      {0xFFFF, -1, 0, false, kOpaque}, {0xFF00, -1, 0, false, kOpaque}, {0xFEFF, -1, 0, false, kBlend},
      {0xFFFF, -1, 1, false, kBlend},  {0xFFFF, -1, 3, false, kBlend},  {0xFFFF, -1, 2, false, kShader},
      {0x1000, 9, 0, false, kOpaque},  {0x1000, 9, 1, false, kBlend},   {0xFFFF, -1, 0, true, kShader},
  };
  vnGXferMode *mode = new vnGAlphaMode;
  for (const Case &c : cases) {
    vnGColor color = Col(c.a, 0xFFFF, 0, 0);
    vnGRasterBlitter *b = ChooseMaskBlitter8(dev.bm(), nullptr, c.xfer ? mode : nullptr, &color, c.index, c.kind);
    EXPECT_EQ(ClassOf(b), c.want) << c.a << " " << c.index << " " << c.kind;
    b->UnRef();
  }
  mode->UnRef();
}

TEST(TAVO8Choose, Refusals) {
  ReportLines lines;
  vnGColor color = Col(0xFFFF, 0, 0, 0);
  for (uint8_t config : {kConfig_32, kConfig_16, kConfig_24}) {
    OwnedBitmap dev(config, 4, 4);
    EXPECT_EQ(ThrownBy([&] { ChooseMaskBlitter8(&dev.bitmap, nullptr, nullptr, &color, -1, 0); }),
              (vnException{1, 0}));
    EXPECT_TRUE(IsAssertLine(lines.lines().back(), "expected device depth 8"));
  }
  // An index-8 bitmap without a colour table is refused too.
  OwnedBitmap bare(kConfig_Index8, 4, 4);
  EXPECT_EQ(ThrownBy([&] { ChooseMaskBlitter8(&bare.bitmap, nullptr, nullptr, &color, -1, 0); }),
            (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines().back(), "need color table"));
}

TEST(TAVO8Opaque, ForcedIndexAndSolidColor) {
  Dev8 dev(8, 1);
  vnGColor translucent = Col(0x1000, 0xFFFF, 0xFFFF, 0xFFFF);
  // Forced index 77 with kind 0 writes 77 whatever the paint's alpha or colour, and JustSolidColor
  // reports 77.
  vnGRasterBlitter *b = ChooseMaskBlitter8(dev.bm(), nullptr, nullptr, &translucent, 77, 0);
  b->BlitH(0, 0, 8);
  for (int32_t x = 0; x < 8; x++) EXPECT_EQ(dev.At(x, 0), 77);
  uint32_t v = 0;
  EXPECT_NE(b->JustSolidColor(&v), nullptr);
  EXPECT_EQ(v, 77u);
  b->UnRef();
  /* With coverage the forced index becomes its table colour. */
  b = ChooseMaskBlitter8(dev.bm(), nullptr, nullptr, &translucent, 180, 1);
  // Coverage 0 leaves the 77 written earlier in column 1.
  uint8_t cov[2] = {255, 0};
  b->SetRowBuffer(cov);
  b->BlitH(0, 0, 2);
  b->SetRowBuffer(nullptr);
  EXPECT_EQ(dev.At(0, 0), 180);
  EXPECT_EQ(dev.At(1, 0), 77);
  b->UnRef();
  vnGColor red = Col(0xFFFF, 0xFFFF, 0, 0);
  TAVO8_Opaque_Blitter o(dev.bm(), &red, -1);
  // Without a forced index the colour is looked up in the table: opaque red is index 180, and
  // fIndex4 repeats it in all four bytes (0xB4 = 180).
  EXPECT_EQ(o.fIndex, 180);
  EXPECT_EQ(o.fIndex4, 0xB4B4B4B4u);
}

TEST(TAVO8Opaque, FillsEqualAPlainLoop) {
  vnGColor red = Col(0xFFFF, 0xFFFF, 0, 0);
  // Start columns 0..3 and lengths 1..40 put both ends of the fill at every byte position of a
  // 4-byte word.
  for (int32_t x0 = 0; x0 < 4; x0++) {
    for (int32_t n = 1; n <= 40; n++) {
      Dev8 dev(48, 3, 0xEE), want(48, 3, 0xEE);
      TAVO8_Opaque_Blitter b(dev.bm(), &red, -1);
      b.BlitH(1, x0, n);
      for (int32_t i = 0; i < n; i++) want.At(x0 + i, 1) = 180;
      ASSERT_EQ(dev.pixels.Pixels(), want.pixels.Pixels()) << x0 << " " << n;
      b.BlitRect(0, x0, n, 3);
      for (int32_t y = 0; y < 3; y++)
        for (int32_t i = 0; i < n; i++) want.At(x0 + i, y) = 180;
      ASSERT_EQ(dev.pixels.Pixels(), want.pixels.Pixels()) << x0 << " " << n;
    }
  }
  Dev8 dev(8, 2);
  TAVO8_Opaque_Blitter b(dev.bm(), &red, -1);
  ReportLines lines;
  // BlitRect takes y, x, width, height: x 4 plus width 5 runs past the 8-wide device, and y 1 plus
  // height 2 past its 2 rows; both assert.
  EXPECT_EQ(ThrownBy([&] { b.BlitRect(0, 4, 5, 1); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines().back(), "bad width,height"));
  EXPECT_EQ(ThrownBy([&] { b.BlitRect(1, 0, 1, 2); }), (vnException{1, 0}));
  EXPECT_EQ(ThrownBy([&] { b.BlitH(0, 0, 0); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines().back(), "bad count"));
}

TEST(TAVO8Blend, PlainAndCoverageValues) {
  Dev8 dev(6, 1);
  vnGColor half = Col(0x8000, 0xFFFF, 0xFFFF, 0xFFFF);
  TAVO8_Blend_Blitter b(dev.bm(), &half);
  // Every byte of fPremulColor, the alpha included, is white scaled to 0x80.
  EXPECT_EQ(b.fPremulColor, 0x80808080u);
  b.BlitRect(0, 0, 6, 1);
  for (int32_t x = 0; x < 6; x++) EXPECT_EQ(dev.At(x, 0), 251); /* 0x80 grey over black */

  Dev8 d2(4, 1);
  d2.At(0, 0) = 5;
  vnGColor red = Col(0xFFFF, 0xFFFF, 0, 0);
  TAVO8_Blend_Blitter r(d2.bm(), &red);
  uint8_t cov[4] = {0, 255, 128, 128};
  r.SetRowBuffer(cov);
  r.BlitH(0, 0, 4);
  EXPECT_EQ(d2.At(0, 0), 5);   /* coverage 0 leaves */
  EXPECT_EQ(d2.At(1, 0), 180); /* full coverage, opaque: the colour's index */
  // Both half-covered pixels started at index 0, whose channels the reference takes as 0, so they
  // get the same inverse lookup of red at weight 129.
  uint8_t mid = vnGColorTable::LookupInverse(dev.table->GetInverse(), vnLerp8(255, 0, 129), 0, 0);
  EXPECT_EQ(d2.At(2, 0), mid);
  EXPECT_EQ(d2.At(3, 0), mid);
  ReportLines lines;
  // BlitRect is refused while a row buffer is set.
  EXPECT_EQ(ThrownBy([&] { r.BlitRect(0, 0, 1, 1); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines().back(), "GetAlpha() != nil in BlitTile"));
  r.SetRowBuffer(nullptr);
}

TEST(TAVO8Blend, CachedRowEqualsPerPixelFormula) {
  Dev8 dev(30, 1);
  const uint8_t pattern[6] = {0, 0, 215, 100, 100, 250};
  // Each index appears in neighbouring pixels, so runs of equal destination indices occur as well
  // as changes between them.
  for (int32_t x = 0; x < 30; x++) dev.At(x, 0) = pattern[x % 6];
  vnGColor c = Col(0x6000, 0x8000, 0x4000, 0xF000);
  TAVO8_Blend_Blitter b(dev.bm(), &c);
  b.BlitH(0, 0, 30);
  // a is the paint alpha's top byte; the source channel is scaled by (a + 1) / 256 and the old
  // index's table colour by (256 - a) / 256, then the sum goes through the inverse table. For red
  // 0x80: (0x80 * 0x61) >> 8 = 48.
  uint32_t a = 0x60;
  for (int32_t x = 0; x < 30; x++) {
    uint32_t e = *dev.table->IndexToColor(pattern[x % 6]);
    uint32_t r = ((0x80 * (a + 1)) >> 8) + ((((e >> 16) & 0xFF) * (256 - a)) >> 8);
    uint32_t g = ((0x40 * (a + 1)) >> 8) + ((((e >> 8) & 0xFF) * (256 - a)) >> 8);
    uint32_t bl = ((0xF0 * (a + 1)) >> 8) + (((e & 0xFF) * (256 - a)) >> 8);
    EXPECT_EQ(dev.At(x, 0), vnGColorTable::LookupInverse(dev.table->GetInverse(), r, g, bl)) << x;
  }
}

TEST(TAVO8Masks, ClipFromColumnThreeLeavesThePixelsBefore) {
  vnGMask bits;
  MakeMask(&bits, kMaskFormat_Bit, {10, 5, 26, 7}, 2, {0xFF, 0xFF, 0xFF, 0xFF});
  vnRegion clip(vnIntRect{13, 0, 100, 100});
  vnGColor opaque = Col(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
  vnGColor half = Col(0x8000, 0xFFFF, 0xFFFF, 0xFFFF);
  for (int which = 0; which < 2; which++) {
    Dev8 dev(32, 8);
    vnGRasterBlitter *b = which == 0 ? (vnGRasterBlitter *)new TAVO8_Opaque_Blitter(dev.bm(), &opaque, -1)
                                     : (vnGRasterBlitter *)new TAVO8_Blend_Blitter(dev.bm(), &half);
    b->BlitMask(&bits, &clip);
    for (int32_t y = 5; y < 7; y++) {
      for (int32_t x = 10; x < 13; x++) EXPECT_EQ(dev.At(x, y), 0) << which << " " << x;
      // Inside the clip opaque white is index 215 and the half-alpha blend over index 0 is 251.
      for (int32_t x = 13; x < 26; x++) EXPECT_EQ(dev.At(x, y), which == 0 ? 215 : 251) << which << " " << x;
      EXPECT_EQ(dev.At(26, y), 0);
    }
    b->UnRef();
  }
}

TEST(TAVO8Masks, OutsideClips) {
  Dev8 dev(40, 10);
  vnGColor half = Col(0x8000, 0xFFFF, 0xFFFF, 0xFFFF);
  TAVO8_Blend_Blitter b(dev.bm(), &half);
  vnGMask bits, a8;
  MakeMask(&bits, kMaskFormat_Bit, {10, 5, 26, 7}, 2, {0xFF, 0xFF, 0xFF, 0xFF});
  MakeMask(&a8, kMaskFormat_A8, {10, 5, 14, 7}, 4, std::vector<uint8_t>(8, 255));
  vnRegion far(vnIntRect{30, 30, 40, 40});
  ReportLines lines;
  // An A8 mask outside the clip returns with no report and no change, while the bit mask in the
  // same place asserts.
  b.BlitMask(&a8, &far);
  EXPECT_TRUE(lines.lines().empty());
  for (int32_t x = 0; x < 40; x++) EXPECT_EQ(dev.At(x, 5), 0);
  EXPECT_EQ(ThrownBy([&] { b.BlitMask(&bits, &far); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines().back(), "mask doesn't intersect clip"));
  /* A complex clip: spans [0, 12) and [20, 40). */
  vnRegion clip;
  clip.UnionRects(vnIntRect{0, 0, 12, 10}, vnIntRect{20, 0, 40, 10});
  vnGMask wide;
  MakeMask(&wide, kMaskFormat_A8, {8, 0, 24, 1}, 16, std::vector<uint8_t>(16, 255));
  // The 16-wide A8 mask from column 8 is drawn only on 8..11 and 20..23.
  b.BlitMask(&wide, &clip);
  for (int32_t x = 0; x < 40; x++) EXPECT_EQ(dev.At(x, 0) != 0, (x >= 8 && x < 12) || (x >= 20 && x < 24)) << x;
}

/* A bit mask from column -3 (a glyph hanging off the left edge) under
** the device's clip, plain and complex: only columns inside are drawn. */
TEST(TAVO8Masks, MaskPastTheLeftEdge) {
  vnGMask bits;
  // Columns -3..4 with full bits: only 0..4 lie inside the clip, and the split clip also skips
  // column 2.
  MakeMask(&bits, kMaskFormat_Bit, {-3, 0, 5, 2}, 1, {0xFF, 0xFF});
  vnRegion plain(vnIntRect{0, 0, 8, 2}), split;
  split.UnionRects(vnIntRect{0, 0, 2, 2}, vnIntRect{3, 0, 8, 2});
  vnGColor opaque = Col(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
  vnGColor half = Col(0x8000, 0xFFFF, 0xFFFF, 0xFFFF);
  for (int which = 0; which < 4; which++) {
    Dev8 dev(8, 2);
    vnGRasterBlitter *b = which < 2 ? (vnGRasterBlitter *)new TAVO8_Opaque_Blitter(dev.bm(), &opaque, -1)
                                    : (vnGRasterBlitter *)new TAVO8_Blend_Blitter(dev.bm(), &half);
    bool complex = which & 1;
    b->BlitMask(&bits, complex ? &split : &plain);
    for (int32_t y = 0; y < 2; y++)
      for (int32_t x = 0; x < 8; x++)
        EXPECT_EQ(dev.At(x, y) != 0, x < 5 && !(complex && x == 2)) << which << " " << x;
    b->UnRef();
  }
}

TEST(TAVO8Blend, LcdMask) {
  Dev8 dev(3, 1, 215); /* white */
  std::vector<uint8_t> rows = {9, 9, 0, 0, 0, 31, 31, 31, 0xFF, 0xFF, 0xFF};
  vnGMask lcd;
  MakeMask(&lcd, kMaskFormat_LCD, {0, 0, 3, 1}, 11, rows);
  vnGColor c = Col(0x8000, 0, 0, 0);
  TAVO8_Blend_Blitter b(dev.bm(), &c);
  // Coverage (0,0,0) leaves white; 31 and the clamped 255 both move white toward the black paint
  // by the same amount.
  b.BlitLCDMask(&lcd, nullptr, 0);
  const uint8_t *inv = dev.table->GetInverse();
  EXPECT_EQ(dev.At(0, 0), vnGColorTable::LookupInverse(inv, 255, 255, 255));
  EXPECT_EQ(dev.At(1, 0), vnGColorTable::LookupInverse(inv, 7, 7, 7)); /* a 32nd */
  EXPECT_EQ(dev.At(2, 0), vnGColorTable::LookupInverse(inv, 7, 7, 7));
  ReportLines lines;
  // Offset 3 asserts here as well.
  EXPECT_EQ(ThrownBy([&] { b.BlitLCDMask(&lcd, nullptr, 3); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines().back(), "bad lcd offset"));
  /* Clipped: only the clip's spans change. */
  Dev8 d2(8, 1, 215);
  std::vector<uint8_t> dark(26, 31);
  vnGMask wide;
  MakeMask(&wide, kMaskFormat_LCD, {0, 0, 8, 1}, 26, dark);
  b.fDevice = *d2.bm();
  vnRegion clip;
  clip.UnionRects(vnIntRect{1, 0, 3, 1}, vnIntRect{5, 0, 6, 1});
  // With offset 1 only columns 1, 2 and 5 inside the clip change.
  b.BlitLCDMask(&wide, &clip, 1);
  for (int32_t x = 0; x < 8; x++) EXPECT_EQ(d2.At(x, 0) != 215, x == 1 || x == 2 || x == 5) << x;
}

TEST(TAVO8Shader, ChunksThroughTheIndexedMode) {
  Dev8 dev(40, 1), want(40, 1);
  // Opaque grey with a bit-mask kind, run through the opaque mode's XferIndex8.
  vnGColor c = Col(0xFFFF, 0x4040, 0x4040, 0x4040);
  vnGOpaqueMode *mode = new vnGOpaqueMode;
  TAVO8_Shader_Blitter b(dev.bm(), nullptr, mode, &c, kMaskFormat_Bit);
  b.BlitH(0, 0, 40);
  /* The dither restarts every 32-pixel chunk. */
  std::vector<vnGColor32> src(40, b.fColor);
  vnGOpaqueMode ref;
  // Two reference calls, 32 pixels then the remaining 8, each beginning at the same source, mirror
  // a row split into chunks of at most 32.
  ref.XferIndex8(32, src.data(), &want.At(0, 0), want.table, nullptr);
  ref.XferIndex8(8, src.data(), &want.At(32, 0), want.table, nullptr);
  EXPECT_EQ(dev.pixels.Pixels(), want.pixels.Pixels());
  // Column 32 starts the second chunk and so matches column 0.
  EXPECT_EQ(dev.At(32, 0), dev.At(0, 0));
  mode->UnRef();
}

/* Half-transparent greys (x * 5) & 0x7F, premultiplied by 0x80: no period
** divides a 32-pixel chunk. */
class GreyStepShader : public vnGShader {
 public:
  // Each grey depends only on the absolute x, so a chunk shaded at the wrong x would change the
  // output.
  void ShadeRow(int32_t, int32_t x, int32_t count, vnGColor32 *dst) override {
    for (int32_t i = 0; i < count; i++) {
      uint8_t v = (uint8_t)(((x + i) * 5) & 0x7F);
      dst[i].SetARGB(0x80, v, v, v);
    }
  }
};

/* A span of 70 pixels from x = 3 (chunks of 32, 32 and 6) under a row of
** coverage, through the alpha mode onto a table of sixteen greys n * 0x11
** (the nearest entry of a grey v is v >> 4): each pixel gets its own
** shader colour and its own coverage. */
TEST(TAVO8Shader, CoverageAndShaderFollowEveryChunk) {
  // w leaves three untouched columns before the span and two after it.
  const int n = 70, x0 = 3, w = x0 + n + 2;
  vnGColorTable *table = new vnGColorTable;
  table->SetCount(16);
  for (uint32_t i = 0; i < 16; i++) {
    // Entry i is the opaque grey with every channel i * 0x11.
    vnGColor32 c = 0xFF000000 | i * 0x111111;
    table->SetColors(i, 1, &c);
  }
  OwnedBitmap dev(kConfig_Index8, w, 1);
  dev.bitmap.SetColorTable(table);
  // Pixel x starts at index x % 16, i.e. grey (x % 16) * 0x11.
  for (int x = 0; x < w; x++) dev.At8(x, 0) = (uint8_t)(x % 16);
  GreyStepShader *shader = new GreyStepShader;
  vnGAlphaMode *mode = new vnGAlphaMode;
  vnGColor c = Col(0xFFFF, 0, 0, 0);
  TAVO8_Shader_Blitter b(&dev.bitmap, shader, mode, &c, kMaskFormat_A8);
  // BlitSpanUnderCoverage returns the coverage row it drew with, indexed from x0.
  std::vector<uint8_t> cov = BlitSpanUnderCoverage(b, x0, n);
  for (int x = 0; x < w; x++) {
    uint32_t want = (uint32_t)(x % 16);
    if (x >= x0 && x < x0 + n && cov[x - x0] != 0) {
      // s = coverage + 1 scales the shader's alpha 0x80 and its premultiplied grey; the old grey
      // is scaled by 256 - a and the byte sum maps to its table entry by >> 4. E.g. x = 4 at
      // coverage 255: s = 256, a = 0x80, v = 20, old grey 68 gives 20 + 34 = 54, index 3.
      uint32_t s = cov[x - x0] + 1u, a = (0x80 * s) >> 8, v = ((((uint32_t)x * 5) & 0x7F) * s) >> 8;
      want = ((v + ((want * 0x11 * (256 - a)) >> 8)) & 255) >> 4;
    }
    EXPECT_EQ((uint32_t)dev.At8(x, 0), want) << x;
  }
  mode->UnRef();
  shader->UnRef();
  table->UnRef();
}

TEST(TAVO8SetContext, Rules) {
  Dev8 dev(4, 4);
  OwnedBitmap d16(kConfig_16, 4, 4);
  vnGAttribute *attr = new vnGAttribute(0);
  attr->SetARGB(0xFF00, 0xFFFF, 0, 0);
  /* Alpha top byte 255 but below 0xFFFF: the chooser gives the opaque
  ** blitter, whose SetContext then refuses the same attribute. */
  vnGBlitter *b = vnGBlitter::Choose(dev.bm(), attr, 0);
  TAVO8_Opaque_Blitter *o = dynamic_cast<TAVO8_Opaque_Blitter *>(b);
  ASSERT_NE(o, nullptr);
  EXPECT_FALSE(o->SetContext(dev.bm(), attr, 0));
  attr->SetARGB(0xFFFF, 0xFFFF, 0, 0);
  EXPECT_TRUE(o->SetContext(dev.bm(), attr, 0));
  EXPECT_FALSE(o->SetContext(&d16.bitmap, attr, 0));
  // With a colour index set, the opaque blitter accepts even a translucent colour and takes the
  // index as fIndex.
  attr->SetColorIndex(3);
  attr->SetARGB(0x1000, 0, 0, 0);
  EXPECT_TRUE(o->SetContext(dev.bm(), attr, 0));
  EXPECT_EQ(o->fIndex, 3);
  b->UnRef();

  vnGColor half = Col(0x8000, 0, 0, 0);
  TAVO8_Blend_Blitter bl(dev.bm(), &half);
  EXPECT_FALSE(bl.SetContext(dev.bm(), attr, 0)); /* forced index, solid spans */
  EXPECT_TRUE(bl.SetContext(dev.bm(), attr, 1));
  EXPECT_EQ(bl.fColor.fValue, 0xFF000099u); /* index 3, made opaque */
  attr->SetColorIndex(-1);
  // Without the index, translucent black is accepted for kind 0 but kind 2 is refused.
  EXPECT_TRUE(bl.SetContext(dev.bm(), attr, 0));
  EXPECT_FALSE(bl.SetContext(dev.bm(), attr, 2));
  attr->UnRef();
}

}  // namespace

}  // namespace vngmaskblitters8_test
