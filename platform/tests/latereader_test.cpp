// The late-reader check every command-line writer's test uses: it passes
// a writer that waits for its reader and gives it the file's bytes, and
// fails one that gives the FIFO other bytes, fewer bytes or a failing
// status, or that does not wait for its reader.  The writers are small
// shell commands.
#include "testsupport/latereader.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

}  // namespace
}  // namespace latereader_test
