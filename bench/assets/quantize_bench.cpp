/*
** The texture quantizer beside libimagequant on the same pixels: eight
** seeded 64x64 textures and one 1024x512 picture, each to 16 and 256
** colours.  Both produce a palette and an index per pixel (libimagequant
** quantizes and remaps, without dithering, at speed 10); each run checks
** that every picture got a palette of at most K colours, shows the mean
** squared error per channel ("mse") and fails when ours exceeds 1.25 times
** the peer's on the same case.  The ratios (ours / peer, processor
** time) come from the shared ratio table.
**
** libimagequant runs on OpenMP threads, and processor time summed over
** threads that wait on a busy machine measures the load, not the work: the
** program pins it to one thread by running itself again with
** OMP_NUM_THREADS=1 (the OpenMP runtime reads it once, when it is loaded,
** before main).
*/
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <libimagequant.h>
}

#include "ratio.h"
#include "texenc/quantize.h"

namespace {

/* Runs the program again with OMP_NUM_THREADS=1 unless it already has it;
** a failed re-run ends the program with a failure. */
const bool kOneThread = [] {
  const char *v = std::getenv("OMP_NUM_THREADS");
  if (v && std::strcmp(v, "1") == 0) return true;
  setenv("OMP_NUM_THREADS", "1", 1);
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n > 0) {
    path[n] = 0;
    std::vector<char *> args;
    std::FILE *f = std::fopen("/proc/self/cmdline", "rb");
    static std::string cmdline;
    if (f) {
      int c;
      while ((c = std::fgetc(f)) != EOF) cmdline.push_back((char)c);
      std::fclose(f);
    }
    for (size_t i = 0; i < cmdline.size(); i += std::strlen(&cmdline[i]) + 1) args.push_back(&cmdline[i]);
    if (args.empty()) args.push_back(path);
    args.push_back(nullptr);
    execv(path, args.data());
  }
  std::perror("quantize_bench: cannot run itself again with OMP_NUM_THREADS=1");
  std::exit(1);
}();

struct Picture {
  int w, h;
  std::vector<uint8_t> px;  /* 4 bytes per pixel; byte 3 is 255 (opaque) */
};

/* Smooth gradients and blobs plus a little seeded noise, like painted
** textures rather than white noise. */
Picture makePicture(int w, int h, uint32_t seed) {
  std::mt19937 rnd(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  double f[3], p[3], a[3];
  for (int c = 0; c < 3; c++) {
    f[c] = 1.0 + 6.0 * u(rnd);
    p[c] = 6.28 * u(rnd);
    a[c] = 40 + 80 * u(rnd);
  }
  Picture pic{w, h, std::vector<uint8_t>(4 * (size_t)w * h)};
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      double sx = (double)x / w, sy = (double)y / h;
      uint8_t *d = &pic.px[4 * ((size_t)y * w + x)];
      for (int c = 0; c < 3; c++) {
        double v = 128 + a[c] * std::sin(f[c] * 6.28 * sx + p[c]) * std::cos(f[(c + 1) % 3] * 3.14 * sy) +
                   60 * (sx - sy) * (c - 1) + (double)(rnd() % 17) - 8;
        d[c] = (uint8_t)std::lround(std::fmin(255.0, std::fmax(0.0, v)));
      }
      d[3] = 255;
    }
  }
  return pic;
}

const std::vector<Picture> &textures() {
  static std::vector<Picture> t = [] {
    std::vector<Picture> v;
    for (uint32_t s = 1; s <= 8; s++) v.push_back(makePicture(64, 64, 1000 + s));
    return v;
  }();
  return t;
}

const std::vector<Picture> &bigPicture() {
  static std::vector<Picture> p = {makePicture(1024, 512, 77)};
  return p;
}

double squaredError(const Picture &pic, const uint8_t *palette, int stride, const std::vector<uint8_t> &idx8,
                    const std::vector<uint16_t> &idx16) {
  double sum = 0;
  size_t n = (size_t)pic.w * pic.h;
  for (size_t i = 0; i < n; i++) {
    const uint8_t *e = palette + stride * (idx16.empty() ? idx8[i] : idx16[i]);
    for (int c = 0; c < 3; c++) {
      double d = (double)pic.px[4 * i + c] - e[c];
      sum += d * d;
    }
  }
  return sum;
}

