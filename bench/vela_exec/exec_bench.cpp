// Vela execution speed against Lua 5.4 on the same programs: fib(27) and
// fib(32) (calls), a sieve of 8191 run 200 times (vectors and loops), a
// while loop summing 10^7 integers (the loop itself), 10^6 sends of a
// method that allocates nothing (sends and properties), 200000
// acc = acc.add(one) sends on a Point class (objects, sends and
// allocation), and depth-10 binary trees (allocation and collection).  All
// values stay within 31 bits, so both sides compute the same numbers.  Prints the time ratio Vela/Lua of each pair measured in
// the same run (processor time, steadier than wall time on a shared machine).
#include <benchmark/benchmark.h>

#include <cstdio>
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
)";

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
)";

const std::map<std::string, long> kExpected = {
    {"fibBench", 196418},   {"fib32Bench", 2178309}, {"sieveBench", 1028}, {"whileBench", 635000000},
    {"callBench", 1000000}, {"sendBench", 200000},   {"treeBench", 20470}};

VelaInterpreter *VelaSetUp() {
  static VelaInterpreter *in = nullptr;
  if (in) return in;
  in = VelaMakeInterpreter(VELA_SEMISPACE_BYTES, 0, VELA_STACK_WORDS);
  in->errorHook = VelaDefaultErrorHook;
  in->stdoutStream = in->stderrStream = &VelaNullStream;
  VelaTry(in, [&] {
    VelaEnterBuiltinFunctions(in);
    VelaEnterCompiler(in);
    std::string src(kVela);
    VelaStringStream s;
    VelaInitStringStream(&s, src.data(), (int32_t)src.size());
    VelaInitScanner(static_cast<VelaCompiler *>(in->compiler), &s);
    while (VelaValue f = VelaCompileExpression(in)) VelaCallFunction(in, f, 0);
  });
  return in;
}

void VelaRun(benchmark::State &state, const char *name) {
  VelaInterpreter *in = VelaSetUp();
  long result = -1;
  for (auto _ : state) {
    result = -1;
    VelaTry(in, [&] {
      VelaValue f;
      if (!VelaFindVariable(in, VelaInternCString(in, name), &f)) return;
      VelaValue r = VelaCallFunction(in, f, 0);
      result = VelaIsInteger(r) ? VelaIntegerValue(r) : -1;
    });
  }
  if (result != kExpected.at(name)) state.SkipWithError("wrong Vela result");
}

void LuaRun(benchmark::State &state, const char *name) {
  static lua_State *L = nullptr;
  if (!L) {
    L = luaL_newstate();
    luaL_openlibs(L);
    if (luaL_dostring(L, kLua) != LUA_OK) {
      state.SkipWithError(lua_tostring(L, -1));
      return;
    }
  }
  long result = -1;
  for (auto _ : state) {
    result = -1;
    lua_getglobal(L, name);
    lua_call(L, 0, 1);
    result = (long)lua_tointeger(L, -1);
    lua_pop(L, 1);
  }
  if (result != kExpected.at(name)) state.SkipWithError("wrong Lua result");
}

#define PAIR(name)                                                              \
  void BM_Vela_##name(benchmark::State &s) { VelaRun(s, #name); }              \
  void BM_Lua_##name(benchmark::State &s) { LuaRun(s, #name); }                \
  BENCHMARK(BM_Vela_##name)->Unit(benchmark::kMillisecond);                   \
  BENCHMARK(BM_Lua_##name)->Unit(benchmark::kMillisecond);

PAIR(fibBench)
PAIR(fib32Bench)
PAIR(sieveBench)
PAIR(whileBench)
PAIR(callBench)
PAIR(sendBench)
PAIR(treeBench)

}  // namespace

BENCH_RATIO("BM_Vela_fibBench", "BM_Lua_fibBench");
BENCH_RATIO("BM_Vela_fib32Bench", "BM_Lua_fib32Bench");
BENCH_RATIO("BM_Vela_sieveBench", "BM_Lua_sieveBench");
BENCH_RATIO("BM_Vela_whileBench", "BM_Lua_whileBench");
BENCH_RATIO("BM_Vela_callBench", "BM_Lua_callBench");
BENCH_RATIO("BM_Vela_sendBench", "BM_Lua_sendBench");
BENCH_RATIO("BM_Vela_treeBench", "BM_Lua_treeBench");
