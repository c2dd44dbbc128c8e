// libFuzzer target over symtrim: the input's first byte picks the options
// (bit 0 -l, bit 1 -D, bit 2 -E), the rest is the object rewritten, as
// `symtrim [options] -o out.o in.o`.
// Seeds: FuzzSeeds.symtrim (tools/symtrim/tests/strip_test.cpp).
#include <cstdint>

#include "platform/fuzzsupport.h"
#include "symtrim/strip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  std::vector<std::string> args = {"symtrim"};
  if (data[0] & 1) args.push_back("-l");
  if (data[0] & 2) args.push_back("-D");
  if (data[0] & 4) args.push_back("-E");
  args.push_back("-o");
  args.push_back(kitfuzz::Dir() + "/out.o");
  args.push_back(kitfuzz::WriteFile("in.o", data + 1, size - 1));
  kitfuzz::CallMain(stripMain, args);
  return 0;
}
