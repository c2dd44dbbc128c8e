/*
** Sprite blitters: the base class, the 16-bit, 32-bit-through-a-mode and
** alpha destinations, the chooser and the clipped sprite draw.
**
** Every 16-bit row below walks one source row and one destination row
** left to right; BlitRect repeats it, each pointer advanced by its own
** bitmap's row bytes.  The run is checked against the source before any
** pixel changes.
*/
#include "vngspriteblitter.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vngcolortable.h"
#include "vngindex8blitters.h"
#include "vnglayer.h"
#include "vngspritectable.h"
#include "vngxfermode.h"
#include "vnmemory.h"
#include "vnregion.h"

namespace vngspriteblitter {
namespace {

/* A 16-bit pixel from three results, each cut to its field's width (the
** blends stay inside their fields for premultiplied sources; the mask
** keeps a stray source from spilling into the next field). */
inline uint16_t Pack16(uint32_t r, uint32_t g, uint32_t b) { return vnPack16(r & 63, g & 31, b & 31); }

// Each 32-bit pixel is converted on its own; the alpha scale is ignored and nothing is blended.
void RowD16(const uint32_t *s, uint16_t *d, int32_t n, int32_t) {
  for (int32_t i = 0; i < n; i++) d[i] = vnPixel32To16(s[i]);
}

/* One premultiplied pixel over d.  For a = 255 the sum is the source's
** own fields (inv = 1 adds nothing), so the opaque case needs no branch;
** a = 0 must leave d even for a stray non-premultiplied pixel. */
inline uint16_t AlphaOver16(uint32_t p, uint16_t v) {
  // The source alpha is the top byte, and inv is 256 − a, so a = 128 gives 128.
  uint32_t a = p >> 24;
  if (a == 0) return v;
  uint32_t inv = 256 - a;
  // Each destination field is widened to 8 bits, scaled by inv, added to the premultiplied source
  // channel and shifted back to its field width. Red is the 6-bit field at bit 10, and green and
  // blue are the 5-bit fields below it. With inv = 128, a red field widening to 200 gives 100;
  // adding a source red of 100 gives 200, and 200 >> 2 = 50.
  uint32_t r = ((p >> 16 & 0xFF) + ((vnExpand6To8((uint32_t)v >> 10) * inv) >> 8)) >> 2;
  uint32_t g = ((p >> 8 & 0xFF) + ((vnExpand5To8((uint32_t)v >> 5 & 31) * inv) >> 8)) >> 3;
  uint32_t b = ((p & 0xFF) + ((vnExpand5To8((uint32_t)v & 31) * inv) >> 8)) >> 3;
  return Pack16(r, g, b);
}

#if defined(__SSE2__)
/* Eight pixels at once, lane for lane the same arithmetic as AlphaOver16
** in 16-bit lanes (every product stays below 65536). */
inline void AlphaOver16x8(const uint32_t *s, uint16_t *d) {
  const __m128i lo8 = _mm_set1_epi32(0xFF);
  __m128i p0 = _mm_loadu_si128((const __m128i *)s), p1 = _mm_loadu_si128((const __m128i *)(s + 4));
  // Alpha, red, green and blue of the eight pixels are each narrowed into eight 16-bit lanes;
  // values of 0..255 survive the signed saturating pack.
  __m128i a = _mm_packs_epi32(_mm_srli_epi32(p0, 24), _mm_srli_epi32(p1, 24));
  __m128i r = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(p0, 16), lo8), _mm_and_si128(_mm_srli_epi32(p1, 16), lo8));
  __m128i g = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(p0, 8), lo8), _mm_and_si128(_mm_srli_epi32(p1, 8), lo8));
  __m128i b = _mm_packs_epi32(_mm_and_si128(p0, lo8), _mm_and_si128(p1, lo8));
  __m128i v = _mm_loadu_si128((const __m128i *)d);
  const __m128i m5 = _mm_set1_epi16(31);
  // The logical shift by 10 leaves only the 6-bit field, so it needs no mask; green and blue are
  // masked to 5 bits.
  __m128i R6 = _mm_srli_epi16(v, 10), G5 = _mm_and_si128(_mm_srli_epi16(v, 5), m5), B5 = _mm_and_si128(v, m5);
  // Bit replication widens each field to 8 bits: the field is shifted up and its top bits fill the
  // low bits.
  __m128i R8 = _mm_or_si128(_mm_slli_epi16(R6, 2), _mm_srli_epi16(R6, 4));
  __m128i G8 = _mm_or_si128(_mm_slli_epi16(G5, 3), _mm_srli_epi16(G5, 2));
  __m128i B8 = _mm_or_si128(_mm_slli_epi16(B5, 3), _mm_srli_epi16(B5, 2));
  __m128i inv = _mm_sub_epi16(_mm_set1_epi16(256), a);
  // A field of at most 255 times an inv of at most 256 is at most 65280. The low 16-bit product
  // and the logical shift therefore act as unsigned, and the sum stays below 512.
  r = _mm_srli_epi16(_mm_add_epi16(r, _mm_srli_epi16(_mm_mullo_epi16(R8, inv), 8)), 2);
  g = _mm_srli_epi16(_mm_add_epi16(g, _mm_srli_epi16(_mm_mullo_epi16(G8, inv), 8)), 3);
  b = _mm_srli_epi16(_mm_add_epi16(b, _mm_srli_epi16(_mm_mullo_epi16(B8, inv), 8)), 3);
  __m128i out = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(r, _mm_set1_epi16(63)), 10),
                             _mm_or_si128(_mm_slli_epi16(_mm_and_si128(g, m5), 5), _mm_and_si128(b, m5)));
  // Lanes whose alpha is zero keep the old destination, just as the scalar path returns v.
  __m128i keep = _mm_cmpeq_epi16(a, _mm_setzero_si128());
  out = _mm_or_si128(_mm_and_si128(keep, v), _mm_andnot_si128(keep, out));
  _mm_storeu_si128((__m128i *)d, out);
}
#endif

