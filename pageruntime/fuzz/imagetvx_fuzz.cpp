// Native (.tvx) images as the image cache reads them: from a file, into an
// entry of the 512 KiB arena, with the colour-table file looked up by name.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pageruntime/imagecache.h"

namespace {

const std::string &TempFile() {
  static std::string path = [] {
    char name[] = "/tmp/imagetvx_fuzzXXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) std::abort();
    close(fd);
    return std::string(name);
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static std::vector<uint32_t> arena(IMAGE_ARENA_SIZE / 4);
  static bool ready = ImageCacheInit(arena.data(), IMAGE_ARENA_SIZE);
  if (!ready) return 0;
  const std::string &path = TempFile();
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  ImageLoadNative(path.c_str());
  // Forget it again, so the next input is read rather than found.
  ImageFree(ImageCacheFind(path.c_str()));
  return 0;
}
