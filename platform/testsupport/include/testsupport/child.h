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
  ** *status is the exit status, or 1000 + the signal that ended it. */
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

/* Runs `in_child` in a forked copy of this process (its streams flushed
** first), given the write end of a pipe; it must end the copy with _exit.
** Reads all the copy writes there into *said (the pipe's last writer
** closing it ends the reading), then waits for the copy: *status is its
** wait status.  False when no pipe or process could be had. */
bool ForkAndRead(const std::function<void(int fd)> &in_child, std::string *said, int *status);

/* Runs `work` in a forked copy of this process that an alarm ends after
** `seconds`, so that a call regressed into waiting (on a FIFO, say) fails
** the test instead of hanging it.  *said is what the copy wrote of the
** string work returned (nothing when it did not get to work's end), and
** *alarmed whether the alarm ended the copy; the copy exits with status
** 0 only when all of the string went.  False when no pipe or process
** could be had. */
bool ForkWithAlarm(unsigned seconds, const std::function<std::string()> &work, std::string *said, bool *alarmed);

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
