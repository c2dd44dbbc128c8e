// Pages made to hurt the runtime: scripts that send the runtime's own
// notifications, runs that nest without end, backgrounds and attribute
// lists far larger than anything drawn or looked up, text styles listed
// without end, geometry at the ends of the 32-bit range, and files that
// are no regular files.  Each must finish, report what it refused, and
// leave the page working.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "framefixture.h"
#include "imagebuilder.h"
#include "pagebuilder.h"
#include "pageruntime/nametable.h"
#include "pageruntime/pekalloc.h"
#include "pageruntime/widgettypes.h"

namespace hostilepage_test {
namespace {

using framefixture::kFont;
using framefixture::Obj;
using pagebuilder::CompileVela;
using pagebuilder::PageBuilder;
using pagebuilder::Value;

class HostilePage : public framefixture::VelaFixture {
 public:
  std::string Type(const std::string &line) { return framefixture::WithoutCollectionReports(Block(line)); }
  /* A Vela page with the children (script attributes compiled) whose
  ** start widget is `start`. */
  std::string VelaPage(const std::string &file, std::vector<PageBuilder::Object> children,
                       const std::string &start = "", std::vector<PageBuilder::Object> styles = {}) {
    PageBuilder b;
    std::vector<uint32_t> kids;
    for (PageBuilder::Object &c : children) kids.push_back(PutCompiled(b, c));
    std::vector<Value> st;
    for (const PageBuilder::Object &s : styles) st.push_back(Value(b.Put(s)));
    auto root = Obj("group", "root", 0, 0, 720, 480);
    if (!start.empty()) root.Str("start", start);
    if (!st.empty()) root.Table("textStyles", Value(b.Table(st)));
    b.Root(Value(framefixture::PutGroup(b, root, kids)));
    return Write(file, b.Build());
  }
  /* Puts the object after compiling its script attributes (Vela source
  ** in the attribute's text). */
  static uint32_t PutCompiled(PageBuilder &b, PageBuilder::Object o) {
    for (auto &a : o.attrs)
      if (a.type == pagebuilder::kScript && a.text) {
        a.value = Value(b.Script(CompileVela(*a.text)));
        a.text.reset();
      }
    return b.Put(o);
  }
  /* A tick that must print nothing on the standard output (the drawing
  ** library's complaints go there). */
  void TickQuietly() {
    ts::CaptureFd quiet(2), out(1);
    Tick();
    EXPECT_EQ(out.Stop(), "");
  }
  bool Load(const std::string &path, std::string *log = nullptr) {
    ts::CaptureFd out(2);
    bool ok = PekLoadPage(Top(), path.c_str());
    Tick();
    std::string text = out.Stop();
    if (log) *log = text;
    return ok;
  }
};

PageBuilder::Object &Script(PageBuilder::Object &o, const std::string &name, const std::string &source) {
  return framefixture::Script(o, name, source);
}

// An unload sent by a script used to free an editable text's buffers and
// leave it editable: the next digit wrote through a null pointer.  Every
// notification of the runtime's own (class 0x403) is refused as the ids
// carrying addresses are, and the widget goes on working.
TEST_F(HostilePage, LifecycleIdsFromHandleEventAreRefused) {
  auto pin = Obj("text", "pin", 100, 100, 200, 40);
  pin.Int("maxLength", 8).Str("value", "1");
  ASSERT_TRUE(Load(VelaPage("p.tvk", {pin}, "pin")));
  for (const char *id : {"0x4030001", "0x4030002", "0x4030003", "0x4030004", "0x4030005", "0x403FFFF"})
    EXPECT_EQ(Type(std::string("widgets.pin.HandleEvent(") + id + ", 1, 2)"), "--> nil\n") << id;
  EXPECT_EQ(Type("widgets.pin.HandleEvent(0x80006, 0x80000007)"), "--> true\n");  // others still arrive
  PekPostEvent(EVENT_DIGIT, (intptr_t)0x80000005u, 0);
  Tick();
  EXPECT_EQ(Type("widgets.pin.value"), "--> \"175\"\n");
  EXPECT_EQ(Type("widgets.pin.value = \"42\"; widgets.pin.value"), "--> \"42\"\n");
}

// A click whose script clicks its own widget again nests one script run in
// the other; past the bound the run is refused with the interpreter's
// error, every run below it finishes, and the page answers the next key.
TEST_F(HostilePage, NestedScriptRunsStopAtTheBound) {
  auto w = Obj("", "w", 10, 10, 20, 20);
  Script(w, "onClick", "TAVO.n = TAVO.n + 1; widgets.w.HandleEvent(0x80002); TAVO.done = TAVO.done + 1;");
  ASSERT_TRUE(Load(VelaPage("p.tvk", {w}, "w")));
  Type("TAVO.n = 0; TAVO.done = 0;");
  ts::CaptureFd out(2);
  PekPostEvent(EVENT_SELECT, 0, 0);
  std::string log = out.Stop();
  EXPECT_EQ(Type("TAVO.n"), "--> " + std::to_string(SCRIPT_RUN_DEPTH_MAX) + "\n");
  EXPECT_EQ(Type("TAVO.done"), "--> " + std::to_string(SCRIPT_RUN_DEPTH_MAX) + "\n");
  size_t at = log.find("Error: Stack overflow\n");
  EXPECT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.find("Error: Stack overflow", at + 1), std::string::npos) << "reported once";
  // the count starts again from the outermost run
  Type("TAVO.n = 0;");
  ts::CaptureFd again(2);
  PekPostEvent(EVENT_SELECT, 0, 0);
  again.Stop();
  EXPECT_EQ(Type("TAVO.n"), "--> " + std::to_string(SCRIPT_RUN_DEPTH_MAX) + "\n");
  // plain recursion is the interpreter's own business, as before
  std::string r = Type("TAVO.f = function(k) { TAVO.f(k + 1); }; TAVO.f(0);");
  EXPECT_NE(r.find("Error: Stack overflow"), std::string::npos) << r;
}

// A script's own Eval is a call into the interpreter as a run the runtime
// starts is, and both count against the one bound: an onLoad whose
// function evaluates itself stops at the bound with the error, once, and
// the page goes on; a click whose handler clicks again through Eval nests
// two calls a round, so half as many rounds.
TEST_F(HostilePage, EvalCountsWithTheRuntimesRuns) {
  auto w = Obj("", "w", 10, 10, 20, 20);
  Script(w, "onClick", "TAVO.n = TAVO.n + 1; Eval(\"widgets.w.HandleEvent(0x80002);\"); TAVO.done = TAVO.done + 1;");
  auto root = Obj("group", "root", 0, 0, 720, 480);
  Script(root, "onLoad", "TAVO.n = 0; TAVO.g = function() { TAVO.n = TAVO.n + 1; Eval(\"TAVO.g();\"); }; TAVO.g();");
  root.Str("start", "w");
  PageBuilder b;
  root.Table("children", Value(b.Table({Value(PutCompiled(b, w))})));
  b.Root(Value(PutCompiled(b, root)));
  std::string log;
  ASSERT_TRUE(Load(Write("p.tvk", b.Build()), &log));
  size_t at = log.find("Error: Stack overflow\n");
  EXPECT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.find("Error:", at + 1), std::string::npos) << "reported once";
  EXPECT_EQ(Type("TAVO.n"), "--> " + std::to_string(SCRIPT_RUN_DEPTH_MAX) + "\n");
  EXPECT_EQ(Type("1 + 1"), "--> 2\n");

  Type("TAVO.n = 0;");
  Type("TAVO.done = 0;");
  ts::CaptureFd out(2);
  PekPostEvent(EVENT_SELECT, 0, 0);
  log = out.Stop();
  EXPECT_EQ(Type("TAVO.n"), "--> " + std::to_string(SCRIPT_RUN_DEPTH_MAX / 2) + "\n");
  EXPECT_EQ(Type("TAVO.done"), "--> " + std::to_string(SCRIPT_RUN_DEPTH_MAX / 2) + "\n");
  at = log.find("Error: Stack overflow\n");
  EXPECT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.find("Error:", at + 1), std::string::npos) << "reported once";
}

// Widgets of 2000 x 2000 and 16000 x 16000 tiled with a 1 x 1 image: only
// the tiles on the screen are drawn, flushed once, and the screen shows
// them all.
TEST_F(HostilePage, AHugeTiledBackgroundDrawsOnlyWhatIsSeen) {
  imagebuilder::Tvx dot;
  dot.width = dot.height = 1;
  dot.pixels = {7};
  Write("dot.tvx", imagebuilder::TvxBytes(dot));
  for (uint16_t side : {2000, 16000}) {
    SCOPED_TRACE(side);
    auto big = Obj("", "big", 0, 0, side, side);
    big.Str("background", Path("dot.tvx")).Bool("tileBackground", true);
    ASSERT_TRUE(Load(VelaPage("p.tvk", {big})));
    for (int y : {0, 240, 479})
      for (int x : {0, 360, 719}) EXPECT_EQ(Pixel8(x, y), 7) << x << "," << y;
  }
}

