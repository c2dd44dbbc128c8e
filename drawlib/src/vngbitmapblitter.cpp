/*
** Bitmap blitters: the choice for one bitmap draw and the four 16-bit
** classes.
*/
#include "vngbitmapblitter.h"
#include "vnglayerblitters.h"

#include "vngattribute.h"
#include "vngbitmapshader.h"
#include "vngindex8blitters.h"
#include "vngmaskblitters16.h"
#include "vngspriteblitter.h"
#include "vngxfermode.h"

namespace vngbitmapblitter {
namespace {

/* A coordinate of the source: the whole part of the 16.16 position, the
** positions past either edge (compared as unsigned) repeating the edge
** pixel. */
inline int32_t ClampCoord(vnFixed f, int32_t n) {
  // Example: f = 0x28000 (2.5) gives 2; f = -0x8000 gives -1, whose unsigned value is far above n,
  // so it becomes 0; with n = 4, f = 0x50000 gives 5 and becomes 3.
  int32_t i = f >> 16;
  if ((uint32_t)i >= (uint32_t)n) i = i < 0 ? 0 : n - 1;
  return i;
}

inline uint32_t SourcePixel(const vnGBitmap &bm, int32_t x, int32_t y) {
  // Reads the four-byte pixel at column x, row y through vnPixelAddr32; callers pass coordinates
  // already clamped into the bitmap.
  return *(const uint32_t *)vnPixelAddr32(bm.fImage, x, y, bm.fRowBytes);
}

/* The nearest pixel at (u, v), edges repeated. */
inline uint32_t SampleNearest(const vnGBitmap &bm, vnFixed u, vnFixed v) {
  return SourcePixel(bm, ClampCoord(u, bm.fWidth), ClampCoord(v, bm.fHeight));
}

/* vnFilter4 on all four bytes at once, two bytes per word in 16-bit
** slots (0x00RR00BB and 0x00AA00GG): the weights sum to 16, so each
** slot's sum stays below 4096 and never reaches its neighbour. */
inline uint32_t Filter4x8(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, const int32_t *w) {
  const uint32_t m = 0x00FF00FF;
  uint32_t w0 = (uint32_t)w[0], w1 = (uint32_t)w[1], w2 = (uint32_t)w[2], w3 = (uint32_t)w[3];
  // Red and blue sit in separate 16-bit slots, so one multiply per pixel weighs both; alpha and
  // green get the same treatment after the shift by 8.
  uint32_t rb = (p00 & m) * w0 + (p10 & m) * w1 + (p01 & m) * w2 + (p11 & m) * w3;
  uint32_t ag = (p00 >> 8 & m) * w0 + (p10 >> 8 & m) * w1 + (p01 >> 8 & m) * w2 + (p11 >> 8 & m) * w3;
  // Dividing each slot by 16 and masking drops the fraction bits; e.g. red 200 and 100 with
  // weights 8 and 8 sum to 2400, giving 150.
  return ((rb >> 4) & m) | (((ag >> 4) & m) << 8);
}

/* The bilinear colour at (u, v), each byte filtered. */
uint32_t SampleBilinear(const vnGBitmap &bm, vnFixed u, vnFixed v) {
  int32_t sx = ClampCoord(u, bm.fWidth), sy = ClampCoord(v, bm.fHeight);
  // At the last column or row the right and lower neighbours fall back to the clamped pixel, so no
  // read goes past the bitmap.
  int32_t nx = sx < bm.fWidth - 1 ? sx + 1 : sx, ny = sy < bm.fHeight - 1 ? sy + 1 : sy;
  // vnFilterWeights picks the four weights from the fractions of u and v; the assert guards the
  // sum of 16 that Filter4x8 relies on.
  const int32_t *w = vnFilterWeights(u, v);
  vnASSERT(w[0] + w[1] + w[2] + w[3] == 16, "bad table");
  return Filter4x8(SourcePixel(bm, sx, sy), SourcePixel(bm, nx, sy), SourcePixel(bm, sx, ny), SourcePixel(bm, nx, ny),
                   w);
}

/* An opaque source at full paint along one source row pair (no y step):
** the rows are found once and each pixel is stored packed. */
void FilterRowOpaque(const vnGBitmap &bm, vnFixed u, vnFixed v, vnFixed du, uint16_t *d, int32_t count) {
  // The caller takes this path only when dv is zero, so v never changes along the row and both
  // source rows are located once; only the column is found per pixel.
  int32_t sy = ClampCoord(v, bm.fHeight), ny = sy < bm.fHeight - 1 ? sy + 1 : sy;
  const uint32_t *r0 = (const uint32_t *)vnPixelAddr32(bm.fImage, 0, sy, bm.fRowBytes);
  const uint32_t *r1 = (const uint32_t *)vnPixelAddr32(bm.fImage, 0, ny, bm.fRowBytes);
  int32_t last = bm.fWidth - 1;
  for (int32_t i = 0; i < count; i++) {
    int32_t sx = ClampCoord(u, bm.fWidth), nx = sx < last ? sx + 1 : sx;
    // The weights are looked up per pixel because the fraction of u moves with each step.
    uint32_t c = Filter4x8(r0[sx], r0[nx], r1[sx], r1[nx], vnFilterWeights(u, v));
    // With an opaque source at full paint no blend is needed: the top six bits of red and the top
    // five of green and blue are stored directly.
    d[i] = vnPack16((c >> 18) & 63, (c >> 11) & 31, (c >> 3) & 31);
    u = w32_add(u, du);
  }
}

/* Writes one premultiplied source colour over the 16-bit pixel d: the
** channels in field units, scaled by the paint when it is translucent. */
inline void Put16(uint16_t *d, uint32_t p, bool hasAlpha, int32_t scale) {
  // Without an alpha channel the source counts as opaque; red keeps its top six bits and green and
  // blue their top five, the widths vnPack16 and the destination reads below use.
  uint32_t a = hasAlpha ? p >> 24 : 255;
  uint32_t r = (p >> 16 & 0xFF) >> 2, g = (p >> 8 & 0xFF) >> 3, b = (p & 0xFF) >> 3;
  // scale runs 1..256; 256 means full paint and skips the multiply, while e.g. scale 128 halves
  // alpha and each channel.
  if (scale != 256) {
    a = (a * (uint32_t)scale) >> 8;
    r = (r * (uint32_t)scale) >> 8;
    g = (g * (uint32_t)scale) >> 8;
    b = (b * (uint32_t)scale) >> 8;
  }
  // A pixel made fully transparent, by the source or by a small scale, leaves the destination
  // untouched.
  if (a == 0) return;
  if (a == 255) {
    *d = vnPack16(r & 63, g & 31, b & 31);
    return;
  }
  // The source is premultiplied, so only the destination is weighted, by k = 256 - a: with a =
  // 128, a destination red field of 40 adds 40 * 128 >> 8 = 20.
  uint32_t k = 256 - a, v = *d;
  r += (((v >> 10) & 0x3F) * k) >> 8;
  g += (((v >> 5) & 0x1F) * k) >> 8;
  b += ((v & 0x1F) * k) >> 8;
  *d = vnPack16(r & 63, g & 31, b & 31);
}

inline vnPoint MapCorner(const vnMatrix &m, int32_t type, int32_t x, int32_t y) {
  vnPoint p;
  // Device pixel corners are whole integers, turned into 16.16 fixed point before mapping through
  // the inverse into source space; type selects the MapPoints path for that matrix kind.
  p.Set(w32_shl(x, 16), w32_shl(y, 16));
  m.MapPoints(1, &p, &p, type);
  return p;
}

/* The direct blitters read four bytes per pixel. */
void CheckDirectSource(const vnGBitmap *source) {
  // The direct blitters read each source pixel as four bytes and clamp into a bitmap that must
  // have at least one row and one column.
  vnASSERT(source->fPixelSize == 32 && source->fWidth > 0 && source->fHeight > 0, "pixelSize mismatch");
}

}  // namespace
}  // namespace vngbitmapblitter

