/*
** Pixel exactness of the path fill where the polygon tests cannot reach:
** the forward-difference steps of quadratic and cubic edges, the rounding
** of every piece's end points to 1/256 pixel (which the quadrilateral fill
** does not do), and the culling of curves that lie wholly outside a
** rectangular clip.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "testsupport/testsupport.h"
#include "vngrid_blitter.h"
#include "vnpath.h"
#include "vnregion.h"
#include "vnscan.h"

namespace vnscan_curve_steps_test {

namespace {

const vnFixed kOne = 0x10000;
const int G = -8, GW = 96; /* pixels [-8, 88) */

struct Pt {
  int64_t x, y;
};

std::vector<int> Fill(const vnPath &p, const vnRegion *clip = nullptr) {
  GridBlitter g(G, G, GW, GW);
  VNScan::FillPath(&p, clip, &g);
  EXPECT_FALSE(g.outside);
  EXPECT_FALSE(g.unordered);
  EXPECT_TRUE(g.EachAtMostOnce());
  return g.count;
}

int Shift(int64_t n) { return n <= 1 ? 1 : n < 4 ? 2 : n < 16 ? 3 : n < 64 ? 4 : 5; }

/* The sample points of one y-monotonic curve edge, from its upper end to
** its lower end, stepped by the documented forward differences.  Each
** next y is kept within [current y, end y]. */
std::vector<Pt> QuadSamples(Pt p0, Pt p1, Pt p2) {
  if (p0.y > p2.y) std::swap(p0, p2);
  p1.y = std::clamp(p1.y, p0.y, p2.y);
  int64_t dist = std::max(std::llabs(2 * p1.x - p0.x - p2.x), std::llabs(2 * p1.y - p0.y - p2.y));
  int s = Shift((dist + 0x20000) >> 18);
  int64_t ax = p0.x - 2 * p1.x + p2.x, ay = p0.y - 2 * p1.y + p2.y;
  int64_t dx = (ax >> s) + 2 * (p1.x - p0.x), dy = (ay >> s) + 2 * (p1.y - p0.y);
  int64_t ddx = ax >> (s - 1), ddy = ay >> (s - 1);
  std::vector<Pt> out = {p0};
  Pt cur = p0;
  for (int count = 1 << s; count > 0;) {
    Pt next;
    if (--count == 0) {
      next = p2;
    } else {
      next = {cur.x + (dx >> s), cur.y + (dy >> s)};
      dx += ddx;
      dy += ddy;
    }
    next.y = std::clamp(next.y, cur.y, p2.y);
    out.push_back(next);
    cur = next;
  }
  return out;
}

std::vector<Pt> CubicSamples(Pt p0, Pt p1, Pt p2, Pt p3) {
  if (p0.y > p3.y) {
    std::swap(p0, p3);
    std::swap(p1, p2);
  }
  auto px = [](int64_t v) { return v >> 16; };
  int64_t d1 = px(p0.x - p1.x) * px(p3.y - p1.y) - px(p0.y - p1.y) * px(p3.x - p1.x);
  int64_t d2 = px(p0.x - p2.x) * px(p3.y - p2.y) - px(p0.y - p2.y) * px(p3.x - p2.x);
  int s = Shift(std::max(std::llabs(d1), std::llabs(d2)));
  struct Diff {
    int64_t d, dd, ddd;
  };
  auto setup = [s](int64_t c0, int64_t c1, int64_t c2, int64_t c3) {
    int64_t bc = 3 * (c1 - c0), ac = 6 * (c0 - 2 * c1 + c2);
    int64_t c = ((c3 - c0) + 3 * (c1 - c2)) >> (s - 1);
    return Diff{bc + ((ac + c) >> (s + 1)), ac + 3 * c, 3 * c};
  };
  Diff X = setup(p0.x, p1.x, p2.x, p3.x), Y = setup(p0.y, p1.y, p2.y, p3.y);
  std::vector<Pt> out = {p0};
  Pt cur = p0;
  for (int count = -(1 << s); count < 0;) {
    Pt next;
    if (++count == 0) {
      next = p3;
    } else {
      next = {cur.x + (X.d >> s), cur.y + (Y.d >> s)};
      X.d += X.dd >> s;
      Y.d += Y.dd >> s;
      X.dd += X.ddd;
      Y.dd += Y.ddd;
    }
    next.y = std::clamp(next.y, cur.y, p3.y);
    out.push_back(next);
    cur = next;
  }
  return out;
}

