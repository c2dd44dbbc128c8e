/*
 * Checks vnGFontList, the process-wide font registry: ids and the default font, cached name
 * lookups and when the caches are dropped, removal, the character converter fallback, and loading
 * fonts from file lists, memory lists and a system fonts folder. The registry is static, so the
 * fixture empties it before and after each test and resets its global settings. Font ids keep
 * counting across tests, so expected ids come from PeekNextFontID rather than fixed numbers.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "testsupport/testsupport.h"
#include "vnfontregistry.h"
#include "vnsfnt_fixtures.h"
#include "vntest_util.h"

namespace vnfontregistry_test {

namespace {

/* A registry of its own for every test. */
class FontList : public ::testing::Test {
 protected:
  // Terminate empties the registry so no fonts carry over from earlier tests.
  void SetUp() override { vnGFontList::Terminate(); }
  void TearDown() override {
    // The system-fonts switch and the converter are static and would otherwise outlive this test.
    vnGFontList::SetUseSystemFonts(false);
    vnGFontList::SetCharConverter(nullptr);
    vnGFontList::Terminate();
  }
};

// Mac platform names: family (1), subfamily (2), full (4) and PostScript (6).
Bytes NamedFont(const char *family, const char *full, const char *ps) {
  return MakeSfnt({{"cmap", MakeCmap({{1, 0, MakeFormat0(0)}})},
                   {"name", MakeName({{1, 0, 0, 1, family}, {1, 0, 0, 2, "Regular"}, {1, 0, 0, 4, full},
                                      {1, 0, 0, 6, ps}})}});
}

/* A copy the registry may own and free. */
uint32_t AddOwned(const Bytes &b, uint32_t format = 0) {
  // The true flag hands the copy to the registry, so it frees the copy and never the caller's
  // vector.
  void *copy = vnMemory::NewCopy((int32_t)b.size(), b.data());
  return vnGFontList::AddMemoryFont((uint32_t)b.size(), copy, true, format);
}

class UpperConverter : public vnGCharConverter {
 public:
  bool ConvertChars(uint32_t, int32_t count, const uint16_t chars[], uint8_t out[]) override {
    // Maps 0x0141 to 'L' and keeps the low byte of everything else, always reporting success.
    for (int32_t i = 0; i < count; i++) out[i] = (uint8_t)(chars[i] == 0x0141 ? 'L' : chars[i]);
    return true;
  }
};

using ts::ScopedEnv;

}  // namespace

TEST_F(FontList, EmptyRegistryHasNoDefault) {
  EXPECT_EQ(vnGFontList::CountFonts(), 0);
  ReportLines lines;
  // With no fonts there is no default to fall back on, so FontByID reports a bad parameter and
  // throws.
  EXPECT_EQ(ThrownBy([] { vnGFontList::FontByID(0); }), (vnException{4, 0}));
  EXPECT_TRUE(lines.Saw("bad param"));
  // Id 0 counts as valid even in an empty registry, but neither it nor an unknown id can be
  // removed.
  EXPECT_TRUE(vnGFontList::IsValidFontID(0));
  EXPECT_FALSE(vnGFontList::RemoveFont(0));
  EXPECT_FALSE(vnGFontList::RemoveFont(5));
}

