// The script classes seen from Vela: Widget and Frame objects over a page's
// widgets, EventTarget and Event, Timer, TextStyle and StringTable.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "framefixture.h"
#include "pagebuilder.h"
#include "pageruntime/timer.h"
#include "velaexec.h"

namespace scriptclasses_test {
namespace {

using framefixture::kFont;
using framefixture::Obj;
using pagebuilder::CompileVela;
using pagebuilder::PageBuilder;
using pagebuilder::Value;

class ScriptClassTest : public framefixture::VelaFixture {
 public:
  // Runs one line through the fixture's Block and passes the printed output through
  // WithoutCollectionReports.
  std::string Type(const std::string &line) { return framefixture::WithoutCollectionReports(Block(line)); }
  /* A Vela page: a group "g" at (10, 10) holding the plain widget "a" at
  ** page x 5, a plain widget "b" and an upDown slider "s" (1..10, at 4) in
  ** the root, and the text style "big". */
  void LoadPage() {
    PageBuilder b;
    // Widget a sits at page x 5 inside group g; the x getter later answers 5 from these page
    // values.
    uint32_t a = b.Put(Obj("", "a", 5, 6, 20, 30));
    uint32_t g = framefixture::PutGroup(b, Obj("group", "g", 10, 10, 100, 100), {a});
    uint32_t bo = b.Put(Obj("", "b", 200, 200, 10, 10));
    auto slider = Obj("slider", "s", 300, 300, 100, 20);
    // The slider's range 1..10 and start value 4 are what the Up-key and value lines of the first
    // test rely on.
    slider.Str("navigate", "upDown").Int("min", 1).Int("max", 10).Int("value", 4);
    uint32_t so = b.Put(slider);
    auto text = Obj("text", "t", 300, 100, 200, 40);
    text.Str("textStyle", "big").Str("value", "hi");
    uint32_t to = b.Put(text);
    // The style object is listed in the root's textStyles table, which is where the script's
    // textStyles.big comes from.
    uint32_t st = b.Put(pagebuilder::TextStyleObject("big", kFont, 30, 1));
    auto root = Obj("group", "root", 0, 0, 720, 480);
    root.Table("textStyles", Value(b.Table({Value(st)})));
    root.Script("onLoad", Value(b.Script(CompileVela("loaded = true;"))));
    b.Root(Value(framefixture::PutGroup(b, root, {g, bo, so, to})));
    std::string p = Write("p.tvk", b.Build());
    // Errors printed while the page loads go to the capture, not the test log.
    ts::CaptureFd quiet(2);
    ASSERT_TRUE(PekLoadPage(Top(), p.c_str()));
  }
};

// One statement and the exact text shown for it: any diagnostics first, then the "--> value" line.
struct Line {
  std::string line;
  std::string shown;
};

// All lines run in order in one script state, so later statements can read TAVO entries set by
// earlier ones; a failure names its statement.
void ExpectLines(ScriptClassTest *t, const std::vector<Line> &lines) {
  for (const Line &l : lines) EXPECT_EQ(t->Type(l.line), l.shown) << l.line;
}

TEST_F(ScriptClassTest, WidgetPropertiesAndMethodsOnALivePage) {
  LoadPage();
  Widget *a = FrameFindWidget(Top(), "a");
  ASSERT_NE(a, nullptr);
  ExpectLines(this, {
      {"new Widget()", "--> nil\n"},
      {"new Frame()", "--> nil\n"},
      {"widgets.a.x", "--> 5\n"},
      {"widgets.a.x = 100; widgets.a.x", "--> 5\n"},  // the page's x, not the screen's
      {"widgets.a.y", "--> 6\n"},
      {"widgets.a.width", "--> 20\n"},
      {"widgets.a.height", "--> 30\n"},
      {"widgets.a.style = 3;", "Expecting a style value\n--> 3\n"},
      {"widgets.a.highlightStyle = nil;", "Expecting a style value\n--> nil\n"},
      {"widgets.a.highlighted = 0; widgets.a.highlighted", "--> true\n"},
      {"widgets.a.highlighted = nil; widgets.a.highlighted", "--> nil\n"},
      {"widgets.a.bgColor = \"red\";", "Expecting an integer color value\n--> \"red\"\n"},
      {"widgets.a.bgColor = 7; widgets.a.bgColor", "--> 7\n"},
      {"widgets.a.background", "--> nil\n"},
      {"widgets.a.background = 3;", "Expecting a string value or nil\n--> 3\n"},
      {"widgets.a.background = \"bg.tvx\"; widgets.a.background", "--> \"bg.tvx\"\n"},
      {"widgets.a.background = nil; widgets.a.background", "--> nil\n"},
      {"widgets.a.minValue = \"x\";", "Expecting integer value\n--> \"x\"\n"},
      {"widgets.a.width = 1.5;", "Expecting integer value\n--> 1.5\n"},
      {"widgets.a.src = 4;", "Expecting string value\n--> 4\n"},
      {"widgets.b.value", "--> nil\n"},  // nothing handles it
      {"widgets.b.minValue", "--> nil\n"},
      {"widgets.b.style", "--> nil\n"},
      {"widgets.b.src", "--> nil\n"},
      {"widgets.b.AddElement(\"x\")", "--> nil\n"},
      {"widgets.b.AddElement(1.5)", "VelaToPekValue - unknown type\nInvalid value\n--> nil\n"},
      // Ids whose param0 is an address are refused; others reach the widget.
      {"widgets.a.HandleEvent(0x4040001, 12345)", "--> nil\n"},
      {"widgets.a.HandleEvent(0x4040008, 12345)", "--> nil\n"},
      {"widgets.a.HandleEvent(0x404000b)", "--> nil\n"},
      {"widgets.a.Show(false)", "--> true\n"},
      {"widgets.a.Hide()", "--> true\n"},
      {"widgets.a.ShowBackground()", "--> true\n"},
      {"widgets.a.SetFocus()", "--> true\n"},
      {"frame.Focus() == frame.Focus()", "--> nil\n"},  // a new object each time
      {"frame.Focus().x", "--> 5\n"},
      // The slider alone sees the Up key: its value rises by one.
      {"widgets.s.HandleEvent(0x80001, 1)", "--> true\n"},
      {"widgets.s.value", "--> 5\n"},
      {"widgets.s.minValue", "--> 1\n"},
      {"widgets.s.maxValue = 6; widgets.s.maxValue", "--> 6\n"},
      {"widgets.s.value = 2; widgets.s.value", "--> 2\n"},
      {"widgets.s.style", "--> nil\n"},  // a slider draws no text
      // A style read from a widget is the script's own copy.
      {"TAVO.st = widgets.t.style; widgets.t.style = textStyles.big; TAVO.st != nil", "--> true\n"},
      {"widgets.t.highlightStyle = TAVO.st; widgets.t.value", "--> \"hi\"\n"},
  });
  EXPECT_EQ(a->x, 100);  // the setter moved the current rectangle only
  // SetFocus and Hide, called from the script lines above, changed the widget record itself.
  EXPECT_EQ(Top()->focus, a);
  EXPECT_TRUE(a->flags & WIDGET_HIDDEN);
}

TEST_F(ScriptClassTest, ObjectsKeptPastTheirPagesUnloadAreInactive) {
  LoadPage();
  // Keeps a widget object, a style and the focused widget's object in TAVO so that they outlive
  // the page.
  EXPECT_EQ(Type("widgets.a.SetFocus(); TAVO.w = widgets.a; TAVO.s = textStyles.big; TAVO.f = frame.Focus(); 0;"), "--> 0\n");
  ASSERT_TRUE(PekUnloadPage(Top()));
  Tick();  // the released records are gone for good
  const std::string inactive = "Operation attempted on inactive widget\n";
  ExpectLines(this, {
      {"TAVO.w.x", "Operation attempted on inactive widget\n--> nil\n"},
      {"TAVO.w.value", "Operation attempted on inactive widget\n--> nil\n"},
      {"TAVO.w.bgColor", "Operation attempted on inactive widget--> nil\n"},
      {"TAVO.w.background", "Operation attempted on inactive widget--> nil\n"},
      {"TAVO.w.x = 3;", "Operation attempted on inactive widget\n--> 3\n"},
      {"TAVO.w.style = 0;", "Operation attempted on inactive widget\n--> 0\n"},
      {"TAVO.w.Show()", "Operation attempted on inactive widget\n--> nil\n"},
      {"TAVO.w.HandleEvent(0x80001, 1)", "Operation attempted on inactive widget\n--> nil\n"},
      {"TAVO.w.OnEvent(1, function(e) { 1; })", "--> nil\n"},
      {"TAVO.s.CacheGlyphs()", "--> nil\n"},
      {"topFrame.style = TAVO.s; 0;", "Expecting a style value\n--> 0\n"},
      {"TAVO.f.value", "Operation attempted on inactive widget\n--> nil\n"},
  });
  // A new page at the same place gives new handles: old objects stay dead.
  LoadPage();
  // The reloaded page has its own widget a, which still reads x 5, while the object kept from the
  // first page stays inactive.
  EXPECT_EQ(Type("TAVO.w.x"), inactive + "--> nil\n");
  EXPECT_EQ(Type("widgets.a.x"), "--> 5\n");
}

TEST_F(ScriptClassTest, AnInactiveFrameObjectRefusesItsMethods) {
  PageBuilder ib;
  ib.Root(Value(ib.Put(Obj("group", "root", 0, 0, 50, 50))));
  // The inner page is written first so that the outer frame's src can name its path.
  std::string inner = Write("inner.tvk", ib.Build());
  PageBuilder b;
  auto f = Obj("frame", "inner", 0, 0, 50, 50);
  f.Str("src", inner);
  uint32_t fo = b.Put(f);
  auto root = Obj("group", "root", 0, 0, 720, 480);
  b.Root(Value(framefixture::PutGroup(b, root, {fo})));
  std::string outer = Write("outer.tvk", b.Build());
  {
    ts::CaptureFd quiet(2);
    // The capture ends at the closing brace, before the script lines run.
    ASSERT_TRUE(PekLoadPage(Top(), outer.c_str()));
  }
  // While the outer page is loaded, the frame object can unload its page and load it again.
  EXPECT_EQ(Type("TAVO.inner = widgets.inner; TAVO.inner.UnloadPage()"), "--> true\n");
  EXPECT_EQ(Type("TAVO.inner.LoadPage(\"" + inner + "\")"), "--> true\n");
  // Unloading the outer page takes the inner frame widget with it, so all three frame methods then
  // refuse.
  ASSERT_TRUE(PekUnloadPage(Top()));
  for (const char *line : {"TAVO.inner.LoadPage(\"x\")", "TAVO.inner.UnloadPage()", "TAVO.inner.Focus()"})
    EXPECT_EQ(Type(line), "Operation attempted on inactive frame\n--> nil\n") << line;
}

TEST_F(ScriptClassTest, EventPropertiesAreReadOnlyIntegersWithASignedParam0) {
  EXPECT_EQ(Type("TAVO.t = new EventTarget(); TAVO.t.ObserveEvent(0x80006, function(e) { TAVO.e = e; nil; });"
                 " TAVO.t.Push()"),
            "--> true\n");
  // 0x80000005 read as a signed 32-bit value is -2147483643. The observer for 0x80006 (524294)
  // sees class 8 and event 6.
  PekPostEvent(EVENT_DIGIT, (intptr_t)0x80000005u, 7);
  ExpectLines(this, {
      {"TAVO.e.id", "--> 524294\n"},
      {"TAVO.e.classId", "--> 8\n"},
      {"TAVO.e.eventId", "--> 6\n"},
      {"TAVO.e.param0", "--> -2147483643\n"},
      {"TAVO.e.param1", "--> 7\n"},
      {"TAVO.e.keyCode", "--> 0\n"},
      {"TAVO.e.timeStamp", "--> " + std::to_string(framefixture::Now()) + "\n"},
  });
  // Setting any event property fails. Only the message is required here, not the rest of the
  // output.
  std::string out = Type("TAVO.e.id = 3;");
  EXPECT_NE(out.find("Attempt to set a read-only property"), std::string::npos) << out;
  // Remove answers true while the target is pushed and nil once it is not.
  EXPECT_EQ(Type("TAVO.t.Remove()"), "--> true\n");
  EXPECT_EQ(Type("TAVO.t.Remove()"), "--> nil\n");
}

TEST_F(ScriptClassTest, HandlersRunAndSurviveACollection) {
  LoadPage();
  ExpectLines(this, {
      {"TAVO.n = 0; widgets.b.OnEvent(0x5000001, function(e) { TAVO.n = TAVO.n + e.eventId; true; })",
       "--> true\n"},
      // A second handler for the same id would never run: refused.
      {"widgets.b.OnEvent(0x5000001, function(e) { true; })", "--> nil\n"},
      {"widgets.b.ObserveEvent(0x80002, function(e) { TAVO.seen = e.classId; nil; })", "--> true\n"},
      // Observers run for events dispatched while their target is pushed.
      {"TAVO.seen = nil; widgets.b.Push()", "--> true\n"},
      {"gc(); gc(); 0;", "--> 0\n"},
      {"widgets.b.HandleEvent(0x5000001)", "--> true\n"},
      {"TAVO.n", "--> 1\n"},
      {"widgets.b.HandleEvent(0x5000001, 5, 6)", "--> true\n"},
      {"TAVO.n", "--> 2\n"},
      {"TAVO.seen", "--> nil\n"},  // offered to the widget alone: no observer
  });
  // A posted event goes through the pushed targets, so b's observer sees the select event's class,
  // 8.
  PekPostEvent(EVENT_SELECT, 0, 0);
  ExpectLines(this, {
      {"TAVO.seen", "--> 8\n"},
      {"TAVO.seen = nil; gc(); 0;", "--> 0\n"},
  });
  PekPostEvent(EVENT_SELECT, 0, 0);
  ExpectLines(this, {
      {"TAVO.seen", "--> 8\n"},
      {"widgets.b.Remove()", "--> true\n"},
  });
}

TEST_F(ScriptClassTest, APushedTargetThatTheScriptDropsKeepsWorkingUntilRemoved) {
  Type("TAVO.t = nil; gc(); 0;");  // targets of earlier tests go
  // Handlers left by earlier tests are counted first, so the checks below see only this test's
  // two.
  uint32_t handlers = ScriptHandlerCount();
  EXPECT_EQ(Type("TAVO.count = 0; TAVO.t = new EventTarget();"
                 " TAVO.t.ObserveEvent(0x80006, function(e) { TAVO.count = TAVO.count + 1; nil; });"
                 " TAVO.t.OnEvent(0x80002, function(e) { TAVO.count = TAVO.count + 100; true; });"
                 " TAVO.t.Push(); TAVO.t = nil; gc(); gc(); 0;"),
            "--> 0\n");
  EventTarget *t = PekPushedTargets();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(ScriptHandlerCount(), handlers + 2);
  // The script dropped its only reference and collected it, yet the target stays pushed with both
  // handlers.
  EXPECT_EQ(t->scriptLink, 0u);  // its object died
  // The digit event reaches the observer (+1) and the select event reaches the handler (+100),
  // giving 101.
  PekPostEvent(EVENT_DIGIT, 3, 0);
  PekPostEvent(EVENT_SELECT, 0, 0);
  EXPECT_EQ(Type("gc(); TAVO.count"), "--> 101\n");
  EXPECT_TRUE(PekRemoveEventTarget(t));  // released here (LeakSanitizer checks)
  EXPECT_EQ(PekPushedTargets(), nullptr);
  EXPECT_EQ(ScriptHandlerCount(), handlers);  // released with their target
  // After the target is removed, another collection leaves the count unchanged.
  EXPECT_EQ(Type("gc(); TAVO.count"), "--> 101\n");
}

/* The leak check needs LeakSanitizer on, which the test environment turns
** off: the test runs the case above again in a child with it on. */
TEST(ScriptClassLeak, ADroppedTargetIsFreedOnRemove) {
  if (std::getenv("KIT_SCRIPT_LEAK_CHILD")) GTEST_SKIP() << "the child runs the case itself";
  // On Linux, /proc/self/exe names the running test binary.
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  // The child runs only the case above, with leak detection on. A leak report makes its exit
  // status non-zero, which fails this test.
  std::string cmd = "KIT_SCRIPT_LEAK_CHILD=1 ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 '" + self +
                    "' --gtest_filter=ScriptClassTest.APushedTargetThatTheScriptDropsKeepsWorkingUntilRemoved"
                    " >/dev/null 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

TEST_F(ScriptClassTest, TimeRemainingFollowsTheClock) {
  // A timer that was never set is due at 0, so its remaining time is minus the current clock.
  EXPECT_EQ(Type("TAVO.fired = 0; TAVO.tm = new Timer(function() { TAVO.fired = TAVO.fired + 1; });"
                 " TAVO.tm.timeRemaining"),
            "--> " + std::to_string(-(int32_t)framefixture::Now()) + "\n");  // never started: due 0
  EXPECT_EQ(Type("TAVO.tm.Set(500)"), "--> true\n");
  EXPECT_EQ(Type("TAVO.tm.timeRemaining"), "--> 500\n");
  framefixture::Now() += 200;
  // The collection in between shows that a set timer keeps its object and its remaining time.
  EXPECT_EQ(Type("gc(); TAVO.tm.timeRemaining"), "--> 300\n");
  framefixture::Now() += 300;
  Tick();
  EXPECT_EQ(Type("TAVO.fired"), "--> 1\n");
  framefixture::Now() += 50;
  // Once the timer has fired, the remaining time goes below zero as the clock passes its due time.
  EXPECT_EQ(Type("TAVO.tm.timeRemaining"), "--> -50\n");
  EXPECT_EQ(Type("TAVO.tm.timeRemaining = 40; TAVO.tm.timeRemaining"), "--> 40\n");
  EXPECT_EQ(Type("TAVO.tm.timeRemaining = \"x\";"), "Expecting integer value\n--> \"x\"\n");
  EXPECT_EQ(Type("TAVO.tm.Clear()"), "--> true\n");
  framefixture::Now() += 1000;
  // The timer was cleared before it fell due, so moving the clock 1000 ahead fires nothing.
  Tick();
  EXPECT_EQ(Type("TAVO.fired"), "--> 1\n");
  // A repeating timer whose function fails carries on.
  EXPECT_EQ(Type("TAVO.r = 0; TAVO.rep = new Timer(function() { TAVO.r = TAVO.r + 1; nosuch(); }, 10, true);"
                 " 0;"),
            "--> 0\n");
  // Each 10 step fires the repeating timer once. nosuch() fails after the count is raised, so
  // three ticks give 3; the error output is captured.
  for (int i = 0; i < 3; i++) {
    framefixture::Now() += 10;
    ts::CaptureFd quiet(2);
    Tick();
  }
  EXPECT_EQ(Type("TAVO.rep.Clear(); TAVO.r"), "--> 3\n");
}

/* Statements that leave an options object in TAVO.o: "key = value" pairs. */
std::string Options(const std::vector<std::string> &pairs) {
  // Builds an Object in TAVO.o and adds one member assignment for each pair.
  std::string out = "TAVO.o = new Object();";
  for (const std::string &p : pairs) out += " TAVO.o." + p + ";";
  return out;
}

TEST_F(ScriptClassTest, TextStylesFromOptions) {
  const std::string font = "font = \"" + std::string(kFont) + "\"";
  ExpectLines(this, {
      {Options({font}) + " new TextStyle(TAVO.o)", "--> nil\n"},
      {Options({"size = 12"}) + " new TextStyle(TAVO.o)", "--> nil\n"},
      {Options({"font = \"/no/such.ttf\"", "size = 12"}) + " new TextStyle(TAVO.o)", "--> nil\n"},
      // A font that cannot be loaded gives nil before the other options
      // are type-checked.
      {Options({"font = \"nofont.ttf\"", "size = \"x\"", "color = nil", "bgColor = \"y\"", "aliasCount = 1.5"}) +
           " new TextStyle(TAVO.o)",
       "--> nil\n"},
      {Options({"font = \"nofont.ttf\""}) + " new TextStyle(TAVO.o)", "--> nil\n"},
      {Options({font, "size = 12", "bgColor = 3", "underline = nil"}) +
           " TAVO.ts = new TextStyle(TAVO.o); TAVO.ts != nil",
       "--> true\n"},
      {"TAVO.ts.CacheGlyphs(\"abc\")", "--> true\n"},
      {"TAVO.ts.CacheGlyphs()", "--> true\n"},
      {"new TextStyle(nil)", "--> nil\n"},
  });
  // With a loadable font, a wrong type for font, size or color is reported with a "Wrong type"
  // message.
  for (const auto &bad : std::vector<std::vector<std::string>>{
           {"font = 3", "size = 12"}, {font, "size = \"x\""}, {font, "size = 12", "color = nil"}}) {
    std::string out = Type(Options(bad) + " new TextStyle(TAVO.o)");
    EXPECT_NE(out.find("Wrong type"), std::string::npos) << bad[0] << ": " << out;
  }
  // A script style given to a widget is drawn at normal width.
  LoadPage();
  // The script's style is handed to a widget, and then the script's own reference is dropped and
  // collected.
  EXPECT_EQ(Type("widgets.b.style = TAVO.ts; 0;"), "--> 0\n");
  EXPECT_EQ(Type("TAVO.ts = nil; gc(); 0;"), "--> 0\n");  // the owned record is freed (ASan)
}

TEST_F(ScriptClassTest, StringTables) {
  using pagebuilder::StringTableFile;
  std::vector<uint8_t> good = StringTableFile({"one", "", std::string("tw\0o", 4), std::string(200, 'x')});
  std::vector<uint8_t> badOffset = StringTableFile({"abc", "def"});
  // After this patch, string 2 is refused while string 1 still reads.
  bo_put_be32(&badOffset[36 + 12 + 4], (uint32_t)badOffset.size() - 2);  // runs past the end
  // The count claims far more strings than the file holds; only the string that is present reads.
  std::vector<uint8_t> hugeCount = StringTableFile({"abc"}, 0x7FFFFFFFu);
  std::vector<uint8_t> hugeLength = StringTableFile({"abc"});
  // The four bytes at offset 36 are set to all ones; with them, string 1 gives nil.
  bo_put_be32(&hugeLength[36], 0xFFFFFFFFu);
  Write("good.str", good);
  Write("badoffset.str", badOffset);
  Write("hugecount.str", hugeCount);
  Write("hugelength.str", hugeLength);
  // Opening ten zero bytes still answers true, but no string reads from them.
  Write("short.str", std::vector<uint8_t>(10, 0));
  auto open = [&](const std::string &name) {
    return "TAVO.st = new StringTable(\"" + Path(name) + "\"); TAVO.st != nil";
  };
  // Indexes start at 1; index 0, negative indexes and indexes past the count give nil, and so does
  // the empty second string.
  ExpectLines(this, {
      {open("good.str"), "--> true\n"},
      {"TAVO.st.String(1)", "--> \"one\"\n"},
      {"TAVO.st.String(2)", "--> nil\n"},
      {"TAVO.st.String(3)", std::string("--> \"tw\0\0\"\n", 11)},
      {"TAVO.st.String(4).size", "--> 200\n"},
      {"TAVO.st.String(0)", "--> nil\n"},
      {"TAVO.st.String(5)", "--> nil\n"},
      {"TAVO.st.String(-1)", "--> nil\n"},
      {open("badoffset.str"), "--> true\n"},  // the earlier file is let go
      {"TAVO.st.String(1)", "--> \"abc\"\n"},
      {"TAVO.st.String(2)", "--> nil\n"},
      {open("hugecount.str"), "--> true\n"},
      {"TAVO.st.String(1)", "--> \"abc\"\n"},
      {"TAVO.st.String(2)", "--> nil\n"},
      {"TAVO.st.String(1000000)", "--> nil\n"},
      {open("hugelength.str"), "--> true\n"},
      {"TAVO.st.String(1)", "--> nil\n"},
      {open("short.str"), "--> true\n"},
      {"TAVO.st.String(1)", "--> nil\n"},
      {"TAVO.st.Close()", "--> true\n"},
      {"TAVO.st.Close()", "--> nil\n"},
      {"TAVO.st.String(1)", "--> nil\n"},
  });
  std::string missing = Path("missing.str");
  // A file that cannot be opened prints its path and gives nil instead of an object.
  EXPECT_EQ(Type("new StringTable(\"" + missing + "\")"), "Can't open '" + missing + "'\n--> nil\n");
}

TEST(FuzzSeeds, stringtable) {
  const char *dir = std::getenv("KIT_FUZZ_SEED_DIR");
  // Writes string table seed files for the fuzz target under KIT_FUZZ_SEED_DIR/stringtable, and is
  // skipped when the variable is unset or empty.
  if (!dir || !*dir) GTEST_SKIP() << "KIT_FUZZ_SEED_DIR not set";
  using pagebuilder::StringTableFile;
  std::string out = std::string(dir) + "/stringtable";
  std::filesystem::create_directories(out);
  std::vector<std::vector<uint8_t>> seeds = {
      StringTableFile({"one", "two", ""}), StringTableFile({}), StringTableFile({"abc"}, 5),
      StringTableFile({std::string("a\0b", 3)})};
  // A two-string file cut 3 bytes short of its full size.
  std::vector<uint8_t> cut = StringTableFile({"hello", "world"});
  cut.resize(cut.size() - 3);
  seeds.push_back(cut);
  for (size_t i = 0; i < seeds.size(); i++) ts::WriteFile(out + "/seed" + std::to_string(i), seeds[i]);
}

}  // namespace
}  // namespace scriptclasses_test
