/*
 * Runs the built pixconv in a temporary folder on BMP, TGA and TIM files made by the picfixtures
 * writers, or on raw bytes, and checks the printed lines, the exit status and the bytes written.
 * The pixconv helper passes the arguments to tt::Run and returns the text with the status in a
 * Ran; with no -o the conversion goes to output.ycrcb, which most tests read back. Expected bytes
 * are either spelled out or built from the same pictures by rgbaBytes, so a swapped row, pixel or
 * channel shows as a mismatch.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "picfixtures.h"
#include "../../ztx/tests/support/tooltest.h"
#include "platform/byteorder.h"
#include "testsupport/testsupport.h"

namespace pixconv_test {

namespace {

using fx::Rgba;
using Bytes = std::vector<uint8_t>;

struct Ran {
  std::string out;
  int status;
};

/* Runs pixconv in dir with the given arguments. */
Ran pixconv(const ts::TempDir &dir, const std::string &args) {
  Ran r;
  r.out = tt::Run("pixconv", dir.path(), args, &r.status);
  return r;
}

std::vector<Rgba> flat(int n, Rgba c) { return std::vector<Rgba>(n, c); }

fx::BmpSpec bmp24(int w, int h, const std::vector<Rgba> &px) {
  fx::BmpSpec s;
  s.width = w;
  s.height = h;
  s.depth = 24;
  s.rgba = px;
  return s;
}

/* A 4x2 picture of eight different colours, top row first. */
std::vector<Rgba> eight() {
  std::vector<Rgba> v;
  // Every pixel differs in each of r, g and b, and alpha equals the pixel's position 0 to 7, so
  // any exchange of rows, pixels or channels changes the bytes.
  for (int i = 0; i < 8; i++) v.push_back({(uint8_t)(10 * i), (uint8_t)(100 + i), (uint8_t)(200 - i), (uint8_t)i});
  return v;
}

Bytes rgbaBytes(const std::vector<Rgba> &px, bool withAlpha) {
  Bytes b;
  for (const Rgba &c : px) {
    b.push_back(c.r);
    b.push_back(c.g);
    b.push_back(c.b);
    // Without alpha the fourth byte is 0, the value pixconv writes when a source has no alpha
    // channel.
    b.push_back(withAlpha ? c.a : 0);
  }
  return b;
}

TEST(Pixconv, WhiteBmpInE655AndE888Alpha) {
  ts::TempDir d;
  ts::WriteFile(d / "white.bmp", fx::bmpFile(bmp24(4, 4, flat(16, {255, 255, 255, 0}))));
  Ran r = pixconv(d, "-bmp -f_e655 white.bmp");
  ASSERT_EQ(r.status, 0) << r.out;
  // 2 is the format number printed for -f_e655, as FormatSwitchesMatchByPrefixInOrder also shows.
  EXPECT_EQ(r.out, "Working with file: white.bmp, outputformat = 2\n");
  Bytes out = ts::ReadFile(d / "output.ycrcb");
  ASSERT_EQ(out.size(), 32u);
  // Each big-endian word holds white's Y 235 as 59 in bits 10-15 and Cr and Cb 128 as 16 each, two
  // bytes per pixel for 16 pixels.
  for (int i = 0; i < 16; i++) EXPECT_EQ(bo_get_be16(&out[2 * i]), 59 << 10 | 16 << 5 | 16);
  r = pixconv(d, "-bmp -f_e888alpha white.bmp");
  ASSERT_EQ(r.status, 0);
  out = ts::ReadFile(d / "output.ycrcb");
  ASSERT_EQ(out.size(), 64u);
  // Four bytes per pixel, Y, Cr, Cb, alpha: 0xEB is 235, 0x80 is 128, and alpha is 0 since a
  // 24-bit BMP has none.
  for (int i = 0; i < 16; i++) EXPECT_EQ(bo_get_be32(&out[4 * i]), 0xEB808000u);
}

