/*
** The material list and the TFN texture list written from it.
*/
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "exporthost/host.h"
#include "meshout/meshout.h"
#include "testsupport/privatedev.h"
#include "testsupport/testsupport.h"

namespace materials_test {
namespace {

using namespace exporthost;
using namespace meshout;

// Splits the text on newlines. A last line without a newline still counts, and a single trailing
// newline adds no empty entry.
std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

/* Writes the TFN of `ex` for "C:\out\scene.zqd" in a fresh folder and
** answers its lines. */
std::vector<std::string> TfnLines(MeshExporter &ex) {
  // The folder and the switch into it end with the function, so each call writes into a new empty
  // folder. Only the export path's base name is used, which makes the file scene.TFN.
  ts::TempDir dir;
  ts::InDir in(dir.path());
  WriteTfnFile(ex, "C:\\out\\scene.zqd");
  std::vector<uint8_t> bytes = ts::ReadFile(dir / "scene.TFN");
  return Lines(std::string(bytes.begin(), bytes.end()));
}

}  // namespace

TEST(MeshoutMaterials, BaseNames) {
  EXPECT_EQ(PathBaseName("C:\\maps\\wall.bmp"), "wall");
  EXPECT_EQ(PathBaseName("/tmp/maps/wall.tga"), "wall");
  EXPECT_EQ(PathBaseName("D:wall.a.b"), "wall.a");
  EXPECT_EQ(PathBaseName("wall"), "wall");
  EXPECT_EQ(PathBaseName("C:\\maps.d\\wall"), "wall");
}

// Slots are matched by base name only and case-sensitively. wall from two folders shares slot 0
// and keeps the first bitmap, while Wall takes a new slot. The list starts with room for 50.
TEST(MeshoutMaterials, SameBaseNameInTwoFoldersIsOneSlot) {
  MeshExporter ex;
  ASSERT_TRUE(InitMaterialList(ex));
  EXPECT_EQ(ex.materialCapacity, 50);
  Bitmap a(2, 2), b(2, 2);
  EXPECT_EQ(RegisterMaterial(ex, "C:\\one\\wall.bmp", &a, 1), 0);
  EXPECT_EQ(RegisterMaterial(ex, "C:\\two\\wall.tga", &b, 1), 0);
  EXPECT_EQ(RegisterMaterial(ex, "C:\\two\\Wall.tga", &b, 1), 1);
  EXPECT_EQ(ex.materialCount, 2);
  EXPECT_EQ(ex.materials[0].bitmap, &a);
}

// An animation of n frames takes n consecutive slots, so wall takes slots 2 to 4 and c gets 5.
// Only the first slot holds the name and the frame count, and the follow-up slots have 0 frames
// and an empty name.
TEST(MeshoutMaterials, AnimatedTexturesTakeConsecutiveSlots) {
  MeshExporter ex;
  InitMaterialList(ex);
  EXPECT_EQ(RegisterMaterial(ex, "a.bmp", nullptr, 1), 0);
  EXPECT_EQ(RegisterMaterial(ex, "b.bmp", nullptr, 1), 1);
  EXPECT_EQ(RegisterMaterial(ex, "wall.bmp", nullptr, 3), 2);
  EXPECT_EQ(RegisterMaterial(ex, "c.bmp", nullptr, 1), 5);
  EXPECT_EQ(RegisterMaterial(ex, "wall.bmp", nullptr, 3), 2);
  EXPECT_EQ(ex.materialCount, 6);
  EXPECT_EQ(ex.materials[2].frames, 3);
  EXPECT_EQ(ex.materials[3].frames, 0);
  EXPECT_EQ(ex.materials[4].name, "");
  /* The empty follow-up slots are never found by name. */
  EXPECT_EQ(RegisterMaterial(ex, "C:\\x\\.bmp", nullptr, 1), 6);
}

// Any frame count below 1, including INT32_MIN, is stored as 1 and takes one slot, so b gets slot
// 1.
TEST(MeshoutMaterials, FramesBelowOneCountAsOne) {
  for (int32_t frames : {0, -5, INT32_MIN}) {
    MeshExporter ex;
    InitMaterialList(ex);
    EXPECT_EQ(RegisterMaterial(ex, "a.bmp", nullptr, frames), 0);
    EXPECT_EQ(RegisterMaterial(ex, "b.bmp", nullptr, 1), 1);
    EXPECT_EQ(ex.materialCount, 2);
    EXPECT_EQ(ex.materials[0].frames, 1);
  }
}

// The capacity grows in steps of 50 and always stays above the count, so registering the 100th
// texture already raises it to 150. materials is sized to the capacity at every step.
TEST(MeshoutMaterials, ListGrowsInStepsAndKeepsAFreeSlot) {
  MeshExporter ex;
  InitMaterialList(ex);
  for (int i = 0; i < 120; i++) {
    EXPECT_EQ(RegisterMaterial(ex, "t" + std::to_string(i) + ".bmp", nullptr, 1), i);
    EXPECT_LT(ex.materialCount, ex.materialCapacity);
    EXPECT_EQ(ex.materialCapacity % 50, 0);
    EXPECT_EQ((size_t)ex.materialCapacity, ex.materials.size());
  }
  EXPECT_EQ(ex.materialCount, 120);
  EXPECT_EQ(ex.materialCapacity, 150);
  EXPECT_EQ(ex.materials[119].name, "t119");
  /* One animation larger than a step. */
  EXPECT_EQ(RegisterMaterial(ex, "anim.bmp", nullptr, 175), 120);
  // 175 frames bring the count to 295, and the capacity jumps straight to 300, the next multiple
  // of 50 above it.
  EXPECT_EQ(ex.materialCount, 295);
  EXPECT_EQ(ex.materialCapacity, 300);
}

// materialSlotLimit caps the slots at 100. After a's 40 slots, huge cannot fit and b's 70 would
// reach 110. Each failure answers 0 and shows one box, and both leave the count at 40 and the
// capacity at 50.
TEST(MeshoutMaterials, FailedGrowthKeepsTheCount) {
  Host host;
  ScopedUiRecord ui;
  MeshExporter ex;
  ex.host = &host;
  ex.materialSlotLimit = 100;
  InitMaterialList(ex);
  EXPECT_EQ(RegisterMaterial(ex, "a.bmp", nullptr, 40), 0);
  EXPECT_EQ(RegisterMaterial(ex, "huge.bmp", nullptr, INT32_MAX), 0);
  EXPECT_EQ(RegisterMaterial(ex, "b.bmp", nullptr, 70), 0);
  EXPECT_EQ(ex.materialCount, 40);
  EXPECT_EQ(ex.materialCapacity, 50);
  ASSERT_EQ(MessageBoxes().size(), 2u);
  EXPECT_EQ(MessageBoxes()[0].text, "Extra material buffer could not be allocated, polygons not correctly textured");
  /* What fits still goes in. */
  EXPECT_EQ(RegisterMaterial(ex, "c.bmp", nullptr, 5), 40);
  // Five slots still fit under the limit, so c gets slot 40 and the count becomes 45.
  EXPECT_EQ(ex.materialCount, 45);
}

// Each case is a name holding a space, tab, CR, LF, FF, VT or NUL, or one longer than
// kTextureNameMax. A refused name answers kMaterialRefused, takes no slot, and is boxed only once
// per list, however often it is registered.
TEST(MeshoutMaterials, NamesTheTfnListCannotCarryAreRefusedOnce) {
  const std::string spaced = " holds white space or control characters that can not stand in the TFN texture list";
  struct {
    std::string path, name, why;
  } cases[] = {
      {"C:\\maps\\brick wall.bmp", "brick wall", spaced},
      {" lead.bmp", " lead", spaced},
      {"tab\there.bmp", "tab\there", spaced},
      {"cr\rlf\n.bmp", "cr\rlf\n", spaced},
      {"ff\f\v.bmp", "ff\f\v", spaced},
      {std::string("nul\0x.bmp", 9), std::string("nul\0x", 5), spaced},
      {std::string(kTextureNameMax + 1, 'n') + ".bmp", std::string(kTextureNameMax + 1, 'n'),
       " is too long for the TFN texture list"},
  };
  for (auto &c : cases) {
    Host host;
    ScopedUiRecord ui;
    MeshExporter ex;
    ex.host = &host;
    InitMaterialList(ex);
    EXPECT_EQ(RegisterMaterial(ex, "a.bmp", nullptr, 1), 0);
    EXPECT_EQ(RegisterMaterial(ex, c.path, nullptr, 1), kMaterialRefused) << c.name;
    // Registering the name again, even as an animation, is refused without a second box.
    EXPECT_EQ(RegisterMaterial(ex, c.path, nullptr, 3), kMaterialRefused) << c.name;
    EXPECT_EQ(RegisterMaterial(ex, "b.bmp", nullptr, 1), 1);
    EXPECT_EQ(ex.materialCount, 2);
    ASSERT_EQ(MessageBoxes().size(), 1u) << c.name;
    /* The box takes a C string: a NUL ends its text. */
    std::string text = "Texture name \"" + c.name + "\"" + c.why + ", texture not used";
    EXPECT_EQ(MessageBoxes()[0].text, std::string(text.c_str()));
    /* The next export reports it again. */
    InitMaterialList(ex);
    // InitMaterialList forgets what was already reported, so the same name gives a second box.
    EXPECT_EQ(RegisterMaterial(ex, c.path, nullptr, 1), kMaterialRefused) << c.name;
    EXPECT_EQ(MessageBoxes().size(), 2u) << c.name;
  }
  /* The longest name and names with other characters go in. */
  MeshExporter ex;
  // A name of exactly kTextureNameMax characters goes in, and so does one with punctuation, a 0x01
  // byte and non-ASCII bytes.
  InitMaterialList(ex);
  EXPECT_EQ(RegisterMaterial(ex, std::string(kTextureNameMax, 'n') + ".bmp", nullptr, 1), 0);
  EXPECT_EQ(RegisterMaterial(ex, "#wall,1_\x01\xC3\xA9.bmp", nullptr, 1), 1);
}

// a fills all but one of the kTfnTexturesMax slots. b's 2 frames would go past the limit and get a
// box, c takes the last slot, and d finds none and gives the second box.
TEST(MeshoutMaterials, NoMoreSlotsThanAListMayHold) {
  Host host;
  ScopedUiRecord ui;
  MeshExporter ex;
  ex.host = &host;
  InitMaterialList(ex);
  EXPECT_EQ(RegisterMaterial(ex, "a.bmp", nullptr, (int32_t)kTfnTexturesMax - 1), 0);
  EXPECT_EQ(RegisterMaterial(ex, "b.bmp", nullptr, 2), 0);
  EXPECT_EQ(RegisterMaterial(ex, "c.bmp", nullptr, 1), (int32_t)kTfnTexturesMax - 1);
  EXPECT_EQ(ex.materialCount, kTfnTexturesMax);
  EXPECT_EQ(RegisterMaterial(ex, "d.bmp", nullptr, 1), 0);
  EXPECT_EQ(ex.materialCount, kTfnTexturesMax);
  ASSERT_EQ(MessageBoxes().size(), 2u);
  EXPECT_EQ(MessageBoxes()[1].text, "Extra material buffer could not be allocated, polygons not correctly textured");
}

// The list opens with a fixed comment head whose third line's text is left open by the test. The
// model's base name and the texture count follow, and a blank line ends it.
TEST(MeshoutTfn, FixedHeadAndNoTextures) {
  MeshExporter ex;
  InitMaterialList(ex);
  std::vector<std::string> lines = TfnLines(ex);
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[0], "#\t");
  EXPECT_EQ(lines[1], "#\tTRILOX TextureFileName ascii file");
  EXPECT_EQ(lines[2].substr(0, 2), "#\t");
  EXPECT_GT(lines[2].size(), 2u);
  EXPECT_EQ(lines[3], "#\t");
  // The model is named with an upper-case ZQD even though the export path ends in .zqd.
  EXPECT_EQ(lines[4], "#\tData for : scene.ZQD");
  EXPECT_EQ(lines[5], "#\t");
  EXPECT_EQ(lines[6], "");
  EXPECT_EQ(lines[7], "#zqd_file");
  EXPECT_EQ(lines[8], "FILE=scene");
  EXPECT_EQ(lines[9], "#tex_used");
  EXPECT_EQ(lines[10], "TEXNUM=0");
  EXPECT_EQ(lines[11], "");
}

