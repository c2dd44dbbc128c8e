/*
** Indexed 8-bit blitters: the bitmap choice for index devices with its
** direct index copier, and the sprite choice for index devices with the
** three 32-bit sprite classes.
*/
#include "vngindex8blitters.h"

#include "vngattribute.h"
#include "vngbitmapshader.h"
#include "vngcolortable.h"
#include "vngmaskblitters8.h"
#include "vngspritectable.h"
#include "vngxfermode.h"

// Two tables count as equal only when both pointers are non-null and the pointed-to tables compare
// equal with operator==, so two null tables are unequal and a missing table always forces the
// slower, non-direct paths below.
bool vnGColorTablesEqual(const vnGColorTable *a, const vnGColorTable *b) {
  return a != nullptr && b != nullptr && *a == *b;
}

/* ---- Bitmaps under a matrix ---------------------------------------------------- */

vnGRasterBlitter *ChooseIndex8Blitter(const vnGBitmap *dst, vnGAttribute *attribute, const vnMatrix *matrix,
                                      const vnGBitmap *src) {
  vnASSERT(dst != nullptr && attribute != nullptr, "nil param");
  vnASSERT(dst->fConfig == kConfig_Index8 && dst->fColorTable != nullptr, "bad bitmap for ChooseIndex8Blitter");
  vnASSERT(src != nullptr, "need source bitmap");
  vnASSERT(matrix != nullptr, "nil matrix");
  /* Indices without a table mean nothing; a singular matrix maps no
  ** device pixel into the source (the shaded path would otherwise paint
  ** its unshaded row). */
  vnMatrix inverse;
  // A source with zero width or height is still accepted here. BlitRect later returns without
  // writing anything for such a source.
  if ((src->fConfig == kConfig_Index8 && src->fColorTable == nullptr) || !vnInvertForSampling(matrix, &inverse))
    return new vnGNullRasterBlitter(dst);

  vnGColor color = attribute->GetColor();
  // The direct index copy needs four things: an index source, a fully opaque paint (top byte of
  // the alpha is 255), no bitmap filtering, and a source table equal to the device table. Only
  // then can the source's index bytes be stored into the device unchanged.
  bool direct = src->fConfig == kConfig_Index8 && (color.fA >> 8) == 255 &&
                (attribute->GetFlags() & kAttrFlag_FilterBitmap) == 0 &&
                vnGColorTablesEqual(src->fColorTable, dst->fColorTable);
  // Perspective is excluded because BlitRect steps the mapped position by constant per-pixel and
  // per-row increments, which only holds for affine inverses.
  if (direct && (inverse.GetType() & kvnMatrixPerspective) == 0)
    return new TAVO8_S8_Opaque_Blitter(dst, src, &inverse);

  // Every case that is not direct is drawn through a clamped bitmap shader and an 8-bit mask
  // blitter.
  vnGBitmapCoreShader *shader = ChooseBitmapShaderWorker(src, attribute, matrix, kTileMode_Clamp);
  vnGRasterBlitter *blitter = nullptr;
  try {
    shader->SetContext(dst, attribute, matrix);
    blitter = ChooseMaskBlitter8(dst, shader, attribute->GetXferMode(), &color, attribute->GetColorIndex(),
                                 kMaskFormat_Bit);
  } catch (...) {
    shader->UnRef();
    throw;
  }
  shader->UnRef();
  return blitter;
}

TAVO8_S8_Opaque_Blitter::TAVO8_S8_Opaque_Blitter(const vnGBitmap *device, const vnGBitmap *source,
                                                 const vnMatrix *inverse)
    : vnGRasterBlitter(device), fSource(*source), fInverseMatrix(*inverse) {
  vnASSERT(device->fConfig == kConfig_Index8, "bad dst bitmap");
  vnASSERT(source->fConfig == kConfig_Index8, "bad src bitmap");
  vnASSERT(vnGColorTablesEqual(source->fColorTable, device->fColorTable), "colortables don't match");
  vnASSERT((inverse->GetType() & kvnMatrixPerspective) == 0, "bad matrix");
}