/* One pass over the pictures; returns the summed squared error, or -1
** when a picture got no palette of 1 to K colours or an index past it. */
double runOurs(const std::vector<Picture> &pics, int k) {
  double err = 0;
  std::vector<uint8_t> palette(4 * (size_t)k);
  for (const Picture &p : pics) {
    std::vector<uint16_t> idx((size_t)p.w * p.h);
    int n = quantizeColours(k, p.px.data(), p.w * p.h, palette.data(), idx.data(), TextureOptions(), nullptr);
    if (n < 1 || n > k) return -1;
    for (uint16_t i : idx)
      if (i >= n) return -1;
    err += squaredError(p, palette.data(), 4, {}, idx);
  }
  return err;
}

double runPeer(const std::vector<Picture> &pics, int k) {
  double err = 0;
  for (const Picture &p : pics) {
    bool ok = false;
    liq_attr *attr = liq_attr_create();
    liq_set_speed(attr, 10);
    liq_set_max_colors(attr, k);
    liq_image *img = liq_image_create_rgba(attr, p.px.data(), p.w, p.h, 0);
    liq_result *res = nullptr;
    std::vector<uint8_t> idx((size_t)p.w * p.h);
    if (liq_image_quantize(img, attr, &res) == LIQ_OK) {
      liq_set_dithering_level(res, 0);
      liq_write_remapped_image(res, img, idx.data(), idx.size());
      const liq_palette *pal = liq_get_palette(res);
      ok = pal->count >= 1 && (int)pal->count <= k;
      for (uint8_t i : idx) ok = ok && i < pal->count;
      if (ok) err += squaredError(p, &pal->entries[0].r, 4, idx, {});
      liq_result_destroy(res);
    }
    liq_image_destroy(img);
    liq_attr_destroy(attr);
    if (!ok) return -1;
  }
  return err;
}

size_t channelCount(const std::vector<Picture> &pics) {
  size_t n = 0;
  for (const Picture &p : pics) n += 3 * (size_t)p.w * p.h;
  return n;
}

/* The peer's squared error on a case, computed once. */
double peerError(bool big, int k) {
  static std::map<std::pair<bool, int>, double> errs;
  auto it = errs.find({big, k});
  if (it != errs.end()) return it->second;
  return errs[{big, k}] = runPeer(big ? bigPicture() : textures(), k);
}

/* Checked on every run: both sides give valid palettes and indexes, and
** our squared error is at most 1.25 times the peer's on the same case. */
void benchCase(benchmark::State &state, bool ours, bool big) {
  const std::vector<Picture> &pics = big ? bigPicture() : textures();
  int k = (int)state.range(0);
  double err = 0;
  for (auto _ : state) err = ours ? runOurs(pics, k) : runPeer(pics, k);
  if (!BenchCheck(state, err >= 0, "a picture got no valid palette and indexes")) return;
  double peer = ours ? peerError(big, k) : err;
  if (!BenchCheck(state, peer >= 0, "the peer gave no valid palette and indexes")) return;
  if (ours && !BenchCheck(state, err <= 1.25 * peer, "squared error above 1.25 times the peer's")) return;
  state.counters["mse"] = err / (double)channelCount(pics);
}

BENCHMARK_CAPTURE(benchCase, ours_tex64x8, true, false)->Arg(16)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(benchCase, peer_tex64x8, false, false)->Arg(16)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(benchCase, ours_pic1024x512, true, true)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(benchCase, peer_pic1024x512, false, true)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);

}  // namespace

BENCH_RATIO("benchCase/ours_tex64x8/16", "benchCase/peer_tex64x8/16");
BENCH_RATIO("benchCase/ours_tex64x8/256", "benchCase/peer_tex64x8/256");
BENCH_RATIO("benchCase/ours_pic1024x512/16", "benchCase/peer_pic1024x512/16");
BENCH_RATIO("benchCase/ours_pic1024x512/256", "benchCase/peer_pic1024x512/256");
