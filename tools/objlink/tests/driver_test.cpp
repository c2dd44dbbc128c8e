/*
** End-to-end runs of the built objlink program.
*/
#include <algorithm>
#include <cstring>
#include <map>
#include <sys/stat.h>

#include "testsupport/privatedev.h"
#include "testutil.h"

namespace driver_test {

using namespace cb;

namespace {

const char kBanner[] =
    "objlink - KX linker version 2.9.15 (GDB support)\n"
    "Part of the TAVO software development kit.\n";

const char kHelpLines[] =
    "objlink options:\n"
    "   -i               Create a relocatable output\n"
    "   -r               Same as `-i'\n"
    "   -e label         Define `label' as an entry point\n"
    "   -pN              Link for an mpe N\n"
    "   -lname           Link a library `libname.a'\n"
    "   -Ldirname        Add `dirname' to a search path\n"
    "   -T sect[,sect...]=addr[+offset][:limit]\n"
    "                    Locate listed sections sequentially\n"
    "                       from the address addr. Generate a warning if their\n"
    "                       combined size exceeds limit\n"
    "   -R sect[,sect...]=addr[+offset][:limit]\n"
    "                    Define a runtime address for the section\n"
    "   -B baseaddr[:limit]\n"
    "                    Define a default location address and limit\n"
    "   \t\t\tSections without an explicit location (-T)\n"
    "   \t\t\tare located sequentially starting from `baseaddr'\n"
    "   -b[N] filename   Link a binary file; the file is placed in its own section,\n"
    "                       the name of which is based on the first 7 characters\n"
    "                       of the filename\n"
    "                       An optional numeric parameter specifies an alignment\n"
    "                       for the section\n";

/* An object of four zero bytes of text carrying the given symbols. */
Object textObject(std::vector<Sym> syms) {
  Object o;
  o.sects = {{".text", 0x20, Bytes(4, 0)}};
  o.syms = std::move(syms);
  return o;
}

/* An object whose _main (four bytes of text) refers at .text + 0 to
** `callee`, which it does not define. */
Object callerObject(const std::string &callee) {
  Object o = textObject({func("_main", 1, 0), undef(callee)});
  o.sects[0].relocs = {{0, 1, 0x0002, 0}};
  return o;
}

/* An object of four bytes of data that defines `_d`. */
Object dataObject() {
  Object d;
  d.sects = {{".data", 0x40, Bytes(4, 1)}};
  d.syms = {ext("_d", 1, 0)};
  return d;
}

struct Result {
  int status = -1;
  std::string out, err;
};

struct Prog {
  ts::TempDir d;
  std::string env = "unset OBJLINK_LIBRARY_PATH QORVAL; ";
  void put(const std::string &name, const Bytes &b) {
    std::filesystem::create_directories((d / name).parent_path());
    ts::WriteFile(d / name, b);
  }
  Bytes get(const char *name) { return ts::ReadFile(d / name); }
  bool exists(const char *name) { return std::filesystem::exists(d / name); }
  std::vector<std::string> files() {
    std::vector<std::string> v;
    for (auto &e : std::filesystem::directory_iterator(d.path())) v.push_back(e.path().filename());
    std::sort(v.begin(), v.end());
    return v;
  }
  Result run(const std::string &args, const std::string &prefix = "") {
    Result r;
    std::string dir = d.path().string();
    /* The outer group keeps RunCommand's own 2>&1 off our streams. */
    std::string cmd = "{ { cd '" + dir + "' && " + env + prefix + "'" +
                      ts::BuiltProgram("tools/objlink/objlink").string() + "' " + args + "; } >'" + dir +
                      "/.stdout' 2>'" + dir + "/.stderr'; }";
    ts::RunCommand(cmd, &r.status);
    Bytes o = ts::ReadFile(d / ".stdout");
    r.out.assign(o.begin(), o.end());
    Bytes e = ts::ReadFile(d / ".stderr");
    r.err.assign(e.begin(), e.end());
    std::filesystem::remove(d / ".stdout");
    std::filesystem::remove(d / ".stderr");
    if (r.status == 0 && args != "-v") {
      std::istringstream words(args);
      std::vector<std::string> v;
      for (std::string w; words >> w;) v.push_back(w);
      tu::expectLoadsBack(d / tu::outputOf(v));
    }
    return r;
  }
};

TEST(Driver, NoArguments) {
  Prog p;
  Result r = p.run("");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "no entry point given\nerrors found\n");
  EXPECT_FALSE(p.exists("ld.out"));
}

TEST(Driver, VersionAloneAndWithOthers) {
  Prog p;
  Result r = p.run("-v");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kBanner);
  EXPECT_EQ(r.err, "");
  r = p.run("-v -i");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kBanner);
  EXPECT_TRUE(p.exists("ld.out"));
}

TEST(Driver, HelpIsByteExact) {
  Prog p;
  for (const char *args : {"-x", "-", "a.o -q", "-o", "-e", "-T", "-b4", "-R+", "-ix"}) {
    Result r = p.run(args);
    EXPECT_EQ(r.status, 1) << args;
    EXPECT_EQ(r.err, std::string(kBanner) + kHelpLines) << args;
    EXPECT_EQ(r.out, "") << args;
  }
  EXPECT_FALSE(p.exists("ld.out"));
}

TEST(Driver, NumbersAreLimitedTo32Bits) {
  Prog p;
  Result r = p.run("-p0x100000000 -i");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "bad number in option -p0x100000000\n");
  r = p.run("-B 0x1:0x100000000");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("number out of range in option -B 0x1:0x100000000\n"), std::string::npos);
  EXPECT_FALSE(p.exists("ld.out"));
  /* The alignment of -b is 16 bits, as the section's field. */
  p.put("a.bin", Bytes(4, 1));
  for (const char *b : {"-b0x10000", "-b0x100000000", "-b1x"}) {
    r = p.run(std::string(b) + " a.bin -e _a_start");
    EXPECT_EQ(r.status, 1) << b;
    EXPECT_EQ(r.err, std::string("bad number in option ") + b + "\n");
  }
  EXPECT_FALSE(p.exists("ld.out"));
  ASSERT_EQ(p.run("-b0xFFFF a.bin -e _a_start").status, 0);
  /* -s takes a whole number: any but 1 or 2 strips nothing, a typo is refused. */
  std::filesystem::remove(p.d / "ld.out");
  for (const char *s : {"1junk", "x", "0x100000000"}) {
    r = p.run(std::string("-s ") + s + " -b a.bin -e _a_start");
    EXPECT_EQ(r.status, 1) << s;
    EXPECT_EQ(r.err, std::string("bad number in option -s ") + s + "\n");
  }
  EXPECT_FALSE(p.exists("ld.out"));
  ASSERT_EQ(p.run("-s 3 -b a.bin -e _a_start").status, 0);
}

TEST(Driver, RelocatableIgnoresPlacementOptions) {
  Prog p;
  Result r = p.run("-i -T x=0 -R y=1 -B 0x10");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "option -T ignored\noption -R ignored\noption -B ignored\n");
  EXPECT_TRUE(p.exists("ld.out"));
}

