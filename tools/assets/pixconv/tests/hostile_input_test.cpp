/*
** Switches pixconv does not know, and pictures larger than any input may
** be: both end the run with status 1 and leave no output.
*/
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "picfixtures.h"
#include "pixconv/pcimage.h"
#include "../../ztx/tests/support/tooltest.h"
#include "testsupport/testsupport.h"

namespace hostile_input_test {

namespace {

using Bytes = std::vector<uint8_t>;

TEST(PixconvHostile, UnknownSwitchIsAUsageErrorAndConvertsNothing) {
  // Each line holds an unknown switch, or a switch with nothing after it ("-" alone, "-o" last),
  // placed before, between or after sources; in every case the usage text is printed and no
  // "Working with file" line appears, so argument checking finishes before any source is opened.
  const char *const lines[] = {"-f_bogus a.raw", "-nonsense a.raw", "a.raw -nonsense b.raw", "a.raw -", "a.raw -o"};
  for (const char *args : lines) {
    ts::TempDir d;
    ts::WriteFile(d / "a.raw", Bytes{1, 2, 3});
    ts::WriteFile(d / "b.raw", Bytes{4, 5, 6});
    int status = -1;
    std::string out = tt::Run("pixconv", d.path(), args, &status);
    EXPECT_EQ(status, 1) << args;
    EXPECT_NE(out.find("converter: <options> <sourcefile>"), std::string::npos) << args;
    EXPECT_EQ(out.find("Working with file"), std::string::npos) << args << out;
    // output.ycrcb is the name the conversion would take with no -o, so its absence shows nothing
    // was written.
    EXPECT_FALSE(std::filesystem::exists(d / "output.ycrcb")) << args;
  }
  ts::TempDir d;
  ts::WriteFile(d / "a.raw", Bytes{1, 2, 3});
  int status = -1;
  std::string out = tt::Run("pixconv", d.path(), "-f_bogus a.raw", &status);
  EXPECT_EQ(status, 1);
  // The first 30 characters pin the start of the message: the error names the offending switch in
  // quotes before anything else is printed.
  EXPECT_EQ(out.substr(0, 30), "Error: unknown option \"-f_bogu");
}

// The cases place the edge at 2^26 pixels in all (2^26 x 1 and 32768 x 2048 pass, one pixel more
// fails, and so does 8192 x 8193), while 32769 x 2 and 2 x 32769 fail although far smaller, so the
// total is not the only limit checked.
TEST(PixconvHostile, SizeLimitIsTheSameForEveryInput) {
  struct Case {
    uint64_t w, h;
    bool ok;
  } cases[] = {{1u << 26, 1, true},  {(1u << 26) + 1, 1, false}, {32768, 2048, true},
               {32769, 2, false},   {2, 32769, false},          {8192, 8193, false}};
  for (const Case &c : cases) {
    testing::internal::CaptureStdout();
    // Standard output is captured around the call because a refusal prints its message there; the
    // next check demands output exactly when the size is refused.
    EXPECT_EQ(pcCheckPixels(c.w, c.h), c.ok) << c.w << " x " << c.h;
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.empty(), c.ok) << out;
  }
}

TEST(PixconvHostile, HugeTimIsRefused) {
  /* A 4-bit TIM of 16384 x 8192 pixels: 64 MiB of data, 2^27 pixels. */
  ts::TempDir d;
  // TIM widths are counted in 16-bit units and a 4-bit TIM holds four pixels per unit, so 4096
  // units are 16384 pixels; the data is units x 2 x height = 4096 x 2 x 8192 bytes, the 64 MiB the
  // size check must refuse before use.
  const int32_t units = 4096, height = 8192;
  ts::WriteFile(d / "big.tim", fx::timFile(0, {}, 0, units, height, Bytes((size_t)units * 2 * height, 0x11)));
  int status = -1;
  std::string out = tt::Run("pixconv", d.path(), "-tim -f_rgba big.tim", &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("Error: picture of 16384 x 8192 pixels is too large"), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists(d / "output.ycrcb"));
}

TEST(PixconvHostile, WideTimAndTgaAreRefused) {
  ts::TempDir d;
  /* 4-bit, 65536 pixels wide, two rows */
  ts::WriteFile(d / "wide.tim", fx::timFile(0, {}, 0, 16384, 2, Bytes(16384 * 2 * 2, 0)));
  int status = -1;
  std::string out = tt::Run("pixconv", d.path(), "-tim -f_rgba wide.tim", &status);
  EXPECT_EQ(status, 1);
  // 16384 units of a 4-bit TIM are 16384 x 4 = 65536 pixels; the file holds the full data, so the
  // refusal comes from the size and not from a short file.
  EXPECT_NE(out.find("Error: picture of 65536 x 2 pixels is too large"), std::string::npos) << out;
  /* 16-bit TGA, 40000 x 2 */
  Bytes tga(18, 0);
  // The header is set by hand: byte 2 is the image type 2, bytes 12-13 the width 40000
  // little-endian, byte 14 the height 2 and byte 16 the depth 16; byte 0 stays 0, so there is no
  // id field.
  tga[2] = 2;
  tga[12] = 40000 & 0xFF;
  tga[13] = 40000 >> 8;
  tga[14] = 2;
  tga[16] = 16;
  // The pixel data is padded to the full 40000 x 2 x 2 bytes, so only the size rule can refuse
  // this TGA.
  tga.resize(18 + 40000 * 2 * 2, 0);
  ts::WriteFile(d / "wide.tga", tga);
  out = tt::Run("pixconv", d.path(), "-tga -f_rgba wide.tga", &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("Error: picture of 40000 x 2 pixels is too large"), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists(d / "output.ycrcb"));
}

}  // namespace

}  // namespace hostile_input_test
