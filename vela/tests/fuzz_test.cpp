// Seeded random runs over the scanner and compiler: token soup, mutated
// programs and raw bytes must give code or an error, never a crash (the
// sanitizer build checks memory), and all code they give must be well formed.
// KIT_SEED picks another seed; vela/fuzz holds the libFuzzer target.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/testsupport.h"
#include "velac_fuzzone.h"
#include "velac_testutil.h"

namespace fuzz_test {

namespace {

const char *const kVocabulary[] = {
    "function", "local", "if", "else", "while", "return", "for", "break", "continue", "do", "switch",
    "case", "default", "nil", "define", "super", "new", "try", "catch", "finally", "throw", "true",
    "false", "this", "_next", "a", "b", "x", "Object", "0", "1", "42", "0x7F", "017", "1.5", ".5", "1e9",
    "2147483648", "'c'", "'\\n'", "\"s\"", "\"\\u20AC\"", "(", ")", "[", "]", "{", "}", ";", ",", ":", "?",
    ".", "..", "\\", "=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>=", "||", "&&", "|",
    "^", "&", "==", "!=", "<", "<=", ">", ">=", "<<", ">>", "+", "-", "*", "/", "%", "!", "~", "++", "--",
    "//", "/*", "*/", "\n"};
const int kWords = (int)(sizeof kVocabulary / sizeof kVocabulary[0]);

const char *const kPrograms[] = {
    "define f(a, b = 2, c) { local s = a + b; return s * c; }",
    "define Point.add(p) { return new Point(this.x + p.x, this.y + p.y); }",
    "for (i = 0; i < 10; i++) { if (i % 2) continue; else x += i; }",
    "while (x) { local a; switch (y) { case 1: continue; case \\s: break; default: a = 1; } }",
    "do { x--; } while (x > 0);",
    "v = \\[1, \"two\", 3.0, \\sym, \\[]]; o = \\{Point x: 1, y: 2};",
    "try { x = 1; } catch (e) { x = 2; } finally { y = 3; }",
    "f = function(r..) { return r; }; g = function \"g\" () { super.m(); };",
    "a = b ? c : d = e, f; x.y[z] <<= 2; -(-x); !a || b && ~c;",
    "{ local a = 1, b = a; local c; { local d = c; return d; } }",
};

// Runs every input of the batch through one compiler; returns the number
// of statements that compiled (and passed the checks).
int RunBatch(const std::vector<std::string> &inputs) {
  std::unique_ptr<VelaCompiler, void (*)(VelaCompiler *)> c(VelaNewCompilerCore(nullptr, 4096, 256),
                                                            VelaFreeCompilerCore);
  int compiled = 0;
  for (const auto &s : inputs) compiled += velafuzz::CompileBytes(c.get(), (const uint8_t *)s.data(), s.size());
  return compiled;
}

TEST(Fuzz, TokenSoup) {
  ts::Random rng(61);
  std::vector<std::string> inputs;
  for (int i = 0; i < 3000; i++) {
    std::string s;
    int n = (int)rng.Range(0, 80);
    for (int k = 0; k < n; k++) {
      s += kVocabulary[rng.Range(0, kWords - 1)];
      s += rng.Range(0, 3) ? " " : "";
    }
    inputs.push_back(s);
  }
  EXPECT_GT(RunBatch(inputs), 20);  // some soup is valid code
}

TEST(Fuzz, MutatedPrograms) {
  ts::Random rng(62);
  std::vector<std::string> inputs;
  for (int i = 0; i < 3000; i++) {
    std::string s = kPrograms[rng.Range(0, 9)];
    int edits = (int)rng.Range(1, 6);
    for (int e = 0; e < edits && !s.empty(); e++) {
      size_t at = (size_t)rng.Range(0, (int64_t)s.size() - 1);
      switch (rng.Range(0, 4)) {
        case 0: s[at] = (char)rng.Range(0, 255); break;
        case 1: s.erase(at, (size_t)rng.Range(1, 8)); break;
        case 2: s.insert(at, kVocabulary[rng.Range(0, kWords - 1)]); break;
        case 3: s.insert(at, s.substr(at, (size_t)rng.Range(1, 40))); break;
        default: s.insert(at, std::string((size_t)rng.Range(1, 300), "({[\\\"'"[rng.Range(0, 5)])); break;
      }
    }
    inputs.push_back(s);
  }
  EXPECT_GT(RunBatch(inputs), 500);  // many mutants still compile, at least in part
}

TEST(Fuzz, RawBytes) {
  ts::Random rng(63);
  std::vector<std::string> inputs;
  for (int i = 0; i < 1000; i++) {
    std::string s((size_t)rng.Range(0, 400), '\0');
    for (auto &ch : s) ch = (char)rng.Range(0, 255);
    inputs.push_back(s);
  }
  RunBatch(inputs);
}

// The programs compile to well-formed code (a check of the checker, too).
TEST(Fuzz, CorpusCompiles) {
  std::unique_ptr<VelaCompiler, void (*)(VelaCompiler *)> c(VelaNewCompilerCore(nullptr, 4096, 256),
                                                            VelaFreeCompilerCore);
  for (const char *p : kPrograms) {
    std::string s(p);
    EXPECT_GE(velafuzz::CompileBytes(c.get(), (const uint8_t *)s.data(), s.size()), 1) << p;
    auto all = velatest::CompileAll(s);
    EXPECT_FALSE(all.back().fault) << p << ": " << all.back().message;
  }
}

// Through the interpreter: mutated programs become code objects or errors,
// and every function made is disassembled without fault.
TEST(Fuzz, ThroughTheInterpreter) {
  ts::Random rng(64);
  velatest::Vm vm;
  for (int i = 0; i < 300; i++) {
    std::string s = kPrograms[rng.Range(0, 9)];
    for (int e = 0; e < 2; e++) {
      size_t at = (size_t)rng.Range(0, (int64_t)s.size() - 1);
      s.insert(at, kVocabulary[rng.Range(0, kWords - 1)]);
    }
    vm.Start(s);
    for (;;) {
      VelaValue m;
      if (vm.Next(&m) != 0 || m == 0) break;
      EXPECT_FALSE(vm.Decode(m).empty());
    }
    EXPECT_EQ(vm.in->sp, vm.in->stackTop);
  }
}

// The seeds of the libFuzzer target vela/fuzz/compile_fuzz.cpp: the
// programs above, the scripts of the tests, and a few cut short.
TEST(FuzzSeeds, compile) {
  auto dir = ts::FuzzSeedDir("compile");
  if (dir.empty()) GTEST_SKIP() << "KIT_FUZZ_SEED_DIR is unset";
  int i = 0;
  for (const char *p : kPrograms) {
    std::string s(p);
    ts::WriteFile(dir / ("program" + std::to_string(i)), s);
    ts::WriteFile(dir / ("cut" + std::to_string(i++)), s.substr(0, s.size() / 2));
  }
  for (const auto &e : std::filesystem::directory_iterator(
           std::filesystem::path(KIT_TEST_DATA).parent_path() / "scripts"))
    if (e.path().extension() == ".vs") ts::WriteFile(dir / e.path().filename(), ts::ReadFile(e.path()));
}

}  // namespace

}  // namespace fuzz_test
