/*
 * Runs the bmp2ztx tool end to end: each test writes BMP files into a temporary directory with the
 * fixture writer, runs the tool there, and checks its printed text, its exit status and the files
 * it leaves behind. Output files are checked either as raw big-endian bytes at fixed offsets or
 * through ztx_parse via parse(). The helpers quadrants, grb and nibble supply known pictures,
 * expected colour-table words and 4-bit texel lookups. Inputs that are malformed or that clash
 * must end with status 1 and leave no output file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "../../pixconv/tests/picfixtures.h"
#include "../../ztx/tests/support/tooltest.h"
#include "platform/byteorder.h"
#include "testsupport/testsupport.h"
#include "ztx/ztxfile.h"

namespace bmp2ztx_test {

namespace {

using Bytes = std::vector<uint8_t>;
using fx::Rgba;

// Everything the tool printed, and its exit status, from one run.
struct Ran {
  std::string out;
  int status;
};

const char kBanner[] =
    " BMP2ZTX v2.0 (Dec 14 2026) Copyright (c) TAVO kit developers\n"
    " All rights reserved. Contact: tools@tavo-kit.invalid\n"
    "-------------------------------------------------------------------------------\n";

// The arguments are one string, so tests quote patterns such as 'tex*' to keep the shell from
// expanding them and let the tool match them itself.
Ran bmp2ztx(const ts::TempDir &dir, const std::string &args) {
  Ran r;
  r.out = tt::Run("bmp2ztx", dir.path(), args, &r.status);
  return r;
}

// A parse failure is reported, but the result is still padded to one material with one level so
// that callers can index [0].levels[0] without crashing.
std::vector<ZtxMaterialData> parse(const std::filesystem::path &p) {
  std::vector<ZtxMaterialData> m;
  EXPECT_EQ(ztx_parse(ts::ReadFile(p), &m), ZTX_OK) << p;
  if (m.empty()) m.resize(1);
  if (m[0].levels.empty()) m[0].levels.resize(1);
  return m;
}

// The fourth byte is 0 in every colour, and the tests compare only the packed words grb makes from
// the first three.
const Rgba kRed = {255, 0, 0, 0}, kGreen = {0, 255, 0, 0}, kBlue = {0, 0, 255, 0}, kWhite = {255, 255, 255, 0};

/* Quadrants red, green (top), blue, white (bottom). */
fx::BmpSpec quadrants(int32_t side) {
  fx::BmpSpec s;
  s.width = s.height = side;
  s.depth = 24;
  for (int y = 0; y < side; y++)
    for (int x = 0; x < side; x++)
      s.rgba.push_back(y < side / 2 ? (x < side / 2 ? kRed : kGreen) : (x < side / 2 ? kBlue : kWhite));
  return s;
}

// Packs a colour as the expected colour-table word: green in 6 bits at bit 10, red in 5 bits at
// bit 5 and blue in 5 bits at bit 0, each rounded half up and clamped. For red 255: ((255 >> 2) +
// 1) >> 1 = 32, clamped to 31, giving 31 << 5 = 0x03E0; white packs to 0xFFFF.
uint16_t grb(Rgba c) {
  return (uint16_t)(std::min(((c.g >> 1) + 1) >> 1, 63) << 10 | std::min(((c.r >> 2) + 1) >> 1, 31) << 5 |
                    std::min(((c.b >> 2) + 1) >> 1, 31));
}

/* Index of texel (x, y) of a 4-bit level. */
int nibble(const ZtxLevelData &l, int x, int y) {
  // Two texels share a byte and even x is in the high nibble, so (1, 0) reads the low nibble of
  // byte 0.
  uint8_t b = l.pixels[(size_t)(y * l.width + x) / 2];
  return (x & 1) ? b & 15 : b >> 4;
}

