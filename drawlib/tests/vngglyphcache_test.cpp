/*
 * Tests the process-wide glyph cache. Strikes are found by descriptor, stay in use while
 * referenced and are listed for reuse once released; glyph records, images and outlines are made
 * per character code; image bytes are counted against a budget that prints a report line; failures
 * are handled and the cache can be deleted. The fixture builds strike descriptors for its font and
 * reads how many released strikes the cache lists. FailingContext lets a test make image
 * generation throw by setting gFailImages. Every test goes through the same cache and byte count,
 * so several set the count or purge the cache themselves before checking.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/testsupport.h"
#include "vngglyphcache.h"
#include "vnoutlinecontext.h"
#include "vnscaler_fixtures.h"
#include "vnsfnt_fixtures.h"
#include "vntest_util.h"
#include "vntext_fixtures.h"

namespace vngglyphcache_test {
namespace {

class GlyphCache : public vntext_fixtures::DejaVuTest {
 protected:
  // Sizes are vnFixed (16 << 16 is 16); encoding 0 gives an 8-bit strike and 1 a 16-bit one, as
  // the table-slot test shows.
  vnDescriptor *Desc(vnFixed size, uint16_t flags = kScalerFlag_AntiAlias, uint16_t encoding = 0) {
    vnGScalerRecord rec = PlainRecord(fontID, size, flags);
    rec.fEncoding = encoding;
    return MakeStrikeDesc(vnGScalerContextT2K::Create, rec);
  }
  // Counts only released strikes: it is 0 while every strike is still held.
  int32_t Listed() { return vnGGlyphCache::Get()->GetStrikeCount(); }
  /* A count of image bytes 16 past the cache's budget (19010H). */
  static constexpr int32_t kPastBudget = kGlyphCache_ByteBudget + 16;
  /* Counts the cache as holding kPastBudget bytes but g's image, so that
  ** making that image takes the count past the budget. */
  void FillAllBut(const vnGGlyph *g) {
    // After GetImage adds g's rowBytes * height, the count is exactly kPastBudget; the ASSERT
    // needs a glyph that has an image, which a space does not.
    int32_t size = (int32_t)(g->fRowBytes * g->fHeight);
    ASSERT_GT(size, 0);
    vnGGlyphCache::SetByteCount(kPastBudget - size);
  }
};

/* A scaler whose images fail on demand, to see the strike recover. */
bool gFailImages = false;
class FailingContext : public vnGScalerContextT2K {
 public:
  explicit FailingContext(const vnDescriptor *d) : vnGScalerContextT2K(d, false) {}
  // Throws before the base writes the image, so a failing call leaves no image.
  void GetGlyphImage(vnGGlyph *glyph, void *image) override {
    if (gFailImages) vnThrowError(kvnErrOS, 7);
    vnGScalerContextT2K::GetGlyphImage(glyph, image);
  }
  static vnGScalerContext *Create(const vnDescriptor *d) { return new FailingContext(d); }
};

}  // namespace

// A descriptor whose strike is in use yields a second strike instead of sharing it; once both are
// released, the next lookup returns b, the one released last, and takes it off the list.
TEST_F(GlyphCache, EqualDescriptorsInUseGiveTwoStrikesAndTheLastReleasedIsFoundAgain) {
  DescHolder d(Desc(16 << 16));
  vnGGlyphStrike *a = vnGGlyphCache::FindStrike(d.d);
  vnGGlyphStrike *b = vnGGlyphCache::FindStrike(d.d);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->GetRefCnt(), 2);
  EXPECT_EQ(Listed(), 0);
  a->UnRef();
  b->UnRef();
  EXPECT_EQ(Listed(), 2);
  vnGGlyphStrike *c = vnGGlyphCache::FindStrike(d.d);
  EXPECT_EQ(c, b);
  EXPECT_EQ(Listed(), 1);
  c->UnRef();
}

TEST_F(GlyphCache, ReleasingStrike129LeavesOnlyItListed) {
  DescHolder d(Desc(12 << 16));
  std::vector<vnGGlyphStrike *> held;
  // All 129 strikes are held; 128 are released first, giving a list of 128.
  for (int i = 0; i < 129; i++) held.push_back(vnGGlyphCache::FindStrike(d.d));
  for (int i = 0; i < 128; i++) held[i]->UnRef();
  EXPECT_EQ(Listed(), 128);
  held[128]->UnRef();
  // Releasing the 129th leaves only that strike listed, at the head of the list.
  EXPECT_EQ(Listed(), 1);
  EXPECT_EQ(vnGGlyphCache::Get()->GetHead(), held[128]);
  vnGGlyphCache::Get()->Validate();
}

