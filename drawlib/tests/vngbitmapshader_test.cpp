/*
 * Tests ChooseBitmapShaderWorker and the workers it returns, then the serialised forms of the
 * vnGShader base. The worker tests check which worker class is chosen for each source config,
 * filter flag, matrix and tile mode, and what ShadeRow gives under clamp, repeat, mirror and decal
 * tiling. They also cover bilinear weights, paint alpha, colour tables with a transparent index
 * and a singular matrix, plus each worker's own assertions. The Worker helper follows the
 * blitters' order: choose, then SetContext, then shade. The last tests round-trip the local matrix
 * and stdSize through Flatten and through the meta form.
 */
#include "vngbitmapshader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "vngattribute.h"
#include "vngcolortable.h"
#include "vngtest_bitmap.h"
#include "vnmeta.h"
#include "vntest_util.h"

namespace vngbitmapshader_test {
namespace {

/* A one-row 32-bit source holding the given pixels. */
std::unique_ptr<OwnedBitmap> Row32(uint8_t config, const std::vector<uint32_t> &pixels) {
  auto bm = std::make_unique<OwnedBitmap>(config, (int32_t)pixels.size(), 1);
  for (size_t i = 0; i < pixels.size(); i++) *bm->bitmap.GetAddr32((int32_t)i, 0) = pixels[i];
  return bm;
}

/* A worker made and prepared as the blitters do, released at scope end. */
struct Worker {
  vnGBitmapCoreShader *w;
  vnGAttribute *a;
  // The attribute's colour is black; only its flags and alpha matter to the workers here.
  Worker(const vnGBitmap *src, uint32_t flags, uint16_t alpha, const vnMatrix *m, int32_t tile)
      : w(nullptr), a(new vnGAttribute(flags)) {
    a->SetARGB(alpha, 0, 0, 0);
    w = ChooseBitmapShaderWorker(src, a, m, tile);
    OwnedBitmap dev(kConfig_16, 1, 1);
    // SetContext comes after choosing and before any ShadeRow, the order the blitters use.
    w->SetContext(&dev.bitmap, a, m);
  }
  ~Worker() {
    w->UnRef();
    a->UnRef();
  }
  std::vector<uint32_t> Row(int32_t x, int32_t count, int32_t y = 0) {
    std::vector<vnGColor32> out((size_t)count);
    // Shades count pixels of row y starting at device x; the colours come back as plain 32-bit
    // values for comparison.
    w->ShadeRow(y, x, count, out.data());
    return std::vector<uint32_t>(out.begin(), out.end());
  }
  /* Each column separately, so that per-pixel workers are shown alike. */
  std::vector<uint32_t> Columns(const std::vector<int32_t> &xs) {
    std::vector<uint32_t> out;
    // One pixel per call, so a worker that steps along a row and one that maps each pixel give
    // comparable answers.
    for (int32_t x : xs) out.push_back(Row(x, 1)[0]);
    return out;
  }
};

const uint32_t kA = 0xFF102030, kB = 0xFF405060, kC = 0xFF708090;

}  // namespace

TEST(GBitmapShader, NearestTiling) {
  auto src = Row32(kConfig_32, {kA, kB});
  vnMatrix id;
  id.Reset();
  {
    Worker w(&src->bitmap, 0, 0xFFFF, &id, kTileMode_Clamp);
    ASSERT_NE(dynamic_cast<vnGBSWLinearNoFilter32Clamp *>(w.w), nullptr);
    // Clamp repeats the edge pixels: x -1 reads column 0 and x 2 reads column 1.
    EXPECT_EQ(w.Row(-1, 4), (std::vector<uint32_t>{kA, kA, kB, kB}));
  }
  {
    Worker w(&src->bitmap, 0, 0xFFFF, &id, kTileMode_Repeat);
    ASSERT_NE(dynamic_cast<vnGBSWLinearNoFilter32Wrap *>(w.w), nullptr);
    // Repeat wraps with period 2: x -1 reads column 1 and x 2 reads column 0.
    EXPECT_EQ(w.Row(-1, 4), (std::vector<uint32_t>{kB, kA, kB, kA}));
  }
  auto three = Row32(kConfig_32, {kA, kB, kC});
  {
    Worker w(&three->bitmap, 0, 0xFFFF, &id, kTileMode_Repeat);
    // With width 3, x -1 wraps to column 2, so wrapping is not limited to power-of-two widths.
    EXPECT_EQ(w.Row(-1, 1)[0], kC);
  }
  {
    Worker w(&three->bitmap, 0, 0xFFFF, &id, kTileMode_Mirror);
    ASSERT_NE(dynamic_cast<vnGBSWGeneral32 *>(w.w), nullptr);
    // Mirror has period 6 (columns 0, 1, 2, 2, 1, 0), so x 3 reads column 2, x 5 reads column 0,
    // and x -1 reflects onto column 0.
    EXPECT_EQ(w.Columns({-1, 0, 2, 3, 5, 6}), (std::vector<uint32_t>{kA, kA, kC, kC, kA, kA}));
  }
  {
    Worker w(&three->bitmap, 0, 0xFFFF, &id, kTileMode_Decal);
    // Decal gives transparent zero outside the source, on the row ends and on row 1 below a
    // one-row source.
    EXPECT_EQ(w.Row(-1, 5), (std::vector<uint32_t>{0, kA, kB, kC, 0}));
    EXPECT_EQ(w.Row(0, 1, 1)[0], 0u);
  }
}

TEST(GBitmapShader, BilinearQuarterPixels) {
  auto src = Row32(kConfig_32, {0xFF000000, 0xFFA00000});
  vnMatrix m;
  m.SetTranslate(-0x4000, 0); /* device x = 0 samples u = 0.25 */
  Worker w(&src->bitmap, kAttrFlag_FilterBitmap, 0xFFFF, &m, kTileMode_Clamp);
  ASSERT_NE(dynamic_cast<vnGBSWLinearFilter32 *>(w.w), nullptr);
  std::vector<uint32_t> row = w.Row(0, 2);
  EXPECT_EQ(row[0], 0xFF280000u); /* (12 * 0 + 4 * 160) >> 4 = 40 */
  EXPECT_EQ(row[1], 0xFFA00000u); /* the right neighbour past the edge is itself */
  /* The general worker filters the same way, alpha too for an alpha source. */
  auto alpha = Row32(kConfig_32Alpha, {0x00000000, 0xA0A00000});
  Worker g(&alpha->bitmap, kAttrFlag_FilterBitmap, 0xFFFF, &m, kTileMode_Clamp);
  ASSERT_NE(dynamic_cast<vnGBSWGeneral32 *>(g.w), nullptr);
  // Weights 12 : 4 apply to alpha as well: (4 * 0xA0) >> 4 = 0x28 for both alpha and red.
  EXPECT_EQ(g.Row(0, 1)[0], 0x28280000u);
}

TEST(GBitmapShader, PaintAlphaScales) {
  auto white = Row32(kConfig_32, {0xFFFFFFFF, 0x00FFFFFF});
  vnMatrix id;
  id.Reset();
  Worker half(&white->bitmap, 0, 0x8000, &id, kTileMode_Clamp);
  // 0x8000 scales every channel of white to 0x80. The second pixel's zero alpha byte is ignored
  // because a kConfig_32 source is treated as opaque.
  EXPECT_EQ(half.Row(0, 2), (std::vector<uint32_t>{0x80808080, 0x80808080}));
  EXPECT_FALSE(half.w->IsOpaque());
  Worker full(&white->bitmap, 0, 0xFFFF, &id, kTileMode_Clamp);
  EXPECT_EQ(full.Row(0, 2), (std::vector<uint32_t>{0xFFFFFFFF, 0xFFFFFFFF}));
  EXPECT_TRUE(full.w->IsOpaque());
  /* An opaque worker answers alpha rows without sampling. */
  uint8_t alphas[3] = {0, 0, 0};
  // x = 100000 lies far outside the source, yet the opaque worker still answers 0xFF.
  full.w->ShadeAlphaRow(0, 100000, 3, alphas);
  EXPECT_EQ(alphas[2], 0xFF);
  uint8_t halfAlphas[2];
  half.w->ShadeAlphaRow(0, 0, 2, halfAlphas);
  EXPECT_EQ(halfAlphas[0], 0x80);
}

TEST(GBitmapShader, IndexedSources) {
  vnGColorTable *table = new vnGColorTable;
  vnGColor32 colors[3] = {0xFF112233, 0x80FFFFFF, 0xFF000000};
  table->SetCount(3);
  table->SetColors(0, 3, colors);
  OwnedBitmap src(kConfig_Index8, 3, 1);
  src.bitmap.SetColorTable(table);
  src.At8(0, 0) = 0, src.At8(1, 0) = 1, src.At8(2, 0) = 2;
  vnMatrix id;
  id.Reset();
  {
    Worker w(&src.bitmap, 0, 0xFFFF, &id, kTileMode_Clamp);
    ASSERT_NE(dynamic_cast<vnGBSWLinearNoFilterClamp_Clut8 *>(w.w), nullptr);
    /* The clamp worker keeps the entry's own alpha. */
    EXPECT_EQ(w.Row(0, 3), (std::vector<uint32_t>{0xFF112233, 0x80FFFFFF, 0xFF000000}));
    EXPECT_TRUE(w.w->IsOpaque());
  }
  {
    Worker w(&src.bitmap, 0, 0xFFFF, &id, kTileMode_Repeat);
    ASSERT_NE(dynamic_cast<vnGBSWLinearNoFilterWrap_Clut8 *>(w.w), nullptr);
    // Wrap maps x -1 to column 2 and x 0 to column 0.
    EXPECT_EQ(w.Row(-1, 2), (std::vector<uint32_t>{0xFF000000, 0xFF112233}));
    // Unlike the clamp worker, the wrap worker returns entry 1 with full alpha.
    EXPECT_EQ(w.Row(1, 1)[0], 0xFFFFFFFFu);
  }
  src.bitmap.SetFlags(kBitmapFlag_TransparentIndex);
  // Index 2 becomes transparent: each tile mode below shades it to zero and stops reporting
  // opaque.
  src.bitmap.fTransparentIndex = 2;
  for (int32_t tile : {kTileMode_Clamp, kTileMode_Repeat, kTileMode_Mirror}) {
    Worker w(&src.bitmap, 0, 0xFFFF, &id, tile);
    EXPECT_EQ(w.Row(2, 1)[0], 0u);
    EXPECT_FALSE(w.w->IsOpaque());
  }
  {
    vnMatrix m;
    // A shift of 0.5 puts device x 0 halfway between entries 0 and 1. Green gives (8 * 0x22 + 8 *
    // 0xFF) >> 4 = 0x90 and blue (8 * 0x33 + 8 * 0xFF) >> 4 = 0x99.
    m.SetTranslate(-0x8000, 0);
    Worker w(&src.bitmap, kAttrFlag_FilterBitmap, 0xFFFF, &m, kTileMode_Clamp);
    ASSERT_NE(dynamic_cast<vnGBSWGeneral_Clut8 *>(w.w), nullptr);
    /* Halfway between entries 0 and 1: (8 * 0x11 + 8 * 0xFF) >> 4 = 0x88. */
    EXPECT_EQ(w.Row(0, 1)[0], 0xFF889099u);
  }
  table->UnRef();

  OwnedBitmap bare(kConfig_Index8, 2, 1);
  // Choosing a worker for a table-less index source succeeds; the missing table is only caught
  // when a row is shaded.
  Worker w(&bare.bitmap, 0, 0xFFFF, &id, kTileMode_Clamp);
  ReportLines lines;
  EXPECT_EQ(ThrownBy([&] { w.Row(0, 1); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines()[0], "missing colortable"));
}

TEST(GBitmapShader, SingularMatrixShadesNothing) {
  auto src = Row32(kConfig_32, {kA, kB});
  vnMatrix m;
  m.SetScale(0, 0x10000);
  for (uint32_t flags : {0u, (uint32_t)kAttrFlag_FilterBitmap}) {
    Worker w(&src->bitmap, flags, 0xFFFF, &m, kTileMode_Clamp);
    // A zero x-scale leaves the worker without an inverse. With or without filtering, it shades
    // transparent zeros.
    EXPECT_FALSE(w.w->HasInverse());
    EXPECT_EQ(w.w->fInverseType, 128);
    EXPECT_EQ(w.Row(0, 2), (std::vector<uint32_t>{0, 0}));
  }
}

TEST(GBitmapShader, ChoiceAndChecks) {
  auto s32 = Row32(kConfig_32, {kA}), s32a = Row32(kConfig_32Alpha, {kA});
  OwnedBitmap s16(kConfig_16, 1, 1);
  vnMatrix id, persp;
  id.Reset();
  persp.Reset();
  persp.fMat[vnMatrix::kP0] = 0x100000;
  vnGAttribute *plain = new vnGAttribute, *filter = new vnGAttribute(kAttrFlag_FilterBitmap);
  // Maps a worker to a small code for comparison and releases it, so the choices below leak
  // nothing.
  auto kind = [](vnGBitmapCoreShader *w) -> int {
    int k = dynamic_cast<vnGBSWGeneral32 *>(w) ? 1 : dynamic_cast<vnGBSWLinearFilter32 *>(w) ? 2
            : dynamic_cast<vnGBSWLinearNoFilter32Clamp *>(w)                                ? 3
            : dynamic_cast<vnGBSWLinearNoFilter32Wrap *>(w)                                 ? 4
                                                                                            : 0;
    w->UnRef();
    return k;
  };
  // A perspective matrix or an alpha source always gets the general worker, whatever the tile
  // value. With the identity and plain paint, the tile value alone picks clamp, wrap or general.
  EXPECT_EQ(kind(ChooseBitmapShaderWorker(&s32->bitmap, plain, &persp, 0)), 1);
  EXPECT_EQ(kind(ChooseBitmapShaderWorker(&s32a->bitmap, plain, &id, 0)), 1);
  EXPECT_EQ(kind(ChooseBitmapShaderWorker(&s32->bitmap, filter, &id, 2)), 2);
  EXPECT_EQ(kind(ChooseBitmapShaderWorker(&s32->bitmap, plain, &id, 0)), 3);
  EXPECT_EQ(kind(ChooseBitmapShaderWorker(&s32->bitmap, plain, &id, 1)), 4);
  EXPECT_EQ(kind(ChooseBitmapShaderWorker(&s32->bitmap, plain, &id, 3)), 1);
  ReportLines lines;
  // A 16-bit source has no worker, so the choice reports and throws.
  EXPECT_EQ(ThrownBy([&] { ChooseBitmapShaderWorker(&s16.bitmap, plain, &id, 0); }), (vnException{1, 0}));
  EXPECT_EQ(lines.Count("missing bitmap-core-shader: 0"), 1u);

  /* The workers' own checks. */
  vnGBSWLinearNoFilter32Clamp clamp;
  lines.Clear();
  EXPECT_EQ(ThrownBy([&] { clamp.SetBitmap(nullptr); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines()[0], "bm is nil"));
  clamp.SetBitmap(&s32a->bitmap);
  vnGColor32 out[2];
  lines.Clear();
  // The clamp worker accepts an alpha-config bitmap in SetBitmap but asserts once asked to shade
  // it.
  EXPECT_EQ(ThrownBy([&] { clamp.ShadeRow(0, 0, 1, out); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines()[0], "oops"));
  lines.Clear();
  EXPECT_EQ(ThrownBy([&] { clamp.ShadeRow(0, 0, 0, out); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines()[0], "bad count"));
  // A linear-filter worker built with 0 asserts when it shades.
  vnGBSWLinearFilter32 lf(0);
  lf.SetBitmap(&s32->bitmap);
  lines.Clear();
  EXPECT_EQ(ThrownBy([&] { lf.ShadeRow(0, 0, 1, out); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines()[0], "bad doFilter"));
  vnGBSWGeneral32 general(0);
  lines.Clear();
  EXPECT_EQ(ThrownBy([&] { general.ShadeRow(0, 0, 1, out); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines()[0], " No bitmap defined for this shader"));
  plain->UnRef();
  filter->UnRef();
}

TEST(GBitmapShader, ColourTableIsHeldByTheWorker) {
  vnGColorTable *table = new vnGColorTable;
  table->SetDefault();
  OwnedBitmap src(kConfig_Index8, 1, 1);
  src.bitmap.SetColorTable(table);
  // A null attribute and null matrix are accepted for an index source.
  vnGBitmapCoreShader *w = ChooseBitmapShaderWorker(&src.bitmap, nullptr, nullptr, 0);
  // Three references: the test's, the bitmap's and the worker's. Releasing the worker drops the
  // count by one, so the worker held its own reference.
  EXPECT_EQ(table->GetRefCnt(), 3);
  w->UnRef();
  EXPECT_EQ(table->GetRefCnt(), 2);
  table->UnRef();
}

/* ---- The shader base's flat and meta forms ------------------------------------------ */

namespace {

// Minimal concrete shader that exposes the base's three constructors (stdSize, flat cursor, meta)
// and shades every pixel 0x40000000, which is not opaque.
struct PlainShader : vnGShader {
  explicit PlainShader(int32_t stdSize) : vnGShader(stdSize) {}
  PlainShader(const uint8_t **cursor, int32_t size) : vnGShader(cursor, size) {}
  explicit PlainShader(const vnMeta *meta) : vnGShader(meta) {}
  void ShadeRow(int32_t, int32_t, int32_t count, vnGColor32 *dst) override {
    for (int32_t i = 0; i < count; i++) dst[i] = 0x40000000;
  }
};

}  // namespace

TEST(GShaderBase, FlatFormIsFortyBytesAndRoundTrips) {
  PlainShader *s = new PlainShader(12);
  vnMatrix m;
  m.SetScale(0x20000, 0x30000);
  m.Translate(0x50000, -0x10000);
  s->SetLocalMatrix(&m);
  // A null buffer only measures; the same 40 is returned when the bytes are written.
  EXPECT_EQ(s->Flatten(nullptr), 40u);
  uint8_t buffer[48];
  std::memset(buffer, 0xAB, sizeof buffer);
  EXPECT_EQ(s->Flatten(buffer), 40u);
  // The sentinel after byte 40 is untouched, so Flatten writes exactly what it measured.
  EXPECT_EQ(buffer[40], 0xAB);
  const uint8_t *cursor = buffer;
  PlainShader *back = new PlainShader(&cursor, 24);
  // Reading back moves the cursor past exactly the 40 bytes written.
  EXPECT_EQ(cursor, buffer + 40);
  EXPECT_EQ(back->fLocalMatrix, m);
  EXPECT_EQ(back->GetStdSize(), 12);
  // GetScale reports the x scale of the restored local matrix.
  EXPECT_EQ(back->GetScale(), 0x20000);
  s->SetLocalMatrix(nullptr);
  // A null local matrix resets the matrix to type 0.
  EXPECT_EQ(s->fLocalMatrix.GetType(), 0);
  /* Not opaque: the alpha row samples. */
  uint8_t alphas[2];
  s->ShadeAlphaRow(0, 0, 2, alphas);
  EXPECT_EQ(alphas[1], 0x40);
  s->UnRef();
  back->UnRef();
}

TEST(GShaderBase, MetaForm) {
  PlainShader s(7);
  vnMeta identity, moved;
  vnMetaDesc desc;
  // With an identity local matrix no transform field is written and the call returns null; the
  // description still lists the field.
  EXPECT_EQ(s.WriteMeta(&desc, &identity), nullptr);
  EXPECT_EQ(identity.FindIntField("transform", nullptr, nullptr), nullptr);
  uint32_t type = 0, flags = 0;
  // Set to true first, so the check below shows FindField clears it for a field without a range.
  bool hasRange = true;
  int32_t range[2];
  ASSERT_TRUE(desc.FindField("transform", &type, &flags, &hasRange, range));
  EXPECT_EQ(type, (uint32_t)kvnMetaInt32);
  EXPECT_EQ(flags, 5u);
  EXPECT_FALSE(hasRange);
  EXPECT_TRUE(desc.FindField("stdSize", &type, &flags, &hasRange, range));

  vnMatrix m;
  m.SetTranslate(0x10000, 0x20000);
  s.SetLocalMatrix(&m);
  s.WriteMeta(nullptr, &moved);
  int32_t count = 0;
  ASSERT_NE(moved.FindIntField("transform", &count, nullptr), nullptr);
  // A translated matrix is written as nine ints, and reading it back restores both the matrix and
  // stdSize.
  EXPECT_EQ(count, 9);
  PlainShader back(&moved);
  EXPECT_EQ(back.fLocalMatrix, m);
  EXPECT_EQ(back.GetStdSize(), 7);
  /* A transform of another length is ignored. */
  vnMeta bad;
  int32_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  bad.AddIntField("transform", 8, eight);
  // An 8-int transform is not taken, so the local matrix stays at type 0.
  PlainShader other(&bad);
  EXPECT_EQ(other.fLocalMatrix.GetType(), 0);
}

}  // namespace vngbitmapshader_test