// A 64x64 picture with four colours becomes 4-bit output with four levels. The offsets follow from
// the level sizes: 64*64/2 + 8 = 2056 bytes from 48 to 2104, then 520, 136 and 40 bytes, and four
// 16-byte colour tables close the file at 2864.
TEST(Bmp2ztx, FourQuadrantPictureGivesTheExpectedFile) {
  ts::TempDir d;
  ts::WriteFile(d / "quad.bmp", fx::bmpFile(quadrants(64)));
  Ran r = bmp2ztx(d, "quad");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, std::string(kBanner) + "Reading file quad.BMP\nInput mode : 24 bit\nOutput mode : 4 bit (GRB) \n");
  Bytes f = ts::ReadFile(d / "quad.ZTX");
  ASSERT_EQ(f.size(), 2864u);
  const uint8_t head[16] = {'Z', 'T', 'X', 0x10, 0, 1, 0, 4, 0, 4, 0, 0, 1, 4, 16, 16};
  EXPECT_TRUE(std::equal(head, head + 16, f.begin()));
  const uint32_t bitmaps[4] = {48, 2104, 2624, 2760}, cluts[4] = {2800, 2816, 2832, 2848};
  for (int k = 0; k < 4; k++) {
    EXPECT_EQ(bo_get_be32(&f[16 + 8 * k]), bitmaps[k]);
    EXPECT_EQ(bo_get_be32(&f[20 + 8 * k]), cluts[k]);
    EXPECT_EQ(f[bitmaps[k]], 1);
    // The second byte of each level header halves from level to level: 16, 8, 4, 2.
    EXPECT_EQ(f[bitmaps[k] + 1], 16 >> k);
    EXPECT_EQ(bo_get_be32(&f[cluts[k]]), 4u);
    std::set<uint16_t> words;
    for (int i = 0; i < 4; i++) words.insert(bo_get_be16(&f[cluts[k] + 8 + 2 * i]));
    // The colours are compared as a set because the test does not fix their order in the table.
    EXPECT_EQ(words, (std::set<uint16_t>{grb(kRed), grb(kGreen), grb(kBlue), grb(kWhite)}));
  }
  auto m = parse(d / "quad.ZTX");
  const ZtxLevelData &l0 = m[0].levels[0];
  EXPECT_EQ(l0.clut[nibble(l0, 0, 0)], grb(kRed));
  EXPECT_EQ(l0.clut[nibble(l0, 63, 0)], grb(kGreen));
  EXPECT_EQ(l0.clut[nibble(l0, 0, 63)], grb(kBlue));
  EXPECT_EQ(l0.clut[nibble(l0, 63, 63)], grb(kWhite));
}

// With -F, texel (0, 0) holds the picture's bottom-left colour (blue) and (15, 15) its top-right
// colour (green). -NM leaves one level.
TEST(Bmp2ztx, FlipKeepsTheBottomRowFirst) {
  ts::TempDir d;
  ts::WriteFile(d / "quad.bmp", fx::bmpFile(quadrants(16)));
  ASSERT_EQ(bmp2ztx(d, "-F -NM quad.bmp").status, 0);
  auto m = parse(d / "quad.ZTX");
  const ZtxLevelData &l0 = m[0].levels[0];
  ASSERT_EQ(m[0].levels.size(), 1u);
  EXPECT_EQ(l0.clut[nibble(l0, 0, 0)], grb(kBlue));
  EXPECT_EQ(l0.clut[nibble(l0, 15, 15)], grb(kGreen));
}

// Matching ignores case, so all three tex files are found; they are read in name order regardless
// of case, and each output keeps its input's base name.
TEST(Bmp2ztx, WildcardOverMixedCaseNames) {
  ts::TempDir d;
  for (const char *n : {"tex1.bmp", "TEX2.BMP", "Tex3.Bmp"}) ts::WriteFile(d / n, fx::bmpFile(quadrants(8)));
  ts::WriteFile(d / "other.bmp", fx::bmpFile(quadrants(8)));
  Ran r = bmp2ztx(d, "'tex*'");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Reading file tex1.BMP\n"), std::string::npos);
  EXPECT_LT(r.out.find("tex1.BMP"), r.out.find("TEX2.BMP"));
  EXPECT_LT(r.out.find("TEX2.BMP"), r.out.find("Tex3.BMP"));
  for (const char *n : {"tex1.ZTX", "TEX2.ZTX", "Tex3.ZTX"}) EXPECT_TRUE(std::filesystem::exists(d / n)) << n;
  EXPECT_FALSE(std::filesystem::exists(d / "other.ZTX"));
  r = bmp2ztx(d, "'nothing*'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("-Error: No matching files found!\n"), std::string::npos);
}

TEST(Bmp2ztx, ShellExpandedNamesAreEachConverted) {
  ts::TempDir d;
  for (const char *n : {"a.bmp", "b.bmp", "c.BMP"}) ts::WriteFile(d / n, fx::bmpFile(quadrants(8)));
  Ran r = bmp2ztx(d, "-16 *.bmp *.BMP");
  ASSERT_EQ(r.status, 0) << r.out;
  for (const char *n : {"a.ZTX", "b.ZTX", "c.ZTX"}) EXPECT_TRUE(std::filesystem::exists(d / n)) << n;
  /* A file named twice (a pattern and its own name) is converted once. */
  r = bmp2ztx(d, "-16 a.bmp '*.bmp'");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("Reading file a.BMP"), r.out.rfind("Reading file a.BMP"));
}

