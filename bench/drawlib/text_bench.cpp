/*
** Cached text: 2000 characters of DejaVu Sans at 16 px (25 lines of 80)
** drawn anti-aliased in black into a 16-bit 720x480 device by RawDrawText,
** beside cairo_show_text into a 720x480 RGB 5:6:5 image surface with the
** same face and size; and MeasureText of the same lines (advances with
** kerning) beside the same work in FreeType: each character's glyph
** index, its advance (FT_Get_Advance, rounded to whole pixels as hinted
** metrics are) and the kerning with the glyph before it (FT_Get_Kerning),
** summed.  Both sides warm their glyph caches
** before timing.
**
** Agreement, checked on every run (a mismatch fails the benchmark and no
** ratio is printed): every line's measured width equals cairo's x advance
** within half a pixel and FreeType's sum within FT_WIDTH_SLACK pixels,
** and the ink of the two drawings has the same bounding box within two
** pixels on each side.
*/
#include <benchmark/benchmark.h>

#include <cairo-ft.h>
#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include "fontfile.h"
#include "ratio.h"
#include "vnfontregistry.h"
#include "vngattribute.h"
#include "vngbitmap.h"
#include "vngglyphcache.h"
#include "vnmatrix.h"
#include "vnrawdraw.h"
#include "vnregion.h"

namespace {

const int kW = 720, kH = 480, kLines = 25, kPerLine = 80;
#define FT_WIDTH_SLACK 0.5

using fontfile::FontBytes;

const std::vector<std::string> &Lines() {
  static std::vector<std::string> lines = [] {
    const std::string words = "The quick brown fox jumps over the lazy dog; pack my box with five dozen liquor jugs! ";
    std::string all;
    while (all.size() < (size_t)kLines * kPerLine) all += words;
    std::vector<std::string> v;
    for (int i = 0; i < kLines; i++) v.push_back(all.substr((size_t)i * kPerLine, kPerLine));
    return v;
  }();
  return lines;
}

int LineY(int i) { return 18 + 18 * i; }

struct Ours {
  std::vector<uint16_t> pixels;
  vnGBitmap bitmap{kConfig_16};
  vnMatrix matrix;
  vnRegion clip;
  vnGAttribute *attr = nullptr;
  vnRawDraw draw;
  Ours() : pixels((size_t)kW * kH, 0xFFFF) {
    static uint32_t id = vnGFontList::AddMemoryFont((uint32_t)FontBytes().size(), FontBytes().data(), false, 0);
    bitmap.fWidth = kW;
    bitmap.fHeight = kH;
    bitmap.fRowBytes = kW * 2;
    bitmap.fImage = (uint8_t *)pixels.data();
    matrix.Reset();
    clip.SetRectLTRB(0, 0, kW, kH);
    attr = new vnGAttribute(1);
    attr->SetTextFont(id);
    attr->SetTextSize(16 << 16);
    draw = {&bitmap, &matrix, attr, &clip, nullptr};
  }
  ~Ours() {
    bitmap.fImage = nullptr;
    attr->UnRef();
  }
  void DrawAll() {
    for (int i = 0; i < kLines; i++) RawDrawText(&draw, kPerLine, Lines()[i].data(), 10 << 16, LineY(i) << 16);
  }
  int32_t MeasureAll(std::vector<double> *widths) {
    int32_t sum = 0;
    for (int i = 0; i < kLines; i++) {
      vnFixed w = attr->MeasureText(kPerLine, Lines()[i].data());
      if (widths) widths->push_back(w / 65536.0);
      sum += w;
    }
    return sum;
  }
  bool Ink(int x, int y) const { return pixels[(size_t)y * kW + x] != 0xFFFF; }
};

struct Peer {
  FT_Library ft = nullptr;
  FT_Face face = nullptr;
  cairo_surface_t *surface = nullptr;
  cairo_t *cr = nullptr;
  cairo_font_face_t *fontFace = nullptr;
  Peer() {
    FT_Init_FreeType(&ft);
    FT_New_Memory_Face(ft, FontBytes().data(), (FT_Long)FontBytes().size(), 0, &face);
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB16_565, kW, kH);
    cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    if (face) {
      fontFace = cairo_ft_font_face_create_for_ft_face(face, 0);
      cairo_set_font_face(cr, fontFace);
      cairo_set_font_size(cr, 16);
      cairo_font_options_t *o = cairo_font_options_create();
      cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
      cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_ON);
      cairo_set_font_options(cr, o);
      cairo_font_options_destroy(o);
    }
  }
  ~Peer() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    if (fontFace) cairo_font_face_destroy(fontFace);
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(ft);
  }
  void DrawAll() {
    for (int i = 0; i < kLines; i++) {
      cairo_move_to(cr, 10, LineY(i));
      cairo_show_text(cr, Lines()[i].c_str());
    }
  }
  double MeasureAll(std::vector<double> *widths) {
    double sum = 0;
    cairo_text_extents_t e;
    for (int i = 0; i < kLines; i++) {
      cairo_text_extents(cr, Lines()[i].c_str(), &e);
      if (widths) widths->push_back(e.x_advance);
      sum += e.x_advance;
    }
    return sum;
  }
  bool Ink(int x, int y) const {
    cairo_surface_flush(surface);
    const uint8_t *d = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    return *(const uint16_t *)(const void *)(d + (size_t)y * stride + 2 * x) != 0xFFFF;
  }
};

