/*
** ztxmerge's output through the kit's output files: every kind of output
** name (file, link, FIFO, device, standard output) is left as the kind
** requires; a FIFO or a device receives the finished file.
*/
#include <gtest/gtest.h>

#include "../../ztx/tests/support/outputkinds.h"
#include "../../ztx/tests/support/tooltest.h"
#include "../../ztx/tests/support/ztxbytes.h"
#include "testsupport/soleoutput.h"
#include "testsupport/stdoutfail.h"

namespace ztxmerge_outputs_test {

TEST(ZtxMergeOutputs, EachKindOfOutputNameIsLeftAsItsKindRequires) {
  okind::CheckOutputKinds(
      "all.ZTX", {"in"},
      [&](const std::filesystem::path &dir, const std::string &redirect, int *status) {
        std::filesystem::create_directories(dir / "in");
        ts::WriteFile(dir / "in" / "a.ZTX", zb::Build({zb::MakeMaterial(0x21, 32, 32, 3, 1)}));
        ts::WriteFile(dir / "in" / "b.ZTX", zb::Build({zb::MakeMaterial(0x0A, 16, 16, 2, 2)}));
        return tt::Run("ztxmerge", dir, "'in/*' all " + redirect, status);
      },
      "-Error: File all.ZTX could not be written!\n");
}

/* The output lands in the current folder under its own name: a link of
** that name to standard output makes it the output. */
TEST(ZtxMergeOutputs, StandardOutputCarriesTheMergeAlone) {
  std::string prog = "'" + ts::BuiltProgram("tools/assets/ztxmerge/ztxmerge").string() + "'";
  ts::CheckSoleOutput({"ztxmerge",
                       [](const std::filesystem::path &d) {
                         std::filesystem::create_directory(d / "in");
                         ts::WriteFile(d / "in" / "a.ZTX", zb::Build({zb::MakeMaterial(0x21, 32, 32, 3, 1)}));
                         ts::WriteFile(d / "in" / "b.ZTX", zb::Build({zb::MakeMaterial(0x0A, 16, 16, 2, 2)}));
                       },
                       "ln -s {OUT} all.ZTX && " + prog + " 'in/*' all", " Adding file in/a.ZTX", "all.ZTX"});
}

/* The banner and the list of inputs on a standard output that cannot be
** written: status 1. */
TEST(ZtxMergeOutputs, StandardOutputThatCannotBeWrittenFailsTheRun) {
  std::string prog = "'" + ts::BuiltProgram("tools/assets/ztxmerge/ztxmerge").string() + "'";
  ts::CheckStdoutFailure({"ztxmerge",
                          [](const std::filesystem::path &d) {
                            std::filesystem::create_directory(d / "in");
                            ts::WriteFile(d / "in" / "a.ZTX", zb::Build({zb::MakeMaterial(0x21, 32, 32, 3, 1)}));
                            ts::WriteFile(d / "in" / "b.ZTX", zb::Build({zb::MakeMaterial(0x0A, 16, 16, 2, 2)}));
                          },
                          prog + " 'in/*' all", "all.ZTX"});
}

}  // namespace ztxmerge_outputs_test