// In each case the run must fail before any file is read: nothing is printed as read, z.ZTX and
// a.ZTX never appear, and the b.ZTX link is left alone. z.bmp comes first in most cases, which
// shows that a bad name later on still stops the earlier conversion.
TEST(Bmp2ztx, RunsThatWouldClashWriteNothing) {
  ts::TempDir d;
  std::filesystem::create_directory(d / "x");
  std::filesystem::create_directory(d / "y");
  ts::WriteFile(d / "x/a.bmp", fx::bmpFile(quadrants(8)));
  ts::WriteFile(d / "y/a.bmp", fx::bmpFile(quadrants(8)));
  ts::WriteFile(d / "z.bmp", fx::bmpFile(quadrants(8)));
  ts::WriteFile(d / "a.bmp", fx::bmpFile(quadrants(8)));
  ts::WriteFile(d / "b.bmp", fx::bmpFile(quadrants(8)));
  ASSERT_EQ(mkfifo((d / "z2.bmp").c_str(), 0600), 0);
  /* b.ZTX leads to a.ZTX, which the run would write first. */
  std::filesystem::create_symlink("a.ZTX", d / "b.ZTX");
  struct {
    const char *args, *message;
  } cases[] = {
      {"z.bmp x/a.bmp y/a.bmp", "-Error: Two input files would both be written to a.ZTX!\n"},
      {"z.bmp missing.bmp", "-Error: No file matches missing.bmp!\n"},
      /* A FIFO: named by the shell or matched by the wildcard alike. */
      {"z.bmp z2.bmp", "-Error: No file matches z2.bmp!\n"},
      {"'z*.bmp'", "-Error: No file matches z2.bmp!\n"},
      {"a.bmp b.bmp", "-Error: Two input files would both be written to b.ZTX!\n"},
  };
  for (auto &c : cases) {
    Ran r = bmp2ztx(d, c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Reading file"), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(d / "z.ZTX")) << c.args;
    EXPECT_FALSE(std::filesystem::exists(d / "a.ZTX")) << c.args;
    EXPECT_TRUE(std::filesystem::is_symlink(d / "b.ZTX")) << c.args;
  }
}

// Columns below 12 repeat one index along a row, columns 12 to 19 are seeded random values and the
// rest change every four texels, so the encoder meets both long runs and short ones. The
// run-length file must convert to the same bytes as the plain one.
TEST(Bmp2ztx, RunLengthInputsMatchTheirPlainTwins) {
  ts::TempDir d;
  for (int depth : {8, 4}) {
    fx::BmpSpec s;
    s.width = 32;
    s.height = 16;
    s.depth = depth;
    int colours = depth == 4 ? 16 : 40;
    for (int k = 0; k < colours; k++) s.palette.push_back({(uint8_t)(k * 6), (uint8_t)(255 - k * 6), (uint8_t)(k * 3), 0});
    ts::Random rnd(77 + depth);
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < 32; x++)
        s.index.push_back((uint8_t)(x < 12 ? (y % colours) : x < 20 ? rnd.Range(0, colours - 1) : (x / 4) % colours));
    ts::WriteFile(d / "plain.bmp", fx::bmpFile(s));
    s.compression = depth == 8 ? fx::BMP_RLE8 : fx::BMP_RLE4;
    ts::WriteFile(d / "packed.bmp", fx::bmpFile(s));
    ASSERT_EQ(bmp2ztx(d, "plain").status, 0);
    Ran r = bmp2ztx(d, "packed");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(ts::ReadFile(d / "plain.ZTX"), ts::ReadFile(d / "packed.ZTX")) << depth;
    EXPECT_NE(r.out.find("Input mode : " + std::to_string(depth) + " bit\n"), std::string::npos);
  }
}

