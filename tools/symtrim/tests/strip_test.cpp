/*
** symtrim end to end: objects built by the test-side COFF builders (and
** objlink's own outputs) are stripped in-process, and the output is read
** back with the loader.
*/
#include <gtest/gtest.h>

#include <memory>
#include <regex>

#include "coffbuild.h"
#include "objlink/coff.h"
#include "objlink/ld.h"
#include "symtrim/strip.h"
#include "testsupport/privatedev.h"
#include "testsupport/testsupport.h"

namespace strip_test {

namespace {

namespace fs = std::filesystem;

using Result = ts::MainResult;

Result runStrip(const std::vector<std::string> &args) { return ts::CallMain("symtrim", args, stripMain); }

struct Loaded {
  coff *c = nullptr;
  ~Loaded() { coffFree(c); }
  const symbol *sym(const std::string &name) const {
    for (const symbol &s : c->symptr)
      if (!s.isaux && name == s.name) return &s;
    return nullptr;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> n;
    for (const symbol &s : c->symptr)
      if (!s.isaux) n.push_back(s.name);
    return n;
  }
};

void loadFile(const fs::path &p, Loaded *l) {
  std::vector<uint8_t> b = ts::ReadFile(p);
  ts::CaptureFd cap(2);
  int rc = coffParse(p.c_str(), nullptr, b.data(), b.size(), &l->c);
  std::string e = cap.Stop();
  ASSERT_EQ(rc, LOAD_OK) << e;
}

/* .text with two relocation records (to foo and bar), line records opening
** function main, and symbols: .file, main (function, one aux), foo
** (defined), bar (undefined), baz (unreferenced static), qux (unreferenced
** external). */
cb::Object sample() {
  cb::Object o;
  cb::Section text{".text", 0x20, cb::Bytes(16, 0)};
  text.relocs = {{0, 3, 0x0102, 4}, {4, 5, 0x0102, 8}};
  text.lines = {{2, 0}, {4, 10}, {8, 11}};
  o.sects = {text};
  o.syms = {cb::file("a.c"),                                            /* 0, aux 1 */
            cb::func("main", 1, 0, {cb::auxFunction(0, 16, 0, 8)}), /* 2, aux 3... */
            cb::ext("foo", 1, 8),
            cb::undef("bar"),
            cb::stat("baz", 1, 12),
            cb::ext("qux", 1, 4)};
  /* indexes: .file 0 (+1 aux), main 2 (+1 aux), foo 4, bar 5, baz 6, qux 7 */
  o.sects[0].relocs = {{0, 4, 0x0102, 4}, {4, 5, 0x0102, 8}};
  o.sects[0].lines = {{2, 0}, {4, 10}, {8, 11}};
  return o;
}

struct SymtrimTest : ::testing::Test {
  ts::TempDir dir;
  std::string in(const cb::Object &o, const std::string &name = "in.o") {
    ts::WriteFile(dir / name, o.build());
    return (dir / name).string();
  }
  std::string out() const { return (dir / "out.o").string(); }
};

TEST_F(SymtrimTest, DefaultKeepsFileAndReferredSymbolsAndDropsLines) {
  std::string i = in(sample());
  Result r = runStrip({"-o", out(), i});
  ASSERT_EQ(r.status, 0) << r.err;
  Loaded l;
  loadFile(out(), &l);
  ASSERT_TRUE(l.c);
  EXPECT_EQ(l.names(), (std::vector<std::string>{".file", "foo", "bar"}));
  const symbol *foo = l.sym("foo");
  ASSERT_TRUE(foo);
  EXPECT_EQ(foo->naux, 0);
  EXPECT_EQ(foo->type, 0);
  EXPECT_EQ(foo->value, 8u);
  EXPECT_EQ(l.sym(".file")->naux, 1);
  ASSERT_EQ(l.c->sect.size(), 1u);
  EXPECT_EQ(l.c->sect[0].nlnn, 0);
  ASSERT_EQ(l.c->sect[0].rel.size(), 2u);
  /* Renumbered: .file 0 (+aux), foo 2, bar 3. */
  EXPECT_EQ(l.c->sect[0].rel[0].symx, 2u);
  EXPECT_EQ(l.c->sect[0].rel[0].offset, 4);
  EXPECT_EQ(l.c->sect[0].rel[1].symx, 3u);
  EXPECT_EQ(std::string(l.c->sect[0].rel[1].sym->name), "bar");
}

TEST_F(SymtrimTest, DefaultOutputNameIsStripOut) {
  std::string i = in(sample());
  std::filesystem::path old = fs::current_path();
  fs::current_path(dir.path());
  Result r = runStrip({"in.o"});
  fs::current_path(old);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir / "strip.out"));
}

