/*
** The export end to end: a box to one model of six quadrangles with its
** texture list and progress, Multi Object files in walk order, an empty
** scene, objects without faces, allocation failures with their messages,
** saturation warnings, the polygon order in the file, and textures written
** through the options.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../src/exportdriver.h"
#include "exporthost/scenebuilder.h"
#include "testsupport/testsupport.h"
#include "zqd/zqd.h"

namespace exportdriver_test {
using namespace meshout;
using exporthost::Mesh;
using exporthost::Point3;
namespace {

/* A scene, an exporter and a fresh current folder with the user-visible
** records emptied. */
struct ExportRun {
  // Members are built in declaration order, so the folder exists before InDir switches into it and
  // every file the export writes lands in dir. Destruction runs in reverse, so InDir goes before
  // TempDir.
  ts::TempDir dir;
  ts::InDir in{dir.path()};
  exporthost::ScopedUiRecord ui;
  exporthost::Host host;
  // host is declared before sb, which is built from it.
  exporthost::SceneBuilder sb{host};
  MeshExporter ex;

  // Only the base name of the path is used, and the files go into the current folder, so the
  // default name gives base.ZQD and base.TFN.
  int32_t exportAs(const std::string &name = "C:\\scenes\\base.max") {
    return ex.DoExport(name.c_str(), nullptr, &host, 1);
  }
  bool exists(const std::string &f) const { return std::filesystem::exists(dir / f); }
  std::vector<uint8_t> read(const std::string &f) const { return ts::ReadFile(dir / f); }
  // The names are sorted so comparisons do not depend on the order of directory entries.
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    for (const auto &e : std::filesystem::directory_iterator(dir.path())) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  // Each box becomes its caption and text joined by ": ", which is the form the expected strings
  // below take.
  std::vector<std::string> boxes() const {
    std::vector<std::string> out;
    for (const auto &m : exporthost::MessageBoxes()) out.push_back(m.caption + ": " + m.text);
    return out;
  }
};

uint32_t be32(const std::vector<uint8_t> &b, size_t at) { return ts::Be32At(b, at); }

/* Record count of a ZQD file and the type words of its records. */
std::vector<uint16_t> zqdTypes(const std::vector<uint8_t> &b) {
  std::vector<uint16_t> types;
  // A file whose fourth byte is ZQD_VERSION_BOX has a 32-byte header (8 bytes plus a 24-byte box),
  // and any other file's records start at byte 8. The record count is the big-endian word at byte
  // 4.
  size_t at = b[3] == ZQD_VERSION_BOX ? 32 : 8;
  for (uint32_t i = 0; i < be32(b, 4); i++) {
    // Each record starts with a big-endian 16-bit type, and zqd_record_size of that type steps to
    // the next record.
    uint16_t t = (uint16_t)(b.at(at) << 8 | b.at(at + 1));
    types.push_back(t);
    at += zqd_record_size(t);
  }
  // The records must fill the file exactly, so a wrong count or a wrong record size fails here.
  EXPECT_EQ(at, b.size());
  return types;
}

// Builds n separate triangles, each with its own three vertices at (3i, 0), (3i + 1, 0) and (3i,
// 1). No two faces share a vertex, and no face is degenerate.
Mesh triangles(int32_t n) {
  Mesh m;
  for (int32_t i = 0; i < n; i++) {
    m.verts.emplace_back((float)(3 * i), 0, 0);
    m.verts.emplace_back((float)(3 * i + 1), 0, 0);
    m.verts.emplace_back((float)(3 * i), 1, 0);
    exporthost::Face f;
    f.v[0] = 3 * i, f.v[1] = 3 * i + 1, f.v[2] = 3 * i + 2;
    m.faces.push_back(f);
  }
  return m;
}

}  // namespace

