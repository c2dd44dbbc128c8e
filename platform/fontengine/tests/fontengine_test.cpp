/*
 * Tests the font engine's C interface on a DejaVu Sans file, using FreeType as the reference. One
 * test renders 'g' at 16 pixels in grey and mono and compares its box, origin, advance and bits
 * with FreeType's bitmap. The others check an outline, kerning and unit scaling, read failures
 * through a callback stream, and a memory stream given bad arguments. OpenEngine creates the
 * library, stream, sfnt and scaler in that order, and Engine deletes them in reverse. Client
 * supplies the bytes that the engine's read callback copies out.
 */
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "fontengine/fontengine.h"
#include "testsupport/testsupport.h"

namespace fontengine_test {

namespace {

const char *kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct Client {
  std::vector<uint8_t> bytes;
  int failAfter = -1; /* reads allowed before failing; -1 never */
  bool throwInstead = false;
  int reads = 0;
};

// The read callback: 0 is success and anything else a failure. Once reads reaches failAfter, every
// call fails, either answering 1 or throwing. The uint64_t sum keeps the range check from
// wrapping: offset 0xFFFFFFF0 plus count 0x20 would come to 0x10 in 32 bits.
int ReadBytes(void *client, void *dst, uint32_t offset, uint32_t count) {
  Client *c = (Client *)client;
  if (c->failAfter >= 0 && c->reads >= c->failAfter) {
    if (c->throwInstead) throw std::runtime_error("read failed");
    return 1;
  }
  // Counted before the range check, so a call past the end also counts toward failAfter.
  c->reads++;
  if ((uint64_t)offset + count > c->bytes.size()) return 1;
  std::memcpy(dst, c->bytes.data() + offset, count);
  return 0;
}

struct Engine {
  fe_Library *lib = nullptr;
  fe_Stream *stream = nullptr;
  fe_Sfnt *sfnt = nullptr;
  fe_Scaler *scaler = nullptr;
  // Deletes in reverse order of creation, because a stream still held by an sfnt is refused with
  // kFE_ErrBadArg. If OpenEngine stopped early, the later members are still null when they are
  // passed here.
  ~Engine() {
    int err;
    fe_DeleteScaler(scaler, &err);
    fe_DeleteSfnt(sfnt, &err);
    fe_DeleteStream(stream, &err);
    fe_DeleteLibrary(lib, &err);
  }
};

// An ASSERT failing here only returns from this helper, so the calling test carries on with the
// members that were not set.
void OpenEngine(Engine &e, Client &c) {
  int err = -1;
  e.lib = fe_NewLibrary(&err);
  ASSERT_EQ(err, 0);
  e.stream = fe_NewCallbackStream(e.lib, &c, ReadBytes, (uint32_t)c.bytes.size(), &err);
  ASSERT_EQ(err, 0);
  e.sfnt = fe_NewSfnt(e.lib, kFE_FontTrueType, e.stream, 0x10000, &err);
  ASSERT_EQ(err, 0);
  e.scaler = fe_NewScaler(e.lib, e.sfnt, &err);
  ASSERT_EQ(err, 0);
}

}  // namespace

TEST(FontEngine, GlyphOfSixteenPixelsEqualsFreeTypeInGreyAndMono) {
  Client c;
  c.bytes = ts::ReadFile(kSans);
  Engine e;
  OpenEngine(e, c);
  ASSERT_TRUE(fe_SetCmap(e.sfnt, 3, 1));
  FT_Library ft;
  ASSERT_EQ(FT_Init_FreeType(&ft), 0);
  FT_Face face;
  ASSERT_EQ(FT_New_Face(ft, kSans, 0, &face), 0);
  FT_Set_Char_Size(face, 0, 16 * 64, 72, 72);
  // The identity matrix in 16.16 fixed point, where 0x10000 is 1.0.
  const int32_t ident[4] = {0x10000, 0, 0, 0x10000};
  for (int grey : {kFE_Grey, kFE_Mono}) {
    int err = -1;
    fe_LineMetrics lm;
    fe_NewTransformation(e.scaler, 16 << 16, ident, &lm, &err);
    ASSERT_EQ(err, 0);
    EXPECT_GT(lm.ascender[1], 0);
    EXPECT_LT(lm.descender[1], 0);
    EXPECT_EQ(lm.horizontal[0], 0x10000);
    // This box is kept in locals so that both flag sets are checked against the same FreeType
    // bitmap.
    const fe_Glyph *m = fe_RenderGlyph(e.scaler, 'g', grey, kFE_GridFit | 0x22, &err);
    ASSERT_EQ(err, 0);
    uint32_t w = m->width, h = m->height;
    int32_t left = m->left, top = m->top;
    const fe_Glyph *g = fe_RenderGlyph(e.scaler, 'g', grey, kFE_GridFit | kFE_ScanConvert, &err);
    ASSERT_EQ(err, 0);
    int32_t target = grey == kFE_Mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL;
    ASSERT_EQ(FT_Load_Char(face, 'g', FT_LOAD_NO_BITMAP | target), 0);
    ASSERT_EQ(FT_Render_Glyph(face->glyph, grey == kFE_Mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL), 0);
    FT_Bitmap &b = face->glyph->bitmap;
    EXPECT_EQ(w, b.width);
    EXPECT_EQ(h, b.rows);
    EXPECT_EQ(g->width, b.width);
    EXPECT_EQ(g->height, b.rows);
    // The engine's origin is in 26.6 units, so a bitmap_left of 1 is expected as 64.
    EXPECT_EQ(left, face->glyph->bitmap_left * 64);
    EXPECT_EQ(top, face->glyph->bitmap_top * 64);
    // A 26.6 advance times 1024 gives 16.16: 9 pixels is 576, which becomes 589824, or 9 << 16.
    EXPECT_EQ(g->advanceX, (int32_t)face->glyph->advance.x * 1024);
    // Asserted first so that the memcmp covers the same rows * pitch bytes in both buffers.
    ASSERT_EQ(g->rowBytes, (uint32_t)b.pitch);
    EXPECT_EQ(std::memcmp(g->bits, b.buffer, b.rows * b.pitch), 0);
    fe_PurgeMemory(e.scaler, &err);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(ft);
}

TEST(FontEngine, OutlineKerningAndUnits) {
  Client c;
  c.bytes = ts::ReadFile(kSans);
  Engine e;
  OpenEngine(e, c);
  int err;
  const int32_t ident[4] = {0x10000, 0, 0, 0x10000};
  fe_NewTransformation(e.scaler, 16 << 16, ident, nullptr, &err);
  const fe_Glyph *g = fe_RenderGlyph(e.scaler, 'O', kFE_Grey, kFE_GridFit | kFE_ReturnOutline, &err);
  ASSERT_EQ(err, 0);
  EXPECT_EQ(g->contourCount, 2);
  // The contours' point ranges follow each other with no gap.
  EXPECT_EQ(g->startPoint[1], g->endPoint[0] + 1);
  EXPECT_TRUE(fe_HasKerning(e.sfnt));
  uint32_t codes[2] = {'A', 'V'};
  int32_t kerns[2];
  // The test expects 0 in the first entry and the negative A–V adjustment in the second.
  fe_KernRun(e.scaler, 2, codes, kerns);
  EXPECT_EQ(kerns[0], 0);
  EXPECT_LT(kerns[1], 0);
  int32_t v[2];
  // Under the identity transform, one em in font units maps to 16 pixels with no vertical part.
  fe_UnitsToDevice(e.scaler, fe_UnitsPerEm(e.sfnt), v);
  EXPECT_EQ(v[0], 16 << 16);
  EXPECT_EQ(v[1], 0);
}

TEST(FontEngine, FailingOrThrowingReadsBecomeErrors) {
  for (bool throwIt : {false, true}) {
    Client c;
    c.bytes = ts::ReadFile(kSans);
    // 0 makes the very first read fail, so opening the sfnt fails. The throwing pass checks that
    // an exception from the callback comes back as an error code.
    c.failAfter = 0;
    c.throwInstead = throwIt;
    int err = 0;
    fe_Library *lib = fe_NewLibrary(&err);
    fe_Stream *s = fe_NewCallbackStream(lib, &c, ReadBytes, (uint32_t)c.bytes.size(), &err);
    EXPECT_EQ(fe_NewSfnt(lib, kFE_FontTrueType, s, 0x10000, &err), nullptr);
    EXPECT_NE(err, 0);
    fe_DeleteStream(s, &err);
    EXPECT_EQ(err, 0);
    fe_DeleteLibrary(lib, &err);
  }
  /* reads that fail once the font is open fail the glyph request */
  Client c;
  c.bytes = ts::ReadFile(kSans);
  Engine e;
  OpenEngine(e, c);
  int err;
  const int32_t ident[4] = {0x10000, 0, 0, 0x10000};
  fe_NewTransformation(e.scaler, 16 << 16, ident, nullptr, &err);
  // Reads made while opening succeed; every read from here on throws.
  c.failAfter = c.reads;
  c.throwInstead = true;
  EXPECT_EQ(fe_RenderGlyph(e.scaler, 'W', kFE_Grey, kFE_GridFit | kFE_ScanConvert, &err), nullptr);
  EXPECT_EQ(err, kFE_ErrRead);
}

TEST(FontEngine, MemoryStreamAndBadArguments) {
  std::vector<uint8_t> bytes = ts::ReadFile(kSans);
  int err;
  fe_Library *lib = fe_NewLibrary(&err);
  fe_Stream *s = fe_NewMemoryStream(lib, bytes.data(), (uint32_t)bytes.size(), &err);
  fe_Sfnt *sfnt = fe_NewSfnt(lib, kFE_FontMemory, s, 0x18000, &err);
  ASSERT_EQ(err, 0);
  fe_DeleteStream(s, &err);
  EXPECT_EQ(err, kFE_ErrBadArg); /* still used by the sfnt */
  fe_Scaler *sc = fe_NewScaler(lib, sfnt, &err);
  EXPECT_EQ(fe_RenderGlyph(sc, 'a', kFE_Grey, 0x22, &err), nullptr);
  EXPECT_EQ(err, kFE_ErrNoGlyph);
  const int32_t ident[4] = {0x10000, 0, 0, 0x10000};
  // A size of 0 is refused.
  fe_NewTransformation(sc, 0, ident, nullptr, &err);
  EXPECT_EQ(err, kFE_ErrBadArg);
  fe_NewTransformation(sc, 16 << 16, ident, nullptr, &err);
  const fe_Glyph *g = fe_RenderGlyph(sc, 'l', kFE_Grey, kFE_GridFit | 0x22, &err);
  ASSERT_EQ(err, 0);
  EXPECT_GT(g->width, 0u);
  fe_DeleteScaler(sc, &err);
  fe_DeleteSfnt(sfnt, &err);
  // Once the sfnt is deleted, the stream is no longer held and deletes with 0.
  fe_DeleteStream(s, &err);
  EXPECT_EQ(err, 0);
  fe_DeleteLibrary(lib, &err);
  // A hundred bytes of 7 are not a font, so fe_NewSfnt answers null with a nonzero err.
  std::vector<uint8_t> junk(100, 7);
  lib = fe_NewLibrary(&err);
  s = fe_NewMemoryStream(lib, junk.data(), 100, &err);
  EXPECT_EQ(fe_NewSfnt(lib, kFE_FontMemory, s, 0x10000, &err), nullptr);
  EXPECT_NE(err, 0);
  fe_DeleteStream(s, &err);
  fe_DeleteLibrary(lib, &err);
}

}  // namespace fontengine_test
