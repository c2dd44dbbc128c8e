// The run's inputs against its outputs: a file the kit's opener read is
// refused as an output by every name, before anything is written or
// asked; a file not read is no input; while an output is live the file
// it replaces is not read.  Also what a process's outputs get from the
// umask, and what a user who is not root may and may not replace.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "outfile/outfile.h"
#include "platform/regularfile.h"
#include "testsupport/asuser.h"
#include "testsupport/outputs.h"
#include "testsupport/testsupport.h"

namespace inputs_test {

namespace fs = std::filesystem;

namespace {

std::string Slurp(const fs::path &p) {
  std::vector<uint8_t> b = ts::ReadFile(p);
  return std::string(b.begin(), b.end());
}

/* Reads the file through the kit's opener, as a tool reads an input. */
void ReadAsInput(const fs::path &p) {
  FILE *f = rf_fopen(p.c_str());
  ASSERT_NE(f, nullptr) << p;
  fclose(f);
}

/* Each case starts a run of its own. */
struct Inputs : ::testing::Test {
  ts::TempDir dir;
  void SetUp() override { rf_ForgetInputs(); }
  void TearDown() override { rf_ForgetInputs(); }
};

}  // namespace

/* The list read, then written over by name, another spelling, a link, a
** link to a link, a hard link and an open-file entry: every open refuses
** it with OF_EINPUT (errno too), of_Replaces asks nothing, and the list
** and its folder are as they were. */
TEST_F(Inputs, AnInputIsRefusedAsAnOutputByEveryName) {
  const fs::path list = dir / "files.lst";
  ts::WriteFile(list, std::string("a\nb\n"));
  fs::create_symlink("files.lst", dir / "hop1");
  fs::create_symlink("hop1", dir / "hop2");
  ASSERT_EQ(link(list.c_str(), (dir / "hard").c_str()), 0);
  int fd = open(list.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ReadAsInput(list);
  const std::vector<std::string> names = {list.string(),
                                          (dir / "." / "files.lst").string(),
                                          (dir / "hop1").string(),
                                          (dir / "hop2").string(),
                                          (dir / "hard").string(),
                                          "/proc/self/fd/" + std::to_string(fd)};
  const std::vector<std::string> before = ts::EntryNames(dir.path());
  for (const std::string &name : names) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(of_IsInput(name.c_str()));
    int err = -1;
    EXPECT_FALSE(of_Replaces(name.c_str(), &err));
    EXPECT_EQ(err, OF_EINPUT);
    for (bool update : {false, true}) {
      of_File f{};
      errno = 0;
      EXPECT_FALSE((update ? of_OpenUpdate : of_Open)(&f, name.c_str(), &err));
      EXPECT_EQ(err, OF_EINPUT);
      EXPECT_EQ(errno, OF_EINPUT);
      of_Abandon(&f);
    }
    EXPECT_EQ(of_WriteFile(name.c_str(), "x", 1, &err), OF_NOT_OPENED);
    EXPECT_EQ(err, OF_EINPUT);
    EXPECT_EQ(Slurp(list), "a\nb\n");
    EXPECT_EQ(ts::EntryNames(dir.path()), before);
  }
  close(fd);
  /* The one text of this refusal, on the error stream. */
  ts::CaptureFd cap(2);
  EXPECT_TRUE(of_SayRefused("files.lst", OF_EINPUT));
  EXPECT_FALSE(of_SayRefused("files.lst", EACCES));
  EXPECT_EQ(cap.Stop(), "output file files.lst is one of the inputs; nothing written\n");
  /* Where a tool words an error by its code, this one reads as what it is. */
  EXPECT_STREQ(rf_ErrorText(OF_EINPUT), "the file is both an input and an output of the run");
  EXPECT_STREQ(rf_ErrorText(EACCES), strerror(EACCES));
}

/* A link from another folder to an input is refused by the input's
** identity; a link to a file not made yet leads to no input and is
** written through, beside the input, which stays as it was. */
TEST_F(Inputs, ALinkToAnInputIsRefusedAndOneToAFileNotYetMadeIsWritten) {
  fs::create_directory(dir / "in");
  fs::create_directory(dir / "out");
  ts::WriteFile(dir / "in" / "files.lst", std::string("list"));
  ReadAsInput(dir / "in" / "files.lst");
  fs::create_symlink("../in/files.lst", dir / "out" / "old");
  fs::create_symlink("../in/new.lst", dir / "out" / "new");
  int err = -1;
  EXPECT_TRUE(of_IsInput((dir / "out" / "old").c_str()));
  EXPECT_EQ(of_WriteFile((dir / "out" / "old").c_str(), "x", 1, &err), OF_NOT_OPENED);
  EXPECT_EQ(err, OF_EINPUT);
  EXPECT_FALSE(of_IsInput((dir / "out" / "new").c_str()));
  EXPECT_FALSE(of_Replaces((dir / "out" / "new").c_str(), &err));
  EXPECT_EQ(err, 0);
  EXPECT_EQ(of_WriteFile((dir / "out" / "new").c_str(), "new", 3, &err), OF_WRITTEN);
  EXPECT_EQ(Slurp(dir / "in" / "new.lst"), "new");
  EXPECT_EQ(Slurp(dir / "in" / "files.lst"), "list");
  EXPECT_EQ(ts::EntryNames(dir / "in"), (std::vector<std::string>{"files.lst", "new.lst"}));
  EXPECT_EQ(fs::read_symlink(dir / "out" / "new").string(), "../in/new.lst");
}

/* A file only looked at, a file the opener writes without reading, a
** file the run edits, and an input forgotten with its run, are no
** inputs: each is replaced as any output. */
TEST_F(Inputs, AFileNotReadIsNoInput) {
  const fs::path looked = dir / "looked", written = dir / "written", edited = dir / "edited", old = dir / "old";
  for (const fs::path &p : {looked, written, edited, old}) ts::WriteFile(p, std::string("old"));
  struct stat st;
  ASSERT_EQ(stat(looked.c_str(), &st), 0);
  int fd = rf_open_nowait(written.c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  close(fd);
  fd = rf_open(written.c_str(), O_RDWR | O_TRUNC);
  ASSERT_GE(fd, 0);
  close(fd);
  FILE *f = rf_fopen_edited(edited.c_str());
  ASSERT_NE(f, nullptr);
  fclose(f);
  ReadAsInput(old);
  EXPECT_TRUE(of_IsInput(old.c_str()));
  rf_ForgetInputs();
  for (const fs::path &p : {looked, written, edited, old}) {
    SCOPED_TRACE(p.string());
    EXPECT_FALSE(of_IsInput(p.c_str()));
    int err = -1;
    EXPECT_TRUE(of_Replaces(p.c_str(), &err));
    EXPECT_EQ(err, 0);
    EXPECT_EQ(of_WriteFile(p.c_str(), "new", 3, &err), OF_WRITTEN);
    EXPECT_EQ(Slurp(p), "new");
  }
}

/* A stream the run did not open by name (standard input as a list) is
** entered by its descriptor; a FIFO or a device is never an input. */
TEST_F(Inputs, AStreamReadIsEnteredByItsDescriptor) {
  const fs::path list = dir / "list";
  ts::WriteFile(list, std::string("l"));
  int fd = open(list.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(of_IsInput(list.c_str()));
  EXPECT_TRUE(rf_EnterInput(fd));
  close(fd);
  EXPECT_TRUE(of_IsInput(list.c_str()));
  fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(rf_EnterInput(fd));
  close(fd);
  EXPECT_FALSE(of_IsInput("/dev/null"));
}

/* An inode given to a new file after its input was removed: where the
** file system keeps birth times, the new file is no input. */
TEST_F(Inputs, AnInodeOfARemovedInputIsNotThatInput) {
  const fs::path p = dir / "in";
  ts::WriteFile(p, std::string("in"));
  ReadAsInput(p);
  rf_Id id;
  ASSERT_TRUE(rf_IdOfPath(p.c_str(), &id));
  EXPECT_TRUE(rf_IsInput(id));
  if (id.birth < 0) GTEST_SKIP() << "this file system keeps no birth times";
  rf_Id later = id;
  later.birth += 1;
  EXPECT_FALSE(rf_IsInput(later));
}

/* A tool that opens its output before it has read every input: the file
** the output replaces is refused by the opener while the output is live,
** the output is abandoned with nothing written, and once it is gone the
** file reads again. */
TEST_F(Inputs, ALiveOutputIsNotRead) {
  const fs::path out = dir / "img";
  fs::create_symlink("img", dir / "img-link");
  ts::WriteFile(out, std::string("old"));
  for (bool update : {false, true}) {
    SCOPED_TRACE(update ? "update" : "write");
    of_File f{};
    int err;
    ASSERT_TRUE((update ? of_OpenUpdate : of_Open)(&f, (dir / "img-link").c_str(), &err));
    for (const fs::path &name : {out, dir / "img-link"}) {
      errno = 0;
      EXPECT_EQ(rf_fopen(name.c_str()), nullptr) << name;
      EXPECT_EQ(errno, RF_EINPUT);
      EXPECT_EQ(rf_RefusedOutput(), (dir / "img-link").string());
    }
    fputs("partial", f.fp);
    of_Abandon(&f);
    EXPECT_EQ(Slurp(out), "old");
    EXPECT_EQ(ts::EntryNames(dir.path()), (std::vector<std::string>{"img", "img-link"}));
    FILE *again = rf_fopen(out.c_str());
    EXPECT_NE(again, nullptr);
    if (again) fclose(again);
    rf_ForgetInputs();
  }
  /* Committed, the output is no longer live either. */
  of_File f{};
  int err;
  ASSERT_TRUE(of_Open(&f, out.c_str(), &err));
  fputs("new", f.fp);
  ASSERT_TRUE(of_Commit(&f, &err));
  FILE *again = rf_fopen(out.c_str());
  ASSERT_NE(again, nullptr);
  fclose(again);
  EXPECT_EQ(Slurp(out), "new");
}

/* Three new outputs in one process under umask 022 are each 0644, and
** the process's umask is still 022 afterwards. */
TEST(OutFileModes, EveryNewOutputFollowsTheUmask) {
  ts::TempDir dir;
  mode_t saved = umask(022);
  for (const char *name : {"one", "two", "three"}) {
    SCOPED_TRACE(name);
    int err;
    ASSERT_EQ(of_WriteFile((dir / name).c_str(), name, 3, &err), OF_WRITTEN);
    struct stat st;
    ASSERT_EQ(stat((dir / name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
  }
  mode_t now = umask(saved);
  EXPECT_EQ(now, 022u);
}

/* A user who may write a file he does not own, in a folder he may write,
** replaces it: the write succeeds and the file holds the new bytes. */
TEST(OutFileUser, ReplacesAWritableFileItDoesNotOwn) {
  ts::TempDir dir;
  if (geteuid() != 0) GTEST_SKIP() << "a file of another owner needs root to make";
  if (!ts::OpenToUnprivileged(dir.path())) GTEST_SKIP() << "the temporary folder is out of the unprivileged user's reach";
  const fs::path out = dir / "theirs";
  ts::WriteFile(out, std::string("old"));
  ASSERT_EQ(chmod(out.c_str(), 0666), 0);
  std::string failure;
  bool ran = ts::AsUnprivileged(
      [&]() -> std::string {
        int err = 0;
        if (of_WriteFile(out.c_str(), "new", 3, &err) != OF_WRITTEN) return std::string("not written: ") + strerror(err);
        if (Slurp(out) != "new") return "the file holds " + Slurp(out);
        return "";
      },
      &failure);
  if (!ran) GTEST_SKIP() << "cannot drop to an unprivileged user";
  EXPECT_EQ(failure, "");
  EXPECT_EQ(Slurp(out), "new");
  EXPECT_EQ(ts::EntryNames(dir.path()), std::vector<std::string>{"theirs"});
}

}  // namespace inputs_test
