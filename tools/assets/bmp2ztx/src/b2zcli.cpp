/*
** bmp2ztx's command line and per-file loop.  Options are read first; every
** non-switch argument is an input pattern whose extension is replaced by
** ".BMP" (a shell may already have expanded a wildcard into many names).
** The whole run is planned before anything is written: an argument that
** matches nothing, or two inputs that would write one output, end it with
** nothing converted.  A file that cannot be read or encoded is skipped; a
** size error or an output that cannot be written ends the run.  The exit
** status is 1 when anything failed.
*/
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "assetcommon/banner.h"
#include "assetcommon/findfiles.h"
#include "assetcommon/paths.h"
#include "assetcommon/runfiles.h"
#include "bmp2ztx/bmp2ztx.h"
#include "bmp2ztx/bmpread.h"
#include "outfile/ofident.h"
#include "outfile/outfile.h"
#include "texenc/texenc.h"
#include "ztx/ztx.h"

namespace {

enum FileOutcome { FILE_DONE, FILE_SKIPPED, FILE_FATAL };

const char *mark(bool isDefault) { return isDefault ? "(default)\n" : "\n"; }

void b2zUsage(const B2zSettings &s) {
  const TextureOptions &t = s.tex;
  std::printf(" Usage: BMP2ZTX [switches] <input filename>\n");
  std::printf("  [Switches] :\n");
  std::printf("\t-YCRCB     Convert texture to YCrCb mode %s", mark(t.colourMode == TEX_COLOUR_YCRCB));
  std::printf("\t-GRB       Convert texture to GRB mode %s", mark(t.colourMode == TEX_COLOUR_GRB));
  std::printf("\t-4         Force texture to 4bit color depth %s", mark(t.depthMode == TEX_DEPTH_4BIT));
  std::printf("\t-8         Force texture to 8bit color depth %s", mark(t.depthMode == TEX_DEPTH_8BIT));
  std::printf("\t-16        Force texture to 16bit color depth %s", mark(t.depthMode == TEX_DEPTH_16BIT));
  std::printf("\t-ADAPT     Adaptive texture color depth %s", mark(t.depthMode == TEX_DEPTH_ADAPTIVE));
  std::printf("\t-IMG       Create Image\n");
  std::printf("\t-NQ        No quantization %s", mark(t.depthMode == TEX_DEPTH_SOURCE));
  std::printf("\t-NM        No mipmap %s", mark(s.noMipmaps != 0));
  std::printf("\t-T[r,g,b]  Set Color as Transparent (default %d,%d,%d %s", (int)t.transparentRed,
              (int)t.transparentGreen, (int)t.transparentBlue, t.transparent ? "transparent)\n" : "opaque)\n");
  std::printf("\t-M[x]      Mipmap till size x (default size %lld pixels)\n",
              (long long)t.mipWidth * t.mipHeight);
  std::printf("\t-F         Flip Texture on Y\n");
  std::printf("\t-CS[r,g,b] Set bg smooth border color to ... (default %d,%d,%d)\n", (int)s.borderRed,
              (int)s.borderGreen, (int)s.borderBlue);
  std::printf("\t-CA        Set bg smooth border color on average\n");
  std::printf("\t-CM        Set bg smooth border color on most used\n");
}

bool same(const char *a, const char *b) {
  for (; *a && *b; a++, b++)
    if (std::toupper((unsigned char)*a) != *b) return false;
  return *a == 0 && *b == 0;
}

/* "%d,%d,%d" into three values; numbers that are missing keep theirs. */
void readTriple(const char *text, int32_t *a, int32_t *b, int32_t *c) {
  int v[3] = {*a, *b, *c};
  std::sscanf(text, "%d,%d,%d", &v[0], &v[1], &v[2]);
  *a = v[0];
  *b = v[1];
  *c = v[2];
}

/* One switch (without its '-').  Returns 0 to go on, else the exit status
** of a run that must end here. */
int b2zSwitch(const char *sw, B2zSettings *s) {
  TextureOptions &t = s->tex;
  switch (std::toupper((unsigned char)sw[0])) {
    case 'Y': if (same(sw, "YCRCB")) t.colourMode = TEX_COLOUR_YCRCB; return 0;
    case 'G': if (same(sw, "GRB")) t.colourMode = TEX_COLOUR_GRB; return 0;
    case '4': if (same(sw, "4")) t.depthMode = TEX_DEPTH_4BIT; return 0;
    case '8': if (same(sw, "8")) t.depthMode = TEX_DEPTH_8BIT; return 0;
    case '1': if (same(sw, "16")) t.depthMode = TEX_DEPTH_16BIT; return 0;
    case 'A': if (same(sw, "ADAPT")) t.depthMode = TEX_DEPTH_ADAPTIVE; return 0;
    case 'N':
      if (same(sw, "NQ")) t.depthMode = TEX_DEPTH_SOURCE;
      else if (same(sw, "NM")) s->noMipmaps = 1;
      return 0;
    case 'I':
      if (same(sw, "IMG")) s->imageMode = 1;
      s->noMipmaps = 1;
      return 0;
    case 'T':
      t.transparent = 1;
      readTriple(sw + 1, &t.transparentRed, &t.transparentGreen, &t.transparentBlue);
      return 0;
    case 'M': {
      long x = std::strtol(sw + 1, nullptr, 10);
      if (x < 1 || x > 0x7FFFFFFF) {
        std::printf("Mipmapsize must be positive number\n");
        return 1;
      }
      t.mipWidth = (int32_t)x;
      t.mipHeight = 1;
      return 0;
    }
    case 'F': if (same(sw, "F")) s->flip = 1; return 0;
    case 'C':
      if (std::toupper((unsigned char)sw[1]) == 'S') {
        s->borderMode = BORDER_FIXED;
        readTriple(sw + 2, &s->borderRed, &s->borderGreen, &s->borderBlue);
      } else if (same(sw, "CA")) {
        s->borderMode = BORDER_AVERAGE;
      } else if (same(sw, "CM")) {
        s->borderMode = BORDER_MOST_USED;
      }
      return 0;
    default:
      b2zUsage(*s);
      return 1;
  }
}

/* Rows reversed unless -F, then the palette expanded: the working image
** of 4-byte pixels the encoder takes. */
std::vector<uint8_t> b2zWorkingImage(const BmpPicture &pic, bool flip) {
  size_t w = (size_t)pic.width, h = (size_t)pic.height;
  b2zAllocCheck(B2Z_BUFFER_WORKING);
  std::vector<uint8_t> img(4 * w * h, 0);
  for (size_t y = 0; y < h; y++) {
    size_t from = flip ? y : h - 1 - y;
    for (size_t x = 0; x < w; x++) {
      uint8_t *d = &img[4 * (y * w + x)];
      const uint8_t *s = pic.depth == 24 ? &pic.bgr[3 * (from * w + x)] : pic.palette[pic.index[from * w + x]];
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
    }
  }
  return img;
}

void b2zSizeErrors(const TexResult &r, const B2zSettings &s) {
  uint32_t f = r.sizeFindings;
  int w = r.plan.width, h = r.plan.height;
  if (s.imageMode) {
    if (f & TEX_FAULT_IMG_WIDTH) std::printf("-Error: Width (%d) must be smaller than 1024\n", w);
    if (f & TEX_FAULT_IMG_HEIGHT) std::printf("-Error: Height (%d) must be smaller than 512\n", h);
    if (f & (TEX_FAULT_IMG_WIDTH | TEX_FAULT_IMG_HEIGHT)) return;
    if (f & TEX_FAULT_IMG_MULTIPLE) {
      static const char *const modes[4] = {"", "-Error: Width (%d) must be a multiple of 16 in 4BIT mode\n",
                                           "-Error: Width (%d) must be a multiple of 4 in 16BIT mode\n",
                                           "-Error: Width (%d) must be a multiple of 8 in 8BIT mode\n"};
      std::printf(modes[r.plan.pixelType], w);
      return;
    }
  } else if (f & TEX_FAULT_WIDTH_POW2) {
    std::printf("-Error: Width (%d) is not on a power of 2!\n", w);
    return;
  } else if (f & TEX_FAULT_HEIGHT_POW2) {
    std::printf("-Error: Height (%d) is not on a power of 2!\n", h);
    return;
  } else if (f & TEX_FAULT_TOO_BIG) {
    std::printf("-Error: Bitmapsize (%lld) > max size (%d) for any bit mode!\n", (long long)r.pixelCount,
                (int)TEX_MAX_PIXELS);
    return;
  }
  if (f & TEX_FAULT_WIDTH_STORE)
    std::printf("-Error: Width (%d) cannot be stored: it %s\n", w, ztx_side_check_text(ztx_check_side(w)));
  else if (f & TEX_FAULT_HEIGHT_STORE)
    std::printf("-Error: Height (%d) cannot be stored: it %s\n", h, ztx_side_check_text(ztx_check_side(h)));
}

void b2zModeLines(const TexPlan &plan, const B2zSettings &s) {
  std::printf("Input mode : %d bit\n", (int)plan.sourceDepth);
  static const char *const outs[4] = {"", "Output mode : 4 bit ", "Output mode : 16 bit ", "Output mode : 8 bit "};
  std::printf("%s", outs[plan.pixelType]);
  std::printf("%s", s.tex.colourMode == TEX_COLOUR_YCRCB ? "(YCrCb) " : "(GRB) ");
  if (plan.transparent)
    std::printf("Transparent color: (%d,%d,%d)", (int)s.tex.transparentRed, (int)s.tex.transparentGreen,
                (int)s.tex.transparentBlue);
  std::printf("\n");
}

/* One input of the run: the file, the name it is shown by ("%s%s%s.BMP"
** of the argument's folder and the found name) and the output it writes. */
struct B2zJob {
  std::string path, name, output;
};

/* The encoder's buffer that could not be had, by its name. */
const char *b2zTexMemoryMessage(TexBuffer which, int32_t sourceDepth) {
  switch (which) {
    case TEX_BUFFER_ADAPT_BITS:
      return sourceDepth == 8 ? "M_ADAPT: aBitmapBits16 buffer could not be allocated\n"
                              : "M_ADAPT: aBitmapBits buffer could not be allocated\n";
    case TEX_BUFFER_ADAPT_COLORS: return "M_ADAPT: Color buffer could not be allocated\n";
    case TEX_BUFFER_MIPMAP: return "mipmap memory buffer could not be allocated\n";
    case TEX_BUFFER_PALETTE: break;
  }
  return "TBuffer could not be allocated\n";
}

/* The picture read, or BMP_NOT_FOUND after the memory message when its
** buffer could not be had (*noMemory set: the run ends). */
BmpStatus b2zRead(const B2zJob &job, BmpPicture *pic, bool *noMemory) {
  *noMemory = false;
  try {
    return bmpRead(job.path, pic);
  } catch (const std::bad_alloc &) {
    /* Cut off before the header was read, the whole file was wanted. */
    std::error_code ec;
    uintmax_t bytes = pic->width ? (uintmax_t)pic->width * pic->height * (pic->depth == 24 ? 3 : 1)
                                 : std::filesystem::file_size(job.path, ec);
    std::printf("Memory allocation error \nRead bmp buffer needs %ju bytes\n", ec ? (uintmax_t)0 : bytes);
    *noMemory = true;
    return BMP_NOT_FOUND;
  }
}

/* The working image, or false after the memory message: an indexed
** picture fails in its palette's expansion, a true-colour one in the
** turning of its rows. */
bool b2zWorking(const BmpPicture &pic, bool flip, std::vector<uint8_t> *img) {
  try {
    *img = b2zWorkingImage(pic, flip);
    return true;
  } catch (const std::bad_alloc &) {
    if (pic.depth == 4) std::printf("m16_4 memory allocation error\n");
    else if (pic.depth == 8) std::printf("m16_8 memory allocation error\n");
    else std::printf("Memory allocation error \nGresk buffer needs %ju bytes\n", (uintmax_t)4 * pic.width * pic.height);
    return false;
  }
}

FileOutcome b2zFile(const B2zJob &job, B2zSettings *s) {
  const std::string &name = job.name, &output = job.output;
  std::printf("Reading file %s\n", name.c_str());
  BmpPicture pic;
  bool noMemory;
  BmpStatus read = b2zRead(job, &pic, &noMemory);
  if (noMemory) return FILE_FATAL;
  switch (read) {
    case BMP_OK: break;
    case BMP_NOT_FOUND: std::printf("File %s not found\n", name.c_str()); return FILE_SKIPPED;
    case BMP_INVALID: std::printf("no valid BMP file : %s\n", name.c_str()); return FILE_SKIPPED;
    case BMP_DEPTH:
      if (pic.depth == 1) std::printf("1 Bit Mode currently not supported\n");
      else if (pic.depth == 16) std::printf("You found a 16bit file ! start coding\n");
      else if (pic.depth == 32) std::printf("You found a 32bit file ! start coding\n");
      else std::printf("Bitmapmode %d not supported\n", (int)pic.depth);
      return FILE_SKIPPED;
  }
  std::vector<uint8_t> img;
  if (!b2zWorking(pic, s->flip != 0, &img)) return FILE_FATAL;
  TexHooks hooks;
  hooks.imageMode = s->imageMode != 0;
  hooks.noMipmaps = s->noMipmaps != 0;
  hooks.beforeWrite = [s](const TexPlan &plan) {
    if (s->imageMode) {
      if (!(plan.width > 0 && (plan.width & (plan.width - 1)) == 0))
        std::printf("-Warning: Width (%d) resolution does not allow image to be tiled\n", (int)plan.width);
      if (!(plan.height > 0 && (plan.height & (plan.height - 1)) == 0))
        std::printf("-Warning: Height (%d) resolution does not allow image to be tiled\n", (int)plan.height);
    }
    b2zModeLines(plan, *s);
  };
  if (s->borderMode != BORDER_NONE)
    hooks.border = [s](uint8_t *pal, int32_t count, const uint16_t *idx, int32_t w, int32_t h) {
      b2zBorder(*s, pal, count, idx, w, h);
    };
  TexResult r = encodeTexture(img.data(), pic.width, pic.height, s->tex, output, pic.depth, hooks);
  switch (r.status) {
    case TEX_OK: return FILE_DONE;
    case TEX_ERR_SIZE: b2zSizeErrors(r, *s); return FILE_FATAL;
    case TEX_ERR_QUANTIZE:
      std::printf("%s", r.quant == QUANT_OK ? "-Error: no colours to quantize\n" : quantMessage(r.quant));
      return FILE_SKIPPED;
    case TEX_ERR_CREATE:
      if (!of_SayRefused(output.c_str(), r.sysErr)) std::printf("File %s could not be created\n", output.c_str());
      return FILE_FATAL;
    case TEX_ERR_WRITE: std::printf("-Error: File %s could not be written\n", output.c_str()); return FILE_FATAL;
    case TEX_ERR_MEMORY: std::printf("%s", b2zTexMemoryMessage(r.buffer, pic.depth)); return FILE_FATAL;
    case TEX_ERR_DEPTH: std::printf("Bitmapmode %d not supported\n", (int)pic.depth); return FILE_SKIPPED;
  }
  return FILE_FATAL;
}

/* The output of the input `path`: named after it, in the current folder. */
std::string b2zOutputName(const std::string &path, bool imageMode) {
  return asset_split_path(path).name + (imageMode ? ".ZTI" : ".ZTX");
}

/* Whether an output of the run is standard output.  Asked before the
** banner, which is a message too, so the switches are only looked at. */
bool b2zWritesStdout(int argc, char **argv) {
  AssetFolderScope folders;
  bool imageMode = false;
  for (int i = 1; i < argc; i++) imageMode = imageMode || (argv[i][0] == '-' && same(argv[i] + 1, "IMG"));
  for (int i = 1; i < argc; i++) {
    if (argv[i][0] == '-') continue;
    AssetPath p = asset_split_path(argv[i]);
    for (const std::string &path : asset_expand_argument(p.drive + p.dir + p.name + ".BMP"))
      if (of_IsStandardOutput(b2zOutputName(path, imageMode).c_str())) return true;
  }
  return false;
}

/* The inputs every argument names, each file once, with their outputs;
** false (after the message) when the run must not start. */
bool b2zPlan(const std::vector<std::string> &args, const B2zSettings &s, std::vector<B2zJob> *jobs) {
  AssetFolderScope folders;
  std::vector<std::string> missing;
  AssetFileSet seen;
  for (const std::string &arg : args) {
    AssetPath p = asset_split_path(arg);
    std::vector<std::string> found = asset_expand_argument(p.drive + p.dir + p.name + ".BMP");
    if (found.empty()) missing.push_back(arg);
    std::string stray = asset_stray_match(p.drive + p.dir + p.name + ".BMP");
    if (!stray.empty()) missing.push_back(stray);
    for (const std::string &path : found) {
      if (!seen.Add(path)) continue; /* named twice: one file, converted once */
      jobs->push_back({path, p.drive + p.dir + asset_split_path(path).name + ".BMP", b2zOutputName(path, s.imageMode)});
    }
  }
  if (jobs->empty()) {
    std::printf("-Error: No matching files found!\n");
    return false;
  }
  if (!missing.empty()) {
    std::printf("-Error: No file matches %s!\n", missing[0].c_str());
    return false;
  }
  std::vector<std::string> inputs, outputs;
  for (const B2zJob &j : *jobs) {
    inputs.push_back(j.path);
    outputs.push_back(j.output);
  }
  std::string clash;
  switch (asset_check_outputs(inputs, outputs, &clash)) {
    case ASSET_CLASH_NONE: return true;
    case ASSET_CLASH_INPUT: std::printf("-Error: Output file %s is one of the input files!\n", clash.c_str()); break;
    case ASSET_CLASH_TWICE:
      std::printf("-Error: Two input files would both be written to %s!\n", clash.c_str());
      break;
  }
  return false;
}

int b2zRun(int argc, char **argv) {
  B2zSettings s;
  asset_print_banner("BMP2ZTX", "2.0", "Dec 14 2026");
  if (argc < 2) {
    b2zUsage(s);
    return 0;
  }
  std::vector<std::string> args;
  for (int i = 1; i < argc; i++) {
    if (argv[i][0] == '-') {
      int end = b2zSwitch(argv[i] + 1, &s);
      if (end) return end;
    } else {
      args.push_back(argv[i]);
    }
  }
  std::vector<B2zJob> jobs;
  try {
    b2zAllocCheck(B2Z_BUFFER_NAMES);
    if (!b2zPlan(args, s, &jobs)) return 1;
  } catch (const std::bad_alloc &) {
    std::printf("-Error : Filename Buffer could not be allocated!\n");
    return 1;
  }
  int status = 0;
  for (const B2zJob &j : jobs) {
    FileOutcome o = b2zFile(j, &s);
    if (o == FILE_FATAL) return 1;
    if (o == FILE_SKIPPED) status = 1;
  }
  return status;
}

}  // namespace

static int gB2zFailAlloc = -1; /* the B2zBuffer a test makes fail, or -1 */

void b2zAllocCheck(B2zBuffer which) {
  if (gB2zFailAlloc == (int)which) throw std::bad_alloc();
}

B2zScopedAllocFailure::B2zScopedAllocFailure(B2zBuffer which) : saved_(gB2zFailAlloc) { gB2zFailAlloc = (int)which; }
B2zScopedAllocFailure::~B2zScopedAllocFailure() { gB2zFailAlloc = saved_; }

/* The messages' stream is chosen here, so that a memory failure's
** message goes where the run's other messages go. */
int b2zMain(int argc, char **argv) {
  of_MessagesAside aside(b2zWritesStdout(argc, argv));
  try {
    return b2zRun(argc, argv);
  } catch (const std::bad_alloc &) {
    std::printf("Memory allocation error \n");
    return 1;
  }
}
