/*
 * Tests VNScan::StrokePath, which writes to a destination path the outline of a source path at
 * half width r, given a miter limit and cap and join flags. Walk splits an output path into verbs
 * and the points each verb adds, LinePoints lists all points as doubles, and Stroke wraps the call
 * with a default limit of 4. The tests pin exact contours for butt and square caps and the
 * structure of round caps. They check where miters are kept and where joins are beveled, that
 * degenerate contours add nothing, and the parameter checks. Random round-joined strokes are
 * filled on a grid and checked against their distance band, followed by small vector, fixed-point
 * and allocation helpers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "testsupport/testsupport.h"
#include "vngattribute.h"
#include "vngrid_blitter.h"
#include "vnpath.h"
#include "vnscan.h"
#include "vnscan_stroke.h"
#include "vntest_util.h"

namespace vnscan_stroke_test {
namespace {

const vnFixed kOne = 0x10000;

struct Seg {
  int verb;
  std::vector<vnPoint> pts; /* the points the verb adds */
};

std::vector<Seg> Walk(const vnPath &p) {
  std::vector<Seg> out;
  const vnPoint *pts = p.Points();
  const uint8_t *verbs = p.Verbs();
  int k = 0;
  for (int i = 0; i < p.CountVerbs(); i++) {
    // Move and line add one point, a quad adds two (control and end), a cubic adds three, and
    // close adds none. k walks the shared point array, so a wrong count here would misalign every
    // later segment.
    int n = verbs[i] == kvnPathMove ? 1 : verbs[i] == kvnPathLine ? 1 : verbs[i] == kvnPathQuad ? 2
          : verbs[i] == kvnPathCubic                             ? 3
                                                                 : 0;
    Seg s{verbs[i], {}};
    for (int j = 0; j < n; j++) s.pts.push_back(pts[k++]);
    out.push_back(s);
  }
  return out;
}

vnPath Line(double x0, double y0, double x1, double y1) {
  vnPath p;
  p.MoveTo((vnFixed)(x0 * kOne), (vnFixed)(y0 * kOne));
  p.LineTo((vnFixed)(x1 * kOne), (vnFixed)(y1 * kOne));
  return p;
}

// r is half the stroke width: with r = kOne, a horizontal line gets sides at y = -1 and y = 1.
vnPath Stroke(const vnPath &src, vnFixed r, uint32_t flags, vnFixed limit = 4 * kOne) {
  vnPath out;
  VNScan::StrokePath(&src, r, limit, flags, &out);
  return out;
}

/* The point list of a path of lines, close verbs dropped. */
std::vector<std::pair<double, double>> LinePoints(const vnPath &p) {
  std::vector<std::pair<double, double>> v;
  for (int i = 0; i < p.CountPoints(); i++) v.push_back({p.Points()[i].fX / 65536.0, p.Points()[i].fY / 65536.0});
  return v;
}

}  // namespace

TEST(StrokePath, ButtAndSquareCapContours) {
  // The butt outline runs across the start, along y = -1, across the end and back along y = 1. Its
  // five points repeat (0, 1) at the end, and the verbs are a move, four lines and a close, six in
  // all.
  vnPath butt = Stroke(Line(0, 0, 10, 0), kOne, 0);
  std::vector<std::pair<double, double>> want = {{0, 1}, {0, -1}, {10, -1}, {10, 1}, {0, 1}};
  EXPECT_EQ(LinePoints(butt), want);
  ASSERT_EQ(butt.CountVerbs(), 6);
  EXPECT_EQ(butt.Verbs()[5], kvnPathClose);

  vnPath square = Stroke(Line(0, 0, 10, 0), kOne, kStrokeFlag_SquareCap);
  // A square cap adds a box reaching r past each end, to x = -1 and x = 11.
  want = {{0, 1}, {-1, 1}, {-1, -1}, {0, -1}, {10, -1}, {11, -1}, {11, 1}, {10, 1}, {0, 1}};
  EXPECT_EQ(LinePoints(square), want);
}

