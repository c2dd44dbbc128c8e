/*
** ztxplace: assigns target load addresses to the bitmap and CLUT records
** of a ZTX file.
**
** The whole record walk is read and checked before anything is written,
** so a truncated or inconsistent file is reported and left exactly as it
** was.  The placed file is a copy written through the kit's output files
** and put in the file's place only when whole, so a failed or interrupted
** run leaves the file as it was too.  Exit status 0 after placing, 1
** after a usage error or any failure.
*/
#include "assetcommon/banner.h"
#include "assetcommon/findfiles.h"
#include "assetcommon/paths.h"
#include "outfile/ofident.h"
#include "outfile/outfile.h"
#include "platform/regularfile.h"
#include "ztx/ztx.h"
#include "ztx/ztxsummary.h"
#include "platform/stdoutcheck.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

static const char *const kVersion = "1.10";
static const char *const kDate = "Dec 14 2026";

struct PlaceArgs {
  bool haveBitmapBase = false, haveClutBase = false;
  uint32_t bitmapBase = 0, clutBase = 0;
  std::string file;
};

/* A record header found by the walk: where it stands and what it holds. */
struct PlaceRecord {
  uint32_t offset;
  ZtxBitmapHeader bitmap; /* bitmap records */
  ZtxClutHeader clut;     /* CLUT records */
};

static void place_usage(void) {
  printf(" Usage: ZTXPLACE [switches] <input filename>\n");
  printf("  [Switches] :\n");
  printf("\t-B[x]\tRemap Bitmap Loadaddresses to x\n");
  printf("\t-C[x]\tRemap Clut   Loadaddresses to x\n");
  printf("\n");
}

/* A 32-bit hexadecimal number filling the whole text. */
static bool place_hex(const char *s, uint32_t *v) {
  if (!isxdigit((unsigned char)s[0])) return false;
  char *end;
  unsigned long long x = strtoull(s, &end, 16);
  if (*end != 0 || x > 0xFFFFFFFFull) return false;
  *v = (uint32_t)x;
  return true;
}

static bool place_parse(int argc, char **argv, PlaceArgs *a) {
  for (int i = 1; i < argc; i++) {
    const char *arg = argv[i];
    if (arg[0] != '-') {
      a->file = arg;
      continue;
    }
    int letter = toupper((unsigned char)arg[1]);
    if (letter == 'B' && place_hex(arg + 2, &a->bitmapBase))
      a->haveBitmapBase = true;
    else if (letter == 'C' && place_hex(arg + 2, &a->clutBase))
      a->haveClutBase = true;
    else
      return false;
  }
  return (a->haveBitmapBase || a->haveClutBase) && !a->file.empty();
}

/* Reads every record header behind the material table, checking that
** each record lies inside the file and starts at a 32-bit offset (the
** offset a load address is later written back at). */
static bool place_walk(FILE *f, const ZtxHeader &h, std::vector<PlaceRecord> *bitmaps,
                       std::vector<PlaceRecord> *cluts) {
  struct stat st;
  if (fstat(fileno(f), &st) != 0) return false;
  uint64_t size = (uint64_t)st.st_size, p = ZTX_HEADER_SIZE;
  for (int m = 0; m < h.materials; m++) {
    ZtxMaterial mat;
    if (!readMaterialAt(f, (uint32_t)p, &mat)) return false;
    p += ZTX_MATERIAL_SIZE + (uint64_t)ZTX_LEVEL_SIZE * mat.levels;
    if (p > size) return false;
  }
  p = (p + 7) & ~7ull;
  for (int i = 0; i < h.bitmaps; i++) {
    PlaceRecord r = {(uint32_t)p, {}, {}};
    if (!ztx_step_bitmap(f, size, &p, &r.bitmap)) return false;
    bitmaps->push_back(r);
  }
  for (int i = 0; i < h.cluts; i++) {
    PlaceRecord r = {(uint32_t)p, {}, {}};
    if (!ztx_step_clut(f, size, &p, &r.clut)) return false;
    cluts->push_back(r);
  }
  return true;
}

static bool place_write(FILE *f, const PlaceArgs &a, std::vector<PlaceRecord> &bitmaps,
                        std::vector<PlaceRecord> &cluts) {
  bool ok = true;
  if (a.haveBitmapBase) {
    uint32_t t = a.bitmapBase;
    for (PlaceRecord &r : bitmaps) {
      r.bitmap.loadAddress = ztx_place_bitmap(&t, r.bitmap);
      ok = ok && writeBitmapHeaderAt(f, r.offset, r.bitmap);
    }
  }
  if (a.haveClutBase) {
    uint32_t u = a.clutBase;
    for (PlaceRecord &r : cluts) {
      r.clut.loadAddress = ztx_place_clut(&u, r.clut.count);
      ok = ok && writeLongPairAt(f, r.offset, r.clut.count, r.clut.loadAddress);
    }
  }
  return ok;
}

/* The file's bytes, then the placed headers over them, in the output. */
static bool place_copy(FILE *in, const PlaceArgs &a, std::vector<PlaceRecord> &bitmaps,
                       std::vector<PlaceRecord> &cluts, of_File *out) {
  if (fseeko(in, 0, SEEK_SET) != 0) return false;
  std::vector<char> buf(65536);
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), in)) > 0)
    if (fwrite(buf.data(), 1, n, out->fp) != n) return false;
  return !ferror(in) && place_write(out->fp, a, bitmaps, cluts);
}

static int place_file(const PlaceArgs &a, const std::string &name) {
  std::string path = asset_resolve_input(name);
  /* Placed in place: the file read is the output. */
  FILE *f = rf_fopen_edited(path.c_str());
  if (!f) {
    printf("-Error: File %s not found!\n", name.c_str());
    return 1;
  }
  ZtxHeader h;
  if (!ztx_check_magic(f)) {
    printf("-Error: Invalid file!\n");
    fclose(f);
    return 1;
  }
  std::vector<PlaceRecord> bitmaps, cluts;
  if (!readCountsAt(f, 4, &h) || !place_walk(f, h, &bitmaps, &cluts)) {
    printf("-Error: File %s is truncated!\n", name.c_str());
    fclose(f);
    return 1;
  }
  ztx_print_file_line(name.c_str());
  ztx_print_counts(h.materials, h.bitmaps, h.cluts);
  asset_print_rule();
  if (a.haveBitmapBase) printf(" Remapping %d bitmaps\n", h.bitmaps);
  if (a.haveClutBase) printf(" Remapping %d cluts\n", h.cluts);
  of_File out;
  int err;
  bool ok = of_OpenUpdate(&out, path.c_str(), &err);
  if (!ok && of_SayRefused(name.c_str(), err)) return fclose(f), 1;
  if (ok && !place_copy(f, a, bitmaps, cluts, &out)) {
    of_Abandon(&out);
    ok = false;
  }
  fclose(f);
  if (!ok || !of_Commit(&out, &err)) {
    printf("-Error: File %s could not be written!\n", name.c_str());
    return 1;
  }
  return 0;
}

int main(int argc, char **argv) {
  so_CheckStandardOutput();
  PlaceArgs a;
  bool parsed = place_parse(argc, argv, &a);
  AssetPath p = asset_split_path(a.file);
  std::string name = p.drive + p.dir + p.name + ".ZTX";
  /* The file placed is the output too: known before the banner. */
  of_MessagesAside aside(parsed && of_IsStandardOutput(asset_resolve_input(name).c_str()));
  asset_print_banner("ZTXPLACE", kVersion, kDate);
  if (!parsed) {
    place_usage();
    return 1;
  }
  return place_file(a, name);
}
