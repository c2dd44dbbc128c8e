/*
** bmp2ztx's output through the kit's output files: every kind of output
** name (file, link, FIFO, device, standard output) is left as the kind
** requires.
*/
#include <gtest/gtest.h>

#include "../../pixconv/tests/picfixtures.h"
#include "../../ztx/tests/support/outputkinds.h"
#include "../../ztx/tests/support/tooltest.h"
#include "testsupport/latereader.h"
#include "testsupport/soleoutput.h"
#include "testsupport/stdoutfail.h"

namespace bmp2ztx_outputs_test {

/* Writes PIC.BMP, a 16 by 16 picture of 24 bits. */
void WritePicture(const std::filesystem::path &d) {
  fx::BmpSpec s;
  s.width = s.height = 16;
  s.depth = 24;
  for (int i = 0; i < 16 * 16; i++) s.rgba.push_back(fx::Rgba{(uint8_t)(i * 3), 9, (uint8_t)i, 0});
  ts::WriteFile(d / "PIC.BMP", fx::bmpFile(s));
}

/* The built bmp2ztx, quoted for the shell. */
std::string Bmp2ztx() { return "'" + ts::BuiltProgram("tools/assets/bmp2ztx/bmp2ztx").string() + "'"; }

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

/* The output is named after the picture: a link of that name to standard
** output makes it the output, and every line goes to standard error. */
TEST(Bmp2ZtxOutputs, StandardOutputCarriesTheTextureAlone) {
  ts::CheckSoleOutput({"bmp2ztx", WritePicture, "ln -s {OUT} PIC.ZTX && " + Bmp2ztx() + " -8 PIC", " BMP2ZTX v2.0", "PIC.ZTX"});
}

/* PIC.ZTX a link to a FIFO whose reader comes a second late: waited for,
** and the reader gets the texture. */
TEST(Bmp2ZtxOutputs, AFifoReadLateGetsTheTexture) {
  ts::CheckLateReader({"bmp2ztx", WritePicture, "ln -s {OUT} PIC.ZTX && " + Bmp2ztx() + " -8 PIC", "", "PIC.ZTX"});
}

/* The banner and the modes on a standard output that cannot be written:
** status 1, the texture written as ever. */
TEST(Bmp2ZtxOutputs, StandardOutputThatCannotBeWrittenFailsTheRun) {
  ts::CheckStdoutFailure({"bmp2ztx", WritePicture, Bmp2ztx() + " -8 PIC", "PIC.ZTX"});
}

}  // namespace bmp2ztx_outputs_test