void RowAlphaD16(const uint32_t *s, uint16_t *d, int32_t n, int32_t) {
  int32_t i = 0;
#if defined(__SSE2__)
  // Full groups of eight go through SSE2. The remainder, or the whole row when SSE2 is absent,
  // uses the scalar form.
  for (; i + 8 <= n; i += 8) AlphaOver16x8(s + i, d + i);
#endif
  for (; i < n; i++) d[i] = AlphaOver16(s[i], d[i]);
}

/* The blend runs in field units: source fields against destination
** fields. */
void RowBlendD16(const uint32_t *s, uint16_t *d, int32_t n, int32_t A) {
  for (int32_t i = 0; i < n; i++) {
    uint32_t p = s[i], v = d[i];
    // Source fields are the top 6 or 5 bits of each 8-bit channel (red bits 18–23, green 11–15,
    // blue 3–7). The source alpha byte plays no part; only the paint scale A weighs source against
    // destination.
    int32_t r = vnLerp8((int32_t)(p >> 18 & 63), (int32_t)(v >> 10), A);
    int32_t g = vnLerp8((int32_t)(p >> 11 & 31), (int32_t)(v >> 5 & 31), A);
    int32_t b = vnLerp8((int32_t)(p >> 3 & 31), (int32_t)(v & 31), A);
    d[i] = Pack16((uint32_t)r, (uint32_t)g, (uint32_t)b);
  }
}

