/*
 * Exercises the big-endian positioned read and write helpers and the record-stepping functions on
 * real temporary files. Fields are written at fixed offsets, read back and compared byte for byte.
 * The tests also check that reads past the end, writes to a read-only stream and bad magic all
 * return false. Stepping a bitmap or CLUT record must refuse when the record would run past the
 * given file size or start at 4 GiB.
 */
#include "support/ztxbytes.h"
#include "testsupport/testsupport.h"
#include "ztx/ztx.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace io_test {

namespace {

TEST(ZtxIo, PositionedHelpersRoundTrip) {
  ts::TempDir dir;
  std::string path = (dir / "t.bin").string();
  // The file is prefilled with 0xEE so that bytes no helper touched stay visible: byte 35 is still
  // 0xEE in the final comparison.
  ts::WriteFile(path, std::vector<uint8_t>(64, 0xEE));
  FILE *f = fopen(path.c_str(), "r+b");
  ASSERT_TRUE(f);
  EXPECT_TRUE(writeLongAt(f, 0, kZtxMagic));
  // The four 16-bit counts land big-endian at bytes 4 to 11 as 0,2 0,5 0,3 0,0, as the comparison
  // below shows.
  EXPECT_TRUE(writeCountsAt(f, 4, 2, 5, 3, 0));
  EXPECT_TRUE(writeMaterialAt(f, 12, ZtxMaterial{0x21, 3, 16, 2}));
  EXPECT_TRUE(writeLongPairAt(f, 16, 0x11223344, 0x55667788));
  // A bitmap header takes 8 bytes: flags, width4, height4, a zero byte, then the 32-bit load
  // address.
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
  // Only the first 36 bytes are compared: 32 written by the helpers, 3 by writeBytesAt and one
  // untouched 0xEE.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 36),
            (std::vector<uint8_t>{'Z', 'T', 'X', 0x10, 0, 2, 0, 5, 0, 3, 0, 0, 0x21, 3, 16, 2, 0x11, 0x22,
                                  0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 2, 4, 8, 0, 0x60, 0, 0, 8, 'a', 'b', 'c', 0xEE}));
}

TEST(ZtxIo, ShortReadsReportFailure) {
  ts::TempDir dir;
  std::string path = (dir / "short.bin").string();
  // Seven bytes: the magic plus only three of the eight count bytes.
  ts::WriteFile(path, std::vector<uint8_t>{'Z', 'T', 'X', 0x10, 0, 1, 0});
  FILE *f = fopen(path.c_str(), "rb");
  ASSERT_TRUE(f);
  ZtxHeader h;
  uint32_t a, b;
  ZtxBitmapHeader bh;
  ZtxMaterial m;
  uint8_t buf[16];
  EXPECT_TRUE(ztx_check_magic(f));
  // The counts need bytes 4 to 11, but the file ends at 7.
  EXPECT_FALSE(readCountsAt(f, 4, &h));
  EXPECT_FALSE(readLongPairAt(f, 0, &a, &b));
  EXPECT_FALSE(readBitmapHeaderAt(f, 4, &bh));
  EXPECT_FALSE(readMaterialAt(f, 12, &m));
  // This is the exact boundary: 8 bytes from offset 0 of a 7-byte file fail, while all 7 succeed.
  EXPECT_FALSE(readBytesAt(f, 0, 8, buf));
  EXPECT_TRUE(readBytesAt(f, 0, 7, buf));
  // An offset far past the end must fail, not wrap to a small position.
  EXPECT_FALSE(readBytesAt(f, 0xFFFFFFF0u, 1, buf));
  /* Writing to a stream opened for reading fails and says so. */
  EXPECT_FALSE(writeLongPairAt(f, 0, 1, 2));
  fclose(f);

  // A wrong fourth magic byte fails the check, and so does a file too short to hold the magic at
  // all.
  ts::WriteFile(path, std::vector<uint8_t>{'Z', 'T', 'X', 0x11});
  f = fopen(path.c_str(), "rb");
  EXPECT_FALSE(ztx_check_magic(f));
  fclose(f);
  ts::WriteFile(path, std::vector<uint8_t>{'Z', 'T'});
  f = fopen(path.c_str(), "rb");
  EXPECT_FALSE(ztx_check_magic(f));
  fclose(f);
}

