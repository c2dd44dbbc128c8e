// The drawing glue: the screen device at both depths, the dirty-rectangle
// notifier, CLUT files and their cache, standard colours and text with its
// background box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "pageruntime/gfx.h"
#include "pageruntime/glyphcache.h"
#include "pageruntime/pekalloc.h"
#include "testsupport/testsupport.h"
#include "vngattribute.h"
#include "vngcolortable.h"
#include "vntypes.h"
#include "walkfonts.h"
#include "winhost/color.h"
#include "winhost/screen.h"

namespace gfx_test {
namespace {

const char *const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class Gfx : public ::testing::Test {
 protected:
  void SetUp() override {
    ScreenShutdown();
    GfxOpenScreen(720, 480, 8);
    ASSERT_NE(GfxScreen(), nullptr);
  }
  void TearDown() override {
    PekAllocFailAfter(-1);
    GfxCloseScreen();
  }
  uint8_t Pixel8(int x, int y) { return GfxScreen()->fPixels[y * 720 + x]; }
  uint16_t Pixel16(int x, int y) {
    uint16_t v;
    std::memcpy(&v, GfxScreen()->fPixels + (y * 720 + x) * 2, 2);
    return v;
  }
  // A CLUT file whose entry i is (i+1) << 24 | i << 16 | 0x80 << 8 (count words), then extra bytes.
  std::string WriteClut(const std::string &name, size_t bytes) {
    std::vector<uint8_t> b(bytes);
    for (size_t i = 0; i + 5 <= bytes; i += 4) {
      uint32_t k = (uint32_t)(i / 4);
      uint32_t w = ((k + 16) & 0xFF) << 24 | (k & 0xFF) << 16 | 0x80 << 8;
      b[i + 1] = (uint8_t)(w >> 24);
      b[i + 2] = (uint8_t)(w >> 16);
      b[i + 3] = (uint8_t)(w >> 8);
      b[i + 4] = 0;
    }
    std::string path = (dir / name).string();
    ts::WriteFile(path, b);
    return path;
  }
  ts::TempDir dir;
};

/* The test font at size 20 and the plain scale, in `utf16`: a style whose
** classes of characters are pages of 256 codes. */
TextStyle Utf16Style() {
  TextStyle style{};
  style.font = GfxLoadFontFile(kFont);
  style.size = 20, style.horScale = 0x10000, style.encoding = 2;
  return style;
}

/* Whether ink lies within bound on every side. */
bool InkWithin(const GfxInk &ink, const GfxInk &bound) {
  return ink.left >= bound.left && ink.right <= bound.right && ink.top >= bound.top && ink.bottom <= bound.bottom;
}

TEST_F(Gfx, FillRectAtDepth8WritesTheIndexInsideOnly) {
  std::string path = WriteClut("pal.clt", 961);
  Clut *clut = GfxLoadCLUT(path.c_str());
  ASSERT_NE(clut, nullptr);
  GfxSelectCLUT(clut);
  PekRect r = {10, 20, 30, 5};
  GfxFillRect(&r, 7);
  for (int y = 18; y < 27; y++)
    for (int x = 8; x < 42; x++) {
      bool inside = x >= 10 && x < 40 && y >= 20 && y < 25;
      EXPECT_EQ(Pixel8(x, y), inside ? 7 : 0) << x << "," << y;
    }
  // the frame buffer shows the palette colour of index 7
  EXPECT_EQ(ScreenFrameBuffer()[22 * 720 + 15], YcrcbToRgb(clut->words[7]));
  EXPECT_EQ(ScreenFrameBuffer()[22 * 720 + 15], ScreenPaletteEntry(7));
  EXPECT_EQ(clut->words[7], 0x17078000u);
}

// On the 8-bit screen a colour word's low byte is the palette index, for
// fills and text alike, whatever its other bytes hold: a word with bit 31
// set (which the library would refuse as an index) included.
TEST_F(Gfx, AtDepth8AColourWordsLowByteIsTheIndex) {
  for (uint32_t word : {0x12345607u, 0x80000007u, 0xEB808007u}) {
    SCOPED_TRACE(word);
    PekRect r = {10, 20, 30, 5};
    GfxFillRect(&r, word);
    EXPECT_EQ(Pixel8(15, 22), 7);
    TextStyle st = {};
    st.font = GfxLoadFontFile(kFont);
    ASSERT_NE(st.font, nullptr);
    st.size = 24;
    st.horScale = 0x10000;
    st.flags = TEXTSTYLE_GRIDFIT;
    st.color = word - 2;  // low byte 5
    GfxSetTextStyle(&st);
    PekRect clear = {100, 100, 40, 40};
    GfxFillRect(&clear, 0);
    GfxDrawText("I", 1, 110, 130);
    int ink = 0, other = 0;
    for (int y = 100; y < 140; y++)
      for (int x = 100; x < 140; x++) {
        ink += Pixel8(x, y) == 5;
        other += Pixel8(x, y) != 5 && Pixel8(x, y) != 0;
      }
    EXPECT_GT(ink, 10);
    EXPECT_EQ(other, 0);
  }
}

TEST_F(Gfx, BounderUnitesAndResets) {
  TavoBounder *b = new TavoBounder();
  vnIntRect r, out;
  EXPECT_FALSE(b->GetBounds(&out));
  r.Set(5, 5, 5, 9);  // empty: ignored
  EXPECT_FALSE(b->HandleRect(&r, nullptr));
  EXPECT_FALSE(b->GetBounds(&out));
  r.Set(10, 20, 30, 40);
  EXPECT_FALSE(b->HandleRect(&r, nullptr));
  r.Set(0, 25, 15, 50);
  b->HandleRect(&r, nullptr);
  ASSERT_TRUE(b->GetBounds(&out));
  EXPECT_EQ(out.fLeft, 0);
  EXPECT_EQ(out.fTop, 20);
  EXPECT_EQ(out.fRight, 30);
  EXPECT_EQ(out.fBottom, 50);
  b->Reset();
  EXPECT_FALSE(b->GetBounds(&out));
  b->UnRef();

  // drawing through the device reports the touched rectangle, and the
  // flush resets the notifier
  TavoRaster *s = GfxScreen();
  s->fBounder->Reset();
  vnGAttribute attr(0);
  attr.SetColorIndex(3);
  vnPath path;
  vnRect box;
  box.Set(4 << 16, 6 << 16, 9 << 16, 8 << 16);
  path.AddRect(&box);
  s->DrawPath(&path, &attr);
  ASSERT_TRUE(s->fBounder->GetBounds(&out));
  EXPECT_LE(out.fLeft, 4);
  EXPECT_GE(out.fRight, 9);
  s->Flush();
  EXPECT_FALSE(s->fBounder->GetBounds(&out));
}

// A flush shows only what was drawn: a drawing clipped away entirely
// converts nothing (a background tiled far off the screen costs nothing).
TEST_F(Gfx, FlushWithNothingDrawnShowsNothing) {
  ScreenSetPalette(std::vector<uint32_t>{0xEB808000}.data(), 1);  // index 0 white
  GfxScreen()->fBounder->Reset();
  PekRect off = {800, 10, 20, 20};  // clipped away entirely
  GfxFillRect(&off, 1);
  EXPECT_EQ(ScreenFrameBuffer()[479 * 720 + 719], 0u);
  EXPECT_EQ(ScreenFrameBuffer()[0], 0u);
  GfxFlushScreen();
  EXPECT_EQ(ScreenFrameBuffer()[0], 0u);
  // a drawing on the screen shows its own rectangle, no more
  PekRect on = {700, 460, 30, 30};
  GfxFillRect(&on, 0);
  EXPECT_EQ(ScreenFrameBuffer()[479 * 720 + 719], YcrcbToRgb(0xEB808000));
  EXPECT_EQ(ScreenFrameBuffer()[459 * 720 + 699], 0u);
  EXPECT_EQ(ScreenFrameBuffer()[0], 0u);
}

TEST_F(Gfx, ClutFileSizesGiveTheirCounts) {
  struct Case {
    size_t bytes;
    uint32_t count;
  } cases[] = {{961, 240}, {1001, 240}, {41, 10}, {0, 240}, {1, 0}, {5, 1}, {8, 1}};
  int k = 0;
  for (const Case &c : cases) {
    std::string path = WriteClut("c" + std::to_string(k++) + ".clt", c.bytes);
    Clut *clut = GfxLoadCLUT(path.c_str());
    ASSERT_NE(clut, nullptr) << c.bytes;
    EXPECT_EQ(clut->count, c.count) << c.bytes;
    EXPECT_EQ(clut->colorTable->Count(), c.count) << c.bytes;
    // entries the file did not supply are 0 (the empty file's 240 too)
    uint32_t supplied = c.bytes > 1 ? (uint32_t)((c.bytes - 1) / 4) : 0;
    for (uint32_t i = supplied; i < clut->count; i++) EXPECT_EQ(clut->words[i], 0u) << c.bytes << " " << i;
  }
}

TEST_F(Gfx, ClutEntry237IsTransparentAndWordsConvert) {
  std::string path = WriteClut("t.clt", 961);
  Clut *clut = GfxLoadCLUT(path.c_str());
  ASSERT_NE(clut, nullptr);
  EXPECT_EQ(clut->words[236], ((236u + 16) & 0xFF) << 24 | 236u << 16 | 0x8000);
  EXPECT_EQ(clut->words[237], 0u);
  EXPECT_EQ(clut->words[238], ((238u + 16) & 0xFF) << 24 | 238u << 16 | 0x8000);
  EXPECT_EQ((uint32_t)*clut->colorTable->IndexToColor(2), 0xFF120280u);
  EXPECT_EQ((uint32_t)GfxColorFromWord(0x12345678), 0xFF123456u);
  // a table of 237 entries or fewer keeps its last entry
  Clut *small = GfxLoadCLUT(WriteClut("s.clt", 1 + 4 * 237).c_str());
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->count, 237u);
  EXPECT_NE(small->words[236], 0u);
}

TEST_F(Gfx, ClutNamesAreCachedWithoutRegardToCase) {
  std::string path = WriteClut("Case.CLT", 41);
  std::string other = (dir / "case.clt").string();
  ts::CaptureFd err(2);
  Clut *a = GfxLoadCLUT(path.c_str());
  Clut *b = GfxLoadCLUT(other.c_str());
  std::string log = err.Stop();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(log, "Loading CLUT '" + path + "'\n");
}

TEST_F(Gfx, MissingClutFileIsReported) {
  std::string path = (dir / "none.clt").string();
  ts::CaptureFd err(2);
  EXPECT_EQ(GfxLoadCLUT(path.c_str()), nullptr);
  EXPECT_EQ(err.Stop(), "Loading CLUT '" + path + "'\nCan't find: " + path + "\n");
}

TEST_F(Gfx, MakeClutFromHostWordsAndFree) {
  Clut *c = GfxMakeCLUT(nullptr, 3);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->name, nullptr);
  c->words[0] = 0x10808000;
  c->words[1] = 0xEB808000;
  c->words[2] = 0x51F05A00;
  GfxSetCLUTColors(c, false);
  EXPECT_EQ(c->words[2], 0x51F05A00u);
  EXPECT_EQ((uint32_t)*c->colorTable->IndexToColor(1), 0xFFEB8080u);
  GfxFreeCLUT(c);
  EXPECT_EQ(GfxMakeCLUT("big", 257), nullptr);
  PekAllocFailAfter(0);
  EXPECT_EQ(GfxMakeCLUT("x", 4), nullptr);
}

