/*
** Links of /proc: cwd, root and their kin lead where the kernel's jump
** through them leads, never where their text reads.  A removed working
** folder is not the folder of the name its text shows ("w (deleted)"),
** by whatever route the name comes into /proc; the root of a process in
** another mount namespace is that process's root, not the host's folder
** of the same path.  The walk, the held folder and the keys agree.
*/
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/mount.h>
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

#include "outfile/ofheld.h"
#include "outfile/ofkey.h"
#include "outfile/outfile.h"
#include "testsupport/child.h"
#include "testsupport/outputs.h"
#include "testsupport/testsupport.h"

namespace proclink_test {

namespace fs = std::filesystem;

namespace {

/* Runs `work` in a forked copy of this process that an alarm ends after
** 30 seconds: *said is what it answered, and the answer counts only when
** the copy ended normally with status 0 (else what ended it is added). */
void InChild(const std::function<std::string()> &work, std::string *said) {
  int status = 0;
  bool forked = ts::ForkAndRead(
      [&](int fd) {
        alarm(30);
        std::string out = work();
        ssize_t n = write(fd, out.data(), out.size());
        _exit(n == (ssize_t)out.size() ? 0 : 1);
      },
      said, &status);
  if (!forked) *said = "no child could be made";
  if (forked && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
    *said += "the child ended with status " + std::to_string(status);
}

/* What writing `text` to `name` gave: "written", or the errno's name. */
std::string Put(const std::string &name, const char *text) {
  int err = 0;
  if (of_WriteFile(name.c_str(), text, strlen(text), &err) == OF_WRITTEN) return "written";
  return strerrorname_np(err);
}

/* What the walk makes of `name`, a file in the folder `want` (its
** status) by the kernel's jump: the held folder and the key of the
** missing end must both be that folder's; else what differs. */
std::string WalkAgrees(const std::string &name, const struct stat &want) {
  std::string failed, base;
  int held = of_HoldFolder(name.c_str(), &base);
  struct stat st;
  if (held < 0 || fstat(held, &st) != 0 || st.st_dev != want.st_dev || st.st_ino != want.st_ino || base != "out.img")
    failed += name + ": another folder held\n";
  if (held >= 0) close(held);
  of_Key key;
  if (!of_KeyOf(name.c_str(), &key) || key.dev != want.st_dev || key.ino != want.st_ino || key.last != "out.img")
    failed += name + ": keyed as another folder's\n";
  return failed;
}

}  // namespace

/* The writer's working folder S/w in a shared sticky folder is removed,
** and another user's folder `w (deleted)` stands beside where it stood:
** the text /proc/self/cwd reads.  Every name of the working folder
** through /proc fails as `>` fails there (ENOENT), and the held folder
** and the key are the removed folder (a folder missing there is keyed
** as missing, not as theirs of that name): through /proc itself, a link
** to /proc and a bind mount of /proc, whose path does not say /proc.  A
** name that climbs out of it by ".." reaches the shared folder, as the
** kernel's walk does, its text names the file written, and its key is
** that of the shared folder's file, a missing folder on its way too.
** The link itself names a folder (EISDIR), and nothing is made at the
** name its text shows when nothing stands there. */
TEST(OutFileProcLinks, ARemovedWorkingFolderIsNotTheFolderItsTextNames) {
  ts::TempDir dir;
  fs::path shared = dir / "S", other = shared / "w (deleted)";
  fs::create_directories(shared / "w");
  fs::create_directories(shared / "w2");
  chmod(shared.c_str(), 01777);
  fs::create_directories(other / "sub");
  chmod(other.c_str(), 0777);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(other.c_str(), 4242, 4242), 0);
  }
  fs::create_directory_symlink("/proc", dir / "p");
  fs::create_directory(dir / "bp");
  bool root = geteuid() == 0;
  std::string said;
  InChild(
      [&]() -> std::string {
        std::string failed;
        struct stat cwd;
        if (chdir((shared / "w").c_str()) != 0 || stat(".", &cwd) != 0) return "cannot enter the folder";
        if (rmdir((shared / "w").c_str()) != 0) return "cannot remove the folder";
        std::string pid = std::to_string(getpid()), tid = std::to_string(gettid());
        std::vector<std::string> names = {"/proc/self/cwd/out.img", "/proc/thread-self/cwd/out.img",
                                          "/proc/" + pid + "/cwd/out.img",
                                          "/proc/" + pid + "/task/" + tid + "/cwd/out.img",
                                          (dir / "p/self/cwd/out.img").string()};
        /* /proc bound where nothing in the path says so: in a mount
        ** namespace of the child's own, which ends with it. */
        if (root) {
          if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
              mount("/proc", (dir / "bp").c_str(), nullptr, MS_BIND, nullptr) != 0)
            return "cannot bind /proc";
          names.push_back((dir / "bp/self/cwd/out.img").string());
        }
        for (const std::string &name : names) {
          std::string got = Put(name, "x");
          if (got != "ENOENT") failed += name + ": " + got + "\n";
          failed += WalkAgrees(name, cwd);
        }
        /* A folder missing in the removed folder is missing, though
        ** there is one of its name where the link's text points. */
        of_Key key;
        struct stat theirs;
        if (stat((other / "sub").c_str(), &theirs) != 0) return failed + "their folder is gone";
        if (!of_KeyOf("/proc/self/cwd/sub/out.img", &key) || key.ino == theirs.st_ino)
          failed += "/proc/self/cwd/sub/out.img: keyed in their folder\n";
        /* A name that climbs out of a missing folder is keyed by where
        ** it ends, climbing from the removed folder, not from /proc. */
        of_Key there;
        if (!of_KeyOf("/proc/self/cwd/../nothere/../up2.img", &key) ||
            !of_KeyOf((shared / "up2.img").c_str(), &there) || !(key == there))
          failed += "/proc/self/cwd/../nothere/../up2.img: keyed elsewhere than S/up2.img\n";
        /* The link itself is a folder, removed or not: refused, and
        ** nothing made at the name its text shows. */
        std::string got = Put("/proc/self/cwd", "x");
        if (got != "EISDIR") failed += "/proc/self/cwd: " + got + "\n";
        if (chdir((shared / "w2").c_str()) != 0 || rmdir((shared / "w2").c_str()) != 0)
          return failed + "cannot remove the second folder";
        got = Put("/proc/self/cwd", "x");
        if (got != "EISDIR") failed += "/proc/self/cwd, nothing at its text: " + got + "\n";
        of_File f;
        int err = 0;
        if (!of_Open(&f, "/proc/self/cwd/../up.img", &err)) return failed + "up.img not opened";
        std::string text = f.path;
        if (!of_Commit(&f, &err)) return failed + "up.img not committed";
        struct stat byText, made;
        if (stat(text.c_str(), &byText) != 0 || stat((shared / "up.img").c_str(), &made) != 0 ||
            byText.st_ino != made.st_ino)
          failed += "up.img is named " + text + ", which is not the file written\n";
        return failed;
      },
      &said);
  EXPECT_EQ(said, "");
  EXPECT_EQ(ts::EntryNames(other), std::vector<std::string>{"sub"});
  EXPECT_EQ(ts::EntryNames(other / "sub"), std::vector<std::string>{});
  EXPECT_EQ(ts::EntryNames(shared), (std::vector<std::string>{"up.img", "w (deleted)"}));
}

