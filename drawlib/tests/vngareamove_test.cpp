/*
 * Checks vnGBitmap::MoveArea, which shifts the pixels of a rectangle by dx, dy inside the same
 * bitmap, against a reference built by Buffered, which reads every source pixel from an untouched
 * copy. Each test numbers the pixels by position, moves them in place, and compares the bytes with
 * the reference. Some cases also check the region that MoveArea reports through its last argument:
 * for an unclipped move, the part of the rectangle no moved pixel lands on; for a clipped move,
 * what the test expects.
 */
#include "vngareamove.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "vngtest_bitmap.h"
#include "vntest_util.h"

namespace vngareamove_test {
namespace {

/* Every pixel a distinct value. */
void Number(OwnedBitmap &b) {
  // 16-bit pixels get y*100+x+1, so (3,9) holds 904; 8-bit pixels get y*17+x+1, truncated to a
  // byte.
  for (int32_t y = 0; y < b.bitmap.fHeight; y++)
    for (int32_t x = 0; x < b.bitmap.fWidth; x++) {
      if (b.bitmap.PixelSize() == 16)
        b.At16(x, y) = (uint16_t)(y * 100 + x + 1);
      else
        b.At8(x, y) = (uint8_t)(y * 17 + x + 1);
    }
}

/* The move done through a separate buffer: a copy of the old pixels. */
std::vector<uint8_t> Buffered(OwnedBitmap &b, const vnIntRect &rect, int32_t dx, int32_t dy, const vnRegion *clip) {
  // Reads come from old and writes go to out, so a move whose source and destination overlap never
  // reads a pixel it has already written. out starts as a copy, so pixels the move does not reach
  // keep their values.
  OwnedBitmap old(b.bitmap.Config(), b.bitmap.fWidth, b.bitmap.fHeight);
  std::memcpy(old.bitmap.fImage, b.bitmap.fImage, (size_t)b.bitmap.ImageSize());
  OwnedBitmap out(b.bitmap.Config(), b.bitmap.fWidth, b.bitmap.fHeight);
  std::memcpy(out.bitmap.fImage, b.bitmap.fImage, (size_t)b.bitmap.ImageSize());
  for (int32_t y = 0; y < b.bitmap.fHeight; y++)
    for (int32_t x = 0; x < b.bitmap.fWidth; x++) {
      // Destination (x,y) takes the pixel at (x-dx, y-dy): with dy=1, row 1 reads row 0.
      int32_t sx = x - dx, sy = y - dy;
      auto inside = [&](int32_t px, int32_t py) {
        return px >= 0 && py >= 0 && px < b.bitmap.fWidth && py < b.bitmap.fHeight &&
               (!clip || clip->ContainsPoint(px, py));
      };
      // The destination and its source must both lie in the bitmap and, when a clip is given, in
      // the clip; otherwise the destination keeps its old value.
      if (!inside(x, y) || !inside(sx, sy)) continue;
      // Only sources inside rect move; its right and bottom edges are exclusive.
      if (sx < rect.fLeft || sx >= rect.fRight || sy < rect.fTop || sy >= rect.fBottom) continue;
      if (b.bitmap.PixelSize() == 16)
        out.At16(x, y) = old.At16(sx, sy);
      else
        out.At8(x, y) = old.At8(sx, sy);
    }
  return out.Pixels();
}

TEST(MoveArea, DownByOneRowWithUncovered) {
  OwnedBitmap b(kConfig_16, 12, 12);
  Number(b);
  vnIntRect r = {0, 0, 10, 10};
  std::vector<uint8_t> want = Buffered(b, r, 0, 1, nullptr);
  // With the 16-bit numbering these are 904 and 4.
  uint16_t row9 = b.At16(3, 9), row0 = b.At16(3, 0);
  vnRegion uncovered;
  // Rows 0..9 move to 1..10, so row 0 of rect gets no moved pixel, which is the expected uncovered
  // band {0,0,10,1}.
  b.bitmap.MoveArea(&r, 0, 1, nullptr, &uncovered);
  EXPECT_EQ(b.At16(3, 10), row9);
  EXPECT_EQ(b.At16(3, 1), row0);
  EXPECT_EQ(b.Pixels(), want);
  EXPECT_TRUE(uncovered.IsRect());
  EXPECT_EQ(uncovered.Bounds().fLeft, 0);
  EXPECT_EQ(uncovered.Bounds().fTop, 0);
  EXPECT_EQ(uncovered.Bounds().fRight, 10);
  EXPECT_EQ(uncovered.Bounds().fBottom, 1);
}

TEST(MoveArea, EveryDirectionEqualsABufferedCopy) {
  // The union of two overlapping rectangles is not a rectangle, so this clip is a complex region.
  vnRegion complex;
  vnIntRect a = {1, 1, 9, 5}, c = {4, 3, 18, 11};
  complex.UnionRects(a, c);
  for (uint8_t config : {kConfig_16, kConfig_Index8})
    for (const vnRegion *clip : {(const vnRegion *)nullptr, (const vnRegion *)&complex})
      for (int32_t dx : {-3, -1, 0, 1, 2})
        for (int32_t dy : {-2, -1, 0, 1, 3}) {
          OwnedBitmap b(config, 20, 14);
          if (config == kConfig_Index8) {
            // The bitmap keeps its own reference to the table, so the local one is released at
            // once.
            vnGColorTable *t = new vnGColorTable;
            b.bitmap.SetColorTable(t);
            t->UnRef();
          }
          Number(b);
          vnIntRect r = {2, 1, 17, 12};
          std::vector<uint8_t> want = Buffered(b, r, dx, dy, clip);
          b.bitmap.MoveArea(&r, dx, dy, clip, nullptr);
          EXPECT_EQ(b.Pixels(), want) << (int)config << " " << dx << "," << dy << " clip " << (clip != nullptr);
        }
}

TEST(MoveArea, OutsideTheClipZeroAndBadDepth) {
  OwnedBitmap b(kConfig_16, 20, 20);
  Number(b);
  std::vector<uint8_t> before = b.Pixels();
  vnRegion clip;
  clip.SetRectLTRB(10, 0, 20, 20);
  vnIntRect r = {0, 0, 5, 5};
  vnRegion uncovered;
  // The source rectangle 0..5 lies wholly outside the clip 10..20, so no destination has a source
  // inside the clip and the pixels stay unchanged.
  b.bitmap.MoveArea(&r, 7, 0, &clip, &uncovered);
  EXPECT_EQ(b.Pixels(), before);
  /* the moved copy (7..12) inside the clip: 10..12 */
  EXPECT_EQ(uncovered.Bounds().fLeft, 10);
  EXPECT_EQ(uncovered.Bounds().fRight, 12);
  EXPECT_EQ(uncovered.Bounds().fBottom, 5);

  // A zero move reports an empty uncovered region and changes nothing.
  b.bitmap.MoveArea(&r, 0, 0, nullptr, &uncovered);
  EXPECT_TRUE(uncovered.IsEmpty());
  EXPECT_EQ(b.Pixels(), before);

  OwnedBitmap b32(kConfig_32, 4, 4);
  ReportLines lines;
  bool thrown = false;
  // Made non-empty first, so the later check shows that the refused call emptied it.
  uncovered.SetRectLTRB(0, 0, 1, 1);
  try {
    // A 32-bit bitmap is refused: a C string is thrown and a report line with value 0 is logged.
    b32.bitmap.MoveArea(&r, 1, 0, nullptr, &uncovered);
  } catch (const char *text) {
    thrown = std::strcmp(text, "unsupported bitdepth") == 0;
  }
  EXPECT_TRUE(thrown);
  EXPECT_TRUE(uncovered.IsEmpty());
  EXPECT_EQ(lines.lines().back(), "unsupported bitdepth: 0");
}

}  // namespace
}  // namespace vngareamove_test
