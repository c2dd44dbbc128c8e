// The text widget (digit entry, echo, fromRight, set-value, drawing) and
// the text layout (words, line breaking, vertical centring).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pageruntime/glyphcache.h"
#include "pageruntime/pekalloc.h"
#include "typesfixture.h"
#include "vngglyphcache.h"

namespace widgettext_test {
namespace {

using typesfixture::Object;

// A text object in the "body" style, the style ExpectShows inks with.
Object Text(const char *name, uint16_t x, uint16_t y, uint16_t w, uint16_t h) {
  Object o = framefixture::Obj("text", name, x, y, w, h);
  o.Str("textStyle", "body");
  return o;
}

class TextTest : public typesfixture::TypesTest {
 public:
  // Builds "t" at (100, 100), 200 x 40, lets the caller add attributes and loads it as the page's
  // only object. Each call replaces the page, so pointers from an earlier call must not be used.
  TextWidget *Field(const std::function<void(Object &)> &attrs) {
    Object o = Text("t", 100, 100, 200, 40);
    attrs(o);
    EXPECT_TRUE(Load({o}));
    return As<TextWidget>("t");
  }
  // Sets bit 31 with the digit in the low bits. The check after the delete test shows that a value
  // without bit 31 is not typed.
  void Digit(Widget *w, int d) { WidgetSendMessage(w, EVENT_DIGIT, (intptr_t)(0x80000000u | (uint32_t)d)); }
  /* What the widget shows, against the run drawn at its corner. */
  void ExpectShows(const std::string &text, PekRect r = {100, 100, 200, 40}) {
    // Ticks, grabs what was drawn, clears the area and inks the expected text at r.y plus its
    // ascent, then compares. For empty text the cleared area is the expectation.
    Tick();
    std::vector<uint8_t> shown = Grab(r);
    Clear(r);
    if (!text.empty()) Ink(Style("body"), text, r.x, r.y + Ascent(Style("body"), text));
    EXPECT_EQ(Grab(r), shown) << "expected to show '" << text << "'";
  }
};

// Traces: TEXT_MAX_LENGTH is kept without a message. One above it and INT32_MAX are both cut to
// it, and the message names the given value.
TEST_F(TextTest, AMaxLengthAboveTheCapIsCutToItWithAMessage) {
  struct Case {
    int32_t given, kept;
    std::string message;
  } cases[] = {{TEXT_MAX_LENGTH, TEXT_MAX_LENGTH, ""},
               {TEXT_MAX_LENGTH + 1, TEXT_MAX_LENGTH, "Text maxLength 65536 is above 65535: 65535 is used\n"},
               {2147483647, TEXT_MAX_LENGTH, "Text maxLength 2147483647 is above 65535: 65535 is used\n"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.given);
    ts::CaptureFd err(2);
    TextWidget *t = Field([&](Object &o) { o.Int("maxLength", c.given).Str("echoChar", "*"); });
    EXPECT_EQ(err.Stop(), c.message);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->capacity, c.kept);
    // The cut capacity still takes a digit, and it lands first in the value.
    Digit(&t->widget, 7);
    EXPECT_EQ(StringValue(&t->widget).substr(0, 1), "7");
  }
}

// With maxLength 4 the fifth digit is dropped. Delete returns true and empties the field, and
// typing then starts again from the front.
TEST_F(TextTest, MaxLengthTakesDigitsUpToItAndDeleteEmptiesTheField) {
  TextWidget *t = Field([](Object &o) { o.Int("maxLength", 4); });
  Widget *w = &t->widget;
  EXPECT_EQ(StringValue(w), "");
  for (int d = 1; d <= 5; d++) Digit(w, d);
  EXPECT_EQ(StringValue(w), "1234");
  ExpectShows("1234");
  EXPECT_TRUE(WidgetSendMessage(w, EVENT_DELETE, 0));
  EXPECT_EQ(StringValue(w), "");
  ExpectShows("");
  Digit(w, 6);
  EXPECT_EQ(StringValue(w), "6");
  // A digit without bit 31 is not typed.
  WidgetSendMessage(w, EVENT_DIGIT, 7);
  EXPECT_EQ(StringValue(w), "6");
}

// The value keeps the digits while the display shows one '*' per digit. This holds for typed
// digits and for an initial value alike.
TEST_F(TextTest, AnEchoCharacterIsShownInPlaceOfEachDigit) {
  TextWidget *t = Field([](Object &o) { o.Int("maxLength", 6).Str("echoChar", "*"); });
  Digit(&t->widget, 1);
  Digit(&t->widget, 2);
  EXPECT_EQ(StringValue(&t->widget), "12");
  ExpectShows("**");
  t = Field([](Object &o) { o.Int("maxLength", 6).Str("echoChar", "*").Str("value", "12"); });
  EXPECT_EQ(StringValue(&t->widget), "12");
  ExpectShows("**");
}

// The initial value is cut to 3 bytes, which fills the field, so a digit typed afterwards is
// dropped.
TEST_F(TextTest, AnInitialValueLongerThanMaxLengthIsCut) {
  TextWidget *t = Field([](Object &o) { o.Int("maxLength", 3).Str("value", "98765"); });
  EXPECT_EQ(StringValue(&t->widget), "987");
  Digit(&t->widget, 1);
  EXPECT_EQ(StringValue(&t->widget), "987");
}

// Digits fill a zeroed buffer of maxLength from the front, and the value is its last n bytes,
// where n is the count typed. Trace: after 1, 2 the buffer is "12\0\0" and its last 2 bytes are
// zeros; after 4 digits it is "1234".
TEST_F(TextTest, FromRightReportsTheTailOfTheBufferWhichStartsZeroed) {
  TextWidget *t = Field([](Object &o) { o.Int("maxLength", 4).Bool("fromRight", true); });
  Digit(&t->widget, 1);
  Digit(&t->widget, 2);
  EXPECT_EQ(StringValue(&t->widget), std::string("\0\0", 2));
  Digit(&t->widget, 3);
  Digit(&t->widget, 4);
  EXPECT_EQ(StringValue(&t->widget), "1234");
}

// A maxLength far above the digits typed (200, with 33): the value is the
// documented tail of 33 zero bytes, read inside the field's own buffer,
// never the heap past the digits' buffer (which holds only what was typed).
TEST_F(TextTest, FromRightFarAboveTheTextReadsTheZeroTailOfItsOwnBuffer) {
  // Digits i % 10 make the buffer start "0123". The field's allocation stays below the 200
  // positions it reports over.
  TextWidget *t = Field([](Object &o) { o.Int("maxLength", 200).Bool("fromRight", true).Str("echoChar", "*"); });
  for (int i = 0; i < 33; i++) Digit(&t->widget, i % 10);
  ASSERT_LT(t->allocated, 200);
  // Fetching the value twice checks that the second read stays inside the same bounds and gives
  // the same zeros.
  for (int round = 0; round < 2; round++) {
    PekValue v = {};
    ASSERT_TRUE(WidgetGetValue(&t->widget, &v));
    const char *data = PekValueString(&v);
    ASSERT_GE(data, t->value);
    ASSERT_LE(data + v.length, t->value + t->allocated) << "read past the buffer";
    EXPECT_EQ(std::string(data, v.length), std::string(33, '\0'));
  }
  // the digits are still there, at the front of the 200 positions
  EXPECT_EQ(std::string(t->value, 4), "0123");
  // The display shows one echo character per digit typed, 33, not per reported position.
  ExpectShows(std::string(33, '*'));
}

// A value from the page is not owned by the widget. After SetString it is.
TEST_F(TextTest, SettingAWordShowsItAndANumberIsRefused) {
  TextWidget *t = Field([](Object &o) { o.Str("value", "old"); });
  Widget *w = &t->widget;
  EXPECT_FALSE(t->textFlags & TEXT_OWNED);
  ExpectShows("old");
  EXPECT_TRUE(SetString(w, "Hello"));
  EXPECT_EQ(StringValue(w), "Hello");
  EXPECT_TRUE(t->textFlags & TEXT_OWNED);
  ExpectShows("Hello");
  ts::CaptureFd err(2);
  // A number is refused with a message but SetInt still returns true, and the old word stays.
  EXPECT_TRUE(SetInt(w, 5));
  EXPECT_EQ(err.Stop(), "Expecting string value\n");
  EXPECT_EQ(StringValue(w), "Hello");
  EXPECT_TRUE(SetString(w, "xy"));
  EXPECT_EQ(StringValue(w), "xy");
  // An empty string is accepted and gives an empty value.
  EXPECT_TRUE(SetString(w, ""));
  EXPECT_EQ(StringValue(w), "");
}

TEST_F(TextTest, ANewValueThatCannotBeAllocatedLeavesTheOldOneWhole) {
  TextWidget *t = Field([](Object &) {});
  ASSERT_TRUE(SetString(&t->widget, "kept"));
  // The next allocation fails: SetString still returns true, yet the value keeps its old text. -1
  // restores normal allocation before the check.
  PekAllocFailAfter(0);
  EXPECT_TRUE(SetString(&t->widget, "lost"));
  PekAllocFailAfter(-1);
  EXPECT_EQ(StringValue(&t->widget), "kept");
}

TEST_F(TextTest, SettingAnEditableFieldCopiesUpToItsCapacityAndStopsAtAZeroByte) {
  TextWidget *t = Field([](Object &o) { o.Int("maxLength", 4).Str("echoChar", "#"); });
  // An editable field copies at most its capacity of 4.
  EXPECT_TRUE(SetString(&t->widget, "123456"));
  EXPECT_EQ(StringValue(&t->widget), "1234");
  ExpectShows("####");
  // Copying stops at the zero byte, and the positions after it are left zero, so the "8" is
  // dropped.
  EXPECT_TRUE(SetString(&t->widget, std::string("9\0" "8", 3)));
  EXPECT_EQ(StringValue(&t->widget), std::string("9\0\0", 3));
}

TEST_F(TextTest, AlignmentPlacesOneLineInTheRectangle) {
  TextWidget *t = Field([](Object &o) { o.Str("value", "Hi").Str("align", "right").Str("valign", "bottom"); });
  ASSERT_NE(t, nullptr);
  Tick();
  std::vector<uint8_t> shown = Grab({100, 100, 200, 40});
  Clear({100, 100, 200, 40});
  int32_t w = 0, h = 0, a = 0;
  // Right and bottom alignment: x is the right edge less the measured width, and the baseline is
  // the bottom less the height plus the ascent.
  GfxMeasureText(Style("body"), "Hi", 2, &w, &h, &a);
  Ink(Style("body"), "Hi", 100 + 200 - w, 100 + 40 - h + a);
  EXPECT_EQ(Grab({100, 100, 200, 40}), shown);
}

TEST_F(TextTest, TheHighlightStyleIsUsedWhileHighlightedAndStylesAnswerTheirMessages) {
  TextWidget *t = Field([](Object &o) { o.Str("value", "Hi").Str("highlightTextStyle", "lit"); });
  Widget *w = &t->widget;
  // The style getters return the widget's own style records.
  EXPECT_EQ(WidgetGetStyle(w), &t->style);
  EXPECT_EQ(WidgetGetHighlightStyle(w), &t->highlightStyle);
  FrameSetFocus(Top(), w);
  Tick();
  int lit = 0;
  // While focused, some pixels are drawn in the highlight ink.
  for (uint8_t p : Grab({100, 100, 200, 40})) lit += p == typesfixture::kHighlightInk;
  EXPECT_GT(lit, 0);
  // Without a style the getter goes no further.
  t = Field([](Object &o) { o.Str("value", "Hi"); });
  // With no highlightTextStyle the getter returns null.
  EXPECT_EQ(WidgetGetHighlightStyle(&t->widget), nullptr);
  TextStyle s = *Style("lit");
  // Setting a highlight style on that field makes the getter return one with the given colour.
  EXPECT_TRUE(WidgetSetHighlightStyle(&t->widget, &s));
  EXPECT_EQ(WidgetGetHighlightStyle(&t->widget)->color, typesfixture::kHighlightInk);
}

// An unknown style name is reported once at load, and nothing is inked.
TEST_F(TextTest, AnUnknownStyleIsReportedAndTheTextIsNotDrawn) {
  Object o = framefixture::Obj("text", "t", 100, 100, 200, 40);
  o.Str("textStyle", "nope").Str("value", "Hi");
  ts::CaptureFd err(2);
  ASSERT_TRUE(Load({o}));
  EXPECT_EQ(err.Stop(), "Unknown text style 'nope'\n");
  EXPECT_EQ(Inked({100, 100, 200, 40}), 0);
}

// A style left without a font is named once, at load; the text, number
// and select widgets using it draw nothing, and no draw prints anything:
// neither the library's errors on standard output nor messages of the glue.
// (The library would draw in whichever font was loaded first, or report a
// bad parameter when none was; pagepeek_test shows the second case.)
TEST_F(TextTest, AStyleWithoutAFontIsNamedOnceAndDrawsNothingSilently) {
  // A font in the library's list, which it would fall back on.
  ASSERT_NE(GfxLoadFontFile(typesfixture::kFont), nullptr);
  // bare has no font attribute. lost names a font file that cannot be loaded.
  Object bare, lost;
  bare.Str("name", "bare").Int("size", 20).Color("color", typesfixture::kInk).Color("bgColor", 30);
  lost.Str("name", "lost").Str("font", "nofont.ttf");
  Object t = framefixture::Obj("text", "t", 100, 100, 200, 40);
  t.Str("textStyle", "bare").Str("value", "Hello there").Bool("multiline", true);
  Object n = framefixture::Obj("number", "n", 100, 200, 200, 40);
  n.Str("textStyle", "lost").Int("value", 42);
  Object sel = framefixture::Obj("select", "sel", 100, 300, 300, 40);
  sel.Str("textStyle", "bare").Str("highlightTextStyle", "lost").Str("choices", "|Red|Blue").Bool("showAll", true);
  // Both streams are captured through the load, so the exact load-time messages can be compared.
  ts::CaptureFd out(1), err(2);
  ASSERT_TRUE(Load({t, n, sel}, {bare, lost}));
  EXPECT_EQ(out.Stop(), "");
  // The order follows loading: bare is named, then lost's font fails to load, and then lost is
  // named.
  EXPECT_EQ(err.Stop(),
            "Text style 'bare' has no font: its text is not drawn\n"
            "Error loading font 'nofont.ttf'\n"
            "Text style 'lost' has no font: its text is not drawn\n");
  // New captures cover only the draws and the direct calls below, which must print nothing.
  ts::CaptureFd out2(1), err2(2);
  for (const char *name : {"t", "n", "sel"}) WidgetInvalidate(W(name), WIDGET_REDRAW_FULL);
  FrameSetFocus(Top(), W("sel"));
  Tick();
  // Starting at -1 shows the calls wrote their zeros rather than leaving the values alone.
  int32_t w = -1, h = -1, a = -1;
  GfxMeasureText(Style("bare"), "Hi", 2, &w, &h, &a);
  GfxTextMetrics(Style("lost"), &a, &h);
  GfxCacheGlyphs(Style("bare"), "Hi", 2);
  EXPECT_EQ(out2.Stop(), "");
  EXPECT_EQ(err2.Stop(), "");
  EXPECT_EQ(w, 0);
  EXPECT_EQ(a, 0);
  for (PekRect r : {PekRect{100, 100, 200, 40}, PekRect{100, 200, 200, 40}, PekRect{100, 300, 300, 40}})
    EXPECT_EQ(Inked(r), 0) << r.y;
}

// A page's own style values that the library refuses or cannot draw (a
// size of 0 or past 16 bits of 16.16, a scale of 0 or less, extras at the
// ends of 32 bits, a background box wider than 16.16 holds, bytes that are
// not UTF-8) print none of the library's report lines while text, number
// and select widgets draw in them.  The glyph cache is put past its budget
// first, so that every glyph image made would report its budget line too.
TEST_F(TextTest, StyleValuesTheLibraryRefusesDrawWithoutItsReports) {
  // The glyph cache's byte count is saved and pushed past its budget. It is put back after the
  // loop so later tests see the old count.
  const int32_t bytes = vnGGlyphCache::GetByteCount();
  vnGGlyphCache::SetByteCount(kGlyphCache_ByteBudget + 1);
  const struct {
    const char *what;
    std::function<void(Object &)> set;
  } cases[] = {
      {"size 0", [](Object &o) { o.Int("size", 0); }},
      {"size 40000", [](Object &o) { o.Int("size", 40000); }},
      {"scale 0", [](Object &o) { o.Int("horScale", 0); }},
      {"negative scale", [](Object &o) { o.Int("horScale", INT32_MIN); }},
      {"largest extras", [](Object &o) { o.Int("letterExtra", INT32_MAX).Int("spaceExtra", INT32_MAX); }},
      {"smallest tracking", [](Object &o) { o.Int("tracking", INT32_MIN); }},
      {"box wider than 16.16", [](Object &o) { o.Color("bgColor", 5).Int("horScale", INT32_MAX); }},
      {"16-bit units", [](Object &o) { o.Str("encoding", "utf16"); }},
  };
  // Each case loads a fresh "body" style with a single value changed.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Object style = pagebuilder::TextStyleObject("body", typesfixture::kFont, 24, typesfixture::kInk);
    c.set(style);
    Object t = framefixture::Obj("text", "t", 10, 10, 700, 100);
    t.Str("textStyle", "body").Str("value", "Caf\xE9 \xFF\xFE and words").Bool("multiline", true);
    Object n = framefixture::Obj("number", "n", 10, 200, 300, 40);
    // The most negative value gives the number widget its longest text.
    n.Str("textStyle", "body").Int("value", INT32_MIN);
    Object sel = framefixture::Obj("select", "sel", 10, 300, 300, 40);
    sel.Str("textStyle", "body").Str("highlightTextStyle", "body").Str("choices", "|Red|Blue").Bool("showAll", true);
    // Both streams are captured through load and draw, and both must stay empty.
    ts::CaptureFd out(1), err(2);
    ASSERT_TRUE(Load({t, n, sel}, {style}));
    FrameSetFocus(Top(), W("sel"));
    Tick();
    EXPECT_EQ(out.Stop(), "");
    EXPECT_EQ(err.Stop(), "");
  }
  vnGGlyphCache::SetByteCount(bytes);
}

