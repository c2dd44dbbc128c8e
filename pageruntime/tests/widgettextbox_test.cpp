// The text container: scrolling, the selected line and its scrolling
// formula, visibility at the window's edge, and the page's bad values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "typesfixture.h"

namespace widgettextbox_test {
namespace {

using typesfixture::Line;
using typesfixture::Object;
using typesfixture::PutContainer;

// Adds a second widget, "other", at (400, 0) so focus has somewhere to move.
class TextBoxTest : public typesfixture::TypesTest {
 public:
  /* A container "tc" at (100, 100), 200 x 100, with lines of "body" at
  ** x 4 and the baselines given. */
  TextContainer *Make(const std::vector<uint16_t> &baselines, const std::function<void(Object &)> &attrs = {}) {
    EXPECT_TRUE(LoadBuilt([&](pagebuilder::PageBuilder &b) {
      Object tc = framefixture::Obj("textContainer", "tc", 100, 100, 200, 100);
      if (attrs) attrs(tc);
      std::vector<Object> lines;
      // Lines are named Line1, Line2 and so on in baseline order.
      for (size_t i = 0; i < baselines.size(); i++) lines.push_back(Line(4, baselines[i], "Line" + std::to_string(i + 1)));
      Object other = framefixture::Obj("", "other", 400, 0, 10, 10);
      return std::vector<uint32_t>{PutContainer(b, tc, lines), b.Put(other)};
    }));
    return As<TextContainer>("tc");
  }
  // Focus is followed by a tick so the focused container is drawn before the checks.
  void Focus(TextContainer *tc) {
    FrameSetFocus(Top(), &tc->widget);
    Tick();
  }
};

TEST_F(TextBoxTest, WithoutASelectionUpScrollsTheLinesDownWithoutBound) {
  TextContainer *tc = Make({24, 48});
  ASSERT_NE(tc, nullptr);
  EXPECT_EQ(tc->lineCount, 2);
  EXPECT_EQ(tc->scrollStep, 1);  // neither scrollDelta nor a select style
  Focus(tc);
  std::vector<uint8_t> before = Grab({100, 100, 200, 100});
  Key(DIR_UP);
  Tick();
  // Without a selection, one Up subtracts the step of 1 from the offset.
  EXPECT_EQ(tc->scrollOffset, -1);
  // The text moved one row down: each row now holds what the row above held.
  std::vector<uint8_t> after = Grab({100, 101, 200, 99});
  // The rows from 101 down equal the old rows from 100 with the last row of 200 pixels dropped.
  EXPECT_EQ(after, std::vector<uint8_t>(before.begin(), before.end() - 200));
  for (int i = 0; i < 300; i++) Key(DIR_UP);
  // 300 more ups: -301, with no lower bound.
  EXPECT_EQ(tc->scrollOffset, -301);
  for (int i = 0; i < 1000; i++) Key(DIR_DOWN);
  // -301 + 1000 = 699, with no upper bound. At that offset no line is drawn.
  EXPECT_EQ(tc->scrollOffset, 699);
  Tick();
  EXPECT_EQ(Inked({100, 100, 200, 100}), 0);
}

TEST_F(TextBoxTest, TheScrollStepIsScrollDeltaElseTheSelectStylesSize) {
  TextContainer *tc = Make({24}, [](Object &o) { o.Int("scrollDelta", 7).Str("selectTextStyle", "lit"); });
  // Scrolling -3 steps of 7 gives -21.
  EXPECT_EQ(tc->scrollStep, 7);
  WidgetSendMessage(&tc->widget, EVENT_SCROLL, -3);
  EXPECT_EQ(tc->scrollOffset, -21);
  tc = Make({24}, [](Object &o) { o.Str("selectTextStyle", "lit"); });
  // Without scrollDelta the step is the select style's size, 24.
  EXPECT_EQ(tc->scrollStep, 24);
  tc = Make({24}, [](Object &o) { o.Str("selectTextStyle", "nosuchstyle"); });
  // An unknown select style leaves it null and the step at 1.
  EXPECT_EQ(tc->selectStyle, nullptr);
  EXPECT_EQ(tc->scrollStep, 1);
}

TEST_F(TextBoxTest, ALineIsDrawnOnlyWithItsWholeAscentAndDescentInTheWindow) {
  // Size 24: a baseline at offset + 24 is drawn, one pixel higher is not;
  // a baseline whose descent (6) reaches the bottom is not.
  struct Case {
    uint16_t baseline;
    bool drawn;
  } cases[] = {{24, true}, {23, false}, {93, true}, {94, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.baseline);
    // Traces in a box 100 high: 24 <= 24 is drawn and 24 > 23 is not. 93 + 6 = 99 < 100 is drawn,
    // but 94 + 6 = 100 is not.
    Make({c.baseline});
    EXPECT_EQ(Inked({100, 100, 200, 100}) > 0, c.drawn);
  }
}

TEST_F(TextBoxTest, LinesAreDrawnAtTheirPlaceLessTheScrollOffsetInTheSelectStyleWhenSelected) {
  TextContainer *tc = Make({30, 60}, [](Object &o) { o.Str("selectTextStyle", "lit").Int("selectedLine", 2); });
  std::vector<uint8_t> shown = Grab({100, 100, 200, 100});
  Clear({100, 100, 200, 100});
  Ink(Style("body"), "Line1", 104, 130);
  Ink(Style("lit"), "Line2", 104, 160);
  EXPECT_EQ(Grab({100, 100, 200, 100}), shown);
  // 5 steps of 24 give offset 120, which puts both baselines (30, 60) above the window.
  WidgetSendMessage(&tc->widget, EVENT_SCROLL, 5);  // step 24: offset 120
  Tick();
  EXPECT_EQ(Inked({100, 100, 200, 100}), 0);
}

TEST_F(TextBoxTest, ASelectedLineShowsWhenVisibleForItsOwnStyleNotTheSelectStyle) {
  // The selected line's baseline is 30; "lit" is the select style.
  struct Case {
    int32_t bodySize, litSize;
    bool drawn;
  } cases[] = {{24, 40, true}, {40, 24, false}, {24, 24, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bodySize);
    std::vector<Object> styles = {pagebuilder::TextStyleObject("body", typesfixture::kFont, c.bodySize, typesfixture::kInk),
                                  pagebuilder::TextStyleObject("lit", typesfixture::kFont, c.litSize,
                                                               typesfixture::kHighlightInk)};
    ASSERT_TRUE(LoadBuilt(
        [&](pagebuilder::PageBuilder &b) {
          Object tc = framefixture::Obj("textContainer", "tc", 100, 100, 200, 100);
          tc.Str("selectTextStyle", "lit").Int("selectedLine", 1);
          return std::vector<uint32_t>{PutContainer(b, tc, {Line(4, 30, "Line1")})};
        },
        styles));
    EXPECT_EQ(Inked({100, 100, 200, 100}) > 0, c.drawn);
    std::vector<uint8_t> shown = Grab({100, 100, 200, 100});
    Clear({100, 100, 200, 100});
    if (c.drawn) Ink(Style("lit"), "Line1", 104, 130);
    EXPECT_EQ(Grab({100, 100, 200, 100}), shown);
  }
}

TEST_F(TextBoxTest, WithOneLineSelectedUpAndDownAreConsumedAndLeftMovesTheFocus) {
  TextContainer *tc = Make({24}, [](Object &o) { o.Int("selectedLine", 1).Str("left", "other").Str("up", "other"); });
  Focus(tc);
  // With one line selected there is nowhere to move. Up and Down are consumed without scrolling,
  // and the focus does not follow the "up" attribute.
  for (intptr_t dir : {DIR_UP, DIR_DOWN}) {
    Key(dir);
    EXPECT_EQ(Top()->focus, &tc->widget);
    EXPECT_EQ(tc->scrollOffset, 0);
    EXPECT_EQ(IntValue(&tc->widget), 1);
  }
  // Left is not consumed, so focus moves to the "left" widget.
  Key(DIR_LEFT);
  EXPECT_EQ(Top()->focus, W("other"));
}

TEST_F(TextBoxTest, TheValueIsTheSelectedLineAndCannotBeSet) {
  TextContainer *tc = Make({24, 48, 72});
  // With no selection the value is 0.
  EXPECT_EQ(IntValue(&tc->widget), 0);
  tc = Make({24, 48, 72}, [](Object &o) { o.Int("selectedLine", 2); });
  EXPECT_EQ(IntValue(&tc->widget), 2);
  // SetInt has no effect on the selected line.
  SetInt(&tc->widget, 3);
  EXPECT_EQ(IntValue(&tc->widget), 2);
}

TEST_F(TextBoxTest, SelectingDownScrollsTheOldLineToTheTopAndStopsAtTheLastLine) {
  // h 100, size 24: a line is visible when offset + 24 <= y and y + 6 < offset + 100.
  TextContainer *tc = Make({24, 48, 72, 96, 120, 144, 168, 192, 216, 240}, [](Object &o) {
    o.Str("selectTextStyle", "lit").Int("selectedLine", 1);
  });
  Focus(tc);
  const int32_t down[] = {0, 0, 48, 48, 96, 96, 144, 144, 147};
  for (int i = 0; i < 9; i++) {
    Key(DIR_DOWN);
    EXPECT_EQ(tc->selectedLine, i + 2);
    EXPECT_EQ(tc->scrollOffset, down[i]) << "to line " << i + 2;
  }
  // At the last line Down is still consumed.
  Key(DIR_DOWN);  // the last line: consumed, nothing moves
  EXPECT_EQ(tc->selectedLine, 10);
  EXPECT_EQ(tc->scrollOffset, 147);
  Tick();
  // Lines 8 to 10 are visible; the last, selected, with its descent inside.
  std::vector<uint8_t> shown = Grab({100, 100, 200, 100});
  Clear({100, 100, 200, 100});
  Ink(Style("body"), "Line8", 104, 100 + 192 - 147);
  Ink(Style("body"), "Line9", 104, 100 + 216 - 147);
  Ink(Style("lit"), "Line10", 104, 100 + 240 - 147);
  EXPECT_EQ(Grab({100, 100, 200, 100}), shown);
}

TEST_F(TextBoxTest, SelectingUpScrollsTheOldLineToTheBottomAndNeverBelowZero) {
  TextContainer *tc = Make({24, 48, 72, 96, 120, 144, 168, 192, 216, 240}, [](Object &o) {
    o.Str("selectTextStyle", "lit").Int("selectedLine", 10);
  });
  // The offset is set directly to start from the state the downward test ends in.
  tc->scrollOffset = 147;  // where selecting down to the last line leaves it
  Focus(tc);
  const int32_t up[] = {147, 147, 98, 98, 50, 50, 2, 2, 0};
  for (int i = 0; i < 9; i++) {
    Key(DIR_UP);
    EXPECT_EQ(tc->selectedLine, 9 - i);
    EXPECT_EQ(tc->scrollOffset, up[i]) << "to line " << 9 - i;
  }
}

TEST_F(TextBoxTest, ASelectedLineOutsideTheLinesIsClampedAndMovesOutsideAreIgnored) {
  struct Case {
    int32_t page, selected;
  } cases[] = {{7, 3}, {3, 3}, {-2, 0}, {0, 0}};
  for (const Case &c : cases) {
    TextContainer *tc = Make({24, 48, 72}, [&](Object &o) { o.Int("selectedLine", c.page); });
    EXPECT_EQ(tc->selectedLine, c.selected) << c.page;
  }
  TextContainer *tc = Make({24, 48, 72}, [](Object &o) { o.Int("selectedLine", 1); });
  for (intptr_t delta : std::vector<intptr_t>{-1, 3, 100, -100, INT32_MIN, INT32_MAX}) {
    EXPECT_TRUE(WidgetSendMessage(&tc->widget, EVENT_MOVE_SELECTION, delta));
    EXPECT_EQ(tc->selectedLine, 1) << delta;
  }
  EXPECT_TRUE(WidgetSendMessage(&tc->widget, EVENT_MOVE_SELECTION, 2));
  EXPECT_EQ(tc->selectedLine, 3);
  tc = Make({24, 48, 72});
  // With no selection, a move leaves the line at 0.
  EXPECT_TRUE(WidgetSendMessage(&tc->widget, EVENT_MOVE_SELECTION, 1));
  EXPECT_EQ(tc->selectedLine, 0);
  // A container without lines.
  tc = Make({}, [](Object &o) { o.Int("selectedLine", 1); });
  EXPECT_EQ(tc->selectedLine, 0);
  Key(DIR_DOWN);
  Tick();
}

TEST_F(TextBoxTest, LinesWithoutStyleOrContentAreReportedAndNotDrawn) {
  ts::CaptureFd err(2);
  ASSERT_TRUE(LoadBuilt([&](pagebuilder::PageBuilder &b) {
    Object tc = framefixture::Obj("textContainer", "tc", 100, 100, 200, 100);
    Object noContent(4, 72, 0, 0);
    noContent.Str("style", "body");
    return std::vector<uint32_t>{PutContainer(b, tc, {Line(4, 24, "A", ""), Line(4, 48, "B", "nope"), noContent})};
  }));
  // Each bad line gets one report, in line order. All three lines are still counted, and none is
  // drawn.
  EXPECT_EQ(err.Stop(), "Missing 'style' attribute\nUnknown text style 'nope'\nMissing 'content' attribute\n");
  EXPECT_EQ(As<TextContainer>("tc")->lineCount, 3);
  EXPECT_EQ(Inked({100, 100, 200, 100}), 0);
}

}  // namespace
}  // namespace widgettextbox_test
