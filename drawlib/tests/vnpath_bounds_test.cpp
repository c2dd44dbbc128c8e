/*
** Exact path bounds against a frozen copy of the former algorithm: every
** cubic is chopped at its y extrema, each piece at its x extrema, and the
** split hulls of both axes are added.  The faster code must give the very
** same rectangles for every input, including degenerate curves and
** coordinates whose differences wrap, so the former algorithm is kept here
** verbatim (on the library's unchanged vnWide, vnFixMul and path iterator)
** and compared over many seeded curves and paths.
*/
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/byteorder.h"
#include "platform/wrap32.h"
#include "testsupport/testsupport.h"
#include "vncubic.h"
#include "vnfixed.h"
#include "vnpath.h"

namespace vnpath_bounds_test {
namespace {

/* ---- the former algorithm ---------------------------------------------- */

vnFixed OldFixDiv(vnFixed a, vnFixed b) {
  bool neg = (a < 0) != (b < 0);
  uint64_t A = a < 0 ? 0u - (uint32_t)a : (uint32_t)a, B = b < 0 ? 0u - (uint32_t)b : (uint32_t)b;
  uint64_t dividend = (A << 16) + (B >> 1);
  if (dividend >= (B << 31)) return neg ? (vnFixed)0x80000001 : (vnFixed)0x7FFFFFFF;
  uint32_t q = (uint32_t)(dividend / B);
  return neg ? -(int32_t)q : (int32_t)q;
}

vnFixed OldInterp(vnFixed a, vnFixed b, vnFixed t) { return w32_add(a, vnFixMul(t, w32_sub(b, a))); }

int OldUnitDivide(vnFixed numer, vnFixed denom, vnFixed *out) {
  if (numer < 0) {
    numer = w32_neg(numer);
    denom = w32_neg(denom);
  }
  if (denom <= numer || numer == 0) return 0;
  vnFixed r = OldFixDiv(numer, denom);
  if (r < 1 || r >= 0x10000) return 0;
  *out = r;
  return 1;
}

int32_t OldWideSqrt(const vnWide &w) {
  uint64_t v = (uint64_t)w.Value();
  uint64_t q = (uint64_t)std::sqrt((double)v);
  while ((unsigned __int128)q * q > v) q--;
  while ((unsigned __int128)(q + 1) * (q + 1) <= v) q++;
  return q >= 0x80000000u ? 0x7FFFFFFF : (int32_t)q;
}

int OldQuadRoots(vnFixed A2, vnFixed A1, vnFixed A0, vnFixed roots[2]) {
  if (A2 == 0) return OldUnitDivide(w32_neg(A0), A1, roots);
  vnWide r, ac;
  r.Mul(A1, A1);
  ac.Mul(A2, A0);
  ac.ShiftLeft(2);
  r.Sub(ac);
  if (r.IsNeg()) return 0;
  int32_t s = OldWideSqrt(r);
  if (s == 0) return OldUnitDivide(w32_neg(A1), w32_shl(A2, 1), roots);
  int64_t q = (A1 < 0) ? -(((int64_t)A1 - s) >> 1) : -(((int64_t)A1 + s) >> 1);
  vnFixed Q = (vnFixed)(uint32_t)q;
  if (Q == 0) return 0;
  int n = OldUnitDivide(Q, A2, roots);
  n += OldUnitDivide(A0, Q, roots + n);
  if (n == 2) {
    if (roots[0] > roots[1]) {
      vnFixed tmp = roots[0];
      roots[0] = roots[1];
      roots[1] = tmp;
    } else if (roots[0] == roots[1]) {
      n = 1;
    }
  }
  return n;
}

int OldCubicExtrema(vnFixed z0, vnFixed z1, vnFixed z2, vnFixed z3, vnFixed t[2]) {
  if ((z0 <= z1 && z1 <= z2 && z2 <= z3) || (z0 >= z1 && z1 >= z2 && z2 >= z3)) return 0;
  vnFixed a = w32_sub(w32_add(z0, w32_mul(3, w32_sub(z2, z1))), z3);
  vnFixed b = w32_mul(2, w32_sub(w32_sub(w32_mul(2, z1), z0), z2));
  vnFixed c = w32_sub(z0, z1);
  return OldQuadRoots(a, b, c, t);
}

bool OldQuadExtrema(vnFixed z0, vnFixed z1, vnFixed z2, vnFixed *t) {
  return OldUnitDivide(w32_sub(z0, z1), w32_add(w32_sub(z0, w32_mul(2, z1)), z2), t) > 0;
}

vnPoint OldInterpPt(const vnPoint &a, const vnPoint &b, vnFixed t) {
  vnPoint r;
  r.fX = OldInterp(a.fX, b.fX, t);
  r.fY = OldInterp(a.fY, b.fY, t);
  return r;
}

void OldChopAt(const vnPoint src[4], vnPoint dst[7], vnFixed t) {
  vnPoint ab = OldInterpPt(src[0], src[1], t), bc = OldInterpPt(src[1], src[2], t);
  vnPoint cd = OldInterpPt(src[2], src[3], t);
  vnPoint abc = OldInterpPt(ab, bc, t), bcd = OldInterpPt(bc, cd, t);
  vnPoint abcd = OldInterpPt(abc, bcd, t);
  vnPoint p3 = src[3];
  dst[0] = src[0];
  dst[1] = ab;
  dst[2] = abc;
  dst[3] = abcd;
  dst[4] = bcd;
  dst[5] = cd;
  dst[6] = p3;
}

typedef vnFixed vnPoint::*OldAxis;

vnFixed OldFlatValue(vnFixed flat, vnFixed ab, vnFixed cd) {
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

void OldChopFlat(const vnPoint p[4], vnPoint out[5], vnFixed t, OldAxis ax) {
  vnPoint ab = OldInterpPt(p[0], p[1], t), bc = OldInterpPt(p[1], p[2], t);
  vnPoint cd = OldInterpPt(p[2], p[3], t);
  vnPoint abc = OldInterpPt(ab, bc, t), bcd = OldInterpPt(bc, cd, t);
  vnPoint abcd = OldInterpPt(abc, bcd, t);
  vnFixed flat = OldFlatValue(OldInterp(ab.*ax, bc.*ax, t), ab.*ax, cd.*ax);
  abc.*ax = abcd.*ax = bcd.*ax = flat;
  out[0] = ab;
  out[1] = abc;
  out[2] = abcd;
  out[3] = bcd;
  out[4] = cd;
}

void OldMakeMonotonic(vnPoint p[4], OldAxis ax) {
  vnFixed a = p[0].*ax, d = p[3].*ax;
  vnFixed lo = a < d ? a : d, hi = a < d ? d : a;
  for (int i = 1; i <= 2; i++) {
    if (p[i].*ax < lo) p[i].*ax = lo;
    if (p[i].*ax > hi) p[i].*ax = hi;
  }
  if (a <= d ? p[1].*ax > p[2].*ax : p[1].*ax < p[2].*ax) p[2].*ax = p[1].*ax;
}

int OldChopExtrema(const vnPoint src[4], vnPoint dst[8], OldAxis ax) {
  vnFixed t[2];
  int n = OldCubicExtrema(src[0].*ax, src[1].*ax, src[2].*ax, src[3].*ax, t);
  if (n == 0) return 0;
  vnPoint tmp[8];
  OldChopFlat(src, tmp, t[0], ax);
  if (n == 2) {
    vnPoint rest[4] = {tmp[2], tmp[3], tmp[4], src[3]};
    vnFixed t2 = OldFixDiv(t[1] - t[0], 0x10000 - t[0]);
    OldChopFlat(rest, tmp + 3, t2, ax);
  }
  vnPoint seq[10];
  seq[0] = src[0];
  for (int i = 0; i < 3 * n + 2; i++) seq[i + 1] = tmp[i];
  seq[3 * n + 3] = src[3];
  for (int k = 0; k <= n; k++) OldMakeMonotonic(seq + 3 * k, ax);
  for (int i = 0; i < 3 * n + 2; i++) dst[i] = seq[i + 1];
  return n;
}

bool OldQuadChopExtrema(const vnPoint src[3], vnPoint dst[3], OldAxis ax) {
  vnFixed t;
  if (!OldQuadExtrema(src[0].*ax, src[1].*ax, src[2].*ax, &t)) return false;
  vnPoint ab = OldInterpPt(src[0], src[1], t), bc = OldInterpPt(src[1], src[2], t);
  vnPoint abc = OldInterpPt(ab, bc, t);
  vnFixed flat = OldInterp(ab.*ax, bc.*ax, t);
  ab.*ax = abc.*ax = bc.*ax = flat;
  dst[0] = ab;
  dst[1] = abc;
  dst[2] = bc;
  return true;
}

void OldQuadBounds(const vnPoint q[3], vnRect *r) {
  vnPoint ys[5], d[3];
  int ny = 1;
  ys[0] = q[0];
  if (OldQuadChopExtrema(q, d, &vnPoint::fY)) {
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
    r->UnionPoint(piece[0]);
    r->UnionPoint(piece[2]);
    if (OldQuadChopExtrema(piece, d, &vnPoint::fX))
      r->GrowToInclude(3, d);
    else
      r->UnionPoint(piece[1]);
  }
}

void OldSplitHull(const vnPoint c[4], bool xAxis, vnRect *r) {
  vnFixed t[2];
  int n = xAxis ? OldCubicExtrema(c[0].fX, c[1].fX, c[2].fX, c[3].fX, t)
                : OldCubicExtrema(c[0].fY, c[1].fY, c[2].fY, c[3].fY, t);
  for (int i = 0; i < n; i++) {
    vnPoint d[7];
    OldChopAt(c, d, t[i]);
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

void OldCubicBounds(const vnPoint c[4], vnRect *r) {
  OldSplitHull(c, false, r);
  OldSplitHull(c, true, r);
  vnPoint ys[10], xs[10];
  ys[0] = c[0];
  int ny = OldChopExtrema(c, ys + 1, &vnPoint::fY);
  if (ny == 0) {
    ys[1] = c[1];
    ys[2] = c[2];
  }
  ys[3 * ny + 3] = c[3];
  for (int i = 0; i <= ny; i++) {
    const vnPoint *piece = ys + 3 * i;
    r->UnionPoint(piece[0]);
    r->UnionPoint(piece[3]);
    int nx = OldChopExtrema(piece, xs, &vnPoint::fX);
    for (int k = 1; k <= nx; k++) r->UnionPoint(xs[3 * k - 1]);
  }
}

void OldComputeBounds(const vnPath &path, vnRect *rect) {
  if (path.CountPoints() == 0) {
    rect->Set(0, 0, 0, 0);
    return;
  }
  vnPath::Iter it(&path, false);
  vnPoint pts[4];
  bool first = true;
  int v;
  while ((v = it.Next(pts)) != kvnPathDone) {
    if (first) {
      rect->Set(pts[0].fX, pts[0].fY, pts[0].fX, pts[0].fY);
      first = false;
    }
    switch (v) {
      case kvnPathMove: rect->UnionPoint(pts[0]); break;
      case kvnPathLine: rect->UnionPoint(pts[1]); break;
      case kvnPathQuad: OldQuadBounds(pts, rect); break;
      case kvnPathCubic: OldCubicBounds(pts, rect); break;
      default: break;
    }
  }
}

/* ---- curves ------------------------------------------------------------- */

/* Draws from a 64-bit engine with mappings of our own, one draw to a
** declarator and y before x, so that a fixed seed gives the same curves
** with every standard library and compiler (arguments of a call are
** evaluated in no fixed order). */
template <class Engine>
class CurveSource {
 public:
  explicit CurveSource(Engine &e) : e_(e) {}

  uint64_t Bits() { return e_(); }
  /* Uniform enough in [lo, hi]. */
  int64_t In(int64_t lo, int64_t hi) { return lo + (int64_t)(Bits() % (uint64_t)(hi - lo + 1)); }
  static vnFixed NotNaN(vnFixed v) { return v == INT32_MIN ? INT32_MIN + 1 : v == INT32_MAX ? INT32_MAX - 1 : v; }
  /* A coordinate in [-s, s] (within the valid range). */
  vnFixed Coord(int64_t s) {
    int64_t v = In(-s, s);
    return v <= INT32_MIN ? INT32_MIN + 1 : v >= INT32_MAX ? INT32_MAX - 1 : (vnFixed)v;
  }
  vnPoint Pt(int64_t s) {
    vnPoint p;
    vnFixed y = Coord(s), x = Coord(s);
    p.Set(x, y);
    return p;
  }

  /* One cubic of a randomly chosen kind. */
  void Cubic(vnPoint c[4]) {
    static const int64_t kScales[] = {3,          40,         0x10000,        0x100000,    1000LL << 16,
                                      0x7FFFFFF, 0xFFFFFFF,  0x10000000 + 7, 0x40000000, 0x7FFFFFFF};
    int64_t s = kScales[Bits() % (sizeof kScales / sizeof kScales[0])];
    switch (Bits() % 10) {
      case 0: /* all points equal */
        c[0] = c[1] = c[2] = c[3] = Pt(s);
        break;
      case 1: { /* on one line, in any order along it */
        vnPoint o = Pt(s / 2), d = Pt(s / 8 + 1);
        for (int i = 0; i < 4; i++) {
          int64_t k = In(-4, 4);
          c[i].Set((vnFixed)w32_add(o.fX, w32_mul((int32_t)k, d.fX)), (vnFixed)w32_add(o.fY, w32_mul((int32_t)k, d.fY)));
        }
        break;
      }
      case 2: { /* near the limits of 32 bits */
        for (int i = 0; i < 4; i++) {
          int64_t base = (Bits() & 1) ? INT32_MAX : INT32_MIN + 1;
          int64_t off = In(0, (Bits() & 1) ? 0x10000 : 0x20000000);
          c[i].Set((vnFixed)(base > 0 ? base - off : base + off), (vnFixed)(Bits() & 1 ? base > 0 ? base - off / 3 : base + off / 3 : Coord(s)));
        }
        break;
      }
      case 3: { /* a small loop: the controls crossed past each other */
        int64_t k = In(1, 64) << In(0, 16);
        vnPoint o = Pt(s / 2);
        c[0] = o;
        int32_t y1 = (int32_t)(k + In(-2, 2)), x1 = (int32_t)(k + In(-2, 2));
        int32_t y2 = (int32_t)(k + In(-2, 2)), x2 = (int32_t)(k + In(-2, 2));
        int32_t y3 = (int32_t)In(-3, 3), x3 = (int32_t)In(-3, 3);
        c[1].Set(w32_add(o.fX, x1), w32_add(o.fY, y1));
        c[2].Set(w32_sub(o.fX, x2), w32_add(o.fY, y2));
        c[3].Set(w32_add(o.fX, x3), w32_add(o.fY, y3));
        break;
      }
      case 4: { /* a cusp: (0,0) (1,1) (0,1) (1,0) scaled, bent slightly */
        int64_t k = In(1, 64) << In(0, 20);
        vnPoint o = Pt(s / 2);
        const int u[4][2] = {{0, 0}, {1, 1}, {0, 1}, {1, 0}};
        for (int i = 0; i < 4; i++) {
          int32_t y = (int32_t)(u[i][1] * k + In(-1, 1)), x = (int32_t)(u[i][0] * k + In(-1, 1));
          c[i].Set(w32_add(o.fX, x), w32_add(o.fY, y));
        }
        break;
      }
      case 5: /* controls on the ends */
        c[0] = Pt(s);
        c[3] = Pt(s);
        c[1] = (Bits() & 1) ? c[0] : c[3];
        c[2] = (Bits() & 1) ? c[3] : Pt(s);
        break;
      case 6: /* small integers, where ties are common */
        for (int i = 0; i < 4; i++) {
          vnFixed y = (vnFixed)In(-3, 3) << In(0, 27), x = (vnFixed)In(-3, 3) << In(0, 27);
          c[i].Set(x, y);
        }
        break;
      case 7: /* one axis constant */
        for (int i = 0; i < 4; i++) c[i] = Pt(s);
        if (Bits() & 1)
          c[1].fX = c[2].fX = c[3].fX = c[0].fX;
        else
          c[1].fY = c[2].fY = c[3].fY = c[0].fY;
        break;
      default:
        for (int i = 0; i < 4; i++) c[i] = Pt(s);
        break;
    }
    /* 0x80000000 and 0x7FFFFFFF are the not-a-number patterns the path
    ** builders refuse. */
    for (int i = 0; i < 4; i++) {
      c[i].fX = NotNaN(c[i].fX);
      c[i].fY = NotNaN(c[i].fY);
    }
  }

 private:
  Engine &e_;
};

vnPath CubicPath(const vnPoint c[4]) {
  vnPath p;
  p.MoveToPoint(c[0]);
  p.CurveToPoint(c[1], c[2], c[3]);
  return p;
}

std::string Describe(const vnPoint *c, int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += "(" + std::to_string(c[i].fX) + "," + std::to_string(c[i].fY) + ") ";
  return s;
}

/* The rectangle, or the fact that computing it threw. */
struct Outcome {
  bool threw = false;
  vnRect r{};
  bool operator==(const Outcome &o) const {
    return threw == o.threw && (threw || (r.fLeft == o.r.fLeft && r.fTop == o.r.fTop && r.fRight == o.r.fRight &&
                                          r.fBottom == o.r.fBottom));
  }
};

Outcome NewBounds(const vnPath &p) {
  Outcome o;
  try {
    p.ComputeBounds(&o.r, true);
  } catch (...) {
    o.threw = true;
  }
  return o;
}

Outcome FormerBounds(const vnPath &p) {
  Outcome o;
  try {
    OldComputeBounds(p, &o.r);
  } catch (...) {
    o.threw = true;
  }
  return o;
}

std::string Show(const Outcome &o) {
  if (o.threw) return "threw";
  return std::to_string(o.r.fLeft) + "," + std::to_string(o.r.fTop) + "," + std::to_string(o.r.fRight) + "," +
         std::to_string(o.r.fBottom);
}

void QuietSink(const char *) {}

/* Saturations of huge curves report "Math overflow"; kept off the output. */
class QuietDebug {
 public:
  QuietDebug() : old_(vnSetDebugSink(QuietSink)) {}
  ~QuietDebug() { vnSetDebugSink(old_); }

 private:
  vnDebugSink old_;
};

/* A path as stored: points, verbs, the pending move, no open contour. */
vnPath StoredPath(const std::vector<vnPoint> &pts, const std::vector<uint8_t> &verbs) {
  std::vector<uint8_t> buf(8 + 8 * pts.size() + verbs.size() + 16);
  uint8_t *p = buf.data();
  bo_put_le32(p, (uint32_t)pts.size());
  bo_put_le32(p + 4, (uint32_t)verbs.size());
  p += 8;
  for (const vnPoint &q : pts) {
    bo_put_le32(p, (uint32_t)q.fX);
    bo_put_le32(p + 4, (uint32_t)q.fY);
    p += 8;
  }
  for (uint8_t v : verbs) *p++ = v;
  vnPath path;
  const uint8_t *cursor = buf.data();
  path.Unflatten(&cursor);
  return path;
}

}  // namespace

/* Paths read from storage need not be well formed: the walk never reads
** past the stored points, and every rectangle is set. */
TEST(PathBoundsFormer, StoredPathsOutOfShape) {
  const int one = 0x10000;
  vnPoint a, b;
  a.Set(5 * one, -2 * one);
  b.Set(-3 * one, 7 * one);
  struct Case {
    std::vector<vnPoint> pts;
    std::vector<uint8_t> verbs;
    vnFixed l, t, r, bt;
  } cases[] = {
      /* a cubic short of two points: only the move counts */
      {{a}, {kvnPathMove, kvnPathCubic}, a.fX, a.fY, a.fX, a.fY},
      /* a segment before any move starts at (0, 0) */
      {{a}, {kvnPathLine}, 0, -2 * one, a.fX, 0},
      /* a close before anything: (0, 0), then the move */
      {{b}, {kvnPathClose, kvnPathMove}, b.fX, 0, 0, b.fY},
      /* points but no verbs */
      {{a, b}, {}, 0, 0, 0, 0},
  };
  for (const Case &c : cases) {
    vnPath path = StoredPath(c.pts, c.verbs);
    vnRect r;
    r.Set(111, 222, 333, 444);
    path.ComputeBounds(&r, true);
    EXPECT_EQ(r.fLeft, c.l);
    EXPECT_EQ(r.fTop, c.t);
    EXPECT_EQ(r.fRight, c.r);
    EXPECT_EQ(r.fBottom, c.bt);
  }
}

TEST(PathBoundsFormer, CubicsMatchExactly) {
  QuietDebug quiet;
  ts::Random rnd(20261214);
  CurveSource<std::mt19937_64> src(rnd.engine());
  int mismatches = 0;
  for (int i = 0; i < 300000 && mismatches < 5; i++) {
    vnPoint c[4];
    src.Cubic(c);
    vnPath p = CubicPath(c);
    Outcome now = NewBounds(p), was = FormerBounds(p);
    if (!(now == was)) {
      mismatches++;
      ADD_FAILURE() << Describe(c, 4) << "gives " << Show(now) << ", was " << Show(was);
    }
  }
}

/* Several segments of every kind in one path, with closes and several
** contours: the bounds accumulate across segments exactly as before. */
TEST(PathBoundsFormer, MixedPathsMatchExactly) {
  QuietDebug quiet;
  ts::Random rnd(77);
  CurveSource<std::mt19937_64> src(rnd.engine());
  int mismatches = 0;
  for (int i = 0; i < 20000 && mismatches < 5; i++) {
    vnPath p;
    bool open = false;
    int n = (int)src.In(1, 8);
    for (int k = 0; k < n; k++) {
      vnPoint c[4];
      src.Cubic(c);
      int op = (int)(src.Bits() % 6);
      if (op == 3) {
        p.Close();
        open = false;
        continue;
      }
      if (!open || op == 0) p.MoveToPoint(c[0]);
      open = true;
      if (op == 1) p.LineToPoint(c[1]);
      else if (op == 2) p.QuadToPoint(c[1], c[2]);
      else if (op != 0) p.CurveToPoint(c[1], c[2], c[3]);
    }
    Outcome now = NewBounds(p), was = FormerBounds(p);
    if (!(now == was)) {
      mismatches++;
      const vnPoint *pts = p.Points();
      ADD_FAILURE() << p.CountVerbs() << " verbs, points " << Describe(pts, p.CountPoints()) << "gives "
                    << Show(now) << ", was " << Show(was);
    }
  }
}

/* The former library's results for a fixed set of curves (fixed seed,
** whatever KIT_SEED says), folded into one number when the copy above was
** made: the library must still give them, which checks the copy as much
** as the library. */
TEST(PathBoundsFormer, DigestOfFormerResults) {
  QuietDebug quiet;
  std::mt19937_64 eng(4242);
  CurveSource<std::mt19937_64> src(eng);
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](uint32_t v) {
    for (int b = 0; b < 4; b++) h = (h ^ ((v >> (8 * b)) & 0xFF)) * 1099511628211ull;
  };
  for (int i = 0; i < 20000; i++) {
    vnPoint c[4];
    src.Cubic(c);
    Outcome o = NewBounds(CubicPath(c));
    mix(o.threw ? 1u : 0u);
    if (!o.threw) {
      mix((uint32_t)o.r.fLeft);
      mix((uint32_t)o.r.fTop);
      mix((uint32_t)o.r.fRight);
      mix((uint32_t)o.r.fBottom);
    }
  }
  EXPECT_EQ(h, 14740767262714113746ull);
}

TEST(PathBoundsFormer, UnitDivideMatchesExactly) {
  ts::Random rnd(5150);
  for (int i = 0; i < 200000; i++) {
    int shiftN = (int)rnd.Range(0, 31), shiftD = (int)rnd.Range(0, 31);
    vnFixed n = (vnFixed)(rnd.I32() >> shiftN), d = (vnFixed)(rnd.I32() >> shiftD);
    if (rnd.Range(0, 9) == 0) n = INT32_MIN;
    if (d == 0 && n == 0) continue;
    vnFixed a = 12345, b = 12345;
    int ra = vnValidUnitDivide(n, d, &a), rb = OldUnitDivide(n, d, &b);
    ASSERT_EQ(ra, rb) << n << "/" << d;
    ASSERT_EQ(a, b) << n << "/" << d;
  }
}

}  // namespace vnpath_bounds_test