namespace vbb = vngbitmapblitter;

/* ---- Choice ---------------------------------------------------------------------- */

namespace vngbitmapblitter {

vnGBlitter *ChooseLayerBlitter(const vnGBitmap *device, const vnGBitmap *source, vnGAttribute *attribute,
                               const vnMatrix *matrix) {
  // An index source with no colour table has nothing to look up, and a matrix with no usable
  // inverse maps no pixel, so both draw nothing through a null blitter.
  if (source->fConfig == kConfig_Index8 && source->fColorTable == nullptr) return new vnGNullRasterBlitter(device);
  vnMatrix inverse;
  if (!vnInvertForSampling(matrix, &inverse)) return new vnGNullRasterBlitter(device);
  vnGColor color = attribute->GetColor();
  // The worker samples with clamped edges; SetContext must come after SetBitmap, which
  // ChooseBitmapShaderWorker has already called, and before ChooseMaskBlitter32.
  vnGBitmapCoreShader *worker = ChooseBitmapShaderWorker(source, attribute, matrix, kTileMode_Clamp);
  vnGRasterBlitter *blitter = nullptr;
  try {
    worker->SetContext(device, attribute, matrix);
    blitter = ChooseMaskBlitter32(device, worker, attribute->GetXferMode(), &color, kMaskFormat_Bit);
  } catch (...) {
    // The reference from ChooseBitmapShaderWorker is dropped on both the failing and the normal
    // path, and the exception is passed on unchanged.
    worker->UnRef();
    throw;
  }
  worker->UnRef();
  return blitter;
}

}  // namespace vngbitmapblitter