TEST_F(TextTest, CreationFailsWhenEitherBufferCannotBeAllocated) {
  TextWidget *t = Field([](Object &o) { o.Int("maxLength", 4).Str("echoChar", "*").Str("value", "12"); });
  // The object bytes of a loaded field are reused to create more widgets outside any page.
  const uint8_t *object = t->widget.object;
  // The record, then the value buffer, then the display buffer.
  for (int32_t budget : {1, 2}) {
    // Budgets 1 and 2 let the record, or the record and value buffer, succeed before the next
    // allocation fails. Each time creation returns null. -1 restores allocation right after, so
    // the checks allocate normally.
    PekAllocFailAfter(budget);
    Widget *w = TextWidgetCreate(Top(), &Top()->widget, object);
    PekAllocFailAfter(-1);
    EXPECT_EQ(w, nullptr) << budget;
  }
  // With three allocations allowed, all three buffers are made and the value comes from the
  // object.
  PekAllocFailAfter(3);
  Widget *w = TextWidgetCreate(Top(), &Top()->widget, object);
  PekAllocFailAfter(-1);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(StringValue(w), "12");
  // The widget belongs to no page, so the test unloads and destroys it.
  WidgetSendMessage(w, EVENT_UNLOAD, 0);
  WidgetDestroy(w);
}