/* An input that is a FIFO is no object file: not found, never waited for. */
TEST(Driver, AFifoInputIsNotWaitedFor) {
  Prog p;
  ASSERT_EQ(mkfifo((p.d / "fifo.o").c_str(), 0600), 0);
  Result r = p.run("-i fifo.o");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "`fifo.o' not found in  .\n");
  EXPECT_FALSE(p.exists("ld.out"));
}

TEST(Driver, SearchOrderInTheNotFoundMessage) {
  Prog p;
  p.env = "OBJLINK_LIBRARY_PATH='a;b' QORVAL=X ";
  Result r = p.run("-Lone -Ltwo nothere.o");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "`nothere.o' not found in one two  a b X/lib .\n");
  r = p.run("-i -lmissing");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "`libmissing.a' not found in  a b X/lib .\n");
}

/* A library that is not found is reported and the link goes on: it
** succeeds when the other inputs need nothing from the library, and fails
** on the references the library was to satisfy. */
TEST(Driver, MissingLibraryIsReportedAndTheLinkGoesOn) {
  Prog p;
  Object o = textObject({func("_main", 1, 0)});
  p.put("a.o", o.build());
  Object needs = callerObject("_fromlib");
  p.put("b.o", needs.build());
  struct {
    const char *args;
    int status;
    const char *err;
  } cases[] = {
      {"a.o -lmissing -e _main", 0, "`libmissing.a' not found in  .\n"},
      {"b.o -lmissing -e _main", 1,
       "`libmissing.a' not found in  .\n"
       "Undefined symbol `_fromlib' referred from    .text + 0 (b.o)\nerrors found\n"},
  };
  for (auto &c : cases) {
    std::filesystem::remove(p.d / "ld.out");
    Result r = p.run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
    EXPECT_EQ(p.exists("ld.out"), c.status == 0) << c.args;
  }
}

TEST(Driver, SearchListFindsFilesInOrder) {
  Prog p;
  Object o = textObject({func("_in_b", 1, 0)});
  p.put("b/x.o", o.build());
  o.syms = {func("_in_c", 1, 0)};
  p.put("c/x.o", o.build());
  p.env = "OBJLINK_LIBRARY_PATH='a;b;c' ";
  Result r = p.run("x.o -e _in_b");
  EXPECT_EQ(r.status, 0) << r.err;
  r = p.run("-Lc x.o -e _in_b");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "entry point _in_b not found\nerrors found\n");
}

TEST(Driver, BinaryFileLink) {
  Prog p;
  p.put("data/logo.bin", Bytes{'L', 'O', 'G', 'O', '!'});
  Result r = p.run("-b data/logo.bin -e _logo_start");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  Bytes b = p.get("ld.out");
  /* File header and optional header. */
  EXPECT_EQ(get16(b, 0), 0x0120);
  EXPECT_EQ(get16(b, 2), 2);
  EXPECT_EQ(get32(b, 4), 0u);
  EXPECT_EQ(get32(b, 8), 124u);
  EXPECT_EQ(get32(b, 12), 8u);
  EXPECT_EQ(get16(b, 16), 8);
  EXPECT_EQ(get16(b, 18), 0x4006);
  EXPECT_EQ(get32(b, 20), 0x80000000u);
  EXPECT_EQ(get32(b, 24), 3u);
  /* Section "logo": loaded at the default base, data at 116. */
  EXPECT_EQ(std::string((const char *)&b[28], 8), std::string("logo\0\0\0\0", 8));
  const uint32_t logo[] = {0x80000000, 0x80000000, 8, 116, 124, 124, 0, 0, 0x40};
  for (int i = 0; i < 9; i++) EXPECT_EQ(get32(b, 36 + 4 * i), logo[i]) << i;
  /* "comm": empty, no-load, right after it. */
  EXPECT_EQ(std::string((const char *)&b[72], 8), std::string("comm\0\0\0\0", 8));
  const uint32_t comm[] = {0x80000008, 0x80000008, 0, 0, 0, 0, 0, 0, 0x80};
  for (int i = 0; i < 9; i++) EXPECT_EQ(get32(b, 80 + 4 * i), comm[i]) << i;
  EXPECT_EQ(Bytes(b.begin() + 116, b.begin() + 124), (Bytes{'L', 'O', 'G', 'O', '!', 0, 0, 0}));
  /* Symbols: .file (chained to the first external) and the six anchors. */
  coff *c = nullptr;
  std::string err;
  ASSERT_EQ(tu::parse(b, &c, &err), LOAD_OK) << err;
  std::vector<std::string> names;
  std::vector<uint32_t> values;
  for (symbol &s : c->symptr)
    if (!s.isaux) {
      names.push_back(s.name);
      values.push_back(s.value);
    }
  EXPECT_EQ(names, (std::vector<std::string>{".file", "_logo_start", "_logo_rta", "_logo_size", "_comm_start",
                                             "_comm_rta", "_comm_size"}));
  EXPECT_EQ(values, (std::vector<uint32_t>{2, 0x80000000, 0x80000000, 8, 0x80000008, 0x80000008, 0}));
  EXPECT_EQ(std::string((const char *)c->symptr[1].aux.raw), "data/logo");
  EXPECT_EQ(c->symptr[2].sectx, -1);
  coffFree(c);
}

/* Two objects built here with relocations across them. */
TEST(Driver, TwoObjectsLinkWithCrossRelocations) {
  Prog p;
  Object a;
  Section t{".text", 0x20, Bytes(12, 0)};
  /* dc32 of b's _val, ldw of _val + 2 (a data window), jxx of _target. */
  t.relocs = {{0, 1, 0x0002, 0}, {4, 1, 0x0402, 2}, {8, 2, 0x0102, 0}};
  a.sects = {t};
  a.syms = {func("_start", 1, 0), undef("_val"), undef("_target")};
  Object b;
  b.sects = {{".data", 0x40 | 4 << 16, Bytes{0xAA, 0xBB, 0xCC, 0xDD, 1, 2, 3, 4}}, {".code", 0x20, Bytes(8, 0)}};
  b.syms = {ext("_val", 1, 4), func("_target", 2, 4)};
  p.put("a.o", a.build());
  p.put("b.o", b.build());
  Result r = p.run("a.o b.o -e _start -T .data=0x20000100 -T .code=0x20300000 -p2 -o prog.cof");
  ASSERT_EQ(r.status, 0) << r.err;
  Bytes o = p.get("prog.cof");
  EXPECT_EQ(get32(o, 20), 0x80000000u); /* entry */
  EXPECT_EQ(get32(o, 24), 2u);          /* mpe */
  ASSERT_EQ(get16(o, 2), 4);            /* .text .data .code comm */
  uint32_t textAt = get32(o, 28 + 20);
  EXPECT_EQ(get32(o, 28 + 8), 0x80000000u);
  EXPECT_EQ(get32(o, 72 + 8), 0x20000100u);
  EXPECT_EQ(get32(o, 116 + 8), 0x20300000u);
  EXPECT_EQ(get32(o, 160 + 8), 0x8000000Cu); /* comm follows .text */
  /* _val = 0x20000104: dc32; ldw of 0x20000106 (offset 0x106 >> 1 = 0x83);
  ** jxx of 0x20300004 (window 1). */
  EXPECT_EQ(Bytes(o.begin() + textAt, o.begin() + textAt + 12),
            (Bytes{0x20, 0x00, 0x01, 0x04, 0x00, 0x60, 0x00, 0x04, 0x00, 0x02, 0x01, 0x00}));
  uint32_t dataAt = get32(o, 72 + 20);
  EXPECT_EQ(Bytes(o.begin() + dataAt, o.begin() + dataAt + 8), (Bytes{0xAA, 0xBB, 0xCC, 0xDD, 1, 2, 3, 4}));
  coff *c = nullptr;
  std::string err;
  ASSERT_EQ(tu::parse(o, &c, &err), LOAD_OK) << err;
  for (symbol &s : c->symptr) {
    if (s.isaux) continue;
    if (!strcmp(s.name, "_val")) {
      EXPECT_EQ(s.value + c->sect[1].rta, 0x20000104u);
    }
    if (!strcmp(s.name, "_target")) {
      EXPECT_EQ(s.value + c->sect[2].rta, 0x20300004u);
    }
  }
  coffFree(c);
}