// Four palette entries give a 54 + 16 byte prefix, and the hand-made stream is appended after it.
TEST(Bmp2ztx, RunLengthDeltaAndAbsoluteRuns) {
  ts::TempDir d;
  fx::BmpSpec s;
  s.width = 8;
  s.height = 4;
  s.depth = 8;
  s.palette = {{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}};
  s.index.assign(32, 0);
  ts::WriteFile(d / "twin.bmp", fx::bmpFile(s));
  /* Hand-made stream: bottom row 1 2 3 (absolute, padded), end of line,
  ** a delta to (2, 2), a run of two 3s, end of bitmap. */
  s.index.assign(32, 0);
  s.index[3 * 8 + 0] = 1;
  s.index[3 * 8 + 1] = 2;
  s.index[3 * 8 + 2] = 3;
  s.index[1 * 8 + 2] = 3;
  s.index[1 * 8 + 3] = 3;
  ts::WriteFile(d / "twin.bmp", fx::bmpFile(s));
  Bytes rle = fx::bmpFile(s);
  // Trace: absolute run of 3 (1 2 3 plus one pad byte), end of line to (0, 1), delta (2, 1) to (2,
  // 2), run of two 3s, end of bitmap. File row 2 is spec row 1 counted from the top of a 4-row
  // picture, which is where index[1*8+2] and index[1*8+3] are set.
  Bytes stream = {0, 3, 1, 2, 3, 0, 0, 0, 0, 2, 2, 1, 2, 3, 0, 1};
  rle.resize(54 + 16);
  rle.insert(rle.end(), stream.begin(), stream.end());
  // The compression field at offset 30 becomes RLE8 (1), and offset 34 gets the stream length as
  // the image size.
  bo_put_le32(&rle[30], 1);
  bo_put_le32(&rle[34], (uint32_t)stream.size());
  ts::WriteFile(d / "hand.bmp", rle);
  ASSERT_EQ(bmp2ztx(d, "-NM twin").status, 0);
  Ran r = bmp2ztx(d, "-NM hand");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(ts::ReadFile(d / "twin.ZTX"), ts::ReadFile(d / "hand.ZTX"));
}

// Each case patches one field or cuts the tail off a valid 8x8 file, then expects the "no valid
// BMP file" message, status 1 and no output. For example, width 0x40000000 times height 8 goes
// past the pixel limit, and a run count of 200 in the first stream byte overflows an 8-texel row.
TEST(Bmp2ztx, MalformedFilesAreRefusedAndSkipped) {
  ts::TempDir d;
  fx::BmpSpec s;
  s.width = 8;
  s.height = 8;
  s.depth = 8;
  s.palette.assign(4, {1, 2, 3, 0});
  s.index.assign(64, 1);
  Bytes plain = fx::bmpFile(s);
  s.compression = fx::BMP_RLE8;
  Bytes rle = fx::bmpFile(s);
  struct Case {
    const char *what;
    bool useRle;
    size_t at;
    uint32_t value;
    size_t cut;
  } cases[] = {
    {"colours used above 2^depth", false, 46, 257, 0},
    {"negative width", false, 18, (uint32_t)-8, 0},
    {"zero height", false, 22, 0, 0},
    {"width times height overflow", false, 18, 0x40000000, 0},
    {"truncated pixels", false, 0, 0, 5},
    {"pixel offset past the end", false, 10, 0x7FFFFFF0, 0},
    {"header size past the end", false, 14, 0xFFFFFFF0, 0},
    {"image size 0 for RLE", true, 34, 0, 0},
    {"image size past the end", true, 34, 100000, 0},
    {"RLE run past the row", true, 54 + 16, 200, 0},
    {"top-down RLE", true, 22, (uint32_t)-8, 0},
    {"RLE4 in an 8-bit file", false, 30, 2, 0},
  };
  for (const Case &c : cases) {
    Bytes b = c.useRle ? rle : plain;
    if (c.cut) {
      b.resize(b.size() - c.cut);
    } else if (c.at == 54 + 16) {
      b[c.at] = (uint8_t)c.value;  /* first run count of the stream */
    } else {
      bo_put_le32(&b[c.at], c.value);
    }
    ts::WriteFile(d / "bad.bmp", b);
    Ran r = bmp2ztx(d, "bad");
    EXPECT_EQ(r.status, 1) << c.what << "\n" << r.out;
    EXPECT_NE(r.out.find("no valid BMP file : bad.BMP\n"), std::string::npos) << c.what << "\n" << r.out;
    EXPECT_FALSE(std::filesystem::exists(d / "bad.ZTX")) << c.what;
  }
  /* A delta past the bitmap. */
  Bytes delta = rle;
  // A delta of 9 to the right from x = 0 ends past the width of 8, so the stream is refused.
  Bytes stream = {0, 2, 9, 0, 0, 1};
  delta.resize(54 + 16);
  delta.insert(delta.end(), stream.begin(), stream.end());
  bo_put_le32(&delta[34], (uint32_t)stream.size());
  ts::WriteFile(d / "bad.bmp", delta);
  EXPECT_NE(bmp2ztx(d, "bad").out.find("no valid BMP file"), std::string::npos);

  /* A bad file is skipped and the next one is still converted. */
  ts::WriteFile(d / "b_ok.bmp", plain);
  // a_bad sorts before b_ok under '?_*', so the bad file is seen first; the run ends with status 1
  // yet still writes b_ok.ZTX.
  ts::WriteFile(d / "a_bad.bmp", Bytes{'B', 'M', 1, 2});
  Ran r = bmp2ztx(d, "'?_*'");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(std::filesystem::exists(d / "b_ok.ZTX"));
}

