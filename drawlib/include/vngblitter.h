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

class vnGAttribute;
class vnGBitmap;
class vnRegion;
struct vnGMask;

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
  /* The coverage row of the next spans (nil: solid); only blitters that
  ** take coverage keep it, the default ignores it. */
  virtual void SetRowBuffer(const uint8_t *) {}

  /* The blitter that paints the attribute into the device for the given
  ** mask format: the transfer mode's own blitter first, else one by the
  ** device's configuration (vngrasterblitter.h).  A device without one
  ** reports "nil param" and throws {3, 0}.  The result holds one
  ** reference for the caller. */
  static vnGBlitter *Choose(const vnGBitmap *device, vnGAttribute *attribute, int32_t maskFormat);
};

/* The coverage-row protocol shared by the device blitters: while
** fRowBuffer is set, BlitH(y, x, width) reads byte i of the row as the
** coverage of pixel x + i (0 leaves the pixel, 255 paints it, values
** between blend).  The device blitter base (vnGRasterBlitter, with the
** destination bitmap) derives from this class. */
class vnGRowBlitter : public vnGBlitter {
 public:
  vnGRowBlitter() : fRowBuffer(nullptr) {}
  void SetRowBuffer(const uint8_t *row) override { fRowBuffer = row; }

  /* A one-bit mask is widened to coverage bytes and blitted again through
  ** the virtual table; any other mask is read as one byte per pixel, row
  ** by row, clipped to the region (a plain rectangle clips by its bounds
  ** only), as coverage rows.  fRowBuffer is nil again afterwards. */
  virtual void BlitMask(const vnGMask *mask, const vnRegion *clip);
  /* Checks "need lcd mask" and "bad lcd offset" (0, 1 or 2), then
  ** BlitMask; the offset is for blitters that blend LCD masks. */
  virtual void BlitLCDMask(const vnGMask *mask, const vnRegion *clip, int32_t offset);

  const uint8_t *fRowBuffer;
};

/* Draws nothing: the blitter of drawings that leave the device as it is. */
class vnGNullBlitter : public vnGRowBlitter {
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
