/*
** pixconv's output through the kit's output files: every kind of output
** name (file, link, FIFO, device, standard output) is left as the kind
** requires, and a failed write says what failed.
*/
#include <gtest/gtest.h>

#include "picfixtures.h"
#include "../../ztx/tests/support/outputkinds.h"
#include "../../ztx/tests/support/tooltest.h"
#include "testsupport/latereader.h"
#include "testsupport/soleoutput.h"
#include "testsupport/stdoutfail.h"

namespace pixconv_outputs_test {

/* An 8 x 4 picture of 8 bits whose every pixel is `index`. */
fx::BmpSpec Flat(uint8_t index) {
  fx::BmpSpec s;
  s.width = 8;
  s.height = 4;
  s.depth = 8;
  s.palette.assign(4, fx::Rgba{10, 20, 30, 0});
  s.index.assign(32, index);
  return s;
}

TEST(PixconvOutputs, EachKindOfOutputNameIsLeftAsItsKindRequires) {
  fx::BmpSpec s = Flat(1);
  okind::CheckOutputKinds(
      "out.rgb", {"in.bmp"},
      [&](const std::filesystem::path &dir, const std::string &redirect, int *status) {
        ts::WriteFile(dir / "in.bmp", fx::bmpFile(s));
        return tt::Run("pixconv", dir, "-bmp -f_rgb -o out.rgb in.bmp " + redirect, status);
      },
      "Error writing out.rgb: No space left on device\n");
}

TEST(PixconvOutputs, StandardOutputCarriesTheConversionAlone) {
  fx::BmpSpec s = Flat(2);
  std::string prog = "'" + ts::BuiltProgram("tools/assets/pixconv/pixconv").string() + "'";
  ts::CheckSoleOutput({"pixconv", [&](const std::filesystem::path &d) { ts::WriteFile(d / "in.bmp", fx::bmpFile(s)); },
                       prog + " -v -bmp -f_rgb -o {OUT} in.bmp", "Working with file: in.bmp"});
}

/* A FIFO whose reader comes a second late is waited for. */
TEST(PixconvOutputs, AFifoReadLateGetsTheConversion) {
  fx::BmpSpec s = Flat(3);
  std::string prog = "'" + ts::BuiltProgram("tools/assets/pixconv/pixconv").string() + "'";
  ts::CheckLateReader({"pixconv", [&](const std::filesystem::path &d) { ts::WriteFile(d / "in.bmp", fx::bmpFile(s)); },
                       prog + " -bmp -f_rgb -o {OUT} in.bmp", ""});
}

/* The version line and "Working with file" on a standard output that
** cannot be written: status 1. */
TEST(PixconvOutputs, StandardOutputThatCannotBeWrittenFailsTheRun) {
  fx::BmpSpec s = Flat(2);
  std::string prog = "'" + ts::BuiltProgram("tools/assets/pixconv/pixconv").string() + "'";
  ts::CheckStdoutFailure({"pixconv", [&](const std::filesystem::path &d) { ts::WriteFile(d / "in.bmp", fx::bmpFile(s)); },
                          prog + " -v -bmp -f_rgb -o out.rgb in.bmp", "out.rgb"});
}

}  // namespace pixconv_outputs_test
