/*
** The tests' own font set: a folder of links to named font files and a
** fontconfig file that names that folder alone.  Linking each file rather
** than naming the system's font folders keeps out what other packages put
** there.  Each family comes with its own italic or oblique faces, so that
** a slanted font is drawn with the face a user's machine draws it with,
** not the upright face slanted (their ink differs: a clip that kept the
** slanted upright face whole cut the real oblique's).  Emoji are drawn
** with a face of colour pictures, as on a user's machine: each glyph an
** image of its own, which cairo paints unlike an outline.
*/
#include "testsupport/testfonts.h"

#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include "testsupport/child.h"
#include "testsupport/testsupport.h"

namespace ts {

namespace testfonts {
namespace {

struct FontFile {
  const char *path;
  const char *package;
};

constexpr FontFile kFiles[] = {
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "fonts-dejavu-core"},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", "fonts-dejavu-core"},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "fonts-dejavu-core"},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf", "fonts-dejavu-core"},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", "fonts-dejavu-core"},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf", "fonts-dejavu-core"},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf", "fonts-dejavu-extra"},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf", "fonts-dejavu-extra"},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Oblique.ttf", "fonts-dejavu-extra"},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono-BoldOblique.ttf", "fonts-dejavu-extra"},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSerif-Italic.ttf", "fonts-dejavu-extra"},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSerif-BoldItalic.ttf", "fonts-dejavu-extra"},
    {"/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", "fonts-liberation2"},
    {"/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf", "fonts-liberation2"},
    {"/usr/share/fonts/truetype/liberation2/LiberationSans-Italic.ttf", "fonts-liberation2"},
    {"/usr/share/fonts/truetype/liberation2/LiberationSans-BoldItalic.ttf", "fonts-liberation2"},
    {"/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf", "fonts-urw-base35"},
    {"/usr/share/fonts/opentype/urw-base35/NimbusSans-Bold.otf", "fonts-urw-base35"},
    {"/usr/share/fonts/opentype/urw-base35/NimbusSans-Italic.otf", "fonts-urw-base35"},
    {"/usr/share/fonts/opentype/urw-base35/NimbusSans-BoldItalic.otf", "fonts-urw-base35"},
    {"/usr/share/fonts/opentype/urw-base35/URWBookman-Light.otf", "fonts-urw-base35"},
    {"/usr/share/fonts/opentype/urw-base35/URWBookman-Demi.otf", "fonts-urw-base35"},
    {"/usr/share/fonts/opentype/urw-base35/URWBookman-LightItalic.otf", "fonts-urw-base35"},
    {"/usr/share/fonts/opentype/urw-base35/URWBookman-DemiItalic.otf", "fonts-urw-base35"},
    {"/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf", "fonts-noto-color-emoji"},
};