vnGBlitter *vnGBitmapBlitter::Choose(const vnGBitmap *device, uint8_t, const vnGBitmap *source,
                                     vnGAttribute *attribute, const vnMatrix *matrix) {
  vnMatrix identity;
  identity.Reset();
  // A missing matrix is treated as the identity, which then takes the sprite path below.
  if (matrix == nullptr) matrix = &identity;
  vnGColor color = attribute->GetColor();
  vnGXferMode *xfer = attribute->GetXferMode();

  // With only translation present, the offset is rounded to the nearest whole pixel: 0x18000 (1.5)
  // plus 0x8000 shifts to 2, and -0x8000 (-0.5) gives 0.
  if ((matrix->GetType() & ~kvnMatrixTranslate) == 0) {
    int32_t x = w32_sar(w32_add(matrix->GetTranslateX(), 0x8000), 16);
    int32_t y = w32_sar(w32_add(matrix->GetTranslateY(), 0x8000), 16);
    vnGSpriteBlitter *sprite = ChooseSpriteBlitter(device, source, x, y, &color, xfer);
    /* No sprite blitter for the pair: draw nothing rather than hand back
    ** nil. */
    if (sprite == nullptr) return new vnGNullRasterBlitter(device);
    return sprite;
  }
  // Device checks run in order: 8-bit devices, then 32-bit devices with alpha, then the rest,
  // which the asserts below require to be 16-bit.
  if (device->fPixelSize == 8) return ChooseIndex8Blitter(device, attribute, matrix, source);
  /* A layer: the source (32-bit by now, see vnGLayerSource) through a
  ** bitmap shader into the 32-bit colour blitter. */
  if (device->fConfig == kConfig_32Alpha) return vngbitmapblitter::ChooseLayerBlitter(device, source, attribute, matrix);

  vnMatrix inverse;
  if (!vnInvertForSampling(matrix, &inverse)) {
    vnDebugMessage("cannot invert matrix", 0);
    return new vnGNullRasterBlitter(device);
  }
  int32_t inverseType = inverse.GetType();

  // An index source on a 16-bit device goes through the bitmap shader; on any other depth blitter
  // stays null and the code falls through to the blitters below.
  if (source->fConfig == kConfig_Index8) {
    if (source->fColorTable == nullptr) return new vnGNullRasterBlitter(device);
    vnGBitmapCoreShader *worker = ChooseBitmapShaderWorker(source, attribute, matrix, kTileMode_Clamp);
    vnGRasterBlitter *blitter = nullptr;
    try {
      worker->SetContext(device, attribute, matrix);
      if (device->fPixelSize == 16) blitter = ChooseMaskBlitter16(device, worker, xfer, &color, kMaskFormat_Bit);
    } catch (...) {
      worker->UnRef();
      throw;
    }
    worker->UnRef();
    if (blitter) return blitter;
  }

  if (xfer) {
    vnASSERT(device->fPixelSize == 16, "unsupported dst pixelsize");
    // Any transfer mode sends the draw to the per-pixel blitter, which receives the already
    // computed inverse type.
    return new BitmapXfer_16_Blitter(device, source, &inverse, inverseType, xfer, attribute->GetFlags());
  }
  vnASSERT(device->fPixelSize == 16, "missing bitmap blitter");
  // The paint alpha is 16-bit; its top byte plus one gives a scale of 1..256, e.g. fA = 0xFFFF
  // gives 256 and fA = 0x8000 gives 129.
  int32_t scale = (int32_t)(color.fA >> 8) + 1;
  bool filter = (attribute->GetFlags() & kAttrFlag_FilterBitmap) != 0;
  // Perspective inverses need a fresh mapping per pixel; affine ones can step by constant amounts,
  // with or without filtering.
  if (inverseType & kvnMatrixPerspective)
    return new Perspective_Dst16_Blitter(device, source, &inverse, filter, scale);
  if (filter) return new Linear_Filter_Dst16_Blitter(device, source, &inverse, scale);
  return new Linear_Nofilter_Dst16_Blitter(device, source, &inverse, scale);
}

