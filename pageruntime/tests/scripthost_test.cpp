// The script host with Vela: the console, frame scopes, the registry and
// value conversion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framefixture.h"
#include "pagebuilder.h"
#include "velaexec.h"

namespace scripthost_test {
namespace {

using framefixture::Obj;
using pagebuilder::CompileVela;
using pagebuilder::PageBuilder;
using pagebuilder::Value;

// Type forwards to the fixture's Console, so each check compares the whole text the console
// prints, trailing newline included; a null frame leaves the choice of frame to Console.
class ScriptHostTest : public framefixture::VelaFixture {
 protected:
  /* What the message window shows for a typed line. */
  std::string Type(const std::string &line, Frame *frame = nullptr) { return Console(line, frame); }
};

TEST_F(ScriptHostTest, TheConsolePrintsTheValueOfALine) {
  // A value prints as "--> " plus the value and a newline, and a string keeps its quotes.
  EXPECT_EQ(Type("1 + 2"), "--> 3\n");
  EXPECT_EQ(Type("\"a\" + \"b\""), "--> \"ab\"\n");
  // A line holding only a comment prints nothing at all, not even a nil result.
  EXPECT_EQ(Type("   // nothing"), "");
  EXPECT_EQ(Type(" /* nothing */ "), "");
  // A trailing comment after an expression, with or without a semicolon, does not stop its value
  // from printing.
  EXPECT_EQ(Type("4 * 5; // twenty"), "--> 20\n");
  EXPECT_EQ(Type("4 * 6 // without the semicolon"), "--> 24\n");
  // What Display writes comes first, then the call's own nil result with no separator.
  EXPECT_EQ(Type("stdout.Display(\"hi\")"), "hi--> nil\n");
}

TEST_F(ScriptHostTest, AnErrorLinePrintsTheReportAndTheNextLineWorks) {
  // A call to an unbound name prints a report that names it and no result arrow.
  std::string out = Type("nosuch(1)");
  EXPECT_NE(out.find("Error: "), std::string::npos) << out;
  EXPECT_NE(out.find("nosuch"), std::string::npos) << out;
  EXPECT_EQ(out.find("-->"), std::string::npos) << out;
  // Each error line is followed by a good one, showing that the console still evaluates after a
  // failure.
  EXPECT_EQ(Type("1 + 2"), "--> 3\n");
  // An unfinished expression fails too and is reported the same way.
  out = Type("1 +");
  EXPECT_NE(out.find("Error: "), std::string::npos) << out;
  EXPECT_EQ(Type("2 * 3"), "--> 6\n");
}

TEST_F(ScriptHostTest, ScriptsSeeTheRuntimesNames) {
  // With no page loaded, parent is nil in the top frame.
  EXPECT_EQ(Type("parent"), "--> nil\n");
  for (const char *name : {"TAVO", "topFrame", "frame", "EventTarget", "Event", "Widget", "Frame", "TextStyle",
                           "Timer", "StringTable"}) {
    std::string out = Type(name);
    // rfind with position 0 matches only at the start, so this checks that the output begins with
    // the arrow.
    EXPECT_EQ(out.rfind("--> ", 0), 0u) << name << ": " << out;
    EXPECT_EQ(out.find("Error"), std::string::npos) << name << ": " << out;
  }
}

/* A page in the script language with root script attributes in Vela. */
std::vector<uint8_t> VelaPage(const std::vector<std::pair<std::string, std::string>> &scripts,
                              const std::vector<uint32_t> &children = {}, PageBuilder *given = nullptr,
                              const std::vector<uint32_t> &styles = {}) {
  PageBuilder local;
  // A caller's builder is used when given, so objects it has already put (children, styles) land
  // in the same page as the root.
  PageBuilder &b = given ? *given : local;
  auto root = Obj("group", "root", 0, 0, 720, 480);
  // The textStyles table is added only when styles are given.
  if (!styles.empty()) {
    std::vector<Value> st;
    for (uint32_t s : styles) st.push_back(Value(s));
    root.Table("textStyles", Value(b.Table(st)));
  }
  // Each script is compiled and attached to the root under its attribute name.
  for (const auto &[name, src] : scripts) root.Script(name, Value(b.Script(CompileVela(src))));
  // With no children the root is put alone, otherwise as a group holding them.
  uint32_t r = children.empty() ? b.Put(root) : framefixture::PutGroup(b, root, children);
  b.Root(Value(r));
  return b.Build();
}

TEST_F(ScriptHostTest, TopLevelNamesAreGoneAfterTheUnloadAndNamedWidgetsAndStylesAreVisible) {
  PageBuilder b;
  uint32_t a = b.Put(Obj("", "a", 0, 0, 5, 5));
  uint32_t st = b.Put(pagebuilder::TextStyleObject("big", "nofont", 30, 1));
  // Passing b keeps the ids of a and st valid in the page that VelaPage builds.
  std::vector<uint8_t> page = VelaPage({{"onLoad", "x = 5;"}}, {a}, &b, {st});
  std::string p = Write("p.tvk", page);
  {
    // Load messages on stderr are captured and dropped for the scope of this block.
    ts::CaptureFd quiet(2);
    ASSERT_TRUE(PekLoadPage(Top(), p.c_str()));
  }
  EXPECT_EQ(Type("x"), "--> 5\n");
  std::string w = Type("widgets.a");
  EXPECT_EQ(w.rfind("--> ", 0), 0u) << w;
  EXPECT_EQ(w.find("Error"), std::string::npos) << w;
  std::string t = Type("textStyles.big");
  EXPECT_EQ(t.rfind("--> ", 0), 0u) << t;
  EXPECT_EQ(t.find("Error"), std::string::npos) << t;
  // An unknown style name is an error, unlike the named one above.
  EXPECT_NE(Type("textStyles.small").find("Error"), std::string::npos);
  // After the unload, the page's top-level names and its widgets table are unbound, while the
  // runtime's own names still resolve.
  ASSERT_TRUE(PekUnloadPage(Top()));
  std::string out = Type("x");
  EXPECT_NE(out.find("Unbound variable"), std::string::npos) << out;
  EXPECT_NE(Type("widgets").find("Unbound variable"), std::string::npos);
  EXPECT_EQ(Type("parent"), "--> nil\n");
  EXPECT_EQ(Type("frame").find("Error"), std::string::npos);
}

TEST_F(ScriptHostTest, ANestedPageReadsTheOuterPagesVariablesThroughParent) {
  // The inner page's button copies the outer page's x when clicked.
  PageBuilder ib;
  auto button = Obj("", "button", 0, 0, 10, 10);
  // The click script reads x both through parent and by a plain lookup through the enclosing
  // scopes; with the outer x at 41 these give 42 and 41.
  button.Script("onClick", Value(ib.Script(CompileVela("viaParent = parent.x + 1; viaChain = x;"))));
  uint32_t bo = ib.Put(button);
  auto iroot = Obj("group", "root", 0, 0, 100, 100);
  // start names the button, and the select event posted below reaches it, as the checks on
  // viaParent show.
  iroot.Str("start", "button");
  iroot.Script("onLoad", Value(ib.Script(CompileVela("innerLoaded = true;"))));
  ib.Root(Value(framefixture::PutGroup(ib, iroot, {bo})));
  std::string inner = Write("inner.tvk", ib.Build());

  PageBuilder ob;
  auto f = Obj("frame", "inner", 100, 100, 100, 100);
  f.Str("src", inner);
  uint32_t fo = ob.Put(f);
  std::string outer = Write("outer.tvk", VelaPage({{"onLoad", "x = 41;"}}, {fo}, &ob));
  {
    ts::CaptureFd quiet(2);
    ASSERT_TRUE(PekLoadPage(Top(), outer.c_str()));
  }
  Frame *in = (Frame *)FrameFindWidget(Top(), "inner");
  ASSERT_NE(in, nullptr);
  PekPostEvent(EVENT_SELECT, 0, 0);
  // Passing the inner frame evaluates the line in that frame's scope.
  EXPECT_EQ(Type("viaParent", in), "--> 42\n");
  EXPECT_EQ(Type("viaChain", in), "--> 41\n");
  EXPECT_EQ(Type("innerLoaded", in), "--> true\n");
  // What the inner page defines stays in its own scope.
  EXPECT_NE(Type("viaParent").find("Unbound variable"), std::string::npos);
  EXPECT_EQ(Type("widgets.inner").find("Error"), std::string::npos);
  // Once the nested frame is gone its scope no longer leads to it.
  VelaScope *scope = in->scope;
  ASSERT_NE(scope, nullptr);
  VelaValue v = 0;
  EXPECT_TRUE(VelaFindVariable(scope, VelaInternCString(scope->interp, "viaParent"), &v));
  {
    ts::CaptureFd quiet(2);
    ASSERT_TRUE(PekUnloadPage(Top()));
  }
  // Names now resolve through the enclosing scopes only: "frame" is the
  // top frame's.
  VelaValue outerFrame = 0;
  // After the unload, frame looked up through the old scope equals the top frame's binding, and
  // the inner page's own names are gone.
  ASSERT_TRUE(VelaFindVariable(Top()->scope, VelaInternCString(scope->interp, "frame"), &outerFrame));
  EXPECT_TRUE(VelaFindVariable(scope, VelaInternCString(scope->interp, "frame"), &v));
  EXPECT_EQ(v, outerFrame);
  EXPECT_FALSE(VelaFindVariable(scope, VelaInternCString(scope->interp, "viaParent"), &v));
}

TEST_F(ScriptHostTest, AScriptErrorEndsTheScriptAndLoadingGoesOn) {
  // The script stops at the failing call, so before is set and after never is.
  auto spec = VelaPage({{"onLoad", "before = 1; nosuch(); after = 1;"}});
  std::string p = Write("p.tvk", spec);
  ts::CaptureFd err(2);
  // The load still succeeds although its onLoad script failed.
  ASSERT_TRUE(PekLoadPage(Top(), p.c_str()));
  std::string out = err.Stop();
  EXPECT_NE(out.find("Error: "), std::string::npos) << out;
  EXPECT_EQ(Type("before"), "--> 1\n");
  EXPECT_NE(Type("after").find("Unbound variable"), std::string::npos);
}

TEST(ScriptRegistry, RegisteringANameTwiceFailsAndNamesAreCaseSensitive) {
  // Init registers the built-in language under "script".
  ASSERT_TRUE(ScriptHostInit());
  const ScriptLanguageOps *vela = ScriptLanguageFind("script");
  ASSERT_NE(vela, nullptr);
  // A second registration under a taken name is refused.
  EXPECT_FALSE(ScriptLanguageRegister("script", vela));
  // Lookup is case-sensitive, so "Script" is a different, free name.
  EXPECT_EQ(ScriptLanguageFind("Script"), nullptr);
  EXPECT_TRUE(ScriptLanguageRegister("Script", vela));
  EXPECT_EQ(ScriptLanguageFind("Script"), vela);
  // The reset removes "Script" added here but keeps "script", as the two checks that follow show.
  ScriptLanguagesResetForTests();
  EXPECT_EQ(ScriptLanguageFind("Script"), nullptr);
  EXPECT_EQ(ScriptLanguageFind("script"), vela);
}

TEST(ScriptValues, TheConversionTable) {
  ASSERT_TRUE(ScriptHostInit());
  VelaInterpreter *in = ScriptInterpreter();
  // The checks run inside VelaTry, which must return 0.
  ASSERT_EQ(0, VelaTry(in, [&] {
    PekValue v = {};
    // script to runtime
    ASSERT_TRUE(VelaToPekValue(in, in->nil, &v));
    EXPECT_EQ(v.kind, (uint32_t)PEK_VALUE_NONE);
    ASSERT_TRUE(VelaToPekValue(in, VelaSmall(-7), &v));
    EXPECT_EQ(v.kind, (uint32_t)PEK_VALUE_INTEGER);
    EXPECT_EQ(PekValueInteger(&v), -7);
    // A value made by VelaMakeInteger converts the same way, here at the int32 maximum.
    ASSERT_TRUE(VelaToPekValue(in, VelaMakeInteger(in, 2147483647), &v));
    EXPECT_EQ(PekValueInteger(&v), 2147483647);
    // A string with an embedded NUL keeps all 4 bytes through the conversion.
    VelaValue s = VelaMakeString(in, "ab\0c", 4);
    ASSERT_TRUE(VelaToPekValue(in, s, &v));
    EXPECT_EQ(v.kind, (uint32_t)PEK_VALUE_STRING);
    EXPECT_EQ(v.length, 4u);
    EXPECT_EQ(std::string(PekValueString(&v), 4), std::string("ab\0c", 4));
    // A float, an object, a symbol and a vector have no runtime kind: each fails and prints the
    // same line on stderr.
    for (VelaValue bad : {VelaMakeFloat(in, 1.5), VelaNewObject(in, in->objectClass), VelaInternCString(in, "sym"),
                          VelaMakeVector(in, 2)}) {
      ts::CaptureFd err(2);
      EXPECT_FALSE(VelaToPekValue(in, bad, &v));
      EXPECT_EQ(err.Stop(), "VelaToPekValue - unknown type\n");
    }
    // runtime to script
    VelaValue out = 0;
    PekValue none = {PEK_VALUE_NONE, 0, 0};
    ASSERT_TRUE(PekToVelaValue(in, &none, &out));
    EXPECT_EQ(out, in->nil);
    char word[] = "cat";
    PekValue str = {};
    PekValueSetString(&str, word, 3);
    ASSERT_TRUE(PekToVelaValue(in, &str, &out));
    ASSERT_TRUE(VelaIsString(out));
    word[0] = 'b';  // a copy: the widget's buffer may change
    EXPECT_EQ(std::string((const char *)VelaStringBytes(out), VelaStringLength(out)), "cat");
    // A length of 0 gives an empty Vela string, not a failure.
    PekValueSetString(&str, word, 0);
    ASSERT_TRUE(PekToVelaValue(in, &str, &out));
    ASSERT_TRUE(VelaIsString(out));
    EXPECT_EQ(VelaStringLength(out), 0u);
    PekValue num = {};
    // For each value, from 0 to the int32 extremes, the integer round-trips and is stored small
    // exactly when VelaFitsSmall says it fits.
    for (int32_t n : {0, -5, 0x3FFFFFFF, 0x40000000, -0x40000001, 2147483647, (int32_t)0x80000000}) {
      PekValueSetInteger(&num, n);
      ASSERT_TRUE(PekToVelaValue(in, &num, &out));
      ASSERT_TRUE(VelaIsInteger(out));
      EXPECT_EQ(VelaIntegerValue(out), n);
      EXPECT_EQ(VelaIsSmall(out), VelaFitsSmall(n));
    }
    // Kind 7 is not a known kind, so conversion fails and the report names the number.
    PekValue odd = {7, 0, 0};
    ts::CaptureFd err(2);
    EXPECT_FALSE(PekToVelaValue(in, &odd, &out));
    EXPECT_EQ(err.Stop(), "PekToVelaValue - unknown type 7\n");
  }));
}

}  // namespace
}  // namespace scripthost_test
