/*
** zqdinfo: counts the polygons of a ZQD model by kind and, with -v, lists
** every polygon's vertices, vertex colours and texture coordinates.
**
** Exit status 0 after a complete listing, 1 after a usage error, a file
** that cannot be opened, is not a ZQD file or ends early.
*/
#include "assetcommon/banner.h"
#include "assetcommon/findfiles.h"
#include "assetcommon/paths.h"
#include "platform/regularfile.h"
#include "zqd/zqd.h"
#include "zqd/zqdreader.h"
#include "platform/stdoutcheck.h"

#include <cstdio>
#include <cstring>
#include <string>

static const char *const kVersion = "1.10";
static const char *const kDate = "Dec 14 2026";

/* The kinds counted and listed: the triangle's type word and the name
** scripts and users read ("Transparant" and "Depth Que" as they always
** were).  The quadrangle's word is one higher. */
struct InfoKind {
  uint16_t triangle;
  const char *name;
};

static const InfoKind kKinds[] = {
    {0x0C3B, "Gouraud"},
    {0x1C3B, "Transparant Gouraud"},
    {0x2C3B, "Depth Que Gouraud"},
    {0x063B, "Textured"},
    {0x0E3B, "Textured Gouraud"},
    {0x163B, "Textured Transparant"},
    {0x1E3B, "Textured Gouraud Transparant"},
    {0x263B, "Textured Depth Que"},
    {0x2E3B, "Textured Gouraud Depth Que"},
    {0x073B, "Bilinear Textured"},
    {0x0F3B, "Bilinear Textured Gouraud"},
    {0x173B, "Bilinear Textured Transparant"},
    {0x1F3B, "Bilinear Textured Gouraud Transparant"},
    {0x273B, "Bilinear Textured Depth Que"},
    {0x2F3B, "Bilinear Textured Gouraud Depth Que"},
    {0x06BB, "Perspective Correct Textured"},
    {0x0EBB, "Perspective Correct Textured Gouraud"},
    {0x16BB, "Perspective Correct Textured Transparant"},
    {0x1EBB, "Perspective Correct Textured Gouraud Transparant"},
    {0x26BB, "Perspective Correct Textured Depth Que"},
    {0x2EBB, "Perspective Correct Textured Gouraud Depth Que"},
    {0x07BB, "Perspective Correct Bilinear Textured"},
    {0x0FBB, "Perspective Correct Bilinear Textured Gouraud"},
    {0x17BB, "Perspective Correct Bilinear Textured Transparant"},
    {0x1FBB, "Perspective Correct Bilinear Textured Gouraud Transparant"},
    {0x27BB, "Perspective Correct Bilinear Textured Depth Que"},
    {0x2FBB, "Perspective Correct Bilinear Textured Gouraud Depth Que"},
};
static const int kKindCount = (int)(sizeof kKinds / sizeof kKinds[0]);

/* Counter index of a type word: kind i's triangles at i, quadrangles at
** kKindCount + i; -1 for words outside the table. */
static int info_kind_index(uint16_t type) {
  for (int i = 0; i < kKindCount; i++) {
    if (type == kKinds[i].triangle) return i;
    if (type == kKinds[i].triangle + 1) return kKindCount + i;
  }
  return -1;
}

static void info_usage(void) {
  printf(" Usage: ZQDINFO [switches] <input filename>\n");
  printf("  [Switches] :\n");
  printf("\t-v     verbose\n");
}

static double info_fixed(int32_t v) { return v / 65536.0; }

