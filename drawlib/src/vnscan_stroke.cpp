/*
** The stroker: offsets each contour to both sides (fOuter on the left of
** the direction of travel, fInner on the right), joins the pieces at
** corners, and closes the band with caps (open contours) or as two
** opposite contours (closed ones), so that a non-zero winding fill covers
** exactly the band.  Also the vector helpers and sized blocks of this
** family.
*/
#include "vnscan_stroke.h"

#include <cstring>

#include "vncubic.h"
#include "vngattribute.h"
#include "vnmemory.h"
#include "vnscalercontext.h"

namespace vnscan_stroke {
namespace {

const vnFixed kPi = 205887;

vnPoint Pt(vnFixed x, vnFixed y) {
  vnPoint p;
  p.Set(x, y);
  return p;
}
vnPoint Sub(const vnPoint &a, const vnPoint &b) { return Pt(w32_sub(a.fX, b.fX), w32_sub(a.fY, b.fY)); }
vnPoint Add(const vnPoint &a, const vnPoint &b) { return Pt(w32_add(a.fX, b.fX), w32_add(a.fY, b.fY)); }
// Fixed-point dot product: each product is rounded by vnFixMul, and the sum goes through w32_add.
vnFixed Dot(const vnPoint &a, const vnPoint &b) { return w32_add(vnFixMul(a.fX, b.fX), vnFixMul(a.fY, b.fY)); }
bool Tiny(const vnPoint &v) { return vnIsTinyVector(v.fX, v.fY); }
/* r times the left normal (ty, -tx) of the direction t. */
vnPoint LeftOffset(vnFixed r, const vnPoint &t) { return Pt(vnFixMul(r, t.fY), -vnFixMul(r, t.fX)); }
/* The unit direction of v, or v unchanged and false. */
bool Unit(vnPoint *v) { return vnNormalize(&v->fX, &v->fY); }

}  // namespace
}  // namespace vnscan_stroke

/* ---- vector helpers ------------------------------------------------------ */

bool vnSetVectorLength(vnFixed *x, vnFixed *y, vnFixed length) {
  // Refuses, leaving x and y unchanged, when the current length is at most length / 32768. For a
  // target of 2.0, that limit is 4 raw units.
  vnFixed len = vnVectorLength(*x, *y);
  if (len <= (length >> 15)) return false;
  /* One rounding per component (x * length / len in 64 bits) rather than
  ** a rounded scale factor: axis-aligned directions come out exact, which
  ** keeps offsets of straight edges on whole pixels. */
  *x = vnMulDiv(*x, length, len);
  *y = vnMulDiv(*y, length, len);
  return true;
}

// Returns the index of the first point that differs in direction from pts[0], with the unit
// direction in dir. It returns 0 when every point normalizes to nothing, and then dir is not
// written.
int32_t vnFindFirstDistinct(const vnPoint pts[], int32_t count, vnPoint *dir) {
  for (int32_t i = 1; i < count; i++) {
    vnPoint d = vnscan_stroke::Sub(pts[i], pts[0]);
    if (vnNormalize(&d.fX, &d.fY)) {
      *dir = d;
      return i;
    }
  }
  return 0;
}

// Cosines at or past ±1 are pinned to 0 or kPi before arc cosine is taken, and s gives only the
// sign of the result.
vnFixed vnAngleFromCos(vnFixed c, vnFixed s) {
  if (c >= vnFixed1) return 0;
  if (c <= -vnFixed1) return vnscan_stroke::kPi;
  vnFixed a = vnFixedArcCos(c);
  return s < 0 ? -a : a;
}

