// Vela execution speed against Lua 5.4 (Debian liblua5.4-dev) on the same
// programs, one of each kind of work a script does: nested counting loops
// over expressions of locals, while loops with branches, recursion, method
// sends, property reads and writes, closures and their upvalues, vector
// reads and writes by computed index, string building and comparison,
// symbol look-ups through objects, integer division and modulo, calls with
// default and rest arguments, and allocation with collection.  All values
// stay within 31 bits, so both sides compute the same numbers.  Every run's
// result is checked: a wrong one ends the program with status 1, naming
// the benchmark and the side.  Prints the ratio Vela/Lua of each pair
// measured in the same run (least processor time over repetitions).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "ratio.h"
#include "vela.h"
#include "velacompile.h"
#include "velaexec.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace {

// Each benchmark is a global function of no arguments that returns one integer, found by name
// after VelaSetUp runs this text. For example, nestedBench: over 1000 values of j, each residue of
// (i + j) & 7 comes up 125 times, giving 125 * 28 = 3500 per i and 10500000 over 3000 values of i.
const char *kVela = R"(
define fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }
define fibBench() { return fib(27); }
define fib32Bench() { return fib(32); }

define whileBench() {
  local i = 0, s = 0;
  while (i < 10000000) { s = s + (i & 127); i = i + 1; }
  return s;
}

Counter = new Object;
define Counter.initialize() { this.n = 0; return this; }
define Counter.bump(k) { this.n = this.n + k; return this.n; }
define callBench() {
  local c = new Counter(), i;
  for (i = 0; i < 1000000; i++) c.bump(1);
  return c.n;
}

define sieve(n) {
  local flags = new Vector(n + 1), count = 0, i, k;
  for (i = 2; i <= n; i++) flags[i] = true;
  for (i = 2; i <= n; i++) {
    if (flags[i]) {
      for (k = i + i; k <= n; k += i) flags[k] = nil;
      count++;
    }
  }
  return count;
}
define sieveBench() { local c, j; for (j = 0; j < 200; j++) c = sieve(8191); return c; }

Point = new Object;
define Point.initialize(x, y) { this.x = x; this.y = y; return this; }
define Point.add(p) { return new Point(this.x + p.x, this.y + p.y); }
define sendBench() {
  local acc = new Point(0, 0), one = new Point(1, 1), i;
  for (i = 0; i < 200000; i++) acc = acc.add(one);
  return acc.x;
}

define make(d) { if (d == 0) return \[nil, nil]; return \[make(d - 1), make(d - 1)]; }
define check(t) { if (t[0] == nil) return 1; return 1 + check(t[0]) + check(t[1]); }
define treeBench() { local n = 0, j; for (j = 0; j < 10; j++) n = n + check(make(10)); return n; }

define nestedBench() {
  local s = 0, i, j;
  for (i = 0; i < 3000; i++) for (j = 0; j < 1000; j++) s = s + ((i + j) & 7);
  return s;
}

define branchBench() {
  local i = 1, s = 0, n;
  while (i < 10000) {
    n = i;
    while (n != 1) { if (n % 2 == 0) n = n / 2; else n = 3 * n + 1; s++; }
    i++;
  }
  return s;
}

define divBench() {
  local i, n, s = 0;
  for (i = 0; i < 300000; i++) { n = i * 37; while (n > 0) { s = s + n % 10; n = n / 10; } }
  return s;
}

define propBench() {
  local p = new Point(0, 0), i;
  for (i = 0; i < 1000000; i++) { p.x = p.x + 1; p.y = (p.y + p.x) & 1023; }
  return p.x + p.y;
}

define closureBench() {
  local n = 0, i, add = function(k) { n = n + k; return n; };
  for (i = 0; i < 1000000; i++) add(i & 3);
  return n;
}

define vectorBench() {
  local v = new Vector(1024), i, s = 0;
  for (i = 0; i < 1024; i++) v[i] = i;
  for (i = 0; i < 2000000; i++) v[(i * 7) & 1023] = (v[i & 1023] + 1) & 65535;
  for (i = 0; i < 1024; i++) s = s + v[i];
  return s;
}

