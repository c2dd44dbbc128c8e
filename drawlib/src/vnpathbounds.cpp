/*
** vnPath::ComputeBounds: the control points' box, or the exact extent of
** the curves.
**
** The exact extent of a cubic is defined by the chopping the edge builders
** do: the curve is chopped at its y extrema, each piece at its x extrema
** (vnChopCubicAtYExtrema / vnChopCubicAtXExtrema, shared value forced at
** each split, pieces made monotonic), and the rounded split points, plus the
** split hull of a plain de Casteljau split at each extremum of either axis,
** make the rectangle.  path_cubic_bounds does exactly that.
**
** path_cubic_bounds_fast gives the same rectangle with far less work for
** curves whose coordinates lie below 2^28 in magnitude (4096 units).  In
** that range no difference of coordinates wraps and no product saturates,
** so every de Casteljau value stays within the range of the values it
** interpolates, and the root finding fits 64-bit arithmetic exactly.  From
** this:
**   - on an axis where both controls lie within the ends' range, nothing
**     the chopping produces leaves that range, and the ends are the bounds;
**   - the chopping's values on the other axis, or on pieces made monotonic
**     in an axis, stay within values already taken, and are not computed;
**   - the pieces are only followed in the axis that matters, from roots
**     found once per axis and splits shared between the hull and the chop.
** Curves beyond that range take path_cubic_bounds.
*/
#include <cmath>

#include "platform/wrap32.h"
#include "vncubic.h"
#include "vnpath.h"

