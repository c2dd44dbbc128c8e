/*
** Bitmap shader workers: the core shader's context and the seven row
** samplers.  Source pixels are read directly from fBitmap: every column
** and row is tiled into the source before it is read.
**
** A worker whose drawing matrix had no inverse shades transparent black
** (it maps no device pixel into the source).
*/
#include "vngbitmapshader.h"

#include <cstring>

#include "vngattribute.h"
#include "vngcolortable.h"

namespace vngbitmapshaderworkers {
namespace {

/* The column (or row) i tiled over n pixels; -1 for decal outside. */
inline int32_t Tile(int32_t i, int32_t n, int32_t mode) {
  // Positions inside need no tiling. For repeat, C++ % keeps the sign of i, so negative results
  // are shifted up by n, e.g. i = -1, n = 4 gives 3.
  if (i >= 0 && i < n) return i;
  switch (mode) {
    case kTileMode_Repeat: {
      int32_t m = i % n;
      return m < 0 ? m + n : m;
    }
    case kTileMode_Mirror: {
      // Mirror works on a period of 2n, computed in 64 bits so doubling n cannot overflow; with n
      // = 4, i = 5 gives 2, and i = -1 becomes 7, then 0.
      int64_t n2 = (int64_t)n * 2;
      int64_t m = i % n2;
      if (m < 0) m += n2;
      return (int32_t)(m < n ? m : n2 - 1 - m);
    }
    case kTileMode_Decal: return -1;
    // Decal reports -1, which callers treat as transparent; any other mode clamps to the nearest
    // edge.
    default: return i < 0 ? 0 : n - 1;
  }
}

// s runs 1..256 (alpha plus one), so 256 keeps the byte unchanged and e.g. 128 halves it.
inline uint32_t Scale(uint32_t byte, uint32_t s) { return (byte * s) >> 8; }

inline uint32_t ARGB(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

/* Red, green and blue of p (alpha kept) scaled by s. */
inline uint32_t ScaleRGB(uint32_t p, uint32_t a, uint32_t s) {
  // Alpha is passed separately so callers can either set it to the paint alpha or scale it as
  // well.
  return ARGB(a, Scale(p >> 16 & 0xFF, s), Scale(p >> 8 & 0xFF, s), Scale(p & 0xFF, s));
}

// Premultiplied scaling: all four bytes are scaled by s.
inline uint32_t ScaleAll(uint32_t p, uint32_t s) { return ScaleRGB(p, Scale(p >> 24, s), s); }

inline uint32_t Pixel32(const vnGBitmap &bm, int32_t x, int32_t y) {
  // The offset is formed in ptrdiff_t, so row times row bytes is computed at pointer width.
  return *(const uint32_t *)(bm.fImage + (ptrdiff_t)y * bm.fRowBytes + (ptrdiff_t)4 * x);
}

inline uint8_t Pixel8(const vnGBitmap &bm, int32_t x, int32_t y) {
  return bm.fImage[(ptrdiff_t)y * bm.fRowBytes + x];
}

/* The four quarter-pixel weights of (fx, fy), 0..3 each: pixel, right,
** below, below right. */
inline void Weights(int32_t fx, int32_t fy, int32_t w[4]) {
  // fx and fy count quarter pixels; the weights always sum to 16, e.g. fx = 1, fy = 2 gives 6, 2,
  // 6 and 2.
  w[0] = (4 - fx) * (4 - fy);
  w[1] = fx * (4 - fy);
  w[2] = (4 - fx) * fy;
  w[3] = fx * fy;
  vnASSERT(w[0] + w[1] + w[2] + w[3] == 16, "bad bilerp factors");
}

/* Bilinear blend of four 32-bit colours, byte by byte. */
inline uint32_t Bilerp(const uint32_t p[4], const int32_t w[4]) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    int32_t v = 0;
    // Each byte's weighted sum is at most 255 * 16, so the shift by 4 lands back in 0..255 without
    // spilling into the next byte.
    for (int k = 0; k < 4; k++) v += w[k] * (int32_t)(p[k] >> shift & 0xFF);
    out |= (uint32_t)(v >> 4) << shift;
  }
  return out;
}

/* The sample position at the corner of device pixel (x, y). */
inline vnPoint MapCorner(const vnGBitmapCoreShader *sh, int32_t x, int32_t y) {
  vnPoint p;
  p.Set(w32_shl(x, 16), w32_shl(y, 16));
  sh->fInverse.MapPoints(1, &p, &p, sh->fInverseType);
  return p;
}

/* The four neighbours (ix, iy), right, below, below right of a tiled
** position; neighbours past the right or bottom edge repeat the pixel. */
inline void Neighbours(const vnGBitmap &bm, int32_t ix, int32_t iy, int32_t xs[4], int32_t ys[4]) {
  // ix and iy arrive already tiled; at the last column or row the right and lower neighbours fall
  // back to the same pixel, so all four reads stay inside the bitmap.
  int32_t rx = ix + 1 < bm.fWidth ? ix + 1 : ix, by = iy + 1 < bm.fHeight ? iy + 1 : iy;
  xs[0] = ix, ys[0] = iy;
  xs[1] = rx, ys[1] = iy;
  xs[2] = ix, ys[2] = by;
  xs[3] = rx, ys[3] = by;
}

/* Bilinear colour of a 32-bit source at (u, v); false for decal outside. */
bool Bilinear32(const vnGBitmapCoreShader *sh, vnFixed u, vnFixed v, uint32_t *out) {
  const vnGBitmap &bm = sh->fBitmap;
  // Both coordinates are tiled from their whole parts; either one being -1 (decal) means there is
  // no sample.
  int32_t ix = Tile(u >> 16, bm.fWidth, sh->fTileMode), iy = Tile(v >> 16, bm.fHeight, sh->fTileMode);
  if (ix < 0 || iy < 0) return false;
  int32_t xs[4], ys[4], w[4];
  uint32_t p[4];
  Neighbours(bm, ix, iy, xs, ys);
  for (int k = 0; k < 4; k++) p[k] = Pixel32(bm, xs[k], ys[k]);
  // Bits 14 and 15 of each fraction give the quarter-pixel weights; the finer fraction bits are
  // dropped.
  Weights((u >> 14) & 3, (v >> 14) & 3, w);
  *out = Bilerp(p, w);
  return true;
}

/* Nearest 32-bit pixel at (u, v) already rounded; false for decal. */
bool Nearest32(const vnGBitmapCoreShader *sh, vnFixed u, vnFixed v, uint32_t *out) {
  const vnGBitmap &bm = sh->fBitmap;
  int32_t ix = Tile(u >> 16, bm.fWidth, sh->fTileMode), iy = Tile(v >> 16, bm.fHeight, sh->fTileMode);
  if (ix < 0 || iy < 0) return false;
  *out = Pixel32(bm, ix, iy);
  return true;
}

/* Clears the row of a worker that has nothing to sample (no inverse, or
** an empty source); true when it did. */
bool NoInverse(const vnGBitmapCoreShader *sh, int32_t count, vnGColor32 *dst) {
  const vnGBitmap &bm = sh->fBitmap;
  // The row is zero-filled when there is no inverse, no image or an empty bitmap, so the samplers
  // never read missing pixels.
  if (sh->HasInverse() && bm.fImage != nullptr && bm.fWidth > 0 && bm.fHeight > 0) return false;
  for (int32_t i = 0; i < count; i++) dst[i] = 0;
  return true;
}

int32_t TransparentIndex(const vnGBitmap &bm) {
  // -1 can never equal an 8-bit index, so with the flag clear no pixel counts as transparent.
  return (bm.fFlags & kBitmapFlag_TransparentIndex) ? bm.fTransparentIndex : -1;
}

/* The nearest 32-bit workers share everything but the tiling. */
void ShadeNearest32(const vnGBitmapCoreShader *sh, int32_t y, int32_t x, int32_t count, vnGColor32 *dst) {
  vnASSERT(count >= 1, "bad count");
  vnASSERT(!sh->fHasAlpha, "oops");
  if (NoInverse(sh, count, dst)) return;
  vnPoint p = MapCorner(sh, x, y);
  // Half a pixel is added so that truncation picks the nearest pixel; stepping by kSX and kKY per
  // column assumes an affine inverse.
  vnFixed u = w32_add(p.fX, 0x8000), v = w32_add(p.fY, 0x8000);
  vnFixed du = sh->fInverse.fMat[vnMatrix::kSX], dv = sh->fInverse.fMat[vnMatrix::kKY];
  // At fAlpha 255 only the alpha byte is forced; otherwise the colour is premultiplied by fAlpha +
  // 1 with alpha set to fAlpha, e.g. fAlpha 127 turns red 200 into 100.
  uint32_t s = sh->fAlpha + 1u;
  for (int32_t i = 0; i < count; i++) {
    uint32_t c = 0;
    Nearest32(sh, u, v, &c);
    dst[i] = sh->fAlpha == 255 ? (c | 0xFF000000u) : ScaleRGB(c, sh->fAlpha, s);
    u = w32_add(u, du);
    v = w32_add(v, dv);
  }
}

/* The nearest index workers: the colour of index (ix, iy), or 0. */
void ShadeNearestClut8(const vnGBitmapCoreShader *sh, int32_t y, int32_t x, int32_t count, vnGColor32 *dst,
                       bool entryAlpha) {
  vnASSERT(count >= 1, "bad count");
  vnASSERT(sh->fBitmap.fColorTable != nullptr, "missing colortable");
  if (NoInverse(sh, count, dst)) return;
  const vnGBitmap &bm = sh->fBitmap;
  const vnGColorTable *table = bm.fColorTable;
  int32_t t = TransparentIndex(bm);
  vnPoint p = MapCorner(sh, x, y);
  vnFixed u = w32_add(p.fX, 0x8000), v = w32_add(p.fY, 0x8000);
  vnFixed du = sh->fInverse.fMat[vnMatrix::kSX], dv = sh->fInverse.fMat[vnMatrix::kKY];
  uint32_t s = sh->fAlpha + 1u;
  for (int32_t i = 0; i < count; i++) {
    int32_t idx = Pixel8(bm, Tile(u >> 16, bm.fWidth, sh->fTileMode), Tile(v >> 16, bm.fHeight, sh->fTileMode));
    // The transparent index gives transparent black without a table lookup.
    if (idx == t) {
      dst[i] = 0;
    } else {
      uint32_t e = table->IndexToColor((uint32_t)idx)->fValue;
      // With entryAlpha the table entry keeps its own alpha and all four bytes are scaled by the
      // paint; without it the entry counts as opaque and takes its alpha from the paint.
      if (entryAlpha)
        dst[i] = s < 256 ? ScaleAll(e, s) : e;
      else
        dst[i] = sh->fAlpha < 255 ? ScaleRGB(e, sh->fAlpha, s) : ((e & 0xFFFFFF) | 0xFF000000u);
    }
    u = w32_add(u, du);
    v = w32_add(v, dv);
  }
}

}  // namespace
}  // namespace vngbitmapshaderworkers