// With the start box on, numbering begins at 100. wall's three frames become wall0 to wall2, and
// z's 0 frames count as one.
TEST(MeshoutTfn, NumberedLinesOfStillAndAnimatedTextures) {
  MeshExporter ex;
  InitMaterialList(ex);
  ex.materialStartOn = 1;
  ex.materialStart = 100;
  RegisterMaterial(ex, "a.bmp", nullptr, 1);
  RegisterMaterial(ex, "b.bmp", nullptr, 1);
  RegisterMaterial(ex, "wall.bmp", nullptr, 3);
  RegisterMaterial(ex, "z.bmp", nullptr, 0);
  std::vector<std::string> lines = TfnLines(ex);
  ASSERT_EQ(lines.size(), 18u);
  EXPECT_EQ(lines[10], "TEXNUM=6");
  EXPECT_EQ(lines[12], "100,a.ZTX");
  EXPECT_EQ(lines[13], "101,b.ZTX");
  EXPECT_EQ(lines[14], "102,wall0.ZTX");
  EXPECT_EQ(lines[15], "103,wall1.ZTX");
  EXPECT_EQ(lines[16], "104,wall2.ZTX");
  EXPECT_EQ(lines[17], "105,z.ZTX");
  /* The box off: numbers from 0. */
  ex.materialStartOn = 0;
  EXPECT_EQ(TfnLines(ex)[12], "0,a.ZTX");
}

