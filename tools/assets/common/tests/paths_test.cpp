/*
 * Checks asset_split_path on relative, absolute, dotted-folder, trailing-slash, wildcard and empty
 * paths, and asset_equal_nocase.
 */
#include "assetcommon/paths.h"

#include <gtest/gtest.h>

namespace paths_test {

namespace {

struct SplitCase {
  const char *path, *dir, *name, *ext;
};

TEST(AssetPaths, SplitsFolderNameAndExtension) {
  const SplitCase cases[] = {
      {"tex", "", "tex", ""},
      {"tex.ZTX", "", "tex", ".ZTX"},
      {"a/b/tex.bmp", "a/b/", "tex", ".bmp"},
      {"/abs/x.y.z", "/abs/", "x.y", ".z"},
      {"dir.d/name", "dir.d/", "name", ""},
      {"dir/", "dir/", "", ""},
      {"*.BMP", "", "*", ".BMP"},
      {"", "", "", ""},
  };
  for (const SplitCase &c : cases) {
    AssetPath p = asset_split_path(c.path);
    EXPECT_EQ(p.drive, "") << c.path;
    EXPECT_EQ(p.dir, c.dir) << c.path;
    EXPECT_EQ(p.name, c.name) << c.path;
    EXPECT_EQ(p.ext, c.ext) << c.path;
    // The parts must always rejoin to the original path, so the split neither drops nor adds
    // characters.
    EXPECT_EQ(p.drive + p.dir + p.name + p.ext, c.path);
  }
}

TEST(AssetPaths, EqualIgnoringCase) {
  EXPECT_TRUE(asset_equal_nocase(".ZTX", ".ztx"));
  EXPECT_TRUE(asset_equal_nocase("", ""));
  // Different lengths are unequal before any character is compared.
  EXPECT_FALSE(asset_equal_nocase(".ZTX", ".ZT"));
  EXPECT_FALSE(asset_equal_nocase(".ZTX", ".ZTY"));
}

}  // namespace

}  // namespace paths_test
