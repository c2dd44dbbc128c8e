/*
** Blitters: the objects that finally write pixels.  Scan converters reduce
** shapes to spans BlitH(y, x, width) and rectangles BlitRect(y, x, width,
** height) (row first; a span covers x .. x + width - 1 of row y) and hand
** them to a blitter.  This header holds the base class, the blitter that
** draws nothing and the two clipping wrappers; the pixel-writing blitters
** come with bitmaps.
*/
#ifndef VNGBLITTER_H
#define VNGBLITTER_H

#include <cstdint>

#include "vntypes.h"

class vnGBitmap;
class vnRegion;

/* Mask format codes: the kind of coverage a blitter is fed. */
enum {
  kMaskFormat_Bit = 0,
  kMaskFormat_A8 = 1,
  kMaskFormat_ThreePlane = 2,
  kMaskFormat_LCD = 3
};

class vnGBlitter : public vnRefCnt {
 public:
  vnGBlitter() {}
  virtual void BlitH(int32_t y, int32_t x, int32_t width) = 0;
  /* Default: BlitH for each row, top to bottom; height <= 0 fails the
  ** assertion "bad height". */
  virtual void BlitRect(int32_t y, int32_t x, int32_t width, int32_t height);
  /* A blitter that writes one fixed pixel value stores it and returns its
  ** destination; default nil. */
  virtual vnGBitmap *JustSolidColor(uint32_t *value);
};

/* Draws nothing: the blitter of drawings that leave the device as it is.
** (With bitmaps it becomes a device blitter; its spans stay no-ops.) */
class vnGNullBlitter : public vnGBlitter {
 public:
  void BlitH(int32_t, int32_t, int32_t) override {}
  void BlitRect(int32_t, int32_t, int32_t, int32_t) override {}
};

/* Clips spans and rectangles to a pixel rectangle.  The target is not
** referenced: the wrapper is a local value of one drawing call. */
class vnGRectClipBlitter : public vnGBlitter {
 public:
  vnGRectClipBlitter() : fTarget(nullptr), fClip{0, 0, 0, 0} {}
  void Init(vnGBlitter *target, const vnIntRect *clip) {
    fTarget = target;
    fClip = *clip;
  }
  void BlitH(int32_t y, int32_t x, int32_t width) override;
  void BlitRect(int32_t y, int32_t x, int32_t width, int32_t height) override;

  vnGBlitter *fTarget;
  vnIntRect fClip;
};

#endif