struct KeepCase {
  std::vector<std::string> opts;
  std::vector<std::string> names;
  size_t nrel;
};

TEST_F(SymtrimTest, OptionTableDecidesTheKeptSymbols) {
  const KeepCase cases[] = {
      {{"-k", "baz"}, {".file", "foo", "bar", "baz"}, 2},
      {{"-k", "qux"}, {".file", "foo", "bar", "qux"}, 2},
      {{"-E"}, {".file", "main", "foo", "bar", "qux"}, 2},
      {{"-E", "-r", "qux"}, {".file", "main", "foo", "bar"}, 2},
      {{"-F"}, {".file"}, 0},
      {{"-F", "-k", "baz"}, {".file", "baz"}, 0},
      {{"-m", "whatever"}, {".file", "foo", "bar"}, 2},
      /* Named by both -k and -r, in either order: the remove list wins. */
      {{"-k", "baz", "-r", "baz"}, {".file", "foo", "bar"}, 2},
      {{"-r", "qux", "-k", "qux", "-E"}, {".file", "main", "foo", "bar"}, 2},
  };
  std::string i = in(sample());
  for (const KeepCase &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.opts));
    std::vector<std::string> args = c.opts;
    args.insert(args.end(), {"-o", out(), i});
    Result r = runStrip(args);
    ASSERT_EQ(r.status, 0) << r.err;
    Loaded l;
    loadFile(out(), &l);
    ASSERT_TRUE(l.c);
    std::vector<std::string> got = l.names();
    std::sort(got.begin(), got.end());
    std::vector<std::string> want = c.names;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    EXPECT_EQ(l.c->sect[0].rel.size(), c.nrel);
  }
}

TEST_F(SymtrimTest, RemovingASymbolARelocationUsesIsRefused) {
  std::string i = in(sample());
  Result r = runStrip({"-r", "foo", "-o", out(), i});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "symbol foo is used by a relocation record and cannot be removed (named by -r)\n");
  EXPECT_FALSE(fs::exists(out()));
}

/* -D over a relocatable object whose section has a nonzero s_paddr: the
** addend grows by the symbol's stored value (its section offset). */
TEST_F(SymtrimTest, ConvertTurnsSymbolRecordsIntoSectionRecords) {
  for (uint32_t paddr : {0u, 0x1000u}) {
    SCOPED_TRACE(paddr);
    cb::Object o;
    cb::Section text{".text", 0x20, cb::Bytes(16, 0)};
    text.paddr = paddr;
    cb::Section data{".data", 0x40, cb::Bytes(12, 0)};
    data.paddr = paddr ? paddr + 0x100 : 0;
    o.syms = {cb::ext("foo", 1, 8), cb::stat("dat", 2, 4), cb::Sym{"abs", 0x40, -1, 0, 2}, cb::undef("ext")};
    data.relocs = {{0, 0, 0x0102, 3}, {4, 2, 0x0102, 0}, {8, 1, 0x0102, 1}, {0, 3, 0x0102, 5}};
    o.sects = {text, data};
    std::string i = in(o);
    Result r = runStrip({"-D", "-o", out(), i});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("warning"), std::string::npos);
    EXPECT_NE(r.err.find("ext"), std::string::npos);
    Loaded l;
    loadFile(out(), &l);
    ASSERT_TRUE(l.c);
    const std::vector<reloc> &rel = l.c->sect[1].rel;
    ASSERT_EQ(rel.size(), 3u); /* the absolute record is gone; the later ones unchanged */
    EXPECT_EQ(rel[0].type, 0x0101);
    EXPECT_EQ(rel[0].symx, 1u);
    EXPECT_EQ(rel[0].offset, 3 + 8);
    EXPECT_EQ(rel[1].type, 0x0101);
    EXPECT_EQ(rel[1].symx, 2u);
    EXPECT_EQ(rel[1].vaddr, 8u);
    EXPECT_EQ(rel[1].offset, 1 + 4);
    /* The undefined symbol has no section: its record stays with it. */
    EXPECT_EQ(rel[2].type, 0x0102);
    ASSERT_TRUE(rel[2].sym);
    EXPECT_EQ(std::string(rel[2].sym->name), "ext");
    EXPECT_EQ(rel[2].offset, 5);
    /* The symbols the records used were chosen before the conversion and
    ** stay in the table. */
    EXPECT_EQ(l.names(), (std::vector<std::string>{"dat", "foo", "abs", "ext"}));
  }
}

