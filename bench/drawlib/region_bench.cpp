/*
** Region set operations and translation against pixman's 16-bit regions
** on the same inputs, in two sets:
**   Shapes   two complex regions, each the union of 300 random rectangles
**            over a 720x480 screen;
**   Random   a seeded set of 24 pairs of random rectangle lists (5 to 400
**            rectangles each, from slivers to half the screen, some
**            spilling off it), every operation run on every pair.
** Each result is compared with pixman's rectangle for rectangle (both
** keep regions as y-x bands of maximal rectangles, so equal areas give
** equal lists); a difference fails the check.
*/
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <random>
#include <string>
#include <vector>

#include "ratio.h"
#include "vnregion.h"

namespace {

struct Pair {
  vnRegion a, b;
  pixman_region16_t pa, pb;
};

/* Adds the same rectangle to both sides. */
void AddRect(vnRegion *r, pixman_region16_t *p, int x, int y, int w, int h) {
  r->UnionRect(*r, vnIntRect{x, y, x + w, y + h});
  pixman_region16_t t;
  pixman_region_init_rect(&t, x, y, (unsigned)w, (unsigned)h);
  pixman_region_union(p, p, &t);
  pixman_region_fini(&t);
}

struct Inputs {
  std::vector<Pair> shapes, random;
  Inputs() : shapes(1), random(24) {
    for (Pair &p : shapes) {
      pixman_region_init(&p.pa);
      pixman_region_init(&p.pb);
      std::mt19937 gen(3);
      std::uniform_int_distribution<int> X(0, 700), Y(0, 460), S(4, 60);
      for (int k = 0; k < 2; k++)
        for (int i = 0; i < 300; i++) {
          int x = X(gen), y = Y(gen), w = S(gen), h = S(gen);
          AddRect(k ? &p.b : &p.a, k ? &p.pb : &p.pa, x, y, w, h);
        }
    }
    std::mt19937 gen(41);
    for (size_t n = 0; n < random.size(); n++) {
      Pair &p = random[n];
      pixman_region_init(&p.pa);
      pixman_region_init(&p.pb);
      for (int k = 0; k < 2; k++) {
        int count = std::uniform_int_distribution<int>(5, 400)(gen);
        int maxSide = std::uniform_int_distribution<int>(2, 360)(gen);
        std::uniform_int_distribution<int> X(-40, 740), Y(-40, 500), S(1, maxSide);
        for (int i = 0; i < count; i++) AddRect(k ? &p.b : &p.a, k ? &p.pb : &p.pa, X(gen), Y(gen), S(gen), S(gen));
      }
    }
  }
};
Inputs &In() {
  static Inputs in;
  return in;
}
std::vector<Pair> &Set(bool random) { return random ? In().random : In().shapes; }

/* True when both hold the same rectangles in the same order. */
bool Same(const vnRegion &r, pixman_region16_t *p) {
  int n = 0;
  const pixman_box16_t *boxes = pixman_region_rectangles(p, &n);
  int i = 0;
  for (vnRegionIter it(r); !it.Done(); it.Next(), i++) {
    const vnIntRect &q = it.Rect();
    if (i >= n || q.fLeft != boxes[i].x1 || q.fTop != boxes[i].y1 || q.fRight != boxes[i].x2 ||
        q.fBottom != boxes[i].y2)
      return false;
  }
  return i == n;
}

typedef void (vnRegion::*OursOp)(const vnRegion &, const vnRegion &);
typedef pixman_bool_t (*PixmanOp)(pixman_region16_t *, pixman_region16_t *, pixman_region16_t *);
pixman_bool_t PixUnion(pixman_region16_t *d, pixman_region16_t *a, pixman_region16_t *b) { return pixman_region_union(d, a, b); }
pixman_bool_t PixIntersect(pixman_region16_t *d, pixman_region16_t *a, pixman_region16_t *b) { return pixman_region_intersect(d, a, b); }
pixman_bool_t PixSubtract(pixman_region16_t *d, pixman_region16_t *a, pixman_region16_t *b) { return pixman_region_subtract(d, a, b); }

/* Every pair's result against pixman's. */
bool Agree(OursOp ours, PixmanOp peer, bool random) {
  for (Pair &p : Set(random)) {
    vnRegion r;
    (r.*ours)(p.a, p.b);
    pixman_region16_t q;
    pixman_region_init(&q);
    peer(&q, &p.pa, &p.pb);
    bool same = Same(r, &q);
    pixman_region_fini(&q);
    if (!same) return false;
  }
  return true;
}

template <OursOp Op, PixmanOp Peer>
void BM_Ours(benchmark::State &st, bool random) {
  std::vector<Pair> &set = Set(random);
  for (auto _ : st)
    for (const Pair &p : set) {
      vnRegion r;
      (r.*Op)(p.a, p.b);
      benchmark::DoNotOptimize(r.fRuns);
    }
  BenchCheck(st, Agree(Op, Peer, random), "rectangles differ from pixman's");
}

template <OursOp Op, PixmanOp Peer>
void BM_Pixman(benchmark::State &st, bool random) {
  std::vector<Pair> &set = Set(random);
  for (auto _ : st)
    for (Pair &p : set) {
      pixman_region16_t r;
      pixman_region_init(&r);
      Peer(&r, &p.pa, &p.pb);
      benchmark::DoNotOptimize(r.data);
      pixman_region_fini(&r);
    }
  BenchCheck(st, Agree(Op, Peer, random), "rectangles differ from ours");
}

/* Both moved by (d, d) and back, an even number of times in all, then
** once more by (3, -5) and compared. */
bool TranslateAgrees(bool random) {
  for (Pair &p : Set(random)) {
    vnRegion r = p.a;
    r.Translate(3, -5);
    pixman_region16_t q;
    pixman_region_init(&q);
    pixman_region_copy(&q, &p.pa);
    pixman_region_translate(&q, 3, -5);
    bool same = Same(r, &q);
    pixman_region_fini(&q);
    if (!same) return false;
  }
  return true;
}

void BM_OursTranslate(benchmark::State &st, bool random) {
  std::vector<vnRegion> rs;
  for (const Pair &p : Set(random)) rs.push_back(p.a);
  int d = 1;
  for (auto _ : st) {
    for (vnRegion &r : rs) r.Translate(d, d);
    d = -d;
  }
  bool back = true;
  if (d < 0)
    for (vnRegion &r : rs) r.Translate(-1, -1);
  for (size_t i = 0; i < rs.size(); i++) back = back && rs[i] == Set(random)[i].a;
  BenchCheck(st, back && TranslateAgrees(random), "translation differs from pixman's");
}
void BM_PixmanTranslate(benchmark::State &st, bool random) {
  std::vector<pixman_region16_t> rs(Set(random).size());
  for (size_t i = 0; i < rs.size(); i++) {
    pixman_region_init(&rs[i]);
    pixman_region_copy(&rs[i], &Set(random)[i].pa);
  }
  int d = 1;
  for (auto _ : st) {
    for (pixman_region16_t &r : rs) pixman_region_translate(&r, d, d);
    d = -d;
  }
  for (pixman_region16_t &r : rs) pixman_region_fini(&r);
  BenchCheck(st, TranslateAgrees(random), "translation differs from ours");
}

}  // namespace

