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

}  // namespace runoutput_test
