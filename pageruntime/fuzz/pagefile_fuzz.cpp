// Page files: the header check, the root and every typed reader over every
// reachable object, as the runtime reads a loaded page.  Log output goes to
// the standard error stream (no message window).
#include <cstdint>
#include <cstring>
#include <vector>

#include "../tests/pagewalk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1 << 20) return 0;
  // an exact-size copy, so a read past the end is caught
  std::vector<uint8_t> page(data, data + size);
  pagewalk::WalkPage(page.data(), (uint32_t)page.size());
  return 0;
}
