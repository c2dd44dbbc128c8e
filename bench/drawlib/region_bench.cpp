/*
** Region set operations against pixman's 16-bit regions on the same
** inputs: two complex regions, each the union of 300 random rectangles
** over a 720x480 screen.
*/
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <random>
#include <vector>

#include "ratio.h"
#include "vnregion.h"

namespace {

struct Inputs {
  vnRegion a, b;
  pixman_region16_t pa, pb;
  Inputs() {
    pixman_region_init(&pa);
    pixman_region_init(&pb);
    std::mt19937 gen(3);
    std::uniform_int_distribution<int> X(0, 700), Y(0, 460), S(4, 60);
    for (int k = 0; k < 2; k++) {
      vnRegion &r = k ? b : a;
      pixman_region16_t &p = k ? pb : pa;
      for (int i = 0; i < 300; i++) {
        int x = X(gen), y = Y(gen), w = S(gen), h = S(gen);
        r.UnionRect(r, vnIntRect{x, y, x + w, y + h});
        pixman_region16_t t, u;
        pixman_region_init_rect(&t, x, y, (unsigned)w, (unsigned)h);
        pixman_region_init(&u);
        pixman_region_union(&u, &p, &t);
        pixman_region_copy(&p, &u);
        pixman_region_fini(&t);
        pixman_region_fini(&u);
      }
    }
  }
};
const Inputs &In() {
  static Inputs in;
  return in;
}

template <void (vnRegion::*Op)(const vnRegion &, const vnRegion &)>
void BM_Ours(benchmark::State &st) {
  const Inputs &in = In();
  for (auto _ : st) {
    vnRegion r;
    (r.*Op)(in.a, in.b);
    benchmark::DoNotOptimize(r.fRuns);
  }
}

typedef pixman_bool_t (*PixmanOp)(pixman_region16_t *, pixman_region16_t *, pixman_region16_t *);
pixman_bool_t PixUnion(pixman_region16_t *d, pixman_region16_t *a, pixman_region16_t *b) { return pixman_region_union(d, a, b); }
pixman_bool_t PixIntersect(pixman_region16_t *d, pixman_region16_t *a, pixman_region16_t *b) { return pixman_region_intersect(d, a, b); }
pixman_bool_t PixSubtract(pixman_region16_t *d, pixman_region16_t *a, pixman_region16_t *b) { return pixman_region_subtract(d, a, b); }

template <PixmanOp Op>
void BM_Pixman(benchmark::State &st) {
  Inputs &in = const_cast<Inputs &>(In());
  for (auto _ : st) {
    pixman_region16_t r;
    pixman_region_init(&r);
    Op(&r, &in.pa, &in.pb);
    benchmark::DoNotOptimize(r.data);
    pixman_region_fini(&r);
  }
}

void BM_OursTranslate(benchmark::State &st) {
  vnRegion r = In().a;
  int d = 1;
  for (auto _ : st) {
    r.Translate(d, d);
    d = -d;
  }
}
void BM_PixmanTranslate(benchmark::State &st) {
  pixman_region16_t r;
  pixman_region_init(&r);
  pixman_region_copy(&r, const_cast<pixman_region16_t *>(&In().pa));
  int d = 1;
  for (auto _ : st) {
    pixman_region_translate(&r, d, d);
    d = -d;
  }
  pixman_region_fini(&r);
}

}  // namespace

BENCHMARK_TEMPLATE(BM_Ours, &vnRegion::Union)->Name("Ours/Union");
BENCHMARK_TEMPLATE(BM_Pixman, PixUnion)->Name("Pixman/Union");
BENCHMARK_TEMPLATE(BM_Ours, &vnRegion::Intersect)->Name("Ours/Intersect");
BENCHMARK_TEMPLATE(BM_Pixman, PixIntersect)->Name("Pixman/Intersect");
BENCHMARK_TEMPLATE(BM_Ours, &vnRegion::Difference)->Name("Ours/Difference");
BENCHMARK_TEMPLATE(BM_Pixman, PixSubtract)->Name("Pixman/Difference");
BENCHMARK(BM_OursTranslate)->Name("Ours/Translate");
BENCHMARK(BM_PixmanTranslate)->Name("Pixman/Translate");
BENCH_RATIO("Ours/Union", "Pixman/Union");
BENCH_RATIO("Ours/Intersect", "Pixman/Intersect");
BENCH_RATIO("Ours/Difference", "Pixman/Difference");
BENCH_RATIO("Ours/Translate", "Pixman/Translate");
