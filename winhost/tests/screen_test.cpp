#include <cstring>

#include "../src/rgb16.h"
#include "hostfixture.h"
#include "testsupport/testsupport.h"
#include "winhost/color.h"

namespace screen_test {

namespace {

constexpr int32_t W = 720, H = 480;
constexpr uint32_t kSentinelYcrcb = 0x80F08000;  // a colour nothing below produces

class ScreenTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    rt.init = [](void *, uint32_t) { return ScreenInit(W, H, 8); };
    Start();
    // Every pixel starts as palette entry 0, the sentinel colour.
    ScreenSetPalette(&kSentinelYcrcb, 1);
    sentinel = YcrcbToRgb(kSentinelYcrcb);
    std::vector<uint8_t> zero((size_t)W * H, 0);
    ScreenUpdateRect(zero.data(), 0, 0, W, H);
    hb.ClearInvalidated();
  }

  /* Checks that exactly the pixels inside r differ from the sentinel,
  ** all with colour inside, and that inv (r by default) was invalidated
  ** once. */
  void ExpectOnly(wnd::Rect r, uint32_t inside, std::optional<wnd::Rect> inv = std::nullopt) {
    int wrong = 0;
    for (int32_t y = 0; y < H; y++)
      for (int32_t x = 0; x < W; x++) {
        bool in = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
        if (hb.Pixel(x, y) != (in ? inside : sentinel)) wrong++;
      }
    EXPECT_EQ(wrong, 0);
    ASSERT_EQ(hb.Invalidated().size(), 1u);
    const wnd::Rect &got = hb.Invalidated()[0];
    wnd::Rect want = inv.value_or(r);
    EXPECT_EQ(got.left, want.left);
    EXPECT_EQ(got.top, want.top);
    EXPECT_EQ(got.right, want.right);
    EXPECT_EQ(got.bottom, want.bottom);
  }

  uint32_t sentinel = 0;
};

TEST_F(ScreenTest, WindowTitleSizeAndMenu) {
  EXPECT_TRUE(hb.ScreenWindow().open);
  EXPECT_EQ(hb.ScreenWindow().title, "TAVO Screen");
  EXPECT_EQ(hb.ScreenWindow().width, W);
  EXPECT_EQ(hb.ScreenWindow().height, H);
  const wnd::Menu &m = hb.ScreenMenu();
  EXPECT_EQ(m.title, "&File");
  ASSERT_EQ(m.items.size(), 3u);
  EXPECT_EQ(m.items[0].text, "&Load TAVO Page File...");
  EXPECT_EQ(m.items[0].id, 1000u);
  EXPECT_EQ(m.items[1].id, 0u);  // separator
  EXPECT_EQ(m.items[2].text, "E&xit");
  EXPECT_EQ(m.items[2].id, 1001u);
  EXPECT_EQ(hb.FrameBuffer().pixels, ScreenFrameBuffer());
  EXPECT_FALSE(ScreenInit(W, H, 8));  // one screen only
}

TEST_F(ScreenTest, Depth8TouchesOnlyTheRectangle) {
  uint32_t words[2] = {kSentinelYcrcb, 0xEB808000};
  ScreenSetPalette(words, 2);
  std::vector<uint8_t> src((size_t)W * H, 1);
  ScreenUpdateRect(src.data(), 10, 20, 30, 40);
  ExpectOnly({10, 20, 40, 60}, 0xFFFFFF);
}

TEST_F(ScreenTest, Depth16TouchesOnlyTheRectangle) {
  ScreenSetDepth(16);
  std::vector<uint16_t> src((size_t)W * H, 0xFFFF);
  ScreenUpdateRect(src.data(), 700, 470, 20, 10);
  // 0xFFFF is Y 0x3F, Cr 0x1F, Cb 0x1F moved to the top of their bytes.
  ExpectOnly({700, 470, 720, 480}, YcrcbToRgb(0xFCF8F800));
}

/* The colour of a 16-bit pixel by the formula, one pixel at a time. */
uint32_t Formula16(uint32_t p) {
  return YcrcbToRgb(((p >> 10) << 26) | ((p << 14) & 0xF80000) | ((p << 11) & 0xF800));
}

