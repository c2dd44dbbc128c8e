/*
** Texture export: the same bytes as bmp2ztx -F on the picture stored as a
** 24-bit BMP, one message for every size problem, the bitmap window for a
** texture that could not be saved, and missing bitmaps passed over.
*/
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../../../tools/assets/pixconv/tests/picfixtures.h"
#include "../src/texexport.h"
#include "bmp2ztx/bmp2ztx.h"
#include "texenc/texenc.h"
#include "exporthost/host.h"
#include "testsupport/testsupport.h"
#include "ztx/ztxfile.h"

namespace texexport_test {
namespace {

using exporthost::Bitmap;
using exporthost::Color48;
using exporthost::Color64;
using Paint = std::function<uint32_t(int32_t x, int32_t y)>;  /* 0xRRGGBB */

/* A bottom-up 24-bit BMP of the picture (row 0 on top). */
std::vector<uint8_t> bmp24(int32_t w, int32_t h, const Paint &paint) {
  // Each pixel goes into the spec as red, green, blue and a zero fourth byte, row 0 first, and
  // fx::bmpFile lays out the file.
  fx::BmpSpec spec;
  spec.width = w;
  spec.height = h;
  for (int32_t y = 0; y < h; y++)
    for (int32_t x = 0; x < w; x++) {
      uint32_t c = paint(x, y);
      spec.rgba.push_back({(uint8_t)(c >> 16), (uint8_t)(c >> 8), (uint8_t)c, 0});
    }
  return fx::bmpFile(spec);
}

/* The host bitmap of the picture, 16-bit channels (byte x 257). */
Bitmap rgbBitmap(int32_t w, int32_t h, const Paint &paint) {
  Bitmap bm(w, h);
  for (int32_t y = 0; y < h; y++)
    for (int32_t x = 0; x < w; x++) {
      uint32_t c = paint(x, y);
      Color64 p;
      // Times 257 maps 0..255 onto 0..65535 exactly, since c*257 = c*256 + c; e.g. 0x80 becomes
      // 0x8080, whose top byte is 0x80 again.
      p.r = (uint16_t)(((c >> 16) & 255) * 257);
      p.g = (uint16_t)(((c >> 8) & 255) * 257);
      p.b = (uint16_t)((c & 255) * 257);
      p.a = 0xFFFF;
      bm.SetPixel(x, y, p);
    }
  return bm;
}

/* The exporter's defaults: RGB, stop 8 x 8, adaptive, opaque, gains 255. */
using Params = meshout::TextureParams;

// For sides up to 64 each term stays within its byte: 63*4 = 252 and 63*3 = 189.
uint32_t gradient(int32_t x, int32_t y) { return (uint32_t)(x * 4) << 16 | (uint32_t)(y * 4) << 8 | (uint32_t)((x ^ y) * 3); }
uint32_t fewColours(int32_t x, int32_t y) {
  // Stripes three pixels wide that shift by one colour per row; five colours suit the adaptive
  // 4-bit case.
  static const uint32_t c[5] = {0xFF0000, 0x00FF00, 0x0000FF, 0x102030, 0xFFFFFF};
  return c[(x / 3 + y) % 5];
}
// k = 0..59 gives 60 distinct colours, more than a 4-bit palette holds, for the adaptive 8-bit
// case.
uint32_t someColours(int32_t x, int32_t y) { return (uint32_t)((x * 7 + y * 13) % 60) * 0x030507; }

}  // namespace
using meshout::WriteZtxTexture;
using meshout::texReadBitmap;

// For each case the exporter's output is compared byte for byte with bmp2ztx's, run with the
// matching switches on a BMP of the same picture.
TEST(MeshoutTexExport, SameBytesAsBmp2ztxFlipped) {
  struct Case {
    const char *label;
    int32_t w, h;
    Paint paint;
    std::vector<std::string> args;
    std::function<void(Params &)> set;
  } cases[] = {
      {"adaptive 4-bit", 32, 16, fewColours, {}, [](Params &) {}},
      {"adaptive 8-bit", 16, 16, someColours, {}, [](Params &) {}},
      {"adaptive many colours", 64, 64, gradient, {}, [](Params &) {}},
      {"16-bit", 32, 32, gradient, {"-16"}, [](Params &p) { p.depthMode = 2; }},
      {"8-bit YCrCb", 32, 8, gradient, {"-8", "-YCRCB"},
       [](Params &p) { p.depthMode = 3; p.colourMode = 1; }},
      {"4-bit transparent", 16, 16, fewColours, {"-4", "-T255,0,0"},
       [](Params &p) { p.depthMode = 1; p.transparent = 1; p.transparentRed = 255; }},
      {"16-bit transparent", 16, 16, fewColours, {"-16", "-T0,255,0"},
       [](Params &p) { p.depthMode = 2; p.transparent = 1; p.transparentGreen = 255; }},
      {"stop mipmap", 64, 32, someColours, {"-M32"},
       [](Params &p) { p.mipWidth = 32; p.mipHeight = 1; }},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.label);
    ts::TempDir dir;
    ts::InDir in(dir.path());
    // Records the message boxes, so a clean export can be checked to have shown none.
    exporthost::ScopedUiRecord ui;
    exporthost::Host host;
    Params params;
    // Sets the exporter parameters that match the case's bmp2ztx switches.
    c.set(params);
    Bitmap bm = rgbBitmap(c.w, c.h, c.paint);
    ASSERT_EQ(WriteZtxTexture("pic", bm, &host, params), 1);
    EXPECT_TRUE(exporthost::MessageBoxes().empty());
    // Read before bmp2ztx runs, so the comparison holds even where pic.ztx and PIC.ZTX name one
    // file.
    std::vector<uint8_t> ours = ts::ReadFile(dir / "pic.ztx");

    std::filesystem::create_directory(dir / "src");
    ts::WriteFile(dir / "src" / "PIC.BMP", bmp24(c.w, c.h, c.paint));
    std::vector<std::string> args = c.args;
    // Without -F bmp2ztx reverses the rows of its bottom-up picture; with it the working image
    // stays bottom row first, the order texReadBitmap yields.
    args.push_back("-F");
    args.push_back((dir / "src" / "PIC.BMP").string());
    // r.out holds what bmp2ztx printed, shown when its status is not 0.
    ts::MainResult r = ts::CallMain("bmp2ztx", args, b2zMain);
    ASSERT_EQ(r.status, 0) << r.out;
    std::vector<uint8_t> theirs = ts::ReadFile(dir / "PIC.ZTX");
    EXPECT_EQ(ours, theirs);
  }
}

