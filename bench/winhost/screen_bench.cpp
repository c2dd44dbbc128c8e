/*
** Full-screen updates of the emulated screen against the physical limit of
** the same work: the 16-bit update against a plain copy of the 16-bit frame
** (what moving those pixels costs at the least), and the 8-bit update
** against copying the 32-bit frame it writes (the floor of any conversion).
** Each result is checked: the updates against the colour of every pixel
** converted one at a time, the copies against their source; a wrong result
** gives no ratio.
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

/* Y:6 Cr:5 Cb:5 moved to the top bits of their bytes of a YCrCb word. */
uint32_t Widen16(uint16_t p) {
  return ((uint32_t)(p >> 10) << 26) | (((uint32_t)p << 14) & 0xF80000) | (((uint32_t)p << 11) & 0xF800);
}

struct Frames {
  std::vector<uint16_t> px16, copy16;
  std::vector<uint8_t> px8;
  std::vector<uint32_t> out, want16, want8;
  Frames() : px16((size_t)W * H), copy16((size_t)W * H), px8((size_t)W * H), out((size_t)W * H) {
    std::mt19937 gen(1);
    for (auto &p : px16) p = (uint16_t)gen();
    for (auto &p : px8) p = (uint8_t)gen();
    ScreenInit(W, H, 16);
    uint32_t palette[256];
    for (auto &w : palette) w = gen();
    ScreenSetPalette(palette, 256);
    /* The expected frames, one pixel at a time (palette entries are kept
    ** as RGB). */
    for (uint16_t p : px16) want16.push_back(YcrcbToRgb(Widen16(p)));
    for (uint8_t p : px8) want8.push_back(ScreenPaletteEntry(p));
  }
};
Frames &F() {
  static Frames f;
  return f;
}

bool FrameIs(const std::vector<uint32_t> &want) {
  return std::memcmp(ScreenFrameBuffer(), want.data(), want.size() * 4) == 0;
}

void BM_ScreenUpdate16(benchmark::State &st) {
  Frames &f = F();
  ScreenSetDepth(16);
  for (auto _ : st) {
    ScreenUpdateRect(f.px16.data(), 0, 0, W, H);
    benchmark::ClobberMemory();
  }
  if (!FrameIs(f.want16)) st.SkipWithError("16-bit update gave a wrong frame");
}
void BM_Copy16(benchmark::State &st) {
  Frames &f = F();
  for (auto _ : st) {
    std::memcpy(f.copy16.data(), f.px16.data(), f.px16.size() * 2);
    benchmark::ClobberMemory();
  }
  if (f.copy16 != f.px16) st.SkipWithError("16-bit copy differs");
}
void BM_ScreenUpdate8(benchmark::State &st) {
  Frames &f = F();
  ScreenSetDepth(8);
  for (auto _ : st) {
    ScreenUpdateRect(f.px8.data(), 0, 0, W, H);
    benchmark::ClobberMemory();
  }
  if (!FrameIs(f.want8)) st.SkipWithError("8-bit update gave a wrong frame");
}
void BM_CopyFrame(benchmark::State &st) {
  Frames &f = F();
  for (auto _ : st) {
    std::memcpy(f.out.data(), ScreenFrameBuffer(), f.out.size() * 4);
    benchmark::ClobberMemory();
  }
  if (std::memcmp(f.out.data(), ScreenFrameBuffer(), f.out.size() * 4) != 0) st.SkipWithError("frame copy differs");
}
BENCHMARK(BM_ScreenUpdate16);
BENCHMARK(BM_Copy16);
BENCHMARK(BM_ScreenUpdate8);
BENCHMARK(BM_CopyFrame);

}  // namespace

BENCH_RATIO("BM_ScreenUpdate16", "BM_Copy16");
BENCH_RATIO("BM_ScreenUpdate8", "BM_CopyFrame");
