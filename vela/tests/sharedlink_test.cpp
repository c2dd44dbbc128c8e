// vela_run's object file through links in a folder that is sticky and
// writable by everyone: another user's link there is never followed by
// the output, so nothing behind it is opened or written, whatever it
// leads to.  A FIFO behind it never sees a writer (its reader gets no end
// of file and still gets a later writer's bytes), and the source behind
// it is no second name of the source: the object file is refused as the
// output helper refuses it ("Permission denied"), and the source keeps
// its bytes.  The writer's own link there is followed as ever.  The
// writer is an unprivileged user in a child process; the links are given
// to a third id, so the cases hold the same under root in CI.  (Where the
// system's fs.protected_symlinks is set, the kernel does not follow such
// a link either, and no file is reached through it at all.)
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/asuser.h"
#include "testsupport/outputs.h"
#include "testsupport/testsupport.h"
#include "velarun_testutil.h"

namespace vela_sharedlink_test {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kWriter = ts::kUnprivilegedId;
constexpr uid_t kPlanter = 4242;

const std::string kSource = "x = 1;\nstdout.Display(\"a\\n\");\n";

// The test's folder: bin/vela_run, a copy the writer may run (the build
// may lie in a folder closed to other users); home, the writer's own
// (0700), holding the source a.vs and the FIFO fifo; shared, sticky and
// open to all (1777), holding links into home: to-fifo and to-src the
// planter's, own-fifo and own-src the writer's.
class VelaRunSharedLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "only root may give links to other users";
    if (!ts::OpenToUnprivileged(tmp_.path()))
      GTEST_SKIP() << "the temporary folder is out of the unprivileged user's reach";
    dir_ = fs::canonical(tmp_.path());
    fs::create_directory(dir_ / "bin");
    fs::copy_file(velarun::Program(), dir_ / "bin/vela_run");
    ASSERT_EQ(chmod((dir_ / "bin").c_str(), 0755), 0);
    ASSERT_EQ(chmod((dir_ / "bin/vela_run").c_str(), 0755), 0);
    fs::create_directory(dir_ / "home");
    ts::WriteFile(dir_ / "home/a.vs", kSource);
    ASSERT_EQ(mkfifo((dir_ / "home/fifo").c_str(), 0600), 0);
    for (const char *n : {"", "a.vs", "fifo"}) ASSERT_EQ(chown((dir_ / "home" / n).c_str(), kWriter, kWriter), 0);
    ASSERT_EQ(chmod((dir_ / "home").c_str(), 0700), 0);
    fs::create_directory(dir_ / "shared");
    ASSERT_EQ(chmod((dir_ / "shared").c_str(), 01777), 0);
    for (const Link &l : kLinks) {
      fs::create_symlink(dir_ / "home" / l.to, dir_ / "shared" / l.name);
      ASSERT_EQ(lchown((dir_ / "shared" / l.name).c_str(), l.owner, l.owner), 0) << strerror(errno);
    }
  }

  // The links and the writer's files are as they were.
  void ExpectLeftAsTheyWere() {
    for (const Link &l : kLinks) {
      struct stat st;
      ASSERT_EQ(lstat((dir_ / "shared" / l.name).c_str(), &st), 0) << l.name;
      EXPECT_TRUE(S_ISLNK(st.st_mode)) << l.name;
      EXPECT_EQ(st.st_uid, l.owner) << l.name;
      EXPECT_EQ(fs::read_symlink(dir_ / "shared" / l.name), dir_ / "home" / l.to) << l.name;
    }
    EXPECT_EQ(ts::EntryNames(dir_ / "shared"), (std::vector<std::string>{"own-fifo", "own-src", "to-fifo", "to-src"}));
    EXPECT_EQ(ts::EntryNames(dir_ / "home"), (std::vector<std::string>{"a.vs", "fifo"}));
    EXPECT_EQ(fs::status(dir_ / "home/fifo").type(), fs::file_type::fifo);
    auto held = ts::ReadFile(dir_ / "home/a.vs");
    EXPECT_EQ(std::string(held.begin(), held.end()), kSource);
  }

  // Runs vela_run in the test's folder with the arguments; its two
  // streams merged.  A run that waited (on the FIFO, if the driver
  // regressed) is ended by the bound, with timeout's status 124.
  std::string Run(const std::string &args, int *status) const {
    return velarun::Normalise(
        ts::RunCommand("cd " + velarun::Quote(dir_.string()) + " && timeout -k 5 60 bin/vela_run " + args, status));
  }

  struct Link {
    const char *name, *to;
    uid_t owner;
  };
  static constexpr Link kLinks[] = {{"to-fifo", "fifo", kPlanter},
                                    {"to-src", "a.vs", kPlanter},
                                    {"own-fifo", "fifo", kWriter},
                                    {"own-src", "a.vs", kWriter}};

  ts::TempDir tmp_;
  fs::path dir_;
};

// All a non-blocking reader has: what is in the FIFO now.
std::string Drain(int fd) {
  std::string got;
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) got.append(buf, (size_t)n);
  return got;
}

// Whether a writer opened the FIFO since `reader` opened it and all
// writers have gone: the kernel reports a hang-up on a FIFO's read end
// only then, so a reader opened without waiting, before any writer, sees
// none for as long as no writer came.  No waiting is involved: each run
// has ended, its descriptors closed, before this is asked.
bool WriterCameAndWent(int reader) {
  struct pollfd p = {reader, POLLIN, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & POLLHUP);
}

