// The helpers that run part of a test in a forked copy: a copy that
// crashes, is ended by a signal or exits with any status before its part
// returned fails the test, with a message naming what it ended with; one
// whose part returned passes; one the alarm ends is told as alarmed.
// Each helper is called and its answer looked at, so the failures it
// reports are seen here instead of failing this test.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>

#include "testsupport/asuser.h"
#include "testsupport/child.h"
#include "testsupport/privatedev.h"

namespace childend_test {
namespace {

/* What a copy does before its part returns. */
enum class Act { kReturn, kCrash, kAbort, kExit3, kExit77, kExitZeroInside, kTerminated, kThrow, kWait };

/* Ends or holds the copy as `act` says; no core file is left behind, and
** a crash ends the copy as it does without a sanitizer (whose own
** handler would turn it into an exit). */
void Do(Act act) {
  struct rlimit none = {0, 0};
  setrlimit(RLIMIT_CORE, &none);
  switch (act) {
    case Act::kReturn: return;
    case Act::kCrash: signal(SIGSEGV, SIG_DFL); raise(SIGSEGV); break;
    case Act::kAbort: abort();
    case Act::kExit3: _exit(3);
    case Act::kExit77: _exit(77);
    case Act::kExitZeroInside: _exit(0);
    case Act::kTerminated: signal(SIGTERM, SIG_DFL); raise(SIGTERM); break;
    case Act::kThrow: throw std::runtime_error("thrown inside the part");
    case Act::kWait: pause(); break;
  }
  _exit(99); /* not reached: each act ends the copy */
}

struct Case {
  const char *what;
  Act act;
  const char *failure; /* a part of the failure's message; null when it passes */
};

const Case kCases[] = {
    {"returns", Act::kReturn, nullptr},
    {"crashes", Act::kCrash, "signal 11 (Segmentation fault)"},
    {"aborts", Act::kAbort, "signal 6 (Aborted)"},
    {"exits with 3", Act::kExit3, "exit status 3"},
    {"exits with 0 before its part returned", Act::kExitZeroInside, "before its work returned, with exit status 0"},
    {"is ended by SIGTERM", Act::kTerminated, "signal 15 (Terminated)"},
    /* The status AsUnprivileged's own set-up ends with when no other user
    ** can be had: inside the part it is a failure, not a skip. */
    {"exits with 77", Act::kExit77, "exit status 77"},
    /* An exception never unwinds into the copy of the test program (which
    ** would run the remaining tests again while the test waits): the copy
    ** ends at once, aborted. */
    {"throws", Act::kThrow, "signal 6 (Aborted)"},
};

/* The failures' messages `body` reported, joined. */
std::string FailuresOf(const std::function<void()> &body) {
  ::testing::TestPartResultArray results;
  {
    using Reporter = ::testing::ScopedFakeTestPartResultReporter;
    Reporter catcher(Reporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    body();
  }
  std::string said;
  for (int i = 0; i < results.size(); i++)
    if (results.GetTestPartResult(i).failed()) said += std::string(results.GetTestPartResult(i).message()) + "\n";
  return said;
}

/* The failure part's text as a helper words it: "work" is ForkWithAlarm's
** word for the part, `part` the helper's own. */
std::string Worded(const char *failure, const std::string &part) {
  std::string text = failure;
  size_t at = text.find("its work");
  if (at != std::string::npos) text.replace(at, 8, part);
  return text;
}

TEST(ChildEnd, ForkWithAlarmFailsACopyThatDidNotReturnItsAnswer) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    std::string said;
    bool alarmed = true;
    ::testing::AssertionResult r = ts::ForkWithAlarm(
        10,
        [&] {
          Do(c.act);
          return std::string("every check held");
        },
        &said, &alarmed);
    EXPECT_FALSE(alarmed);
    if (!c.failure) {
      EXPECT_TRUE(r);
      EXPECT_EQ(said, "every check held");
    } else {
      EXPECT_FALSE(r);
      EXPECT_NE(std::string(r.message()).find(c.failure), std::string::npos) << r.message();
      EXPECT_EQ(said, "");
    }
  }
}

/* The alarm is no failure of the helper: the caller's own check names
** the call that waited. */
TEST(ChildEnd, ForkWithAlarmTellsACopyTheAlarmEnded) {
  std::string said = "before";
  bool alarmed = false;
  EXPECT_TRUE(ts::ForkWithAlarm(
      1,
      [&] {
        Do(Act::kWait);
        return std::string("never");
      },
      &said, &alarmed));
  EXPECT_TRUE(alarmed);
  EXPECT_EQ(said, "");
}

/* A copy's end in words, from ForkAndRead's wait status. */
TEST(ChildEnd, EndedWithZeroNamesEveryOtherEnd) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    std::string said;
    int status = -1;
    ASSERT_TRUE(ts::ForkAndRead(
        [&](int) {
          Do(c.act);
          _exit(0);
        },
        &said, &status));
    ::testing::AssertionResult r = ts::EndedWithZero(status);
    /* Exiting with 0 is a normal end here: there is no part to return. */
    if (!c.failure || c.act == Act::kExitZeroInside) {
      EXPECT_TRUE(r) << r.message();
    } else {
      EXPECT_FALSE(r);
      EXPECT_NE(std::string(r.message()).find(c.failure), std::string::npos) << r.message();
    }
  }
}

TEST(ChildEnd, AsUnprivilegedFailsACopyThatDidNotReturnItsAnswer) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can drop to another user";
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    std::string failure = "unset";
    ASSERT_TRUE(ts::AsUnprivileged(
        [&] {
          Do(c.act);
          return std::string();
        },
        &failure));
    if (!c.failure) EXPECT_EQ(failure, "");
    else EXPECT_NE(failure.find(c.failure), std::string::npos) << failure;
  }
}

TEST(ChildEnd, InPrivateMountsFailsACopyThatDidNotReturn) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can make a private /dev";
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    bool isolated = false;
    std::string failures = FailuresOf([&] { isolated = ts::InPrivateMounts([&] { Do(c.act); }); });
    ASSERT_TRUE(isolated) << ts::kNoPrivateDev;
    /* This helper catches what its part throws, prints it and fails. */
    const char *failure = c.act == Act::kThrow ? "exit status 1" : c.failure;
    if (!failure) EXPECT_EQ(failures, "");
    else EXPECT_NE(failures.find(Worded(failure, "it")), std::string::npos) << failures;
  }
}

}  // namespace
}  // namespace childend_test