TEST_F(Gfx, DepthSwitchGivesFreshZeroedBuffers) {
  TavoRaster *s = GfxScreen();
  EXPECT_EQ(s->GetDepth(), 8);
  PekRect r = {0, 0, 4, 4};
  GfxFillRect(&r, 9);
  EXPECT_EQ(Pixel8(1, 1), 9);
  Clut *clut = GfxLoadCLUT(WriteClut("d.clt", 41).c_str());
  ASSERT_NE(clut, nullptr);
  GfxSelectCLUT(clut);

  ASSERT_TRUE(GfxSetScreenDepth(16));
  EXPECT_EQ(GfxScreenDepth(), 16);
  EXPECT_EQ(ScreenDepth(), 16);
  EXPECT_EQ(Pixel16(1, 1), 0);
  EXPECT_EQ(s->fBitmap.Config(), kConfig_16);
  // the clut only applies at depth 8
  EXPECT_FALSE(s->SetColorTable(clut->colorTable));
  GfxFillRect(&r, 0xEB808000);  // white: Y 0xEB>>2, Cr 0x80>>3, Cb 0x80>>3
  EXPECT_EQ(Pixel16(1, 1), (0xEB >> 2) << 10 | (0x80 >> 3) << 5 | (0x80 >> 3));
  EXPECT_EQ(Pixel16(5, 1), 0);

  ASSERT_TRUE(GfxSetScreenDepth(8));
  EXPECT_EQ(Pixel8(1, 1), 0);
  EXPECT_EQ(s->fBitmap.Config(), kConfig_Index8);
  vnGBitmap current;
  s->GetBitmap(&current, false);
  EXPECT_EQ(current.GetColorTable(), s->GetColorTable());
  EXPECT_EQ(s->GetColorTable()->Count(), 256u);
  EXPECT_FALSE(GfxSetScreenDepth(32));
  EXPECT_EQ(GfxScreenDepth(), 8);
}

