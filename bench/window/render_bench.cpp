/*
** Clipped texts on a window of 3840 x 2160: 1000 texts each in a clip
** that cuts its ink (drawn through a group of their own) against the same
** texts in clips that hold their ink (drawn directly).  A text in a tight
** clip costs the pixels of its own box, not the whole window.
**
** Checked once before timing, on white: inside every tight clip the
** pixels are those of the texts drawn whole, and outside all clips the
** window stays white.
**
** And where a clipped text lies: 200 texts ("Wg", 16 pixels, each clip a
** pixel short of its ink on the right and below) near the far corner of
** a window of 1920 x 1080 and of 3840 x 2160, against the same texts near
** its top left corner.  Checked once: the far block is the near block's
** picture moved by whole pixels.
**
** And a clip around the list of many rectangles: 300 clipped texts on a
** window of 1920 x 1080 under a clip of 40,000 rectangles (a grid of
** 8 x 4 pixel cells), drawn through bounded groups against whole ones,
** which cairo clips once each.  Checked once: the two pictures are the
** same.
*/
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ratio.h"
#include "testsupport/testfonts.h"
#include "window/cairorender.h"

namespace {

constexpr int W = 3840, H = 2160;
constexpr int kCols = 40, kRows = 25; /* 1000 cells of 96 x 86 */
constexpr int kCellW = W / kCols, kCellH = H / kRows;

/* Each cell's number at its top left; tight clips keep its left half. */
wnd::DisplayList Texts(bool tight) {
  wnd::DisplayList list;
  for (int r = 0; r < kRows; r++)
    for (int c = 0; c < kCols; c++) {
      int32_t x = c * kCellW + 4, y = r * kCellH + 4;
      wnd::DrawOp op;
      op.kind = wnd::DrawOp::Kind::Text;
      char buf[16];
      std::snprintf(buf, sizeof buf, "%d", 1000000 + r * kCols + c);
      op.text = buf;
      op.font.height = 14;
      op.rect = {x, y, x + 60, y + 16};
      op.clipped = true;
      op.clip = tight ? wnd::Rect{x, y + 2, x + 30, y + 12} : wnd::Rect{x - 4, y - 4, x + kCellW - 4, y + kCellH - 4};
      list.push_back(op);
    }
  return list;
}

struct Canvas {
  cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, W, H);
  cairo_t *cr = cairo_create(s);
  Canvas() {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
  }
  ~Canvas() {
    cairo_destroy(cr);
    cairo_surface_destroy(s);
  }
  uint32_t At(int x, int y) const {
    const unsigned char *px = cairo_image_surface_get_data(s);
    return *(const uint32_t *)(px + (size_t)y * cairo_image_surface_get_stride(s) + (size_t)x * 4) & 0xFFFFFF;
  }
};

const wnd::DisplayList &TightList() {
  static const wnd::DisplayList l = Texts(true);
  return l;
}
const wnd::DisplayList &RoomyList() {
  static const wnd::DisplayList l = Texts(false);
  return l;
}

bool g_agree = false;
void SetupCorners();
void SetupGrid();

bool Setup(int, char **) {
  if (ts::UseTestFonts().empty()) return false;
  Canvas tight, roomy;
  wnd::RenderDisplayList(tight.cr, TightList());
  wnd::RenderDisplayList(roomy.cr, RoomyList());
  cairo_surface_flush(tight.s);
  cairo_surface_flush(roomy.s);
  std::vector<bool> inside((size_t)W * H, false);
  for (const wnd::DrawOp &op : TightList())
    for (int y = op.clip.top; y < op.clip.bottom; y++)
      for (int x = op.clip.left; x < op.clip.right; x++) inside[(size_t)y * W + x] = true;
  size_t inked = 0;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      uint32_t t = tight.At(x, y);
      uint32_t want = inside[(size_t)y * W + x] ? roomy.At(x, y) : 0xFFFFFF;
      if (t != want) {
        std::fprintf(stderr, "pixel (%d, %d) is %06x, the text drawn whole gives %06x\n", x, y, t, want);
        return true;
      }
      inked += t != 0xFFFFFF;
    }
  g_agree = inked > 1000;
  SetupCorners();
  SetupGrid();
  return true;
}
BENCH_SETUP(Setup, nullptr);

void Render(benchmark::State &st, const wnd::DisplayList &list) {
  if (!BenchCheck(st, g_agree, "the tight clips do not show the texts drawn whole inside them")) return;
  Canvas c;
  for (auto _ : st) wnd::RenderDisplayList(c.cr, list);
}

