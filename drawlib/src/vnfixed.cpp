/*
** Fixed-point and 64-bit arithmetic.  vnWide keeps the two-word layout of
** the format; the arithmetic itself runs on the 64-bit value with
** wrap-around, which is what the two-word carries compute.  Rounding,
** saturation and the "Math overflow" / "Math underflow" reports follow
** the rules in vnfixed.h.
*/
#include "vnfixed.h"

typedef unsigned __int128 vn_u128;

static const char kOverflow[] = "Math overflow";
static const char kUnderflow[] = "Math underflow";

static uint64_t vn_abs64(int64_t v) { return v < 0 ? 0 - (uint64_t)v : (uint64_t)v; }
static uint32_t vn_abs32(int32_t v) { return v < 0 ? 0u - (uint32_t)v : (uint32_t)v; }
static int64_t vn_wrap64(uint64_t v) { return (int64_t)v; }

/* ---- vnWide ------------------------------------------------------------ */

vnWide &vnWide::Add(const vnWide &b) {
  return SetValue(vn_wrap64((uint64_t)Value() + (uint64_t)b.Value()));
}

vnWide &vnWide::AddLong(int32_t v) { return SetValue(vn_wrap64((uint64_t)Value() + (uint64_t)(int64_t)v)); }

vnWide &vnWide::Sub(const vnWide &b) {
  return SetValue(vn_wrap64((uint64_t)Value() - (uint64_t)b.Value()));
}

vnWide &vnWide::Negate() { return SetValue(vn_wrap64(0 - (uint64_t)Value())); }

vnWide &vnWide::ShiftLeft(int n) {
  if (n <= 0) return *this;
  return SetValue(vn_wrap64((uint64_t)Value() << (n & 63)));
}

vnWide &vnWide::ShiftRight(int n) {
  if (n <= 0) return *this;
  return SetValue(Value() >> (n & 63));
}

/* 2^(n-1) is added as a positive 64-bit amount, so n = 32 (a shift that
** DivWide can ask for with a divisor near 2^63) rounds like the others. */
vnWide &vnWide::RoundShiftRight(int n) {
  if (n <= 0) return *this;
  SetValue(vn_wrap64((uint64_t)Value() + ((uint64_t)1 << (n - 1))));
  return ShiftRight(n);
}

int32_t vnWide::AsLong() const {
  int64_t v = Value();
  if (v > INT32_MAX) {
    vnDebugMessage(kOverflow, 0);
    return (int32_t)0x7FFFFFFF;
  }
  if (v < INT32_MIN) {
    vnDebugMessage(kOverflow, 0);
    return (int32_t)0x80000001;
  }
  return (int32_t)v;
}

vnFixed vnWide::AsFixed() const {
  vnWide t = *this;
  return t.RoundShiftRight(16).AsLong();
}

vnFract vnWide::AsFract() const {
  vnWide t = *this;
  return t.RoundShiftRight(30).AsLong();
}

bool vnWide::IsWide() const {
  int64_t v = Value();
  return v > INT32_MAX || v < INT32_MIN;
}

bool vnWide::SetProducts(int32_t hh, uint32_t mid, uint32_t ll) {
  vnASSERT(hh >= 0, "high is neg");
  fLo = (mid << 16) + ll;
  fHi = (int32_t)((uint32_t)hh + (mid >> 16) + (((ll >> 16) + (mid & 0xFFFF)) >> 16));
  return fHi < 0;
}

/* Products of 16-bit halves of the magnitudes.  Exact for every operand
** but the not-a-number 0x80000000, whose high half is negative. */
vnWide &vnWide::Mul(int32_t a, int32_t b) {
  bool neg = (a < 0) != (b < 0);
  int32_t A = (int32_t)vn_abs32(a), B = (int32_t)vn_abs32(b);
  int32_t ah = A >> 16, bh = B >> 16;
  uint32_t al = (uint32_t)A & 0xFFFF, bl = (uint32_t)B & 0xFFFF;
  int32_t hh = w32_mul(ah, bh);
  uint32_t mid = (uint32_t)w32_mul(ah, (int32_t)bl) + (uint32_t)w32_mul(bh, (int32_t)al);
  uint32_t ll = al * bl;
  SetProducts(hh, mid, ll);
  if (neg) Negate();
  return *this;
}

