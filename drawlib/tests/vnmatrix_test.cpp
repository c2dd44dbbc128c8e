/*
 * Tests a fixed-point 3x3 matrix: its type bits, building transforms, concatenation with aliased
 * operands, mapping points, rects and vectors, inversion, and fitting rects or point sets. Entries
 * are stored row by row as sx, kx, tx, ky, sy, ty, p0, p1, p2. The first six are 16.16 and the
 * last row is 2.30, so 0x40000000 is one there. Make writes raw entries and Map pushes one point
 * through MapPoints, so cases can state exact inputs and outputs. The seeded cases compare the
 * fixed-point paths with the same formulas in double, so any failure can be reproduced.
 */
#include "vnmatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "testsupport/testsupport.h"
#include "vntest_util.h"

namespace vnmatrix_test {

namespace {

// One in 16.16 fixed point; D divides by the same 65536 to get back to double.
const vnFixed kOne = 0x10000;

// Copies the nine entries verbatim into fMat, so no type or normalisation step runs. The defaults
// give an affine matrix whose p2 is one in 2.30. The argument order is the index order that the
// double adjugate further down reads.
vnMatrix Make(int32_t sx, int32_t kx, int32_t tx, int32_t ky, int32_t sy, int32_t ty,
              int32_t p0 = 0, int32_t p1 = 0, int32_t p2 = 0x40000000) {
  vnMatrix m;
  int32_t e[9] = {sx, kx, tx, ky, sy, ty, p0, p1, p2};
  std::memcpy(m.fMat, e, sizeof e);
  return m;
}

// Maps one point in place, with the same array passed as source and destination.
vnPoint Map(const vnMatrix &m, vnFixed x, vnFixed y) {
  vnPoint p = {x, y};
  m.MapPoints(1, &p, &p);
  return p;
}

// Each kind of entry sets one type bit: a translate entry sets 1, a scale entry sets 2, a skew
// entry sets 4 and a last-row entry sets 8. Setting TY, SX, KY and P2 in turn accumulates 1, 3, 7
// and then 15. A size of 36 bytes means the matrix holds only its nine int32 entries.
TEST(Matrix, TypeBitsAndReset) {
  vnMatrix m;
  m.Reset();
  EXPECT_EQ(m.GetType(), 0);
  m.fMat[vnMatrix::kTY] = 1;
  EXPECT_EQ(m.GetType(), 1);
  m.fMat[vnMatrix::kSX] = 2;
  EXPECT_EQ(m.GetType(), 3);
  m.fMat[vnMatrix::kKY] = 2;
  EXPECT_EQ(m.GetType(), 7);
  m.fMat[vnMatrix::kP2] = 5;
  EXPECT_EQ(m.GetType(), 15);
  EXPECT_EQ(sizeof(vnMatrix), 36u);
}

TEST(Matrix, Translate) {
  vnMatrix m;
  m.Reset();
  m.Translate(5, 7);
  EXPECT_EQ(m.GetTranslateX(), 5);
  EXPECT_EQ(m.GetTranslateY(), 7);
  m.Reset();
  // 0x1000000 is 2^24 over the 2.30 unit 2^30, that is 1/64. Translate adds tx times the last row
  // to the first row. SX therefore grows by (1/64) * 1.0, which is 1024 in 16.16, and TX becomes
  // tx * p2, which is exactly 1.0.
  m.fMat[vnMatrix::kP0] = 0x1000000; /* 1/64 */
  m.Translate(0x10000, 0);
  EXPECT_EQ(m.fMat[vnMatrix::kSX], 0x10000 + 1024);
  EXPECT_EQ(m.fMat[vnMatrix::kTX], 0x10000);
}

TEST(Matrix, ScaleAboutPivot) {
  vnMatrix m;
  m.Reset();
  // Scaling about the pivot (10, 10) leaves the pivot fixed. A point one unit to its right lands 2
  // units to its right, at 12.
  m.Scale(2 * kOne, 2 * kOne, 10 * kOne, 10 * kOne);
  EXPECT_EQ(Map(m, 10 * kOne, 10 * kOne), (vnPoint{10 * kOne, 10 * kOne}));
  EXPECT_EQ(Map(m, 11 * kOne, 10 * kOne), (vnPoint{12 * kOne, 10 * kOne}));
}

TEST(Matrix, RotateNinety) {
  vnMatrix m;
  // The angle is in degrees in 16.16, and mapping (1, 0) through a 90-degree rotation gives about
  // (0, 1).
  m.SetRotate(90 * kOne);
  vnPoint p = Map(m, kOne, 0);
  EXPECT_NEAR(p.fX, 0, 410); /* one sine-table step */
  EXPECT_NEAR(p.fY, kOne, 2);
  vnMatrix r;
  r.Reset();
  // A rotation about (5, 5) must send its own pivot back to (5, 5).
  r.Rotate(90 * kOne, 5 * kOne, 5 * kOne); /* about (5, 5) */
  p = Map(r, 5 * kOne, 5 * kOne);
  EXPECT_NEAR(p.fX, 5 * kOne, 4);
  EXPECT_NEAR(p.fY, 5 * kOne, 4);
}

TEST(Matrix, SkewAndConcatInPlace) {
  vnMatrix k;
  // A skew of 1/2 on x gives x' = x + y/2, so (0, 2) maps to (1, 2).
  k.SetSkew(kOne / 2, 0);
  EXPECT_EQ(Map(k, 0, 2 * kOne), (vnPoint{kOne, 2 * kOne}));
  // a is a general affine matrix. b has p0 of 0x10000, so the product carries a perspective term
  // and every entry of the concatenation is exercised.
  vnMatrix a = Make(2 * kOne, kOne / 3, 5 * kOne, -kOne / 7, 3 * kOne / 2, -9 * kOne);
  vnMatrix b = Make(kOne / 2, 0, kOne, kOne / 5, 2 * kOne, 3 * kOne, 0x10000, 0, 0x40000000);
  vnMatrix sep, inA = a, inB = b;
  sep.SetConcat(a, b);
  // The destination is one of the operands here and, on the next line, the other one. Matching the
  // separate result shows that SetConcat reads both inputs in full before it writes anything.
  inA.SetConcat(inA, b);
  inB.SetConcat(a, inB);
  EXPECT_EQ(sep, inA);
  EXPECT_EQ(sep, inB);
  vnMatrix viaStatic;
  vnMatrix::Concat(&viaStatic, a, b);
  EXPECT_EQ(viaStatic, sep);
  /* Without perspective, a x b maps like a after b. */
  vnMatrix c;
  c.SetConcat(a, k);
  // k skews only x, so the y it outputs equals the input 4.0. That is why the second mapping
  // passes 4 * kOne directly instead of k's y.
  vnPoint p = Map(c, 3 * kOne, 4 * kOne), q = Map(a, Map(k, 3 * kOne, 4 * kOne).fX, 4 * kOne);
  EXPECT_NEAR(p.fX, q.fX, 2);
  EXPECT_NEAR(p.fY, q.fY, 2);
  vnMatrix id;
  id.Reset();
  // The identity on the left must give a back exactly, with no rounding.
  c.SetConcat(id, a);
  EXPECT_EQ(c, a);
}

// The last MapPoints argument is the matrix type the caller claims. kvnMatrixComputeType asks for
// it to be computed. A claimed 0 is accepted for the identity matrix.
TEST(Matrix, MapPointsTypeChecks) {
  vnMatrix id;
  id.Reset();
  vnPoint pts[2] = {{1, 2}, {3, 4}};
  id.MapPoints(2, pts, pts, kvnMatrixComputeType);
  EXPECT_EQ(pts[1], (vnPoint{3, 4}));
  vnPoint out[2];
  id.MapPoints(2, pts, out, 0);
  EXPECT_EQ(out[0], (vnPoint{1, 2}));
  ReportLines r;
  vnMatrix t;
  // A translate matrix mapped with a claimed type of 0 fails with "bad matType". out[0] is preset
  // to 99 so the check after the throw can tell whether any point was written.
  t.SetTranslate(kOne, 0);
  out[0].Set(99, 99);
  EXPECT_EQ(ThrownBy([&] { t.MapPoints(2, pts, out, 0); }), (vnException{1, 0}));
  ASSERT_EQ(r.lines().size(), 1u);
  EXPECT_TRUE(IsAssertLine(r.lines()[0], "bad matType")) << r.lines()[0];
  EXPECT_EQ(out[0], (vnPoint{99, 99})); /* nothing written */
  EXPECT_EQ(ThrownBy([&] { t.MapPoints(1, nullptr, out); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(r.lines()[1], "need src and dst points"));
  vnRect rr;
  EXPECT_EQ(ThrownBy([&] { t.MapRect(nullptr, &rr); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(r.lines()[2], "need src and dst rects"));
  // A count of zero returns nullptr even with null arrays, without the null-pointer assert that
  // fires when the count is 1.
  EXPECT_EQ(t.MapPoints(0, nullptr, nullptr), nullptr);
}

TEST(Matrix, MapRectNegativeScaleAndSkew) {
  vnMatrix m;
  // x runs from 1 to 3 and maps to -2 and -6. MapRect still returns a sorted rect, with left -6
  // and right -2.
  m.SetScale(-2 * kOne, kOne);
  vnRect src, dst;
  src.Set(kOne, kOne, 3 * kOne, 2 * kOne);
  m.MapRect(&src, &dst);
  EXPECT_LE(dst.fLeft, dst.fRight);
  EXPECT_EQ(dst.fLeft, -6 * kOne);
  EXPECT_EQ(dst.fRight, -2 * kOne);
  vnMatrix rot;
  // Under (x, y) -> (-y, x), source y 1..2 becomes x -2..-1, and source x 1..3 becomes y 1..3.
  rot.SetCosSin(0, kOne); /* 90 degrees: (x, y) -> (-y, x) */
  rot.MapRect(&src, &dst);
  EXPECT_EQ(dst.fLeft, -2 * kOne);
  EXPECT_EQ(dst.fRight, -kOne);
  EXPECT_EQ(dst.fTop, kOne);
  EXPECT_EQ(dst.fBottom, 3 * kOne);
}

TEST(Matrix, PerspectiveZeroWKeepsDestination) {
  /* W = x + 1 in fixed units: zero at x = -1. */
  vnMatrix m = Make(kOne, 0, 0, 0, kOne, 0, 0x40000000, 0, 0x40000000);
  vnPoint src[2] = {{-kOne, 5 * kOne}, {kOne, 4 * kOne}};
  vnPoint dst[2] = {{123, 456}, {0, 0}};
  // (-1, 5) gives W = 0, so its destination keeps 123, 456. (1, 4) gives W = 2, so it maps to
  // (0.5, 2).
  m.MapPoints(2, src, dst);
  EXPECT_EQ(dst[0], (vnPoint{123, 456}));
  EXPECT_EQ(dst[1], (vnPoint{kOne / 2, 2 * kOne}));
  /* MapRect: the corner with W = 0 stays at its source, not garbage. */
  vnRect r, out;
  r.Set(-kOne, 0, kOne, 2 * kOne);
  // The two corners at x = -1 keep their source positions, (-1, 0) and (-1, 2). The corners at x =
  // 1 divide by 2 and land on x 0.5. The bounds are therefore -1..0.5 across and 0..2 down.
  m.MapRect(&r, &out);
  EXPECT_EQ(out.fLeft, -kOne);
  EXPECT_EQ(out.fRight, kOne / 2);
  EXPECT_EQ(out.fTop, 0);
  EXPECT_EQ(out.fBottom, 2 * kOne);
  /* Vectors under perspective: map(v) - map(0). */
  vnPoint v = {kOne, 0}, vo;
  // map(1, 0) is (0.5, 0) and map(0, 0) is (0, 0) with W = 1, so the vector comes out as (0.5, 0).
  m.MapVectors(1, &v, &vo);
  EXPECT_EQ(vo, (vnPoint{kOne / 2, 0}));
  vnMatrix a = Make(2 * kOne, 0, 7 * kOne, 0, 3 * kOne, 9 * kOne);
  // In the affine case the translation drops out, and (1, 0) scaled by 2 gives (2, 0).
  a.MapVectors(1, &v, &vo);
  EXPECT_EQ(vo, (vnPoint{2 * kOne, 0}));
}

TEST(Matrix, InvertSpecialCases) {
  vnMatrix s;
  // A zero scale still inverts. The reciprocal saturates to 0x7FFFFFFF, while the y scale of 2
  // inverts normally to 1/2.
  s.SetScale(0, 2 * kOne);
  vnMatrix inv;
  EXPECT_TRUE(s.Invert(&inv));
  EXPECT_EQ(inv.fMat[vnMatrix::kSX], 0x7FFFFFFF);
  EXPECT_EQ(inv.fMat[vnMatrix::kSY], kOne / 2);
  // The determinant is 1 * 1 - 1 * 1 = 0. Invert returns false and leaves dst exactly as it was.
  vnMatrix singular = Make(kOne, kOne, 0, kOne, kOne, 0);
  vnMatrix dst = Make(1, 2, 3, 4, 5, 6, 7, 8, 9), before = dst;
  EXPECT_FALSE(singular.Invert(&dst));
  EXPECT_EQ(dst, before);
  vnMatrix t;
  t.SetTranslate(3 * kOne, -4 * kOne);
  EXPECT_TRUE(t.Invert(&inv));
  EXPECT_EQ(inv.GetTranslateX(), -3 * kOne);
  /* Inverting into itself goes through a temporary. */
  vnMatrix m = Make(2 * kOne, kOne / 2, 10 * kOne, -kOne / 4, kOne, -3 * kOne), copy = m, sep;
  ASSERT_TRUE(copy.Invert(&sep));
  ASSERT_TRUE(m.Invert(&m));
  EXPECT_EQ(m, sep);
  /* A perspective inverse maps back. */
  vnMatrix p = Make(kOne, 0, 2 * kOne, 0, kOne, 0, 0x400000, 0, 0x40000000), pinv;
  ASSERT_TRUE(p.Invert(&pinv));
  vnPoint q = Map(pinv, Map(p, 10 * kOne, 20 * kOne).fX, Map(p, 10 * kOne, 20 * kOne).fY);
  EXPECT_NEAR(q.fX, 10 * kOne, 64);
  EXPECT_NEAR(q.fY, 20 * kOne, 64);
}

// Converts a 16.16 value to double.
double D(vnFixed v) { return v / 65536.0; }

/* Every entry non-zero, both perspective terms included, so each cofactor
** of the inverse counts: its entries match the inverse computed in double
** (the adjugate over the determinant; the last row in 2.30), and it maps
** points back.  The cofactors are products in 16.16 and the reciprocal of
** the determinant one more, so the entries hold within a few parts in
** 10^4 and the last row's within one 16.16 unit before its shift. */
TEST(Matrix, PerspectiveInverseAgainstDouble) {
  // p0 is 1/256 and p1 is -1/512 in 2.30.
  vnMatrix m = Make(3 * kOne / 2, kOne / 4, 3 * kOne, -kOne / 8, 5 * kOne / 4, -2 * kOne, 0x400000, -0x200000,
                    0x40000000);
  double a[9];
  // The first six entries are scaled from 16.16 and the last three from 2.30.
  for (int k = 0; k < 9; k++) a[k] = k < 6 ? D(m.fMat[k]) : m.fMat[k] / 1073741824.0;
  // The adjugate in row-major order, which is the transpose of the cofactor matrix. adj[0], adj[3]
  // and adj[6] are the cofactors of the first row.
  double adj[9] = {a[4] * a[8] - a[5] * a[7], a[2] * a[7] - a[1] * a[8], a[1] * a[5] - a[2] * a[4],
                   a[5] * a[6] - a[3] * a[8], a[0] * a[8] - a[2] * a[6], a[2] * a[3] - a[0] * a[5],
                   a[3] * a[7] - a[4] * a[6], a[1] * a[6] - a[0] * a[7], a[0] * a[4] - a[1] * a[3]};
  // The determinant is expanded along the first row with those three cofactors.
  double det = a[0] * adj[0] + a[1] * adj[3] + a[2] * adj[6];
  vnMatrix inv;
  ASSERT_TRUE(m.Invert(&inv));
  for (int k = 0; k < 9; k++) {
    // Each entry of the double inverse is scaled back to the unit of its own row, 16.16 or 2.30.
    double want = adj[k] / det * (k < 6 ? 65536.0 : 1073741824.0);
    // The relative tolerance is 3e-4. The absolute slack is 2 units for the 16.16 entries and 2 <<
    // 14 for the last row, since 2.30 is 2^14 times finer than 16.16.
    EXPECT_NEAR(inv.fMat[k], want, std::fabs(want) * 3e-4 + (k < 6 ? 2 : 2 << 14)) << k;
  }
  // Points are mapped forward and back and must return within 1/32 pixel.
  for (vnPoint p : {vnPoint{10 * kOne, 20 * kOne}, vnPoint{-30 * kOne, 7 * kOne}, vnPoint{55 * kOne, -40 * kOne}}) {
    vnPoint q = Map(m, p.fX, p.fY), r = Map(inv, q.fX, q.fY);
    EXPECT_NEAR(r.fX, p.fX, kOne / 32) << D(p.fX) << "," << D(p.fY);
    EXPECT_NEAR(r.fY, p.fY, kOne / 32) << D(p.fX) << "," << D(p.fY);
  }
}

/* 10^4 seeded affine matrices: every fast path within 2 units of the
** double computation. */
TEST(Matrix, MapPointsAgainstDouble) {
  // The seed is fixed, so the 10^4 matrices and points are the same on every run.
  ts::Random rng(99);
  int worst = 0;
  for (int i = 0; i < 10000; i++) {
    // kind picks translate only, translate plus scale, or the full affine matrix with skew. This
    // spreads the cases over the type-specific paths that MapPoints chooses from the type bits.
    int kind = (int)rng.Range(0, 3);
    auto val = [&](int32_t lim) { return (int32_t)rng.Range(-lim, lim); };
    vnMatrix m;
    m.Reset();
    m.fMat[vnMatrix::kTX] = val(2000 * kOne);
    m.fMat[vnMatrix::kTY] = val(2000 * kOne);
    if (kind >= 1) {
      m.fMat[vnMatrix::kSX] = val(8 * kOne);
      m.fMat[vnMatrix::kSY] = val(8 * kOne);
    }
    if (kind >= 2) {
      m.fMat[vnMatrix::kKX] = val(8 * kOne);
      m.fMat[vnMatrix::kKY] = val(8 * kOne);
    }
    vnPoint src[8], dst[8];
    for (auto &p : src) p.Set(val(2000 * kOne), val(2000 * kOne));
    // The computed type is passed explicitly, so the path chosen matches the entries that were
    // set.
    m.MapPoints(8, src, dst, m.GetType());
    for (int j = 0; j < 8; j++) {
      const int32_t *e = m.fMat;
      double x = D(src[j].fX), y = D(src[j].fY);
      double X = D(e[0]) * x + D(e[1]) * y + D(e[2]);
      double Y = D(e[3]) * x + D(e[4]) * y + D(e[5]);
      // The error is measured in 16.16 units, which is what the final bound of 2 refers to.
      int ex = (int)std::llround(std::fabs(X * 65536 - dst[j].fX));
      int ey = (int)std::llround(std::fabs(Y * 65536 - dst[j].fY));
      worst = std::max(worst, std::max(ex, ey));
    }
    /* In place gives the same. */
    vnPoint inplace[8];
    std::memcpy(inplace, src, sizeof src);
    // The in-place mapping must agree bit for bit with mapping into a separate array.
    m.MapPoints(8, inplace, inplace);
    ASSERT_EQ(std::memcmp(inplace, dst, sizeof dst), 0);
  }
  EXPECT_LE(worst, 2);
}

/* Seeded well-conditioned transforms (rotation, scale 0.5..1.5, shear,
** translation and points within 240 px): inverse(map(p)) is p within 1/64 pixel. */
TEST(Matrix, InvertRoundTrip) {
  ts::Random rng(5);
  double worst = 0;
  int tested = 0;
  for (int i = 0; i < 4000; i++) {
    vnMatrix m;
    // The angle is drawn from -240 to 240 degrees in 16.16. The scale stays between 0.5 and 1.5,
    // which keeps the determinant away from zero.
    m.SetRotate((vnFixed)rng.Range(-240 * kOne, 240 * kOne));
    m.Scale((vnFixed)rng.Range(kOne / 2, 3 * kOne / 2), (vnFixed)rng.Range(kOne / 2, 3 * kOne / 2));
    if (rng.Bool()) m.Skew((vnFixed)rng.Range(-kOne / 4, kOne / 4), 0);
    m.Translate((vnFixed)rng.Range(-240 * kOne, 240 * kOne), (vnFixed)rng.Range(-240 * kOne, 240 * kOne));
    vnMatrix inv;
    ASSERT_TRUE(m.Invert(&inv));
    tested++;
    for (int j = 0; j < 4; j++) {
      vnPoint p = {(vnFixed)rng.Range(-240 * kOne, 240 * kOne), (vnFixed)rng.Range(-240 * kOne, 240 * kOne)};
      vnPoint q = Map(m, p.fX, p.fY);
      vnPoint r = Map(inv, q.fX, q.fY);
      worst = std::max(worst, std::max(std::fabs(D(r.fX - p.fX)), std::fabs(D(r.fY - p.fY))));
    }
  }
  // Every iteration must reach this count, because each Invert must succeed.
  EXPECT_EQ(tested, 4000);
  EXPECT_LE(worst, 1.0 / 64) << worst;
}

TEST(Matrix, RectToRectAndPolyToPoly) {
  vnRect a, b;
  a.Set(0, 0, 10 * kOne, 20 * kOne);
  b.Set(5 * kOne, 5 * kOne, 25 * kOne, 15 * kOne);
  vnMatrix m;
  // Mapping (0,0,10,20) onto (5,5,25,15) scales x by 2 and y by 0.5 and then shifts by 5, so
  // corner maps to corner.
  m.SetRectToRect(&a, &b);
  EXPECT_EQ(Map(m, 0, 0), (vnPoint{5 * kOne, 5 * kOne}));
  EXPECT_EQ(Map(m, 10 * kOne, 20 * kOne), (vnPoint{25 * kOne, 15 * kOne}));

  vnPoint src[4] = {{0, 0}, {10 * kOne, 0}, {10 * kOne, 10 * kOne}, {0, 10 * kOne}};
  vnPoint dst[4] = {{3 * kOne, 4 * kOne}, {13 * kOne, 4 * kOne}, {13 * kOne, 14 * kOne}, {3 * kOne, 14 * kOne}};
  // Five point pairs are refused.
  EXPECT_FALSE(m.SetPolyToPoly(5, src, dst));
  // Zero pairs give the identity, with type 0.
  ASSERT_TRUE(m.SetPolyToPoly(0, src, dst));
  EXPECT_EQ(m.GetType(), 0);
  // One pair gives a pure translation by (3, 4), so (1, 1) goes to (4, 5).
  ASSERT_TRUE(m.SetPolyToPoly(1, src, dst));
  EXPECT_EQ(Map(m, kOne, kOne), (vnPoint{4 * kOne, 5 * kOne}));
  // For two to four pairs, each source point must land within 16 units (1/4096 pixel) of its
  // target.
  for (int count = 2; count <= 4; count++) {
    ASSERT_TRUE(m.SetPolyToPoly(count, src, dst)) << count;
    for (int i = 0; i < count; i++) {
      vnPoint p = Map(m, src[i].fX, src[i].fY);
      EXPECT_NEAR(p.fX, dst[i].fX, 16) << count << " " << i;
      EXPECT_NEAR(p.fY, dst[i].fY, 16) << count << " " << i;
    }
  }
}

}  // namespace

}  // namespace vnmatrix_test
