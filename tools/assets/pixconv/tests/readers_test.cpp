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
** exactly width x height pixels. */
void mutateAndRead(const Bytes &good, const std::function<bool(const Bytes &, PcImage *)> &read) {
  ts::Random rnd(4242);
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
    if (!ok) continue;
    size_t n = (size_t)img.width * img.height;
    if (img.indexed())
      EXPECT_EQ(img.index.size(), n);
    else
      EXPECT_EQ(img.rgba.size(), 4 * n);
  }
}

TEST(PcReaders, DamagedBmpFiles) {
  fx::BmpSpec s;
  s.width = 6;
  s.height = 5;
  s.depth = 8;
  s.palette.assign(7, {1, 2, 3, 4});
  for (int i = 0; i < 30; i++) s.index.push_back((uint8_t)(i % 7));
  mutateAndRead(fx::bmpFile(s), [](const Bytes &b, PcImage *img) { return pcReadBmp(b, false, img); });
}

TEST(PcReaders, DamagedTimFiles) {
  std::vector<uint16_t> clut(32, fx::timWord(3, 4, 5, true));
  mutateAndRead(fx::timFile(0, clut, 16, 2, 3, Bytes(12, 0x5A)),
                [](const Bytes &b, PcImage *img) { return pcReadTim(b, img); });
}

TEST(PcReaders, DamagedTgaFiles) {
  std::vector<fx::Rgba> px(12, {9, 8, 7, 6});
  mutateAndRead(fx::tgaFile(2, 4, 3, 32, px, true, Bytes{1, 2, 3}),
                [](const Bytes &b, PcImage *img) { return pcReadTga(b, false, img); });
}

}  // namespace

}  // namespace readers_test
