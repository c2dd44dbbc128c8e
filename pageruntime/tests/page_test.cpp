// The page-file reader: header checks, the typed readers and their
// messages, string coercions, duplicate names, and offsets that point
// outside the page.  Pages come from the test-side page builder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pageruntime/page.h"
#include "pagebuilder.h"
#include "pagewalk.h"
#include "testsupport/testsupport.h"

namespace page_test {
namespace {

using pagebuilder::PageBuilder;
using pagebuilder::Value;

// The page in a heap block of exactly its size, so that ASan sees any read
// past the end.
struct Loaded {
  explicit Loaded(const std::vector<uint8_t> &b) : block(new uint8_t[b.size() ? b.size() : 1]) {
    if (!b.empty()) std::memcpy(block.get(), b.data(), b.size());
    page = {block.get(), (uint32_t)b.size(), 0, false, nullptr};
  }
  std::unique_ptr<uint8_t[]> block;
  Page page;
  const uint8_t *Root() { return PageRoot(&page); }
};

std::string Captured(const std::function<void()> &f) {
  ts::CaptureFd err(2);
  f();
  return err.Stop();
}

TEST(PageHeader, Checks) {
  std::vector<uint8_t> good = PageBuilder().Build();
  struct Case {
    std::vector<uint8_t> bytes;
    bool ok;
    const char *message;
  } cases[] = {
      {PageBuilder().Build(), true, ""},
      {std::vector<uint8_t>(good.begin(), good.begin() + 15), false,
       "Not a page file\n"},
      {PageBuilder().Magic("TVKG").Build(), false, "Not a page file\n"},
      {PageBuilder().Version(0x0102).Build(), false,
       "Outdated page file: expected version 2.00, got version 1.02\n"},
      {PageBuilder().Version(0x0301).Build(), false,
       "Outdated page file: expected version 2.00, got version 3.01\n"},
      {{}, false, "Not a page file\n"},
  };
  for (const Case &c : cases) {
    Loaded l(c.bytes);
    bool ok = false;
    EXPECT_EQ(Captured([&] { ok = PageFileCheckHeader(l.page.bytes, l.page.size); }), c.message);
    EXPECT_EQ(ok, c.ok) << c.message;
  }
  Loaded flags(PageBuilder().Flags(0).Build());
  EXPECT_EQ(PageFlags(&flags.page), 0u);
}

// One object holding an attribute of each type code 0..8, read by every
// reader.
TEST(PageReader, TypeMatrix) {
  PageBuilder b;
  int child = b.NewLabel();
  uint32_t str = b.String("17");
  uint32_t tbl = b.Table({Value(5u)});
  uint32_t scr = b.Script({1, 2, 3});
  PageBuilder::Object o(1, 2, 3, 4);
  o.Raw(0, "t0", Value(9u))
      .Raw(1, "t1", Value(9u))
      .Raw(2, "t2", Value(9u))
      .Raw(3, "t3", Value(9u))
      .StrAt("t4", Value(str))
      .Script("t5", Value(scr))
      .Obj("t6", Value::Label(child))
      .Table("t7", Value(tbl))
      .Raw(8, "t8", Value(9u));
  b.Root(Value(b.Put(o)));
  b.Put(PageBuilder::Object(7, 7, 7, 7).Int("x", 1), std::nullopt, child);  // forward reference
  Loaded l(b.Build());
  const uint8_t *root = l.Root();
  ASSERT_NE(root, nullptr);

  // Expected result per reader and type: "" accepted, else the message.
  const char *integer[] = {"00", "", "", "03", "", "05", "06", "07", "08"};
  const char *color[] = {"00", "", "02", "", "04", "05", "06", "07", "08"};
  const char *boolean[] = {"00", "", "", "03", "", "05", "06", "07", "08"};
  const char *onlyString[] = {"00", "01", "02", "03", "", "05", "06", "07", "08"};
  const char *onlyScript[] = {"00", "01", "02", "03", "04", "", "06", "07", "08"};
  const char *onlyObject[] = {"00", "01", "02", "03", "04", "05", "", "07", "08"};
  const char *onlyTable[] = {"00", "01", "02", "03", "04", "05", "06", "", "08"};
  struct Reader {
    const char *format;
    const char **accept;
    std::function<bool(const char *)> read;
  } readers[] = {
      {"Expecting an integer, got type %s\n", integer,
       [&](const char *n) { int32_t v; return PageGetInteger(&l.page, root, n, &v); }},
      {"Expecting a color, got type %s\n", color,
       [&](const char *n) { uint32_t v; return PageGetColor(&l.page, root, n, &v); }},
      {"Expecting boolean, got type %s\n", boolean,
       [&](const char *n) { bool v; return PageGetBoolean(&l.page, root, n, &v); }},
      {"Expecting string, got type %s\n", onlyString,
       [&](const char *n) { const char *v; return PageGetString(&l.page, root, n, &v); }},
      {"Eexpecting object, got type %s\n", onlyObject,
       [&](const char *n) { const uint8_t *v; return PageGetObject(&l.page, root, n, &v); }},
      {"Expecting table, got type %s\n", onlyTable,
       [&](const char *n) { const uint8_t *v; return PageGetTable(&l.page, root, n, &v); }},
      {"Expecting script, got type %s\n", onlyScript,
       [&](const char *n) { const uint8_t *v; return PageGetScript(&l.page, root, n, &v); }},
  };
  for (const Reader &r : readers)
    for (int type = 0; type <= 8; type++) {
      std::string name = "t" + std::to_string(type);
      bool ok = false;
      std::string got = Captured([&] { ok = r.read(name.c_str()); });
      std::string want;
      if (*r.accept[type]) {
        char buf[128];
        std::snprintf(buf, sizeof buf, r.format, r.accept[type]);
        want = buf;
      }
      EXPECT_EQ(got, want) << r.format << " type " << type;
      EXPECT_EQ(ok, want.empty()) << r.format << " type " << type;
    }

  // the values themselves
  int32_t i = 0;
  uint32_t c = 0;
  bool bo = false;
  const uint8_t *p = nullptr;
  EXPECT_TRUE(PageGetInteger(&l.page, root, "t4", &i));
  EXPECT_EQ(i, 17);
  EXPECT_TRUE(PageGetColor(&l.page, root, "t1", &c));
  EXPECT_EQ(c, 9u);
  EXPECT_TRUE(PageGetBoolean(&l.page, root, "t2", &bo));
  EXPECT_TRUE(bo);
  ASSERT_TRUE(PageGetObject(&l.page, root, "t6", &p));
  PageObjectBox box;
  ASSERT_TRUE(PageObjectBounds(&l.page, p, &box));
  EXPECT_EQ(box.x, 7);
  ASSERT_TRUE(PageGetTable(&l.page, root, "t7", &p));
  EXPECT_EQ(PageTableCount(p), 1u);
  ASSERT_TRUE(PageGetScript(&l.page, root, "t5", &p));
  const uint8_t *code;
  uint32_t length;
  PageScriptCode(p, &code, &length);
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(code[2], 3);
  ASSERT_TRUE(PageObjectBounds(&l.page, root, &box));
  EXPECT_EQ(box.x, 1);
  EXPECT_EQ(box.y, 2);
  EXPECT_EQ(box.w, 3);
  EXPECT_EQ(box.h, 4);
  // absent: false without a message
  EXPECT_EQ(Captured([&] { EXPECT_FALSE(PageGetInteger(&l.page, root, "none", &i)); }), "");
  EXPECT_EQ(PageFindAttribute(&l.page, root, "T1"), nullptr);  // case-sensitive
}

TEST(PageReader, StringCoercions) {
  struct Case {
    const char *text;
    int32_t integer;
    bool boolean;
  } cases[] = {{"42abc", 42, false}, {"abc", 0, false},  {"  -17x", -17, false}, {"+8", 8, false},
               {"yes", 0, true},     {"Yes", 0, false},  {"on", 0, false},      {"1", 1, true},
               {"true", 0, true},    {"True", 0, false}, {"", 0, false},        {"4294967297", 1, false},
               {"- 5", 0, false},    {"\t\n12", 12, false}};
  for (const Case &c : cases) {
    PageBuilder b;
    PageBuilder::Object o;
    o.Str("s", c.text);
    b.Root(Value(b.Put(o)));
    Loaded l(b.Build());
    int32_t i = -99;
    bool bo = !c.boolean;
    EXPECT_TRUE(PageGetInteger(&l.page, l.Root(), "s", &i));
    EXPECT_EQ(i, c.integer) << c.text;
    EXPECT_TRUE(PageGetBoolean(&l.page, l.Root(), "s", &bo));
    EXPECT_EQ(bo, c.boolean) << c.text;
  }
}

TEST(PageReader, FirstOfDuplicateNamesWinsAndObjectZeroIsNone) {
  PageBuilder b;
  PageBuilder::Object o;
  o.Int("a", 1).Int("b", 2).Int("a", 3).Obj("none", Value(0u));
  b.Root(Value(b.Put(o, 33)));  // an odd offset
  Loaded l(b.Build());
  ASSERT_NE(l.Root(), nullptr);
  int32_t v = 0;
  EXPECT_TRUE(PageGetInteger(&l.page, l.Root(), "a", &v));
  EXPECT_EQ(v, 1);
  const uint8_t *p = l.page.bytes;
  EXPECT_TRUE(PageGetObject(&l.page, l.Root(), "none", &p));
  EXPECT_EQ(p, nullptr);
}

// Look-ups name an attribute exactly: a name that begins with the wanted
// one, or that the wanted one begins with, is another name; the first of
// a repeated name answers; a failed look-up past a bad name says so once.
// The answers are the same with the page's index and without, and with it
// the page is read once for all the look-ups: asking again reads nothing
// (a wanted name too long for the index passes the attributes, as
// without).
TEST(PageReader, NamesMatchExactlyNeverByPrefix) {
  const std::string lng(70, 'n'), bad;  // a name past the index's bound; "" puts a bad name offset
  struct Lookup {
    std::string name;
    int32_t value;  // -1: absent
    const char *log;
  };
  struct Case {
    const char *what;
    std::vector<std::pair<std::string, int32_t>> attrs;  // in file order
    std::vector<Lookup> lookups;
    uint64_t repeatReads;  // attribute records read when the look-ups are asked again, with the index
  } cases[] = {
      {"valueDefault before value",
       {{"valueDefault", 1}, {"value", 2}},
       {{"value", 2, ""}, {"valueDefault", 1, ""}, {"valueD", -1, ""}, {"val", -1, ""}, {"values", -1, ""}},
       0},
      {"value before valueDefault", {{"value", 2}, {"valueDefault", 1}}, {{"valueDefault", 1, ""}, {"value", 2, ""}}, 0},
      {"textStyle before text", {{"textStyle", 3}, {"text", 4}}, {{"text", 4, ""}, {"textStyle", 3, ""}, {"t", -1, ""}}, 0},
      {"maxLength before max and min",
       {{"maxLength", 5}, {"minimum", 7}, {"max", 6}, {"min", 8}},
       {{"max", 6, ""}, {"min", 8, ""}, {"maxLength", 5, ""}, {"maxLengthX", -1, ""}, {"", -1, ""}},
       0},
      {"a repeated name", {{"a", 1}, {"b", 2}, {"a", 3}, {"b", 4}}, {{"a", 1, ""}, {"b", 2, ""}, {"c", -1, ""}}, 0},
      {"long names alike but for their last byte",
       {{"textStyleA", 1}, {"textStyleB", 2}, {"textStyl", 3}},
       {{"textStyleB", 2, ""}, {"textStyleA", 1, ""}, {"textStyleC", -1, ""}, {"textStyl", 3, ""}, {"textSty", -1, ""}},
       0},
      {"names alike but for their eighth byte",
       {{"echoChaX", 1}, {"maxLengXh", 2}, {"echoChar2", 3}},
       {{"echoChar", -1, ""}, {"maxLength", -1, ""}, {"echoChaX", 1, ""}, {"maxLengXh", 2, ""}, {"echoChar2", 3, ""}},
       0},
      {"bad names", {{bad, 1}, {"value", 2}, {bad, 3}}, {{"value", 2, ""}, {"v", -1, "Bad offset 00fffff0 in page file\n"}}, 0},
      {"names past the index's bound",
       {{lng + "x", 1}, {lng, 2}, {"value", 3}},
       {{lng, 2, ""}, {lng + "x", 1, ""}, {lng.substr(1), -1, ""}, {"value", 3, ""}},
       2 + 1 + 3},
  };
  // Without the index; with it, in an object of a few records (passed at
  // each look-up) and in one of many (hashed): fillers after the case's
  // records make it many.
  for (int mode = 0; mode < 3; mode++)
    for (const Case &c : cases) {
      const bool indexed = mode > 0;
      SCOPED_TRACE(std::string(c.what) + (mode == 0 ? "" : mode == 1 ? ", indexed" : ", indexed, many records"));
      PageBuilder b;
      PageBuilder::Object o;
      for (const auto &[name, value] : c.attrs)
        name.empty() ? o.Forced(1, 0xFFFFF0, Value((uint32_t)value)) : o.Int(name, value);
      for (int i = 0; mode == 2 && i < 20; i++) o.Int("zz" + std::to_string(i), 0);
      b.Root(Value(b.Put(o)));
      Loaded l(b.Build());
      if (indexed) {
        ASSERT_TRUE(PageIndexOpen(&l.page));
      }
      uint64_t reads[3] = {PageAttributesRead()};
      for (int round = 0; round < 2; round++) {
        for (const Lookup &k : c.lookups) {
          SCOPED_TRACE(k.name);
          int32_t v = -1;
          bool ok = false;
          EXPECT_EQ(Captured([&] { ok = PageGetInteger(&l.page, l.Root(), k.name.c_str(), &v); }), k.log);
          EXPECT_EQ(ok, k.value >= 0);
          EXPECT_EQ(v, k.value);
        }
        reads[round + 1] = PageAttributesRead();
      }
      if (indexed) {
        EXPECT_LE(reads[1] - reads[0], l.page.size);
        // an absent name past the bound passes the fillers too
        EXPECT_EQ(reads[2] - reads[1], c.repeatReads + (mode == 2 && c.repeatReads ? 20 : 0));
      }
      PageIndexClose(&l.page);
    }
}

// The index finds objects by their offsets, which the page chooses: tens
// of thousands of small objects one after the other, each looked up and
// noted once, visit a few slots of the object table each, whatever their
// offsets have in common (a table placed by the offset's high bits alone
// put thousands of neighbours in one run).
TEST(PageReader, ObjectsOneAfterAnotherCostAFewSlotsEach) {
  const uint32_t n = 30000;
  PageBuilder b;
  std::vector<uint32_t> at;
  for (uint32_t i = 0; i < n; i++) {
    PageBuilder::Object o;
    o.Int("a", (int32_t)i);
    at.push_back(b.Put(o));
  }
  b.Root(Value(at[0]));
  Loaded l(b.Build());
  ASSERT_TRUE(PageIndexOpen(&l.page));
  const uint64_t before = PageObjectProbes();
  for (uint32_t round = 0; round < 2; round++)
    for (uint32_t i = 0; i < n; i++) {
      const uint8_t *object = l.page.bytes + at[i];
      int32_t v = -1;
      ASSERT_TRUE(PageGetInteger(&l.page, object, "a", &v));
      ASSERT_EQ(v, (int32_t)i);
      if (round == 0) PageSetObjectNote(&l.page, object, PAGE_NOTE_CHOICES, &at[i]);
      ASSERT_EQ(PageObjectNote(&l.page, object, PAGE_NOTE_CHOICES), &at[i]);
    }
  const uint64_t probes = PageObjectProbes() - before;
  EXPECT_LE(probes, 4ull * 4 * n) << probes << " slots for " << 4 * n << " look-ups";
  PageIndexClose(&l.page);
}

// Two objects whose records lie in one run, a record's size apart: a
// look-up in one never answers with a record of the other, nor reports
// the other's bad name, with the page's index or without.
TEST(PageReader, ALookUpStaysInItsObject) {
  PageBuilder b;
  for (const char *n : {"a", "b", "c"}) b.Name(n);
  PageBuilder::Object first, second;
  first.Int("a", 1);
  second.Forced(1, 0xFFFFF0, Value(9u)).Int("b", 2).Int("a", 3);
  uint32_t one = b.Put(first), two = b.Put(second, b.Here() + 4);
  b.Root(Value(one));
  Loaded l(b.Build());
  struct Case {
    uint32_t object;
    const char *name;
    int32_t value;  // -1: absent
    const char *log;
  } cases[] = {
      {one, "a", 1, ""}, {one, "b", -1, ""}, {one, "c", -1, ""},
      {two, "a", 3, ""}, {two, "b", 2, ""},  {two, "c", -1, "Bad offset 00fffff0 in page file\n"},
  };
  for (bool indexed : {false, true}) {
    if (indexed) {
      ASSERT_TRUE(PageIndexOpen(&l.page));
    }
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.object == one ? "first." : "second.") + c.name + (indexed ? ", indexed" : ""));
      int32_t v = -1;
      bool ok = false;
      EXPECT_EQ(Captured([&] { ok = PageGetInteger(&l.page, l.page.bytes + c.object, c.name, &v); }), c.log);
      EXPECT_EQ(ok, c.value >= 0);
      EXPECT_EQ(v, c.value);
    }
  }
  PageIndexClose(&l.page);
}

