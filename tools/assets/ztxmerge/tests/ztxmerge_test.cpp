/*
 * Tests of ztxmerge run the built program in a temporary folder with tt::Run, feed it containers
 * made by zb::Build, and compare the written file with zb::Build of the same materials in the
 * expected order. The independent builder is the reference for every record byte. The cases cover
 * merged counts and offsets, sort order, folder patterns, an output that is also an input,
 * argument order after shell expansion, refused inputs, and usage and creation errors. A last test
 * writes fuzz seeds that pair each sample container with the next.
 */
#include "../../ztx/tests/support/tooltest.h"
#include "../../ztx/tests/support/ztxbytes.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

namespace ztxmerge_test {

namespace fs = std::filesystem;

namespace {

// A three-level material whose second level has a bitmap load address and whose third has a CLUT
// load address, so a merge that rewrote either would fail the byte comparison.
zb::Material FourBit3() {
  zb::Material m = zb::MakeMaterial(0x21, 32, 32, 3, 1);
  m.levels[1].bitmapLoad = 0x60000208; /* load addresses are copied unchanged */
  m.levels[2].clutLoad = 0x1000;
  return m;
}
zb::Material SixteenBit2() { return zb::MakeMaterial(0x0A, 16, 16, 2, 2); }

}  // namespace

// Counts add up as 3 + 2 bitmaps, and 3 CLUTs come from the four-bit material alone, since the
// 16-bit one has none.
TEST(ZtxMerge, MergesCountsTableOffsetsAndRecordBytes) {
  ts::TempDir dir;
  ts::WriteFile(dir / "a.ztx", zb::Build({FourBit3()}));
  ts::WriteFile(dir / "B.ZTX", zb::Build({SixteenBit2()}));
  int status = -1;
  std::string out = tt::Run("ztxmerge", dir.path(), "'*' all", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(tt::AfterBanner(out), " File      : all.ZTX\n Materials : 2\n Bitmaps   : 5\n Cluts     : 3\n" +
                                      tt::Rule() + " Adding file a.ztx\n Adding file B.ZTX\n");
  std::vector<uint8_t> b = ts::ReadFile(dir / "all.ZTX");
  /* Counts {2, 5, 3, 0}; table 12 + 28 + 20 = 60, 4 zero bytes, bitmaps
  ** from 64; the 16-bit material's clutOffsets are 0. */
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 12),
            (std::vector<uint8_t>{'Z', 'T', 'X', 0x10, 0, 2, 0, 5, 0, 3, 0, 0}));
  // From the table sizes, a material word is 4 bytes and a level entry 8 (4 + 3 x 8 = 28, 4 + 2 x
  // 8 = 20), so bytes 60 to 63 are the zero word after the table.
  EXPECT_EQ(zb::Get32(b, 60), 0u);
  // Offset 16 is the first level's bitmap offset: the 12-byte header, then the 4-byte material
  // word.
  EXPECT_EQ(zb::Get32(b, 16), 64u);
  // The second material starts at 12 + 28 = 40, so its level clutOffsets sit at 48 and 56.
  EXPECT_EQ(zb::Get32(b, 48), 0u);
  EXPECT_EQ(zb::Get32(b, 56), 0u);
  /* Every record byte equals the inputs': the merged file is exactly the
  ** independent builder's picture of both materials. */
  EXPECT_EQ(b, zb::Build({FourBit3(), SixteenBit2()}));
  // Only the two inputs and the new output remain, so no work file is left beside them.
  EXPECT_EQ(tt::Entries(dir.path()), (std::vector<std::string>{"B.ZTX", "a.ztx", "all.ZTX"}));
}

TEST(ZtxMerge, ThreeSingleLevelFilesInSortedOrderWithoutPadding) {
  ts::TempDir dir;
  zb::Material c = zb::MakeMaterial(0x01, 8, 8, 1, 3), a = zb::MakeMaterial(0x03, 8, 4, 1, 4),
               bb = zb::MakeMaterial(0x02, 4, 4, 1, 5);
  /* Created out of order; the search sorts them ignoring case. */
  ts::WriteFile(dir / "c.Ztx", zb::Build({c}));
  ts::WriteFile(dir / "A.ZTX", zb::Build({a}));
  ts::WriteFile(dir / "b.ztx", zb::Build({bb}));
  int status = -1;
  // The program replaces every extension with .ZTX, so '*.bmp' searches for *.ZTX and three.txt
  // writes three.ZTX.
  std::string out = tt::Run("ztxmerge", dir.path(), "'*.bmp' three.txt", &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find(" Adding file A.ZTX\n Adding file b.ztx\n Adding file c.Ztx\n"), std::string::npos) << out;
  std::vector<uint8_t> got = ts::ReadFile(dir / "three.ZTX");
  EXPECT_EQ(zb::Get32(got, 16), 48u); /* 12 + 3 x 12, no padding */
  EXPECT_EQ(got, zb::Build({a, bb, c}));
}

