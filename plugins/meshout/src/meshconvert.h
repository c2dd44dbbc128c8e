/*
** Mesh conversion: every face of a mesh node becomes a triangle of the
** current exported object, its corners transformed to world space, then
** by the export's scale, flip and rotation, converted to 16.16 and
** entered into the object's vertex list (equal or, with welding, nearby
** points share one entry).  Faces with two equal corner indices are
** marked removed and counted.  The shading of a face is ShadeFace's; the
** node's "texanim", "alpha", "action" and "friction" properties fill the
** rest of the record.
**
** The state of one conversion pass (the index of each object's lists and
** what was saturated) lives in a ConvertContext that the export driver
** owns for the length of the export.
*/
#ifndef MESHOUT_MESHCONVERT_H
#define MESHOUT_MESHCONVERT_H

#include <cstdint>
#include <utility>
#include <vector>

#include "exporthost/exporthost.h"
#include "meshout/meshout.h"
#include "meshtransform.h"
#include "weld.h"

namespace meshout {

struct ConvertContext {
  MeshTransform transform;
  /* One welder per object for its vertex list and one for its
  ** face-normal list (always exact). */
  std::vector<VertexWelder<ExportPoint>> vertexIndex;
  std::vector<VertexWelder<ExportPoint>> normalIndex;
  /* Components beyond the 16.16 range (coordinates, normals), saturated. */
  int32_t saturated = 0;
  /* Faces past an object's counted capacity (the scene changed between
  ** the two walks); they are not exported. */
  int32_t dropped = 0;
};

/* Derives the export's scale factors and radian angles from the options
** (into ex.exportScale, ex.exportAngle), builds ex.rotation and readies
** the context for ex.objects. */
void PrepareTransform(MeshExporter &ex, ConvertContext &ctx);

/* The node's object as a triangle object at time t, or none; *mustDelete
** tells whether the caller must delete it (a conversion made it). */
exporthost::TriObject *GetTriObjectFromNode(exporthost::Node *node, exporthost::TimeValue t, bool *mustDelete);

/* Calls visit(n) for every node n below `node` (not `node` itself) in
** pre-order, children in index order, without recursion: deep trees are
** fine.  A null child is passed over.  The counting walks and the
** conversion walk are this one walk, so they meet the nodes in the same
** order. */
template <class Fn>
void WalkNodeTree(exporthost::Node *node, Fn visit) {
  std::vector<std::pair<exporthost::Node *, int32_t>> stack;
  stack.emplace_back(node, 0);
  while (!stack.empty()) {
    auto &top = stack.back();
    if (top.second >= top.first->NumberOfChildren()) {
      stack.pop_back();
      continue;
    }
    exporthost::Node *child = top.first->GetChildNode(top.second++);
    if (!child) continue;
    visit(child);
    stack.emplace_back(child, 0);
  }
}

/* Converts the node when it holds a geometric object, then its children
** in index order, depth first (WalkNodeTree). */
int32_t ExportNodeTree(MeshExporter &ex, ConvertContext &ctx, exporthost::Node *node);

/* Converts one node into ex.objects[ex.currentObject]. */
void ConvertNodeMesh(MeshExporter &ex, ConvertContext &ctx, exporthost::Node *node);

/* Index of the world-space point in the current object's vertex list;
** -1 when there is no current object or no room (the counted faces never
** run out of room: each adds at most three points and one normal). */
int32_t AddVertex(MeshExporter &ex, ConvertContext &ctx, const exporthost::Point3 &p);

/* Index of the normal (16.16, exact match) in the current object's
** face-normal list; -1 as for AddVertex. */
int32_t AddFaceNormal(MeshExporter &ex, ConvertContext &ctx, const exporthost::Point3 &n);

/* The corner order of a node's faces: (0, 1, 2) for a mirroring
** transform, else (2, 1, 0). */
void CornerOrder(int32_t parity, int32_t corner[3]);

}  // namespace meshout

#endif