/* The source laid over the destination in 8-bit units, then the result
** blended toward it by the paint (no shortcut for opaque pixels). */
void RowBlendAlphaD16(const uint32_t *s, uint16_t *d, int32_t n, int32_t A) {
  for (int32_t i = 0; i < n; i++) {
    uint32_t p = s[i], a = p >> 24;
    // A fully transparent source pixel leaves the destination unchanged, whatever A is.
    if (a == 0) continue;
    uint32_t inv = 256 - a, v = d[i];
    int32_t R8 = (int32_t)vnExpand6To8(v >> 10), G8 = (int32_t)vnExpand5To8(v >> 5 & 31);
    int32_t B8 = (int32_t)vnExpand5To8(v & 31);
    // This is the same over-composite as AlphaOver16 but kept in 8-bit units, so the blend toward
    // the widened destination happens before the cut to field width.
    int32_t cR = (int32_t)(p >> 16 & 0xFF) + ((R8 * (int32_t)inv) >> 8);
    int32_t cG = (int32_t)(p >> 8 & 0xFF) + ((G8 * (int32_t)inv) >> 8);
    int32_t cB = (int32_t)(p & 0xFF) + ((B8 * (int32_t)inv) >> 8);
    d[i] = Pack16((uint32_t)(vnLerp8(cR, R8, A) >> 2), (uint32_t)(vnLerp8(cG, G8, A) >> 3),
                  (uint32_t)(vnLerp8(cB, B8, A) >> 3));
  }
}

// A is the paint alpha scale (1..256); the unblended rows take it and ignore it.
typedef void (*Row32To16)(const uint32_t *s, uint16_t *d, int32_t n, int32_t A);

/* One rectangle of a 32-bit source onto a 16-bit device through row. */
void Rect32To16(vnGSpriteBlitter *b, int32_t y, int32_t x, int32_t w, int32_t h, Row32To16 row) {
  // Device coordinates map to the source by subtracting the sprite's offsets. Byte pointers let
  // each side step by its own row bytes.
  const uint8_t *s = (const uint8_t *)b->fSource.GetAddr32(x - b->fOffsetX, y - b->fOffsetY);
  uint8_t *d = (uint8_t *)b->fDevice.GetAddr16(x, y);
  for (int32_t j = 0; j < h; j++) {
    row((const uint32_t *)s, (uint16_t *)d, w, b->fAlphaScale);
    s += b->fSource.fRowBytes;
    d += b->fDevice.fRowBytes;
  }
}

/* ---- Row conversions of the transfer-mode blitter -------------------------- */

const vnGColor32 *ConvertAlphaOpaque(const uint32_t *src, int32_t, int32_t, vnGColor32 *) {
  // The source row itself is reinterpreted as the colours and the buffer is left unused, since
  // premultiplied pixels at full paint alpha need no change.
  return reinterpret_cast<const vnGColor32 *>(src);
}

const vnGColor32 *ConvertAlphaScaled(const uint32_t *src, int32_t n, int32_t A, vnGColor32 *buf) {
  for (int32_t i = 0; i < n; i++) {
    uint32_t p = src[i];
    // All four channels, alpha included, are scaled by A and shifted by 8, so the pixel stays
    // premultiplied: with A = 128 a channel of 200 becomes 100.
    buf[i].SetARGB((uint8_t)(((p >> 24) * A) >> 8), (uint8_t)(((p >> 16 & 0xFF) * A) >> 8),
                   (uint8_t)(((p >> 8 & 0xFF) * A) >> 8), (uint8_t)(((p & 0xFF) * A) >> 8));
  }
  return buf;
}

const vnGColor32 *ConvertOpaque(const uint32_t *src, int32_t n, int32_t, vnGColor32 *buf) {
  // A source without alpha is given an opaque alpha byte.
  for (int32_t i = 0; i < n; i++) buf[i] = src[i] | 0xFF000000u;
  return buf;
}

const vnGColor32 *ConvertOpaqueScaled(const uint32_t *src, int32_t n, int32_t A, vnGColor32 *buf) {
  for (int32_t i = 0; i < n; i++) {
    uint32_t p = src[i];
    // The implied opaque alpha is scaled like the colour channels: with A = 128 the alpha becomes
    // 127 and a red of 200 becomes 100.
    buf[i].SetARGB((uint8_t)((255 * A) >> 8), (uint8_t)(((p >> 16 & 0xFF) * A) >> 8),
                   (uint8_t)(((p >> 8 & 0xFF) * A) >> 8), (uint8_t)(((p & 0xFF) * A) >> 8));
  }
  return buf;
}