void TAVO8_S8_Opaque_Blitter::BlitH(int32_t y, int32_t x, int32_t width) { BlitRect(y, x, width, 1); }

/* The device point (x, y) mapped into the source, plus a half: per pixel
** the column and row are the whole parts, clamped to the source; the
** position walks the inverse's first column per pixel and its second
** column per row. */
void TAVO8_S8_Opaque_Blitter::BlitRect(int32_t y, int32_t x, int32_t width, int32_t height) {
  vnASSERT(width >= 1 && height >= 1, "bad dimensions");
  vnPoint p;
  // The device point is converted to 16.16 fixed point. For example, x = 3 becomes 0x30000.
  p.Set(w32_shl(x, 16), w32_shl(y, 16));
  fInverseMatrix.MapPoints(1, &p, &p);
  // Adding 0x8000 (one half) makes the later >> 16 round to the nearest source column or row
  // instead of truncating. Under an identity inverse, device x = 3 maps to 3.5 and reads column 3.
  int32_t rowX = w32_add(p.fX, 0x8000), rowY = w32_add(p.fY, 0x8000);
  const int32_t *m = fInverseMatrix.fMat;
  int32_t maxX = fSource.fWidth - 1, maxY = fSource.fHeight - 1;
  // An empty source has maxX or maxY equal to -1, so nothing is drawn.
  if (maxX < 0 || maxY < 0) return;
  // Without the transparent-index flag, T is -1. No byte value (0..255) equals -1, so every pixel
  // is stored.
  int32_t T = (fSource.fFlags & kBitmapFlag_TransparentIndex) ? fSource.fTransparentIndex : -1;
  uint8_t *dRow = fDevice.GetAddr8(x, y);
  for (int32_t j = 0; j < height; j++) {
    int32_t fx = rowX, fy = rowY;
    for (int32_t i = 0; i < width; i++) {
      int32_t sx = fx >> 16, sy = fy >> 16;
      // Clamping repeats the edge pixels for positions that map outside the source. Both the
      // rounding and the clamp are applied per pixel, so positions far outside the source stay on
      // its border.
      sx = sx < 0 ? 0 : sx > maxX ? maxX : sx;
      sy = sy < 0 ? 0 : sy > maxY ? maxY : sy;
      uint8_t idx = fSource.fImage[(ptrdiff_t)sy * fSource.fRowBytes + sx];
      // Pixels equal to the transparent index leave the device byte as it was.
      if (idx != T) dRow[i] = idx;
      // The first column of the inverse (kSX, kKY) moves one device pixel to the right. The second
      // column (kKX, kSY) is added once per row to the row start, so rounding error does not build
      // up across rows.
      fx = w32_add(fx, m[vnMatrix::kSX]);
      fy = w32_add(fy, m[vnMatrix::kKY]);
    }
    rowX = w32_add(rowX, m[vnMatrix::kKX]);
    rowY = w32_add(rowY, m[vnMatrix::kSY]);
    dRow += fDevice.fRowBytes;
  }
}

/* ---- Sprites -------------------------------------------------------------------- */

vnGSpriteBlitter *ChooseIndex8SpriteBlitter(const vnGBitmap *dst, const vnGBitmap *src, int32_t x, int32_t y,
                                            const vnGColor *color, vnGXferMode *xfer) {
  vnASSERT(dst->fPixelSize == 8, "bad device");
  vnASSERT(dst->fColorTable != nullptr, "need color table");
  // A is the alpha scale, 1..256, where 256 means opaque. For example, alpha 0x80xx gives 0x80 + 1
  // = 129.
  int32_t A = (color->fA >> 8) + 1;
  // The order of these tests matters. Plain 32-bit sources with no transfer mode get the two
  // specialised classes. Any other 32-bit-per-pixel source, or one with a transfer mode, falls to
  // the general class on the next line.
  if (src->fConfig == kConfig_32 && xfer == nullptr) {
    if (A == 256) return new TAVO8_Sprite_S32_Opaque_Blitter(dst, src, x, y);
    return new TAVO8_Sprite_S32_Blend_Blitter(dst, src, x, y, A);
  }
  if (src->fPixelSize == 32) return new TAVO8_Sprite_S32_Blitter(dst, src, x, y, A, xfer);
  if (src->fConfig == kConfig_Index8) {
    // An index source without a color table cannot be resolved to colours, so a blitter that draws
    // nothing is returned.
    if (src->fColorTable == nullptr) return new vnGNullSpriteBlitter(dst, src, x, y);
    // For index sources, a transfer mode is checked first, then translucency, then table equality;
    // only an opaque paint with equal tables gets the plain-copy class.
    if (xfer) return new SpriteBlit_Xfer_S8_D8(dst, src, x, y, A, xfer);
    if (A < 256) return new SpriteBlit_Blend_S8_D8(dst, src, x, y, A);
    if (vnGColorTablesEqual(src->fColorTable, dst->fColorTable)) return new SpriteBlit_S8_D8_EqCTable(dst, src, x, y);
    return new SpriteBlit_S8_D8(dst, src, x, y);
  }
  // Any other source depth is rejected by throwing.
  vnThrowMessage("unsupported source pixelsize");
}

