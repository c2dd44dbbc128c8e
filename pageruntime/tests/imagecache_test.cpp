#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "imagebuilder.h"
#include "pageruntime/gfx.h"
#include "pageruntime/imagecache.h"
#include "testsupport/testsupport.h"
#include "winhost/screen.h"

namespace imagecache_test {

using imagebuilder::Pattern;
using imagebuilder::Tvx;
using imagebuilder::TvxBytes;

struct Piece {
  int32_t sx, sy, w, h, x, y;
  bool operator==(const Piece &o) const {
    return sx == o.sx && sy == o.sy && w == o.w && h == o.h && x == o.x && y == o.y;
  }
};
std::ostream &operator<<(std::ostream &os, const Piece &p) {
  return os << "src(" << p.sx << "," << p.sy << " " << p.w << "x" << p.h << ") at " << p.x << ","
            << p.y;
}
std::vector<Piece> g_pieces;
void Record(const ImageCacheEntry *, const PekRect &s, int32_t x, int32_t y) {
  g_pieces.push_back({s.x, s.y, s.w, s.h, x, y});
}

class ImageCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { Init(IMAGE_ARENA_SIZE); }
  void TearDown() override {
    ImageSetPieceDrawer(nullptr);
    ts::CaptureFd quiet(2);
    ImageCacheInit(nullptr, 0);
  }
  void Init(uint32_t bytes) {
    arena.assign(bytes / 4, 0xDEADBEEF);
    ts::CaptureFd quiet(2);
    ASSERT_TRUE(ImageCacheInit(arena.data(), bytes));
  }
  /* A native image of w x h pattern pixels; answers the pixels. */
  std::vector<uint8_t> Write(const std::string &name, uint16_t w, uint16_t h, uint32_t seed = 1) {
    Tvx t;
    t.width = w;
    t.height = h;
    t.pixels = Pattern(w, h, 8, seed);
    ts::WriteFile(dir / name, TvxBytes(t));
    return t.pixels;
  }
  static std::vector<uint8_t> Pixels(const ImageCacheEntry *e) {
    return std::vector<uint8_t>(ImageEntryPixels(e), ImageEntryPixels(e) + e->width * e->height);
  }
  /* Names of the cached images, least recently used first. */
  static std::vector<std::string> Cached() {
    std::vector<std::string> out;
    for (uint32_t i = 0; PoolHandle h = ImageCacheNth(i); i++)
      out.push_back(ImageEntryName(ImageEntry(h)));
    return out;
  }
  static size_t Count(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
  }

  std::vector<uint32_t> arena;
  ts::TempDir dir;
  ts::InDir in{dir.path()};
};

TEST_F(ImageCacheTest, InitWithoutRoomPrintsError) {
  ts::CaptureFd err(2);
  EXPECT_FALSE(ImageCacheInit(arena.data(), 16));
  EXPECT_EQ(ImageLoad("x.tvx"), nullptr);
  EXPECT_EQ(err.Stop(), "Error allocating image cache\nLoading image 'x.tvx'\nCan't find: x.tvx\n");
}

TEST_F(ImageCacheTest, EntryLayoutAndCharge) {
  auto px = Write("pic.tvx", 5, 3);
  ts::CaptureFd quiet(2);
  ImageCacheEntry *e = ImageLoad("pic.tvx");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->width, 5u);
  EXPECT_EQ(e->height, 3u);
  EXPECT_EQ(e->stride, 5u);
  EXPECT_EQ(e->size, 15u + 7 + 33);
  EXPECT_EQ(ImageEntryPixels(e), reinterpret_cast<uint8_t *>(e) + 32);
  EXPECT_EQ(ImageEntryName(e), reinterpret_cast<char *>(e) + 32 + 15);
  EXPECT_STREQ(ImageEntryName(e), "pic.tvx");
  EXPECT_EQ(Pixels(e), px);
  EXPECT_EQ(ImageEntryClut(e), nullptr);  // no colour-table name
}