namespace vbsw = vngbitmapshaderworkers;

/* ---- Core ----------------------------------------------------------------- */

bool vnInvertForSampling(const vnMatrix *matrix, vnMatrix *dst) {
  // A pure scale (translation allowed) with a zero factor is rejected before Invert is tried;
  // every other matrix depends on Invert's result.
  int32_t type = matrix->GetType();
  if ((type & ~kvnMatrixTranslate) == kvnMatrixScale &&
      (matrix->fMat[vnMatrix::kSX] == 0 || matrix->fMat[vnMatrix::kSY] == 0))
    return false;
  return matrix->Invert(dst);
}

void vnGBitmapCoreShader::SetBitmap(const vnGBitmap *bitmap) {
  vnASSERT(bitmap != nullptr, "bm is nil");
  // The bitmap is copied into the worker, and fHasAlpha is true only for the 32-bit alpha config;
  // SetContext reads both, so SetBitmap must come first.
  fBitmap = *bitmap;
  fHasAlpha = bitmap->fConfig == kConfig_32Alpha;
}

void vnGBitmapCoreShader::SetContext(const vnGBitmap *, vnGAttribute *attribute, const vnMatrix *matrix) {
  // The top byte of the paint's 16-bit alpha is kept; with no attribute the worker is opaque and
  // unfiltered.
  fAlpha = attribute ? (uint8_t)(attribute->GetColor().fA >> 8) : 255;
  fFilter = attribute && (attribute->GetFlags() & kAttrFlag_FilterBitmap) != 0;
  bool transparent = fBitmap.fConfig == kConfig_Index8 && (fBitmap.fFlags & kBitmapFlag_TransparentIndex) != 0;
  // fOpaque needs no alpha channel, full paint and no transparent index.
  fOpaque = !fHasAlpha && fAlpha == 255 && !transparent;
  vnMatrix identity;
  identity.Reset();
  if (matrix == nullptr) matrix = &identity;
  // A matrix that cannot be inverted leaves an identity inverse marked kNoInverse, and the worker
  // then shades nothing but transparent black.
  if (vnInvertForSampling(matrix, &fInverse)) {
    fInverseType = fInverse.GetType();
  } else {
    fInverse.Reset();
    fInverseType = kNoInverse;
  }
}

