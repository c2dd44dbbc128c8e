#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <iterator>
#include <tuple>
#include <utility>
#include <vector>

#include "appfixture.h"
#include "mfc/dialog.h"
#include "sectorpack/dialogs.h"
#include "sectorpack/gentext.h"
#include "sectorpack/resources.h"
#include "testsupport/asuser.h"
#include "testsupport/child.h"
#include "testsupport/outputs.h"

namespace dialogs_test {
namespace {

namespace fs = std::filesystem;
using sptest::AppFixture;

class SpDialogs : public AppFixture {
 protected:
  void SetUp() override { ASSERT_TRUE(Start()); }

  /* Runs work on a program started afresh in a forked copy of this one,
  ** where files may grow to limit bytes and a write past that raises
  ** SIGXFSZ at its default, which would end the copy: *said is the string
  ** work returned, and the copy must have lived to send all of it. */
  void RunUnderSizeLimit(rlim_t limit, const std::function<std::string()> &work, std::string *said) {
    ts::Answer a;
    ASSERT_TRUE(ts::ForkForAnswer(
        [&] {
          std::signal(SIGXFSZ, SIG_DFL);
          struct rlimit r;
          getrlimit(RLIMIT_FSIZE, &r);
          r.rlim_cur = limit;
          setrlimit(RLIMIT_FSIZE, &r);
        },
        [&] { return Start() ? work() : std::string(); }, &a));
    *said = a.said;
    ASSERT_TRUE(ts::Returned(a));
  }

  /* Readies a build of C:\OUT\GAME.DAT with the header ticked or not
  ** and the clock held at naught; the export dialog is to be answered by
  ** WriteDataAndOk. */
  void ReadyABuildOfGameDat(bool header) {
    Doc()->output_path = "C:\\OUT\\GAME.DAT";
    profile_.WriteInt(sp::kPrefsSection, "Create H Include File", header ? 1 : 0);
    View()->seconds_clock = [] { return int64_t{0}; };
  }

  /* Opens the export dialog on a build of START.DAT from C:\ with no box
  ** shown yet, types home and output into it and leaves the rest to
  ** answer: the dialog must come up once. */
  void ExportTyping(const std::string &home, const std::string &output,
                    const std::function<void(mfc::Dialog &)> &answer) {
    using D = sp::CExportOptionsDlg;
    Doc()->output_path = Path("START.DAT");
    Doc()->home_dir = "C:\\";
    backend_.ClearBoxes();
    int runs = 0;
    mfc::ScopedDialogScript script([&](mfc::Dialog &d) {
      if (d.ResourceId() != 135) return;
      runs++;
      d.SetDlgItemText(D::kHome, home);
      d.SetDlgItemText(D::kOutput, output);
      answer(d);
    });
    View()->OnCreateDataFile();
    EXPECT_EQ(runs, 1);
  }

