/*
 * Checks the region engine against exact run arrays and against a 64 by 64 bitset model. A complex
 * region stores its bands as top, then for each band its bottom, its left-right pairs and a
 * sentinel, with one more sentinel at the end; a plain rectangle keeps only its bounds with fCount
 * 0. RandRegion builds a region and its bit model from the same rectangle steps, and RegionBits
 * and ExpectCanonical check the result's pixels and its unique run form. Further tests cover
 * construction from runs, containment queries, translation near the 16-bit range and a union whose
 * result outgrows its inputs.
 */
#include "vnregion.h"

#include <gtest/gtest.h>

#include <bitset>
#include <map>
#include <vector>

#include "testsupport/testsupport.h"
#include "vntest_util.h"

namespace vnregion_test {

namespace {

// Closes each band's pairs and then the whole array.
const vnRunType S = kvnRunSentinel;
const int N = 64;
// One bit per pixel of the model area, bit y * N + x.
typedef std::bitset<N * N> Bits;

std::vector<vnRunType> RunsOf(const vnRegion &r) {
  // Rectangle and empty regions have no run array, so they yield an empty vector.
  if (r.fCount <= 0) return {};
  return std::vector<vnRunType>(r.fRuns, r.fRuns + r.fCount);
}

Bits RectBits(const vnIntRect &r) {
  Bits b;
  // Cuts the rectangle to the model area, so parts beyond 0 to N set no bits.
  for (int y = std::max(0, r.fTop); y < std::min(N, r.fBottom); y++)
    for (int x = std::max(0, r.fLeft); x < std::min(N, r.fRight); x++) b.set(y * N + x);
  return b;
}

/* The pixels of a region through its rectangle iterator; rectangles must
** not overlap. */
Bits RegionBits(const vnRegion &r) {
  Bits b;
  // If the iterator's rectangles overlapped, their summed area would exceed the bit count.
  size_t area = 0;
  for (vnRegionIter it(r); !it.Done(); it.Next()) {
    b |= RectBits(it.Rect());
    area += (size_t)it.Rect().Width() * it.Rect().Height();
  }
  EXPECT_EQ(area, b.count());
  return b;
}

/* The canonical form of a pixel set, built independently of the engine:
** rows with identical pair lists form one band, gaps are empty bands. */
void ExpectCanonical(const vnRegion &r, const Bits &b) {
  // rows[y] lists each horizontal run's left x and its right x + 1: bits at x = 3, 4, 5 give {3,
  // 6}.
  std::vector<std::vector<int>> rows(N);
  int top = -1, last = -1;
  for (int y = 0; y < N; y++) {
    for (int x = 0; x < N; x++) {
      if (b[y * N + x] && (x == 0 || !b[y * N + x - 1])) rows[y].push_back(x);
      if (b[y * N + x] && (x == N - 1 || !b[y * N + x + 1])) rows[y].push_back(x + 1);
    }
    if (!rows[y].empty()) {
      if (top < 0) top = y;
      last = y;
    }
  }
  if (top < 0) {
    EXPECT_TRUE(r.IsEmpty());
    return;
  }
  // Rows with the same pair list merge into one band, and an empty row between filled ones becomes
  // a band holding only its bottom and a sentinel.
  std::vector<vnRunType> runs = {(vnRunType)top};
  int bands = 0;
  for (int y = top; y <= last;) {
    int y2 = y;
    while (y2 + 1 <= last && rows[y2 + 1] == rows[y]) y2++;
    runs.push_back((vnRunType)(y2 + 1));
    for (int v : rows[y]) runs.push_back((vnRunType)v);
    runs.push_back(S);
    bands++;
    y = y2 + 1;
  }
  runs.push_back(S);
  // Six values, top, bottom, one pair and two sentinels, is a single rectangle, which the engine
  // keeps as bounds with fCount 0.
  if (runs.size() == 6) {
    EXPECT_EQ(r.fCount, 0);
    EXPECT_EQ(r.fBounds, (vnIntRect{runs[2], runs[0], runs[3], runs[1]}));
  } else {
    EXPECT_EQ(RunsOf(r), runs);
  }
}

vnIntRect RandRect(ts::Random &rng) {
  int l = (int)rng.Range(-4, N), t = (int)rng.Range(-4, N);
  // Corners from -4 to N and sizes from 0 up, so a rectangle may be empty or hang off the model
  // area.
  return {l, t, l + (int)rng.Range(0, 30), t + (int)rng.Range(0, 30)};
}

/* Builds a random region from a few rectangles and its model. */
void RandRegion(ts::Random &rng, vnRegion *r, Bits *b) {
  r->SetEmpty();
  b->reset();
  int n = (int)rng.Range(1, 6);
  for (int i = 0; i < n; i++) {
    vnIntRect q = RandRect(rng);
    vnIntRect clipped = q;
    clipped.Intersect(vnIntRect{0, 0, N, N});
    // Rectangles lying wholly outside the model area are skipped, so the region never leaves it.
    if (!clipped.Intersect(vnIntRect{0, 0, N, N})) continue;
    // When Range yields 0 the rectangle is subtracted from both region and model; otherwise it is
    // added.
    if (rng.Range(0, 3) == 0) {
      r->DifferenceRect(*r, clipped);
      *b &= ~RectBits(clipped);
    } else {
      r->UnionRect(*r, clipped);
      *b |= RectBits(clipped);
    }
  }
}

TEST(Region, ExactRunArrays) {
  vnRegion r;
  r.UnionRects(vnIntRect{0, 0, 10, 10}, vnIntRect{0, 20, 10, 30});
  // Two rectangles 10 apart leave an empty band from 10 to 20 between their bands.
  EXPECT_EQ(RunsOf(r), (std::vector<vnRunType>{0, 10, 0, 10, S, 20, S, 30, 0, 10, S, S}));
  EXPECT_EQ(r.fCount, 12);
  EXPECT_EQ(r.fBounds, (vnIntRect{0, 0, 10, 30}));
  // Rectangles that touch along a whole side merge into one rectangle with no run array.
  r.UnionRects(vnIntRect{0, 0, 10, 10}, vnIntRect{0, 10, 10, 20});
  EXPECT_EQ(r.fCount, 0);
  EXPECT_EQ(r.fBounds, (vnIntRect{0, 0, 10, 20}));
  r.UnionRects(vnIntRect{0, 0, 10, 10}, vnIntRect{10, 0, 20, 10});
  EXPECT_EQ(r.fCount, 0);
  EXPECT_EQ(r.fBounds, (vnIntRect{0, 0, 20, 10}));
  r.DifferenceRects(vnIntRect{0, 0, 30, 30}, vnIntRect{10, 10, 20, 20});
  // A hole makes three bands: full width, two pairs around the hole, and full width again.
  EXPECT_EQ(RunsOf(r), (std::vector<vnRunType>{0, 10, 0, 30, S, 20, 0, 10, 20, 30, S, 30, 0, 30, S, S}));
  vnRegion same(r);
  // Using the same region as result and operand must still give an empty result.
  same.Difference(same, r);
  EXPECT_TRUE(same.IsEmpty());
  vnRegion x(r);
  x.Xor(x, r);
  EXPECT_TRUE(x.IsEmpty());
  vnRegion i;
  i.SetIntersectRects(vnIntRect{0, 0, 10, 10}, vnIntRect{5, 5, 20, 20});
  EXPECT_EQ(i.fCount, 0);
  EXPECT_EQ(i.fBounds, (vnIntRect{5, 5, 10, 10}));
  i.Intersect(vnRegion(vnIntRect{0, 0, 10, 10}), vnRegion(vnIntRect{10, 0, 20, 10}));
  EXPECT_TRUE(i.IsEmpty());
  i.XorRects(vnIntRect{1, 1, 5, 5}, vnIntRect{1, 1, 5, 5});
  EXPECT_TRUE(i.IsEmpty());
}

TEST(Region, RunsConstructionChecks) {
  ReportLines lines;
  const vnRunType six[] = {0, 10, 0, 10, S, S};
  // A count of 6 describes a plain rectangle, which the constructor refuses with {1, 0} and a bad
  // count report, while SetRuns turns it into rectangle form.
  EXPECT_EQ(ThrownBy([&] { vnRegion r(6, six, nullptr); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines().at(0), "bad count"));
  vnRegion r;
  r.SetRuns(6, six, nullptr);
  EXPECT_EQ(r.fCount, 0);
  EXPECT_EQ(r.fBounds, (vnIntRect{0, 0, 10, 10}));
  // A pair with left 5 and right 3 fails validation.
  const vnRunType bad[] = {0, 10, 5, 3, S, S, S};
  lines.Clear();
  EXPECT_EQ(ThrownBy([&] { vnRegion q(7, bad, nullptr); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines().at(0), "rgn validate failed"));
  // Pairs that touch at x = 5 are refused; with a gap from 5 to 6 they are accepted.
  const vnRunType touching[] = {0, 10, 0, 5, 5, 9, S, S};
  EXPECT_EQ(ThrownBy([&] { vnRegion q(8, touching, nullptr); }), (vnException{1, 0}));
  const vnRunType good[] = {0, 10, 0, 5, 6, 9, S, S};
  vnRegion g(8, good, nullptr);
  EXPECT_EQ(g.fBounds, (vnIntRect{0, 0, 9, 10}));
  vnRegion copy;
  copy = g;
  EXPECT_TRUE(copy == g);
  EXPECT_FALSE(copy != g);
}

TEST(Region, ContainsQueries) {
  vnRegion r;
  r.UnionRects(vnIntRect{0, 0, 10, 10}, vnIntRect{0, 20, 10, 30});
  // The rectangle spans the empty band from 10 to 20, so it is not contained.
  EXPECT_FALSE(r.ContainsRect(vnIntRect{2, 5, 8, 25})); /* covers the gap */
  EXPECT_TRUE(r.ContainsRect(vnIntRect{2, 2, 8, 8}));
  EXPECT_TRUE(r.ContainsRect(vnIntRect{0, 20, 10, 30}));
  // An empty rectangle is never contained.
  EXPECT_FALSE(r.ContainsRect(vnIntRect{2, 2, 2, 8}));
  EXPECT_FALSE(r.Contains(vnIntRect{2, 2, 8, 8})); /* only plain rectangles */
  EXPECT_FALSE(r.QuickContains(vnIntRect{2, 2, 8, 8}));
  EXPECT_TRUE(r.ContainsPoint(0, 0));
  // Right and bottom edges are exclusive, so (10, 5) and (5, 30) are outside.
  EXPECT_FALSE(r.ContainsPoint(10, 5));
  EXPECT_FALSE(r.ContainsPoint(5, 30));
  EXPECT_FALSE(r.ContainsPoint(5, 15));
  EXPECT_TRUE(r.ContainsPoint(9, 29));
  vnRegion rect(vnIntRect{0, 0, 10, 10});
  EXPECT_TRUE(rect.Contains(vnIntRect{0, 0, 10, 10}));
  EXPECT_FALSE(rect.ContainsPoint(10, 0));
  EXPECT_FALSE(rect.ContainsPoint(0, 10));
}

TEST(Region, TranslateAndRangeClamps) {
  vnRegion r;
  r.DifferenceRects(vnIntRect{0, 0, 30, 30}, vnIntRect{10, 10, 20, 20});
  vnRegion moved;
  // The moved copy goes to the output region and the source keeps its runs and bounds.
  r.Translate(3, 4, &moved);
  EXPECT_EQ(RunsOf(moved), (std::vector<vnRunType>{4, 14, 3, 33, S, 24, 3, 13, 23, 33, S, 34, 3, 33, S, S}));
  EXPECT_EQ(moved.fBounds, (vnIntRect{3, 4, 33, 34}));
  EXPECT_EQ(r.fBounds, (vnIntRect{0, 0, 30, 30}));
  ReportLines lines;
  // A shift that pushes values out of the run type's range is reported and throws {1, 0}.
  EXPECT_EQ(ThrownBy([&] { r.Translate(32767, 0); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines().at(0), "value out of runtype range"));
  /* Rectangles beyond the 16-bit range are clamped, not cut to 16 bits. */
  vnRegion big(vnIntRect{-100000, 5, 100000, 70000});
  // Edges beyond the 16-bit range clamp to -32766 and 32766.
  EXPECT_EQ(big.fBounds, (vnIntRect{-32766, 5, 32766, 32766}));
  /* Moving near the limit cuts what leaves the range instead of wrapping. */
  vnRegion edge;
  edge.UnionRects(vnIntRect{32600, 0, 32700, 10}, vnIntRect{32000, 20, 32010, 30});
  // The band at 32600 to 32700 moves to 32700 to 32800 and is cut at 32766; the other moves whole
  // to 32100 to 32110.
  edge.Translate(100, 0);
  edge.Validate();
  EXPECT_EQ(RunsOf(edge), (std::vector<vnRunType>{0, 10, 32700, 32766, S, 20, S, 30, 32100, 32110, S, S}));
  vnRegion gone(vnIntRect{32700, 0, 32760, 10});
  // A rectangle moved wholly past the limit leaves an empty region.
  gone.Translate(30000, 0);
  EXPECT_TRUE(gone.IsEmpty());
  vnRegion neg;
  neg.UnionRects(vnIntRect{-32766, 0, -32700, 10}, vnIntRect{-100, 20, -90, 30});
  // The first rectangle goes beyond -32766 and vanishes, so the bounds come from the second alone.
  neg.Translate(-32000, 0);
  neg.Validate();
  EXPECT_EQ(neg.fBounds, (vnIntRect{-32100, 20, -32090, 30}));
}

/* 2000 seeded cases of nested operations against a bitset model. */
TEST(Region, SetOperationsAgainstBitsetModel) {
  ts::Random rng(2024);
  int complex = 0;
  for (int c = 0; c < 2000; c++) {
    vnRegion a, b, r;
    Bits ba, bb, br;
    RandRegion(rng, &a, &ba);
    RandRegion(rng, &b, &bb);
    int op = (int)rng.Range(0, 3);
    int depth = (int)rng.Range(1, 3);
    r = a;
    br = ba;
    for (int d = 0; d < depth; d++) {
      // The first step combines with b and a second step combines with a; op + d picks the
      // operation from the four.
      const vnRegion &other = d == 0 ? b : a;
      const Bits &bo = d == 0 ? bb : ba;
      switch ((op + d) % 4) {
        case 0: r.Intersect(r, other); br &= bo; break;
        // Union and xor pass the result as the second operand, so aliasing is tried in both slots.
        case 1: r.Union(other, r); br |= bo; break;
        case 2: r.Difference(r, other); br &= ~bo; break;
        default: r.Xor(other, r); br ^= bo; break;
      }
      r.Validate();
      ASSERT_EQ(RegionBits(r), br) << "case " << c << " depth " << d;
      ExpectCanonical(r, br);
      // Counts results with run arrays, to show the cases reach the band engine and not only
      // rectangles.
      complex += r.fCount > 0;
    }
    for (int k = 0; k < 4; k++) {
      vnIntRect q = RandRect(rng);
      Bits qb = RectBits(q);
      // A rectangle is contained only if it is non-empty, inside the model area and every one of
      // its bits is set in the model.
      bool want = !q.IsEmpty() && (qb & ~br).none() && q.fLeft >= 0 && q.fTop >= 0 && q.fRight <= N && q.fBottom <= N;
      EXPECT_EQ(r.ContainsRect(q), want) << "case " << c;
      int x = (int)rng.Range(0, N - 1), y = (int)rng.Range(0, N - 1);
      EXPECT_EQ(r.ContainsPoint(x, y), (bool)br[y * N + x]);
    }
    // Stops at the first failing case to keep the output short.
    if (HasFailure()) return;
  }
  EXPECT_GT(complex, 1000); /* the cases do exercise the run engine */
}

/* Many thin bands against one tall band of many pairs: the result needs
** more than 3 * max(counts) values. */
TEST(Region, EngineResultGrows) {
  vnRegion comb, stripes;
  // 60 columns 2 wide and 400 tall, against 60 rows 2 tall and 3 wide, so the union holds many
  // bands of many pairs.
  for (int i = 0; i < 60; i++) comb.UnionRect(comb, vnIntRect{i * 4, 0, i * 4 + 2, 400});
  for (int i = 0; i < 60; i++) stripes.UnionRect(stripes, vnIntRect{0, i * 4, 3, i * 4 + 2});
  vnRegion u;
  u.Union(comb, stripes);
  u.Validate();
  EXPECT_GT(u.fCount, 3 * std::max(comb.fCount, stripes.fCount));
  vnRegion back;
  // Taking the stripes back out of the union must equal the comb minus the stripes.
  back.Difference(u, stripes);
  vnRegion expect;
  expect.Difference(comb, stripes);
  EXPECT_TRUE(back == expect);
}

}  // namespace

namespace {

/* Translation of seeded regions against moving every value by hand. */
TEST(Region, TranslateMatchesValueByValue) {
  ts::Random rng(99);
  for (int c = 0; c < 500; c++) {
    vnRegion r;
    Bits b;
    RandRegion(rng, &r, &b);
    if (r.fCount <= 0) continue;
    // Shifts of a few hundred keep values far from the 16-bit limits, so nothing is cut.
    int dx = (int)rng.Range(-300, 300), dy = (int)rng.Range(-300, 300);
    std::vector<vnRunType> want = RunsOf(r);
    // The top and the value after each sentinel are y values moved by dy; every other value except
    // sentinels is an x moved by dx.
    bool afterSentinel = true; /* the first bottom moves by dy */
    want[0] = (vnRunType)(want[0] + dy);
    for (size_t i = 1; i < want.size(); i++) {
      bool s = want[i] == S;
      if (!s) want[i] = (vnRunType)(want[i] + (afterSentinel ? dy : dx));
      afterSentinel = s;
    }
    vnRegion moved;
    r.Translate(dx, dy, &moved);
    ASSERT_EQ(RunsOf(moved), want) << c;
    moved.Validate();
    EXPECT_EQ(moved.fBounds, (vnIntRect{r.fBounds.fLeft + dx, r.fBounds.fTop + dy, r.fBounds.fRight + dx, r.fBounds.fBottom + dy}));
    // Moving back by the opposite shift must give a region equal to the original.
    moved.Translate(-dx, -dy);
    ASSERT_TRUE(moved == r) << c;
  }
}

}  // namespace

}  // namespace vnregion_test
