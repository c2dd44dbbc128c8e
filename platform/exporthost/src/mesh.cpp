/*
** Meshes: checked lookups and face normals.
*/
#include "exporthost/mesh.h"

namespace exporthost {

// Texture vertices count only when there is exactly one tvFace per face; otherwise the mesh
// reports none. BoxMesh, which has no tvFaces, therefore reports 0.
int32_t Mesh::getNumTVerts() const {
  return tvFaces.size() == faces.size() ? (int32_t)tVerts.size() : 0;
}

int32_t Mesh::getNumVertCol() const {
  return vcFaces.size() == faces.size() ? (int32_t)vertCol.size() : 0;
}

// An out-of-range index yields the zero point rather than failing.
Point3 Mesh::getVert(int32_t i) const {
  return i >= 0 && (size_t)i < verts.size() ? verts[i] : Point3();
}

Point3 Mesh::getTVert(int32_t i) const {
  return i >= 0 && (size_t)i < tVerts.size() ? tVerts[i] : Point3();
}

Point3 Mesh::getVertCol(int32_t i) const {
  return i >= 0 && (size_t)i < vertCol.size() ? vertCol[i] : Point3();
}

// getFaceNormal reads the normals stored here, so this must be called again after the faces or
// verts change. A face with an out-of-range vertex index, or a degenerate face, keeps a zero
// normal. The normal faces the side from which the corners run counter-clockwise.
void Mesh::buildNormals() {
  faceNormals_.assign(faces.size(), Point3());
  for (size_t f = 0; f < faces.size(); f++) {
    const Face &face = faces[f];
    if (face.v[0] >= verts.size() || face.v[1] >= verts.size() || face.v[2] >= verts.size()) continue;
    Point3 v0 = verts[face.v[0]], v1 = verts[face.v[1]], v2 = verts[face.v[2]];
    faceNormals_[f] = Normalize(CrossProd(v1 - v0, v2 - v0));
  }
}

Point3 Mesh::getFaceNormal(int32_t face) const {
  return face >= 0 && (size_t)face < faceNormals_.size() ? faceNormals_[face] : Point3();
}

}  // namespace exporthost
