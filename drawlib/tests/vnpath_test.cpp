/*
 * Tests vnPath's building calls, iterator, bounds, transforms, subdivision and contour copying
 * through its public interface. P turns doubles into 16.16 fixed points. Iterate records every
 * iterator step, holding only the points each verb fills (PointsOf). ExpectSteps compares such a
 * record with an expected list. Error cases catch vnException and read the report lines that a
 * ReportLines object captures while it is in scope. Exact bounds are checked against dense
 * double-precision sampling of the same curve.
 */
#include "vnpath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "testsupport/testsupport.h"
#include "vnmatrix.h"
#include "vntest_util.h"

namespace vnpath_test {

namespace {

// 1.0 in 16.16 fixed point, so n * kOne is the coordinate n.
const vnFixed kOne = 0x10000;
// One of the two not-a-number patterns that the building calls refuse; the NaN test also tries the
// other one, 0x7FFFFFFF.
const vnFixed kNaN = (vnFixed)0x80000000;

// Rounds to the nearest 16.16 step; e.g. P(1.5, -2) gives fX 0x18000 and fY -0x20000.
vnPoint P(double x, double y) {
  vnPoint p;
  p.Set((vnFixed)std::lround(x * kOne), (vnFixed)std::lround(y * kOne));
  return p;
}

/* One iterator step: the verb and the points it fills. */
struct Step {
  // The value Next returned; pts holds only the points that this verb fills.
  int verb;
  std::vector<vnPoint> pts;
};

// How many points Next writes for a verb: a line, quad or cubic includes its start point. Close,
// done and any other value fill none, so Step records no points for them.
int PointsOf(int verb) {
  switch (verb) {
    case kvnPathMove: return 1;
    case kvnPathLine: return 2;
    case kvnPathQuad: return 3;
    case kvnPathCubic: return 4;
    default: return 0;
  }
}

// Steps until kvnPathDone, which is recorded as the last step. limit bounds the loop, so an
// iterator that never ends gives a list without Done that fails the size check instead of hanging.
std::vector<Step> Iterate(const vnPath &path, bool forceClose, int limit = 64) {
  std::vector<Step> steps;
  vnPath::Iter it(&path, forceClose);
  for (int i = 0; i < limit; i++) {
    // A fresh buffer each step, and only the first PointsOf(v) entries are copied, so points from
    // earlier steps never enter the record.
    vnPoint pts[4];
    int v = it.Next(pts);
    steps.push_back({v, std::vector<vnPoint>(pts, pts + PointsOf(v))});
    if (v == kvnPathDone) break;
  }
  return steps;
}

// Sizes are asserted before indexing so neither list is read past its end; a verb mismatch is only
// an EXPECT, so later steps still report.
void ExpectSteps(const std::vector<Step> &got, const std::vector<Step> &want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); i++) {
    EXPECT_EQ(got[i].verb, want[i].verb) << "step " << i;
    ASSERT_EQ(got[i].pts.size(), want[i].pts.size()) << "step " << i;
    for (size_t j = 0; j < got[i].pts.size(); j++) {
      EXPECT_EQ(got[i].pts[j].fX, want[i].pts[j].fX) << "step " << i << " point " << j;
      EXPECT_EQ(got[i].pts[j].fY, want[i].pts[j].fY) << "step " << i << " point " << j;
    }
  }
}

// MoveTo only records a pending point, and a second MoveTo replaces it. Nothing is stored until
// LineTo, which stores the move and the line together.
TEST(Path, LazyMoveTo) {
  vnPath p;
  p.MoveTo(1 * kOne, 1 * kOne);
  p.MoveTo(2 * kOne, 2 * kOne);
  EXPECT_TRUE(p.IsEmpty());
  p.LineTo(3 * kOne, 3 * kOne);
  ASSERT_EQ(p.CountPoints(), 2);
  ASSERT_EQ(p.CountVerbs(), 2);
  EXPECT_EQ(p.Verbs()[0], kvnPathMove);
  EXPECT_EQ(p.Verbs()[1], kvnPathLine);
  EXPECT_EQ(p.Points()[0], P(2, 2));
  EXPECT_EQ(p.Points()[1], P(3, 3));
  // The open contour holds the move point and the line's end.
  EXPECT_EQ(p.ContourPts(), 2u);
}

// Close with only a pending move stores nothing and drops the move, so the next segment has no
// move to start from and must throw with code 1.
TEST(Path, CloseWithOnlyPendingMoveStoresNothing) {
  vnPath p;
  p.MoveTo(0, 0);
  p.Close();
  EXPECT_TRUE(p.IsEmpty());
  EXPECT_EQ(p.CountVerbs(), 0);
  EXPECT_EQ(p.ContourPts(), 0u);
  // Constructed before the failing call so that it captures the assert report.
  ReportLines g;
  try {
    p.LineTo(kOne, kOne);
    FAIL() << "LineTo without a MoveTo must fail";
  } catch (vnException &e) {
    EXPECT_EQ(e.fCode, 1);
  }
  ASSERT_FALSE(g.lines().empty());
  EXPECT_NE(g.lines()[0].find("Assert Failed LineTo without a MoveTo :: Line:"), std::string::npos) << g.lines()[0];
  EXPECT_TRUE(p.IsEmpty());
  // Unary + turns each captureless lambda into a plain function pointer, so the braced list has
  // one element type. Every segment call fails here, even LinesTo with zero points and a null
  // array.
  for (auto op : {+[](vnPath &q) { q.QuadTo(0, 0, 1, 1); }, +[](vnPath &q) { q.CurveTo(0, 0, 1, 1, 2, 2); },
                  +[](vnPath &q) { vnPoint pt = P(1, 1); q.LinesTo(1, &pt); },
                  +[](vnPath &q) { q.LinesTo(0, nullptr); }})
    EXPECT_THROW(op(p), vnException);
}

