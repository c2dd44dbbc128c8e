/*
 * Checks that VNScan::FillQuadralateral paints exactly what VNScan::FillPath paints for the same
 * four corners. Both routes write into a SpanList, and the two span vectors are compared directly.
 * P turns doubles into 16.16 fixed point. The first test covers a square, a sliver that misses
 * every pixel row, a diamond and an uneven shape, plus the report for a null corner array. The
 * second test compares 10000 random transformed rectangles, and also clips every tenth one.
 */
#include <gtest/gtest.h>

#include <vector>

#include "testsupport/testsupport.h"
#include "vnmatrix.h"
#include "vnpath.h"
#include "vnrecord_blitter.h"
#include "vnscan.h"
#include "vntest_util.h"

namespace vnscan_quad_test {

namespace {

// One pixel in 16.16 fixed point; 0x10000 is 65536.
const vnFixed kOne = 0x10000;

/* Spans as (y, x, width) triples; both fills emit rows top-down and spans
** left to right, so equal pixels mean equal lists. */
struct SpanList : vnGBlitter {
  // Each span adds three entries in the order y, x, w, so two fills compare equal only when their
  // spans come in the same order.
  void BlitH(int32_t y, int32_t x, int32_t w) override {
    v.push_back(y);
    v.push_back(x);
    v.push_back(w);
  }
  std::vector<int32_t> v;
};

std::vector<int32_t> Quad(const vnPoint q[4], const vnRegion *clip) {
  SpanList s;
  VNScan::FillQuadralateral(q, clip, &s);
  return s.v;
}

std::vector<int32_t> AsPath(const vnPoint q[4], const vnRegion *clip) {
  vnPath p;
  // Passing true closes the polygon, so the path fill sees the same four edges as the quad fill.
  p.AddPoly(4, q, true);
  SpanList s;
  VNScan::FillPath(&p, clip, &s);
  return s.v;
}

// The cast truncates: P(0.6, 0) gives x = 0.6 * 65536 = 39321.6, stored as 39321.
vnPoint P(double x, double y) { return {(vnFixed)(x * kOne), (vnFixed)(y * kOne)}; }

TEST(FillQuad, SquareDiamondAndFlatSides) {
  vnPoint square[4] = {P(0, 0), P(4, 0), P(4, 4), P(0, 4)};
  RecordBlitter rec;
  VNScan::FillQuadralateral(square, nullptr, &rec);
  std::set<std::pair<int, int>> want;
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++) want.insert({x, y});
  EXPECT_EQ(rec.Pixels(), want);
  EXPECT_EQ(Quad(square, nullptr), AsPath(square, nullptr));
  // Every y lies between 0.6 and 1.4, so the shape reaches neither of the row centres 0.5 and 1.5,
  // and no BlitH call is expected.
  vnPoint flat[4] = {P(0, 0.6), P(4, 0.7), P(5, 1.4), P(1, 1.2)};
  RecordBlitter none;
  VNScan::FillQuadralateral(flat, nullptr, &none);
  EXPECT_TRUE(none.calls.empty());
  vnPoint diamond[4] = {P(2, 0), P(4, 2), P(2, 4), P(0, 2)};
  EXPECT_EQ(Quad(diamond, nullptr), AsPath(diamond, nullptr));
  vnPoint flatTop[4] = {P(1, 1), P(9, 1), P(12, 9), P(0, 5)};
  EXPECT_EQ(Quad(flatTop, nullptr), AsPath(flatTop, nullptr));
  ReportLines lines;
  // A null corner array must both throw and log a "bad params" line, which ReportLines collects.
  EXPECT_EQ(ThrownBy([&] { VNScan::FillQuadralateral(nullptr, nullptr, &rec); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines().at(0), "bad params"));
}

/* 10^4 seeded rotated or skewed rectangles: the same pixels as the path
** fill, unclipped and clipped.  Corners are on the 1/256 grid, where the
** path fill's end-point rounding changes nothing. */
TEST(FillQuad, SeededTransformedRectanglesMatchPathFill) {
  // The fixed seed makes a failing case number c repeatable.
  ts::Random rng(1357);
  int drawn = 0;
  for (int c = 0; c < 10000; c++) {
    vnMatrix m;
    m.SetRotate((vnFixed)rng.Range(-180 * kOne, 180 * kOne), (vnFixed)rng.Range(0, 100 * kOne),
                (vnFixed)rng.Range(0, 100 * kOne));
    if (rng.Bool()) m.Skew((vnFixed)rng.Range(-kOne, kOne), (vnFixed)rng.Range(-kOne / 2, kOne / 2));
    vnRect r;
    vnFixed l = (vnFixed)rng.Range(0, 100 * kOne), t = (vnFixed)rng.Range(0, 100 * kOne);
    // The width or height may be 0, so degenerate rectangles occur and both fills must agree on
    // them as well.
    r.Set(l, t, l + (vnFixed)rng.Range(0, 60 * kOne), t + (vnFixed)rng.Range(0, 60 * kOne));
    vnPoint q[4];
    r.ToQuad(q);
    m.MapPoints(4, q, q);
    for (vnPoint &p : q) {
      // Clearing the low 8 bits snaps a coordinate down to the grid, e.g. 0x12345 becomes 0x12300.
      // The clamp bounds are whole pixels, so the clamp keeps values on the grid.
      p.fX = std::clamp(p.fX & ~255, -30 * kOne, 150 * kOne);
      p.fY = std::clamp(p.fY & ~255, -30 * kOne, 150 * kOne);
    }
    std::vector<int32_t> spans = Quad(q, nullptr);
    // Counting the non-empty fills, checked against 8000 at the end, keeps the test from passing
    // on fills that draw nothing.
    drawn += !spans.empty();
    ASSERT_EQ(spans, AsPath(q, nullptr)) << c;
    if (c % 10) continue;
    vnRegion rect(vnIntRect{(int)rng.Range(-10, 50), (int)rng.Range(-10, 50), (int)rng.Range(51, 140), (int)rng.Range(51, 140)});
    vnRegion complex;
    // The XOR of two overlapping squares gives a clip that is not a single rectangle.
    complex.XorRects(vnIntRect{0, 0, 80, 80}, vnIntRect{(int)rng.Range(10, 60), (int)rng.Range(10, 60), 120, 120});
    ASSERT_EQ(Quad(q, &rect), AsPath(q, &rect)) << c;
    ASSERT_EQ(Quad(q, &complex), AsPath(q, &complex)) << c;
  }
  EXPECT_GT(drawn, 8000);
}

}  // namespace

}  // namespace vnscan_quad_test
