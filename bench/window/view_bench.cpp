/*
** A list view's redraw as Sectorpack's view lays it out, on windows of
** 960 x 540, 1920 x 1080 and 3840 x 2160: a header row and as many rows
** as fit, each of six cells whose texts are clipped to their columns over
** the whole band of rows, a line under each row and the column lines.
** The size, right-aligned against its column's line, ends within a pixel
** of its clip, so one text a row is drawn through a group of its own;
** the peer is the same list with every clip given room, drawn directly.
** A clipped text must cost little more than a roomy one at every size.
**
** Checked once before timing: the two lists draw the same picture (every
** clip holds its text's ink), and each row's size does reach within a
** pixel of its clip, as the view's own layout has it.
*/
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ratio.h"
#include "testsupport/testfonts.h"
#include "window/cairorender.h"

namespace {

struct Window {
  int w, h;
  wnd::DisplayList view, roomy;
  bool agree;
};
Window g_windows[] = {{960, 540, {}, {}, false}, {1920, 1080, {}, {}, false}, {3840, 2160, {}, {}, false}};

/* The view's display font at its default setting, Arial at 12, in the
** face of Arial's widths that a desktop draws it with. */
wnd::FontSpec ViewFont() {
  wnd::FontSpec f;
  f.face = "Liberation Sans";
  f.height = 12;
  return f;
}

/* The ink's right edge of text in font drawn at x, in pixels. */
double InkRight(const wnd::FontSpec &font, const std::string &text, int32_t x) {
  PangoContext *ctx = pango_font_map_create_context(pango_cairo_font_map_get_default());
  wnd::SetTextLayoutOptions(ctx);
  PangoLayout *layout = pango_layout_new(ctx);
  PangoFontDescription *d = wnd::DescribeFont(font);
  pango_layout_set_font_description(layout, d);
  pango_layout_set_text(layout, text.c_str(), (int)text.size());
  PangoRectangle ink;
  pango_layout_get_extents(layout, &ink, nullptr);
  pango_font_description_free(d);
  g_object_unref(layout);
  g_object_unref(ctx);
  return x + (double)(ink.x + ink.width) / PANGO_SCALE;
}

/* The list of a view of w x h, scrolled to its top; roomy gives every
** clip 8 pixels more on each side.  *tight counts the sizes that end
** within a pixel of their clip. */
wnd::DisplayList ViewList(int w, int h, bool roomy, int *tight) {
  const wnd::FontSpec font = ViewFont();
  const wnd::FontMetrics m = wnd::FontMetricsAsDrawn(font);
  static const char *const kTitles[6] = {"Filename", "Date", "Time", "Size", "Alignment", "File #"};
  static const char *const kSamples[6] = {"", " 12/34/5678 ", " 12:34:00 ", "123456789012", " Alignment ",
                                          " 123456 "};
  const int32_t rh = m.height + 4, lean = m.digit_overhang;
  const int32_t rows = (h - (rh + 2)) / rh + 1;
  std::vector<std::string> names;
  int32_t widest = 0;
  for (int32_t i = 0; i < rows; i++) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "C:\\TAVO\\DATA\\LEVEL%02d\\TILES%04d.PIC", (int)(i % 40), (int)(i * 37 % 9000));
    names.push_back(buf);
    widest = std::max(widest, wnd::TextWidthAsDrawn(font, buf));
  }
  int32_t x[7];
  x[0] = 4;
  x[1] = widest + m.max_char_width + 4;
  for (int k = 2; k <= 6; k++) x[k] = x[k - 1] + wnd::TextWidthAsDrawn(font, kSamples[k - 1]);
  const int32_t band_bottom = h, spare = roomy ? 8 : 0;
  wnd::DisplayList list;
  auto fill = [&](wnd::Rect r, uint32_t color) {
    wnd::DrawOp op;
    op.kind = wnd::DrawOp::Kind::Fill;
    op.rect = r;
    op.color = color;
    list.push_back(op);
  };
  auto line = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color) {
    wnd::DrawOp op;
    op.kind = wnd::DrawOp::Kind::Line;
    op.rect = {x0, y0, x1, y1};
    op.color = color;
    list.push_back(op);
  };
  auto cell = [&](int k, int32_t at, int32_t ty, const std::string &text) {
    wnd::DrawOp op;
    op.kind = wnd::DrawOp::Kind::Text;
    op.text = text;
    op.font = font;
    op.rect = {at, ty, at + wnd::TextWidthAsDrawn(font, text), ty + m.height};
    op.clipped = true;
    op.clip = {(k == 0 ? 0 : x[k] - 3) - spare, 0 - spare, x[k + 1] - 4 + spare, band_bottom + spare};
    list.push_back(op);
  };
  fill({0, 0, x[6], rh + 2}, 0xFFFFC0);
  for (int k = 0; k < 6; k++) cell(k, x[k], 1, kTitles[k]);
  *tight = 0;
  int32_t y = rh + 2;
  for (int32_t i = 0; i < rows; i++, y += rh) {
    char buf[32];
    const int32_t ty = y + 2;
    cell(0, 4, ty, names[(size_t)i]);
    cell(1, x[1], ty, "0" + std::to_string(1 + i % 9) + "/" + std::to_string(10 + i % 18) + "/2024");
    cell(2, x[2], ty, std::to_string(10 + i % 14) + ":" + std::to_string(10 + i % 50));
    std::snprintf(buf, sizeof buf, "%12d", (int)(1000 + (i * 7919) % 2000000));
    const int32_t sx = x[4] - 4 - lean - wnd::TextWidthAsDrawn(font, buf);
    cell(3, sx, ty, buf);
    *tight += InkRight(font, buf, sx) + 1 > x[4] - 4;
    cell(4, x[4] + (x[5] - x[4]) / 2, ty, i % 3 ? "Yes" : "No");
    cell(5, x[5], ty, std::to_string(i + 1));
    line(0, y + rh, x[6] - 3, y + rh, 0xB0B0FF);
  }
  for (int k = 1; k <= 6; k++) line(x[k] - 4, 0, x[k] - 4, y, 0xFF8080);
  (void)w;
  return list;
}