/* The curve from a to b closed through two points far left, once as the
** curve and once as the polyline of its samples (in path order). */
void CurveAndPolyline(const std::vector<Pt> &ctrl, bool evenOdd, vnPath *curve, vnPath *poly) {
  Pt a = ctrl.front(), b = ctrl.back();
  std::vector<Pt> s = ctrl.size() == 3 ? QuadSamples(ctrl[0], ctrl[1], ctrl[2])
                                       : CubicSamples(ctrl[0], ctrl[1], ctrl[2], ctrl[3]);
  if (a.y > b.y) std::reverse(s.begin(), s.end());
  for (vnPath *p : {curve, poly}) {
    p->Reset();
    if (evenOdd) p->SetFillRule(1);
    p->MoveTo((vnFixed)a.x, (vnFixed)a.y);
  }
  if (ctrl.size() == 3)
    curve->QuadTo((vnFixed)ctrl[1].x, (vnFixed)ctrl[1].y, (vnFixed)b.x, (vnFixed)b.y);
  else
    curve->CurveTo((vnFixed)ctrl[1].x, (vnFixed)ctrl[1].y, (vnFixed)ctrl[2].x, (vnFixed)ctrl[2].y, (vnFixed)b.x,
                   (vnFixed)b.y);
  for (size_t i = 1; i < s.size(); i++) poly->LineTo((vnFixed)s[i].x, (vnFixed)s[i].y);
  for (vnPath *p : {curve, poly}) {
    p->LineTo(-6 * kOne, (vnFixed)b.y);
    p->LineTo(-6 * kOne, (vnFixed)a.y);
    p->Close();
  }
}

/* Seeded y-monotonic quadratics and cubics (no chop at a y extremum, so
** one edge each) fill exactly like the polyline of their forward-difference
** samples: the number of pieces and every step are as documented. */
TEST(FillPathCurves, StepsMatchForwardDifferences) {
  ts::Random rng(777);
  int mismatches = 0;
  for (int c = 0; c < 3000 && mismatches < 5; c++) {
    bool cubic = rng.Bool();
    int n = cubic ? 4 : 3;
    /* y strictly increasing through the control points: monotonic. */
    std::vector<int64_t> ys;
    int64_t spread = rng.Range(1, 4) == 1 ? 4 * kOne : 80 * kOne;
    for (int i = 0; i < n; i++) ys.push_back(rng.Range(0, (int32_t)spread));
    std::sort(ys.begin(), ys.end());
    for (int i = 1; i < n; i++)
      if (ys[i] <= ys[i - 1]) ys[i] = ys[i - 1] + 1;
    std::vector<Pt> ctrl;
    for (int i = 0; i < n; i++) ctrl.push_back({rng.Range(0, 80 * kOne), ys[i]});
    if (rng.Bool()) std::reverse(ctrl.begin(), ctrl.end()); /* running up */
    bool eo = rng.Bool();
    vnPath curve, poly;
    CurveAndPolyline(ctrl, eo, &curve, &poly);
    if (Fill(curve) != Fill(poly)) {
      ADD_FAILURE() << (cubic ? "cubic " : "quadratic ") << c;
      mismatches++;
    }
  }
}

/* The shift follows the curve's bend: a straight quadratic is stepped in
** 2 pieces, a strongly bent one in 32. */
TEST(FillPathCurves, PieceCountFollowsTheBend) {
  EXPECT_EQ(QuadSamples({0, 0}, {kOne, kOne}, {2 * kOne, 2 * kOne}).size(), 3u);
  EXPECT_EQ(QuadSamples({0, 0}, {80 * kOne, 40 * kOne}, {0, 80 * kOne}).size(), 17u);
  EXPECT_EQ(QuadSamples({0, 0}, {130 * kOne, 40 * kOne}, {0, 80 * kOne}).size(), 33u);
  vnPath curve, poly;
  CurveAndPolyline({{0, 0}, {130 * kOne, 40 * kOne}, {0, 80 * kOne}}, false, &curve, &poly);
  std::vector<int> got = Fill(curve);
  EXPECT_EQ(got, Fill(poly));
  /* The apex of the parabola is x = 65 at y = 40. */
  int right = G - 1;
  for (int x = 0; x < GW; x++)
    if (got[(40 - G) * GW + x]) right = x + G;
  EXPECT_EQ(right, 64);
}

std::vector<int> Box(int l, int t, int r, int b) {
  std::vector<int> v(GW * GW, 0);
  for (int y = t; y < b; y++)
    for (int x = l; x < r; x++) v[(y - G) * GW + (x - G)] = 1;
  return v;
}

vnPath Square(vnFixed lo, vnFixed hi) {
  vnPath p;
  p.MoveTo(lo, lo);
  p.LineTo(hi, lo);
  p.LineTo(hi, hi);
  p.LineTo(lo, hi);
  p.Close();
  return p;
}

