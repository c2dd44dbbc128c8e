// vela_run compiling to its own standard output: the object file alone
// goes there, and what the run prints goes to standard error.
#include <gtest/gtest.h>

#include "testsupport/soleoutput.h"
#include "velarun_testutil.h"
#include "testsupport/stdoutfail.h"

namespace runoutput_test {

TEST(RunOutput, StandardOutputCarriesTheObjectFileAlone) {
  std::string prog = velarun::Quote(velarun::Program().string());
  ts::CheckSoleOutput({"vela_run -c",
                       [](const std::filesystem::path &d) { ts::WriteFile(d / "s.vs", std::string("a = 1;\n")); },
                       prog + " -e '1+1' -c s.vs {OUT}", "--> 2\n"});
}

/* Standard output that cannot be written ends the run with status 1, and
** the object file is the same whatever became of standard output. */
TEST(RunOutput, StandardOutputThatCannotBeWrittenFailsTheRun) {
  std::string prog = velarun::Quote(velarun::Program().string());
  ts::CheckStdoutFailure({"vela_run -e -c",
                          [](const std::filesystem::path &d) { ts::WriteFile(d / "s.vs", std::string("a = 1;\n")); },
                          prog + " -e '1 + 2' -c s.vs s.vo", "s.vo"});
}

/* A compile that fails into standard output writes nothing there: the
** object is made in memory and written only when the whole source
** compiled.  Standard output redirected to a file and piped; the error
** goes to standard error, as everything the run prints. */
TEST(RunOutput, AFailedCompileIntoStandardOutputWritesNothing) {
  std::string prog = velarun::Quote(velarun::Program().string());
  /* /dev/stdout is the system's own: only a /dev of the test's own may be
  ** at stake if the writer regresses. */
  bool isolated = ts::WithPrivateDev([&] {
    for (bool piped : {false, true}) {
      SCOPED_TRACE(piped ? "through a pipe" : "redirected to a file");
      ts::TempDir d;
      ts::WriteFile(d / "bad.vs", std::string("x = 1;\ny = 2;\nz = ;\n"));
      std::string run = "{ " + prog + " -c bad.vs /dev/stdout; }";
      std::string cmd = piped ? "{ " + run + " 2>err; echo $? >rc; } | cat >x.vo" : run + " >x.vo 2>err; echo $? >rc";
      int status = -1;
      ts::RunCommand("cd '" + d.path().string() + "' && " + cmd, &status);
      EXPECT_EQ(ts::SoleOutputText(d / "rc"), "1\n");
      EXPECT_EQ(ts::SoleOutputText(d / "x.vo"), "");
      EXPECT_NE(ts::SoleOutputText(d / "err").find("Error: Syntax error"), std::string::npos)
          << ts::SoleOutputText(d / "err");
    }
  });
  if (!isolated) GTEST_SKIP() << ts::kNoPrivateDev;
}

}  // namespace runoutput_test
