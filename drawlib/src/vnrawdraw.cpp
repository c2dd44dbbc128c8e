/*
** Raw drawing of paints, lines, rectangles, paths, masks and bitmaps: the
** routing from a request to a scan converter.  Routes, in the order they
** are tried:
**   line   effect/rasterizer -> path; hairline; butt/square -> quad;
**          round cap -> stroked outline
**   rect   effect/rasterizer -> path; skew, perspective, notifier or mask
**          filter -> quad or path; otherwise mapped and blitted as a rect
**   path   effect; stroke (width >= 1); rasterizer; fill
**   fill   device rectangle; hairline frame; mask filter; anti-aliased;
**          plain
** The notifier is told before any pixel changes; true cancels the draw.
*/
#include "vnrawdraw.h"

#include <algorithm>
#include <cstdlib>

#include "vngattribute.h"
#include "vngbitmap.h"
#include "vngblitter.h"
#include "vnglayer.h"
#include "vngmask.h"
#include "vngmaskfilter.h"
#include "vngpatheffect.h"
#include "vnmatrix.h"
#include "vnpath.h"
#include "vnregion.h"
#include "vnscalercontext.h"
#include "vnscan.h"
#include "vnscan_anti.h"
#include "vnscan_hairline.h"
#include "vnscan_stroke.h"

namespace vnrawdraw {
namespace {

// Throws on a nil draw record, bitmap, matrix or attribute, so every entry point that calls it
// first can dereference those four without further checks.
void CheckDraw(const vnRawDraw *d) {
  vnThrowIfNilParam(d);
  vnThrowIfNilParam(d->fBitmap);
  vnThrowIfNilParam(d->fMatrix);
  vnThrowIfNilParam(d->fAttribute);
}

// The attribute picks a blitter for the destination bitmap, the mask format and the current
// matrix; callers keep it in a vnGBlitterHold so its reference is released on every return path.
vnGBlitter *Choose(const vnRawDraw *d, int32_t kind) { return d->fAttribute->ChooseBlitter(d->fBitmap, kind, d->fMatrix); }

// A matrix type of 0 has no transform bits set, so callers skip mapping points or paths through
// it.
bool IsIdentity(const vnMatrix *m) { return m->GetType() == 0; }

// The closed four-point polygon is the path form of a quad, used whenever a bounder, mask filter,
// perspective or concave shape needs a path.
void QuadPath(const vnPoint quad[4], vnPath *path) { path->AddPoly(4, quad, true); }

// The stroke and quad builders take half the frame width; for example 0x30000 (3 px) becomes
// 0x18000 (1.5 px).
vnFixed HalfWidth(vnFixed w) { return w >> 1; }

}  // namespace
}  // namespace vnrawdraw

// Exceptions from the unref are swallowed because a destructor that throws during unwinding would
// terminate the program.
vnGBlitterHold::~vnGBlitterHold() {
  try {
    vnSafeUnRef(fBlitter);
  } catch (...) {
  }
}

void RawDrawPaint(const vnRawDraw *draw) {
  vnrawdraw::CheckDraw(draw);
  vnRect r;
  // Bitmap sizes are whole pixels and become 16.16 values; a width of 640 gives 640 << 16.
  r.Set(0, 0, w32_shl(draw->fBitmap->fWidth, 16), w32_shl(draw->fBitmap->fHeight, 16));
  vnGAttribute *a = draw->fAttribute;
  // The bounder sees the whole device rectangle before any pixel changes, and a true result
  // cancels the fill.
  if (draw->fBounder && draw->fBounder->HandleFixedRect(&r, draw->fMatrix, draw->fClip, a->GetMaskFilter(), false))
    return;
  vnGBlitterHold b(vnrawdraw::Choose(draw, kMaskFormat_Bit));
  VNScan::FillRect(&r, draw->fClip, b.Get(), (a->GetFlags() & kAttrFlag_WidenEmptyRect) != 0);
}

