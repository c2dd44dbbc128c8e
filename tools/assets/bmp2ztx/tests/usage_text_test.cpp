/*
** bmp2ztx's usage text, byte for byte, with the default marks following
** the switches read before it.
*/
#include <gtest/gtest.h>

#include <string>

#include "../../ztx/tests/support/tooltest.h"

namespace usage_text_test {

namespace {

// Holds the usage defaults as shown. Each flag says whether its line carries the (default) mark;
// key and border are the text shown in parentheses.
struct Marks {
  bool ycrcb = false, nq = false, nm = false, adapt = true;
  int depth = 0; /* 4, 8, 16 or 0 */
  std::string key = "0,0,0 opaque";
  int mip = 64;
  std::string border = "0,0,0";
};

// Rebuilds the expected usage text from m. Exactly one of -YCRCB and -GRB carries the mark, and a
// depth line is marked only when depth equals it, so depth 0 marks none of them.
std::string Usage(const Marks &m) {
  auto mark = [](bool on) { return std::string(on ? "(default)\n" : "\n"); };
  return std::string(" Usage: BMP2ZTX [switches] <input filename>\n") + "  [Switches] :\n" +
         "\t-YCRCB     Convert texture to YCrCb mode " + mark(m.ycrcb) +
         "\t-GRB       Convert texture to GRB mode " + mark(!m.ycrcb) +
         "\t-4         Force texture to 4bit color depth " + mark(m.depth == 4) +
         "\t-8         Force texture to 8bit color depth " + mark(m.depth == 8) +
         "\t-16        Force texture to 16bit color depth " + mark(m.depth == 16) +
         "\t-ADAPT     Adaptive texture color depth " + mark(m.adapt) + "\t-IMG       Create Image\n" +
         "\t-NQ        No quantization " + mark(m.nq) + "\t-NM        No mipmap " + mark(m.nm) +
         "\t-T[r,g,b]  Set Color as Transparent (default " + m.key + ")\n" +
         "\t-M[x]      Mipmap till size x (default size " + std::to_string(m.mip) + " pixels)\n" +
         "\t-F         Flip Texture on Y\n" + "\t-CS[r,g,b] Set bg smooth border color to ... (default " +
         m.border + ")\n" + "\t-CA        Set bg smooth border color on average\n" +
         "\t-CM        Set bg smooth border color on most used\n";
}

TEST(Bmp2ztxUsage, DefaultsByteExact) {
  ts::TempDir d;
  int status = -1;
  // With no arguments the tool prints the usage with its default marks and exits with status 0.
  std::string out = tt::Run("bmp2ztx", d.path(), "", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(tt::AfterBanner(out), Usage(Marks{}));
}

TEST(Bmp2ztxUsage, MarksFollowTheSwitchesReadBeforeIt) {
  struct Case {
    const char *args;
    Marks m;
  };
  Marks a;
  a.ycrcb = true;
  a.nm = true;
  a.key = "1,2,3 transparent";
  a.mip = 3;
  a.border = "4,5,6";
  Marks b;
  // Forcing a depth with -16 turns the adaptive mark off.
  b.adapt = false;
  b.depth = 16;
  Marks c;
  c.adapt = false;
  c.nq = true;
  c.key = "9,0,0 transparent"; /* missing numbers keep their values */
  c.mip = 16;
  // Each case ends in an unknown switch (-Q, -Z, -X). That switch prints the usage with marks that
  // reflect the switches read before it, and ends the run with status 1.
  Case cases[] = {
      {"-ycrcb -T1,2,3 -NM -M3 -CS4,5,6 -Q", a},
      {"-16 -Z", b},
      {"-NQ -T9 -M16 -X q", c},
  };
  for (const Case &k : cases) {
    ts::TempDir d;
    int status = -1;
    std::string out = tt::Run("bmp2ztx", d.path(), k.args, &status);
    EXPECT_EQ(tt::AfterBanner(out), Usage(k.m)) << k.args;
    EXPECT_EQ(status, 1) << k.args;
  }
}

}  // namespace

}  // namespace usage_text_test
