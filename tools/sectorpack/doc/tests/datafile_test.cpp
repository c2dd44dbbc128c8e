#include "sectorpack/datafile.h"

#include <climits>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "mfc/dialog.h"
#include "platform/byteorder.h"
#include "sectorpack/gensource.h"
#include "spfixture.h"
#include "testsupport/asuser.h"
#include "testsupport/child.h"
#include "testsupport/outputs.h"
#include "testsupport/privatedev.h"

namespace datafile_test {

namespace {

using sptest::AppFixture;
using sptest::Pattern;

std::vector<uint8_t> Slice(const std::vector<uint8_t> &v, size_t at, size_t n) {
  return std::vector<uint8_t>(v.begin() + (long)at, v.begin() + (long)(at + n));
}

bool AllZero(const std::vector<uint8_t> &v, size_t from, size_t to) {
  for (size_t i = from; i < to; i++)
    if (v[i] != 0) return false;
  return true;
}

std::string LogText(const ts::TempDir &t, const std::string &name) {
  auto b = ts::ReadFile(t / name);
  return std::string(b.begin(), b.end());
}

class SpDataFile : public AppFixture {
 protected:
  /* The list of the worked example: 100 bytes unaligned, 3000 aligned. */
  void TwoFiles() {
    a_ = Pattern(100, 1);
    b_ = Pattern(3000, 2);
    ts::WriteFile(tmp_ / "a.bin", a_);
    ts::WriteFile(tmp_ / "b.bin", b_);
    list_.AddEntry(Path("a.bin"), 0, 0, 100);
    list_.AddEntry(Path("b.bin"), 1, 0, 3000);
  }