TEST(Pixconv, RawInputWithAndWithoutAlpha) {
  ts::TempDir d;
  // Ten bytes make whole pixels plus a remainder: three pixels of three bytes or two of four, and
  // the bytes left over are dropped in every case below.
  ts::WriteFile(d / "a.raw", Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  struct Case {
    const char *args;
    Bytes want;
  } cases[] = {
    {"-a0 -f_rgba a.raw", {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0}},
    {"-a1 -f_rgba a.raw", {2, 3, 4, 1, 6, 7, 8, 5}},
    {"-a2 -f_rgba a.raw", {1, 2, 3, 4, 5, 6, 7, 8}},
    {"-bgr -f_rgb a.raw", {3, 2, 1, 6, 5, 4, 9, 8, 7}},
    {"-grb -f_rgb a.raw", {2, 1, 3, 5, 4, 6, 8, 7, 9}},
    {"-a2 -f_grba a.raw", {2, 1, 3, 4, 6, 5, 7, 8}},
    {"-a2 -f_e888alphaz a.raw", {}},
    {"-a2 -f_ergbalpha1555 a.raw", {0x80, 0x00, 0x80, 0x00}},
    {"-a0 -f_ergbalpha1555 b.raw", {0x04, 0x5F}},
    {"-a0 -f_egrb655 b.raw", {0x04, 0x5F}},
    {"-a0 -f_grb b.raw", {0x10, 0xF8, 0x08}},
  };
  // b.raw is one pixel (248, 16, 8) used only by the last three cases.
  ts::WriteFile(d / "b.raw", Bytes{0xF8, 0x10, 0x08});
  // Each pixel splits as: -a1 takes alpha first ({1,2,3,4} gives rgba 2,3,4,1), -a2 takes it last;
  // for ergbalpha1555 colours under 8 shift to 0 and a non-zero alpha sets bit 15 (0x8000), while
  // b.raw packs red 31 in bits 0-4, green 2 in 5-9 and blue 1 in 10-14, 0x045F.
  for (const Case &c : cases) {
    Ran r = pixconv(d, c.args);
    ASSERT_EQ(r.status, 0) << c.args << r.out;
    Bytes out = ts::ReadFile(d / "output.ycrcb");
    // An empty want marks the -f_e888alphaz case, judged by its 16-byte size and two fields
    // instead of whole bytes.
    if (c.want.empty()) {
      ASSERT_EQ(out.size(), 16u) << c.args;
      EXPECT_EQ(out[3], 4);
      EXPECT_EQ(bo_get_be32(&out[4]), 0u);
    } else {
      EXPECT_EQ(out, c.want) << c.args;
    }
  }
}

TEST(Pixconv, FormatSwitchesMatchByPrefixInOrder) {
  ts::TempDir d;
  ts::WriteFile(d / "a.raw", Bytes{255, 255, 255});
  struct Case {
    const char *sw;
    int id;
    size_t bytes;
  } cases[] = {{"-F_RGB", 7, 3}, {"-f_rgbx", 7, 3}, {"-f_e655z", 3, 4}, {"-f_e655", 2, 2},
               {"-f_egrb655", 5, 2}, {"/f_grba", 8, 4}, {"-f_e888alphaZ", 1, 8}};
  // Switches are matched by prefix against a fixed order and without regard to case, so "-f_rgbx"
  // still means rgb, "-f_e655z" meets its own entry before plain e655, and "/f_grba" shows the
  // slash form; one white pixel gives 3, 4, 2, 2, 4 and 8 bytes.
  for (const Case &c : cases) {
    Ran r = pixconv(d, std::string(c.sw) + " a.raw");
    EXPECT_EQ(r.status, 0) << c.sw;
    EXPECT_EQ(r.out, "Working with file: a.raw, outputformat = " + std::to_string(c.id) + "\n") << c.sw;
    EXPECT_EQ(ts::ReadFile(d / "output.ycrcb").size(), c.bytes) << c.sw;
  }
}

TEST(Pixconv, EachSourceUsesTheSwitchesBeforeIt) {
  ts::TempDir d;
  ts::WriteFile(d / "a.raw", Bytes{0, 0, 0});
  ts::WriteFile(d / "b.raw", Bytes{255, 255, 255});
  // "-ob.out" shows the name may be joined to -o; a.raw comes before -f_e655, so it gets format 0.
  Ran r = pixconv(d, "-o a.out a.raw -f_e655 -ob.out b.raw");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Working with file: a.raw, outputformat = 0\nWorking with file: b.raw, outputformat = 2\n");
  // Format 0 writes black as Y 16, Cr 128, Cb 128 and alpha 0; b.raw's white in e655 is 59 << 10 |
  // 16 << 5 | 16 = 0xEE10.
  EXPECT_EQ(ts::ReadFile(d / "a.out"), (Bytes{16, 128, 128, 0}));
  EXPECT_EQ(ts::ReadFile(d / "b.out"), (Bytes{0xEE, 0x10}));
}

TEST(Pixconv, TwoSourcesToOneOutputAreRefusedBeforeAnyIsWritten) {
  ts::TempDir d;
  ts::WriteFile(d / "a.raw", Bytes{0, 0, 0});
  ts::WriteFile(d / "b.raw", Bytes{255, 255, 255});
  /* y.rgb leads to x.rgb, which the run would write first. */
  std::filesystem::create_symlink("x.rgb", d / "y.rgb");
  /* Without a second -o both would go to output.ycrcb, the second over
  ** the first; the shell's expansion of *.raw is the same run. */
  for (const char *args : {"a.raw -f_e655 b.raw", "*.raw", "-o same a.raw b.raw", "a.raw a.raw", "'*.RAW'",
                           "-o x.rgb a.raw -o y.rgb b.raw"}) {
    // "a.raw a.raw" names one source twice, and the quoted '*.RAW' reaches pixconv unexpanded yet
    // is still refused as two sources, so its own wildcard match finds both lower-case files.
    Ran r = pixconv(d, args);
    EXPECT_EQ(r.status, 1) << args;
    EXPECT_NE(r.out.find("Error: two source files would be written to "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Working with file"), std::string::npos) << r.out;
    // Only the three files made above remain and y.rgb is still a link, so the refusal came before
    // any output was opened, x.rgb through the link included.
    EXPECT_EQ(tt::Entries(d.path()), (std::vector<std::string>{"a.raw", "b.raw", "y.rgb"})) << args;
    EXPECT_TRUE(std::filesystem::is_symlink(d / "y.rgb")) << args;
  }
}

TEST(Pixconv, OutputNamingAnotherSourceIsRefused) {
  ts::TempDir d;
  ts::WriteFile(d / "a.raw", Bytes{0, 0, 0});
  ts::WriteFile(d / "b.raw", Bytes{255, 255, 255});
  // b.raw would be overwritten by a.raw's output before b.raw itself is read, so the run is
  // refused although b.raw's own output goes elsewhere.
  Ran r = pixconv(d, "-o b.raw a.raw -o c.out b.raw");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Error: output file b.raw is one of the source files\n"), std::string::npos) << r.out;
  EXPECT_EQ(ts::ReadFile(d / "b.raw"), (Bytes{255, 255, 255}));
  EXPECT_EQ(tt::Entries(d.path()), (std::vector<std::string>{"a.raw", "b.raw"}));
}

TEST(Pixconv, ByteOrderAndAlphaSwitchesOnlyForRaw) {
  ts::TempDir d;
  ts::WriteFile(d / "a.raw", Bytes{1, 2, 3});
  // Switches are judged against the input format in force when they appear: -bgr and -a1 follow
  // -bmp, so each prints its warning and is dropped, and the later -raw leaves a.raw read in plain
  // order, 1, 2, 3.
  Ran r = pixconv(d, "-bmp -bgr -a1 -raw -f_rgb a.raw");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "Error: \"-bgr\" option specified.\nByte ordering can only be changed for RAW source files\n"
            "Error: \"-a1\" option specified.\nAlpha channel position only be changed for RAW source files\n"
            "Working with file: a.raw, outputformat = 7\n");
  EXPECT_EQ(ts::ReadFile(d / "output.ycrcb"), (Bytes{1, 2, 3}));
}

TEST(Pixconv, BmpToZtx) {
  ts::TempDir d;
  fx::BmpSpec s;
  s.width = 8;
  s.height = 4;
  s.depth = 8;
  for (int i = 0; i < 32; i++) s.index.push_back((uint8_t)(i % 5));
  for (int k = 0; k < 5; k++) s.palette.push_back({(uint8_t)(k * 50), 255, 0, 0});
  ts::WriteFile(d / "p8.bmp", fx::bmpFile(s));
  Ran r = pixconv(d, "-bmp -f_ztx -o p8.ztx p8.bmp");
  ASSERT_EQ(r.status, 0) << r.out;
  Bytes z = ts::ReadFile(d / "p8.ztx");
  // The size tallies 32 index bytes from offset 32, a palette count at 64 and five 2-byte palette
  // entries from 72, 82 bytes in all.
  ASSERT_EQ(z.size(), 24u + 8 + 32 + 8 + 10);
  EXPECT_EQ(bo_get_be16(&z[4]), 1);
  EXPECT_EQ(bo_get_be16(&z[6]), 1);
  EXPECT_EQ(bo_get_be16(&z[8]), 1);
  EXPECT_EQ(z[12], 3);
  EXPECT_EQ(z[13], 1);
  EXPECT_EQ(z[14], 2);
  EXPECT_EQ(z[15], 1);
  EXPECT_EQ(bo_get_be32(&z[16]), 24u);
  EXPECT_EQ(bo_get_be32(&z[20]), 32u + 32);
  /* Rows kept top first: the BMP's top row is index row 0. */
  for (int i = 0; i < 32; i++) EXPECT_EQ(z[32 + i], i % 5);
  EXPECT_EQ(bo_get_be32(&z[64]), 5u);
  // Palette entry 1 is (50, 255, 0): green's top six bits go to bit 10 and red's top five to bit
  // 5, blue adds nothing.
  EXPECT_EQ(bo_get_be16(&z[72 + 2]), (255 >> 2) << 10 | (50 >> 3) << 5);

  s.depth = 24;
  s.rgba = flat(32, {255, 255, 255, 0});
  s.palette.clear();
  ts::WriteFile(d / "p24.bmp", fx::bmpFile(s));
  r = pixconv(d, "-bmp -f_ztx_ycc -o p24.ztx p24.bmp");
  ASSERT_EQ(r.status, 0) << r.out;
  z = ts::ReadFile(d / "p24.ztx");
  // The 24-bit source gives no palette (the fields at 8 and 20 are 0) and two bytes per pixel, 32
  // x 2 = 64 after a 32-byte header.
  ASSERT_EQ(z.size(), 32u + 64);
  EXPECT_EQ(z[12], 2 | 1 << 3);
  EXPECT_EQ(bo_get_be16(&z[8]), 0);
  EXPECT_EQ(bo_get_be32(&z[20]), 0u);
  // The first word is white in e655 form, 0xEE10, as in WhiteBmpInE655AndE888Alpha.
  EXPECT_EQ(bo_get_be16(&z[32]), 0xEE10);
}

TEST(Pixconv, BmpRowOrdersAndFlip) {
  ts::TempDir d;
  fx::BmpSpec s = bmp24(4, 2, eight());
  s.depth = 32;
  ts::WriteFile(d / "up.bmp", fx::bmpFile(s));
  s.topDown = true;
  ts::WriteFile(d / "down.bmp", fx::bmpFile(s));
  Bytes want = rgbaBytes(eight(), true);
  // A bottom-up and a top-down 32-bit BMP of one picture both come out top row first, alpha
  // included.
  for (const char *f : {"up.bmp", "down.bmp"}) {
    ASSERT_EQ(pixconv(d, std::string("-bmp -f_rgba ") + f).status, 0);
    EXPECT_EQ(ts::ReadFile(d / "output.ycrcb"), want) << f;
  }
  ASSERT_EQ(pixconv(d, "-bmp -vflip -f_rgba down.bmp").status, 0);
  // A row is 4 pixels of 4 bytes, so -vflip exchanges the two 16-byte halves.
  Bytes flipped(want.begin() + 16, want.end());
  flipped.insert(flipped.end(), want.begin(), want.begin() + 16);
  EXPECT_EQ(ts::ReadFile(d / "output.ycrcb"), flipped);
}

TEST(Pixconv, BmpOutputRoundTrips) {
  ts::TempDir d;
  fx::BmpSpec s;
  s.width = 5;
  s.height = 3;
  s.depth = 4;
  // Five 4-bit pixels need padding to a 4-byte row, so the round trip also checks that pixconv
  // keeps the fixture's row padding.
  for (int i = 0; i < 15; i++) s.index.push_back((uint8_t)(i % 16));
  for (int k = 0; k < 16; k++) s.palette.push_back({(uint8_t)k, (uint8_t)(k * 2), (uint8_t)(k * 3), 0});
  Bytes src = fx::bmpFile(s);
  ts::WriteFile(d / "p4.bmp", src);
  ASSERT_EQ(pixconv(d, "-bmp -f_bmp -o copy.bmp p4.bmp").status, 0);
  Bytes out = ts::ReadFile(d / "copy.bmp");
  ASSERT_EQ(out.size(), src.size());
  EXPECT_EQ(bo_get_le16(&out[28]), 4);
  // Only bytes from 54 on, the palette and the pixels, must match; the header before them is not
  // compared.
  EXPECT_TRUE(std::equal(src.begin() + 54, src.end(), out.begin() + 54));

  ts::WriteFile(d / "p24.bmp", fx::bmpFile(bmp24(4, 2, eight())));
  ASSERT_EQ(pixconv(d, "-bmp -f_bmpa -o p32.bmp p24.bmp").status, 0);
  out = ts::ReadFile(d / "p32.bmp");
  // 54 header bytes and 8 pixels of 4 bytes: -f_bmpa writes 32 bits and no palette.
  ASSERT_EQ(out.size(), 54u + 32);
  EXPECT_EQ(bo_get_le16(&out[28]), 32);
  // The horizontal resolution is 10000, not the 2835 the fixture wrote, so the header is written
  // afresh.
  EXPECT_EQ(bo_get_le32(&out[38]), 10000u);
  /* First stored row is the bottom row: pixel (0,1) = eight()[4]. */
  EXPECT_EQ(out[54], eight()[4].b);
  EXPECT_EQ(out[56], eight()[4].r);
  // The alpha byte is 0 although eight()[4].a is 4, since a 24-bit source carries no alpha.
  EXPECT_EQ(out[57], 0);
}

TEST(Pixconv, TimSixteenBitPixels) {
  ts::TempDir d;
  Bytes px;
  fx::le16(px, fx::timWord(31, 0, 0, false));  /* red, no STP: alpha 0 */
  fx::le16(px, fx::timWord(0, 31, 0, true));   /* green with STP: 255 */
  fx::le16(px, fx::timWord(0, 0, 0, false));   /* black without STP: 255 */
  fx::le16(px, fx::timWord(0, 0, 0, true));    /* black with STP: 0 */
  // Mode 2 holds one 16-bit word per pixel, so 4 units are 4 pixels; 5-bit colours are scaled by
  // 8, 31 becoming 248.
  ts::WriteFile(d / "t16.tim", fx::timFile(2, {}, 0, 4, 1, px));
  Ran r = pixconv(d, "-tim -f_rgba t16.tim");
  ASSERT_EQ(r.status, 0) << r.out;
  // In these four cases alpha is 255 exactly when one of STP and all-black holds but not both.
  EXPECT_EQ(ts::ReadFile(d / "output.ycrcb"),
            (Bytes{248, 0, 0, 0, 0, 248, 0, 255, 0, 0, 0, 255, 0, 0, 0, 0}));
}

TEST(Pixconv, TimFourBitNibbleOrderAndFirstPalette) {
  ts::TempDir d;
  std::vector<uint16_t> clut;
  for (int row = 0; row < 3; row++)
    for (int k = 0; k < 16; k++) clut.push_back(fx::timWord(row == 0 ? k : 31, row == 0 ? 0 : 31, 0, true));
  Bytes px;
  fx::le16(px, 0x3210);
  fx::le16(px, 0x7654);
  // The bytes are 0x10, 0x32, 0x54, 0x76 and 2 units hold 8 pixels; output red k << 3 for pixel k
  // proves the low nibble comes first.
  ts::WriteFile(d / "t4.tim", fx::timFile(0, clut, 16, 2, 1, px));
  ASSERT_EQ(pixconv(d, "-tim -f_rgb t4.tim").status, 0);
  Bytes want;
  for (int k = 0; k < 8; k++) {
    want.push_back((uint8_t)(k << 3));
    want.push_back(0);
    want.push_back(0);
  }
  EXPECT_EQ(ts::ReadFile(d / "output.ycrcb"), want);
  ASSERT_EQ(pixconv(d, "-tim -f_ztx -o t4.ztx t4.tim").status, 1);  /* 8x1 cannot be a texture */

  /* An 8-bit TIM with a 512-colour CLUT keeps the first 256. */
  std::vector<uint16_t> big(512, fx::timWord(0, 0, 31, true));
  big[255] = fx::timWord(1, 2, 3, true);
  Bytes px8(2 * 4, 255);
  // Width 256 makes the 512 colours two palettes; every index is 255, 1 unit is 2 pixels and there
  // are 4 rows.
  ts::WriteFile(d / "t8.tim", fx::timFile(1, big, 256, 1, 4, px8));
  Ran r = pixconv(d, "-tim -f_ztx -o t8.ztx t8.tim");
  ASSERT_EQ(r.status, 1) << r.out;  /* 2 pixels wide: refused as a texture */
  ASSERT_EQ(pixconv(d, "-tim -f_rgb t8.tim").status, 0);
  Bytes o = ts::ReadFile(d / "output.ycrcb");
  ASSERT_EQ(o.size(), 24u);
  EXPECT_EQ(o[0], 8);
  EXPECT_EQ(o[1], 16);
  // Entry 255 of the first palette, (1, 2, 3), scales to 8, 16, 24.
  EXPECT_EQ(o[2], 24);
}

TEST(Pixconv, TimEightAndTwentyFourBit) {
  ts::TempDir d;
  std::vector<uint16_t> clut(16, fx::timWord(0, 0, 0, false));
  clut[3] = fx::timWord(31, 31, 31, true);
  Bytes px(16, 3);
  px[5] = 0;
  // Mode 1 with 2 units is 4 pixels per row over 4 rows, every index 3 except pixel 5, set to 0.
  ts::WriteFile(d / "t8.tim", fx::timFile(1, clut, 16, 2, 4, px));
  Ran r = pixconv(d, "-tim -f_ztx_ycc -o t8.ztx t8.tim");
  ASSERT_EQ(r.status, 0) << r.out;
  Bytes z = ts::ReadFile(d / "t8.ztx");
  ASSERT_EQ(z.size(), 32u + 16 + 8 + 2 * 256);
  EXPECT_EQ(z[12], 3 | 1 << 3);
  EXPECT_EQ(z[32 + 5], 0);
  EXPECT_EQ(z[32 + 6], 3);
  // The palette count is 256 although the CLUT held 16, so the texture palette is padded to full
  // size.
  EXPECT_EQ(bo_get_be32(&z[48]), 256u);
  /* Entry 3 is 248,248,248: Y 16 + int(0.9725 x 219 + 0.5) = 229. */
  EXPECT_EQ(bo_get_be16(&z[56 + 6]), (229 + 2) >> 2 << 10 | 16 << 5 | 16);

  Bytes rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // 6 units are 12 bytes, four 3-byte pixels, each written with alpha 0.
  ts::WriteFile(d / "t24.tim", fx::timFile(3, {}, 0, 6, 1, rgb));
  ASSERT_EQ(pixconv(d, "-tim -f_rgba t24.tim").status, 0);
  EXPECT_EQ(ts::ReadFile(d / "output.ycrcb"), (Bytes{1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0}));
}

TEST(Pixconv, MixedTimAndBadTimAreRefused) {
  ts::TempDir d;
  ts::WriteFile(d / "m.tim", fx::timFile(4, {}, 0, 1, 1, Bytes(2)));
  Ran r = pixconv(d, "-tim m.tim");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "Working with file: m.tim, outputformat = 0\n"
            "Error: TIM file contains multiple bitmaps... this is not supported\n"
            "because we cannot determine what the source pixel format is supposed\n"
            "to be (i.e. 4-bit, 8-bit, 16-bit, 24-bit)\n");
  Bytes bad = fx::timFile(2, {}, 0, 4, 4, Bytes(32));
  bad.resize(bad.size() - 1);
  ts::WriteFile(d / "short.tim", bad);
  r = pixconv(d, "-tim short.tim");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Error: file is not a recognized TIM format!\n"), std::string::npos);
  Bytes lie = fx::timFile(2, {}, 0, 4, 4, Bytes(32));
  // With no CLUT the image block's length sits at offset 8; a length near 2^32 must be refused,
  // not trusted.
  bo_put_le32(&lie[8], 0xFFFFFFF0u);
  ts::WriteFile(d / "lie.tim", lie);
  EXPECT_EQ(pixconv(d, "-tim lie.tim").status, 1);
  EXPECT_FALSE(std::filesystem::exists(d / "output.ycrcb"));
}

TEST(Pixconv, TgaDepthsAndRowOrders) {
  ts::TempDir d;
  std::vector<Rgba> px = eight();
  // Masking to the top five bits keeps the 16-bit TGA lossless, so one expectation fits all three
  // depths.
  for (Rgba &c : px) {
    c.r &= 0xF8;
    c.g &= 0xF8;
    c.b &= 0xF8;
  }
  for (int depth : {16, 24, 32}) {
    for (bool top : {false, true}) {
      std::vector<Rgba> src = px;
      if (depth == 16)
        for (Rgba &c : src) c.a = c.a ? 255 : 0;
      ts::WriteFile(d / "t.tga", fx::tgaFile(2, 4, 2, depth, src, top, Bytes{'i', 'd'}));
      Ran r = pixconv(d, "-tga -f_rgba t.tga");
      ASSERT_EQ(r.status, 0) << r.out;
      EXPECT_EQ(ts::ReadFile(d / "output.ycrcb"), rgbaBytes(src, depth != 24)) << depth << top;
    }
  }
  ts::WriteFile(d / "t.tga", fx::tgaFile(2, 4, 2, 24, px, true));
  ASSERT_EQ(pixconv(d, "-tga -vflip -f_rgb t.tga").status, 0);
  Bytes flipped = ts::ReadFile(d / "output.ycrcb");
  ASSERT_EQ(flipped.size(), 24u);
  // 8 pixels of 3 bytes; after -vflip the bottom row, px[4] onward, is first and px[0] starts at
  // byte 12.
  EXPECT_EQ(flipped[0], px[4].r);  /* the bottom row comes first */
  EXPECT_EQ(flipped[12], px[0].r);
  ts::WriteFile(d / "rle.tga", fx::tgaFile(10, 4, 2, 24, px, false));
  // tgaFile writes type 10 as raw packets only, but pixconv refuses that type anyway.
  Ran r = pixconv(d, "-tga -f_rgba rle.tga");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("This variation of Targa not supported!\n"), std::string::npos);
  Bytes cut = fx::tgaFile(2, 4, 2, 24, px, false);
  cut.resize(cut.size() - 2);
  ts::WriteFile(d / "cut.tga", cut);
  EXPECT_EQ(pixconv(d, "-tga cut.tga").status, 1);
}

