/*
** Transfer modes: the opaque and the premultiplied source-over rows.
** Every formula is exact integer arithmetic; shifts of non-negative
** products truncate.
*/
#include "vngxfermode.h"

#include "vngbitmap.h"
#include "vngcolortable.h"

// Writes rows of 32-bit source colours, or of alpha bytes, into 16-bit, 8-bit indexed and 8-bit
// alpha destinations, each pixel optionally weighted by a coverage byte where 0 leaves the
// destination and 255 writes the source in full. The base class entry points do nothing and choose
// no blitter. vnGOpaqueMode replaces the destination with the source, and vnGAlphaMode draws
// premultiplied source-over, keeping the destination scaled by 256 minus the source alpha. The
// indexed rows blend against the table colour of the current index and map the result back through
// the table's inverse lookup, so the table must be non-nil.
void vnGXferMode::Xfer32(int32_t, const vnGColor32 *, uint32_t *, const uint8_t *) {}
void vnGXferMode::Xfer24(int32_t, const vnGColor32 *, uint8_t *, const uint8_t *) {}
void vnGXferMode::Xfer16(int32_t, const vnGColor32 *, uint16_t *, const uint8_t *) {}
void vnGXferMode::XferIndex8(int32_t, const vnGColor32 *, uint8_t *, vnGColorTable *, const uint8_t *) {}
void vnGXferMode::XferA8(int32_t, const uint8_t *, uint8_t *, const uint8_t *) {}
vnGBlitter *vnGXferMode::ChooseBlitter(const vnGBitmap *, vnGShader *, const vnGColor *, int32_t) {
  return nullptr;
}

