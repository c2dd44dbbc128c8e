/*
** Blitters for 32-bit premultiplied targets: the pixels of raster layers
** (configuration 2, 0xAARRGGBB with red, green and blue premultiplied by
** alpha).  The screen never has such pixels; layers do, so drawing inside
** a layer and compositing one layer into another need this small family.
**
**   D32_SrcOver_Blitter  the paint colour or a shader's rows, premultiplied
**                        source-over each pixel (coverage k weighs the
**                        source by (k + 1) / 256 first); with a transfer
**                        mode the rows go to its 32-bit row instead.
**
** Source-over of premultiplied s on d, per byte (alpha included):
** d' = s + ((d x (256 - s.alpha)) >> 8); an opaque source replaces d.
*/
#ifndef VNGLAYERBLITTERS_H
#define VNGLAYERBLITTERS_H

#include <cstdint>

#include "vngrasterblitter.h"

/* "expected device depth 32" unless the device has 32-bit pixels. */
vnGRasterBlitter *ChooseMaskBlitter32(const vnGBitmap *device, vnGShader *shader, vnGXferMode *xfer,
                                      const vnGColor *color, int32_t kind);

class D32_SrcOver_Blitter : public vnGRasterBlitter {
 public:
  enum { kRowCount = 32 };
  D32_SrcOver_Blitter(const vnGBitmap *device, vnGShader *shader, vnGXferMode *xfer, const vnGColor *color);
  ~D32_SrcOver_Blitter() override;
  void BlitH(int32_t y, int32_t x, int32_t count) override;
  /* Three-plane masks through the emboss shader, like the 16- and 8-bit
  ** colour blitters; other masks as the base reads them. */
  void BlitMask(const vnGMask *mask, const vnRegion *clip) override;

  vnGColor32 fPaint;
  vnGColor32 fColorRow[kRowCount];
  vnGShader *fShader;   /* referenced, may be nil */
  vnGXferMode *fXferMode; /* referenced, may be nil: source-over */
};

/* Premultiplied source-over of n colours on 32-bit pixels, each source
** first weighed by its coverage (nil: full). */
void vnSrcOver32Row(uint32_t *dst, const vnGColor32 *src, const uint8_t *coverage, int32_t n);
/* One pixel: s over d. */
inline uint32_t vnSrcOver32(uint32_t s, uint32_t d) {
  uint32_t inv = 256 - (s >> 24);
  uint32_t rb = (((d & 0x00FF00FF) * inv) >> 8) & 0x00FF00FF;
  uint32_t ag = (((d >> 8) & 0x00FF00FF) * inv) & 0xFF00FF00;
  return s + (rb | ag);
}
/* Each byte of s scaled by k / 256 (k 0..256). */
inline uint32_t vnScale32(uint32_t s, uint32_t k) {
  uint32_t rb = (((s & 0x00FF00FF) * k) >> 8) & 0x00FF00FF;
  uint32_t ag = (((s >> 8) & 0x00FF00FF) * k) & 0xFF00FF00;
  return rb | ag;
}

#endif
