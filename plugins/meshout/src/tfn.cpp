/*
** The TFN texture list of an export: a fixed head naming the model,
** then one line per material-list slot with its texture number.
*/
#include <cinttypes>
#include <cstdio>

#include "meshout/meshout.h"
#include "meshout/texts.h"

namespace meshout {

void WriteTfnFile(MeshExporter &ex, const std::string &exportPath) {
  std::string base = PathBaseName(exportPath);
  FILE *f = std::fopen((base + ".TFN").c_str(), "w");
  if (!f) {
    ShowExportError(ex, "Material output file could not be created");
    return;
  }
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
  std::fclose(f);
}

}  // namespace meshout
