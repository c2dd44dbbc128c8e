/*
 * Tests that ChooseSpriteBlitter picks the blitter class for an 8-bit indexed source from the
 * destination config, the two colour tables, the alpha and the transfer mode, and checks the
 * pixels each class writes. MakeTable, IndexBitmap and Alpha build the inputs: colour tables,
 * index bitmaps holding a table, and white at a chosen alpha. Chosen owns the returned blitter and
 * unrefs it when its scope ends. CountingMode records each run length and every colour handed to a
 * mode, so tests can see what reaches the mode. Argument errors are expected to throw
 * kvnErrFailedCheck after an assert line is reported.
 */
#include "vngspritectable.h"

#include <gtest/gtest.h>

#include <vector>

#include "vngcolortable.h"
#include "vngindex8blitters.h"
#include "vngtest_bitmap.h"
#include "vngxfermode.h"
#include "vntest_util.h"

namespace vngspritectable_test {
namespace {

/* A table of n entries, entry i = colors[i] (or the default table's). */
vnGColorTable *MakeTable(const std::vector<uint32_t> &colors) {
  vnGColorTable *t = new vnGColorTable;
  // An empty list gives the default table, which the tests use as the screen's table.
  if (colors.empty()) {
    t->SetDefault();
    return t;
  }
  // Each uint32_t becomes a vnGColor32 so SetColors gets one contiguous array; the count is set
  // before entries 0..n-1 are stored.
  std::vector<vnGColor32> c(colors.begin(), colors.end());
  t->SetCount((uint32_t)c.size());
  t->SetColors(0, (uint32_t)c.size(), c.data());
  return t;
}

/* An index bitmap holding its table (one reference of its own). */
struct IndexBitmap : OwnedBitmap {
  IndexBitmap(int32_t w, int32_t h, vnGColorTable *table) : OwnedBitmap(kConfig_Index8, w, h) {
    bitmap.SetColorTable(table);
  }
};

// Full white with the given 16-bit alpha; 0xFFFF selects the plain classes, while 0x7F00 and
// 0x8000 select the blend classes in the tests below.
vnGColor Alpha(uint16_t a) {
  vnGColor c;
  c.Set(a, 0xFFFF, 0xFFFF, 0xFFFF);
  return c;
}

// Holds the one reference ChooseSpriteBlitter returns; a null pointer is skipped at destruction.
struct Chosen {
  vnGSpriteBlitter *b;
  explicit Chosen(vnGSpriteBlitter *blitter) : b(blitter) {}
  ~Chosen() {
    if (b) b->UnRef();
  }
};

/* Records the rows handed to it; writes 0x77 (index) or 0x7777 (16-bit). */
struct CountingMode : vnGXferMode {
  // One entry per Xfer call, so a run split into pieces shows as several counts; colors collects
  // every source colour across calls and is cleared only by the tests.
  std::vector<int32_t> counts;
  std::vector<uint32_t> colors;
  void Xfer16(int32_t n, const vnGColor32 *src, uint16_t *d, const uint8_t *) override {
    counts.push_back(n);
    // The marker value lets a test tell pixels written by the mode from pixels left alone.
    for (int32_t i = 0; i < n; i++) colors.push_back(src[i]), d[i] = 0x7777;
  }
  void XferIndex8(int32_t n, const vnGColor32 *src, uint8_t *d, vnGColorTable *, const uint8_t *) override {
    counts.push_back(n);
    for (int32_t i = 0; i < n; i++) colors.push_back(src[i]), d[i] = 0x77;
  }
};

}  // namespace

// own shares the screen's table pointer while copy has a separate table with the same default
// contents; both must get the EqCTable class, so tables are compared by content.
TEST(GSpriteCTable, EqualTablesCopyIndices) {
  vnGColorTable *screen = MakeTable({}), *same = MakeTable({});
  IndexBitmap dst(8, 2, screen), own(6, 2, screen), copy(6, 2, same);
  for (IndexBitmap *src : {&own, &copy}) {
    for (int32_t y = 0; y < 2; y++)
      for (int32_t x = 0; x < 6; x++) src->At8(x, y) = (uint8_t)(40 * y + x * 7);
    dst.Fill8(0xEE);
    vnGColor color = Alpha(0xFFFF);
    // The sprite sits at x = 1; BlitRect takes y, x, width, height, so destination pixel (x + 1,
    // y) must equal source pixel (x, y).
    Chosen b(ChooseSpriteBlitter(&dst.bitmap, &src->bitmap, 1, 0, &color, nullptr));
    ASSERT_NE(dynamic_cast<SpriteBlit_S8_D8_EqCTable *>(b.b), nullptr);
    b.b->BlitRect(0, 1, 6, 2);
    for (int32_t y = 0; y < 2; y++)
      for (int32_t x = 0; x < 6; x++) EXPECT_EQ(dst.At8(x + 1, y), 40 * y + x * 7);
    // Columns 0 and 7 lie outside the 6-wide sprite at x = 1 and keep the fill.
    EXPECT_EQ(dst.At8(0, 0), 0xEE);
    EXPECT_EQ(dst.At8(7, 1), 0xEE);
  }
  screen->UnRef();
  same->UnRef();
}

// With a different table, each source entry's RGB goes through the screen's inverse table; entry 3
// has alpha 0 yet is still mapped by its RGB.
TEST(GSpriteCTable, OtherTableMapsThroughTheInverse) {
  vnGColorTable *screen = MakeTable({});
  /* Entries 0 and 1 fall into one inverse cell. */
  vnGColorTable *image = MakeTable({0xFF102030, 0xFF1F2F3F, 0xFFFFFFFF, 0x00C08040});
  IndexBitmap dst(4, 1, screen), src(4, 1, image);
  for (int32_t x = 0; x < 4; x++) src.At8(x, 0) = (uint8_t)x;
  vnGColor color = Alpha(0xFFFF);
  Chosen b(ChooseSpriteBlitter(&dst.bitmap, &src.bitmap, 0, 0, &color, nullptr));
  ASSERT_NE(dynamic_cast<SpriteBlit_S8_D8 *>(b.b), nullptr);
  b.b->BlitH(0, 0, 4);
  const uint8_t *inv = screen->GetInverse();
  // LookupInverse takes 8-bit channels, so entry 0xFF102030 is looked up as 0x10, 0x20, 0x30.
  EXPECT_EQ(dst.At8(0, 0), vnGColorTable::LookupInverse(inv, 0x10, 0x20, 0x30));
  EXPECT_EQ(dst.At8(1, 0), dst.At8(0, 0));
  EXPECT_EQ(dst.At8(2, 0), vnGColorTable::LookupInverse(inv, 0xFF, 0xFF, 0xFF));
  EXPECT_EQ(dst.At8(3, 0), vnGColorTable::LookupInverse(inv, 0xC0, 0x80, 0x40));
  screen->UnRef();
  image->UnRef();
}

TEST(GSpriteCTable, SixteenBitRows) {
  vnGColorTable *image = MakeTable({0x00FFFFFF, 0xFFFF0000, 0x00FF0000, 0xFF000000});
  IndexBitmap src(4, 1, image);
  for (int32_t x = 0; x < 4; x++) src.At8(x, 0) = (uint8_t)x;
  OwnedBitmap dst(kConfig_16, 4, 1);
  {
    /* Entry alpha is not used: alpha 0 white is white. */
    dst.Fill16(0);
    vnGColor color = Alpha(0xFFFF);
    Chosen b(ChooseSpriteBlitter(&dst.bitmap, &src.bitmap, 0, 0, &color, nullptr));
    ASSERT_NE(dynamic_cast<SpriteBlit_S8_D16 *>(b.b), nullptr);
    b.b->BlitH(0, 0, 4);
    // Entry 0 has alpha 0 but is written as full white.
    EXPECT_EQ(dst.At16(0, 0), 0xFFFF);
    EXPECT_EQ(dst.At16(1, 0), 0xFC00);
  }
  {
    /* A = 128: entry alpha 255 gives k = 128, alpha 0 gives k = 0. */
    dst.Fill16(0x03FF);
    // 0x7F00 is below full alpha, so the blend class is expected.
    vnGColor color = Alpha(0x7F00);
    Chosen b(ChooseSpriteBlitter(&dst.bitmap, &src.bitmap, 0, 0, &color, nullptr));
    ASSERT_NE(dynamic_cast<SpriteBlit_Blend_S8_D16 *>(b.b), nullptr);
    b.b->BlitH(0, 0, 4);
    // Entry 0 has alpha 0, so k = 0 and the filled 0x03FF stays.
    EXPECT_EQ(dst.At16(0, 0), 0x03FF);
    // Entry 1 is opaque red, so k = 128 mixes it about halfway with 0x03FF.
    EXPECT_EQ(dst.At16(1, 0), vnPack16(31, 15, 15));
    EXPECT_EQ(dst.At16(2, 0), 0x03FF);
    EXPECT_EQ(dst.At16(3, 0), vnPack16(0, 15, 15));
  }
  image->UnRef();
}

/* The transparent index keeps the destination in every class; through a
** mode it reaches the mode as colour 0. */
TEST(GSpriteCTable, TransparentIndexIsKeptEverywhere) {
  // Each source reads 1, 2, 1 with index 2 marked transparent, so pixel 1 is the one to keep.
  vnGColorTable *screen = MakeTable({}), *image = MakeTable({0xFF000000, 0xFFFFFFFF, 0x80808080});
  IndexBitmap d8(3, 1, screen), shared(3, 1, screen), own(3, 1, image);
  OwnedBitmap d16(kConfig_16, 3, 1);
  for (IndexBitmap *s : {&shared, &own}) {
    s->At8(0, 0) = 1, s->At8(1, 0) = 2, s->At8(2, 0) = 1;
    s->bitmap.SetFlags(kBitmapFlag_TransparentIndex);
    s->bitmap.fTransparentIndex = 2;
  }
  CountingMode *mode = new CountingMode;
  struct Case {
    OwnedBitmap *dst;
    IndexBitmap *src;
    uint16_t alpha;
    vnGXferMode *xfer;
  } cases[] = {
      {&d8, &shared, 0xFFFF, nullptr}, {&d8, &own, 0xFFFF, nullptr}, {&d8, &own, 0x8000, nullptr},
      {&d8, &own, 0xFFFF, mode},       {&d16, &own, 0xFFFF, nullptr}, {&d16, &own, 0x8000, nullptr},
      {&d16, &own, 0xFFFF, mode},
  };
  int i = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(i++);
    // The 16-bit cases fill 0x1234 and the index cases 0x12, so a kept pixel is easy to spot.
    bool wide = c.dst == &d16;
    if (wide)
      d16.Fill16(0x1234);
    else
      d8.Fill8(0x12);
    // counts is not cleared; only the colours of the current case are checked.
    mode->colors.clear();
    vnGColor color = Alpha(c.alpha);
    Chosen b(ChooseSpriteBlitter(&c.dst->bitmap, &c.src->bitmap, 0, 0, &color, c.xfer));
    b.b->BlitH(0, 0, 3);
    if (c.xfer == nullptr && wide) {
      EXPECT_EQ(d16.At16(1, 0), 0x1234);
    }
    if (c.xfer == nullptr && !wide) {
      EXPECT_EQ(d8.At8(1, 0), 0x12);
    }
    if (c.xfer) {
      // The mode gets all three pixels, the transparent one as colour 0, while index 1 arrives as
      // its entry 0xFFFFFFFF.
      ASSERT_EQ(mode->colors.size(), 3u);
      EXPECT_EQ(mode->colors[1], 0u);
      EXPECT_EQ(mode->colors[0], 0xFFFFFFFFu);
    }
  }
  /* With the flag clear every index is copied, the stored one included. */
  shared.bitmap.SetFlags(0);
  vnGColor color = Alpha(0xFFFF);
  Chosen b(ChooseSpriteBlitter(&d8.bitmap, &shared.bitmap, 0, 0, &color, nullptr));
  b.b->BlitH(0, 0, 3);
  EXPECT_EQ(d8.At8(1, 0), 2);
  mode->UnRef();
  screen->UnRef();
  image->UnRef();
}

