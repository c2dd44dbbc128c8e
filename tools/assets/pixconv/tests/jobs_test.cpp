/*
** pixconv runs of several jobs, each with its own -o: two outputs that
** are one file, however named, are refused before anything is written,
** and one job that writes standard output leaves that stream to its
** conversion alone.
*/
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "picfixtures.h"
#include "../../ztx/tests/support/tooltest.h"
#include "testsupport/privatedev.h"
#include "testsupport/testsupport.h"

namespace pixconv_jobs_test {

namespace fs = std::filesystem;

namespace {

/* An 8 x 4 picture of 8 bits whose every pixel is `index`. */
std::vector<uint8_t> Flat(uint8_t index) {
  fx::BmpSpec s;
  s.width = 8;
  s.height = 4;
  s.depth = 8;
  s.palette = {fx::Rgba{10, 20, 30, 0}, fx::Rgba{200, 100, 50, 0}};
  s.index.assign(32, index);
  return fx::bmpFile(s);
}

std::string Text(const fs::path &p) {
  if (!fs::exists(p)) return "<missing>";
  std::vector<uint8_t> b = ts::ReadFile(p);
  return std::string(b.begin(), b.end());
}

}  // namespace

/* m2 is a second mount point of m1: m1/x.rgb and m2/x.rgb are one file,
** missing or there, and the run is refused with nothing written. */
TEST(PixconvJobs, OneFolderThroughTwoMountPointsIsOneOutput) {
  ts::TempDir dir;
  fs::create_directory(dir / "m1");
  fs::create_directory(dir / "m2");
  ts::WriteFile(dir / "a.bmp", Flat(0));
  ts::WriteFile(dir / "b.bmp", Flat(1));
  bool isolated = ts::InPrivateMounts([&] {
    ASSERT_EQ(mount((dir / "m1").c_str(), (dir / "m2").c_str(), nullptr, MS_BIND, nullptr), 0) << strerror(errno);
    for (bool exists : {false, true}) {
      SCOPED_TRACE(exists ? "x.rgb there" : "x.rgb not there yet");
      if (exists) ts::WriteFile(dir / "m1/x.rgb", std::string("old"));
      int status = -1;
      std::string said = tt::Run("pixconv", dir.path(), "-bmp -f_RGB -o m1/x.rgb a.bmp -o m2/x.rgb b.bmp", &status);
      EXPECT_EQ(status, 1) << said;
      EXPECT_NE(said.find("Error: two source files would be written to m2/x.rgb"), std::string::npos) << said;
      EXPECT_EQ(said.find("Working with file"), std::string::npos) << said;
      EXPECT_EQ(tt::Entries(dir / "m1"), exists ? std::vector<std::string>{"x.rgb"} : std::vector<std::string>{});
      if (exists) {
        EXPECT_EQ(Text(dir / "m1/x.rgb"), "old");
      }
    }
  });
  if (!isolated) GTEST_SKIP() << ts::kNoPrivateDev;
}

/* `pixconv -o /dev/stdout a.bmp -o b.out b.bmp > got`: both jobs' lines
** go to standard error, `got` holds a.bmp's conversion alone and b.out
** b.bmp's.  /dev/stdout is named itself, in a /dev of the test's own. */
TEST(PixconvJobs, AJobOnStandardOutputLeavesItToItsConversionAlone) {
  ts::TempDir dir;
  ts::WriteFile(dir / "a.bmp", Flat(0));
  ts::WriteFile(dir / "b.bmp", Flat(1));
  int status = -1;
  std::string said = tt::Run("pixconv", dir.path(), "-bmp -f_RGB -o a.want a.bmp -o b.want b.bmp", &status);
  ASSERT_EQ(status, 0) << said;
  std::string a = Text(dir / "a.want"), b = Text(dir / "b.want");
  ASSERT_NE(a, b);
  bool isolated = ts::WithPrivateDev([&] {
    tt::Run("pixconv", dir.path(),
            "-bmp -f_RGB -o /dev/stdout a.bmp -o b.out b.bmp >got 2>err; echo $? >rc", &status);
    EXPECT_EQ(Text(dir / "rc"), "0\n");
    EXPECT_TRUE(Text(dir / "got") == a) << Text(dir / "got").size() << " bytes, not the " << a.size()
                                       << " of a.bmp's conversion";
    EXPECT_TRUE(Text(dir / "b.out") == b);
    std::string err = Text(dir / "err");
    EXPECT_NE(err.find("Working with file: a.bmp"), std::string::npos) << err;
    EXPECT_NE(err.find("Working with file: b.bmp"), std::string::npos) << err;
    EXPECT_TRUE(fs::is_symlink("/dev/stdout"));
  });
  if (!isolated) GTEST_SKIP() << ts::kNoPrivateDev;
}

}  // namespace pixconv_jobs_test
