// Page loading: a page file loaded into the top frame as the host loads it
// (through a temporary file), its widgets, text styles and Vela scripts
// built and run, one tick drawn, then the page unloaded.  Messages go to
// the standard error stream (no message window).  A page's script may loop
// for ever, as any program may, so only code whose branches, and those of
// the functions it holds, all go forward is run: a mutated branch cannot
// hang the run, and the page's objects are still called and sent to.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "pageruntime/frame.h"
#include "pageruntime/runtime.h"
#include "pageruntime/scripthost.h"
#include "../../vela/tests/velaobj_fuzzone.h"

static bool SurelyEndingCode(const uint8_t *code, uint32_t length) {
  VelaInterpreter *in = ScriptInterpreter();
  return in && velaobjfuzz::AllSurelyEnd(in, code, length, true);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static std::vector<uint32_t> arena(PEK_ARENA_SIZE / 4);
  static const bool started = PekInit(arena.data(), PEK_ARENA_SIZE);
  ScriptSetRunGuard(SurelyEndingCode);
  static const std::string path = "/tmp/pageload_fuzz_" + std::to_string(getpid()) + ".tvk";
  if (!started || size > 1 << 20) return 0;
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  PekLoadPage(PekGetTopFrame(), path.c_str());
  PekTick();
  PekUnloadPage(PekGetTopFrame());
  PekTick();
  std::remove(path.c_str());
  return 0;
}