TEST_F(ImageCacheTest, SameNameInAnyCaseIsReadOnce) {
  auto px = Write("Pic.tvx", 4, 4, 1);
  ts::CaptureFd err(2);
  ImageCacheEntry *a = ImageLoad("Pic.tvx");
  ASSERT_NE(a, nullptr);
  Write("Pic.tvx", 4, 4, 2);  // a second read would see other pixels
  ImageCacheEntry *b = ImageLoad("pic.TVX");
  EXPECT_EQ(a, b);
  EXPECT_EQ(Pixels(b), px);
  EXPECT_EQ(err.Stop(), "Loading image 'Pic.tvx'\n");
  EXPECT_EQ(Cached(), std::vector<std::string>{"Pic.tvx"});
}

TEST_F(ImageCacheTest, ExtensionChoosesTheFile) {
  auto bmp = Write("photo.tvx", 3, 2, 5);
  auto bare = Write("plain", 2, 2, 6);
  std::filesystem::create_directory(dir / "dir.v2");
  auto nested = Write("dir.v2/pic", 1, 1, 8);
  ts::CaptureFd err(2);
  ImageCacheEntry *e = ImageLoad("photo.BMP");
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(ImageEntryName(e), "photo.tvx");
  EXPECT_EQ(Pixels(e), bmp);
  // Loading the same .bmp name again finds the native image in the cache.
  EXPECT_EQ(ImageLoad("photo.bmp"), ImageLoad("photo.tvx"));
  ASSERT_NE(e = ImageLoad("plain"), nullptr);
  EXPECT_EQ(Pixels(e), bare);
  // Only the last path component has an extension.
  ASSERT_NE(e = ImageLoad("dir.v2/pic"), nullptr);
  EXPECT_EQ(Pixels(e), nested);
  std::string out = err.Stop();
  EXPECT_EQ(Count(out, "Loading image"), 3u) << out;  // photo.bmp's second load reads nothing
  EXPECT_EQ(Count(out, "Can't find"), 0u) << out;
  ts::CaptureFd quiet(2);
  EXPECT_EQ(ImageLoad("missing.png"), nullptr);
}

/* Only a file actually read is announced: drawing a .bmp name again and
** again uses the cached native image without a word. */
TEST_F(ImageCacheTest, CachedNativeImageOfAnotherNameIsNotAnnounced) {
  Write("logo.tvx", 4, 3);
  PekRect r = {0, 0, 4, 3};
  ImageSetPieceDrawer(Record);
  ts::CaptureFd err(2);
  for (const char *name : {"logo.bmp", "Logo.BMP", "logo.png", "logo.bmp"})
    ASSERT_TRUE(ImageDraw(name, 0, 0, &r, false)) << name;
  EXPECT_EQ(err.Stop(), "Loading image 'logo.bmp'\n");
  EXPECT_EQ(Cached(), std::vector<std::string>{"logo.tvx"});
}

/* Arena with room for three 1000-pixel images named "?.tvx" and 100 bytes
** more: each block is 1000 + 5 + 33 = 1038, rounded 1040, plus 12. */
constexpr uint32_t kBlock = 1052;
constexpr uint32_t kSmallArena = 20 + 32 * 4 + 3 * kBlock + 100;

TEST_F(ImageCacheTest, EvictsLeastRecentlyUsedOnlyAsNeeded) {
  Init(kSmallArena);
  for (const char *n : {"a.tvx", "b.tvx", "c.tvx", "d.tvx"}) Write(n, 40, 25, n[0]);
  auto e = Write("e.tvx", 40, 50, 'e');  // 2000 pixels: needs two blocks' room
  ts::CaptureFd quiet(2);
  ASSERT_NE(ImageLoad("a.tvx"), nullptr);
  ASSERT_NE(ImageLoad("b.tvx"), nullptr);
  ASSERT_NE(ImageLoad("c.tvx"), nullptr);
  ASSERT_NE(ImageLoad("A.TVX"), nullptr);  // drawn again: now the most recent
  EXPECT_EQ(Cached(), (std::vector<std::string>{"b.tvx", "c.tvx", "a.tvx"}));
  ASSERT_NE(ImageLoad("d.tvx"), nullptr);
  EXPECT_EQ(Cached(), (std::vector<std::string>{"c.tvx", "a.tvx", "d.tvx"}));
  ImageCacheEntry *big = ImageLoad("e.tvx");
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(Cached(), (std::vector<std::string>{"d.tvx", "e.tvx"}));
  EXPECT_EQ(Pixels(big), e);
}

