/*
** Device blitters: vnGRasterBlitter draws into one device bitmap (a copy
** of its description, holding a reference to its colour table) and adds
** SetContext, which tells an attribute whether a cached blitter can be
** reused.  Shader_Blitter paints a solid colour or a shader's rows through
** a transfer mode; its 16-bit and 8-bit subclasses write the pixels.
*/
#ifndef VNGRASTERBLITTER_H
#define VNGRASTERBLITTER_H

#include <cstdint>

#include "vngbitmap.h"
#include "vngblitter.h"
#include "vngcolor.h"

class vnGShader;
class vnGXferMode;

class vnGRasterBlitter : public vnGRowBlitter {
 public:
  explicit vnGRasterBlitter(const vnGBitmap *device) : fDevice(*device) {}
  /* True when this blitter can paint attribute with maskFormat into
  ** device, so that a cached blitter may be reused; default false. */
  virtual bool SetContext(const vnGBitmap *device, vnGAttribute *attribute, int32_t maskFormat);
  const uint8_t *GetAlpha() const { return fRowBuffer; }

  vnGBitmap fDevice;
};

/* A raster blitter that draws nothing. */
class vnGNullRasterBlitter : public vnGRasterBlitter {
 public:
  explicit vnGNullRasterBlitter(const vnGBitmap *device) : vnGRasterBlitter(device) {}
  void BlitH(int32_t, int32_t, int32_t) override {}
  void BlitRect(int32_t, int32_t, int32_t, int32_t) override {}
};

/* Without a shader fColor is the paint colour premultiplied by its alpha
** (top byte of each component) and fColorRow holds 32 copies of it; with
** one, the subclasses refill fColorRow chunk by chunk.  fXferMode is never
** nil: without an attribute mode the blitter owns a vnGOpaqueMode for an
** opaque source (a three-plane mask never is) or a vnGAlphaMode. */
class Shader_Blitter : public vnGRasterBlitter {
 public:
  enum { kRowCount = 32 };
  Shader_Blitter(const vnGBitmap *device, vnGShader *shader, vnGXferMode *xferMode, const vnGColor *color,
                 int32_t maskFormat);
  ~Shader_Blitter() override;

  vnGColor32 fColor;
  vnGColor32 fColorRow[kRowCount];
  vnGShader *fShader;
  vnGXferMode *fXferMode;
  int32_t fMaskFormat;
};

/* The paint colour premultiplied as the blitters use it. */
vnGColor32 vnPremultiplyColor(const vnGColor &color);

#endif
