/*
** Hairlines: one-pixel outlines of lines, rectangles and paths.  Lines go
** out as one-pixel spans and one-pixel-wide rectangles; curves are stepped
** exactly as the path fill steps them, so a curve drawn as a hairline
** passes through the same sample points as its filled edge.
*/
#include "vnscan_hairline.h"

#include <algorithm>

#include "vn_hairline.h"
#include "vnclipline.h"
#include "vncubic.h"
#include "vnpath.h"
#include "vnscan.h"
#include "vnscan_edge.h"

namespace vnscan_hairline {
namespace {

// Drops the 16-bit fraction of a 16.16 value toward minus infinity: 0x18000 (1.5) gives 1 and
// -0x8000 (-0.5) gives -1.
inline int32_t Floor(vnFixed v) { return v >> 16; }
// Adds one half in 64 bits, so values near INT32_MAX cannot overflow before the shift. Halves
// round up: 1.5 gives 2 and -1.5 gives -1.
inline int32_t Round(vnFixed v) { return (int32_t)(((int64_t)v + 0x8000) >> 16); }

/* A complex region's pieces of [left, right) on row y, one BlitH each. */
void SpanInRegion(const vnRegion *clip, int32_t y, int32_t left, int32_t right, vnGBlitter *blitter) {
  // l and r carry the piece found on the previous call; r is reset to right each time so the next
  // search covers the rest of the span.
  int32_t l = left, r = right;
  while (l < right && clip->ClipSpanForRow(y, &l, &r)) {
    blitter->BlitH(y, l, r - l);
    // If this piece ends at right or one short of it, a restart at r + 1 would leave nothing to
    // search, so the loop stops.
    if (r >= right - 1) break;
    // The restart skips a pixel past the piece just blitted. This relies on a region's pieces on
    // one row being at least a pixel apart.
    l = r + 1;
    r = right;
  }
}

}  // namespace
}  // namespace vnscan_hairline

// The pixel is the one containing the point, found by flooring both coordinates, not by rounding
// them.
void VNScan::HairDot(vnFixed x, vnFixed y, const vnRegion *clip, vnGBlitter *blitter) {
  int32_t px = vnscan_hairline::Floor(x), py = vnscan_hairline::Floor(y);
  if (clip && !clip->ContainsPoint(px, py)) return;
  blitter->BlitH(py, px, 1);
}

void VNScan::HairVertical(vnFixed x, vnFixed y0, vnFixed y1, const vnRegion *clip, vnGBlitter *blitter) {
  // The column comes from flooring x, but the ends are rounded. For example, y from 0.4 to 3.6
  // fills rows 0 through 3 (top 0, bottom 4).
  int32_t c = vnscan_hairline::Floor(x);
  int32_t top = vnscan_hairline::Round(std::min(y0, y1)), bottom = vnscan_hairline::Round(std::max(y0, y1));
  // A run whose ends round to the same row, such as 1.2 to 1.4, draws nothing.
  if (top == bottom) return;
  if (!clip) {
    blitter->BlitRect(top, c, 1, bottom - top);
    return;
  }
  vnIntRect b;
  // The return value of GetBounds picks the path: one BlitRect when it is true, otherwise a
  // row-by-row test against the region.
  bool isRect = clip->GetBounds(&b);
  // A column outside the bounds cannot meet the clip. Otherwise the run is trimmed to the bounds'
  // rows.
  if (c < b.fLeft || c >= b.fRight) return;
  top = std::max(top, b.fTop);
  bottom = std::min(bottom, b.fBottom);
  if (top >= bottom) return;
  if (isRect) {
    blitter->BlitRect(top, c, 1, bottom - top);
    return;
  }
  // Each row is tested as a one-pixel span, and the pixel is blitted only where the region keeps
  // it.
  for (int32_t y = top; y < bottom; y++) {
    int32_t l = c, r = c + 1;
    if (clip->ClipSpanForRow(y, &l, &r)) blitter->BlitH(y, c, 1);
  }
}

