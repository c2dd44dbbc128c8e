/*
** vnMatrix: 3x3 transforms in 16.16 (scale, skew, translation) and 2.30
** (perspective row).  Sums are plain 32-bit additions with wrap-around;
** products saturate through vnFixMul / vnFracMul.
*/
#include "vnmatrix.h"

#include <cstdlib>
#include <utility>

#include "vnmemory.h"

// Builds, combines, inverts and applies 3x3 matrices stored row-major in nine entries named by
// this enum: SX KX TX, then KY SY TY, then P0 P1 P2. Points are treated as columns, so X = SX*x +
// KX*y + TX. GetType turns the entries into flag bits for the parts that differ from identity, and
// most mapping and combining methods switch on those bits to take a cheaper path. The Set methods
// rebuild the matrix from identity, while Scale, Rotate, RotateCosSin and Skew concatenate a fresh
// matrix on the left, so it acts after the current one. SetPolyToPoly and SetRectToRect derive a
// matrix from pairs of points or rectangles through Invert, SetConcat and Translate.
enum { SX, KX, TX, KY, SY, TY, P0, P1, P2 };

// The sums wrap instead of saturating, since each step goes through w32_add.
static int32_t add3(int32_t a, int32_t b, int32_t c) { return w32_add(w32_add(a, b), c); }

int32_t vnMatrix::GetType() const {
  // A result of 0 means identity; each flag is set when its entries differ from identity, so a
  // matrix with only TX set yields kvnMatrixTranslate alone.
  int32_t t = 0;
  if (fMat[TX] != 0 || fMat[TY] != 0) t |= kvnMatrixTranslate;
  if (fMat[SX] != vnFixed1 || fMat[SY] != vnFixed1) t |= kvnMatrixScale;
  if (fMat[KX] != 0 || fMat[KY] != 0) t |= kvnMatrixSkew;
  if (fMat[P0] != 0 || fMat[P1] != 0 || fMat[P2] != vnFract1) t |= kvnMatrixPerspective;
  return t;
}

void vnMatrix::Reset() {
  for (int i = 0; i < 9; i++) fMat[i] = 0;
  // Identity is one on the scale diagonal in 16.16 and one in P2 in 2.30.
  fMat[SX] = fMat[SY] = vnFixed1;
  fMat[P2] = vnFract1;
}

void vnMatrix::SetTranslate(vnFixed dx, vnFixed dy) {
  Reset();
  fMat[TX] = dx;
  fMat[TY] = dy;
}

void vnMatrix::Translate(vnFixed dx, vnFixed dy) {
  // With P0 and P1 zero the translation just adds to TX and TY. Otherwise dx times the perspective
  // row is added to the first row and dy times it to the second, which applies the translation
  // after the current transform.
  if (fMat[P0] == 0 && fMat[P1] == 0) {
    fMat[TX] = w32_add(fMat[TX], dx);
    fMat[TY] = w32_add(fMat[TY], dy);
    return;
  }
  fMat[SX] = w32_add(fMat[SX], vnFracMul(dx, fMat[P0]));
  fMat[KY] = w32_add(fMat[KY], vnFracMul(dy, fMat[P0]));
  fMat[KX] = w32_add(fMat[KX], vnFracMul(dx, fMat[P1]));
  fMat[SY] = w32_add(fMat[SY], vnFracMul(dy, fMat[P1]));
  fMat[TX] = w32_add(fMat[TX], vnFracMul(dx, fMat[P2]));
  fMat[TY] = w32_add(fMat[TY], vnFracMul(dy, fMat[P2]));
}

void vnMatrix::SetScale(vnFixed sx, vnFixed sy, vnFixed px, vnFixed py) {
  Reset();
  fMat[SX] = sx;
  // TX is chosen so that the pivot maps to itself: sx = 2 and px = 10 give TX = -10, and x = 10
  // maps to 20 - 10 = 10.
  fMat[TX] = w32_sub(px, vnFixMul(px, sx));
  fMat[SY] = sy;
  fMat[TY] = w32_sub(py, vnFixMul(py, sy));
}

