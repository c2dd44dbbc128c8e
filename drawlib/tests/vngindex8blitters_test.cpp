/*
 * Exercises the choosers that build blitters for 8-bit indexed destinations. ChooseIndex8Blitter
 * returns the direct index copier TAVO8_S8_Opaque_Blitter for opaque, unfiltered, non-perspective
 * draws whose source table holds the default colours, and a shader blitter otherwise. Bad
 * arguments make it report one assert line and throw vnException{1, 0}. ChooseIndex8SpriteBlitter
 * picks opaque, blend or transfer-mode sprite blitters for 32-bit sources, and each colour it
 * writes is the screen table's inverse-lookup index. Blitters are held in Owned so they are
 * released at scope end, while tables and attributes are unreffed by each test.
 */
#include "vngindex8blitters.h"

#include <gtest/gtest.h>

#include <vector>

#include "vngattribute.h"
#include "vngcolortable.h"
#include "vngmaskblitters8.h"
#include "vngtest_bitmap.h"
#include "vngxfermode.h"
#include "vntest_util.h"

namespace vngindex8blitters_test {
namespace {

// The caller owns the returned table and must release it with UnRef.
vnGColorTable *DefaultTable() {
  vnGColorTable *t = new vnGColorTable;
  t->SetDefault();
  return t;
}

// The choosers read the colour table from the bitmap itself; an Index8 bitmap without one
// (bareDst, bare) is handled as a separate case.
struct IndexBitmap : OwnedBitmap {
  IndexBitmap(int32_t w, int32_t h, vnGColorTable *table) : OwnedBitmap(kConfig_Index8, w, h) {
    bitmap.SetColorTable(table);
  }
};

/* A source row whose index at column x is 10 + x (every row alike). */
void NumberColumns(OwnedBitmap *bm) {
  for (int32_t y = 0; y < bm->bitmap.fHeight; y++)
    for (int32_t x = 0; x < bm->bitmap.fWidth; x++) bm->At8(x, y) = (uint8_t)(10 + x);
}

// Unrefs the chooser's result when the scope ends, so a failed ASSERT inside a test still releases
// the blitter; a null pointer is tolerated.
struct Owned {
  vnGBlitter *b;
  explicit Owned(vnGBlitter *blitter) : b(blitter) {}
  ~Owned() {
    if (b) b->UnRef();
  }
};

// White at the given 16-bit alpha; the sprite tests vary only the alpha, so expected colours
// depend on it alone.
vnGColor Alpha(uint16_t a) {
  vnGColor c;
  c.Set(a, 0xFFFF, 0xFFFF, 0xFFFF);
  return c;
}

// Records the length of each XferIndex8 run and every source colour it is given, so a test can see
// how a span is split and what colour reaches the mode.
struct CountingMode : vnGXferMode {
  std::vector<int32_t> counts;
  std::vector<uint32_t> colors;
  void XferIndex8(int32_t n, const vnGColor32 *src, uint8_t *, vnGColorTable *, const uint8_t *) override {
    counts.push_back(n);
    for (int32_t i = 0; i < n; i++) colors.push_back(src[i]);
  }
};

}  // namespace

TEST(GIndex8Blitter, DoubleScaleReadsEachColumnTwice) {
  vnGColorTable *table = DefaultTable(), *same = DefaultTable();
  // Runs once with the destination's own table and once with a second, separately built default
  // table; both must still get the direct copier.
  for (vnGColorTable *srcTable : {table, same}) {
    IndexBitmap src(4, 2, srcTable), dst(10, 1, table);
    NumberColumns(&src);
    vnGAttribute *a = new vnGAttribute;
    vnMatrix m;
    // 0x20000 is 2.0 in 16.16 fixed point, so each source column covers two device columns.
    m.SetScale(0x20000, 0x20000);
    Owned b(ChooseIndex8Blitter(&dst.bitmap, a, &m, &src.bitmap));
    ASSERT_NE(dynamic_cast<TAVO8_S8_Opaque_Blitter *>(b.b), nullptr);
    b.b->BlitH(0, 0, 10);
    /* Columns 0,1,1,2,2,3,3 then clamped to the last. */
    std::vector<int> got;
    for (int32_t x = 0; x < 10; x++) got.push_back(dst.At8(x, 0));
    // From device x = 7 on, the mapped column passes source column 3 and is clamped to it, giving
    // 13 four times.
    EXPECT_EQ(got, (std::vector<int>{10, 11, 11, 12, 12, 13, 13, 13, 13, 13}));
    a->UnRef();
  }
  table->UnRef();
  same->UnRef();
}

TEST(GIndex8Blitter, CopierClampsAndKeepsTheTransparentIndex) {
  vnGColorTable *table = DefaultTable();
  IndexBitmap src(3, 3, table), dst(5, 5, table);
  for (int32_t y = 0; y < 3; y++)
    for (int32_t x = 0; x < 3; x++) src.At8(x, y) = (uint8_t)(10 * y + x);
  // Index 11 is held only by source (1, 1), since each index is 10 * y + x.
  src.bitmap.SetFlags(kBitmapFlag_TransparentIndex);
  src.bitmap.fTransparentIndex = 11;
  // The fill marks any pixel the copier leaves alone.
  dst.Fill8(0xEE);
  vnMatrix inverse;
  inverse.SetTranslate(-0x10000, -0x10000);
  // Built directly with the inverse matrix, which maps device pixels to source pixels.
  TAVO8_S8_Opaque_Blitter b(&dst.bitmap, &src.bitmap, &inverse);
  b.BlitRect(0, 0, 5, 5);
  /* Device (x, y) reads source (x - 1, y - 1), clamped. */
  EXPECT_EQ(dst.At8(0, 0), 0);
  EXPECT_EQ(dst.At8(4, 0), 2);
  EXPECT_EQ(dst.At8(0, 4), 20);
  EXPECT_EQ(dst.At8(4, 4), 22);
  EXPECT_EQ(dst.At8(2, 1), 1);
  // Device (2, 2) reads source (1, 1), index 11, which is transparent, so the 0xEE fill stays.
  EXPECT_EQ(dst.At8(2, 2), 0xEE);
  EXPECT_EQ(dst.At8(3, 2), 12);
  table->UnRef();
}

// Each case breaks one condition of the copier: paint alpha below full, bitmap filtering, a source
// table whose entry 0 is red, or a perspective matrix.
TEST(GIndex8Blitter, OtherCasesTakeTheShadedPath) {
  vnGColorTable *table = DefaultTable(), *other = DefaultTable();
  vnGColor32 red(0xFFFF0000);
  other->SetColors(0, 1, &red);
  IndexBitmap src(4, 4, table), dst(4, 4, table), src2(4, 4, other);
  vnMatrix scale, persp;
  scale.SetScale(0x20000, 0x20000);
  persp.SetScale(0x20000, 0x20000);
  // A non-zero kP0 makes the matrix perspective while keeping the scale.
  persp.fMat[vnMatrix::kP0] = 0x100000;
  struct Case {
    const char *what;
    const vnGBitmap *src;
    uint16_t alpha;
    uint32_t flags;
    const vnMatrix *m;
  } cases[] = {
      {"translucent", &src.bitmap, 0x8000, 0, &scale},
      {"filter", &src.bitmap, 0xFFFF, kAttrFlag_FilterBitmap, &scale},
      {"other table", &src2.bitmap, 0xFFFF, 0, &scale},
      {"perspective", &src.bitmap, 0xFFFF, 0, &persp},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    vnGAttribute *a = new vnGAttribute(c.flags);
    a->SetARGB(c.alpha, 0, 0, 0);
    Owned b(ChooseIndex8Blitter(&dst.bitmap, a, c.m, c.src));
    EXPECT_NE(dynamic_cast<TAVO8_Shader_Blitter *>(b.b), nullptr);
    a->UnRef();
  }
  table->UnRef();
  other->UnRef();
}

TEST(GIndex8Blitter, NothingToDraw) {
  vnGColorTable *table = DefaultTable();
  IndexBitmap dst(4, 4, table), src(4, 4, table);
  OwnedBitmap bare(kConfig_Index8, 4, 4);
  vnGAttribute *a = new vnGAttribute;
  vnMatrix singular, scale;
  // A zero x scale makes the matrix singular, so no device pixel maps back to the source.
  singular.SetScale(0, 0x10000);
  scale.SetScale(0x20000, 0x20000);
  dst.Fill8(7);
  std::vector<uint8_t> before = dst.Pixels();
  {
    Owned b(ChooseIndex8Blitter(&dst.bitmap, a, &singular, &src.bitmap));
    b.b->BlitRect(0, 0, 4, 4);
  }
  {
    // A source with no colour table under an ordinary scale must also leave the destination
    // untouched.
    Owned b(ChooseIndex8Blitter(&dst.bitmap, a, &scale, &bare.bitmap));
    b.b->BlitRect(0, 0, 4, 4);
  }
  /* A translucent paint under a singular matrix would otherwise paint. */
  a->SetARGB(0x8000, 0xFFFF, 0, 0);
  {
    Owned b(ChooseIndex8Blitter(&dst.bitmap, a, &singular, &src.bitmap));
    b.b->BlitRect(0, 0, 4, 4);
  }
  EXPECT_EQ(dst.Pixels(), before);
  a->UnRef();
  table->UnRef();
}

TEST(GIndex8Blitter, ChooserChecks) {
  vnGColorTable *table = DefaultTable();
  IndexBitmap dst(4, 4, table), src(4, 4, table);
  OwnedBitmap d16(kConfig_16, 4, 4), bareDst(kConfig_Index8, 4, 4);
  vnGAttribute *a = new vnGAttribute;
  vnMatrix m;
  m.SetScale(0x20000, 0x20000);
  ReportLines lines;
  struct Case {
    const vnGBitmap *dst;
    vnGAttribute *a;
    const vnMatrix *m;
    const vnGBitmap *src;
    const char *msg;
  } cases[] = {
      {nullptr, a, &m, &src.bitmap, "nil param"},
      {&dst.bitmap, nullptr, &m, &src.bitmap, "nil param"},
      {&d16.bitmap, a, &m, &src.bitmap, "bad bitmap for ChooseIndex8Blitter"},
      {&bareDst.bitmap, a, &m, &src.bitmap, "bad bitmap for ChooseIndex8Blitter"},
      {&dst.bitmap, a, &m, nullptr, "need source bitmap"},
      {&dst.bitmap, a, nullptr, &src.bitmap, "nil matrix"},
  };
  for (const Case &c : cases) {
    lines.Clear();
    // Every bad argument must throw vnException{1, 0} and report exactly one assert line carrying
    // its message; d16 fails on its 16-bit config and bareDst on its missing table.
    EXPECT_EQ(ThrownBy([&] { ChooseIndex8Blitter(c.dst, c.a, c.m, c.src); }), (vnException{1, 0}));
    ASSERT_EQ(lines.lines().size(), 1u);
    EXPECT_TRUE(IsAssertLine(lines.lines()[0], c.msg)) << lines.lines()[0];
  }
  a->UnRef();
  table->UnRef();
}

/* ---- Sprites ------------------------------------------------------------------------ */

TEST(GIndex8Sprite, OpaqueAndBlendRows) {
  vnGColorTable *table = DefaultTable();
  IndexBitmap dst(4, 1, table);
  OwnedBitmap src(kConfig_32, 4, 1);
  // The first three pixels have alpha byte 0 and the last 0xFF; the opaque sprite blitter gives
  // equal colours the same index whatever their alpha.
  uint32_t pixels[4] = {0x00FF8040, 0x00FF8040, 0x00102030, 0xFF102030};
  for (int32_t x = 0; x < 4; x++) *src.bitmap.GetAddr32(x, 0) = pixels[x];
  const uint8_t *inv = table->GetInverse();
  vnGColor opaque = Alpha(0xFFFF);
  {
    Owned b(ChooseIndex8SpriteBlitter(&dst.bitmap, &src.bitmap, 0, 0, &opaque, nullptr));
    ASSERT_NE(dynamic_cast<TAVO8_Sprite_S32_Opaque_Blitter *>(b.b), nullptr);
    b.b->BlitH(0, 0, 4);
  }
  EXPECT_EQ(dst.At8(0, 0), vnGColorTable::LookupInverse(inv, 0xFF, 0x80, 0x40));
  EXPECT_EQ(dst.At8(1, 0), dst.At8(0, 0));
  EXPECT_EQ(dst.At8(2, 0), vnGColorTable::LookupInverse(inv, 0x10, 0x20, 0x30));
  EXPECT_EQ(dst.At8(3, 0), dst.At8(2, 0));

  /* A = 128 over black maps (r * 128 >> 8, ...) before the lookup. */
  vnGColor black;
  black.Set(0xFFFF, 0, 0, 0);
  uint8_t blackIndex = table->ColorToIndex(black);
  // The chosen index must really be black, so the destination adds nothing to the blended result.
  ASSERT_EQ(table->IndexToColor(blackIndex)->fValue & 0xFFFFFF, 0u);
  dst.Fill8(blackIndex);
  vnGColor half = Alpha(0x7F00);
  {
    Owned b(ChooseIndex8SpriteBlitter(&dst.bitmap, &src.bitmap, 0, 0, &half, nullptr));
    ASSERT_NE(dynamic_cast<TAVO8_Sprite_S32_Blend_Blitter *>(b.b), nullptr);
    b.b->BlitRect(0, 0, 4, 1);
  }
  // 0xFF * 128 >> 8 = 0x7F, 0x80 gives 0x40 and 0x40 gives 0x20, plus zero from black.
  EXPECT_EQ(dst.At8(0, 0), vnGColorTable::LookupInverse(inv, 0x7F, 0x40, 0x20));
  // 0x10, 0x20 and 0x30 halve to 0x08, 0x10 and 0x18.
  EXPECT_EQ(dst.At8(2, 0), vnGColorTable::LookupInverse(inv, 0x08, 0x10, 0x18));
  table->UnRef();
}

TEST(GIndex8Sprite, TransferRows) {
  vnGColorTable *table = DefaultTable();
  IndexBitmap dst(70, 1, table);
  OwnedBitmap s32(kConfig_32, 70, 1), s32a(kConfig_32Alpha, 70, 1);
  // The row is 70 wide, so the 65-pixel span fits and goes past one 64-pixel run.
  for (int32_t x = 0; x < 70; x++) *s32.bitmap.GetAddr32(x, 0) = 0x00804020, *s32a.bitmap.GetAddr32(x, 0) = 0x80402010;
  struct Case {
    const vnGBitmap *src;
    uint16_t alpha;
    std::vector<int32_t> counts;
    uint32_t color;
  } cases[] = {
      {&s32a.bitmap, 0xFFFF, {65}, 0x80402010},
      {&s32.bitmap, 0xFFFF, {64, 1}, 0xFF804020},
      /* Alpha byte 0 of a 32-bit source still counts as opaque. */
      {&s32.bitmap, 0x7F00, {64, 1}, 0x7F402010},
      {&s32a.bitmap, 0x7F00, {64, 1}, 0x40201008},
  };
  // A full-alpha 32Alpha source reaches the mode as one run of 65 with its pixels unchanged; the
  // other cases come as 64 then 1. At alpha 0x7F00 each byte is scaled by 128 / 256, e.g.
  // 0x80402010 becomes 0x40201008.
  for (const Case &c : cases) {
    CountingMode *mode = new CountingMode;
    vnGColor color = Alpha(c.alpha);
    {
      Owned b(ChooseIndex8SpriteBlitter(&dst.bitmap, c.src, 0, 0, &color, mode));
      ASSERT_NE(dynamic_cast<TAVO8_Sprite_S32_Blitter *>(b.b), nullptr);
      b.b->BlitH(0, 2, 65);
    }
    EXPECT_EQ(mode->counts, c.counts);
    EXPECT_EQ(mode->colors[0], c.color);
    EXPECT_EQ(mode->colors[64], c.color);
    // Once the blitter is released the mode's count is back to one, so the test holds the only
    // reference.
    EXPECT_EQ(mode->GetRefCnt(), 1);
    mode->UnRef();
  }
  /* Without a mode: source over, through the blitter's own mode. */
  vnGColor opaque = Alpha(0xFFFF);
  Owned b(ChooseIndex8SpriteBlitter(&dst.bitmap, &s32a.bitmap, 0, 0, &opaque, nullptr));
  auto *t = dynamic_cast<TAVO8_Sprite_S32_Blitter *>(b.b);
  ASSERT_NE(t, nullptr);
  // Without a caller mode the blitter holds a vnGAlphaMode of its own.
  EXPECT_NE(dynamic_cast<vnGAlphaMode *>(t->fXferMode), nullptr);
  table->UnRef();
}

TEST(GIndex8Sprite, UnsupportedSourcesAndDevices) {
  vnGColorTable *table = DefaultTable();
  IndexBitmap dst(4, 4, table);
  OwnedBitmap s16(kConfig_16, 2, 2), sa8(kConfig_Alpha8, 2, 2), bareDst(kConfig_Index8, 4, 4), s32(kConfig_32, 2, 2);
  vnGColor color = Alpha(0xFFFF);
  ReportLines lines;
  // A 16-bit source is refused with a thrown C string and a report line; an Alpha8 source fails
  // the same way through the general ChooseSpriteBlitter.
  EXPECT_THROW(ChooseIndex8SpriteBlitter(&dst.bitmap, &s16.bitmap, 0, 0, &color, nullptr), const char *);
  EXPECT_TRUE(lines.Saw("unsupported source pixelsize"));
  EXPECT_THROW(ChooseSpriteBlitter(&dst.bitmap, &sa8.bitmap, 0, 0, &color, nullptr), const char *);
  lines.Clear();
  // A destination without a colour table asserts and throws vnException{1, 0}.
  EXPECT_EQ(ThrownBy([&] { ChooseIndex8SpriteBlitter(&bareDst.bitmap, &s32.bitmap, 0, 0, &color, nullptr); }),
            (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines()[0], "need color table"));
  table->UnRef();
}

/* The shaded path paints the nearest indices of the table colours. */
TEST(GIndex8Blitter, ShadedPathPaintsNearestIndices) {
  // The image table holds only red and blue, so it differs from the screen's default table and
  // forces the shaded path.
  vnGColorTable *screen = DefaultTable(), *image = new vnGColorTable;
  vnGColor32 colors[2] = {0xFFFF0000, 0xFF0000FF};
  image->SetCount(2);
  image->SetColors(0, 2, colors);
  IndexBitmap src(2, 1, image), dst(4, 1, screen);
  src.At8(0, 0) = 0, src.At8(1, 0) = 1;
  vnGAttribute *a = new vnGAttribute;
  vnMatrix m;
  m.SetScale(0x20000, 0x20000);
  Owned b(ChooseIndex8Blitter(&dst.bitmap, a, &m, &src.bitmap));
  b.b->BlitH(0, 0, 4);
  const uint8_t *inv = screen->GetInverse();
  // Under the scale of 2, device column 0 reads red source column 0 and column 3 reads blue column
  // 1; each pixel gets the screen table's inverse-lookup index for that colour.
  EXPECT_EQ(dst.At8(0, 0), vnGColorTable::LookupInverse(inv, 0xFF, 0, 0));
  EXPECT_EQ(dst.At8(3, 0), vnGColorTable::LookupInverse(inv, 0, 0, 0xFF));
  a->UnRef();
  screen->UnRef();
  image->UnRef();
}

}  // namespace vngindex8blitters_test