// Every way of converting that this processor allows (table, gather,
// arithmetic) gives every 16-bit value the formula's colour: over the
// whole screen (every value at least once), and over a rectangle whose
// rows start and end off the sixteen-pixel blocks and hold runs of equal
// pixels as fills do.
TEST_F(ScreenTest, Depth16ConvertsEveryPixelValueAsTheFormulaSaysOnEveryPath) {
  ScreenSetDepth(16);
  const int32_t best = Rgb16Method();
  std::vector<uint16_t> every((size_t)W * H), mixed((size_t)W * H);
  for (size_t i = 0; i < every.size(); i++) {
    every[i] = (uint16_t)i;
    size_t y = i / W;
    mixed[i] = y % 3 == 0 ? (uint16_t)(y * 2749) : (uint16_t)(i * 7 + 3);
  }
  struct Case {
    const std::vector<uint16_t> *src;
    wnd::Rect r;
  } cases[] = {{&every, {0, 0, W, H}}, {&mixed, {1, 1, W - 2, H}}};
  for (int32_t method : {RGB16_TABLE, RGB16_GATHER, RGB16_ARITHMETIC}) {
    if (Rgb16UseMethod(method) != method) continue;  // not on this processor
    for (const Case &c : cases) {
      ScreenUpdateRect(c.src->data(), c.r.left, c.r.top, c.r.right - c.r.left, c.r.bottom - c.r.top);
      int wrong = 0;
      for (int32_t y = c.r.top; y < c.r.bottom; y++)
        for (int32_t x = c.r.left; x < c.r.right; x++) {
          size_t i = (size_t)y * W + x;
          wrong += ScreenFrameBuffer()[i] != Formula16((*c.src)[i]);
        }
      EXPECT_EQ(wrong, 0) << "method " << method << " rectangle " << c.r.left << "," << c.r.top;
    }
  }
  EXPECT_EQ(Rgb16UseMethod(best), best);
  // On a processor with the vectors, the start-up check lets the fastest
  // way run: the arithmetic agrees with the formula everywhere.
  if (__builtin_cpu_supports("avx512f")) {
    EXPECT_EQ(best, RGB16_ARITHMETIC);
  }
}

TEST_F(ScreenTest, Depth32TouchesOnlyTheRectangle) {
  ScreenSetDepth(32);
  std::vector<uint32_t> src((size_t)W * H, 0x10808000);
  ScreenUpdateRect(src.data(), 0, 0, 1, 1);
  ExpectOnly({0, 0, 1, 1}, 0x000000);
}

TEST_F(ScreenTest, UnknownDepthConvertsNothingButInvalidates) {
  ScreenSetDepth(24);
  std::vector<uint32_t> src((size_t)W * H, 0x10808000);
  ScreenUpdateRect(src.data(), 5, 5, 50, 50);
  ExpectOnly({5, 5, 5, 5}, sentinel, wnd::Rect{5, 5, 55, 55});  // no pixel changed
}

TEST_F(ScreenTest, RectanglesAreClippedToTheScreen) {
  ScreenSetDepth(32);
  std::vector<uint32_t> src((size_t)W * H, 0x10808000);
  ScreenUpdateRect(src.data(), -10, 470, 20, 100);
  ExpectOnly({0, 470, 10, 480}, 0x000000);
  hb.ClearInvalidated();
  ScreenUpdateRect(src.data(), W, 0, 10, 10);  // wholly outside
  ScreenUpdateRect(src.data(), 0, 0, -5, 10);
  EXPECT_TRUE(hb.Invalidated().empty());
}

TEST_F(ScreenTest, PaletteKeepsEntriesAtAndAboveCount) {
  uint32_t first[4] = {0x10808000, 0xEB808000, 0x10808000, 0xEB808000};
  EXPECT_EQ(ScreenSetPalette(first, 4), 4);
  uint32_t second[2] = {0xEB808000, 0x10808000};
  EXPECT_EQ(ScreenSetPalette(second, 2), 2);
  EXPECT_EQ(ScreenPaletteEntry(0), 0xFFFFFFu);
  EXPECT_EQ(ScreenPaletteEntry(1), 0x000000u);
  EXPECT_EQ(ScreenPaletteEntry(2), 0x000000u);
  EXPECT_EQ(ScreenPaletteEntry(3), 0xFFFFFFu);
  std::vector<uint32_t> many(300, 0xEB808000);
  EXPECT_EQ(ScreenSetPalette(many.data(), 300), 256);
  EXPECT_EQ(ScreenSetPalette(many.data(), -1), 0);
}

TEST_F(ScreenTest, FrameBufferSnapshotAsPng) {
  ts::TempDir dir;
  ASSERT_TRUE(hb.WritePng((dir / "screen.png").string()));
  std::vector<uint8_t> png = ts::ReadFile(dir / "screen.png");
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(std::memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8), 0);
  EXPECT_FALSE(hb.WritePng((dir / "no-such-folder" / "x.png").string()));
}

}  // namespace

}  // namespace screen_test