// Closing a contour that does not end at its start yields an explicit line back to the move point
// before the close verb, whether forceClose is set or not.
TEST(Path, ClosedContourYieldsClosingLineThenClose) {
  vnPath p;
  p.MoveTo(0, 0);
  p.LineTo(10 * kOne, 0);
  p.LineTo(10 * kOne, 10 * kOne);
  p.Close();
  std::vector<Step> want = {{kvnPathMove, {P(0, 0)}},
                            {kvnPathLine, {P(0, 0), P(10, 0)}},
                            {kvnPathLine, {P(10, 0), P(10, 10)}},
                            {kvnPathLine, {P(10, 10), P(0, 0)}},
                            {kvnPathClose, {}},
                            {kvnPathDone, {}}};
  ExpectSteps(Iterate(p, false), want);
  ExpectSteps(Iterate(p, true), want);
  /* After the end the iterator keeps answering 0. */
  vnPath::Iter it(&p, false);
  // Next accepts a null point buffer; the loop just runs the iterator to its end.
  while (it.Next(nullptr) != kvnPathDone) {
  }
  EXPECT_TRUE(it.IsDone());
  EXPECT_EQ(it.Next(nullptr), kvnPathDone);
}

// With forceClose an open contour gets the closing line but no close verb; without it, neither.
TEST(Path, OpenContourClosesOnlyWhenForced) {
  vnPath p;
  p.MoveTo(0, 0);
  p.LineTo(10 * kOne, 0);
  p.LineTo(10 * kOne, 10 * kOne);
  ExpectSteps(Iterate(p, false), {{kvnPathMove, {P(0, 0)}},
                                  {kvnPathLine, {P(0, 0), P(10, 0)}},
                                  {kvnPathLine, {P(10, 0), P(10, 10)}},
                                  {kvnPathDone, {}}});
  ExpectSteps(Iterate(p, true), {{kvnPathMove, {P(0, 0)}},
                                 {kvnPathLine, {P(0, 0), P(10, 0)}},
                                 {kvnPathLine, {P(10, 0), P(10, 10)}},
                                 {kvnPathLine, {P(10, 10), P(0, 0)}},
                                 {kvnPathDone, {}}});
}

// A forced closing line is emitted before the next contour's move as well as at the end of the
// path.
TEST(Path, ForcedCloseComesBeforeTheNextMove) {
  vnPath p;
  p.MoveTo(0, 0);
  p.QuadTo(5 * kOne, 5 * kOne, 10 * kOne, 0);
  p.MoveTo(20 * kOne, 0);
  p.CurveTo(21 * kOne, 1 * kOne, 22 * kOne, 2 * kOne, 23 * kOne, 0);
  ExpectSteps(Iterate(p, true), {{kvnPathMove, {P(0, 0)}},
                                 {kvnPathQuad, {P(0, 0), P(5, 5), P(10, 0)}},
                                 {kvnPathLine, {P(10, 0), P(0, 0)}},
                                 {kvnPathMove, {P(20, 0)}},
                                 {kvnPathCubic, {P(20, 0), P(21, 1), P(22, 2), P(23, 0)}},
                                 {kvnPathLine, {P(23, 0), P(20, 0)}},
                                 {kvnPathDone, {}}});
  ExpectSteps(Iterate(p, false), {{kvnPathMove, {P(0, 0)}},
                                  {kvnPathQuad, {P(0, 0), P(5, 5), P(10, 0)}},
                                  {kvnPathMove, {P(20, 0)}},
                                  {kvnPathCubic, {P(20, 0), P(21, 1), P(22, 2), P(23, 0)}},
                                  {kvnPathDone, {}}});
  EXPECT_EQ(p.CountSegments(false), 1);
  EXPECT_EQ(p.CountSegments(true), 2);
}

// The first contour already ends at its start, so only its stored line back appears before the
// close. The second does not, so a closing line is added.
TEST(Path, ContourEndingAtItsStartHasNoClosingLine) {
  vnPath p;
  p.MoveTo(0, 0);
  p.LineTo(kOne, 0);
  p.LineTo(0, 0);
  p.Close();
  p.MoveTo(5 * kOne, 5 * kOne);
  p.LineTo(6 * kOne, 5 * kOne);
  p.Close();
  ExpectSteps(Iterate(p, false), {{kvnPathMove, {P(0, 0)}},
                                  {kvnPathLine, {P(0, 0), P(1, 0)}},
                                  {kvnPathLine, {P(1, 0), P(0, 0)}},
                                  {kvnPathClose, {}},
                                  {kvnPathMove, {P(5, 5)}},
                                  {kvnPathLine, {P(5, 5), P(6, 5)}},
                                  {kvnPathLine, {P(6, 5), P(5, 5)}},
                                  {kvnPathClose, {}},
                                  {kvnPathDone, {}}});
  EXPECT_EQ(p.CountSegments(false), 2);
}

