/*
** pixconv's command line.  Switches change the settings as they are read,
** left to right; each file pattern is converted with the settings of that
** moment (a shell may already have expanded a wildcard into many names,
** each then a pattern of its own).  The whole run is checked before
** anything is converted: an unknown switch is a usage error, and a run in
** which an output is one of the sources, or two sources would be written
** to one output (the output name stays in force until the next -o), is
** refused, so a mistaken command line never destroys a file.  The exit
** status is 1 when a usage error or a refusal ended the run or any source
** failed.
*/
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "assetcommon/beio.h"
#include "assetcommon/findfiles.h"
#include "assetcommon/paths.h"
#include "assetcommon/runfiles.h"
#include "outfile/ofident.h"
#include "outfile/outfile.h"
#include "pixconv/pcoutput.h"

namespace {

enum Input { IN_RAW, IN_TIM, IN_BMP, IN_TGA, IN_JPEG };
enum Order { ORDER_RGB, ORDER_BGR, ORDER_GRB };

struct Settings {
  Input input = IN_RAW;
  Order order = ORDER_RGB;
  int32_t alpha = 0; /* 0 none, 1 before the colour bytes, 2 after */
  int32_t format = PC_E888ALPHA;
  bool vflip = false;
  std::string output = "output.ycrcb";
};

void pcUsage() {
  static const char *const lines[] = {
    "converter: <options> <sourcefile> [<options> <sourcefile>]\n",
    "This program converts raw RGB files to various Tavo-compatible formats\n",
    "WARNING: NOT ALL OPTIONS HAVE BEEN EXTENSIVELY TESTED!\n",
    "\nAvailable commandline options are:\n",
    "\nInput File Format:\n",
    "-raw = Raw RGB or GRB pixel data (default input format)\n",
    "-bmp = Windows BMP image file\n",
    "-tim = PlayStation TIM (Texture IMage)\n",
    "\n",
    "\nSource pixel format options for raw RGB/GRB source files:\n",
    "-a0 = Source file has no alpha channel\n",
    "-a1 = Source file has alpha channel, byte ordering is ALPHA-RGB\n",
    "-a2 = Source file has alpha channel, byte ordering is RGB-ALPHA\n",
    "-rgb = Source file pixels are ordered RED-GREEN-BLUE\n",
    "-bgr = Source file pixels are ordered BLUE-GREEN-RED\n",
    "-grb = Source file pixels are ordered GREEN-BLUE-RED\n",
    "\n",
    "\nSpecial Options:\n",
    "-vflip = Flip image vertically (only for BMP source images)\n",
    "\n",
    "\nOutput file format options:\n",
    "-f_e888alpha = YCrCb 32 bits/pixel,  (8 Y, 8 Cr, 8 Cb, 8 Alpha)\n",
    "-f_e888alphaZ = YCrCb 64 bits/pixel, (8 Y, 8 Cr, 8 Cb, 8 Alpha, 32 Z-buffer)\n",
    "\n",
    "-f_e655 = YCrCb 16 bits/pixel        (6 Y, 5 Cr, 5 Cb)\n",
    "-f_e655Z = YCrCb 32 bits/pixel       (6 Y, 5 Cr, 5 Cb, 16 Z-buffer)\n",
    "-f_eRGBAlpha1555 = RGB 15 bits/pixel (5 R,  5 B, 5 G, 1 Alpha)\n",
    "-f_eGRB655 = RGB 15 bits/pixel       (5 G,  5 R, 5 B)\n",
    "\n",
    "-f_GRB = GRB 24 bits/pixel           (8 G,  8 R, 8 B)\n",
    "-f_RGB = RGB 24 bits/pixel           (8 R,  8 G, 8 B)\n",
    "-f_GRBA = GRB-Alpha 32 bits/pixel    (8 G,  8 R, 8 B, 8 Alpha)\n",
    "-f_RGBA = RGB-Alpha 32 bits/pixel    (8 R,  8 G, 8 B, 8 Alpha)\n",
    "\n",
    "-f_BMP = Windows BMP file (24-bits/pixel)\n",
    "-f_BMPA = Windows BMP file with Alpha Channel (32-bits/pixel)\n",
    "\n",
    "-f_ZTX = TRILOX texture file (RGB) format (NOT YET TESTED)\n",
    "-f_ZTX_YCC = TRILOX texture file (YCrCb) format (NOT YET TESTED)\n",
    "\n",
    "\n-o outfilename = Specify that 'outfilename' is the file to be created\n",
    "\n",
    "Default settings are equivalent to: -raw -a0 -rgb -f_e888alpha\n\n",
    "\n",
    "When each source filename is specified, it will be processed using the\n",
    "commandline options which have been specified up to that point.  Options\n",
    "specified after the source filename will not have any effect on that\n",
    "particular file, but they will affect additional input files specified later.\n",
    "This allows multiple files to be processed at once.\n",
  };
  for (const char *l : lines) std::fputs(l, stdout);
}

/* Format switches in the order they are tried: longer names sharing a
** prefix come first, so "-f_e655z" is not taken for "-f_e655". */
struct FormatSwitch {
  const char *name;
  int32_t id;
};
const FormatSwitch kFormats[] = {
  {"f_e888alphaz", PC_E888ALPHAZ}, {"f_e888alpha", PC_E888ALPHA}, {"f_e655z", PC_E655Z},
  {"f_e655", PC_E655}, {"f_ergbalpha1555", PC_RGBALPHA1555}, {"f_grba", PC_GRBA},
  {"f_rgba", PC_RGBA}, {"f_egrb655", PC_EGRB655}, {"f_grb", PC_GRB}, {"f_rgb", PC_RGB},
  {"f_bmpa", PC_BMPA}, {"f_bmp", PC_BMP}, {"f_ztx_ycc", PC_ZTX_YCC}, {"f_ztx", PC_ZTX},
};

/* Raw pixels until the end of the file; a pixel cut short is dropped. */
bool pcConvertRaw(const std::vector<uint8_t> &src, const Settings &s, std::vector<uint8_t> *out) {
  size_t step = s.alpha ? 4 : 3;
  if (!pcCheckPixels(src.size() / step, 1)) return false;
  for (size_t at = 0; src.size() - at >= step; at += step) {
    const uint8_t *p = &src[at];
    PcEntry px;
    if (s.alpha == 1) px.alpha = *p++;
    switch (s.order) {
      case ORDER_RGB: px.red = p[0]; px.green = p[1]; px.blue = p[2]; break;
      case ORDER_BGR: px.blue = p[0]; px.green = p[1]; px.red = p[2]; break;
      case ORDER_GRB: px.green = p[0]; px.red = p[1]; px.blue = p[2]; break;
    }
    if (s.alpha == 2) px.alpha = p[3];
    pcPutPixel(out, s.format, px);
  }
  return true;
}

bool pcConvertImage(const PcImage &img, const Settings &s, std::vector<uint8_t> *out) {
  if (s.format == PC_BMP || s.format == PC_BMPA) {
    pcBuildBmp(img, s.format, out);
    return true;
  }
  if (s.format == PC_ZTX || s.format == PC_ZTX_YCC) return pcBuildZtx(img, s.format, out);
  size_t n = (size_t)img.width * img.height;
  for (size_t i = 0; i < n; i++) pcPutPixel(out, s.format, pcPixel(img, i));
  return true;
}

/* One source file; false when it failed. */
bool pcConvertFile(const std::string &path, const std::string &shown, const Settings &s) {
  std::printf("Working with file: %s, outputformat = %d\n", shown.c_str(), (int)s.format);
  std::fflush(stdout);
  std::vector<uint8_t> src;
  if (!asset_read_file(path, &src)) {
    std::fprintf(stderr, "Error opening %s\n", path.c_str());
    return false;
  }
  std::vector<uint8_t> out;
  PcImage img;
  bool ok = true;
  switch (s.input) {
    case IN_RAW:
      if (s.format >= PC_BMPA) {
        std::printf("Output format not supported for this input format!\n");
        return false;
      }
      if (!pcConvertRaw(src, s, &out)) return false;
      break;
    case IN_JPEG:
      std::printf("Input format is not yet supported... sorry!\n");
      return false;
    case IN_BMP: ok = pcReadBmp(src, s.vflip, &img); break;
    case IN_TIM: ok = pcReadTim(src, &img); break;
    case IN_TGA: ok = pcReadTga(src, s.vflip, &img); break;
  }
  if (!ok) return false;
  if (s.input != IN_RAW && !pcConvertImage(img, s, &out)) return false;
  std::fflush(stdout);
  int err = 0;
  switch (asset_write_file(s.output, out, &err)) {
    case OF_WRITTEN: return true;
    case OF_NOT_OPENED:
      if (!of_SayRefused(s.output.c_str(), err)) std::fprintf(stderr, "Error creating %s for output\n", s.output.c_str());
      break;
    case OF_NOT_WRITTEN: std::fprintf(stderr, "Error writing %s: %s\n", s.output.c_str(), rf_ErrorText(err)); break;
  }
  return false;
}

/* One source of the run: the file, the name it is shown by (its bare
** name) and the settings it is converted with. */
struct PcJob {
  std::string path, shown;
  Settings settings;
};

/* A file pattern: every match in its folder, in the search's order.  A
** pattern that matches nothing is a source that cannot be opened, and so
** is a match that is no regular file (a FIFO). */
bool pcExpandPattern(const std::string &pattern, const Settings &s, bool speak, std::vector<PcJob> *jobs) {
  std::vector<std::string> paths = asset_expand_argument(pattern);
  std::string stray = asset_stray_match(pattern);
  if (paths.empty() && stray.empty()) {
    if (speak) std::fprintf(stderr, "Error opening %s\n", pattern.c_str());
    return false;
  }
  for (const std::string &path : paths) {
    AssetPath p = asset_split_path(path);
    jobs->push_back({path, p.name + p.ext, s});
  }
  /* Reported as the shell's expansion, which names it, would get it. */
  if (!stray.empty() && speak) std::fprintf(stderr, "Error opening %s\n", stray.c_str());
  return stray.empty();
}

void pcOnlyRaw(const std::string &sw, const char *what) {
  std::printf("Error: \"%s\" option specified.\n", sw.c_str());
  std::printf("%s only be changed for RAW source files\n", what);
}

/* Whether a lower-case switch (without its "-" or "/") is one pixconv
** knows. */
bool pcKnownSwitch(const std::string &sw) {
  static const char *const plain[] = {"raw", "tim", "bmp", "tga", "jpeg", "rgb", "bgr", "grb",
                                      "a0",  "a1",  "a2",  "vflip", "?", "v", "o"};
  for (const char *p : plain)
    if (sw == p) return true;
  if (sw[0] == 'o') return true; /* -oname */
  if (sw.compare(0, 2, "f_") == 0)
    for (const FormatSwitch &f : kFormats)
      if (sw.compare(0, std::strlen(f.name), f.name) == 0) return true;
  return false;
}

/* A "-" always starts a switch.  A "/" starts one only when what follows
** is a switch pixconv knows, with no further "/" and no file of that
** name: on Linux "/" also starts every absolute path, which names a
** source like any other. */
bool pcIsSwitch(const std::string &arg) {
  if (arg.empty()) return false;
  if (arg[0] == '-') return true;
  if (arg[0] != '/' || arg.size() < 2 || arg.find('/', 1) != std::string::npos) return false;
  std::string sw = arg.substr(1);
  for (char &c : sw) c = (char)std::tolower((unsigned char)c);
  struct stat st;
  return pcKnownSwitch(sw) && stat(arg.c_str(), &st) != 0;
}

/* Checks every switch before any file is touched: an unknown switch, or
** -o without a name, ends the run with nothing converted. */
bool pcCheckSwitches(int argc, char **argv) {
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    if (!pcIsSwitch(arg)) continue;
    for (char &c : arg) c = (char)std::tolower((unsigned char)c);
    std::string sw = arg.substr(1);
    if (sw == "o") {
      if (i + 1 >= argc) {
        std::printf("Error: \"-o\" needs an output file name\n");
        pcUsage();
        return false;
      }
      i++;
      continue;
    }
    if (sw.empty() || !pcKnownSwitch(sw)) {
      std::printf("Error: unknown option \"%s\"\n", argv[i]);
      pcUsage();
      return false;
    }
  }
  return true;
}

