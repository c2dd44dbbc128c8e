/*
 * Checks the object loader by describing small objects in memory as Object values, turning them
 * into bytes with build(), and parsing them through the tu helpers into coff records that each
 * test inspects and then releases with coffFree. Most tests copy or mutate the fixture from
 * sample(). symSummary turns a loaded object into a string for comparison, and brokenRule names
 * the first broken rule in it. Valid inputs are checked field by field. Malformed, truncated or
 * randomly damaged inputs must come back as LOAD_BAD, with no object and a message naming t.o. The
 * last tests wrap raw files through binLoad.
 */
#include <cstring>

#include "testutil.h"

namespace load_test {

using namespace cb;

namespace {

/* Two sections, relocations, line records, a function with its aux entry,
** a file symbol, externals and a static. */
Object sample(bool longForm) {
  Object o;
  o.longForm = longForm;
  // The high half of the flags holds the alignment, 4 here, as the binLoad test's 0x40 | 8 << 16
  // also shows.
  Section text{".text", 0x20 | (4 << 16), Bytes(16, 0)};
  // The second field is the symbol index: 4 is _tab's slot, and in the 0x0001 record 2 names
  // section 2, .data, which the test expects as rel[1].sect == &sect[1].
  text.relocs = {{0, 4, 0x0002, 8}, {8, 2, 0x0001, 4}};
  // A line record with line number 0 carries a symbol index in its first field; 2 is _main's slot,
  // so lnn[0] opens _main.
  text.lines = {{2, 0, 0}, {4, 12, 1}, {8, 13, 2}};
  Section data{".data", 0x40, Bytes{1, 2, 3, 4, 5, 6, 7, 8}};
  o.sects = {text, data};
  // Loaded slots are 0 a.c, 1 its aux, 2 _main, 3 its aux, 4 _tab, 5 _glob, 6 _ext and 7 _buf,
  // eight in all; the malformed cases below index into this layout.
  o.syms = {file("a.c"), func("_main", 1, 0, {auxFunction(0, 16, 0, 7)}), stat("_tab", 2, 4),
            ext("_glob", 2, 0), undef("_ext"), common("_buf", 64, 3)};
  return o;
}

// Prints one line per slot so two loads compare as whole strings; an aux slot shows its tag as a
// slot index, or -1 when there is none, because the pointers differ between loads.
std::string symSummary(const coff *c) {
  std::string s;
  for (const symbol &y : c->symptr) {
    char line[200];
    if (y.isaux) {
      snprintf(line, sizeof line, "aux %u endx %d tag %d\n", y.index, y.aux.endx, y.aux.tagptr ? (int)y.aux.tagptr->index : -1);
    } else {
      snprintf(line, sizeof line, "%s v%u x%d t%u c%u n%u f%x a%u\n", y.name, y.value, y.sectx, y.type, y.sclass,
               y.naux, y.flags, y.alignment);
    }
    s += line;
  }
  return s;
}

TEST(Load, BothSectionHeaderFormsGiveEqualRecords) {
  // The same sample is written in both header layouts, and each must parse into records that match
  // field by field.
  coff *a = tu::mustParse(sample(true));
  coff *b = tu::mustParse(sample(false));
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->nsect, 2);
  ASSERT_EQ(b->nsect, 2);
  for (int i = 0; i < 2; i++) {
    const secthdr &x = a->sect[i], &y = b->sect[i];
    EXPECT_STREQ(x.sname, y.sname);
    EXPECT_EQ(x.size, y.size);
    EXPECT_EQ(x.flags, y.flags);
    EXPECT_EQ(x.data, y.data);
    ASSERT_EQ(x.rel.size(), y.rel.size());
    for (size_t k = 0; k < x.rel.size(); k++) {
      EXPECT_EQ(x.rel[k].vaddr, y.rel[k].vaddr);
      EXPECT_EQ(x.rel[k].type, y.rel[k].type);
      EXPECT_EQ(x.rel[k].offset, y.rel[k].offset);
      // 99 stands for a missing symbol, so a null on both sides compares equal.
      EXPECT_EQ(x.rel[k].sym ? x.rel[k].sym->index : 99u, y.rel[k].sym ? y.rel[k].sym->index : 99u);
    }
    ASSERT_EQ(x.lnn.size(), y.lnn.size());
    for (size_t k = 0; k < x.lnn.size(); k++) {
      EXPECT_EQ(x.lnn[k].lnno, y.lnn[k].lnno);
      EXPECT_EQ(x.lnn[k].size, y.lnn[k].size);
      EXPECT_EQ(x.lnn[k].symx, y.lnn[k].symx);
    }
  }
  EXPECT_EQ(symSummary(a), symSummary(b));
  /* The function's aux entry: end index 7 kept as a distance from slot 3,
  ** line pointer linked to the line record opening it. */
  EXPECT_EQ(a->symptr[3].aux.endx, 4);
  EXPECT_EQ(a->symptr[3].aux.lnnrec, &a->sect[0].lnn[0]);
  EXPECT_EQ(a->sect[0].rel[1].sect, &a->sect[1]);
  // Slot 7 is _buf: a common symbol keeps its size, 64, as its value and 3 as its alignment.
  EXPECT_EQ(a->symptr[7].flags, (uint32_t)SYM_COMMON);
  EXPECT_EQ(a->symptr[7].value, 64u);
  EXPECT_EQ(a->symptr[7].alignment, 3u);
  // Slot 6 is the undefined _ext.
  EXPECT_EQ(a->symptr[6].flags, (uint32_t)SYM_SPECIAL);
  EXPECT_EQ(a->sect[0].rel[0].sym, &a->symptr[4]);
  coffFree(a);
  coffFree(b);
}

TEST(Load, LocalLabelTable) {
  struct {
    const char *name;
    bool local;
  } cases[] = {{"L", true}, {"LC", true}, {"L12", true}, {"LC7", true},
               {"LA1", false}, {"L1x", false}, {"C12", false}, {"_L1", false}};
  for (auto &c : cases) {
    EXPECT_EQ(isLocalLabel(c.name), c.local) << c.name;
    Object o;
    o.sects = {{".text", 0x20, Bytes(4, 0)}};
    o.syms = {stat(c.name, 1, 0)};
    coff *obj = tu::mustParse(o);
    ASSERT_TRUE(obj);
    // The loader must set SYM_LOCAL on a static of that name exactly when isLocalLabel says so.
    EXPECT_EQ((obj->symptr[0].flags & SYM_LOCAL) != 0, c.local) << c.name;
    coffFree(obj);
  }
}

TEST(Load, BadSectionNumberIsReportedAndRejected) {
  Object o;
  o.sects = {{".text", 0x20, Bytes(4, 0)}};
  // _b sits in slot 1 and names section 3 while only one section exists; the message counts
  // symbols from 0.
  o.syms = {ext("_a", 1, 0), ext("_b", 3, 0)};
  coff *c = nullptr;
  std::string err;
  EXPECT_EQ(tu::parse(o.build(), &c, &err), LOAD_BAD);
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(err, "(t.o)\n: symbol 1 refers to a bad section 3\n");
}

TEST(Load, BadRelocationRecordIsReportedAndRejected) {
  Object o;
  Section t{".text", 0x20, Bytes(8, 0)};
  // Record 1 has symbol index 1, the aux slot of _f, so it is refused; records are also counted
  // from 0.
  t.relocs = {{0, 0, 0x0002, 0}, {4, 1, 0x0002, 0}};
  o.sects = {t};
  o.syms = {func("_f", 1, 0, {auxFunction(0, 8, 0, 0)})};
  coff *c = nullptr;
  std::string err;
  EXPECT_EQ(tu::parse(o.build(), &c, &err), LOAD_BAD);
  EXPECT_EQ(err, "t.o(.text): bad relocation record 1\n");
}

TEST(Load, NotAnObjectLeavesStreamAtItsPosition) {
  ts::TempDir d;
  ts::WriteFile(d / "x", std::string("hello world, not an object"));
  FILE *fp = fopen((d / "x").c_str(), "rb");
  coff *c = nullptr;
  EXPECT_EQ(load("x", nullptr, fp, 6, -1, &c), LOAD_NOTOBJ);
  // The read began at offset 6, and after LOAD_NOTOBJ the stream must be back at that position.
  EXPECT_EQ(ftell(fp), 6);
  fclose(fp);
}

/* Every malformed variant is rejected with a message naming the file. */
TEST(Load, MalformedVariantsAreRejected) {
  struct Case {
    const char *what;
    Object o;
  };
  std::vector<Case> cases;
  // Each case copies the valid sample and applies a single change, so a refusal can only come from
  // that change.
  auto add = [&](const char *what, auto change) {
    Object o = sample(true);
    change(o);
    cases.push_back({what, o});
  };
  add("string offset beyond the table", [](Object &o) { o.syms[1].nameOffset = 5000; });
  // Offset 2 lies inside the 4-byte length word that opens the string table, so no name may start
  // there.
  add("string offset inside the size word", [](Object &o) { o.syms[2].nameOffset = 2; });
  add("string table without a final NUL", [](Object &o) { o.noFinalNul = true; });
  add("string table size below 4", [](Object &o) { o.strsizeFix = 3; });
  add("string table longer than the file", [](Object &o) { o.strsizeFix = 100000; });
  // _buf is slot 7; two aux entries would need slots 8 and 9 of an eight-slot table.
  add("aux count past the symbol count", [](Object &o) { o.syms.back().naux = 2; });
  add("tag index past the symbol count", [](Object &o) { o.syms[1].aux[0] = auxFunction(40, 16, 0, 7); });
  // Slot 3 is _main's own aux entry, not a symbol.
  add("tag index at an aux slot", [](Object &o) { o.syms[1].aux[0] = auxFunction(3, 16, 0, 7); });
  add("relocation index past the symbols", [](Object &o) { o.sects[0].relocs[0].symndx = 10; });
  add("relocation index at an aux slot", [](Object &o) { o.sects[0].relocs[0].symndx = 1; });
  // Here the index names a section, and only 1 and 2 exist, so 0 and 3 are out of range.
  add("relocation section 0", [](Object &o) { o.sects[0].relocs[1].symndx = 0; });
  add("relocation section past the count", [](Object &o) { o.sects[0].relocs[1].symndx = 3; });
  // Slot 5 is _glob, which has no aux entry.
  add("line record opens a function without aux", [](Object &o) { o.sects[0].lines[0].addr = 5; });
  add("line record index past the symbols", [](Object &o) { o.sects[0].lines[0].addr = 77; });
  add("line record index at an aux slot", [](Object &o) { o.sects[0].lines[0].addr = 1; });
  add("absurd section count", [](Object &o) { o.nscnsFix = 60000; });
  add("absurd section size", [](Object &o) { o.sects[1].size = 0x90000000u; });
  add("absurd bss size", [](Object &o) { o.sects.push_back({".bss", 0x80, {}, 0xFFFFFFF0u}); });
  add("absurd symbol count", [](Object &o) { o.nsymsFix = 0x20000000; });
  add("absurd relocation count", [](Object &o) { o.sects[0].nrelocFix = 0xFFFFFFFF; });
  add("symbol table elsewhere", [](Object &o) { o.symptrFix = 4; });
  add("section data elsewhere", [](Object &o) { o.sects[1].scnptrFix = 0; });
  add("relocations in a no-load section", [](Object &o) {
    Section b{".bss", 0x80, {}, 16};
    b.relocs = {{0, 0, 0x0002, 0}};
    o.sects.push_back(b);
  });
  for (Case &c : cases) {
    coff *obj = nullptr;
    std::string err;
    EXPECT_EQ(tu::parse(c.o.build(), &obj, &err), LOAD_BAD) << c.what;
    EXPECT_EQ(obj, nullptr) << c.what;
    // Only the file name is required in the message, not its wording.
    EXPECT_NE(err.find("t.o"), std::string::npos) << c.what << ": " << err;
  }
}

/* A line record of line number 0 names the symbol its lines belong to;
** every such symbol but a file entry must have an auxiliary entry, and
** the message says whether a function or another symbol lacked it. */
TEST(Load, LineRecordOpeningASymbolNeedsAnAuxiliaryEntry) {
  Sym fileNoAux = file("a.c");
  // file() supplies an aux entry, so it is cleared to cover a file entry without one.
  fileNoAux.aux.clear();
  Sym dataWithAux = ext("_d", 1, 4);
  dataWithAux.aux = {auxSection(4, 0, 0)};
  const std::string fnMsg = "t.o: malformed object: line record opens a function without an auxiliary entry\n";
  const std::string symMsg = "t.o: malformed object: line record opens a symbol without an auxiliary entry\n";
  const struct {
    const char *what;
    Sym sym;
    int rc;
    std::string err;
  } cases[] = {
      {"external function", func("_f", 1, 0), LOAD_BAD, fnMsg},
      {"static function", Sym{"_sf", 0, 1, 0x20, 3}, LOAD_BAD, fnMsg},
      {"external data", ext("_d", 1, 4), LOAD_BAD, symMsg},
      {"static data", stat("_s", 1, 4), LOAD_BAD, symMsg},
      {"undefined", undef("_u"), LOAD_BAD, symMsg},
      {"absolute", ext("_a", -1, 8), LOAD_BAD, symMsg},
      {"file entry without one", fileNoAux, LOAD_OK, ""},
      {"data with one", dataWithAux, LOAD_OK, ""},
  };
  for (const auto &c : cases) {
    Object o;
    Section t{".text", 0x20, Bytes(8, 0)};
    // The first record, line number 0, names slot 0, the case's only symbol.
    t.lines = {{0, 0, 0}, {4, 12, 1}};
    o.sects = {t};
    o.syms = {c.sym};
    coff *obj = nullptr;
    std::string err;
    EXPECT_EQ(tu::parse(o.build(), &obj, &err), c.rc) << c.what;
    EXPECT_EQ(err, c.err) << c.what;
    coffFree(obj);
  }
}

/* End of file inside any piece: every prefix of a valid object. */
TEST(Load, EveryTruncationIsRejected) {
  Bytes full = sample(true).build();
  // Lengths run from 2 up to one byte short of the whole object, and each one must be refused as
  // LOAD_BAD.
  for (size_t n = 2; n < full.size(); n++) {
    Bytes b(full.begin(), full.begin() + (long)n);
    coff *obj = nullptr;
    ASSERT_EQ(tu::parse(b, &obj), LOAD_BAD) << "length " << n;
  }
}

/* What the linker relies on in a loaded object: counts that match the
** records, and every index turned into a pointer at the slot it names (a
** symbol, never an auxiliary slot), names inside the string table.  The
** first broken rule, or "". */
std::string brokenRule(const coff *c) {
  if (c->sect.size() != (size_t)c->nsect) return "section count";
  if (c->symptr.size() != (size_t)c->nsyms) return "symbol count";
  // An index counts as a symbol only if it is in range, the pointer is exactly that slot, and the
  // slot is not an aux entry.
  auto isSym = [c](const symbol *s, uint32_t x) { return x < c->symptr.size() && s == &c->symptr[x] && !s->isaux; };
  for (const secthdr &sh : c->sect) {
    // hasdata must match whether bytes were kept, and kept bytes must cover the full section size.
    if (sh.hasdata != !sh.data.empty() || (sh.hasdata && sh.data.size() != (size_t)sh.size)) return "section data";
    if (sh.rel.size() != (size_t)sh.nrel || sh.lnn.size() != (size_t)sh.nlnn) return "record count";
    for (const reloc &r : sh.rel) {
      // Only the low byte of the type selects the kind of record.
      if ((r.type & 0xFF) == R_SYM && !isSym(r.sym, r.symx)) return "relocation symbol";
      // Section indices start at 1, so index n must point at sect[n - 1]; for example, 2 gives
      // &sect[1].
      if ((r.type & 0xFF) == R_SECT && (r.symx < 1 || r.symx > c->sect.size() || r.sect != &c->sect[r.symx - 1]))
        return "relocation section";
    }
    for (const lnrec &l : sh.lnn)
      if (l.lnno == 0 && !isSym(l.sym, l.symx)) return "line record symbol";
  }
  const char *lo = c->strtab.data(), *hi = lo + c->strtab.size();
  for (const symbol &s : c->symptr) {
    if (s.isaux) {
      if (s.aux.tagptr && !isSym(s.aux.tagptr, s.aux.tagptr->index)) return "tag";
      continue;
    }
    // A name must start after the table's 4-byte length word and hit a NUL before the table ends;
    // memchr scans only the bytes that remain.
    if (!s.name || s.name < lo + 4 || s.name >= hi || !memchr(s.name, 0, (size_t)(hi - s.name))) return "name";
    // Section numbers below 1, such as -1 for absolute and -2 for a file entry in these tests,
    // point at no section.
    if (s.sectx >= 1 && ((size_t)s.sectx > c->sect.size() || s.sect != &c->sect[s.sectx - 1])) return "symbol section";
  }
  return "";
}

/* Random damage is either refused with a message naming the file and no
** object, or loaded into an object that keeps every rule above (the
** sanitizer build also checks the reads).  Both happen. */
TEST(Load, RandomDamageIsRefusedOrLoadsWhole) {
  // Seed 77 makes every run damage the same bytes, so a reported case number can be reproduced.
  ts::Random rnd(77);
  Bytes full = sample(true).build();
  int loaded = 0, refused = 0;
  for (int i = 0; i < 3000; i++) {
    Bytes b = full;
    int flips = (int)rnd.Range(1, 4);
    // Positions start at 2, so the first two bytes stay as built; every refusal is then expected
    // to be LOAD_BAD. A written byte may equal the old one and leave a case undamaged.
    for (int k = 0; k < flips; k++) b[(size_t)rnd.Range(2, (int64_t)b.size() - 1)] = (uint8_t)rnd.U32();
    coff *obj = nullptr;
    std::string err;
    int rc = tu::parse(b, &obj, &err);
    if (rc == LOAD_OK) {
      loaded++;
      ASSERT_TRUE(obj) << "case " << i;
      EXPECT_EQ(brokenRule(obj), "") << "case " << i;
    } else {
      refused++;
      EXPECT_EQ(rc, LOAD_BAD) << "case " << i;
      EXPECT_EQ(obj, nullptr) << "case " << i;
      EXPECT_NE(err.find("t.o"), std::string::npos) << "case " << i << ": " << err;
    }
    coffFree(obj);
  }
  // Both outcomes must be common, so the loop exercises the refusal paths as well as the rules on
  // loaded objects.
  EXPECT_GT(loaded, 100);
  EXPECT_GT(refused, 100);
}

TEST(Load, ObjectWithoutSymbolsHasNoStringTable) {
  Object o;
  o.sects = {{".text", 0x20, Bytes(4, 0)}};
  coff *c = tu::mustParse(o);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->nsyms, 0);
  EXPECT_TRUE(c->symptr.empty());
  EXPECT_TRUE(c->strtab.empty());
  coffFree(c);
}

