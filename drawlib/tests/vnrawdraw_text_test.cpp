/*
 * Checks text drawn through the raw procedures on a 16-bit bitmap with an identity matrix and a
 * full clip. The glyph run is compared pixel for pixel with FreeType's own grey bitmaps blended by
 * hand, and then alignment, origin rounding, LCD subpixel choice, clipping and cancelling
 * notifiers, the outline routes for perspective and linear text, positioned and fast text,
 * underlines, the raster device's own text calls, oversized glyphs and a failed image allocation
 * are each checked against that run or against counts of changed pixels. The fixture fills the
 * bitmap with kBackground so any write can be counted. Tests that change scaler metrics or
 * matrices purge the glyph cache so cached strikes do not carry over.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vndescriptor.h"
#include "vngattribute.h"
#include "vngglyphcache.h"
#include "vngrasterdevice.h"
#include "vngtest_bitmap.h"
#include "vngtextcontext.h"
#include "vnmatrix.h"
#include "vnrawdraw.h"
#include "vnregion.h"
#include "vnscan.h"
#include "vnscalercontext.h"
#include "vnsfnt_fixtures.h"
#include "vntest_util.h"
#include "vntext_fixtures.h"

namespace vnrawdraw_text_test {
namespace {

/* Records the rectangles it is told about; cancels when asked to. */
class RecordingNotifier : public VNScanHandler {
 public:
  // Returning cancel lets a test stop each glyph from drawing while the rectangles are still
  // recorded.
  bool HandleRect(const vnIntRect *bounds, const vnRegion *) override {
    rects.push_back(*bounds);
    return cancel;
  }
  std::vector<vnIntRect> rects;
  bool cancel = false;
};

/* One-pixel LCD glyphs whose left edge has a chosen fraction; the image
** darkens one subpixel field, chosen by the blit's LCD offset. */
vnFixed gLcdLeft = 0;
class LcdContext : public vnGScalerContext {
 public:
  explicit LcdContext(const vnDescriptor *d) : vnGScalerContext(d) { fMaskFormat = kMaskFormat_LCD; }
  void GetGlyphMetrics(vnGGlyph *g) override {
    g->fWidth = 1;
    g->fHeight = 1;
    g->fLeft = gLcdLeft;
    // One pixel above the baseline: drawn at y = 30, the glyph lands on row 29.
    g->fTop = -1 << 16;
    g->fAdvanceX = g->fAdvanceY = 0;
  }
  void GetGlyphImage(vnGGlyph *, void *image) override {
    // Always copies the same 5 bytes, whatever glyph is asked for.
    const uint8_t row[5] = {0, 0, 31, 0, 0};
    std::memcpy(image, row, 5);
  }
  void GetGlyphPath(vnGGlyph *, vnPath *) override {}
  void GetFontMetrics(vnPoint *, vnPoint *, vnPoint *) override {}
  // Installed as the attribute's scaler factory in the LCD test.
  static vnGScalerContext *Create(const vnDescriptor *d) { return new LcdContext(d); }
};

const int kW = 160, kH = 60;
// A colour no blend toward the paint produces by accident, so CountChanged counts only written
// pixels.
const uint16_t kBackground = 0x1234;

