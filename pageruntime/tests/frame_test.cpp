// Frames and page loading, driven through the test scripting language.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "framefixture.h"
#include "pagebuilder.h"

namespace frame_test {
namespace {

using framefixture::Calls;
using framefixture::Obj;
using framefixture::PageSpec;
using Strings = std::vector<std::string>;

// FrameTest adds shortcuts over RuntimeFixture: pages are built from a PageSpec and written into
// the fixture's directory, loads always go into the top frame, keys are posted as events, and the
// focus and screen pixels can be read back.
class FrameTest : public framefixture::RuntimeFixture {
 public:
  std::string Page(const std::string &name, const PageSpec &spec) {
    // Writes the bytes BuildPage makes for spec under name in dir_ and returns the full path,
    // which Load and the test language's goto: and top: commands take.
    return Write(name, framefixture::BuildPage(spec));
  }
  // Passes PekLoadPage's answer through, so a false here is a failed load of the top frame.
  bool Load(const std::string &path) { return PekLoadPage(Top(), path.c_str()); }
  // The event's second parameter is always 0, and a key posted with only an id carries 0 as param0
  // too.
  void Key(uint32_t id, intptr_t param0 = 0) { PekPostEvent(id, param0, 0); }
  // Answers "(none)" rather than null when the top frame has no focus, so EXPECT_STREQ can compare
  // every case.
  const char *FocusName() { return Top()->focus ? Top()->focus->name : "(none)"; }
  uint16_t Pixel16(int x, int y) {
    uint16_t v;
    // The screen is read as 720 pixels of two bytes per row, computed in size_t: (20, 20) is at
    // byte (20 * 720 + 20) * 2 = 28840. memcpy copies the two bytes without an aligned uint16_t
    // load.
    std::memcpy(&v, GfxScreen()->fPixels + ((size_t)y * 720 + x) * 2, 2);
    return v;
  }
};

// The load keeps going past a script file that fails (the test language refuses names starting
// with "bad"), prints one message for it, and still reports success.
TEST_F(FrameTest, LoadingCallsAttachThenTheScriptFilesThenOnLoad) {
  PageSpec spec;
  spec.scriptFiles = {"one.vo", "bad.vo", "two.vo"};
  spec.scripts = {{"onLoad", "log:loaded"}};
  std::string p = Page("a.tvk", spec);
  // Everything written to stderr from here until Stop() is captured and answered by Stop().
  ts::CaptureFd err(2);
  ASSERT_TRUE(Load(p));
  EXPECT_EQ(err.Stop(), "Error loading 'bad.vo'\n");
  // "run:log:loaded" is recorded by TestRunCode before the code runs, and "loaded" by its log
  // command.
  EXPECT_EQ(Calls(), (Strings{"attach", "load:one.vo", "load:bad.vo", "load:two.vo", "run:log:loaded", "loaded"}));
  // The top frame's widget target is the head of the pushed-target list once a page is in it.
  EXPECT_EQ(PekPushedTargets(), &Top()->widget.target);
}

TEST_F(FrameTest, TheOldPagesOnUnloadRunsBeforeTheNewPagesOnLoad) {
  PageSpec a, b;
  a.scripts = {{"onUnload", "log:unload A;state"}};
  b.scripts = {{"onLoad", "log:load B"}};
  // The widget x and the start step give onUnload a widget list and a focus that the state command
  // can show as already gone.
  a.children.push_back(Obj("", "x", 0, 0, 5, 5));
  a.start = "x";
  std::string pa = Page("a.tvk", a), pb = Page("b.tvk", b);
  ASSERT_TRUE(Load(pa));
  // Cleared so that only the calls made by replacing page a with page b are compared.
  Calls().clear();
  ASSERT_TRUE(Load(pb));
  // onUnload sees neither the destroyed widgets nor the old focus.
  EXPECT_EQ(Calls(), (Strings{"run:log:unload A;state", "unload A", "widgets=0 focus=none", "reset", "attach",
                              "run:log:load B", "load B"}));
}

// what labels the SCOPED_TRACE, make writes the case's page and returns its path, loads is Load's
// expected answer, and message is a piece of stderr to find (null means the not-found line built
// from the path).
struct MessageCase {
  const char *what;
  std::string (*make)(FrameTest *t);
  bool loads;
  const char *message;
};

// The path is never written, so the file does not exist.
std::string MissingFile(FrameTest *t) { return t->Path("missing.tvk"); }
// Twenty 'x' bytes, which the loader rejects as "Not a page file".
std::string NotAPage(FrameTest *t) { return t->Write("junk.tvk", std::vector<uint8_t>(20, 'x')); }
std::string UnknownLanguage(FrameTest *t) {
  PageSpec s;
  s.language = "klingon";
  return t->Write("p.tvk", framefixture::BuildPage(s));
}
std::string MissingClut(FrameTest *t) {
  PageSpec s;
  s.root.Str("colorTable", "nowhere.clt");
  return t->Write("p.tvk", framefixture::BuildPage(s));
}
std::string BadScriptFile(FrameTest *t) {
  PageSpec s;
  s.scriptFiles = {"bad.vo"};
  return t->Write("p.tvk", framefixture::BuildPage(s));
}
// onLoad focuses x, yet the check at the end of the loop expects no focus after this load, where
// the start name finds no widget.
std::string MissingStart(FrameTest *t) {
  PageSpec s;
  s.children.push_back(Obj("", "x", 0, 0, 5, 5));
  s.start = "nope";
  s.scripts = {{"onLoad", "focus:x"}};
  return t->Write("p.tvk", framefixture::BuildPage(s));
}
std::string BadFont(FrameTest *t) {
  PageSpec s;
  pagebuilder::PageBuilder::Object st;
  st.Str("name", "big").Str("font", "nofont.ttf");
  s.styles.push_back(st);
  return t->Write("p.tvk", framefixture::BuildPage(s));
}
std::string UnknownStyleAttribute(FrameTest *t) {
  PageSpec s;
  pagebuilder::PageBuilder::Object st;
  st.Str("name", "big").Int("zzz", 1);
  s.styles.push_back(st);
  return t->Write("p.tvk", framefixture::BuildPage(s));
}

// The cases load one after another into the same top frame, so each page replaces what the case
// before it left.
TEST_F(FrameTest, EveryLoadMessageInItsSituation) {
  const MessageCase cases[] = {
      {"missing file", MissingFile, false, nullptr},
      {"not a page", NotAPage, false, "Not a page file\nFailed to load page file: '"},
      {"unknown language", UnknownLanguage, false, "Unknown scripting language 'klingon'\n"},
      {"missing CLUT", MissingClut, false, "Can't load CLUT 'nowhere.clt'\n"},
      {"bad script file", BadScriptFile, true, "Error loading 'bad.vo'\n"},
      {"missing start", MissingStart, true, "Can't find starting widget 'nope'\n"},
      {"bad font", BadFont, true, "Error loading font 'nofont.ttf'\n"},
      {"unknown style attribute", UnknownStyleAttribute, true, "Unknown style attribute 'zzz'\n"},
  };
  for (const MessageCase &c : cases) {
    SCOPED_TRACE(c.what);
    std::string p = c.make(this);
    ts::CaptureFd err(2);
    EXPECT_EQ(Load(p), c.loads);
    std::string out = err.Stop();
    // For the missing file the expected text is " -- '<path>' not found\n", with the path that
    // case made.
    std::string expected = c.message ? c.message : " -- '" + p + "' not found\n";
    // A search rather than equality, since the not-a-page message runs on into the file's path.
    EXPECT_NE(out.find(expected), std::string::npos) << out;
    // A refused load leaves the top frame with no page bytes, no widgets and nothing pushed.
    if (!c.loads) {
      EXPECT_EQ(Top()->page.bytes, nullptr);
      EXPECT_EQ(Top()->widgets, nullptr);
      EXPECT_EQ(PekPushedTargets(), nullptr);
    }
    // Whether the load succeeded or not, every case ends with no focus in the top frame.
    EXPECT_EQ(Top()->focus, nullptr);
  }
}

TEST_F(FrameTest, TextStylesTakeDefaultsAndTheirAttributes) {
  PageSpec s;
  pagebuilder::PageBuilder::Object a, b;
  a.Str("name", "a").Int("tracking", 16).Color("bgColor", 7).Bool("antialias", true).Str("encoding", "utf16");
  // Style b has no name attribute, and the lookup of "default" below answers it.
  b.Int("size", 12).Str("encoding", "ascii").Bool("underline", true).Int("horScale", 0x8000);
  s.styles = {a, b};
  ASSERT_TRUE(Load(Page("p.tvk", s)));
  TextStyle *st = FrameFindTextStyle(Top(), "a");
  ASSERT_NE(st, nullptr);
  // A tracking of 16 becomes 0x10000, that is 16 * 0x1000, in both letterExtra and spaceExtra.
  EXPECT_EQ(st->letterExtra, 0x10000);
  EXPECT_EQ(st->spaceExtra, 0x10000);
  // Giving bgColor adds TEXTSTYLE_BACKGROUND to the flags, and antialias adds TEXTSTYLE_ANTIALIAS.
  EXPECT_EQ(st->flags, (uint32_t)(TEXTSTYLE_BACKGROUND | TEXTSTYLE_ANTIALIAS));
  EXPECT_EQ(st->bgColor, 7u);
  // Style a gives no size, so it takes 24; its encoding "utf16" is kept as 2, where b's "ascii" is
  // kept as 0.
  EXPECT_EQ(st->size, 24);
  EXPECT_EQ(st->encoding, 2);
  TextStyle *d = FrameFindTextStyle(Top(), "default");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->size, 12);
  EXPECT_EQ(d->encoding, 0);
  EXPECT_EQ(d->horScale, 0x8000);
  EXPECT_EQ(d->flags, (uint32_t)TEXTSTYLE_UNDERLINE);
  // Style names are matched case-sensitively: "A" does not find "a".
  EXPECT_EQ(FrameFindTextStyle(Top(), "A"), nullptr);
}

// A style's size is kept in 16 bits: a negative size becomes one from
// 32768 up (refused, as 0 is, when drawn or measured), never its magnitude,
// and a size past 16 bits wraps.
TEST_F(FrameTest, AStyleSizeIsKeptInSixteenBits) {
  const struct {
    int32_t given;
    uint16_t kept;
  } cases[] = {{0, 0}, {32767, 32767}, {-1, 65535}, {-40, 65496}, {-32768, 32768}, {65560, 24}, {-65512, 24}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.given);
    PageSpec s;
    pagebuilder::PageBuilder::Object a;
    a.Str("name", "a").Int("size", c.given);
    s.styles = {a};
    ASSERT_TRUE(Load(Page("p.tvk", s)));
    TextStyle *st = FrameFindTextStyle(Top(), "a");
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->size, c.kept);
  }
}

