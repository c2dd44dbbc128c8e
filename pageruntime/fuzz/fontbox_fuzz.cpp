// Font files as a page's text style names them: the box, units per em
// and largest advance read from their head, hhea and hmtx tables.
#include <cstdint>

#include "pageruntime/gfx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1 << 20) return 0;
  FontCacheEntry e{};
  e.bytes = const_cast<uint8_t *>(data);
  e.size = (uint32_t)size;
  GfxReadFontBox(&e);
  /* a file without a box reads as none whole */
  if (e.unitsPerEm == 0 && (e.xMin | e.yMin | e.xMax | e.yMax | e.advanceMax) != 0) __builtin_trap();
  return 0;
}
