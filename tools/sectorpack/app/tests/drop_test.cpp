#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "appfixture.h"
#include "sectorpack/resources.h"

namespace drop_test {
namespace {

namespace fs = std::filesystem;
using sptest::AppFixture;

class SpDrop : public AppFixture {
 protected:
  void SetUp() override { ASSERT_TRUE(Start()); }
};

TEST_F(SpDrop, TwoFilesAndAFolderOfThreeLandAtRowOneInOrder) {
  FillList(3);
  ts::WriteFile(tmp_ / "x.bin", std::string(5, 'x'));
  ts::WriteFile(tmp_ / "y.bin", std::string(6, 'y'));
  fs::create_directories(tmp_ / "pack" / "sub");
  ts::WriteFile(tmp_ / "pack" / "a.bin", std::string(1, 'a'));
  ts::WriteFile(tmp_ / "pack" / "sub" / "b.bin", std::string(2, 'b'));
  ts::WriteFile(tmp_ / "pack" / "z.bin", std::string(3, 'z'));
  Doc()->SetModifiedFlag(false);
  backend_.DropOnFrame(10, RowY(1), {Path("pack"), Path("x.bin"), Path("y.bin")});
  Pump();
  std::vector<std::string> want = {
      Path("f0.bin"), Path("x.bin"), Path("y.bin"), Path("pack") + "/a.bin",
      Path("pack") + "/sub/b.bin", Path("pack") + "/z.bin", Path("f1.bin"), Path("f2.bin")};
  EXPECT_EQ(Names(), want);
  const sp::CFileList &list = Doc()->List();
  EXPECT_EQ(list.Count(), 8);
  EXPECT_EQ(list.Slot(4).size, 2);
  EXPECT_EQ(list.Slot(1).align, 1);
  EXPECT_TRUE(Doc()->IsModified());
  for (int32_t i = 0; i < list.Count(); i++) EXPECT_TRUE(list.Slot(i).in_use) << i;
  EXPECT_GT(backend_.FrameBeeps(), 0u);
}

TEST_F(SpDrop, DroppedOnTheHeaderOrBelowTheRows) {
  FillList(2);
  ts::WriteFile(tmp_ / "x.bin", std::string(5, 'x'));
  backend_.DropOnFrame(10, 5, {Path("x.bin")});
  backend_.DropOnFrame(10, 400, {Path("x.bin")});
  Pump();
  EXPECT_EQ(Names(), (std::vector<std::string>{Path("x.bin"), Path("f0.bin"), Path("f1.bin"),
                                               Path("x.bin")}));
}

TEST_F(SpDrop, ALoopOfSymbolicLinksEndsAndAddsOnlyRegularFiles) {
  fs::create_directories(tmp_ / "loop" / "inner");
  ts::WriteFile(tmp_ / "loop" / "inner" / "data.bin", std::string(4, 'd'));
  fs::create_directory_symlink(tmp_ / "loop", tmp_ / "loop" / "inner" / "back");
  fs::create_symlink(tmp_ / "loop" / "inner" / "data.bin", tmp_ / "loop" / "alias.bin");
  fs::create_symlink(tmp_ / "loop" / "nowhere", tmp_ / "loop" / "dangling");
  backend_.DropOnFrame(10, 5, {Path("loop")});
  Pump();
  EXPECT_EQ(Names(), (std::vector<std::string>{Path("loop") + "/alias.bin",
                                               Path("loop") + "/inner/data.bin"}));
}

TEST_F(SpDrop, OverLongNamesAreRefusedWhenDropped) {
  std::string dir = Path(std::string(120, 'd'));
  fs::create_directories(fs::path(dir) / std::string(120, 'e'));
  std::string deep = dir + "/" + std::string(120, 'e') + "/f.bin";
  ts::WriteFile(deep, std::string(1, 'f'));
  ts::WriteFile(tmp_ / "ok.bin", std::string(1, 'o'));
  ASSERT_GT(deep.size(), sp::kMaxNameBytes);
  backend_.DropOnFrame(10, 5, {deep, Path("ok.bin"), dir});
  Pump();
  EXPECT_EQ(Names(), (std::vector<std::string>{Path("ok.bin")}));
  ASSERT_EQ(backend_.Boxes().size(), 1u);
  EXPECT_NE(backend_.Boxes()[0].text.find("2 dropped file(s)"), std::string::npos);
}

// A file no entry can stand for is refused the same way whichever way it
// comes in: dropped by itself, dropped inside a folder, or chosen with Add
// New File.  A file over 2 GiB (a sparse 3 GB file: no disc space used)
// is refused with a box naming it and why, as is a named pipe dropped or
// chosen by name (a build would wait on it); a folder's pipe is passed by.
// No entry of 0 bytes is made, and the other files dropped go in.  The
// largest size an entry holds, 2,147,483,647 bytes, goes in whichever way
// it comes, with that size; one byte more is refused.
TEST_F(SpDrop, AFileNoEntryCanStandForIsRefusedWhicheverWayItComes) {
  fs::create_directories(tmp_ / "pack");
  ts::WriteFile(tmp_ / "pack" / "big.bin", "");
  fs::resize_file(tmp_ / "pack" / "big.bin", 3000000000ull);
  ASSERT_EQ(mkfifo(Path("pack/pipe").c_str(), 0600), 0);
  ts::WriteFile(tmp_ / "pack" / "ok.bin", std::string(7, 'o'));
  ts::WriteFile(tmp_ / "f0.bin", std::string(1, 'f'));
  fs::create_directories(tmp_ / "edge");
  ts::WriteFile(tmp_ / "edge" / "max.bin", "");
  fs::resize_file(tmp_ / "edge" / "max.bin", (uintmax_t)INT32_MAX);
  ts::WriteFile(tmp_ / "over.bin", "");
  fs::resize_file(tmp_ / "over.bin", (uintmax_t)INT32_MAX + 1);
  const std::string big = Path("pack/big.bin"), pipe = Path("pack/pipe"), ok = Path("pack/ok.bin");
  const std::string max = Path("edge/max.bin"), over = Path("over.bin");
  const std::string huge = "It is larger than a list can hold.";
  const std::string fifo = "It is a named pipe (FIFO), not a file: a data file is built from files only.";
  const std::string dropped =
      "1 dropped file(s) could not be added: their names are longer than 243 characters or hold control "
      "characters, they are larger than a list can hold, or they are no files whose size and date can be "
      "read.\n\n";
  auto chosen = [](const std::string &path, const std::string &reason) {
    return "The file's size and date could not be read:\n\n" + path + "\n\n" + reason + "\n\nThe list is unchanged.";
  };
  const struct {
    bool drop; /* else chosen with Add New File */
    std::vector<std::string> files;
    std::string box; /* "": none */
    std::vector<std::string> added;
  } cases[] = {
      {true, {big, ok}, dropped + big + "\n\n" + huge, {ok}},
      {true, {pipe, ok}, dropped + pipe + "\n\n" + fifo, {ok}},
      {true, {Path("pack")}, dropped + big + "\n\n" + huge, {ok}},
      {false, {big}, chosen(big, huge), {}},
      {false, {pipe}, chosen(pipe, fifo), {}},
      {true, {over, ok}, dropped + over + "\n\n" + huge, {ok}},
      {true, {max}, "", {max}},
      {true, {Path("edge")}, "", {max}},
      {false, {max}, "", {max}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.files[0]);
    Doc()->List() = sp::CFileList();
    Doc()->List().AddEntry(Path("f0.bin"), 1, 0, 1);
    View()->Invalidate();
    View()->context_row = -1;
    backend_.ClearBoxes();
    if (c.drop) {
      backend_.DropOnFrame(10, 5, c.files);
      Pump();
    } else {
      backend_.AnswerFileDialog(c.files[0]);
      app_->m_pMainWnd->SendCommand(sp::ID_ADD_NEW_FILE);
    }
    EXPECT_EQ(BoxTexts(), c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box});
    std::vector<std::string> want = c.added;
    want.push_back(Path("f0.bin"));
    EXPECT_EQ(Names(), want);
    for (const sp::CFileEntry *e : Doc()->List().InUse()) {
      EXPECT_GT(e->size, 0) << e->name;
      if (e->name == max) EXPECT_EQ(e->size, INT32_MAX);
    }
  }
}

// A name with a control character in any of its parts cannot be an
// entry (a generated header would split a definition at it, a row would
// draw a second line): it is refused whichever way it comes in, with the
// box an over-long name gets, the name shown with '?' for the character.
// Other bytes (UTF-8, spaces) go in.
TEST_F(SpDrop, NamesWithControlCharactersAreRefusedWhicheverWayTheyCome) {
  const std::string lf = Path("line\nfeed.bin"), tab = Path("tab\there.bin"), del = Path("del\x7F.bin");
  const std::string utf8 = Path("caf\xC3\xA9 x.bin"), ok = Path("pack/ok.bin");
  const std::string in_cr = Path("pack/cr\rdir/in.bin"), in_vt = Path("v\vdir/a.bin");
  for (const std::string &f : {lf, tab, del, utf8, ok, in_cr, in_vt}) {
    fs::create_directories(fs::path(f).parent_path());
    ts::WriteFile(f, std::string(3, 'c'));
  }
  ts::WriteFile(tmp_ / "f0.bin", std::string(1, 'f'));
  const std::string dropped =
      "1 dropped file(s) could not be added: their names are longer than 243 characters or hold control "
      "characters, they are larger than a list can hold, or they are no files whose size and date can be "
      "read.\n\n";
  auto holds = [](const char *code) {
    return std::string("Its name holds the control character ") + code + ", which a list cannot hold.";
  };
  auto chosen = [](const char *code, const std::string &shown) {
    return std::string("The file name holds the control character ") + code +
           " and cannot be kept in the list:\n\n" + shown;
  };
  enum How { Drop, Add, Select };
  const struct {
    How how;
    std::vector<std::string> files;
    std::string box; /* "": none */
    std::vector<std::string> names; /* the list afterwards */
  } cases[] = {
      {Drop, {lf, Path("f0.bin")}, dropped + Path("line?feed.bin") + "\n\n" + holds("0x0A"), {Path("f0.bin"), Path("f0.bin")}},
      {Drop, {Path("pack")}, dropped + Path("pack/cr?dir/in.bin") + "\n\n" + holds("0x0D"), {ok, Path("f0.bin")}},
      {Drop, {Path("v\vdir")}, dropped + Path("v?dir/a.bin") + "\n\n" + holds("0x0B"), {Path("f0.bin")}},
      {Drop, {utf8}, "", {utf8, Path("f0.bin")}},
      {Add, {tab}, chosen("0x09", Path("tab?here.bin")), {Path("f0.bin")}},
      {Add, {utf8}, "", {utf8, Path("f0.bin")}},
      {Select, {del}, chosen("0x7F", Path("del?.bin")), {Path("f0.bin")}},
      {Select, {lf}, chosen("0x0A", Path("line?feed.bin")), {Path("f0.bin")}},
      /* A name whose status cannot be read is shown the same way. */
      {Add, {Path("gone\nnot.bin")},
       "The file's size and date could not be read:\n\n" + Path("gone?not.bin") +
           "\n\nThe file could not be located.\n\nThe list is unchanged.",
       {Path("f0.bin")}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.files[0]);
    Doc()->List() = sp::CFileList();
    Doc()->List().AddEntry(Path("f0.bin"), 1, 0, 1);
    Doc()->SetModifiedFlag(false);
    View()->Invalidate();
    backend_.ClearBoxes();
    if (c.how == Drop) {
      backend_.DropOnFrame(10, 5, c.files);
      Pump();
    } else {
      View()->context_row = c.how == Add ? -1 : 0;
      backend_.AnswerFileDialog(c.files[0]);
      app_->m_pMainWnd->SendCommand(c.how == Add ? sp::ID_ADD_NEW_FILE : sp::ID_SELECT_DIFFERENT_FILE);
      EXPECT_EQ(Doc()->IsModified(), c.box.empty());
    }
    EXPECT_EQ(BoxTexts(), c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box});
    EXPECT_EQ(Names(), c.names);
  }
}