TEST_F(FontList, FirstFontGetsIdOneAndIsTheDefault) {
  /* ids are process-wide: the first font of a fresh process gets 1 */
  uint32_t expect = vnGFont::PeekNextFontID();
  uint32_t id = AddOwned(NamedFont("Alpha", "Alpha Regular", "Alpha-Regular"));
  EXPECT_EQ(id, expect);
  if (expect == 1) {
    EXPECT_EQ(id, 1u);
  }
  // A format of 0 is stored as TrueType.
  EXPECT_EQ(vnGFontList::FindByID(id)->GetFormat(), kvnFontFormat_TrueType);
  // An unknown id falls back to the default, the first font added; ResolveFontID(0) gives the
  // same.
  EXPECT_EQ(vnGFontList::FontByID(12345)->GetFontID(), id);
  EXPECT_EQ(vnGFontList::ResolveFontID(0), id);
  EXPECT_FALSE(vnGFontList::IsValidFontID(id + 100));
  EXPECT_TRUE(vnGFontList::IsValidFontID(id));
  // GetFontType gives 1 for TrueType, 2 for MemorySfnt, and 0 for Dummy fonts and unknown ids.
  EXPECT_EQ(vnGFontList::GetFontType(id), 1);
  uint32_t sft = AddOwned(NamedFont("B", "B", "B"), kvnFontFormat_MemorySfnt);
  uint32_t dummy = AddOwned(NamedFont("C", "C", "C"), kvnFontFormat_Dummy);
  EXPECT_EQ(vnGFontList::GetFontType(sft), 2);
  EXPECT_EQ(vnGFontList::GetFontType(dummy), 0);
  EXPECT_EQ(vnGFontList::GetFontType(99999), 0);
  EXPECT_EQ(vnGFontList::CountFonts(), 3);
  // Indexes follow the order fonts were added, and index 3 of three fonts throws.
  EXPECT_EQ(vnGFontList::GetFontIDAt(1), sft);
  ReportLines lines;
  EXPECT_EQ(ThrownBy([] { vnGFontList::GetFontIDAt(3); }), (vnException{1, 0}));
}

TEST_F(FontList, NameLookupsAreCachedAndIgnoreCase) {
  uint32_t a = AddOwned(NamedFont("Alpha", "Alpha Regular", "Alpha-Regular"));
  uint32_t b = AddOwned(NamedFont("Beta", "Beta Regular", "Beta-Regular"));
  uint32_t searches = vnGFontList::GetNameSearchCount();
  // Only the first "Beta" lookup searches; the repeat and the differently cased one hit the cache.
  EXPECT_EQ(vnGFontList::FindFontIDByName(kFontName_Family, "Beta"), b);
  EXPECT_EQ(vnGFontList::FindFontIDByName(kFontName_Family, "Beta"), b);
  EXPECT_EQ(vnGFontList::FindFontIDByName(kFontName_Family, "bETA"), b);
  EXPECT_EQ(vnGFontList::GetNameSearchCount(), searches + 1);
  // Misses are cached too: the two "Gamma" misses cost one search.
  EXPECT_EQ(vnGFontList::FindFontIDByName(kFontName_Family, "Gamma"), 0u);
  EXPECT_EQ(vnGFontList::FindFontIDByName(kFontName_Family, "Gamma"), 0u);
  EXPECT_EQ(vnGFontList::GetNameSearchCount(), searches + 2);
  // kFontName_Any matches the family name as well as the PostScript name.
  EXPECT_EQ(vnGFontList::FindFontIDByName(kFontName_Any, "Alpha"), a);
  EXPECT_EQ(vnGFontList::FindFontIDByName(kFontName_Any, "Beta-Regular"), b);
}

TEST_F(FontList, AddingAFontDropsTheCaches) {
  AddOwned(NamedFont("Alpha", "Alpha Regular", "Alpha-Regular"));
  // This miss is cached as 0; adding Gamma has to drop it for the next lookup to find g.
  EXPECT_EQ(vnGFontList::FindFontIDByName(kFontName_Full, "Gamma Bold"), 0u);
  uint32_t g = AddOwned(NamedFont("Gamma", "Gamma Bold", "Gamma-Bold"));
  EXPECT_EQ(vnGFontList::FindFontIDByName(kFontName_Full, "Gamma Bold"), g);
  /* a name cached for an unknown id is the default's; a later font with
  ** that id must not inherit it */
  uint32_t next = vnGFont::PeekNextFontID();
  char buf[32];
  // The unknown id answers with the default's family.
  EXPECT_EQ(vnGFontList::GetFontName(next, kFontName_Family, buf, sizeof buf), 5u);
  EXPECT_STREQ(buf, "Alpha");
  EXPECT_EQ(AddOwned(NamedFont("Delta", "Delta", "Delta")), next);
  EXPECT_EQ(vnGFontList::GetFontName(next, kFontName_Family, buf, sizeof buf), 5u);
  EXPECT_STREQ(buf, "Delta");
}

