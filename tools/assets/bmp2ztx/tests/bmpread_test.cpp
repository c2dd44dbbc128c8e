/*
 * Tests the reader bmpParse on files that fx::bmpFile builds from a BmpSpec. Bottom-up, top-down
 * and run-length coded rows must give one index array. Palette slots past the file's entries must
 * read as zero. Damaged files must be refused or give a buffer sized to the picture. The bmp2ztx
 * fuzzer's seed files are written when a seed folder is set.
 */
#include <gtest/gtest.h>

#include "../../pixconv/tests/picfixtures.h"
#include "bmp2ztx/bmpread.h"
#include "testsupport/testsupport.h"

namespace bmpread_test {

namespace {

using Bytes = std::vector<uint8_t>;

// Builds a 9 by 6 paletted picture whose 54 indices come in runs of three (0,0,0,1,1,1,...) and
// wrap at the palette size, so run-length coding has runs to pack. Depth 4 gets 16 colours, the
// most four bits can address; other depths get 20.
fx::BmpSpec sample(int depth, fx::BmpCompression c) {
  fx::BmpSpec s;
  s.width = 9;
  s.height = 6;
  s.depth = depth;
  s.compression = c;
  s.palette.assign(depth == 4 ? 16 : 20, {5, 6, 7, 0});
  for (int i = 0; i < 54; i++) s.index.push_back((uint8_t)((i / 3) % (depth == 4 ? 16 : 20)));
  return s;
}

TEST(BmpRead, TopDownAndBottomUpGiveTheSamePicture) {
  for (int depth : {4, 8}) {
    fx::BmpSpec s = sample(depth, fx::BMP_PLAIN);
    BmpPicture a, b, c;
    ASSERT_EQ(bmpParse(fx::bmpFile(s), &a), BMP_OK);
    s.topDown = true;
    ASSERT_EQ(bmpParse(fx::bmpFile(s), &b), BMP_OK);
    s.topDown = false;
    // This is the same picture, stored bottom-up again, but run-length coded with the scheme that
    // belongs to its depth.
    s.compression = depth == 4 ? fx::BMP_RLE4 : fx::BMP_RLE8;
    ASSERT_EQ(bmpParse(fx::bmpFile(s), &c), BMP_OK);
    EXPECT_EQ(a.index, b.index);
    EXPECT_EQ(a.index, c.index);
    /* Held bottom row first. */
    EXPECT_EQ(a.index[0], s.index[5 * 9]);
  }
}

TEST(BmpRead, PaletteIsZeroPastTheFilesEntries) {
  fx::BmpSpec s = sample(8, fx::BMP_PLAIN);
  s.palette.assign(2, {9, 9, 9, 9});
  BmpPicture pic;
  // The palette is filled with 0xAB first, so any zero seen after parsing can only come from
  // bmpParse clearing the slots the file leaves out.
  std::fill(&pic.palette[0][0], &pic.palette[0][0] + sizeof pic.palette, 0xAB);
  ASSERT_EQ(bmpParse(fx::bmpFile(s), &pic), BMP_OK);
  EXPECT_EQ(pic.palette[1][0], 9);
  for (int k = 2; k < 256; k++)
    for (int c = 0; c < 4; c++) ASSERT_EQ(pic.palette[k][c], 0) << k;
}

/* Damaged copies of valid files must be refused or read without touching
** memory outside the file or the picture (checked by the sanitizer
** build). */
TEST(BmpRead, DamagedFilesNeverOverread) {
  ts::Random rnd(99);
  for (auto [depth, c] : {std::pair{8, fx::BMP_PLAIN}, {8, fx::BMP_RLE8}, {4, fx::BMP_RLE4}, {4, fx::BMP_PLAIN}}) {
    Bytes good = fx::bmpFile(sample(depth, c));
    for (int round = 0; round < 400; round++) {
      Bytes b = good;
      // Half the rounds cut the file to a random length, which may be nothing, before a few bytes
      // are overwritten with random values.
      if (rnd.Bool()) b.resize((size_t)rnd.Range(0, (int64_t)b.size()));
      int flips = (int)rnd.Range(1, 4);
      for (int i = 0; i < flips && !b.empty(); i++)
        b[(size_t)rnd.Range(0, (int64_t)b.size() - 1)] = (uint8_t)rnd.U32();
      BmpPicture pic;
      if (bmpParse(b, &pic) != BMP_OK) continue;
      // An accepted file must fill its buffer exactly: three bytes a pixel at 24 bits, one index a
      // pixel otherwise.
      size_t n = (size_t)pic.width * pic.height;
      if (pic.depth == 24)
        EXPECT_EQ(pic.bgr.size(), 3 * n);
      else
        EXPECT_EQ(pic.index.size(), n);
    }
  }
}

/* Seeds of tools/assets/bmp2ztx/fuzz/bmp2ztx_fuzz.cpp: 4 and 8-bit
** pictures, plain and run-length coded, and a true-colour one. */
TEST(FuzzSeeds, bmp2ztx) {
  auto dir = ts::FuzzSeedDir("bmp2ztx");
  if (dir.empty()) GTEST_SKIP() << "KIT_FUZZ_SEED_DIR is unset";
  for (int depth : {4, 8})
    for (fx::BmpCompression c : {fx::BMP_PLAIN, depth == 4 ? fx::BMP_RLE4 : fx::BMP_RLE8}) {
      fx::BmpSpec s = sample(depth, c);
      ts::WriteFile(dir / ("d" + std::to_string(depth) + "c" + std::to_string((int)c)), fx::bmpFile(s));
      // Each depth and coding also gets a second seed: an 8 by 8 top-down picture of index 3 only.
      s.width = s.height = 8;
      s.index.assign(64, 3);
      s.topDown = true;
      ts::WriteFile(dir / ("square" + std::to_string(depth) + "c" + std::to_string((int)c)), fx::bmpFile(s));
    }
  fx::BmpSpec rgb;
  rgb.width = 4;
  rgb.height = 4;
  for (int i = 0; i < 16; i++) rgb.rgba.push_back({(uint8_t)(i * 16), (uint8_t)(255 - i), 7, 0});
  ts::WriteFile(dir / "rgb24", fx::bmpFile(rgb));
}

}  // namespace

}  // namespace bmpread_test
