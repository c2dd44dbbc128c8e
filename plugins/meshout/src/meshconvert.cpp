/*
** Mesh nodes to exported triangles.
*/
#include "meshconvert.h"

namespace meshout {
namespace meshconvert {
namespace {

// When the key is missing or cannot be read, the fallback is returned whatever GetUserPropInt left
// in v.
int32_t mcProperty(exporthost::Node *node, const char *key, int32_t fallback) {
  int32_t v = fallback;
  return node->GetUserPropInt(key, v) ? v : fallback;
}

ExportPoint mcPoint(const ZqdPoint &p) {
  ExportPoint e;
  e.x = p.x;
  e.y = p.y;
  e.z = p.z;
  return e;
}

/* The exported object conversion writes into, or none when the walk
** found more mesh nodes than the count did. */
ExportObject *mcCurrent(MeshExporter &ex) {
  // The check rejects a negative index and one at or past the counted objects; ConvertNodeMesh
  // then drops every face of that node.
  if (ex.currentObject < 0 || (size_t)ex.currentObject >= ex.objects.size()) return nullptr;
  return &ex.objects[(size_t)ex.currentObject];
}

}  // namespace
}  // namespace meshconvert

void PrepareTransform(MeshExporter &ex, ConvertContext &ctx) {
  const float scale[3] = {ex.scaleX, ex.scaleY, ex.scaleZ};
  const int32_t flip[3] = {ex.flipX, ex.flipY, ex.flipZ};
  const float degrees[3] = {ex.rotateX, ex.rotateY, ex.rotateZ};
  ctx.transform = mtPrepare(scale, flip, degrees);
  for (int i = 0; i < 3; i++) {
    // ex.exportScale gets the factors after flipping, so a flipped axis stores a negative factor;
    // the angles go through mtRadians again and give the same float values mtPrepare used.
    ex.exportScale[i] = ctx.transform.scale[i];
    ex.exportAngle[i] = mtRadians(degrees[i]);
    for (int j = 0; j < 3; j++) ex.rotation[i][j] = ctx.transform.rotation[i][j];
  }
  // Each object gets its own welder, sized from ex.objects, so the objects must exist before this
  // call; vertices weld within weldThreshold only when the weld option is set, while normals need
  // an exact match.
  ctx.vertexIndex.assign(ex.objects.size(), VertexWelder<ExportPoint>(ex.weld != 0, ex.weldThreshold));
  ctx.normalIndex.assign(ex.objects.size(), VertexWelder<ExportPoint>(false, 0.0f));
  ctx.saturated = 0;
  ctx.dropped = 0;
}

exporthost::TriObject *GetTriObjectFromNode(exporthost::Node *node, exporthost::TimeValue t, bool *mustDelete) {
  *mustDelete = false;
  exporthost::Object *obj = node->EvalWorldState(t).obj;
  if (!obj || !obj->CanConvertToType(exporthost::kTriObjectClassId)) return nullptr;
  exporthost::Object *tri = obj->ConvertToType(t, exporthost::kTriObjectClassId);
  if (!tri) return nullptr;
  *mustDelete = tri != obj;
  return static_cast<exporthost::TriObject *>(tri);
}

int32_t AddVertex(MeshExporter &ex, ConvertContext &ctx, const exporthost::Point3 &p) {
  ExportObject *o = meshconvert::mcCurrent(ex);
  /* No room: -1, which the ZQD writer refuses with a message. */
  if (!o || o->vertexCount < 0 || (size_t)o->vertexCount >= o->vertices.size() ||
      (size_t)ex.currentObject >= ctx.vertexIndex.size())
    return -1;
  ExportObject &obj = *o;
  bool clamped = false;
  ExportPoint q = meshconvert::mcPoint(mtApply(ctx.transform, p, &clamped));
  // Saturation is counted once per point, however many of its components were clamped.
  if (clamped) ctx.saturated++;
  return ctx.vertexIndex[(size_t)ex.currentObject].add(obj.vertices.data(), &obj.vertexCount, q);
}

int32_t AddFaceNormal(MeshExporter &ex, ConvertContext &ctx, const exporthost::Point3 &n) {
  ExportObject *o = meshconvert::mcCurrent(ex);
  if (!o || o->faceNormalCount < 0 || (size_t)o->faceNormalCount >= o->faceNormals.size() ||
      (size_t)ex.currentObject >= ctx.normalIndex.size())
    return -1;
  ExportObject &obj = *o;
  bool clamped = false;
  ExportPoint q;
  // Normals are not scaled or rotated; a component of 1.0 becomes 65536, which fits in 16.16.
  q.x = weldToFixed(n.x, &clamped);
  q.y = weldToFixed(n.y, &clamped);
  q.z = weldToFixed(n.z, &clamped);
  if (clamped) ctx.saturated++;
  return ctx.normalIndex[(size_t)ex.currentObject].add(obj.faceNormals.data(), &obj.faceNormalCount, q);
}

void CornerOrder(int32_t parity, int32_t corner[3]) {
  corner[0] = parity ? 0 : 2;
  corner[1] = 1;
  corner[2] = parity ? 2 : 0;
}

void ConvertNodeMesh(MeshExporter &ex, ConvertContext &ctx, exporthost::Node *node) {
  exporthost::Matrix3 tm = node->GetObjectTM(0);
  int32_t corner[3];
  // A mirroring object matrix reverses the winding of transformed faces, so the corner order comes
  // from its parity before any face is read.
  CornerOrder(TransformParity(tm), corner);
  exporthost::Material *mtl = node->GetMtl();
  exporthost::Object *obj = node->EvalWorldState(0).obj;
  // Targets return here, before currentObject can advance, so they take no object, just as the
  // counting walk leaves them out.
  if (!obj || obj->ClassID() == exporthost::kTargetClassId) return;
  bool mustDelete = false;
  exporthost::TriObject *tri = GetTriObjectFromNode(node, 0, &mustDelete);
  if (!tri) return;
  exporthost::Mesh &mesh = tri->GetMesh();
  mesh.buildNormals();
  int32_t n = mesh.getNumFaces();
  int32_t base = 0;
  // In single-object mode each node appends after the earlier nodes: nodes of 10 and 6 faces fill
  // polygons 0-9 and 10-15; the running sum stops at INT32_MAX instead of overflowing.
  if (ex.singleObject) {
    base = ex.faceBase;
    ex.faceBase = (int32_t)std::min<int64_t>((int64_t)ex.faceBase + n, INT32_MAX);
  }
  ExportObject *target = meshconvert::mcCurrent(ex);
  for (int32_t f = 0; f < n; f++) {
    /* The counting walk sized the object; a face beyond it has no room. */
    if (!target || (int64_t)base + f >= target->polygonCount ||
        (size_t)base + f >= target->polygons.size()) {
      // All remaining faces of the node count as dropped; for example, f = 7 of n = 10 adds 3.
      ctx.dropped += n - f;
      break;
    }
    ExportPolygon &poly = target->polygons[(size_t)(base + f)];
    poly = ExportPolygon();
    poly.vertexCount = 3;
    poly.flags = 0;
    const exporthost::Face &face = mesh.faces[(size_t)f];
    for (int k = 0; k < 3; k++) {
      exporthost::Point3 p = mesh.getVert((int32_t)face.v[corner[k]]);
      // p * tm takes the object-space corner to world space, and AddVertex then applies the export
      // transform.
      poly.vertices[k] = AddVertex(ex, ctx, p * tm);
    }
    // Equal indices also catch corners that became one point through welding or 16.16 truncation;
    // such a face becomes a one-vertex record, which the merge passes over.
    if (poly.vertices[0] == poly.vertices[1] || poly.vertices[1] == poly.vertices[2] ||
        poly.vertices[0] == poly.vertices[2]) {
      poly.vertexCount = 1;
      ex.removedCount++;
      continue;
    }
    poly.faceNormal = AddFaceNormal(ex, ctx, mesh.getFaceNormal(f));
    poly.frames = meshconvert::mcProperty(node, "texanim", 1);
    ShadeFace(ex, node, mtl, mesh, f, poly, corner);
    int32_t alpha = meshconvert::mcProperty(node, "alpha", 0);
    // With dpq on, only the record's alpha is zeroed; otherwise the low byte of alpha goes into
    // each corner's fourth colour byte, so alpha 300 gives 44.
    if (ex.dpq) {
      poly.alpha = 0;
    } else {
      poly.alpha = alpha;
      for (int k = 0; k < 3; k++) poly.colours[k][3] = (uint8_t)(alpha & 0xFF);
    }
    poly.action = meshconvert::mcProperty(node, "action", 0);
    poly.friction = meshconvert::mcProperty(node, "friction", 0);
  }
  if (mustDelete) tri->DeleteThis();
  // currentObject moves on only when multiObject is set; otherwise the next node writes into the
  // same object.
  if (ex.multiObject) ex.currentObject++;
}

int32_t ExportNodeTree(MeshExporter &ex, ConvertContext &ctx, exporthost::Node *node) {
  // WalkNodeTree visits only the nodes below its argument, so the root is tested and converted by
  // the separate call before the walk.
  auto convert = [&](exporthost::Node *n) {
    exporthost::Object *obj = n->EvalWorldState(0).obj;
    if (obj && obj->SuperClassID() == exporthost::kGeomObjectSuperClass) ConvertNodeMesh(ex, ctx, n);
  };
  convert(node);
  WalkNodeTree(node, convert);
  return 1;
}

}  // namespace meshout