// A default-constructed iterator and one on an empty path both report done at once.
// SetPath(nullptr, ...) gives the same state.
TEST(Path, EmptyAndNilIterators) {
  vnPath::Iter none;
  EXPECT_EQ(none.Next(nullptr), kvnPathDone);
  EXPECT_TRUE(none.IsDone());
  EXPECT_FALSE(none.NextContour(nullptr));
  EXPECT_FALSE(none.IsClosedContour());
  vnPath empty;
  vnPath::Iter it(&empty, true);
  EXPECT_EQ(it.Next(nullptr), kvnPathDone);
  it.SetPath(nullptr, false);
  EXPECT_EQ(it.Next(nullptr), kvnPathDone);
}

/* A flat image holding the given verbs and enough points. */
std::vector<uint8_t> FlatWithVerbs(const std::vector<uint8_t> &verbs, int points) {
  // Builds a path of `points` points from a move and lines, then keeps its 8-byte header and its
  // 8-byte-per-point block. It writes a new verb count, appends the given verbs and then the last
  // 16 bytes of the original image, so Unflatten accepts verbs the building calls would never
  // store.
  vnPath p;
  p.MoveTo(0, 0);
  for (int i = 1; i < points; i++) p.LineTo(i * kOne, 0);
  // Flatten(nullptr) returns the size of the image; the second call writes it.
  std::vector<uint8_t> buf(p.Flatten(nullptr));
  p.Flatten(buf.data());
  /* Replace the verb block. */
  std::vector<uint8_t> out(buf.begin(), buf.begin() + 8 + 8 * points);
  // Only the low byte of the verb count, stored low byte first, is set and the other three are
  // zeroed, so this helper holds fewer than 256 verbs.
  out[4] = (uint8_t)verbs.size();
  out[5] = out[6] = out[7] = 0;
  out.insert(out.end(), verbs.begin(), verbs.end());
  // The 16 bytes after the original verbs are carried over unchanged.
  out.insert(out.end(), buf.end() - 16, buf.end());
  return out;
}

TEST(Path, BadVerbIsReportedWithItsSignedValue) {
  // Verbs 1 and 2 iterate as a move and a line, and the third is invalid. The report prints it as
  // a signed byte, so 0xFF appears as -1, and 0 is invalid too.
  struct { uint8_t verb; const char *line; } cases[] = {{9, "bad verb: 9"}, {0xFF, "bad verb: -1"}, {0, "bad verb: 0"}};
  for (auto c : cases) {
    std::vector<uint8_t> flat = FlatWithVerbs({1, 2, c.verb}, 3);
    vnPath p;
    const uint8_t *cur = flat.data();
    p.Unflatten(&cur);
    ReportLines g;
    vnPath::Iter it(&p, false);
    EXPECT_EQ(it.Next(nullptr), kvnPathMove);
    EXPECT_EQ(it.Next(nullptr), kvnPathLine);
    try {
      it.Next(nullptr);
      FAIL();
    } catch (vnException &e) {
      EXPECT_EQ(e.fCode, 1);
      EXPECT_EQ(e.fParam, 0);
    }
    // Exactly two report lines: the bad verb, then the throw with its code.
    ASSERT_EQ(g.lines().size(), 2u);
    EXPECT_EQ(g.lines()[0], c.line);
    EXPECT_EQ(g.lines()[1], "throw error: 1");
    vnRect r;
    // ComputeBounds and Subdivide walk the same verbs and must throw on the bad one too.
    EXPECT_THROW(p.ComputeBounds(&r, true), vnException);
    EXPECT_THROW(p.Subdivide(1), vnException);
  }
}

