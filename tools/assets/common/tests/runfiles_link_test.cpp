/*
** Outputs of a run through another user's link in a shared folder: such
** a name goes nowhere (its open is refused), so it is no second name of
** the file the link names, whichever of the two comes first; a name that
** does reach a file is still one with its other names.
*/
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "assetcommon/runfiles.h"
#include "testsupport/asuser.h"
#include "testsupport/testsupport.h"

namespace runfiles_link_test {

namespace fs = std::filesystem;

using Names = std::vector<std::string>;

TEST(AssetRunFilesLinks, AnOutputThroughAnotherUsersLinkIsNoSecondNameOfItsTarget) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give links to other users";
  ts::TempDir dir;
  if (!ts::OpenToUnprivileged(dir.path())) GTEST_SKIP() << "the temporary folder is out of the unprivileged user's reach";
  fs::create_directory(dir / "shared");
  chmod((dir / "shared").c_str(), 01777);
  std::string own = (dir / "own.ZTX").string(), planted = (dir / "shared/out.ZTX").string();
  ts::WriteFile(own, std::string("keep"));
  chown(own.c_str(), ts::kUnprivilegedId, ts::kUnprivilegedId);
  fs::create_symlink(own, planted);
  ASSERT_EQ(lchown(planted.c_str(), 4242, 4242), 0);
  std::string failure;
  bool dropped = ts::AsUnprivileged(
      [&]() -> std::string {
        std::string failed, clash;
        struct Row {
          Names inputs, outputs;
          AssetClash want;
        } rows[] = {
            {{}, {own, planted}, ASSET_CLASH_NONE},
            {{}, {planted, own}, ASSET_CLASH_NONE},
            {{own}, {planted}, ASSET_CLASH_NONE},
            {{}, {planted, own, dir.path().string() + "/./own.ZTX"}, ASSET_CLASH_TWICE},
            {{}, {own, planted, own}, ASSET_CLASH_TWICE},
        };
        for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++)
          if (asset_check_outputs(rows[i].inputs, rows[i].outputs, &clash) != rows[i].want)
            failed += "row " + std::to_string(i) + " answered otherwise\n";
        if (asset_same_file(own, planted)) failed += "the planted link is taken for the file\n";
        return failed;
      },
      &failure);
  if (!dropped) GTEST_SKIP() << "cannot drop to an unprivileged user";
  EXPECT_EQ(failure, "");
}

}  // namespace runfiles_link_test
