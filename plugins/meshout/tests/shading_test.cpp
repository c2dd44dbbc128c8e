/*
** Face shading: wire, diffuse and vertex colours, sub-material choice,
** texture coordinates with their snap, and the face-map tables.
*/
#include <gtest/gtest.h>

#include <cmath>

#include "exporthost/scenebuilder.h"
#include "meshout/meshout.h"

namespace shading_test {
namespace {

using namespace exporthost;
using namespace meshout;

// Output corner k takes mesh corner order[k]: kKeep keeps the face's order and kReverse swaps
// corners 0 and 2.
const int32_t kKeep[3] = {0, 1, 2};
const int32_t kReverse[3] = {2, 1, 0};

// ScopedUiRecord captures the message boxes that MessageBoxes() returns. InitMaterialList runs
// before any ShadeFace call, which may add textures to the exporter's material list.
struct Scene {
  Host host;
  SceneBuilder sb{host};
  MeshExporter ex;
  ScopedUiRecord ui;
  Scene() {
    ex.host = &host;
    InitMaterialList(ex);
  }
};

// Also requires the fourth colour byte to be 0.
void ExpectCorner(const ExportPolygon &p, int k, uint8_t r, uint8_t g, uint8_t b) {
  EXPECT_EQ(p.colours[k][0], r) << "corner " << k;
  EXPECT_EQ(p.colours[k][1], g) << "corner " << k;
  EXPECT_EQ(p.colours[k][2], b) << "corner " << k;
  EXPECT_EQ(p.colours[k][3], 0) << "corner " << k;
}

/* One face whose texture vertices put u and v at the given 16.16 values. */
Mesh UvMesh(const int32_t u[3], const int32_t v[3]) {
  Mesh m = TriangleMesh(Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0));
  for (int i = 0; i < 3; i++) m.tVerts[i] = Point3((float)u[i] / 65536.0f, (float)v[i] / 65536.0f, 0);
  return m;
}

}  // namespace

TEST(MeshoutShading, WireColourColoursEveryCorner) {
  Scene s;
  Node *n = s.sb.AddMeshNode(nullptr, "n", TriangleMesh(Point3(), Point3(1, 0, 0), Point3(0, 1, 0)));
  // The wire colour's low byte is red, so 0x00336699 shades each corner as (0x99, 0x66, 0x33).
  n->SetWireColor(0x00336699);
  ExportPolygon p;
  Mesh &m = static_cast<TriObject *>(n->GetObjectRef())->mesh;
  ShadeFace(s.ex, n, nullptr, m, 0, p, kReverse);
  EXPECT_EQ(p.flags, kShadeColoured);
  for (int k = 0; k < 3; k++) ExpectCorner(p, k, 0x99, 0x66, 0x33);
  /* A material of another class shades with the wire colour too. */
  Material *other = s.host.Own(std::make_unique<Material>(ClassId(0x1234, 0)));
  ExportPolygon q;
  ShadeFace(s.ex, n, other, m, 0, q, kKeep);
  ExpectCorner(q, 0, 0x99, 0x66, 0x33);
}

TEST(MeshoutShading, VertexColoursReplaceTheWireColourInCornerOrder) {
  Scene s;
  Mesh m = TriangleMesh(Point3(), Point3(1, 0, 0), Point3(0, 1, 0));
  // Blue 0.5 becomes 127 (0.5 times 255 is 127.5, with the fraction cut off). kReverse puts it in
  // corner 0.
  AddVertexColours(m, {Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 0.5f)});
  Node *n = s.sb.AddMeshNode(nullptr, "n", m);
  n->SetWireColor(0x00336699);
  ExportPolygon p;
  ShadeFace(s.ex, n, nullptr, static_cast<TriObject *>(n->GetObjectRef())->mesh, 0, p, kReverse);
  EXPECT_EQ(p.flags, kShadeColoured);
  ExpectCorner(p, 0, 0, 0, 127);
  ExpectCorner(p, 1, 0, 255, 0);
  ExpectCorner(p, 2, 255, 0, 0);
}