// Object A has only the attribute "a"; object B comes right after it, at
// x 256 and y the offset of the name "b", so that B's head reads as an
// integer record named "b" just past A's last record.  A look-up of "b" in
// A answers absent, without a message, with the index (by object and by
// class) and without it; in B it is B's own record.
TEST(PageReader, ALookUpNeverReadsTheRecordPastItsObject) {
  PageBuilder b;
  uint32_t nameB = b.Name("b");
  b.Name("a");
  PageBuilder::Object a;
  a.Int("a", 1);
  uint32_t at = b.Put(a);
  PageBuilder::Object next(256, (uint16_t)nameB, 7, 7);
  next.Int("b", 2);
  uint32_t after = b.Put(next);
  ASSERT_EQ(after, at + PAGE_OBJECT_HEAD + PAGE_ATTRIBUTE_SIZE);
  ASSERT_LT(nameB, 0x10000u);
  b.Root(Value(at));
  Loaded l(b.Build());
  const uint8_t *objA = l.page.bytes + at, *objB = l.page.bytes + after;
  for (int mode = 0; mode < 3; mode++) {
    SCOPED_TRACE(mode == 0 ? "scan" : mode == 1 ? "index by object" : "index by class");
    if (mode > 0) {
      ASSERT_TRUE(PageIndexOpen(&l.page));
    }
    if (mode == 2) PageIndexByClass(&l.page);
    int32_t v = -1;
    bool ok = true;
    EXPECT_EQ(Captured([&] { ok = PageGetInteger(&l.page, objA, "b", &v); }), "");
    EXPECT_FALSE(ok);
    EXPECT_EQ(v, -1);
    EXPECT_TRUE(PageGetInteger(&l.page, objA, "a", &v));
    EXPECT_EQ(v, 1);
    EXPECT_TRUE(PageGetInteger(&l.page, objB, "b", &v));
    EXPECT_EQ(v, 2);
    PageIndexClose(&l.page);
  }
}

