/*
** Linked into a test program (kit_add_tests(... FONTS)), this points the
** whole program at the tests' own font set before main, so before any test
** can reach fontconfig: fontconfig reads its configuration once per
** process.
*/
#include "testsupport/testfonts.h"

namespace usetestfonts {
namespace {

const bool kInUse = !ts::UseTestFonts().empty();

}  // namespace
}  // namespace usetestfonts