TEST(StrokePath, RoundCapsAreFourQuadsEach) {
  vnPath round = Stroke(Line(0, 0, 10, 0), kOne, kStrokeFlag_RoundCap);
  std::vector<Seg> segs = Walk(round);
  /* move, 4 quads (start cap), line (left side), 4 quads (end cap), line (right side), close */
  ASSERT_EQ(segs.size(), 12u);
  EXPECT_EQ(segs[0].verb, kvnPathMove);
  EXPECT_EQ(segs[0].pts[0].fX, 0);
  EXPECT_EQ(segs[0].pts[0].fY, kOne);
  for (int i = 1; i <= 4; i++) EXPECT_EQ(segs[i].verb, kvnPathQuad);
  EXPECT_EQ(segs[5].verb, kvnPathLine);
  for (int i = 6; i <= 9; i++) EXPECT_EQ(segs[i].verb, kvnPathQuad);
  EXPECT_EQ(segs[10].verb, kvnPathLine);
  EXPECT_EQ(segs[11].verb, kvnPathClose);
  /* The start cap goes round behind (0, 0): through (-1, 0) to (0, -1). */
  EXPECT_EQ(segs[2].pts[1].fX, -kOne);
  EXPECT_NEAR(segs[2].pts[1].fY, 0, 2);
  EXPECT_EQ(segs[4].pts[1].fX, 0);
  EXPECT_EQ(segs[4].pts[1].fY, -kOne);
  /* Every on-curve point of the caps lies on the unit circle round its end. */
  for (int i : {1, 2, 3, 4, 6, 7, 8, 9}) {
    double cx = i < 5 ? 0 : 10;
    double x = segs[i].pts[1].fX / 65536.0 - cx, y = segs[i].pts[1].fY / 65536.0;
    EXPECT_NEAR(std::hypot(x, y), 1.0, 2e-3) << i; /* sine table precision */
    // The start cap must lie only at x <= 0 and the end cap only at x >= 10, so the caps bulge
    // outward and never back over the line.
    EXPECT_TRUE(i < 5 ? x <= 1e-4 : x >= -1e-4) << i;
  }
}

TEST(StrokePath, SquareMiterAndBevel) {
  vnPath sq;
  sq.MoveTo(0, 0);
  sq.LineTo(10 * kOne, 0);
  sq.LineTo(10 * kOne, 10 * kOne);
  sq.LineTo(0, 10 * kOne);
  sq.Close();
  // A closed source contour gives two closed outline contours, one on each side, so two close
  // verbs are expected.
  vnPath miter = Stroke(sq, kOne, 0);
  std::vector<Seg> segs = Walk(miter);
  int closes = 0;
  for (const Seg &s : segs) closes += s.verb == kvnPathClose;
  EXPECT_EQ(closes, 2);
  /* The outer contour (drawn clockwise on screen, on its left) has the
  ** corners (-1, -1), (11, -1), (11, 11), (-1, 11): r sqrt(2) from the
  ** source corners. */
  std::set<std::pair<double, double>> pts;
  for (auto &p : LinePoints(miter)) pts.insert(p);
  for (auto c : {std::make_pair(-1.0, -1.0), {11.0, -1.0}, {11.0, 11.0}, {-1.0, 11.0}})
    EXPECT_TRUE(pts.count(c)) << c.first << "," << c.second;
  /* The inner side cuts across each corner (the winding fill hides the
  ** overlap): its contour has no point at (1, 1). */
  EXPECT_FALSE(pts.count({1.0, 1.0}));

  /* Limit 1.0: every corner beveled, nothing beyond the offset lines. */
  vnPath bevel = Stroke(sq, kOne, 0, kOne);
  for (auto &p : LinePoints(bevel)) {
    EXPECT_FALSE(p.first < -0.5 && p.second < -0.5) << p.first << "," << p.second;
    EXPECT_FALSE(p.first > 10.5 && p.second > 10.5);
  }
  std::set<std::pair<double, double>> bp;
  for (auto &p : LinePoints(bevel)) bp.insert(p);
  // The bevel joins the two offset ends at a corner, (0, -1) and (-1, 0), directly.
  EXPECT_TRUE(bp.count({0.0, -1.0}));
  EXPECT_TRUE(bp.count({-1.0, 0.0}));
}

