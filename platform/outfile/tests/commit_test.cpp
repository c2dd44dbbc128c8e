/*
** A commit that fails leaves no file and says so: a flush the file
** system refuses, a write the caller did not check, a rename onto what has
** become a folder.  Each case replaces an earlier output, which survives.
*/
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "outfile/outfile.h"
#include "testsupport/outputs.h"
#include "testsupport/privatedev.h"
#include "testsupport/testsupport.h"

namespace outfile_commit_test {

namespace fs = std::filesystem;

struct Case {
  const char *what;
  int err; /* the errno the commit reports */
  /* Writes to the open output and makes its commit fail. */
  std::function<void(of_File *, const fs::path &out)> spoil;
};

TEST(OutFileCommit, AFailedCommitLeavesNoFileAndReportsWhy) {
  static std::vector<char> big(1 << 20);
  const Case cases[] = {
    {"flush refused", EFBIG,
     [](of_File *f, const fs::path &) {
       /* Buffered whole: only the commit's flush reaches the file. */
       setvbuf(f->fp, big.data(), _IOFBF, big.size());
       fwrite(std::string(200000, 'n').data(), 1, 200000, f->fp);
     }},
    {"unchecked failed write", EBADF,
     [](of_File *f, const fs::path &) {
       fputs("new", f->fp);
       errno = 0;
       fgetc(f->fp); /* a write-only stream: sets the error flag */
     }},
    {"rename onto a folder", EISDIR,
     [](of_File *f, const fs::path &out) {
       fputs("new", f->fp);
       fs::remove(out);
       fs::create_directory(out);
       ts::WriteFile(out / "inside", std::string("kept"));
     }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ts::TempDir dir;
    fs::path out = dir / "out.bin";
    ts::WriteFile(out, std::string("old"));
    of_File f;
    int err = 0;
    ASSERT_TRUE(of_Open(&f, out.c_str(), &err));
    ASSERT_TRUE(of_UsesTemp(&f));
    c.spoil(&f, out);
    bool ok;
    {
      ts::FileSizeLimit limit(100000);
      ok = of_Commit(&f, &err);
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(err, c.err) << strerror(err);
    EXPECT_FALSE(of_IsLive(&f));
    EXPECT_EQ(ts::EntryNames(dir.path()), std::vector<std::string>{"out.bin"});
    if (fs::is_directory(out)) {
      EXPECT_EQ(ts::EntryNames(out), std::vector<std::string>{"inside"});
    } else {
      std::vector<uint8_t> old = ts::ReadFile(out);
      EXPECT_EQ(std::string(old.begin(), old.end()), "old");
    }
  }
}

/* Written in place, a failed flush is reported and the output stays. */
TEST(OutFileCommit, AFailedFlushInPlaceIsReported) {
  ts::TempDir dir;
  fs::path link = dir / "full";
  fs::create_symlink("/dev/full", link);
  /* A device of the system's own: only a /dev of the test's own may be at
  ** stake if the writer regresses. */
  bool isolated = ts::WithPrivateDev([&] {
    for (bool update : {false, true}) {
      SCOPED_TRACE(update ? "update" : "write");
      of_File f;
      int err = 0;
      ASSERT_TRUE((update ? of_OpenUpdate : of_Open)(&f, link.c_str(), &err));
      fputs("a few bytes, held in the buffer", f.fp);
      EXPECT_FALSE(of_Commit(&f, &err));
      EXPECT_EQ(err, ENOSPC);
      EXPECT_TRUE(fs::is_symlink(link));
      EXPECT_TRUE(fs::is_character_file("/dev/full"));
    }
  });
  if (!isolated) GTEST_SKIP() << ts::kNoPrivateDev;
}

}  // namespace outfile_commit_test
