/*
** Blitters that draw a source bitmap into an 8-bit index device.  A
** colour reaches the device only as the index its table's inverse table
** gives for it.
**
**   ChooseIndex8Blitter             a source under a matrix: the direct
**                                   index copier for an equal table,
**                                   opaque paint and no filtering, else a
**                                   bitmap shader through the 8-bit mask
**                                   blitters
**   TAVO8_S8_Opaque_Blitter         copies indices under an inverse
**                                   matrix (nearest, edges clamped)
**   ChooseIndex8SpriteBlitter       unscaled sprites on index devices
**   TAVO8_Sprite_S32_Opaque_Blitter 32-bit colours to nearest indices
**   TAVO8_Sprite_S32_Blend_Blitter  blended with the destination's colour
**   TAVO8_Sprite_S32_Blitter        through a transfer mode (source over
**                                   when none is given)
*/
#ifndef VNGINDEX8BLITTERS_H
#define VNGINDEX8BLITTERS_H

#include <cstdint>

#include "vngspriteblitter.h"
#include "vnmatrix.h"

class vnGAttribute;

/* "nil param", "bad bitmap for ChooseIndex8Blitter", "need source
** bitmap", "nil matrix".  The result holds one reference. */
vnGRasterBlitter *ChooseIndex8Blitter(const vnGBitmap *device, vnGAttribute *attribute, const vnMatrix *matrix,
                                      const vnGBitmap *source);

/* "bad device" unless the device has 8-bit pixels, "need color table"
** without its table; another source than 32-bit or index throws
** "unsupported source pixelsize".  An index source without a colour table
** gets a blitter that draws nothing. */
vnGSpriteBlitter *ChooseIndex8SpriteBlitter(const vnGBitmap *device, const vnGBitmap *source, int32_t x, int32_t y,
                                            const vnGColor *color, vnGXferMode *xfer);

/* True when both tables exist and are equal (the same object, or the same
** count and entries). */
bool vnGColorTablesEqual(const vnGColorTable *a, const vnGColorTable *b);

class TAVO8_S8_Opaque_Blitter : public vnGRasterBlitter {
 public:
  TAVO8_S8_Opaque_Blitter(const vnGBitmap *device, const vnGBitmap *source, const vnMatrix *inverse);
  void BlitH(int32_t y, int32_t x, int32_t width) override;
  void BlitRect(int32_t y, int32_t x, int32_t width, int32_t height) override;

  vnGBitmap fSource;
  vnMatrix fInverseMatrix;
};

class TAVO8_Sprite_S32_Opaque_Blitter : public vnGSpriteBlitter {
 public:
  TAVO8_Sprite_S32_Opaque_Blitter(const vnGBitmap *device, const vnGBitmap *source, int32_t x, int32_t y)
      : vnGSpriteBlitter(device, source, x, y, 256) {}
  void BlitH(int32_t y, int32_t x, int32_t width) override;
  void BlitRect(int32_t y, int32_t x, int32_t width, int32_t height) override;
};

class TAVO8_Sprite_S32_Blend_Blitter : public vnGSpriteBlitter {
 public:
  TAVO8_Sprite_S32_Blend_Blitter(const vnGBitmap *device, const vnGBitmap *source, int32_t x, int32_t y,
                                 int32_t alphaScale)
      : vnGSpriteBlitter(device, source, x, y, alphaScale) {}
  void BlitH(int32_t y, int32_t x, int32_t width) override;
  void BlitRect(int32_t y, int32_t x, int32_t width, int32_t height) override;
};

class TAVO8_Sprite_S32_Blitter : public vnGSpriteBlitter {
 public:
  enum { kBufferCount = 64 };
  /* A nil mode makes the blitter's own source-over mode. */
  TAVO8_Sprite_S32_Blitter(const vnGBitmap *device, const vnGBitmap *source, int32_t x, int32_t y,
                           int32_t alphaScale, vnGXferMode *xfer);
  ~TAVO8_Sprite_S32_Blitter() override;
  void BlitH(int32_t y, int32_t x, int32_t width) override;

  vnGXferMode *fXferMode;
  vnGColor32 fBuffer[kBufferCount];
};

#endif
