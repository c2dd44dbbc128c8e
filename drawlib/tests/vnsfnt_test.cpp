/*
 * Tests the sfnt table reader by building small directories, cmap subtables and name tables with
 * the fixture helpers, then checking the offsets, glyph ids and strings that vnSfnt returns.
 * Character mapping is tested in formats 0, 2, 4 and 6, including truncated and corrupted
 * subtables that must map to 0 instead of being read past their end. A real font, DejaVu Sans, is
 * checked against FreeType for every BMP code point. Ten thousand seeded random byte mutations of
 * that font must read without faults. The last tests check that a small generated TrueType font
 * loads in FreeType, and write it in several forms as fuzz seeds.
 */
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>

#include <gtest/gtest.h>

#include "testsupport/testsupport.h"
#include "vnfont.h"
#include "vnsfnt.h"
#include "vnsfnt_fixtures.h"
#include "vntest_util.h"

namespace vnsfnt_test {

namespace {

// Passes the subtable's whole size as the available byte count, so only the subtable's own length
// fields limit the lookup.
uint16_t Map(const Bytes &sub, uint32_t code) { return vnSfnt::MapChar(sub.data(), (uint32_t)sub.size(), code); }

// Text length goes to MapChars in bytes, twice the code count, with the unicode flag set. The
// output starts filled with 0xEEEE so an unwritten slot stands out. A zero return clears the
// result, so a failed mapping compares equal to an empty vector.
std::vector<uint16_t> Map16(const Bytes &sub, std::vector<uint16_t> text) {
  std::vector<uint16_t> out(text.size(), 0xEEEE);
  int32_t n = vnSfnt::MapChars(sub.data(), (uint32_t)sub.size(), text.data(), (uint32_t)text.size() * 2, true,
                               out.data());
  if (n == 0) out.clear();
  return out;
}

}  // namespace

// The 12-byte header plus two 16-byte entries puts the first table at 44. The 10 cmap bytes take
// 12 there, so the name table starts at 12 + 32 + 12 = 56.
TEST(SfntDirectory, FindTableAndEndOffset) {
  Bytes font = MakeSfnt({{"cmap", Bytes(10, 1)}, {"name", Bytes(6, 2)}});
  // len starts at 99 to show that FindTable overwrites it, including with 0 when the tag is
  // absent.
  uint32_t len = 99;
  EXPECT_EQ(vnSfnt::FindTable(font.data(), Tag("name"), &len), 12u + 32 + 12);
  EXPECT_EQ(len, 6u);
  EXPECT_EQ(vnSfnt::FindTable(font.data(), Tag("glyf"), &len), 0u);
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(vnSfnt::FindTable(font.data(), Tag("glyf"), nullptr), 0u);
  // The end offset is the end of the last table's data, unpadded: 56 + 6 = 62.
  EXPECT_EQ(vnSfnt::FontEndOffset(font.data()), 12u + 32 + 12 + 6);
}

// The second entry starts at 12 + 16; its offset field is 8 bytes in and its length field 12 bytes
// in, so +14 is the low half of the length. An offset of 0xFFFFFFF0 plus 0x20 passes 2^32, so that
// entry is ignored and the end is the cmap's, 44 + 10 = 54.
TEST(SfntDirectory, EndOffsetBeyondThirtyTwoBitsDoesNotCount) {
  Bytes font = MakeSfnt({{"cmap", Bytes(10, 1)}, {"name", Bytes(6, 2)}});
  /* the name entry: offset 0xFFFFFFF0, length 0x20 */
  Set16(font, 12 + 16 + 8, 0xFFFF);
  Set16(font, 12 + 16 + 10, 0xFFF0);
  Set16(font, 12 + 16 + 14, 0x20);
  ReportLines lines;
  EXPECT_EQ(vnSfnt::FontEndOffset(font.data()), 12u + 32 + 10);
  EXPECT_TRUE(lines.Saw("bad sfnt table"));
}

// kAny takes the first platform-3 record whatever its encoding. avail counts the bytes from the
// subtable to the table's end: a format 6 header of 10 bytes plus one 2-byte glyph gives 12.
TEST(SfntCmap, FindSubtableByPlatformAndAnyEncoding) {
  Bytes cmap = MakeCmap({{1, 0, MakeFormat0(3)}, {3, 10, MakeFormat6(0x41, {9})}});
  uint16_t enc = 0;
  uint32_t avail = 0;
  const uint8_t *sub = vnSfnt::FindCmapSubtable(cmap.data(), (uint32_t)cmap.size(), 3, vnSfnt::kAny, &enc, &avail);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(enc, 10);
  EXPECT_EQ(avail, 12u);
  // An exact encoding that no record has finds nothing, and both out pointers may be null.
  EXPECT_EQ(vnSfnt::FindCmapSubtable(cmap.data(), (uint32_t)cmap.size(), 3, 1, &enc, &avail), nullptr);
  EXPECT_NE(vnSfnt::FindCmapSubtable(cmap.data(), (uint32_t)cmap.size(), 1, 0, nullptr, nullptr), nullptr);
  /* a record pointing past the table, and a table cut inside its records */
  Bytes bad = cmap;
  // The 4-byte cmap header is followed by 8-byte records; the second record's 32-bit offset starts
  // at byte 16. Setting its high byte to 0x7F points the subtable far outside the table.
  bad[4 + 8 + 4] = 0x7F;
  EXPECT_EQ(vnSfnt::FindCmapSubtable(bad.data(), (uint32_t)bad.size(), 3, vnSfnt::kAny, &enc, &avail), nullptr);
  // 14 bytes hold the header and the first record but cut the second record short, so the
  // platform-3 record is not seen. 3 bytes do not even hold the header.
  EXPECT_EQ(vnSfnt::FindCmapSubtable(cmap.data(), 14, 3, vnSfnt::kAny, &enc, &avail), nullptr);
  EXPECT_EQ(vnSfnt::FindCmapSubtable(cmap.data(), 3, 1, 0, &enc, &avail), nullptr);
}

// By these cases, MakeFormat0(k) maps a code to (code + k) mod 256; for example, 0xFF + 1 wraps to
// 0. Codes of 0x100 or more map to 0. Format 4 segments are {start, end, idDelta, glyph array}:
// 0x20 + 100 = 0x84. In the second segment, the array entry 0 maps 0x42 to 0. Format 6 maps only
// firstCode to firstCode + count - 1.
TEST(SfntCmap, FormatsMapAsTheirLayoutsSay) {
  Bytes f0 = MakeFormat0(1);
  Bytes f2 = MakeFormat2();
  Bytes f4 = MakeFormat4({{0x20, 0x22, 100, {}}, {0x41, 0x43, 0, {7, 0, 9}}, {0xFFF0, 0xFFFF, 0x20, {}}});
  Bytes f6 = MakeFormat6(0x30, {4, 5, 6});
  struct Case {
    const Bytes *sub;
    uint32_t code;
    uint16_t glyph;
  } cases[] = {
      {&f0, 0x41, 0x42}, {&f0, 0xFF, 0x00}, {&f0, 0x100, 0},  /* format 0 */
      {&f2, 0x21, 6},    {&f2, 0x8140, 100}, {&f2, 0x8141, 101}, {&f2, 0x8142, 0}, {&f2, 0x1F, 0},
      {&f4, 0x20, 0x84}, {&f4, 0x22, 0x86},  {&f4, 0x23, 0},  {&f4, 0x41, 7},  {&f4, 0x42, 0}, {&f4, 0x43, 9},
      {&f4, 0xFFFF, 0x1F}, /* code + idDelta modulo 65536 */
      {&f6, 0x2F, 0},    {&f6, 0x30, 4},     {&f6, 0x32, 6},  {&f6, 0x33, 0},
  };
  for (const Case &c : cases) EXPECT_EQ(Map(*c.sub, c.code), c.glyph) << std::hex << c.code;
  /* no final segment: a code beyond the last endCount maps to 0 */
  Bytes short4 = MakeFormat4({{0x20, 0x22, 1, {}}});
  EXPECT_EQ(Map(short4, 0x30), 0);
}

// MapChars returns the number of characters it handled, or 0 with the output untouched. 8-bit text
// through this format 2 table gives 0, while 16-bit text maps.
TEST(SfntCmap, MapCharsCountsAndTextWidths) {
  Bytes f0 = MakeFormat0(0);
  // 0x141 is past format 0's 256 entries, so it maps to 0 but the call still succeeds.
  EXPECT_EQ(Map16(f0, {0x41, 0x141}), (std::vector<uint16_t>{0x41, 0}));
  Bytes f2 = MakeFormat2();
  uint16_t glyphs[4] = {1, 1, 1, 1};
  const char *text = "! ";
  EXPECT_EQ(vnSfnt::MapChars(f2.data(), (uint32_t)f2.size(), text, 2, false, glyphs), 0);
  EXPECT_EQ(glyphs[0], 1); /* nothing written */
  EXPECT_EQ(Map16(f2, {0x20, 0x8141}), (std::vector<uint16_t>{5, 101}));
  Bytes f6 = MakeFormat6(0x30, {4, 5});
  // With 8-bit text each byte is one code: '0' and '1' hit the format 6 range and 'x' maps to 0,
  // yet all 3 count.
  EXPECT_EQ(vnSfnt::MapChars(f6.data(), (uint32_t)f6.size(), "01x", 3, false, glyphs), 3);
  EXPECT_EQ(glyphs[0], 4);
  EXPECT_EQ(glyphs[1], 5);
  EXPECT_EQ(glyphs[2], 0);
  Bytes f1 = f6;
  // Rewriting the format field to 1 gives a format that MapChars does not handle, so it maps
  // nothing.
  Set16(f1, 0, 1);
  EXPECT_EQ(vnSfnt::MapChars(f1.data(), (uint32_t)f1.size(), "01", 2, false, glyphs), 0);
  ReportLines lines;
  // A null subtable and an odd byte count of 16-bit text both throw vnException {1, 0} and report
  // their message.
  EXPECT_EQ(ThrownBy([&] { vnSfnt::MapChars(nullptr, 0, "a", 1, false, glyphs); }), (vnException{1, 0}));
  EXPECT_TRUE(lines.Saw("nil param"));
  EXPECT_EQ(ThrownBy([&] { vnSfnt::MapChars(f6.data(), (uint32_t)f6.size(), "abc", 3, true, glyphs); }),
            (vnException{1, 0}));
  EXPECT_TRUE(lines.Saw("odd length for unicode text"));
  /* A format 0 table of any length but 262 is broken: nothing maps. */
  Set16(f0, 2, 261);
  glyphs[0] = 77;
  EXPECT_EQ(vnSfnt::MapChars(f0.data(), (uint32_t)f0.size(), "a", 1, false, glyphs), 0);
  EXPECT_EQ(glyphs[0], 77);
}

TEST(SfntCmap, ArraysOutsideTheSubtableMapToZero) {
  Bytes f4 = MakeFormat4({{0x41, 0x43, 0, {7, 8, 9}}, {0xFFFF, 0xFFFF, 1, {}}});
  /* cut inside the glyph array: the last entries are gone */
  uint32_t cut = (uint32_t)f4.size() - 2;
  EXPECT_EQ(vnSfnt::MapChar(f4.data(), cut, 0x42), 8);
  EXPECT_EQ(vnSfnt::MapChar(f4.data(), cut, 0x43), 0);
  /* a huge idRangeOffset */
  Bytes bad = f4;
  // The format 4 header is 14 bytes, followed by endCount for 2 segments (4 bytes), 2 pad bytes,
  // startCount (4 bytes) and idDelta (4 bytes). So this offset is the first segment's
  // idRangeOffset.
  Set16(bad, 14 + 4 + 2 + 4 + 4, 0xFFFE);
  EXPECT_EQ(Map(bad, 0x41), 0);
  /* segCountX2 larger than the table */
  bad = f4;
  // Offset 6 is segCountX2; 0xFFFE claims 32767 segments.
  Set16(bad, 6, 0xFFFE);
  EXPECT_EQ(Map(bad, 0x41), 0);
  /* format 2 keys pointing beyond the subHeaders, format 6 counts beyond */
  Bytes f2 = MakeFormat2();
  // The subHeaderKeys array starts after the 6-byte header, and entry 0x81 selects the subHeader
  // for lead byte 0x81. 0xFFF8 points far past the subHeaders.
  Set16(f2, 6 + 2 * 0x81, 0xFFF8);
  EXPECT_EQ(Map(f2, 0x8140), 0);
  Bytes f6 = MakeFormat6(0x30, {4, 5});
  // entryCount at offset 8 now claims 0x7FFF glyphs. Codes whose entries really exist still map,
  // but 0x40 lies past the real bytes and maps to 0.
  Set16(f6, 8, 0x7FFF);
  EXPECT_EQ(Map(f6, 0x31), 5);
  EXPECT_EQ(Map(f6, 0x40), 0);
  // 5 bytes do not hold the 10-byte format 6 header.
  EXPECT_EQ(vnSfnt::MapChar(f6.data(), 5, 0x30), 0);
}

TEST(SfntName, FindCopyAndCompareWithTheIsoRetry) {
  // Records are {platform, encoding, language, nameID, text}, and FindName takes nameID, platform,
  // encoding, language. It returns the string's byte length and sets index.
  Bytes name = MakeName({{3, 1, 0x409, 4, std::string("\0F\0u", 4)}, {2, 0, 0, 1, "Iso Family"},
                         {1, 0, 0, 2, "Book"}});
  int32_t index = -1;
  EXPECT_EQ(vnSfnt::FindName(name.data(), (uint32_t)name.size(), 4, 1, 0, 0, &index), 0u);
  // No Macintosh record has nameID 1, so the lookup retries with platform 2 and finds "Iso Family"
  // as record 1. NameEquals below takes the same retry.
  EXPECT_EQ(vnSfnt::FindName(name.data(), (uint32_t)name.size(), 1, 1, 0, 0, &index), 10u);
  EXPECT_EQ(index, 1);
  char buf[32] = {0};
  // buf starts zeroed, so the string check holds whether or not CopyName writes a terminator.
  EXPECT_EQ(vnSfnt::CopyName(name.data(), (uint32_t)name.size(), index, buf), 10u);
  EXPECT_STREQ(buf, "Iso Family");
  EXPECT_EQ(vnSfnt::FindName(name.data(), (uint32_t)name.size(), vnSfnt::kAny, 3, vnSfnt::kAny, vnSfnt::kAny,
                             &index),
            4u);
  EXPECT_EQ(index, 0);
  EXPECT_TRUE(vnSfnt::NameEquals(name.data(), (uint32_t)name.size(), 2, 1, 0, 0, 4, "Book"));
  // The length argument must equal the stored length: 3 against the 4 bytes of "Book" does not
  // match.
  EXPECT_FALSE(vnSfnt::NameEquals(name.data(), (uint32_t)name.size(), 2, 1, 0, 0, 3, "Boo"));
  EXPECT_TRUE(vnSfnt::NameEquals(name.data(), (uint32_t)name.size(), 1, 1, 0, 0, 10, "Iso Family"));
  EXPECT_EQ(vnSfnt::CopyName(nullptr, 0, 0, buf), 0u);
  ReportLines lines;
  // With three records the valid indexes are 0 to 2, so index 3 throws and reports "bad name
  // index".
  EXPECT_EQ(ThrownBy([&] { vnSfnt::CopyName(name.data(), (uint32_t)name.size(), 3, buf); }), (vnException{1, 0}));
  EXPECT_TRUE(lines.Saw("bad name index"));
}

TEST(SfntName, StringsAndRecordsOutsideTheTableAreAbsent) {
  Bytes name = MakeName({{1, 0, 0, 1, "Bad"}, {1, 0, 0, 1, "Good"}});
  Bytes bad = name;
  // The 6-byte header is followed by 12-byte records; +10 is the first record's string offset. Its
  // string now lies outside the table, so that record is skipped and "Good" (index 1) is found.
  Set16(bad, 6 + 10, 0xFF00); /* first string offset far outside */
  int32_t index = -1;
  EXPECT_EQ(vnSfnt::FindName(bad.data(), (uint32_t)bad.size(), 1, 1, 0, 0, &index), 4u);
  EXPECT_EQ(index, 1);
  // A count of 5000 is clipped to the records that fit whole in the table.
  Set16(bad, 2, 5000); /* count beyond the table: only whole records count */
  EXPECT_EQ(vnSfnt::FindName(bad.data(), (uint32_t)bad.size(), 1, 1, 0, 0, &index), 4u);
  // The string storage offset at byte 4 moves every string outside the table, so nothing is found.
  // A 5-byte table is shorter than the 6-byte header.
  Set16(bad, 4, 0xFFFF); /* stringOffset beyond */
  EXPECT_EQ(vnSfnt::FindName(bad.data(), (uint32_t)bad.size(), 1, 1, 0, 0, &index), 0u);
  EXPECT_EQ(vnSfnt::FindName(name.data(), 5, 1, 1, 0, 0, &index), 0u);
}

/* Every BMP code point of DejaVu Sans maps through the chosen character
** map exactly as FreeType maps it. */
TEST(SfntDejaVu, CmapChoiceNameAndFormatFourAgreeWithFreeType) {
  std::vector<uint8_t> bytes = ts::ReadFile(kDejaVuSans);
  vnGRAMSfntFont font((uint32_t)bytes.size(), bytes.data(), false, kvnFontFormat_TrueType);
  // The access object is made before the first table read and lives to the end of the test.
  vnGFontAccess access(&font);
  uint16_t p = 0, e = 0;
  // FindCmap(true) picks the Windows Unicode map (3, 1), and FindCmap(false) picks the Macintosh
  // Roman map (1, 0).
  ASSERT_TRUE(font.FindCmap(true, &p, &e));
  EXPECT_EQ(p, 3);
  EXPECT_EQ(e, 1);
  ASSERT_TRUE(font.FindCmap(false, &p, &e));
  EXPECT_EQ(p, 1);
  EXPECT_EQ(e, 0);
  char family[64];
  EXPECT_EQ(font.GetName(kFontName_Family, family, sizeof family), 11u);
  EXPECT_STREQ(family, "DejaVu Sans");
  uint32_t len = 0;
  const uint8_t *cmap = font.GetTable(Tag("cmap"), nullptr, &len);
  uint32_t avail = 0;
  const uint8_t *sub = vnSfnt::FindCmapSubtable(cmap, len, 3, 1, nullptr, &avail);
  ASSERT_NE(sub, nullptr);
  // The format field is big-endian, so sub[1] is its low byte.
  EXPECT_EQ(sub[1], 4);
  FT_Library ft;
  ASSERT_EQ(FT_Init_FreeType(&ft), 0);
  FT_Face face;
  ASSERT_EQ(FT_New_Memory_Face(ft, bytes.data(), (FT_Long)bytes.size(), 0, &face), 0);
  ASSERT_EQ(FT_Select_Charmap(face, FT_ENCODING_UNICODE), 0);
  std::vector<uint16_t> text(0x10000), glyphs(0x10000);
  for (uint32_t c = 0; c < 0x10000; c++) text[c] = (uint16_t)c;
  // All 65536 code points go as 16-bit text, 0x20000 bytes, and every one must be counted.
  ASSERT_EQ(vnSfnt::MapChars(sub, avail, text.data(), 0x20000, true, glyphs.data()), 0x10000);
  int mismatches = 0, mapped = 0;
  for (uint32_t c = 0; c < 0x10000; c++) {
    uint32_t want = FT_Get_Char_Index(face, c);
    mismatches += glyphs[c] != want;
    mapped += want != 0;
  }
  EXPECT_EQ(mismatches, 0);
  // More than 3000 mapped code points rules out agreement only on glyph 0.
  EXPECT_GT(mapped, 3000);
  FT_Done_Face(face);
  FT_Done_FreeType(ft);
}

/* Seeded mutations of a real font: the directory, the cmap and the name
** table are read as absent or mapped to 0, never read out of bounds. */
TEST(SfntDejaVu, TenThousandMutationsReadSafely) {
  std::vector<uint8_t> orig = ts::ReadFile(kDejaVuSans);
  std::vector<uint8_t> bytes = orig;
  uint32_t cmapOff = vnSfnt::FindTable(orig.data(), Tag("cmap"), nullptr);
  uint32_t cmapLen = 0, nameLen = 0;
  vnSfnt::FindTable(orig.data(), Tag("cmap"), &cmapLen);
  uint32_t nameOff = vnSfnt::FindTable(orig.data(), Tag("name"), &nameLen);
  // A fixed seed makes every run mutate the same bytes.
  ts::Random rnd(20261214);
  ReportLines quiet;
  // The font reads the bytes vector in place, so each round's writes to bytes are what it sees.
  vnGRAMSfntFont font((uint32_t)bytes.size(), bytes.data(), false, kvnFontFormat_TrueType);
  for (int round = 0; round < 10000; round++) {
    /* a few bytes in the directory, the cmap or the name table */
    std::vector<uint32_t> spots;
    int n = (int)rnd.Range(1, 8);
    for (int i = 0; i < n; i++) {
      uint32_t at;
      switch (rnd.Range(0, 2)) {
        // The range covers the 12-byte header and the first 20 directory entries, at most 600
        // bytes of the cmap and 401 bytes of the name table.
        case 0: at = (uint32_t)rnd.Range(0, 12 + 16 * 20 - 1); break;
        case 1: at = cmapOff + (uint32_t)rnd.Range(0, cmapLen > 600 ? 600 : cmapLen - 1); break;
        default: at = nameOff + (uint32_t)rnd.Range(0, 400); break;
      }
      spots.push_back(at);
      bytes[at] = (uint8_t)rnd.U32();
    }
    /* a shorter font now and then */
    font.fLength = rnd.Range(0, 9) == 0 ? (uint32_t)rnd.Range(0, (int64_t)orig.size()) : (uint32_t)orig.size();
    // Only vnException is caught; any other exception, or a fault, fails the test.
    try {
      vnGFontAccess access(&font);
      uint16_t p, e;
      font.FindCmap(rnd.Bool(), &p, &e);
      char name[16];
      font.GetName((int)rnd.Range(0, 3), name, sizeof name);
      font.NameEquals(kFontName_Family, "DejaVu Sans");
      uint32_t len = 0;
      if (const uint8_t *cmap = font.GetTable(Tag("cmap"), nullptr, &len)) {
        for (uint16_t plat : {0, 1, 3}) {
          uint32_t avail = 0;
          const uint8_t *sub = vnSfnt::FindCmapSubtable(cmap, len, plat, vnSfnt::kAny, nullptr, &avail);
          if (!sub) continue;
          uint16_t codes[32], glyphs[32];
          for (auto &c : codes) c = (uint16_t)rnd.U32();
          // sizeof codes is 64 bytes, the 32 16-bit codes.
          vnSfnt::MapChars(sub, avail, codes, sizeof codes, true, glyphs);
        }
      }
    } catch (const vnException &) {
      /* a clear error (format 0 "bad length") is fine */
    }
    // Restoring each touched byte keeps mutations from piling up across rounds.
    for (uint32_t at : spots) bytes[at] = orig[at];
  }
  SUCCEED();
}

/* The small TrueType font of the fuzz seeds is a real font: FreeType
** loads it and finds the outlines of its mapped characters. */
TEST(SfntTrueType, SmallFontLoadsWithItsOutlines) {
  // Both loca forms must give 4 glyphs. 'A', 'g' and '!' must each load an outline of more than 2
  // points with a positive advance.
  for (bool longLoca : {true, false}) {
    Bytes b = MakeTrueType(longLoca);
    FT_Library ft = nullptr;
    FT_Face face = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&ft), 0);
    ASSERT_EQ(FT_New_Memory_Face(ft, b.data(), (FT_Long)b.size(), 0, &face), 0);
    EXPECT_EQ(face->num_glyphs, 4);
    // 16 * 64 is 16 points in FreeType's 26.6 fixed-point units, at 72 dpi.
    FT_Set_Char_Size(face, 0, 16 * 64, 72, 72);
    for (char c : {'A', 'g', '!'}) {
      ASSERT_EQ(FT_Load_Char(face, (FT_ULong)c, FT_LOAD_NO_BITMAP), 0) << c;
      EXPECT_GT(face->glyph->outline.n_points, 2) << c;
      EXPECT_GT(face->glyph->advance.x, 0) << c;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(ft);
  }
}

/* Seeds of drawlib/fuzz/sfnt_fuzz.cpp: the small TrueType font with each
** loca form, without the composite glyph, and cut short; and a font of a
** few hundred bytes whose 'A' is 512 ems on a side. */
TEST(FuzzSeeds, sfnt) {
  auto dir = ts::FuzzSeedDir("sfnt");
  // Seeds are written only when a seed directory is configured.
  if (dir.empty()) GTEST_SKIP() << "KIT_FUZZ_SEED_DIR is unset";
  ts::WriteFile(dir / "long", MakeTrueType(true));
  ts::WriteFile(dir / "short", MakeTrueType(false));
  ts::WriteFile(dir / "simple", MakeTrueType(true, false));
  Bytes cut = MakeTrueType(false);
  // The cut seed keeps the first three quarters of the bytes.
  cut.resize(cut.size() * 3 / 4);
  ts::WriteFile(dir / "cut", cut);
  ts::WriteFile(dir / "bigglyph", MakeBigGlyphFont(64, 32767, 32767));
}

}  // namespace vnsfnt_test