// Chops at t = -(A·B)/(B·B), where A is p1 - p0 and B is p0 - 2p1 + p2. For (0,0), (1,0), (0,1) in
// raw units, numer is 2 and denom is 5, so t is 26214, about 0.4.
bool vnChopQuadAtMaxCurvature(const vnPoint src[3], vnPoint dst[5]) {
  int64_t ax = (int64_t)src[1].fX - src[0].fX, ay = (int64_t)src[1].fY - src[0].fY;
  int64_t bx = (int64_t)src[0].fX - 2 * (int64_t)src[1].fX + src[2].fX;
  int64_t by = (int64_t)src[0].fY - 2 * (int64_t)src[1].fY + src[2].fY;
  /* Coordinates are below 2^32 in magnitude, so each product fits in 2^66:
  ** work in 128 bits to stay exact. */
  __int128 numer = -((__int128)ax * bx + (__int128)ay * by);
  __int128 denom = (__int128)bx * bx + (__int128)by * by;
  // Only a t strictly between 0 and 1 gives a chop. Otherwise the quad is left whole and false is
  // returned.
  if (!(numer > 0 && numer < denom)) return false;
  vnFixed t = (vnFixed)((numer << 16) / denom);
  vnASSERT(t >= 0 && t <= vnFixed1, "oops");
  // t can still round to 0 when numer × 65536 < denom, so this case is rejected after the assert.
  if (t <= 0 || t >= vnFixed1) return false;
  vnChopQuadAt(src, dst, t);
  return true;
}

// Puts a 4-byte header holding n in front of the block and returns the address just past it.
// Negative sizes, sizes too big for the header, and failed allocation all return nullptr.
void *vnSizedNew(int32_t n) {
  if (n < 0 || n > INT32_MAX - 4) return nullptr;
  uint8_t *block = (uint8_t *)vnMemory::SoftNew(n + 4);
  if (!block) return nullptr;
  std::memcpy(block, &n, 4);
  return block + 4;
}

// Steps back over the size header to free the block that was allocated.
void vnSizedDelete(void *p) {
  if (p) vnMemory::Delete((uint8_t *)p - 4);
}

// Copies min(old, n) bytes into a new block and frees the old one. If allocation fails, p is left
// untouched and still belongs to the caller.
void *vnSizedRealloc(void *p, int32_t n) {
  void *q = vnSizedNew(n);
  if (!q) return nullptr;
  if (p) {
    int32_t old;
    std::memcpy(&old, (uint8_t *)p - 4, 4);
    std::memcpy(q, p, (size_t)(old < n ? old : n));
    vnSizedDelete(p);
  }
  return q;
}

/* ---- the stroker ------------------------------------------------------------ */

vnStroker::vnStroker(vnFixed radius, vnFixed miterLimit, uint32_t flags, vnPath *dst)
    : fRadius(radius), fMiterLimit(miterLimit), fInvMiterLimit(vnFixDiv(vnFixed1, miterLimit)), fFlags(flags),
      fDst(dst) {
  // fInvMiterLimit is worked out once here and compared against each miter join. The first-point
  // fields are set by BeginContour.
  fFirstPt = fFirstNext = fFirstTangent = vnscan_stroke::Pt(0, 0);
}

vnStroker::~vnStroker() {}

// Starts both sides at the first point, offset by the radius along the left normal. It remembers
// the first point, the first distinct point and the tangent, for the closing join and the start
// cap. It fails when all points coincide.
bool vnStroker::BeginContour(const vnPoint pts[], int32_t count, vnPoint *t) {
  vnPoint u;
  int32_t i = vnFindFirstDistinct(pts, count, &u);
  if (i == 0) return false;
  fFirstPt = pts[0];
  fFirstNext = pts[i];
  fFirstTangent = *t = u;
  vnPoint off = vnscan_stroke::LeftOffset(fRadius, u);
  fOuter.MoveToPoint(vnscan_stroke::Add(pts[0], off));
  fInner.MoveToPoint(vnscan_stroke::Sub(pts[0], off));
  return true;
}

// Ends both sides at p1 moved by the radius to either side. A tiny tangent adds nothing.
void vnStroker::StrokeLine(const vnPoint &t, const vnPoint &p1) {
  if (vnscan_stroke::Tiny(t)) return;
  vnPoint off = vnscan_stroke::LeftOffset(fRadius, t);
  fOuter.LineToPoint(vnscan_stroke::Add(p1, off));
  fInner.LineToPoint(vnscan_stroke::Sub(p1, off));
}

