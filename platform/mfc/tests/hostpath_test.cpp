/*
 * Checks how stored names with a drive letter and backslashes become native paths. A drive letter
 * of either case maps to a root set in code, else one from the environment, else a folder under
 * HOME. Backslashes become slashes, and a name starting with a slash passes unchanged.
 */
#include "mfc/hostpath.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace hostpath_test {

namespace {

using ts::ScopedEnv;

TEST(MfcHostPath, StoredNamesToNativePaths) {
  mfc::SetDriveRoot('C', "/srv/c/");
  // Drive D's root is "/", so "D:\GAME\A.PIC" becomes "/GAME/A.PIC" with no doubled slash, just as
  // the trailing slash of "/srv/c/" is not doubled.
  mfc::SetDriveRoot('d', "/");
  struct {
    const char *stored, *native;
  } cases[] = {
      {"C:\\TAVO\\TAVO.DAT", "/srv/c/TAVO/TAVO.DAT"},
      {"c:\\tavo\\x", "/srv/c/tavo/x"},
      {"C:\\", "/srv/c/"},
      {"C:", "/srv/c/"},
      {"C:rel\\x", "/srv/c/rel/x"},
      {"D:\\GAME\\A.PIC", "/GAME/A.PIC"},
      {"/home/me/a\\b.bin", "/home/me/a\\b.bin"}, /* native paths pass unchanged */
      {"DATA\\SUB\\X", "DATA/SUB/X"},
      {"plain.lst", "plain.lst"},
      {"", ""},
  };
  for (const auto &c : cases) EXPECT_EQ(mfc::HostPath(c.stored), c.native) << c.stored;
  mfc::SetDriveRoot('C', "");
  mfc::SetDriveRoot('D', "");
}

TEST(MfcHostPath, DriveRootFromTheEnvironmentThenHome) {
  ScopedEnv home("HOME", "/home/tester");
  {
    ScopedEnv drive("KIT_DRIVE_E", "/mnt/e/");
    // The variable's trailing slash is dropped, so "/mnt/e/" gives "/mnt/e".
    EXPECT_EQ(mfc::DriveRoot('e'), "/mnt/e");
    EXPECT_EQ(mfc::HostPath("E:\\X"), "/mnt/e/X");
    mfc::SetDriveRoot('E', "/override");
    EXPECT_EQ(mfc::HostPath("e:\\X"), "/override/X");
    // An empty root unsets the override, so the lookups below fall back past it.
    mfc::SetDriveRoot('E', "");
  }
  ScopedEnv none("KIT_DRIVE_E", nullptr);
  EXPECT_EQ(mfc::DriveRoot('E'), "/home/tester/.local/share/tavokit/drive_e");
}

}  // namespace

}  // namespace hostpath_test
