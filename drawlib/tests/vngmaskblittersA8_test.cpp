/*
 * Tests for the blitters that draw onto alpha-only 8-bit devices: the chooser, the opaque blitter
 * that writes 255, the blend blitter that applies a fixed alpha scaled by per-pixel coverage, and
 * the shader blitter that feeds shader or paint alphas through a transfer mode in chunks of 32.
 * Only alpha reaches these devices, so the colour channels that Alpha() sets never appear in
 * expected values. Spans, rectangles, bit and A8 masks, plain and complex clips, and SetContext
 * for each mask kind are covered.
 */
#include "vngmaskblittersA8.h"

#include <gtest/gtest.h>

#include <vector>

#include "vngalphacompositexfermodes.h"
#include "vngattribute.h"
#include "vngmask.h"
#include "vngshader.h"
#include "vngtest_bitmap.h"
#include "vngxfermode.h"
#include "vnregion.h"
#include "vntest_util.h"

namespace vngmaskblittersA8_test {
namespace {

// Paint with the given alpha and fixed colour channels.
vnGColor Alpha(uint16_t a) {
  vnGColor c;
  c.Set(a, 0x1234, 0, 0xFFFF);
  return c;
}

/* Alphas left to right: 0, 16, 32, ... (never opaque). */
class RampShader : public vnGShader {
 public:
  void ShadeRow(int32_t, int32_t x, int32_t count, vnGColor32 *dst) override {
    for (int32_t i = 0; i < count; i++) dst[i].SetARGB((uint8_t)(((x + i) * 16) & 0xFF), 0, 0, 0);
  }
};

enum Cls { kOpaque, kBlend, kShader };

Cls ClassOf(vnGRasterBlitter *b) {
  if (dynamic_cast<DA_SrcOver_Opaque_Blitter *>(b)) return kOpaque;
  if (dynamic_cast<DA_SrcOver_Blitter *>(b)) return kBlend;
  EXPECT_NE(dynamic_cast<DA_Shader_Blitter *>(b), nullptr);
  return kShader;
}

TEST(DAChoose, ByKindAlphaShaderAndMode) {
  OwnedBitmap dev(kConfig_Alpha8, 8, 4);
  RampShader *shader = new RampShader;
  vnGXferMode *mode = NewAlphaCompositeMode(kAlphaComposite_SrcIn);
  // A shader or a mode each force the shader blitter; otherwise kind 0 is opaque when the alpha's
  // top byte is 0xFF, kinds 1 and 3 blend, and kind 2 takes the shader blitter.
  struct Case {
    uint16_t a;
    int32_t kind;
    bool shader, xfer;
    Cls want;
  } cases[] = {
      {0xFFFF, 0, false, false, kOpaque}, {0xFF00, 0, false, false, kOpaque}, {0xFEFF, 0, false, false, kBlend},
      {0xFFFF, 1, false, false, kBlend},  {0xFFFF, 3, false, false, kBlend},  {0xFFFF, 2, false, false, kShader},
      {0xFFFF, 0, true, false, kShader},  {0xFFFF, 0, false, true, kShader},
  };
  for (const Case &c : cases) {
    vnGColor color = Alpha(c.a);
    vnGRasterBlitter *b =
        ChooseMaskBlitterA(&dev.bitmap, c.shader ? shader : nullptr, c.xfer ? mode : nullptr, &color, c.kind);
    EXPECT_EQ(ClassOf(b), c.want) << c.a << " " << c.kind;
    b->UnRef();
  }
  /* Through the general choice with an attribute. */
  vnGAttribute *attr = new vnGAttribute;
  // A default attribute with a bit mask goes through the general chooser to the opaque blitter, so
  // the default paint counts as opaque.
  vnGBlitter *g = vnGBlitter::Choose(&dev.bitmap, attr, kMaskFormat_Bit);
  EXPECT_NE(dynamic_cast<DA_SrcOver_Opaque_Blitter *>(g), nullptr);
  g->UnRef();
  attr->UnRef();

  ReportLines lines;
  OwnedBitmap d16(kConfig_16, 4, 4);
  vnGColor color = Alpha(0xFFFF);
  EXPECT_EQ(ThrownBy([&] { ChooseMaskBlitterA(&d16.bitmap, nullptr, nullptr, &color, 0); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines().back(), "expected alpha device"));
  shader->UnRef();
  mode->UnRef();
}

TEST(DAOpaque, SpansRectsMasksAndContext) {
  OwnedBitmap dev(kConfig_Alpha8, 16, 4, 0, 3);
  vnGColor color = Alpha(0xFFFF);
  DA_SrcOver_Opaque_Blitter b(&dev.bitmap, &color);
  // Columns 1..11 of row 0 become 255; the rest keep the fill 3.
  b.BlitH(0, 1, 11);
  for (int x = 0; x < 16; x++) EXPECT_EQ(dev.At8(x, 0), (x >= 1 && x < 12) ? 255 : 3) << x;
  // Rows 2..3, columns 14..15.
  b.BlitRect(2, 14, 2, 2);
  EXPECT_EQ(dev.At8(14, 3), 255);
  EXPECT_EQ(dev.At8(13, 3), 3);
  uint32_t v = 0;
  EXPECT_EQ(b.JustSolidColor(&v), &b.fDevice);
  EXPECT_EQ(v, 255u);
  ReportLines lines;
  EXPECT_EQ(ThrownBy([&] { b.BlitH(0, 0, 0); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines().back(), "bad blit count"));
  EXPECT_EQ(ThrownBy([&] { b.BlitRect(0, 0, 0, 1); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines().back(), "bad blit width"));
  EXPECT_EQ(ThrownBy([&] { b.BlitRect(0, 0, 1, 0); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines().back(), "bad blit height"));
  vnGColor half = Alpha(0x8000);
  // Constructing the opaque blitter with half alpha asserts with the message "bad device".
  EXPECT_EQ(ThrownBy([&] { DA_SrcOver_Opaque_Blitter bad(&dev.bitmap, &half); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines().back(), "bad device"));

  /* A 10-pixel bit mask: bits 1010... with a clip cutting columns 3..7. */
  OwnedBitmap m(kConfig_Alpha8, 16, 2, 0, 0);
  vnGMask mask;
  // Ten columns from 2, two bytes per row: 0xAA sets columns 2, 4, 6 and 8, and 0xFF sets 10 and
  // 11, its later bits lying past the mask's width.
  MakeMask(&mask, kMaskFormat_Bit, {2, 0, 12, 1}, 2, {0xAA, 0xFF});
  b.fDevice = m.bitmap;
  vnRegion clip;
  // The clip keeps columns 5..9, leaving only 6 and 8.
  clip.SetRectLTRB(5, 0, 10, 2);
  b.BlitMask(&mask, &clip);
  for (int x = 0; x < 16; x++) EXPECT_EQ(m.At8(x, 0), (x >= 5 && x < 10 && ((x - 2) % 2 == 0)) ? 255 : 0) << x;
  b.BlitMask(&mask, nullptr);
  for (int x = 0; x < 16; x++) EXPECT_EQ(m.At8(x, 0), (x >= 2 && x < 12 && ((x - 2) % 2 == 0 || x >= 10)) ? 255 : 0) << x;
  vnRegion away;
  away.SetRectLTRB(20, 20, 30, 30);
  EXPECT_EQ(ThrownBy([&] { b.BlitMask(&mask, &away); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines().back(), "mask doesn't intersect clip"));
  vnGMask a8;
  MakeMask(&a8, kMaskFormat_A8, {0, 0, 2, 1}, 2, {1, 2});
  EXPECT_EQ(ThrownBy([&] { b.BlitMask(&a8, nullptr); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines().back(), "bad masktype"));

  vnGAttribute *attr = new vnGAttribute;
  // The opaque blitter accepts a default attribute for bit masks only, and refuses a translucent
  // colour.
  EXPECT_TRUE(b.SetContext(&dev.bitmap, attr, kMaskFormat_Bit));
  EXPECT_FALSE(b.SetContext(&dev.bitmap, attr, kMaskFormat_A8));
  attr->SetColor(&half);
  EXPECT_FALSE(b.SetContext(&dev.bitmap, attr, kMaskFormat_Bit));
  attr->UnRef();
}

TEST(DABlend, PlainCoverageAndBitMasks) {
  ReportLines lines;
  OwnedBitmap dev(kConfig_Alpha8, 4, 3, 0, 0);
  dev.At8(1, 0) = 255;
  vnGColor half = Alpha(0x8000);
  DA_SrcOver_Blitter b(&dev.bitmap, &half);
  // fAlpha is the top byte of the paint alpha.
  EXPECT_EQ(b.fAlpha, 128);
  b.BlitH(0, 0, 2);
  // Half alpha over 0 gives 128 while a 255 byte stays 255.
  EXPECT_EQ(dev.At8(0, 0), 128);
  EXPECT_EQ(dev.At8(1, 0), 255);
  /* Coverage 255 and 127 over 0; coverage 0 leaves a byte above 128. */
  dev.At8(2, 1) = 200;
  vnGMask m;
  MakeMask(&m, kMaskFormat_A8, {0, 1, 3, 2}, 3, {255, 127, 0});
  b.BlitMask(&m, nullptr);
  EXPECT_EQ(dev.At8(0, 1), 128);
  EXPECT_EQ(dev.At8(1, 1), 64);
  EXPECT_EQ(dev.At8(2, 1), 200);
  /* A covered bit over 0 gives vnLerp8(128, 0, 129) = 64. */
  vnGMask bits;
  // 0x90 sets columns 0 and 3 of the 4-wide mask.
  MakeMask(&bits, kMaskFormat_Bit, {0, 2, 4, 3}, 1, {0x90});
  b.BlitMask(&bits, nullptr);
  EXPECT_EQ(dev.At8(0, 2), 64);
  EXPECT_EQ(dev.At8(1, 2), 0);
  EXPECT_EQ(dev.At8(3, 2), 64);
  /* An A8 mask outside a rectangular clip draws nothing, silently. */
  lines.Clear();
  vnRegion away;
  away.SetRectLTRB(10, 10, 20, 20);
  std::vector<uint8_t> before = dev.Pixels();
  b.BlitMask(&m, &away);
  EXPECT_EQ(dev.Pixels(), before);
  EXPECT_TRUE(lines.lines().empty());

  // A zero-width rectangle asserts, as does BlitRect while a row buffer is set, and LCD masks are
  // refused.
  EXPECT_EQ(ThrownBy([&] { b.BlitRect(0, 0, 0, 1); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines().back(), "bad blit size"));
  uint8_t row[4] = {1, 2, 3, 4};
  b.SetRowBuffer(row);
  EXPECT_EQ(ThrownBy([&] { b.BlitRect(0, 0, 1, 1); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines().back(), "GetAlpha() != nil in BlitTile"));
  b.SetRowBuffer(nullptr);
  vnGMask lcd;
  MakeMask(&lcd, kMaskFormat_LCD, {0, 0, 1, 1}, 5, std::vector<uint8_t>(5, 0));
  EXPECT_EQ(ThrownBy([&] { b.BlitLCDMask(&lcd, nullptr, 0); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines().back(), "bad masktype"));

  /* A complex clip: two separate rectangles on one row. */
  OwnedBitmap d2(kConfig_Alpha8, 8, 1, 0, 0);
  b.fDevice = d2.bitmap;
  vnRegion clip;
  vnIntRect r1 = {0, 0, 2, 1}, r2 = {5, 0, 7, 1};
  clip.UnionRects(r1, r2);
  vnGMask full;
  MakeMask(&full, kMaskFormat_A8, {0, 0, 8, 1}, 8, std::vector<uint8_t>(8, 255));
  b.BlitMask(&full, &clip);
  // Only columns 0, 1, 5 and 6 inside the two clip rectangles get the half alpha.
  const uint8_t want[8] = {128, 128, 0, 0, 0, 128, 128, 0};
  for (int x = 0; x < 8; x++) EXPECT_EQ(d2.At8(x, 0), want[x]) << x;

  vnGAttribute *attr = new vnGAttribute;
  // For a default opaque attribute the blend blitter refuses bit masks, accepts A8 masks and takes
  // alpha 255.
  EXPECT_FALSE(b.SetContext(&dev.bitmap, attr, kMaskFormat_Bit));
  EXPECT_TRUE(b.SetContext(&dev.bitmap, attr, kMaskFormat_A8));
  EXPECT_EQ(b.fAlpha, 255);
  attr->UnRef();
}

TEST(DAShader, ShaderAlphasThroughTheMode) {
  OwnedBitmap dev(kConfig_Alpha8, 40, 2, 0, 100);
  RampShader *shader = new RampShader;
  vnGColor color = Alpha(0xFFFF);
  {
    /* Not opaque: srcOver of the shader's alphas, in chunks past 32. */
    DA_Shader_Blitter b(&dev.bitmap, shader, nullptr, &color, kMaskFormat_A8);
    // With a shader and no mode the blitter supplies a vnGAlphaMode.
    EXPECT_NE(dynamic_cast<vnGAlphaMode *>(b.fXferMode), nullptr);
    b.BlitH(0, 0, 40);
    for (int x = 0; x < 40; x++) {
      int s = (x * 16) & 0xFF;
      // E.g. x = 3: s = 48, 48 + ((100 * 208) >> 8) = 48 + 81 = 129. The 40-column row crosses
      // into a second chunk at 32.
      EXPECT_EQ(dev.At8(x, 0), s + ((100 * (256 - s)) >> 8)) << x;
    }
  }
  {
    /* Opaque paint without a shader: rule "src" stores a. */
    DA_Shader_Blitter b(&dev.bitmap, nullptr, nullptr, &color, kMaskFormat_A8);
    // Opaque paint with no shader gets the Src alpha-composite rule.
    auto *m = dynamic_cast<vnGAlphaCompositeMode *>(b.fXferMode);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->fMode, kAlphaComposite_Src);
    uint8_t cov[3] = {0, 255, 128};
    b.SetRowBuffer(cov);
    b.BlitH(1, 0, 3);
    // Coverage 0 keeps 100, 255 stores 255, and 128 moves 100 toward 255 with weight 129.
    EXPECT_EQ(dev.At8(0, 1), 100);
    EXPECT_EQ(dev.At8(1, 1), 255);
    EXPECT_EQ(dev.At8(2, 1), vnLerp8(255, 100, 129));
  }
  {
    /* A given mode is used as it is. */
    vnGXferMode *mode = NewAlphaCompositeMode(kAlphaComposite_Clear);
    DA_Shader_Blitter b(&dev.bitmap, nullptr, mode, &color, kMaskFormat_A8);
    b.BlitRect(0, 0, 2, 2);
    // Clear zeroes columns 0..1 of rows 0..1; column 2 of row 1 keeps its earlier value.
    EXPECT_EQ(dev.At8(1, 1), 0);
    EXPECT_EQ(dev.At8(2, 1), vnLerp8(255, 100, 129));
    mode->UnRef();
  }
  shader->UnRef();
}

/* Alphas (x * 7) & 255: no period divides a 32-pixel chunk. */
class StepShader : public vnGShader {
 public:
  // Each alpha depends only on the absolute x, so a chunk shaded at the wrong x would show.
  void ShadeRow(int32_t, int32_t x, int32_t count, vnGColor32 *dst) override {
    for (int32_t i = 0; i < count; i++) dst[i].SetARGB((uint8_t)(((x + i) * 7) & 0xFF), 0, 0, 0);
  }
};

/* A span of 70 pixels from x = 3 (chunks of 32, 32 and 6) under a row of
** coverage: each pixel gets its own shader alpha and its own coverage,
** srcOver then moved from the destination by (k + 1) / 256. */
TEST(DAShader, CoverageAndShaderFollowEveryChunk) {
  const int n = 70, x0 = 3;
  // Three columns before and two after the span keep the fill 100.
  OwnedBitmap dev(kConfig_Alpha8, x0 + n + 2, 1, 0, 100);
  StepShader *shader = new StepShader;
  vnGColor color = Alpha(0xFFFF);
  DA_Shader_Blitter b(&dev.bitmap, shader, nullptr, &color, kMaskFormat_A8);
  std::vector<uint8_t> cov = BlitSpanUnderCoverage(b, x0, n);
  for (int x = 0; x < x0 + n + 2; x++) {
    int want = 100;
    if (x >= x0 && x < x0 + n && cov[x - x0] != 0) {
      // E.g. x = 3: a = 21, over = 21 + ((100 * 235) >> 8) = 112; at coverage 255 the result is
      // 100 + 12 * 256 / 256 = 112.
      int a = (x * 7) & 255, over = a + ((100 * (256 - a)) >> 8);
      want = 100 + (over - 100) * (cov[x - x0] + 1) / 256;
    }
    EXPECT_EQ((int)dev.At8(x, 0), want) << x;
  }
  shader->UnRef();
}

}  // namespace
}  // namespace vngmaskblittersA8_test
