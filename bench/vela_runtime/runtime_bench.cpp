/*
** Heap work of the Vela runtime against Lua 5.4 doing the same through its
** C API in the same run:
**   Trees:    build and drop depth-10 binary trees of two-element vectors
**             (Lua: tables with two array slots) - allocation and collection.
**   Props:    set 200 named properties on a fresh object and read each back
**             (Lua: a table with string keys) - the property store.
**   Vectors:  push 1000 integers onto a growing vector, then sum them
**             (Lua: a table used as an array).
** Values stay within 31 bits.  After the runs each pair prints the time
** ratio Vela/Lua.
*/
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "vela.h"

static VelaInterpreter *Vm() {
  static VelaInterpreter *in = VelaMakeInterpreter(VELA_SEMISPACE_BYTES, 0, VELA_STACK_WORDS);
  return in;
}

static lua_State *Lua() {
  static lua_State *L = luaL_newstate();
  return L;
}

/* ---- trees ------------------------------------------------------------- */

static VelaValue VelaTree(VelaInterpreter *in, int depth) {
  if (depth == 0) return VelaMakeVector(in, 0);
  VelaPush(in, VelaTree(in, depth - 1));
  VelaPush(in, VelaTree(in, depth - 1));
  VelaValue v = VelaMakeVector(in, 2);
  VelaVectorSet(v, 1, VelaPop(in));
  VelaVectorSet(v, 0, VelaPop(in));
  return v;
}

static int32_t VelaCount(VelaValue v) {
  if (VelaVectorSize(v) == 0) return 1;
  return 1 + VelaCount(VelaVectorRef(v, 0)) + VelaCount(VelaVectorRef(v, 1));
}

static void LuaTree(lua_State *L, int depth) {
  lua_createtable(L, depth ? 2 : 0, 0);
  if (depth == 0) return;
  LuaTree(L, depth - 1);
  lua_rawseti(L, -2, 1);
  LuaTree(L, depth - 1);
  lua_rawseti(L, -2, 2);
}

static int32_t LuaCount(lua_State *L) {
  int32_t n = 1;
  if (lua_rawlen(L, -1) == 2) {
    lua_rawgeti(L, -1, 1);
    n += LuaCount(L);
    lua_pop(L, 1);
    lua_rawgeti(L, -1, 2);
    n += LuaCount(L);
    lua_pop(L, 1);
  }
  return n;
}

static void BM_Trees_Vela(benchmark::State &st) {
  VelaInterpreter *in = Vm();
  for (auto _ : st) {
    VelaValue t = VelaTree(in, 10);
    benchmark::DoNotOptimize(VelaCount(t));
  }
}
static void BM_Trees_Lua(benchmark::State &st) {
  lua_State *L = Lua();
  for (auto _ : st) {
    LuaTree(L, 10);
    benchmark::DoNotOptimize(LuaCount(L));
    lua_pop(L, 1);
  }
}

/* ---- properties -------------------------------------------------------- */

static std::vector<std::string> names = [] {
  std::vector<std::string> v;
  for (int i = 0; i < 200; i++) v.push_back("prop" + std::to_string(i));
  return v;
}();

static void BM_Props_Vela(benchmark::State &st) {
  VelaInterpreter *in = Vm();
  std::vector<VelaValue> keys;
  for (auto &n : names) keys.push_back(VelaInternCString(in, n.c_str()));
  for (auto _ : st) {
    VelaPush(in, VelaNewObject(in, in->nil));
    for (size_t i = 0; i < keys.size(); i++) VelaObjectSetProperty(in, VelaTop(in), keys[i], VelaSmall((int32_t)i));
    int32_t sum = 0;
    VelaValue r = 0;
    for (VelaValue k : keys)
      if (VelaObjectGetProperty(in, VelaTop(in), k, &r)) sum += VelaSmallValue(r);
    VelaDrop(in, 1);
    benchmark::DoNotOptimize(sum);
  }
}
static void BM_Props_Lua(benchmark::State &st) {
  lua_State *L = Lua();
  for (auto _ : st) {
    lua_newtable(L);
    for (size_t i = 0; i < names.size(); i++) {
      lua_pushinteger(L, (lua_Integer)i);
      lua_setfield(L, -2, names[i].c_str());
    }
    lua_Integer sum = 0;
    for (auto &n : names) {
      lua_getfield(L, -1, n.c_str());
      sum += lua_tointeger(L, -1);
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
    benchmark::DoNotOptimize(sum);
  }
}

/* ---- vectors ----------------------------------------------------------- */

static void BM_Vectors_Vela(benchmark::State &st) {
  VelaInterpreter *in = Vm();
  for (auto _ : st) {
    VelaPush(in, VelaMakeVector(in, 0));
    for (int32_t i = 0; i < 1000; i++) {
      uint32_t n = VelaVectorSize(VelaTop(in));
      VelaResizeVector(in, VelaTop(in), n + 1);
      VelaVectorSet(VelaTop(in), n, VelaSmall(i));
    }
    int32_t sum = 0;
    VelaValue v = VelaPop(in);
    for (uint32_t i = 0; i < VelaVectorSize(v); i++) sum += VelaSmallValue(VelaVectorRef(v, i));
    benchmark::DoNotOptimize(sum);
  }
}
static void BM_Vectors_Lua(benchmark::State &st) {
  lua_State *L = Lua();
  for (auto _ : st) {
    lua_newtable(L);
    for (lua_Integer i = 0; i < 1000; i++) {
      lua_pushinteger(L, i);
      lua_rawseti(L, -2, i + 1);
    }
    lua_Integer sum = 0;
    lua_Integer n = (lua_Integer)lua_rawlen(L, -1);
    for (lua_Integer i = 1; i <= n; i++) {
      lua_rawgeti(L, -1, i);
      sum += lua_tointeger(L, -1);
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
    benchmark::DoNotOptimize(sum);
  }
}

BENCHMARK(BM_Trees_Vela);
BENCHMARK(BM_Trees_Lua);
BENCHMARK(BM_Props_Vela);
BENCHMARK(BM_Props_Lua);
BENCHMARK(BM_Vectors_Vela);
BENCHMARK(BM_Vectors_Lua);

/* Keeps each run's time per iteration so that pairs can be compared. */
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  for (const char *pair : {"Trees", "Props", "Vectors"}) {
    std::string vela = std::string("BM_") + pair + "_Vela", lua = std::string("BM_") + pair + "_Lua";
    if (rep.times.count(vela) && rep.times.count(lua) && rep.times[lua] > 0)
      printf("%-8s Vela/Lua time ratio: %.2f\n", pair, rep.times[vela] / rep.times[lua]);
  }
  return 0;
}
