// libFuzzer target over bmp2ztx's BMP reader and the texture encoding of
// what it reads: the input is PIC.BMP, converted as `bmp2ztx PIC`.
// Seeds: FuzzSeeds.bmp2ztx (tools/assets/bmp2ztx/tests/bmpread_test.cpp).
#include <cstdint>

#include "bmp2ztx/bmp2ztx.h"
#include "platform/fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  kitfuzz::WriteFile("PIC.BMP", data, size);
  kitfuzz::CallMain(b2zMain, {"bmp2ztx", kitfuzz::Dir() + "/PIC"});
  return 0;
}
