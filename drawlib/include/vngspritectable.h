/*
** Sprite blitters from 8-bit colour-table sources: how page images reach
** the screen unscaled.  Device pixel (x, y) reads source index s at
** (x - fOffsetX, y - fOffsetY); its colour is the source table's entry s.
**
**   SpriteBlit_S8_D16          entry packed to 16 bits (alpha ignored)
**   SpriteBlit_Blend_S8_D16    entry blended by entry alpha x paint alpha
**   SpriteBlit_Xfer_S8_D16     entries through the mode's 16-bit row
**   SpriteBlit_S8_D8_EqCTable  indices copied (tables equal)
**   SpriteBlit_S8_D8           nearest destination index of each entry
**   SpriteBlit_Blend_S8_D8     blended colour re-indexed
**   SpriteBlit_Xfer_S8_D8      entries through the mode's indexed row
**
** In every class the source's transparent index (when its bitmap flag is
** set) leaves the destination pixel; through a mode it becomes colour 0.
** Each row checks its run against the source's bounds ("bad offset",
** "bad width", "bad height") and a count below 1 ("bad count").  A source
** without a colour table draws nothing.
*/
#ifndef VNGSPRITECTABLE_H
#define VNGSPRITECTABLE_H

#include <cstdint>

#include "vngspriteblitter.h"

class SpriteBlit_S8_D16 : public vnGSpriteBlitter {
 public:
  SpriteBlit_S8_D16(const vnGBitmap *device, const vnGBitmap *source, int32_t x, int32_t y)
      : vnGSpriteBlitter(device, source, x, y, 256) {}
  void BlitH(int32_t y, int32_t x, int32_t count) override;
  void BlitRect(int32_t y, int32_t x, int32_t width, int32_t height) override;
};

class SpriteBlit_Blend_S8_D16 : public vnGSpriteBlitter {
 public:
  SpriteBlit_Blend_S8_D16(const vnGBitmap *device, const vnGBitmap *source, int32_t x, int32_t y,
                          int32_t alphaScale)
      : vnGSpriteBlitter(device, source, x, y, alphaScale) {}
  void BlitH(int32_t y, int32_t x, int32_t count) override;
  void BlitRect(int32_t y, int32_t x, int32_t width, int32_t height) override;
};

class SpriteBlit_S8_D8_EqCTable : public vnGSpriteBlitter {
 public:
  SpriteBlit_S8_D8_EqCTable(const vnGBitmap *device, const vnGBitmap *source, int32_t x, int32_t y)
      : vnGSpriteBlitter(device, source, x, y, 256) {}
  void BlitH(int32_t y, int32_t x, int32_t count) override;
  void BlitRect(int32_t y, int32_t x, int32_t width, int32_t height) override;
};

class SpriteBlit_S8_D8 : public vnGSpriteBlitter {
 public:
  SpriteBlit_S8_D8(const vnGBitmap *device, const vnGBitmap *source, int32_t x, int32_t y)
      : vnGSpriteBlitter(device, source, x, y, 256) {}
  void BlitH(int32_t y, int32_t x, int32_t count) override;
  void BlitRect(int32_t y, int32_t x, int32_t width, int32_t height) override;
};

class SpriteBlit_Blend_S8_D8 : public vnGSpriteBlitter {
 public:
  SpriteBlit_Blend_S8_D8(const vnGBitmap *device, const vnGBitmap *source, int32_t x, int32_t y,
                         int32_t alphaScale)
      : vnGSpriteBlitter(device, source, x, y, alphaScale) {}
  void BlitH(int32_t y, int32_t x, int32_t count) override;
  void BlitRect(int32_t y, int32_t x, int32_t width, int32_t height) override;
};

/* The transfer classes: runs expanded 32 entries at a time into fBuffer
** (the transparent index as 0, other entries unchanged, their own alpha
** kept) and handed to the mode.  The mode is referenced, never nil. */
class SpriteBlit_Xfer_S8_Base : public vnGSpriteBlitter {
 public:
  enum { kBufferCount = 32 };
  SpriteBlit_Xfer_S8_Base(const vnGBitmap *device, const vnGBitmap *source, int32_t x, int32_t y,
                          int32_t alphaScale, vnGXferMode *xfer);
  ~SpriteBlit_Xfer_S8_Base() override;

  vnGXferMode *fXferMode;
  vnGColor32 fBuffer[kBufferCount];

 protected:
  /* Fills fBuffer from n (<= 32) source indices. */
  void Expand(const uint8_t *s, int32_t n);
};

class SpriteBlit_Xfer_S8_D16 : public SpriteBlit_Xfer_S8_Base {
 public:
  SpriteBlit_Xfer_S8_D16(const vnGBitmap *device, const vnGBitmap *source, int32_t x, int32_t y,
                         int32_t alphaScale, vnGXferMode *xfer)
      : SpriteBlit_Xfer_S8_Base(device, source, x, y, alphaScale, xfer) {}
  void BlitH(int32_t y, int32_t x, int32_t count) override;
};

class SpriteBlit_Xfer_S8_D8 : public SpriteBlit_Xfer_S8_Base {
 public:
  SpriteBlit_Xfer_S8_D8(const vnGBitmap *device, const vnGBitmap *source, int32_t x, int32_t y,
                        int32_t alphaScale, vnGXferMode *xfer)
      : SpriteBlit_Xfer_S8_Base(device, source, x, y, alphaScale, xfer) {}
  void BlitH(int32_t y, int32_t x, int32_t count) override;
};

#endif