std::vector<uint32_t> Picture(int w, int h, const wnd::DisplayList &list) {
  cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t *cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  wnd::RenderDisplayList(cr, list);
  cairo_surface_flush(s);
  std::vector<uint32_t> px((size_t)w * h);
  const unsigned char *data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) px[(size_t)y * w + x] = *(const uint32_t *)(data + (size_t)y * stride + x * 4) & 0xFFFFFF;
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return px;
}

bool Setup(int, char **) {
  if (ts::UseTestFonts().empty()) return false;
  for (Window &win : g_windows) {
    int tight = 0, unused = 0;
    win.view = ViewList(win.w, win.h, false, &tight);
    win.roomy = ViewList(win.w, win.h, true, &unused);
    const std::vector<uint32_t> a = Picture(win.w, win.h, win.view), b = Picture(win.w, win.h, win.roomy);
    size_t differ = 0, inked = 0;
    for (size_t i = 0; i < a.size(); i++) {
      differ += a[i] != b[i];
      inked += a[i] != 0xFFFFFF;
    }
    const int rows = (int)(win.view.size() - 13) / 7;
    if (differ) std::fprintf(stderr, "%d x %d: the view's clips and roomy ones differ by %zu pixels\n", win.w, win.h, differ);
    if (tight != rows) std::fprintf(stderr, "%d x %d: %d of %d sizes reach within a pixel of their clip\n", win.w, win.h, tight, rows);
    win.agree = differ == 0 && tight == rows && inked > 1000;
  }
  return true;
}
BENCH_SETUP(Setup, nullptr);

void ViewRows(benchmark::State &st, int which, bool roomy) {
  Window &win = g_windows[which];
  if (!BenchCheck(st, win.agree, "the view's clips do not draw what roomy clips draw")) return;
  cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, win.w, win.h);
  cairo_t *cr = cairo_create(s);
  const wnd::DisplayList &list = roomy ? win.roomy : win.view;
  /* The list alone is timed, drawn over itself: a window's background,
  ** the same on both sides, would only dilute the ratio. */
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  for (auto _ : st) wnd::RenderDisplayList(cr, list);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

}  // namespace

BENCHMARK_CAPTURE(ViewRows, clips_960x540, 0, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ViewRows, roomy_960x540, 0, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ViewRows, clips_1920x1080, 1, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ViewRows, roomy_1920x1080, 1, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ViewRows, clips_3840x2160, 2, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ViewRows, roomy_3840x2160, 2, true)->Unit(benchmark::kMillisecond);
BENCH_RATIO("ViewRows/clips_960x540", "ViewRows/roomy_960x540");
BENCH_RATIO("ViewRows/clips_1920x1080", "ViewRows/roomy_1920x1080");
BENCH_RATIO("ViewRows/clips_3840x2160", "ViewRows/roomy_3840x2160");