TEST_F(GlyphCache, UnRefOfAnIdleStrikeFails) {
  DescHolder d(Desc(12 << 16));
  vnGGlyphStrike *s = vnGGlyphCache::FindStrike(d.d);
  s->UnRef();
  ReportLines lines;
  // The strike is already back in the cache, so a second release throws and reports.
  EXPECT_EQ(ThrownBy([&] { s->UnRef(); }), (vnException{1, 0}));
  EXPECT_TRUE(lines.Saw("refcount too small"));
}

TEST_F(GlyphCache, BudgetLineIsPrintedForEveryImageAboveTheLimit) {
  DescHolder d(Desc(16 << 16));
  vnGGlyphStrikeRef s(vnGGlyphCache::FindStrike(d.d));
  vnGGlyph *g = s.Get()->GetGlyph('A');
  ASSERT_NO_FATAL_FAILURE(FillAllBut(g));
  // Captures the standard output so the printed budget lines can be compared exactly.
  ts::CaptureFd out(1);
  EXPECT_NE(s.Get()->GetImage(g), nullptr);
  vnGGlyph *h = s.Get()->GetGlyph('B');
  EXPECT_NE(s.Get()->GetImage(h), nullptr);
  std::string text = out.Stop();
  // The second line's count is kPastBudget plus h's image bytes, printed in hex.
  int32_t second = kPastBudget + (int32_t)(h->fRowBytes * h->fHeight);
  char expect[160];
  std::snprintf(expect, sizeof expect,
                "glyph cache exceeded 19010H bytes with 0 elements\nglyph cache exceeded %xH bytes with 0 elements\n",
                (unsigned)second);
  EXPECT_EQ(text, expect);
}

/* The budget line is a report line like any other: an installed sink gets
** it (a program keeps its standard output for its own lines that way), and
** nothing of it reaches the standard output. */
TEST_F(GlyphCache, BudgetLineGoesToTheInstalledSinkAlone) {
  DescHolder d(Desc(16 << 16));
  vnGGlyphStrikeRef s(vnGGlyphCache::FindStrike(d.d));
  vnGGlyph *g = s.Get()->GetGlyph('C');
  ASSERT_NO_FATAL_FAILURE(FillAllBut(g));
  ts::CaptureFd out(1);
  std::vector<std::string> lines;
  {
    // While this sink is installed the line goes to it and not to the standard output.
    ReportLines reports;
    EXPECT_NE(s.Get()->GetImage(g), nullptr);
    lines = reports.lines();
  }
  EXPECT_EQ(out.Stop(), "");
  EXPECT_EQ(lines, std::vector<std::string>{"glyph cache exceeded 19010H bytes with 0 elements"});
}

TEST_F(GlyphCache, SpaceHasNoImageAndCountsNoBytes) {
  DescHolder d(Desc(16 << 16));
  vnGGlyphStrikeRef s(vnGGlyphCache::FindStrike(d.d));
  vnGGlyph *g = s.Get()->GetGlyph(' ');
  EXPECT_EQ(g->fWidth, 0);
  EXPECT_GT(g->fAdvanceX, 0);
  int32_t before = vnGGlyphCache::GetByteCount();
  // A space has no width, so it has no image and adds nothing to the byte count.
  EXPECT_EQ(s.Get()->GetImage(g), nullptr);
  EXPECT_EQ(vnGGlyphCache::GetByteCount(), before);
}

TEST_F(GlyphCache, FlushKeepsTheAdvanceAndRemakesTheImage) {
  DescHolder d(Desc(16 << 16));
  vnGGlyphStrikeRef s(vnGGlyphCache::FindStrike(d.d));
  vnGGlyph *g = s.Get()->GetGlyph('g');
  vnFixed advance = g->fAdvanceX;
  uint8_t *first = (uint8_t *)s.Get()->GetImage(g);
  ASSERT_NE(first, nullptr);
  std::vector<uint8_t> copy(first, first + g->fRowBytes * g->fHeight);
  // Flush drops the images but keeps the glyph record at the same address, with its advance.
  s.Get()->Flush();
  EXPECT_EQ(g->fImage, nullptr);
  EXPECT_EQ(s.Get()->GetGlyph('g'), g);
  EXPECT_EQ(g->fAdvanceX, advance);
  uint8_t *again = (uint8_t *)s.Get()->GetImage(g);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(again, again + copy.size()), copy);
}

