// Opening a file that must be regular: a regular file (also through a
// link) opens; a folder, a FIFO and a device are refused at once, without
// waiting for a writer, with an errno that says what they are.
#include "platform/regularfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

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

/* The open does not wait, but what it gives blocks as usual: no
** descriptor keeps O_NONBLOCK, for reading a regular file (rf_open) or
** for writing to a FIFO that has a reader (rf_open_nowait), where a full
** pipe would otherwise fail a write with EAGAIN. */
TEST(RegularFile, AnOpenDescriptorBlocksAsUsual) {
  ts::TempDir dir;
  ts::WriteFile(dir / "a.txt", std::string("abc"));
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  int reader = open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const struct {
    int fd;
    const char *what;
  } cases[] = {
      {rf_open((dir / "a.txt").c_str()), "a file read"},
      {rf_open_unentered((dir / "a.txt").c_str(), O_RDWR), "a file updated"},
      {rf_open_nowait((dir / "fifo").c_str(), O_WRONLY), "a FIFO written"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_GE(c.fd, 0) << strerror(errno);
    EXPECT_EQ(fcntl(c.fd, F_GETFL) & O_NONBLOCK, 0);
    close(c.fd);
  }
  close(reader);
  rf_ForgetInputs();
}

/* rf_read_edited gives the whole file, however many reads it takes: a
** settings file past the first buffer (four recent lists in deep folders
** are about 7 KB) must not come back cut, or the next save writes it back
** cut.  Sizes around the buffer's 4096 bytes and a few buffers long; the
** file is neither entered among the inputs nor waited on. */
TEST(RegularFile, AnEditedFileIsReadWhole) {
  ts::TempDir dir;
  for (size_t n : {(size_t)0, (size_t)1, (size_t)4095, (size_t)4096, (size_t)4097, (size_t)7168, (size_t)8192,
                   (size_t)70001}) {
    SCOPED_TRACE(n);
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; i++) bytes[i] = (char)('a' + (i * 7 + i / 4096) % 26);
    std::string path = (dir / ("s" + std::to_string(n) + ".ini")).string();
    ts::WriteFile(path, bytes);
    std::string text = "left over";
    ASSERT_TRUE(rf_read_edited(path.c_str(), &text)) << strerror(errno);
    EXPECT_EQ(text.size(), n);
    EXPECT_TRUE(text == bytes);
  }
  std::string text = "left over";
  errno = 0;
  EXPECT_FALSE(rf_read_edited((dir / "none").c_str(), &text));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(text, "");
}

}  // namespace regularfile_test
