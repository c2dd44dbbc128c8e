/*
 * Runs the built ztxplace (and ztxinfo) in temporary directories on containers made by zb::Build,
 * and checks the exit status, the text after the banner and the file's bytes. The expected file is
 * the same material list rebuilt with the load addresses the placing rule should give, so a change
 * to any other byte shows as a mismatch. Each failing run must also leave the file byte for byte
 * as it was.
 */
#include "../../ztx/tests/support/tooltest.h"
#include "../../ztx/tests/support/ztxbytes.h"

#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace ztxplace_test {

namespace {

/* 4-bit 64 x 8 (one level) and 4-bit 32 x 32 (two levels): the table
** ends at 44, so 4 padding bytes come before the first record. */
std::vector<zb::Material> PaddedPair() {
  return {zb::MakeMaterial(0x01, 64, 8, 1, 1), zb::MakeMaterial(0x01, 32, 32, 2, 2)};
}

}  // namespace

// A third, 16-bit material adds a fourth bitmap after those of PaddedPair. Traced from 0x40000000:
// 64 x 8 covers 0x000 to 0x0FF, 32 x 32 starts at 0x100, and its 16 x 16 level starts at 0x100 +
// 512 = 0x300 and ends at 0x380. The 16-bit bilinear bitmap is rounded up to 0x400. The linear
// records carry 0x60000000 in their high bits.
TEST(ZtxPlace, PlacesByTheRuleAndChangesOnlyRecordHeaders) {
  ts::TempDir dir;
  std::vector<zb::Material> ms = PaddedPair();
  ms.push_back(zb::MakeMaterial(0x02, 16, 8, 1, 3));
  ts::WriteFile(dir / "m.ZTX", zb::Build(ms));

  int status = -1;
  std::string out = tt::Run("ztxplace", dir.path(), "-B40000000 -C100000 m", &status);
  EXPECT_EQ(status, 0);
  // The first two materials give three bitmaps and the third gives one more, so there are four.
  // The third material gets no CLUT address, so there are three CLUTs.
  EXPECT_EQ(tt::AfterBanner(out), " File      : m.ZTX\n Materials : 3\n Bitmaps   : 4\n Cluts     : 3\n" +
                                      tt::Rule() + " Remapping 4 bitmaps\n Remapping 3 cluts\n");

  /* 64 x 8 4-bit: 256 bytes, rows of 32: bilinear at the base.  32 x 32
  ** 4-bit: rows of 16 bytes: linear, 8-aligned, although 512 bytes.
  ** 16 x 16 4-bit: 128 bytes: linear.  16 x 8 16-bit: 256 bytes, rows of
  ** 32: bilinear, rounded up to 512.  CLUTs of 16 colours 32 bytes apart. */
  std::vector<zb::Material> want = ms;
  want[0].levels[0].bitmapLoad = 0x40000000;
  want[1].levels[0].bitmapLoad = 0x60000100;
  want[1].levels[1].bitmapLoad = 0x60000300;
  want[2].levels[0].bitmapLoad = 0x40000400;
  // CLUT records are placed in record order from the -C base, 32 bytes apart.
  want[0].levels[0].clutLoad = 0x100000;
  want[1].levels[0].clutLoad = 0x100020;
  want[1].levels[1].clutLoad = 0x100040;
  EXPECT_EQ(ts::ReadFile(dir / "m.ZTX"), zb::Build(want));
}

TEST(ZtxPlace, FindsRecordsBehindThePadding) {
  ts::TempDir dir;
  std::vector<zb::Material> ms = PaddedPair();
  ts::WriteFile(dir / "p.ztx", zb::Build(ms));
  int status = -1;
  // The file is written as p.ztx but named P.ZTX, with a lower-case switch, so both the name and
  // the switch letter match regardless of case. With no -C switch, the CLUT addresses stay as
  // built.
  tt::Run("ztxplace", dir.path(), "-b40000000 P.ZTX", &status);
  EXPECT_EQ(status, 0);
  std::vector<zb::Material> want = ms;
  want[0].levels[0].bitmapLoad = 0x40000000;
  want[1].levels[0].bitmapLoad = 0x60000100;
  want[1].levels[1].bitmapLoad = 0x60000300;
  EXPECT_EQ(ts::ReadFile(dir / "p.ztx"), zb::Build(want));
}

