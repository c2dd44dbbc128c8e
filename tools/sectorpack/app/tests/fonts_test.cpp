/*
** The suites that measure or draw real text, run with a font of the
** tests' set missing: each stops at once, naming the missing file, its
** package and ./scripts/install, whether it draws headless or runs the
** program on a virtual X server.
*/
#include <gtest/gtest.h>

#include <filesystem>

#include "testsupport/testfonts.h"

namespace fonts_test {
namespace {

TEST(SpMissingFonts, EachSuiteThatDrawsTextStopsAtOnceNamingTheFont) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  for (const char *suite : {"SpPrint", "SpMdi", "SectorpackOnXvfb", "SectorpackFrameworkOnXvfb"}) {
    SCOPED_TRACE(suite);
    ts::ExpectSuiteStopsWithoutFont(self, suite, "DejaVuSans-BoldOblique.ttf");
  }
}

}  // namespace
}  // namespace fonts_test
