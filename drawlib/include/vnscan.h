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

namespace VNScan {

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