// Objects of thousands of attributes, none of them a name a widget asks
// for, listed over and over as children: one object whose names all lie
// in one long string (none may be searched for its end again), one with
// short names listed up to the widget bound, and as many objects whose
// attribute arrays overlap, each starting a record after the other (each
// record's value is the count of the next object).  Each look-up used to
// pass every attribute; the attribute records read stay below the page's
// size.
TEST_F(HostilePage, LongSharedAttributeNamesLoadInLinearTime) {
  enum Kind { kShared, kShort, kOverlapping };
  struct Case {
    const char *what;
    uint32_t attrs, children;
    Kind kind;
  } cases[] = {
      {"names in one long string", 10000, 10000, kShared},
      {"short names, listed to the widget bound", 10000, WIDGET_MAX_PER_PAGE - 1, kShort},
      {"overlapping attribute arrays", 2000, WIDGET_MAX_PER_PAGE - 1, kOverlapping},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PageBuilder b;
    std::vector<Value> kids;
    uint32_t names = b.Here() + 12 + 8 * c.attrs + 4 + 4 * c.children + 64;
    if (c.kind == kOverlapping) {
      uint32_t name = b.String("zz"), records = b.Here();
      for (uint32_t i = 0; i < c.children + c.attrs + 1; i++)
        b.Set32(records + 8 * i, (uint32_t)pagebuilder::kInteger << 24 | name).Set32(records + 8 * i + 4, c.attrs);
      for (uint32_t k = 0; k < c.children; k++) kids.push_back(Value(records - 4 + 8 * k));
    } else {
      PageBuilder::Object o(1, 1, 2, 2);
      for (uint32_t i = 0; i < c.attrs; i++)
        c.kind == kShared ? o.Forced(pagebuilder::kInteger, names + i, Value(i))
                          : o.Int("u" + std::to_string(i), (int32_t)i);
      kids.assign(c.children, Value(b.Put(o)));
    }
    uint32_t table = b.Table(kids);
    if (c.kind == kShared) {
      b.PadTo(names);
      b.String(std::string(90000, 'n'));
    }
    auto root = Obj("group", "root", 0, 0, 720, 480);
    root.Table("children", Value(table));
    b.Root(Value(b.Put(root)));
    std::vector<uint8_t> page = b.Build();
    ASSERT_GT(page.size(), 170000u);
    std::string log;
    uint64_t reads = PageAttributesRead();
    ASSERT_TRUE(Load(Write("long.tvk", page), &log)) << log;
    EXPECT_LE(PageAttributesRead() - reads, page.size());
    uint32_t widgets = 0;
    for (Widget *w = Top()->widgets; w; w = w->listNext) widgets++;
    EXPECT_EQ(widgets, c.children + 1);
  }
}

// A page listing one style object over and over: the styles are capped as
// widgets are, and the page that goes past the cap does not load.  The
// object is read once: its unknown attributes and a missing font are
// reported once, and the attribute records read stay below the page's
// size.
TEST_F(HostilePage, TextStylesAreCapped) {
  const uint32_t cap = TEXTSTYLE_MAX_PER_PAGE;
  struct Case {
    uint32_t listings, unknown;
    bool font;
  } cases[] = {{cap, 0, true}, {cap + 1, 0, true}, {cap, 100, true}, {cap + 1, 100, false}, {cap, 0, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.listings) + " listings, " + std::to_string(c.unknown) + " unknown" +
                 (c.font ? "" : ", no font"));
    PageBuilder b;
    PageBuilder::Object s = pagebuilder::TextStyleObject("s", kFont, 20, 1);
    if (!c.font) s.attrs.erase(s.attrs.begin() + 1);
    std::string unknown;  // what the log says of them, in file order
    for (uint32_t i = 0; i < c.unknown; i++) {
      s.Int("zz" + std::to_string(i), 1);
      unknown += "Unknown style attribute 'zz" + std::to_string(i) + "'\n";
    }
    uint32_t style = b.Put(s);
    std::vector<Value> list(c.listings, Value(style));
    auto root = Obj("group", "root", 0, 0, 720, 480);
    root.Table("textStyles", Value(b.Table(list)));
    b.Root(Value(b.Put(root)));
    std::vector<uint8_t> page = b.Build();
    std::string log;
    uint64_t reads = PageAttributesRead();
    bool ok = Load(Write("styles.tvk", page), &log);
    EXPECT_LE(PageAttributesRead() - reads, page.size());
    bool over = c.listings > cap;
    EXPECT_EQ(ok, !over);
    EXPECT_EQ(log.find("Too many text styles in page: more than 32768\n") != std::string::npos, over) << log;
    EXPECT_EQ(Top()->textStyles == nullptr, over);
    // each unknown attribute once, and no other such line
    size_t first = log.find("Unknown style attribute"), last = log.rfind("Unknown style attribute");
    std::string reported = first == std::string::npos ? "" : log.substr(first, log.find('\n', last) + 1 - first);
    EXPECT_EQ(reported.size(), unknown.size());
    EXPECT_TRUE(reported == unknown);
    const std::string noFont = "Text style 's' has no font: its text is not drawn\n";
    size_t at = log.find(noFont);
    EXPECT_EQ(at != std::string::npos, !c.font) << log;
    if (at != std::string::npos) {
      EXPECT_EQ(log.find(noFont, at + 1), std::string::npos) << "reported once";
    }
  }
}

