/*
** The export driver's steps beside DoExport: the counting walk, the
** polygon sort and quadrangle merge over every object, and the ZQD files.
*/
#ifndef MESHOUT_EXPORTDRIVER_H
#define MESHOUT_EXPORTDRIVER_H

#include <cstdint>
#include <string>

#include "exporthost/exporthost.h"
#include "meshout/meshout.h"

namespace meshout {

/* A mesh node: its object is geometric, not a target, and converts to a
** triangle object; *faces receives the face count. */
bool IsMeshNode(exporthost::Node *node, int32_t *faces);

/* Pass 0 counts mesh nodes into objectCount and their faces into
** totalFaces; pass 1 gives each mesh node's face count to the next object
** (currentObject counts up).  The node, then its children.  Always 1. */
int32_t CountSceneObjects(MeshExporter &ex, exporthost::Node *node, int32_t pass);

/* Sorts every object's polygons (untextured first, then by material);
** 0 after an error message. */
int32_t SortPolygons(MeshExporter &ex);

/* Merges triangle pairs into quadrangles in every object. */
void MergeQuads(MeshExporter &ex);

/* One ZQD file per object: "<base>.ZQD" for a single object, else
** "<base><index>.ZQD", in the current folder; stops at the first file
** that cannot be created or written. */
void WriteZqdFiles(MeshExporter &ex, const std::string &exportPath);

/* Name of object i's file. */
std::string ZqdFileName(const std::string &exportPath, int32_t objectCount, int32_t index);

/* For tests: makes the named buffer's allocation fail (0 = none):
** 1 objects, 2 polygons, 3 vertices, 4 face normals, 5 sort.  Scoped. */
class ScopedExportAllocFailure {
 public:
  explicit ScopedExportAllocFailure(int32_t which);
  ~ScopedExportAllocFailure();
  ScopedExportAllocFailure(const ScopedExportAllocFailure &) = delete;
  ScopedExportAllocFailure &operator=(const ScopedExportAllocFailure &) = delete;

 private:
  int32_t saved_;
};

}  // namespace meshout

#endif