/* ---- 32-bit sources ----------------------------------------------------------- */

void vnGBSWLinearNoFilter32Clamp::ShadeRow(int32_t y, int32_t x, int32_t count, vnGColor32 *dst) {
  vbsw::ShadeNearest32(this, y, x, count, dst);
}

void vnGBSWLinearNoFilter32Wrap::ShadeRow(int32_t y, int32_t x, int32_t count, vnGColor32 *dst) {
  vbsw::ShadeNearest32(this, y, x, count, dst);
}

void vnGBSWLinearFilter32::ShadeRow(int32_t y, int32_t x, int32_t count, vnGColor32 *dst) {
  vnASSERT(count >= 1, "bad count");
  vnASSERT(fFilter, "bad doFilter");
  vnASSERT(!fHasAlpha, "bad hasAlphaChannel");
  if (vbsw::NoInverse(this, count, dst)) return;
  vnPoint p = vbsw::MapCorner(this, x, y);
  // The unrounded position is used because its fraction gives the bilinear weights; it advances by
  // kSX and kKY per column, an affine step.
  vnFixed u = p.fX, v = p.fY;
  uint32_t s = fAlpha + 1u;
  for (int32_t i = 0; i < count; i++) {
    uint32_t c;
    // A decal miss becomes transparent black; any other pixel is either forced opaque or
    // premultiplied by the paint alpha.
    if (!vbsw::Bilinear32(this, u, v, &c))
      dst[i] = 0;
    else
      dst[i] = fAlpha < 255 ? vbsw::ScaleRGB(c, fAlpha, s) : ((c & 0xFFFFFF) | 0xFF000000u);
    u = w32_add(u, fInverse.fMat[vnMatrix::kSX]);
    v = w32_add(v, fInverse.fMat[vnMatrix::kKY]);
  }
}