TEST_F(SymtrimTest, DroppedRecordLeavesLaterRecordsUnchanged) {
  cb::Object o;
  cb::Section data{".data", 0x40, cb::Bytes(12, 0)};
  o.syms = {cb::Sym{"abs", 0x40, -1, 0, 2}, cb::undef("u")};
  data.relocs = {{0, 1, 0x0302, 7}, {4, 0, 0x0102, 9}, {8, 1, 0x0202, -3}};
  o.sects = {data};
  Result r = runStrip({"-D", "-o", out(), in(o)});
  ASSERT_EQ(r.status, 0) << r.err;
  Loaded l;
  loadFile(out(), &l);
  ASSERT_TRUE(l.c);
  const std::vector<reloc> &rel = l.c->sect[0].rel;
  ASSERT_EQ(rel.size(), 2u);
  EXPECT_EQ(rel[0].vaddr, 0u);
  EXPECT_EQ(rel[0].type, 0x0302);
  EXPECT_EQ(rel[0].offset, 7);
  EXPECT_EQ(rel[1].vaddr, 8u);
  EXPECT_EQ(rel[1].type, 0x0202);
  EXPECT_EQ(rel[1].offset, -3);
}

TEST_F(SymtrimTest, AbsoluteRelocationGivesANote) {
  cb::Object o;
  cb::Section data{".data", 0x40, cb::Bytes(4, 0)};
  o.syms = {cb::Sym{"abs", 0x40, -1, 0, 2}};
  data.relocs = {{0, 0, 0x0102, 0}};
  o.sects = {data};
  Result r = runStrip({"-o", out(), in(o)});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("relocation relative to abs\n"), std::string::npos);
}

/* -D notes the records against an absolute symbol as a plain run does,
** one line each, though it drops them: the output has no record left,
** and the symbol, chosen before the conversion, stays in its table. */
TEST_F(SymtrimTest, ConvertingNotesTheAbsoluteRecordsItDrops) {
  cb::Object o;
  cb::Section data{".data", 0x40, cb::Bytes(8, 0)};
  o.syms = {cb::Sym{"abs", 0x40, -1, 0, 2}};
  data.relocs = {{0, 0, 0x0102, 0}, {4, 0, 0x0102, 0}};
  o.sects = {data};
  Result r = runStrip({"-D", "-o", out(), in(o)});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "relocation relative to abs\nrelocation relative to abs\n");
  Loaded l;
  loadFile(out(), &l);
  ASSERT_TRUE(l.c);
  EXPECT_TRUE(l.c->sect[0].rel.empty());
  EXPECT_NE(l.sym("abs"), nullptr);
}

/* With -l the function that opens the line records keeps its type and one
** auxiliary entry whose line pointer names the records' new place. */
TEST_F(SymtrimTest, KeepingLinesKeepsTheOpeningFunctionWithItsLinePointer) {
  std::string i = in(sample());
  Result r = runStrip({"-l", "-o", out(), i});
  ASSERT_EQ(r.status, 0) << r.err;
  Loaded l;
  loadFile(out(), &l);
  ASSERT_TRUE(l.c);
  const symbol *m = l.sym("main");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->naux, 1);
  EXPECT_TRUE(isFunctionType(m->type));
  const secthdr &t = l.c->sect[0];
  ASSERT_EQ(t.nlnn, 3);
  EXPECT_EQ(t.lnn[0].sym, m);
  const auxent &a = (m + 1)->aux;
  EXPECT_EQ(cb::get32(cb::Bytes(a.raw, a.raw + 18), 8), t.lnnoptr);
  EXPECT_EQ(cb::get32(cb::Bytes(a.raw, a.raw + 18), 4), 16u);
  EXPECT_EQ(t.lnn[1].symx, 4u);
  EXPECT_EQ(t.lnn[1].lnno, 10);
}

