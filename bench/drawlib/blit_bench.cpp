/*
** Rectangle fills into 720x480 16-bit and 8-bit indexed bitmaps through
** the mask blitters the attribute chooses, against pixman on the same
** rectangles where pixman has a fast path: solid fills against
** pixman_fill at the same depth, and translucent 16-bit fills against
** pixman's OVER of a solid colour onto r5g6b5.  pixman has no fast path
** for its indexed c8 format, so the translucent 8-bit fills are timed
** against the physical limit instead: a memcpy of the bytes the fill reads
** and writes (every rectangle's rows copied from another buffer); pixman's
** OVER onto c8 (with the palette and a colour-to-index map built from the
** same colour table) still checks their result.
**
** The "Noisy" runs start every iteration from a background whose
** neighbouring pixels differ (copied in by both sides; pixman's is ours
** converted to its pixel format), so that the blend cannot reuse its last
** result; the plain translucent runs keep blending over the same frame,
** which turns uniform after a few passes.
**
** Each pair draws once from the same start and the results are compared
** (16-bit: every channel within one 5-bit step plus rounding; 8-bit: the
** palette colours within one cube level); the copies are compared with
** their source.  A disagreement fails the check.
*/
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "ratio.h"
#include "vngattribute.h"
#include "vngbitmap.h"
#include "vngblitter.h"
#include "vngcolortable.h"