define stringBench() {
  local n = 0, i, j, s, t;
  for (j = 0; j < 1000; j++) {
    s = ""; t = "";
    for (i = 0; i < 100; i++) { s = s + "ab"; t = t + "ab"; if (s == t) n++; if (s < t + "c") n++; }
  }
  return n;
}

define symbolBench() {
  local o = new Object, d, keys = \[\k0, \k1, \k2, \k3, \k4, \k5, \k6, \k7, \k8, \k9, \k10, \k11, \k12, \k13, \k14, \k15, \k16, \k17, \k18, \k19, \k20, \k21, \k22, \k23, \k24, \k25, \k26, \k27, \k28, \k29, \k30, \k31], i, s = 0;
  for (i = 0; i < 32; i++) o[keys[i]] = i;
  d = new o;
  for (i = 0; i < 1000000; i++) s = s + d[keys[i & 31]];
  return s;
}

define da(a, b = 2, c = 3) { return a + b + c; }
define ra(a, rest..) { return a + rest[0]; }
define argsBench() {
  local s = 0, i;
  for (i = 0; i < 300000; i++) s = s + da(i & 7) + da(1, i & 3) + ra(1, i & 15, 2);
  return s;
}
)";

// The same programs function for function. Tables count from 1, so every index is shifted by one;
// // keeps division integral where Vela writes /; tree leaves hold false; defaults come from `or`;
// and rest arguments are gathered with {...}.
const char *kLua = R"(
function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
function fibBench() return fib(27) end
function fib32Bench() return fib(32) end

function whileBench()
  local i, s = 0, 0
  while i < 10000000 do s = s + (i & 127); i = i + 1 end
  return s
end

Counter = {}
Counter.__index = Counter
function Counter.new() return setmetatable({n = 0}, Counter) end
function Counter:bump(k) self.n = self.n + k return self.n end
function callBench()
  local c = Counter.new()
  for i = 0, 999999 do c:bump(1) end
  return c.n
end

function sieve(n)
  local flags, count = {}, 0
  for i = 2, n do flags[i] = true end
  for i = 2, n do
    if flags[i] then
      for k = i + i, n, i do flags[k] = nil end
      count = count + 1
    end
  end
  return count
end
function sieveBench() local c for j = 0, 199 do c = sieve(8191) end return c end

Point = {}
Point.__index = Point
function Point.new(x, y) return setmetatable({x = x, y = y}, Point) end
function Point:add(p) return Point.new(self.x + p.x, self.y + p.y) end
function sendBench()
  local acc, one = Point.new(0, 0), Point.new(1, 1)
  for i = 0, 199999 do acc = acc:add(one) end
  return acc.x
end

function make(d) if d == 0 then return {false, false} end return {make(d - 1), make(d - 1)} end
function check(t) if not t[1] then return 1 end return 1 + check(t[1]) + check(t[2]) end
function treeBench() local n = 0 for j = 0, 9 do n = n + check(make(10)) end return n end

function nestedBench()
  local s = 0
  for i = 0, 2999 do for j = 0, 999 do s = s + ((i + j) & 7) end end
  return s
end

function branchBench()
  local i, s = 1, 0
  while i < 10000 do
    local n = i
    while n ~= 1 do if n % 2 == 0 then n = n // 2 else n = 3 * n + 1 end s = s + 1 end
    i = i + 1
  end
  return s
end

function divBench()
  local s = 0
  for i = 0, 299999 do local n = i * 37 while n > 0 do s = s + n % 10; n = n // 10 end end
  return s
end

function propBench()
  local p = Point.new(0, 0)
  for i = 0, 999999 do p.x = p.x + 1; p.y = (p.y + p.x) & 1023 end
  return p.x + p.y
end

function closureBench()
  local n = 0
  local add = function(k) n = n + k return n end
  for i = 0, 999999 do add(i & 3) end
  return n
end

function vectorBench()
  local v, s = {}, 0
  for i = 0, 1023 do v[i + 1] = i end
  for i = 0, 1999999 do v[((i * 7) & 1023) + 1] = (v[(i & 1023) + 1] + 1) & 65535 end
  for i = 0, 1023 do s = s + v[i + 1] end
  return s
