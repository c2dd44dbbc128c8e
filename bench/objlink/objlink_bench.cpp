/*
** Link speed: objlink beside GNU ld and mold (one thread, no fork), all
** run as programs on inputs of the same shape: N objects, each with S
** functions and a data section of R 32-bit relocations (half to the next
** object's functions, half to archive symbols), plus an archive of M
** members of A symbols each, about half of which the objects pull in.
** A second set links one object against an archive of C members that
** depend on each other in a chain, listed deepest first in the archive's
** symbol table; its peer is mold alone, as GNU ld pulls one member per
** pass over the archive by design and so measures that choice, not the
** work.  A third set links X objects of Z sections each, every section
** of its own name, so the link's cost is in joining sections by name and
** placing them; its peer is mold.  Times are the processor time (user and system) of the linker
** processes; the shared table (bench/common) prints objlink's time over
** each peer's.
**
** Checked on every run: each linker pulls in the same archive members
** (objlink's link map against the symbols in the peers' outputs), and
** both linkers of the third set write one output section for each input
** section.
**
**   objlink_bench [--objects=N] [--chain=C] [--only-chain]
**                 [--sect-objects=X] [--sections=Z] [benchmark options]
** With OBJLINK_BENCH_KEEP set the generated inputs are left in place.
*/
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "coffbuild.h"
#include "ratio.h"

namespace fs = std::filesystem;