/* FreeType measuring a line: glyph indexes, advances and kerning, the
** work MeasureText does over its cached glyphs. */
struct FtMeasure {
  FT_Library ft = nullptr;
  FT_Face face = nullptr;
  bool kerning = false;
  FtMeasure() {
    FT_Init_FreeType(&ft);
    if (FT_New_Memory_Face(ft, FontBytes().data(), (FT_Long)FontBytes().size(), 0, &face) != 0) face = nullptr;
    if (face) {
      FT_Set_Pixel_Sizes(face, 0, 16);
      kerning = FT_HAS_KERNING(face);
    }
  }
  ~FtMeasure() {
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(ft);
  }
  /* The width in 16.16 pixels. */
  FT_Fixed Width(const std::string &line) const {
    FT_Fixed w = 0;
    FT_UInt prev = 0;
    for (unsigned char ch : line) {
      FT_UInt g = FT_Get_Char_Index(face, ch);
      if (kerning && prev && g) {
        FT_Vector k;
        FT_Get_Kerning(face, prev, g, FT_KERNING_DEFAULT, &k);
        w += k.x << 10; /* 26.6 to 16.16 */
      }
      FT_Fixed a = 0;
      FT_Get_Advance(face, g, FT_LOAD_NO_HINTING, &a);
      w += (a + 0x8000) & ~(FT_Fixed)0xFFFF; /* whole pixels, as hinted metrics */
      prev = g;
    }
    return w;
  }
  FT_Fixed MeasureAll(std::vector<double> *widths) const {
    FT_Fixed sum = 0;
    for (int i = 0; i < kLines; i++) {
      FT_Fixed w = Width(Lines()[i]);
      if (widths) widths->push_back(w / 65536.0);
      sum += w;
    }
    return sum;
  }
};

/* Ours and FreeType's line widths within the slack. */
bool WidthsAgree() {
  static int verdict = -1;
  if (verdict >= 0) return verdict == 1;
  verdict = 0;
  if (FontBytes().empty()) return false;
  Ours ours;
  FtMeasure ft;
  if (!ft.face) return false;
  std::vector<double> a, b;
  ours.MeasureAll(&a);
  ft.MeasureAll(&b);
  for (int i = 0; i < kLines; i++)
    if (std::abs(a[i] - b[i]) > FT_WIDTH_SLACK) {
      std::fprintf(stderr, "line %d: width %.3f against FreeType's %.3f\n", i, a[i], b[i]);
      return false;
    }
  verdict = 1;
  return true;
}

template <class T>
void InkBox(const T &side, int box[4]) {
  box[0] = kW, box[1] = kH, box[2] = -1, box[3] = -1;
  for (int y = 0; y < kH; y++)
    for (int x = 0; x < kW; x++)
      if (side.Ink(x, y)) {
        if (x < box[0]) box[0] = x;
        if (y < box[1]) box[1] = y;
        if (x > box[2]) box[2] = x;
        if (y > box[3]) box[3] = y;
      }
}

bool Agree() {
  static int verdict = -1;
  if (verdict >= 0) return verdict == 1;
  verdict = 0;
  if (FontBytes().empty()) return false;
  Ours ours;
  Peer peer;
  if (!peer.face) return false;
  std::vector<double> a, b;
  ours.MeasureAll(&a);
  peer.MeasureAll(&b);
  for (int i = 0; i < kLines; i++)
    if (std::abs(a[i] - b[i]) > 0.5) {
      std::fprintf(stderr, "line %d: width %.3f against %.3f\n", i, a[i], b[i]);
      return false;
    }
  ours.DrawAll();
  peer.DrawAll();
  int ba[4], bb[4];
  InkBox(ours, ba);
  InkBox(peer, bb);
  for (int k = 0; k < 4; k++)
    if (std::abs(ba[k] - bb[k]) > 2) {
      std::fprintf(stderr, "ink box %d %d %d %d against %d %d %d %d\n", ba[0], ba[1], ba[2], ba[3], bb[0], bb[1],
                   bb[2], bb[3]);
      return false;
    }
  verdict = 1;
  return true;
}

void BM_RawDrawText(benchmark::State &state) {
  if (!BenchCheck(state, Agree(), "the drawings disagree")) return;
  Ours ours;
  ours.DrawAll();
  for (auto _ : state) {
    ours.DrawAll();
    benchmark::DoNotOptimize(ours.pixels[0]);
  }
  state.SetItemsProcessed(state.iterations() * kLines * kPerLine);
}

void BM_CairoShowText(benchmark::State &state) {
  if (!BenchCheck(state, Agree(), "the drawings disagree")) return;
  Peer peer;
  peer.DrawAll();
  for (auto _ : state) {
    peer.DrawAll();
    cairo_surface_flush(peer.surface);
  }
  state.SetItemsProcessed(state.iterations() * kLines * kPerLine);
}

void BM_MeasureText(benchmark::State &state) {
  if (!BenchCheck(state, Agree() && WidthsAgree(), "the widths disagree")) return;
  Ours ours;
  ours.MeasureAll(nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(ours.MeasureAll(nullptr));
  state.SetItemsProcessed(state.iterations() * kLines * kPerLine);
}

void BM_FreeTypeAdvances(benchmark::State &state) {
  if (!BenchCheck(state, WidthsAgree(), "the widths disagree")) return;
  FtMeasure ft;
  ft.MeasureAll(nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(ft.MeasureAll(nullptr));
  state.SetItemsProcessed(state.iterations() * kLines * kPerLine);
}

BENCHMARK(BM_RawDrawText);
BENCHMARK(BM_CairoShowText);
BENCHMARK(BM_MeasureText);
BENCHMARK(BM_FreeTypeAdvances);
BENCH_RATIO("BM_RawDrawText", "BM_CairoShowText");
BENCH_RATIO("BM_MeasureText", "BM_FreeTypeAdvances");

}  // namespace