void VNScan::HairHorizontal(vnFixed x0, vnFixed x1, vnFixed y, const vnRegion *clip, vnGBlitter *blitter) {
  // The mirror of HairVertical: the row is the floor of y, and the ends are rounded x values.
  int32_t r = vnscan_hairline::Floor(y);
  int32_t left = vnscan_hairline::Round(std::min(x0, x1)), right = vnscan_hairline::Round(std::max(x0, x1));
  if (left == right) return;
  if (!clip) {
    blitter->BlitH(r, left, right - left);
    return;
  }
  vnIntRect b;
  bool isRect = clip->GetBounds(&b);
  // A row outside the bounds is dropped. Otherwise the span is trimmed to the bounds' columns
  // before any region splitting.
  if (r < b.fTop || r >= b.fBottom) return;
  left = std::max(left, b.fLeft);
  right = std::min(right, b.fRight);
  if (left >= right) return;
  if (isRect)
    blitter->BlitH(r, left, right - left);
  else
    vnscan_hairline::SpanInRegion(clip, r, left, right, blitter);
}

// Used for lines that are wider than tall. The step routine writes each pixel through the blitter.
void VNScan::HairLineX(vnFixed x0, vnFixed y0, vnFixed x1, vnFixed y1, vnGBlitter *blitter) {
  vnHairBlitWrite w{blitter};
  vnHairStepX(x0, y0, x1, y1, w);
}

void VNScan::HairLineY(vnFixed x0, vnFixed y0, vnFixed x1, vnFixed y1, vnGBlitter *blitter) {
  vnHairBlitWrite w{blitter};
  vnHairStepY(x0, y0, x1, y1, w);
}

// Unclipped solid-color fast path: the step routine stores value straight into a 16-bit bitmap,
// with no blitter call per pixel.
void VNScan::HairLineX16(vnFixed x0, vnFixed y0, vnFixed x1, vnFixed y1, const vnGBitmap *bitmap, uint16_t value) {
  vnHairStoreWrite<uint16_t> w(bitmap, value);
  vnHairStepX(x0, y0, x1, y1, w);
}

void VNScan::HairLineY16(vnFixed x0, vnFixed y0, vnFixed x1, vnFixed y1, const vnGBitmap *bitmap, uint16_t value) {
  vnHairStoreWrite<uint16_t> w(bitmap, value);
  vnHairStepY(x0, y0, x1, y1, w);
}

void VNScan::HairLineX8(vnFixed x0, vnFixed y0, vnFixed x1, vnFixed y1, const vnGBitmap *bitmap, uint8_t value) {
  vnHairStoreWrite<uint8_t> w(bitmap, value);
  vnHairStepX(x0, y0, x1, y1, w);
}

void VNScan::HairLineY8(vnFixed x0, vnFixed y0, vnFixed x1, vnFixed y1, const vnGBitmap *bitmap, uint8_t value) {
  vnHairStoreWrite<uint8_t> w(bitmap, value);
  vnHairStepY(x0, y0, x1, y1, w);
}

