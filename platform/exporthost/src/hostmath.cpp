/*
** Math types of the host.  Row vectors throughout: p * M, and A * B
** applies A first.
*/
#include <cmath>

#include "exporthost/hostmath.h"

namespace exporthost {

// Right-handed: (1,0,0) x (0,1,0) = (0,0,1).
Point3 CrossProd(const Point3 &a, const Point3 &b) {
  return Point3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

float DotProd(const Point3 &a, const Point3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

float Length(const Point3 &a) { return std::sqrt(DotProd(a, a)); }

// A zero or non-finite length gives the zero vector instead of dividing by zero.
Point3 Normalize(const Point3 &a) {
  float len = Length(a);
  if (len == 0.0f || !std::isfinite(len)) return Point3();
  return Point3(a.x / len, a.y / len, a.z / len);
}

/* ---- Matrix3 ---------------------------------------------------------- */

Matrix3::Matrix3() {
  // Identity rotation and scale with a zero translation row.
  rows_[0] = Point3(1, 0, 0);
  rows_[1] = Point3(0, 1, 0);
  rows_[2] = Point3(0, 0, 1);
  rows_[3] = Point3(0, 0, 0);
}

// p is a row vector with an implicit w of 1: the result is p.x*row0 + p.y*row1 + p.z*row2 + row3.
Point3 operator*(const Point3 &p, const Matrix3 &m) {
  Point3 r0 = m.GetRow(0), r1 = m.GetRow(1), r2 = m.GetRow(2), t = m.GetRow(3);
  return Point3(p.x * r0.x + p.y * r1.x + p.z * r2.x + t.x, p.x * r0.y + p.y * r1.y + p.z * r2.y + t.y,
                p.x * r0.z + p.y * r1.z + p.z * r2.z + t.z);
}

// The translation row is a point and goes through all of b, while rows 0-2 are directions and skip
// b's translation. For example, TransMatrix3((1,0,0)) * ScaleMatrix3((2,2,2)) has translation
// (2,0,0): the translation is applied first, then scaled.
Matrix3 operator*(const Matrix3 &a, const Matrix3 &b) {
  /* Rows of the 3x3 part go through b's 3x3 part; the translation row
  ** goes through all of b. */
  Matrix3 r;
  Matrix3 b3 = b;
  b3.SetTrans(Point3());
  for (int i = 0; i < 3; i++) r.SetRow(i, a.GetRow(i) * b3);
  r.SetTrans(a.GetTrans() * b);
  return r;
}

Matrix3 TransMatrix3(const Point3 &p) {
  Matrix3 m;
  m.SetTrans(p);
  return m;
}

Matrix3 ScaleMatrix3(const Point3 &s) {
  Matrix3 m;
  m.SetRow(0, Point3(s.x, 0, 0));
  m.SetRow(1, Point3(0, s.y, 0));
  m.SetRow(2, Point3(0, 0, s.z));
  return m;
}

// These rows turn the axis counter-clockwise seen from the positive axis. For instance,
// RotateZMatrix(pi/2) maps (1,0,0) to (0,1,0).
Matrix3 RotateXMatrix(float angle) {
  float c = std::cos(angle), s = std::sin(angle);
  Matrix3 m;
  m.SetRow(1, Point3(0, c, s));
  m.SetRow(2, Point3(0, -s, c));
  return m;
}

Matrix3 RotateYMatrix(float angle) {
  float c = std::cos(angle), s = std::sin(angle);
  Matrix3 m;
  m.SetRow(0, Point3(c, 0, -s));
  m.SetRow(2, Point3(s, 0, c));
  return m;
}

Matrix3 RotateZMatrix(float angle) {
  float c = std::cos(angle), s = std::sin(angle);
  Matrix3 m;
  m.SetRow(0, Point3(c, s, 0));
  m.SetRow(1, Point3(-s, c, 0));
  return m;
}

// Each of these multiplies on the right, so the new step is applied after everything already in
// the matrix.
void Matrix3::Translate(const Point3 &p) { *this = *this * TransMatrix3(p); }
void Matrix3::Scale(const Point3 &s) { *this = *this * ScaleMatrix3(s); }
void Matrix3::RotateX(float angle) { *this = *this * RotateXMatrix(angle); }
void Matrix3::RotateY(float angle) { *this = *this * RotateYMatrix(angle); }
void Matrix3::RotateZ(float angle) { *this = *this * RotateZMatrix(angle); }

/* ---- Matrix2 ---------------------------------------------------------- */

Matrix2::Matrix2() { IdentityMatrix(); }

void Matrix2::IdentityMatrix() {
  rows_[0] = Point2(1, 0);
  rows_[1] = Point2(0, 1);
  rows_[2] = Point2(0, 0);
}

// This is the 2D counterpart of the Point3 product: row 2 is the translation, added with an
// implicit w of 1.
Point2 operator*(const Point2 &p, const Matrix2 &m) {
  Point2 r0 = m.GetRow(0), r1 = m.GetRow(1), t = m.GetRow(2);
  return Point2(p.x * r0.x + p.y * r1.x + t.x, p.x * r0.y + p.y * r1.y + t.y);
}

// As with Matrix3, rows 0-1 skip b's translation and only row 2 goes through all of b.
Matrix2 operator*(const Matrix2 &a, const Matrix2 &b) {
  Matrix2 r;
  Matrix2 b2 = b;
  b2.SetRow(2, Point2());
  r.SetRow(0, a.GetRow(0) * b2);
  r.SetRow(1, a.GetRow(1) * b2);
  r.SetRow(2, a.GetRow(2) * b);
  return r;
}

Matrix2 TransMatrix(const Point2 &p) {
  Matrix2 m;
  m.SetRow(2, p);
  return m;
}

Matrix2 RotateMatrix(float angle) {
  float c = std::cos(angle), s = std::sin(angle);
  Matrix2 m;
  m.SetRow(0, Point2(c, s));
  m.SetRow(1, Point2(-s, c));
  return m;
}

Matrix2 ScaleMatrix(const Point2 &s) {
  Matrix2 m;
  m.SetRow(0, Point2(s.x, 0));
  m.SetRow(1, Point2(0, s.y));
  return m;
}

void Matrix2::Scale(const Point2 &s) { *this = *this * ScaleMatrix(s); }
void Matrix2::Translate(const Point2 &p) { *this = *this * TransMatrix(p); }
void Matrix2::Rotate(float angle) { *this = *this * RotateMatrix(angle); }

}  // namespace exporthost