TEST_F(GlyphCache, TableSlotsFollowTheLowByteAndListStrikesSearch) {
  DescHolder d8(Desc(16 << 16));
  vnGGlyphStrikeRef s8(vnGGlyphCache::FindStrike(d8.d));
  EXPECT_FALSE(s8.Get()->Is16Bit());
  vnGGlyph *a = s8.Get()->GetGlyph('a');
  // The 8-bit strike's record for 'a' is the table entry at the code's low byte.
  EXPECT_EQ(a, &s8.Get()->GetGlyphTable()[(uint8_t)'a']);
  EXPECT_EQ(a->fCharCode, 'a');
  EXPECT_EQ(a->fGlyphID, 'a');

  DescHolder d16(Desc(16 << 16, kScalerFlag_AntiAlias, 1));
  vnGGlyphStrikeRef s16(vnGGlyphCache::FindStrike(d16.d));
  EXPECT_TRUE(s16.Get()->Is16Bit());
  vnGGlyph *e = s16.Get()->GetGlyph(0xE9);
  vnGGlyph *x = s16.Get()->GetGlyph(0x3A9);
  EXPECT_EQ(s16.Get()->GetGlyph(0xE9), e);
  EXPECT_NE(e, x);
  // Repeating a code returns the same record, so two codes give two glyphs.
  EXPECT_EQ(s16.Get()->CountGlyphs(), 2);
  ReportLines lines;
  // A 16-bit strike has no table, and asking for it throws.
  EXPECT_EQ(ThrownBy([&] { s16.Get()->GetGlyphTable(); }), (vnException{1, 0}));
  EXPECT_TRUE(lines.Saw("Cache is not 8bit"));
}

TEST_F(GlyphCache, GlyphsCopiesRecordsAndOutlinesAreCachedPerCode) {
  DescHolder d(Desc(20 << 16));
  vnGGlyphStrikeRef s(vnGGlyphCache::FindStrike(d.d));
  const uint16_t codes[4] = {'H', 'i', 'H', 'o'};
  vnGGlyph out[4];
  // Copies the records for all four codes into out, including the repeated 'H'.
  s.Get()->GetGlyphs(4, codes, out);
  vnPath *paths[4];
  std::unique_ptr<vnGScalerContext> scaler(vnGScalerContextT2K::Create(d.d));
  for (int k = 0; k < 4; k++) {
    SCOPED_TRACE(k);
    EXPECT_EQ(out[k].fCharCode, codes[k]);
    EXPECT_EQ(out[k].fAdvanceX, FTAdvance(codes[k], 20));
    paths[k] = s.Get()->GetPath(&out[k]);
    ASSERT_NE(paths[k], nullptr);
    EXPECT_FALSE(paths[k]->IsEmpty());
    /* the code's own outline, made afresh by a scaler of its own */
    vnGGlyph g = out[k];
    vnPath fresh;
    scaler->ComputeGlyphPath(&g, &fresh);
    EXPECT_TRUE(fresh == *paths[k]);
  }
  // Outlines are cached per code: both 'H' entries share one path, while the other codes each get
  // their own.
  EXPECT_EQ(paths[2], paths[0]);
  EXPECT_NE(paths[1], paths[0]);
  EXPECT_NE(paths[3], paths[0]);
  EXPECT_NE(paths[3], paths[1]);
}

TEST_F(GlyphCache, FailedImageIsNilAndThePurgeComesWhenTheStrikeReturns) {
  vnGScalerRecord rec = PlainRecord(fontID, 16 << 16, kScalerFlag_AntiAlias);
  DescHolder d(MakeStrikeDesc(FailingContext::Create, rec));
  vnGGlyphStrike *s = vnGGlyphCache::FindStrike(d.d);
  vnGGlyph *g = s->GetGlyph('W');
  gFailImages = true;
  // The failed image returns null and marks the strike for a purge.
  EXPECT_EQ(s->GetImage(g), nullptr);
  gFailImages = false;
  EXPECT_EQ(s->fPurgeWanted, 1);
  DescHolder other(Desc(16 << 16));
  vnGGlyphStrike *idle = vnGGlyphCache::FindStrike(other.d);
  idle->UnRef();
  EXPECT_EQ(Listed(), 1);
  // Releasing the marked strike purges the cache, and that empties the list, taking the idle
  // strike with it.
  s->UnRef(); /* back to the cache, which is purged at once */
  EXPECT_EQ(Listed(), 0);
}

