/*
 * Checks the region iterators, span clipping, run building and base blitters against fixed cases
 * and against a 64 × 64 pixel model. Rects, Forward and Backward drain a rectangle iterator or a
 * span iterator into vectors, so a whole walk is compared at once. Spans are half-open: the right
 * value is the first pixel not covered. The seeded test builds each region from random unions and
 * differences and repeats every step in a bitset. The expected spans, clip pieces, blitter hits
 * and rebuilt regions all come from that bitset.
 */
#include <gtest/gtest.h>

#include <bitset>
#include <tuple>
#include <vector>

#include "testsupport/testsupport.h"
#include "vnrecord_blitter.h"
#include "vnregion.h"
#include "vntest_util.h"

namespace vnregioniter_test {

namespace {

// Short alias so the expected run arrays in the BuildRgn test stay readable.
const vnRunType S = kvnRunSentinel;
typedef std::tuple<int, int, int> Span; /* y, left, right */

// Reads Rect() before Next() on each step, so the rectangles come back in the iterator's own
// order.
std::vector<vnIntRect> Rects(const vnRegion &r) {
  std::vector<vnIntRect> out;
  for (vnRegionIter it(r); !it.Done(); it.Next()) out.push_back(it.Rect());
  return out;
}

std::vector<Span> Forward(const vnRegion &r) {
  std::vector<Span> out;
  vnRegionSpanIter it(r);
  int32_t y, l, rr;
  while (it.Next(&y, &l, &rr)) out.emplace_back(y, l, rr);
  return out;
}

// ResetReverse must come before NextReverse; the walk then runs from the last row upward.
std::vector<Span> Backward(const vnRegion &r) {
  std::vector<Span> out;
  vnRegionSpanIter it(r);
  it.ResetReverse();
  int32_t y, l, rr;
  while (it.NextReverse(&y, &l, &rr)) out.emplace_back(y, l, rr);
  return out;
}

// Rects are {left, top, right, bottom}, so this is two 10 × 10 blocks in columns 0..10 with empty
// rows 10..19 between them.
vnRegion TwoRects() {
  vnRegion r;
  r.UnionRects(vnIntRect{0, 0, 10, 10}, vnIntRect{0, 20, 10, 30});
  return r;
}

TEST(RegionIter, RectangleIterator) {
  EXPECT_TRUE(Rects(vnRegion()).empty());
  std::vector<vnIntRect> one = Rects(vnRegion(vnIntRect{1, 2, 3, 4}));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0], (vnIntRect{1, 2, 3, 4}));
  std::vector<vnIntRect> two = Rects(TwoRects());
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0], (vnIntRect{0, 0, 10, 10}));
  EXPECT_EQ(two[1], (vnIntRect{0, 20, 10, 30}));
  // A 30 × 30 square with a 10 × 10 hole splits into four rectangles: a band above, one on each
  // side of the hole, and one below.
  vnRegion hole;
  hole.DifferenceRects(vnIntRect{0, 0, 30, 30}, vnIntRect{10, 10, 20, 20});
  std::vector<vnIntRect> h = Rects(hole);
  ASSERT_EQ(h.size(), 4u);
  EXPECT_EQ(h[1], (vnIntRect{0, 10, 10, 20}));
  EXPECT_EQ(h[2], (vnIntRect{20, 10, 30, 20}));
  EXPECT_EQ(h[3], (vnIntRect{0, 20, 30, 30}));
}

TEST(RegionIter, SpanIteratorForwardAndBackward) {
  vnRegion r = TwoRects();
  std::vector<Span> f = Forward(r), b = Backward(r);
  ASSERT_EQ(f.size(), 20u);
  for (int i = 0; i < 10; i++) {
    EXPECT_EQ(f[i], Span(i, 0, 10));
    EXPECT_EQ(f[10 + i], Span(20 + i, 0, 10));
    EXPECT_EQ(b[i], Span(29 - i, 0, 10));
    EXPECT_EQ(b[10 + i], Span(9 - i, 0, 10));
  }
  ASSERT_EQ(b.size(), 20u);
  vnRegion pairs;
  pairs.UnionRects(vnIntRect{0, 5, 3, 7}, vnIntRect{6, 5, 9, 7});
  // One band holds two pairs on rows 5 and 6, so the reverse walk also reverses the pair order
  // inside each row.
  EXPECT_EQ(Backward(pairs), (std::vector<Span>{{6, 6, 9}, {6, 0, 3}, {5, 6, 9}, {5, 0, 3}}));
  EXPECT_EQ(Forward(pairs), (std::vector<Span>{{5, 0, 3}, {5, 6, 9}, {6, 0, 3}, {6, 6, 9}}));
  ReportLines lines;
  // A region held as a plain rectangle is refused by the span iterator with vnException{3, 0};
  // ReportLines captures the report this produces.
  EXPECT_EQ(ThrownBy([] { vnRegion rect(vnIntRect{0, 0, 4, 4}); vnRegionSpanIter it(rect); }),
            (vnException{3, 0}));
}

