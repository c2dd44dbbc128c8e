/*
 * Tests ImageLoadNative on TVX files built by imagebuilder: a 12-byte header, an optional
 * colour-table name, then pixels at the offset the header gives. Each test gets a fresh image
 * cache over its own arena, inside a temporary folder that bare names resolve against. Tables are
 * loaded by name through GfxLoadCLUT, and the image shares the same table object. The cases cover
 * reading pixels and tables, skipped gaps, each error message, a retry after a failure, and a
 * table that cannot be recorded while allocation fails; a last test writes fuzz seeds and the
 * table they name.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "imagebuilder.h"
#include "pageruntime/gfx.h"
#include "pageruntime/imagecache.h"
#include "pageruntime/pekalloc.h"
#include "testsupport/testsupport.h"

namespace imagetvx_test {

using imagebuilder::ClutBytes;
using imagebuilder::Pattern;
using imagebuilder::Tvx;
using imagebuilder::TvxBytes;

/* Colour-table names stay cached for the whole run, so each test names
** its own. */
std::string UniqueClut(const char *stem) {
  // One counter serves all stems, so each call gives a new name, e.g. "pal1.clt", then "n2.clt".
  static int n;
  return std::string(stem) + std::to_string(++n) + ".clt";
}

class TvxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The arena is IMAGE_ARENA_SIZE bytes held as 32-bit words; start-up printing is captured.
    arena.resize(IMAGE_ARENA_SIZE / 4);
    ts::CaptureFd quiet(2);
    ASSERT_TRUE(ImageCacheInit(arena.data(), IMAGE_ARENA_SIZE));
  }
  void TearDown() override {
    ts::CaptureFd quiet(2);
    ImageCacheInit(nullptr, 0);
  }
  // The pattern is seeded from the size, e.g. 7 x 5 seeds 7 * 31 + 5 = 222; an empty clut name
  // gives an image with no table.
  static Tvx Image(uint16_t w, uint16_t h, const std::string &clut = "") {
    Tvx t;
    t.width = w;
    t.height = h;
    t.clut = clut;
    t.pixels = Pattern(w, h, 8, w * 31u + h);
    return t;
  }
  void Put(const std::string &name, const std::vector<uint8_t> &bytes) {
    ts::WriteFile(dir / name, bytes);
  }
  /* Loads name, answering what was printed; *h gets the handle. */
  std::string Load(const std::string &name, PoolHandle *h) {
    // Answers only what was printed to stderr during the load.
    ts::CaptureFd err(2);
    *h = ImageLoadNative(name.c_str());
    return err.Stop();
  }
  static std::vector<uint8_t> Pixels(PoolHandle h) {
    const ImageCacheEntry *e = ImageEntry(h);
    return std::vector<uint8_t>(ImageEntryPixels(e), ImageEntryPixels(e) + e->width * e->height);
  }

  std::vector<uint32_t> arena;
  ts::TempDir dir;
  // Declared after dir, so the folder exists before it is entered.
  ts::InDir in{dir.path()};
};

TEST_F(TvxTest, ReadsPixelsRightAfterTheName) {
  std::string clut = UniqueClut("pal");
  Put(clut, ClutBytes({0x10808000, 0xEB808000, 0x51F05A00}));
  Tvx t = Image(7, 5, clut);
  Put("a.tvx", TvxBytes(t));
  PoolHandle h;
  EXPECT_EQ(Load("a.tvx", &h), "Loading CLUT '" + clut + "'\n");
  ASSERT_NE(h, 0u);
  EXPECT_EQ(Pixels(h), t.pixels);
  Clut *c = ImageEntryClut(ImageEntry(h));
  ASSERT_NE(c, nullptr);
  // The pointer GfxLoadCLUT answers for the same name.
  EXPECT_EQ(c, GfxLoadCLUT(clut.c_str()));  // the shared, named table
  EXPECT_EQ(c->count, 3u);
  EXPECT_EQ(c->words[2], 0x51F05A00u);
  // Freeing the image leaves the shared table alone.
  ImageFree(h);
  EXPECT_EQ(GfxLoadCLUT(clut.c_str())->words[2], 0x51F05A00u);
}

TEST_F(TvxTest, NoClutNameMeansNoTable) {
  Tvx t = Image(3, 3);
  Put("plain.tvx", TvxBytes(t));
  PoolHandle h;
  EXPECT_EQ(Load("plain.tvx", &h), "");
  ASSERT_NE(h, 0u);
  EXPECT_EQ(ImageEntryClut(ImageEntry(h)), nullptr);
  EXPECT_EQ(Pixels(h), t.pixels);
}

TEST_F(TvxTest, ClutNameEndsAtItsLengthWhateverTheFileHolds) {
  std::string clut = UniqueClut("n");
  Put(clut, ClutBytes({0x20808000}));
  Tvx t = Image(2, 2, clut);
  t.nulByte = 'Z';  // the byte that should be the NUL
  Put("z.tvx", TvxBytes(t));
  PoolHandle h;
  EXPECT_EQ(Load("z.tvx", &h), "Loading CLUT '" + clut + "'\n");
  ASSERT_NE(h, 0u);
  EXPECT_EQ(Pixels(h), t.pixels);
}

TEST_F(TvxTest, LargerOffsetSkipsTheBytesBetween) {
  const struct {
    const char *what;
    int extra;
  } cases[] = {{"one past the NUL", 1}, {"a piece", 1024}, {"several pieces", 3000}};
  for (auto c : cases) {
    SCOPED_TRACE(c.what);
    std::string clut = UniqueClut("gap");
    Put(clut, ClutBytes({0x10808000}));
    Tvx t = Image(9, 4, clut);
    // Places the pixels after 12 header bytes, the name and extra bytes; e.g. an 8-character name
    // with extra 1024 puts them at 1044.
    t.pixelOffset = 12 + (int32_t)clut.size() + c.extra;
    Put("gap.tvx", TvxBytes(t));
    PoolHandle h;
    Load("gap.tvx", &h);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(Pixels(h), t.pixels);
    ImageFree(h);
  }
}