TEST_F(GlyphCache, StrikeWithoutCreateProcFailsAndFontMetricsAreKept) {
  vnGScalerRecord rec = PlainRecord(fontID, 16 << 16, 0);
  DescHolder bad(MakeStrikeDesc(nullptr, rec));
  // A descriptor without a create proc cannot make a strike, so the lookup throws.
  EXPECT_EQ(ThrownBy([&] { vnGGlyphCache::FindStrike(bad.d); }), (vnException{3, 0}));
  DescHolder d(Desc(16 << 16));
  vnGGlyphStrikeRef s(vnGGlyphCache::FindStrike(d.d));
  vnPoint a, de, b;
  s.Get()->GetFontMetrics(&a, &de, &b);
  // The two metric points' y values have opposite signs: the first is below zero and the second
  // above.
  EXPECT_LT(a.fY, 0);
  EXPECT_GT(de.fY, 0);
  EXPECT_EQ(Listed(), 0);
}

TEST_F(GlyphCache, DeletingTheCacheDeletesItsStrikesAndAFreshOneFollows) {
  DescHolder d(Desc(16 << 16));
  vnGGlyphCache::FindStrike(d.d)->UnRef();
  ASSERT_EQ(Listed(), 1);
  // A nonzero count, so the reset to 0 on deletion can be seen.
  vnGGlyphCache::SetByteCount(500);
  ts::CaptureFd out(1);
  DeleteGlyphCache();
  EXPECT_EQ(out.Stop(), "deleting glyph cache\n");
  /* Through the sink too, as every report line. */
  vnGGlyphCache::FindStrike(d.d)->UnRef();
  ReportLines reports;
  ts::CaptureFd quiet(1);
  DeleteGlyphCache();
  EXPECT_EQ(quiet.Stop(), "");
  EXPECT_EQ(reports.lines(), std::vector<std::string>{"deleting glyph cache"});
  EXPECT_EQ(vnGGlyphCache::Peek(), nullptr);
  EXPECT_EQ(vnGGlyphCache::GetByteCount(), 0);
  // Purging when there is no cache does not create one.
  PurgeGlyphCache(); /* nothing to purge without a cache */
  EXPECT_EQ(vnGGlyphCache::Peek(), nullptr);
  EXPECT_EQ(Listed(), 0);
}