/* A process chrooted to a tmpfs of its own in its own mount namespace:
** /proc/PID/root/out.img is made and replaced in that root, where `>`
** puts it, and the host's folder below the mount, which the link's text
** names, is never written; the root itself is a folder (EISDIR).  A name
** that climbs from a folder of that root past the root itself goes where
** the kernel's ".." goes, and its text names the file made there. */
TEST(OutFileProcLinks, AnotherMountNamespacesRootIsWrittenThroughItsLink) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a process a mount namespace and a root of its own";
  ts::TempDir dir;
  fs::path box = dir / "box";
  fs::create_directory(box);
  int ready[2], done[2], told[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  ASSERT_EQ(pipe(told), 0);
  fflush(nullptr);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ts::InForkedCopy([&] {
      alarm(30);
      close(ready[0]);
      close(done[1]);
      close(told[0]);
      if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          mount("ts-box", box.c_str(), "tmpfs", 0, "mode=0755,size=1m") != 0 || chroot(box.c_str()) != 0 ||
          chdir("/") != 0 || mkdir("/sub", 0755) != 0)
        _exit(77);
      char b = 'r';
      if (write(ready[1], &b, 1) != 1 || read(done[0], &b, 1) != 1) _exit(78);
      std::string in;
      for (const fs::directory_entry &e : fs::directory_iterator("/")) {
        if (e.path() == "/sub") continue;
        std::vector<uint8_t> bytes = ts::ReadFile(e.path());
        in += e.path().filename().string() + "=" + std::string(bytes.begin(), bytes.end()) + ";";
      }
      _exit(write(told[1], in.data(), in.size()) == (ssize_t)in.size() ? 0 : 79);
    });
  }
  close(ready[1]);
  close(done[0]);
  close(told[1]);
  char b;
  bool started = read(ready[0], &b, 1) == 1;
  std::string root = "/proc/" + std::to_string(pid) + "/root";
  std::vector<std::string> got;
  struct stat inside{}, held{};
  std::string climbed;
  struct stat byText{};
  if (started) {
    /* Up from a folder of that root and past it: where the kernel's ".."
    ** leads from the mount's root, the host folder above the mount point,
    ** and the text of the name says so. */
    of_File f;
    int err = 0;
    if (of_Open(&f, (root + "/sub/../../up.img").c_str(), &err)) {
      climbed = f.path;
      fputs("up", f.fp);
      if (!of_Commit(&f, &err)) climbed = "not committed";
      /* The text names the process's root: asked while it lives. */
      stat(climbed.c_str(), &byText);
    }
    got = {Put(root + "/out.img", "first"), Put(root + "/out.img", "inside"), Put(root, "x")};
    std::string base;
    int fd = of_HoldFolder((root + "/out.img").c_str(), &base);
    if (fd >= 0) fstat(fd, &held), close(fd);
    stat(root.c_str(), &inside);
  }
  (void)!write(done[1], "d", 1);
  close(done[1]);
  close(ready[0]);
  std::string in;
  int status = 0;
  ts::ReadToEndAndWait(told[0], pid, &in, &status);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace could be made";
  ASSERT_TRUE(ts::EndedWithZero(status));
  EXPECT_EQ(got, (std::vector<std::string>{"written", "written", "EISDIR"}));
  EXPECT_EQ(in, "out.img=inside;");
  EXPECT_TRUE(held.st_dev == inside.st_dev && held.st_ino == inside.st_ino);
  EXPECT_EQ(ts::EntryNames(box), std::vector<std::string>{});
  struct stat up;
  ASSERT_EQ(stat((dir / "up.img").c_str(), &up), 0);
  EXPECT_TRUE(byText.st_ino == up.st_ino && byText.st_dev == up.st_dev) << climbed;
}

