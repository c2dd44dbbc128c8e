// libFuzzer target over pixconv's picture readers and conversions.  The
// input's first byte picks the command line, the rest is the source file:
// bits 0-1 the input kind (-raw, -tim, -bmp, -tga), bit 2 -vflip, bits 3-5
// the output format; run as `pixconv <switches> in.pic`.
// Seeds: FuzzSeeds.pixconv (tools/assets/pixconv/tests/readers_test.cpp).
#include <cstdint>

#include "pixconv/pcoutput.h"
#include "platform/fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const char *const inputs[] = {"-raw", "-tim", "-bmp", "-tga"};
  static const char *const outputs[] = {"-f_e888alpha", "-f_e655", "-f_RGB", "-f_RGBA",
                                        "-f_BMP",       "-f_BMPA", "-f_ZTX", "-f_ZTX_YCC"};
  if (size < 1) return 0;
  std::vector<std::string> args = {"pixconv", inputs[data[0] & 3]};
  if (data[0] & 4) args.push_back("-vflip");
  args.push_back(outputs[(data[0] >> 3) & 7]);
  /* Relative: pixconv also takes "/x" for a switch; CallMain runs in Dir(). */
  kitfuzz::WriteFile("in.pic", data + 1, size - 1);
  args.push_back("in.pic");
  kitfuzz::CallMain(pcMain, args);
  return 0;
}