TEST(Driver, DuplicateFunctionStillLinks) {
  Prog p;
  Object o = textObject({func("_f", 1, 0)});
  p.put("a.o", o.build());
  p.put("b.o", o.build());
  Result r = p.run("a.o b.o -e _f");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "Symbol _f redefined in b.o (first seen in a.o)\n");
}

TEST(Driver, UndefinedReferencesGiveNoOutput) {
  Prog p;
  Object o;
  Section t{".text", 0x20, Bytes(8, 0)};
  t.relocs = {{0, 1, 0x0002, 0}, {4, 1, 0x0002, 0}};
  o.sects = {t};
  o.syms = {func("_main", 1, 0), undef("_gone"), undef("_unused")};
  p.put("a.o", o.build());
  Result r = p.run("-W a.o -e _main");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "Undefined symbol `_gone' referred from    .text + 0 (a.o)\n"
            "Undefined symbol `_gone' referred from    .text + 4 (a.o)\n"
            "Warning: undefined symbols:\n\t_gone\n\t_unused\nerrors found\n");
  EXPECT_FALSE(p.exists("ld.out"));
}

TEST(Driver, EntryPointErrors) {
  Prog p;
  Object o = textObject({func("_main", 1, 0), undef("_ext")});
  p.put("a.o", o.build());
  Result r = p.run("a.o -e _nope");
  EXPECT_EQ(r.err, "entry point _nope not found\nerrors found\n");
  EXPECT_EQ(r.status, 1);
  r = p.run("a.o -e _ext");
  EXPECT_EQ(r.err, "entry point _ext undefined\nerrors found\n");
  EXPECT_EQ(r.status, 1);
}

TEST(Driver, UnknownFormatIsSkippedMalformedStops) {
  Prog p;
  p.put("junk.txt", Bytes{'h', 'e', 'l', 'l', 'o'});
  Object o = textObject({func("_main", 1, 0)});
  p.put("a.o", o.build());
  Result r = p.run("junk.txt a.o -e _main");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "junk.txt - unknown file format\n");
  o.strsizeFix = 2;
  p.put("bad.o", o.build());
  std::filesystem::remove(p.d / "ld.out");
  r = p.run("bad.o a.o -e _main");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "bad.o: malformed object: bad string-table size\n");
  EXPECT_FALSE(p.exists("ld.out"));
}

TEST(Driver, BadSectionEndsTheRunThroughTheDriver) {
  Prog p;
  Object o = textObject({func("_main", 1, 0), ext("_x", 2, 0)});
  p.put("a.o", o.build());
  Result r = p.run("a.o -e _main");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "(a.o)\n: symbol 1 refers to a bad section 2\n");
  EXPECT_FALSE(p.exists("ld.out"));
}

/* Only options carry numbers: file names whose second letter is an
** option's ("sprite.o", "object.o") are plain inputs. */
TEST(Driver, InputNamesThatLookLikeNumberedOptions) {
  Prog p;
  Object o = textObject({func("_main", 1, 0)});
  Object d = dataObject();
  p.put("sprite.o", o.build());
  p.put("object.o", d.build());
  p.put("apple.o", d.build());
  Result r = p.run("sprite.o object.o -e _main -o obj.out");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  r = p.run("-i apple.o -o rel.out");
  EXPECT_EQ(r.status, 0) << r.err;
}

/* An output that is one of the inputs, by any name, is refused with
** nothing written: every input keeps its bytes and no file appears. */
TEST(Driver, AnOutputThatIsAnInputIsRefused) {
  struct Case {
    const char *args, *output;
  } cases[] = {
      {"-i a.o b.o -o a.o", "a.o"},
      {"-i a.o b.o -o ./sub/../b.o", "./sub/../b.o"},
      {"-i a.o b.o -o hard.o", "hard.o"},
      {"-i a.o b.o -o soft.o", "soft.o"},
      {"-b a.bin -e _a_start -o a.bin", "a.bin"},
      {"-Lsub a.o -llib -e _main -o sub/liblib.a", "sub/liblib.a"},
  };
  for (const Case &c : cases) {
    Prog p;
    Object o = textObject({func("_main", 1, 0)});
    Object d = dataObject();
    p.put("a.o", o.build());
    p.put("b.o", d.build());
    p.put("a.bin", Bytes{1, 2, 3, 4});
    p.put("sub/liblib.a", Bytes{'!', '<', 'a', 'r', 'c', 'h', '>', '\n'});
    std::filesystem::create_hard_link(p.d / "b.o", p.d / "hard.o");
    std::filesystem::create_symlink("a.o", p.d / "soft.o");
    std::vector<std::pair<std::string, Bytes>> before;
    for (const char *f : {"a.o", "b.o", "a.bin", "sub/liblib.a"}) before.emplace_back(f, p.get(f));
    Result r = p.run(c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_EQ(r.err, std::string("output file ") + c.output + " is one of the inputs; nothing written\nerrors found\n")
        << c.args;
    for (auto &[f, b] : before) EXPECT_EQ(p.get(f.c_str()), b) << c.args << ": " << f;
    EXPECT_EQ(p.files(), (std::vector<std::string>{"a.bin", "a.o", "b.o", "hard.o", "soft.o", "sub"})) << c.args;
  }
}

/* An output that cannot seek (a pipe, a FIFO, a device) gets the same
** bytes as a file, the holes written out as zeros.  The FIFO's reader is
** started first, but either may open first: objlink waits for its reader.
** Neither may outlive the run: each is bounded, the reader's streams are
** none of the test's, and a reader still there when objlink has ended is
** let go by opens of the FIFO's other end for reading and writing, which
** never wait. */
TEST(Driver, AnOutputThatCannotSeekGetsEveryByte) {
  Prog p;
  Object o;
  Bytes text(20000, 0);
  text[0] = 1;
  text.back() = 2;
  o.sects = {{".text", 0x20, text}, {".data", 0x40, Bytes(9000, 0)}};
  o.syms = {func("_main", 1, 0)};
  p.put("a.o", o.build());
  Result r = p.run("a.o -e _main -o file.out");
  ASSERT_EQ(r.status, 0) << r.err;
  Bytes want = p.get("file.out");
  std::string dir = p.d.path().string();
  std::string ld = "'" + ts::BuiltProgram("tools/objlink/objlink").string() + "'";
  int status = -1;
  std::string err;
  /* /dev/stdout and /dev/null are the system's own: only a /dev of the
  ** test's own may be at stake if the writer regresses. */
  bool isolated = ts::WithPrivateDev([&] {
    /* The pipe's status comes through a file: the shell has no pipefail. */
    err = ts::RunCommand("cd '" + dir + "' && { " + ld +
                             " a.o -e _main -o /dev/stdout; echo $? > piped.status; } | cat > piped.out && "
                             "mkfifo fifo && { { timeout 20 cat fifo > fifo.out; } 2>/dev/null </dev/null & } && r=$! && "
                             "timeout 20 " + ld + " a.o -e _main -o fifo; s=$?; "
                             "while kill -0 $r 2>/dev/null; do : <>fifo; sleep 0.1; done; wait; "
                             "[ $s = 0 ] && " + ld + " a.o -e _main -o /dev/null",
                         &status);
    EXPECT_EQ(status, 0) << err;
    EXPECT_EQ(err, "");
  });
  if (!isolated) GTEST_SKIP() << ts::kNoPrivateDev;
  EXPECT_EQ(p.get("piped.status"), (Bytes{'0', '\n'}));
  EXPECT_EQ(p.get("piped.out"), want);
  EXPECT_EQ(p.get("fifo.out"), want);
}

/* A write that fails half-way (file size limit) leaves neither the output
** nor its temporary file. */
TEST(Driver, FailedWriteLeavesNoPartialOutput) {
  Prog p;
  Object o;
  o.sects = {{".text", 0x20, Bytes(8192, 7)}};
  o.syms = {func("_main", 1, 0)};
  p.put("a.o", o.build());
  Result r = p.run("a.o -e _main -o big.out", "ulimit -f 4; trap '' XFSZ; ");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Can't write output file big.out"), std::string::npos) << r.err;
  EXPECT_EQ(p.files(), (std::vector<std::string>{"a.o"}));
}

TEST(Driver, StripOptionKeepsRelocations) {
  Prog p;
  Object o;
  Section t{".text", 0x20, Bytes(8, 0)};
  t.relocs = {{0, 0, 0x0002, 0}};
  t.lines = {{0, 0, 0}, {4, 3, 0}};
  o.sects = {t};
  o.syms = {func("_main", 1, 0, {auxFunction(0, 8, 0, 2)})};
  p.put("a.o", o.build());
  ASSERT_EQ(p.run("a.o -e _main -s 1").status, 0);
  Bytes b = p.get("ld.out");
  EXPECT_EQ(get32(b, 28 + 32), 1u);
  EXPECT_EQ(get32(b, 28 + 36), 0u);
  ASSERT_EQ(p.run("a.o -e _main -s 3").status, 0);
  b = p.get("ld.out");
  EXPECT_EQ(get32(b, 28 + 36), 2u);
  /* Line addresses are load addresses in an executable. */
  uint32_t lines = get32(b, 28 + 28);
  EXPECT_EQ(get32(b, lines + 10), 0x80000004u);
}

}  // namespace