  static void WriteDataAndOk(mfc::Dialog &d) {
    if (d.ResourceId() != 135) return;
    d.Click(sp::CExportOptionsDlg::kWriteData);
    d.Click(mfc::IDOK);
  }
};

/* The closing box of a build that wrote the data file but not name, an
** earlier file of which is still there: name stands in both lists. */
std::string ClosingBoxNamingTwice(const std::string &name) {
  return "Errors occurred during data file creation!\n\nThe data file was written, but not these files that go "
         "with it:\n\n        " +
         name + "\n\nThese are still there and do not go with this data file:\n\n        " + name +
         "\n\nTime Elapsed: 00:00:00 seconds";
}

TEST_F(SpDialogs, StatisticsShowCountLargestZeroAndPaddedTotal) {
  Doc()->List().AddEntry("C:\\A", 1, 0, 100);
  Doc()->List().AddEntry("C:\\B", 1, 0, 0);
  Doc()->List().AddEntry("C:\\C", 1, 0, 3000);
  std::map<int32_t, std::string> seen;
  mfc::ScopedDialogScript script([&](mfc::Dialog &d) {
    EXPECT_EQ(d.Title(), "File List Statistics");
    for (int32_t id = 1027; id <= 1030; id++) seen[id] = d.GetDlgItemText(id);
    d.Click(mfc::IDOK);
  });
  app_->m_pMainWnd->SendCommand(sp::ID_LIST_STATISTICS);
  EXPECT_EQ(seen[1027], "3");
  EXPECT_EQ(seen[1028], "3000 bytes");
  EXPECT_EQ(seen[1029], "1");
  EXPECT_EQ(seen[1030], "5048 (block padding based on 2048 byte blocks)");
  /* An empty list in a fresh document. */
  sp::CFileList empty;
  sp::CFileListStatsDlg dlg(empty, 2048);
  EXPECT_EQ(dlg.GetDlgItemText(1027), "0");
  EXPECT_EQ(dlg.GetDlgItemText(1028), "0 bytes");
  EXPECT_EQ(dlg.GetDlgItemText(1030), "0 (block padding based on 2048 byte blocks)");
}

TEST_F(SpDialogs, PreferencesCancelWritesNothingAndOkWritesTheFontKeys) {
  wnd::FontSpec bold;
  bold.face = "DejaVu Sans";
  bold.height = -16;
  bold.weight = 700;
  bold.charset = 1;
  bold.point_tenths = 120;
  /* Every value the dialog can write; two are set beforehand with values
  ** that OK would change, the others are missing. */
  profile_.WriteInt(sp::kPrefsSection, "Font-CharSet", 3);
  profile_.WriteInt(sp::kPrefsSection, "Blocksize", 1024);
  const char *const keys[] = {"Font-Name",    "Font-Height",      "Font-Weight",
                              "Font-Italic",  "Font-CharSet",     "Font-PitchFamily",
                              "Font-Quality", "Padding",          "Blocksize"};
  auto settings = [&] {
    std::vector<std::pair<bool, std::string>> out;
    for (const char *k : keys)
      out.emplace_back(profile_.Has(sp::kPrefsSection, k),
                       profile_.GetString(sp::kPrefsSection, k, ""));
    return out;
  };
  const auto before = settings();
  backend_.AnswerFont(bold);
  std::string points;
  mfc::ScopedDialogScript cancel([&](mfc::Dialog &d) {
    EXPECT_EQ(d.GetDlgItemText(sp::CUserPrefsDlg::kFaceName), "Arial");
    EXPECT_EQ(d.GetDlgItemText(sp::CUserPrefsDlg::kPoints), "9 points");
    d.Click(sp::CUserPrefsDlg::kSelectFont);
    points = d.GetDlgItemText(sp::CUserPrefsDlg::kPoints);
    d.Click(mfc::IDCANCEL);
  });
  Doc()->SetModifiedFlag(false);
  View()->OnUserPreferences();
  EXPECT_EQ(points, "12 points");
  const auto after = settings();
  for (size_t i = 0; i < std::size(keys); i++) EXPECT_EQ(after[i], before[i]) << keys[i];
  EXPECT_EQ(profile_.GetInt(sp::kPrefsSection, "Font-CharSet", 0), 3);
  EXPECT_EQ(profile_.GetInt(sp::kPrefsSection, "Blocksize", 0), 1024);
  EXPECT_EQ(View()->DisplayFont().lfFaceName, "Arial");
  EXPECT_FALSE(Doc()->IsModified());

  backend_.AnswerFont(bold);
  mfc::ScopedDialogScript ok([&](mfc::Dialog &d) {
    d.Click(sp::CUserPrefsDlg::kSelectFont);
    d.Click(1052);                    /* 512 bytes */
    d.Click(sp::CUserPrefsDlg::kPadding); /* off */
    d.Click(mfc::IDOK);
  });
  View()->OnUserPreferences();
  EXPECT_EQ(profile_.GetString(sp::kPrefsSection, "Font-Name", ""), "DejaVu Sans");
  EXPECT_EQ(profile_.GetInt(sp::kPrefsSection, "Font-Height", 0), -16);
  EXPECT_EQ(profile_.GetInt(sp::kPrefsSection, "Font-Weight", 0), 700);
  EXPECT_EQ(profile_.GetInt(sp::kPrefsSection, "Font-CharSet", 0), 1);
  EXPECT_EQ(profile_.GetInt(sp::kPrefsSection, "Padding", 1), 0);
  EXPECT_EQ(profile_.GetInt(sp::kPrefsSection, "Blocksize", 0), 512);
  EXPECT_EQ(Doc()->block_size, 2048);
  EXPECT_EQ(View()->DisplayFont().lfWeight, 700);
  EXPECT_TRUE(Doc()->IsModified());
}

// Select Font opens the chooser on the list's font: its face, weight,
// slant and size as the settings hold them, a chosen italic face too.
TEST_F(SpDialogs, SelectFontOpensOnTheListsFont) {
  auto open_chooser = [&] {
    mfc::ScopedDialogScript script([&](mfc::Dialog &d) {
      d.Click(sp::CUserPrefsDlg::kSelectFont);
      d.Click(mfc::IDOK);
    });
    View()->OnUserPreferences();
  };
  /* The defaults: Arial 9 points (height 12 at 96 dots per inch). */
  open_chooser();
  ASSERT_EQ(backend_.FontDialogs(), 1u);
  wnd::FontSpec arial = backend_.LastFontDialog();
  EXPECT_EQ(arial.face, "Arial");
  EXPECT_EQ(arial.height, 12);
  EXPECT_EQ(arial.weight, 400);
  EXPECT_EQ(arial.italic, 0);

  wnd::FontSpec bold_italic;
  bold_italic.face = "DejaVu Sans";
  bold_italic.height = -19;
  bold_italic.weight = 700;
  bold_italic.italic = 1;
  bold_italic.point_tenths = 140;
  backend_.AnswerFont(bold_italic);
  open_chooser();
  EXPECT_EQ(View()->DisplayFont().lfItalic, 1);
  open_chooser();
  ASSERT_EQ(backend_.FontDialogs(), 3u);
  wnd::FontSpec last = backend_.LastFontDialog();
  EXPECT_EQ(last.face, "DejaVu Sans");
  EXPECT_EQ(last.height, -19);
  EXPECT_EQ(last.weight, 700);
  EXPECT_EQ(last.italic, 1);
}

TEST_F(SpDialogs, ExportDialogDefaultsAndTheBlockSizeChange) {
  Doc()->block_size = 1024;
  profile_.WriteInt(sp::kPrefsSection, "Create C Source File", 1);
  int runs = 0;
  mfc::ScopedDialogScript script([&](mfc::Dialog &d) {
    runs++;
    EXPECT_EQ(d.Title(), "Options For Exporting TAVO Data File");
    EXPECT_EQ(d.IsDlgButtonChecked(sp::CExportOptionsDlg::kBs1024), 1);
    EXPECT_EQ(d.IsDlgButtonChecked(sp::CExportOptionsDlg::kWriteData), 0);
    EXPECT_EQ(d.IsDlgButtonChecked(sp::CExportOptionsDlg::kWithDirectory), 0);
    EXPECT_EQ(d.IsDlgButtonChecked(sp::CExportOptionsDlg::kWriteC), 1);
    EXPECT_EQ(d.GetDlgItemText(sp::CExportOptionsDlg::kOutput), "C:\\TAVO\\TAVO.DAT");
    EXPECT_EQ(d.GetDlgItemText(sp::CExportOptionsDlg::kHome), "C:\\");
    d.Click(sp::CExportOptionsDlg::kBs512);
    d.Click(sp::CExportOptionsDlg::kWriteData); /* ticked now, never remembered */
    d.Click(sp::CExportOptionsDlg::kWriteH);    /* off: nothing is written */
    d.Click(mfc::IDOK);
  });
  fs::create_directories(tmp_ / "TAVO");
  View()->OnCreateDataFile();
  EXPECT_EQ(Doc()->block_size, 512);
  EXPECT_EQ(profile_.GetInt(sp::kPrefsSection, "Blocksize", 0), 512);
  EXPECT_EQ(profile_.GetInt(sp::kPrefsSection, "Create H Include File", 1), 0);
  EXPECT_FALSE(Doc()->IsModified());
  Doc()->block_size = 1024;
  View()->OnCreateDataFile();
  EXPECT_EQ(runs, 2);
}

TEST_F(SpDialogs, TheCompletionBoxShowsTheElapsedTime) {
  const struct {
    int64_t seconds;
    const char *line;
  } cases[] = {{3725, "Time Elapsed: 01:02:05 seconds"}, {90000, "Time Elapsed: 01:00:00 seconds"},
               {0, "Time Elapsed: 00:00:00 seconds"}};
  fs::create_directories(tmp_ / "TAVO");
  for (const auto &c : cases) {
    int64_t now = 1000;
    View()->seconds_clock = [&] {
      int64_t t = now;
      now += c.seconds;
      return t;
    };
    mfc::ScopedDialogScript script([](mfc::Dialog &d) { d.Click(mfc::IDOK); });
    backend_.ClearBoxes();
    View()->OnCreateDataFile();
    ASSERT_EQ(backend_.Boxes().size(), 1u);
    EXPECT_EQ(backend_.Boxes()[0].text, std::string("Data file successfully created!\n\n") + c.line);
    EXPECT_EQ(backend_.Boxes()[0].caption, "Sectorpack");
  }
}

TEST_F(SpDialogs, AScriptedExportWritesDataFileHeaderAndLogTogether) {
  ts::WriteFile(tmp_ / "a.bin", std::string(100, 'a'));
  ts::WriteFile(tmp_ / "b.bin", std::string(3000, 'b'));
  Doc()->List().AddEntry("C:\\a.bin", 0, 0, 100);
  Doc()->List().AddEntry("C:\\b.bin", 1, 0, 3000);
  backend_.AnswerFolder(Path(""));
  backend_.AnswerFileDialog(std::string("C:\\OUT\\GAME.DAT"));
  fs::create_directories(tmp_ / "OUT");
  mfc::ScopedDialogScript script([&](mfc::Dialog &d) {
    if (d.ResourceId() != 135) return;
    d.Click(sp::CExportOptionsDlg::kBrowseHome);
    d.SetDlgItemText(sp::CExportOptionsDlg::kHome, "C:\\");
    d.Click(sp::CExportOptionsDlg::kBrowseOutput);
    d.Click(sp::CExportOptionsDlg::kWriteData);
    d.Click(sp::CExportOptionsDlg::kWithDirectory);
    d.Click(mfc::IDOK);
  });
  View()->OnCreateDataFile();
  EXPECT_EQ(backend_.FolderTitles(), (std::vector<std::string>{"Select Home Directory"}));
  EXPECT_EQ(backend_.LastFileDialog().default_ext, "dat");
  EXPECT_EQ(backend_.LastFileDialog().initial_name, "*.dat");
  ASSERT_EQ(backend_.LastFileDialog().filters.size(), 2u);
  EXPECT_EQ(backend_.LastFileDialog().filters[0].second, "*.dat");
  EXPECT_EQ(Doc()->output_path, "C:\\OUT\\GAME.DAT");
  EXPECT_EQ(fs::file_size(tmp_ / "OUT" / "GAME.DAT"), 8192u);
  EXPECT_TRUE(fs::exists(tmp_ / "OUT" / "GAME.DAT.log"));
  EXPECT_TRUE(fs::exists(tmp_ / "OUT" / "GAME-dat.h"));
  ASSERT_FALSE(backend_.Boxes().empty());
  EXPECT_EQ(backend_.Boxes().back().text.rfind("Data file successfully created!", 0), 0u);
}

// Create Data File with the output named by a link to a file not made
// yet (out/GAME.DAT -> ../real/GAME.DAT, real/ there): the data file is
// made where the link leads and the link stays, as a shell's `>` would
// leave it; the log and the header are made under the name given.
TEST_F(SpDialogs, ADataFileNamedByALinkToAFileNotYetMadeIsWrittenThroughIt) {
  ts::WriteFile(tmp_ / "a.bin", std::string(100, 'a'));
  Doc()->List().AddEntry(Path("a.bin"), 0, 0, 100);
  fs::create_directories(tmp_ / "out");
  fs::create_directories(tmp_ / "real");
  fs::create_symlink("../real/GAME.DAT", tmp_ / "out" / "GAME.DAT");
  Doc()->output_path = Path("out/GAME.DAT");
  Doc()->home_dir = Path("");
  profile_.WriteInt(sp::kPrefsSection, "Create H Include File", 1);
  mfc::ScopedDialogScript script([&](mfc::Dialog &d) {
    if (d.ResourceId() != 135) return;
    d.Click(sp::CExportOptionsDlg::kBs2048);
    d.Click(sp::CExportOptionsDlg::kWriteData);
    d.Click(mfc::IDOK);
  });
  View()->OnCreateDataFile();
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_EQ(BoxTexts()[0].rfind("Data file successfully created!\n\n", 0), 0u) << BoxTexts()[0];
  EXPECT_TRUE(fs::is_symlink(tmp_ / "out" / "GAME.DAT"));
  EXPECT_EQ(fs::read_symlink(tmp_ / "out" / "GAME.DAT").string(), "../real/GAME.DAT");
  EXPECT_EQ(ts::EntryNames(tmp_ / "real"), std::vector<std::string>{"GAME.DAT"});
  EXPECT_EQ(ts::ReadFile(tmp_ / "real" / "GAME.DAT").size(), 2048u);
  EXPECT_EQ(ts::EntryNames(tmp_ / "out"), (std::vector<std::string>{"GAME-dat.h", "GAME.DAT", "GAME.DAT.log"}));
}

// The list is saved over itself, so the run does not count it among its
// inputs: a data file, its log or a generated source named like the list
// is refused before anything is written, and the list stays as it was.
// After the box the dialog is still open with everything the user chose
// and the output name focused; a new name then builds.
TEST_F(SpDialogs, AnOutputNamedLikeTheListIsRefusedAndTheDialogStaysOpen) {
  const struct {
    const char *list;
    bool data;
  } cases[] = {{"GAME.DAT", true}, {"GAME.DAT.log", true}, {"GAME-dat.h", false}};
  using D = sp::CExportOptionsDlg;
  ts::WriteFile(tmp_ / "a.bin", std::string(100, 'a'));
  Doc()->List().AddEntry(Path("a.bin"), 0, 0, 100);
  fs::create_directories(tmp_ / "HOME");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.list);
    ASSERT_TRUE(Doc()->OnSaveDocument(Path(c.list)));
    Doc()->SetPathName(Path(c.list));
    std::vector<uint8_t> saved = ts::ReadFile(tmp_ / c.list);
    Doc()->output_path = Path("GAME.DAT");
    Doc()->home_dir = "C:\\";
    Doc()->block_size = 2048;
    profile_.WriteInt(sp::kPrefsSection, "StopOnErrors", 1);
    profile_.WriteInt(sp::kPrefsSection, "Create I Include File", 0);
    backend_.ClearBoxes();
    int runs = 0;
    mfc::ScopedDialogScript script([&](mfc::Dialog &d) {
      if (d.ResourceId() != 135) return;
      runs++;
      d.SetDlgItemText(D::kHome, Path("HOME"));
      d.Click(D::kBs1024);
      if (c.data) d.Click(D::kWriteData);
      if (c.data) d.Click(D::kWithDirectory);
      d.Click(D::kStopOnErrors); /* off */
      d.Click(D::kWriteI);       /* on */
      d.Click(mfc::IDOK);
      ASSERT_EQ(backend_.Boxes().size(), 1u);
      EXPECT_EQ(backend_.Boxes()[0].text.rfind("The file would replace the list itself:", 0), 0u)
          << backend_.Boxes()[0].text;
      EXPECT_EQ(ts::ReadFile(tmp_ / c.list), saved);
      for (const char *n : {"GAME.DAT", "GAME.DAT.log", "GAME-dat.h", "GAME-dat.i"})
        if (n != std::string(c.list)) {
          EXPECT_FALSE(fs::exists(tmp_ / n)) << n;
        }
      ASSERT_FALSE(d.Ended());
      EXPECT_EQ(d.GetFocusId(), D::kOutput);
      EXPECT_EQ(d.GetDlgItemText(D::kHome), Path("HOME"));
      EXPECT_EQ(d.GetDlgItemText(D::kOutput), Path("GAME.DAT"));
      EXPECT_EQ(d.IsDlgButtonChecked(D::kBs1024), 1);
      EXPECT_EQ(d.IsDlgButtonChecked(D::kWriteData), c.data ? 1 : 0);
      EXPECT_EQ(d.IsDlgButtonChecked(D::kWithDirectory), c.data ? 1 : 0);
      EXPECT_EQ(d.IsDlgButtonChecked(D::kStopOnErrors), 0);
      EXPECT_EQ(d.IsDlgButtonChecked(D::kWriteH), 1);
      EXPECT_EQ(d.IsDlgButtonChecked(D::kWriteI), 1);
      d.SetDlgItemText(D::kOutput, Path("OTHER.DAT"));
      d.Click(mfc::IDOK);
      EXPECT_TRUE(d.Ended());
    });
    View()->OnCreateDataFile();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(ts::ReadFile(tmp_ / c.list), saved);
    EXPECT_EQ(Doc()->output_path, Path("OTHER.DAT"));
    EXPECT_EQ(Doc()->home_dir, Path("HOME"));
    EXPECT_EQ(Doc()->block_size, 1024);
    EXPECT_EQ(fs::exists(tmp_ / "OTHER.DAT"), c.data);
    EXPECT_TRUE(fs::exists(tmp_ / "OTHER-dat.i"));
    ASSERT_EQ(backend_.Boxes().size(), 2u);
    EXPECT_EQ(backend_.Boxes()[1].text.rfind("Data file successfully created!", 0), 0u);
    for (const char *n : {"GAME.DAT", "GAME.DAT.log", "GAME-dat.h", "GAME-dat.i", "OTHER.DAT",
                          "OTHER.DAT.log", "OTHER-dat.h", "OTHER-dat.i"})
      if (n != std::string(c.list)) fs::remove(tmp_ / n);
    fs::remove(tmp_ / c.list);
  }
}