TEST(GSpriteCTable, TransferRunsArriveInPiecesOf32) {
  vnGColorTable *screen = MakeTable({}), *image = MakeTable({0xFF112233, 0x80445566});
  IndexBitmap src(40, 1, image), d8(40, 1, screen);
  OwnedBitmap d16(kConfig_16, 40, 1);
  // Indices alternate 0, 1, so the first two colours seen are entries 0 and 1.
  for (int32_t x = 0; x < 40; x++) src.At8(x, 0) = (uint8_t)(x & 1);
  for (OwnedBitmap *dst : {(OwnedBitmap *)&d8, &d16}) {
    CountingMode *mode = new CountingMode;
    vnGColor color = Alpha(0xFFFF);
    {
      Chosen b(ChooseSpriteBlitter(&dst->bitmap, &src.bitmap, 0, 0, &color, mode));
      // BlitH takes y, x, count: 33 pixels from x = 2 reach the mode as a run of 32 and then a run
      // of 1.
      b.b->BlitH(0, 2, 33);
    }
    EXPECT_EQ(mode->counts, (std::vector<int32_t>{32, 1}));
    /* Entries go unchanged: not premultiplied, their own alpha kept. */
    EXPECT_EQ(mode->colors[0], 0xFF112233u);
    EXPECT_EQ(mode->colors[1], 0x80445566u);
    // The inner scope has destroyed the blitter, so only the test's own reference to the mode
    // remains.
    EXPECT_EQ(mode->GetRefCnt(), 1);
    mode->UnRef();
  }
  screen->UnRef();
  image->UnRef();
}

