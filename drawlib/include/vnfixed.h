/*
** Fixed-point and 64-bit integer arithmetic.  vnFixed is 16.16 (1.0 is
** 0x10000), vnFract is 2.30 (1.0 is 0x40000000).  0x7FFFFFFF and
** 0x80000000 are not a number; saturated results are 0x7FFFFFFF and
** 0x80000001, so saturation never yields 0x80000000.
**
** Messages: vnWide::AsLong (and so vnFixMul, vnFracMul, vnFracDiv,
** vnMulDiv and the wide divisions) reports "Math overflow" when it
** saturates; vnWide::Div by zero reports "Math overflow" or "Math
** underflow".  vnFixDiv and vnWide::MulLong saturate silently.  Nothing
** throws except the "high is neg" assertion of vnWide::Mul, reachable only
** through the not-a-number operand 0x80000000.
*/
#ifndef VNFIXED_H
#define VNFIXED_H

#include <cstdint>

#include "vntypes.h"

#define vnFixed1 ((vnFixed)0x10000)
#define vnFixedHalf ((vnFixed)0x8000)
#define vnFract1 ((vnFract)0x40000000)
#define vnFixedMax ((vnFixed)0x7FFFFFFF)
#define vnFixedMin ((vnFixed)0x80000001) /* saturated negative */
#define vnFixedNaN ((vnFixed)0x80000000)

/* Truncated constants. */
#define vnFixedPiOver2 ((vnFixed)102943)  /* 0x1921F */
#define vnFixedTwoPi ((vnFixed)411774)    /* 0x6487E */
#define vnFixedSinSteps ((vnFixed)10638985) /* 1020 / (2 pi), 0xA25689 */

inline vnFixed vnIntToFixed(int32_t n) { return w32_shl(n, 16); }
/* Nearest integer, halves towards plus infinity. */
inline int32_t vnFixedRound(vnFixed x) { return w32_sar(w32_add(x, 0x8000), 16); }
inline int32_t vnFixedFloor(vnFixed v) {
  return v < 0 ? -(int32_t)(((uint32_t)0xFFFF - (uint32_t)v) >> 16) : v >> 16;
}
inline int32_t vnFixedCeil(vnFixed v) {
  return v < 0 ? -(int32_t)((0u - (uint32_t)v) >> 16) : (int32_t)(((int64_t)v + 0xFFFF) >> 16);
}

/* Signed 64-bit value in two 32-bit words: fHi * 2^32 + fLo. */
struct vnWide {
  int32_t fHi;
  uint32_t fLo;

  int64_t Value() const { return (int64_t)(((uint64_t)(uint32_t)fHi << 32) | fLo); }
  vnWide &SetValue(int64_t v) {
    fHi = (int32_t)(uint32_t)((uint64_t)v >> 32);
    fLo = (uint32_t)v;
    return *this;
  }

  vnWide &Set(int32_t v) { return SetValue(v); }
  vnWide &SetParts(int32_t hi, uint32_t lo) { fHi = hi; fLo = lo; return *this; }
  vnWide &Add(const vnWide &b);
  vnWide &AddLong(int32_t v);
  vnWide &Sub(const vnWide &b);
  vnWide &Negate();
  bool IsNeg() const { return fHi < 0; }
  /* 0 <= n <= 31 (a shift by 0 leaves the value). */
  vnWide &ShiftLeft(int n);
  /* Arithmetic, 1 <= n <= 31. */
  vnWide &ShiftRight(int n);
  /* Adds 2^(n-1), then shifts right arithmetically; 1 <= n <= 32. */
  vnWide &RoundShiftRight(int n);
  /* Narrows to int32, reporting "Math overflow" and saturating. */
  int32_t AsLong() const;
  vnFixed AsFixed() const; /* RoundShiftRight(16), AsLong */
  vnFract AsFract() const; /* RoundShiftRight(30), AsLong */
  bool IsWide() const;
  /* Stores hh * 2^32 + mid * 2^16 + ll; answers whether fHi came out
  ** negative.  hh < 0 fails the assertion "high is neg". */
  bool SetProducts(int32_t hh, uint32_t mid, uint32_t ll);
  vnWide &Mul(int32_t a, int32_t b);   /* exact product */
  vnWide &MulLong(int32_t b);          /* saturating, silent */
  vnWide &Div(int32_t d);              /* rounded half away from zero */
  vnWide &DivWide(const vnWide &d);
  vnFixed FixDiv(const vnWide &d) const;
  vnFract FracDiv(const vnWide &d) const;
  int Headroom() const;
  int32_t Sqrt() const;     /* of the value read unsigned; 0x7FFFFFFF past 2^31 */
  int32_t CubeRoot() const; /* sign * floor(cbrt(abs)) */
};

/* The products are exact in 64 bits for every operand but the
** not-a-number 0x80000000, which takes the two-word path (and its "high
** is neg" check).  vnNarrowReport saturates with the "Math overflow" line. */
int32_t vnNarrowReport(int64_t v);
vnFixed vnFixMulWide(vnFixed a, vnFixed b);
vnFract vnFracMulWide(vnFract a, vnFract b);

/* floor((a*b + 0x8000) / 65536), saturated with "Math overflow". */
inline vnFixed vnFixMul(vnFixed a, vnFixed b) {
  if (a == INT32_MIN || b == INT32_MIN) return vnFixMulWide(a, b);
  int64_t r = ((int64_t)a * b + 0x8000) >> 16;
  if (r > INT32_MAX || r < INT32_MIN) return vnNarrowReport(r);
  return (int32_t)r;
}
/* floor((a*b + 2^29) / 2^30), saturated with "Math overflow". */
inline vnFract vnFracMul(vnFract a, vnFract b) {
  if (a == INT32_MIN || b == INT32_MIN) return vnFracMulWide(a, b);
  int64_t r = ((int64_t)a * b + 0x20000000) >> 30;
  if (r > INT32_MAX || r < INT32_MIN) return vnNarrowReport(r);
  return (int32_t)r;
}
vnFixed vnFixDiv(vnFixed a, vnFixed b);
vnFract vnFracDiv(vnFract a, vnFract b);
int32_t vnMulDiv(int32_t a, int32_t b, int32_t c);
vnFixed vnMagnitude(vnFixed x, vnFixed y);
inline vnFixed vnVectorLength(vnFixed x, vnFixed y) { return vnMagnitude(x, y); }

vnFixed vnFixedSin(vnFixed radians);
vnFixed vnFixedCos(vnFixed radians);
vnFixed vnFixedArcSin(vnFixed v);
vnFixed vnFixedArcCos(vnFixed v);

uint32_t vnSqrt(uint32_t v);       /* floor(sqrt(v)) */
uint32_t vnFracSqrt(uint32_t v);   /* floor(sqrt(v * 2^30)) */
uint32_t vnCubeRoot(uint32_t v);   /* floor(cbrt(v)) */
vnFract vnFracCubeRoot(vnFract v); /* sign * floor(cbrt(abs(v) * 2^60)) */

/* Quarter-wave tables: sin entry i = floor(65536 sin(i pi / 510)),
** arcsine entry i = floor(65536 asin(i / 255)). */
extern const vnFixed gvnSinTable[256];
extern const vnFixed gvnArcSinTable[256];

#endif