TEST(RegionIter, SpanClipper) {
  vnRegion r;
  // Two side-by-side pairs on rows 0..10, a gap on rows 10..19, then a full-width band on rows
  // 20..30.
  r.UnionRects(vnIntRect{0, 0, 4, 10}, vnIntRect{6, 0, 10, 10});
  r.UnionRect(r, vnIntRect{0, 20, 10, 30});
  vnRegionSpanClipper c(&r);
  int32_t l = 2, rr = 8;
  // Only the first piece comes back: [2, 8) on row 5 is cut to [2, 4), and the part in the second
  // pair is left for a later call.
  EXPECT_TRUE(c.clipSpan(5, &l, &rr));
  EXPECT_EQ(l, 2);
  EXPECT_EQ(rr, 4);
  l = 0, rr = 10;
  EXPECT_FALSE(c.clipSpan(15, &l, &rr)); /* in the gap */
  l = 4, rr = 6;
  EXPECT_FALSE(c.clipSpan(3, &l, &rr)); /* between the pairs */
  l = -5, rr = 50;
  EXPECT_TRUE(c.clipSpan(25, &l, &rr));
  EXPECT_EQ(l, 0);
  EXPECT_EQ(rr, 10);
  l = 7, rr = 8;
  // After a call on row 25, a call on row 0 still finds the first band, so the clipper is not
  // limited to increasing rows.
  EXPECT_TRUE(c.clipSpan(0, &l, &rr)); /* back up to the first band */
  EXPECT_EQ(l, 7);
  ReportLines lines;
  l = 5, rr = 5;
  // An empty span (left equal to right) is an assertion, not a false result.
  EXPECT_EQ(ThrownBy([&] { c.clipSpan(0, &l, &rr); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines().at(0), "bad left-right for clipSpan"));
  vnRegion rect(vnIntRect{10, 0, 20, 10});
  l = 0, rr = 10;
  // Right is exclusive, so [0, 10) stops just short of the rectangle's left edge at 10 and nothing
  // is left.
  EXPECT_FALSE(rect.ClipSpanForRow(5, &l, &rr)); /* ends at the left edge */
  l = 0, rr = 15;
  EXPECT_TRUE(rect.ClipSpanForRow(5, &l, &rr));
  EXPECT_EQ(l, 10);
  EXPECT_EQ(rr, 15);
}

/* Random regions over 64 x 64: span walks, clipping and region building
** against the pixel model. */
TEST(RegionIter, SeededAgainstModel) {
  ts::Random rng(77);
  for (int c = 0; c < 300; c++) {
    vnRegion r;
    std::bitset<64 * 64> model;
    int n = (int)rng.Range(2, 7);
    for (int i = 0; i < n; i++) {
      int l = (int)rng.Range(0, 60), t = (int)rng.Range(0, 60);
      // Width and height are drawn so that every rect stays on the 64 × 64 grid the bitset
      // indexes.
      vnIntRect q = {l, t, l + (int)rng.Range(1, 64 - l), t + (int)rng.Range(1, 64 - t)};
      bool sub = rng.Range(0, 2) == 0;
      if (sub)
        r.DifferenceRect(r, q);
      else
        r.UnionRect(r, q);
      // The model applies the same operation in the same order, so each pixel takes the value of
      // the last rect that covered it.
      for (int y = q.fTop; y < q.fBottom; y++)
        for (int x = q.fLeft; x < q.fRight; x++) model[y * 64 + x] = !sub;
    }
    // Skips regions with no runs, which includes a region held as a rectangle (fCount 0, as in the
    // BuildRgn test); the span iterator throws on those.
    if (r.fCount <= 0) continue;
    /* The model's spans in row order, left to right. */
    std::vector<Span> spans;
    for (int y = 0; y < 64; y++)
      for (int x = 0; x < 64; x++)
        if (model[y * 64 + x] && (x == 0 || !model[y * 64 + x - 1])) {
          int e = x;
          while (e < 64 && model[y * 64 + e]) e++;
          spans.emplace_back(y, x, e);
        }
    ASSERT_EQ(Forward(r), spans) << c;
    std::vector<Span> back = Backward(r);
    std::vector<Span> expectBack;
    // The reverse walk must be exactly the forward list backwards: rows from the bottom up, and
    // right to left within a row.
    for (auto it = spans.rbegin(); it != spans.rend(); ++it) expectBack.push_back(*it);
    ASSERT_EQ(back, expectBack) << c;

    /* Repeated ClipSpanForRow from the returned right lists the pieces. */
    for (int k = 0; k < 40; k++) {
      // Rows and ends go slightly past the grid to cover spans that lie outside the region or
      // stick out of it.
      int y = (int)rng.Range(-2, 65), a = (int)rng.Range(-3, 66), b = (int)rng.Range(a + 1, 70);
      std::vector<Span> got, want;
      int32_t left = a, right = b;
      while (r.ClipSpanForRow(y, &left, &right)) {
        got.emplace_back(y, left, right);
        // The pixel at right is outside the region, so the next search starts at right + 1.
        // Stopping once that reaches b avoids the empty-span assertion; for example, right 9 with
        // b 10 would leave [10, 10).
        if (right + 1 >= b) break;
        left = right + 1;
        right = b;
      }
      for (auto &s : spans) {
        int sl = std::get<1>(s), sr = std::get<2>(s);
        // Expected pieces are the model spans on row y that overlap [a, b), cut to that range.
        if (std::get<0>(s) == y && sr > a && sl < b) want.emplace_back(y, std::max(sl, a), std::min(sr, b));
      }
      ASSERT_EQ(got, want) << c << " row " << y << " [" << a << "," << b << ")";
    }

    /* The region clip blitter gives the same pieces. */
    RecordBlitter rec;
    vnGRgnClipBlitter clip;
    clip.Init(&rec, &r);
    clip.BlitRect(0, 0, 64, 64);
    size_t inside = 0;
    // Each hit is keyed (x, y), so first.first is the column and first.second the row.
    for (auto &h : rec.hits) inside += model[h.first.second * 64 + h.first.first];
    EXPECT_EQ(rec.hits.size(), model.count());
    EXPECT_EQ(inside, model.count());
    EXPECT_TRUE(rec.EachOnce());

    /* Building from the spans gives the same region. */
    BuildRgnBlitter build;
    for (auto &s : spans) {
      /* Split spans in two where possible: touching pieces must merge. */
      int y = std::get<0>(s), l = std::get<1>(s), rr = std::get<2>(s);
      if (rr - l > 1) {
        // For example, span [3, 8) gives m = 5, so it is sent as widths 2 and 3; the builder must
        // merge the touching halves, or the regions compare unequal.
        int m = l + (rr - l) / 2;
        build.BlitH(y, l, m - l);
        build.BlitH(y, m, rr - m);
      } else {
        build.BlitH(y, l, rr - l);
      }
    }
    int32_t count;
    const vnRunType *runs = build.GetRuns(&count);
    vnRegion built;
    built.SetRuns(count, runs, nullptr);
    ASSERT_TRUE(built == r) << c;

    /* BlitRects over a clip gives the clipped pixels. */
    vnIntRect clipRect = {(int)rng.Range(0, 30), (int)rng.Range(0, 30), (int)rng.Range(30, 64), (int)rng.Range(30, 64)};
    RecordBlitter rects;
    r.BlitRects(clipRect, &rects);
    size_t want = 0;
    for (int y = clipRect.fTop; y < clipRect.fBottom; y++)
      for (int x = clipRect.fLeft; x < clipRect.fRight; x++) want += model[y * 64 + x];
    EXPECT_EQ(rects.hits.size(), want);
    EXPECT_TRUE(rects.EachOnce());
    for (auto &h : rects.hits) EXPECT_TRUE(model[h.first.second * 64 + h.first.first]);
  }
}

TEST(BuildRgn, MergesSpansAndRows) {
  BuildRgnBlitter b;
  b.BlitH(5, 0, 10);
  b.BlitH(5, 10, 5);
  b.BlitH(7, 0, 15);
  int32_t count;
  const vnRunType *runs = b.GetRuns(&count);
  EXPECT_EQ(std::vector<vnRunType>(runs, runs + count),
            (std::vector<vnRunType>{5, 6, 0, 15, S, 7, S, 8, 0, 15, S, S}));
  BuildRgnBlitter rect;
  for (int y = 3; y < 9; y++) rect.BlitH(y, 2, 4);
  runs = rect.GetRuns(&count);
  // Six identical rows merge into one band (top, bottom, 2, 6, S, S); SetRuns then sees a single
  // rectangle and sets fCount to 0.
  EXPECT_EQ(count, 6);
  vnRegion r;
  r.SetRuns(count, runs, nullptr);
  EXPECT_EQ(r.fCount, 0);
  EXPECT_EQ(r.fBounds, (vnIntRect{2, 3, 6, 9}));
  BuildRgnBlitter none;
  runs = none.GetRuns(&count);
  EXPECT_EQ(count, 1);
  r.SetRuns(count, runs, nullptr);
  EXPECT_TRUE(r.IsEmpty());
  /* A triangle gives one band per row. */
  BuildRgnBlitter tri;
  for (int y = 0; y < 20; y++) tri.BlitH(y, 0, y + 1);
  runs = tri.GetRuns(&count);
  r.SetRuns(count, runs, nullptr);
  // Every row has a different width, so nothing merges: one top entry, then 20 bands of bottom,
  // left, right and S, then the closing entry.
  EXPECT_EQ(count, 1 + 20 * 4 + 1);
  /* Many pairs on a row make the array grow. */
  BuildRgnBlitter wide;
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 200; x += 2) wide.BlitH(y * 2, x, 1);
  runs = wide.GetRuns(&count);
  r.SetRuns(count, runs, nullptr);
  r.Validate();
  // The last span starts at 198 with width 1, so right is 199; rows 0, 2 and 4 give bottom 5.
  EXPECT_EQ(r.fBounds, (vnIntRect{0, 0, 199, 5}));
  /* Spans past the run range are cut, never wrapped into the sentinel. */
  BuildRgnBlitter far;
  far.BlitH(0, 32760, 100);
  far.BlitH(1, -40000, 10);
  far.BlitH(2, -40000, 20000);
  runs = far.GetRuns(&count);
  r.SetRuns(count, runs, nullptr);
  r.Validate();
  EXPECT_EQ(r.fBounds, (vnIntRect{-32766, 0, 32766, 3}));
}