void BM_TightClips(benchmark::State &st) { Render(st, TightList()); }
void BM_RoomyClips(benchmark::State &st) { Render(st, RoomyList()); }

/* The corner blocks: 10 columns of 20 rows of cells 32 x 24, at (x0, y0). */
constexpr int kBlockCols = 10, kBlockRows = 20, kBlockCellW = 32, kBlockCellH = 24;
constexpr int kBlockW = kBlockCols * kBlockCellW, kBlockH = kBlockRows * kBlockCellH;

wnd::DisplayList Block(int x0, int y0) {
  /* The ink of "Wg" at 16 pixels, from the text's corner. */
  wnd::FontSpec font;
  font.height = 16;
  cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
  cairo_t *cr = cairo_create(s);
  PangoLayout *layout = pango_cairo_create_layout(cr);
  wnd::SetTextLayoutOptions(pango_layout_get_context(layout));
  PangoFontDescription *d = wnd::DescribeFont(font);
  pango_layout_set_font_description(layout, d);
  pango_layout_set_text(layout, "Wg", -1);
  PangoRectangle ink;
  pango_layout_get_pixel_extents(layout, &ink, nullptr);
  pango_font_description_free(d);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  wnd::DisplayList list;
  for (int r = 0; r < kBlockRows; r++)
    for (int c = 0; c < kBlockCols; c++) {
      int32_t x = x0 + c * kBlockCellW, y = y0 + r * kBlockCellH;
      wnd::DrawOp op;
      op.kind = wnd::DrawOp::Kind::Text;
      op.text = "Wg";
      op.font = font;
      op.rect = {x, y, x + kBlockCellW, y + kBlockCellH};
      op.clipped = true;
      op.clip = {x, y, x + ink.x + ink.width - 1, y + ink.y + ink.height - 1};
      list.push_back(op);
    }
  return list;
}

struct Corners {
  int w, h;
  wnd::DisplayList near, far;
  bool agree;
};
Corners g_corners[] = {{1920, 1080, {}, {}, false}, {3840, 2160, {}, {}, false}};

/* Whether the far block's picture is the near block's moved to it. */
bool CornersAgree(Corners &c) {
  cairo_surface_t *a = cairo_image_surface_create(CAIRO_FORMAT_RGB24, c.w, c.h);
  cairo_surface_t *b = cairo_image_surface_create(CAIRO_FORMAT_RGB24, c.w, c.h);
  cairo_t *ca = cairo_create(a), *cb = cairo_create(b);
  for (cairo_t *cr : {ca, cb}) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
  }
  wnd::RenderDisplayList(ca, c.near);
  wnd::RenderDisplayList(cb, c.far);
  cairo_surface_flush(a);
  cairo_surface_flush(b);
  const int dx = c.w - 8 - kBlockW, dy = c.h - 8 - kBlockH, sa = cairo_image_surface_get_stride(a);
  const unsigned char *pa = cairo_image_surface_get_data(a), *pb = cairo_image_surface_get_data(b);
  size_t inked = 0, differ = 0;
  for (int y = 0; y < c.h; y++)
    for (int x = 0; x < c.w; x++) {
      uint32_t va = *(const uint32_t *)(pa + (size_t)y * sa + (size_t)x * 4) & 0xFFFFFF;
      uint32_t want = 0xFFFFFF;
      if (x >= dx && y >= dy) want = *(const uint32_t *)(pa + (size_t)(y - dy) * sa + (size_t)(x - dx) * 4) & 0xFFFFFF;
      uint32_t vb = *(const uint32_t *)(pb + (size_t)y * sa + (size_t)x * 4) & 0xFFFFFF;
      differ += vb != want;
      inked += va != 0xFFFFFF;
    }
  cairo_destroy(ca);
  cairo_destroy(cb);
  cairo_surface_destroy(a);
  cairo_surface_destroy(b);
  if (differ) std::fprintf(stderr, "%d x %d: the far block differs from the near one by %zu pixels\n", c.w, c.h, differ);
  return differ == 0 && inked > 1000;
}

void SetupCorners() {
  for (Corners &c : g_corners) {
    c.near = Block(4, 4);
    c.far = Block(c.w - 4 - kBlockW, c.h - 4 - kBlockH);
    c.agree = CornersAgree(c);
  }
}