/* A 20-degree turn has its miter corner r / cos(10 degrees) = 1.0154 r
** from the join: a limit above that ratio keeps the corner, one below it
** bevels the join. */
TEST(StrokePath, TwentyDegreeTurnsGetMitersWithinTheLimit) {
  const struct {
    double limit;
    bool miter;
  } limits[] = {{4.0, true}, {1.02, true}, {1.01, false}, {1.0, false}};
  // 1 / cos(10 degrees) is about 1.0154, the miter tip distance when r = 1.
  const double want = 1.0 / std::cos(10.0 * M_PI / 180.0);
  for (auto l : limits) {
    // Both turn directions are tried, so the miter is checked on either side of the path.
    for (int side : {1, -1}) {
      double a = side * 20.0 * M_PI / 180.0;
      vnPath p;
      p.MoveTo(0, 0);
      p.LineTo(10 * kOne, 0);
      p.LineTo((vnFixed)((10 + 10 * std::cos(a)) * kOne), (vnFixed)(10 * std::sin(a) * kOne));
      vnPath out = Stroke(p, kOne, 0, (vnFixed)(l.limit * kOne));
      bool found = false, beyond = false;
      for (auto &q : LinePoints(out)) {
        double d = std::hypot(q.first - 10, q.second);
        found |= std::fabs(d - want) < 2e-3;
        // Only points near the join can lie within 2 of (10, 0), since the other outline points
        // are about 10 away. A point beyond r + 0.002 can only be a miter tip.
        beyond |= d > 1.0 + 2e-3 && d < 2.0;
      }
      // A limit of 1.02 is above 1.0154 and keeps the tip. 1.01 and 1.0 are below it and bevel.
      EXPECT_EQ(found, l.miter) << l.limit << " side " << side;
      EXPECT_EQ(beyond, l.miter) << l.limit << " side " << side;
    }
  }
}

TEST(StrokePath, DegenerateContoursAddNothing) {
  vnPath dot;
  dot.MoveTo(5 * kOne, 5 * kOne);
  dot.LineTo(5 * kOne, 5 * kOne);
  dot.Close();
  // A closed zero-length contour gives no outline at all, even with round caps.
  vnPath out = Stroke(dot, kOne, kStrokeFlag_RoundCap);
  EXPECT_TRUE(out.IsEmpty());

  vnPath two = Line(0, 0, 10, 0);
  vnPath single = Stroke(two, kOne, 0);
  two.MoveTo(5 * kOne, 5 * kOne);
  two.LineTo(5 * kOne, 5 * kOne);
  two.Close();
  // Adding a degenerate contour after the line must leave the output equal to the line's outline
  // alone.
  EXPECT_TRUE(Stroke(two, kOne, 0) == single);
}

TEST(StrokePath, BadParametersThrow) {
  vnPath src = Line(0, 0, 10, 0), dst;
  ReportLines lines;
  EXPECT_EQ(ThrownBy([&] { VNScan::StrokePath(&src, -1, 4 * kOne, 0, &dst); }), (vnException{4, 0}));
  EXPECT_EQ(ThrownBy([&] { VNScan::StrokePath(&src, kOne, -1, 0, &dst); }), (vnException{4, 0}));
  EXPECT_EQ(ThrownBy([&] { VNScan::StrokePath(&src, kOne, kOne, 0, nullptr); }), (vnException{4, 0}));
  // The failed calls must leave the destination untouched.
  EXPECT_TRUE(dst.IsEmpty());
  /* Half width 0 strokes without failing. */
  EXPECT_EQ(ThrownBy([&] { VNScan::StrokePath(&src, 0, kOne, 0, &dst); }), (vnException{-1, -1}));
}

TEST(StrokePath, FoldedQuadIsSplitAtMaxCurvature) {
  // The control point lies 100 pixels out and the end is back near the start, so the curve folds.
  // The split point out[2] must be far out near the fold's tip.
  vnPoint q[3] = {{0, 0}, {100 * kOne, 0}, {0, kOne}};
  vnPoint out[5];
  ASSERT_TRUE(vnChopQuadAtMaxCurvature(q, out));
  EXPECT_GT(out[2].fX, 40 * kOne);
  vnPath p;
  p.MoveTo(0, 0);
  p.QuadTo(100 * kOne, 0, 0, kOne);
  vnPath s = Stroke(p, kOne, kStrokeFlag_RoundJoin | kStrokeFlag_RoundCap);
  vnRect b;
  s.ComputeBounds(&b, false);
  // The outline must still reach past x = 50, so the fold's tip is not lost when the curve is
  // stroked.
  EXPECT_GT(b.fRight, 50 * kOne);
}