// Distinct style objects whose attribute arrays overlap, each starting a
// record after the other (each record's value is the next object's count):
// read one after the other they would pass K x N records.  Together they
// read no more records than the page holds, and a page whose styles would
// read more does not load; each unknown attribute read is reported once,
// so the log too stays within the page's records.  A few such styles load.
TEST_F(HostilePage, OverlappingStyleObjectsReadNoMoreThanThePage) {
  struct Case {
    const char *what, *name;
    uint32_t styles, attrs;
    bool loads;
  } cases[] = {
      {"8192 styles of sizes", "size", 8192, 20000, false},
      {"2048 styles of unknown attributes", "zz", 2048, 3000, false},
      {"4 styles of unknown attributes", "zz", 4, 6, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PageBuilder b;
    uint32_t name = b.String(c.name), records = b.Here();
    for (uint32_t i = 0; i < c.styles + c.attrs + 1; i++)
      b.Set32(records + 8 * i, (uint32_t)pagebuilder::kInteger << 24 | name).Set32(records + 8 * i + 4, c.attrs);
    std::vector<Value> styles;
    for (uint32_t k = 0; k < c.styles; k++) styles.push_back(Value(records - 4 + 8 * k));
    auto root = Obj("group", "root", 0, 0, 720, 480);
    root.Table("textStyles", Value(b.Table(styles)));
    b.Root(Value(b.Put(root)));
    std::vector<uint8_t> page = b.Build();
    std::string log;
    uint64_t reads = PageAttributesRead();
    EXPECT_EQ(Load(Write("styles.tvk", page), &log), c.loads);
    EXPECT_LE(PageAttributesRead() - reads, page.size());
    size_t unknown = 0;
    for (size_t at = log.find("Unknown style attribute"); at != std::string::npos;
         at = log.find("Unknown style attribute", at + 1))
      unknown++;
    EXPECT_LE(unknown, page.size() / 8);
    const std::string over = "Too many text style attributes in page: more than " + std::to_string(page.size() / 8) + "\n";
    EXPECT_EQ(log.find(over) != std::string::npos, !c.loads) << log.substr(0, 300);
    if (c.loads) {
      uint32_t n = 0;
      for (TextStyleEntry *e = Top()->textStyles; e; e = e->next) n++;
      EXPECT_EQ(n, c.styles);
      EXPECT_EQ(unknown, (size_t)c.styles * c.attrs);
    }
  }
}

// A text container listed again and again shares the lines of its table,
// made once (they lie below the container's window: drawing is not what is
// measured); containers whose tables overlap (each starting an element
// after the other, each element the offset of the one line object, which
// is also each table's count) make no more lines together than the page
// holds elements, or the page does not load.
TEST_F(HostilePage, AContainerListedAgainMakesItsLinesOnce) {
  struct Case {
    const char *what;
    uint32_t lines, listings;
    bool overlapping, loads;
  } cases[] = {
      {"65536 lines listed 512 times", 65536, 512, false, true},
      {"4096 lines listed to the widget bound", 4096, WIDGET_MAX_PER_PAGE - 1, false, true},
      {"overlapping tables", 0, 400, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PageBuilder b;
    uint32_t style = b.Put(pagebuilder::TextStyleObject("s", kFont, 10, 1));
    std::vector<Value> kids;
    if (!c.overlapping) {
      PageBuilder::Object line(1, 60000, 0, 0);
      line.Str("style", "s").Str("content", "x");
      std::vector<Value> lines(c.lines, Value(b.Put(line)));
      auto tc = Obj("textContainer", "tc", 0, 0, 100, 100);
      tc.Table("children", Value(b.Table(lines)));
      kids.assign(c.listings, Value(b.Put(tc)));
    } else {
      // The line object sits past 40000, so each table counts as many lines.
      b.PadTo(40000);
      PageBuilder::Object line(1, 60000, 0, 0);
      line.Str("style", "s").Str("content", "x");
      uint32_t at = b.Put(line), tables = b.Here();
      for (uint32_t i = 0; i < at + c.listings + 1; i++) b.Set32(tables + 4 * i, at);
      for (uint32_t k = 0; k < c.listings; k++) {
        auto tc = Obj("textContainer", "tc", 0, 0, 100, 100);
        tc.Table("children", Value(tables + 4 * k));
        kids.push_back(Value(b.Put(tc)));
      }
    }
    auto root = Obj("group", "root", 0, 0, 720, 480);
    root.Table("textStyles", Value(b.Table({Value(style)}))).Table("children", Value(b.Table(kids)));
    b.Root(Value(b.Put(root)));
    std::vector<uint8_t> page = b.Build();
    ASSERT_LT(page.size(), 400000u);
    std::string log;
    uint64_t reads = PageAttributesRead();
    EXPECT_EQ(Load(Write("lines.tvk", page), &log), c.loads) << log.substr(0, 300);
    EXPECT_LE(PageAttributesRead() - reads, page.size());
    const std::string over = "Too many text lines in page: more than " + std::to_string(page.size() / 4) + "\n";
    EXPECT_EQ(log.find(over) != std::string::npos, !c.loads);
    if (!c.loads) continue;
    EXPECT_EQ(Top()->linesMade, c.lines);
    uint32_t containers = 0;
    const TextContainerLine *shared = nullptr;
    for (Widget *w = Top()->widgets; w; w = w->listNext) {
      if (w->target.handler != TextContainerHandler) continue;
      const TextContainer *tc = (const TextContainer *)w;
      EXPECT_EQ(tc->lineCount, (int32_t)c.lines);
      if (!shared) shared = TextContainerLines(tc);
      EXPECT_EQ(TextContainerLines(tc), shared);
      containers++;
    }
    EXPECT_EQ(containers, c.listings);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared[c.lines - 1].content, std::string("x"));
    EXPECT_NE(shared[c.lines - 1].style, nullptr);
  }
}
// The text of one choice, its bytes counted by its length.
std::string Choice(const SelectWidget *s, int32_t i) {
  ChoiceList *l = nullptr;
  const ::Choice *c = SelectChoice(s, i, &l);
  return std::string(ChoiceText(l, c), c->length);
}

// What one list of a "choices" string costs against the page's bound: the
// string's bytes read, its array, its drawing index and its table slots.
uint64_t ChoiceListCost(const std::string &list, uint64_t choices) {
  return list.size() + sizeof(ChoiceList) + 4 * sizeof(ChoiceList *) + choices * sizeof(::Choice) +
         (choices + CHOICE_BLOCK - 1) / CHOICE_BLOCK * sizeof(ChoiceBlock);
}

// The choices of a "choices" string are made once and shared by every
// select naming it: one object of 240 KB of choices listed to the widget
// bound (which made gigabytes of copies), or distinct objects naming one
// string; a script's new choice copies them for its own select only.
// Distinct strings, each starting a choice after the other, each make
// their own list: what they cost together may not pass 16 times the
// page's size, or the page does not load.
TEST_F(HostilePage, ASelectListedAgainMakesItsChoicesOnce) {
  enum Kind { kListed, kOneString, kSuffixes };
  struct Case {
    const char *what;
    uint32_t choices, listings;
    Kind kind;
    bool loads;
  } cases[] = {
      {"240 KB of choices listed to the widget bound", 60000, WIDGET_MAX_PER_PAGE - 1, kListed, true},
      {"40 selects naming one string", 10000, 40, kOneString, true},
      {"400 selects naming suffixes of one string", 10000, 400, kSuffixes, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PageBuilder b;
    std::vector<Value> kids;
    std::string list;
    for (uint32_t i = 0; i < c.choices; i++) list += "|" + std::to_string(i % 1000).substr(0, c.kind == kListed ? 3 : 1);
    if (c.kind == kListed) {
      auto sel = Obj("select", "sel", 0, 0, 100, 20);
      sel.Str("choices", list);
      kids.assign(c.listings, Value(b.Put(sel)));
    } else {
      // Distinct objects, naming one string or each the next suffix.
      uint32_t type = b.String("select"), name = b.String("sel"), choices = b.String(list);
      for (uint32_t k = 0; k < c.listings; k++) {
        PageBuilder::Object sel(0, 0, 100, 20);
        sel.StrAt("type", Value(type)).StrAt("name", Value(name));
        sel.StrAt("choices", Value(choices + (c.kind == kSuffixes ? 2 * k : 0)));
        kids.push_back(Value(b.Put(sel)));
      }
    }
    auto root = Obj("group", "root", 0, 0, 720, 480);
    root.Table("children", Value(b.Table(kids)));
    b.Root(Value(b.Put(root)));
    std::vector<uint8_t> page = b.Build();
    ASSERT_LT(page.size(), 400000u);
    std::string log;
    EXPECT_EQ(Load(Write("choices.tvk", page), &log), c.loads) << log.substr(0, 300);
    const std::string over = "Too many select choices in page: more than " + std::to_string(16 * page.size()) + " bytes\n";
    EXPECT_EQ(log.find(over) != std::string::npos, !c.loads) << log.substr(0, 300);
    if (!c.loads) continue;
    EXPECT_EQ(Top()->choiceBytesMade, ChoiceListCost(list, c.choices));
    std::vector<SelectWidget *> selects;
    for (Widget *w = Top()->widgets; w; w = w->listNext)
      if (w->target.handler == SelectHandler) selects.push_back((SelectWidget *)w);
    ASSERT_EQ(selects.size(), c.listings);
    for (SelectWidget *s : selects) {
      EXPECT_EQ(SelectChoiceCount(s), (int32_t)c.choices);
      ASSERT_EQ(s->choices, selects[0]->choices);
    }
    SelectWidget *own = selects[1];
    ASSERT_TRUE(SelectAddChoice(own, "new", 3));
    EXPECT_EQ(own->choices, selects[0]->choices);
    ASSERT_NE(own->added, nullptr);
    EXPECT_EQ(own->added->count, 1);
    EXPECT_EQ(SelectChoiceCount(own), (int32_t)c.choices + 1);
    EXPECT_EQ(Choice(own, (int32_t)c.choices), "new");
    EXPECT_EQ(Choice(own, 0), "0");
    EXPECT_EQ(own->current, 0);
    EXPECT_EQ(SelectChoiceCount(selects[0]), (int32_t)c.choices);
    EXPECT_EQ(Choice(selects[0], (int32_t)c.choices - 1), list.substr(list.rfind('|') + 1));
  }
}

// Selects naming one "choices" string (a page keeping one copy of each
// string) in different styles: a choice keeps the measures of its first
// drawing, so each pair of styles has a list of its own, and a select is
// laid out in its own style's measures; selects of one style share one.
TEST_F(HostilePage, SelectsOfOtherStylesNamingOneStringMeasureInTheirOwn) {
  const std::string list = "|one|two|three";
  PageBuilder b;
  const uint32_t choices = b.String(list);
  const char *names[] = {"a", "b", "c"}, *styles[] = {"small", "big", "small"};
  std::vector<Value> kids;
  for (int k = 0; k < 3; k++) {
    auto s = Obj("select", names[k], 0, (uint16_t)(10 + 100 * k), 700, 90);
    s.StrAt("choices", Value(choices)).Bool("showAll", true).Str("textStyle", styles[k]);
    s.Str("highlightTextStyle", styles[k]);
    kids.push_back(Value(b.Put(s)));
  }
  auto root = Obj("group", "root", 0, 0, 720, 480);
  root.Table("textStyles", Value(b.Table({Value(b.Put(pagebuilder::TextStyleObject("small", kFont, 10, 1))),
                                          Value(b.Put(pagebuilder::TextStyleObject("big", kFont, 40, 1)))})));
  root.Table("children", Value(b.Table(kids)));
  b.Root(Value(b.Put(root)));
  ASSERT_TRUE(Load(Write("styles.tvk", b.Build())));
  const SelectWidget *s[3];
  for (int k = 0; k < 3; k++) {
    s[k] = (const SelectWidget *)FrameFindWidget(Top(), names[k]);
    ASSERT_NE(s[k], nullptr);
    ASSERT_EQ(SelectChoiceCount(s[k]), 3);
  }
  EXPECT_EQ(s[0]->choices, s[2]->choices);
  EXPECT_NE(s[0]->choices, s[1]->choices);
  EXPECT_EQ(Top()->choiceBytesMade, 2 * ChoiceListCost(list, 3));
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(Choice(s[0], i));
    EXPECT_TRUE(s[0]->choices->at[i].measured && s[1]->choices->at[i].measured);
    EXPECT_GT(s[1]->choices->at[i].width, 2 * s[0]->choices->at[i].width);
    EXPECT_GT(s[1]->choices->at[i].height, 2 * s[0]->choices->at[i].height);
  }
}

// Selects naming one string in 2025 pairs of 45 styles, then again in
// the first pairs: each compares its styles with a few lists of that
// string, not with every list made before it, and the page loads.
TEST_F(HostilePage, OneStringInThousandsOfStylesIsComparedAFewTimesPerSelect) {
  const int styles = 45, selects = styles * styles + 100;
  PageBuilder b;
  std::vector<Value> st, kids;
  for (int i = 0; i < styles; i++)
    st.push_back(Value(b.Put(pagebuilder::TextStyleObject("s" + std::to_string(i), kFont, 8 + i, 1))));
  const uint32_t type = b.String("select"), choices = b.String("|x");
  std::vector<uint32_t> styleName;
  for (int i = 0; i < styles; i++) styleName.push_back(b.String("s" + std::to_string(i)));
  for (int k = 0; k < selects; k++) {
    const int pair = k % (styles * styles);
    PageBuilder::Object sel(0, 0, 10, 10);
    sel.StrAt("type", Value(type)).StrAt("choices", Value(choices));
    sel.StrAt("textStyle", Value(styleName[pair % styles])).StrAt("highlightTextStyle", Value(styleName[pair / styles]));
    kids.push_back(Value(b.Put(sel)));
  }
  auto root = Obj("group", "root", 0, 0, 720, 480);
  root.Table("textStyles", Value(b.Table(st)));
  root.Table("children", Value(b.Table(kids)));
  b.Root(Value(b.Put(root)));
  std::string log;
  const uint64_t before = Top()->choiceListsPassed;
  ASSERT_TRUE(Load(Write("pairs.tvk", b.Build()), &log)) << log.substr(0, 300);
  const uint64_t passed = Top()->choiceListsPassed - before;
  EXPECT_LE(passed, 8ull * selects) << passed << " lists passed by " << selects << " selects";
  uint32_t found = 0;
  for (Widget *w = Top()->widgets; w; w = w->listNext)
    if (w->target.handler == SelectHandler && SelectChoiceCount((SelectWidget *)w) == 1) found++;
  EXPECT_EQ(found, (uint32_t)selects);
}

// 15 distinct select objects naming one string "|a|a|..." as long as most
// of the page: each choice was a block of its own, made for each object,
// so the load took hundreds of times the page's size.  The bytes the
// runtime's heap hands out while the page loads stay within 16 times its
// size (one list, 20 bytes a choice), and what the choices cost is what
// one list costs.
TEST_F(HostilePage, ChoicesNamedByManySelectsCostAFewTimesThePage) {
  const std::string list = [] {
    std::string l;
    for (int i = 0; i < 131072; i++) l += "|a";
    return l;
  }();
  PageBuilder b;
  uint32_t type = b.String("select"), name = b.String("sel"), choices = b.String(list);
  std::vector<Value> kids;
  for (int k = 0; k < 15; k++) {
    PageBuilder::Object sel(0, 0, 100, 20);
    sel.StrAt("type", Value(type)).StrAt("name", Value(name)).StrAt("choices", Value(choices));
    kids.push_back(Value(b.Put(sel)));
  }
  auto root = Obj("group", "root", 0, 0, 720, 480);
  root.Table("children", Value(b.Table(kids)));
  b.Root(Value(b.Put(root)));
  std::vector<uint8_t> page = b.Build();
  std::string path = Write("choices.tvk", page), log;
  const uint64_t before = PekAllocBytes(), blocks = PekAllocLive();
  ASSERT_TRUE(Load(path, &log)) << log.substr(0, 300);
  const uint64_t made = PekAllocBytes() - before;
  EXPECT_LE(made, 16 * (uint64_t)page.size()) << made << " bytes for a page of " << page.size();
  // a few blocks for each widget and the list, none for each choice
  EXPECT_LE(PekAllocLive() - blocks, 1000u);
  EXPECT_EQ(Top()->choiceBytesMade, ChoiceListCost(list, 131072));
  const SelectWidget *s = (const SelectWidget *)FrameFindWidget(Top(), "sel");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SelectChoiceCount(s), 131072);
  EXPECT_EQ(Choice(s, 131071), "a");
}

