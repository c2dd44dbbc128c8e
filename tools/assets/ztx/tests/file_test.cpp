/*
 * Tests the in-memory builder byte for byte against the independent construction in the test
 * support helpers, then the layout offsets, refusals, no-file-on-failure writing, and the parser
 * on round trips, truncations, hostile offsets and random mutations. FromBytes turns a test-side
 * material into ZtxMaterialData, so builder and helper start from the same levels.
 */
#include "support/ztxbytes.h"
#include "testsupport/testsupport.h"
#include "ztx/ztxfile.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace file_test {

namespace {

/* The product's picture of a test-side material. */
ZtxMaterialData FromBytes(const zb::Material &m) {
  ZtxMaterialData d;
  d.flags = m.flags;
  for (const zb::Level &l : m.levels) {
    ZtxLevelData ld;
    ld.width = l.w;
    ld.height = l.h;
    ld.bitmapLoad = l.bitmapLoad;
    ld.pixels = l.pixels;
    ld.clut = l.colours;
    ld.clutLoad = l.clutLoad;
    d.levels.push_back(ld);
  }
  return d;
}

std::vector<ZtxMaterialData> FromBytes(const std::vector<zb::Material> &ms) {
  std::vector<ZtxMaterialData> out;
  for (const zb::Material &m : ms) out.push_back(FromBytes(m));
  return out;
}

}  // namespace

// Covers files of one, two and three materials, indexed and not, with several level counts.
TEST(ZtxFile, WriterMatchesTheByteLevelPicture) {
  std::vector<std::vector<zb::Material>> files = {
      {zb::MakeMaterial(0x01, 64, 8, 1, 1)},
      {zb::MakeMaterial(0x29, 64, 64, 4, 2)},
      {zb::MakeMaterial(0x0A, 8, 8, 2, 3)},
      {zb::MakeMaterial(0x01, 32, 32, 3, 4), zb::MakeMaterial(0x02, 16, 16, 2, 5)},
      {zb::MakeMaterial(0x03, 16, 8, 1, 6), zb::MakeMaterial(0x01, 4, 4, 1, 7), zb::MakeMaterial(0x02, 4, 4, 1, 8)},
  };
  for (const auto &ms : files) {
    std::vector<uint8_t> got;
    ASSERT_EQ(ztx_build(FromBytes(ms), &got), ZTX_OK);
    EXPECT_EQ(got, zb::Build(ms));
  }
}

TEST(ZtxFile, TwoMaterialLayoutHasPaddingAndOffsets) {
  /* 4-bit of 3 levels and 16-bit of 2: table 12 + 28 + 20 = 60, 4 zero
  ** bytes, first bitmap at 64. */
  std::vector<zb::Material> ms = {zb::MakeMaterial(0x01, 32, 32, 3, 1), zb::MakeMaterial(0x02, 16, 16, 2, 2)};
  std::vector<uint8_t> b;
  ASSERT_EQ(ztx_build(FromBytes(ms), &b), ZTX_OK);
  EXPECT_EQ(zb::Get16(b, 4), 2u);
  EXPECT_EQ(zb::Get16(b, 6), 5u);
  EXPECT_EQ(zb::Get16(b, 8), 3u);
  EXPECT_EQ(zb::Get32(b, 60), 0u);
  EXPECT_EQ(zb::Get32(b, 16), 64u);
  // Each bitmap record is 8 header bytes plus pixels: 512, 128 and 32 for the 4-bit levels, 512
  // and 128 for the 16-bit ones. The CLUTs start right after, so material 0's first clutOffset at
  // byte 20 equals this sum.
  uint32_t afterBitmaps = 64 + (8 + 512) + (8 + 128) + (8 + 32) + (8 + 512) + (8 + 128);
  EXPECT_EQ(zb::Get32(b, 20), afterBitmaps);
  /* The 16-bit material's clutOffsets are 0. */
  EXPECT_EQ(zb::Get32(b, 48), 0u);
  EXPECT_EQ(zb::Get32(b, 56), 0u);
}

