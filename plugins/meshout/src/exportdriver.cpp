/*
** DoExport: options, the two scene walks, the buffers, conversion,
** sorting and merging, then the ZQD files, the TFN list and the textures,
** with the progress display running throughout.  Every buffer is released
** before the call returns, whatever happened.
*/
#include "exportdriver.h"

#include <new>
#include <utility>
#include <vector>

#include "meshconvert.h"
#include "meshout/texts.h"
#include "polysort.h"
#include "texexport.h"
#include "zqd/zqdwriter.h"

namespace meshout {

namespace exportdriver {
namespace {

// Kinds of buffers, named by which; gFailAlloc set to one of them makes that kind fail.
enum { ALLOC_OBJECTS = 1, ALLOC_POLYGONS, ALLOC_VERTICES, ALLOC_NORMALS, ALLOC_SORT };

// 0 matches no kind, so no buffer is made to fail.
int32_t gFailAlloc = 0;

/* Sizes a buffer; false when it cannot be had (or a test says so). */
template <class T>
bool edAlloc(std::vector<T> *v, int64_t count, int32_t which) {
  // A negative count or one above INT32_MAX fails without allocating.
  if (gFailAlloc == which || count < 0 || count > INT32_MAX) return false;
  try {
    // assign replaces the old contents with count default values, so every polygon starts with
    // vertexCount 3 and frames 1.
    v->assign((size_t)count, T());
  } catch (const std::bad_alloc &) {
    return false;
  }
  return true;
}

// Always answers 0.
uint32_t edProgressCallback(void *) { return 0; }

// Does nothing without a host.
void edProgress(exporthost::Host *host, int32_t percent) {
  if (host) host->ProgressUpdate(percent, 1, nullptr);
}

// Per object: polygonCount polygons, four times as many vertex slots and one normal per polygon.
// For example, 100 faces take 400 vertex slots. The first failure shows its message and stops.
bool edAllocObjects(MeshExporter &ex) {
  for (ExportObject &o : ex.objects) {
    int64_t n = o.polygonCount;
    if (!edAlloc(&o.polygons, n, ALLOC_POLYGONS)) {
      ShowExportError(ex, "Polygon buffer could not be allocated");
      return false;
    }
    if (!edAlloc(&o.vertices, 4 * n, ALLOC_VERTICES)) {
      ShowExportError(ex, "Vertices list buffer could not be allocated");
      return false;
    }
    if (!edAlloc(&o.faceNormals, n, ALLOC_NORMALS)) {
      ShowExportError(ex, "Face normal list buffer could not be allocated");
      return false;
    }
    o.vertexCount = o.faceNormalCount = 0;
  }
  return true;
}

void edRelease(MeshExporter &ex) {
  // Swapping with an empty vector frees the capacity, not just the contents.
  std::vector<ExportObject>().swap(ex.objects);
  FreeMaterialList(ex);
}

/* Texture coordinates the shading had to limit to the 16.16 range (more
** than 32768 repeats), for the one warning of an export. */
int32_t edSaturatedUvs(const MeshExporter &ex) {
  int32_t n = 0;
  for (const ExportObject &o : ex.objects)
    for (const ExportPolygon &p : o.polygons) {
      if (p.vertexCount != 3 || !(p.flags & kShadeTextured)) continue;
      for (int k = 0; k < 3; k++) {
        n += p.u[k] == INT32_MAX || p.u[k] == INT32_MIN;
        n += p.v[k] == INT32_MAX || p.v[k] == INT32_MIN;
      }
    }
  return n;
}

/* The steps between the buffers and the files; false to skip the files. */
bool edConvert(MeshExporter &ex, const std::string &path) {
  // Not checked for null here; DoExport returns early without a host.
  exporthost::Host *host = ex.host;
  edProgress(host, 5);
  ConvertContext ctx;
  PrepareTransform(ex, ctx);
  edProgress(host, 10);
  // Reset before the walk, because ExportNodeTree moves through the objects and polygons with
  // these counters.
  ex.removedCount = ex.faceBase = ex.currentObject = 0;
  exporthost::Node *root = host->GetRootNode();
  // The root itself is not exported; each child subtree is, and null children are skipped.
  for (int32_t i = 0; i < root->NumberOfChildren(); i++)
    if (exporthost::Node *child = root->GetChildNode(i)) ExportNodeTree(ex, ctx, child);
  ctx.saturated += edSaturatedUvs(ex);
  if (ex.removedCount > 0)
    ShowExportInfo(ex, exporthost::StrPrintf("Warning : %d polygons removed", (int)ex.removedCount));
  if (ctx.saturated > 0)
    ShowExportInfo(ex, exporthost::StrPrintf("Warning : %d values beyond +/-32768 were limited to the 16.16 range",
                                             (int)ctx.saturated));
  if (ctx.dropped > 0)
    ShowExportInfo(ex, exporthost::StrPrintf("Warning : %d faces not exported: the scene changed during the export",
                                             (int)ctx.dropped));
  edProgress(host, 15);
  // A sort failure skips every file. The buffers are still released by edRun.
  if (!SortPolygons(ex)) return false;
  edProgress(host, 20);
  edProgress(host, 30);
  // Merging runs after sorting, on the sorted polygons.
  if (ex.quadrangulate) MergeQuads(ex);
  edProgress(host, 40);
  edProgress(host, 50);
  edProgress(host, 80);
  WriteZqdFiles(ex, path);
  edProgress(host, 85);
  // Written even when WriteZqdFiles stopped early.
  WriteTfnFile(ex, path);
  edProgress(host, 86);
  edProgress(host, 90);
  // Texture export runs only if saveTextures is still set; the texture dialog's Cancel clears it.
  if (ex.saveTextures) ExportTextures(ex);
  edProgress(host, 100);
  return true;
}

/* Steps 5 to 21 of an export: counting, buffers, the rest. */
void edRun(MeshExporter &ex, const std::string &path) {
  // Runs between ProgressStart and ProgressEnd, and only with a non-null host.
  exporthost::Node *root = ex.host->GetRootNode();
  ex.objectCount = ex.totalFaces = 0;
  // Pass 0 counts mesh nodes and faces into objectCount and totalFaces.
  CountSceneObjects(ex, root, 0);
  if (ex.totalFaces < 1) {
    ShowExportError(ex, "No polygons in scene");
    return;
  }
  // Single-object mode makes one buffer for all faces.
  if (ex.singleObject) ex.objectCount = 1;
  if (!edAlloc(&ex.objects, ex.objectCount, ALLOC_OBJECTS)) {
    ShowExportError(ex, "Object buffer could not be allocated");
    return;
  }
  // Without multi mode, object 0 gets every face. With it, pass 1 walks again and gives each
  // object its own face count.
  if (!ex.multiObject) {
    ex.objects[0].polygonCount = ex.totalFaces;
  } else {
    ex.currentObject = 0;
    CountSceneObjects(ex, root, 1);
  }
  // The material list is set up only after the object buffers. edRelease runs on every path past
  // the allocation.
  if (edAllocObjects(ex) && InitMaterialList(ex)) edConvert(ex, path);
  edRelease(ex);
}

}  // namespace
}  // namespace exportdriver

// Keeps the previous failure kind and restores it in the destructor, so nested scopes unwind in
// order.
ScopedExportAllocFailure::ScopedExportAllocFailure(int32_t which) : saved_(exportdriver::gFailAlloc) {
  exportdriver::gFailAlloc = which;
}
ScopedExportAllocFailure::~ScopedExportAllocFailure() { exportdriver::gFailAlloc = saved_; }

// faces is set to 0 first, so it reads 0 on every false answer. Target objects are not counted as
// meshes.
bool IsMeshNode(exporthost::Node *node, int32_t *faces) {
  *faces = 0;
  exporthost::Object *obj = node->EvalWorldState(0).obj;
  if (!obj || obj->SuperClassID() != exporthost::kGeomObjectSuperClass) return false;
  if (obj->ClassID() == exporthost::kTargetClassId) return false;
  bool mustDelete = false;
  exporthost::TriObject *tri = GetTriObjectFromNode(node, 0, &mustDelete);
  if (!tri) return false;
  *faces = tri->GetMesh().getNumFaces();
  // A TriObject made just for this call is freed once its face count is read.
  if (mustDelete) tri->DeleteThis();
  return true;
}

// Pass 0 adds to the totals. Any other pass writes each mesh node's face count into the next
// object slot, in walk order.
int32_t CountSceneObjects(MeshExporter &ex, exporthost::Node *node, int32_t pass) {
  auto visit = [&](exporthost::Node *n) {
    int32_t faces = 0;
    if (!IsMeshNode(n, &faces)) return;
    if (pass == 0) {
      /* Counts stop at the 32-bit limit; no buffer could hold more. */
      if (ex.objectCount < INT32_MAX) ex.objectCount++;
      // Adds in 64 bits and saturates. For example, INT32_MAX - 5 plus 10 faces stays INT32_MAX.
      ex.totalFaces = (int32_t)std::min<int64_t>((int64_t)ex.totalFaces + faces, INT32_MAX);
    } else {
      /* The second walk may find more mesh nodes than the first counted. */
      if (ex.currentObject >= 0 && (size_t)ex.currentObject < ex.objects.size())
        ex.objects[(size_t)ex.currentObject].polygonCount = faces;
      ex.currentObject++;
    }
  };
  // The root is never visited itself, only what WalkNodeTree reaches from it.
  if (node != ex.host->GetRootNode()) visit(node);
  WalkNodeTree(node, visit);
  // Always answers 1.
  return 1;
}

// Sorts each object with the material count. The first allocation failure or bad status shows a
// message and answers 0.
int32_t SortPolygons(MeshExporter &ex) {
  for (ExportObject &o : ex.objects) {
    PolySortStatus s;
    try {
      if (exportdriver::gFailAlloc == exportdriver::ALLOC_SORT) throw std::bad_alloc();
      s = polySort(&o.polygons, ex.materialCount);
    } catch (const std::bad_alloc &) {
      ShowExportError(ex, "Polygon sort buffer could not be allocated");
      return 0;
    }
    if (s != POLYSORT_OK) {
      ShowExportError(ex, "Sort Poly buffer underrun");
      return 0;
    }
  }
  return 1;
}

void MergeQuads(MeshExporter &ex) {
  for (ExportObject &o : ex.objects) {
    // Passes only the normals in use, limited to the buffer size. For example, a count of 12 with
    // 10 slots passes 10.
    size_t normals = std::min((size_t)std::max(o.faceNormalCount, 0), o.faceNormals.size());
    polyMergeQuads(&o.polygons, o.faceNormals.data(), normals);
  }
}

// One object gives "<base>.ZQD". With more objects, the index is appended, as in ship0.ZQD,
// ship1.ZQD and so on.
std::string ZqdFileName(const std::string &exportPath, int32_t objectCount, int32_t index) {
  std::string base = PathBaseName(exportPath);
  if (objectCount == 1) return base + ".ZQD";
  return base + std::to_string(index) + ".ZQD";
}

// The shading flags of every object go to all of its ZqdPolygons. frames, friction and faceNormal
// are not copied.
void WriteZqdFiles(MeshExporter &ex, const std::string &exportPath) {
  ZqdWriteOptions opt;
  opt.bilinear = ex.bilinear != 0;
  opt.perspective = ex.perspective != 0;
  opt.depthCue = ex.dpq != 0;
  for (size_t i = 0; i < ex.objects.size(); i++) {
    const ExportObject &o = ex.objects[i];
    std::vector<ZqdPolygon> polys(o.polygons.size());
    for (size_t k = 0; k < polys.size(); k++) {
      const ExportPolygon &s = o.polygons[k];
      ZqdPolygon &d = polys[k];
      d.flags = s.flags;
      d.vertexCount = s.vertexCount;
      for (int c = 0; c < 4; c++) {
        d.vertices[c] = s.vertices[c];
        for (int b = 0; b < 4; b++) d.colours[c][b] = s.colours[c][b];
        d.u[c] = s.u[c];
        d.v[c] = s.v[c];
      }
      d.material = s.material;
      d.alpha = s.alpha;
      d.action = s.action;
    }
    // Writes only the vertices in use, limited to the buffer size. A negative count gives none.
    size_t nv = std::min((size_t)std::max(o.vertexCount, 0), o.vertices.size());
    std::vector<ZqdPoint> points(nv);
    for (size_t k = 0; k < nv; k++) points[k] = ZqdPoint{o.vertices[k].x, o.vertices[k].y, o.vertices[k].z};
    ZqdObject zo;
    zo.polygons = polys.data();
    zo.polygonCount = polys.size();
    zo.vertices = points.data();
    zo.vertexCount = points.size();
    std::string message;
    ZqdWriteStatus s =
        zqd_write_file(ZqdFileName(exportPath, (int32_t)ex.objects.size(), (int32_t)i), zo, opt, &message);
    if (s == ZQD_WRITE_OK) continue;
    ShowExportError(ex, message);
    /* A model the format cannot hold leaves no file; the others go on. */
    if (s != ZQD_WRITE_BAD_OBJECT) return;
  }
}

// Answers 1 on every path. The ExportInterface and options arguments are not used.
int32_t MeshExporter::DoExport(const char *name, exporthost::ExportInterface *, exporthost::Host *h,
                               int32_t suppressPrompts, uint32_t) {
  host = h;
  if (!host) return 1;
  // suppressPrompts skips only the options dialog; the texture dialog still opens when
  // saveTextures is set.
  if (!suppressPrompts) ShowOptionsDialog(*this, host->GetMainWindow());
  if (cancelled) return 1;
  if (saveTextures) {
    ShowTextureDialog(*this, host->GetMainWindow());
    // Runs even after the texture dialog's Cancel; saveTextures is then 0 and the parameters go
    // unused.
    SetupTextureParams(*this);
  }
  host->ProgressStart(kProgressTitle, 1, exportdriver::edProgressCallback, nullptr);
  // A null name becomes an empty path.
  exportdriver::edRun(*this, name ? name : "");
  host->ProgressEnd();
  return 1;
}

}  // namespace meshout
