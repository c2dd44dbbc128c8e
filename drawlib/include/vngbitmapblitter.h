/*
** Bitmap blitters: draw a source bitmap under an arbitrary matrix.  For
** each destination pixel of a span the pixel's corner is mapped back into
** the source through the inverse matrix and the source is sampled there.
**
**   Perspective_Dst16_Blitter     every pixel mapped; nearest or bilinear
**   Linear_Nofilter_Dst16_Blitter first pixel mapped and rounded by half a
**                                 pixel, then stepped; nearest
**   Linear_Filter_Dst16_Blitter   first pixel mapped, then stepped;
**                                 bilinear
**   BitmapXfer_16_Blitter         every pixel mapped; nearest, written
**                                 through the transfer mode
**
** The direct blitters (the first three) read 32-bit sources (premultiplied
** 0xAARRGGBB), repeat the edge pixels beyond the source and write 16-bit
** pixels: a source alpha of 0 leaves the pixel, 255 stores it, others lay
** the source over the destination in field units.
*/
#ifndef VNGBITMAPBLITTER_H
#define VNGBITMAPBLITTER_H

#include <cstdint>

#include "vngrasterblitter.h"
#include "vnmatrix.h"

class vnGBitmapBlitter : public vnGRasterBlitter {
 public:
  vnGBitmapBlitter(const vnGBitmap *device, const vnGBitmap *source) : vnGRasterBlitter(device), fSource(*source) {}

  /* The blitter for one bitmap draw of source into device under matrix
  ** with the attribute's paint (kind is not used): a sprite blitter when
  ** the matrix only translates, the index-device blitters on 8-bit
  ** devices, a shaded mask blitter for index sources, else one of the
  ** classes below.  A singular matrix reports "cannot invert matrix" and
  ** gives a blitter that draws nothing; a 24- or 32-bit device without a
  ** transfer mode fails "missing bitmap blitter".  The result holds one
  ** reference. */
  static vnGBlitter *Choose(const vnGBitmap *device, uint8_t kind, const vnGBitmap *source, vnGAttribute *attribute,
                            const vnMatrix *matrix);

  vnGBitmap fSource;
};

/* What the three direct blitters share: the checked 32-bit source
** ("pixelSize mismatch" unless 32-bit and not empty), whether it is
** premultiplied, the paint scale (256 opaque) and the inverse matrix. */
class vnGDirectDst16Blitter : public vnGBitmapBlitter {
 public:
  int32_t fSrcHasAlpha;
  int32_t fAlphaScale;
  vnMatrix fInverse;
  int32_t fInverseType;

 protected:
  vnGDirectDst16Blitter(const vnGBitmap *device, const vnGBitmap *source, const vnMatrix *inverse,
                        int32_t alphaScale);
};

class Perspective_Dst16_Blitter : public vnGDirectDst16Blitter {
 public:
  Perspective_Dst16_Blitter(const vnGBitmap *device, const vnGBitmap *source, const vnMatrix *inverse, bool filter,
                            int32_t alphaScale)
      : vnGDirectDst16Blitter(device, source, inverse, alphaScale), fFilter(filter) {}
  void BlitH(int32_t y, int32_t x, int32_t count) override;

  int32_t fFilter;
};

class Linear_Nofilter_Dst16_Blitter : public vnGDirectDst16Blitter {
 public:
  Linear_Nofilter_Dst16_Blitter(const vnGBitmap *device, const vnGBitmap *source, const vnMatrix *inverse,
                                int32_t alphaScale)
      : vnGDirectDst16Blitter(device, source, inverse, alphaScale) {}
  void BlitH(int32_t y, int32_t x, int32_t count) override;
};

class Linear_Filter_Dst16_Blitter : public vnGDirectDst16Blitter {
 public:
  Linear_Filter_Dst16_Blitter(const vnGBitmap *device, const vnGBitmap *source, const vnMatrix *inverse,
                              int32_t alphaScale)
      : vnGDirectDst16Blitter(device, source, inverse, alphaScale) {}
  void BlitH(int32_t y, int32_t x, int32_t count) override;
};

class BitmapXfer_16_Blitter : public vnGBitmapBlitter {
 public:
  /* "need xferMode"; the mode is referenced and told whether the source
  ** is opaque. */
  BitmapXfer_16_Blitter(const vnGBitmap *device, const vnGBitmap *source, const vnMatrix *inverse,
                        int32_t inverseType, vnGXferMode *xfer, uint32_t flags);
  ~BitmapXfer_16_Blitter() override;
  void BlitH(int32_t y, int32_t x, int32_t count) override;

  vnMatrix fInverse;
  int32_t fInverseType;
  vnGXferMode *fXferMode;
  uint32_t fFlags;
};

#endif
