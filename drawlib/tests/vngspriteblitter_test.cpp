/*
 * Checks the sprite blitters that copy a source bitmap onto a destination at an offset.
 * ChooseSpriteBlitter picks a class from the destination and source configurations, the paint
 * alpha and the transfer mode. BlitH and BlitRect then draw in destination coordinates and refuse
 * runs that leave the source. BlitSprite clips the sprite to the destination and the clip region,
 * moves a chosen or caller-supplied blitter to the clipped corner with SetSprite, and draws.
 * Recording subclasses capture what they are handed, and 16-bit pixels hold 6 bits of red above 5
 * of green and 5 of blue.
 */
#include "vngspriteblitter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "testsupport/testsupport.h"
#include "vngcolortable.h"
#include "vngtest_bitmap.h"
#include "vngxfermode.h"
#include "vnregion.h"
#include "vntest_util.h"

namespace vngspriteblitter_test {
namespace {

/* A 32-bit source of w x h whose pixels are all p. */
std::unique_ptr<OwnedBitmap> Source32(uint8_t config, int32_t w, int32_t h, uint32_t p) {
  auto bm = std::make_unique<OwnedBitmap>(config, w, h);
  for (int32_t y = 0; y < h; y++)
    for (int32_t x = 0; x < w; x++) *bm->bitmap.GetAddr32(x, y) = p;
  return bm;
}

// The colour has a as its first component and 0xFFFF in the other three. The tests use a as the
// paint alpha, whose high byte sets fAlphaScale.
vnGColor Alpha(uint16_t a) {
  vnGColor c;
  c.Set(a, 0xFFFF, 0xFFFF, 0xFFFF);
  return c;
}

/* A mode that records the rows it is given and writes nothing. */
struct RecordingMode : vnGXferMode {
  std::vector<int32_t> counts;
  std::vector<uint32_t> colors;
  std::vector<const void *> sources;
  // −1 until SetSourceOpaque is called, then 0 or 1.
  int told = -1;
  void SetSourceOpaque(bool opaque) override { told = opaque; }
  // Keeps the row length, the source pointer and each source pixel. The pointer shows whether a
  // row was passed through in place or converted into a copy. The destination is left untouched.
  void Record(int32_t n, const vnGColor32 *src) {
    counts.push_back(n);
    sources.push_back(src);
    for (int32_t i = 0; i < n; i++) colors.push_back(src[i].fValue);
  }
  void Xfer16(int32_t n, const vnGColor32 *src, uint16_t *, const uint8_t *) override { Record(n, src); }
  void Xfer32(int32_t n, const vnGColor32 *src, uint32_t *, const uint8_t *) override { Record(n, src); }
  // Writes the marker 0x5A so tests can see that the A8 path reached the mode.
  void XferA8(int32_t n, const uint8_t *, uint8_t *d, const uint8_t *) override {
    counts.push_back(n);
    for (int32_t i = 0; i < n; i++) d[i] = 0x5A;
  }
};

/* Answers a chosen blitter as one reference the test owns. */
struct Chosen {
  // Null when the chooser found no blitter; the destructor then does nothing.
  vnGSpriteBlitter *b;
  explicit Chosen(vnGSpriteBlitter *blitter) : b(blitter) {}
  ~Chosen() {
    if (b) b->UnRef();
  }
};

}  // namespace

/* Each 16-bit class: the pixel it writes for one source pixel over one
** destination pixel. */
TEST(GSpriteBlitter, ClassPixelTable) {
  // The sprite sits at x 1 and BlitH covers destination pixels 1 and 2, so pixel 0 must keep its
  // start value. For 0xFFFF8040, red is 0xFF >> 2 = 63, green 0x80 >> 3 = 16 and blue 0x40 >> 3 =
  // 8, which pack to 0xFE08. Blend cases use paint alpha 0x7F00, which halves: red 63 over 0 gives
  // 31, 0x7C00.
  struct Case {
    const char *what;
    uint8_t config;
    uint32_t src;
    uint16_t alpha;
    uint16_t dst;
    uint16_t expect;
  } cases[] = {
      {"D16", kConfig_32, 0xFFFF8040, 0xFFFF, 0x1234, 0xFE08},
      {"D16 ignores alpha", kConfig_32, 0x00FF8040, 0xFF00, 0x1234, 0xFE08},
      {"Alpha a=0", kConfig_32Alpha, 0x00000000, 0xFFFF, 0x1234, 0x1234},
      {"Alpha a=255", kConfig_32Alpha, 0xFFFF8040, 0xFFFF, 0x1234, 0xFE08},
      {"Alpha over black", kConfig_32Alpha, 0x80804020, 0xFFFF, 0x0000, 0x8104},
      {"Alpha over white keeps 6 bits", kConfig_32Alpha, 0x80804020, 0xFFFF, 0xFFFF, 0xFEF3},
      {"Blend 63 over 0", kConfig_32, 0xFFFF0000, 0x7F00, 0x0000, 0x7C00},
      {"Blend 0 over 63", kConfig_32, 0xFF000000, 0x7F00, 0xFC00, 0x7C00},
      {"Blend alpha white over black", kConfig_32Alpha, 0xFFFFFFFF, 0x7F00, 0x0000, 0x7DEF},
      {"Blend alpha a=0", kConfig_32Alpha, 0x00000000, 0x7F00, 0x4321, 0x4321},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto src = Source32(c.config, 2, 1, c.src);
    OwnedBitmap dst(kConfig_16, 3, 1);
    dst.Fill16(c.dst);
    vnGColor color = Alpha(c.alpha);
    Chosen b(ChooseSpriteBlitter(&dst.bitmap, &src->bitmap, 1, 0, &color, nullptr));
    ASSERT_NE(b.b, nullptr);
    b.b->BlitH(0, 1, 2);
    EXPECT_EQ(dst.At16(0, 0), c.dst);
    EXPECT_EQ(dst.At16(1, 0), c.expect);
    EXPECT_EQ(dst.At16(2, 0), c.expect);
  }
}

TEST(GSpriteBlitter, ChooserPicksTheClass) {
  auto s32 = Source32(kConfig_32, 2, 2, 0), s32a = Source32(kConfig_32Alpha, 2, 2, 0);
  OwnedBitmap s16(kConfig_16, 2, 2), sa8(kConfig_Alpha8, 2, 2);
  OwnedBitmap d16(kConfig_16, 4, 4), d32(kConfig_32, 4, 4), da8(kConfig_Alpha8, 4, 4);
  RecordingMode *mode = new RecordingMode;
  // The expected scales fit (alpha >> 8) + 1: 0xFF00 gives 256 and 0x7FFF gives 128. For 0x00FF
  // the chooser returns a null blitter with scale 0 when there is no mode, but scale 1 when a mode
  // is present.
  vnGColor opaque = Alpha(0xFF00), half = Alpha(0x7FFF), clear = Alpha(0x00FF);
  struct Case {
    const vnGBitmap *dst, *src;
    const vnGColor *color;
    vnGXferMode *xfer;
    bool (*is)(vnGSpriteBlitter *);
    int32_t scale;
  } cases[] = {
      {&d16.bitmap, &s32->bitmap, &opaque, nullptr, [](vnGSpriteBlitter *b) { return !!dynamic_cast<SpriteBlit_D16 *>(b); }, 256},
      {&d16.bitmap, &s32a->bitmap, &opaque, nullptr, [](vnGSpriteBlitter *b) { return !!dynamic_cast<SpriteBlit_Alpha_D16 *>(b); }, 256},
      {&d16.bitmap, &s32->bitmap, &half, nullptr, [](vnGSpriteBlitter *b) { return !!dynamic_cast<SpriteBlit_Blend_D16 *>(b); }, 128},
      {&d16.bitmap, &s32a->bitmap, &half, nullptr, [](vnGSpriteBlitter *b) { return !!dynamic_cast<SpriteBlit_Blend_Alpha_D16 *>(b); }, 128},
      {&d16.bitmap, &s16.bitmap, &opaque, nullptr, [](vnGSpriteBlitter *b) { return !!dynamic_cast<SpriteBlit_Opaque_S16_D16 *>(b); }, 256},
      {&d16.bitmap, &s32->bitmap, &half, mode, [](vnGSpriteBlitter *b) { return !!dynamic_cast<Sprite_S32_XferMode_Blitter *>(b); }, 128},
      {&d32.bitmap, &s32a->bitmap, &opaque, mode, [](vnGSpriteBlitter *b) { return !!dynamic_cast<Sprite_S32_XferMode_Blitter *>(b); }, 256},
      /* Paint alpha below 0x0100: nothing without a mode, A = 1 with one. */
      {&d16.bitmap, &s32->bitmap, &clear, nullptr, [](vnGSpriteBlitter *b) { return !!dynamic_cast<vnGNullSpriteBlitter *>(b); }, 0},
      {&d16.bitmap, &s32->bitmap, &clear, mode, [](vnGSpriteBlitter *b) { return !!dynamic_cast<Sprite_S32_XferMode_Blitter *>(b); }, 1},
      {&da8.bitmap, &sa8.bitmap, &half, nullptr, [](vnGSpriteBlitter *b) { return !!dynamic_cast<SpriteBlit_A8 *>(b); }, 128},
  };
  int i = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(i++);
    Chosen b(ChooseSpriteBlitter(c.dst, c.src, 0, 0, c.color, c.xfer));
    ASSERT_NE(b.b, nullptr);
    EXPECT_TRUE(c.is(b.b));
    EXPECT_EQ(b.b->fAlphaScale, c.scale);
    // The chooser returns one reference, which Chosen drops.
    EXPECT_EQ(b.b->GetRefCnt(), 1);
  }
  // Every blitter that took the mode has released it, leaving only the test's own reference.
  EXPECT_EQ(mode->GetRefCnt(), 1);
  mode->UnRef();
}

