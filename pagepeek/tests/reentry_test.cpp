// Pages whose scripts enter the runtime or the interpreter again without
// end, through pagepeek --headless: each nesting used to run a new script
// run on the native stack until the process died.  The run past the bound
// is refused with the interpreter's error in the message window, and the
// page goes on: the console still answers, and pagepeek ends with 0.  And
// scripts that name a FIFO to the interpreter's file built-ins or to File:
// each used to hold pagepeek for ever; now it is a missing file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framefixture.h"
#include "pagebuilder.h"
#include "testsupport/child.h"
#include "testsupport/testsupport.h"

namespace reentry_test {
namespace {

namespace fs = std::filesystem;
using framefixture::Obj;
using pagebuilder::PageBuilder;
using pagebuilder::Value;

/* A Vela page of the widgets, each with its scripts (name, source). */
struct Spec {
  struct Item {
    PageBuilder::Object object;
    std::vector<std::pair<std::string, std::string>> scripts;
  };
  std::vector<Item> widgets;
  std::string start;
  std::string onLoad = "";  // the root's, when not empty
};

std::vector<uint8_t> BuildPage(const Spec &spec) {
  PageBuilder b;
  std::vector<uint32_t> kids;
  for (const Spec::Item &w : spec.widgets) {
    PageBuilder::Object o = w.object;
    for (const auto &s : w.scripts) o.Script(s.first, Value(b.Script(pagebuilder::CompileVela(s.second))));
    kids.push_back(b.Put(o));
  }
  auto root = Obj("group", "root", 0, 0, 720, 480);
  if (!spec.start.empty()) root.Str("start", spec.start);
  if (!spec.onLoad.empty()) root.Script("onLoad", Value(b.Script(pagebuilder::CompileVela(spec.onLoad))));
  b.Root(Value(framefixture::PutGroup(b, root, kids)));
  return b.Build();
}

/* pagepeek's headless driver over the page with the steps, both written
** in `dir`: its exit status, and the log it printed. */
int RunHeadless(const ts::TempDir &dir, const Spec &spec, const std::string &steps, std::string *log) {
  std::string page = (dir / "page.tvk").string(), stepsFile = (dir / "steps.txt").string();
  ts::WriteFile(page, BuildPage(spec));
  ts::WriteFile(stepsFile, steps);
  std::vector<std::string> argv = {ts::BuiltProgram("pagepeek/pagepeek").string(), "--headless", page,
                                   "--steps", stepsFile};
  ts::Child child(argv, {"DISPLAY", "WAYLAND_DISPLAY"});
  int status = -1;
  if (!child.started() || !child.Wait(&status)) {
    ADD_FAILURE() << "pagepeek did not run to its end: " << child.Output();
    return -1;
  }
  *log = child.Output();
  return status;
}

TEST(ReEntry, RunawayNestingIsRefusedAndThePageGoesOn) {
  auto slider = Obj("slider", "s", 100, 100, 200, 20);
  slider.Str("navigate", "leftRight").Bool("immediate", true).Int("min", 0).Int("max", 1000).Int("value", 10);
  struct Case {
    const char *name;
    Spec spec;
    std::string steps;
  } cases[] = {
      {"focus ping-pong",
       {{{Obj("", "a", 10, 10, 20, 20), {{"onFocus", "widgets.b.SetFocus();"}}},
         {Obj("", "b", 40, 10, 20, 20), {{"onFocus", "widgets.a.SetFocus();"}}}},
        "a"},
       ""},
      {"click that clicks itself",
       {{{Obj("", "c", 10, 10, 20, 20), {{"onClick", "widgets.c.HandleEvent(0x80002);"}}}}, "c"},
       "char \\r\n"},
      {"slider that moves itself",
       {{{slider, {{"onChange", "widgets.s.HandleEvent(0x80001, 8);"}}}}, "s"},
       "key Right\n"},
      {"onLoad whose function evaluates itself",
       {{{Obj("", "a", 10, 10, 20, 20), {}}}, "a", "TAVO.g = function() { Eval(\"TAVO.g();\"); }; TAVO.g();"},
       ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ts::TempDir dir;
    std::string log;
    EXPECT_EQ(RunHeadless(dir, c.spec, c.steps + "type 1 + 1\n", &log), 0) << log;
    EXPECT_NE(log.find("Error: Stack overflow\n"), std::string::npos) << log;
    EXPECT_NE(log.find("--> 2"), std::string::npos) << log;
  }
}

// Load, LoadObjectFile and CompileFile of a FIFO (or a link to one) from
// an onLoad: each is refused at once as a missing file, the page goes on,
// and no object file is written.  A File on it, for reading or (nobody
// reading it) for writing, is nil at once.
TEST(ReEntry, ScriptBuiltInsRefuseAFifo) {
  ts::TempDir dir;
  std::string fifo = (dir / "fifo").string(), link = (dir / "link").string(), obj = (dir / "out.vo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("fifo", link);
  Spec spec;
  spec.widgets = {{Obj("", "a", 10, 10, 20, 20), {}}};
  spec.onLoad = "TAVO.compiled = CompileFile(\"" + link + "\", \"" + obj + "\"); " +  //
                "{ Load(\"" + fifo + "\"); }";
  std::string log;
  const std::string files =
      "type toString(new File(\"" + fifo + "\", \"r\")) + toString(new File(\"" + link + "\", \"w\"))\n";
  const std::string steps = "type LoadObjectFile(\"" + link + "\")\ntype TAVO.compiled\n" + files + "type 1 + 1\n";
  EXPECT_EQ(RunHeadless(dir, spec, steps, &log), 0) << log;
  const std::string lines[] = {"Error: File not found - " + fifo + "\n", "Error: File not found - " + link + "\n",
                               "--> nil\n", "--> \"nilnil\"\n", "--> 2\n"};
  for (const std::string &line : lines)
    EXPECT_NE(log.find(line), std::string::npos) << line << log;
  EXPECT_FALSE(fs::exists(obj));
}

}  // namespace
}  // namespace reentry_test