/* One switch at argv[*i] (a -o with its name moves *i on).  `speak` is
** false while the run is being planned, so messages come once, in order,
** when the run is made.  False when the run must end. */
bool pcApplySwitch(int argc, char **argv, int *i, Settings *s, bool speak) {
  std::string arg = argv[*i];
  for (char &c : arg) c = (char)std::tolower((unsigned char)c);
  std::string sw = arg.substr(1);
  if (sw == "raw") s->input = IN_RAW;
  else if (sw == "tim") s->input = IN_TIM;
  else if (sw == "bmp") s->input = IN_BMP;
  else if (sw == "tga") s->input = IN_TGA;
  else if (sw == "jpeg") s->input = IN_JPEG;
  else if (sw == "rgb" || sw == "bgr" || sw == "grb") {
    if (s->input != IN_RAW) {
      if (speak) pcOnlyRaw(arg, "Byte ordering can");
    } else {
      s->order = sw == "rgb" ? ORDER_RGB : sw == "bgr" ? ORDER_BGR : ORDER_GRB;
    }
  } else if (sw == "a0" || sw == "a1" || sw == "a2") {
    if (s->input != IN_RAW) {
      if (speak) pcOnlyRaw(arg, "Alpha channel position");
    } else {
      s->alpha = sw[1] - '0';
    }
  } else if (sw == "vflip") s->vflip = true;
  else if (sw == "?") { if (speak) pcUsage(); }
  else if (sw == "v") { if (speak) std::printf("PIXCONV: version 2.1, April 23, 2001\n"); }
  else if (sw.compare(0, 2, "f_") == 0) {
    bool found = false;
    for (const FormatSwitch &f : kFormats) {
      if (sw.compare(0, std::strlen(f.name), f.name) == 0) {
        s->format = f.id;
        found = true;
        break;
      }
    }
    if (!found && speak) pcUsage();
  } else if (sw[0] == 'o' && sw.size() > 1) {
    s->output = sw.substr(1);
  } else if (sw == "o") {
    if (*i + 1 >= argc) {
      if (speak) {
        std::printf("Error: \"-o\" needs an output file name\n");
        pcUsage();
      }
      return false;
    }
    s->output = argv[++*i];
  } else if (speak) {
    pcUsage();
  }
  return true;
}

