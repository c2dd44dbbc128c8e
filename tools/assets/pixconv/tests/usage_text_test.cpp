/*
** pixconv's usage text, byte for byte, and when it is printed.
*/
#include <gtest/gtest.h>

#include <string>

#include "../../ztx/tests/support/tooltest.h"

namespace usage_text_test {

namespace {

// Builds the expected output from the same sequence of lines as the program's text. Every blank
// line and doubled line end (a "\n" entry followed by a heading that starts with "\n") must stay,
// because the tests compare byte for byte and one missing character fails them.
std::string Usage() {
  // A function-local static array, built once; each entry is one output line or a blank-line
  // spacer.
  static const char *const lines[] = {
      "converter: <options> <sourcefile> [<options> <sourcefile>]\n",
      "This program converts raw RGB files to various Tavo-compatible formats\n",
      "WARNING: NOT ALL OPTIONS HAVE BEEN EXTENSIVELY TESTED!\n",
      "\nAvailable commandline options are:\n",
      "\nInput File Format:\n",
      "-raw = Raw RGB or GRB pixel data (default input format)\n",
      "-bmp = Windows BMP image file\n",
      "-tim = PlayStation TIM (Texture IMage)\n",
      "\n",
      "\nSource pixel format options for raw RGB/GRB source files:\n",
      "-a0 = Source file has no alpha channel\n",
      "-a1 = Source file has alpha channel, byte ordering is ALPHA-RGB\n",
      "-a2 = Source file has alpha channel, byte ordering is RGB-ALPHA\n",
      "-rgb = Source file pixels are ordered RED-GREEN-BLUE\n",
      "-bgr = Source file pixels are ordered BLUE-GREEN-RED\n",
      "-grb = Source file pixels are ordered GREEN-BLUE-RED\n",
      "\n",
      "\nSpecial Options:\n",
      "-vflip = Flip image vertically (only for BMP source images)\n",
      "\n",
      "\nOutput file format options:\n",
      "-f_e888alpha = YCrCb 32 bits/pixel,  (8 Y, 8 Cr, 8 Cb, 8 Alpha)\n",
      "-f_e888alphaZ = YCrCb 64 bits/pixel, (8 Y, 8 Cr, 8 Cb, 8 Alpha, 32 Z-buffer)\n",
      "\n",
      "-f_e655 = YCrCb 16 bits/pixel        (6 Y, 5 Cr, 5 Cb)\n",
      "-f_e655Z = YCrCb 32 bits/pixel       (6 Y, 5 Cr, 5 Cb, 16 Z-buffer)\n",
      "-f_eRGBAlpha1555 = RGB 15 bits/pixel (5 R,  5 B, 5 G, 1 Alpha)\n",
      "-f_eGRB655 = RGB 15 bits/pixel       (5 G,  5 R, 5 B)\n",
      "\n",
      "-f_GRB = GRB 24 bits/pixel           (8 G,  8 R, 8 B)\n",
      "-f_RGB = RGB 24 bits/pixel           (8 R,  8 G, 8 B)\n",
      "-f_GRBA = GRB-Alpha 32 bits/pixel    (8 G,  8 R, 8 B, 8 Alpha)\n",
      "-f_RGBA = RGB-Alpha 32 bits/pixel    (8 R,  8 G, 8 B, 8 Alpha)\n",
      "\n",
      "-f_BMP = Windows BMP file (24-bits/pixel)\n",
      "-f_BMPA = Windows BMP file with Alpha Channel (32-bits/pixel)\n",
      "\n",
      "-f_ZTX = TRILOX texture file (RGB) format (NOT YET TESTED)\n",
      "-f_ZTX_YCC = TRILOX texture file (YCrCb) format (NOT YET TESTED)\n",
      "\n",
      "\n-o outfilename = Specify that 'outfilename' is the file to be created\n",
      "\n",
      "Default settings are equivalent to: -raw -a0 -rgb -f_e888alpha\n\n",
      "\n",
      "When each source filename is specified, it will be processed using the\n",
      "commandline options which have been specified up to that point.  Options\n",
      "specified after the source filename will not have any effect on that\n",
      "particular file, but they will affect additional input files specified later.\n",
      "This allows multiple files to be processed at once.\n",
  };
  // Joined in array order with nothing added between entries, so every line end comes from the
  // entries themselves.
  std::string s;
  for (const char *l : lines) s += l;
  return s;
}

// With no arguments the program prints the usage and nothing else, and that run counts as a
// success.
TEST(PixconvUsage, WithoutArgumentsTheTextIsByteExact) {
  ts::TempDir d;
  // Starts at -1, so the status check below fails unless Run stores a status.
  int status = -1;
  // The empty third argument means no command-line arguments; the returned text is compared whole
  // against Usage().
  std::string out = tt::Run("pixconv", d.path(), "", &status);
  EXPECT_EQ(out, Usage());
  EXPECT_EQ(status, 0);
}

// Asking for help with -? gives the same text and status 0, while an unknown switch gives status
// 1.
TEST(PixconvUsage, QuestionMarkPrintsItUnknownSwitchEndsTheRun) {
  ts::TempDir d;
  int status = -1;
  EXPECT_EQ(tt::Run("pixconv", d.path(), "'-?'", &status), Usage());
  EXPECT_EQ(status, 0);
  /* An unknown switch is a usage error: nothing after it is read. */
  EXPECT_EQ(tt::Run("pixconv", d.path(), "-zz -v", &status), "Error: unknown option \"-zz\"\n" + Usage());
  // Status 1 marks the usage error. The output holds the error line and then the full usage, and
  // nothing comes from -v, which is never read.
  EXPECT_EQ(status, 1);
}

}  // namespace

}  // namespace usage_text_test
