/*
 * Runs the built ztxinfo program in temporary folders on containers made by the zb test builder.
 * It compares everything after the banner exactly or by substring, and checks the exit status. The
 * tests cover the listing layout, load-address and pixel-type text, name and extension handling,
 * and reports for missing, non-regular, bad and truncated files among several names. They also
 * cover deep level chains, the fuzz seeds and an unwritable standard output.
 */
#include "../../ztx/tests/support/tooltest.h"
#include "../../ztx/tests/support/ztxbytes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include "testsupport/stdoutfail.h"

namespace ztxinfo_test {

namespace {

// One 4-bit 64 x 8 level with a 16-colour CLUT, and one 16-bit 8 x 8 level with none: 2 bitmaps
// and 1 CLUT.
std::vector<uint8_t> TwoMaterials() {
  zb::Material a = zb::MakeMaterial(0x01, 64, 8, 1, 1);
  zb::Material b = zb::MakeMaterial(0x02, 8, 8, 1, 2);
  return zb::Build({a, b});
}

}  // namespace

TEST(ZtxInfo, ListsAByteBuiltFileExactly) {
  ts::TempDir dir;
  ts::WriteFile(dir / "t.ZTX", TwoMaterials());
  int status = -1;
  // The name is given without an extension, and the listing shows t.ZTX.
  std::string out = tt::Run("ztxinfo", dir.path(), "t", &status);
  EXPECT_EQ(status, 0);
  // Sides are printed in pixels. A Clut Colors line appears only for a level with a CLUT, and no
  // load-address lines appear while the addresses are zero.
  EXPECT_EQ(tt::AfterBanner(out), " File      : t.ZTX\n"
                                  " Materials : 2\n"
                                  " Bitmaps   : 2\n"
                                  " Cluts     : 1\n" +
                                      tt::Rule() +
                                      " Bitmap Material[1] : \n"
                                      "  Width     : 64\n"
                                      "  Height    : 8\n"
                                      "  Pixtype   : 4 Bit GRB \n"
                                      "  Miplevels : 1\n"
                                      "   Level[1] :\n"
                                      "    Bitmap Size : 64 x 8\n"
                                      "    Clut Colors : 16\n" +
                                      tt::Rule() +
                                      " Bitmap Material[2] : \n"
                                      "  Width     : 8\n"
                                      "  Height    : 8\n"
                                      "  Pixtype   : 16 Bit GRB \n"
                                      "  Miplevels : 1\n"
                                      "   Level[1] :\n"
                                      "    Bitmap Size : 8 x 8\n");
}

TEST(ZtxInfo, LevelsLoadAddressesAndPixelTypes) {
  ts::TempDir dir;
  zb::Material m = zb::MakeMaterial(0x29, 32, 16, 3, 1); /* 4-bit YCrCb transparent */
  // 0x40000000 is listed as Bilinear DMA. 0x60000208 is listed as 40000208 Linear DMA, with the
  // 0x20000000 bit shown as the linear mark.
  m.levels[0].bitmapLoad = 0x40000000;
  m.levels[1].bitmapLoad = 0x60000208;
  m.levels[1].clutLoad = 0x100020;
  ts::WriteFile(dir / "lv.ztx", zb::Build({m}));
  int status = -1;
  std::string out = tt::AfterBanner(tt::Run("ztxinfo", dir.path(), "lv.ztx", &status));
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("  Pixtype   : 4 Bit YCrCb (Transparent)\n  Miplevels : 3\n"), std::string::npos) << out;
  EXPECT_NE(out.find("   Level[1] :\n"
                     "    Bitmap Size : 32 x 16\n"
                     "    Bitmap loadaddress : 40000000 (Bilinear DMA)\n"
                     "    Clut Colors : 16\n"
                     "   Level[2] :\n"
                     "    Bitmap Size : 16 x 8\n"
                     "    Bitmap loadaddress : 40000208 (Linear DMA)\n"
                     "    Clut Colors : 16\n"
                     "    Clut   loadaddress : 100020\n"
                     "   Level[3] :\n"
                     "    Bitmap Size : 8 x 4\n"
                     "    Clut Colors : 16\n"),
            std::string::npos)
      << out;

  struct {
    uint8_t flags;
    const char *line;
  } types[] = {{0x03, "8 Bit GRB \n"},       {0x12, "16 Bit Greyscale \n"}, {0x1C, "Invalid Invalid \n"},
               {0x0B, "8 Bit YCrCb \n"},      {0x22, "16 Bit GRB (Transparent)\n"}};
  for (auto &t : types) {
    zb::Material one = zb::MakeMaterial(t.flags, 8, 8, 1, 3);
    ts::WriteFile(dir / "p.ZTX", zb::Build({one}));
    out = tt::Run("ztxinfo", dir.path(), "p", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find(std::string("  Pixtype   : ") + t.line), std::string::npos) << out;
  }
}

