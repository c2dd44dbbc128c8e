/*
 * Tests the linker's output writer. Each test builds small objects in a temporary directory, links
 * them with tu::runLd, and then reads the emitted bytes at fixed offsets or parses them back. The
 * offsets follow one layout: section headers start at 20, or at 28 in the executable, and are 44
 * bytes apart; relocations take 14 bytes, line records 10 and symbol entries 18. Error cases also
 * check the exact message and that no output file is left behind.
 */
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "testsupport/child.h"
#include "testutil.h"

namespace emit_test {

using namespace cb;

namespace {

// d is declared before in, so the directory exists before in is built from its path; reordering
// the members would break that.
struct Dir {
  ts::TempDir d;
  tu::InDir in{d.path()};
  void put(const char *name, const Object &o) { ts::WriteFile(d / name, o.build()); }
  Bytes get(const char *name) { return ts::ReadFile(d / name); }
  bool exists(const char *name) { return std::filesystem::exists(d / name); }
};

// Symbol indices are .file 0, its aux 1, _main 2, its aux 3, _d 4 and _u 5. Relocations and line
// records below refer to these by number.
Object twoSections() {
  Object o;
  Section t{".text", 0x20 | 4 << 16, Bytes{1, 2, 3, 4, 5, 6, 7, 8}};
  // The first relocation names section 2 (.data) at offset 4, and the second names symbol 4 (_d)
  // at offset 1. The parse test reads them back this way.
  t.relocs = {{0, 2, 0x0001, 4}, {4, 4, 0x0002, 1}};
  t.lines = {{2, 0, 0}, {4, 7, 1}};
  o.sects = {t, {".data", 0x40, Bytes{9, 9, 9, 9, 9, 9, 9, 9}}};
  o.syms = {file("a.c"), func("_main", 1, 0, {auxFunction(0, 8, 0, 5)}), ext("_d", 2, 4), undef("_u")};
  return o;
}

TEST(Emit, DataOffsetsOfBothKinds) {
  Dir d;
  Object one;
  one.sects = {{".text", 0x20, Bytes{1, 2, 3, 4}}};
  one.syms = {func("_start", 1, 0)};
  d.put("one.o", one);
  d.put("two.o", twoSections());
  std::string err;
  ASSERT_EQ(tu::runLd({"one.o", "-e", "_start", "-o", "exe"}, &err), 0) << err;
  Bytes e = d.get("exe");
  EXPECT_EQ(get16(e, 2), 2); /* .text and comm */
  // With two 44-byte section headers after the 28-byte header, .text data starts at 28 + 2 * 44 =
  // 116.
  EXPECT_EQ(get32(e, 28 + 20), 116u);
  EXPECT_EQ(std::vector<uint8_t>(e.begin() + 116, e.begin() + 120), (Bytes{1, 2, 3, 4}));
  ASSERT_EQ(tu::runLd({"-r", "two.o", "-o", "rel"}, &err), 0) << err;
  Bytes r = d.get("rel");
  EXPECT_EQ(get16(r, 0), 0x0121);
  EXPECT_EQ(get16(r, 16), 0);
  EXPECT_EQ(get16(r, 18), 0x4004);
  EXPECT_EQ(get16(r, 2), 2);
  // With no executable header, data starts after 20 + 2 * 44 = 108 bytes.
  EXPECT_EQ(get32(r, 20 + 20), 108u);
}

TEST(Emit, RelocatableOutputLoadsBackToTheSameRecords) {
  Dir d;
  d.put("two.o", twoSections());
  std::string err;
  ASSERT_EQ(tu::runLd({"-r", "two.o", "-o", "rel"}, &err), 0) << err;
  coff *in = tu::mustParse(twoSections());
  coff *out = nullptr;
  ASSERT_EQ(tu::parse(d.get("rel"), &out, &err), LOAD_OK) << err;
  ASSERT_EQ(out->nsect, 2);
  for (int i = 0; i < 2; i++) {
    EXPECT_STREQ(out->sect[i].sname, in->sect[i].sname);
    EXPECT_EQ(out->sect[i].data, in->sect[i].data);
    EXPECT_EQ(out->sect[i].flags, in->sect[i].flags);
  }
  ASSERT_EQ(out->sect[0].rel.size(), 2u);
  EXPECT_EQ(out->sect[0].rel[0].sect, &out->sect[1]);
  EXPECT_EQ(out->sect[0].rel[0].offset, 4);
  EXPECT_STREQ(out->sect[0].rel[1].sym->name, "_d");
  EXPECT_EQ(out->sect[0].rel[1].offset, 1);
  ASSERT_EQ(out->sect[0].lnn.size(), 2u);
  EXPECT_STREQ(out->sect[0].lnn[0].sym->name, "_main");
  EXPECT_EQ(out->sect[0].lnn[1].lnno, 7);
  EXPECT_EQ(out->sect[0].lnn[1].symx, 4u);
  /* Same symbols in the same order (file, function, data, reference). */
  std::vector<std::string> names;
  for (symbol &s : out->symptr)
    if (!s.isaux) names.push_back(s.name);
  EXPECT_EQ(names, (std::vector<std::string>{".file", "_main", "_d", "_u"}));
  // Index 2 is _main, since the .file entry and its aux take 0 and 1. Index 3 is _main's aux.
  symbol *fn = &out->symptr[2];
  EXPECT_EQ(fn->type, 0x20);
  EXPECT_EQ(out->symptr[3].aux.lnnrec, &out->sect[0].lnn[0]);
  EXPECT_EQ(out->symptr[3].aux.endx, in->symptr[3].aux.endx);
  EXPECT_EQ(std::string((const char *)out->symptr[1].aux.raw), "a.c");
  // Index 4 is _d, with the value 4 given to ext; index 5 is the undefined _u.
  EXPECT_EQ(out->symptr[4].value, 4u);
  EXPECT_EQ(out->symptr[5].flags, (uint32_t)SYM_SPECIAL);
  /* Line pointer of the function's aux is the file offset of its record. */
  Bytes r = d.get("rel");
  uint32_t lnnoptr = get32(r, 20 + 28);
  // The function's aux is the fourth entry (.file, aux, _main, aux), so it sits 3 * 18 bytes into
  // the table.
  size_t auxAt = get32(r, 8) + 3 * 18;
  EXPECT_EQ(get32(r, auxAt + 8), lnnoptr);
  coffFree(in);
  coffFree(out);
}

TEST(Emit, FileSymbolsChain) {
  Dir d;
  Object o;
  o.sects = {{".data", 0x40, Bytes(8, 0)}};
  o.syms = {file("a.c")};
  // The statics fill indices 2 to 8 after .file and its aux, so _x lands at 9.
  for (int i = 0; i < 7; i++) o.syms.push_back(stat("s" + std::to_string(i), 1, 0));
  o.syms.push_back(ext("_x", 1, 4));
  d.put("a.o", o);
  Object p;
  p.sects = {{".data", 0x40, Bytes(8, 0)}};
  p.syms = {file("b.c"), file("c.c"), stat("s", 1, 0)};
  d.put("b.o", p);
  std::string err;
  ASSERT_EQ(tu::runLd({"-r", "a.o", "-o", "ra"}, &err), 0) << err;
  Bytes r = d.get("ra");
  // A single .file points at the first external symbol, _x at 9.
  EXPECT_EQ(get32(r, get32(r, 8) + 8), 9u);
  ASSERT_EQ(tu::runLd({"-r", "b.o", "-o", "rb"}, &err), 0) << err;
  r = d.get("rb");
  // The first .file points to the next one at index 2. The last .file holds 0 because no external
  // follows it.
  EXPECT_EQ(get32(r, get32(r, 8) + 8), 2u);
  EXPECT_EQ(get32(r, get32(r, 8) + 2 * 18 + 8), 0u);
  /* An external named .text, kept with the functions, is passed over:
  ** the file entry names the data symbol after it (.file 0, .text 2,
  ** _y 3). */
  Object q;
  q.sects = {{".text", 0x20, Bytes(8, 0)}};
  q.syms = {file("d.c"), ext(".text", 1, 0), ext("_y", 1, 4)};
  d.put("d.o", q);
  ASSERT_EQ(tu::runLd({"-r", "d.o", "-o", "rd"}, &err), 0) << err;
  r = d.get("rd");
  EXPECT_EQ(get32(r, get32(r, 8) + 8), 3u);
}

TEST(Emit, StripLinesPutsSymbolsAfterRelocations) {
  Dir d;
  d.put("two.o", twoSections());
  std::string err;
  // Levels 1 and 2 drop the line records and level 3 keeps them.
  for (const char *n : {"1", "2", "3"}) {
    ASSERT_EQ(tu::runLd({"-r", "-s", n, "two.o", "-o", "rel"}, &err), 0) << err;
    Bytes r = d.get("rel");
    uint32_t symptr = get32(r, 8);
    bool strip = n[0] != '3';
    EXPECT_EQ(get32(r, 20 + 36), strip ? 0u : 2u) << n;        /* .text line count */
    EXPECT_EQ(get32(r, 20 + 32), 2u) << n;                      /* relocations kept */
    // The relocation pointer of .text plus two 14-byte relocations gives the end of the relocation
    // data.
    uint32_t relEnd = get32(r, 20 + 24) + 2 * 14;
    if (strip) {
      // With the lines stripped, both sections' line pointers are set to the symbol table offset
      // rather than left meaningless.
      EXPECT_EQ(get32(r, 20 + 28), symptr) << n;
      EXPECT_EQ(get32(r, 64 + 28), symptr) << n;
      EXPECT_EQ(symptr, relEnd) << n;
      EXPECT_EQ(get32(r, symptr + 3 * 18 + 8), 0u) << n;       /* no line pointer */
    } else {
      // The two kept 10-byte line records lie between the relocations and the symbols.
      EXPECT_EQ(symptr, relEnd + 2 * 10) << n;
    }
  }
}

TEST(Emit, NamesAlwaysLiveInTheStringTable) {
  Dir d;
  Object o;
  o.sects = {{".data", 0x40, Bytes(4, 0)}};
  o.syms = {ext("x", 1, 0)};
  d.put("x.o", o);
  std::string err;
  ASSERT_EQ(tu::runLd({"-r", "x.o", "-o", "rel"}, &err), 0) << err;
  Bytes r = d.get("rel");
  uint32_t sym = get32(r, 8);
  // A zero first word marks the name as a string-table offset, held in the next four bytes.
  EXPECT_EQ(get32(r, sym), 0u);
  uint32_t strtab = sym + 18 * get32(r, 12);
  // The size word counts itself: 4 bytes plus "x" and its terminator gives 6.
  EXPECT_EQ(get32(r, strtab), 6u);
  EXPECT_EQ(r[strtab + get32(r, sym + 4)], 'x');
  EXPECT_EQ(r[strtab + 5], 0);
}

TEST(Emit, SectionRelocationFoldsTheInputOffset) {
  Dir d;
  Object a, b;
  a.sects = {{".data", 0x40, Bytes(12, 0)}};
  a.syms = {stat("a", 1, 0)};
  Section t{".text", 0x20, Bytes(4, 0)};
  b.sects = {t, {".data", 0x40, Bytes(4, 0)}};
  // The relocation names b's section 2 (.data) at offset 3.
  b.sects[0].relocs = {{0, 2, 0x0001, 3}};
  b.syms = {stat("b", 1, 0)};
  d.put("a.o", a);
  d.put("b.o", b);
  std::string err;
  ASSERT_EQ(tu::runLd({"-r", "a.o", "b.o", "-o", "rel"}, &err), 0) << err;
  Bytes r = d.get("rel");
  /* .data is section 1, .text section 2; b's .data starts at 12. */
  uint32_t rel = get32(r, 20 + 44 + 24);
  EXPECT_EQ(get32(r, rel + 4), 1u);
  EXPECT_EQ(get16(r, rel + 8), 0x0001);
  // Merging puts b's .data after a's 12 bytes, so offset 3 becomes 12 + 3 = 15, now in output
  // section 1.
  EXPECT_EQ(get32(r, rel + 10), 15u);
}

/* A dropped duplicate stays the target of its own object's relocations:
** they must name the surviving definition, never a missing symbol. */
TEST(Emit, DuplicateDefinitionRelocationsNameTheSurvivor) {
  Dir d;
  Object a, b;
  a.sects = {{".text", 0x20, Bytes(4, 0)}};
  a.syms = {func("_f", 1, 0, {auxFunction(0, 4, 0, 0)})};
  b.sects = {{".text", 0x20, Bytes(8, 0)}};
  // Symbol 1 in b is its own _f, which is dropped as a duplicate of a's.
  b.sects[0].relocs = {{4, 1, 0x0002, 0}};
  b.sects[0].lines = {{1, 0, 0}, {4, 9, 0}};
  b.syms = {stat("pad", 1, 0), func("_f", 1, 0, {auxFunction(0, 8, 0, 0)})};
  d.put("a.o", a);
  d.put("b.o", b);
  std::string err;
  ASSERT_EQ(tu::runLd({"-r", "a.o", "b.o", "-o", "rel"}, &err), 0) << err;
  EXPECT_EQ(err, "Symbol _f redefined in b.o (first seen in a.o)\n");
  coff *out = nullptr;
  ASSERT_EQ(tu::parse(d.get("rel"), &out, &err), LOAD_OK) << err;
  ASSERT_EQ(out->sect[0].rel.size(), 1u);
  // b's .text is placed after a's 4 bytes, so address 4 moves to 8.
  EXPECT_EQ(out->sect[0].rel[0].vaddr, 8u);
  EXPECT_STREQ(out->sect[0].rel[0].sym->name, "_f");
  // Section 1, value 0 is a's definition, the one that was kept.
  EXPECT_EQ(out->sect[0].rel[0].sym->sectx, 1);
  EXPECT_EQ(out->sect[0].rel[0].sym->value, 0u);
  /* Its line records open the surviving function as well. */
  ASSERT_EQ(out->sect[0].lnn.size(), 2u);
  EXPECT_EQ(out->sect[0].lnn[0].sym, out->sect[0].rel[0].sym);
  // The address 4 in b's second line record also shifts by 4.
  EXPECT_EQ(out->sect[0].lnn[1].symx, 8u);
  coffFree(out);
}

TEST(Emit, LocalLabelRelocationBecomesSectionRelative) {
  Dir d;
  Object o;
  o.sects = {{".text", 0x20, Bytes(8, 0)}, {".data", 0x40, Bytes(8, 0)}};
  // Symbol 0 is the local label L12 in section 2 at value 4, used with offset 1.
  o.sects[0].relocs = {{0, 0, 0x0002, 1}};
  o.syms = {stat("L12", 2, 4)};
  d.put("a.o", o);
  std::string err;
  ASSERT_EQ(tu::runLd({"-r", "a.o", "-o", "rel"}, &err), 0) << err;
  Bytes r = d.get("rel");
  EXPECT_EQ(get32(r, 12), 0u); /* the label is not written */
  uint32_t rel = get32(r, 20 + 24);
  EXPECT_EQ(get32(r, rel + 4), 2u);
  EXPECT_EQ(get16(r, rel + 8), 0x0001);
  // The label's value is folded in: 4 + 1 = 5, relative to section 2.
  EXPECT_EQ(get32(r, rel + 10), 5u);
}

TEST(Emit, LineRecordOpeningDataWritesNothing) {
  Dir d;
  Object o;
  Section t{".text", 0x20, Bytes(4, 0)};
  // The single record opens symbol 0, _tab, whose type set above is not taken as a function.
  t.lines = {{0, 0, 0}};
  o.sects = {t};
  Sym s = stat("_tab", 1, 0);
  s.type = 0x11;
  s.aux = {Aux{}};
  o.syms = {s};
  d.put("a.o", o);
  std::string err;
  // The link fails with status 1, and the output is never created.
  EXPECT_EQ(tu::runLd({"-r", "a.o", "-o", "rel"}, &err), 1);
  EXPECT_EQ(err,
            "line records of _tab in section .text of a.o cannot be written: it opens a symbol that is not a "
            "function\nerrors found\n");
  EXPECT_FALSE(d.exists("rel"));
}

/* A symbol names its section by a signed 16-bit number, so an object
** holds 32767 sections at most: a link that makes that many writes them
** all (a symbol of the last one reads back there); one more section is
** refused, and nothing is written, rather than numbered past the field. */
TEST(Emit, AnObjectHoldsAtMost32767Sections) {
  Dir d;
  Object many;
  for (int k = 0; k < 32767; k++) many.sects.push_back(Section{"s" + std::to_string(k), 0x80});
  // The symbol sits in the last section, number 32767, which must read back unchanged.
  many.syms = {ext("_last", 32767, 0)};
  Object one;
  one.sects = {{".more", 0x80}};
  d.put("many.o", many);
  d.put("one.o", one);
  std::string err;
  ASSERT_EQ(tu::runLd({"-r", "many.o", "-o", "rel"}, &err), 0) << err;
  Bytes r = d.get("rel");
  EXPECT_EQ(get16(r, 2), 32767);
  coff *c = nullptr;
  ASSERT_EQ(tu::parse(r, &c), LOAD_OK);
  ASSERT_EQ(c->nsyms, 1);
  EXPECT_EQ(c->symptr[0].sectx, 32767);
  coffFree(c);
  // The 32767 sections from many.o plus the one from one.o make 32768, one past the limit.
  EXPECT_EQ(tu::runLd({"-r", "many.o", "one.o", "-o", "rel2"}, &err), 1);
  EXPECT_EQ(err, "output would have more than 32767 sections\nerrors found\n");
  EXPECT_FALSE(d.exists("rel2"));
}

TEST(Emit, FailedWriteLeavesNoFile) {
  ts::TempDir d;
  std::filesystem::path target = d / "missing" / "out";
  ts::CaptureFd cap(2);
  // The parent directory "missing" does not exist, so the open fails.
  EXPECT_FALSE(writeOutputFile(target.c_str(), Bytes(10, 1)));
  EXPECT_EQ(cap.Stop(), "Can't open output file " + target.string() + "\n");
  /* A folder in the way is refused before anything is written. */
  std::filesystem::create_directories(d / "dir");
  ts::CaptureFd cap2(2);
  EXPECT_FALSE(writeOutputFile((d / "dir").c_str(), Bytes(10, 1)));
  EXPECT_EQ(cap2.Stop(), "Can't open output file " + (d / "dir").string() + "\n");
  /* A write that fails once the temporary file exists (the file size
  ** limit, in a child so the limit stays there): the file goes away. */
  std::string out = (d / "out").string();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Ignoring SIGXFSZ makes the over-limit write return an error instead of killing the child.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = {0, 0};
    setrlimit(RLIMIT_FSIZE, &lim);
    bool written = false;
    ts::InForkedCopy([&] { written = writeOutputFile(out.c_str(), Bytes(10, 1)); });
    // Exit code 3 means writeOutputFile reported failure, which the parent expects.
    _exit(written ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << "the child ended with " << ts::EndText(status);
  size_t n = 0;
  // Only "dir" from the earlier step may remain. Any other entry would be a leftover output or
  // temporary file.
  for (auto &e : std::filesystem::directory_iterator(d.path())) n += e.path().filename() != "dir";
  EXPECT_EQ(n, 0u);
}

}  // namespace

}  // namespace emit_test
