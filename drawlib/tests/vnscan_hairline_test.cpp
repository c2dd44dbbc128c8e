/*
 * Tests the hairline drawing of VNScan: single lines, rectangle outlines and paths, each reduced
 * to the set of (x, y) pixels a RecordBlitter saw. Line and RectPixels turn double coordinates
 * into 16.16 fixed values and return the recorded pixels. SolidBlitter writes one value into an 8-
 * or 16-bit bitmap through spans; when direct, it also hands the bitmap out through JustSolidColor
 * so the hairline code can store pixels itself. Guarded surrounds that bitmap with 0xA5 bytes, so
 * any store outside the pixels shows up when the whole buffer is compared or checked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "testsupport/testsupport.h"
#include "vngbitmap.h"
#include "vnpath.h"
#include "vnrecord_blitter.h"
#include "vnregion.h"
#include "vnscan.h"
#include "../src/vnscan_edge.h"
#include "vnscan_hairline.h"
#include "vntest_util.h"

namespace vnscan_hairline_test {
namespace {

const vnFixed kOne = 0x10000;
typedef std::set<std::pair<int, int>> Pixels;

// Scales by 65536 and truncates toward zero, e.g. 2.7 becomes 176947.
vnFixed F(double v) { return (vnFixed)(v * 65536); }

Pixels Line(double x0, double y0, double x1, double y1, const vnRegion *clip = nullptr) {
  RecordBlitter b;
  vnPoint p0 = {F(x0), F(y0)}, p1 = {F(x1), F(y1)};
  VNScan::HairLine(&p0, &p1, clip, &b);
  return b.Pixels();
}

Pixels RectPixels(double l, double t, double r, double b, const vnRegion *clip = nullptr) {
  RecordBlitter rb;
  vnRect rc;
  rc.Set(F(l), F(t), F(r), F(b));
  VNScan::HairRect(&rc, clip, &rb);
  // Pixels merges repeats into one entry, so a corner shared by two sides drawn twice would only
  // show up through the recorder's own EachOnce check.
  EXPECT_TRUE(rb.EachOnce());
  return rb.Pixels();
}

/* Writes one pixel value into an 8- or 16-bit bitmap through spans; with
** direct, it also offers the bitmap for direct stores. */
class SolidBlitter : public vnGBlitter {
 public:
  SolidBlitter(vnGBitmap *bm, uint32_t value, bool direct) : bm_(bm), value_(value), direct_(direct) {}
  void BlitH(int32_t y, int32_t x, int32_t width) override {
    for (int32_t i = 0; i < width; i++) {
      int32_t px = x + i;
      // Pixels outside the bitmap are skipped here, so the span path never reaches the guard bytes
      // and can serve as the reference for the direct stores.
      if (px < 0 || y < 0 || px >= bm_->fWidth || y >= bm_->fHeight) continue;
      uint8_t *row = bm_->fImage + (ptrdiff_t)y * bm_->fRowBytes;
      // PixelSize is in bits; a 16-bit store keeps the low 16 bits of value_, an 8-bit one only
      // the low 8, so 0x5A3C is written as 0x3C in an Index8 bitmap.
      if (bm_->PixelSize() == 16)
        ((uint16_t *)row)[px] = (uint16_t)value_;
      else
        row[px] = (uint8_t)value_;
    }
  }
  vnGBitmap *JustSolidColor(uint32_t *value) override {
    // Null tells the caller to use BlitH; a bitmap plus *value offers direct stores.
    if (!direct_) return nullptr;
    *value = value_;
    return bm_;
  }

 private:
  vnGBitmap *bm_;
  uint32_t value_;
  bool direct_;
};