TEST(ZtxPlace, OnlyTheGivenKindIsPlacedAndBit31MakesEverythingLinear) {
  ts::TempDir dir;
  std::vector<zb::Material> ms = PaddedPair();
  // This preset address must survive a -C-only run, which also prints no bitmap line.
  ms[0].levels[0].bitmapLoad = 0x12345678;
  ts::WriteFile(dir / "c.ZTX", zb::Build(ms));
  int status = -1;
  std::string out = tt::Run("ztxplace", dir.path(), "-C200 c", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out.find("Remapping 3 bitmaps"), std::string::npos);
  std::vector<zb::Material> want = ms;
  want[0].levels[0].clutLoad = 0x200;
  want[1].levels[0].clutLoad = 0x220;
  want[1].levels[1].clutLoad = 0x240;
  EXPECT_EQ(ts::ReadFile(dir / "c.ZTX"), zb::Build(want));

  // Base 0x80000001 becomes 0x80000008. Every bitmap, bilinear or not, then gets 0xA0000000 in its
  // high bits: 0x008, 0x008 + 256 = 0x108, then 0x108 + 512 = 0x308. The CLUT addresses from the
  // first run stay.
  tt::Run("ztxplace", dir.path(), "-B80000001 c", &status);
  EXPECT_EQ(status, 0);
  want[0].levels[0].bitmapLoad = 0xA0000008;
  want[1].levels[0].bitmapLoad = 0xA0000108;
  want[1].levels[1].bitmapLoad = 0xA0000308;
  EXPECT_EQ(ts::ReadFile(dir / "c.ZTX"), zb::Build(want));
}

