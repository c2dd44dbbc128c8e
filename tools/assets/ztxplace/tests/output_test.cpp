/*
** ztxplace puts the placed file in the old one's place only when it is
** whole: a run whose writes fail part way leaves the file as it was and
** nothing beside it, and a link keeps pointing where it pointed.
*/
#include <filesystem>

#include <gtest/gtest.h>

#include "../../ztx/tests/support/tooltest.h"
#include "../../ztx/tests/support/ztxbytes.h"
#include "testsupport/stdoutfail.h"

namespace ztxplace_output_test {

namespace fs = std::filesystem;

/* Records well past the first kilobyte, so a write limit of one
** kilobyte stops a placing run part way. */
std::vector<uint8_t> Big() {
  return zb::Build({zb::MakeMaterial(0x02, 64, 64, 3, 1), zb::MakeMaterial(0x01, 64, 64, 2, 2)});
}

TEST(ZtxPlaceOutput, AFailedWriteLeavesTheFileAsItWas) {
  ts::TempDir dir;
  ts::WriteFile(dir / "t.ZTX", Big());
  ASSERT_GT(Big().size(), 4096u);
  int status = -1;
  std::string out = tt::Run("ztxplace", dir.path(), "-B40000000 -C1000 t", &status);
  ASSERT_EQ(status, 0) << out;
  std::vector<uint8_t> placed = ts::ReadFile(dir / "t.ZTX");
  ts::WriteFile(dir / "t.ZTX", Big());
  /* Files may grow to a kilobyte or two; a write past that fails (EFBIG,
  ** the signal ignored). */
  std::string prog = ts::BuiltProgram("tools/assets/ztxplace/ztxplace").string();
  out = ts::RunCommand("cd '" + dir.path().string() + "' && trap '' XFSZ && ulimit -f 2 && '" + prog +
                           "' -B40000000 -C1000 t",
                       &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("-Error: File t.ZTX could not be written!\n"), std::string::npos) << out;
  EXPECT_EQ(ts::ReadFile(dir / "t.ZTX"), Big());
  EXPECT_EQ(tt::Entries(dir.path()), std::vector<std::string>{"t.ZTX"});

  /* Through a link: the target is placed, the link stays. */
  fs::create_directory(dir / "real");
  fs::rename(dir / "t.ZTX", dir / "real" / "t.ZTX");
  fs::create_symlink("real/t.ZTX", dir / "t.ZTX");
  out = tt::Run("ztxplace", dir.path(), "-B40000000 -C1000 t", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_TRUE(fs::is_symlink(dir / "t.ZTX"));
  EXPECT_EQ(ts::ReadFile(dir / "real" / "t.ZTX"), placed);
  EXPECT_EQ(tt::Entries(dir / "real"), std::vector<std::string>{"t.ZTX"});
}

/* The report on a standard output that cannot be written: status 1, the
** file placed as ever. */
TEST(ZtxPlaceOutput, StandardOutputThatCannotBeWrittenFailsTheRun) {
  std::string prog = "'" + ts::BuiltProgram("tools/assets/ztxplace/ztxplace").string() + "'";
  ts::CheckStdoutFailure({"ztxplace", [](const fs::path &d) { ts::WriteFile(d / "t.ZTX", Big()); },
                          prog + " -B40000000 -C1000 t", "t.ZTX"});
}

}  // namespace ztxplace_output_test
