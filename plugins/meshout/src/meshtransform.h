/*
** The export transform of mesh points: the node's object-to-world matrix,
** then the export's scale factors (negated by the Flip options), then the
** rotation built from the three Rotate angles, then 16.16.
**
** The precision of each step is part of the stored results: the angles
** are radians in single precision (so cos 90 degrees is about -4.4e-8,
** not 0), the scaled point is single precision, the rotation runs in
** double precision, and the result is truncated toward zero.  (1, 2, 3)
** with the default 90 degrees about X becomes (65536, -196608, 131071).
*/
#ifndef MESHOUT_MESHTRANSFORM_H
#define MESHOUT_MESHTRANSFORM_H

#include <cstdint>

#include "exporthost/hostmath.h"
#include "zqd/zqdwriter.h"

namespace meshout {

/* Degrees to radians, computed and kept in single precision. */
float mtRadians(float degrees);

/* The rotation matrix of the angles a (X), b (Y), c (Z) in radians. */
void mtBuildRotation(float a, float b, float c, double m[3][3]);

/* Scale and rotation of one export, ready to apply. */
struct MeshTransform {
  float scale[3] = {1.0f, 1.0f, 1.0f};
  double rotation[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};

/* From the options: factors negated where a Flip option is on, angles in
** degrees. */
MeshTransform mtPrepare(const float scale[3], const int32_t flip[3], const float degrees[3]);

/* A world-space point through scale and rotation to 16.16.  Components
** beyond the 16.16 range saturate and set *clamped. */
ZqdPoint mtApply(const MeshTransform &t, const exporthost::Point3 &p, bool *clamped);

/* 1 when the 3x3 part mirrors: (row 0 x row 1) . row 2 below 0. */
int32_t TransformParity(const exporthost::Matrix3 &m);

}  // namespace meshout

#endif