// A list opened through another user's link in a sticky folder is read
// through it all the same: a data file named at the list's own file would
// replace it, and is refused in the dialog with its box, though a write
// through the link's name would go nowhere.  The list's bytes stay as they
// were.  The link is given to a third id and the writer runs as an
// unprivileged user, so the case holds the same under root.
TEST_F(SpDialogs, AListOpenedThroughAnotherUsersLinkIsNotReplacedByTheDataFile) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give links to other users";
  if (!ts::OpenToUnprivileged(tmp_.path())) GTEST_SKIP() << "the test folder is closed to other users";
  using D = sp::CExportOptionsDlg;
  ts::WriteFile(tmp_ / "a.bin", std::string(100, 'a'));
  Doc()->List().AddEntry(Path("a.bin"), 0, 0, 100);
  fs::create_directories(tmp_ / "home");
  fs::create_directories(tmp_ / "shared");
  ASSERT_EQ(chmod((tmp_ / "shared").c_str(), 01777), 0);
  const std::string list = Path("home/L.LST"), through = Path("shared/to-list");
  ASSERT_TRUE(Doc()->OnSaveDocument(list));
  const std::vector<uint8_t> saved = ts::ReadFile(list);
  for (const char *n : {"home", "home/L.LST"}) ASSERT_EQ(chown(Path(n).c_str(), ts::kUnprivilegedId, ts::kUnprivilegedId), 0);
  fs::create_symlink(list, through);
  ASSERT_EQ(lchown(through.c_str(), 4242, 4242), 0);
  std::string failure;
  bool ran = ts::AsUnprivileged(
      [&]() -> std::string {
        if (!Doc()->OnOpenDocument(through)) return "the list did not open through the link";
        Doc()->SetPathName(through);
        Doc()->output_path = list;
        backend_.ClearBoxes();
        std::vector<std::string> boxes;
        mfc::ScopedDialogScript script([&](mfc::Dialog &d) {
          if (d.ResourceId() != 135) return;
          d.Click(D::kWriteData);
          d.Click(mfc::IDOK);
          boxes = BoxTexts();
          /* Refused, the dialog stays open until the user gives up. */
          if (!d.Ended()) d.Click(mfc::IDCANCEL);
        });
        View()->OnCreateDataFile();
        const std::string want = "The file would replace the list itself:\n\n" + list + "\n\nChoose another name for the data file.";
        if (boxes != std::vector<std::string>{want}) return "boxes: " + ::testing::PrintToString(boxes);
        return std::string();
      },
      &failure);
  if (!ran) GTEST_SKIP() << "cannot drop to an unprivileged user";
  EXPECT_EQ(failure, "");
  EXPECT_EQ(ts::ReadFile(list), saved);
  EXPECT_EQ(ts::EntryNames(tmp_ / "home"), std::vector<std::string>{"L.LST"});
  EXPECT_EQ(fs::read_symlink(through).string(), list);
}

// The home directory and the output path go into the list, whose fields
// hold 199 characters each: a longer one is refused with a box when OK is
// pressed, before anything is built, and the dialog stays open with that
// field focused; with a name that fits the build goes on and the list
// still saves.  199 characters are taken.
TEST_F(SpDialogs, AHomeOrOutputPathTheListCannotHoldIsRefusedInTheDialog) {
  using D = sp::CExportOptionsDlg;
  const std::string dir = Path("");
  ASSERT_LT(dir.size() + 10, 199u);
  auto sized = [&](size_t n) { return dir + std::string(n - dir.size(), 'o'); };
  const std::string fits = sized(199), over = sized(200), far_over = sized(250);
  /* The field holds bytes: 199 characters of two bytes each are too many,
  ** and 199 bytes of them fit. */
  std::string two_byte = dir; /* 199 characters, a folder every 60 */
  for (size_t n = dir.size(); n < 199; n++) two_byte += (n - dir.size()) % 60 == 59 ? "/" : "\xC3\xA9";
  std::string two_byte_fits = dir;
  while (two_byte_fits.size() + 2 <= 199) two_byte_fits += "\xC3\xA9";
  while (two_byte_fits.size() < 199) two_byte_fits += 'o';
  auto box = [](const std::string &what, const std::string &path, const std::string &choose) {
    return what + " is longer than 199 characters and cannot be kept in the list:\n\n" + path + "\n\n" + choose;
  };
  const std::string home_box = "The home directory", out_box = "The data file's name";
  const std::string home_choose = "Choose a shorter one.", out_choose = "Choose a shorter name for the data file.";
  const struct {
    std::string home, output;
    std::string box; /* "": taken */
    int32_t focus;
  } cases[] = {
      {"C:\\", over, box(out_box, over, out_choose), D::kOutput},
      {"C:\\", far_over, box(out_box, far_over, out_choose), D::kOutput},
      {over, Path("GAME.DAT"), box(home_box, over, home_choose), D::kHome},
      {over, far_over, box(home_box, over, home_choose), D::kHome},
      {fits, fits, "", 0},
      {"C:\\", two_byte, box(out_box, two_byte, out_choose), D::kOutput},
      {two_byte, Path("GAME.DAT"), box(home_box, two_byte, home_choose), D::kHome},
      {two_byte_fits, two_byte_fits, "", 0},
  };
  ts::WriteFile(tmp_ / "a.bin", std::string(100, 'a'));
  Doc()->List().AddEntry(Path("a.bin"), 0, 0, 100);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.home.size());
    SCOPED_TRACE(c.output.size());
    ExportTyping(c.home, c.output, [&](mfc::Dialog &d) {
      d.Click(mfc::IDOK);
      if (c.box.empty()) {
        EXPECT_TRUE(d.Ended());
        return;
      }
      EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.box});
      ASSERT_FALSE(d.Ended());
      EXPECT_EQ(d.GetFocusId(), c.focus);
      EXPECT_EQ(d.GetDlgItemText(D::kHome), c.home);
      EXPECT_EQ(d.GetDlgItemText(D::kOutput), c.output);
      EXPECT_FALSE(fs::exists(c.output + "-dat.h"));
      d.SetDlgItemText(D::kHome, "C:\\");
      d.SetDlgItemText(D::kOutput, Path("SHORT.DAT"));
      d.Click(mfc::IDOK);
      EXPECT_TRUE(d.Ended());
    });
    std::string want = c.box.empty() ? c.output : Path("SHORT.DAT");
    EXPECT_EQ(Doc()->output_path, want);
    EXPECT_EQ(Doc()->home_dir, c.box.empty() ? c.home : "C:\\");
    EXPECT_TRUE(fs::exists(sp::OutputName(want, "-dat.h")));
    EXPECT_EQ(backend_.Boxes().back().text.rfind("Data file successfully created!", 0), 0u);
    /* The list keeps what the dialog took. */
    backend_.ClearBoxes();
    EXPECT_TRUE(Doc()->OnSaveDocument(Path("paths.lst")));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
    fs::remove(sp::OutputName(want, "-dat.h"));
  }
}