/* A bitmap inside guard bytes: 8 guard rows above and below and 16 guard
** bytes after each row. */
struct Guarded {
  Guarded(uint8_t config, int w, int h) : bm(config) {
    bm.fWidth = w;
    bm.fHeight = h;
    // Each row holds its pixel bytes plus 16 guard bytes, e.g. 61 pixels at 16 bits give 122 + 16
    // = 138 bytes.
    bm.fRowBytes = w * bm.PixelSize() / 8 + 16;
    // h + 16 rows: the h pixel rows plus 8 guard rows above and 8 below, all preset to 0xA5.
    store.assign((size_t)bm.fRowBytes * (h + 16), 0xA5);
    bm.fImage = store.data() + 8 * bm.fRowBytes;
    // Only the pixel bytes of each row are zeroed; the 16 trailing bytes keep the guard value.
    for (int y = 0; y < h; y++) std::fill_n(bm.fImage + y * bm.fRowBytes, w * bm.PixelSize() / 8, 0);
  }
  bool GuardsIntact() const {
    int pixelBytes = bm.fWidth * bm.PixelSize() / 8;
    for (size_t i = 0; i < store.size(); i++) {
      ptrdiff_t off = (ptrdiff_t)i - 8 * bm.fRowBytes;
      // An offset is a pixel byte only when it lies within the h rows after the top guard and
      // below pixelBytes within its row; with 138-byte rows of 122 pixel bytes, offset 130 is in
      // row 0's guard tail.
      bool inPixels = off >= 0 && off < (ptrdiff_t)bm.fRowBytes * bm.fHeight && off % bm.fRowBytes < pixelBytes;
      if (!inPixels && store[i] != 0xA5) return false;
    }
    return true;
  }
  vnGBitmap bm;
  std::vector<uint8_t> store;
};

}  // namespace

TEST(HairLine, DotsAndAxisLines) {
  EXPECT_EQ(Line(2, 3, 2, 3), (Pixels{{2, 3}}));
  EXPECT_EQ(Line(2.7, 3.9, 2.7, 3.9), (Pixels{{2, 3}}));
  EXPECT_EQ(Line(5.5, 1, 5.5, 4), (Pixels{{5, 1}, {5, 2}, {5, 3}}));
  EXPECT_EQ(Line(5.5, 1.4, 5.5, 1.6), (Pixels{{5, 1}}));
  EXPECT_TRUE(Line(5.5, 1.2, 5.5, 1.4).empty());
  EXPECT_EQ(Line(1, 2.5, 4, 2.5), (Pixels{{1, 2}, {2, 2}, {3, 2}}));
}

TEST(HairLine, SteppedDiagonals) {
  Pixels want;
  // For column c the expected row is the truncation of 0.5c + 0.25: c = 3 gives 1.75, row 1; c = 4
  // gives 2.25, row 2.
  for (int c = 0; c < 10; c++) want.insert({c, (int)(0.5 * c + 0.25)});
  EXPECT_EQ(Line(0, 0, 10, 5), want);
  EXPECT_EQ(Line(10, 5, 0, 0), want);
  // Shifted half a pixel right, the line is expected to cover 11 pixels, including both end
  // pixels.
  Pixels wide = Line(0.5, 0, 10.5, 5);
  EXPECT_EQ(wide.size(), 11u);
  EXPECT_TRUE(wide.count({0, 0}) && wide.count({10, 5}));
  Pixels steep = Line(0, 0, 5, 10);
  EXPECT_EQ(steep.size(), 10u);
  for (auto &p : steep) EXPECT_EQ(p.first, (int)(0.5 * p.second + 0.25));
}

