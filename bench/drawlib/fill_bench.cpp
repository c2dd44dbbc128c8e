/*
** Non-anti-aliased path fill on a 720x480 8-bit target against AGG's
** binary scanline renderer (renderer_scanline_bin_solid over binary
** scanlines, the rasterizer's gamma a threshold at half coverage, so a
** pixel is drawn when the shape covers at least half of it, as a pixel
** centre rule would give) and FreeType's monochrome outline renderer, on
** the same shapes: star polygons, circles and small glyph-like quadratic
** contours.  Each peer gets the same outline converted to its own form
** once, outside the timed loop.
**
** Checked on every run: the pixels each side covers, compared pixel by
** pixel; the two may differ only on edge pixels (each rule decides a
** pixel the edge crosses near its middle its own way), at most 0.2% of the
** covered pixels for the large shapes and 3% for the small glyphs.
*/
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include <agg_conv_curve.h>
#include <agg_gamma_functions.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_gray.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_bin.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "ftoutline.h"
#include "ratio.h"
#include "scenes.h"
#include "vnpath.h"
#include "vnregion.h"
#include "vnscan.h"

namespace {

const int W = 720, H = 480;
const vnFixed kOne = 0x10000;

/* Writes spans into an 8-bit buffer, as a solid-colour device blitter. */
struct Gray8Blitter : vnGBlitter {
  uint8_t *pixels;
  void BlitH(int32_t y, int32_t x, int32_t width) override { std::memset(pixels + y * W + x, 255, (size_t)width); }
};

std::vector<vnPath> Stars() { return scenes::Stars(W, H, 11); }

std::vector<vnPath> Circles() { return scenes::Circles(W, H, 12); }

std::vector<vnPath> Glyphs() {
  std::mt19937 gen(13);
  std::uniform_real_distribution<double> cx(20, W - 20), cy(20, H - 20), size(8, 24), wob(0.6, 1.0);
  std::vector<vnPath> out;
  for (int s = 0; s < 300; s++) {
    vnPath p;
    double x = cx(gen), y = cy(gen), r = size(gen);
    for (int c = 0; c < 2; c++) { /* an outer contour and a counter */
      double rr = c ? r * 0.45 : r;
      int n = 10;
      for (int i = 0; i <= n; i++) {
        double a = (c ? -1 : 1) * i * 2 * M_PI / n;
        double ea = a + (c ? -1 : 1) * M_PI / n;
        double ex = x + rr * std::cos(a), ey = y + rr * std::sin(a);
        double k = rr * wob(gen) / std::cos(M_PI / n);
        if (i == 0) {
          p.MoveTo((vnFixed)(ex * kOne), (vnFixed)(ey * kOne));
        } else {
          double pa = a - (c ? -1 : 1) * M_PI / n;
          (void)ea;
          p.QuadTo((vnFixed)((x + k * std::cos(pa)) * kOne), (vnFixed)((y + k * std::sin(pa)) * kOne),
                   (vnFixed)(ex * kOne), (vnFixed)(ey * kOne));
        }
      }
      p.Close();
    }
    out.push_back(p);
  }
  return out;
}

/* ---- peers' forms of the same outlines ---- */

void ToAgg(const vnPath &src, agg::path_storage *ps) {
  vnPath::Iter it(&src, true);
  vnPoint pts[4];
  int v;
  auto d = [](vnFixed f) { return f / 65536.0; };
  while ((v = it.Next(pts)) != kvnPathDone) {
    switch (v) {
      case kvnPathMove: ps->move_to(d(pts[0].fX), d(pts[0].fY)); break;
      case kvnPathLine: ps->line_to(d(pts[1].fX), d(pts[1].fY)); break;
      case kvnPathQuad: ps->curve3(d(pts[1].fX), d(pts[1].fY), d(pts[2].fX), d(pts[2].fY)); break;
      case kvnPathCubic:
        ps->curve4(d(pts[1].fX), d(pts[1].fY), d(pts[2].fX), d(pts[2].fY), d(pts[3].fX), d(pts[3].fY));
        break;
      case kvnPathClose: ps->close_polygon(); break;
    }
  }
}

typedef std::vector<vnPath> (*ShapeSet)();

/* The pixels a shape set covers, drawn once by each side (255 covered). */
std::vector<uint8_t> OursCoverage(const std::vector<vnPath> &shapes) {
  std::vector<uint8_t> pixels(W * H);
  Gray8Blitter b;
  b.pixels = pixels.data();
  vnRegion clip(vnIntRect{0, 0, W, H});
  for (const vnPath &p : shapes) VNScan::FillPath(&p, &clip, &b);
  return pixels;
}

/* Every side's coverage against ours: pixels that differ, as a share of
** the pixels ours covers, within the shape set's tolerance. */
template <ShapeSet Make>
void CheckCoverage(benchmark::State &st, const std::vector<uint8_t> &pixels, const char *side) {
  static const std::vector<uint8_t> ours = OursCoverage(Make());
  size_t differ = 0, covered = 0;
  for (size_t i = 0; i < ours.size(); i++) {
    covered += ours[i] == 255;
    differ += (ours[i] == 255) != (pixels[i] == 255);
  }
  double share = covered ? (double)differ / (double)covered : 1;
  st.counters["differ"] = share;
  bool small = Make().size() > 100; /* the glyph-sized shapes */
  if (share > (small ? 0.03 : 0.002)) {
    std::fprintf(stderr, "%s: %zu of %zu covered pixels differ\n", side, differ, covered);
    BenchCheck(st, false, "covered pixels differ from the other side's beyond edge pixels");
  }
}

template <ShapeSet Make>
void BM_Ours(benchmark::State &st) {
  std::vector<vnPath> shapes = Make();
  std::vector<uint8_t> pixels(W * H);
  Gray8Blitter b;
  b.pixels = pixels.data();
  vnRegion clip(vnIntRect{0, 0, W, H});
  for (auto _ : st) {
    for (const vnPath &p : shapes) VNScan::FillPath(&p, &clip, &b);
    benchmark::DoNotOptimize(pixels.data());
  }
  st.counters["covered"] = (double)std::count(pixels.begin(), pixels.end(), 255);
  CheckCoverage<Make>(st, pixels, "ours");
}

template <ShapeSet Make>
void BM_Agg(benchmark::State &st) {
  std::vector<vnPath> shapes = Make();
  std::vector<agg::path_storage> paths(shapes.size());
  for (size_t i = 0; i < shapes.size(); i++) ToAgg(shapes[i], &paths[i]);
  std::vector<uint8_t> pixels(W * H);
  agg::rendering_buffer rbuf(pixels.data(), W, H, W);
  agg::pixfmt_gray8 pixf(rbuf);
  agg::renderer_base<agg::pixfmt_gray8> rb(pixf);
  agg::renderer_scanline_bin_solid<agg::renderer_base<agg::pixfmt_gray8>> ren(rb);
  ren.color(agg::gray8(255));
  agg::rasterizer_scanline_aa<> ras;
  ras.gamma(agg::gamma_threshold(0.5));
  agg::scanline_bin sl;
  for (auto _ : st) {
    for (auto &ps : paths) {
      agg::conv_curve<agg::path_storage> curve(ps);
      ras.reset();
      ras.add_path(curve);
      agg::render_scanlines(ras, sl, ren);
    }
    benchmark::DoNotOptimize(pixels.data());
  }
  st.counters["covered"] = (double)std::count(pixels.begin(), pixels.end(), 255);
  CheckCoverage<Make>(st, pixels, "AGG");
}

template <ShapeSet Make>
void BM_FreeType(benchmark::State &st) {
  std::vector<vnPath> shapes = Make();
  std::vector<FtOutline> outlines(shapes.size());
  for (size_t i = 0; i < shapes.size(); i++) outlines[i].From(shapes[i], H);
  FT_Library lib;
  FT_Init_FreeType(&lib);
  std::vector<uint8_t> pixels(W / 8 * H);
  FT_Bitmap bm;
  std::memset(&bm, 0, sizeof bm);
  bm.rows = H;
  bm.width = W;
  bm.pitch = W / 8;
  bm.buffer = pixels.data();
  bm.pixel_mode = FT_PIXEL_MODE_MONO;
  bm.num_grays = 2;
  for (auto _ : st) {
    for (auto &o : outlines) FT_Outline_Get_Bitmap(lib, &o.outline, &bm);
    benchmark::DoNotOptimize(pixels.data());
  }
  std::vector<uint8_t> bytes((size_t)W * H);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) bytes[(size_t)y * W + x] = (pixels[(size_t)y * (W / 8) + x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
  st.counters["covered"] = (double)std::count(bytes.begin(), bytes.end(), 255);
  FT_Done_FreeType(lib);
  CheckCoverage<Make>(st, bytes, "FreeType");
}

}  // namespace

BENCHMARK_TEMPLATE(BM_Ours, Stars)->Name("Ours/Polygons");
BENCHMARK_TEMPLATE(BM_Agg, Stars)->Name("AGG/Polygons");
BENCHMARK_TEMPLATE(BM_FreeType, Stars)->Name("FreeType/Polygons");
BENCHMARK_TEMPLATE(BM_Ours, Circles)->Name("Ours/Circles");
BENCHMARK_TEMPLATE(BM_Agg, Circles)->Name("AGG/Circles");
BENCHMARK_TEMPLATE(BM_FreeType, Circles)->Name("FreeType/Circles");
BENCHMARK_TEMPLATE(BM_Ours, Glyphs)->Name("Ours/Glyphs");
BENCHMARK_TEMPLATE(BM_Agg, Glyphs)->Name("AGG/Glyphs");
BENCHMARK_TEMPLATE(BM_FreeType, Glyphs)->Name("FreeType/Glyphs");
BENCH_RATIO("Ours/Polygons", "AGG/Polygons");
BENCH_RATIO("Ours/Polygons", "FreeType/Polygons");
BENCH_RATIO("Ours/Circles", "AGG/Circles");
BENCH_RATIO("Ours/Circles", "FreeType/Circles");
BENCH_RATIO("Ours/Glyphs", "AGG/Glyphs");
BENCH_RATIO("Ours/Glyphs", "FreeType/Glyphs");
