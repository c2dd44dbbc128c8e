/*
** Test helpers: a bitmap over pixel storage the helper owns, masks built
** from rows of bytes, and a span blitted under a row of coverage.
*/
#ifndef VNGTEST_BITMAP_H
#define VNGTEST_BITMAP_H

#include <cstring>
#include <vector>

#include "vngbitmap.h"
#include "vngblitter.h"
#include "vngcolortable.h"
#include "vngmask.h"

/* Pixels with a 64-byte aligned start (so tests can choose alignments)
** and rows of rowBytes bytes; the bytes start as fill. */
class OwnedBitmap {
 public:
  OwnedBitmap(uint8_t config, int32_t width, int32_t height, int32_t rowBytes = 0, uint8_t fill = 0)
      : bitmap(config) {
    bitmap.fWidth = width;
    bitmap.fHeight = height;
    bitmap.fRowBytes = rowBytes ? rowBytes : (width * bitmap.PixelSize() + 7) / 8;
    storage.assign((size_t)bitmap.fRowBytes * (size_t)height + 64, fill);
    uintptr_t p = (uintptr_t)storage.data();
    bitmap.fImage = storage.data() + ((64 - (p & 63)) & 63);
  }
  uint16_t &At16(int32_t x, int32_t y) { return *(uint16_t *)(bitmap.fImage + (size_t)y * bitmap.fRowBytes + 2 * x); }
  uint8_t &At8(int32_t x, int32_t y) { return bitmap.fImage[(size_t)y * bitmap.fRowBytes + x]; }
  /* The pixel block (the alignment slack of storage left out). */
  std::vector<uint8_t> Pixels() const {
    return std::vector<uint8_t>(bitmap.fImage, bitmap.fImage + (size_t)bitmap.fRowBytes * bitmap.fHeight);
  }
  void Fill16(uint16_t v) {
    for (int32_t y = 0; y < bitmap.fHeight; y++)
      for (int32_t x = 0; x < bitmap.fWidth; x++) At16(x, y) = v;
  }
  void Fill8(uint8_t v) {
    for (int32_t y = 0; y < bitmap.fHeight; y++)
      for (int32_t x = 0; x < bitmap.fWidth; x++) At8(x, y) = v;
  }

  vnGBitmap bitmap;
  std::vector<uint8_t> storage;
};

/* A mask of the format with rowBytes bytes per row, the image copied from
** bytes (zeros when shorter). */
inline void MakeMask(vnGMask *m, uint16_t format, vnIntRect bounds, uint16_t rowBytes,
                     const std::vector<uint8_t> &bytes) {
  m->fBounds = bounds;
  m->fFormat = format;
  m->fRowBytes = rowBytes;
  m->AllocImage();
  std::memset(m->fImage, 0, m->ComputeImageSize());
  std::memcpy(m->fImage, bytes.data(), bytes.size() < m->ComputeImageSize() ? bytes.size() : m->ComputeImageSize());
}

/* A colour from 8-bit channels (each byte b as b << 8 | b). */
inline vnGColor Color8(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
  vnGColor c;
  vnGColor32 c32;
  c32.SetARGB(a, r, g, b);
  return c.SetColor32(c32);
}

/* Blits the n pixels from x0 on row 0 under a row of coverage and
** returns the row: byte i is (i * 53 + 11) & 255, so no period divides a
** 32-pixel chunk, with a 0 at 20 (left alone) and a 255 at 40 (painted
** whole); n > 40.  The row buffer is cleared again after the span. */
inline std::vector<uint8_t> BlitSpanUnderCoverage(vnGBlitter &b, int32_t x0, int32_t n) {
  std::vector<uint8_t> cov((size_t)n);
  for (int32_t i = 0; i < n; i++) cov[(size_t)i] = (uint8_t)((i * 53 + 11) & 255);
  cov[20] = 0;
  cov[40] = 255;
  b.SetRowBuffer(cov.data());
  b.BlitH(0, x0, n);
  b.SetRowBuffer(nullptr);
  return cov;
}

#endif