// The 16, 1 and 2 bit files are the 32-bit file with only the depth field at offset 28 rewritten,
// and each depth must produce its own message.
TEST(Bmp2ztx, UnsupportedDepthsHaveTheirMessages) {
  ts::TempDir d;
  fx::BmpSpec s;
  s.width = s.height = 4;
  s.depth = 32;
  s.rgba.assign(16, kRed);
  ts::WriteFile(d / "d32.bmp", fx::bmpFile(s));
  Bytes b16 = fx::bmpFile(s);
  bo_put_le16(&b16[28], 16);
  ts::WriteFile(d / "d16.bmp", b16);
  bo_put_le16(&b16[28], 1);
  ts::WriteFile(d / "d1.bmp", b16);
  bo_put_le16(&b16[28], 2);
  ts::WriteFile(d / "d2.bmp", b16);
  Ran r = bmp2ztx(d, "'d*'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("1 Bit Mode currently not supported\n"), std::string::npos);
  EXPECT_NE(r.out.find("Bitmapmode 2 not supported\n"), std::string::npos);
  EXPECT_NE(r.out.find("You found a 16bit file ! start coding\n"), std::string::npos);
  EXPECT_NE(r.out.find("You found a 32bit file ! start coding\n"), std::string::npos);
}

// -IMG writes a .ZTI file. 640 by 480 with 100 colours gives 8-bit output and warnings that
// neither side can be tiled.
TEST(Bmp2ztx, ImageMode) {
  ts::TempDir d;
  fx::BmpSpec s;
  s.width = 640;
  s.height = 480;
  s.depth = 8;
  for (int k = 0; k < 100; k++) s.palette.push_back({(uint8_t)k, (uint8_t)(2 * k), (uint8_t)(255 - k), 0});
  for (int i = 0; i < 640 * 480; i++) s.index.push_back((uint8_t)((i / 7 + i / 640) % 100));
  ts::WriteFile(d / "screen.bmp", fx::bmpFile(s));
  Ran r = bmp2ztx(d, "-IMG screen");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("-Warning: Width (640) resolution does not allow image to be tiled\n"
                       "-Warning: Height (480) resolution does not allow image to be tiled\n"
                       "Input mode : 8 bit\nOutput mode : 8 bit (GRB) \n"),
            std::string::npos);
  auto m = parse(d / "screen.ZTI");
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].levels.size(), 1u);
  EXPECT_EQ(m[0].flags, 3);
  /* Byte by byte, the layout the formats guide shows for this image. */
  auto z = ts::ReadFile(d / "screen.ZTI");
  // 307232 = 24 + 640*480 + 8, so the colour table starts right after the pixels, and 8 more bytes
  // are needed before its count can be read.
  ASSERT_GE(z.size(), 307240u);
  EXPECT_EQ(std::vector<uint8_t>(z.begin(), z.begin() + 16),
            (std::vector<uint8_t>{'Z', 'T', 'X', 0x10, 0, 1, 0, 1, 0, 1, 0, 0, 3, 1, 160, 120}));
  EXPECT_EQ(ts::Be32At(z, 16), 24u);
  EXPECT_EQ(ts::Be32At(z, 20), 307232u);
  EXPECT_EQ(std::vector<uint8_t>(z.begin() + 24, z.begin() + 32), (std::vector<uint8_t>{3, 160, 120, 0, 0, 0, 0, 0}));
  // The file ends after the colour table's 8-byte header and its 2-byte words.
  EXPECT_EQ(z.size(), 307232u + 8 + 2 * ts::Be32At(z, 307232));

  fx::BmpSpec big;
  big.width = 1030;
  big.height = 600;
  big.depth = 24;
  big.rgba.assign(1030 * 600, kRed);
  ts::WriteFile(d / "big.bmp", fx::bmpFile(big));
  // Both sides are too large, so both errors are printed and nothing is written.
  r = bmp2ztx(d, "-IMG big");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, std::string(kBanner) + "Reading file big.BMP\n-Error: Width (1030) must be smaller than 1024\n"
                                          "-Error: Height (600) must be smaller than 512\n");
  EXPECT_FALSE(std::filesystem::exists(d / "big.ZTI"));

  fx::BmpSpec odd = quadrants(8);
  odd.width = 12;
  odd.rgba.assign(12 * 8, kRed);
  ts::WriteFile(d / "odd.bmp", fx::bmpFile(odd));
  // In 4-bit image mode a width of 12 is refused because it is not a multiple of 16.
  r = bmp2ztx(d, "-IMG -4 odd");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("-Error: Width (12) must be a multiple of 16 in 4BIT mode\n"), std::string::npos);
}

