// libFuzzer target over objlink's archive index and member loading: the
// input is the library libfz.a, searched for the three names a fixed object
// leaves undefined (`objlink -o out.o main.o -L. -lfz`).
// Seeds: FuzzSeeds.archive (tools/objlink/tests/fuzzseeds_test.cpp), whose
// members define those names.
#include <cstdint>

#include "coffbuild.h"
#include "objlink/ld.h"
#include "platform/fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string main = [] {
    cb::Object o;
    o.sects = {{".text", 0x20, cb::Bytes(12, 0)}};
    o.sects[0].relocs = {{0, 1, 0x0102, 0}, {4, 2, 0x0102, 0}, {8, 3, 0x0102, 0}};
    o.syms = {cb::ext("main", 1, 0), cb::undef("_a"), cb::undef("_b"), cb::undef("_c")};
    cb::Bytes b = o.build();
    return kitfuzz::WriteFile("main.o", b.data(), b.size());
  }();
  kitfuzz::WriteFile("libfz.a", data, size);
  kitfuzz::CallMain(ldMain, {"objlink", "-o", kitfuzz::Dir() + "/out.o", main, "-L" + kitfuzz::Dir(), "-lfz"});
  return 0;
}
