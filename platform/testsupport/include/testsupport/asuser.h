/*
** A piece of a test run as an unprivileged user.  CI runs as root, who
** may write any file, so a case about what a user may or may not write
** runs in a child process that has dropped to user and group 65534
** (nobody on Debian), where the kernel checks as it would for a user.
*/
#ifndef TESTSUPPORT_ASUSER_H
#define TESTSUPPORT_ASUSER_H

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "testsupport/child.h"

namespace ts {

inline constexpr uid_t kUnprivilegedId = 65534;

/* Runs `body` in a child process as user and group kUnprivilegedId.
** False when that cannot be done (this process is no root, or dropping
** failed): the caller runs the case itself or skips it.  Else true, with
** what the body answered in *failure: empty when every check held, else
** what failed (a child's assertions would not reach the test).  A child
** that crashed, or ended before its body returned, fails whatever the
** body said: *failure then names what it ended with. */
inline bool AsUnprivileged(const std::function<std::string()> &body, std::string *failure) {
  if (geteuid() != 0) return false;
  Answer a;
  bool forked = ForkForAnswer(
      [] {
        if (setgroups(0, nullptr) != 0 || setgid(kUnprivilegedId) != 0 || setuid(kUnprivilegedId) != 0 ||
            geteuid() == 0)
          _exit(77);
      },
      body, &a);
  if (!forked) return false;
  /* 77 from the drop alone: the same status from the body is a failure. */
  if (!a.began && WIFEXITED(a.status) && WEXITSTATUS(a.status) == 77) return false;
  *failure = a.said;
  ::testing::AssertionResult returned = Returned(a);
  if (!returned) *failure += std::string(failure->empty() ? "(" : " (") + returned.message() + ")";
  return true;
}

/* Makes `dir` writable by every user; false when the unprivileged user
** could not reach it all the same (a folder above it closed to others). */
inline bool OpenToUnprivileged(const std::filesystem::path &dir) {
  if (chmod(dir.c_str(), 0777) != 0) return false;
  for (std::filesystem::path p = dir.parent_path(); !p.empty(); p = p.parent_path()) {
    struct stat st;
    if (stat(p.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH)) return false;
    if (p == p.root_path()) break;
  }
  return true;
}

}  // namespace ts

#endif