TEST_F(ImageCacheTest, TooBigForTheWholeArena) {
  Init(kSmallArena);
  Write("a.tvx", 40, 25);
  Write("huge.tvx", 100, 40);
  ts::CaptureFd err(2);
  ASSERT_NE(ImageLoad("a.tvx"), nullptr);
  EXPECT_EQ(ImageLoad("huge.tvx"), nullptr);
  EXPECT_EQ(err.Stop(),
            "Loading image 'a.tvx'\nLoading image 'huge.tvx'\n"
            "Image 'huge.tvx' too big for image cache\n");
  EXPECT_EQ(ImageCacheFind("huge.tvx"), 0u);
  // A size beyond 32 bits cannot be charged: refused the same way.
  ts::CaptureFd err2(2);
  EXPECT_EQ(ImageCacheAlloc("giant", 65535ull * 65535 * 2), 0u);
  EXPECT_EQ(err2.Stop(), "Image 'giant' too big for image cache\n");
}

/* Loads of random sizes through a small arena: after every eviction and
** compaction, each cached entry still holds its own name and pixels, and a
** load evicts exactly the least recently used entries the rule asks for. */
TEST_F(ImageCacheTest, CompactionKeepsCachedNamesAndPixels) {
  ts::Random rnd(7);
  const uint32_t kArena = 20000;
  Init(kArena);
  std::map<std::string, std::vector<uint8_t>> files;
  for (int i = 0; i < 24; i++) {
    std::string name = "img" + std::to_string(i) + std::string((size_t)rnd.Range(0, 9), 'x') + ".tvx";
    files[name] = Write(name, (uint16_t)rnd.Range(1, 80), (uint16_t)rnd.Range(1, 60), (uint32_t)i);
  }
  auto span = [](uint64_t charge) { return ((charge + 3) & ~3ull) + 12; };
  ts::CaptureFd quiet(2);
  int evictions = 0;
  for (int step = 0; step < 400; step++) {
    auto it = files.begin();
    std::advance(it, rnd.Range(0, (int64_t)files.size() - 1));
    const std::string &name = it->first;
    std::vector<std::string> before = Cached();
    std::map<std::string, uint32_t> charge;
    for (uint32_t i = 0; PoolHandle h = ImageCacheNth(i); i++)
      charge[ImageEntryName(ImageEntry(h))] = ImageEntry(h)->size;
    bool cached = ImageCacheFind(name.c_str()) != 0;
    ASSERT_NE(ImageLoad(name.c_str()), nullptr);
    std::vector<std::string> after = Cached();
    ASSERT_EQ(after.back(), name);
    if (!cached) {
      // The rule on a model of the arena: while the new block does not fit,
      // drop entries from the least recently used until their charges
      // cover the new entry's charge.
      uint64_t need = ImageEntry(ImageCacheNth((uint32_t)after.size() - 1))->size;
      uint64_t used = 20 + 4 * PoolHandleCount(ImageCachePool());
      for (const std::string &n : before) used += span(charge[n]);
      size_t k = 0;
      while (kArena - used < span(need)) {
        ASSERT_LT(k, before.size());
        for (int64_t remaining = (int64_t)need; remaining >= 1 && k < before.size(); k++) {
          remaining -= charge[before[k]];
          used -= span(charge[before[k]]);
        }
      }
      ASSERT_EQ(after.size(), before.size() - k + 1) << "step " << step;
      ASSERT_TRUE(std::equal(after.begin(), after.end() - 1, before.begin() + (long)k)) << "step " << step;
      if (k) evictions++;
    }
    for (uint32_t i = 0; PoolHandle h = ImageCacheNth(i); i++) {
      const ImageCacheEntry *e = ImageEntry(h);
      ASSERT_EQ(Pixels(e), files[ImageEntryName(e)]) << ImageEntryName(e) << " at step " << step;
    }
  }
  EXPECT_GT(evictions, 15);
}

