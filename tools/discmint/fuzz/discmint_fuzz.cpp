// libFuzzer target over the disc image configuration parser and image
// builder, as discmint runs them: the input's lines replace the built-in
// configuration of `discmint ten.bin` (the last entry's file).  The lines
// may name the files ten.bin (10 bytes) and app.cof.
// Seeds: FuzzSeeds.discmint (tools/discmint/tests/mint_test.cpp).
#include <cstdint>

#include "discimage/discimage.h"
#include "discmint/mint.h"
#include "platform/fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static FILE *answers = [] {
    /* Images of gigabytes are valid but take seconds each to build. */
    cdImageLimit = 1u << 24;
    std::vector<uint8_t> ten(10, 7);
    kitfuzz::WriteFile("ten.bin", ten.data(), ten.size());
    kitfuzz::WriteFile("app.cof", ten.data(), 5);
    return fopen("/dev/null", "r");
  }();
  remove((kitfuzz::Dir() + "/TAVO.CD").c_str());
  kitfuzz::CallMain([&](int argc, char **argv) { return mintRun(argc, argv, answers, kitfuzz::Lines(data, size)); },
                    {"discmint", "ten.bin"});
  return 0;
}
