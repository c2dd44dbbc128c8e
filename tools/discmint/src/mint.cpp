/*
** discmint's command line.  The path "TavoRunArray" stands for the
** built-in boot loader, and the first entry always receives the boot
** loader when the data is loaded.  Messages are shown without -v.
*/
#include "discimage/discimage.h"
#include "discimage/images.h"
#include "discmint/mint.h"

const std::vector<std::string> mintConfig = {"[global]",          "MaxEntries=8", "[tavo.run]",
                                             "Path=TavoRunArray", "[cd_app.cof]", "Path=./cd_app.cof"};

int mintRun(int argc, char **argv, FILE *answers, const std::vector<std::string> &lines) {
  if (argc > 2) {
    printf("discmint version %s\n", DISCMINT_VERSION);
    printf("Usage: discmint FILENAME\n");
    printf("The output is TAVO.CD\n\n");
    return 0;
  }
  cdConfig c;
  c.program = "discmint";
  c.version = DISCMINT_VERSION;
  c.errorsAlways = true;
  c.mintMessages = true;
  c.answers = answers;
  c.maxEntries = 5;
  c.baseName = "foobar";
  c.biosPath = "foobar.bin";
  c.resolve = [](cdConfig &, cdEntry &e) {
    if (e.path == "TavoRunArray") {
      e.image = bootLoaderImage;
      e.imageLen = (uint32_t)bootLoaderImageSize;
    }
  };
  c.beforeLoad = [](cdConfig &, size_t index, cdEntry &e) {
    if (index != 0) return;
    e.image = bootLoaderImage;
    e.imageLen = (uint32_t)bootLoaderImageSize;
  };
  return cdBuild(c, lines, argc == 2 ? argv[1] : "");
}

int mintMain(int argc, char **argv, FILE *answers) { return mintRun(argc, argv, answers, mintConfig); }