/* Every building operation given a not-a-number throws {1, 0} and leaves
** the path as it was. */
TEST(Path, NaNInputThrowsAndLeavesPathUnchanged) {
  // base has a move, a line and a quad. Each operation runs on a copy that must still equal base
  // after throwing, so every coordinate is checked before anything is stored.
  vnPath base;
  base.MoveTo(kOne, kOne);
  base.LineTo(2 * kOne, kOne);
  base.QuadTo(3 * kOne, 2 * kOne, 4 * kOne, kOne);
  // The captureless lambdas below convert to this type; each puts the not-a-number value into one
  // coordinate of one call.
  typedef void (*Op)(vnPath &, vnFixed);
  struct { const char *name; Op op; } ops[] = {
      {"MoveTo x", [](vnPath &p, vnFixed v) { p.MoveTo(v, 0); }},
      {"MoveTo y", [](vnPath &p, vnFixed v) { p.MoveTo(0, v); }},
      {"LineTo", [](vnPath &p, vnFixed v) { p.LineTo(0, v); }},
      {"QuadTo c", [](vnPath &p, vnFixed v) { p.QuadTo(v, 0, 0, 0); }},
      {"QuadTo e", [](vnPath &p, vnFixed v) { p.QuadTo(0, 0, 0, v); }},
      {"CurveTo c1", [](vnPath &p, vnFixed v) { p.CurveTo(0, v, 0, 0, 0, 0); }},
      {"CurveTo c2", [](vnPath &p, vnFixed v) { p.CurveTo(0, 0, v, 0, 0, 0); }},
      {"CurveTo e", [](vnPath &p, vnFixed v) { p.CurveTo(0, 0, 0, 0, v, 0); }},
      {"LinesTo", [](vnPath &p, vnFixed v) { vnPoint q[3] = {P(1, 1), P(2, 2), P(3, 3)}; q[2].fY = v; p.LinesTo(3, q); }},
      {"RLineTo", [](vnPath &p, vnFixed v) { p.RLineTo(v, 0); }},
      {"SetLastPoint", [](vnPath &p, vnFixed v) { p.SetLastPoint(0, v); }},
      {"Offset", [](vnPath &p, vnFixed v) { p.Offset(v, 0); }},
      {"AddPoly", [](vnPath &p, vnFixed v) { vnPoint q[3] = {P(1, 1), P(2, 2), P(3, 3)}; q[2].fX = v; p.AddPoly(3, q, true); }},
      {"AddRect", [](vnPath &p, vnFixed v) { vnRect r; r.Set(0, 0, v, kOne); p.AddRect(&r); }},
      {"AddOval", [](vnPath &p, vnFixed v) { vnRect r; r.Set(0, 0, kOne, v); p.AddOval(&r); }},
      {"AddCircle", [](vnPath &p, vnFixed v) { p.AddCircle(0, 0, v); }},
      {"AddRoundRect", [](vnPath &p, vnFixed v) { vnRect r; r.Set(0, 0, 10 * kOne, 10 * kOne); p.AddRoundRect(&r, v, kOne); }},
      {"AddArc", [](vnPath &p, vnFixed v) { vnRect r; r.Set(0, 0, 10 * kOne, 10 * kOne); p.AddArc(&r, 0, v, true); }},
      {"AddQuadContour", [](vnPath &p, vnFixed v) {
         vnPoint q[3] = {P(0, 0), P(1, 1), P(2, 0)};
         uint8_t on[3] = {1, 0, 1};
         q[2].fY = v;
         p.AddQuadContour(3, q, on, true);
       }},
  };
  // Both not-a-number patterns go through every operation, and each must report "NAN: 0" first.
  for (vnFixed nan : {kNaN, (vnFixed)0x7FFFFFFF}) {
    for (auto &o : ops) {
      vnPath p(base);
      ReportLines g;
      try {
        o.op(p, nan);
        ADD_FAILURE() << o.name << " accepted a NaN";
      } catch (vnException &e) {
        EXPECT_EQ(e.fCode, 1) << o.name;
        EXPECT_EQ(e.fParam, 0) << o.name;
      }
      EXPECT_TRUE(p == base) << o.name;
      ASSERT_FALSE(g.lines().empty());
      EXPECT_EQ(g.lines()[0], "NAN: 0") << o.name;
    }
  }
}

TEST(Path, FirstAndLastPoints) {
  vnPath p;
  vnPoint pt;
  // A fresh path has neither point. After only a pending MoveTo, GetFirstPoint already succeeds
  // with that point.
  EXPECT_FALSE(p.GetFirstPoint(&pt));
  EXPECT_FALSE(p.GetLastPoint(&pt));
  p.MoveTo(kOne, 2 * kOne);
  ASSERT_TRUE(p.GetFirstPoint(&pt));
  EXPECT_EQ(pt, P(1, 2));
  p.LineTo(3 * kOne, 4 * kOne);
  p.Close();
  // With the only contour closed and nothing open, GetFirstPoint reports false although points are
  // stored.
  EXPECT_FALSE(p.GetFirstPoint(&pt));
  p.MoveTo(5 * kOne, 5 * kOne);
  p.LineTo(6 * kOne, 6 * kOne);
  /* The first point of the whole path, not of the open contour. */
  ASSERT_TRUE(p.GetFirstPoint(&pt));
  EXPECT_EQ(pt, P(1, 2));
  ASSERT_TRUE(p.GetLastPoint(&pt));
  EXPECT_EQ(pt, P(6, 6));
  p.SetLastPoint(7 * kOne, 7 * kOne);
  // Stored points are (1,2), (3,4), (5,5), (6,6), so index 3 is the last one, which SetLastPoint
  // overwrote. RLineTo then adds (8,7), one unit right of (7,7).
  EXPECT_EQ(p.Points()[3], P(7, 7));
  p.RLineTo(kOne, 0);
  EXPECT_EQ(p.Points()[4], P(8, 7));
  EXPECT_TRUE(p.GetPoint(0, &pt));
  // Valid indexes run from 0 to CountPoints()-1, here 0 to 4; with a null output GetPoint still
  // reports whether the index is valid.
  EXPECT_FALSE(p.GetPoint(5, &pt));
  EXPECT_FALSE(p.GetPoint(-1, &pt));
  EXPECT_TRUE(p.GetPoint(4, nullptr));
}