/* One operation: ours and pixman's on the shapes and on the random set. */
#define REGION_OP(name, ours, peer)                                                                    \
  namespace {                                                                                          \
  void BM_Ours##name(benchmark::State &st, bool random) { BM_Ours<&vnRegion::ours, peer>(st, random); } \
  void BM_Pixman##name(benchmark::State &st, bool random) { BM_Pixman<&vnRegion::ours, peer>(st, random); } \
  }                                                                                                    \
  BENCHMARK_CAPTURE(BM_Ours##name, name, false)->Name("Ours/" #name);                                  \
  BENCHMARK_CAPTURE(BM_Pixman##name, name, false)->Name("Pixman/" #name);                              \
  BENCHMARK_CAPTURE(BM_Ours##name, name, true)->Name("Ours/" #name "Random");                          \
  BENCHMARK_CAPTURE(BM_Pixman##name, name, true)->Name("Pixman/" #name "Random");                      \
  BENCH_RATIO("Ours/" #name, "Pixman/" #name);                                                         \
  BENCH_RATIO("Ours/" #name "Random", "Pixman/" #name "Random")

REGION_OP(Union, Union, PixUnion);
REGION_OP(Intersect, Intersect, PixIntersect);
REGION_OP(Difference, Difference, PixSubtract);
BENCHMARK_CAPTURE(BM_OursTranslate, Translate, false)->Name("Ours/Translate");
BENCHMARK_CAPTURE(BM_PixmanTranslate, Translate, false)->Name("Pixman/Translate");
BENCHMARK_CAPTURE(BM_OursTranslate, TranslateRandom, true)->Name("Ours/TranslateRandom");
BENCHMARK_CAPTURE(BM_PixmanTranslate, TranslateRandom, true)->Name("Pixman/TranslateRandom");
BENCH_RATIO("Ours/Translate", "Pixman/Translate");
BENCH_RATIO("Ours/TranslateRandom", "Pixman/TranslateRandom");