void vnMatrix::Scale(vnFixed sx, vnFixed sy, vnFixed px, vnFixed py) {
  vnMatrix m;
  m.SetScale(sx, sy, px, py);
  // SetConcat(m, *this) computes m times this, so the scale acts on points after the existing
  // transform.
  SetConcat(m, *this);
}

void vnMatrix::SetCosSin(vnFixed c, vnFixed s, vnFixed px, vnFixed py) {
  Reset();
  fMat[SX] = c;
  fMat[KX] = w32_neg(s);
  // The translations keep the pivot fixed, since c*px - s*py + TX equals px.
  fMat[TX] = add3(vnFixMul(s, py), w32_neg(vnFixMul(c, px)), px);
  fMat[KY] = s;
  fMat[SY] = c;
  fMat[TY] = add3(py, w32_neg(vnFixMul(s, px)), w32_neg(vnFixMul(c, py)));
}

void vnMatrix::SetRotate(vnFixed degrees, vnFixed px, vnFixed py) {
  // For example 90 degrees, 90 << 16, becomes 90 * 1143 = 102870, about 1.5697 radians in 16.16.
  vnFixed r = vnFixMul(degrees, 1143); /* pi / 180, truncated */
  SetCosSin(vnFixedCos(r), vnFixedSin(r), px, py);
}

void vnMatrix::Rotate(vnFixed degrees, vnFixed px, vnFixed py) {
  vnMatrix m;
  m.SetRotate(degrees, px, py);
  SetConcat(m, *this);
}

void vnMatrix::RotateCosSin(vnFixed c, vnFixed s, vnFixed px, vnFixed py) {
  vnMatrix m;
  m.SetCosSin(c, s, px, py);
  SetConcat(m, *this);
}

void vnMatrix::SetSkew(vnFixed kx, vnFixed ky, vnFixed px, vnFixed py) {
  Reset();
  fMat[KX] = kx;
  // The pivot stays fixed again: px + kx*py - kx*py = px.
  fMat[TX] = w32_neg(vnFixMul(kx, py));
  fMat[KY] = ky;
  fMat[TY] = w32_neg(vnFixMul(ky, px));
}

void vnMatrix::Skew(vnFixed kx, vnFixed ky, vnFixed px, vnFixed py) {
  vnMatrix m;
  m.SetSkew(kx, ky, px, py);
  SetConcat(m, *this);
}

void vnMatrix::SetConcat(const vnMatrix &a, const vnMatrix &b) {
  int32_t ta = a.GetType(), tb = b.GetType();
  // When either operand is identity, the product is the other operand copied unchanged.
  if (ta == 0) {
    *this = b;
    return;
  }
  if (tb == 0) {
    *this = a;
    return;
  }
  const int32_t *A = a.fMat, *B = b.fMat;
  vnMatrix r;
  // Each of the first two result rows is a row of a times the columns of b. The third term of each
  // goes through vnFracMul because b's perspective row is in 2.30.
  for (int row = 0; row < 2; row++) {
    int32_t s = A[row * 3], k = A[row * 3 + 1], t = A[row * 3 + 2];
    r.fMat[row * 3 + 0] = add3(vnFixMul(s, B[SX]), vnFixMul(k, B[KY]), vnFracMul(t, B[P0]));
    r.fMat[row * 3 + 1] = add3(vnFixMul(s, B[KX]), vnFixMul(k, B[SY]), vnFracMul(t, B[P1]));
    r.fMat[row * 3 + 2] = add3(vnFixMul(s, B[TX]), vnFixMul(k, B[TY]), vnFracMul(t, B[P2]));
  }
  if ((ta | tb) & kvnMatrixPerspective) {
    for (int col = 0; col < 3; col++) {
      // The perspective row is summed at 16.16, with the P2 product shifted down 14 to match, and
      // then shifted up 14 back to 2.30.
      int32_t v = add3(vnFracMul(A[P0], B[col]), vnFracMul(A[P1], B[3 + col]),
                       vnFracMul(A[P2], B[6 + col]) >> 14);
      r.fMat[6 + col] = w32_shl(v, 14);
    }
  } else {
    // When neither side has perspective, the third row is set to identity directly.
    r.fMat[P0] = r.fMat[P1] = 0;
    r.fMat[P2] = vnFract1;
  }
  *this = r;
}

