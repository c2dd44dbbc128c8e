// libFuzzer target over embedded-bitmap fonts (EBLC/EBDT strikes) through
// the font registry and the glyph cache: the input is an sfnt registered
// as a bitmap-only font, then measured and drawn (fontrun.h).
// Seeds: FuzzSeeds.sbit (drawlib/tests/vngsbitcontext_test.cpp).
#include "fontrun.h"
#include "vnfont.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fontrun::Run(data, size, kvnFontFormat_Dummy);
  return 0;
}