TEST(ZtxPlace, BadMagicAndTruncationLeaveTheFileUnchanged) {
  ts::TempDir dir;
  std::vector<uint8_t> bad = zb::Build(PaddedPair());
  // A wrong first byte fails the magic check, which runs before any count is read.
  bad[0] = 'X';
  ts::WriteFile(dir / "bad.ZTX", bad);
  int status = -1;
  std::string out = tt::Run("ztxplace", dir.path(), "-B40000000 -C1000 bad", &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(tt::AfterBanner(out), "-Error: Invalid file!\n");
  EXPECT_EQ(ts::ReadFile(dir / "bad.ZTX"), bad);

  std::vector<uint8_t> whole = zb::Build(PaddedPair());
  // Cuts at several depths, down to one byte short of the end, all give the truncation message,
  // because the walk checks every record against the file size before anything is written.
  for (size_t n : {(size_t)10, (size_t)30, (size_t)60, whole.size() - 1}) {
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + n);
    ts::WriteFile(dir / "cut.ZTX", cut);
    out = tt::Run("ztxplace", dir.path(), "-B40000000 -C1000 cut", &status);
    EXPECT_EQ(status, 1) << n;
    EXPECT_EQ(tt::AfterBanner(out), "-Error: File cut.ZTX is truncated!\n") << n;
    EXPECT_EQ(ts::ReadFile(dir / "cut.ZTX"), cut) << n;
  }
  /* A header that claims more bitmaps than the file holds. */
  std::vector<uint8_t> more = zb::Build(PaddedPair(), 9, -1);
  ts::WriteFile(dir / "more.ZTX", more);
  out = tt::Run("ztxplace", dir.path(), "-B40000000 more", &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(ts::ReadFile(dir / "more.ZTX"), more);

  // The name is given without an extension, and .ZTX is added to it.
  out = tt::Run("ztxplace", dir.path(), "-B0 none", &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(tt::AfterBanner(out), "-Error: File none.ZTX not found!\n");

  /* A FIFO is no file to place, and is never waited for. */
  ASSERT_EQ(mkfifo((dir / "fifo.ZTX").c_str(), 0600), 0);
  out = tt::Run("ztxplace", dir.path(), "-B0 fifo", &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(tt::AfterBanner(out), "-Error: File fifo.ZTX not found!\n");
  EXPECT_TRUE(std::filesystem::is_fifo(dir / "fifo.ZTX"));
}

TEST(ZtxPlace, UsageErrors) {
  ts::TempDir dir;
  ts::WriteFile(dir / "u.ZTX", zb::Build(PaddedPair()));
  const std::string usage =
      " Usage: ZTXPLACE [switches] <input filename>\n  [Switches] :\n"
      "\t-B[x]\tRemap Bitmap Loadaddresses to x\n\t-C[x]\tRemap Clut   Loadaddresses to x\n\n";
  // Each of these must print the usage: no arguments; a file but no -B or -C; an unknown switch; a
  // non-hex value; nine hex digits (past 32 bits); a switch without a value; a switch without a
  // file.
  for (const char *args : {"", "u", "-X u", "-Bxyz u", "-B123456789 u", "-B u", "-B100"}) {
    int status = -1;
    std::string out = tt::Run("ztxplace", dir.path(), args, &status);
    EXPECT_EQ(status, 1) << args;
    EXPECT_EQ(tt::AfterBanner(out), usage) << args;
  }
  EXPECT_EQ(ts::ReadFile(dir / "u.ZTX"), zb::Build(PaddedPair()));
}

TEST(ZtxPlace, ListingShowsTheAddressesOnlyAfterPlacing) {
  ts::TempDir dir;
  ts::WriteFile(dir / "l.ZTX", zb::Build(PaddedPair()));
  int status = -1;
  std::string before = tt::Run("ztxinfo", dir.path(), "l", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(before.find("loadaddress"), std::string::npos) << before;
  tt::Run("ztxplace", dir.path(), "-B40000000 -C100000 l", &status);
  EXPECT_EQ(status, 0);
  std::string after = tt::Run("ztxinfo", dir.path(), "l", &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(after.find("    Bitmap Size : 64 x 8\n"
                       "    Bitmap loadaddress : 40000000 (Bilinear DMA)\n"
                       "    Clut Colors : 16\n"
                       "    Clut   loadaddress : 100000\n"),
            std::string::npos)
      << after;
  // The same run in FindsRecordsBehindThePadding stores 0x60000300 for this level, and ztxinfo
  // shows it as 40000300 (Linear DMA).
  EXPECT_NE(after.find("    Bitmap Size : 16 x 16\n"
                       "    Bitmap loadaddress : 40000300 (Linear DMA)\n"
                       "    Clut Colors : 16\n"
                       "    Clut   loadaddress : 100040\n"),
            std::string::npos)
      << after;
}

TEST(ZtxPlace, DamagedFilesNeverCrashTheContainerTools) {
  ts::TempDir dir;
  ts::Random rnd(2026);
  std::vector<uint8_t> whole = zb::Build(PaddedPair());
  for (int round = 0; round < 12; round++) {
    std::vector<uint8_t> b = whole;
    // Three random bytes within the first 48 are changed, and half the time the file is also cut
    // at a random length. Both tools must then end with status 0 or 1 and no sanitizer report.
    for (int e = 0; e < 3; e++) b[(size_t)rnd.Range(0, 47)] = (uint8_t)rnd.U32();
    if (rnd.Bool()) b.resize((size_t)rnd.Range(0, (int64_t)b.size()));
    ts::WriteFile(dir / "d.ZTX", b);
    for (const char *cmd : {"ztxinfo d", "ztxplace -B40000000 -C100000 d"}) {
      std::string tool(cmd, strchr(cmd, ' '));
      int status = -1;
      std::string out = tt::Run(tool, dir.path(), strchr(cmd, ' ') + 1, &status);
      EXPECT_TRUE(status == 0 || status == 1) << cmd << " round " << round;
      EXPECT_EQ(out.find("Sanitizer"), std::string::npos) << out;
      EXPECT_EQ(out.find("runtime error"), std::string::npos) << out;
    }
  }
}

/* Seeds of tools/assets/ztxplace/fuzz/ztxplace_fuzz.cpp: whole containers. */
TEST(FuzzSeeds, ztxplace) {
  auto dir = ts::FuzzSeedDir("ztxplace");
  // Without the variable there is nowhere to write the seeds.
  if (dir.empty()) GTEST_SKIP() << "KIT_FUZZ_SEED_DIR is unset";
  for (const auto &f : zb::FuzzSeedFiles()) ts::WriteFile(dir / f.first, f.second);
}

}  // namespace ztxplace_test
