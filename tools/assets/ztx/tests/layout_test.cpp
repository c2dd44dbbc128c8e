/*
 * Checks the pure layout arithmetic of the ZTX format: packing and validating flag bytes, CLUT
 * capacity, pixel and record byte counts, and padding to 8. It also covers side-length checks, how
 * many mip levels can be stored, and how bitmap and CLUT load addresses are placed and advanced.
 */
#include "ztx/ztx.h"

#include <gtest/gtest.h>

namespace layout_test {

namespace {

TEST(ZtxLayout, FlagsAndPixelBytes) {
  // 0x29 is the 4-bit type 1 plus the YCrCb bit 0x08 plus the transparent bit 0x20.
  EXPECT_EQ(ztx_make_flags(ZTX_PIX_4BIT, ZTX_SPACE_YCRCB, true), 0x29);
  EXPECT_TRUE(ztx_flags_valid(0x29));
  EXPECT_TRUE(ztx_flags_valid(0x13));
  // These are rejected: type 0, types 4 and 7, both colour-space bits 0x08 and 0x10 set together,
  // and the high bits 0x40 and 0x80.
  for (uint8_t bad : {0x00, 0x04, 0x07, 0x19, 0x41, 0x81}) EXPECT_FALSE(ztx_flags_valid(bad)) << (int)bad;
  // The 4-bit type holds 16 colours and the 8-bit type 3 holds 256. The 16-bit type 2 has no CLUT,
  // so its capacity is 0.
  EXPECT_EQ(ztx_clut_capacity(0x01), 16u);
  EXPECT_EQ(ztx_clut_capacity(0x03), 256u);
  EXPECT_EQ(ztx_clut_capacity(0x02), 0u);
  /* A 4 x 4 level: 16 pixels, 8 bytes at 4 bits. */
  EXPECT_EQ(ztx_pixel_bytes(1, 1, 1), 8u);
  // Width and height are given in units of 4 pixels: type 3 at one byte per pixel gives 16 bytes,
  // and type 2 at two bytes gives 32.
  EXPECT_EQ(ztx_pixel_bytes(3, 1, 1), 16u);
  EXPECT_EQ(ztx_pixel_bytes(2, 1, 1), 32u);
  EXPECT_EQ(ztx_pixel_bytes(5, 1, 1), 16u); /* invalid types walk as one byte per pixel */
  // The largest sides, 255 units or 1020 pixels, still give a byte count that fits in 32 bits.
  EXPECT_EQ(ztx_pixel_bytes(2, 255, 255), 255u * 255u * 32u);
  ZtxBitmapHeader h = {1, 16, 2, 0, 0};
  EXPECT_EQ(ztx_bitmap_record_size(h), 8u + 256u);
  // The CLUT record size is 64-bit, so the largest count does not overflow: 8 + 2 x 0xFFFFFFFF.
  EXPECT_EQ(ztx_clut_record_size(0xFFFFFFFFu), 8ull + 2ull * 0xFFFFFFFFull);
  EXPECT_EQ(ztx_pad8(60), 64u);
  EXPECT_EQ(ztx_pad8(48), 48u);
}

TEST(ZtxLayout, SideLimits) {
  struct {
    int32_t side;
    ZtxSideCheck want;
  } cases[] = {{4, ZTX_SIDE_OK},           {1020, ZTX_SIDE_OK},       {8, ZTX_SIDE_OK},
               {3, ZTX_SIDE_TOO_SMALL},    {0, ZTX_SIDE_TOO_SMALL},   {-4, ZTX_SIDE_TOO_SMALL},
               {1024, ZTX_SIDE_TOO_LARGE}, {2048, ZTX_SIDE_TOO_LARGE}, {6, ZTX_SIDE_NOT_MULTIPLE_4},
               {1018, ZTX_SIDE_NOT_MULTIPLE_4}};
  // Valid sides are multiples of 4 from 4 to 1020. 3 is reported as too small rather than as not a
  // multiple, and 1024 is already too large.
  for (auto &c : cases) EXPECT_EQ(ztx_check_side(c.side), c.want) << c.side;
  EXPECT_STREQ(ztx_side_check_text(ZTX_SIDE_TOO_LARGE), "is above 1020 pixels");
}

TEST(ZtxLayout, StorableLevelsStopBeforeASideDropsBelowFour) {
  struct {
    int32_t w, h;
    int wanted, want;
  } cases[] = {
      {256, 4, 20, 1}, {2048, 2, 20, 0}, {1024, 4, 20, 0}, {64, 64, 20, 5}, {64, 64, 4, 4},
      {512, 8, 20, 2}, {4, 4, 20, 1},    {1020, 4, 1, 1},  {12, 8, 20, 1},  {64, 64, 0, 0},
  };
  // 64 x 64 gives 5 levels, down to 4 x 4, and wanted caps the count. 256 x 4 and 12 x 8 give one
  // level; their second levels would be 128 x 2 and 6 x 4. Sides above 1020 give 0.
  for (auto &c : cases) EXPECT_EQ(ztx_storable_levels(c.w, c.h, c.wanted), c.want) << c.w << "x" << c.h;
}

TEST(ZtxLayout, PlacementRule) {
  // t is the next free address. Each call returns the record's load address and moves t past the
  // record's pixel bytes.
  uint32_t t = 0x40000000;
  /* 4-bit 64 x 8: 256 bytes, width4 16: bilinear, 512-aligned. */
  ZtxBitmapHeader wide = {1, 16, 2, 0, 0};
  EXPECT_EQ(ztx_place_bitmap(&t, wide), 0x40000000u);
  EXPECT_EQ(t, 0x40000100u);
  /* 4-bit 32 x 32: 512 bytes but width4 8 < 16: linear, 8-aligned. */
  ZtxBitmapHeader narrow = {1, 8, 8, 0, 0};
  // t 0x40000100 is already 8-aligned. The linear address comes back with 0x20000000 added, and t
  // advances by 512.
  EXPECT_EQ(ztx_place_bitmap(&t, narrow), 0x60000100u);
  EXPECT_EQ(t, 0x40000300u);
  /* 16-bit 8 x 8: 128 bytes: linear. */
  t = 0x40000301;
  ZtxBitmapHeader tiny = {2, 2, 2, 0, 0};
  // 0x40000301 rounds up to 0x40000308 and is returned as 0x60000308; t then advances by 128 to
  // 0x40000388.
  EXPECT_EQ(ztx_place_bitmap(&t, tiny), 0x60000308u);
  EXPECT_EQ(t, 0x40000388u);
  /* 16-bit 16 x 8: 256 bytes, width4 4: bilinear, rounded to 512. */
  ZtxBitmapHeader sixteen = {2, 4, 2, 0, 0};
  // 0x40000388 rounds up to 0x40000400, and 256 bytes move t to 0x40000500.
  EXPECT_EQ(ztx_place_bitmap(&t, sixteen), 0x40000400u);
  EXPECT_EQ(t, 0x40000500u);
  /* With bit 31 set every record is linear. */
  t = 0x80000001;
  // 0x80000001 rounds up to 0x80000008, is returned with 0x20000000 added as 0xA0000008, and the
  // 256 bytes move t to 0x80000108.
  EXPECT_EQ(ztx_place_bitmap(&t, wide), 0xA0000008u);
  EXPECT_EQ(t, 0x80000108u);

  uint32_t u = 0x100000;
  // A 16-colour CLUT is 32 bytes, so consecutive CLUTs sit 0x20 apart and u ends at 0x100040.
  EXPECT_EQ(ztx_place_clut(&u, 16), 0x100000u);
  EXPECT_EQ(ztx_place_clut(&u, 16), 0x100020u);
  EXPECT_EQ(u, 0x100040u);
}

}  // namespace

}  // namespace layout_test