TEST(GSpriteBlitter, ThirtyTwoBitOntoThirtyTwoBitIsMissing) {
  auto src = Source32(kConfig_32, 2, 2, 0xFFFFFFFF);
  OwnedBitmap dst(kConfig_32, 4, 4);
  vnGColor color = Alpha(0xFFFF);
  ReportLines lines;
  // Without a mode no class draws 32-bit onto 32-bit: the chooser returns null and reports the
  // missing case once.
  EXPECT_EQ(ChooseSpriteBlitter(&dst.bitmap, &src->bitmap, 0, 0, &color, nullptr), nullptr);
  EXPECT_EQ(lines.Count("missing sprite blitter: 0"), 1u);
  std::vector<uint8_t> before = dst.Pixels();
  // BlitSprite with no blitter to use leaves the destination as it was.
  BlitSprite(&dst.bitmap, &src->bitmap, 1, 1, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(dst.Pixels(), before);
}

TEST(GSpriteBlitter, NonThirtyTwoBitSourcesThatNeedBlendingThrow) {
  OwnedBitmap s16(kConfig_16, 2, 2), s24(kConfig_24, 2, 2), d16(kConfig_16, 4, 4);
  RecordingMode *mode = new RecordingMode;
  vnGColor half = Alpha(0x8000), opaque = Alpha(0xFFFF);
  ReportLines lines;
  vnException failed{kvnErrFailedCheck, 0};
  // A 16-bit source is refused when it needs blending or a mode, and a 24-bit source is refused
  // even when opaque; each such choice fails a check and throws.
  EXPECT_EQ(ThrownBy([&] { ChooseSpriteBlitter(&d16.bitmap, &s16.bitmap, 0, 0, &half, nullptr); }), failed);
  EXPECT_EQ(ThrownBy([&] { ChooseSpriteBlitter(&d16.bitmap, &s16.bitmap, 0, 0, &opaque, mode); }), failed);
  EXPECT_EQ(ThrownBy([&] { ChooseSpriteBlitter(&d16.bitmap, &s24.bitmap, 0, 0, &opaque, nullptr); }), failed);
  // A failed choice leaves no extra reference on the mode.
  EXPECT_EQ(mode->GetRefCnt(), 1);
  mode->UnRef();
}

TEST(GSpriteBlitter, RunsOutsideTheSourceAreRefused) {
  auto src = Source32(kConfig_32, 4, 2, 0xFFFFFFFF);
  OwnedBitmap dst(kConfig_16, 8, 8);
  vnGColor color = Alpha(0xFFFF);
  // The 4 × 2 source at (2, 2) covers destination columns 2 to 5 and rows 2 and 3.
  Chosen b(ChooseSpriteBlitter(&dst.bitmap, &src->bitmap, 2, 2, &color, nullptr));
  ReportLines lines;
  struct Case {
    int32_t y, x, w, h;
    const char *msg;
  } cases[] = {{2, 1, 2, 1, "bad offset"}, {1, 2, 2, 1, "bad offset"}, {2, 3, 4, 1, "bad width"},
               {2, 2, 4, 2, "ok"},         {3, 2, 4, 2, "bad height"}};
  // The arguments are y, x, width, height. x 1 or y 1 lies before the source. x 3 with width 4
  // ends at column 7, past column 6. y 3 with height 2 ends at row 5, past row 4.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.msg);
    lines.Clear();
    dst.Fill16(0);
    vnException e = ThrownBy([&] { b.b->BlitRect(c.y, c.x, c.w, c.h); });
    if (std::string(c.msg) == "ok") {
      EXPECT_EQ(e, (vnException{-1, -1}));
      EXPECT_EQ(dst.At16(5, 3), 0xFFFF);
      continue;
    }
    EXPECT_EQ(e, (vnException{kvnErrFailedCheck, 0}));
    // A refused run reports exactly one assertion line and draws nothing, so the check comes
    // before any write.
    ASSERT_EQ(lines.lines().size(), 1u);
    EXPECT_TRUE(IsAssertLine(lines.lines()[0], c.msg)) << lines.lines()[0];
    EXPECT_EQ(dst.Pixels(), std::vector<uint8_t>(dst.Pixels().size(), 0));
  }
}

