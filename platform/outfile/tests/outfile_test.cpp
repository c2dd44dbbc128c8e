#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "outfile/outfile.h"
#include "testsupport/testsupport.h"

namespace outfile_test {

namespace fs = std::filesystem;

namespace {

/* Writes `text` to `name` through the helper; false on any failure. */
bool WriteThrough(const std::string &name, const std::string &text, int *err) {
  of_File f;
  if (!of_Open(&f, name.c_str(), err)) return false;
  fwrite(text.data(), 1, text.size(), f.fp);
  return of_Commit(&f, err);
}

std::string Slurp(const fs::path &p) {
  std::vector<uint8_t> b = ts::ReadFile(p);
  return std::string(b.begin(), b.end());
}

size_t EntryCount(const fs::path &dir) {
  size_t n = 0;
  for (auto it = fs::directory_iterator(dir); it != fs::directory_iterator(); ++it) n++;
  return n;
}

}  // namespace

TEST(OutFile, NewAndReplacedRegularFilesLeaveNoTemporaryBehind) {
  ts::TempDir dir;
  std::string out = (dir / "out.bin").string();
  int err;
  ASSERT_TRUE(WriteThrough(out, "first", &err));
  EXPECT_EQ(Slurp(out), "first");
  chmod(out.c_str(), 0640);
  ASSERT_TRUE(WriteThrough(out, "second", &err));
  EXPECT_EQ(Slurp(out), "second");
  struct stat st;
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(EntryCount(dir.path()), 1u);
}

TEST(OutFile, AbandonKeepsThePreviousOutputAndRemovesTheTemporary) {
  ts::TempDir dir;
  std::string out = (dir / "out.bin").string();
  ts::WriteFile(out, std::string("old"));
  of_File f;
  int err;
  ASSERT_TRUE(of_Open(&f, out.c_str(), &err));
  EXPECT_TRUE(of_UsesTemp(&f));
  fputs("partial", f.fp);
  of_Abandon(&f);
  of_Abandon(&f);
  EXPECT_EQ(Slurp(out), "old");
  EXPECT_EQ(EntryCount(dir.path()), 1u);
}

TEST(OutFile, FailedWriteThroughLinkToDeviceRemovesNothing) {
  ts::TempDir dir;
  fs::path link = dir / "full";
  fs::create_symlink("/dev/full", link);
  int err = 0;
  EXPECT_FALSE(WriteThrough(link.string(), std::string(70000, 'x'), &err));
  EXPECT_EQ(err, ENOSPC);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
  EXPECT_EQ(EntryCount(dir.path()), 1u);
  /* The device itself, named directly. */
  EXPECT_FALSE(WriteThrough("/dev/full", std::string(70000, 'x'), &err));
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
  EXPECT_TRUE(WriteThrough("/dev/null", "x", &err));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

/* Standard output redirected to a file, named as /dev/stdout: written in
** place, so the shell's file gets the bytes (and an append stays one). */
TEST(OutFile, DevStdoutIsWrittenInPlace) {
  ts::TempDir dir;
  fs::path target = dir / "log";
  ts::WriteFile(target, std::string("old,"));
  int saved = dup(1);
  FILE *f = fopen(target.c_str(), "a");
  ASSERT_NE(f, nullptr);
  fflush(stdout);
  dup2(fileno(f), 1);
  int err;
  bool ok = WriteThrough("/dev/stdout", "new", &err);
  dup2(saved, 1);
  close(saved);
  fclose(f);
  EXPECT_TRUE(ok);
  EXPECT_EQ(Slurp(target), "old,new");
  EXPECT_EQ(EntryCount(dir.path()), 1u);
}

TEST(OutFile, LinkToRegularFileReplacesTheTargetAndKeepsTheLink) {
  ts::TempDir dir;
  fs::create_directory(dir / "real");
  fs::path target = dir / "real" / "data";
  ts::WriteFile(target, std::string("old"));
  fs::path link = dir / "link";
  fs::create_symlink(target, link);
  int err;
  ASSERT_TRUE(WriteThrough(link.string(), "new", &err));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Slurp(target), "new");
  EXPECT_EQ(EntryCount(dir / "real"), 1u);
}

TEST(OutFile, RefusesAnOutputTheUserMayNotWriteAndAMissingFolder) {
  ts::TempDir dir;
  int err;
  EXPECT_FALSE(WriteThrough((dir / "no" / "out").string(), "x", &err));
  EXPECT_EQ(err, ENOENT);
  if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
  std::string out = (dir / "ro").string();
  ts::WriteFile(out, std::string("keep"));
  chmod(out.c_str(), 0444);
  EXPECT_FALSE(WriteThrough(out, "x", &err));
  EXPECT_EQ(err, EACCES);
  EXPECT_EQ(Slurp(out), "keep");
}

}  // namespace outfile_test