end

function stringBench()
  local n = 0
  for j = 0, 999 do
    local s, t = "", ""
    for i = 0, 99 do
      s = s .. "ab"; t = t .. "ab"
      if s == t then n = n + 1 end
      if s < t .. "c" then n = n + 1 end
    end
  end
  return n
end

function symbolBench()
  local o, keys, s = {}, {"k0", "k1", "k2", "k3", "k4", "k5", "k6", "k7", "k8", "k9", "k10", "k11", "k12", "k13", "k14", "k15", "k16", "k17", "k18", "k19", "k20", "k21", "k22", "k23", "k24", "k25", "k26", "k27", "k28", "k29", "k30", "k31"}, 0
  for i = 0, 31 do o[keys[i + 1]] = i end
  local d = setmetatable({}, {__index = o})
  for i = 0, 999999 do s = s + d[keys[(i & 31) + 1]] end
  return s
end

function da(a, b, c) b = b or 2; c = c or 3; return a + b + c end
function ra(a, ...) local rest = {...} return a + rest[1] end
function argsBench()
  local s = 0
  for i = 0, 299999 do s = s + da(i & 7) + da(1, i & 3) + ra(1, i & 15, 2) end
  return s
end
)";

// Results both sides must give. whileBench sums i & 127 over 10000000 / 128 = 78125 full cycles of
// 8128, giving 635000000; treeBench counts the 2047 nodes of make(10) ten times, giving 20470;
// argsBench adds (i & 7) + 5, 1 + (i & 3) + 3 and 1 + (i & 15) over 300000 values of i, giving
// 1050000 + 450000 + 2250000 + 3000000 = 6750000.
const std::map<std::string, long> kExpected = {
    {"fibBench", 196418},      {"fib32Bench", 2178309},  {"sieveBench", 1028},     {"whileBench", 635000000},
    {"callBench", 1000000},    {"sendBench", 200000},    {"treeBench", 20470},     {"nestedBench", 10500000},
    {"branchBench", 849637},   {"divBench", 9336522},    {"propBench", 1000288},   {"closureBench", 1500000},
    {"vectorBench", 4402280},  {"stringBench", 200000},  {"symbolBench", 15500000}, {"argsBench", 6750000}};

/* Every run's result is checked: a wrong one ends the program at once. */
void Check(const char *side, const char *name, long result) {
  // A name that is not a key makes at() throw std::out_of_range instead of passing.
  long want = kExpected.at(name);
  if (result == want) return;
  std::fprintf(stderr, "bench_vela_exec: %s %s gave %ld, expected %ld\n", side, name, result, want);
  std::exit(1);
}

// Builds the one interpreter all Vela benchmarks share, on the first call only; later calls return
// the cached one, so kVela is compiled once per program.
VelaInterpreter *VelaSetUp() {
  static VelaInterpreter *in = nullptr;
  if (in) return in;
  in = VelaMakeInterpreter(VELA_SEMISPACE_BYTES, 0, VELA_STACK_WORDS);
  in->errorHook = VelaDefaultErrorHook;
  // Both output streams go to the null stream, so nothing the scripts print reaches the terminal.
  in->stdoutStream = in->stderrStream = &VelaNullStream;
  VelaTry(in, [&] {
    VelaEnterBuiltinFunctions(in);
    VelaEnterCompiler(in);
    std::string src(kVela);
    VelaStringStream s;
    VelaInitStringStream(&s, src.data(), (int32_t)src.size());
    // Each top-level expression is compiled and called at once with no arguments, which runs the
    // defines and assignments; a 0 from VelaCompileExpression ends the loop at the end of the
    // text.
    VelaInitScanner(static_cast<VelaCompiler *>(in->compiler), &s);
    while (VelaValue f = VelaCompileExpression(in)) VelaCallFunction(in, f, 0);
  });
  return in;
}