TEST(GSpriteCTable, SourceWithoutTableDrawsNothing) {
  vnGColorTable *screen = MakeTable({});
  // An index bitmap with no colour table, every byte set to 3.
  OwnedBitmap bare(kConfig_Index8, 4, 1, 0, 3);
  IndexBitmap d8(4, 1, screen), withTable(4, 1, screen);
  OwnedBitmap d16(kConfig_16, 4, 1);
  CountingMode *mode = new CountingMode;
  for (OwnedBitmap *dst : {(OwnedBitmap *)&d8, &d16}) {
    for (uint16_t a : {0xFFFF, 0x8000}) {
      for (vnGXferMode *xfer : {(vnGXferMode *)nullptr, (vnGXferMode *)mode}) {
        // Every combination of destination, alpha and mode must leave the destination bytes
        // unchanged.
        std::vector<uint8_t> before = dst->Pixels();
        vnGColor color = Alpha(a);
        Chosen b(ChooseSpriteBlitter(&dst->bitmap, &bare.bitmap, 0, 0, &color, xfer));
        b.b->BlitRect(0, 0, 4, 1);
        EXPECT_EQ(dst->Pixels(), before);
      }
    }
  }
  /* A blitter moved onto a source without a table draws nothing either. */
  struct Made {
    vnGSpriteBlitter *b;
  } made[] = {
      {new SpriteBlit_S8_D8(&d8.bitmap, &withTable.bitmap, 0, 0)},
      {new SpriteBlit_Blend_S8_D8(&d8.bitmap, &withTable.bitmap, 0, 0, 128)},
      {new SpriteBlit_S8_D8_EqCTable(&d8.bitmap, &withTable.bitmap, 0, 0)},
      {new SpriteBlit_Xfer_S8_D8(&d8.bitmap, &withTable.bitmap, 0, 0, 256, mode)},
      {new SpriteBlit_S8_D16(&d16.bitmap, &withTable.bitmap, 0, 0)},
      {new SpriteBlit_Blend_S8_D16(&d16.bitmap, &withTable.bitmap, 0, 0, 128)},
      {new SpriteBlit_Xfer_S8_D16(&d16.bitmap, &withTable.bitmap, 0, 0, 256, mode)},
  };
  std::vector<uint8_t> before8 = d8.Pixels(), before16 = d16.Pixels();
  for (Made &m : made) {
    // SetSprite accepts the table-less source and returns true; the blit afterwards still draws
    // nothing.
    EXPECT_TRUE(m.b->SetSprite(&bare.bitmap, 0, 0));
    m.b->BlitH(0, 0, 4);
    m.b->UnRef();
  }
  EXPECT_EQ(d8.Pixels(), before8);
  EXPECT_EQ(d16.Pixels(), before16);
  // No path, chosen or built directly, calls the mode.
  EXPECT_TRUE(mode->counts.empty());
  mode->UnRef();
  screen->UnRef();
}