/* Generic names a program or toolkit asks for ("Sans 10" is GTK's own
** default; Pango asks "emoji" first for a run of emoji), each to one face
** of the set; any other family not in the set falls back to DejaVu Sans
** (the last edit).  Hinting as Debian's default configuration sets it:
** outlines hinted slightly (vertically only), grey smoothing; and as
** there, an italic asked of a face that has none (a family falling back
** to the set) is its upright face slanted.  Also as there, a face of
** pictures alone (the emoji's, one strike of 109 pixels) keeps its own
** smoothing, none (Debian asks smoothing of the pattern, and a face's
** own value wins), and its pictures are scaled to the pixel size asked:
** drawn so, a slanted emoji's picture reaches past its advance over the
** next one's. */
std::string ConfigText(const std::string &fonts, const std::string &cache) {
  std::string t =
      "<?xml version=\"1.0\"?>\n"
      "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
      "<fontconfig>\n"
      "  <dir>" + fonts + "</dir>\n"
      "  <cachedir>" + cache + "</cachedir>\n";
  const char *const generic[][2] = {{"sans-serif", "DejaVu Sans"}, {"sans", "DejaVu Sans"},
                                    {"serif", "DejaVu Serif"},     {"monospace", "DejaVu Sans Mono"},
                                    {"mono", "DejaVu Sans Mono"},  {"emoji", "Noto Color Emoji"}};
  for (const auto &g : generic)
    t += std::string("  <alias binding=\"same\"><family>") + g[0] + "</family><prefer><family>" + g[1] +
         "</family></prefer></alias>\n";
  t +=
      "  <match target=\"pattern\"><edit name=\"family\" mode=\"append_last\" binding=\"weak\">"
      "<string>DejaVu Sans</string></edit></match>\n"
      "  <match target=\"font\">\n"
      "    <test name=\"outline\"><bool>true</bool></test>\n"
      "    <edit name=\"antialias\" mode=\"assign\"><bool>true</bool></edit>\n"
      "  </match>\n"
      "  <match target=\"font\">\n"
      "    <edit name=\"hinting\" mode=\"assign\"><bool>true</bool></edit>\n"
      "    <edit name=\"hintstyle\" mode=\"assign\"><const>hintslight</const></edit>\n"
      "    <edit name=\"autohint\" mode=\"assign\"><bool>false</bool></edit>\n"
      "    <edit name=\"rgba\" mode=\"assign\"><const>none</const></edit>\n"
      "    <edit name=\"embeddedbitmap\" mode=\"assign\"><bool>false</bool></edit>\n"
      "  </match>\n"
      "  <match target=\"font\">\n"
      "    <test name=\"outline\"><bool>false</bool></test>\n"
      "    <edit name=\"pixelsizefixupfactor\" mode=\"assign\"><divide>"
      "<name target=\"pattern\">pixelsize</name><name target=\"font\">pixelsize</name></divide></edit>\n"
      "    <edit name=\"matrix\" mode=\"assign\"><times><name>matrix</name><matrix>"
      "<name>pixelsizefixupfactor</name><double>0</double><double>0</double><name>pixelsizefixupfactor</name>"
      "</matrix></times></edit>\n"
      "    <edit name=\"size\" mode=\"assign\"><divide><name>size</name><name>pixelsizefixupfactor</name></divide></edit>\n"
      "  </match>\n"
      "  <match target=\"font\">\n"
      "    <test name=\"slant\" compare=\"eq\"><const>roman</const></test>\n"
      "    <test target=\"pattern\" name=\"slant\" compare=\"not_eq\"><const>roman</const></test>\n"
      "    <edit name=\"matrix\" mode=\"assign\"><times><name>matrix</name>"
      "<matrix><double>1</double><double>0.2</double><double>0</double><double>1</double></matrix></times></edit>\n"
      "    <edit name=\"slant\" mode=\"assign\"><const>oblique</const></edit>\n"
      "  </match>\n"
      "</fontconfig>\n";
  return t;
}

/* Where f is looked for: below the folder kTestFontRootVariable names,
** or at its own path. */
std::filesystem::path FontPath(const FontFile &f) {
  const char *root = getenv(kTestFontRootVariable);
  if (!root || !*root) return f.path;
  return std::filesystem::path(root) / std::filesystem::path(f.path).relative_path();
}

/* The folder, removed by the process that made it (a forked copy ending
** with exit() must not take it from its parent). */
struct Folder {
  std::filesystem::path path;
  pid_t maker = 0;
  ~Folder() {
    std::error_code ec;
    if (!path.empty() && getpid() == maker) std::filesystem::remove_all(path, ec);
  }
};

std::string MakeConfig(Folder *folder) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "kitfontsXXXXXX").string();
  if (!mkdtemp(tmpl.data())) return "";
  folder->path = tmpl;
  folder->maker = getpid();
  std::error_code ec;
  std::filesystem::path fonts = folder->path / "fonts", cache = folder->path / "cache";
  std::filesystem::create_directory(fonts, ec);
  std::filesystem::create_directory(cache, ec);
  if (ec) return "";
  for (const FontFile &f : kFiles) {
    std::filesystem::path from = FontPath(f);
    if (std::filesystem::is_regular_file(from, ec)) std::filesystem::create_symlink(from, fonts / from.filename(), ec);
  }
  std::filesystem::path conf = folder->path / "fonts.conf";
  WriteFile(conf, ConfigText(fonts.string(), cache.string()));
  return conf.string();
}

}  // namespace
}  // namespace testfonts