/* Filled with round joins and caps, the outline covers every pixel centre
** within r - 0.75 of the source polyline and none beyond r + 0.75. */
TEST(StrokePath, SeededRoundStrokesCoverTheirBand) {
  ts::Random rnd;
  // Points lie within 16..80 and r is at most 8, so the whole band fits inside the 96-pixel grid
  // and nothing should land outside it.
  const int W = 96;
  for (int iter = 0; iter < 120; iter++) {
    int n = (int)rnd.Range(2, 6);
    bool closed = rnd.Bool() && n >= 3;
    std::vector<std::pair<double, double>> poly;
    vnPath src;
    for (int i = 0; i < n; i++) {
      // Coordinates are on a 1/64 grid, and r, drawn below, is on a 1/16 grid between 2 and 8.
      double x = rnd.Range(16 * 64, 80 * 64) / 64.0, y = rnd.Range(16 * 64, 80 * 64) / 64.0;
      poly.push_back({x, y});
      if (i == 0)
        src.MoveTo((vnFixed)(x * kOne), (vnFixed)(y * kOne));
      else
        src.LineTo((vnFixed)(x * kOne), (vnFixed)(y * kOne));
    }
    if (closed) {
      src.Close();
      poly.push_back(poly[0]);
    }
    double r = rnd.Range(2 * 16, 8 * 16) / 16.0;
    vnPath out;
    VNScan::StrokePath(&src, (vnFixed)(r * kOne), 4 * kOne, kStrokeFlag_RoundJoin | kStrokeFlag_RoundCap, &out);
    GridBlitter g(0, 0, W, W);
    VNScan::FillPath(&out, nullptr, &g);
    ASSERT_FALSE(g.outside);
    for (int y = 0; y < W; y++)
      for (int x = 0; x < W; x++) {
        // d is the distance from the pixel centre to the nearest point of any segment, found by
        // projecting onto the segment with t clamped to 0..1.
        double cx = x + 0.5, cy = y + 0.5, d = 1e9;
        for (size_t i = 0; i + 1 < poly.size(); i++) {
          double ax = poly[i].first, ay = poly[i].second, bx = poly[i + 1].first, by = poly[i + 1].second;
          double dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
          // Repeated points give l2 = 0, in which case the segment start is taken as the nearest
          // point.
          double t = l2 > 0 ? std::clamp(((cx - ax) * dx + (cy - ay) * dy) / l2, 0.0, 1.0) : 0.0;
          d = std::min(d, std::hypot(ax + t * dx - cx, ay + t * dy - cy));
        }
        // The 0.75 margin allows for sampling at pixel centres and for the quads that shape round
        // joins and caps.
        if (d <= r - 0.75) {
          ASSERT_TRUE(g.At(x, y)) << "iter " << iter << " missing " << x << "," << y;
        }
        if (d >= r + 0.75) {
          ASSERT_FALSE(g.At(x, y)) << "iter " << iter << " extra " << x << "," << y;
        }
      }
  }
}

TEST(StrokePath, VectorHelpers) {
  vnFixed x = 3 * kOne, y = 4 * kOne;
  // Scaling (3, 4) to length 10 gives (6, 8), within 2 fixed units of rounding.
  ASSERT_TRUE(vnSetVectorLength(&x, &y, 10 * kOne));
  EXPECT_NEAR(x, 6 * kOne, 2);
  EXPECT_NEAR(y, 8 * kOne, 2);
  x = y = 0;
  // A zero vector has no direction, so normalizing it reports failure.
  EXPECT_FALSE(vnNormalize(&x, &y));
  EXPECT_EQ(vnAngleFromCos(kOne, 0), 0);
  EXPECT_EQ(vnAngleFromCos(-kOne, 0), 205887);
  // The ceiling of 1.5 (0x18000) is 2.0 (0x20000), and a whole value stays as it is.
  EXPECT_EQ(vnFixedCeilFixed(0x18000), 0x20000);
  EXPECT_EQ(vnFixedCeilFixed(0x20000), 0x20000);
  vnPoint pts[3] = {{0, 0}, {0, 0}, {kOne, 0}};
  vnPoint dir;
  // The duplicate of pts[0] is skipped, so index 2 is returned, with dir pointing along +x from
  // the first point.
  EXPECT_EQ(vnFindFirstDistinct(pts, 3, &dir), 2);
  EXPECT_EQ(dir.fX, kOne);
  uint8_t *b = (uint8_t *)vnSizedNew(3);
  ASSERT_NE(b, nullptr);
  b[0] = 1, b[1] = 2, b[2] = 3;
  // Growing the block keeps its first three bytes.
  uint8_t *c = (uint8_t *)vnSizedRealloc(b, 8);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c[2], 3);
  vnSizedDelete(c);
}

}  // namespace vnscan_stroke_test
