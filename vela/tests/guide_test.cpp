// The examples of the language guide (docs/vela.md) run as written: each
// fenced "vela" block is a source file, run through vela_run, and what it
// prints must equal the "output" block that follows it, every line of it,
// the collector's "[GC ...]" lines included.  The guide writes object
// addresses, which differ from run to run, as ADDR, as the normalised
// output does; nothing else is changed.  Under collection stress, where
// every allocation collects, the collection lines are left out on both
// sides and the rest must still match.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/fences.h"
#include "testsupport/testsupport.h"
#include "vela.h"
#include "velarun_testutil.h"

namespace guide_test {

namespace fs = std::filesystem;

namespace {

struct Example {
  int line;  // where the vela block starts in the guide
  std::string source, output;
};

fs::path GuidePath() { return fs::path(KIT_TEST_DATA).parent_path().parent_path().parent_path() / "docs/vela.md"; }

// Every vela block with the output block after it.  A vela block without
// one, or a block left open, is a fault of the guide and fails the test.
std::vector<Example> ReadExamples(const std::string &text) {
  std::vector<Example> examples;
  std::istringstream in(text);
  int line = 0;
  ts::Fence f;
  while (ts::NextFence(in, &line, &f)) {
    if (f.kind != "vela") continue;
    Example e;
    e.line = f.line;
    e.source = f.body;
    EXPECT_TRUE(f.closed) << "vela block at line " << e.line << " is not closed";
    bool found = ts::NextFence(in, &line, &f) && f.kind == "output";
    EXPECT_TRUE(found) << "vela block at line " << e.line << " has no output block after it";
    if (!found) continue;
    EXPECT_TRUE(f.closed) << "output of line " << e.line << " is not closed";
    e.output = f.body;
    examples.push_back(e);
  }
  return examples;
}

// Whether the interpreters of this run collect before every allocation
// (a stress build, or VELA_GC_STRESS in the environment vela_run inherits).
bool CollectionStress() {
  VelaInterpreter *in = VelaMakeInterpreter(VELA_SEMISPACE_BYTES, 0, VELA_STACK_WORDS);
  bool stress = in && in->gcStress;
  if (in) VelaFreeInterpreter(in);
  return stress;
}

TEST(VelaGuide, EveryExamplePrintsItsOutput) {
  const bool stress = CollectionStress();
  auto bytes = ts::ReadFile(GuidePath());
  ASSERT_FALSE(bytes.empty()) << GuidePath();
  std::vector<Example> examples = ReadExamples(std::string(bytes.begin(), bytes.end()));
  EXPECT_GE(examples.size(), 20u);
  for (const Example &e : examples) {
    SCOPED_TRACE("docs/vela.md line " + std::to_string(e.line));
    ts::TempDir dir;  // a fresh folder, for the files an example writes
    ts::WriteFile(dir / "example.vs", e.source);
    std::string expected = stress ? velarun::Normalise(e.output) : e.output;
    EXPECT_EQ(velarun::RunVelaIn(dir.path(), "example.vs", nullptr, stress), expected) << e.source;
  }
}

}  // namespace

}  // namespace guide_test
