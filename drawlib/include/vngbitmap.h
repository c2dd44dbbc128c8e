/*
** vnGBitmap: the description of a block of pixels (where, how large, how
** far apart the rows lie, how each pixel is encoded and, for indexed
** pixels, which colour table gives the colours).  A small value type: it
** never owns its pixel memory, only a reference to its colour table.
**
** Pixel (x, y) lies at fImage + y * fRowBytes + x * fPixelSize / 8; the
** row offset is always computed in ptrdiff_t so that large bitmaps do not
** wrap in 32 bits.
**
** Configurations and their pixel sizes: kConfig_None 0, kConfig_32 and
** kConfig_32Alpha 32 (0xAARRGGBB), kConfig_24 24, kConfig_16 16 (red in
** bits 15..10, green 9..5, blue 4..0), kConfig_Index8 8 (an index into
** fColorTable), kConfig_Alpha8 8 (coverage).  Only index bitmaps keep a
** colour table.
**
** The pixel helpers below are shared by every blitter.
*/
#ifndef VNGBITMAP_H
#define VNGBITMAP_H

#include <cstddef>
#include <cstdint>

#include "vngcolor.h"
#include "vntypes.h"

class vnGColorTable;
class vnRegion;

enum {
  kConfig_None = 0,
  kConfig_32 = 1,
  kConfig_32Alpha = 2,
  kConfig_24 = 3,
  kConfig_16 = 4,
  kConfig_Index8 = 5,
  kConfig_Alpha8 = 6
};

enum { kBitmapFlag_TransparentIndex = 4 };

class vnGBitmap {
 public:
  explicit vnGBitmap(uint8_t config = kConfig_None);
  vnGBitmap(const vnGBitmap &src);
  vnGBitmap &operator=(const vnGBitmap &src);
  ~vnGBitmap();

  /* An invalid configuration reports "throw error" 4 and throws {4, 0}. */
  void SetConfig(uint8_t config);
  static uint8_t ComputePixelSize(uint8_t config);

  void SetColorTable(vnGColorTable *table);
  vnGColorTable *GetColorTable() const { return fColorTable; }
  void SetFlags(uint8_t flags) { fFlags = flags & 7; }
  uint8_t GetFlags() const { return fFlags; }
  uint8_t GetTransparentIndex() const { return fTransparentIndex; }
  uint8_t Config() const { return fConfig; }
  uint8_t PixelSize() const { return fPixelSize; }
  /* fHeight * fRowBytes, in 64 bits. */
  int64_t ImageSize() const { return (int64_t)fHeight * fRowBytes; }

  /* Each asserts "pixelSize mismatch" and "bad XY" (x and y compared as
  ** unsigned numbers, so negative coordinates fail). */
  uint8_t *GetAddr8(int32_t x, int32_t y) const;
  uint16_t *GetAddr16(int32_t x, int32_t y) const;
  uint8_t *GetAddr24(int32_t x, int32_t y) const;
  uint32_t *GetAddr32(int32_t x, int32_t y) const;

  /* Fills every pixel with the colour (16-bit, index and alpha bitmaps
  ** only; any other configuration reports and throws "unknown config"). */
  void EraseColor(const vnGColor &color);

  /* Moves the pixels of rect by (dx, dy) inside the bitmap, limited to
  ** clip (nil: none); uncovered, when given, receives the part of rect
  ** and its moved copy, inside the clip, that received no moved pixel.
  ** 16-bit and 8-bit bitmaps only: others throw "unsupported bitdepth"
  ** (vngareamove.cpp). */
  void MoveArea(const vnIntRect *rect, int32_t dx, int32_t dy, const vnRegion *clip, vnRegion *uncovered) const;

  uint8_t *fImage;
  int32_t fWidth;
  int32_t fHeight;
  int32_t fRowBytes;
  uint8_t fFlags;
  uint8_t fConfig;
  uint8_t fPixelSize;
  uint8_t fTransparentIndex;
  vnGColorTable *fColorTable;

 private:
  uint8_t *Addr(int32_t x, int32_t y, uint8_t size) const;
};

/* ---- Pixel helpers ------------------------------------------------------ */

inline uint32_t vnExpand5To8(uint32_t v) { return (v << 3) | (v >> 2); }
inline uint32_t vnExpand6To8(uint32_t v) { return (v << 2) | (v >> 4); }
/* Callers pass 6-, 5- and 5-bit values; nothing is masked. */
inline uint16_t vnPack16(uint32_t first, uint32_t second, uint32_t third) {
  return (uint16_t)((first << 10) | (second << 5) | third);
}
inline uint16_t vnPixel32To16(uint32_t p) {
  return (uint16_t)(((p >> 8) & 0xFC00) | ((p >> 6) & 0x3E0) | ((p >> 3) & 0x1F));
}
/* b + ((a - b) * s >> 8), the shift on the signed product (towards minus
** infinity); s is 0..256 and only the low 8 bits of the result matter. */
inline int32_t vnLerp8(int32_t a, int32_t b, int32_t s) { return b + (((a - b) * s) >> 8); }
inline uint8_t *vnPixelAddr32(uint8_t *base, int32_t x, int32_t y, int32_t rowBytes) {
  return base + (ptrdiff_t)y * rowBytes + (ptrdiff_t)4 * x;
}
inline uint32_t vnColorByte(uint16_t component) { return component >> 8; }
/* The four weights of the quarter-pixel position of fx, fy (they sum to
** 16): pixels (x, y), (x + 1, y), (x, y + 1), (x + 1, y + 1). */
const int32_t *vnFilterWeights(vnFixed fx, vnFixed fy);
inline int32_t vnFilter4(int32_t p00, int32_t p10, int32_t p01, int32_t p11, const int32_t *w) {
  return (w[0] * p00 + w[1] * p10 + w[2] * p01 + w[3] * p11) >> 4;
}
void vnFill16(uint16_t *dst, uint16_t value, int32_t n);
void vnFill8(uint8_t *dst, uint8_t value, int32_t n);

#endif