/* Each broken file prints its message and leaves nothing cached; mended,
** the same name is read again. */
TEST_F(TvxTest, EachErrorPrintsItsMessageAndARetryReadsAgain) {
  std::string clut = UniqueClut("ok");
  Put(clut, ClutBytes({0x10808000, 0x20808000}));
  Tvx good = Image(6, 4, clut);
  std::vector<uint8_t> goodBytes = TvxBytes(good);
  auto with = [&](auto change) {
    Tvx t = good;
    change(t);
    return TvxBytes(t);
  };
  auto cut = [](std::vector<uint8_t> b, size_t n) {
    b.resize(n);
    return b;
  };
  std::string missing = UniqueClut("missing");
  const struct {
    const char *what;
    std::vector<uint8_t> bytes;  // empty: no file at all
    std::string message;
  } cases[] = {
      {"no file", {}, "Can't find: img.tvx\n"},
      {"short header", {goodBytes.begin(), goodBytes.begin() + 11}, "Failed to read header\n"},
      {"format 2", with([](Tvx &t) { t.format = 2; }), "Invalid image format\n"},
      {"width 0", with([](Tvx &t) { t.width = 0, t.pixels.clear(); }), "Invalid image format\n"},
      {"height 0", with([](Tvx &t) { t.height = 0, t.pixels.clear(); }), "Invalid image format\n"},
      {"short clut name", {goodBytes.begin(), goodBytes.begin() + 13}, "Failed to read clut name\n"},
      {"missing clut", with([&](Tvx &t) { t.clut = missing; }),
       "Loading CLUT '" + missing + "'\nCan't find: " + missing + "\nCan't load CLUT '" + missing +
           "'\n"},
      {"offset past the end", cut(with([](Tvx &t) { t.pixelOffset = 5000; }), 3000),
       "Error seeking pixels\n"},
      {"short pixels", {goodBytes.begin(), goodBytes.end() - 1}, "Error reading pixel data\n"},
  };
  // A header needs 12 bytes, so 11 fail on it and 13 fail inside the name. Format 2 and a zero
  // side are invalid, a missing table prints three lines, an offset of 5000 in a 3000-byte file
  // fails the seek, and dropping the last byte fails the pixel read.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // Removed first, so the no-file case finds nothing left from the case before it.
    std::filesystem::remove(dir / "img.tvx");
    if (!c.bytes.empty()) Put("img.tvx", c.bytes);
    PoolHandle h;
    EXPECT_EQ(Load("img.tvx", &h), c.message);
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(ImageCacheFind("img.tvx"), 0u);
    EXPECT_EQ(ImageCacheNth(0), 0u);  // nothing of it stays
    // The good file must then load under the same name, so a failure leaves nothing that blocks a
    // retry; freeing it lets the next case start empty.
    Put("img.tvx", goodBytes);
    ts::CaptureFd quiet(2);
    ImageCacheEntry *e = ImageLoad("img.tvx");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(Pixels(ImageCacheFind("img.tvx")), good.pixels);
    ImageFree(ImageCacheFind("img.tvx"));
  }
}

/* A table that loads but cannot be recorded for the image (memory short)
** fails the image with the message of a table that cannot be loaded. */
TEST_F(TvxTest, ClutWithoutMemoryToRecordItFailsWithItsMessage) {
  std::string clut = UniqueClut("short");
  Put(clut, ClutBytes({0x10808000, 0x20808000}));
  {
    ts::CaptureFd quiet(2);
    ASSERT_NE(GfxLoadCLUT(clut.c_str()), nullptr);  // cached: no allocation when named again
  }
  Tvx t = Image(5, 3, clut);
  Put("img.tvx", TvxBytes(t));
  // Allocation is made to fail around the load so the image cannot record the table; it is reset
  // before the retry below, which must succeed.
  PekAllocFailAfter(0);
  PoolHandle h;
  std::string printed = Load("img.tvx", &h);
  PekAllocFailAfter(-1);
  // The loading line is absent; only the failure line is printed.
  EXPECT_EQ(printed, "Can't load CLUT '" + clut + "'\n");
  EXPECT_EQ(h, 0u);
  EXPECT_EQ(ImageCacheNth(0), 0u);
  // With allocation restored, the same file loads and records the shared table.
  EXPECT_EQ(Load("img.tvx", &h), "");
  ASSERT_NE(h, 0u);
  EXPECT_EQ(ImageEntryClut(ImageEntry(h)), GfxLoadCLUT(clut.c_str()));
}

TEST(FuzzSeeds, imagetvx) {
  const char *root = std::getenv("KIT_FUZZ_SEED_DIR");
  // Skipped unless KIT_FUZZ_SEED_DIR is set; the seeds go into its imagetvx subfolder.
  if (!root) GTEST_SKIP() << "KIT_FUZZ_SEED_DIR not set";
  std::filesystem::path out = std::filesystem::path(root) / "imagetvx";
  std::filesystem::create_directories(out);
  for (const auto &[name, bytes] : imagebuilder::TvxSeeds()) ts::WriteFile(out / name, bytes);
  // The table the seeds name, for a run in this folder (the target itself
  // writes it where it loads the inputs).
  ts::WriteFile(out / imagebuilder::TvxSeedClut().first, imagebuilder::TvxSeedClut().second);
}

}  // namespace imagetvx_test
