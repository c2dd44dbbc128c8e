/*
** vnGMaskFilter: turns the coverage mask of a shape into another mask (a
** blurred or embossed one, perhaps of another format) before it is
** painted.  The library holds the interface only; filters are supplied
** by subclasses.  fMaskFormat is the format of the masks produced.
**
** FilterPath is the filled-path road: the device path is rendered
** anti-aliased into an 8-bit coverage mask the size of its pixel bounds
** (cut to the clip's bounds), the filter makes the destination mask, and
** the attribute's blitter paints that.  A destination the filter left
** without an image or with empty bounds paints nothing; a source wider
** or taller than 65535 pixels (mask row bytes are 16-bit) is refused
** with "bad param" {4, 0} instead of being cut.
**
** vnGMaskRawDraw draws glyph outlines into glyph masks for the scaler
** context (framed glyphs, path effects, rasterizers).
*/
#ifndef VNGMASKFILTER_H
#define VNGMASKFILTER_H

#include <cstdint>

#include "vnflattenable.h"
#include "vngbitmap.h"
#include "vngblitter.h"
#include "vngcolor.h"
#include "vngrasterblitter.h"
#include "vnmatrix.h"
#include "vnrawdraw.h"
#include "vnregion.h"

class vnPath;
struct vnGGlyph;
struct vnGMask;

class vnGMaskFilter : public vnFlattenable {
 public:
  explicit vnGMaskFilter(int32_t stdSize = 0) : vnFlattenable(stdSize), fMaskFormat(kMaskFormat_A8) {}
  /* Reads src and fills dst (bounds, format, row bytes and image). */
  virtual void FilterMask(const vnMatrix *matrix, const vnGMask *src, vnGMask *dst) = 0;
  /* May enlarge the pixel rectangle a filtered shape touches. */
  virtual void ComputeBounds(const vnMatrix *, vnIntRect *) {}

  /* Paints the device path through this filter ("need filter" when the
  ** attribute carries none).  The notifier was told by the caller. */
  void FilterPath(const vnRawDraw *draw, const vnPath *devPath, const vnMatrix *matrix, vnGAttribute *attribute);

  int32_t fMaskFormat;
};

/* Copies coverage rows over an alpha bitmap ("need alpha" for a span
** without one). */
class SrcMode_AlphaBlitter : public vnGRasterBlitter {
 public:
  explicit SrcMode_AlphaBlitter(const vnGBitmap *alpha) : vnGRasterBlitter(alpha) {}
  void BlitH(int32_t y, int32_t x, int32_t count) override;
};

/* True without a clip; false for an empty clip or rectangle; otherwise
** rect becomes its intersection with the clip's bounds and the answer is
** whether they met. */
bool vnIntersectClipBounds(const vnRegion *clip, vnIntRect *rect);

class vnGAttribute;

/* The drawing record of glyph masks: an alpha bitmap over the mask being
** drawn, a clip of its size, the context matrix moved to the mask's
** corner and an attribute that carries the rasterizer and anti-aliasing. */
class vnGMaskRawDraw : public vnRawDraw {
 public:
  vnGMaskRawDraw(const vnMatrix *contextMatrix, vnFlattenable *rasterizer, bool antiAlias);
  ~vnGMaskRawDraw();
  vnGMaskRawDraw(const vnGMaskRawDraw &) = delete;
  vnGMaskRawDraw &operator=(const vnGMaskRawDraw &) = delete;

  /* Erases the bitmap and fills path under the context matrix followed
  ** by a translation by (-dx, -dy). */
  void DrawPathAt(const vnPath *path, vnFixed dx, vnFixed dy);
  /* "bad masktype" unless an 8-bit coverage mask. */
  void DrawIntoMask(const vnPath *path, vnGMask *mask);
  /* Coverage straight into image when anti-aliased, else through a
  ** scratch block packed into a bit mask; "oops" for row bytes below the
  ** width. */
  void DrawIntoGlyph(const vnPath *path, const vnGGlyph *glyph, void *image);

  vnGColor fEraseColor;
  vnGBitmap fMaskBitmap;
  vnRegion fMaskClip;
  const vnMatrix *fContextMatrix;
  vnGAttribute *fMaskAttribute;
  vnMatrix fLocalMatrix;
};

#endif