TEST_F(Gfx, DepthSwitchWithoutMemoryKeepsTheOldBuffer) {
  TavoRaster *s = GfxScreen();
  uint8_t *old = s->fPixels;
  PekAllocFailAfter(0);
  ts::CaptureFd err(2);
  EXPECT_FALSE(GfxSetScreenDepth(16));
  EXPECT_EQ(err.Stop(), "Out of memory\n");
  EXPECT_EQ(s->fPixels, old);
  EXPECT_EQ(GfxScreenDepth(), 8);
}

// A screen opened while memory is short has no buffer: it takes no drawing
// and no flush until a depth switch gives it one.
TEST_F(Gfx, ScreenWithoutABufferRefusesDrawing) {
  GfxCloseScreen();
  PekAllocFailAfter(0);
  {
    ts::CaptureFd err(2);
    GfxOpenScreen(720, 480, 8);
    EXPECT_EQ(err.Stop(), "Out of memory\n");
  }
  PekAllocFailAfter(-1);
  TavoRaster *s = GfxScreen();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetDepth(), 0);
  EXPECT_EQ(s->fPixels, nullptr);
  std::vector<uint32_t> before(ScreenFrameBuffer(), ScreenFrameBuffer() + 720 * 480);
  TextStyle st = {};
  st.font = GfxLoadFontFile(kFont);
  ASSERT_NE(st.font, nullptr);
  st.size = 20;
  st.horScale = 0x10000;
  st.flags = TEXTSTYLE_BACKGROUND;
  st.color = 5;
  st.bgColor = 6;
  GfxSetTextStyle(&st);
  PekRect r = {0, 0, 100, 100};
  GfxFillRect(&r, 7);
  GfxDrawText("Ab", 2, 10, 50);
  std::vector<uint8_t> img(16, 3);
  PekRect src = {0, 0, 4, 4};
  GfxDrawImage(img.data(), 4, 4, 4, nullptr, &src, 0, 0);
  GfxFlushScreen();
  s->Flush();
  EXPECT_EQ(std::vector<uint32_t>(ScreenFrameBuffer(), ScreenFrameBuffer() + 720 * 480), before);
  vnIntRect dirty;
  EXPECT_FALSE(s->fBounder->GetBounds(&dirty));
  // a depth switch gives it a buffer, and drawing works again
  ASSERT_TRUE(GfxSetScreenDepth(8));
  EXPECT_EQ(s->GetDepth(), 8);
  GfxFillRect(&r, 7);
  EXPECT_EQ(Pixel8(1, 1), 7);
}

