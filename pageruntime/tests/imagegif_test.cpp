/*
 * Tests the GIF reader in two ways: directly, by feeding a byte vector through MemRead and
 * recording each row MemRow receives, and through ImageLoadGif into an image cache set up over a
 * fresh arena for each test. The GIFs come from imagebuilder, which encodes chosen pixels, colour
 * tables, interlacing, extensions and sub-block sizes, so decoded rows can be compared byte for
 * byte with the pixels that went in. The checks cover LZW code sizes, hand-packed and malformed
 * code streams, interlaced row order, colour tables, truncated files, clipping, and failures that
 * must leave the cache empty. A last test writes fuzz seeds when an environment variable names a
 * folder.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "imagebuilder.h"
#include "pageruntime/gfx.h"
#include "pageruntime/imagecache.h"
#include "pageruntime/imagegif.h"
#include "testsupport/testsupport.h"
#include "vngcolortable.h"
#include "winhost/color.h"

namespace imagegif_test {

using imagebuilder::Gif;
using imagebuilder::GifBytes;
using imagebuilder::GifImage;
using imagebuilder::Pattern;

/* Decoding from memory, recording every row handed over. */
struct Decoded {
  // Points at the caller's vector, which must outlive the decode; Decode sets it.
  const std::vector<uint8_t> *bytes;
  // Read offset into *bytes; MemRead advances it and never moves it past the end.
  size_t pos = 0;
  // Each row index handed over, with a copy of its bytes, kept in arrival order so that interlaced
  // pass order can be checked.
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> rows;
};

// Copies up to count bytes from the current position and answers how many it copied, so near the
// end it answers fewer; e.g. with 10 bytes left and count 255 it answers 10, then 0.
uint32_t MemRead(void *context, uint8_t *buffer, uint32_t count) {
  Decoded *r = static_cast<Decoded *>(context);
  uint32_t n = (uint32_t)std::min<size_t>(count, r->bytes->size() - r->pos);
  std::memcpy(buffer, r->bytes->data() + r->pos, n);
  r->pos += n;
  return n;
}

// Copies the row, since only a pointer is handed over, and answers true for every row.
bool MemRow(void *context, uint32_t row, const uint8_t *bytes, uint32_t count) {
  static_cast<Decoded *>(context)->rows.emplace_back(row, std::vector<uint8_t>(bytes, bytes + count));
  return true;
}

/* Header and blocks of bytes; answers false when either fails. */
bool Decode(const std::vector<uint8_t> &bytes, Decoded *run) {
  // GifReadBlocks runs only when the header was read, so a bad header fails without reading any
  // blocks.
  run->bytes = &bytes;
  auto g = std::make_unique<GifReader>();
  GifReaderInit(g.get(), MemRead, MemRow, run);
  return GifReadHeader(g.get()) && GifReadBlocks(g.get());
}

/* The picture the recorded rows make, w x h, unset rows 0. */
std::vector<uint8_t> Assemble(const Decoded &run, uint32_t w, uint32_t h) {
  // Starts all zero, so rows never handed over stay 0. A row at or past h is dropped, a longer row
  // is cut to w bytes, a shorter one leaves its tail 0, and a repeated row index keeps the last
  // copy.
  std::vector<uint8_t> px((size_t)w * h, 0);
  for (const auto &[row, bytes] : run.rows)
    if (row < h) std::copy(bytes.begin(), bytes.begin() + std::min<size_t>(w, bytes.size()), px.begin() + (size_t)row * w);
  return px;
}

using imagebuilder::OneImage;

