/*
 * Tests the mask path of vnGRowBlitter through CoverageBlitter, which records each BlitH span with
 * its coverage bytes and the first A8 mask passed to BlitMask. The base widens a 1-bit mask to A8
 * and passes it to the virtual BlitMask again. It then emits one span per row with fRowBuffer
 * pointing at that row's coverage, and clears the buffer afterwards. Clipping by a rectangle or
 * region splits or trims the spans. The last test covers the LCD mask checks, image allocation and
 * size, and the null blitter.
 */
#include "vngblitter.h"

#include <gtest/gtest.h>

#include <vector>

#include "vngmask.h"
#include "vnregion.h"
#include "vntest_util.h"

namespace vngblitter_test {

namespace {

/* Records spans with the coverage bytes each one was given. */
struct CoverageBlitter : vnGRowBlitter {
  struct Span {
    int32_t y, x;
    // Copied from fRowBuffer for width bytes while the base has it set, so it is kept after the
    // base clears it.
    std::vector<uint8_t> coverage; /* empty: solid */
    bool operator==(const Span &o) const { return y == o.y && x == o.x && coverage == o.coverage; }
  };
  void BlitH(int32_t y, int32_t x, int32_t width) override {
    Span s{y, x, {}};
    if (fRowBuffer) s.coverage.assign(fRowBuffer, fRowBuffer + width);
    spans.push_back(s);
  }
  void BlitMask(const vnGMask *mask, const vnRegion *clip) override {
    // Only the first A8 mask is kept, which for a 1-bit input is the widened copy the base made.
    if (mask->fFormat == kMaskFormat_A8 && !seenWide) {
      seenWide = true;
      wideRowBytes = mask->fRowBytes;
      wideFirstRow.assign(mask->fImage, mask->fImage + mask->fRowBytes);
    }
    vnGRowBlitter::BlitMask(mask, clip);
  }
  std::vector<Span> spans;
  bool seenWide = false;
  int wideRowBytes = 0;
  std::vector<uint8_t> wideFirstRow;
};

void MakeA8(vnGMask *m, vnIntRect bounds) {
  m->fBounds = bounds;
  m->fFormat = kMaskFormat_A8;
  m->fRowBytes = (uint16_t)bounds.Width();
  m->AllocImage();
  for (int32_t y = 0; y < bounds.Height(); y++)
    for (int32_t x = 0; x < bounds.Width(); x++) m->fImage[y * m->fRowBytes + x] = (uint8_t)(y * 16 + x);
}

TEST(BlitMask, OneBitMaskIsWidened) {
  vnGMask bits;
  // Bounds 10 wide by 2 high; 2 row bytes hold the 10 bits of each row.
  bits.fBounds = {3, 4, 13, 6};
  bits.fFormat = kMaskFormat_Bit;
  bits.fRowBytes = 2;
  bits.AllocImage();
  // Row 0 is 0xC0 0x40, setting columns 0 and 1 and, from the second byte, column 8 + 1 = 9; row 1
  // sets only column 0.
  const uint8_t rows[4] = {0xC0, 0x40, 0x80, 0x00};
  std::copy(rows, rows + 4, bits.fImage);
  CoverageBlitter b;
  b.BlitMask(&bits, nullptr);
  ASSERT_TRUE(b.seenWide);
  // Widening gives one byte per bit of each source row byte: 2 * 8 = 16.
  EXPECT_EQ(b.wideRowBytes, 16);
  std::vector<uint8_t> first(16, 0);
  first[0] = first[1] = first[9] = 0xFF;
  EXPECT_EQ(b.wideFirstRow, first);
  ASSERT_EQ(b.spans.size(), 2u);
  EXPECT_EQ(b.spans[0].y, 4);
  EXPECT_EQ(b.spans[0].x, 3);
  EXPECT_EQ(b.spans[0].coverage, std::vector<uint8_t>(first.begin(), first.begin() + 10));
  EXPECT_EQ(b.spans[1].coverage[0], 0xFF);
  EXPECT_EQ(b.fRowBuffer, nullptr);
}

TEST(BlitMask, ClipsToRectangleAndRegion) {
  vnGMask m;
  MakeA8(&m, {2, 0, 8, 2});
  /* A plain rectangle clips by its bounds. */
  CoverageBlitter r;
  vnRegion rect(vnIntRect{4, 1, 20, 20});
  // Clip {4, 1, 20, 20} leaves only row 1 and columns 4 to 7, which start at mask column 2, giving
  // coverage 18 to 21.
  r.BlitMask(&m, &rect);
  ASSERT_EQ(r.spans.size(), 1u);
  EXPECT_EQ(r.spans[0], (CoverageBlitter::Span{1, 4, {18, 19, 20, 21}}));
  /* Row 0 of the region holds [0, 4) and [6, 10): the mask row [2, 8)
  ** gives two spans with the coverage of mask columns 0 and 4. */
  vnRegion region;
  region.UnionRects(vnIntRect{0, 0, 4, 1}, vnIntRect{6, 0, 10, 1});
  CoverageBlitter c;
  c.BlitMask(&m, &region);
  ASSERT_EQ(c.spans.size(), 2u);
  EXPECT_EQ(c.spans[0], (CoverageBlitter::Span{0, 2, {0, 1}}));
  EXPECT_EQ(c.spans[1], (CoverageBlitter::Span{0, 6, {4, 5}}));
  EXPECT_EQ(c.fRowBuffer, nullptr);
  /* Outside the clip: nothing, and the row buffer is left alone. */
  CoverageBlitter o;
  const uint8_t marker[1] = {7};
  o.SetRowBuffer(marker);
  vnRegion far(vnIntRect{100, 100, 110, 110});
  o.BlitMask(&m, &far);
  EXPECT_TRUE(o.spans.empty());
  // A mask wholly outside the clip emits nothing and never replaces the row buffer the caller set.
  EXPECT_EQ(o.fRowBuffer, marker);
}

TEST(BlitMask, LcdChecksAndNullBlitter) {
  vnGMask m;
  MakeA8(&m, {0, 0, 2, 2});
  CoverageBlitter b;
  ReportLines lines;
  EXPECT_EQ(ThrownBy([&] { b.BlitLCDMask(&m, nullptr, 0); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines().at(0), "need lcd mask"));
  m.fFormat = kMaskFormat_LCD;
  // Offset 3 is rejected while 2 below is accepted and gives one span per mask row.
  EXPECT_EQ(ThrownBy([&] { b.BlitLCDMask(&m, nullptr, 3); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines().at(1), "bad lcd offset"));
  b.BlitLCDMask(&m, nullptr, 2);
  EXPECT_EQ(b.spans.size(), 2u);
  // The mask already has an image, so a second allocation asserts.
  EXPECT_EQ(ThrownBy([&] { m.AllocImage(); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines().at(2), "allocating over existing image"));
  vnGMask three;
  three.fBounds = {0, 0, 4, 5};
  three.fRowBytes = 4;
  three.fFormat = kMaskFormat_ThreePlane;
  // Three planes of 4 row bytes by 5 rows: 3 * 4 * 5 = 60.
  EXPECT_EQ(three.ComputeImageSize(), 60u);
  vnGNullBlitter null;
  // The null blitter does nothing with a mask and leaves the row buffer null.
  null.BlitMask(&m, nullptr);
  EXPECT_EQ(null.fRowBuffer, nullptr);
}

}  // namespace

}  // namespace vngblitter_test