// A home directory or data file name with a control character (pasted
// into the dialog) would be built and saved in the list, which holds none:
// OK refuses it with a box naming the field, the character and the path
// shown with '?' for it; the dialog stays open with that field focused,
// nothing is built, and with a path that holds none the build goes on.
TEST_F(SpDialogs, AHomeOrOutputPathWithAControlCharacterIsRefusedInTheDialog) {
  using D = sp::CExportOptionsDlg;
  const std::string dir = Path("");
  const struct {
    std::string home, output;
    std::string box;
    int32_t focus;
  } cases[] = {
      {"C:\\DA\tTA\\", Path("GAME.DAT"),
       "The home directory holds the control character 0x09 and cannot be kept in the list:\n\nC:\\DA?TA\\\n\n"
       "Choose another one.",
       D::kHome},
      {"C:\\DATA\n", Path("GAME.DAT"),
       "The home directory holds the control character 0x0A and cannot be kept in the list:\n\nC:\\DATA?\n\n"
       "Choose another one.",
       D::kHome},
      {"C:\\\x7F", Path("GAME.DAT"),
       "The home directory holds the control character 0x7F and cannot be kept in the list:\n\nC:\\?\n\n"
       "Choose another one.",
       D::kHome},
      {"C:\\", dir + "GA\tME.DAT",
       "The data file's name holds the control character 0x09 and cannot be kept in the list:\n\n" + dir +
           "GA?ME.DAT\n\nChoose another name for the data file.",
       D::kOutput},
      {"C:\\", dir + "GAME.DAT\n",
       "The data file's name holds the control character 0x0A and cannot be kept in the list:\n\n" + dir +
           "GAME.DAT?\n\nChoose another name for the data file.",
       D::kOutput},
      {"C:\\", dir + "GAME\r.DAT",
       "The data file's name holds the control character 0x0D and cannot be kept in the list:\n\n" + dir +
           "GAME?.DAT\n\nChoose another name for the data file.",
       D::kOutput},
      {"C:\\", dir + "GAME\x7F.DAT",
       "The data file's name holds the control character 0x7F and cannot be kept in the list:\n\n" + dir +
           "GAME?.DAT\n\nChoose another name for the data file.",
       D::kOutput},
      {"C:\\", dir + "\x01GAME.DAT",
       "The data file's name holds the control character 0x01 and cannot be kept in the list:\n\n" + dir +
           "?GAME.DAT\n\nChoose another name for the data file.",
       D::kOutput},
      {"C:\\", dir + "GAME.DAT\x1F",
       "The data file's name holds the control character 0x1F and cannot be kept in the list:\n\n" + dir +
           "GAME.DAT?\n\nChoose another name for the data file.",
       D::kOutput},
      /* The home directory is looked at first. */
      {"C:\\\x1B", dir + "G\x02.DAT",
       "The home directory holds the control character 0x1B and cannot be kept in the list:\n\nC:\\?\n\n"
       "Choose another one.",
       D::kHome},
  };
  ts::WriteFile(tmp_ / "a.bin", std::string(100, 'a'));
  Doc()->List().AddEntry(Path("a.bin"), 0, 0, 100);
  for (const auto &c : cases) {
    SCOPED_TRACE(sp::VisibleName(c.home) + " | " + sp::VisibleName(c.output));
    ExportTyping(c.home, c.output, [&](mfc::Dialog &d) {
      d.Click(D::kWriteData);
      d.Click(mfc::IDOK);
      EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.box});
      ASSERT_FALSE(d.Ended());
      EXPECT_EQ(d.GetFocusId(), c.focus);
      EXPECT_EQ(d.GetDlgItemText(D::kHome), c.home);
      EXPECT_EQ(d.GetDlgItemText(D::kOutput), c.output);
      EXPECT_EQ(ts::EntryNames(tmp_.path()), std::vector<std::string>{"a.bin"});
      d.SetDlgItemText(D::kHome, "C:\\");
      d.SetDlgItemText(D::kOutput, Path("SHORT.DAT"));
      d.Click(mfc::IDOK);
      EXPECT_TRUE(d.Ended());
    });
    EXPECT_EQ(Doc()->output_path, Path("SHORT.DAT"));
    EXPECT_EQ(Doc()->home_dir, "C:\\");
    EXPECT_EQ(backend_.Boxes().back().text.rfind("Data file successfully created!", 0), 0u);
    for (const char *n : {"SHORT.DAT", "SHORT.DAT.log", "SHORT-dat.h"}) fs::remove(tmp_ / n);
  }
}

// Add New File and Select Different File take a chosen file's size and
// date from its status: a typed name whose status cannot be read (no such
// file, a name under a file) or a folder is refused with a box naming it
// and the reason, as is one larger than an entry's size holds or a named
// pipe; the list and its modified flag stay as they were.
TEST_F(SpDialogs, AChosenFileWhoseStatusCannotBeReadIsRefused) {
  FillList(2);
  fs::create_directories(tmp_ / "folder");
  /* A sparse file one byte past the largest size: no disk space used. */
  ts::WriteFile(tmp_ / "huge.bin", "");
  fs::resize_file(tmp_ / "huge.bin", (uintmax_t)INT32_MAX + 1);
  const std::string located = "The file could not be located.";
  const std::string bad_path = "All or part of the path is invalid.";
  const std::string folder = "It is a folder, not a file.";
  const std::string huge = "It is larger than a list can hold.";
  /* A named pipe: a build would wait on it. */
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  const std::string fifo = "It is a named pipe (FIFO), not a file: a data file is built from files only.";
  const struct {
    uint32_t command;
    std::string path;
    const std::string &reason;
  } cases[] = {
      {sp::ID_ADD_NEW_FILE, Path("missing.bin"), located},
      {sp::ID_ADD_NEW_FILE, Path("f0.bin/inner.bin"), bad_path},
      {sp::ID_ADD_NEW_FILE, Path("folder"), folder},
      {sp::ID_SELECT_DIFFERENT_FILE, Path("missing.bin"), located},
      {sp::ID_SELECT_DIFFERENT_FILE, Path("f0.bin/inner.bin"), bad_path},
      {sp::ID_SELECT_DIFFERENT_FILE, Path("folder"), folder},
      {sp::ID_ADD_NEW_FILE, Path("huge.bin"), huge},
      {sp::ID_SELECT_DIFFERENT_FILE, Path("huge.bin"), huge},
      {sp::ID_SELECT_DIFFERENT_FILE, Path("pipe"), fifo},
  };
  auto entries = [&] {
    std::vector<std::tuple<std::string, int32_t, int32_t, int32_t>> out;
    for (const sp::CFileEntry *e : Doc()->List().InUse())
      out.emplace_back(e->name, e->align, e->time, e->size);
    return out;
  };
  const auto before = entries();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    Doc()->SetModifiedFlag(false);
    View()->context_row = 1;
    backend_.ClearBoxes();
    backend_.AnswerFileDialog(c.path);
    app_->m_pMainWnd->SendCommand(c.command);
    ASSERT_EQ(backend_.Boxes().size(), 1u);
    EXPECT_EQ(backend_.Boxes()[0].text, "The file's size and date could not be read:\n\n" + c.path +
                                            "\n\n" + c.reason + "\n\nThe list is unchanged.");
    EXPECT_EQ(entries(), before);
    EXPECT_FALSE(Doc()->IsModified());
  }
  /* A file that is there goes in, with its size. */
  ts::WriteFile(tmp_ / "there.bin", std::string(5, 't'));
  backend_.ClearBoxes();
  backend_.AnswerFileDialog(Path("there.bin"));
  app_->m_pMainWnd->SendCommand(sp::ID_SELECT_DIFFERENT_FILE);
  EXPECT_TRUE(backend_.Boxes().empty());
  EXPECT_EQ(Names()[1], Path("there.bin"));
  EXPECT_EQ(Doc()->List().Slot(1).size, 5);
  EXPECT_TRUE(Doc()->IsModified());
}

TEST_F(SpDialogs, AFailedBuildNamesTheLog) {
  Doc()->List().AddEntry("C:\\missing.bin", 0, 0, 100);
  mfc::ScopedDialogScript script([&](mfc::Dialog &d) {
    if (d.ResourceId() != 135) return;
    d.Click(sp::CExportOptionsDlg::kWriteData);
    d.Click(mfc::IDOK);
  });
  fs::create_directories(tmp_ / "TAVO");
  View()->OnCreateDataFile();
  ASSERT_FALSE(backend_.Boxes().empty());
  EXPECT_NE(backend_.Boxes().back().text.find(
                "Errors occurred during data file creation!\n\nSee logfile for more "
                "information:\n\n        C:\\TAVO\\TAVO.DAT.log\n\n"),
            std::string::npos);
}

