/*
** The list diskpress reads is one of its inputs like the files it names:
** an image that would replace it, by its name, a link, a hard link or
** standard output redirected onto it, is refused before anything is
** written, and the list is left as it was.
*/
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "diskpress/diskpress.h"
#include "testsupport/outputs.h"
#include "testsupport/testsupport.h"

namespace diskpress_inputs_test {

namespace {

namespace fs = std::filesystem;

const std::string kList = "A a.txt\nA b.txt\n";

std::string Text(const fs::path &p) {
  std::vector<uint8_t> b = ts::ReadFile(p);
  return std::string(b.begin(), b.end());
}

struct DiskpressInputs : ::testing::Test {
  ts::TempDir dir;
  ts::InDir in{dir.path()};
  std::string prog = "'" + ts::BuiltProgram("tools/diskpress/diskpress").string() + "'";
  void SetUp() override {
    ts::WriteFile(dir / "a.txt", std::string("alpha"));
    ts::WriteFile(dir / "b.txt", std::string("beta"));
    ts::WriteFile(dir / "files.lst", kList);
  }
};

}  // namespace

TEST_F(DiskpressInputs, AnImageOverTheListIsRefused) {
  fs::create_symlink("files.lst", dir / "img");
  fs::create_hard_link(dir / "files.lst", dir / "hard.lst");
  const std::vector<std::string> before = ts::EntryNames(dir.path());
  for (const char *out : {"files.lst", "./files.lst", "img", "hard.lst"}) {
    SCOPED_TRACE(out);
    ts::MainResult r = ts::CallMain("diskpress", {"-q", "-f", "files.lst", "-o", out}, dpMain);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "output file " + std::string(out) + " is one of the inputs; nothing written\n");
    EXPECT_EQ(Text(dir / "files.lst"), kList);
    EXPECT_EQ(ts::EntryNames(dir.path()), before);
  }
  /* Another list is no input: the image is written. */
  ts::WriteFile(dir / "other.lst", kList);
  ts::MainResult r = ts::CallMain("diskpress", {"-q", "-f", "other.lst", "-o", "out.img"}, dpMain);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir / "out.img"));
}

/* Standard output appended to the list, named through a link the test
** makes to this process's own descriptor 1 (no name of the system's that
** a regression could replace), and the list given as standard input: in
** a child process of the shell's. */
TEST_F(DiskpressInputs, StandardOutputOntoTheListIsRefused) {
  fs::create_symlink("/proc/self/fd/1", dir / "so");
  const std::vector<std::string> before = ts::EntryNames(dir.path());
  struct Run {
    std::string command, output;
  };
  const Run runs[] = {
      {prog + " -f files.lst -o so >>files.lst", "so"},
      {prog + " -f - -o files.lst <files.lst", "files.lst"},
  };
  for (const Run &run : runs) {
    SCOPED_TRACE(run.command);
    int status = -1;
    std::string said = ts::RunCommand("{ " + run.command + "; } 2>err.txt; echo $? >rc.txt", &status);
    EXPECT_EQ(Text(dir / "rc.txt"), "1\n") << said;
    EXPECT_EQ(Text(dir / "err.txt"), "output file " + run.output + " is one of the inputs; nothing written\n");
    EXPECT_EQ(Text(dir / "files.lst"), kList);
    fs::remove(dir / "rc.txt");
    fs::remove(dir / "err.txt");
    EXPECT_EQ(ts::EntryNames(dir.path()), before);
  }
}

}  // namespace diskpress_inputs_test
