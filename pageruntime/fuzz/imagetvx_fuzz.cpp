// Native (.tvx) images as the image cache reads them: from a file, into an
// entry of the 512 KiB arena, with the colour-table file looked up by name
// in the current folder.  Each input is loaded in the target's own folder,
// beside the table the seeds name, so that mutants reach the table's path;
// the folder is changed back afterwards, as libFuzzer reads its inputs by
// the paths it was given.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "imagebuilder.h"
#include "pageruntime/imagecache.h"
#include "platform/fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static std::vector<uint32_t> arena(IMAGE_ARENA_SIZE / 4);
  static bool ready = ImageCacheInit(arena.data(), IMAGE_ARENA_SIZE);
  static const bool tableWritten = [] {
    auto [name, bytes] = imagebuilder::TvxSeedClut();
    kitfuzz::WriteFile(name, bytes.data(), bytes.size());
    return true;
  }();
  if (!ready || !tableWritten) return 0;
  std::string path = kitfuzz::WriteFile("input.tvx", data, size);
  int back = open(".", O_RDONLY | O_DIRECTORY);
  if (back < 0 || chdir(kitfuzz::Dir().c_str()) != 0) abort();
  ImageLoadNative(path.c_str());
  // Forget it again, so the next input is read rather than found.
  ImageFree(ImageCacheFind(path.c_str()));
  if (fchdir(back) != 0) abort();
  close(back);
  return 0;
}
