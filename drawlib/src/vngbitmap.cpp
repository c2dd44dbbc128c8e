/*
** Bitmaps: configuration, colour table reference, pixel addressing,
** erasing, and the pixel helpers shared by the blitters.
*/
#include "vngbitmap.h"

#include "vngcolortable.h"
#include "vngmask.h"

// Fields are zeroed first, so a bad config, which throws in SetConfig, leaves no stray values.
vnGBitmap::vnGBitmap(uint8_t config)
    : fImage(nullptr), fWidth(0), fHeight(0), fRowBytes(0), fFlags(0), fConfig(0), fPixelSize(0),
      fTransparentIndex(0), fColorTable(nullptr) {
  SetConfig(config);
}

// Copies share the pixel memory; only the colour table gains a reference.
vnGBitmap::vnGBitmap(const vnGBitmap &src)
    : fImage(src.fImage), fWidth(src.fWidth), fHeight(src.fHeight), fRowBytes(src.fRowBytes),
      fFlags(src.fFlags), fConfig(src.fConfig), fPixelSize(src.fPixelSize),
      fTransparentIndex(src.fTransparentIndex), fColorTable(src.fColorTable) {
  vnSafeRef(fColorTable);
}

vnGBitmap &vnGBitmap::operator=(const vnGBitmap &src) {
  if (this == &src) return *this;
  vnRefCnt_SafeAssign(fColorTable, src.fColorTable);
  fImage = src.fImage;
  fWidth = src.fWidth;
  fHeight = src.fHeight;
  fRowBytes = src.fRowBytes;
  fFlags = src.fFlags;
  fConfig = src.fConfig;
  fPixelSize = src.fPixelSize;
  fTransparentIndex = src.fTransparentIndex;
  return *this;
}

vnGBitmap::~vnGBitmap() {
  /* A destructor must not throw: a table whose count is already spoilt is
  ** reported by UnRef's check and left alone. */
  try {
    vnSafeUnRef(fColorTable);
  } catch (...) {
  }
}

// Returns bits per pixel for each config; an unknown config throws.
uint8_t vnGBitmap::ComputePixelSize(uint8_t config) {
  switch (config) {
    case kConfig_None: return 0;
    case kConfig_32:
    case kConfig_32Alpha: return 32;
    case kConfig_24: return 24;
    case kConfig_16: return 16;
    case kConfig_Index8:
    case kConfig_Alpha8: return 8;
  }
  vnThrowError(kvnErrBadParam, 0);
}

void vnGBitmap::SetConfig(uint8_t config) {
  uint8_t size = ComputePixelSize(config); /* throws before anything changes */
  fConfig = config;
  fPixelSize = size;
  // Only indexed bitmaps keep a colour table.
  if (config != kConfig_Index8) SetColorTable(nullptr);
}

void vnGBitmap::SetColorTable(vnGColorTable *table) { vnRefCnt_SafeAssign(fColorTable, table); }

uint8_t *vnGBitmap::Addr(int32_t x, int32_t y, uint8_t size) const {
  vnASSERT(fPixelSize == size, "pixelSize mismatch");
  // The unsigned casts also reject negative coordinates.
  vnASSERT((uint32_t)x < (uint32_t)fWidth && (uint32_t)y < (uint32_t)fHeight, "bad XY");
  // Offsets are formed in ptrdiff_t, so large images do not overflow 32 bits; x = 5 in a 16-bit
  // bitmap is 10 bytes in.
  return fImage + (ptrdiff_t)y * fRowBytes + (ptrdiff_t)x * (size >> 3);
}

uint8_t *vnGBitmap::GetAddr8(int32_t x, int32_t y) const { return Addr(x, y, 8); }
uint16_t *vnGBitmap::GetAddr16(int32_t x, int32_t y) const { return (uint16_t *)Addr(x, y, 16); }
uint8_t *vnGBitmap::GetAddr24(int32_t x, int32_t y) const { return Addr(x, y, 24); }
uint32_t *vnGBitmap::GetAddr32(int32_t x, int32_t y) const { return (uint32_t *)Addr(x, y, 32); }

