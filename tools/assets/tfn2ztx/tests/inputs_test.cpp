/*
** The list tfn2ztx reads is one of its inputs like the textures it names:
** a container that would replace it, through a link or a hard link named
** by the list's FILE= line, is refused with nothing written.
*/
#include "../../ztx/tests/support/tooltest.h"
#include "../../ztx/tests/support/ztxbytes.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace tfn2ztx_inputs_test {

namespace fs = std::filesystem;

TEST(Tfn2ZtxInputs, AContainerOverTheListIsRefused) {
  const std::string list = "FILE=merged\nTEXNUM=1\n1,sky.ZTX\n";
  const std::vector<uint8_t> sky = zb::Build({zb::MakeMaterial(0x03, 32, 8, 1, 3)});
  struct Case {
    const char *what;
    void (*make)(const fs::path &dir);
  };
  const Case cases[] = {
      {"a link", [](const fs::path &d) { fs::create_symlink("scene.tfn", d / "merged.ZTX"); }},
      {"a link to a link", [](const fs::path &d) {
         fs::create_symlink("scene.tfn", d / "hop");
         fs::create_symlink("hop", d / "merged.ZTX");
       }},
      {"a hard link", [](const fs::path &d) { fs::create_hard_link(d / "scene.tfn", d / "merged.ZTX"); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ts::TempDir dir;
    ts::WriteFile(dir / "sky.ZTX", sky);
    ts::WriteFile(dir / "scene.tfn", list);
    c.make(dir.path());
    const std::vector<std::string> before = tt::Entries(dir.path());
    int status = -1;
    std::string out = tt::Run("tfn2ztx", dir.path(), "scene", &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(tt::AfterBanner(out), "output file merged.ZTX is one of the inputs; nothing written\n");
    std::vector<uint8_t> now = ts::ReadFile(dir / "scene.tfn");
    EXPECT_EQ(std::string(now.begin(), now.end()), list);
    EXPECT_EQ(tt::Entries(dir.path()), before);
  }
}

}  // namespace tfn2ztx_inputs_test
