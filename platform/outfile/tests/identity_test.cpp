/*
** Names by identity: a missing output is one with another when its
** folder is the same folder, however reached (a link, a second mount
** point of it); link chains are followed as far as the kernel follows
** them, no shorter and no further.
*/
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "outfile/ofkey.h"
#include "outfile/outfile.h"
#include "testsupport/outputs.h"
#include "testsupport/privatedev.h"
#include "testsupport/testsupport.h"

namespace identity_test {

namespace fs = std::filesystem;

namespace {

of_Key KeyOf(const fs::path &p) {
  of_Key k;
  EXPECT_TRUE(of_KeyOf(p.c_str(), &k)) << p << ": " << strerror(errno);
  return k;
}

std::string Slurp(const fs::path &p) {
  std::vector<uint8_t> b = ts::ReadFile(p);
  return std::string(b.begin(), b.end());
}

/* `dir`/l1 -> `first`, l2 -> l1, ..., l`n` -> l`n-1`; returns l`n`. */
fs::path Chain(const fs::path &dir, const std::string &first, int n) {
  fs::create_symlink(first, dir / "l1");
  for (int i = 2; i <= n; i++) fs::create_symlink("l" + std::to_string(i - 1), dir / ("l" + std::to_string(i)));
  return dir / ("l" + std::to_string(n));
}

}  // namespace

/* Equal keys exactly for one file: an existing one by any name, a
** missing one by its folder's identity and its last name. */
TEST(OutFileIdentity, KeysAreEqualExactlyForOneFile) {
  ts::TempDir dir;
  fs::create_directory(dir / "real");
  fs::create_directory_symlink("real", dir / "folder");
  ts::WriteFile(dir / "a", std::string("a"));
  fs::create_hard_link(dir / "a", dir / "hard");
  fs::create_symlink("a", dir / "toa");
  fs::create_symlink("real/x", dir / "tox");
  fs::create_symlink("tox", dir / "toxtwice");
  struct Case {
    fs::path a, b;
    bool same;
  };
  const Case cases[] = {
      {dir / "a", dir / "hard", true},
      {dir / "a", dir / "toa", true},
      {dir / "real/x", dir / "folder/x", true},
      {dir / "real/x", dir / "real/../real/./x", true},
      {dir / "real/x", dir / "toxtwice", true},
      {dir / "real/x", dir / "real/y", false},
      {dir / "real/x", dir / "x", false},
      {dir / "real/a", dir / "a", false},
      {dir / "no/such/x", dir / "no/such/../such/x", true},
      {dir / "no/such/x", dir / "no/such/y", false},
  };
  of_KeyHash hash;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.a.string() + " and " + c.b.string());
    EXPECT_EQ(KeyOf(c.a) == KeyOf(c.b), c.same);
    EXPECT_EQ(hash(KeyOf(c.a)) == hash(KeyOf(c.b)), c.same);
    /* Each set of keys hashes under a seed of its own: the names in them
    ** come from outside, and must not choose which keys fall together. */
    EXPECT_NE(of_KeyHash()(KeyOf(c.a)), of_KeyHash()(KeyOf(c.a)));
    EXPECT_EQ(of_SameOutput(c.a.c_str(), c.b.c_str()), c.same);
    EXPECT_EQ(of_SameOutput(c.b.c_str(), c.a.c_str()), c.same);
  }
  of_Key k;
  EXPECT_FALSE(of_KeyOf("", &k));
}

/* Two outputs in one folder reached through two mount points of it are
** one output, whether the file exists yet or not. */
TEST(OutFileIdentity, AFolderThroughTwoMountPointsIsOneFolder) {
  ts::TempDir dir;
  fs::create_directory(dir / "m1");
  fs::create_directory(dir / "m2");
  bool isolated = ts::InPrivateMounts([&] {
    ASSERT_EQ(mount((dir / "m1").c_str(), (dir / "m2").c_str(), nullptr, MS_BIND, nullptr), 0) << strerror(errno);
    fs::path one = dir / "m1/x.rgb", two = dir / "m2/x.rgb";
    EXPECT_TRUE(of_SameOutput(one.c_str(), two.c_str()));
    EXPECT_FALSE(of_SameOutput(one.c_str(), (dir / "m2/y.rgb").c_str()));
    ts::WriteFile(one, std::string("x"));
    EXPECT_TRUE(of_SameOutput(one.c_str(), two.c_str()));
  });
  if (!isolated) GTEST_SKIP() << ts::kNoPrivateDev;
}

/* The kernel follows 40 links in a path and refuses the 41st: an output
** through a chain of exactly 40 links is written, where the chain ends
** at a file and where it ends at nothing; through 41 it fails with
** ELOOP and nothing changes. */
TEST(OutFileIdentity, LinkChainsAreFollowedAsFarAsTheKernelFollowsThem) {
  for (int n : {40, 41}) {
    for (bool exists : {true, false}) {
      SCOPED_TRACE(std::to_string(n) + (exists ? " links to a file" : " links to nothing"));
      ts::TempDir dir;
      if (exists) ts::WriteFile(dir / "end", std::string("old"));
      fs::path name = Chain(dir.path(), "end", n);
      int fd = open(name.c_str(), O_RDONLY);
      int kernelErr = errno;
      if (fd >= 0) close(fd);
      bool kernelFollows = exists ? fd >= 0 : kernelErr == ENOENT;
      ASSERT_EQ(kernelFollows, n == 40) << strerror(kernelErr);
      std::vector<std::string> before = ts::EntryNames(dir.path());
      of_Key key;
      EXPECT_EQ(of_KeyOf(name.c_str(), &key), kernelFollows);
      if (kernelFollows) {
        EXPECT_TRUE(key == KeyOf(dir / "end"));
        EXPECT_TRUE(of_SameOutput(name.c_str(), (dir / "end").c_str()));
      }
      of_File f;
      int err = 0;
      bool opened = of_Open(&f, name.c_str(), &err);
      EXPECT_EQ(opened, kernelFollows) << strerror(err);
      if (!opened) {
        EXPECT_EQ(err, ELOOP) << strerror(err);
        EXPECT_EQ(ts::EntryNames(dir.path()), before);
        continue;
      }
      fputs("new", f.fp);
      ASSERT_TRUE(of_Commit(&f, &err)) << strerror(err);
      if (exists) {
        /* The chain stays; its end is replaced. */
        EXPECT_TRUE(fs::is_symlink(name));
        EXPECT_EQ(Slurp(dir / "end"), "new");
        EXPECT_EQ(ts::EntryNames(dir.path()), before);
      } else {
        /* A chain that ends at nothing is written through: its end is
        ** made, and the chain stays. */
        EXPECT_TRUE(fs::is_symlink(name));
        EXPECT_EQ(Slurp(dir / "end"), "new");
        before.push_back("end");
        std::sort(before.begin(), before.end());
        EXPECT_EQ(ts::EntryNames(dir.path()), before);
      }
    }
  }
}

}  // namespace identity_test