/* ---- layout ---- */

TEST(TextWords, WordsAreSplitAtWhiteSpace) {
  // Bytes 0..13: words are [2, 4) "ab", [6, 7) "c" and [10, 13) "def". Tab, CR, LF and VT all
  // count as white space, and end is exclusive.
  std::string s = " \tab  c\r\n\vdef ";
  TextWord words[TEXT_MAX_WORDS];
  int32_t n = TextSplitWords(s.data(), (int32_t)s.size(), words, TEXT_MAX_WORDS);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(words[0].start, 2);
  EXPECT_EQ(words[0].end, 4);
  EXPECT_EQ(words[1].start, 6);
  EXPECT_EQ(words[2].start, 10);
  EXPECT_EQ(words[2].end, 13);
  // The first two bytes are white space only, so no words.
  EXPECT_EQ(TextSplitWords(s.data(), 2, words, TEXT_MAX_WORDS), 0);
}

class LayoutTest : public typesfixture::TypesTest {
 public:
  // An empty page is loaded only to get the "body" style.
  void SetUp() override {
    TypesTest::SetUp();
    ASSERT_TRUE(Load({}));
    style_ = Style("body");
  }
  const TextStyle *style_ = nullptr;
};

TEST_F(LayoutTest, AWordWiderThanTheBoxIsCutIntoPiecesEachStrictlyNarrower) {
  std::string word = "Supercalifragilistic";
  const int32_t width = 60;
  TextLayoutLine lines[TEXT_MAX_LINES];
  int32_t ascent = 0;
  // The word has no spaces, so it can only be cut between characters.
  int32_t n = TextBreakLines(style_, word.data(), (int32_t)word.size(), width, lines, TEXT_MAX_LINES, &ascent);
  ASSERT_GT(n, 1);
  EXPECT_EQ(ascent, Ascent(style_, word));
  int32_t at = 0;
  // Pieces follow each other with no gap, none is empty, each is strictly narrower than 60, and
  // each recorded width is the measured width of its piece.
  for (int32_t i = 0; i < n; i++) {
    std::string piece = word.substr(lines[i].start, lines[i].end - lines[i].start);
    EXPECT_EQ(lines[i].start, at);
    EXPECT_FALSE(piece.empty());
    EXPECT_LT(lines[i].width, width) << piece;
    EXPECT_EQ(lines[i].width, Width(style_, piece));
    at = lines[i].end;
  }
  // The pieces together cover the whole word.
  EXPECT_EQ(at, (int32_t)word.size());
}

