/*
** Linked into a test program (kit_add_tests(... FONTS)), this points the
** whole program at the tests' own font set before main, so before any test
** can reach fontconfig: fontconfig reads its configuration once per
** process.  It also checks the set once for the whole program, before any
** test runs: with a problem (a missing file, say) the program ends at once,
** failed, with the message naming the file, its package and
** ./scripts/install, every test passed over, rather than each test failing in
** its own way or waiting out its limits for a window drawn with fonts
** that are not there.
*/
#include <gtest/gtest.h>

#include "testsupport/testfonts.h"

namespace usetestfonts {
namespace {

const bool kInUse = !ts::UseTestFonts().empty();

/* A fatal failure in a global environment's SetUp passes every test
** over, and the program's status is then a failure. */
class TestFontsCheck : public ::testing::Environment {
 public:
  void SetUp() override { ts::RequireTestFonts(); }
};

::testing::Environment *const kCheck = ::testing::AddGlobalTestEnvironment(new TestFontsCheck);

}  // namespace
}  // namespace usetestfonts