void vnMatrix::Concat(vnMatrix *result, const vnMatrix &a, const vnMatrix &b) {
  // Built in a temporary, so result may be the same object as a or b.
  vnMatrix t;
  t.SetConcat(a, b);
  *result = t;
}

/* 1 when v fits in int32_t: an int, so that four tests combine without branches. */
static int vn_fits32(int64_t v) { return (uint64_t)(v - INT32_MIN) <= UINT32_MAX; }

/* The affine map with the four products rounded in 64 bits, which is what
** vnFixMul computes while nothing saturates.  A point where a product
** would saturate or an operand is not a number is left to the caller's
** general loop, from that point on, so that the "Math overflow" lines come
** in their usual order.  Answers whether every point was mapped. */
static bool vn_fast_affine(const int32_t *m, int32_t count, const vnPoint src[], vnPoint dst[]) {
  const int64_t sx = m[SX], kx = m[KX], ky = m[KY], sy = m[SY];
  // A coefficient of INT32_MIN makes the function return false before any point is written, which
  // leaves the whole map to the caller's loop.
  if (sx == INT32_MIN || kx == INT32_MIN || ky == INT32_MIN || sy == INT32_MIN) return false;
  const int32_t tx = m[TX], ty = m[TY];
  for (int32_t i = 0; i < count; i++) {
    int64_t x = src[i].fX, y = src[i].fY;
    // Each product is rounded by adding half of 1 << 16 before the shift. Both factors are 32-bit,
    // so the product fits in 64 bits.
    int64_t a = (sx * x + 0x8000) >> 16, b = (kx * y + 0x8000) >> 16;
    int64_t c = (ky * x + 0x8000) >> 16, d = (sy * y + 0x8000) >> 16;
    // vn_fits32 subtracts INT32_MIN so that the valid range becomes 0..UINT32_MAX; INT32_MAX fits
    // and INT32_MAX + 1 does not. The first point that fails switches to vnFixMul for that point
    // and every later one.
    if (x == INT32_MIN || y == INT32_MIN || !(vn_fits32(a) & vn_fits32(b) & vn_fits32(c) & vn_fits32(d))) {
      for (; i < count; i++) {
        vnPoint p = src[i];
        dst[i].Set(add3(vnFixMul(m[SX], p.fX), vnFixMul(m[KX], p.fY), tx),
                   add3(vnFixMul(m[KY], p.fX), vnFixMul(m[SY], p.fY), ty));
      }
      return true;
    }
    dst[i].Set(add3((int32_t)a, (int32_t)b, tx), add3((int32_t)c, (int32_t)d, ty));
  }
  return true;
}

static int32_t vn_checked_type(const vnMatrix *m, int32_t type) {
  int32_t actual = m->GetType();
  // The caller's type is only checked; the computed type is what selects the path.
  vnASSERT(type == kvnMatrixComputeType || type == actual, "bad matType");
  return actual;
}

