/*
** Shape builders of vnPath (rectangles, polygons, ovals, rounded
** rectangles, arcs, TrueType-style contours), the segment summary, the
** flat byte form and the temporary point buffer.
**
** Orientation: y points down, so forward shapes run clockwise on screen.
** Builders that issue several building calls check their input for
** not-a-number first, so that a bad coordinate leaves the path unchanged.
*/
#include <cstring>

#include "platform/byteorder.h"
#include "platform/wrap32.h"
#include "vnmatrix.h"
#include "vnpath.h"

// Throws on a negative count before allocating; fCount is set only after the allocation returns,
// and the destructor releases the array with delete[].
vnPointBuffer::vnPointBuffer(int32_t n) : fPoints(nullptr), fCount(0) {
  vnThrowIfBadParam(n < 0);
  fPoints = new vnPoint[(size_t)n];
  fCount = n;
}

vnPointBuffer::~vnPointBuffer() { delete[] fPoints; }

static vnPoint pu_pt(vnFixed x, vnFixed y) {
  vnPoint p;
  p.fX = x;
  p.fY = y;
  return p;
}

static void pu_check_rect(const vnRect *r) {
  vnThrowIfNaN(r->fLeft);
  vnThrowIfNaN(r->fTop);
  vnThrowIfNaN(r->fRight);
  vnThrowIfNaN(r->fBottom);
}

static void pu_check_points(int32_t count, const vnPoint pts[]) {
  for (int32_t i = 0; i < count; i++) {
    vnThrowIfNaN(pts[i].fX);
    vnThrowIfNaN(pts[i].fY);
  }
}

// Reversing lists the corners from q[3] back to q[0], so the contour starts at the last corner of
// ToQuad's order and runs the other way; AddPoly checks the points for not-a-number and closes the
// contour.
void vnPath::AddRect(const vnRect *rect, bool reverse) {
  if (rect == nullptr) return;
  vnPoint q[4];
  rect->ToQuad(q);
  if (reverse) {
    vnPoint r[4] = {q[3], q[2], q[1], q[0]};
    AddPoly(4, r, true);
  } else {
    AddPoly(4, q, true);
  }
}

void vnPath::AddPoly(int32_t count, const vnPoint pts[], bool close) {
  // A count of 1 still adds a move (and a close if asked), since LinesTo then gets zero points.
  if (count < 1 || pts == nullptr) return;
  pu_check_points(count, pts);
  MoveToPoint(pts[0]);
  LinesTo(count - 1, pts + 1);
  if (close) Close();
}

void vnPath::AddPath(const vnPath &srcRef) {
  vnPath self;
  // When the source is this path, it is first copied into self, so the loop reads a fixed copy
  // rather than the path it is appending to.
  const vnPath &src = (&srcRef == this) ? (self = srcRef) : srcRef;
  Iter it(&src, false);
  vnPoint pts[4];
  bool first = true;
  int v;
  while ((v = it.Next(pts)) != kvnPathDone) {
    if (first) {
      vnASSERT(v == kvnPathMove, "bad src in AddPath");
      first = false;
    }
    switch (v) {
      case kvnPathMove: MoveToPoint(pts[0]); break;
      // For segments Iter puts the segment's start in pts[0], so the new points begin at pts[1].
      case kvnPathLine: LineToPoint(pts[1]); break;
      case kvnPathQuad: QuadToPoint(pts[1], pts[2]); break;
      case kvnPathCubic: CurveToPoint(pts[1], pts[2], pts[3]); break;
      case kvnPathClose: Close(); break;
    }
  }
}

