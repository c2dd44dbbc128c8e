// libFuzzer target over ztxmerge: the input holds two containers (a 16-bit
// big-endian length, the first, then the second), written as in/A.ZTX and
// in/B.ZTX and merged as `ztxmerge in/* OUT`.  The program is built in
// here with its main renamed, so the target runs exactly the program's
// code.  Seeds: FuzzSeeds.ztxmerge (tools/assets/ztxmerge/tests/ztxmerge_test.cpp).
#include <cstdint>

#include <sys/stat.h>

#include "platform/fuzzsupport.h"

#define main ztxmerge_main
#include "../ztxmerge.cpp"
#undef main

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  size_t first = (size_t)data[0] << 8 | data[1];
  data += 2, size -= 2;
  if (first > size) first = size;
  static const std::string in = [] {
    std::string d = kitfuzz::Dir() + "/in";
    mkdir(d.c_str(), 0700);
    return d;
  }();
  kitfuzz::WriteFile("in/A.ZTX", data, first);
  kitfuzz::WriteFile("in/B.ZTX", data + first, size - first);
  kitfuzz::CallMain(ztxmerge_main, {"ztxmerge", in + "/*", kitfuzz::Dir() + "/OUT"});
  return 0;
}