vnPoint *vnMatrix::MapPoints(int32_t count, const vnPoint src[], vnPoint dst[], int32_t type) const {
  vnASSERT(count <= 0 || (src != nullptr && dst != nullptr), "need src and dst points");
  type = vn_checked_type(this, type);
  if (count <= 0) return dst;
  const int32_t *m = fMat;
  if (type == 0) {
    if (src != dst) {
      // Identity copies eight bytes per point. BlockMove throws when the ranges overlap, so dst
      // must either equal src or be disjoint from it.
      vnThrowIfBadParam((int64_t)count * 8 > INT32_MAX);
      vnMemory::BlockMove(dst, src, count * 8);
    }
  } else if (type == kvnMatrixTranslate) {
    for (int32_t i = 0; i < count; i++) {
      vnPoint p = src[i];
      dst[i].Set(w32_add(p.fX, m[TX]), w32_add(p.fY, m[TY]));
    }
  } else if ((type & ~kvnMatrixTranslate) == kvnMatrixScale) {
    for (int32_t i = 0; i < count; i++) {
      vnPoint p = src[i];
      dst[i].Set(w32_add(vnFixMul(m[SX], p.fX), m[TX]), w32_add(vnFixMul(m[SY], p.fY), m[TY]));
    }
  } else if (!(type & kvnMatrixPerspective)) {
    // Affine with skew: the 64-bit path maps the points unless a coefficient is INT32_MIN, in
    // which case the loop below maps them all.
    if (vn_fast_affine(m, count, src, dst)) return dst;
    for (int32_t i = 0; i < count; i++) {
      vnPoint p = src[i];
      dst[i].Set(add3(vnFixMul(m[SX], p.fX), vnFixMul(m[KX], p.fY), m[TX]),
                 add3(vnFixMul(m[KY], p.fX), vnFixMul(m[SY], p.fY), m[TY]));
    }
  } else {
    for (int32_t i = 0; i < count; i++) {
      vnPoint p = src[i];
      vnFixed X = add3(vnFixMul(m[SX], p.fX), vnFixMul(m[KX], p.fY), m[TX]);
      vnFixed Y = add3(vnFixMul(m[KY], p.fX), vnFixMul(m[SY], p.fY), m[TY]);
      // W is built at 16.16, with the P0 and P1 products taken through vnFracMul and P2 shifted
      // down by 14.
      vnFixed W = add3(vnFracMul(p.fX, m[P0]), vnFracMul(p.fY, m[P1]), m[P2] >> 14);
      // A point whose W is 0 is not written, so dst keeps whatever it held.
      if (W != 0) dst[i].Set(vnFixDiv(X, W), vnFixDiv(Y, W));
    }
  }
  return dst;
}

vnPoint *vnMatrix::MapVectors(int32_t count, const vnPoint src[], vnPoint dst[], int32_t type) const {
  vnASSERT(count <= 0 || (src != nullptr && dst != nullptr), "need src and dst points");
  type = vn_checked_type(this, type);
  if (count <= 0) return dst;
  if (!(type & kvnMatrixPerspective)) {
    // Without perspective, a vector is the point map with the translation removed.
    vnMatrix m = *this;
    m.fMat[TX] = m.fMat[TY] = 0;
    return m.MapPoints(count, src, dst, type & ~kvnMatrixTranslate);
  }
  /* A point whose W is 0 keeps its value, so each scratch point starts
  ** from its source. */
  vnPoint origin = {0, 0};
  // The mapped origin is subtracted from each mapped vector so that the translation cancels; each
  // vector goes through the perspective divide on its own.
  MapPoints(1, &origin, &origin, type);
  for (int32_t i = 0; i < count; i++) {
    vnPoint v = src[i];
    MapPoints(1, &v, &v, type);
    dst[i].Set(w32_sub(v.fX, origin.fX), w32_sub(v.fY, origin.fY));
  }
  return dst;
}