TEST_F(SymtrimTest, KeepingLinesRefusesToRemoveTheirFunction) {
  Result r = runStrip({"-l", "-r", "main", "-o", out(), in(sample())});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("main"), std::string::npos);
}

TEST_F(SymtrimTest, ExecutableKeepsEntryAddressesAndValues) {
  cb::Object o;
  o.magic = 0x0120;
  o.optHeader = true;
  o.entry = 0x80000010;
  o.mpe = 2;
  cb::Section text{".text", 0x20, cb::Bytes(32, 0x11)};
  text.paddr = text.vaddr = 0x80000000;
  text.relocs = {{0, 1, 0x0102, 0}};
  o.sects = {text};
  o.syms = {cb::func("start", 1, 0x80000010), cb::ext("tab", 1, 0x80000018)};
  Result r = runStrip({"-o", out(), in(o)});
  ASSERT_EQ(r.status, 0) << r.err;
  Loaded l;
  loadFile(out(), &l);
  ASSERT_TRUE(l.c);
  EXPECT_EQ(l.c->magic, 0x0120);
  EXPECT_EQ(l.c->entry, 0x80000010u);
  EXPECT_EQ(l.c->mpe, 2);
  EXPECT_EQ(l.c->sect[0].paddr, (int32_t)0x80000000);
  EXPECT_EQ(l.c->sect[0].data, cb::Bytes(32, 0x11));
  EXPECT_EQ(l.names(), (std::vector<std::string>{"tab"}));
  /* Values read back relative to the runtime address, as written. */
  EXPECT_EQ(l.sym("tab")->value, 0x18u);
}

TEST_F(SymtrimTest, StripsObjlinkOutput) {
  cb::Object a;
  cb::Section text{".text", 0x20, cb::Bytes(8, 0)};
  cb::Section data{".data", 0x40, cb::Bytes(8, 0)};
  data.relocs = {{0, 0, 0x0102, 0}, {4, 1, 0x0102, 0}};
  a.syms = {cb::func("_start", 1, 0), cb::ext("val", 2, 4), cb::stat("unused", 2, 0)};
  a.sects = {text, data};
  std::string i = in(a, "a.o");
  std::string linked = (dir / "a.out").string();
  std::vector<std::string> args = {"objlink", "-i", "-o", linked, i};
  std::vector<char *> argv;
  for (std::string &s : args) argv.push_back(s.data());
  int rc;
  {
    ts::CaptureFd e(2);
    rc = ldMain((int)args.size(), argv.data());
  }
  ASSERT_EQ(rc, 0);
  Result r = runStrip({"-o", out(), linked});
  ASSERT_EQ(r.status, 0) << r.err;
  Loaded l;
  loadFile(out(), &l);
  ASSERT_TRUE(l.c);
  std::vector<std::string> n = l.names();
  EXPECT_NE(std::find(n.begin(), n.end(), "val"), n.end());
  EXPECT_EQ(std::find(n.begin(), n.end(), "unused"), n.end());
  /* And the stripped output is itself a valid input to strip again. */
  Result again = runStrip({"-o", (dir / "out2.o").string(), out()});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(ts::ReadFile(out()), ts::ReadFile(dir / "out2.o"));
}