TEST(MeshoutShading, SubMaterialByIdModuloCountAndDiffuseBytes) {
  Scene s;
  Material *a = s.sb.StdMaterial(Color(0.1f, 0.1f, 0.1f));
  Material *b = s.sb.StdMaterial(Color(1.2f, 0.5f, 1.0f));
  Material *c = s.sb.StdMaterial(Color(0.9f, 0.9f, 0.9f));
  Material *multi = s.sb.MultiMaterial({a, b, c});
  Mesh m = TriangleMesh(Point3(), Point3(1, 0, 0), Point3(0, 1, 0));
  // Face id 4 with three sub-materials picks index 4 mod 3 = 1, which is material b.
  m.faces[0].matId = 4;
  Node *n = s.sb.AddMeshNode(nullptr, "n", m);
  ExportPolygon p;
  ShadeFace(s.ex, n, multi, static_cast<TriObject *>(n->GetObjectRef())->mesh, 0, p, kKeep);
  EXPECT_EQ(p.flags, kShadeColoured);
  /* 1.2 x 255 = 306, of which the low byte 50 is kept. */
  for (int k = 0; k < 3; k++) ExpectCorner(p, k, 50, 127, 255);
}

TEST(MeshoutShading, TexturedFaceGetsMaterialAndCoordinates) {
  Scene s;
  Bitmap *bm = s.sb.RgbBitmap(8, 8, [](int32_t, int32_t) { return Color64(); });
  // The material name is the bitmap's file name without its folder or extension, so "wall" is
  // expected.
  Material *mtl = s.sb.TexturedMaterial(s.sb.BitmapTexture("C:\\maps\\wall.bmp", bm));
  const int32_t u[3] = {0x0000, 0x10000, 0x4000};
  const int32_t v[3] = {0x8000, 0x2000, 0x10000};
  Mesh m = UvMesh(u, v);
  // White vertex colours keep kShadeColoured set alongside kShadeTextured.
  AddVertexColours(m, {Point3(1, 1, 1), Point3(1, 1, 1), Point3(1, 1, 1)});
  Node *n = s.sb.AddMeshNode(nullptr, "n", m);
  ExportPolygon p;
  p.frames = 1;
  ShadeFace(s.ex, n, mtl, static_cast<TriObject *>(n->GetObjectRef())->mesh, 0, p, kReverse);
  EXPECT_EQ(p.flags, kShadeTextured | kShadeColoured);
  // The first texture added takes list index 0.
  EXPECT_EQ(p.material, 0);
  ASSERT_EQ(s.ex.materialCount, 1);
  EXPECT_EQ(s.ex.materials[0].name, "wall");
  EXPECT_EQ(s.ex.materials[0].bitmap, bm);
  /* Reversed corners. */
  EXPECT_EQ(p.u[0], 0x4000);
  EXPECT_EQ(p.v[0], 0x10000);
  EXPECT_EQ(p.u[1], 0x10000);
  EXPECT_EQ(p.v[1], 0x2000);
  EXPECT_EQ(p.u[2], 0);
  EXPECT_EQ(p.v[2], 0x8000);
  ExpectCorner(p, 0, 255, 255, 255);
}

TEST(MeshoutShading, SnapOnlyWithBilinearAndABitmap) {
  struct Case {
    int32_t in, bilinearOn, noBitmap;
  };
  // With bilinear on and a bitmap present, values up to 0x30 below 1.0 snap to 1.0 and values up
  // to 0x28 from 0 snap to 0, mirrored for negatives. So 0xFFD0 becomes 0x10000, 0xFFCF stays,
  // 0x28 becomes 0 and 0x29 stays.
  const Case cases[] = {
      {0xFFD0, 0x10000, 0xFFD0},     {-0xFFD0, -0x10000, -0xFFD0}, {0x28, 0, 0x28},
      {0x29, 0x29, 0x29},            {-0x28, 0, -0x28},            {0xFFCF, 0xFFCF, 0xFFCF},
      {0x10000, 0x10000, 0x10000},   {-0x10001, -0x10001, -0x10001},
  };
  for (const Case &c : cases) {
    for (int mode = 0; mode < 3; mode++) {
      Scene s;
      // Mode 0 has bilinear and a bitmap, mode 1 turns bilinear off, and mode 2 has no bitmap.
      // Only mode 0 snaps.
      s.ex.bilinear = mode != 1;
      Bitmap *bm = mode == 2 ? nullptr : s.sb.RgbBitmap(4, 4, [](int32_t, int32_t) { return Color64(); });
      Material *mtl = s.sb.TexturedMaterial(s.sb.BitmapTexture("t.bmp", bm));
      const int32_t u[3] = {c.in, c.in, c.in};
      Mesh m = UvMesh(u, u);
      Node *n = s.sb.AddMeshNode(nullptr, "n", m);
      ExportPolygon p;
      ShadeFace(s.ex, n, mtl, static_cast<TriObject *>(n->GetObjectRef())->mesh, 0, p, kKeep);
      int32_t want = mode == 0 ? c.bilinearOn : c.in;
      EXPECT_EQ(p.u[1], want) << std::hex << c.in << " mode " << mode;
      EXPECT_EQ(p.v[2], want) << std::hex << c.in << " mode " << mode;
    }
  }
}