namespace {

TEST(Driver, AnchorsResolveReferencesAndCollideWithDefinitions) {
  Prog p;
  Object o;
  Section t{".text", 0x20, Bytes(8, 0)};
  t.relocs = {{0, 1, 0x0002, 0}, {4, 2, 0x0002, 0}};
  o.sects = {t, {".data", 0x40, Bytes(12, 0)}};
  o.syms = {func("_main", 1, 0), undef("_.data_size"), undef("_.data_start"), ext("_comm_rta", 2, 0)};
  p.put("a.o", o.build());
  Result r = p.run("a.o -e _main -B 0x1000");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "Symbol _comm_rta redefined in no file (first seen in a.o)\n");
  Bytes b = p.get("ld.out");
  uint32_t text = get32(b, 28 + 20);
  EXPECT_EQ(get32(b, text), 12u);        /* _.data_size */
  EXPECT_EQ(get32(b, text + 4), 0x1008u); /* _.data_start: after 8 bytes of .text */
  /* Without anchors the references stay undefined. */
  r = p.run("a.o -e _main -a");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Undefined symbol `_.data_size'"), std::string::npos) << r.err;
}

/* The final link of the command-line guide: an entry point, .text placed
** by -T, the other sections from the -B base, and start-up code reading
** the anchors of .data. */
TEST(Driver, TheGuidesFinalLink) {
  Prog p;
  Object crt0;
  Section t{".text", 0x20, Bytes(8, 0)};
  t.relocs = {{0, 1, 0x0002, 0}, {4, 2, 0x0002, 0}};
  crt0.sects = {t};
  crt0.syms = {func("_start", 1, 0), undef("_.data_start"), undef("_.data_size")};
  Object main;
  main.sects = {{".text", 0x20, Bytes(4, 0)}, {".data", 0x40, Bytes(12, 7)}};
  main.syms = {func("_main", 1, 0)};
  p.put("crt0.o", crt0.build());
  p.put("main.o", main.build());
  Result r = p.run("-e _main -T .text=0x80000000 -B 0x80010000 -o prog.cof crt0.o main.o");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  Bytes b = p.get("prog.cof");
  EXPECT_EQ(get32(b, 20), 0x80000008u); /* _main, after crt0.o's 8 bytes */
  ASSERT_GE(get16(b, 2), 2);
  EXPECT_EQ(std::string((const char *)&b[28], 8), std::string(".text\0\0\0", 8));
  EXPECT_EQ(get32(b, 28 + 8), 0x80000000u);
  EXPECT_EQ(get32(b, 28 + 16), 12u);
  EXPECT_EQ(std::string((const char *)&b[72], 8), std::string(".data\0\0\0", 8));
  EXPECT_EQ(get32(b, 72 + 8), 0x80010000u);
  uint32_t text = get32(b, 28 + 20);
  EXPECT_EQ(get32(b, text), 0x80010000u); /* _.data_start */
  EXPECT_EQ(get32(b, text + 4), 12u);     /* _.data_size */
}

TEST(Driver, EntryFromAnInputExecutable) {
  Prog p;
  Object o;
  o.sects = {{".text", 0x20, Bytes(8, 0)}};
  o.syms = {func("_main", 1, 4), func("_other", 1, 0)};
  p.put("a.o", o.build());
  ASSERT_EQ(p.run("a.o -e _main -o first -a").status, 0);
  /* An executable brings its entry; a named entry replaces it with a warning. */
  Result r = p.run("first -o second -a");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(get32(p.get("second"), 20), 0x80000004u);
  r = p.run("first -e _other -o third -a");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "warning: entry point redefined\n");
  EXPECT_EQ(get32(p.get("third"), 20), 0x80000000u);
}

/* The command-line guide's library order: options and files act in the
** order given.  A library is searched when its -l is reached, for what is
** undefined at that moment, through the -L folders given before it. */
TEST(Driver, TheGuidesLibraryOrder) {
  Prog p;
  Object user = callerObject("_libfn");
  p.put("user.o", user.build());
  Archive foo;
  foo.members = {{"libfn.o", textObject({func("_libfn", 1, 0)}).build(), {"_libfn"}}};
  p.put("libdir/libfoo.a", foo.build());
  const std::string undefined = "Undefined symbol `_libfn' referred from    .text + 0 (user.o)\nerrors found\n";
  struct {
    const char *args;
    int status;
    std::string err;
  } cases[] = {
      /* -l before -L: the folder is not yet on the list */
      {"-e _main -lfoo -Llibdir -o prog.cof user.o", 1, "`libfoo.a' not found in  .\n" + undefined},
      /* found, but before the object that needs it: nothing to take */
      {"-e _main -Llibdir -lfoo -o prog.cof user.o", 1, undefined},
      {"-e _main -Llibdir -o prog.cof user.o -lfoo", 0, ""},
  };
  for (auto &c : cases) {
    std::filesystem::remove(p.d / "prog.cof");
    Result r = p.run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
    EXPECT_EQ(p.exists("prog.cof"), c.status == 0) << c.args;
  }
}

