/*
** Shared by the text tests: DejaVu Sans (Debian fonts-dejavu-core) in a
** fresh font registry with an empty glyph cache, put back empty at the
** end, and a FreeType face over the same bytes for reference values.
*/
#ifndef VNTEXT_FIXTURES_H
#define VNTEXT_FIXTURES_H

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "testsupport/testsupport.h"
#include "vnfontregistry.h"
#include "vngglyphcache.h"

namespace vntext_fixtures {

inline std::vector<uint8_t> &DejaVuSansBytes() {
  static std::vector<uint8_t> bytes = ts::ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  return bytes;
}

/* DejaVu Sans registered alone; the glyph cache is purged before and
** after, so no strike outlives the test. */
class DejaVuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PurgeGlyphCache();
    vnGFontList::Terminate();
    std::vector<uint8_t> &b = DejaVuSansBytes();
    ASSERT_FALSE(b.empty());
    fontID = vnGFontList::AddMemoryFont((uint32_t)b.size(), b.data(), false, 0);
    savedBytes = vnGGlyphCache::GetByteCount();
    ASSERT_EQ(FT_Init_FreeType(&ft), 0);
    ASSERT_EQ(FT_New_Memory_Face(ft, b.data(), (FT_Long)b.size(), 0, &face), 0);
  }
  void TearDown() override {
    if (face) FT_Done_Face(face);
    if (ft) FT_Done_FreeType(ft);
    PurgeGlyphCache();
    vnGGlyphCache::SetByteCount(savedBytes);
    vnGFontList::Terminate();
  }
  /* Advance of a character in 16.16 at size pixels, hinted as the
  ** library's scaler renders (grid fitted, default target). */
  int32_t FTAdvance(uint32_t ch, int size, bool linear = false) {
    FT_Set_Char_Size(face, 0, size * 64, 72, 72);
    EXPECT_EQ(FT_Load_Char(face, ch, linear ? (FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) : FT_LOAD_NO_BITMAP), 0);
    return linear ? (int32_t)face->glyph->linearHoriAdvance : (int32_t)(face->glyph->advance.x * 1024);
  }
  uint32_t fontID = 0;
  int32_t savedBytes = 0;
  FT_Library ft = nullptr;
  FT_Face face = nullptr;
};

}  // namespace vntext_fixtures

#endif