TEST_F(ImageCacheTest, FreeingUnlinksAndFixesTheTail) {
  for (const char *n : {"a.tvx", "b.tvx", "c.tvx"}) Write(n, 2, 2);
  ts::CaptureFd quiet(2);
  for (const char *n : {"a.tvx", "b.tvx", "c.tvx"}) ASSERT_NE(ImageLoad(n), nullptr);
  ImageFree(ImageCacheFind("c.tvx"));  // the tail
  ImageFree(ImageCacheFind("a.tvx"));
  EXPECT_EQ(Cached(), std::vector<std::string>{"b.tvx"});
  ASSERT_NE(ImageLoad("a.tvx"), nullptr);
  EXPECT_EQ(Cached(), (std::vector<std::string>{"b.tvx", "a.tvx"}));
}

class ImageDrawTest : public ImageCacheTest {
 protected:
  void SetUp() override {
    ImageCacheTest::SetUp();
    Write("tile.tvx", 16, 16);
    g_pieces.clear();
    ImageSetPieceDrawer(Record);
  }
  ts::CaptureFd quiet{2};
};

TEST_F(ImageDrawTest, Tiles16x16Into40x20AsThreeByTwo) {
  PekRect r = {100, 50, 40, 20};
  ASSERT_TRUE(ImageDraw("tile.tvx", 0, 0, &r, true));
  EXPECT_EQ(g_pieces, (std::vector<Piece>{{0, 0, 16, 16, 100, 50},
                                          {0, 0, 16, 16, 116, 50},
                                          {0, 0, 8, 16, 132, 50},
                                          {0, 0, 16, 4, 100, 66},
                                          {0, 0, 16, 4, 116, 66},
                                          {0, 0, 8, 4, 132, 66}}));
}

TEST_F(ImageDrawTest, OffsetsStartTheFirstRowAndColumn) {
  PekRect r = {0, 0, 20, 20};
  ASSERT_TRUE(ImageDraw("tile.tvx", 21, 35, &r, true));  // offsets 5 and 3
  EXPECT_EQ(g_pieces, (std::vector<Piece>{{5, 3, 11, 13, 0, 0},
                                          {0, 3, 9, 13, 11, 0},
                                          {5, 0, 11, 7, 0, 13},
                                          {0, 0, 9, 7, 11, 13}}));
  g_pieces.clear();
  // A negative offset stays inside the image: -3 is 13 of the pattern.
  r = {0, 0, 5, 2};
  ASSERT_TRUE(ImageDraw("tile.tvx", -3, -16, &r, true));
  EXPECT_EQ(g_pieces, (std::vector<Piece>{{13, 0, 3, 2, 0, 0}, {0, 0, 2, 2, 3, 0}}));
}

