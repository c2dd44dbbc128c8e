// One build's outputs go together: the data file, its log and the
// generated files are made, replaced and removed in the one folder the
// build holds from its start, and the boxes name them where they are.
// The output folder out/ is renamed out-old/ as the progress dialog first
// shows (the data file and its log are open by then), and the old name
// gets a new empty folder, nothing, or a link to another folder.  Then a
// build completes (all six outputs new in out-old/), is cancelled or has
// its data file pass the size limit (the earlier data file and generated
// files stay together in out-old/ with this build's log), or has its log
// and include files pass the limit (the earlier ones are removed from
// out-old/, beside the new data file).  Nothing is made at the old name.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "appfixture.h"
#include "mfc/dialog.h"
#include "sectorpack/datafile.h"
#include "sectorpack/dialogs.h"
#include "sectorpack/resources.h"
#include "testsupport/child.h"
#include "testsupport/outputs.h"

namespace buildfolder_test {
namespace {

namespace fs = std::filesystem;
using sptest::AppFixture;

const char *const kSix[] = {"E-dat.c", "E-dat.h", "E-dat.i", "E-dat.s", "E.DAT", "E.DAT.log"};
const char *const kDescribing[] = {"E-dat.c", "E-dat.s", "E-dat.h", "E-dat.i"};

/* What is put at the old name of the renamed folder. */
enum class At { kNewFolder, kNothing, kLink };
/* How the build ends: it completes; it is cancelled; its data file passes
** the file size limit; its data file is written and its log and include
** files pass the limit (a list of 99 empty files, the limit 8 KiB). */
enum class End { kDone, kCancel, kLimit, kDescribingLimit };

/* The descriptors open in this process, each with what it leads to. */
std::vector<std::string> OpenDescriptors() {
  std::vector<std::string> fds;
  for (const fs::directory_entry &e : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    fds.push_back(e.path().filename().string() + " " + fs::read_symlink(e.path(), ec).string());
  }
  std::sort(fds.begin(), fds.end());
  return fds;
}

std::string Text(const fs::path &p) {
  std::vector<uint8_t> b = ts::ReadFile(p);
  return std::string(b.begin(), b.end());
}

class SpBuildFolder : public AppFixture {
 protected:
  void SetUp() override { ASSERT_TRUE(Start()); }

  /* An earlier build's six outputs in out/, each saying what it is, a
  ** source of 2 MiB (past a limit of 1 MiB) and 99 empty ones. */
  void Ready() {
    fs::create_directories(tmp_ / "out");
    fs::create_directories(tmp_ / "other");
    for (const char *n : kSix) ts::WriteFile(tmp_ / "out" / n, "earlier " + std::string(n));
    ts::WriteFile(tmp_ / "big.bin", "");
    fs::resize_file(tmp_ / "big.bin", 2 << 20);
    fs::create_directories(tmp_ / "in");
    for (int i = 0; i < 99; i++) ts::WriteFile(tmp_ / "in" / ("f" + std::to_string(i) + ".bin"), std::string());
  }

  /* Runs the build of out/E.DAT with every output ticked, in a forked
  ** copy of this program (under a file size limit of 1 MiB with SIGXFSZ
  ** ignored, for kLimit); out/ is renamed out-old/ as the progress dialog
  ** first shows, with `at` put at the old name.  Answers the boxes,
  ** separated by '\x1e'. */
  std::string Build(At at, End end) {
    std::string said;
    int status = 0;
    bool forked = ts::ForkAndRead(
        [&](int fd) {
          if (end == End::kLimit || end == End::kDescribingLimit) {
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit r;
            getrlimit(RLIMIT_FSIZE, &r);
            r.rlim_cur = end == End::kLimit ? 1 << 20 : 8192;
            setrlimit(RLIMIT_FSIZE, &r);
          }
          std::string all;
          if (Start()) all = Run(at, end);
          ssize_t n = write(fd, all.data(), all.size());
          _exit(n == (ssize_t)all.size() ? 0 : 1);
        },
        &said, &status);
    EXPECT_TRUE(forked);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    return said;
  }

