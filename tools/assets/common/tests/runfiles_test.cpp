/*
 * Tests how a command-line argument becomes input files, which special file a wildcard leaves out,
 * when two names count as one file, and when output names clash with inputs or with each other.
 */
#include "assetcommon/runfiles.h"
#include "testsupport/testsupport.h"

#include <filesystem>
#include <sys/stat.h>
#include <gtest/gtest.h>

namespace runfiles_test {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

namespace {

TEST(AssetRunFiles, PlainNamesAreOneFileAndPatternsEveryMatch) {
  ts::TempDir dir;
  for (const char *n : {"a.bmp", "A.BMP", "b.Bmp", "c.txt"}) ts::WriteFile(dir / n, std::string("x"));
  fs::create_directory(dir / "d.bmp");
  std::string f = dir.path().string() + "/";
  /* A name the shell produced is that file alone, not its case variants. */
  EXPECT_EQ(asset_expand_argument(f + "a.bmp"), Names{f + "a.bmp"});
  // A plain name is resolved ignoring case to the one existing file, spelled as on disk.
  EXPECT_EQ(asset_expand_argument(f + "B.BMP"), Names{f + "b.Bmp"});
  // The folder d.bmp matches but is no input; the files come in folded order with the uppercase
  // spelling first.
  EXPECT_EQ(asset_expand_argument(f + "*.BMP"), (Names{f + "A.BMP", f + "a.bmp", f + "b.Bmp"}));
  EXPECT_EQ(asset_expand_argument(f + "?.txt"), Names{f + "c.txt"});
  EXPECT_EQ(asset_expand_argument(f + "missing.bmp"), Names{});
  EXPECT_EQ(asset_expand_argument(f + "d.bmp"), Names{}); /* a folder is no input */
  EXPECT_EQ(asset_expand_argument(f + "*.ztx"), Names{});
}

/* What a wildcard leaves out that the shell would name: a FIFO, not a
** folder; a plain name has no stray match, it names what it names. */
TEST(AssetRunFiles, StrayMatchIsAWildcardsFirstSpecialFile) {
  ts::TempDir dir;
  ts::WriteFile(dir / "a.ztx", std::string("x"));
  fs::create_directory(dir / "b.ztx");
  ASSERT_EQ(mkfifo((dir / "D.ZTX").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((dir / "c.ztx").c_str(), 0600), 0);
  std::string f = dir.path().string() + "/";
  // Both FIFOs match, and "c.ztx" sorts before "D.ZTX" by folded order; the folder b.ztx is no
  // stray.
  EXPECT_EQ(asset_stray_match(f + "*.ZTX"), f + "c.ztx");
  EXPECT_EQ(asset_stray_match(f + "d.ztx"), "");
  EXPECT_EQ(asset_stray_match(f + "?.bmp"), "");
  // Brackets are no wildcard, so this counts as a plain name and has no stray match.
  EXPECT_EQ(asset_stray_match(f + "[ab].ztx"), "");
  // The FIFOs and the folder are left out of the expansion, leaving the one regular file.
  EXPECT_EQ(asset_expand_argument(f + "*.ZTX"), Names{f + "a.ztx"});
}

TEST(AssetRunFiles, SameFileByIdentityOrByPath) {
  ts::TempDir dir;
  ts::WriteFile(dir / "a.ztx", std::string("x"));
  fs::create_symlink(dir / "a.ztx", dir / "link.ztx");
  std::string f = dir.path().string() + "/";
  EXPECT_TRUE(asset_same_file(f + "a.ztx", f + "./a.ztx"));
  // A symlink and its target count as one file.
  EXPECT_TRUE(asset_same_file(f + "a.ztx", f + "link.ztx"));
  EXPECT_FALSE(asset_same_file(f + "a.ztx", f + "A.ZTX"));
  // Names of files that do not exist yet still count as one when their paths agree; "sub/.."
  // cancels out although no folder sub exists.
  EXPECT_TRUE(asset_same_file(f + "new.ztx", f + "sub/../new.ztx"));
  EXPECT_FALSE(asset_same_file(f + "new.ztx", f + "a.ztx"));
}

TEST(AssetRunFiles, OutputsClashWithInputsOrEachOther) {
  ts::TempDir dir;
  for (const char *n : {"a.ztx", "b.ztx"}) ts::WriteFile(dir / n, std::string("x"));
  std::string f = dir.path().string() + "/", name;
  struct {
    Names inputs, outputs;
    AssetClash want;
    std::string name;
  } cases[] = {
      {{f + "a.ztx", f + "b.ztx"}, {f + "all.ztx"}, ASSET_CLASH_NONE, ""},
      {{f + "a.ztx", f + "b.ztx"}, {f + "b.ztx"}, ASSET_CLASH_INPUT, f + "b.ztx"},
      {{f + "a.ztx"}, {f + "x.ztx", f + "./x.ztx"}, ASSET_CLASH_TWICE, f + "./x.ztx"},
      {{}, {f + "x.ztx", f + "y.ztx"}, ASSET_CLASH_NONE, ""},
  };
  for (auto &c : cases) {
    // Cleared each round, since asset_check_outputs sets the name only when it finds a clash.
    name.clear();
    // The reported name is the output that clashed: the input's name for an input clash, and the
    // later of the two names, "./x.ztx", for a double output.
    EXPECT_EQ(asset_check_outputs(c.inputs, c.outputs, &name), c.want) << c.name;
    EXPECT_EQ(name, c.name);
  }
}

}  // namespace

}  // namespace runfiles_test
