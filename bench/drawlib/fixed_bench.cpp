/*
** Fixed-point products and quotients and matrix point mapping, against
** the same arithmetic done the plain way: 64-bit integer products and
** quotients without saturation, and double-precision matrix mapping with
** the same coefficients.  Each result is checked on every operand:
** products equal, quotients within one unit (ours round, the plain
** division truncates), mapped points within 4/65536 of a pixel.
*/
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "ratio.h"
#include "vnfixed.h"
#include "vnmatrix.h"

namespace {

// Each benchmark pass works on this many operands or points, and the items-processed counters
// scale by it.
const int kN = 4096;

// Fixed seed 1, so every run draws the same operands: both within ±0x1000000 (±256.0 in 16.16). b
// is forced odd, so it is never zero where the quotient code divides by it.
struct Operands {
  std::vector<int32_t> a, b;
  Operands() : a(kN), b(kN) {
    std::mt19937 gen(1);
    std::uniform_int_distribution<int32_t> d(-0x1000000, 0x1000000);
    for (int i = 0; i < kN; i++) {
      a[i] = d(gen);
      b[i] = d(gen) | 1;
    }
  }
};
// Built once on first use and shared, so each side and each check sees the same operands.
const Operands &Ops() {
  static Operands o;
  return o;
}

/* Ours and the plain way on every operand: products equal, quotients
** within one unit. */
bool ProductsAgree() {
  const Operands &o = Ops();
  for (int i = 0; i < kN; i++)
    if (vnFixMul(o.a[i], o.b[i] >> 8) != (int32_t)(((int64_t)o.a[i] * (o.b[i] >> 8) + 0x8000) >> 16)) return false;
  return true;
}
bool QuotientsAgree() {
  const Operands &o = Ops();
  for (int i = 0; i < kN; i++)
    if (std::llabs((int64_t)vnFixDiv(o.a[i] >> 8, o.b[i]) - (((int64_t)(o.a[i] >> 8) << 16) / o.b[i])) > 1)
      return false;
  return true;
}

void BM_FixMul(benchmark::State &st) {
  const Operands &o = Ops();
  for (auto _ : st) {
    int32_t acc = 0;
    // Xor-folding every result into acc, then DoNotOptimize, keeps the loop from being dropped.
    // The agreement check after the loop is not timed.
    for (int i = 0; i < kN; i++) acc ^= vnFixMul(o.a[i], o.b[i] >> 8);
    benchmark::DoNotOptimize(acc);
  }
  st.SetItemsProcessed(st.iterations() * kN);
  BenchCheck(st, ProductsAgree(), "products differ from the 64-bit ones");
}
void BM_Int64Mul(benchmark::State &st) {
  const Operands &o = Ops();
  for (auto _ : st) {
    int32_t acc = 0;
    // The same expression ProductsAgree uses as its reference, so both sides compute identical
    // values.
    for (int i = 0; i < kN; i++) acc ^= (int32_t)(((int64_t)o.a[i] * (o.b[i] >> 8) + 0x8000) >> 16);
    benchmark::DoNotOptimize(acc);
  }
  st.SetItemsProcessed(st.iterations() * kN);
  BenchCheck(st, ProductsAgree(), "products differ from ours");
}
void BM_FixDiv(benchmark::State &st) {
  const Operands &o = Ops();
  for (auto _ : st) {
    int32_t acc = 0;
    for (int i = 0; i < kN; i++) acc ^= vnFixDiv(o.a[i] >> 8, o.b[i]);
    benchmark::DoNotOptimize(acc);
  }
  st.SetItemsProcessed(st.iterations() * kN);
  BenchCheck(st, QuotientsAgree(), "quotients differ from the 64-bit ones");
}
void BM_Int64Div(benchmark::State &st) {
  const Operands &o = Ops();
  for (auto _ : st) {
    int32_t acc = 0;
    for (int i = 0; i < kN; i++) acc ^= (int32_t)(((int64_t)(o.a[i] >> 8) << 16) / o.b[i]);
    benchmark::DoNotOptimize(acc);
  }
  st.SetItemsProcessed(st.iterations() * kN);
  BenchCheck(st, QuotientsAgree(), "quotients differ from ours");
}

std::vector<vnPoint> Points() {
  std::vector<vnPoint> p(kN);
  std::mt19937 gen(2);
  // Seed 2, so BothMappings regenerates exactly the points the benchmarks map; coordinates span
  // ±500 pixels in 16.16.
  std::uniform_int_distribution<int32_t> d(-500 << 16, 500 << 16);
  for (auto &q : p) q.Set(d(gen), d(gen));
  return p;
}

vnMatrix Rotation() {
  vnMatrix m;
  // 30 and the (100, 50) translation are given in 16.16, hence the << 16.
  m.SetRotate(30 << 16);
  m.Translate(100 << 16, 50 << 16);
  return m;
}

/* The same matrix's coefficients in double (pixels). */
void DoubleCoefficients(double m[6]) {
  vnMatrix r = Rotation();
  const double one = 65536;
  // Each 16.16 coefficient over 65536 gives pixels, laid out so x' = m0·x + m1·y + m2 and y' =
  // m3·x + m4·y + m5.
  m[0] = r.fMat[vnMatrix::kSX] / one, m[1] = r.fMat[vnMatrix::kKX] / one, m[2] = r.fMat[vnMatrix::kTX] / one;
  m[3] = r.fMat[vnMatrix::kKY] / one, m[4] = r.fMat[vnMatrix::kSY] / one, m[5] = r.fMat[vnMatrix::kTY] / one;
}

/* Every mapped point within 4/65536 of a pixel of the double result. */
bool PointsAgree(const std::vector<vnPoint> &ours, const std::vector<double> &peer) {
  for (int i = 0; i < kN; i++)
    if (std::fabs(ours[i].fX - peer[2 * i] * 65536) > 4 || std::fabs(ours[i].fY - peer[2 * i + 1] * 65536) > 4)
      return false;
  return true;
}

/* Both mappings of the same points, made once for the checks. */
void BothMappings(std::vector<vnPoint> *ours, std::vector<double> *peer) {
  std::vector<vnPoint> src = Points();
  vnMatrix m = Rotation();
  ours->assign(kN, vnPoint());
  // The type is taken from the matrix itself, as the timed loop does.
  m.MapPoints(kN, src.data(), ours->data(), m.GetType());
  double c[6];
  DoubleCoefficients(c);
  peer->assign(2 * kN, 0);
  for (int i = 0; i < kN; i++) {
    double x = src[i].fX / 65536.0, y = src[i].fY / 65536.0;
    (*peer)[2 * i] = c[0] * x + c[1] * y + c[2];
    (*peer)[2 * i + 1] = c[3] * x + c[4] * y + c[5];
  }
}

void BM_MapPointsSkew(benchmark::State &st) {
  std::vector<vnPoint> src = Points(), dst(kN);
  vnMatrix m = Rotation();
  // Computed once, outside the timed loop.
  int32_t type = m.GetType();
  for (auto _ : st) {
    m.MapPoints(kN, src.data(), dst.data(), type);
    benchmark::DoNotOptimize(dst.data());
  }
  st.SetItemsProcessed(st.iterations() * kN);
  std::vector<vnPoint> ours;
  std::vector<double> peer;
  BothMappings(&ours, &peer);
  // ours == dst also confirms that repeated timed mapping leaves the same result as one fresh
  // mapping.
  BenchCheck(st, ours == dst && PointsAgree(dst, peer), "mapped points differ from the double ones");
}
void BM_MapPointsDouble(benchmark::State &st) {
  std::vector<vnPoint> pts = Points();
  std::vector<double> src(2 * kN), dst(2 * kN);
  for (int i = 0; i < kN; i++) {
    src[2 * i] = pts[i].fX / 65536.0;
    src[2 * i + 1] = pts[i].fY / 65536.0;
  }
  double m[6];
  DoubleCoefficients(m);
  for (auto _ : st) {
    for (int i = 0; i < kN; i++) {
      double x = src[2 * i], y = src[2 * i + 1];
      dst[2 * i] = m[0] * x + m[1] * y + m[2];
      dst[2 * i + 1] = m[3] * x + m[4] * y + m[5];
    }
    benchmark::DoNotOptimize(dst.data());
  }
  st.SetItemsProcessed(st.iterations() * kN);
  std::vector<vnPoint> ours;
  std::vector<double> peer;
  BothMappings(&ours, &peer);
  // Exact equality holds because BothMappings evaluates the same double expression on the same
  // inputs.
  BenchCheck(st, peer == dst && PointsAgree(ours, dst), "double points differ from ours");
}

}  // namespace

BENCHMARK(BM_FixMul);
BENCHMARK(BM_Int64Mul);
BENCHMARK(BM_FixDiv);
BENCHMARK(BM_Int64Div);
BENCHMARK(BM_MapPointsSkew);
BENCHMARK(BM_MapPointsDouble);
// Each of our benchmarks is paired with its peer by registered name.
BENCH_RATIO("BM_FixMul", "BM_Int64Mul");
BENCH_RATIO("BM_FixDiv", "BM_Int64Div");
BENCH_RATIO("BM_MapPointsSkew", "BM_MapPointsDouble");