vnWide &vnWide::MulLong(int32_t b) {
  int64_t v = Value();
  bool neg = (v < 0) != (b < 0);
  vn_u128 p = (vn_u128)vn_abs64(v) * vn_abs32(b);
  if (p >= ((vn_u128)1 << 63)) {
    if (neg)
      SetParts((int32_t)0x80000001, 0);
    else
      SetParts(0x7FFFFFFF, 0xFFFFFFFF);
    return *this;
  }
  uint64_t m = (uint64_t)p;
  return SetValue(neg ? vn_wrap64(0 - m) : (int64_t)m);
}

vnWide &vnWide::Div(int32_t d) {
  int64_t v = Value();
  if (d == 0) {
    if (v >= 0) {
      vnDebugMessage(kOverflow, 0);
      SetParts(0x7FFFFFFF, 0xFFFFFFFF);
    } else {
      vnDebugMessage(kUnderflow, 0);
      SetParts((int32_t)0x80000001, 0);
    }
    return *this;
  }
  bool neg = (v < 0) != (d < 0);
  uint64_t D = vn_abs32(d);
  uint64_t m = vn_abs64(v) + (D >> 1); /* at most 2^63 + 2^30: no carry out */
  uint64_t q = m / D;
  return SetValue(neg ? vn_wrap64(0 - q) : vn_wrap64(q));
}

vnWide &vnWide::DivWide(const vnWide &d) {
  vnWide t = d;
  int n = 0;
  while (t.IsWide()) {
    t.ShiftRight(1);
    n++;
  }
  vnWide dd = d;
  if (n > 0) {
    RoundShiftRight(n);
    dd.RoundShiftRight(n);
  }
  return Div(dd.AsLong());
}

static int32_t vn_wide_scaled_div(const vnWide &num, const vnWide &d, int s) {
  int h = num.Headroom();
  vnWide a = num, b = d;
  if (h < s) {
    a.ShiftLeft(h);
    b.RoundShiftRight(s - h);
  } else {
    a.ShiftLeft(s);
  }
  return a.DivWide(b).AsLong();
}

vnFixed vnWide::FixDiv(const vnWide &d) const { return vn_wide_scaled_div(*this, d, 16); }
vnFract vnWide::FracDiv(const vnWide &d) const { return vn_wide_scaled_div(*this, d, 30); }

int vnWide::Headroom() const {
  if (fHi == 0) return 31;
  uint32_t a = vn_abs32(fHi);
  if (a & 0x80000000u) return 0;
  return __builtin_clz(a) - 1;
}

/* Bitwise roots over an unsigned value read from the top, `bits` bits
** wide (a multiple of the group size once the first group is counted). */
static uint64_t vn_isqrt(vn_u128 v, int rounds) {
  vn_u128 r = 0;
  uint64_t q = 0;
  for (int i = rounds - 1; i >= 0; i--) {
    r = (r << 2) | (uint32_t)((v >> (2 * i)) & 3);
    vn_u128 q4 = (vn_u128)q << 2;
    q <<= 1;
    if (q4 < r) {
      r -= q4 + 1;
      q += 1;
    }
  }
  return q;
}

/* Cube root of v taken in `rounds` groups of three bits from the top. */
static uint64_t vn_icbrt(vn_u128 v, int rounds) {
  vn_u128 r = 0;
  uint64_t q = 0;
  for (int i = rounds - 1; i >= 0; i--) {
    r = (r << 3) | (uint32_t)((v >> (3 * i)) & 7);
    q <<= 1;
    vn_u128 t = (vn_u128)3 * q * (q + 1);
    if (t < r) {
      r -= t + 1;
      q += 1;
    }
  }
  return q;
}

/* The same bitwise method in 64-bit words: for a 64-bit input the
** remainder stays below 2^35, so no wider type is needed.  Leading zero
** pairs are skipped (they leave root and remainder at 0). */
static uint64_t vn_isqrt64(uint64_t v) {
  if (v == 0) return 0;
  int start = (63 - __builtin_clzll(v)) / 2;
  uint64_t r = 0, q = 0;
  for (int i = start; i >= 0; i--) {
    r = (r << 2) | ((v >> (2 * i)) & 3);
    uint64_t q4 = q << 2;
    q <<= 1;
    if (q4 < r) {
      r -= q4 + 1;
      q += 1;
    }
  }
  return q;
}

