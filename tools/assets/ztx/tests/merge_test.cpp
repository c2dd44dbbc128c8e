/*
 * Tests the merge engine: reading and checking one input container, summing bitmap and CLUT totals
 * within 16-bit limits, and creating the output through a temporary file that is removed when the
 * output is destroyed unfinished. A randomised test requires that every input mergeReadInput
 * accepts can also be written and finished.
 */
#include "support/tooltest.h"
#include "support/ztxbytes.h"
#include "testsupport/testsupport.h"
#include "ztx/ztxmerge.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace merge_test {

namespace fs = std::filesystem;

namespace {

TEST(ZtxMergeEngine, ReadsAndChecksOneInput) {
  ts::TempDir dir;
  zb::Material m = zb::MakeMaterial(0x29, 16, 8, 2, 1);
  ts::WriteFile(dir / "in.ZTX", zb::Build({m}));
  MergeInput in;
  uint16_t materials = 0;
  ASSERT_EQ(mergeReadInput((dir / "in.ZTX").string(), &in, &materials), MERGE_OK);
  // One material with two levels makes a table of 12 + 4 + 2 x 8 = 32 bytes, already a multiple of
  // 8, so the first bitmap starts at 32.
  EXPECT_EQ(in.firstBitmap, 32u);
  // Level 0 is 16 x 8 at 4 bits (64 bytes) and level 1 is 8 x 4 (16 bytes), each after an 8-byte
  // header; the CLUTs follow them.
  EXPECT_EQ(in.firstClut, 32u + (8 + 64) + (8 + 16));
  EXPECT_EQ(in.bitmaps, 2);
  EXPECT_EQ(in.cluts, 2);
  EXPECT_EQ(in.material.flags, 0x29);
  EXPECT_EQ(in.material.levels, 2);
  // width4 and height4 are the level-0 sides divided by 4: 16 / 4 and 8 / 4.
  EXPECT_EQ(in.material.width4, 4);
  EXPECT_EQ(in.material.height4, 2);

  EXPECT_EQ(mergeReadInput((dir / "none.ZTX").string(), &in, &materials), MERGE_ERR_OPEN);
  ts::WriteFile(dir / "two.ZTX", zb::Build({m, m}));
  // A container with more than one material is refused, and materials still reports the count
  // found.
  EXPECT_EQ(mergeReadInput((dir / "two.ZTX").string(), &in, &materials), MERGE_ERR_MATERIALS);
  EXPECT_EQ(materials, 2);
  /* A CLUT count with no CLUT offset. */
  zb::Material sixteen = zb::MakeMaterial(0x02, 8, 8, 1, 2);
  // A 16-bit level has no CLUT, so its CLUT offset is 0. Forcing the header's CLUT count to 1
  // makes the counts disagree.
  ts::WriteFile(dir / "c.ZTX", zb::Build({sixteen}, -1, 1));
  EXPECT_EQ(mergeReadInput((dir / "c.ZTX").string(), &in, &materials), MERGE_ERR_COUNTS);
}

TEST(ZtxMergeEngine, TotalsAndRefusedCountsAtWrite) {
  std::vector<MergeInput> many(3);
  for (MergeInput &in : many) in.bitmaps = 30000, in.cluts = 1, in.material.levels = 20;
  uint16_t b = 0, c = 0;
  // 3 x 30000 = 90000 bitmaps exceeds 16 bits; after dropping one input, 60000 fits.
  EXPECT_EQ(mergeTotals(many, &b, &c), MERGE_ERR_TOTALS);
  many.pop_back();
  EXPECT_EQ(mergeTotals(many, &b, &c), MERGE_OK);
  EXPECT_EQ(b, 60000);
  EXPECT_EQ(c, 2);

  ts::TempDir dir;
  MergeOutput out;
  ASSERT_EQ(mergeCreate((dir / "o.ZTX").string(), &out), MERGE_OK);
  int failed = 0;
  // The inputs have totals that passed, but they describe no real files. mergeWrite must still
  // reject them with a counts error.
  EXPECT_EQ(mergeWrite(&out, many, nullptr, nullptr, &failed), MERGE_ERR_COUNTS);
}

TEST(ZtxMergeEngine, TemporaryFileNeverOutlivesAFailure) {
  ts::TempDir dir;
  std::string target = (dir / "o.ZTX").string();
  ts::WriteFile(target, std::string("old"));
  {
    MergeOutput out;
    ASSERT_EQ(mergeCreate(target, &out), MERGE_OK);
    // The target already exists as a file, so the output is written to a temporary file beside it.
    ASSERT_TRUE(of_UsesTemp(&out.file));
    EXPECT_TRUE(fs::exists(out.file.temp));
  }
  /* Destroyed unfinished: only the old output remains, untouched. */
  EXPECT_EQ(tt::Entries(dir.path()), std::vector<std::string>{"o.ZTX"});
  EXPECT_EQ(ts::ReadFile(target), (std::vector<uint8_t>{'o', 'l', 'd'}));

  MergeOutput bad;
  // A missing folder fails at creation, and no temporary file is recorded.
  EXPECT_EQ(mergeCreate((dir / "no/such/o.ZTX").string(), &bad), MERGE_ERR_CREATE);
  EXPECT_FALSE(of_UsesTemp(&bad.file));
}

TEST(ZtxMergeEngine, AcceptedInputsAlwaysCopyWhole) {
  ts::TempDir dir;
  ts::Random rnd(77);
  std::vector<uint8_t> whole = zb::Build({zb::MakeMaterial(0x01, 32, 16, 3, 1)});
  std::string in = (dir / "in.ZTX").string(), outName = (dir / "out.ZTX").string();
  int accepted = 0;
  for (int round = 0; round < 400; round++) {
    std::vector<uint8_t> b = whole;
    // Two random bytes are changed within the first 48. These cover the header, the material table
    // (12 + 4 + 3 x 8 = 40 bytes) and the start of the first bitmap record.
    for (int e = 0; e < 2; e++) b[(size_t)rnd.Range(0, 47)] = (uint8_t)rnd.U32();
    // About one round in four also cuts the file to a random length.
    if (rnd.Range(0, 3) == 0) b.resize((size_t)rnd.Range(0, (int64_t)b.size()));
    ts::WriteFile(in, b);
    std::vector<MergeInput> inputs(1);
    uint16_t materials;
    // Rejected inputs are skipped. The rule under test is that any input accepted here must go on
    // to write and finish with MERGE_OK.
    if (mergeReadInput(in, &inputs[0], &materials) != MERGE_OK) continue;
    accepted++;
    MergeOutput out;
    ASSERT_EQ(mergeCreate(outName, &out), MERGE_OK);
    int failed;
    EXPECT_EQ(mergeWrite(&out, inputs, nullptr, nullptr, &failed), MERGE_OK) << round;
    EXPECT_EQ(mergeFinish(&out), MERGE_OK);
  }
  // At least one input must have been accepted, or the loop proved nothing.
  EXPECT_GT(accepted, 0);
}

}  // namespace

}  // namespace merge_test