// A page holding a frame that loads its own page.
std::vector<uint8_t> OuterPage(const std::string &inner, const std::string &outerScripts = "",
                               const std::string &click = "") {
  // The root is a 720 x 480 group in the test language whose children are the frame "inner" at
  // (100, 100), 200 x 200, loading inner with background colour 44, then a 10 x 10 button whose
  // onClick is click when given; outerScripts becomes the root's onUnload.
  pagebuilder::PageBuilder b;
  auto f = Obj("frame", "inner", 100, 100, 200, 200);
  f.Str("src", inner).Color("bgColor", 44);
  uint32_t fo = framefixture::PutObject(b, f);
  auto btn = Obj("", "button", 0, 0, 10, 10);
  if (!click.empty()) framefixture::Script(btn, "onClick", click);
  uint32_t bo = framefixture::PutObject(b, btn);
  auto root = Obj("group", "", 0, 0, 720, 480);
  root.Str("scriptingLanguage", "test");
  if (!outerScripts.empty()) framefixture::Script(root, "onUnload", outerScripts);
  uint32_t ro = framefixture::PutGroup(b, root, {fo, bo});
  b.Root(pagebuilder::Value(ro));
  return b.Build();
}

// The inner page keeps flags 1, has a 200 x 200 root that BuildPage types as a group, a child x at
// (10, 10) that starts focused, and scripts that log its load and unload (the unload also
// recording state).
PageSpec InnerSpec() {
  PageSpec s;
  s.flags = 1;
  auto x = Obj("", "x", 10, 10, 20, 20);
  s.children.push_back(x);
  s.root = pagebuilder::PageBuilder::Object(0, 0, 200, 200);
  s.scripts = {{"onLoad", "log:inner load"}, {"onUnload", "log:inner unload;state"}};
  s.start = "x";
  return s;
}

