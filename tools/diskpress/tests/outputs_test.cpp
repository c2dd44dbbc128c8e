/*
** diskpress writes its directory last, over the image's start: an output
** that cannot seek (standard output as a pipe) still receives the whole
** image, the same bytes a file gets.
*/
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "testsupport/latereader.h"
#include "testsupport/privatedev.h"
#include "testsupport/soleoutput.h"
#include "testsupport/testsupport.h"
#include "testsupport/stdoutfail.h"

namespace diskpress_outputs_test {

TEST(DiskpressOutputs, AnImageThroughAPipeIsTheImageOfAFile) {
  ts::TempDir dir;
  std::filesystem::create_directory(dir / "files");
  ts::WriteFile(dir / "files" / "a.bin", std::string(3000, 'a'));
  ts::WriteFile(dir / "files" / "b.txt", std::string("bee"));
  std::string prog = ts::BuiltProgram("tools/diskpress/diskpress").string();
  std::string in = "cd '" + dir.path().string() + "' && ";
  int status = -1;
  std::string said = ts::RunCommand(in + "'" + prog + "' -q -z -o file.img files", &status);
  ASSERT_EQ(status, 0) << said;
  /* /dev/stdout is the system's own: only a /dev of the test's own may be
  ** at stake if the writer regresses. */
  bool isolated = ts::WithPrivateDev([&] {
    said = ts::RunCommand(in + "{ '" + prog + "' -q -z -o /dev/stdout files; echo $? >rc; } | cat >piped.img", &status);
  });
  if (!isolated) GTEST_SKIP() << ts::kNoPrivateDev;
  std::vector<uint8_t> rc = ts::ReadFile(dir / "rc");
  EXPECT_EQ(std::string(rc.begin(), rc.end()), "0\n") << said;
  EXPECT_TRUE(ts::ReadFile(dir / "piped.img") == ts::ReadFile(dir / "file.img"));
}

/* A FIFO whose reader comes a second late is waited for, and gets the
** image a file gets, its directory included. */
TEST(DiskpressOutputs, AFifoReadLateGetsTheImageOfAFile) {
  std::string prog = "'" + ts::BuiltProgram("tools/diskpress/diskpress").string() + "'";
  ts::CheckLateReader({"diskpress",
                       [](const std::filesystem::path &d) {
                         std::filesystem::create_directory(d / "files");
                         ts::WriteFile(d / "files" / "a.bin", std::string(3000, 'a'));
                         ts::WriteFile(d / "files" / "b.txt", std::string("bee"));
                       },
                       prog + " -q -z -o {OUT} files", ""});
}

/* Without -q the listing is printed: on standard error when standard
** output is the image. */
TEST(DiskpressOutputs, StandardOutputCarriesTheImageAlone) {
  std::string prog = "'" + ts::BuiltProgram("tools/diskpress/diskpress").string() + "'";
  ts::CheckSoleOutput({"diskpress",
                       [](const std::filesystem::path &d) {
                         std::filesystem::create_directory(d / "small");
                         ts::WriteFile(d / "small" / "f1", std::string("abcdef"));
                       },
                       prog + " -z -o {OUT} small", "loading 'small'\nPartition 'main'"});
}

/* The listing on a standard output that cannot be written: status 1.  A
** listing longer than the stream's buffer is written out while the image
** is open, so with standard output closed the image must not have taken
** its descriptor. */
TEST(DiskpressOutputs, StandardOutputThatCannotBeWrittenFailsTheRun) {
  std::string prog = "'" + ts::BuiltProgram("tools/diskpress/diskpress").string() + "'";
  ts::CheckStdoutFailure({"diskpress",
                          [](const std::filesystem::path &d) {
                            std::filesystem::create_directory(d / "small");
                            for (int i = 0; i < 400; i++)
                              ts::WriteFile(d / "small" / ("file_with_a_longish_name_" + std::to_string(i)),
                                            std::to_string(i));
                          },
                          prog + " -z -o image.dat small", "image.dat"});
}

}  // namespace diskpress_outputs_test
