/*
** Driving other programs from a test: a child process whose output is
** collected, and a virtual X server (Xvfb) on a display number it picks
** itself (-displayfd), so parallel runs never collide.  Every wait is
** bounded by kWaitLimit.
*/
#ifndef TESTSUPPORT_CHILD_H
#define TESTSUPPORT_CHILD_H

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ts {

using Clock = std::chrono::steady_clock;

/* The longest any one wait for a child (its end, its output, a window of
** it) may take. */
inline constexpr auto kWaitLimit = std::chrono::seconds(60);

/* A short sleep between two looks at something being waited for. */
void Pause();

/* A child process whose standard output (and error, merged) is read
** through a pipe of a megabyte where the system allows; killed on
** destruction if still running.  Each entry of
** `env_set` is either NAME=VALUE, set in the child, or a bare NAME, unset
** there.  `extra_fd_to_3`, when not negative, becomes the child's fd 3. */
class Child {
 public:
  Child(const std::vector<std::string> &argv, const std::vector<std::string> &env_set,
        int extra_fd_to_3 = -1);
  ~Child();
  Child(const Child &) = delete;
  Child &operator=(const Child &) = delete;
  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  /* Collects what the child wrote so far. */
  const std::string &Output();
  /* Waits for the child to end; false when it did not within the limit.
  ** *status is the exit status, or 1000 + the signal that ended it
  ** (StatusText words it). */
  bool Wait(int *status);
  /* Waits until the output holds `text`; false when it did not within the
  ** limit. */
  bool WaitForText(const std::string &text);
  /* Ends the child with SIGTERM (SIGKILL when that is not enough within
  ** seconds) and reaps it. */
  void Terminate();

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  bool reaped_ = false;
  std::string text_;
};

/* Runs a forked copy's part (for a helper that forks).  An exception
** that escapes it never unwinds into the copy of the test program, which
** would go on to run the remaining tests a second time while the test
** waits for it: the copy says what was thrown on standard error and ends
** with SIGABRT, a crash its parent sees. */
void InForkedCopy(const std::function<void()> &part);

/* Runs `in_child` in a forked copy of this process (its streams flushed
** first), given the write end of a pipe; it must end the copy with _exit.
** Reads all the copy writes there into *said (the pipe's last writer
** closing it ends the reading), then waits for the copy: *status is its
** wait status.  False when no pipe or process could be had.  The caller
** judges the status (EndedWithZero): a copy that crashed wrote nothing.
** The pipe is closed on exec, so a program the copy starts never holds
** the reading open.  The part runs through InForkedCopy. */
bool ForkAndRead(const std::function<void(int fd)> &in_child, std::string *said, int *status);

/* Reads all that comes on fd into *said until its last writer closes it
** (a read error ends the reading too), closes fd, then waits for the
** child pid: *status is its wait status, for the caller to judge. */
void ReadToEndAndWait(int fd, pid_t pid, std::string *said, int *status);

/* How a process ended, from its wait status, in words for a failure
** message: "exit status 3", "signal 11 (Segmentation fault)". */
std::string EndText(int wait_status);

/* A status as Child::Wait gives it (the exit status, or 1000 + the
** signal that ended the child) in the same words. */
std::string StatusText(int status);

/* Whether the wait status is a normal end with status 0; else a failure
** that names what the process ended with. */
::testing::AssertionResult EndedWithZero(int wait_status);

/* How a copy run by ForkForAnswer ended. */
struct Answer {
  std::string said;   /* the string its work returned; empty when it did not return */
  int status = 0;     /* the copy's wait status */
  bool began = false; /* whether `before` returned and work began */
  bool whole = false; /* whether all of the string came, so the work returned */
};

/* Runs `before`, then `work`, in a forked copy of this process (its
** streams flushed first); the copy sends the string work returned, with
** its length ahead of it, and ends with status 0.  A copy that crashed,
** or that ended (even with exit(0)) inside work, sends nothing whole:
** only a whole answer with status 0 says that work returned.  `before`
** may end the copy with _exit (a set-up that cannot be had): `began`
** tells that end from any end inside work.  False when no pipe or
** process could be had. */
bool ForkForAnswer(const std::function<void()> &before, const std::function<std::string()> &work, Answer *answer);

/* Whether the copy's work returned all its answer and the copy then
** ended with status 0; else a failure naming what it ended with. */
::testing::AssertionResult Returned(const Answer &answer);

/* Runs `work` in a forked copy of this process that an alarm ends after
** `seconds`, so that a call regressed into waiting (on a FIFO, say) fails
** the test instead of hanging it.  *said is the string work returned and
** *alarmed whether the alarm ended the copy (nothing said then).  A
** failure, naming how the copy ended, when it crashed, was ended by
** another signal, exited (with any status) before work returned, or when
** no pipe or process could be had:
**   ASSERT_TRUE(ts::ForkWithAlarm(10, work, &said, &alarmed));
**   ASSERT_FALSE(alarmed) << "... waited"; */
::testing::AssertionResult ForkWithAlarm(unsigned seconds, const std::function<std::string()> &work, std::string *said,
                                         bool *alarmed);

/* Xvfb on a display it chooses; display() is empty when it did not start. */
class VirtualDisplay {
 public:
  VirtualDisplay();
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay &) = delete;
  VirtualDisplay &operator=(const VirtualDisplay &) = delete;
  /* Whether an Xvfb program can be found at all. */
  static bool Installed();
  const std::string &display() const { return display_; }
  /* The environment settings (for Child) that run a GTK program on this
  ** display alone: X11 only, no accessibility bus, settings in memory,
  ** and the tests' own font set (testfonts.h). */
  std::vector<std::string> GtkEnv() const;
  /* What the server wrote so far. */
  std::string log() { return server_ ? server_->Output() : ""; }

 private:
  std::unique_ptr<Child> server_;
  std::string display_;
};

}  // namespace ts

#endif
