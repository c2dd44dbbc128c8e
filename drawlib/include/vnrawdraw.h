/*
** Raw drawing: where a drawing request of the raster device becomes scan
** conversion.  Each procedure takes the device's drawing state as a
** vnRawDraw record plus the geometry of one request, picks the route
** (fill, stroke, hairline, anti-aliasing, path effect, rasterizer, mask
** filter), tells the draw notifier the pixel rectangle it is about to
** touch (an answer of true cancels the draw), chooses the blitter through
** the attribute and runs a scan converter into it.
**
** Unless said otherwise a procedure first checks fBitmap, fMatrix and
** fAttribute ("nil param", {3, 0}).  Blitters chosen here are released
** when the procedure ends, also when an exception passes through it.
*/
#ifndef VNRAWDRAW_H
#define VNRAWDRAW_H

#include <cstdint>

#include "vnfixed.h"
#include "vntypes.h"

class vnGAttribute;
class vnGBitmap;
class vnGBlitter;
class vnGMaskFilter;
class vnMatrix;
class vnPath;
class vnRegion;
class VNScanHandler;
class vnFlattenable;
struct vnGColor;
struct vnGMask;

/* The drawing state a raster device hands to every raw procedure.  The
** constructor sets nothing: the owner fills every field. */
struct vnRawDraw {
  vnGBitmap *fBitmap;       /* the current target (device or top layer) */
  vnMatrix *fMatrix;        /* drawing coordinates to target pixels */
  vnGAttribute *fAttribute; /* the attribute of the current draw */
  vnRegion *fClip;          /* the clip in target pixels; nil = none */
  VNScanHandler *fBounder;  /* head of the notifier chain; nil = none */
};

/* Holds the reference a chosen blitter comes with and releases it at the
** end of the scope; a failing release is not passed on from there. */
class vnGBlitterHold {
 public:
  explicit vnGBlitterHold(vnGBlitter *b) : fBlitter(b) {}
  ~vnGBlitterHold();
  vnGBlitterHold(const vnGBlitterHold &) = delete;
  vnGBlitterHold &operator=(const vnGBlitterHold &) = delete;
  vnGBlitter *Get() const { return fBlitter; }

 private:
  vnGBlitter *fBlitter;
};

/* ---- called by the raster device's hooks ---- */
void RawDrawPaint(const vnRawDraw *draw);
void RawDrawLine(const vnRawDraw *draw, const vnPoint *p0, const vnPoint *p1);
void RawDrawRect(const vnRawDraw *draw, const vnRect *rect);
void RawDrawPath(const vnRawDraw *draw, const vnPath *path);
/* The bitmap's top-left corner at the local point (x, y).  A bitmap
** blitter choice that answers nil draws nothing. */
void RawDrawBitmap(const vnRawDraw *draw, const vnGBitmap *src, vnFixed x, vnFixed y);
/* Every pixel of the target set to color; no nil checks, no clip, no
** matrix. */
void RawErase(const vnRawDraw *draw, const vnGColor *color);
/* A mask in device pixels, through the attribute's mask filter when it
** has one. */
void RawDrawMask(const vnRawDraw *draw, const vnGMask *mask);

/* ---- text runs (the text drawing family provides them) ---- */
void RawDrawText(const vnRawDraw *draw, int32_t byteLength, const void *text, vnFixed x, vnFixed y);
void RawDrawPosText(const vnRawDraw *draw, int32_t byteLength, const void *text, const vnPoint positions[],
                    const vnPoint *rotations);
void DrawFastText(const vnRawDraw *draw, int32_t count, const uint8_t *bytes, vnPoint *pen,
                  const vnFixed *underline);

/* ---- internal steps, open for the text family and for tests ---- */
/* path in local coordinates; flags are attribute flags (0x1 anti-alias,
** 0x2 hairline frame). */
void RawFillPath(const vnRawDraw *draw, const vnPath *path, uint32_t flags);
void RawFillQuad(const vnRawDraw *draw, const vnPoint quad[4]);
/* rect in device pixels (16.16); w is the frame width. */
void RawFillDeviceRect(const vnRawDraw *draw, const vnRect *rect, uint32_t flags, vnFixed w);
/* The outline of a thick line of half width h without round caps (cap 0
** butt, otherwise square); false when the line is shorter than 8/65536
** pixel in both directions. */
bool RawLineQuad(const vnPoint *p0, const vnPoint *p1, vnFixed h, uint32_t cap, vnPoint quad[4]);
/* Whether the quadrilateral turns the same way at q1 and q3 (exact
** 64-bit products). */
bool RawQuadIsConvex(const vnPoint quad[4]);
/* The last step of RawDrawBitmap: fill the chosen shape through the
** bitmap blitter; a nil blitter draws nothing.  kind 0 rectangle (rect),
** 1 convex quadrilateral, 2 any quadrilateral (quad). */
void RawFillBitmapShape(const vnRawDraw *draw, int32_t kind, const vnRect *rect, const vnPoint quad[4],
                        vnGBlitter *blitter);

/* ---- services of other families, reached through these seams ----
** The mask filter draws a device path itself (with the record, its
** matrix and attribute); a rasterizer fills a coverage mask for a path. */
void vnGMaskFilterDrawPath(vnGMaskFilter *filter, const vnRawDraw *draw, const vnPath *devPath,
                           const vnMatrix *matrix, vnGAttribute *attribute);
void vnGRasterizerRasterize(vnFlattenable *rasterizer, const vnPath *path, const vnMatrix *matrix,
                            const vnRegion *clip, vnGMask *mask);

#endif
