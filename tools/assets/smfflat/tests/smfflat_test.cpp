/*
** smfflat end to end: the command line, exit statuses, what is left on
** disc after success and failure, and Ctrl-C while the input blocks.
*/
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "../../ztx/tests/support/tooltest.h"
#include "platform/byteorder.h"
#include "smfflat/smf.h"
#include "support/midibytes.h"
#include "testsupport/latereader.h"
#include "testsupport/stdoutfail.h"

namespace smfflat_test {

namespace {

using mb::Bytes;
using mb::Track;

std::string Prog() { return ts::BuiltProgram("tools/assets/smfflat/smfflat").string(); }

struct Result {
  int status = -1;
  std::string out, err;
};

/* Runs smfflat with `args` (shell-quoted) in `dir`, stdout and stderr
** kept apart (stderr goes through a file in a folder of its own). */
Result Smf(const ts::TempDir &dir, const std::string &args) {
  ts::TempDir side;
  std::string errFile = (side / "stderr").string();
  Result r;
  r.out = ts::RunCommand("cd '" + dir.path().string() + "' && ( '" + Prog() + "' " + args + " 2>'" + errFile + "' )",
                         &r.status);
  Bytes e = ts::ReadFile(errFile);
  r.err.assign(e.begin(), e.end());
  return r;
}

Bytes ThreeTracks() {
  Track a, b, c;
  a.Meta(0, 0x03, "Song").Ev(0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}).End(10);
  b.Meta(0, 0x03, "Piano").Ev(0, {0x90, 0x3C, 0x64}).Ev(20, {0x80, 0x3C, 0x40}).End(0);
  c.Meta(0, 0x01, "@Kara").Meta(0, 0x01, "la").Ev(5, {0x91, 0x40, 0x64}).End(30);
  return mb::File(1, 96, {a, b, c});
}

Bytes Flattened(const Bytes &in, SmfFilter filter) {
  Bytes out;
  std::string err;
  EXPECT_TRUE(smf_flatten(in, "x", filter, &out, &err)) << err;
  return out;
}

TEST(SmfflatRun, UsageWithoutArguments) {
  ts::TempDir dir;
  Result r = Smf(dir, "");
  const std::string p = Prog();
  EXPECT_EQ(r.status, 10);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            p + " - Merge tracks of a format 1 MIDI file to create a format 0 MIDI file.\n\n"
                "Usage\n\n    " +
                p +
                " [-StripText|-Karaoke] <input file> <output file>\n\n"
                "Arguments\n\n"
                "    <input file>\n        Name of format 1 file to merge. May instead be a format 0 file.\n\n"
                "    <output file>\n        Name for output format 0 file. May be same as input file, in which\n"
                "        case the input file is overwritten.\n\n"
                "Options\n\n"
                "    -StripText\n        Filter out all text meta events while merging.\n\n"
                "    -Karaoke\n        Be aware of MIDI Karaoke files. Discard all meta events not required\n"
                "        for Karaoke. Takes precedence over -StripText if both are specified.\n\n");
}

TEST(SmfflatRun, ArgumentErrors) {
  ts::TempDir dir;
  const std::string p = Prog();
  struct {
    const char *args;
    std::string err;
  } cases[] = {
      {"-x a b", p + ": Unknown switch '-x'.\n"},
      {"-STRIPTEXT a b", p + ": Unknown switch '-STRIPTEXT'.\n"},
      {"a b c", p + ": Too many arguments.\n"},
      {"a", p + ": Missing argument(s).\n"},
      {"-Karaoke", p + ": Missing argument(s).\n"},
  };
  for (auto &c : cases) {
    Result r = Smf(dir, c.args);
    EXPECT_EQ(r.status, 10) << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
  }
  EXPECT_TRUE(tt::Entries(dir.path()).empty());
}

TEST(SmfflatRun, WritesTheMergedFileWithEachFilter) {
  ts::TempDir dir;
  Bytes in = ThreeTracks();
  ts::WriteFile(dir / "in.mid", in);
  struct {
    const char *switches;
    SmfFilter filter;
  } cases[] = {{"", SMF_FILTER_DEFAULT},          {"-StripText", SMF_FILTER_STRIPTEXT},
               {"-striptext", SMF_FILTER_STRIPTEXT}, {"-karaoke", SMF_FILTER_KARAOKE},
               {"-StripText -Karaoke", SMF_FILTER_KARAOKE}, {"-Karaoke -StripText", SMF_FILTER_KARAOKE}};
  for (auto &c : cases) {
    Result r = Smf(dir, std::string(c.switches) + " in.mid out.mid");
    EXPECT_EQ(r.status, 0) << c.switches << r.err;
    EXPECT_EQ(r.err, "") << c.switches;
    EXPECT_EQ(ts::ReadFile(dir / "out.mid"), Flattened(in, c.filter)) << c.switches;
    EXPECT_EQ(tt::Entries(dir.path()), (std::vector<std::string>{"in.mid", "out.mid"})) << c.switches;
  }
  /* The filters do differ on this file. */
  EXPECT_NE(Flattened(in, SMF_FILTER_DEFAULT), Flattened(in, SMF_FILTER_STRIPTEXT));
  EXPECT_NE(Flattened(in, SMF_FILTER_KARAOKE), Flattened(in, SMF_FILTER_STRIPTEXT));
}