/* Path pieces have their end points rounded to 1/256 pixel before the
** centre rule: a side 1/512 pixel before a centre moves onto it. */
TEST(FillPathRounding, EndPointsRoundTo256ths) {
  struct {
    vnFixed lo, hi;
    int l, r; /* the box filled, rows as columns */
  } cases[] = {
      {0x8000, 0x38000, 1, 4},                   /* exactly on the centres */
      {0x7F80, 0x37F80, 1, 4},                   /* 1/512 before: rounds onto them */
      {0x7F7F, 0x37F7F, 0, 3},                   /* just more: rounds away from them */
      {0x8080, 0x38080, 1, 4},                   /* 1/512 after: rounds further away */
      {0x7F00, 0x37F00, 0, 3},                   /* a whole 1/256 before */
      {-0x8080, 0x8080, 0, 1},                   /* a half step rounds up, also below 0 */
      {-0x8081, 0x807F, -1, 1},
  };
  for (auto &c : cases) {
    vnPath p = Square(c.lo, c.hi);
    EXPECT_EQ(Fill(p), Box(c.l, c.l, c.r, c.r)) << std::hex << c.lo << " " << c.hi;
  }
}

/* The quadrilateral fill applies the centre rule to the points as given. */
TEST(FillPathRounding, QuadrilateralDoesNotRound) {
  vnPoint q[4] = {{0x7F80, 0x7F80}, {0x37F80, 0x7F80}, {0x37F80, 0x37F80}, {0x7F80, 0x37F80}};
  GridBlitter g(G, G, GW, GW);
  VNScan::FillQuadralateral(q, nullptr, &g);
  EXPECT_EQ(g.count, Box(0, 0, 3, 3));
  EXPECT_EQ(Fill(Square(0x7F80, 0x37F80)), Box(1, 1, 4, 4));
}

std::vector<int> Masked(std::vector<int> v, const vnRegion &clip) {
  for (int y = 0; y < GW; y++)
    for (int x = 0; x < GW; x++)
      if (!clip.ContainsPoint(x + G, y + G)) v[y * GW + x] = 0;
  return v;
}

/* A curve wholly left of a rectangular clip still gives its winding to the
** spans right of it (its chord stands in); one wholly above or below the
** clip is dropped without changing a pixel inside. */
TEST(FillPathCurves, CurvesOutsideARectangleClip) {
  vnRegion clip(vnIntRect{20, 10, 60, 60});
  for (bool evenOdd : {false, true}) {
    /* Left side a bulging quadratic at x <= 15, right side at x = 50. */
    vnPath left;
    if (evenOdd) left.SetFillRule(1);
    left.MoveTo(15 * kOne, 5 * kOne);
    left.QuadTo(-5 * kOne, 40 * kOne, 15 * kOne, 75 * kOne);
    left.LineTo(50 * kOne, 75 * kOne);
    left.LineTo(50 * kOne, 5 * kOne);
    left.Close();
    std::vector<int> got = Fill(left, &clip);
    EXPECT_EQ(got, Masked(Fill(left), clip));
    EXPECT_EQ(got, Box(20, 10, 50, 60));
    /* The same with a cubic, running up. */
    vnPath cubic;
    if (evenOdd) cubic.SetFillRule(1);
    cubic.MoveTo(50 * kOne, 5 * kOne);
    cubic.LineTo(50 * kOne, 75 * kOne);
    cubic.LineTo(12 * kOne, 75 * kOne);
    cubic.CurveTo(-8 * kOne, 50 * kOne, 18 * kOne, 30 * kOne, 12 * kOne, 5 * kOne);
    cubic.Close();
    EXPECT_EQ(Fill(cubic, &clip), Box(20, 10, 50, 60));
    /* Curves above and below the clip: a cap on each end. */
    vnPath caps;
    if (evenOdd) caps.SetFillRule(1);
    caps.MoveTo(30 * kOne, 8 * kOne);
    caps.QuadTo(40 * kOne, -10 * kOne, 45 * kOne, 8 * kOne);
    caps.LineTo(45 * kOne, 62 * kOne);
    caps.CurveTo(40 * kOne, 80 * kOne, 35 * kOne, 80 * kOne, 30 * kOne, 62 * kOne);
    caps.Close();
    got = Fill(caps, &clip);
    EXPECT_EQ(got, Masked(Fill(caps), clip));
    EXPECT_EQ(got, Box(30, 10, 45, 60));
  }
}

}  // namespace

}  // namespace vnscan_curve_steps_test