TEST(GifDecode, ExactPixelsAtEveryCodeSize) {
  // Covers every minimum code size from 2 to 8, with and without a clear when the table fills,
  // with 255- and 7-byte sub-blocks, at two sizes: 56 files, each with its own seed (e.g. 3 bits
  // with 7-byte blocks seeds 307).
  for (int bits = 2; bits <= 8; bits++)
    for (bool clearWhenFull : {true, false})
      for (int sub : {255, 7})
        for (auto [w, h] : {std::pair<uint16_t, uint16_t>{61, 47}, {300, 120}}) {
          SCOPED_TRACE(testing::Message() << bits << " bits, clear " << clearWhenFull << ", blocks of "
                                          << sub << ", " << w << "x" << h);
          Gif g = OneImage(w, h, bits, (uint32_t)bits * 100 + sub);
          g.images[0].clearWhenFull = clearWhenFull;
          g.images[0].subBlock = sub;
          std::vector<uint8_t> file = GifBytes(g);
          Decoded run;
          ASSERT_TRUE(Decode(file, &run));
          ASSERT_EQ(run.rows.size(), h);
          // Without interlace, each row must arrive once, from top to bottom.
          for (uint32_t i = 0; i < h; i++) ASSERT_EQ(run.rows[i].first, i);
          ASSERT_EQ(Assemble(run, w, h), g.images[0].pixels);
        }
}

/* A stream packed by hand: 3-bit codes clear, 1, 6 (not yet in the table:
** the previous string and its own first byte), end. */
TEST(GifDecode, HandPackedStream) {
  // Screen and image are 3 wide and 1 high, with no colour tables. The minimum code size is 2, so
  // in GIF's LZW clear is code 4, end is 5 and the first free code is 6. One 2-byte sub-block
  // follows, then its 0 terminator and the trailer.
  std::vector<uint8_t> file = {'G', 'I', 'F', '8', '7', 'a', 3, 0, 1, 0, 0, 0, 0,
                               0x2C, 0, 0, 0, 0, 3, 0, 1, 0, 0,
                               2, 2, 0x8C, 0x0B, 0, 0x3B};
  Decoded run;
  ASSERT_TRUE(Decode(file, &run));
  ASSERT_EQ(run.rows.size(), 1u);
  EXPECT_EQ(run.rows[0].second, (std::vector<uint8_t>{1, 1, 1}));
}

TEST(GifDecode, BadCodesFail) {
  const struct {
    const char *what;
    uint8_t data;
  } cases[] = {{"code above the next free one", 0x3C}, {"next free code with no previous string", 0x34}};
  for (auto c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> file = {'G', 'I', 'F', '8', '7', 'a', 3, 0, 1, 0, 0, 0, 0,
                                 0x2C, 0, 0, 0, 0, 3, 0, 1, 0, 0, 2, 1, c.data, 0, 0x3B};
    Decoded run;
    EXPECT_FALSE(Decode(file, &run));
  }
}

TEST(GifDecode, InterlacedRowsComeInPassOrder) {
  const struct {
    uint16_t height;
    std::vector<uint32_t> order;
  } cases[] = {{8, {0, 4, 2, 6, 1, 3, 5, 7}}, {3, {0, 2, 1}}, {1, {0}}, {2, {0, 1}},
               {5, {0, 4, 2, 1, 3}}, {10, {0, 8, 4, 2, 6, 1, 3, 5, 7, 9}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.height);
    Gif g = OneImage(7, c.height, 8, c.height);
    g.images[0].interlace = true;
    std::vector<uint8_t> file = GifBytes(g);
    Decoded run;
    ASSERT_TRUE(Decode(file, &run));
    std::vector<uint32_t> order;
    for (const auto &r : run.rows) order.push_back(r.first);
    EXPECT_EQ(order, c.order);
    // Whatever the arrival order, placing the rows by index must rebuild the picture.
    EXPECT_EQ(Assemble(run, 7, c.height), g.images[0].pixels);
  }
}

class GifLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The arena is IMAGE_ARENA_SIZE bytes held as 32-bit words, hence a quarter that many
    // elements; stderr is captured so start-up printing stays out of the output.
    arena.resize(IMAGE_ARENA_SIZE / 4);
    ts::CaptureFd quiet(2);
    ASSERT_TRUE(ImageCacheInit(arena.data(), IMAGE_ARENA_SIZE));
  }
  void TearDown() override {
    ts::CaptureFd quiet(2);
    // Called with a null arena between tests, so the next test starts its own cache.
    ImageCacheInit(nullptr, 0);
  }
  /* Writes and loads the file; answers what was printed. */
  std::string Load(const std::vector<uint8_t> &bytes, PoolHandle *h) {
    // The file is written into the temporary folder, while the load names it bare and so resolves
    // through the InDir member; only what was printed to stderr during the load is answered.
    ts::WriteFile(dir / "pic.gif", bytes);
    ts::CaptureFd err(2);
    *h = ImageLoadGif("pic.gif");
    return err.Stop();
  }
  static std::vector<uint8_t> Pixels(PoolHandle h) {
    const ImageCacheEntry *e = ImageEntry(h);
    // Copies width times height bytes from the start, which matches the entry only where stride
    // equals width, as checked here.
    return std::vector<uint8_t>(ImageEntryPixels(e), ImageEntryPixels(e) + e->width * e->height);
  }
  std::vector<uint32_t> arena;
  ts::TempDir dir;
  // Declared after dir, so dir already exists when its path is taken.
  ts::InDir in{dir.path()};
};

TEST_F(GifLoadTest, EntryHasTheScreensSizeAndTheImagesPixels) {
  Gif g = OneImage(23, 17, 5, 3);
  g.comment = "made by the tests";
  g.images[0].graphicControl = true;
  g.images[0].delay = 300;
  // A local table, a graphic control block with a delay, and a comment are all read with nothing
  // printed.
  g.images[0].local = {0xFF000000, 0x00FF0000};
  PoolHandle h;
  EXPECT_EQ(Load(GifBytes(g), &h), "");
  ASSERT_NE(h, 0u);
  const ImageCacheEntry *e = ImageEntry(h);
  EXPECT_EQ(e->width, 23u);
  EXPECT_EQ(e->height, 17u);
  EXPECT_EQ(e->stride, 23u);
  EXPECT_EQ(Pixels(h), g.images[0].pixels);
  EXPECT_EQ(ImageEntryClut(e), nullptr);  // only a global table makes one
  ImageFree(h);
  // The cache's loader picks this reader by the extension, in any case.
  ts::CaptureFd quiet(2);
  ImageCacheEntry *viaCache = ImageLoad("PIC.GIF");
  ASSERT_NE(viaCache, nullptr);
  EXPECT_EQ(viaCache->width, 23u);
}

TEST_F(GifLoadTest, GlobalTableBecomesAColourTableThroughRgbToYcrcb) {
  Gif g = OneImage(4, 4, 2, 9);
  // With four global entries, the entry's table has 256 words: the first four are these converted
  // by RgbToYcrcb, the rest are 0, and it has no name.
  g.global = {0xFF000000, 0x00FF0000, 0x0000FF00, 0x80808000};
  PoolHandle h;
  Load(GifBytes(g), &h);
  ASSERT_NE(h, 0u);
  Clut *c = ImageEntryClut(ImageEntry(h));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->name, nullptr);
  ASSERT_EQ(c->count, 256u);
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(c->words[i], RgbToYcrcb(g.global[(size_t)i])) << i;
    // The table's colour object must agree, index for index, with each word passed through
    // GfxColorFromWord.
    EXPECT_EQ((uint32_t)*c->colorTable->IndexToColor((uint32_t)i), (uint32_t)GfxColorFromWord(c->words[i])) << i;
  }
  for (int i = 4; i < 256; i++) ASSERT_EQ(c->words[i], 0u) << i;
  // Freed with its image (the sanitizers' leak check sees to the rest).
  ImageFree(h);
}

