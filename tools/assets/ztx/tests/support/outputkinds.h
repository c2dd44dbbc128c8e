/*
** What an asset tool does with each kind of output name: a file is
** replaced, a link keeps pointing where it pointed, a FIFO or a device
** is written in place, and a failed write (a link to /dev/full, to a
** standard output that is /dev/full) removes nothing and leaves no
** temporary file.  One table for every tool; the tool's test gives the
** command that writes the output name in a folder.
*/
#ifndef ZTX_TESTS_OUTPUTKINDS_H
#define ZTX_TESTS_OUTPUTKINDS_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/privatedev.h"
#include "testsupport/testsupport.h"

namespace okind {

namespace fs = std::filesystem;

/* Runs the tool in `dir` (its inputs written there first), writing the
** output name, with `redirect` added to the shell command; *status gets
** the exit status; returns what it printed. */
using RunFn = std::function<std::string(const fs::path &dir, const std::string &redirect, int *status)>;

inline std::string Text(const std::vector<uint8_t> &b) { return std::string(b.begin(), b.end()); }

/* The folder's entries that are none of `keep`: stray files. */
inline std::vector<std::string> Strays(const fs::path &dir, const std::vector<std::string> &keep) {
  std::vector<std::string> out;
  for (auto &e : fs::directory_iterator(dir)) {
    std::string n = e.path().filename().string();
    if (std::find(keep.begin(), keep.end(), n) == keep.end()) out.push_back(n);
  }
  return out;
}

/* Reads a FIFO while the tool runs: the reading end is opened before the
** tool starts, so the tool's open does not wait, and nothing waits for a
** writer that never comes. */
class FifoReader {
 public:
  explicit FifoReader(const fs::path &fifo) : fd_(open(fifo.c_str(), O_RDONLY | O_NONBLOCK)) {
    thread_ = std::thread([this] {
      char buf[65536];
      for (;;) {
        bool done = done_.load();
        ssize_t n = read(fd_, buf, sizeof buf);
        if (n > 0) got_.append(buf, (size_t)n);
        else if (done && n <= 0) break;
        else std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  /* Call once the tool has ended: the rest is read and returned. */
  std::string Finish() {
    done_ = true;
    thread_.join();
    close(fd_);
    return got_;
  }
  bool opened() const { return fd_ >= 0; }

 private:
  int fd_;
  std::atomic<bool> done_{false};
  std::string got_;
  std::thread thread_;
};

/* The whole table for the output name `out` of the tool `run` runs,
** whose failed write prints `failure`; `inputs` are the names the run
** writes in its folder. */
inline void CheckOutputKinds(const std::string &out, const std::vector<std::string> &inputs, const RunFn &run,
                             const std::string &failure) {
  std::vector<std::string> keep = inputs;
  keep.push_back(out);
  int status = -1;
  std::string expected;
  {
    ts::TempDir d;
    std::string said = run(d.path(), "", &status);
    ASSERT_EQ(status, 0) << said;
    expected = Text(ts::ReadFile(d / out));
    ASSERT_FALSE(expected.empty());
    ts::WriteFile(d / out, std::string("earlier"));
    said = run(d.path(), "", &status);
    EXPECT_EQ(status, 0) << said;
    EXPECT_TRUE(Text(ts::ReadFile(d / out)) == expected) << "a file is replaced whole";
  }
  {
    SCOPED_TRACE("a link to a file elsewhere");
    ts::TempDir d, other;
    ts::WriteFile(other / "target", std::string("earlier"));
    fs::create_symlink(other / "target", d / out);
    std::string said = run(d.path(), "", &status);
    EXPECT_EQ(status, 0) << said;
    EXPECT_TRUE(fs::is_symlink(d / out));
    EXPECT_TRUE(Text(ts::ReadFile(other / "target")) == expected) << "the target is replaced whole";
    EXPECT_EQ(Strays(other.path(), {"target"}), std::vector<std::string>{});
    EXPECT_EQ(Strays(d.path(), keep), std::vector<std::string>{});
  }
  {
    SCOPED_TRACE("a FIFO");
    ts::TempDir d;
    ASSERT_EQ(mkfifo((d / out).c_str(), 0600), 0);
    FifoReader reader(d / out);
    ASSERT_TRUE(reader.opened());
    std::string said = run(d.path(), "", &status);
    std::string got = reader.Finish();
    EXPECT_EQ(status, 0) << said;
    EXPECT_TRUE(got == expected) << got.size() << " bytes read, not the " << expected.size() << " of the file";
    EXPECT_TRUE(fs::is_fifo(d / out));
    EXPECT_EQ(Strays(d.path(), keep), std::vector<std::string>{});
  }
  struct Device {
    const char *what, *target, *redirect;
    bool fails;
  };
  const Device devices[] = {
    {"a link to /dev/null", "/dev/null", "", false},
    {"a link to /dev/full", "/dev/full", "", true},
    {"a link to standard output, which is /dev/full", "/dev/stdout", ">/dev/full", true},
  };
  /* A regressed tool could rename over the device or over /dev/stdout:
  ** only a /dev of the test's own may be at stake. */
  bool isolated = ts::WithPrivateDev([&] {
    for (const Device &dev : devices) {
      SCOPED_TRACE(dev.what);
      ts::TempDir d;
      fs::create_symlink(dev.target, d / out);
      std::string said = run(d.path(), dev.redirect, &status);
      EXPECT_EQ(status, dev.fails ? 1 : 0) << said;
      if (dev.fails && !*dev.redirect) {
        EXPECT_NE(said.find(failure), std::string::npos) << said;
      }
      EXPECT_TRUE(fs::is_symlink(d / out));
      EXPECT_EQ(fs::read_symlink(d / out), dev.target);
      EXPECT_EQ(Strays(d.path(), keep), std::vector<std::string>{});
    }
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_TRUE(fs::is_symlink("/dev/stdout"));
  });
  if (!isolated) GTEST_SKIP() << "the device cases: " << ts::kNoPrivateDev;
}

}  // namespace okind

#endif