/* Where the guide says a library is looked for: under its own name first,
** so in the current folder before any -L folder.  -M names the member
** taken. */
TEST(Driver, TheGuidesLibrarySearchOrder) {
  Prog p;
  Object user = callerObject("_libfn");
  p.put("user.o", user.build());
  Archive here, there;
  here.members = {{"here.o", textObject({func("_libfn", 1, 0)}).build(), {"_libfn"}}};
  there.members = {{"there.o", textObject({func("_libfn", 1, 0)}).build(), {"_libfn"}}};
  p.put("libhere.a", here.build());
  p.put("libdir/libhere.a", there.build());
  Result r = p.run("-M -e _main -Llibdir -o prog.cof user.o -lhere");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "file here.o need for _libfn\n");
}

/* The guide's -T limit: counted from the start address, the terms after
** addr included. */
TEST(Driver, TheGuidesPlacementLimit) {
  Prog p;
  Object main;
  main.sects = {{".text", 0x20, Bytes(12, 0)}};
  main.syms = {func("_main", 1, 0)};
  p.put("main.o", main.build());
  Result r = p.run("-e _main -T .text=0x80000000+4:11 -o prog.cof main.o");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "section .text [80000004 + c] grows beyond the limit 8000000f\nerrors found\n");
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(p.exists("prog.cof"));
  r = p.run("-e _main -T .text=0x80000000+4:12 -o prog.cof main.o");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");
}

/* The guide's relink of an executable: the anchors objlink would make
** meet those the executable already has, once per anchor; -a makes none. */
TEST(Driver, TheGuidesRelinkOfAnExecutable) {
  Prog p;
  Object main;
  main.sects = {{".text", 0x20, Bytes(8, 0)}, {".data", 0x40, Bytes(4, 1)}};
  main.syms = {func("_main", 1, 0)};
  p.put("main.o", main.build());
  Result r = p.run("-e _main -o exe1 main.o");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  r = p.run("-o exe2 exe1");
  EXPECT_EQ(r.status, 0);
  std::string lines;
  for (const char *sect : {"_.text", "_.data", "_comm"})
    for (const char *what : {"start", "rta", "size"})
      lines += std::string("Symbol ") + sect + "_" + what + " redefined in no file (first seen in exe1)\n";
  EXPECT_EQ(r.err, lines);
  EXPECT_EQ(r.out, "");
  Bytes withAnchors = p.get("exe2");
  std::filesystem::remove(p.d / "exe2");
  r = p.run("-a -o exe2 exe1");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");
  /* Either way the anchors are exe1's own, and so is the rest. */
  EXPECT_EQ(p.get("exe2"), withAnchors);
  EXPECT_EQ(p.get("exe2"), p.get("exe1"));
}

/* An archive is named in messages as the run names it: as it was given
** when it is an input file, libNAME.a when -lNAME found it. */
TEST(Driver, ArchiveMessagesNameTheArchiveAsGiven) {
  Prog p;
  p.put("user.o", callerObject("_libfn").build());
  Archive noobj;
  noobj.members = {{"text.o", Bytes{'t', 'e', 'x', 't'}, {"_libfn"}}};
  p.put("sub/libnoobj.a", noobj.build());
  Object damaged = textObject({func("_libfn", 1, 0)});
  damaged.strsizeFix = 2;
  Archive badobj;
  badobj.members = {{"text.o", damaged.build(), {"_libfn"}}};
  p.put("sub/libbadobj.a", badobj.build());
  Archive badname;
  badname.members = {{"m.o", textObject({func("_libfn", 1, 0)}).build(), {"_libfn"}}};
  Bytes b = badname.build();
  uint32_t member = get32(b, 8 + 60 + 4); /* the index's one offset */
  memcpy(&b[member + 48], "99999999  ", 10);
  p.put("sub/libbadname.a", b);
  const std::string undefined = "Undefined symbol `_libfn' referred from    .text + 0 (user.o)\nerrors found\n";
  for (const char *lib : {"noobj", "badobj", "badname"}) {
    const std::string asFile = std::string("sub/lib") + lib + ".a", asLib = std::string("lib") + lib + ".a";
    for (const std::string &args : {"-M -e _main -o prog.cof user.o " + asFile,
                                     "-M -e _main -Lsub -o prog.cof user.o -l" + std::string(lib)}) {
      const std::string &name = args.find(" -l") != std::string::npos ? asLib : asFile;
      std::string want;
      if (!strcmp(lib, "noobj")) want = "Failed to load text.o(" + name + ")\n";
      if (!strcmp(lib, "badobj"))
        want = "text.o:" + name + ": malformed object: bad string-table size\nFailed to load text.o(" + name + ")\n";
      if (!strcmp(lib, "badname")) want = "bad member header at offset " + std::to_string(member) + " in " + name + "\n";
      Result r = p.run(args);
      EXPECT_EQ(r.status, 1) << args;
      EXPECT_EQ(r.err, want + undefined) << args;
      EXPECT_FALSE(p.exists("prog.cof")) << args;
    }
  }
}

/* An archive whose first member is not the symbol index "/" (an archiver
** that does not know the objects writes none) cannot be searched: it is
** reported, found by -l or named as a file, and the link goes on. */
TEST(Driver, ALibraryWithoutSymbolIndexIsReported) {
  Prog p;
  p.put("user.o", callerObject("_libfn").build());
  Archive plain;
  plain.symtab = false;
  plain.members = {{"libfn.o", textObject({func("_libfn", 1, 0)}).build(), {"_libfn"}}};
  p.put("libdir/libplain.a", plain.build());
  Archive names = plain; /* a names member "//" comes first instead */
  names.extended = true;
  p.put("libdir/libnames.a", names.build());
  Archive indexed = plain;
  indexed.symtab = true;
  p.put("libdir/libindexed.a", indexed.build());
  p.put("libdir/libempty.a", Bytes{'!', '<', 'a', 'r', 'c', 'h', '>', '\n'}); /* no member lacks an index */
  const std::string why = " has no symbol index and is not searched: a library needs the index the target's archiver writes\n";
  const std::string undefined = "Undefined symbol `_libfn' referred from    .text + 0 (user.o)\nerrors found\n";
  const struct {
    std::string args;
    int status;
    std::string err;
  } cases[] = {
      {"-e _main -Llibdir -o prog.cof user.o -lplain", 1, "libplain.a" + why + undefined},
      {"-e _main -o prog.cof user.o libdir/libplain.a", 1, "libdir/libplain.a" + why + undefined},
      {"-e _main -Llibdir -o prog.cof user.o -lnames", 1, "libnames.a" + why + undefined},
      {"-e _main -o prog.cof user.o libdir/libnames.a", 1, "libdir/libnames.a" + why + undefined},
      /* reported even where nothing is needed from it; the link stands */
      {"-e _main -Llibdir -o prog.cof user.o -lindexed -lplain", 0, "libplain.a" + why},
      {"-e _main -Llibdir -o prog.cof user.o -lindexed", 0, ""},
      {"-e _main -o prog.cof user.o libdir/libindexed.a", 0, ""},
      {"-e _main -Llibdir -o prog.cof user.o -lindexed -lempty", 0, ""},
      {"-e _main -o prog.cof user.o libdir/libindexed.a libdir/libempty.a", 0,
       "libdir/libempty.a - unknown file format\n"},
  };
  for (const auto &c : cases) {
    std::filesystem::remove(p.d / "prog.cof");
    Result r = p.run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
    EXPECT_EQ(p.exists("prog.cof"), c.status == 0) << c.args;
  }
}