TEST(Path, FillRuleAndEquality) {
  // The constructor argument is the fill rule. Rule 0 counts as winding and rule 3 does not, and
  // equality compares the fill rule as well as the points.
  vnPath a, b(3);
  EXPECT_TRUE(a.IsWinding());
  EXPECT_EQ(b.GetFillRule(), 3);
  EXPECT_EQ(b.SetFillRule(3), 1);
  EXPECT_FALSE(b.IsWinding());
  EXPECT_FALSE(a == b);
  b.SetFillRule(0);
  EXPECT_TRUE(a == b);
  a.MoveTo(kOne, 0);
  EXPECT_FALSE(a == b) << "the pending move point takes part";
  b.MoveTo(kOne, 0);
  EXPECT_TRUE(a == b);
  a.Reset();
  EXPECT_EQ(a.ContourPts(), 0u);
  vnPath c(b);
  EXPECT_TRUE(c == b);
  // Reserve changes capacity only; the path still compares equal.
  c.Reserve(100);
  EXPECT_TRUE(c == b);
}

TEST(Path, Bounds) {
  vnPath p;
  vnRect r;
  r.Set(1, 2, 3, 4);
  // A path holding only a pending move gets the all-zero rectangle, overwriting the earlier
  // values; a null rectangle is accepted.
  p.MoveTo(50 * kOne, 50 * kOne);
  p.ComputeBounds(&r, true);
  EXPECT_EQ(r.fLeft, 0);
  EXPECT_EQ(r.fBottom, 0);
  p.ComputeBounds(nullptr, true);

  vnPath q;
  q.MoveTo(0, 0);
  // y(t) = 200 t (1 - t) peaks at t = 1/2 with y = 50, so the exact bounds (true) stop at 50. The
  // control hull (false) reaches the control point at 100.
  q.QuadTo(50 * kOne, 100 * kOne, 100 * kOne, 0);
  q.ComputeBounds(&r, true);
  EXPECT_EQ(r.fLeft, 0);
  EXPECT_EQ(r.fTop, 0);
  EXPECT_EQ(r.fRight, 100 * kOne);
  EXPECT_EQ(r.fBottom, 50 * kOne);
  q.ComputeBounds(&r, false);
  EXPECT_EQ(r.fBottom, 100 * kOne);
  /* The pending move of a second contour is not part of the bounds. */
  q.MoveTo(500 * kOne, 500 * kOne);
  q.ComputeBounds(&r, true);
  EXPECT_EQ(r.fRight, 100 * kOne);
}

/* The exact extent of a cubic by dense sampling in double precision. */
void SampleCubic(const vnPoint c[4], double box[4]) {
  // Evaluates the Bernstein form at 4097 evenly spaced t, both ends included, in raw fixed units.
  // box is left, top, right, bottom, and it starts at ±1e300 so the first sample sets every side.
  box[0] = box[1] = 1e300;
  box[2] = box[3] = -1e300;
  for (int i = 0; i <= 4096; i++) {
    double t = i / 4096.0, u = 1 - t;
    double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
    double x = w0 * c[0].fX + w1 * c[1].fX + w2 * c[2].fX + w3 * c[3].fX;
    double y = w0 * c[0].fY + w1 * c[1].fY + w2 * c[2].fY + w3 * c[3].fY;
    box[0] = std::min(box[0], x);
    box[1] = std::min(box[1], y);
    box[2] = std::max(box[2], x);
    box[3] = std::max(box[3], y);
  }
}

// Random cubics within ±1000 units. The rectangle must hold every sample and exceed them by at
// most 2 units on any side, and worst tracks the largest excess seen.
TEST(Path, ExactCubicBoundsMatchDenseSampling) {
  ts::Random rnd(0xB0B05);
  double worst = 0;
  for (int iter = 0; iter < 10000; iter++) {
    vnPoint c[4];
    for (auto &pt : c) pt.Set((vnFixed)rnd.Range(-1000 * kOne, 1000 * kOne), (vnFixed)rnd.Range(-1000 * kOne, 1000 * kOne));
    vnPath p;
    p.MoveToPoint(c[0]);
    p.CurveToPoint(c[1], c[2], c[3]);
    vnRect r;
    p.ComputeBounds(&r, true);
    double box[4];
    SampleCubic(c, box);
    /* Never smaller than the sampled curve (samples rounded inwards to
    ** whole 16.16 steps), and within 2 coordinate units of it. */
    ASSERT_LE(r.fLeft, std::ceil(box[0])) << iter;
    ASSERT_LE(r.fTop, std::ceil(box[1])) << iter;
    ASSERT_GE(r.fRight, std::floor(box[2])) << iter;
    ASSERT_GE(r.fBottom, std::floor(box[3])) << iter;
    // d is the largest gap on any side between the rectangle and the sampled box. The true
    // extremes can only lie further out than the samples, so d never understates the excess.
    double d = std::max(std::max(box[0] - r.fLeft, box[1] - r.fTop), std::max(r.fRight - box[2], r.fBottom - box[3]));
    worst = std::max(worst, d);
    ASSERT_LE(d, 2.0 * kOne) << iter; /* 2 coordinate units */
  }
  /* In practice the excess stays below 1/16 of a unit. */
  EXPECT_LT(worst, kOne / 16.0);
}