TEST_F(LayoutTest, ABoxNarrowerThanOneCharacterGivesTwentyEmptyLines) {
  std::string text = "Wide words";
  TextLayoutLine lines[TEXT_MAX_LINES];
  int32_t ascent = 0;
  // A width of 3 fits no character. Every line is empty with width 0, and the count stops at 20.
  int32_t n = TextBreakLines(style_, text.data(), (int32_t)text.size(), 3, lines, TEXT_MAX_LINES, &ascent);
  ASSERT_EQ(n, 20);
  for (int32_t i = 0; i < n; i++) {
    EXPECT_EQ(lines[i].start, 0);
    EXPECT_EQ(lines[i].end, 0);
    EXPECT_EQ(lines[i].width, 0);
  }
}

TEST_F(LayoutTest, OnlyTheFirstHundredWordsAndTwentyLinesAreLaidOut) {
  std::string text;
  for (int i = 0; i < 150; i++) text += "w" + std::to_string(i) + " ";
  TextLayoutLine lines[TEXT_MAX_LINES];
  int32_t ascent = 0;
  // 150 short words on a 10000-wide line: only the first 100 are laid out, so the line ends at the
  // end of "w99".
  int32_t n = TextBreakLines(style_, text.data(), (int32_t)text.size(), 10000, lines, TEXT_MAX_LINES, &ascent);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(lines[0].end, (int32_t)(text.find("w99 ") + 3));
  // 25 words, one per line: 20 lines.
  text.clear();
  for (int i = 0; i < 25; i++) text += "Word ";
  n = TextBreakLines(style_, text.data(), (int32_t)text.size(), Width(style_, "Word") + 2, lines, TEXT_MAX_LINES,
                     &ascent);
  ASSERT_EQ(n, 20);
  EXPECT_EQ(lines[19].start, 19 * 5);
  // Empty text gives no lines and an ascent of 0.
  EXPECT_EQ(TextBreakLines(style_, "", 0, 100, lines, TEXT_MAX_LINES, &ascent), 0);
  EXPECT_EQ(ascent, 0);
}

