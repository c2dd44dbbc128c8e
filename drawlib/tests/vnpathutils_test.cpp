/*
 * Tests for vnPath building (rectangles, polygons, ovals, circles, round rectangles, arcs,
 * quadratic contours), its segment masks and its Flatten/Unflatten round trip. Coordinates are
 * vnFixed values built by multiplying integers by kOne, so 100 * kOne is 6553600. ExpectPath
 * compares a path's verb and point arrays one by one against expected lists. The verbs seen here
 * are 1 after a move, 2 for a line, 3 for a quadratic, 4 for a cubic and 5 for a close. A closed
 * contour also gets a line back to its first point before the 5.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "testsupport/testsupport.h"
#include "vnpath.h"

namespace vnpathutils_test {

namespace {

// One unit in vnFixed; R and every expected coordinate scale integers by this.
const vnFixed kOne = 0x10000;

struct Pt {
  int32_t x, y;
};

// Builds a rectangle from integer edges, each scaled by kOne.
vnRect R(int l, int t, int r, int b) {
  vnRect rect;
  rect.Set(l * kOne, t * kOne, r * kOne, b * kOne);
  return rect;
}

// Discards debug text so that tests expecting a vnException print nothing.
void QuietSink(const char *) {}

// The ASSERT on each count returns from this helper before any index could pass the end of the
// path's arrays.
void ExpectPath(const vnPath &p, const std::vector<uint8_t> &verbs, const std::vector<Pt> &pts) {
  ASSERT_EQ(p.CountVerbs(), (int)verbs.size());
  for (size_t i = 0; i < verbs.size(); i++) EXPECT_EQ(p.Verbs()[i], verbs[i]) << "verb " << i;
  ASSERT_EQ(p.CountPoints(), (int)pts.size());
  for (size_t i = 0; i < pts.size(); i++) {
    EXPECT_EQ(p.Points()[i].fX, pts[i].x) << "point " << i;
    EXPECT_EQ(p.Points()[i].fY, pts[i].y) << "point " << i;
  }
}

TEST(PathBuild, AddRectBothDirections) {
  vnRect r = R(0, 0, 10, 20);
  vnPath fwd, rev;
  fwd.AddRect(&r);
  // With the flag set the rectangle starts at the bottom-left corner, (0, Y), and runs the other
  // way round.
  rev.AddRect(&r, true);
  const int32_t X = 10 * kOne, Y = 20 * kOne;
  ExpectPath(fwd, {1, 2, 2, 2, 5}, {{0, 0}, {X, 0}, {X, Y}, {0, Y}});
  ExpectPath(rev, {1, 2, 2, 2, 5}, {{0, Y}, {X, Y}, {X, 0}, {0, 0}});
  vnPath none;
  // A null rectangle or oval adds nothing.
  none.AddRect(nullptr);
  none.AddOval(nullptr);
  EXPECT_TRUE(none.IsEmpty());
}

TEST(PathBuild, AddPolyOfOnePointAddsNothing) {
  vnPoint pt;
  pt.Set(kOne, kOne);
  vnPath p;
  // A closed polygon of one point leaves no contour at all, not even a pending move.
  p.AddPoly(1, &pt, true);
  EXPECT_TRUE(p.IsEmpty());
  EXPECT_EQ(p.ContourPts(), 0u);
  p.AddPoly(1, &pt, false);
  EXPECT_EQ(p.ContourPts(), 1u) << "the move stays pending";
  // A count of zero or a null point array adds nothing.
  p.AddPoly(0, &pt, true);
  p.AddPoly(3, nullptr, true);
  EXPECT_TRUE(p.IsEmpty());
}

TEST(PathBuild, AddPathCarriesClosingLine) {
  vnPath src;
  src.MoveTo(0, 0);
  src.LineTo(kOne, 0);
  src.LineTo(kOne, kOne);
  src.Close();
  src.MoveTo(5 * kOne, 0);
  src.CurveTo(6 * kOne, 0, 7 * kOne, 0, 8 * kOne, kOne);
  vnPath p;
  p.AddPath(src);
  // The three 2s are the two LineTo calls plus the line that Close adds back to (0, 0).
  ExpectPath(p, {1, 2, 2, 2, 5, 1, 4},
             {{0, 0}, {kOne, 0}, {kOne, kOne}, {0, 0}, {5 * kOne, 0}, {6 * kOne, 0}, {7 * kOne, 0}, {8 * kOne, kOne}});
  // Appending a path to itself doubles its 7 verbs to 14.
  p.AddPath(p);
  EXPECT_EQ(p.CountVerbs(), 14);
  vnPath empty;
  p.AddPath(empty);
  EXPECT_EQ(p.CountVerbs(), 14);
}

/* Eight quadratics of the 100 x 100 oval, worked out by hand from the
** constants 23170 and 13573: dx = dy = 2317000, ex = ey = 1357300. */
const std::vector<Pt> kOval = {
    {0, 3276800},       {0, 1919500},       {959800, 959800},   {1919500, 0},       {3276800, 0},
    {4634100, 0},       {5593800, 959800},  {6553600, 1919500}, {6553600, 3276800}, {6553600, 4634100},
    {5593800, 5593800}, {4634100, 6553600}, {3276800, 6553600}, {1919500, 6553600}, {959800, 5593800},
    {0, 4634100},       {0, 3276800}};

