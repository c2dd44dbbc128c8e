/*
** Anti-aliased fills and strokes on a 720x480 16-bit target: our raster
** device (4x4 supersampling into the 16-bit coverage blitter) against
** cairo's image backend on an RGB16_565 surface and, for fills, against
** FreeType's grey rasterizer writing its coverage spans into a 16-bit
** buffer.  Scenes: star polygons and circles filled, polylines and
** circles stroked 3 pixels wide with round joins and caps.  Every shape is
** opaque white over black.
**
** Before timing, each benchmark renders the scene once with ours and with
** the peer and checks that the two images agree: the total coverage (blue
** channel, 5 bits in both formats) within 2 % (5 % for strokes, see
** CheckCairo), and fewer than 2 % of the
** painted pixels more than a quarter apart.  A disagreement skips the
** benchmark with an error, so no ratio is printed for it.
*/
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ftoutline.h"
#include "ratio.h"
#include "scenes.h"
#include "vngattribute.h"
#include "vngrasterdevice.h"
#include "vnpath.h"

namespace {

const int W = 720, H = 480;
const vnFixed kOne = 0x10000;

/* ---- scenes ---------------------------------------------------------------- */

std::vector<vnPath> Stars() { return scenes::Stars(W, H, 21); }

std::vector<vnPath> Circles() { return scenes::Circles(W, H, 22); }

std::vector<vnPath> Polylines() {
  std::mt19937 gen(23);
  std::uniform_real_distribution<double> px(10, W - 10), py(10, H - 10);
  std::vector<vnPath> out;
  for (int s = 0; s < 40; s++) {
    vnPath p;
    for (int i = 0; i < 8; i++) {
      vnFixed x = (vnFixed)(px(gen) * kOne), y = (vnFixed)(py(gen) * kOne);
      if (i == 0)
        p.MoveTo(x, y);
      else
        p.LineTo(x, y);
    }
    out.push_back(p);
  }
  return out;
}

std::vector<vnPath> StrokedCircles() {
  std::vector<vnPath> out = Circles();
  out.resize(30);
  return out;
}

typedef std::vector<vnPath> (*Scene)();

/* ---- images ------------------------------------------------------------------ */

struct Image16 {
  std::vector<uint16_t> px = std::vector<uint16_t>(W * H, 0);
};

/* Total blue coverage and the share of painted pixels more than 8/31 apart. */
std::string Compare(const uint16_t *a, const uint16_t *b, double tolerance) {
  double sa = 0, sb = 0;
  long painted = 0, far = 0;
  for (int i = 0; i < W * H; i++) {
    int ba = a[i] & 31, bb = b[i] & 31;
    sa += ba;
    sb += bb;
    if (ba || bb) painted++;
    if (std::abs(ba - bb) > 8) far++;
  }
  if (painted == 0 || sa == 0) return "nothing painted";
  if (std::fabs(sa - sb) > tolerance * sa) return "coverage differs: " + std::to_string(sa) + " vs " + std::to_string(sb);
  if (far > 0.02 * painted) return "pixels differ: " + std::to_string(far) + " of " + std::to_string(painted);
  return "";
}

/* ---- ours ------------------------------------------------------------------- */

struct Ours {
  Ours() : bitmap(kConfig_16) {
    bitmap.fWidth = W;
    bitmap.fHeight = H;
    bitmap.fRowBytes = W * 2;
    bitmap.fImage = (uint8_t *)image.px.data();
    dev.SetBitmap(&bitmap);
    paint.SetFlags(kAttrFlag_AntiAlias);
    paint.SetARGB(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
  }
  void Stroke(vnFixed width) {
    paint.SetFlags(kAttrFlag_AntiAlias | kAttrFlag_Frame);
    paint.SetFrameSize(width);
    paint.SetCapType(1);
    paint.SetJoinType(1);
  }
  void Draw(const std::vector<vnPath> &shapes) {
    for (const vnPath &p : shapes) dev.DrawPath(&p, &paint);
  }
  Image16 image;
  vnGBitmap bitmap;
  vnGRasterDevice dev;
  vnGAttribute paint;
};

/* ---- cairo ------------------------------------------------------------------ */

struct Cairo {
  Cairo() {
    surface = cairo_image_surface_create_for_data((unsigned char *)image.px.data(), CAIRO_FORMAT_RGB16_565, W, H,
                                                  W * 2);
    cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  }
  ~Cairo() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  void Stroke(double width) {
    stroke = true;
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  }
  /* The same outlines as cairo paths, made once (quadratics raised to
  ** cubics). */
  void Prepare(const std::vector<vnPath> &shapes) {
    for (const vnPath &src : shapes) {
      cairo_new_path(cr);
      vnPath::Iter it(&src, false);
      vnPoint pts[4];
      int v;
      auto d = [](vnFixed f) { return f / 65536.0; };
      while ((v = it.Next(pts)) != kvnPathDone) {
        switch (v) {
          case kvnPathMove: cairo_move_to(cr, d(pts[0].fX), d(pts[0].fY)); break;
          case kvnPathLine: cairo_line_to(cr, d(pts[1].fX), d(pts[1].fY)); break;
          case kvnPathQuad: {
            double x0 = d(pts[0].fX), y0 = d(pts[0].fY), x1 = d(pts[1].fX), y1 = d(pts[1].fY);
            double x2 = d(pts[2].fX), y2 = d(pts[2].fY);
            cairo_curve_to(cr, x0 + 2 * (x1 - x0) / 3, y0 + 2 * (y1 - y0) / 3, x2 + 2 * (x1 - x2) / 3,
                           y2 + 2 * (y1 - y2) / 3, x2, y2);
            break;
          }
          case kvnPathCubic:
            cairo_curve_to(cr, d(pts[1].fX), d(pts[1].fY), d(pts[2].fX), d(pts[2].fY), d(pts[3].fX), d(pts[3].fY));
            break;
          case kvnPathClose: cairo_close_path(cr); break;
        }
      }
      paths.push_back(cairo_copy_path(cr));
    }
    cairo_new_path(cr);
  }
  void Draw() {
    for (cairo_path_t *p : paths) {
      cairo_new_path(cr);
      cairo_append_path(cr, p);
      if (stroke)
        cairo_stroke(cr);
      else
        cairo_fill(cr);
    }
    cairo_surface_flush(surface);
  }
  void Free() {
    for (cairo_path_t *p : paths) cairo_path_destroy(p);
    paths.clear();
  }
  Image16 image;
  cairo_surface_t *surface;
  cairo_t *cr;
  std::vector<cairo_path_t *> paths;
  bool stroke = false;
};

/* ---- FreeType's grey rasterizer ---------------------------------------------- */

/* Blends white over the 16-bit pixels by each span's coverage. */
void FtSpans(int y, int count, const FT_Span *spans, void *user) {
  uint16_t *row = (uint16_t *)user + (ptrdiff_t)(H - 1 - y) * W;
  for (int i = 0; i < count; i++) {
    int a = spans[i].coverage + 1;
    uint16_t *p = row + spans[i].x;
    for (int k = 0; k < spans[i].len; k++) {
      uint32_t d = p[k];
      uint32_t r = (d >> 11) & 31, g = (d >> 5) & 63, b = d & 31;
      r += ((31 - r) * a) >> 8;
      g += ((63 - g) * a) >> 8;
      b += ((31 - b) * a) >> 8;
      p[k] = (uint16_t)((r << 11) | (g << 5) | b);
    }
  }
}

struct FreeType {
  FreeType(const std::vector<vnPath> &shapes) : outlines(shapes.size()) {
    FT_Init_FreeType(&lib);
    for (size_t i = 0; i < shapes.size(); i++) outlines[i].From(shapes[i], H);
  }
  ~FreeType() { FT_Done_FreeType(lib); }
  void Draw() {
    FT_Raster_Params params;
    std::memset(&params, 0, sizeof params);
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
    params.gray_spans = FtSpans;
    params.user = image.px.data();
    params.clip_box = {0, 0, W, H};
    for (FtOutline &o : outlines) FT_Outline_Render(lib, &o.outline, &params);
  }
  Image16 image;
  FT_Library lib;
  std::vector<FtOutline> outlines;
};

/* ---- benchmarks ------------------------------------------------------------------ */

const vnFixed kStrokeWidth = 3 * kOne;

/* Ours against cairo, rendered once each and compared before timing. */
std::string CheckCairo(Scene make, bool stroke) {
  std::vector<vnPath> shapes = make();
  Ours o;
  Cairo c;
  if (stroke) o.Stroke(kStrokeWidth), c.Stroke(kStrokeWidth / 65536.0);
  c.Prepare(shapes);
  o.Draw(shapes);
  c.Draw();
  c.Free();
  /* Offset quadratics keep their control points at the half width rather
  ** than at the exact corner distance, so stroke bands come out a little
  ** narrower than cairo's (about 3 % at 3 pixels): strokes get 5 %. */
  return Compare(o.image.px.data(), c.image.px.data(), stroke ? 0.05 : 0.02);
}

std::string CheckFreeType(Scene make) {
  std::vector<vnPath> shapes = make();
  Ours o;
  FreeType f(shapes);
  o.Draw(shapes);
  f.Draw();
  return Compare(o.image.px.data(), f.image.px.data(), 0.02);
}

template <Scene Make, bool Stroke, int Peer>
void BM_Ours(benchmark::State &st) {
  std::string bad = Peer == 1 ? CheckCairo(Make, Stroke) : CheckFreeType(Make);
  if (!bad.empty()) {
    st.SkipWithError(bad.c_str());
    return;
  }
  std::vector<vnPath> shapes = Make();
  Ours o;
  if (Stroke) o.Stroke(kStrokeWidth);
  for (auto _ : st) {
    o.Draw(shapes);
    benchmark::DoNotOptimize(o.image.px.data());
  }
}

template <Scene Make, bool Stroke>
void BM_Cairo(benchmark::State &st) {
  std::string bad = CheckCairo(Make, Stroke);
  if (!bad.empty()) {
    st.SkipWithError(bad.c_str());
    return;
  }
  Cairo c;
  if (Stroke) c.Stroke(kStrokeWidth / 65536.0);
  c.Prepare(Make());
  for (auto _ : st) {
    c.Draw();
    benchmark::DoNotOptimize(c.image.px.data());
  }
  c.Free();
}

template <Scene Make>
void BM_FreeType(benchmark::State &st) {
  std::string bad = CheckFreeType(Make);
  if (!bad.empty()) {
    st.SkipWithError(bad.c_str());
    return;
  }
  FreeType f(Make());
  for (auto _ : st) {
    f.Draw();
    benchmark::DoNotOptimize(f.image.px.data());
  }
}

}  // namespace

BENCHMARK_TEMPLATE(BM_Ours, Stars, false, 1)->Name("Ours/AAPolygons");
BENCHMARK_TEMPLATE(BM_Cairo, Stars, false)->Name("Cairo/AAPolygons");
BENCHMARK_TEMPLATE(BM_FreeType, Stars)->Name("FreeTypeGrey/AAPolygons");
BENCHMARK_TEMPLATE(BM_Ours, Circles, false, 1)->Name("Ours/AACircles");
BENCHMARK_TEMPLATE(BM_Cairo, Circles, false)->Name("Cairo/AACircles");
BENCHMARK_TEMPLATE(BM_FreeType, Circles)->Name("FreeTypeGrey/AACircles");
BENCHMARK_TEMPLATE(BM_Ours, Polylines, true, 1)->Name("Ours/StrokePolylines");
BENCHMARK_TEMPLATE(BM_Cairo, Polylines, true)->Name("Cairo/StrokePolylines");
BENCHMARK_TEMPLATE(BM_Ours, StrokedCircles, true, 1)->Name("Ours/StrokeCircles");
BENCHMARK_TEMPLATE(BM_Cairo, StrokedCircles, true)->Name("Cairo/StrokeCircles");
BENCH_RATIO("Ours/AAPolygons", "Cairo/AAPolygons");
BENCH_RATIO("Ours/AAPolygons", "FreeTypeGrey/AAPolygons");
BENCH_RATIO("Ours/AACircles", "Cairo/AACircles");
BENCH_RATIO("Ours/AACircles", "FreeTypeGrey/AACircles");
BENCH_RATIO("Ours/StrokePolylines", "Cairo/StrokePolylines");
BENCH_RATIO("Ours/StrokeCircles", "Cairo/StrokeCircles");