// A slot with 0 frames set directly is still written as one line, and the writer moves on to b.
TEST(MeshoutTfn, ZeroFramesInTheListDoNotStallTheWriter) {
  MeshExporter ex;
  InitMaterialList(ex);
  RegisterMaterial(ex, "a.bmp", nullptr, 1);
  RegisterMaterial(ex, "b.bmp", nullptr, 1);
  ex.materials[0].frames = 0; /* as a list from elsewhere might hold */
  std::vector<std::string> lines = TfnLines(ex);
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[12], "0,a.ZTX");
  EXPECT_EQ(lines[13], "1,b.ZTX");
}

TEST(MeshoutTfn, StartIdOf500) {
  MeshExporter ex;
  InitMaterialList(ex);
  ex.materialStartOn = 1;
  ex.materialStart = 500;
  RegisterMaterial(ex, "a.bmp", nullptr, 1);
  // A start id of 500 is used exactly as given.
  EXPECT_EQ(TfnLines(ex)[12], "500,a.ZTX");
}

/* A list that cannot be created, or whose write fails (here through a
** link to a full device, which stays), is reported. */
TEST(MeshoutTfn, UncreatableOrUnwritableFileIsReported) {
  // Each case puts something at scene.TFN before the write. A folder blocks creation, while a link
  // to /dev/full lets the open succeed but makes the write fail, and the system's message is
  // appended to the box text.
  struct {
    const char *what;
    void (*make)(const std::filesystem::path &name);
    std::string message;
    bool link;
  } cases[] = {
      {"a folder in the way", [](const std::filesystem::path &n) { std::filesystem::create_directory(n); },
       "Material output file could not be created", false},
      {"a link to a full device", [](const std::filesystem::path &n) { std::filesystem::create_symlink("/dev/full", n); },
       "Material output file could not be written: No space left on device", true},
  };
  /* Names the system's own files: only a /dev of the test's own may be
  ** at stake if the writer regresses. */
  bool isolated = ts::WithPrivateDev([&] {
    for (auto &c : cases) {
      SCOPED_TRACE(c.what);
      Host host;
      ScopedUiRecord ui;
      MeshExporter ex;
      ex.host = &host;
      InitMaterialList(ex);
      ts::TempDir dir;
      ts::InDir in(dir.path());
      c.make(dir / "scene.TFN");
      WriteTfnFile(ex, "scene.zqd");
      ASSERT_EQ(MessageBoxes().size(), 1u);
      EXPECT_EQ(MessageBoxes()[0].text, c.message);
      EXPECT_EQ(MessageBoxes()[0].caption, "TRILOX Export PlugIn Error");
      // The link is still in place after the failed write.
      EXPECT_EQ(std::filesystem::is_symlink(dir / "scene.TFN"), c.link);
    }
  });
  // WithPrivateDev answers false when no private /dev could be set up, and the test is then
  // skipped rather than failed.
  if (!isolated) GTEST_SKIP() << ts::kNoPrivateDev;
}

