/*
** discforge's command line and the placeholders of its paths:
** "{TAVO.RUN}" the built-in boot loader, "{PEKRT.COF}" the built-in page
** runtime, "{CMDARG}" the data file named on the command line.
*/
#include <cstring>

#include "discimage/discimage.h"
#include "discimage/forge.h"
#include "discimage/images.h"

// Three entries in an eight-record directory. forgeRun's resolve turns the placeholder paths into
// the built-in images or the command-line file, and the data file's section keeps the name ui.dat.
const std::vector<std::string> forgeConfig = {"[global]",      "MaxEntries=8",      "[tavo.run]",
                                              "Path={TAVO.RUN}", "[cd_app.cof]",    "Path={PEKRT.COF}",
                                              "[ui.dat]",      "Path={CMDARG}"};

// For "dir/ui.v2.dat" the slash cut gives "ui.v2.dat" and the dot cut gives "ui.v2". Because the
// slash cut comes first, a dot in a directory name is never used.
std::string forgeBaseName(const std::string &path) {
  size_t slash = path.rfind('/');
  std::string b = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = b.rfind('.');
  return dot == std::string::npos ? b : b.substr(0, dot);
}

namespace {

void usage() { printf("Usage: discforge [-v] [-o outfile] ui-data-file\n"); }

}  // namespace

int forgeRun(int argc, char **argv, FILE *answers, const std::vector<std::string> &lines) {
  cdConfig c;
  c.program = "discforge";
  c.version = DISCFORGE_VERSION;
  c.answers = answers;
  int i = 1;
  // Options are read only before the data file. A missing -o value or a missing data file prints
  // the usage with status 0, while an unknown option exits with 1.
  for (; i < argc && argv[i][0] == '-'; i++) {
    if (!strcmp(argv[i], "-v")) {
      c.verbose = true;
    } else if (!strcmp(argv[i], "-o")) {
      if (i + 1 >= argc) {
        usage();
        return 0;
      }
      c.output = argv[++i];
    } else {
      printf("Unknown option\n");
      return 1;
    }
  }
  if (i >= argc) {
    usage();
    return 0;
  }
  std::string data = argv[i];
  c.baseName = forgeBaseName(data);
  // The BIOS path follows the data file's base name, e.g. ui.bin for ui.dat.
  c.biosPath = c.baseName + ".bin";
  c.resolve = [data](cdConfig &, cdEntry &e) {
    if (e.path == "{TAVO.RUN}") {
      e.image = bootLoaderImage;
      e.imageLen = (uint32_t)bootLoaderImageSize;
    } else if (e.path == "{PEKRT.COF}") {
      e.image = runtimeImage;
      e.imageLen = (uint32_t)runtimeImageSize;
    } else if (e.path == "{CMDARG}") {
      e.path = data;
    }
  };
  return cdBuild(c, lines);
}

int forgeMain(int argc, char **argv, FILE *answers) { return forgeRun(argc, argv, answers, forgeConfig); }
