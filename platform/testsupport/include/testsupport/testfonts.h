/*
** The tests' own font set.  What Pango and GTK draw goes through
** fontconfig, and so depends on the fonts a machine has and on how its
** configuration maps a family: "Arial" is DejaVu Sans on one machine,
** Liberation Sans or Nimbus Sans on another, each with other heights and
** widths.  A test program that measures or draws real text uses this set
** instead, whatever the machine has: a fontconfig file of its own naming
** only the font files below (Debian packages that scripts/install
** installs), with the hinting stated and every other family falling back
** to DejaVu Sans.
*/
#ifndef TESTSUPPORT_TESTFONTS_H
#define TESTSUPPORT_TESTFONTS_H

#include <string>

namespace ts {

/* The set's sans-serif faces, each of a family with other vertical
** metrics: DejaVu Sans has room above its capitals, Nimbus Sans none. */
inline constexpr const char *kTestFaces[] = {"DejaVu Sans", "Liberation Sans", "Nimbus Sans"};

/* The set's configuration file: made once per process in a temporary
** folder of its own (removed when the process that made it ends) beside
** a folder of links to the set's files and fontconfig's cache.  Empty
** when it could not be made. */
const std::string &TestFontConfig();

/* Points FONTCONFIG_FILE at TestFontConfig(); the path, empty when the set
** could not be made (FONTCONFIG_FILE is then left alone).  It must run
** before the process first uses fontconfig: a test program linked with
** the object library testsupport_fonts (kit_add_tests(... FONTS)) does it
** before main. */
const std::string &UseTestFonts();

/* The set's files this machine lacks, as "path (package)" separated by
** ", "; empty when it has them all. */
std::string MissingTestFonts();

/* What keeps this program from drawing with the whole set: a missing
** file (with the packages and ./scripts/install named), a set that could
** not be made, or a program not pointed at it; empty when there is
** nothing. */
std::string TestFontsProblem();

/* The check of the set: with a problem it fails with TestFontsProblem().
** A program linked with testsupport_fonts (kit_add_tests(... FONTS))
** makes it once, before any test runs, and with a problem ends at once,
** failed, every test passed over: rather than each test failing in its own
** way or waiting out its limits for a window drawn with fonts that are
** not there. */
void RequireTestFonts();

/* Names a folder standing for "/" where the set's files are looked for:
** a test points a program at a set lacking a file without touching the
** machine's fonts.  Read when the set is made and checked. */
inline constexpr const char *kTestFontRootVariable = "KIT_TEST_FONT_ROOT";

/* Fills root (a folder for kTestFontRootVariable) with links to the
** set's files at their paths below it, but for the file named left_out
** (a file name without its folder).  False when a link could not be
** made. */
bool LinkTestFontsExcept(const std::string &root, const std::string &left_out);

/* Runs the test program `program`'s suite with the set lacking the file
** left_out and expects what the program's check promises: the program
** ends failed at once, every test of the suite passed over, with the
** check's failure alone, before them, naming the missing file, its
** package and ./scripts/install. */
void ExpectSuiteStopsWithoutFont(const std::string &program, const std::string &suite,
                                 const std::string &left_out);

}  // namespace ts

#endif
