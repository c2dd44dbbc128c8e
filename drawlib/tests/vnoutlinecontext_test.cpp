/*
 * Tests the glyph scaler context built on a T2KEntry against FreeType, with DejaVu Sans added to
 * the global font list for each test. The fixture opens the same bytes in FreeType, so bitmaps,
 * metrics, advances and kerning can be compared directly. Other cases check that two sizes share
 * one entry with a reference count, and that read errors become OS errors after which the entry
 * reopens. Further cases cover character conversion on a byte cmap, memory and Type 1 formats, a
 * descriptor missing its record, and seeded byte mutations that must either render or throw.
 */
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "testsupport/testsupport.h"
#include "vnfontregistry.h"
#include "vnoutlinecontext.h"
#include "vnscaler_fixtures.h"
#include "vnsfnt.h"
#include "vnsfnt_fixtures.h"
#include "vntest_util.h"

namespace vnoutlinecontext_test {

namespace {

std::vector<uint8_t> &DejaVu() {
  // The file is read once and kept for the whole run. Cases that change bytes work on a copy.
  static std::vector<uint8_t> bytes = ts::ReadFile(kDejaVuSans);
  return bytes;
}

/* A memory font whose reads fail on demand. */
class FlakyFont : public vnGRAMSfntFont {
 public:
  FlakyFont(uint32_t n, const void *d) : vnGRAMSfntFont(n, d, false, kvnFontFormat_TrueType) {}
  void *ReadDataSelf(uint32_t offset, uint32_t length, void *dst) override {
    // While fail is set, every read throws kvnErrOS with parameter 5 before any data is read.
    if (fail) vnThrowError(kvnErrOS, 5);
    return vnGRAMSfntFont::ReadDataSelf(offset, length, dst);
  }
  bool fail = false;
};

/* A registry holding DejaVu Sans for each test. */
class OutlineContext : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clearing the list first means every test starts with only the fixture font.
    vnGFontList::Terminate();
    fontID = vnGFontList::AddMemoryFont((uint32_t)DejaVu().size(), DejaVu().data(), false, 0);
    ASSERT_EQ(FT_Init_FreeType(&ft), 0);
    ASSERT_EQ(FT_New_Memory_Face(ft, DejaVu().data(), (FT_Long)DejaVu().size(), 0, &face), 0);
  }
  void TearDown() override {
    FT_Done_Face(face);
    FT_Done_FreeType(ft);
    vnGFontList::Terminate();
  }
  // Builds a scaler record with a 16.16 size, flags and encoding, wraps it in a strike descriptor
  // and creates the context from that. An id of 0 selects the fixture font.
  vnGScalerContext *Make(vnFixed size, uint16_t flags, uint16_t encoding = 1, uint32_t id = 0) {
    vnGScalerRecord rec = PlainRecord(id ? id : fontID, size, flags);
    rec.fEncoding = encoding;
    DescHolder d(MakeStrikeDesc(vnGScalerContextT2K::Create, rec));
    return vnGScalerContextT2K::Create(d.d);
  }
  uint32_t fontID = 0;
  FT_Library ft = nullptr;
  FT_Face face = nullptr;
};

int CountContours(const vnPath &p) {
  vnPath::Iter it(&p, false);
  int n = 0;
  while (it.NextContour(nullptr)) n++;
  return n;
}

}  // namespace