TEST_F(FrameTest, NestedFramesAreReleasedWithTheirOnUnload) {
  std::string inner = Page("inner.tvk", InnerSpec());
  ASSERT_TRUE(Load(Write("outer.tvk", OuterPage(inner, "log:outer unload;state"))));
  Frame *f = (Frame *)FrameFindWidget(Top(), "inner");
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(WidgetIsFrame(&f->widget));
  EXPECT_EQ(f->widget.x, 100);
  EXPECT_EQ(WidgetFindFrame(&f->widget), Top());
  EXPECT_EQ(WidgetFindFrame(f->widgets), f);
  // Widget positions are absolute after loading: the frame's 100 plus x's own 10.
  EXPECT_EQ(f->widgets->x, 110);  // absolute
  EXPECT_STREQ(f->focus->name, "x");
  EXPECT_EQ(PekPushedTargets(), &Top()->widget.target);  // pushed last
  // The nested frame's target comes right after the top frame's, since the top frame's was pushed
  // after it.
  EXPECT_EQ(PekPushedTargets()->nextPushed, &f->widget.target);
  EXPECT_EQ(Top()->widget.frame, nullptr);  // the top frame names no frame, least of all itself
  Calls().clear();
  // The inner page is released first, with its onUnload and reset, before the outer page's
  // onUnload runs.
  ASSERT_TRUE(PekUnloadPage(Top()));
  EXPECT_EQ(Calls(), (Strings{"run:log:inner unload;state", "inner unload", "widgets=0 focus=none", "reset",
                              "run:log:outer unload;state", "outer unload", "widgets=0 focus=none", "reset"}));
  EXPECT_EQ(PekPushedTargets(), nullptr);
  EXPECT_EQ(Top()->page.bytes, nullptr);
  // One tick with nothing loaded, after the whole tree has been released.
  Tick();
}

