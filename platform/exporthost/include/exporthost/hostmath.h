/*
** Math types of the host.
**
** Conventions (the host's, pinned here):
**   - Points are row vectors: a point p goes through a matrix M as p * M.
**     So A * B applies A first, then B.
**   - Matrix3 is a 3x3 part (rows 0-2) plus a translation row (row 3):
**     p * M = p.x * row0 + p.y * row1 + p.z * row2 + row3.
**   - Matrix2 is the 2D form used for texture coordinates: a 2x2 part
**     (rows 0-1) plus a translation row (row 2).
**   - Angles are radians.  A positive angle turns counter-clockwise when
**     x points right and y up: RotateMatrix(a) maps (1, 0) to
**     (cos a, sin a) and (0, 1) to (-sin a, cos a).  In 3D the same
**     sense holds about each axis: RotateXMatrix turns y toward z,
**     RotateYMatrix z toward x, RotateZMatrix x toward y.  The W angle of a
**     texture's coordinate generator is a rotation in radians, too.
**   - Colours are three floats, 0.0 to 1.0 for displayable values (values
**     outside are kept as given).
*/
#ifndef EXPORTHOST_HOSTMATH_H
#define EXPORTHOST_HOSTMATH_H

#include <cstddef>
#include <cstdint>

namespace exporthost {

struct Point2 {
  float x = 0.0f, y = 0.0f;
  Point2() = default;
  Point2(float px, float py) : x(px), y(py) {}
};

struct Point3 {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  Point3() = default;
  Point3(float px, float py, float pz) : x(px), y(py), z(pz) {}
  float &operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }
  float operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
};

inline bool operator==(const Point2 &a, const Point2 &b) { return a.x == b.x && a.y == b.y; }
inline bool operator==(const Point3 &a, const Point3 &b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
inline Point2 operator-(const Point2 &a, const Point2 &b) { return Point2(a.x - b.x, a.y - b.y); }
inline Point2 operator+(const Point2 &a, const Point2 &b) { return Point2(a.x + b.x, a.y + b.y); }
inline Point3 operator-(const Point3 &a, const Point3 &b) { return Point3(a.x - b.x, a.y - b.y, a.z - b.z); }
inline Point3 operator+(const Point3 &a, const Point3 &b) { return Point3(a.x + b.x, a.y + b.y, a.z + b.z); }
inline Point3 operator*(const Point3 &a, float f) { return Point3(a.x * f, a.y * f, a.z * f); }

Point3 CrossProd(const Point3 &a, const Point3 &b);
float DotProd(const Point3 &a, const Point3 &b);
float Length(const Point3 &a);
/* a / |a|; the zero vector stays zero. */
Point3 Normalize(const Point3 &a);

struct Color {
  float r = 0.0f, g = 0.0f, b = 0.0f;
  Color() = default;
  Color(float cr, float cg, float cb) : r(cr), g(cg), b(cb) {}
};

/* 3x3 part plus translation row; starts as the identity. */
class Matrix3 {
 public:
  Matrix3();
  static Matrix3 Identity() { return Matrix3(); }
  /* Rows 0-2 are the 3x3 part, row 3 the translation. */
  Point3 GetRow(int i) const { return rows_[i & 3]; }
  void SetRow(int i, const Point3 &p) { rows_[i & 3] = p; }
  Point3 GetTrans() const { return rows_[3]; }
  void SetTrans(const Point3 &p) { rows_[3] = p; }
  /* Apply after the present transform. */
  void Translate(const Point3 &p);
  void Scale(const Point3 &s);
  void RotateX(float angle);
  void RotateY(float angle);
  void RotateZ(float angle);

 private:
  Point3 rows_[4];
};

Point3 operator*(const Point3 &p, const Matrix3 &m);
Matrix3 operator*(const Matrix3 &a, const Matrix3 &b);
Matrix3 TransMatrix3(const Point3 &p);
Matrix3 ScaleMatrix3(const Point3 &s);
/* Rotations about one axis; RotateZMatrix turns x toward y. */
Matrix3 RotateXMatrix(float angle);
Matrix3 RotateYMatrix(float angle);
Matrix3 RotateZMatrix(float angle);

/* 2x2 part plus translation row; starts as the identity. */
class Matrix2 {
 public:
  Matrix2();
  void IdentityMatrix();
  Point2 GetRow(int i) const { return rows_[i > 2 ? 2 : (i < 0 ? 0 : i)]; }
  void SetRow(int i, const Point2 &p) { rows_[i > 2 ? 2 : (i < 0 ? 0 : i)] = p; }
  /* Apply after the present transform. */
  void Scale(const Point2 &s);
  void Translate(const Point2 &p);
  void Rotate(float angle);

 private:
  Point2 rows_[3];
};

Point2 operator*(const Point2 &p, const Matrix2 &m);
Matrix2 operator*(const Matrix2 &a, const Matrix2 &b);
Matrix2 TransMatrix(const Point2 &p);
Matrix2 RotateMatrix(float angle);
Matrix2 ScaleMatrix(const Point2 &s);

}  // namespace exporthost

#endif
