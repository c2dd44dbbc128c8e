/*
 * Tests the host file layer and the host clock. A small file is read in pieces. Failures must
 * answer null, 0 or -1. Windows-style names with backslashes and any letter case must resolve to
 * an existing file. HostTimeMs must follow an injected clock until HostSetClock({}) restores the
 * wall clock.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "testsupport/testsupport.h"
#include "winhost/hostfile.h"

namespace file_test {

namespace {

namespace fs = std::filesystem;

// After a 3-byte read, HostFileSize must not move the position: Tell stays 3, a 16-byte read
// yields the remaining 7, and a further read yields 0.
TEST(HostFile, SizeLeavesThePositionAlone) {
  ts::TempDir dir;
  ts::WriteFile(dir / "f.bin", std::string("0123456789"));
  HostFile *f = HostFileOpen((dir / "f.bin").c_str());
  ASSERT_NE(f, nullptr);
  char buf[16] = {};
  EXPECT_EQ(HostFileRead(f, buf, 3), 3u);
  EXPECT_EQ(HostFileSize(f), 10);
  EXPECT_EQ(HostFileTell(f), 3);
  EXPECT_EQ(HostFileRead(f, buf, 16), 7u);
  EXPECT_EQ(std::string(buf, 7), "3456789");
  EXPECT_EQ(HostFileRead(f, buf, 16), 0u);
  EXPECT_EQ(HostFileTell(f), 10);
  HostFileClose(f);
}

TEST(HostFile, FailuresAnswerNullOrNothing) {
  ts::TempDir dir;
  EXPECT_EQ(HostFileOpen((dir / "missing").c_str()), nullptr);
  // An existing folder must also yield null.
  EXPECT_EQ(HostFileOpen(dir.path().c_str()), nullptr);  // a folder is no file
  EXPECT_EQ(HostFileOpen(""), nullptr);
  EXPECT_EQ(HostFileOpen(nullptr), nullptr);
  char b[4];
  EXPECT_EQ(HostFileRead(nullptr, b, 4), 0u);
  EXPECT_EQ(HostFileSize(nullptr), -1);
  EXPECT_EQ(HostFileTell(nullptr), -1);
  // Closing null must simply return.
  HostFileClose(nullptr);
}

TEST(HostFile, WindowsNamesFallBackToSlashesAndAnyCase) {
  ts::TempDir dir;
  fs::create_directories(dir / "Pages" / "Sub");
  ts::WriteFile(dir / "Pages" / "Sub" / "Menu.TVK", std::string("page"));
  // A lower-case "pages" holding only "x" must not end the case-insensitive search before
  // Pages/Sub is found.
  fs::create_directories(dir / "pages" / "x");  // same letters, other case, elsewhere
  const std::string base = dir.path().string();
  struct {
    std::string name;
    bool found;
  } cases[] = {
      {base + "/Pages/Sub/Menu.TVK", true},
      {base + "\\Pages\\Sub\\Menu.TVK", true},
      {base + "/PAGES\\sub\\menu.tvk", true},
      {base + "/pages/sub/menu.tvk", true},   // "pages" exists but holds no "sub"
      {base + "/Pages/Sub/Menu.tvk/", false},  // not a folder
      {base + "/Pages/Sub/Other.tvk", false},
  };
  for (auto &c : cases) {
    HostFile *f = HostFileOpen(c.name.c_str());
    EXPECT_EQ(f != nullptr, c.found) << c.name;
    if (f) {
      EXPECT_EQ(HostFileSize(f), 4);
      HostFileClose(f);
    }
  }
  // The backslash name is relative, so it resolves against the current folder. That folder is
  // restored before the checks and before dir is removed.
  fs::path saved = fs::current_path();
  fs::current_path(dir.path());
  HostFile *f = HostFileOpen("PAGES\\SUB\\MENU.TVK");
  fs::current_path(saved);
  EXPECT_NE(f, nullptr);
  HostFileClose(f);
}

TEST(HostClock, FollowsTheInjectedClock) {
  uint32_t now = 5;
  // The lambda captures now by reference, so each later change is seen. 0xFFFFFFFF shows the full
  // 32-bit value passing through unchanged.
  HostSetClock([&] { return now; });
  EXPECT_EQ(HostTimeMs(), 5u);
  now = 0xFFFFFFFFu;
  EXPECT_EQ(HostTimeMs(), 0xFFFFFFFFu);
  HostSetClock({});
  uint32_t a = HostTimeMs(), b = HostTimeMs();
  EXPECT_LE(a, b);  // the wall clock never runs backwards
}

}  // namespace

}  // namespace file_test