TEST(MeshoutExport, BoxGivesSixQuadrangles) {
  ExportRun r;
  r.sb.AddMeshNode(nullptr, "box", exporthost::BoxMesh(2.0f))->SetWireColor(0x00336699);
  EXPECT_EQ(r.exportAs(), 1);
  // gtest evaluates the streamed message only on failure, so boxes()[0] is read only when the list
  // is not empty.
  EXPECT_TRUE(r.boxes().empty()) << r.boxes()[0];
  EXPECT_EQ(r.files(), (std::vector<std::string>{"base.TFN", "base.ZQD"}));
  std::vector<uint8_t> z = r.read("base.ZQD");
  /* Header with box, then six opaque Gouraud quadrangles of 4 + 48 + 16. */
  ASSERT_EQ(z.size(), 32u + 6 * 68);
  EXPECT_EQ(z[3], ZQD_VERSION_BOX);
  EXPECT_EQ(be32(z, 4), 6u);
  EXPECT_EQ(zqdTypes(z), std::vector<uint16_t>(6, 0x0C3C));
  /* Box from -1 to 1; the export's 90 degrees about X keeps the extents. */
  EXPECT_EQ((int32_t)be32(z, 8), -65536);
  // In 16.16 fixed point, 65536 is 1.0. The word at byte 8 held a minimum x of -1, and the word at
  // byte 20 holds a maximum x of 1.
  EXPECT_EQ((int32_t)be32(z, 20), 65536);
  // The file is read once for its data and once for its size. An untextured box lists no textures.
  std::string tfn((const char *)r.read("base.TFN").data(), r.read("base.TFN").size());
  EXPECT_NE(tfn.find("FILE=base\n#tex_used\nTEXNUM=0\n\n"), std::string::npos) << tfn;

  // Progress is one Start, then Updates, then one End, and every Update carries the flag 1 and no
  // title.
  const auto &p = r.host.Progress();
  ASSERT_FALSE(p.empty());
  EXPECT_EQ(p.front().kind, exporthost::ProgressEvent::Start);
  EXPECT_EQ(p.front().title, "3dsMax 2 TRILOX Export");
  EXPECT_EQ(p.front().flag, 1);
  EXPECT_EQ(p.back().kind, exporthost::ProgressEvent::End);
  std::vector<int32_t> values;
  for (size_t i = 1; i + 1 < p.size(); i++) {
    EXPECT_EQ(p[i].kind, exporthost::ProgressEvent::Update);
    EXPECT_EQ(p[i].flag, 1);
    EXPECT_TRUE(p[i].title.empty());
    values.push_back(p[i].percent);
  }
  // For a single-object export the Update percentages come in this exact order.
  EXPECT_EQ(values, (std::vector<int32_t>{5, 10, 15, 20, 30, 40, 50, 80, 85, 86, 90, 100}));
  // No progress display is left active after the export.
  EXPECT_FALSE(r.host.ProgressActive());
}

// With quadrangulate off, the box's 12 triangles are written as 12 triangle records instead of 6
// quadrangles.
TEST(MeshoutExport, QuadrangulateOffKeepsTriangles) {
  ExportRun r;
  r.ex.quadrangulate = 0;
  r.sb.AddMeshNode(nullptr, "box", exporthost::BoxMesh(2.0f));
  r.exportAs();
  std::vector<uint8_t> z = r.read("base.ZQD");
  EXPECT_EQ(zqdTypes(z), std::vector<uint16_t>(12, 0x0C3B));
}

