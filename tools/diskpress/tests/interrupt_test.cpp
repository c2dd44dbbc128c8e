/*
** An interrupted diskpress run, or one whose listing's reader went away,
** leaves no temporary file beside its output and the earlier image as it
** was.
**
** The child is held in the middle of its run without any timing: its
** standard output is a pipe of one page that the test reads only until
** the temporary image appears.  The listing printed after that point is
** many pages long, so the child then blocks in a write with the
** temporary file live, and the signal finds it there.
*/
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/child.h"
#include "testsupport/outputs.h"
#include "testsupport/testsupport.h"

extern char **environ;

namespace diskpress_interrupt_test {

namespace fs = std::filesystem;

/* Starts `argv` with its standard output the write end of a new pipe
** (returned in *readEnd, one page large) and its signals at their
** defaults, whatever the test runner set. */
pid_t Spawn(std::vector<std::string> argv, int *readEnd) {
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) return -1;
  fcntl(p[0], F_SETPIPE_SZ, 4096);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, p[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigemptyset(&all);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&all, s);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<char *> args;
  for (std::string &a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(p[1]);
  *readEnd = p[0];
  return pid;
}

/* Reads the child's output until `seen` holds; false when it does not
** before the child's output ends or the wait limit passes. */
bool ReadUntil(int fd, const std::function<bool()> &seen) {
  fcntl(fd, F_SETFL, O_NONBLOCK);
  auto end = ts::Clock::now() + ts::kWaitLimit;
  char buf[4096];
  while (ts::Clock::now() < end) {
    if (seen()) return true;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n == 0) return seen();
    if (n < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TEST(DiskpressInterrupt, ASignalMidRunLeavesNoTemporaryAndTheEarlierImage) {
  ts::TempDir dir;
  /* Enough files that the listing printed once the image is open fills
  ** the pipe many times over. */
  fs::create_directory(dir / "big");
  for (int i = 0; i < 1500; i++)
    ts::WriteFile(dir / "big" / ("file-with-a-long-name-number-" + std::to_string(i) + ".bin"),
                  std::string(64, (char)i));
  fs::path out = dir / "out", image = out / "img.dat";
  std::string prog = ts::BuiltProgram("tools/diskpress/diskpress").string();
  for (bool earlier : {false, true}) {
    /* SIGPIPE comes as it does behind `| head`: the reader goes away and
    ** the listing's next write meets a pipe with no reader. */
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) {
      SCOPED_TRACE(std::string(strsignal(sig)) + (earlier ? ", over an earlier image" : ""));
      fs::remove_all(out);
      fs::create_directory(out);
      if (earlier) ts::WriteFile(image, std::string("earlier image"));
      size_t before = ts::EntryNames(out).size();
      int rd = -1;
      pid_t pid = Spawn({prog, "-z", "-o", image.string(), (dir / "big").string()}, &rd);
      ASSERT_GT(pid, 0);
      bool started = ReadUntil(rd, [&] { return ts::EntryNames(out).size() > before; });
      if (sig == SIGPIPE) {
        close(rd);
        rd = -1;
      } else {
        kill(pid, sig);
      }
      int st = 0;
      ASSERT_EQ(waitpid(pid, &st, 0), pid);
      if (rd >= 0) close(rd);
      EXPECT_TRUE(started) << "the temporary image never appeared";
      EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == sig) << "diskpress ended with " << ts::EndText(st);
      if (!earlier) {
        EXPECT_EQ(ts::EntryNames(out), std::vector<std::string>{});
      } else {
        EXPECT_EQ(ts::EntryNames(out), std::vector<std::string>{"img.dat"});
        std::vector<uint8_t> left = ts::ReadFile(image);
        EXPECT_EQ(std::string(left.begin(), left.end()), "earlier image");
      }
    }
  }
}

}  // namespace diskpress_interrupt_test