// Builds the quad of a thick segment by scaling the direction (dx, dy) to length h and offsetting
// the ends along its normal; cap 0 keeps the corners at the ends, any other cap also extends them
// by h. Example: p0 (0,0), p1 (10,0), h 1 px gives butt corners (0,-1),(10,-1),(10,1),(0,1) and
// square corners (-1,-1),(11,-1),(11,1),(-1,1).
bool RawLineQuad(const vnPoint *p0, const vnPoint *p1, vnFixed h, uint32_t cap, vnPoint quad[4]) {
  vnFixed dx = w32_sub(p1->fX, p0->fX), dy = w32_sub(p1->fY, p0->fY);
  // A segment shorter than 8/65536 px on both axes has no usable direction, so false is returned
  // and the caller draws nothing.
  if (dx > -8 && dx < 8 && dy > -8 && dy < 8) return false;
  vnFixed s = vnFixDiv(h, vnVectorLength(dx, dy));
  dx = vnFixMul(dx, s);
  dy = vnFixMul(dy, s);
  if (cap == 0) {
    quad[0].Set(w32_add(p0->fX, dy), w32_sub(p0->fY, dx));
    quad[1].Set(w32_add(p1->fX, dy), w32_sub(p1->fY, dx));
    quad[2].Set(w32_sub(p1->fX, dy), w32_add(p1->fY, dx));
    quad[3].Set(w32_sub(p0->fX, dy), w32_add(p0->fY, dx));
  } else {
    quad[0].Set(w32_sub(w32_add(p0->fX, dy), dx), w32_sub(w32_sub(p0->fY, dx), dy));
    quad[1].Set(w32_add(w32_add(p1->fX, dy), dx), w32_add(w32_sub(p1->fY, dx), dy));
    quad[2].Set(w32_add(w32_sub(p1->fX, dy), dx), w32_add(w32_add(p1->fY, dx), dy));
    quad[3].Set(w32_sub(w32_sub(p0->fX, dy), dx), w32_sub(w32_add(p0->fY, dx), dy));
  }
  return true;
}

void RawDrawLine(const vnRawDraw *draw, const vnPoint *p0, const vnPoint *p1) {
  vnrawdraw::CheckDraw(draw);
  vnThrowIfNilParam(p0);
  vnThrowIfNilParam(p1);
  vnGAttribute *a = draw->fAttribute;
  // A two-point path lets the path effect or rasterizer act on the line through RawDrawPath.
  if (a->GetPathEffect() || a->GetRasterizer()) {
    vnPath path;
    path.MoveToPoint(*p0);
    path.LineToPoint(*p1);
    RawDrawPath(draw, &path);
    return;
  }
  vnFixed w = a->ComputeFrameSize(draw->fMatrix);
  // A frame size below one 16.16 unit draws a one-pixel hairline, which needs device-space end
  // points.
  if (w < 1) {
    vnPoint pts[2] = {*p0, *p1};
    if (!vnrawdraw::IsIdentity(draw->fMatrix)) draw->fMatrix->MapPoints(2, pts, pts);
    if (draw->fBounder) {
      vnRect r;
      // The bounder receives the device bounding box of the two end points, with corners sorted.
      r.Set(std::min(pts[0].fX, pts[1].fX), std::min(pts[0].fY, pts[1].fY), std::max(pts[0].fX, pts[1].fX),
            std::max(pts[0].fY, pts[1].fY));
      if (draw->fBounder->HandleFixedRect(&r, draw->fMatrix, draw->fClip, a->GetMaskFilter(), true)) return;
    }
    vnGBlitterHold b(vnrawdraw::Choose(draw, kMaskFormat_Bit));
    VNScan::HairLine(&pts[0], &pts[1], draw->fClip, b.Get());
    return;
  }
  // Every cap type except 1 turns into a quad filled by RawFillQuad, which maps the local quad
  // itself.
  if (a->GetCapType() != 1) {
    vnPoint quad[4];
    if (!RawLineQuad(p0, p1, vnrawdraw::HalfWidth(w), a->GetCapType(), quad)) return;
    RawFillQuad(draw, quad);
    return;
  }
  vnPath path, outline;
  path.MoveToPoint(*p0);
  path.LineToPoint(*p1);
  VNScan::StrokePath(&path, vnrawdraw::HalfWidth(w), a->GetMiterLimit(), a->GetStrokeFlags(), &outline);
  // The stroked outline is filled as an area, so the frame bit is cleared to keep RawFillPath from
  // hair-framing it.
  RawFillPath(draw, &outline, a->GetFlags() & ~(uint32_t)kAttrFlag_Frame);
}