TEST_F(OutlineContext, GlyphOfSixteenPixelsMatchesFreeTypeInGreyAndMono) {
  // 16 * 64 in 26.6 at 72 dpi is 16 pixels, the same as the 16 << 16 size given to Make.
  FT_Set_Char_Size(face, 0, 16 * 64, 72, 72);
  for (bool aa : {true, false}) {
    vnGScalerContext *ctx = Make(16 << 16, aa ? kScalerFlag_AntiAlias : 0);
    EXPECT_EQ(ctx->GetMaskFormat(), aa ? kMaskFormat_A8 : kMaskFormat_Bit);
    vnGGlyph g{};
    g.fCharCode = 'g';
    ctx->ComputeGlyphMetrics(&g);
    // Filling with 0xCD makes any byte the renderer skips show up in the row comparison.
    std::vector<uint8_t> image(g.fRowBytes * g.fHeight, 0xCD);
    ctx->RenderGlyphImage(&g, image.data());
    ASSERT_EQ(FT_Load_Char(face, 'g', FT_LOAD_NO_BITMAP | (aa ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO)), 0);
    ASSERT_EQ(FT_Render_Glyph(face->glyph, aa ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO), 0);
    const FT_Bitmap &b = face->glyph->bitmap;
    EXPECT_EQ(g.fWidth, b.width);
    EXPECT_EQ(g.fHeight, b.rows);
    // The context gives left and top in 16.16 with y pointing down, so top is the negated
    // bitmap_top. The 26.6 advance shifted left by 10 becomes 16.16.
    EXPECT_EQ(g.fLeft, face->glyph->bitmap_left << 16);
    EXPECT_EQ(g.fTop, -face->glyph->bitmap_top << 16);
    EXPECT_EQ(g.fAdvanceX, (vnFixed)(face->glyph->advance.x << 10));
    EXPECT_EQ(g.fAdvanceY, 0);
    uint32_t used = aa ? b.width : (b.width + 7) / 8;
    EXPECT_EQ(g.fRowBytes, used);
    // Rows are compared separately because FreeType's pitch can differ from fRowBytes, and only
    // the used bytes are compared.
    for (uint32_t y = 0; y < b.rows; y++)
      EXPECT_EQ(std::memcmp(image.data() + y * g.fRowBytes, b.buffer + y * b.pitch, used), 0) << "row " << y;
    delete ctx;
  }
}

TEST_F(OutlineContext, SpaceHasNoImageButAnAdvanceAndLinearAdvanceCounts) {
  vnGScalerContext *ctx = Make(16 << 16, kScalerFlag_AntiAlias | kScalerFlag_LinearAdvance);
  vnGGlyph g{};
  g.fCharCode = ' ';
  ctx->ComputeGlyphMetrics(&g);
  EXPECT_EQ(g.fWidth, 0);
  EXPECT_EQ(g.fHeight, 0);
  EXPECT_EQ(g.fLeft, 0);
  EXPECT_EQ(g.fTop, 0);
  EXPECT_EQ(g.fRowBytes, 0u);
  /* the unhinted advance of the space: 651 units of 2048 at 16 px */
  FT_Load_Char(face, ' ', FT_LOAD_NO_SCALE);
  // With LinearAdvance the advance is the unhinted width in font units times the size over
  // units-per-em. It is allowed 2 units of error.
  EXPECT_NEAR(g.fAdvanceX, (double)face->glyph->advance.x * 16 * 65536 / 2048, 2.0);
  delete ctx;
}

TEST_F(OutlineContext, OutlinesFontMetricsAndContours) {
  vnGScalerContext *ctx = Make(16 << 16, kScalerFlag_AntiAlias);
  vnGGlyph g{};
  g.fCharCode = 'O';
  vnPath p;
  ctx->ComputeGlyphPath(&g, &p);
  // 'O' has an outer and an inner contour.
  EXPECT_EQ(CountContours(p), 2);
  vnRect r;
  p.ComputeBounds(&r, false);
  EXPECT_LT(r.fTop, -(10 << 16)); /* above the baseline: y points down */
  EXPECT_GT(r.fBottom, -(1 << 16));
  vnPoint ascent, descent, baseline;
  ctx->ComputeFontMetrics(&ascent, &descent, &baseline);
  EXPECT_EQ(ascent.fX, 0);
  EXPECT_LT(ascent.fY, -(14 << 16));
  EXPECT_GT(descent.fY, 3 << 16);
  EXPECT_EQ(baseline.fX, 0x40000000);
  EXPECT_EQ(baseline.fY, 0);
  delete ctx;
}

