// The headless driver's outputs through links in a folder that is sticky
// and writable by everyone: another user's link there is never written
// through, so a PNG (or log) through one goes nowhere and is no second
// name of the other output: it is refused with its cannot-write message,
// and the other output is written.  The writer's own link there is
// followed, and the PNG and the log it makes one file are refused as
// ever.  The writer is an unprivileged user in a child process; the links
// are given to a third id, so the cases hold the same under root in CI.
// (Where the system's fs.protected_symlinks is set, the kernel does not
// follow such a link either, and no file is reached through it at all.)
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "demopage.h"
#include "testsupport/asuser.h"
#include "testsupport/outputs.h"
#include "testsupport/privatedev.h"
#include "testsupport/testsupport.h"

namespace pagepeek_sharedlink_test {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kWriter = ts::kUnprivilegedId;
constexpr uid_t kPlanter = 4242;

std::string Held(const fs::path &p) {
  if (!fs::exists(p)) return "(none)";
  std::vector<uint8_t> b = ts::ReadFile(p);
  return std::string(b.begin(), b.end());
}

struct Case {
  const char *what;
  const char *steps;  // a steps file's text, or null
  const char *png, *log;
  const char *said;     // what the run must say
  const char *logFile;  // in home: holds the log after the run, or null
  const char *pngFile;  // in home: holds a PNG after the run, or null
  const char *stepsAt;  // the name --steps is given, when not home/steps.txt
};

// shared/to-f and shared/to-g are the planter's links to home/f and
// home/g, shared/own the writer's link to home/h; each file of home
// holds "keep" before a run; shared/to-steps is the planter's link to
// the steps file, home/steps.txt.
const Case kCases[] = {
    {"PNG through the planter's link to the log", nullptr, "shared/to-f", "home/f", "cannot write '{DIR}/shared/to-f'",
     "f", nullptr, nullptr},
    {"PNG step through the planter's link to the log", "png shared/to-f\n", nullptr, "home/f",
     "cannot write '{DIR}/shared/to-f'", "f", nullptr, nullptr},
    {"log through the planter's link to the PNG", nullptr, "home/g", "shared/to-g", "cannot write '{DIR}/shared/to-g'",
     nullptr, "g", nullptr},
    {"PNG through the writer's own link to the log", nullptr, "shared/own", "home/h",
     "the PNG and the log cannot be one file", nullptr, nullptr, nullptr},
    // Read through the planter's link, the steps are an input all the
    // same: a PNG that would replace them is refused before the run.
    {"PNG over the steps read through the planter's link", "wait 0\n", "home/steps.txt", "home/f",
     "'{DIR}/home/steps.txt' is an input; choose another output", nullptr, nullptr, "shared/to-steps"},
};

std::string Replace(std::string s, const std::string &what, const std::string &with) {
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size())) s.replace(at, what.size(), with);
  return s;
}

// One case as the writer, from the test's folder; "" when every check held.
std::string RunCase(const fs::path &dir, const Case &c) {
  std::string failed;
  auto fail = [&](const std::string &what) { failed += std::string(c.what) + ": " + what + "\n"; };
  for (const char *n : {"f", "g", "h"}) ts::WriteFile(dir / "home" / n, std::string("keep"));
  std::string cmd = "cd '" + dir.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY bin/pagepeek --headless demo/demo.tvk";
  if (c.steps) {
    ts::WriteFile(dir / "home/steps.txt", std::string(c.steps));
    cmd += std::string(" --steps ") + (c.stepsAt ? c.stepsAt : "home/steps.txt");
  }
  if (c.png) cmd += std::string(" --png ") + c.png;
  cmd += std::string(" --log ") + c.log + " 2>&1";
  int status = -1;
  std::string said = ts::RunCommand(cmd, &status);
  if (status != 1) fail("status " + std::to_string(status));
  if (said.find(Replace(c.said, "{DIR}", dir.string())) == std::string::npos) fail("said '" + said + "'");
  if (said.find("cannot be one file") != std::string::npos && !strstr(c.said, "one file")) fail("taken for one file");
  for (const char *n : {"f", "g", "h"}) {
    std::string held = Held(dir / "home" / n);
    bool log = c.logFile && !strcmp(c.logFile, n), png = c.pngFile && !strcmp(c.pngFile, n);
    if (log && held.find("demo loaded\n") == std::string::npos) fail(std::string(n) + " holds no log: " + held);
    if (png && held.rfind("\x89PNG\r\n\x1a\n", 0) != 0) fail(std::string(n) + " holds no PNG");
    if (!log && !png && held != "keep") fail(std::string(n) + " was written");
  }
  if (c.steps && Held(dir / "home/steps.txt") != c.steps) fail("the steps were written");
  fs::remove(dir / "home/steps.txt");
  return failed;
}