TEST(ZtxInfo, NamesAndExtensions) {
  ts::TempDir dir;
  ts::WriteFile(dir / "tex.ztx", TwoMaterials());
  int status = -1;
  /* "tex" lists tex.ZTX, found although the file on disc is lower case. */
  std::string out = tt::Run("ztxinfo", dir.path(), "tex", &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find(" File      : tex.ZTX\n Materials : 2\n"), std::string::npos) << out;
  // A full path with a lower-case extension is also accepted.
  out = tt::Run("ztxinfo", dir.path(), "'" + (dir / "tex.ztx").string() + "'", &status);
  EXPECT_EQ(status, 0);
  ts::WriteFile(dir / "other.bin", TwoMaterials());
  // A name with another extension is used as given, with no .ZTX appended.
  out = tt::Run("ztxinfo", dir.path(), "other.bin", &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find(" File      : other.bin\n"), std::string::npos) << out;
}

TEST(ZtxInfo, ErrorsEndWithStatusOne) {
  ts::TempDir dir;
  int status = -1;
  // With no argument the tool prints the usage and exits with 1.
  std::string out = tt::AfterBanner(tt::Run("ztxinfo", dir.path(), "", &status));
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out, " Usage: ZTXINFO <input filename>\n\n\n");

  out = tt::AfterBanner(tt::Run("ztxinfo", dir.path(), "none", &status));
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out, "-Error: File none.ZTX not found!\n");

  std::vector<uint8_t> bad = TwoMaterials();
  // Byte 3 is the last magic byte; with it changed, the File line is printed before the error.
  bad[3] = 0x11;
  ts::WriteFile(dir / "bad.ZTX", bad);
  out = tt::AfterBanner(tt::Run("ztxinfo", dir.path(), "bad", &status));
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out, " File      : bad.ZTX\n-Error: Invalid file!\n");
}

/* A shell's expansion of *.ZTX names several files: each is listed in
** turn, and a bad one is reported in its place without stopping the
** rest; the run then ends with status 1. */
TEST(ZtxInfo, EveryNamedFileIsListedInTurn) {
  ts::TempDir dir;
  zb::Material one = zb::MakeMaterial(0x02, 8, 4, 1, 2);
  ts::WriteFile(dir / "a.ZTX", TwoMaterials());
  ts::WriteFile(dir / "b.ZTX", zb::Build({one}));
  int status = -1;
  std::string a = tt::AfterBanner(tt::Run("ztxinfo", dir.path(), "a.ZTX", &status));
  std::string b = tt::AfterBanner(tt::Run("ztxinfo", dir.path(), "b.ZTX", &status));
  ASSERT_EQ(status, 0);
  std::string out = tt::AfterBanner(tt::Run("ztxinfo", dir.path(), "a.ZTX b.ZTX", &status));
  EXPECT_EQ(status, 0);
  // Listing several names gives exactly the single listings one after another.
  EXPECT_EQ(out, a + b);
  out = tt::AfterBanner(tt::Run("ztxinfo", dir.path(), "a.ZTX none b.ZTX", &status));
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out, a + "-Error: File none.ZTX not found!\n" + b);
  // The shell expands *.ZTX to a.ZTX b.ZTX in sorted order, and the missing name third gets .ZTX
  // appended in its message.
  out = tt::AfterBanner(tt::Run("ztxinfo", dir.path(), "*.ZTX third", &status));
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out, a + b + "-Error: File third.ZTX not found!\n");
}

/* What cannot be listed stands in its place among the others: a missing
** name, a folder, a FIFO (never waited for) and a link to one. */
TEST(ZtxInfo, WhatIsNoFileIsReportedInItsPlace) {
  ts::TempDir dir;
  ts::WriteFile(dir / "a.ZTX", TwoMaterials());
  ts::WriteFile(dir / "b.ZTX", zb::Build({zb::MakeMaterial(0x02, 8, 4, 1, 2)}));
  std::filesystem::create_directory(dir / "folder.ZTX");
  ASSERT_EQ(mkfifo((dir / "f.ZTX").c_str(), 0600), 0);
  // The link is relative, so it resolves to the FIFO in the same folder.
  std::filesystem::create_symlink("f.ZTX", dir / "link.ZTX");
  int status = -1;
  std::string a = tt::AfterBanner(tt::Run("ztxinfo", dir.path(), "a.ZTX", &status));
  std::string b = tt::AfterBanner(tt::Run("ztxinfo", dir.path(), "b.ZTX", &status));
  ASSERT_EQ(status, 0);
  for (const char *name : {"none.ZTX", "folder.ZTX", "f.ZTX", "link.ZTX"}) {
    SCOPED_TRACE(name);
    std::string out = tt::AfterBanner(tt::Run("ztxinfo", dir.path(), std::string("a.ZTX ") + name + " b.ZTX", &status));
    EXPECT_EQ(status, 1);
    // Each non-file is reported with the same not-found message, between the listings of a and b.
    EXPECT_EQ(out, a + "-Error: File " + name + " not found!\n" + b);
  }
}

