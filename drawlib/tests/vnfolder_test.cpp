/*
 * Checks vnFolderIterator on temporary folders: suffix filtering, Reset, joining a folder with an
 * entry name, missing and overlong paths, and the fonts folder taken from environment settings.
 */
#include <cstdlib>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "testsupport/testsupport.h"
#include "vnfolder.h"
#include "vntest_util.h"

namespace vnfolder_test {

namespace {

using ts::ScopedEnv;

// Returns the text GetFileName throws, or an empty string if it returns normally.
std::string ThrownText(vnFolderIterator &it) {
  try {
    it.GetFileName();
  } catch (const char *text) {
    return text;
  }
  return "";
}

}  // namespace

TEST(FolderIterator, SuffixFilterIgnoresCaseAndOrder) {
  ts::TempDir dir;
  for (const char *n : {"a.ttf", "B.TTF", "c.ttf.bak", "noext", "d.otf"}) ts::WriteFile(dir / n, std::string("x"));
  std::filesystem::create_directory(dir / "sub");
  vnFolderIterator it(dir.path().string().c_str());
  std::set<std::string> found;
  while (it.NextFileSuffix(".ttf")) found.insert(it.GetFileName());
  EXPECT_EQ(found, (std::set<std::string>{"a.ttf", "B.TTF"}));
  EXPECT_FALSE(it.Next());
  EXPECT_EQ(ThrownText(it), "end of folder");
  it.Reset();
  int all = 0;
  while (it.Next()) all++;
  EXPECT_EQ(all, 8); /* ".", "..", five files and the sub-folder */
}

TEST(FolderIterator, PathsJoinWithOneSlash) {
  ts::TempDir dir;
  ts::WriteFile(dir / "arial.ttf", std::string("x"));
  std::string folder = dir.path().string();
  for (std::string f : {folder, folder + "/"}) {
    vnFolderIterator it(f.c_str());
    ASSERT_TRUE(it.NextFileSuffix(".ttf"));
    char buf[kFolderIterator_MaxPath];
    int32_t size = it.GetPathAndName(nullptr);
    EXPECT_EQ(it.GetPathAndName(buf), size);
    EXPECT_EQ(std::string(buf), folder + "/arial.ttf");
    // The size follows the string given to the constructor, not the joined path: for folder "/t"
    // it is 2 + 9 + 2 = 13, for "/t/" it is 14, though both fill the buffer with "/t/arial.ttf".
    EXPECT_EQ(size, (int32_t)(f.size() + 9 + 2));
  }
}

TEST(FolderIterator, NoEntryBeforeFirstNextAndMissingFolders) {
  ts::TempDir dir;
  vnFolderIterator it(dir.path().string().c_str());
  // Before the first Next there is no current entry, so this throws the same text as past the end.
  EXPECT_EQ(ThrownText(it), "end of folder");
  vnFolderIterator none((dir.path().string() + "/missing").c_str());
  EXPECT_FALSE(none.Next());
  EXPECT_FALSE(none.Next());
  EXPECT_EQ(ThrownText(none), "end of folder");
}

TEST(FolderIterator, OverlongPathsAreReportedAndEndTheIteration) {
  ReportLines lines;
  std::string longName(300, 'a');
  vnFolderIterator it(longName.c_str());
  // The 300-character folder is reported and dropped, leaving an empty folder and no entries.
  EXPECT_TRUE(lines.Saw("Overrun kFolderIterator_MaxPath"));
  EXPECT_FALSE(it.Next());
  EXPECT_STREQ(it.GetFolder(), "");
  /* a folder that fits, whose entry name makes the path too long */
  ts::TempDir dir;
  // For a 20-character temp path the name gets 236 characters: the folder fits, but with the slash
  // and ".ttf" the full path has 261.
  std::string name(256 - dir.path().string().size(), 'n');
  ts::WriteFile(dir / (name + ".ttf"), std::string("x"));
  lines.Clear();
  it.SetFolder(dir.path().string().c_str());
  ASSERT_TRUE(it.NextFileSuffix(".ttf"));
  // The overrun is thrown when the path is built, even when only its size is asked for.
  EXPECT_EQ(ThrownBy([&] { it.GetPathAndName(nullptr); }), (vnException{1, 0}));
  EXPECT_TRUE(lines.Saw("Overrun kFolderIterator_MaxPath"));
}

TEST(FolderIterator, FontsFolderComesFromTheSetting) {
  ts::TempDir dir;
  ts::WriteFile(dir / "x.ttf", std::string("x"));
  ScopedEnv env("TAVO_FONTS_DIR", dir.path().string().c_str());
  vnFolderIterator it(nullptr);
  // TAVO_FONTS_DIR answers the "Fonts" request, with a slash appended.
  it.UseWindowsFontsPath("Fonts");
  EXPECT_EQ(std::string(it.GetFolder()), dir.path().string() + "/");
  ASSERT_TRUE(it.NextFileSuffix(".TTF"));
  char buf[kFolderIterator_MaxPath];
  it.GetPathAndName(buf);
  EXPECT_EQ(std::string(buf), dir.path().string() + "/x.ttf");
  // Names other than "Fonts" are joined under TAVO_SYSTEM_DIR with a trailing slash; a null name
  // gives the bare system folder.
  ScopedEnv sys("TAVO_SYSTEM_DIR", "/opt/sys");
  it.UseWindowsFontsPath("Other");
  EXPECT_STREQ(it.GetFolder(), "/opt/sys/Other/");
  it.UseWindowsFontsPath(nullptr);
  EXPECT_STREQ(it.GetFolder(), "/opt/sys");
}

}  // namespace vnfolder_test