TEST_F(Gfx, SelectClutChangesPaletteOnlyWhenTheTableChanges) {
  Clut *clut = GfxLoadCLUT(WriteClut("p.clt", 41).c_str());
  ASSERT_NE(clut, nullptr);
  TavoRaster *s = GfxScreen();
  EXPECT_TRUE(s->SetColorTable(clut->colorTable));
  EXPECT_FALSE(s->SetColorTable(clut->colorTable));
  EXPECT_TRUE(s->SetColorTable(s->GetColorTable()));
  GfxSelectCLUT(clut);
  EXPECT_EQ(ScreenPaletteEntry(3), YcrcbToRgb(clut->words[3]));
}

TEST_F(Gfx, StandardColors) {
  struct Case {
    int depth, code;
    uint32_t word;
  } cases[] = {{8, 1, 235},         {8, 2, 236},         {8, 3, 237}, {8, 0, 0},  {8, 4, 0},
               {16, 1, 0x10808000}, {16, 2, 0xEB808000}, {16, 3, 0},  {16, 9, 0}};
  for (const Case &c : cases) {
    ASSERT_TRUE(GfxSetScreenDepth(c.depth));
    EXPECT_EQ(GfxStandardColor(c.code), c.word) << c.depth << " " << c.code;
  }
}

TEST_F(Gfx, DrawImageClipsToTheImageAndUsesItsTable) {
  std::vector<uint8_t> img(8 * 4);
  for (size_t i = 0; i < img.size(); i++) img[i] = (uint8_t)(i + 1);
  PekRect src = {2, 1, 100, 100};
  GfxDrawImage(img.data(), 8, 4, 8, nullptr, &src, 50, 60);
  EXPECT_EQ(Pixel8(50, 60), img[1 * 8 + 2]);
  EXPECT_EQ(Pixel8(55, 62), img[3 * 8 + 7]);
  EXPECT_EQ(Pixel8(56, 62), 0);
  EXPECT_EQ(Pixel8(50, 63), 0);
  // at depth 16 an image without its own table is not drawn
  ASSERT_TRUE(GfxSetScreenDepth(16));
  GfxDrawImage(img.data(), 8, 4, 8, nullptr, &src, 0, 0);
  EXPECT_EQ(Pixel16(0, 0), 0);
  Clut *c = GfxMakeCLUT(nullptr, 256);
  ASSERT_NE(c, nullptr);
  for (int i = 0; i < 256; i++) c->words[i] = 0xEB808000;
  GfxSetCLUTColors(c, false);
  GfxDrawImage(img.data(), 8, 4, 8, c, &src, 0, 0);
  EXPECT_EQ(Pixel16(0, 0), (0xEB >> 2) << 10 | (0x80 >> 3) << 5 | (0x80 >> 3));
  GfxFreeCLUT(c);
}

// An image whose pixels pass the end of its table (a CLUT file of 16
// entries, pixels 3 and 200) is drawn without the library's report
// lines, at either depth and through its tiles alike (each tile a draw of
// its own), and the sink installed before it is put back.
TEST_F(Gfx, ImagesPastTheirTablesEndPrintNoReportLines) {
  static int lines = 0;
  lines = 0;
  const vnDebugSink counting = [](const char *) { lines++; };
  const vnDebugSink old = vnSetDebugSink(counting);
  Clut *c = GfxMakeCLUT(nullptr, 16);
  ASSERT_NE(c, nullptr);
  for (uint32_t i = 0; i < 16; i++) c->words[i] = 0x10808000u + i * 0x0A000000u;
  GfxSetCLUTColors(c, false);
  std::vector<uint8_t> img(16 * 16);
  for (size_t i = 0; i < img.size(); i++) img[i] = i % 16 < 8 ? 3 : 200;
  PekRect src = {0, 0, 16, 16};
  for (int depth : {16, 8}) {
    SCOPED_TRACE(depth);
    ASSERT_TRUE(GfxSetScreenDepth(depth));
    for (int32_t tile = 0; tile < 4; tile++) GfxDrawImage(img.data(), 16, 16, 16, c, &src, 16 * tile, 10);
    EXPECT_EQ(vnSetDebugSink(counting), counting);
  }
  vnSetDebugSink(old);
  GfxFreeCLUT(c);
  EXPECT_EQ(lines, 0);
}

TEST_F(Gfx, FontFilesAreCachedAndBadOnesRefused) {
  FontCacheEntry *f = GfxLoadFontFile(kFont);
  ASSERT_NE(f, nullptr);
  EXPECT_NE(f->fontId, 0u);
  std::string upper = kFont;
  for (char &ch : upper) ch = (char)std::toupper((unsigned char)ch);
  ASSERT_NE(upper, kFont);
  EXPECT_EQ(GfxLoadFontFile(upper.c_str()), f);
  ts::WriteFile(dir / "empty.ttf", std::string());
  EXPECT_EQ(GfxLoadFontFile((dir / "empty.ttf").string().c_str()), nullptr);
  EXPECT_EQ(GfxLoadFontFile((dir / "none.ttf").string().c_str()), nullptr);
}

