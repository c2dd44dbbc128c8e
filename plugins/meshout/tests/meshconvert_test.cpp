/*
** Mesh conversion: the export transform's precision, corner order by
** parity, degenerate faces, welding through the exporter, face normals,
** node properties, and the indexed lists against the plain scan on whole
** meshes.
*/
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "../src/meshconvert.h"
#include "exporthost/scenebuilder.h"
#include "testsupport/testsupport.h"

namespace meshconvert_test {
using namespace meshout;
using exporthost::Mesh;
using exporthost::Point3;
namespace {

/* An exporter with one object of room for `faces` polygons, ready to
** convert into. */
struct Fixture {
  // The scene builder is bound to this host when constructed, so every node it adds appears under
  // the host's root node.
  exporthost::Host host;
  exporthost::SceneBuilder sb{host};
  // ex receives the converted polygons and vertices; ctx carries the export transform and the
  // dropped and saturated counters that the tests read afterwards.
  MeshExporter ex;
  ConvertContext ctx;

  // Sizes every object for `faces` polygons, four vertex slots per face, and one face normal per
  // face. Setting polygonCount to the same value is what lets later faces be counted as dropped.
  explicit Fixture(int32_t faces, int32_t objects = 1) {
    ex.host = &host;
    ex.objects.resize((size_t)objects);
    for (ExportObject &o : ex.objects) {
      o.polygonCount = faces;
      o.polygons.resize((size_t)faces);
      o.vertices.resize(4 * (size_t)faces);
      o.faceNormals.resize((size_t)faces);
    }
  }
  // Tests set the rotate, scale and flip options before calling this, because the exportAngle,
  // exportScale and ctx.transform values they check are built here.
  void prepare() { PrepareTransform(ex, ctx); }
  ExportObject &obj(size_t i = 0) { return ex.objects[i]; }
  // Follows the polygon's k-th corner index into the object's vertex list, so it yields the stored
  // point after any weld, not the raw mesh vertex.
  ExportPoint vertex(int32_t poly, int k, size_t o = 0) {
    return obj(o).vertices[(size_t)obj(o).polygons[(size_t)poly].vertices[k]];
  }
};

// Only the three vertex indices of each face are filled in; every other face field keeps its
// default.
Mesh meshOf(const std::vector<Point3> &verts, const std::vector<std::array<uint32_t, 3>> &faces) {
  Mesh m;
  m.verts = verts;
  for (const auto &f : faces) {
    exporthost::Face face;
    face.v[0] = f[0];
    face.v[1] = f[1];
    face.v[2] = f[2];
    m.faces.push_back(face);
  }
  return m;
}

}  // namespace

// With the default options, (1, 2, 3) maps to x 65536 (1.0 in 16.16), y -196608 (-3.0) and z
// 131071. The 90-degree angle is converted in float, so its cosine is near -4.37e-8 instead of 0.
// That leaves z just short of 2.0, and the fraction is cut off, giving 131071 rather than 131072.
TEST(MeshoutConvert, DefaultRotationKeepsSinglePrecisionAngle) {
  Fixture f(1);
  f.prepare();
  bool clamped = false;
  ZqdPoint q = mtApply(f.ctx.transform, Point3(1, 2, 3), &clamped);
  EXPECT_EQ(q.x, 65536);
  EXPECT_EQ(q.y, -196608);
  EXPECT_EQ(q.z, 131071);
  EXPECT_FALSE(clamped);
  EXPECT_FLOAT_EQ(f.ex.exportAngle[0], 90.0f * 3.1415927f / 180.0f);
  EXPECT_NEAR(f.ex.rotation[1][1], -4.37e-8, 1e-9);
  /* The stored options keep their dialog values. */
  EXPECT_EQ(f.ex.rotateX, 90.0f);

  /* The same through a node at the identity transform. */
  f.sb.AddMeshNode(nullptr, "tri", meshOf({Point3(1, 2, 3), Point3(0, 0, 0), Point3(5, 0, 0)}, {{0, 1, 2}}));
  // The node just added is the root's first child, with the identity as its transform.
  ConvertNodeMesh(f.ex, f.ctx, f.host.GetRootNode()->GetChildNode(0));
  /* Unmirrored: corners reversed, so corner 2 is mesh vertex 0. */
  ExportPoint p = f.vertex(0, 2);
  EXPECT_EQ(p.x, 65536);
  EXPECT_EQ(p.y, -196608);
  EXPECT_EQ(p.z, 131071);
}

// The flip option only negates the Y scale, so exportScale becomes (2, -1) and (1, 1, 0) is scaled
// to (2, -1, 0) before the Z rotation.
TEST(MeshoutConvert, ScaleFlipAndRotationOptions) {
  Fixture f(1);
  f.ex.rotateX = 0;
  f.ex.rotateZ = 90;
  f.ex.scaleX = 2;
  f.ex.flipY = 1;
  f.prepare();
  EXPECT_EQ(f.ex.exportScale[0], 2.0f);
  EXPECT_EQ(f.ex.exportScale[1], -1.0f);
  bool clamped = false;
  ZqdPoint q = mtApply(f.ctx.transform, Point3(1, 1, 0), &clamped);
  /* (2, -1, 0) turned by the Z row set: X = cb cc x - cb sc y, Y = sc x + cc y. */
  EXPECT_EQ(q.x, (int32_t)((std::cos((double)mtRadians(90)) * 2 + std::sin((double)mtRadians(90))) * 65536));
  EXPECT_EQ(q.y, (int32_t)((std::sin((double)mtRadians(90)) * 2 - std::cos((double)mtRadians(90))) * 65536));
}

// An odd number of negative scale axes gives parity 1. The rotation in the last case leaves the
// parity unchanged.
TEST(MeshoutConvert, MirroredNodesKeepCornerOrder) {
  struct Case {
    exporthost::Matrix3 tm;
    int32_t parity;
  } cases[] = {{exporthost::Matrix3(), 0},
               {exporthost::ScaleMatrix3(Point3(-1, 1, 1)), 1},
               {exporthost::ScaleMatrix3(Point3(-1, -1, 1)), 0},
               {exporthost::RotateZMatrix(1.0f) * exporthost::ScaleMatrix3(Point3(1, 1, -2)), 1}};
  for (const Case &c : cases) {
    EXPECT_EQ(TransformParity(c.tm), c.parity);
    Fixture f(1);
    f.ex.rotateX = 0;
    f.prepare();
    exporthost::Node *n =
        f.sb.AddMeshNode(nullptr, "t", meshOf({Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)}, {{0, 1, 2}}));
    // The case matrix becomes the node's transform, so ConvertNodeMesh sees a mirrored or
    // unmirrored node.
    n->SetObjectTM(c.tm);
    ConvertNodeMesh(f.ex, f.ctx, n);
    /* Corner 0 is mesh vertex 0 when mirrored, vertex 2 otherwise. */
    Point3 expect = (c.parity ? Point3(0, 0, 0) : Point3(0, 1, 0)) * c.tm;
    bool clamped = false;
    ZqdPoint q = mtApply(f.ctx.transform, expect, &clamped);
    ExportPoint got = f.vertex(0, 0);
    EXPECT_EQ(got.x, q.x);
    EXPECT_EQ(got.y, q.y);
    EXPECT_EQ(got.z, q.z);
  }
}

