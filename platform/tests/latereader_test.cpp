// The late-reader check every command-line writer's test uses: it passes
// a writer that waits for its reader and gives it the file's bytes, and
// fails one that gives the FIFO other bytes, fewer bytes or a failing
// status, or that does not wait for its reader.  The writers are small
// shell commands.
#include "testsupport/latereader.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "testsupport/testsupport.h"

namespace latereader_test {
namespace {

/* What the check says of the command: its failures' messages, joined. */
std::string CheckCommand(const std::string &command) {
  ::testing::TestPartResultArray results;
  {
    using Reporter = ::testing::ScopedFakeTestPartResultReporter;
    Reporter catcher(Reporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    ts::CheckLateReader({command, [](const std::filesystem::path &) {}, command, ""});
  }
  std::string said;
  for (int i = 0; i < results.size(); i++) said += std::string(results.GetTestPartResult(i).message()) + "\n";
  return said;
}

TEST(LateReader, PassesAWriterThatWaitsAndFailsOneThatDoesNot) {
  struct Case {
    const char *command;
    const char *failure; /* what the check says; null when it passes */
  } cases[] = {
      {"printf abc > {OUT}", nullptr},
      /* A writer that opens after the reader: taken as it comes. */
      {"[ -p {OUT} ] && sleep 1.5; printf abc > {OUT}", nullptr},
      {"if [ -p {OUT} ]; then printf abd; else printf abc; fi > {OUT}", "the reader got 3 bytes"},
      {"if [ -p {OUT} ]; then printf ab; else printf abc; fi > {OUT}", "the reader got 2 bytes"},
      {"printf abc > {OUT}; [ ! -p {OUT} ]", "r.status"},
      /* Opens without waiting: no reader is there yet. */
      {"printf abc | dd of={OUT} oflag=nonblock status=none", "r.status"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.command);
    std::string said = CheckCommand(c.command);
    if (!c.failure) EXPECT_EQ(said, "");
    else EXPECT_NE(said.find(c.failure), std::string::npos) << said;
  }
}

/* A copy running the writer's own calls counts as done only when its work
** returned: one that exits inside it (even with 0), crashes or throws
** has another status, whatever the reader got. */
TEST(LateReader, ACopyThatEndsInsideItsWorkIsNoSuccess) {
  struct Case {
    const char *what;
    int act; /* 0 return, 1 _exit(0), 2 SIGSEGV, 3 throw */
    int status;
  } cases[] = {
      {"returns 0", 0, 0},
      {"exits with 0 inside its work", 1, ts::kEndedInside},
      {"crashes", 2, 1000 + SIGSEGV},
      {"throws", 3, 1000 + SIGABRT},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ts::TempDir dir;
    ts::LateReaderRun r = ts::ForkWithLateReader(dir / "fifo", [&] {
      struct rlimit none = {0, 0};
      setrlimit(RLIMIT_CORE, &none);
      if (c.act == 1) _exit(0);
      if (c.act == 2) {
        signal(SIGSEGV, SIG_DFL);
        raise(SIGSEGV);
      }
      if (c.act == 3) throw std::runtime_error("thrown inside the work");
      return 0;
    });
    EXPECT_EQ(r.status, c.status) << r.said;
    if (c.status == ts::kEndedInside) {
      EXPECT_EQ(r.said, "the copy ended before its work returned, with exit status 0");
    }
  }
}

}  // namespace
}  // namespace latereader_test
