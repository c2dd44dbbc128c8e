#include "winhost/color.h"

#include <gtest/gtest.h>

namespace color_test {

namespace {

TEST(Color, YcrcbToRgb) {
  struct {
    uint32_t in, out;
  } cases[] = {
      {0x10808000, 0x000000},  // black
      {0xEB808000, 0xFFFFFF},  // white
      {0xEB8080FF, 0xFFFFFF},  // the low byte is not read
      {0x00808000, 0x000000},  // Y below 16 clamps to black
      {0xFF808000, 0xFFFFFF},  // Y above 235 clamps to white
      {0x7EF08000, 0xFF2580},  // red over 1 clamps; 0.145 * 255 + 0.5 truncates
      {0x7EFF8000, 0xFF2580},  // Cr past +0.5 clamps to the same colour
      {0x00000000, 0x008700},  // chroma clamps to -0.5 both
      {0x80808000, 0x828282},
  };
  for (auto &c : cases) EXPECT_EQ(YcrcbToRgb(c.in), c.out) << std::hex << c.in;
}

TEST(Color, RgbToYcrcb) {
  struct {
    uint32_t in, out;
  } cases[] = {
      {0x00000000, 0x10808000},
      {0x000000FF, 0x10808000},  // the low byte is not read
      {0xFFFFFF00, 0xEB808000},
      {0xFF000000, 0x51F05B00},  // Cb -37.36 rounds toward zero to -37
      {0x0000FF00, 0x296FF000},  // Cr -17.64 rounds toward zero to -17
  };
  for (auto &c : cases) EXPECT_EQ(RgbToYcrcb(c.in), c.out) << std::hex << c.in;
  uint32_t src[3] = {0x00000000, 0xFFFFFF00, 0xFF000000}, dst[4] = {0, 0, 0, 7};
  RgbToYcrcbArray(src, dst, 3);
  EXPECT_EQ(dst[0], 0x10808000u);
  EXPECT_EQ(dst[1], 0xEB808000u);
  EXPECT_EQ(dst[2], 0x51F05B00u);
  EXPECT_EQ(dst[3], 7u);
}

TEST(Color, RoundTripStaysClose) {
  for (uint32_t rgb : {0x204060u, 0x808080u, 0xC0A020u, 0x10E0F0u}) {
    uint32_t back = YcrcbToRgb(RgbToYcrcb(rgb << 8));
    for (int sh = 0; sh < 24; sh += 8)
      EXPECT_NEAR((int)((back >> sh) & 0xFF), (int)((rgb >> sh) & 0xFF), 4) << std::hex << rgb;
  }
}

}  // namespace

}  // namespace color_test
