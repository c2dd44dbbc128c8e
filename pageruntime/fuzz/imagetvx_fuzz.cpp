// Native (.tvx) images as the image cache reads them: from a file, into an
// entry of the 512 KiB arena, with the colour-table file looked up by name.
#include <cstdint>
#include <string>
#include <vector>

#include "pageruntime/imagecache.h"
#include "platform/fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static std::vector<uint32_t> arena(IMAGE_ARENA_SIZE / 4);
  static bool ready = ImageCacheInit(arena.data(), IMAGE_ARENA_SIZE);
  if (!ready) return 0;
  std::string path = kitfuzz::WriteFile("input.tvx", data, size);
  ImageLoadNative(path.c_str());
  // Forget it again, so the next input is read rather than found.
  ImageFree(ImageCacheFind(path.c_str()));
  return 0;
}