TEST_F(ImageDrawTest, ZeroSizeTakesTheRestOfTheImage) {
  PekRect r = {7, 9, 0, 0};
  ASSERT_TRUE(ImageDraw("tile.tvx", 5, 2, &r, false));
  EXPECT_EQ(r.w, 11);
  EXPECT_EQ(r.h, 14);
  EXPECT_EQ(g_pieces, (std::vector<Piece>{{5, 2, 11, 14, 7, 9}}));
  g_pieces.clear();
  // Tiled, a zero width makes one column of the rest of the image.
  r = {0, 0, 0, 40};
  ASSERT_TRUE(ImageDraw("tile.tvx", 4, 0, &r, true));
  EXPECT_EQ(r.w, 12);
  EXPECT_EQ(g_pieces, (std::vector<Piece>{{4, 0, 12, 16, 0, 0}, {4, 0, 12, 16, 0, 16}, {4, 0, 12, 8, 0, 32}}));
  g_pieces.clear();
  // Without tiling one piece, never more than the image.
  r = {0, 0, 100, 3};
  ASSERT_TRUE(ImageDraw("tile.tvx", 0, 0, &r, false));
  EXPECT_EQ(g_pieces, (std::vector<Piece>{{0, 0, 16, 3, 0, 0}}));
  g_pieces.clear();
  r = {0, 0, -4, 3};
  ASSERT_TRUE(ImageDraw("tile.tvx", 0, 0, &r, true));
  ASSERT_TRUE(ImageDraw("tile.tvx", 0, 0, &r, false));
  EXPECT_TRUE(g_pieces.empty());
}

/* An entry 0 wide or 0 high has nothing to draw: drawing it is harmless
** and draws no piece, tiled or not. */
TEST_F(ImageDrawTest, EmptyEntryDrawsNothing) {
  const struct {
    uint32_t width, height;
  } cases[] = {{0, 0}, {5, 0}, {0, 5}};
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    PoolHandle h = ImageCacheAlloc("empty.tvx", (uint64_t)c.width * c.height);
    ASSERT_NE(h, 0u);
    ImageCacheEntry *e = ImageEntry(h);
    e->width = e->stride = c.width;
    e->height = c.height;
    for (bool tile : {false, true}) {
      PekRect r = {3, 4, 0, 0};
      EXPECT_TRUE(ImageDraw("empty.tvx", 7, -2, &r, tile));
      r = {3, 4, 20, 10};
      EXPECT_TRUE(ImageDraw("empty.tvx", 7, -2, &r, tile));
    }
    EXPECT_TRUE(g_pieces.empty());
    ImageFree(h);
  }
}

TEST_F(ImageDrawTest, MissingImageIsNotFound) {
  PekRect r = {0, 0, 10, 10};
  ts::CaptureFd err(2);
  EXPECT_FALSE(ImageDraw("nothere.tvx", 0, 0, &r, true));
  EXPECT_EQ(err.Stop(), "Loading image 'nothere.tvx'\nCan't find: nothere.tvx\n -- not found\n");
  EXPECT_TRUE(g_pieces.empty());
}

}  // namespace imagecache_test

namespace imagecache_test {

/* Through the drawing glue onto the 8-bit screen: an image without its own
** table draws its indexes with the screen's table. */
class ImageScreenTest : public ImageCacheTest {
 protected:
  void SetUp() override {
    ImageCacheTest::SetUp();
    ScreenShutdown();
    GfxOpenScreen(720, 480, 8);
    ASSERT_NE(GfxScreen(), nullptr);
  }
  void TearDown() override {
    GfxCloseScreen();
    ImageCacheTest::TearDown();
  }
  uint8_t Pixel(int x, int y) { return GfxScreen()->fPixels[y * 720 + x]; }
};

TEST_F(ImageScreenTest, TiledImageCoversTheRectangleOnly) {
  std::vector<uint8_t> px(16 * 16);
  for (size_t i = 0; i < px.size(); i++) px[i] = (uint8_t)(1 + i % 200);
  Tvx t;
  t.width = t.height = 16;
  t.pixels = px;
  ts::WriteFile(dir / "tile.tvx", TvxBytes(t));
  PekRect r = {100, 50, 40, 20};
  ts::CaptureFd quiet(2);
  ASSERT_TRUE(ImageDraw("tile.tvx", 3, 0, &r, true));
  for (int y = 48; y < 72; y++)
    for (int x = 98; x < 142; x++) {
      bool inside = x >= 100 && x < 140 && y >= 50 && y < 70;
      uint8_t want = inside ? px[(size_t)((y - 50) % 16) * 16 + (x - 100 + 3) % 16] : 0;
      ASSERT_EQ(Pixel(x, y), want) << x << "," << y;
    }
}

}  // namespace imagecache_test
