#include <cstring>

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

TEST_F(ScreenTest, Depth16ConvertsEveryPixelValueAsTheFormulaSays) {
  ScreenSetDepth(16);
  std::vector<uint16_t> src((size_t)W * H);
  for (size_t i = 0; i < src.size(); i++) src[i] = (uint16_t)i;  // every value at least once
  ScreenUpdateRect(src.data(), 0, 0, W, H);
  int wrong = 0;
  for (size_t i = 0; i < src.size(); i++) {
    uint32_t p = src[i];
    uint32_t word = ((p >> 10) << 26) | ((p << 14) & 0xF80000) | ((p << 11) & 0xF800);
    if (ScreenFrameBuffer()[i] != YcrcbToRgb(word)) wrong++;
  }
  EXPECT_EQ(wrong, 0);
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
