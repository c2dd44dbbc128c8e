// Seeded random mutations of compiled object code through the reader and,
// when the result surely ends, the execution loop: every input gives values,
// an error or a refusal, never a crash (the sanitizer build checks memory).
// vela/fuzz holds the libFuzzer target over the same function.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/testsupport.h"
#include "velaobj_fuzzone.h"

namespace objfuzz_test {

namespace {

const char *const kSources[] = {
    "x = 1; y = x + 2.5; z = \"s\" + \"t\"; w = \\[x, y, \\sym, nil];",
    "{ local a = 1, b = 2; a = a + b; { local c = a * b; c = c << 3; } }",
    "if (x < 3) x = 4; else x = 5; switch (x) { case 4: y = 1; break; case \\a: y = 2; default: y = 3; }",
    "f = function(a, b = 2, r..) { return a + b; }; v = \\{Object k: 1, j: \"x\"};",
    "o = new Object; o.p = 1; o.p += 2; q = o.p; v = \\[1, 2]; v[1] = 5; t = -v[1]; u = ~3 ^ 5 | 6 & 7;",
    "a = 1 ? 2 : 3; b = nil || 4 && 5; c = !a; d = 7 / 0 % 3 - 1.5 * 2; e = 1 == 1.0; g = \"a\" < \"b\";",
    "define mk() { local n = 0; return function() { n = n + 1; return n; }; } x = mk;",
};

std::vector<std::string> Seeds(VelaInterpreter *in) {
  ts::TempDir dir;
  std::vector<std::string> seeds;
  int i = 0;
  for (const char *src : kSources) {
    auto s = dir / ("s" + std::to_string(i) + ".vs"), o = dir / ("s" + std::to_string(i++) + ".vo");
    ts::WriteFile(s, std::string(src));
    bool ok = false;
    EXPECT_EQ(VelaTry(in, [&] { ok = VelaCompileFile(in, s.string().c_str(), o.string().c_str()); }), 0);
    EXPECT_TRUE(ok) << src;
    auto bytes = ts::ReadFile(o);
    seeds.emplace_back(bytes.begin() + 8, bytes.end());
  }
  return seeds;
}

TEST(ObjFuzz, MutatedObjectCode) {
  VelaInterpreter *in = velaobjfuzz::MakeInterpreter();
  ASSERT_NE(in, nullptr);
  ASSERT_EQ(VelaTry(in, [&] { VelaEnterCompiler(in); }), 0);
  std::vector<std::string> seeds = Seeds(in);
  // the seeds themselves load cleanly
  for (const auto &s : seeds) {
    VelaStringStream st;
    VelaInitStringStream(&st, s.data(), (int32_t)s.size());
    bool ok = false;
    EXPECT_EQ(VelaTry(in, [&] { ok = VelaLoadObjectStream(in, &st); }), 0);
    EXPECT_TRUE(ok);
  }
  ts::Random rng(7);
  int runs = in->gcStress ? 2000 : 20000;
  int ran = 0;
  for (int i = 0; i < runs; i++) {
    std::string b = ts::MutateSeed(rng, seeds);
    ran += velaobjfuzz::LoadBytes(in, (const uint8_t *)b.data(), b.size());
  }
  // most mutants still run: the run-time checks are exercised
  EXPECT_GT(ran, runs / 2);
  // random bytes behind a code tag
  for (int i = 0; i < runs / 4; i++) {
    std::string b(1, '\1');
    int n = (int)rng.Range(0, 64);
    for (int k = 0; k < n; k++) b.push_back((char)rng.Range(0, 255));
    velaobjfuzz::LoadBytes(in, (const uint8_t *)b.data(), b.size());
  }
  EXPECT_EQ(in->sp, in->stackTop);
}

// The seeds of the libFuzzer target vela/fuzz/objfile_fuzz.cpp: the
// compiled sources above, alone, cut short and all in one stream.
TEST(FuzzSeeds, objfile) {
  auto dir = ts::FuzzSeedDir("objfile");
  if (dir.empty()) GTEST_SKIP() << "KIT_FUZZ_SEED_DIR is unset";
  VelaInterpreter *in = velaobjfuzz::MakeInterpreter();
  ASSERT_NE(in, nullptr);
  ASSERT_EQ(VelaTry(in, [&] { VelaEnterCompiler(in); }), 0);
  std::string all;
  int i = 0;
  for (const auto &s : Seeds(in)) {
    ts::WriteFile(dir / ("object" + std::to_string(i)), s);
    ts::WriteFile(dir / ("cut" + std::to_string(i++)), s.substr(0, s.size() * 2 / 3));
    all += s;
  }
  ts::WriteFile(dir / "all", all);
}

}  // namespace

}  // namespace objfuzz_test
