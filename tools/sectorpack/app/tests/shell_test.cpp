/*
 * Tests for the Sectorpack application shell, built on AppFixture, which provides a profile, a
 * temporary directory, a fake window backend and the Start and Pump helpers. Each test seeds the
 * profile or writes a list file, starts the app with the given arguments, and then checks the
 * document, view, frame, menus, toolbar and message boxes that the backend recorded. Dialog
 * scripts and box or file-dialog answers are set up before the call that raises them.
 */
#include <gtest/gtest.h>

#include "appfixture.h"
#include "mfc/archive.h"
#include "mfc/dialog.h"
#include "mfc/file.h"
#include "sectorpack/dialogs.h"
#include "sectorpack/resources.h"
#include "sectorpack/settings.h"

namespace shell_test {
namespace {

using sptest::AppFixture;

// Adds nothing to AppFixture and only names the suite.
class SpShell : public AppFixture {};

/* A saved list of two entries at path. */
void WriteList(const std::string &path) {
  // ASSERT_TRUE inside this void helper returns only from the helper, so the caller keeps running
  // after a failed save.
  sp::CSectorpackDoc doc;
  doc.OnNewDocument();
  doc.List().AddEntry("C:\\A.BIN", 1, 0, 10);
  doc.List().AddEntry("C:\\B.BIN", 0, 0, 20);
  ASSERT_TRUE(doc.OnSaveDocument(path));
}

// Reduces a menu bar to its titles, so a whole bar can be compared as one vector.
std::vector<std::string> MenuTitles(const std::vector<wnd::Menu> &menus) {
  std::vector<std::string> out;
  for (const auto &m : menus) out.push_back(m.title);
  return out;
}

// With an empty profile, every value falls back to its default: block size 2048, alignment 1,
// Arial height 12, weight 400, quality 2, and a word value of 14 for both C and assembler export.
TEST_F(SpShell, EmptyProfileGivesTheDefaults) {
  ASSERT_TRUE(Start());
  ASSERT_NE(Doc(), nullptr);
  EXPECT_EQ(Doc()->block_size, 2048);
  EXPECT_EQ(sp::DefaultAlignment(profile_), 1);
  mfc::LOGFONT lf = View()->DisplayFont();
  EXPECT_EQ(lf.lfFaceName, "Arial");
  EXPECT_EQ(lf.lfHeight, 12);
  EXPECT_EQ(lf.lfWeight, 400);
  EXPECT_EQ(lf.lfCharSet, 0);
  EXPECT_EQ(lf.lfPitchAndFamily, 0);
  EXPECT_EQ(lf.lfQuality, 2);
  sp::CExportOptionsDlg dlg;
  EXPECT_EQ(dlg.c_word, 14);
  EXPECT_EQ(dlg.asm_word, 14);
  /* The export dialog opens with the C header and stop on errors ticked. */
  bool seen = false;
  // The script sees each dialog shown while it is in scope. It ignores all dialogs except resource
  // 135 and cancels that one, so no export runs. The flag proves the dialog actually opened.
  mfc::ScopedDialogScript script([&](mfc::Dialog &d) {
    if (d.ResourceId() != 135) return;
    seen = true;
    EXPECT_EQ(d.IsDlgButtonChecked(sp::CExportOptionsDlg::kWriteH), 1);
    EXPECT_EQ(d.IsDlgButtonChecked(sp::CExportOptionsDlg::kStopOnErrors), 1);
    EXPECT_EQ(d.IsDlgButtonChecked(sp::CExportOptionsDlg::kWriteC), 0);
    EXPECT_EQ(d.IsDlgButtonChecked(sp::CExportOptionsDlg::kWriteS), 0);
    EXPECT_EQ(d.IsDlgButtonChecked(sp::CExportOptionsDlg::kWriteI), 0);
    EXPECT_EQ(d.IsDlgButtonChecked(sp::CExportOptionsDlg::kBs2048), 1);
    d.Click(mfc::IDCANCEL);
  });
  View()->OnCreateDataFile();
  EXPECT_TRUE(seen);
}

// A stored height of 101 is replaced by 12 while the charset written beside it is kept, but -100
// is read back unchanged.
TEST_F(SpShell, OutOfRangeFontHeightBecomesTwelve) {
  profile_.WriteInt(sp::kPrefsSection, "Font-Height", 101);
  profile_.WriteInt(sp::kPrefsSection, "Font-CharSet", 2);
  EXPECT_EQ(sp::ReadDisplayFont(profile_).lfHeight, 12);
  EXPECT_EQ(sp::ReadDisplayFont(profile_).lfCharSet, 2);
  EXPECT_EQ(sp::ReadDisplayFont(profile_).lfWeight, 400);
  profile_.WriteInt(sp::kPrefsSection, "Font-Height", -100);
  EXPECT_EQ(sp::ReadDisplayFont(profile_).lfHeight, -100);
}

TEST_F(SpShell, AutomationOpensNoWindow) {
  // Three spellings of the switch, differing in case and prefix, each give the Automation start
  // with no frame or main window.
  for (const char *flag : {"/Automation", "/Embedding", "-automation"}) {
    ASSERT_TRUE(Start({flag})) << flag;
    EXPECT_EQ(app_->HowStarted(), sp::CSectorpackApp::Start::Automation);
    EXPECT_FALSE(backend_.Frame().open);
    EXPECT_EQ(app_->m_pMainWnd, nullptr);
  }
}

TEST_F(SpShell, OpeningAListShowsTheChildCaptionAndTheDocumentMenus) {
  std::string list = Path("GAME.LST");
  WriteList(list);
  ASSERT_TRUE(Start({list}));
  EXPECT_TRUE(backend_.Frame().open);
  ASSERT_NE(Child(), nullptr);
  EXPECT_EQ(Child()->Caption(), "TAVO Data File");
  EXPECT_EQ(backend_.Frame().title, "Sectorpack - GAME.LST");
  // An open document swaps in its own five-menu bar.
  EXPECT_EQ(MenuTitles(backend_.FrameMenus()),
            (std::vector<std::string>{"&File", "&Edit", "&Options", "&Window", "&Help"}));
  EXPECT_EQ(Doc()->List().Count(), 2);
  EXPECT_FALSE(Doc()->IsModified());
  /* The recent-file list holds it, in place of its menu item. */
  EXPECT_EQ(profile_.GetString("Recent File List", "File1", ""), list);
  // The first recent-file entry's text is "&1 " followed by the path, abbreviated to the display
  // length and escaped for menu text.
  bool found = false;
  for (const auto &it : backend_.FrameMenus()[0].items)
    if (it.id == mfc::ID_FILE_MRU_FILE1)
      found = it.text == "&1 " + mfc::MenuLiteral(mfc::AbbreviatePath(list, mfc::CRecentFileList::kDisplayLength));
  EXPECT_TRUE(found);
  /* Closing the document brings back menu 128. */
  app_->m_pMainWnd->SendCommand(mfc::ID_FILE_CLOSE);
  EXPECT_EQ(Child(), nullptr);
  EXPECT_EQ(MenuTitles(backend_.FrameMenus()), (std::vector<std::string>{"&File", "&View", "&Help"}));
  EXPECT_EQ(backend_.Frame().title, "Sectorpack");
}

TEST_F(SpShell, ABadListOnTheCommandLineEndsStartUp) {
  // A file that does not parse as a list makes Start fail, records ShellFailed, and shows at least
  // one message box.
  ts::WriteFile(tmp_ / "BAD.LST", std::string("not a list at all"));
  EXPECT_FALSE(Start({Path("BAD.LST")}));
  EXPECT_EQ(app_->HowStarted(), sp::CSectorpackApp::Start::ShellFailed);
  ASSERT_FALSE(backend_.Boxes().empty());
}

TEST_F(SpShell, EditCommandsStayDisabled) {
  ASSERT_TRUE(Start());
  mfc::CMDIFrameWnd *f = app_->m_pMainWnd;
  // The four edit commands are off in the frame's query and in the backend menu, and sending them
  // returns false.
  for (uint32_t id : std::initializer_list<uint32_t>{mfc::ID_EDIT_UNDO, mfc::ID_EDIT_CUT, mfc::ID_EDIT_COPY, mfc::ID_EDIT_PASTE}) {
    EXPECT_FALSE(f->QueryCommand(id).enabled) << id;
    EXPECT_FALSE(backend_.MenuState(id).first) << id;
    EXPECT_FALSE(f->SendCommand(id));
  }
  for (uint32_t id : std::initializer_list<uint32_t>{mfc::ID_FILE_NEW, mfc::ID_FILE_OPEN, mfc::ID_FILE_SAVE, mfc::ID_APP_ABOUT,
                      sp::ID_USER_PREFERENCES, sp::ID_CREATE_DATA_FILE})
    EXPECT_TRUE(f->QueryCommand(id).enabled) << id;
  /* An empty list: the list commands are off. */
  for (uint32_t id : std::initializer_list<uint32_t>{sp::ID_REFRESH_ALL, sp::ID_SEARCH_REPLACE, sp::ID_LIST_STATISTICS})
    EXPECT_FALSE(f->QueryCommand(id).enabled) << id;
}

TEST_F(SpShell, AcceleratorsAndPromptsComeFromTheTables) {
  ASSERT_TRUE(Start());
  mfc::CMDIFrameWnd *f = app_->m_pMainWnd;
  // Ctrl+N, Shift+Delete, Alt+Backspace and F6 map to their commands, while a bare N maps to 0,
  // meaning no command.
  EXPECT_EQ(f->TranslateAccelerator(mfc::FCONTROL, 'N'), mfc::ID_FILE_NEW);
  EXPECT_EQ(f->TranslateAccelerator(mfc::FSHIFT, mfc::VK_DELETE), mfc::ID_EDIT_CUT);
  EXPECT_EQ(f->TranslateAccelerator(mfc::FALT, mfc::VK_BACK), mfc::ID_EDIT_UNDO);
  EXPECT_EQ(f->TranslateAccelerator(0, mfc::VK_F6), mfc::ID_NEXT_PANE);
  EXPECT_EQ(f->TranslateAccelerator(0, 'N'), 0u);
  // Twelve toolbar slots, with id 0 at index 3.
  ASSERT_EQ(backend_.Toolbar().size(), 12u);
  EXPECT_EQ(backend_.Toolbar()[0].id, mfc::ID_FILE_NEW);
  EXPECT_EQ(backend_.Toolbar()[3].id, 0u);
  EXPECT_EQ(backend_.Toolbar()[11].id, mfc::ID_CONTEXT_HELP);
  EXPECT_EQ(backend_.PromptFor(sp::ID_ADD_NEW_FILE), "Add New File to list at this position");
  EXPECT_EQ(backend_.PromptFor(sp::ID_SEARCH_REPLACE),
            "Do a string substitution on the filenames in the list to swap one directory path for "
            "another.");
}

TEST_F(SpShell, SaveAndCloseAskWhenModified) {
  ASSERT_TRUE(Start());
  // A modified document makes closing ask first. Cancel keeps the child open under its default
  // title File List1.
  Doc()->SetModifiedFlag(true);
  backend_.AnswerBoxes({wnd::BoxAnswer::Cancel});
  backend_.CloseFrame();
  Pump();
  EXPECT_NE(Child(), nullptr);
  ASSERT_EQ(backend_.Boxes().size(), 1u);
  EXPECT_EQ(backend_.Boxes()[0].text, "Save changes to File List1?");
  backend_.AnswerBoxes({wnd::BoxAnswer::Yes});
  // Answering Yes, then giving the path SAVED, saves to SAVED.LST, so the extension is added.
  // PumpMessages then returns false because the app exits.
  backend_.AnswerFileDialog(Path("SAVED"));
  backend_.CommandFrame(mfc::ID_APP_EXIT);
  EXPECT_FALSE(app_->PumpMessages());
  EXPECT_TRUE(std::filesystem::exists(tmp_ / "SAVED.LST"));
}

TEST_F(SpShell, CommandLineSwitchesAndPaths) {
  // No arguments means FileNew, a bare path means FileOpen, /AUTOMATION means FileNothing with the
  // automated flag set, and /p followed by a file means FilePrint.
  struct Case {
    std::vector<std::string> args;
    mfc::CCommandLineInfo::Shell shell;
    std::string file;
    bool automated;
  } cases[] = {
      {{}, mfc::CCommandLineInfo::FileNew, "", false},
      {{"/home/me/x.LST"}, mfc::CCommandLineInfo::FileOpen, "/home/me/x.LST", false},
      {{"/AUTOMATION"}, mfc::CCommandLineInfo::FileNothing, "", true},
      {{"/p", "a.lst"}, mfc::CCommandLineInfo::FilePrint, "a.lst", false},
  };
  for (const Case &c : cases) {
    mfc::CCommandLineInfo info;
    mfc::ParseCommandLine(c.args, &info);
    EXPECT_EQ(info.m_nShellCommand, c.shell);
    EXPECT_EQ(info.m_strFileName, c.file);
    EXPECT_EQ(info.m_bRunAutomated, c.automated);
  }
}

}  // namespace
}  // namespace shell_test
