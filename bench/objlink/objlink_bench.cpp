/*
** Link speed: objlink beside GNU ld, both run as programs on inputs of the
** same shape: N objects, each with S functions and a data section of R
** 32-bit relocations (half to the next object's functions, half to
** archive symbols), plus an archive of M members of A symbols each, about
** half of which the objects pull in.  Prints objlink's time over ld's.
**
**   objlink_bench [--objects=N] [benchmark options]
** With OBJLINK_BENCH_KEEP set the generated inputs are left in place.
*/
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "coffbuild.h"

namespace fs = std::filesystem;

namespace {

int N = 200, S = 50, R = 100, M = 400, A = 25;

fs::path gDir;
std::string gObjlinkCmd, gLdCmd;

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

bool generate() {
  char tmpl[] = "/tmp/objlink-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return false;
  gDir = tmpl;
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
  gObjlinkCmd = "cd " + (gDir / "coff").string() + " && " + OBJLINK_PROGRAM + " -o out -e " + fname(0, 0) + objs +
                " -L. -lbench >/dev/null 2>&1";
  gLdCmd = "cd " + elf + " && ld -o out -e " + fname(0, 0) + objs + " -L. -lbench >/dev/null 2>&1";
  return sh(gObjlinkCmd) && sh(gLdCmd);
}

void BM_objlink(benchmark::State &st) {
  for (auto _ : st)
    if (!sh(gObjlinkCmd)) st.SkipWithError("objlink failed");
}

void BM_gnu_ld(benchmark::State &st) {
  for (auto _ : st)
    if (!sh(gLdCmd)) st.SkipWithError("ld failed");
}

BENCHMARK(BM_objlink)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_gnu_ld)->Unit(benchmark::kMillisecond)->UseRealTime();

/* Keeps the real time of each benchmark so the ratio can be printed. */
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  double objlink = 0, ld = 0;
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs) {
      if (r.run_type != Run::RT_Iteration) continue;
      double t = r.GetAdjustedRealTime();
      if (r.benchmark_name().rfind("BM_objlink", 0) == 0) objlink = t;
      if (r.benchmark_name().rfind("BM_gnu_ld", 0) == 0) ld = t;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char **argv) {
  for (int i = 1; i < argc; i++)
    if (std::string(argv[i]).rfind("--objects=", 0) == 0) N = std::atoi(argv[i] + 10);
  benchmark::Initialize(&argc, argv);
  if (!generate()) {
    fprintf(stderr, "could not generate the inputs in %s\n", gDir.c_str());
    return 1;
  }
  printf("inputs: %d objects x %d functions x %d relocations; archive of %d members x %d symbols\n", N, S, R, M, A);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  if (rep.ld > 0) printf("objlink / GNU ld time ratio: %.3f (target <= 1.0)\n", rep.objlink / rep.ld);
  if (getenv("OBJLINK_BENCH_KEEP")) printf("inputs kept in %s\n", gDir.c_str());
  else fs::remove_all(gDir);
  benchmark::Shutdown();
  return 0;
}
