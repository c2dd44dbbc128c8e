/*
 * Drives the host's start-up and message loop against wnd::HeadlessBackend through the HostTest
 * fixture. Its calls, loads and arena_size record what the runtime hooks received. The tests cover
 * the start-up order, one message and one tick per turn, the idle wait, each way to quit, and the
 * File menu's page loading.
 */
#include <unistd.h>

#include <filesystem>

#include "hostfixture.h"
#include "testsupport/testsupport.h"

namespace host_test {

namespace {

namespace fs = std::filesystem;

// The message window must be open at 800 x 600 before the runtime's init and compiler hooks run,
// in that order.
TEST_F(HostTest, StartOpensTheMessageWindowThenStartsTheRuntime) {
  Start();
  EXPECT_TRUE(hb.MessageWindow().open);
  EXPECT_EQ(hb.MessageWindow().title, "TAVO Messages");
  EXPECT_EQ(hb.MessageWindow().width, 800);
  EXPECT_EQ(hb.MessageWindow().height, 600);
  EXPECT_EQ(calls, (std::vector<std::string>{"init", "compiler"}));
  EXPECT_EQ(arena_size, 0x80000u);
}

// When the message window fails, HostMain returns -1 without calling any runtime hook.
TEST_F(HostTest, NoMessageWindowEndsWithMinusOneBeforeTheRuntime) {
  hb.FailMessageWindow(true);
  EXPECT_EQ(HostMain(&hb, rt), -1);
  EXPECT_TRUE(calls.empty());
}

// With two characters queued, each turn dispatches only one event, then ticks; a turn with nothing
// pending still ticks.
TEST_F(HostTest, EachTurnTakesAtMostOneMessageThenTicks) {
  Start();
  calls.clear();
  hb.TypeChar(wnd::WindowId::Screen, 'i');
  hb.TypeChar(wnd::WindowId::Screen, 'k');
  int32_t st;
  ASSERT_TRUE(HostTurn(&st));
  EXPECT_EQ(calls, (std::vector<std::string>{"event", "tick"}));
  ASSERT_TRUE(HostTurn(&st));
  ASSERT_TRUE(HostTurn(&st));  // nothing pending: a tick all the same
  EXPECT_EQ(calls, (std::vector<std::string>{"event", "tick", "event", "tick", "tick"}));
}

// The wait follows next_due_ms: 3 gives 3, 0 gives 0, and 500 is capped at 10. With two characters
// queued, one is still pending after the turn, so no wait is added.
TEST_F(HostTest, IdleTurnsWaitUpToTheNextTimerAtMostTenMs) {
  uint32_t due = 3;
  rt.next_due_ms = [&] { return due; };
  Start();
  int32_t st;
  ASSERT_TRUE(HostTurn(&st));
  EXPECT_EQ(hb.LastWaitMs(), 3u);
  due = 0;
  ASSERT_TRUE(HostTurn(&st));
  EXPECT_EQ(hb.LastWaitMs(), 0u);
  due = 500;
  ASSERT_TRUE(HostTurn(&st));
  EXPECT_EQ(hb.LastWaitMs(), 10u);
  // Input still pending: no wait.
  uint64_t waits = hb.Waits();
  hb.TypeChar(wnd::WindowId::Screen, 'x');
  hb.TypeChar(wnd::WindowId::Screen, 'x');
  ASSERT_TRUE(HostTurn(&st));
  EXPECT_EQ(hb.Waits(), waits);
}

TEST_F(HostTest, WithoutATimerHookTheWaitIsTenMs) {
  Start();
  int32_t st;
  ASSERT_TRUE(HostTurn(&st));
  EXPECT_EQ(hb.LastWaitMs(), 10u);
}

// Each case restarts the host on a fresh backend; 1001 is the exit command. One true turn handles
// the message, and the next returns false with status 0. The bound of ten ends the loop if no quit
// arrives.
TEST_F(HostTest, ExitAndClosingEitherWindowEndTheLoopWithZero) {
  struct {
    const char *what;
    std::function<void(wnd::HeadlessBackend &)> act;
  } cases[] = {
      {"exit", [](wnd::HeadlessBackend &b) { b.ChooseMenu(1001); }},
      {"close screen", [](wnd::HeadlessBackend &b) { b.Close(wnd::WindowId::Screen); }},
      {"close messages", [](wnd::HeadlessBackend &b) { b.Close(wnd::WindowId::Messages); }},
  };
  for (auto &c : cases) {
    HostShutdown();
    wnd::HeadlessBackend b;
    ASSERT_EQ(HostStart(&b, rt), 0);
    c.act(b);
    int32_t st = 99, turns = 0;
    while (HostTurn(&st) && turns < 10) turns++;
    EXPECT_EQ(st, 0) << c.what;
    EXPECT_EQ(turns, 1) << c.what;  // the quit is taken on the next turn
  }
}

// HostRun returns the status given to PostQuit.
TEST_F(HostTest, RunReturnsTheQuitStatus) {
  Start();
  hb.PostQuit(3);
  EXPECT_EQ(HostRun(), 3);
}

// Loading a page changes the process's folder, so SetUp saves the current folder and TearDown
// restores it before the fixture's own teardown.
class MenuTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    Start();
    saved = fs::current_path();
    fs::create_directories(dir / "pages");
  }
  void TearDown() override {
    fs::current_path(saved);
    HostTest::TearDown();
  }
  ts::TempDir dir;
  fs::path saved;
};

// 1000 is the load command, and the headless dialog answers with page. The file need not exist,
// since the load hook only records the path. The folder becomes the page's own.
TEST_F(MenuTest, LoadChangesToTheFilesFolderAndLoadsIt) {
  std::string page = (dir / "pages" / "menu.tvk").string();
  hb.ChooseMenu(1000, page);
  ASSERT_TRUE(Drain());
  EXPECT_EQ(loads, std::vector<std::string>{page});
  EXPECT_EQ(fs::current_path(), fs::canonical(dir / "pages"));
  EXPECT_EQ(hb.LastDialog(),
            (std::vector<std::string>{"Load File...", "TAVO Page Files", "*.tvk"}));
}

// std::nullopt is the cancelled dialog: nothing loads, the folder stays, and turns still return
// true.
TEST_F(MenuTest, CancelDoesNothing) {
  fs::path before = fs::current_path();
  hb.ChooseMenu(1000, std::nullopt);
  ASSERT_TRUE(Drain());
  EXPECT_TRUE(loads.empty());
  EXPECT_EQ(fs::current_path(), before);
  int32_t st;
  EXPECT_TRUE(HostTurn(&st));  // still running
}

// 1234 is neither load nor exit, so the dialog answer is never asked for and nothing loads.
TEST_F(MenuTest, UnknownCommandsAreIgnored) {
  hb.ChooseMenu(1234, "x.tvk");
  ASSERT_TRUE(Drain());
  EXPECT_TRUE(loads.empty());
}

}  // namespace

}  // namespace host_test