TEST(MeshoutExport, MultiObjectFilesFollowTheWalk) {
  ExportRun r;
  r.ex.singleObject = 0;
  r.ex.multiObject = 1;
  /* Walk: a (1 face), its child b (2), then c (3); the shape and the
  ** target are no mesh nodes. */
  exporthost::Node *a = r.sb.AddMeshNode(nullptr, "a", triangles(1));
  r.sb.AddGenericNode(a, "shape", exporthost::kShapeSuperClass, exporthost::ClassId(0x99, 0));
  r.sb.AddMeshNode(a, "b", triangles(2));
  r.sb.AddGenericNode(nullptr, "target", exporthost::kGeomObjectSuperClass, exporthost::kTargetClassId);
  exporthost::GenericObject *conv = nullptr;
  // conv receives the generic object, so the test can give it a conversion mesh and later count
  // its conversions.
  r.sb.AddGenericNode(nullptr, "c", exporthost::kGeomObjectSuperClass, exporthost::ClassId(0x77, 0), &conv);
  conv->SetConversionMesh(triangles(3));
  // The path's folder does not have to exist: only the base name scene is used, numbered 0 to 2 in
  // walk order.
  r.exportAs("/tmp/elsewhere/scene.max");
  EXPECT_TRUE(r.boxes().empty()) << r.boxes()[0];
  EXPECT_EQ(r.files(), (std::vector<std::string>{"scene.TFN", "scene0.ZQD", "scene1.ZQD", "scene2.ZQD"}));
  // File i holds i + 1 polygons, which matches a, b and c with their 1, 2 and 3 faces.
  for (int i = 0; i < 3; i++) EXPECT_EQ(be32(r.read("scene" + std::to_string(i) + ".ZQD"), 4), (uint32_t)(i + 1));
  /* Every conversion's triangle object was deleted again. */
  EXPECT_GT(conv->Conversions(), 0);
  EXPECT_EQ(conv->LiveConversions(), 0);
}

// With only one mesh node, Multi Object adds no number to the file name.
TEST(MeshoutExport, MultiObjectWithOneNodeUsesThePlainName) {
  ExportRun r;
  r.ex.singleObject = 0;
  r.ex.multiObject = 1;
  r.sb.AddMeshNode(nullptr, "only", triangles(2));
  r.exportAs("one.max");
  EXPECT_EQ(r.files(), (std::vector<std::string>{"one.TFN", "one.ZQD"}));
}

TEST(MeshoutExport, NodeWithoutFacesTakesAnIndex) {
  ExportRun r;
  r.ex.singleObject = 0;
  r.ex.multiObject = 1;
  r.sb.AddMeshNode(nullptr, "a", triangles(1));
  r.sb.AddMeshNode(nullptr, "empty", Mesh());
  r.sb.AddMeshNode(nullptr, "c", triangles(1));
  r.exportAs("m.max");
  EXPECT_TRUE(r.boxes().empty()) << r.boxes()[0];
  // The empty node still takes index 1, so m1.ZQD holds only its 8-byte header with a count of 0,
  // and c goes to m2.
  std::vector<uint8_t> z = r.read("m1.ZQD");
  EXPECT_EQ(z, (std::vector<uint8_t>{'Z', 'Q', 'D', 0x10, 0, 0, 0, 0}));
  EXPECT_TRUE(r.exists("m2.ZQD"));
}

// Runs once without and once with a shape node. When the only mesh has no faces, the export shows
// one error box, writes no files, and records progress of just Start and End.
TEST(MeshoutExport, NoGeometryWritesNothing) {
  for (int shapes = 0; shapes < 2; shapes++) {
    ExportRun r;
    if (shapes) r.sb.AddGenericNode(nullptr, "line", exporthost::kShapeSuperClass, exporthost::ClassId(0x10, 0));
    r.sb.AddMeshNode(nullptr, "nothing", Mesh());
    EXPECT_EQ(r.exportAs(), 1);
    EXPECT_EQ(r.boxes(), (std::vector<std::string>{"TRILOX Export PlugIn Error: No polygons in scene"}));
    EXPECT_TRUE(r.files().empty());
    ASSERT_EQ(r.host.Progress().size(), 2u);
    EXPECT_EQ(r.host.Progress()[1].kind, exporthost::ProgressEvent::End);
  }
}

// With cancelled already set, as the options dialog leaves it after Cancel, the export still
// answers 1 but writes nothing and shows no progress.
TEST(MeshoutExport, CancelDoesNothing) {
  ExportRun r;
  r.sb.AddMeshNode(nullptr, "box", exporthost::BoxMesh(1.0f));
  r.ex.cancelled = 1;
  EXPECT_EQ(r.exportAs(), 1);
  EXPECT_TRUE(r.files().empty());
  EXPECT_TRUE(r.host.Progress().empty());
}