void vnMatrix::MapRect(const vnRect *src, vnRect *dst, int32_t type) const {
  vnASSERT(src != nullptr && dst != nullptr, "need src and dst rects");
  type = vn_checked_type(this, type);
  if (!(type & (kvnMatrixSkew | kvnMatrixPerspective))) {
    vnFixed l = w32_add(vnFixMul(fMat[SX], src->fLeft), fMat[TX]);
    vnFixed r = w32_add(vnFixMul(fMat[SX], src->fRight), fMat[TX]);
    vnFixed t = w32_add(vnFixMul(fMat[SY], src->fTop), fMat[TY]);
    vnFixed b = w32_add(vnFixMul(fMat[SY], src->fBottom), fMat[TY]);
    // A negative scale reverses the edges, and the swaps keep left <= right and top <= bottom, so
    // sx = -1 maps 0..10 to -10..0.
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    dst->Set(l, t, r, b);
    return;
  }
  /* Mapped in place: a corner whose W is 0 stays at its source value
  ** instead of contributing garbage to the bounds. */
  vnPoint quad[4];
  src->ToQuad(quad);
  MapPoints(4, quad, quad, type);
  // The result is the bounding box of the four mapped corners.
  dst->SetBounds(4, quad);
}

vnFixed vnMatrix::Determinant() const {
  const int32_t *m = fMat;
  if (GetType() & kvnMatrixPerspective) {
    int32_t d = vnFixMul(m[SX], m[SY]);
    d = w32_add(d, vnFixMul(vnFracMul(m[KX], m[TY]), m[P0]));
    d = w32_add(d, vnFixMul(vnFracMul(m[TX], m[KY]), m[P1]));
    d = w32_sub(d, vnFixMul(vnFracMul(m[TX], m[SY]), m[P0]));
    d = w32_sub(d, vnFixMul(vnFracMul(m[SX], m[TY]), m[P1]));
    return w32_sub(d, vnFixMul(m[KX], m[KY]));
  }
  // Without perspective the determinant is SX*SY - KX*KY.
  return w32_sub(vnFixMul(m[SX], m[SY]), vnFixMul(m[KX], m[KY]));
}

bool vnMatrix::Invert(vnMatrix *dst) const {
  const int32_t *m = fMat;
  int32_t type = GetType();
  vnMatrix r; /* dst may be this matrix */
  r.Reset();
  // For translation only, the inverse negates TX and TY.
  if ((type & ~kvnMatrixTranslate) == 0) {
    r.fMat[TX] = w32_neg(m[TX]);
    r.fMat[TY] = w32_neg(m[TY]);
  } else if ((type & ~kvnMatrixTranslate) == kvnMatrixScale) {
    // Scale takes reciprocal scales, and the translation is negated and scaled: SX = 2 with TX =
    // 10 inverts to 0.5 and -5.
    r.fMat[SX] = vnFixDiv(vnFixed1, m[SX]);
    r.fMat[TX] = w32_neg(vnFixMul(m[TX], r.fMat[SX]));
    r.fMat[SY] = vnFixDiv(vnFixed1, m[SY]);
    r.fMat[TY] = w32_neg(vnFixMul(m[TY], r.fMat[SY]));
  } else {
    vnFixed d = Determinant();
    // A zero determinant returns false and leaves dst untouched.
    if (d == 0) return false;
    vnFixed i = vnFixDiv(vnFixed1, d);
    if (!(type & kvnMatrixPerspective)) {
      // The affine inverse is the adjugate of the upper two rows times 1/d.
      r.fMat[SX] = vnFixMul(m[SY], i);
      r.fMat[KX] = w32_neg(vnFixMul(m[KX], i));
      r.fMat[TX] = vnFixMul(w32_sub(vnFixMul(m[KX], m[TY]), vnFixMul(m[TX], m[SY])), i);
      r.fMat[KY] = w32_neg(vnFixMul(m[KY], i));
      r.fMat[SY] = vnFixMul(m[SX], i);
      r.fMat[TY] = vnFixMul(w32_sub(vnFixMul(m[KY], m[TX]), vnFixMul(m[TY], m[SX])), i);
    } else {
      auto fr = [&](int a, int b, int c, int d2) {
        return vnFixMul(w32_sub(vnFracMul(m[a], m[b]), vnFracMul(m[c], m[d2])), i);
      };
      auto fx = [&](int a, int b, int c, int d2) {
        return vnFixMul(w32_sub(vnFixMul(m[a], m[b]), vnFixMul(m[c], m[d2])), i);
      };
      r.fMat[SX] = fr(SY, P2, TY, P1);
      r.fMat[KX] = fr(TX, P1, KX, P2);
      r.fMat[TX] = fx(KX, TY, TX, SY);
      r.fMat[KY] = fr(TY, P0, KY, P2);
      r.fMat[SY] = fr(SX, P2, TX, P0);
      r.fMat[TY] = fx(TX, KY, SX, TY);
      // The perspective row is computed at 16.16 and shifted up 14 to 2.30.
      r.fMat[P0] = w32_shl(fr(KY, P1, SY, P0), 14);
      r.fMat[P1] = w32_shl(fr(KX, P0, SX, P1), 14);
      r.fMat[P2] = w32_shl(fx(SX, SY, KX, KY), 14);
    }
  }
  *dst = r;
  return true;
}