TEST_F(SymtrimTest, CommandLineErrors) {
  std::string i = in(sample());
  const std::regex banner("symtrim - KX symbol stripping utility\nVersion 2\\.9\\.15 of .+\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    const char *errHas;
  } cases[] = {
      {{}, 1, "-F                      removes everything\n"},
      {{"-o"}, 1, "-o filename             output file name (default 'strip.out)'\n"},
      {{"-k"}, 1, "keeps the symbol"},
      {{"-x", i}, 1, "By default, only undefined symbols remain in the output\n"},
      {{(dir / "missing.o").string()}, 1, "can't open "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Result r = runStrip(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.errHas), std::string::npos) << r.err;
  }
  Result help = runStrip({});
  EXPECT_TRUE(std::regex_search(help.err, banner)) << help.err;
  /* -v then a bad option: the banner only once, on the standard output. */
  Result v = runStrip({"-v", "-q", i});
  EXPECT_EQ(v.status, 1);
  EXPECT_TRUE(std::regex_search(v.out, banner)) << v.out;
  EXPECT_EQ(v.err.find("symtrim - KX"), std::string::npos) << v.err;
  EXPECT_NE(v.err.find("-v                      print version info\n"), std::string::npos);
}

/* An archive of objects, as objlink reads, is no input of symtrim's: it is
** named, nothing is written and the run fails. */
TEST_F(SymtrimTest, AnArchiveIsNoInput) {
  cb::Archive lib;
  lib.members = {{"in.o", sample().build(), {}}};
  const std::string path = (dir / "libin.a").string();
  ts::WriteFile(path, lib.build());
  Result r = runStrip({"-o", out(), path});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, path + " - not an object file\n");
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(std::filesystem::exists(out()));
}