void RawDrawRect(const vnRawDraw *draw, const vnRect *rect) {
  vnrawdraw::CheckDraw(draw);
  vnThrowIfNilParam(rect);
  vnRect r = *rect;
  // Corners given in reverse order are swapped, so left 50 and right 10 become 10 and 50.
  if (r.fLeft > r.fRight) std::swap(r.fLeft, r.fRight);
  if (r.fTop > r.fBottom) std::swap(r.fTop, r.fBottom);
  vnGAttribute *a = draw->fAttribute;
  if (a->GetPathEffect() || a->GetRasterizer()) {
    vnPath path;
    path.AddRect(&r, false);
    RawDrawPath(draw, &path);
    return;
  }
  int32_t type = draw->fMatrix->GetType();
  uint32_t flags = a->GetFlags();
  vnFixed w = a->ComputeFrameSize(draw->fMatrix);
  // Skew or perspective cannot be drawn as a device rectangle, and a bounder or mask filter needs
  // a quad or path, so these cases leave the fast rectangle route.
  if ((type & (kvnMatrixSkew | kvnMatrixPerspective)) || draw->fBounder || a->GetMaskFilter()) {
    vnPoint quad[4];
    quad[0].Set(r.fLeft, r.fTop);
    quad[1].Set(r.fRight, r.fTop);
    quad[2].Set(r.fRight, r.fBottom);
    quad[3].Set(r.fLeft, r.fBottom);
    // A fill without perspective becomes a quad; a frame or perspective goes through a path.
    if (!(flags & kAttrFlag_Frame) && !(type & kvnMatrixPerspective)) {
      RawFillQuad(draw, quad);
      return;
    }
    vnPath path;
    vnrawdraw::QuadPath(quad, &path);
    // A frame of zero width keeps its flags, so RawFillPath draws it as a hairline frame.
    if ((flags & kAttrFlag_Frame) && w > 0) {
      vnPath outline;
      VNScan::StrokePath(&path, vnrawdraw::HalfWidth(w), a->GetMiterLimit(), 0, &outline);
      RawFillPath(draw, &outline, 0);
    } else {
      RawFillPath(draw, &path, flags);
    }
    return;
  }
  // Only scale and translate remain here, so mapping the rectangle keeps it axis-aligned.
  if (type != 0) draw->fMatrix->MapRect(&r, &r);
  RawFillDeviceRect(draw, &r, flags, w);
}

// The rectangle is already in device coordinates; the flags choose a fill, a hairline frame (w
// below one unit) or a thick frame.
void RawFillDeviceRect(const vnRawDraw *draw, const vnRect *rect, uint32_t flags, vnFixed w) {
  vnGAttribute *a = draw->fAttribute;
  vnGBlitterHold b(vnrawdraw::Choose(draw, kMaskFormat_Bit));
  if (!(flags & kAttrFlag_Frame)) {
    VNScan::FillRect(rect, draw->fClip, b.Get(), (a->GetFlags() & kAttrFlag_WidenEmptyRect) != 0);
  } else if (w < 1) {
    VNScan::HairRect(rect, draw->fClip, b.Get());
  } else {
    vnPoint v;
    v.Set(w, w);
    draw->fMatrix->MapVectors(1, &v, &v);
    // The width is mapped as a vector so each axis gets its own thickness, and abs undoes a
    // flipping scale; scales 2 and -1 with w of 1 px give thicknesses 2 and 1.
    VNScan::FrameRect(rect, std::abs(v.fX), std::abs(v.fY), draw->fClip, b.Get());
  }
}

void RawDrawPath(const vnRawDraw *draw, const vnPath *path) {
  vnrawdraw::CheckDraw(draw);
  vnThrowIfNilParam(path);
  // An empty path draws nothing and is never shown to the bounder.
  if (path->IsEmpty()) return;
  vnGAttribute *a = draw->fAttribute;
  if (a->GetPathEffect()) {
    vnGPathEffectApplier applier(draw->fMatrix, a);
    // When the applier succeeds its result is drawn instead; otherwise the original path
    // continues.
    if (applier.Apply(*path)) {
      RawDrawPath(draw, applier.GetPath());
      return;
    }
  }
  uint32_t flags = a->GetFlags();
  vnFixed w = a->ComputeFrameSize(draw->fMatrix);
  const vnPath *p = path;
  vnPath stroked;
  // A frame of at least one unit becomes a filled outline, so later steps see no frame bit; a
  // zero-width frame keeps it for the hairline route.
  if ((flags & kAttrFlag_Frame) && w >= 1) {
    VNScan::StrokePath(p, vnrawdraw::HalfWidth(w), a->GetMiterLimit(), a->GetStrokeFlags(), &stroked);
    p = &stroked;
    flags &= ~(uint32_t)kAttrFlag_Frame;
  }
  if (vnGRasterizer *rasterizer = a->GetRasterizer()) {
    vnIntRect bounds;
    // The rasterizer's device bounds go to the bounder before the mask is built, and RawDrawMask
    // then applies any mask filter.
    vnGRasterizerBounds(rasterizer, p, draw->fMatrix, &bounds);
    if (draw->fBounder && draw->fBounder->HandleRect(&bounds, draw->fClip)) return;
    vnGMask mask;
    vnGRasterizerRasterize(rasterizer, p, draw->fMatrix, draw->fClip, &mask);
    RawDrawMask(draw, &mask);
    return;
  }
  RawFillPath(draw, p, flags);
}