  sp::CFileList list_;
  std::vector<uint8_t> a_, b_;
};

TEST_F(SpDataFile, DirectoryAndTwoEntries) {
  TwoFiles();
  ASSERT_EQ(sp::WriteDataFile(list_, Path("out.dat"), 2048, true, true), 1);
  auto f = ts::ReadFile(tmp_ / "out.dat");
  ASSERT_EQ(f.size(), 8192u);
  /* block, block count (directory rule), size, offset in block, byte offset, 3 x 0 */
  const int32_t dir[16] = {1, 1, 100, 0, 2048, 0, 0, 0, 2, 2, 3000, 0, 4096, 0, 0, 0};
  for (int i = 0; i < 16; i++) EXPECT_EQ((int32_t)bo_get_le32(&f[4 * (size_t)i]), dir[i]) << i;
  for (size_t i = 64; i < 80; i++) EXPECT_EQ(f[i], 0xFF) << i;
  EXPECT_TRUE(AllZero(f, 80, 2048));
  EXPECT_EQ(Slice(f, 2048, 100), a_);
  EXPECT_TRUE(AllZero(f, 2148, 4096));
  EXPECT_EQ(Slice(f, 4096, 3000), b_);
  EXPECT_TRUE(AllZero(f, 7096, 8192));
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(SpDataFile, LogLinesEndWithCrLf) {
  TwoFiles();
  ASSERT_EQ(sp::WriteDataFile(list_, Path("out.dat"), 2048, true, true), 1);
  std::string want =
      "Total file size of data file = 5048\r\n"
      "Directory size = 96 bytes\r\n"
      "Current file offset = 80 (0x00000050) bytes\r\n"
      "\r\n"
      "Copying 2 files (list size = 1000)\r\n"
      "Copying file #1, " + Path("a.bin") + ", size = 100 bytes\r\n"
      "Current file offset = 2048 (0x00000800) bytes\r\n"
      "Copying file #2, " + Path("b.bin") + ", size = 3000 bytes\r\n"
      "Current file offset = 4096 (0x00001000) bytes\r\n"
      "Padding End of data file...\r\n"
      "Current file offset = 7096 (0x00001bb8) bytes\r\n"
      "Closing data file...\r\n"
      "Current file offset = 8192 (0x00002000) bytes\r\n";
  EXPECT_EQ(LogText(tmp_, "out.dat.log"), want);
}

TEST_F(SpDataFile, LongDirectorySpansSeveralBuffers) {
  ts::WriteFile(tmp_ / "z", std::string());
  for (int i = 0; i < 600; i++) list_.AddEntry(Path("z"), i % 2, 0, 0);
  ASSERT_EQ(sp::WriteDataFile(list_, Path("out.dat"), 2048, true, true), 1);
  auto f = ts::ReadFile(tmp_ / "out.dat");
  ASSERT_EQ(f.size(), 20480u); /* D = 601 * 32 rounded up to 2048 */
  for (size_t i = 0; i < 600; i++) {
    const uint8_t *e = &f[32 * i];
    ASSERT_EQ(bo_get_le32(e), 10u) << i;       /* block */
    ASSERT_EQ(bo_get_le32(e + 4), 1u) << i;    /* directory rule: 1 for size 0 */
    ASSERT_EQ(bo_get_le32(e + 8), 0u) << i;
    ASSERT_EQ(bo_get_le32(e + 16), 20480u) << i;
  }
  for (size_t i = 19200; i < 19216; i++) EXPECT_EQ(f[i], 0xFF);
  EXPECT_TRUE(AllZero(f, 19216, 20480));
}

TEST_F(SpDataFile, WithoutDirectory) {
  TwoFiles();
  ASSERT_EQ(sp::WriteDataFile(list_, Path("out.dat"), 2048, false, true), 1);
  auto f = ts::ReadFile(tmp_ / "out.dat");
  ASSERT_EQ(f.size(), 6144u);
  EXPECT_EQ(Slice(f, 0, 100), a_);
  EXPECT_TRUE(AllZero(f, 100, 2048));
  EXPECT_EQ(Slice(f, 2048, 3000), b_);
  EXPECT_TRUE(AllZero(f, 5048, 6144));
  std::string log = LogText(tmp_, "out.dat.log");
  EXPECT_EQ(log.find("Directory size"), std::string::npos);
  EXPECT_EQ(log.rfind("Total file size of data file = 5048\r\nCurrent file offset = 0 (0x00000000) bytes\r\n", 0), 0u);
}

TEST_F(SpDataFile, AlignedStartOnABoundaryGetsNoFill) {
  auto x = Pattern(2048, 3), y = Pattern(10, 4);
  ts::WriteFile(tmp_ / "x", x);
  ts::WriteFile(tmp_ / "y", y);
  list_.AddEntry(Path("x"), 1, 0, 2048);
  list_.AddEntry(Path("y"), 1, 0, 10);
  ASSERT_EQ(sp::WriteDataFile(list_, Path("out.dat"), 512, false, true), 1);
  auto f = ts::ReadFile(tmp_ / "out.dat");
  ASSERT_EQ(f.size(), 2560u);
  EXPECT_EQ(Slice(f, 0, 2048), x);
  EXPECT_EQ(Slice(f, 2048, 10), y);
}

TEST_F(SpDataFile, EmptyList) {
  ASSERT_EQ(sp::WriteDataFile(list_, Path("d.dat"), 2048, true, true), 1);
  auto f = ts::ReadFile(tmp_ / "d.dat");
  ASSERT_EQ(f.size(), 2048u);
  for (size_t i = 0; i < 16; i++) EXPECT_EQ(f[i], 0xFF);
  EXPECT_TRUE(AllZero(f, 16, 2048));
  ASSERT_EQ(sp::WriteDataFile(list_, Path("n.dat"), 2048, false, true), 1);
  EXPECT_TRUE(ts::ReadFile(tmp_ / "n.dat").empty());
}

TEST_F(SpDataFile, UnopenableSourceGivesZerosAndAWarningPerChunk) {
  ts::WriteFile(tmp_ / "after", Pattern(5, 9));
  list_.AddEntry(Path("missing"), 0, 0, 40000); /* chunks of 16384, 16384, 7232 */
  list_.AddEntry(Path("after"), 0, 0, 5);
  ASSERT_EQ(sp::WriteDataFile(list_, Path("out.dat"), 2048, false, false), 1);
  auto f = ts::ReadFile(tmp_ / "out.dat");
  ASSERT_EQ(f.size(), 40960u);
  EXPECT_TRUE(AllZero(f, 0, 40000));
  EXPECT_EQ(Slice(f, 40000, 5), Pattern(5, 9));
  std::string warning = "error 2 opening source file: " + Path("missing") +
                        "WARNING: The data file creation has not been aborted.  This "
                        "portion of the file will contain zeroes!";
  std::string log = LogText(tmp_, "out.dat.log");
  std::string opening = "There was an error opening a source file:\r\n\r\n" + Path("missing") +
                        "\r\n\r\nError: The file could not be located.";
  EXPECT_NE(log.find(opening + warning + warning + warning + "Copying file #2"), std::string::npos) << log;
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(SpDataFile, StopOnErrorsEndsAtTheFirstError) {
  TwoFiles();
  list_.InsertAt(1, [&] {
    sp::CFileEntry e;
    e.Set(Path("missing"), 0, 0, 10);
    return e;
  }());
  ASSERT_EQ(sp::WriteDataFile(list_, Path("out.dat"), 2048, false, true), 0);
  auto boxes = BoxTexts();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "There was an error opening a source file:\n\n" + Path("missing") +
                          "\n\nError: The file could not be located.");
  /* A stopped build leaves no data file and no temporary beside it; the
  ** log stays. */
  EXPECT_FALSE(std::filesystem::exists(tmp_ / "out.dat"));
  EXPECT_TRUE(std::filesystem::exists(tmp_ / "out.dat.log"));
  for (const auto &f : std::filesystem::directory_iterator(tmp_.path()))
    EXPECT_EQ(f.path().filename().string().rfind(".out.dat", 0), std::string::npos) << f.path();
  /* An earlier data file stays as it was. */
  ts::WriteFile(tmp_ / "out.dat", std::string("earlier"));
  ASSERT_EQ(sp::WriteDataFile(list_, Path("out.dat"), 2048, false, true), 0);
  EXPECT_EQ(ts::ReadFile(tmp_ / "out.dat"), std::vector<uint8_t>({'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
  /* With stop on errors off the build completes: the whole file, zeros
  ** where the missing entry goes, replaces the earlier one. */
  ASSERT_EQ(sp::WriteDataFile(list_, Path("out.dat"), 2048, false, false), 1);
  auto f = ts::ReadFile(tmp_ / "out.dat");
  ASSERT_EQ(f.size(), 6144u);
  EXPECT_EQ(Slice(f, 0, 100), a_);
  EXPECT_TRUE(AllZero(f, 100, 2048));
  EXPECT_EQ(Slice(f, 2048, 3000), b_);
  struct stat sb;
  ASSERT_EQ(::stat(Path("out.dat").c_str(), &sb), 0);
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(sb.st_mode & 0777, 0666 & ~mask);
}

// A source that has become a named pipe since it was listed is an error
// of its entry, as a missing one is: its open never waits for a writer.
// With stop on errors the build ends at once with a box that says what the
// name is; without, the entry's bytes are zeros and the build completes.
// Each build runs in a copy of the test that an alarm ends, so a build
// that waits fails the test instead of hanging it.
TEST_F(SpDataFile, ASourceThatIsANamedPipeIsAnErrorOfItsEntry) {
  TwoFiles();
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  sp::CFileEntry e;
  e.Set(Path("pipe"), 0, 0, 10);
  list_.InsertAt(1, e);
  const std::string box = "There was an error opening a source file:\n\n" + Path("pipe") +
                          "\n\nThis is a named pipe (FIFO), not a file: sources are read from files only."
                          "\n\nError: The file could not be accessed.";
  for (bool stop : {true, false}) {
    SCOPED_TRACE(stop ? "stop on errors" : "go on");
    std::string said;
    bool alarmed = false;
    ASSERT_TRUE(ts::ForkWithAlarm(
        20,
        [&] {
          std::string out = std::to_string(sp::WriteDataFile(list_, Path("out.dat"), 2048, false, stop));
          for (const std::string &b : BoxTexts()) out += "\x1e" + b;
          return out;
        },
        &said, &alarmed));
    ASSERT_FALSE(alarmed) << "the build waited on the pipe";
    EXPECT_EQ(said, stop ? "0\x1e" + box : "1");
  }
  auto f = ts::ReadFile(tmp_ / "out.dat");
  ASSERT_EQ(f.size(), 6144u);
  EXPECT_EQ(Slice(f, 0, 100), a_);
  EXPECT_TRUE(AllZero(f, 100, 2048));
  EXPECT_EQ(Slice(f, 2048, 3000), b_);
  EXPECT_NE(LogText(tmp_, "out.dat.log").find("This is a named pipe (FIFO)"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_fifo(tmp_ / "pipe"));
}

// The data file and its log are made, and an earlier log removed, in the
// folder held for the build, whatever the name leads to when they are
// opened: out/ renamed out-old/ once the folder is held, with a new out/
// holding another's files of the same names.  The log passes the size
// limit, so the earlier log beside the new data file goes; the files in
// the new out/ stay as they were.
TEST_F(SpDataFile, TheOutputsAndTheEarlierLogAreInTheFolderHeldForTheBuild) {
  namespace fs = std::filesystem;
  fs::create_directories(tmp_ / "in");
  for (int i = 0; i < 99; i++) {
    ts::WriteFile(tmp_ / "in" / ("f" + std::to_string(i)), std::string());
    list_.AddEntry(Path("in/f" + std::to_string(i)), 0, 0, 0);
  }
  fs::create_directories(tmp_ / "out");
  ts::WriteFile(tmp_ / "out" / "E.DAT.log", std::string("earlier log"));
  const std::string out = Path("out/E.DAT");
  sp::BuildFolder folder(out);
  fs::rename(tmp_ / "out", tmp_ / "out-old");
  fs::create_directories(tmp_ / "out");
  for (const char *n : {"E.DAT", "E.DAT.log"}) ts::WriteFile(tmp_ / "out" / n, std::string("another's"));
  sp::BuildReport report;
  {
    ts::FileSizeLimit limit(8192);
    EXPECT_EQ(sp::WriteDataFile(folder, list_, out, 2048, true, true, &report), 1);
  }
  EXPECT_FALSE(report.log_written);
  EXPECT_FALSE(report.earlier_log_left);
  EXPECT_EQ(ts::EntryNames(tmp_ / "out-old"), std::vector<std::string>{"E.DAT"});
  EXPECT_EQ(ts::ReadFile(tmp_ / "out-old" / "E.DAT").size(), 4096u);
  for (const char *n : {"E.DAT", "E.DAT.log"}) EXPECT_EQ(LogText(tmp_, std::string("out/") + n), "another's") << n;
  EXPECT_EQ(ts::EntryNames(tmp_ / "out"), (std::vector<std::string>{"E.DAT", "E.DAT.log"}));
}

// A build's outputs are reached in its held folder through the folder's
// open-file entry, which needs /proc.  Where /proc is not mounted (a
// chroot, a container), no folder is held and each output is made by its
// name as before: the build completes with its data file, log and
// generated files, and no box.  Run in a mount namespace of its own with
// an empty tmpfs over /proc, which no other process sees.
TEST_F(SpDataFile, WithoutProcTheOutputsAreMadeByTheirNames) {
  TwoFiles();
  std::filesystem::create_directories(tmp_ / "out");
  const std::string out = Path("out/E.DAT");
  bool isolated = ts::InPrivateMounts([&] {
    ASSERT_EQ(mount("no-proc", "/proc", "tmpfs", MS_NOSUID, "mode=0755,size=1m"), 0);
    ASSERT_FALSE(std::filesystem::exists("/proc/self"));
    sp::BuildFolder folder(out);
    EXPECT_EQ(sp::WriteDataFile(folder, list_, out, 2048, true, true), 1);
    EXPECT_EQ(sp::WriteDirectorySource(folder, list_, out, 2048, false), 1);
    EXPECT_EQ(sp::WriteIncludeFile(folder, list_, out, Path(""), 2048, true, 8), 1);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
    EXPECT_EQ(ts::EntryNames(tmp_ / "out"), (std::vector<std::string>{"E-dat.c", "E-dat.i", "E.DAT", "E.DAT.log"}));
    EXPECT_EQ(ts::ReadFile(tmp_ / "out" / "E.DAT").size(), 8192u);
  });
  if (!isolated) GTEST_SKIP() << ts::kNoPrivateDev;
}

// A relative entry name is looked for from the working folder, not from
// the list's home folder: the box names the Linux path tried there, as it
// does for a Windows name, once for a name with '/' and with '\\' alike.
TEST_F(SpDataFile, ARelativeNameIsNamedWithTheWorkingFolder) {
  const std::string here = std::filesystem::current_path().string();
  for (const char *name : {"src/big1.bin", "src\\big1.bin"}) {
    SCOPED_TRACE(name);
    sp::CFileList list;
    list.AddEntry(name, 0, 0, 10);
    backend_.ClearBoxes();
    ASSERT_EQ(sp::WriteDataFile(list, Path("out.dat"), 2048, false, true), 0);
    ASSERT_FALSE(BoxTexts().empty());
    EXPECT_EQ(BoxTexts()[0], "There was an error opening a source file:\n\n" + std::string(name) + "\n(Linux path: " +
                                 here + "/src/big1.bin)\n\nError: The file could not be located.");
  }
}

TEST_F(SpDataFile, UnopenableFilesNameTheLinuxPathTried) {
  /* Stored Windows names map through drive C; the messages give both. */
  list_.AddEntry("C:\\DATA\\MISSING.BIN", 0, 0, 10);
  ASSERT_EQ(sp::WriteDataFile(list_, "C:\\OUT.DAT", 2048, false, true), 0);
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_EQ(BoxTexts()[0], "There was an error opening a source file:\n\nC:\\DATA\\MISSING.BIN\n"
                           "(Linux path: " + Path("DATA/MISSING.BIN") +
                           ")\n\nError: The file could not be located.");
  backend_.ClearBoxes();
  ASSERT_EQ(sp::WriteDataFile(list_, "C:\\NO\\OUT.DAT", 2048, false, false), 0);
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_NE(BoxTexts()[0].find("C:\\NO\\OUT.DAT\n(Linux path: " + Path("NO/OUT.DAT") + ")"),
            std::string::npos)
      << BoxTexts()[0];
}

TEST_F(SpDataFile, ShortSourceIsZeroFilledAndReportedWithTheRealCount) {
  ts::WriteFile(tmp_ / "first", Pattern(16384, 5)); /* fills the buffer with nonzero bytes */
  ts::WriteFile(tmp_ / "short", Pattern(1000, 6));
  ts::WriteFile(tmp_ / "grown", Pattern(900, 7));
  list_.AddEntry(Path("first"), 0, 0, 16384);
  list_.AddEntry(Path("short"), 0, 0, 3000);
  list_.AddEntry(Path("grown"), 0, 0, 500); /* only the recorded size is copied */
  ASSERT_EQ(sp::WriteDataFile(list_, Path("out.dat"), 2048, false, false), 1);
  auto f = ts::ReadFile(tmp_ / "out.dat");
  ASSERT_EQ(f.size(), 20480u);
  EXPECT_EQ(Slice(f, 16384, 1000), Pattern(1000, 6));
  EXPECT_TRUE(AllZero(f, 17384, 19384));
  EXPECT_EQ(Slice(f, 19384, 500), Slice(Pattern(900, 7), 0, 500));
  EXPECT_TRUE(AllZero(f, 19884, 20480));
  std::string log = LogText(tmp_, "out.dat.log");
  EXPECT_NE(log.find("End of source file reached prematurely:\r\n\r\n" + Path("short") +
                     "\r\n\r\nRead 1000 bytes, expected 3000.\r\n"),
            std::string::npos)
      << log;

  backend_.ClearBoxes();
  ASSERT_EQ(sp::WriteDataFile(list_, Path("out2.dat"), 2048, false, true), 0);
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_EQ(BoxTexts()[0], "End of source file reached prematurely:\n\n" + Path("short") +
                               "\n\nRead 1000 bytes, expected 3000.\n");
}

TEST_F(SpDataFile, ShortSourceReportsEachChunkItCannotFill) {
  auto part = Pattern(20000, 8);
  ts::WriteFile(tmp_ / "part", part);
  list_.AddEntry(Path("part"), 0, 0, 40000); /* chunks 16384, 16384, 7232 */
  ASSERT_EQ(sp::WriteDataFile(list_, Path("out.dat"), 2048, false, false), 1);
  auto f = ts::ReadFile(tmp_ / "out.dat");
  ASSERT_EQ(f.size(), 40960u);
  EXPECT_EQ(Slice(f, 0, 20000), part);
  EXPECT_TRUE(AllZero(f, 20000, 40960));
  std::string head = "End of source file reached prematurely:\r\n\r\n" + Path("part") + "\r\n\r\n";
  std::string log = LogText(tmp_, "out.dat.log");
  EXPECT_NE(log.find(head + "Read 3616 bytes, expected 16384.\r\n" + head + "Read 0 bytes, expected 7232.\r\n"
                     "Padding End of data file...\r\n"),
            std::string::npos)
      << log;
}

TEST_F(SpDataFile, UnreadableSourceIsReported) {
  /* A folder opens for reading but every read fails. */
  std::filesystem::create_directory(tmp_ / "folder");
  list_.AddEntry(Path("folder"), 0, 0, 10);
  ASSERT_EQ(sp::WriteDataFile(list_, Path("out.dat"), 2048, false, false), 1);
  std::string log = LogText(tmp_, "out.dat.log");
  EXPECT_NE(log.find("There was an error opening a source file:"), std::string::npos) << log;
  EXPECT_EQ(ts::ReadFile(tmp_ / "out.dat"), std::vector<uint8_t>(2048, 0));

  /* Reading the process's memory file at offset 0 fails with EIO. */
  sp::CFileList mem;
  mem.AddEntry("/proc/self/mem", 0, 0, 10);
  ASSERT_EQ(sp::WriteDataFile(mem, Path("mem.dat"), 2048, false, true), 0);
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_EQ(BoxTexts()[0],
            "There was an error reading a source file:\n\n/proc/self/mem\n\n"
            "Read 0 bytes, expected 10.\nError 10: There was a hardware error.\n");
}

// A data file that cannot be created is reported with the reason: a
// folder that does not exist is said to be missing, and a file standing
// where a folder of the path should be is named, each with the system's
// text for a path that cannot be used (no file there can be in use); a
// socket is said to be no file; other failures keep the in-use guess and
// their cause.  No log is
// written, and the caller learns that the box named the data file.
TEST_F(SpDataFile, UncreatableOutputFails) {
  TwoFiles();
  std::filesystem::create_directories(tmp_ / "folder");
  ts::WriteFile(tmp_ / "folder" / "movie.bin", std::string("movie"));
  const std::string bad_path = "\n\nError: All or part of the path is invalid.";
  const std::string in_the_way = "\n\nWhere the folder for this file should be, there is a file:\n\n";
  const struct {
    const char *out;
    std::string reason;
  } cases[] = {
      {"no/such/dir/out.dat", "\n\nThe folder for this file does not exist!" + bad_path},
      {"a.bin/out.dat", in_the_way + Path("a.bin") + bad_path},
      {"folder/movie.bin/GAME.DAT", in_the_way + Path("folder/movie.bin") + bad_path},
      {"folder/movie.bin/deeper/GAME.DAT", in_the_way + Path("folder/movie.bin") + bad_path},
      {"sock.dat", "\n\nThis is a socket, not a file: outputs are written to files only.\n\n"
                   "Error: The file could not be accessed."},
  };
  /* A socket where the data file should be: never written to. */
  ts::BoundSocket sock(tmp_ / "sock.dat");
  ASSERT_TRUE(sock.ok());
  for (const auto &c : cases) {
    SCOPED_TRACE(c.out);
    backend_.ClearBoxes();
    sp::BuildReport report;
    report.log_written = true;
    ASSERT_EQ(sp::WriteDataFile(list_, Path(c.out), 2048, true, false, &report), 0);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Error Creating Output File...\n\n" + Path(c.out) + c.reason});
    EXPECT_FALSE(report.log_written);
    EXPECT_TRUE(report.output_named);
  }
  EXPECT_EQ(ts::ReadFile(tmp_ / "folder" / "movie.bin"), std::vector<uint8_t>({'m', 'o', 'v', 'i', 'e'}));
  EXPECT_TRUE(std::filesystem::is_socket(tmp_ / "sock.dat"));
}

// A data file named by another user's link in a folder that is sticky and
// writable by everyone is not written through, whether the file the link
// names exists or not: the box for a data file that cannot be created, and
// the link and that file as they were.  Run as an unprivileged user, the
// link given to a third id.
TEST_F(SpDataFile, AnotherUsersLinkInAStickyFolderGetsTheCannotCreateBox) {
  namespace fs = std::filesystem;
  if (geteuid() != 0) GTEST_SKIP() << "only root may give links to other users";
  if (!ts::OpenToUnprivileged(tmp_.path())) GTEST_SKIP() << "the test folder is closed to other users";
  TwoFiles();
  fs::create_directory(tmp_ / "shared");
  ASSERT_EQ(chmod((tmp_ / "shared").c_str(), 01777), 0);
  fs::create_directory(tmp_ / "mine");
  ts::WriteFile(tmp_ / "mine" / "kept.dat", std::string("keep"));
  for (const char *n : {"mine", "mine/kept.dat"}) ASSERT_EQ(chown(Path(n).c_str(), ts::kUnprivilegedId, ts::kUnprivilegedId), 0);
  for (const char *n : {"kept", "new"}) {
    fs::create_symlink(Path("mine/") + n + ".dat", tmp_ / "shared" / (std::string(n) + ".dat"));
    ASSERT_EQ(lchown(Path(std::string("shared/") + n + ".dat").c_str(), 4242, 4242), 0);
  }
  std::string failure;
  bool ran = ts::AsUnprivileged(
      [&] {
        std::string failed;
        for (const char *n : {"shared/kept.dat", "shared/new.dat"}) {
          backend_.ClearBoxes();
          if (sp::WriteDataFile(list_, Path(n), 2048, false, false) != 0) failed += std::string(n) + ": written\n";
          std::vector<std::string> want = {"Error Creating Output File...\nExisting file may still in use!\n\n" + Path(n) +
                                           "\n\nError: The file could not be accessed."};
          if (BoxTexts() != want) failed += std::string(n) + ": boxes " + ::testing::PrintToString(BoxTexts()) + "\n";
        }
        return failed;
      },
      &failure);
  if (!ran) GTEST_SKIP() << "no unprivileged user can be had here";
  EXPECT_EQ(failure, "");
  std::vector<uint8_t> kept = ts::ReadFile(tmp_ / "mine" / "kept.dat");
  EXPECT_TRUE(std::string(kept.begin(), kept.end()) == "keep") << "the file the link names was written";
  EXPECT_EQ(ts::EntryNames(tmp_ / "mine"), std::vector<std::string>{"kept.dat"});
  EXPECT_EQ(ts::EntryNames(tmp_ / "shared"), (std::vector<std::string>{"kept.dat", "new.dat"}));
  EXPECT_EQ(fs::read_symlink(tmp_ / "shared" / "new.dat").string(), Path("mine/new.dat"));
}

// What stands at a name reached through another user's link to a folder,
// in a sticky folder open to all, is no earlier output of this user's: the
// folder is refused as the writer refuses it, and the file the link leads
// to stays.  Run as an unprivileged user, the link given to a third id.
TEST_F(SpDataFile, AnotherUsersFolderLinkInAStickyFolderRemovesNothing) {
  namespace fs = std::filesystem;
  if (geteuid() != 0) GTEST_SKIP() << "only root may give links to other users";
  if (!ts::OpenToUnprivileged(tmp_.path())) GTEST_SKIP() << "the test folder is closed to other users";
  fs::create_directory(tmp_ / "shared");
  ASSERT_EQ(chmod((tmp_ / "shared").c_str(), 01777), 0);
  fs::create_directory(tmp_ / "mine");
  ts::WriteFile(tmp_ / "mine" / "out.dat.log", std::string("keep"));
  for (const char *n : {"mine", "mine/out.dat.log"}) ASSERT_EQ(chown(Path(n).c_str(), ts::kUnprivilegedId, ts::kUnprivilegedId), 0);
  fs::create_directory_symlink(tmp_ / "mine", tmp_ / "shared" / "to");
  ASSERT_EQ(lchown(Path("shared/to").c_str(), 4242, 4242), 0);
  std::string failure;
  bool ran = ts::AsUnprivileged(
      [&] {
        sp::EarlierOutput found(Path("shared/to/out.dat.log"));
        return sp::RemoveEarlierOutput(found, Path("shared/to/out.dat")) ? std::string("removed") : std::string();
      },
      &failure);
  if (!ran) GTEST_SKIP() << "no unprivileged user can be had here";
  EXPECT_EQ(failure, "");
  EXPECT_EQ(ts::EntryNames(tmp_ / "mine"), std::vector<std::string>{"out.dat.log"});
}

// A data file or log named by a symbolic link is written through it: a
// link into a folder that does not exist gets the box a plain name there
// gets, and stays the link it was; a link to a file, or to a file not
// made yet in a folder that exists, is written through and kept, the
// file made where the link leads and nothing left beside the link.
TEST_F(SpDataFile, AnOutputThroughALinkIntoAMissingFolderGetsTheMissingFolderBox) {
  namespace fs = std::filesystem;
  TwoFiles();
  const std::string missing = "\n\nThe folder for this file does not exist!\n\nError: All or part of the path is invalid.";
  const struct {
    const char *what;
    const char *data_to, *log_to; /* where out.dat and out.dat.log lead; null: no link */
    int32_t result;
    std::vector<std::string> boxes;
  } cases[] = {
      {"data file into a missing folder", "no/such/dir/x.dat", nullptr, 0,
       {"Error Creating Output File...\n\n" + Path("out.dat") + missing}},
      {"log into a missing folder", nullptr, "no/such/dir/x.log", 0,
       {"Error creating log file\n" + Path("out.dat.log") + missing}},
      {"both to files in a folder", "real/x.dat", "real/x.log", 1, {}},
      {"both to files not made yet", "real/new.dat", "real/new.log", 1, {}},
      {"from a folder of their own", "../real/sub.dat", "../real/sub.log", 1, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(tmp_ / "real");
    fs::create_directory(tmp_ / "real");
    ts::WriteFile(tmp_ / "real" / "x.dat", std::string("earlier"));
    ts::WriteFile(tmp_ / "real" / "x.log", std::string("earlier"));
    /* A link whose name starts "../" is made in the folder "out". */
    const bool nested = c.data_to && std::string(c.data_to).rfind("../", 0) == 0;
    const fs::path at = nested ? tmp_ / "out" : tmp_.path();
    fs::remove_all(tmp_ / "out");
    for (const char *n : {"out.dat", "out.dat.log"}) fs::remove(tmp_ / n);
    if (nested) fs::create_directory(at);
    if (c.data_to) fs::create_symlink(c.data_to, at / "out.dat");
    if (c.log_to) fs::create_symlink(c.log_to, at / "out.dat.log");
    const std::vector<std::string> beside = ts::EntryNames(at);
    backend_.ClearBoxes();
    EXPECT_EQ(sp::WriteDataFile(list_, Path(nested ? "out/out.dat" : "out.dat"), 2048, false, false), c.result);
    EXPECT_EQ(BoxTexts(), c.boxes);
    if (c.data_to) {
      EXPECT_TRUE(fs::is_symlink(at / "out.dat"));
      EXPECT_EQ(fs::read_symlink(at / "out.dat").string(), c.data_to);
    }
    if (c.log_to) {
      EXPECT_TRUE(fs::is_symlink(at / "out.dat.log"));
      EXPECT_EQ(fs::read_symlink(at / "out.dat.log").string(), c.log_to);
    }
    EXPECT_FALSE(fs::exists(tmp_ / "no"));
    if (c.result == 1) {
      EXPECT_EQ(ts::EntryNames(at), beside);
      EXPECT_EQ(ts::ReadFile(at / c.data_to).size(), 6144u);
      std::vector<uint8_t> log = ts::ReadFile(at / c.log_to);
      EXPECT_NE(std::string(log.begin(), log.end()).find("Closing data file..."), std::string::npos);
    }
  }
  EXPECT_EQ(ts::EntryNames(tmp_ / "real"),
            (std::vector<std::string>{"sub.dat", "sub.log", "x.dat", "x.log"}));
}

// A data file named by a link through a file gets the box a name under
// that file gets, and one named by a loop of links its own box; neither
// link is replaced, nothing is written, and looking for the folder to name
// in the box ends.  Each build runs in a copy of the test that an alarm
// ends, so a walk of the loop that never ends fails the test.
TEST_F(SpDataFile, AnOutputThroughALinkThroughAFileOrALoopIsRefused) {
  namespace fs = std::filesystem;
  TwoFiles();
  ts::WriteFile(tmp_ / "afile", std::string("old"));
  fs::create_symlink("loop.dat", tmp_ / "out.dat");
  fs::create_symlink("out.dat", tmp_ / "loop.dat");
  fs::create_symlink("afile/x.dat", tmp_ / "under.dat");
  const struct {
    const char *name;
    std::string box;
  } cases[] = {
      {"under.dat", "Error Creating Output File...\n\n" + Path("under.dat") +
                        "\n\nWhere the folder for this file should be, there is a file:\n\n" + Path("afile") +
                        "\n\nError: All or part of the path is invalid."},
      {"out.dat", "Error Creating Output File...\nExisting file may still in use!\n\n" + Path("out.dat") +
                      "\n\nError: All or part of the path is invalid."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string said;
    bool alarmed = false;
    ASSERT_TRUE(ts::ForkWithAlarm(
        20,
        [&] {
          std::string out = std::to_string(sp::WriteDataFile(list_, Path(c.name), 2048, false, false));
          for (const std::string &b : BoxTexts()) out += "\x1e" + b;
          return out;
        },
        &said, &alarmed));
    ASSERT_FALSE(alarmed) << "the build did not end";
    EXPECT_EQ(said, "0\x1e" + c.box);
  }
  EXPECT_EQ(fs::read_symlink(tmp_ / "under.dat").string(), "afile/x.dat");
  EXPECT_EQ(fs::read_symlink(tmp_ / "out.dat").string(), "loop.dat");
  EXPECT_EQ(ts::EntryNames(tmp_.path()), (std::vector<std::string>{"a.bin", "afile", "b.bin", "loop.dat", "out.dat",
                                                             "under.dat"}));
}

// The caller names the log only when this build wrote it: a build that
// completes or stops after the log was made has written it; one refused
// or unable to make its log has not, even with an earlier build's log
// still beside the output, nor one whose log could not be put in place.
TEST_F(SpDataFile, TheBuildSaysWhetherItWroteItsLog) {
  TwoFiles();
  std::filesystem::create_directory(tmp_ / "logdir.dat.log");
  const struct {
    const char *what;
    const char *out;
    int32_t extra_size; /* an entry added at the end; -1 none */
    bool stop;
    int32_t result;
    bool log_written;
  } cases[] = {
      {"completed", "out.dat", -1, true, 1, true},
      {"stopped at a missing source", "out.dat", 10, true, 0, true},
      {"completed past a missing source", "out.dat", 10, false, 1, true},
      {"refused as too large", "out.dat", INT32_MAX - 4096, true, 0, false},
      {"folder missing", "none/out.dat", -1, true, 0, false},
      {"log uncreatable", "logdir.dat", -1, true, 0, false},
      /* A folder takes the log's name while the build runs. */
      {"log not put in place", "late.dat", -1, true, 1, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    sp::CFileList list;
    for (const sp::CFileEntry *e : list_.InUse()) list.AddEntry(e->name, e->align, e->time, e->size);
    if (c.extra_size >= 0) list.AddEntry(Path("missing.bin"), 0, 0, c.extra_size);
    ts::WriteFile(tmp_ / "out.dat.log", std::string("an earlier build"));
    sp::BuildReport report;
    report.log_written = !c.log_written;
    const bool late = c.out == std::string("late.dat");
    mfc::ScopedDialogScript progress(nullptr, [&](mfc::Dialog &) {
      if (late) std::filesystem::create_directories(tmp_ / "late.dat.log" / "inner");
    });
    EXPECT_EQ(sp::WriteDataFile(list, Path(c.out), 2048, false, c.stop, &report), c.result)
        << ::testing::PrintToString(BoxTexts());
    EXPECT_EQ(report.log_written, c.log_written) << ::testing::PrintToString(BoxTexts());
    EXPECT_EQ(LogText(tmp_, "out.dat.log") != "an earlier build",
              c.log_written && c.out == std::string("out.dat"));
  }
}

// A log that loses lines (the system refuses to let it grow, while the
// data file of empty entries stays empty and is written whole) is not put
// in place, and the log an earlier build left goes too: the log beside a
// data file is the one of the build that wrote it, or none.  A link at
// the log's name is never followed to remove: it stays, the file it leads
// to stays whole (no build need have made it), and the caller is told
// that a file is still there.  No temporary is left, and the caller is
// told that this build wrote no log.
TEST_F(SpDataFile, ALogThatLostLinesLeavesNoEarlierLog) {
  namespace fs = std::filesystem;
  sp::CFileList list;
  fs::create_directory(tmp_ / "in");
  for (int i = 0; i < 20; i++) {
    std::string name = "in/empty" + std::to_string(i) + ".bin";
    ts::WriteFile(tmp_ / name, std::string());
    list.AddEntry(Path(name), 0, 0, 0);
  }
  fs::create_directory(tmp_ / "logs");
  for (bool link : {false, true}) {
    SCOPED_TRACE(link ? "a link to the earlier log" : "the earlier log");
    fs::create_directory(tmp_ / "out");
    fs::path earlier = link ? tmp_ / "logs" / "kept.log" : tmp_ / "out" / "out.dat.log";
    ts::WriteFile(earlier, std::string("an earlier build"));
    if (link) fs::create_symlink(earlier, tmp_ / "out" / "out.dat.log");
    backend_.ClearBoxes();
    sp::BuildReport report;
    report.log_written = report.earlier_log_left = true;
    int32_t result;
    {
      /* Files of this process may grow to 1024 bytes: the log's lines
      ** pass that, and a write beyond it fails (with the signal ignored). */
      ts::FileSizeLimit limit(1024);
      result = sp::WriteDataFile(list, Path("out/out.dat"), 2048, false, true, &report);
    }
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(report.log_written);
    EXPECT_EQ(report.earlier_log_left, link);
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0].rfind("Error writing the log file\n", 0), 0u) << BoxTexts()[0];
    EXPECT_EQ(ts::ReadFile(tmp_ / "out" / "out.dat").size(), 0u);
    EXPECT_EQ(fs::exists(earlier), link);
    if (link) {
      EXPECT_EQ(LogText(tmp_, "logs/kept.log"), "an earlier build");
    }
    EXPECT_EQ(ts::EntryNames(tmp_ / "out"), link ? (std::vector<std::string>{"out.dat", "out.dat.log"})
                                                 : std::vector<std::string>{"out.dat"});
    EXPECT_EQ(fs::is_symlink(tmp_ / "out" / "out.dat.log"), link);
    EXPECT_EQ(ts::EntryNames(tmp_ / "logs"), link ? std::vector<std::string>{"kept.log"} : std::vector<std::string>{});
    fs::remove_all(tmp_ / "out");
    fs::remove_all(tmp_ / "logs");
    fs::create_directory(tmp_ / "logs");
  }
}

// A log that reaches the data file (a link to it) would be put in place
// over the data file just written: the build is refused before anything
// is written, and the earlier data file stays.  Whatever else goes with a
// new data file and reaches it is never removed as an earlier build's.
TEST_F(SpDataFile, NothingThatGoesWithTheDataFileReplacesOrRemovesIt) {
  namespace fs = std::filesystem;
  ts::WriteFile(tmp_ / "a.bin", std::string(100, 'a'));
  ts::WriteFile(tmp_ / "out.dat", std::string("earlier data"));
  fs::create_symlink(tmp_ / "out.dat", tmp_ / "out.dat.log");
  sp::CFileList list;
  list.AddEntry(Path("a.bin"), 0, 0, 100);
  sp::BuildReport report;
  EXPECT_EQ(sp::WriteDataFile(list, Path("out.dat"), 2048, false, true, &report), 0);
  EXPECT_FALSE(report.log_written);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"The log of the data file would replace the data file itself:\n\n" +
                                                 Path("out.dat.log") +
                                                 "\n\nRemove or rename that file, or choose another name for the "
                                                 "data file."});
  EXPECT_EQ(LogText(tmp_, "out.dat"), "earlier data");
  fs::create_symlink(tmp_ / "out.dat", tmp_ / "out-dat.h");
  EXPECT_FALSE(sp::RemoveEarlierOutput(sp::EarlierOutput(Path("out-dat.h")), Path("out.dat")));
  EXPECT_FALSE(sp::RemoveEarlierOutput(sp::EarlierOutput(Path("out.dat.log")), Path("out.dat")));
  /* Nor by another name of the same file. */
  fs::create_hard_link(tmp_ / "out.dat", tmp_ / "out-dat.i");
  EXPECT_FALSE(sp::RemoveEarlierOutput(sp::EarlierOutput(Path("out-dat.i")), Path("out.dat")));
  fs::remove(tmp_ / "out-dat.i");
  EXPECT_EQ(LogText(tmp_, "out.dat"), "earlier data");
  EXPECT_EQ(ts::EntryNames(tmp_.path()), (std::vector<std::string>{"a.bin", "out-dat.h", "out.dat", "out.dat.log"}));
}

// What an earlier build left at an output's name is removed only when it
// is the regular file found at the name itself as the output was opened,
// and still is.  A link is never followed to remove (it stays, and so does
// what it leads to, named as still there whatever that is); a name re-pointed or a file
// put in its place since the open removes nothing; the folder is held from
// the open, so a folder re-pointed meanwhile is not looked in.
TEST_F(SpDataFile, OnlyTheFileFoundAtTheNameAsItWasOpenedIsRemoved) {
  namespace fs = std::filesystem;
  const fs::path notes = tmp_ / "elsewhere" / "notes.txt", precious = tmp_ / "victim" / "precious.txt";
  const fs::path name = tmp_ / "out" / "out.dat.log";
  enum What { kNothing, kFile, kLinkToNotes, kDangling, kSelf, kDevice, kFolder };
  auto place = [&](What w) {
    fs::remove_all(name);
    if (w == kFile) ts::WriteFile(name, std::string("an earlier build"));
    if (w == kLinkToNotes) fs::create_symlink(notes, name);
    if (w == kDangling) fs::create_symlink(tmp_ / "elsewhere" / "none.txt", name);
    if (w == kSelf) fs::create_symlink(name.filename(), name);
    if (w == kDevice) fs::create_symlink("/dev/full", name);
    if (w == kFolder) fs::create_directory(name);
  };
  const struct {
    const char *what;
    What at_open;
    /* Done between the open and the removal. */
    std::function<void()> meanwhile;
    bool removed;  /* the answer: nothing is left there */
    const char *after; /* what the name holds then: "" nothing, else its text or "link" or "folder" */
  } cases[] = {
      {"an earlier file, unchanged", kFile, nullptr, true, ""},
      {"nothing there", kNothing, nullptr, true, ""},
      {"a link to a file no build made", kLinkToNotes, nullptr, false, "link"},
      /* A link stands at the name whatever it leads to. */
      {"a link to nothing", kDangling, nullptr, false, "link"},
      {"a link to itself", kSelf, nullptr, false, "link"},
      {"a link to a device", kDevice, nullptr, false, "link"},
      {"a folder", kFolder, nullptr, true, "folder"},
      {"a link re-pointed to another file",
       kLinkToNotes, [&] { fs::remove(name); fs::create_symlink(precious, name); }, false, "link"},
      {"a file replaced by a link",
       kFile, [&] { fs::remove(name); fs::create_symlink(precious, name); }, false, "link"},
      {"a file replaced by another file",
       kFile, [&] { fs::remove(name); ts::WriteFile(name, std::string("put there since")); }, false,
       "put there since"},
      {"a file put where there was nothing",
       kNothing, [&] { ts::WriteFile(name, std::string("put there since")); }, false, "put there since"},
      {"the folder re-pointed",
       kFile, [&] {
         fs::rename(tmp_ / "out", tmp_ / "out.old");
         fs::create_symlink(tmp_ / "victim", tmp_ / "out");
       }, true, "precious"},
  };
  /* What was held from the open is let go with it: a build run again and
  ** again keeps no descriptor of the names it looked at. */
  auto open_fds = [] {
    auto all = fs::directory_iterator("/proc/self/fd");
    return std::distance(fs::begin(all), fs::end(all));
  };
  const auto fds = open_fds();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(tmp_ / "out");
    fs::remove_all(tmp_ / "out.old");
    fs::create_directories(tmp_ / "out");
    fs::create_directories(notes.parent_path());
    fs::create_directories(precious.parent_path());
    ts::WriteFile(notes, std::string("my notes"));
    ts::WriteFile(precious, std::string("precious"));
    place(c.at_open);
    bool removed;
    {
      sp::EarlierOutput found(Path("out/out.dat.log"));
      if (c.meanwhile) c.meanwhile();
      /* The folder re-pointed: the name now leads into victim/, which
      ** holds a file of the log's name. */
      if (std::string(c.after) == "precious") ts::WriteFile(tmp_ / "victim" / "out.dat.log", std::string("precious"));
      removed = sp::RemoveEarlierOutput(found, Path("out/out.dat"));
    }
    EXPECT_EQ(removed, c.removed);
    EXPECT_EQ(open_fds(), fds);
    EXPECT_EQ(LogText(tmp_, "elsewhere/notes.txt"), "my notes");
    EXPECT_EQ(LogText(tmp_, "victim/precious.txt"), "precious");
    const std::string after = c.after;
    if (after.empty()) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(name)));
    } else if (after == "link") {
      EXPECT_TRUE(fs::is_symlink(name));
    } else if (after == "folder") {
      EXPECT_TRUE(fs::is_directory(name));
    } else if (after == "precious") {
      EXPECT_EQ(LogText(tmp_, "victim/out.dat.log"), "precious");
      EXPECT_FALSE(fs::exists(tmp_ / "out.old" / "out.dat.log"));
      fs::remove(tmp_ / "out");
      fs::remove(tmp_ / "victim" / "out.dat.log");
    } else {
      EXPECT_EQ(LogText(tmp_, "out/out.dat.log"), after);
    }
  }
}

// A build whose data file is written and whose log is not (the log passes
// the file size limit) removes nothing but the earlier log found at the
// log's name as it was opened: a log name that is a link to a file no
// build made, or that is re-pointed while the build runs (here while the
// progress dialog shows), leaves every file whole and the link in place;
// a file put in the earlier log's place meanwhile stays too; and the
// caller is told that a file is still there.
TEST_F(SpDataFile, ALogNameLinkedOrRePointedDuringTheBuildRemovesNothing) {
  namespace fs = std::filesystem;
  sp::CFileList list;
  fs::create_directories(tmp_ / "in");
  for (int i = 0; i < 20; i++) {
    std::string name = "in/empty" + std::to_string(i) + ".bin";
    ts::WriteFile(tmp_ / name, std::string());
    list.AddEntry(Path(name), 0, 0, 0);
  }
  const fs::path log = tmp_ / "out" / "out.dat.log";
  const struct {
    const char *what;
    bool earlier_file;        /* an earlier log stands at the name; else a link to notes.txt */
    bool re_point;            /* the name becomes a link to precious.txt during the build */
    bool replaced;            /* the name becomes another regular file during the build */
    bool left;
  } cases[] = {
      {"an earlier log", true, false, false, false},
      {"a link to a file no build made", false, false, false, true},
      {"a link re-pointed during the build", false, true, false, true},
      {"an earlier log replaced by a link during the build", true, true, false, true},
      {"an earlier log replaced by another file during the build", true, false, true, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    for (const char *d : {"out", "elsewhere", "victim"}) {
      fs::remove_all(tmp_ / d);
      fs::create_directories(tmp_ / d);
    }
    ts::WriteFile(tmp_ / "elsewhere" / "notes.txt", std::string("my notes"));
    ts::WriteFile(tmp_ / "victim" / "precious.txt", std::string("precious"));
    if (c.earlier_file) ts::WriteFile(log, std::string("an earlier build"));
    else fs::create_symlink(tmp_ / "elsewhere" / "notes.txt", log);
    backend_.ClearBoxes();
    bool re_pointed = false;
    mfc::ScopedDialogScript progress(nullptr, [&](mfc::Dialog &) {
      if (!(c.re_point || c.replaced) || re_pointed) return;
      re_pointed = true;
      fs::remove(log);
      if (c.replaced) ts::WriteFile(log, std::string("put there since"));
      else fs::create_symlink(tmp_ / "victim" / "precious.txt", log);
    });
    sp::BuildReport report;
    int32_t result;
    {
      ts::FileSizeLimit limit(1024);
      result = sp::WriteDataFile(list, Path("out/out.dat"), 2048, false, true, &report);
    }
    EXPECT_EQ(result, 1);
    EXPECT_EQ(re_pointed, c.re_point || c.replaced);
    EXPECT_FALSE(report.log_written);
    EXPECT_EQ(report.earlier_log_left, c.left);
    EXPECT_EQ(LogText(tmp_, "elsewhere/notes.txt"), "my notes");
    EXPECT_EQ(LogText(tmp_, "victim/precious.txt"), "precious");
    EXPECT_EQ(fs::is_symlink(log), c.re_point || !c.earlier_file);
    if (c.replaced) {
      EXPECT_EQ(LogText(tmp_, "out/out.dat.log"), "put there since");
    }
    EXPECT_EQ(ts::EntryNames(tmp_ / "out"), c.left ? (std::vector<std::string>{"out.dat", "out.dat.log"})
                                                   : std::vector<std::string>{"out.dat"});
    EXPECT_EQ(ts::EntryNames(tmp_ / "victim"), std::vector<std::string>{"precious.txt"});
    EXPECT_EQ(ts::EntryNames(tmp_ / "elsewhere"), std::vector<std::string>{"notes.txt"});
  }
}

// A build whose output folder is renamed while it runs, and which is then
// cancelled, leaves the earlier data file whole and no temporary file of
// the data file or the log in the renamed folder: each was made in the
// folder held from the open and is removed there (the log, kept by a
// stopped build, is put in place there too).  Nothing is made at the old
// name.
TEST_F(SpDataFile, AFolderRenamedDuringACancelledBuildKeepsNoTemporaries) {
  namespace fs = std::filesystem;
  TwoFiles();
  fs::create_directories(tmp_ / "out");
  ts::WriteFile(tmp_ / "out" / "out.dat", std::string("earlier data"));
  ts::WriteFile(tmp_ / "out" / "out.dat.log", std::string("earlier log"));
  bool renamed = false;
  mfc::ScopedDialogScript script(nullptr, [&](mfc::Dialog &d) {
    if (renamed) return;
    renamed = true;
    fs::rename(tmp_ / "out", tmp_ / "out.old");
    d.Click(sp::CProgressDlg::kCancel);
  });
  backend_.AnswerBoxes({wnd::BoxAnswer::Yes});
  EXPECT_EQ(sp::WriteDataFile(list_, Path("out/out.dat"), 2048, true, false), 0);
  EXPECT_TRUE(renamed);
  EXPECT_FALSE(fs::exists(tmp_ / "out"));
  EXPECT_EQ(ts::EntryNames(tmp_ / "out.old"), (std::vector<std::string>{"out.dat", "out.dat.log"}));
  EXPECT_EQ(LogText(tmp_, "out.old/out.dat"), "earlier data");
  EXPECT_NE(LogText(tmp_, "out.old/out.dat.log").find("User Selected CANCEL"), std::string::npos);
}

TEST_F(SpDataFile, UncreatableLogFails) {
  TwoFiles();
  std::filesystem::create_directory(tmp_ / "out.dat.log");
  ASSERT_EQ(sp::WriteDataFile(list_, Path("out.dat"), 2048, true, false), 0);
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_EQ(BoxTexts()[0].rfind("Error creating log file\n" + Path("out.dat.log"), 0), 0u);
}

TEST_F(SpDataFile, OutputNamingAListedFileIsRefused) {
  TwoFiles();
  std::string alias = Path("sub/../b.bin");
  std::filesystem::create_directory(tmp_ / "sub");
  ASSERT_EQ(sp::WriteDataFile(list_, alias, 2048, false, false), 0);
  EXPECT_EQ(ts::ReadFile(tmp_ / "b.bin"), b_);
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_NE(BoxTexts()[0].find(Path("b.bin")), std::string::npos);
  /* A missing source named like the output or its log is refused too,
  ** also where a link to a file not made yet leads (the data file would
  ** be made there), and the link itself. */
  std::filesystem::create_symlink("sub/ahead.dat", tmp_ / "ahead.dat");
  const char *cases[][2] = {{"new.dat", "sub/../new.dat"}, {"new", "sub/../new.log"},
                            {"ahead.dat", "sub/ahead.dat"}, {"ahead.dat", "ahead.dat"}};
  for (const auto &c : cases) {
    const char *out = c[0];
    sp::CFileList l;
    l.AddEntry(Path(c[1]), 0, 0, 10);
    EXPECT_EQ(sp::WriteDataFile(l, Path(out), 2048, false, false), 0) << out << " and " << c[1];
    EXPECT_FALSE(std::filesystem::exists(tmp_ / out)) << out;
  }
  EXPECT_EQ(BoxTexts().size(), 5u);
  EXPECT_EQ(ts::EntryNames(tmp_ / "sub"), std::vector<std::string>{});
}

TEST_F(SpDataFile, LayoutsOf2GiBOrMoreAreRefused) {
  list_.AddEntry(Path("big1"), 0, 0, INT32_MAX - 4096);
  list_.AddEntry(Path("big2"), 1, 0, 4096);
  ASSERT_EQ(sp::WriteDataFile(list_, Path("out.dat"), 2048, false, false), 0);
  EXPECT_FALSE(std::filesystem::exists(tmp_ / "out.dat"));
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_NE(BoxTexts()[0].find("2147483648 bytes"), std::string::npos) << BoxTexts()[0];
}

// A build that stops keeps its log, which says why; the data file beside
// it is then an earlier build's, if any, so the log ends saying so: an
// empty line, then the closing line, after the reason's last line (the
// error of a source that cannot be opened is logged without a line end,
// and is ended first).  A build that completes, errors logged or not,
// has no such line.
TEST_F(SpDataFile, AStoppedBuildsLogEndsSayingTheDataFileWasNotWritten) {
  const std::string closing =
      "\r\n\r\nThe data file was not written; a data file already there is left as it was.\r\n";
  ts::WriteFile(tmp_ / "a.bin", std::string(100, 'a'));
  ts::WriteFile(tmp_ / "short.bin", std::string(1000, 's'));
  ts::WriteFile(tmp_ / "big.bin", std::string(70000, 'b'));
  const struct {
    const char *what;
    const char *extra;   /* an entry added after a.bin */
    int32_t extra_size;
    bool stop, cancel, limited;
    int32_t result;
    std::string tail; /* how the log ends before the closing line; "" none */
  } cases[] = {
      {"a missing source", "missing.bin", 10, true, false, false, 0, "Error: The file could not be located."},
      {"a short source", "short.bin", 3000, true, false, false, 0, "Read 1000 bytes, expected 3000."},
      {"cancel", nullptr, 0, false, true, false, 0, "Current file offset = 0 (0x00000000) bytes"},
      {"a data file past the size limit", "big.bin", 70000, true, false, true, 0,
       "The file reached the size limit for files this program writes (ulimit -f); the disk may have room."},
      {"completed past a missing source", "missing.bin", 10, false, false, false, 1, ""},
      {"completed", nullptr, 0, true, false, false, 1, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    sp::CFileList list;
    list.AddEntry(Path("a.bin"), 0, 0, 100);
    if (c.extra) list.AddEntry(Path(c.extra), 0, 0, c.extra_size);
    ts::WriteFile(tmp_ / "out.dat", std::string("earlier"));
    backend_.ClearBoxes();
    if (c.cancel) backend_.AnswerBoxes({wnd::BoxAnswer::Yes});
    mfc::ScopedDialogScript script(nullptr, [&](mfc::Dialog &d) {
      if (c.cancel) d.Click(sp::CProgressDlg::kCancel);
    });
    {
      std::unique_ptr<ts::FileSizeLimit> limit;
      if (c.limited) limit = std::make_unique<ts::FileSizeLimit>(65536);
      EXPECT_EQ(sp::WriteDataFile(list, Path("out.dat"), 2048, false, c.stop), c.result)
          << ::testing::PrintToString(BoxTexts());
    }
    std::string log = LogText(tmp_, "out.dat.log");
    if (c.tail.empty()) {
      EXPECT_EQ(log.find("The data file was not written"), std::string::npos) << log;
      EXPECT_EQ(ts::ReadFile(tmp_ / "out.dat").size(), 2048u);
    } else {
      const std::string end = c.tail + closing;
      ASSERT_GE(log.size(), end.size()) << log;
      EXPECT_EQ(log.substr(log.size() - end.size()), end) << log;
      EXPECT_EQ(log.find("The data file was not written"), log.size() - closing.size() + 4) << log;
      std::vector<uint8_t> kept = ts::ReadFile(tmp_ / "out.dat");
      EXPECT_EQ(std::string(kept.begin(), kept.end()), "earlier");
    }
  }
}

TEST_F(SpDataFile, CancelIsAskedOnceBeforeCopying) {
  TwoFiles();
  mfc::ScopedDialogScript script(nullptr, [](mfc::Dialog &d) {
    EXPECT_EQ(d.ResourceId(), 138);
    EXPECT_EQ(d.Title(), "Creating TAVO Data File");
    d.Click(sp::CProgressDlg::kCancel);
    EXPECT_TRUE(d.IsWindow()); /* cancel only sets the flag */
  });
  backend_.AnswerBoxes({wnd::BoxAnswer::Yes});
  ASSERT_EQ(sp::WriteDataFile(list_, Path("out.dat"), 2048, true, false), 0);
  ASSERT_EQ(backend_.Boxes().size(), 1u);
  EXPECT_EQ(backend_.Boxes()[0].text, "Cancel Data File Creation?");
  EXPECT_EQ(backend_.Boxes()[0].buttons, wnd::BoxButtons::YesNo);
  std::string log = LogText(tmp_, "out.dat.log");
  EXPECT_NE(log.find("Copying 2 files (list size = 1000)\r\n"
                     "User Selected CANCEL in progress dialog...\r\n"
                     "Closing data file...\r\n"
                     "Current file offset = 2048 (0x00000800) bytes\r\n"),
            std::string::npos)
      << log;
  /* A cancelled build is a stopped one: no data file. */
  EXPECT_FALSE(std::filesystem::exists(tmp_ / "out.dat"));

  backend_.ClearBoxes();
  backend_.AnswerBoxes({wnd::BoxAnswer::No});
  ASSERT_EQ(sp::WriteDataFile(list_, Path("out.dat"), 2048, true, false), 1);
  EXPECT_EQ(ts::ReadFile(tmp_ / "out.dat").size(), 8192u);
}

TEST_F(SpDataFile, ProgressDialogShowsTheCopy) {
  TwoFiles();
  sp::CProgressDlg *seen = nullptr;
  mfc::ScopedDialogScript script(nullptr, [&](mfc::Dialog &d) {
    seen = static_cast<sp::CProgressDlg *>(&d);
    EXPECT_EQ(d.GetDlgItemText(sp::CProgressDlg::kCopyLine), "");
  });
  /* Watch the labels through a second list entry's copy: the dialog lives
  ** only during the build, so the test reads it from a box shown by a
  ** failing source at the end. */
  list_.AddEntry(Path("missing"), 0, 0, 1);
  struct Probe : wnd::HeadlessBackend {
    sp::CProgressDlg **dlg;
    std::string copy, size;
    int32_t pos = -1, hi = -1;
    wnd::BoxAnswer MessageBox(const wnd::MessageBoxSpec &b) override {
      copy = (*dlg)->GetDlgItemText(sp::CProgressDlg::kCopyLine);
      size = (*dlg)->GetDlgItemText(sp::CProgressDlg::kSizeLine);
      pos = (*dlg)->GetDlgItem(sp::CProgressDlg::kBar)->pos;
      hi = (*dlg)->GetDlgItem(sp::CProgressDlg::kBar)->hi;
      return HeadlessBackend::MessageBox(b);
    }
  } probe;
  probe.dlg = &seen;
  mfc::ScopedApp app(&probe, &profile_);
  ASSERT_EQ(sp::WriteDataFile(list_, Path("out.dat"), 2048, false, true), 0);
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(probe.copy, "Copying 3 of 3: " + Path("missing"));
  EXPECT_EQ(probe.size, "Data Filesize So Far: 5048 bytes");
  EXPECT_EQ(probe.pos, 5048);
  EXPECT_EQ(probe.hi, 5049);
}

// A backend that shows the progress dialog: it keeps every update, and
// presses Cancel at the updates a test asks for, as a user would while
// the build goes on.
struct ShownProgress : wnd::HeadlessBackend {
  std::vector<wnd::DialogSpec> updates;
  /* How many times Cancel is pressed at an update. */
  std::function<int(const wnd::DialogSpec &)> press_at;
  wnd::DialogPress on_press;
  int shown = 0, closed = 0;
  uint32_t ShowDialog(const wnd::DialogSpec &spec, wnd::DialogPress press) override {
    shown++;
    updates.push_back(spec);
    on_press = std::move(press);
    return 7;
  }
  void UpdateDialog(uint32_t dialog, const wnd::DialogSpec &spec) override {
    EXPECT_EQ(dialog, 7u);
    updates.push_back(spec);
    for (int k = press_at ? press_at(spec) : 0; k > 0; k--) on_press(sp::CProgressDlg::kCancel, spec);
  }
  void CloseDialog(uint32_t dialog) override {
    EXPECT_EQ(dialog, 7u);
    closed++;
  }
  static std::string Item(const wnd::DialogSpec &spec, int32_t id) {
    for (const wnd::DialogItem &it : spec.items)
      if (it.id == id) return it.kind == 5 ? std::to_string(it.pos) + "/" + std::to_string(it.hi) : it.text;
    return "?";
  }
};

// The dialog a backend shows follows the copy: its labels and bar at each
// chunk.  Cancel pressed while the build copies is asked about once per
// press: No goes on, and a later press answered Yes ends the build with
// the cancel's lines in the log, no data file (an earlier one stays as it
// was) and the dialog closed.
TEST_F(SpDataFile, CancelPressedDuringTheCopyIsAskedOncePerPress) {
  TwoFiles();
  ts::WriteFile(tmp_ / "c.bin", Pattern(40000, 3)); /* chunks of 16384, 16384, 7232 */
  list_.AddEntry(Path("c.bin"), 0, 0, 40000);
  ts::WriteFile(tmp_ / "out.dat", std::string("earlier"));
  ShownProgress shown;
  mfc::ScopedApp app(&shown, &profile_);
  const std::string third = "Copying 3 of 3: " + Path("c.bin");
  /* Pressed twice as the third entry starts (asked once, after its first
  ** chunk), and once after its second chunk. */
  int presses = 0, thirds = 0;
  shown.press_at = [&](const wnd::DialogSpec &spec) {
    if (ShownProgress::Item(spec, sp::CProgressDlg::kCopyLine) != third) return 0;
    int press = ++thirds == 1 ? 2 : thirds == 3 ? 1 : 0;
    presses += press;
    return press;
  };
  shown.AnswerBoxes({wnd::BoxAnswer::No, wnd::BoxAnswer::Yes});
  ASSERT_EQ(sp::WriteDataFile(list_, Path("out.dat"), 2048, false, false), 0);
  EXPECT_EQ(presses, 3);
  ASSERT_EQ(shown.Boxes().size(), 2u);
  for (const auto &b : shown.Boxes()) EXPECT_EQ(b.text, "Cancel Data File Creation?");
  EXPECT_EQ(shown.shown, 1);
  EXPECT_EQ(shown.closed, 1);
  std::vector<std::string> seen;
  for (const wnd::DialogSpec &u : shown.updates) {
    EXPECT_EQ(u.title, "Creating TAVO Data File");
    seen.push_back(ShownProgress::Item(u, sp::CProgressDlg::kCopyLine) + " | " +
                   ShownProgress::Item(u, sp::CProgressDlg::kSizeLine) + " | " +
                   ShownProgress::Item(u, sp::CProgressDlg::kBar));
  }
  const std::string a = "Copying 1 of 3: " + Path("a.bin"), b = "Copying 2 of 3: " + Path("b.bin");
  EXPECT_EQ(seen, (std::vector<std::string>{
                      " |  | 0/100",
                      "Copying 0 of 3: Initializing File... | Data Filesize So Far: 0 bytes | 0/45048",
                      "Copying 0 of 3: " + Path("a.bin") + " | Data Filesize So Far: 0 bytes | 0/45048",
                      a + " | Data Filesize So Far: 0 bytes | 0/45048",
                      a + " | Data Filesize So Far: 0 bytes | 0/45048",
                      b + " | Data Filesize So Far: 2048 bytes | 2048/45048",
                      b + " | Data Filesize So Far: 2048 bytes | 2048/45048",
                      third + " | Data Filesize So Far: 5048 bytes | 5048/45048",
                      third + " | Data Filesize So Far: 5048 bytes | 5048/45048",
                      third + " | Data Filesize So Far: 21432 bytes | 21432/45048",
                  }))
      << ::testing::PrintToString(seen);
  std::string log = LogText(tmp_, "out.dat.log");
  EXPECT_NE(log.find("Copying file #3, " + Path("c.bin") + ", size = 40000 bytes\r\n"
                     "Current file offset = 5048 (0x000013b8) bytes\r\n"
                     "User Selected CANCEL in progress dialog...\r\n"
                     "Closing data file...\r\n"
                     "Current file offset = 45048 (0x0000aff8) bytes\r\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(ts::ReadFile(tmp_ / "out.dat"), std::vector<uint8_t>({'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
}

// The dialog follows the copy itself: bytes are moved a batch of 64
// chunks at a time, so a Cancel pressed as a large entry's second chunk
// is shown finds the data file one batch on, not at the entry's end.
TEST_F(SpDataFile, TheCopyRunsAtMostABatchAheadOfTheDialog) {
  ts::WriteFile(tmp_ / "big.bin", Pattern(3 << 20, 4));
  list_.AddEntry(Path("big.bin"), 0, 0, 3 << 20);
  ShownProgress shown;
  mfc::ScopedApp app(&shown, &profile_);
  const std::string line = "Copying 1 of 1: " + Path("big.bin");
  int updates = 0;
  shown.press_at = [&](const wnd::DialogSpec &spec) {
    return ShownProgress::Item(spec, sp::CProgressDlg::kCopyLine) == line && ++updates == 3 ? 1 : 0;
  };
  shown.AnswerBoxes({wnd::BoxAnswer::Yes});
  ASSERT_EQ(sp::WriteDataFile(list_, Path("out.dat"), 2048, false, false), 0);
  EXPECT_NE(LogText(tmp_, "out.dat.log")
                .find("User Selected CANCEL in progress dialog...\r\nClosing data file...\r\n"
                      "Current file offset = 1048576 (0x00100000) bytes\r\n"),
            std::string::npos)
      << LogText(tmp_, "out.dat.log");
}

TEST_F(SpDataFile, FileErrorTexts) {
  struct {
    int32_t cause;
    const char *text;
  } cases[] = {{0, "No error occurred."},
               {2, "The file could not be located."},
               {5, "The file could not be accessed."},
               {11, "SHARE.EXE was not loaded, or a shared region was locked."},
               {13, "The disk is full."},
               {14, "The end of file was reached. "},
               {1, "An unspecified error occurred."},
               {15, "An unspecified error occurred."},
               {-1, "An unspecified error occurred."}};
  for (const auto &c : cases) EXPECT_EQ(sp::FileErrorText(c.cause), c.text) << c.cause;
}

TEST_F(SpDataFile, WindowsOutputPathMapsThroughDriveC) {
  TwoFiles();
  std::filesystem::create_directory(tmp_ / "TAVO");
  ASSERT_EQ(sp::WriteDataFile(list_, "C:\\TAVO\\TAVO.DAT", 2048, true, true), 1);
  EXPECT_EQ(ts::ReadFile(tmp_ / "TAVO" / "TAVO.DAT").size(), 8192u);
  EXPECT_TRUE(std::filesystem::exists(tmp_ / "TAVO" / "TAVO.DAT.log"));
}

}  // namespace

}  // namespace datafile_test
