// Names a hostile page can give the file layer: FIFOs and devices, which
// must be refused before they are opened (a FIFO's open waits for a writer,
// a device may never end), and names whose case-insensitive look-up has
// two spellings at every step.
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "testsupport/testsupport.h"
#include "winhost/hostfile.h"

namespace hostfile_hostile_test {
namespace {

namespace fs = std::filesystem;

TEST(HostFileHostile, OnlyRegularFilesOpen) {
  ts::TempDir dir;
  std::string fifo = (dir / "pipe.tvk").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink(fifo, dir / "link.tvk");
  fs::create_symlink("/dev/zero", dir / "zero.tvk");
  ts::WriteFile(dir / "Real.tvk", std::string("page"));
  fs::create_symlink(dir / "Real.tvk", dir / "real-link.tvk");
  const struct {
    std::string name;
    bool opens;
  } cases[] = {
      {fifo, false},
      {(dir / "PIPE.TVK").string(), false},  // found without regard to case, still a FIFO
      {(dir / "link.tvk").string(), false},
      {"/dev/zero", false},
      {(dir / "zero.tvk").string(), false},
      {(dir / "real.tvk").string(), true},
      {(dir / "real-link.tvk").string(), true},
  };
  for (const auto &c : cases) {
    HostFile *f = HostFileOpen(c.name.c_str());
    EXPECT_EQ(f != nullptr, c.opens) << c.name;
    if (f) {
      EXPECT_EQ(HostFileSize(f), 4);
      HostFileClose(f);
    }
  }
}

// Every spelling of every step of these names reaches the same few
// folders: a folder and step that led nowhere once are not walked again.
// Only that step is given up there: "q" leads nowhere from p/ but is found
// in P/, and p/ reached again later still gives "g".
TEST(HostFileHostile, CaseVariantsAreTriedOncePerFolder) {
  ts::TempDir dir;
  fs::create_directories(dir / "x");
  fs::create_directories(dir / "X");
  fs::create_directories(dir / "links");
  fs::create_directory_symlink(".", dir / "links" / "a");
  fs::create_directory_symlink(".", dir / "links" / "A");
  ts::WriteFile(dir / "x" / "Found.tvk", std::string("page"));
  fs::create_directories(dir / "P" / "q");
  fs::create_directories(dir / "p");
  ts::WriteFile(dir / "p" / "g", std::string("page"));
  std::string pairs, chain;
  for (int i = 0; i < 32; i++) pairs += "x/../";
  for (int i = 0; i < 40; i++) chain += "a/";
  const std::string base = dir.path().string() + "/";
  const struct {
    std::string name;
    bool found;
  } cases[] = {
      {base + pairs + "none.tvk", false},
      {base + pairs + "X/found.tvk", true},
      {base + "links/" + chain + "none.tvk", false},
      {base + "links/" + chain + "../x/FOUND.TVK", true},
      {base + "p/q/../../p/g", true},
  };
  for (const auto &c : cases) {
    HostFile *f = HostFileOpen(c.name.c_str());
    EXPECT_EQ(f != nullptr, c.found) << c.name;
    HostFileClose(f);
  }
}

}  // namespace
}  // namespace hostfile_hostile_test