TEST(MeshoutExport, AllocationFailuresNameTheirBuffer) {
  const char *messages[] = {"", "Object buffer could not be allocated", "Polygon buffer could not be allocated",
                            "Vertices list buffer could not be allocated",
                            "Face normal list buffer could not be allocated", "Polygon sort buffer could not be allocated"};
  // Indexes 1 to 5 match the allocation that ScopedExportAllocFailure makes fail.
  for (int which = 1; which <= 5; which++) {
    ExportRun r;
    r.sb.AddMeshNode(nullptr, "box", exporthost::BoxMesh(1.0f));
    ScopedExportAllocFailure fail(which);
    EXPECT_EQ(r.exportAs(), 1);
    // Each failure shows one error box naming its buffer, writes no file, still ends the progress
    // and leaves objects empty.
    EXPECT_EQ(r.boxes(), (std::vector<std::string>{std::string("TRILOX Export PlugIn Error: ") + messages[which]}));
    EXPECT_TRUE(r.files().empty()) << which;
    EXPECT_EQ(r.host.Progress().back().kind, exporthost::ProgressEvent::End);
    EXPECT_TRUE(r.ex.objects.empty());
  }
}

TEST(MeshoutExport, RemovedAndSaturatedValuesWarnOnce) {
  ExportRun r;
  // Rotation is turned off so that vertex x values reach the file as given.
  r.ex.rotateX = 0;
  Mesh m = triangles(2);
  m.verts[0] = Point3(40000, 0, 0);   /* beyond the 16.16 range */
  m.verts[3] = Point3(-50000, 0, 0);
  m.verts[4] = m.verts[3];            /* second face degenerate */
  r.sb.AddMeshNode(nullptr, "far", m);
  Mesh m2 = triangles(1);
  m2.verts[1] = m2.verts[0];
  r.sb.AddMeshNode(nullptr, "flat", m2);
  r.exportAs("far.max");
  std::vector<std::string> b = r.boxes();
  // Two faces are removed and several values saturate, yet only two boxes appear: one with the
  // count of removed polygons and one warning about saturation.
  ASSERT_EQ(b.size(), 2u);
  // The two removed polygons are far's degenerate second face and flat's single face.
  EXPECT_EQ(b[0], "TRILOX Export PlugIn Information: Warning : 2 polygons removed");
  EXPECT_EQ(b[1].rfind("TRILOX Export PlugIn Information: Warning : ", 0), 0u) << b[1];
  EXPECT_NE(b[1].find("values beyond +/-32768"), std::string::npos) << b[1];
  std::vector<uint8_t> z = r.read("far.ZQD");
  // Only far's first face remains, and its x of 40000 saturates to INT32_MAX as the maximum x.
  ASSERT_EQ(be32(z, 4), 1u);
  EXPECT_EQ((int32_t)be32(z, 20), INT32_MAX);  /* max x */
}

TEST(MeshoutExport, SortUnderrunWritesNothing) {
  ExportRun r;
  r.sb.AddMeshNode(nullptr, "box", exporthost::BoxMesh(1.0f));
  /* Sorting alone: a textured polygon without a material slot. */
  r.ex.host = &r.host;
  // SortPolygons runs on a hand-built object. Its textured polygon uses material 3, which needs
  // slot 3, so with materialCount 3 the sort answers 0 and shows an underrun box.
  r.ex.objects.resize(1);
  r.ex.objects[0].polygonCount = 2;
  r.ex.objects[0].polygons.resize(2);
  r.ex.objects[0].polygons[1].flags = kShadeTextured;
  r.ex.objects[0].polygons[1].material = 3;
  r.ex.materialCount = 3;
  EXPECT_EQ(SortPolygons(r.ex), 0);
  EXPECT_EQ(r.boxes(), (std::vector<std::string>{"TRILOX Export PlugIn Error: Sort Poly buffer underrun"}));
  // One more slot lets the same polygons sort, and the call answers 1.
  r.ex.materialCount = 4;
  EXPECT_EQ(SortPolygons(r.ex), 1);
}

