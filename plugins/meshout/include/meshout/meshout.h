/*
** meshout: the scene exporter plug-in.
**
** One MeshExporter is made by the class descriptor for the host.  It
** keeps the export options (defaults below; they live as long as the
** object and are never loaded or saved), shows the options dialogs, and
** during an export holds the per-object buffers and the material list.
**
** Numbers keep their widths: 16.16 fixed point coordinates are int32_t,
** options are int32_t or float.
*/
#ifndef MESHOUT_MESHOUT_H
#define MESHOUT_MESHOUT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "assetcommon/tfnlist.h"
#include "exporthost/exporthost.h"

namespace meshout {

/* ---- identity --------------------------------------------------------- */

constexpr exporthost::ClassId kMeshoutClassId(0x64C93409, 0xD8828CD1);
constexpr uint32_t kMeshoutVersion = 104;

/* ---- polygons and objects --------------------------------------------- */

/* Shading flags of ExportPolygon::flags. */
constexpr uint16_t kShadeColoured = 0x2;
constexpr uint16_t kShadeTextured = 0x4;

struct ExportPoint {
  int32_t x = 0, y = 0, z = 0; /* 16.16 */
};

inline bool operator==(const ExportPoint &a, const ExportPoint &b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}

/* One mesh face.  vertexCount is 3 for a triangle, 4 after a quad merge
** and 1 for a removed polygon. */
struct ExportPolygon {
  uint16_t flags = 0;
  int16_t vertexCount = 3;
  int32_t vertices[4] = {0, 0, 0, 0}; /* indices into the object's vertex list, drawing order */
  int32_t faceNormal = 0;             /* index into the object's face-normal list */
  uint8_t colours[4][4] = {};         /* per corner red, green, blue, alpha */
  int32_t u[4] = {0, 0, 0, 0};        /* 16.16, 1.0 = the whole texture */
  int32_t v[4] = {0, 0, 0, 0};
  int32_t material = 0; /* material list index (textured faces) */
  int32_t alpha = 0;    /* 0 = opaque */
  int32_t frames = 1;   /* texture animation frames ("texanim") */
  int32_t action = 0;
  int32_t friction = 0;
};

/* One exported object.  The vectors are sized to their capacities when
** the export allocates them (polygons: polygonCount, vertices:
** 4 x polygonCount, faceNormals: polygonCount); the counts say how many
** entries are in use. */
struct ExportObject {
  std::vector<ExportPolygon> polygons;
  int32_t polygonCount = 0;
  std::vector<ExportPoint> vertices;
  int32_t vertexCount = 0;
  std::vector<ExportPoint> faceNormals;
  int32_t faceNormalCount = 0;
};

/* One slot of the material list.  An animated texture of n frames takes
** n consecutive slots: the first holds the entry, the n - 1 after it have
** an empty name, no bitmap and frames 0. */
struct MaterialEntry {
  std::string name;                     /* base name of the texture file */
  exporthost::Bitmap *bitmap = nullptr; /* none when the host has none */
  int32_t frames = 0;
};

/* The material list starts with, and grows by, this many slots. */
constexpr int32_t kMaterialListStep = 50;

/* What RegisterMaterial answers for a texture it refuses. */
constexpr int32_t kMaterialRefused = -1;

/* Parameters of the texture export, in the order it takes them. */
struct TextureParams {
  int32_t colourMode = 0; /* 0 RGB, 1 YCrCb */
  int32_t mipWidth = 8;
  int32_t mipHeight = 8;
  int32_t depthMode = 7; /* 1 4-bit, 3 8-bit, 2 16-bit, 7 adaptive */
  int32_t transparent = 0;
  int32_t transparentRed = 0;
  int32_t transparentGreen = 0;
  int32_t transparentBlue = 0;
  int32_t unused = 0; /* set and read by nobody */
  int32_t gainRed = 255;
  int32_t gainGreen = 255;
  int32_t gainBlue = 255;
};

/* ---- the exporter ----------------------------------------------------- */

class MeshExporter : public exporthost::SceneExport {
 public:
  MeshExporter();
  ~MeshExporter() override;

  int32_t ExtCount() override;
  const char *Ext(int32_t n) override;
  const char *LongDesc() override;
  const char *ShortDesc() override;
  const char *AuthorName() override;
  const char *CopyrightMessage() override;
  const char *OtherMessage1() override;
  const char *OtherMessage2() override;
  uint32_t Version() override;
  void ShowAbout(exporthost::Window *parent) override;
  /* The export driver. */
  int32_t DoExport(const char *name, exporthost::ExportInterface *ei, exporthost::Host *host,
                   int32_t suppressPrompts = 0, uint32_t options = 0) override;