/* A temporary row of colours, freed however the draw ends. */
struct ColourBuffer {
  vnGColor32 *p;
  /* n is a checked run width, at most the source's width. */
  explicit ColourBuffer(int32_t n) : p(nullptr) {
    // The upper bound keeps n × 4 within a signed 32-bit size, at most 0x7FFFFFFC.
    vnASSERT(n >= 1 && n <= 0x1FFFFFFF, "bad count");
    p = (vnGColor32 *)vnMemory::New(n * 4);
  }
  // Freeing in the destructor releases the row both on normal exit and when the transfer mode
  // throws.
  ~ColourBuffer() { vnMemory::Delete(p); }
};

}  // namespace
}  // namespace vngspriteblitter

namespace vsb = vngspriteblitter;

/* ---- Base ------------------------------------------------------------------ */

vnGSpriteBlitter::vnGSpriteBlitter(const vnGBitmap *device, const vnGBitmap *source, int32_t x, int32_t y,
                                   int32_t alphaScale)
    : vnGRasterBlitter(device), fSource(*source), fOffsetX(x), fOffsetY(y), fAlphaScale(alphaScale) {}

bool vnGSpriteBlitter::SetSprite(const vnGBitmap *source, int32_t x, int32_t y) {
  // A source of another pixel size is refused, and the old source and offsets are kept.
  if (source->fPixelSize != fSource.fPixelSize) return false;
  fSource = *source;
  fOffsetX = x;
  fOffsetY = y;
  return true;
}

void vnGSpriteBlitter::CheckRun(int32_t y, int32_t x, int32_t width, int32_t height) const {
  // Only the source side is checked. The run must start at or after the sprite origin and end
  // inside the source; the 64-bit sums keep x − offset + width from overflowing.
  vnASSERT(x >= fOffsetX && y >= fOffsetY, "bad offset");
  vnASSERT((int64_t)x - fOffsetX + width <= fSource.fWidth, "bad width");
  vnASSERT((int64_t)y - fOffsetY + height <= fSource.fHeight, "bad height");
}

/* ---- 16-bit destinations ------------------------------------------------------ */

#define VNG_SPRITE_D16(Class, Row)                                                  \
  void Class::BlitH(int32_t y, int32_t x, int32_t width) { BlitRect(y, x, width, 1); } \
  void Class::BlitRect(int32_t y, int32_t x, int32_t width, int32_t height) {       \
    CheckRun(y, x, width, height);                                                  \
    vsb::Rect32To16(this, y, x, width, height, Row);                                \
  }

// Each class's BlitH is a one-row BlitRect, and every rectangle is checked before Rect32To16 walks
// it.
VNG_SPRITE_D16(SpriteBlit_D16, vsb::RowD16)
VNG_SPRITE_D16(SpriteBlit_Alpha_D16, vsb::RowAlphaD16)
VNG_SPRITE_D16(SpriteBlit_Blend_D16, vsb::RowBlendD16)
VNG_SPRITE_D16(SpriteBlit_Blend_Alpha_D16, vsb::RowBlendAlphaD16)

#undef VNG_SPRITE_D16

void SpriteBlit_Opaque_S16_D16::BlitH(int32_t y, int32_t x, int32_t width) { BlitRect(y, x, width, 1); }

void SpriteBlit_Opaque_S16_D16::BlitRect(int32_t y, int32_t x, int32_t width, int32_t height) {
  CheckRun(y, x, width, height);
  const uint8_t *s = (const uint8_t *)fSource.GetAddr16(x - fOffsetX, y - fOffsetY);
  uint8_t *d = (uint8_t *)fDevice.GetAddr16(x, y);
  for (int32_t j = 0; j < height; j++) {
    // Each row is a raw copy of width 16-bit pixels. memmove stays defined if source and device
    // rows overlap, and the size_t cast keeps width × 2 out of int arithmetic.
    std::memmove(d, s, (size_t)width * 2);
    s += fSource.fRowBytes;
    d += fDevice.fRowBytes;
  }
}

