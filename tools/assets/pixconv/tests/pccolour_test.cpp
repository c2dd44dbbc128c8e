/*
 * Checks the colour helpers against four colours: pcYcc gives studio-range Y, Cr and Cb (white
 * 235, black 16, grey chroma 128), pcE655 packs them into one 16-bit word and pcGrb packs the RGB
 * values into another.
 */
#include <gtest/gtest.h>

#include "pixconv/pccolour.h"

namespace pccolour_test {

namespace {

TEST(PcColour, StudioRangeYCrCbAndWords) {
  struct Case {
    int r, g, b, y, cr, cb;
    // In the e655 word Y sits from bit 10, Cr from bit 5 and Cb from bit 0, rounded to 6 and 5
    // bits: white's 235 gives (235 + 2) >> 2 = 59, and blue's Cr 111 gives (111 + 4) >> 3 = 14.
    uint16_t e655, grb;
  } cases[] = {
    {255, 255, 255, 235, 128, 128, 59 << 10 | 16 << 5 | 16, 0xFFFF},
    {0, 0, 0, 16, 128, 128, 4 << 10 | 16 << 5 | 16, 0},
    {255, 0, 0, 81, 240, 91, 20 << 10 | 30 << 5 | 11, 31 << 5},
    {0, 0, 255, 41, 111, 240, 10 << 10 | 14 << 5 | 30, 31},
  };
  for (const Case &c : cases) {
    PcYcc v = pcYcc(c.r, c.g, c.b);
    EXPECT_EQ(v.y, c.y) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(v.cr, c.cr) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(v.cb, c.cb) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(pcE655(v), c.e655) << c.r << "," << c.g << "," << c.b;
    // In the pcGrb word red lands in bits 5-9 and blue in bits 0-4, as the pure red and blue cases
    // show.
    EXPECT_EQ(pcGrb(c.r, c.g, c.b), c.grb);
  }
  /* The limits keep the 5-bit fields from spilling over. */
  EXPECT_EQ(pcE655({255, 255, 255}), 63 << 10 | 31 << 5 | 31);
}

}  // namespace

}  // namespace pccolour_test