TEST(PageReader, TablesOfObjectsAndStrings) {
  PageBuilder b;
  uint32_t s = b.StringTable({"a.vo", "b.vo"});
  int late = b.NewLabel();
  uint32_t first = b.Put(pagebuilder::Widget("text", "one", 1, 2, 3, 4));
  uint32_t objects = b.Table({Value(first), Value::Label(late)}, 0xAB000002);  // junk in bits 31-24
  PageBuilder::Object root;
  root.Table("scripts", Value(s)).Table("children", Value(objects));
  b.Root(Value(b.Put(root)));
  b.Put(pagebuilder::Widget("group", "two", 5, 6, 7, 8), std::nullopt, late);
  Loaded l(b.Build());
  const uint8_t *t;
  ASSERT_TRUE(PageGetTable(&l.page, l.Root(), "scripts", &t));
  ASSERT_EQ(PageTableCount(t), 2u);
  EXPECT_STREQ(PageTableString(&l.page, t, 1), "b.vo");
  EXPECT_EQ(PageTableString(&l.page, t, 2), nullptr);
  ASSERT_TRUE(PageGetTable(&l.page, l.Root(), "children", &t));
  ASSERT_EQ(PageTableCount(t), 2u);
  const char *name;
  ASSERT_TRUE(PageGetString(&l.page, PageTableObject(&l.page, t, 1), "name", &name));
  EXPECT_STREQ(name, "two");
  EXPECT_EQ(pagewalk::WalkPage(l.page.bytes, l.page.size), 3);
}

