// libFuzzer target over tfn2ztx's TFN list reader: the input is SCENE.TFN,
// joined as `tfn2ztx SCENE` from three fixed containers it may name
// (wall0.ZTX, wall1.ztx, sky.ZTX, made by the tests' container builder).
// Seeds: FuzzSeeds.tfn2ztx (tools/assets/tfn2ztx/tests/tfn2ztx_test.cpp).
#include <cstdint>

#include "../../ztx/tests/support/ztxbytes.h"
#include "platform/fuzzsupport.h"
#include "tfn2ztx/tfn2ztx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool textures = [] {
    const std::pair<const char *, zb::Material> files[] = {{"wall0.ZTX", zb::MakeMaterial(0x01, 16, 16, 2, 1)},
                                                           {"wall1.ztx", zb::MakeMaterial(0x0A, 8, 8, 1, 2)},
                                                           {"sky.ZTX", zb::MakeMaterial(0x03, 32, 8, 1, 3)}};
    for (const auto &f : files) {
      std::vector<uint8_t> b = zb::Build({f.second});
      kitfuzz::WriteFile(f.first, b.data(), b.size());
    }
    return true;
  }();
  (void)textures;
  kitfuzz::WriteFile("SCENE.TFN", data, size);
  kitfuzz::CallMain(tfnMain, {"tfn2ztx", kitfuzz::Dir() + "/SCENE"});
  return 0;
}