TEST_F(LayoutTest, WordsShareALineWithTheSpaceBetweenThem) {
  std::string text = "one two three four";
  // One pixel more than "one two" fits those two words but not a third. A line's width leaves out
  // the space after its last word.
  int32_t width = Width(style_, "one two") + 1;
  TextLayoutLine lines[TEXT_MAX_LINES];
  int32_t ascent = 0;
  int32_t n = TextBreakLines(style_, text.data(), (int32_t)text.size(), width, lines, TEXT_MAX_LINES, &ascent);
  std::vector<std::string> got;
  for (int32_t i = 0; i < n; i++) got.push_back(text.substr(lines[i].start, lines[i].end - lines[i].start));
  EXPECT_EQ(got, (std::vector<std::string>{"one two", "three", "four"}));
  EXPECT_EQ(lines[0].width, Width(style_, "one two"));
}

TEST_F(LayoutTest, MultilineCentredTextStartsItsFirstBaselineWhereTheRoomLeavesIt) {
  // Two lines of size 24 in a box 100 high: (100 - 48) / 2 = 26 below the top.
  Object o = framefixture::Obj("text", "t", 50, 60, 120, 100);
  o.Str("textStyle", "body").Bool("multiline", true).Str("valign", "center").Str("align", "center");
  o.Str("value", "Alpha Omega");
  ASSERT_TRUE(Load({o}));
  // Load replaced the page, so the style pointer is taken again.
  style_ = Style("body");  // the new page's
  PekRect box = {50, 60, 120, 100};
  std::vector<uint8_t> shown = Grab(box);
  Clear(box);
  int32_t ascent = Ascent(style_, "Alpha");
  Ink(style_, "Alpha", 50 + (120 - Width(style_, "Alpha")) / 2, 60 + ascent + 26);
  // The second baseline is 24, one line height, below the first.
  Ink(style_, "Omega", 50 + (120 - Width(style_, "Omega")) / 2, 60 + ascent + 26 + 24);
  EXPECT_EQ(Grab(box), shown);
}

}  // namespace
}  // namespace widgettext_test
