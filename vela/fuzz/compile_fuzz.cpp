// libFuzzer target over the Vela scanner and compiler.  Not part of the
// CMake build (the project compiles with g++); build and run it by hand:
//
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined \
//     -Ivela/include -Ivela/src -Ivela/tests -Iplatform/include \
//     vela/fuzz/compile_fuzz.cpp vela/src/*.cpp -o /tmp/compile_fuzz
//   /tmp/compile_fuzz -max_len=4096 -max_total_time=60
//
// The seeded random test vela/tests/fuzz_test.cpp runs the same checks in
// the normal test suite.
#include <memory>

#include "velac_fuzzone.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static VelaCompiler *c = VelaNewCompilerCore(nullptr, 4096, 256);
  velafuzz::CompileBytes(c, data, size);
  return 0;
}