TEST(PathBuild, AddOval) {
  vnRect r = R(0, 0, 100, 100);
  vnPath p;
  p.AddOval(&r);
  ExpectPath(p, {1, 3, 3, 3, 3, 3, 3, 3, 3, 5}, kOval);
  /* The on-curve points between quadratics lie on the circle within 0.1%
  ** of the radius; the curves themselves bulge by at most the 0.31% inherent in a
  ** quadratic per 45 degrees (at their own mid-points, t = 1/2). */
  const double c = 50.0 * kOne, radius = 50.0 * kOne;
  // Each quadratic i uses points 2i (start), 2i + 1 (control) and 2i + 2 (end).
  const vnPoint *pt = p.Points();
  for (int i = 0; i < 8; i++) {
    const vnPoint *q = pt + 2 * i;
    EXPECT_NEAR(std::hypot(q[2].fX - c, q[2].fY - c), radius, radius * 0.001) << "on-curve " << i;
    // A quadratic's point at t = 1/2 is (P0 + 2 P1 + P2) / 4.
    double mx = (q[0].fX + 2.0 * q[1].fX + q[2].fX) / 4, my = (q[0].fY + 2.0 * q[1].fY + q[2].fY) / 4;
    EXPECT_NEAR(std::hypot(mx - c, my - c), radius, radius * 0.0032) << "quad " << i;
  }
  vnPath rev;
  rev.AddOval(&r, true);
  ASSERT_EQ(rev.CountPoints(), 17);
  /* The reverse oval visits the same points in the opposite order. */
  for (int i = 0; i < 17; i++) {
    // Point i of the reverse oval is point 16 - i of the forward one.
    EXPECT_EQ(rev.Points()[i].fX, kOval[16 - i].x) << i;
    EXPECT_EQ(rev.Points()[i].fY, kOval[16 - i].y) << i;
  }
}

TEST(PathBuild, AddCircle) {
  vnPath tiny, neg, pos;
  // A radius of 8 raw units, or -8, adds nothing.
  tiny.AddCircle(0, 0, 8);
  tiny.AddCircle(0, 0, -8);
  EXPECT_TRUE(tiny.IsEmpty());
  neg.AddCircle(50 * kOne, 50 * kOne, -50 * kOne);
  pos.AddCircle(50 * kOne, 50 * kOne, 50 * kOne);
  // A negative radius gives the same path as its magnitude.
  EXPECT_TRUE(neg == pos);
  // A circle of radius 50 about (50, 50) matches AddOval of the 100 x 100 rectangle.
  ExpectPath(pos, {1, 3, 3, 3, 3, 3, 3, 3, 3, 5}, kOval);
}

