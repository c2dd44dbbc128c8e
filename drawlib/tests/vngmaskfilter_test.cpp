/*
 * Tests for the mask-filter path. TestFilter records the source mask that FilterMask receives: its
 * bounds, row bytes and format. It then copies that mask, produces nothing, or builds a
 * three-plane mask. Record ties a bitmap, an identity matrix and an optional full-bitmap clip into
 * a raw drawing record. FilterPath is driven either directly or through RawDrawPath. The tests
 * check the source-mode alpha blitter and the clip-bounds helper, how mask bounds follow the path
 * and the clip, that an identity filter matches a plain anti-aliased fill, empty and three-plane
 * results, the refusal of an oversized mask, and mask raw drawing into glyphs and masks.
 */
#include "vngmaskfilter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "vngattribute.h"
#include "vngmask.h"
#include "vnpath.h"
#include "vnrawdraw.h"
#include "vnscalercontext.h"
#include "vngtest_bitmap.h"
#include "vntest_util.h"

namespace vngmaskfilter_test {
namespace {

/* Copies the source (identity), or makes nothing, or makes a three-plane
** mask whose multiply plane is 127; remembers what it was given. */
class TestFilter : public vnGMaskFilter {
 public:
  // kNothing leaves dst untouched; kIdentity copies one A8 plane; kEmboss writes three planes of
  // the source size: the copied coverage, then all 127, then all 0.
  enum Mode { kIdentity, kNothing, kEmboss };
  explicit TestFilter(Mode m) : mode(m) {}
  // The call count and the source description are recorded before any early return, so kNothing
  // still counts, and later tests can compare counts to prove FilterMask was skipped.
  void FilterMask(const vnMatrix *, const vnGMask *src, vnGMask *dst) override {
    calls++;
    seenBounds = src->fBounds;
    seenRowBytes = src->fRowBytes;
    seenFormat = src->fFormat;
    if (mode == kNothing) return;
    dst->fBounds = src->fBounds;
    dst->fRowBytes = src->fRowBytes;
    dst->fFormat = mode == kEmboss ? kMaskFormat_ThreePlane : kMaskFormat_A8;
    dst->AllocImage();
    // plane is the source image size; dst shares the source bounds and row bytes, so the first
    // plane matches it byte for byte, and kEmboss writes 3 * plane bytes in all.
    uint32_t plane = src->ComputeImageSize();
    std::memcpy(dst->fImage, src->fImage, plane);
    if (mode == kEmboss) {
      std::memset(dst->fImage + plane, 127, plane);
      std::memset(dst->fImage + 2 * plane, 0, plane);
    }
  }
  Mode mode;
  int calls = 0;
  vnIntRect seenBounds{0, 0, 0, 0};
  // seenFormat starts at -1 so a filter that was never called is told apart from any real format.
  int seenRowBytes = 0, seenFormat = -1;
};

/* A raw drawing record over a bitmap, identity matrix. */
struct Record {
  vnRawDraw draw;
  vnMatrix matrix;
  vnRegion clip;
  // With withClip false the record carries a null clip, which the clip-bounds helper treats as no
  // clipping (the first test shows it returns true and leaves the rectangle).
  Record(vnGBitmap *bm, vnGAttribute *a, bool withClip = true) {
    matrix.Reset();
    clip.SetRectLTRB(0, 0, bm->fWidth, bm->fHeight);
    draw.fBitmap = bm;
    draw.fMatrix = &matrix;
    draw.fAttribute = a;
    draw.fClip = withClip ? &clip : nullptr;
    draw.fBounder = nullptr;
  }
};

// Whole-pixel edges are shifted into 16.16 fixed point: 2 becomes 0x20000.
void Rect(vnPath *p, int l, int t, int r, int b) {
  vnRect rect;
  rect.Set(l << 16, t << 16, r << 16, b << 16);
  p->AddRect(&rect);
}

// The bitmap is 6x2 and filled with 9; the three row values are stored as they are, including the
// 0 (source mode, no blending), while the neighbouring pixel keeps 9.
TEST(MaskFilter, SourceModeBlitterAndClipBounds) {
  OwnedBitmap a(kConfig_Alpha8, 6, 2, 0, 9);
  SrcMode_AlphaBlitter b(&a.bitmap);
  uint8_t row[3] = {0, 128, 255};
  b.SetRowBuffer(row);
  b.BlitH(1, 2, 3);
  EXPECT_EQ(a.At8(1, 1), 9);
  EXPECT_EQ(a.At8(2, 1), 0);
  EXPECT_EQ(a.At8(3, 1), 128);
  EXPECT_EQ(a.At8(4, 1), 255);
  b.SetRowBuffer(nullptr);
  ReportLines lines;
  // With no row buffer the blitter asserts "need alpha" and throws before writing, so the fill
  // value survives.
  EXPECT_EQ(ThrownBy([&] { b.BlitH(0, 0, 1); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines().back(), "need alpha"));
  EXPECT_EQ(a.At8(0, 0), 9);

  vnIntRect r = {2, 3, 6, 5};
  // A null clip leaves the rectangle and reports true; an empty region reports false.
  EXPECT_TRUE(vnIntersectClipBounds(nullptr, &r));
  vnRegion empty;
  EXPECT_FALSE(vnIntersectClipBounds(&empty, &r));
  vnRegion clip;
  clip.SetRectLTRB(4, 0, 10, 10);
  // Clip 4..10 trims left 2 to 4, giving (4, 3, 6, 5); a disjoint rectangle or a zero-width one
  // (5..5) reports false.
  EXPECT_TRUE(vnIntersectClipBounds(&clip, &r));
  EXPECT_EQ(r.fLeft, 4);
  EXPECT_EQ(r.fRight, 6);
  vnIntRect away = {20, 20, 30, 30};
  EXPECT_FALSE(vnIntersectClipBounds(&clip, &away));
  vnIntRect none = {5, 5, 5, 9};
  EXPECT_FALSE(vnIntersectClipBounds(&clip, &none));
}

TEST(MaskFilter, SourceMaskBoundsFollowThePathAndTheClip) {
  OwnedBitmap dev(kConfig_16, 12, 12);
  TestFilter *f = new TestFilter(TestFilter::kIdentity);
  vnGAttribute *attr = new vnGAttribute;
  attr->SetMaskFilter(f);
  vnPath p;
  Rect(&p, 2, 3, 6, 5);
  Record unclipped(&dev.bitmap, attr, false);
  f->FilterPath(&unclipped.draw, &p, &unclipped.matrix, attr);
  EXPECT_EQ(f->seenBounds.fLeft, 2);
  EXPECT_EQ(f->seenBounds.fTop, 3);
  EXPECT_EQ(f->seenBounds.fRight, 6);
  EXPECT_EQ(f->seenBounds.fBottom, 5);
  // Unclipped bounds equal the path (2, 3, 6, 5), and the A8 row bytes equal the width: 6 - 2 = 4.
  EXPECT_EQ(f->seenRowBytes, 4);
  EXPECT_EQ(f->seenFormat, kMaskFormat_A8);
  Record clipped(&dev.bitmap, attr);
  clipped.clip.SetRectLTRB(4, 0, 10, 10);
  f->FilterPath(&clipped.draw, &p, &clipped.matrix, attr);
  EXPECT_EQ(f->seenBounds.fLeft, 4);
  EXPECT_EQ(f->seenBounds.fTop, 3);
  EXPECT_EQ(f->seenBounds.fRight, 6);
  EXPECT_EQ(f->seenBounds.fBottom, 5);
  // The clip raises left to 4, so the width and row bytes become 6 - 4 = 2.
  EXPECT_EQ(f->seenRowBytes, 2);
  /* A path wholly outside a non-empty clip never reaches the filter. */
  int before = f->calls;
  vnPath far;
  Rect(&far, 20, 20, 25, 25);
  f->FilterPath(&clipped.draw, &far, &clipped.matrix, attr);
  EXPECT_EQ(f->calls, before);
  /* Without a filter on the attribute. */
  vnGAttribute *plain = new vnGAttribute;
  ReportLines lines;
  // An attribute without a mask filter asserts "need filter".
  EXPECT_EQ(ThrownBy([&] { f->FilterPath(&clipped.draw, &p, &clipped.matrix, plain); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines().back(), "need filter"));
  plain->UnRef();
  attr->UnRef();
  f->UnRef();
}

TEST(MaskFilter, IdentityFilterDrawsLikeAPlainAntiAliasedFill) {
  vnPath tri;
  // The points are 16.16: 0x18000 is 1.5 and 0xB4000 is 11.25, so the triangle lies inside the
  // 14x12 device.
  vnPoint pts[3] = {{0x18000, 0x10000}, {0xB4000, 0x28000}, {0x40000, 0xA8000}};
  tri.AddPoly(3, pts, true);
  for (uint8_t config : {kConfig_16, kConfig_Alpha8}) {
    OwnedBitmap plainDev(config, 14, 12), filteredDev(config, 14, 12);
    vnGColor c = Color8(200, 255, 40, 10);
    vnGAttribute *attr = new vnGAttribute(kAttrFlag_AntiAlias);
    attr->SetColor(&c);
    Record plain(&plainDev.bitmap, attr);
    RawDrawPath(&plain.draw, &tri);
    TestFilter *f = new TestFilter(TestFilter::kIdentity);
    attr->SetMaskFilter(f);
    Record filtered(&filteredDev.bitmap, attr);
    RawDrawPath(&filtered.draw, &tri);
    EXPECT_GT(f->calls, 0);
    // Both configs must match byte for byte; the drew check below ensures two blank images cannot
    // pass.
    EXPECT_EQ(filteredDev.Pixels(), plainDev.Pixels()) << (int)config;
    bool drew = false;
    for (uint8_t v : plainDev.Pixels()) drew |= v != 0;
    EXPECT_TRUE(drew);
    attr->UnRef();
    f->UnRef();
  }
}

TEST(MaskFilter, EmptyResultWideMasksAndThreePlanes) {
  OwnedBitmap dev(kConfig_16, 12, 12);
  dev.Fill16(0x1234);
  vnGAttribute *attr = new vnGAttribute(kAttrFlag_AntiAlias);
  TestFilter *nothing = new TestFilter(TestFilter::kNothing);
  attr->SetMaskFilter(nothing);
  vnPath p;
  Rect(&p, 1, 1, 5, 5);
  Record rec(&dev.bitmap, attr);
  nothing->FilterPath(&rec.draw, &p, &rec.matrix, attr);
  EXPECT_EQ(nothing->calls, 1);
  // The 0x1234 fill leaves only the bytes 0x12 and 0x34, so an empty filter result draws nothing.
  for (uint8_t v : dev.Pixels()) EXPECT_TRUE(v == 0x12 || v == 0x34);

  /* Three planes: painted through the emboss shader, multiply 127. */
  TestFilter *emboss = new TestFilter(TestFilter::kEmboss);
  attr->SetMaskFilter(emboss);
  vnGColor red = Color8(255, 255, 0, 0);
  attr->SetColor(&red);
  emboss->FilterPath(&rec.draw, &p, &rec.matrix, attr);
  // Red drawn through the multiply plane of 127 becomes 0xFF7F0000 inside the rectangle, while (0,
  // 0), outside it, keeps the fill.
  EXPECT_EQ(dev.At16(2, 2), vnPixel32To16(0xFF7F0000));
  EXPECT_EQ(dev.At16(0, 0), 0x1234);

  /* A mask wider than 16-bit row bytes can hold (65536 pixels, from
  ** -32768 to past 32767) is refused. */
  OwnedBitmap wide(kConfig_Alpha8, 4, 1);
  Record wrec(&wide.bitmap, attr, false);
  vnPath long_;
  vnRect r;
  // The left edge INT32_MIN + 1 is about -32768 in 16.16, and the right edge 0x7FFFFF00 is just
  // under 32768.
  r.Set(INT32_MIN + 1, 0, 0x7FFFFF00, 1 << 16);
  long_.AddRect(&r);
  ReportLines lines;
  int before = emboss->calls;
  // The refusal throws code 4 before FilterMask runs, so the call count is unchanged.
  EXPECT_EQ(ThrownBy([&] { emboss->FilterPath(&wrec.draw, &long_, &wrec.matrix, attr); }), (vnException{4, 0}));
  EXPECT_EQ(emboss->calls, before);
  attr->UnRef();
  nothing->UnRef();
  emboss->UnRef();
}

TEST(MaskRawDraw, GlyphsAndMasksFromOutlines) {
  vnMatrix scale;
  // x is scaled by 2 and y by 1, so path x 1..4 maps to device x 2..8.
  scale.SetScale(2 << 16, 1 << 16);
  vnPath p;
  Rect(&p, 1, -3, 4, -1); /* device (2, -3)-(8, -1) */
  vnGGlyph g{};
  g.fWidth = 10;
  g.fHeight = 4;
  g.fLeft = 0;
  // The glyph spans four rows ending at device row -1, so device rows -3 and -2 are glyph rows 1
  // and 2.
  g.fTop = -4 << 16;
  /* Bit glyph: packed from a scratch block. */
  g.fRowBytes = 2;
  vnGMaskRawDraw *bits = vnGMaskRawDrawCreate(&scale, nullptr, false);
  uint8_t image[8 + 1];
  std::memset(image, 0x55, sizeof image);
  vnGMaskRawDrawIntoGlyph(bits, &p, &g, image);
  // 0x3F sets the bits for x 2..7, most significant bit first, in rows 1 and 2; the sentinel
  // image[8] proves exactly 4 * 2 bytes are written.
  const uint8_t wantBits[8] = {0, 0, 0x3F, 0, 0x3F, 0, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(image, image + 8), std::vector<uint8_t>(wantBits, wantBits + 8));
  EXPECT_EQ(image[8], 0x55);
  vnGMaskRawDrawDelete(bits);
  /* Coverage glyph: straight into the image. */
  g.fRowBytes = 10;
  vnGMaskRawDraw *cover = vnGMaskRawDrawCreate(&scale, nullptr, true);
  std::vector<uint8_t> img(40, 0x55);
  // Coverage output overwrites all 40 bytes: 255 inside the device rectangle, 0 elsewhere.
  vnGMaskRawDrawIntoGlyph(cover, &p, &g, img.data());
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 10; x++) EXPECT_EQ(img[y * 10 + x], (y >= 1 && y < 3 && x >= 2 && x < 8) ? 255 : 0) << x << y;
  /* Into a coverage mask at its bounds; another format is refused. */
  vnGMask m;
  // The one-row mask at x 2..5, row -3, prefilled with 9, is covered by the path, so its pixels
  // become 255.
  MakeMask(&m, kMaskFormat_A8, {2, -3, 5, -2}, 3, std::vector<uint8_t>(3, 9));
  vnGMaskRawDrawIntoMask(cover, &p, &m);
  EXPECT_EQ(m.fImage[0], 255);
  EXPECT_EQ(m.fImage[2], 255);
  vnGMask b;
  MakeMask(&b, kMaskFormat_Bit, {0, 0, 8, 1}, 1, std::vector<uint8_t>(1, 0));
  ReportLines lines;
  // A bit-format mask asserts "bad masktype".
  EXPECT_EQ(ThrownBy([&] { vnGMaskRawDrawIntoMask(cover, &p, &b); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines().back(), "bad masktype"));
  vnGMaskRawDrawDelete(cover);
}

}  // namespace
}  // namespace vngmaskfilter_test
