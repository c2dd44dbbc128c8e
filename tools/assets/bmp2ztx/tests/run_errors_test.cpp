/*
** bmp2ztx errors that end the run: image-mode widths that the chosen
** depth cannot hold, and an output that cannot be created.
*/
#include <gtest/gtest.h>

#include <filesystem>

#include "../../pixconv/tests/picfixtures.h"
#include "../../ztx/tests/support/tooltest.h"

namespace run_errors_test {

namespace {

// Builds a w by h 24-bit picture of a single colour; the -ADAPT case below relies on there being
// one colour.
fx::BmpSpec Flat(int32_t w, int32_t h) {
  fx::BmpSpec s;
  s.width = w;
  s.height = h;
  s.depth = 24;
  s.rgba.assign((size_t)w * h, fx::Rgba{10, 200, 30, 0});
  return s;
}

// In image mode (-IMG) each forced depth needs the width to be a multiple of its own step, and
// 1020 pixels is the most that can be stored. A refused width must end the run with status 1 and
// leave no .ZTI file.
TEST(Bmp2ztxRunErrors, ImageWidthMustSuitTheDepth) {
  struct {
    const char *depth;
    int32_t width;
    const char *message;
  } cases[] = {
      {"-8", 12, "-Error: Width (12) must be a multiple of 8 in 8BIT mode\n"},
      {"-16", 6, "-Error: Width (6) must be a multiple of 4 in 16BIT mode\n"},
      {"-4", 30, "-Error: Width (30) must be a multiple of 16 in 4BIT mode\n"},
      {"-ADAPT", 40, "-Error: Width (40) must be a multiple of 16 in 4BIT mode\n"}, /* one colour: 4-bit */
      {"-16", 1024, "-Error: Width (1024) cannot be stored: it is above 1020 pixels\n"},
  };
  for (auto &c : cases) {
    ts::TempDir d;
    ts::WriteFile(d / "pic.bmp", fx::bmpFile(Flat(c.width, 8)));
    int status = -1;
    std::string out = tt::Run("bmp2ztx", d.path(), std::string("-IMG ") + c.depth + " pic", &status);
    // With the banner dropped, the whole remaining output must be just the read line followed by
    // the error.
    EXPECT_EQ(tt::AfterBanner(out), std::string("Reading file pic.BMP\n") + c.message) << c.depth;
    EXPECT_EQ(status, 1) << c.depth;
    EXPECT_FALSE(std::filesystem::exists(d / "pic.ZTI")) << c.depth;
  }
}

TEST(Bmp2ztxRunErrors, OutputThatCannotBeCreated) {
  ts::TempDir d;
  ts::WriteFile(d / "q.bmp", fx::bmpFile(Flat(16, 16)));
  std::filesystem::create_directory(d / "q.ZTX"); /* a folder in the way */
  int status = -1;
  // The input is written as q.bmp and named on the command line as q, yet the run reports it as
  // q.BMP.
  std::string out = tt::AfterBanner(tt::Run("bmp2ztx", d.path(), "q", &status));
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("Reading file q.BMP\n"), std::string::npos) << out;
  const std::string last = "File q.ZTX could not be created\n";
  ASSERT_GE(out.size(), last.size());
  EXPECT_EQ(out.substr(out.size() - last.size()), last) << out;
  // The failed run must leave the folder in the way standing.
  EXPECT_TRUE(std::filesystem::is_directory(d / "q.ZTX"));
}

}  // namespace

}  // namespace run_errors_test
