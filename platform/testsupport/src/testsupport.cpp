/*
 * Helpers for tests: capturing a file descriptor's output, temporary folders, a seeded random
 * source, file and command I/O, finding built programs, mutating fuzz seeds and calling a
 * main-style entry point. CallMain combines two CaptureFd objects, one on each of descriptors 2
 * and 1, with rf_ForgetInputs, so that each call's output and inputs are its own. MutateSeed draws
 * all of its choices from a Random, so a seed set through KIT_SEED repeats the same edits.
 * CaptureFd, TempDir, InputStream, ScopedEnv and InDir each undo their change in their destructor.
 */
#include "testsupport/testsupport.h"

#include "platform/byteorder.h"
#include "platform/inputs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace ts {

// Flushing every stdio stream first sends text buffered before the capture to the old target
// rather than the file. The file is unlinked at once, so it vanishes when closed, and saved_ keeps
// the original descriptor for Stop to put back.
CaptureFd::CaptureFd(int fd) : fd_(fd) {
  fflush(nullptr);
  char name[] = "/tmp/kitcapXXXXXX";
  file_ = mkstemp(name);
  if (file_ < 0) throw std::runtime_error("capture: mkstemp failed");
  unlink(name);
  saved_ = dup(fd_);
  dup2(file_, fd_);
}

CaptureFd::~CaptureFd() { Stop(); }

// pread reads from offset 0 without moving the offset that fd_ shares with file_ through dup2, so
// later writes still append. After Stop this returns the stored text; a short read gives an empty
// string.
std::string CaptureFd::Peek() {
  if (saved_ < 0) return result_;
  fflush(nullptr);
  std::string out;
  off_t end = lseek(file_, 0, SEEK_END);
  out.resize((size_t)end);
  if (end > 0 && pread(file_, out.data(), (size_t)end, 0) != end) out.clear();
  return out;
}

