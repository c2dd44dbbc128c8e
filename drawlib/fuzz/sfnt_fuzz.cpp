// libFuzzer target over sfnt fonts through the font registry, the outline
// engine and the glyph cache: the input is a TrueType font added from
// memory, then measured and drawn (fontrun.h).
// Seeds: FuzzSeeds.sfnt (drawlib/tests/vnsfnt_test.cpp).
#include "fontrun.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fontrun::Run(data, size, 0);
  return 0;
}
