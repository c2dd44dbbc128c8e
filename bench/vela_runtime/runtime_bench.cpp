/*
** Heap work of the Vela runtime against Lua 5.4 doing the same through its
** C API in the same run:
**   Trees:    build and drop depth-10 binary trees of two-element vectors
**             (Lua: tables with two array slots) - allocation and collection.
**   Props:    set 200 named properties on a fresh object and read each back
**             (Lua: a table with string keys) - the property store.  Both
**             sides get their keys made once, outside the timing: Vela's
**             are interned Symbols, Lua's strings kept on a stack of their
**             own; both store and fetch raw (no metamethods in Lua).
**   Vectors:  push 1000 integers onto a growing vector, then sum them
**             (Lua: a table used as an array).
** Values stay within 31 bits.  Each run checks its result (node count or
** sum); a wrong one gives no ratio.  The ratios Vela/Lua come from the
** shared ratio table, by processor time.
*/
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "ratio.h"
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

/* Nodes of a depth-10 tree. */
static const int32_t kTreeNodes = 2047;

static void BM_Trees_Vela(benchmark::State &st) {
  VelaInterpreter *in = Vm();
  int32_t n = 0;
  for (auto _ : st) {
    VelaValue t = VelaTree(in, 10);
    n = VelaCount(t);
    benchmark::DoNotOptimize(n);
  }
  if (n != kTreeNodes) st.SkipWithError("wrong Vela node count");
}
static void BM_Trees_Lua(benchmark::State &st) {
  lua_State *L = Lua();
  int32_t n = 0;
  for (auto _ : st) {
    LuaTree(L, 10);
    n = LuaCount(L);
    benchmark::DoNotOptimize(n);
    lua_pop(L, 1);
  }
  if (n != kTreeNodes) st.SkipWithError("wrong Lua node count");
}

/* ---- properties -------------------------------------------------------- */

static std::vector<std::string> names = [] {
  std::vector<std::string> v;
  for (int i = 0; i < 200; i++) v.push_back("prop" + std::to_string(i));
  return v;
}();

/* 0 + 1 + ... + 199 */
static const int64_t kPropsSum = 19900;

static void BM_Props_Vela(benchmark::State &st) {
  VelaInterpreter *in = Vm();
  std::vector<VelaValue> keys;
  for (auto &n : names) keys.push_back(VelaInternCString(in, n.c_str()));
  int64_t sum = 0;
  for (auto _ : st) {
    VelaPush(in, VelaNewObject(in, in->nil));
    for (size_t i = 0; i < keys.size(); i++) VelaObjectSetProperty(in, VelaTop(in), keys[i], VelaSmall((int32_t)i));
    sum = 0;
    VelaValue r = 0;
    for (VelaValue k : keys)
      if (VelaObjectGetProperty(in, VelaTop(in), k, &r)) sum += VelaSmallValue(r);
    VelaDrop(in, 1);
    benchmark::DoNotOptimize(sum);
  }
  if (sum != kPropsSum) st.SkipWithError("wrong Vela property sum");
}

/* A state of its own whose stack holds the 200 key strings at 1..200,
** made once as Vela's Symbols are. */
static lua_State *PropsLua() {
  static lua_State *L = [] {
    lua_State *s = luaL_newstate();
    lua_checkstack(s, (int)names.size() + 8);
    for (auto &n : names) lua_pushstring(s, n.c_str());
    return s;
  }();
  return L;
}

static void BM_Props_Lua(benchmark::State &st) {
  lua_State *L = PropsLua();
  const int nkeys = (int)names.size();
  lua_Integer sum = 0;
  for (auto _ : st) {
    lua_createtable(L, 0, 0);
    int t = lua_gettop(L);
    for (int i = 0; i < nkeys; i++) {
      lua_pushvalue(L, i + 1);
      lua_pushinteger(L, (lua_Integer)i);
      lua_rawset(L, t);
    }
    sum = 0;
    for (int i = 0; i < nkeys; i++) {
      lua_pushvalue(L, i + 1);
      lua_rawget(L, t);
      sum += lua_tointeger(L, -1);
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
    benchmark::DoNotOptimize(sum);
  }
  if (sum != kPropsSum) st.SkipWithError("wrong Lua property sum");
}

/* ---- vectors ----------------------------------------------------------- */

/* 0 + 1 + ... + 999 */
static const int64_t kVectorSum = 499500;

static void BM_Vectors_Vela(benchmark::State &st) {
  VelaInterpreter *in = Vm();
  int64_t sum = 0;
  for (auto _ : st) {
    VelaPush(in, VelaMakeVector(in, 0));
    for (int32_t i = 0; i < 1000; i++) {
      uint32_t n = VelaVectorSize(VelaTop(in));
      VelaResizeVector(in, VelaTop(in), n + 1);
      VelaVectorSet(VelaTop(in), n, VelaSmall(i));
    }
    sum = 0;
    VelaValue v = VelaPop(in);
    for (uint32_t i = 0; i < VelaVectorSize(v); i++) sum += VelaSmallValue(VelaVectorRef(v, i));
    benchmark::DoNotOptimize(sum);
  }
  if (sum != kVectorSum) st.SkipWithError("wrong Vela vector sum");
}
static void BM_Vectors_Lua(benchmark::State &st) {
  lua_State *L = Lua();
  lua_Integer sum = 0;
  for (auto _ : st) {
    lua_newtable(L);
    for (lua_Integer i = 0; i < 1000; i++) {
      lua_pushinteger(L, i);
      lua_rawseti(L, -2, i + 1);
    }
    sum = 0;
    lua_Integer n = (lua_Integer)lua_rawlen(L, -1);
    for (lua_Integer i = 1; i <= n; i++) {
      lua_rawgeti(L, -1, i);
      sum += lua_tointeger(L, -1);
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
    benchmark::DoNotOptimize(sum);
  }
  if (sum != kVectorSum) st.SkipWithError("wrong Lua vector sum");
}

BENCHMARK(BM_Trees_Vela);
BENCHMARK(BM_Trees_Lua);
BENCHMARK(BM_Props_Vela);
BENCHMARK(BM_Props_Lua);
BENCHMARK(BM_Vectors_Vela);
BENCHMARK(BM_Vectors_Lua);

BENCH_RATIO("BM_Trees_Vela", "BM_Trees_Lua");
BENCH_RATIO("BM_Props_Vela", "BM_Props_Lua");
BENCH_RATIO("BM_Vectors_Vela", "BM_Vectors_Lua");
