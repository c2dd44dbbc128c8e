/*
 * Checks the sfnt font classes on fonts the fixture helpers build in memory: id assignment,
 * bounds-checked reads, table lookup behind an access count, cmap subtable choice, name reads, and
 * file fonts that open their file only while acquired. Table reads need the font acquired, through
 * Acquire or a scoped vnGFontAccess, while name reads do not. Reads outside the data throw, and
 * tables whose directory entries point outside it read as absent.
 */
#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

#include "testsupport/testsupport.h"
#include "vnfont.h"
#include "vnmemory.h"
#include "vnsfnt_fixtures.h"
#include "vntest_util.h"

namespace vnfont_test {

namespace {

// A MakeFormat0(n) subtable maps each code to code plus n, as the MacGlyphIndex checks show.
Bytes SmallFont(const std::vector<CmapSub> &subs, const std::vector<NameRec> &names) {
  return MakeSfnt({{"cmap", MakeCmap(subs)}, {"name", MakeName(names)}});
}

}  // namespace

TEST(Font, ConsecutiveIdsAndFormats) {
  Bytes b = SmallFont({{1, 0, MakeFormat0(0)}}, {});
  vnGRAMSfntFont a((uint32_t)b.size(), b.data(), false, kvnFontFormat_TrueType);
  vnGRAMSfntFont c((uint32_t)b.size(), b.data(), false, kvnFontFormat_MemorySfnt);
  // Each constructed font takes the next process-wide id, and PeekNextFontID stays one past the
  // last id handed out.
  EXPECT_EQ(c.GetFontID(), a.GetFontID() + 1);
  EXPECT_EQ(vnGFont::PeekNextFontID(), c.GetFontID() + 1);
  EXPECT_EQ(c.GetFormat(), 0x73667431u);
  // A length smaller than the data still consumes an id.
  vnGRAMSfntFont fixed(77, b.data(), false, kvnFontFormat_TrueType);
  EXPECT_EQ(fixed.GetFontID(), vnGFont::PeekNextFontID() - 1);
}

TEST(Font, MemoryFontReadsInsideItsBytesOnly) {
  Bytes b = SmallFont({{1, 0, MakeFormat0(0)}}, {});
  vnGRAMSfntFont f((uint32_t)b.size(), b.data(), false, kvnFontFormat_TrueType);
  uint32_t n = (uint32_t)b.size();
  // A read ending exactly at the last byte returns a pointer into the font's own bytes.
  EXPECT_EQ(f.ReadDataSelf(n - 4, 4, nullptr), b.data() + n - 4);
  ReportLines lines;
  // One byte too far is refused with vnException{4, 0}.
  EXPECT_EQ(ThrownBy([&] { f.ReadDataSelf(n - 3, 4, nullptr); }), (vnException{4, 0}));
  // An offset of 0xFFFFFFFF plus 2 wraps past zero in 32 bits and is refused as well.
  EXPECT_EQ(ThrownBy([&] { f.ReadDataSelf(0xFFFFFFFF, 2, nullptr); }), (vnException{4, 0}));
  uint8_t out[4];
  // ReadData copies into the caller's buffer and returns it; a null destination is reported and
  // thrown.
  EXPECT_EQ(f.ReadData(0, 4, out), out);
  EXPECT_EQ(ThrownBy([&] { f.ReadData(0, 4, nullptr); }), (vnException{1, 0}));
  EXPECT_TRUE(lines.Saw("dst is nil"));
  EXPECT_EQ(f.GetDataSize(), n);
}

TEST(Font, TablesNeedAccessAndAbsentTablesDoNot) {
  Bytes b = SmallFont({{1, 0, MakeFormat0(0)}}, {});
  vnGRAMSfntFont f((uint32_t)b.size(), b.data(), false, kvnFontFormat_TrueType);
  // A table the directory lacks comes back null without access, whereas reading a present one
  // unacquired throws.
  EXPECT_EQ(f.GetTable(Tag("glyf"), nullptr), nullptr);
  ReportLines lines;
  EXPECT_EQ(ThrownBy([&] { f.GetTable(Tag("cmap"), nullptr); }), (vnException{1, 0}));
  EXPECT_TRUE(lines.Saw("we don't have access"));
  vnGFontAccess access(&f);
  uint32_t len = 0;
  const uint8_t *cmap = f.GetTable(Tag("cmap"), nullptr, &len);
  ASSERT_NE(cmap, nullptr);
  // 4-byte cmap header, one 8-byte encoding record and a 262-byte format 0 subtable (6 header
  // bytes plus 256 glyph bytes).
  EXPECT_EQ(len, 4u + 8 + 262);
  // The 12-byte sfnt header plus two 16-byte directory entries put the first table, cmap, at 44.
  EXPECT_EQ(f.GetTableOffset(Tag("cmap")), 12u + 32);
  // A name table built from no records is just its 6-byte header.
  EXPECT_EQ(f.GetTableLength(Tag("name")), 6u);
  EXPECT_EQ(f.MacGlyphIndex('A'), 'A');
}

TEST(Font, TablesOutsideTheFontAndBadDirectoriesReadAsAbsent) {
  Bytes b = SmallFont({{1, 0, MakeFormat0(0)}}, {});
  Bytes wrap = b;
  /* cmap at 0xFFFFFFF0 with length 0x20: the end wraps in 32 bits */
  Set16(wrap, 12 + 8, 0xFFFF);
  Set16(wrap, 12 + 10, 0xFFF0);
  Set16(wrap, 12 + 14, 0x20);
  ReportLines lines;
  vnGRAMSfntFont f((uint32_t)wrap.size(), wrap.data(), false, kvnFontFormat_TrueType);
  vnGFontAccess access(&f);
  // The wrapped end makes cmap read as absent with length zero, so FindCmap finds no subtable.
  EXPECT_EQ(f.GetTable(Tag("cmap"), nullptr), nullptr);
  EXPECT_EQ(f.GetTableLength(Tag("cmap")), 0u);
  uint16_t p, e;
  EXPECT_FALSE(f.FindCmap(false, &p, &e));
  /* a directory count beyond the data */
  Bytes many = b;
  // The table count at byte 4 becomes 65535, whose 16-byte entries run far past the data.
  Set16(many, 4, 0xFFFF);
  vnGRAMSfntFont g((uint32_t)many.size(), many.data(), false, kvnFontFormat_TrueType);
  vnGFontAccess access2(&g);
  EXPECT_EQ(g.GetTable(Tag("cmap"), nullptr), nullptr);
  EXPECT_TRUE(lines.Saw("bad sfnt directory"));
  /* too short for a header */
  vnGRAMSfntFont h(5, b.data(), false, kvnFontFormat_TrueType);
  vnGFontAccess access3(&h);
  EXPECT_EQ(h.GetName(kFontName_Family, nullptr, 0), 0u);
}

TEST(Font, CmapPreferenceLists) {
  struct Case {
    std::vector<CmapSub> subs;
    bool wantUnicode;
    bool found;
    uint16_t platform, encoding;
  } cases[] = {
      {{{1, 0, MakeFormat0(0)}}, true, false, 0, 0},
      {{{1, 0, MakeFormat0(0)}}, false, true, 1, 0},
      {{{1, 0, MakeFormat0(0)}, {3, 1, MakeFormat6(0, {1})}}, true, true, 3, 1},
      {{{1, 0, MakeFormat0(0)}, {3, 1, MakeFormat6(0, {1})}}, false, true, 1, 0},
      {{{0, 3, MakeFormat6(0, {1})}, {3, 10, MakeFormat6(0, {1})}}, true, true, 0, 3},
      {{{3, 10, MakeFormat6(0, {1})}}, true, true, 3, 10},
      {{{1, 5, MakeFormat6(0, {1})}}, false, true, 1, 5},
      {{{1, 5, MakeFormat6(0, {1})}}, true, false, 0, 0},
  };
  // The cases show a Unicode search taking (3,1), (0,3) over (3,10), or (3,10) alone, but never
  // (1,0) or (1,5); a Mac search takes (1,0) over (3,1), and also (1,5).
  for (const Case &c : cases) {
    Bytes b = SmallFont(c.subs, {});
    vnGRAMSfntFont f((uint32_t)b.size(), b.data(), false, kvnFontFormat_TrueType);
    vnGFontAccess access(&f);
    // Preset to 99 so a stale value would show; they are checked only when a subtable is expected.
    uint16_t p = 99, e = 99;
    EXPECT_EQ(f.FindCmap(c.wantUnicode, &p, &e), c.found);
    if (c.found) {
      EXPECT_EQ(p, c.platform);
      EXPECT_EQ(e, c.encoding);
    }
  }
}

TEST(Font, NamesAreCutToTheBufferAndComparedExactly) {
  Bytes b = SmallFont({{1, 0, MakeFormat0(0)}}, {{1, 0, 0, 1, "Family Name"}, {3, 1, 0x409, 4, "Full"},
                                                {1, 0, 0, 6, "Post-Script"}});
  vnGRAMSfntFont f((uint32_t)b.size(), b.data(), false, kvnFontFormat_TrueType);
  char buf[8];
  std::memset(buf, 'x', sizeof buf);
  // The 8-byte buffer receives 7 characters and a terminator, while the full length 11 is still
  // returned.
  EXPECT_EQ(f.GetName(kFontName_Family, buf, sizeof buf), 11u);
  EXPECT_STREQ(buf, "Family ");
  char big[32];
  EXPECT_EQ(f.GetName(kFontName_PostScript, big, sizeof big), 11u);
  EXPECT_STREQ(big, "Post-Script");
  EXPECT_EQ(f.GetName(kFontName_Full, big, sizeof big), 0u); /* only on platform 3 */
  // A null buffer only measures; name reads leave the access count at zero.
  EXPECT_EQ(f.GetName(kFontName_Family, nullptr, 0), 11u);
  EXPECT_EQ(f.GetAccessCount(), 0);
  // NameEquals compares the whole name, case included.
  EXPECT_TRUE(f.NameEquals(kFontName_Family, "Family Name"));
  EXPECT_FALSE(f.NameEquals(kFontName_Family, "family name"));
  EXPECT_FALSE(f.NameEquals(kFontName_Family, "Family"));
  ReportLines lines;
  // Name id 7 is refused as a bad parameter.
  EXPECT_EQ(ThrownBy([&] { f.GetName(7, big, sizeof big); }), (vnException{4, 0}));
}

TEST(Font, FileFontAccessOpensAndCloses) {
  ts::TempDir dir;
  Bytes b = SmallFont({{1, 0, MakeFormat0(2)}}, {{1, 0, 0, 1, "Filed"}});
  ts::WriteFile(dir / "f.ttf", b);
  std::string path = (dir / "f.ttf").string();
  vnGFileSfntFont f(path.c_str(), kvnFontFormat_TrueType);
  ReportLines lines;
  // Acquires nest: the file stays open after the first Release and is closed, with its directory
  // freed, only after the second.
  f.Acquire();
  f.Acquire();
  EXPECT_NE(f.fFile, nullptr);
  EXPECT_EQ(f.GetDataSize(), (uint32_t)b.size());
  EXPECT_EQ(f.MacGlyphIndex('A'), 'A' + 2);
  const uint8_t *name = f.GetTable(Tag("name"), nullptr);
  ASSERT_NE(name, nullptr);
  f.Release();
  EXPECT_NE(f.fFile, nullptr);
  f.Release();
  EXPECT_EQ(f.fFile, nullptr);
  EXPECT_EQ(f.fDirectory, nullptr);
  // A Release without a matching Acquire throws.
  EXPECT_EQ(ThrownBy([&] { f.Release(); }), (vnException{1, 0}));
  char buf[16];
  EXPECT_EQ(f.GetName(kFontName_Family, buf, sizeof buf), 5u);
  EXPECT_STREQ(buf, "Filed");
  vnGFileSfntFont missing((dir / "none.ttf").string().c_str(), kvnFontFormat_TrueType);
  // A missing file makes Acquire throw vnException{8, 0} and leaves the count at zero.
  EXPECT_EQ(ThrownBy([&] { missing.Acquire(); }), (vnException{8, 0}));
  EXPECT_EQ(missing.GetAccessCount(), 0);
  /* a short read of a truncated file */
  ts::WriteFile(dir / "short.ttf", Bytes(b.begin(), b.begin() + 30));
  vnGFileSfntFont shortFont((dir / "short.ttf").string().c_str(), kvnFontFormat_TrueType);
  vnGFontAccess access(&shortFont);
  uint8_t out[64];
  // The file ends before 64 bytes, so the read throws vnException{8, 0}, and cmap reads as absent.
  EXPECT_EQ(ThrownBy([&] { shortFont.ReadData(0, 64, out); }), (vnException{8, 0}));
  EXPECT_EQ(shortFont.GetTable(Tag("cmap"), nullptr), nullptr);
}

TEST(Font, DestroyedWhileAccessedIsReportedNotThrown) {
  Bytes b = SmallFont({{1, 0, MakeFormat0(0)}}, {});
  ReportLines lines;
  {
    vnGRAMSfntFont *f = new vnGRAMSfntFont((uint32_t)b.size(), b.data(), false, kvnFontFormat_TrueType);
    f->Acquire();
    // Deleting a font still acquired is reported by the destructor, not thrown.
    delete f;
  }
  EXPECT_TRUE(lines.Saw("font destroyed while accessed"));
}

TEST(Font, RamFontFromFile) {
  ts::TempDir dir;
  Bytes b = SmallFont({{1, 0, MakeFormat0(0)}}, {});
  ts::WriteFile(dir / "f.ttf", b);
  FILE *file = std::fopen((dir / "f.ttf").string().c_str(), "rb");
  ASSERT_NE(file, nullptr);
  // The whole file is copied into a buffer the font owns; a null file gives no font.
  vnGRAMSfntFont *f = MakeRAMSfntFontFromFile(file, kvnFontFormat_MemorySfnt);
  std::fclose(file);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->fLength, (uint32_t)b.size());
  EXPECT_EQ(f->fOwnsData, 1);
  EXPECT_EQ(std::memcmp(f->fData, b.data(), b.size()), 0);
  delete f;
  EXPECT_EQ(MakeRAMSfntFontFromFile(nullptr, 0), nullptr);
}

}  // namespace vnfont_test