/* Values of an output's symbols by name, read from its bytes. */
std::map<std::string, uint32_t> symbolValues(const Bytes &b) {
  std::map<std::string, uint32_t> v;
  uint32_t symptr = get32(b, 8), nsyms = get32(b, 12);
  size_t strings = symptr + 18 * (size_t)nsyms;
  for (uint32_t i = 0; i < nsyms; i++) {
    size_t e = symptr + 18 * (size_t)i;
    v[std::string((const char *)&b.at(strings + get32(b, e + 4)))] = get32(b, e + 8);
    i += b.at(e + 17);
  }
  return v;
}

/* Section headers of an output by name: the flags word. */
std::map<std::string, uint32_t> sectionFlags(const Bytes &b) {
  std::map<std::string, uint32_t> f;
  size_t at = 20 + get16(b, 16);
  for (int i = 0; i < get16(b, 2); i++, at += 44)
    f[std::string((const char *)&b.at(at), strnlen((const char *)&b.at(at), 8))] = get32(b, at + 40);
  return f;
}

/* Commons of alignments 1 to 16 bytes after sections of odd sizes: each
** lands on an address that is a multiple of its alignment, at the offset
** inside "comm" that rounding the running size up to it gives.  A
** relocatable output has no "comm" and keeps them common. */
TEST(Driver, CommonsLandOnTheirAlignment) {
  const uint32_t log2s[] = {0, 4, 1, 3, 2}; /* in input order */
  for (uint32_t textSize : {1u, 3u, 7u, 9u, 13u}) {
    Prog p;
    Object main;
    main.sects = {{".text", 0x20, Bytes(textSize, 0)}, {".data", 0x40, Bytes(5, 1)}, {".sdata", 0x40, Bytes(3, 2)}};
    main.syms = {func("_main", 1, 0)};
    std::vector<uint32_t> offsets;
    uint32_t size = 0;
    for (int k = 0; k < 5; k++) {
      uint32_t a = 1u << log2s[k];
      main.syms.push_back(common("_c" + std::to_string(a), 2 * k + 1, log2s[k]));
      size = (size + a - 1) & ~(a - 1);
      offsets.push_back(size);
      size += 2 * k + 1;
    }
    p.put("main.o", main.build());
    Result r = p.run("-e _main -o prog.cof main.o");
    ASSERT_EQ(r.status, 0) << r.err;
    Bytes out = p.get("prog.cof");
    std::map<std::string, uint32_t> v = symbolValues(out);
    EXPECT_EQ(v.at("_.sdata_start") + 3, 0x80000000u + textSize + 8) << "the sections before are packed";
    uint32_t comm = v.at("_comm_start");
    for (int k = 0; k < 5; k++) {
      uint32_t a = 1u << log2s[k];
      uint32_t addr = v.at("_c" + std::to_string(a));
      EXPECT_EQ(addr % a, 0u) << "alignment " << a << " after .text of " << textSize << ": 0x" << std::hex << addr;
      EXPECT_EQ(addr - comm, offsets[k]) << "alignment " << a;
    }
    EXPECT_EQ(sectionFlags(out).at("comm"), 0x80u | 16u << 16);
    /* byte-aligned commons alone ask no alignment of "comm" */
    Object bytes = main;
    bytes.syms = {func("_main", 1, 0), common("_b1", 3, 0), common("_b2", 1, 0)};
    p.put("bytes.o", bytes.build());
    r = p.run("-e _main -o bytes.cof bytes.o");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sectionFlags(p.get("bytes.cof")).at("comm"), 0x80u);
    r = p.run("-i -o rel.o main.o");
    ASSERT_EQ(r.status, 0) << r.err;
    Bytes rel = p.get("rel.o");
    EXPECT_EQ(sectionFlags(rel).count("comm"), 0u);
    v = symbolValues(rel);
    for (int k = 0; k < 5; k++) EXPECT_EQ(v.at("_c" + std::to_string(1u << log2s[k])), (2u * k + 1) | log2s[k] << 28);
  }
}

/* An object whose _main starts 16 bytes of text, with the given commons. */
Object sixteenBytes(std::vector<Sym> commons = {}) {
  Object o = textObject({func("_main", 1, 0)});
  o.sects[0].data.assign(16, 0);
  o.syms.insert(o.syms.end(), commons.begin(), commons.end());
  return o;
}

/* A placement asked of the linker by options, and what comes of it:
** refused with exactly the error stream err, writing nothing, or, with
** err empty, linked with the symbol anchor at value. */
struct PlacementCase {
  std::string opts;
  std::string err;
  const char *anchor = nullptr;
  uint32_t value = 0;
};

/* The error stream of an option refused for a number it cannot read. */
std::string badNumber(const std::string &option) {
  return "bad number in option " + option + "\nerrors found\n";
}

/* Links sixteenBytes() with each case's options ahead of it and checks
** the outcome; a refusal ends with status 1. */
void expectPlacements(const std::vector<PlacementCase> &cases) {
  Prog p;
  p.put("t.o", sixteenBytes().build());
  for (const PlacementCase &c : cases) {
    SCOPED_TRACE(c.opts);
    Result r = p.run("-e _main " + c.opts + " -o prog.cof t.o");
    if (!c.err.empty()) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, c.err);
      EXPECT_FALSE(p.exists("prog.cof"));
      continue;
    }
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(symbolValues(p.get("prog.cof")).at(c.anchor), c.value);
    std::filesystem::remove(p.d / "prog.cof");
  }
}