TEST_F(Gfx, StyleToAttributeCopiesTheStyle) {
  TextStyle st = {};
  st.font = GfxLoadFontFile(kFont);
  ASSERT_NE(st.font, nullptr);
  st.flags = TEXTSTYLE_ANTIALIAS;
  st.size = 20;
  st.encoding = 1;
  st.horScale = 0x8000 + 0x10000;
  st.letterExtra = 3 << 16;
  st.spaceExtra = 5 << 16;
  vnGAttribute attr(0x40);
  GfxStyleToAttribute(&attr, &st);
  EXPECT_EQ(attr.GetFlags() & 0xC1u, 0xC1u);  // anti-alias, no grid fit
  EXPECT_EQ(attr.GetTextFont(), st.font->fontId);
  EXPECT_EQ(attr.GetTextSize(), 20 << 16);
  EXPECT_EQ(attr.GetTextEncoding(), 1);
  vnGTextSpacing sp;
  ASSERT_TRUE(attr.GetTextSpacing(&sp));
  EXPECT_EQ(sp.fSpaceExtra, 5 << 16);
  EXPECT_EQ(sp.fLetterExtra, 3 << 16);
  vnGTextFace face;
  ASSERT_TRUE(attr.GetTextFace(&face));
  EXPECT_EQ(face.fHorizScale, 0x18000);
  st.flags = TEXTSTYLE_GRIDFIT;
  st.horScale = 0x10000;  // leaves the face as it is
  GfxStyleToAttribute(&attr, &st);
  EXPECT_EQ(attr.GetFlags() & 0xC1u, 0u);
  ASSERT_TRUE(attr.GetTextFace(&face));
  EXPECT_EQ(face.fHorizScale, 0x18000);
}

TEST_F(Gfx, MetricsRoundToWholePixels) {
  TextStyle st = {};
  st.font = GfxLoadFontFile(kFont);
  ASSERT_NE(st.font, nullptr);
  st.size = 30;
  st.horScale = 0x10000;
  st.flags = TEXTSTYLE_GRIDFIT;
  vnGAttribute attr(0);
  attr.SetTextFont(st.font->fontId);
  attr.SetTextSize(30 << 16);
  vnPoint top, bottom;
  vnFixed adv = attr.MeasureText(2, "Hi", &top, &bottom);
  int32_t ascent, descent;
  GfxTextMetrics(&st, &ascent, &descent);
  EXPECT_EQ(ascent, -((top.fY + 0x8000) >> 16));
  EXPECT_EQ(descent, (bottom.fY + 0x8000) >> 16);
  EXPECT_GT(ascent, 20);
  EXPECT_GT(descent, 3);
  int32_t w, h, a;
  GfxMeasureText(&st, "Hi", 2, &w, &h, &a);
  EXPECT_EQ(a, ascent);
  EXPECT_EQ(h, (bottom.fY - top.fY + 0x8000) >> 16);
  EXPECT_GT(w, 20);
  (void)adv;
  EXPECT_EQ(GfxRoundFixed(0x18000), 2);
  EXPECT_EQ(GfxRoundFixed(0x17FFF), 1);
  EXPECT_EQ(GfxRoundFixed(-0x18000), -1);
}

TEST_F(Gfx, TextWithBackgroundFillsFromAscentToDescent) {
  TextStyle st = {};
  st.font = GfxLoadFontFile(kFont);
  ASSERT_NE(st.font, nullptr);
  st.size = 24;
  st.horScale = 0x10000;
  st.flags = TEXTSTYLE_BACKGROUND | TEXTSTYLE_GRIDFIT;
  st.color = 5;
  st.bgColor = 9;
  GfxSetTextStyle(&st);
  EXPECT_EQ(GfxCurrentTextStyle()->bgColor, 9u);
  int32_t ascent, descent, w, h;
  GfxMeasureText(&st, "Ab", 2, &w, &h, &ascent);
  GfxTextMetrics(&st, &ascent, &descent);
  const int x = 100, y = 200;
  GfxDrawText("Ab", 2, x, y);
  // the box corners carry the background, just outside them nothing
  EXPECT_EQ(Pixel8(x, y - ascent + 1), 9);
  EXPECT_EQ(Pixel8(x + w - 2, y + descent - 2), 9);
  EXPECT_EQ(Pixel8(x, y - ascent - 2), 0);
  EXPECT_EQ(Pixel8(x, y + descent + 1), 0);
  EXPECT_EQ(Pixel8(x - 1, y), 0);
  EXPECT_EQ(Pixel8(x + w + 1, y), 0);
  // the glyphs are in the text colour
  int ink = 0;
  for (int yy = y - ascent; yy < y + descent; yy++)
    for (int xx = x; xx < x + w; xx++) ink += Pixel8(xx, yy) == 5;
  EXPECT_GT(ink, 20);

  // without the flag no box
  st.flags = TEXTSTYLE_GRIDFIT;
  GfxSetTextStyle(&st);
  GfxDrawText("Ab", 2, x, y + 100);
  EXPECT_EQ(Pixel8(x, y + 100 - ascent + 1), 0);
}

