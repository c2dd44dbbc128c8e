// The glyph pre-cache (20 characters per 10 ms firing, last queued first,
// undecodable bytes skipped) and the UTF-8 helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pageruntime/gfx.h"
#include "pageruntime/glyphcache.h"
#include "pageruntime/utf8.h"
#include "testsupport/testsupport.h"
#include "vngattribute.h"
#include "vngglyphcache.h"
#include "vngrasterdevice.h"
#include "winhost/hostfile.h"

namespace glyphcache_test {
namespace {

uint32_t now = 5000;

// Draws text off-screen in the font and size of a style through a face of
// the given horizontal scale, as a page would; the glyph cache keeps what
// it renders.
void DrawWithScale(const TextStyle &style, const std::string &text, vnFixed horScale) {
  int32_t size = style.size;
  std::vector<uint8_t> pixels((size_t)(2 * size) * (size_t)(4 * size));
  vnGBitmap bm(kConfig_16);
  bm.fImage = pixels.data();
  bm.fWidth = 2 * size;
  bm.fHeight = 2 * size;
  bm.fRowBytes = 4 * size;
  vnGRasterDevice *device = new vnGRasterDevice();
  vnGAttribute *attr = new vnGAttribute(0);
  device->SetBitmap(&bm);
  attr->SetTextFont(style.font->fontId);
  vnGTextFace face;
  face.fHorizScale = horScale;
  attr->SetTextFace(&face);
  attr->SetTextSize((vnFixed)((uint32_t)size << 16));
  vnFixed origin = (vnFixed)((uint32_t)size << 16);
  device->DrawText((int32_t)text.size(), text.data(), origin, origin, attr);
  attr->UnRef();
  device->SetBitmap(nullptr);
  device->UnRef();
}

class GlyphCache : public ::testing::Test {
 protected:
  void SetUp() override {
    now = 5000;
    HostSetClock([] { return now; });
    ASSERT_TRUE(GlyphCacheInit());
    style.font = GfxLoadFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    ASSERT_NE(style.font, nullptr);
    style.size = 18;
    style.horScale = 0x10000;
  }
  void TearDown() override {
    GlyphCacheShutdown();
    HostSetClock(nullptr);
  }
  // Advances the clock by 10 ms and runs due timers; returns the log.
  std::string Fire() {
    now += GLYPHCACHE_PERIOD_MS;
    ts::CaptureFd err(2);
    TimerFireDue();
    return err.Stop();
  }
  TextStyle style = {};
};

TEST_F(GlyphCache, FortyFiveCharactersTakeThreeFirings) {
  std::string text = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRS";
  ASSERT_EQ(text.size(), 45u);
  ASSERT_TRUE(GlyphCacheQueueText(&style, text.data(), (int32_t)text.size()));
  EXPECT_EQ(TimerRemaining(GlyphCacheTimer()), 10u);
  PurgeGlyphCache();  // so the firing has glyphs to render
  int32_t before = vnGGlyphCache::GetByteCount();
  EXPECT_EQ(Fire(), "Caching 'abcdefghijklmnopqrst'\n");
  EXPECT_GT(vnGGlyphCache::GetByteCount(), before);  // glyphs were rendered
  EXPECT_EQ(Fire(), "Caching 'uvwxyzABCDEFGHIJKLMN'\n");
  EXPECT_EQ(Fire(), "Caching 'OPQRS'\n");
  // the queue is empty and the timer stays idle
  EXPECT_EQ(GlyphCacheTimer()->owner, nullptr);
  EXPECT_EQ(Fire(), "");
}

// A firing past the library's glyph budget renders as any other, and the
// budget line each new glyph image would report is dropped: nothing
// reaches standard output.
TEST_F(GlyphCache, AFiringPastTheGlyphBudgetPrintsNoReportLine) {
  ASSERT_TRUE(GlyphCacheQueueText(&style, "Qj", 2));
  const int32_t bytes = vnGGlyphCache::GetByteCount();
  PurgeGlyphCache();
  vnGGlyphCache::SetByteCount(kGlyphCache_ByteBudget + 1);
  ts::CaptureFd out(1);
  EXPECT_EQ(Fire(), "Caching 'Qj'\n");
  EXPECT_EQ(out.Stop(), "");
  EXPECT_GT(vnGGlyphCache::GetByteCount(), kGlyphCache_ByteBudget + 1);  // images were made
  vnGGlyphCache::SetByteCount(bytes);
}

TEST_F(GlyphCache, LastQueuedTextGoesFirstAndABudgetSpansEntries) {
  ASSERT_TRUE(GlyphCacheQueueText(&style, "AAAAAAAAAAAAAAA", 15));
  ASSERT_TRUE(GlyphCacheQueueText(&style, "BBBBBBBBBB", 10));
  EXPECT_EQ(Fire(), "Caching 'BBBBBBBBBB'\nCaching 'AAAAAAAAAA'\n");
  EXPECT_EQ(Fire(), "Caching 'AAAAA'\n");
}

TEST_F(GlyphCache, MultiByteCharactersCountOnce) {
  // 25 characters of two and three bytes
  std::string text;
  for (int i = 0; i < 12; i++) text += "\xC3\xA9";
  text += "\xE2\x82\xAC";
  for (int i = 0; i < 12; i++) text += "\xE2\x82\xAC";
  ASSERT_TRUE(GlyphCacheQueueText(&style, text.data(), (int32_t)text.size()));
  std::string first = Fire();
  EXPECT_EQ(first, "Caching '" + text.substr(0, 24 + 8 * 3) + "'\n");
  EXPECT_EQ(Fire(), "Caching '" + text.substr(48) + "'\n");
}

TEST_F(GlyphCache, UndecodableBytesAreSkipped) {
  std::string text = "ab\xFF\x80z\xC3";  // a bad byte, a stray continuation, a cut sequence
  ASSERT_TRUE(GlyphCacheQueueText(&style, text.data(), (int32_t)text.size()));
  EXPECT_EQ(Fire(), "Caching 'ab'\nCaching 'z'\n");
  EXPECT_EQ(GlyphCacheTimer()->owner, nullptr);
  // a text of nothing but bad bytes ends too, each byte costing one
  // character of the budget: 100 bytes take five firings
  ASSERT_TRUE(GlyphCacheQueueText(&style, std::string(100, '\xFF').data(), 100));
  for (int i = 0; i < 5; i++) {
    EXPECT_NE(GlyphCacheTimer()->owner, nullptr) << i;
    EXPECT_EQ(Fire(), "");
  }
  EXPECT_EQ(GlyphCacheTimer()->owner, nullptr);
}

TEST_F(GlyphCache, SkippedBytesCountAgainstTheBudget) {
  // 25 bad bytes then text: the first firing skips 20, the second skips
  // 5 and renders 15 characters, the third the rest
  std::string text = std::string(25, '\x80') + "abcdefghijklmnopqrst";
  ASSERT_TRUE(GlyphCacheQueueText(&style, text.data(), (int32_t)text.size()));
  EXPECT_EQ(Fire(), "");
  const CacheGlyphsEntry *e = (const CacheGlyphsEntry *)GlyphCacheTimer()->owner;
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->length, 25);
  EXPECT_EQ(Fire(), "Caching 'abcdefghijklmno'\n");
  EXPECT_EQ(Fire(), "Caching 'pqrst'\n");
  EXPECT_EQ(GlyphCacheTimer()->owner, nullptr);
}

TEST_F(GlyphCache, RendersThroughTheNarrowFace) {
  // the glyphs a firing leaves in the cache are those of face scale 58254:
  // drawing the same characters through that face renders nothing new,
  // through the unscaled face it does
  std::string text = "QwZ";
  PurgeGlyphCache();
  ASSERT_TRUE(GlyphCacheQueueText(&style, text.data(), (int32_t)text.size()));
  EXPECT_EQ(Fire(), "Caching 'QwZ'\n");
  int32_t cached = vnGGlyphCache::GetByteCount();
  DrawWithScale(style, text, GLYPHCACHE_HOR_SCALE);
  EXPECT_EQ(vnGGlyphCache::GetByteCount(), cached);
  DrawWithScale(style, text, 0x10000);
  EXPECT_GT(vnGGlyphCache::GetByteCount(), cached);
}

TEST_F(GlyphCache, QueueFile) {
  ts::TempDir dir;
  ts::WriteFile(dir / "t.txt", std::string("xyz"));
  ASSERT_TRUE(GlyphCacheQueueFile(&style, (dir / "t.txt").string().c_str()));
  EXPECT_FALSE(GlyphCacheQueueFile(&style, (dir / "none.txt").string().c_str()));
  EXPECT_EQ(Fire(), "Caching 'xyz'\n");
}

TEST(Utf8, DecodeChar) {
  struct Case {
    std::vector<uint8_t> bytes;
    int32_t available, code, length;
  } cases[] = {
      {{0x41}, 1, 0x41, 1},
      {{0xC3, 0xA9}, 2, 0xE9, 2},
      {{0xC3}, 1, -1, 0},
      {{0xC3, 0x41}, 2, -1, 0},
      {{0xE2, 0x82, 0xAC}, 3, 0x20AC, 3},
      {{0xE2, 0x82, 0xAC}, 2, -1, 0},
      {{0xC0, 0x80}, 2, 0, 2},  // overlong, accepted as it decodes
      {{0x80}, 1, -1, 0},
      {{0xF0, 0x9F, 0x98, 0x80}, 4, -1, 0},
      {{0x41}, 0, -1, 0},
  };
  for (const Case &c : cases) {
    int32_t len = 0;
    EXPECT_EQ(Utf8DecodeChar(c.bytes.data(), c.available, &len), c.code) << (int)c.bytes[0];
    EXPECT_EQ(len, c.length) << (int)c.bytes[0];
  }
}

TEST(Utf8, CountChars) {
  const uint8_t s[] = {'a', 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 'b', 0xFF, 'c'};
  int32_t used = -1;
  EXPECT_EQ(Utf8CountChars(s, 9, 20, &used), 4);
  EXPECT_EQ(used, 7);
  EXPECT_EQ(Utf8CountChars(s, 9, 2, &used), 2);
  EXPECT_EQ(used, 3);
  EXPECT_EQ(Utf8CountChars(s, 5, 20, &used), 2);  // the euro sign is cut off
  EXPECT_EQ(used, 3);
  EXPECT_EQ(Utf8CountChars(s + 7, 2, 20, &used), 0);
  EXPECT_EQ(used, 0);
}

}  // namespace
}  // namespace glyphcache_test