TEST(MeshoutExport, ZqdCreationFailureEndsTheFiles) {
  ExportRun r;
  r.ex.singleObject = 0;
  r.ex.multiObject = 1;
  r.sb.AddMeshNode(nullptr, "a", triangles(1));
  r.sb.AddMeshNode(nullptr, "b", triangles(1));
  // A folder named x0.ZQD makes the first file uncreatable. The export stops at that point, so
  // x1.ZQD is never written, yet the TFN file still is.
  std::filesystem::create_directory(r.dir / "x0.ZQD");  /* the first file cannot be created */
  r.exportAs("x.max");
  EXPECT_FALSE(r.exists("x1.ZQD"));
  EXPECT_TRUE(r.exists("x.TFN"));
  ASSERT_EQ(r.boxes().size(), 1u);
  EXPECT_EQ(r.boxes()[0], "TRILOX Export PlugIn Error: ZQD output file could not be created");
}

TEST(MeshoutExport, TexturesAreSavedWhenAsked) {
  ExportRun r;
  // A 16 by 16 bitmap whose colour follows x and y. The texture for gone has no bitmap, which the
  // export reports by name.
  exporthost::Bitmap *bm = r.sb.RgbBitmap(16, 16, [](int32_t x, int32_t y) {
    exporthost::Color64 c;
    c.r = (uint16_t)(x * 4000);
    c.g = (uint16_t)(y * 4000);
    c.b = 0x8000;
    return c;
  });
  exporthost::Material *wall = r.sb.TexturedMaterial(r.sb.BitmapTexture("C:\\maps\\wall.bmp", bm));
  exporthost::Material *gone = r.sb.TexturedMaterial(r.sb.BitmapTexture("C:\\maps\\gone.bmp", nullptr));
  r.sb.AddMeshNode(nullptr, "missing", exporthost::SquareMesh(1.0f))->SetMtl(gone);
  r.sb.AddMeshNode(nullptr, "box", exporthost::SquareMesh(1.0f))->SetMtl(wall);
  r.ex.saveTextures = 1;
  // The script clicks control 1 in whichever dialog opens.
  exporthost::ScopedDialogScript ok([](exporthost::Dialog &d) { d.Click(1); });
  r.exportAs("tex.max");
  /* Prompts are suppressed, yet the texture options dialog opens and is
  ** the only one. */
  ASSERT_EQ(exporthost::DialogsShown().size(), 1u);
  EXPECT_EQ(exporthost::DialogsShown()[0].templateId, 105);
  EXPECT_EQ(exporthost::DialogsShown()[0].result, 1);
  // Only wall.ztx is written, named from the texture's base name in lower case. gone gets no file.
  EXPECT_EQ(r.files(), (std::vector<std::string>{"tex.TFN", "tex.ZQD", "wall.ztx"}));
  EXPECT_EQ(r.boxes(), (std::vector<std::string>{
                           "TRILOX Export PlugIn Error: Bitmap gone not found !\ngone.ztx did NOT get saved !"}));
  std::vector<uint8_t> z = r.read("tex.ZQD");
  /* Two squares, each one textured quadrangle. */
  EXPECT_EQ(zqdTypes(z), (std::vector<uint16_t>{0x07BC, 0x07BC}));
  std::string tfn((const char *)r.read("tex.TFN").data(), r.read("tex.TFN").size());
  // Materials are numbered as the walk meets them, gone first and then wall. The TFN lists them
  // with an upper-case ZTX.
  EXPECT_NE(tfn.find("TEXNUM=2\n\n0,gone.ZTX\n1,wall.ZTX\n"), std::string::npos) << tfn;
}

