/*
** sectorpack's command-line run: /Unregister prints what it did on
** standard output; when that cannot be written the run ends with status
** 1 and says so.
*/
#include <gtest/gtest.h>

#include <filesystem>

#include "testsupport/stdoutfail.h"

namespace sectorpack_stdout_test {

TEST(SectorpackStdout, StandardOutputThatCannotBeWrittenFailsTheRun) {
  std::string prog = "'" + std::filesystem::absolute(ts::BuiltProgram("tools/sectorpack/app/sectorpack")).string() + "'";
  ts::CheckStdoutFailure({"sectorpack /Unregister", [](const std::filesystem::path &) {},
                          "env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME=\"$PWD/data\" " + prog + " /Unregister", ""});
}

}  // namespace sectorpack_stdout_test