TEST_F(Gfx, TextColourAtDepth16) {
  ASSERT_TRUE(GfxSetScreenDepth(16));
  TextStyle st = {};
  st.font = GfxLoadFontFile(kFont);
  st.size = 24;
  st.horScale = 0x10000;
  st.flags = TEXTSTYLE_BACKGROUND | TEXTSTYLE_GRIDFIT;
  st.color = 0xEB808000;
  st.bgColor = 0x10808000;
  GfxSetTextStyle(&st);
  int32_t ascent, descent;
  GfxTextMetrics(&st, &ascent, &descent);
  GfxDrawText("I", 1, 10, 100);
  EXPECT_EQ(Pixel16(10, 100 - ascent + 1), (0x10 >> 2) << 10 | (0x80 >> 3) << 5 | (0x80 >> 3));
  int white = 0;
  for (int xx = 10; xx < 30; xx++) white += Pixel16(xx, 95) == ((0xEB >> 2) << 10 | (0x80 >> 3) << 5 | (0x80 >> 3));
  EXPECT_GT(white, 0);
}

// A style of the plain scale keeps the scale an earlier style set, and one
// of size 0 the size; closing the screen forgets them and the style, so
// that what one test drew with reaches no later one.
TEST_F(Gfx, ClosingTheScreenForgetsTheTextStyleAndWhatItLeftBehind) {
  auto ink = [this] {
    int n = 0;
    for (int y = 0; y < 200; y++)
      for (int x = 0; x < 720; x++) n += Pixel8(x, y) == 5;
    return n;
  };
  TextStyle wide = {};
  wide.font = GfxLoadFontFile(kFont);
  ASSERT_NE(wide.font, nullptr);
  wide.size = 48;
  wide.horScale = 0x30000;
  wide.flags = TEXTSTYLE_GRIDFIT;
  wide.color = 5;
  TextStyle plain = wide;
  plain.horScale = 0x10000;
  plain.size = 0;
  GfxSetTextStyle(&wide);
  GfxSetTextStyle(&plain);
  EXPECT_EQ(GfxTextScaleNow(), 0x30000);
  GfxDrawText("M", 1, 10, 100);
  int leftBehind = ink();

  GfxCloseScreen();
  EXPECT_EQ(GfxCurrentTextStyle()->font, nullptr);
  EXPECT_EQ(GfxTextScaleNow(), 0x10000);
  GfxOpenScreen(720, 480, 8);
  GfxDrawText("M", 1, 10, 100);  // no style yet: nothing
  EXPECT_EQ(ink(), 0);
  GfxSetTextStyle(&plain);
  EXPECT_EQ(GfxTextScaleNow(), 0x10000);
  GfxDrawText("M", 1, 10, 100);
  int fresh = ink();

  // A size of 0 keeps a new attribute's size of 12 pixels.
  TextStyle twelve = plain;
  twelve.size = 12;
  GfxCloseScreen();
  GfxOpenScreen(720, 480, 8);
  GfxSetTextStyle(&twelve);
  GfxDrawText("M", 1, 10, 100);
  EXPECT_EQ(ink(), fresh);
  EXPECT_GT(fresh, 10);
  EXPECT_GT(leftBehind, 4 * fresh);
}

// A style's refused value alone is measured at the library's default in
// its place (12 pixels, the plain scale): the other value is the style's
// own.  A size below 0 is kept in 16 bits and refused as 0 is.  What the
// text drawn before left (here size 40 at three times the width) changes
// no measure, a style of the plain scale's included.
TEST_F(Gfx, ARefusedSizeOrScaleIsMeasuredAtTheDefaultInItsPlaceAlone) {
  TextStyle st = {};
  st.font = GfxLoadFontFile(kFont);
  ASSERT_NE(st.font, nullptr);
  auto width = [&](int32_t size, int32_t scale) {
    st.size = (uint16_t)size;
    st.horScale = scale;
    int32_t w = -1, h = -1, a = -1;
    GfxMeasureText(&st, "MMMM", 4, &w, &h, &a);
    return std::vector<int32_t>{w, h, a};
  };
  const struct {
    const char *what;
    int32_t size, scale, likeSize, likeScale;
  } cases[] = {
      {"scale 0, size 40", 40, 0, 40, 0x10000},
      {"negative scale, size 40", 40, -0x10000, 40, 0x10000},
      {"size 0, scale 2", 0, 0x20000, 12, 0x20000},
      {"size -1", -1, 0x10000, 12, 0x10000},
      {"size 0", 0, 0x10000, 12, 0x10000},
      {"size -32768, scale 2", -32768, 0x20000, 12, 0x20000},
      {"size 32768, scale 0", 32768, 0, 12, 0x10000},
      {"size -65512", -65512, 0x10000, 24, 0x10000},
      {"plain scale, size 40", 40, 0x10000, 40, 0x10000},
  };
  /* Each case's expected measure, taken before any text is set. */
  std::vector<std::vector<int32_t>> like;
  for (const auto &c : cases) like.push_back(width(c.likeSize, c.likeScale));
  TextStyle wide = st;
  wide.size = 40;
  wide.horScale = 0x30000;
  for (bool after : {false, true}) {
    if (after) GfxSetTextStyle(&wide);
    for (size_t i = 0; i < std::size(cases); i++) {
      SCOPED_TRACE(std::string(cases[i].what) + (after ? ", after wide size-40 text" : ""));
      EXPECT_GT(like[i][0], 0);
      EXPECT_EQ(width(cases[i].size, cases[i].scale), like[i]);
    }
  }
  EXPECT_NE(width(40, 0x10000), width(12, 0x10000));
}

