/*
 * Tests vnGColorTable: spot entries of the default 256-colour palette, and nearest-index lookup
 * through a 4096-entry inverse table built on first use. It checks that ties go to the lowest
 * index, range checks in SetColors and IndexToColor, which calls drop the cached inverse, count
 * limits and equality. Each table is reference counted and released through TableRef.
 */
#include "vngcolortable.h"

#include <gtest/gtest.h>

#include <vector>

#include "vntest_util.h"

namespace vngcolortable_test {

namespace {

vnGColor RGB(uint8_t r, uint8_t g, uint8_t b) {
  vnGColor c;
  // Each 8-bit channel goes to the high byte of its 16-bit field, at full alpha.
  c.Set(0xFFFF, (uint16_t)(r << 8), (uint16_t)(g << 8), (uint16_t)(b << 8));
  return c;
}

// Owns the one reference a new table starts with and drops it at scope end.
struct TableRef {
  vnGColorTable *t = new vnGColorTable;
  ~TableRef() { t->UnRef(); }
};

TEST(GColorTable, DefaultEntries) {
  TableRef ref;
  ref.t->SetDefault();
  ASSERT_EQ(ref.t->Count(), 256u);
  struct Case {
    uint32_t index, color;
  } cases[] = {{0, 0xFF000000}, {180, 0xFFFF0000}, {215, 0xFFFFFFFF}, {216, 0xFF190000}, {221, 0xFF001919},
               {245, 0xFF00E5E5}, {246, 0xFF111111}, {250, 0xFF777777}, {255, 0xFFEEEEEE}, {43, 0xFF333333}};
  for (const Case &c : cases) EXPECT_EQ(ref.t->IndexToColor(c.index)->fValue, c.color) << c.index;
}

TEST(GColorTable, NearestIndices) {
  TableRef ref;
  ref.t->SetDefault();
  EXPECT_EQ(ref.t->ColorToIndex(RGB(0x19, 0, 0)), 216);
  EXPECT_EQ(ref.t->ColorToIndex(RGB(0xFF, 0, 0)), 180);
  EXPECT_EQ(ref.t->ColorToIndex(RGB(0x80, 0x80, 0x80)), 251);
  EXPECT_EQ(ref.t->ColorToIndex(RGB(0xFF, 0xFF, 0xFF)), 215);
  vnGColor translucent = RGB(0xFF, 0, 0);
  translucent.fA = 0; /* alpha plays no part */
  EXPECT_EQ(ref.t->ColorToIndex(translucent), 180);
  // LookupInverse takes 8-bit components and gives the same answer as ColorToIndex for white.
  EXPECT_EQ(vnGColorTable::LookupInverse(ref.t->GetInverse(), 0xFF, 0xFF, 0xFF), 215);
}

TEST(GColorTable, LowestIndexWinsTies) {
  TableRef ref;
  ref.t->SetCount(8);
  std::vector<vnGColor32> colors = {0xFF000000, 0xFF202020, 0xFF404040, 0xFF808080,
                                    0xFFC0C0C0, 0xFFFF0000, 0xFF00FF00, 0xFF808080};
  ref.t->SetColors(0, 8, colors.data());
  const uint8_t *inverse = ref.t->GetInverse();
  bool saw3 = false;
  for (int i = 0; i < 4096; i++) {
    // No inverse slot may pick entry 7, and some slot must pick entry 3, so the tie goes to the
    // lower index.
    EXPECT_NE(inverse[i], 7) << i;
    saw3 |= inverse[i] == 3;
  }
  EXPECT_TRUE(saw3);
}

TEST(GColorTable, SetColorsBounds) {
  TableRef ref;
  ref.t->SetDefault();
  std::vector<vnGColor32> colors(10, vnGColor32(0xFF123456));
  ReportLines lines;
  struct Bad {
    uint32_t index, count;
  } bad[] = {{0xFFFFFFFF, 2}, {250, 10}, {1, 0xFFFFFFFF}, {257, 0}};
  for (const Bad &b : bad) {
    EXPECT_EQ(ThrownBy([&] { ref.t->SetColors(b.index, b.count, colors.data()); }), (vnException{1, 0}));
    EXPECT_TRUE(IsAssertLine(lines.lines().back(), "bad params in ColorTable::SetColors"));
  }
  vnGColorTable fresh;
  fresh.SetDefault();
  // None of the failed calls changed any entry.
  EXPECT_TRUE(*ref.t == fresh);
  // 250 + 6 ends exactly at 256 and is accepted.
  ref.t->SetColors(250, 6, colors.data());
  for (uint32_t i = 250; i < 256; i++) EXPECT_EQ(ref.t->IndexToColor(i)->fValue, 0xFF123456u);
  EXPECT_EQ(ref.t->IndexToColor(249)->fValue, fresh.IndexToColor(249)->fValue);
  EXPECT_EQ(ThrownBy([&] { ref.t->IndexToColor(256); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines().back(), "bad IndexToColor param"));
}

TEST(GColorTable, InverseDroppedOnlyWhenEntriesChange) {
  TableRef ref;
  ref.t->SetDefault();
  ref.t->GetInverse();
  // SetCount with the current count changes nothing, so the cached inverse survives.
  ref.t->SetCount(256); /* the same count keeps everything */
  EXPECT_NE(ref.t->fInverse, nullptr);
  vnGColor32 c = 0xFF000000;
  ref.t->SetColors(256, 0, &c); /* at the end: nothing changes */
  EXPECT_NE(ref.t->fInverse, nullptr);
  // Even a zero-length write inside the table drops the inverse.
  ref.t->SetColors(3, 0, &c); /* inside: dropped */
  EXPECT_EQ(ref.t->fInverse, nullptr);
  ref.t->GetInverse();
  ref.t->SetColors(3, 1, &c);
  EXPECT_EQ(ref.t->fInverse, nullptr);
  // The next lookup rebuilds the inverse.
  EXPECT_EQ(ref.t->ColorToIndex(RGB(0, 0, 0)), 0); /* rebuilt on use */
}

TEST(GColorTable, CountLimits) {
  TableRef ref;
  ReportLines lines;
  // 300 is over the 256 limit: the count is clamped and one report names the rejected value.
  ref.t->SetCount(300);
  EXPECT_EQ(ref.t->Count(), 256u);
  EXPECT_EQ(lines.Count("bad count for ColorTable: 300"), 1u);
  ref.t->SetCount(0);
  // A zero count frees the colours; lookups then give 0 and every inverse slot is 0.
  EXPECT_EQ(ref.t->fColors, nullptr);
  EXPECT_EQ(ref.t->ColorToIndex(RGB(0x12, 0x34, 0x56)), 0);
  for (int i = 0; i < 4096; i++) ASSERT_EQ(ref.t->GetInverse()[i], 0);
}

TEST(GColorTable, Equality) {
  TableRef a, b;
  EXPECT_TRUE(*a.t == *a.t);
  a.t->SetDefault();
  // Tables with different counts are unequal even before any colours differ.
  b.t->SetCount(255);
  EXPECT_FALSE(*a.t == *b.t);
  b.t->SetDefault();
  EXPECT_TRUE(*a.t == *b.t);
  vnGColor32 c = 0xFF010203;
  b.t->SetColors(255, 1, &c);
  // A change in the last entry alone makes the tables unequal.
  EXPECT_TRUE(*a.t != *b.t);
}

}  // namespace

}  // namespace vngcolortable_test