TEST(ZtxMerge, PatternWithAFolderAndOutputInTheCurrentFolder) {
  ts::TempDir dir;
  fs::create_directory(dir / "sub");
  zb::Material m = zb::MakeMaterial(0x01, 8, 8, 2, 6);
  ts::WriteFile(dir / "sub" / "x.ZTX", zb::Build({m}));
  int status = -1;
  // Only the name part of the output argument is kept, so sub/out is written as out.ZTX in the
  // current folder, not in sub.
  std::string out = tt::Run("ztxmerge", dir.path(), "'sub/*' sub/out", &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find(" Adding file sub/x.ZTX\n"), std::string::npos) << out;
  EXPECT_EQ(ts::ReadFile(dir / "out.ZTX"), zb::Build({m}));
}

TEST(ZtxMerge, OutputThatIsAlsoAnInputIsRefused) {
  ts::TempDir dir;
  std::vector<uint8_t> a = zb::Build({FourBit3()}), b = zb::Build({SixteenBit2()});
  ts::WriteFile(dir / "a.ZTX", a);
  ts::WriteFile(dir / "b.ZTX", b);
  // Each form names a.ZTX as the output: a quoted wildcard, the shell's expansion with a full
  // output name, and an explicit list whose output has no extension.
  for (const char *args : {"'*' a", "*.ZTX a.ZTX", "b.ZTX a.ZTX a"}) {
    int status = -1;
    std::string out = tt::Run("ztxmerge", dir.path(), args, &status);
    EXPECT_EQ(status, 1) << args;
    EXPECT_EQ(tt::AfterBanner(out), "-Error: Output file a.ZTX is one of the input files!\n") << args;
    EXPECT_EQ(ts::ReadFile(dir / "a.ZTX"), a) << args;
    EXPECT_EQ(ts::ReadFile(dir / "b.ZTX"), b) << args;
    EXPECT_EQ(tt::Entries(dir.path()), (std::vector<std::string>{"a.ZTX", "b.ZTX"})) << args;
  }
}