/* A link of /proc whose text names the very folder it leads to gives
** that text to the output's name, as messages show it: the working
** folder by /proc/self/cwd and /proc/thread-self/cwd, a folder open on a
** descriptor by its entry; the file is made there. */
TEST(OutFileProcLinks, AFolderThatStandsIsNamedByItsPath) {
  ts::TempDir dir;
  fs::create_directory(dir / "w");
  std::string said;
  InChild(
      [&]() -> std::string {
        if (chdir((dir / "w").c_str()) != 0) return "cannot enter the folder";
        int open = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (open < 0) return "cannot open the folder";
        const struct {
          std::string name, path;
        } cases[] = {
            {"/proc/self/cwd/a.img", (dir / "w/a.img").string()},
            {"/proc/thread-self/cwd/b.img", (dir / "w/b.img").string()},
            {"/proc/self/fd/" + std::to_string(open) + "/c.img", (dir / "c.img").string()},
        };
        std::string failed;
        for (const auto &c : cases) {
          of_File f;
          int err = 0;
          if (!of_Open(&f, c.name.c_str(), &err)) {
            failed += c.name + ": " + strerrorname_np(err) + "\n";
            continue;
          }
          if (f.path != c.path) failed += c.name + " is named " + f.path + "\n";
          if (!of_Commit(&f, &err) || !fs::is_regular_file(c.path)) failed += c.name + ": not made\n";
        }
        close(open);
        return failed;
      },
      &said);
  EXPECT_EQ(said, "");
}