// The text is read before fd_ is restored, and saved_ set to -1 makes later calls, the
// destructor's included, return result_ unchanged.
std::string CaptureFd::Stop() {
  if (saved_ < 0) return result_;
  result_ = Peek();
  dup2(saved_, fd_);
  close(saved_);
  close(file_);
  saved_ = file_ = -1;
  return result_;
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "kittestXXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

// Base 0 accepts "0x10" or "020" as well as decimal; text that does not parse gives seed 0.
static uint64_t SeedFromEnv(uint64_t def) {
  const char *s = getenv("KIT_SEED");
  return s ? strtoull(s, nullptr, 0) : def;
}

Random::Random(uint64_t default_seed) : seed_(SeedFromEnv(default_seed)), gen_(seed_) {
  // Not a ScopedTrace: its lifetime would be tied to this object, which may
  // outlive the test scope; record the seed as a test property instead.
  if (::testing::UnitTest::GetInstance()->current_test_info())
    ::testing::Test::RecordProperty("seed", std::to_string(seed_));
}

// Both ends are included, so lo must not exceed hi.
int64_t Random::Range(int64_t lo, int64_t hi) {
  std::uniform_int_distribution<int64_t> d(lo, hi);
  return d(gen_);
}

double Random::Real(double lo, double hi) {
  std::uniform_real_distribution<double> d(lo, hi);
  return d(gen_);
}

// A file that cannot be opened gives an empty vector; the gcount test keeps the last, partial
// block, whose read reports failure.
std::vector<uint8_t> ReadFile(const std::filesystem::path &p) {
  /* Read in blocks, not a character at a time: a page's picture is tens
  ** of megabytes. */
  std::ifstream in(p, std::ios::binary);
  std::vector<uint8_t> out;
  char buf[1 << 16];
  const auto *bytes = reinterpret_cast<const uint8_t *>(buf);
  while (in.read(buf, sizeof buf) || in.gcount() > 0) out.insert(out.end(), bytes, bytes + in.gcount());
  return out;
}

// Each run of spaces, tabs and newlines becomes one space and leading ones are dropped: "\n
// a\t\tb\n" gives "a b ", its trailing run leaving one space.
std::string ReadFlatText(const std::filesystem::path &p) {
  std::string text;
  for (uint8_t c : ReadFile(p)) {
    bool space = c == ' ' || c == '\n' || c == '\t';
    if (!space) text += (char)c;
    else if (!text.empty() && text.back() != ' ') text += ' ';
  }
  return text;
}

void WriteFile(const std::filesystem::path &p, const std::vector<uint8_t> &bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write((const char *)bytes.data(), (std::streamsize)bytes.size());
}

void WriteFile(const std::filesystem::path &p, const std::string &text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// The command's stderr is merged into the returned text; status is -1 when popen fails or the
// command did not exit normally.
std::string RunCommand(const std::string &cmd, int *status) {
  std::string full = cmd + " 2>&1";
  FILE *f = popen(full.c_str(), "r");
  if (!f) {
    if (status) *status = -1;
    return "";
  }
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  int rc = pclose(f);
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

// An empty path means the variable is unset or empty; otherwise root/target is created, and that
// call throws if it cannot be.
std::filesystem::path FuzzSeedDir(const std::string &target) {
  const char *root = getenv("KIT_FUZZ_SEED_DIR");
  if (!root || !*root) return {};
  std::filesystem::path dir = std::filesystem::path(root) / target;
  std::filesystem::create_directories(dir);
  return dir;
}

namespace {

/* The build tree holding the running test program: the nearest folder
** above it with a CMakeCache.txt.  Found from the program's own place, so
** the current folder it was started from does not matter.  Empty when the
** program lies in no build tree. */
std::filesystem::path BuildTreeOfSelf() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  // The test against parent_path stops the climb at the filesystem root, whose parent is itself.
  for (std::filesystem::path dir = exe.parent_path(); !dir.empty(); dir = dir.parent_path()) {
    if (std::filesystem::exists(dir / "CMakeCache.txt", ec)) return dir;
    if (dir == dir.parent_path()) break;
  }
  return {};
}

}  // namespace

// KIT_BINARY_DIR wins; otherwise the build tree is looked up once per process, and "." is used
// when there is none.
std::filesystem::path BuiltProgram(const std::string &relpath) {
  const char *dir = getenv("KIT_BINARY_DIR");
  if (dir && *dir) return std::filesystem::path(dir) / relpath;
  static const std::filesystem::path root = BuildTreeOfSelf();
  return (root.empty() ? std::filesystem::path(".") : root) / relpath;
}

uint32_t Be32At(const std::vector<uint8_t> &b, size_t at) {
  // Written as a subtraction so that at + 4 cannot overflow: size 6, at 3 leaves 3 bytes and
  // throws; at 2 passes.
  if (at > b.size() || b.size() - at < 4) throw std::out_of_range("Be32At past the end");
  return bo_get_be32(b.data() + at);
}

// seeds must not be empty; one is picked, then 1 to 4 edits apply, stopping early once the string
// is empty. Edit 6, a 32-bit word, is drawn only when words is set.
std::string MutateSeed(Random &rng, const std::vector<std::string> &seeds, bool words) {
  std::string b = seeds[rng.Range(0, (int64_t)seeds.size() - 1)];
  int edits = (int)rng.Range(1, 4);
  for (int e = 0; e < edits && !b.empty(); e++) {
    size_t at = (size_t)rng.Range(0, (int64_t)b.size() - 1);
    switch (rng.Range(0, words ? 6 : 5)) {
      case 0: b[at] = (char)rng.Range(0, 255); break;
      case 1: b[at] ^= (char)(1 << rng.Range(0, 7)); break;
      case 2: b.resize(at); break;
      case 3: b.insert(at, 1, (char)rng.Range(0, 8)); break;
      case 4: b.erase(at, (size_t)rng.Range(1, 4)); break;
      case 5: b += seeds[rng.Range(0, (int64_t)seeds.size() - 1)]; break;
      default: {
        static const uint32_t kWords[] = {0, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFF8u, 1, 16};
        uint32_t v = rng.Bool() ? kWords[rng.Range(0, 6)] : rng.U32();
        if (b.size() < 4) break;
        // Pulls the word back inside: size 10, at 8 becomes 6.
        if (at > b.size() - 4) at = b.size() - 4;
        bo_put_be32((uint8_t *)&b[at], v);
        break;
      }
    }
  }
  return b;
}

MainResult CallMain(const std::string &name, const std::vector<std::string> &args,
                    const std::function<int(int, char **)> &entry) {
  std::vector<std::string> words = {name};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char *> argv;
  // argv points into words, which live until the call returns; the list ends with a null pointer
  // as main expects.
  for (std::string &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  MainResult r;
  /* Each call is a run of its own, with inputs of its own. */
  rf_ForgetInputs();
  // Descriptor 2 is captured first and released last, the reverse order restoring each original.
  CaptureFd err(2);
  CaptureFd out(1);
  r.status = entry((int)words.size(), argv.data());
  r.out = out.Stop();
  r.err = err.Stop();
  return r;
}

// fputs writes text only up to its first NUL byte; the rewind makes reading start at the
// beginning.
InputStream::InputStream(const std::string &text) : fp_(tmpfile()) {
  if (!fp_) throw std::runtime_error("tmpfile failed");
  fputs(text.c_str(), fp_);
  rewind(fp_);
}

InputStream::~InputStream() { fclose(fp_); }

// A null value unsets the variable; the destructor restores the old value, or removes the variable
// if it had none.
ScopedEnv::ScopedEnv(const char *name, const char *value) : name_(name) {
  if (const char *old = std::getenv(name)) old_ = old, had_ = true;
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (had_)
    setenv(name_.c_str(), old_.c_str(), 1);
  else
    unsetenv(name_.c_str());
}

// The constructor throws if dir cannot be entered; the destructor ignores a failure to return.
InDir::InDir(const std::filesystem::path &dir) : old_(std::filesystem::current_path()) {
  std::filesystem::current_path(dir);
}

InDir::~InDir() {
  std::error_code ec;
  std::filesystem::current_path(old_, ec);
}

}  // namespace ts
