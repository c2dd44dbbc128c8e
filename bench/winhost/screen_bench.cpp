/*
** Full-screen updates of the emulated screen against their peers: the
** 16-bit update against converting each pixel directly in floating point
** (the plain way), and the 8-bit update against copying the frame (the
** floor of any conversion).
*/
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "winhost/color.h"
#include "winhost/screen.h"

#include "ratio.h"

namespace {

constexpr int32_t W = 720, H = 480;

struct Frames {
  std::vector<uint16_t> px16;
  std::vector<uint8_t> px8;
  std::vector<uint32_t> out;
  Frames() : px16((size_t)W * H), px8((size_t)W * H), out((size_t)W * H) {
    std::mt19937 gen(1);
    for (auto &p : px16) p = (uint16_t)gen();
    for (auto &p : px8) p = (uint8_t)gen();
    ScreenInit(W, H, 16);
  }
};
Frames &F() {
  static Frames f;
  return f;
}

void BM_ScreenUpdate16(benchmark::State &st) {
  Frames &f = F();
  ScreenSetDepth(16);
  for (auto _ : st) ScreenUpdateRect(f.px16.data(), 0, 0, W, H);
  benchmark::DoNotOptimize(ScreenFrameBuffer()[0]);
}
void BM_DirectConvert16(benchmark::State &st) {
  Frames &f = F();
  for (auto _ : st) {
    for (size_t i = 0; i < f.px16.size(); i++) {
      uint32_t p = f.px16[i];
      uint32_t w = ((p >> 10) << 26) | ((p << 14) & 0xF80000) | ((p << 11) & 0xF800);
      f.out[i] = YcrcbToRgb(w);
    }
    benchmark::DoNotOptimize(f.out.data());
  }
}
void BM_ScreenUpdate8(benchmark::State &st) {
  Frames &f = F();
  ScreenSetDepth(8);
  for (auto _ : st) ScreenUpdateRect(f.px8.data(), 0, 0, W, H);
  benchmark::DoNotOptimize(ScreenFrameBuffer()[0]);
}
void BM_CopyFrame(benchmark::State &st) {
  Frames &f = F();
  for (auto _ : st) {
    std::memcpy(f.out.data(), ScreenFrameBuffer(), f.out.size() * 4);
    benchmark::DoNotOptimize(f.out.data());
  }
}
BENCHMARK(BM_ScreenUpdate16);
BENCHMARK(BM_DirectConvert16);
BENCHMARK(BM_ScreenUpdate8);
BENCHMARK(BM_CopyFrame);

}  // namespace

BENCH_RATIO("BM_ScreenUpdate16", "BM_DirectConvert16");
BENCH_RATIO("BM_ScreenUpdate8", "BM_CopyFrame");
