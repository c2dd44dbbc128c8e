// libFuzzer target over ztxplace: the input is IN.ZTX, relocated in place
// as `ztxplace -B40000000 -C100000 IN`.  The program is built in here with
// its main renamed, so the target runs exactly the program's code.
// Seeds: FuzzSeeds.ztxplace (tools/assets/ztxplace/tests/ztxplace_test.cpp).
#include <cstdint>

#include "platform/fuzzsupport.h"

#define main ztxplace_main
#include "../ztxplace.cpp"
#undef main

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  kitfuzz::WriteFile("IN.ZTX", data, size);
  kitfuzz::CallMain(ztxplace_main, {"ztxplace", "-B40000000", "-C100000", kitfuzz::Dir() + "/IN"});
  return 0;
}
