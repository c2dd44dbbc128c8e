/*
** A program whose standard output cannot be written ends with status 1
** and says so on standard error (platform/stdoutcheck.h): standard output
** on /dev/full, closed (`>&-`), and a pipe whose reader is gone with
** SIGPIPE ignored.  A file the run writes is the same in every case: with
** descriptor 1 closed, a file the program opens must not get that number
** and with it the program's printed text.  One check for every program;
** each test gives the rows of its programs.
*/
#ifndef TESTSUPPORT_STDOUTFAIL_H
#define TESTSUPPORT_STDOUTFAIL_H

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "testsupport/child.h"
#include "testsupport/soleoutput.h"
#include "testsupport/testsupport.h"

namespace ts {

struct StdoutFailCase {
  std::string what;
  /* Writes the run's inputs in the folder. */
  std::function<void(const std::filesystem::path &dir)> setup;
  /* A shell command run in the folder that prints on standard output. */
  std::string command;
  /* A file the run writes, compared across the cases ("" for none). */
  std::string output;
  /* The run's status when standard output takes everything: a run that
  ** fails anyway keeps its own status. */
  int status = 0;
};

/* Runs `command` in `dir` through the shell with standard output on a
** pipe whose read end is already closed, SIGPIPE ignored (inherited
** through exec), standard error in dir/.err; answers the exit status. */
inline int RunIntoClosedPipe(const std::filesystem::path &dir, const std::string &command) {
  int p[2];
  if (pipe(p) != 0) return -1;
  close(p[0]);
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGPIPE, SIG_IGN);
    dup2(p[1], 1);
    close(p[1]);
    std::string run = "cd '" + dir.string() + "' && { " + command + "; } 2>.err";
    execl("/bin/sh", "sh", "-c", run.c_str(), (char *)nullptr);
    _exit(127);
  }
  close(p[1]);
  int status = -1;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

inline void CheckStdoutFailure(const StdoutFailCase &c) {
  SCOPED_TRACE(c.what);
  std::string want;
  {
    TempDir d;
    c.setup(d.path());
    RunRedirected(d.path(), c.command, ">.said");
    ASSERT_EQ(SoleOutputText(d / ".rc"), std::to_string(c.status) + "\n") << SoleOutputText(d / ".err");
    ASSERT_NE(SoleOutputText(d / ".said"), "") << "the run prints nothing on standard output";
    ASSERT_EQ(SoleOutputText(d / ".err").find("standard output"), std::string::npos) << SoleOutputText(d / ".err");
    if (!c.output.empty()) want = SoleOutputText(d / c.output);
  }
  struct Way {
    const char *what, *redirect, *reason;
  } ways[] = {
      {"on /dev/full", ">/dev/full", "No space left on device"},
      {"closed", ">&-", "Bad file descriptor"},
      {"a pipe nobody reads, SIGPIPE ignored", nullptr, "Broken pipe"},
  };
  for (const Way &w : ways) {
    SCOPED_TRACE(std::string("standard output ") + w.what);
    TempDir d;
    c.setup(d.path());
    int status = -1;
    if (w.redirect) {
      RunRedirected(d.path(), c.command, w.redirect);
      status = std::stoi("0" + SoleOutputText(d / ".rc"));
    } else {
      status = RunIntoClosedPipe(d.path(), c.command);
    }
    std::string said = SoleOutputText(d / ".err");
    EXPECT_EQ(status, c.status ? c.status : 1) << "the run ended with " << StatusText(status) << ": " << said;
    EXPECT_NE(said.find(": standard output could not be written: " + std::string(w.reason) + "\n"),
              std::string::npos)
        << said;
    if (!c.output.empty()) {
      EXPECT_TRUE(SoleOutputText(d / c.output) == want) << c.output << " differs";
    }
  }
}

}  // namespace ts

#endif
