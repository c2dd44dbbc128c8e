// Calls from native code back into scripts nest on the native stack: Eval
// of a text that calls Eval again, Load of a file that loads itself, Send
// and Apply of a method that sends or applies itself.  Every such call is
// counted, and the one past the bound raises "Stack overflow" instead of
// taking the native stack: each route stops at the same depth, once, and
// the interpreter works on afterwards.
#include <gtest/gtest.h>

#include <string>

#include "testsupport/testsupport.h"
#include "velaexec_testutil.h"
#include "velarun_testutil.h"

namespace run_depth_test {
namespace {

class RunDepth : public ExecTest {};

size_t Count(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

TEST_F(RunDepth, EveryRouteBackIntoTheInterpreterStopsAtTheBound) {
  ts::TempDir dir;
  std::string source = (dir / "again.vs").string(), object = (dir / "again.vo").string();
  ts::WriteFile(source, std::string("g();\n"));
  ASSERT_EQ(Value("CompileFile(\"" + source + "\", \"" + object + "\");"), "true");
  ASSERT_NE(Value("o = new Object();"), "error");
  struct Case {
    const char *route;
    std::string again;  // what g does after counting itself, to run g again
  } cases[] = {
      {"Eval", "Eval(\"g();\")"},
      {"Load", "Load(\"" + source + "\")"},
      {"LoadObjectFile", "LoadObjectFile(\"" + object + "\")"},
      {"Apply", "g.Apply(nil, nil, \\[])"},
      {"Send", "o.Send(\\g, \\[])"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.route);
    ASSERT_NE(Value("n = 0;"), "error");
    ASSERT_NE(Value("g = function() { n = n + 1; " + c.again + "; };"), "error");
    ASSERT_NE(Value("o.g = g;"), "error");
    Value("g();");  // LoadObjectFile answers false where the others pass the error on
    std::string err = TakeErr();
    EXPECT_EQ(err.rfind("Error: Stack overflow\n", 0), 0u) << err.substr(0, 200);
    EXPECT_EQ(Count(err, "Error:"), 1u) << "reported once";
    // the statement's own run is the first of the bound's calls
    EXPECT_EQ(Value("n;"), std::to_string(VELA_RUN_DEPTH_MAX));
    EXPECT_EQ(in->runDepth, 0);
    EXPECT_EQ(Value("1 + 2;"), "3");
    TakeOut();
  }
}

// The statement from the report, in vela_run under a 2 MiB native stack:
// the error, the count of runs, and the next line still runs.
TEST(RunDepthDriver, EvalInsideEvalEndsWithTheError) {
  ts::TempDir dir;
  ts::WriteFile(dir / "g.vs", std::string("n = 0;\ng = function() { n = n + 1; Eval(\"g();\"); };\ng();\n"
                                          "stdout.Display(\"runs \", n);\n"));
  int status = -1;
  std::string out = velarun::Normalise(ts::RunCommand(
      "ulimit -s 2048 && " + velarun::Quote(velarun::Program().string()) + " " + velarun::Quote((dir / "g.vs").string()),
      &status));
  EXPECT_EQ(status, 1) << out.substr(0, 300);
  EXPECT_EQ(out.rfind("Error: Stack overflow\n", 0), 0u) << out.substr(0, 300);
  EXPECT_NE(out.find("runs " + std::to_string(VELA_RUN_DEPTH_MAX)), std::string::npos) << out.substr(0, 300);
}

// The number the guide gives: the statement's own run is the first of the
// 64, so a script nests 63 calls of Eval one inside the other, and the
// 64th raises the error, which ends its statement only.
TEST(RunDepthDriver, AScriptNestsSixtyThreeCalls) {
  ts::TempDir dir;
  ts::WriteFile(dir / "nest.vs",
                std::string("define nest(n) { if (n > 0) Eval(\"nest(\" + toString(n - 1) + \");\"); "
                            "else stdout.Display(\"innermost\\n\"); }\n"
                            "nest(63);\nnest(64);\nstdout.Display(\"done\\n\");\n"));
  std::string expected = "innermost\nError: Stack overflow\nHappened in nest\nCalled from:\n";
  for (int i = 0; i < 64; i++) expected += "  <CompiledCode-ADDR>\n";
  expected += "done\n";
  int status = -1;
  EXPECT_EQ(velarun::RunVelaIn(dir.path(), "nest.vs", &status), expected);
  EXPECT_EQ(status, 1);
}

}  // namespace
}  // namespace run_depth_test
