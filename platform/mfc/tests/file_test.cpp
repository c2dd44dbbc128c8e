#include "mfc/archive.h"
#include "mfc/file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "testsupport/child.h"
#include "testsupport/outputs.h"
#include "testsupport/privatedev.h"
#include "testsupport/testsupport.h"

namespace file_test {

namespace {

TEST(MfcFile, TextModeWritesCrLf) {
  ts::TempDir t;
  mfc::File f;
  ASSERT_TRUE(f.Open((t / "log").string(), mfc::File::modeWrite | mfc::File::modeCreate | mfc::File::typeText));
  f.WriteString("one\ntwo\n\nthree");
  f.Close();
  auto b = ts::ReadFile(t / "log");
  EXPECT_EQ(std::string(b.begin(), b.end()), "one\r\ntwo\r\n\r\nthree");
  ASSERT_TRUE(f.Open((t / "bin").string(), mfc::File::modeWrite | mfc::File::modeCreate));
  f.WriteString("a\nb");
  f.Close();
  b = ts::ReadFile(t / "bin");
  EXPECT_EQ(std::string(b.begin(), b.end()), "a\nb");
}

TEST(MfcFile, OpenFailuresCarryTheirCause) {
  ts::TempDir t;
  std::filesystem::create_directory(t / "dir");
  struct {
    std::string name;
    uint32_t flags;
    int32_t cause;
  } cases[] = {
      {(t / "missing").string(), mfc::File::modeRead, mfc::kFileNotFound},
      {(t / "no/such/x").string(), mfc::File::modeWrite | mfc::File::modeCreate, mfc::kFileNotFound},
      {(t / "dir").string(), mfc::File::modeRead, mfc::kFileAccessDenied},
      {(t / "dir").string(), mfc::File::modeWrite | mfc::File::modeCreate, mfc::kFileAccessDenied},
      {std::string(5000, 'x'), mfc::File::modeRead, mfc::kFileBadPath},
  };
  for (const auto &c : cases) {
    mfc::File f;
    mfc::FileException e;
    EXPECT_FALSE(f.Open(c.name, c.flags, &e)) << c.name.substr(0, 60);
    EXPECT_EQ(e.cause(), c.cause) << c.name.substr(0, 60);
    EXPECT_FALSE(f.IsOpen());
  }
}

/* A file opened for reading is read to its end, so only a regular file
** is opened, and the open never waits: a FIFO without a writer, by its
** name or through a link, and a device are refused at once as not
** accessible; a regular file through a link opens.  The opens run in a
** copy of the test that an alarm ends, so a regressed open fails the
** test instead of hanging it. */
TEST(MfcFile, OnlyARegularFileIsOpenedForReadingAndNeverWaitedOn) {
  ts::TempDir t;
  ASSERT_EQ(mkfifo((t / "fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink("fifo", t / "fifolink");
  ts::WriteFile(t / "plain", std::string("abc"));
  std::filesystem::create_symlink("plain", t / "plainlink");
  std::string said;
  bool alarmed = false;
  ASSERT_TRUE(ts::ForkWithAlarm(
      10,
      [&] {
        std::string out;
        for (std::string name : {(t / "fifo").string(), (t / "fifolink").string(), std::string("/dev/zero"),
                                 (t / "plainlink").string()}) {
          for (uint32_t extra : {0u, (uint32_t)mfc::File::modeEdited}) {
            mfc::File f;
            mfc::FileException fe;
            out += f.Open(name, mfc::File::modeRead | extra, &fe) ? "opened " : std::to_string(fe.cause()) + " ";
          }
        }
        return out;
      },
      &said, &alarmed));
  ASSERT_FALSE(alarmed) << "an open waited for a writer";
  EXPECT_EQ(said, "5 5 5 5 5 5 opened opened ");
}

TEST(MfcFile, ErrnoToCause) {
  struct {
    int err;
    int32_t cause;
  } cases[] = {{0, mfc::kFileNone},          {ENOENT, mfc::kFileNotFound},
               {ENOTDIR, mfc::kFileBadPath},  {EMFILE, mfc::kFileTooManyOpen},
               {EACCES, mfc::kFileAccessDenied}, {EBADF, mfc::kFileInvalidFile},
               {ESPIPE, mfc::kFileBadSeek},   {EIO, mfc::kFileHardIO},
               {ETXTBSY, mfc::kFileSharingViolation}, {ENOLCK, mfc::kFileLockViolation},
               {ENOSPC, mfc::kFileDiskFull},  {EPIPE, mfc::kFileGeneric}};
  for (const auto &c : cases) EXPECT_EQ(mfc::FileCauseFromErrno(c.err), c.cause) << c.err;
}

TEST(MfcFile, ExclusiveOpenRefusesASecondOne) {
  ts::TempDir t;
  std::string name = (t / "x").string();
  mfc::File a, b;
  ASSERT_TRUE(a.Open(name, mfc::File::modeReadWrite | mfc::File::modeCreate | mfc::File::shareExclusive));
  mfc::FileException e;
  EXPECT_FALSE(b.Open(name, mfc::File::modeReadWrite | mfc::File::modeCreate | mfc::File::shareExclusive, &e));
  EXPECT_EQ(e.cause(), mfc::kFileSharingViolation);
}

TEST(MfcFile, StatusOfFilesAndFolders) {
  ts::TempDir t;
  ts::WriteFile(t / "f", std::string(123, 'a'));
  mfc::FileStatus st;
  ASSERT_TRUE(mfc::GetFileStatus((t / "f").string(), &st));
  EXPECT_EQ(st.size, 123);
  EXPECT_GT(st.mtime, 0);
  EXPECT_FALSE(st.directory);
  ASSERT_TRUE(mfc::GetFileStatus(t.path().string(), &st));
  EXPECT_TRUE(st.directory);
  int32_t cause = 0;
  EXPECT_FALSE(mfc::GetFileStatus((t / "none").string(), &st, &cause));
  EXPECT_EQ(cause, mfc::kFileNotFound);
  EXPECT_TRUE(mfc::RemoveFile((t / "f").string()));
  EXPECT_FALSE(mfc::RemoveFile((t / "f").string()));
}

TEST(MfcArchive, ReadsFieldsAndRaisesEndOfFile) {
  ts::TempDir t;
  ts::WriteFile(t / "a", std::vector<uint8_t>{0x01, 0x02, 0x03, 0x84, 'h', 'i', 0, 'x', 'y', 'z'});
  mfc::File f;
  ASSERT_TRUE(f.Open((t / "a").string(), mfc::File::modeRead));
  mfc::Archive ar(&f, mfc::Archive::load);
  EXPECT_TRUE(ar.IsLoading());
  EXPECT_EQ(ar.ReadI32(), (int32_t)0x84030201);
  EXPECT_EQ(ar.Remaining(), 6u);
  EXPECT_EQ(ar.ReadText(4), "hi");
  EXPECT_EQ(ar.ReadText(2), "yz");
  EXPECT_EQ(ar.Remaining(), 0u);
  try {
    ar.ReadI32();
    FAIL() << "no end of file";
  } catch (const mfc::ArchiveException &e) {
    EXPECT_EQ(e.cause(), mfc::ArchiveException::endOfFile);
  }
  EXPECT_THROW(ar.WriteI32(1), mfc::ArchiveException);
}

/* Loading reads ahead in blocks: fields of every size, across the edges
** of the blocks, fields of a block or more (first, when nothing is read
** ahead, and after others, when some is) come out as the file holds
** them, Remaining counts what is left to hand out, and a field cut by the
** end of the file is the end-of-file error however the blocks fell. */
TEST(MfcArchive, FieldsAcrossReadAheadBlocksComeOutWhole) {
  ts::TempDir t;
  ts::Random rnd(82);
  std::vector<uint8_t> bytes(200000 + rnd.Range(0, 999));
  for (uint8_t &b : bytes) b = (uint8_t)rnd.U32();
  ts::WriteFile(t / "a", bytes);
  /* The sizes of the first field and of the fourth; 0 for a small one. */
  const std::pair<size_t, size_t> kBig[] = {{70000, 70000}, {65536, 65536}, {0, 140000}, {0, 0}};
  for (auto [first, fourth] : kBig) {
    SCOPED_TRACE(std::to_string(first) + ", " + std::to_string(fourth));
    mfc::File f;
    ASSERT_TRUE(f.Open((t / "a").string(), mfc::File::modeRead));
    mfc::Archive ar(&f, mfc::Archive::load);
    size_t at = 0;
    std::vector<uint8_t> field;
    for (size_t k = 0;; k++) {
      size_t n = k == 0 && first ? first : k == 3 && fourth ? fourth : (size_t)rnd.Range(1, 300);
      field.assign(n, 0);
      if (at + n > bytes.size()) {
        EXPECT_THROW(ar.Read(field.data(), n), mfc::ArchiveException);
        break;
      }
      ar.Read(field.data(), n);
      ASSERT_TRUE(std::equal(field.begin(), field.end(), bytes.begin() + (ptrdiff_t)at)) << "field at " << at;
      at += n;
      ASSERT_EQ(ar.Remaining(), bytes.size() - at);
    }
  }
}

/* A file that changes while it is loaded: the blocks read ahead stop at
** the length it had when loading began, so what was appended since is
** left in the file for fields past that length, unread; a file cut short
** since ends the fields it no longer holds with the end-of-file error,
** never with bytes it no longer has. */
TEST(MfcArchive, AFileChangedWhileLoadingIsReadOnlyToItsLengthAndNoFurther) {
  ts::TempDir t;
  ts::Random rnd(8282);
  std::vector<uint8_t> bytes(150000);
  for (uint8_t &b : bytes) b = (uint8_t)rnd.U32();
  const std::vector<uint8_t> more{'m', 'o', 'r', 'e'};
  for (bool grows : {true, false}) {
    SCOPED_TRACE(grows ? "grown" : "cut");
    ts::WriteFile(t / "a", bytes);
    mfc::File f;
    ASSERT_TRUE(f.Open((t / "a").string(), mfc::File::modeRead));
    mfc::Archive ar(&f, mfc::Archive::load);
    const size_t end = grows ? bytes.size() : 100000;
    if (grows) {
      std::vector<uint8_t> longer = bytes;
      longer.insert(longer.end(), more.begin(), more.end());
      ts::WriteFile(t / "a", longer);
    } else {
      ASSERT_EQ(truncate((t / "a").c_str(), (off_t)end), 0);
    }
    size_t at = 0;
    std::vector<uint8_t> field;
    while (at < end) {
      size_t n = std::min(at == 0 ? (size_t)70000 : (size_t)rnd.Range(1, 300), end - at);
      field.assign(n, 0);
      ar.Read(field.data(), n);
      ASSERT_TRUE(std::equal(field.begin(), field.end(), bytes.begin() + (ptrdiff_t)at)) << "field at " << at;
      at += n;
      ASSERT_EQ(ar.Remaining(), bytes.size() - at);
    }
    if (grows) {
      std::vector<uint8_t> next(more.size());
      ASSERT_EQ(f.Read(next.data(), next.size()), more.size());
      EXPECT_EQ(next, more) << "the archive read past the length the file had";
    } else {
      try {
        ar.ReadI32();
        FAIL() << "a field past the cut came out";
      } catch (const mfc::ArchiveException &e) {
        EXPECT_EQ(e.cause(), mfc::ArchiveException::endOfFile);
      }
    }
  }
}

TEST(MfcArchive, StoresNothingUntilFlushedAndRefusesLongText) {
  ts::TempDir t;
  mfc::File f;
  ASSERT_TRUE(f.Open((t / "s").string(), mfc::File::modeWrite | mfc::File::modeCreate));
  {
    mfc::Archive ar(&f, mfc::Archive::store);
    ar.WriteI32(-2);
    ar.WriteText("ab", 4);
    EXPECT_THROW(ar.WriteText("abcd", 4), mfc::ArchiveException);
    EXPECT_EQ(std::filesystem::file_size(t / "s"), 0u);
    ar.Close();
  }
  f.Close();
  EXPECT_EQ(ts::ReadFile(t / "s"), (std::vector<uint8_t>{0xFE, 0xFF, 0xFF, 0xFF, 'a', 'b', 0, 0}));
}

/* A data file reached through a link is written where the link points and
** the link stays; a file the user made private stays private; nothing but
** the output is left in the folder. */
TEST(MfcTempOutput, ReplacesThroughLinksAndKeepsTheMode) {
  ts::TempDir t;
  std::filesystem::create_directory(t / "real");
  ts::WriteFile(t / "real" / "OUT.DAT", std::vector<uint8_t>{'o', 'l', 'd'});
  ASSERT_EQ(chmod((t / "real" / "OUT.DAT").c_str(), 0600), 0);
  std::filesystem::create_symlink("real/OUT.DAT", t / "link.dat");
  mfc::TempOutput out;
  ASSERT_TRUE(out.Open((t / "link.dat").string(), mfc::File::modeReadWrite));
  EXPECT_EQ(std::filesystem::path(out.TempPath()).parent_path(), std::filesystem::canonical(t / "real"));
  out.file().WriteString("new bytes");
  out.Commit();
  EXPECT_TRUE(out.TempPath().empty());
  EXPECT_TRUE(std::filesystem::is_symlink(t / "link.dat"));
  auto b = ts::ReadFile(t / "real" / "OUT.DAT");
  EXPECT_EQ(std::string(b.begin(), b.end()), "new bytes");
  struct stat st;
  ASSERT_EQ(stat((t / "real" / "OUT.DAT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  size_t n = 0;
  for (auto &e : std::filesystem::directory_iterator(t / "real")) n += e.is_regular_file();
  EXPECT_EQ(n, 1u);
}

TEST(MfcTempOutput, DiscardKeepsTheOldFileAndOpenFailureNamesTheOutput) {
  ts::TempDir t;
  ts::WriteFile(t / "OUT.DAT", std::vector<uint8_t>{'o', 'l', 'd'});
  {
    mfc::TempOutput out;
    ASSERT_TRUE(out.Open((t / "OUT.DAT").string(), mfc::File::modeWrite | mfc::File::typeText));
    ASSERT_FALSE(out.TempPath().empty());
    EXPECT_TRUE(std::filesystem::exists(out.TempPath()));
    out.file().WriteString("partial\n");
  } /* destroyed uncommitted */
  auto b = ts::ReadFile(t / "OUT.DAT");
  EXPECT_EQ(std::string(b.begin(), b.end()), "old");
  size_t n = 0;
  for (auto &e : std::filesystem::directory_iterator(t.path())) n += e.is_regular_file();
  EXPECT_EQ(n, 1u);
  mfc::TempOutput out;
  mfc::FileException fe;
  std::string missing = (t / "no" / "OUT.DAT").string();
  EXPECT_FALSE(out.Open(missing, mfc::File::modeWrite, &fe));
  EXPECT_EQ(fe.path(), missing);
  EXPECT_EQ(fe.cause(), mfc::kFileNotFound);
}

/* An output is never waited on: a FIFO, by its name or through a link,
** with a reader or without, is refused at once for writing and for
** update, and nothing reaches a reader, not even an open and a close;
** a socket is refused as well.  The opens run in a copy of the test that
** an alarm ends, so a regressed open fails the test instead of hanging
** it. */
TEST(MfcTempOutput, AFifoIsRefusedAtOnceWithOrWithoutAReader) {
  ts::TempDir t;
  ASSERT_EQ(mkfifo((t / "fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink("fifo", t / "link");
  std::string said;
  bool alarmed = false;
  ASSERT_TRUE(ts::ForkWithAlarm(
      10,
      [&] {
        std::string out;
        for (bool reader : {false, true}) {
          int rd = reader ? open((t / "fifo").c_str(), O_RDONLY | O_NONBLOCK) : -1;
          for (const char *name : {"fifo", "link"}) {
            for (uint32_t mode : {mfc::File::modeWrite, mfc::File::modeReadWrite}) {
              mfc::TempOutput o;
              mfc::FileException fe;
              bool opened = o.Open((t / name).string(), mode, &fe);
              if (opened) {
                o.file().WriteString("bytes");
                o.Commit();
              }
              out += opened ? "opened " : std::to_string(fe.cause()) + " ";
            }
          }
          /* A writer that came and went leaves the reader a hang-up: the
          ** FIFO is refused by its name, before it is opened at all. */
          struct pollfd pfd = {rd, POLLIN, 0};
          if (rd >= 0 && poll(&pfd, 1, 0) > 0 && (pfd.revents & POLLHUP)) out += "opened ";
          char buf[8];
          if (rd >= 0 && read(rd, buf, sizeof buf) > 0) out += "read";
          if (rd >= 0) close(rd);
        }
        return out;
      },
      &said, &alarmed));
  ASSERT_FALSE(alarmed) << "an open waited for a reader";
  EXPECT_EQ(said, "5 5 5 5 5 5 5 5 ");
  EXPECT_TRUE(std::filesystem::is_fifo(t / "fifo"));
  /* Nor is a socket an output: refused the same way. */
  const std::string sock_path = (t / "sock").string();
  ts::BoundSocket sock(sock_path);
  ASSERT_TRUE(sock.ok());
  for (uint32_t mode : {mfc::File::modeWrite, mfc::File::modeReadWrite}) {
    mfc::TempOutput o;
    mfc::FileException fe;
    EXPECT_FALSE(o.Open(sock_path, mode, &fe));
    EXPECT_EQ(fe.cause(), mfc::kFileAccessDenied);
  }
  EXPECT_TRUE(std::filesystem::is_socket(t / "sock"));
}

/* A commit that fails throws with the output's name and leaves no file:
** a rename onto what has become a folder, and a device (reached through a
** link) that refuses the spooled bytes. */
TEST(MfcTempOutput, AFailedCommitThrowsAndLeavesNoFile) {
  struct Case {
    const char *what;
    std::function<void(const std::filesystem::path &out)> before, spoil;
  };
  const Case cases[] = {
    {"rename onto a folder", [](const std::filesystem::path &out) { ts::WriteFile(out, std::string("old")); },
     [](const std::filesystem::path &out) {
       std::filesystem::remove(out);
       std::filesystem::create_directory(out);
     }},
    {"a full device", [](const std::filesystem::path &out) { std::filesystem::create_symlink("/dev/full", out); },
     [](const std::filesystem::path &) {}},
  };
  /* Names the system's own files: only a /dev of the test's own may be
  ** at stake if the writer regresses. */
  bool isolated = ts::WithPrivateDev([&] {
    for (const Case &c : cases) {
      SCOPED_TRACE(c.what);
      ts::TempDir t;
      std::filesystem::path name = t / "OUT.DAT";
      c.before(name);
      mfc::TempOutput out;
      ASSERT_TRUE(out.Open(name.string(), mfc::File::modeReadWrite));
      out.file().WriteString("new bytes");
      c.spoil(name);
      bool threw = false;
      try {
        out.Commit();
      } catch (const mfc::FileException &e) {
        threw = true;
        EXPECT_EQ(e.path(), name.string());
      }
      EXPECT_TRUE(threw);
      EXPECT_TRUE(out.TempPath().empty());
      std::vector<std::string> names;
      for (auto &e : std::filesystem::directory_iterator(t.path())) names.push_back(e.path().filename().string());
      EXPECT_EQ(names, std::vector<std::string>{"OUT.DAT"});
    }
  });
  if (!isolated) GTEST_SKIP() << ts::kNoPrivateDev;
}

}  // namespace

}  // namespace file_test
