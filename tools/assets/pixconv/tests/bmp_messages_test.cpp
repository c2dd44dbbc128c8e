/*
** pixconv's messages for BMP sources it refuses and for an output it
** cannot create; each failing source ends the run with status 1.
*/
#include <gtest/gtest.h>

#include <filesystem>

#include "picfixtures.h"
#include "platform/byteorder.h"
#include "../../ztx/tests/support/tooltest.h"

namespace bmp_messages_test {

namespace {

using Bytes = std::vector<uint8_t>;

// Builds an 8 x 4 picture of 8 bits with a 4-entry palette and all 32 indexes set to 2; the
// compression argument alone decides whether fx::bmpFile writes plain rows or RLE8 runs, so both
// cases share one picture.
fx::BmpSpec Indexed(fx::BmpCompression c) {
  fx::BmpSpec s;
  s.width = 8;
  s.height = 4;
  s.depth = 8;
  s.compression = c;
  s.palette.assign(4, fx::Rgba{1, 2, 3, 0});
  s.index.assign(32, 2);
  return s;
}

TEST(PixconvBmpMessages, RefusedSourcesNameTheirFault) {
  Bytes notBmp = fx::bmpFile(Indexed(fx::BMP_PLAIN));
  // Only the first byte of the 'B','M' magic is changed and the rest of the file stays valid, so
  // the refusal can come only from the magic check.
  notBmp[0] = 'X';
  struct {
    const char *what;
    Bytes file;
    const char *message;
  } cases[] = {
      {"run-length coded", fx::bmpFile(Indexed(fx::BMP_RLE8)),
       "Compresed BMP files are not supported.  Please convert to uncompressed first!\n"},
      {"no BM magic", notBmp, "Error: file is not a recognized BMP format!\n"},
  };
  for (auto &c : cases) {
    ts::TempDir d;
    ts::WriteFile(d / "in.bmp", c.file);
    int status = -1;
    std::string out = tt::Run("pixconv", d.path(), "-bmp -f_rgb -o out.rgb in.bmp", &status);
    // The "Working with file" line comes before each refusal, so the source is named before its
    // header is judged; 7 is the format number printed for -f_rgb.
    EXPECT_EQ(out, std::string("Working with file: in.bmp, outputformat = 7\n") + c.message) << c.what;
    EXPECT_EQ(status, 1) << c.what;
    EXPECT_FALSE(std::filesystem::exists(d / "out.rgb")) << c.what;
  }
}

TEST(PixconvBmpMessages, OutputThatCannotBeCreated) {
  ts::TempDir d;
  ts::WriteFile(d / "in.bmp", fx::bmpFile(Indexed(fx::BMP_PLAIN)));
  // A directory already holds the output name, so opening out.rgb for writing has to fail even
  // though the source is good.
  std::filesystem::create_directory(d / "od");
  int status = -1;
  std::string out = tt::Run("pixconv", d.path(), "-bmp -f_rgb -o od in.bmp", &status);
  EXPECT_NE(out.find("Error creating od for output\n"), std::string::npos) << out;
  EXPECT_EQ(status, 1);
  // The source still equals a fresh fx::bmpFile of the same spec, so the failed output left it
  // byte for byte as written.
  EXPECT_EQ(ts::ReadFile(d / "in.bmp"), fx::bmpFile(Indexed(fx::BMP_PLAIN)));
}

}  // namespace

}  // namespace bmp_messages_test
