// The standard-output check every program installs: in a child process
// whose standard output is full, closed or a pipe nobody reads, what was
// printed is found lost at exit (status 1 and the reason on standard
// error), a failing status is kept, a closed descriptor 1 is never given
// to a file the program opens, and a run that printed nothing is not
// failed.
#include "platform/stdoutcheck.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "testsupport/testsupport.h"

namespace stdoutcheck_test {
namespace {

enum class Out { Full, Closed, DeadPipe, File };

struct Ended {
  int status = -1;
  std::string err;
};

/* Runs `body` in a child with standard output as `out` (File: dir/out)
** and standard error in dir/err, or closed when `errClosed`; the child
** installs the check first and ends with exit(body()). */
Ended RunChild(const ts::TempDir &dir, Out out, const std::function<int()> &body, bool errClosed = false) {
  std::string errName = (dir / "err").string(), outName = (dir / "out").string();
  /* The pipe's reading end is closed before the fork: were it open in the
  ** parent until after it, a child quick to exit could write into it. */
  int p[2] = {-1, -1};
  if (out == Out::DeadPipe && pipe(p) != 0) return {};
  if (p[0] >= 0) close(p[0]);
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int e = open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(e, 2);
    close(e);
    if (errClosed) close(2);
    if (out == Out::Closed) {
      close(1);
    } else if (out == Out::DeadPipe) {
      signal(SIGPIPE, SIG_IGN);
      dup2(p[1], 1);
      close(p[1]);
    } else {
      int o = open(out == Out::Full ? "/dev/full" : outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(o, 1);
      close(o);
    }
    so_CheckStandardOutput();
    exit(body());
  }
  if (p[1] >= 0) close(p[1]);
  Ended r;
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  std::vector<uint8_t> b = ts::ReadFile(errName);
  r.err.assign(b.begin(), b.end());
  return r;
}

int PrintShort() {
  printf("a short line\n");
  return 0;
}

/* More than the stream's buffer holds: the failing write happens before
** exit, and the C library drops what it could not write. */
int PrintLong() {
  for (int i = 0; i < 4000; i++) printf("line %d of a long listing\n", i);
  return 0;
}

TEST(StdoutCheck, WhatCouldNotBeWrittenFailsTheRunWithItsReason) {
  struct Case {
    const char *what;
    Out out;
    int (*body)();
    const char *reason;
  } cases[] = {
      {"full, at the final flush", Out::Full, PrintShort, "No space left on device"},
      {"full, before exit", Out::Full, PrintLong, "No space left on device"},
      {"closed, at the final flush", Out::Closed, PrintShort, "Bad file descriptor"},
      {"closed, before exit", Out::Closed, PrintLong, "Bad file descriptor"},
      {"a pipe nobody reads, at the final flush", Out::DeadPipe, PrintShort, "Broken pipe"},
      {"a pipe nobody reads, before exit", Out::DeadPipe, PrintLong, "Broken pipe"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ts::TempDir dir;
    Ended r = RunChild(dir, c.out, c.body);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(": standard output could not be written: " + std::string(c.reason) + "\n"), std::string::npos)
        << r.err;
  }
}

TEST(StdoutCheck, AWorkingStandardOutputAndANothingPrintedPass) {
  ts::TempDir dir;
  Ended r = RunChild(dir, Out::File, PrintLong);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  size_t size = 0;
  for (int i = 0; i < 4000; i++) size += std::to_string(i).size() + 24;
  EXPECT_EQ(ts::ReadFile(dir / "out").size(), size);
  for (Out out : {Out::Closed, Out::Full, Out::DeadPipe}) {
    r = RunChild(dir, out, [] { return 0; });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
  }
}

TEST(StdoutCheck, AFailingRunKeepsItsStatus) {
  ts::TempDir dir;
  Ended r = RunChild(dir, Out::Full, [] {
    PrintShort();
    return 10;
  });
  EXPECT_EQ(r.status, 10);
  EXPECT_NE(r.err.find("standard output could not be written: No space left on device\n"), std::string::npos) << r.err;
}

// With descriptor 1 closed, the first file the program opens would get
// it, and what the program prints would land in that file.
TEST(StdoutCheck, AClosedStandardOutputIsNeverAFileTheProgramOpens) {
  ts::TempDir dir;
  std::string name = (dir / "data").string();
  Ended r = RunChild(dir, Out::Closed, [name] {
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    printf("printed text\n");
    fflush(stdout);
    bool wrote = fd != 1 && write(fd, "data\n", 5) == 5 && close(fd) == 0;
    return wrote ? 0 : 7;
  });
  EXPECT_EQ(r.status, 1) << r.err;
  std::vector<uint8_t> b = ts::ReadFile(name);
  EXPECT_EQ(std::string(b.begin(), b.end()), "data\n");
  EXPECT_NE(r.err.find("standard output could not be written: Bad file descriptor\n"), std::string::npos) << r.err;
}

// With descriptor 2 closed, the first file the program opens would get
// it, and the program's messages would land in that file; the messages
// are lost instead, and the run's status is its own.
TEST(StdoutCheck, AClosedStandardErrorIsNeverAFileTheProgramOpens) {
  ts::TempDir dir;
  std::string name = (dir / "data").string();
  Ended r = RunChild(
      dir, Out::File,
      [name] {
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        fprintf(stderr, "a message\n");
        bool wrote = fd != 2 && write(fd, "data\n", 5) == 5 && close(fd) == 0;
        return wrote ? 0 : 7;
      },
      true);
  EXPECT_EQ(r.status, 0);
  std::vector<uint8_t> b = ts::ReadFile(name);
  EXPECT_EQ(std::string(b.begin(), b.end()), "data\n");
}

}  // namespace
}  // namespace stdoutcheck_test
