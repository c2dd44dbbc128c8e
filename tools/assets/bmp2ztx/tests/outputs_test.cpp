/*
** bmp2ztx's output through the kit's output files: every kind of output
** name (file, link, FIFO, device, standard output) is left as the kind
** requires.
*/
#include <gtest/gtest.h>

#include "../../pixconv/tests/picfixtures.h"
#include "../../ztx/tests/support/outputkinds.h"
#include "../../ztx/tests/support/tooltest.h"

namespace bmp2ztx_outputs_test {

TEST(Bmp2ZtxOutputs, EachKindOfOutputNameIsLeftAsItsKindRequires) {
  fx::BmpSpec s;
  s.width = s.height = 16;
  s.depth = 24;
  for (int i = 0; i < 16 * 16; i++) s.rgba.push_back(fx::Rgba{(uint8_t)(i * 5), (uint8_t)i, 200, 0});
  okind::CheckOutputKinds(
      "PIC.ZTX", {"PIC.BMP"},
      [&](const std::filesystem::path &dir, const std::string &redirect, int *status) {
        ts::WriteFile(dir / "PIC.BMP", fx::bmpFile(s));
        return tt::Run("bmp2ztx", dir, "-8 PIC " + redirect, status);
      },
      "-Error: File PIC.ZTX could not be written\n");
}

}  // namespace bmp2ztx_outputs_test
