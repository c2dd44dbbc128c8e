/*
** Services the device and the raw procedures take from other families of
** the library (sprite composites, area moves), declared here with the
** providers' own signatures.
*/
#ifndef VNRAWDRAW_SEAMS_H
#define VNRAWDRAW_SEAMS_H

#include <cstdint>

#include "vngbitmap.h"
#include "vnregion.h"
#include "vntypes.h"

class vnGSpriteBlitter;
class vnGXferMode;

/* Draws the whole source with its pixel (0, 0) at device (x, y), clipped
** to the device and to clip. */
void BlitSprite(const vnGBitmap *device, const vnGBitmap *source, int32_t x, int32_t y, const vnGColor *color,
                vnGXferMode *xfer, const vnRegion *clip, vnGSpriteBlitter *blitter);

/* Moves the pixels of rect by (dx, dy) inside bitmap, limited to clip;
** uncovered (when given) receives the area the move uncovered. */
void vnGMoveArea(vnGBitmap *bitmap, const vnIntRect *rect, int32_t dx, int32_t dy, const vnRegion *clip,
                 vnRegion *uncovered);

#endif