TEST(HairRect, OutlineAndSingleColumn) {
  Pixels want;
  // Expected outline of (1, 1, 4, 3): rows 1 and 3 over columns 1 to 4, plus the side pixels of
  // row 2.
  for (int x = 1; x <= 4; x++) want.insert({x, 1}), want.insert({x, 3});
  want.insert({1, 2});
  want.insert({4, 2});
  EXPECT_EQ(RectPixels(1, 1, 4, 3), want);
  // A rectangle narrower than a pixel is expected to give one column, from row 1 through row 5.
  Pixels one = RectPixels(1.2, 1, 1.7, 5);
  EXPECT_EQ(one, (Pixels{{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}}));
  /* Clipped by a rectangle and by a complex region: outline ∩ clip. */
  vnRegion rect(vnIntRect{2, 0, 20, 3});
  vnRegion complex;
  complex.UnionRects(vnIntRect{0, 0, 3, 10}, vnIntRect{4, 2, 10, 10});
  Pixels full = RectPixels(1, 1, 6, 5);
  for (const vnRegion *clip : {&rect, &complex}) {
    Pixels got = RectPixels(1, 1, 6, 5, clip), cut;
    for (auto &p : full)
      if (clip->ContainsPoint(p.first, p.second)) cut.insert(p);
    EXPECT_EQ(got, cut);
  }
  ReportLines lines;
  // Null arguments throw vnException{1, 0} and report "bad params".
  EXPECT_EQ(ThrownBy([] { VNScan::HairRect(nullptr, nullptr, nullptr); }), (vnException{1, 0}));
  EXPECT_TRUE(lines.Saw("bad params"));
}

/* The direct 8- and 16-bit stores give the same pixels as the span path,
** and never touch memory outside the bitmap. */
TEST(HairLine, DirectStoresEqualSpans) {
  ts::Random rnd;
  for (uint8_t config : {(uint8_t)kConfig_16, (uint8_t)kConfig_Index8}) {
    Guarded direct(config, 61, 47), spans(config, 61, 47);
    SolidBlitter db(&direct.bm, 0x5A3C, true), sb(&spans.bm, 0x5A3C, false);
    for (int i = 0; i < 10000; i++) {
      // End points reach up to 30 pixels beyond each side of the 61 x 47 bitmap, so both paths
      // must clip to it.
      vnPoint p0 = {(vnFixed)rnd.Range(-30 * kOne, 90 * kOne), (vnFixed)rnd.Range(-30 * kOne, 77 * kOne)};
      vnPoint p1 = {(vnFixed)rnd.Range(-30 * kOne, 90 * kOne), (vnFixed)rnd.Range(-30 * kOne, 77 * kOne)};
      VNScan::HairLine(&p0, &p1, nullptr, &db);
      VNScan::HairLine(&p0, &p1, nullptr, &sb);
      // Checking every 500 lines stops the test close to the line that first made the buffers
      // differ.
      if (i % 500 == 0) {
        ASSERT_EQ(direct.store, spans.store) << i;
      }
    }
    EXPECT_EQ(direct.store, spans.store);
    // Only the direct buffer needs the guard check: the span blitter skips out-of-bitmap pixels,
    // and the buffers are already equal.
    EXPECT_TRUE(direct.GuardsIntact());
  }
}

// A 32-bit bitmap offered for direct stores is expected to be reported once with its depth and
// left unwritten.
TEST(HairLine, ThirtyTwoBitTargetReportsBadDepth) {
  Guarded g(kConfig_32, 8, 8);
  SolidBlitter b(&g.bm, 1, true);
  ReportLines lines;
  std::vector<uint8_t> before = g.store;
  vnPoint p0 = {0, 0}, p1 = {5 * kOne, 3 * kOne};
  VNScan::HairLine(&p0, &p1, nullptr, &b);
  EXPECT_EQ(lines.Count("bad device depth: 32"), 1u);
  /* Reported, and nothing written: no pixel and no guard byte changed. */
  EXPECT_EQ(g.store, before);
  EXPECT_TRUE(g.GuardsIntact());
}