TEST_F(GifLoadTest, TruncatedDataKeepsTheRowsDecodedSoFar) {
  Gif g = OneImage(32, 32, 8, 5);
  for (uint8_t &p : g.images[0].pixels) p |= 1;  // no zero pixels: unset rows show
  std::vector<uint8_t> full = GifBytes(g);
  // A 13-byte logical screen with no global table, a 10-byte descriptor and the minimum code size
  // byte put the first sub-block at offset 24.
  size_t header = 13 + 10 + 1;
  for (size_t keep : {header + 2, header + 100, header + 400, full.size() - 40, full.size() - 2}) {
    SCOPED_TRACE(keep);
    std::vector<uint8_t> cut(full.begin(), full.begin() + keep);
    PoolHandle h;
    Load(cut, &h);
    ASSERT_NE(h, 0u);
    std::vector<uint8_t> px = Pixels(h);
    size_t rows = 0;
    // Counts the rows that match from the top. Every byte after them must be 0, so no partly
    // written row passes, since no source pixel is 0.
    while (rows < 32 && std::equal(px.begin() + rows * 32, px.begin() + rows * 32 + 32,
                                   g.images[0].pixels.begin() + rows * 32))
      rows++;
    for (size_t i = rows * 32; i < px.size(); i++) ASSERT_EQ(px[i], 0) << i;
    // More than 300 data bytes must yield some row, and any cut before the last two bytes must
    // leave some row missing.
    if (keep > header + 300) {
      EXPECT_GT(rows, 0u);
    }
    if (keep < full.size() - 2) {
      EXPECT_LT(rows, 32u);
    }
    ImageFree(h);
  }
  // Cut inside the header, the file is not a picture.
  for (size_t keep : {5, 12}) {
    std::vector<uint8_t> cut(full.begin(), full.begin() + keep);
    PoolHandle h;
    EXPECT_EQ(Load(cut, &h), "");
    EXPECT_EQ(h, 0u) << keep;
    EXPECT_EQ(ImageCacheNth(0), 0u);
  }
  // Cut after the logical screen, before any row (no blocks at all, or
  // inside the first descriptor), it is a picture with nothing decoded.
  for (size_t keep : {13, 13 + 5}) {
    std::vector<uint8_t> cut(full.begin(), full.begin() + keep);
    PoolHandle h;
    EXPECT_EQ(Load(cut, &h), "");
    ASSERT_NE(h, 0u) << keep;
    EXPECT_EQ(Pixels(h), std::vector<uint8_t>(32 * 32, 0)) << keep;
    ImageFree(h);
  }
}

/* The end of the file anywhere in a block's header still keeps the images
** decoded before it: a second image cut inside its graphic-control
** extension, descriptor or local colour table leaves the first. */
TEST_F(GifLoadTest, FileEndingInsideABlockHeaderKeepsEarlierImages) {
  Gif g = OneImage(6, 5, 8, 7);
  for (uint8_t &p : g.images[0].pixels) p |= 1;
  // Written without the trailer, the file's size is the offset where a second image's blocks
  // start.
  g.trailer = false;
  const size_t second = GifBytes(g).size();  // where the second image's blocks start
  GifImage next;
  next.width = 6;
  next.height = 5;
  next.pixels = std::vector<uint8_t>(30, 0x80);
  next.graphicControl = true;
  next.local = {0x11223300, 0x44556600, 0x77889900};  // 4 entries, 12 bytes
  g.images.push_back(next);
  g.trailer = true;
  std::vector<uint8_t> full = GifBytes(g);
  // 0x21 0xF9 4 flags delay(2) transparent 0, then 0x2C and 9 descriptor bytes.
  const size_t gc = second, image = second + 8, table = image + 10;
  ASSERT_EQ(full[gc], 0x21);
  ASSERT_EQ(full[image], 0x2C);
  const struct {
    const char *what;
    size_t keep;
  } cases[] = {
      {"extension without its label", gc + 1},
      {"graphic control without its size", gc + 2},
      {"graphic control cut in its fields", gc + 4},
      {"graphic control without its terminator", gc + 7},
      {"descriptor cut short", image + 4},
      {"descriptor without flags", image + 9},
      {"local table cut short", table + 7},
      {"without the minimum code size", table + 12},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    PoolHandle h;
    EXPECT_EQ(Load({full.begin(), full.begin() + (ptrdiff_t)c.keep}, &h), "");
    ASSERT_NE(h, 0u);
    EXPECT_EQ(Pixels(h), g.images[0].pixels);
    ImageFree(h);
  }
  // The whole file: the second image overwrites the first.
  PoolHandle h;
  Load(full, &h);
  ASSERT_NE(h, 0u);
  // Both images are 6 x 5 and start at row 0, so the second one replaces every pixel.
  EXPECT_EQ(Pixels(h), next.pixels);
  // Through the decoder too: a cut header is the end of the blocks.
  Decoded run;
  std::vector<uint8_t> cut(full.begin(), full.begin() + (ptrdiff_t)(image + 4));
  // Cut 4 bytes into the second descriptor, the decoder still answers true and keeps the first
  // image's 5 rows.
  EXPECT_TRUE(Decode(cut, &run));
  EXPECT_EQ(run.rows.size(), 5u);
}

