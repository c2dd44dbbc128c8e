// A test program finds the kit's programs it starts from its own place in
// the build tree, whatever folder it was started from; KIT_BINARY_DIR,
// which ctest sets, still names the tree when given.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testsupport/testsupport.h"

namespace builtprogram_test {

namespace fs = std::filesystem;

/* This program, as the build tree gives it (platform/platform_tests). */
const char kSelf[] = "platform/platform_tests";

TEST(BuiltProgram, FoundFromTheProgramsOwnPlace) {
  ts::ScopedEnv unset("KIT_BINARY_DIR", nullptr);
  ts::TempDir elsewhere;
  ts::InDir in(elsewhere.path());
  fs::path p = ts::BuiltProgram(kSelf);
  EXPECT_TRUE(p.is_absolute()) << p;
  ASSERT_TRUE(fs::exists(p)) << p;
  EXPECT_TRUE(fs::equivalent(p, fs::read_symlink("/proc/self/exe"))) << p;
}

TEST(BuiltProgram, TheEnvironmentNamesTheTreeWhenSet) {
  ts::ScopedEnv set("KIT_BINARY_DIR", "/nowhere/build");
  EXPECT_EQ(ts::BuiltProgram("tools/objlink/objlink"), fs::path("/nowhere/build/tools/objlink/objlink"));
}

/* An empty KIT_BINARY_DIR names no folder: it is taken as unset, so the
** program is still found from the test program's own place, not in the
** current folder. */
TEST(BuiltProgram, AnEmptyValueIsTakenAsUnset) {
  ts::ScopedEnv empty("KIT_BINARY_DIR", "");
  ts::TempDir elsewhere;
  ts::InDir in(elsewhere.path());
  fs::path p = ts::BuiltProgram(kSelf);
  ASSERT_TRUE(fs::exists(p)) << p;
  EXPECT_TRUE(fs::equivalent(p, fs::read_symlink("/proc/self/exe"))) << p;
}

/* Started by hand from another folder, with no KIT_BINARY_DIR, the test
** program still finds what it starts. */
TEST(BuiltProgram, ATestProgramStartedFromAnotherFolderFindsIt) {
  ts::TempDir elsewhere;
  std::string self = fs::read_symlink("/proc/self/exe").string();
  int status = -1;
  std::string out = ts::RunCommand("cd '" + elsewhere.path().string() + "' && env -u KIT_BINARY_DIR '" + self +
                                       "' --gtest_filter=BuiltProgram.FoundFromTheProgramsOwnPlace",
                                   &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("[  PASSED  ] 1 test."), std::string::npos) << out;
}

}  // namespace builtprogram_test