static void info_list(const ZqdRecord &r, unsigned long k, int kind) {
  bool quad = kind >= kKindCount;
  printf("[%lu][%s %s]\n", k, kKinds[quad ? kind - kKindCount : kind].name, quad ? "Quadrangle" : "Triangle");
  printf(" Vertices :\n");
  for (int v = 0; v < r.vertexCount; v++)
    printf("  Vertex[%d] = (%5.4f,%5.4f,%5.4f)\n", v, info_fixed(r.xyz[v][0]), info_fixed(r.xyz[v][1]),
           info_fixed(r.xyz[v][2]));
  asset_print_rule();
  if (r.hasColours) {
    printf(" VertexColors :\n");
    /* File order is green, red, blue, alpha; shown as red, green, blue, alpha. */
    for (int v = 0; v < r.vertexCount; v++)
      printf("  VertexColor[%d] = (%d,%d,%d,%d)\n", v, (int)(r.colours[v] >> 16 & 0xFF),
             (int)(r.colours[v] >> 24), (int)(r.colours[v] >> 8 & 0xFF), (int)(r.colours[v] & 0xFF));
    asset_print_rule();
  }
  if (r.hasUvs) {
    printf(" Texture Coordinates :\n");
    for (int v = 0; v < r.vertexCount; v++)
      printf("  uv[%d] = (%5.4f,%5.4f)\n", v, zqd_uv_u(r.uvs[v]) / 1024.0, zqd_uv_v(r.uvs[v]) / 1024.0);
    printf(" Texture ID : (%d)\n", (int)r.texture);
    asset_print_rule();
  }
}

static void info_summary(const unsigned long counts[]) {
  asset_print_rule();
  printf(" File Summary :\n");
  for (int i = 0; i < 2 * kKindCount; i++) {
    if (counts[i] == 0) continue;
    bool quad = i >= kKindCount;
    printf(" %lu %s %s\n", counts[i], kKinds[quad ? i - kKindCount : i].name, quad ? "Quadrangles" : "Triangles");
  }
}

/* Lists an open file; returns the exit status. */
static int info_file(FILE *f, const std::string &name, bool verbose) {
  ZqdFileHeader h;
  ZqdReadStatus st = zqd_read_header(f, &h);
  if (st == ZQD_READ_NOT_ZQD) {
    printf("-Error: %s = No valid ZQD file!\n", name.c_str());
    return 1;
  }
  if (st == ZQD_READ_TRUNCATED) {
    printf("-Error: File %s is truncated!\n", name.c_str());
    return 1;
  }
  if (h.hasBox) {
    printf(" Bounding Box:\n");
    printf("  min(%x,%x,%x)\n", (unsigned)h.box[0], (unsigned)h.box[1], (unsigned)h.box[2]);
    printf("  max(%x,%x,%x)\n", (unsigned)h.box[3], (unsigned)h.box[4], (unsigned)h.box[5]);
    asset_print_rule();
  }
  unsigned long counts[2 * kKindCount];
  memset(counts, 0, sizeof counts);
  /* The count is only a promise: the records end where the file does. */
  for (unsigned long k = 0; k < h.polygonCount; k++) {
    ZqdRecord r;
    if (zqd_read_record(f, &r) != ZQD_READ_OK) {
      printf("-Error: File %s is truncated!\n", name.c_str());
      return 1;
    }
    int kind = info_kind_index(r.type);
    if (kind < 0) continue;
    counts[kind]++;
    if (verbose) info_list(r, k, kind);
  }
  info_summary(counts);
  return 0;
}

int main(int argc, char **argv) {
  so_CheckStandardOutput();
  asset_print_banner("ZQDINFO", kVersion, kDate);
  bool verbose = false;
  const char *input = nullptr;
  for (int i = 1; i < argc; i++) {
    if (argv[i][0] == '-') {
      if (strcmp(argv[i], "-v") == 0 || strcmp(argv[i], "-V") == 0) {
        verbose = true;
        continue;
      }
      info_usage();
      return 1;
    }
    input = argv[i];
  }
  if (!input) {
    info_usage();
    return 1;
  }
  /* The extension is always ".ZQD", whatever the argument's. */
  AssetPath path = asset_split_path(input);
  std::string name = path.drive + path.dir + path.name + ".ZQD";
  FILE *f = rf_fopen(asset_resolve_input(name).c_str());
  if (!f) {
    printf("-Error: File %s not found!\n", name.c_str());
    return 1;
  }
  int status = info_file(f, name, verbose);
  if (ferror(f)) status = 1;
  fclose(f);
  return status;
}
