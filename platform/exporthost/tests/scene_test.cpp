/*
** Meshes, nodes, objects and bitmaps of the host.
*/
#include <gtest/gtest.h>

#include "exporthost/host.h"
#include "exporthost/scenebuilder.h"

namespace scene_test {
namespace {
using namespace exporthost;
}  // namespace

// Face 1 repeats vertex 1, and face 2 names vertex 99, which is past the triangle's vertices. Both
// are expected to get a zero normal.
TEST(HostScene, FaceNormalsAreUnitOrZero) {
  Mesh m = TriangleMesh(Point3(0, 0, 0), Point3(2, 0, 0), Point3(0, 2, 0));
  Face flat;
  flat.v[0] = 0, flat.v[1] = 1, flat.v[2] = 1;
  Face bad;
  bad.v[0] = 0, bad.v[1] = 1, bad.v[2] = 99;
  m.faces.push_back(flat);
  m.faces.push_back(bad);
  // Before buildNormals runs, a face normal reads as the zero vector.
  EXPECT_EQ(m.getFaceNormal(0), Point3());
  m.buildNormals();
  // The corners (0,0), (2,0), (0,2) wind counterclockwise seen from +z, and the normal comes out
  // of unit length.
  EXPECT_EQ(m.getFaceNormal(0), Point3(0, 0, 1));
  EXPECT_EQ(m.getFaceNormal(1), Point3());
  // A face index out of range reads as zero, just like a degenerate face.
  EXPECT_EQ(m.getFaceNormal(2), Point3());
  EXPECT_EQ(m.getFaceNormal(3), Point3());
  /* The texture channel no longer matches the faces. */
  EXPECT_EQ(m.getNumTVerts(), 0);
}

TEST(HostScene, WalkPropertiesAndConversion) {
  Host host;
  SceneBuilder sb(host);
  Node *a = sb.AddMeshNode(nullptr, "a", BoxMesh(2));
  GenericObject *gen = nullptr;
  // gen receives the generic object behind b, which hangs under a.
  Node *b = sb.AddGenericNode(a, "b", kGeomObjectSuperClass, ClassId(0x10, 0), &gen);
  gen->SetConversionMesh(SquareMesh(1));
  ASSERT_EQ(host.GetRootNode()->NumberOfChildren(), 1);
  EXPECT_EQ(host.GetRootNode()->GetChildNode(0), a);
  EXPECT_EQ(a->GetChildNode(0), b);
  EXPECT_EQ(a->GetChildNode(1), nullptr);
  // Child indices past either end answer nullptr.
  EXPECT_EQ(a->GetChildNode(-1), nullptr);

  Object *obj = b->EvalWorldState(0).obj;
  ASSERT_TRUE(obj->CanConvertToType(kTriObjectClassId));
  // Conversion makes a new triangle object from the conversion mesh. The test expects two faces
  // for the square.
  Object *tri = obj->ConvertToType(0, kTriObjectClassId);
  ASSERT_NE(tri, obj);
  EXPECT_EQ(static_cast<TriObject *>(tri)->GetMesh().getNumFaces(), 2);
  // LiveConversions counts converted objects not yet deleted, so DeleteThis brings it back to 0.
  EXPECT_EQ(gen->LiveConversions(), 1);
  tri->DeleteThis();
  EXPECT_EQ(gen->LiveConversions(), 0);
  Object *same = a->EvalWorldState(0).obj;
  // An object that is already a triangle object converts to itself, so there is nothing to delete.
  EXPECT_EQ(same->ConvertToType(0, kTriObjectClassId), same);

  int32_t v = 7;
  // A missing property answers false and leaves v as it was.
  EXPECT_FALSE(a->GetUserPropInt("texanim", v));
  EXPECT_EQ(v, 7);
  a->SetUserPropInt("texanim", -3);
  EXPECT_TRUE(a->GetUserPropInt("texanim", v));
  EXPECT_EQ(v, -3);
  a->SetUserPropText("alpha", "12x");
  // Text that is not a whole integer is refused, and so is a value past the int32 range.
  EXPECT_FALSE(a->GetUserPropInt("alpha", v));
  a->SetUserPropText("alpha", "99999999999");
  EXPECT_FALSE(a->GetUserPropInt("alpha", v));
}

TEST(HostScene, BitmapReadsAreChecked) {
  Host host;
  SceneBuilder sb(host);
  Bitmap *p = sb.PalettedBitmap(2, 2, {{0x1000, 0x2000, 0x3000}, {0xFFFF, 0, 0}},
                                [](int32_t x, int32_t y) { return (uint8_t)((x + y) & 1); });
  uint8_t idx[2];
  // Row 1 from x 0 gives (0+1)&1 = 1, then (1+1)&1 = 0.
  EXPECT_TRUE(p->GetIndexPixels(0, 1, 2, idx));
  EXPECT_EQ(idx[0], 1);
  EXPECT_EQ(idx[1], 0);
  // Starting at x 1, two pixels run past the width of 2, so the read is refused.
  EXPECT_FALSE(p->GetIndexPixels(1, 1, 2, idx));
  Color48 c;
  EXPECT_TRUE(p->GetPalette(1, 1, &c));
  EXPECT_EQ(c.r, 0xFFFF);
  // Index 2 is past the palette's two entries.
  EXPECT_FALSE(p->GetPalette(2, 1, &c));
  Bitmap *rgb = sb.RgbBitmap(3, 1, [](int32_t x, int32_t) { return Color64{(uint16_t)(x * 256), 0, 0, 0}; });
  Color64 px[3];
  EXPECT_TRUE(rgb->GetPixels(0, 0, 3, px));
  // Pixel x 2 has red 2 * 256 = 512.
  EXPECT_EQ(px[2].r, 512);
  // Row 1 lies past the height of 1.
  EXPECT_FALSE(rgb->GetPixels(0, 1, 1, px));
  EXPECT_FALSE(rgb->Paletted());
  EXPECT_EQ(rgb->PaletteSize(), 0);

  // While record lives, each Display call is kept in DisplayedBitmaps.
  ScopedUiRecord record;
  rgb->Display("title");
  ASSERT_EQ(DisplayedBitmaps().size(), 1u);
  EXPECT_EQ(DisplayedBitmaps()[0].title, "title");
  EXPECT_EQ(DisplayedBitmaps()[0].position, 5);
}

TEST(HostScene, ProgressIsRecorded) {
  Host host;
  host.ProgressStart("Export", 1, [](void *) -> uint32_t { return 0; }, nullptr);
  host.ProgressUpdate(50);
  host.ProgressEnd();
  // The log holds one event for the start, one for the update and one for the end, in call order.
  ASSERT_EQ(host.Progress().size(), 3u);
  EXPECT_EQ(host.Progress()[0].title, "Export");
  EXPECT_EQ(host.Progress()[1].percent, 50);
  EXPECT_EQ(host.Progress()[2].kind, ProgressEvent::End);
  EXPECT_FALSE(host.ProgressActive());
}

}  // namespace scene_test
