// libFuzzer target over smfflat's Standard MIDI File reader and merge: the
// input is the file, flattened in memory under each of the three filters
// (plain, -s, -k), as the program does before it writes the output.
// Seeds: FuzzSeeds.smfflat (tools/assets/smfflat/tests/merge_test.cpp).
#include <cstdint>

#include "smfflat/smf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<uint8_t> in(data, data + size), out;
  for (SmfFilter f : {SMF_FILTER_DEFAULT, SMF_FILTER_STRIPTEXT, SMF_FILTER_KARAOKE}) {
    std::string err;
    out.clear();
    if (!smf_flatten(in, "in.mid", f, &out, &err)) break;
  }
  return 0;
}
