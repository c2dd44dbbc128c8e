/*
** Inputs built to push objlink's numbers past what they can hold: section
** ends past 4 GiB, merged sizes past 2 GiB, common symbols that fill the
** address space, line records and relocations the output cannot express,
** gigabytes of zero fill, and an archive whose symbol table lists a long
** dependency chain deepest first.  Each is refused with a message naming
** the fault and leaves no output, or gives a sound object that loads back.
*/
#include <map>
#include <set>

#include "testutil.h"

namespace hostile_test {

using namespace cb;

namespace {

// `d` is declared before `in`, so the directory exists when `in` is built from `d.path()`. It is
// destroyed only after `in`.
struct Dir {
  ts::TempDir d;
  tu::InDir in{d.path()};
  void put(const char *name, const Object &o) { ts::WriteFile(d / name, o.build()); }
  void put(const char *name, const Bytes &b) { ts::WriteFile(d / name, b); }
  bool exists(const char *name) { return std::filesystem::exists(d / name); }
};

/* One object of a 32-byte .text (with the entry _start) and a 16-byte
** .data. */
Object textAndData() {
  Object o;
  o.sects = {{".text", 0x20, Bytes(32, 0)}, {".data", 0x40, Bytes(16, 0)}};
  o.syms = {func("_start", 1, 0)};
  return o;
}

/* A section without file data: `flags` 0x80 and `size` bytes. */
Section noData(const std::string &name, uint32_t size) {
  Section s{name, 0x80};
  s.size = size;
  return s;
}

TEST(HostilePlace, SectionEndsPastFourGiBAreRefused) {
  struct Case {
    std::vector<std::string> opts;
    std::string err;
  };
  // Worked: with -B 0xFFFFFFF0, .text (0x20 bytes) ends at 0x100000010. .data then starts there,
  // and comm starts at 0x100000020, which is reported even with size 0. With .text at 0xFFFFFFE0,
  // it ends exactly at 0x100000000 and is accepted, so only .data is reported.
  const Case cases[] = {
      {{"-B", "0xFFFFFFF0"},
       "section .text [fffffff0 + 20] grows beyond the 32-bit address space\n"
       "section .data [100000010 + 10] grows beyond the 32-bit address space\n"
       "section comm [100000020 + 0] grows beyond the 32-bit address space\n"},
      {{"-B", "0xFFFFFFF0:0xFFFFFFFF"},
       "section .text [fffffff0 + 20] grows beyond the 32-bit address space\n"
       "section .data [100000010 + 10] grows beyond the 32-bit address space\n"
       "section comm [100000020 + 0] grows beyond the 32-bit address space\n"},
      {{"-T", ".text,.data=0xFFFFFFE0"},
       "section .data [100000000 + 10] grows beyond the 32-bit address space\n"},
      {{"-T", ".data=0xFFFFFFF8"}, "section .data [fffffff8 + 10] grows beyond the 32-bit address space\n"},
      {{"-R+", ".text,.data=0xFFFFFFE8"},
       "section .text [ffffffe8 + 20] grows beyond the 32-bit address space\n"
       "section .data [100000008 + 10] grows beyond the 32-bit address space\n"},
      {{"-R", ".text=0xFFFFFFF0"}, "section .text [fffffff0 + 20] grows beyond the 32-bit address space\n"},
  };
  for (const Case &c : cases) {
    Dir d;
    d.put("a.o", textAndData());
    std::vector<std::string> args = {"a.o", "-e", "_start", "-o", "out"};
    args.insert(args.end(), c.opts.begin(), c.opts.end());
    std::string err;
    // Each case has two option words, and `opts[1]` (the address) labels a failure.
    EXPECT_EQ(tu::runLd(args, &err), 1) << c.opts[1];
    EXPECT_EQ(err, c.err + "errors found\n") << c.opts[1];
    EXPECT_FALSE(d.exists("out"));
  }
}

// .data's 0x10 bytes at 0xFFFFFFF0 end exactly at 0x100000000, so a section may reach the very top
// of the address space.
TEST(HostilePlace, SectionEndingExactlyAtFourGiBIsPlaced) {
  Dir d;
  d.put("a.o", textAndData());
  std::string err;
  ASSERT_EQ(tu::runLd({"a.o", "-e", "_start", "-T", ".data=0xFFFFFFF0", "-B", "0x1000", "-o", "out"}, &err), 0)
      << err;
  Bytes b = ts::ReadFile(d.d / "out");
  EXPECT_EQ(get32(b, 28 + 44 + 8), 0xFFFFFFF0u); /* .data's load address */
}

// An address carried in the input's `paddr` is checked in the same way as one given on the command
// line.
TEST(HostilePlace, AddressGivenByAnInputIsChecked) {
  Dir d;
  Object o = textAndData();
  o.sects[1].paddr = 0xFFFFFFF8;
  d.put("a.o", o);
  std::string err;
  EXPECT_EQ(tu::runLd({"a.o", "-e", "_start", "-o", "out"}, &err), 1);
  EXPECT_EQ(err, "section .data [fffffff8 + 10] grows beyond the 32-bit address space\nerrors found\n");
  EXPECT_FALSE(d.exists("out"));
}

TEST(HostileSizes, MergedSizesPastTheLargestAreRefused) {
  struct Case {
    const char *what;
    std::vector<Object> objs;
    bool relocatable;
    std::string err;
  };
  auto bss = [](uint32_t size) {
    Object o;
    o.sects = {noData(".bss", size)};
    return o;
  };
  Object commons;
  // Each common is 0x0FFFFFFF bytes, so only the first eight fit within 0x7FFFFFFF bytes of comm.
  // Each of the ten after that is refused on its own line.
  for (int i = 0; i < 18; i++) commons.syms.push_back(common("_c" + std::to_string(i), 0x0FFFFFFF, 0));
  std::string commErr;
  for (int i = 8; i < 18; i++)
    commErr += "common symbol _c" + std::to_string(i) + " does not fit: section comm grows beyond 0x7fffffff bytes\n";
  // Worked: 0x7FFFFFF0 + 0x100 is 0x800000F0, which is past the limit. 0x7FFFFFF8 rounded up to 16
  // becomes 0x80000000, so even one input fails with -i.
  const Case cases[] = {
      {"two .bss of 0x7FFFFFFF", {bss(0x7FFFFFFF), bss(0x7FFFFFFF)}, false,
       "section .bss grows beyond 0x7fffffff bytes with the input from o1.o\n"},
      {"-i .bss of 0x7FFFFFF0 and 0x100", {bss(0x7FFFFFF0), bss(0x100)}, true,
       "section .bss grows beyond 0x7fffffff bytes with the input from o1.o\n"},
      {"-i rounding to 16", {bss(0x7FFFFFF8)}, true, "section .bss grows beyond 0x7fffffff bytes\n"},
      {"eighteen commons", {commons}, false, commErr},
  };
  for (const Case &c : cases) {
    Dir d;
    std::vector<std::string> args;
    if (c.relocatable) {
      args.push_back("-i");
    } else {
      /* a final link needs an entry */
      Object start;
      start.sects = {{".text", 0x20, Bytes(4, 0)}};
      start.syms = {func("_start", 1, 0)};
      d.put("s.o", start);
      args.insert(args.end(), {"-e", "_start", "s.o"});
    }
    for (size_t i = 0; i < c.objs.size(); i++) {
      std::string name = "o" + std::to_string(i) + ".o";
      d.put(name.c_str(), c.objs[i]);
      args.push_back(name);
    }
    args.insert(args.end(), {"-o", "out"});
    std::string err;
    EXPECT_EQ(tu::runLd(args, &err), 1) << c.what;
    /* What follows the first fault may report its consequences too. */
    EXPECT_EQ(err.substr(0, c.err.size()), c.err) << c.what << ": " << err;
    EXPECT_TRUE(err.size() >= 13 && err.substr(err.size() - 13) == "errors found\n") << c.what;
    EXPECT_FALSE(d.exists("out")) << c.what;
  }
}

TEST(HostileSizes, LargestSectionStillLinks) {
  Dir d;
  Object a, b;
  a.sects = {noData(".bss", 0x7FFFFF00)};
  b.sects = {noData(".bss", 0xF0)};
  d.put("a.o", a);
  d.put("b.o", b);
  std::string err;
  ASSERT_EQ(tu::runLd({"-i", "a.o", "b.o", "-o", "out"}, &err), 0) << err;
  Bytes o = ts::ReadFile(d.d / "out");
  // The first section's size is the merged 0x7FFFFF00 + 0xF0 = 0x7FFFFFF0, which is just under the
  // limit.
  EXPECT_EQ(get32(o, 20 + 16), 0x7FFFFFF0u);
}

/* a.o defines _f as data; b.o defines it as a function opened by a line
** record. */
std::pair<Object, Object> functionRedefinedByData() {
  Object a;
  a.sects = {{".data", 0x40, Bytes(4, 0)}};
  a.syms = {ext("_f", 1, 0)};
  Object b;
  Section t{".text", 0x20, Bytes(8, 0)};
  t.lines = {{0, 0, 0}, {4, 7, 0}};
  b.sects = {t};
  b.syms = {func("_f", 1, 0, {auxFunction(0, 8, 0, 2)})};
  return {a, b};
}

// The final link needs `_f` as its entry and an address for .text, while -i needs neither. Both
// forms must refuse b.o's line records once a.o's data `_f` has won.
TEST(HostileLines, FunctionRedefinedByDataIsRefused) {
  for (bool relocatable : {true, false}) {
    Dir d;
    auto [a, b] = functionRedefinedByData();
    d.put("a.o", a);
    d.put("b.o", b);
    std::vector<std::string> args = {"a.o", "b.o", "-o", "out"};
    if (relocatable) args.insert(args.begin(), "-i");
    else args.insert(args.end(), {"-e", "_f", "-T", ".text=0x20300000"});
    std::string err;
    EXPECT_EQ(tu::runLd(args, &err), 1);
    EXPECT_EQ(err,
              "Symbol _f redefined in b.o (first seen in a.o)\n"
              "line records of _f in section .text of b.o cannot be written: the surviving definition is not "
              "a function with an auxiliary entry (a.o)\n"
              "errors found\n");
    EXPECT_FALSE(d.exists("out"));
  }
}

TEST(HostileLines, StrippedLinesNeedNoFunction) {
  Dir d;
  auto [a, b] = functionRedefinedByData();
  d.put("a.o", a);
  d.put("b.o", b);
  std::string err;
  // With `-s 1` the same pair of inputs links, since the line records of b.o are not written.
  EXPECT_EQ(tu::runLd({"-i", "-s", "1", "a.o", "b.o", "-o", "out"}, &err), 0) << err;
}

// Here the surviving `_f` from a.o is a function with an aux entry, so b.o's lines can be written.
// Only the redefinition is reported, and the link exits 0.
TEST(HostileLines, FunctionRedefinedByAFunctionKeepsItsLines) {
  Dir d;
  Object a;
  a.sects = {{".text", 0x20, Bytes(4, 0)}};
  a.syms = {func("_f", 1, 0, {auxFunction(0, 4, 0, 2)})};
  auto b = functionRedefinedByData().second;
  d.put("a.o", a);
  d.put("b.o", b);
  std::string err;
  EXPECT_EQ(tu::runLd({"-i", "a.o", "b.o", "-o", "out"}, &err), 0) << err;
  EXPECT_EQ(err, "Symbol _f redefined in b.o (first seen in a.o)\n");
}

// The record at .text + 4 refers to symbol 1, the label under test. An undefined label and an
// absolute one (section -1) each give one message naming the input, in both -i and final links,
// and never an internal error.
TEST(HostileRelocs, LabelsOutsideEverySectionAreTheInputsFault) {
  struct Case {
    const char *what;
    Sym label;
    bool relocatable;
    std::string err;
  };
  Sym absolute = stat("L7", -1, 0x1234);
  const Case cases[] = {
      {"undefined, -i", undef("L5"), true, "Undefined symbol `L5' referred from    .text + 4 (a.o)\n"},
      {"undefined, final", undef("L5"), false, "Undefined symbol `L5' referred from    .text + 4 (a.o)\n"},
      {"absolute, -i", absolute, true,
       "Relocation against label `L7' outside any section, referred from    .text + 4 (a.o)\n"},
      {"absolute, final", absolute, false,
       "Relocation against label `L7' outside any section, referred from    .text + 4 (a.o)\n"},
  };
  for (const Case &c : cases) {
    Dir d;
    Object o;
    o.sects = {{".text", 0x20, Bytes(8, 0)}};
    o.sects[0].relocs = {{4, 1, 0x0002, 0}};
    o.syms = {func("_start", 1, 0), c.label};
    d.put("a.o", o);
    std::vector<std::string> args = {"a.o", "-o", "out"};
    if (c.relocatable) args.insert(args.begin(), "-i");
    else args.insert(args.end(), {"-e", "_start", "-T", ".text=0x20300000"});
    std::string err;
    EXPECT_EQ(tu::runLd(args, &err), 1) << c.what;
    EXPECT_EQ(err, c.err + "errors found\n") << c.what;
    EXPECT_EQ(err.find("internal error"), std::string::npos) << c.what;
    EXPECT_FALSE(d.exists("out")) << c.what;
  }
}

/* A loaded .text of 16 bytes joined by a .text without file data. */
Object zeroFill(uint32_t size) {
  // The merged .text is 16 bytes of 0xAB followed by `size` bytes with no file data, so its total
  // is 16 + `size`.
  Object o;
  o.sects = {{".text", 0x20, Bytes(16, 0xAB)}, noData(".text", size)};
  o.syms = {func("_start", 1, 0)};
  return o;
}

// Runs the relocatable output steps by hand, without writing a file. Sections are numbered, file
// offsets are set (returning the symbol table offset), and the symbol lists are joined into
// `symList` before `lddSymEnum`, whose result is the string table size. The image must cover more
// than 0x7FFFFF00 bytes while holding under 4096 in memory.
TEST(HostileZeroFill, RunsOfZerosAreNotHeldInMemory) {
  coff *obj = tu::mustParse(zeroFill(0x7FFFFF00));
  ASSERT_NE(obj, nullptr);
  lddata *ldd = lddNew();
  link(ldd, obj, 0);
  sectFixFlags(ldd);
  opt o;
  o.final = 0;
  lddSectEnum(ldd);
  int32_t symofft = lddSetOffsets(ldd, &o);
  listJoin(&ldd->symList, &ldd->symXdefList);
  listJoin(&ldd->symList, &ldd->symXrefList);
  int32_t strsize = lddSymEnum(ldd);
  ldimage img;
  ASSERT_TRUE(lddEmitImage(ldd, &o, symofft, strsize, &img));
  EXPECT_EQ(ldd->errcnt, 0);
  EXPECT_GT(img.size, 0x7FFFFF00u);
  EXPECT_LT(img.held(), 4096u);
  lddFree(ldd);
}

TEST(HostileZeroFill, ImageThatCannotBePlacedIsRefused) {
  Dir d;
  d.put("a.o", zeroFill(0x7FFFFF00));
  std::string err;
  // Worked: 0x90000000 + 0x7FFFFF10 is 0x10FFFFF10, so .text passes 4 GiB, and comm, which starts
  // where .text ends, is reported too.
  EXPECT_EQ(tu::runLd({"a.o", "-e", "_start", "-B", "0x90000000", "-o", "out"}, &err), 1);
  EXPECT_EQ(err, "section .text [90000000 + 7fffff10] grows beyond the 32-bit address space\n"
                 "section comm [10fffff10 + 0] grows beyond the 32-bit address space\n"
                 "errors found\n");
  EXPECT_FALSE(d.exists("out"));
}

TEST(HostileZeroFill, ZeroFillIsWrittenAndReadsBack) {
  Dir d;
  d.put("a.o", zeroFill(0x00400000));
  std::string err;
  ASSERT_EQ(tu::runLd({"-i", "a.o", "-o", "out"}, &err), 0) << err;
  Bytes b = ts::ReadFile(d.d / "out");
  // The size is 0x00400000 + 16. `at` is read from the next header field as the file offset of
  // .text's data, and the whole run must lie within the file.
  ASSERT_EQ(get32(b, 20 + 16), 0x00400010u);
  uint32_t at = get32(b, 20 + 20);
  ASSERT_GE(b.size(), (size_t)at + 0x00400010u);
  EXPECT_EQ(b[at], 0xAB);
  EXPECT_EQ(b[at + 15], 0xAB);
  bool zeros = true;
  for (size_t i = at + 16; i < at + 0x00400010u; i++) zeros = zeros && b[i] == 0;
  EXPECT_TRUE(zeros);
}

// Each .text and .data is 16 + 0x7FFFFF00 bytes, under the per-section limit, but together they
// would need about 4 GiB of output, so the file size check refuses the link.
TEST(HostileZeroFill, OutputPastTwoGiBIsRefused) {
  Dir d;
  Object o;
  o.sects = {{".text", 0x20, Bytes(16, 1)}, noData(".text", 0x7FFFFF00), {".data", 0x40, Bytes(16, 2)},
             noData(".data", 0x7FFFFF00)};
  d.put("a.o", o);
  std::string err;
  EXPECT_EQ(tu::runLd({"-i", "a.o", "-o", "out"}, &err), 1);
  EXPECT_EQ(err, "output would be larger than 2 GiB\nerrors found\n");
  EXPECT_FALSE(d.exists("out"));
}

/* Archive members: member k defines s<k> and refers to the names in
** refs[k]. */
struct Model {
  // `refs[k]` lists the members whose names member k uses. `table` pairs are (member, name), and
  // every model here uses the pair (k, k).
  std::vector<std::vector<int>> refs;
  std::vector<std::pair<int, int>> table; /* (member, name) in table order */
};

// The definition of s<k> is symbol 0. Each reference adds a relocation at offset 0 whose symbol
// index is the position of the undefined name pushed right after it.
Bytes memberOf(int k, const std::vector<int> &refs) {
  Object o;
  Section data{".data", 0x40, Bytes(4, 0)};
  o.syms.push_back(ext("s" + std::to_string(k), 1, 0));
  for (int r : refs) {
    data.relocs.push_back({0, (uint32_t)o.syms.size(), 0x0002, 0});
    o.syms.push_back(undef("s" + std::to_string(r)));
  }
  o.sects = {data};
  return o.build();
}

Bytes archiveOf(const Model &m) {
  /* The builder lists each member's names in member order; the table
  ** order of the model is made by giving member i the i-th entry's name. */
  Archive ar;
  for (size_t i = 0; i < m.table.size(); i++) {
    int k = m.table[i].first;
    ar.members.push_back({"m" + std::to_string(k) + ".o", memberOf(k, m.refs[k]), {"s" + std::to_string(k)}});
  }
  return ar.build();
}

/* The search as whole-table passes: the -M lines it gives. */
std::string naiveSearch(const Model &m, const std::vector<int> &roots) {
  // A member is pulled when a pass finds its name undefined and the member not yet taken. Its own
  // name is then removed from `undefined`, since member k defines s<k>. Passes repeat until one
  // pulls nothing, and the lines imitate the -M output.
  std::set<int> defined, undefined(roots.begin(), roots.end()), done;
  std::string lines;
  for (bool again = true; again;) {
    again = false;
    for (auto [k, name] : m.table) {
      if (done.count(k) || !undefined.count(name)) continue;
      done.insert(k);
      lines += "file m" + std::to_string(k) + ".o need for s" + std::to_string(name) + "\n";
      defined.insert(k);
      undefined.erase(k);
      for (int r : m.refs[k])
        if (!defined.count(r)) undefined.insert(r);
      again = true;
    }
  }
  return lines;
}

// main.o refers to each root through a relocation at .text offset 0. -i needs no entry, -L. -lc
// finds libc.a in the directory, and the -M lines arrive on stderr. The failure text is cut to 400
// characters so a failure does not flood the log.
std::string linkArchive(const Model &m, const std::vector<int> &roots) {
  Dir d;
  Object main;
  Section t{".text", 0x20, Bytes(4, 0)};
  main.syms = {func("_start", 1, 0)};
  for (int r : roots) {
    t.relocs.push_back({0, (uint32_t)main.syms.size(), 0x0002, 0});
    main.syms.push_back(undef("s" + std::to_string(r)));
  }
  main.sects = {t};
  d.put("main.o", main);
  d.put("libc.a", archiveOf(m));
  std::string err;
  EXPECT_EQ(tu::runLd({"-M", "-i", "main.o", "-L.", "-lc", "-o", "out"}, &err), 0) << err.substr(0, 400);
  return err;
}

// Member k needs k + 1, and the table lists member 19999 first. Whole-table passes would therefore
// need one pass per member, yet the expected lines are simply m0 through m19999 in chain order.
TEST(HostileArchive, ChainListedDeepestFirstLinksEveryMemberInOrder) {
  const int n = 20000;
  Model m;
  m.refs.resize(n);
  for (int k = 0; k + 1 < n; k++) m.refs[k] = {k + 1};
  for (int k = n - 1; k >= 0; k--) m.table.push_back({k, k});
  std::string lines = linkArchive(m, {0});
  std::string want;
  for (int k = 0; k < n; k++) want += "file m" + std::to_string(k) + ".o need for s" + std::to_string(k) + "\n";
  EXPECT_TRUE(lines == want) << lines.substr(0, 400);
}

TEST(HostileArchive, IndexedSearchChoosesWhatWholeTablePassesChoose) {
  ts::Random rnd;
  for (int round = 0; round < 20; round++) {
    int n = (int)rnd.Range(5, 64);
    Model m;
    m.refs.resize(n);
    // Each member gets up to a few distinct references, never to itself; the set also merges
    // repeated draws.
    for (int k = 0; k < n; k++) {
      int nrefs = (int)rnd.Range(0, 3);
      std::set<int> r;
      for (int j = 0; j < nrefs; j++) {
        int t = (int)rnd.Range(0, n - 1);
        if (t != k) r.insert(t);
      }
      m.refs[k].assign(r.begin(), r.end());
    }
    std::vector<int> order(n);
    for (int k = 0; k < n; k++) order[k] = k;
    // Fisher–Yates shuffle of member order, which then becomes the table order.
    for (int k = n - 1; k > 0; k--) std::swap(order[k], order[rnd.Range(0, k)]);
    for (int k : order) m.table.push_back({k, k});
    // Two random roots, kept once if they are equal. The linker's -M lines must match the
    // whole-table pass model line for line.
    std::vector<int> roots = {(int)rnd.Range(0, n - 1), (int)rnd.Range(0, n - 1)};
    if (roots[0] == roots[1]) roots.pop_back();
    EXPECT_EQ(linkArchive(m, roots), naiveSearch(m, roots)) << "round " << round;
  }
}

}  // namespace

}  // namespace hostile_test
