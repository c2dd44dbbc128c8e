// The private /dev that tests naming /dev/stdout run under as root: what
// the part run there does to /dev and to mounts stays inside it, and the
// devices tests use still work there.
#include "testsupport/privatedev.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <string>

#include "testsupport/testsupport.h"

namespace privatedev_test {

namespace fs = std::filesystem;

std::string LinkTarget(const char *path) {
  char buf[PATH_MAX];
  ssize_t n = readlink(path, buf, sizeof buf - 1);
  return n < 0 ? "" : std::string(buf, (size_t)n);
}

/* What a regressed output helper did: a file renamed over /dev/stdout.
** Done only once /dev is seen to be another file system than the
** machine's, so a broken helper fails here without harm. */
TEST(PrivateDev, ARenameOverDevStdoutAndAMountStayInside) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can make a private /dev";
  struct stat machineDev;
  ASSERT_EQ(stat("/dev", &machineDev), 0);
  std::string stdoutLink = LinkTarget("/dev/stdout");
  ASSERT_FALSE(stdoutLink.empty());
  ts::TempDir dir;
  fs::create_directory(dir / "m1");
  fs::create_directory(dir / "m2");
  ts::WriteFile(dir / "m1" / "seen", std::string("x"));
  bool ran = false;
  ASSERT_TRUE(ts::InPrivateMounts([&] {
    ran = true;
    struct stat dev;
    ASSERT_EQ(stat("/dev", &dev), 0);
    ASSERT_NE(dev.st_dev, machineDev.st_dev) << "/dev is the machine's own: nothing renamed";
    EXPECT_EQ(LinkTarget("/dev/stdout"), "/proc/self/fd/1");
    EXPECT_EQ(LinkTarget("/dev/fd"), "/proc/self/fd");
    int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    EXPECT_EQ(write(full, "x", 1), -1);
    EXPECT_EQ(errno, ENOSPC);
    close(full);
    int null = open("/dev/null", O_WRONLY);
    EXPECT_EQ(write(null, "x", 1), 1);
    close(null);
    ts::WriteFile("/dev/.probe", std::string("not standard output"));
    ASSERT_EQ(rename("/dev/.probe", "/dev/stdout"), 0);
    struct stat st;
    EXPECT_TRUE(lstat("/dev/stdout", &st) == 0 && S_ISREG(st.st_mode));
    ASSERT_EQ(mount((dir / "m1").c_str(), (dir / "m2").c_str(), nullptr, MS_BIND, nullptr), 0);
    EXPECT_TRUE(fs::exists(dir / "m2" / "seen"));
  })) << ts::kNoPrivateDev;
  EXPECT_FALSE(ran) << "the part ran in a child, not in this process";
  EXPECT_EQ(LinkTarget("/dev/stdout"), stdoutLink);
  EXPECT_FALSE(fs::exists(dir / "m2" / "seen"));
}

/* A failure inside is a failure of the test. */
TEST(PrivateDev, AFailureInsideFailsTheTest) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can make a private /dev";
  ::testing::TestPartResultArray seen;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &seen);
    EXPECT_TRUE(ts::InPrivateMounts([] { ADD_FAILURE() << "a failure inside, as it should be"; }));
  }
  ASSERT_EQ(seen.size(), 1);
  EXPECT_TRUE(seen.GetTestPartResult(0).failed());
  EXPECT_NE(std::string(seen.GetTestPartResult(0).message()).find("private /dev"), std::string::npos);
}

}  // namespace privatedev_test