TEST(SmfflatRun, InputErrorsLeaveNoOutput) {
  ts::TempDir dir;
  Track t;
  t.End(0);
  ts::WriteFile(dir / "two.mid", mb::File(0, 96, {t, t}));
  Result r = Smf(dir, "two.mid out.mid");
  EXPECT_EQ(r.status, 10);
  EXPECT_EQ(r.err, "two.mid: Invalid number of tracks (2) for Format 0.\n");
  r = Smf(dir, "nope.mid out.mid");
  EXPECT_EQ(r.status, 10);
  EXPECT_EQ(r.err, "nope.mid: Unable to open for input.\nsmfflat error: No such file or directory\n");
  EXPECT_EQ(tt::Entries(dir.path()), (std::vector<std::string>{"two.mid"}));
}

TEST(SmfflatRun, UnwritableOutputLeavesNoFile) {
  ts::TempDir dir;
  ts::WriteFile(dir / "in.mid", ThreeTracks());
  Result r = Smf(dir, "in.mid missing/out.mid");
  EXPECT_EQ(r.status, 10);
  EXPECT_EQ(r.err, "missing/out.mid: Unable to open for output.\nsmfflat error: No such file or directory\n");
  EXPECT_EQ(tt::Entries(dir.path()), (std::vector<std::string>{"in.mid"}));

  /* A folder in the way is refused before anything is written. */
  std::filesystem::create_directory(dir / "sub");
  r = Smf(dir, "in.mid sub");
  EXPECT_EQ(r.status, 10);
  EXPECT_EQ(r.err, "sub: Unable to open for output.\nsmfflat error: Is a directory\n");
  EXPECT_EQ(tt::Entries(dir.path()), (std::vector<std::string>{"in.mid", "sub"}));
  EXPECT_TRUE(std::filesystem::is_empty(dir / "sub"));

  /* A write that fails once the temporary file exists (the file size
  ** limit): the temporary file is removed, and the message names the
  ** output the user gave. */
  std::string all = ts::RunCommand("cd '" + dir.path().string() + "' && trap '' XFSZ && ulimit -f 0 && '" + Prog() +
                                       "' in.mid out.mid",
                                   &r.status);
  EXPECT_EQ(r.status, 10);
  EXPECT_EQ(all.rfind("out.mid: Error writing file.\nsmfflat error: ", 0), 0u) << all;
  EXPECT_NE(all.find("\nRemoving incomplete output file 'out.mid'\n"), std::string::npos) << all;
  EXPECT_EQ(tt::Entries(dir.path()), (std::vector<std::string>{"in.mid", "sub"}));
}

