/*
** Images onto a 720x480 16-bit screen, against pixman composites on the
** same buffers:
**   Index8To16    an 8-bit indexed 640x400 image drawn unscaled through
**                 BlitSprite (each index its table colour packed to 16
**                 bits), against the physical limit: a memcpy of the
**                 16-bit rows the draw writes (from a 16-bit picture of
**                 the same size, so the copy reads twice the bytes the
**                 draw does); pixman has no fast path from its indexed c8
**                 format, so its SRC from c8 (same palette) to r5g6b5
**                 only checks the result;
**   PremulOver16  a premultiplied ARGB 640x400 image drawn unscaled over
**                 the screen, against pixman's OVER from a8r8g8b8 to
**                 r5g6b5;
**   Bilinear15    a 480x320 32-bit image scaled by 1.5 with filtering to
**                 fill the screen through the attribute's bitmap blitter,
**                 against pixman's SRC with a 1/1.5 transform, bilinear
**                 filter and edge padding.
**
** Before timing, each pair draws once from the same start and the
** results are compared channel by channel after widening both pixel
** formats (ours 6:5:5, pixman's 5:6:5) to 8 bits; the copy is compared
** with its source.  A disagreement fails the check.
*/
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "ratio.h"
#include "vngattribute.h"
#include "vngbitmap.h"
#include "vngblitter.h"
#include "vngcolortable.h"
#include "vngspriteblitter.h"
#include "vnmatrix.h"

namespace {

const int W = 720, H = 480;
const int SW = 640, SH = 400, SX = 40, SY = 40;
const int BW = 480, BH = 320;

enum Case { kIndex8To16, kPremulOver16, kBilinear15 };

vnGColorTable *Table() {
  static vnGColorTable *t = [] {
    vnGColorTable *table = new vnGColorTable;
    table->SetDefault();
    return table;
  }();
  return t;
}

/* ---- Sources, shared by both sides ------------------------------------------ */

/* Indices in runs of three, as page images have them. */
const std::vector<uint8_t> &IndexPixels() {
  static std::vector<uint8_t> p = [] {
    std::vector<uint8_t> v((size_t)SW * SH);
    for (int y = 0; y < SH; y++)
      for (int x = 0; x < SW; x++) v[(size_t)y * SW + x] = (uint8_t)((x / 3 + y * 7) % 256);
    return v;
  }();
  return p;
}

/* Premultiplied colours whose alpha sweeps 0..255 (both ends included). */
const std::vector<uint32_t> &PremulPixels() {
  static std::vector<uint32_t> p = [] {
    std::vector<uint32_t> v((size_t)SW * SH);
    for (int y = 0; y < SH; y++)
      for (int x = 0; x < SW; x++) {
        uint32_t a = (uint32_t)((x + 2 * y) % 320);
        a = a > 255 ? (a > 287 ? 0 : 255) : a;
        uint32_t r = (x * 255 / SW) * a / 255, g = (y * 255 / SH) * a / 255, b = ((x ^ y) & 0xFF) * a / 255;
        v[(size_t)y * SW + x] = a << 24 | r << 16 | g << 8 | b;
      }
    return v;
  }();
  return p;
}

/* A smooth opaque picture for scaling. */
const std::vector<uint32_t> &SmoothPixels() {
  static std::vector<uint32_t> p = [] {
    std::vector<uint32_t> v((size_t)BW * BH);
    for (int y = 0; y < BH; y++)
      for (int x = 0; x < BW; x++) {
        uint32_t r = x * 255 / BW, g = y * 255 / BH, b = (x + y) * 255 / (BW + BH);
        v[(size_t)y * BW + x] = 0xFF000000u | r << 16 | g << 8 | b;
      }
    return v;
  }();
  return p;
}

/* The screen's starting pixels, as 8-bit channels. */
void Background(int x, int y, uint8_t rgb[3]) {
  rgb[0] = (uint8_t)(x * 255 / W);
  rgb[1] = (uint8_t)(0x80 ^ (y & 0x3F));
  rgb[2] = (uint8_t)(y * 255 / H);
}

/* ---- Our side ------------------------------------------------------------------- */

struct Ours {
  std::vector<uint16_t> screen, start;
  vnGBitmap dst{kConfig_16}, src;
  std::vector<uint32_t> pixels32;
  std::vector<uint8_t> pixels8;
  vnGAttribute *attr = nullptr;
  vnMatrix matrix;
  Case c;

