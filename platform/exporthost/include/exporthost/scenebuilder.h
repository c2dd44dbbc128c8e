/*
** Building scenes in code: nodes with meshes or other objects, standard
** and multi materials, bitmap textures and bitmaps, all owned by the
** host the builder works on.
*/
#ifndef EXPORTHOST_SCENEBUILDER_H
#define EXPORTHOST_SCENEBUILDER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "exporthost/host.h"
#include "exporthost/scene.h"

namespace exporthost {

class SceneBuilder {
 public:
  explicit SceneBuilder(Host &host) : host_(host) {}

  Node *Root() { return host_.GetRootNode(); }

  /* A node under `parent` (the root when null) holding `obj` or nothing. */
  Node *AddNode(Node *parent, const std::string &name, std::unique_ptr<Object> obj = nullptr);
  /* A node holding a triangle object with this mesh. */
  Node *AddMeshNode(Node *parent, const std::string &name, Mesh mesh);
  /* A node holding an object of another class; *out receives it. */
  Node *AddGenericNode(Node *parent, const std::string &name, SuperClassId super, ClassId cls,
                       GenericObject **out = nullptr);

  /* Materials. */
  Material *StdMaterial(const Color &diffuse, const std::string &name = std::string());
  Material *MultiMaterial(const std::vector<Material *> &subs, const std::string &name = std::string());
  /* A standard material whose diffuse map is a bitmap texture. */
  Material *TexturedMaterial(BitmapTex *map, const Color &diffuse = Color(0.5f, 0.5f, 0.5f));

  /* A bitmap texture of `path`; `bitmap` may be none (file not loaded).
  ** With `uvGen` the map has a coordinate generator at its defaults. */
  BitmapTex *BitmapTexture(const std::string &path, Bitmap *bitmap, bool uvGen = true);
  /* A texture map of another class (not a bitmap texture). */
  Texmap *OtherTexture(ClassId cls);

  /* Bitmaps filled by a function of the pixel position. */
  Bitmap *RgbBitmap(int32_t w, int32_t h, const std::function<Color64(int32_t x, int32_t y)> &fill);
  Bitmap *PalettedBitmap(int32_t w, int32_t h, std::vector<Color48> palette,
                         const std::function<uint8_t(int32_t x, int32_t y)> &fill);

 private:
  Host &host_;
};

/* Meshes. */
/* One face a, b, c with texture vertices (0,0), (1,0), (0,1). */
Mesh TriangleMesh(const Point3 &a, const Point3 &b, const Point3 &c);
/* A square of side `size` in the z = 0 plane from the origin: faces
** (0,1,2) and (2,3,0) over the corners (0,0), (s,0), (s,s), (0,s), with
** the matching texture vertices (0,0), (1,0), (1,1), (0,1) and the shared
** diagonal's edge hidden. */
Mesh SquareMesh(float size);
/* A cube of side `size` centred on the origin: 8 vertices, 12 faces. */
Mesh BoxMesh(float size);
/* Gives every corner of every face the colour of its vertex. */
void AddVertexColours(Mesh &m, const std::vector<Point3> &colours);

}  // namespace exporthost

#endif
