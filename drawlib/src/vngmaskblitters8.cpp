/*
** Mask blitters for 8-bit indexed devices: index fill, blend through the
** inverse table, shader through the indexed transfer.
*/
#include "vngmaskblitters8.h"

#include <cstring>

#include "vngattribute.h"
#include "vngcolortable.h"
#include "vngfillrow.h"
#include "vngembossshader.h"
#include "vngmask.h"
#include "vngmaskwalk.h"
#include "vngshader.h"
#include "vngxfermode.h"

/* The colour of a forced index for coverage drawing: its table entry,
** made opaque. */
static vnGColor vn_index_color(vnGColorTable *table, int32_t index) {
  // The forced index's table entry gets full alpha ORed in, so it paints as opaque whatever alpha
  // the table stores for that entry.
  vnGColor32 c = *table->IndexToColor((uint32_t)index);
  c.fValue |= 0xFF000000;
  vnGColor color;
  color.SetColor32(c);
  return color;
}

/* ---- Choice ------------------------------------------------------------- */

vnGRasterBlitter *ChooseMaskBlitter8(const vnGBitmap *device, vnGShader *shader, vnGXferMode *xfer,
                                     const vnGColor *color, int32_t index, int32_t kind) {
  vnASSERT(device->PixelSize() == 8, "expected device depth 8");
  vnASSERT(device->GetColorTable() != nullptr, "need color table");
  vnGColor paint = *color;
  // A forced index survives only for one-bit masks. Every other mask format needs a colour to
  // blend, so the index becomes its opaque table colour and index is reset to -1, which the opaque
  // test below then ignores.
  if (index >= 0 && kind != kMaskFormat_Bit) {
    paint = vn_index_color(device->GetColorTable(), index);
    index = -1;
  }
  // With no shader, no transfer mode and a mask that is not three-plane, the paint is flat. A
  // one-bit mask with a forced index, or with an alpha whose top byte is 255, overwrites pixels
  // outright; every other flat case blends, and the rest go through the shader blitter.
  if (shader == nullptr && xfer == nullptr && kind != kMaskFormat_ThreePlane) {
    if ((index >= 0 || (paint.fA >> 8) == 255) && kind == kMaskFormat_Bit)
      return new TAVO8_Opaque_Blitter(device, &paint, index);
    return new TAVO8_Blend_Blitter(device, &paint);
  }
  return new TAVO8_Shader_Blitter(device, shader, xfer, &paint, kind);
}

/* ---- Opaque ------------------------------------------------------------- */

TAVO8_Opaque_Blitter::TAVO8_Opaque_Blitter(const vnGBitmap *device, const vnGColor *color, int32_t index)
    : vnGRasterBlitter(device), fIndex(0), fIndex4(0) {
  SetIndex(color, index);
}

void TAVO8_Opaque_Blitter::SetIndex(const vnGColor *color, int32_t index) {
  vnASSERT(fDevice.GetColorTable() != nullptr, "need color table");
  // An explicit index wins; otherwise the colour table maps the paint colour to an index.
  fIndex = index >= 0 ? (uint8_t)index : fDevice.GetColorTable()->ColorToIndex(*color);
  // Multiplying by 0x01010101 copies the byte into all four bytes of a word, e.g. index 0x3A gives
  // 0x3A3A3A3A, which vnFillPattern stores a word at a time.
  fIndex4 = fIndex * 0x01010101u;
}

/* Short runs byte by byte; longer ones store fIndex4 words, 16 bytes at a
** time (vnFillPattern), with the same result as single bytes up to a word
** boundary, words to the last one and the bytes left over. */
static void vn_fill8(uint8_t *p, uint8_t index, uint32_t index4, int32_t n) {
  if (n < 16) {
    for (int32_t i = 0; i < n; i++) p[i] = index;
    return;
  }
  vnFillPattern(p, index4, n);
}

void TAVO8_Opaque_Blitter::BlitH(int32_t y, int32_t x, int32_t count) {
  vnASSERT(count > 0, "bad count");
  vn_fill8(fDevice.GetAddr8(x, y), fIndex, fIndex4, count);
}

void TAVO8_Opaque_Blitter::BlitRect(int32_t y, int32_t x, int32_t width, int32_t height) {
  vnASSERT(width >= 1 && height >= 1 && (int64_t)x + width <= fDevice.fWidth &&
               (int64_t)y + height <= fDevice.fHeight,
           "bad width,height");
  uint8_t *p = fDevice.GetAddr8(x, y);
  // Rows are stepped by fRowBytes rather than by width, since the device stride can be wider than
  // the rectangle.
  for (int32_t i = 0; i < height; i++, p += fDevice.fRowBytes) vn_fill8(p, fIndex, fIndex4, width);
}