TEST(ZtxMerge, ShellExpandedInputsAreMergedInArgumentOrder) {
  ts::TempDir dir;
  std::vector<uint8_t> a = zb::Build({FourBit3()}), b = zb::Build({SixteenBit2()});
  ts::WriteFile(dir / "a.ZTX", a);
  ts::WriteFile(dir / "b.ZTX", b);
  int status = -1;
  /* The shell hands over "a.ZTX b.ZTX all.ZTX". */
  std::string out = tt::Run("ztxmerge", dir.path(), "*.ZTX all.ZTX", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(ts::ReadFile(dir / "all.ZTX"), zb::Build({FourBit3(), SixteenBit2()}));
  EXPECT_EQ(ts::ReadFile(dir / "a.ZTX"), a);
  EXPECT_EQ(ts::ReadFile(dir / "b.ZTX"), b);
  /* Named order, not sorted order; each name one input. */
  out = tt::Run("ztxmerge", dir.path(), "b.ZTX a.ZTX b.ZTX back", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(ts::ReadFile(dir / "back.ZTX"), zb::Build({SixteenBit2(), FourBit3(), SixteenBit2()}));
  /* Run again, the earlier output now matches the wildcard: refused. */
  std::vector<uint8_t> all = ts::ReadFile(dir / "all.ZTX");
  out = tt::Run("ztxmerge", dir.path(), "*.ZTX all.ZTX", &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(tt::AfterBanner(out), "-Error: Output file all.ZTX is one of the input files!\n");
  EXPECT_EQ(ts::ReadFile(dir / "all.ZTX"), all);
  /* A name that matches nothing ends the run before anything is written. */
  out = tt::Run("ztxmerge", dir.path(), "a.ZTX nosuch.ZTX two", &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(tt::AfterBanner(out), "-Error: No file matches nosuch.ZTX!\n");
  EXPECT_FALSE(fs::exists(dir / "two.ZTX"));
  /* A FIFO the wildcard matches is reported as the shell's expansion,
  ** which names it, gets it reported: never left out unsaid. */
  ASSERT_EQ(mkfifo((dir / "c.ZTX").c_str(), 0600), 0);
  // An explicit name and a wildcard that matches the FIFO must give the same error, because the
  // FIFO is not taken as an input file.
  for (const char *args : {"a.ZTX b.ZTX c.ZTX three", "'?.ZTX' three"}) {
    out = tt::Run("ztxmerge", dir.path(), args, &status);
    EXPECT_EQ(status, 1) << args;
    EXPECT_EQ(tt::AfterBanner(out), "-Error: No file matches c.ZTX!\n") << args;
    EXPECT_FALSE(fs::exists(dir / "three.ZTX")) << args;
  }
}

TEST(ZtxMerge, RefusedInputsWriteNothing) {
  struct Case {
    const char *what;
    std::vector<uint8_t> second;
    std::string message;
  };
  std::vector<uint8_t> badMagic = zb::Build({SixteenBit2()});
  // Byte 3 is 0x10 in a valid header (see the first test), so this breaks the magic.
  badMagic[3] = 0x20;
  std::vector<uint8_t> truncated = zb::Build({FourBit3()});
  truncated.pop_back();
  // Each case makes the second input bad in a different way: too many materials, bad magic, header
  // counts that disagree with the levels, missing records, or too few bytes. The expected message
  // names b.ZTX with its input number 1, counted from 0.
  std::vector<Case> cases = {
      {"two materials", zb::Build({SixteenBit2(), FourBit3()}), "-Error: File b.ZTX (id:1) has 2 materials!\n"},
      {"bad magic", badMagic, "-Error: Invalid ZTX file! (b.ZTX,1)\n"},
      {"bitmaps past levels", zb::Build({SixteenBit2()}, 3, -1),
       "-Error: File b.ZTX (id:1) has more bitmaps or cluts than levels!\n"},
      {"cluts past levels", zb::Build({FourBit3()}, -1, 4),
       "-Error: File b.ZTX (id:1) has more bitmaps or cluts than levels!\n"},
      {"one bitmap and CLUT for three levels", zb::Build({FourBit3()}, 1, 1),
       "-Error: File b.ZTX (id:1) has levels without bitmap or clut records!\n"},
      {"CLUTs for some levels only", zb::Build({FourBit3()}, -1, 2),
       "-Error: File b.ZTX (id:1) has levels without bitmap or clut records!\n"},
      {"truncated", truncated, "-Error: File b.ZTX (id:1) is truncated!\n"},
      {"short header", std::vector<uint8_t>{'Z', 'T', 'X', 0x10, 0}, "-Error: File b.ZTX (id:1) is truncated!\n"},
  };
  for (const Case &c : cases) {
    ts::TempDir dir;
    ts::WriteFile(dir / "a.ZTX", zb::Build({FourBit3()}));
    ts::WriteFile(dir / "b.ZTX", c.second);
    int status = -1;
    std::string out = tt::Run("ztxmerge", dir.path(), "'*' out", &status);
    EXPECT_EQ(status, 1) << c.what;
    EXPECT_EQ(tt::AfterBanner(out), c.message) << c.what;
    // After every refusal only the inputs remain: out.ZTX is never created.
    EXPECT_EQ(tt::Entries(dir.path()), (std::vector<std::string>{"a.ZTX", "b.ZTX"})) << c.what;
  }
}

TEST(ZtxMerge, UsageNoMatchAndUncreatableOutput) {
  ts::TempDir dir;
  int status = -1;
  // With a single argument there is no output name, which is a usage error.
  std::string out = tt::Run("ztxmerge", dir.path(), "'*'", &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(tt::AfterBanner(out), " Usage: ZTXMERGE <*.ZTX> <output filename>\n\n");
  out = tt::Run("ztxmerge", dir.path(), "'*' out", &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(tt::AfterBanner(out), "-Error: No matching files found!\n");
  ts::WriteFile(dir / "a.ZTX", zb::Build({FourBit3()}));
  fs::create_directory(dir / "ro");
  ts::WriteFile(dir / "ro" / "a.ZTX", zb::Build({FourBit3()}));
  fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
  /* The output goes to the current folder, here a read-only one. */
  out = tt::Run("ztxmerge", dir / "ro", "'*' out", &status);
  // Permissions are restored at once, so the temporary folder can still be removed.
  fs::permissions(dir / "ro", fs::perms::owner_all);
  // Root ignores directory permissions, so the creation error can only be checked for other users.
  if (getuid() != 0) {
    EXPECT_EQ(status, 1);
    EXPECT_EQ(tt::AfterBanner(out), "-Error: File out.ZTX can not be created!\n");
  }
}

/* Seeds of tools/assets/ztxmerge/fuzz/ztxmerge_fuzz.cpp: two containers,
** the first preceded by its 16-bit big-endian length. */
TEST(FuzzSeeds, ztxmerge) {
  auto dir = ts::FuzzSeedDir("ztxmerge");
  if (dir.empty()) GTEST_SKIP() << "KIT_FUZZ_SEED_DIR is unset";
  auto files = zb::FuzzSeedFiles();
  for (size_t i = 0; i < files.size(); i++) {
    // The list wraps around, so the last file is paired with the first.
    const auto &a = files[i], &b = files[(i + 1) % files.size()];
    // The first container's length comes first, as two big-endian bytes: a 300-byte file gives
    // 0x01, 0x2C.
    std::vector<uint8_t> seed = {(uint8_t)(a.second.size() >> 8), (uint8_t)a.second.size()};
    seed.insert(seed.end(), a.second.begin(), a.second.end());
    seed.insert(seed.end(), b.second.begin(), b.second.end());
    ts::WriteFile(dir / (a.first + "_" + b.first), seed);
  }
}

}  // namespace ztxmerge_test
