/*
** The TFN texture list of an export: a fixed head naming the model,
** then one line per material-list slot with its texture number.
**
** Every line written reads back in tfn2ztx as written: a list that could
** not (a model name with a line end or too long for a line, a texture
** name that does not fit TfnTextureNameFits, more slots than a list may
** have) is not written at all, after an error message naming the cause.
*/
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "meshout/meshout.h"
#include "meshout/texts.h"
#include "outfile/outfile.h"

namespace meshout {

namespace {

/* Why the list of `ex` for the model `base` could not be read back, or
** "" when it can. */
std::string tfn_unreadable(const MeshExporter &ex, const std::string &base) {
  if (base.empty() || base.find_first_of(std::string("\r\n\0", 3)) != std::string::npos ||
      base.size() > kTfnLineMax - 5 /* "FILE=" */)
    return "Model name \"" + base + "\" can not stand in the TFN texture list, no TFN file written";
  if (ex.materialCount > kTfnTexturesMax)
    return "More than " + std::to_string(kTfnTexturesMax) + " textures for the TFN texture list, no TFN file written";
  for (int32_t i = 0; i < ex.materialCount && (size_t)i < ex.materials.size(); i++)
    if (!TfnTextureNameFits(ex.materials[i].name))
      return "Texture name \"" + ex.materials[i].name + "\" can not stand in the TFN texture list, no TFN file written";
  return "";
}

}  // namespace

void WriteTfnFile(MeshExporter &ex, const std::string &exportPath) {
  std::string base = PathBaseName(exportPath);
  std::string unreadable = tfn_unreadable(ex, base);
  if (!unreadable.empty()) {
    ShowExportError(ex, unreadable);
    return;
  }
  of_File out;
  int err;
  if (!of_Open(&out, (base + ".TFN").c_str(), &err)) {
    ShowExportError(ex, err == OF_EINPUT ? rf_IsInputText((base + ".TFN").c_str()) : "Material output file could not be created");
    return;
  }
  FILE *f = out.fp;
  std::fprintf(f, "#\t\n");
  std::fprintf(f, "#\tTRILOX TextureFileName ascii file\n");
  std::fprintf(f, "#\t%s\n", Texts().notice.c_str());
  std::fprintf(f, "#\t\n");
  std::fprintf(f, "#\tData for : %s.ZQD\n", base.c_str());
  std::fprintf(f, "#\t\n");
  std::fprintf(f, "\n");
  std::fprintf(f, "#zqd_file\n");
  std::fprintf(f, "FILE=%s\n", base.c_str());
  std::fprintf(f, "#tex_used\n");
  std::fprintf(f, "TEXNUM=%d\n", ex.materialCount);
  std::fprintf(f, "\n");

  /* Texture numbers are summed in 64 bits: a large start ID must not
  ** wrap. */
  int64_t start = ex.materialStartOn ? (int64_t)ex.materialStart : 0;
  int32_t count = ex.materialCount;
  if (count > (int32_t)ex.materials.size()) count = (int32_t)ex.materials.size();
  int32_t i = 0;
  while (i < count) {
    const MaterialEntry &m = ex.materials[i];
    /* A slot of 1 frame, or one that holds no animation (frames below 1,
    ** which the list never makes), is one still texture: every slot
    ** moves the walk on. */
    if (m.frames <= 1) {
      std::fprintf(f, "%" PRId64 ",%s.ZTX\n", start + i, m.name.c_str());
      i++;
      continue;
    }
    for (int32_t k = 0; k < m.frames && i < count; k++, i++)
      std::fprintf(f, "%" PRId64 ",%s%d.ZTX\n", start + i, m.name.c_str(), k);
  }
  /* A failed write has left the stream's error set: the commit reports
  ** it, and the list is not left half written. */
  if (!of_Commit(&out, &err))
    ShowExportError(ex, std::string("Material output file could not be written: ") + rf_ErrorText(err));
}

}  // namespace meshout