TEST(ZtxFile, WriterRefusesWhatCannotBeStored) {
  struct {
    const char *what;
    ZtxMaterialData m;
    ZtxStatus want;
  } cases[] = {
      {"1024 wide", FromBytes(zb::MakeMaterial(0x02, 1024, 4, 1, 1)), ZTX_ERR_SIZE},
      {"2048x2", FromBytes(zb::MakeMaterial(0x01, 2048, 2, 1, 1)), ZTX_ERR_SIZE},
      {"256x4 chain to 128x2", FromBytes(zb::MakeMaterial(0x01, 256, 4, 2, 1)), ZTX_ERR_SIZE},
      {"6 wide", FromBytes(zb::MakeMaterial(0x03, 6, 8, 1, 1)), ZTX_ERR_SIZE},
      {"bad type", FromBytes(zb::MakeMaterial(0x04, 8, 8, 1, 1)), ZTX_ERR_FLAGS},
      {"colour space 3", FromBytes(zb::MakeMaterial(0x1A, 8, 8, 1, 1)), ZTX_ERR_FLAGS},
      {"no levels", FromBytes(zb::MakeMaterial(0x02, 8, 8, 0, 1)), ZTX_ERR_LEVELS},
  };
  // ztx_build returns the first failure ztx_check_material finds.
  for (auto &c : cases) {
    std::vector<uint8_t> out;
    EXPECT_EQ(ztx_build({c.m}, &out), c.want) << c.what;
  }
  ZtxMaterialData m = FromBytes(zb::MakeMaterial(0x01, 8, 8, 1, 1));
  // One pixel byte short of what the size requires.
  m.levels[0].pixels.pop_back();
  EXPECT_EQ(ztx_check_material(m), ZTX_ERR_PIXELS);
  m = FromBytes(zb::MakeMaterial(0x01, 8, 8, 1, 1));
  m.levels[0].clut.clear();
  EXPECT_EQ(ztx_check_material(m), ZTX_ERR_CLUT);
  // One colour more than the 16-colour capacity.
  m.levels[0].clut.assign(17, 0);
  EXPECT_EQ(ztx_check_material(m), ZTX_ERR_CLUT);
  m = FromBytes(zb::MakeMaterial(0x02, 8, 8, 1, 1));
  // A type with no colour table refuses even a single colour.
  m.levels[0].clut.assign(1, 0);
  EXPECT_EQ(ztx_check_material(m), ZTX_ERR_CLUT);
  m = FromBytes(zb::MakeMaterial(0x02, 8, 8, 1, 1));
  // 21 levels exceed the level limit.
  m.levels.resize(21, m.levels[0]);
  EXPECT_EQ(ztx_check_material(m), ZTX_ERR_LEVELS);
  int32_t bad = 0;
  // badSide receives the refused side, here the 1024 height.
  EXPECT_EQ(ztx_check_material(FromBytes(zb::MakeMaterial(0x02, 8, 1024, 1, 1)), &bad), ZTX_ERR_SIZE);
  EXPECT_EQ(bad, 1024);
}

// A refused texture leaves no file; a missing folder gives ZTX_ERR_CREATE; a good texture is
// written with exactly the builder's bytes.
TEST(ZtxFile, RefusedTextureCreatesNoFile) {
  ts::TempDir dir;
  std::string path = (dir / "x.ZTX").string();
  EXPECT_EQ(ztx_write_texture(path, FromBytes(zb::MakeMaterial(0x02, 1024, 4, 1, 1))), ZTX_ERR_SIZE);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(ztx_write_texture((dir / "no/such/x.ZTX").string(), FromBytes(zb::MakeMaterial(0x02, 8, 8, 1, 1))),
            ZTX_ERR_CREATE);
  zb::Material good = zb::MakeMaterial(0x29, 16, 16, 2, 9);
  ASSERT_EQ(ztx_write_texture(path, FromBytes(good)), ZTX_OK);
  EXPECT_EQ(ts::ReadFile(path), zb::Build({good}));
}

// Parsing and rebuilding must reproduce the original bytes, so the changed load addresses must
// survive the round trip.
TEST(ZtxFile, ReaderRoundTripsIncludingLoadAddresses) {
  std::vector<zb::Material> ms = {zb::MakeMaterial(0x01, 32, 32, 3, 1), zb::MakeMaterial(0x0A, 16, 16, 2, 2)};
  ms[0].levels[1].bitmapLoad = 0x60000208;
  ms[0].levels[2].clutLoad = 0x100040;
  std::vector<ZtxMaterialData> got;
  ZtxHeader h;
  ASSERT_EQ(ztx_parse(zb::Build(ms), &got, &h), ZTX_OK);
  EXPECT_EQ(h.materials, 2);
  EXPECT_EQ(h.bitmaps, 5);
  EXPECT_EQ(h.cluts, 3);
  ASSERT_EQ(got.size(), 2u);
  std::vector<uint8_t> again;
  ASSERT_EQ(ztx_build(got, &again), ZTX_OK);
  EXPECT_EQ(again, zb::Build(ms));
}