  explicit Ours(Case k) : c(k) {
    screen.resize((size_t)W * H);
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        uint8_t rgb[3];
        Background(x, y, rgb);
        screen[(size_t)y * W + x] = vnPack16(rgb[0] >> 2, rgb[1] >> 3, rgb[2] >> 3);
      }
    start = screen;
    dst.fWidth = W, dst.fHeight = H, dst.fRowBytes = W * 2, dst.fImage = (uint8_t *)screen.data();
    if (c == kIndex8To16) {
      pixels8 = IndexPixels();
      src.SetConfig(kConfig_Index8);
      src.SetColorTable(Table());
      src.fWidth = SW, src.fHeight = SH, src.fRowBytes = SW, src.fImage = pixels8.data();
    } else if (c == kPremulOver16) {
      pixels32 = PremulPixels();
      src.SetConfig(kConfig_32Alpha);
      src.fWidth = SW, src.fHeight = SH, src.fRowBytes = SW * 4, src.fImage = (uint8_t *)pixels32.data();
    } else {
      pixels32 = SmoothPixels();
      src.SetConfig(kConfig_32);
      src.fWidth = BW, src.fHeight = BH, src.fRowBytes = BW * 4, src.fImage = (uint8_t *)pixels32.data();
      attr = new vnGAttribute(kAttrFlag_FilterBitmap);
      matrix.SetScale(0x18000, 0x18000);
    }
  }
  ~Ours() {
    if (attr) attr->UnRef();
  }
  void Draw() {
    if (c != kBilinear15) {
      BlitSprite(&dst, &src, SX, SY, nullptr, nullptr, nullptr, nullptr);
      return;
    }
    vnGBlitter *b = attr->ChooseBitmapBlitter(&dst, 0, &src, &matrix);
    b->BlitRect(0, 0, W, H);
    b->UnRef();
  }
  void Reset() { std::memcpy(screen.data(), start.data(), start.size() * 2); }
  void Pixel(int i, int rgb[3]) const {
    uint16_t v = screen[i];
    rgb[0] = (int)vnExpand6To8(v >> 10), rgb[1] = (int)vnExpand5To8((v >> 5) & 31), rgb[2] = (int)vnExpand5To8(v & 31);
  }
};

/* ---- Pixman's side ------------------------------------------------------------ */

pixman_indexed_t *Palette() {
  static pixman_indexed_t *ix = [] {
    pixman_indexed_t *p = (pixman_indexed_t *)std::calloc(1, sizeof(pixman_indexed_t));
    for (uint32_t i = 0; i < 256; i++) p->rgba[i] = *Table()->IndexToColor(i);
    return p;
  }();
  return ix;
}

struct Pix {
  std::vector<uint16_t> screen, start;
  std::vector<uint32_t> pixels32;
  std::vector<uint32_t> pixels8; /* word storage for the c8 image */
  pixman_image_t *dst = nullptr, *src = nullptr;
  pixman_op_t op;
  int sx, sy, w, h;

  explicit Pix(Case c) {
    screen.resize((size_t)W * H);
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        uint8_t rgb[3];
        Background(x, y, rgb);
        screen[(size_t)y * W + x] = (uint16_t)((rgb[0] >> 3) << 11 | (rgb[1] >> 2) << 5 | rgb[2] >> 3);
      }
    start = screen;
    dst = pixman_image_create_bits(PIXMAN_r5g6b5, W, H, (uint32_t *)screen.data(), W * 2);
    if (c == kIndex8To16) {
      pixels8.resize((size_t)SW * SH / 4);
      std::memcpy(pixels8.data(), IndexPixels().data(), (size_t)SW * SH);
      src = pixman_image_create_bits(PIXMAN_c8, SW, SH, pixels8.data(), SW);
      pixman_image_set_indexed(src, Palette());
      op = PIXMAN_OP_SRC, sx = SX, sy = SY, w = SW, h = SH;
    } else if (c == kPremulOver16) {
      pixels32 = PremulPixels();
      src = pixman_image_create_bits(PIXMAN_a8r8g8b8, SW, SH, pixels32.data(), SW * 4);
      op = PIXMAN_OP_OVER, sx = SX, sy = SY, w = SW, h = SH;
    } else {
      pixels32 = SmoothPixels();
      src = pixman_image_create_bits(PIXMAN_x8r8g8b8, BW, BH, pixels32.data(), BW * 4);
      pixman_transform_t t;
      pixman_transform_init_scale(&t, pixman_double_to_fixed(1 / 1.5), pixman_double_to_fixed(1 / 1.5));
      pixman_image_set_transform(src, &t);
      pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
      pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
      op = PIXMAN_OP_SRC, sx = 0, sy = 0, w = W, h = H;
    }
  }
  ~Pix() {
    pixman_image_unref(src);
    pixman_image_unref(dst);
  }
  void Draw() { pixman_image_composite32(op, src, nullptr, dst, 0, 0, 0, 0, sx, sy, w, h); }
  void Reset() { std::memcpy(screen.data(), start.data(), start.size() * 2); }
  void Pixel(int i, int rgb[3]) const {
    uint16_t v = screen[i];
    rgb[0] = (int)vnExpand5To8(v >> 11), rgb[1] = (int)vnExpand6To8((v >> 5) & 63), rgb[2] = (int)vnExpand5To8(v & 31);
  }
};

