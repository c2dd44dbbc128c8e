/*
** ztxinfo: lists the materials and levels of a ZTX file.
**
** Exit status 0 after a complete listing, 1 after a usage error or any
** failure, so scripts can tell a broken file from a good one.
*/
#include "assetcommon/banner.h"
#include "assetcommon/findfiles.h"
#include "assetcommon/paths.h"
#include "platform/regularfile.h"
#include "ztx/ztx.h"
#include "ztx/ztxsummary.h"
#include "platform/stdoutcheck.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>

static const char *const kVersion = "1.10";
static const char *const kDate = "Dec 14 2026";

static const char *info_pixel_type(uint8_t flags) {
  switch (ztx_pixel_type(flags)) {
    case ZTX_PIX_4BIT: return "4 Bit ";
    case ZTX_PIX_16BIT: return "16 Bit ";
    case ZTX_PIX_8BIT: return "8 Bit ";
    default: return "Invalid ";
  }
}

static const char *info_colour_space(uint8_t flags) {
  static const char *const names[4] = {"GRB ", "YCrCb ", "Greyscale ", "Invalid "};
  return names[ztx_colour_space(flags)];
}

static int info_truncated(const std::string &name) {
  printf("-Error: File %s is truncated!\n", name.c_str());
  return 1;
}

/* Size of the open file, or 0 when it cannot be told. */
static uint64_t info_file_size(FILE *f) {
  struct stat st;
  return fstat(fileno(f), &st) == 0 && st.st_size > 0 ? (uint64_t)st.st_size : 0;
}

/* True when a record of `n` bytes at `offset` lies inside the file. */
static bool info_fits(uint64_t size, uint64_t offset, uint64_t n) { return offset <= size && n <= size - offset; }

/* One level of a material: size, bitmap load address, CLUT.  Each record
** the level names must lie whole inside the file. */
static bool info_level(FILE *f, uint64_t size, uint32_t entry, int k, int width, int height) {
  uint32_t bitmapOffset, clutOffset;
  ZtxBitmapHeader bh;
  printf("   Level[%d] :\n", k + 1);
  printf("    Bitmap Size : %d x %d\n", width, height);
  if (!readLongPairAt(f, entry, &bitmapOffset, &clutOffset) || !readBitmapHeaderAt(f, bitmapOffset, &bh) ||
      !info_fits(size, bitmapOffset, ztx_bitmap_record_size(bh)))
    return false;
  if (bh.loadAddress != 0)
    printf("    Bitmap loadaddress : %x %s", (unsigned)(bh.loadAddress & ~ZTX_LINEAR_DMA),
           (bh.loadAddress & ZTX_LINEAR_DMA) ? "(Linear DMA)\n" : "(Bilinear DMA)\n");
  if (clutOffset != 0) {
    ZtxClutHeader ch;
    if (!readLongPairAt(f, clutOffset, &ch.count, &ch.loadAddress) ||
        !info_fits(size, clutOffset, ztx_clut_record_size(ch.count)))
      return false;
    printf("    Clut Colors : %u\n", (unsigned)ch.count);
    if (ch.loadAddress != 0) printf("    Clut   loadaddress : %x\n", (unsigned)ch.loadAddress);
  }
  return true;
}

/* A side halved k times; a level byte may say up to 255 levels, past the
** width of any shift. */
static int info_halved(int side, int k) { return k < 16 ? side >> k : 0; }

/* Material m (from 0) whose entry stands at *p; advances *p past it. */
static bool info_material(FILE *f, uint64_t size, uint32_t *p, int m) {
  ZtxMaterial mat;
  if (!readMaterialAt(f, *p, &mat)) return false;
  asset_print_rule();
  printf(" Bitmap Material[%d] : \n", m + 1);
  printf("  Width     : %d\n", mat.width4 * 4);
  printf("  Height    : %d\n", mat.height4 * 4);
  printf("  Pixtype   : %s%s%s", info_pixel_type(mat.flags), info_colour_space(mat.flags),
         ztx_is_transparent(mat.flags) ? "(Transparent)\n" : "\n");
  printf("  Miplevels : %d\n", mat.levels);
  for (int k = 0; k < mat.levels; k++)
    if (!info_level(f, size, *p + ZTX_MATERIAL_SIZE + ZTX_LEVEL_SIZE * (uint32_t)k, k, info_halved(mat.width4 * 4, k),
                    info_halved(mat.height4 * 4, k)))
      return false;
  *p += ZTX_MATERIAL_SIZE + ZTX_LEVEL_SIZE * mat.levels;
  return true;
}

/* Lists the file one argument names; 0 after a complete listing. */
static int info_list(const char *arg) {
  /* No extension means ".ZTX"; any other extension is taken as given. */
  AssetPath path = asset_split_path(arg);
  if (path.ext.empty()) path.ext = ".ZTX";
  std::string name = path.drive + path.dir + path.name + path.ext;
  FILE *f = rf_fopen(asset_resolve_input(name).c_str());
  if (!f) {
    printf("-Error: File %s not found!\n", name.c_str());
    return 1;
  }
  ztx_print_file_line(name.c_str());
  int status = 0;
  ZtxHeader h;
  if (!ztx_check_magic(f)) {
    printf("-Error: Invalid file!\n");
    status = 1;
  } else if (!readCountsAt(f, 4, &h)) {
    status = info_truncated(name);
  } else {
    ztx_print_counts(h.materials, h.bitmaps, h.cluts);
    uint32_t p = ZTX_HEADER_SIZE;
    uint64_t size = info_file_size(f);
    for (int m = 0; m < h.materials && status == 0; m++)
      if (!info_material(f, size, &p, m)) status = info_truncated(name);
  }
  fclose(f);
  return status;
}

/* Every named file is listed in turn, so a shell's expansion of *.ZTX
** lists them all; a bad one does not stop the others, but the run ends
** with status 1. */
int main(int argc, char **argv) {
  so_CheckStandardOutput();
  asset_print_banner("ZTXINFO", kVersion, kDate);
  if (argc < 2) {
    printf(" Usage: ZTXINFO <input filename>\n");
    printf("\n");
    printf("\n");
    return 1;
  }
  int status = 0;
  for (int i = 1; i < argc; i++) status |= info_list(argv[i]);
  return status;
}