// Turns from the tangent in *t to the new segment's tangent, which is stored in *t even when no
// join geometry is added. mode is the previous segment's point count, and count is the new one's.
bool vnStroker::Join(const vnPoint &p, const vnPoint pts[], int32_t count, vnPoint *t, int32_t mode) {
  vnPoint t1 = *t, t2;
  if (vnFindFirstDistinct(pts, count, &t2) == 0) return false;
  *t = t2;
  vnFixed dot = vnscan_stroke::Dot(t1, t2);
  // Within 8/65536 of straight on, no corner is added.
  if (dot > 65528) return true; /* straight on */
  vnFixed cross;
  // A near U-turn is pinned to dot -1 and cross 0, so it takes the clockwise branch.
  if (dot < -65528) {
    dot = -vnFixed1;
    cross = 0;
  } else {
    cross = w32_sub(vnFixMul(t1.fX, t2.fY), vnFixMul(t1.fY, t2.fX));
  }
  bool right = cross >= 0; /* turning clockwise on screen: the left side is outside */
  // The side on the outside of the turn gets the join shape. The other side gets only a single
  // point at p minus the offset, and the non-zero fill covers the overlap there.
  vnPath *outer = right ? &fOuter : &fInner;
  vnPath *inner = right ? &fInner : &fOuter;
  vnPoint offset = vnscan_stroke::LeftOffset(fRadius, t2);
  if (!right) offset = vnscan_stroke::Pt(-offset.fX, -offset.fY);
  if (cross > vnFixed1) cross = vnFixed1;
  if (cross < -vnFixed1) cross = -vnFixed1;
  vnPoint corner = vnscan_stroke::Add(p, offset);

  // The round join sweeps from the old side normal to the new one about p and ends exactly at
  // corner.
  if (fFlags & kStrokeFlag_RoundJoin) {
    vnPoint a = right ? vnscan_stroke::Pt(t1.fY, -t1.fX) : vnscan_stroke::Pt(-t1.fY, t1.fX);
    vnPoint b = right ? vnscan_stroke::Pt(t2.fY, -t2.fX) : vnscan_stroke::Pt(-t2.fY, t2.fX);
    vnFixed sweep = vnAngleFromCos(vnscan_stroke::Dot(a, b), right ? vnFixed1 : -vnFixed1);
    vnFixed start = vnAngleFromCos(a.fX, a.fY);
    AddArc(outer, p, start, sweep, corner);
  } else if (fFlags & kStrokeFlag_BevelJoin) {
    outer->LineToPoint(corner);
  } else {
    vnPoint m;
    vnFixed s = 0;
    bool miter = false;
    // For shallow turns, m is the sum of the two normals, and k takes the sign of the turn. The
    // miter is kept only while |k| exceeds 1/miterLimit.
    if (dot >= 57344) {
      m = vnscan_stroke::Pt(w32_add(t1.fY, t2.fY), w32_sub(-t1.fX, t2.fX));
      vnFixed k = (vnFixed)(vnFracSqrt((uint32_t)(w32_add(dot, vnFixed1) >> 1)) >> 7);
      if (cross < 0) k = -k;
      if (fInvMiterLimit < (k < 0 ? -k : k)) {
        s = vnFixMul(vnVectorLength(m.fX, m.fY), k);
        miter = s != 0;
      }
    } else {
      // For sharper turns, m is the difference of the tangents. The miter is kept while |m|² ×
      // 65536 stays under (cross × miterLimit)².
      m = vnscan_stroke::Sub(t1, t2);
      if (cross < 0) cross = -cross;
      int64_t mm = (int64_t)vnFixMul(m.fX, m.fX) + vnFixMul(m.fY, m.fY);
      int64_t cl = ((int64_t)cross * fMiterLimit + 0x8000) >> 16;
      if ((mm << 16) < cl * cl) {
        s = cross;
        miter = s != 0;
      }
    }
    if (miter) {
      // The miter tip is p plus m scaled by radius / s. It lies on both offset lines.
      vnFixed scale = vnFixDiv(fRadius, s);
      m = vnscan_stroke::Add(p, vnscan_stroke::Pt(vnFixMul(m.fX, scale), vnFixMul(m.fY, scale)));
      // After a line (mode 2), the tip replaces that line's end point, which is still collinear.
      if (mode == 2)
        outer->SetLastPoint(m.fX, m.fY);
      else
        outer->LineToPoint(m);
      // A following curve starts from corner, so corner is added. A following line runs on from
      // the tip along its own offset line.
      if (count >= 3) outer->LineToPoint(corner);
    } else {
      outer->LineToPoint(corner);
    }
  }
  inner->LineToPoint(vnscan_stroke::Sub(p, offset));
  return true;
}

