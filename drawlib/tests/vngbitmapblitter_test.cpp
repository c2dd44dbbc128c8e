/*
 * Tests that vnGBitmapBlitter::Choose and vnGAttribute::ChooseBitmapBlitter pick the right blitter
 * class for each device config, source config, matrix kind, filter flag and transfer mode. Each
 * test also draws a short row to check the pixels, or checks that a report or assertion is raised.
 * The Choice helper owns the attribute and the chosen blitter, so a blitter never outlives the
 * attribute it was chosen with. Red-ramp sources make each sampled column readable from the
 * destination's top bits. This shows which source column each device pixel landed on, or how two
 * neighbours were mixed.
 */
#include "vngbitmapblitter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "testsupport/testsupport.h"
#include "vngattribute.h"
#include "vngcolortable.h"
#include "vngindex8blitters.h"
#include "vngmaskblitters16.h"
#include "vngspriteblitter.h"
#include "vngtest_bitmap.h"
#include "vngxfermode.h"
#include "vntest_util.h"

namespace vngbitmapblitter_test {
namespace {

/* A one-row 32-bit source whose pixel x has red 10 * x (opaque). */
std::unique_ptr<OwnedBitmap> RedRamp(int32_t w, uint8_t config = kConfig_32) {
  auto bm = std::make_unique<OwnedBitmap>(config, w, 1);
  // Pixel x gets 40 * x in bits 16 to 23 under a full alpha byte; that fits the byte for w up to 7
  // (40 * 6 = 240).
  for (int32_t x = 0; x < w; x++) *bm->bitmap.GetAddr32(x, 0) = 0xFF000000u | (uint32_t)(40 * x) << 16;
  return bm;
}

/* The red field of each pixel of row y. */
std::vector<int> RedFields(OwnedBitmap &dst, int32_t y = 0) {
  std::vector<int> out;
  // Shifting the 16-bit pixel right by 10 keeps only its top six bits, so each ramp column reads
  // back as a small distinct number.
  for (int32_t x = 0; x < dst.bitmap.fWidth; x++) out.push_back(dst.At16(x, y) >> 10);
  return out;
}

// Builds an attribute with the given flags, alpha and transfer mode and a white colour, then asks
// Choose for a blitter; one reference to each is held and dropped at scope end. If Choose throws,
// the attribute is released before rethrowing, because a destructor never runs for an object whose
// constructor failed.
struct Choice {
  vnGAttribute *a;
  vnGBlitter *b;
  Choice(const vnGBitmap *dev, const vnGBitmap *src, const vnMatrix *m, uint32_t flags = 0, uint16_t alpha = 0xFFFF,
         vnGXferMode *xfer = nullptr)
      : a(new vnGAttribute(flags)), b(nullptr) {
    a->SetARGB(alpha, 0xFFFF, 0xFFFF, 0xFFFF);
    a->SetXferMode(xfer);
    try {
      b = vnGBitmapBlitter::Choose(dev, 0, src, a, m);
    } catch (...) {
      a->UnRef();
      throw;
    }
  }
  ~Choice() {
    if (b) b->UnRef();
    a->UnRef();
  }
};

/* Writes the source colours it is given, unblended. */
struct StoreMode : vnGXferMode {
  int told = -1;
  void SetSourceOpaque(bool opaque) override { told = opaque; }
  void Xfer16(int32_t n, const vnGColor32 *src, uint16_t *d, const uint8_t *) override {
    for (int32_t i = 0; i < n; i++) d[i] = vnPixel32To16(src[i]);
  }
};

}  // namespace

TEST(GBitmapBlitter, TranslationGivesASpriteBlitter) {
  auto src = RedRamp(4);
  OwnedBitmap dev(kConfig_16, 20, 20);
  vnMatrix m;
  // In 16.16 fixed point 0xA8000 is 10.5, so the offsets below show rounding to nearest: 10.5 goes
  // up to 11, 3.49 down to 3.
  m.SetTranslate(0xA8000, 0x37D70); /* (10.5, 3.49) */
  Choice c(&dev.bitmap, &src->bitmap, &m);
  auto *sprite = dynamic_cast<vnGSpriteBlitter *>(c.b);
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->fOffsetX, 11);
  EXPECT_EQ(sprite->fOffsetY, 3);
  /* A pair without a sprite blitter draws nothing instead of failing. */
  OwnedBitmap dev32(kConfig_32, 4, 4);
  ReportLines lines;
  // A 32-bit device with this translated 32-bit source gets a blitter that reports once and draws
  // nothing. The report is counted only after both Choose and BlitH have run.
  Choice none(&dev32.bitmap, &src->bitmap, &m);
  ASSERT_NE(none.b, nullptr);
  none.b->BlitH(0, 0, 4);
  EXPECT_EQ(lines.Count("missing sprite blitter: 0"), 1u);
}

