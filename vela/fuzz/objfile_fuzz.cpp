// libFuzzer target over the Vela object-file reader (and the execution of
// the code it accepts, when that code surely ends).  Not part of the CMake
// build (the project compiles with g++); build and run it by hand:
//
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined \
//     -fno-sanitize=array-bounds \
//     -Ivela/include -Ivela/src -Ivela/tests -Iplatform/include \
//     vela/fuzz/objfile_fuzz.cpp vela/src/*.cpp -o /tmp/objfile_fuzz
//   /tmp/objfile_fuzz -max_len=4096 -max_total_time=600
//
// (array-bounds is off because String and Symbol records index their
// trailing byte arrays past the declared 8 bytes, inside the allocation;
// AddressSanitizer still checks every access.)
//
// Object code without the 8-byte header, as a page carries it; seeds are
// made with `vela_run -c SOURCE OBJECT` and the header cut off.  The seeded
// random test vela/tests/objfuzz_test.cpp runs the same checks in the
// normal test suite.
#include "velaobj_fuzzone.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static VelaInterpreter *in = velaobjfuzz::MakeInterpreter();
  if (in) velaobjfuzz::LoadBytes(in, data, size);
  return 0;
}
