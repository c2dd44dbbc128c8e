/*
** Mask blitters for 16-bit devices: opaque fill, blend, shader.
*/
#include "vngmaskblitters16.h"

#include <cstring>

#include "vngattribute.h"
#include "vngfillrow.h"
#include "vngembossshader.h"
#include "vngmask.h"
#include "vngmaskwalk.h"
#include "vngshader.h"
#include "vngxfermode.h"

/* ---- Choice ------------------------------------------------------------- */

vnGRasterBlitter *ChooseMaskBlitter16(const vnGBitmap *device, vnGShader *shader, vnGXferMode *xfer,
                                      const vnGColor *color, int32_t kind) {
  vnASSERT(device->PixelSize() == 16, "expected device depth 16");
  // The solid-colour blitters only serve paints with no shader, no transfer mode and a mask other
  // than three-plane. Everything else goes to the shader blitter.
  if (shader == nullptr && xfer == nullptr && kind != kMaskFormat_ThreePlane) {
    // The opaque fill needs both a fully opaque colour and a one-bit mask. Translucent paint, and
    // A8 or LCD masks, get the blend blitter.
    if ((color->fA >> 8) == 255 && kind == kMaskFormat_Bit) return new D16_Opaque_Blitter(device, color);
    return new D16_Blend_Blitter(device, color);
  }
  return new D16_Shader_Blitter(device, shader, xfer, color, kind);
}

/* ---- Opaque ------------------------------------------------------------- */

static uint16_t vn_opaque_pixel(const vnGColor &c) {
  // The top six bits of red and the top five bits of green and blue are packed into the 6-5-5
  // layout. For example, 0xFFFF in every channel gives 63 << 10 | 31 << 5 | 31 = 0xFFFF.
  return (uint16_t)(((c.fR >> 10) << 10) | ((c.fG >> 11) << 5) | (c.fB >> 11));
}

D16_Opaque_Blitter::D16_Opaque_Blitter(const vnGBitmap *device, const vnGColor *color)
    : vnGRasterBlitter(device), fPixel(0) {
  vnASSERT((color->fA >> 8) == 255, "bad color.fA");
  fPixel = vn_opaque_pixel(*color);
}

/* Short runs: one pixel to reach a 4-byte boundary, pairs as 32-bit
** stores, one pixel left over.  Runs of 8 pixels or more store the pairs
** 16 bytes at a time (vnFillPattern) with the same result. */
static void vn_fill16(uint16_t *p, uint16_t pixel, int32_t n) {
  // Two copies of the pixel form one 32-bit pattern. The byte length passed to vnFillPattern is n
  // x 2.
  uint32_t pair = ((uint32_t)pixel << 16) | pixel;
  if (n >= 8) {
    vnFillPattern((uint8_t *)p, pair, (intptr_t)n * 2);
    return;
  }
  // An address that is 2 mod 4 gets one pixel first, so that the pairs are stored 4-byte aligned.
  // For example, n = 5 at such an address gives 1 single, 2 pairs, 0 left over.
  if (((uintptr_t)p & 2) && n > 0) {
    *p++ = pixel;
    n--;
  }
  uint8_t *q = (uint8_t *)p;
  for (int32_t pairs = n >> 1; pairs > 0; pairs--, q += 4) std::memcpy(q, &pair, 4);
  if (n & 1) std::memcpy(q, &pixel, 2);
}

void D16_Opaque_Blitter::BlitH(int32_t y, int32_t x, int32_t count) {
  vnASSERT(count > 0, "bad blit count");
  vn_fill16(fDevice.GetAddr16(x, y), fPixel, count);
}

void D16_Opaque_Blitter::BlitRect(int32_t y, int32_t x, int32_t width, int32_t height) {
  vnASSERT(width >= 1, "bad blit width");
  vnASSERT(height >= 1, "bad blit height");
  uint16_t *p = fDevice.GetAddr16(x, y);
  for (int32_t i = 0; i < height; i++, p = (uint16_t *)((uint8_t *)p + fDevice.fRowBytes)) vn_fill16(p, fPixel, width);
}

// The device and its fixed pixel are exposed so a caller can fill with the value directly.
vnGBitmap *D16_Opaque_Blitter::JustSolidColor(uint32_t *value) {
  *value = fPixel;
  return &fDevice;
}