TEST(GBitmapBlitter, SingularMatrixDrawsNothing) {
  auto src = RedRamp(4);
  OwnedBitmap dev(kConfig_16, 4, 1);
  vnMatrix m;
  // A zero x-scale has no inverse, so Choose reports and the blitter leaves the zeroed row as it
  // was.
  m.SetScale(0, 0x10000);
  ReportLines lines;
  Choice c(&dev.bitmap, &src->bitmap, &m);
  EXPECT_EQ(lines.Count("cannot invert matrix: 0"), 1u);
  c.b->BlitH(0, 0, 4);
  EXPECT_EQ(RedFields(dev), (std::vector<int>{0, 0, 0, 0}));
}

TEST(GBitmapBlitter, DoubleScaleNearestAndFiltered) {
  auto src = RedRamp(4);
  OwnedBitmap dev(kConfig_16, 10, 1);
  vnMatrix m;
  // 0x20000 is 2.0, so device x lands on source x / 2. For example x = 3 lands on 1.5, which the
  // nearest blitter reads as column 2.
  m.SetScale(0x20000, 0x20000);
  {
    Choice c(&dev.bitmap, &src->bitmap, &m);
    ASSERT_NE(dynamic_cast<Linear_Nofilter_Dst16_Blitter *>(c.b), nullptr);
    c.b->BlitH(0, 0, 10);
    /* Columns 0,1,1,2,2,3,3 and the last repeated past the edge. */
    EXPECT_EQ(RedFields(dev), (std::vector<int>{0, 10, 10, 20, 20, 30, 30, 30, 30, 30}));
  }
  {
    Choice c(&dev.bitmap, &src->bitmap, &m, kAttrFlag_FilterBitmap);
    ASSERT_NE(dynamic_cast<Linear_Filter_Dst16_Blitter *>(c.b), nullptr);
    // Only 8 pixels are drawn here; columns 8 and 9 still hold 30 from the nearest pass because
    // dev is not cleared between blocks.
    c.b->BlitH(0, 0, 8);
    /* Half steps: each odd pixel weighs two neighbours 8 : 8. */
    EXPECT_EQ(RedFields(dev), (std::vector<int>{0, 5, 10, 15, 20, 25, 30, 30, 30, 30}));
  }
}

TEST(GBitmapBlitter, PerspectiveBlitter) {
  auto src = RedRamp(4);
  OwnedBitmap dev(kConfig_16, 5, 1);
  vnMatrix m;
  m.Reset();
  // Any nonzero perspective term is enough for Choose to take the perspective blitter.
  m.fMat[vnMatrix::kP0] = 0x400000;
  {
    Choice c(&dev.bitmap, &src->bitmap, &m);
    EXPECT_NE(dynamic_cast<Perspective_Dst16_Blitter *>(c.b), nullptr);
  }
  /* Every corner mapped, without rounding; edges repeat. */
  vnMatrix inverse;
  // The blitter is built straight from an inverse of scale 0.5, so device x maps to x / 2. Nearest
  // truncates (1.5 reads column 1, giving 0, 0, 10, 10, 20), unlike the linear blitter's rounding.
  // The filtered pass mixes halves (x = 1 gives 5).
  inverse.SetScale(0x8000, 0x8000);
  for (bool filter : {false, true}) {
    Perspective_Dst16_Blitter b(&dev.bitmap, &src->bitmap, &inverse, filter, 256);
    b.BlitH(0, 0, 5);
    std::vector<int> expect = filter ? std::vector<int>{0, 5, 10, 15, 20} : std::vector<int>{0, 0, 10, 10, 20};
    EXPECT_EQ(RedFields(dev), expect);
  }
}