// The closing box says that errors occurred whenever an output that was
// asked for was not written (each has had its own box), and names the log
// only when the failed build wrote it: never one left by an earlier build.
TEST_F(SpDialogs, TheClosingBoxReportsEveryOutputNotWritten) {
  using D = sp::CExportOptionsDlg;
  const std::string errors = "Errors occurred during data file creation!\n\n";
  const std::string see_log =
      errors + "See logfile for more information:\n\n        C:\\OUT\\GAME.DAT.log\n\n";
  const std::string success = "Data file successfully created!\n\n";
  const std::string not_with_it =
      errors + "The data file was written, but not these files that go with it; none of an earlier build is "
               "left in their place:\n\n        C:\\OUT\\";
  const std::string header_not = not_with_it + "GAME-dat.h\n\n";
  const std::string log_not = not_with_it + "GAME.DAT.log\n\n";
  const std::string folder = "The folder for this file does not exist!";
  const struct {
    const char *what;
    const char *output;
    const char *entry; /* a third entry's file, or "huge", "header blocked", "log blocked" */
    std::vector<int32_t> clicks;
    size_t boxes;
    const std::string &closing;
    std::string first_box_has;
  } cases[] = {
      {"sources into a missing folder", "C:\\NONE\\GAME.DAT", nullptr,
       {D::kWriteC, D::kWriteS, D::kWriteI}, 5, errors, folder},
      /* Each source alone (the header is ticked as the dialog opens). */
      {"-dat.c alone into a missing folder", "C:\\NONE\\GAME.DAT", nullptr, {D::kWriteH, D::kWriteC}, 2,
       errors, "GAME-dat.c"},
      {"-dat.s alone into a missing folder", "C:\\NONE\\GAME.DAT", nullptr, {D::kWriteH, D::kWriteS}, 2,
       errors, "GAME-dat.s"},
      {"-dat.h alone into a missing folder", "C:\\NONE\\GAME.DAT", nullptr, {}, 2, errors, "GAME-dat.h"},
      {"-dat.i alone into a missing folder", "C:\\NONE\\GAME.DAT", nullptr, {D::kWriteH, D::kWriteI}, 2,
       errors, "GAME-dat.i"},
      {"header of a list too large", "C:\\OUT\\GAME.DAT", "huge", {}, 2, errors, "32-bit"},
      {"data file into a missing folder", "C:\\NONE\\GAME.DAT", nullptr,
       {D::kWriteData, D::kWriteH}, 2, errors, folder},
      {"data file of a list too large", "C:\\OUT\\GAME.DAT", "huge", {D::kWriteData, D::kWriteH}, 3,
       errors, "2147483647 bytes"},
      {"data file stopped at a missing source", "C:\\OUT\\GAME.DAT", "C:\\gone.bin",
       {D::kWriteData, D::kWriteH}, 3, see_log, "gone.bin"},
      /* A file where the output's folder should be is named. */
      {"data file under a file", "C:\\OUT\\movie.bin\\GAME.DAT", "movie", {D::kWriteData, D::kWriteH}, 2,
       errors, "Where the folder for this file should be, there is a file:\n\n" + Path("OUT/movie.bin")},
      {"-dat.h under a file", "C:\\OUT\\movie.bin\\GAME.DAT", "movie", {}, 2, errors,
       "Where the folder for this file should be, there is a file:\n\n" + Path("OUT/movie.bin")},
      {"data file written, header not", "C:\\OUT\\GAME.DAT", "header blocked", {D::kWriteData}, 2,
       header_not, "GAME-dat.h"},
      {"data file written, its log not", "C:\\OUT\\GAME.DAT", "log blocked", {D::kWriteData, D::kWriteH},
       2, log_not, "log file"},
      {"data file and header written", "C:\\OUT\\GAME.DAT", nullptr, {D::kWriteData}, 1, success, ""},
  };
  ts::WriteFile(tmp_ / "a.bin", std::string(100, 'a'));
  fs::create_directories(tmp_ / "OUT");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Doc()->List() = sp::CFileList();
    Doc()->List().AddEntry("C:\\a.bin", 0, 0, 100);
    std::string entry = c.entry ? c.entry : "";
    if (entry == "huge") {
      Doc()->List().AddEntry("C:\\big1.bin", 0, 0, INT32_MAX - 4096);
      Doc()->List().AddEntry("C:\\big2.bin", 1, 0, 4096);
    } else if (entry == "header blocked") {
      fs::create_directories(tmp_ / "OUT" / "GAME-dat.h" / "inner");
    } else if (entry == "movie") {
      ts::WriteFile(tmp_ / "OUT" / "movie.bin", std::string("movie"));
    } else if (!entry.empty() && entry != "log blocked") {
      Doc()->List().AddEntry(entry, 0, 0, 10);
    }
    ts::WriteFile(tmp_ / "OUT" / "GAME.DAT.log", std::string("an earlier build"));
    Doc()->output_path = c.output;
    for (const char *k : {"Create C Source File", "Create S Source File", "Create I Include File"})
      profile_.WriteInt(sp::kPrefsSection, k, 0);
    profile_.WriteInt(sp::kPrefsSection, "Create H Include File", 1);
    profile_.WriteInt(sp::kPrefsSection, "StopOnErrors", 1);
    View()->seconds_clock = [] { return int64_t{0}; };
    /* A folder takes the log's name while the data file is written. */
    auto block_log = [&](mfc::Dialog &) {
      if (entry != "log blocked") return;
      fs::remove_all(tmp_ / "OUT" / "GAME.DAT.log");
      fs::create_directories(tmp_ / "OUT" / "GAME.DAT.log" / "inner");
    };
    mfc::ScopedDialogScript script(
        [&](mfc::Dialog &d) {
          if (d.ResourceId() != 135) return;
          for (int32_t id : c.clicks) d.Click(id);
          d.Click(mfc::IDOK);
        },
        block_log);
    backend_.ClearBoxes();
    View()->OnCreateDataFile();
    std::vector<std::string> boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), c.boxes) << ::testing::PrintToString(boxes);
    EXPECT_EQ(boxes.back(), c.closing + "Time Elapsed: 00:00:00 seconds");
    if (c.boxes > 1) {
      EXPECT_NE(boxes[0].find(c.first_box_has), std::string::npos) << boxes[0];
      EXPECT_EQ(boxes[0].find("may still in use"), std::string::npos) << boxes[0];
    }
    /* A data file whose own box did not name it is named in one more. */
    if (c.boxes == 3)
      EXPECT_EQ(boxes[1], "The data file was not written:\n\n" + std::string(c.output) +
                              mfc::HostPathNote(c.output) + "\n\nA data file already there is left as it was.");
    fs::remove_all(tmp_ / "OUT" / "GAME-dat.h");
    fs::remove_all(tmp_ / "OUT" / "GAME.DAT.log");
    fs::remove_all(tmp_ / "OUT" / "movie.bin");
  }
}

// A build that stops (a missing source, a source that shrank, a full
// disk, a log that cannot be made) writes no data file, and the generated
// files that describe the data file are not written either: the earlier
// data file and the earlier sources stay as they were, and match.  After
// the box with the reason, a box names the data file and the files left
// as they were; the closing box reports errors.
TEST_F(SpDialogs, AStoppedBuildLeavesTheEarlierDataFileAndItsSources) {
  const std::string out = "C:\\OUT\\GAME.DAT";
  const std::string not_written = "The data file was not written:\n\n" + out + mfc::HostPathNote(out) +
                                  "\n\nA data file already there is left as it was.";
  const std::string sources_too =
      "\n\nThe files that describe it were not written either; those already there are left as they "
      "were:\n\nC:\\OUT\\GAME-dat.c\nC:\\OUT\\GAME-dat.s\nC:\\OUT\\GAME-dat.h\nC:\\OUT\\GAME-dat.i";
  const std::string errors = "Errors occurred during data file creation!\n\n";
  const std::string see_log = errors + "See logfile for more information:\n\n        " + out + ".log\n\n";
  const struct {
    const char *what;
    bool sources;
    std::string first_box_starts;
    const std::string &closing;
  } cases[] = {
      {"a missing source", true, "There was an error opening a source file:\n\nC:\\gone.bin", see_log},
      {"a source that shrank", true, "End of source file reached prematurely:\n\nC:\\b.bin", see_log},
      {"a full disk", true, "There was an error writing the data file:\n\n" + out, see_log},
      {"a source that shrank, no sources ticked", false, "End of source file reached prematurely:", see_log},
      {"a log that cannot be made", true, "Error creating log file\nC:\\OUT\\GAME.DAT.log", errors},
      {"a log that cannot be made, no sources ticked", false, "Error creating log file", errors},
  };
  ts::WriteFile(tmp_ / "a.bin", std::string(100, 'a'));
  ts::WriteFile(tmp_ / "b.bin", std::string(3000, 'b'));
  ts::WriteFile(tmp_ / "big.bin", std::string(200000, 'g'));
  fs::create_directories(tmp_ / "OUT");
  const char *const earlier[] = {"GAME.DAT", "GAME-dat.c", "GAME-dat.s", "GAME-dat.h", "GAME-dat.i"};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string what = c.what;
    for (const char *n : earlier) ts::WriteFile(tmp_ / "OUT" / n, "earlier " + std::string(n));
    Doc()->List() = sp::CFileList();
    Doc()->List().AddEntry("C:\\a.bin", 0, 0, 100);
    if (what == "a missing source") Doc()->List().AddEntry("C:\\gone.bin", 0, 0, 10);
    if (what.rfind("a source that shrank", 0) == 0) Doc()->List().AddEntry("C:\\b.bin", 1, 0, 5000);
    if (what == "a full disk") Doc()->List().AddEntry("C:\\big.bin", 1, 0, 200000);
    if (what.rfind("a log", 0) == 0) fs::create_directories(tmp_ / "OUT" / "GAME.DAT.log" / "inner");
    Doc()->output_path = out;
    profile_.WriteInt(sp::kPrefsSection, "StopOnErrors", 1);
    for (const char *k : {"Create C Source File", "Create S Source File", "Create H Include File",
                          "Create I Include File"})
      profile_.WriteInt(sp::kPrefsSection, k, c.sources ? 1 : 0);
    View()->seconds_clock = [] { return int64_t{0}; };
    mfc::ScopedDialogScript script(WriteDataAndOk);
    backend_.ClearBoxes();
    {
      std::unique_ptr<ts::FileSizeLimit> limit;
      if (what == "a full disk") limit = std::make_unique<ts::FileSizeLimit>(65536);
      View()->OnCreateDataFile();
    }
    std::vector<std::string> boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 3u) << ::testing::PrintToString(boxes);
    EXPECT_EQ(boxes[0].rfind(c.first_box_starts, 0), 0u) << boxes[0];
    EXPECT_EQ(boxes[1], not_written + (c.sources ? sources_too : ""));
    EXPECT_EQ(boxes[2], c.closing + "Time Elapsed: 00:00:00 seconds");
    for (const char *n : earlier) {
      std::vector<uint8_t> left = ts::ReadFile(tmp_ / "OUT" / n);
      EXPECT_EQ(std::string(left.begin(), left.end()), "earlier " + std::string(n)) << n;
    }
    fs::remove_all(tmp_ / "OUT" / "GAME.DAT.log");
  }
  /* The build that completes writes them all. */
  Doc()->List() = sp::CFileList();
  Doc()->List().AddEntry("C:\\a.bin", 0, 0, 100);
  for (const char *k : {"Create C Source File", "Create S Source File", "Create H Include File",
                        "Create I Include File"})
    profile_.WriteInt(sp::kPrefsSection, k, 1);
  mfc::ScopedDialogScript script(WriteDataAndOk);
  backend_.ClearBoxes();
  View()->OnCreateDataFile();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Data file successfully created!\n\nTime Elapsed: 00:00:00 seconds"});
  for (const char *n : earlier) {
    std::vector<uint8_t> now = ts::ReadFile(tmp_ / "OUT" / n);
    EXPECT_NE(std::string(now.begin(), now.end()), "earlier " + std::string(n)) << n;
  }
}