void RawFillPath(const vnRawDraw *draw, const vnPath *path, uint32_t flags) {
  vnGAttribute *a = draw->fAttribute;
  // Anti-aliasing comes from the attribute even when the caller passes other flags.
  int32_t maskFormat = (a->GetFlags() & kAttrFlag_AntiAlias) ? kMaskFormat_A8 : kMaskFormat_Bit;
  vnPath mapped;
  const vnPath *dev = path;
  if (!vnrawdraw::IsIdentity(draw->fMatrix)) {
    // The path is mapped to device space once, and the bounder, rectangle test and scan converters
    // all use the mapped copy.
    mapped.Transform(draw->fMatrix, path);
    dev = &mapped;
  }
  if (draw->fBounder && draw->fBounder->HandlePath(dev, draw->fMatrix, draw->fClip, a->GetMaskFilter(), false))
    return;
  bool hair = (flags & kAttrFlag_Frame) != 0;
  vnRect rect;
  // A device path that is a rectangle takes the rectangle route; w is 0 there, so a frame becomes
  // a hairline rectangle.
  if (dev->IsRect(&rect, hair)) {
    RawFillDeviceRect(draw, &rect, flags, 0);
    return;
  }
  if (hair) {
    vnGBlitterHold b(vnrawdraw::Choose(draw, kMaskFormat_Bit));
    VNScan::HairPath(dev, draw->fClip, b.Get());
  } else if (vnGMaskFilter *filter = a->GetMaskFilter()) {
    vnGMaskFilterDrawPath(filter, draw, dev, draw->fMatrix, a);
  } else {
    vnGBlitterHold b(vnrawdraw::Choose(draw, maskFormat));
    if (maskFormat == kMaskFormat_A8)
      VNScan::AntiFillPath(dev, draw->fClip, b.Get());
    else
      VNScan::FillPath(dev, draw->fClip, b.Get());
  }
}

void RawFillQuad(const vnRawDraw *draw, const vnPoint quad[4]) {
  vnGAttribute *a = draw->fAttribute;
  int32_t maskFormat = (a->GetFlags() & kAttrFlag_AntiAlias) ? kMaskFormat_A8 : kMaskFormat_Bit;
  vnPoint pts[4] = {quad[0], quad[1], quad[2], quad[3]};
  // The quad arrives in local coordinates and is mapped to device space once.
  if (!vnrawdraw::IsIdentity(draw->fMatrix)) draw->fMatrix->MapPoints(4, pts, pts);
  vnGMaskFilter *filter = a->GetMaskFilter();
  // A bounder or mask filter needs the quad as a path; without a mask filter the fill still runs
  // after the bounder declines.
  if (draw->fBounder || filter) {
    vnPath path;
    vnrawdraw::QuadPath(pts, &path);
    if (draw->fBounder && draw->fBounder->HandlePath(&path, draw->fMatrix, draw->fClip, filter, false)) return;
    if (filter) {
      vnGMaskFilterDrawPath(filter, draw, &path, draw->fMatrix, a);
      return;
    }
  }
  vnGBlitterHold b(vnrawdraw::Choose(draw, maskFormat));
  if (maskFormat == kMaskFormat_A8)
    VNScan::AntiFillQuadralateral(pts, draw->fClip, b.Get());
  else
    VNScan::FillQuadralateral(pts, draw->fClip, b.Get());
}

void RawDrawMask(const vnRawDraw *draw, const vnGMask *mask) {
  vnrawdraw::CheckDraw(draw);
  vnThrowIfNilParam(mask);
  // A mask with no image or empty bounds draws nothing, and the same holds for a filtered mask.
  if (!mask->fImage || mask->fBounds.IsEmpty()) return;
  const vnGMask *m = mask;
  vnGMask filtered;
  if (vnGMaskFilter *filter = draw->fAttribute->GetMaskFilter()) {
    filter->FilterMask(draw->fMatrix, mask, &filtered);
    if (!filtered.fImage || filtered.fBounds.IsEmpty()) return;
    m = &filtered;
  }
  if (draw->fBounder && draw->fBounder->HandleRect(&m->fBounds, draw->fClip)) return;
  vnGBlitterHold b(vnrawdraw::Choose(draw, m->fFormat));
  // Only row blitters take masks; the cast result is checked only by the assertion.
  vnGRowBlitter *rows = dynamic_cast<vnGRowBlitter *>(b.Get());
  vnASSERT(rows != nullptr, "blitter takes no masks");
  rows->BlitMask(m, draw->fClip);
}

