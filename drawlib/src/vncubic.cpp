/*
** Curve evaluation and subdivision.  Differences of coordinates go through
** the 32-bit wrap helpers: a hostile outline must not reach undefined
** behaviour, and for every coordinate the library produces the differences
** fit.
*/
#include "vncubic.h"

#include <cmath>

#include "platform/wrap32.h"

vnFixed vnFixedInterp(vnFixed a, vnFixed b, vnFixed t) {
  return w32_add(a, vnFixMul(t, w32_sub(b, a)));
}

int vnValidUnitDivide(vnFixed numer, vnFixed denom, vnFixed *out) {
  if (numer < 0) {
    numer = w32_neg(numer);
    denom = w32_neg(denom);
  }
  if (denom <= numer || numer == 0) return 0;
  vnFixed r = vnFixDiv(numer, denom);
  if (r < 1 || r >= 0x10000) return 0;
  *out = r;
  return 1;
}

/* vnWide::Sqrt of a non-negative value (the floor of its square root,
** held to 0x7FFFFFFF), from the floating-point root corrected to the exact
** integer: double has 53 bits, so the estimate is off by at most one or
** two, and the bitwise method costs a step per bit pair. */
static int32_t cub_wide_sqrt(const vnWide &w) {
  uint64_t v = (uint64_t)w.Value();
  uint64_t q = (uint64_t)std::sqrt((double)v);
  while ((unsigned __int128)q * q > v) q--;
  while ((unsigned __int128)(q + 1) * (q + 1) <= v) q++;
  return q >= 0x80000000u ? 0x7FFFFFFF : (int32_t)q;
}

int vnFindUnitQuadRoots(vnFixed A2, vnFixed A1, vnFixed A0, vnFixed roots[2]) {
  if (A2 == 0) return vnValidUnitDivide(w32_neg(A0), A1, roots);

  /* R = A1^2 - 4 A2 A0 in 64 bits; like the target's vnWide arithmetic it
  ** wraps rather than overflows (the inputs come from 16.16 coordinates). */
  vnWide r, ac;
  r.Mul(A1, A1);
  ac.Mul(A2, A0);
  ac.ShiftLeft(2);
  r.Sub(ac);
  if (r.IsNeg()) return 0;
  int32_t s = cub_wide_sqrt(r);
  if (s == 0) return vnValidUnitDivide(w32_neg(A1), w32_shl(A2, 1), roots);

  int64_t q = (A1 < 0) ? -(((int64_t)A1 - s) >> 1) : -(((int64_t)A1 + s) >> 1);
  vnFixed Q = (vnFixed)(uint32_t)q;
  if (Q == 0) return 0;
  int n = vnValidUnitDivide(Q, A2, roots);
  n += vnValidUnitDivide(A0, Q, roots + n);
  return vnOrderUnitRoots(roots, n);
}

int vnFindCubicExtrema(vnFixed z0, vnFixed z1, vnFixed z2, vnFixed z3, vnFixed t[2]) {
  if ((z0 <= z1 && z1 <= z2 && z2 <= z3) || (z0 >= z1 && z1 >= z2 && z2 >= z3)) return 0;
  /* The derivative's coefficients, negated and divided by 3. */
  vnFixed a = w32_sub(w32_add(z0, w32_mul(3, w32_sub(z2, z1))), z3);
  vnFixed b = w32_mul(2, w32_sub(w32_sub(w32_mul(2, z1), z0), z2));
  vnFixed c = w32_sub(z0, z1);
  return vnFindUnitQuadRoots(a, b, c, t);
}

bool vnFindQuadExtrema(vnFixed z0, vnFixed z1, vnFixed z2, vnFixed *t) {
  return vnValidUnitDivide(w32_sub(z0, z1), w32_add(w32_sub(z0, w32_mul(2, z1)), z2), t) > 0;
}

static vnPoint cub_interp(const vnPoint &a, const vnPoint &b, vnFixed t) {
  vnPoint r;
  r.fX = vnFixedInterp(a.fX, b.fX, t);
  r.fY = vnFixedInterp(a.fY, b.fY, t);
  return r;
}

void vnChopCubicAt(const vnPoint src[4], vnPoint dst[7], vnFixed t) {
  vnASSERT(t > 0 && t < 0x10000, "bad t");
  vnPoint ab = cub_interp(src[0], src[1], t), bc = cub_interp(src[1], src[2], t);
  vnPoint cd = cub_interp(src[2], src[3], t);
  vnPoint abc = cub_interp(ab, bc, t), bcd = cub_interp(bc, cd, t);
  vnPoint abcd = cub_interp(abc, bcd, t);
  vnPoint p3 = src[3];
  dst[0] = src[0];
  dst[1] = ab;
  dst[2] = abc;
  dst[3] = abcd;
  dst[4] = bcd;
  dst[5] = cd;
  dst[6] = p3;
}

void vnChopQuadAt(const vnPoint src[3], vnPoint dst[5], vnFixed t) {
  vnASSERT(t > 0 && t < 0x10000, "bad t");
  vnPoint ab = cub_interp(src[0], src[1], t), bc = cub_interp(src[1], src[2], t);
  vnPoint abc = cub_interp(ab, bc, t);
  vnPoint p2 = src[2];
  dst[0] = src[0];
  dst[1] = ab;
  dst[2] = abc;
  dst[3] = bc;
  dst[4] = p2;
}

/* The chopped axis is reached through a member pointer so that one body
** serves x and y. */
typedef vnFixed vnPoint::*cub_axis;