TEST_F(FrameTest, OnlyTheTopFrameSetsTheScreenDepth) {
  PageSpec innerSpec = InnerSpec();
  innerSpec.flags = 1;  // would ask for 8 bits
  std::string inner = Page("inner.tvk", innerSpec);
  pagebuilder::PageBuilder probe;
  std::vector<uint8_t> outer = OuterPage(inner);
  outer[11] = 0;  // the outer page's flags: 16 bits
  ASSERT_TRUE(Load(Write("outer.tvk", outer)));
  // The top frame's page, with flags 0, decides the depth even though the nested page asks for 8
  // bits.
  EXPECT_EQ(GfxScreenDepth(), 16);
  // A later load into the nested frame leaves the depth alone too.
  Frame *f = (Frame *)FrameFindWidget(Top(), "inner");
  ASSERT_NE(f, nullptr);
  // A second load straight into the nested frame, not through the outer page.
  ASSERT_TRUE(PekLoadPage(f, inner.c_str()));
  EXPECT_EQ(GfxScreenDepth(), 16);
}

// The screen starts at 8 bits: a 16-bit page loaded first takes the
// defaults of its widgets in its own depth (a slider's white fill and black
// rest), as it does when loaded again.
TEST_F(FrameTest, A16BitPageDrawsItsDefaultColoursOnItsFirstLoad) {
  PageSpec s;
  // Flags 0 give a 16-bit page, and the slider's value 1 between 0 and 2 fills half its width.
  s.flags = 0;
  auto slider = Obj("slider", "s", 10, 10, 100, 20);
  slider.Int("min", 0).Int("max", 2).Int("value", 1);
  s.children = {slider};
  std::string p = Page("p.tvk", s);
  // Packs bits 26-31 of word into bits 10-15, bits 19-23 into 5-9 and bits 11-15 into 0-4:
  // 0xEB808000 gives 58 << 10 | 16 << 5 | 16 = 0xEA10, and 0x10808000 gives 4 << 10 | 16 << 5 | 16
  // = 0x1210.
  auto y6cr5cb5 = [](uint32_t word) {
    return (uint16_t)((word >> 26) << 10 | ((word >> 19) & 0x1F) << 5 | ((word >> 11) & 0x1F));
  };
  const uint16_t white = y6cr5cb5(0xEB808000), black = y6cr5cb5(0x10808000);
  for (int load = 1; load <= 2; load++) {
    SCOPED_TRACE(load);
    // The first pass starts at the screen's 8 bits; the second finds the 16 bits the first load
    // set.
    EXPECT_EQ(GfxScreenDepth(), load == 1 ? 8 : 16);
    ASSERT_TRUE(Load(p));
    Tick();
    // The slider spans x 10 to 110, so x = 20 lies in its filled left half and x = 100 in its
    // right half.
    EXPECT_EQ(Pixel16(20, 20), white);  // the filled half
    EXPECT_EQ(Pixel16(100, 20), black);
  }
}

// A nested frame draws its own background and does not pass draw messages
// on to its focused widget (which gets its own).
int g_drawsOfX = 0;
bool CountDraw(EventHandler *, const Event *e) {
  // Counts each non-null event that reaches the handler, whatever its id, and always answers
  // false.
  if (e) g_drawsOfX++;
  return false;
}

