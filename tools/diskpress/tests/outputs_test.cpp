/*
** diskpress writes its directory last, over the image's start: an output
** that cannot seek (standard output as a pipe) still receives the whole
** image, the same bytes a file gets.
*/
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "testsupport/asuser.h"
#include "testsupport/latereader.h"
#include "testsupport/outputs.h"
#include "testsupport/privatedev.h"
#include "testsupport/soleoutput.h"
#include "testsupport/testsupport.h"
#include "testsupport/stdoutfail.h"

namespace diskpress_outputs_test {

TEST(DiskpressOutputs, AnImageThroughAPipeIsTheImageOfAFile) {
  ts::TempDir dir;
  std::filesystem::create_directory(dir / "files");
  ts::WriteFile(dir / "files" / "a.bin", std::string(3000, 'a'));
  ts::WriteFile(dir / "files" / "b.txt", std::string("bee"));
  std::string prog = ts::BuiltProgram("tools/diskpress/diskpress").string();
  std::string in = "cd '" + dir.path().string() + "' && ";
  int status = -1;
  std::string said = ts::RunCommand(in + "'" + prog + "' -q -z -o file.img files", &status);
  ASSERT_EQ(status, 0) << said;
  /* /dev/stdout is the system's own: only a /dev of the test's own may be
  ** at stake if the writer regresses. */
  bool isolated = ts::WithPrivateDev([&] {
    said = ts::RunCommand(in + "{ '" + prog + "' -q -z -o /dev/stdout files; echo $? >rc; } | cat >piped.img", &status);
  });
  if (!isolated) GTEST_SKIP() << ts::kNoPrivateDev;
  std::vector<uint8_t> rc = ts::ReadFile(dir / "rc");
  EXPECT_EQ(std::string(rc.begin(), rc.end()), "0\n") << said;
  EXPECT_TRUE(ts::ReadFile(dir / "piped.img") == ts::ReadFile(dir / "file.img"));
}

/* In a folder that is sticky and writable by everyone, a link another
** user left (another id than the writer's and the folder's owner's) is
** never written through, whether the file it names exists or not: status
** 1, the cannot-write message, the file and the link as they were.  The
** writer's own link there is written through.  Run as an unprivileged
** user, the planter's links given to a third id. */
TEST(DiskpressOutputs, AnotherUsersLinkInAStickyFolderIsNotWrittenThrough) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give links to other users";
  namespace fs = std::filesystem;
  ts::TempDir dir;
  if (!ts::OpenToUnprivileged(dir.path())) GTEST_SKIP() << "the temporary folder is out of the unprivileged user's reach";
  const uid_t writer = ts::kUnprivilegedId, planter = 4242;
  fs::create_directory(dir / "files");
  ts::WriteFile(dir / "files" / "a.bin", std::string("aaa"));
  fs::create_directory(dir / "shared");
  chmod((dir / "shared").c_str(), 01777);
  fs::create_directory(dir / "mine");
  ts::WriteFile(dir / "mine" / "kept", std::string("keep"));
  std::string mine = (dir / "mine").string();
  struct Link {
    const char *name, *to;
    uid_t owner;
  } links[] = {{"old.img", "/kept", planter}, {"new.img", "/new.img", planter}, {"own.img", "/own.img", writer}};
  for (const Link &l : links) {
    fs::create_symlink(mine + l.to, dir / "shared" / l.name);
    ASSERT_EQ(lchown((dir / "shared" / l.name).c_str(), l.owner, l.owner), 0) << strerror(errno);
  }
  ASSERT_EQ(chown((dir / "mine").c_str(), writer, writer), 0);
  ASSERT_EQ(chown((dir / "mine" / "kept").c_str(), writer, writer), 0);
  chmod((dir / "mine").c_str(), 0700);
  /* The build may lie in a folder closed to other users (a checkout in
  ** root's home): the writer runs a copy the temporary folder holds. */
  fs::create_directory(dir / "bin");
  fs::copy_file(ts::BuiltProgram("tools/diskpress/diskpress"), dir / "bin" / "diskpress");
  chmod((dir / "bin").c_str(), 0755);
  chmod((dir / "bin" / "diskpress").c_str(), 0755);
  std::string prog = (dir / "bin" / "diskpress").string();
  std::string in = "cd '" + dir.path().string() + "' && '" + prog + "' -q -o ";
  std::string failure;
  bool dropped = ts::AsUnprivileged(
      [&]() -> std::string {
        std::string failed;
        for (const char *name : {"old.img", "new.img"}) {
          int status = -1;
          std::string out = std::string("shared/") + name;
          std::string said = ts::RunCommand(in + out + " files", &status);
          if (status != 1) failed += out + ": status " + std::to_string(status) + "\n";
          if (said != "error: writing '" + out + "'\n") failed += out + ": said '" + said + "'\n";
        }
        int status = -1;
        std::string said = ts::RunCommand(in + "shared/own.img files", &status);
        if (status != 0) failed += "own.img: status " + std::to_string(status) + ": " + said;
        return failed;
      },
      &failure);
  if (!dropped) GTEST_SKIP() << "cannot drop to an unprivileged user";
  EXPECT_EQ(failure, "");
  std::vector<uint8_t> kept = ts::ReadFile(dir / "mine" / "kept");
  EXPECT_TRUE(std::string(kept.begin(), kept.end()) == "keep") << "the file the link names was written";
  EXPECT_FALSE(fs::exists(dir / "mine" / "new.img"));
  EXPECT_TRUE(fs::is_regular_file(dir / "mine" / "own.img"));
  EXPECT_EQ(ts::EntryNames(dir / "mine"), (std::vector<std::string>{"kept", "own.img"}));
  EXPECT_EQ(ts::EntryNames(dir / "shared"), (std::vector<std::string>{"new.img", "old.img", "own.img"}));
  for (const Link &l : links) {
    struct stat st;
    ASSERT_EQ(lstat((dir / "shared" / l.name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(st.st_uid, l.owner);
    EXPECT_EQ(fs::read_symlink(dir / "shared" / l.name).string(), mine + l.to);
  }
}

/* A FIFO whose reader comes a second late is waited for, and gets the
** image a file gets, its directory included. */
TEST(DiskpressOutputs, AFifoReadLateGetsTheImageOfAFile) {
  std::string prog = "'" + ts::BuiltProgram("tools/diskpress/diskpress").string() + "'";
  ts::CheckLateReader({"diskpress",
                       [](const std::filesystem::path &d) {
                         std::filesystem::create_directory(d / "files");
                         ts::WriteFile(d / "files" / "a.bin", std::string(3000, 'a'));
                         ts::WriteFile(d / "files" / "b.txt", std::string("bee"));
                       },
                       prog + " -q -z -o {OUT} files", ""});
}

/* Without -q the listing is printed: on standard error when standard
** output is the image. */
TEST(DiskpressOutputs, StandardOutputCarriesTheImageAlone) {
  std::string prog = "'" + ts::BuiltProgram("tools/diskpress/diskpress").string() + "'";
  ts::CheckSoleOutput({"diskpress",
                       [](const std::filesystem::path &d) {
                         std::filesystem::create_directory(d / "small");
                         ts::WriteFile(d / "small" / "f1", std::string("abcdef"));
                       },
                       prog + " -z -o {OUT} small", "loading 'small'\nPartition 'main'"});
}

/* The listing on a standard output that cannot be written: status 1.  A
** listing longer than the stream's buffer is written out while the image
** is open, so with standard output closed the image must not have taken
** its descriptor. */
TEST(DiskpressOutputs, StandardOutputThatCannotBeWrittenFailsTheRun) {
  std::string prog = "'" + ts::BuiltProgram("tools/diskpress/diskpress").string() + "'";
  ts::CheckStdoutFailure({"diskpress",
                          [](const std::filesystem::path &d) {
                            std::filesystem::create_directory(d / "small");
                            for (int i = 0; i < 400; i++)
                              ts::WriteFile(d / "small" / ("file_with_a_longish_name_" + std::to_string(i)),
                                            std::to_string(i));
                          },
                          prog + " -z -o image.dat small", "image.dat"});
}

}  // namespace diskpress_outputs_test
