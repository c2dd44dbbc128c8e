/*
** The checks of a run grow with its names: each name is resolved once to
** its identity key (a path walk), however many inputs and outputs it is
** compared with.  Counted in walks, not timed.
*/
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "assetcommon/findfiles.h"
#include "assetcommon/runfiles.h"
#include "outfile/ofkey.h"
#include "testsupport/testsupport.h"

namespace runfiles_work_test {

namespace fs = std::filesystem;

using Names = std::vector<std::string>;

namespace {

constexpr int kNames = 300;

struct RunNames {
  Names inputs, outputs;
};

/* kNames inputs that exist, and as many outputs that do not. */
RunNames ManyNames(const ts::TempDir &dir) {
  RunNames r;
  for (int i = 0; i < kNames; i++) {
    std::string n = dir.path().string() + "/p" + std::to_string(i);
    ts::WriteFile(n + ".bmp", std::string("x"));
    r.inputs.push_back(n + ".bmp");
    r.outputs.push_back(n + ".ZTX");
  }
  return r;
}

}  // namespace

TEST(AssetRunFilesWork, EachNameOfACheckIsResolvedOnce) {
  ts::TempDir dir;
  RunNames r = ManyNames(dir);
  std::string clash;
  unsigned long before = of_KeyWalks();
  EXPECT_EQ(asset_check_outputs(r.inputs, r.outputs, &clash), ASSET_CLASH_NONE);
  EXPECT_EQ(of_KeyWalks() - before, 2ul * kNames);
  /* A clash found last, after every name was looked at. */
  r.outputs.push_back(r.inputs.back());
  before = of_KeyWalks();
  EXPECT_EQ(asset_check_outputs(r.inputs, r.outputs, &clash), ASSET_CLASH_INPUT);
  EXPECT_EQ(clash, r.inputs.back());
  EXPECT_EQ(of_KeyWalks() - before, 2ul * kNames + 1);
  r.outputs.back() = dir.path().string() + "/./p0.ZTX";
  before = of_KeyWalks();
  EXPECT_EQ(asset_check_outputs(r.inputs, r.outputs, &clash), ASSET_CLASH_TWICE);
  EXPECT_EQ(clash, r.outputs.back());
  EXPECT_EQ(of_KeyWalks() - before, 2ul * kNames + 1);
}

/* A file named twice, by one name or another, is there once; each Add is
** one walk. */
TEST(AssetRunFilesWork, AFileSetResolvesEachNameOnce) {
  ts::TempDir dir;
  RunNames r = ManyNames(dir);
  fs::create_symlink(r.inputs[7], dir / "seven");
  AssetFileSet set;
  unsigned long before = of_KeyWalks();
  for (const std::string &n : r.inputs) EXPECT_TRUE(set.Add(n)) << n;
  for (const std::string &n : r.outputs) EXPECT_TRUE(set.Add(n)) << n;
  EXPECT_FALSE(set.Add((dir / "seven").string()));
  EXPECT_FALSE(set.Add(dir.path().string() + "/../" + dir.path().filename().string() + "/p9.bmp"));
  EXPECT_FALSE(set.Add(r.outputs[3]));
  EXPECT_EQ(of_KeyWalks() - before, 2ul * kNames + 3);
}

/* Names in another case than their files': within a scope the folder is
** read once for all of them, and seen as it was then; after it, anew. */
TEST(AssetRunFilesWork, AFolderIsReadOnceForManyNamesInAScope) {
  ts::TempDir dir;
  RunNames r = ManyNames(dir);
  std::string f = dir.path().string() + "/";
  unsigned long before = asset_folder_reads();
  {
    AssetFolderScope scope;
    for (int i = 0; i < kNames; i++) {
      std::string name = "p" + std::to_string(i);
      EXPECT_EQ(asset_expand_argument(f + name + ".BMP"), Names{f + name + ".bmp"});
    }
    EXPECT_EQ(asset_folder_reads() - before, 1ul);
    ts::WriteFile(dir / "late.bmp", std::string("x"));
    EXPECT_EQ(asset_resolve_input(f + "LATE.BMP"), f + "LATE.BMP");
  }
  EXPECT_EQ(asset_resolve_input(f + "LATE.BMP"), f + "late.bmp");
  EXPECT_EQ(asset_folder_reads() - before, 2ul);
}

}  // namespace runfiles_work_test
