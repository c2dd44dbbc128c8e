// Opening a file that must be regular: a regular file (also through a
// link) opens; a folder, a FIFO and a device are refused at once, without
// waiting for a writer, with an errno that says what they are.
#include "platform/regularfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "testsupport/testsupport.h"

namespace regularfile_test {

TEST(RegularFile, OnlyARegularFileOpens) {
  ts::TempDir dir;
  ts::WriteFile(dir / "a.txt", std::string("abc"));
  std::filesystem::create_symlink("a.txt", dir / "link");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink("fifo", dir / "fifo-link");
  for (const char *name : {"a.txt", "link"}) {
    FILE *f = rf_fopen((dir / name).c_str());
    ASSERT_NE(f, nullptr) << name;
    char buf[4] = {};
    EXPECT_EQ(fread(buf, 1, sizeof buf, f), 3u) << name;
    EXPECT_STREQ(buf, "abc");
    fclose(f);
  }
  struct Case {
    std::string path;
    int err;
  } cases[] = {
      {dir.path().string(), EISDIR},
      {(dir / "fifo").string(), EINVAL},
      {(dir / "fifo-link").string(), EINVAL},
      {"/dev/null", EINVAL},
      {(dir / "none").string(), ENOENT},
  };
  for (const Case &c : cases) {
    errno = 0;
    EXPECT_EQ(rf_fopen(c.path.c_str()), nullptr) << c.path;
    EXPECT_EQ(errno, c.err) << c.path;
  }
}

}  // namespace regularfile_test
