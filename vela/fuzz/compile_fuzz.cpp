// libFuzzer target over the Vela scanner and compiler: every statement of
// the input is compiled and each finished image checked.  Built with
// -DKIT_FUZZ=ON and run by scripts/fuzz; the seeds are the programs of
// FuzzSeeds.compile.  The seeded random test vela/tests/fuzz_test.cpp runs
// the same checks in the normal test suite.
#include <memory>

#include "velac_fuzzone.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static VelaCompiler *c = VelaNewCompilerCore(nullptr, 4096, 256);
  velafuzz::CompileBytes(c, data, size);
  return 0;
}
