#include <filesystem>

#include "mfc/file.h"
#include "sectorpack/datafile.h"
#include "sectorpack/document.h"
#include "sectorpack/gensource.h"

#include "spfixture.h"

namespace sp_inputs_test {

namespace {

using sptest::AppFixture;
using sptest::Pattern;

class SpInputs : public AppFixture {
 protected:
  /* A list of the named files in the folder, each with its size now. */
  sp::CFileList ListOf(std::initializer_list<const char *> names) const {
    sp::CFileList l;
    for (const char *n : names)
      l.AddEntry(Path(n), 0, 0, (int32_t)std::filesystem::file_size(tmp_ / n));
    return l;
  }
  std::vector<uint8_t> Bytes(const char *name) const { return ts::ReadFile(tmp_ / name); }
};

}  // namespace

/* Every file the program reads is one of its inputs, which no output may
** replace; the list it edits is the exception: opened, changed and saved
** over itself in one run. */
TEST_F(SpInputs, AnOpenedListIsSavedOverItself) {
  sp::CSectorpackDoc doc;
  doc.OnNewDocument();
  doc.List().AddEntry("a", 0, 1, 2);
  ASSERT_TRUE(doc.OnSaveDocument(Path("game.lst")));
  sp::CSectorpackDoc edited;
  ASSERT_TRUE(edited.OnOpenDocument(Path("game.lst")));
  edited.List().AddEntry("b", 1, 3, 4);
  edited.SetModifiedFlag();
  ASSERT_TRUE(edited.OnSaveDocument(Path("game.lst"))) << (BoxTexts().empty() ? "" : BoxTexts()[0]);
  sp::CSectorpackDoc back;
  ASSERT_TRUE(back.OnOpenDocument(Path("game.lst")));
  EXPECT_EQ(back.List().Count(), 2);
  EXPECT_TRUE(BoxTexts().empty());
}

/* A build's inputs are what that build reads, not what the program has
** read since it started: INNER.DAT, packed by OUTER's build, is built
** again after INNER's list changed, and INNER.LST, packed too, is saved
** again, all in one process, with no box.  Each build's data file and log
** hold what its own list says. */
TEST_F(SpInputs, WhatOneBuildPackedTheNextBuildOrSaveMayWrite) {
  ts::WriteFile(tmp_ / "a.bin", Pattern(100, 1));
  ts::WriteFile(tmp_ / "b.bin", Pattern(3000, 2));
  sp::CSectorpackDoc inner;
  inner.OnNewDocument();
  inner.List() = ListOf({"a.bin"});
  ASSERT_TRUE(inner.OnSaveDocument(Path("INNER.LST")));
  ASSERT_EQ(sp::WriteDataFile(inner.List(), Path("INNER.DAT"), 2048, false, true), 1);

  sp::CFileList outer = ListOf({"INNER.DAT", "INNER.LST"});
  ASSERT_EQ(sp::WriteDataFile(outer, Path("OUTER.DAT"), 2048, false, true), 1);

  inner.List() = ListOf({"a.bin", "b.bin"});
  inner.SetModifiedFlag();
  sp::BuildReport report;
  EXPECT_EQ(sp::WriteDataFile(inner.List(), Path("INNER.DAT"), 2048, false, true, &report), 1);
  EXPECT_TRUE(report.log_written);
  std::vector<uint8_t> want = Pattern(100, 1);
  want.resize(2048 + 2048);
  std::vector<uint8_t> b = Pattern(3000, 2);
  std::copy(b.begin(), b.end(), want.begin() + 100);
  EXPECT_EQ(Bytes("INNER.DAT"), want);
  std::vector<uint8_t> log = Bytes("INNER.DAT.log");
  EXPECT_NE(std::string(log.begin(), log.end()).find("Copying file #2, " + Path("b.bin")), std::string::npos);

  /* Read outside any build, as by a reader of a window that counts its
  ** reads: a save's inputs are its own, none of which it writes. */
  mfc::File stray;
  ASSERT_TRUE(stray.Open(Path("INNER.LST"), mfc::File::modeRead));
  stray.Abort();
  EXPECT_TRUE(inner.OnSaveDocument(Path("INNER.LST")));
  EXPECT_FALSE(inner.IsModified());
  sp::CSectorpackDoc back;
  ASSERT_TRUE(back.OnOpenDocument(Path("INNER.LST")));
  EXPECT_EQ(back.List().Count(), 2);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{});

  /* OUTER again packs the new INNER.DAT. */
  outer = ListOf({"INNER.DAT", "INNER.LST"});
  ASSERT_EQ(sp::WriteDataFile(outer, Path("OUTER.DAT"), 2048, false, true), 1);
  std::vector<uint8_t> packed = Bytes("OUTER.DAT");
  ASSERT_GE(packed.size(), want.size());
  EXPECT_EQ(std::vector<uint8_t>(packed.begin(), packed.begin() + (long)want.size()), want);
}

/* A generated file written alone is a run of its own: a file the program
** read before (here an earlier header, read outside any run) is no input
** of it, and is written over as any output is. */
TEST_F(SpInputs, AGeneratedFileWrittenAloneIsARunOfItsOwn) {
  ts::WriteFile(tmp_ / "a.bin", Pattern(100, 1));
  ts::WriteFile(tmp_ / "OUT-dat.h", std::string("an earlier header"));
  mfc::File stray;
  ASSERT_TRUE(stray.Open(Path("OUT-dat.h"), mfc::File::modeRead));
  stray.Abort();
  EXPECT_EQ(sp::WriteIncludeFile(ListOf({"a.bin"}), Path("OUT.DAT"), Path(""), 2048, false, 14), 1);
  std::vector<uint8_t> h = Bytes("OUT-dat.h");
  EXPECT_NE(std::string(h.begin(), h.end()).find("_NUMBYTES"), std::string::npos);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
}

}  // namespace sp_inputs_test