 private:
  std::string Run(At at, End end) {
    using D = sp::CExportOptionsDlg;
    if (end == End::kDescribingLimit) {
      for (int i = 0; i < 99; i++) Doc()->List().AddEntry(Path("in/f" + std::to_string(i) + ".bin"), 0, 0, 0);
    } else {
      Doc()->List().AddEntry(Path("big.bin"), 1, 0, 2 << 20);
    }
    Doc()->output_path = Path("out/E.DAT");
    Doc()->home_dir = Path("");
    for (const char *k : {"Create C Source File", "Create S Source File", "Create H Include File",
                          "Create I Include File"})
      profile_.WriteInt(sp::kPrefsSection, k, 1);
    profile_.WriteInt(sp::kPrefsSection, "StopOnErrors", 1);
    View()->seconds_clock = [] { return int64_t{0}; };
    if (end == End::kCancel) backend_.AnswerBoxes({wnd::BoxAnswer::Yes});
    bool renamed = false;
    mfc::ScopedDialogScript script(
        [](mfc::Dialog &d) {
          if (d.ResourceId() != 135) return;
          d.Click(D::kWriteData);
          d.Click(D::kWithDirectory);
          d.Click(mfc::IDOK);
        },
        [&](mfc::Dialog &d) {
          if (renamed || d.ResourceId() != 138) return;
          renamed = true;
          fs::rename(tmp_ / "out", tmp_ / "out-old");
          if (at == At::kNewFolder) fs::create_directory(tmp_ / "out");
          if (at == At::kLink) fs::create_directory_symlink(tmp_ / "other", tmp_ / "out");
          if (end == End::kCancel) d.Click(sp::CProgressDlg::kCancel);
        });
    backend_.ClearBoxes();
    /* The folder held for the command is let go with it, whatever the
    ** end: a program left open for many builds keeps no descriptor. */
    const std::vector<std::string> fds = OpenDescriptors();
    View()->OnCreateDataFile();
    std::string all = renamed ? "" : "(never renamed)\x1e";
    if (OpenDescriptors() != fds) all += "(a descriptor kept)\x1e";
    for (const std::string &b : BoxTexts()) all += b + '\x1e';
    return all;
  }
};

TEST_F(SpBuildFolder, ARenamedFolderTakesEveryOutputOfTheBuildAndTheBoxesNameThemThere) {
  const std::string limit_line =
      "The file reached the size limit for files this program writes (ulimit -f); the disk may have room.";
  const struct {
    const char *what;
    At at;
    End end;
  } cases[] = {
      {"a new folder at the old name", At::kNewFolder, End::kDone},
      {"nothing at the old name", At::kNothing, End::kDone},
      {"a link to another folder at the old name", At::kLink, End::kDone},
      {"cancelled, a new folder at the old name", At::kNewFolder, End::kCancel},
      {"cancelled, nothing at the old name", At::kNothing, End::kCancel},
      {"cancelled, a link at the old name", At::kLink, End::kCancel},
      {"past the size limit, a new folder at the old name", At::kNewFolder, End::kLimit},
      {"past the size limit, nothing at the old name", At::kNothing, End::kLimit},
      {"past the size limit, a link at the old name", At::kLink, End::kLimit},
      {"log and include files past the limit, a new folder at the old name", At::kNewFolder, End::kDescribingLimit},
      {"log and include files past the limit, nothing at the old name", At::kNothing, End::kDescribingLimit},
      {"log and include files past the limit, a link at the old name", At::kLink, End::kDescribingLimit},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    for (const char *d : {"out", "out-old", "other"}) fs::remove_all(tmp_ / d);
    Ready();
    std::string said = Build(c.at, c.end);
    const std::string old = fs::canonical(tmp_ / "out-old").string() + "/";
    /* The boxes. */
    std::string not_written = "The data file was not written:\n\n" + old +
                              "E.DAT\n\nA data file already there is left as it was.\n\nThe files that describe it "
                              "were not written either; those already there are left as they were:\n";
    for (const char *n : kDescribing) not_written += "\n" + old + n;
    const std::string see_log = "Errors occurred during data file creation!\n\nSee logfile for more information:\n\n        " +
                                old + "E.DAT.log\n\nTime Elapsed: 00:00:00 seconds\x1e";
    std::string want = "Data file successfully created!\n\nTime Elapsed: 00:00:00 seconds\x1e";
    if (c.end == End::kCancel) want = "Cancel Data File Creation?\x1e" + not_written + "\x1e" + see_log;
    if (c.end == End::kLimit)
      want = "There was an error writing the data file:\n\n" + old + "E.DAT\n\nError 13: The disk is full.\n" +
             limit_line + "\n\x1e" + not_written + "\x1e" + see_log;
    if (c.end == End::kDescribingLimit) {
      want.clear();
      for (const char *n : {"E.DAT.log", "E-dat.h", "E-dat.i"})
        want += std::string(n == std::string("E.DAT.log") ? "Error writing the log file\n" : "Error writing output file\n") +
                old + n + "\n\nError: The disk is full.\n" + limit_line + "\x1e";
      want += "Errors occurred during data file creation!\n\nThe data file was written, but not these files that go "
              "with it; none of an earlier build is left in their place:\n\n        " +
              old + "E.DAT.log\n        " + old + "E-dat.h\n        " + old + "E-dat.i\n\nTime Elapsed: 00:00:00 seconds\x1e";
    }
    EXPECT_EQ(said, want);
    /* The outputs together in the renamed folder: all six of this build;
    ** the earlier build's with this build's log; or this build's data
    ** file and the generated files that fit, the earlier ones that did not
    ** removed. */
    std::vector<std::string> left(std::begin(kSix), std::end(kSix));
    if (c.end == End::kDescribingLimit) left = {"E-dat.c", "E-dat.s", "E.DAT"};
    EXPECT_EQ(ts::EntryNames(tmp_ / "out-old"), left);
    for (const std::string &n : left) {
      bool earlier = Text(tmp_ / "out-old" / n) == "earlier " + n;
      EXPECT_EQ(earlier, (c.end == End::kCancel || c.end == End::kLimit) && n != "E.DAT.log") << n;
    }
    std::string log = Text(tmp_ / "out-old" / "E.DAT.log");
    if (c.end != End::kDescribingLimit) {
      EXPECT_EQ(log.rfind("Total file size of data file = 2097152\r\n", 0), 0u) << log;
    }
    if (c.end == End::kDone) { EXPECT_EQ(fs::file_size(tmp_ / "out-old" / "E.DAT"), (2u << 20) + 2048u); }
    if (c.end == End::kCancel) { EXPECT_NE(log.find("User Selected CANCEL"), std::string::npos) << log; }
    /* Nothing at the old name. */
    if (c.at == At::kNewFolder) { EXPECT_EQ(ts::EntryNames(tmp_ / "out"), std::vector<std::string>{}); }
    if (c.at == At::kNothing) { EXPECT_FALSE(fs::exists(fs::symlink_status(tmp_ / "out"))); }
    if (c.at == At::kLink) { EXPECT_TRUE(fs::is_symlink(tmp_ / "out")); }
    EXPECT_EQ(ts::EntryNames(tmp_ / "other"), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace buildfolder_test