TEST(GSpriteCTable, BadCountsAndRunsOutsideTheSource) {
  vnGColorTable *screen = MakeTable({});
  IndexBitmap src(4, 2, screen), d8(8, 8, screen);
  vnGColor color = Alpha(0xFFFF);
  // The 4 x 2 sprite sits at (2, 2), covering columns 2 to 5 and rows 2 to 3 of the 8 x 8
  // destination.
  Chosen b(ChooseSpriteBlitter(&d8.bitmap, &src.bitmap, 2, 2, &color, nullptr));
  ReportLines lines;
  std::vector<uint8_t> before = d8.Pixels();
  struct Case {
    int32_t y, x, w, h;
    const char *msg;
  } cases[] = {{2, 2, 0, 1, "bad count"}, {2, 2, 1, 0, "bad count"}, {2, 1, 2, 1, "bad offset"},
               {2, 4, 3, 1, "bad width"}, {2, 2, 2, 3, "bad height"}};
  for (const Case &c : cases) {
    lines.Clear();
    EXPECT_EQ(ThrownBy([&] { b.b->BlitRect(c.y, c.x, c.w, c.h); }), (vnException{kvnErrFailedCheck, 0}));
    ASSERT_FALSE(lines.lines().empty());
    EXPECT_TRUE(IsAssertLine(lines.lines()[0], c.msg)) << lines.lines()[0];
  }
  lines.Clear();
  EXPECT_EQ(ThrownBy([&] { b.b->BlitH(2, 2, 0); }), (vnException{kvnErrFailedCheck, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines()[0], "bad count"));
  // None of the rejected calls touched the destination.
  EXPECT_EQ(d8.Pixels(), before);
  screen->UnRef();
}

TEST(GSpriteCTable, BlendOntoIndexDevice) {
  // Entry 0 is opaque white and entry 1 is white with alpha 0.
  vnGColorTable *screen = MakeTable({}), *image = MakeTable({0xFFFFFFFF, 0x00FFFFFF});
  IndexBitmap src(2, 1, image), dst(2, 1, screen);
  src.At8(0, 0) = 0, src.At8(1, 0) = 1;
  vnGColor32 black(0xFF000000);
  vnGColor blackColor;
  blackColor.SetColor32(black);
  uint8_t blackIndex = screen->ColorToIndex(blackColor);
  dst.Fill8(blackIndex);
  vnGColor color = Alpha(0x7F00);
  Chosen b(ChooseSpriteBlitter(&dst.bitmap, &src.bitmap, 0, 0, &color, nullptr));
  ASSERT_NE(dynamic_cast<SpriteBlit_Blend_S8_D8 *>(b.b), nullptr);
  b.b->BlitH(0, 0, 2);
  vnGColor32 f = *screen->IndexToColor(blackIndex);
  // The expected values assume the destination colour is black, so the chosen index must really
  // store black RGB.
  ASSERT_EQ(f.fValue & 0xFFFFFF, 0u);
  // Half-alpha white over black gives grey 127 on each channel.
  EXPECT_EQ(dst.At8(0, 0), vnGColorTable::LookupInverse(screen->GetInverse(), 127, 127, 127));
  // The alpha-0 entry adds nothing, so the pixel stays black.
  EXPECT_EQ(dst.At8(1, 0), vnGColorTable::LookupInverse(screen->GetInverse(), 0, 0, 0));
  screen->UnRef();
  image->UnRef();
}

}  // namespace vngspritectable_test