TEST(PagepeekSharedLinks, AnOutputThroughAnotherUsersLinkGoesNowhereAndTheOtherIsWritten) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give links to other users";
  ts::TempDir tmp;
  if (!ts::OpenToUnprivileged(tmp.path())) GTEST_SKIP() << "the temporary folder is out of the unprivileged user's reach";
  const fs::path dir = fs::canonical(tmp.path());
  demopage::Write(dir / "demo");
  fs::create_directory(dir / "shared");
  ASSERT_EQ(chmod((dir / "shared").c_str(), 01777), 0);
  fs::create_directory(dir / "home");
  for (const char *n : {"f", "g", "h"}) ts::WriteFile(dir / "home" / n, std::string("keep"));
  struct Link {
    const char *name, *to;
    uid_t owner;
  } links[] = {{"to-f", "f", kPlanter}, {"to-g", "g", kPlanter}, {"own", "h", kWriter},
                  {"to-steps", "steps.txt", kPlanter}};
  for (const Link &l : links) {
    fs::create_symlink(dir / "home" / l.to, dir / "shared" / l.name);
    ASSERT_EQ(lchown((dir / "shared" / l.name).c_str(), l.owner, l.owner), 0) << strerror(errno);
  }
  for (const auto &e : fs::recursive_directory_iterator(dir / "home")) ASSERT_EQ(chown(e.path().c_str(), kWriter, kWriter), 0);
  ASSERT_EQ(chown((dir / "home").c_str(), kWriter, kWriter), 0);
  chmod((dir / "home").c_str(), 0700);
  // The build may lie in a folder closed to other users (a checkout in
  // root's home): the writer runs a copy the temporary folder holds.
  fs::create_directory(dir / "bin");
  fs::copy_file(ts::BuiltProgram("pagepeek/pagepeek"), dir / "bin/pagepeek");
  chmod((dir / "bin").c_str(), 0755);
  chmod((dir / "bin/pagepeek").c_str(), 0755);
  std::string failure;
  bool dropped = ts::AsUnprivileged(
      [&]() -> std::string {
        std::string all;
        for (const Case &c : kCases) all += RunCase(dir, c);
        return all;
      },
      &failure);
  if (!dropped) GTEST_SKIP() << "cannot drop to an unprivileged user";
  EXPECT_EQ(failure, "");
  for (const Link &l : links) {
    struct stat st;
    ASSERT_EQ(lstat((dir / "shared" / l.name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << l.name;
    EXPECT_EQ(st.st_uid, l.owner) << l.name;
    EXPECT_EQ(fs::read_symlink(dir / "shared" / l.name), dir / "home" / l.to) << l.name;
  }
  EXPECT_EQ(ts::EntryNames(dir / "shared"), (std::vector<std::string>{"own", "to-f", "to-g", "to-steps"}));
  EXPECT_EQ(ts::EntryNames(dir / "home"), (std::vector<std::string>{"f", "g", "h"}));
}

// A name the output helper writes in place, through an open-file entry, is
// no refused one: a PNG on standard output redirected to the log's file
// is one file with the log, refused before anything is written.
TEST(PagepeekSharedLinks, APngOnStandardOutputRedirectedToTheLogIsOneFileWithIt) {
  ts::TempDir tmp;
  demopage::Write(tmp / "demo");
  std::string cmd = "cd '" + tmp.path().string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY '" +
                    ts::BuiltProgram("pagepeek/pagepeek").string() + "' --headless demo/demo.tvk";
  struct {
    const char *png, *redirect;
  } cases[] = {{"/dev/stdout", "> log.txt"}, {"/dev/fd/3", "3>> log.txt"}};
  // Names the system's own files: only a /dev of the test's own may be at
  // stake if the writer regresses.
  bool isolated = ts::WithPrivateDev([&] {
    for (const auto &c : cases) {
      ts::WriteFile(tmp / "log.txt", std::string("keep"));
      int status = -1;
      std::string said = ts::RunCommand("(" + cmd + " --png " + c.png + " --log log.txt 2>&1 " + c.redirect + ")", &status);
      EXPECT_EQ(status, 1) << c.png;
      EXPECT_NE(said.find("the PNG and the log cannot be one file"), std::string::npos) << c.png << ": " << said;
      std::string held = Held(tmp / "log.txt");
      EXPECT_TRUE(held == "" || held == "keep") << c.png << ": " << held;
    }
  });
  if (!isolated) GTEST_SKIP() << ts::kNoPrivateDev;
}

}  // namespace
}  // namespace pagepeek_sharedlink_test
