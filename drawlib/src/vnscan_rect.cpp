/*
** Rectangle scan conversion: filled and framed axis-aligned rectangles,
** rounded to whole pixels and handed to the blitter as rectangles, through
** the clip region's rectangles when there is one.
*/
#include "vnscan.h"

// Builds the pixel rectangle [left, right) by [top, bottom) and leaves clipping and blitting to
// the region. The callers in this document test the region for emptiness first.
void VNScan::FillRectInRegion(const vnRegion *clip, int32_t left, int32_t top, int32_t right, int32_t bottom,
                              vnGBlitter *blitter) {
  vnIntRect r = {left, top, right, bottom};
  clip->BlitRects(r, blitter);
}

void VNScan::FillRect(const vnRect *rect, const vnRegion *clip, vnGBlitter *blitter, bool minOnePixel) {
  vnThrowIfNilParam(rect);
  vnThrowIfNilParam(blitter);
  vnIntRect r;
  rect->Round(&r);
  // minOnePixel widens a rectangle that rounds to nothing: a width that rounds to 3..3 becomes
  // 3..4. Without it, such a rectangle draws nothing.
  if (minOnePixel) {
    if (r.fRight <= r.fLeft) r.fRight = r.fLeft + 1;
    if (r.fBottom <= r.fTop) r.fBottom = r.fTop + 1;
  } else if (r.fRight <= r.fLeft || r.fBottom <= r.fTop) {
    return;
  }
  // An empty region draws nothing, but it still returns here, so it never reaches the unclipped
  // BlitRect.
  if (clip) {
    if (!clip->IsEmpty()) FillRectInRegion(clip, r.fLeft, r.fTop, r.fRight, r.fBottom, blitter);
    return;
  }
  blitter->BlitRect(r.fTop, r.fLeft, r.Width(), r.Height());
}

// The top and bottom bands span the full outer width, and the side bands only the inner height, so
// the corners are drawn once. Bands of zero thickness are skipped.
void VNScan::FrameRectPieces(const vnIntRect &outer, const vnIntRect &inner, vnGBlitter *blitter) {
  vnASSERT(outer.Contains(inner), "bad rects");
  vnASSERT(inner.Width() > 0 && inner.Height() > 0, "bad inner");
  int32_t w = outer.Width(), ih = inner.Height();
  if (inner.fTop - outer.fTop > 0) blitter->BlitRect(outer.fTop, outer.fLeft, w, inner.fTop - outer.fTop);
  if (outer.fBottom - inner.fBottom > 0)
    blitter->BlitRect(inner.fBottom, outer.fLeft, w, outer.fBottom - inner.fBottom);
  if (inner.fLeft - outer.fLeft > 0) blitter->BlitRect(inner.fTop, outer.fLeft, inner.fLeft - outer.fLeft, ih);
  if (outer.fRight - inner.fRight > 0)
    blitter->BlitRect(inner.fTop, inner.fRight, outer.fRight - inner.fRight, ih);
}

void VNScan::FrameRectPiecesInRegion(const vnIntRect &outer, const vnIntRect &inner, const vnRegion *clip,
                                     vnGBlitter *blitter) {
  // Always passes all four bands, including empty ones when a side has no thickness.
  FillRectInRegion(clip, outer.fLeft, outer.fTop, outer.fRight, inner.fTop, blitter);
  FillRectInRegion(clip, outer.fLeft, inner.fTop, inner.fLeft, inner.fBottom, blitter);
  FillRectInRegion(clip, inner.fRight, inner.fTop, outer.fRight, inner.fBottom, blitter);
  FillRectInRegion(clip, outer.fLeft, inner.fBottom, outer.fRight, outer.fBottom, blitter);
}

void VNScan::FrameRect(const vnRect *rect, vnFixed hStroke, vnFixed vStroke, const vnRegion *clip,
                       vnGBlitter *blitter) {
  if (rect == nullptr || blitter == nullptr || hStroke < 0 || vStroke < 0) {
    vnDebugMessage("bad VNScan::FrameRect params", 0);
    return;
  }
  if (clip && clip->IsEmpty()) return;
  // Half of each stroke goes to each side of the edge. With hStroke 3.0, halfH is 1.5, outer.fLeft
  // is left - 1.5 and inner.fLeft is left + 1.5.
  vnFixed halfH = hStroke >> 1, halfV = vStroke >> 1;
  vnRect outer, inner;
  outer.Set(w32_sub(rect->fLeft, halfH), w32_sub(rect->fTop, halfV), w32_add(rect->fRight, halfH),
            w32_add(rect->fBottom, halfV));
  inner.Set(w32_add(rect->fLeft, halfH), w32_add(rect->fTop, halfV), w32_sub(rect->fRight, halfH),
            w32_sub(rect->fBottom, halfV));
  vnIntRect innerI, outerI;
  inner.Round(&innerI);
  // If the inner rectangle collapses on rounding, there is no hole, and the frame is the filled
  // outer rectangle.
  if (innerI.fLeft >= innerI.fRight || innerI.fTop >= innerI.fBottom) {
    FillRect(&outer, clip, blitter, false);
    return;
  }
  outer.Round(&outerI);
  // No frame is drawn when the outer rectangle has no area or the stroke rounds to nothing on
  // every side.
  if (outerI.Width() == 0 || outerI.Height() == 0 || innerI == outerI) return;
  // An unclipped frame, or one wholly inside the clip, goes straight to the blitter. A frame that
  // only partly meets the clip goes through the region, and one that misses it draws nothing.
  if (clip == nullptr || clip->Contains(outerI)) {
    FrameRectPieces(outerI, innerI, blitter);
  } else if (vnIntRect::Intersects(clip->Bounds(), outerI)) {
    FrameRectPiecesInRegion(outerI, innerI, clip, blitter);
  }
}
