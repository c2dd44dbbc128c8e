#include "testsupport/child.h"

#include "testsupport/testfonts.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <thread>

namespace ts {

void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

namespace {

/* Ends a forked copy whose part threw: by SIGABRT, its default action
** restored and no core file left, so the parent sees a crash. */
[[noreturn]] void AbortCopy(const char *what) {
  fprintf(stderr, "the forked copy's part threw%s%s\n", what ? ": " : "", what ? what : "");
  fflush(stderr);
  struct rlimit none = {0, 0};
  setrlimit(RLIMIT_CORE, &none);
  signal(SIGABRT, SIG_DFL);
  abort();
}

}  // namespace

void InForkedCopy(const std::function<void()> &part) {
  try {
    part();
  } catch (const std::exception &e) {
    AbortCopy(e.what());
  } catch (...) {
    AbortCopy(nullptr);
  }
}

bool ForkAndRead(const std::function<void(int fd)> &in_child, std::string *said, int *status) {
  /* Closed on exec: a program the copy starts does not hold the pipe
  ** open, so only the copy's own end, or that of a copy of it, ends the
  ** reading. */
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) return false;
  fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    close(p[0]);
    close(p[1]);
    return false;
  }
  if (pid == 0) {
    close(p[0]);
    InForkedCopy([&] { in_child(p[1]); });
    _exit(1); /* in_child should not come back */
  }
  close(p[1]);
  ReadToEndAndWait(p[0], pid, said, status);
  return true;
}

void ReadToEndAndWait(int fd, pid_t pid, std::string *said, int *status) {
  said->clear();
  char buf[512];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    said->append(buf, (size_t)n);
  }
  close(fd);
  *status = 0;
  while (waitpid(pid, status, 0) < 0 && errno == EINTR) {
  }
}

std::string EndText(int wait_status) {
  if (WIFEXITED(wait_status)) return "exit status " + std::to_string(WEXITSTATUS(wait_status));
  if (!WIFSIGNALED(wait_status)) return "wait status " + std::to_string(wait_status);
  int sig = WTERMSIG(wait_status);
  const char *name = strsignal(sig);
  std::string text = "signal " + std::to_string(sig) + " (" + (name ? name : "unknown") + ")";
  if (WCOREDUMP(wait_status)) text += ", its core dumped";
  return text;
}

std::string StatusText(int status) {
  if (status > 1000 && status < 1000 + 0x7f) return EndText(W_EXITCODE(0, status - 1000));
  if (status < 0 || status > 255) return "status " + std::to_string(status);
  return EndText(W_EXITCODE(status, 0));
}