class RawText : public vntext_fixtures::DejaVuTest {
 protected:
  void SetUp() override {
    DejaVuTest::SetUp();
    attr = new vnGAttribute(1);
    attr->SetTextFont(fontID);
    // 16 pixels in 16.16; Reference asks FreeType for the same size.
    attr->SetTextSize(16 << 16);
    attr->SetARGB(0xFFFF, 0xFFFF, 0x8000, 0x4000);
    matrix.Reset();
    // The clip covers the whole bitmap and there is no notifier unless a test sets one.
    clip.SetRectLTRB(0, 0, kW, kH);
    draw.fBitmap = &bm.bitmap;
    draw.fMatrix = &matrix;
    draw.fAttribute = attr;
    draw.fClip = &clip;
    draw.fBounder = nullptr;
    bm.Fill16(kBackground);
  }
  void TearDown() override {
    // The attribute made with new in SetUp is released here.
    attr->UnRef();
    DejaVuTest::TearDown();
  }
  /* The run composed from FreeType's own grey glyph bitmaps at whole
  ** pixel pen positions, blended as the 16-bit blend blitter does:
  ** weight k = coverage + 1, fields lerped toward the paint colour. */
  OwnedBitmap Reference(const std::string &text, int x, int y) {
    OwnedBitmap ref(kConfig_16, kW, kH);
    ref.Fill16(kBackground);
    // 16 * 64 is 16 points in 26.6 units at 72 dpi, which is 16 pixels.
    FT_Set_Char_Size(face, 0, 16 * 64, 72, 72);
    // The top 5 bits of each paint channel: 0xFFFF gives 31, 0x8000 gives 16 and 0x4000 gives 8.
    int32_t r5 = 0xFFFF >> 11, g5 = 0x8000 >> 11, b5 = 0x4000 >> 11;
    long pen = 0;
    for (char c : text) {
      EXPECT_EQ(FT_Load_Char(face, (uint8_t)c, FT_LOAD_NO_BITMAP), 0);
      EXPECT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL), 0);
      const FT_Bitmap &b = face->glyph->bitmap;
      // The pen is in 26.6, so pen >> 6 is whole pixels; y grows downward, so a glyph's top row is
      // the baseline minus bitmap_top.
      int left = x + (int)(pen >> 6) + face->glyph->bitmap_left, top = y - face->glyph->bitmap_top;
      for (unsigned row = 0; row < b.rows; row++)
        for (unsigned col = 0; col < b.width; col++) {
          int m = b.buffer[row * b.pitch + col];
          int px = left + (int)col, py = top + (int)row;
          // Uncovered pixels and pixels off the bitmap are left as they are.
          if (m == 0 || px < 0 || py < 0 || px >= kW || py >= kH) continue;
          uint16_t p = ref.At16(px, py);
          int k = m + 1;
          // The top field is 6 bits wide, so its target is 2 * r5, 62 for a full red channel; the
          // other fields are 5 bits.
          ref.At16(px, py) = (uint16_t)(vnLerp8(2 * r5, p >> 10, k) << 10 | vnLerp8(g5, (p >> 5) & 31, k) << 5 |
                                        vnLerp8(b5, p & 31, k));
        }
      // Hinted advances keep the pen on whole pixels, which lets the reference match the run
      // exactly.
      pen += face->glyph->advance.x;
    }
    return ref;
  }
  int CountChanged() {
    int n = 0;
    for (int y = 0; y < kH; y++)
      for (int x = 0; x < kW; x++) n += bm.At16(x, y) != kBackground;
    return n;
  }
  OwnedBitmap bm{kConfig_16, kW, kH};
  vnGAttribute *attr = nullptr;
  vnMatrix matrix;
  vnRegion clip;
  vnRawDraw draw;
};

}  // namespace

TEST_F(RawText, HelloMatchesFreeTypeGlyphsBlendedIntoA16BitDevice) {
  RawDrawText(&draw, 5, "Hello", 10 << 16, 30 << 16);
  OwnedBitmap ref = Reference("Hello", 10, 30);
  // More than 50 changed pixels keeps the comparison from passing on an empty draw.
  EXPECT_GT(CountChanged(), 50);
  EXPECT_EQ(bm.Pixels(), ref.Pixels());
}

TEST_F(RawText, RightAlignedRunEndsAtX) {
  vnFixed width = attr->MeasureText(5, "Hello");
  ASSERT_EQ(width & 0xFFFF, 0); /* hinted advances are whole pixels */
  vnGTextSpacing s;
  // An alignment of 1.0 moves the origin left by the run's full width, so the run ends at x = 100.
  s.fAlign = 0x10000;
  attr->SetTextSpacing(&s);
  RecordingNotifier n;
  draw.fBounder = &n;
  RawDrawText(&draw, 5, "Hello", 100 << 16, 30 << 16);
  EXPECT_EQ(bm.Pixels(), Reference("Hello", 100 - (width >> 16), 30).Pixels());
  // The notifier hears one rectangle per glyph; the last glyph's right edge lies within 2 pixels
  // left of x = 100.
  ASSERT_EQ(n.rects.size(), 5u);
  EXPECT_LE(n.rects[4].fRight, 100);
  EXPECT_GE(n.rects[4].fRight, 98);
}

