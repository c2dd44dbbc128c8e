/*
** The framework's standard pieces a program gets without writing them:
** shortened recent-file names, prompts of the standard commands, the
** /Unregister shell command, and the list box and bitmap controls as a
** backend receives them.
*/
#include "mfc/winapp.h"

#include <gtest/gtest.h>

#include "mfc/app.h"
#include "mfc/dialog.h"
#include "window/headless.h"

namespace standard_test {
namespace {

// Each case is a path and the most characters allowed; the shown name keeps the root and as many
// trailing components as fit after "...". The ALPHA.LST path is 38 characters and fits whole at
// 38. At 36, "/.../projects/tavo/lists/ALPHA.LST" is 34 characters, and adding "me" would make 37.
// At 30 only "/.../tavo/lists/ALPHA.LST" (25) fits.
TEST(MfcRecentNames, PathsAreShortenedToTheirLastComponents) {
  struct Case {
    const char *path;
    size_t max;
    const char *shown;
  } cases[] = {
      {"/tmp/one.x", 30, "/tmp/one.x"},
      {"/home/me/projects/tavo/lists/ALPHA.LST", 30, "/.../tavo/lists/ALPHA.LST"},
      {"/home/me/projects/tavo/lists/ALPHA.LST", 38, "/home/me/projects/tavo/lists/ALPHA.LST"},
      {"/home/me/projects/tavo/lists/ALPHA.LST", 36, "/.../projects/tavo/lists/ALPHA.LST"},
      {"C:\\TAVO\\DATA\\LISTS\\GAME.LST", 22, "C:\\...\\LISTS\\GAME.LST"},
      {"lists/of/files/GAME.LST", 18, ".../files/GAME.LST"},
      /* A name too long for the rest is shown alone, whole. */
      {"/home/me/A-VERY-LONG-LIST-NAME-INDEED.LST", 30, "A-VERY-LONG-LIST-NAME-INDEED.LST"},
      {"/x/A-VERY-LONG-LIST-NAME-INDEED.LST", 30, "A-VERY-LONG-LIST-NAME-INDEED.LST"},
      {"A-VERY-LONG-LIST-NAME-INDEED-ALONE.LST", 30, "A-VERY-LONG-LIST-NAME-INDEED-ALONE.LST"},
  };
  for (const Case &c : cases) EXPECT_EQ(mfc::AbbreviatePath(c.path, c.max), c.shown) << c.path << " " << c.max;
  // Menu text numbers the entry with an access key and doubles the name's & so it shows literally.
  // An index with no entry gives an empty string.
  mfc::CRecentFileList mru;
  mru.Add("/home/me/projects/tavo/lists/R&D.LST");
  EXPECT_EQ(mru.MenuText(0), "&1 /.../tavo/lists/R&&D.LST");
  EXPECT_EQ(mru.MenuText(1), "");
  // Every ampersand is doubled, so three of them become six.
  EXPECT_EQ(mfc::MenuLiteral("a&&b&"), "a&&&&b&&");
}

TEST(MfcPrompts, ProgramPromptsComeBeforeTheStandardOnes) {
  wnd::HeadlessBackend backend;
  mfc::MemoryProfile profile;
  mfc::ScopedApp scoped(&backend, &profile, "App");
  mfc::CWinApp app("App");
  mfc::CMDIFrameWnd frame(&app);
  // The program's prompts answer only ID_FILE_OPEN. An empty string for any other id lets the
  // standard prompt show through, as the next checks expect.
  frame.prompts = [](uint32_t id) { return id == mfc::ID_FILE_OPEN ? std::string("Open a thing") : std::string(); };
  ASSERT_TRUE(frame.Create(&backend));
  EXPECT_EQ(backend.PromptFor(mfc::ID_FILE_OPEN), "Open a thing");
  EXPECT_EQ(backend.PromptFor(mfc::ID_FILE_NEW), mfc::StandardPrompt(mfc::ID_FILE_NEW));
  EXPECT_NE(mfc::StandardPrompt(mfc::ID_FILE_NEW), "");
  /* A frame with no prompts of its own still has the standard ones. */
  wnd::HeadlessBackend bare;
  mfc::CMDIFrameWnd plain(&app);
  ASSERT_TRUE(plain.Create(&bare));
  // Standard prompts cover file commands, recent-file entries past the first, MDI child entries
  // past the first, the window list's "more" item and context help. An id of 100 lies outside them
  // and gets none.
  for (uint32_t id : std::initializer_list<uint32_t>{mfc::ID_FILE_NEW, mfc::ID_FILE_MRU_FILE1 + 3,
                                                     mfc::AFX_IDM_FIRST_MDICHILD + 8, mfc::ID_WINDOW_MORE,
                                                     mfc::ID_CONTEXT_HELP})
    EXPECT_NE(bare.PromptFor(id), "") << id;
  EXPECT_EQ(bare.PromptFor(100), "");
}

// Unregistering fails with a message, so the shell command should print it to stderr and the exit
// status should become 1.
class FailingUnregister : public mfc::CWinApp {
 public:
  FailingUnregister() : mfc::CWinApp("App") {}
  bool Unregister(std::string *message) override {
    *message = "app: cannot remove /x: Permission denied";
    return false;
  }
};

TEST(MfcUnregister, TheShellCommandSaysWhatHappenedAndSetsTheStatus) {
  mfc::CCommandLineInfo info;
  mfc::ParseCommandLine({"/Unregister"}, &info);
  ASSERT_EQ(info.m_nShellCommand, mfc::CCommandLineInfo::AppUnregister);
  mfc::CWinApp app("App");
  testing::internal::CaptureStdout();
  // ProcessShellCommand returns false for /Unregister whether it succeeds or not. The outcome
  // shows in the printed text and in ExitInstance's status instead.
  EXPECT_FALSE(app.ProcessShellCommand(info));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "App: nothing is registered\n");
  EXPECT_EQ(app.ExitInstance(), 0);
  FailingUnregister failing;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(failing.ProcessShellCommand(info));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "app: cannot remove /x: Permission denied\n");
  EXPECT_EQ(failing.ExitInstance(), 1);
}

