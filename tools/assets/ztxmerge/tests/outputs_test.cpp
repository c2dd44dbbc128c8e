/*
** ztxmerge's output through the kit's output files: every kind of output
** name (file, link, FIFO, device, standard output) is left as the kind
** requires; a FIFO or a device receives the finished file.
*/
#include <gtest/gtest.h>

#include "../../ztx/tests/support/outputkinds.h"
#include "../../ztx/tests/support/tooltest.h"
#include "../../ztx/tests/support/ztxbytes.h"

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

}  // namespace ztxmerge_outputs_test