::testing::AssertionResult EndedWithZero(int wait_status) {
  if (WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the child ended with " << EndText(wait_status);
}

namespace {

/* What a copy sends once `before` returned, ahead of its answer. */
const char kBegan[] = "+";

/* Writes all of `text` to fd; false when some of it could not go. */
bool WriteAll(int fd, const std::string &text) {
  for (size_t at = 0; at < text.size();) {
    ssize_t n = write(fd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += (size_t)n;
  }
  return true;
}

/* The answer in what a copy sent after its mark (its length in digits,
** a newline, its bytes); false when that is not all of one, as when the
** copy ended before sending it. */
bool WholeAnswer(const std::string &sent, std::string *said) {
  size_t nl = sent.find('\n');
  if (nl == 0 || nl == std::string::npos || nl > 19) return false;
  for (size_t i = 0; i < nl; i++)
    if (sent[i] < '0' || sent[i] > '9') return false;
  if (std::stoull(sent.substr(0, nl)) != sent.size() - nl - 1) return false;
  *said = sent.substr(nl + 1);
  return true;
}

}  // namespace

bool ForkForAnswer(const std::function<void()> &before, const std::function<std::string()> &work, Answer *answer) {
  *answer = Answer();
  std::string sent;
  bool forked = ForkAndRead(
      [&](int fd) {
        before();
        if (!WriteAll(fd, kBegan)) _exit(1);
        std::string out = work();
        _exit(WriteAll(fd, std::to_string(out.size()) + "\n" + out) ? 0 : 1);
      },
      &sent, &answer->status);
  if (!forked) return false;
  answer->began = sent.compare(0, 1, kBegan) == 0;
  if (answer->began) sent.erase(0, 1);
  answer->whole = answer->began && WholeAnswer(sent, &answer->said);
  if (!answer->whole) answer->said = sent;
  return true;
}

::testing::AssertionResult Returned(const Answer &answer) {
  if (!answer.whole)
    return ::testing::AssertionFailure() << "the forked copy ended before its work returned, with "
                                         << EndText(answer.status);
  if (!WIFEXITED(answer.status) || WEXITSTATUS(answer.status) != 0)
    return ::testing::AssertionFailure() << "the forked copy ended with " << EndText(answer.status);
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult ForkWithAlarm(unsigned seconds, const std::function<std::string()> &work, std::string *said,
                                         bool *alarmed) {
  Answer a;
  *alarmed = false;
  said->clear();
  bool forked = ForkForAnswer([&] { alarm(seconds); },
                              [&] {
                                std::string out = work();
                                alarm(0);
                                return out;
                              },
                              &a);
  if (!forked) return ::testing::AssertionFailure() << "no pipe or process could be had for the forked copy";
  if (WIFSIGNALED(a.status) && WTERMSIG(a.status) == SIGALRM) {
    *alarmed = true;
    return ::testing::AssertionSuccess();
  }
  if (a.whole) *said = a.said;
  return Returned(a);
}

Child::Child(const std::vector<std::string> &argv, const std::vector<std::string> &env_set,
             int extra_fd_to_3) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return;
  /* A roomy pipe: a GUI child that writes more than a pipe holds while
  ** the test waits on it in an X call (the child holding the server)
  ** would otherwise wait for each other for ever.  The size is a wish:
  ** the system may give less. */
  fcntl(out[1], F_SETPIPE_SZ, 1 << 20);
  pid_ = fork();
  if (pid_ == 0) {
    dup2(out[1], 1);
    dup2(out[1], 2);
    if (extra_fd_to_3 >= 0) dup2(extra_fd_to_3, 3);
    for (const std::string &e : env_set) {
      size_t eq = e.find('=');
      if (eq == std::string::npos)
        unsetenv(e.c_str());
      else
        setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  out_ = out[0];
  fcntl(out_, F_SETFL, O_NONBLOCK);
}

Child::~Child() {
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) close(out_);
}

const std::string &Child::Output() {
  char buf[4096];
  ssize_t n;
  while (out_ >= 0 && (n = read(out_, buf, sizeof buf)) > 0) text_.append(buf, (size_t)n);
  return text_;
}

bool Child::Wait(int *status) {
  auto end = Clock::now() + kWaitLimit;
  while (Clock::now() < end) {
    int st;
    pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      reaped_ = true;
      *status = WIFEXITED(st) ? WEXITSTATUS(st) : 1000 + WTERMSIG(st);
      Output();
      return true;
    }
    Output();
    Pause();
  }
  return false;
}

bool Child::WaitForText(const std::string &text) {
  auto end = Clock::now() + kWaitLimit;
  while (Clock::now() < end) {
    if (Output().find(text) != std::string::npos) return true;
    Pause();
  }
  return false;
}

/* A child that does not end on SIGTERM within a few seconds is killed:
** a test never waits on its clean-up for ever. */
void Child::Terminate() {
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGTERM);
    auto end = Clock::now() + std::chrono::seconds(10);
    while (waitpid(pid_, nullptr, WNOHANG) == 0) {
      if (Clock::now() >= end) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        break;
      }
      Pause();
    }
    reaped_ = true;
  }
}

VirtualDisplay::VirtualDisplay() {
  int fds[2];
  if (pipe(fds) != 0) return;
  server_ = std::make_unique<Child>(
      std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24",
                               "-nolisten", "tcp"},
      std::vector<std::string>{}, fds[1]);
  close(fds[1]);
  std::string number;
  auto end = Clock::now() + std::chrono::seconds(30);
  pollfd p = {fds[0], POLLIN, 0};
  while (Clock::now() < end && number.find('\n') == std::string::npos) {
    if (poll(&p, 1, 100) > 0) {
      char buf[32];
      ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;  // the server ended without a display
      number.append(buf, (size_t)n);
    }
  }
  close(fds[0]);
  if (number.find('\n') != std::string::npos)
    display_ = ":" + number.substr(0, number.find('\n'));
}

VirtualDisplay::~VirtualDisplay() {
  if (server_) server_->Terminate();
}

std::vector<std::string> VirtualDisplay::GtkEnv() const {
  std::vector<std::string> env = {"DISPLAY=" + display_, "WAYLAND_DISPLAY",          "GDK_BACKEND=x11",
                                  "NO_AT_BRIDGE=1",       "GSETTINGS_BACKEND=memory", "GTK_A11Y=none"};
  const std::string &fonts = TestFontConfig();
  if (!fonts.empty()) env.push_back("FONTCONFIG_FILE=" + fonts);
  return env;
}

bool VirtualDisplay::Installed() {
  return access("/usr/bin/Xvfb", X_OK) == 0 || system("command -v Xvfb >/dev/null 2>&1") == 0;
}

}  // namespace ts