/* A backend that chooses line 2 of the list box and presses OK. */
class ChoosingBackend : public wnd::HeadlessBackend {
 public:
  bool RunDialog(wnd::DialogSpec &spec, const wnd::DialogClick &on_click) override {
    shown = spec;
    for (wnd::DialogItem &it : spec.items)
      if (it.kind == 6) it.check = 2;
    on_click(1, spec);
    return true;
  }
  wnd::DialogSpec shown;
};

// Items reach the backend in the order added: the bitmap as kind 7 with its pixels and width, the
// list box as kind 6 with its lines and starting selection 0, and the button third. The backend's
// copy predates its own change, so it still holds 0 while the control afterwards holds the chosen
// 2.
TEST(MfcDialogData, ListBoxesAndBitmapsReachTheBackend) {
  ChoosingBackend backend;
  mfc::MemoryProfile profile;
  mfc::ScopedApp scoped(&backend, &profile, "App");
  mfc::Dialog d(7, "Pick");
  mfc::Control &pic = d.AddControl(10, mfc::ControlKind::Bitmap);
  pic.width = 2;
  pic.height = 1;
  pic.pixels = {0xFF0000, 0x00FF00};
  mfc::Control &list = d.AddControl(11, mfc::ControlKind::ListBox);
  list.lines = {"a", "b", "c"};
  list.check = 0;
  d.AddControl(mfc::IDOK, mfc::ControlKind::Button, "OK");
  EXPECT_EQ(d.DoModal(), mfc::IDOK);
  ASSERT_EQ(backend.shown.items.size(), 3u);
  EXPECT_EQ(backend.shown.items[0].kind, 7);
  EXPECT_EQ(backend.shown.items[0].pixels, (std::vector<uint32_t>{0xFF0000, 0x00FF00}));
  EXPECT_EQ(backend.shown.items[0].width, 2);
  EXPECT_EQ(backend.shown.items[1].kind, 6);
  EXPECT_EQ(backend.shown.items[1].lines, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(backend.shown.items[1].check, 0);
  /* The user's choice comes back into the control. */
  EXPECT_EQ(d.GetDlgItem(11)->check, 2);
}

}  // namespace
}  // namespace standard_test