/* ---- Direct blitters ------------------------------------------------------------------ */

vnGDirectDst16Blitter::vnGDirectDst16Blitter(const vnGBitmap *device, const vnGBitmap *source,
                                             const vnMatrix *inverse, int32_t alphaScale)
    : vnGBitmapBlitter(device, source), fSrcHasAlpha(source->fConfig == kConfig_32Alpha), fAlphaScale(alphaScale),
      fInverse(*inverse), fInverseType(inverse->GetType()) {
  // fSrcHasAlpha is set only for the 32-bit alpha config; the check then demands a 32-bit,
  // non-empty source.
  vbb::CheckDirectSource(source);
}

void Perspective_Dst16_Blitter::BlitH(int32_t y, int32_t x, int32_t count) {
  // Each pixel is mapped on its own because perspective makes the source step vary along a row;
  // the unrounded position serves both sampling modes.
  if (count < 1) return;
  uint16_t *d = fDevice.GetAddr16(x, y);
  for (int32_t i = 0; i < count; i++) {
    vnPoint p = vbb::MapCorner(fInverse, fInverseType, w32_add(x, i), y);
    uint32_t c = fFilter ? vbb::SampleBilinear(fSource, p.fX, p.fY) : vbb::SampleNearest(fSource, p.fX, p.fY);
    vbb::Put16(d + i, c, fSrcHasAlpha != 0, fAlphaScale);
  }
}

