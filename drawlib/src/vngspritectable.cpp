/*
** Sprite blitters from 8-bit colour-table sources onto 16-bit and index
** devices.
**
** Row caches: each row remembers the last source index (and, when
** blending, the last destination value) with its result; the remembered
** index starts as the complement of the row's first index, so the first
** pixel of every row computes.
*/
#include "vngspritectable.h"

#include <cstring>

#include "vngcolortable.h"
#include "vngxfermode.h"

namespace vngspritectable {
namespace {

/* The source's transparent index, or -1 (equal to no index). */
inline int32_t TransparentIndex(const vnGBitmap &src) {
  // −1 never equals an index read from a byte (0..255), so no pixel is skipped.
  return (src.fFlags & kBitmapFlag_TransparentIndex) ? src.fTransparentIndex : -1;
}

/* The checks shared by every row and rectangle; false when there is
** nothing to draw (a source, or an index device, without a colour
** table). */
bool Prepare(const vnGSpriteBlitter *b, int32_t width, int32_t height, bool indexDevice) {
  // A width and height of at least one matter because every row reads s[0] to seed its cache.
  vnASSERT(width >= 1 && height >= 1, "bad count");
  // A missing table returns before CheckRun, so such a draw leaves the device untouched.
  if (b->fSource.fColorTable == nullptr) return false;
  if (indexDevice && b->fDevice.fColorTable == nullptr) return false;
  return true;
}

void RowS8D16(const uint8_t *s, uint16_t *d, int32_t n, const vnGColorTable *table, int32_t T) {
  // ~s[0] is negative for any byte (5 gives −6), so it matches no index and the first drawn pixel
  // always computes.
  int32_t last = ~(int32_t)s[0];
  uint16_t packed = 0;
  for (int32_t i = 0; i < n; i++) {
    int32_t idx = s[i];
    // The transparent index leaves the destination pixel as it was.
    if (idx == T) continue;
    if (idx != last) {
      vnGColor32 e = *table->IndexToColor((uint32_t)idx);
      // Entry channels are cut to the 6-bit red field and the 5-bit green and blue fields.
      packed = vnPack16(e.Red() >> 2, e.Green() >> 3, e.Blue() >> 3);
      last = idx;
    }
    d[i] = packed;
  }
}

/* Entry alpha and paint alpha multiply; the blend runs in field units. */
void RowBlendS8D16(const uint8_t *s, uint16_t *d, int32_t n, const vnGColorTable *table, int32_t T, int32_t A) {
  int32_t last = ~(int32_t)s[0];
  uint32_t lastD = 0;
  uint16_t result = 0;
  for (int32_t i = 0; i < n; i++) {
    int32_t idx = s[i];
    if (idx == T) continue;
    uint32_t v = d[i];
    // The result depends on both the entry and the destination pixel, so the cache is keyed on
    // both.
    if (idx != last || v != lastD) {
      vnGColor32 e = *table->IndexToColor((uint32_t)idx);
      // Entry alpha 255 with scale 256 gives k = 256, and alpha 127 gives 128; alpha 255 with A =
      // 129 gives 129.
      int32_t k = (int32_t)(((e.Alpha() + 1) * (uint32_t)A) >> 8);
      result = vnPack16((uint32_t)vnLerp8((int32_t)(e.Red() >> 2), (int32_t)(v >> 10), k),
                        (uint32_t)vnLerp8((int32_t)(e.Green() >> 3), (int32_t)(v >> 5 & 31), k),
                        (uint32_t)vnLerp8((int32_t)(e.Blue() >> 3), (int32_t)(v & 31), k));
      last = idx;
      lastD = v;
    }
    d[i] = result;
  }
}

void RowEqCTable(const uint8_t *s, uint8_t *d, int32_t n, int32_t T) {
  // With no transparent index the row is copied as one block; either way the indices are written
  // unchanged, with no table lookup.
  if (T < 0) {
    std::memmove(d, s, (size_t)n);
    return;
  }
  for (int32_t i = 0; i < n; i++)
    if (s[i] != T) d[i] = s[i];
}

void RowS8D8(const uint8_t *s, uint8_t *d, int32_t n, const vnGColorTable *table, const uint8_t *inverse,
             int32_t T) {
  int32_t last = ~(int32_t)s[0];
  uint8_t result = 0;
  for (int32_t i = 0; i < n; i++) {
    int32_t idx = s[i];
    if (idx == T) continue;
    if (idx != last) {
      vnGColor32 e = *table->IndexToColor((uint32_t)idx);
      // The entry's channels go through the device's inverse table to become a device index.
      result = vnGColorTable::LookupInverse(inverse, e.Red(), e.Green(), e.Blue());
      last = idx;
    }
    d[i] = result;
  }
}

void RowBlendS8D8(const uint8_t *s, uint8_t *d, int32_t n, const vnGColorTable *table,
                  const vnGColorTable *dstTable, const uint8_t *inverse, int32_t T, int32_t A) {
  // lastD starts at −1, which no destination byte equals, so the destination never falsely matches
  // the cache.
  int32_t last = ~(int32_t)s[0], lastD = -1;
  uint8_t result = 0;
  for (int32_t i = 0; i < n; i++) {
    int32_t idx = s[i];
    if (idx == T) continue;
    int32_t di = d[i];
    if (idx != last || di != lastD) {
      vnGColor32 e = *table->IndexToColor((uint32_t)idx);
      // The destination index is turned back into a colour through the device table before
      // blending.
      vnGColor32 f = *dstTable->IndexToColor((uint32_t)di);
      int32_t k = (int32_t)(((e.Alpha() + 1) * (uint32_t)A) >> 8);
      // Each blended channel is masked to 8 bits before the inverse lookup.
      uint32_t r = (uint32_t)vnLerp8((int32_t)e.Red(), (int32_t)f.Red(), k) & 0xFF;
      uint32_t g = (uint32_t)vnLerp8((int32_t)e.Green(), (int32_t)f.Green(), k) & 0xFF;
      uint32_t b = (uint32_t)vnLerp8((int32_t)e.Blue(), (int32_t)f.Blue(), k) & 0xFF;
      result = vnGColorTable::LookupInverse(inverse, r, g, b);
      last = idx;
      lastD = di;
    }
    d[i] = result;
  }
}

}  // namespace
}  // namespace vngspritectable

