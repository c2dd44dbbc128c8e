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

}  // namespace ts

#endif