TEST(MeshoutTexExport, PalettedBitmapReadsThroughItsPalette) {
  ts::TempDir dir;
  ts::InDir in(dir.path());
  exporthost::Host host;
  std::vector<Color48> pal;
  // Entry i: red i*0x1500, green 0xFFFF - i*0x1100, blue 0x4000; at i = 11 red is 0xE700, still in
  // range.
  for (int i = 0; i < 12; i++) pal.push_back(Color48{(uint16_t)(i * 0x1500), (uint16_t)(0xFFFF - i * 0x1100), 0x4000});
  Bitmap bm(32, 32, pal);
  for (int32_t y = 0; y < 32; y++)
    for (int32_t x = 0; x < 32; x++) bm.SetIndexPixel(x, y, (uint8_t)((x / 4 + y / 8) % 12));
  std::vector<uint8_t> image;
  ASSERT_TRUE(texReadBitmap(bm, &image));
  /* Bottom row first: the first pixel is (0, 31). */
  uint8_t idx = (uint8_t)((0 + 31 / 8) % 12);
  // Each byte is the top byte of a 16-bit channel, blue first: 0x40, 0xCC, 0x3F, then a zero
  // fourth byte.
  EXPECT_EQ(image[0], pal[idx].b >> 8);
  EXPECT_EQ(image[1], pal[idx].g >> 8);
  EXPECT_EQ(image[2], pal[idx].r >> 8);
  EXPECT_EQ(image[3], 0);

  Params params;
  ASSERT_EQ(WriteZtxTexture("pal", bm, &host, params), 1);
  std::vector<ZtxMaterialData> mats;
  ASSERT_EQ(ztx_read_file((dir / "pal.ztx").string(), &mats), ZTX_OK);
  ASSERT_EQ(mats.size(), 1u);
  // Twelve colours fit the 4-bit mode the default adaptive depth chose here.
  EXPECT_EQ(mats[0].flags & 7, 1);  /* 4-bit */
  ASSERT_GT(mats[0].levels.size(), 1u);
  // Every mip level carries its own colour table.
  for (const ZtxLevelData &l : mats[0].levels) EXPECT_FALSE(l.clut.empty());
}