TEST(ZtxInfo, EveryTruncationIsReportedNotOverread) {
  ts::TempDir dir;
  std::vector<uint8_t> whole = TwoMaterials();
  // The table ends at byte 36 and is padded to 40, so cuts up to 36 fall in the header or table.
  // Cuts at 50 and 60 fall inside the first bitmap record's 8 + 256 bytes.
  for (size_t n : {4, 8, 13, 20, 30, 50, 60}) {
    ts::WriteFile(dir / "cut.ZTX", std::vector<uint8_t>(whole.begin(), whole.begin() + n));
    int status = -1;
    std::string out = tt::Run("ztxinfo", dir.path(), "cut", &status);
    EXPECT_EQ(status, 1) << n;
    EXPECT_NE(out.find("-Error: File cut.ZTX is truncated!\n"), std::string::npos) << n << out;
  }
  /* A level entry pointing far past the end. */
  std::vector<uint8_t> bad = whole;
  // Byte 16 is the top byte of material 1's level-0 bitmap offset, which becomes at least
  // 0xFF000000.
  bad[16] = 0xFF;
  ts::WriteFile(dir / "far.ZTX", bad);
  int status = -1;
  std::string out = tt::Run("ztxinfo", dir.path(), "far", &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("truncated"), std::string::npos) << out;
}

TEST(ZtxInfo, LevelCountsPastTheHalvingChain) {
  ts::TempDir dir;
  /* 40 levels of a 4 x 4 texture: sides reach 0 and stay there. */
  zb::Material m = zb::MakeMaterial(0x02, 4, 4, 40, 1);
  ts::WriteFile(dir / "deep.ZTX", zb::Build({m}));
  int status = -1;
  std::string out = tt::Run("ztxinfo", dir.path(), "deep", &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("  Miplevels : 40\n"), std::string::npos);
  EXPECT_NE(out.find("   Level[40] :\n    Bitmap Size : 0 x 0\n"), std::string::npos) << out;
}

TEST(ZtxInfo, RecordCutAfterItsHeaderIsTruncated) {
  ts::TempDir dir;
  zb::Material a = zb::MakeMaterial(0x02, 8, 8, 1, 1);
  zb::Material b = zb::MakeMaterial(0x02, 8, 4, 1, 2);
  std::vector<uint8_t> whole = zb::Build({a, b});
  // Offset 28: header 0..11, material 1 at 12..15 with its level entry at 16..23, material 2 at
  // 24..27, and then its bitmap offset.
  uint32_t second = zb::Get32(whole, 28); /* level 0 of material 2 */
  // Material 2's 16-bit 8 x 4 level is the last record (8 + 64 bytes) and has no CLUT, so it ends
  // the file.
  ASSERT_EQ(second + 8 + 8 * 4 * 2, whole.size());
  // The record's 8-byte header is kept, but all of its pixel bytes are cut.
  ts::WriteFile(dir / "cut.ZTX", std::vector<uint8_t>(whole.begin(), whole.begin() + second + 8));
  int status = -1;
  std::string out = tt::Run("ztxinfo", dir.path(), "cut", &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("-Error: File cut.ZTX is truncated!\n"), std::string::npos) << out;
  /* The same verdict as ztxplace's on the same file. */
  out = tt::Run("ztxplace", dir.path(), "-B40000000 cut", &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("is truncated"), std::string::npos) << out;
}

/* Seeds of tools/assets/ztxinfo/fuzz/ztxinfo_fuzz.cpp: whole containers. */
TEST(FuzzSeeds, ztxinfo) {
  auto dir = ts::FuzzSeedDir("ztxinfo");
  // The seeds are written only when a seed folder is configured.
  if (dir.empty()) GTEST_SKIP() << "KIT_FUZZ_SEED_DIR is unset";
  for (const auto &f : zb::FuzzSeedFiles()) ts::WriteFile(dir / f.first, f.second);
}

/* The listing on a standard output that cannot be written: status 1. */
TEST(ZtxInfo, StandardOutputThatCannotBeWrittenFailsTheRun) {
  std::string prog = "'" + ts::BuiltProgram("tools/assets/ztxinfo/ztxinfo").string() + "'";
  // The lambda writes t.ZTX into the run's folder before the listing command runs.
  ts::CheckStdoutFailure({"ztxinfo", [](const std::filesystem::path &d) { ts::WriteFile(d / "t.ZTX", TwoMaterials()); },
                          prog + " t", ""});
}

}  // namespace ztxinfo_test
