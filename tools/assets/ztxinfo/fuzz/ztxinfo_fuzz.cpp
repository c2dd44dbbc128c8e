// libFuzzer target over ztxinfo: the input is IN.ZTX, listed as
// `ztxinfo IN`.  The program is built in here with its main renamed, so
// the target runs exactly the program's code.
// Seeds: FuzzSeeds.ztxinfo (tools/assets/ztxinfo/tests/ztxinfo_test.cpp).
#include <cstdint>

#include "platform/fuzzsupport.h"

#define main ztxinfo_main
#include "../ztxinfo.cpp"
#undef main

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  kitfuzz::WriteFile("IN.ZTX", data, size);
  kitfuzz::CallMain(ztxinfo_main, {"ztxinfo", kitfuzz::Dir() + "/IN"});
  return 0;
}
