/*
 * Tests the directory search and the folder settings. ListAll runs the call order a search needs:
 * find-first, then find-next until it answers false, then close. The tests check the sorted
 * listing with dots and sub-folders, a missing folder, plain-name patterns, and the fonts and
 * system folders read from the environment.
 */
#include <cstdlib>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "findfile/findfile.h"
#include "testsupport/testsupport.h"

namespace findfile_test {

namespace {

// Answers every name the pattern yields, in the order the search hands them out. When ff_FindFirst
// answers nil there is no search to close, so the list is returned empty.
std::vector<std::string> ListAll(const std::string &pattern) {
  std::vector<std::string> names;
  ff_FindData d;
  ff_Search *s = ff_FindFirst(pattern.c_str(), &d);
  if (!s) return names;
  // A do-while is needed because ff_FindFirst has already filled d with the first entry.
  do names.push_back(d.cFileName); while (ff_FindNext(s, &d));
  ff_FindClose(s);
  return names;
}

}  // namespace

TEST(FindFile, ListsEveryEntrySortedWithDotsAndFolders) {
  ts::TempDir dir;
  ts::WriteFile(dir / "b.ttf", std::string("x"));
  ts::WriteFile(dir / "a.ttf", std::string("x"));
  std::filesystem::create_directory(dir / "sub");
  // Byte order puts "." and ".." before letters, and "a.ttf" comes before "b.ttf" even though b
  // was written first.
  std::vector<std::string> names = ListAll(dir.path().string() + "/*");
  std::vector<std::string> want = {".", "..", "a.ttf", "b.ttf", "sub"};
  EXPECT_EQ(names, want);
}

TEST(FindFile, MissingFolderAndPlainNamePattern) {
  ts::TempDir dir;
  ff_FindData d;
  EXPECT_EQ(ff_FindFirst((dir.path().string() + "/nothing/*").c_str(), &d), nullptr);
  ts::WriteFile(dir / "one", std::string("x"));
  EXPECT_EQ(ListAll(dir.path().string() + "/one"), std::vector<std::string>{"one"});
  // No entry matches, so ff_FindFirst answers nil and ListAll returns an empty list.
  EXPECT_TRUE(ListAll(dir.path().string() + "/two").empty());
  EXPECT_FALSE(ff_FindNext(nullptr, &d));
}

TEST(FindFile, FoldersComeFromSettings) {
  // The setting is saved here and restored below, so later tests see the environment they started
  // with.
  const char *old = std::getenv("TAVO_FONTS_DIR");
  std::string saved = old ? old : "";
  setenv("TAVO_FONTS_DIR", "/tmp/fonts-here", 1);
  char buf[260];
  // "/tmp/fonts-here" is 15 bytes, and the answer is that length without the terminator.
  EXPECT_EQ(ff_GetFontsFolder(buf, sizeof buf), 15u);
  EXPECT_STREQ(buf, "/tmp/fonts-here");
  char small[8];
  // The copy needs 16 bytes with the terminator, but only 8 are given, so nothing fits and the
  // answer is 0.
  EXPECT_EQ(ff_GetFontsFolder(small, sizeof small), 0u);
  if (old) setenv("TAVO_FONTS_DIR", saved.c_str(), 1); else unsetenv("TAVO_FONTS_DIR");
  // With or without TAVO_SYSTEM_DIR set, the folder is a non-empty path, so the length is above 0.
  EXPECT_GT(ff_GetSystemFolder(buf, sizeof buf), 0u);
}

}  // namespace findfile_test
