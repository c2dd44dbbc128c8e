/*
** Area moves: the pixel copies behind vnGBitmap::MoveArea (declared with
** the bitmap).  Source and destination overlap, so every row and every
** span is copied in the direction that never reads a pixel after writing
** it: rows top-down and pixels left to right when dy < 0, or dy = 0 and
** dx < 0 (the forward copies); otherwise rows bottom-up and pixels right
** to left (the backward copies, which start past the last pixel).  Only
** 16-bit and 8-bit bitmaps.
*/
#ifndef VNGAREAMOVE_H
#define VNGAREAMOVE_H

#include <cstdint>

#include "vngbitmap.h"
#include "vnregion.h"

/* n pixels, eight per step, then the rest. */
void vnCopy16Forward(uint16_t *dst, const uint16_t *src, int32_t n);
void vnCopy16Backward(uint16_t *dstEnd, const uint16_t *srcEnd, int32_t n);
void vnCopy8Forward(uint8_t *dst, const uint8_t *src, int32_t n);
void vnCopy8Backward(uint8_t *dstEnd, const uint8_t *srcEnd, int32_t n);

/* Every pixel (x, y) of dst receives the pixel (x - dx, y - dy). */
void vnMoveRect(const vnGBitmap *bitmap, const vnIntRect &dst, int32_t dx, int32_t dy);
/* The same for every span of region (bounds is the region's bounds). */
void vnMoveRegion(const vnGBitmap *bitmap, const vnIntRect &bounds, int32_t dx, int32_t dy, const vnRegion &region);

#endif