namespace vngindex8blitters {
namespace {

/* Nearest indices; the index is looked up again only when the colour
** changes (the first pixel of a row always looks up). */
void RowOpaque(const uint32_t *s, uint8_t *d, int32_t n, const uint8_t *inverse) {
  // Setting last to the complement of the first colour guarantees a mismatch on the first pixel.
  // For example, s[0] = 0x123456 gives last = 0xEDCBA9, so index is looked up before it is ever
  // stored.
  uint32_t last = ~s[0] & 0xFFFFFF;
  uint8_t index = 0;
  for (int32_t i = 0; i < n; i++) {
    // Only the low 24 bits (the colour) are compared and looked up; the top byte is ignored.
    uint32_t c = s[i] & 0xFFFFFF;
    if (c != last) {
      index = vnGColorTable::LookupInverse(inverse, c >> 16, (c >> 8) & 0xFF, c & 0xFF);
      last = c;
    }
    d[i] = index;
  }
}

/* The colour blended toward the destination index's table colour, then
** re-indexed; reused while colour and destination index repeat. */
void RowBlend(const uint32_t *s, uint8_t *d, int32_t n, const vnGColorTable *table, const uint8_t *inverse,
              int32_t A) {
  // Both keys start out invalid: the complemented colour, and -1, which no destination byte can
  // equal. This forces a lookup on the first pixel.
  uint32_t last = ~s[0] & 0xFFFFFF;
  int32_t lastD = -1;
  uint8_t result = 0;
  for (int32_t i = 0; i < n; i++) {
    uint32_t c = s[i] & 0xFFFFFF;
    int32_t di = d[i];
    // The blend depends on both the source colour and the destination index, so a cached result is
    // reused only when both repeat.
    if (c != last || di != lastD) {
      vnGColor32 e = *table->IndexToColor((uint32_t)di);
      // Each channel moves from the table colour toward the source colour with weight A out of
      // 256. A = 256 gives the source channel and A = 1 stays close to the table colour. The
      // blended colour is then mapped back to the nearest index.
      uint32_t r = (uint32_t)vnLerp8((int32_t)(c >> 16), (int32_t)e.Red(), A) & 0xFF;
      uint32_t g = (uint32_t)vnLerp8((int32_t)((c >> 8) & 0xFF), (int32_t)e.Green(), A) & 0xFF;
      uint32_t b = (uint32_t)vnLerp8((int32_t)(c & 0xFF), (int32_t)e.Blue(), A) & 0xFF;
      result = vnGColorTable::LookupInverse(inverse, r, g, b);
      last = c;
      lastD = di;
    }
    d[i] = result;
  }
}

}  // namespace
}  // namespace vngindex8blitters

namespace vi8 = vngindex8blitters;

void TAVO8_Sprite_S32_Opaque_Blitter::BlitH(int32_t y, int32_t x, int32_t width) { BlitRect(y, x, width, 1); }