// Under a file size limit (ulimit -f) a data file that would pass it is a
// failed write, as on a full disk, with a line that names the limit: the
// program is not ended by the signal the system sends, and the unsaved
// list stays.  The program runs in a copy of the test that starts with
// the signal's default action and the limit, as a shell's ulimit -f
// leaves it, and builds a 2 MiB data file: under 1 MiB (ulimit -f 1024)
// the data file fails; under 200 bytes the log does too, with the same
// line, and is not left behind.
TEST_F(SpDialogs, AFileSizeLimitFailsTheWriteAndTheProgramGoesOn) {
  ts::WriteFile(tmp_ / "big.bin", "");
  fs::resize_file(tmp_ / "big.bin", 2 << 20);
  fs::create_directories(tmp_ / "OUT");
  const std::string out = Path("OUT/GAME.DAT");
  const std::string limit_line =
      "The file reached the size limit for files this program writes (ulimit -f); the disk may have room.";
  const std::string data_box =
      "There was an error writing the data file:\n\n" + out + "\n\nError 13: The disk is full.\n" + limit_line + "\n";
  const struct {
    rlim_t limit;
    std::string said;
    std::vector<std::string> left; /* in OUT afterwards */
  } cases[] = {
      {1 << 20,
       data_box + "\x1e" + "Errors occurred during data file creation!\n\nSee logfile for more information:\n\n        " +
           out + ".log\n\nTime Elapsed: 00:00:00 seconds\x1elist kept",
       {"GAME.DAT.log"}},
      {200,
       "Error writing the log file\n" + out + ".log\n\nError: The disk is full.\n" + limit_line + "\x1e" + data_box +
           "\x1e" + "Errors occurred during data file creation!\n\nTime Elapsed: 00:00:00 seconds\x1elist kept",
       {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.limit);
    fs::remove_all(tmp_ / "OUT");
    fs::create_directories(tmp_ / "OUT");
    std::string said;
    ASSERT_NO_FATAL_FAILURE(RunUnderSizeLimit(
        c.limit,
        [&] {
          Doc()->List().AddEntry(Path("big.bin"), 0, 0, 2 << 20);
          Doc()->SetModifiedFlag(true);
          Doc()->output_path = out;
          for (const char *k : {"Create C Source File", "Create S Source File", "Create H Include File",
                                "Create I Include File"})
            profile_.WriteInt(sp::kPrefsSection, k, 0);
          View()->seconds_clock = [] { return int64_t{0}; };
          mfc::ScopedDialogScript script(WriteDataAndOk);
          View()->OnCreateDataFile();
          std::string all;
          for (const std::string &b : BoxTexts()) all += b + '\x1e';
          return all + (Doc()->IsModified() ? "list kept" : "list lost");
        },
        &said));
    EXPECT_EQ(said, c.said);
    /* No temporary is left, nor a log that could not be written. */
    EXPECT_EQ(ts::EntryNames(tmp_ / "OUT"), c.left);
  }
}

// Saving a list under a file size limit smaller than it is a failed
// write with the limit's line, not the end of the program: the earlier
// list stays as it was, no temporary is left, and the list is still
// marked changed.
TEST_F(SpDialogs, AFileSizeLimitFailsASaveAndTheProgramGoesOn) {
  ts::WriteFile(tmp_ / "L.LST", std::string("earlier"));
  const std::string list = Path("L.LST");
  std::string said;
  ASSERT_NO_FATAL_FAILURE(RunUnderSizeLimit(
      1000,
      [&] {
        /* Some 2,700 bytes of list. */
        for (int i = 0; i < 10; i++) Doc()->List().AddEntry(Path("a" + std::to_string(i) + ".bin"), 0, 0, 1);
        Doc()->SetModifiedFlag(true);
        std::string all = Doc()->OnSaveDocument(list) ? "saved" : "not saved";
        for (const std::string &b : BoxTexts()) all += '\x1e' + b;
        return all + (Doc()->IsModified() ? "\x1elist kept" : "\x1elist lost");
      },
      &said));
  EXPECT_EQ(said, "not saved\x1e" "Cannot write " + list +
                      "\n\nThe disk is full.\nThe file reached the size limit for files this program writes "
                      "(ulimit -f); the disk may have room.\x1elist kept");
  EXPECT_EQ(ts::EntryNames(tmp_.path()), std::vector<std::string>{"L.LST"});
  std::vector<uint8_t> kept = ts::ReadFile(tmp_ / "L.LST");
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "earlier");
}

// The log beside a data file is the one of the build that wrote it, or
// none, and the closing box says so.  An earlier build of 100 entries
// left its data file, log, -dat.c and -dat.h; a build of 99 under a file
// size limit writes its data file and -dat.c whole, while its log and
// -dat.h pass the limit: the earlier log and -dat.h are not left beside
// the new data file, each failure has its box, and the closing box names
// the two files that were not written.
TEST_F(SpDialogs, ALogPastTheLimitLeavesNoEarlierLogBesideTheNewDataFile) {
  using D = sp::CExportOptionsDlg;
  fs::create_directories(tmp_ / "IN");
  fs::create_directories(tmp_ / "OUT");
  for (int i = 0; i < 100; i++) ts::WriteFile(tmp_ / "IN" / ("f" + std::to_string(i) + ".bin"), std::string());
  const std::string out = Path("OUT/GAME.DAT"), log = out + ".log", header = Path("OUT/GAME-dat.h");
  auto build = [&](int n) {
    Doc()->List() = sp::CFileList();
    for (int i = 0; i < n; i++) Doc()->List().AddEntry(Path("IN/f" + std::to_string(i) + ".bin"), 0, 0, 0);
    Doc()->output_path = out;
    for (const char *k : {"Create C Source File", "Create H Include File"}) profile_.WriteInt(sp::kPrefsSection, k, 1);
    for (const char *k : {"Create S Source File", "Create I Include File"}) profile_.WriteInt(sp::kPrefsSection, k, 0);
    View()->seconds_clock = [] { return int64_t{0}; };
    mfc::ScopedDialogScript script([&](mfc::Dialog &d) {
      if (d.ResourceId() != 135) return;
      d.Click(D::kWriteData);
      d.Click(D::kWithDirectory);
      d.Click(mfc::IDOK);
    });
    backend_.ClearBoxes();
    View()->OnCreateDataFile();
    std::string all;
    for (const std::string &b : BoxTexts()) all += b + '\x1e';
    return all;
  };
  ASSERT_EQ(build(100), "Data file successfully created!\n\nTime Elapsed: 00:00:00 seconds\x1e");
  std::vector<uint8_t> earlier_log = ts::ReadFile(log);
  ASSERT_NE(std::string(earlier_log.begin(), earlier_log.end()).find("Copying 100 files"), std::string::npos);
  std::string said;
  ASSERT_NO_FATAL_FAILURE(RunUnderSizeLimit(8192, [&] { return build(99); }, &said));
  const std::string limit_line =
      "\nThe file reached the size limit for files this program writes (ulimit -f); the disk may have room.";
  EXPECT_EQ(said, "Error writing the log file\n" + log + "\n\nError: The disk is full." + limit_line + "\x1e" +
                      "Error writing output file\n" + header + "\n\nError: The disk is full." + limit_line + "\x1e" +
                      "Errors occurred during data file creation!\n\nThe data file was written, but not these files "
                      "that go with it; none of an earlier build is left in their place:\n\n        " +
                      log + "\n        " + header + "\n\nTime Elapsed: 00:00:00 seconds\x1e");
  EXPECT_EQ(ts::EntryNames(tmp_ / "OUT"), (std::vector<std::string>{"GAME-dat.c", "GAME.DAT"}));
  /* The data file holds the directory of 99 entries, then its end. */
  std::vector<uint8_t> data = ts::ReadFile(out);
  ASSERT_EQ(data.size(), 4096u);
  EXPECT_EQ(std::vector<uint8_t>(data.begin() + 99 * 32, data.begin() + 99 * 32 + 16), std::vector<uint8_t>(16, 0xFF));
  std::vector<uint8_t> c = ts::ReadFile(tmp_ / "OUT" / "GAME-dat.c");
  std::string c_text(c.begin(), c.end());
  EXPECT_EQ(std::count(c_text.begin(), c_text.end(), '\t'), 99);
}

// A log and a -dat.h named by links to files no build made (the user's
// notes, a shared header), under a file size limit that the log and the
// header pass while the data file is written whole: the files the links
// lead to stay whole, the links stay, and the closing box names both as
// not written and as still there.  So too when the log's link is
// re-pointed at another file while the build runs.
TEST_F(SpDialogs, LinksToFilesNoBuildMadeAreNeverRemovedForAFailedWrite) {
  using D = sp::CExportOptionsDlg;
  for (const char *d : {"IN", "OUT", "notes", "shared", "victim"}) fs::create_directories(tmp_ / d);
  for (int i = 0; i < 99; i++) ts::WriteFile(tmp_ / "IN" / ("f" + std::to_string(i) + ".bin"), std::string());
  const std::string out = Path("OUT/GAME.DAT"), log = out + ".log", header = Path("OUT/GAME-dat.h");
  for (bool re_point : {false, true}) {
    SCOPED_TRACE(re_point ? "the log's link re-pointed during the build" : "links");
    for (const std::string &n : {log, header, out}) fs::remove(n);
    ts::WriteFile(tmp_ / "notes" / "notes.txt", std::string("my notes"));
    ts::WriteFile(tmp_ / "shared" / "common.h", std::string("#define SHARED 1\n"));
    ts::WriteFile(tmp_ / "victim" / "precious.txt", std::string("precious"));
    fs::create_symlink(tmp_ / "notes" / "notes.txt", log);
    fs::create_symlink(tmp_ / "shared" / "common.h", header);
    std::string said;
    ASSERT_NO_FATAL_FAILURE(RunUnderSizeLimit(
        8192,
        [&] {
          for (int i = 0; i < 99; i++) Doc()->List().AddEntry(Path("IN/f" + std::to_string(i) + ".bin"), 0, 0, 0);
          Doc()->output_path = out;
          profile_.WriteInt(sp::kPrefsSection, "Create H Include File", 1);
          View()->seconds_clock = [] { return int64_t{0}; };
          mfc::ScopedDialogScript script(
              [&](mfc::Dialog &d) {
                if (d.ResourceId() != 135) return;
                d.Click(D::kWriteData);
                d.Click(D::kWithDirectory);
                d.Click(mfc::IDOK);
              },
              [&](mfc::Dialog &d) {
                if (!re_point || d.ResourceId() != 138) return;
                fs::remove(log);
                fs::create_symlink(tmp_ / "victim" / "precious.txt", log);
              });
          View()->OnCreateDataFile();
          std::string all;
          for (const std::string &b : BoxTexts()) all += b + '\x1e';
          return all;
        },
        &said));
    EXPECT_NE(said.find("Errors occurred during data file creation!\n\nThe data file was written, but not these "
                        "files that go with it:\n\n        " +
                        log + "\n        " + header +
                        "\n\nThese are still there and do not go with this data file:\n\n        " + log +
                        "\n        " + header + "\n\nTime Elapsed: 00:00:00 seconds\x1e"),
              std::string::npos)
        << said;
    auto text = [](const fs::path &p) {
      std::vector<uint8_t> b = ts::ReadFile(p);
      return std::string(b.begin(), b.end());
    };
    EXPECT_EQ(text(tmp_ / "notes" / "notes.txt"), "my notes");
    EXPECT_EQ(text(tmp_ / "shared" / "common.h"), "#define SHARED 1\n");
    EXPECT_EQ(text(tmp_ / "victim" / "precious.txt"), "precious");
    EXPECT_TRUE(fs::is_symlink(log));
    EXPECT_TRUE(fs::is_symlink(header));
    EXPECT_EQ(fs::read_symlink(log), tmp_ / (re_point ? "victim/precious.txt" : "notes/notes.txt"));
    EXPECT_EQ(fs::file_size(out), 4096u);
    for (const char *d : {"notes", "shared", "victim"}) EXPECT_EQ(ts::EntryNames(tmp_ / d).size(), 1u) << d;
  }
}