TEST(Pixconv, MalformedBmpsAreRefused) {
  ts::TempDir d;
  fx::BmpSpec s;
  s.width = 4;
  s.height = 4;
  s.depth = 8;
  s.index.assign(16, 1);
  s.palette.assign(4, {1, 2, 3, 0});
  Bytes good = fx::bmpFile(s);
  struct Case {
    const char *what;
    size_t at;
    uint32_t value;
    bool cut;
  } cases[] = {
    {"colours used above 256", 46, 300, false},
    {"negative width", 18, 0xFFFFFFFC, false},
    {"zero height", 22, 0, false},
    {"huge size", 18, 0x7FFFFFFF, false},
    {"data offset past the end", 10, 100000, false},
    {"truncated pixels", 0, 0, true},
    {"compressed", 30, 1, false},
  };
  for (const Case &c : cases) {
    Bytes b = good;
    if (c.cut)
      b.resize(b.size() - 3);
    else
      bo_put_le32(&b[c.at], c.value);
    ts::WriteFile(d / "bad.bmp", b);
    Ran r = pixconv(d, "-bmp -f_rgb bad.bmp");
    EXPECT_EQ(r.status, 1) << c.what << r.out;
    EXPECT_FALSE(std::filesystem::exists(d / "output.ycrcb")) << c.what;
  }
  /* Indexes past a short palette read as black, never as stray memory. */
  s.coloursUsed = 1;
  s.palette.assign(1, {9, 9, 9, 0});
  s.index.assign(16, 200);
  ts::WriteFile(d / "short.bmp", fx::bmpFile(s));
  ASSERT_EQ(pixconv(d, "-bmp -f_rgb short.bmp").status, 0);
  // 16 pixels of 3 bytes, all 0: index 200 is past the one-entry palette.
  EXPECT_EQ(ts::ReadFile(d / "output.ycrcb"), Bytes(48, 0));
}

