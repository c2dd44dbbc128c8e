// The page examples of docs/pageruntime.md run as written: each fenced
// "page" block is the onLoad script of the example page the guide
// describes, run in `pagepeek --headless` with the "steps" block that
// follows it (if any); the message window's text must equal the "log"
// block after that.  An error's report names code objects by address,
// which differs from run to run: the guide writes it as ADDR, and so does
// the text compared.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "pagebuilder.h"
#include "testsupport/child.h"
#include "testsupport/fences.h"
#include "testsupport/testsupport.h"

namespace docs_test {
namespace {

namespace fs = std::filesystem;
using pagebuilder::PageBuilder;
using pagebuilder::Value;

struct Example {
  int line;  // where the page block starts in the guide
  std::string script, steps, log;
};

fs::path GuidePath() {
  return fs::path(KIT_TEST_DATA).parent_path().parent_path().parent_path() / "docs/pageruntime.md";
}

// Every page block with its steps and log.  A page block without a log
// after it, or a block left open, is a fault of the guide and fails the
// test.
std::vector<Example> ReadExamples(const std::string &text) {
  std::vector<Example> examples;
  std::istringstream in(text);
  int line = 0;
  ts::Fence f;
  while (ts::NextFence(in, &line, &f)) {
    if (f.kind != "page") continue;
    Example e;
    e.line = f.line;
    e.script = f.body;
    bool closed = f.closed;
    bool more = ts::NextFence(in, &line, &f);
    if (more && f.kind == "steps") {
      e.steps = f.body;
      closed = closed && f.closed;
      more = ts::NextFence(in, &line, &f);
    }
    EXPECT_TRUE(more && f.kind == "log") << "page block at line " << e.line << " has no log block after it";
    if (!more || f.kind != "log") continue;
    EXPECT_TRUE(closed && f.closed) << "a block of the example at line " << e.line << " is not closed";
    e.log = f.body;
    examples.push_back(e);
  }
  return examples;
}

// The example page: 16-bit, a root group "root" over the screen with one
// plain widget "box" at (40, 40), 200 x 100, which starts with the focus;
// the example's script is the root's onLoad.
std::vector<uint8_t> ExamplePage(const std::string &script) {
  PageBuilder b;
  b.Flags(0);
  PageBuilder::Object box(40, 40, 200, 100);
  box.Str("name", "box").Color("bgColor", 0xEB808000).Bool("highlightFrame", true).Color("frameColor", 0x51F05B00);
  uint32_t kids = b.Table({Value(b.Put(box))});
  PageBuilder::Object root(0, 0, 720, 480);
  root.Str("type", "group").Str("name", "root").Color("bgColor", 0x10808000);
  root.Table("children", Value(kids)).Str("start", "box");
  root.Script("onLoad", Value(b.Script(pagebuilder::CompileVela(script))));
  b.Root(Value(b.Put(root)));
  return b.Build();
}

// text with each "-<hex digits>>" (8 to 16 lower-case digits, as in
// "<CompiledCode-7f0c3a2b1e40>") written "-ADDR>".
std::string WithoutAddresses(const std::string &text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    size_t j = i + 1;
    if (text[i] == '-') {
      while (j < text.size() && (std::isdigit((unsigned char)text[j]) || (text[j] >= 'a' && text[j] <= 'f'))) j++;
      if (j - i - 1 >= 8 && j - i - 1 <= 16 && j < text.size() && text[j] == '>') {
        out += "-ADDR>";
        i = j + 1;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

std::string RunExample(const Example &e) {
  ts::TempDir dir;
  ts::WriteFile(dir / "example.tvk", ExamplePage(e.script));
  ts::WriteFile(dir / "example.steps", e.steps);
  fs::path log = dir / "example.txt";
  ts::Child child({ts::BuiltProgram("pagepeek/pagepeek").string(), "--headless",
                   (dir / "example.tvk").string(), "--steps", (dir / "example.steps").string(), "--png",
                   (dir / "example.png").string(), "--log", log.string()},
                  {"DISPLAY", "WAYLAND_DISPLAY"});
  int status = -1;
  EXPECT_TRUE(child.Wait(&status)) << child.Output();
  EXPECT_EQ(status, 0) << child.Output();
  std::vector<uint8_t> b = ts::ReadFile(log);
  std::string text(b.begin(), b.end());
  // The message window ends lines with CR LF; the guide shows plain lines.
  std::string plain;
  for (size_t i = 0; i < text.size(); i++)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) plain += text[i];
  return WithoutAddresses(plain);
}

TEST(PageGuide, EveryExampleLogsWhatTheGuideShows) {
  auto bytes = ts::ReadFile(GuidePath());
  ASSERT_FALSE(bytes.empty()) << GuidePath();
  std::vector<Example> examples = ReadExamples(std::string(bytes.begin(), bytes.end()));
  EXPECT_GE(examples.size(), 4u);
  for (const Example &e : examples) {
    SCOPED_TRACE("docs/pageruntime.md line " + std::to_string(e.line));
    EXPECT_EQ(RunExample(e), e.log) << e.script;
  }
}

// The README as one line of text (see ts::ReadFlatText).
std::string ReadmeText() { return ts::ReadFlatText(GuidePath().parent_path().parent_path() / "README.md"); }

// The messages of the headless driver the README quotes are those the
// program prints, prefix and all: a run from the folder of steps.txt
// ends with status 1 and the one line the README shows.
TEST(Readme, QuotesTheHeadlessDriversMessagesAsPrinted) {
  std::string readme = ReadmeText();
  ASSERT_FALSE(readme.empty());
  struct {
    std::string steps;
    std::vector<std::string> args;
  } cases[] = {
      {"key Right\njump 3\n", {}},
      {"key Right\nkey Left\n" + std::string(70000, 'x') + "\n", {}},
      {"", {"--png", ""}},
  };
  for (const auto &c : cases) {
    ts::TempDir dir;
    ts::WriteFile(dir / "page.tvk", ExamplePage(""));
    ts::WriteFile(dir / "steps.txt", c.steps);
    ts::InDir in(dir.path());
    std::vector<std::string> argv = {ts::BuiltProgram("pagepeek/pagepeek").string(), "--headless", "page.tvk",
                                     "--steps", "steps.txt"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ts::Child child(argv, {"DISPLAY", "WAYLAND_DISPLAY"});
    int status = -1;
    EXPECT_TRUE(child.Wait(&status)) << child.Output();
    EXPECT_EQ(status, 1) << child.Output();
    std::string said = child.Output();
    ASSERT_FALSE(said.empty());
    ASSERT_EQ(said.find('\n'), said.size() - 1) << said;
    said.pop_back();
    EXPECT_NE(readme.find("`" + said + "`"), std::string::npos) << said;
  }
}

}  // namespace
}  // namespace docs_test