// Converts the quad to a cubic with controls q0/3 + 2q1/3 and q2/3 + 2q1/3, rounded to 16.16. For
// example, q = (0,0), (3,3), (6,0) in raw units gives controls (2,2) and (4,2). That rounding is
// why the containment checks allow one more fixed unit.
TEST(Path, ExactQuadBoundsMatchDenseSampling) {
  ts::Random rnd(0x0AD5);
  for (int iter = 0; iter < 10000; iter++) {
    vnPoint q[3];
    for (auto &pt : q) pt.Set((vnFixed)rnd.Range(-1000 * kOne, 1000 * kOne), (vnFixed)rnd.Range(-1000 * kOne, 1000 * kOne));
    vnPath p;
    p.MoveToPoint(q[0]);
    p.QuadToPoint(q[1], q[2]);
    vnRect r;
    p.ComputeBounds(&r, true);
    /* The quad as a cubic: the same curve, sampled the same way. */
    vnPoint c[4] = {q[0], q[1], q[1], q[2]};
    for (int i = 0; i < 2; i++) {
      c[1 + i].fX = (vnFixed)std::lround(q[0 + 2 * i].fX / 3.0 + 2.0 * q[1].fX / 3.0);
      c[1 + i].fY = (vnFixed)std::lround(q[0 + 2 * i].fY / 3.0 + 2.0 * q[1].fY / 3.0);
    }
    double box[4];
    SampleCubic(c, box);
    ASSERT_LE(r.fLeft, std::ceil(box[0]) + 1) << iter;
    ASSERT_LE(r.fTop, std::ceil(box[1]) + 1) << iter;
    ASSERT_GE(r.fRight, std::floor(box[2]) - 1) << iter;
    ASSERT_GE(r.fBottom, std::floor(box[3]) - 1) << iter;
    double d = std::max(std::max(box[0] - r.fLeft, box[1] - r.fTop), std::max(r.fRight - box[2], r.fBottom - box[3]));
    ASSERT_LE(d, 2.0 * kOne) << iter;
  }
}

TEST(Path, IsRect) {
  // plain is the expected IsRect result with the second argument false, and closedOnly the result
  // with it true. In these cases only the polygons whose last point returns to the first pass with
  // true; an explicit close alone does not.
  struct { std::vector<vnPoint> pts; bool close; bool plain, closedOnly; } cases[] = {
      {{P(0, 0), P(10, 0), P(10, 20), P(0, 20)}, false, true, false},
      {{P(0, 0), P(10, 0), P(10, 20), P(0, 20)}, true, true, false},
      {{P(0, 0), P(10, 0), P(10, 20), P(0, 20), P(0, 0)}, false, true, true},
      {{P(0, 0), P(0, 20), P(10, 20), P(10, 0), P(0, 0)}, true, true, true},
      {{P(0, 0), P(10, 1), P(10, 20), P(0, 20)}, false, false, false},
      {{P(0, 0), P(10, 0), P(10, 20), P(0, 20), P(0, 1)}, false, false, false},
      {{P(0, 0), P(10, 0), P(10, 20)}, false, false, false},
  };
  for (auto &c : cases) {
    vnPath p;
    p.AddPoly((int32_t)c.pts.size(), c.pts.data(), c.close);
    vnRect r;
    r.Set(-1, -1, -1, -1);
    EXPECT_EQ(p.IsRect(&r, false), c.plain);
    EXPECT_EQ(p.IsRect(nullptr, true), c.closedOnly);
    if (c.plain) {
      EXPECT_EQ(r.fLeft, 0);
      EXPECT_EQ(r.fTop, 0);
      EXPECT_EQ(r.fRight, 10 * kOne);
      EXPECT_EQ(r.fBottom, 20 * kOne);
    } else {
      // A failed IsRect leaves the rectangle as it was, so fLeft keeps -1.
      EXPECT_EQ(r.fLeft, -1);
    }
  }
  vnPath curve;
  curve.MoveTo(0, 0);
  curve.LineTo(kOne, 0);
  curve.QuadTo(kOne, kOne, 0, kOne);
  // A quad segment makes the path fail IsRect even though its ends lie on a rectangle.
  EXPECT_FALSE(curve.IsRect(nullptr, false));
}