  /* ---- export state ---- */
  int32_t cancelled = 0;
  exporthost::Host *host = nullptr;
  int32_t objectCount = 0, totalFaces = 0;
  std::vector<ExportObject> objects;
  double rotation[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  int32_t currentObject = 0, faceBase = 0, removedCount = 0;
  std::vector<MaterialEntry> materials; /* sized to materialCapacity */
  int32_t materialCapacity = 0, materialCount = 0;
  /* Base names of the textures refused this export, each reported once. */
  std::vector<std::string> refusedTextures;
  TextureParams textureParams;
  /* What the transform set-up derived from the options: the scale
  ** factors (negated for flipped axes) and the angles in radians. */
  float exportScale[3] = {1.0f, 1.0f, 1.0f};
  float exportAngle[3] = {0.0f, 0.0f, 0.0f};
  /* Most slots the material list may take; growing past it fails as an
  ** allocation would. */
  int32_t materialSlotLimit = 1 << 20;

  /* ---- options ---- */
  int32_t singleObject = 1, multiObject = 0;
  int32_t weld = 0;
  float weldThreshold = 1.0f;
  int32_t flipX = 0, flipY = 0, flipZ = 0;
  int32_t scaleXOn = 0, scaleYOn = 0, scaleZOn = 0;
  int32_t rotateXOn = 1, rotateYOn = 0, rotateZOn = 0;
  float scaleX = 1.0f, scaleY = 1.0f, scaleZ = 1.0f;
  float rotateX = 90.0f, rotateY = 0.0f, rotateZ = 0.0f;
  int32_t quadrangulate = 1;
  int32_t materialStartOn = 0, materialStart = 0;
  int32_t saveTextures = 0;
  int32_t bilinear = 1, perspective = 1;
  int32_t dpq = 0;
  int32_t rgb = 1, ycrcb = 0;
  int32_t depth4 = 0, depth8 = 0, depth16 = 0, adaptive = 1;
  int32_t transparent = 0;
  int32_t red = 0, green = 0, blue = 0;
  int32_t stopMipmap = 0, stopSize = 0;
};

/* ---- messages ---------------------------------------------------------- */

extern const char *const kErrorTitle; /* "TRILOX Export PlugIn Error" */
extern const char *const kInfoTitle;  /* "TRILOX Export PlugIn Information" */

/* Message boxes on the host's main window (no parent without a host). */
void ShowExportError(const MeshExporter &ex, const std::string &text);
void ShowExportInfo(const MeshExporter &ex, const std::string &text);

/* ---- dialogs ----------------------------------------------------------- */

/* The options dialog (106) and the texture options dialog (105); each
** answers what the dialog ended with (1 OK, 0 otherwise). */
intptr_t ShowOptionsDialog(MeshExporter &ex, exporthost::Window *parent);
intptr_t ShowTextureDialog(MeshExporter &ex, exporthost::Window *parent);
/* The about box (103). */
intptr_t ShowAboutBox(exporthost::Window *parent);
/* Fills ex.textureParams from the texture options. */
void SetupTextureParams(MeshExporter &ex);

/* ---- shading and the material list ------------------------------------- */

/* Shades polygon `poly` of face `face` of `mesh` on `node`: flags,
** colours, material index and texture coordinates.  `corner` is the
** corner order of the face (k-th polygon corner = mesh corner corner[k]). */
void ShadeFace(MeshExporter &ex, exporthost::Node *node, exporthost::Material *nodeMtl, exporthost::Mesh &mesh,
               int32_t face, ExportPolygon &poly, const int32_t corner[3]);

/* Index of the texture of `path` in the material list, entering it when
** it is new.  A frames value below 1 counts as 1.  A texture whose base
** name the TFN list cannot carry (TfnTextureNameFits) is refused:
** kMaterialRefused, after an error message the first time in an export. */
int32_t RegisterMaterial(MeshExporter &ex, const std::string &path, exporthost::Bitmap *bitmap, int32_t frames);

/* Longest texture base name: its longest TFN line ("%d,%s%d.ZTX" with an
** 11-character number, a comma, a 10-digit frame and ".ZTX") still fits a
** line tfn2ztx reads. */
constexpr size_t kTextureNameMax = kTfnLineMax - 11 - 1 - 10 - 4;

/* Whether a texture line of the TFN list reads back as this name: no
** white space (a texture line's name ends at it), no NUL and at most
** kTextureNameMax characters. */
bool TfnTextureNameFits(const std::string &name);

/* The three face-mapping points of a face. */
void MakeFaceMapUv(const exporthost::Face &face, exporthost::Point3 out[3]);

/* Empties the material list and gives it its first kMaterialListStep
** slots; false (after the error message) when they cannot be had. */
bool InitMaterialList(MeshExporter &ex);
void FreeMaterialList(MeshExporter &ex);

/* ---- output files ------------------------------------------------------- */

/* Base name of a path: folder and extension dropped (both '/' and '\\'
** separate folders). */
std::string PathBaseName(const std::string &path);

/* Writes "<base>.TFN" in the current folder from the material list. */
void WriteTfnFile(MeshExporter &ex, const std::string &exportPath);

}  // namespace meshout

#endif
