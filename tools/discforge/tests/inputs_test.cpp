/*
** discforge reads every input (the entries' data files, the BIOS) before
** it asks about replacing the output: an output that is one of them is
** refused unasked, whatever the answer would have been.
*/
#include <gtest/gtest.h>

#include "discimage/discimage.h"
#include "discimage/forge.h"
#include "testsupport/outputs.h"
#include "testsupport/testsupport.h"

namespace forge_inputs_test {

namespace fs = std::filesystem;

TEST(DiscforgeInputs, AnOutputThatIsTheBiosIsRefusedBeforeTheQuestion) {
  ts::TempDir dir;
  ts::InDir in(dir.path());
  const std::vector<uint8_t> rom(0x40, 0x5A);
  ts::WriteFile(dir / "rom.bin", rom);
  ts::WriteFile(dir / "ui.dat", std::string("u"));
  fs::create_symlink("rom.bin", dir / "rom-link");
  std::vector<std::string> lines = forgeConfig;
  lines.insert(lines.begin() + 1, "BIOSPath=rom.bin");
  lines.insert(lines.begin() + 1, "IncludeBIOS=1");
  const std::vector<std::string> before = ts::EntryNames(dir.path());
  for (const char *output : {"rom.bin", "rom-link"}) {
    for (bool verbose : {false, true}) {
      SCOPED_TRACE(std::string(output) + (verbose ? " -v" : ""));
      ts::InputStream answer("y\n");
      std::vector<std::string> args = {"-o", output, "ui.dat"};
      if (verbose) args.insert(args.begin(), "-v");
      ts::MainResult r = ts::CallMain("discforge", args,
                                      [&](int argc, char **argv) { return forgeRun(argc, argv, answer.fp(), lines); });
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "output file " + std::string(output) + " is one of the inputs; nothing written\n");
      EXPECT_EQ(r.out.find("Overwrite?"), std::string::npos) << r.out;
      EXPECT_EQ(ts::ReadFile(dir / "rom.bin"), rom);
      EXPECT_EQ(ts::EntryNames(dir.path()), before);
    }
  }
  /* Another output is asked about and written, BIOS first. */
  ts::WriteFile(dir / "out.cd", std::string("old"));
  ts::InputStream answer("y\n");
  ts::MainResult r = ts::CallMain("discforge", {"-o", "out.cd", "ui.dat"},
                                  [&](int argc, char **argv) { return forgeRun(argc, argv, answer.fp(), lines); });
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Overwrite?"), std::string::npos) << r.out;
  std::vector<uint8_t> img = ts::ReadFile(dir / "out.cd");
  ASSERT_GT(img.size(), rom.size());
  EXPECT_TRUE(std::equal(rom.begin(), rom.end(), img.begin()));
}

}  // namespace forge_inputs_test