void D16_Opaque_Blitter::BlitMask(const vnGMask *mask, const vnRegion *clip) {
  vnThrowIfNilParam(mask);
  vnASSERT(mask->fFormat == kMaskFormat_Bit, "bad masktype");
  uint16_t pixel = fPixel;
  vnWalkBitMask(*mask, clip, [&](int32_t x, int32_t y) { return fDevice.GetAddr16(x, y); },
                [&](uint16_t *dst, int32_t i) { dst[i] = pixel; });
}

// The blitter can be reused for a new paint only under exactly the conditions that
// ChooseMaskBlitter16 uses to pick it. Otherwise it reports false and its state is left unchanged.
bool D16_Opaque_Blitter::SetContext(const vnGBitmap *device, vnGAttribute *attribute, int32_t kind) {
  vnGColor c = attribute->GetColor();
  if (device->PixelSize() != 16 || (c.fA >> 8) != 255 || attribute->GetXferMode() || attribute->GetShader() ||
      kind != kMaskFormat_Bit)
    return false;
  fDevice = *device;
  fPixel = vn_opaque_pixel(c);
  return true;
}

/* ---- Blend -------------------------------------------------------------- */

D16_Blend_Blitter::D16_Blend_Blitter(const vnGBitmap *device, const vnGColor *color)
    : vnGRasterBlitter(device), fColor(*color) {}

/* The paint blended into p with weight k (1..256); the top field takes
** 2 x the five-bit red. */
static inline uint16_t vn_blend16(uint32_t p, int32_t r5, int32_t g5, int32_t b5, int32_t k) {
  // Doubling the five-bit red puts it on the six-bit scale of the top field. For example, 31
  // becomes 62.
  return (uint16_t)((vnLerp8(2 * r5, (int32_t)(p >> 10), k) << 10) |
                    (vnLerp8(g5, (int32_t)((p >> 5) & 31), k) << 5) | vnLerp8(b5, (int32_t)(p & 31), k));
}

typedef uint16_t vnU16x8 __attribute__((vector_size(16)));

/* vnLerp8(c, d, s) = d + floor((c - d) s / 256) = (c s + d (256 - s)) >> 8
** for whole numbers, and every term stays below 63 x 256, so the blend of
** a field fits a 16-bit lane: eight pixels are blended at once, the
** pixels left over one by one with the same formula.  The result equals
** vn_blend16(p, r5, g5, b5, s) for every pixel. */
void D16_Blend_Blitter::PlainRow(uint16_t *p, int32_t n) {
  int32_t s = (fColor.fA >> 8) + 1, r5 = fColor.fR >> 11, g5 = fColor.fG >> 11, b5 = fColor.fB >> 11;
  vnASSERT(r5 < 32 && g5 < 32 && b5 < 32, "not 5-bit");
  // The paint terms are precomputed, so each field is (d x (256 - s) + c x s) >> 8. With s = 256,
  // inv is 0 and the field becomes the paint value exactly. With s = 129, c = 31 and d = 0, it is
  // 3999 >> 8 = 15.
  uint16_t inv = (uint16_t)(256 - s), ct = (uint16_t)(2 * r5 * s), cm = (uint16_t)(g5 * s), cl = (uint16_t)(b5 * s);
  int32_t i = 0;
  // Whole groups of eight pixels are loaded and stored with memcpy, so p needs no particular
  // alignment.
  for (; i + 8 <= n; i += 8) {
    vnU16x8 v;
    std::memcpy(&v, p + i, 16);
    vnU16x8 t = (vnU16x8)(((v >> 10) * inv + ct) >> 8);
    vnU16x8 m = (vnU16x8)((((v >> 5) & 31) * inv + cm) >> 8);
    vnU16x8 l = (vnU16x8)(((v & 31) * inv + cl) >> 8);
    v = (t << 10) | (m << 5) | l;
    std::memcpy(p + i, &v, 16);
  }
  for (; i < n; i++) {
    uint32_t d = p[i];
    p[i] = (uint16_t)(((((d >> 10) * inv + ct) >> 8) << 10) | (((((d >> 5) & 31) * inv + cm) >> 8) << 5) |
                      (((d & 31) * inv + cl) >> 8));
  }
}