// Uses n = ceil(4|sweep| / kPi) quad pieces, at most 4. For a sweep of kPi/2, n is 2. Each control
// point sits at a piece's middle angle at radius / cos(half). The on-curve points are midpoints of
// neighboring controls, and the last piece ends at end. The path must already be at the arc's
// start.
void vnStroker::AddArc(vnPath *path, const vnPoint &o, vnFixed start, vnFixed sweep, const vnPoint &end) {
  vnFixed mag = sweep < 0 ? -sweep : sweep;
  vnASSERT(mag <= vnscan_stroke::kPi, "sweep too big");
  int32_t n = vnFixedCeilFixed(vnFixDiv(4 * mag, vnscan_stroke::kPi)) >> 16;
  vnASSERT(n >= 0 && n <= 4, "bad sweep count");
  if (n == 0) return;
  vnFixed step = sweep / n, half = step >> 1;
  vnFixed scale = vnFixDiv(fRadius, vnFixedCos(half));
  vnPoint q[4];
  for (int32_t i = 0; i < n; i++) {
    vnFixed angle = w32_add(w32_add(start, half), w32_mul(i, step));
    q[i] = vnscan_stroke::Add(o, vnscan_stroke::Pt(vnFixMul(scale, vnFixedCos(angle)), vnFixMul(scale, vnFixedSin(angle))));
  }
  for (int32_t i = 0; i < n - 1; i++) path->QuadToPoint(q[i], vnMidPoint(q[i], q[i + 1]));
  path->QuadToPoint(q[n - 1], end);
}

// Draws the cap across the band from the side at p - (ny, -nx) to back. The cap bulges against d,
// so at the end of a contour d is passed reversed.
void vnStroker::Cap(const vnPoint &p, const vnPoint &d, bool moveFirst) {
  vnFixed nx = vnFixMul(fRadius, d.fX), ny = vnFixMul(fRadius, d.fY);
  if (moveFirst) fDst->MoveTo(w32_sub(p.fX, ny), w32_add(p.fY, nx));
  vnPoint back = vnscan_stroke::Pt(w32_add(p.fX, ny), w32_sub(p.fY, nx));
  if (fFlags & kStrokeFlag_RoundCap) {
    AddArc(fDst, p, vnAngleFromCos(-d.fY, d.fX), vnscan_stroke::kPi, back);
  } else if (fFlags & kStrokeFlag_SquareCap) {
    // Square cap: both corners are pushed a radius backward along d before reaching back.
    fDst->LineTo(w32_sub(w32_sub(p.fX, ny), nx), w32_sub(w32_add(p.fY, nx), ny));
    fDst->LineTo(w32_sub(w32_add(p.fX, ny), nx), w32_sub(w32_sub(p.fY, nx), ny));
    fDst->LineToPoint(back);
  } else {
    fDst->LineToPoint(back);
  }
}

// Builds one closed contour from the start cap, the outer side forward, the end cap and the inner
// side reversed.
void vnStroker::FinishOpen(const vnPoint &e, const vnPoint &t) {
  Cap(fFirstPt, fFirstTangent, true);
  fDst->ExtendWith(fOuter);
  Cap(e, vnscan_stroke::Pt(-t.fX, -t.fY), false);
  fDst->ExtendWithReversed(fInner);
  fDst->Close();
  fOuter.Reset();
  fInner.Reset();
}

// Joins the last segment back to the first through the saved pair. The outer side is emitted as
// one closed contour and the inner side reversed as a second, so non-zero winding fills only the
// band.
void vnStroker::FinishClosed(vnPoint *t, int32_t mode) {
  vnPoint pair[2] = {fFirstPt, fFirstNext};
  Join(fFirstPt, pair, 2, t, mode);
  fOuter.Close();
  fDst->AddPath(fOuter);
  fOuter.Reset();
  vnPoint last;
  if (fInner.CountPoints() > 0 && fInner.GetLastPoint(&last)) {
    fDst->MoveToPoint(last);
    fDst->ExtendWithReversed(fInner);
    fDst->Close();
  }
  fInner.Reset();
}

