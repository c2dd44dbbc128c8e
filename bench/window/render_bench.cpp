/*
** Clipped texts on a window of 3840 x 2160: 1000 texts each in a clip
** that cuts its ink (drawn through a group of their own) against the same
** texts in clips that hold their ink (drawn directly).  A text in a tight
** clip costs the pixels from the window's corner to the far corner of the
** text's box (its group is counted from the window's corner, so that it
** places glyphs as the window does), not the whole window.
**
** Checked once before timing, on white: inside every tight clip the
** pixels are those of the texts drawn whole, and outside all clips the
** window stays white.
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

}  // namespace

BENCHMARK(BM_TightClips)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoomyClips)->Unit(benchmark::kMillisecond);
BENCH_RATIO("BM_TightClips", "BM_RoomyClips");