/* Whether the planned run may start: no output is a source of the run,
** and no two sources go to one output. */
bool pcCheckRun(const std::vector<PcJob> &jobs) {
  std::vector<std::string> inputs, outputs;
  for (const PcJob &j : jobs) {
    inputs.push_back(j.path);
    outputs.push_back(j.settings.output);
  }
  std::string clash;
  switch (asset_check_outputs(inputs, outputs, &clash)) {
    case ASSET_CLASH_NONE: return true;
    case ASSET_CLASH_INPUT:
      std::fprintf(stderr, "Error: output file %s is one of the source files\n", clash.c_str());
      break;
    case ASSET_CLASH_TWICE:
      std::fprintf(stderr, "Error: two source files would be written to %s; give each its own -o\n",
                   clash.c_str());
      break;
  }
  return false;
}

}  // namespace

int pcMain(int argc, char **argv) {
  if (argc < 2) {
    pcUsage();
    return 0;
  }
  if (!pcCheckSwitches(argc, argv)) return 1;
  /* Plan: the sources with their settings, without a word said. */
  std::vector<PcJob> jobs;
  Settings s;
  {
    /* Planning creates nothing: each folder is read once for it. */
    AssetFolderScope folders;
    for (int i = 1; i < argc; i++) {
      if (!pcIsSwitch(argv[i]))
        pcExpandPattern(argv[i], s, false, &jobs);
      else if (!pcApplySwitch(argc, argv, &i, &s, false)) {
        return 1;
      }
    }
  }
  if (!pcCheckRun(jobs)) return 1;
  bool toStdout = false;
  for (const PcJob &j : jobs) toStdout = toStdout || of_IsStandardOutput(j.settings.output.c_str());
  of_MessagesAside aside(toStdout);
  /* Run: the same walk, now converting and saying what it does. */
  s = Settings();
  int status = 0;
  for (int i = 1; i < argc; i++) {
    if (pcIsSwitch(argv[i])) {
      if (!pcApplySwitch(argc, argv, &i, &s, true)) return 1;
      continue;
    }
    std::vector<PcJob> these;
    if (!pcExpandPattern(argv[i], s, true, &these)) status = 1;
    for (const PcJob &j : these)
      if (!pcConvertFile(j.path, j.shown, j.settings)) status = 1;
  }
  return status;
}