TEST_F(RawText, OriginRoundsHalvesUp) {
  RecordingNotifier n;
  draw.fBounder = &n;
  // 10.5 rounds up to 11 while a hair under it rounds down to 10, so the first glyph starts one
  // pixel further right.
  RawDrawText(&draw, 1, "l", (10 << 16) + 0x8000, 30 << 16);
  RawDrawText(&draw, 1, "l", (10 << 16) + 0x7FFF, 30 << 16);
  ASSERT_EQ(n.rects.size(), 2u);
  EXPECT_EQ(n.rects[0].fLeft, n.rects[1].fLeft + 1);
}

TEST_F(RawText, LcdGlyphsTakeTheThirdOfAPixelTheirEdgeFallsIn) {
  attr->SetFlags(1 | 0x1000);
  attr->fResolvedFontID = fontID;
  attr->fScalerCreateProc = (void *)LcdContext::Create;
  struct Case {
    vnFixed left;
    int column;
    int offset;
  } cases[] = {{0, 10, 1}, {0x6666, 10, 2}, {0x999A, 11, 0}};
  for (const Case &c : cases) {
    gLcdLeft = c.left;
    PurgeGlyphCache();
    // White background: every field starts full, so the one that drops shows which offset was
    // used, and -1 means none did.
    bm.Fill16(0xFFFF);
    RawDrawText(&draw, 1, "x", 10 << 16, 30 << 16);
    uint16_t p = bm.At16(c.column, 29);
    /* offset 0 darkens the top field, 1 the middle one, 2 the low one */
    int darkened = (p >> 10) != 63 ? 0 : ((p >> 5) & 31) != 31 ? 1 : (p & 31) != 31 ? 2 : -1;
    EXPECT_EQ(darkened, c.offset) << "left " << c.left;
    int changed = 0;
    for (int y = 0; y < kH; y++)
      for (int x = 0; x < kW; x++) changed += bm.At16(x, y) != 0xFFFF;
    EXPECT_EQ(changed, 1);
  }
  // Purged again so later tests do not meet LCD glyphs cached under this font.
  PurgeGlyphCache();
}

TEST_F(RawText, GlyphsOutsideTheClipAreAnnouncedButNotDrawnAndCancelSkipsOne) {
  RecordingNotifier n;
  draw.fBounder = &n;
  vnRegion small;
  small.SetRectLTRB(0, 0, 12, kH);
  draw.fClip = &small;
  // All three glyphs are announced although only part of the run lies in the 12-pixel clip;
  // nothing right of x = 12 may change.
  RawDrawText(&draw, 3, "Hml", 2 << 16, 30 << 16);
  EXPECT_EQ(n.rects.size(), 3u);
  for (int y = 0; y < kH; y++)
    for (int x = 12; x < kW; x++) ASSERT_EQ(bm.At16(x, y), kBackground);
  bm.Fill16(kBackground);
  draw.fClip = &clip;
  // Cancelling from the notifier skips every glyph, so nothing is drawn.
  n.cancel = true;
  RawDrawText(&draw, 5, "Hello", 10 << 16, 30 << 16);
  EXPECT_EQ(CountChanged(), 0);
}

TEST_F(RawText, PerspectiveDrawsOutlinesAndRestoresTheFlags) {
  attr->SetFlags(1 | 0x2);
  matrix.fMat[vnMatrix::kP0] = 0x100; /* a slight perspective */
  // A nonzero kP0 turns on the perspective part of the matrix.
  ASSERT_TRUE(matrix.GetType() & kvnMatrixPerspective);
  PurgeGlyphCache();
  try {
    RawDrawText(&draw, 5, "Hello", 10 << 16, 30 << 16);
  } catch (const vnException &) {
    ADD_FAILURE() << "outline route threw";
  }
  // The outline route must leave the attribute's flags as they were set.
  EXPECT_EQ(attr->GetFlags(), 1u | 0x2);
  EXPECT_GT(CountChanged(), 50);
  /* the strike used for the outlines was made for grid fitting off and no
  ** frame, at the identity */
  vnGGlyphStrike *s = vnGGlyphCache::Get()->GetHead();
  ASSERT_NE(s, nullptr);
  const vnGScalerRecord *r = s->GetScalerRecord();
  // The newest strike is the one the outlines came from, and its record has identity as its
  // matrix.
  EXPECT_EQ(r->fFlags, 1 | 0x80);
  EXPECT_EQ(r->fMatrix.GetType(), 0);
}

