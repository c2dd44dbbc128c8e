/*
** Mask blitters for 16-bit devices.  A pixel has three fields: top (bits
** 15..10, six bits, the paint's red), middle (9..5, green) and low (4..0,
** blue).
**
**   D16_Opaque_Blitter  stores one packed pixel (opaque paint, solid spans
**                       and one-bit masks); rows are filled two pixels per
**                       32-bit store after aligning the address.
**   D16_Blend_Blitter   blends a translucent paint or coverage into each
**                       field.  Its top field takes 2 x the paint's
**                       five-bit red, so opaque white gives 62 there, while
**                       the opaque blitter and one-bit masks give 63.
**   D16_Shader_Blitter  hands 32-colour chunks to the transfer mode.
*/
#ifndef VNGMASKBLITTERS16_H
#define VNGMASKBLITTERS16_H

#include <cstdint>

#include "vngrasterblitter.h"

/* "expected device depth 16" unless the device has 16-bit pixels. */
vnGRasterBlitter *ChooseMaskBlitter16(const vnGBitmap *device, vnGShader *shader, vnGXferMode *xfer,
                                      const vnGColor *color, int32_t kind);

class D16_Opaque_Blitter : public vnGRasterBlitter {
 public:
  /* "bad color.fA" unless the paint is opaque. */
  D16_Opaque_Blitter(const vnGBitmap *device, const vnGColor *color);
  void BlitH(int32_t y, int32_t x, int32_t count) override;
  void BlitRect(int32_t y, int32_t x, int32_t width, int32_t height) override;
  vnGBitmap *JustSolidColor(uint32_t *value) override;
  void BlitMask(const vnGMask *mask, const vnRegion *clip) override;
  bool SetContext(const vnGBitmap *device, vnGAttribute *attribute, int32_t kind) override;

  uint16_t fPixel;
};

class D16_Blend_Blitter : public vnGRasterBlitter {
 public:
  D16_Blend_Blitter(const vnGBitmap *device, const vnGColor *color);
  void BlitH(int32_t y, int32_t x, int32_t count) override;
  void BlitRect(int32_t y, int32_t x, int32_t width, int32_t height) override;
  void BlitMask(const vnGMask *mask, const vnRegion *clip) override;
  /* Each field darkened by its subpixel coverage (0..31); a clip region
  ** cuts the mask rows into its spans. */
  void BlitLCDMask(const vnGMask *mask, const vnRegion *clip, int32_t offset) override;
  bool SetContext(const vnGBitmap *device, vnGAttribute *attribute, int32_t kind) override;

  vnGColor fColor;

 private:
  void PlainRow(uint16_t *p, int32_t n);
  void CoverageRow(uint16_t *p, const uint8_t *m, int32_t n);
};

class D16_Shader_Blitter : public Shader_Blitter {
 public:
  D16_Shader_Blitter(const vnGBitmap *device, vnGShader *shader, vnGXferMode *xfer, const vnGColor *color,
                     int32_t kind)
      : Shader_Blitter(device, shader, xfer, color, kind) {}
  void BlitH(int32_t y, int32_t x, int32_t count) override;
  void BlitMask(const vnGMask *mask, const vnRegion *clip) override;
};

/* The LCD darkening table: T[a * 32 + m] = (a * (32 - m)) >> 5 for a field
** value a of up to six bits (0..63) and a coverage m of 0..31. */
const uint8_t *vnLCDTable();

#endif
