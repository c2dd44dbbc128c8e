/*
** Packing speed: WriteDataFile over 10 000 generated files of about 1 GiB
** in all, beside `cat` of the same files into one file, the I/O limit of
** the job.  Both produce the same bytes: the list's entries are not
** aligned and the data file has no directory, so the data file is cat's
** output followed by zeros up to the next 2048-byte block; this is checked
** once before timing.
**
** Processor time (user + system) is what is compared: the writer's is
** this process's, cat's is the child's, taken from wait4.  Both are
** reported as manual time for the shared ratio table.  The files are made
** under /tmp on first use and removed when the program ends; set
** SECTORPACK_BENCH_FILES to use fewer files.
*/
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "mfc/app.h"
#include "ratio.h"
#include "sectorpack/datafile.h"
#include "window/headless.h"

extern char **environ;

namespace fs = std::filesystem;

namespace {

constexpr int64_t kTotalBytes = (int64_t)1 << 30;

struct Inputs {
  fs::path dir;
  std::vector<std::string> names;
  std::vector<int32_t> sizes;
  bool ok = false;

  ~Inputs() {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
};

bool WriteAll(int fd, const char *p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w <= 0) return false;
    p += w;
    n -= (size_t)w;
  }
  return true;
}

/* Seeded sizes averaging 1 GiB / count, contents a cheap varying pattern. */
Inputs &Generated() {
  static Inputs in;
  static bool made = false;
  if (made) return in;
  made = true;
  int count = 10000;
  if (const char *e = std::getenv("SECTORPACK_BENCH_FILES")) count = std::max(1, std::atoi(e));
  char tmpl[] = "/tmp/sectorpack-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return in;
  in.dir = tmpl;
  std::mt19937_64 rnd(20010808);
  int64_t avg = kTotalBytes / count;
  std::vector<char> buf((size_t)(2 * avg + 1));
  for (size_t i = 0; i < buf.size(); i++) buf[i] = (char)(i * 131 + (i >> 9));
  for (int i = 0; i < count; i++) {
    int32_t size = (int32_t)(rnd() % (uint64_t)(2 * avg) + 1);
    std::string name = (in.dir / ("f" + std::to_string(i) + ".bin")).string();
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    buf[(size_t)i % buf.size()] ^= 0x5A;
    if (fd < 0 || !WriteAll(fd, buf.data(), (size_t)size)) return in;
    close(fd);
    in.names.push_back(name);
    in.sizes.push_back(size);
  }
  in.ok = true;
  return in;
}

double ProcessCpu() {
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return (double)ru.ru_utime.tv_sec + ru.ru_utime.tv_usec * 1e-6 + (double)ru.ru_stime.tv_sec +
         ru.ru_stime.tv_usec * 1e-6;
}

/* Runs cat over the inputs into out; the child's processor time, or -1. */
double RunCat(const Inputs &in, const std::string &out) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char *> argv;
  argv.push_back(const_cast<char *>("cat"));
  for (const std::string &n : in.names) argv.push_back(const_cast<char *>(n.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawnp(&pid, "cat", &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  struct rusage ru;
  if (wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return (double)ru.ru_utime.tv_sec + ru.ru_utime.tv_usec * 1e-6 + (double)ru.ru_stime.tv_sec +
         ru.ru_stime.tv_usec * 1e-6;
}

sp::CFileList ListOf(const Inputs &in) {
  sp::CFileList l;
  for (size_t i = 0; i < in.names.size(); i++) l.AddEntry(in.names[i], 0, 0, in.sizes[i]);
  return l;
}

/* The data file must be cat's output and then zeros only. */
bool SameBytes(const std::string &ours, const std::string &theirs) {
  FILE *a = std::fopen(ours.c_str(), "rb"), *b = std::fopen(theirs.c_str(), "rb");
  bool same = a && b;
  std::vector<char> x(1 << 20), y(1 << 20);
  while (same) {
    size_t nb = std::fread(y.data(), 1, y.size(), b);
    size_t na = std::fread(x.data(), 1, nb ? nb : x.size(), a);
    if (nb == 0) {
      for (size_t i = 0; i < na; i++) same = same && x[i] == 0;
      if (na == 0) break;
      continue;
    }
    same = na == nb && std::memcmp(x.data(), y.data(), na) == 0;
  }
  if (a) std::fclose(a);
  if (b) std::fclose(b);
  return same;
}

bool Checked() {
  static int state = -1;
  if (state >= 0) return state == 1;
  Inputs &in = Generated();
  state = 0;
  if (!in.ok) return false;
  wnd::HeadlessBackend backend;
  mfc::MemoryProfile profile;
  mfc::ScopedApp app(&backend, &profile, "Sectorpack");
  sp::CFileList list = ListOf(in);
  std::string ours = (in.dir / "check.dat").string(), theirs = (in.dir / "check.cat").string();
  bool ok = sp::WriteDataFile(list, ours, 2048, false, true) == 1 && RunCat(in, theirs) >= 0 &&
            SameBytes(ours, theirs);
  fs::remove(ours);
  fs::remove(ours + ".log");
  fs::remove(theirs);
  if (!ok) std::fprintf(stderr, "the data file and cat's output differ\n");
  state = ok ? 1 : 0;
  return ok;
}

void BM_WriteDataFile(benchmark::State &st) {
  if (!Checked()) {
    st.SkipWithError("inputs or check failed");
    return;
  }
  Inputs &in = Generated();
  wnd::HeadlessBackend backend;
  mfc::MemoryProfile profile;
  mfc::ScopedApp app(&backend, &profile, "Sectorpack");
  sp::CFileList list = ListOf(in);
  std::string out = (in.dir / "out.dat").string();
  for (auto _ : st) {
    fs::remove(out);
    double t0 = ProcessCpu();
    int32_t r = sp::WriteDataFile(list, out, 2048, false, true);
    double t = ProcessCpu() - t0;
    if (r != 1) {
      st.SkipWithError("WriteDataFile failed");
      break;
    }
    st.SetIterationTime(t);
  }
  fs::remove(out);
  fs::remove(out + ".log");
  st.SetBytesProcessed(st.iterations() * list.PaddedSize(2048));
}

void BM_Cat(benchmark::State &st) {
  if (!Checked()) {
    st.SkipWithError("inputs or check failed");
    return;
  }
  Inputs &in = Generated();
  std::string out = (in.dir / "out.cat").string();
  int64_t bytes = 0;
  for (int32_t s : in.sizes) bytes += s;
  for (auto _ : st) {
    fs::remove(out);
    double t = RunCat(in, out);
    if (t < 0) {
      st.SkipWithError("cat failed");
      break;
    }
    st.SetIterationTime(t);
  }
  fs::remove(out);
  st.SetBytesProcessed(st.iterations() * bytes);
}

BENCHMARK(BM_WriteDataFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Cat)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCH_RATIO("BM_WriteDataFile/iterations:3/manual_time", "BM_Cat/iterations:3/manual_time");

}  // namespace
