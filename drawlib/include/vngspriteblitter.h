/*
** Sprite blitters: copy a source bitmap into a device bitmap without
** scaling, the source's pixel (0, 0) landing on the whole device position
** (fOffsetX, fOffsetY), converting the pixel format on the way and
** blending with the paint alpha, the source's own alpha or a transfer
** mode.  Device pixel (x, y) reads source pixel (x - fOffsetX,
** y - fOffsetY).
**
** fAlphaScale is the paint alpha as a scale 1..256 (256 opaque), derived
** from the 16-bit alpha of the paint colour as (alpha >> 8) + 1; the null
** sprite blitter holds 0.
**
**   SpriteBlit_D16              32-bit opaque source on 16 bits, A = 256
**   SpriteBlit_Alpha_D16        premultiplied 32-bit source, A = 256
**   SpriteBlit_Blend_D16        32-bit opaque source, A < 256
**   SpriteBlit_Blend_Alpha_D16  premultiplied 32-bit source, A < 256
**   SpriteBlit_Opaque_S16_D16   16-bit source on 16 bits, A = 256
**   Sprite_S32_XferMode_Blitter 32-bit source through a transfer mode,
**                               on 16 or 32 bits
**   SpriteBlit_A8               alpha source on an alpha device
**   vnGNullSpriteBlitter        draws nothing
**
** Index devices and colour-table sources have their own classes
** (vngindex8blitters.h, vngspritectable.h); ChooseSpriteBlitter picks
** among all of them.
*/
#ifndef VNGSPRITEBLITTER_H
#define VNGSPRITEBLITTER_H

#include <cstdint>

#include "vngbitmap.h"
#include "vngrasterblitter.h"

class vnGXferMode;
class vnRegion;

class vnGSpriteBlitter : public vnGRasterBlitter {
 public:
  /* Copies both bitmap descriptions (the source's colour table is
  ** referenced, its pixels must outlive the blitter). */
  vnGSpriteBlitter(const vnGBitmap *device, const vnGBitmap *source, int32_t x, int32_t y, int32_t alphaScale);

  /* Moves the blitter onto another source of the same pixel size at
  ** (x, y); false, and nothing changes, for another pixel size.
  ** fAlphaScale stays. */
  virtual bool SetSprite(const vnGBitmap *source, int32_t x, int32_t y);

  vnGBitmap fSource;
  int32_t fOffsetX;
  int32_t fOffsetY;
  int32_t fAlphaScale;

 protected:
  /* The run checks of the sprite rows: "bad offset", "bad width" and
  ** "bad height" (assertions: they abandon the draw before any pixel
  ** changes). */
  void CheckRun(int32_t y, int32_t x, int32_t width, int32_t height) const;
};

/* The sprite blitter for drawing source at (x, y) of device with the
** paint colour (never nil) and an optional transfer mode; nil when no
** blitter exists for the pair (reported "missing sprite blitter").  The
** result holds one reference for the caller. */
vnGSpriteBlitter *ChooseSpriteBlitter(const vnGBitmap *device, const vnGBitmap *source, int32_t x, int32_t y,
                                      const vnGColor *color, vnGXferMode *xfer);

/* Draws the whole source with its pixel (0, 0) at device (x, y), clipped
** to the device and to clip.  A nil colour is opaque white.  A prebuilt
** blitter is moved there with SetSprite and stays the caller's;
** otherwise one is chosen for this draw. */
void BlitSprite(const vnGBitmap *device, const vnGBitmap *source, int32_t x, int32_t y, const vnGColor *color,
                vnGXferMode *xfer, const vnRegion *clip, vnGSpriteBlitter *blitter);

/* ---- The classes ---------------------------------------------------------- */

class SpriteBlit_D16 : public vnGSpriteBlitter {
 public:
  SpriteBlit_D16(const vnGBitmap *device, const vnGBitmap *source, int32_t x, int32_t y)
      : vnGSpriteBlitter(device, source, x, y, 256) {}
  void BlitH(int32_t y, int32_t x, int32_t width) override;
  void BlitRect(int32_t y, int32_t x, int32_t width, int32_t height) override;
};

class SpriteBlit_Alpha_D16 : public vnGSpriteBlitter {
 public:
  SpriteBlit_Alpha_D16(const vnGBitmap *device, const vnGBitmap *source, int32_t x, int32_t y)
      : vnGSpriteBlitter(device, source, x, y, 256) {}
  void BlitH(int32_t y, int32_t x, int32_t width) override;
  void BlitRect(int32_t y, int32_t x, int32_t width, int32_t height) override;
};