// Picks the cheapest way to draw the segment: a dot, a vertical or horizontal run, a direct store
// into the bitmap, or a stepped line through a clipping blitter.
void VNScan::HairLine(const vnPoint *p0, const vnPoint *p1, const vnRegion *clip, vnGBlitter *blitter) {
  // Works on copies, because clipping moves the endpoints and the caller's points must stay as
  // they were.
  vnPoint a = *p0, b = *p1;
  // Both clipping blitters live for the whole call, since blitter may be pointed at one of them
  // for the drawing below.
  vnGRectClipBlitter rectClip;
  vnGRgnClipBlitter rgnClip;
  if (clip) {
    if (clip->IsEmpty()) return;
    // The rounded endpoints, grown by a pixel on each side, form a test box. For (2.3, 5.7) and
    // (10.6, 1.2) the box is (1, 0, 12, 7). If the clip holds it, clipping is skipped altogether.
    int32_t ax = vnscan_hairline::Round(a.fX), ay = vnscan_hairline::Round(a.fY), bx = vnscan_hairline::Round(b.fX), by = vnscan_hairline::Round(b.fY);
    vnIntRect box;
    box.Set(std::min(ax, bx) - 1, std::min(ay, by) - 1, std::max(ax, bx) + 1, std::max(ay, by) + 1);
    if (clip->ContainsRect(box)) {
      clip = nullptr;
    } else {
      vnIntRect bounds;
      bool isRect = clip->GetBounds(&bounds);
      vnRect fb;
      fb.SetFromIntRect(bounds);
      // The first call can move a, so a0 keeps its first value for clipping b. If either end
      // misses the bounds rectangle, nothing is drawn.
      vnPoint a0 = a;
      if (!vnClipLineEnd(b, fb, &a) || !vnClipLineEnd(a0, fb, &b)) return;
      // The endpoints are clipped only to the bounds rectangle. For a true region, the region
      // blitter also trims each span.
      if (isRect) {
        rectClip.Init(blitter, &bounds);
        blitter = &rectClip;
      } else {
        rgnClip.Init(blitter, clip);
        blitter = &rgnClip;
      }
    }
  }
  // 64-bit differences: two fixed values of opposite sign can differ by more than an int32 holds.
  int64_t dx = (int64_t)b.fX - a.fX, dy = (int64_t)b.fY - a.fY;
  if (dx < 0) dx = -dx;
  if (dy < 0) dy = -dy;
  // Both ends fall on the same fixed point: one pixel.
  if (dx == 0 && dy == 0) {
    HairDot(a.fX, a.fY, clip, blitter);
    return;
  }
  if (dx == 0) {
    HairVertical(a.fX, a.fY, b.fY, clip, blitter);
    return;
  }
  if (dy == 0) {
    HairHorizontal(a.fX, b.fX, a.fY, clip, blitter);
    return;
  }
  // The direct-store path is taken only without a clip and only when the blitter reports a single
  // solid color and a device. Otherwise drawing falls through to the stepped line.
  if (!clip) {
    uint32_t value = 0;
    vnGBitmap *device = blitter->JustSolidColor(&value);
    if (device) {
      switch (device->PixelSize()) {
        case 16:
          if (dx > dy)
            HairLineX16(a.fX, a.fY, b.fX, b.fY, device, (uint16_t)value);
          else
            HairLineY16(a.fX, a.fY, b.fX, b.fY, device, (uint16_t)value);
          return;
        case 8:
          if (dx > dy)
            HairLineX8(a.fX, a.fY, b.fX, b.fY, device, (uint8_t)value);
          else
            HairLineY8(a.fX, a.fY, b.fX, b.fY, device, (uint8_t)value);
          return;
        // Any depth other than 16 or 8 draws nothing and only reports.
        default:
          vnDebugMessage("bad device depth", device->PixelSize());
          return;
      }
    }
  }
  // The axis of greater travel drives the stepping. An exact 45-degree line (dx == dy) takes the Y
  // stepper.
  if (dx > dy)
    HairLineX(a.fX, a.fY, b.fX, b.fY, blitter);
  else
    HairLineY(a.fX, a.fY, b.fX, b.fY, blitter);
}

/* ---- rectangles --------------------------------------------------------------- */

namespace vnscan_hairline {
namespace {

// Blits one row of a rectangle outline, trimmed to the clip rectangle. Rows above or below the
// clip are skipped.
void RowClipped(int32_t y, int32_t l, int32_t r, const vnIntRect &b, vnGBlitter *blitter) {
  if (y < b.fTop || y >= b.fBottom) return;
  vnASSERT(l < b.fRight && r > b.fLeft, "rect should have been clipped out");
  int32_t left = std::max(l, b.fLeft), right = std::min(r, b.fRight);
  vnASSERT(left < right, "bad hairrect");
  blitter->BlitH(y, left, right - left);
}

// l and r are the inclusive columns of the two sides; t and bot are the rows between the top and
// bottom edges.
void SidesClipped(int32_t l, int32_t r, int32_t t, int32_t bot, const vnIntRect &b, vnGBlitter *blitter) {
  vnASSERT(l < b.fRight && r >= b.fLeft, "bad VertInt");
  t = std::max(t, b.fTop);
  bot = std::min(bot, b.fBottom);
  if (t >= bot) return;
  // Each side is drawn only if its column lies inside the clip. When r == l (a one-pixel-wide
  // rectangle), the column is blitted once, not twice.
  bool drawLeft = l >= b.fLeft, drawRight = r < b.fRight && r != l;
  if (drawLeft) blitter->BlitRect(t, l, 1, bot - t);
  if (drawRight) blitter->BlitRect(t, r, 1, bot - t);
}

}  // namespace
}  // namespace vnscan_hairline