/* Inside a region's bounds no end point moves, so clipping is exactly the
** unclipped line ∩ the region; a rectangle that cuts lines only across
** their major axis at exact points gives the same. */
TEST(HairLine, ClippedEqualsUnclippedIntersectClip) {
  ts::Random rnd;
  vnRegion complex;
  complex.UnionRects(vnIntRect{0, 0, 20, 12}, vnIntRect{26, 6, 40, 30});
  for (int i = 0; i < 3000; i++) {
    // End points lie on a 1/256-pixel grid within the 40 x 30 bounds of the region.
    double x0 = rnd.Range(0, 40 * 256) / 256.0, y0 = rnd.Range(0, 30 * 256) / 256.0;
    double x1 = rnd.Range(0, 40 * 256) / 256.0, y1 = rnd.Range(0, 30 * 256) / 256.0;
    // Every tenth pair is made vertical and the next horizontal.
    if (i % 10 == 0) x1 = x0;
    if (i % 10 == 1) y1 = y0;
    Pixels full = Line(x0, y0, x1, y1), cut;
    for (auto &p : full)
      if (complex.ContainsPoint(p.first, p.second)) cut.insert(p);
    ASSERT_EQ(Line(x0, y0, x1, y1, &complex), cut) << i;
  }
  for (int i = 0; i < 3000; i++) {
    bool xMajor = rnd.Bool();
    double a0 = (double)rnd.Range(0, 40), len = (double)(8 << rnd.Range(0, 3));
    // The minor-axis change stays below len in magnitude, so the axis chosen by xMajor really is
    // the major one.
    double b0 = rnd.Range(20 * 256, 40 * 256) / 256.0, db = rnd.Range(-(int64_t)len * 255, (int64_t)len * 255) / 256.0;
    double x0 = a0, y0 = b0, x1 = a0 + len, y1 = b0 + db;
    if (!xMajor) std::swap(x0, y0), std::swap(x1, y1);
    int cutLo = (int)rnd.Range(0, 50), cutHi = cutLo + (int)rnd.Range(1, 40);
    // The rectangle limits only the major axis and spans 0 to 100 on the other, so it cuts each
    // line across its major axis.
    vnIntRect r = xMajor ? vnIntRect{cutLo, 0, cutHi, 100} : vnIntRect{0, cutLo, 100, cutHi};
    vnRegion clip(r);
    Pixels full = Line(x0, y0, x1, y1), cut;
    for (auto &p : full)
      if (clip.ContainsPoint(p.first, p.second)) cut.insert(p);
    ASSERT_EQ(Line(x0, y0, x1, y1, &clip), cut) << i;
  }
}

TEST(HairPath, CurvesPassThroughTheFillSamplePoints) {
  vnPoint q[3] = {{0, 0}, {40 * kOne, 5 * kOne}, {10 * kOne, 30 * kOne}};
  vnPath p;
  p.MoveToPoint(q[0]);
  p.QuadToPoint(q[1], q[2]);
  RecordBlitter b;
  VNScan::HairPath(&p, nullptr, &b);
  /* Each piece of the fill's quadratic edge drawn as a hairline. */
  VNScanEdge e;
  VNScan::SetQuadEdge(&e, q);
  // fCurveCount is taken as the number of forward-difference pieces; the test expects between 2
  // and 32.
  int pieces = e.fCurveCount;
  EXPECT_GE(pieces, 2);
  EXPECT_LE(pieces, 32);
  RecordBlitter pieceLines;
  VNScan::HairQuad(&e, nullptr, &pieceLines);
  EXPECT_EQ(b.Pixels(), pieceLines.Pixels());
  EXPECT_TRUE(b.Pixels().count({0, 0}));
  /* Cubics and an open contour with a close. */
  vnPath c;
  c.MoveTo(0, 0);
  c.CurveTo(30 * kOne, -10 * kOne, 30 * kOne, 40 * kOne, 0, 30 * kOne);
  c.Close();
  RecordBlitter cb;
  VNScan::HairPath(&c, nullptr, &cb);
  // Close adds a line from (0, 30) back to (0, 0), so the pixel (0, 10) comes from that closing
  // line.
  EXPECT_TRUE(cb.Pixels().count({0, 10}));
  ReportLines lines;
  EXPECT_EQ(ThrownBy([&] { VNScan::HairPath(nullptr, nullptr, &cb); }), (vnException{3, 0}));
  vnRegion empty;
  RecordBlitter none;
  // An empty clip region must make no blitter call at all.
  VNScan::HairPath(&c, &empty, &none);
  EXPECT_TRUE(none.calls.empty());
}

}  // namespace vnscan_hairline_test