/* ---- Through a transfer mode -------------------------------------------------- */

Sprite_S32_XferMode_Blitter::Sprite_S32_XferMode_Blitter(const vnGBitmap *device, const vnGBitmap *source,
                                                         int32_t x, int32_t y, int32_t alphaScale,
                                                         vnGXferMode *xfer)
    : vnGSpriteBlitter(device, source, x, y, alphaScale), fXferMode(nullptr), fRowProc(nullptr) {
  // The mode is required, and its reference is held until the destructor.
  vnASSERT(xfer != nullptr, "need xferMode");
  fXferMode = xfer;
  xfer->Ref();
  xfer->SetSourceOpaque(false);
  // Only a kConfig_32Alpha source counts as premultiplied; other 32-bit sources take the opaque
  // conversions.
  fRowProc = ChooseRowProc(source->fConfig == kConfig_32Alpha, alphaScale);
}

Sprite_S32_XferMode_Blitter::RowProc Sprite_S32_XferMode_Blitter::ChooseRowProc(bool premultiplied,
                                                                                 int32_t alphaScale) {
  // A scale of 256 (paint alpha 255 plus one) means no paint scaling.
  if (alphaScale >= 256) return premultiplied ? vsb::ConvertAlphaOpaque : vsb::ConvertOpaque;
  return premultiplied ? vsb::ConvertAlphaScaled : vsb::ConvertOpaqueScaled;
}

Sprite_S32_XferMode_Blitter::~Sprite_S32_XferMode_Blitter() {
  // Any exception from the release is swallowed, so the destructor never throws.
  try {
    vnSafeUnRef(fXferMode);
  } catch (...) {
  }
}

void Sprite_S32_XferMode_Blitter::Row(int32_t y, int32_t x, int32_t width, vnGColor32 *buffer) {
  const uint32_t *s = fSource.GetAddr32(x - fOffsetX, y - fOffsetY);
  // The row procedure returns either the buffer or, for a premultiplied source at full scale, the
  // source row itself.
  const vnGColor32 *colors = fRowProc(s, width, fAlphaScale, buffer);
  // Any device pixel size other than 32 is written as 16-bit.
  if (fDevice.fPixelSize == 32)
    fXferMode->Xfer32(width, colors, fDevice.GetAddr32(x, y), nullptr);
  else
    fXferMode->Xfer16(width, colors, fDevice.GetAddr16(x, y), nullptr);
}

void Sprite_S32_XferMode_Blitter::BlitH(int32_t y, int32_t x, int32_t width) { BlitRect(y, x, width, 1); }

void Sprite_S32_XferMode_Blitter::BlitRect(int32_t y, int32_t x, int32_t width, int32_t height) {
  CheckRun(y, x, width, height);
  // One buffer of width colours is allocated per rectangle and reused for every row.
  vsb::ColourBuffer buffer(width);
  for (int32_t j = 0; j < height; j++) Row(y + j, x, width, buffer.p);
}

/* ---- Alpha devices ------------------------------------------------------------ */

SpriteBlit_A8::SpriteBlit_A8(const vnGBitmap *device, const vnGBitmap *source, int32_t x, int32_t y,
                             int32_t alphaScale, vnGXferMode *xfer)
    : vnGSpriteBlitter(device, source, x, y, alphaScale), fXferMode(xfer) {
  // The mode is optional here; with a null mode, BlitH falls back to its own coverage loop.
  vnSafeRef(xfer);
}

SpriteBlit_A8::~SpriteBlit_A8() {
  try {
    vnSafeUnRef(fXferMode);
  } catch (...) {
  }
}

