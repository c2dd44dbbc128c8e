/*
 * Tests of the headless backend's frame window. Scripted mouse, scroll, drop, command, close and
 * quit input comes out as FrameEvents in the order it was given. Popup menus are answered from a
 * script, but only for the trigger of the right click most recently delivered; a right click still
 * waiting in the queue is replaced by a later one. Also covered are per-child horizontal scroll
 * bars, fixed font metrics, unscripted dialogs, and ControlText's handling of ampersands.
 */
#include "window/headless.h"

#include <gtest/gtest.h>

namespace headlessframe_test {
namespace {

using namespace wnd;

TEST(HeadlessFrame, ScriptedInputComesOutInOrder) {
  HeadlessBackend b;
  FrameSpec spec;
  spec.title = "T";
  spec.menus = {{"&File", {{"E&xit", 9}}}};
  ASSERT_TRUE(b.CreateFrameWindow(spec));
  EXPECT_TRUE(b.Frame().open);
  // One drag comes out as four events: a press, two moves and a release.
  b.DragFrame(0, 0, 10, 20);
  b.RightClickFrame(3, 4);
  b.DropOnFrame(5, 6, {"a", "b"});
  b.ScrollFrame(ScrollCode::PageDown);
  b.CommandFrame(9);
  b.CloseFrame();
  b.PostFrameQuit(3);
  using K = FrameEvent::Kind;
  const K want[] = {K::MouseDown, K::MouseMove, K::MouseMove, K::MouseUp, K::RightClick,
                    K::Drop,      K::VScroll,   K::Command,   K::Close,   K::Quit};
  FrameEvent e;
  for (K k : want) {
    ASSERT_TRUE(b.PeekFrameEvent(&e));
    EXPECT_EQ(e.kind, k);
    if (k == K::Drop) {
      EXPECT_EQ(e.files, (std::vector<std::string>{"a", "b"}));
      EXPECT_EQ(e.x, 5);
    }
    if (k == K::Quit) {
      EXPECT_EQ(e.code, 3u);
    }
  }
  EXPECT_FALSE(b.PeekFrameEvent(&e));
  EXPECT_FALSE(b.Frame().open);
}

TEST(HeadlessFrame, PopupsAnswerOnlyEnabledItems) {
  HeadlessBackend b;
  // Item 2 is disabled, so an answer naming it is refused; only item 1 is checked.
  b.SetMenuUpdater([](uint32_t id, bool *enabled, bool *checked) {
    *enabled = id != 2;
    *checked = id == 1;
  });
  Menu m{"P", {{"One", 1}, {"Two", 2}}};
  // Traced: 1 is enabled and in the menu, so it is returned. 2 is disabled and gives 0. 7 is not
  // in the menu and gives 0. The fourth call finds the script used up and gives 0.
  b.AnswerPopups({1, 2, 7});
  b.RightClickFrame(0, 0);
  FrameEvent click;
  ASSERT_TRUE(b.PeekFrameEvent(&click));
  EXPECT_EQ(b.TrackPopupMenu(m, 0, 0, click.trigger), 1u);
  EXPECT_EQ(b.TrackPopupMenu(m, 0, 0, click.trigger), 0u);
  EXPECT_EQ(b.TrackPopupMenu(m, 0, 0, click.trigger), 0u);
  EXPECT_EQ(b.TrackPopupMenu(m, 0, 0, click.trigger), 0u);
  // All four calls carried the delivered click's trigger, so none counts as untriggered.
  EXPECT_EQ(b.UntriggeredPopups(), 0u);
  // MenuState returns (enabled, checked) as the updater set them.
  EXPECT_EQ(b.MenuState(1), std::make_pair(true, true));
  EXPECT_EQ(b.MenuState(2), std::make_pair(false, false));
}

/* A popup is a right click's answer: given no click's trigger (or that
** of a click not yet delivered) it is caught and dismissed. */
TEST(HeadlessFrame, APopupWithoutItsRightClicksTriggerIsCaught) {
  HeadlessBackend b;
  Menu m{"P", {{"One", 1}}};
  b.RightClickFrame(3, 4);
  FrameEvent first, second;
  ASSERT_TRUE(b.PeekFrameEvent(&first));
  EXPECT_NE(first.trigger, 0u);
  b.RightClickFrame(5, 6);
  b.AnswerPopups({1});
  // A trigger of 0 is caught and dismissed. The single scripted answer is not used up: it is still
  // there for the accepted call below.
  EXPECT_EQ(b.TrackPopupMenu(m, 3, 4, 0), 0u);
  EXPECT_EQ(b.UntriggeredPopups(), 1u);
  ASSERT_TRUE(b.PeekFrameEvent(&second));
  EXPECT_NE(second.trigger, first.trigger);
  // Once the second click has been delivered, the first click's trigger is stale and is caught
  // like a missing one.
  EXPECT_EQ(b.TrackPopupMenu(m, 5, 6, first.trigger), 0u);
  EXPECT_EQ(b.UntriggeredPopups(), 2u);
  EXPECT_EQ(b.TrackPopupMenu(m, 5, 6, second.trigger), 1u);
  EXPECT_EQ(b.LastPopupTrigger(), second.trigger);
  // An accepted popup leaves the untriggered count unchanged.
  EXPECT_EQ(b.UntriggeredPopups(), 2u);
}

/* A right click still queued is replaced by a later one, which keeps
** its place after the input queued in between; one already taken is
** not. */
TEST(HeadlessFrame, ARightClickReplacesOneStillQueued) {
  HeadlessBackend b;
  b.RightClickFrame(1, 1);
  FrameEvent e;
  ASSERT_TRUE(b.PeekFrameEvent(&e));
  const uint32_t taken = e.trigger;
  // This click is still queued when the one at (5, 6) arrives. The later click replaces it and
  // goes after the scroll.
  b.RightClickFrame(3, 4);
  b.ScrollFrame(ScrollCode::LineDown);
  b.RightClickFrame(5, 6);
  ASSERT_TRUE(b.PeekFrameEvent(&e));
  EXPECT_EQ(e.kind, FrameEvent::Kind::VScroll);
  ASSERT_TRUE(b.PeekFrameEvent(&e));
  EXPECT_EQ(e.kind, FrameEvent::Kind::RightClick);
  EXPECT_EQ(e.x, 5);
  // Each right click takes a new trigger, including the replaced one, so the surviving click's
  // trigger is at least taken + 2.
  EXPECT_GT(e.trigger, taken + 1);
  EXPECT_FALSE(b.PeekFrameEvent(&e));
}

/* Sideways scrolling comes out as HScroll; each child keeps its bar. */
TEST(HeadlessFrame, HorizontalScrollRequestsAndBars) {
  HeadlessBackend b;
  b.HScrollFrame(ScrollCode::LineDown);
  // A thumb request carries its position in pos, not in code.
  b.HScrollFrame(ScrollCode::ThumbPosition, 40);
  FrameEvent e;
  ASSERT_TRUE(b.PeekFrameEvent(&e));
  EXPECT_EQ(e.kind, FrameEvent::Kind::HScroll);
  EXPECT_EQ(e.code, (uint32_t)ScrollCode::LineDown);
  ASSERT_TRUE(b.PeekFrameEvent(&e));
  EXPECT_EQ(e.kind, FrameEvent::Kind::HScroll);
  EXPECT_EQ(e.pos, 40);
  b.CreateChild(1, "a");
  b.CreateChild(2, "b");
  // HScroll returns the active child's three values in the order they were set.
  b.SetChildHScroll(1, 10, 900, 300);
  b.SetChildHScroll(2, 0, 100, 300);
  b.ActivateChild(1);
  EXPECT_EQ(b.HScroll()[0], 10);
  EXPECT_EQ(b.HScroll()[1], 900);
  EXPECT_EQ(b.HScroll()[2], 300);
  // Activating another child shows that child's own bar.
  b.ActivateChild(2);
  EXPECT_EQ(b.HScroll()[1], 100);
}

TEST(HeadlessFrame, FixedMetricsAndDialogAnswers) {
  HeadlessBackend b;
  FontSpec f;
  // A negative height is taken by its size: -20 measures 20 high and 20 at its widest, and each of
  // "abc" is 10 wide, giving 30.
  f.height = -20;
  EXPECT_EQ(b.MeasureFont(f).height, 20);
  EXPECT_EQ(b.MeasureFont(f).max_char_width, 20);
  EXPECT_EQ(b.MeasureText(f, "abc"), 30);
  // A height of 0 falls back to 16.
  f.height = 0;
  EXPECT_EQ(b.MeasureFont(f).height, 16);
  b.AnswerFolder(std::string("/x"));
  EXPECT_EQ(b.FolderDialog("Pick"), std::optional<std::string>("/x"));
  // The folder answer serves one call only; after it, and for the unscripted font dialog, the
  // answer is nullopt.
  EXPECT_EQ(b.FolderDialog("Pick"), std::nullopt);
  EXPECT_EQ(b.FontDialog(f), std::nullopt);
  DialogSpec spec;
  EXPECT_FALSE(b.RunDialog(spec, [](int32_t, DialogSpec &) { return true; }));
}

}  // namespace
}  // namespace headlessframe_test

namespace headlessframe_text_test {
namespace {

TEST(ControlText, DoubledAmpersandsShowOnceAndMnemonicMarksVanish) {
  // "&&" shows as one "&", and a lone "&" is dropped as a mnemonic mark. Traced: "a&&&b" becomes
  // "a&" + "&b", and then "a&b"; a trailing "&" simply vanishes.
  const char *cases[][2] = {
      {"Enter Home Directory that contains all data files && subdirectories:",
       "Enter Home Directory that contains all data files & subdirectories:"},
      {"&User Preferences && Global Options", "User Preferences & Global Options"},
      {"a&&&b", "a&b"},
      {"trailing &", "trailing "},
      {"plain_text", "plain_text"},
  };
  for (const auto &c : cases) EXPECT_EQ(wnd::ControlText(c[0]), c[1]) << c[0];
}

}  // namespace
}  // namespace headlessframe_text_test