TEST(Path, TransformAndOffset) {
  vnPath p;
  p.MoveTo(kOne, kOne);
  p.LineTo(2 * kOne, kOne);
  p.CurveTo(3 * kOne, 0, 4 * kOne, 0, 5 * kOne, kOne);
  p.MoveTo(7 * kOne, 7 * kOne);
  vnMatrix m;
  // Scale then translate maps x to 2x + 10 and y to 3y: (1,1) goes to (12,3), (5,1) to (20,3) and
  // the pending move (7,7) to (24,21).
  m.SetScale(2 * kOne, 3 * kOne);
  m.Translate(10 * kOne, 0);
  vnPath q;
  q.Transform(&m, &p);
  ASSERT_EQ(q.CountPoints(), p.CountPoints());
  EXPECT_EQ(q.Points()[0], P(12, 3));
  EXPECT_EQ(q.Points()[4], P(20, 3));
  EXPECT_EQ(q.PendingMoveTo(), P(24, 21));
  EXPECT_EQ(q.ContourPts(), p.ContourPts());
  /* In place, fMoveTo included. */
  vnPath r(p);
  r.Transform(&m);
  EXPECT_TRUE(r == q);
  // Passing the path itself as source must give the same result as transforming in place.
  r = p;
  r.Transform(&m, &r);
  EXPECT_TRUE(r == q);

  vnPath o(p);
  o.Offset(0, 0);
  EXPECT_TRUE(o == p);
  vnPath o2;
  o2.Offset(0, 0, &p);
  EXPECT_TRUE(o2 == p);
  // Offset moves stored points and the pending move alike: (1,1) to (2,0) and (7,7) to (8,6).
  o.Offset(kOne, -kOne);
  EXPECT_EQ(o.Points()[0], P(2, 0));
  EXPECT_EQ(o.PendingMoveTo(), P(8, 6));

  ReportLines g;
  try {
    // A null matrix throws with code 3.
    o.Transform(nullptr);
    FAIL();
  } catch (vnException &e) {
    EXPECT_EQ(e.fCode, 3);
  }
}

struct Doubler : vnPointMapper {
  // Doubling the raw 16.16 values doubles each coordinate.
  void MapPoints(int32_t count, const vnPoint src[], vnPoint dst[]) override {
    for (int32_t i = 0; i < count; i++) dst[i].Set(src[i].fX * 2, src[i].fY * 2);
  }
};

TEST(Path, MapThrough) {
  vnPath p;
  p.MoveTo(kOne, 2 * kOne);
  p.LineTo(3 * kOne, 4 * kOne);
  Doubler d;
  vnPath q;
  q.MapThrough(&d, &p);
  EXPECT_EQ(q.Points()[1], P(6, 8));
  // PendingMoveTo still holds the contour's move point (1,2) after the line, and MapThrough maps
  // it too.
  EXPECT_EQ(q.PendingMoveTo(), P(2, 4));
  p.MapThrough(&d);
  EXPECT_TRUE(p == q);
}

TEST(Path, SubdivideLineIntoThirds) {
  vnPath p;
  p.MoveTo(0, 0);
  p.LineTo(30 * kOne, 3 * kOne);
  // Level 0 leaves the line as it is (segment mask 1). Level 1 turns it into one cubic with
  // controls at the thirds of (0,0)-(30,3), i.e. (10,1) and (20,2).
  p.Subdivide(0);
  EXPECT_EQ(p.GetSegmentMasks(), 1u);
  p.Subdivide(1);
  ASSERT_EQ(p.CountVerbs(), 2);
  EXPECT_EQ(p.Verbs()[1], kvnPathCubic);
  EXPECT_EQ(p.Points()[1], P(10, 1));
  EXPECT_EQ(p.Points()[2], P(20, 2));
  EXPECT_EQ(p.Points()[3], P(30, 3));
}

TEST(Path, SubdivideLevels) {
  vnPath base;
  base.MoveTo(0, 0);
  base.QuadTo(50 * kOne, 100 * kOne, 100 * kOne, 0);
  base.CurveTo(120 * kOne, 20 * kOne, 140 * kOne, -20 * kOne, 160 * kOne, 0);
  base.Close();
  vnPath four(base), nine(base);
  four.Subdivide(4);
  nine.Subdivide(9);
  // Levels 4 and 9 produce identical paths.
  EXPECT_TRUE(four == nine);
  vnPath two(base);
  two.Subdivide(2);
  int quads = 0, cubics = 0, closes = 0;
  for (int i = 0; i < two.CountVerbs(); i++) {
    quads += two.Verbs()[i] == kvnPathQuad;
    cubics += two.Verbs()[i] == kvnPathCubic;
    closes += two.Verbs()[i] == kvnPathClose;
  }
  /* 4 quads; 4 cubics of the curve and 2 of the closing line. */
  EXPECT_EQ(quads, 4);
  EXPECT_EQ(cubics, 6);
  EXPECT_EQ(closes, 1);
  vnPoint last;
  // After the close GetLastPoint reports false, yet the last stored point is the contour's start,
  // where the closing cubics end.
  ASSERT_FALSE(two.GetLastPoint(&last));
  EXPECT_EQ(two.Points()[two.CountPoints() - 1], P(0, 0));
}

TEST(Path, SubdivideToTolerance) {
  vnPath p;
  p.MoveTo(0, 0);
  p.LineTo(64 * kOne, 0);
  vnPath q(p);
  // A 64-unit line at tolerance 8 with depth 10 becomes 8 cubics, checked below on the pairwise
  // distances of each piece's first three points.
  q.SubdivideToTolerance(8 * kOne, 10);
  /* Each piece's control points lie within the tolerance. */
  vnPath::Iter it(&q, false);
  vnPoint pts[4];
  int v, pieces = 0;
  while ((v = it.Next(pts)) != kvnPathDone) {
    if (v != kvnPathCubic) continue;
    pieces++;
    for (int i = 0; i < 3; i++)
      for (int j = i + 1; j < 3; j++) {
        vnPoint d;
        d.Set(pts[j].fX - pts[i].fX, pts[j].fY - pts[i].fY);
        EXPECT_LE(d.Length(), 8 * kOne);
      }
  }
  EXPECT_EQ(pieces, 8);
  vnPath r(p);
  r.SubdivideToTolerance(8 * kOne, 0);
  EXPECT_EQ(r.CountVerbs(), 2) << "depth 0 never splits";

  vnPath quad;
  quad.MoveTo(0, 0);
  quad.QuadTo(40 * kOne, 0, 40 * kOne, 40 * kOne);
  quad.SubdivideToTolerance(10 * kOne, 2);
  // Tolerance 10 at depth 2 gives the move plus 4 quad pieces.
  EXPECT_EQ(quad.CountVerbs(), 5);
}

