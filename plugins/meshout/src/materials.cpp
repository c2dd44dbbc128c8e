/*
** The material list: textures by base name, one slot per texture, n
** consecutive slots for a texture of n animation frames.
**
** Invariant: materialCount < materialCapacity == materials.size(), so a
** free slot always follows the last one used.  The list grows before the
** count moves: a growth that fails leaves the list as it was.
*/
#include <algorithm>
#include <cstdint>
#include <new>

#include "meshout/meshout.h"

namespace meshout {

std::string PathBaseName(const std::string &path) {
  size_t start = 0;
  if (path.size() >= 2 && path[1] == ':') start = 2; /* drive letter */
  size_t sep = path.find_last_of("/\\");
  if (sep != std::string::npos && sep + 1 > start) start = sep + 1;
  std::string name = path.substr(start);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

namespace {

/* Gives the list room for `slots` slots in steps of kMaterialListStep;
** false when that would pass the limit or memory is short. */
bool materials_reserve(MeshExporter &ex, int64_t slots) {
  int64_t cap = ex.materialCapacity;
  while (cap < slots) cap += kMaterialListStep;
  if (cap == ex.materialCapacity) return true;
  if (cap > ex.materialSlotLimit) return false;
  try {
    ex.materials.resize((size_t)cap);
  } catch (const std::bad_alloc &) {
    return false;
  } catch (const std::length_error &) {
    return false;
  }
  ex.materialCapacity = (int32_t)cap;
  return true;
}

}  // namespace

bool InitMaterialList(MeshExporter &ex) {
  FreeMaterialList(ex);
  if (!materials_reserve(ex, kMaterialListStep)) {
    ShowExportError(ex, "Material list buffer could not be allocated");
    return false;
  }
  return true;
}

void FreeMaterialList(MeshExporter &ex) {
  std::vector<MaterialEntry>().swap(ex.materials);
  ex.materialCapacity = 0;
  ex.materialCount = 0;
  ex.refusedTextures.clear();
}

bool TfnTextureNameFits(const std::string &name) {
  return name.size() <= kTextureNameMax && name.find_first_of(kTfnNameEnders) == std::string::npos &&
         name.find('\0') == std::string::npos;
}

int32_t RegisterMaterial(MeshExporter &ex, const std::string &path, exporthost::Bitmap *bitmap, int32_t frames) {
  /* A "texanim" of 0 or less would take no slot and stall every reader
  ** of the list: it counts as a still texture. */
  if (frames < 1) frames = 1;
  std::string name = PathBaseName(path);
  /* tfn2ztx would read such a name as another one (or refuse its line):
  ** the texture stays out of the list, its faces are shaded without it. */
  if (!TfnTextureNameFits(name)) {
    if (std::find(ex.refusedTextures.begin(), ex.refusedTextures.end(), name) == ex.refusedTextures.end()) {
      ex.refusedTextures.push_back(name);
      const char *why = name.size() > kTextureNameMax
                            ? "is too long for"
                            : "holds white space or control characters that can not stand in";
      ShowExportError(ex, "Texture name \"" + name + "\" " + why + " the TFN texture list, texture not used");
    }
    return kMaterialRefused;
  }
  /* Only first slots hold names; the follow-up slots of an animation
  ** are never matched. */
  for (int32_t i = 0; i < ex.materialCount; i++)
    if (ex.materials[i].frames > 0 && ex.materials[i].name == name) return i;

  int64_t count = (int64_t)ex.materialCount + frames;
  /* The TFN list, and the container built from it, hold at most
  ** kTfnTexturesMax textures. */
  if (count > kTfnTexturesMax || !materials_reserve(ex, count + 1)) {
    ShowExportError(ex, "Extra material buffer could not be allocated, polygons not correctly textured");
    return 0;
  }
  int32_t slot = ex.materialCount;
  MaterialEntry &e = ex.materials[slot];
  e.name = name;
  e.bitmap = bitmap;
  e.frames = frames;
  for (int32_t k = 1; k < frames; k++) ex.materials[slot + k] = MaterialEntry();
  ex.materialCount = (int32_t)count;
  return slot;
}

}  // namespace meshout
