#include <gtest/gtest.h>

#include <functional>

#include "picfixtures.h"
#include "pixconv/pcimage.h"
#include "testsupport/testsupport.h"

namespace readers_test {

namespace {

using Bytes = std::vector<uint8_t>;

/* Damaged copies of valid files: random bytes changed, or the file cut.
** Every reader must refuse or accept each without reading out of bounds
** (the sanitizer build checks that), and an accepted picture must hold
** exactly width x height pixels.  The undamaged file is read as w x h,
** and some damaged ones are accepted (a change inside the pixels) and
** some refused. */
void mutateAndRead(const Bytes &good, int32_t w, int32_t h,
                   const std::function<bool(const Bytes &, PcImage *)> &read) {
  {
    testing::internal::CaptureStdout();
    PcImage img;
    bool ok = read(good, &img);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ok);
    EXPECT_EQ(img.width, w);
    EXPECT_EQ(img.height, h);
  }
  ts::Random rnd(4242);
  int accepted = 0, refused = 0;
  for (int round = 0; round < 400; round++) {
    Bytes b = good;
    if (rnd.Bool()) {
      b.resize((size_t)rnd.Range(0, (int64_t)b.size()));
    }
    int flips = (int)rnd.Range(1, 4);
    for (int i = 0; i < flips && !b.empty(); i++) b[(size_t)rnd.Range(0, (int64_t)b.size() - 1)] = (uint8_t)rnd.U32();
    testing::internal::CaptureStdout();
    PcImage img;
    bool ok = read(b, &img);
    testing::internal::GetCapturedStdout();
    if (!ok) {
      refused++;
      continue;
    }
    accepted++;
    size_t n = (size_t)img.width * img.height;
    if (img.indexed())
      EXPECT_EQ(img.index.size(), n);
    else
      EXPECT_EQ(img.rgba.size(), 4 * n);
  }
  EXPECT_GT(accepted, 0);
  EXPECT_GT(refused, 0);
}

TEST(PcReaders, DamagedBmpFiles) {
  fx::BmpSpec s;
  s.width = 6;
  s.height = 5;
  s.depth = 8;
  s.palette.assign(7, {1, 2, 3, 4});
  for (int i = 0; i < 30; i++) s.index.push_back((uint8_t)(i % 7));
  mutateAndRead(fx::bmpFile(s), 6, 5, [](const Bytes &b, PcImage *img) { return pcReadBmp(b, false, img); });
}

TEST(PcReaders, DamagedTimFiles) {
  std::vector<uint16_t> clut(32, fx::timWord(3, 4, 5, true));
  mutateAndRead(fx::timFile(0, clut, 16, 2, 3, Bytes(12, 0x5A)), 8, 3,
                [](const Bytes &b, PcImage *img) { return pcReadTim(b, img); });
}

TEST(PcReaders, DamagedTgaFiles) {
  std::vector<fx::Rgba> px(12, {9, 8, 7, 6});
  mutateAndRead(fx::tgaFile(2, 4, 3, 32, px, true, Bytes{1, 2, 3}), 4, 3,
                [](const Bytes &b, PcImage *img) { return pcReadTga(b, false, img); });
}

/* Seeds of tools/assets/pixconv/fuzz/pixconv_fuzz.cpp: a switches byte
** (bits 0-1 input kind raw, tim, bmp, tga; bit 2 -vflip; bits 3-5 output
** format), then the picture. */
TEST(FuzzSeeds, pixconv) {
  auto dir = ts::FuzzSeedDir("pixconv");
  if (dir.empty()) GTEST_SKIP() << "KIT_FUZZ_SEED_DIR is unset";
  auto seed = [&](const std::string &name, uint8_t switches, Bytes file) {
    file.insert(file.begin(), switches);
    ts::WriteFile(dir / name, file);
  };
  fx::BmpSpec bmp;
  bmp.width = 6;
  bmp.height = 5;
  bmp.depth = 8;
  bmp.palette.assign(7, {1, 2, 3, 4});
  for (int i = 0; i < 30; i++) bmp.index.push_back((uint8_t)(i % 7));
  seed("bmp8", 2 | 4 << 3, fx::bmpFile(bmp));
  bmp.compression = fx::BMP_RLE8;
  seed("bmp8rle", 2 | 4 | 6 << 3, fx::bmpFile(bmp));
  fx::BmpSpec four = bmp;
  four.depth = 4;
  four.compression = fx::BMP_RLE4;
  seed("bmp4rle", 2 | 7 << 3, fx::bmpFile(four));
  fx::BmpSpec rgb;
  rgb.width = 3;
  rgb.height = 2;
  rgb.rgba.assign(6, {10, 20, 30, 40});
  seed("bmp24", 2 | 1 << 3, fx::bmpFile(rgb));
  rgb.depth = 32;
  rgb.topDown = true;
  seed("bmp32", 2 | 5 << 3, fx::bmpFile(rgb));
  std::vector<uint16_t> clut(32, fx::timWord(3, 4, 5, true));
  seed("tim4", 1 | 6 << 3, fx::timFile(0, clut, 16, 2, 3, Bytes(12, 0x5A)));
  seed("tim8", 1 | 4 << 3, fx::timFile(1, clut, 16, 2, 3, Bytes(12, 0x01)));
  seed("tim16", 1 | 2 << 3, fx::timFile(2, {}, 0, 2, 2, Bytes(8, 0x33)));
  std::vector<fx::Rgba> px(12, {9, 8, 7, 6});
  seed("tga32", 3 | 7 << 3, fx::tgaFile(2, 4, 3, 32, px, true, Bytes{1, 2, 3}));
  seed("tga24rle", 3 | 4 | 4 << 3, fx::tgaFile(10, 4, 3, 24, px, false));
  seed("raw", 0, Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  seed("raw655", 1 << 3, Bytes(30, 0x80));
}

}  // namespace

}  // namespace readers_test