TEST(GSpriteBlitter, SetSpriteKeepsPixelSize) {
  auto a = Source32(kConfig_32, 2, 1, 0xFFFF0000), c = Source32(kConfig_32Alpha, 2, 1, 0xFF0000FF);
  OwnedBitmap s16(kConfig_16, 2, 1), dst(kConfig_16, 4, 1);
  vnGColor color = Alpha(0xFFFF);
  Chosen b(ChooseSpriteBlitter(&dst.bitmap, &a->bitmap, 0, 0, &color, nullptr));
  // A 16-bit sprite cannot replace a 32-bit one: SetSprite returns false and the offset stays.
  EXPECT_FALSE(b.b->SetSprite(&s16.bitmap, 2, 0));
  EXPECT_EQ(b.b->fOffsetX, 0);
  b.b->BlitH(0, 0, 2);
  // Red 0xFF in the 32-bit source becomes 63 in the top 6 bits, 0xFC00.
  EXPECT_EQ(dst.At16(1, 0), 0xFC00);
  /* Only the pixel size counts: the configuration may change. */
  EXPECT_TRUE(b.b->SetSprite(&c->bitmap, 2, 0));
  EXPECT_EQ(b.b->fOffsetX, 2);
  b.b->BlitH(0, 2, 2);
  // Blue 0xFF becomes 31 in the low 5 bits, 0x001F, written at x 3 under the new offset 2.
  EXPECT_EQ(dst.At16(3, 0), 0x001F);

  OwnedBitmap none(kConfig_16, 1, 1);
  vnGColor clear = Alpha(0);
  Chosen n(ChooseSpriteBlitter(&dst.bitmap, &a->bitmap, 0, 0, &clear, nullptr));
  // The blitter chosen for paint alpha 0 accepts any sprite and still reports offset 0.
  EXPECT_TRUE(n.b->SetSprite(&none.bitmap, 3, 3));
  EXPECT_EQ(n.b->fOffsetX, 0);
}