TEST(PathBuild, AddRoundRect) {
  vnRect r = R(0, 0, 100, 50);
  vnPath small, rect, oval, ovalRef;
  // A radius of 5 raw units, like a negative one below, gives a plain rectangle.
  small.AddRoundRect(&r, 5, 20 * kOne);
  rect.AddRect(&r);
  EXPECT_TRUE(small == rect);
  // Radii equal to the full width and height give the same path as AddOval.
  oval.AddRoundRect(&r, 100 * kOne, 50 * kOne);
  ovalRef.AddOval(&r);
  EXPECT_TRUE(oval == ovalRef);
  vnPath negative;
  negative.AddRoundRect(&r, -3, 20 * kOne);
  EXPECT_TRUE(negative == rect);

  vnPath rr;
  rr.AddRoundRect(&r, 10 * kOne, 10 * kOne);
  const int32_t k = vnFixMul(10 * kOne, 36194);
  const int32_t X = 100 * kOne, Y = 50 * kOne, T = 10 * kOne;
  // The path starts at (X - T, 0). Each corner is a cubic whose control points sit k from its
  // ends, with lines between corners and a closing line back to the start.
  ExpectPath(rr, {1, 4, 2, 4, 2, 4, 2, 4, 2, 5},
             {{X - T, 0}, {X - T + k, 0}, {X, T - k}, {X, T},
              {X, Y - T}, {X, Y - T + k}, {X - T + k, Y}, {X - T, Y},
              {T, Y}, {T - k, Y}, {0, Y - T + k}, {0, Y - T},
              {0, T}, {0, T - k}, {T - k, 0}, {T, 0},
              {X - T, 0}});

  /* Radii between half and all of the size: the straight edges run
  ** backwards and the outline crosses itself; that shape is what is drawn. */
  vnPath crossing;
  crossing.AddRoundRect(&r, 80 * kOne, 40 * kOne);
  // With radius 80 on width 100 the first point is at X - 80 = 20, and point 8, the corner end at
  // (T, Y), lies at 80.
  EXPECT_EQ(crossing.Points()[0].fX, 20 * kOne);
  EXPECT_EQ(crossing.Points()[8].fX, 80 * kOne);
  vnDebugSink old = vnSetDebugSink(QuietSink);
  // A null rectangle throws; the quiet sink is swapped in and the old sink restored afterwards.
  EXPECT_THROW(crossing.AddRoundRect(nullptr, kOne, kOne), vnException);
  vnSetDebugSink(old);
}

TEST(PathBuild, AddArc) {
  vnRect r = R(0, 0, 100, 100);
  struct {
    const char *name;
    int start, sweep;
    bool wedge;
    std::vector<uint8_t> verbs;
    std::vector<Pt> pts;
  } cases[] = {
      {"0/90", 0, 90, false, {1, 3, 3},
       {{3276800, 0}, {4640000, 0}, {5596800, 956800}, {6553600, 1913600}, {6553600, 3276800}}},
      {"-90", 0, -90, false, {1, 3, 3},
       {{3276800, 0}, {1913600, 0}, {956800, 956800}, {0, 1913600}, {0, 3276800}}},
      {"360", 30, 360, true, {1, 3, 3, 3, 3, 3, 3, 3, 3, 5}, kOval},
      {"0", 45, 0, true, {}, {}},
      {"wedge", 0, 90, true, {1, 3, 3, 2, 5},
       {{3276800, 0}, {4640000, 0}, {5596800, 956800}, {6553600, 1913600}, {6553600, 3276800}, {3276800, 3276800}}},
      {"45/200", 45, 200, false, {1, 3, 3, 3, 3, 3},
       {{5586700, 952650}, {6438050, 1798750}, {6544200, 2984175}, {6650350, 4169600}, {5962900, 5153525},
        {5275450, 6137450}, {4125850, 6445500}, {2976250, 6753550}, {1896525, 6252775}, {816800, 5752000},
        {308450, 4664650}}},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    vnPath p;
    p.AddArc(&r, c.start * kOne, c.sweep * kOne, c.wedge);
    ExpectPath(p, c.verbs, c.pts);
    /* On-curve points lie on the circle (within the sine table's step). */
    for (int i = 0; i < p.CountPoints(); i += 2) {
      // The wedge's last point is the centre, not on the circle, so it is skipped.
      if (c.wedge && i == p.CountPoints() - 1) break;
      double d = std::hypot(p.Points()[i].fX - 50.0 * kOne, p.Points()[i].fY - 50.0 * kOne);
      EXPECT_NEAR(d, 50.0 * kOne, 0.25 * kOne) << i;
    }
  }
  vnPath open;
  open.AddArc(&r, 0, 90 * kOne, false);
  // With no close the contour keeps its 5 points.
  EXPECT_EQ(open.ContourPts(), 5u) << "an arc stays open";
  vnPath a, b;
  a.AddArc(&r, 370 * kOne, 90 * kOne, false);
  b.AddArc(&r, 10 * kOne, 90 * kOne, false);
  // Start angles that differ by 360 give the same path.
  EXPECT_TRUE(a == b);
}