void Corner(benchmark::State &st, int which, bool far) {
  Corners &c = g_corners[which];
  if (!BenchCheck(st, c.agree, "the far block is not the near block's picture moved")) return;
  cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, c.w, c.h);
  cairo_t *cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  for (auto _ : st) wnd::RenderDisplayList(cr, far ? c.far : c.near);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

/* The grid: 200 x 200 cells of 8 x 4 pixels, a pixel apart, from (10, 10);
** 15 columns of 20 rows of texts across it, each cut on the right. */
constexpr int kGridW = 1920, kGridH = 1080, kGridCells = 200;
wnd::DisplayList g_gridTexts;
bool g_gridAgree = false;

cairo_surface_t *GridCanvas(cairo_t **cr) {
  cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kGridW, kGridH);
  *cr = cairo_create(s);
  cairo_set_source_rgb(*cr, 1, 1, 1);
  cairo_paint(*cr);
  for (int r = 0; r < kGridCells; r++)
    for (int c = 0; c < kGridCells; c++) cairo_rectangle(*cr, 10 + c * 9, 10 + r * 5, 8, 4);
  cairo_clip(*cr);
  return s;
}

void SetupGrid() {
  for (int r = 0; r < 20; r++)
    for (int c = 0; c < 15; c++) {
      int32_t x = 12 + c * 120, y = 12 + r * 50;
      wnd::DrawOp op;
      op.kind = wnd::DrawOp::Kind::Text;
      op.text = "Wg Clipped " + std::to_string(r * 15 + c);
      op.font.height = 16;
      op.rect = {x, y, x + 110, y + 20};
      op.clipped = true;
      op.clip = {x - 2, y - 2, x + 60, y + 22};
      g_gridTexts.push_back(op);
    }
  cairo_t *ca, *cb;
  cairo_surface_t *a = GridCanvas(&ca), *b = GridCanvas(&cb);
  wnd::RenderDisplayList(ca, g_gridTexts, wnd::TextGroups::Bounded);
  wnd::RenderDisplayList(cb, g_gridTexts, wnd::TextGroups::Whole);
  cairo_surface_flush(a);
  cairo_surface_flush(b);
  const int stride = cairo_image_surface_get_stride(a);
  const unsigned char *pa = cairo_image_surface_get_data(a), *pb = cairo_image_surface_get_data(b);
  size_t differ = 0, inked = 0;
  for (int y = 0; y < kGridH; y++)
    for (int x = 0; x < kGridW; x++) {
      uint32_t va = *(const uint32_t *)(pa + (size_t)y * stride + (size_t)x * 4) & 0xFFFFFF;
      uint32_t vb = *(const uint32_t *)(pb + (size_t)y * stride + (size_t)x * 4) & 0xFFFFFF;
      differ += va != vb;
      inked += va != 0xFFFFFF;
    }
  cairo_destroy(ca);
  cairo_destroy(cb);
  cairo_surface_destroy(a);
  cairo_surface_destroy(b);
  if (differ) std::fprintf(stderr, "under the grid, bounded groups differ from whole ones by %zu pixels\n", differ);
  g_gridAgree = differ == 0 && inked > 1000;
}

void Grid(benchmark::State &st, wnd::TextGroups groups) {
  if (!BenchCheck(st, g_gridAgree, "under the grid, bounded groups do not draw what whole ones draw")) return;
  cairo_t *cr;
  cairo_surface_t *s = GridCanvas(&cr);
  for (auto _ : st) wnd::RenderDisplayList(cr, g_gridTexts, groups);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

}  // namespace

BENCHMARK(BM_TightClips)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoomyClips)->Unit(benchmark::kMillisecond);
BENCH_RATIO("BM_TightClips", "BM_RoomyClips");
BENCHMARK_CAPTURE(Corner, far_1920x1080, 0, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Corner, near_1920x1080, 0, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Corner, far_3840x2160, 1, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Corner, near_3840x2160, 1, false)->Unit(benchmark::kMillisecond);
BENCH_RATIO("Corner/far_1920x1080", "Corner/near_1920x1080");
BENCH_RATIO("Corner/far_3840x2160", "Corner/near_3840x2160");
BENCHMARK_CAPTURE(Grid, bounded, wnd::TextGroups::Bounded)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Grid, whole, wnd::TextGroups::Whole)->Unit(benchmark::kMillisecond);
BENCH_RATIO("Grid/bounded", "Grid/whole");
