/*
** Held folders: an output's name is resolved once, from folders held by
** descriptor, and never named again by path.  What is put at the name
** between the walk and the open is not written through; a folder renamed
** while the output is open keeps its temporary file, which the abandon,
** a failed commit and an interrupt remove there; a relative name is
** resolved from the working folder even when a folder above it may not
** be searched; every link of a name counts towards the kernel's limit,
** those among its folders too; and no descriptor outlives its output.
*/
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../src/oflocate.h"
#include "outfile/ofheld.h"
#include "outfile/ofkey.h"
#include "outfile/outfile.h"
#include "testsupport/asuser.h"
#include "testsupport/child.h"
#include "testsupport/outputs.h"
#include "testsupport/testsupport.h"

namespace held_test {

namespace fs = std::filesystem;

namespace {

std::string Held(const fs::path &p) {
  std::vector<uint8_t> b = ts::ReadFile(p);
  return std::string(b.begin(), b.end());
}

/* Sets the test hook for its lifetime. */
class BeforeOpen {
 public:
  explicit BeforeOpen(std::function<void(int, const char *)> hook) { ofBeforeOpen = std::move(hook); }
  ~BeforeOpen() { ofBeforeOpen = nullptr; }
};

/* Puts a link to `to` at `at`, by a rename over what stands there, as
** another process would swap it in. */
void SwapInLink(const fs::path &at, const fs::path &to) {
  fs::path aside = at.parent_path() / ".swap";
  fs::create_symlink(to, aside);
  fs::rename(aside, at);
}

/* Opens `name` (OF_NOWAIT: a FIFO never holds the test), writes "new"
** and commits; "" when written, else the errno's name. */
std::string Write(const fs::path &name) {
  of_File f;
  int err = 0;
  if (!of_OpenAs(&f, name.c_str(), OF_NOWAIT, &err)) return strerrorname_np(err);
  fputs("new", f.fp);
  if (!of_Commit(&f, &err)) return std::string("commit ") + strerrorname_np(err);
  return "";
}

}  // namespace

/* Between the walk's judgement of the name and the open, a link to the
** writer's private file is put at the name, or at a folder of it: the
** private file is never written.  What is written in place fails
** (EACCES) with nothing written; a file replaced through a temporary
** replaces the name in the folder the walk held, not where the link
** leads. */
TEST(OutFileHeld, WhatIsSwappedInAfterTheWalkIsNotWrittenThrough) {
  struct Case {
    const char *what;
    const char *at;      /* what stands at the output's name when judged */
    bool folderSwapped;  /* the output's folder is swapped, not its name */
    const char *result;  /* Write's answer */
    const char *name;    /* what the name holds after: "link", or its text */
  };
  const Case cases[] = {
      {"a FIFO, then a link", "fifo", false, "EACCES", "link"},
      {"a file, then a link", "file", false, "", "new"},
      {"a missing end, then a link", "", false, "", "new"},
      {"a file, then its folder a link", "file", true, "", "link"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ts::TempDir dir;
    fs::create_directory(dir / "mine");
    fs::create_directory(dir / "out");
    fs::path priv = dir / "mine/private", name = dir / "out/o";
    ts::WriteFile(priv, std::string("secret"));
    chmod(priv.c_str(), 0600);
    if (std::string(c.at) == "fifo") {
      ASSERT_EQ(mkfifo(name.c_str(), 0666), 0);
    }
    if (std::string(c.at) == "file") ts::WriteFile(name, std::string("old"));
    int rd = std::string(c.at) == "fifo" ? open(name.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    int fired = 0;
    std::string said;
    {
      BeforeOpen hook([&](int, const char *) {
        fired++;
        if (!c.folderSwapped) return SwapInLink(name, priv);
        fs::rename(dir / "out", dir / "moved");
        fs::create_directory_symlink(dir / "mine", dir / "out");
        fs::rename(dir / "mine/private", dir / "mine/o");
      });
      said = Write(name);
    }
    if (rd >= 0) close(rd);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(said, c.result);
    fs::path secret = c.folderSwapped ? dir / "mine/o" : priv;
    EXPECT_EQ(Held(secret), "secret");
    if (c.folderSwapped) {
      EXPECT_TRUE(fs::is_symlink(dir / "out"));
      EXPECT_EQ(Held(dir / "moved/o"), "new");
      EXPECT_EQ(ts::EntryNames(dir / "moved"), std::vector<std::string>{"o"});
    } else if (std::string(c.name) == "link") {
      EXPECT_TRUE(fs::is_symlink(name));
    } else {
      EXPECT_FALSE(fs::is_symlink(name));
      EXPECT_EQ(Held(name), c.name);
    }
    EXPECT_EQ(ts::EntryNames(dir / "mine"), std::vector<std::string>{c.folderSwapped ? "o" : "private"});
  }
}

/* What is written in place is the very file judged, reached as it was
** judged: a link to that same FIFO put at its name, or another file
** opened on the descriptor whose entry was named, is refused (EACCES)
** before anything is written or truncated. */
TEST(OutFileHeld, OnlyTheVeryFileJudgedIsWrittenInPlace) {
  ts::TempDir dir;
  {
    SCOPED_TRACE("a FIFO, then a link to it");
    fs::path name = dir / "o";
    ASSERT_EQ(mkfifo(name.c_str(), 0666), 0);
    int rd = open(name.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(rd, 0);
    std::string said;
    {
      BeforeOpen hook([&](int, const char *) {
        fs::rename(name, dir / "fifo");
        fs::create_symlink("fifo", name);
      });
      said = Write(name);
    }
    char buf[8];
    EXPECT_EQ(said, "EACCES");
    EXPECT_LE(read(rd, buf, sizeof buf), 0);
    close(rd);
    EXPECT_TRUE(fs::is_symlink(name));
  }
  {
    SCOPED_TRACE("an open-file entry, then another file on its descriptor");
    ts::WriteFile(dir / "judged", std::string("judged"));
    ts::WriteFile(dir / "other", std::string("other"));
    int fd = open((dir / "judged").c_str(), O_RDWR | O_CLOEXEC);
    int other = open((dir / "other").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_GE(other, 0);
    std::string said;
    {
      BeforeOpen hook([&](int, const char *) { dup3(other, fd, O_CLOEXEC); });
      said = Write("/dev/fd/" + std::to_string(fd));
    }
    close(fd);
    close(other);
    EXPECT_EQ(said, "EACCES");
    EXPECT_EQ(Held(dir / "judged"), "judged");
    EXPECT_EQ(Held(dir / "other"), "other");
  }
}

/* The temporary file's whole path must fit where the output keeps it:
** one whose path would be one byte too long is refused (ENAMETOOLONG)
** before anything is made, one that just fits is made and renamed. */
TEST(OutFileHeld, ATemporaryFileJustWithinThePathLimitIsMade) {
  ts::TempDir dir;
  std::string folder = dir.path().string();
  while (folder.size() < kOF_MaxPath - 70) folder += "/" + std::string(200, 'd');
  folder.resize(kOF_MaxPath - 70);
  if (folder.back() == '/') folder.back() = 'd';
  fs::create_directories(folder);
  /* The temporary is the folder, '/', '.', the name, '.' and six: past
  ** the limit for the longer name, whose file the kernel reaches all the
  ** same from the held folder, so it is written too. */
  size_t fits = kOF_MaxPath - 1 - (folder.size() + 9);
  for (size_t n : {fits + 1, fits}) {
    SCOPED_TRACE(n);
    int err = 0;
    std::string name = folder + "/" + std::string(n, 'n');
    of_Written w = of_WriteFile(name.c_str(), "x", 1, &err);
    EXPECT_EQ(w == OF_WRITTEN ? "" : strerrorname_np(err), "");
  }
  EXPECT_EQ(ts::EntryNames(folder), (std::vector<std::string>{std::string(fits, 'n'), std::string(fits + 1, 'n')}));
}

/* The kernel limits a link's text to 4,095 bytes, and a link of that
** length is followed, at the end of a name and among its folders alike:
** here relative texts padded with "./" to the limit. */
TEST(OutFileHeld, ALinkTextOfTheLongestTheKernelAllowsIsFollowed) {
  ts::TempDir dir;
  fs::create_directory(dir / "real1");
  std::string toFile, toFolder;
  while (toFile.size() < kOF_MaxPath - 1 - 7) toFile += "./";
  toFile += "end.img";
  while (toFolder.size() < kOF_MaxPath - 1 - 5) toFolder += "./";
  toFolder += "real1";
  ASSERT_EQ(toFile.size(), kOF_MaxPath - 1u);
  ASSERT_EQ(toFolder.size(), kOF_MaxPath - 1u);
  ASSERT_EQ(symlink(toFile.c_str(), (dir / "L").c_str()), 0) << strerror(errno);
  ASSERT_EQ(symlink(toFolder.c_str(), (dir / "D").c_str()), 0) << strerror(errno);
  for (const char *name : {"L", "D/out.img"}) {
    SCOPED_TRACE(name);
    fs::path p = dir / name;
    for (const char *text : {"first", "second"}) {
      int err = 0;
      of_Written w = of_WriteFile(p.c_str(), text, strlen(text), &err);
      EXPECT_EQ(w == OF_WRITTEN ? "" : strerrorname_np(err), std::string());
    }
    std::string base;
    int held = of_HoldFolder(p.c_str(), &base);
    EXPECT_GE(held, 0) << strerror(errno);
    if (held >= 0) close(held);
  }
  EXPECT_EQ(Held(dir / "end.img"), "second");
  EXPECT_EQ(Held(dir / "real1/out.img"), "second");
  EXPECT_TRUE(fs::is_symlink(dir / "L"));
  EXPECT_EQ(ts::EntryNames(dir.path()), (std::vector<std::string>{"D", "L", "end.img", "real1"}));
}

namespace {

constexpr int kDeep = 21; /* folders of 200 bytes: past PATH_MAX whole */

/* Makes kDeep nested folders of 200 'd's below `top`, by descriptor (no
** path of theirs fits PATH_MAX), and answers the deepest, held; -1 when
** one could not be made. */
int MakeDeep(const fs::path &top) {
  std::string d(200, 'd');
  int at = open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  for (int i = 0; i < kDeep && at >= 0; i++) {
    int next = mkdirat(at, d.c_str(), 0755) == 0 ? openat(at, d.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC) : -1;
    close(at);
    at = next;
  }
  return at;
}

/* Removes everything below the folder `at` (a descriptor of it, taken),
** by descriptor again. */
void RemoveBelow(int at) {
  DIR *d = fdopendir(at);
  if (!d) return void(close(at));
  std::vector<std::string> names;
  while (struct dirent *e = readdir(d))
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
  for (const std::string &n : names) {
    if (unlinkat(dirfd(d), n.c_str(), 0) == 0) continue;
    int sub = openat(dirfd(d), n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub >= 0) RemoveBelow(sub);
    unlinkat(dirfd(d), n.c_str(), AT_REMOVEDIR);
  }
  closedir(d);
}

}  // namespace

/* A folder whose whole path is past PATH_MAX is reached, as the kernel
** reaches it, by a relative name from a working folder deep enough: a
** bare name there, made and then replaced, the folder open on a
** descriptor by its /dev/fd entry, the working folder by /proc/self/cwd,
** and a name of 4,095 bytes that runs from higher up.  The whole path
** is no limit; the name is. */
TEST(OutFileHeld, ARelativeNameInAFolderPastPathMaxIsWrittenAndReplaced) {
  ts::TempDir dir;
  int deep = MakeDeep(dir.path());
  ASSERT_GE(deep, 0) << strerror(errno);
  close(deep);
  std::string said;
  bool alarmed = false;
  ASSERT_TRUE(ts::ForkWithAlarm(
      30,
      [&]() -> std::string {
        std::string failed, d(200, 'd');
        if (chdir(dir.path().c_str()) != 0) return "cannot enter the folder";
        for (int i = 0; i < kDeep; i++)
          if (chdir(d.c_str()) != 0) return "cannot go down";
        int err = 0;
        for (const char *round : {"made", "replaced"}) {
          if (of_WriteFile("out.img", round, strlen(round), &err) != OF_WRITTEN)
            failed += std::string("out.img not ") + round + ": " + strerror(err) + "\n";
        }
        std::vector<uint8_t> got = ts::ReadFile("out.img");
        if (std::string(got.begin(), got.end()) != "replaced") failed += "out.img holds the wrong bytes\n";
        /* The folder open on a descriptor, by its entry: its text is too
        ** long to read, and the entry leads there all the same. */
        int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        std::string entry = "/dev/fd/" + std::to_string(here) + "/byfd.img";
        if (of_WriteFile(entry.c_str(), "x", 1, &err) != OF_WRITTEN || access("byfd.img", F_OK) != 0)
          failed += "the open folder's entry not written: " + std::string(strerror(err)) + "\n";
        close(here);
        /* The folder by the link /proc/self/cwd, whose text is too long
        ** to read: the kernel's jump leads there, as it leads `>`. */
        for (const char *round : {"made", "replaced"}) {
          if (of_WriteFile("/proc/self/cwd/byproc.img", round, strlen(round), &err) != OF_WRITTEN)
            failed += std::string("/proc/self/cwd/byproc.img not ") + round + ": " + strerror(err) + "\n";
        }
        got = ts::ReadFile("byproc.img");
        if (std::string(got.begin(), got.end()) != "replaced") failed += "byproc.img holds the wrong bytes\n";
        /* 20 folders up, and down again by a name of 4,095 bytes. */
        for (int i = 0; i < 20; i++)
          if (chdir("..") != 0) return failed + "cannot go up";
        std::string name;
        for (int i = 0; i < 20; i++) name += d + "/";
        name += std::string(kOF_MaxPath - 1 - name.size(), 'x');
        if (of_WriteFile(name.c_str(), "x", 1, &err) != OF_WRITTEN)
          failed += std::string("the 4,095-byte name not written: ") + strerror(err) + "\n";
        if (of_WriteFile((name + "y").c_str(), "x", 1, &err) != OF_NOT_OPENED || err != ENAMETOOLONG)
          failed += "a name of 4,096 bytes is not refused\n";
        return failed;
      },
      &said, &alarmed));
  EXPECT_FALSE(alarmed);
  EXPECT_EQ(said, "");
  RemoveBelow(open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

/* The swap in a sticky folder open to all: another user's FIFO there,
** judged as a FIFO, becomes his link to the writer's private file (mode
** 600 in a 700 folder) just before the open.  Run as an unprivileged
** writer in a child; the parent, root, plays the other user and swaps
** when the child's hook asks. */
TEST(OutFileHeld, AnotherUsersLinkSwappedInASharedFolderIsNotWritten) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may play two other users";
  ts::TempDir dir;
  if (!ts::OpenToUnprivileged(dir.path())) GTEST_SKIP() << "the temporary folder is out of the unprivileged user's reach";
  constexpr uid_t kWriter = ts::kUnprivilegedId, kPlanter = 4242;
  fs::create_directory(dir / "shared");
  chmod((dir / "shared").c_str(), 01777);
  fs::create_directory(dir / "mine");
  fs::path priv = dir / "mine/private", name = dir / "shared/out";
  ts::WriteFile(priv, std::string("secret"));
  ASSERT_EQ(chown(priv.c_str(), kWriter, kWriter), 0);
  chmod(priv.c_str(), 0600);
  ASSERT_EQ(chown((dir / "mine").c_str(), kWriter, kWriter), 0);
  chmod((dir / "mine").c_str(), 0700);
  ASSERT_EQ(mkfifo(name.c_str(), 0666), 0);
  ASSERT_EQ(chown(name.c_str(), kPlanter, kPlanter), 0);
  chmod(name.c_str(), 0666);
  int ask[2], done[2], told[2];
  ASSERT_EQ(pipe(ask), 0);
  ASSERT_EQ(pipe(done), 0);
  ASSERT_EQ(pipe(told), 0);
  fflush(nullptr);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(ask[0]);
    close(done[1]);
    close(told[0]);
    if (setgroups(0, nullptr) != 0 || setgid(kWriter) != 0 || setuid(kWriter) != 0) _exit(77);
    /* Dropped: from here an exit with 77 is the writer's, not a skip. */
    if (write(ask[1], "u", 1) != 1) _exit(1);
    ofBeforeOpen = [&](int, const char *) {
      char b = 's';
      if (write(ask[1], &b, 1) != 1 || read(done[0], &b, 1) != 1) _exit(78);
    };
    std::string said;
    ts::InForkedCopy([&] { said = Write(name); });
    (void)!write(told[1], said.data(), said.size());
    _exit(0);
  }
  close(ask[1]);
  close(done[0]);
  close(told[1]);
  char b;
  bool dropped = read(ask[0], &b, 1) == 1 && b == 'u';
  bool asked = dropped && read(ask[0], &b, 1) == 1;
  if (asked) {
    fs::path aside = dir / "shared/.swap";
    fs::create_symlink(priv, aside);
    EXPECT_EQ(lchown(aside.c_str(), kPlanter, kPlanter), 0);
    fs::rename(aside, name);
    (void)!write(done[1], "d", 1);
  }
  close(done[1]);
  close(ask[0]);
  std::string said;
  int status = 0;
  ts::ReadToEndAndWait(told[0], pid, &said, &status);
  if (!dropped && WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot drop to an unprivileged user";
  ASSERT_TRUE(ts::EndedWithZero(status));
  EXPECT_TRUE(asked);
  EXPECT_EQ(said, "EACCES");
  EXPECT_EQ(Held(priv), "secret");
  EXPECT_TRUE(fs::is_symlink(name));
  EXPECT_EQ(ts::EntryNames(dir / "mine"), std::vector<std::string>{"private"});
}

/* Working in proj/build after `chmod 0 proj`, a relative name is made and
** then replaced, as `>` and cp replace it: nothing is looked up from `/`.
** Root searches any folder, so under root the writer is an unprivileged
** user in a child. */
TEST(OutFileHeld, ARelativeNameUnderAnUnsearchableFolderIsReplaced) {
  ts::TempDir dir;
  fs::create_directories(dir / "proj/build/sub");
  auto run = [&]() -> std::string {
    std::string failed;
    if (chdir((dir / "proj/build").c_str()) != 0) return "cannot enter the folder";
    if (chmod((dir / "proj").c_str(), 0) != 0) return "cannot close the folder above";
    /* The working folder by its open-file entry: the entry leads to the
    ** open folder, as the kernel follows it, not to the path it reads. */
    int here = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    std::string entry = "/dev/fd/" + std::to_string(here) + "/fd.img";
    for (const char *name : {"rel.img", "sub/rel.img", "./sub/../rel2.img", entry.c_str()}) {
      for (const char *text : {"first", "second"}) {
        int err = 0;
        if (of_WriteFile(name, text, strlen(text), &err) != OF_WRITTEN)
          failed += std::string(name) + " " + text + ": " + strerrorname_np(err) + "\n";
      }
      of_Key key;
      if (!of_KeyOf(name, &key) || !of_Replaces(name)) failed += std::string(name) + ": not found again\n";
    }
    close(here);
    chmod((dir / "proj").c_str(), 0755);
    return failed;
  };
  std::string failure;
  if (geteuid() != 0) {
    fs::path saved = fs::current_path();
    failure = run();
    fs::current_path(saved);
  } else {
    if (!ts::OpenToUnprivileged(dir.path())) GTEST_SKIP() << "the temporary folder is out of the unprivileged user's reach";
    for (const char *d : {"proj", "proj/build", "proj/build/sub"})
      ASSERT_EQ(chown((dir / d).c_str(), ts::kUnprivilegedId, ts::kUnprivilegedId), 0);
    if (!ts::AsUnprivileged(run, &failure)) GTEST_SKIP() << "cannot drop to an unprivileged user";
  }
  chmod((dir / "proj").c_str(), 0755);
  EXPECT_EQ(failure, "");
  EXPECT_EQ(Held(dir / "proj/build/rel.img"), "second");
  EXPECT_EQ(Held(dir / "proj/build/sub/rel.img"), "second");
  EXPECT_EQ(Held(dir / "proj/build/rel2.img"), "second");
  EXPECT_EQ(Held(dir / "proj/build/fd.img"), "second");
  EXPECT_EQ(ts::EntryNames(dir / "proj/build"), (std::vector<std::string>{"fd.img", "rel.img", "rel2.img", "sub"}));
}

/* The output's folder renamed while the output is open, and a new folder
** made under the old name: the temporary file stays in the renamed
** folder, where the abandon, a failed commit and an interrupt remove it
** and the earlier output stays whole, and where a commit puts the new
** file.  The new folder is never touched. */
TEST(OutFileHeld, AFolderRenamedWhileOpenKeepsItsTemporaryFile) {
  enum End { kAbandon, kFailedCommit, kCommit, kSignal };
  const struct {
    const char *what;
    End end;
    const char *after; /* moved/out's text after */
  } cases[] = {
      {"abandoned", kAbandon, "old"},
      {"a failed commit", kFailedCommit, "old"},
      {"committed", kCommit, "new"},
      {"interrupted", kSignal, "old"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ts::TempDir dir;
    fs::create_directory(dir / "out");
    ts::WriteFile(dir / "out/o", std::string("old"));
    auto run = [&]() -> bool {
      of_File f;
      int err = 0;
      if (!of_Open(&f, (dir / "out/o").c_str(), &err)) return false;
      fputs("new", f.fp);
      fflush(f.fp);
      fs::rename(dir / "out", dir / "moved");
      fs::create_directory(dir / "out");
      ts::WriteFile(dir / "out/o", std::string("someone else's"));
      if (c.end == kSignal) raise(SIGTERM);
      if (c.end == kAbandon) of_Abandon(&f);
      if (c.end == kFailedCommit) {
        errno = 0;
        fgetc(f.fp); /* a write-only stream: sets the error flag */
        return !of_Commit(&f, &err) && !of_IsLive(&f) && f.held == 0;
      }
      if (c.end == kCommit) return of_Commit(&f, &err) && f.held == 0;
      return f.held == 0 && !of_IsLive(&f);
    };
    if (c.end == kSignal) {
      fflush(nullptr);
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        signal(SIGTERM, SIG_DFL);
        ts::InForkedCopy([&] { run(); });
        _exit(0);
      }
      int status = 0;
      waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "the copy ended with " << ts::EndText(status);
    } else {
      EXPECT_TRUE(run());
    }
    EXPECT_EQ(ts::EntryNames(dir / "moved"), std::vector<std::string>{"o"});
    EXPECT_EQ(Held(dir / "moved/o"), c.after);
    EXPECT_EQ(ts::EntryNames(dir / "out"), std::vector<std::string>{"o"});
    EXPECT_EQ(Held(dir / "out/o"), "someone else's");
  }
}

/* Every link of a name counts, those among its folders with those of its
** chain: a loop among the folders and a chain of 41 links to a folder
** fail with ELOOP at once, as the kernel's walk does, and a chain of 40
** is followed.  Links of /proc count too: a chain of 38 to
** /proc/self/root/... is 40 with self and root, one of 39 is 41, and so
** for a chain whose end is /proc/self/fd/N.  Run in
** a copy of the test that an alarm ends, so a walk that regressed into
** a loop fails instead of hanging. */
TEST(OutFileHeld, LinksAmongTheFoldersCountTowardsTheLimit) {
  ts::TempDir dir;
  fs::create_directory(dir / "real");
  fs::create_symlink("loop2", dir / "loop1");
  fs::create_symlink("loop1", dir / "loop2");
  fs::create_symlink("real", dir / "c1");
  for (int i = 2; i <= 41; i++) fs::create_symlink("c" + std::to_string(i - 1), dir / ("c" + std::to_string(i)));
  /* The chain's end is a link too: 39 to the folder, then one at the end. */
  fs::create_symlink("../real/end", dir / "real/last");
  fs::create_symlink("/proc/self/root" + (dir / "real").string(), dir / "p1");
  for (int i = 2; i <= 39; i++) fs::create_symlink("p" + std::to_string(i - 1), dir / ("p" + std::to_string(i)));
  /* A chain that ends at an open-file entry: the entry is one more link,
  ** and so is self (f38 is 40 in all, f39 41).  The descriptor is the
  ** child's too, which forks with it open. */
  int open3 = open((dir / "real/open").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(open3, 0);
  fs::create_symlink("/proc/self/fd/" + std::to_string(open3), dir / "f1");
  for (int i = 2; i <= 39; i++) fs::create_symlink("f" + std::to_string(i - 1), dir / ("f" + std::to_string(i)));
  const struct {
    const char *name;
    const char *said;
  } cases[] = {
      {"loop1/out.img", "ELOOP"},
      {"c41/out.img", "ELOOP"},
      {"c40/out.img", "ok"},
      {"c39/last", "ok"},
      {"c40/last", "ELOOP"},
      {"p38/out.img", "ok"},
      {"p39/out.img", "ELOOP"},
      {"f38", "ok"},
      {"f39", "ELOOP"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    fs::path name = dir / c.name;
    int fd = open(name.c_str(), O_WRONLY | O_CREAT, 0666);
    int kernelErr = errno;
    if (fd >= 0) close(fd);
    ASSERT_EQ(fd >= 0 ? "ok" : strerrorname_np(kernelErr), std::string(c.said));
    std::string said;
    bool alarmed = false;
    ASSERT_TRUE(ts::ForkWithAlarm(
        10,
        [&] {
          int err = 0;
          std::string out = of_WriteFile(name.c_str(), "x", 1, &err) == OF_WRITTEN ? "ok" : strerrorname_np(err);
          of_Key key;
          out += of_KeyOf(name.c_str(), &key) ? " ok" : std::string(" ") + strerrorname_np(errno);
          std::string base;
          int held = of_HoldFolder(name.c_str(), &base);
          out += held >= 0 || errno != ELOOP ? " held" : " ELOOP";
          if (held >= 0) close(held);
          return out;
        },
        &said, &alarmed));
    ASSERT_FALSE(alarmed) << "the walk did not end";
    std::string want = c.said;
    std::string held = want == "ELOOP" && std::string(c.name).find("out.img") != std::string::npos ? "ELOOP" : "held";
    EXPECT_EQ(said, want + " " + want + " " + held);
  }
  close(open3);
  EXPECT_TRUE(fs::is_symlink(dir / "loop1"));
  EXPECT_EQ(ts::EntryNames(dir / "real"), (std::vector<std::string>{"end", "last", "open", "out.img"}));
}

/* Each output holds one folder from its open to its commit or abandon
** and none after; a failed open, a key, a question and a held folder
** given back leave none either, through a link of /proc (an open
** folder's entry) as by a path.  Many of each keep the count of the
** process's descriptors where it was. */
TEST(OutFileHeld, NoDescriptorOutlivesItsOutput) {
  ts::TempDir dir;
  fs::create_directory(dir / "sub");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0666), 0);
  ts::WriteFile(dir / "swapped", std::string("x"));
  fs::create_symlink("l2", dir / "l1");
  fs::create_symlink("l1", dir / "l2");
  auto count = [] {
    auto all = fs::directory_iterator("/proc/self/fd");
    return std::distance(fs::begin(all), fs::end(all));
  };
  std::string d = dir.path().string() + "/";
  /* The folder by its open-file entry, as a link of /proc is jumped. */
  int folder = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  std::string e = "/proc/self/fd/" + std::to_string(folder);
  const auto before = count();
  for (int i = 0; i < 50; i++) {
    of_File f;
    int err;
    EXPECT_EQ(of_WriteFile((e + "/p").c_str(), "p", 1, &err), OF_WRITTEN);
    for (const std::string &bad : {e, e + "/sub", e + "/no/x", "/proc/self/fd/" + std::to_string(folder + 900)})
      EXPECT_FALSE(of_Open(&f, bad.c_str(), &err)) << bad;
    EXPECT_EQ(of_WriteFile((d + "a").c_str(), "a", 1, &err), OF_WRITTEN);
    ASSERT_TRUE(of_OpenUpdate(&f, (d + "a").c_str(), &err));
    of_Abandon(&f);
    ASSERT_TRUE(of_Open(&f, (d + "b").c_str(), &err));
    fgetc(f.fp);
    EXPECT_FALSE(of_Commit(&f, &err));
    for (const char *bad : {"no/such/x", "sub", "l1/x", "l1", "a/x", ""})
      EXPECT_FALSE(of_Open(&f, (d + bad).c_str(), &err)) << bad;
    EXPECT_FALSE(of_OpenAs(&f, (d + "fifo").c_str(), OF_NOWAIT, &err));
    {
      int rd = open((d + "fifo").c_str(), O_RDONLY | O_NONBLOCK);
      BeforeOpen hook([&](int, const char *) { fs::rename(dir / "swapped", dir / "fifo"); });
      EXPECT_FALSE(of_OpenAs(&f, (d + "fifo").c_str(), OF_NOWAIT, &err));
      EXPECT_EQ(err, EACCES);
      close(rd);
      fs::rename(dir / "fifo", dir / "swapped");
      ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0666), 0);
    }
    of_Key key;
    of_KeyOf((d + "new").c_str(), &key);
    of_KeyOf((d + "no/such/x").c_str(), &key);
    of_Replaces((d + "a").c_str());
    of_IsInput((d + "a").c_str());
    std::string base;
    int held = of_HoldFolder((d + "sub/x").c_str(), &base);
    ASSERT_GE(held, 0);
    close(held);
    EXPECT_EQ(of_HoldFolder((d + "l1/x").c_str(), &base), -1);
    of_KeyOf((e + "/no/x").c_str(), &key);
    held = of_HoldFolder((e + "/sub/x").c_str(), &base);
    ASSERT_GE(held, 0);
    close(held);
  }
  EXPECT_EQ(count(), before);
  close(folder);
  EXPECT_EQ(ts::EntryNames(dir.path()), (std::vector<std::string>{"a", "fifo", "l1", "l2", "p", "sub", "swapped"}));
}

}  // namespace held_test
