/*
** The hairline stepping family: one loop along the major axis (a y-major
** line runs it with the axes exchanged), instantiated for three ways of
** writing a pixel (through BlitH, 16-bit and 8-bit stores).  The major
** axis covers every column (row) from the one holding the start point to
** the last one the segment enters; the minor coordinate is the floor of
** the line's value at each column (row) centre.
*/
#ifndef VN_HAIRLINE_H
#define VN_HAIRLINE_H

#include <cstdint>
#include <utility>

#include "vnfixed.h"
#include "vngbitmap.h"
#include "vngblitter.h"

/* x-major: write(column, row) for each column. */
template <class Write>
inline void vnHairStepX(vnFixed x0, vnFixed y0, vnFixed x1, vnFixed y1, Write &write) {
  if (x0 > x1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  vnFixed slope = vnFixDiv(w32_sub(y1, y0), w32_sub(x1, x0));
  int32_t c = x0 >> 16;
  int32_t stop = (int32_t)(((int64_t)x1 + 0xFFFF) >> 16);
  if (c >= stop) return;
  vnFixed fx = (vnFixed)(((uint32_t)x0 & 0xFFFF0000u) + 0x8000u);
  vnFixed fy = w32_add(vnFixMul(slope, w32_sub(fx, x0)), y0);
  for (; c < stop; c++) {
    write(c, fy >> 16);
    fy = w32_add(fy, slope);
  }
}

/* y-major: write(column, row) for each row; the x-major loop with the
** axes exchanged. */
template <class Write>
struct vnHairTranspose {
  Write &write;
  void operator()(int32_t row, int32_t column) { write(column, row); }
};

template <class Write>
inline void vnHairStepY(vnFixed x0, vnFixed y0, vnFixed x1, vnFixed y1, Write &write) {
  vnHairTranspose<Write> t{write};
  vnHairStepX(y0, x0, y1, x1, t);
}

/* The three pixel writers.  The direct stores skip pixels outside the
** bitmap: a line that needs no clip region may still leave the bitmap. */
struct vnHairBlitWrite {
  vnGBlitter *blitter;
  void operator()(int32_t x, int32_t y) { blitter->BlitH(y, x, 1); }
};

template <class Pixel>
struct vnHairStoreWrite {
  uint8_t *base;
  int32_t rowBytes, width, height;
  Pixel value;
  vnHairStoreWrite(const vnGBitmap *b, Pixel v)
      : base(b->fImage), rowBytes(b->fRowBytes), width(b->fWidth), height(b->fHeight), value(v) {}
  void operator()(int32_t x, int32_t y) {
    if ((uint32_t)x >= (uint32_t)width || (uint32_t)y >= (uint32_t)height) return;
    ((Pixel *)(base + (ptrdiff_t)y * rowBytes))[x] = value;
  }
};

#endif
