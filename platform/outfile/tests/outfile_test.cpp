#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "outfile/outfile.h"
#include "testsupport/asuser.h"
#include "testsupport/child.h"
#include "testsupport/latereader.h"
#include "testsupport/outputs.h"
#include "testsupport/privatedev.h"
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

/* Writes "header body", reads the header back and writes it again in
** capitals over the start, as a writer that patches its output does. */
void WriteReadBackAndPatch(of_File *f) {
  fputs("header body", f->fp);
  ASSERT_EQ(fseeko(f->fp, 0, SEEK_SET), 0);
  char head[7] = {0};
  ASSERT_EQ(fread(head, 1, 6, f->fp), 6u);
  EXPECT_STREQ(head, "header");
  ASSERT_EQ(fseeko(f->fp, 0, SEEK_SET), 0);
  fputs("HEADER", f->fp);
}

/* A writer that reads back over its output: the update stream reads what
** was written, and the commit keeps what was written last. */
TEST(OutFile, UpdateStreamReadsBackWhatItWrote) {
  ts::TempDir dir;
  std::string out = (dir / "out.bin").string();
  ts::WriteFile(out, std::string("old contents"));
  of_File f;
  int err;
  ASSERT_TRUE(of_OpenUpdate(&f, out.c_str(), &err));
  ASSERT_TRUE(of_UsesTemp(&f));
  WriteReadBackAndPatch(&f);
  ASSERT_TRUE(of_Commit(&f, &err)) << err;
  EXPECT_EQ(Slurp(out), "HEADER body");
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
  /* A device of the system's own: only a /dev of the test's own may be at
  ** stake if the writer regresses. */
  bool isolated = ts::WithPrivateDev([&] {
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
  });
  if (!isolated) GTEST_SKIP() << ts::kNoPrivateDev;
}

/* Writes `text` to `name`, then seeks back and writes `patch` over its
** start, as writers that fill a header in last do. */
bool WriteAndPatch(const std::string &name, const std::string &text, const std::string &patch, int *err) {
  of_File f;
  if (!of_Open(&f, name.c_str(), err)) return false;
  fwrite(text.data(), 1, text.size(), f.fp);
  fseeko(f.fp, 0, SEEK_SET);
  fwrite(patch.data(), 1, patch.size(), f.fp);
  return of_Commit(&f, err);
}

/* Standard output redirected to a file, named as /dev/stdout, /dev/fd/1
** or /proc/self/fd/1: written in place (the shell's file gets the bytes,
** no file appears beside it), from its start and truncated as a plain
** create would, so a writer may seek back over its output. */
TEST(OutFile, StandardOutputIsWrittenInPlaceFromItsStart) {
  /* Names the system's own files: only a /dev of the test's own may be
  ** at stake if the writer regresses. */
  bool isolated = ts::WithPrivateDev([&] {
    for (const char *name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
      SCOPED_TRACE(name);
      ts::TempDir dir;
      fs::path target = dir / "log";
      ts::WriteFile(target, std::string("old contents,"));
      int saved = dup(1);
      FILE *f = fopen(target.c_str(), "r+");
      ASSERT_NE(f, nullptr);
      fflush(stdout);
      dup2(fileno(f), 1);
      int err;
      bool first = WriteAndPatch(name, "abcdef", "X", &err);
      bool second = WriteAndPatch(name, "second", "S", &err);
      dup2(saved, 1);
      close(saved);
      fclose(f);
      EXPECT_TRUE(first);
      EXPECT_TRUE(second);
      EXPECT_EQ(Slurp(target), "Second");
      EXPECT_EQ(EntryCount(dir.path()), 1u);
    }
  });
  if (!isolated) GTEST_SKIP() << ts::kNoPrivateDev;
}