/* Both draw once from the same start; every channel within one 5-bit
** step plus rounding (16 for the scaled picture, whose sample positions
** differ by a sixth of a pixel and whose weights are quarters against
** pixman's finer ones). */
bool Agree(Case c) {
  Ours o(c);
  Pix p(c);
  o.Draw();
  p.Draw();
  int limit = c == kBilinear15 ? 16 : 12;
  for (int i = 0; i < W * H; i++) {
    int a[3], b[3];
    o.Pixel(i, a);
    p.Pixel(i, b);
    for (int k = 0; k < 3; k++)
      if (std::abs(a[k] - b[k]) > limit) return false;
  }
  return true;
}

void BM_Ours(benchmark::State &state, Case c) {
  if (!BenchCheck(state, Agree(c), "results differ from pixman's")) return;
  Ours o(c);
  for (auto _ : state) {
    if (c == kPremulOver16) o.Reset();
    o.Draw();
    benchmark::DoNotOptimize(o.screen.data());
    benchmark::ClobberMemory();
  }
}

void BM_Pixman(benchmark::State &state, Case c) {
  if (!BenchCheck(state, Agree(c), "results differ from ours")) return;
  Pix p(c);
  for (auto _ : state) {
    if (c == kPremulOver16) p.Reset();
    p.Draw();
    benchmark::DoNotOptimize(p.screen.data());
    benchmark::ClobberMemory();
  }
}

/* The rows an unscaled 640x400 draw writes onto the screen, copied. */
void BM_Limit16(benchmark::State &state) {
  std::vector<uint16_t> screen((size_t)W * H, 0), picture((size_t)SW * SH);
  for (size_t i = 0; i < picture.size(); i++) picture[i] = (uint16_t)(i * 2654435761u >> 7);
  for (auto _ : state) {
    for (int y = 0; y < SH; y++)
      std::memcpy(&screen[(size_t)(SY + y) * W + SX], &picture[(size_t)y * SW], (size_t)SW * 2);
    benchmark::DoNotOptimize(screen.data());
    benchmark::ClobberMemory();
  }
  bool same = true;
  for (int y = 0; y < SH; y++)
    same = same && std::memcmp(&screen[(size_t)(SY + y) * W + SX], &picture[(size_t)y * SW], (size_t)SW * 2) == 0;
  BenchCheck(state, same, "copied rows differ from their source");
}

BENCHMARK_CAPTURE(BM_Ours, Index8To16, kIndex8To16)->Name("Ours/Index8To16");
BENCHMARK(BM_Limit16)->Name("Memcpy/Index8To16");
BENCHMARK_CAPTURE(BM_Ours, PremulOver16, kPremulOver16)->Name("Ours/PremulOver16");
BENCHMARK_CAPTURE(BM_Pixman, PremulOver16, kPremulOver16)->Name("Pixman/PremulOver16");
BENCHMARK_CAPTURE(BM_Ours, Bilinear15, kBilinear15)->Name("Ours/Bilinear15");
BENCHMARK_CAPTURE(BM_Pixman, Bilinear15, kBilinear15)->Name("Pixman/Bilinear15");

BENCH_RATIO("Ours/Index8To16", "Memcpy/Index8To16");
BENCH_RATIO("Ours/PremulOver16", "Pixman/PremulOver16");
BENCH_RATIO("Ours/Bilinear15", "Pixman/Bilinear15");

}  // namespace
