/*
** Meshes: vertices, faces (three vertex indices, edge visibility and a
** material id), face normals, one texture channel and one colour
** channel.  Each channel is a list of points and a list of faces whose
** corners index that list; a channel is present when its faces match
** the mesh's faces one to one.
**
** Indices are not trusted: lookups outside a list give a zero point.
*/
#ifndef EXPORTHOST_MESH_H
#define EXPORTHOST_MESH_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "exporthost/hostmath.h"

namespace exporthost {

/* Edge visibility bits of Face::flags: edge 0 is v0-v1, 1 is v1-v2, 2 is
** v2-v0. */
constexpr uint32_t kEdgeA = 0x1;
constexpr uint32_t kEdgeB = 0x2;
constexpr uint32_t kEdgeC = 0x4;
constexpr uint32_t kEdgeAll = 0x7;

struct Face {
  uint32_t v[3] = {0, 0, 0};
  uint32_t flags = kEdgeAll;
  uint16_t matId = 0;
  uint16_t getMatID() const { return matId; }
  uint32_t getEdgeVis(int edge) const { return flags & (1u << (edge % 3)); }
};

/* A face of a texture or colour channel. */
struct TVFace {
  uint32_t t[3] = {0, 0, 0};
};

class Mesh {
 public:
  std::vector<Point3> verts;
  std::vector<Face> faces;
  std::vector<Point3> tVerts;   /* texture vertices (x = u, y = v) */
  std::vector<TVFace> tvFaces;  /* texture faces */
  std::vector<Point3> vertCol;  /* vertex colours (x = red, y = green, z = blue) */
  std::vector<TVFace> vcFaces;  /* colour faces */

  int32_t getNumVerts() const { return (int32_t)verts.size(); }
  int32_t getNumFaces() const { return (int32_t)faces.size(); }
  /* Texture vertices; 0 also when the channel's faces do not match. */
  int32_t getNumTVerts() const;
  /* Vertex colours; 0 also when the channel's faces do not match. */
  int32_t getNumVertCol() const;

  Point3 getVert(int32_t i) const;
  Point3 getTVert(int32_t i) const;
  Point3 getVertCol(int32_t i) const;

  /* Face normals: for each face the normalised (v1 - v0) x (v2 - v0);
  ** zero for a face of zero area or with a vertex index out of range. */
  void buildNormals();
  /* Zero until buildNormals, and for a face out of range. */
  Point3 getFaceNormal(int32_t face) const;
  int32_t getNumFaceNormals() const { return (int32_t)faceNormals_.size(); }

 private:
  std::vector<Point3> faceNormals_;
};

}  // namespace exporthost

#endif
