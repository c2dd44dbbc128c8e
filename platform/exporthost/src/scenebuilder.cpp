/*
** Scenes built in code.
*/
#include <utility>

#include "exporthost/scenebuilder.h"

namespace exporthost {

// A null parent attaches the node under Root(). The node takes ownership of obj.
Node *SceneBuilder::AddNode(Node *parent, const std::string &name, std::unique_ptr<Object> obj) {
  auto node = std::make_unique<Node>(name);
  node->SetObject(std::move(obj));
  return (parent ? parent : Root())->AddChild(std::move(node));
}

Node *SceneBuilder::AddMeshNode(Node *parent, const std::string &name, Mesh mesh) {
  return AddNode(parent, name, std::make_unique<TriObject>(std::move(mesh)));
}

Node *SceneBuilder::AddGenericNode(Node *parent, const std::string &name, SuperClassId super, ClassId cls,
                                   GenericObject **out) {
  auto obj = std::make_unique<GenericObject>(super, cls);
  // out receives a non-owning pointer, so the caller can set up conversion afterwards; the node
  // owns the object.
  if (out) *out = obj.get();
  return AddNode(parent, name, std::move(obj));
}

Material *SceneBuilder::StdMaterial(const Color &diffuse, const std::string &name) {
  auto m = std::make_unique<Material>(kStdMaterialClassId);
  m->diffuse = diffuse;
  m->name = name;
  return host_.Own(std::move(m));
}

// The sub-materials are stored as plain pointers and are not owned by this material.
Material *SceneBuilder::MultiMaterial(const std::vector<Material *> &subs, const std::string &name) {
  auto m = std::make_unique<Material>(kMultiMaterialClassId);
  m->subMaterials = subs;
  m->name = name;
  return host_.Own(std::move(m));
}

Material *SceneBuilder::TexturedMaterial(BitmapTex *map, const Color &diffuse) {
  Material *m = StdMaterial(diffuse);
  m->SetSubTexmap(kDiffuseMapSlot, map);
  return m;
}

BitmapTex *SceneBuilder::BitmapTexture(const std::string &path, Bitmap *bitmap, bool uvGen) {
  auto t = std::make_unique<BitmapTex>();
  t->mapName = path;
  t->bitmap = bitmap;
  if (uvGen) t->uvGen = std::make_unique<UVGen>();
  // The cast is exact, because Own returns the pointer to the BitmapTex just passed in.
  return static_cast<BitmapTex *>(host_.Own(std::move(t)));
}

Texmap *SceneBuilder::OtherTexture(ClassId cls) { return host_.Own(std::make_unique<Texmap>(cls)); }

// fill is called once per pixel, row by row. A zero or negative size makes an empty bitmap with no
// fill calls.
Bitmap *SceneBuilder::RgbBitmap(int32_t w, int32_t h, const std::function<Color64(int32_t, int32_t)> &fill) {
  auto b = std::make_unique<Bitmap>(w, h);
  for (int32_t y = 0; y < h; y++)
    for (int32_t x = 0; x < w; x++) b->SetPixel(x, y, fill(x, y));
  return host_.Own(std::move(b));
}

Bitmap *SceneBuilder::PalettedBitmap(int32_t w, int32_t h, std::vector<Color48> palette,
                                     const std::function<uint8_t(int32_t, int32_t)> &fill) {
  auto b = std::make_unique<Bitmap>(w, h, std::move(palette));
  for (int32_t y = 0; y < h; y++)
    for (int32_t x = 0; x < w; x++) b->SetIndexPixel(x, y, fill(x, y));
  return host_.Own(std::move(b));
}

/* ---- meshes ----------------------------------------------------------- */

Mesh TriangleMesh(const Point3 &a, const Point3 &b, const Point3 &c) {
  Mesh m;
  m.verts = {a, b, c};
  Face f;
  f.v[0] = 0;
  f.v[1] = 1;
  f.v[2] = 2;
  m.faces = {f};
  // Texture corners (0,0), (1,0) and (0,1) match vertices a, b and c in order.
  m.tVerts = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)};
  TVFace t;
  t.t[0] = 0;
  t.t[1] = 1;
  t.t[2] = 2;
  m.tvFaces = {t};
  return m;
}

// The square lies in the z = 0 plane with corners running counter-clockwise seen from +z, so both
// face normals are +z. Each corner's texture index equals its vertex index.
Mesh SquareMesh(float size) {
  Mesh m;
  m.verts = {Point3(0, 0, 0), Point3(size, 0, 0), Point3(size, size, 0), Point3(0, size, 0)};
  m.tVerts = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 0)};
  const uint32_t corners[2][3] = {{0, 1, 2}, {2, 3, 0}};
  for (const auto &c : corners) {
    Face f;
    TVFace t;
    for (int k = 0; k < 3; k++) f.v[k] = t.t[k] = c[k];
    /* Corners (0,1,2) and (2,3,0) both have the diagonal 0-2 as their
    ** edge 2 (corner 2 to corner 0): hide it. */
    f.flags = kEdgeA | kEdgeB;
    m.faces.push_back(f);
    m.tvFaces.push_back(t);
  }
  return m;
}

// Bits 0, 1 and 2 of i pick the sign of x, y and z, so vertex 0 is (-h,-h,-h) and vertex 7 is
// (h,h,h). Each quad is wound so its normal points out of the box: 0,2,3,1 on z = -h gives -z.
// Each quad becomes two triangles sharing the hidden diagonal q0-q2, and each side gets its own
// matId, 0 to 5. No texture vertices are made.
Mesh BoxMesh(float size) {
  Mesh m;
  float h = size / 2;
  for (int i = 0; i < 8; i++) m.verts.push_back(Point3(i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h));
  const uint32_t quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  uint16_t id = 0;
  for (const auto &q : quads) {
    Face a, b;
    a.v[0] = q[0], a.v[1] = q[1], a.v[2] = q[2];
    b.v[0] = q[2], b.v[1] = q[3], b.v[2] = q[0];
    a.flags = b.flags = kEdgeA | kEdgeB;
    a.matId = b.matId = id++;
    m.faces.push_back(a);
    m.faces.push_back(b);
  }
  return m;
}

// Colour corners reuse the vertex indexes, so colours needs one entry per vertex; this is not
// checked.
void AddVertexColours(Mesh &m, const std::vector<Point3> &colours) {
  m.vertCol = colours;
  m.vcFaces.clear();
  for (const Face &f : m.faces) {
    TVFace t;
    for (int k = 0; k < 3; k++) t.t[k] = f.v[k];
    m.vcFaces.push_back(t);
  }
}

}  // namespace exporthost
