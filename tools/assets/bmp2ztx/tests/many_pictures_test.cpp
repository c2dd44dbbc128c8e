/*
** A run over many pictures checks its names in work that grows with
** their number: each name is resolved once (counted in path walks, not
** timed), and a picture named twice is still converted once.
*/
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../../pixconv/tests/picfixtures.h"
#include "../../ztx/tests/support/tooltest.h"
#include "assetcommon/findfiles.h"
#include "bmp2ztx/bmp2ztx.h"
#include "outfile/ofkey.h"
#include "testsupport/testsupport.h"

namespace many_pictures_test {

constexpr int kPictures = 200;

/* Writes kPictures small pictures p0.bmp, p1.bmp, ... into dir, each of
** its own colour; returns their names. */
std::vector<std::string> WritePictures(const std::filesystem::path &dir) {
  fx::BmpSpec s;
  s.width = s.height = 8;
  s.depth = 24;
  std::vector<std::string> names;
  for (int i = 0; i < kPictures; i++) {
    s.rgba.assign(64, fx::Rgba{(uint8_t)i, 20, 30, 0});
    names.push_back("p" + std::to_string(i) + ".bmp");
    ts::WriteFile(dir / names.back(), fx::bmpFile(s));
  }
  return names;
}

TEST(Bmp2ztxManyPictures, EachNameIsResolvedAFewTimesAtMost) {
  ts::TempDir dir;
  WritePictures(dir.path());
  ts::InDir in(dir.path());
  unsigned long before = of_KeyWalks();
  ts::MainResult r = ts::CallMain("bmp2ztx", {"*.bmp", "p1.bmp", "./p2.bmp"}, b2zMain);
  unsigned long walks = of_KeyWalks() - before;
  ASSERT_EQ(r.status, 0) << r.out.substr(0, 400);
  /* A check that compared every name with every other would take tens of
  ** thousands of walks here. */
  EXPECT_LE(walks, 5ul * kPictures);
  EXPECT_GE(walks, 2ul * kPictures);
  size_t outputs = 0;
  for (auto &e : std::filesystem::directory_iterator(dir.path())) outputs += e.path().extension() == ".ZTX";
  EXPECT_EQ(outputs, (size_t)kPictures);
}

/* As a shell expands `bmp2ztx *.bmp`: each name is looked for as NAME.BMP,
** which is no file, so the folder is searched without regard to case; it
** is read a few times for the run, not once for each name. */
TEST(Bmp2ztxManyPictures, NamesExpandedByTheShellReadTheFolderAFewTimes) {
  ts::TempDir dir;
  std::vector<std::string> args = WritePictures(dir.path());
  ts::InDir in(dir.path());
  unsigned long before = asset_folder_reads();
  ts::MainResult r = ts::CallMain("bmp2ztx", args, b2zMain);
  ASSERT_EQ(r.status, 0) << r.out.substr(0, 400);
  EXPECT_LE(asset_folder_reads() - before, 4ul);
}

}  // namespace many_pictures_test