// The two sizes of the same font share one entry, which holds two references.
TEST_F(OutlineContext, TwoSizesShareOneEntryThatGoesWithThem) {
  int32_t before = T2KEntry::CountEntries();
  ASSERT_EQ(before, 0); /* no context outlives its case */
  vnGScalerContext *a = Make(16 << 16, kScalerFlag_AntiAlias);
  vnGScalerContext *b = Make(30 << 16, kScalerFlag_AntiAlias);
  EXPECT_EQ(T2KEntry::CountEntries(), before + 1);
  T2KEntry *e = static_cast<vnGScalerContextT2K *>(a)->GetEntry();
  EXPECT_EQ(static_cast<vnGScalerContextT2K *>(b)->GetEntry(), e);
  EXPECT_EQ(e->GetRefCnt(), 2);
  /* requests alternate between sizes on the shared engine */
  vnGGlyph ga{}, gb{};
  ga.fCharCode = gb.fCharCode = 'H';
  a->ComputeGlyphMetrics(&ga);
  b->ComputeGlyphMetrics(&gb);
  // At 30 px 'H' is taller than at 16, so each context uses its own size on the shared entry.
  EXPECT_GT(gb.fHeight, ga.fHeight);
  // The font cannot be removed while contexts hold it. Once both are deleted the entry goes, the
  // access count is 0 and removal succeeds.
  EXPECT_FALSE(vnGFontList::RemoveFont(fontID)); /* still in use */
  delete a;
  delete b;
  EXPECT_EQ(T2KEntry::CountEntries(), 0);
  EXPECT_EQ(vnGFontList::FindByID(fontID)->GetAccessCount(), 0);
  EXPECT_TRUE(vnGFontList::RemoveFont(fontID));
}

TEST_F(OutlineContext, KerningOfAVMovesTheSecondGlyph) {
  vnGScalerContext *ctx = Make(16 << 16, kScalerFlag_AntiAlias);
  ASSERT_TRUE(ctx->DoesKerning());
  FT_Vector kv;
  ASSERT_EQ(FT_Get_Kerning(face, FT_Get_Char_Index(face, 'A'), FT_Get_Char_Index(face, 'V'), FT_KERNING_UNSCALED,
                           &kv),
            0);
  ASSERT_LT(kv.x, 0);
  // The kerning in font units is scaled to 16.16 pixels at 16 px.
  vnFixed k = (vnFixed)((int64_t)kv.x * (16 << 16) / face->units_per_EM);
  uint16_t codes[2] = {'A', 'V'};
  vnGGlyph glyphs[2] = {};
  vnPoint pos[3] = {};
  ctx->ComputeKerning(2, codes, glyphs, pos);
  EXPECT_EQ(pos[0].fX, 0);
  // The kerning is split across two slots: pos[1] gets k >> 1 and pos[2] gets the rest, so they
  // always add up to k. For k = -7 that is -4 and -3. The second glyph's fLeft is moved by the
  // first half.
  EXPECT_EQ(pos[1].fX, k >> 1);
  EXPECT_EQ(pos[2].fX, k - (k >> 1));
  EXPECT_EQ(glyphs[1].fLeft, k >> 1);
  EXPECT_EQ(glyphs[0].fLeft, 0);
  /* a first pair without kerning moves only the later glyphs */
  uint16_t three[3] = {'x', 'A', 'V'};
  vnPoint pos3[4] = {};
  // With no kerning between 'x' and 'A', pos3[1] stays 0 and the A-V split moves down one slot. A
  // null glyph array is accepted.
  ctx->ComputeKerning(3, three, nullptr, pos3);
  EXPECT_EQ(pos3[1].fX, 0);
  EXPECT_EQ(pos3[2].fX, k >> 1);
  EXPECT_EQ(pos3[3].fX, k - (k >> 1));
  ReportLines lines;
  EXPECT_EQ(ThrownBy([&] { ctx->ComputeKerning(1, codes, nullptr, pos); }), (vnException{1, 0}));
  EXPECT_TRUE(lines.Saw("count should be > 1"));
  delete ctx;
}

