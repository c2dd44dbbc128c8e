/*
** vnGMask: a glyph or coverage mask {fBounds, fImage, fRowBytes, fFormat}.
** Formats (vngblitter.h): kMaskFormat_Bit one bit per pixel, most
** significant bit leftmost; kMaskFormat_A8 one coverage byte per pixel;
** kMaskFormat_ThreePlane three planes of height x fRowBytes bytes
** (coverage, multiply, add); kMaskFormat_LCD per row 3 x width + 2 bytes.
** The mask owns fImage (freed by the destructor).
*/
#ifndef VNGMASK_H
#define VNGMASK_H

#include <cstdint>

#include "vngblitter.h"
#include "vntypes.h"

class vnGBitmap;

struct vnGMask {
  vnIntRect fBounds;
  uint8_t *fImage;
  uint16_t fRowBytes;
  uint16_t fFormat;

  vnGMask() : fBounds{0, 0, 0, 0}, fImage(nullptr), fRowBytes(0), fFormat(0) {}
  ~vnGMask();
  vnGMask(const vnGMask &) = delete;
  vnGMask &operator=(const vnGMask &) = delete;

  int32_t Width() const { return fBounds.Width(); }
  int32_t Height() const { return fBounds.Height(); }
  /* height x fRowBytes, three times that for three planes. */
  uint32_t ComputeImageSize() const;
  /* "allocating over existing image" when fImage is already set. */
  void AllocImage();
  /* Describes the image as an 8-bit alpha bitmap (which does not own it). */
  void ToBitmap(vnGBitmap *bitmap) const;
};

#endif