TEST(GSpriteBlitter, TransferModeRows) {
  auto opaque = Source32(kConfig_32, 3, 2, 0x00804020), premul = Source32(kConfig_32Alpha, 3, 2, 0x80402010);
  OwnedBitmap d16(kConfig_16, 3, 2), d32(kConfig_32, 3, 2);
  // An opaque source reaches the mode with alpha forced to 0xFF, and paint alpha 0x7FFF (scale
  // 128) halves every channel, so 0xFF804020 becomes 0x7F402010. A premultiplied source at full
  // alpha is handed over in place, so the row pointer equals the source pixel. At half alpha it is
  // scaled to 0x40201008.
  struct Case {
    OwnedBitmap *src;
    OwnedBitmap *dst;
    uint16_t alpha;
    uint32_t expect;
    bool passThrough;
  } cases[] = {
      {opaque.get(), &d16, 0xFFFF, 0xFF804020, false},
      {opaque.get(), &d32, 0x7FFF, 0x7F402010, false},
      {premul.get(), &d16, 0xFFFF, 0x80402010, true},
      {premul.get(), &d16, 0x7FFF, 0x40201008, false},
  };
  for (const Case &c : cases) {
    RecordingMode *mode = new RecordingMode;
    vnGColor color = Alpha(c.alpha);
    {
      Chosen b(ChooseSpriteBlitter(&c.dst->bitmap, &c.src->bitmap, 0, 0, &color, mode));
      // In all four cases the mode has been told the source is not opaque by the time the chooser
      // returns.
      EXPECT_EQ(mode->told, 0);
      // Columns 1 and 2 of two rows reach the mode as two rows of two pixels.
      b.b->BlitRect(0, 1, 2, 2);
    }
    ASSERT_EQ(mode->counts, (std::vector<int32_t>{2, 2}));
    for (uint32_t v : mode->colors) EXPECT_EQ(v, c.expect);
    EXPECT_EQ(mode->sources[0] == c.src->bitmap.GetAddr32(1, 0), c.passThrough);
    // The blitter released its reference to the mode when Chosen left scope.
    EXPECT_EQ(mode->GetRefCnt(), 1);
    mode->UnRef();
  }
}

