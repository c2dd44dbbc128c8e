/*
** The texture quantizer beside libimagequant on the same pixels: eight
** seeded 64x64 textures and one 1024x512 picture, each to 16 and 256
** colours.  Both produce a palette and an index per pixel (libimagequant
** quantizes and remaps, without dithering, at speed 10).  After the runs
** the time ratio (ours / peer; below 1.0 is faster) and both mean squared
** errors per channel are printed.  libimagequant runs on OpenMP threads;
** with OMP_NUM_THREADS=1 the ratio compares single-core work, otherwise
** wall time on a busy machine mostly measures its threads waiting.
*/
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <libimagequant.h>
}

#include "texenc/quantize.h"

namespace {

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

/* One pass over the pictures; returns the summed squared error. */
double runOurs(const std::vector<Picture> &pics, int k) {
  double err = 0;
  std::vector<uint8_t> palette(4 * (size_t)k);
  for (const Picture &p : pics) {
    std::vector<uint16_t> idx((size_t)p.w * p.h);
    int n = quantizeColours(k, p.px.data(), p.w * p.h, palette.data(), idx.data(), TextureOptions(), nullptr);
    benchmark::DoNotOptimize(n);
    err += squaredError(p, palette.data(), 4, {}, idx);
  }
  return err;
}

double runPeer(const std::vector<Picture> &pics, int k) {
  double err = 0;
  for (const Picture &p : pics) {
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
      err += squaredError(p, &pal->entries[0].r, 4, idx, {});
      liq_result_destroy(res);
    }
    liq_image_destroy(img);
    liq_attr_destroy(attr);
  }
  return err;
}

size_t channelCount(const std::vector<Picture> &pics) {
  size_t n = 0;
  for (const Picture &p : pics) n += 3 * (size_t)p.w * p.h;
  return n;
}

void benchCase(benchmark::State &state, bool ours, bool big) {
  const std::vector<Picture> &pics = big ? bigPicture() : textures();
  int k = (int)state.range(0);
  double err = 0;
  for (auto _ : state) err = ours ? runOurs(pics, k) : runPeer(pics, k);
  state.counters["mse"] = err / (double)channelCount(pics);
}

BENCHMARK_CAPTURE(benchCase, ours_tex64x8, true, false)->Arg(16)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(benchCase, peer_tex64x8, false, false)->Arg(16)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(benchCase, ours_pic1024x512, true, true)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(benchCase, peer_pic1024x512, false, true)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);

/* Keeps each run's time per iteration and error for the closing table. */
class Collector : public benchmark::ConsoleReporter {
 public:
  struct Row {
    double seconds = 0, mse = 0;
  };
  std::map<std::string, Row> rows;
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs) {
      Row row;
      row.seconds = r.GetAdjustedRealTime();
      auto it = r.counters.find("mse");
      if (it != r.counters.end()) row.mse = it->second.value;
      rows[r.benchmark_name()] = row;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  std::printf("\n%-22s %8s %12s %12s\n", "case", "ratio", "mse ours", "mse peer");
  for (const char *pic : {"tex64x8", "pic1024x512"}) {
    for (const char *k : {"16", "256"}) {
      std::string ours = std::string("benchCase/ours_") + pic + "/" + k;
      std::string peer = std::string("benchCase/peer_") + pic + "/" + k;
      auto a = collector.rows.find(ours), b = collector.rows.find(peer);
      if (a == collector.rows.end() || b == collector.rows.end()) continue;
      std::printf("%-22s %8.3f %12.2f %12.2f\n", (std::string(pic) + " K=" + k).c_str(),
                  a->second.seconds / b->second.seconds, a->second.mse, b->second.mse);
    }
  }
  benchmark::Shutdown();
  return 0;
}
