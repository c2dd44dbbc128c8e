/*
 * Tests the layout arithmetic at block size 2048: the directory rule against the touched-blocks
 * count, the fields BlockSpan fills in, the directory's span, the padded end of a layout with and
 * without a directory, and placements that start after a given offset.
 */
#include "sectorpack/layout.h"

#include <gtest/gtest.h>

namespace layout_test {

namespace {

// The two rules differ only when an item ends exactly on a boundary or has zero length. For
// example, 2048 bytes at 0 give a directory count of 2 but a span of 1, and 0 bytes at 4096 give 1
// and 0.
TEST(SpLayout, BlockCountRules) {
  /* r, size, directory rule (kept), BlockSpan (blocks touched). */
  struct {
    int64_t r, size, dir, span;
  } cases[] = {
      {2048, 2048, 2, 1}, {0, 100, 1, 1},   {2000, 100, 2, 2},  {2047, 2050, 3, 3},
      {4096, 0, 1, 0},    {0, 2048, 2, 1},  {2048, 3000, 2, 2}, {2047, 1, 2, 1},
      {2047, 2, 2, 2},    {0, 1, 1, 1},     {1, 2048, 2, 2},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(sp::DirectoryBlockCount(c.r, c.size, 2048), c.dir) << c.r << " " << c.size;
    EXPECT_EQ(sp::BlockSpanCount(c.r, c.size, 2048), c.span) << c.r << " " << c.size;
  }
}

TEST(SpLayout, BlockSpanGivesBlockOffsetAndEnd) {
  sp::CFileEntry e;
  e.Set("x", 0, 0, 2050);
  sp::Placement p;
  EXPECT_EQ(sp::BlockSpan(e, 2048, 2047, &p), 3);
  EXPECT_EQ(p.block, 0);
  EXPECT_EQ(p.block_offset, 2047);
  EXPECT_EQ(p.end_block, 2);
  EXPECT_EQ(p.offset, 2047);
}

// 15 entries at 512 need (15 + 1) * 32 = 512 bytes. An empty list with a directory still ends at
// one full block.
TEST(SpLayout, DirectorySpanAndLayoutEnd) {
  EXPECT_EQ(sp::DirectorySpan(0, 2048), 2048);
  EXPECT_EQ(sp::DirectorySpan(63, 2048), 2048);
  EXPECT_EQ(sp::DirectorySpan(64, 2048), 4096);
  EXPECT_EQ(sp::DirectorySpan(15, 512), 512);
  sp::CFileList l;
  l.AddEntry("a", 0, 0, 100);
  l.AddEntry("b", 1, 0, 3000);
  EXPECT_EQ(sp::LayoutEnd(l, 2048, true), 8192);
  EXPECT_EQ(sp::LayoutEnd(l, 2048, false), 6144);
  sp::CFileList empty;
  EXPECT_EQ(sp::LayoutEnd(empty, 2048, true), 2048);
  EXPECT_EQ(sp::LayoutEnd(empty, 2048, false), 0);
}

// a fills 2048 to 2148. b is aligned to 4096 (block 2) and ends at 7096. Zero-length c sits at
// 7096 in block 3, offset 952, with span 0.
TEST(SpLayout, PlacementsStartAtTheGivenOffset) {
  sp::CFileList l;
  l.AddEntry("a", 0, 0, 100);
  l.AddEntry("b", 1, 0, 3000);
  l.AddEntry("c", 0, 0, 0);
  auto p = sp::PlaceEntries(l, 2048, 2048);
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0].offset, 2048);
  EXPECT_EQ(p[1].offset, 4096);
  EXPECT_EQ(p[1].block, 2);
  EXPECT_EQ(p[2].offset, 7096);
  EXPECT_EQ(p[2].block_offset, 7096 - 6144);
  EXPECT_EQ(p[2].span, 0);
}

}  // namespace

}  // namespace layout_test