void vnMatrix::SetRectToRect(const vnRect *src, const vnRect *dst) {
  vnThrowIfNilParam(src);
  vnThrowIfNilParam(dst);
  vnFixed sx = vnFixDiv(dst->Width(), src->Width());
  vnFixed sy = vnFixDiv(dst->Height(), src->Height());
  // Scales about the source's top-left corner, then moves that corner onto the destination's:
  // 0,0..10,10 onto 5,5..25,25 gives a scale of 2 and a shift of 5.
  SetScale(sx, sy, src->fLeft, src->fTop);
  Translate(w32_sub(dst->fLeft, src->fLeft), w32_sub(dst->fTop, src->fTop));
}

/* The matrix that maps the unit basis onto the given points (two, three
** or four of them), normalised by (nx, ny). */
static void vn_poly_basis(int32_t count, const vnPoint p[], vnFixed nx, vnFixed ny, vnMatrix *out) {
  int32_t *e = out->fMat;
  out->Reset();
  // Two points: all four linear entries come from the vector from p[0] to p[1] divided by ny, and
  // p[0] becomes the translation.
  if (count == 2) {
    e[SX] = vnFixDiv(w32_sub(p[1].fY, p[0].fY), ny);
    e[KX] = vnFixDiv(w32_sub(p[1].fX, p[0].fX), ny);
    e[TX] = p[0].fX;
    e[KY] = vnFixDiv(w32_sub(p[0].fX, p[1].fX), ny);
    e[SY] = vnFixDiv(w32_sub(p[1].fY, p[0].fY), ny);
    e[TY] = p[0].fY;
  } else if (count == 3) {
    // Three points: p[0] is the origin, and the vectors to p[2] and to p[1], divided by nx and ny,
    // become the two columns.
    e[SX] = vnFixDiv(w32_sub(p[2].fX, p[0].fX), nx);
    e[KX] = vnFixDiv(w32_sub(p[1].fX, p[0].fX), ny);
    e[TX] = p[0].fX;
    e[KY] = vnFixDiv(w32_sub(p[2].fY, p[0].fY), nx);
    e[SY] = vnFixDiv(w32_sub(p[1].fY, p[0].fY), ny);
    e[TY] = p[0].fY;
  } else {
    // Four points: u and w are perspective terms found from the differences to p[2]. Each division
    // picks the larger candidate divisor by absolute value, taken in 64 bits so that INT32_MIN
    // cannot overflow.
    int32_t u1 = w32_sub(p[2].fX, p[0].fX), v1 = w32_sub(p[2].fY, p[0].fY);
    int32_t u2 = w32_sub(p[2].fX, p[1].fX), v2 = w32_sub(p[2].fY, p[1].fY);
    int32_t u3 = w32_sub(p[2].fX, p[3].fX), v3 = w32_sub(p[2].fY, p[3].fY);
    vnFract u, w;
    if (std::abs((int64_t)u3) > std::abs((int64_t)v3))
      u = vnFracDiv(w32_add(w32_sub(vnMulDiv(w32_sub(u1, u2), v3, u3), v1), v2),
                    w32_sub(vnMulDiv(u2, v3, u3), v2));
    else
      u = vnFracDiv(w32_sub(w32_sub(u1, u2), vnMulDiv(w32_sub(v1, v2), u3, v3)),
                    w32_sub(u2, vnMulDiv(v2, u3, v3)));
    if (std::abs((int64_t)u2) > std::abs((int64_t)v2))
      w = vnFracDiv(w32_sub(w32_sub(v1, v3), vnMulDiv(w32_sub(u1, u3), v2, u2)),
                    w32_sub(v3, vnMulDiv(u3, v2, u2)));
    else
      w = vnFracDiv(w32_add(w32_sub(vnMulDiv(w32_sub(v1, v3), u2, v2), u1), u3),
                    w32_sub(vnMulDiv(v3, u2, v2), u3));
    e[SX] = vnFixDiv(w32_sub(w32_add(vnFracMul(w, p[3].fX), p[3].fX), p[0].fX), nx);
    e[KX] = vnFixDiv(w32_sub(w32_add(vnFracMul(u, p[1].fX), p[1].fX), p[0].fX), ny);
    e[TX] = p[0].fX;
    e[KY] = vnFixDiv(w32_sub(w32_add(vnFracMul(w, p[3].fY), p[3].fY), p[0].fY), nx);
    e[SY] = vnFixDiv(w32_sub(w32_add(vnFracMul(u, p[1].fY), p[1].fY), p[0].fY), ny);
    e[TY] = p[0].fY;
    // The perspective terms are divided by the same nx and ny as the columns.
    e[P0] = vnFixDiv(w, nx);
    e[P1] = vnFixDiv(u, ny);
    e[P2] = vnFract1;
  }
}