/* A glyph's image is bounded before it is made: eight ems of the text size
** under the matrix and 256 pixels a side, never 4096.  Past that the glyph
** keeps its advance, has no image and adds nothing to the byte count.  The
** em under a matrix that scales one way more than the other is its larger
** side: a one-em glyph stretched fifty times down is drawn. */
TEST_F(GlyphCache, GlyphImagesPastTheBoundAreRefusedBeforeTheyAreMade) {
  struct Case {
    const char *what;
    uint16_t unitsPerEm;
    int16_t width, height; /* font units */
    int size;              /* pixels */
    vnFixed sx, sy;        /* the matrix's scale */
    int32_t side;          /* the bound */
    bool kept;
  };
  // The sides follow eight ems plus 256 pixels, capped at 4096: at 40 px that is 8 x 40 + 256 =
  // 576, at 9 px it is 328, and at 1000 px the cap of 4096 applies.
  const Case cases[] = {
      {"one em", 1024, 1024, 1024, 40, 0x10000, 0x10000, 576, true},
      {"a ligature twelve ems wide", 1024, 12288, 1024, 40, 0x10000, 0x10000, 576, true},
      {"sixteen ems wide", 1024, 16384, 1024, 40, 0x10000, 0x10000, 576, false},
      {"sixteen ems tall", 1024, 1024, 16384, 40, 0x10000, 0x10000, 576, false},
      {"ten ems under a matrix scaling four times", 1024, 10240, 1024, 10, 4 << 16, 4 << 16, 576, true},
      {"four ems at 1000 pixels", 1024, 4096, 256, 1000, 0x10000, 0x10000, 4096, true},
      {"five ems at 1000 pixels", 1024, 5120, 256, 1000, 0x10000, 0x10000, 4096, false},
      {"a few hundred bytes asking for 4608 pixels a side", 64, 32767, 32767, 9, 0x10000, 0x10000, 328, false},
      {"one em at 12 pixels under a scale of (1, 50)", 1024, 1024, 1024, 12, 0x10000, 50 << 16, 4096, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case registers a font with one big glyph from memory; the cache is purged before the
    // font is removed.
    Bytes font = MakeBigGlyphFont(c.unitsPerEm, c.width, c.height);
    uint32_t id = vnGFontList::AddMemoryFont((uint32_t)font.size(), font.data(), false, 0);
    // Both the plain and the anti-aliased paths are checked against the same bound.
    for (uint16_t flags : {(uint16_t)0, (uint16_t)kScalerFlag_AntiAlias}) {
      SCOPED_TRACE(flags);
      vnGScalerRecord rec = PlainRecord(id, c.size << 16, flags);
      rec.fMatrix.SetScale(c.sx, c.sy);
      DescHolder d(MakeStrikeDesc(vnGScalerContextT2K::Create, rec));
      vnGGlyphStrikeRef s(vnGGlyphCache::FindStrike(d.d));
      vnGGlyph *g = s.Get()->GetGlyph('A');
      int32_t before = vnGGlyphCache::GetByteCount();
      void *image = s.Get()->GetImage(g);
      int32_t requested = vnGGlyphCache::GetByteCount() - before;
      /* the advance is one em whether or not the glyph is drawn */
      EXPECT_EQ(g->fAdvanceX, vnFixMul(c.size << 16, c.sx));
      auto pixels = [&](int16_t units, vnFixed scale) {
        // The int64 cast is needed because 32767 x (9 << 16) is about 1.9e10, past int32; the
        // result is shifted down 16 to whole pixels, giving 4608 for the 64-unit case.
        return (int32_t)((int64_t)units * vnFixMul(c.size << 16, scale) / c.unitsPerEm >> 16);
      };
      if (c.kept) {
        // A tolerance of 2 allows for rounding of the glyph box.
        EXPECT_NEAR(g->fWidth, pixels(c.width, c.sx), 2);
        EXPECT_NEAR(g->fHeight, pixels(c.height, c.sy), 2);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(requested, (int32_t)(g->fRowBytes * g->fHeight));
        /* and drawn: the image has ink */
        const uint8_t *bytes = (const uint8_t *)image;
        EXPECT_TRUE(std::any_of(bytes, bytes + g->fRowBytes * g->fHeight, [](uint8_t b) { return b != 0; }));
      } else {
        // Checks that the test's own pixel size exceeds the bound, so each refused row of the
        // table really is past it.
        EXPECT_GT(std::max(pixels(c.width, c.sx), pixels(c.height, c.sy)), c.side);
        EXPECT_EQ(g->fWidth, 0);
        EXPECT_EQ(g->fHeight, 0);
        EXPECT_EQ(image, nullptr);
        EXPECT_EQ(requested, 0);
      }
      EXPECT_LE(g->fWidth, c.side);
      EXPECT_LE(g->fHeight, c.side);
    }
    PurgeGlyphCache();
    ASSERT_TRUE(vnGFontList::RemoveFont(id));
  }
}

TEST_F(GlyphCache, InjectedAllocationFailureFailsOneImageOnly) {
  DescHolder d(Desc(16 << 16));
  vnGGlyphStrikeRef s(vnGGlyphCache::FindStrike(d.d));
  // The first image allocation succeeds and the second fails.
  vnGGlyphCache::FailImageAllocationAfter(1);
  EXPECT_NE(s.Get()->GetImage(s.Get()->GetGlyph('a')), nullptr);
  EXPECT_EQ(s.Get()->GetImage(s.Get()->GetGlyph('b')), nullptr);
  // Unlike a scaler failure, a failed allocation does not mark the strike for a purge.
  EXPECT_EQ(s.Get()->fPurgeWanted, 0);
  // Later allocations succeed again, including the retry for 'b'.
  EXPECT_NE(s.Get()->GetImage(s.Get()->GetGlyph('b')), nullptr);
  EXPECT_NE(s.Get()->GetImage(s.Get()->GetGlyph('c')), nullptr);
}

}  // namespace vngglyphcache_test