TEST(Path, ExtendWith) {
  vnPath src;
  src.MoveTo(100 * kOne, 100 * kOne);
  src.LineTo(kOne, 0);
  src.QuadTo(2 * kOne, kOne, 3 * kOne, 0);
  src.CurveTo(4 * kOne, kOne, 5 * kOne, kOne, 6 * kOne, 0);
  vnPath p;
  // src's own move is dropped and its segments are appended with their points as stored. With no
  // open contour nothing is added; once a move is pending, the first line runs from (0,0).
  p.ExtendWith(src);
  EXPECT_TRUE(p.IsEmpty()) << "no open contour";
  p.MoveTo(0, 0);
  p.ExtendWith(src);
  ExpectSteps(Iterate(p, false), {{kvnPathMove, {P(0, 0)}},
                                  {kvnPathLine, {P(0, 0), P(1, 0)}},
                                  {kvnPathQuad, {P(1, 0), P(2, 1), P(3, 0)}},
                                  {kvnPathCubic, {P(3, 0), P(4, 1), P(5, 1), P(6, 0)}},
                                  {kvnPathDone, {}}});
  p.ExtendWith(p);
  // Extending with itself appends its three segments again: 1 move and 6 segments.
  EXPECT_EQ(p.CountVerbs(), 7);
}

TEST(Path, ExtendWithReversed) {
  vnPath src;
  src.MoveTo(0, 0);
  src.LineTo(kOne, 0);
  src.QuadTo(2 * kOne, kOne, 3 * kOne, 0);
  src.CurveTo(4 * kOne, kOne, 5 * kOne, 2 * kOne, 6 * kOne, 0);
  vnPath p;
  p.MoveTo(6 * kOne, 0);
  p.ExtendWithReversed(src);
  // Segments come in reverse order with their control points reversed, and src's move point (0,0)
  // becomes the final end point.
  ExpectSteps(Iterate(p, false), {{kvnPathMove, {P(6, 0)}},
                                  {kvnPathCubic, {P(6, 0), P(5, 2), P(4, 1), P(3, 0)}},
                                  {kvnPathQuad, {P(3, 0), P(2, 1), P(1, 0)}},
                                  {kvnPathLine, {P(1, 0), P(0, 0)}},
                                  {kvnPathDone, {}}});
}

TEST(Path, NextContourAndIsClosed) {
  vnPath p;
  p.MoveTo(0, 0);
  p.LineTo(kOne, 0);
  p.LineTo(kOne, kOne);
  p.Close();
  p.MoveTo(5 * kOne, 5 * kOne);
  p.QuadTo(6 * kOne, 6 * kOne, 7 * kOne, 5 * kOne);
  vnPath::Iter it(&p, false);
  // IsClosedContour describes the contour that NextContour returns next; the first one here ends
  // with a close.
  EXPECT_TRUE(it.IsClosedContour());
  vnPath c(1);
  ASSERT_TRUE(it.NextContour(&c));
  // The copy holds the move, the two lines and the close; no closing line is stored.
  EXPECT_EQ(c.CountVerbs(), 4);
  EXPECT_EQ(c.Verbs()[3], kvnPathClose);
  EXPECT_EQ(c.GetFillRule(), 1) << "the destination keeps its fill rule";
  EXPECT_FALSE(it.IsDone());
  EXPECT_FALSE(it.IsClosedContour());
  ASSERT_TRUE(it.NextContour(&c));
  EXPECT_EQ(c.CountVerbs(), 2);
  EXPECT_EQ(c.Points()[2], P(7, 5));
  // The second contour is the move and the quad: 2 verbs and 3 points, all open.
  EXPECT_EQ(c.ContourPts(), 3u);
  EXPECT_TRUE(it.IsDone());
  EXPECT_FALSE(it.NextContour(&c));

  /* Counting contours without copying. */
  vnPath::Iter again(&p, false);
  int n = 0;
  while (again.NextContour(nullptr)) n++;
  EXPECT_EQ(n, 2);

  /* After stepping part-way with Next, the next contour still gets its own
  ** points. */
  vnPath::Iter mixed(&p, false);
  // These calls consume the first contour's move and line, yet NextContour returns the whole
  // second contour from its move point.
  mixed.Next(nullptr);
  mixed.Next(nullptr);
  ASSERT_TRUE(mixed.NextContour(&c));
  ASSERT_EQ(c.CountPoints(), 3);
  EXPECT_EQ(c.Points()[0], P(5, 5));
  EXPECT_EQ(c.Points()[2], P(7, 5));
}

}  // namespace

}  // namespace vnpath_test
