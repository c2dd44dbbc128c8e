/*
** Host math: row-vector products, rotation sense, cross and dot products.
*/
#include <gtest/gtest.h>

#include <cmath>

#include "exporthost/hostmath.h"

namespace hostmath_test {
namespace {

using namespace exporthost;

// Compares each coordinate within 1e-5, because sin and cos of a float quarter turn are not exact.
void ExpectNear2(const Point2 &p, float x, float y) {
  EXPECT_NEAR(p.x, x, 1e-5);
  EXPECT_NEAR(p.y, y, 1e-5);
}

void ExpectNear3(const Point3 &p, float x, float y, float z) {
  EXPECT_NEAR(p.x, x, 1e-5);
  EXPECT_NEAR(p.y, y, 1e-5);
  EXPECT_NEAR(p.z, z, 1e-5);
}

// A quarter turn in radians. Its float cosine is near zero but not zero, so results are checked
// with ExpectNear rather than exact equality.
const float kQuarter = 3.14159265f / 2;

}  // namespace

TEST(HostMath, CrossAndDot) {
  ExpectNear3(CrossProd(Point3(1, 0, 0), Point3(0, 1, 0)), 0, 0, 1);
  ExpectNear3(CrossProd(Point3(0, 1, 0), Point3(1, 0, 0)), 0, 0, -1);
  EXPECT_FLOAT_EQ(DotProd(Point3(1, 2, 3), Point3(4, 5, 6)), 32.0f);
  ExpectNear3(Normalize(Point3(3, 0, 4)), 0.6f, 0, 0.8f);
  ExpectNear3(Normalize(Point3()), 0, 0, 0);
}

TEST(HostMath, Matrix3RowVectorsApplyLeftFirst) {
  Matrix3 m;
  m.Scale(Point3(2, 3, 4));
  m.Translate(Point3(1, 1, 1));
  // Row vectors take the earlier call first: (1,1,1) is scaled to (2,3,4), then moved by (1,1,1)
  // to (3,4,5).
  ExpectNear3(Point3(1, 1, 1) * m, 3, 4, 5);
  Matrix3 r = RotateZMatrix(kQuarter);
  // A positive turn about z takes the x axis to the y axis.
  ExpectNear3(Point3(1, 0, 0) * r, 0, 1, 0);
  ExpectNear3(Point3(0, 1, 0) * RotateXMatrix(kQuarter), 0, 0, 1);
  ExpectNear3(Point3(0, 0, 1) * RotateYMatrix(kQuarter), 1, 0, 0);
  // In A * B the left matrix applies first: (1,0,0) is moved to (2,0,0), then turned to (0,2,0).
  ExpectNear3(Point3(1, 0, 0) * (TransMatrix3(Point3(1, 0, 0)) * r), 0, 2, 0);
}

TEST(HostMath, Matrix2TurnsCounterClockwise) {
  ExpectNear2(Point2(1, 0) * RotateMatrix(kQuarter), 0, 1);
  ExpectNear2(Point2(0, 1) * RotateMatrix(kQuarter), -1, 0);
  /* The texture-coordinate chain: move, turn, scale, move back. */
  Matrix2 m = TransMatrix(Point2(-0.5f, -0.5f));
  m = m * RotateMatrix(0.0f);
  Matrix2 s;
  s.IdentityMatrix();
  s.Scale(Point2(2, 3));
  m = m * s;
  m.Translate(Point2(0.5f, 0.5f));
  // Traced: (1,1) moves to (0.5,0.5), the zero turn keeps it, the scale gives (1,1.5), and the
  // move back gives (1.5,2).
  ExpectNear2(Point2(1, 1) * m, 1.5f, 2.0f);
  ExpectNear2(Point2(1, 1) - Point2(0.25f, 0.5f), 0.75f, 0.5f);
}

}  // namespace hostmath_test