void vnGBitmap::EraseColor(const vnGColor &color) {
  // An empty bitmap returns quietly; a missing image is reported and skipped.
  if (fHeight == 0 || fWidth == 0) return;
  if (fImage == nullptr) {
    vnDebugMessage("fImage is nil", 0);
    return;
  }
  // Channels are reduced to 8 bits and premultiplied by alpha. For example, a = 0x8000 gives scale
  // 129, so r = 0xFFFF becomes (255 * 129) >> 8 = 128.
  uint32_t scale = (uint32_t)(color.fA >> 8) + 1;
  uint32_t r = ((uint32_t)(color.fR >> 8) * scale) >> 8;
  uint32_t g = ((uint32_t)(color.fG >> 8) * scale) >> 8;
  uint32_t b = ((uint32_t)(color.fB >> 8) * scale) >> 8;
  uint8_t *row = fImage;
  switch (fConfig) {
    case kConfig_16: {
      uint16_t pixel = vnPack16(r >> 2, g >> 3, b >> 3);
      for (int32_t y = 0; y < fHeight; y++, row += fRowBytes) vnFill16((uint16_t *)row, pixel, fWidth);
      return;
    }
    case kConfig_Index8: {
      vnASSERT(fColorTable != nullptr, "need colortable");
      // Indexed bitmaps look up the colour as given, not premultiplied.
      uint8_t index = fColorTable->ColorToIndex(color);
      for (int32_t y = 0; y < fHeight; y++, row += fRowBytes) vnFill8(row, index, fWidth);
      return;
    }
    case kConfig_Alpha8: {
      // Alpha-only bitmaps store just the top byte of alpha.
      uint8_t alpha = (uint8_t)(color.fA >> 8);
      for (int32_t y = 0; y < fHeight; y++, row += fRowBytes) vnFill8(row, alpha, fWidth);
      return;
    }
  }
  vnThrowMessage("unknown config");
}

/* ---- Pixel helpers ------------------------------------------------------ */

/* Row (qx, qy) = (4 - qx)(4 - qy), qx(4 - qy), (4 - qx)qy, qx qy. */
static const int32_t gvnFilterWeights[16][4] = {
    {16, 0, 0, 0}, {12, 4, 0, 0}, {8, 8, 0, 0}, {4, 12, 0, 0},
    {12, 0, 4, 0}, {9, 3, 3, 1},  {6, 6, 2, 2}, {3, 9, 1, 3},
    {8, 0, 8, 0},  {6, 2, 6, 2},  {4, 4, 4, 4}, {2, 6, 2, 6},
    {4, 0, 12, 0}, {3, 1, 9, 3},  {2, 2, 6, 6}, {1, 3, 3, 9},
};

const int32_t *vnFilterWeights(vnFixed fx, vnFixed fy) {
  // Takes bits 14 and 15 of each 16.16 coordinate, its quarter-pixel fraction. fx = 0x4000 with fy
  // = 0 picks row 1, weights {12, 4, 0, 0}, and every row sums to 16.
  int32_t qx = (fx >> 14) & 3, qy = (fy >> 14) & 3;
  return gvnFilterWeights[qy * 4 + qx];
}

void vnFill16(uint16_t *dst, uint16_t value, int32_t n) {
  // Makes eight stores per pass, then n & 7 singly; n = 0 writes nothing.
  for (int32_t i = n >> 3; i > 0; i--, dst += 8) {
    dst[0] = value; dst[1] = value; dst[2] = value; dst[3] = value;
    dst[4] = value; dst[5] = value; dst[6] = value; dst[7] = value;
  }
  for (int32_t i = n & 7; i > 0; i--) *dst++ = value;
}

void vnFill8(uint8_t *dst, uint8_t value, int32_t n) {
  for (int32_t i = n >> 3; i > 0; i--, dst += 8) {
    dst[0] = value; dst[1] = value; dst[2] = value; dst[3] = value;
    dst[4] = value; dst[5] = value; dst[6] = value; dst[7] = value;
  }
  for (int32_t i = n & 7; i > 0; i--) *dst++ = value;
}

/* ---- Masks as bitmaps --------------------------------------------------- */

void vnGMask::ToBitmap(vnGBitmap *bitmap) const {
  // The bitmap borrows the mask's pixel memory rather than copying it. SetConfig comes first, so
  // any colour table is dropped.
  bitmap->SetConfig(kConfig_Alpha8);
  bitmap->fWidth = Width();
  bitmap->fHeight = Height();
  bitmap->fRowBytes = fRowBytes;
  bitmap->fImage = fImage;
}