// Each size fault stops the run after the read with exactly one error line. 128*64 = 8192 texels
// is over the 4096 limit.
TEST(Bmp2ztx, TextureSizeErrorsEndTheRun) {
  ts::TempDir d;
  struct Case {
    int w, h;
    const char *msg;
  } cases[] = {
    {48, 32, "-Error: Width (48) is not on a power of 2!\n"},
    {32, 48, "-Error: Height (48) is not on a power of 2!\n"},
    {128, 64, "-Error: Bitmapsize (8192) > max size (4096) for any bit mode!\n"},
    {2048, 2, "-Error: Width (2048) cannot be stored: it is above 1020 pixels\n"},
    {1024, 4, "-Error: Width (1024) cannot be stored: it is above 1020 pixels\n"},
    {2, 2, "-Error: Width (2) cannot be stored: it is below 4 pixels\n"},
  };
  for (const Case &c : cases) {
    fx::BmpSpec s;
    s.width = c.w;
    s.height = c.h;
    s.rgba.assign((size_t)c.w * c.h, kGreen);
    ts::WriteFile(d / "size.bmp", fx::bmpFile(s));
    Ran r = bmp2ztx(d, "size");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, std::string(kBanner) + "Reading file size.BMP\n" + c.msg);
    EXPECT_FALSE(std::filesystem::exists(d / "size.ZTX"));
  }
  fx::BmpSpec s;
  s.width = 256;
  s.height = 4;
  s.rgba.assign(1024, kGreen);
  ts::WriteFile(d / "strip.bmp", fx::bmpFile(s));
  // A 256x4 strip stays within every limit and converts to a single level.
  ASSERT_EQ(bmp2ztx(d, "strip").status, 0);
  EXPECT_EQ(parse(d / "strip.ZTX")[0].levels.size(), 1u);
}

// a1 has one magenta texel, which is stored as word 0 and marks the file transparent (flag 1 <<
// 5). a2 has no magenta and no black, so it stays opaque. The printed key is black because key
// texels are stored as 0.
TEST(Bmp2ztx, TransparencyLinesAndTheBlackReset) {
  ts::TempDir d;
  fx::BmpSpec s = quadrants(8);
  s.rgba[0] = {255, 0, 255, 0};
  ts::WriteFile(d / "a1.bmp", fx::bmpFile(s));
  ts::WriteFile(d / "a2.bmp", fx::bmpFile(quadrants(8)));
  Ran r = bmp2ztx(d, "-16 -T255,0,255 'a*'");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Output mode : 16 bit (GRB) Transparent color: (0,0,0)\n"), std::string::npos);
  auto m = parse(d / "a1.ZTX");
  EXPECT_EQ(m[0].flags, 2 | 1 << 5);
  EXPECT_EQ(bo_get_be16(&m[0].levels[0].pixels[0]), 0);  /* the key texel */
  /* The second picture has no magenta and no black: opaque. */
  EXPECT_EQ(parse(d / "a2.ZTX")[0].flags, 2);

  // Without -16 the same opaque picture is written as 4-bit output.
  r = bmp2ztx(d, "-T255,0,255 a2");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Output mode : 4 bit (GRB) \n"), std::string::npos);
}