TEST(PageReader, ScriptsHoldCompiledVela) {
  std::vector<uint8_t> code = pagebuilder::CompileVela("x = 1 + 2;");
  ASSERT_FALSE(code.empty());
  PageBuilder b;
  PageBuilder::Object root;
  root.Script("onLoad", Value(b.Script(code)));
  b.Root(Value(b.Put(root)));
  Loaded l(b.Build());
  const uint8_t *s, *c;
  uint32_t n;
  ASSERT_TRUE(PageGetScript(&l.page, l.Root(), "onLoad", &s));
  PageScriptCode(s, &c, &n);
  ASSERT_EQ(n, code.size());
  EXPECT_EQ(std::memcmp(c, code.data(), n), 0);
}

// Every offset that points outside: false (or null) and one message, and
// nothing read outside the page (ASan).
TEST(PageReader, BadOffsetsReadAsAbsent) {
  struct Case {
    const char *name;
    std::function<std::vector<uint8_t>(uint32_t *badOffset)> make;
    std::function<bool(Page *)> read;
  };
  auto rootWith = [](PageBuilder &b, const PageBuilder::Object &o) { b.Root(Value(b.Put(o))); };
  Case cases[] = {
      {"root beyond the end",
       [](uint32_t *bad) { *bad = 0x1000; return PageBuilder().Root(Value(0x1000u)).Build(); },
       [](Page *p) { return PageRoot(p) != nullptr; }},
      {"root head cut by the end",
       [](uint32_t *bad) { PageBuilder b; b.PadTo(20); *bad = 18; b.Root(Value(18u)); return b.Build(); },
       [](Page *p) { return PageRoot(p) != nullptr; }},
      {"attribute count past the end",
       [&](uint32_t *bad) { PageBuilder b; PageBuilder::Object o; o.Int("a", 1).Count(0xFFFFFFFF);
         *bad = b.Here(); rootWith(b, o); return b.Build(); },
       [](Page *p) { return PageRoot(p) != nullptr; }},
      {"name offset past the end",
       [&](uint32_t *bad) { PageBuilder b; PageBuilder::Object o; o.Forced(1, 0xFFFFFF, Value(1u));
         *bad = 0xFFFFFF; rootWith(b, o); return b.Build(); },
       [](Page *p) { int32_t v; return PageGetInteger(p, PageRoot(p), "a", &v); }},
      {"string offset past the end",
       [&](uint32_t *bad) { PageBuilder b; PageBuilder::Object o; o.StrAt("s", Value(0x7FFFFFFFu));
         *bad = 0x7FFFFFFF; rootWith(b, o); return b.Build(); },
       [](Page *p) { const char *s; return PageGetString(p, PageRoot(p), "s", &s); }},
      {"unterminated string at the end",
       [&](uint32_t *bad) { PageBuilder b; PageBuilder::Object o; int l = b.NewLabel(); o.StrAt("s", Value::Label(l));
         rootWith(b, o); *bad = b.Here(); b.Bind(l, b.String("open", false)); return b.Build(); },
       [](Page *p) { int32_t v; return PageGetInteger(p, PageRoot(p), "s", &v); }},
      {"object reference past the end",
       [&](uint32_t *bad) { PageBuilder b; PageBuilder::Object o; o.Obj("o", Value(0xFFFFFFF8u));
         *bad = 0xFFFFFFF8; rootWith(b, o); return b.Build(); },
       [](Page *p) { const uint8_t *v; return PageGetObject(p, PageRoot(p), "o", &v); }},
      {"table count past the end",
       [&](uint32_t *bad) { PageBuilder b; PageBuilder::Object o; *bad = b.Table({Value(1u)}, 0x00FFFFFF);
         o.Table("t", Value(*bad)); rootWith(b, o); return b.Build(); },
       [](Page *p) { const uint8_t *v; return PageGetTable(p, PageRoot(p), "t", &v); }},
      {"table element past the end",
       [&](uint32_t *bad) { PageBuilder b; PageBuilder::Object o; *bad = 0x10000;
         o.Table("t", Value(b.Table({Value(0x10000u)}))); rootWith(b, o); return b.Build(); },
       [](Page *p) { const uint8_t *v; return PageGetTable(p, PageRoot(p), "t", &v) &&
                     PageTableObject(p, v, 0) != nullptr; }},
      {"script longer than the page",
       [&](uint32_t *bad) { PageBuilder b; PageBuilder::Object o; *bad = b.Script({1, 2}, 0xFFFFFFFF);
         o.Script("s", Value(*bad)); rootWith(b, o); return b.Build(); },
       [](Page *p) { const uint8_t *v; return PageGetScript(p, PageRoot(p), "s", &v); }},
      {"script word cut by the end",
       [&](uint32_t *bad) { PageBuilder b; PageBuilder::Object o; int l = b.NewLabel(); o.Script("s", Value::Label(l));
         rootWith(b, o); *bad = b.Here(); b.Bind(l, b.Here()); b.PadTo(b.Here() + 3); return b.Build(); },
       [](Page *p) { const uint8_t *v; return PageGetScript(p, PageRoot(p), "s", &v); }},
  };
  for (Case &c : cases) {
    uint32_t bad = 0;
    Loaded l(c.make(&bad));
    bool ok = true;
    std::string got = Captured([&] { ok = c.read(&l.page); });
    char want[64];
    std::snprintf(want, sizeof want, "Bad offset %08x in page file\n", bad);
    EXPECT_FALSE(ok) << c.name;
    EXPECT_EQ(got, want) << c.name;
  }
}