// Reports the quad as convex when the turn at corner 1 and the turn at corner 3 point the same
// way. The cross products use 128 bits because 32-bit differences multiplied together can pass 64
// bits. For the square (0,0),(10,0),(10,10),(0,10) both turns give -100 > 0 as false, so the quad
// counts as convex.
bool RawQuadIsConvex(const vnPoint q[4]) {
  auto turn = [](const vnPoint &p, const vnPoint &m, const vnPoint &r) {
    __int128 a = (__int128)((int64_t)p.fX - m.fX) * ((int64_t)r.fY - m.fY);
    __int128 b = (__int128)((int64_t)p.fY - m.fY) * ((int64_t)r.fX - m.fX);
    return a > b;
  };
  return turn(q[0], q[1], q[2]) == turn(q[2], q[3], q[0]);
}

void RawFillBitmapShape(const vnRawDraw *draw, int32_t kind, const vnRect *rect, const vnPoint quad[4],
                        vnGBlitter *blitter) {
  /* No blitter for this source and device (a missing sprite blitter):
  ** nothing is drawn. */
  if (!blitter) return;
  // Kind 0 fills the mapped rectangle, kind 1 a convex quad, and any other kind the quad as a
  // path.
  if (kind == 0) {
    VNScan::FillRect(rect, draw->fClip, blitter, false);
  } else if (kind == 1) {
    VNScan::FillQuadralateral(quad, draw->fClip, blitter);
  } else {
    vnPath path;
    vnrawdraw::QuadPath(quad, &path);
    VNScan::FillPath(&path, draw->fClip, blitter);
  }
}

void RawDrawBitmap(const vnRawDraw *draw, const vnGBitmap *src, vnFixed x, vnFixed y) {
  vnrawdraw::CheckDraw(draw);
  vnThrowIfNilParam(src);
  if (!src->fImage || src->fWidth == 0 || src->fHeight == 0) return;
  /* A layer's 32-bit blitters take 32-bit sources only. */
  vnGLayerSource layerSource;
  // The layer source may give a different source for the destination; nil ends the draw.
  src = layerSource.For(draw->fBitmap, src);
  if (src == nullptr) return;
  int32_t type = draw->fMatrix->GetType();
  vnMatrix m;
  m.SetTranslate(x, y);
  // The bitmap offset is combined with the device matrix so one matrix places the source.
  if (type != 0) m.SetConcat(*draw->fMatrix, m);
  if (x != 0 || y != 0) type |= kvnMatrixTranslate;
  vnRect r;
  r.Set(0, 0, w32_shl(src->fWidth, 16), w32_shl(src->fHeight, 16));
  vnPoint quad[4];
  int32_t kind = 0;
  // Skew or perspective maps the four corners; a concave result is filled as a path.
  if (type & (kvnMatrixSkew | kvnMatrixPerspective)) {
    r.ToQuad(quad);
    m.MapPoints(4, quad, quad);
    if (draw->fBounder) {
      vnPath path;
      vnrawdraw::QuadPath(quad, &path);
      if (draw->fBounder->HandlePath(&path, nullptr, draw->fClip, nullptr, false)) return;
    }
    kind = RawQuadIsConvex(quad) ? 1 : 2;
  } else {
    m.MapRect(&r, &r);
    if (draw->fBounder && draw->fBounder->HandleFixedRect(&r, nullptr, draw->fClip, nullptr, false)) return;
  }
  // The blitter reads the source through m and may be nil, which RawFillBitmapShape treats as
  // nothing to draw.
  vnGBlitterHold b(draw->fAttribute->ChooseBitmapBlitter(draw->fBitmap, 0, src, &m));
  RawFillBitmapShape(draw, kind, &r, quad, b.Get());
}

void RawErase(const vnRawDraw *draw, const vnGColor *color) {
  if (draw->fBounder) {
    vnIntRect r = {0, 0, draw->fBitmap->fWidth, draw->fBitmap->fHeight};
    // The whole bitmap is erased without a clip, so the bounder gets the full bitmap rectangle and
    // a nil clip.
    if (draw->fBounder->HandleRect(&r, nullptr)) return;
  }
  draw->fBitmap->EraseColor(*color);
}