TEST(PathBuild, AddQuadContour) {
  vnPoint pts[3];
  pts[0].Set(0, 0);
  pts[1].Set(10 * kOne, 10 * kOne);
  pts[2].Set(20 * kOne, 0);
  uint8_t on[3] = {1, 0, 1};
  vnPath p;
  p.AddQuadContour(3, pts, on, true);
  // On, off, on gives one quadratic, then the closing line back to (0, 0).
  ExpectPath(p, {1, 3, 2, 5}, {{0, 0}, {10 * kOne, 10 * kOne}, {20 * kOne, 0}, {0, 0}});

  /* All off-curve: starts and ends at implied mid-points. */
  vnPoint sq[4];
  sq[0].Set(0, 0);
  sq[1].Set(10 * kOne, 0);
  sq[2].Set(10 * kOne, 10 * kOne);
  sq[3].Set(0, 10 * kOne);
  uint8_t off[4] = {0, 0, 0, 0};
  vnPath q;
  q.AddQuadContour(4, sq, off, true);
  const int32_t F = 5 * kOne, T = 10 * kOne;
  // The start (F, 0) is the mid-point of the first two points. Each later point becomes a control
  // point followed by a mid-point, so the last control is point 0 and the path ends back at (F, 0)
  // without a closing line.
  ExpectPath(q, {1, 3, 3, 3, 3, 5},
             {{F, 0}, {T, 0}, {T, F}, {T, T}, {F, T}, {0, T}, {0, F}, {0, 0}, {F, 0}});

  /* Open: an on-curve polyline without a close. */
  uint8_t allOn[4] = {1, 1, 1, 1};
  vnPath o;
  o.AddQuadContour(4, sq, allOn, false);
  ExpectPath(o, {1, 2, 2, 2}, {{0, 0}, {T, 0}, {T, T}, {0, T}});
}

TEST(PathBuild, AddQuadContourWithFewerThanTwoPointsReadsNothingBeyond) {
  /* Exactly sized heap arrays: ASan reports any read past the count. */
  for (int count = 0; count < 2; count++) {
    // For a count of 0 one element is still allocated, so the pointers are valid while nothing may
    // be read.
    vnPoint *pts = (vnPoint *)std::malloc(sizeof(vnPoint) * (size_t)(count ? count : 1));
    uint8_t *on = (uint8_t *)std::malloc((size_t)(count ? count : 1));
    pts[0].Set(kOne, kOne);
    on[0] = 0;
    vnPath p;
    p.AddQuadContour(count, pts, on, true);
    EXPECT_TRUE(p.IsEmpty());
    EXPECT_EQ(p.ContourPts(), 0u);
    std::free(pts);
    std::free(on);
  }
  vnPoint two[2];
  two[0].Set(0, 0);
  two[1].Set(kOne, 0);
  uint8_t on2[2] = {1, 1};
  vnPath p;
  p.AddQuadContour(2, two, on2, true);
  // Two on-curve points make a line and a closing line.
  ExpectPath(p, {1, 2, 2, 5}, {{0, 0}, {kOne, 0}, {0, 0}});
}

TEST(PathBuild, SegmentMasks) {
  vnPath p;
  EXPECT_EQ(p.GetSegmentMasks(), 0u);
  p.MoveTo(0, 0);
  p.LineTo(kOne, 0);
  EXPECT_EQ(p.GetSegmentMasks(), 1u);
  p.CurveTo(0, 0, 0, 0, kOne, kOne);
  // The line bit is 1 and a cubic adds 4; the quadratic below adds 2, giving 7.
  EXPECT_EQ(p.GetSegmentMasks(), 5u);
  p.QuadTo(0, 0, kOne, 0);
  p.Close();
  EXPECT_EQ(p.GetSegmentMasks(), 7u);
}