/* Eight pixels at a time with the identity of PlainRow, each lane with
** its own weight k = t + 1; lanes whose t is 0 keep their pixel.  Rows of
** eight zero coverage bytes are skipped whole.  The result equals the
** one-by-one loop of the leftover pixels for every pixel. */
void D16_Blend_Blitter::CoverageRow(uint16_t *p, const uint8_t *m, int32_t n) {
  int32_t s = (fColor.fA >> 8) + 1, r5 = fColor.fR >> 11, g5 = fColor.fG >> 11, b5 = fColor.fB >> 11;
  vnASSERT(r5 < 32 && g5 < 32 && b5 < 32, "not 5-bit");
  typedef uint8_t vnU8x8 __attribute__((vector_size(8)));
  const uint16_t c6 = (uint16_t)(2 * r5), c5 = (uint16_t)g5, c0 = (uint16_t)b5;
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t any;
    std::memcpy(&any, m + i, 8);
    // Eight coverage bytes are tested as one 64-bit word; if all are zero, the group is left as it
    // is.
    if (any == 0) continue;
    vnU8x8 cov8;
    std::memcpy(&cov8, m + i, 8);
    // t = coverage x s / 256, from 0 to 255. For example, coverage 255 with s = 256 gives t = 255
    // and full paint (k = 256), and coverage 1 with s = 128 gives t = 0.
    vnU16x8 t = (__builtin_convertvector(cov8, vnU16x8) * (uint16_t)s) >> 8;
    vnU16x8 k = t + 1, inv = 256 - k;
    vnU16x8 v;
    std::memcpy(&v, p + i, 16);
    vnU16x8 top = ((v >> 10) * inv + c6 * k) >> 8;
    vnU16x8 mid = (((v >> 5) & 31) * inv + c5 * k) >> 8;
    vnU16x8 low = ((v & 31) * inv + c0 * k) >> 8;
    // The lane comparison yields all ones where t is 0, so those lanes take the original pixel and
    // the rest take the blend.
    vnU16x8 keep = (vnU16x8)(t == 0);
    vnU16x8 r = (((top << 10) | (mid << 5) | low) & ~keep) | (v & keep);
    std::memcpy(p + i, &r, 16);
  }
  for (; i < n; i++) {
    int32_t t = (m[i] * s) >> 8;
    if (t != 0) p[i] = vn_blend16(p[i], r5, g5, b5, t + 1);
  }
}

void D16_Blend_Blitter::BlitH(int32_t y, int32_t x, int32_t count) {
  vnASSERT(count > 0, "bad blit count");
  uint16_t *p = fDevice.GetAddr16(x, y);
  if (GetAlpha())
    CoverageRow(p, GetAlpha(), count);
  else
    PlainRow(p, count);
}

void D16_Blend_Blitter::BlitRect(int32_t y, int32_t x, int32_t width, int32_t height) {
  vnASSERT(width >= 1 && height >= 1, "bad blit size");
  // Rect fills assume no per-pixel coverage, so they always take the plain row.
  vnASSERT(GetAlpha() == nullptr, "GetAlpha() != nil in BlitTile");
  uint16_t *p = fDevice.GetAddr16(x, y);
  for (int32_t i = 0; i < height; i++, p = (uint16_t *)((uint8_t *)p + fDevice.fRowBytes)) PlainRow(p, width);
}

void D16_Blend_Blitter::BlitMask(const vnGMask *mask, const vnRegion *clip) {
  vnThrowIfNilParam(mask);
  if (mask->fFormat == kMaskFormat_A8) {
    vnWalkA8Mask(*mask, clip, [&](int32_t y, int32_t l, const uint8_t *coverage, int32_t n) {
      CoverageRow(fDevice.GetAddr16(l, y), coverage, n);
    });
    return;
  }
  vnASSERT(mask->fFormat == kMaskFormat_Bit, "bad masktype");
  // The bit-mask path takes red's top six bits directly, where PlainRow and CoverageRow use twice
  // the five-bit red.
  int32_t s = (fColor.fA >> 8) + 1, r6 = fColor.fR >> 10, g5 = fColor.fG >> 11, b5 = fColor.fB >> 11;
  auto blend = [&](uint16_t *p) {
    uint32_t d = *p;
    *p = (uint16_t)((vnLerp8(r6, (int32_t)(d >> 10), s) << 10) | (vnLerp8(g5, (int32_t)((d >> 5) & 31), s) << 5) |
                    vnLerp8(b5, (int32_t)(d & 31), s));
  };
  vnWalkBitMaskSpans(*mask, clip, [&](int32_t x, int32_t y) { return fDevice.GetAddr16(x, y); },
                     [&](uint16_t *dst, int32_t i) { blend(dst + i); });
}