TEST(Load, SectionNeitherTextNorDataBecomesNoLoad) {
  Object o;
  o.sects = {{".comment", 0x200, Bytes{1, 2, 3, 4}}};
  o.syms = {stat("x", 1, 0)};
  coff *c = tu::mustParse(o);
  ASSERT_TRUE(c);
  // 0x200 is neither text (0x20) nor data (0x40), so 0x80 is added, giving 0x280, while the bytes
  // are still kept.
  EXPECT_EQ(c->sect[0].flags, 0x280);
  EXPECT_EQ(c->sect[0].data, (Bytes{1, 2, 3, 4}));
  coffFree(c);
}

TEST(Load, NoLoadSectionWithLinesWarns) {
  Object o;
  Section b{".bss", 0x80, {}, 8};
  b.lines = {{0, 0, 0}};
  o.sects = {b};
  o.syms = {file("a.c")};
  coff *c = nullptr;
  std::string err;
  EXPECT_EQ(tu::parse(o.build(), &c, &err), LOAD_OK);
  // Lines in a no-load section only warn; the load still succeeds, and the section name follows
  // the message padded.
  EXPECT_EQ(err, "line numbers in a BSS-type section     .bss\n");
  coffFree(c);
}

TEST(Load, ExecutableValuesAreSectionOffsets) {
  Object o;
  o.magic = 0x0120;
  o.optHeader = true;
  o.entry = 0x80000010;
  o.mpe = 2;
  Section t{".text", 0x20, Bytes(32, 0)};
  t.paddr = t.vaddr = 0x80000000;
  o.sects = {t};
  o.syms = {ext("_start", 1, 0x80000010)};
  coff *c = tu::mustParse(o);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->entry, 0x80000010u);
  EXPECT_EQ(c->mpe, 2);
  EXPECT_EQ(c->mpe_specified, 1);
  // Worked: in this executable (magic 0x0120 with an optional header), value 0x80000010 minus the
  // section address 0x80000000 leaves offset 0x10.
  EXPECT_EQ(c->symptr[0].value, 0x10u);
  EXPECT_EQ(c->symptr[0].sect, &c->sect[0]);
  coffFree(c);
}