TEST_F(SymtrimTest, InputErrors) {
  ts::WriteFile(dir / "text.o", std::string("hello, world\n"));
  Result r = runStrip({"-o", out(), (dir / "text.o").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("text.o - not an object file\n"), std::string::npos) << r.err;
  cb::Object bad = sample();
  bad.truncate = 60;
  r = runStrip({"-o", out(), in(bad, "bad.o")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("malformed"), std::string::npos) << r.err;
  r = runStrip({"-o", (dir / "no/such/dir/x.o").string(), in(sample())});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("No such file"), std::string::npos) << r.err;
  r = runStrip({"-o", out(), in(sample()), "extra"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("everything after "), std::string::npos);
}

TEST_F(SymtrimTest, FailedWriteRemovesNeitherALinkNorADevice) {
  std::string i = in(sample());
  fs::path link = dir / "full.o";
  fs::create_symlink("/dev/full", link);
  /* Names the system's own files: only a /dev of the test's own may be
  ** at stake if the writer regresses. */
  bool isolated = ts::WithPrivateDev([&] {
    for (const std::string &o : {link.string(), std::string("/dev/full")}) {
      SCOPED_TRACE(o);
      Result r = runStrip({"-o", o, i});
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
      EXPECT_TRUE(fs::is_symlink(link));
      EXPECT_TRUE(fs::is_character_file("/dev/full"));
    }
  });
  if (!isolated) GTEST_SKIP() << ts::kNoPrivateDev;
}

/* Inputs whose faithful rewrite the link cannot give end the run with
** status 1, a message and no output. */
TEST_F(SymtrimTest, InputsTheRewriteCannotKeepAreRefused) {
  /* Two no-load sections of one name, together past 2 GiB. */
  cb::Object big;
  cb::Section bss{".bss", 0x80, {}};
  bss.size = 0x40000000;
  cb::Section text{".text", 0x20, cb::Bytes(8, 0)};
  big.sects = {text, bss, bss};
  big.syms = {cb::ext("low", 2, 0), cb::ext("high", 3, 0x3FFFFFF0)};
  /* An executable with two sections of one name at different addresses. */
  cb::Object twice;
  twice.magic = 0x0120;
  twice.optHeader = true;
  cb::Section t1{".text", 0x20, cb::Bytes(16, 1)}, t2{".text", 0x20, cb::Bytes(16, 2)};
  t1.paddr = t1.vaddr = 0x80000000;
  t2.paddr = t2.vaddr = 0x80100000;
  twice.sects = {t1, t2};
  twice.syms = {cb::ext("one", 1, 0x80000000), cb::ext("two", 2, 0x80100000)};
  /* The same with another section between: the first of the name is named. */
  cb::Object apart = twice;
  cb::Section d1{".data", 0x40, cb::Bytes(16, 3)};
  d1.paddr = d1.vaddr = 0x80080000;
  apart.sects = {t1, d1, t2};
  apart.syms = {cb::ext("one", 1, 0x80000000), cb::ext("two", 3, 0x80100000)};
  /* Two external definitions of one name, both kept by -E; a record
  ** against the second would move to the first. */
  cb::Object dup;
  cb::Section dt{".text", 0x20, cb::Bytes(16, 0)};
  dt.relocs = {{0, 1, 0x0102, 0}};
  dup.sects = {dt};
  dup.syms = {cb::ext("twin", 1, 0), cb::ext("twin", 1, 8)};
  /* -l and a line record opening a data symbol, or a file entry named
  ** like a compiler-local label (never written). */
  cb::Object data = sample();
  data.syms[1].type = 0; /* main, with its auxiliary entry, as data */
  cb::Object label = sample();
  label.syms[0].name = "L12";
  label.sects[0].lines = {{0, 0}, {4, 10}};
  /* More sections than a symbol's 16-bit section number can name. */
  cb::Object many;
  for (int k = 0; k < 32768; k++) many.sects.push_back(cb::Section{"s" + std::to_string(k), 0x80});
  many.syms = {cb::ext("first", 1, 0)};
  struct Case {
    const char *what;
    cb::Object obj;
    std::vector<std::string> opts;
    std::string err;
  } cases[] = {
      {"big", big, {"-E"}, "section .bss grows beyond 0x7fffffff"},
      {"twice", twice, {"-E"}, "sections 1 and 2 are both named .text\n"},
      {"apart", apart, {"-E"}, "sections 1 and 3 are both named .text\n"},
      {"dup", dup, {"-E"}, "external symbol twin is defined twice\n"},
      {"data", data, {"-l"}, "line record 1 of section .text opens main, which is not a function\n"},
      {"label", label, {"-l"}, "line record 1 of section .text opens file entry L12, which cannot be written\n"},
      {"many", many, {"-E"}, "output would have more than 32767 sections\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = c.opts;
    args.insert(args.end(), {"-o", out(), in(c.obj, std::string(c.what) + ".o")});
    Result r = runStrip(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("internal error"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out()));
  }
}

/* A relocatable object's section with a runtime address: the values read
** back unchanged, however often the object is stripped. */
TEST_F(SymtrimTest, RelocatableValuesSurviveARuntimeAddress) {
  cb::Object o;
  cb::Section text{".text", 0x20, cb::Bytes(16, 0)};
  text.vaddr = 0x1000;
  o.sects = {text};
  o.syms = {cb::ext("entry", 1, 8)};
  std::string prev = in(o);
  for (int run = 1; run <= 3; run++) {
    SCOPED_TRACE(run);
    std::string next = (dir / ("run" + std::to_string(run) + ".o")).string();
    Result r = runStrip({"-E", "-o", next, prev});
    ASSERT_EQ(r.status, 0) << r.err;
    Loaded l;
    loadFile(next, &l);
    ASSERT_TRUE(l.c);
    ASSERT_TRUE(l.sym("entry"));
    EXPECT_EQ(l.sym("entry")->value, 8u);
    EXPECT_EQ(l.c->sect[0].rta, 0x1000);
    prev = next;
  }
}

/* Seeds of tools/symtrim/fuzz/symtrim_fuzz.cpp: an options byte, then the
** object (the sample under each option set, an executable, a short-form
** object and one cut short). */
TEST(FuzzSeeds, symtrim) {
  auto dir = ts::FuzzSeedDir("symtrim");
  if (dir.empty()) GTEST_SKIP() << "KIT_FUZZ_SEED_DIR is unset";
  auto seed = [&](const std::string &name, uint8_t options, const cb::Object &o) {
    cb::Bytes b = o.build();
    b.insert(b.begin(), options);
    ts::WriteFile(dir / name, b);
  };
  for (uint8_t options = 0; options < 8; options++) seed("sample" + std::to_string(options), options, sample());
  cb::Object exec = sample();
  exec.optHeader = true;
  seed("exec", 1, exec);
  cb::Object shortForm = sample();
  shortForm.longForm = false;
  seed("short", 3, shortForm);
  cb::Object cut = sample();
  cut.truncate = 120;
  seed("cut", 0, cut);
}

}  // namespace

}  // namespace strip_test