TEST(GSpriteBlitter, AlphaDevices) {
  OwnedBitmap src(kConfig_Alpha8, 3, 1), dst(kConfig_Alpha8, 3, 1), s16(kConfig_16, 3, 1);
  src.At8(0, 0) = 255, src.At8(1, 0) = 0, src.At8(2, 0) = 128;
  dst.Fill8(128);
  vnGColor color = Alpha(0x4000);
  {
    Chosen b(ChooseSpriteBlitter(&dst.bitmap, &src.bitmap, 0, 0, &color, nullptr));
    // 0x4000 >> 8 is 64, and adding 1 gives 0x41.
    EXPECT_EQ(b.b->fAlphaScale, 0x41);
    b.b->BlitH(0, 0, 3);
  }
  // Over 128, source 255 gives 255, source 0 leaves 128, and source 128 gives 192.
  EXPECT_EQ(dst.At8(0, 0), 255);
  EXPECT_EQ(dst.At8(1, 0), 128);
  EXPECT_EQ(dst.At8(2, 0), 192);

  RecordingMode *mode = new RecordingMode;
  {
    Chosen b(ChooseSpriteBlitter(&dst.bitmap, &src.bitmap, 0, 0, &color, mode));
    b.b->BlitRect(0, 0, 3, 1);
  }
  // With a mode, the single 3-pixel row goes to XferA8, whose marker replaces the pixel.
  EXPECT_EQ(mode->counts, std::vector<int32_t>{3});
  EXPECT_EQ(dst.At8(1, 0), 0x5A);
  mode->UnRef();

  ReportLines lines;
  // An A8 destination takes only an A8 source; a 16-bit one throws.
  EXPECT_EQ(ThrownBy([&] { ChooseSpriteBlitter(&dst.bitmap, &s16.bitmap, 0, 0, &color, nullptr); }),
            (vnException{kvnErrFailedCheck, 0}));
}

/* ---- The clipped draw ------------------------------------------------------------ */

namespace {

/* A 16-bit source whose pixel (x, y) is 100 * y + x + 1. */
std::unique_ptr<OwnedBitmap> Numbered16(int32_t w, int32_t h) {
  // A destination pixel of 0 was never written, and any written value names the source pixel it
  // came from.
  auto bm = std::make_unique<OwnedBitmap>(kConfig_16, w, h);
  for (int32_t y = 0; y < h; y++)
    for (int32_t x = 0; x < w; x++) bm->At16(x, y) = (uint16_t)(100 * y + x + 1);
  return bm;
}

/* A prebuilt blitter that records what it is told. */
struct RecordingSprite : vnGSpriteBlitter {
  // rects holds each call as left, top, right, bottom; moves counts SetSprite calls.
  std::vector<vnIntRect> rects;
  int moves = 0;
  // Starts at offset (0, 0) with scale 256.
  RecordingSprite(const vnGBitmap *d, const vnGBitmap *s) : vnGSpriteBlitter(d, s, 0, 0, 256) {}
  void BlitH(int32_t y, int32_t x, int32_t w) override { BlitRect(y, x, w, 1); }
  void BlitRect(int32_t y, int32_t x, int32_t w, int32_t h) override {
    vnIntRect r;
    r.Set(x, y, x + w, y + h);
    rects.push_back(r);
  }
  bool SetSprite(const vnGBitmap *s, int32_t x, int32_t y) override {
    moves++;
    return vnGSpriteBlitter::SetSprite(s, x, y);
  }
};

}  // namespace