void vnPath::AddOval(const vnRect *rect, bool reverse) {
  if (rect == nullptr) return;
  pu_check_rect(rect);
  vnFixed l = rect->fLeft, t = rect->fTop, r = rect->fRight, b = rect->fBottom;
  vnFixed w = rect->Width(), h = rect->Height();
  vnFixed cx = rect->CenterX(), cy = rect->CenterY();
  // Both factors are fractions of 65536: dx is about 0.3536 * w, half the width times cos 45, and
  // ex about 0.2071 * w, half the width times tan 22.5; with w = 100 these give 35.36 and 20.71.
  vnFixed dx = vnFixMul(w, 23170), dy = vnFixMul(h, 23170); /* 45-degree points */
  vnFixed ex = vnFixMul(w, 13573), ey = vnFixMul(h, 13573); /* control offsets */
  vnFixed cxm = w32_sub(cx, dx), cxp = w32_add(cx, dx), cym = w32_sub(cy, dy), cyp = w32_add(cy, dy);
  // Eight quads of 45 degrees each start and end at the left middle; the forward order goes
  // through the top first, which is clockwise with y pointing down, and the reverse order goes
  // through the bottom first.
  MoveTo(l, cy);
  if (!reverse) {
    QuadTo(l, w32_sub(cy, ey), cxm, cym);
    QuadTo(w32_sub(cx, ex), t, cx, t);
    QuadTo(w32_add(cx, ex), t, cxp, cym);
    QuadTo(r, w32_sub(cy, ey), r, cy);
    QuadTo(r, w32_add(cy, ey), cxp, cyp);
    QuadTo(w32_add(cx, ex), b, cx, b);
    QuadTo(w32_sub(cx, ex), b, cxm, cyp);
    QuadTo(l, w32_add(cy, ey), l, cy);
  } else {
    QuadTo(l, w32_add(cy, ey), cxm, cyp);
    QuadTo(w32_sub(cx, ex), b, cx, b);
    QuadTo(w32_add(cx, ex), b, cxp, cyp);
    QuadTo(r, w32_add(cy, ey), r, cy);
    QuadTo(r, w32_sub(cy, ey), cxp, cym);
    QuadTo(w32_add(cx, ex), t, cx, t);
    QuadTo(w32_sub(cx, ex), t, cxm, cym);
    QuadTo(l, w32_sub(cy, ey), l, cy);
  }
  Close();
}

void vnPath::AddCircle(vnFixed cx, vnFixed cy, vnFixed radius) {
  vnThrowIfNaN(cx);
  vnThrowIfNaN(cy);
  vnThrowIfNaN(radius);
  vnFixed r = radius < 0 ? -radius : radius;
  // A radius of at most 8 adds nothing; a negative radius is used as its magnitude.
  if (r <= 8) return;
  vnRect rect;
  rect.Set(w32_sub(cx, r), w32_sub(cy, r), w32_add(cx, r), w32_add(cy, r));
  AddOval(&rect, false);
}

void vnPath::AddRoundRect(const vnRect *rect, vnFixed rx, vnFixed ry) {
  vnThrowIfNilParam(rect);
  pu_check_rect(rect);
  vnThrowIfNaN(rx);
  vnThrowIfNaN(ry);
  if (rx < 0) rx = 0;
  if (ry < 0) ry = 0;
  vnFixed w = rect->Width(), h = rect->Height();
  /* Compared with the full size: radii between half and all of it make the
  ** straight edges run backwards, and that self-crossing outline is what
  ** is drawn. */
  if (rx >= w && ry >= h) {
    AddOval(rect, false);
    return;
  }
  // Checked after the oval case, so a radius of at most 8 on either axis gives a plain rectangle.
  if (rx <= 8 || ry <= 8) {
    AddRect(rect, false);
    return;
  }
  if (rx > w) rx = w;
  if (ry > h) ry = h;
  vnFixed kx = vnFixMul(rx, 36194), ky = vnFixMul(ry, 36194); /* cubic circle constant */
  vnFixed l = rect->fLeft, t = rect->fTop, r = rect->fRight, b = rect->fBottom;
  vnFixed rmx = w32_sub(r, rx), lpx = w32_add(l, rx), tpy = w32_add(t, ry), bmy = w32_sub(b, ry);
  // The contour starts at the right end of the top edge and runs clockwise; the final LineTo
  // returns to that start before Close.
  MoveTo(rmx, t);
  CurveTo(w32_add(rmx, kx), t, r, w32_sub(tpy, ky), r, tpy);
  LineTo(r, bmy);
  CurveTo(r, w32_add(bmy, ky), w32_add(rmx, kx), b, rmx, b);
  LineTo(lpx, b);
  CurveTo(w32_sub(lpx, kx), b, l, w32_add(bmy, ky), l, bmy);
  LineTo(l, tpy);
  CurveTo(l, w32_sub(tpy, ky), w32_sub(lpx, kx), t, lpx, t);
  LineTo(rmx, t);
  Close();
}

