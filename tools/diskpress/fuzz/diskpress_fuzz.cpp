// libFuzzer target over diskpress's file-list reader and the image it
// builds: the input is the list, packed as
// `diskpress -q -o ramdisk.dat -f list.txt` in a folder holding the files
// a.bin (5000 bytes), b.bin (3 bytes) and art/p.bmp (300 bytes) that
// lists may name (relative names, Windows forms included).
// Seeds: FuzzSeeds.diskpress (tools/diskpress/tests/diskpress_test.cpp).
#include <cstdint>

#include <sys/stat.h>

#include "diskpress/diskpress.h"
#include "platform/fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool files = [] {
    std::vector<uint8_t> a(5000, 'q'), p(300, 7);
    kitfuzz::WriteFile("a.bin", a.data(), a.size());
    kitfuzz::WriteFile("b.bin", a.data(), 3);
    mkdir((kitfuzz::Dir() + "/art").c_str(), 0700);
    kitfuzz::WriteFile("art/p.bmp", p.data(), p.size());
    return true;
  }();
  (void)files;
  kitfuzz::WriteFile("list.txt", data, size);
  kitfuzz::CallMain(dpMain, {"diskpress", "-q", "-o", "ramdisk.dat", "-f", "list.txt"});
  return 0;
}