TEST(GBitmapBlitter, TranslucentWhiteOverBlack) {
  OwnedBitmap src(kConfig_32, 2, 2), dev(kConfig_16, 4, 4);
  for (int32_t y = 0; y < 2; y++)
    for (int32_t x = 0; x < 2; x++) *src.bitmap.GetAddr32(x, y) = 0xFFFFFFFF;
  vnMatrix m;
  m.SetScale(0x20000, 0x20000);
  for (uint32_t flags : {0u, (uint32_t)kAttrFlag_FilterBitmap}) {
    // Cleared for each pass so the nearest and filtered choices are checked against the same black
    // background and must give the same pixel.
    dev.Fill16(0);
    Choice c(&dev.bitmap, &src.bitmap, &m, flags, 0x7FFF);
    // Draws row 1; both ends of the row must match, so the scaled edges are shaded like the
    // middle.
    c.b->BlitH(1, 0, 4);
    EXPECT_EQ(dev.At16(0, 1), 0x7DEF);
    EXPECT_EQ(dev.At16(3, 1), 0x7DEF);
  }
  /* Premultiplied: alpha 0 leaves the pixel, a half alpha lays over it. */
  OwnedBitmap alpha(kConfig_32Alpha, 2, 1);
  *alpha.bitmap.GetAddr32(0, 0) = 0x00000000;
  *alpha.bitmap.GetAddr32(1, 0) = 0x80800000;
  dev.Fill16(0xFFFF);
  // Device x 0 reads the zero-alpha pixel, so the white destination is kept; device x 3 reads the
  // second pixel over white.
  Choice c(&dev.bitmap, &alpha.bitmap, &m);
  c.b->BlitH(0, 0, 4);
  EXPECT_EQ(dev.At16(0, 0), 0xFFFF);
  EXPECT_EQ(dev.At16(3, 0), vnPack16(32 + 31, 15, 15));
}

