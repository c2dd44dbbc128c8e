/*
** Exact welding of the exporter's vertex lists beside meshoptimizer's
** vertex remap: a grid of 700 x 700 quadrangles as two triangles each,
** every corner given on its own (2 940 000 points, 491 401 distinct).
** Both give each point the index of its first occurrence in order of
** appearance, so each run checks that the two index arrays are equal.
** The exporter's points are 16.16 integers, the peer's the same values as
** floats; both hash 12-byte points.
**
** Quadrangle merging runs over a grid of 100 352 triangles with the edge
** index (there is no peer; its time is recorded).  The result is checked:
** every square becomes one quadrangle.
*/
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <meshoptimizer.h>

#include "meshout/meshout.h"
#include "polysort.h"
#include "ratio.h"
#include "weld.h"

namespace {

constexpr int kGrid = 700;

struct Corners {
  std::vector<meshout::ExportPoint> fixed;
  std::vector<float> floats;
};

const Corners &gridCorners() {
  static Corners c = [] {
    Corners out;
    auto put = [&out](int x, int y) {
      meshout::ExportPoint p;
      p.x = x * 65536;
      p.y = y * 65536;
      p.z = ((x * 7 + y * 3) % 5) * 65536;
      out.fixed.push_back(p);
      out.floats.push_back((float)x);
      out.floats.push_back((float)y);
      out.floats.push_back((float)((x * 7 + y * 3) % 5));
    };
    for (int y = 0; y < kGrid; y++)
      for (int x = 0; x < kGrid; x++) {
        put(x, y), put(x + 1, y), put(x + 1, y + 1);
        put(x, y), put(x + 1, y + 1), put(x, y + 1);
      }
    return out;
  }();
  return c;
}

/* Output buffers are the caller's in both: the exporter's vertex list
** is allocated by the export before conversion.  Each side's own index
** (our hash table, the peer's) is built inside the call. */
int32_t oursRemap(const Corners &c, meshout::ExportPoint *list, uint32_t *remap) {
  int32_t count = 0;
  meshout::VertexWelder<meshout::ExportPoint> w(false, 0.0f);
  for (size_t i = 0; i < c.fixed.size(); i++) remap[i] = (uint32_t)w.add(list, &count, c.fixed[i]);
  return count;
}

size_t peerRemap(const Corners &c, uint32_t *remap) {
  size_t n = c.fixed.size();
  return meshopt_generateVertexRemap(remap, nullptr, n, c.floats.data(), n, 3 * sizeof(float));
}

void checkAgree() {
  static bool done = false;
  if (done) return;
  done = true;
  const Corners &c = gridCorners();
  std::vector<meshout::ExportPoint> list(c.fixed.size());
  std::vector<uint32_t> a(c.fixed.size()), b(c.fixed.size());
  int32_t ours = oursRemap(c, list.data(), a.data());
  size_t peer = peerRemap(c, b.data());
  if (a != b || (size_t)ours != peer) {
    std::fprintf(stderr, "meshout_bench: welding and the vertex remap disagree\n");
    std::exit(1);
  }
}

void BM_WeldExact(benchmark::State &state, bool ours) {
  const Corners &c = gridCorners();
  checkAgree();
  std::vector<meshout::ExportPoint> list(c.fixed.size());
  std::vector<uint32_t> remap(c.fixed.size());
  for (auto _ : state) {
    if (ours)
      benchmark::DoNotOptimize(oursRemap(c, list.data(), remap.data()));
    else
      benchmark::DoNotOptimize(peerRemap(c, remap.data()));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)c.fixed.size());
}
BENCHMARK_CAPTURE(BM_WeldExact, ours, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WeldExact, meshoptimizer, false)->Unit(benchmark::kMillisecond);
BENCH_RATIO("BM_WeldExact/ours", "BM_WeldExact/meshoptimizer");

/* 224 x 224 squares, two coplanar triangles each, in array order. */
std::vector<meshout::ExportPolygon> mergeGrid() {
  constexpr int n = 224;
  std::vector<meshout::ExportPolygon> polys;
  auto id = [](int x, int y) { return y * (n + 1) + x; };
  for (int y = 0; y < n; y++)
    for (int x = 0; x < n; x++) {
      meshout::ExportPolygon a, b;
      a.flags = b.flags = meshout::kShadeColoured;
      a.vertices[0] = id(x, y), a.vertices[1] = id(x + 1, y), a.vertices[2] = id(x + 1, y + 1);
      b.vertices[0] = id(x, y), b.vertices[1] = id(x + 1, y + 1), b.vertices[2] = id(x, y + 1);
      polys.push_back(a);
      polys.push_back(b);
    }
  return polys;
}

void BM_MergeQuads(benchmark::State &state) {
  const std::vector<meshout::ExportPolygon> grid = mergeGrid();
  meshout::ExportPoint up;
  up.z = 65536;
  std::vector<meshout::ExportPoint> normals = {up};
  size_t quads = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<meshout::ExportPolygon> polys = grid;
    state.ResumeTiming();
    meshout::polyMergeQuads(&polys, normals.data(), normals.size());
    quads = 0;
    for (const meshout::ExportPolygon &p : polys) quads += p.vertexCount == 4;
  }
  if (quads != grid.size() / 2) state.SkipWithError("not every square became a quadrangle");
  state.SetItemsProcessed(state.iterations() * (int64_t)grid.size());
}
BENCHMARK(BM_MergeQuads)->Unit(benchmark::kMillisecond);

}  // namespace