TEST_F(FrameTest, FramesDrawThemselvesAndForwardOnlyOtherMessagesToTheFocus) {
  std::string inner = Page("inner.tvk", InnerSpec());
  ASSERT_TRUE(Load(Write("outer.tvk", OuterPage(inner))));
  Frame *f = (Frame *)FrameFindWidget(Top(), "inner");
  Tick();
  // (105, 105) lies inside the frame (100 to 300) but left of x (110 to 130), so it shows the
  // frame's background colour 44.
  EXPECT_EQ(Pixel8(105, 105), 44);
  g_drawsOfX = 0;
  ASSERT_TRUE(EventTargetAddHandler(&f->focus->target, EventHandlerAlloc(EVENT_DRAW_ALL, CountDraw, sizeof(EventHandler))));
  WidgetInvalidate(&f->widget, WIDGET_REDRAW_FULL);
  Tick();
  // The frame's full redraw reached no EVENT_DRAW_ALL handler on its focused widget.
  EXPECT_EQ(g_drawsOfX, 0);
  // The focus message still goes to the frame's focus.
  EXPECT_TRUE(f->focus->flags & WIDGET_HIGHLIGHTED);
  WidgetSendMessage(&f->widget, EVENT_FOCUS, 0);
  // EVENT_FOCUS with 0, sent to the frame, reaches its focus and clears that widget's highlight.
  EXPECT_FALSE(f->focus->flags & WIDGET_HIGHLIGHTED);
}

TEST_F(FrameTest, APageShowingItselfInAFrameStopsNestingWithAMessage) {
  std::string self = Path("self.tvk");
  ts::CaptureFd err(2);
  ASSERT_TRUE(Load(Write("self.tvk", OuterPage(self))));
  std::string out = err.Stop();
  // The page names itself as its frame's src, so each nested frame loads it again until the depth
  // limit stops it with this message.
  EXPECT_NE(out.find("Frames nested too deeply: '" + self + "' not loaded\n"), std::string::npos) << out;
  int depth = 0;
  // Walks down through each frame named "inner", counting the top frame and every nested one.
  for (Frame *f = Top(); f; f = (Frame *)FrameFindWidget(f, "inner")) depth++;
  EXPECT_EQ(depth, FRAME_MAX_DEPTH + 2);  // the top frame, 16 nested pages, one empty frame
  ASSERT_TRUE(PekUnloadPage(Top()));
  // Unloading the top page releases every nested page, leaving nothing pushed.
  EXPECT_EQ(PekPushedTargets(), nullptr);
}

// dir is the direction bits posted, attrs are the attributes set on widget a, and expected is the
// name focused afterwards.
struct DiagonalCase {
  intptr_t dir;
  std::vector<std::pair<std::string, std::string>> attrs;
  const char *expected;
};

// Cases cover the order of fallbacks: a diagonal's own attribute first, then the vertical one,
// then the horizontal one; a target name with no widget ("nobody") falls through, and no usable
// attribute leaves the focus on a.
TEST_F(FrameTest, DirectionsMoveByTheirAttributesWithDiagonalFallbacks) {
  const DiagonalCase cases[] = {
      {DIR_UP, {{"up", "b"}}, "b"},
      {DIR_UP | DIR_RIGHT, {{"upRight", "c"}, {"up", "b"}}, "c"},
      {DIR_UP | DIR_RIGHT, {{"up", "b"}, {"right", "c"}}, "b"},
      {DIR_UP | DIR_RIGHT, {{"right", "c"}}, "c"},
      {DIR_UP | DIR_RIGHT, {{"up", "nobody"}, {"right", "c"}}, "c"},
      {DIR_DOWN | DIR_LEFT, {{"left", "b"}}, "b"},
      {DIR_DOWN | DIR_RIGHT, {{"downRight", "c"}}, "c"},
      {DIR_UP | DIR_LEFT, {{"upLeft", "b"}}, "b"},
      {DIR_LEFT, {{"right", "b"}}, "a"},
      {DIR_UP | DIR_DOWN, {{"up", "b"}}, "a"},
  };
  for (const DiagonalCase &c : cases) {
    SCOPED_TRACE(c.dir);
    PageSpec s;
    auto a = Obj("", "a", 0, 0, 5, 5);
    for (const auto &[k, v] : c.attrs) a.Str(k, v);
    s.children = {a, Obj("", "b", 10, 0, 5, 5), Obj("", "c", 20, 0, 5, 5)};
    s.start = "a";
    ASSERT_TRUE(Load(Page("p.tvk", s)));
    Key(EVENT_DIRECTION, c.dir);
    EXPECT_STREQ(FocusName(), c.expected);
  }
}