void VelaRun(benchmark::State &state, const char *name) {
  VelaInterpreter *in = VelaSetUp();
  long result = -1;
  for (auto _ : state) {
    // This is reset on each pass, so a failed lookup leaves -1, which matches no expected value
    // and ends the program in Check.
    result = -1;
    VelaTry(in, [&] {
      VelaValue f;
      // The name is interned on every pass, so that look-up is part of the timed work.
      if (!VelaFindVariable(in, VelaInternCString(in, name), &f)) return;
      VelaValue r = VelaCallFunction(in, f, 0);
      // Any result that is not an integer counts as -1 and fails the check.
      result = VelaIsInteger(r) ? VelaIntegerValue(r) : -1;
    });
    Check("Vela", name, result);
  }
}

// The Lua state is static and loaded with kLua by the first Lua benchmark only; a load error ends
// the program with status 1, as a wrong result does.
void LuaRun(benchmark::State &state, const char *name) {
  static lua_State *L = nullptr;
  if (!L) {
    L = luaL_newstate();
    luaL_openlibs(L);
    if (luaL_dostring(L, kLua) != LUA_OK) {
      std::fprintf(stderr, "bench_vela_exec: Lua: %s\n", lua_tostring(L, -1));
      std::exit(1);
    }
  }
  long result = -1;
  for (auto _ : state) {
    result = -1;
    // The global is fetched by name on each pass, as on the Vela side, and called for exactly one
    // result.
    lua_getglobal(L, name);
    lua_call(L, 0, 1);
    result = (long)lua_tointeger(L, -1);
    // Popping the result keeps the stack at the same height from pass to pass.
    lua_pop(L, 1);
    Check("Lua", name, result);
  }
}

// Defines and registers a Vela and a Lua benchmark for one name. The stringized name is the global
// that each side calls and the key that Check looks up.
#define PAIR(name)                                                              \
  void BM_Vela_##name(benchmark::State &s) { VelaRun(s, #name); }              \
  void BM_Lua_##name(benchmark::State &s) { LuaRun(s, #name); }                \
  BENCHMARK(BM_Vela_##name)->Unit(benchmark::kMillisecond);                   \
  BENCHMARK(BM_Lua_##name)->Unit(benchmark::kMillisecond);

// Each name here must be a no-argument function in both kVela and kLua, and a key in kExpected.
PAIR(fibBench)
PAIR(fib32Bench)
PAIR(sieveBench)
PAIR(whileBench)
PAIR(callBench)
PAIR(sendBench)
PAIR(treeBench)
PAIR(nestedBench)
PAIR(branchBench)
PAIR(divBench)
PAIR(propBench)
PAIR(closureBench)
PAIR(vectorBench)
PAIR(stringBench)
PAIR(symbolBench)
PAIR(argsBench)

}  // namespace

// Each ratio names two benchmarks as PAIR registered them, Vela first.
BENCH_RATIO("BM_Vela_fibBench", "BM_Lua_fibBench");
BENCH_RATIO("BM_Vela_fib32Bench", "BM_Lua_fib32Bench");
BENCH_RATIO("BM_Vela_sieveBench", "BM_Lua_sieveBench");
BENCH_RATIO("BM_Vela_whileBench", "BM_Lua_whileBench");
BENCH_RATIO("BM_Vela_callBench", "BM_Lua_callBench");
BENCH_RATIO("BM_Vela_sendBench", "BM_Lua_sendBench");
BENCH_RATIO("BM_Vela_treeBench", "BM_Lua_treeBench");
BENCH_RATIO("BM_Vela_nestedBench", "BM_Lua_nestedBench");
BENCH_RATIO("BM_Vela_branchBench", "BM_Lua_branchBench");
BENCH_RATIO("BM_Vela_divBench", "BM_Lua_divBench");
BENCH_RATIO("BM_Vela_propBench", "BM_Lua_propBench");
BENCH_RATIO("BM_Vela_closureBench", "BM_Lua_closureBench");
BENCH_RATIO("BM_Vela_vectorBench", "BM_Lua_vectorBench");
BENCH_RATIO("BM_Vela_stringBench", "BM_Lua_stringBench");
BENCH_RATIO("BM_Vela_symbolBench", "BM_Lua_symbolBench");
BENCH_RATIO("BM_Vela_argsBench", "BM_Lua_argsBench");