TEST(Load, BinLoadWrapsAFile) {
  ts::TempDir d;
  std::filesystem::create_directories(d / "data");
  ts::WriteFile(d / "data/logo.bin", Bytes{1, 2, 3, 4, 5});
  // The relative path passed to binLoad must resolve from the temp directory, and it also becomes
  // the file name.
  tu::InDir in(d.path());
  FILE *fp = fopen("data/logo.bin", "rb");
  ASSERT_TRUE(fp);
  // 8 pads the five bytes with zeros to a section of 8 bytes and puts 8 in the high half of the
  // flags.
  coff *c = binLoad("data/logo.bin", fp, 8);
  fclose(fp);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->filename, "data/logo");
  ASSERT_EQ(c->nsect, 1);
  EXPECT_STREQ(c->sect[0].sname, "logo");
  EXPECT_EQ(c->sect[0].size, 8);
  EXPECT_EQ(c->sect[0].data, (Bytes{1, 2, 3, 4, 5, 0, 0, 0}));
  EXPECT_EQ(c->sect[0].flags, 0x40 | (8 << 16));
  EXPECT_EQ(c->flags, 0x4000);
  EXPECT_EQ(c->magic, 0);
  ASSERT_EQ(c->nsyms, 2);
  const symbol &f = c->symptr[0];
  EXPECT_STREQ(f.name, ".file");
  EXPECT_EQ(f.value, 0u);
  // The .file symbol has section number -2 and one aux entry, which holds the name without its
  // extension.
  EXPECT_EQ(f.sectx, -2);
  EXPECT_EQ(f.sclass, C_FILE);
  EXPECT_EQ(f.flags, (uint32_t)SYM_SPECIAL);
  EXPECT_EQ(f.naux, 1);
  EXPECT_EQ(std::string((const char *)c->symptr[1].aux.raw), "data/logo");
  coffFree(c);
}

TEST(Load, BinLoadNameStopsAtSevenNameCharacters) {
  ts::TempDir d;
  ts::WriteFile(d / "verylongname.dat", Bytes{9});
  FILE *fp = fopen((d / "verylongname.dat").c_str(), "rb");
  // The base name is cut to seven characters, "verylon"; with 0 passed, the one-byte file gives a
  // section of 4 bytes.
  coff *c = binLoad("dir/verylongname.dat", fp, 0);
  fclose(fp);
  ASSERT_TRUE(c);
  EXPECT_STREQ(c->sect[0].sname, "verylon");
  EXPECT_EQ(c->filename, "dir/verylon");
  EXPECT_EQ(c->sect[0].size, 4);
  coffFree(c);
}

}  // namespace

}  // namespace load_test
