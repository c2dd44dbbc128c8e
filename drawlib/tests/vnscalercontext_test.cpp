/*
 * Tests glyph mask sizing and bit packing, and the base scaler context that wraps a concrete
 * context built from a strike descriptor. BoxContext returns fixed metrics, a fixed image byte and
 * a square outline, and counts its calls, so each test can tell whether the base passed a request
 * straight through or handled it itself. Descriptors come from the fixture helpers. Frame widths,
 * matrices and effect records are varied to check when a stroke descriptor is made, when LCD
 * output is refused, and how effect records are rebuilt through their create procs.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "vngmask.h"
#include "vnscaler_fixtures.h"
#include "vnscalercontext.h"
#include "vntest_util.h"

namespace vnscalercontext_test {

namespace {

/* A context whose every glyph is a 10 x 4 box at (1, -4), outline a
** square of the text size; it counts its requests. */
class BoxContext : public vnGScalerContext {
 public:
  explicit BoxContext(const vnDescriptor *d) : vnGScalerContext(d) {
    // Anti-aliased strikes get an 8-bit mask and all others a 1-bit mask; tests that need LCD set
    // fMaskFormat afterwards.
    fMaskFormat = (fRec.fFlags & kScalerFlag_AntiAlias) ? kMaskFormat_A8 : kMaskFormat_Bit;
  }
  // Positions and advances are 16.16 fixed point, so 1 << 16 is one pixel; a space has zero size,
  // which lets tests reach the empty-glyph path.
  void GetGlyphMetrics(vnGGlyph *g) override {
    metrics++;
    g->fWidth = g->fCharCode == ' ' ? 0 : 10;
    g->fHeight = g->fCharCode == ' ' ? 0 : 4;
    g->fLeft = 1 << 16;
    g->fTop = -4 << 16;
    g->fAdvanceX = 12 << 16;
    g->fAdvanceY = 0;
  }
  void GetGlyphImage(vnGGlyph *g, void *image) override {
    images++;
    // Fills exactly fRowBytes × fHeight bytes with 0xAB, so a test can check that the last byte of
    // the image was written.
    std::memset(image, 0xAB, g->fRowBytes * g->fHeight);
  }
  void GetGlyphPath(vnGGlyph *, vnPath *path) override {
    paths++;
    if (!path) return;
    vnRect r;
    // The square runs from -size to 0 vertically, sitting on the baseline, and is then mapped by
    // the strike matrix; glyph bounds therefore follow the matrix.
    r.Set(0, -fRec.fTextSize, fRec.fTextSize, 0);
    path->AddRect(&r);
    path->Transform(&fRec.fMatrix);
  }
  void GetFontMetrics(vnPoint *, vnPoint *, vnPoint *) override {}
  static vnGScalerContext *Create(const vnDescriptor *d) { return new BoxContext(d); }

  int metrics = 0, images = 0, paths = 0;
};

/* A flattenable that reads one int32 after its standard size. */
class TestEffect : public vnFlattenable {
 public:
  TestEffect(const uint8_t **cursor, int32_t size) : vnFlattenable(cursor, size) {
    // The base constructor reads the standard part first; this reads one more int32 and advances
    // the cursor so the record length can be checked.
    std::memcpy(&value, *cursor, 4);
    *cursor += 4;
  }
  int32_t value = 0;
  static vnFlattenable *Create(const uint8_t **cursor, int32_t size) { return new TestEffect(cursor, size); }
};

std::vector<uint8_t> EffectRecord(vnFlattenableCreateProc proc, int32_t extraBytes) {
  // Layout: the create proc, a standard size of 0, the value 42, then extraBytes of zero padding
  // that TestEffect never consumes.
  std::vector<uint8_t> b(sizeof proc + 8 + extraBytes, 0);
  std::memcpy(b.data(), &proc, sizeof proc);
  int32_t stdSize = 0, value = 42;
  std::memcpy(b.data() + sizeof proc, &stdSize, 4);
  std::memcpy(b.data() + sizeof proc + 4, &value, 4);
  return b;
}

// Turns a thrown string into its text and a vnException into a fixed marker; it returns an empty
// string when nothing is thrown.
std::string ThrownText(const std::function<void()> &f) {
  try {
    f();
  } catch (const char *text) {
    return text;
  } catch (const vnException &) {
    return "vnException";
  }
  return "";
}

}  // namespace

