/*
** Shared test support: capture of what a piece of code writes to a file
** descriptor (stdout, stderr, where the libraries' debug messages go),
** temporary folders that clean up after themselves, and a seeded random
** source whose seed is printed on failure so that a failure reproduces.
*/
#ifndef TESTSUPPORT_TESTSUPPORT_H
#define TESTSUPPORT_TESTSUPPORT_H

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace ts {

/* Redirects a file descriptor (1 = stdout, 2 = stderr) into a temporary
** file from construction until Stop() or destruction.  C stdio buffers are
** flushed on both edges, so printf output lands in the capture. */
class CaptureFd {
 public:
  explicit CaptureFd(int fd = 1);
  ~CaptureFd();
  CaptureFd(const CaptureFd &) = delete;
  CaptureFd &operator=(const CaptureFd &) = delete;
  /* Ends the capture (idempotent) and returns everything captured. */
  std::string Stop();
  /* What has been captured so far, without ending the capture. */
  std::string Peek();

 private:
  int fd_;
  int saved_ = -1;
  int file_ = -1;
  std::string result_;
};

/* A fresh folder under the system's temporary folder, removed with all its
** contents on destruction. */
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::filesystem::path &path() const { return path_; }
  std::filesystem::path operator/(const std::string &name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

/* Seeded random source.  The seed comes from KIT_SEED when set, otherwise
** from the given default; it is recorded as a scoped trace so that every
** failing assertion names it. */
class Random {
 public:
  explicit Random(uint64_t default_seed = 12345);
  uint64_t seed() const { return seed_; }
  uint32_t U32() { return (uint32_t)gen_(); }
  uint64_t U64() { return gen_(); }
  int32_t I32() { return (int32_t)U32(); }
  /* Uniform in [lo, hi], both inclusive. */
  int64_t Range(int64_t lo, int64_t hi);
  double Real(double lo, double hi);
  bool Bool() { return (gen_() & 1) != 0; }
  std::mt19937_64 &engine() { return gen_; }

 private:
  uint64_t seed_;
  std::mt19937_64 gen_;
};

/* File helpers for fixtures. */
std::vector<uint8_t> ReadFile(const std::filesystem::path &p);
/* A text file with every run of white space made one space, so that a quoted
** line reads the same wherever the page wrapped it. */
std::string ReadFlatText(const std::filesystem::path &p);
void WriteFile(const std::filesystem::path &p, const std::vector<uint8_t> &bytes);
void WriteFile(const std::filesystem::path &p, const std::string &text);

/* Runs a command line through the shell with stdout and stderr merged into
** the returned text; *status receives the exit status (or -1). */
std::string RunCommand(const std::string &cmd, int *status);

/* The folder where the seed writer of a fuzz target, the test case
** FuzzSeeds.<target>, puts its inputs: $KIT_FUZZ_SEED_DIR/<target>, created
** on demand.  Empty when KIT_FUZZ_SEED_DIR is unset; the case then skips:
**   auto dir = ts::FuzzSeedDir("ztx");
**   if (dir.empty()) GTEST_SKIP() << "KIT_FUZZ_SEED_DIR is unset"; */
std::filesystem::path FuzzSeedDir(const std::string &target);

/* Path of a built program, `relpath` under the build tree's root: the
** folder KIT_BINARY_DIR names when set (ctest sets it; an empty value is
** taken as unset), else the build tree the running test program lies
** in, wherever it was started from.  Every test that starts a program of
** the kit finds it here. */
std::filesystem::path BuiltProgram(const std::string &relpath);

/* The big-endian 32-bit word at `at` of `b`; std::out_of_range past the end. */
uint32_t Be32At(const std::vector<uint8_t> &b, size_t at);

/* A mutant for the fuzz tests: one of the seeds with one to four random
** edits (a byte set, a bit flipped, a cut, a byte inserted, bytes erased,
** a seed appended).  With words, an edit may also overwrite a 32-bit word
** with 0, -1, a sign bit, a small or a random number, the values that
** break offsets and counts; without, the sequence for a given generator
** state stays what it always was. */
std::string MutateSeed(Random &rng, const std::vector<std::string> &seeds, bool words = false);

/* What a tool's main-like entry returned and wrote. */
struct MainResult {
  int status = 0;
  std::string out, err;
};

/* Calls `entry` with argv = {name, args...} while capturing stdout and
** stderr, so a tool's command line is tested without a child process.
** Each call is a run of its own: the inputs earlier calls read are
** forgotten first (platform/inputs.h). */
MainResult CallMain(const std::string &name, const std::vector<std::string> &args,
                    const std::function<int(int, char **)> &entry);

/* A read-only stream holding `text`, standing in for standard input (a
** prompt's answers); closed on destruction. */
class InputStream {
 public:
  explicit InputStream(const std::string &text);
  ~InputStream();
  InputStream(const InputStream &) = delete;
  InputStream &operator=(const InputStream &) = delete;
  FILE *fp() const { return fp_; }

 private:
  FILE *fp_;
};

/* Sets an environment variable (nil unsets it) until destruction, then puts
** the old value back. */
class ScopedEnv {
 public:
  ScopedEnv(const char *name, const char *value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv &) = delete;
  ScopedEnv &operator=(const ScopedEnv &) = delete;

 private:
  std::string name_, old_;
  bool had_ = false;
};

/* Makes `dir` the current folder until destruction. */
class InDir {
 public:
  explicit InDir(const std::filesystem::path &dir);
  ~InDir();
  InDir(const InDir &) = delete;
  InDir &operator=(const InDir &) = delete;

 private:
  std::filesystem::path old_;
};

}  // namespace ts

#endif