TEST_F(GifLoadTest, RowsAreClippedToTheImageAndTheEntry) {
  Gif g;
  g.width = 10;
  g.height = 6;
  GifImage big;
  big.width = 16;
  big.height = 9;
  big.left = big.top = 3;  // not used: every image starts at row 0
  big.pixels = Pattern(16, 9, 8, 2);
  GifImage narrow;
  narrow.width = 4;
  narrow.height = 3;
  narrow.pixels = std::vector<uint8_t>(12, 0xAB);
  // The 16 x 9 image is clipped to the 10 x 6 screen, then the 4 x 3 image overwrites its top-left
  // corner.
  g.images = {big, narrow};
  PoolHandle h;
  Load(GifBytes(g), &h);
  ASSERT_NE(h, 0u);
  std::vector<uint8_t> px = Pixels(h);
  for (int y = 0; y < 6; y++)
    for (int x = 0; x < 10; x++) {
      // For example, x 5, y 2 lies outside the small image, so the expected value is
      // big.pixels[37].
      uint8_t want = (x < 4 && y < 3) ? 0xAB : big.pixels[(size_t)y * 16 + x];
      ASSERT_EQ(px[(size_t)y * 10 + x], want) << x << "," << y;
    }
}

TEST_F(GifLoadTest, FailuresLeaveNoEntry) {
  // Takes the bytes by value, so each case patches its own copy.
  auto patch = [](std::vector<uint8_t> b, size_t at, uint8_t v) {
    b[at] = v;
    return b;
  };
  Gif ok = OneImage(5, 5, 4, 1);
  std::vector<uint8_t> okBytes = GifBytes(ok);
  // With no global table, the code size byte follows the 13-byte screen and the 10-byte
  // descriptor; sizes 1 and 9 lie outside the 2 to 8 range decoded above.
  const size_t codeSizeAt = 13 + 10;
  Gif badGc = ok;
  badGc.images[0].graphicControl = true;
  badGc.images[0].gcBlockSize = 5;
  Gif empty = ok;
  empty.width = 0;
  const struct {
    const char *what;
    std::vector<uint8_t> bytes;
    std::string message;
  } cases[] = {
      {"not a GIF", patch(okBytes, 2, 'X'), ""},
      {"minimum code size 1", patch(okBytes, codeSizeAt, 1), ""},
      {"minimum code size 9", patch(okBytes, codeSizeAt, 9), ""},
      {"graphic control of 5 bytes", GifBytes(badGc), ""},
      {"screen 0 wide", GifBytes(empty), "Invalid image format\n"},
  };
  // Each case must answer handle 0 and leave cache slot 0 empty; only the zero-width screen prints
  // anything.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    PoolHandle h;
    EXPECT_EQ(Load(c.bytes, &h), c.message);
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(ImageCacheNth(0), 0u);
  }
  ts::CaptureFd err(2);
  // A missing file prints its name and gives handle 0.
  EXPECT_EQ(ImageLoadGif("absent.gif"), 0u);
  EXPECT_EQ(err.Stop(), "Can't find: absent.gif\n");
}

TEST(FuzzSeeds, imagegif) {
  // Skipped unless KIT_FUZZ_SEED_DIR is set; the seeds go into its imagegif subfolder, which is
  // created if absent.
  const char *root = std::getenv("KIT_FUZZ_SEED_DIR");
  if (!root) GTEST_SKIP() << "KIT_FUZZ_SEED_DIR not set";
  std::filesystem::path out = std::filesystem::path(root) / "imagegif";
  std::filesystem::create_directories(out);
  for (const auto &[name, bytes] : imagebuilder::GifSeeds()) ts::WriteFile(out / name, bytes);
}

}  // namespace imagegif_test
