/*
** Face shading: a face is textured with a bitmap texture, or coloured
** with its material's diffuse colour or the node's wire colour; mesh
** vertex colours colour the corners on top of either.
*/
#include "meshout/meshout.h"
#include "weld.h"

namespace meshout {

namespace xh = exporthost;

namespace {

enum ShadeSource { SHADE_WIRE, SHADE_DIFFUSE, SHADE_TEXTURED };

/* Face-map corner tables. */
const float kFaceMapA[3][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
const float kFaceMapB[3][3] = {{1, 1, 0}, {0, 1, 0}, {0, 0, 0}};

/* A colour component 0.0-1.0 times 255, truncated, low byte kept.  Values
** no integer holds (huge, NaN) give 0. */
uint8_t shade_colour_byte(float c) {
  double v = (double)c * 255.0;
  if (!(v > -2147483648.0 && v < 2147483648.0)) return 0;
  return (uint8_t)(uint32_t)(int32_t)v;
}

/* With Bilinear on, coordinates close to 0 or to one whole texture land
** on it exactly. */
int32_t shade_snap(int32_t t) {
  if (t >= -0x28 && t <= 0x28) return 0;
  if (t >= 0xFFD0 && t <= 0x10000) return 0x10000;
  if (t >= -0x10000 && t <= -0xFFD0) return -0x10000;
  return t;
}

void shade_fill(ExportPolygon &poly, uint8_t r, uint8_t g, uint8_t b) {
  for (int k = 0; k < 3; k++) {
    poly.colours[k][0] = r;
    poly.colours[k][1] = g;
    poly.colours[k][2] = b;
    poly.colours[k][3] = 0;
  }
}

/* The face's material: the node's own, or its sub-material picked by
** the face's material id.  None when there is none. */
xh::Material *shade_face_material(xh::Material *nodeMtl, const xh::Face &face) {
  if (!nodeMtl) return nullptr;
  int32_t n = nodeMtl->NumSubMtls();
  if (n == 0) return nodeMtl;
  return nodeMtl->GetSubMtl((int32_t)(face.getMatID() % (uint32_t)n));
}

void shade_uvs(const MeshExporter &ex, xh::Material *mtl, xh::BitmapTex *map, xh::Mesh &mesh, int32_t face,
               ExportPolygon &poly, const int32_t corner[3]) {
  float uOff = 0, vOff = 0, uTile = 1, vTile = 1, wAng = 0;
  if (xh::UVGen *gen = map->GetUVGen()) {
    uOff = gen->GetUOffs(0);
    vOff = gen->GetVOffs(0);
    uTile = gen->GetUScl(0);
    vTile = gen->GetVScl(0);
    wAng = gen->GetWAng(0);
  }
  /* (x, y) -> scale(rotate((x, y) - (0.5 + uOff, 0.5 + vOff))) + (0.5, 0.5) */
  xh::Matrix2 m = xh::TransMatrix(xh::Point2(-0.5f - uOff, -0.5f - vOff));
  m = m * xh::RotateMatrix(wAng);
  xh::Matrix2 s;
  s.IdentityMatrix();
  s.Scale(xh::Point2(uTile, vTile));
  m = m * s;
  m.Translate(xh::Point2(0.5f, 0.5f));

  xh::Point3 pts[3];
  if (mtl->GetFaceMap()) {
    MakeFaceMapUv(mesh.faces[face], pts);
  } else {
    const xh::TVFace &tf = mesh.tvFaces[face];
    for (int i = 0; i < 3; i++) pts[i] = mesh.getTVert((int32_t)tf.t[i]);
  }
  bool snap = ex.bilinear && map->GetBitmap(0) != nullptr;
  for (int k = 0; k < 3; k++) {
    const xh::Point3 &p = pts[(uint32_t)corner[k] % 3];
    xh::Point2 q = xh::Point2(p.x, p.y) * m;
    /* Limited values are counted by the export from the result. */
    poly.u[k] = weldToFixed(q.x, nullptr);
    poly.v[k] = weldToFixed(q.y, nullptr);
    if (snap) {
      poly.u[k] = shade_snap(poly.u[k]);
      poly.v[k] = shade_snap(poly.v[k]);
    }
  }
}

}  // namespace

void MakeFaceMapUv(const xh::Face &face, xh::Point3 out[3]) {
  int d = 2;
  for (int e = 0; e < 3; e++) {
    if (!(face.flags & (1u << e))) {
      d = e;
      break;
    }
  }
  int start = 2 - d;
  const float(*table)[3] = face.v[(d + 2) % 3] < face.v[d] ? kFaceMapA : kFaceMapB;
  for (int i = 0; i < 3; i++) {
    out[i] = xh::Point3(table[start][0], table[start][1], table[start][2]);
    start = (start + 1) % 3;
  }
}

void ShadeFace(MeshExporter &ex, xh::Node *node, xh::Material *nodeMtl, xh::Mesh &mesh, int32_t face,
               ExportPolygon &poly, const int32_t corner[3]) {
  if (face < 0 || face >= mesh.getNumFaces()) return;
  const xh::Face &f = mesh.faces[face];
  ShadeSource src = SHADE_WIRE;
  xh::Material *mtl = shade_face_material(nodeMtl, f);
  xh::BitmapTex *map = nullptr;
  if (mtl && mtl->ClassID() == xh::kStdMaterialClassId) {
    src = SHADE_DIFFUSE;
    xh::Texmap *t = mtl->GetSubTexmap(xh::kDiffuseMapSlot);
    if (t && t->ClassID() == xh::kBitmapTexClassId) {
      if (mesh.getNumTVerts() == 0) {
        ShowExportError(ex, xh::StrPrintf("Object %s has texture applied but no mapping coords",
                                          node ? node->GetName() : ""));
      } else {
        src = SHADE_TEXTURED;
        map = static_cast<xh::BitmapTex *>(t);
      }
    }
  }

  if (src == SHADE_TEXTURED) {
    int32_t m = RegisterMaterial(ex, map->GetMapName(), map->GetBitmap(0), poly.frames);
    if (m == kMaterialRefused) {
      /* A texture the list cannot name: coloured as without a map. */
      src = SHADE_DIFFUSE;
    } else {
      poly.flags |= kShadeTextured;
      poly.material = m;
      shade_uvs(ex, mtl, map, mesh, face, poly, corner);
    }
  }
  if (src == SHADE_WIRE) {
    poly.flags |= kShadeColoured;
    xh::HostWord wc = node ? node->GetWireColor() : 0;
    shade_fill(poly, (uint8_t)wc, (uint8_t)(wc >> 8), (uint8_t)(wc >> 16));
  } else if (src == SHADE_DIFFUSE) {
    poly.flags |= kShadeColoured;
    xh::Color c = mtl->GetDiffuse(0);
    shade_fill(poly, shade_colour_byte(c.r), shade_colour_byte(c.g), shade_colour_byte(c.b));
  }

  if (mesh.getNumVertCol() > 0) {
    poly.flags |= kShadeColoured;
    const xh::TVFace &cf = mesh.vcFaces[face];
    for (int k = 0; k < 3; k++) {
      xh::Point3 c = mesh.getVertCol((int32_t)cf.t[(uint32_t)corner[k] % 3]);
      poly.colours[k][0] = shade_colour_byte(c.x);
      poly.colours[k][1] = shade_colour_byte(c.y);
      poly.colours[k][2] = shade_colour_byte(c.z);
      poly.colours[k][3] = 0;
    }
  }
}

}  // namespace meshout
