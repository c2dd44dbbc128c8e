// Slider, number, select and image widgets: stepping, drawing on the 8-bit
// screen, value messages and their complaints.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "imagebuilder.h"
#include "pageruntime/pekalloc.h"
#include "typesfixture.h"

namespace widgetvalue_test {
namespace {

using typesfixture::kBg;
using typesfixture::Object;

// Two palette indexes for a slider's filled part (kFg) and the rest of its track (kRest), kept
// apart from each other and from kBg so that a fill check can tell which part a pixel belongs to.
enum : uint8_t { kFg = 50, kRest = 60 };

// Every slider in these tests draws its filled part in kFg and the remaining track in kRest,
// because fgColor and bgColor are set here.
Object SliderObject(const char *name, uint16_t x, uint16_t y, uint16_t w, uint16_t h) {
  Object o = framefixture::Obj("slider", name, x, y, w, h);
  o.Color("fgColor", kFg).Color("bgColor", kRest);
  return o;
}

class ValueTest : public typesfixture::TypesTest {
 public:
  // Captures file descriptor 2 only while f runs and returns what was written, so a message test
  // can compare the exact text, trailing newline included.
  std::string Log(const std::function<void()> &f) {
    ts::CaptureFd err(2);
    f();
    return err.Stop();
  }
  /* Every pixel of r has colour c. */
  void ExpectFilled(PekRect r, uint8_t c) {
    // The reference is a vector of the grabbed size filled with c, so one EXPECT covers the whole
    // rectangle and the failure output names the rectangle.
    std::vector<uint8_t> px = Grab(r);
    EXPECT_EQ(px, std::vector<uint8_t>(px.size(), c)) << r.x << "," << r.y << " " << r.w << "x" << r.h;
  }
};

// Type names are matched exactly: "Slider" with a capital and the empty string both fall back to
// PlainWidgetHandler.
TEST_F(ValueTest, EachTypeNameMakesItsWidgetAndOthersAPlainOne) {
  struct Case {
    const char *type;
    EventTargetFn handler;
  } cases[] = {{"group", GroupHandler},           {"textContainer", TextContainerHandler},
               {"text", TextWidgetHandler},       {"slider", SliderHandler},
               {"select", SelectHandler},         {"number", NumberHandler},
               {"image", ImageWidgetHandler},     {"Slider", PlainWidgetHandler},
               {"", PlainWidgetHandler}};
  std::vector<Object> kids;
  for (size_t i = 0; i < std::size(cases); i++) {
    // The widgets are named w0, w1 and so on by case index, so the second loop can find each one
    // by the same index.
    Object o = framefixture::Obj("", "w" + std::to_string(i), 0, 0, 10, 10);
    o.Str("type", cases[i].type);
    kids.push_back(o);
  }
  ASSERT_TRUE(Load(kids));
  for (size_t i = 0; i < std::size(cases); i++)
    EXPECT_EQ(W(("w" + std::to_string(i)).c_str())->target.handler, cases[i].handler) << cases[i].type;
}

TEST_F(ValueTest, ARedrawnGroupErasesItsChildrenWithoutRedrawingThem) {
  ASSERT_TRUE(LoadBuilt([](pagebuilder::PageBuilder &b) {
    Object n = framefixture::Obj("number", "n", 10, 10, 100, 30);
    n.Str("textStyle", "body").Int("value", 42);
    Object g = framefixture::Obj("group", "g", 100, 100, 200, 100);
    g.Color("bgColor", 33);
    return std::vector<uint32_t>{framefixture::PutGroup(b, g, {b.Put(n)})};
  }));
  // The number sits at 10,10 inside a group at 100,100, so its pixels land at 110,110 on the
  // screen; child positions are relative to the group.
  PekRect child = {110, 110, 100, 30};
  auto ink = [&] {
    int n = 0;
    for (uint8_t p : Grab(child)) n += p == typesfixture::kInk;
    return n;
  };
  // Before any invalidation the number has drawn some ink.
  EXPECT_GT(ink(), 0);
  // A full redraw of the group paints its bgColor 33 over the child's whole area and does not
  // repaint the number.
  WidgetInvalidate(W("g"), WIDGET_REDRAW_FULL);
  Tick();
  ExpectFilled(child, 33);
  // Only an invalidation of the number itself brings its ink back.
  WidgetInvalidateContent(W("n"));
  Tick();
  EXPECT_GT(ink(), 0);
}

/* ---- stepping ---- */

TEST_F(ValueTest, SliderAndNumberStepAndWrapAtBothEnds) {
  // The slider starts at its max of 100 and steps only on up and down keys; the number starts at
  // its min of 0 and steps only on left and right.
  Object s = SliderObject("s", 10, 10, 100, 10);
  s.Int("min", 1).Int("max", 100).Int("value", 100).Str("navigate", "upDown");
  Object n = framefixture::Obj("number", "n", 10, 40, 100, 30);
  n.Int("min", 0).Int("max", 9).Int("value", 0).Str("navigate", "leftRight").Str("textStyle", "body");
  ASSERT_TRUE(Load({s, n}));
  struct Step {
    const char *widget;
    intptr_t dir;
    int32_t value;
  } steps[] = {{"s", DIR_UP, 1},    {"s", DIR_DOWN, 100}, {"s", DIR_DOWN, 99}, {"s", DIR_LEFT, 99},
               {"n", DIR_LEFT, 9},  {"n", DIR_RIGHT, 0},  {"n", DIR_RIGHT, 1}, {"n", DIR_UP, 1}};
  // Traced steps: up at 100 wraps to 1, down at 1 wraps to 100, then down gives 99 and left is
  // ignored; on the number left at 0 wraps to 9, right at 9 wraps to 0, then right gives 1 and up
  // is ignored.
  for (const Step &st : steps) {
    FrameSetFocus(Top(), W(st.widget));
    Key(st.dir);
    EXPECT_EQ(IntValue(W(st.widget)), st.value) << st.widget << " " << st.dir;
    // No key, not even one off the widget's axis, moves the focus away while navigate is set.
    EXPECT_EQ(Top()->focus, W(st.widget));
  }
}

TEST_F(ValueTest, WithoutNavigateTheKeysMoveTheFocusOn) {
  Object s = SliderObject("s", 10, 10, 100, 10);
  // No navigate is given, but a "down" link to "other" is.
  s.Int("value", 5).Str("down", "other");
  ASSERT_TRUE(Load({s, framefixture::Obj("", "other", 10, 30, 5, 5)}));
  FrameSetFocus(Top(), W("s"));
  // The key follows the link instead of stepping, so the value stays at 5.
  Key(DIR_DOWN);
  EXPECT_EQ(IntValue(W("s")), 5);
  EXPECT_EQ(Top()->focus, W("other"));
}

TEST_F(ValueTest, AnImmediateWidgetRunsOnChangeOnlyWhenTheValueChanges) {
  Object s = SliderObject("s", 10, 10, 100, 10);
  // With min 0, max 2 and value 1, one step up reaches 2.
  s.Int("min", 0).Int("max", 2).Int("value", 1).Str("navigate", "both").Bool("immediate", true);
  framefixture::Script(s, "onChange", "log:changed");
  Object quiet = SliderObject("q", 10, 30, 100, 10);
  // This slider is not immediate, so its onChange is expected never to run here.
  quiet.Str("navigate", "both");
  framefixture::Script(quiet, "onChange", "log:quiet");
  framefixture::PageSpec spec;
  spec.children = {s, quiet};
  std::string p = Write("p.tvk", framefixture::BuildPage(spec));
  ASSERT_TRUE(PekLoadPage(Top(), p.c_str()));
  // Load-time calls are dropped, so only the calls made by the keys below are compared.
  framefixture::Calls().clear();
  FrameSetFocus(Top(), W("s"));
  Key(DIR_RIGHT + DIR_DOWN);  // both: down-right steps up
  Key(DIR_LEFT + DIR_DOWN);   // both: down-left is consumed
  // The second key left the value at 2, so it added no onChange call.
  EXPECT_EQ(IntValue(W("s")), 2);
  FrameSetFocus(Top(), W("q"));
  // q steps as well, but adds nothing to the calls because it is not immediate.
  Key(DIR_RIGHT + DIR_DOWN);
  // One run of the script and its single log line, both from the first key on s.
  EXPECT_EQ(framefixture::Calls(), (std::vector<std::string>{"run:log:changed", "changed"}));
}

/* ---- slider drawing ---- */

TEST_F(ValueTest, SliderRectanglesAreExactInBothDirections) {
  Object h = SliderObject("h", 100, 50, 200, 20);
  // At value 50 of 0..100, 100 of the 200 pixels are filled, starting at the left edge.
  h.Int("min", 0).Int("max", 100).Int("value", 50);
  Object v = SliderObject("v", 400, 50, 20, 200);
  // The vertical slider fills from its top: 100 of its 200 rows.
  v.Int("min", 0).Int("max", 100).Int("value", 50);
  Object third = SliderObject("t", 100, 300, 30, 10);
  third.Int("min", 0).Int("max", 3).Int("value", 1);  // 30 / 3: 10 pixels
  ASSERT_TRUE(Load({h, v, third}));
  // The filled part and the rest split exactly at the widget's midpoint, with no pixel shared or
  // missed.
  ExpectFilled({100, 50, 100, 20}, kFg);
  ExpectFilled({200, 50, 100, 20}, kRest);
  ExpectFilled({400, 50, 20, 100}, kFg);
  ExpectFilled({400, 150, 20, 100}, kRest);
  ExpectFilled({100, 300, 10, 10}, kFg);
  ExpectFilled({110, 300, 20, 10}, kRest);
  // Nothing around them.
  for (PekRect r : {PekRect{99, 50, 1, 20}, PekRect{300, 50, 1, 20}, PekRect{100, 49, 200, 1}, PekRect{100, 70, 200, 1},
                    PekRect{400, 250, 20, 1}, PekRect{420, 50, 1, 200}})
    ExpectFilled(r, kBg);
}

TEST_F(ValueTest, SliderEndsAndTheFocusBarsOfAFramedSliderOnly) {
  Object lo = SliderObject("lo", 100, 50, 200, 20);
  // At value 0 nothing is filled, so the whole track is kRest; the frame is drawn in colour 99.
  lo.Int("min", 0).Int("max", 100).Int("value", 0).Bool("highlightFrame", true).Color("frameColor", 99);
  Object hi = SliderObject("hi", 100, 100, 200, 20);
  hi.Int("min", 0).Int("max", 100).Int("value", 100);
  ASSERT_TRUE(Load({lo, hi}));
  // The ring of lo's 4-pixel frame, as its four bars.
  const PekRect ring[] = {{96, 46, 208, 4}, {96, 70, 208, 4}, {96, 50, 4, 20}, {300, 50, 4, 20}};
  FrameSetFocus(Top(), W("lo"));
  Tick();
  ExpectFilled({100, 50, 200, 20}, kRest);
  // At value 100 the whole track is kFg.
  ExpectFilled({100, 100, 200, 20}, kFg);
  for (PekRect r : ring) ExpectFilled(r, 99);
  // Without a highlight frame the focus draws nothing around a slider.
  FrameSetFocus(Top(), W("hi"));
  Tick();
  // Moving the focus away erases lo's ring back to background.
  for (PekRect r : ring) ExpectFilled(r, kBg);
  ExpectFilled({100, 50, 200, 20}, kRest);
  // hi has no highlightFrame, so the 4-pixel bands above and below it stay background while it has
  // the focus.
  ExpectFilled({96, 96, 208, 4}, kBg);
  ExpectFilled({96, 120, 208, 4}, kBg);
  ExpectFilled({100, 100, 200, 20}, kFg);
}

TEST_F(ValueTest, SliderFillStaysInsideTheWidgetForAnyMinMaxAndValue) {
  struct Case {
    int32_t min, max, value;
  } cases[] = {{0, 100, 50}, {0, 100, 1000},        {0, 100, -1000},      {100, 0, 50},
               {50, 50, 50}, {INT32_MIN, INT32_MAX, INT32_MAX}, {INT32_MAX, INT32_MIN, 0}, {0, 1, INT32_MIN}};
  Object s = SliderObject("s", 100, 50, 200, 20);
  Object v = SliderObject("v", 400, 50, 20, 200);
  ASSERT_TRUE(Load({s, v}));
  for (const Case &c : cases) {
    for (Slider *sl : {As<Slider>("s"), As<Slider>("v")}) {
      SCOPED_TRACE(std::to_string(c.min) + " " + std::to_string(c.max) + " " + std::to_string(c.value));
      PekRect all = {0, 0, 720, 480};
      // The whole 720x480 screen is reset to background before each case, so only this case's
      // drawing can be counted.
      GfxFillRect(&all, kBg);
      ASSERT_TRUE(WidgetSetMinValue(&sl->widget, c.min));
      ASSERT_TRUE(WidgetSetMaxValue(&sl->widget, c.max));
      // The value is stored straight into the struct, past any range check, so the drawing code
      // itself must clamp.
      sl->value = c.value;
      WidgetInvalidate(&sl->widget, WIDGET_REDRAW_CONTENT);
      Tick();
      PekRect r = WidgetRect(&sl->widget);
      // Any ink on the screen that is not inside the widget's rectangle counts as outside and must
      // be zero.
      int outside = Inked({0, 0, 720, 480}) - Inked(r);
      EXPECT_EQ(outside, 0);
    }
  }
}

TEST_F(ValueTest, SliderMinAndMaxTravelAsIntegers) {
  Object s = SliderObject("s", 100, 50, 200, 20);
  ASSERT_TRUE(Load({s}));
  int32_t min = 0, max = 0;
  ASSERT_TRUE(WidgetGetMinValue(W("s"), &min));
  ASSERT_TRUE(WidgetGetMaxValue(W("s"), &max));
  // A slider with neither min nor max reads back 1..100.
  EXPECT_EQ(min, 1);
  EXPECT_EQ(max, 100);
  EXPECT_EQ(IntValue(W("s")), 1);  // value defaults to min
  // A max below the min is accepted and read back as it was set.
  EXPECT_TRUE(WidgetSetMaxValue(W("s"), -5));
  ASSERT_TRUE(WidgetGetMaxValue(W("s"), &max));
  EXPECT_EQ(max, -5);
}

/* ---- number ---- */

TEST_F(ValueTest, NumberIsZeroPaddedToItsSizeWithTheSignCounted) {
  Object n = framefixture::Obj("number", "n", 100, 100, 200, 40);
  // min is lowered to -100 so that -7 is in range; size 3 is the field width.
  n.Int("size", 3).Int("value", 7).Int("min", -100).Str("textStyle", "body");
  ASSERT_TRUE(Load({n}));
  for (int32_t value : {7, -7}) {
    ASSERT_TRUE(SetInt(W("n"), value));
    Tick();
    std::vector<uint8_t> shown = Grab({100, 100, 200, 40});
    // The sign takes one of the three places: 7 gives "007" and -7 gives "-07".
    std::string text = value > 0 ? "007" : "-07";
    Clear({100, 100, 200, 40});
    // The expected picture is the text drawn at the widget's top-left, with the baseline at the
    // top plus the text's ascent.
    Ink(Style("body"), text, 100, 100 + Ascent(Style("body"), text));
    EXPECT_EQ(Grab({100, 100, 200, 40}), shown) << text;
  }
}

TEST_F(ValueTest, NumberTextIsBoundedAndDrawnOnlyInTheStyleOfItsState) {
  // NumberFormat is called on a zeroed struct, with only size and value set for each case.
  NumberWidget n = {};
  char out[20];
  struct Case {
    int32_t size, value;
    std::string text;
  } cases[] = {{0, 42, "42"},          {0, INT32_MIN, "-2147483648"}, {3, 7, "007"},
               {3, -7, "-07"},         {1, 123, "123"},              {30, 5, std::string(19, '0')},
               {-4, 5, "5   "}};
  for (const Case &c : cases) {
    n.size = c.size;
    n.value = c.value;
    // Size 0 means no padding; a size of 1 does not cut 123; size 30 is bounded by the 20-byte
    // buffer to nineteen characters, all zeros; size -4 pads on the right with spaces to four
    // characters.
    int32_t len = NumberFormat(&n, out, sizeof out);
    EXPECT_EQ(std::string(out, len), c.text) << c.size << " " << c.value;
  }
  // Highlighted without a highlight style: nothing drawn.
  Object o = framefixture::Obj("number", "n", 100, 100, 200, 40);
  o.Int("value", 5).Str("textStyle", "body");
  ASSERT_TRUE(Load({o}));
  // Unfocused, the number draws in its textStyle.
  EXPECT_GT(Inked({100, 100, 200, 40}), 0);
  FrameSetFocus(Top(), W("n"));
  Tick();
  // Once focused it needs a highlight style, and with none given it draws nothing at all.
  EXPECT_EQ(Inked({100, 100, 200, 40}), 0);
}

TEST_F(ValueTest, OutOfRangeAndWronglyTypedValuesPrintTheirMessages) {
  Object s = SliderObject("s", 10, 10, 100, 10);
  // The slider keeps its default range 1..100, so 101 and -3 are both out of range.
  s.Int("value", 50);
  Object n = framefixture::Obj("number", "n", 10, 40, 100, 30);
  // The number has no value set, so it starts at its min of -5.
  n.Int("min", -5).Int("max", 5);
  Object sel = framefixture::Obj("select", "sel", 10, 80, 100, 30);
  // Three choices, so only the indexes 0..2 are valid.
  sel.Str("choices", ",a,b,c");
  ASSERT_TRUE(Load({s, n, sel}));
  struct Case {
    const char *widget;
    PekValue value;
    const char *message;
    int32_t after;
  } cases[] = {
      {"s", {PEK_VALUE_INTEGER, 101, 0}, "New value out of range: 101\n", 50},
      {"s", {PEK_VALUE_INTEGER, (uintptr_t)(intptr_t)-3, 0}, "New value out of range: -3\n", 50},
      {"s", {PEK_VALUE_INTEGER, (uintptr_t)2147483647, 0}, "New value out of range: 2147483647\n", 50},
      {"s", {PEK_VALUE_STRING, (uintptr_t) "7", 1}, "Expecting integer value\n", 50},
      {"s", {PEK_VALUE_NONE, 0, 0}, "Expecting integer value\n", 50},
      {"s", {PEK_VALUE_INTEGER, 100, 0}, "", 100},
      {"n", {PEK_VALUE_INTEGER, 6, 0}, "New value out of range: 6\n", -5},
      {"n", {PEK_VALUE_INTEGER, (uintptr_t)(intptr_t)-5, 0}, "", -5},
      {"sel", {PEK_VALUE_INTEGER, 3, 0}, "New value out of range: 3\n", 0},
      {"sel", {PEK_VALUE_INTEGER, (uintptr_t)(intptr_t)-1, 0}, "New value out of range: -1\n", 0},
      {"sel", {PEK_VALUE_STRING, (uintptr_t) "b", 1}, "Expecting integer value\n", 0},
      {"sel", {PEK_VALUE_INTEGER, 2, 0}, "", 2},
  };
  for (const Case &c : cases) {
    PekValue v = c.value;
    // WidgetSetValue answers true even when it rejects the value; the rejection shows only in the
    // message and in the value being unchanged.
    EXPECT_EQ(Log([&] { EXPECT_TRUE(WidgetSetValue(W(c.widget), &v)); }), c.message) << c.widget;
    EXPECT_EQ(IntValue(W(c.widget)), c.after) << c.widget;
  }
  PekValue number;
  PekValueSetInteger(&number, 4);
  // A select only takes strings as new elements; an integer is refused with a message and the
  // message is not handled.
  EXPECT_EQ(Log([&] { EXPECT_FALSE(WidgetAddElement(W("sel"), &number)); }), "Expecting string value\n");
  int32_t max = 0;
  ASSERT_TRUE(WidgetGetMaxValue(W("sel"), &max));
  // The failed add left the three choices as they were, so the max index is still 2.
  EXPECT_EQ(max, 2);
}

/* ---- select ---- */

TEST_F(ValueTest, ChoicesAreCutAtTheFirstCharacterAndEmptyPiecesSkipped) {
  struct Case {
    const char *choices;
    std::vector<std::string> expected;
  } cases[] = {{"|Red||Blue|", {"Red", "Blue"}}, {",a", {"a"}}, {"|", {}}, {"", {}}, {"//x/y", {"x", "y"}}};
  for (const Case &c : cases) {
    Object o = framefixture::Obj("select", "sel", 10, 10, 100, 30);
    o.Str("choices", c.choices);
    ASSERT_TRUE(Load({o}));
    SelectWidget *s = As<SelectWidget>("sel");
    std::vector<std::string> got;
    for (int32_t i = 0; i < SelectChoiceCount(s); i++) {
      ChoiceList *l = nullptr;
      const Choice *ch = SelectChoice(s, i, &l);
      // Each choice's text is taken by its length, without relying on any terminator.
      got.push_back(std::string(ChoiceText(l, ch), ch->length));
    }
    EXPECT_EQ(got, c.expected) << c.choices;
    // current is 0 when there are any choices and -1 when there are none.
    EXPECT_EQ(s->current, c.expected.empty() ? -1 : 0);
  }
  Object o = framefixture::Obj("select", "sel", 10, 10, 100, 30);
  o.Str("choices", "|Red||Blue|");
  ASSERT_TRUE(Load({o}));
  EXPECT_EQ(IntValue(W("sel")), 0);
  int32_t min = 77;
  // A select has no min; the call answers false and leaves the output at 77.
  EXPECT_FALSE(WidgetGetMinValue(W("sel"), &min));
  EXPECT_EQ(min, 77);
}

TEST_F(ValueTest, ASelectWithoutChoicesAnswersNoValueUntilOneIsAdded) {
  Object o = framefixture::Obj("select", "sel", 10, 10, 100, 30);
  o.Str("textStyle", "body");
  ASSERT_TRUE(Load({o}));
  PekValue v = {};
  // With no choices there is no current index, so reading the value fails.
  EXPECT_FALSE(WidgetGetValue(W("sel"), &v));
  EXPECT_FALSE(SetInt(W("sel"), 0));
  PekValue word;
  // The length 5 leaves out the "!", so only "Green" is stored.
  PekValueSetString(&word, "Green!", 5);
  EXPECT_TRUE(WidgetAddElement(W("sel"), &word));
  // The first added choice becomes the current one.
  EXPECT_EQ(IntValue(W("sel")), 0);
  const SelectWidget *s = As<SelectWidget>("sel");
  ASSERT_EQ(SelectChoiceCount(s), 1);
  ChoiceList *l = nullptr;
  const Choice *ch = SelectChoice(s, s->current, &l);
  EXPECT_EQ(std::string(ChoiceText(l, ch), ch->length), "Green");
  Tick();
  std::vector<uint8_t> shown = Grab({10, 10, 100, 30});
  Clear({10, 10, 100, 30});
  Ink(Style("body"), "Green", 10, 10 + Ascent(Style("body"), "Green"));
  EXPECT_EQ(Grab({10, 10, 100, 30}), shown);
}

TEST_F(ValueTest, SelectStepsWrapAndAColumnStepsTheOtherWay) {
  Object row = framefixture::Obj("select", "row", 10, 10, 100, 30);
  // The row steps on left and right; the column is vertical and steps on up and down.
  row.Str("choices", "|a|b|c").Str("navigate", "leftRight");
  Object col = framefixture::Obj("select", "col", 10, 50, 100, 30);
  col.Str("choices", "|a|b|c").Str("navigate", "upDown").Bool("vertical", true);
  ASSERT_TRUE(Load({row, col}));
  struct Step {
    const char *widget;
    intptr_t dir;
    int32_t value;
  } steps[] = {{"row", DIR_LEFT, 2}, {"row", DIR_RIGHT, 0}, {"row", DIR_RIGHT, 1},
               {"col", DIR_UP, 2},   {"col", DIR_UP, 1},     {"col", DIR_DOWN, 2}, {"col", DIR_DOWN, 0}};
  for (const Step &st : steps) {
    FrameSetFocus(Top(), W(st.widget));
    Key(st.dir);
    EXPECT_EQ(IntValue(W(st.widget)), st.value) << st.widget << " " << st.dir;
  }
}

TEST_F(ValueTest, AShowAllRowDrawsSeparatorsAndTheCurrentChoiceHighlighted) {
  Object o = framefixture::Obj("select", "sel", 100, 100, 400, 40);
  o.Str("choices", "|Red|Blue").Str("textStyle", "body").Str("highlightTextStyle", "lit").Bool("showAll", true);
  o.Str("navigate", "leftRight").Str("align", "center");
  ASSERT_TRUE(Load({o}));
  const TextStyle *body = Style("body"), *lit = Style("lit");
  PekRect box = {100, 100, 400, 40};
  auto expectRow = [&](bool redCurrent) {
    Tick();
    std::vector<uint8_t> shown = Grab(box);
    Clear(box);
    int32_t red = Width(lit, "Red"), sep = Width(body, " / "), blue = Width(body, "Blue");
    // The row is centred: x is 100 plus half of what is left of the 400 pixels once the Red,
    // separator and Blue widths are taken off.
    int32_t x = 100 + (400 - (red + sep + blue)) / 2;
    int32_t y = 100 + Ascent(lit, "Red");
    // Positions use Red measured in lit even when Red is drawn in body, so changing the current
    // choice does not move any piece.
    Ink(redCurrent ? lit : body, "Red", x, y);
    Ink(body, " / ", x + red, y);
    Ink(redCurrent ? body : lit, "Blue", x + red + sep, 100 + Ascent(lit, "Blue"));
    EXPECT_EQ(Grab(box), shown);
  };
  expectRow(true);
  FrameSetFocus(Top(), W("sel"));
  Key(DIR_RIGHT);
  EXPECT_EQ(IntValue(W("sel")), 1);
  // The row is redrawn on a freshly erased background.
  expectRow(false);
  int lit2 = 0;
  // Some pixels in the highlight ink prove that the lit style was actually used.
  for (uint8_t p : Grab(box)) lit2 += p == typesfixture::kHighlightInk;
  EXPECT_GT(lit2, 0);
}

// A choice a script adds to a row of the page's choices is drawn after
// them, a separator between, in the text style it is first drawn in.
TEST_F(ValueTest, AChoiceAddedToAShowAllRowFollowsThePagesChoices) {
  Object o = framefixture::Obj("select", "sel", 100, 100, 400, 40);
  o.Str("choices", "|Red|Blue").Str("textStyle", "body").Str("highlightTextStyle", "lit").Bool("showAll", true);
  ASSERT_TRUE(Load({o}));
  Tick();
  PekValue word;
  PekValueSetString(&word, "Green", 5);
  ASSERT_TRUE(WidgetAddElement(W("sel"), &word));
  Tick();
  const TextStyle *body = Style("body"), *lit = Style("lit");
  PekRect box = {100, 100, 400, 40};
  std::vector<uint8_t> shown = Grab(box);
  Clear(box);
  int32_t red = Width(lit, "Red"), sep = Width(body, " / "), blue = Width(body, "Blue");
  // With no align, the row starts at the box's left edge at x 100.
  Ink(lit, "Red", 100, 100 + Ascent(lit, "Red"));
  Ink(body, " / ", 100 + red, 100 + Ascent(lit, "Red"));
  Ink(body, "Blue", 100 + red + sep, 100 + Ascent(body, "Blue"));
  Ink(body, " / ", 100 + red + sep + blue, 100 + Ascent(body, "Blue"));
  // Green comes after a second separator: 100 + red + 2*sep + blue.
  Ink(body, "Green", 100 + red + 2 * sep + blue, 100 + Ascent(body, "Green"));
  EXPECT_EQ(Grab(box), shown);
}

TEST_F(ValueTest, AShowAllColumnStacksTheChoicesAtTheirHeights) {
  Object o = framefixture::Obj("select", "sel", 100, 100, 200, 120);
  o.Str("choices", "|One|Two").Str("textStyle", "body").Str("highlightTextStyle", "lit").Bool("showAll", true);
  o.Bool("vertical", true).Str("valign", "bottom").Str("align", "right");
  ASSERT_TRUE(Load({o}));
  PekRect box = {100, 100, 200, 120};
  std::vector<uint8_t> shown = Grab(box);
  Clear(box);
  int32_t w1, h1, a1, w2, h2, a2;
  GfxMeasureText(Style("lit"), "One", 3, &w1, &h1, &a1);
  GfxMeasureText(Style("body"), "Two", 3, &w2, &h2, &a2);
  // Both rows are taken at the height of "One" in lit, so with valign bottom the two-row stack
  // starts 2*h1 above the bottom at 220.
  int32_t y = 100 + (120 - 2 * h1);
  // align right puts each row's right end at 300, the box's right edge.
  Ink(Style("lit"), "One", 100 + 200 - w1, y + a1);
  Ink(Style("body"), "Two", 100 + 200 - w2, y + h1 + a2);
  EXPECT_EQ(Grab(box), shown);
}

TEST_F(ValueTest, ShowAllWithoutBothStylesFailsTheSelect) {
  Object o = framefixture::Obj("select", "sel", 10, 10, 100, 30);
  o.Str("choices", "|a").Str("textStyle", "body").Bool("showAll", true);
  EXPECT_EQ(Log([&] { EXPECT_FALSE(Load({o})); }),
            "Both 'textStyle' and 'highlightTextStyle' must be present when 'showAll' is true\n");
  // The failed load keeps no page.
  EXPECT_EQ(Top()->page.bytes, nullptr);
}

/* ---- image ---- */

struct Piece {
  // The source rectangle and destination point of one drawn image piece.
  int32_t sx, sy, sw, sh, x, y;
};
std::vector<Piece> g_pieces;
// Installed as the piece drawer, so image drawing is recorded here instead of painted.
void Record(const ImageCacheEntry *, const PekRect &s, int32_t x, int32_t y) {
  g_pieces.push_back({s.x, s.y, s.w, s.h, x, y});
}

class ImageTest : public ValueTest {
 public:
  void SetUp() override {
    ValueTest::SetUp();
    imagebuilder::Tvx t;
    // Both files hold the same 16x16 image with all pixels 3; only their names differ.
    t.width = t.height = 16;
    t.pixels.assign(256, 3);
    a_ = Write("a.tvx", imagebuilder::TvxBytes(t));
    b_ = Write("b.tvx", imagebuilder::TvxBytes(t));
    g_pieces.clear();
    ImageSetPieceDrawer(Record);
    // Stays open for the whole test, so loading messages do not reach the output.
    quiet_ = std::make_unique<ts::CaptureFd>(2);  // "Loading image ..."
  }
  void TearDown() override {
    // Teardown runs in reverse order: the capture ends, the default drawer is put back, then the
    // base fixture is torn down.
    quiet_.reset();
    ImageSetPieceDrawer(nullptr);
    ValueTest::TearDown();
  }
  /* The pieces one tick draws. */
  size_t Drawn() {
    // Earlier pieces are dropped first, so the count covers only this tick.
    g_pieces.clear();
    Tick();
    return g_pieces.size();
  }
  std::string a_, b_;
  std::unique_ptr<ts::CaptureFd> quiet_;
};

TEST_F(ImageTest, AnImageWithOnlyASrcShowsNothingWhileHighlighted) {
  Object o = framefixture::Obj("image", "img", 100, 50, 40, 40);
  o.Str("src", a_);
  ASSERT_TRUE(Load({o}));
  // Loading draws the image once, at the widget's origin, with its full 16-pixel width.
  ASSERT_EQ(g_pieces.size(), 1u);
  EXPECT_EQ(g_pieces[0].x, 100);
  EXPECT_EQ(g_pieces[0].y, 50);
  EXPECT_EQ(g_pieces[0].sw, 16);
  FrameSetFocus(Top(), W("img"));
  // Highlighted with no highlightSrc, nothing is drawn.
  EXPECT_EQ(Drawn(), 0u);
  FrameSetFocus(Top(), nullptr);
  EXPECT_EQ(Drawn(), 1u);
}

TEST_F(ImageTest, SettingTheSourcesCopiesThemAndRedrawsOnlyTheOneShown) {
  Object o = framefixture::Obj("image", "img", 100, 50, 40, 40);
  o.Str("src", a_).Str("highlightSrc", a_);
  ASSERT_TRUE(Load({o}));
  Widget *w = W("img");
  ImageWidget *iw = As<ImageWidget>("img");
  const char *name = nullptr;
  ASSERT_TRUE(WidgetGetSrc(w, &name));
  EXPECT_EQ(name, a_);
  // The same name changes nothing and queues nothing.
  EXPECT_TRUE(WidgetSetSrc(w, a_.c_str()));
  EXPECT_FALSE(iw->imageFlags & IMAGE_SRC_OWNED);
  EXPECT_EQ(WidgetRedrawQueueHead(), nullptr);
  std::string copy = b_;
  EXPECT_TRUE(WidgetSetSrc(w, copy.c_str()));
  // The widget stored a copy of its own, so changing the caller's string has no effect on it.
  copy[0] = 'x';
  ASSERT_TRUE(WidgetGetSrc(w, &name));
  EXPECT_EQ(std::string(name), b_);
  EXPECT_TRUE(iw->imageFlags & IMAGE_SRC_OWNED);
  EXPECT_EQ(Drawn(), 1u);
  // The highlight source redraws only while highlighted.
  EXPECT_TRUE(WidgetSetHighlightSrc(w, b_.c_str()));
  EXPECT_EQ(WidgetRedrawQueueHead(), nullptr);
  ASSERT_TRUE(WidgetGetHighlightSrc(w, &name));
  EXPECT_EQ(std::string(name), b_);
  FrameSetFocus(Top(), w);
  Tick();
  // While highlighted, only a change to the highlight source queues a redraw.
  EXPECT_TRUE(WidgetSetSrc(w, a_.c_str()));
  EXPECT_EQ(WidgetRedrawQueueHead(), nullptr);
  EXPECT_TRUE(WidgetSetHighlightSrc(w, a_.c_str()));
  EXPECT_EQ(WidgetRedrawQueueHead(), w);
  // A copy that cannot be made leaves the message unhandled.
  PekAllocFailAfter(0);
  bool handled = WidgetSetSrc(w, "other.tvx");
  PekAllocFailAfter(-1);
  EXPECT_FALSE(handled);
  ASSERT_TRUE(WidgetGetSrc(w, &name));
  // The old source is kept when the copy fails.
  EXPECT_EQ(std::string(name), a_);
}

}  // namespace
}  // namespace widgetvalue_test