TEST_F(RawText, LinearTextGoesThroughOutlinesToo) {
  attr->SetFlags(1 | 0x20);
  RawDrawText(&draw, 5, "Hello", 10 << 16, 30 << 16);
  EXPECT_EQ(attr->GetFlags(), 1u | 0x20);
  EXPECT_GT(CountChanged(), 50);
}

TEST_F(RawText, PositionedTextMatchesTheRunAndAnUprightRotation) {
  RawDrawText(&draw, 5, "Hello", 10 << 16, 30 << 16);
  std::vector<uint8_t> run = bm.Pixels();
  vnFixed w[5];
  // Summing the per-glyph widths from x = 10 gives the pen positions the plain run uses.
  attr->GetTextWidths(5, "Hello", w);
  vnPoint pos[5];
  vnFixed x = 10 << 16;
  for (int i = 0; i < 5; i++) {
    pos[i].Set(x, 30 << 16);
    x += w[i];
  }
  bm.Fill16(kBackground);
  RawDrawPosText(&draw, 5, "Hello", pos, nullptr);
  EXPECT_EQ(bm.Pixels(), run);
  bm.Fill16(kBackground);
  vnPoint upright[5];
  for (auto &r : upright) r.Set(0x10000, 0);
  // A (1, 0) rotation vector is upright and matches the run; (0, 1) below is a quarter turn that
  // draws something different.
  RawDrawPosText(&draw, 5, "Hello", pos, upright);
  EXPECT_EQ(bm.Pixels(), run);
  bm.Fill16(kBackground);
  vnPoint quarter[5];
  for (auto &r : quarter) r.Set(0, 0x10000);
  RawDrawPosText(&draw, 5, "Hello", pos, quarter);
  EXPECT_NE(bm.Pixels(), run);
  EXPECT_GT(CountChanged(), 50);
  /* Without positions nothing is drawn. */
  bm.Fill16(kBackground);
  // Without positions the call throws {-1, -1} with or without rotations, and the bitmap stays
  // untouched.
  EXPECT_EQ(ThrownBy([&] { RawDrawPosText(&draw, 5, "Hello", nullptr, nullptr); }), (vnException{-1, -1}));
  EXPECT_EQ(ThrownBy([&] { RawDrawPosText(&draw, 5, "Hello", nullptr, upright); }), (vnException{-1, -1}));
  EXPECT_EQ(CountChanged(), 0);
}

TEST_F(RawText, FastTextMatchesTheRunAndAdvancesThePenWithSpacing) {
  RawDrawText(&draw, 7, "He llo!", 10 << 16, 30 << 16);
  std::vector<uint8_t> run = bm.Pixels();
  bm.Fill16(kBackground);
  vnPoint pen = {10 << 16, 30 << 16};
  DrawFastText(&draw, 7, (const uint8_t *)"He llo!", &pen, nullptr);
  EXPECT_EQ(bm.Pixels(), run);
  // Fast text advances the caller's pen by the measured width of the run.
  EXPECT_EQ(pen.fX, (10 << 16) + attr->MeasureText(7, "He llo!"));

  vnGTextSpacing s;
  s.fSpaceExtra = 2 << 16;
  attr->SetTextSpacing(&s);
  vnPoint pen2 = {10 << 16, 30 << 16};
  DrawFastText(&draw, 7, (const uint8_t *)"He llo!", &pen2, nullptr);
  // The run has one space, so a 2-pixel space extra moves the pen 2 pixels further.
  EXPECT_EQ(pen2.fX, pen.fX + (2 << 16));
  s.fAlign = 0x8000;
  attr->SetTextSpacing(&s);
  ReportLines lines;
  // Any alignment other than left throws {1, 0} and reports why.
  EXPECT_EQ(ThrownBy([&] { DrawFastText(&draw, 1, (const uint8_t *)"a", &pen2, nullptr); }), (vnException{1, 0}));
  EXPECT_TRUE(lines.Saw("DrawFastText only does left-alignment"));
}