TEST_F(OutlineContext, ReadErrorsBecomeOsErrorsAndTheEntryReopens) {
  FlakyFont *flaky = new FlakyFont((uint32_t)DejaVu().size(), DejaVu().data());
  // The font is appended to the list directly, so the context can find it by its ID.
  vnGFontList::Get()->fFonts.Append(flaky);
  vnGScalerContext *ctx = Make(16 << 16, kScalerFlag_AntiAlias, 1, flaky->GetFontID());
  T2KEntry *e = static_cast<vnGScalerContextT2K *>(ctx)->GetEntry();
  flaky->fail = true;
  vnGGlyph g{};
  // This glyph has not been read yet, so the next metrics call must read the font and meet the
  // injected failure.
  g.fCharCode = 0x416; /* a glyph not read yet */
  vnException ex = ThrownBy([&] { ctx->ComputeGlyphMetrics(&g); });
  // The read failure surfaces as code 8 with kFE_ErrRead, closes the entry and drops its access
  // count to 0. The next call after fail is cleared reopens it.
  EXPECT_EQ(ex.fCode, 8);
  EXPECT_EQ(ex.fParam, kFE_ErrRead);
  EXPECT_FALSE(e->IsOpen());
  EXPECT_EQ(flaky->GetAccessCount(), 0);
  flaky->fail = false;
  ctx->ComputeGlyphMetrics(&g);
  EXPECT_TRUE(e->IsOpen());
  EXPECT_GT(g.fWidth, 0);
  delete ctx;
}

TEST_F(OutlineContext, UnicodeOnAByteCmapConvertsCharacters) {
  /* DejaVu with its Unicode character maps renamed to platform 9 */
  std::vector<uint8_t> bytes = DejaVu();
  uint32_t cmapLen = 0;
  uint32_t cmap = vnSfnt::FindTable(bytes.data(), Tag("cmap"), &cmapLen);
  // The number of encoding records is read big-endian at offset 2 of the cmap table, and each
  // record is 8 bytes.
  uint32_t n = (bytes[cmap + 2] << 8) | bytes[cmap + 3];
  for (uint32_t i = 0; i < n; i++) {
    uint8_t *rec = &bytes[cmap + 4 + 8 * i];
    // The platform ID is big-endian, and its low byte is the one that holds 0 or 3 here.
    if (rec[1] == 0 || rec[1] == 3) rec[1] = 9;
  }
  uint32_t id = vnGFontList::AddMemoryFont((uint32_t)bytes.size(), bytes.data(), false, 0);
  // Encoding 2 on this font turns on character conversion, and the test expects 0x0141 and 'A' to
  // get identical metrics.
  vnGScalerContext *ctx = Make(16 << 16, kScalerFlag_AntiAlias, 2, id);
  T2KEntry *e = static_cast<vnGScalerContextT2K *>(ctx)->GetEntry();
  EXPECT_EQ(e->fConvertChars, 1);
  EXPECT_EQ(e->CharToGlyph(0x0141), 0x41u);
  vnGGlyph a{}, l{};
  a.fCharCode = 'A';
  l.fCharCode = 0x0141;
  ctx->ComputeGlyphMetrics(&a);
  ctx->ComputeGlyphMetrics(&l);
  EXPECT_EQ(a.fAdvanceX, l.fAdvanceX);
  EXPECT_EQ(a.fWidth, l.fWidth);
  delete ctx;
}

TEST_F(OutlineContext, MemoryFormatTypeOneAndMissingRecords) {
  uint32_t sft = vnGFontList::AddMemoryFont((uint32_t)DejaVu().size(), DejaVu().data(), false,
                                            kvnFontFormat_MemorySfnt);
  // With flags 0 the mask is 1 bit per pixel, so each row takes (width + 7) / 8 bytes.
  vnGScalerContext *ctx = Make(12 << 16, 0, 0, sft);
  EXPECT_NE(static_cast<vnGScalerContextT2K *>(ctx)->GetEntry()->fBuffer, nullptr);
  vnGGlyph g{};
  g.fCharCode = 'a';
  ctx->ComputeGlyphMetrics(&g);
  EXPECT_EQ(g.fRowBytes, (uint32_t)(g.fWidth + 7) / 8);
  std::vector<uint8_t> image(g.fRowBytes * g.fHeight);
  ctx->RenderGlyphImage(&g, image.data());
  delete ctx;
  uint32_t t1 = vnGFontList::AddMemoryFont((uint32_t)DejaVu().size(), DejaVu().data(), false,
                                           kvnFontFormat_Type1);
  ReportLines lines;
  int32_t before = T2KEntry::CountEntries();
  std::string text;
  try {
    // Type 1 fonts throw a plain C string. No entry is left behind and the access count returns to
    // 0.
    Make(12 << 16, 0, 0, t1);
  } catch (const char *t) {
    text = t;
  }
  EXPECT_EQ(text, "unimplemented type-1 support for this platform");
  EXPECT_EQ(T2KEntry::CountEntries(), before);
  EXPECT_EQ(vnGFontList::FindByID(t1)->GetAccessCount(), 0);
  uint32_t len = 4;
  vnDescriptor *d = vnDescriptor::CreateFor(1, &len);
  std::memset(vnDescriptor::AddRecord(d, kRecord_Rasterizer, 4), 0, 4);
  // A descriptor holding only a rasterizer record fails the assert for the missing scaler record.
  EXPECT_EQ(ThrownBy([&] { vnGScalerContextT2K::Create(d); }), (vnException{1, 0}));
  EXPECT_TRUE(lines.Saw("need kRecord_FontScalerDesc"));
  vnDescriptor::Delete(d);
  EXPECT_EQ(vnGScalerContext::GetDefaultCreateProc(0), &vnGScalerContextT2K::Create);
}

