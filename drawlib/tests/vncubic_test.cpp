/*
 * Tests the fixed-point curve helpers: interpolation, checked unit division, quadratic roots on
 * (0,1), extrema search, chopping at t, chopping at extrema, and converting a quadratic to a
 * cubic. The chop-at-extrema functions write only the interior points, so the tests place the
 * source end points around the output themselves. Piece k of a cubic chop is then d[3k..3k+3]. A
 * seeded random test checks that every chopped piece is monotonic along the chopped axis and that
 * neighbouring pieces share their split point.
 */
#include "vncubic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/testsupport.h"

namespace vncubic_test {

namespace {

const vnFixed kOne = 0x10000;

vnPoint P(vnFixed x, vnFixed y) {
  vnPoint p;
  p.Set(x, y);
  return p;
}

// Swallows report lines while the bad-t throws are exercised.
void QuietSink(const char *) {}

/* The values z0..zn are monotonic (either direction, ties allowed). */
bool Monotonic(const std::vector<vnFixed> &z) {
  // Both flags stay true for constant values, so flat runs count as monotonic.
  bool up = true, down = true;
  for (size_t i = 1; i < z.size(); i++) {
    if (z[i] < z[i - 1]) up = false;
    if (z[i] > z[i - 1]) down = false;
  }
  return up || down;
}

TEST(Cubic, InterpAndUnitDivide) {
  EXPECT_EQ(vnFixedInterp(0, 100 * kOne, 0x8000), 50 * kOne);
  EXPECT_EQ(vnFixedInterp(10, 10, 0x1234), 10);
  vnFixed out = 77;
  // Only quotients strictly inside (0, 1) are accepted: 1/2 gives 0x8000 and -1/-4 gives 0x4000.
  // 1/1, 0/5, 1/-2 and 3/2 return 0 and leave out at 77.
  struct { vnFixed n, d; int r; vnFixed q; } cases[] = {
      {1, 1, 0, 0}, {0, 5, 0, 0}, {1, 2, 1, 0x8000}, {-1, -4, 1, 0x4000}, {1, -2, 0, 0}, {3, 2, 0, 0}};
  for (auto c : cases) {
    out = 77;
    EXPECT_EQ(vnValidUnitDivide(c.n, c.d, &out), c.r) << c.n << "/" << c.d;
    EXPECT_EQ(out, c.r ? c.q : 77);
  }
}

TEST(Cubic, UnitQuadRoots) {
  vnFixed r[2] = {0, 0};
  // The arguments are A, B, C of A t^2 + B t + C; with A = 0 this is t - 1/2, which has one root,
  // 0x8000.
  EXPECT_EQ(vnFindUnitQuadRoots(0, kOne, -0x8000, r), 1);
  EXPECT_EQ(r[0], 0x8000);
  // A constant has no roots.
  EXPECT_EQ(vnFindUnitQuadRoots(0, 0, kOne, r), 0);
  /* (t - 1/4)(t - 3/4) = t^2 - t + 3/16: two roots, ascending. */
  EXPECT_EQ(vnFindUnitQuadRoots(kOne, -kOne, 3 * kOne / 16, r), 2);
  EXPECT_EQ(r[0], 0x4000);
  EXPECT_EQ(r[1], 0xC000);
  /* (t - 1/2)^2: a double root counts once. */
  EXPECT_EQ(vnFindUnitQuadRoots(kOne, -kOne, kOne / 4, r), 1);
  EXPECT_EQ(r[0], 0x8000);
  /* No real roots. */
  EXPECT_EQ(vnFindUnitQuadRoots(kOne, 0, kOne, r), 0);
  /* Roots outside (0, 1). */
  EXPECT_EQ(vnFindUnitQuadRoots(kOne, -3 * kOne, 2 * kOne, r), 0);
}

TEST(Cubic, ExtremaCounts) {
  vnFixed t[2];
  // A straight ramp 0,10,20,30 has no turning point; the 0, 100, -100, 0 wave has two, returned
  // ascending.
  EXPECT_EQ(vnFindCubicExtrema(0, 10, 20, 30, t), 0);
  EXPECT_EQ(vnFindCubicExtrema(0, 100 * kOne, -100 * kOne, 0, t), 2);
  EXPECT_LT(t[0], t[1]);
  vnFixed q;
  EXPECT_TRUE(vnFindQuadExtrema(0, 100 * kOne, 0, &q));
  EXPECT_EQ(q, 0x8000);
  // Evenly spaced values 0,10,20 have no interior extremum.
  EXPECT_FALSE(vnFindQuadExtrema(0, 10, 20, &q));
}

TEST(Cubic, ChopAt) {
  vnPoint c[4] = {P(0, 0), P(0, 100 * kOne), P(100 * kOne, 100 * kOne), P(100 * kOne, 0)};
  vnPoint d[7];
  // Halving at t = 0x8000: d[1] is the midpoint of c0 and c1, (0,50); d[2] is the midpoint of that
  // and (50,100), which is (25,75); d[3] is the point on the curve.
  vnChopCubicAt(c, d, 0x8000);
  EXPECT_EQ(d[0], c[0]);
  EXPECT_EQ(d[1], P(0, 50 * kOne));
  EXPECT_EQ(d[2], P(25 * kOne, 75 * kOne));
  EXPECT_EQ(d[3], P(50 * kOne, 75 * kOne));
  EXPECT_EQ(d[4], P(75 * kOne, 75 * kOne));
  EXPECT_EQ(d[5], P(100 * kOne, 50 * kOne));
  EXPECT_EQ(d[6], c[3]);
  vnPoint q[3] = {P(0, 0), P(50 * kOne, 100 * kOne), P(100 * kOne, 0)}, e[5];
  vnChopQuadAt(q, e, 0x8000);
  EXPECT_EQ(e[2], P(50 * kOne, 50 * kOne));
  EXPECT_EQ(e[4], q[2]);

  vnDebugSink old = vnSetDebugSink(QuietSink);
  // t must lie strictly inside (0, 1) in 16.16: 0, one, and values one unit outside either end all
  // throw.
  for (vnFixed bad : {0, kOne, -1, kOne + 1}) {
    EXPECT_THROW(vnChopCubicAt(c, d, bad), vnException) << bad;
    EXPECT_THROW(vnChopQuadAt(q, e, bad), vnException) << bad;
  }
  vnSetDebugSink(old);
}

TEST(Cubic, BadTReportsAssertion) {
  std::vector<std::string> lines;
  // A sink must be a plain function pointer, so the lambda cannot capture anything; it reaches the
  // vector through this static.
  static std::vector<std::string> *sLines;
  sLines = &lines;
  vnDebugSink old = vnSetDebugSink([](const char *l) { sLines->push_back(l); });
  vnPoint c[4] = {}, d[7];
  try {
    vnChopCubicAt(c, d, 0);
    FAIL();
  } catch (vnException &e) {
    EXPECT_EQ(e.fCode, 1);
  }
  vnSetDebugSink(old);
  ASSERT_FALSE(lines.empty());
  // The first line must be the report from the chop's bad-t check.
  EXPECT_NE(lines[0].find("Assert Failed bad t :: Line:"), std::string::npos) << lines[0];
}

TEST(Cubic, QuadChopSharesY) {
  vnPoint q[3] = {P(0, 0), P(50 * kOne, 100 * kOne), P(100 * kOne, 0)}, d[3];
  ASSERT_TRUE(vnChopQuadAtYExtrema(q, d));
  // The arch peaks at y = 50 at t = 1/2. The split point and both neighbouring control points are
  // set to that height, which keeps each half monotonic.
  for (int i = 0; i < 3; i++) EXPECT_EQ(d[i].fY, 50 * kOne);
  EXPECT_EQ(d[1].fX, 50 * kOne);
  vnPoint flat[3] = {P(0, 0), P(10, 10), P(20, 20)};
  EXPECT_FALSE(vnChopQuadAtYExtrema(flat, d));
  EXPECT_FALSE(vnChopQuadAtXExtrema(flat, d));
  vnPoint side[3] = {P(0, 0), P(100 * kOne, 50 * kOne), P(0, 100 * kOne)};
  ASSERT_TRUE(vnChopQuadAtXExtrema(side, d));
  for (int i = 0; i < 3; i++) EXPECT_EQ(d[i].fX, 50 * kOne);
}

TEST(Cubic, TwoExtremaChopRepeatsSplitY) {
  vnPoint c[4] = {P(0, 0), P(30 * kOne, 100 * kOne), P(60 * kOne, -100 * kOne), P(90 * kOne, 0)};
  vnPoint d[8];
  ASSERT_EQ(vnChopCubicAtYExtrema(c, d), 2);
  // d[2] and d[5] are the split points; the control points beside each one share its y, so the
  // tangents are flat at every split.
  EXPECT_EQ(d[1].fY, d[2].fY);
  EXPECT_EQ(d[2].fY, d[3].fY);
  EXPECT_EQ(d[4].fY, d[5].fY);
  EXPECT_EQ(d[5].fY, d[6].fY);
  std::vector<vnFixed> pieces[3] = {{c[0].fY, d[0].fY, d[1].fY, d[2].fY},
                                    {d[2].fY, d[3].fY, d[4].fY, d[5].fY},
                                    {d[5].fY, d[6].fY, d[7].fY, c[3].fY}};
  for (auto &p : pieces) EXPECT_TRUE(Monotonic(p));
  vnPoint straight[4] = {P(0, 0), P(1, 10), P(2, 20), P(3, 30)};
  // Control points on one rising line give no y extremum.
  EXPECT_EQ(vnChopCubicAtYExtrema(straight, d), 0);
}

/* Seeded curves: every piece of a chop is monotonic in the chopped axis,
** and the pieces join at shared points. */
TEST(Cubic, ChoppedPiecesAreMonotonic) {
  ts::Random rnd(0xC0B1C);
  for (int iter = 0; iter < 10000; iter++) {
    vnPoint c[4];
    for (auto &p : c) p = P((vnFixed)rnd.Range(-2000 * kOne, 2000 * kOne), (vnFixed)rnd.Range(-2000 * kOne, 2000 * kOne));
    for (int axis = 0; axis < 2; axis++) {
      vnPoint d[10];
      d[0] = c[0];
      int n = axis ? vnChopCubicAtXExtrema(c, d + 1) : vnChopCubicAtYExtrema(c, d + 1);
      // A cubic has at most two extrema, so indices up to 3*2+3 = 9 stay inside d[10].
      ASSERT_LE(n, 2);
      if (n == 0) continue;
      d[3 * n + 3] = c[3];
      for (int k = 0; k <= n; k++) {
        std::vector<vnFixed> z;
        for (int j = 0; j < 4; j++) z.push_back(axis ? d[3 * k + j].fX : d[3 * k + j].fY);
        ASSERT_TRUE(Monotonic(z)) << "iter " << iter << " axis " << axis << " piece " << k << " n " << n << ": " << z[0] << " " << z[1] << " " << z[2] << " " << z[3] << " src " << c[0].fY << " " << c[1].fY << " " << c[2].fY << " " << c[3].fY;
      }
    }
    // The first three cubic points are reused as a quadratic; its chop fills d[1..3], and the
    // pieces are d[0..2] and d[2..4].
    vnPoint q[3] = {c[0], c[1], c[2]}, d[5];
    for (int axis = 0; axis < 2; axis++) {
      d[0] = q[0];
      bool chopped = axis ? vnChopQuadAtXExtrema(q, d + 1) : vnChopQuadAtYExtrema(q, d + 1);
      if (!chopped) continue;
      d[4] = q[2];
      for (int k = 0; k < 2; k++) {
        std::vector<vnFixed> z;
        for (int j = 0; j < 3; j++) z.push_back(axis ? d[2 * k + j].fX : d[2 * k + j].fY);
        ASSERT_TRUE(Monotonic(z)) << "quad iter " << iter << " axis " << axis;
      }
    }
  }
}

TEST(Cubic, QuadToCubic) {
  vnPoint q[3] = {P(0, 0), P(30 * kOne, 60 * kOne), P(90 * kOne, 0)}, c[4];
  vnConvertQuadToCubic(q, c);
  EXPECT_EQ(c[0], q[0]);
  EXPECT_EQ(c[3], q[2]);
  // c[1] is q0 + 43690·(q1 - q0) with q0 at the origin. c[2] is q2 + 43690·(q1 - q2), where q1 -
  // q2 = (-60, 60).
  EXPECT_EQ(c[1], P(vnFixMul(43690, 30 * kOne), vnFixMul(43690, 60 * kOne)));
  EXPECT_EQ(c[2], P(90 * kOne + vnFixMul(43690, -60 * kOne), vnFixMul(43690, 60 * kOne)));
}

}  // namespace

}  // namespace vncubic_test