const std::string &TestFontConfig() {
  static testfonts::Folder folder;
  static const std::string conf = testfonts::MakeConfig(&folder);
  return conf;
}

const std::string &UseTestFonts() {
  const std::string &conf = TestFontConfig();
  if (!conf.empty()) setenv("FONTCONFIG_FILE", conf.c_str(), 1);
  return conf;
}

std::string MissingTestFonts() {
  std::string missing;
  std::error_code ec;
  for (const testfonts::FontFile &f : testfonts::kFiles) {
    std::filesystem::path path = testfonts::FontPath(f);
    if (std::filesystem::is_regular_file(path, ec)) continue;
    missing += (missing.empty() ? "" : ", ") + path.string() + " (" + f.package + ")";
  }
  return missing;
}

std::string TestFontsProblem() {
  std::string missing = MissingTestFonts();
  if (!missing.empty())
    return "missing fonts of the tests' set: " + missing + "; ./scripts/install installs their packages";
  if (TestFontConfig().empty())
    return "the tests' font set could not be made in the temporary folder";
  const char *conf = getenv("FONTCONFIG_FILE");
  if (!conf || TestFontConfig() != conf)
    return "the program does not use the tests' font set: link it with testsupport_fonts "
           "(kit_add_tests(... FONTS))";
  return "";
}

void RequireTestFonts() {
  std::string problem = TestFontsProblem();
  if (problem.empty()) return;
  FAIL() << problem;
}

namespace testfonts {
namespace {

size_t Count(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) n++;
  return n;
}

}  // namespace
}  // namespace testfonts

void ExpectSuiteStopsWithoutFont(const std::string &program, const std::string &suite,
                                 const std::string &left_out) {
  TempDir root;
  ASSERT_TRUE(LinkTestFontsExcept(root.path().string(), left_out));
  Child run({program, "--gtest_filter=" + suite + ".*"},
            {std::string(kTestFontRootVariable) + "=" + root.path().string()});
  ASSERT_TRUE(run.started());
  int status = -1;
  ASSERT_TRUE(run.Wait(&status)) << "the program did not end: " << run.Output();
  const std::string &out = run.Output();
  EXPECT_EQ(status, 1) << out;
  /* The check's failure alone, once, before any test of the suite: each
  ** of them is then passed over, none run. */
  EXPECT_GT(testfonts::Count(out, "[ RUN      ] " + suite + "."), 0u) << out;
  EXPECT_EQ(testfonts::Count(out, "[       OK ]"), 0u) << out;
  EXPECT_EQ(testfonts::Count(out, "Failure\n"), 1u) << out;
  EXPECT_EQ(testfonts::Count(out, "missing fonts of the tests' set: "), 1u) << out;
  EXPECT_EQ(testfonts::Count(out, left_out + " ("), 1u) << out;
  EXPECT_EQ(testfonts::Count(out, "./scripts/install"), 1u) << out;
  EXPECT_LT(out.find("./scripts/install"), out.find("[ RUN      ] ")) << out;
  EXPECT_NE(out.find("[  PASSED  ] 0 tests."), std::string::npos) << out;
}

bool LinkTestFontsExcept(const std::string &root, const std::string &left_out) {
  std::error_code ec;
  for (const testfonts::FontFile &f : testfonts::kFiles) {
    std::filesystem::path from(f.path);
    if (from.filename() == left_out) continue;
    std::filesystem::path to = std::filesystem::path(root) / from.relative_path();
    std::filesystem::create_directories(to.parent_path(), ec);
    if (!ec) std::filesystem::create_symlink(from, to, ec);
    if (ec) return false;
  }
  return true;
}

}  // namespace ts