class SpriteBlit_Blend_D16 : public vnGSpriteBlitter {
 public:
  SpriteBlit_Blend_D16(const vnGBitmap *device, const vnGBitmap *source, int32_t x, int32_t y, int32_t alphaScale)
      : vnGSpriteBlitter(device, source, x, y, alphaScale) {}
  void BlitH(int32_t y, int32_t x, int32_t width) override;
  void BlitRect(int32_t y, int32_t x, int32_t width, int32_t height) override;
};

class SpriteBlit_Blend_Alpha_D16 : public vnGSpriteBlitter {
 public:
  SpriteBlit_Blend_Alpha_D16(const vnGBitmap *device, const vnGBitmap *source, int32_t x, int32_t y,
                             int32_t alphaScale)
      : vnGSpriteBlitter(device, source, x, y, alphaScale) {}
  void BlitH(int32_t y, int32_t x, int32_t width) override;
  void BlitRect(int32_t y, int32_t x, int32_t width, int32_t height) override;
};

class SpriteBlit_Opaque_S16_D16 : public vnGSpriteBlitter {
 public:
  SpriteBlit_Opaque_S16_D16(const vnGBitmap *device, const vnGBitmap *source, int32_t x, int32_t y)
      : vnGSpriteBlitter(device, source, x, y, 256) {}
  void BlitH(int32_t y, int32_t x, int32_t width) override;
  void BlitRect(int32_t y, int32_t x, int32_t width, int32_t height) override;
};

/* Converts each source run to premultiplied colours (scaled by the paint
** alpha) and hands them to the transfer mode's 32-bit or 16-bit row. */
class Sprite_S32_XferMode_Blitter : public vnGSpriteBlitter {
 public:
  /* Row conversion: n source pixels to colours; may answer src itself. */
  typedef const vnGColor32 *(*RowProc)(const uint32_t *src, int32_t n, int32_t alphaScale, vnGColor32 *buffer);
  /* The conversion for a premultiplied (else opaque) source at the paint
  ** scale; only a premultiplied source at 256 answers src itself.  The
  ** index sprite blitter converts its runs with the same procs. */
  static RowProc ChooseRowProc(bool premultiplied, int32_t alphaScale);

  /* "need xferMode" without a mode; the mode is referenced and told that
  ** the source is not opaque. */
  Sprite_S32_XferMode_Blitter(const vnGBitmap *device, const vnGBitmap *source, int32_t x, int32_t y,
                              int32_t alphaScale, vnGXferMode *xfer);
  ~Sprite_S32_XferMode_Blitter() override;
  void BlitH(int32_t y, int32_t x, int32_t width) override;
  void BlitRect(int32_t y, int32_t x, int32_t width, int32_t height) override;

  vnGXferMode *fXferMode;
  RowProc fRowProc;

 private:
  void Row(int32_t y, int32_t x, int32_t width, vnGColor32 *buffer);
};

/* Alpha devices: source alpha over destination alpha (d = s + d -
** (s * (d + 1) >> 8)), or the mode's alpha row.  The scale is stored but
** not applied. */
class SpriteBlit_A8 : public vnGSpriteBlitter {
 public:
  SpriteBlit_A8(const vnGBitmap *device, const vnGBitmap *source, int32_t x, int32_t y, int32_t alphaScale,
                vnGXferMode *xfer);
  ~SpriteBlit_A8() override;
  /* The factory: alpha is the top byte of the paint alpha; a source that
  ** is not an alpha bitmap throws {1, 0}. */
  static SpriteBlit_A8 *Create(const vnGBitmap *device, const vnGBitmap *source, int32_t x, int32_t y,
                               uint8_t alpha, vnGXferMode *xfer);
  void BlitH(int32_t y, int32_t x, int32_t width) override;

  vnGXferMode *fXferMode;
};

class vnGNullSpriteBlitter : public vnGSpriteBlitter {
 public:
  vnGNullSpriteBlitter(const vnGBitmap *device, const vnGBitmap *source, int32_t x, int32_t y)
      : vnGSpriteBlitter(device, source, x, y, 0) {}
  void BlitH(int32_t, int32_t, int32_t) override {}
  void BlitRect(int32_t, int32_t, int32_t, int32_t) override {}
  bool SetSprite(const vnGBitmap *, int32_t, int32_t) override { return true; }
};

#endif
