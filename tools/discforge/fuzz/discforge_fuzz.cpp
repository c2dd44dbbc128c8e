// libFuzzer target over the disc image configuration parser and image
// builder, as discforge runs them: the input's lines replace the built-in
// configuration of `discforge -v -o TAVO.CD ui.dat`.  The lines may name
// the files ten.bin (10 bytes), ui.dat and rom.bin (a BIOS image).
// Seeds: FuzzSeeds.discforge (tools/discforge/tests/forge_test.cpp).
#include <cstdint>

#include "discimage/discimage.h"
#include "discimage/forge.h"
#include "platform/fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static FILE *answers = [] {
    /* Images of gigabytes are valid but take seconds each to build. */
    cdImageLimit = 1u << 24;
    std::vector<uint8_t> ten(10, 7), rom(0x100, 0x5A);
    kitfuzz::WriteFile("ten.bin", ten.data(), ten.size());
    kitfuzz::WriteFile("ui.dat", ten.data(), 3);
    kitfuzz::WriteFile("rom.bin", rom.data(), rom.size());
    return fopen("/dev/null", "r");
  }();
  std::string out = kitfuzz::Dir() + "/TAVO.CD";
  remove(out.c_str());
  std::vector<std::string> args = {"discforge", "-v", "-o", out, "ui.dat"};
  kitfuzz::CallMain([&](int argc, char **argv) { return forgeRun(argc, argv, answers, kitfuzz::Lines(data, size)); },
                    args);
  return 0;
}