TEST(ZtxIo, RecordStepsStayInsideTheFile) {
  const ZtxBitmapHeader bh = {2, 4, 8, 0, 0x60000008};
  // This is a 16-bit record of 16 x 32 pixels: 8 + 512 x 2 = 1032 bytes.
  const uint32_t bitmapSize = ztx_bitmap_record_size(bh);
  struct Case {
    uint64_t fileSize;
    bool fits;
  } cases[] = {{8 + bitmapSize + 14, true}, {8 + bitmapSize + 13, false}, {8 + bitmapSize, false}};
  for (const Case &c : cases) {
    ts::TempDir dir;
    std::string path = (dir / "r.bin").string();
    ts::WriteFile(path, std::vector<uint8_t>((size_t)c.fileSize, 0));
    FILE *f = fopen(path.c_str(), "r+b");
    ASSERT_TRUE(f);
    ASSERT_TRUE(writeBitmapHeaderAt(f, 8, bh));
    // The CLUT header is written only where its 8 bytes fit; in the last case the bytes after the
    // bitmap do not exist.
    if (c.fileSize >= 8 + bitmapSize + 8) {
      ASSERT_TRUE(writeLongPairAt(f, 8 + bitmapSize, 3, 0x1000));
    }
    uint64_t pos = 8;
    ZtxBitmapHeader h;
    // The bitmap step succeeds in every case because the whole bitmap record always fits, and pos
    // advances to just past it.
    EXPECT_TRUE(ztx_step_bitmap(f, c.fileSize, &pos, &h)) << c.fileSize;
    EXPECT_EQ(pos, 8u + bitmapSize);
    EXPECT_EQ(h.loadAddress, 0x60000008u);
    ZtxClutHeader ch;
    // Only the CLUT step depends on the size, and its result must match fits.
    EXPECT_EQ(ztx_step_clut(f, c.fileSize, &pos, &ch), c.fits) << c.fileSize;
    fclose(f);
  }
}

/* A walk that reaches 4 GiB stops there: a 32-bit offset would wrap to the
** head of the file and read (and later patch) the wrong record. */
TEST(ZtxIo, RecordStepsStopAtFourGigabytes) {
  ts::TempDir dir;
  std::string path = (dir / "big.bin").string();
  ts::WriteFile(path, std::vector<uint8_t>(64, 0));
  FILE *f = fopen(path.c_str(), "r+b");
  ASSERT_TRUE(f);
  const uint64_t four = 0x100000000ull;
  // The file is grown sparsely to 4 GiB + 64 bytes so that a record can sit at offset 4 GiB
  // without using the disc.
  if (ftruncate(fileno(f), (off_t)(four + 64)) != 0) {
    fclose(f);
    GTEST_SKIP() << "no sparse file of 4 GiB here";
  }
  /* A plausible record where a wrapped offset would land. */
  ASSERT_TRUE(writeBitmapHeaderAt(f, 0, ZtxBitmapHeader{2, 1, 1, 0, 0}));
  // The record at offset 0 fits wholly in the first 64 bytes, so a wrapped offset would find a
  // complete, readable record.
  ASSERT_LE(ztx_bitmap_record_size(ZtxBitmapHeader{2, 1, 1, 0, 0}), 64u);
  uint64_t pos = four;
  ZtxBitmapHeader h;
  // pos starts exactly at 4 GiB, and both steps refuse even though the file size allows 64 more
  // bytes.
  EXPECT_FALSE(ztx_step_bitmap(f, four + 64, &pos, &h));
  ZtxClutHeader c;
  EXPECT_FALSE(ztx_step_clut(f, four + 64, &pos, &c));
  fclose(f);
}

}  // namespace

}  // namespace io_test
