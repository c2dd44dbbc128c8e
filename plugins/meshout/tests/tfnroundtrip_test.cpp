/*
** The TFN list the exporter writes, read back by tfn2ztx's own entry: the
** container it builds holds the listed textures in list order, whatever
** the length of the model's and the textures' names; a texture whose name
** the list could not carry is left out with a message.
*/
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../../tools/assets/ztx/tests/support/ztxbytes.h"
#include "exporthost/host.h"
#include "meshout/meshout.h"
#include "testsupport/testsupport.h"
#include "tfn2ztx/tfn2ztx.h"

namespace tfnroundtrip_test {
namespace {

using exporthost::Host;
using exporthost::MessageBoxes;
using exporthost::ScopedUiRecord;
using meshout::MeshExporter;

}  // namespace

TEST(MeshoutTfnRoundTrip, Tfn2ztxReadsTheListAsWritten) {
  /* Names of 79 characters and more were cut by the list reader once;
  ** 200 characters still make file names here. */
  const std::string model(150, 'M'), longTex = "tex_" + std::string(196, 'L');
  struct {
    int32_t startOn, start;
  } starts[] = {{0, 0}, {1, 500}, {1, INT32_MAX - 1} /* numbers past 32 bits */};
  for (auto &st : starts) {
    ts::TempDir dir;
    ts::InDir in(dir.path());
    Host host;
    ScopedUiRecord ui;
    MeshExporter ex;
    ex.host = &host;
    ex.materialStartOn = st.startOn;
    ex.materialStart = st.start;
    ASSERT_TRUE(meshout::InitMaterialList(ex));
    EXPECT_EQ(meshout::RegisterMaterial(ex, "C:\\maps\\" + longTex + ".bmp", nullptr, 1), 0);
    EXPECT_EQ(meshout::RegisterMaterial(ex, "C:\\maps\\brick wall.bmp", nullptr, 1), meshout::kMaterialRefused);
    EXPECT_EQ(meshout::RegisterMaterial(ex, "D:\\anim\\water.tga", nullptr, 2), 1);
    EXPECT_EQ(meshout::RegisterMaterial(ex, "sky.bmp", nullptr, 1), 3);
    meshout::WriteTfnFile(ex, "C:\\out\\" + model + ".zqd");
    ASSERT_EQ(MessageBoxes().size(), 1u);
    EXPECT_NE(MessageBoxes()[0].text.find("\"brick wall\""), std::string::npos);

    /* The textures as the texture export names them. */
    std::vector<zb::Material> textures = {zb::MakeMaterial(0x01, 16, 16, 2, 1), zb::MakeMaterial(0x0A, 8, 8, 1, 2),
                                          zb::MakeMaterial(0x03, 32, 8, 1, 3), zb::MakeMaterial(0x01, 8, 8, 1, 4)};
    const char *names[] = {"", "water0", "water1", "sky"};
    for (size_t i = 0; i < textures.size(); i++)
      ts::WriteFile(dir / ((i ? std::string(names[i]) : longTex) + ".ztx"), zb::Build({textures[i]}));

    ts::MainResult r = ts::CallMain("tfn2ztx", {model}, tfnMain);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(" File      : " + model + ".ZTX\n Materials : 4\n"), std::string::npos) << r.out;
    EXPECT_EQ(ts::ReadFile(dir / (model + ".ZTX")), zb::Build(textures)) << st.start;
  }
}

}  // namespace tfnroundtrip_test