// Look-ups in an object with two different bad name offsets: a found name
// and an absent name among good ones say nothing; a failed look-up past
// bad names says so once, with the first bad offset, whether the records
// are passed, kept by the index's object table or by its classes.
TEST(PageReader, BadNameOffsetsReportOnlyAFailedLookUp) {
  PageBuilder b;
  PageBuilder::Object o;
  o.Forced(1, 0xFFFFF0, Value(1u)).Forced(1, 0xFFFFF1, Value(2u)).Int("a", 3);
  b.Root(Value(b.Put(o)));
  Loaded l(b.Build());
  for (int mode = 0; mode < 3; mode++) {
    SCOPED_TRACE(mode == 0 ? "scan" : mode == 1 ? "index by object" : "index by class");
    if (mode > 0) {
      ASSERT_TRUE(PageIndexOpen(&l.page));
    }
    if (mode == 2) PageIndexByClass(&l.page);
    int32_t v = 0;
    bool ok = false;
    EXPECT_EQ(Captured([&] { ok = PageGetInteger(&l.page, l.Root(), "a", &v); }), "");
    EXPECT_TRUE(ok);
    EXPECT_EQ(v, 3);
    EXPECT_EQ(Captured([&] { ok = PageGetInteger(&l.page, l.Root(), "zz", &v); }),
              "Bad offset 00fffff0 in page file\n");
    EXPECT_FALSE(ok);
    PageIndexClose(&l.page);
  }

  PageBuilder g;
  PageBuilder::Object good;
  good.Int("a", 3).Int("b", 4);
  g.Root(Value(g.Put(good)));
  Loaded m(g.Build());
  int32_t v = 0;
  bool ok = true;
  EXPECT_EQ(Captured([&] { ok = PageGetInteger(&m.page, m.Root(), "zz", &v); }), "");
  EXPECT_FALSE(ok);
}

