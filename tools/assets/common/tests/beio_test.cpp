/*
 * Tests the big-endian helpers against each other, with buffer, file writer and file reader
 * agreeing byte for byte. Also tests short reads, whole-file round trips and failures, and the
 * banner's exact three-line output.
 */
#include <cerrno>
#include <filesystem>

#include "assetcommon/banner.h"
#include "assetcommon/beio.h"
#include "testsupport/privatedev.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

namespace beio_test {

namespace {

TEST(AssetBeIo, BufferAndFileAgree) {
  ts::TempDir dir;
  std::vector<uint8_t> buf;
  asset_put_u8(&buf, 0xAB);
  asset_put_be16(&buf, 0x1234);
  asset_put_be32(&buf, 0x89ABCDEF);
  asset_put_bytes(&buf, "Z", 1);
  // The bytes show the order: 0x1234 becomes 12 34, and 0x89ABCDEF becomes 89 AB CD EF.
  EXPECT_EQ(buf, (std::vector<uint8_t>{0xAB, 0x12, 0x34, 0x89, 0xAB, 0xCD, 0xEF, 'Z'}));

  std::string path = (dir / "be.bin").string();
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  EXPECT_TRUE(asset_write_u8(f, 0xAB));
  EXPECT_TRUE(asset_write_be16(f, 0x1234));
  EXPECT_TRUE(asset_write_be32(f, 0x89ABCDEF));
  fclose(f);
  std::vector<uint8_t> back;
  ASSERT_TRUE(asset_read_file(path, &back));
  // The file got no trailing 'Z', so it must equal the buffer less its last byte.
  EXPECT_EQ(back, std::vector<uint8_t>(buf.begin(), buf.end() - 1));

  f = fopen(path.c_str(), "rb");
  uint8_t a = 0;
  uint16_t b = 0;
  uint32_t c = 0;
  EXPECT_TRUE(asset_read_u8(f, &a));
  EXPECT_TRUE(asset_read_be16(f, &b));
  EXPECT_TRUE(asset_read_be32(f, &c));
  EXPECT_EQ(a, 0xAB);
  EXPECT_EQ(b, 0x1234);
  EXPECT_EQ(c, 0x89ABCDEFu);
  // All seven bytes have been consumed, so one more byte read must fail at end of file.
  EXPECT_FALSE(asset_read_u8(f, &a));
  fclose(f);
}

TEST(AssetBeIo, ShortReadsFail) {
  ts::TempDir dir;
  ts::WriteFile(dir / "three", std::vector<uint8_t>{1, 2, 3});
  FILE *f = fopen((dir / "three").c_str(), "rb");
  uint32_t v;
  EXPECT_FALSE(asset_read_be32(f, &v));
  fclose(f);
  f = fopen((dir / "three").c_str(), "rb");
  uint16_t w;
  EXPECT_TRUE(asset_read_be16(f, &w));
  // Of three bytes, the first be16 takes two; the second finds only one and fails.
  EXPECT_FALSE(asset_read_be16(f, &w));
  fclose(f);
}

TEST(AssetBeIo, WholeFiles) {
  ts::TempDir dir;
  std::vector<uint8_t> bytes(100000);
  // 100000 bytes exceed the 65536-byte chunk of asset_read_file, so its read loop must run more
  // than once and join the pieces.
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = (uint8_t)(i * 7);
  ASSERT_EQ(asset_write_file((dir / "big").string(), bytes), OF_WRITTEN);
  std::vector<uint8_t> back;
  ASSERT_TRUE(asset_read_file((dir / "big").string(), &back));
  EXPECT_EQ(back, bytes);
  EXPECT_FALSE(asset_read_file((dir / "missing").string(), &back));
  // A missing folder fails at open, which is reported apart from a failed write.
  EXPECT_EQ(asset_write_file((dir / "no/such/folder").string(), bytes), OF_NOT_OPENED);
  /* A failed write says why, and the name it went to stays what it was. */
  /* A device of the system's own: only a /dev of the test's own may be at
  ** stake if the writer regresses. */
  bool isolated = ts::WithPrivateDev([&] {
    std::filesystem::create_symlink("/dev/full", dir / "full");
    int err = 0;
    // Writing to /dev/full fails with ENOSPC. The result must then be OF_NOT_WRITTEN with err set,
    // and the name must still be the symlink afterwards.
    EXPECT_EQ(asset_write_file((dir / "full").string(), bytes, &err), OF_NOT_WRITTEN);
    EXPECT_EQ(err, ENOSPC);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "full"));
  });
  // Without a private /dev the checks above are skipped rather than run against the system's own
  // device.
  if (!isolated) GTEST_SKIP() << ts::kNoPrivateDev;
}

TEST(AssetBanner, ThreeLinesEndingWithTheRule) {
  ts::CaptureFd cap(1);
  asset_print_banner("ZTXINFO", "1.00", "Dec 14 2026");
  std::string out = cap.Stop();
  // The banner ends with the 79-dash rule.
  std::string rule(79, '-');
  EXPECT_EQ(out, std::string(" ZTXINFO v1.00 (Dec 14 2026) ") + kAssetRightsNotice + "\n " + kAssetReservedNotice + " " +
                     kAssetContact + "\n" + rule + "\n");
}

}  // namespace

}  // namespace beio_test