TEST(Blitter, BaseRectAndRectClip) {
  RecordBlitter rows(false);
  rows.BlitRect(5, 3, 10, 2);
  // The base BlitRect sends a two-row rectangle as two one-row BlitH calls, with the first
  // coordinate stepping from 5 to 6.
  EXPECT_EQ(rows.calls, (std::vector<RecordBlitter::Call>{{'H', 5, 3, 10, 1}, {'H', 6, 3, 10, 1}}));
  ReportLines lines;
  EXPECT_EQ(ThrownBy([&] { rows.BlitRect(5, 3, 10, 0); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines().at(0), "bad height"));
  EXPECT_NE(lines.lines()[0].find("vngblitter"), std::string::npos);
  RecordBlitter rec;
  vnGRectClipBlitter clip;
  vnIntRect c = {10, 10, 20, 20};
  clip.Init(&rec, &c);
  // This row lies above the clip's top of 10, so no call reaches the target.
  clip.BlitH(9, 0, 100);
  EXPECT_TRUE(rec.calls.empty());
  clip.BlitH(10, 5, 10);
  clip.BlitRect(0, 0, 15, 12);
  clip.BlitRect(25, 0, 15, 12);
  // The BlitH and the first BlitRect are both cut at the clip's left edge of 10; the second
  // BlitRect lies wholly outside the clip and is dropped.
  EXPECT_EQ(rec.calls, (std::vector<RecordBlitter::Call>{{'H', 10, 10, 5, 1}, {'R', 10, 10, 5, 2}}));
  vnGNullBlitter null;
  null.BlitH(0, 0, 5);
  null.BlitRect(0, 0, 5, 5);
  uint32_t v;
  EXPECT_EQ(null.JustSolidColor(&v), nullptr);
}

}  // namespace

}  // namespace vnregioniter_test