bool vnMatrix::SetPolyToPoly(int32_t count, const vnPoint src[], const vnPoint dst[]) {
  // A count outside 0..4 returns false and leaves the matrix unchanged.
  if (count < 0 || count > 4) return false;
  vnASSERT(count == 0 || (src != nullptr && dst != nullptr), "need src and dst points");
  vnFixed nx = vnFixed1, ny = vnFixed1;
  if (count >= 2) {
    vnFixed dx = w32_sub(src[1].fX, src[0].fX), dy = w32_sub(src[1].fY, src[0].fY);
    // ny is the length of the vector from src[0] to src[1]. nx is a signed cross product of that
    // vector with the offset to src[2] for three points or src[3] for four, divided by ny and
    // formed in vnWide.
    ny = vnMagnitude(dx, dy);
    if (count > 2) {
      int k = count == 3 ? 2 : 3;
      vnWide a, b;
      a.Mul(dx, w32_sub(src[0].fY, src[k].fY));
      b.Mul(dy, w32_sub(src[k].fX, src[0].fX));
      nx = a.Add(b).Div(ny).AsLong();
    }
  }
  // These early returns ignore nx and ny.
  if (count == 0) {
    Reset();
    return true;
  }
  if (count == 1) {
    SetTranslate(w32_sub(dst[0].fX, src[0].fX), w32_sub(dst[0].fY, src[0].fY));
    return true;
  }
  vnMatrix srcBasis, dstBasis, inverse;
  vn_poly_basis(count, src, nx, ny, &srcBasis);
  // The source basis maps the unit frame onto src, so its inverse takes src to that frame and
  // dstBasis carries it on to dst. A singular source basis returns false before the matrix is
  // changed.
  if (!srcBasis.Invert(&inverse)) return false;
  vn_poly_basis(count, dst, nx, ny, &dstBasis);
  SetConcat(dstBasis, inverse);
  return true;
}
