/*
** Mask blitters for 8-bit indexed devices.  Colours become indices only
** through the device colour table's inverse table.
**
**   TAVO8_Opaque_Blitter  stores one palette index (opaque paint or a
**                         forced index, solid spans and one-bit masks).
**   TAVO8_Blend_Blitter   blends a translucent paint or coverage against
**                         each pixel's table colour and re-indexes it; a
**                         plain blend remembers its result per destination
**                         index, a coverage blend reuses the last result
**                         while coverage and destination index repeat.
**   TAVO8_Shader_Blitter  hands 32-colour chunks to the transfer mode's
**                         indexed row.
*/
#ifndef VNGMASKBLITTERS8_H
#define VNGMASKBLITTERS8_H

#include <cstdint>

#include "vngrasterblitter.h"

/* "expected device depth 8" and "need color table".  index is the forced
** palette index, or -1. */
vnGRasterBlitter *ChooseMaskBlitter8(const vnGBitmap *device, vnGShader *shader, vnGXferMode *xfer,
                                     const vnGColor *color, int32_t index, int32_t kind);

class TAVO8_Opaque_Blitter : public vnGRasterBlitter {
 public:
  TAVO8_Opaque_Blitter(const vnGBitmap *device, const vnGColor *color, int32_t index);
  void BlitH(int32_t y, int32_t x, int32_t count) override;
  void BlitRect(int32_t y, int32_t x, int32_t width, int32_t height) override;
  vnGBitmap *JustSolidColor(uint32_t *value) override;
  void BlitMask(const vnGMask *mask, const vnRegion *clip) override;
  bool SetContext(const vnGBitmap *device, vnGAttribute *attribute, int32_t kind) override;

  uint8_t fIndex;
  uint32_t fIndex4;

 private:
  void SetIndex(const vnGColor *color, int32_t index);
};

class TAVO8_Blend_Blitter : public vnGRasterBlitter {
 public:
  TAVO8_Blend_Blitter(const vnGBitmap *device, const vnGColor *color);
  void BlitH(int32_t y, int32_t x, int32_t count) override;
  void BlitRect(int32_t y, int32_t x, int32_t width, int32_t height) override;
  void BlitMask(const vnGMask *mask, const vnRegion *clip) override;
  /* Each channel darkened by its subpixel coverage (0..31); a clip region
  ** cuts the mask rows into its spans. */
  void BlitLCDMask(const vnGMask *mask, const vnRegion *clip, int32_t offset) override;
  bool SetContext(const vnGBitmap *device, vnGAttribute *attribute, int32_t kind) override;

  vnGColor32 fColor;
  uint32_t fPremulColor;
  const uint8_t *fInverseTable;

 private:
  /* Plain-blend result per destination index; above 255: not yet known. */
  uint16_t fMemo[256];

  void SetColor(const vnGColor *color);
  void PlainRow(uint8_t *p, int32_t n);
  void CoverageRow(uint8_t *p, const uint8_t *m, int32_t n);
  uint8_t BlendIndex(uint8_t d, int32_t k);
};

class TAVO8_Shader_Blitter : public Shader_Blitter {
 public:
  TAVO8_Shader_Blitter(const vnGBitmap *device, vnGShader *shader, vnGXferMode *xfer, const vnGColor *color,
                       int32_t kind)
      : Shader_Blitter(device, shader, xfer, color, kind) {}
  void BlitH(int32_t y, int32_t x, int32_t count) override;
  void BlitMask(const vnGMask *mask, const vnRegion *clip) override;
};

#endif