/* The shared value at a split.  In exact arithmetic ab and cd (the
** outer control points of the two pieces) both lie on the inner side of the
** extremum; but t has only 16 fraction bits, and where the root is poorly
** conditioned (an extremum near an end) the interpolated value can fall
** short of one of them, leaving a piece that is not monotonic.  The side
** of the extremum is the side on which ab and cd lie on average, and the
** value moves out to cover both, so each piece stays monotonic. */
static vnFixed cub_flat_value(vnFixed flat, vnFixed ab, vnFixed cd) {
  bool isMax = (int64_t)ab + cd < 2 * (int64_t)flat;
  if (isMax) {
    if (ab > flat) flat = ab;
    if (cd > flat) flat = cd;
  } else {
    if (ab < flat) flat = ab;
    if (cd < flat) flat = cd;
  }
  return flat;
}

/* Splits (p0..p3) at t writing ab, abc, abcd, bcd, cd to out[0..4]; on the
** axis ax the three interior points share one value, so both pieces meet at
** a flat tangent and stay monotonic in that axis. */
static void cub_chop_flat(const vnPoint p[4], vnPoint out[5], vnFixed t, cub_axis ax) {
  vnPoint ab = cub_interp(p[0], p[1], t), bc = cub_interp(p[1], p[2], t);
  vnPoint cd = cub_interp(p[2], p[3], t);
  vnPoint abc = cub_interp(ab, bc, t), bcd = cub_interp(bc, cd, t);
  vnPoint abcd = cub_interp(abc, bcd, t);
  vnFixed flat = cub_flat_value(vnFixedInterp(ab.*ax, bc.*ax, t), ab.*ax, cd.*ax);
  abc.*ax = abcd.*ax = bcd.*ax = flat;
  out[0] = ab;
  out[1] = abc;
  out[2] = abcd;
  out[3] = bcd;
  out[4] = cd;
}

static void cub_make_monotonic(vnPoint p[4], cub_axis ax) {
  vnFixed a = p[0].*ax, d = p[3].*ax;
  vnFixed lo = a < d ? a : d, hi = a < d ? d : a;
  for (int i = 1; i <= 2; i++) {
    if (p[i].*ax < lo) p[i].*ax = lo;
    if (p[i].*ax > hi) p[i].*ax = hi;
  }
  if (a <= d ? p[1].*ax > p[2].*ax : p[1].*ax < p[2].*ax) p[2].*ax = p[1].*ax;
}

static int cub_chop_extrema(const vnPoint src[4], vnPoint dst[8], cub_axis ax) {
  vnFixed t[2];
  int n = vnFindCubicExtrema(src[0].*ax, src[1].*ax, src[2].*ax, src[3].*ax, t);
  if (n == 0) return 0;
  vnPoint tmp[8];
  cub_chop_flat(src, tmp, t[0], ax);
  if (n == 2) {
    vnPoint rest[4] = {tmp[2], tmp[3], tmp[4], src[3]};
    vnFixed t2 = vnFixDiv(t[1] - t[0], 0x10000 - t[0]);
    cub_chop_flat(rest, tmp + 3, t2, ax);
  }
  /* A root lost to rounding near an end (the quotient came out at 1.0 and
  ** was refused) leaves a sliver of the last piece turning back by a few
  ** units; the interior control points are brought within the piece's end
  ** values so that every piece is monotonic, as the edge builders need. */
  vnPoint seq[10];
  seq[0] = src[0];
  for (int i = 0; i < 3 * n + 2; i++) seq[i + 1] = tmp[i];
  seq[3 * n + 3] = src[3];
  for (int k = 0; k <= n; k++) cub_make_monotonic(seq + 3 * k, ax);
  for (int i = 0; i < 3 * n + 2; i++) dst[i] = seq[i + 1];
  return n;
}

int vnChopCubicAtYExtrema(const vnPoint src[4], vnPoint dst[8]) {
  return cub_chop_extrema(src, dst, &vnPoint::fY);
}

int vnChopCubicAtXExtrema(const vnPoint src[4], vnPoint dst[8]) {
  return cub_chop_extrema(src, dst, &vnPoint::fX);
}

static bool quad_chop_extrema(const vnPoint src[3], vnPoint dst[3], cub_axis ax) {
  vnFixed t;
  if (!vnFindQuadExtrema(src[0].*ax, src[1].*ax, src[2].*ax, &t)) return false;
  vnPoint ab = cub_interp(src[0], src[1], t), bc = cub_interp(src[1], src[2], t);
  vnPoint abc = cub_interp(ab, bc, t);
  vnFixed flat = vnFixedInterp(ab.*ax, bc.*ax, t);
  ab.*ax = abc.*ax = bc.*ax = flat;
  dst[0] = ab;
  dst[1] = abc;
  dst[2] = bc;
  return true;
}

bool vnChopQuadAtYExtrema(const vnPoint src[3], vnPoint dst[3]) {
  return quad_chop_extrema(src, dst, &vnPoint::fY);
}

bool vnChopQuadAtXExtrema(const vnPoint src[3], vnPoint dst[3]) {
  return quad_chop_extrema(src, dst, &vnPoint::fX);
}

void vnConvertQuadToCubic(const vnPoint src[3], vnPoint dst[4]) {
  const vnFixed k = 43690; /* 0xAAAA, just below 2/3 */
  vnPoint p0 = src[0], p1 = src[1], p2 = src[2];
  dst[0] = p0;
  dst[1].fX = w32_add(p0.fX, vnFixMul(k, w32_sub(p1.fX, p0.fX)));
  dst[1].fY = w32_add(p0.fY, vnFixMul(k, w32_sub(p1.fY, p0.fY)));
  dst[2].fX = w32_add(p2.fX, vnFixMul(k, w32_sub(p1.fX, p2.fX)));
  dst[2].fY = w32_add(p2.fY, vnFixMul(k, w32_sub(p1.fY, p2.fY)));
  dst[3] = p2;
}
