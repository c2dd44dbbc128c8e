// String-table files: read whole through a temporary file as a script's
// StringTable does, then every string asked for, in range and out of it.
#include <cstdint>
#include <string>

#include "pageruntime/scripthost.h"
#include "platform/fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1 << 20) return 0;
  std::string path = kitfuzz::WriteFile("input.str", data, size);
  WholeFile *file = LoadWholeFile(path.c_str());
  if (!file) return 0;
  uint32_t sum = 0;
  for (uint32_t n = 0; n < 4096; n++) {
    const uint8_t *text;
    uint32_t length;
    if (StringTableGet(file->bytes, file->size, n, &text, &length))
      for (uint32_t i = 0; i < length; i++) sum += text[i];
  }
  FreeWholeFile(file);
  return (int)(sum & 0);
}
