// The examples of the language guide (docs/vela.md) run as written: each
// fenced "vela" block is a source file, run through vela_run, and what it
// prints must equal the "output" block that follows it.  The guide writes
// object addresses as ADDR, as the normalised output does.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/testsupport.h"
#include "velarun_testutil.h"

namespace guide_test {

namespace fs = std::filesystem;

namespace {

struct Example {
  int line;  // where the vela block starts in the guide
  std::string source, output;
};

fs::path GuidePath() { return fs::path(KIT_TEST_DATA).parent_path().parent_path().parent_path() / "docs/vela.md"; }

// Reads the fenced block whose opening line was just read; false when the
// guide ends before its closing fence.
bool ReadFence(std::istream &in, int *line, std::string *body) {
  std::string l;
  while (std::getline(in, l)) {
    ++*line;
    if (l.rfind("```", 0) == 0) return true;
    *body += l + "\n";
  }
  return false;
}

// Every vela block with the output block after it.  A vela block without
// one, or a block left open, is a fault of the guide and fails the test.
std::vector<Example> ReadExamples(const std::string &text) {
  std::vector<Example> examples;
  std::istringstream in(text);
  std::string l;
  int line = 0;
  while (std::getline(in, l)) {
    ++line;
    if (l != "```vela") continue;
    Example e;
    e.line = line;
    EXPECT_TRUE(ReadFence(in, &line, &e.source)) << "vela block at line " << e.line << " is not closed";
    bool found = false;
    while (std::getline(in, l)) {
      ++line;
      if (l.rfind("```", 0) != 0) continue;
      found = l == "```output";
      break;
    }
    EXPECT_TRUE(found) << "vela block at line " << e.line << " has no output block after it";
    if (!found) continue;
    EXPECT_TRUE(ReadFence(in, &line, &e.output)) << "output of line " << e.line << " is not closed";
    examples.push_back(e);
  }
  return examples;
}

TEST(VelaGuide, EveryExamplePrintsItsOutput) {
  auto bytes = ts::ReadFile(GuidePath());
  ASSERT_FALSE(bytes.empty()) << GuidePath();
  std::vector<Example> examples = ReadExamples(std::string(bytes.begin(), bytes.end()));
  EXPECT_GE(examples.size(), 20u);
  for (const Example &e : examples) {
    SCOPED_TRACE("docs/vela.md line " + std::to_string(e.line));
    ts::TempDir dir;  // a fresh folder, for the files an example writes
    ts::WriteFile(dir / "example.vs", e.source);
    EXPECT_EQ(velarun::RunVelaIn(dir.path(), "example.vs"), e.output) << e.source;
  }
}

}  // namespace

}  // namespace guide_test