TEST(MeshoutConvert, DegenerateFacesAreRemovedAndCounted) {
  Fixture f(4);
  f.ex.weld = 1;
  f.ex.weldThreshold = 0.5f;
  f.prepare();
  /* Face 1 repeats a point; face 2 has two corners that weld (0.1 apart);
  ** face 3 names one vertex twice. */
  Mesh m = meshOf({Point3(0, 0, 0), Point3(4, 0, 0), Point3(0, 4, 0), Point3(0, 0, 0), Point3(4.1f, 0, 0)},
                  {{0, 1, 2}, {0, 3, 1}, {1, 4, 2}, {2, 2, 0}});
  exporthost::Node *n = f.sb.AddMeshNode(nullptr, "d", m);
  ConvertNodeMesh(f.ex, f.ctx, n);
  // Face 1 reuses the point (0, 0, 0) under a second index, face 2 welds 4.0 and 4.1 within 0.5,
  // and face 3 repeats an index. That makes three removals, each left with vertexCount 1, and only
  // face 0 receives a face normal.
  EXPECT_EQ(f.ex.removedCount, 3);
  EXPECT_EQ(f.obj().polygons[0].vertexCount, 3);
  for (int i = 1; i < 4; i++) EXPECT_EQ(f.obj().polygons[(size_t)i].vertexCount, 1) << i;
  EXPECT_EQ(f.obj().faceNormalCount, 1);
}