namespace vsc = vngspritectable;

/* A rectangle of rows: s and d start at the run's first pixels and
** advance by their row bytes; ROW is one statement over s, d and width. */
#define VNG_CTABLE_RECT(DstType, DstAddr, ROW)                                   \
  const uint8_t *s = fSource.GetAddr8(x - fOffsetX, y - fOffsetY);              \
  uint8_t *dRow = (uint8_t *)fDevice.DstAddr(x, y);                             \
  for (int32_t j = 0; j < height; j++) {                                         \
    DstType *d = (DstType *)dRow;                                                \
    ROW;                                                                         \
    s += fSource.fRowBytes;                                                      \
    dRow += fDevice.fRowBytes;                                                   \
  }

/* ---- 16-bit destinations ----------------------------------------------------- */

void SpriteBlit_S8_D16::BlitH(int32_t y, int32_t x, int32_t count) { BlitRect(y, x, count, 1); }

void SpriteBlit_S8_D16::BlitRect(int32_t y, int32_t x, int32_t width, int32_t height) {
  // Prepare runs before CheckRun and may end the draw early. The table and the transparent index
  // are read once for the whole rectangle.
  if (!vsc::Prepare(this, width, height, false)) return;
  CheckRun(y, x, width, height);
  const vnGColorTable *table = fSource.fColorTable;
  int32_t T = vsc::TransparentIndex(fSource);
  VNG_CTABLE_RECT(uint16_t, GetAddr16, vsc::RowS8D16(s, d, width, table, T))
}

void SpriteBlit_Blend_S8_D16::BlitH(int32_t y, int32_t x, int32_t count) { BlitRect(y, x, count, 1); }

void SpriteBlit_Blend_S8_D16::BlitRect(int32_t y, int32_t x, int32_t width, int32_t height) {
  if (!vsc::Prepare(this, width, height, false)) return;
  CheckRun(y, x, width, height);
  const vnGColorTable *table = fSource.fColorTable;
  int32_t T = vsc::TransparentIndex(fSource);
  VNG_CTABLE_RECT(uint16_t, GetAddr16, vsc::RowBlendS8D16(s, d, width, table, T, fAlphaScale))
}

/* ---- Index destinations ------------------------------------------------------ */

void SpriteBlit_S8_D8_EqCTable::BlitH(int32_t y, int32_t x, int32_t count) { BlitRect(y, x, count, 1); }

void SpriteBlit_S8_D8_EqCTable::BlitRect(int32_t y, int32_t x, int32_t width, int32_t height) {
  // Index devices also need their own table, or nothing is drawn.
  if (!vsc::Prepare(this, width, height, true)) return;
  CheckRun(y, x, width, height);
  int32_t T = vsc::TransparentIndex(fSource);
  VNG_CTABLE_RECT(uint8_t, GetAddr8, vsc::RowEqCTable(s, d, width, T))
}