TEST(MeshoutExport, ZqdHoldsUntexturedPolygonsFirstThenByMaterial) {
  /* Four one-triangle nodes at x = 0, 10, 20, 30 walked in that order:
  ** textured w, untextured, textured v, textured w.  Materials are
  ** numbered as first met (w 0, v 1), so the file holds the untextured
  ** one, then w's two in walk order, then v's. */
  ExportRun r;
  r.ex.rotateX = 0;
  exporthost::Material *w = r.sb.TexturedMaterial(r.sb.BitmapTexture("w.bmp", nullptr));
  exporthost::Material *v = r.sb.TexturedMaterial(r.sb.BitmapTexture("v.bmp", nullptr));
  exporthost::Material *mats[4] = {w, nullptr, v, w};
  for (int i = 0; i < 4; i++) {
    float x = 10.0f * (float)i;
    exporthost::Node *n = r.sb.AddMeshNode(nullptr, "n" + std::to_string(i),
                                           exporthost::TriangleMesh(Point3(x, 0, 0), Point3(x + 1, 0, 0), Point3(x, 1, 0)));
    if (mats[i]) n->SetMtl(mats[i]);
  }
  r.exportAs("order.max");
  std::vector<uint8_t> z = r.read("order.ZQD");
  ASSERT_EQ(be32(z, 4), 4u);
  struct Want {
    bool textured;
    uint16_t material;
    int32_t x;
  } want[4] = {{false, 0, 10}, {true, 0, 0}, {true, 0, 30}, {true, 1, 20}};
  // at starts after the header, as in zqdTypes.
  size_t at = z[3] == ZQD_VERSION_BOX ? 32 : 8;
  for (const Want &e : want) {
    SCOPED_TRACE(e.x);
    uint16_t type = (uint16_t)(z.at(at) << 8 | z.at(at + 1));
    EXPECT_EQ((type & ZQD_TEXTURED) != 0, e.textured);
    if (e.textured) {
      // The material is the word after the type, masked with ZQD_MAX_MATERIAL.
      EXPECT_EQ((z.at(at + 2) << 8 | z.at(at + 3)) & ZQD_MAX_MATERIAL, e.material);
    }
    /* The triangle's leftmost corner. */
    int32_t minX = INT32_MAX;
    // Vertex k's x is the big-endian word at at + 4 + 12k, since each vertex takes three 32-bit
    // words.
    for (int k = 0; k < zqd_vertex_count(type); k++) minX = std::min(minX, (int32_t)be32(z, at + 4 + 12 * k));
    // In 16.16 fixed point, an x of 10 becomes 655360.
    EXPECT_EQ(minX, e.x * 65536);
    at += zqd_record_size(type);
  }
  std::string tfn((const char *)r.read("order.TFN").data(), r.read("order.TFN").size());
  EXPECT_NE(tfn.find("TEXNUM=2\n\n0,w.ZTX\n1,v.ZTX\n"), std::string::npos) << tfn;
}

// A tiling of a million pushes the texture coordinates beyond the 16.16 range, and the saturation
// is reported in a single box.
TEST(MeshoutExport, HugeTextureRepeatsWarnOnce) {
  ExportRun r;
  exporthost::Bitmap *bm = r.sb.RgbBitmap(16, 16, [](int32_t, int32_t) { return exporthost::Color64(); });
  exporthost::BitmapTex *map = r.sb.BitmapTexture("tile.bmp", bm);
  map->uvGen->uTiling = 1e6f;
  r.sb.AddMeshNode(nullptr, "sq", exporthost::SquareMesh(1.0f))->SetMtl(r.sb.TexturedMaterial(map));
  r.exportAs("uv.max");
  std::vector<std::string> b = r.boxes();
  ASSERT_EQ(b.size(), 1u);
  EXPECT_NE(b[0].find("Warning : "), std::string::npos);
  EXPECT_NE(b[0].find("values beyond +/-32768"), std::string::npos) << b[0];
}

TEST(MeshoutExport, BothGroupingOptionsSetStayInBounds) {
  /* Not reachable through the dialog; the second walk then finds more
  ** mesh nodes than there are objects, and later nodes find no room. */
  ExportRun r;
  r.ex.singleObject = 1;
  r.ex.multiObject = 1;
  r.sb.AddMeshNode(nullptr, "a", triangles(2));
  r.sb.AddMeshNode(nullptr, "b", triangles(3));
  // The export still answers 1 and writes its single file, and the faces that find no object are
  // reported as not exported.
  EXPECT_EQ(r.exportAs("both.max"), 1);
  EXPECT_TRUE(r.exists("both.ZQD"));
  ASSERT_EQ(r.boxes().size(), 1u);
  EXPECT_NE(r.boxes()[0].find("3 faces not exported"), std::string::npos) << r.boxes()[0];
}

}  // namespace exportdriver_test