// AddVertex is called directly, with no node. With rotateX at 0 and the default scale, the stored
// x is the input x in 16.16.
TEST(MeshoutConvert, WeldingThroughTheExporterMovesEntries) {
  Fixture f(2);
  f.ex.weld = 1;
  f.ex.weldThreshold = 0.5f;
  f.ex.rotateX = 0;
  f.prepare();
  int32_t a = AddVertex(f.ex, f.ctx, Point3(0, 0, 0));
  int32_t b = AddVertex(f.ex, f.ctx, Point3(0.2f, 0, 0));
  int32_t c = AddVertex(f.ex, f.ctx, Point3(3.2f, 3.2f, 3.2f));
  int32_t d = AddVertex(f.ex, f.ctx, Point3(3.0f, 3.0f, 3.0f));
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(c, 1);
  EXPECT_EQ(d, 2);  /* 0.2 apart on all three axes: no weld */
  EXPECT_EQ(f.obj().vertexCount, 3);
  // The welded entry is moved to the halfway point. 0.2f times 65536 truncates to 13107, and the
  // shift halves that to 6553.
  EXPECT_EQ(f.obj().vertices[0].x, (int32_t)(0.2f * 65536.0) >> 1);
}

// AddFaceNormal returns the index of an equal normal already stored instead of adding it again.
TEST(MeshoutConvert, FaceNormalsAreSharedAndSaturated) {
  Fixture f(4);
  f.prepare();
  EXPECT_EQ(AddFaceNormal(f.ex, f.ctx, Point3(0, 0, 1)), 0);
  EXPECT_EQ(AddFaceNormal(f.ex, f.ctx, Point3(0, 1, 0)), 1);
  EXPECT_EQ(AddFaceNormal(f.ex, f.ctx, Point3(0, 0, 1)), 0);
  EXPECT_EQ(f.ctx.saturated, 0);
  // A NaN normal still gets a new slot. Its x is stored as 0, and ctx.saturated counts it.
  EXPECT_EQ(AddFaceNormal(f.ex, f.ctx, Point3(std::nanf(""), 0, 0)), 2);
  EXPECT_EQ(f.obj().faceNormals[2].x, 0);
  EXPECT_EQ(f.ctx.saturated, 1);
  // 65536 is 1.0 in 16.16.
  EXPECT_EQ(f.obj().faceNormals[0].z, 65536);
}

// The same user properties are run with dpq off and on. Only the alpha results depend on it.
TEST(MeshoutConvert, NodePropertiesFillTheRecord) {
  for (int dpq = 0; dpq < 2; dpq++) {
    Fixture f(1);
    f.ex.dpq = dpq;
    f.prepare();
    exporthost::Node *n =
        f.sb.AddMeshNode(nullptr, "p", meshOf({Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)}, {{0, 1, 2}}));
    n->SetUserPropInt("alpha", 0x1A7);
    n->SetUserPropInt("action", 5);
    n->SetUserPropInt("friction", 3);
    n->SetUserPropInt("texanim", 2);
    ConvertNodeMesh(f.ex, f.ctx, n);
    const ExportPolygon &p = f.obj().polygons[0];
    // With dpq off, the polygon keeps the full alpha 0x1A7, but each corner's fourth colour byte
    // holds only the low byte 0xA7. With dpq on, both are 0.
    EXPECT_EQ(p.alpha, dpq ? 0 : 0x1A7);
    for (int k = 0; k < 3; k++) EXPECT_EQ(p.colours[k][3], dpq ? 0 : 0xA7);
    EXPECT_EQ(p.action, 5);
    EXPECT_EQ(p.friction, 3);
    // The texanim property lands in frames.
    EXPECT_EQ(p.frames, 2);
    EXPECT_NE(p.flags, 0);
  }
  // With no user properties set, alpha, action and friction are 0 and frames is 1.
  Fixture g(1);
  g.prepare();
  exporthost::Node *n =
      g.sb.AddMeshNode(nullptr, "q", meshOf({Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)}, {{0, 1, 2}}));
  ConvertNodeMesh(g.ex, g.ctx, n);
  const ExportPolygon &p = g.obj().polygons[0];
  EXPECT_EQ(p.alpha, 0);
  EXPECT_EQ(p.action, 0);
  EXPECT_EQ(p.friction, 0);
  EXPECT_EQ(p.frames, 1);
}