namespace vnpathbounds {
namespace {

[[noreturn]] void bounds_bad_verb(int verb) {
  vnDebugMessage("bad verb", verb);
  vnThrowError(1, 0);
}

/* ---- the general computation ---- */

/* Unions the quadratic's pieces after chopping at the y and then the x
** extrema: the curve's exact extent in both axes. */
void path_quad_bounds(const vnPoint q[3], vnRect *r) {
  vnPoint ys[5], d[3];
  int ny = 1;
  ys[0] = q[0];
  if (vnChopQuadAtYExtrema(q, d)) {
    ys[1] = d[0];
    ys[2] = d[1];
    ys[3] = d[2];
    ny = 2;
  } else {
    ys[1] = q[1];
  }
  ys[2 * ny] = q[2];
  for (int i = 0; i < ny; i++) {
    const vnPoint *piece = ys + 2 * i;
    /* The ends always; the control point only when no x chop replaced it
    ** (an unchopped piece is monotonic in both axes). */
    r->UnionPoint(piece[0]);
    r->UnionPoint(piece[2]);
    if (vnChopQuadAtXExtrema(piece, d))
      r->GrowToInclude(3, d);
    else
      r->UnionPoint(piece[1]);
  }
}

/* The split points abc, abcd, bcd of the cubic at each of its extrema in
** one axis.  The extremum parameter has only 16 fraction bits, so the
** chopped pieces' shared value (abc) can fall short of the curve's true
** extreme by a little; the curve on either side of a split lies within the
** hull of its exact control points, and these three are the ones near the
** extreme, so including them keeps the bounds from being smaller than the
** curve. */
void path_cubic_split_hull(const vnPoint c[4], bool xAxis, vnRect *r) {
  vnFixed t[2];
  int n = xAxis ? vnFindCubicExtrema(c[0].fX, c[1].fX, c[2].fX, c[3].fX, t)
                : vnFindCubicExtrema(c[0].fY, c[1].fY, c[2].fY, c[3].fY, t);
  for (int i = 0; i < n; i++) {
    vnPoint d[7];
    vnChopCubicAt(c, d, t[i]);
    /* Only the chopped axis: in the other axis these control points may
    ** lie far off the curve. */
    for (int j = 2; j <= 4; j++) {
      if (xAxis) {
        if (d[j].fX < r->fLeft) r->fLeft = d[j].fX;
        if (d[j].fX > r->fRight) r->fRight = d[j].fX;
      } else {
        if (d[j].fY < r->fTop) r->fTop = d[j].fY;
        if (d[j].fY > r->fBottom) r->fBottom = d[j].fY;
      }
    }
  }
}

/* A piece chopped at the extrema of both axes is monotonic in both, so its
** ends bound it; its control points may still overshoot (a monotonic cubic
** can have controls beyond its ends) and are left out. */
void path_cubic_bounds(const vnPoint c[4], vnRect *r) {
  path_cubic_split_hull(c, false, r);
  path_cubic_split_hull(c, true, r);
  vnPoint ys[10], xs[10];
  ys[0] = c[0];
  int ny = vnChopCubicAtYExtrema(c, ys + 1);
  if (ny == 0) {
    ys[1] = c[1];
    ys[2] = c[2];
  }
  ys[3 * ny + 3] = c[3];
  for (int i = 0; i <= ny; i++) {
    const vnPoint *piece = ys + 3 * i;
    r->UnionPoint(piece[0]);
    r->UnionPoint(piece[3]);
    int nx = vnChopCubicAtXExtrema(piece, xs);
    for (int k = 1; k <= nx; k++) r->UnionPoint(xs[3 * k - 1]);
  }
}

/* ---- the same rectangle for coordinates below 2^28 ---- */

const vnFixed kFastLimit = 0x10000000;

/* The helpers below are small and called from few places; left to itself
** the compiler keeps several out of line in a unity build, and passing
** their arrays and splits through memory then costs a third of the
** time. */
#if defined(__GNUC__)
#define FB_INLINE inline __attribute__((always_inline))
#else
#define FB_INLINE inline
#endif

/* The range a set of values spans on one axis. */
struct Span {
  vnFixed lo, hi;
  void Take(vnFixed v) {
    if (v < lo) lo = v;
    if (v > hi) hi = v;
  }
  bool Holds(vnFixed v) const { return (lo <= v) & (v <= hi); }
};

/* vnFixedInterp for |b - a| < 2^31: no wrap, and t * (b - a) / 2^16 fits. */
FB_INLINE vnFixed fb_lerp(vnFixed a, vnFixed b, vnFixed t) {
  return a + (vnFixed)(((int64_t)t * (b - a) + 0x8000) >> 16);
}

/* vnFixDiv(n, d) for 0 < n < d: floor((n * 2^16 + d / 2) / d).  The
** dividend is below 2^48 and the divisor below 2^31, both exact in double;
** a quotient that is not a whole number lies at least 1/d (over 2^-31)
** from the next one, far beyond the rounding of a quotient below 2^17
** (2^-36), so truncating the rounded quotient gives the exact floor. */
FB_INLINE vnFixed fb_unit_quotient(vnFixed n, vnFixed d) {
  return (vnFixed)((double)(((int64_t)n << 16) + (d >> 1)) / (double)d);
}

/* vnValidUnitDivide for a numerator other than 0x80000000 (all that the
** range of this path produces). */
FB_INLINE int fb_unit_divide(vnFixed numer, vnFixed denom, vnFixed *out) {
  if (numer < 0) {
    numer = w32_neg(numer);
    denom = w32_neg(denom);
  }
  if ((denom <= numer) | (numer == 0)) return 0;
  vnFixed r = fb_unit_quotient(numer, denom);
  if ((uint32_t)r - 1 >= 0xFFFFu) return 0; /* outside 1 .. 0xFFFF */
  *out = r;
  return 1;
}

/* Floor of the square root of v < 2^63, held to 0x7FFFFFFF (the root of
** vnFindUnitQuadRoots); the estimate is corrected to the exact integer. */
FB_INLINE int32_t fb_sqrt(uint64_t v) {
  uint64_t q = (uint64_t)std::sqrt((double)(int64_t)v);
  /* At most one of the two holds. */
  q = q - (q * q > v) + ((q + 1) * (q + 1) <= v);
  return q >= 0x80000000u ? 0x7FFFFFFF : (int32_t)q;
}

/* vnFindCubicExtrema for |z| < 2^28.  The coefficients then stay below
** 2^31 in magnitude (|a|, |b| <= 8 * (2^28 - 1), |c| < 2^29), the
** discriminant below 2^63, and the two-word products of vnWide are exact:
** the same arithmetic in plain 64 bits. */
FB_INLINE int fb_extrema(const vnFixed z[4], vnFixed t[2]) {
  vnFixed z0 = z[0], z1 = z[1], z2 = z[2], z3 = z[3];
  bool up = (z0 <= z1) & (z1 <= z2) & (z2 <= z3), down = (z0 >= z1) & (z1 >= z2) & (z2 >= z3);
  if (up | down) return 0;
  vnFixed A2 = z0 + 3 * (z2 - z1) - z3;
  vnFixed A1 = 2 * (2 * z1 - z0 - z2);
  vnFixed A0 = z0 - z1;
  if (A2 == 0) return fb_unit_divide(-A0, A1, t);
  int64_t disc = (int64_t)A1 * A1 - 4 * ((int64_t)A2 * A0);
  if (disc < 0) return 0;
  int32_t s = fb_sqrt((uint64_t)disc);
  if (s == 0) return fb_unit_divide(-A1, w32_shl(A2, 1), t);
  int64_t signedS = A1 < 0 ? -(int64_t)s : (int64_t)s;
  int64_t q = -(((int64_t)A1 + signedS) >> 1);
  vnFixed Q = (vnFixed)(uint32_t)q;
  if (Q == 0) return 0;
  int n = fb_unit_divide(Q, A2, t);
  n += fb_unit_divide(A0, Q, t + n);
  return vnOrderUnitRoots(t, n);
}

/* One axis of a de Casteljau split at t. */
struct Split {
  vnFixed ab, bc, cd, abc, bcd, abcd;
};

FB_INLINE Split fb_split(const vnFixed z[4], vnFixed t) {
  Split s;
  s.ab = fb_lerp(z[0], z[1], t);
  s.bc = fb_lerp(z[1], z[2], t);
  s.cd = fb_lerp(z[2], z[3], t);
  s.abc = fb_lerp(s.ab, s.bc, t);
  s.bcd = fb_lerp(s.bc, s.cd, t);
  s.abcd = fb_lerp(s.abc, s.bcd, t);
  return s;
}

/* The value the chopper shares at a split on its own axis (see
** cub_flat_value in vncubic.cpp). */
FB_INLINE vnFixed fb_flat(const Split &s) {
  vnFixed flat = s.abc;
  vnFixed up = flat, down = flat;
  up = s.ab > up ? s.ab : up;
  up = s.cd > up ? s.cd : up;
  down = s.ab < down ? s.ab : down;
  down = s.cd < down ? s.cd : down;
  return (int64_t)s.ab + s.cd < 2 * (int64_t)flat ? up : down;
}

/* The parameter of the second split, on the rest left by the first. */
FB_INLINE vnFixed fb_second_t(const vnFixed t[2]) { return fb_unit_quotient(t[1] - t[0], 0x10000 - t[0]); }

/* The shared values where the chopper splits the cubic z at its own
** extrema t (n of them): the first split's flat value, then the second
** split's, which is made on the rest (flat, flat, cd, z3). */
FB_INLINE void fb_chop_flats(const vnFixed z[4], const Split &first, const vnFixed t[2], int n, Span *span) {
  vnFixed flat = fb_flat(first);
  span->Take(flat);
  if (n == 2) {
    vnFixed rest[4] = {flat, flat, first.cd, z[3]};
    span->Take(fb_flat(fb_split(rest, fb_second_t(t))));
  }
}

/* The x extent the chopper adds for one piece of the y chop: its flat
** values at its own x extrema.  Those lie within the piece's controls, so a
** piece whose controls are already covered adds nothing. */
FB_INLINE void fb_piece_flats(const vnFixed p[4], Span *span) {
  if (span->Holds(p[1]) && span->Holds(p[2])) return;
  vnFixed t[2];
  int n = fb_extrema(p, t);
  if (n > 0) fb_chop_flats(p, fb_split(p, t[0]), t, n, span);
}

/* The split hull of one axis at a root: abc, abcd and bcd. */
FB_INLINE void fb_take_hull(const Split &s, Span *span) {
  span->Take(s.abc);
  span->Take(s.abcd);
  span->Take(s.bcd);
}

FB_INLINE bool fb_in_box(const vnFixed z[4]) {
  vnFixed lo = z[0] < z[3] ? z[0] : z[3], hi = z[0] < z[3] ? z[3] : z[0];
  return (lo <= z[1]) & (z[1] <= hi) & (lo <= z[2]) & (z[2] <= hi);
}

/* |z| < kFastLimit for all four, as one test on offset values. */
FB_INLINE bool fb_fits(const vnFixed z[4]) {
  const uint32_t off = (uint32_t)kFastLimit - 1, span = 2 * (uint32_t)kFastLimit - 1;
  return ((uint32_t)z[0] + off < span) & ((uint32_t)z[1] + off < span) & ((uint32_t)z[2] + off < span) &
         ((uint32_t)z[3] + off < span);
}

/* The y extent beyond the ends: the split hulls at the y extrema and the
** chopper's flat values there.  When y has no extrema the pieces are the
** whole, unclamped curve, and the y of its x split points count too. */
FB_INLINE void fb_y_extent(const vnFixed y[4], const vnFixed ty[2], int ny, const vnFixed tx[2], int nx, Span *span) {
  if (ny > 0) {
    Split s0 = fb_split(y, ty[0]);
    fb_take_hull(s0, span);
    if (ny == 2) fb_take_hull(fb_split(y, ty[1]), span);
    fb_chop_flats(y, s0, ty, ny, span);
    return;
  }
  if (nx == 0) return;
  Split s0 = fb_split(y, tx[0]);
  span->Take(s0.abcd);
  if (nx == 2) {
    vnFixed rest[4] = {s0.abcd, s0.bcd, s0.cd, y[3]};
    span->Take(fb_split(rest, fb_second_t(tx)).abcd);
  }
}

/* The x extent beyond the ends: the split hulls at the x extrema, the x of
** the y split points, and the flat values of each y piece's x chop. */
FB_INLINE void fb_x_extent(const vnFixed x[4], const vnFixed ty[2], int ny, const vnFixed tx[2], int nx, Span *span) {
  Split h0;
  if (nx > 0) {
    h0 = fb_split(x, tx[0]);
    fb_take_hull(h0, span);
    if (nx == 2) fb_take_hull(fb_split(x, tx[1]), span);
  }
  if (ny == 0) {
    /* One piece, the curve itself: its x chop is at the same roots. */
    if (nx > 0) fb_chop_flats(x, h0, tx, nx, span);
    return;
  }
  Split s0 = fb_split(x, ty[0]);
  span->Take(s0.abcd);
  vnFixed p0[4] = {x[0], s0.ab, s0.abc, s0.abcd};
  if (ny == 1) {
    vnFixed p1[4] = {s0.abcd, s0.bcd, s0.cd, x[3]};
    fb_piece_flats(p0, span);
    fb_piece_flats(p1, span);
    return;
  }
  vnFixed rest[4] = {s0.abcd, s0.bcd, s0.cd, x[3]};
  Split s1 = fb_split(rest, fb_second_t(ty));
  span->Take(s1.abcd);
  vnFixed p1[4] = {s0.abcd, s1.ab, s1.abc, s1.abcd};
  vnFixed p2[4] = {s1.abcd, s1.bcd, s1.cd, x[3]};
  fb_piece_flats(p0, span);
  fb_piece_flats(p1, span);
  fb_piece_flats(p2, span);
}

/* The bounds of the cubic c grown into r (which holds c[0] already). */
void path_cubic_bounds_fast(const vnPoint c[4], vnRect *r) {
  vnFixed x[4] = {c[0].fX, c[1].fX, c[2].fX, c[3].fX};
  vnFixed y[4] = {c[0].fY, c[1].fY, c[2].fY, c[3].fY};
  if (!((int)fb_fits(x) & (int)fb_fits(y))) {
    path_cubic_bounds(c, r);
    return;
  }
  Span sx = {r->fLeft, r->fRight}, sy = {r->fTop, r->fBottom};
  sx.Take(x[0]);
  sx.Take(x[3]);
  sy.Take(y[0]);
  sy.Take(y[3]);
  bool inX = fb_in_box(x), inY = fb_in_box(y);
  if (!inX || !inY) {
    vnFixed tx[2], ty[2];
    int ny = fb_extrema(y, ty);
    /* x's roots serve the x extent, and the y extent of a curve without y
    ** extrema. */
    int nx = fb_extrema(x, tx);
    if (!inY) fb_y_extent(y, ty, ny, tx, nx, &sy);
    if (!inX) fb_x_extent(x, ty, ny, tx, nx, &sx);
  }
  r->Set(sx.lo, sy.lo, sx.hi, sy.hi);
}

}  // namespace
}  // namespace vnpathbounds

