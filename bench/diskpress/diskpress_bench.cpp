/*
** Deflate speed: diskpress -q -z over a generated tree of text and random
** files, beside `pigz -p 1 -9 -z -c` over the same files (each file its
** own zlib stream, as diskpress stores them).  Both are bound by the same
** level-9 deflate; the ratio shows what diskpress adds around it.
**
** Both run as child processes; their processor time (user + system, from
** wait4) is reported through the child-CPU counter of the ratio table.
** Before timing, both outputs are decoded and checked against the files.
*/
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/byteorder.h"
#include "ratio.h"

extern char **environ;

namespace {

namespace fs = std::filesystem;

const int kFiles = 48;
fs::path gDir;
std::vector<std::string> gNames;                 /* relative to gDir/tree, sorted */
std::vector<std::vector<uint8_t>> gContents;

std::vector<uint8_t> readAll(const fs::path &p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

/* Runs argv with stdout to `out` (or /dev/null); returns the child's
** processor time in seconds, or -1 when it failed. */
double runChild(const std::vector<std::string> &args, const std::string &out) {
  std::vector<char *> argv;
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.empty() ? "/dev/null" : out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  struct rusage ru;
  if (wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return (double)ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + (double)ru.ru_stime.tv_sec +
         ru.ru_stime.tv_usec / 1e6;
}

std::vector<std::string> diskpressArgs() {
  return {DISKPRESS_PROGRAM, "-q", "-z", "-o", (gDir / "img.dat").string(), (gDir / "tree").string()};
}

std::vector<std::string> pigzArgs() {
  std::vector<std::string> a = {"pigz", "-p", "1", "-9", "-z", "-c"};
  for (const std::string &n : gNames) a.push_back((gDir / "tree" / n).string());
  return a;
}

void generate() {
  char tmpl[] = "/tmp/diskpress-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return;
  gDir = tmpl;
  fs::create_directories(gDir / "tree" / "text");
  fs::create_directories(gDir / "tree" / "data");
  std::mt19937 rng(2026);
  static const char *words[] = {"page", "widget", "frame", "script", "the", "of", "select", "image",
                                "text", "style", "timer", "event", "value", "colour", "table", "font"};
  for (int i = 0; i < kFiles; i++) {
    size_t size = 8192 + rng() % (256 * 1024);
    std::vector<uint8_t> b;
    b.reserve(size);
    bool text = i % 3 != 2;
    while (b.size() < size) {
      if (text) {
        const char *w = words[rng() % 16];
        b.insert(b.end(), w, w + strlen(w));
        b.push_back(rng() % 9 == 0 ? '\n' : ' ');
      } else {
        b.push_back((uint8_t)rng());
      }
    }
    b.resize(size);
    std::string name = std::string(text ? "text/t" : "data/d") + std::to_string(100 + i);
    std::ofstream(gDir / "tree" / name, std::ios::binary).write((const char *)b.data(), (std::streamsize)b.size());
  }
  for (auto &e : fs::recursive_directory_iterator(gDir / "tree"))
    if (e.is_regular_file()) gNames.push_back(fs::relative(e.path(), gDir / "tree").string());
  std::sort(gNames.begin(), gNames.end());
  for (const std::string &n : gNames) gContents.push_back(readAll(gDir / "tree" / n));
}

uint32_t be32(const std::vector<uint8_t> &b, size_t at) { return bo_get_be32(&b.at(at + 3) - 3); }

/* Inflates one zlib stream at `at`; its end goes to *end. */
bool inflateOne(const std::vector<uint8_t> &in, size_t at, size_t *end, std::vector<uint8_t> *out) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return false;
  zs.next_in = const_cast<Bytef *>(in.data() + at);
  zs.avail_in = (uInt)(in.size() - at);
  uint8_t buf[65536];
  int rc;
  do {
    zs.next_out = buf;
    zs.avail_out = sizeof buf;
    rc = inflate(&zs, Z_NO_FLUSH);
    out->insert(out->end(), buf, buf + (sizeof buf - zs.avail_out));
  } while (rc == Z_OK);
  *end = at + zs.total_in;
  inflateEnd(&zs);
  return rc == Z_STREAM_END;
}

/* Both outputs decode to the files; false after a message. */
bool checkAgree() {
  if (runChild(diskpressArgs(), "") < 0 || runChild(pigzArgs(), (gDir / "pigz.out").string()) < 0) {
    fprintf(stderr, "a program failed\n");
    return false;
  }
  std::vector<uint8_t> img = readAll(gDir / "img.dat"), pz = readAll(gDir / "pigz.out");
  size_t at = 12 + 12; /* records after _main_ */
  size_t pos = 0;
  for (size_t i = 0; i < gNames.size(); i++, at += 12) {
    std::string name((const char *)&img[be32(img, at)]);
    uint32_t off = be32(img, at + 4), sw = be32(img, at + 8);
    std::vector<uint8_t> ours;
    size_t end;
    if (sw & 0x80000000u) {
      if (!inflateOne(img, off + 4, &end, &ours)) return false;
    } else {
      ours.assign(img.begin() + off, img.begin() + off + (sw & 0x7FFFFFFF));
    }
    std::vector<uint8_t> peer;
    if (!inflateOne(pz, pos, &pos, &peer)) return false;
    if (name != gNames[i] || ours != gContents[i] || peer != gContents[i]) {
      fprintf(stderr, "outputs disagree on %s\n", gNames[i].c_str());
      return false;
    }
  }
  return pos == pz.size();
}

void timeChild(benchmark::State &st, const std::vector<std::string> &args, const std::string &out) {
  double cpu = 0;
  for (auto _ : st) {
    double t = runChild(args, out);
    if (t < 0) {
      st.SkipWithError("the program failed");
      return;
    }
    cpu += t;
  }
  st.counters[BENCH_CHILD_CPU] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}

void BM_diskpress_z(benchmark::State &st) { timeChild(st, diskpressArgs(), ""); }
void BM_pigz_p1_9_z(benchmark::State &st) { timeChild(st, pigzArgs(), (gDir / "pigz.out").string()); }

BENCHMARK(BM_diskpress_z)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_pigz_p1_9_z)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCH_RATIO("BM_diskpress_z/iterations:20", "BM_pigz_p1_9_z/iterations:20");

/* Inputs are made and checked before main runs the benchmarks. */
struct Setup {
  Setup() {
    generate();
    if (gDir.empty() || !checkAgree()) {
      fprintf(stderr, "diskpress_bench: inputs could not be made or the outputs disagree\n");
      std::exit(1);
    }
    printf("inputs: %zu files (two thirds text, one third random) in %s\n", gNames.size(), gDir.c_str());
  }
  ~Setup() {
    if (!gDir.empty() && !getenv("DISKPRESS_BENCH_KEEP")) fs::remove_all(gDir);
  }
} gSetup;

}  // namespace