// The straight DIR_DOWN runs onDown and does not move to b, even though a names b as down.
TEST_F(FrameTest, AStraightDirectionRunsItsScriptInsteadOfMoving) {
  PageSpec s;
  auto a = Obj("", "a", 0, 0, 5, 5);
  a.Str("down", "b");
  framefixture::Script(a, "onDown", "log:down");
  framefixture::Script(a, "onBlur", "log:blur");
  framefixture::Script(a, "onClick", "log:click");
  auto b = Obj("", "b", 0, 0, 5, 5);
  framefixture::Script(b, "onFocus", "log:focus b");
  a.Str("right", "b");
  s.children = {a, b};
  s.start = "a";
  ASSERT_TRUE(Load(Page("p.tvk", s)));
  Calls().clear();
  Key(EVENT_DIRECTION, DIR_DOWN);
  Key(EVENT_SELECT);
  Key(EVENT_DIRECTION, DIR_DOWN | DIR_RIGHT);  // diagonals run no script
  EXPECT_EQ(Calls(), (Strings{"run:log:down", "down", "run:log:click", "click", "run:log:blur", "blur",
                              "run:log:focus b", "focus b"}));
  // The diagonal has no downRight attribute and falls back to "down", so the focus moves to b,
  // running a's onBlur and then b's onFocus.
  EXPECT_STREQ(FocusName(), "b");
}

TEST_F(FrameTest, ADigitFocusesTheNthWidgetCountingChildrenFirst) {
  pagebuilder::PageBuilder b;
  uint32_t x = b.Put(Obj("", "x", 0, 0, 5, 5)), y = b.Put(Obj("", "y", 0, 0, 5, 5));
  uint32_t g = framefixture::PutGroup(b, Obj("group", "g", 0, 0, 50, 50), {x, y});
  uint32_t z = b.Put(Obj("", "z", 0, 0, 5, 5));
  auto root = Obj("group", "root", 0, 0, 720, 480);
  root.Str("scriptingLanguage", "test").Str("start", "z");
  b.Root(pagebuilder::Value(framefixture::PutGroup(b, root, {g, z})));
  ASSERT_TRUE(Load(Write("p.tvk", b.Build())));
  const struct {
    uint32_t param;
    const char *focus;
  } steps[] = {{0x80000003, "g"}, {0x80000000, "x"}, {0x80000005, "root"}, {0x80000009, "root"},
               {0x80000002, "y"}, {3, "y"}, {0x80000001, "x"}};
  for (const auto &s : steps) {
    Key(EVENT_DIGIT, s.param);
    EXPECT_STREQ(FocusName(), s.focus) << std::hex << s.param;
  }
}

TEST_F(FrameTest, WithoutAFocusKeysAreNotHandled) {
  PageSpec s;
  s.children = {Obj("", "a", 0, 0, 5, 5)};
  ASSERT_TRUE(Load(Page("p.tvk", s)));
  // The page has no start, so nothing is focused and neither a direction nor a select is
  // dispatched to any widget.
  Event e = {28, 0, 8, EVENT_DIRECTION, 0, DIR_UP, 0};
  EXPECT_FALSE(PekDispatchEvent(&e));
  e.id = EVENT_SELECT;
  EXPECT_FALSE(PekDispatchEvent(&e));
}

// ---- scripts that unload the page they run in ----

TEST_F(FrameTest, AnOnClickThatUnloadsItsOwnPageFinishesFromItsCopy) {
  PageSpec s;
  auto a = Obj("", "a", 0, 0, 5, 5);
  // The commands after unload still run because TestRunCode reads them one by one: "reset" comes
  // from the unload, and state then finds no widgets and no focus.
  framefixture::Script(a, "onClick", "unload;log:after unload;state");
  s.children = {a};
  s.start = "a";
  ASSERT_TRUE(Load(Page("p.tvk", s)));
  Calls().clear();
  Key(EVENT_SELECT);
  EXPECT_EQ(Calls(), (Strings{"run:unload;log:after unload;state", "reset", "after unload", "widgets=0 focus=none"}));
  // After the release inside onClick, the top frame holds no page.
  EXPECT_EQ(Top()->page.bytes, nullptr);
  Tick();
}