// Each case would give a list that could not be read back: an empty, multi-line or over-long model
// name, a texture name with a space, or more than kTfnTexturesMax textures. Any one of them stops
// the whole write.
TEST(MeshoutTfn, ListsThatWouldNotReadBackAreNotWritten) {
  struct {
    std::string exportPath, texture;
    int32_t count; /* 0: as registered */
    std::string message;
  } cases[] = {
      {"C:\\out\\.zqd", "a.bmp", 0, "Model name \"\" can not stand in the TFN texture list, no TFN file written"},
      {"sc\nene.zqd", "a.bmp", 0, "Model name \"sc\nene\" can not stand in the TFN texture list, no TFN file written"},
      {"sc\rene.zqd", "a.bmp", 0, "Model name \"sc\rene\" can not stand in the TFN texture list, no TFN file written"},
      {std::string(kTfnLineMax - 4, 'm') + ".zqd", "a.bmp", 0,
       "Model name \"" + std::string(kTfnLineMax - 4, 'm') +
           "\" can not stand in the TFN texture list, no TFN file written"},
      {"scene.zqd", "a b.bmp", 0, "Texture name \"a b\" can not stand in the TFN texture list, no TFN file written"},
      {"scene.zqd", "a.bmp", (int32_t)kTfnTexturesMax + 1,
       "More than 65535 textures for the TFN texture list, no TFN file written"},
  };
  for (auto &c : cases) {
    Host host;
    ScopedUiRecord ui;
    MeshExporter ex;
    ex.host = &host;
    InitMaterialList(ex);
    RegisterMaterial(ex, "first.bmp", nullptr, 1);
    /* Entered as a list from elsewhere might hold them. */
    ex.materials[1].name = PathBaseName(c.texture);
    // These names bypass RegisterMaterial, so only the writer's own checks can catch them.
    ex.materials[1].frames = 1;
    // A count of 0 in the table keeps the two registered slots.
    ex.materialCount = c.count ? c.count : 2;
    ts::TempDir dir;
    ts::InDir in(dir.path());
    WriteTfnFile(ex, c.exportPath);
    ASSERT_EQ(MessageBoxes().size(), 1u) << c.message;
    EXPECT_EQ(MessageBoxes()[0].text, c.message);
    // Nothing is left behind, not even an empty file.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << c.message;
  }
}

}  // namespace materials_test