// A script adds a choice to a select whose current choice is not the
// first: the select's own copy of the page's list keeps the current
// choice, and the new one comes last.
TEST_F(HostilePage, AddingAChoiceKeepsTheCurrentOne) {
  auto s = Obj("select", "s", 0, 0, 100, 20);
  s.Str("choices", "|red|green|blue");
  ASSERT_TRUE(Load(VelaPage("p.tvk", {s})));
  EXPECT_EQ(Type("widgets.s.value = 2"), "--> 2\n");
  EXPECT_EQ(Type("widgets.s.AddElement(\"white\")"), "--> true\n");
  EXPECT_EQ(Type("widgets.s.value"), "--> 2\n");
  EXPECT_EQ(Type("widgets.s.value = 3; widgets.s.value"), "--> 3\n");
  const SelectWidget *w = (const SelectWidget *)FrameFindWidget(Top(), "s");
  ASSERT_EQ(SelectChoiceCount(w), 4);
  EXPECT_EQ(Choice(w, 2), "blue");
  EXPECT_EQ(Choice(w, 3), "white");
}

// Choices added one at a time to a select (a script's AddElement): its
// own copy of the page's list grows by doubling, so the bytes the heap
// hands out stay a few times what the choices hold at the end, and the
// current choice and the page's list stay as they were.
TEST_F(HostilePage, ChoicesAddedOneByOneGrowTheirListByDoubling) {
  auto s = Obj("select", "s", 0, 0, 100, 20);
  s.Str("choices", "|red|green|blue");
  ASSERT_TRUE(Load(VelaPage("p.tvk", {s})));
  EXPECT_EQ(Type("widgets.s.value = 1"), "--> 1\n");
  SelectWidget *w = (SelectWidget *)FrameFindWidget(Top(), "s");
  ASSERT_NE(w, nullptr);
  const ChoiceList *shared = w->choices;
  const int32_t n = 20000;
  const uint64_t before = PekAllocBytes();
  for (int32_t i = 0; i < n; i++) ASSERT_TRUE(SelectAddChoice(w, "choice", 6));
  const uint64_t made = PekAllocBytes() - before, held = (uint64_t)(n + 3) * (sizeof(::Choice) + 6);
  EXPECT_LE(made, 4 * held) << made << " bytes for " << held;
  EXPECT_EQ(SelectChoiceCount(w), n + 3);
  EXPECT_EQ(Choice(w, n + 2), "choice");
  EXPECT_EQ(Choice(w, 2), "blue");
  EXPECT_EQ(Type("widgets.s.value"), "--> 1\n");
  EXPECT_EQ(shared->count, 3);
}

// A page of text styles "sN" of the sizes N given, then the selects, as
// one root group; answers the page's bytes.
std::vector<uint8_t> SelectPage(PageBuilder &b, const std::vector<int> &sizes, const std::vector<Value> &kids) {
  std::vector<Value> st;
  for (int n : sizes)
    st.push_back(Value(b.Put(pagebuilder::TextStyleObject("s" + std::to_string(n), kFont, n, 1 + n % 7))));
  auto root = Obj("group", "root", 0, 0, 720, 480);
  root.Table("textStyles", Value(b.Table(st)));
  root.Table("children", Value(b.Table(kids)));
  b.Root(Value(b.Put(root)));
  return b.Build();
}

std::vector<SelectWidget *> Selects(Frame *f) {
  std::vector<SelectWidget *> out;
  for (Widget *w = f->widgets; w; w = w->listNext)
    if (w->target.handler == SelectHandler) out.push_back((SelectWidget *)w);
  return out;
}

// One 50-choice string named by selects in nine pairs of text styles
// (sizes 10 to 19, each pair the next two): as 100 select objects taking
// the pairs in turn, or as nine objects listed ten times in rotation.  A
// select finds its pair's list however many pairs there are and in
// whatever order the selects come, so the page makes one list per pair,
// each select comparing with about one list, and loads.
TEST_F(HostilePage, EveryPairOfStylesFindsItsListInAnyOrder) {
  struct Case {
    const char *what;
    int objects, rounds, pairs;
  } cases[] = {
      {"100 selects, nine pairs in turn", 100, 1, 9},
      {"nine selects listed ten times in rotation", 9, 10, 9},
      {"100 selects, eight pairs in turn", 100, 1, 8},
      {"45 selects, one pair", 45, 1, 1},
  };
  std::string list;
  for (int i = 0; i < 50; i++) list += "|c" + std::to_string(i);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PageBuilder b;
    const uint32_t type = b.String("select"), choices = b.String(list);
    std::vector<Value> objects, kids;
    for (int k = 0; k < c.objects; k++) {
      const int pair = k % c.pairs;
      PageBuilder::Object sel(0, 0, 100, 20);
      sel.StrAt("type", Value(type)).StrAt("choices", Value(choices));
      sel.Str("textStyle", "s" + std::to_string(10 + pair)).Str("highlightTextStyle", "s" + std::to_string(11 + pair));
      objects.push_back(Value(b.Put(sel)));
    }
    for (int r = 0; r < c.rounds; r++) kids.insert(kids.end(), objects.begin(), objects.end());
    std::vector<uint8_t> page = SelectPage(b, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, kids);
    std::string log;
    const uint64_t passed = Top()->choiceListsPassed;
    ASSERT_TRUE(Load(Write("pairs.tvk", page), &log)) << log.substr(0, 300);
    EXPECT_EQ(log.find("Too many select choices"), std::string::npos) << log.substr(0, 300);
    EXPECT_EQ(Top()->choiceListsMade, (uint32_t)c.pairs);
    EXPECT_EQ(Top()->choiceBytesMade, c.pairs * ChoiceListCost(list, 50));
    const std::vector<SelectWidget *> selects = Selects(Top());
    ASSERT_EQ(selects.size(), (size_t)(c.objects * c.rounds));
    EXPECT_LE(Top()->choiceListsPassed - passed, 3 * selects.size());
    std::map<const ChoiceList *, uint16_t> sizeOf;
    for (SelectWidget *s : selects) {
      ASSERT_EQ(SelectChoiceCount(s), 50);
      EXPECT_EQ(s->choices->style.size + 1, s->highlightStyle.size);
      EXPECT_EQ(s->choices->style.size, s->style.size);
      sizeOf[s->choices] = s->style.size;
    }
    EXPECT_EQ(sizeOf.size(), (size_t)c.pairs);
  }
}