namespace {

const int W = 720, H = 480;

struct Rect {
  int32_t x, y, w, h;
};

const std::vector<Rect> &Rects() {
  static std::vector<Rect> rects = [] {
    std::vector<Rect> r;
    r.push_back({0, 0, W, H});
    std::mt19937 gen(21);
    std::uniform_int_distribution<int> wd(1, 400), hd(1, 200);
    for (int i = 0; i < 63; i++) {
      int w = wd(gen), h = hd(gen);
      int x = std::uniform_int_distribution<int>(0, W - w)(gen), y = std::uniform_int_distribution<int>(0, H - h)(gen);
      r.push_back({x, y, w, h});
    }
    return r;
  }();
  return rects;
}

std::vector<pixman_rectangle16_t> PixRects() {
  std::vector<pixman_rectangle16_t> out;
  for (const Rect &r : Rects()) out.push_back({(int16_t)r.x, (int16_t)r.y, (uint16_t)r.w, (uint16_t)r.h});
  return out;
}

/* The paint: 8-bit channels and alpha. */
struct Paint {
  uint8_t a, r, g, b;
};
const Paint kSolid = {0xFF, 0x33, 0x66, 0x99};
const Paint kHalf = {0x80, 0xE0, 0x40, 0x90};
const Paint kBackground = {0xFF, 0x20, 0xA0, 0x60};

vnGColorTable *Table() {
  static vnGColorTable *t = [] {
    vnGColorTable *table = new vnGColorTable;
    table->SetDefault();
    table->GetInverse();
    return table;
  }();
  return t;
}

/* ---- Our side ------------------------------------------------------------ */

struct OursTarget {
  std::vector<uint8_t> pixels;
  vnGBitmap bitmap;
  explicit OursTarget(int depth) : bitmap(depth == 16 ? kConfig_16 : kConfig_Index8) {
    bitmap.fWidth = W;
    bitmap.fHeight = H;
    bitmap.fRowBytes = W * depth / 8;
    pixels.assign((size_t)bitmap.fRowBytes * H, 0);
    bitmap.fImage = pixels.data();
    if (depth == 8) bitmap.SetColorTable(Table());
  }
};

vnGColor ToColor(const Paint &p) {
  vnGColor c;
  c.Set((uint16_t)(p.a * 0x101), (uint16_t)(p.r * 0x101), (uint16_t)(p.g * 0x101), (uint16_t)(p.b * 0x101));
  return c;
}

/* Background pixels: uniform, or a pattern whose neighbours differ. */
void OursBackground(OursTarget *t, bool noisy, std::vector<uint8_t> *out) {
  vnGColor bg = ToColor(kBackground);
  t->bitmap.EraseColor(bg);
  if (noisy) {
    for (size_t i = 0; i < t->pixels.size(); i++) t->pixels[i] ^= (uint8_t)((i * 37) & (t->bitmap.PixelSize() == 8 ? 0x7F : 0xFF));
  }
  *out = t->pixels;
}

void OursDraw(vnGAttribute *attr, OursTarget *t) {
  vnGBlitter *b = attr->ChooseBlitter(&t->bitmap, kMaskFormat_Bit, nullptr);
  for (const Rect &r : Rects()) b->BlitRect(r.y, r.x, r.w, r.h);
  b->UnRef();
}

/* ---- Pixman's side ------------------------------------------------------- */

pixman_indexed_t *Indexed() {
  static pixman_indexed_t *ix = [] {
    pixman_indexed_t *p = (pixman_indexed_t *)std::calloc(1, sizeof(pixman_indexed_t));
    vnGColorTable *t = Table();
    for (uint32_t i = 0; i < 256; i++) p->rgba[i] = *t->IndexToColor(i);
    for (uint32_t e = 0; e < 32768; e++) {
      uint32_t r = e >> 10, g = (e >> 5) & 31, b = e & 31;
      p->ent[e] = vnGColorTable::LookupInverse(t->GetInverse(), vnExpand5To8(r), vnExpand5To8(g), vnExpand5To8(b));
    }
    return p;
  }();
  return ix;
}

struct PixTarget {
  std::vector<uint32_t> words;
  pixman_image_t *image;
  int depth;
  explicit PixTarget(int d) : depth(d) {
    int stride = W * d / 8;
    words.assign((size_t)stride * H / 4, 0);
    image = pixman_image_create_bits(d == 16 ? PIXMAN_r5g6b5 : PIXMAN_c8, W, H, words.data(), stride);
    if (d == 8) pixman_image_set_indexed(image, Indexed());
  }
  ~PixTarget() { pixman_image_unref(image); }
  uint8_t *bytes() { return (uint8_t *)words.data(); }
  size_t size() const { return words.size() * 4; }
};

uint16_t Pix565(const Paint &p) { return (uint16_t)(((p.r >> 3) << 11) | ((p.g >> 2) << 5) | (p.b >> 3)); }

void Decode(int depth, bool ours, uint32_t v, int rgb[3]);

/* The noisy background: ours converted to pixman's pixel format (the
** same indices at 8 bits). */
void PixNoisyBackground(PixTarget *t) {
  OursTarget o(t->depth);
  std::vector<uint8_t> bg;
  OursBackground(&o, true, &bg);
  if (t->depth == 8) {
    std::memcpy(t->bytes(), bg.data(), bg.size());
    return;
  }
  uint16_t *p = (uint16_t *)t->bytes();
  for (int i = 0; i < W * H; i++) {
    int rgb[3];
    Decode(16, true, ((const uint16_t *)bg.data())[i], rgb);
    p[i] = Pix565(Paint{0xFF, (uint8_t)rgb[0], (uint8_t)rgb[1], (uint8_t)rgb[2]});
  }
}

void PixBackground(PixTarget *t, bool noisy, std::vector<uint8_t> *out) {
  if (noisy) {
    PixNoisyBackground(t);
  } else if (t->depth == 16) {
    uint16_t v = Pix565(kBackground);
    uint16_t *p = (uint16_t *)t->bytes();
    for (int i = 0; i < W * H; i++) p[i] = v;
  } else {
    std::memset(t->bytes(), Table()->ColorToIndex(ToColor(kBackground)), t->size());
  }
  out->assign(t->bytes(), t->bytes() + t->size());
}

/* Solid paint as the device pixel value pixman_fill stores. */
uint32_t PixSolidValue(int depth) {
  if (depth == 16) return Pix565(kSolid);
  return Table()->ColorToIndex(ToColor(kSolid));
}

pixman_color_t PixPremul(const Paint &p) {
  uint32_t s = p.a + 1u;
  auto ch = [&](uint8_t v) { return (uint16_t)(((v * s) >> 8) * 0x101); };
  return pixman_color_t{ch(p.r), ch(p.g), ch(p.b), (uint16_t)(p.a * 0x101)};
}

void PixDraw(PixTarget *t, bool solid, const std::vector<pixman_rectangle16_t> &rects) {
  if (solid) {
    uint32_t v = PixSolidValue(t->depth);
    for (const pixman_rectangle16_t &r : rects)
      pixman_fill(t->words.data(), W * t->depth / 32, t->depth, r.x, r.y, r.width, r.height, v);
  } else {
    pixman_color_t c = PixPremul(kHalf);
    pixman_image_fill_rectangles(PIXMAN_OP_OVER, t->image, &c, (int)rects.size(), rects.data());
  }
}

/* ---- Agreement ------------------------------------------------------------ */

void Decode(int depth, bool ours, uint32_t v, int rgb[3]) {
  if (depth == 8) {
    uint32_t c = *Table()->IndexToColor(v);
    rgb[0] = (c >> 16) & 0xFF;
    rgb[1] = (c >> 8) & 0xFF;
    rgb[2] = c & 0xFF;
  } else if (ours) {
    rgb[0] = (int)vnExpand6To8(v >> 10);
    rgb[1] = (int)vnExpand5To8((v >> 5) & 31);
    rgb[2] = (int)vnExpand5To8(v & 31);
  } else {
    rgb[0] = (int)vnExpand5To8(v >> 11);
    rgb[1] = (int)vnExpand6To8((v >> 5) & 63);
    rgb[2] = (int)vnExpand5To8(v & 31);
  }
}

/* Draws once from the same start on both sides and compares. */
bool Agree(int depth, bool solid, bool noisy) {
  OursTarget o(depth);
  PixTarget p(depth);
  std::vector<uint8_t> bg;
  OursBackground(&o, noisy, &bg);
  PixBackground(&p, noisy, &bg);
  vnGAttribute *attr = new vnGAttribute(0);
  vnGColor c = ToColor(solid ? kSolid : kHalf);
  attr->SetColor(&c);
  OursDraw(attr, &o);
  attr->UnRef();
  PixDraw(&p, solid, PixRects());
  int tolerance = depth == 16 ? (solid ? 0 : 12) : (solid ? 0 : 0x33);
  for (int i = 0; i < W * H; i++) {
    uint32_t a = depth == 16 ? ((uint16_t *)o.pixels.data())[i] : o.pixels[i];
    uint32_t b = depth == 16 ? ((uint16_t *)p.bytes())[i] : p.bytes()[i];
    if (solid && depth == 8) {
      if (a != b) return false;
      continue;
    }
    int ra[3], rb[3];
    Decode(depth, true, a, ra);
    Decode(depth, false, b, rb);
    for (int k = 0; k < 3; k++) {
      int limit = tolerance;
      if (solid && depth == 16) limit = 8; /* 6-5-5 against 5-6-5 */
      if (std::abs(ra[k] - rb[k]) > limit) return false;
    }
  }
  return true;
}

/* ---- Benchmarks ------------------------------------------------------------ */

void BM_Ours(benchmark::State &state, int depth, bool solid, bool noisy) {
  if (!BenchCheck(state, Agree(depth, solid, noisy), "results differ from pixman's")) return;
  OursTarget t(depth);
  std::vector<uint8_t> bg;
  OursBackground(&t, noisy, &bg);
  vnGAttribute *attr = new vnGAttribute(0);
  vnGColor c = ToColor(solid ? kSolid : kHalf);
  attr->SetColor(&c);
  for (auto _ : state) {
    if (noisy) std::memcpy(t.pixels.data(), bg.data(), bg.size());
    OursDraw(attr, &t);
    benchmark::DoNotOptimize(t.pixels.data());
    benchmark::ClobberMemory();
  }
  attr->UnRef();
}

void BM_Pixman(benchmark::State &state, int depth, bool solid, bool noisy) {
  if (!BenchCheck(state, Agree(depth, solid, noisy), "results differ from ours")) return;
  PixTarget t(depth);
  std::vector<uint8_t> bg;
  PixBackground(&t, noisy, &bg);
  std::vector<pixman_rectangle16_t> rects = PixRects();
  for (auto _ : state) {
    if (noisy) std::memcpy(t.bytes(), bg.data(), bg.size());
    PixDraw(&t, solid, rects);
    benchmark::DoNotOptimize(t.words.data());
    benchmark::ClobberMemory();
  }
}

/* The physical limit of an 8-bit fill: each rectangle's rows copied from
** another buffer (the bytes a blend reads and writes), after the same
** background copy the noisy fill makes. */
void BM_Limit8(benchmark::State &state, bool noisy) {
  std::vector<uint8_t> src((size_t)W * H), dst((size_t)W * H), bg((size_t)W * H);
  for (size_t i = 0; i < src.size(); i++) src[i] = (uint8_t)(i * 37 >> 3), bg[i] = (uint8_t)i;
  for (auto _ : state) {
    if (noisy) std::memcpy(dst.data(), bg.data(), bg.size());
    for (const Rect &r : Rects())
      for (int y = r.y; y < r.y + r.h; y++)
        std::memcpy(dst.data() + (size_t)y * W + r.x, src.data() + (size_t)y * W + r.x, (size_t)r.w);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  /* The first rectangle is the whole screen. */
  BenchCheck(state, dst == src, "copied rows differ from their source");
}

BENCHMARK_CAPTURE(BM_Ours, Solid16, 16, true, false)->Name("Ours/Solid16");
BENCHMARK_CAPTURE(BM_Pixman, Solid16, 16, true, false)->Name("Pixman/Solid16");
BENCHMARK_CAPTURE(BM_Ours, Solid8, 8, true, false)->Name("Ours/Solid8");
BENCHMARK_CAPTURE(BM_Pixman, Solid8, 8, true, false)->Name("Pixman/Solid8");
BENCHMARK_CAPTURE(BM_Ours, Over16, 16, false, false)->Name("Ours/Over16");
BENCHMARK_CAPTURE(BM_Pixman, Over16, 16, false, false)->Name("Pixman/Over16");
BENCHMARK_CAPTURE(BM_Ours, Over16Noisy, 16, false, true)->Name("Ours/Over16Noisy");
BENCHMARK_CAPTURE(BM_Pixman, Over16Noisy, 16, false, true)->Name("Pixman/Over16Noisy");
BENCHMARK_CAPTURE(BM_Ours, Over8, 8, false, false)->Name("Ours/Over8");
BENCHMARK_CAPTURE(BM_Limit8, Over8, false)->Name("Memcpy/Over8");
BENCHMARK_CAPTURE(BM_Ours, Over8Noisy, 8, false, true)->Name("Ours/Over8Noisy");
BENCHMARK_CAPTURE(BM_Limit8, Over8Noisy, true)->Name("Memcpy/Over8Noisy");

BENCH_RATIO("Ours/Solid16", "Pixman/Solid16");
BENCH_RATIO("Ours/Solid8", "Pixman/Solid8");
BENCH_RATIO("Ours/Over16", "Pixman/Over16");
BENCH_RATIO("Ours/Over16Noisy", "Pixman/Over16Noisy");
BENCH_RATIO("Ours/Over8", "Memcpy/Over8");
BENCH_RATIO("Ours/Over8Noisy", "Memcpy/Over8Noisy");

}  // namespace
