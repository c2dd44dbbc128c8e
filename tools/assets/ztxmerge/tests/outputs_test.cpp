/*
** ztxmerge's output through the kit's output files: every kind of output
** name (file, link, FIFO, device, standard output) is left as the kind
** requires; a FIFO or a device receives the finished file.
*/
#include <gtest/gtest.h>

#include "../../ztx/tests/support/outputkinds.h"
#include "../../ztx/tests/support/tooltest.h"
#include "../../ztx/tests/support/ztxbytes.h"
#include "testsupport/latereader.h"
#include "testsupport/soleoutput.h"
#include "testsupport/stdoutfail.h"

namespace ztxmerge_outputs_test {

/* Writes the run's inputs: in/a.ZTX and in/b.ZTX, a material each. */
void WriteInputs(const std::filesystem::path &d) {
  std::filesystem::create_directories(d / "in");
  ts::WriteFile(d / "in" / "a.ZTX", zb::Build({zb::MakeMaterial(0x21, 32, 32, 3, 1)}));
  ts::WriteFile(d / "in" / "b.ZTX", zb::Build({zb::MakeMaterial(0x0A, 16, 16, 2, 2)}));
}

/* The built ztxmerge, quoted for the shell. */
std::string Ztxmerge() { return "'" + ts::BuiltProgram("tools/assets/ztxmerge/ztxmerge").string() + "'"; }

TEST(ZtxMergeOutputs, EachKindOfOutputNameIsLeftAsItsKindRequires) {
  okind::CheckOutputKinds(
      "all.ZTX", {"in"},
      [&](const std::filesystem::path &dir, const std::string &redirect, int *status) {
        WriteInputs(dir);
        return tt::Run("ztxmerge", dir, "'in/*' all " + redirect, status);
      },
      "-Error: File all.ZTX could not be written!\n");
}

/* The output lands in the current folder under its own name: a link of
** that name to standard output makes it the output. */
TEST(ZtxMergeOutputs, StandardOutputCarriesTheMergeAlone) {
  ts::CheckSoleOutput(
      {"ztxmerge", WriteInputs, "ln -s {OUT} all.ZTX && " + Ztxmerge() + " 'in/*' all", " Adding file in/a.ZTX", "all.ZTX"});
}

/* all.ZTX a link to a FIFO whose reader comes a second late: waited for,
** and the reader gets the merge. */
TEST(ZtxMergeOutputs, AFifoReadLateGetsTheMerge) {
  ts::CheckLateReader({"ztxmerge", WriteInputs, "ln -s {OUT} all.ZTX && " + Ztxmerge() + " 'in/*' all", "", "all.ZTX"});
}

/* The banner and the list of inputs on a standard output that cannot be
** written: status 1. */
TEST(ZtxMergeOutputs, StandardOutputThatCannotBeWrittenFailsTheRun) {
  ts::CheckStdoutFailure({"ztxmerge", WriteInputs, Ztxmerge() + " 'in/*' all", "all.ZTX"});
}

}  // namespace ztxmerge_outputs_test