// A control point on top of an end point makes the quad a line. Otherwise the quad is split until
// each piece turns little, and then offset as one quad per side.
void vnStroker::StrokeQuad(vnPoint *t, const vnPoint p[3], int32_t depth) {
  vnPoint a = *t;
  if (vnscan_stroke::Tiny(vnscan_stroke::Sub(p[1], p[0])) || vnscan_stroke::Tiny(vnscan_stroke::Sub(p[2], p[1]))) {
    StrokeLine(*t, p[2]);
    vnPoint d = vnscan_stroke::Sub(p[2], p[0]);
    if (vnscan_stroke::Unit(&d)) *t = d;
    return;
  }
  vnPoint b = vnscan_stroke::Sub(p[2], p[1]);
  vnscan_stroke::Unit(&b);
  vnFixed dot = vnscan_stroke::Dot(a, b);
  vnPoint tmp[5];
  // Once, at the top level, a very sharp quad is cut at its point of greatest curvature before any
  // halving.
  if (depth == 0 && dot < -57344 && vnChopQuadAtMaxCurvature(p, tmp)) {
    StrokeQuad(t, tmp, 1);
    StrokeQuad(t, tmp + 2, 1);
    return;
  }
  // Halves at t = 0.5 with midpoints while the turn is still large, to at most depth 7.
  if (depth <= 6 && dot < 46332) {
    vnPoint m01 = vnMidPoint(p[0], p[1]), m12 = vnMidPoint(p[1], p[2]);
    tmp[0] = p[0];
    tmp[1] = m01;
    tmp[2] = vnMidPoint(m01, m12);
    tmp[3] = m12;
    tmp[4] = p[2];
    StrokeQuad(t, tmp, depth + 1);
    StrokeQuad(t, tmp + 2, depth + 1);
    return;
  }
  *t = b;
  // The control offset is the sum of the start and end left normals, scaled to the radius.
  vnPoint m = vnscan_stroke::Pt(w32_add(a.fY, b.fY), w32_neg(w32_add(a.fX, b.fX)));
  if (!vnSetVectorLength(&m.fX, &m.fY, fRadius)) {
    vnDebugMessage("|b| == 0 ???", 0);
    return;
  }
  vnPoint off = vnscan_stroke::LeftOffset(fRadius, b);
  fOuter.QuadToPoint(vnscan_stroke::Add(p[1], m), vnscan_stroke::Add(p[2], off));
  fInner.QuadToPoint(vnscan_stroke::Sub(p[1], m), vnscan_stroke::Sub(p[2], off));
}

// Nearly flat cubics become lines. Others are halved at t = 0.5 until both the entry turn and the
// inner turn are small, to at most depth 9. Each piece is then offset by moving its controls along
// the summed normals.
void vnStroker::StrokeCubic(vnPoint *t, const vnPoint p[4], int32_t depth) {
  bool tiny01 = vnscan_stroke::Tiny(vnscan_stroke::Sub(p[1], p[0])), tiny32 = vnscan_stroke::Tiny(vnscan_stroke::Sub(p[3], p[2]));
  if (depth <= 8 && tiny01 && tiny32) {
    StrokeLine(*t, p[3]);
    return;
  }
  vnPoint a = *t;
  // A degenerate first handle takes its start tangent from p2 - p0 instead.
  if (tiny01) {
    vnPoint d = vnscan_stroke::Sub(p[2], p[0]);
    if (vnscan_stroke::Unit(&d)) a = d;
  }
  vnPoint d1 = vnscan_stroke::Sub(p[2], p[1]);
  // A degenerate last handle takes its end tangent from p3 - p1.
  vnPoint d2 = tiny32 ? vnscan_stroke::Sub(p[3], p[1]) : vnscan_stroke::Sub(p[3], p[2]);
  bool split = false;
  if (vnscan_stroke::Tiny(d1)) {
    split = depth <= 8;
  } else {
    vnscan_stroke::Unit(&d1);
    vnscan_stroke::Unit(&d2);
    split = depth <= 8 && !(vnscan_stroke::Dot(a, d1) >= 43690 && vnscan_stroke::Dot(d1, d2) >= 43690);
  }
  if (split) {
    vnASSERT(depth < 10, "too many recurse");
    vnPoint tmp[7];
    vnChopCubicAt(p, tmp, 0x8000);
    StrokeCubic(t, tmp, depth + 1);
    StrokeCubic(t, tmp + 3, depth + 1);
    return;
  }
  *t = d2;
  vnPoint m1 = vnscan_stroke::Pt(w32_add(a.fY, d1.fY), w32_neg(w32_add(a.fX, d1.fX)));
  vnPoint m2 = vnscan_stroke::Pt(w32_add(d1.fY, d2.fY), w32_neg(w32_add(d1.fX, d2.fX)));
  if (!vnSetVectorLength(&m1.fX, &m1.fY, fRadius) || !vnSetVectorLength(&m2.fX, &m2.fY, fRadius)) return;
  vnPoint off = vnscan_stroke::LeftOffset(fRadius, d2);
  fOuter.CurveToPoint(vnscan_stroke::Add(p[1], m1), vnscan_stroke::Add(p[2], m2), vnscan_stroke::Add(p[3], off));
  fInner.CurveToPoint(vnscan_stroke::Sub(p[1], m1), vnscan_stroke::Sub(p[2], m2), vnscan_stroke::Sub(p[3], off));
}