TEST(PageReader, EveryTruncationIsSafe) {
  PageBuilder b;
  int kids = b.NewLabel();
  PageBuilder::Object root(0, 0, 720, 480);
  root.Str("type", "group").Table("children", Value::Label(kids)).Script("onLoad", Value(b.Script({9, 9, 9})));
  b.Root(Value(b.Put(root)));
  uint32_t w1 = b.Put(pagebuilder::Widget("text", "a", 1, 1, 5, 5).Bool("hidden", true).Color("bgColor", 3));
  uint32_t w2 = b.Put(pagebuilder::Widget("text", "b", 1, 1, 5, 5).Str("onClick", "x"));
  b.Bind(kids, b.Table({Value(w1), Value(w2)}));
  std::vector<uint8_t> full = b.Build();
  ts::CaptureFd quiet(2);
  EXPECT_EQ(pagewalk::WalkPage(full.data(), (uint32_t)full.size()), 3);
  for (size_t n = 0; n < full.size(); n++) {
    Loaded l(std::vector<uint8_t>(full.begin(), full.begin() + n));
    pagewalk::WalkPage(l.page.bytes, l.page.size);
  }
}

TEST(PageBuilderFiles, ClutAndStringTableWriters) {
  std::vector<uint8_t> clut = pagebuilder::ClutFile({0x10808000, 0xEB808000}, 7);
  ASSERT_EQ(clut.size(), 9u);
  EXPECT_EQ(clut[0], 7);
  EXPECT_EQ(bo_get_be32(&clut[5]), 0xEB808000u);
  std::vector<uint8_t> st = pagebuilder::StringTableFile({"hello", "", "x"});
  EXPECT_EQ(bo_get_be32(&st[20]), 3u);
  uint32_t len = bo_get_be32(&st[36]), off = bo_get_be32(&st[40]);
  EXPECT_EQ(std::string((const char *)&st[off], len), "hello");
  EXPECT_EQ(bo_get_be32(&st[48]), 0u);
  EXPECT_EQ(bo_get_be32(&pagebuilder::StringTableFile({"a"}, 9)[20]), 9u);
}

// Seeds for the page reader's fuzz target.
TEST(FuzzSeeds, pagefile) {
  const char *dir = std::getenv("KIT_FUZZ_SEED_DIR");
  if (!dir || !*dir) GTEST_SKIP() << "KIT_FUZZ_SEED_DIR is not set";
  std::filesystem::path out = std::filesystem::path(dir) / "pagefile";
  std::filesystem::create_directories(out);
  std::vector<std::vector<uint8_t>> seeds = pagebuilder::FuzzSeedPages();
  for (size_t i = 0; i < seeds.size(); i++)
    ts::WriteFile(out / ("seed" + std::to_string(i) + ".tvk"), seeds[i]);
}

}  // namespace
}  // namespace page_test