// Clamps a channel that may be out of range into 0..255 so that it can be used for the inverse
// lookup.
static inline int32_t vn_clamp8(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

/* ---- vnGOpaqueMode ------------------------------------------------------- */

void vnGOpaqueMode::Xfer16(int32_t count, const vnGColor32 *src, uint16_t *dst, const uint8_t *coverage) {
  vnASSERT(count > 0, "bad count");
  if (coverage == nullptr) {
    for (int32_t i = 0; i < count; i++) dst[i] = vnPixel32To16(src[i]);
    return;
  }
  for (int32_t i = 0; i < count; i++) {
    int32_t k = coverage[i];
    if (k == 0) continue;
    uint32_t c = src[i];
    if (k == 255) {
      dst[i] = vnPixel32To16(c);
      continue;
    }
    // The weight s = k + 1 lies in 2..255 here, since 0 and 255 were handled above. The
    // destination is read as six bits at bit 10 and five bits at bits 5 and 0, and each source
    // channel is truncated to the same width first, so a red of 255 becomes 63.
    int32_t s = k + 1, d = dst[i];
    int32_t ch1 = vnLerp8((int32_t)((c >> 16) & 0xFF) >> 2, (d >> 10) & 63, s);
    int32_t ch2 = vnLerp8((int32_t)((c >> 8) & 0xFF) >> 3, (d >> 5) & 31, s);
    int32_t ch3 = vnLerp8((int32_t)(c & 0xFF) >> 3, d & 31, s);
    dst[i] = vnPack16((uint16_t)ch1, (uint16_t)ch2, (uint16_t)ch3);
  }
}

void vnGOpaqueMode::XferIndex8(int32_t count, const vnGColor32 *src, uint8_t *dst, vnGColorTable *table,
                               const uint8_t *coverage) {
  if (count <= 0) return;
  vnThrowIfNilParam(table);
  const uint8_t *inverse = table->GetInverse();
  int32_t eR = 0, eG = 0, eB = 0; /* the error carried along this call's row */
  for (int32_t i = 0; i < count; i++) {
    int32_t k = coverage ? coverage[i] : 255;
    // A pixel with zero coverage is skipped, but the error carried so far passes on to the next
    // covered pixel.
    if (k == 0) continue;
    uint32_t c = src[i];
    int32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    if (k < 255) {
      // Partial coverage blends the source with the colour that the current index stands for,
      // before the carried error is added.
      uint32_t e = *table->IndexToColor(dst[i]);
      int32_t s = k + 1;
      r = vnLerp8(r, (e >> 16) & 0xFF, s);
      g = vnLerp8(g, (e >> 8) & 0xFF, s);
      b = vnLerp8(b, e & 0xFF, s);
    }
    // The error is added unclamped and the next error is measured from the unclamped sum, so a
    // want of 270 that finds an entry of 250 carries 20 on to the next pixel.
    int32_t wantR = eR + r, wantG = eG + g, wantB = eB + b;
    uint8_t index = vnGColorTable::LookupInverse(inverse, vn_clamp8(wantR), vn_clamp8(wantG), vn_clamp8(wantB));
    uint32_t p = *table->IndexToColor(index);
    eR = wantR - (int32_t)((p >> 16) & 0xFF);
    eG = wantG - (int32_t)((p >> 8) & 0xFF);
    eB = wantB - (int32_t)(p & 0xFF);
    dst[i] = index;
  }
}

void vnGOpaqueMode::XferA8(int32_t count, const uint8_t *srcAlpha, uint8_t *dst, const uint8_t *coverage) {
  for (int32_t i = 0; i < count; i++) {
    if (coverage == nullptr) {
      dst[i] = srcAlpha[i];
    } else if (coverage[i] != 0) {
      // Coverage c blends with weight c + 1, so a coverage of 255 gives a weight of 256.
      dst[i] = (uint8_t)vnLerp8(srcAlpha[i], dst[i], coverage[i] + 1);
    }
  }
}

/* ---- vnGAlphaMode -------------------------------------------------------- */

/* Premultiplied fields ch1..ch3 over d, the destination kept by t / 256. */
static inline uint16_t vn_over16(uint32_t ch1, uint32_t ch2, uint32_t ch3, uint32_t d, uint32_t t) {
  return vnPack16(ch1 + (((d >> 10) * t) >> 8), ch2 + ((((d >> 5) & 31) * t) >> 8), ch3 + (((d & 31) * t) >> 8));
}

void vnGAlphaMode::Xfer16(int32_t count, const vnGColor32 *src, uint16_t *dst, const uint8_t *coverage) {
  vnASSERT(count >= 1, "bad count");
  for (int32_t i = 0; i < count; i++) {
    uint32_t c = src[i];
    uint32_t A = c >> 24, R = (c >> 16) & 0xFF, G = (c >> 8) & 0xFF, B = c & 0xFF;
    if (coverage == nullptr) {
      // Zero alpha leaves the pixel as it is, and full alpha writes it with no blend.
      if (A == 0) continue;
      if (A == 255) {
        dst[i] = vnPack16(R >> 2, G >> 3, B >> 3);
        continue;
      }
      // For A = 128 the destination is kept by 128/256, so a six-bit field of 63 contributes 31.
      dst[i] = vn_over16(R >> 2, G >> 3, B >> 3, dst[i], 256 - A);
      continue;
    }
    uint32_t k = coverage[i];
    if (k == 0 || A == 0) continue;
    if (k == 255 && A == 255) {
      dst[i] = vnPack16(R >> 2, G >> 3, B >> 3);
      continue;
    }
    // Coverage scales alpha and the channels together by s/256, and the extra shifts of 2 and 3
    // narrow the channels to six and five bits. With k = 127 and A = 255, s is 128, a is 127 and
    // the destination is kept by 129/256.
    uint32_t s = k + 1, a = (A * s) >> 8;
    dst[i] = vn_over16((R * s) >> 10, (G * s) >> 11, (B * s) >> 11, dst[i], 256 - a);
  }
}

void vnGAlphaMode::XferIndex8(int32_t count, const vnGColor32 *src, uint8_t *dst, vnGColorTable *table,
                              const uint8_t *coverage) {
  if (count <= 0) return;
  vnThrowIfNilParam(table);
  const uint8_t *inverse = table->GetInverse();
  for (int32_t i = 0; i < count; i++) {
    uint32_t c = src[i];
    uint32_t A = c >> 24, R = (c >> 16) & 0xFF, G = (c >> 8) & 0xFF, B = c & 0xFF;
    uint32_t k = coverage ? coverage[i] : 255;
    if (k == 0 || A == 0) continue;
    if (A == 255 && k == 255) {
      dst[i] = vnGColorTable::LookupInverse(inverse, R, G, B);
      continue;
    }
    // Without coverage k counts as 255 and no scaling is applied.
    if (coverage) {
      uint32_t s = k + 1;
      A = (A * s) >> 8;
      R = (R * s) >> 8;
      G = (G * s) >> 8;
      B = (B * s) >> 8;
    }
    // The destination colour comes from the table entry of the current index and is kept by (256 -
    // A) / 256.
    uint32_t e = *table->IndexToColor(dst[i]), t = 256 - A;
    uint32_t r = R + ((((e >> 16) & 0xFF) * t) >> 8), g = G + ((((e >> 8) & 0xFF) * t) >> 8),
             b = B + (((e & 0xFF) * t) >> 8);
    dst[i] = vnGColorTable::LookupInverse(inverse, r & 255, g & 255, b & 255);
  }
}

void vnGAlphaMode::XferA8(int32_t count, const uint8_t *srcAlpha, uint8_t *dst, const uint8_t *coverage) {
  for (int32_t i = 0; i < count; i++) {
    int32_t a = srcAlpha[i], d = dst[i];
    // Source-over of alpha onto alpha: a = 128 over d = 200 gives 128 + 100 = 228. Any coverage
    // then blends this result with the old value.
    int32_t r = a + ((d * (256 - a)) >> 8);
    if (coverage == nullptr)
      dst[i] = (uint8_t)r;
    else if (coverage[i] != 0)
      dst[i] = (uint8_t)vnLerp8(r, d, coverage[i] + 1);
  }
}