TEST(Pixconv, OutputEqualToSourceIsRefused) {
  ts::TempDir d;
  Bytes src = fx::bmpFile(bmp24(4, 2, eight()));
  ts::WriteFile(d / "x.bmp", src);
  Ran r = pixconv(d, "-bmp -f_bmp -o x.bmp x.bmp");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("is one of the source files"), std::string::npos);
  EXPECT_EQ(ts::ReadFile(d / "x.bmp"), src);
  // ./X.bmp names another file here, so the sameness check does not fold case; the output is
  // written and x.bmp keeps its bytes.
  r = pixconv(d, "-bmp -f_bmp -o ./X.bmp x.bmp");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(ts::ReadFile(d / "x.bmp"), src);
}

TEST(Pixconv, UsageErrorsAndMissingFiles) {
  ts::TempDir d;
  Ran r = pixconv(d, "-o");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("converter: <options> <sourcefile>"), std::string::npos);
  ts::WriteFile(d / "output.ycrcb", Bytes{7, 7});
  r = pixconv(d, "nothing.raw");
  EXPECT_EQ(r.status, 1);
  // The existing output.ycrcb keeps its bytes, so the output is opened only after the source
  // opens.
  EXPECT_EQ(ts::ReadFile(d / "output.ycrcb"), (Bytes{7, 7}));  /* untouched */
  std::filesystem::remove(d / "output.ycrcb");
  EXPECT_NE(r.out.find("Error opening nothing.raw\n"), std::string::npos);
  /* A FIFO is reported by name, whether the shell or the wildcard finds it. */
  ASSERT_EQ(mkfifo((d / "fifo.raw").c_str(), 0600), 0);
  // Both the direct name and the quoted pattern report the FIFO as a failed open and the run ends
  // with status 1 rather than waiting.
  for (const char *args : {"fifo.raw", "'fif*.raw'"}) {
    r = pixconv(d, args);
    EXPECT_EQ(r.status, 1) << args;
    EXPECT_NE(r.out.find("Error opening fifo.raw\n"), std::string::npos) << r.out;
  }
  std::filesystem::remove(d / "fifo.raw");
  r = pixconv(d, "-v");
  EXPECT_EQ(r.out, "PIXCONV: version 2.1, April 23, 2001\n");
  EXPECT_EQ(r.status, 0);
  ts::WriteFile(d / "a.raw", Bytes{1, 2, 3});
  // Raw input cannot be written as BMP, and -jpeg is refused as an input format; both end with
  // status 1.
  r = pixconv(d, "-f_bmp a.raw");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Output format not supported for this input format!\n"), std::string::npos);
  r = pixconv(d, "-jpeg a.raw");
  EXPECT_NE(r.out.find("Input format is not yet supported... sorry!\n"), std::string::npos);
  EXPECT_EQ(r.status, 1);
}

/* On Linux an absolute path starts with "/" like a switch of the "/"
** form: it is a source, while "/bmp" and "/F_E655" stay switches. */
TEST(Pixconv, AbsolutePathsAreSourcesAndSlashSwitchesStillWork) {
  ts::TempDir d;
  ts::WriteFile(d / "white.bmp", fx::bmpFile(bmp24(4, 4, flat(16, {255, 255, 255, 0}))));
  std::string abs = (d / "white.bmp").string();
  // A 4 x 4 picture in e655 is 32 bytes, so /bmp and /F_E655 were taken as switches and the
  // absolute path as the source.
  Ran r = pixconv(d, "/bmp /F_E655 " + abs);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Working with file: "), std::string::npos) << r.out;
  EXPECT_EQ(ts::ReadFile(d / "output.ycrcb").size(), 32u);
  r = pixconv(d, "/nosuchswitch white.bmp");
  EXPECT_EQ(r.status, 1);
  // An unknown "/" word is tried as a file name, so it fails on opening rather than as a usage
  // error.
  EXPECT_NE(r.out.find("Error opening /nosuchswitch"), std::string::npos) << r.out;
}

}  // namespace

}  // namespace pixconv_test
