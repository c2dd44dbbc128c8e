/*
 * Tests VNScan::FillRect rounding and clipping, and VNScan::FrameRect, through a RecordBlitter
 * that records blitter calls and the pixels they cover. R builds a fixed-point rectangle from
 * doubles, and Box builds the expected half-open pixel set. The frame tests cover zero width, a
 * one-pixel ring in four calls, a frame wide enough to be solid, logged bad parameters, and 2000
 * random frames. Those random frames are compared against a model of a rounded outer box minus a
 * rounded inner box, both unclipped and restricted to a clip.
 */
#include <gtest/gtest.h>

#include <set>

#include "testsupport/testsupport.h"
#include "vnrecord_blitter.h"
#include "vnscan.h"
#include "vntest_util.h"

namespace vnscan_rect_test {

namespace {

const vnFixed kOne = 0x10000;
typedef std::set<std::pair<int, int>> PixelSet;

vnRect R(double l, double t, double r, double b) {
  vnRect q;
  q.Set((vnFixed)(l * kOne), (vnFixed)(t * kOne), (vnFixed)(r * kOne), (vnFixed)(b * kOne));
  return q;
}

// Right and bottom are excluded, so Box(0, 0, 1, 1) is the single pixel (0, 0).
PixelSet Box(int l, int t, int r, int b) {
  PixelSet s;
  for (int y = t; y < b; y++)
    for (int x = l; x < r; x++) s.insert({x, y});
  return s;
}

TEST(ScanRect, FillRounding) {
  // Each expected set matches rounding every edge as floor(v + 0.5). So 0.5..2.5 becomes 1..3,
  // -0.5..0.5 becomes 0..1, and 0.2..0.4 becomes 0..0, which is empty unless minOne forces one
  // pixel.
  struct {
    vnRect r;
    bool minOne;
    PixelSet want;
  } cases[] = {
      {R(0.2, 0.2, 0.4, 0.4), false, {}},
      {R(0.2, 0.2, 0.4, 0.4), true, Box(0, 0, 1, 1)},
      {R(0.4, 0.4, 0.6, 0.6), false, Box(0, 0, 1, 1)},
      {R(0.5, 0.5, 2.5, 2.5), false, Box(1, 1, 3, 3)},
      {R(-0.5, -0.5, 0.5, 0.5), false, Box(0, 0, 1, 1)},
  };
  for (auto &c : cases) {
    RecordBlitter rec;
    VNScan::FillRect(&c.r, nullptr, &rec, c.minOne);
    EXPECT_EQ(rec.Pixels(), c.want);
    // An unclipped rectangle must come out as at most one blitter call.
    EXPECT_LE(rec.calls.size(), 1u);
  }
  // A default-constructed region clips everything away, so nothing is drawn.
  vnRegion empty;
  RecordBlitter rec;
  vnRect r = R(0, 0, 5, 5);
  VNScan::FillRect(&r, &empty, &rec, false);
  EXPECT_TRUE(rec.calls.empty());
  vnRegion holes;
  // The clip is the 5x5 square with the 2x2 block at (1, 1) removed.
  holes.DifferenceRects(vnIntRect{0, 0, 5, 5}, vnIntRect{1, 1, 3, 3});
  VNScan::FillRect(&r, &holes, &rec, false);
  PixelSet want = Box(0, 0, 5, 5);
  for (auto &p : Box(1, 1, 3, 3)) want.erase(p);
  EXPECT_EQ(rec.Pixels(), want);
}

TEST(ScanRect, FrameCases) {
  RecordBlitter none;
  vnRect r = R(10, 10, 20, 20);
  VNScan::FrameRect(&r, 0, 0, nullptr, &none);
  EXPECT_TRUE(none.calls.empty());
  RecordBlitter one;
  // With widths of one pixel, the outer box is 9.5..20.5, which rounds to 10..21. The inner box is
  // 10.5..19.5, which rounds to 11..20. The ring between them needs four calls with no pixel
  // repeated.
  VNScan::FrameRect(&r, kOne, kOne, nullptr, &one);
  PixelSet want = Box(10, 10, 21, 21);
  for (auto &p : Box(11, 11, 20, 20)) want.erase(p);
  EXPECT_EQ(one.Pixels(), want);
  EXPECT_TRUE(one.EachOnce());
  EXPECT_EQ(one.calls.size(), 4u);
  RecordBlitter solid;
  // A width of 12 pixels makes the inner box 16..14, which is empty, so the outer box 4..26 is
  // filled solid.
  VNScan::FrameRect(&r, 12 * kOne, 12 * kOne, nullptr, &solid);
  EXPECT_EQ(solid.Pixels(), Box(4, 4, 26, 26));
  /* A clip covering the frame: direct, at most four rectangles. */
  vnRegion cover(vnIntRect{0, 0, 100, 100});
  RecordBlitter direct;
  VNScan::FrameRect(&r, 2 * kOne, 2 * kOne, &cover, &direct);
  EXPECT_LE(direct.calls.size(), 4u);
  EXPECT_TRUE(direct.EachOnce());
}

TEST(ScanRect, BadParamsReportAndReturn) {
  ReportLines lines;
  RecordBlitter rec;
  vnRect r = R(0, 0, 4, 4);
  // The cases are a null rectangle, a null blitter and a negative width on either axis. Each one
  // returns without throwing, logs the same line and draws nothing.
  VNScan::FrameRect(nullptr, kOne, kOne, nullptr, &rec);
  VNScan::FrameRect(&r, kOne, kOne, nullptr, nullptr);
  VNScan::FrameRect(&r, -kOne, kOne, nullptr, &rec);
  // -1 is the smallest step below zero in fixed point, and it is still rejected.
  VNScan::FrameRect(&r, kOne, -1, nullptr, &rec);
  EXPECT_EQ(lines.lines(), std::vector<std::string>(4, "bad VNScan::FrameRect params: 0"));
  EXPECT_TRUE(rec.calls.empty());
}

/* Seeded frames, unclipped and clipped: every frame pixel exactly once,
** and exactly the clip's share of them. */
TEST(ScanRect, FrameWritesEachPixelOnce) {
  ts::Random rng(31);
  for (int c = 0; c < 2000; c++) {
    vnFixed l = (vnFixed)rng.Range(0, 40 * kOne), t = (vnFixed)rng.Range(0, 40 * kOne);
    vnRect r;
    r.Set(l, t, l + (vnFixed)rng.Range(0, 30 * kOne), t + (vnFixed)rng.Range(0, 30 * kOne));
    vnFixed hs = (vnFixed)rng.Range(0, 8 * kOne), vs = (vnFixed)rng.Range(0, 8 * kOne);
    vnRect outer, inner;
    // The model centres the frame band on the rectangle's edges, half the width outside (hs >> 1)
    // and half inside.
    outer.Set(r.fLeft - (hs >> 1), r.fTop - (vs >> 1), r.fRight + (hs >> 1), r.fBottom + (vs >> 1));
    inner.Set(r.fLeft + (hs >> 1), r.fTop + (vs >> 1), r.fRight - (hs >> 1), r.fBottom - (vs >> 1));
    vnIntRect oi, ii;
    outer.Round(&oi);
    inner.Round(&ii);
    PixelSet want;
    // When the inner box rounds to empty, the whole outer box is expected.
    if (ii.fLeft >= ii.fRight || ii.fTop >= ii.fBottom) {
      want = Box(oi.fLeft, oi.fTop, oi.fRight, oi.fBottom);
    } else if (!(ii == oi)) {
      want = Box(oi.fLeft, oi.fTop, oi.fRight, oi.fBottom);
      for (auto &p : Box(ii.fLeft, ii.fTop, ii.fRight, ii.fBottom)) want.erase(p);
    }
    RecordBlitter rec;
    VNScan::FrameRect(&r, hs, vs, nullptr, &rec);
    ASSERT_EQ(rec.Pixels(), want) << c;
    ASSERT_TRUE(rec.EachOnce()) << c;

    vnRegion clip;
    // The two bands have y ranges of 20..40 and 35..50, so they may overlap or leave a gap between
    // them.
    clip.UnionRects(vnIntRect{(int)rng.Range(-5, 30), (int)rng.Range(-5, 30), (int)rng.Range(30, 80), (int)rng.Range(20, 40)},
                    vnIntRect{(int)rng.Range(-5, 30), (int)rng.Range(35, 50), (int)rng.Range(30, 80), (int)rng.Range(50, 80)});
    RecordBlitter clipped;
    VNScan::FrameRect(&r, hs, vs, &clip, &clipped);
    PixelSet wantClipped;
    // The clipped expectation is the unclipped set intersected with the clip. Together with
    // EachOnce, this means overlapping clip bands must not make any pixel be written twice.
    for (auto &p : want)
      if (clip.ContainsPoint(p.first, p.second)) wantClipped.insert(p);
    ASSERT_EQ(clipped.Pixels(), wantClipped) << c;
    ASSERT_TRUE(clipped.EachOnce()) << c;
  }
}

}  // namespace

}  // namespace vnscan_rect_test