/* A sum of numbers in an option is taken in 64 bits: one that passes
** 0xFFFFFFFF is refused as a single number that large is, and writes
** nothing; sums that fit place the sections where they say. */
TEST(Driver, AddressSumsPastThirtyTwoBitsAreRefused) {
  expectPlacements({
      {"-T .text=0xFFFFFFF0+0x20", "number out of range in option -T .text=0xFFFFFFF0+0x20\nerrors found\n"},
      {"-T .text=0xFFFFFFFF+1", "number out of range in option -T .text=0xFFFFFFFF+1\nerrors found\n"},
      {"-B 0xFFFFFFFF+0x81", "number out of range in option -B 0xFFFFFFFF+0x81\nerrors found\n"},
      {"-T .text=0x80000000 -R .text=0xFFFFFFFF+1",
       "number out of range in option -R .text=0xFFFFFFFF+1\nerrors found\n"},
      {"-R+ .text=0x1+0xFFFFFFFF", "number out of range in option -R .text=0x1+0xFFFFFFFF\nerrors found\n"},
      {"-T .text=1+2+0xFFFFFFFD", "number out of range in option -T .text=1+2+0xFFFFFFFD\nerrors found\n"},
      {"-B 0x1000:0xFFFFFFF0+0x10", "number out of range in option -B 0x1000:0xFFFFFFF0+0x10\nerrors found\n"},
      /* The -T and -R limit is one number, a length; start plus length
      ** is taken in 64 bits, so a limit past 4 GiB holds as given. */
      {"-T .text=0x100:0x100000000", "number out of range in option -T .text=0x100:0x100000000\nerrors found\n"},
      {"-T .text=0x80000000 -R .text=0x100:0x100000000",
       "number out of range in option -R .text=0x100:0x100000000\nerrors found\n"},
      {"-T .text=0xFFFFFFF8:0x4",
       "section .text [fffffff8 + 10] grows beyond the limit fffffffc\n"
       "section .text [fffffff8 + 10] grows beyond the 32-bit address space\nerrors found\n"},
      {"-T .text=0xFFFFFF00+0xE0", "", "_.text_start", 0xFFFFFFE0},
      {"-T .text=0xFFFFFFE0+0x8+0x8", "", "_.text_start", 0xFFFFFFF0},
      {"-T .text=0x80000000 -R .text=0xFFFFFF00+0xE0", "", "_.text_rta", 0xFFFFFFE0},
      {"-B 0x7FFFFFFF+1+0x10", "", "_.text_start", 0x80000010},
      {"-B 0x1000:0xFFFFFF00+0xFF", "", "_.text_start", 0x1000},
      {"-T .text=0xFFFFFFF0:0x20", "", "_.text_start", 0xFFFFFFF0},
      {"-T .text=0x80000000 -R .text=0xFFFFFFF0:0x10", "", "_.text_rta", 0xFFFFFFF0},
  });
}

/* Every number of -T, -R, -R+ and -B is read to its end: one followed by
** what it cannot take (junk, a letter O for a zero, a sum where only a
** length goes, an octal 8) or missing is refused naming the option, and
** nothing is written.  The forms that are allowed still place where they
** say, sums included. */
TEST(Driver, OptionNumbersAreReadToTheirEnd) {
  expectPlacements({
      {"-T .text=0x80000000junk", badNumber("-T .text=0x80000000junk")},
      {"-T .text=0x8000O000", badNumber("-T .text=0x8000O000")},
      {"-T .text=0x80000000:0x100+8", badNumber("-T .text=0x80000000:0x100+8")},
      {"-T .text=0x80000000:16x", badNumber("-T .text=0x80000000:16x")},
      {"-T .text=0x80000000:16:16", badNumber("-T .text=0x80000000:16:16")},
      {"-T .text=0x80000000+", badNumber("-T .text=0x80000000+")},
      {"-T .text=0x80000000:", badNumber("-T .text=0x80000000:")},
      {"-T .text=", badNumber("-T .text=")},
      {"-T .text=08", badNumber("-T .text=08")},
      {"-T .text=0x", badNumber("-T .text=0x")},
      {"-T .text=0x80000000 -R .text=0x1000junk", badNumber("-R .text=0x1000junk")},
      {"-T .text=0x80000000 -R .text=0x1000:0x10+0x10", badNumber("-R .text=0x1000:0x10+0x10")},
      {"-R+ .text=0x1000+0x1O", badNumber("-R .text=0x1000+0x1O")},
      {"-B 0x80000000junk", badNumber("-B 0x80000000junk")},
      {"-B 0x8000O000", badNumber("-B 0x8000O000")},
      {"-B 0x80000000:0x90000000z", badNumber("-B 0x80000000:0x90000000z")},
      {"-B 0x80000000:0x90000000+", badNumber("-B 0x80000000:0x90000000+")},
      {"-B 0x80000000:0x90000000:0x1", badNumber("-B 0x80000000:0x90000000:0x1")},
      {"-B :0x1000", badNumber("-B :0x1000")},
      {"-T .text=0x80000000+0x10:0x100", "", "_.text_start", 0x80000010},
      {"-T .text=4096", "", "_.text_start", 0x1000},
      {"-T .text=010", "", "_.text_start", 8},
      {"-T .text=0", "", "_.text_start", 0x80000000},
      {"-T .text=0x80000000 -R .text=0x100+0x10:0x20", "", "_.text_rta", 0x110},
      {"-R+ .text=0x100+0x20+0x3", "", "_.text_rta", 0x123},
      {"-B 0x1000+0x20:0x2000+0x10", "", "_.text_start", 0x1020},
      {"-B 0X1000", "", "_.text_start", 0x1000},
  });
}

/* A refused spec ends the run once every spec is read: the link is not
** placed or fixed up without it, so code whose load field reaches .data
** (placed right after .text, which a mistyped -T leaves at the default
** base) gets no fault for an address nobody gave, and no other message
** follows the refusals but "errors found".  A fault of a spec that reads
** (a limit passed) is still told in its place among them; the same line
** with its numbers right links. */
TEST(Driver, ARefusedOptionEndsTheRunBeforeTheLink) {
  Object o = sixteenBytes();
  o.sects.push_back({".data", 0x40, Bytes(4, 1)});
  o.syms.push_back(ext("_d", 2, 0));
  o.sects[0].relocs = {{0, 1, 0x0302, 0}};
  Prog p;
  p.put("main.o", o.build());
  const struct {
    const char *opts;
    const char *err; /* null: links */
  } cases[] = {
      {"-T .text=0x2020O000", "bad number in option -T .text=0x2020O000\nerrors found\n"},
      {"-T .text=0x20200000 -B 0x2000000O", "bad number in option -B 0x2000000O\nerrors found\n"},
      {"-R .text=0x2020O000 -B 0x20000000", "bad number in option -R .text=0x2020O000\nerrors found\n"},
      /* Nor is the default region placed, whose limit .text would pass. */
      {"-T .text=0x2020O000 -B 0x20000000:0x20000004", "bad number in option -T .text=0x2020O000\nerrors found\n"},
      {"-T .text=0x2020O000 -B 0x1:0x100000000",
       "bad number in option -T .text=0x2020O000\nnumber out of range in option -B 0x1:0x100000000\n"
       "errors found\n"},
      {"-T .text=0x20200000:8 -B 0x2000000O",
       "section .text [20200000 + 10] grows beyond the limit 20200008\nbad number in option -B 0x2000000O\n"
       "errors found\n"},
      /* A limit passed is a fault of a spec that reads: the link goes on. */
      {"-T .text=0x20200000:8",
       "section .text [20200000 + 10] grows beyond the limit 20200008\nData address 0x80000000 out of range\n"
       "\t.text + 0x0 (main.o)\nerrors found\n"},
      /* A malformed spec, or one naming no section, is refused the same
      ** way, in its order among the others; -R+ is named -R. */
      {"-T .text:0x20200000 -B 0x20000000", "Malformed option -T .text:0x20200000\nerrors found\n"},
      /* Nor is the link placed without it: .data at the default base
      ** would give the load field a fault of its own. */
      {"-T .text:0x20200000", "Malformed option -T .text:0x20200000\nerrors found\n"},
      {"-T =0x20200000 -B 0x20000000", "Malformed option -T =0x20200000\nerrors found\n"},
      {"-T .text -R .text=0x2020O000 -B 0x20000000",
       "Malformed option -T .text\nbad number in option -R .text=0x2020O000\nerrors found\n"},
      {"-T .text=0x20200000 -R+ .text -B 0x2000000O",
       "Malformed option -R .text\nbad number in option -B 0x2000000O\nerrors found\n"},
      {"-T .text=0x20200000 -B 0x20000000", nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.opts);
    Result r = p.run(std::string("-e _main ") + c.opts + " -o prog.cof main.o");
    if (!c.err) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      EXPECT_TRUE(p.exists("prog.cof"));
      continue;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(p.exists("prog.cof"));
  }
  /* A missing input ends the run before any spec is read. */
  std::filesystem::remove(p.d / "prog.cof");
  Result missing = p.run("-e _main -T .text -o prog.cof nosuch.o");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "`nosuch.o' not found in  .\n");
  EXPECT_FALSE(p.exists("prog.cof"));
  /* The output named as an input is told among the faults all the same. */
  Result r = p.run("-e _main -T .text=0x2020O000 -o main.o main.o");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "bad number in option -T .text=0x2020O000\n"
            "output file main.o is one of the inputs; nothing written\nerrors found\n");
  EXPECT_EQ(p.get("main.o"), o.build());
}

