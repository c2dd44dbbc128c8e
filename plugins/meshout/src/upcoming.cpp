/*
** Stand-ins for the shading, material-list and texture-list steps until
** their own files are linked in.  Each is weak: the real definition
** replaces it at link time.  They do the least an export needs: faces
** take the node's wire colour, the material list stays empty, the
** texture list is not written.
*/
#include "meshout/meshout.h"

namespace meshout {

__attribute__((weak)) void ShadeFace(MeshExporter &, exporthost::Node *node, exporthost::Material *,
                                     exporthost::Mesh &, int32_t, ExportPolygon &poly, const int32_t *) {
  poly.flags |= kShadeColoured;
  exporthost::HostWord w = node->GetWireColor();
  for (int k = 0; k < 4; k++) {
    poly.colours[k][0] = (uint8_t)w;
    poly.colours[k][1] = (uint8_t)(w >> 8);
    poly.colours[k][2] = (uint8_t)(w >> 16);
    poly.colours[k][3] = 0;
  }
}

__attribute__((weak)) bool InitMaterialList(MeshExporter &ex) {
  ex.materials.assign(kMaterialListStep, MaterialEntry());
  ex.materialCapacity = kMaterialListStep;
  ex.materialCount = 0;
  return true;
}

__attribute__((weak)) void FreeMaterialList(MeshExporter &ex) {
  std::vector<MaterialEntry>().swap(ex.materials);
  ex.materialCapacity = ex.materialCount = 0;
}

__attribute__((weak)) std::string PathBaseName(const std::string &path) {
  size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

__attribute__((weak)) void WriteTfnFile(MeshExporter &, const std::string &) {}

}  // namespace meshout