// Two selects naming one string, one in the style "base", the other in a
// style that differs from it in one attribute: they share a list when the
// attribute does not reach the measures (the name, the colours, the
// background box, the underline), and have one each when it does.
TEST_F(HostilePage, StylesShareAListWhenTheyMeasureAlike) {
  struct Case {
    const char *what;
    std::function<void(PageBuilder::Object &)> differ;
    uint32_t lists;
  } cases[] = {
      {"name only", [](PageBuilder::Object &) {}, 1},
      {"colour", [](PageBuilder::Object &o) { o.Color("color", 7); }, 1},
      {"background", [](PageBuilder::Object &o) { o.Color("bgColor", 9); }, 1},
      {"underline", [](PageBuilder::Object &o) { o.Bool("underline", true); }, 1},
      {"antialias", [](PageBuilder::Object &o) { o.Bool("antialias", true); }, 2},
      {"gridfit", [](PageBuilder::Object &o) { o.Bool("gridfit", true); }, 2},
      {"size", [](PageBuilder::Object &o) { o.Int("size", 13); }, 2},
      {"letterExtra", [](PageBuilder::Object &o) { o.Int("letterExtra", 0x10000); }, 2},
      {"spaceExtra", [](PageBuilder::Object &o) { o.Int("spaceExtra", 0x10000); }, 2},
      {"horScale", [](PageBuilder::Object &o) { o.Int("horScale", 0x18000); }, 2},
      {"encoding", [](PageBuilder::Object &o) { o.Str("encoding", "ascii"); }, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PageBuilder b;
    const uint32_t choices = b.String("|one|two|three");
    auto base = pagebuilder::TextStyleObject("base", kFont, 12, 1);
    auto other = pagebuilder::TextStyleObject("other", kFont, 12, 1);
    c.differ(other);
    std::vector<Value> kids;
    for (const char *style : {"base", "other"}) {
      auto sel = Obj("select", style, 0, 0, 300, 20);
      sel.StrAt("choices", Value(choices)).Bool("showAll", true);
      sel.Str("textStyle", style).Str("highlightTextStyle", style);
      kids.push_back(Value(b.Put(sel)));
    }
    auto root = Obj("group", "root", 0, 0, 720, 480);
    root.Table("textStyles", Value(b.Table({Value(b.Put(base)), Value(b.Put(other))})));
    root.Table("children", Value(b.Table(kids)));
    b.Root(Value(b.Put(root)));
    std::string log;
    ASSERT_TRUE(Load(Write("alike.tvk", b.Build()), &log)) << log;
    EXPECT_EQ(Top()->choiceListsMade, c.lists);
  }
}

// The screen's bytes after the select alone is drawn on a cleared
// screen, passing what is off the screen or drawing every choice as a
// select did before; the choices drawn are added to *drawn.
std::vector<uint8_t> SelectShot(SelectWidget *s, bool every, uint64_t *drawn) {
  TavoRaster *screen = GfxScreen();
  PekRect all{0, 0, screen->fWidth, screen->fHeight};
  GfxFillRect(&all, 3);
  SelectSetDrawEvery(every);
  const uint64_t before = SelectChoicesDrawn();
  WidgetSendMessage(&s->widget, EVENT_DRAW_ALL, 0);
  *drawn += SelectChoicesDrawn() - before;
  SelectSetDrawEvery(false);
  const size_t bytes = (size_t)screen->fWidth * screen->fHeight * (screen->GetDepth() / 8);
  return std::vector<uint8_t>(screen->fPixels, screen->fPixels + bytes);
}

// Rows and columns of 3000 choices that run far past the screen on both
// sides, with the current choice at the start, in the middle, at the end
// and just off the screen (drawn in a highlight style five times the size
// of the one it was measured in, so that its ink reaches the screen), in
// a rectangle larger than the screen and one that starts on it: drawing
// only what can show gives the pixels of a pass over every choice, and
// draws a few hundredths of them.
TEST_F(HostilePage, RowsAndColumnsDrawWhatShowsAsAFullPassWould) {
  std::string list;
  for (int i = 0; i < 3000; i++) list += "|choice" + std::to_string(i % 7 ? i : i * 1000);
  struct Case {
    const char *what;
    bool vertical;
    const char *highlight;
    int32_t x, y, w, h;
    uint32_t align;
  };
  const Case cases[] = {
      {"row far left, centred", false, "s60", -60000, 100, 120000, 40, 1},
      {"row from the screen's middle", false, "s60", 300, 100, 100, 40, 0},
      {"row ending on the screen, right aligned", false, "s12", -200000, 100, 200300, 40, 2},
      {"column far up, centred", true, "s60", 100, -20000, 300, 40000, 4},
      {"column from the screen's middle", true, "s60", 200, 240, 100, 100, 0},
      {"column in alike styles", true, "s12", 0, -3000, 720, 480, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PageBuilder b;
    auto sel = Obj("select", "sel", 0, 0, 10, 10);
    sel.Str("choices", list).Bool("showAll", true).Bool("vertical", c.vertical);
    sel.Str("textStyle", "s12").Str("highlightTextStyle", c.highlight);
    ASSERT_TRUE(Load(Write("rows.tvk", SelectPage(b, {12, 60}, {Value(b.Put(sel))}))));
    SelectWidget *s = Selects(Top()).at(0);
    Widget *w = &s->widget;
    w->x = c.x, w->y = c.y, w->width = c.w, w->height = c.h;
    s->align = c.align;
    uint64_t drawn = 0, every = 0;
    SelectShot(s, false, &drawn);  // measures every choice, choice 0 in the highlight style
    // The pen of every choice, as the row or column lays them out.
    int32_t sep = 0;
    GfxMeasureText(&s->style, " / ", 3, &sep, nullptr, nullptr);
    std::vector<int64_t> pen;
    int64_t total = 0, at = 0;
    for (int32_t i = 0; i < 3000; i++) {
      const ::Choice *ch = SelectChoice(s, i, nullptr);
      ASSERT_TRUE(ch->measured);
      pen.push_back(at);
      at += c.vertical ? ch->height : ch->width + sep;
      total = c.vertical ? (int64_t)3000 * SelectChoice(s, 0, nullptr)->height : at - sep;
    }
    const int64_t origin = c.vertical ? c.y + AlignShift(c.align >> 2, c.h, (int32_t)total)
                                      : c.x + AlignShift(c.align & 3, c.w, (int32_t)total);
    // offScreen: a choice whose measures lie well off the screen's top or
    // left edge while its ink in the highlight style reaches the screen
    int32_t offScreen = -1, visible = 0;
    for (int32_t i = 0; i < 3000; i++) {
      const int64_t p = origin + pen[i], q = i + 1 < 3000 ? origin + pen[i + 1] : origin + at;
      if (p > -330 && p < -200 && offScreen < 0) offScreen = i;
      visible += q > 0 && p < (c.vertical ? 480 : 720);
    }
    ASSERT_GT(visible, 0);
    std::vector<int32_t> currents = {0, 1500, 2999};
    if (offScreen > 0) currents.push_back(offScreen);
    for (int32_t current : currents) {
      SCOPED_TRACE(current);
      s->current = current;
      drawn = every = 0;
      const std::vector<uint8_t> shown = SelectShot(s, false, &drawn);
      EXPECT_EQ(shown, SelectShot(s, true, &every));
      EXPECT_EQ(every, 3000u);
      EXPECT_LE(drawn, (uint64_t)visible + 24);
      EXPECT_GE(drawn, (uint64_t)visible);
    }
  }
}

// Rows of long choices reaching far off the screen's left, whose drawing
// attribute keeps what a style cannot set: a highlight style scaled three
// times beside a plain one (the plain choices are drawn at the scale the
// highlight left), plain styles after another widget's scaled text, and a
// plain style of size 0 (drawn at the highlight's size).  Their ink is
// wider than their measures; the row still draws the pixels of a pass over
// every choice, passing what cannot show, size 0 too (the size it is drawn
// at is the one the attribute keeps).
TEST_F(HostilePage, ARowDrawnWiderThanMeasuredDrawsAsAFullPassWould) {
  std::string list;
  for (int i = 0; i < 400; i++) list += "|choicechoicechoice" + std::to_string(i);
  struct Case {
    const char *what;
    int32_t plainSize, plainScale, highlightScale, priorScale;
  } cases[] = {
      {"highlight scaled, plain not", 12, 0x10000, 0x30000, 0x10000},
      {"plain of size 0", 0, 0x10000, 0x10000, 0x10000},
      {"plain styles after scaled text", 12, 0x10000, 0x10000, 0x30000},
      {"both scaled", 12, 0x30000, 0x30000, 0x10000},
      {"highlight scaled, after wider text", 12, 0x10000, 0x20000, 0x30000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PageBuilder b;
    auto plain = pagebuilder::TextStyleObject("plain", kFont, c.plainSize, 5);
    auto lit = pagebuilder::TextStyleObject("lit", kFont, 12, 3);
    auto prior = pagebuilder::TextStyleObject("prior", kFont, 12, 3);
    plain.Int("horScale", c.plainScale);
    lit.Int("horScale", c.highlightScale);
    prior.Int("horScale", c.priorScale);
    auto sel = Obj("select", "sel", 0, 0, 10, 10);
    sel.Str("choices", list).Bool("showAll", true);
    sel.Str("textStyle", "plain").Str("highlightTextStyle", "lit");
    auto root = Obj("group", "root", 0, 0, 720, 480);
    root.Table("textStyles", Value(b.Table({Value(b.Put(plain)), Value(b.Put(lit)), Value(b.Put(prior))})));
    root.Table("children", Value(b.Table({Value(b.Put(sel))})));
    b.Root(Value(b.Put(root)));
    ASSERT_TRUE(Load(Write("larger.tvk", b.Build())));
    SelectWidget *s = Selects(Top()).at(0);
    s->widget.x = -8000, s->widget.y = 100, s->widget.width = 100, s->widget.height = 40;
    const TextStyle *priorStyle = nullptr;
    for (const TextStyleEntry *e = Top()->textStyles; e; e = e->next)
      if (std::string(e->name) == "prior") priorStyle = &e->style;
    ASSERT_NE(priorStyle, nullptr);
    uint64_t drawn = 0, every = 0;
    for (int32_t current : {0, 200, 399}) {
      SCOPED_TRACE(current);
      s->current = current;
      drawn = every = 0;
      GfxSetTextStyle(priorStyle);
      const std::vector<uint8_t> shown = SelectShot(s, false, &drawn);
      GfxSetTextStyle(priorStyle);
      EXPECT_EQ(shown, SelectShot(s, true, &every));
      EXPECT_EQ(every, 400u);
      EXPECT_LT(drawn, 40u);
    }
  }
}

// A row of large "j"s, whose ink starts left of the pen, moved across the
// screen's right edge a few pixels at a time: a choice whose pen lies just
// past the edge still shows, so the row draws it, with the pixels of a
// pass over every choice.
TEST_F(HostilePage, AChoiceInkedBeforeItsPenDrawsAsAFullPassWould) {
  std::string list;
  for (int i = 0; i < 200; i++) list += "|j";
  PageBuilder b;
  auto sel = Obj("select", "sel", 0, 0, 10, 10);
  sel.Str("choices", list).Bool("showAll", true);
  sel.Str("textStyle", "s120").Str("highlightTextStyle", "s121");
  ASSERT_TRUE(Load(Write("ink.tvk", SelectPage(b, {120, 121}, {Value(b.Put(sel))}))));
  SelectWidget *s = Selects(Top()).at(0);
  s->widget.y = 100, s->widget.width = 10, s->widget.height = 200;
  s->current = 199;
  for (int32_t x = 0; x < 200; x += 3) {
    SCOPED_TRACE(x);
    s->widget.x = x;
    uint64_t drawn = 0, every = 0;
    const std::vector<uint8_t> shown = SelectShot(s, false, &drawn);
    ASSERT_EQ(shown, SelectShot(s, true, &every));
    EXPECT_LT(drawn, 20u);
  }
}

// A showAll row of 50000 choices listed 2000 times and a column of them:
// each draw of each listing draws the choices that can show, not the
// 50000, so a screen costs what it shows.
TEST_F(HostilePage, ALongShowAllSelectDrawsOnlyWhatShows) {
  std::string list;
  for (int i = 0; i < 50000; i++) list += "|ab";
  for (bool vertical : {false, true}) {
    SCOPED_TRACE(vertical ? "column" : "row");
    PageBuilder b;
    auto sel = Obj("select", "sel", 0, 0, 720, 480);
    sel.Str("choices", list).Bool("showAll", true).Bool("vertical", vertical);
    sel.Str("textStyle", "s12").Str("highlightTextStyle", "s13");
    std::vector<uint8_t> page = SelectPage(b, {12, 13}, std::vector<Value>(2000, Value(b.Put(sel))));
    const uint64_t before = SelectChoicesDrawn();
    ASSERT_TRUE(Load(Write("long.tvk", page)));
    const uint64_t drawn = SelectChoicesDrawn() - before;
    const SelectWidget *s = Selects(Top()).at(0);
    const ::Choice *c = SelectChoice(s, 1, nullptr);
    ASSERT_GT(c->width, 0);
    // what one listing can show: the screen's width over a choice and a
    // separator, or its height over a choice, and a few at each end
    const uint64_t shows = vertical ? 480 / c->height + 8 : 720 / (c->width + 10) + 8;
    EXPECT_LE(drawn, 2000 * shows) << drawn << " choices drawn";
    EXPECT_GE(drawn, 2000u * (shows - 8));
  }
}

// 24 selects naming one string of 20000 choices each gain a choice from
// a script: each keeps sharing the page's list and holds only what was
// added, so the bytes the heap hands out are a few hundred a select, not
// a copy of the list each; the new choice is the last, the current choice
// and the value work as before, and a row and a column draw the added
// choices after the page's as a full pass would.
TEST_F(HostilePage, AnAddedChoiceKeepsTheListShared) {
  std::string list;
  for (int i = 0; i < 20000; i++) list += "|a";
  PageBuilder b;
  const uint32_t type = b.String("select"), choices = b.String(list);
  std::vector<Value> kids;
  for (int k = 0; k < 24; k++) {
    PageBuilder::Object sel(0, (uint16_t)(20 * k), 700, 20);
    sel.StrAt("type", Value(type)).StrAt("choices", Value(choices)).Str("name", "s" + std::to_string(k));
    sel.Str("textStyle", "s12").Str("highlightTextStyle", "s20").Bool("showAll", true).Bool("vertical", k % 2);
    kids.push_back(Value(b.Put(sel)));
  }
  ASSERT_TRUE(Load(Write("add.tvk", SelectPage(b, {12, 20}, kids))));
  EXPECT_EQ(Type("widgets.s3.value = 19999"), "--> 19999\n");
  const uint64_t before = PekAllocBytes();
  for (int k = 0; k < 24; k++)
    ASSERT_EQ(Type("widgets.s" + std::to_string(k) + ".AddElement(\"z\")"), "--> true\n") << k;
  const uint64_t made = PekAllocBytes() - before;
  EXPECT_LE(made, 24u * 1024) << made << " bytes for 24 added choices";
  const std::vector<SelectWidget *> selects = Selects(Top());
  ASSERT_EQ(selects.size(), 24u);
  for (SelectWidget *s : selects) {
    EXPECT_EQ(s->choices, selects[0]->choices);
    ASSERT_EQ(SelectChoiceCount(s), 20001);
    EXPECT_EQ(Choice(s, 20000), "z");
    EXPECT_EQ(Choice(s, 19999), "a");
  }
  EXPECT_EQ(selects[0]->choices->count, 20000);
  EXPECT_EQ(Type("widgets.s3.value"), "--> 19999\n");
  EXPECT_EQ(Type("widgets.s3.maxValue"), "--> 20000\n");
  EXPECT_EQ(Type("widgets.s3.value = 20000; widgets.s3.value"), "--> 20000\n");
  EXPECT_EQ(Type("widgets.s4.value"), "--> 0\n");
  for (int k : {3, 4}) {
    SelectWidget *s = selects[k];
    ASSERT_TRUE(SelectAddChoice(s, "yy", 2));
    for (int32_t current : {0, 20000, 20001}) {
      s->current = current;
      uint64_t drawn = 0, every = 0;
      EXPECT_EQ(SelectShot(s, false, &drawn), SelectShot(s, true, &every)) << k << " " << current;
      EXPECT_EQ(every, 20002u);
      EXPECT_LT(drawn, 200u);
    }
  }
}

// An editable text of the largest maxLength listed to the widget bound
// holds buffers for what it holds, not for maxLength: reserving it reserved
// 2 GB.  Typing grows one listing's buffers alone, up to maxLength.
TEST_F(HostilePage, EditableTextsListedAgainHoldOnlyTheirText) {
  PageBuilder b;
  auto t = Obj("text", "t", 0, 0, 100, 20);
  t.Int("maxLength", TEXT_MAX_LENGTH).Str("echoChar", "*").Str("value", "12");
  std::vector<Value> kids(WIDGET_MAX_PER_PAGE - 1, Value(b.Put(t)));
  auto root = Obj("group", "root", 0, 0, 720, 480);
  root.Table("children", Value(b.Table(kids)));
  b.Root(Value(b.Put(root)));
  std::vector<uint8_t> page = b.Build();
  ASSERT_LT(page.size(), 200000u);
  std::string log;
  ASSERT_TRUE(Load(Write("texts.tvk", page), &log)) << log.substr(0, 300);
  std::vector<TextWidget *> texts;
  uint64_t bytes = 0;
  for (Widget *w = Top()->widgets; w; w = w->listNext)
    if (w->target.handler == TextWidgetHandler) {
      TextWidget *tw = (TextWidget *)w;
      texts.push_back(tw);
      bytes += 2 * (uint64_t)tw->allocated; /* value and display */
      EXPECT_EQ(tw->capacity, TEXT_MAX_LENGTH);
    }
  ASSERT_EQ(texts.size(), (size_t)WIDGET_MAX_PER_PAGE - 1);
  EXPECT_LE(bytes, page.size());
  TextWidget *typed = texts[5];
  std::string want = "12";
  for (int i = 0; i < 70000; i++) {
    WidgetSendMessage(&typed->widget, EVENT_DIGIT, (intptr_t)(0x80000000u | (uint32_t)(i % 10)));
    if (want.size() < TEXT_MAX_LENGTH) want += (char)('0' + i % 10);
  }
  PekValue v{};
  ASSERT_TRUE(WidgetSendMessage(&typed->widget, EVENT_GET_VALUE, (intptr_t)&v));
  EXPECT_EQ(std::string(PekValueString(&v), v.length), want);
  EXPECT_EQ(typed->allocated, TEXT_MAX_LENGTH);
  EXPECT_EQ(std::string(typed->display, typed->length), std::string(TEXT_MAX_LENGTH, '*'));
  EXPECT_EQ(texts[6]->allocated, 2);
  ASSERT_TRUE(WidgetSendMessage(&texts[6]->widget, EVENT_GET_VALUE, (intptr_t)&v));
  EXPECT_EQ(std::string(PekValueString(&v), v.length), "12");
}


// One text object of thousands of attributes "echoCh??", listed again and
// again: the names differ only in their last two bytes, which a hash that
// mixed the last eight bytes with one multiply never let choose the slot,
// so that every widget's look-up of "echoChar" (and of every name landing
// in the run) walked them all.  The page costs, in slots visited by the
// index's look-ups, about what its twin costs whose names differ in their
// middle bytes ("echo??ar").
TEST_F(HostilePage, AttributeNamesChosenToCollideCostWhatSpreadNamesCost) {
  const uint32_t attrs = 4096, listings = 4096;
  uint64_t probes[2];
  for (int spread = 0; spread < 2; spread++) {
    SCOPED_TRACE(spread ? "echo??ar" : "echoCh??");
    PageBuilder b;
    auto t = Obj("text", "t", 1, 1, 2, 2);
    for (uint32_t i = 0; i < attrs; i++) {
      const char x = (char)(0x20 + i / 224), y = (char)(0x20 + i % 224);
      t.Int(spread ? std::string("echo") + x + y + "ar" : std::string("echoCh") + x + y, (int32_t)i);
    }
    std::vector<Value> kids(listings, Value(b.Put(t)));
    auto root = Obj("group", "root", 0, 0, 720, 480);
    root.Table("children", Value(b.Table(kids)));
    b.Root(Value(b.Put(root)));
    std::string log;
    uint64_t before = PageNameProbes();
    ASSERT_TRUE(Load(Write("names.tvk", b.Build()), &log)) << log.substr(0, 300);
    probes[spread] = PageNameProbes() - before;
    EXPECT_EQ(FrameFindWidget(Top(), "t")->target.handler, TextWidgetHandler);
  }
  EXPECT_LE(probes[0], 2 * probes[1]) << "colliding " << probes[0] << ", spread " << probes[1];
  EXPECT_LE(probes[1], 100ull * listings) << "a few slots per look-up";
}


// One style object with a 1000-byte name listed to the style bound, and
// one text widget listed to the widget bound whose textStyle and
// highlightTextStyle differ from that name in the last byte (and, in the
// second case, one whose names are the style's).  Each look-up used to
// compare with every listed copy; the name bytes read now stay within the
// page's size, and an unknown name is reported once.
TEST_F(HostilePage, StylesAreLookedUpByNameOncePerName) {
  for (bool found : {false, true}) {
    SCOPED_TRACE(found ? "found" : "unknown");
    const std::string name(1000, 's');
    std::string other = name;
    other.back() = 't';
    PageBuilder b;
    uint32_t style = b.Put(pagebuilder::TextStyleObject(name, kFont, 10, 1));
    auto text = Obj("text", "t", 0, 0, 100, 20);
    text.Str("value", "x").Str("textStyle", found ? name : other).Str("highlightTextStyle", found ? name : other + "u");
    std::vector<Value> kids(WIDGET_MAX_PER_PAGE - 1, Value(b.Put(text)));
    auto root = Obj("group", "root", 0, 0, 720, 480);
    root.Table("textStyles", Value(b.Table(std::vector<Value>(TEXTSTYLE_MAX_PER_PAGE, Value(style)))));
    root.Table("children", Value(b.Table(kids)));
    b.Root(Value(b.Put(root)));
    std::vector<uint8_t> page = b.Build();
    ASSERT_LT(page.size(), 300000u);
    std::string log;
    uint64_t bytes = NameTableBytesRead();
    ASSERT_TRUE(Load(Write("names.tvk", page), &log));
    EXPECT_LE(NameTableBytesRead() - bytes, page.size());
    size_t unknown = 0;
    for (size_t at = log.find("Unknown text style"); at != std::string::npos; at = log.find("Unknown text style", at + 1))
      unknown++;
    EXPECT_EQ(unknown, found ? 0u : 2u);
    const TextWidget *t = (const TextWidget *)FrameFindWidget(Top(), "t");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ((t->textFlags & TEXT_HAS_STYLE) != 0, found);
    EXPECT_EQ(FrameFindTextStyle(Top(), name.c_str()) != nullptr, true);
    EXPECT_EQ(FrameFindTextStyle(Top(), other.c_str()), nullptr);
  }
}

// Counts the lines of the log that are exactly line.
size_t Lines(const std::string &log, const std::string &line) {
  size_t n = 0;
  for (size_t at = 0; (at = log.find(line, at)) != std::string::npos; at += line.size())
    if (at == 0 || log[at - 1] == '\n') n++;
  return n;
}

// Short unknown style names in an object listed many times, as a text
// widget's textStyle and highlightTextStyle and as the style of a
// container's lines: each name is reported once per load, counted line by
// line, and again (once) when the page loads again.
TEST_F(HostilePage, AnUnknownTextStyleIsReportedOncePerLoad) {
  PageBuilder b;
  PageBuilder::Object line(1, 1, 0, 0);
  line.Str("style", "gone").Str("content", "x");
  auto tc = Obj("textContainer", "tc", 0, 0, 100, 100);
  tc.Table("children", Value(b.Table(std::vector<Value>(300, Value(b.Put(line))))));
  auto text = Obj("text", "t", 0, 0, 100, 20);
  text.Str("value", "x").Str("textStyle", "nope").Str("highlightTextStyle", "nada");
  std::vector<Value> kids(500, Value(b.Put(text)));
  kids.insert(kids.end(), 20, Value(b.Put(tc)));
  auto root = Obj("group", "root", 0, 0, 720, 480);
  root.Table("textStyles", Value(b.Table({Value(b.Put(pagebuilder::TextStyleObject("s", kFont, 10, 1)))})));
  root.Table("children", Value(b.Table(kids)));
  b.Root(Value(b.Put(root)));
  std::string path = Write("styles.tvk", b.Build());
  for (int load = 0; load < 2; load++) {
    SCOPED_TRACE(load ? "loaded again" : "first load");
    std::string log;
    ASSERT_TRUE(Load(path, &log));
    EXPECT_EQ(Lines(log, "Unknown text style 'nope'\n"), 1u) << log.substr(0, 300);
    EXPECT_EQ(Lines(log, "Unknown text style 'nada'\n"), 1u) << log.substr(0, 300);
    EXPECT_EQ(Lines(log, "Unknown text style 'gone'\n"), 1u) << log.substr(0, 300);
    EXPECT_EQ(Lines(log, "Unknown text style"), 3u);
  }
}

// Widgets found by name: one widget with a 1000-byte name and as many as
// the widget bound allows naming as their master a name that differs in
// the last byte, or the widget's own; each look-up reads the name's bytes
// a bounded number of times, the unknown master is reported once, and
// releasing the page (each slave leaving its master) stays linear too.
TEST_F(HostilePage, WidgetsAreFoundByNameOncePerLookUp) {
  for (bool found : {false, true}) {
    SCOPED_TRACE(found ? "found" : "unknown");
    const std::string name(1000, 'm');
    std::string other = name;
    other.back() = 'n';
    PageBuilder b;
    uint32_t master = b.Put(Obj("", name, 0, 0, 10, 10));
    auto slave = Obj("", "s", 0, 0, 10, 10);
    slave.Str("master", found ? name : other);
    std::vector<Value> kids = {Value(master)};
    kids.insert(kids.end(), WIDGET_MAX_PER_PAGE - 2, Value(b.Put(slave)));
    auto root = Obj("group", "root", 0, 0, 720, 480);
    root.Table("children", Value(b.Table(kids)));
    b.Root(Value(b.Put(root)));
    std::vector<uint8_t> page = b.Build();
    std::string log;
    uint64_t bytes = NameTableBytesRead();
    ASSERT_TRUE(Load(Write("masters.tvk", page), &log));
    EXPECT_LE(NameTableBytesRead() - bytes, page.size() + 1000u * (WIDGET_MAX_PER_PAGE - 1) * 3);
    const std::string missing = "Widget '" + other + "' not found\n";
    size_t at = log.find(missing);
    EXPECT_EQ(at != std::string::npos, !found);
    if (at != std::string::npos) {
      EXPECT_EQ(log.find(missing, at + 1), std::string::npos) << "reported once";
    }
    Widget *m = FrameFindWidget(Top(), name.c_str());
    ASSERT_NE(m, nullptr);
    uint32_t slaves = 0;
    for (Widget *s = m->slaves; s; s = s->nextSlave) slaves++;
    EXPECT_EQ(slaves, found ? WIDGET_MAX_PER_PAGE - 2 : 0u);
    PekUnloadPage(Top());
    Tick();
  }
}

// The root's "scripts" listing one object file over and over, at one
// offset and at many: each name is loaded once.
TEST_F(HostilePage, ScriptFilesListedAgainAreLoadedOnce) {
  Write("count.vo", pagebuilder::CompileVelaFile("TAVO.loads = TAVO.loads + 1;"));
  PageBuilder b;
  std::vector<Value> files(20000, Value(b.String(Path("count.vo"))));
  for (int i = 0; i < 100; i++) files.push_back(Value(b.String(Path("count.vo"))));
  files.push_back(Value(b.String(Path("none.vo"))));
  files.push_back(Value(b.String(Path("none.vo"))));
  auto root = Obj("group", "root", 0, 0, 720, 480);
  root.Table("scripts", Value(b.Table(files)));
  b.Root(Value(b.Put(root)));
  Type("TAVO.loads = 0;");
  std::string log;
  ASSERT_TRUE(Load(Write("scripts.tvk", b.Build()), &log));
  EXPECT_EQ(Type("TAVO.loads"), "--> 1\n");
  const std::string error = "Error loading '" + Path("none.vo") + "'\n";
  size_t at = log.find(error);
  EXPECT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.find(error, at + 1), std::string::npos) << "reported once";
}

// Scripts may put a widget anywhere in the 32-bit range; its highlight
// frame lies beyond, and drawing it must not overflow (the sanitizer build
// stops at the first signed overflow).
TEST_F(HostilePage, GeometryAtTheEndsOfTheRangeDrawsSafely) {
  imagebuilder::Tvx pic;
  pic.width = pic.height = 4;
  pic.pixels.assign(16, 9);
  Write("pic.tvx", imagebuilder::TvxBytes(pic));
  PageBuilder b;
  uint32_t lines[2];
  for (int i = 0; i < 2; i++) {
    PageBuilder::Object line((uint16_t)(5 * i), (uint16_t)(20 * i), 0, 0);
    line.Str("style", "s").Str("content", "line");
    lines[i] = b.Put(line);
  }
  std::vector<PageBuilder::Object> kids;
  const char *types[] = {"", "group", "text", "slider", "select", "select", "number", "image", "textContainer"};
  int k = 0;
  for (const char *type : types) {
    auto o = Obj(type, "w" + std::to_string(k), (uint16_t)(10 + 60 * k), 10, 50, 30);
    o.Bool("highlightFrame", true).Int("frameWidth", 1024).Color("frameColor", 5).Color("bgColor", 3);
    o.Str("value", "12").Str("textStyle", "s").Str("highlightTextStyle", "s").Str("selectTextStyle", "s");
    o.Str("choices", "|one|two|three").Bool("showAll", true).Bool("vertical", k == 5).Str("align", "right");
    o.Str("src", Path("pic.tvx")).Str("background", Path("pic.tvx")).Bool("tileBackground", k % 2 == 0);
    if (std::string(type) == "textContainer") o.Table("children", Value(b.Table({Value(lines[0]), Value(lines[1])})));
    kids.push_back(o);
    k++;
  }
  std::vector<uint32_t> offsets;
  for (const auto &o : kids) offsets.push_back(b.Put(o));
  uint32_t style = b.Put(pagebuilder::TextStyleObject("s", kFont, 20, 1));
  auto root = Obj("group", "root", 0, 0, 720, 480);
  root.Table("textStyles", Value(b.Table({Value(style)})));
  b.Root(Value(framefixture::PutGroup(b, root, offsets)));
  ASSERT_TRUE(Load(Write("p.tvk", b.Build())));
  const char *values[] = {"2147483647", "(0 - 2147483647 - 1)", "2147483000"};
  for (int i = 0; i < k; i++) {
    std::string w = "widgets.w" + std::to_string(i);
    Type(w + ".highlighted = true; " + w + ".SetFocus();");
    for (const char *prop : {"x", "y", "width", "height"})
      for (const char *v : values) {
        SCOPED_TRACE(w + "." + prop + " = " + v);
        EXPECT_EQ(Type(w + "." + prop + " = " + v + "; " + w + ".Hide(); " + w + ".Show();"), "--> true\n");
        TickQuietly();
      }
    Type(w + ".x = 2147483647; " + w + ".y = 2147483647; " + w + ".width = 2147483647; " + w +
         ".height = 2147483647; " + w + ".Hide(); " + w + ".Show();");
    TickQuietly();
  }
  EXPECT_EQ(Type("1 + 1"), "--> 2\n");
}

// Beside the page, folders "x" and "X": a missing image named through
// x/../ 32 times has two spellings per pair, and each used to be tried.
TEST_F(HostilePage, ACaseInsensitiveNameIsGivenUpInLinearTime) {
  std::filesystem::create_directories(Path("x"));
  std::filesystem::create_directories(Path("X"));
  std::string name = dir_.path().string() + "/";
  for (int i = 0; i < 32; i++) name += "x/../";
  name += "none.tvx";
  auto a = Obj("", "a", 10, 10, 20, 20);
  a.Str("background", name);
  std::string log;
  ASSERT_TRUE(Load(VelaPage("p.tvk", {a}), &log));
  EXPECT_NE(log.find("Can't find: " + name + "\n -- not found\n"), std::string::npos) << log;
}

// Files a page names that are no regular files: refused before they are
// opened, with each reader's usual message, at once (a FIFO used to block
// the open for ever).
TEST_F(HostilePage, FifosNamedByAPageAreNotFound) {
  std::string fifo = Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    const char *what;
    std::vector<std::string> lines;  // the test language's commands, or a typed Vela line
    std::string expect;
  } cases[] = {
      {"LoadPage", {"frame.LoadPage(\"" + fifo + "\")"}, " -- '" + fifo + "' not found\n"},
      {"image", {"widgets.a.background = \"" + fifo + "\";"}, "Can't find: " + fifo + "\n -- not found\n"},
      {"StringTable", {"new StringTable(\"" + fifo + "\")"}, "Can't open '" + fifo + "'\n"},
      {"font", {"{ TAVO.o = new Object(); TAVO.o.font = \"" + fifo + "\"; new TextStyle(TAVO.o); }"}, "--> nil\n"},
  };
  auto a = Obj("", "a", 10, 10, 20, 20);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Load(VelaPage("p.tvk", {a})));
    ts::CaptureFd out(2);
    ScriptConsoleEval(Top(), c.lines[0].data(), (uint32_t)c.lines[0].size());
    Tick();
    std::string log = out.Stop();
    EXPECT_NE(log.find(c.expect), std::string::npos) << log;
  }
  // a colour table, a nested frame's page, a font and a script file named
  // by the page itself
  struct PageCase {
    const char *what;
    std::string expect;
  } pageCases[] = {
      {"colorTable", "Can't load CLUT '" + fifo + "'\n"},
      {"frame", " -- '" + fifo + "' not found\n"},
      {"font", "Error loading font '" + fifo + "'\n"},
      {"scripts", "Error loading '" + fifo + "'\n"},
  };
  for (const PageCase &c : pageCases) {
    SCOPED_TRACE(c.what);
    PageBuilder b;
    std::vector<uint32_t> kids;
    std::vector<Value> styles;
    auto root = Obj("group", "root", 0, 0, 720, 480);
    std::string w = c.what;
    if (w == "colorTable") root.Str("colorTable", fifo);
    if (w == "frame") kids.push_back(b.Put(Obj("frame", "f", 0, 0, 50, 50).Str("src", fifo)));
    if (w == "font") styles.push_back(Value(b.Put(pagebuilder::TextStyleObject("s", fifo, 10, 1))));
    if (w == "scripts") root.Table("scripts", Value(b.StringTable({fifo})));
    if (!styles.empty()) root.Table("textStyles", Value(b.Table(styles)));
    b.Root(Value(framefixture::PutGroup(b, root, kids)));
    std::string log;
    Load(Write("fifo.tvk", b.Build()), &log);
    EXPECT_NE(log.find(c.expect), std::string::npos) << log;
  }
}

}  // namespace
}  // namespace hostilepage_test