TEST(SmfflatRun, OutputSameAsInput) {
  ts::TempDir dir;
  Bytes in = ThreeTracks();
  ts::WriteFile(dir / "song.mid", in);
  ASSERT_EQ(chmod((dir / "song.mid").c_str(), 0640), 0);
  Result r = Smf(dir, "song.mid song.mid");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ts::ReadFile(dir / "song.mid"), Flattened(in, SMF_FILTER_DEFAULT));
  struct stat st;
  ASSERT_EQ(stat((dir / "song.mid").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(tt::Entries(dir.path()), (std::vector<std::string>{"song.mid"}));

  /* A failure halfway through the tracks leaves the only copy alone. */
  Track a, b;
  a.Ev(0, {0x90, 0x3C, 0x40}).End(4);
  b.Ev(0, {0x90, 0x3C, 0x40}).Ev(2, {0x80, 0x3C});
  Bytes broken = mb::File(1, 96, {a, b});
  ts::WriteFile(dir / "song.mid", broken);
  r = Smf(dir, "song.mid ./song.mid");
  EXPECT_EQ(r.status, 10);
  EXPECT_EQ(r.err, "Premature end of track\n");
  EXPECT_EQ(ts::ReadFile(dir / "song.mid"), broken);
  EXPECT_EQ(tt::Entries(dir.path()), (std::vector<std::string>{"song.mid"}));
}

/* Waits up to a minute for the child; -1 (after killing it) if it does
** not end. */
int WaitBounded(pid_t pid) {
  for (int i = 0; i < 6000; i++) {
    int st = 0;
    pid_t w = waitpid(pid, &st, WNOHANG);
    if (w == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : 1000 + (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
    if (w < 0 && errno != EINTR) return -2;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

TEST(SmfflatRun, InterruptWhileReadingAFifo) {
  ts::TempDir dir, side;
  std::string fifo = (dir / "in.mid").string(), out = (dir / "out.mid").string(), err = (side / "stderr").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  /* The child starts with SIGINT at its default and unblocked, whatever
  ** the test runner did with it. */
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, intr;
  sigemptyset(&none);
  sigemptyset(&intr);
  sigaddset(&intr, SIGINT);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &intr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::string prog = Prog();
  char *argv[] = {prog.data(), fifo.data(), out.data(), nullptr};
  pid_t pid;
  ASSERT_EQ(posix_spawn(&pid, prog.c_str(), &actions, &attr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);

  /* Our end of the FIFO opens once the child has opened its own, which it
  ** does after installing its handlers; then it waits for the rest of
  ** the file in read(). */
  int fd = -1;
  for (int i = 0; i < 6000 && fd < 0; i++) {
    fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) break;
    ASSERT_EQ(errno, ENXIO) << strerror(errno);
    int st;
    ASSERT_EQ(waitpid(pid, &st, WNOHANG), 0) << "smfflat ended before opening its input";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (fd < 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    FAIL() << "smfflat never opened its input";
  }
  ASSERT_EQ(write(fd, "MThd", 4), 4);
  kill(pid, SIGINT);
  int status = WaitBounded(pid);
  close(fd);
  EXPECT_EQ(status, 20);
  Bytes e = ts::ReadFile(err);
  EXPECT_EQ(std::string(e.begin(), e.end()), "smfflat: *** Break\n");
  EXPECT_EQ(tt::Entries(dir.path()), (std::vector<std::string>{"in.mid"}));
}

/* An endless input is refused at its first bytes, not read whole; other
** chunks are read past, and one cut short is an error. */
TEST(SmfflatRun, InputIsReadNoFurtherThanItsChunks) {
  ts::TempDir dir;
  Result r = Smf(dir, "/dev/zero out.mid");
  EXPECT_EQ(r.status, 10);
  EXPECT_EQ(r.err, "/dev/zero: Not a standard MIDI file.\n");
  EXPECT_EQ(tt::Entries(dir.path()), (std::vector<std::string>{}));

  Bytes in = ThreeTracks();
  Bytes alien = {'X', 'f', 'o', 'o', 0, 0, 0, 3, 1, 2, 3};
  Bytes with(in.begin(), in.begin() + 14);
  with.insert(with.end(), alien.begin(), alien.end());
  with.insert(with.end(), in.begin() + 14, in.end());
  /* Whatever follows the last track is never read. */
  with.insert(with.end(), {'X', 'b', 'a', 'd', 0x7F, 0xFF, 0xFF, 0xFF});
  ts::WriteFile(dir / "in.mid", with);
  r = Smf(dir, "in.mid out.mid");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ts::ReadFile(dir / "out.mid"), Flattened(in, SMF_FILTER_DEFAULT));
  /* A header longer than its six bytes: the extra bytes are read past. */
  Bytes longer(in.begin(), in.begin() + 14);
  bo_put_be32(longer.data() + 4, 9);
  longer.insert(longer.end(), {0xAA, 0xBB, 0xCC});
  longer.insert(longer.end(), in.begin() + 14, in.end());
  ts::WriteFile(dir / "long.mid", longer);
  r = Smf(dir, "long.mid out3.mid");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ts::ReadFile(dir / "out3.mid"), Flattened(in, SMF_FILTER_DEFAULT));
  Bytes cut(in.begin(), in.begin() + 14);
  cut.insert(cut.end(), {'X', 'f', 'o', 'o', 0, 0, 1, 0, 1, 2});
  ts::WriteFile(dir / "cut.mid", cut);
  r = Smf(dir, "cut.mid out2.mid");
  EXPECT_EQ(r.status, 10);
  EXPECT_EQ(r.err, "cut.mid: Error reading file.\n");
}

}  // namespace

/* An output that is a FIFO read a second late is waited for, and the
** reader gets the merged file. */
TEST(SmfflatRun, AFifoReadLateGetsTheMergedFile) {
  ts::CheckLateReader({"smfflat", [](const std::filesystem::path &d) { ts::WriteFile(d / "in.mid", ThreeTracks()); },
                       "'" + Prog() + "' in.mid {OUT}", ""});
}

/* smfflat prints on standard output only its usage, after a usage error
** (status 10): a standard output that cannot be written is said as well,
** and the usage error's status kept. */
TEST(SmfflatStdout, StandardOutputThatCannotBeWrittenIsSaid) {
  ts::CheckStdoutFailure({"smfflat", [](const std::filesystem::path &) {}, "'" + Prog() + "'", "", 10});
}

}  // namespace smfflat_test