TEST_F(FrameTest, AnOnClickThatLoadsAnotherPageLeavesTheNewPageFocused) {
  PageSpec b;
  auto bx = Obj("", "bx", 0, 0, 5, 5);
  framefixture::Script(bx, "onClick", "log:bx clicked");
  b.children = {bx};
  b.start = "bx";
  std::string pb = Page("b.tvk", b);
  PageSpec a;
  auto x = Obj("", "a", 0, 0, 5, 5);
  framefixture::Script(x, "onClick", "goto:" + pb + ";log:after");
  framefixture::Script(x, "onBlur", "log:blur");
  a.children = {x};
  a.start = "a";
  ASSERT_TRUE(Load(Page("a.tvk", a)));
  Key(EVENT_SELECT);
  // The goto in onClick leaves b's start widget focused, and the commands after it still ran,
  // "after" being the last record.
  EXPECT_STREQ(FocusName(), "bx");
  EXPECT_EQ(Calls().back(), "after");
  // The old widget is gone: the next select runs the new page's bx, and
  // nothing of the old page runs again.
  Calls().clear();
  Key(EVENT_SELECT);
  Tick();
  EXPECT_EQ(Calls(), (Strings{"run:log:bx clicked", "bx clicked"}));
  // The top frame now holds page b, whose size matches the file written for it.
  EXPECT_EQ(Top()->page.size, ts::ReadFile(pb).size());
}

TEST_F(FrameTest, AnOnLoadThatLoadsAnotherPageSkipsTheStartStep) {
  PageSpec b;
  b.children = {Obj("", "bx", 0, 0, 5, 5)};
  b.start = "bx";
  std::string pb = Page("b.tvk", b);
  PageSpec a;
  a.children = {Obj("", "ax", 0, 0, 5, 5)};
  a.scripts = {{"onLoad", "goto:" + pb}};
  // The goto in onLoad replaces page a before its start step, so the missing start prints nothing.
  a.start = "missing";  // would print a message if the step ran
  ts::CaptureFd err(2);
  ASSERT_TRUE(Load(Page("a.tvk", a)));
  EXPECT_EQ(err.Stop(), "");
  EXPECT_STREQ(FocusName(), "bx");
  Tick();
}

TEST_F(FrameTest, AScriptInANestedFrameThatReplacesTheOuterPage) {
  PageSpec c;
  c.children = {Obj("", "cx", 0, 0, 5, 5)};
  c.start = "cx";
  std::string pc = Page("c.tvk", c);
  PageSpec inner = InnerSpec();
  inner.children.clear();
  auto x = Obj("", "x", 10, 10, 20, 20);
  framefixture::Script(x, "onClick", "top:" + pc + ";log:after;state");
  framefixture::Script(x, "onBlur", "log:blur");
  inner.children.push_back(x);
  std::string pi = Page("inner.tvk", inner);
  ASSERT_TRUE(Load(Write("outer.tvk", OuterPage(pi, "", "log:outer click"))));
  Calls().clear();
  Key(EVENT_SELECT);  // the outer page has no focus: the inner frame's focus gets it
  EXPECT_STREQ(FocusName(), "cx");
  // state ran in the inner frame, already released by the top: command, so it records no widgets
  // and no focus.
  EXPECT_EQ(Calls().back(), "widgets=0 focus=none");
  EXPECT_NE(std::find(Calls().begin(), Calls().end(), "inner unload"), Calls().end());
  EXPECT_EQ(PekPushedTargets(), &Top()->widget.target);
  // Only the new top page's target is pushed; the nested frame's is gone.
  EXPECT_EQ(PekPushedTargets()->nextPushed, nullptr);
  Tick();
}

TEST_F(FrameTest, InvalidatingAWidgetReleasedByTheRunningScriptDoesNothing) {
  PageSpec s;
  auto a = Obj("", "a", 0, 0, 5, 5);
  // The first invalidation sees a alive and queues it; after unload the saved widget is dead and
  // is not queued.
  framefixture::Script(a, "onClick", "save:a;invalidate-saved;unload;invalidate-saved");
  s.children = {a};
  s.start = "a";
  ASSERT_TRUE(Load(Page("p.tvk", s)));
  Tick();
  Key(EVENT_SELECT);
  // The last three records are "alive queued", the unload's "reset", and "dead not queued".
  EXPECT_EQ(Calls()[Calls().size() - 3], "alive queued");
  EXPECT_EQ(Calls().back(), "dead not queued");
  Tick();
}

TEST_F(FrameTest, AnOnUnloadCannotLoadIntoTheFrameBeingReleased) {
  PageSpec b;
  std::string pb = Page("b.tvk", b);
  PageSpec a;
  a.scripts = {{"onUnload", "goto:" + pb + ";log:tried"}};
  ASSERT_TRUE(Load(Page("a.tvk", a)));
  ASSERT_TRUE(PekUnloadPage(Top()));
  EXPECT_EQ(Top()->page.bytes, nullptr);
  // The last record is the release's "reset", so no attach or load of b came after it.
  EXPECT_EQ(Calls().back(), "reset");
}

