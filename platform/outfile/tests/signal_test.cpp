/*
** Signals: a process ended by SIGINT, SIGTERM or SIGHUP, by a closed
** pipe (SIGPIPE) or by the file size limit (SIGXFSZ) while several outputs
** are open leaves no temporary file and every earlier output as it was,
** and still ends by that signal (or with its tool's status).  Each case
** runs in a child process made by fork, which signals itself or brings
** the signal about as a run would.
*/
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "outfile/outfile.h"
#include "testsupport/child.h"
#include "testsupport/outputs.h"
#include "testsupport/testsupport.h"

namespace outfile_signal_test {

namespace fs = std::filesystem;

std::string Slurp(const fs::path &p) {
  std::vector<uint8_t> b = ts::ReadFile(p);
  return std::string(b.begin(), b.end());
}

/* The hook's record, in the child: which signal came, and whether the
** first output's temporary file was still live when the hook ran. */
of_File *gWatched;
int gHookFd = -1;

int RecordingHook(int sig) {
  char line[2] = {(char)('0' + sig % 10), of_IsLive(gWatched) ? 'L' : '-'};
  if (write(gHookFd, line, 2) != 2) return 99;
  return sig == SIGINT ? 20 : -1;
}

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};

/* SIGPIPE or SIGXFSZ as a run meets them: a write to a pipe nobody
** reads, an output grown past the file size limit. */
void Provoke(int sig, of_File *out) {
  if (sig == SIGPIPE) {
    int ends[2];
    if (pipe(ends) != 0) return;
    close(ends[0]);
    (void)!write(ends[1], "x", 1);
  } else if (sig == SIGXFSZ) {
    struct rlimit r;
    getrlimit(RLIMIT_FSIZE, &r);
    r.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &r);
    fputs(std::string(100, 'x').c_str(), out->fp);
    fflush(out->fp);
  }
}

/* In the child: opens four outputs (a new file, a replaced file, one
** through a link to a file and one through a link to a file not made
** yet), writes part of each, then signals itself or, when
** `provoke`, meets the signal in a write. */
[[noreturn]] void ChildRun(const fs::path &dir, int sig, bool hook, bool provoke) {
  for (int s : kSignals) signal(s, SIG_DFL);
  struct rlimit noCore = {0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  static of_File out[4];
  const char *names[4] = {"new.bin", "old.bin", "link", "ahead"};
  int err;
  for (int i = 0; i < 4; i++) {
    if (!of_Open(&out[i], (dir / names[i]).c_str(), &err)) _exit(90 + i);
    fputs("partial", out[i].fp);
    fflush(out[i].fp);
  }
  if (hook) {
    gWatched = &out[0];
    of_CatchSignals(RecordingHook);
  }
  if (provoke) Provoke(sig, &out[0]);
  else raise(sig);
  _exit(99);
}

/* Runs ChildRun in a child; the exit status, or 1000 + the signal that
** ended it. */
int RunChild(const fs::path &dir, int sig, bool hook, bool provoke) {
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) ChildRun(dir, sig, hook, provoke);
  int st = 0;
  if (pid < 0 || waitpid(pid, &st, 0) != pid) return -1;
  return WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 1000 + WTERMSIG(st) : -1;
}

struct Case {
  int sig;
  bool hook;
  int status;   /* what the child ends with */
  bool provoke; /* met in a write rather than raised */
};

TEST(OutFileSignal, ASignalRemovesEveryTemporaryAndEndsTheProcessAsItWould) {
  const Case cases[] = {
    {SIGINT, false, 1000 + SIGINT, false},  {SIGTERM, false, 1000 + SIGTERM, false},
    {SIGHUP, false, 1000 + SIGHUP, false},  {SIGPIPE, false, 1000 + SIGPIPE, false},
    {SIGXFSZ, false, 1000 + SIGXFSZ, false}, {SIGINT, true, 20, false},
    {SIGTERM, true, 1000 + SIGTERM, false}, {SIGPIPE, false, 1000 + SIGPIPE, true},
    {SIGXFSZ, false, 1000 + SIGXFSZ, true}, {SIGPIPE, true, 1000 + SIGPIPE, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.sig)) + (c.hook ? " with a hook" : "") + (c.provoke ? ", met" : ""));
    ts::TempDir dir, side;
    ts::WriteFile(dir / "old.bin", std::string("earlier"));
    fs::create_directory(dir / "real");
    ts::WriteFile(dir / "real" / "target", std::string("target"));
    fs::create_symlink(dir / "real" / "target", dir / "link");
    fs::create_symlink("real/later", dir / "ahead");
    fs::path record = side / "hook";
    gHookFd = open(record.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(gHookFd, 0);
    int status = RunChild(dir.path(), c.sig, c.hook, c.provoke);
    close(gHookFd);
    EXPECT_EQ(status, c.status) << "the child ended with " << ts::StatusText(status);
    EXPECT_EQ(ts::EntryNames(dir.path()), (std::vector<std::string>{"ahead", "link", "old.bin", "real"}));
    EXPECT_EQ(ts::EntryNames(dir / "real"), std::vector<std::string>{"target"});
    EXPECT_EQ(Slurp(dir / "old.bin"), "earlier");
    EXPECT_EQ(Slurp(dir / "real" / "target"), "target");
    std::string heard = c.hook ? std::string(1, (char)('0' + c.sig % 10)) + "L" : "";
    EXPECT_EQ(Slurp(record), heard);
  }
}

/* A signal the process ignores stays ignored: the run goes on and its
** outputs are committed. */
TEST(OutFileSignal, AnIgnoredSignalStaysIgnored) {
  for (int sig : kSignals) {
    SCOPED_TRACE(strsignal(sig));
    ts::TempDir dir;
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      signal(sig, SIG_IGN);
      of_File f;
      int err;
      if (!of_Open(&f, (dir / "out").c_str(), &err)) _exit(90);
      fputs("whole", f.fp);
      raise(sig);
      _exit(of_Commit(&f, &err) ? 0 : 91);
    }
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    EXPECT_TRUE(ts::EndedWithZero(st));
    EXPECT_EQ(Slurp(dir / "out"), "whole");
  }
}

}  // namespace outfile_signal_test
