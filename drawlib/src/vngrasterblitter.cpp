/*
** Device blitter base, the shader blitter base and the blitter choice.
*/
#include "vngrasterblitter.h"

#include "vngattribute.h"
#include "vnglayerblitters.h"
#include "vngmaskblitters16.h"
#include "vngmaskblitters8.h"
#include "vngmaskblittersA8.h"
#include "vngshader.h"
#include "vngxfermode.h"

// The base raster blitter refuses every context by returning false. Colors are premultiplied from
// 16-bit channels into 32-bit pixels. Shader_Blitter either fills a row cache with one
// premultiplied color or takes a reference on a shader, and then creates or configures a transfer
// mode according to whether the source is opaque. Choose lets the attribute's transfer mode offer
// a blitter first, and otherwise picks a mask blitter by the device's config or pixel size.
bool vnGRasterBlitter::SetContext(const vnGBitmap *, vnGAttribute *, int32_t) { return false; }

vnGColor32 vnPremultiplyColor(const vnGColor &color) {
  // Each channel keeps its top 8 bits, and scaling by a + 1 then shifting by 8 gives 0 at alpha 0
  // and the unchanged channel at alpha 255. For example, red 200 at alpha 127 gives 200 * 128 >> 8
  // = 100.
  uint32_t a = color.fA >> 8, s = a + 1;
  vnGColor32 c;
  c.SetARGB((uint8_t)a, (uint8_t)(((color.fR >> 8) * s) >> 8), (uint8_t)(((color.fG >> 8) * s) >> 8),
            (uint8_t)(((color.fB >> 8) * s) >> 8));
  return c;
}

Shader_Blitter::Shader_Blitter(const vnGBitmap *device, vnGShader *shader, vnGXferMode *xferMode,
                               const vnGColor *color, int32_t maskFormat)
    : vnGRasterBlitter(device), fColor(0), fShader(shader), fXferMode(nullptr), fMaskFormat(maskFormat) {
  bool opaque;
  if (shader == nullptr) {
    fColor = vnPremultiplyColor(*color);
    // Every entry of the row cache holds the same premultiplied color, so a span can be copied
    // without a shader.
    for (int i = 0; i < kRowCount; i++) fColorRow[i] = fColor;
    opaque = (color->fA >> 8) == 255;
  } else {
    shader->Ref();
    opaque = shader->IsOpaque();
  }
  // A three-plane mask never counts as opaque, so the alpha transfer path is chosen or configured.
  if (maskFormat == kMaskFormat_ThreePlane) opaque = false;
  if (xferMode == nullptr) {
    fXferMode = opaque ? (vnGXferMode *)new vnGOpaqueMode : (vnGXferMode *)new vnGAlphaMode;
  } else {
    xferMode->SetSourceOpaque(opaque);
    xferMode->Ref();
    fXferMode = xferMode;
  }
}

Shader_Blitter::~Shader_Blitter() {
  try {
    vnSafeUnRef(fShader);
    vnSafeUnRef(fXferMode);
  } catch (...) {
  }
}

vnGBlitter *vnGBlitter::Choose(const vnGBitmap *device, vnGAttribute *attribute, int32_t maskFormat) {
  vnThrowIfNilParam(device);
  vnThrowIfNilParam(attribute);
  vnGColor color = attribute->GetColor();
  vnGShader *shader = attribute->GetShader();
  vnGXferMode *xfer = attribute->GetXferMode();
  vnGBlitter *blitter = nullptr;
  if (xfer) blitter = xfer->ChooseBlitter(device, shader, &color, maskFormat);
  // A transfer mode that offers nothing falls back to the choice by device format. A device that
  // matches no branch leaves blitter nil, and the check below then throws.
  if (blitter == nullptr) {
    /* 32-bit devices are the premultiplied pixels of raster layers. */
    if (device->Config() == kConfig_Alpha8)
      blitter = ChooseMaskBlitterA(device, shader, xfer, &color, maskFormat);
    else if (device->PixelSize() == 32)
      blitter = ChooseMaskBlitter32(device, shader, xfer, &color, maskFormat);
    else if (device->PixelSize() == 16)
      blitter = ChooseMaskBlitter16(device, shader, xfer, &color, maskFormat);
    else if (device->PixelSize() == 8)
      blitter = ChooseMaskBlitter8(device, shader, xfer, &color, attribute->GetColorIndex(), maskFormat);
  }
  vnThrowIfNilParam(blitter);
  return blitter;
}
