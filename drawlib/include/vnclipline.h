/*
** Line geometry in vnFixed coordinates: moving one end of a segment along
** the segment into a clip rectangle, and intersecting two segments.
*/
#ifndef VNCLIPLINE_H
#define VNCLIPLINE_H

#include "vnfixed.h"
#include "vntypes.h"

/* Moves *p toward the anchor a until it lies on the clip rectangle (edges
** count as inside).  Answers whether the moved point lies on the rectangle
** within 1/256 pixel; a p already inside answers true unchanged, and a
** segment that misses the rectangle answers false (p unchanged when the
** anchor lies beyond every edge that p violates). */
bool vnClipLineEnd(const vnPoint &a, const vnRect &clip, vnPoint *p);

/* True and *out = the crossing when segments A (a0, a1) and B (b0, b1)
** cross strictly inside both.  Parallel or degenerate segments never
** cross: false. */
bool vnIntersectLines(const vnPoint a[2], const vnPoint b[2], vnPoint *out);

#endif
