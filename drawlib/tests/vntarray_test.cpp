/*
 * Tests vnTArray's growth policy, element removal, count and reserve changes, index checks and
 * copying. Each bad argument throws vnException {1, 0} and reports one assert line, which
 * ReportLines captures. Arrays emptied by RemoveCount or SetCount(0) free their storage, and
 * AcquireArray then returns null.
 */
#include "vntarray.h"

#include <gtest/gtest.h>

#include <vector>

#include "vntest_util.h"

namespace vntarray_test {

namespace {

TEST(TArray, GrowthTable) {
  /* fCount and fReserve after each append to an empty array. */
  const int32_t reserve_after[] = {2, 2, 4, 4, 8, 8, 8, 8, 16};
  vnTArray<int32_t> a;
  EXPECT_EQ(a.AcquireArray(), nullptr);
  for (int32_t i = 0; i < 9; i++) {
    a.Append(i * 10);
    EXPECT_EQ(a.Count(), i + 1);
    EXPECT_EQ(a.Reserve(), reserve_after[i]) << i;
  }
  for (int32_t i = 0; i < 9; i++) EXPECT_EQ(a[i], i * 10);

  // Growing an empty array reserves twice the count, so 5 gives 10. A later growth doubles the
  // reserve until it fits: after 2 the reserve is 4, and 9 then needs 16.
  struct { int32_t first, second, reserve; } counts[] = {
      {5, 0, 10}, {1, 1, 2}, {3, 2, 6}, {4, 5, 16}, {2, 7, 16}};
  for (auto c : counts) {
    vnTArray<uint8_t> b;
    b.AppendCount(c.first);
    if (c.second) b.AppendCount(c.second);
    EXPECT_EQ(b.Reserve(), c.reserve) << c.first << "+" << c.second;
    EXPECT_EQ(b.Count(), c.first + c.second);
  }
  vnTArray<int32_t> c;
  *c.Push() = 4;
  // End is one past the last element, so End minus the array start is the count, 1.
  EXPECT_EQ(c.End() - c.AcquireArray(), 1);
}

TEST(TArray, AppendOfOwnElementSurvivesGrowth) {
  vnTArray<int64_t> a;
  a.Append(77);
  a.Append(88); /* reserve 2, full */
  // a[0] refers into storage that this growth replaces, so Append must copy the value before
  // reallocating.
  a.Append(a[0]);
  EXPECT_EQ(a[2], 77);
}

TEST(TArray, RemoveCountTable) {
  struct Case {
    int32_t index, n;
    std::vector<int32_t> want; /* empty with freed == true: reset */
    bool freed;
    bool bad;
  } cases[] = {
      {0, 1, {1, 2, 3, 4}, false, false},
      {1, 1, {0, 2, 3, 4}, false, false},
      {4, 1, {0, 1, 2, 3}, false, false},
      {1, 3, {0, 4}, false, false},
      {2, 0, {0, 1, 2, 3, 4}, false, false},
      {0, 5, {}, true, false},
      {3, 3, {0, 1, 2, 3, 4}, false, true},
      {5, 1, {0, 1, 2, 3, 4}, false, true},
      {-1, 1, {0, 1, 2, 3, 4}, false, true},
      {1, -1, {0, 1, 2, 3, 4}, false, true},
      {1, 5, {0, 1, 2, 3, 4}, false, true},
      {0x7FFFFFFF, 2, {0, 1, 2, 3, 4}, false, true},
  };
  // Each bad case reports one "bad index" line naming vntarray.h and leaves all 5 elements. These
  // include 3 + 3 past the count and an index whose sum with n would overflow int32.
  for (const Case &c : cases) {
    vnTArray<int32_t> a;
    for (int32_t i = 0; i < 5; i++) a.Append(i);
    ReportLines r;
    vnException e = ThrownBy([&] { a.RemoveCount(c.index, c.n); });
    if (c.bad) {
      EXPECT_EQ(e, (vnException{1, 0}));
      ASSERT_EQ(r.lines().size(), 1u);
      EXPECT_TRUE(IsAssertLine(r.lines()[0], "bad index")) << r.lines()[0];
      EXPECT_NE(r.lines()[0].find("vntarray.h"), std::string::npos);
    } else {
      EXPECT_TRUE(r.lines().empty());
    }
    ASSERT_EQ(a.Count(), (int32_t)c.want.size()) << c.index << "," << c.n;
    for (int32_t i = 0; i < a.Count(); i++) EXPECT_EQ(a[i], c.want[i]);
    // Only removing all 5 elements frees the storage.
    EXPECT_EQ(a.AcquireArray() == nullptr, c.freed);
  }
  vnTArray<int32_t> three;
  for (int32_t i = 1; i <= 3; i++) three.Append(i);
  three.Remove(1);
  ASSERT_EQ(three.Count(), 2);
  EXPECT_EQ(three[0], 1);
  EXPECT_EQ(three[1], 3);
  ReportLines r;
  // After a removal the count is 2, so index 2 is out of range.
  EXPECT_EQ(ThrownBy([&] { three.Remove(2); }), (vnException{1, 0}));
}

TEST(TArray, SetCountAndReserve) {
  vnTArray<int32_t> a;
  a.SetReserve(8);
  EXPECT_EQ(a.Reserve(), 8);
  EXPECT_EQ(a.Count(), 0);
  a.AppendCount(5);
  for (int32_t i = 0; i < 5; i++) a[i] = i + 100;
  a.SetCount(3);
  EXPECT_EQ(a.Count(), 3);
  EXPECT_EQ(a[2], 102);
  // Growing with SetCount gives a reserve of exactly 20, without doubling. SetCount(0) frees the
  // storage and sets the reserve to 0.
  a.SetCount(20);
  EXPECT_EQ(a.Count(), 20);
  EXPECT_EQ(a.Reserve(), 20);
  a.SetCount(0);
  EXPECT_EQ(a.AcquireArray(), nullptr);
  EXPECT_EQ(a.Reserve(), 0);
  ReportLines r;
  EXPECT_EQ(ThrownBy([&] { a.SetCount(-1); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(r.lines().at(0), "bad count"));
  // AppendCount(0) and a zero-size constructor are rejected, while a size of 7 gives count and
  // reserve 7.
  EXPECT_EQ(ThrownBy([&] { a.AppendCount(0); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(r.lines().at(1), "bad AppendCount"));
  EXPECT_EQ(ThrownBy([] { vnTArray<int32_t> z(0); }), (vnException{1, 0}));
  vnTArray<int32_t> seven(7);
  EXPECT_EQ(seven.Count(), 7);
  EXPECT_EQ(seven.Reserve(), 7);
}

TEST(TArray, IndexChecksAndAssignment) {
  vnTArray<int32_t> a;
  for (int32_t i = 0; i < 3; i++) a.Append(i);
  ReportLines r;
  // Indexes 3 and -1 are rejected through both the non-const and the const operator[], each
  // reporting one line.
  EXPECT_EQ(ThrownBy([&] { a[3] = 1; }), (vnException{1, 0}));
  EXPECT_EQ(ThrownBy([&] { (void)a[-1]; }), (vnException{1, 0}));
  const vnTArray<int32_t> &ca = a;
  EXPECT_EQ(ThrownBy([&] { (void)ca[3]; }), (vnException{1, 0}));
  EXPECT_EQ(r.lines().size(), 3u);
  vnTArray<int32_t> b;
  b = a;
  EXPECT_EQ(b.Count(), 3);
  EXPECT_EQ(b[2], 2);
  vnTArray<int32_t> c(a);
  EXPECT_EQ(c[1], 1);
  // Assigning an empty temporary empties b, and self-assignment keeps a's 3 elements.
  b = vnTArray<int32_t>();
  EXPECT_EQ(b.Count(), 0);
  vnTArray<int32_t> &same = a;
  a = same;
  EXPECT_EQ(a.Count(), 3);
}

}  // namespace

}  // namespace vntarray_test
