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
** what failed (a child's assertions would not reach the test). */
inline bool AsUnprivileged(const std::function<std::string()> &body, std::string *failure) {
  if (geteuid() != 0) return false;
  std::string said;
  int status = 0;
  bool forked = ForkAndRead(
      [&](int fd) {
        if (setgroups(0, nullptr) != 0 || setgid(kUnprivilegedId) != 0 || setuid(kUnprivilegedId) != 0 ||
            geteuid() == 0)
          _exit(77);
        std::string answer = body();
        for (size_t at = 0; at < answer.size();) {
          ssize_t n = write(fd, answer.data() + at, answer.size() - at);
          if (n <= 0) break;
          at += (size_t)n;
        }
        _exit(0);
      },
      &said, &status);
  if (!forked) return false;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return false;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) said += " (the child did not end normally)";
  *failure = said;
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
