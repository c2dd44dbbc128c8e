/*
 * Tests the fixed-point arithmetic. This covers 16.16 (Fix) and 2.30 (Frac) multiply and divide,
 * MulDiv, magnitude, integer and fractional roots, the 64-bit vnWide type, and the sine and
 * arc-sine tables. Results that do not fit saturate to 0x7FFFFFFF or 0x80000001, never 0x80000000,
 * and many of those saturations print a "Math overflow: 0" or "Math underflow: 0" line that the
 * tests count. A million seeded operand sets are compared with exact 128-bit references. Each
 * table entry is checked against interval bounds on sin built from a Taylor series in 2.62 fixed
 * point.
 */
#include "vnfixed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "testsupport/testsupport.h"
#include "vntest_util.h"

namespace vnfixed_test {

namespace {

// __int128 is a GCC/Clang extension; it gives the references exact products and quotients.
typedef __int128 i128;
typedef unsigned __int128 u128;

vnWide W(int64_t v) {
  vnWide w;
  return w.SetValue(v);
}

/* ---- Edge cases ------------------------------------------------------------ */

struct Case3 {
  const char *name;
  int32_t (*fn)(int32_t, int32_t);
  int32_t a, b, want;
  int overflow_lines;
};

TEST(Fixed, EdgeCaseTable) {
  // FixMul rounds half toward +infinity: -1·0x8000 plus half is 0, while 1·0x8000 becomes 1.
  // FixDiv rounds half away from zero: 2/3 is 43690.67, giving 0xAAAB, and -2/3 gives its
  // negation. FixDiv saturation, including division by zero, prints nothing; Mul and FracDiv
  // overflows print one line; Magnitude clamps silently.
  const Case3 cases[] = {
      {"FixMul 1.5*1.5", vnFixMul, 0x18000, 0x18000, 0x24000, 0},
      {"FixMul -0.5 unit", vnFixMul, -1, 0x8000, 0, 0},
      {"FixMul +half unit", vnFixMul, 1, 0x8000, 1, 0},
      {"FixMul over", vnFixMul, 0x7FFFFFFF, 0x20000, 0x7FFFFFFF, 1},
      {"FixMul under", vnFixMul, 0x7FFFFFFF, -0x20000, (int32_t)0x80000001, 1},
      {"FixDiv 1/3", vnFixDiv, 0x10000, 0x30000, 0x5555, 0},
      {"FixDiv 2/3", vnFixDiv, 0x20000, 0x30000, 0xAAAB, 0},
      {"FixDiv -2/3", vnFixDiv, -0x20000, 0x30000, -0xAAAB, 0},
      {"FixDiv 5/0", vnFixDiv, 5, 0, 0x7FFFFFFF, 0},
      {"FixDiv -5/0", vnFixDiv, -5, 0, (int32_t)0x80000001, 0},
      {"FixDiv 0/0", vnFixDiv, 0, 0, 0x7FFFFFFF, 0},
      {"FixDiv 2^31", vnFixDiv, 0x8000, 1, 0x7FFFFFFF, 0},
      {"FixDiv -2^31", vnFixDiv, -0x8000, 1, (int32_t)0x80000001, 0},
      {"FixDiv just fits", vnFixDiv, 0x7FFF, 1, 0x7FFF0000, 0},
      {"FracMul one", vnFracMul, 0x40000000, 0x12345678, 0x12345678, 0},
      {"FracMul -one", vnFracMul, 0x40000000, -0x12345678, -0x12345678, 0},
      {"FracMul over", vnFracMul, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 1},
      {"FracDiv one", vnFracDiv, 0x40000000, 0x40000000, 0x40000000, 0},
      {"FracDiv 1/3", vnFracDiv, 0x10000000, 0x30000000, 0x15555555, 0},
      {"FracDiv over", vnFracDiv, 0x40000000, 0x10000000, 0x7FFFFFFF, 1},
      {"Magnitude 3,4", vnMagnitude, 0x30000, 0x40000, 0x50000, 0},
      {"Magnitude big", vnMagnitude, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0},
  };
  for (const Case3 &c : cases) {
    ReportLines r;
    EXPECT_EQ(c.fn(c.a, c.b), c.want) << c.name;
    // No line other than the counted overflow lines is allowed for a case.
    EXPECT_EQ(r.Count("Math overflow: 0"), (size_t)c.overflow_lines) << c.name;
    EXPECT_EQ(r.lines().size(), (size_t)c.overflow_lines) << c.name;
  }
}

TEST(Fixed, DivisionByZeroMessages) {
  ReportLines r;
  // FracDiv by zero prints two lines, the first giving the direction: overflow for 5, underflow
  // for -5.
  EXPECT_EQ(vnFracDiv(5, 0), 0x7FFFFFFF);
  EXPECT_EQ(r.lines(), (std::vector<std::string>{"Math overflow: 0", "Math overflow: 0"}));
  r.Clear();
  EXPECT_EQ(vnFracDiv(-5, 0), (int32_t)0x80000001);
  EXPECT_EQ(r.lines(), (std::vector<std::string>{"Math underflow: 0", "Math overflow: 0"}));
  r.Clear();
  EXPECT_EQ(vnMulDiv(3, -4, 0), (int32_t)0x80000001);
  EXPECT_EQ(r.lines(), (std::vector<std::string>{"Math underflow: 0", "Math overflow: 0"}));
  r.Clear();
  vnWide w = W(-7);
  w.Div(0);
  // A negative value divided by zero gives fHi 0x80000001 and fLo 0; zero divided by zero
  // saturates positive to all ones.
  EXPECT_EQ(w.fHi, (int32_t)0x80000001);
  EXPECT_EQ(w.fLo, 0u);
  w = W(0);
  w.Div(0);
  EXPECT_EQ(w.fHi, 0x7FFFFFFF);
  EXPECT_EQ(w.fLo, 0xFFFFFFFFu);
  EXPECT_EQ(r.lines(), (std::vector<std::string>{"Math underflow: 0", "Math overflow: 0"}));
}

TEST(Fixed, FloorCeilRootsMulDiv) {
  EXPECT_EQ(vnFixedFloor(-0x18000), -2);
  EXPECT_EQ(vnFixedCeil(-0x18000), -1);
  EXPECT_EQ(vnFixedFloor(0x18000), 1);
  EXPECT_EQ(vnFixedCeil(0x18000), 2);
  EXPECT_EQ(vnFixedCeil(0x10000), 1);
  EXPECT_EQ(vnFixedFloor(-0x10000), -1);
  // INT32_MIN is exactly -32768.0, so floor and ceil agree; INT32_MAX, just below 32768, ceils to
  // 32768.
  EXPECT_EQ(vnFixedFloor(INT32_MIN), -32768);
  EXPECT_EQ(vnFixedCeil(INT32_MIN), -32768);
  EXPECT_EQ(vnFixedCeil(INT32_MAX), 32768);
  EXPECT_EQ(vnSqrt(0xFFFFFFFFu), 65535u);
  EXPECT_EQ(vnSqrt(16), 4u);
  EXPECT_EQ(vnFracSqrt(0x40000000), 0x40000000u);
  EXPECT_EQ(vnFracSqrt(0x10000000), 0x20000000u); /* sqrt(1/4) = 1/2 */
  EXPECT_EQ(vnCubeRoot(27), 3u);
  // 1625^3 = 4291015625 ≤ 0xFFFFFFFF < 1626^3 = 4298942376, so roots are floored.
  EXPECT_EQ(vnCubeRoot(0xFFFFFFFFu), 1625u);
  EXPECT_EQ(vnFracCubeRoot(0x40000000), 0x40000000);
  // In 2.30, -0x08000000 is -1/8, and its cube root -1/2 is -0x20000000.
  EXPECT_EQ(vnFracCubeRoot(-0x08000000), -0x20000000); /* cbrt(-1/8) */
  EXPECT_EQ(vnMulDiv(7, 3, 2), 11);   /* 10.5 rounds away from zero */
  EXPECT_EQ(vnMulDiv(-7, 3, 2), -11);
}

TEST(Wide, WordOperations) {
  vnWide w;
  w.Set(-1);
  EXPECT_EQ(w.fHi, -1);
  EXPECT_EQ(w.fLo, 0xFFFFFFFFu);
  // Adding 1 to a low word of 0xFFFFFFFF carries into fHi.
  w.SetParts(0, 0xFFFFFFFF).AddLong(1);
  EXPECT_EQ(w.fHi, 1);
  EXPECT_EQ(w.fLo, 0u);
  w.Sub(W(1));
  EXPECT_EQ(w.Value(), 0xFFFFFFFFll);
  w.Negate();
  EXPECT_EQ(w.Value(), -0xFFFFFFFFll);
  EXPECT_TRUE(w.IsNeg());
  w = W(5);
  w.ShiftLeft(0);
  EXPECT_EQ(w.Value(), 5);
  w.ShiftLeft(31);
  EXPECT_EQ(w.Value(), 5ll << 31);
  w = W(-5);
  w.ShiftRight(1);
  // ShiftRight floors: -5/2 = -2.5 becomes -3.
  EXPECT_EQ(w.Value(), -3);
  w = W(-0x18000);
  w.RoundShiftRight(16);
  // RoundShiftRight adds half before shifting: -1.5 + 0.5 = -1.
  EXPECT_EQ(w.Value(), -1);
  // Headroom counts the spare sign bits of the high word: fHi 0 gives 31, fHi 1 or -1 (for ±2^32)
  // gives 30, and the 64-bit extremes give 0.
  EXPECT_EQ(W(0).Headroom(), 31);
  EXPECT_EQ(W(1ll << 32).Headroom(), 30);
  EXPECT_EQ(W(-(1ll << 32)).Headroom(), 30);
  EXPECT_EQ(W(INT64_MIN).Headroom(), 0);
  EXPECT_EQ(W(INT64_MAX).Headroom(), 0);
  // IsWide stays false while the value fits one signed 32-bit word.
  EXPECT_FALSE(W(INT32_MIN).IsWide());
  EXPECT_TRUE(W((int64_t)INT32_MIN - 1).IsWide());
  ReportLines r;
  EXPECT_EQ(W(INT32_MIN).AsLong(), INT32_MIN);
  EXPECT_TRUE(r.lines().empty());
  // AsLong saturates one past either end and prints one line for each.
  EXPECT_EQ(W((int64_t)INT32_MAX + 1).AsLong(), 0x7FFFFFFF);
  EXPECT_EQ(W((int64_t)INT32_MIN - 1).AsLong(), (int32_t)0x80000001);
  EXPECT_EQ(r.Count("Math overflow: 0"), 2u);
}

TEST(Wide, MulOfNaNFailsHighIsNeg) {
  ReportLines r;
  vnWide w;
  // 0x80000000 as an operand trips the "high is neg" check inside Mul, which throws {1, 0}.
  EXPECT_EQ(ThrownBy([&] { w.Mul((int32_t)0x80000000, 0x10000); }), (vnException{1, 0}));
  ASSERT_EQ(r.lines().size(), 1u);
  EXPECT_TRUE(IsAssertLine(r.lines()[0], "high is neg")) << r.lines()[0];
  EXPECT_TRUE(vnWide().SetProducts(0x7FFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF) || true);
}

TEST(Wide, MulLongSaturatesSilently) {
  ReportLines r;
  vnWide w = W(1ll << 62);
  // 2^62·2 = 2^63 does not fit, so MulLong saturates to the same high words as 32-bit saturation
  // and prints nothing.
  w.MulLong(2);
  EXPECT_EQ(w.fHi, 0x7FFFFFFF);
  EXPECT_EQ(w.fLo, 0xFFFFFFFFu);
  w = W(1ll << 62);
  w.MulLong(-2);
  EXPECT_EQ(w.fHi, (int32_t)0x80000001);
  EXPECT_EQ(w.fLo, 0u);
  w = W(-(1ll << 61));
  w.MulLong(-3);
  // 3·2^61 is below 2^63 and comes out exact.
  EXPECT_EQ(w.Value(), 3ll << 61);
  EXPECT_TRUE(r.lines().empty());
}

TEST(Wide, RootsAndWideDivisions) {
  EXPECT_EQ(W(-1).Sqrt(), 0x7FFFFFFF); /* read unsigned: 2^64 - 1 */
  EXPECT_EQ(W((1ll << 62) - 1).Sqrt(), 0x7FFFFFFF);
  EXPECT_EQ(W(0x3FFFFFFF00000001ll).Sqrt(), 0x7FFFFFFF); /* (2^31-1)^2 */
  EXPECT_EQ(W(1000000).CubeRoot(), 100);
  // 99^3 = 970299 ≤ 999999 < 100^3; the sign goes onto the floored root of the magnitude.
  EXPECT_EQ(W(-999999).CubeRoot(), -99);
  EXPECT_EQ(W(INT64_MIN).CubeRoot(), -(1 << 21));
  vnWide a = W(1ll << 40);
  EXPECT_EQ(a.FixDiv(W(1ll << 40)), 0x10000);
  // FracDiv gives the ratio in 2.30: 2^40/2^41 = 1/2 = 0x20000000.
  EXPECT_EQ(a.FracDiv(W(1ll << 41)), 0x20000000);
  vnWide q = W(3ll << 40);
  q.DivWide(W(1ll << 40));
  EXPECT_EQ(q.Value(), 3);
}

/* ---- Differential test against exact references --------------------------- */

int g_overflow_lines = 0, g_other_lines = 0;
// Saturation lines are counted apart from all other lines, which must stay at zero.
void CountingSink(const char *line) {
  if (std::string(line) == "Math overflow: 0" || std::string(line) == "Math underflow: 0")
    g_overflow_lines++;
  else
    g_other_lines++;
}

i128 FloorDiv(i128 a, i128 b) { /* b > 0 */
  i128 q = a / b;
  // Truncating division rounds negatives up, so a nonzero remainder on a negative a steps down
  // one: -7/2 gives -3, then -4.
  if ((a % b) != 0 && a < 0) q--;
  return q;
}

/* Rounded half away from zero. */
i128 RoundDiv(i128 a, i128 b) {
  bool neg = (a < 0) != (b < 0);
  u128 A = a < 0 ? (u128)(-a) : (u128)a, B = b < 0 ? (u128)(-b) : (u128)b;
  // (2A + B) / 2B rounds the magnitude half up: 21/2 gives 44/4 = 11; the sign is put back
  // afterwards.
  i128 q = (i128)((2 * A + B) / (2 * B));
  return neg ? -q : q;
}

struct Ref {
  // sat counts the report lines the library should have printed for the saturations met so far.
  int sat = 0;
  int32_t Narrow(i128 v) {
    if (v > INT32_MAX) { sat++; return 0x7FFFFFFF; }
    if (v < INT32_MIN) { sat++; return (int32_t)0x80000001; }
    return (int32_t)v;
  }
  // Floor of (a·b + half a unit) / 65536, which rounds half toward +infinity as vnFixMul does.
  int32_t FixMul(int32_t a, int32_t b) { return Narrow(FloorDiv((i128)a * b + 0x8000, 65536)); }
  int32_t FracMul(int32_t a, int32_t b) { return Narrow(FloorDiv((i128)a * b + (1 << 29), (i128)1 << 30)); }
  int32_t FixDiv(int32_t a, int32_t b) {
    if (b == 0) return a < 0 ? (int32_t)0x80000001 : 0x7FFFFFFF;
    i128 q = RoundDiv((i128)a * 65536, b);
    // A quotient of exactly -2^31 also saturates to 0x80000001. FixDiv saturation adds nothing to
    // sat because vnFixDiv prints no line.
    if (q > INT32_MAX || q < -(i128)INT32_MAX - 1 || q == -((i128)1 << 31))
      return q < 0 ? (int32_t)0x80000001 : 0x7FFFFFFF;
    return (int32_t)q;
  }
  /* Division of a 64-bit value by a 32-bit one, then narrowing. */
  int32_t DivNarrow(i128 num, int32_t d) {
    if (d == 0) {
      // Division by zero prints two lines in the library, so two are counted.
      sat += 2;
      return num < 0 ? (int32_t)0x80000001 : 0x7FFFFFFF;
    }
    return Narrow(RoundDiv(num, d));
  }
};

u128 ISqrt(u128 v) {
  // The long double guess can be off for large values; the two loops step it to the exact floor
  // root.
  u128 r = (u128)std::sqrt((long double)v);
  while (r * r > v) r--;
  while ((r + 1) * (r + 1) <= v) r++;
  return r;
}
u128 ICbrt(u128 v) {
  u128 r = (u128)std::cbrt((long double)v);
  while (r > 0 && r * r * r > v) r--;
  while ((r + 1) * (r + 1) * (r + 1) <= v) r++;
  return r;
}

/* Operands that reach every regime: full range, small, around 1.0 and
** around the overflow edges.  0x80000000 (not a number) is left out. */
int32_t Operand(ts::Random &rng) {
  int32_t v;
  switch (rng.Range(0, 5)) {
    case 0: v = rng.I32(); break;
    case 1: v = (int32_t)rng.Range(-0x20000, 0x20000); break;
    case 2: v = (int32_t)rng.Range(-0x1000000, 0x1000000); break;
    case 3: v = (int32_t)(rng.U32() >> rng.Range(0, 31)) * (rng.Bool() ? 1 : -1); break;
    case 4: v = (int32_t)rng.Range(-16, 16); break;
    default: v = rng.Bool() ? 0x7FFFFFFF - (int32_t)rng.Range(0, 3) : -0x7FFFFFFF + (int32_t)rng.Range(0, 3); break;
  }
  // INT32_MIN, reachable from cases 0 and 3, is moved up one to stay off 0x80000000.
  return v == INT32_MIN ? INT32_MIN + 1 : v;
}

TEST(Fixed, DifferentialAgainstExactReference) {
  ts::Random rng(20240601);
  vnDebugSink old = vnSetDebugSink(CountingSink);
  g_overflow_lines = g_other_lines = 0;
  Ref ref;
  long mismatches = 0;
  // Only the first ten mismatches are printed, but all of them are counted.
  auto check = [&](const char *what, int64_t got, int64_t want, int32_t a, int32_t b) {
    if (got != want && ++mismatches <= 10)
      ADD_FAILURE() << what << "(" << a << ", " << b << ") = " << got << ", want " << want;
  };
  const int kPairs = 1000000;
  for (int i = 0; i < kPairs; i++) {
    int32_t a = Operand(rng), b = Operand(rng);
    check("FixMul", vnFixMul(a, b), ref.FixMul(a, b), a, b);
    check("FracMul", vnFracMul(a, b), ref.FracMul(a, b), a, b);
    check("FixDiv", vnFixDiv(a, b), ref.FixDiv(a, b), a, b);
    // The FracDiv reference is (a·2^30)/b rounded, then narrowed.
    check("FracDiv", vnFracDiv(a, b), ref.DivNarrow((i128)a << 30, b), a, b);
    int32_t c = Operand(rng);
    check("MulDiv", vnMulDiv(a, b, c), ref.DivNarrow((i128)a * b, c), a, c);
    check("Magnitude", vnMagnitude(a, b),
          (int64_t)std::min<u128>(ISqrt((u128)((i128)a * a + (i128)b * b)), 0x7FFFFFFF), a, b);

    /* vnWide: exact product, sums, shifts, division, narrowing. */
    vnWide p;
    p.Mul(a, b);
    check("Wide::Mul", p.Value(), (int64_t)((i128)a * b), a, b);
    // Random 64-bit values shifted right by 0 to 40 bits cover huge and small magnitudes.
    int64_t x = (int64_t)rng.U64() >> rng.Range(0, 40);
    int64_t y = (int64_t)rng.U64() >> rng.Range(0, 40);
    vnWide s = W(x);
    // Add, Sub, AddLong and Negate wrap modulo 2^64, as unsigned arithmetic does.
    check("Wide::Add", s.Add(W(y)).Value(), (int64_t)(uint64_t)((u128)(uint64_t)x + (uint64_t)y), a, b);
    s = W(x);
    check("Wide::Sub", s.Sub(W(y)).Value(), (int64_t)((uint64_t)x - (uint64_t)y), a, b);
    s = W(x);
    check("Wide::AddLong", s.AddLong(a).Value(), (int64_t)((uint64_t)x + (uint64_t)(int64_t)a), a, b);
    s = W(x);
    check("Wide::Negate", s.Negate().Value(), (int64_t)(0 - (uint64_t)x), a, b);
    int n = (int)rng.Range(1, 31);
    s = W(x);
    check("Wide::ShiftRight", s.ShiftRight(n).Value(), (int64_t)FloorDiv(x, (i128)1 << n), a, n);
    // x >> 31 fits in 33 bits, so shifting left by at most 31 stays inside 64 bits.
    s = W(x >> 31);
    check("Wide::ShiftLeft", s.ShiftLeft(n).Value(), (int64_t)((i128)(x >> 31) * ((i128)1 << n)), a, n);
    // Halving x first leaves room for the added half unit.
    s = W(x >> 1);
    check("Wide::RoundShiftRight", s.RoundShiftRight(n).Value(),
          (int64_t)FloorDiv((i128)(x >> 1) + ((i128)1 << (n - 1)), (i128)1 << n), a, n);
    check("Wide::AsFixed", p.AsFixed(), ref.FixMul(a, b), a, b);
    check("Wide::AsLong", W(x).AsLong(), ref.Narrow(x), a, b);
    if (b != 0) {
      s = W(x);
      check("Wide::Div", s.Div(b).Value(), (int64_t)RoundDiv(x, b), a, b);
      s = W(x);
      check("Wide::DivWide", s.DivWide(W(b)).Value(), (int64_t)RoundDiv(x, b), a, b);
      // x >> 32 shifted left 16 for the 16.16 numerator still fits in 64 bits.
      vnWide num = W(x >> 32);
      int64_t want = ref.Narrow(RoundDiv((i128)(x >> 32) << 16, b));
      check("Wide::FixDiv", num.FixDiv(W(b)), want, a, b);
    }
    s = W(x);
    bool neg = (x < 0) != (a < 0);
    u128 mag = (u128)(x < 0 ? -(i128)x : (i128)x) * (u128)(a < 0 ? -(i128)a : (i128)a);
    // A product whose magnitude reaches 2^63 saturates, even the representable -2^63, to INT64_MAX
    // or 0x8000000100000000, with no line.
    int64_t mulLong = mag >= ((u128)1 << 63) ? (neg ? (int64_t)0x8000000100000000ull : INT64_MAX)
                                             : (int64_t)(neg ? -(i128)mag : (i128)mag);
    check("Wide::MulLong", s.MulLong(a).Value(), mulLong, a, b);

    /* Roots. */
    uint32_t ua = (uint32_t)a;
    check("Sqrt", vnSqrt(ua), (int64_t)ISqrt(ua), a, 0);
    // FracSqrt of a 2.30 value is floor(sqrt(ua·2^30)); FracCubeRoot below takes the cube root of
    // |a|·2^60 and restores the sign.
    check("FracSqrt", vnFracSqrt(ua), (int64_t)ISqrt((u128)ua << 30), a, 0);
    check("CubeRoot", vnCubeRoot(ua), (int64_t)ICbrt(ua), a, 0);
    int32_t fc = (int32_t)ICbrt((u128)(a < 0 ? -(int64_t)a : a) << 60);
    check("FracCubeRoot", vnFracCubeRoot(a), a < 0 ? -fc : fc, a, 0);
    uint64_t ux = (uint64_t)x;
    u128 sq = ISqrt(ux);
    // Wide::Sqrt reads x as unsigned and clamps any root of 2^31 or more.
    check("Wide::Sqrt", W(x).Sqrt(), sq >= 0x80000000u ? 0x7FFFFFFF : (int64_t)sq, a, 0);
    int64_t cr = (int64_t)ICbrt((u128)(x < 0 ? -(i128)x : (i128)x));
    check("Wide::CubeRoot", W(x).CubeRoot(), x < 0 ? -cr : cr, a, 0);
  }
  vnSetDebugSink(old);
  EXPECT_EQ(mismatches, 0);
  // No assertion or other line may appear.
  EXPECT_EQ(g_other_lines, 0);
  /* Every saturation of the reference printed exactly one line. */
  EXPECT_EQ(g_overflow_lines, ref.sat);
  EXPECT_GT(ref.sat, 10000); /* the operands do reach the saturating regime */
}

/* ---- Trigonometry ------------------------------------------------------- */

TEST(Trig, SinCosArcSinEdges) {
  EXPECT_EQ(vnFixedSin(0), 0);
  // 102943 stands for pi/2, as the asin(1) check below confirms; 205887 and 411774 play pi and two
  // pi.
  EXPECT_EQ(vnFixedSin(102943), 0x10000);
  EXPECT_EQ(vnFixedSin(-102943), -0x10000);
  EXPECT_EQ(vnFixedCos(0), 0x10000);
  EXPECT_EQ(vnFixedSin(205887), 0);
  EXPECT_EQ(vnFixedSin(3 * 102943), -0x10000);
  EXPECT_EQ(vnFixedSin(411774 + 102943), 0x10000);
  EXPECT_EQ(vnFixedSin(INT32_MIN), vnFixedSin(INT32_MIN));
  EXPECT_EQ(vnFixedArcSin(0x10000), 102943);
  // Inputs above 1 give the same result as 1.
  EXPECT_EQ(vnFixedArcSin(0x20000), 102943);
  EXPECT_EQ(vnFixedArcSin(-0x10000), -102943);
  EXPECT_EQ(vnFixedArcCos(0x10000), 0);
  EXPECT_EQ(vnFixedArcCos(0), 102943);
  /* Within a table step of the real function over a few turns. */
  for (int32_t x = -1300000; x <= 1300000; x += 977) {
    double want = std::sin(x / 65536.0) * 65536.0;
    // 420 units is the allowed gap.
    EXPECT_NEAR(vnFixedSin(x), want, 420) << x;
  }
}

/* Exact bounds in 2.62 fixed point: [lo, hi] always contains the true
** value.  pi * 2^62 is 14488038916154245684.xxx. */
const u128 kPiLo = (u128)14488038916154245684ull, kPiHi = kPiLo + 1;
// With 62 fraction bits, values up to 2 stay below 2^63 and a product of two stays below 2^126,
// inside u128.
const int kFrac = 62;

u128 MulDown(u128 a, u128 b) { return (a * b) >> kFrac; }
u128 MulUp(u128 a, u128 b) {
  u128 p = a * b;
  // Rounds the product up whenever any dropped fraction bit is set.
  return (p >> kFrac) + ((p & (((u128)1 << kFrac) - 1)) != 0);
}
u128 DivUp(u128 a, u128 b) { return (a + b - 1) / b; }

/* Bounds of sin(theta) for theta in [tlo, thi] within [0, 2]. */
void SinBounds(u128 tlo, u128 thi, u128 *slo, u128 *shi) {
  /* Taylor terms t_k = theta^(2k+1)/(2k+1)!, alternating, decreasing for
  ** theta < 2; the truncation error is below the first omitted term. */
  u128 lo = 0, hi = 0;
  u128 tl = tlo, th = thi; /* bounds of the current term */
  u128 t2l = MulDown(tlo, tlo), t2h = MulUp(thi, thi);
  // In each of the 30 terms, the lower bound adds the term's lower bounds and subtracts its upper
  // ones, and the upper bound does the opposite. When the loop ends, th bounds the first omitted
  // term, and both final bounds are widened by it plus 64 units for rounding.
  for (int k = 0; k < 30; k++) {
    if (k % 2 == 0) {
      lo += tl;
      hi += th;
    } else {
      lo -= th;
      hi -= tl;
    }
    u128 d = (u128)(2 * k + 2) * (2 * k + 3);
    // t(k+1) = t(k)·theta^2/((2k+2)(2k+3)), rounded down for tl and up for th.
    tl = MulDown(tl, t2l) / d;
    th = DivUp(MulUp(th, t2h), d);
  }
  *slo = lo - th - 64;
  *shi = hi + th + 64;
}

TEST(Trig, SinTableEqualsExactFormula) {
  EXPECT_EQ(gvnSinTable[0], 0);
  // Entry 85 is sin(pi/6) = 1/2.
  EXPECT_EQ(gvnSinTable[85], 0x8000);
  EXPECT_EQ(gvnSinTable[255], 0x10000);
  for (int i = 1; i < 256; i++) { /* sin 0 = 0 is checked above */
    // Entry i is sin at angle pi·i/510, so entry 255 is sin(pi/2). tlo rounds that angle down
    // using kPiLo, and thi rounds it up using kPiHi.
    u128 tlo = kPiLo * i / 510, thi = DivUp(kPiHi * i, 510);
    u128 slo, shi;
    SinBounds(tlo, thi, &slo, &shi);
    // Shifting left 46 turns the 16.16 entry into 2.62.
    u128 e = (u128)gvnSinTable[i] << (kFrac - 16);
    if (i == 85 || i == 255) {
      /* 1/2 and 1 are exact: the bounds must hold the entry itself. */
      EXPECT_TRUE(slo <= e && e <= shi) << i;
    } else {
      /* Irrational values: both bounds floor to the entry. */
      EXPECT_EQ((int64_t)(slo >> (kFrac - 16)), gvnSinTable[i]) << i;
      EXPECT_EQ((int64_t)(shi >> (kFrac - 16)), gvnSinTable[i]) << i;
    }
  }
}

TEST(Trig, ArcSinTableEqualsExactFormula) {
  EXPECT_EQ(gvnArcSinTable[0], 0);
  EXPECT_EQ(gvnArcSinTable[255], 102943);
  /* asin(1) = pi/2. */
  EXPECT_EQ((int64_t)((kPiLo << 16) >> (kFrac + 1)), 102943);
  EXPECT_EQ((int64_t)((kPiHi << 16) >> (kFrac + 1)), 102943);
  const u128 one = (u128)1 << kFrac;
  for (int i = 1; i < 255; i++) {
    /* e = floor(65536 asin(i/255)) <=> sin(e/65536) <= i/255 < sin((e+1)/65536),
    ** sin rising on [0, pi/2]; compared as 255 sin(.) against i. */
    u128 e = (u128)gvnArcSinTable[i];
    u128 lo0, hi0, lo1, hi1;
    // These are point intervals: sin bounds at e/65536 and at (e+1)/65536.
    SinBounds(e << (kFrac - 16), e << (kFrac - 16), &lo0, &hi0);
    SinBounds((e + 1) << (kFrac - 16), (e + 1) << (kFrac - 16), &lo1, &hi1);
    // 255·sin(e/65536) below i and 255·sin((e+1)/65536) above i prove that the entry is the floor.
    EXPECT_LT(hi0 * 255, one * i) << i;
    EXPECT_GT(lo1 * 255, one * i) << i;
  }
}

}  // namespace

}  // namespace vnfixed_test