// Sends each source contour through BeginContour, Join and the segment strokers, and finishes it
// with caps or a closing join. The reserves, three points per source point on each side, are
// skipped when they would overflow.
void vnStroker::Stroke(const vnPath *src) {
  int32_t n = src->CountPoints();
  int64_t room = (int64_t)n * 3;
  if (room < INT32_MAX / 2) {
    fOuter.Reserve((int32_t)room);
    fInner.Reserve((int32_t)room);
    fDst->Reserve((int32_t)(fDst->CountPoints() + 2 * room));
  }
  vnPath::Iter iter(src, false);
  vnPoint pts[4], t = vnscan_stroke::Pt(0, 0), last = vnscan_stroke::Pt(0, 0);
  bool started = false; /* the open contour has a stroked segment */
  int32_t firstKind = 0, prevKind = 0;
  for (;;) {
    int verb = iter.Next(pts);
    if (verb == kvnPathDone) break;
    switch (verb) {
      // A move ends any pending open contour with caps before a new one starts.
      case kvnPathMove:
        if (started) FinishOpen(last, t);
        started = false;
        break;
      case kvnPathLine:
      case kvnPathQuad:
      case kvnPathCubic: {
        // A segment that adds nothing is dropped. If it is the first one, the contour has not
        // started yet, so the next segment tries again.
        int32_t count = verb; /* the segment's point count, start included */
        if (!started) {
          if (!BeginContour(pts, count, &t)) break;
          firstKind = count;
          started = true;
        } else if (!Join(pts[0], pts, count, &t, prevKind)) {
          break;
        }
        if (count == 2)
          StrokeLine(t, pts[1]);
        else if (count == 3)
          StrokeQuad(&t, pts, 0);
        else
          StrokeCubic(&t, pts, 0);
        // The segment kind becomes the next Join's mode, and its end point becomes the end cap's
        // point.
        prevKind = count;
        last = pts[count - 1];
        break;
      }
      // A close with nothing stroked adds nothing.
      case kvnPathClose:
        if (started) FinishClosed(&t, firstKind);
        started = false;
        break;
      default:
        vnASSERT(false, "frame assert failed");
    }
  }
  // A contour still open when the path ends gets its caps here.
  if (started) FinishOpen(last, t);
}

void VNScan::StrokePath(const vnPath *src, vnFixed radius, vnFixed miterLimit, uint32_t flags, vnPath *dst) {
  // A negative radius or miter limit, or a missing destination, is rejected before any stroking.
  vnThrowIfBadParam(radius < 0 || miterLimit < 0 || dst == nullptr);
  vnThrowIfNilParam(src);
  vnStroker stroker(radius, miterLimit, flags, dst);
  stroker.Stroke(src);
}

/* The scaler context strokes framed glyph outlines here. */
void vnGStrokeGlyphPath(const vnPath *src, vnFixed halfWidth, vnFixed miterLimit, uint32_t strokeFlags,
                        vnPath *dst) {
  VNScan::StrokePath(src, halfWidth, miterLimit, strokeFlags, dst);
}