// The writer's reader waits on home/fifo while vela_run is given the
// FIFO as its object file.  Through the planter's link, by -c or a
// script's CompileFile, the FIFO is never opened: the reader sees no
// writer come and go (the end of file a blocking reader would take for
// an empty object file), and a legitimate writer after the run still
// reaches it with its own bytes alone.  Through the writer's own link the
// object file arrives whole.
TEST_F(VelaRunSharedLinks, AFifoBehindAnotherUsersLinkIsNeverOpened) {
  struct Case {
    const char *args, *said;
    int status;
    bool written;  // whether the object file reaches the reader
  } cases[] = {
      {"-c home/a.vs shared/to-fifo", "vela_run: cannot write shared/to-fifo: Permission denied\n", 1, false},
      {"-e 'CompileFile(\"home/a.vs\", \"shared/to-fifo\")'", "--> nil\n", 0, false},
      {"-c home/a.vs shared/own-fifo", "", 0, true},
  };
  std::string failure;
  bool dropped = ts::AsUnprivileged(
      [&]() -> std::string {
        std::string all;
        int status = -1;
        std::string said = Run("-c home/a.vs home/a.vo", &status);
        if (status != 0 || said != "") return "the plain compile: status " + std::to_string(status) + ", " + said;
        auto object = ts::ReadFile(dir_ / "home/a.vo");
        fs::remove(dir_ / "home/a.vo");
        for (const Case &c : cases) {
          auto fail = [&](const std::string &what) { all += std::string(c.args) + ": " + what + "\n"; };
          int reader = open((dir_ / "home/fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
          if (reader < 0) return std::string("no reader: ") + strerror(errno);
          said = Run(c.args, &status);
          if (status != c.status) fail("status " + std::to_string(status));
          if (said != c.said) fail("said '" + said + "'");
          bool came = WriterCameAndWent(reader);
          std::string got = Drain(reader);
          if (c.written) {
            if (!came) fail("no writer came");
            if (got != std::string(object.begin(), object.end()))
              fail("the reader got " + std::to_string(got.size()) + " bytes");
          } else {
            if (came) fail("a writer opened the FIFO");
            if (!got.empty()) fail("the reader got " + std::to_string(got.size()) + " bytes");
            // A legitimate writer now: the reader gets its bytes alone,
            // and then sees it go, as it would have seen the run's.
            int writer = open((dir_ / "home/fifo").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer < 0 || write(writer, "later", 5) != 5) fail(std::string("the later writer: ") + strerror(errno));
            if (writer >= 0) close(writer);
            if (!WriterCameAndWent(reader)) fail("the later writer was not seen");
            if ((got = Drain(reader)) != "later") fail("after the later writer the reader got '" + got + "'");
          }
          close(reader);
        }
        return all;
      },
      &failure);
  if (!dropped) GTEST_SKIP() << "cannot drop to an unprivileged user";
  EXPECT_EQ(failure, "");
  ExpectLeftAsTheyWere();
}

// The object file named at the source: through the planter's link it
// goes nowhere and is no name of the source, so it is refused as the
// output helper refuses that link; read through the planter's link, the
// source is an input all the same, and an object file named at its own
// file is the source itself; the writer's own link to it is the source
// too.  A script's CompileFile answers nil to each, the driver's check
// aside: the compile's own check takes the object file's way alone
// (a source read through a link the output refuses is still the
// source).  The source keeps its bytes in each.
TEST_F(VelaRunSharedLinks, AnObjectFileNamedAtTheSourceIsNeverWritten) {
  struct Case {
    const char *args, *said;
    int status;
  } cases[] = {
      {"-c home/a.vs shared/to-src", "vela_run: cannot write shared/to-src: Permission denied\n", 1},
      {"-c shared/to-src home/a.vs", "vela_run: the object file home/a.vs is the source itself; nothing written\n", 1},
      {"-c home/a.vs shared/own-src",
       "vela_run: the object file shared/own-src is the source itself; nothing written\n", 1},
      {"-c shared/to-src shared/to-src", "vela_run: cannot write shared/to-src: Permission denied\n", 1},
      {"-e 'CompileFile(\"shared/to-src\", \"home/a.vs\")'", "--> nil\n", 0},
      {"-e 'CompileFile(\"home/a.vs\", \"shared/to-src\")'", "--> nil\n", 0},
      {"-e 'CompileFile(\"shared/to-src\", \"shared/own-src\")'", "--> nil\n", 0},
  };
  std::string failure;
  bool dropped = ts::AsUnprivileged(
      [&]() -> std::string {
        std::string all;
        for (const Case &c : cases) {
          int status = -1;
          std::string said = Run(c.args, &status);
          if (status != c.status) all += std::string(c.args) + ": status " + std::to_string(status) + "\n";
          if (said != c.said) all += std::string(c.args) + ": said '" + said + "'\n";
          auto held = ts::ReadFile(dir_ / "home/a.vs");
          if (std::string(held.begin(), held.end()) != kSource)
            all += std::string(c.args) + ": the source was written\n";
        }
        return all;
      },
      &failure);
  if (!dropped) GTEST_SKIP() << "cannot drop to an unprivileged user";
  EXPECT_EQ(failure, "");
  ExpectLeftAsTheyWere();
}

}  // namespace
}  // namespace vela_sharedlink_test
