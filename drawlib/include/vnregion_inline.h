/*
** Inline span clipping of the region clip blitter: each span is cut into
** the region's pieces on its row, left to right.
*/
#ifndef VNREGION_INLINE_H
#define VNREGION_INLINE_H

#include "vnregion.h"

inline void vnGRgnClipBlitter::BlitH(int32_t y, int32_t x, int32_t width) {
  int32_t end = x + width;
  int32_t left = x, right = end;
  while (fClipper.clipSpan(y, &left, &right)) {
    fTarget->BlitH(y, left, right - left);
    vnASSERT(right <= end, "bad clipSpan");
    if (right + 1 >= end) break;
    left = right + 1;
    right = end;
  }
}

inline void vnGRgnClipBlitter::BlitRect(int32_t y, int32_t x, int32_t width, int32_t height) {
  for (int32_t i = 0; i < height; i++) BlitH(y + i, x, width);
}

#endif