// Every proper prefix must fail: under 4 bytes with ZTX_ERR_MAGIC, longer ones with
// ZTX_ERR_TRUNCATED.
TEST(ZtxFile, ReaderRefusesEveryTruncationAndHostileOffsets) {
  std::vector<zb::Material> ms = {zb::MakeMaterial(0x01, 16, 8, 2, 1), zb::MakeMaterial(0x02, 8, 8, 1, 2)};
  std::vector<uint8_t> whole = zb::Build(ms);
  std::vector<ZtxMaterialData> got;
  for (size_t n = 0; n < whole.size(); n++) {
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + n);
    ZtxStatus s = ztx_parse(cut, &got);
    EXPECT_TRUE(s == ZTX_ERR_TRUNCATED || s == ZTX_ERR_MAGIC) << n;
  }
  std::vector<uint8_t> bad = whole;
  zb::Be32(bad, 0);
  bad.resize(whole.size());
  // Overwrites level 0's bitmapOffset (bytes 16 to 19) with offsets at the 32-bit limit and with
  // one whose 8-byte header would run past the end.
  for (uint32_t off : {0xFFFFFFF8u, 0xFFFFFFFFu, (uint32_t)whole.size() - 4}) {
    bad = whole;
    bad[16] = (uint8_t)(off >> 24), bad[17] = (uint8_t)(off >> 16), bad[18] = (uint8_t)(off >> 8), bad[19] = (uint8_t)off;
    EXPECT_EQ(ztx_parse(bad, &got), ZTX_ERR_TRUNCATED) << off;
  }
  /* A CLUT count far past the end. */
  bad = whole;
  uint32_t clut = zb::Get32(whole, 20);
  // Setting the top byte makes the CLUT count at least 0x7F000000, far beyond the file.
  bad[clut] = 0x7F;
  EXPECT_EQ(ztx_parse(bad, &got), ZTX_ERR_TRUNCATED);
  /* More materials than the table holds. */
  bad = whole;
  // Byte 5 is the low byte of the material count, so 200 entries are claimed, more than the table
  // holds.
  bad[5] = 200;
  EXPECT_NE(ztx_parse(bad, &got), ZTX_OK);
  bad = whole;
  // A wrong fourth magic byte.
  bad[3] = 0x11;
  EXPECT_EQ(ztx_parse(bad, &got), ZTX_ERR_MAGIC);
}

TEST(ZtxFile, ReaderRefusesLevelsSharingOneRecord) {
  /* Two levels whose entries both point at the same record. */
  zb::Material m = zb::MakeMaterial(0x02, 16, 16, 2, 1);
  std::vector<uint8_t> b = zb::Build({m});
  // Copies level 0's bitmapOffset into level 1's entry at bytes 24 to 27; the parser's budget
  // refuses the second copy of the 520-byte record.
  for (int i = 0; i < 4; i++) b[24 + i] = b[16 + i];
  std::vector<ZtxMaterialData> got;
  EXPECT_EQ(ztx_parse(b, &got), ZTX_ERR_TRUNCATED);
}

// Seeded random edits, half of them in the first 64 bytes, sometimes followed by truncation;
// anything accepted must copy no more record bytes than the file holds.
TEST(ZtxFile, ReaderSurvivesSeededMutations) {
  ts::Random rnd(1014);
  std::vector<uint8_t> whole =
      zb::Build({zb::MakeMaterial(0x01, 32, 16, 3, 1), zb::MakeMaterial(0x0A, 8, 8, 2, 2)});
  std::vector<ZtxMaterialData> got;
  for (int round = 0; round < 3000; round++) {
    std::vector<uint8_t> b = whole;
    int edits = (int)rnd.Range(1, 4);
    for (int e = 0; e < edits; e++) {
      /* Mostly the header and tables, where the offsets live. */
      size_t at = rnd.Bool() ? (size_t)rnd.Range(0, 63) : (size_t)rnd.Range(0, (int64_t)b.size() - 1);
      b[at] = (uint8_t)rnd.U32();
    }
    if (rnd.Range(0, 3) == 0) b.resize((size_t)rnd.Range(0, (int64_t)b.size()));
    ZtxStatus s = ztx_parse(b, &got);
    if (s == ZTX_OK) {
      /* Whatever was accepted lies inside the file. */
      size_t bytes = 0;
      for (const ZtxMaterialData &m : got)
        for (const ZtxLevelData &l : m.levels) bytes += 8 + l.pixels.size() + (l.clut.empty() ? 0 : 8 + 2 * l.clut.size());
      EXPECT_LE(bytes, b.size());
    }
  }
}

}  // namespace file_test
