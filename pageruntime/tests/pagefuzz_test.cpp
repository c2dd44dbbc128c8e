// Seeded random mutations of the fuzz seeds through the page reader and the
// .tvx and GIF image readers, as their fuzz targets (pageruntime/fuzz) call
// them: every input gives a result or a refusal, never a crash or a read
// outside the input (the sanitizer build checks memory).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imagebuilder.h"
#include "pagebuilder.h"
#include "pageruntime/imagecache.h"
#include "pagewalk.h"
#include "testsupport/testsupport.h"

namespace pagefuzz_test {
namespace {

std::vector<std::string> AsStrings(const std::vector<std::vector<uint8_t>> &seeds) {
  std::vector<std::string> out;
  for (const auto &s : seeds) out.emplace_back(s.begin(), s.end());
  return out;
}

std::vector<std::string> AsStrings(const imagebuilder::SeedFiles &seeds) {
  std::vector<std::string> out;
  for (const auto &s : seeds) out.emplace_back(s.second.begin(), s.second.end());
  return out;
}

// Walks a copy of exactly the mutant's size, so a read past its end is
// caught.
int WalkExact(const std::string &b) {
  std::unique_ptr<uint8_t[]> copy(new uint8_t[b.size()]);
  if (!b.empty()) std::memcpy(copy.get(), b.data(), b.size());
  return pagewalk::WalkPage(copy.get(), (uint32_t)b.size());
}

TEST(PageFuzz, MutatedPages) {
  std::vector<std::string> seeds = AsStrings(pagebuilder::FuzzSeedPages());
  ts::CaptureFd quiet(2);
  EXPECT_GT(WalkExact(seeds[0]), 0);  // the first seed is a whole page
  ts::Random rng(32);
  int walked = 0;
  for (int i = 0; i < 4000; i++) walked += WalkExact(ts::MutateSeed(rng, seeds, true)) > 0;
  quiet.Stop();
  // most mutants keep a readable root: the readers past it are exercised
  EXPECT_GT(walked, 400);
}

// Loads each mutant from a file into the image cache and forgets it again,
// in a folder holding the colour table that the .tvx seeds name.
class ImageFuzz : public ::testing::Test {
 protected:
  void SetUp() override {
    arena.resize(IMAGE_ARENA_SIZE / 4);
    ASSERT_TRUE(ImageCacheInit(arena.data(), IMAGE_ARENA_SIZE));
  }
  void TearDown() override {
    ts::CaptureFd quiet(2);
    ImageCacheInit(nullptr, 0);
  }
  /* Answers how many mutants loaded; *withTable counts those that came
  ** with a colour table of their own. */
  int Run(const std::vector<std::string> &seeds, PoolHandle (*load)(const char *), uint64_t seed,
          int *withTable = nullptr) {
    std::string path = (dir / "mutant").string();
    ts::Random rng(seed);
    int loaded = 0;
    ts::CaptureFd quiet(2);
    for (int i = 0; i < 1000; i++) {
      ts::WriteFile(path, ts::MutateSeed(rng, seeds, true));
      PoolHandle h = load(path.c_str());
      loaded += h != 0;
      if (h && withTable) *withTable += ImageEntryClut(ImageEntry(h)) != nullptr;
      ImageFree(ImageCacheFind(path.c_str()));
    }
    quiet.Stop();
    return loaded;
  }
  std::vector<uint32_t> arena;
  ts::TempDir dir;
  ts::InDir in{dir.path()};
};

TEST_F(ImageFuzz, MutatedTvxImages) {
  ts::WriteFile(dir / imagebuilder::TvxSeedClut().first, imagebuilder::TvxSeedClut().second);
  int withTable = 0;
  int loaded = Run(AsStrings(imagebuilder::TvxSeeds()), ImageLoadNative, 33, &withTable);
  EXPECT_GT(loaded, 0);
  EXPECT_GT(withTable, 0);  // mutants reach the colour-table path
}

TEST_F(ImageFuzz, MutatedGifImages) {
  int loaded = Run(AsStrings(imagebuilder::GifSeeds()), ImageLoadGif, 34);
  EXPECT_GT(loaded, 0);
}

}  // namespace
}  // namespace pagefuzz_test