namespace {

int N = 200, S = 50, R = 100, M = 400, A = 25;
int C = 20000;
int X = 4, Z = 8000;

fs::path gDir;
std::string gObjlinkCmd, gLdCmd, gMoldCmd, gObjlinkChainCmd, gMoldChainCmd;
std::string gObjlinkSectCmd, gMoldSectCmd;

std::string fname(int i, int j) { return "f" + std::to_string(i) + "_" + std::to_string(j); }
std::string aname(int m, int k) { return "a" + std::to_string(m) + "_" + std::to_string(k); }

/* The r-th reference of object i. */
std::string target(int i, int r) {
  if (r % 2 == 0) return fname((i + 1) % N, (r / 2) % S);
  return aname((i * 7 + r) % (M / 2), r % A);
}

void writeText(const fs::path &p, const std::string &s) {
  std::ofstream f(p, std::ios::binary);
  f << s;
}

void writeBytes(const fs::path &p, const cb::Bytes &b) {
  std::ofstream f(p, std::ios::binary);
  f.write((const char *)b.data(), (std::streamsize)b.size());
}

cb::Bytes coffObject(int i) {
  cb::Object o;
  cb::Section text{".text", 0x20 | 4 << 16, cb::Bytes(8 * (size_t)S, 0)};
  cb::Section data{".data", 0x40 | 4 << 16, cb::Bytes(4 * (size_t)R, 0)};
  for (int j = 0; j < S; j++) o.syms.push_back(cb::func(fname(i, j), 1, 8 * (uint32_t)j));
  o.syms.push_back(cb::ext("d" + std::to_string(i), 2, 0));
  for (int r = 0; r < R; r++) {
    data.relocs.push_back({4 * (uint32_t)r, (uint32_t)o.syms.size(), 0x0002, 0});
    o.syms.push_back(cb::undef(target(i, r)));
  }
  o.sects = {text, data};
  return o.build();
}

cb::Bytes coffMember(int m) {
  cb::Object o;
  cb::Section data{".data", 0x40 | 4 << 16, cb::Bytes(4 * (size_t)A, 0)};
  for (int k = 0; k < A; k++) o.syms.push_back(cb::ext(aname(m, k), 1, 4 * (uint32_t)k));
  data.relocs.push_back({0, (uint32_t)o.syms.size(), 0x0002, 0});
  o.syms.push_back(cb::undef(fname(0, 0)));
  o.sects = {data};
  return o.build();
}

std::string elfObject(int i) {
  std::string s = "\t.text\n";
  for (int j = 0; j < S; j++) s += "\t.globl " + fname(i, j) + "\n" + fname(i, j) + ":\n\tret\n\t.skip 7\n";
  s += "\t.data\n\t.globl d" + std::to_string(i) + "\nd" + std::to_string(i) + ":\n";
  for (int r = 0; r < R; r++) s += "\t.long " + target(i, r) + "\n";
  return s;
}

std::string elfMember(int m) {
  std::string s = "\t.data\n";
  for (int k = 0; k < A; k++) s += "\t.globl " + aname(m, k) + "\n" + aname(m, k) + ":\n\t.long " + (k ? "0" : fname(0, 0)) + "\n";
  return s;
}

bool sh(const std::string &cmd) { return std::system(cmd.c_str()) == 0; }

/* Output of a command, or "" when it failed. */
std::string capture(const std::string &cmd) {
  std::string out;
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  return pclose(p) == 0 ? out : std::string();
}

size_t countOf(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

/* Data symbols named name defined in nm's listing: global (D), or local
** (d) as mold lists the symbols of an executable. */
size_t definedData(const std::string &nm, const std::string &name) {
  return countOf(nm, " D " + name) + countOf(nm, " d " + name);
}

/* The chain: member k defines c<k> and refers to c<k+1> (the last one to
** c00000); fixed-width names let the ELF members be made from one
** assembled template by replacing its two names. */
std::string cname(int k) {
  char b[16];
  snprintf(b, sizeof b, "c%05d", k);
  return b;
}

cb::Bytes coffChainMember(int k) {
  cb::Object o;
  cb::Section data{".data", 0x40 | 4 << 16, cb::Bytes(4, 0)};
  o.syms.push_back(cb::ext(cname(k), 1, 0));
  data.relocs.push_back({0, 1, 0x0002, 0});
  o.syms.push_back(cb::undef(cname((k + 1) % C)));
  o.sects = {data};
  return o.build();
}

bool replaceName(std::string &bytes, const std::string &from, const std::string &to) {
  size_t at = bytes.find(from + '\0');
  if (at == std::string::npos || bytes.find(from + '\0', at + 1) != std::string::npos) return false;
  bytes.replace(at, from.size(), to);
  return true;
}

bool generateChain() {
  fs::path coff = gDir / "chain-coff", elf = gDir / "chain-elf";
  fs::create_directories(coff);
  fs::create_directories(elf);
  /* Members deepest first, so the symbol table lists them that way. */
  cb::Archive ar;
  for (int k = C - 1; k >= 0; k--) ar.members.push_back({"m" + std::to_string(k) + ".o", coffChainMember(k), {cname(k)}});
  writeBytes(coff / "libchain.a", ar.build());
  cb::Object main;
  cb::Section text{".text", 0x20 | 4 << 16, cb::Bytes(8, 0)};
  cb::Section data{".data", 0x40 | 4 << 16, cb::Bytes(4, 0)};
  main.syms = {cb::func("_start", 1, 0), cb::undef(cname(0))};
  data.relocs.push_back({0, 1, 0x0002, 0});
  main.sects = {text, data};
  writeBytes(coff / "main.o", main.build());

  writeText(elf / "t.s", "\t.data\n\t.globl c99998\nc99998:\n\t.long c99999\n");
  writeText(elf / "main.s", "\t.text\n\t.globl _start\n_start:\n\tret\n\t.data\n\t.long " + cname(0) + "\n");
  if (!sh("cd " + elf.string() + " && as -o t.o t.s && as -o main.o main.s")) return false;
  std::ifstream in(elf / "t.o", std::ios::binary);
  std::string tmpl((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  /* The archive is written by the same builder as objlink's (its format
  ** is the one binutils writes); ar itself takes minutes over 20,000
  ** members. */
  cb::Archive elfAr;
  for (int k = C - 1; k >= 0; k--) {
    std::string b = tmpl;
    if (!replaceName(b, "c99998", cname(k)) || !replaceName(b, "c99999", cname((k + 1) % C))) return false;
    elfAr.members.push_back({"m" + std::to_string(k) + ".o", cb::Bytes(b.begin(), b.end()), {cname(k)}});
  }
  writeBytes(elf / "libchain.a", elfAr.build());

  gObjlinkChainCmd = "cd " + coff.string() + " && " + OBJLINK_PROGRAM + " -o out -e _start -L. main.o -lchain";
  gMoldChainCmd = "cd " + elf.string() + " && " + MOLD_PROGRAM + " --no-threads --no-fork -o out -e _start main.o -L. -lchain";
  /* Both links must pull in every member. */
  std::string m = capture("cd " + coff.string() + " && " + OBJLINK_PROGRAM + " -M -o out -e _start -L. main.o -lchain 2>&1");
  std::string t = capture(gMoldChainCmd + " && nm out");
  size_t ours = countOf(m, " need for c"), peer = definedData(t, "c");
  if (ours != (size_t)C || peer != (size_t)C) {
    fprintf(stderr, "check failed: chain links disagree: objlink linked %zu members, mold %zu of %d\n", ours, peer, C);
    return false;
  }
  gObjlinkChainCmd += " >/dev/null 2>&1";
  gMoldChainCmd += " >/dev/null 2>&1";
  return true;
}

/* Section k of object i: eight characters, the most a section header
** holds without a string table. */
std::string sname(int i, int k) {
  char b[32];
  snprintf(b, sizeof b, "z%02x%05d", i, k);
  return b;
}

/* The number of sections of a COFF output: the header's count. */
long coffSections(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  unsigned char h[4] = {};
  if (!in.read((char *)h, sizeof h)) return -1;
  return h[2] << 8 | h[3];
}

bool generateSections() {
  fs::path coff = gDir / "sect-coff", elf = gDir / "sect-elf";
  fs::create_directories(coff);
  fs::create_directories(elf);
  std::string objs;
  for (int i = 0; i < X; i++) {
    cb::Object o;
    std::string s;
    for (int k = 0; k < Z; k++) {
      o.sects.push_back(cb::Section{sname(i, k), 0x40 | 4 << 16, cb::Bytes(4, 0)});
      s += "\t.section " + sname(i, k) + ",\"a\"\n\t.long 0\n";
    }
    if (i == 0) {
      o.syms.push_back(cb::ext("_start", 1, 0));
      s += "\t.globl _start\n_start:\n";
    }
    writeBytes(coff / ("s" + std::to_string(i) + ".o"), o.build());
    writeText(elf / ("s" + std::to_string(i) + ".s"), s);
    objs += " s" + std::to_string(i) + ".o";
  }
  if (!sh("cd " + elf.string() + " && for f in s*.s; do as -o ${f%.s}.o $f || exit 1; done")) return false;
  gObjlinkSectCmd = "cd " + coff.string() + " && " + OBJLINK_PROGRAM + " -o out -e _start" + objs;
  gMoldSectCmd = "cd " + elf.string() + " && " + MOLD_PROGRAM + " --no-threads --no-fork -o out -e _start" + objs;
  /* One output section for each input section (objlink adds its comm). */
  long ours = sh(gObjlinkSectCmd) ? coffSections(coff / "out") - 1 : -1;
  long peer = -1;
  if (sh(gMoldSectCmd)) peer = (long)countOf(capture("readelf -S -W " + (elf / "out").string()), " z");
  if (ours != (long)X * Z || peer != (long)X * Z) {
    fprintf(stderr, "check failed: section links disagree: objlink wrote %ld sections, mold %ld of %d\n", ours, peer,
            X * Z);
    return false;
  }
  gObjlinkSectCmd += " >/dev/null 2>&1";
  gMoldSectCmd += " >/dev/null 2>&1";
  return true;
}

/* Processor time of the finished child processes, in seconds. */
double childCpu() {
  struct rusage ru;
  getrusage(RUSAGE_CHILDREN, &ru);
  return (double)ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + (double)ru.ru_stime.tv_sec +
         ru.ru_stime.tv_usec / 1e6;
}

/* One link per iteration, timed by the linker's own processor time. */
void runLinks(benchmark::State &st, const std::string &cmd, const char *what) {
  if (!BenchCheck(st, !cmd.empty(), "inputs not generated")) return;
  for (auto _ : st) {
    double before = childCpu();
    if (!BenchCheck(st, sh(cmd), what)) break;
    st.SetIterationTime(childCpu() - before);
  }
}

bool gOnlyChain = false;

/* The archive members an ELF link pulled in: each member's first symbol
** a<m>_0 defined in the output. */
size_t elfMembers(const std::string &linkCmd) {
  std::string t = capture(linkCmd + " && nm out");
  size_t n = 0;
  for (int m = 0; m < M; m++) n += definedData(t, aname(m, 0) + "\n");
  return n;
}

bool generate() {
  char tmpl[] = "/tmp/objlink-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return false;
  gDir = tmpl;
  if (gOnlyChain) return generateChain();
  if (!generateSections()) return false;
  fs::create_directories(gDir / "coff");
  fs::create_directories(gDir / "elf");
  cb::Archive ar;
  for (int m = 0; m < M; m++) {
    std::vector<std::string> defs;
    for (int k = 0; k < A; k++) defs.push_back(aname(m, k));
    ar.members.push_back({"m" + std::to_string(m) + ".o", coffMember(m), defs});
    writeText(gDir / "elf" / ("m" + std::to_string(m) + ".s"), elfMember(m));
  }
  writeBytes(gDir / "coff" / "libbench.a", ar.build());
  std::string objs;
  for (int i = 0; i < N; i++) {
    writeBytes(gDir / "coff" / ("o" + std::to_string(i) + ".o"), coffObject(i));
    writeText(gDir / "elf" / ("o" + std::to_string(i) + ".s"), elfObject(i));
    objs += " o" + std::to_string(i) + ".o";
  }
  std::string elf = (gDir / "elf").string();
  if (!sh("cd " + elf + " && for f in *.s; do as -o ${f%.s}.o $f || exit 1; done && ar rcs libbench.a m*.o"))
    return false;
  std::string coff = "cd " + (gDir / "coff").string() + " && " + OBJLINK_PROGRAM;
  std::string args = " -o out -e " + fname(0, 0) + objs + " -L. -lbench";
  gObjlinkCmd = coff + args;
  gLdCmd = "cd " + elf + " && ld" + args;
  gMoldCmd = "cd " + elf + " && " + MOLD_PROGRAM + " --no-threads --no-fork" + args;
  /* The same members pulled in by all three. */
  size_t ours = countOf(capture(coff + " -M" + args + " 2>&1"), " need for a");
  size_t ld = elfMembers(gLdCmd), mold = elfMembers(gMoldCmd);
  if (ours == 0 || ours != ld || ours != mold) {
    fprintf(stderr, "check failed: links disagree: objlink pulled %zu members, ld %zu, mold %zu\n", ours, ld, mold);
    return false;
  }
  gObjlinkCmd += " >/dev/null 2>&1";
  gLdCmd += " >/dev/null 2>&1";
  gMoldCmd += " >/dev/null 2>&1";
  return generateChain();
}

bool setUp(int argc, char **argv) {
  for (int i = 1; i < argc; i++) {
    if (std::string(argv[i]).rfind("--objects=", 0) == 0) N = std::atoi(argv[i] + 10);
    if (std::string(argv[i]).rfind("--chain=", 0) == 0) C = std::atoi(argv[i] + 8);
    if (std::string(argv[i]) == "--only-chain") gOnlyChain = true;
    if (std::string(argv[i]).rfind("--sect-objects=", 0) == 0) X = std::atoi(argv[i] + 15);
    if (std::string(argv[i]).rfind("--sections=", 0) == 0) Z = std::atoi(argv[i] + 11);
  }
  if (C < 2 || C > 99998) C = 20000;
  if (N < 2) N = 200;
  /* Object numbers take two hex digits of a name, section numbers five;
  ** an object holds at most 32767 sections, comm among them. */
  if (X < 1 || X > 255 || Z < 1 || Z > 99999 || (long)X * Z >= 32767) {
    X = 4;
    Z = 8000;
  }
  bool ok = generate();
  if (!ok) fprintf(stderr, "could not generate or link the inputs in %s\n", gDir.c_str());
  printf("inputs: %d objects x %d functions x %d relocations; archive of %d members x %d symbols\n", N, S, R, M, A);
  printf("sections: %d objects x %d sections, each named on its own\n", X, Z);
  printf("chain: one object and an archive of %d members, listed deepest first\n", C);
  return ok;
}

void tearDown() {
  if (gDir.empty()) return;
  if (getenv("OBJLINK_BENCH_KEEP"))
    printf("inputs kept in %s\n", gDir.c_str());
  else
    fs::remove_all(gDir);
}

void BM_objlink(benchmark::State &st) { runLinks(st, gObjlinkCmd, "objlink failed"); }
void BM_gnu_ld(benchmark::State &st) { runLinks(st, gLdCmd, "ld failed"); }
void BM_mold(benchmark::State &st) { runLinks(st, gMoldCmd, "mold failed"); }
void BM_objlink_sections(benchmark::State &st) { runLinks(st, gObjlinkSectCmd, "objlink failed"); }
void BM_mold_sections(benchmark::State &st) { runLinks(st, gMoldSectCmd, "mold failed"); }
void BM_objlink_chain(benchmark::State &st) { runLinks(st, gObjlinkChainCmd, "objlink failed"); }
void BM_mold_chain(benchmark::State &st) { runLinks(st, gMoldChainCmd, "mold failed"); }

}  // namespace

BENCH_SETUP(setUp, tearDown);
BENCHMARK(BM_objlink)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_gnu_ld)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_mold)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_objlink_sections)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_mold_sections)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_objlink_chain)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_mold_chain)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCH_RATIO("BM_objlink/manual_time", "BM_gnu_ld/manual_time");
BENCH_RATIO("BM_objlink/manual_time", "BM_mold/manual_time");
BENCH_RATIO("BM_objlink_sections/manual_time", "BM_mold_sections/manual_time");
BENCH_RATIO("BM_objlink_chain/manual_time", "BM_mold_chain/manual_time");