void vnGBSWGeneral32::ShadeRow(int32_t y, int32_t x, int32_t count, vnGColor32 *dst) {
  vnASSERT(fBitmap.fImage != nullptr, " No bitmap defined for this shader");
  if (vbsw::NoInverse(this, count, dst)) return;
  uint32_t s = fAlpha + 1u;
  for (int32_t i = 0; i < count; i++) {
    // Each pixel is mapped on its own, which covers perspective inverses.
    vnPoint p = vbsw::MapCorner(this, w32_add(x, i), y);
    uint32_t c;
    bool inside;
    if (fFilter) {
      inside = vbsw::Bilinear32(this, p.fX, p.fY, &c);
    } else {
      // Nearest sampling rounds by half a pixel, while filtering needs the raw fraction.
      inside = vbsw::Nearest32(this, w32_add(p.fX, 0x8000), w32_add(p.fY, 0x8000), &c);
    }
    if (!inside) {
      dst[i] = 0;
      continue;
    }
    // Only sources without an alpha channel are forced opaque; a translucent paint then scales all
    // four bytes, so the result stays premultiplied.
    if (!fHasAlpha) c |= 0xFF000000u;
    dst[i] = fAlpha == 255 ? c : vbsw::ScaleAll(c, s);
  }
}

/* ---- Index sources ---------------------------------------------------------------- */

void vnGBSWLinearNoFilterClamp_Clut8::ShadeRow(int32_t y, int32_t x, int32_t count, vnGColor32 *dst) {
  vbsw::ShadeNearestClut8(this, y, x, count, dst, true);
}

void vnGBSWLinearNoFilterWrap_Clut8::ShadeRow(int32_t y, int32_t x, int32_t count, vnGColor32 *dst) {
  vbsw::ShadeNearestClut8(this, y, x, count, dst, false);
}