// A set of characters bounds every run of them: each character's own run
// lies within the bound of one character, and two in a run within the
// bound of two.  A set that could not hold a character past the first 256
// codes for want of memory stands for nothing and bounds nothing, until it
// is emptied.
TEST_F(Gfx, ACharacterSetBoundsItsRunsAndOneShortOfMemoryBoundsNothing) {
  const TextStyle style = Utf16Style();
  ASSERT_NE(style.font, nullptr);
  GfxInkGauge gauge(&style, 0x10000, GFX_FIRST_TEXT_SIZE);
  // the character inking farthest right classed last, after repeats
  std::vector<uint16_t> codes = {0x2031, 0x141, 0x3A9, 0x4E2D, 0x22D8, 0x2014};
  std::sort(codes.begin(), codes.end(), [&](uint16_t a, uint16_t b) {
    GfxInk x, y;
    gauge.Run(&a, 2, &x), gauge.Run(&b, 2, &y);
    return x.right < y.right;
  });
  codes.insert(codes.begin(), {'a', 0xE9, 0x141, 'a'});
  GfxCharClasses set{};
  EXPECT_EQ(gauge.Classify(&set, codes.data(), (int32_t)(codes.size() * 2)), (int64_t)codes.size());
  GfxInk one, two;
  ASSERT_TRUE(gauge.Bound(&set, 1, &one));
  ASSERT_TRUE(gauge.Bound(&set, 2, &two));
  for (uint16_t c : codes) {
    SCOPED_TRACE(c);
    GfxInk ink;
    ASSERT_TRUE(gauge.Run(&c, 2, &ink));
    EXPECT_TRUE(InkWithin(ink, one));
    const uint16_t pair[2] = {c, 0x4E2D};
    ASSERT_TRUE(gauge.Run(pair, 4, &ink));
    EXPECT_TRUE(InkWithin(ink, two));
  }
  GfxCharClassesFree(&set);
  set.encoding = 2;
  PekAllocFailAfter(0);
  const uint16_t wide = 0x4E2D, latin = 'a';
  gauge.Classify(&set, &latin, 2);
  EXPECT_TRUE(gauge.Bound(&set, 1, &one));
  gauge.Classify(&set, &wide, 2);
  PekAllocFailAfter(-1);
  EXPECT_TRUE(set.lost);
  EXPECT_FALSE(gauge.Bound(&set, 1, &one));
  GfxCharClassesFree(&set);
  gauge.Classify(&set, &wide, 2);
  EXPECT_TRUE(gauge.Bound(&set, 1, &one));
  GfxCharClassesFree(&set);
}

// Characters classed after their next code still count: each one's run
// lies within the bound of the set, the wider of each pair classed second.
TEST_F(Gfx, ACharacterClassedAfterItsNextCodeIsBounded) {
  const TextStyle style = Utf16Style();
  ASSERT_NE(style.font, nullptr);
  GfxInkGauge gauge(&style, 0x10000, GFX_FIRST_TEXT_SIZE);
  const std::vector<uint16_t> codes = {0x175, 0x174, 0x2014, 0x2013, 0x2015, 0x2014, 0x4E2E, 0x4E2D};
  GfxCharClasses set{};
  gauge.Classify(&set, codes.data(), (int32_t)(codes.size() * 2));
  GfxInk bound;
  ASSERT_TRUE(gauge.Bound(&set, 1, &bound));
  for (uint16_t c : codes) {
    SCOPED_TRACE(c);
    GfxInk ink;
    ASSERT_TRUE(gauge.Run(&c, 2, &ink));
    EXPECT_TRUE(InkWithin(ink, bound));
  }
  GfxCharClassesFree(&set);
}

