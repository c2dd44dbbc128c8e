/*
** The stroker: turns a path into the outline of its stroke, a new path
** that, filled by the non-zero winding rule, covers every point within
** the half width of the source, with caps at the ends of open contours
** and joins at corners.  Lines stay lines, quadratics quadratics, cubics
** cubics; the outline goes through the ordinary fills.
**
** Stroke flags: 1 round join, 2 bevel join (else miter), 4 round cap,
** 8 square cap (else butt).  Directions are unit vectors in 16.16; the
** normal (ty, -tx) of a direction t points to its left on screen.
*/
#ifndef VNSCAN_STROKE_H
#define VNSCAN_STROKE_H

#include <cstdint>

#include "vnfixed.h"
#include "vnpath.h"
#include "vntypes.h"

class vnStroker {
 public:
  vnStroker(vnFixed radius, vnFixed miterLimit, uint32_t flags, vnPath *dst);
  ~vnStroker();
  vnStroker(const vnStroker &) = delete;
  vnStroker &operator=(const vnStroker &) = delete;

  void Stroke(const vnPath *src);

  vnFixed fRadius;
  vnFixed fMiterLimit;
  vnFixed fInvMiterLimit;
  uint32_t fFlags;
  vnPath *fDst;
  vnPath fOuter; /* left-hand offset of the current contour */
  vnPath fInner; /* right-hand offset */
  vnPoint fFirstPt;
  vnPoint fFirstNext;
  vnPoint fFirstTangent;

 private:
  bool BeginContour(const vnPoint pts[], int32_t count, vnPoint *t);
  void StrokeLine(const vnPoint &t, const vnPoint &p1);
  bool Join(const vnPoint &p, const vnPoint pts[], int32_t count, vnPoint *t, int32_t mode);
  void AddArc(vnPath *path, const vnPoint &o, vnFixed start, vnFixed sweep, const vnPoint &end);
  void Cap(const vnPoint &p, const vnPoint &d, bool moveFirst);
  void FinishOpen(const vnPoint &e, const vnPoint &t);
  void FinishClosed(vnPoint *t, int32_t mode);
  void StrokeQuad(vnPoint *t, const vnPoint pts[3], int32_t depth);
  void StrokeCubic(vnPoint *t, const vnPoint pts[4], int32_t depth);
};

namespace VNScan {
/* Appends the outline of src stroked with half width radius to dst (dst
** is not reset).  A negative radius or miter limit or a nil dst throws
** {4, 0}. */
void StrokePath(const vnPath *src, vnFixed radius, vnFixed miterLimit, uint32_t flags, vnPath *dst);
}  // namespace VNScan

/* ---- vector helpers ---- */
/* False when the vector's length is at most length >> 15; otherwise the
** vector is scaled to length. */
bool vnSetVectorLength(vnFixed *x, vnFixed *y, vnFixed length);
inline bool vnNormalize(vnFixed *x, vnFixed *y) { return vnSetVectorLength(x, y, 0x10000); }
/* The first index i >= 1 whose difference from pts[0] normalises (with
** that unit direction in dir), or 0. */
int32_t vnFindFirstDistinct(const vnPoint pts[], int32_t count, vnPoint *dir);
inline bool vnIsTinyVector(vnFixed x, vnFixed y) { return x > -16 && x < 16 && y > -16 && y < 16; }
/* 0 for c >= 1.0, pi for c <= -1.0, else arccos(c), negated when s < 0. */
vnFixed vnAngleFromCos(vnFixed c, vnFixed s);
/* (v + 0xFFFF) with the low 16 bits cleared. */
inline vnFixed vnFixedCeilFixed(vnFixed v) { return (vnFixed)((uint32_t)w32_add(v, 0xFFFF) & 0xFFFF0000u); }
/* Splits the quadratic at its point of greatest curvature when that lies
** strictly inside; dst receives 5 points. */
bool vnChopQuadAtMaxCurvature(const vnPoint src[3], vnPoint dst[5]);
/* Blocks that remember their size in the word before them. */
void *vnSizedNew(int32_t n);
void vnSizedDelete(void *p);
void *vnSizedRealloc(void *p, int32_t n);

#endif