TEST_F(FrameTest, AnUnloadingWidgetBeingDrawnIsNotDrawnAgain) {
  PageSpec s;
  auto a = Obj("", "a", 0, 0, 5, 5);
  framefixture::Script(a, "onClick", "hide:a;unload");
  s.children = {a};
  s.start = "a";
  ASSERT_TRUE(Load(Page("p.tvk", s)));
  Tick();
  Key(EVENT_SELECT);
  // Only the top frame's own redraw remains queued.
  EXPECT_EQ(WidgetRedrawQueueHead(), &Top()->widget);
  EXPECT_EQ(Top()->widget.redrawNext, nullptr);
  Tick();
}

// Seeds of the page-loading fuzz target: pages with nested frames, text
// styles, widgets of every base attribute and Vela scripts, and broken ones.
TEST(FuzzSeeds, pageload) {
  // The test is skipped when the variable is unset or empty; seeds go to its "pageload"
  // subdirectory.
  const char *dir = std::getenv("KIT_FUZZ_SEED_DIR");
  if (!dir || !*dir) GTEST_SKIP() << "KIT_FUZZ_SEED_DIR is not set";
  std::filesystem::path out = std::filesystem::path(dir) / "pageload";
  std::filesystem::create_directories(out);
  std::vector<std::vector<uint8_t>> seeds;
  {
    pagebuilder::PageBuilder b;
    auto a = Obj("", "a", 10, 10, 50, 50);
    // Widget a sets a colour, a flag, a timeout, a hidden value and an "up" target, and gets a
    // compiled Vela onClick.
    a.Color("bgColor", 5).Bool("highlightFrame", true).Int("timeout", 10).Str("hidden", "content").Str("up", "g");
    a.Script("onClick", pagebuilder::Value(b.Script(pagebuilder::CompileVela("frame; widgets; parent;"))));
    uint32_t ao = b.Put(a);
    auto s = Obj("", "s", 0, 0, 5, 5);
    s.Str("master", "a").Str("background", "none.tvx").Bool("tileBackground", true);
    uint32_t so = b.Put(s);
    uint32_t g = framefixture::PutGroup(b, Obj("group", "g", 100, 100, 200, 200), {ao, so});
    auto f = Obj("frame", "inner", 300, 300, 100, 100);
    f.Str("src", "/nonexistent/inner.tvk");
    uint32_t fo = b.Put(f);
    uint32_t st = b.Put(pagebuilder::TextStyleObject("body", "nofont.ttf", 18, 3));
    auto root = Obj("group", "root", 0, 0, 720, 480);
    root.Table("textStyles", pagebuilder::Value(b.Table({pagebuilder::Value(st)}))).Str("start", "a");
    root.Script("onLoad", pagebuilder::Value(b.Script(pagebuilder::CompileVela("x = 1;"))));
    root.Script("onUnload", pagebuilder::Value(b.Script(pagebuilder::CompileVela("x = 2;"))));
    b.Root(pagebuilder::Value(framefixture::PutGroup(b, root, {g, fo})));
    seeds.push_back(b.Build());
  }
  {
    PageSpec s;
    // An empty language makes BuildPage write no scriptingLanguage attribute, and the colour table
    // names a file that does not exist.
    s.language = "";
    s.children = {Obj("", "x", 0, 0, 5, 5)};
    s.start = "x";
    s.root.Str("colorTable", "none.clt");
    seeds.push_back(framefixture::BuildPage(s));
  }
  std::vector<uint8_t> cut = seeds[0];
  // Keeps the first two thirds of seed 0: a page of 900 bytes is cut to 600.
  cut.resize(cut.size() * 2 / 3);
  seeds.push_back(cut);
  std::vector<uint8_t> flipped = seeds[0];
  // XOR with 0xFF inverts every bit of the middle byte of seed 0.
  flipped[flipped.size() / 2] ^= 0xFF;
  seeds.push_back(flipped);
  seeds.push_back(framefixture::CyclePage(""));
  // The five seeds are written as seed0.tvk to seed4.tvk.
  for (size_t i = 0; i < seeds.size(); i++) ts::WriteFile(out / ("seed" + std::to_string(i) + ".tvk"), seeds[i]);
}

}  // namespace
}  // namespace frame_test
