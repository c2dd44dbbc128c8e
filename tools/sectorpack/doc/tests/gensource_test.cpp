/*
 * Tests the writers that put four generated files beside a data file, plus the dialog that edits
 * the header option word. WriteDirectorySource makes the .c or .s file and WriteIncludeFile makes
 * the .h or .i file, each named from the data file's stem. Each test compares what was written
 * with the matching in-memory text builder or with literal text, and checks the message boxes the
 * fixture captures. Each writer returns 1 on success; on failure it returns 0 and shows exactly
 * one box naming the output and the cause. The dialog tests script clicks and check the returned
 * word and the profile keys it is stored under.
 */
#include "sectorpack/gensource.h"

#include <filesystem>

#include "sectorpack/gentext.h"
#include "spfixture.h"

namespace gensource_test {

namespace {

using sptest::AppFixture;

// Reads the file's raw bytes into a string, so any CR the writer put in stays visible to the
// comparisons.
std::string Text(const ts::TempDir &t, const std::string &name) {
  auto b = ts::ReadFile(t / name);
  return std::string(b.begin(), b.end());
}

// Puts a CR before every LF without checking for one already there, so "a\nb\n" becomes
// "a\r\nb\r\n" but "\r\n" would become "\r\r\n".
std::string CrLf(const std::string &s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

class SpGenSource : public AppFixture {
 protected:
  // Two entries with byte sizes 100 and 3000; with 2048-byte sectors they take 1 and 2 blocks,
  // which the header defines below show.
  SpGenSource() {
    list_.AddEntry("C:\\DATA\\LEVEL 1\\movie.dat", 0, 0, 100);
    list_.AddEntry("C:\\DATA\\1UP.BIN", 1, 0, 3000);
  }
  sp::CFileList list_;
};

TEST_F(SpGenSource, FourFilesBesideTheDataFile) {
  std::string out = Path("TAVO.DAT");
  EXPECT_EQ(sp::WriteDirectorySource(list_, out, 2048, false), 1);
  EXPECT_EQ(sp::WriteDirectorySource(list_, out, 2048, true), 1);
  EXPECT_EQ(sp::WriteIncludeFile(list_, out, "C:\\DATA\\", 2048, false, sp::kOptDefault), 1);
  EXPECT_EQ(sp::WriteIncludeFile(list_, out, "C:\\DATA\\", 2048, true, sp::kOptDefault), 1);
  /* .c and .s keep plain line feeds; .h and .i end lines with CR LF. */
  std::string c = Text(tmp_, "TAVO-dat.c");
  EXPECT_EQ(c, sp::DirectorySourceText(list_, 2048, false));
  // The first three fields of each row match the BLOCK, NUMBLOCKS and NUMBYTES defines: 0,1,100
  // and 1,2,3000.
  EXPECT_NE(c.find("{\n\t0,1,100,0,0,0,0,0,\n\t1,2,3000,0,2048,0,0,0,\n};\n\n"), std::string::npos);
  EXPECT_EQ(c.find('\r'), std::string::npos);
  EXPECT_EQ(Text(tmp_, "TAVO-dat.s"), sp::DirectorySourceText(list_, 2048, true));
  // The "C:\DATA\" prefix is dropped, spaces and dots become underscores, and a name that starts
  // with a digit gets a leading underscore. NUMBLOCKS is 3000/2048 rounded up, which is 2.
  EXPECT_EQ(Text(tmp_, "TAVO-dat.h"),
            "#define LEVEL_1_MOVIE_DAT_BLOCK       \t\t(0)\r\n"
            "#define LEVEL_1_MOVIE_DAT_NUMBLOCKS   \t\t(1)\r\n"
            "#define LEVEL_1_MOVIE_DAT_NUMBYTES    \t\t(100)\r\n"
            "\r\n"
            "#define _1UP_BIN_BLOCK       \t\t(1)\r\n"
            "#define _1UP_BIN_NUMBLOCKS   \t\t(2)\r\n"
            "#define _1UP_BIN_NUMBYTES    \t\t(3000)\r\n"
            "\r\n");
  // IncludeFileText returns LF lines, so CRs appear only when the file is written.
  EXPECT_EQ(Text(tmp_, "TAVO-dat.i"),
            CrLf(sp::IncludeFileText(list_, "C:\\DATA\\", 2048, true, sp::kOptDefault)));
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(SpGenSource, UncreatableFileIsReportedAndSkipped) {
  std::string out = Path("missing/TAVO.DAT");
  // The missing folder is reported before anything is written, and the call returns 0.
  EXPECT_EQ(sp::WriteIncludeFile(list_, out, "", 2048, false, 14), 0);
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_EQ(BoxTexts()[0], "Error creating output file\n" + Path("missing/TAVO-dat.h") +
                               "\n\nThe folder for this file does not exist!\n\nError: All or part of "
                               "the path is invalid.");
  /* A path through a plain file names that file: nothing there can be in
  ** use either. */
  ts::WriteFile(tmp_ / "plain", std::string("x"));
  // "plain" is a regular file, so the box names it as the thing standing where the folder should
  // be.
  EXPECT_EQ(sp::WriteDirectorySource(list_, Path("plain/TAVO.DAT"), 2048, false), 0);
  ASSERT_EQ(BoxTexts().size(), 2u);
  EXPECT_EQ(BoxTexts()[1], "Error creating output file\n" + Path("plain/TAVO-dat.c") +
                               "\n\nWhere the folder for this file should be, there is a file:\n\n" +
                               Path("plain") + "\n\nError: All or part of the path is invalid.");
  /* A file in use, or one the user may not replace, keeps the guess,
  ** and the cause follows it. */
  std::filesystem::create_directories(tmp_ / "TAVO-dat.i" / "inner");
  // A non-empty folder at TAVO-dat.i can't be replaced, so this box gets the in-use guess and the
  // access error after it.
  EXPECT_EQ(sp::WriteIncludeFile(list_, Path("TAVO.DAT"), "", 2048, true, 14), 0);
  ASSERT_EQ(BoxTexts().size(), 3u);
  EXPECT_EQ(BoxTexts()[2], "Error creating output file\n" + Path("TAVO-dat.i") +
                               "\n\nAn existing file with that name\nmay still be opened by another\napplication!"
                               "\n\nError: The file could not be accessed.");
  /* The next file goes on. */
  EXPECT_EQ(sp::WriteDirectorySource(list_, Path("TAVO.DAT"), 2048, false), 1);
  /* A link at the name that runs through a file names that file by its
  ** path, never by the held folder the output is opened in. */
  std::filesystem::create_symlink("plain/x.s", tmp_ / "TAVO-dat.s");
  // The relative link resolves to tmp_/plain/x.s, and the box still names the blocking file by its
  // full path.
  EXPECT_EQ(sp::WriteDirectorySource(list_, Path("TAVO.DAT"), 2048, true), 0);
  ASSERT_EQ(BoxTexts().size(), 4u);
  EXPECT_EQ(BoxTexts()[3], "Error creating output file\n" + Path("TAVO-dat.s") +
                               "\n\nWhere the folder for this file should be, there is a file:\n\n" +
                               Path("plain") + "\n\nError: All or part of the path is invalid.");
}

TEST_F(SpGenSource, WindowsOutputPathMapsThroughDriveC) {
  std::filesystem::create_directory(tmp_ / "TAVO");
  // The fixture maps drive C to its temp folder, so the output lands under tmp_/TAVO.
  EXPECT_EQ(sp::WriteDirectorySource(list_, "C:\\TAVO\\TAVO.DAT", 2048, false), 1);
  EXPECT_TRUE(std::filesystem::exists(tmp_ / "TAVO" / "TAVO-dat.c"));
}

class SpHeaderOptions : public AppFixture {};

TEST_F(SpHeaderOptions, AssemblyWordNeverOffersFilename) {
  // With every bit set, the file-name box still shows unticked and disabled, so the assembly word
  // can't carry it.
  int32_t word = 127;
  std::vector<bool> enabled;
  mfc::ScopedDialogScript script([&](mfc::Dialog &d) {
    EXPECT_EQ(d.ResourceId(), 136);
    EXPECT_EQ(d.Title(), "Header File Options");
    EXPECT_FALSE(d.IsItemEnabled(sp::CHeaderOptionsDlg::kFileName));
    EXPECT_EQ(d.IsDlgButtonChecked(sp::CHeaderOptionsDlg::kFileName), 0);
    EXPECT_EQ(d.IsDlgButtonChecked(sp::CHeaderOptionsDlg::kByteOffset), 1);
    d.Click(sp::CHeaderOptionsDlg::kFileName); /* disabled: nothing */
    d.CheckDlgButton(sp::CHeaderOptionsDlg::kFileName, 1); /* even forced */
    d.Click(sp::CHeaderOptionsDlg::kFileRef);               /* unticks */
    d.Click(mfc::IDOK);
  });
  // Passing true selects the assembly word, which is stored only under "Asm Export Options".
  EXPECT_EQ(sp::EditHeaderOptions(&word, true), mfc::IDOK);
  // 127 minus 62 is 65, so two bits were dropped: the one the forced file-name tick couldn't
  // restore and the one unticked by the kFileRef click.
  EXPECT_EQ(word, 62);
  EXPECT_EQ(profile_.GetInt("Export Options", "Asm Export Options", -1), 62);
  EXPECT_FALSE(profile_.Has("Export Options", "C/C++ Export Options"));
}

TEST_F(SpHeaderOptions, CWordRoundTripsAndCancelChangesNothing) {
  int32_t word = sp::kOptDefault;
  {
    mfc::ScopedDialogScript script([&](mfc::Dialog &d) {
      EXPECT_TRUE(d.IsItemEnabled(sp::CHeaderOptionsDlg::kFileName));
      // The default word ticks only 1016 through 1018. After 1010 and 1021 are ticked and 1017 is
      // unticked, the word becomes 75.
      const int32_t boxes[] = {1010, 1016, 1017, 1018, 1019, 1020, 1021};
      const int32_t want[] = {0, 1, 1, 1, 0, 0, 0};
      for (int i = 0; i < 7; i++) EXPECT_EQ(d.IsDlgButtonChecked(boxes[i]), want[i]) << boxes[i];
      d.Click(1010);
      d.Click(1021);
      d.Click(1017);
      d.Click(mfc::IDOK);
    });
    EXPECT_EQ(sp::EditHeaderOptions(&word, false), mfc::IDOK);
  }
  EXPECT_EQ(word, 1 | 2 | 8 | 64);
  EXPECT_EQ(profile_.GetInt("Export Options", "C/C++ Export Options", -1), 75);
  {
    mfc::ScopedDialogScript script([&](mfc::Dialog &d) {
      d.Click(1016);
      d.Click(mfc::IDCANCEL);
    });
    // Cancel discards the 1016 click, so both the word and the stored value stay at 75.
    EXPECT_EQ(sp::EditHeaderOptions(&word, false), mfc::IDCANCEL);
  }
  EXPECT_EQ(word, 75);
  EXPECT_EQ(profile_.GetInt("Export Options", "C/C++ Export Options", -1), 75);
  /* Without anyone to answer, a modal dialog is cancelled. */
  EXPECT_EQ(sp::EditHeaderOptions(&word, false), mfc::IDCANCEL);
  // With no script answering, the dialog returns IDCANCEL and the word is unchanged.
  EXPECT_EQ(word, 75);
}

TEST_F(SpHeaderOptions, QuestionButtonsDescribeTheirFields) {
  mfc::ScopedDialogScript script([&](mfc::Dialog &d) {
    // Each question button opens one OK-only box, so the seven boxes come in click order and index
    // 3 belongs to 1022.
    for (int32_t id : {1013, 1014, 1015, 1022, 1023, 1024, 1025}) d.Click(id);
    d.Click(mfc::IDCANCEL);
  });
  int32_t word = 14;
  sp::EditHeaderOptions(&word, true);
  ASSERT_EQ(backend_.Boxes().size(), 7u);
  for (const auto &b : backend_.Boxes()) {
    EXPECT_EQ(b.caption, "Field Description");
    EXPECT_EQ(b.buttons, wnd::BoxButtons::Ok);
  }
  EXPECT_EQ(backend_.Boxes()[0].text.rfind("The FILEREF field indicates the file's position \nin the overall", 0), 0u);
  EXPECT_NE(backend_.Boxes()[2].text.find("long that spans 3 separate 2048-byte sectors.\n"), std::string::npos);
  EXPECT_EQ(backend_.Boxes()[6].text.rfind("The FILENAME field is a string", 0), 0u);
  EXPECT_EQ(backend_.Boxes()[3].text,
            "The NUMBYTES field indicates the length of the source data\nitem, in bytes.  This field is useful if you have data items\nwhere the length cannot otherwise be determined at runtime.\n");
}

}  // namespace

}  // namespace gensource_test