// Reports the single index fIndex that every pixel this blitter touches receives, and returns the
// device it writes.
vnGBitmap *TAVO8_Opaque_Blitter::JustSolidColor(uint32_t *value) {
  *value = fIndex;
  return &fDevice;
}

void TAVO8_Opaque_Blitter::BlitMask(const vnGMask *mask, const vnRegion *clip) {
  vnThrowIfNilParam(mask);
  vnASSERT(mask->fFormat == kMaskFormat_Bit, "bad masktype");
  // The index is copied to a local, so the per-bit lambda stores a plain byte for each set bit of
  // the mask.
  uint8_t index = fIndex;
  vnWalkBitMask(*mask, clip, [&](int32_t x, int32_t y) { return fDevice.GetAddr8(x, y); },
                [&](uint8_t *dst, int32_t i) { dst[i] = index; });
}

bool TAVO8_Opaque_Blitter::SetContext(const vnGBitmap *device, vnGAttribute *attribute, int32_t kind) {
  vnGColor c = attribute->GetColor();
  int32_t index = attribute->GetColorIndex();
  // Only what the chooser routes to this class is accepted: an 8-bit device with a table, no
  // transfer mode or shader, a one-bit mask, and either a forced index or a colour whose 16-bit
  // alpha is exactly 0xFFFF. On false the previous device and index stay.
  if (device->PixelSize() != 8 || device->GetColorTable() == nullptr || !(index >= 0 || c.fA == 0xFFFF) ||
      attribute->GetXferMode() || attribute->GetShader() || kind != kMaskFormat_Bit)
    return false;
  fDevice = *device;
  SetIndex(&c, index);
  return true;
}

/* ---- Blend -------------------------------------------------------------- */

TAVO8_Blend_Blitter::TAVO8_Blend_Blitter(const vnGBitmap *device, const vnGColor *color)
    : vnGRasterBlitter(device), fColor(0), fPremulColor(0), fInverseTable(nullptr) {
  SetColor(color);
}

void TAVO8_Blend_Blitter::SetColor(const vnGColor *color) {
  vnASSERT(fDevice.GetColorTable() != nullptr, "need color table");
  // Only the high byte of each 16-bit channel is kept.
  uint32_t a = color->fA >> 8, r = color->fR >> 8, g = color->fG >> 8, b = color->fB >> 8;
  fColor.SetARGB((uint8_t)a, (uint8_t)r, (uint8_t)g, (uint8_t)b);
  // Premultiplying with (a + 1) makes alpha 255 leave a channel unchanged (r * 256 >> 8 = r) and
  // alpha 0 give 0; e.g. a = 127, r = 200 gives 200 * 128 >> 8 = 100.
  fPremulColor = (a << 24) | (((r * (a + 1)) >> 8) << 16) | (((g * (a + 1)) >> 8) << 8) | ((b * (a + 1)) >> 8);
  fInverseTable = fDevice.GetColorTable()->GetInverse();
  // Filling with 0xFF sets every memo entry to 0xFFFF, above any index, which PlainRow reads as
  // not yet computed.
  std::memset(fMemo, 0xFF, sizeof fMemo);
}

/* The destination index d blended towards the paint with weight k. */
uint8_t TAVO8_Blend_Blitter::BlendIndex(uint8_t d, int32_t k) {
  // The destination's table colour is mixed channel by channel with the paint through vnLerp8 at
  // weight k. The mixed colour then goes back to an index through the inverse table.
  uint32_t e = *fDevice.GetColorTable()->IndexToColor(d);
  return vnGColorTable::LookupInverse(fInverseTable, (uint32_t)vnLerp8((int32_t)fColor.Red(), (e >> 16) & 0xFF, k) & 0xFF,
                                      (uint32_t)vnLerp8((int32_t)fColor.Green(), (e >> 8) & 0xFF, k) & 0xFF,
                                      (uint32_t)vnLerp8((int32_t)fColor.Blue(), e & 0xFF, k) & 0xFF);
}