void TAVO8_Sprite_S32_Opaque_Blitter::BlitRect(int32_t y, int32_t x, int32_t width, int32_t height) {
  // CheckRun validates the run against the sprite area before any address is formed.
  CheckRun(y, x, width, height);
  const uint8_t *inverse = fDevice.fColorTable->GetInverse();
  // Source addresses are taken relative to the sprite's position on the device (fOffsetX,
  // fOffsetY).
  const uint8_t *s = (const uint8_t *)fSource.GetAddr32(x - fOffsetX, y - fOffsetY);
  uint8_t *d = fDevice.GetAddr8(x, y);
  for (int32_t j = 0; j < height; j++) {
    vi8::RowOpaque((const uint32_t *)s, d, width, inverse);
    s += fSource.fRowBytes;
    d += fDevice.fRowBytes;
  }
}

void TAVO8_Sprite_S32_Blend_Blitter::BlitH(int32_t y, int32_t x, int32_t width) { BlitRect(y, x, width, 1); }

void TAVO8_Sprite_S32_Blend_Blitter::BlitRect(int32_t y, int32_t x, int32_t width, int32_t height) {
  CheckRun(y, x, width, height);
  const vnGColorTable *table = fDevice.fColorTable;
  // The device table supplies both directions of the mapping: its entries give the colour under
  // each destination index, and its inverse maps blended colours back to indices.
  const uint8_t *inverse = fDevice.fColorTable->GetInverse();
  const uint8_t *s = (const uint8_t *)fSource.GetAddr32(x - fOffsetX, y - fOffsetY);
  uint8_t *d = fDevice.GetAddr8(x, y);
  for (int32_t j = 0; j < height; j++) {
    vi8::RowBlend((const uint32_t *)s, d, width, table, inverse, fAlphaScale);
    s += fSource.fRowBytes;
    d += fDevice.fRowBytes;
  }
}

TAVO8_Sprite_S32_Blitter::TAVO8_Sprite_S32_Blitter(const vnGBitmap *device, const vnGBitmap *source, int32_t x,
                                                   int32_t y, int32_t alphaScale, vnGXferMode *xfer)
    : vnGSpriteBlitter(device, source, x, y, alphaScale), fXferMode(xfer) {
  // The blitter always ends up holding one reference to a transfer mode it can call. A given mode
  // gets an extra reference; otherwise it creates its own vnGAlphaMode, so fXferMode is never null
  // in BlitH.
  if (xfer)
    xfer->Ref();
  else
    fXferMode = new vnGAlphaMode;
}

TAVO8_Sprite_S32_Blitter::~TAVO8_Sprite_S32_Blitter() {
  // Exceptions from releasing the mode are swallowed so the destructor never throws.
  try {
    vnSafeUnRef(fXferMode);
  } catch (...) {
  }
}

void TAVO8_Sprite_S32_Blitter::BlitH(int32_t y, int32_t x, int32_t width) {
  CheckRun(y, x, width, 1);
  const uint32_t *s = fSource.GetAddr32(x - fOffsetX, y - fOffsetY);
  uint8_t *d = fDevice.GetAddr8(x, y);
  vnGColorTable *table = fDevice.fColorTable;
  bool premul = fSource.fConfig == kConfig_32Alpha;
  int32_t A = fAlphaScale;
  // Only a premultiplied source at full scale can be handed to the transfer mode as it is, with no
  // conversion step.
  if (A == 256 && premul) {
    fXferMode->XferIndex8(width, reinterpret_cast<const vnGColor32 *>(s), d, table, nullptr);
    return;
  }
  /* Any other run is converted a buffer at a time by the procs of the
  ** transfer-mode sprite blitter. */
  Sprite_S32_XferMode_Blitter::RowProc convert = Sprite_S32_XferMode_Blitter::ChooseRowProc(premul, A);
  while (width > 0) {
    // Long runs are split into pieces of at most kBufferCount pixels, since the converted colours
    // go through the fixed-size fBuffer. For example, a run of kBufferCount + 1 pixels takes two
    // passes, the second with n = 1.
    int32_t n = width < kBufferCount ? width : kBufferCount;
    fXferMode->XferIndex8(n, convert(s, n, A, fBuffer), d, table, nullptr);
    s += n;
    d += n;
    width -= n;
  }
}