// Row 0 is all key colour; setting texel 4 of row 1 to red makes that row five red and three green
// texels.
TEST(Bmp2ztx, BorderColourOfTransparentIndexedTextures) {
  ts::TempDir d;
  fx::BmpSpec s = quadrants(8);
  for (int i = 0; i < 8; i++) s.rgba[i] = {255, 0, 255, 0};
  s.rgba[8 + 4] = kRed;  /* row 1: five red texels, three green */
  ts::WriteFile(d / "b.bmp", fx::bmpFile(s));
  // -CS sets entry 0 of the colour table to the given blue, green and red values.
  ASSERT_EQ(bmp2ztx(d, "-4 -T255,0,255 -CS8,16,24 -NM b").status, 0);
  EXPECT_EQ(parse(d / "b.ZTX")[0].levels[0].clut[0], grb({8, 16, 24, 0}));
  // Most-used mode counts only the first 16 texels and skips index 0, so red's five uses beat
  // green's three.
  ASSERT_EQ(bmp2ztx(d, "-4 -T255,0,255 -CM -NM b").status, 0);
  /* First width + height = 16 texels: 8 keys, 5 red, 3 green. */
  EXPECT_EQ(parse(d / "b.ZTX")[0].levels[0].clut[0], grb(kRed));
  // Average mode averages entries 1 to 4 (red, green, blue, white): (255 + 0 + 0 + 255) / 4 = 127
  // for red, and the same for the other two channels.
  ASSERT_EQ(bmp2ztx(d, "-4 -T255,0,255 -CA -NM b").status, 0);
  uint16_t avg = parse(d / "b.ZTX")[0].levels[0].clut[0];
  EXPECT_EQ(avg, grb({127, 127, 127, 0}));  /* (255+0+0+255)/4 etc. over 4 entries */
}

TEST(Bmp2ztx, SwitchesAndUsage) {
  ts::TempDir d;
  ts::WriteFile(d / "q.bmp", fx::bmpFile(quadrants(64)));
  // A 64x64 picture gives five levels here, 64 down to 4, and flags 1 | 1 << 3.
  ASSERT_EQ(bmp2ztx(d, "-ycrcb -GX -M16 q").status, 0);
  auto m = parse(d / "q.ZTX");
  EXPECT_EQ(m[0].flags, 1 | 1 << 3);
  EXPECT_EQ(m[0].levels.size(), 5u);
  Ran r = bmp2ztx(d, "-M0 q");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, std::string(kBanner) + "Mipmapsize must be positive number\n");
  // Bad switches print the usage text and end with status 1.
  r = bmp2ztx(d, "-NQ -T1,2 -Z q");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("\t-NQ        No quantization (default)\n"), std::string::npos);
  EXPECT_NE(r.out.find("(default 1,2,0 transparent)\n"), std::string::npos);
  EXPECT_NE(r.out.find("\t-ADAPT     Adaptive texture color depth \n"), std::string::npos);
}

// Four 4-bit texels take 2 bytes, and rows are rounded up to 4 bytes: ((4*4 + 31) / 32) * 4 = 4.
// The reader must skip the 2 pad bytes on each row.
TEST(Bmp2ztx, NarrowFourBitRowsAreReadWithTheirPadding) {
  ts::TempDir d;
  fx::BmpSpec s;
  s.width = 4;
  s.height = 4;
  s.depth = 4;
  s.palette = {{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}};
  for (int i = 0; i < 16; i++) s.index.push_back((uint8_t)(i % 4));
  Bytes f = fx::bmpFile(s);
  ASSERT_EQ(f.size(), 54u + 16 + 16);  /* 2 bytes of pixels and 2 of padding per row */
  ts::WriteFile(d / "n.bmp", f);
  Ran r = bmp2ztx(d, "n");
  ASSERT_EQ(r.status, 0) << r.out;
  auto m = parse(d / "n.ZTX");
  EXPECT_EQ(m[0].flags, 1);
  const ZtxLevelData &l = m[0].levels[0];
  // The index at (1, 0) is 1, which is red; the index at (3, 3) is 15 % 4 = 3, which is blue.
  EXPECT_EQ(l.clut[nibble(l, 1, 0)], grb({255, 0, 0, 0}));
  EXPECT_EQ(l.clut[nibble(l, 3, 3)], grb({0, 0, 255, 0}));
}

}  // namespace

}  // namespace bmp2ztx_test