TEST_F(RawText, FastTextUnderlineNeedsAThickness) {
  attr->SetFlags(0);
  attr->SetARGB(0xFFFF, 0, 0, 0);
  vnFixed none[2] = {2 << 16, 0};
  vnPoint pen = {10 << 16, 30 << 16};
  // The pair is an offset of 2 pixels and a thickness; a thickness of 0 draws no underline.
  DrawFastText(&draw, 2, (const uint8_t *)"  ", &pen, none);
  EXPECT_EQ(CountChanged(), 0);
  vnFixed thin[2] = {2 << 16, 0x4000};
  pen.Set(10 << 16, 30 << 16);
  DrawFastText(&draw, 2, (const uint8_t *)"  ", &pen, thin);
  int row32 = 0;
  for (int x = 0; x < kW; x++) row32 += bm.At16(x, 32) == 0;
  // A quarter-pixel thickness still fills one row, 2 below the baseline, from x = 10 to where the
  // pen stopped after the two spaces.
  EXPECT_EQ(row32, (pen.fX >> 16) - 10);
  EXPECT_EQ(CountChanged(), row32);
}

TEST_F(RawText, UnderlineOfAContextFillsOneRowUnderTheRun) {
  attr->SetFlags(0);
  attr->SetARGB(0xFFFF, 0, 0, 0);
  vnPoint zero = {0, 0};
  vnFixed pair[2] = {2 << 16, 0x8000};
  vnDescriptor *d = attr->BuildStrikeDescriptor(&matrix, &zero, &zero);
  vnGTextContextHolder tc(new vnGTextContext(attr, d, &zero, &zero, pair));
  vnDescriptor::Delete(d);
  ASSERT_TRUE(tc->HasUnderline());
  // Baseline 20, start x 10 and width 50: row 22 is black over columns 10 to 59 and no other pixel
  // changes.
  tc->DrawUnderline(&draw, 10 << 16, 20 << 16, 50 << 16, 0);
  for (int y = 0; y < kH; y++)
    for (int x = 0; x < kW; x++) {
      bool inside = y == 22 && x >= 10 && x < 60;
      ASSERT_EQ(bm.At16(x, y) == 0, inside) << x << "," << y;
    }
  // The attribute's flags are unchanged after the underline is drawn.
  EXPECT_EQ(attr->GetFlags(), 0u);
}

TEST_F(RawText, FaceUnderlineIsDrawnWithTheRun) {
  vnGTextFace face;
  // Fractions of the 16-pixel em: 0x2000 is 1/8, 2 pixels, and 0x1000 is 1/16, 1 pixel.
  face.fUnderlineOffset = 0x2000;    /* 1/8 of 16 px: 2 px */
  face.fUnderlineThickness = 0x1000; /* 1 px */
  attr->SetTextFace(&face);
  attr->SetARGB(0xFFFF, 0, 0, 0);
  RawDrawText(&draw, 5, "Hello", 10 << 16, 30 << 16);
  vnFixed width = attr->MeasureText(5, "Hello");
  /* 2 px under the baseline, measured from the run's origin with its
  ** half pixel: the row whose centre is 33.5, over the run's width */
  int dark = 0;
  for (int x = 0; x < kW; x++) dark += bm.At16(x, 33) == 0;
  EXPECT_EQ(dark, width >> 16);
  // A 1-pixel thickness fills only row 33; row 34 keeps no black.
  for (int x = 0; x < kW; x++) EXPECT_NE(bm.At16(x, 34), 0);
}