void vnPath::AddArc(const vnRect *rect, vnFixed start, vnFixed sweep, bool wedge) {
  vnThrowIfNilParam(rect);
  pu_check_rect(rect);
  vnThrowIfNaN(start);
  vnThrowIfNaN(sweep);
  bool reversed = false;
  // A negative sweep is turned into the same arc traced from its other end, and the reversed flag
  // restores the direction after mapping.
  if (sweep < 0) {
    start = w32_add(start, sweep);
    sweep = w32_neg(sweep);
    reversed = true;
  }
  // 0x1680000 is 360 in 16.16 fixed point, so a full turn or more becomes a forward oval and start
  // is ignored.
  if (sweep >= 0x1680000) {
    AddOval(rect, false);
    return;
  }
  start = w32_rem(start, 0x1680000);
  // 0x2CFFFF is 45 degrees less one unit: a sweep of exactly 90 degrees gives 2 quads, 100 degrees
  // gives 3, and a zero sweep gives 0 and returns.
  int32_t n = ((sweep + 0x2CFFFF) >> 16) / 45; /* one quad per started 45 degrees */
  if (n == 0) return;
  vnFixed a0 = vnFixMul(start, 1143), s = vnFixMul(sweep, 1143);

  int32_t total = n + 2 + (wedge ? 1 : 0);
  vnPointBuffer buf(total);
  vnPoint *P = buf.Points();
  // On the unit circle angle zero is at the top and growing angles move toward +x. The controls
  // lie at the mid-angles with radius 1/cos(half), so the midpoint of two neighbouring controls,
  // 2*half apart, lies at radius 1 and serves as the on-curve point between them.
  P[0] = pu_pt(vnFixedSin(a0), -vnFixedCos(a0));
  vnFixed step = s / n, half = step >> 1;
  vnFixed scale = vnFixDiv(0x10000, vnFixedCos(half));
  for (int32_t i = 1; i <= n; i++) {
    vnFixed angle = a0 + half + (i - 1) * step;
    P[i] = pu_pt(vnFixMul(vnFixedSin(angle), scale), vnFixMul(-vnFixedCos(angle), scale));
  }
  P[n + 1] = pu_pt(vnFixedSin(a0 + s), -vnFixedCos(a0 + s));
  if (wedge) P[n + 2] = pu_pt(0, 0);

  // The matrix maps the unit circle onto the ellipse inscribed in rect, and the wedge point (0, 0)
  // onto its centre.
  vnFixed hw = rect->Width() >> 1, hh = rect->Height() >> 1;
  vnMatrix m;
  m.SetScale(hw, hh, 0, 0);
  m.Translate(w32_add(rect->fLeft, hw), w32_add(rect->fTop, hh));
  m.MapPoints(total, P, P, 128);

  if (reversed) {
    // Only P[0] through P[n + 1] swap; the wedge centre P[n + 2] stays last.
    for (int32_t i = 0, j = n + 1; i < j; i++, j--) {
      vnPoint tmp = P[i];
      P[i] = P[j];
      P[j] = tmp;
    }
  }
  MoveToPoint(P[0]);
  for (int32_t i = 1; i <= n; i++)
    QuadToPoint(P[i], i == n ? P[n + 1] : vnMidPoint(P[i], P[i + 1]));
  if (wedge) {
    LineToPoint(P[n + 2]);
    Close();
  }
}

