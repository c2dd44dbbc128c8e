/*
** Scale, rotation and 16.16 conversion of exported points.
*/
#include "meshtransform.h"

#include <cmath>

#include "weld.h"

namespace meshout {

float mtRadians(float degrees) {
  // The product is rounded to float before the division, and the stored angles depend on this
  // order of steps.
  float r = degrees * 3.1415927f;
  return r / 180.0f;
}

void mtBuildRotation(float a, float b, float c, double m[3][3]) {
  double ca = std::cos((double)a), sa = std::sin((double)a);
  double cb = std::cos((double)b), sb = std::sin((double)b);
  double cc = std::cos((double)c), sc = std::sin((double)c);
  // The matrix is Rx(a) * Ry(b) * Rz(c), applied to column vectors, so a point turns about Z
  // first, then Y, then X.
  m[0][0] = cb * cc;
  m[0][1] = -cb * sc;
  m[0][2] = sb;
  m[1][0] = ca * sc + sa * sb * cc;
  m[1][1] = ca * cc - sa * sb * sc;
  m[1][2] = -sa * cb;
  m[2][0] = sa * sc - ca * sb * cc;
  m[2][1] = sa * cc + ca * sb * sc;
  m[2][2] = ca * cb;
}

MeshTransform mtPrepare(const float scale[3], const int32_t flip[3], const float degrees[3]) {
  MeshTransform t;
  // A Flip option negates the factor, so a scale of 2 with Flip gives -2 on that axis.
  for (int i = 0; i < 3; i++) t.scale[i] = flip[i] ? -scale[i] : scale[i];
  mtBuildRotation(mtRadians(degrees[0]), mtRadians(degrees[1]), mtRadians(degrees[2]), t.rotation);
  return t;
}

ZqdPoint mtApply(const MeshTransform &t, const exporthost::Point3 &p, bool *clamped) {
  // Scaling happens in float, and only the scaled components are widened to double for the
  // rotation.
  float x = p.x * t.scale[0], y = p.y * t.scale[1], z = p.z * t.scale[2];
  double out[3];
  for (int r = 0; r < 3; r++)
    out[r] = t.rotation[r][0] * (double)x + t.rotation[r][1] * (double)y + t.rotation[r][2] * (double)z;
  return ZqdPoint{weldToFixed(out[0], clamped), weldToFixed(out[1], clamped), weldToFixed(out[2], clamped)};
}

int32_t TransformParity(const exporthost::Matrix3 &m) {
  exporthost::Point3 c = exporthost::CrossProd(m.GetRow(0), m.GetRow(1));
  // A negative triple product, which is the determinant of the 3x3 part, marks a mirror; zero
  // counts as not mirroring.
  return exporthost::DotProd(c, m.GetRow(2)) < 0.0f ? 1 : 0;
}

}  // namespace meshout