TEST_F(FontList, FontNamesAreCutToTheBufferAndMatched) {
  uint32_t a = AddOwned(NamedFont("Alphabetical", "Alpha Regular", "Alpha-Regular"));
  char small[6];
  // The 6-byte buffer takes "Alpha" and a terminator, while 12, the full length, is returned.
  EXPECT_EQ(vnGFontList::GetFontName(a, kFontName_Family, small, sizeof small), 12u);
  EXPECT_STREQ(small, "Alpha");
  char buf[32];
  EXPECT_EQ(vnGFontList::GetFontName(a, kFontName_Family, buf, sizeof buf), 12u);
  EXPECT_STREQ(buf, "Alphabetical");
  EXPECT_EQ(vnGFontList::GetFontName(a, kFontName_Full, nullptr, 0), 13u);
  // For kFontName_Any the full name is the one returned.
  EXPECT_EQ(vnGFontList::GetFontName(a, kFontName_Any, buf, sizeof buf), 13u);
  EXPECT_STREQ(buf, "Alpha Regular");
  EXPECT_TRUE(vnGFontList::MatchFontName(a, kFontName_Family, "Alphabetical"));
  // A single name id is matched exactly, case included.
  EXPECT_FALSE(vnGFontList::MatchFontName(a, kFontName_Family, "alphabetical"));
  EXPECT_TRUE(vnGFontList::MatchFontName(a, kFontName_Any, "Alpha-Regular"));
}

TEST_F(FontList, RemoveFontChoosesANewDefault) {
  uint32_t a = AddOwned(NamedFont("Alpha", "Alpha", "Alpha"));
  uint32_t b = AddOwned(NamedFont("Beta", "Beta", "Beta"));
  EXPECT_EQ(vnGFontList::ResolveFontID(0), a);
  EXPECT_EQ(vnGFontList::FindFontIDByName(kFontName_Family, "Alpha"), a);
  EXPECT_TRUE(vnGFontList::RemoveFont(a));
  // Removing the default promotes the next font, and the removed font's cached name no longer
  // resolves.
  EXPECT_EQ(vnGFontList::ResolveFontID(0), b);
  EXPECT_EQ(vnGFontList::FindFontIDByName(kFontName_Family, "Alpha"), 0u);
  EXPECT_FALSE(vnGFontList::RemoveFont(a));
}

TEST_F(FontList, RemoveFontIsRefusedWhileAccessed) {
  uint32_t a = AddOwned(NamedFont("Alpha", "Alpha", "Alpha"));
  vnGFont *f = vnGFontList::FindByID(a);
  ReportLines lines;
  f->Acquire();
  // Removing an acquired font is refused and reported; after the matching Release it succeeds.
  EXPECT_FALSE(vnGFontList::RemoveFont(a));
  EXPECT_TRUE(lines.Saw("font in use"));
  f->Release();
  EXPECT_TRUE(vnGFontList::RemoveFont(a));
}

TEST_F(FontList, ConverterAndItsFallback) {
  uint16_t chars[2] = {0x0141, 0x0041};
  uint8_t out[2];
  // Without a converter the call returns false but still writes the low byte of each character, so
  // 0x0141 becomes 0x41.
  EXPECT_FALSE(vnGFontList::ConvertChars(1, 2, chars, out));
  EXPECT_EQ(out[0], 0x41);
  EXPECT_EQ(out[1], 0x41);
  UpperConverter conv;
  vnGFontList::SetCharConverter(&conv);
  EXPECT_EQ(vnGFontList::GetCharConverter(), &conv);
  EXPECT_TRUE(vnGFontList::ConvertChars(1, 2, chars, out));
  EXPECT_EQ(out[0], 'L');
}