// An entry's name field holds 243 bytes, whatever characters they make:
// 122 two-byte characters are too many, 121 and one more byte fit.  The
// length is told before a control character.
TEST(SpNameRefusal, CountsBytesThenControlCharacters) {
  std::string e121;
  for (int k = 0; k < 121; k++) e121 += "\xC3\xA9";
  const std::string too_long = "Its name is longer than 243 characters.";
  const struct {
    std::string name, why;
  } cases[] = {
      {std::string(243, 'a'), ""},
      {std::string(244, 'a'), too_long},
      {e121 + "a", ""},
      {e121 + "\xC3\xA9", too_long},
      {std::string(244, '\t'), too_long},
      {"C:\\A\tB", "Its name holds the control character 0x09, which a list cannot hold."},
      {"\x7F", "Its name holds the control character 0x7F, which a list cannot hold."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name.size());
    EXPECT_EQ(sp::NameRefusal(c.name), c.why);
  }
}

// Add New File, Select Different File and a single dropped file take the
// file's last write as the entry's date, as a refresh does, never its
// status change (which writing a date sets to now): a file dated in 2001,
// or ahead of now, keeps that date in the list and in the saved list.
TEST_F(SpDrop, AnAddedFileIsDatedByItsLastWrite) {
  enum How { Drop, Add, Select };
  const int64_t in_2001 = 992606400; /* 2001-06-15 12:00:00 UTC */
  const int64_t ahead = (int64_t)std::time(nullptr) + 30 * 86400LL;
  const struct {
    How how;
    int64_t mtime;
  } cases[] = {{Add, in_2001}, {Select, in_2001}, {Drop, in_2001},
               {Add, ahead},   {Select, ahead},   {Drop, ahead}};
  ts::WriteFile(tmp_ / "f0.bin", std::string(1, 'f'));
  int k = 0;
  for (const auto &c : cases) {
    std::string name = "dated" + std::to_string(k++) + ".bin";
    SCOPED_TRACE(name);
    ts::WriteFile(tmp_ / name, std::string(11, 'd'));
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = (time_t)c.mtime;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(utimensat(AT_FDCWD, Path(name).c_str(), times, 0), 0);
    mfc::FileStatus st;
    ASSERT_TRUE(mfc::GetFileStatus(Path(name), &st));
    ASSERT_EQ(st.mtime, c.mtime);
    ASSERT_GT(std::llabs(st.ctime - c.mtime), 86400LL) << "the status change must differ from the write";
    Doc()->List() = sp::CFileList();
    Doc()->List().AddEntry(Path("f0.bin"), 1, 0, 1);
    View()->Invalidate();
    backend_.ClearBoxes();
    if (c.how == Drop) {
      backend_.DropOnFrame(10, 5, {Path(name)});
      Pump();
    } else {
      View()->context_row = c.how == Add ? -1 : 0;
      backend_.AnswerFileDialog(Path(name));
      app_->m_pMainWnd->SendCommand(c.how == Add ? sp::ID_ADD_NEW_FILE : sp::ID_SELECT_DIFFERENT_FILE);
    }
    EXPECT_TRUE(backend_.Boxes().empty());
    ASSERT_EQ(Names().front(), Path(name));
    const sp::CFileEntry &e = Doc()->List().Slot(0);
    EXPECT_EQ(e.time, (int32_t)c.mtime);
    EXPECT_EQ(e.size, 11);
    ASSERT_TRUE(Doc()->OnSaveDocument(Path("dated.lst")));
    sp::CSectorpackDoc back;
    ASSERT_TRUE(back.OnOpenDocument(Path("dated.lst")));
    ASSERT_GE(back.List().Count(), 1);
    EXPECT_EQ(back.List().Slot(0).time, (int32_t)c.mtime);
  }
}