TEST(MeshoutShading, CoordinateGeneratorMovesTurnsAndTiles) {
  Scene s;
  // Bilinear is off so the snap cannot move the generated coordinates.
  s.ex.bilinear = 0;
  BitmapTex *map = s.sb.BitmapTexture("t.bmp", nullptr);
  map->uvGen->uOffset = 0.25f;
  map->uvGen->uTiling = 2.0f;
  const int32_t u[3] = {0x8000, 0x8000, 0x10000};
  const int32_t v[3] = {0x8000, 0x8000, 0x8000};
  Node *n = s.sb.AddMeshNode(nullptr, "n", UvMesh(u, v));
  Material *mtl = s.sb.TexturedMaterial(map);
  ExportPolygon p;
  ShadeFace(s.ex, n, mtl, static_cast<TriObject *>(n->GetObjectRef())->mesh, 0, p, kKeep);
  /* (0.5 - 0.75) x 2 + 0.5 = 0 */
  EXPECT_EQ(p.u[0], 0);
  EXPECT_EQ(p.v[0], 0x8000);
  /* A quarter turn counter-clockwise: (1, 0.5) -> (0.5, 1). */
  map->uvGen->uOffset = 0;
  map->uvGen->uTiling = 1;
  map->uvGen->wAngle = 3.14159265f / 2;
  ExportPolygon q;
  ShadeFace(s.ex, n, mtl, static_cast<TriObject *>(n->GetObjectRef())->mesh, 0, q, kKeep);
  // Float rounding in the turn allows an error of 2 units.
  EXPECT_NEAR(q.u[2], 0x8000, 2);
  EXPECT_NEAR(q.v[2], 0x10000, 2);
  /* No generator: the identity. */
  map->uvGen.reset();
  ExportPolygon r;
  ShadeFace(s.ex, n, mtl, static_cast<TriObject *>(n->GetObjectRef())->mesh, 0, r, kKeep);
  EXPECT_EQ(r.u[2], 0x10000);
}

TEST(MeshoutShading, TextureWithoutMappingCoordsReportsEachFaceAndUsesDiffuse) {
  Scene s;
  // The box mesh has no texture vertices, so each shaded face is reported separately and falls
  // back to the green diffuse colour.
  Mesh m = BoxMesh(1);
  std::string longName(300, 'n');
  Node *n = s.sb.AddMeshNode(nullptr, longName, m);
  Material *mtl = s.sb.TexturedMaterial(s.sb.BitmapTexture("t.bmp", nullptr), Color(0, 1, 0));
  for (int32_t f = 0; f < 2; f++) {
    ExportPolygon p;
    ShadeFace(s.ex, n, mtl, static_cast<TriObject *>(n->GetObjectRef())->mesh, f, p, kKeep);
    EXPECT_EQ(p.flags, kShadeColoured);
    ExpectCorner(p, 0, 0, 255, 0);
  }
  ASSERT_EQ(MessageBoxes().size(), 2u);
  // The 300-character node name appears whole in the message.
  EXPECT_EQ(MessageBoxes()[0].text, "Object " + longName + " has texture applied but no mapping coords");
  EXPECT_EQ(MessageBoxes()[0].caption, "TRILOX Export PlugIn Error");
  EXPECT_EQ(MessageBoxes()[0].parentTitle, s.host.GetMainWindow()->Title());
  // The texture is never added to the list.
  EXPECT_EQ(s.ex.materialCount, 0);
}