TEST_F(FontList, FileAndMemoryListsAndFontFiles) {
  ts::TempDir dir;
  ts::WriteFile(dir / "one.ttf", NamedFont("One", "One", "One"));
  std::string path = (dir / "one.ttf").string();
  std::string missing = (dir / "missing.ttf").string();
  vnGFontFileRecord r1 = {path.c_str(), kvnFontFormat_TrueType}, r2 = {missing.c_str(), 0};
  const vnGFontFileRecord *files[] = {&r1, &r2, nullptr};
  // The list ends at its null entry despite the 0xFFFFFFFF count, and the missing file is skipped
  // without dropping the others.
  vnGFontList::SetFontFileList(files, 0xFFFFFFFF);
  EXPECT_EQ(vnGFontList::CountFonts(), 1);
  EXPECT_EQ(vnGFontList::FindFontIDByName(kFontName_Family, "One"), vnGFontList::GetFontIDAt(0));
  vnGFontList::Terminate();
  Bytes two = NamedFont("Two", "Two", "Two");
  // The record points at the test's own vector and is not handed over.
  vnGFontMemoryRecord m = {two.data(), (uint32_t)two.size(), kvnFontFormat_TrueType};
  const vnGFontMemoryRecord *mems[] = {&m};
  vnGFontList::SetMemoryFontList(mems, 1);
  EXPECT_EQ(vnGFontList::CountFonts(), 1);
  EXPECT_NE(vnGFontList::FindFontIDByName(kFontName_Family, "Two"), 0u);
  // AddFontFile with format 0 also stores TrueType, and gives 0 for a missing file.
  uint32_t f = vnGFontList::AddFontFile(path.c_str(), 0);
  EXPECT_NE(f, 0u);
  EXPECT_EQ(vnGFontList::FindByID(f)->GetFormat(), kvnFontFormat_TrueType);
  EXPECT_EQ(vnGFontList::AddFontFile(missing.c_str(), 0), 0u);
  EXPECT_NE(vnGFontList::AddMemoryFontRecord(&m, false), 0u);
  EXPECT_EQ(vnGFontList::CountFonts(), 3);
}

TEST_F(FontList, SystemFontsFolderYieldsItsTtfFiles) {
  ts::TempDir dir;
  ts::WriteFile(dir / "a.ttf", NamedFont("A", "A", "A"));
  ts::WriteFile(dir / "B.TTF", NamedFont("B", "B", "B"));
  ts::WriteFile(dir / "c.ttf.bak", NamedFont("C", "C", "C"));
  std::filesystem::create_directory(dir / "sub");
  std::filesystem::create_directory(dir / "folder.ttf");
  ScopedEnv env("TAVO_FONTS_DIR", dir.path().string().c_str());
  // Only regular files ending in .ttf, in any case, are taken: c.ttf.bak, sub and the folder named
  // folder.ttf are not.
  vnGFontList::SetUseSystemFonts(true);
  ASSERT_EQ(vnGFontList::CountFonts(), 2);
  std::set<std::string> names;
  for (int i = 0; i < 2; i++) {
    // One-letter family names fit the 8-byte buffer.
    char buf[8];
    vnGFontList::GetFontName(vnGFontList::GetFontIDAt(i), kFontName_Family, buf, sizeof buf);
    names.insert(buf);
  }
  EXPECT_EQ(names, (std::set<std::string>{"A", "B"}));
  /* file fonts open their file only while accessed */
  vnGFont *f = vnGFontList::FindByID(vnGFontList::GetFontIDAt(0));
  // Registering leaves file fonts closed.
  EXPECT_EQ(static_cast<vnGFileSfntFont *>(f)->fFile, nullptr);
}

}  // namespace vnfontregistry_test