TEST(GBitmapBlitter, TransferModeBlitter) {
  auto src = RedRamp(2, kConfig_32Alpha);
  OwnedBitmap dev(kConfig_16, 6, 1);
  dev.Fill16(0x0001);
  StoreMode *mode = new StoreMode;
  vnMatrix m;
  m.SetScale(0x20000, 0x20000);
  {
    // The source has an alpha config, so Choose tells the mode the source is not opaque (told
    // becomes 0).
    Choice c(&dev.bitmap, &src->bitmap, &m, 0, 0xFFFF, mode);
    auto *x = dynamic_cast<BitmapXfer_16_Blitter *>(c.b);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(mode->told, 0);
    // Three references while the Choice lives; after every Choice is gone the count returns to 1,
    // including the one whose Choose throws.
    EXPECT_EQ(mode->GetRefCnt(), 3);
    c.b->BlitH(0, 0, 6);
  }
  /* Corners map without rounding; past the source the pixel is left. */
  std::vector<uint16_t> got;
  for (int32_t x = 0; x < 6; x++) got.push_back(dev.At16(x, 0));
  // Source pixel 1 is 0xFF000000 | 40 << 16, which is 0xFF280000. Device x 2 and 3 map to source 1
  // and 1.5, which truncate to column 1.
  uint16_t p1 = vnPixel32To16(0xFF280000);
  EXPECT_EQ(got, (std::vector<uint16_t>{0, 0, p1, p1, 0x0001, 0x0001}));
  ReportLines lines;
  EXPECT_EQ(ThrownBy([&] {
              Choice c(&dev.bitmap, &src->bitmap, &m, 0, 0xFFFF, mode);
              // A zero count is an assertion failure, thrown as vnException{1, 0}.
              c.b->BlitH(0, 0, 0);
            }),
            (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines()[0], "bad count"));
  OwnedBitmap dev32(kConfig_32, 4, 4);
  lines.Clear();
  // The transfer-mode path asserts at Choose time for a 32-bit device. The Choice catch block
  // still releases the attribute, which is why the mode's count drops back to 1.
  EXPECT_EQ(ThrownBy([&] { Choice c(&dev32.bitmap, &src->bitmap, &m, 0, 0xFFFF, mode); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines()[0], "unsupported dst pixelsize"));
  EXPECT_EQ(mode->GetRefCnt(), 1);
  mode->UnRef();
}

TEST(GBitmapBlitter, OtherDevicesAndSources) {
  auto src = RedRamp(2);
  vnMatrix m;
  m.SetScale(0x20000, 0x20000);
  OwnedBitmap dev32(kConfig_32, 4, 4), dev16(kConfig_16, 4, 4);
  ReportLines lines;
  // Unlike the translated case above, a scaled 32-bit source on a 32-bit device has no blitter at
  // all, and Choose asserts.
  EXPECT_EQ(ThrownBy([&] { Choice c(&dev32.bitmap, &src->bitmap, &m); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines()[0], "missing bitmap blitter"));

  // One table shared by the index source and the index device; the test's own reference is dropped
  // at the end.
  vnGColorTable *table = new vnGColorTable;
  table->SetDefault();
  OwnedBitmap index(kConfig_Index8, 2, 2), bare(kConfig_Index8, 2, 2), dev8(kConfig_Index8, 4, 4);
  index.bitmap.SetColorTable(table);
  dev8.bitmap.SetColorTable(table);
  {
    Choice c(&dev16.bitmap, &index.bitmap, &m);
    EXPECT_NE(dynamic_cast<D16_Shader_Blitter *>(c.b), nullptr);
  }
  {
    Choice c(&dev8.bitmap, &index.bitmap, &m);
    EXPECT_NE(dynamic_cast<TAVO8_S8_Opaque_Blitter *>(c.b), nullptr);
  }
  {
    /* An index source without a table draws nothing. */
    dev16.Fill16(0x1111);
    Choice c(&dev16.bitmap, &bare.bitmap, &m);
    // With no colour table the chosen blitter writes nothing, so the fill value survives.
    c.b->BlitRect(0, 0, 4, 4);
    EXPECT_EQ(dev16.At16(3, 3), 0x1111);
  }
  /* The direct blitters read only 32-bit sources. */
  OwnedBitmap s16(kConfig_16, 2, 2);
  lines.Clear();
  // A 16-bit source on a 16-bit device fails Choose's pixel-size check.
  EXPECT_EQ(ThrownBy([&] { Choice c(&dev16.bitmap, &s16.bitmap, &m); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines()[0], "pixelSize mismatch"));
  table->UnRef();
}

TEST(GBitmapBlitter, AttributeChoosesTheSame) {
  auto src = RedRamp(4);
  OwnedBitmap dev(kConfig_16, 8, 1);
  vnGAttribute *a = new vnGAttribute;
  vnMatrix m;
  m.SetScale(0x20000, 0x10000);
  // The attribute's own entry point yields the same class and pixels as Choose. Here x scales by 2
  // and y by 1, and the caller owns the returned blitter.
  vnGBlitter *b = a->ChooseBitmapBlitter(&dev.bitmap, 0, &src->bitmap, &m);
  ASSERT_NE(dynamic_cast<Linear_Nofilter_Dst16_Blitter *>(b), nullptr);
  b->BlitH(0, 0, 8);
  EXPECT_EQ(RedFields(dev), (std::vector<int>{0, 10, 10, 20, 20, 30, 30, 30}));
  b->UnRef();
  a->UnRef();
}

/* The stepped filter's row path gives what per-pixel mapping gives. */
TEST(GBitmapBlitter, SteppedFilterMatchesPerPixelFilter) {
  ts::Random rnd(0xF117E);
  // Logs the seed on failure so a mismatch can be reproduced.
  SCOPED_TRACE(rnd.seed());
  OwnedBitmap src(kConfig_32, 9, 7), a(kConfig_16, 14, 11), b(kConfig_16, 14, 11);
  for (int32_t y = 0; y < 7; y++)
    for (int32_t x = 0; x < 9; x++) *src.bitmap.GetAddr32(x, y) = rnd.U32();
  vnMatrix inverse;
  // 0xAAAA is about 2/3, so 14 device columns reach just past the 9 source columns (14 * 0.667 is
  // about 9.3). The small offsets also put samples between pixels on both axes and at the edges.
  inverse.SetScale(0xAAAA, 0xAAAA);
  inverse.Translate(-0x3000, 0x1000);
  Linear_Filter_Dst16_Blitter stepped(&a.bitmap, &src.bitmap, &inverse, 256);
  Perspective_Dst16_Blitter mapped(&b.bitmap, &src.bitmap, &inverse, true, 256);
  for (int32_t y = 0; y < 11; y++) {
    stepped.BlitH(y, 0, 14);
    mapped.BlitH(y, 0, 14);
  }
  // The stepped and per-pixel blitters must agree on every pixel of all 11 rows.
  EXPECT_EQ(a.Pixels(), b.Pixels());
}

/* An index source under a scale is shaded from its table colours. */
TEST(GBitmapBlitter, IndexSourceIsShadedFromItsTable) {
  vnGColorTable *table = new vnGColorTable;
  vnGColor32 colors[2] = {0xFFFF0000, 0xFF0000FF};
  table->SetCount(2);
  table->SetColors(0, 2, colors);
  OwnedBitmap src(kConfig_Index8, 2, 1), dev(kConfig_16, 4, 1);
  src.bitmap.SetColorTable(table);
  src.At8(0, 0) = 0, src.At8(1, 0) = 1;
  vnMatrix m;
  m.SetScale(0x20000, 0x20000);
  Choice c(&dev.bitmap, &src.bitmap, &m);
  c.b->BlitH(0, 0, 4);
  // Device x 0 reads entry 0. x 1 lands on 0.5 and already reads entry 1, and x 3 lands on 1.5,
  // past the last column, where it is clamped to entry 1.
  EXPECT_EQ(dev.At16(0, 0), 0xFC00);
  EXPECT_EQ(dev.At16(1, 0), 0x001F);
  EXPECT_EQ(dev.At16(3, 0), 0x001F);
  table->UnRef();
}

}  // namespace vngbitmapblitter_test