SpriteBlit_A8 *SpriteBlit_A8::Create(const vnGBitmap *device, const vnGBitmap *source, int32_t x, int32_t y,
                                     uint8_t alpha, vnGXferMode *xfer) {
  // Only a kConfig_Alpha8 source is accepted, and anything else raises kvnErrFailedCheck. The
  // 8-bit paint alpha becomes a 1..256 scale.
  if (source->fConfig != kConfig_Alpha8) vnThrowError(kvnErrFailedCheck, 0);
  return new SpriteBlit_A8(device, source, x, y, alpha + 1, xfer);
}

void SpriteBlit_A8::BlitH(int32_t y, int32_t x, int32_t width) {
  CheckRun(y, x, width, 1);
  const uint8_t *s = fSource.GetAddr8(x - fOffsetX, y - fOffsetY);
  uint8_t *d = fDevice.GetAddr8(x, y);
  if (fXferMode) {
    fXferMode->XferA8(width, s, d, nullptr);
    return;
  }
  for (int32_t i = 0; i < width; i++) {
    uint32_t sv = s[i], dv = d[i];
    // This is the union of the two coverages, sv + dv − sv·dv scaled by 256. For example, 255 over
    // 255 stays 255, and 128 over 128 gives 256 − (128·129 >> 8) = 192. The paint alpha scale is
    // not applied here.
    d[i] = (uint8_t)(sv + dv - ((sv * (dv + 1)) >> 8));
  }
}

/* ---- Choice ------------------------------------------------------------------- */

vnGSpriteBlitter *ChooseSpriteBlitter(const vnGBitmap *dst, const vnGBitmap *src, int32_t x, int32_t y,
                                      const vnGColor *color, vnGXferMode *xfer) {
  // The 16-bit colour alpha is cut to 8 bits, so 0xFFFF gives 255, and A below becomes 256.
  uint32_t alpha = color->fA >> 8;
  // Zero alpha without a transfer mode gets a null blitter, so nothing is drawn.
  if (alpha == 0 && xfer == nullptr) return new vnGNullSpriteBlitter(dst, src, x, y);
  if (dst->fConfig == kConfig_Alpha8) return SpriteBlit_A8::Create(dst, src, x, y, (uint8_t)alpha, xfer);
  // Alpha and index devices are decided before any source checks; every remaining case uses A =
  // alpha + 1.
  if (dst->fConfig == kConfig_Index8) return ChooseIndex8SpriteBlitter(dst, src, x, y, color, xfer);
  int32_t A = (int32_t)alpha + 1;
  if (src->fConfig == kConfig_Index8 && dst->fPixelSize == 16) {
    /* Without a colour table the indices mean nothing: draw nothing. */
    if (src->fColorTable == nullptr) return new vnGNullSpriteBlitter(dst, src, x, y);
    // Among the colour-table blitters, a mode comes first; otherwise a partial paint alpha picks
    // blending, and otherwise the plain lookup is used.
    if (xfer) return new SpriteBlit_Xfer_S8_D16(dst, src, x, y, A, xfer);
    if (A < 256) return new SpriteBlit_Blend_S8_D16(dst, src, x, y, A);
    return new SpriteBlit_S8_D16(dst, src, x, y);
  }
  // A straight 16-bit copy is used only when nothing scales or transforms the pixels.
  if (src->fPixelSize == 16 && dst->fPixelSize == 16 && xfer == nullptr && A == 256)
    return new SpriteBlit_Opaque_S16_D16(dst, src, x, y);
  // Every other source must now be 32-bit, so a 16-bit source with partial alpha or a mode fails
  // here.
  vnThrowIfFalse(src->fPixelSize == 32);
  if (xfer) return new Sprite_S32_XferMode_Blitter(dst, src, x, y, A, xfer);
  if (dst->fPixelSize == 16) {
    bool premul = src->fConfig == kConfig_32Alpha;
    // For 16-bit devices the choice is premultiplied or not, crossed with full or partial paint
    // alpha.
    if (A == 256) {
      if (premul) return new SpriteBlit_Alpha_D16(dst, src, x, y);
      return new SpriteBlit_D16(dst, src, x, y);
    }
    if (premul) return new SpriteBlit_Blend_Alpha_D16(dst, src, x, y, A);
    return new SpriteBlit_Blend_D16(dst, src, x, y, A);
  }
  /* Premultiplied 32-bit targets are the pixels of raster layers. */
  if (dst->fConfig == kConfig_32Alpha) return new SpriteBlit_S32_D32(dst, src, x, y, A);
  // Other 32-bit devices get no blitter, and BlitSprite treats null as nothing to draw.
  vnDebugMessage("missing sprite blitter", 0);
  return nullptr;
}