// Outlines the pixels from floor(left) to floor(right) inclusive, and the same for rows. With left
// 2.5 and right 5.0, l is 2 and r is 6, so w is 4.
void VNScan::HairRect(const vnRect *rect, const vnRegion *clip, vnGBlitter *blitter) {
  vnASSERT(rect != nullptr && blitter != nullptr, "bad params");
  int64_t l = vnscan_hairline::Floor(rect->fLeft), t = vnscan_hairline::Floor(rect->fTop);
  // Computed in 64 bits because Floor(...) + 1 can pass INT32_MAX. Such rectangles are dropped
  // just below.
  int64_t r = (int64_t)vnscan_hairline::Floor(rect->fRight) + 1, b = (int64_t)vnscan_hairline::Floor(rect->fBottom) + 1;
  int64_t w = r - l, h = b - t;
  vnASSERT(w >= 0 && h >= 0, "bad hairrect");
  if (w <= 0 || h <= 0 || r > INT32_MAX || b > INT32_MAX) return;
  int32_t L = (int32_t)l, T = (int32_t)t, R = (int32_t)r, B = (int32_t)b, W = (int32_t)w, Hh = (int32_t)h;
  vnIntRect bounds = {0, 0, 0, 0};
  bool isRect = false;
  if (clip) {
    if (clip->IsEmpty()) return;
    isRect = clip->GetBounds(&bounds);
    // A rectangle clip that holds the whole outline is dropped. Bounds that miss the outline mean
    // nothing is drawn.
    if (isRect && bounds.ContainsLTRB(L, T, R, B)) {
      clip = nullptr;
    } else if (bounds.fLeft >= R || bounds.fTop >= B || bounds.fRight <= L || bounds.fBottom <= T) {
      return;
    }
  }
  if (!clip) {
    // The top row comes first, the bottom row only if there are at least two rows, and the sides
    // only for the rows strictly between. No pixel is blitted twice.
    blitter->BlitH(T, L, W);
    if (Hh > 1) blitter->BlitH(B - 1, L, W);
    if (Hh > 2) {
      blitter->BlitRect(T + 1, L, 1, Hh - 2);
      if (R - 1 != L) blitter->BlitRect(T + 1, R - 1, 1, Hh - 2);
    }
    return;
  }
  if (isRect) {
    vnscan_hairline::RowClipped(T, L, R, bounds, blitter);
    if (Hh > 1) vnscan_hairline::RowClipped(B - 1, L, R, bounds, blitter);
    if (Hh > 2) vnscan_hairline::SidesClipped(L, R - 1, T + 1, B - 1, bounds, blitter);
    return;
  }
  // For a region, the top and bottom rows are trimmed to the bounds first and then split into the
  // region's pieces.
  vnscan_hairline::SpanInRegion(clip, T, std::max(L, bounds.fLeft), std::min(R, bounds.fRight), blitter);
  if (Hh > 1) vnscan_hairline::SpanInRegion(clip, B - 1, std::max(L, bounds.fLeft), std::min(R, bounds.fRight), blitter);
  if (Hh > 2) {
    // Each side is a one-column rectangle, [L, L+1) or [R-1, R), that the region clips.
    VNScan::FillRectInRegion(clip, L, T + 1, L + 1, B - 1, blitter);
    if (R - 1 != L) VNScan::FillRectInRegion(clip, R - 1, T + 1, R, B - 1, blitter);
  }
}

/* ---- paths ---------------------------------------------------------------------- */