int32_t vnWide::Sqrt() const {
  uint64_t root = vn_isqrt64((uint64_t)Value());
  return root >= 0x80000000u ? 0x7FFFFFFF : (int32_t)root;
}

int32_t vnWide::CubeRoot() const {
  int64_t v = Value();
  int32_t q = (int32_t)vn_icbrt(vn_abs64(v), 22);
  return v < 0 ? -q : q;
}

/* ---- Scalar operations --------------------------------------------------- */

int32_t vnNarrowReport(int64_t v) {
  vnWide w;
  return w.SetValue(v).AsLong();
}

vnFixed vnFixMulWide(vnFixed a, vnFixed b) {
  vnWide w;
  return w.Mul(a, b).AsFixed();
}

vnFract vnFracMulWide(vnFract a, vnFract b) {
  vnWide w;
  return w.Mul(a, b).AsFract();
}

/* Rounded half away from zero; a quotient of 2^31 or more, and any
** division by zero, saturates silently. */
vnFixed vnFixDiv(vnFixed a, vnFixed b) {
  bool neg = (a < 0) != (b < 0);
  uint64_t A = vn_abs32(a), B = vn_abs32(b);
  uint64_t dividend = (A << 16) + (B >> 1);
  if (dividend >= (B << 31)) return neg ? (vnFixed)0x80000001 : (vnFixed)0x7FFFFFFF;
  uint32_t q = (uint32_t)(dividend / B);
  return neg ? -(int32_t)q : (int32_t)q;
}

vnFract vnFracDiv(vnFract a, vnFract b) {
  vnWide w;
  return w.Set(a).ShiftLeft(30).Div(b).AsLong();
}

int32_t vnMulDiv(int32_t a, int32_t b, int32_t c) {
  vnWide w;
  return w.Mul(a, b).Div(c).AsLong();
}

vnFixed vnMagnitude(vnFixed x, vnFixed y) {
  vnWide xx, yy;
  xx.Mul(x, x);
  yy.Mul(y, y);
  return xx.Add(yy).Sqrt();
}

uint32_t vnSqrt(uint32_t v) { return (uint32_t)vn_isqrt(v, 16); }
uint32_t vnFracSqrt(uint32_t v) { return (uint32_t)vn_isqrt((vn_u128)v << 30, 31); }
uint32_t vnCubeRoot(uint32_t v) { return (uint32_t)vn_icbrt(v, 11); }

vnFract vnFracCubeRoot(vnFract v) {
  int32_t q = (int32_t)vn_icbrt((vn_u128)vn_abs32(v) << 60, 31);
  return v < 0 ? -q : q;
}

/* ---- Trigonometry -------------------------------------------------------- */

vnFixed vnFixedSin(vnFixed x) {
  bool neg = x < 0;
  int32_t m = (int32_t)(vn_abs32(x) % (uint32_t)vnFixedTwoPi);
  int32_t i = (vnFixMul(m, vnFixedSinSteps) + 0x8000) >> 16;
  if (i >= 766) {
    i = 1020 - i;
    neg = !neg;
  } else if (i >= 511) {
    i -= 510;
    neg = !neg;
  } else if (i >= 256) {
    i = 510 - i;
  }
  vnFixed r = gvnSinTable[i];
  return neg ? -r : r;
}

vnFixed vnFixedCos(vnFixed x) { return vnFixedSin(w32_add(x, vnFixedPiOver2)); }

vnFixed vnFixedArcSin(vnFixed v) {
  bool neg = v < 0;
  uint32_t a = vn_abs32(v);
  if (a > 0x10000) a = 0x10000;
  int32_t i = (int32_t)((a * 255 + 0x8000) >> 16);
  vnFixed r = gvnArcSinTable[i];
  return neg ? -r : r;
}

vnFixed vnFixedArcCos(vnFixed v) { return vnFixedPiOver2 - vnFixedArcSin(v); }