TEST(MeshoutConvert, FacesBeyondTheCountAreDropped) {
  Fixture f(1);
  f.prepare();
  exporthost::Node *n = f.sb.AddMeshNode(
      nullptr, "two", meshOf({Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0), Point3(1, 1, 0)}, {{0, 1, 2}, {1, 3, 2}}));
  ConvertNodeMesh(f.ex, f.ctx, n);
  // The second face has no room, so it is counted in ctx.dropped. The polygon list is not grown,
  // and only the first face's three corners reach the vertex list.
  EXPECT_EQ(f.ctx.dropped, 1);
  EXPECT_EQ(f.obj().polygons.size(), 1u);
  EXPECT_EQ(f.obj().vertexCount, 3);
}

// The fixed seed makes each round repeatable. Welding is on in odd rounds, thresholds run from
// 0.25 to 2.0 in quarters, and coordinates are multiples of 1/8 between -5 and 5.
TEST(MeshoutConvert, IndexedListsEqualPlainScanOnMeshes) {
  ts::Random rnd(2603);
  for (int round = 0; round < 8; round++) {
    bool weld = round % 2 == 1;
    float threshold = (float)rnd.Range(1, 8) / 4.0f;
    int32_t nv = (int32_t)rnd.Range(20, 200), nf = (int32_t)rnd.Range(50, 400);
    std::vector<Point3> verts;
    for (int32_t i = 0; i < nv; i++)
      verts.emplace_back((float)rnd.Range(-40, 40) / 8, (float)rnd.Range(-40, 40) / 8, (float)rnd.Range(-40, 40) / 8);
    std::vector<std::array<uint32_t, 3>> faces;
    for (int32_t i = 0; i < nf; i++)
      faces.push_back({(uint32_t)rnd.Range(0, nv - 1), (uint32_t)rnd.Range(0, nv - 1), (uint32_t)rnd.Range(0, nv - 1)});
    Fixture f(nf);
    f.ex.weld = weld;
    f.ex.weldThreshold = threshold;
    f.ex.rotateY = (float)rnd.Range(0, 359);
    f.prepare();
    exporthost::Node *n = f.sb.AddMeshNode(nullptr, "r", meshOf(verts, faces));
    // Rotation times translation is not mirrored, so the exporter reverses corner order and the
    // plain scan below must too.
    n->SetObjectTM(exporthost::RotateZMatrix(0.3f) * exporthost::TransMatrix3(Point3(1.5f, -2, 0.25f)));
    ConvertNodeMesh(f.ex, f.ctx, n);

    /* The weld scan written out plainly, over the same corners. */
    std::vector<ExportPoint> list(4 * (size_t)nf);
    int32_t count = 0, removed = 0;
    for (int32_t i = 0; i < nf; i++) {
      int32_t idx[3];
      for (int k = 0; k < 3; k++) {
        bool clamped = false;
        // Corner k takes face vertex 2 - k because the corners are reversed for an unmirrored
        // node. The point goes through the node matrix and then the export transform.
        ZqdPoint q = mtApply(f.ctx.transform, verts[faces[(size_t)i][2 - k]] * n->GetObjectTM(0), &clamped);
        ExportPoint e;
        e.x = q.x, e.y = q.y, e.z = q.z;
        // weldAddLinear scans the list in a straight line and returns the index of the entry used,
        // increasing count only when it appends.
        idx[k] = weldAddLinear(list.data(), &count, e, weld, threshold);
      }
      const ExportPolygon &p = f.obj().polygons[(size_t)i];
      // A face is degenerate when any two of its corners land on the same index. Its three indices
      // must still match, even though its vertexCount drops to 1.
      bool degenerate = idx[0] == idx[1] || idx[1] == idx[2] || idx[0] == idx[2];
      removed += degenerate;
      ASSERT_EQ(p.vertexCount, degenerate ? 1 : 3) << "face " << i;
      for (int k = 0; k < 3; k++) ASSERT_EQ(p.vertices[k], idx[k]) << "face " << i;
    }
    ASSERT_EQ(f.obj().vertexCount, count);
    // Comparing every entry also checks the positions that welds moved, not just the count.
    for (int32_t i = 0; i < count; i++) ASSERT_TRUE(list[(size_t)i] == f.obj().vertices[(size_t)i]) << i;
    EXPECT_EQ(f.ex.removedCount, removed);
  }
}

}  // namespace meshconvert_test