// A link at the name of a generated file or of the log beside a new data
// file, whatever it leads to, stands there after the build: the file's own
// box gives its reason, and the closing box names the file as not written
// and as still there, never as "none of an earlier build is left".  The
// links: another user's link to nothing in a sticky folder (refused), a
// link to itself (too many levels), a link to /dev/full (written in place,
// the disk full).  Run as an unprivileged user, who cannot change /dev
// whatever the build does; the other user's link needs root to be planted.
TEST_F(SpDialogs, ALinkLeftAtAnOutputsNameIsNamedAsStillThere) {
  if (!ts::OpenToUnprivileged(tmp_.path())) GTEST_SKIP() << "the test folder is closed to other users";
  const struct {
    const char *what;
    const char *name;  /* in OUT */
    const char *to;    /* the link's text */
    uid_t owner;       /* 0: the writer's own */
    const char *own_box_has;
  } cases[] = {
      {"another user's link to nothing at the header's name", "GAME-dat.h", "nowhere/x.h", 4242,
       "Error creating output file\nC:\\OUT\\GAME-dat.h"},
      {"a link to itself at the header's name", "GAME-dat.h", "GAME-dat.h", 0,
       "Error creating output file\nC:\\OUT\\GAME-dat.h"},
      {"a link to /dev/full at the header's name", "GAME-dat.h", "/dev/full", 0,
       "Error writing output file\nC:\\OUT\\GAME-dat.h"},
      {"a link to /dev/full at the log's name", "GAME.DAT.log", "/dev/full", 0,
       "Error writing the log file\nC:\\OUT\\GAME.DAT.log"},
  };
  ts::WriteFile(tmp_ / "a.bin", std::string(100, 'a'));
  Doc()->List().AddEntry("C:\\a.bin", 0, 0, 100);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(tmp_ / "OUT");
    fs::create_directories(tmp_ / "OUT");
    ASSERT_EQ(chmod((tmp_ / "OUT").c_str(), 01777), 0);
    const fs::path link = tmp_ / "OUT" / c.name;
    fs::create_symlink(c.to, link);
    uid_t owner = c.owner ? c.owner : ts::kUnprivilegedId;
    if (geteuid() == 0) ASSERT_EQ(lchown(link.c_str(), owner, owner), 0);
    else if (c.owner) continue;
    ReadyABuildOfGameDat(true);
    mfc::ScopedDialogScript script(WriteDataAndOk);
    auto body = [&] {
      backend_.ClearBoxes();
      View()->OnCreateDataFile();
      std::vector<std::string> boxes = BoxTexts();
      if (boxes.size() != 2 || boxes[0].rfind(c.own_box_has, 0) != 0 ||
          boxes[1] != ClosingBoxNamingTwice("C:\\OUT\\" + std::string(c.name)))
        return "boxes: " + ::testing::PrintToString(boxes);
      return std::string();
    };
    std::string failure;
    if (!ts::AsUnprivileged(body, &failure)) failure = body();
    EXPECT_EQ(failure, "");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link).string(), c.to);
    EXPECT_EQ(fs::file_size(tmp_ / "OUT" / "GAME.DAT"), 2048u);
  }
}

// A build's inputs are the sources it reads, for as long as the command
// runs, whatever the program read before: INNER.DAT, its header and its
// list, packed by OUTER's build, are written again by INNER's next build
// and save in the same program, with no box but the closing one.
TEST_F(SpDialogs, WhatOneBuildPackedTheNextBuildOrSaveMayWrite) {
  ts::WriteFile(tmp_ / "a.bin", std::string(100, 'a'));
  ts::WriteFile(tmp_ / "b.bin", std::string(3000, 'b'));
  profile_.WriteInt(sp::kPrefsSection, "Create H Include File", 1);
  View()->seconds_clock = [] { return int64_t{0}; };
  auto build = [&](const std::vector<std::string> &names, const std::string &out) {
    Doc()->List() = sp::CFileList();
    for (const std::string &n : names) {
      int64_t size = 0, mtime = 0;
      EXPECT_TRUE(sp::HostFileStat(n, &size, &mtime)) << n;
      Doc()->List().AddEntry(n, 0, (int32_t)mtime, (int32_t)size);
    }
    Doc()->output_path = out;
    mfc::ScopedDialogScript script(WriteDataAndOk);
    backend_.ClearBoxes();
    View()->OnCreateDataFile();
    return BoxTexts();
  };
  const std::vector<std::string> success = {"Data file successfully created!\n\nTime Elapsed: 00:00:00 seconds"};
  ASSERT_EQ(build({"C:\\a.bin"}, "C:\\INNER.DAT"), success);
  ASSERT_TRUE(Doc()->OnSaveDocument(Path("INNER.LST")));
  ASSERT_EQ(build({"C:\\INNER.DAT", "C:\\INNER-dat.h", "C:\\INNER.LST"}, "C:\\OUTER.DAT"), success);
  EXPECT_EQ(build({"C:\\a.bin", "C:\\b.bin"}, "C:\\INNER.DAT"), success);
  EXPECT_EQ(fs::file_size(tmp_ / "INNER.DAT"), 4096u);
  std::vector<uint8_t> h = ts::ReadFile(tmp_ / "INNER-dat.h");
  EXPECT_NE(std::string(h.begin(), h.end()).find("B_BIN_NUMBYTES"), std::string::npos);
  backend_.ClearBoxes();
  Doc()->SetModifiedFlag(true);
  EXPECT_TRUE(Doc()->OnSaveDocument(Path("INNER.LST")));
  EXPECT_TRUE(BoxTexts().empty()) << ::testing::PrintToString(BoxTexts());
  sp::CSectorpackDoc back;
  ASSERT_TRUE(back.OnOpenDocument(Path("INNER.LST")));
  EXPECT_EQ(back.List().Count(), 2);
}

// A log of the build that could not be put in place, over an earlier
// one that cannot be removed either (the folder is sticky and the earlier
// log another user's: the build's user may write it, not rename over it
// nor remove it), is named twice in the closing box: as not written, and
// as still there.  The data file is written; the earlier log stays as it
// was.  Run as an unprivileged user, whom the kernel holds to that.
TEST_F(SpDialogs, AnEarlierLogThatCannotBeRemovedIsNamedAsStillThere) {
  if (!ts::OpenToUnprivileged(tmp_.path())) GTEST_SKIP() << "the test folder is closed to other users";
  fs::create_directories(tmp_ / "OUT");
  ts::WriteFile(tmp_ / "a.bin", std::string(100, 'a'));
  ts::WriteFile(tmp_ / "OUT" / "GAME.DAT.log", std::string("an earlier build"));
  ASSERT_EQ(chmod((tmp_ / "OUT" / "GAME.DAT.log").c_str(), 0666), 0);
  ASSERT_EQ(chmod((tmp_ / "OUT").c_str(), 01777), 0);
  Doc()->List().AddEntry("C:\\a.bin", 0, 0, 100);
  ReadyABuildOfGameDat(false);
  mfc::ScopedDialogScript script(WriteDataAndOk);
  std::string failure;
  bool ran = ts::AsUnprivileged(
      [&] {
        backend_.ClearBoxes();
        View()->OnCreateDataFile();
        std::vector<std::string> boxes = BoxTexts();
        const std::string closing = ClosingBoxNamingTwice("C:\\OUT\\GAME.DAT.log");
        if (boxes.size() != 2 || boxes[0].rfind("Error writing the log file\n", 0) != 0 || boxes[1] != closing)
          return "boxes: " + ::testing::PrintToString(boxes);
        return std::string();
      },
      &failure);
  if (!ran) GTEST_SKIP() << "no unprivileged user can be had here";
  EXPECT_EQ(failure, "");
  std::vector<uint8_t> log = ts::ReadFile(tmp_ / "OUT" / "GAME.DAT.log");
  EXPECT_EQ(std::string(log.begin(), log.end()), "an earlier build");
  EXPECT_EQ(ts::EntryNames(tmp_ / "OUT"), (std::vector<std::string>{"GAME.DAT", "GAME.DAT.log"}));
}