/* A file's time is the later of its last write (mtime) and its status
** change (ctime, the host's nearest to a creation time).  Setting mtime
** also sets ctime to now, so an mtime in the past leaves ctime the later
** and one in the future mtime. */
TEST_F(SpDrop, FolderFilesCarryTheLaterOfTheirTimes) {
  struct Case {
    const char *name;
    int64_t mtime_from_now; /* seconds */
    bool ctime_later;
  };
  const Case cases[] = {
      {"old.bin", -20 * 365 * 86400LL, true},
      {"ahead.bin", 30 * 86400LL, false},
  };
  fs::create_directories(tmp_ / "t");
  for (const Case &c : cases) {
    ts::WriteFile(tmp_ / "t" / c.name, std::string(9, 'a'));
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = (time_t)(std::time(nullptr) + c.mtime_from_now);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(utimensat(AT_FDCWD, Path(std::string("t/") + c.name).c_str(), times, 0), 0);
  }
  auto found = sp::CollectFolderFiles(Path("t"));
  ASSERT_EQ(found.size(), 2u);
  for (size_t i = 0; i < 2; i++) {
    const Case &c = cases[1 - i]; /* name order: ahead, old */
    mfc::FileStatus st;
    ASSERT_TRUE(mfc::GetFileStatus(Path(std::string("t/") + c.name), &st));
    ASSERT_NE(st.mtime, st.ctime) << c.name;
    ASSERT_EQ(st.ctime > st.mtime, c.ctime_later) << c.name;
    EXPECT_EQ(found[i].path, Path(std::string("t/") + c.name));
    EXPECT_EQ(found[i].time, c.ctime_later ? st.ctime : st.mtime) << c.name;
    EXPECT_EQ(found[i].size, 9);
  }
  /* A drop gives the entries those times. */
  backend_.DropOnFrame(10, 5, {Path("t")});
  Pump();
  ASSERT_EQ(Doc()->List().Count(), 2);
  EXPECT_EQ(Doc()->List().Slot(0).time, (int32_t)found[0].time);
  EXPECT_EQ(Doc()->List().Slot(1).time, (int32_t)found[1].time);
}

}  // namespace
}  // namespace drop_test
