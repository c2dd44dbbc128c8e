/*
** Mask blitters for alpha devices (configuration 6: one byte of coverage
** or opacity per pixel).  Only the paint's alpha a (top byte of its
** 16-bit alpha) matters.
**
**   DA_SrcOver_Opaque_Blitter  stores 255 (opaque paint, spans and bit
**                              masks).
**   DA_SrcOver_Blitter         source-over of a: plain spans d (256 - a)
**                              >> 8 + a; coverage m blends vnLerp8(a, d,
**                              m + 1); a set mask bit weighs a + 1.
**   DA_Shader_Blitter          the shader's alphas (or a) through the
**                              transfer mode's alpha row, 32 at a time.
**
** Three-plane masks (kind 2) painted with a plain colour go to the shader
** blitter, as on 16-bit devices: its rows take the coverage plane, and
** its source counts as not opaque.
*/
#ifndef VNGMASKBLITTERSA8_H
#define VNGMASKBLITTERSA8_H

#include <cstdint>

#include "vngrasterblitter.h"

/* "expected alpha device" unless the destination has configuration 6. */
vnGRasterBlitter *ChooseMaskBlitterA(const vnGBitmap *device, vnGShader *shader, vnGXferMode *xfer,
                                     const vnGColor *color, int32_t kind);

class DA_SrcOver_Opaque_Blitter : public vnGRasterBlitter {
 public:
  /* "bad device" unless an alpha device and opaque paint. */
  DA_SrcOver_Opaque_Blitter(const vnGBitmap *device, const vnGColor *color);
  void BlitH(int32_t y, int32_t x, int32_t count) override;
  void BlitRect(int32_t y, int32_t x, int32_t width, int32_t height) override;
  vnGBitmap *JustSolidColor(uint32_t *value) override;
  void BlitMask(const vnGMask *mask, const vnRegion *clip) override;
  bool SetContext(const vnGBitmap *device, vnGAttribute *attribute, int32_t kind) override;
};

class DA_SrcOver_Blitter : public vnGRasterBlitter {
 public:
  DA_SrcOver_Blitter(const vnGBitmap *device, const vnGColor *color);
  void BlitH(int32_t y, int32_t x, int32_t count) override;
  void BlitRect(int32_t y, int32_t x, int32_t width, int32_t height) override;
  void BlitMask(const vnGMask *mask, const vnRegion *clip) override;
  bool SetContext(const vnGBitmap *device, vnGAttribute *attribute, int32_t kind) override;

  uint8_t fAlpha;

 private:
  void PlainRow(uint8_t *d, int32_t n);
  void CoverageRow(uint8_t *d, const uint8_t *m, int32_t n);
};

class DA_Shader_Blitter : public vnGRasterBlitter {
 public:
  enum { kRowCount = 32 };
  /* Without a transfer mode the blitter owns rule "src" for an opaque
  ** source, else "srcOver". */
  DA_Shader_Blitter(const vnGBitmap *device, vnGShader *shader, vnGXferMode *xfer, const vnGColor *color,
                    int32_t kind);
  ~DA_Shader_Blitter() override;
  void BlitH(int32_t y, int32_t x, int32_t count) override;

  uint8_t fAlphaRow[kRowCount];
  vnGShader *fShader;
  vnGXferMode *fXferMode;
  int32_t fMaskFormat;
};

#endif