/* A link on a file system without a device of its own (tmpfs, whose
** device number has major 0, as the process file system's has) is no
** link of /proc: it is followed by its text, under the kit's rules,
** whether the name comes there directly or through /proc/self/cwd.  A
** link at the end to a file replaces the file and stays; another
** user's link in the shared sticky folder stops the chain (EACCES) even
** when the writer's own link leads to it; a missing file in a folder
** named fd is made, there as on a disc: only a table of open files
** answers EBADF. */
TEST(OutFileProcLinks, ALinkOnAFileSystemWithoutADeviceIsFollowedByItsText) {
  ts::TempDir dir;
  fs::create_directory(dir / "fd");
  EXPECT_EQ(Put((dir / "fd/new.img").string(), "x"), "written");
  if (geteuid() != 0) GTEST_SKIP() << "only root may mount a tmpfs in a mount namespace of the test's own";
  fs::path t = dir / "t";
  fs::create_directory(t);
  std::string said;
  InChild(
      [&]() -> std::string {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("ts-shared", t.c_str(), "tmpfs", 0, "mode=1777,size=1m") != 0)
          return "cannot mount a tmpfs";
        if (mkdir((t / "real").c_str(), 0755) != 0 || mkdir((t / "fd").c_str(), 0755) != 0 ||
            symlink("real/f", (t / "own").c_str()) != 0 || symlink("real/f", (t / "theirs").c_str()) != 0 ||
            lchown((t / "theirs").c_str(), 4242, 4242) != 0 || symlink("theirs", (t / "mine").c_str()) != 0 ||
            chdir(t.c_str()) != 0)
          return "cannot lay out the tmpfs";
        ts::WriteFile(t / "real/f", std::string("old"));
        std::string failed;
        for (const std::string &via : {t.string(), std::string("/proc/self/cwd")}) {
          struct stat was, now;
          if (stat((t / "real/f").c_str(), &was) != 0) return failed + "no file";
          std::string got = Put(via + "/own", "new");
          if (got != "written" || stat((t / "real/f").c_str(), &now) != 0 || now.st_ino == was.st_ino)
            failed += via + "/own: " + got + ", not replaced\n";
          got = Put(via + "/mine", "theirs");
          if (got != "EACCES") failed += via + "/mine: " + got + "\n";
          got = Put(via + "/fd/new.img", "x");
          if (got != "written") failed += via + "/fd/new.img: " + got + "\n";
        }
        std::vector<uint8_t> bytes = ts::ReadFile(t / "real/f");
        if (std::string(bytes.begin(), bytes.end()) != "new") failed += "the file does not hold the last write\n";
        if (!fs::is_symlink(t / "own")) failed += "the link was replaced\n";
        return failed;
      },
      &said);
  EXPECT_EQ(said, "");
}

/* A link of /proc to a file at the end of the name is that file, as
** the kernel's jump reaches it: a file mapped into memory and removed,
** named by its entry of /proc/self/map_files, is written in place, and
** nothing is made at the name its text shows ("m (deleted)"). */
TEST(OutFileProcLinks, ALinkToAFileIsThatFileWrittenInPlace) {
  ts::TempDir dir;
  fs::path m = dir / "m";
  ts::WriteFile(m, std::string("old contents"));
  int fd = open(m.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  long page = sysconf(_SC_PAGESIZE);
  void *map = mmap(nullptr, (size_t)page, PROT_READ, MAP_SHARED, fd, 0);
  ASSERT_NE(map, MAP_FAILED);
  fs::remove(m);
  char entry[64];
  snprintf(entry, sizeof entry, "/proc/self/map_files/%lx-%lx", (unsigned long)map, (unsigned long)map + page);
  int probe = open(entry, O_RDONLY | O_CLOEXEC);
  if (probe < 0) {
    munmap(map, (size_t)page);
    close(fd);
    GTEST_SKIP() << "the mapped files' entries are out of reach: " << strerror(errno);
  }
  close(probe);
  std::string got = Put(entry, "new");
  munmap(map, (size_t)page);
  char buf[32] = {};
  ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
  close(fd);
  EXPECT_EQ(got, "written");
  EXPECT_EQ(std::string(buf, n > 0 ? (size_t)n : 0), "new");
  EXPECT_EQ(ts::EntryNames(dir.path()), std::vector<std::string>{});
}

}  // namespace proclink_test