/* Seeded mutations of the tables the engine reads for glyphs (directory,
** head, hhea, maxp, loca, glyf of the glyphs asked, cmap): each either
** renders or fails with a clear error. */
TEST_F(OutlineContext, MutatedFontsRenderOrFailCleanly) {
  std::vector<uint8_t> orig = DejaVu();
  std::vector<uint8_t> bytes = orig;
  uint32_t id = vnGFontList::AddMemoryFont((uint32_t)bytes.size(), bytes.data(), false, 0);
  // The zones are the 12-byte header plus 22 table records of 16 bytes, the first 512 bytes of
  // each listed table, and the first 4096 bytes of glyf.
  std::vector<std::pair<uint32_t, uint32_t>> zones = {{0, 12 + 16 * 22}};
  for (const char *t : {"head", "hhea", "maxp", "cmap", "loca", "kern"}) {
    uint32_t len = 0, off = vnSfnt::FindTable(orig.data(), Tag(t), &len);
    zones.push_back({off, len < 512 ? len : 512});
  }
  uint32_t glyfLen = 0, glyf = vnSfnt::FindTable(orig.data(), Tag("glyf"), &glyfLen);
  zones.push_back({glyf, 4096});
  ts::Random rnd(7);
  ReportLines quiet;
  int rendered = 0, failed = 0;
  for (int round = 0; round < 300; round++) {
    std::vector<uint32_t> spots;
    for (int i = 0, n = (int)rnd.Range(1, 6); i < n; i++) {
      const auto &z = zones[(size_t)rnd.Range(0, (int64_t)zones.size() - 1)];
      uint32_t at = z.first + (uint32_t)rnd.Range(0, z.second - 1);
      spots.push_back(at);
      // Each round changes a few random bytes, and the loop end puts them back, so every round
      // starts from the original font.
      bytes[at] = (uint8_t)rnd.U32();
    }
    vnGScalerContext *ctx = nullptr;
    try {
      ctx = Make(16 << 16, rnd.Bool() ? kScalerFlag_AntiAlias : 0, 1, id);
      for (uint16_t c : {(uint16_t)'!', (uint16_t)'A', (uint16_t)'g', (uint16_t)0x416}) {
        vnGGlyph g{};
        g.fCharCode = c;
        ctx->ComputeGlyphMetrics(&g);
        // The extra byte keeps the buffer non-empty when the glyph has no image.
        std::vector<uint8_t> image((size_t)g.fRowBytes * g.fHeight + 1);
        ctx->RenderGlyphImage(&g, image.data());
        vnPath p;
        ctx->ComputeGlyphPath(&g, &p);
      }
      rendered++;
    } catch (const vnException &) {
      failed++;
    } catch (const char *) {
      failed++;
    }
    delete ctx;
    for (uint32_t at : spots) bytes[at] = orig[at];
  }
  EXPECT_EQ(rendered + failed, 300);
  // No entry may remain after 300 rounds, whether each round rendered or failed.
  EXPECT_EQ(T2KEntry::CountEntries(), 0);
}

}  // namespace vnoutlinecontext_test