void SpriteBlit_S8_D8::BlitH(int32_t y, int32_t x, int32_t count) { BlitRect(y, x, count, 1); }

void SpriteBlit_S8_D8::BlitRect(int32_t y, int32_t x, int32_t width, int32_t height) {
  if (!vsc::Prepare(this, width, height, true)) return;
  CheckRun(y, x, width, height);
  const vnGColorTable *table = fSource.fColorTable;
  // The device's inverse table is fetched once per rectangle, not per row.
  const uint8_t *inverse = fDevice.fColorTable->GetInverse();
  int32_t T = vsc::TransparentIndex(fSource);
  VNG_CTABLE_RECT(uint8_t, GetAddr8, vsc::RowS8D8(s, d, width, table, inverse, T))
}

void SpriteBlit_Blend_S8_D8::BlitH(int32_t y, int32_t x, int32_t count) { BlitRect(y, x, count, 1); }

void SpriteBlit_Blend_S8_D8::BlitRect(int32_t y, int32_t x, int32_t width, int32_t height) {
  if (!vsc::Prepare(this, width, height, true)) return;
  CheckRun(y, x, width, height);
  const vnGColorTable *table = fSource.fColorTable, *dstTable = fDevice.fColorTable;
  const uint8_t *inverse = fDevice.fColorTable->GetInverse();
  int32_t T = vsc::TransparentIndex(fSource);
  VNG_CTABLE_RECT(uint8_t, GetAddr8,
                  vsc::RowBlendS8D8(s, d, width, table, dstTable, inverse, T, fAlphaScale))
}

#undef VNG_CTABLE_RECT

/* ---- Through a transfer mode ------------------------------------------------- */

SpriteBlit_Xfer_S8_Base::SpriteBlit_Xfer_S8_Base(const vnGBitmap *device, const vnGBitmap *source, int32_t x,
                                                 int32_t y, int32_t alphaScale, vnGXferMode *xfer)
    : vnGSpriteBlitter(device, source, x, y, alphaScale), fXferMode(nullptr) {
  // The mode is required, and it stays referenced until the destructor.
  vnASSERT(xfer != nullptr, "need xferMode");
  fXferMode = xfer;
  xfer->Ref();
}

SpriteBlit_Xfer_S8_Base::~SpriteBlit_Xfer_S8_Base() {
  try {
    vnSafeUnRef(fXferMode);
  } catch (...) {
  }
}

void SpriteBlit_Xfer_S8_Base::Expand(const uint8_t *s, int32_t n) {
  const vnGColorTable *table = fSource.fColorTable;
  int32_t T = vsc::TransparentIndex(fSource);
  // Transparent indices become colour 0 for the mode; all other indices are looked up in the
  // source table.
  for (int32_t i = 0; i < n; i++) fBuffer[i] = s[i] == T ? vnGColor32(0) : *table->IndexToColor(s[i]);
}

void SpriteBlit_Xfer_S8_D16::BlitH(int32_t y, int32_t x, int32_t count) {
  if (!vsc::Prepare(this, count, 1, false)) return;
  CheckRun(y, x, count, 1);
  const uint8_t *s = fSource.GetAddr8(x - fOffsetX, y - fOffsetY);
  uint16_t *d = fDevice.GetAddr16(x, y);
  // Runs longer than kBufferCount are handled in pieces of at most kBufferCount, each expanded
  // into fBuffer and then transferred.
  while (count > 0) {
    int32_t n = count < kBufferCount ? count : kBufferCount;
    Expand(s, n);
    fXferMode->Xfer16(n, fBuffer, d, nullptr);
    s += n;
    d += n;
    count -= n;
  }
}

void SpriteBlit_Xfer_S8_D8::BlitH(int32_t y, int32_t x, int32_t count) {
  if (!vsc::Prepare(this, count, 1, true)) return;
  CheckRun(y, x, count, 1);
  const uint8_t *s = fSource.GetAddr8(x - fOffsetX, y - fOffsetY);
  uint8_t *d = fDevice.GetAddr8(x, y);
  while (count > 0) {
    int32_t n = count < kBufferCount ? count : kBufferCount;
    Expand(s, n);
    // The device's colour table is passed along with the expanded colours.
    fXferMode->XferIndex8(n, fBuffer, d, fDevice.fColorTable, nullptr);
    s += n;
    d += n;
    count -= n;
  }
}