/* Each encoder buffer that cannot be had has a message of its own. */
TEST(MeshoutTexExport, AllocationFailuresNameTheirBuffer) {
  struct Case {
    TexBuffer which;
    const char *text;
  } cases[] = {
      {TEX_BUFFER_ADAPT_BITS, "M_ADAPT: aBitmapBits buffer could not be allocated\n"},
      {TEX_BUFFER_ADAPT_COLORS, "M_ADAPT: Color buffer could not be allocated\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    ts::TempDir dir;
    ts::InDir in(dir.path());
    exporthost::ScopedUiRecord ui;
    exporthost::Host host;
    Params params; /* adaptive depth: the trial runs */
    Bitmap bm = rgbBitmap(32, 32, gradient);
    // While fail lives, only the named encoder buffer fails to be had; it ends with each case.
    TexScopedAllocFailure fail(c.which);
    EXPECT_EQ(WriteZtxTexture("t", bm, &host, params), 0);
    ASSERT_EQ(exporthost::MessageBoxes().size(), 1u);
    EXPECT_EQ(exporthost::MessageBoxes()[0].text, c.text);
    EXPECT_EQ(exporthost::MessageBoxes()[0].caption, "TRILOX Export PlugIn Error");
    // A failed encode leaves no output file behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "t.ztx"));
  }
}

// Unlike bmp2ztx, which prints only its first size error, every finding becomes one line of one
// message: 64x48 has 3072 pixels and fails on height only, 128x64 on size only, and 96x48 on all
// three.
TEST(MeshoutTexExport, SizeProblemsGoIntoOneMessage) {
  struct Case {
    int32_t w, h;
    std::string lines;
  } cases[] = {
      {64, 48, " -Height (48) is not on a power of 2\n"},
      {128, 64, " -Bitmapsize (8192) > max size (4096) for any bit mode\n"},
      {96, 48, " -Width (96) is not on a power of 2\n -Height (48) is not on a power of 2\n"
               " -Bitmapsize (4608) > max size (4096) for any bit mode\n"},
  };
  for (const Case &c : cases) {
    ts::TempDir dir;
    ts::InDir in(dir.path());
    exporthost::ScopedUiRecord ui;
    exporthost::Host host;
    Params params;
    Bitmap bm = rgbBitmap(c.w, c.h, gradient);
    EXPECT_EQ(WriteZtxTexture("big", bm, &host, params), 0);
    ASSERT_EQ(exporthost::MessageBoxes().size(), 1u);
    const exporthost::MessageBoxRecord &m = exporthost::MessageBoxes()[0];
    EXPECT_EQ(m.text, "File (big.ztx) has the following error(s) :\n" + c.lines);
    EXPECT_EQ(m.caption, "TRILOX Export PlugIn Error");
    EXPECT_EQ(m.flags, exporthost::kMbIconInformation);
    EXPECT_FALSE(std::filesystem::exists(dir / "big.ztx"));
  }
}

// The null bitmap brings a "not found" message, the three-frame slot is passed over with neither
// file nor message, the empty slots are skipped, the 64x48 bitmap gives a size message and a
// bitmap window, and only "good" is written.
TEST(MeshoutTexExport, ExportPassesOverMissingAndAnimatedTextures) {
  ts::TempDir dir;
  ts::InDir in(dir.path());
  exporthost::ScopedUiRecord ui;
  exporthost::Host host;
  Bitmap good = rgbBitmap(16, 16, fewColours);
  Bitmap odd = rgbBitmap(64, 48, fewColours);
  Bitmap anim = rgbBitmap(16, 16, fewColours);
  meshout::MeshExporter ex;
  ex.host = &host;
  struct Slot {
    const char *name;
    Bitmap *bitmap;
    int32_t frames;
  } slots[] = {{"gone", nullptr, 1}, {"wall", &anim, 3}, {"", nullptr, 0}, {"", nullptr, 0},
               {"odd", &odd, 1},     {"good", &good, 1}};
  for (const Slot &s : slots) {
    meshout::MaterialEntry e;
    e.name = s.name;
    e.bitmap = s.bitmap;
    e.frames = s.frames;
    ex.materials.push_back(e);
  }
  // The count is six while the vector holds 50 entries.
  ex.materials.resize(50);
  ex.materialCount = 6;
  ex.materialCapacity = 50;
  meshout::ExportTextures(ex);
  EXPECT_TRUE(std::filesystem::exists(dir / "good.ztx"));
  EXPECT_FALSE(std::filesystem::exists(dir / "odd.ztx"));
  EXPECT_FALSE(std::filesystem::exists(dir / "wall.ztx"));
  EXPECT_FALSE(std::filesystem::exists(dir / "wall0.ztx"));
  const auto &boxes = exporthost::MessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Bitmap gone not found !\ngone.ztx did NOT get saved !");
  EXPECT_EQ(boxes[0].caption, "TRILOX Export PlugIn Error");
  // The message is parented to the host's main window.
  EXPECT_EQ(boxes[0].parentTitle, host.GetMainWindow()->Title());
  EXPECT_NE(boxes[1].text.find("-Height (48)"), std::string::npos);
  const auto &shown = exporthost::DisplayedBitmaps();
  ASSERT_EQ(shown.size(), 1u);
  // The bitmap window shows the bitmap that failed, cropped and not autonomous.
  EXPECT_EQ(shown[0].bitmap, &odd);
  EXPECT_EQ(shown[0].title, "Error: File odd could not be saved");
  EXPECT_EQ(shown[0].position, 5);
  EXPECT_FALSE(shown[0].autonomous);
  EXPECT_TRUE(shown[0].crop);
}

}  // namespace texexport_test