/* A regular file under /dev (shared memory) is an ordinary output: a
** second write replaces the first, through the temporary file. */
TEST(OutFile, RegularFileUnderDevIsReplaced) {
  if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
  std::string out = "/dev/shm/outfile_test." + std::to_string(getpid());
  int err;
  ASSERT_TRUE(WriteAndPatch(out, "first, long", "F", &err));
  of_File f;
  ASSERT_TRUE(of_Open(&f, out.c_str(), &err));
  EXPECT_TRUE(of_UsesTemp(&f));
  of_Abandon(&f);
  ASSERT_TRUE(WriteAndPatch(out, "second", "S", &err));
  EXPECT_EQ(Slurp(out), "Second");
  fs::remove(out);
}

/* An open file reached through the table of open files, named directly. */
TEST(OutFile, OpenFileEntryIsTruncatedOnEachWrite) {
  ts::TempDir dir;
  fs::path target = dir / "data";
  FILE *f = fopen(target.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::string name = "/proc/self/fd/" + std::to_string(fileno(f));
  int err;
  EXPECT_TRUE(WriteAndPatch(name, "first, long", "F", &err));
  EXPECT_TRUE(WriteAndPatch(name, "second", "S", &err));
  fclose(f);
  EXPECT_EQ(Slurp(target), "Second");
  EXPECT_EQ(EntryCount(dir.path()), 1u);
}

/* A folder, an empty name and a name no file can have are refused at
** once, before any temporary file is written; a link to a folder too. */
TEST(OutFile, FolderAndEmptyNameAreRefusedAtOpen) {
  ts::TempDir dir;
  fs::create_directory(dir / "sub");
  fs::create_symlink(dir / "sub", dir / "link");
  ts::WriteFile(dir / "plain", std::string("a file"));
  struct Case {
    std::string name;
    int err;
  };
  for (const Case &c : {Case{(dir / "sub").string(), EISDIR}, Case{(dir / "link").string(), EISDIR},
                        Case{"", ENOENT}, Case{(dir / std::string(300, 'x')).string(), ENAMETOOLONG},
                        Case{(dir / "plain" / "y").string(), ENOTDIR},
                        /* Short parts, but longer than any path: refused whole. */
                        Case{(dir / "").string() + [] {
                          std::string deep;
                          while (deep.size() < kOF_MaxPath) deep += "a/";
                          return deep + "x";
                        }(), ENAMETOOLONG}}) {
    SCOPED_TRACE(c.name);
    of_File f;
    int err = 0;
    EXPECT_FALSE(of_Open(&f, c.name.c_str(), &err));
    EXPECT_EQ(err, c.err);
    EXPECT_EQ(f.fp, nullptr);
  }
  EXPECT_EQ(EntryCount(dir.path()), 3u);
  EXPECT_EQ(EntryCount(dir / "sub"), 0u);
}

/* Set-id bits of the replaced file are not carried to the new one. */
TEST(OutFile, ReplacedFileKeepsOnlyPermissionBits) {
  ts::TempDir dir;
  std::string out = (dir / "out").string();
  ts::WriteFile(out, std::string("old"));
  ASSERT_EQ(chmod(out.c_str(), 04755), 0);
  int err;
  ASSERT_TRUE(WriteThrough(out, "new", &err));
  struct stat st;
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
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

/* An update stream over a FIFO or a device is spooled: the writer seeks
** back and patches, and the output receives the final bytes once, in
** order, at the commit; an abandoned one receives nothing. */
TEST(OutFile, UpdateStreamOverAFifoOrDeviceIsSpooled) {
  ts::TempDir dir;
  fs::path fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  /* The reading end, open first so the writer's open does not wait. */
  int rd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(rd, 0);
  of_File f;
  int err;
  ASSERT_TRUE(of_OpenUpdate(&f, fifo.c_str(), &err)) << err;
  EXPECT_FALSE(of_UsesTemp(&f));
  WriteReadBackAndPatch(&f);
  char buf[64];
  EXPECT_EQ(read(rd, buf, sizeof buf), -1) << "nothing reaches the FIFO before the commit";
  ASSERT_TRUE(of_Commit(&f, &err)) << err;
  ssize_t n = read(rd, buf, sizeof buf);
  EXPECT_EQ(std::string(buf, n > 0 ? (size_t)n : 0), "HEADER body");
  ASSERT_TRUE(of_OpenUpdate(&f, fifo.c_str(), &err));
  fputs("dropped", f.fp);
  of_Abandon(&f);
  EXPECT_EQ(read(rd, buf, sizeof buf), 0) << "an abandoned output sends nothing";
  close(rd);
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(EntryCount(dir.path()), 1u);
  /* A device of the system's own: only a /dev of the test's own may be at
  ** stake if the writer regresses. */
  bool isolated = ts::WithPrivateDev([&] {
    ASSERT_TRUE(of_OpenUpdate(&f, "/dev/null", &err));
    fputs("gone", f.fp);
    EXPECT_TRUE(of_Commit(&f, &err));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
  });
  if (!isolated) GTEST_SKIP() << ts::kNoPrivateDev;
}

// A writer waits for a FIFO's reader, as cp does: one that opens its end
// a second later gets every byte, through a plain and through an update
// stream (spooled, copied at the commit).
TEST(OutFile, AFifoWhoseReaderComesLateIsWaitedFor) {
  struct Case {
    const char *what;
    unsigned how;
  } cases[] = {{"plain", 0}, {"update", OF_UPDATE}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ts::TempDir dir;
    ts::LateReaderRun r = ts::ForkWithLateReader(dir / "fifo", [&] {
      of_File f;
      int err = 0;
      if (!of_OpenAs(&f, (dir / "fifo").c_str(), c.how, &err)) return 10;
      fputs("through", f.fp);
      return of_Commit(&f, &err) ? 0 : 11;
    });
    EXPECT_EQ(r.status, 0) << "10: not opened, 11: not committed";
    EXPECT_EQ(r.got, "through");
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
    EXPECT_EQ(EntryCount(dir.path()), 1u);
  }
}

// Opened with OF_NOWAIT (for a window), a FIFO that nobody reads is never
// waited on: both kinds of open and a whole file's write fail at once with
// ENXIO and leave it as it was; with a reader, the bytes go through.  The
// opens run in a copy of the test that an alarm ends, so a regressed open
// fails the test instead of hanging it.
TEST(OutFile, AFifoWithoutAReaderFailsAtOnceWhenNotToWait) {
  ts::TempDir dir;
  fs::path fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string said;
  bool alarmed = false;
  ASSERT_TRUE(ts::ForkWithAlarm(
      10,
      [&] {
        std::string out;
        const unsigned hows[] = {OF_NOWAIT, OF_UPDATE | OF_NOWAIT};
        for (unsigned how : hows) {
          of_File f;
          int err = 0;
          bool opened = of_OpenAs(&f, fifo.c_str(), how, &err);
          out += opened ? "opened " : std::string(strerrorname_np(err)) + " ";
          if (opened) of_Abandon(&f);
        }
        int err = 0;
        of_Written w = of_WriteFileAs(fifo.c_str(), "x", 1, OF_NOWAIT, &err);
        out += w == OF_NOT_OPENED ? std::string(strerrorname_np(err)) : "written";
        return out;
      },
      &said, &alarmed));
  ASSERT_FALSE(alarmed) << "an open waited for a reader";
  EXPECT_EQ(said, "ENXIO ENXIO ENXIO");
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(EntryCount(dir.path()), 1u);
  int rd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(rd, 0);
  int err = 0;
  {
    /* Once open, it blocks as any output's: a full pipe waits for its
    ** reader rather than fail (EAGAIN). */
    of_File f;
    ASSERT_TRUE(of_OpenAs(&f, fifo.c_str(), OF_NOWAIT, &err)) << strerror(err);
    EXPECT_EQ(fcntl(fileno(f.fp), F_GETFL) & O_NONBLOCK, 0);
    of_Abandon(&f);
  }
  ASSERT_TRUE(WriteThrough(fifo.string(), "through", &err)) << strerror(err);
  char buf[16];
  ssize_t n = read(rd, buf, sizeof buf);
  EXPECT_EQ(std::string(buf, n > 0 ? (size_t)n : 0), "through");
  close(rd);
}

TEST(OutFile, RefusesAMissingFolder) {
  ts::TempDir dir;
  int err;
  EXPECT_FALSE(WriteThrough((dir / "no" / "out").string(), "x", &err));
  EXPECT_EQ(err, ENOENT);
}

/* Root may write any file: under root the case runs as an unprivileged
** user, in a child process. */
TEST(OutFile, RefusesAnOutputTheUserMayNotWrite) {
  ts::TempDir dir;
  std::string out = (dir / "ro").string();
  auto refused = [&]() -> std::string {
    int err = 0;
    ts::WriteFile(out, std::string("keep"));
    chmod(out.c_str(), 0444);
    if (WriteThrough(out, "x", &err)) return "written";
    if (err != EACCES) return std::string("refused with ") + strerror(err);
    if (Slurp(out) != "keep") return "the file holds " + Slurp(out);
    if (EntryCount(dir.path()) != 1) return "a file was left beside it";
    return "";
  };
  if (geteuid() != 0) {
    EXPECT_EQ(refused(), "");
    return;
  }
  if (!ts::OpenToUnprivileged(dir.path())) GTEST_SKIP() << "the temporary folder is out of the unprivileged user's reach";
  std::string failure;
  if (!ts::AsUnprivileged(refused, &failure)) GTEST_SKIP() << "cannot drop to an unprivileged user";
  EXPECT_EQ(failure, "");
  EXPECT_EQ(Slurp(out), "keep");
}

/* A descriptor this process has not open, above the ones in use. */
int ClosedDescriptor() {
  int fd = 60;
  while (fcntl(fd, F_GETFD) != -1) fd++;
  return fd;
}

/* An entry of the table of open files reached at any hop of a name (the
** name itself, a link, a link to a link, through /dev/fd): with its
** descriptor closed it fails with EBADF and nothing is created or
** replaced; with the descriptor open on a file that file is written in
** place and the links stay links. */
TEST(OutFile, OpenFileEntriesAreWrittenInPlaceOrFail) {
  /* Names under /dev/fd: only a /dev of the test's own may be at stake
  ** if the writer regresses. */
  bool isolated = ts::WithPrivateDev([] {
    ts::TempDir dir, side;
    int fd = ClosedDescriptor();
    std::string n = std::to_string(fd);
    fs::create_symlink("/proc/self/fd/" + n, dir / "out9");
    fs::create_symlink("/dev/fd/" + n, dir / "devfd");
    fs::create_symlink("out9", dir / "hop2");
    const std::vector<std::string> names = {(dir / "out9").string(), (dir / "devfd").string(),
                                            (dir / "hop2").string(), "/proc/self/fd/" + n, "/dev/fd/" + n};
    const std::vector<std::string> entries = ts::EntryNames(dir.path());
    for (const std::string &name : names) {
      SCOPED_TRACE(name);
      int err = 0;
      EXPECT_FALSE(WriteThrough(name, "lost", &err));
      EXPECT_EQ(err, EBADF) << strerror(err);
      EXPECT_EQ(ts::EntryNames(dir.path()), entries);
      EXPECT_TRUE(fs::is_symlink(dir / "out9"));
      EXPECT_TRUE(fs::is_symlink(dir / "hop2"));
    }
    fs::path target = side / "target";
    ts::WriteFile(target, std::string("old contents"));
    int file = open(target.c_str(), O_RDWR);
    ASSERT_GE(file, 0);
    ASSERT_EQ(dup2(file, fd), fd);
    close(file);
    for (const std::string &name : names) {
      SCOPED_TRACE(name);
      int err = 0;
      EXPECT_TRUE(WriteThrough(name, "in place " + name, &err)) << strerror(err);
      EXPECT_EQ(Slurp(target), "in place " + name);
      EXPECT_EQ(ts::EntryNames(dir.path()), entries);
      EXPECT_EQ(ts::EntryNames(side.path()), std::vector<std::string>{"target"});
    }
    close(fd);
    EXPECT_TRUE(fs::is_symlink(dir / "out9"));
  });
  if (!isolated) GTEST_SKIP() << ts::kNoPrivateDev;
}

/* Two output names are one file when writes through them would reach
** one file: by identity when both exist, else by where their link chains
** end, also when that end does not exist yet. */
TEST(OutFile, SameOutputFollowsLinksToAMissingEnd) {
  ts::TempDir dir;
  fs::create_directory(dir / "real");
  fs::create_directory_symlink("real", dir / "folder");
  ts::WriteFile(dir / "a", std::string("a"));
  fs::create_hard_link(dir / "a", dir / "hard");
  fs::create_symlink("x", dir / "y");
  fs::create_symlink("y", dir / "two");
  fs::create_symlink("real/z", dir / "toz");
  fs::create_symlink("nowhere", dir / "dangles");
  struct Case {
    std::string a, b;
    bool same;
  };
  std::string d = dir.path().string() + "/";
  const Case cases[] = {
      {d + "y", d + "x", true},          {d + "two", d + "x", true},
      {d + "x", d + "./x", true},        {d + "toz", d + "folder/z", true},
      {d + "a", d + "hard", true},       {d + "new", d + "sub/../new", true},
      {d + "dangles", d + "x", false},   {d + "x", d + "z", false},
      {d + "a", d + "x", false},         {d + "y", d + "real/x", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.a + " and " + c.b);
    EXPECT_EQ(of_SameOutput(c.a.c_str(), c.b.c_str()), c.same);
    EXPECT_EQ(of_SameOutput(c.b.c_str(), c.a.c_str()), c.same);
  }
  /* Once the end exists, the write through the link reaches it. */
  int err;
  ASSERT_TRUE(WriteThrough(d + "x", "first", &err));
  ASSERT_TRUE(WriteThrough(d + "two", "second", &err));
  EXPECT_EQ(Slurp(d + "x"), "second");
  EXPECT_TRUE(fs::is_symlink(dir / "y"));
}

/* A link whose chain ends in a folder that does not exist, or under a
** file, leads nowhere an output can go: it fails with ENOENT or ENOTDIR,
** as a plain name there does, and the links stay as they were; so does a
** loop of links (ELOOP).  A link to a missing file in a folder that
** exists is written through: the file is made and the link stays. */
TEST(OutFile, ALinkIntoAMissingFolderFailsAsAPlainNameThereDoes) {
  ts::TempDir dir;
  std::string d = dir.path().string() + "/";
  ts::WriteFile(dir / "afile", std::string("old"));
  fs::create_symlink("no/such/x", dir / "into");
  fs::create_symlink("into", dir / "chain");
  fs::create_symlink("afile/x", dir / "under");
  fs::create_symlink("loop2", dir / "loop1");
  fs::create_symlink("loop1", dir / "loop2");
  fs::create_symlink("nowhere", dir / "dangles");
  /* A name in the form of a folder is no file to make, as in a shell
  ** (there "Is a directory"): nothing is made, not "gone" either. */
  fs::create_symlink("gone/", dir / "slash");
  const struct {
    const char *name;
    int err;
  } cases[] = {
      {"no/such/x", ENOENT}, {"into", ENOENT},    {"chain", ENOENT},
      {"afile/x", ENOTDIR},  {"under", ENOTDIR},  {"loop1", ELOOP},
      {"gone/", ENOENT},     {"slash", ENOENT},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    int err = 0;
    EXPECT_FALSE(WriteThrough(d + c.name, "new", &err));
    EXPECT_EQ(err, c.err) << strerror(err);
  }
  EXPECT_EQ(fs::read_symlink(dir / "into").string(), "no/such/x");
  EXPECT_EQ(fs::read_symlink(dir / "chain").string(), "into");
  EXPECT_EQ(fs::read_symlink(dir / "under").string(), "afile/x");
  EXPECT_EQ(fs::read_symlink(dir / "loop1").string(), "loop2");
  EXPECT_EQ(Slurp(dir / "afile"), "old");
  EXPECT_EQ(ts::EntryNames(dir.path()),
            (std::vector<std::string>{"afile", "chain", "dangles", "into", "loop1", "loop2", "slash", "under"}));
  int err = 0;
  ASSERT_TRUE(WriteThrough(d + "dangles", "new", &err)) << strerror(err);
  EXPECT_EQ(fs::read_symlink(dir / "dangles").string(), "nowhere");
  EXPECT_EQ(Slurp(dir / "nowhere"), "new");
}

/* Changes the working folder for its lifetime. */
class InFolder {
 public:
  explicit InFolder(const fs::path &dir) : saved_(fs::current_path()) { fs::current_path(dir); }
  ~InFolder() { fs::current_path(saved_); }

 private:
  fs::path saved_;
};

/* A link to a file not made yet is written through, as a shell's `>`
** writes: the file is made where the chain ends, a relative link read
** from the folder of the link that holds it (not the working folder),
** and every link stays.  The temporary file lives in the end's folder
** from the open to the commit, and nothing is left beside a link; an
** abandoned write makes nothing.  Each case runs with the working folder
** elsewhere (`cwd`), except where the name is relative to it. */
TEST(OutFile, ALinkToAFileNotYetMadeIsWrittenThrough) {
  struct Link {
    const char *at, *to; /* a link at dir/at holding `to` */
  };
  /* The longest last name a folder holds: the temporary is named shorter. */
  const std::string longTo = "../real/" + std::string(NAME_MAX, 'n');
  const std::string longMade = "real/" + std::string(NAME_MAX, 'n');
  const struct {
    const char *what;
    std::vector<Link> links;
    const char *name;  /* the output, from the working folder */
    const char *made;  /* the file made, from dir */
    bool inDir;        /* the working folder is dir itself */
    unsigned how;
  } cases[] = {
      {"relative, in a subfolder", {{"out/GAME.DAT", "../real/GAME.DAT"}}, "out/GAME.DAT", "real/GAME.DAT", true, 0},
      {"relative, the name from elsewhere", {{"out/GAME.DAT", "../real/GAME.DAT"}}, "", "real/GAME.DAT", false, 0},
      {"absolute", {{"out/abs", "@real/abs.bin"}}, "", "real/abs.bin", false, 0},
      {"a chain of two", {{"hop", "out/mid"}, {"out/mid", "../real/end"}}, "", "real/end", false, 0},
      {"a bare name in the working folder", {{"d.cof", "real/prog.cof"}}, "d.cof", "real/prog.cof", true, 0},
      {"an update stream", {{"out/up", "../real/up"}}, "", "real/up", false, OF_UPDATE},
      {"through a linked folder", {{"out/via", "../folder/via"}, {"folder", "real"}}, "", "real/via", false, 0},
      {"a last name of NAME_MAX bytes", {{"out/long", longTo.c_str()}}, "", longMade.c_str(), false, 0},
      /* ".." after a linked folder is the kernel's: the parent of where
      ** "self" leads (dir), not of the folder holding it (out). */
      {"named through a link to its own folder", {{"out/up", "../real/up"}, {"out/self", "."}}, "out/self/up", "real/up", true, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ts::TempDir dir, cwd;
    fs::create_directory(dir / "out");
    fs::create_directory(dir / "real");
    for (const Link &l : c.links) {
      std::string to = l.to[0] == '@' ? (dir / (l.to + 1)).string() : l.to;
      fs::create_symlink(to, dir / l.at);
    }
    const std::vector<std::string> outBefore = ts::EntryNames(dir / "out");
    const std::vector<std::string> dirBefore = ts::EntryNames(dir.path());
    InFolder in(c.inDir ? dir.path() : cwd.path());
    std::string name = c.name[0] ? std::string(c.name) : (dir / c.links[0].at).string();
    fs::path made = dir / c.made;
    for (bool commit : {false, true}) {
      SCOPED_TRACE(commit ? "committed" : "abandoned");
      of_File f;
      int err = 0;
      ASSERT_TRUE(of_OpenAs(&f, name.c_str(), c.how, &err)) << strerror(err);
      ASSERT_TRUE(of_UsesTemp(&f));
      /* The temporary file is beside the end, in its resolved folder. */
      EXPECT_EQ(fs::path(f.temp).parent_path(), fs::canonical(made.parent_path()));
      EXPECT_EQ(ts::EntryNames(made.parent_path()).size(), 1u);
      fputs("through", f.fp);
      if (commit) {
        ASSERT_TRUE(of_Commit(&f, &err)) << strerror(err);
        EXPECT_EQ(Slurp(made), "through");
        EXPECT_EQ(ts::EntryNames(made.parent_path()), std::vector<std::string>{made.filename().string()});
      } else {
        of_Abandon(&f);
        EXPECT_FALSE(fs::exists(fs::symlink_status(made)));
        EXPECT_EQ(ts::EntryNames(made.parent_path()), std::vector<std::string>{});
      }
      for (const Link &l : c.links) {
        std::string to = l.to[0] == '@' ? (dir / (l.to + 1)).string() : l.to;
        EXPECT_EQ(fs::read_symlink(dir / l.at).string(), to) << l.at;
      }
      EXPECT_EQ(ts::EntryNames(dir / "out"), outBefore);
      EXPECT_EQ(ts::EntryNames(dir.path()), dirBefore);
      EXPECT_EQ(ts::EntryNames(cwd.path()), std::vector<std::string>{});
    }
    /* Now the file exists: a second write replaces it through the link. */
    int err = 0;
    EXPECT_EQ(of_WriteFile(name.c_str(), "again", 5, &err), OF_WRITTEN) << strerror(err);
    EXPECT_EQ(Slurp(made), "again");
    EXPECT_TRUE(fs::is_symlink(dir / c.links[0].at));
  }
}

/* Only a regular file reached other than through an open-file entry is
** replaced: what is missing is created, what is written in place is not
** replaced, even a regular file behind a descriptor. */
TEST(OutFile, ReplacesOnlyAnExistingRegularFile) {
  ts::TempDir dir;
  std::string d = dir.path().string() + "/";
  ts::WriteFile(dir / "a", std::string("a"));
  fs::create_symlink("a", dir / "link");
  fs::create_symlink("nowhere", dir / "dangles");
  fs::create_directory(dir / "folder");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  int fd = open((d + "a").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  const std::pair<std::string, bool> cases[] = {
      {d + "a", true},           {d + "link", true},      {d + "new", false},
      {d + "dangles", false},    {d + "folder", false},   {d + "fifo", false},
      {"/dev/null", false},      {"", false},             {"/proc/self/fd/" + std::to_string(fd), false},
  };
  for (const auto &c : cases) EXPECT_EQ(of_Replaces(c.first.c_str()), c.second) << c.first;
  close(fd);
}

/* A replaced file keeps its owner and group as well as its mode; it is a
** new file, so another hard link to the old one keeps the old contents. */
TEST(OutFile, ReplacedFileKeepsItsOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  struct passwd *pw = getpwnam("nobody");
  struct group *gr = getgrnam("nogroup");
  if (!pw || !gr) GTEST_SKIP() << "no nobody:nogroup";
  ts::TempDir dir;
  std::string out = (dir / "out").string();
  ts::WriteFile(out, std::string("old"));
  ASSERT_EQ(chown(out.c_str(), pw->pw_uid, gr->gr_gid), 0);
  ASSERT_EQ(chmod(out.c_str(), 0640), 0);
  fs::create_hard_link(out, dir / "other");
  int err;
  ASSERT_TRUE(WriteThrough(out, "new", &err)) << strerror(err);
  struct stat st;
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, pw->pw_uid);
  EXPECT_EQ(st.st_gid, gr->gr_gid);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Slurp(out), "new");
  EXPECT_EQ(Slurp(dir / "other"), "old");
  /* A new file is the creator's. */
  ASSERT_TRUE(WriteThrough((dir / "fresh").string(), "x", &err));
  ASSERT_EQ(stat((dir / "fresh").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, geteuid());
}

}  // namespace outfile_test
