#include "support/ztxbytes.h"
#include "testsupport/testsupport.h"
#include "ztx/ztx.h"

#include <gtest/gtest.h>

TEST(ZtxIo, PositionedHelpersRoundTrip) {
  ts::TempDir dir;
  std::string path = (dir / "t.bin").string();
  ts::WriteFile(path, std::vector<uint8_t>(64, 0xEE));
  FILE *f = fopen(path.c_str(), "r+b");
  ASSERT_TRUE(f);
  EXPECT_TRUE(writeLongAt(f, 0, kZtxMagic));
  EXPECT_TRUE(writeCountsAt(f, 4, 2, 5, 3, 0));
  EXPECT_TRUE(writeMaterialAt(f, 12, ZtxMaterial{0x21, 3, 16, 2}));
  EXPECT_TRUE(writeLongPairAt(f, 16, 0x11223344, 0x55667788));
  EXPECT_TRUE(writeBitmapHeaderAt(f, 24, ZtxBitmapHeader{2, 4, 8, 0, 0x60000008}));
  EXPECT_TRUE(writeBytesAt(f, 32, 3, "abc"));
  /* A read straight after a write works because every helper seeks. */
  ZtxHeader h = {};
  EXPECT_TRUE(readCountsAt(f, 4, &h));
  EXPECT_EQ(h.materials, 2);
  EXPECT_EQ(h.bitmaps, 5);
  EXPECT_EQ(h.cluts, 3);
  ZtxMaterial m;
  EXPECT_TRUE(readMaterialAt(f, 12, &m));
  EXPECT_EQ(m.flags, 0x21);
  EXPECT_EQ(m.levels, 3);
  EXPECT_EQ(m.width4, 16);
  EXPECT_EQ(m.height4, 2);
  uint32_t a, b;
  EXPECT_TRUE(readLongPairAt(f, 16, &a, &b));
  EXPECT_EQ(a, 0x11223344u);
  EXPECT_EQ(b, 0x55667788u);
  ZtxBitmapHeader bh;
  EXPECT_TRUE(readBitmapHeaderAt(f, 24, &bh));
  EXPECT_EQ(bh.flags, 2);
  EXPECT_EQ(bh.width4, 4);
  EXPECT_EQ(bh.height4, 8);
  EXPECT_EQ(bh.loadAddress, 0x60000008u);
  EXPECT_TRUE(ztx_check_magic(f));
  fclose(f);

  std::vector<uint8_t> bytes = ts::ReadFile(path);
  ASSERT_EQ(bytes.size(), 64u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 36),
            (std::vector<uint8_t>{'Z', 'T', 'X', 0x10, 0, 2, 0, 5, 0, 3, 0, 0, 0x21, 3, 16, 2, 0x11, 0x22,
                                  0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 2, 4, 8, 0, 0x60, 0, 0, 8, 'a', 'b', 'c', 0xEE}));
}

TEST(ZtxIo, ShortReadsReportFailure) {
  ts::TempDir dir;
  std::string path = (dir / "short.bin").string();
  ts::WriteFile(path, std::vector<uint8_t>{'Z', 'T', 'X', 0x10, 0, 1, 0});
  FILE *f = fopen(path.c_str(), "rb");
  ASSERT_TRUE(f);
  ZtxHeader h;
  uint32_t a, b;
  ZtxBitmapHeader bh;
  ZtxMaterial m;
  uint8_t buf[16];
  EXPECT_TRUE(ztx_check_magic(f));
  EXPECT_FALSE(readCountsAt(f, 4, &h));
  EXPECT_FALSE(readLongPairAt(f, 0, &a, &b));
  EXPECT_FALSE(readBitmapHeaderAt(f, 4, &bh));
  EXPECT_FALSE(readMaterialAt(f, 12, &m));
  EXPECT_FALSE(readBytesAt(f, 0, 8, buf));
  EXPECT_TRUE(readBytesAt(f, 0, 7, buf));
  EXPECT_FALSE(readBytesAt(f, 0xFFFFFFF0u, 1, buf));
  /* Writing to a stream opened for reading fails and says so. */
  EXPECT_FALSE(writeLongPairAt(f, 0, 1, 2));
  fclose(f);

  ts::WriteFile(path, std::vector<uint8_t>{'Z', 'T', 'X', 0x11});
  f = fopen(path.c_str(), "rb");
  EXPECT_FALSE(ztx_check_magic(f));
  fclose(f);
  ts::WriteFile(path, std::vector<uint8_t>{'Z', 'T'});
  f = fopen(path.c_str(), "rb");
  EXPECT_FALSE(ztx_check_magic(f));
  fclose(f);
}
