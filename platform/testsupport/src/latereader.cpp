#include "testsupport/latereader.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <thread>

#include <gtest/gtest.h>

#include "testsupport/child.h"
#include "testsupport/testsupport.h"

namespace ts {

namespace {

/* The whole of an unnamed file, from its start. */
std::string ReadAll(FILE *f) {
  std::string text;
  rewind(f);
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  return text;
}

/* Starts `work` in a forked copy of this process, in a process group of
** its own (so the limit ends all it started); -1 when none could be had.
** With `returned` (a pipe's write end), the copy writes a byte there once
** work has returned, before it exits with work's status. */
pid_t Start(const std::function<int()> &work, int returned) {
  fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) return pid;
  /* Set on both sides, so that it holds whichever runs first. */
  setpgid(pid > 0 ? pid : 0, 0);
  if (pid != 0) return pid;
  int status = 1;
  InForkedCopy([&] { status = work(); });
  if (returned >= 0 && write(returned, "r", 1) != 1) _exit(1);
  _exit(status);
}

/* Whether the process has ended; *status as LateReaderRun's. */
bool Ended(pid_t pid, int *status) {
  int ws = 0;
  pid_t r;
  while ((r = waitpid(pid, &ws, WNOHANG)) < 0 && errno == EINTR) {
  }
  if (r != pid) return false;
  *status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 1000 + WTERMSIG(ws);
  return true;
}

/* Takes what the FIFO holds now; false when it holds nothing. */
bool Drain(int fd, std::string *got) {
  char buf[65536];
  bool any = false;
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0; any = true) got->append(buf, (size_t)n);
  return any;
}

/* Reads the FIFO at `path` a second after `pid` started, until it ends. */
void ReadLate(const std::filesystem::path &path, pid_t pid, LateReaderRun *run) {
  auto limit = Clock::now() + kWaitLimit;
  std::this_thread::sleep_for(std::chrono::seconds(1));
  /* Not waiting for a writer: one that failed or has not come yet reads
  ** as no bytes, and the loop looks again until the process has ended. */
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  bool ended = false;
  while (!ended && Clock::now() < limit) {
    bool any = fd >= 0 && Drain(fd, &run->got);
    ended = Ended(pid, &run->status);
    if (ended && fd >= 0) Drain(fd, &run->got);
    if (!any && !ended) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (!ended) {
    kill(-pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    run->status = -1;
  }
  if (fd >= 0) close(fd);
}

/* The run of `work` in a forked copy with the FIFO read late.  With
** `in_process` (work is this program's own code, not an exec), an exit
** inside work, even with status 0, is told from work's returning: status
** kEndedInside, and said names the end. */
LateReaderRun RunLate(const std::filesystem::path &fifo, const std::function<int()> &work, bool in_process) {
  LateReaderRun run;
  int mark[2] = {-1, -1};
  if (in_process && pipe2(mark, O_CLOEXEC) != 0) {
    run.said = "no pipe could be had";
    return run;
  }
  if (mkfifo(fifo.c_str(), 0600) != 0) {
    run.said = "mkfifo failed";
  } else {
    pid_t pid = Start(work, mark[1]);
    if (mark[1] >= 0) close(mark[1]);
    mark[1] = -1;
    if (pid > 0) ReadLate(fifo, pid, &run);
    /* The copy has ended (or was killed): its mark, if any, is there. */
    char r = 0;
    if (pid > 0 && in_process && run.status >= 0 && run.status < 1000) {
      fcntl(mark[0], F_SETFL, O_NONBLOCK);
      if (read(mark[0], &r, 1) != 1) {
        run.said = "the copy ended before its work returned, with " + StatusText(run.status);
        run.status = kEndedInside;
      }
    }
  }
  for (int fd : mark)
    if (fd >= 0) close(fd);
  return run;
}

}  // namespace

LateReaderRun ForkWithLateReader(const std::filesystem::path &fifo, const std::function<int()> &work) {
  return RunLate(fifo, work, true);
}

LateReaderRun RunWithLateReader(const std::filesystem::path &dir, const std::string &command, const std::string &fifo) {
  FILE *log = tmpfile();
  if (!log) return LateReaderRun();
  LateReaderRun run = RunLate(dir / fifo, [&] {
    dup2(fileno(log), 1);
    dup2(fileno(log), 2);
    if (chdir(dir.c_str()) != 0) return 126;
    execl("/bin/sh", "sh", "-c", command.c_str(), (char *)nullptr);
    return 127;
  }, false);
  if (run.said.empty()) run.said = ReadAll(log);
  fclose(log);
  return run;
}

void CheckLateReader(const SoleOutputCase &c) {
  SCOPED_TRACE(c.what + ", its output a FIFO read late");
  std::string want, named_said;
  ASSERT_NO_FATAL_FAILURE(RunSoleOutputNamed(c, &want, &named_said));
  TempDir d;
  c.setup(d.path());
  LateReaderRun r = RunWithLateReader(d.path(), SoleOutputCommand(c.command, "late.fifo"), "late.fifo");
  EXPECT_EQ(r.status, 0) << "the command ended with " << StatusText(r.status) << ": " << r.said;
  EXPECT_TRUE(r.got == want) << "the reader got " << r.got.size() << " bytes, the named output has " << want.size();
  EXPECT_TRUE(std::filesystem::is_fifo(d / "late.fifo"));
}

}  // namespace ts
