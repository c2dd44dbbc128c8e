/*
 * Tests the wildcard matcher, the sorted case-insensitive file finder and the case-insensitive
 * resolution of input names on real temporary folders.
 */
#include "assetcommon/findfiles.h"
#include "testsupport/testsupport.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace findfiles_test {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

namespace {

TEST(AssetFind, PatternMatchIgnoresCase) {
  struct {
    const char *pattern, *name;
    bool match;
  } cases[] = {
      {"*.BMP", "a.bmp", true},      {"*.BMP", "A.Bmp", true},    {"*.BMP", "a.bmpx", false},
      {"*.BMP", ".bmp", true},       {"t?x.ZTX", "TEX.ztx", true}, {"t?x.ZTX", "tx.ztx", false},
      {"*", "", true},               {"", "", true},              {"", "a", false},
      {"a*b*c", "aXbYbZc", true},    {"a*b*c", "aXbYbZ", false},  {"**.z", "q.z", true},
      {"tex.ZTX", "tex.ztx", true},  {"tex.ZTX", "tex.ztx2", false},
  };
  // Among the cases, '*' matches a leading dot and the empty name, '?' needs exactly one
  // character, and an empty pattern matches only an empty name.
  for (auto &c : cases) EXPECT_EQ(asset_match_pattern(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(AssetFind, LongPatternOfStarsStaysFast) {
  std::string pattern(2000, '*'), name(5000, 'a');
  pattern += "b";
  // Consecutive stars leave one backtrack point, so this failing match takes about one step per
  // name character instead of exploding.
  EXPECT_FALSE(asset_match_pattern(pattern.c_str(), name.c_str()));
}

TEST(AssetFind, FindsFilesSortedIgnoringCaseAndSkipsFolders) {
  ts::TempDir dir;
  for (const char *n : {"c.BMP", "B.bmp", "a.Bmp", "d.txt", "A.bmp"}) ts::WriteFile(dir / n, std::string("x"));
  fs::create_directory(dir / "e.bmp");
  std::string folder = dir.path().string() + "/";
  // Names sort by folded case first, and ties fall back to a plain comparison, so "A.bmp" precedes
  // "a.Bmp"; the folder e.bmp matches but is dropped.
  EXPECT_EQ(asset_find_files(folder + "*.BMP"), (Names{"A.bmp", "a.Bmp", "B.bmp", "c.BMP"}));
  // A pattern without wildcards still matches ignoring case and returns the file's own spelling.
  EXPECT_EQ(asset_find_files(folder + "b.BMP"), (Names{"B.bmp"}));
  EXPECT_EQ(asset_find_files(folder + "*.ZTX"), Names{});
  // A folder that cannot be opened yields an empty list, not an error.
  EXPECT_EQ(asset_find_files(folder + "missing/*.BMP"), Names{});
}

TEST(AssetFind, CurrentFolderWhenPatternHasNone) {
  ts::TempDir dir;
  ts::WriteFile(dir / "one.ztx", std::string("x"));
  fs::path old = fs::current_path();
  // The working folder is restored before the check, so a failed expectation cannot leave the
  // process elsewhere.
  fs::current_path(dir.path());
  Names got = asset_find_files("*.ZTX");
  fs::current_path(old);
  EXPECT_EQ(got, Names{"one.ztx"});
}

TEST(AssetFind, ResolvesInputNamesIgnoringCase) {
  ts::TempDir dir;
  ts::WriteFile(dir / "tex.ztx", std::string("x"));
  ts::WriteFile(dir / "Both.ZTX", std::string("x"));
  ts::WriteFile(dir / "both.ZTX", std::string("x"));
  std::string folder = dir.path().string() + "/";
  EXPECT_EQ(asset_resolve_input(folder + "tex.ZTX"), folder + "tex.ztx");
  EXPECT_EQ(asset_resolve_input(folder + "tex.ztx"), folder + "tex.ztx");
  // An existing exact name wins before any folding is tried.
  EXPECT_EQ(asset_resolve_input(folder + "both.ZTX"), folder + "both.ZTX");
  // Both "Both.ZTX" and "both.ZTX" fold to the asked name; the tie-break puts "Both.ZTX" first, so
  // it is the one returned.
  EXPECT_EQ(asset_resolve_input(folder + "BOTH.ztx"), folder + "Both.ZTX");
  EXPECT_EQ(asset_resolve_input(folder + "none.ZTX"), folder + "none.ZTX");
  // A name with wildcards comes back unchanged rather than resolved to some match.
  EXPECT_EQ(asset_resolve_input(folder + "*.ZTX"), folder + "*.ZTX");
}

}  // namespace

}  // namespace findfiles_test