TEST(GlyphMask, ImageSizesRowBytesAndAllocation) {
  vnGMask three;
  three.fBounds.Set(0, 0, 9, 5);
  three.fRowBytes = 7;
  three.fFormat = kMaskFormat_ThreePlane;
  // Three planes of 7 bytes × 5 rows: 7 × 5 × 3 = 105.
  EXPECT_EQ(three.ComputeImageSize(), 105u);
  vnGMask lcd;
  lcd.fBounds.Set(0, 0, 4, 2);
  lcd.fFormat = kMaskFormat_LCD;
  lcd.fRowBytes = (uint16_t)vnGMaskRowBytes(kMaskFormat_LCD, 4);
  // The LCD cases fit 3 × width + 2: a width of 4 gives 14, and a width of 0 gives 2.
  EXPECT_EQ(lcd.fRowBytes, 14);
  EXPECT_EQ(lcd.ComputeImageSize(), 28u);
  // A second allocation over an existing image is an assertion.
  lcd.AllocImage();
  ReportLines lines;
  EXPECT_EQ(ThrownBy([&] { lcd.AllocImage(); }), (vnException{1, 0}));
  EXPECT_TRUE(lines.Saw("allocating over existing image"));
  struct Case {
    int32_t format;
    uint32_t width, rowBytes;
  } cases[] = {{kMaskFormat_Bit, 10, 2}, {kMaskFormat_Bit, 8, 1}, {kMaskFormat_Bit, 0, 0},
               {kMaskFormat_A8, 10, 10}, {kMaskFormat_ThreePlane, 3, 3}, {kMaskFormat_LCD, 0, 2}};
  // One-bit rows round up to whole bytes (10 pixels need 2), A8 uses one byte per pixel, and a
  // zero width gives zero bytes except for LCD.
  for (const Case &c : cases) EXPECT_EQ(vnGMaskRowBytes(c.format, c.width), c.rowBytes);
  EXPECT_EQ(ThrownText([] { vnGMaskRowBytes(4, 1); }), "bad mask type");
}

