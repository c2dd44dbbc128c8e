/*
 * Tests of the headless window backend, which turns scripted input into queued messages and
 * answers dialogs, message boxes, clock reads and pixel reads from state that the test sets
 * beforehand. Each input call queues one message. PeekMessage returns them in the order they were
 * queued and returns false once the queue is empty.
 */
#include "window/headless.h"

#include <gtest/gtest.h>

namespace headless_test {

namespace {

using namespace wnd;

TEST(Headless, MessagesComeOutInOrderOneAtATime) {
  HeadlessBackend b;
  EditModel model;
  ASSERT_TRUE(b.CreateMessageWindow("M", 10, 20, &model));
  b.PressKey(WindowId::Screen, Key::Left);
  b.TypeChar(WindowId::Messages, 'a');
  b.ChooseMenu(7);
  // Close queues its message like any other input; the message window reads as not open after the
  // queue is drained.
  b.Close(WindowId::Messages);
  b.PostQuit(4);
  struct {
    MsgKind kind;
    WindowId window;
    uint32_t code;
  } want[] = {
      {MsgKind::KeyDown, WindowId::Screen, (uint32_t)Key::Left},
      {MsgKind::Char, WindowId::Messages, 'a'},
      {MsgKind::Command, WindowId::Screen, 7},
      {MsgKind::Closed, WindowId::Messages, 0},
      {MsgKind::Quit, WindowId::Screen, 4},
  };
  for (auto &w : want) {
    Message m;
    ASSERT_TRUE(b.PeekMessage(&m));
    EXPECT_EQ(m.kind, w.kind);
    EXPECT_EQ(m.window, w.window);
    EXPECT_EQ(m.code, w.code);
  }
  Message m;
  EXPECT_FALSE(b.PeekMessage(&m));
  EXPECT_FALSE(b.MessageWindow().open);
}

TEST(Headless, DialogAnswersFollowTheMenuChoices) {
  HeadlessBackend b;
  // Choices carrying a file name script the answers of later OpenFileDialog calls in order; a
  // choice without one answers nullopt, and so does any call after the script runs out.
  b.ChooseMenu(1, std::string("a.tvk"));
  b.ChooseMenu(1);
  EXPECT_EQ(b.OpenFileDialog("T", "F", "*.x"), std::optional<std::string>("a.tvk"));
  EXPECT_EQ(b.OpenFileDialog("T", "F", "*.x"), std::nullopt);
  EXPECT_EQ(b.OpenFileDialog("T", "F", "*.x"), std::nullopt);  // nothing scripted
  // Only the latest call's three strings are kept.
  EXPECT_EQ(b.LastDialog(), (std::vector<std::string>{"T", "F", "*.x"}));
}

TEST(Headless, ClockWaitsAndPixels) {
  HeadlessBackend b;
  auto clock = b.Clock();
  // The function taken before the advance still sees it, so it reads the backend's current time
  // rather than a copy.
  b.AdvanceClock(42);
  EXPECT_EQ(clock(), 42u);
  b.WaitForInput(7);
  EXPECT_EQ(b.LastWaitMs(), 7u);
  EXPECT_EQ(b.Waits(), 1u);
  uint32_t px[6] = {1, 2, 3, 4, 5, 6};
  // The pixels are 3 wide and 2 high, row by row: (2, 1) is index 1 × 3 + 2 = 5, which holds 6.
  ASSERT_TRUE(b.CreateScreenWindow("S", {}, {px, 3, 2}));
  EXPECT_EQ(b.Pixel(2, 1), 6u);
  EXPECT_EQ(b.Pixel(3, 0), 0u);  // outside answers 0
  EXPECT_EQ(b.Pixel(-1, 0), 0u);
  // Makes the next message window fail to be created.
  b.FailMessageWindow(true);
  EditModel model;
  EXPECT_FALSE(b.CreateMessageWindow("M", 1, 1, &model));
}

}  // namespace

namespace {

TEST(HeadlessBox, RecordsBoxesAndAnswersFromTheScript) {
  wnd::HeadlessBackend b;
  // Answers are taken one per box, in order.
  b.AnswerBoxes({wnd::BoxAnswer::No});
  wnd::MessageBoxSpec q{"Cancel?", "App", wnd::BoxButtons::YesNo, wnd::BoxIcon::Question};
  EXPECT_EQ(b.MessageBox(q), wnd::BoxAnswer::No);
  /* The script is used up: each box answers its first button. */
  EXPECT_EQ(b.MessageBox(q), wnd::BoxAnswer::Yes);
  EXPECT_EQ(b.MessageBox({"Done", "App", wnd::BoxButtons::OkCancel, wnd::BoxIcon::None}),
            wnd::BoxAnswer::Ok);
  // Every box is recorded, whether it was answered by the script or by its first button.
  ASSERT_EQ(b.Boxes().size(), 3u);
  EXPECT_EQ(b.Boxes()[0].text, "Cancel?");
  EXPECT_EQ(b.Boxes()[0].caption, "App");
  EXPECT_EQ(b.Boxes()[2].buttons, wnd::BoxButtons::OkCancel);
  b.ClearBoxes();
  EXPECT_TRUE(b.Boxes().empty());
}

}  // namespace

}  // namespace headless_test
