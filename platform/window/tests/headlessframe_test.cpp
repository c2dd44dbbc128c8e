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
  b.SetMenuUpdater([](uint32_t id, bool *enabled, bool *checked) {
    *enabled = id != 2;
    *checked = id == 1;
  });
  Menu m{"P", {{"One", 1}, {"Two", 2}}};
  b.AnswerPopups({1, 2, 7});
  EXPECT_EQ(b.TrackPopupMenu(m, 0, 0), 1u);
  EXPECT_EQ(b.TrackPopupMenu(m, 0, 0), 0u);
  EXPECT_EQ(b.TrackPopupMenu(m, 0, 0), 0u);
  EXPECT_EQ(b.TrackPopupMenu(m, 0, 0), 0u);
  EXPECT_EQ(b.MenuState(1), std::make_pair(true, true));
  EXPECT_EQ(b.MenuState(2), std::make_pair(false, false));
}

TEST(HeadlessFrame, FixedMetricsAndDialogAnswers) {
  HeadlessBackend b;
  FontSpec f;
  f.height = -20;
  EXPECT_EQ(b.MeasureFont(f).height, 20);
  EXPECT_EQ(b.MeasureFont(f).max_char_width, 20);
  EXPECT_EQ(b.MeasureText(f, "abc"), 30);
  f.height = 0;
  EXPECT_EQ(b.MeasureFont(f).height, 16);
  b.AnswerFolder(std::string("/x"));
  EXPECT_EQ(b.FolderDialog("Pick"), std::optional<std::string>("/x"));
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
