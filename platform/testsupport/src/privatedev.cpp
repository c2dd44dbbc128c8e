#include "testsupport/privatedev.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <string>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "testsupport/child.h"

namespace ts {

namespace {

/* The devices a test may name, made anew in the private /dev. */
const char *const kDevices[] = {"null", "zero", "full", "random", "urandom", "tty"};

struct Device {
  const char *name;
  struct stat st;
  bool present;
};

/* Enters a mount namespace of this process's own, none of whose mounts
** propagate back, and mounts a tmpfs of its own on /dev. */
bool MakePrivateDev() {
  Device devs[sizeof kDevices / sizeof kDevices[0]];
  for (size_t i = 0; i < sizeof kDevices / sizeof kDevices[0]; i++) {
    devs[i].name = kDevices[i];
    std::string path = std::string("/dev/") + kDevices[i];
    devs[i].present = stat(path.c_str(), &devs[i].st) == 0 && S_ISCHR(devs[i].st.st_mode);
  }
  if (unshare(CLONE_NEWNS) != 0) return false;
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  if (mount("ts-private-dev", "/dev", "tmpfs", MS_NOSUID, "mode=0755,size=4m") != 0) return false;
  umask(umask(0));
  for (const Device &d : devs) {
    if (!d.present) continue;
    std::string path = std::string("/dev/") + d.name;
    if (mknod(path.c_str(), d.st.st_mode, d.st.st_rdev) != 0 || chmod(path.c_str(), d.st.st_mode & 07777) != 0)
      return false;
  }
  const char *const links[][2] = {{"/proc/self/fd", "/dev/fd"},
                                  {"/proc/self/fd/0", "/dev/stdin"},
                                  {"/proc/self/fd/1", "/dev/stdout"},
                                  {"/proc/self/fd/2", "/dev/stderr"}};
  for (const auto &l : links)
    if (symlink(l[0], l[1]) != 0) return false;
  return mkdir("/dev/shm", 01777) == 0 && chmod("/dev/shm", 01777) == 0;
}

/* Runs the body in the child, its failures caught here whatever reporter
** the test had, printed, and told by the exit status; "e" on `fd` once
** the body has returned, so that a child ended inside it (a crash, an
** exit of the code under test) is told from one whose checks held. */
[[noreturn]] void RunChild(const std::function<void()> &body, int fd) {
  ::testing::TestPartResultArray failures;
  bool threw = false;
  {
    /* The thread's own reporter: it stands above any the test had. */
    ::testing::ScopedFakeTestPartResultReporter catcher(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    try {
      body();
    } catch (const std::exception &e) {
      fprintf(stderr, "the private part threw: %s\n", e.what());
      threw = true;
    } catch (...) {
      fprintf(stderr, "the private part threw\n");
      threw = true;
    }
  }
  if (write(fd, "e", 1) != 1) threw = true;
  int failed = 0;
  for (int i = 0; i < failures.size(); i++) {
    const ::testing::TestPartResult &r = failures.GetTestPartResult(i);
    if (!r.failed()) continue;
    failed++;
    fprintf(stdout, "%s:%d: Failure (with a private /dev)\n%s\n", r.file_name() ? r.file_name() : "?", r.line_number(),
            r.message());
  }
  fflush(stdout);
  fflush(stderr);
  _exit(threw || failed ? 1 : 0);
}

}  // namespace

bool InPrivateMounts(const std::function<void()> &body) {
  std::string said;
  int status = 0;
  bool forked = ForkAndRead(
      [&](int fd) {
        if (!MakePrivateDev()) _exit(1);
        if (write(fd, "y", 1) != 1) _exit(1);
        RunChild(body, fd);
      },
      &said, &status);
  if (!forked) return false;
  /* A private /dev that could not be had ends the child with status 1
  ** before it says "y"; any other end there is a fault of its own. */
  if (said.empty() && WIFEXITED(status) && WEXITSTATUS(status) == 1) return false;
  if (said.empty()) {
    ADD_FAILURE() << "the child making a private /dev ended with " << EndText(status);
  } else if (said != "ye") {
    ADD_FAILURE() << "the part run with a private /dev ended before it returned, with " << EndText(status);
  } else {
    EXPECT_TRUE(EndedWithZero(status)) << "the part run with a private /dev failed (its messages are above)";
  }
  return true;
}

bool WithPrivateDev(const std::function<void()> &body) {
  if (geteuid() == 0) return InPrivateMounts(body);
  body();
  return true;
}

}  // namespace ts
