/*
** Mask blitters for alpha devices: opaque store, source-over blend,
** shader through the transfer mode's alpha row.
*/
#include "vngmaskblittersA8.h"

#include <cstring>

#include "vngalphacompositexfermodes.h"
#include "vngattribute.h"
#include "vngmask.h"
#include "vngmaskwalk.h"
#include "vngshader.h"
#include "vngxfermode.h"

namespace vngmaskblittersA8 {
namespace {

// The top byte of the 16-bit alpha, 0..255.
inline uint8_t PaintAlpha(const vnGColor &c) { return (uint8_t)(c.fA >> 8); }

}  // namespace
}  // namespace vngmaskblittersA8

/* ---- Choice ------------------------------------------------------------- */

vnGRasterBlitter *ChooseMaskBlitterA(const vnGBitmap *device, vnGShader *shader, vnGXferMode *xfer,
                                     const vnGColor *color, int32_t kind) {
  vnASSERT(device->Config() == kConfig_Alpha8, "expected alpha device");
  // A flat paint on a one-bit mask with alpha 255 just stores 255, and other flat cases blend. A
  // shader, a transfer mode or a three-plane mask needs the shader blitter.
  if (shader == nullptr && xfer == nullptr && kind != kMaskFormat_ThreePlane) {
    if (kind == kMaskFormat_Bit && vngmaskblittersA8::PaintAlpha(*color) == 255)
      return new DA_SrcOver_Opaque_Blitter(device, color);
    return new DA_SrcOver_Blitter(device, color);
  }
  return new DA_Shader_Blitter(device, shader, xfer, color, kind);
}

/* ---- Opaque ------------------------------------------------------------- */

DA_SrcOver_Opaque_Blitter::DA_SrcOver_Opaque_Blitter(const vnGBitmap *device, const vnGColor *color)
    : vnGRasterBlitter(device) {
  // Nothing of the colour is kept, since every pixel this class writes becomes 255.
  vnASSERT(device->Config() == kConfig_Alpha8 && vngmaskblittersA8::PaintAlpha(*color) == 255, "bad device");
}

vnGBitmap *DA_SrcOver_Opaque_Blitter::JustSolidColor(uint32_t *value) {
  *value = 255;
  return &fDevice;
}

bool DA_SrcOver_Opaque_Blitter::SetContext(const vnGBitmap *device, vnGAttribute *attribute, int32_t kind) {
  // These are the same conditions as the chooser's opaque case; on false the current device stays.
  if (device->Config() != kConfig_Alpha8 || kind != kMaskFormat_Bit ||
      vngmaskblittersA8::PaintAlpha(attribute->GetColor()) != 255 || attribute->GetXferMode() ||
      attribute->GetShader())
    return false;
  fDevice = *device;
  return true;
}

void DA_SrcOver_Opaque_Blitter::BlitH(int32_t y, int32_t x, int32_t count) {
  vnASSERT(count > 0, "bad blit count");
  vnFill8(fDevice.GetAddr8(x, y), 255, count);
}

void DA_SrcOver_Opaque_Blitter::BlitRect(int32_t y, int32_t x, int32_t width, int32_t height) {
  vnASSERT(width >= 1, "bad blit width");
  vnASSERT(height >= 1, "bad blit height");
  uint8_t *p = fDevice.GetAddr8(x, y);
  for (int32_t i = 0; i < height; i++, p += fDevice.fRowBytes) vnFill8(p, 255, width);
}

void DA_SrcOver_Opaque_Blitter::BlitMask(const vnGMask *mask, const vnRegion *clip) {
  vnThrowIfNilParam(mask);
  vnASSERT(mask->fFormat == kMaskFormat_Bit, "bad masktype");
  // Each set bit writes full alpha.
  vnWalkBitMaskSpans(*mask, clip, [&](int32_t x, int32_t y) { return fDevice.GetAddr8(x, y); }, [](uint8_t *dst, int32_t i) { dst[i] = 255; });
}

/* ---- Source-over blend -------------------------------------------------- */

DA_SrcOver_Blitter::DA_SrcOver_Blitter(const vnGBitmap *device, const vnGColor *color)
    : vnGRasterBlitter(device), fAlpha(vngmaskblittersA8::PaintAlpha(*color)) {}

bool DA_SrcOver_Blitter::SetContext(const vnGBitmap *device, vnGAttribute *attribute, int32_t kind) {
  uint8_t a = vngmaskblittersA8::PaintAlpha(attribute->GetColor());
  // Cases that belong to the opaque or shader blitters are refused; accepting replaces both alpha
  // and device.
  if (device->Config() != kConfig_Alpha8 || attribute->GetXferMode() || attribute->GetShader() ||
      kind == kMaskFormat_ThreePlane || (a == 255 && kind == kMaskFormat_Bit))
    return false;
  fAlpha = a;
  fDevice = *device;
  return true;
}

