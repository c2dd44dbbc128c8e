/*
** Fixed-point products and quotients and matrix point mapping, against
** the same arithmetic done the plain way: 64-bit integer products and
** quotients without saturation, and double-precision matrix mapping.
*/
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "ratio.h"
#include "vnfixed.h"
#include "vnmatrix.h"

namespace {

const int kN = 4096;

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
const Operands &Ops() {
  static Operands o;
  return o;
}

void BM_FixMul(benchmark::State &st) {
  const Operands &o = Ops();
  for (auto _ : st) {
    int32_t acc = 0;
    for (int i = 0; i < kN; i++) acc ^= vnFixMul(o.a[i], o.b[i] >> 8);
    benchmark::DoNotOptimize(acc);
  }
  st.SetItemsProcessed(st.iterations() * kN);
}
void BM_Int64Mul(benchmark::State &st) {
  const Operands &o = Ops();
  for (auto _ : st) {
    int32_t acc = 0;
    for (int i = 0; i < kN; i++) acc ^= (int32_t)(((int64_t)o.a[i] * (o.b[i] >> 8) + 0x8000) >> 16);
    benchmark::DoNotOptimize(acc);
  }
  st.SetItemsProcessed(st.iterations() * kN);
}
void BM_FixDiv(benchmark::State &st) {
  const Operands &o = Ops();
  for (auto _ : st) {
    int32_t acc = 0;
    for (int i = 0; i < kN; i++) acc ^= vnFixDiv(o.a[i] >> 8, o.b[i]);
    benchmark::DoNotOptimize(acc);
  }
  st.SetItemsProcessed(st.iterations() * kN);
}
void BM_Int64Div(benchmark::State &st) {
  const Operands &o = Ops();
  for (auto _ : st) {
    int32_t acc = 0;
    for (int i = 0; i < kN; i++) acc ^= (int32_t)(((int64_t)(o.a[i] >> 8) << 16) / o.b[i]);
    benchmark::DoNotOptimize(acc);
  }
  st.SetItemsProcessed(st.iterations() * kN);
}

std::vector<vnPoint> Points() {
  std::vector<vnPoint> p(kN);
  std::mt19937 gen(2);
  std::uniform_int_distribution<int32_t> d(-500 << 16, 500 << 16);
  for (auto &q : p) q.Set(d(gen), d(gen));
  return p;
}

void BM_MapPointsSkew(benchmark::State &st) {
  std::vector<vnPoint> src = Points(), dst(kN);
  vnMatrix m;
  m.SetRotate(30 << 16);
  m.Translate(100 << 16, 50 << 16);
  int32_t type = m.GetType();
  for (auto _ : st) {
    m.MapPoints(kN, src.data(), dst.data(), type);
    benchmark::DoNotOptimize(dst.data());
  }
  st.SetItemsProcessed(st.iterations() * kN);
}
void BM_MapPointsDouble(benchmark::State &st) {
  std::vector<vnPoint> pts = Points();
  std::vector<double> src(2 * kN), dst(2 * kN);
  for (int i = 0; i < kN; i++) {
    src[2 * i] = pts[i].fX / 65536.0;
    src[2 * i + 1] = pts[i].fY / 65536.0;
  }
  double m[6] = {0.866, -0.5, 100, 0.5, 0.866, 50};
  for (auto _ : st) {
    for (int i = 0; i < kN; i++) {
      double x = src[2 * i], y = src[2 * i + 1];
      dst[2 * i] = m[0] * x + m[1] * y + m[2];
      dst[2 * i + 1] = m[3] * x + m[4] * y + m[5];
    }
    benchmark::DoNotOptimize(dst.data());
  }
  st.SetItemsProcessed(st.iterations() * kN);
}

}  // namespace

BENCHMARK(BM_FixMul);
BENCHMARK(BM_Int64Mul);
BENCHMARK(BM_FixDiv);
BENCHMARK(BM_Int64Div);
BENCHMARK(BM_MapPointsSkew);
BENCHMARK(BM_MapPointsDouble);
BENCH_RATIO("BM_FixMul", "BM_Int64Mul");
BENCH_RATIO("BM_FixDiv", "BM_Int64Div");
BENCH_RATIO("BM_MapPointsSkew", "BM_MapPointsDouble");