vnPath RandomPath(ts::Random &rnd) {
  // The constructor argument is the fill rule, which Flatten must also carry.
  vnPath p((int32_t)rnd.Range(0, 1));
  int contours = (int)rnd.Range(0, 4);
  for (int c = 0; c < contours; c++) {
    // Coordinates up to 30000 * kOne = 1966080000 in size still fit in vnFixed.
    auto coord = [&]() { return (vnFixed)rnd.Range(-30000 * (int64_t)kOne, 30000 * (int64_t)kOne); };
    p.MoveTo(coord(), coord());
    int segs = (int)rnd.Range(0, 6);
    for (int s = 0; s < segs; s++) {
      switch (rnd.Range(0, 2)) {
        case 0: p.LineTo(coord(), coord()); break;
        case 1: p.QuadTo(coord(), coord(), coord(), coord()); break;
        default: p.CurveTo(coord(), coord(), coord(), coord(), coord(), coord()); break;
      }
    }
    if (rnd.Bool()) p.Close();
  }
  return p;
}

TEST(PathBuild, FlattenRoundTrip) {
  // A fixed seed makes every run build the same 1000 paths.
  ts::Random rnd(0xF1A7);
  for (int iter = 0; iter < 1000; iter++) {
    vnPath p = RandomPath(rnd);
    // A null buffer only reports the size: 8 bytes per point, 1 per verb and 24 for the header, so
    // a rectangle takes 32 + 5 + 24 = 61.
    uint32_t size = p.Flatten(nullptr);
    ASSERT_EQ(size, (uint32_t)(8 * p.CountPoints() + p.CountVerbs() + 24)) << iter;
    /* At an odd offset, exactly sized, so the unaligned fields and the
    ** length are both exercised. */
    std::vector<uint8_t> storage(size + 1, 0xCD);
    uint8_t *buf = storage.data() + 1;
    EXPECT_EQ(p.Flatten(buf), size);
    vnPath q;
    // q starts with content of its own, so the check below shows that Unflatten replaces it.
    q.MoveTo(kOne, kOne);
    q.LineTo(2 * kOne, kOne);
    const uint8_t *cur = buf;
    q.Unflatten(&cur);
    // Unflatten advances the cursor by exactly the flattened size.
    EXPECT_EQ(cur, buf + size) << iter;
    ASSERT_TRUE(q == p) << iter;
  }
}

TEST(PathBuild, FlattenEmptyPath) {
  // Fill rule 1 and only a pending move, with no verbs or points.
  vnPath p(1);
  p.MoveTo(3 * kOne, 4 * kOne);
  uint8_t buf[24];
  ASSERT_EQ(p.Flatten(buf), 24u);
  vnPath q;
  const uint8_t *cur = buf;
  q.Unflatten(&cur);
  EXPECT_TRUE(q.IsEmpty());
  // The pending move and its point count survive the round trip even though the path is empty.
  EXPECT_EQ(q.PendingMoveTo().fX, 3 * kOne);
  EXPECT_EQ(q.PendingMoveTo().fY, 4 * kOne);
  EXPECT_EQ(q.ContourPts(), 1u);
  EXPECT_EQ(q.GetFillRule(), 1);
  /* Field layout: counts, then fMoveTo, fContourPts, fFillRule. */
  uint32_t w[6];
  std::memcpy(w, buf, 24);
  EXPECT_EQ(w[0], 0u);
  EXPECT_EQ(w[1], 0u);
  EXPECT_EQ(w[2], (uint32_t)(3 * kOne));
  EXPECT_EQ(w[3], (uint32_t)(4 * kOne));
  EXPECT_EQ(w[4], 1u);
  EXPECT_EQ(w[5], 1u);

  vnDebugSink old = vnSetDebugSink(QuietSink);
  // Both a null cursor and a cursor that points to null throw.
  EXPECT_THROW(q.Unflatten(nullptr), vnException);
  const uint8_t *nil = nullptr;
  EXPECT_THROW(q.Unflatten(&nil), vnException);
  vnSetDebugSink(old);
}

TEST(PathBuild, PointBuffer) {
  vnPointBuffer b(5);
  EXPECT_EQ(b.Count(), 5);
  b.Points()[4].Set(1, 2);
  EXPECT_EQ(b.Points()[4].fY, 2);
  // A buffer of zero points is allowed and reports a count of 0.
  vnPointBuffer empty(0);
  EXPECT_EQ(empty.Count(), 0);
}

}  // namespace

}  // namespace vnpathutils_test