TEST(GSpriteBlitter, BlitSpriteOverlappingLeftAndTopStartsInside) {
  auto src = Numbered16(4, 4);
  OwnedBitmap dst(kConfig_16, 6, 6);
  // At (−1, −2) the visible part is source columns 1 to 3 and rows 2 and 3. Destination (0, 0)
  // gets source (1, 2), which is 202, and destination (2, 1) gets source (3, 3), which is 304.
  BlitSprite(&dst.bitmap, &src->bitmap, -1, -2, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(dst.At16(0, 0), 100 * 2 + 1 + 1);
  EXPECT_EQ(dst.At16(2, 1), 100 * 3 + 3 + 1);
  EXPECT_EQ(dst.At16(3, 0), 0);
  EXPECT_EQ(dst.At16(0, 2), 0);
}

TEST(GSpriteBlitter, BlitSpriteOutsideCallsNothing) {
  auto src = Numbered16(4, 4);
  OwnedBitmap dst(kConfig_16, 6, 6);
  RecordingSprite *b = new RecordingSprite(&dst.bitmap, &src->bitmap);
  // At x 6 the sprite starts at the right edge, and at (−4, −4) it ends at the top-left corner, so
  // neither overlaps; an empty clip draws nothing either.
  BlitSprite(&dst.bitmap, &src->bitmap, 6, 0, nullptr, nullptr, nullptr, b);
  BlitSprite(&dst.bitmap, &src->bitmap, -4, -4, nullptr, nullptr, nullptr, b);
  vnRegion empty;
  BlitSprite(&dst.bitmap, &src->bitmap, 0, 0, nullptr, nullptr, &empty, b);
  EXPECT_EQ(b->moves, 0);
  EXPECT_TRUE(b->rects.empty());
  /* A prebuilt blitter is moved to the clipped corner and stays the
  ** caller's. */
  BlitSprite(&dst.bitmap, &src->bitmap, 4, -1, nullptr, nullptr, nullptr, b);
  // At (4, −1) the first source row is clipped off. SetSprite therefore points the blitter one row
  // into the source at (4, 0), and one rect covers columns 4 and 5, rows 0 to 2.
  EXPECT_EQ(b->moves, 1);
  EXPECT_EQ(b->fOffsetX, 4);
  EXPECT_EQ(b->fOffsetY, 0);
  EXPECT_EQ(b->fSource.fImage, src->bitmap.fImage + src->bitmap.fRowBytes);
  ASSERT_EQ(b->rects.size(), 1u);
  EXPECT_EQ(b->rects[0], (vnIntRect{4, 0, 6, 3}));
  // BlitSprite keeps no reference of its own to the caller's blitter.
  EXPECT_EQ(b->GetRefCnt(), 1);
  b->UnRef();
}

TEST(GSpriteBlitter, BlitSpriteComplexClipDrawsInsideOnly) {
  auto src = Numbered16(6, 6);
  OwnedBitmap dst(kConfig_16, 6, 6);
  vnRegion clip;
  // With a clip of two rectangles, only pixels inside them are drawn; every other cell stays 0.
  clip.UnionRects(vnIntRect{0, 0, 2, 2}, vnIntRect{3, 3, 5, 6});
  BlitSprite(&dst.bitmap, &src->bitmap, 0, 0, nullptr, nullptr, &clip, nullptr);
  for (int32_t y = 0; y < 6; y++)
    for (int32_t x = 0; x < 6; x++) {
      bool inside = (x < 2 && y < 2) || (x >= 3 && x < 5 && y >= 3);
      EXPECT_EQ(dst.At16(x, y), inside ? 100 * y + x + 1 : 0) << x << "," << y;
    }
  /* A plain rectangle clips by its bounds. */
  OwnedBitmap dst2(kConfig_16, 6, 6);
  vnRegion rect(vnIntRect{1, 1, 3, 2});
  BlitSprite(&dst2.bitmap, &src->bitmap, 0, 0, nullptr, nullptr, &rect, nullptr);
  // Only row 1, columns 1 and 2, is drawn, with source values 102 and 103.
  EXPECT_EQ(dst2.At16(1, 1), 100 + 2);
  EXPECT_EQ(dst2.At16(2, 1), 100 + 3);
  EXPECT_EQ(dst2.At16(3, 1), 0);
  EXPECT_EQ(dst2.At16(1, 0), 0);
}

TEST(GSpriteBlitter, BlitSpriteOfUnsizedPixelsThrows) {
  OwnedBitmap dst(kConfig_16, 4, 4);
  // This bitmap has a size and a row stride but no configuration, so it has no pixel size;
  // BlitSprite reports that and throws a C string.
  vnGBitmap none;
  none.fWidth = 4;
  none.fHeight = 4;
  none.fRowBytes = 4;
  uint8_t pixels[16] = {};
  none.fImage = pixels;
  ReportLines lines;
  EXPECT_THROW(BlitSprite(&dst.bitmap, &none, -1, 0, nullptr, nullptr, nullptr, nullptr), const char *);
  EXPECT_TRUE(lines.Saw("unsupported pixel size"));
}

/* Long rows take the wide path: every pixel still follows the per-pixel
** rule (premultiplied or stray pixels, alpha 0 and 255 included). */
TEST(GSpriteBlitter, AlphaRowsOfEveryLengthFollowTheRule) {
  // The fixed seed, traced on failure, makes the run repeatable.
  ts::Random rnd(0x5B17E);
  SCOPED_TRACE(rnd.seed());
  const int32_t w = 37, h = 3;
  OwnedBitmap src(kConfig_32Alpha, w, h), dst(kConfig_16, w, h);
  std::vector<uint16_t> start;
  for (int32_t y = 0; y < h; y++)
    for (int32_t x = 0; x < w; x++) {
      uint32_t p = rnd.U32();
      // Every fifth pixel has alpha 0 and the next has alpha 255, so both extremes occur at many
      // positions in each row.
      uint32_t a = (x % 5 == 0) ? 0 : (x % 5 == 1) ? 255 : p >> 24;
      if (y < 2) { /* premultiplied */
        uint32_t r = (p >> 16 & 0xFF) * a / 255, g = (p >> 8 & 0xFF) * a / 255, b = (p & 0xFF) * a / 255;
        p = a << 24 | r << 16 | g << 8 | b;
      } else {
        // Row 2 keeps the raw colour under its alpha, so channels may exceed alpha.
        p = a << 24 | (p & 0xFFFFFF);
      }
      *src.bitmap.GetAddr32(x, y) = p;
      dst.At16(x, y) = (uint16_t)rnd.U32();
      start.push_back(dst.At16(x, y));
    }
  vnGColor color = Alpha(0xFFFF);
  Chosen b(ChooseSpriteBlitter(&dst.bitmap, &src.bitmap, 0, 0, &color, nullptr));
  ASSERT_NE(dynamic_cast<SpriteBlit_Alpha_D16 *>(b.b), nullptr);
  for (int32_t y = 0; y < h; y++) b.b->BlitH(y, 0, w - y); /* lengths 37, 36, 35 */
  for (int32_t y = 0; y < h; y++)
    for (int32_t x = 0; x < w; x++) {
      uint32_t p = *src.bitmap.GetAddr32(x, y), a = p >> 24;
      uint16_t d = start[(size_t)y * w + x], want = d;
      // Pixels past each row's length, and pixels with alpha 0, must keep their start value; alpha
      // 255 converts directly.
      if (x < w - y && a == 255) want = vnPixel32To16(p);
      if (x < w - y && a != 0 && a != 255) {
        // For other alphas, each channel adds the destination's channel, expanded to 8 bits and
        // scaled by (256 − a) >> 8, then drops to 6 or 5 bits. The masks keep only the low bits
        // when a stray pixel overflows.
        uint32_t inv = 256 - a;
        uint32_t R = ((p >> 16 & 0xFF) + ((vnExpand6To8(d >> 10) * inv) >> 8)) >> 2;
        uint32_t G = ((p >> 8 & 0xFF) + ((vnExpand5To8(d >> 5 & 31) * inv) >> 8)) >> 3;
        uint32_t B = ((p & 0xFF) + ((vnExpand5To8(d & 31) * inv) >> 8)) >> 3;
        want = vnPack16(R & 63, G & 31, B & 31);
      }
      ASSERT_EQ(dst.At16(x, y), want) << x << "," << y << " p=" << std::hex << p << " d=" << d;
    }
}

}  // namespace vngspriteblitter_test
