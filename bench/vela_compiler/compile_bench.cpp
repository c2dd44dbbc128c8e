// Vela compiler speed: one source of 40 functions compiled to code objects,
// against Lua 5.4 compiling the same functions (luaL_loadbuffer, not run).
// Prints the time ratio Vela/Lua measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "ratio.h"
#include "vela.h"
#include "velacompile.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace {

// Forty copies of one function, f0 to f39, each a `define` that the compiler takes as one
// top-level expression, so a full pass yields 40 of them.
std::string VelaSource() {
  std::string s;
  for (int i = 0; i < 40; i++)
    s += "define f" + std::to_string(i) +
         "(a, b) { local s = 0; for (i = 0; i < a; i++) { if (i % 2 == 0) s += i * b; else s -= b; }"
         " while (s > 1000) s = s / 2; return \\[s, \"done\", a.size]; }\n";
  return s;
}

// The same functions as one Lua chunk, with // and #a in place of Vela's / and a.size.
std::string LuaSource() {
  std::string s;
  for (int i = 0; i < 40; i++)
    s += "function f" + std::to_string(i) +
         "(a, b) local s = 0 for i = 0, a - 1 do if i % 2 == 0 then s = s + i * b else s = s - b end end"
         " while s > 1000 do s = s // 2 end return {s, \"done\", #a} end\n";
  return s;
}

// Interpreter and compiler are made once, outside the timed loop, so only scanning and compiling
// are measured.
void BM_VelaCompile(benchmark::State &state) {
  VelaInterpreter *in = VelaMakeInterpreter(VELA_SEMISPACE_BYTES, 0, VELA_STACK_WORDS);
  VelaCompiler *c = VelaMakeCompiler(in, 4096, 256);
  in->compiler = c;
  in->errorHook = VelaDefaultErrorHook;
  std::string src = VelaSource();
  int statements = 0;
  for (auto _ : state) {
    VelaStringStream ss;
    VelaInitStringStream(&ss, src.data(), (int32_t)src.size());
    VelaInitScanner(c, &ss);
    VelaTry(in, [&] {
      while (VelaCompileExpression(in) != 0) statements++;
    });
  }
  // Each pass must yield exactly 40 expressions; one pass in 100 stopped early at 39 leaves 3999
  // rather than 4000, and the run is skipped.
  if (statements != 40 * (int)state.iterations()) state.SkipWithError("Vela source did not compile");
}

void BM_LuaCompile(benchmark::State &state) {
  lua_State *L = luaL_newstate();
  std::string src = LuaSource();
  for (auto _ : state) {
    if (luaL_loadbuffer(L, src.data(), src.size(), "bench") != LUA_OK) {
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
    // The loaded chunk is left on the stack, and popping it stops the stack growing by one each
    // pass.
    lua_pop(L, 1);
  }
  lua_close(L);
}

BENCHMARK(BM_VelaCompile);
BENCHMARK(BM_LuaCompile);

}  // namespace

BENCH_RATIO("BM_VelaCompile", "BM_LuaCompile");
