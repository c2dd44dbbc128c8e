/*
 * Tests how the linker resolves symbols. Objects are built in memory, parsed, and fed one after
 * another into a single lddata through Link. The tests then check three things: which definition
 * wins, the messages caught from standard error, and the order of the three symbol lists. The
 * archive tests write real files to a temporary folder and run the driver in-process with -M. Its
 * "file X need for Y" lines show which archive members were pulled in, and in what order.
 */
#include "testutil.h"

namespace resolve_test {

using namespace cb;

namespace {

// Builds two all-zero sections: .text of textSize bytes and .data of 8 bytes. The symbols are kept
// in the order given.
Object obj(std::vector<Sym> syms, uint32_t textSize = 8) {
  Object o;
  o.sects = {{".text", 0x20, Bytes(textSize, 0)}, {".data", 0x40, Bytes(8, 0)}};
  o.syms = syms;
  return o;
}

// Keeps one lddata for its whole life, so each add links into the same name space. err gathers
// what every link call wrote, in call order. The coff that add returns is never freed here.
struct Link {
  lddata *ldd = lddNew();
  std::string err;
  ~Link() { lddFree(ldd); }
  coff *add(const Object &o, const char *name) {
    coff *c = tu::mustParse(o, name);
    // Parse messages are already checked by mustParse, so only link's output is captured into err.
    ts::CaptureFd cap(2);
    link(ldd, c, 0);
    err += cap.Stop();
    return c;
  }
};

// Follows the right pointers from first, so the names come out in list order. An empty list gives
// an empty vector.
std::vector<std::string> names(const struct list &l) {
  std::vector<std::string> v;
  for (list_item *it = l.first; it; it = it->right) v.push_back(it->name);
  return v;
}

TEST(Resolve, HashFunction) {
  EXPECT_EQ(hash(""), 0u);
  EXPECT_EQ(hash("a"), 97u);
  /* h = 0x61 << 4 + 0x62 = 0x672; g = 0x600; h ^= 0x60 ^ 0x600 = 0x012. */
  EXPECT_EQ(hash("ab"), 0x012u);
  // Any name, high bytes included, must hash below 4096.
  EXPECT_LT(hash("\xff\xfe long name with high bytes"), 4096u);
}

/* The name space hashes every byte of a name under the link's own seed,
** so no input can choose names that share a bucket; lookups compare whole
** names, so the seed changes nothing that is linked or written. */
TEST(Resolve, NameSpaceHashesEveryByteUnderTheLinksSeed) {
  Link a, b;
  a.ldd->hashSeed = 1;
  b.ldd->hashSeed = 2;
  const std::string base(40, 'x');
  int seedDiffers = 0;
  // Flipping the first, middle or last of the 40 bytes must change the hash, so no byte is
  // skipped. Each flipped name must also hash differently under seeds 1 and 2, which is why
  // seedDiffers has to reach 3.
  for (size_t at : {(size_t)0, (size_t)20, (size_t)39}) {
    std::string other = base;
    other[at] = 'y';
    EXPECT_NE(nameHash(a.ldd, base.c_str()), nameHash(a.ldd, other.c_str())) << "byte " << at;
    seedDiffers += nameHash(a.ldd, other.c_str()) != nameHash(b.ldd, other.c_str());
  }
  EXPECT_EQ(seedDiffers, 3);
  EXPECT_EQ(nameHash(a.ldd, "_f"), nameHash(a.ldd, "_f"));
  /* The same inputs link to the same lists under either seed. */
  std::vector<Sym> syms;
  // Every third i is a function _f<i> and the rest are undefined _u<i>. Each i also adds an
  // external _d(i%7), so _d names repeat. For example, i=0 gives _f0 and _d0, i=1 gives _u1 and
  // _d1, and i=7 gives _u7 and _d0 again.
  for (int i = 0; i < 300; i++) {
    syms.push_back(i % 3 ? undef("_u" + std::to_string(i)) : func("_f" + std::to_string(i), 1, 0));
    syms.push_back(ext("_d" + std::to_string(i % 7), 2, 0));
  }
  for (Link *l : {&a, &b}) {
    l->add(obj(syms), "a.o");
    // b.o defines two of a.o's references, _u1 and _u2.
    l->add(obj({func("_u1", 1, 0), func("_u2", 1, 4)}), "b.o");
  }
  EXPECT_EQ(names(a.ldd->symList), names(b.ldd->symList));
  EXPECT_EQ(names(a.ldd->symXdefList), names(b.ldd->symXdefList));
  EXPECT_EQ(names(a.ldd->symXrefList), names(b.ldd->symXrefList));
  EXPECT_EQ(a.err, b.err);
  // After both links, every name from a.o, defined or still referenced, must be found under its
  // own whole name.
  for (int i = 0; i < 300; i++) {
    std::string n = (i % 3 ? "_u" : "_f") + std::to_string(i);
    ASSERT_TRUE(symHashFind(a.ldd, n.c_str())) << n;
    EXPECT_STREQ(symHashFind(a.ldd, n.c_str())->name, n.c_str());
  }
}

TEST(Resolve, DuplicateFunctionKeepsTheFirst) {
  Link l;
  coff *a = l.add(obj({func("_f", 1, 0)}), "a.o");
  coff *b = l.add(obj({func("_f", 1, 4)}), "b.o");
  // The second definition is reported but not counted, so errcnt stays 0. b's symbol forwards to
  // a's through symFinal.
  EXPECT_EQ(l.err, "Symbol _f redefined in b.o (first seen in a.o)\n");
  EXPECT_EQ(symHashFind(l.ldd, "_f"), &a->symptr[0]);
  EXPECT_EQ(symFinal(&b->symptr[0]), &a->symptr[0]);
  EXPECT_EQ(names(l.ldd->symList), (std::vector<std::string>{"_f"}));
  EXPECT_EQ(l.ldd->errcnt, 0);
}

TEST(Resolve, CommonsTakeTheLargerSizeAndAlignment) {
  Link l;
  // Merging commons keeps the larger of each value. Sizes 4 and 16 give 16, and alignments 1 and 3
  // give 3. a's symbol stays the table entry.
  coff *a = l.add(obj({common("_c", 4, 1)}), "a.o");
  l.add(obj({common("_c", 16, 3)}), "b.o");
  EXPECT_EQ(l.err, "");
  symbol *c = symHashFind(l.ldd, "_c");
  EXPECT_EQ(c, &a->symptr[0]);
  EXPECT_EQ(c->value, 16u);
  EXPECT_EQ(c->alignment, 3u);
  EXPECT_EQ(names(l.ldd->symXdefList), (std::vector<std::string>{"_c"}));
}

TEST(Resolve, CommonBeforeRealDefinitionKeepsTheCommon) {
  Link l;
  coff *a = l.add(obj({common("_c", 4, 0)}), "a.o");
  // A real definition after a common is reported as a redefinition. The common stays in place with
  // its SYM_COMMON flag.
  l.add(obj({ext("_c", 2, 0)}), "b.o");
  EXPECT_EQ(l.err, "Symbol _c redefined in b.o (first seen in a.o)\n");
  EXPECT_EQ(symHashFind(l.ldd, "_c"), &a->symptr[0]);
  EXPECT_TRUE(a->symptr[0].flags & SYM_COMMON);
}

TEST(Resolve, ReferenceBeforeDefinitionEndsAsOneSymbol) {
  Link l;
  // The reference waits in symXrefList until a definition arrives. It then leaves that list, the
  // name appears in symXdefList, and a's symbol forwards to b's.
  coff *a = l.add(obj({undef("_d")}), "a.o");
  EXPECT_EQ(names(l.ldd->symXrefList), (std::vector<std::string>{"_d"}));
  coff *b = l.add(obj({ext("_d", 2, 4)}), "b.o");
  EXPECT_TRUE(names(l.ldd->symXrefList).empty());
  EXPECT_EQ(names(l.ldd->symXdefList), (std::vector<std::string>{"_d"}));
  EXPECT_EQ(symFinal(&a->symptr[0]), &b->symptr[0]);
  EXPECT_FALSE(symIsUndef(&a->symptr[0]));
}

TEST(Resolve, ListsKeepOutputOrder) {
  Link l;
  // .file, static, function and section symbols go to symList in input order. Externals and
  // commons go to symXdefList, and undefined names to symXrefList. L5 ends up in none of the three
  // lists.
  l.add(obj({file("a.c"), stat("_s", 1, 0), func("_f", 1, 0), ext("_d", 2, 0), undef("_u"), common("_c", 4, 0),
             ext(".text", 1, 0), stat("L5", 1, 2)}),
        "a.o");
  EXPECT_EQ(names(l.ldd->symList), (std::vector<std::string>{".file", "_s", "_f", ".text"}));
  EXPECT_EQ(names(l.ldd->symXdefList), (std::vector<std::string>{"_d", "_c"}));
  EXPECT_EQ(names(l.ldd->symXrefList), (std::vector<std::string>{"_u"}));
  EXPECT_EQ(listByName(&l.ldd->symList, "_s"), nullptr); /* hidden */
}

/* An archive whose member order forces a second pass. */
struct LibFixture {
  ts::TempDir d;
  LibFixture() {
    Archive a;
    // main.o needs _a, which m2 defines. m2 in turn needs _b, which lives in m1, earlier in the
    // archive, so m1 can only be pulled on a later pass. unused.o is wanted only by late.o.
    a.members = {{"m1.o", obj({ext("_b", 2, 0)}).build(), {"_b"}},
                 {"m2.o", obj({ext("_a", 2, 0), undef("_b")}).build(), {"_a"}},
                 {"unused.o", obj({ext("_z", 2, 0)}).build(), {"_z"}}};
    ts::WriteFile(d / "libfoo.a", a.build());
    ts::WriteFile(d / "main.o", obj({func("_main", 1, 0), undef("_a")}).build());
    ts::WriteFile(d / "late.o", obj({undef("_z")}).build());
  }
};

TEST(Resolve, ArchiveMembersArePulledOverSeveralPasses) {
  LibFixture f;
  tu::InDir in(f.d.path());
  std::string err;
  EXPECT_EQ(tu::runLd({"-M", "-r", "main.o", "-L.", "-lfoo", "-o", "out.o"}, &err), 0) << err;
  // m2 is pulled first and m1 second. unused.o is never pulled because nothing asks for _z.
  EXPECT_EQ(err, "file m2.o need for _a\nfile m1.o need for _b\n");
}

TEST(Resolve, LibrariesAreSearchedOnlyAtTheirPosition) {
  LibFixture f;
  tu::InDir in(f.d.path());
  std::string err;
  EXPECT_EQ(tu::runLd({"-M", "-r", "-L.", "-lfoo", "main.o", "late.o", "-lfoo", "-o", "out.o"}, &err), 0) << err;
  /* Nothing was needed at the first -lfoo; the second finds what is still undefined. */
  EXPECT_EQ(err, "file m2.o need for _a\nfile unused.o need for _z\nfile m1.o need for _b\n");
}

TEST(Resolve, ArchiveNamedAsInputFile) {
  LibFixture f;
  tu::InDir in(f.d.path());
  std::string err;
  // A library named as a plain input file is searched as -lfoo would be.
  EXPECT_EQ(tu::runLd({"-M", "-r", "main.o", "libfoo.a", "-o", "out.o"}, &err), 0) << err;
  EXPECT_EQ(err, "file m2.o need for _a\nfile m1.o need for _b\n");
}

TEST(Resolve, UnloadableMemberIsReported) {
  ts::TempDir d;
  Archive a;
  // The member's bytes are not an object. Its load failure is printed, yet the run still ends with
  // status 0.
  a.members = {{"junk.o", Bytes{'j', 'u', 'n', 'k'}, {"_a"}}};
  ts::WriteFile(d / "libj.a", a.build());
  ts::WriteFile(d / "main.o", obj({undef("_a")}).build());
  tu::InDir in(d.path());
  std::string err;
  EXPECT_EQ(tu::runLd({"-r", "main.o", "-L.", "-lj", "-o", "out.o"}, &err), 0);
  EXPECT_EQ(err, "Failed to load junk.o(libj.a)\n");
}

/* The member headers the format guide tells apart: a size running past the
** end of the file is a bad header, an error of the link; an index entry
** leading to no header (past the end, or without the header's closing
** "`\n") is passed over without a word. */
TEST(Resolve, BadMemberHeaderIsReportedOrPassedOver) {
  ts::TempDir d;
  Object def = obj({ext("_a", 2, 0)});
  Archive a;
  a.members = {{"m.o", def.build(), {"_a"}}};
  const Bytes good = a.build();
  const std::string text(good.begin(), good.end());
  // The header is found through its name field, and hdr is its offset in the archive.
  const size_t hdr = text.find("m.o/");
  ASSERT_NE(hdr, std::string::npos);
  // The symbol index holds this offset exactly once, so patching farOffset changes the only way to
  // reach the member.
  ASSERT_EQ(get32(good, 8 + 60 + 4), (uint32_t)hdr);  // the index's one offset
  Bytes longSize = good, noEnd = good, farOffset = good;
  // Bytes 48..57 of a member header are its size field. 99999999 runs past the end of the file.
  memcpy(longSize.data() + hdr + 48, "99999999  ", 10);
  // Byte 58 starts the header's closing "`\n", so replacing it leaves the header unterminated.
  noEnd[hdr + 58] = ' ';
  set32(farOffset.data() + 8 + 60 + 4, 0x7FFFFFF0);
  struct {
    const char *what;
    Bytes lib;
    int status;
    std::string err;
  } cases[] = {
      {"whole", good, 0, "file m.o need for _a\n"},
      {"size past the end", longSize, 1,
       "bad member header at offset " + std::to_string(hdr) + " in libm.a\nerrors found\n"},
      {"no closing bytes", noEnd, 0, ""},
      {"offset past the end", farOffset, 0, ""},
  };
  ts::WriteFile(d / "main.o", obj({undef("_a")}).build());
  tu::InDir in(d.path());
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    ts::WriteFile(d / "libm.a", c.lib);
    // Removes the old output so that the load-back after a successful run reads this case's
    // output, not the one before.
    std::filesystem::remove(d / "out.o");
    std::string err;
    EXPECT_EQ(tu::runLd({"-M", "-r", "main.o", "-L.", "-lm", "-o", "out.o"}, &err), c.status);
    EXPECT_EQ(err, c.err);
  }
}

TEST(Resolve, MalformedMemberStopsTheOutput) {
  ts::TempDir d;
  Object bad = obj({ext("_a", 2, 0)});
  // The string table lacks its final NUL. Unlike junk.o, this failure counts as an error: status 1
  // and no output.
  bad.noFinalNul = true;
  Archive a;
  a.members = {{"bad.o", bad.build(), {"_a"}}};
  ts::WriteFile(d / "libb.a", a.build());
  ts::WriteFile(d / "main.o", obj({undef("_a")}).build());
  tu::InDir in(d.path());
  std::string err;
  EXPECT_EQ(tu::runLd({"-r", "main.o", "-L.", "-lb", "-o", "out.o"}, &err), 1);
  EXPECT_EQ(err,
            "bad.o:libb.a: malformed object: string table does not end with a NUL\n"
            "Failed to load bad.o(libb.a)\nerrors found\n");
  EXPECT_FALSE(std::filesystem::exists(d / "out.o"));
}

}  // namespace

}  // namespace resolve_test
