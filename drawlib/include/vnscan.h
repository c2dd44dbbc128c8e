/*
** Scan conversion: shapes become spans and rectangles handed to a
** vnGBlitter.  Coverage rule: a row or column is covered when its centre
** lies in (start, end]; in 16.16 the first covered index is
** (start + 0x8000) >> 16 and the end index (exclusive) (end + 0x8000) >> 16.
**
** VNScan is a namespace so that each family of converters (paths,
** rectangles, quadrilaterals, hairlines, anti-aliasing, stroking) declares
** its own functions in its own header.
*/
#ifndef VNSCAN_H
#define VNSCAN_H

#include <cstdint>

#include "vnfixed.h"
#include "vngblitter.h"
#include "vnregion.h"
#include "vntypes.h"

class vnPath;
class vnMatrix;
class vnGMaskFilter;

/* Draw notifier: told the device rectangle a drawing operation is about
** to change.  Every answer means "cancel": true draws nothing. */
class VNScanHandler : public vnRefCnt {
 public:
  VNScanHandler() {}
  /* Default: false, nothing done. */
  virtual bool HandleRect(const vnIntRect *bounds, const vnRegion *clip);
  /* The rectangle rounded out (grown by the mask filter, by one on the
  ** right and bottom when widen), then HandleRect. */
  virtual bool HandleFixedRect(const vnRect *bounds, const vnMatrix *matrix, const vnRegion *clip,
                               vnGMaskFilter *filter, bool widen);
  /* As HandleFixedRect with the path's exact bounds. */
  virtual bool HandlePath(const vnPath *path, const vnMatrix *matrix, const vnRegion *clip,
                          vnGMaskFilter *filter, bool widen);
};

/* The mask filter's bounds operation: may enlarge rect for what the filter
** draws beyond the shape.  The mask filter's source provides it; without
** one linked in, it leaves rect unchanged. */
void vnGMaskFilterAdjustBounds(vnGMaskFilter *filter, const vnMatrix *matrix, vnIntRect *rect);

namespace VNScan {

/* Fills the path by its fill rule (non-zero winding, or even-odd), clipped
** to the region when one is given, into the blitter: spans row by row from
** the top, left to right in a row.  Every row centre is met exactly: an
** edge's x at the centre of a row is carried as a whole column plus an
** exact remainder, so a pixel is filled exactly when its centre lies in
** the shape (centres on a left or top boundary are outside, on a right or
** bottom boundary inside).  Path end points are first rounded to 1/256
** pixel; curves are stepped as 2 to 32 straight pieces. */
void FillPath(const vnPath *path, const vnRegion *clip, vnGBlitter *blitter);

/* Fills the quadrilateral p0-p1-p2-p3 (a transformed rectangle) by the
** same centre rule as FillPath, its corners taken as they are (no 1/256
** rounding).  Sides that cross no row centre are dropped; fewer than two
** sides draw nothing.  nil points or blitter fail "bad params". */
void FillQuadralateral(const vnPoint pts[4], const vnRegion *clip, vnGBlitter *blitter);

/* The rounded rectangle (vnRect::Round).  With minOnePixel an empty width
** or height becomes one pixel; clip may be nil. */
void FillRect(const vnRect *rect, const vnRegion *clip, vnGBlitter *blitter, bool minOnePixel);

/* The outline of rect with stroke hStroke for the left and right sides and
** vStroke for the top and bottom, centred on the edges; every pixel is
** written once.  A nil rect or blitter or a negative stroke reports "bad
** VNScan::FrameRect params" and draws nothing. */
void FrameRect(const vnRect *rect, vnFixed hStroke, vnFixed vStroke, const vnRegion *clip,
               vnGBlitter *blitter);

/* BlitRect of the region's rectangles inside (left, top, right, bottom). */
void FillRectInRegion(const vnRegion *clip, int32_t left, int32_t top, int32_t right, int32_t bottom,
                      vnGBlitter *blitter);
/* The four bands between outer and inner, unclipped / through clip. */
void FrameRectPieces(const vnIntRect &outer, const vnIntRect &inner, vnGBlitter *blitter);
void FrameRectPiecesInRegion(const vnIntRect &outer, const vnIntRect &inner, const vnRegion *clip,
                             vnGBlitter *blitter);

}  // namespace VNScan

#endif