TEST(GlyphMask, PackCoverageOfTenPixels) {
  uint8_t src[2][12] = {{0xFF, 0, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                        {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0}};
  uint8_t dst[2][3];
  std::memset(dst, 0x55, sizeof dst);
  vnPackCoverageToBits(&src[0][0], 10, 2, 12, &dst[0][0], 3);
  // The first eight values FF,0,FF,0,0,0,0,FF pack MSB-first to 10100001 = 0xA1; source bytes 10
  // and 11 lie beyond the width of 10 and are ignored.
  EXPECT_EQ(dst[0][0], 0xA1);
  EXPECT_EQ(dst[0][1], 0xC0); /* pixels 8 and 9 are bits 7 and 6, the rest 0 */
  EXPECT_EQ(dst[0][2], 0x55); /* untouched beyond the row's bytes */
  EXPECT_EQ(dst[1][0], 0x00);
  EXPECT_EQ(dst[1][1], 0x80);
  ReportLines lines;
  // A width of 13 cannot fit in a source row of 12 bytes, so the call asserts.
  EXPECT_EQ(ThrownBy([&] { vnPackCoverageToBits(&src[0][0], 13, 1, 12, &dst[0][0], 3); }), (vnException{1, 0}));
  EXPECT_TRUE(lines.Saw("src overrun"));
}

TEST(ScalerContextBase, PlainDescriptorGoesStraightToTheConcreteContext) {
  vnGScalerRecord rec = PlainRecord(1, 16 << 16, kScalerFlag_LCD);
  DescHolder d(MakeStrikeDesc(BoxContext::Create, rec));
  BoxContext ctx(d.d);
  EXPECT_EQ(ctx.GetStrokeDescriptor(), nullptr);
  EXPECT_EQ(ctx.fMaskDraw, nullptr);
  // With only the LCD flag and no frame or effects, the base builds no stroke descriptor and
  // allows LCD.
  EXPECT_TRUE(ctx.CanMakeLCD());
  EXPECT_EQ(ctx.GetMaskFormat(), kMaskFormat_Bit);
  vnGGlyph g{};
  g.fCharCode = 'a';
  ctx.ComputeGlyphMetrics(&g);
  EXPECT_EQ(g.fWidth, 10);
  // A 10-pixel glyph in the 1-bit format needs 2 bytes per row, so the image is 2 × 4 = 8 bytes
  // and image[7] is its last byte.
  EXPECT_EQ(g.fRowBytes, 2u);
  uint8_t image[8];
  ctx.RenderGlyphImage(&g, image);
  EXPECT_EQ(image[7], 0xAB);
  vnPath p;
  ctx.ComputeGlyphPath(&g, &p);
  EXPECT_FALSE(p.IsEmpty());
  EXPECT_EQ(ctx.paths, 1);
  ReportLines lines;
  vnPoint pos[3] = {};
  EXPECT_EQ(ThrownBy([&] { ctx.ComputeKerning(2, nullptr, nullptr, pos); }), (vnException{1, 0}));
  EXPECT_TRUE(lines.Saw("KernGlyphs called but fDoesKerning is false"));
  ctx.fMaskFormat = kMaskFormat_LCD;
  ctx.ComputeGlyphMetrics(&g);
  // The LCD format recomputes row bytes: 3 × 10 + 2 = 32; a zero-width space still gets 2.
  EXPECT_EQ(g.fRowBytes, 32u);
  g.fCharCode = ' ';
  ctx.ComputeGlyphMetrics(&g);
  EXPECT_EQ(g.fRowBytes, 2u);
}

TEST(ScalerContextBase, MissingScalerRecordIsANilParameter) {
  uint32_t len = 4;
  vnDescriptor *d = vnDescriptor::CreateFor(1, &len);
  std::memset(vnDescriptor::AddRecord(d, vnDescTag('X', 'X', 'X', 'X'), 4), 0, 4);
  vnDescriptor::ComputeChecksum(d);
  ReportLines lines;
  // A descriptor with no scaler record fails in the constructor with vnException{3, 0}.
  EXPECT_EQ(ThrownBy([&] { BoxContext c(d); }), (vnException{3, 0}));
  EXPECT_TRUE(lines.Saw("nil param"));
  vnDescriptor::Delete(d);
}

TEST(ScalerContextBase, FrameMakesAPlainStrikeDescriptor) {
  vnGScalerRecord rec = PlainRecord(1, 16 << 16, kScalerFlag_AntiAlias | kScalerFlag_LCD);
  rec.fFrameWidth = 0x1000;
  rec.fMiterLimit = 4 << 16;
  rec.fStrokeFlags = 5;
  rec.fMatrix.SetScale(2 << 16, 1 << 16);
  DescHolder d(MakeStrikeDesc(BoxContext::Create, rec));
  BoxContext ctx(d.d);
  ASSERT_NE(ctx.GetStrokeDescriptor(), nullptr);
  EXPECT_FALSE(ctx.CanMakeLCD());
  vnGScalerRecord plain = rec;
  plain.fFrameWidth = 0;
  plain.fMatrix.Reset();
  DescHolder want(MakeStrikeDesc(BoxContext::Create, plain));
  // The stroke descriptor holds the same record with the frame cleared and the matrix reset, so
  // the concrete context produces unframed, unscaled outlines for the stroker.
  EXPECT_TRUE(vnDescriptor::Equal(ctx.GetStrokeDescriptor(), want.d));
  /* the frame is stroked by the stroker */
  vnGGlyph g{};
  g.fCharCode = 'a';
  ReportLines lines;
  // An empty result means metrics for a framed glyph complete without throwing.
  EXPECT_EQ(ThrownText([&] { ctx.ComputeGlyphMetrics(&g); }), "");
  /* an LCD format with a frame is refused */
  ctx.fMaskFormat = kMaskFormat_LCD;
  g.fCharCode = ' ';
  EXPECT_EQ(ThrownBy([&] { ctx.ComputeGlyphMetrics(&g); }), (vnException{1, 0}));
  EXPECT_TRUE(lines.Saw("unexpected LCD mask"));
}

TEST(ScalerContextBase, TinyFrameGivesTheUnstrokedOutlineMapped) {
  vnGScalerRecord rec = PlainRecord(1, 1 << 16, kScalerFlag_AntiAlias);
  // One is the smallest fixed-point frame width.
  rec.fFrameWidth = 1; /* FixMul(1, 1.0) / 2 is 0 */
  rec.fMatrix.SetScale(2 << 16, 1 << 16);
  DescHolder d(MakeStrikeDesc(BoxContext::Create, rec));
  BoxContext ctx(d.d);
  vnGGlyph g{};
  g.fCharCode = 'a';
  ctx.ComputeGlyphMetrics(&g);
  /* bounds of the plain 1 x 1 square mapped by the context matrix */
  EXPECT_EQ(g.fWidth, 2);
  EXPECT_EQ(g.fHeight, 1);
  EXPECT_EQ(g.fLeft, 0);
  EXPECT_EQ(g.fTop, -1 << 16);
  EXPECT_EQ(g.fRowBytes, 2u);
  // The advance still comes from BoxContext, not from the framed outline.
  EXPECT_EQ(g.fAdvanceX, 12 << 16);
  vnPath p;
  ctx.ComputeGlyphPath(&g, &p);
  vnRect r;
  p.ComputeBounds(&r, true);
  EXPECT_EQ(r.fRight, 2 << 16);
  ctx.ComputeGlyphPath(&g, nullptr);
  EXPECT_EQ(ctx.paths, 1); /* nil path: straight to the concrete context */
  uint8_t image[32 * 16];
  /* the mask drawer fills the mapped square: both pixels fully covered */
  std::memset(image, 0x11, sizeof image);
  ctx.RenderGlyphImage(&g, image);
  EXPECT_EQ(image[0], 0xFF);
  EXPECT_EQ(image[1], 0xFF);
  EXPECT_EQ(image[2], 0x11);
}

TEST(ScalerContextBase, EffectsAreRebuiltFromTheirRecords) {
  vnGScalerRecord rec = PlainRecord(1, 16 << 16, 0);
  std::vector<uint8_t> good = EffectRecord(TestEffect::Create, 0);
  DescHolder d(MakeStrikeDesc(BoxContext::Create, rec, {{kRecord_PathEffect, good}}));
  BoxContext ctx(d.d);
  ASSERT_NE(ctx.fPathEffect, nullptr);
  // The create proc in the record rebuilt the effect, and TestEffect read the 42 written by
  // EffectRecord.
  EXPECT_EQ(static_cast<TestEffect *>(ctx.fPathEffect)->value, 42);
  EXPECT_NE(ctx.GetStrokeDescriptor(), nullptr);
  uint32_t len = 0;
  // A path effect makes a stroke descriptor, and that descriptor carries no path effect record.
  EXPECT_EQ(vnDescriptor::Find(ctx.GetStrokeDescriptor(), kRecord_PathEffect, &len, nullptr), nullptr);
  ReportLines lines;
  std::vector<uint8_t> longer = EffectRecord(TestEffect::Create, 4);
  DescHolder bad(MakeStrikeDesc(BoxContext::Create, rec, {{kRecord_Rasterizer, longer}}));
  // Four unread trailing bytes make the record longer than the data the effect consumes, so
  // construction asserts.
  EXPECT_EQ(ThrownBy([&] { BoxContext c(bad.d); }), (vnException{1, 0}));
  EXPECT_TRUE(lines.Saw("bad dataLength"));
  std::vector<uint8_t> none = EffectRecord(nullptr, 0);
  DescHolder nilProc(MakeStrikeDesc(BoxContext::Create, rec, {{kRecord_MaskFilter, none}}));
  // A record whose proc is null cannot be rebuilt and asserts.
  EXPECT_EQ(ThrownBy([&] { BoxContext c(nilProc.d); }), (vnException{1, 0}));
  EXPECT_TRUE(lines.Saw("need create proc"));
  /* a mask filter alone makes no plain strike */
  DescHolder filter(MakeStrikeDesc(BoxContext::Create, rec, {{kRecord_MaskFilter, good}}));
  BoxContext fc(filter.d);
  EXPECT_EQ(fc.GetStrokeDescriptor(), nullptr);
  EXPECT_NE(fc.fMaskFilter, nullptr);
  EXPECT_FALSE(fc.CanMakeLCD());
  /* an effect that is no mask filter is refused */
  EXPECT_EQ(ThrownBy([&] { fc.GetMaskFormat(); }), (vnException{3, 0}));
}

}  // namespace vnscalercontext_test
