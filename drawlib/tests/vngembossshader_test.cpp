/*
 * Tests the emboss shader, which reads a three-plane mask (the planes are called v, mul and add in
 * Planes) and turns each pixel's paint colour, or its inner shader's colour, into a shaded colour.
 * It also tests the 16- and 8-bit mask blitters that draw such masks over existing pixels. Planes
 * builds one-row masks, and HalfShader supplies a colour pattern that depends only on x. Each test
 * owns its mask, shader and bitmaps; errors are checked through the assert lines that ReportLines
 * captures.
 */
#include "vngembossshader.h"

#include <gtest/gtest.h>

#include <vector>

#include "vngattribute.h"
#include "vngmaskblitters16.h"
#include "vngmaskblitters8.h"
#include "vngtest_bitmap.h"
#include "vngxfermode.h"
#include "vntest_util.h"

namespace vngembossshader_test {
namespace {

/* A one-row three-plane mask of n pixels at (left, top). */
void Planes(vnGMask *m, int32_t left, int32_t top, const std::vector<uint8_t> &v, const std::vector<uint8_t> &mul,
            const std::vector<uint8_t> &add) {
  // The planes are laid out one after another, each a single row of width bytes, with the row
  // bytes set to the width.
  std::vector<uint8_t> bytes = v;
  bytes.insert(bytes.end(), mul.begin(), mul.end());
  bytes.insert(bytes.end(), add.begin(), add.end());
  MakeMask(m, kMaskFormat_ThreePlane, {left, top, left + (int32_t)v.size(), top + 1}, (uint16_t)v.size(), bytes);
}

/* Alternates a transparent pixel and a half-transparent grey. */
class HalfShader : public vnGShader {
 public:
  // The colour depends on absolute x, so a run gives each pixel the same colour wherever the run
  // starts.
  void ShadeRow(int32_t, int32_t x, int32_t count, vnGColor32 *dst) override {
    for (int32_t i = 0; i < count; i++) dst[i] = ((x + i) & 1) ? 0x80404040u : 0x00000000u;
  }
};

TEST(EmbossShader, PaintColourTable) {
  vnGMask m;
  /* Columns: (v, mul, add). */
  Planes(&m, 3, 7, {255, 255, 255, 128, 0, 255}, {255, 127, 0, 0, 200, 0}, {0, 0, 255, 255, 200, 10});
  // No inner shader, so every pixel is shaded from the red paint colour.
  vnGEmbossShader shader(&m, nullptr, vnGColor32(0xFFFF0000));
  vnGColor32 row[6];
  // The y and x arguments match the mask's top 7 and left 3, and the count covers all six columns.
  shader.ShadeRow(7, 3, 6, row);
  EXPECT_EQ((uint32_t)row[0], 0xFFFF0000u);
  EXPECT_EQ((uint32_t)row[1], 0xFF7F0000u);
  EXPECT_EQ((uint32_t)row[2], 0xFFFFFFFFu);
  EXPECT_EQ((uint32_t)row[3], 0x80808080u);
  EXPECT_EQ((uint32_t)row[4], 0u);
  /* v 255, m 1: red (255 x 1) >> 8 = 0, plus s = 10. */
  EXPECT_EQ((uint32_t)row[5], 0xFF0A0A0Au);
  /* A run starting inside. */
  shader.ShadeRow(7, 5, 2, row);
  EXPECT_EQ((uint32_t)row[0], 0xFFFFFFFFu);
  ReportLines lines;
  // x = 2 lies left of the mask and y = 8 lies below its one row; both throw.
  EXPECT_EQ(ThrownBy([&] { shader.ShadeRow(7, 2, 1, row); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines().back(), "bad x"));
  EXPECT_EQ(ThrownBy([&] { shader.ShadeRow(8, 3, 1, row); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines().back(), "bad y"));
  vnGMask a8;
  MakeMask(&a8, kMaskFormat_A8, {0, 0, 1, 1}, 1, {1});
  // Constructing from an A8 mask is rejected.
  EXPECT_EQ(ThrownBy([&] { vnGEmbossShader bad(&a8, nullptr, 0); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines().back(), "bad masktype"));
}

TEST(EmbossShader, InnerShaderColours) {
  vnGMask m;
  Planes(&m, 0, 0, {255, 255, 0, 255}, {255, 255, 255, 127}, {0, 0, 0, 255});
  HalfShader *inner = new HalfShader;
  // The inner shader's colours replace the paint colour, which is passed as 0.
  vnGEmbossShader shader(&m, inner, 0);
  inner->UnRef(); /* the emboss shader holds its own reference */
  vnGColor32 row[4];
  shader.ShadeRow(0, 0, 4, row);
  EXPECT_EQ((uint32_t)row[0], 0u);          /* transparent stays as written */
  EXPECT_EQ((uint32_t)row[1], 0x80404040u); /* a = (255 x 129) >> 8 = 128 */
  EXPECT_EQ((uint32_t)row[2], 0u);          /* coverage 0 */
  /* x = 3: a 128, s = (255 x 128) >> 8 = 127, 64 x 128 >> 8 = 32: 159 -> 128. */
  EXPECT_EQ((uint32_t)row[3], 0x80808080u);
}

TEST(EmbossShader, SixteenAndEightBitBlittersDrawThreePlanes) {
  vnGMask m;
  // The mask covers x 1..3 of a five-pixel row; columns 0 and 4 are outside it, and column 2 has v
  // 0.
  Planes(&m, 1, 0, {255, 0, 255}, {255, 255, 0}, {0, 0, 255});
  vnGColor red = Color8(255, 255, 0, 0);
  OwnedBitmap d16(kConfig_16, 5, 1);
  d16.Fill16(0x1234);
  vnGRasterBlitter *b = ChooseMaskBlitter16(&d16.bitmap, nullptr, nullptr, &red, kMaskFormat_ThreePlane);
  b->BlitMask(&m, nullptr);
  EXPECT_EQ(d16.At16(0, 0), 0x1234);
  EXPECT_EQ(d16.At16(1, 0), vnPixel32To16(0xFFFF0000));
  EXPECT_EQ(d16.At16(2, 0), 0x1234); /* transparent over */
  EXPECT_EQ(d16.At16(3, 0), vnPixel32To16(0xFFFFFFFF));
  EXPECT_EQ(d16.At16(4, 0), 0x1234);
  /* A clip keeps the rest. */
  d16.Fill16(0x1234);
  vnRegion clip;
  clip.SetRectLTRB(3, 0, 5, 1);
  // Only x 3..4 are in the clip, so column 1 keeps the fill.
  b->BlitMask(&m, &clip);
  EXPECT_EQ(d16.At16(1, 0), 0x1234);
  EXPECT_EQ(d16.At16(3, 0), vnPixel32To16(0xFFFFFFFF));
  b->UnRef();

  vnGColorTable *table = new vnGColorTable;
  table->SetDefault();
  OwnedBitmap d8(kConfig_Index8, 5, 1);
  d8.bitmap.SetColorTable(table);
  d8.Fill8(9);
  // Only the zero-coverage and outside columns are pinned to index 9; column 1 is only checked to
  // have changed.
  b = ChooseMaskBlitter8(&d8.bitmap, nullptr, nullptr, &red, -1, kMaskFormat_ThreePlane);
  b->BlitMask(&m, nullptr);
  EXPECT_EQ(d8.At8(0, 0), 9);
  EXPECT_EQ(d8.At8(2, 0), 9);
  EXPECT_NE(d8.At8(1, 0), 9);
  b->UnRef();
  table->UnRef();
}

}  // namespace
}  // namespace vngembossshader_test