void vnPath::AddQuadContour(int32_t count, const vnPoint pts[], const uint8_t onCurve[], bool close) {
  /* The decoding needs two points: with fewer there is no segment, and
  ** reading pts[1] would pass the caller's count. */
  if (count < 2 || pts == nullptr || onCurve == nullptr) return;
  pu_check_points(count, pts);
  int32_t cur = 0, next = 1;
  bool done = false, first = true;
  // next wraps to 0 at count; the walk ends once cur is back at point 0, or, for an open contour,
  // once next wraps.
  auto advance = [&]() {
    if (++next == count) {
      next = 0;
      if (!close) done = true;
    }
    if (cur == 0) done = true;
  };
  do {
    vnPoint start;
    if (onCurve[cur]) {
      start = pts[cur];
    } else if (onCurve[next]) {
      start = pts[next];
      cur = next;
      advance();
    } else {
      // Two off-curve points in a row imply an on-curve point at their midpoint, as in TrueType
      // outlines.
      start = vnMidPoint(pts[cur], pts[next]);
    }
    cur = next;
    advance();
    if (first) {
      MoveToPoint(start);
      first = false;
    }
    if (onCurve[cur]) {
      LineToPoint(pts[cur]);
    } else {
      vnPoint control = pts[cur], end;
      if (onCurve[next]) {
        end = pts[next];
        cur = next;
        advance();
      } else {
        end = vnMidPoint(pts[cur], pts[next]);
      }
      QuadToPoint(control, end);
    }
  } while (!done);
  if (close) Close();
}

uint32_t vnPath::GetSegmentMasks() const {
  // Bit 1 marks lines, 2 quads and 4 cubics; moves and closes add nothing, and an empty path gives
  // 0.
  uint32_t mask = 0;
  for (const uint8_t *v = fVerbs.Begin(), *e = fVerbs.End(); v < e; v++) {
    if (*v == kvnPathLine) mask |= 1;
    else if (*v == kvnPathQuad) mask |= 2;
    else if (*v == kvnPathCubic) mask |= 4;
  }
  return mask;
}

uint32_t vnPath::Flatten(void *buffer) const {
  uint32_t n = (uint32_t)fPoints.Count(), v = (uint32_t)fVerbs.Count();
  // An 8-byte header of counts, 8 bytes per point, one byte per verb and a 16-byte trailer; 3
  // points and 4 verbs need 24 + 4 + 24 = 52 bytes. A null buffer only asks for this size.
  uint32_t size = 8 * n + v + 24;
  if (buffer == nullptr) return size;
  uint8_t *p = (uint8_t *)buffer;
  bo_put_le32(p, n);
  bo_put_le32(p + 4, v);
  p += 8;
  for (uint32_t i = 0; i < n; i++, p += 8) {
    bo_put_le32(p, (uint32_t)fPoints[(int32_t)i].fX);
    bo_put_le32(p + 4, (uint32_t)fPoints[(int32_t)i].fY);
  }
  if (v != 0) std::memcpy(p, fVerbs.AcquireArray(), v);
  p += v;
  bo_put_le32(p, (uint32_t)fMoveTo.fX);
  bo_put_le32(p + 4, (uint32_t)fMoveTo.fY);
  bo_put_le32(p + 8, fContourPts);
  bo_put_le32(p + 12, (uint32_t)fFillRule);
  return size;
}

// Reads the layout Flatten writes, sizing both arrays from the header before copying, and leaves
// *cursor at the first byte after this path's data.
void vnPath::Unflatten(const uint8_t **cursor) {
  vnASSERT(cursor != nullptr && *cursor != nullptr, "need storage");
  const uint8_t *p = *cursor;
  int32_t n = (int32_t)bo_get_le32(p), v = (int32_t)bo_get_le32(p + 4);
  p += 8;
  fPoints.SetCount(n);
  fVerbs.SetCount(v);
  vnPoint *pts = fPoints.AcquireArray();
  for (int32_t i = 0; i < n; i++, p += 8) pts[i] = pu_pt(bo_get_le32s(p), bo_get_le32s(p + 4));
  if (v != 0) std::memcpy(fVerbs.AcquireArray(), p, (size_t)v);
  p += v;
  fMoveTo = pu_pt(bo_get_le32s(p), bo_get_le32s(p + 4));
  fContourPts = bo_get_le32(p + 8);
  fFillRule = bo_get_le32s(p + 12);
  *cursor = p + 16;
}