/* The plain blend is a function of the destination index alone: results
** are remembered per index (fMemo, cleared whenever the colour or the
** device changes), so a row costs one computation per distinct index. */
void TAVO8_Blend_Blitter::PlainRow(uint8_t *p, int32_t n) {
  // scale is the destination's share, 256 minus the paint alpha; e.g. alpha 255 leaves 1/256 of
  // the destination.
  const uint32_t M = 0x00FF00FF, N = ~M, scale = 256 - fColor.Alpha();
  vnGColorTable *table = fDevice.GetColorTable();
  for (int32_t i = 0; i < n; i++) {
    uint8_t d = p[i];
    uint32_t out = fMemo[d];
    if (out > 255) {
      uint32_t e = *table->IndexToColor(d);
      // e & M holds red and blue in separate 16-bit lanes, and e >> 8 & M holds alpha and green,
      // so one multiply scales two channels. 255 * 256 still fits a lane, and & N keeps each
      // product's high byte. Adding the premultiplied paint completes source-over; e.g. alpha 128
      // and paint red 255 (premultiplied 128) over destination red 200 give 200 * 128 >> 8 = 100,
      // sum 228.
      uint32_t q = fPremulColor + (((((e & M) * scale) & N) >> 8) | (((e >> 8 & M) * scale) & N));
      // The high four bits of red, green and blue form a 12-bit inverse-table index, with red in
      // the top nibble.
      out = fInverseTable[((q >> 12) & 0xF00) + ((q >> 8) & 0xF0) + ((q >> 4) & 0x0F)];
      fMemo[d] = (uint16_t)out;
    }
    p[i] = (uint8_t)out;
  }
}

void TAVO8_Blend_Blitter::CoverageRow(uint8_t *p, const uint8_t *m, int32_t n) {
  int32_t a = (int32_t)fColor.Alpha();
  int32_t lastM = -1, lastIn = -1;
  uint8_t lastOut = 0;
  // With an opaque paint, full coverage always gives the same index, so it is looked up once per
  // row.
  uint8_t full = a == 255 ? vnGColorTable::LookupInverse(fInverseTable, fColor.Red(), fColor.Green(), fColor.Blue()) : 0;
  for (int32_t i = 0; i < n; i++) {
    int32_t k = m[i];
    // Zero coverage leaves the pixel untouched.
    if (k == 0) continue;
    if (a == 255 && k == 255) {
      p[i] = full;
      continue;
    }
    uint8_t d = p[i];
    // Neighbouring pixels often repeat the same coverage over the same index, and the last result
    // is reused then. lastM starts at -1 so the first covered pixel is always computed.
    if (k != lastM || d != lastIn) {
      lastM = k;
      lastIn = d;
      // The weight runs 1..256: coverage plus one, scaled by alpha plus one when the paint is
      // translucent; e.g. k = 127, a = 127 gives 128 * 128 >> 8 = 64.
      lastOut = BlendIndex(d, a == 255 ? k + 1 : ((k + 1) * (a + 1)) >> 8);
    }
    p[i] = lastOut;
  }
}

void TAVO8_Blend_Blitter::BlitH(int32_t y, int32_t x, int32_t count) {
  vnASSERT(count > 0, "bad count");
  uint8_t *p = fDevice.GetAddr8(x, y);
  // A coverage row from GetAlpha gives per-pixel weights; without one every pixel gets the
  // memoised plain blend.
  if (GetAlpha())
    CoverageRow(p, GetAlpha(), count);
  else
    PlainRow(p, count);
}

void TAVO8_Blend_Blitter::BlitRect(int32_t y, int32_t x, int32_t width, int32_t height) {
  vnASSERT(width >= 1 && height >= 1, "bad blit size");
  // Rectangles carry no per-pixel coverage, so only the plain blend is used.
  vnASSERT(GetAlpha() == nullptr, "GetAlpha() != nil in BlitTile");
  uint8_t *p = fDevice.GetAddr8(x, y);
  for (int32_t i = 0; i < height; i++, p += fDevice.fRowBytes) PlainRow(p, width);
}

void TAVO8_Blend_Blitter::BlitMask(const vnGMask *mask, const vnRegion *clip) {
  vnThrowIfNilParam(mask);
  if (mask->fFormat == kMaskFormat_A8) {
    vnWalkA8Mask(*mask, clip, [&](int32_t y, int32_t l, const uint8_t *coverage, int32_t n) {
      CoverageRow(fDevice.GetAddr8(l, y), coverage, n);
    });
    return;
  }
  vnASSERT(mask->fFormat == kMaskFormat_Bit, "bad masktype");
  // Each set bit blends at the paint's own weight, alpha plus one, so an opaque paint uses 256.
  int32_t k = (int32_t)fColor.Alpha() + 1;
  vnWalkBitMaskSpans(*mask, clip, [&](int32_t x, int32_t y) { return fDevice.GetAddr8(x, y); },
                     [&](uint8_t *dst, int32_t i) { dst[i] = BlendIndex(dst[i], k); });
}