const uint8_t *vnLCDTable() {
  /* 64 rows: the top field has six bits. */
  static const struct Table {
    // Entry a x 32 + m is a x (32 - m) / 32: field value a is darkened by mask value m. For
    // example, a = 63 and m = 16 give 31; m = 0 keeps a.
    uint8_t t[64 * 32];
    Table() {
      // The table is built once, on first use, as a function-local static.
      for (int a = 0; a < 64; a++)
        for (int m = 0; m < 32; m++) t[a * 32 + m] = (uint8_t)((a * (32 - m)) >> 5);
    }
  } table;
  return table.t;
}

void D16_Blend_Blitter::BlitLCDMask(const vnGMask *mask, const vnRegion *clip, int32_t offset) {
  vnThrowIfNilParam(mask);
  vnASSERT(mask->fFormat == kMaskFormat_LCD, "bad masktype");
  vnASSERT(offset >= 0 && offset <= 2, "bad lcd offset");
  const uint8_t *T = vnLCDTable();
  const vnIntRect &b = mask->fBounds;
  vnIntRect r;
  if (!vnClipMaskBounds(b, &clip, &r)) return;
  for (int32_t y = r.fTop; y < r.fBottom; y++) {
    // Each mask pixel takes three bytes. Starting at byte 2 - offset chooses which subpixel byte
    // goes to which field.
    const uint8_t *row = mask->fImage + (ptrdiff_t)(y - b.fTop) * mask->fRowBytes + (2 - offset);
    vnForEachClipSpan(clip, y, r.fLeft, r.fRight, [&](int32_t l, int32_t rt) {
      uint16_t *p = fDevice.GetAddr16(l, y);
      for (int32_t x = l; x < rt; x++, p++) {
        const uint8_t *m = row + 3 * (x - b.fLeft);
        uint32_t d = *p;
        *p = (uint16_t)((T[(d >> 10) * 32 + (m[0] & 31)] << 10) | (T[((d >> 5) & 31) * 32 + (m[1] & 31)] << 5) |
                        T[(d & 31) * 32 + (m[2] & 31)]);
      }
    });
  }
}

bool D16_Blend_Blitter::SetContext(const vnGBitmap *device, vnGAttribute *attribute, int32_t kind) {
  vnGColor c = attribute->GetColor();
  if (device->PixelSize() != 16 || attribute->GetXferMode() || attribute->GetShader() ||
      kind == kMaskFormat_ThreePlane || ((c.fA >> 8) == 255 && kind == kMaskFormat_Bit))
    return false;
  fColor = c;
  fDevice = *device;
  return true;
}

/* ---- Shader ------------------------------------------------------------- */

void D16_Shader_Blitter::BlitH(int32_t y, int32_t x, int32_t count) {
  vnASSERT(count > 0, "bad count");
  const uint8_t *coverage = GetAlpha();
  uint16_t *dst = fDevice.GetAddr16(x, y);
  while (count > 0) {
    int32_t n = count < kRowCount ? count : kRowCount;
    if (fShader) fShader->ShadeRow(y, x, n, fColorRow);
    // The transfer mode is always called; the shader is optional.
    fXferMode->Xfer16(n, fColorRow, dst, coverage);
    x += n;
    dst += n;
    if (coverage) coverage += n;
    count -= n;
  }
}

void D16_Shader_Blitter::BlitMask(const vnGMask *mask, const vnRegion *clip) {
  vnThrowIfNilParam(mask);
  /* Three-plane masks are painted through an emboss shader. */
  if (mask->fFormat == kMaskFormat_ThreePlane) {
    // Three-plane masks are painted by the emboss routine, using the shader and the paint colour,
    // and each resulting row is passed through the transfer mode without coverage.
    vnEmbossBlitMask(mask, clip, fShader, fColor, [&](int32_t y, int32_t x, int32_t n, const vnGColor32 *row) {
      fXferMode->Xfer16(n, row, fDevice.GetAddr16(x, y), nullptr);
    });
    return;
  }
  vnGRasterBlitter::BlitMask(mask, clip);
}
