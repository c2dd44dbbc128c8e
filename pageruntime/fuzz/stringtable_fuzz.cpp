// String-table files: read whole through a temporary file as a script's
// StringTable does, then every string asked for, in range and out of it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "pageruntime/scripthost.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string path = "/tmp/stringtable_fuzz_" + std::to_string(getpid()) + ".str";
  if (size > 1 << 20) return 0;
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  WholeFile *file = LoadWholeFile(path.c_str());
  std::remove(path.c_str());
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
