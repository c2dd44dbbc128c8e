/*
** bmp2ztx when a working buffer cannot be had: each buffer has a message
** of its own, the run ends there with status 1 and no output is left.
*/
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "../../pixconv/tests/picfixtures.h"
#include "../../ztx/tests/support/tooltest.h"
#include "bmp2ztx/bmp2ztx.h"
#include "texenc/texenc.h"

namespace memory_test {

namespace {

/* A 16 x 16 picture of 24 colours, 24-bit or 8-bit indexed. */
fx::BmpSpec Picture(int32_t depth) {
  fx::BmpSpec s;
  s.width = s.height = 16;
  s.depth = depth;
  for (int i = 0; i < 24; i++) s.palette.push_back(fx::Rgba{(uint8_t)(10 * i), (uint8_t)(200 - 5 * i), 30, 0});
  for (int i = 0; i < 256; i++) {
    s.index.push_back((uint8_t)(i % 24));
    s.rgba.push_back(s.palette[(size_t)(i % 24)]);
  }
  if (depth == 24) s.palette.clear();
  return s;
}

TEST(Bmp2ztxMemory, EachBufferNamesItself) {
  const int none = -1;
  struct Case {
    int tex, own;  /* the buffer that fails: the encoder's or bmp2ztx's own */
    int32_t depth;
    const char *switches;
    std::string last;  /* the output's last lines */
  } cases[] = {
      {TEX_BUFFER_ADAPT_BITS, none, 24, "", "M_ADAPT: aBitmapBits buffer could not be allocated\n"},
      {TEX_BUFFER_ADAPT_BITS, none, 8, "", "M_ADAPT: aBitmapBits16 buffer could not be allocated\n"},
      {TEX_BUFFER_ADAPT_COLORS, none, 24, "", "M_ADAPT: Color buffer could not be allocated\n"},
      {TEX_BUFFER_PALETTE, none, 24, "-8", "TBuffer could not be allocated\n"},
      {TEX_BUFFER_MIPMAP, none, 24, "-16", "mipmap memory buffer could not be allocated\n"},
      {none, B2Z_BUFFER_NAMES, 24, "", "-Error : Filename Buffer could not be allocated!\n"},
      {none, B2Z_BUFFER_PIXELS, 24, "", "Memory allocation error \nRead bmp buffer needs 768 bytes\n"},
      {none, B2Z_BUFFER_PIXELS, 8, "", "Memory allocation error \nRead bmp buffer needs 256 bytes\n"},
      {none, B2Z_BUFFER_WORKING, 24, "", "Memory allocation error \nGresk buffer needs 1024 bytes\n"},
      {none, B2Z_BUFFER_WORKING, 8, "", "m16_8 memory allocation error\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.last);
    ts::TempDir d;
    ts::WriteFile(d / "pic.bmp", fx::bmpFile(Picture(c.depth)));
    ts::InDir in(d.path());
    std::unique_ptr<TexScopedAllocFailure> texFail;
    std::unique_ptr<B2zScopedAllocFailure> ownFail;
    if (c.tex != none) texFail = std::make_unique<TexScopedAllocFailure>((TexBuffer)c.tex);
    if (c.own != none) ownFail = std::make_unique<B2zScopedAllocFailure>((B2zBuffer)c.own);
    std::vector<std::string> args;
    if (*c.switches) args.push_back(c.switches);
    args.push_back("pic");
    ts::MainResult r = ts::CallMain("bmp2ztx", args, b2zMain);
    EXPECT_EQ(r.status, 1);
    ASSERT_GE(r.out.size(), c.last.size()) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - c.last.size()), c.last) << r.out;
    EXPECT_EQ(tt::Entries(d.path()), std::vector<std::string>{"pic.bmp"});
  }
}

/* Without a failure the same pictures convert: the messages above come
** from the failures alone. */
TEST(Bmp2ztxMemory, ThePicturesConvertWhenMemoryIsThere) {
  for (int32_t depth : {8, 24}) {
    ts::TempDir d;
    ts::WriteFile(d / "pic.bmp", fx::bmpFile(Picture(depth)));
    ts::InDir in(d.path());
    ts::MainResult r = ts::CallMain("bmp2ztx", {"pic"}, b2zMain);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(std::filesystem::exists(d / "pic.ZTX")) << depth;
  }
}

}  // namespace

}  // namespace memory_test
