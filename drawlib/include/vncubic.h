/*
** Fixed-point helpers for quadratic and cubic Bezier segments: interpolation,
** splitting at a parameter, the parameters of horizontal and vertical
** tangents, and splitting there so that every piece is monotonic in one axis.
**
** A parameter t is a vnFixed in [0, 1]; the splitting functions take only
** 0 < t < 0x10000.  A quadratic is 3 consecutive points, a cubic 4; chopped
** sequences share their end points (two quads in 5 points, two cubics in 7,
** three cubics in 10).
**
** The extrema choppers write only the interior of the chopped sequence: the
** caller puts the curve's start in front of dst and its end after the last
** written point.  A cubic chopped n times yields 3n + 2 points; the pieces
** are (start, dst[0], dst[1], dst[2]), (dst[2], dst[3], dst[4], dst[5]) when
** n is 2, and the last piece ends at the curve's end.  A chopped quadratic
** gives (start, dst[0], dst[1]) and (dst[1], dst[2], end).  At each interior
** split the chopped coordinate is forced equal on the split point and both
** neighbouring control points, so the pieces are monotonic despite rounding.
*/
#ifndef VNCUBIC_H
#define VNCUBIC_H

#include "vnfixed.h"
#include "vntypes.h"

/* a + t * (b - a). */
vnFixed vnFixedInterp(vnFixed a, vnFixed b, vnFixed t);

/* 1 and *out = numer / denom when that lies strictly inside (0, 1), else 0. */
int vnValidUnitDivide(vnFixed numer, vnFixed denom, vnFixed *out);

/* Roots of A2 t^2 + A1 t + A0 strictly inside (0, 1), ascending; returns
** 0, 1 or 2.  Uses the cancellation-free form (roots Q/A2 and A0/Q) with a
** 64-bit discriminant. */
int vnFindUnitQuadRoots(vnFixed A2, vnFixed A1, vnFixed A0, vnFixed roots[2]);
/* n (0..2) roots in ascending order, a double root counted once: the
** count left. */
inline int vnOrderUnitRoots(vnFixed roots[2], int n) {
  if (n == 2) {
    if (roots[0] > roots[1]) {
      vnFixed tmp = roots[0];
      roots[0] = roots[1];
      roots[1] = tmp;
    } else if (roots[0] == roots[1]) {
      n = 1;
    }
  }
  return n;
}

/* Parameters where one coordinate of a cubic has a zero derivative. */
int vnFindCubicExtrema(vnFixed z0, vnFixed z1, vnFixed z2, vnFixed z3, vnFixed t[2]);
/* The parameter of a quadratic's extremum in one coordinate, when inside. */
bool vnFindQuadExtrema(vnFixed z0, vnFixed z1, vnFixed z2, vnFixed *t);

/* De Casteljau split; t outside (0, 1) fails the assertion "bad t". */
void vnChopCubicAt(const vnPoint src[4], vnPoint dst[7], vnFixed t);
void vnChopQuadAt(const vnPoint src[3], vnPoint dst[5], vnFixed t);

/* Chops at the extrema of y (or x); return the number of chops (cubic:
** 0..2, 3n + 2 points written; quadratic: true when 3 points written). */
int vnChopCubicAtYExtrema(const vnPoint src[4], vnPoint dst[8]);
int vnChopCubicAtXExtrema(const vnPoint src[4], vnPoint dst[8]);
bool vnChopQuadAtYExtrema(const vnPoint src[3], vnPoint dst[3]);
bool vnChopQuadAtXExtrema(const vnPoint src[3], vnPoint dst[3]);

/* The cubic that traces a quadratic (control points at 0xAAAA, just below
** two thirds, of the way to the quadratic's control point). */
void vnConvertQuadToCubic(const vnPoint src[3], vnPoint dst[4]);

#endif