// A set holding more units past the first 256 than its first tables
// have room for (16 codes, 16 runs of 256) holds each one once, those
// classed before its tables grew among them: the count is that of the
// distinct units, and the bound covers the glyph inking 5 em right of its
// pen wherever it was classed.  Each run of 256 gets two codes, the
// second classed after the table of runs grew.
TEST_F(Gfx, ASetGrownPastItsFirstTablesHoldsEachUnitOnce) {
  auto far = [](uint16_t code) { return code == 0x4E2D || code == 0x0A10; };
  std::vector<uint16_t> runsFirst, runsThen;
  for (uint16_t run = 1; run <= 20; run++) {
    runsFirst.push_back((uint16_t)(run << 8 | 0x08));
    runsThen.push_back((uint16_t)(run << 8 | (run == 10 ? 0x10 : 0x00)));
    runsThen.push_back((uint16_t)(run << 8 | 0x08));
  }
  const struct {
    const char *what;
    std::vector<uint16_t> first, then;
  } cases[] = {
      {"eighteen codes of one run, the far one tenth",
       {0x4E00, 0x4E01, 0x4E02, 0x4E03, 0x4E04, 0x4E05, 0x4E06, 0x4E07, 0x4E08, 0x4E2D, 0x4E09, 0x4E0A, 0x4E0B,
        0x4E0C, 0x4E0D, 0x4E0E, 0x4E0F, 0x4E10},
       {0x4E10, 0x4E00, 0x4E2D, 0x4E11, 'a'}},
      {"codes of twenty runs, the far one classed after the runs' table grew", runsFirst, runsThen},
  };
  std::vector<walkfonts::Glyph> glyphs = {{'a', walkfonts::Box(50, 0, 450, 700), 50, 500, {}}};
  for (const auto &c : cases)
    for (const auto *codes : {&c.first, &c.then})
      for (uint16_t code : *codes) {
        if (code == 'a') continue;
        const int16_t x = far(code) ? 5000 : 50;
        glyphs.push_back({code, walkfonts::Box(x, 0, (int16_t)(x + 400), 700), x, 500, {}});
      }
  std::sort(glyphs.begin(), glyphs.end(), [](const auto &a, const auto &b) { return a.code < b.code; });
  glyphs.erase(std::unique(glyphs.begin(), glyphs.end(), [](const auto &a, const auto &b) { return a.code == b.code; }),
               glyphs.end());
  const std::string font = (dir / "many.ttf").string();
  ts::WriteFile(font, walkfonts::WalkFont(glyphs));
  TextStyle style = Utf16Style();
  style.font = GfxLoadFontFile(font.c_str());
  ASSERT_NE(style.font, nullptr);
  GfxInkGauge gauge(&style, 0x10000, GFX_FIRST_TEXT_SIZE);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    GfxCharClasses set{};
    gauge.Classify(&set, c.first.data(), (int32_t)(c.first.size() * 2));
    gauge.Classify(&set, c.then.data(), (int32_t)(c.then.size() * 2));
    std::vector<uint16_t> all = c.first;
    all.insert(all.end(), c.then.begin(), c.then.end());
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    EXPECT_EQ(GfxCharCount(&set), (int64_t)all.size());
    GfxInk bound;
    ASSERT_TRUE(gauge.Bound(&set, 1, &bound));
    int farOnes = 0;
    for (uint16_t code : all) {
      SCOPED_TRACE(code);
      GfxInk ink;
      ASSERT_TRUE(gauge.Run(&code, 2, &ink));
      EXPECT_TRUE(InkWithin(ink, bound));
      farOnes += far(code) && ink.right > 40;
    }
    EXPECT_EQ(farOnes, 1);
    GfxCharClassesFree(&set);
  }
}

// Text drops the library's report lines only while it works: each call
// puts back the sink that was installed before it (a program's own, that
// sends them elsewhere), with refused values, a file that is not a font
// and text that is not UTF-8 in a UTF-8 style (gauged, classed and
// bounded as a list's choices are) included.
TEST_F(Gfx, TextCallsPutBackTheReportSinkTheyFound) {
  static int lines = 0;
  lines = 0;
  vnDebugSink counting = [](const char *) { lines++; };
  vnDebugSink old = vnSetDebugSink(counting);
  std::string junk = (dir / "junk.ttf").string();
  ts::WriteFile(junk, std::string(64, 'x'));
  TextStyle st = {};
  st.font = GfxLoadFontFile(kFont);
  st.size = 0;
  st.horScale = 0;
  st.flags = TEXTSTYLE_BACKGROUND;
  const struct {
    const char *what;
    std::function<void()> call;
  } calls[] = {
      {"loading a file that is not a font", [&] { GfxLoadFontFile(junk.c_str()); }},
      {"setting the style", [&] { GfxSetTextStyle(&st); }},
      {"measuring", [&] { GfxMeasureText(&st, "Ab", 2, nullptr, nullptr, nullptr); }},
      {"metrics", [&] { GfxTextMetrics(&st, nullptr, nullptr); }},
      {"drawing", [&] { GfxDrawText("Ab", 2, 10, 40); }},
      {"caching glyphs", [&] {
         TextStyle sized = st;
         sized.size = 18;
         GfxCacheGlyphs(&sized, "Ab", 2);
       }},
      {"gauging, classing and bounding text that is not UTF-8", [&] {
         TextStyle utf8 = st;
         utf8.size = 18, utf8.horScale = 0x10000, utf8.encoding = 1;
         GfxInkGauge gauge(&utf8, 0x10000, GFX_FIRST_TEXT_SIZE);
         // a stray continuation, a byte no sequence starts with, a cut sequence
         static const char bad[][4] = {"a\x80" "b", "\xFF" "z", "\xE4\xB8"};
         GfxCharClasses set{};
         GfxInk ink;
         for (const char *text : bad) {
           gauge.Classify(&set, text, (int32_t)std::strlen(text));
           gauge.Run(text, (int32_t)std::strlen(text), &ink);
         }
         gauge.Bound(&set, 3, &ink);
         GfxCharClassesFree(&set);
       }},
  };
  for (const auto &c : calls) {
    SCOPED_TRACE(c.what);
    c.call();
    EXPECT_EQ(vnSetDebugSink(counting), counting);
  }
  vnSetDebugSink(old);
  EXPECT_EQ(lines, 0);
}

}  // namespace
}  // namespace gfx_test