#undef FB_INLINE

/* The exact form walks the verbs as vnPath::Iter does without forced
** closes: a segment starts at the last point ((0, 0) before any move), a
** close returns to the contour's start, and the rectangle starts at the
** first verb's first point. */
void vnPath::ComputeBounds(vnRect *rect, bool exact) const {
  if (rect == nullptr) return;
  int32_t count = fPoints.Count();
  if (count == 0) {
    rect->Set(0, 0, 0, 0);
    return;
  }
  const vnPoint *pts = fPoints.AcquireArray();
  if (!exact) {
    rect->SetBounds(count, pts);
    return;
  }
  const vnPoint *ptStop = pts + count;
  vnPoint seg[4], moveTo;
  moveTo.Set(0, 0);
  seg[0] = moveTo;
  bool first = true;
  for (const uint8_t *v = fVerbs.Begin(), *vStop = fVerbs.End(); v < vStop; v++) {
    int verb = (int8_t)*v;
    int n = verb == kvnPathMove || verb == kvnPathLine ? 1 : verb == kvnPathQuad ? 2 : verb == kvnPathCubic ? 3 : 0;
    if (n == 0 && verb != kvnPathClose) vnpathbounds::bounds_bad_verb(verb);
    /* A path read from storage may hold fewer points than its verbs use. */
    if (ptStop - pts < n) break;
    if (first) {
      const vnPoint &p = verb == kvnPathMove ? pts[0] : seg[0];
      rect->Set(p.fX, p.fY, p.fX, p.fY);
      first = false;
    }
    switch (verb) {
      case kvnPathMove:
        seg[0] = moveTo = pts[0];
        rect->UnionPoint(moveTo);
        break;
      case kvnPathLine:
        rect->UnionPoint(pts[0]);
        seg[0] = pts[0];
        break;
      case kvnPathQuad:
        seg[1] = pts[0];
        seg[2] = pts[1];
        vnpathbounds::path_quad_bounds(seg, rect);
        seg[0] = seg[2];
        break;
      case kvnPathCubic:
        seg[1] = pts[0];
        seg[2] = pts[1];
        seg[3] = pts[2];
        vnpathbounds::path_cubic_bounds_fast(seg, rect);
        seg[0] = seg[3];
        break;
      default: /* close: the closing line ends at the contour's start */
        rect->UnionPoint(moveTo);
        seg[0] = moveTo;
        break;
    }
    pts += n;
  }
  if (first) rect->Set(0, 0, 0, 0); /* points without verbs */
}