/* A section that holds no byte fits where it starts at the very end of
** the address space, as objlink's own "comm" does after 16 bytes of text
** placed at 0xFFFFFFF0; a section holding anything there is refused, and
** so is an empty one behind a section that runs past the end. */
TEST(Driver, AnEmptySectionFitsAtTheEndOfTheAddressSpace) {
  struct Case {
    const char *opts;
    bool common;      /* the object has a common, so "comm" holds 16 bytes */
    const char *err;  /* null: the link succeeds */
    /* Where the empty "comm" goes, loaded and run: 4 GiB is written as
    ** 0, which -T and -R take as no address, so the sections they would
    ** put there are placed with the others, from the -B base. */
    uint32_t commAt = 0;
  };
  const Case cases[] = {
      {"-B 0xFFFFFFF0", false, nullptr, 0},
      {"-T .text,comm=0xFFFFFFF0", false, nullptr, 0x80000000},
      {"-T .text=0xFFFFFFF0 -R+ .text,comm=0xFFFFFFF0", false, nullptr, 0x80000000},
      {"-B 0xFFFFFFF0", true, "section comm [100000000 + 10] grows beyond the 32-bit address space\nerrors found\n"},
      {"-T .text,comm=0xFFFFFFF0", true,
       "section comm [100000000 + 10] grows beyond the 32-bit address space\nerrors found\n"},
      {"-B 0xFFFFFFF1", false,
       "section .text [fffffff1 + 10] grows beyond the 32-bit address space\n"
       "section comm [100000001 + 0] grows beyond the 32-bit address space\nerrors found\n"},
  };
  Prog p;
  p.put("t.o", sixteenBytes().build());
  p.put("c.o", sixteenBytes({common("_c", 4, 0)}).build());
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.opts) + (c.common ? " with a common" : ""));
    Result r = p.run(std::string("-e _main ") + c.opts + " -o out.cof " + (c.common ? "c.o" : "t.o"));
    if (c.err) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, c.err);
      EXPECT_FALSE(p.exists("out.cof"));
      continue;
    }
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::map<std::string, uint32_t> v = symbolValues(p.get("out.cof"));
    EXPECT_EQ(v.at("_.text_start"), 0xFFFFFFF0u);
    EXPECT_EQ(v.at("_comm_size"), 0u);
    EXPECT_EQ(v.at("_comm_start"), c.commAt);
    EXPECT_EQ(v.at("_comm_rta"), c.commAt);
    std::filesystem::remove(p.d / "out.cof");
  }
}

/* A file of the checkout (tests/data is four folders below its root). */
std::filesystem::path checkoutPath(const char *rel) {
  return std::filesystem::path(KIT_TEST_DATA).parent_path().parent_path().parent_path().parent_path() / rel;
}

/* A file of the checkout as one line of text (see ts::ReadFlatText). */
std::string checkoutText(const char *rel) { return ts::ReadFlatText(checkoutPath(rel)); }

/* The objlink command a page of the checkout gives as its example of
** scripts/run, its arguments up to `end`. */
std::string exampleArgs(const std::string &text, const std::string &end) {
  const std::string cmd = "./scripts/run objlink ";
  size_t at = text.find(cmd);
  if (at == std::string::npos) return "";
  at += cmd.size();
  return text.substr(at, text.find(end, at) - at);
}

/* The example of scripts/run in the README and in the script's own header
** links as written, from an a.o that defines the entry point and a b.o. */
TEST(Driver, TheReadmesRunExampleLinks) {
  const std::pair<const char *, const char *> pages[] = {{"README.md", "`"}, {"scripts/run", " #"}};
  for (const auto &page : pages) {
    std::string args = exampleArgs(checkoutText(page.first), page.second);
    SCOPED_TRACE(std::string(page.first) + ": objlink " + args);
    ASSERT_NE(args, "");
    Prog p;
    p.put("a.o", callerObject("_b").build());
    p.put("b.o", textObject({ext("_b", 1, 0)}).build());
    Result r = p.run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
  }
}

/* Whether `text` quotes the option `name` alone or with its argument. */
bool quotesOption(const std::string &text, const std::string &name) {
  for (size_t at = text.find("`" + name); at != std::string::npos; at = text.find("`" + name, at + 1)) {
    char next = at + 1 + name.size() < text.size() ? text[at + 1 + name.size()] : 0;
    if (next == ' ' || next == '`') return true;
  }
  return false;
}

/* Every option the guide's objlink table adds to the option list objlink
** prints is also in the README's list of what that option list leaves
** out. */
TEST(Driver, TheReadmeNamesEveryOptionTheUsageLeavesOut) {
  std::string readme = checkoutText("README.md");
  size_t from = readme.find("Its option list (printed for an unknown option) leaves out:");
  ASSERT_NE(from, std::string::npos);
  std::string leftOut = readme.substr(from, readme.find("How `-T`", from) - from);
  Bytes b = ts::ReadFile(checkoutPath("docs/tools.md"));
  std::istringstream guide(std::string(b.begin(), b.end()));
  std::string line;
  while (std::getline(guide, line) && line != "## objlink") {}
  while (std::getline(guide, line) && line != "| Option | Effect |") {}
  std::getline(guide, line); /* the rule under the heading */
  int rows = 0;
  while (std::getline(guide, line) && line.rfind("| `-", 0) == 0) {
    std::string name = line.substr(3, line.find_first_of(" `", 3) - 3);
    rows++;
    EXPECT_TRUE(quotesOption(leftOut, name)) << name << " is not in: " << leftOut;
  }
  EXPECT_EQ(rows, 7);
}

}  // namespace

}  // namespace driver_test