// Within the command, the sources its build read are its inputs: a
// generated file named like one of them is not written over, and its box
// says why; the data file is written, and the closing box names the
// generated file as not written and still there.
TEST_F(SpDialogs, AGeneratedFileNamedLikeASourceIsNotWrittenOver) {
  fs::create_directories(tmp_ / "OUT");
  ts::WriteFile(tmp_ / "a.bin", std::string(100, 'a'));
  ts::WriteFile(tmp_ / "OUT" / "GAME-dat.h", std::string("a header of my own"));
  Doc()->List().AddEntry("C:\\a.bin", 0, 0, 100);
  Doc()->List().AddEntry("C:\\OUT\\GAME-dat.h", 0, 0, 18);
  ReadyABuildOfGameDat(true);
  mfc::ScopedDialogScript script(WriteDataAndOk);
  View()->OnCreateDataFile();
  std::vector<std::string> boxes = BoxTexts();
  ASSERT_EQ(boxes.size(), 2u) << ::testing::PrintToString(boxes);
  EXPECT_EQ(boxes[0].rfind("Error creating output file\nC:\\OUT\\GAME-dat.h", 0), 0u) << boxes[0];
  EXPECT_NE(boxes[0].find("\n\nThis is one of the files of the list, which the build read: it is not written over."),
            std::string::npos)
      << boxes[0];
  EXPECT_EQ(boxes[1], ClosingBoxNamingTwice("C:\\OUT\\GAME-dat.h"));
  std::vector<uint8_t> h = ts::ReadFile(tmp_ / "OUT" / "GAME-dat.h");
  EXPECT_EQ(std::string(h.begin(), h.end()), "a header of my own");
  EXPECT_EQ(fs::file_size(tmp_ / "OUT" / "GAME.DAT"), 2048u);
}

// Each generated file that is not written is reported, whatever the
// files written after it do: with all four ticked and one of them blocked
// (a folder takes its name), its box comes and the closing box says that
// errors occurred, while the other three are written over the earlier
// build's.  With the data file ticked as well, the closing box names the
// blocked file as one that goes with the new data file and was not
// written, and only that one: each of the four is handled under its own
// name, and nothing this build wrote is removed.
TEST_F(SpDialogs, EachSourceNotWrittenIsReportedWhateverTheOthersDo) {
  ts::WriteFile(tmp_ / "a.bin", std::string(100, 'a'));
  Doc()->List().AddEntry("C:\\a.bin", 0, 0, 100);
  fs::create_directories(tmp_ / "OUT");
  Doc()->output_path = "C:\\OUT\\GAME.DAT";
  for (const char *k : {"Create C Source File", "Create S Source File", "Create H Include File",
                        "Create I Include File"})
    profile_.WriteInt(sp::kPrefsSection, k, 1);
  View()->seconds_clock = [] { return int64_t{0}; };
  const char *const names[] = {"GAME-dat.c", "GAME-dat.s", "GAME-dat.h", "GAME-dat.i"};
  for (bool data : {false, true}) {
    mfc::ScopedDialogScript script([&](mfc::Dialog &d) {
      if (d.ResourceId() != 135) return;
      if (data) d.Click(sp::CExportOptionsDlg::kWriteData);
      d.Click(mfc::IDOK);
    });
    for (const char *blocked : names) {
      SCOPED_TRACE(std::string(blocked) + (data ? " with the data file" : ""));
      for (const char *n : names) {
        fs::remove_all(tmp_ / "OUT" / n);
        if (n != std::string(blocked)) ts::WriteFile(tmp_ / "OUT" / n, std::string("earlier"));
      }
      fs::create_directories(tmp_ / "OUT" / blocked / "inner");
      backend_.ClearBoxes();
      View()->OnCreateDataFile();
      std::vector<std::string> boxes = BoxTexts();
      ASSERT_EQ(boxes.size(), 2u) << ::testing::PrintToString(boxes);
      const std::string name = "C:\\OUT\\" + std::string(blocked);
      EXPECT_EQ(boxes[0].rfind("Error creating output file\n" + name + "\n", 0), 0u) << boxes[0];
      EXPECT_EQ(boxes[1], "Errors occurred during data file creation!\n\n" +
                              (data ? "The data file was written, but not these files that go with it; none of an "
                                      "earlier build is left in their place:\n\n        " +
                                          name + "\n\n"
                                    : std::string()) +
                              "Time Elapsed: 00:00:00 seconds");
      for (const char *n : names) {
        if (n == std::string(blocked)) continue;
        ASSERT_TRUE(fs::is_regular_file(tmp_ / "OUT" / n)) << n;
        std::vector<uint8_t> text = ts::ReadFile(tmp_ / "OUT" / n);
        EXPECT_NE(std::string(text.begin(), text.end()), "earlier") << n;
      }
      EXPECT_TRUE(fs::is_directory(tmp_ / "OUT" / blocked / "inner"));
      EXPECT_EQ(fs::is_regular_file(tmp_ / "OUT" / "GAME.DAT"), data);
    }
  }
}

// A FIFO as the data file, its log or a generated source is never waited
// on, with no reader: it gets its output's box at once, with the reason,
// and stays a FIFO.  Each build runs in a copy of the test that an alarm
// ends, so a build that waits fails the test instead of hanging it.
TEST_F(SpDialogs, AFifoAsAnOutputGetsItsBoxAtOnce) {
  using D = sp::CExportOptionsDlg;
  ts::WriteFile(tmp_ / "a.bin", std::string(100, 'a'));
  Doc()->List().AddEntry(Path("a.bin"), 0, 0, 100);
  fs::create_directories(tmp_ / "OUT");
  const std::string out = Path("OUT/GAME.DAT");
  const std::string fifo = "\n\nThis is a named pipe (FIFO), not a file: outputs are written to files only."
                           "\n\nError: The file could not be accessed.";
  const std::string not_written = "The data file was not written:\n\n" + out +
                                  "\n\nA data file already there is left as it was.";
  const std::string errors = "Errors occurred during data file creation!\n\n";
  const std::string elapsed = "Time Elapsed: 00:00:00 seconds";
  const struct {
    const char *fifo;
    bool data;
    std::vector<std::string> boxes;
  } cases[] = {
      {"GAME.DAT", true, {"Error Creating Output File...\n\n" + out + fifo, errors + elapsed}},
      {"GAME.DAT.log", true, {"Error creating log file\n" + out + ".log" + fifo, not_written, errors + elapsed}},
      {"GAME-dat.h", false, {"Error creating output file\n" + Path("OUT/GAME-dat.h") + fifo, errors + elapsed}},
  };
  Doc()->output_path = out;
  profile_.WriteInt(sp::kPrefsSection, "Create H Include File", 1);
  View()->seconds_clock = [] { return int64_t{0}; };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.fifo);
    ASSERT_EQ(mkfifo((tmp_ / "OUT" / c.fifo).c_str(), 0600), 0);
    /* The header stays ticked only where it is the FIFO: the data file's
    ** cases show their own boxes alone. */
    profile_.WriteInt(sp::kPrefsSection, "Create H Include File", c.data ? 0 : 1);
    mfc::ScopedDialogScript script([&](mfc::Dialog &d) {
      if (d.ResourceId() != 135) return;
      if (c.data) d.Click(D::kWriteData);
      d.Click(mfc::IDOK);
    });
    backend_.ClearBoxes();
    std::string said;
    bool alarmed = false;
    ASSERT_TRUE(ts::ForkWithAlarm(
        20,
        [&] {
          View()->OnCreateDataFile();
          std::string all;
          for (const std::string &b : BoxTexts()) all += b + '\x1e';
          return all;
        },
        &said, &alarmed));
    ASSERT_FALSE(alarmed) << "the build waited on the FIFO";
    std::vector<std::string> boxes;
    for (size_t at = 0, end; (end = said.find('\x1e', at)) != std::string::npos; at = end + 1)
      boxes.push_back(said.substr(at, end - at));
    EXPECT_EQ(boxes, c.boxes);
    EXPECT_TRUE(fs::is_fifo(tmp_ / "OUT" / c.fifo));
    EXPECT_EQ(ts::EntryNames(tmp_ / "OUT"), std::vector<std::string>{c.fifo});
    fs::remove(tmp_ / "OUT" / c.fifo);
  }
}

TEST_F(SpDialogs, FileOptionsStoresTheFlag) {
  Doc()->List().AddEntry("C:\\A", 0, 0, 1);
  View()->Invalidate();
  View()->context_row = 0;
  mfc::ScopedDialogScript script([&](mfc::Dialog &d) {
    EXPECT_EQ(d.Title(), "Options For File");
    EXPECT_EQ(d.IsDlgButtonChecked(sp::CFileOptionsDlg::kAlign), 0);
    d.Click(sp::CFileOptionsDlg::kAlign);
    d.Click(mfc::IDOK);
  });
  app_->m_pMainWnd->SendCommand(sp::ID_FILE_OPTIONS);
  EXPECT_EQ(Doc()->List().Slot(0).align, 1);
  EXPECT_TRUE(Doc()->IsModified());
}

TEST_F(SpDialogs, SearchReplaceBrowsingAddsABackslash) {
  backend_.AnswerFolder(std::string("C:\\DATA"));
  backend_.AnswerFolder(std::string("D:\\NEW\\"));
  sp::CSearchReplaceDlg dlg;
  mfc::ScopedDialogScript script([&](mfc::Dialog &d) {
    d.Click(sp::CSearchReplaceDlg::kBrowseOriginal);
    d.Click(sp::CSearchReplaceDlg::kBrowseNew);
    d.Click(mfc::IDOK);
  });
  ASSERT_EQ(dlg.DoModal(), mfc::IDOK);
  EXPECT_EQ(dlg.original, "C:\\DATA\\");
  EXPECT_EQ(dlg.replacement, "D:\\NEW\\");
  EXPECT_EQ(backend_.FolderTitles(),
            (std::vector<std::string>{"Select Original Directory", "Select New Directory"}));
}

TEST_F(SpDialogs, AboutBoxFromTheHelpMenu) {
  std::string title;
  mfc::ScopedDialogScript script([&](mfc::Dialog &d) {
    title = d.Title();
    EXPECT_EQ(d.GetDlgItemText(1000), "Sectorpack For TAVO");
    d.Click(mfc::IDOK);
  });
  app_->m_pMainWnd->SendCommand(mfc::ID_APP_ABOUT);
  EXPECT_EQ(title, "About Sectorpack");
}

}  // namespace
}  // namespace dialogs_test