void vnGBSWGeneral_Clut8::ShadeRow(int32_t y, int32_t x, int32_t count, vnGColor32 *dst) {
  vnASSERT(count >= 1, "bad count");
  vnASSERT(fBitmap.fColorTable != nullptr, "missing colortable");
  if (vbsw::NoInverse(this, count, dst)) return;
  const vnGColorTable *table = fBitmap.fColorTable;
  int32_t t = vbsw::TransparentIndex(fBitmap);
  uint32_t s = fAlpha + 1u;
  for (int32_t i = 0; i < count; i++) {
    vnPoint p = vbsw::MapCorner(this, w32_add(x, i), y);
    // As in the 32-bit path, half a pixel is added for nearest sampling only.
    vnFixed u = fFilter ? p.fX : w32_add(p.fX, 0x8000), v = fFilter ? p.fY : w32_add(p.fY, 0x8000);
    int32_t ix = vbsw::Tile(u >> 16, fBitmap.fWidth, fTileMode), iy = vbsw::Tile(v >> 16, fBitmap.fHeight, fTileMode);
    // A decal miss, or the transparent index at the base pixel, gives transparent black.
    if (ix < 0 || iy < 0 || vbsw::Pixel8(fBitmap, ix, iy) == t) {
      dst[i] = 0;
      continue;
    }
    uint32_t c;
    if (fFilter) {
      int32_t xs[4], ys[4], w[4];
      uint32_t q[4];
      vbsw::Neighbours(fBitmap, ix, iy, xs, ys);
      // Filtering looks up all four neighbours in the colour table and blends the colours it gets
      // back.
      for (int k = 0; k < 4; k++) q[k] = table->IndexToColor(vbsw::Pixel8(fBitmap, xs[k], ys[k]))->fValue;
      vbsw::Weights((u >> 14) & 3, (v >> 14) & 3, w);
      c = vbsw::Bilerp(q, w);
    } else {
      c = table->IndexToColor(vbsw::Pixel8(fBitmap, ix, iy))->fValue;
    }
    // s below 256 means a translucent paint, so the colour is premultiplied with its alpha set to
    // the paint's; otherwise the colour is made opaque.
    dst[i] = s < 256 ? vbsw::ScaleRGB(c, fAlpha, s) : ((c & 0xFFFFFF) | 0xFF000000u);
  }
}

/* ---- Choice ------------------------------------------------------------------------ */

vnGBitmapCoreShader *ChooseBitmapShaderWorker(const vnGBitmap *src, vnGAttribute *attribute, const vnMatrix *matrix,
                                              int32_t tileMode) {
  // Perspective or an alpha channel needs the per-pixel general worker; other 32-bit sources get
  // the filtered worker, or a nearest worker for clamp and repeat, and any other tile mode falls
  // back to the general one.
  bool perspective = matrix != nullptr && (matrix->GetType() & kvnMatrixPerspective) != 0;
  bool filter = attribute != nullptr && (attribute->GetFlags() & kAttrFlag_FilterBitmap) != 0;
  bool alpha = src->fConfig == kConfig_32Alpha;
  vnGBitmapCoreShader *worker;
  if (src->fPixelSize == 32) {
    if (perspective || alpha)
      worker = new vnGBSWGeneral32(tileMode);
    else if (filter)
      worker = new vnGBSWLinearFilter32(tileMode);
    else if (tileMode == kTileMode_Clamp)
      worker = new vnGBSWLinearNoFilter32Clamp;
    else if (tileMode == kTileMode_Repeat)
      worker = new vnGBSWLinearNoFilter32Wrap;
    else
      worker = new vnGBSWGeneral32(tileMode);
  } else if (src->fConfig == kConfig_Index8) {
    // Index sources get a specialised worker only when unfiltered and affine with clamp or repeat
    // tiling.
    if (!perspective && !filter && tileMode == kTileMode_Clamp)
      worker = new vnGBSWLinearNoFilterClamp_Clut8;
    else if (!perspective && !filter && tileMode == kTileMode_Repeat)
      worker = new vnGBSWLinearNoFilterWrap_Clut8;
    else
      worker = new vnGBSWGeneral_Clut8(tileMode);
  } else {
    vnDebugMessage("missing bitmap-core-shader", 0);
    // Any other source format throws after a debug message.
    throw vnException{kvnErrFailedCheck, 0};
  }
  // The worker is returned with its bitmap set but no context; callers must call SetContext before
  // shading and UnRef when done.
  worker->SetBitmap(src);
  return worker;
}
