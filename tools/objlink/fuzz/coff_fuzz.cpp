// libFuzzer target over objlink's object loader: the input is one object
// file, linked on its own as `objlink -o out.o in.o` would, so that what
// the loader accepts also goes through placement, fixups and the writer.
// Seeds: FuzzSeeds.coff (tools/objlink/tests/fuzzseeds_test.cpp).
#include <cstdint>

#include "objlink/ld.h"
#include "platform/fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string in = kitfuzz::WriteFile("in.o", data, size);
  kitfuzz::CallMain(ldMain, {"objlink", "-o", kitfuzz::Dir() + "/out.o", in});
  return 0;
}