void TAVO8_Blend_Blitter::BlitLCDMask(const vnGMask *mask, const vnRegion *clip, int32_t offset) {
  vnThrowIfNilParam(mask);
  vnASSERT(mask->fFormat == kMaskFormat_LCD, "bad masktype");
  vnASSERT(offset >= 0 && offset <= 2, "bad lcd offset");
  vnGColorTable *table = fDevice.GetColorTable();
  const vnIntRect &b = mask->fBounds;
  vnIntRect r;
  // vnClipMaskBounds narrows the rows to the clip bounds and may drop a rectangular clip to nil,
  // so the span walk then covers whole rows.
  if (!vnClipMaskBounds(b, &clip, &r)) return;
  for (int32_t y = r.fTop; y < r.fBottom; y++) {
    // Starting at byte 2 - offset shifts which of each pixel's three mask bytes feeds red, green
    // and blue.
    const uint8_t *row = mask->fImage + (ptrdiff_t)(y - b.fTop) * mask->fRowBytes + (2 - offset);
    vnForEachClipSpan(clip, y, r.fLeft, r.fRight, [&](int32_t l, int32_t rt) {
      uint8_t *p = fDevice.GetAddr8(l, y);
      for (int32_t x = l; x < rt; x++, p++) {
        const uint8_t *m = row + 3 * (x - b.fLeft);
        // Each channel of the destination's table colour is scaled by (32 - m) / 32, using the low
        // five bits of its mask byte; e.g. 16 halves the channel and 0 keeps it. The paint colour
        // takes no part.
        uint32_t e = *table->IndexToColor(*p);
        *p = vnGColorTable::LookupInverse(fInverseTable, (((e >> 16) & 0xFF) * (32 - (m[0] & 31))) >> 5,
                                          (((e >> 8) & 0xFF) * (32 - (m[1] & 31))) >> 5,
                                          ((e & 0xFF) * (32 - (m[2] & 31))) >> 5);
      }
    });
  }
}

bool TAVO8_Blend_Blitter::SetContext(const vnGBitmap *device, vnGAttribute *attribute, int32_t kind) {
  vnGColor c = attribute->GetColor();
  int32_t index = attribute->GetColorIndex();
  /* A forced index with solid spans belongs to the opaque blitter, as the
  ** chooser decides. */
  if (device->PixelSize() != 8 || device->GetColorTable() == nullptr || attribute->GetXferMode() ||
      attribute->GetShader() || kind == kMaskFormat_ThreePlane ||
      (kind == kMaskFormat_Bit && (index >= 0 || (c.fA >> 8) == 255)))
    return false;
  // A forced index is blended as its opaque table colour, the same conversion the chooser makes.
  if (index >= 0) c = vn_index_color(device->GetColorTable(), index);
  fDevice = *device;
  SetColor(&c);
  return true;
}

/* ---- Shader ------------------------------------------------------------- */

void TAVO8_Shader_Blitter::BlitH(int32_t y, int32_t x, int32_t count) {
  vnASSERT(count > 0, "bad count");
  const uint8_t *coverage = GetAlpha();
  uint8_t *dst = fDevice.GetAddr8(x, y);
  vnGColorTable *table = fDevice.GetColorTable();
  while (count > 0) {
    // Work is cut into pieces of at most kRowCount pixels, one colour row's worth. x, dst and any
    // coverage pointer advance together so each piece lines up.
    int32_t n = count < kRowCount ? count : kRowCount;
    // Without a shader, the transfer receives fColorRow as it already stands.
    if (fShader) fShader->ShadeRow(y, x, n, fColorRow);
    fXferMode->XferIndex8(n, fColorRow, dst, table, coverage);
    x += n;
    dst += n;
    if (coverage) coverage += n;
    count -= n;
  }
}

void TAVO8_Shader_Blitter::BlitMask(const vnGMask *mask, const vnRegion *clip) {
  vnThrowIfNilParam(mask);
  /* Three-plane masks are painted through an emboss shader. */
  if (mask->fFormat == kMaskFormat_ThreePlane) {
    vnGColorTable *table = fDevice.GetColorTable();
    vnEmbossBlitMask(mask, clip, fShader, fColor, [&](int32_t y, int32_t x, int32_t n, const vnGColor32 *row) {
      // Emboss rows carry no separate coverage, so the transfer gets nil.
      fXferMode->XferIndex8(n, row, fDevice.GetAddr8(x, y), table, nullptr);
    });
    return;
  }
  // Every other mask format takes the base class's mask handling.
  vnGRasterBlitter::BlitMask(mask, clip);
}
