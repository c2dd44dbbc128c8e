// libFuzzer target over zqdinfo: the input is IN.ZQD, listed record by
// record as `zqdinfo -v IN`.  The program is built in here with its main
// renamed, so the target runs exactly the program's code.
// Seeds: FuzzSeeds.zqdinfo (tools/assets/zqdinfo/tests/zqdinfo_test.cpp).
#include <cstdint>

#include "platform/fuzzsupport.h"

#define main zqdinfo_main
#include "../zqdinfo.cpp"
#undef main

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  kitfuzz::WriteFile("IN.ZQD", data, size);
  kitfuzz::CallMain(zqdinfo_main, {"zqdinfo", "-v", kitfuzz::Dir() + "/IN"});
  return 0;
}
