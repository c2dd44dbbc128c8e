// libFuzzer target over the Vela object-file reader (and the execution of
// the code it accepts, when that code surely ends).  Built with
// -DKIT_FUZZ=ON and run by scripts/fuzz.
//
// Object code without the 8-byte header, as a page carries it; the seeds
// are compiled by FuzzSeeds.objfile.  The seeded random test
// vela/tests/objfuzz_test.cpp runs the same checks in the normal test suite.
#include "velaobj_fuzzone.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static VelaInterpreter *in = velaobjfuzz::MakeInterpreter();
  if (in) velaobjfuzz::LoadBytes(in, data, size);
  return 0;
}