TEST_F(RawText, TheRasterDeviceDrawsTextThroughTheseProcedures) {
  vnGRasterDevice *dev = new vnGRasterDevice(kW, kH, kConfig_16, nullptr);
  dev->EraseARGB(0xFFFF, 0x1000, 0x2000, 0x3000);
  vnGBitmap shown;
  // The bitmap is given the device's pixels, so what the device draws shows in it directly.
  dev->GetBitmap(&shown, false);
  // Both bitmaps start from the same erased colour, so the device's drawing and the raw run are
  // compared on equal ground.
  bm.Fill16(*shown.GetAddr16(0, 0));
  dev->DrawText(5, "Hello", 10 << 16, 30 << 16, attr);
  RawDrawText(&draw, 5, "Hello", 10 << 16, 30 << 16);
  for (int y = 0; y < kH; y++)
    for (int x = 0; x < kW; x++) ASSERT_EQ(*shown.GetAddr16(x, y), bm.At16(x, y)) << x << "," << y;
  dev->DrawFastText(5, "Hello", 10 << 16, 50 << 16, attr);
  vnPoint pen = {10 << 16, 50 << 16};
  DrawFastText(&draw, 5, (const uint8_t *)"Hello", &pen, nullptr);
  // Fast text at y = 50 must match too; the rows compare as kW * 2 bytes each.
  EXPECT_EQ(std::memcmp(shown.fImage, bm.bitmap.fImage, (size_t)kH * kW * 2), 0);
  shown.fImage = nullptr; /* the device's pixels */
  dev->UnRef();
}

/* A font of 468 bytes whose 'A' would cover 4608 pixels a side at 9
** pixels: the run draws nothing for it and goes on one em further. */
TEST_F(RawText, AGlyphPastTheImageBoundDrawsNothingAndKeepsItsAdvance) {
  Bytes font = MakeBigGlyphFont(64, 32767, 32767);
  uint32_t id = vnGFontList::AddMemoryFont((uint32_t)font.size(), font.data(), false, 0);
  attr->SetTextFont(id);
  attr->SetTextSize(9 << 16);
  int32_t before = vnGGlyphCache::GetByteCount();
  RawDrawText(&draw, 2, "Ag", 10 << 16, 30 << 16);
  // Less than 64 bytes of cache growth shows that no image was kept for the oversized 'A'.
  EXPECT_LT(vnGGlyphCache::GetByteCount() - before, 64);
  std::vector<uint8_t> run = bm.Pixels();
  EXPECT_GT(CountChanged(), 0);
  bm.Fill16(kBackground);
  // The 'g' drawn alone at 10 + 9, one em on at 9 pixels, matches the run, so the 'A' kept its
  // advance.
  RawDrawText(&draw, 1, "g", 19 << 16, 30 << 16);
  EXPECT_EQ(bm.Pixels(), run);
}

/* An image that cannot be allocated in a run flushes the strike, and with
** it the images of earlier runs that the run's glyph records still point
** at: the run asks for them again and draws what a normal run draws. */
TEST_F(RawText, RunAfterAFailedImageAllocationDrawsAsANormalRun) {
  RawDrawText(&draw, 5, "Hello", 10 << 16, 30 << 16);
  std::vector<uint8_t> normal = bm.Pixels();
  PurgeGlyphCache();
  bm.Fill16(kBackground);
  OwnedBitmap other(kConfig_16, kW, kH);
  draw.fBitmap = &other.bitmap;
  // Drawn on another bitmap so the images of 'l' and 'o' are cached before the failing run.
  RawDrawText(&draw, 2, "lo", 10 << 16, 30 << 16); /* images of 'l' and 'o' cached */
  draw.fBitmap = &bm.bitmap;
  // The next image allocation fails, and -1 afterwards restores normal allocation for later tests.
  vnGGlyphCache::FailImageAllocationAfter(0);        /* the image of 'H' */
  RawDrawText(&draw, 5, "Hello", 10 << 16, 30 << 16);
  vnGGlyphCache::FailImageAllocationAfter(-1);
  EXPECT_EQ(bm.Pixels(), normal);
}

}  // namespace vnrawdraw_text_test