TEST(MeshoutShading, TextureTheListCannotNameUsesDiffuseAndIsReportedOnce) {
  Scene s;
  Bitmap *bm = s.sb.RgbBitmap(8, 8, [](int32_t, int32_t) { return Color64(); });
  // The space in the base name "brick wall" makes the texture unusable, so the faces are shaded
  // with the red diffuse colour instead.
  Material *mtl = s.sb.TexturedMaterial(s.sb.BitmapTexture("C:\\maps\\brick wall.bmp", bm), Color(1, 0, 0));
  const int32_t uv[3] = {0, 0x10000, 0};
  Mesh m = UvMesh(uv, uv);
  Node *n = s.sb.AddMeshNode(nullptr, "n", m);
  for (int i = 0; i < 3; i++) {
    ExportPolygon p;
    p.frames = 1;
    ShadeFace(s.ex, n, mtl, static_cast<TriObject *>(n->GetObjectRef())->mesh, 0, p, kKeep);
    EXPECT_EQ(p.flags, kShadeColoured);
    EXPECT_EQ(p.material, 0);
    ExpectCorner(p, 2, 255, 0, 0);
  }
  // The message is shown once, although the face is shaded three times.
  ASSERT_EQ(MessageBoxes().size(), 1u);
  EXPECT_EQ(MessageBoxes()[0].text,
            "Texture name \"brick wall\" holds white space or control characters that can not stand in the TFN "
            "texture list, texture not used");
  EXPECT_EQ(s.ex.materialCount, 0);
}

TEST(MeshoutShading, FaceMapTables) {
  struct Case {
    uint32_t flags;
    uint32_t v[3];
    float want[3][2];
  };
  /* A = (0,0) (1,0) (1,1); B = (1,1) (0,1) (0,0). */
  const Case cases[] = {
      {kEdgeAll, {0, 1, 2}, {{0, 0}, {1, 0}, {1, 1}}},          /* d 2, start 0, v1 < v2: A */
      {kEdgeAll, {0, 2, 1}, {{1, 1}, {0, 1}, {0, 0}}},          /* v1 > v2: B */
      {kEdgeB | kEdgeC, {0, 1, 2}, {{0, 0}, {1, 1}, {0, 1}}},   /* d 0, start 2, v2 > v0: B */
      {kEdgeB | kEdgeC, {5, 1, 2}, {{1, 1}, {0, 0}, {1, 0}}},   /* v2 < v0: A */
      {kEdgeA | kEdgeC, {3, 1, 2}, {{0, 1}, {0, 0}, {1, 1}}},   /* d 1, start 1, v0 > v1: B */
      {kEdgeA | kEdgeC, {0, 1, 2}, {{1, 0}, {1, 1}, {0, 0}}},   /* v0 < v1: A */
      {kEdgeA | kEdgeB, {0, 1, 2}, {{0, 0}, {1, 0}, {1, 1}}},   /* d 2 again */
  };
  // With all edges or only A and B visible, the test compares v1 with v2. With only B and C it
  // compares v2 with v0, and with only A and C it compares v0 with v1. The smaller index picks
  // table A.
  int i = 0;
  for (const Case &c : cases) {
    Face f;
    f.flags = c.flags;
    for (int k = 0; k < 3; k++) f.v[k] = c.v[k];
    Point3 out[3];
    MakeFaceMapUv(f, out);
    for (int k = 0; k < 3; k++) {
      // Exact float comparison holds because the tables contain only 0 and 1.
      EXPECT_EQ(out[k].x, c.want[k][0]) << "case " << i << " point " << k;
      EXPECT_EQ(out[k].y, c.want[k][1]) << "case " << i << " point " << k;
      EXPECT_EQ(out[k].z, 0.0f);
    }
    i++;
  }
}

TEST(MeshoutShading, FaceMappedMaterialUsesTheTables) {
  Scene s;
  // Bilinear is off so the table values of exactly 0 and 1 reach the polygon unchanged.
  s.ex.bilinear = 0;
  Material *mtl = s.sb.TexturedMaterial(s.sb.BitmapTexture("t.bmp", nullptr));
  mtl->faceMap = true;
  Node *n = s.sb.AddMeshNode(nullptr, "n", TriangleMesh(Point3(), Point3(1, 0, 0), Point3(0, 1, 0)));
  ExportPolygon p;
  ShadeFace(s.ex, n, mtl, static_cast<TriObject *>(n->GetObjectRef())->mesh, 0, p, kReverse);
  /* Table A (v1 < v2, all edges visible), corners reversed. */
  EXPECT_EQ(p.u[0], 0x10000);
  EXPECT_EQ(p.v[0], 0x10000);
  EXPECT_EQ(p.u[1], 0x10000);
  EXPECT_EQ(p.v[1], 0);
  EXPECT_EQ(p.u[2], 0);
  EXPECT_EQ(p.v[2], 0);
}

}  // namespace shading_test
