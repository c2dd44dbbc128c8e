// Seeds of the fuzz targets tools/objlink/fuzz/coff_fuzz.cpp and
// archive_fuzz.cpp, from the test-side builders: well-formed objects and
// archives of each form, and a few with one field broken.
#include "testutil.h"

namespace fuzzseeds_test {

using namespace cb;

namespace {

/* .text with relocations against a defined, an undefined and a section
** symbol, line records, .data and .bss. */
Object richObject() {
  // Symbols 4 and 5 in the relocation records are indexes into `syms`, which counts aux entries
  // such as the one `main` carries. Reordering `syms` or changing aux entries changes which symbol
  // each record uses.
  Object o;
  Section text{".text", 0x20, Bytes(24, 0)};
  text.relocs = {{0, 4, 0x0102, 4}, {4, 5, 0x0102, 8}, {8, 0, 0x0101, 0}};
  text.lines = {{2, 0}, {4, 10}, {8, 11}};
  o.sects = {text, {".data", 0x40, Bytes{1, 2, 3, 4, 5, 6, 7, 8}}, {".bss", 0x80, {}, 64}};
  o.syms = {file("a.c"), func("main", 1, 0, {auxFunction(0, 24, 0, 8)}), ext("foo", 1, 8), undef("bar"),
            stat("baz", 2, 4), common("comm", 16, 2)};
  return o;
}

// Builds a single-member object that defines `defines` at .data offset 0. If `uses` is non-empty,
// a relocation at offset 4 also refers to symbol index 1, which is the undefined `uses` pushed
// right after the definition at index 0.
Bytes member(const std::string &defines, const std::string &uses) {
  Object o;
  o.sects = {{".data", 0x40, Bytes{0, 0, 0, 1, 0, 0, 0, 2}}};
  o.syms = {ext(defines, 1, 0)};
  if (!uses.empty()) {
    o.sects[0].relocs = {{4, 1, 0x0102, 0}};
    o.syms.push_back(undef(uses));
  }
  return o.build();
}

}  // namespace

// When `FuzzSeedDir` returns an empty path the test is skipped, so it writes files only when a
// seed directory is configured. Each variant is a copy of `rich` with one builder field changed,
// so each broken seed differs from the well-formed one in a single respect.
TEST(FuzzSeeds, coff) {
  auto dir = ts::FuzzSeedDir("coff");
  if (dir.empty()) GTEST_SKIP() << "KIT_FUZZ_SEED_DIR is unset";
  Object rich = richObject();
  Object shortForm = rich;
  shortForm.longForm = false;
  Object exec = rich;
  exec.optHeader = true;
  exec.entry = 0x1000;
  Object badSyms = rich;
  badSyms.nsymsFix = 1000;
  Object badStrings = rich;
  badStrings.noFinalNul = true;
  Object cut = rich;
  cut.truncate = 90;
  const std::pair<const char *, Object *> seeds[] = {{"rich", &rich}, {"short", &shortForm}, {"exec", &exec},
                                                     {"badsyms", &badSyms}, {"nonul", &badStrings},
                                                     {"cut", &cut}};
  for (const auto &s : seeds) ts::WriteFile(dir / s.first, s.second->build());
  ts::WriteFile(dir / "tiny", member("_a", "_b"));
}

TEST(FuzzSeeds, archive) {
  auto dir = ts::FuzzSeedDir("archive");
  if (dir.empty()) GTEST_SKIP() << "KIT_FUZZ_SEED_DIR is unset";
  // `a.o` uses `_c` and `c.o` uses `_b`, so pulling `a.o` pulls `c.o` and then
  // `a_rather_long_member_name.o`. Every variant below copies this archive and changes one builder
  // field.
  Archive a;
  a.members = {{"a.o", member("_a", "_c"), {"_a"}},
               {"a_rather_long_member_name.o", member("_b", ""), {"_b"}},
               {"c.o", member("_c", "_b"), {"_c"}}};
  ts::WriteFile(dir / "plain", a.build());
  Archive ext = a;
  ext.extended = true;
  ts::WriteFile(dir / "extended", ext.build());
  Archive badCount = a;
  badCount.symCountFix = 100;
  ts::WriteFile(dir / "badcount", badCount.build());
  Archive unterminated = a;
  unterminated.symNamesUnterminated = true;
  ts::WriteFile(dir / "unterminated", unterminated.build());
  Archive noTable = a;
  noTable.symtab = false;
  ts::WriteFile(dir / "notable", noTable.build());
}

}  // namespace fuzzseeds_test
