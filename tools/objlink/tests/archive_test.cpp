/*
 * Tests the archive builder from testutil against the TOC reader: each case writes a built archive
 * to a temporary directory and reads its index with arTocLoad. The checks cover the symbol
 * definitions, the extended-name lookups of arMemberName and the refusal of corrupt or truncated
 * symbol tables, where the reader must give null.
 */
#include <cstring>

#include "testutil.h"

namespace archive_test {

using namespace cb;

namespace {

// One data section holding four bytes and one external symbol named sym, enough for an index entry
// to point at.
Bytes tinyObject(const std::string &sym) {
  Object o;
  o.sects = {{".data", 0x40, Bytes{0, 0, 0, 1}}};
  o.syms = {ext(sym, 1, 0)};
  return o.build();
}

// The second member's name is too long for the header, so it goes to the extended-names table; it
// defines two symbols, and odd.o is not an object and lists none.
Archive sampleArchive() {
  Archive a;
  a.members = {{"short.o", tinyObject("_a"), {"_a"}},
               {"a_rather_long_member_name.o", tinyObject("_b"), {"_b", "_b2"}},
               {"odd.o", Bytes{1, 2, 3}, {}}};
  return a;
}

// The stream is closed before the TOC is used, so every TOC check here depends on nothing left
// open.
AR_TOC *tocOf(const Bytes &b, ts::TempDir &d) {
  ts::WriteFile(d / "lib.a", b);
  FILE *fp = fopen((d / "lib.a").c_str(), "rb");
  AR_TOC *t = arTocLoad(fp);
  fclose(fp);
  return t;
}

TEST(Archive, WriterAgreesWithBinutils) {
  ts::TempDir d;
  ts::WriteFile(d / "lib.a", sampleArchive().build());
  int status = -1;
  // Needs the system ar on the path; it must list the members in the order they were built.
  std::string out = ts::RunCommand("ar t " + (d / "lib.a").string(), &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out, "short.o\na_rather_long_member_name.o\nodd.o\n");
}

TEST(Archive, SymbolDefinitionsAndExtendedNamesReadBack) {
  ts::TempDir d;
  Bytes b = sampleArchive().build();
  AR_TOC *t = tocOf(b, d);
  ASSERT_TRUE(t);
  ASSERT_EQ(t->symdefs.size(), 3u);
  EXPECT_STREQ(t->symdefs[0].name, "_a");
  EXPECT_STREQ(t->symdefs[1].name, "_b");
  EXPECT_STREQ(t->symdefs[2].name, "_b2");
  // _b and _b2 come from the same member, so both entries carry one offset.
  EXPECT_EQ(t->symdefs[1].file_offset, t->symdefs[2].file_offset);
  ASSERT_TRUE(t->hasExtnames);
  /* Every member offset points at a header whose name reads back. */
  std::vector<std::string> names;
  for (uint32_t off : {t->symdefs[0].file_offset, t->symdefs[1].file_offset}) {
    char field[16];
    // A member header opens with its 16-byte name field, which is all arMemberName reads.
    memcpy(field, b.data() + off, 16);
    std::string n;
    ASSERT_TRUE(arMemberName(t, field, &n));
    names.push_back(n);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"short.o", "a_rather_long_member_name.o"}));
  arTocFree(t);
}

TEST(Archive, WithoutNamesMemberThereAreNoExtendedNames) {
  ts::TempDir d;
  Archive a;
  a.members = {{"m.o", tinyObject("_m"), {"_m"}}};
  AR_TOC *t = tocOf(a.build(), d);
  ASSERT_TRUE(t);
  EXPECT_FALSE(t->hasExtnames);
  EXPECT_TRUE(t->extnames.empty());
  std::string n;
  // With no names table, "/0" has nothing to index and is refused, while the plain form reads back
  // with its trailing slash dropped.
  EXPECT_FALSE(arMemberName(t, "/0              ", &n));
  EXPECT_TRUE(arMemberName(t, "m.o/            ", &n));
  EXPECT_EQ(n, "m.o");
  arTocFree(t);
}

TEST(Archive, ExtendedNameOffsetOutsideNamesIsRefused) {
  ts::TempDir d;
  AR_TOC *t = tocOf(sampleArchive().build(), d);
  ASSERT_TRUE(t);
  std::string n;
  // 9999 lies past the names table; "/0" is its first entry.
  EXPECT_FALSE(arMemberName(t, "/9999           ", &n));
  EXPECT_TRUE(arMemberName(t, "/0              ", &n));
  EXPECT_EQ(n, "a_rather_long_member_name.o");
  arTocFree(t);
}

TEST(Archive, CorruptSymbolTablesGiveNone) {
  ts::TempDir d;
  struct {
    const char *what;
    Bytes bytes;
  } cases[] = {
      {"count longer than the member", [] { Archive a = sampleArchive(); a.symCountFix = 1000; return a.build(); }()},
      {"count overflowing", [] { Archive a = sampleArchive(); a.symCountFix = 0x40000000; return a.build(); }()},
      {"names without NUL", [] { Archive a; a.members = {{"m.o", tinyObject("_m"), {"_m"}}}; a.symNamesUnterminated = true; return a.build(); }()},
      {"no symbol table", [] { Archive a = sampleArchive(); a.symtab = false; return a.build(); }()},
      {"not an archive", Bytes{'!', '<', 'a', 'r', 'c', 'x', '>', '\n'}},
  };
  for (auto &c : cases) EXPECT_EQ(tocOf(c.bytes, d), nullptr) << c.what;
  /* Every truncation inside the symbol table gives none. */
  Bytes full = sampleArchive().build();
  // The 8-byte magic, then the first member's 60-byte header, whose decimal size field starts at
  // byte 48; every prefix ending before the table ends must give null, and arTocFree is called on
  // null too.
  size_t tableEnd = 8 + 60 + std::stoul(std::string((const char *)full.data() + 8 + 48, 10));
  for (size_t n = 0; n < tableEnd; n++) {
    AR_TOC *t = tocOf(Bytes(full.begin(), full.begin() + (long)n), d);
    EXPECT_EQ(t, nullptr) << n;
    arTocFree(t);
  }
}

}  // namespace

}  // namespace archive_test
