/*
 * Checks the byte-order readers and writers at unaligned addresses, the wrapping 32-bit
 * arithmetic, and a few test-support helpers: temporary folders, standard-output capture and the
 * seeded random source.
 */
#include "platform/byteorder.h"
#include "platform/wrap32.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>

namespace byteorder_test {

TEST(ByteOrder, ReadsAndWritesAtUnalignedAddresses) {
  unsigned char buf[9] = {0};
  // buf + 1 is an odd address, so each access here is unaligned.
  bo_put_be32(buf + 1, 0x12345678u);
  EXPECT_EQ(buf[1], 0x12);
  EXPECT_EQ(buf[4], 0x78);
  EXPECT_EQ(bo_get_be32(buf + 1), 0x12345678u);
  EXPECT_EQ(bo_get_le32(buf + 1), 0x78563412u);
  bo_put_le16(buf + 5, 0xBEEF);
  EXPECT_EQ(buf[5], 0xEF);
  // The bytes EF BE read big-endian give 0xEFBE.
  EXPECT_EQ(bo_get_be16(buf + 5), 0xEFBE);
  EXPECT_EQ(bo_get_le16s(buf + 5), (int16_t)0xBEEF);
  bo_put_be16(buf + 7, 0x8001);
  // 0x8001 as signed 16 bits is -32768 + 1 = -32767.
  EXPECT_EQ(bo_get_be16s(buf + 7), -32767);
  bo_put_le32(buf, 0xFFFFFFFEu);
  EXPECT_EQ(bo_get_le32s(buf), -2);
}

TEST(Wrap32, WrapsInsteadOfOverflowing) {
  EXPECT_EQ(w32_add(INT_MAX, 1), INT_MIN);
  EXPECT_EQ(w32_sub(INT_MIN, 1), INT_MAX);
  // 0x10000 * 0x10000 = 2^32, whose low 32 bits are all zero.
  EXPECT_EQ(w32_mul(0x10000, 0x10000), 0);
  EXPECT_EQ(w32_neg(INT_MIN), INT_MIN);
  EXPECT_EQ(w32_div(INT_MIN, -1), INT_MIN);
  EXPECT_EQ(w32_rem(INT_MIN, -1), 0);
  // The expected 2 is 1 shifted by 33 mod 32, that is by 1.
  EXPECT_EQ(w32_shl(1, 33), 2);
}

TEST(TestSupport, CapturesStdoutAndCleansTempDirs) {
  std::filesystem::path kept;
  {
    ts::TempDir dir;
    kept = dir.path();
    ts::WriteFile(dir / "a.bin", std::vector<uint8_t>{1, 2, 3});
    EXPECT_EQ(ts::ReadFile(dir / "a.bin").size(), 3u);
    ts::CaptureFd cap(1);
    printf("hello %d\n", 42);
    EXPECT_EQ(cap.Stop(), "hello 42\n");
  }
  // The folder went with its TempDir when the block closed.
  EXPECT_FALSE(std::filesystem::exists(kept));
  // The same seed gives the same first draw.
  ts::Random a(7), b(7);
  EXPECT_EQ(a.U64(), b.U64());
}

}  // namespace byteorder_test