namespace vnscan_hairline {
namespace {

/* Steps the curve record as the path fill does, one HairLine per piece. */
void HairCurve(VNScanEdge *e, const vnRegion *clip, vnGBlitter *blitter) {
  // Walks from the edge's current curve point. NextCurvePoint yields the next point and lowers
  // count, and the loop runs until count reaches zero.
  int64_t cx = e->fCurveX, cy = e->fCurveY;
  int32_t count = e->fCurveCount;
  while (count != 0) {
    int64_t nx, ny;
    e->NextCurvePoint(&count, cx, cy, &nx, &ny);
    vnPoint p0, p1;
    p0.Set((vnFixed)cx, (vnFixed)cy);
    p1.Set((vnFixed)nx, (vnFixed)ny);
    VNScan::HairLine(&p0, &p1, clip, blitter);
    cx = nx;
    cy = ny;
  }
  // Writes the end point back and zeroes fCurveCount, so the edge shows no curve pieces left.
  e->fCurveX = cx;
  e->fCurveY = cy;
  e->fCurveCount = 0;
}

}  // namespace
}  // namespace vnscan_hairline

void VNScan::HairQuad(VNScanEdge *edge, const vnRegion *clip, vnGBlitter *blitter) {
  // Quad edges carry a positive piece count and cubic edges a negative one, as the two asserts
  // show.
  vnASSERT(edge->fCurveCount >= 1, "empty quad");
  vnscan_hairline::HairCurve(edge, clip, blitter);
}

void VNScan::HairCubic(VNScanEdge *edge, const vnRegion *clip, vnGBlitter *blitter) {
  vnASSERT(edge->fCurveCount < 0, "empty cubic");
  vnscan_hairline::HairCurve(edge, clip, blitter);
}

void VNScan::HairPath(const vnPath *path, const vnRegion *clip, vnGBlitter *blitter) {
  vnThrowIfNilParam(path);
  vnThrowIfNilParam(blitter);
  if (clip && clip->IsEmpty()) return;
  // Only line, quad and cubic verbs draw here. Move, close and any other verb fall through to the
  // empty default.
  vnPath::Iter it(path, false);
  vnPoint pts[4];
  int verb;
  VNScanEdge e;
  while ((verb = it.Next(pts)) != kvnPathDone) {
    switch (verb) {
      case kvnPathLine:
        HairLine(&pts[0], &pts[1], clip, blitter);
        break;
      case kvnPathQuad: {
        vnPoint mid[3];
        // Quads with a y extremum are split in two at mid[1], a point the two halves share. Each
        // half then has a y range of its own, as SetQuadEdge expects.
        if (vnChopQuadAtYExtrema(pts, mid)) {
          vnPoint q0[3] = {pts[0], mid[0], mid[1]}, q1[3] = {mid[1], mid[2], pts[2]};
          SetQuadEdge(&e, q0);
          HairQuad(&e, clip, blitter);
          SetQuadEdge(&e, q1);
          HairQuad(&e, clip, blitter);
        } else {
          SetQuadEdge(&e, pts);
          HairQuad(&e, clip, blitter);
        }
        break;
      }
      case kvnPathCubic: {
        vnPoint dst[8];
        // n chops give n + 1 pieces. For n = 1, piece 0 is pts[0], dst[0], dst[1], dst[2] and
        // piece 1 is dst[2], dst[3], dst[4], pts[3]. For n = 0 the cubic is drawn as given.
        int n = vnChopCubicAtYExtrema(pts, dst);
        vnPoint piece[4];
        vnPoint start = pts[0];
        for (int i = 0; i <= n; i++) {
          piece[0] = start;
          if (i < n) {
            piece[1] = dst[3 * i];
            piece[2] = dst[3 * i + 1];
            piece[3] = dst[3 * i + 2];
          } else {
            // The last piece takes its controls from after the final chop point, and always ends
            // at pts[3].
            piece[1] = n ? dst[3 * n] : pts[1];
            piece[2] = n ? dst[3 * n + 1] : pts[2];
            piece[3] = pts[3];
          }
          SetCubicEdge(&e, piece);
          HairCubic(&e, clip, blitter);
          start = piece[3];
        }
        break;
      }
      default:
        break;
    }
  }
}