void DA_SrcOver_Blitter::PlainRow(uint8_t *d, int32_t n) {
  uint32_t a = fAlpha, inv = 256 - a;
  // Source-over on alpha is d * (256 - a) / 256 + a; e.g. a = 128, d = 200 gives 100 + 128 = 228.
  // The sum stays within 255 (a = 254, d = 255 gives 1 + 254).
  for (int32_t i = 0; i < n; i++) d[i] = (uint8_t)(((d[i] * inv) >> 8) + a);
}

void DA_SrcOver_Blitter::CoverageRow(uint8_t *d, const uint8_t *m, int32_t n) {
  int32_t a = fAlpha;
  for (int32_t i = 0; i < n; i++)
    if (m[i] != 0) d[i] = (uint8_t)vnLerp8(a, d[i], m[i] + 1);
}

void DA_SrcOver_Blitter::BlitH(int32_t y, int32_t x, int32_t count) {
  vnASSERT(count > 0, "bad blit count");
  uint8_t *d = fDevice.GetAddr8(x, y);
  if (GetAlpha())
    CoverageRow(d, GetAlpha(), count);
  else
    PlainRow(d, count);
}

void DA_SrcOver_Blitter::BlitRect(int32_t y, int32_t x, int32_t width, int32_t height) {
  vnASSERT(width > 0 && height > 0, "bad blit size");
  vnASSERT(GetAlpha() == nullptr, "GetAlpha() != nil in BlitTile");
  uint8_t *d = fDevice.GetAddr8(x, y);
  for (int32_t i = 0; i < height; i++, d += fDevice.fRowBytes) PlainRow(d, width);
}

void DA_SrcOver_Blitter::BlitMask(const vnGMask *mask, const vnRegion *clip) {
  vnThrowIfNilParam(mask);
  if (mask->fFormat == kMaskFormat_A8) {
    vnWalkA8Mask(*mask, clip, [&](int32_t y, int32_t l, const uint8_t *coverage, int32_t n) {
      CoverageRow(fDevice.GetAddr8(l, y), coverage, n);
    });
    return;
  }
  vnASSERT(mask->fFormat == kMaskFormat_Bit, "bad masktype");
  int32_t a = fAlpha;
  vnWalkBitMaskSpans(*mask, clip, [&](int32_t x, int32_t y) { return fDevice.GetAddr8(x, y); },
                     [a](uint8_t *dst, int32_t i) { dst[i] = (uint8_t)vnLerp8(a, dst[i], a + 1); });
}

/* ---- Shader ------------------------------------------------------------- */

DA_Shader_Blitter::DA_Shader_Blitter(const vnGBitmap *device, vnGShader *shader, vnGXferMode *xfer,
                                     const vnGColor *color, int32_t kind)
    : vnGRasterBlitter(device), fShader(shader), fXferMode(nullptr), fMaskFormat(kind) {
  bool opaque;
  // Without a shader, the alpha row is filled once with the paint alpha and never rewritten, since
  // BlitH shades only when fShader is set.
  if (shader == nullptr) {
    uint8_t a = vngmaskblittersA8::PaintAlpha(*color);
    std::memset(fAlphaRow, a, sizeof fAlphaRow);
    opaque = a == 255;
  } else {
    std::memset(fAlphaRow, 0, sizeof fAlphaRow);
    // The shader is retained here and unreferenced in the destructor.
    shader->Ref();
    opaque = shader->IsOpaque();
  }
  // A three-plane mask never counts as opaque, whatever the paint.
  if (kind == kMaskFormat_ThreePlane) opaque = false;
  if (xfer == nullptr) {
    // An opaque source is copied with Src; otherwise SrcOver composites it.
    fXferMode = NewAlphaCompositeMode(opaque ? kAlphaComposite_Src : kAlphaComposite_SrcOver);
  } else {
    // A caller's transfer mode is told the source opacity and retained.
    xfer->SetSourceOpaque(opaque);
    xfer->Ref();
    fXferMode = xfer;
  }
}

DA_Shader_Blitter::~DA_Shader_Blitter() {
  // Both references are dropped, and any exception is swallowed so the destructor never throws.
  try {
    vnSafeUnRef(fShader);
    vnSafeUnRef(fXferMode);
  } catch (...) {
  }
}

void DA_Shader_Blitter::BlitH(int32_t y, int32_t x, int32_t count) {
  vnASSERT(count > 0, "bad count");
  const uint8_t *coverage = GetAlpha();
  uint8_t *dst = fDevice.GetAddr8(x, y);
  while (count > 0) {
    // Pieces of at most kRowCount pixels fit fAlphaRow, and x, dst and coverage advance with each
    // piece.
    int32_t n = count < kRowCount ? count : kRowCount;
    if (fShader) fShader->ShadeAlphaRow(y, x, n, fAlphaRow);
    fXferMode->XferA8(n, fAlphaRow, dst, coverage);
    x += n;
    dst += n;
    if (coverage) coverage += n;
    count -= n;
  }
}