/* ---- The clipped sprite draw ---------------------------------------------------- */

namespace vngspriteblitter {
namespace {

/* Releases a blitter chosen for one draw, however the draw ends. */
struct OwnedSprite {
  vnGSpriteBlitter *b;
  ~OwnedSprite() {
    // Only a blitter the draw itself created is stored here, so a caller's blitter is never
    // released.
    if (b) b->UnRef();
  }
};

}  // namespace
}  // namespace vngspriteblitter

void BlitSprite(const vnGBitmap *dst, const vnGBitmap *src, int32_t x, int32_t y, const vnGColor *color,
                vnGXferMode *xfer, const vnRegion *clip, vnGSpriteBlitter *blitter) {
  vnGColor white;
  // Without a colour the sprite draws as opaque white; alpha 0xFFFF means full paint alpha.
  white.Set(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
  if (color == nullptr) color = &white;

  vnIntRect r;
  r.Set(0, 0, dst->fWidth, dst->fHeight);
  // The draw area is the device bounds cut by the sprite's rectangle; an empty intersection draws
  // nothing.
  if (!r.IntersectLTRB(x, y, w32_add(x, src->fWidth), w32_add(y, src->fHeight))) return;
  bool plain = true;
  if (clip) {
    vnIntRect bounds;
    // When GetBounds answers true, the whole rectangle r is drawn in one BlitRect; otherwise the
    // region passes its own rectangles to the blitter.
    plain = clip->GetBounds(&bounds);
    if (!r.Intersect(bounds)) return;
  }
  vnASSERT(r.fLeft >= x && r.fTop >= y, "bad clipping");

  vnGBitmap view(*src);
  // A sprite clipped on its left or top gets a view that starts at its first visible pixel. The
  // blitter's offsets then become r's corner, and its runs index the view from zero.
  if (r.fLeft != x || r.fTop != y) {
    int64_t dx = (int64_t)r.fLeft - x, dy = (int64_t)r.fTop - y, step;
    switch (src->fPixelSize) {
      // The skip is bytes per pixel times the skipped columns: a 32-bit sprite at x = −3, clipped
      // to 0, skips dx = 3 columns, or 12 bytes.
      case 8: step = dx; break;
      case 16: step = dx * 2; break;
      case 24: step = dx * 3; break;
      case 32: step = dx * 4; break;
      default: vnThrowMessage("unsupported pixel size");
    }
    view.fImage = src->fImage + dy * src->fRowBytes + step;
    // The view shrinks by the skipped columns and rows, so its right and bottom edges stay where
    // the sprite's were.
    view.fWidth = (int32_t)(src->fWidth - dx);
    view.fHeight = (int32_t)(src->fHeight - dy);
  }

  vsb::OwnedSprite owned{nullptr};
  if (blitter) {
    // A supplied blitter is only retargeted at the view; it is not chosen again from the colour or
    // the mode.
    blitter->SetSprite(&view, r.fLeft, r.fTop);
  } else {
    owned.b = ChooseSpriteBlitter(dst, &view, r.fLeft, r.fTop, color, xfer);
    blitter = owned.b;
    // A null choice from ChooseSpriteBlitter draws nothing.
    if (blitter == nullptr) return;
  }
  if (plain)
    blitter->BlitRect(r.fTop, r.fLeft, r.Width(), r.Height());
  else
    clip->BlitRects(r, blitter);
}