void Linear_Nofilter_Dst16_Blitter::BlitH(int32_t y, int32_t x, int32_t count) {
  vnASSERT(count >= 1, "bad count");
  uint16_t *d = fDevice.GetAddr16(x, y);
  // Mapping the row's first corner once and then stepping by kSX and kKY per device column holds
  // only for affine inverses, which is what Choose sends to this class.
  vnPoint p = vbb::MapCorner(fInverse, fInverseType, x, y);
  // Adding half a pixel makes the truncation in ClampCoord pick the nearest source pixel.
  vnFixed u = w32_add(p.fX, 0x8000), v = w32_add(p.fY, 0x8000);
  vnFixed du = fInverse.fMat[vnMatrix::kSX], dv = fInverse.fMat[vnMatrix::kKY];
  for (int32_t i = 0; i < count; i++) {
    vbb::Put16(d + i, vbb::SampleNearest(fSource, u, v), fSrcHasAlpha != 0, fAlphaScale);
    u = w32_add(u, du);
    v = w32_add(v, dv);
  }
}

void Linear_Filter_Dst16_Blitter::BlitH(int32_t y, int32_t x, int32_t count) {
  vnASSERT(count >= 1, "bad count");
  uint16_t *d = fDevice.GetAddr16(x, y);
  vnPoint p = vbb::MapCorner(fInverse, fInverseType, x, y);
  // Bilinear sampling keeps the unrounded position, whose fraction gives the weights.
  vnFixed u = p.fX, v = p.fY;
  vnFixed du = fInverse.fMat[vnMatrix::kSX], dv = fInverse.fMat[vnMatrix::kKY];
  // When the row stays on one source row and nothing needs blending, the packed fast path is
  // taken.
  if (dv == 0 && !fSrcHasAlpha && fAlphaScale == 256) {
    vbb::FilterRowOpaque(fSource, u, v, du, d, count);
    return;
  }
  for (int32_t i = 0; i < count; i++) {
    vbb::Put16(d + i, vbb::SampleBilinear(fSource, u, v), fSrcHasAlpha != 0, fAlphaScale);
    u = w32_add(u, du);
    v = w32_add(v, dv);
  }
}

/* ---- Through a transfer mode ------------------------------------------------------------ */

BitmapXfer_16_Blitter::BitmapXfer_16_Blitter(const vnGBitmap *device, const vnGBitmap *source,
                                             const vnMatrix *inverse, int32_t inverseType, vnGXferMode *xfer,
                                             uint32_t flags)
    : vnGBitmapBlitter(device, source), fInverse(*inverse), fInverseType(inverseType), fXferMode(nullptr),
      fFlags(flags) {
  vnASSERT(xfer != nullptr, "need xferMode");
  fXferMode = xfer;
  // The blitter holds its own reference, released in the destructor; the mode is told whether the
  // source lacks an alpha channel.
  xfer->Ref();
  xfer->SetSourceOpaque(source->fConfig != kConfig_32Alpha);
}

BitmapXfer_16_Blitter::~BitmapXfer_16_Blitter() {
  // Exceptions from releasing are swallowed, so the destructor never throws.
  try {
    vnSafeUnRef(fXferMode);
  } catch (...) {
  }
}

/* Positions outside the source leave the destination pixel. */
void BitmapXfer_16_Blitter::BlitH(int32_t y, int32_t x, int32_t count) {
  vnASSERT(count >= 1, "bad count");
  uint16_t *d = fDevice.GetAddr16(x, y);
  // Every pixel is mapped separately, so any matrix type works here.
  bool opaque = fSource.fConfig != kConfig_32Alpha;
  for (int32_t i = 0; i < count; i++) {
    vnPoint p = vbb::MapCorner(fInverse, fInverseType, w32_add(x, i), y);
    int32_t sx = p.fX >> 16, sy = p.fY >> 16;
    // The unsigned compare rejects negative coordinates too; outside pixels are skipped rather
    // than clamped as in the direct blitters.
    if ((uint32_t)sx >= (uint32_t)fSource.fWidth || (uint32_t)sy >= (uint32_t)fSource.fHeight) continue;
    vnGColor32 c = *fSource.GetAddr32(sx, sy);
    // Sources without an alpha channel get a full alpha byte before blending.
    if (opaque) c.fValue |= 0xFF000000u;
    fXferMode->Xfer16(1, &c, d + i, nullptr);
  }
}
