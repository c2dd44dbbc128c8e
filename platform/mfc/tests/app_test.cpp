#include "mfc/app.h"
#include "mfc/dialog.h"
#include "mfc/profile.h"
#include "mfc/winapp.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "testsupport/child.h"
#include "testsupport/testsupport.h"
#include "window/headless.h"

namespace app_test {

namespace {

TEST(MfcApp, MessageBoxesGoThroughTheBackend) {
  wnd::HeadlessBackend b;
  mfc::MemoryProfile p;
  mfc::ScopedApp app(&b, &p, "Sectorpack");
  b.AnswerBoxes({wnd::BoxAnswer::No});
  EXPECT_EQ(mfc::AfxMessageBox("Sure?", mfc::MB_YESNO | mfc::MB_ICONQUESTION), mfc::IDNO);
  EXPECT_EQ(mfc::AfxMessageBox("Done", mfc::MB_OK, "Field Description"), mfc::IDOK);
  ASSERT_EQ(b.Boxes().size(), 2u);
  EXPECT_EQ(b.Boxes()[0].caption, "Sectorpack");
  EXPECT_EQ(b.Boxes()[0].buttons, wnd::BoxButtons::YesNo);
  EXPECT_EQ(b.Boxes()[0].icon, wnd::BoxIcon::Question);
  EXPECT_EQ(b.Boxes()[1].caption, "Field Description");
  EXPECT_EQ(&mfc::GetProfile(), &p);
}

TEST(MfcApp, ScopedAppRestoresThePreviousState) {
  wnd::Backend *before = mfc::GetBackend();
  std::string title = mfc::AppTitle();
  {
    wnd::HeadlessBackend b;
    mfc::MemoryProfile p;
    mfc::ScopedApp app(&b, &p, "Other");
    EXPECT_EQ(mfc::GetBackend(), &b);
    EXPECT_EQ(mfc::AppTitle(), "Other");
  }
  EXPECT_EQ(mfc::GetBackend(), before);
  EXPECT_EQ(mfc::AppTitle(), title);
}

TEST(MfcProfile, IniFileKeepsSectionsAndValues) {
  ts::TempDir t;
  std::string path = (t / "QORVAL" / "TAVO SECTORPACK.ini").string();
  {
    mfc::IniProfile p(path);
    EXPECT_EQ(p.GetInt("User Preferences", "Blocksize", 2048), 2048);
    EXPECT_TRUE(p.WriteInt("User Preferences", "Blocksize", 1024));
    EXPECT_TRUE(p.WriteString("User Preferences", "Font-Name", "Arial"));
    EXPECT_TRUE(p.WriteInt("Export Options", "C/C++ Export Options", -14));
    EXPECT_FALSE(p.WriteString("S", "a=b", "x"));
    EXPECT_FALSE(p.WriteString("S", "k", "two\nlines"));
    /* Nothing is stored that would read back otherwise. */
    EXPECT_FALSE(p.WriteString("S", "k", "C:\\LIST.LST\r"));
    EXPECT_FALSE(p.WriteString("S", "k\r", "x"));
    EXPECT_FALSE(p.WriteString("S\nT", "k", "x"));
    EXPECT_FALSE(p.WriteString("S", ";k", "x"));
    EXPECT_FALSE(p.WriteString("S", "[k", "x]"));
    EXPECT_FALSE(p.Has("S", "k"));
    EXPECT_TRUE(p.WriteString("S", "k", " a;b [c] = d\t"));
  }
  mfc::IniProfile q(path);
  EXPECT_EQ(q.GetInt("User Preferences", "Blocksize", 0), 1024);
  EXPECT_EQ(q.GetString("User Preferences", "Font-Name", ""), "Arial");
  EXPECT_EQ(q.GetInt("Export Options", "C/C++ Export Options", 0), -14);
  EXPECT_EQ(q.GetInt("Export Options", "Asm Export Options", 14), 14);
  EXPECT_EQ(q.GetString("User Preferences", "Font-Name2", "d"), "d");
  EXPECT_EQ(q.GetString("S", "k", ""), " a;b [c] = d\t");
  q.WriteString("X", "n", "99999999999");
  EXPECT_EQ(q.GetInt("X", "n", 7), 7); /* out of range counts as missing */
}

/* Settings past the first 4 KiB come back whole: four recent lists in
** deep folders (about 7 KB, a path across byte 4096) and the
** preferences after them.  A second profile reads them all, its next save
** writes them all back, and a third profile reads that save the same. */
TEST(MfcProfile, SettingsOfSevenKilobytesComeBackWhole) {
  ts::TempDir t;
  std::string path = (t / "QORVAL" / "TAVO SECTORPACK.ini").string();
  std::vector<std::string> lists;
  for (int k = 0; k < 4; k++) {
    std::string deep = "/home/user/tavo";
    for (int level = 0; level < 8; level++)
      deep += "/" + std::string(220, (char)('a' + k)) + std::to_string(level);
    lists.push_back(deep + "/LIST" + std::to_string(k) + ".LST");
  }
  {
    mfc::IniProfile p(path);
    mfc::CRecentFileList mru(4);
    for (auto it = lists.rbegin(); it != lists.rend(); ++it) mru.Add(*it);
    mru.Save(p);
    EXPECT_TRUE(p.WriteInt("User Preferences", "Blocksize", 1024));
    EXPECT_TRUE(p.WriteString("User Preferences", "Font-Name", "Courier New"));
  }
  std::vector<uint8_t> first = ts::ReadFile(path);
  ASSERT_GT(first.size(), 7000u);
  ASSERT_LT(first.size(), 8192u);
  const std::string first_text(first.begin(), first.end());
  /* A path runs across byte 4096, and the preferences lie past it. */
  ASSERT_GT(first_text.find("[User Preferences]"), 4096u);
  auto expect_all = [&](mfc::Profile &p) {
    mfc::CRecentFileList mru(4);
    mru.Load(p);
    ASSERT_EQ(mru.Files().size(), 4u);
    for (size_t k = 0; k < 4; k++)
      EXPECT_TRUE(mru.Files()[k] == lists[k]) << k << ": " << mru.Files()[k].size() << " bytes";
    EXPECT_EQ(p.GetInt("User Preferences", "Blocksize", 0), 1024);
    EXPECT_EQ(p.GetString("User Preferences", "Font-Name", ""), "Courier New");
  };
  {
    mfc::IniProfile q(path);
    expect_all(q);
    EXPECT_TRUE(q.WriteInt("User Preferences", "Padding", 0));
  }
  std::vector<uint8_t> second = ts::ReadFile(path);
  const std::string second_text(second.begin(), second.end());
  for (const std::string &l : lists) EXPECT_NE(second_text.find("=" + l + "\n"), std::string::npos);
  EXPECT_EQ(second.size(), first.size() + std::string("Padding=0\n").size());
  mfc::IniProfile r(path);
  expect_all(r);
  EXPECT_EQ(r.GetInt("User Preferences", "Padding", 1), 0);
}

/* Settings whose file is a FIFO that nobody writes or reads: loading reads
** nothing and saving fails, both at once (a window must not freeze on its
** settings), and the FIFO stays.  They run in a copy of the test that an
** alarm ends, so a load or a save that waits fails the test instead of
** hanging it. */
TEST(MfcProfile, SettingsThatAreAFifoAreNeverWaitedOn) {
  ts::TempDir t;
  std::string path = (t / "settings.ini").string();
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  std::string said;
  bool alarmed = false;
  ASSERT_TRUE(ts::ForkWithAlarm(
      10,
      [&] {
        mfc::IniProfile p(path);
        std::string out = p.GetInt("S", "k", 7) == 7 ? "empty " : "loaded ";
        return out + (p.WriteInt("S", "k", 1) ? "saved" : "not saved");
      },
      &said, &alarmed));
  ASSERT_FALSE(alarmed) << "the settings waited on the FIFO";
  EXPECT_EQ(said, "empty not saved");
  EXPECT_TRUE(std::filesystem::is_fifo(path));
}

TEST(MfcProfile, DefaultPathUnderTheConfigFolder) {
  const char *old = std::getenv("XDG_CONFIG_HOME");
  std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(mfc::DefaultProfilePath("QORVAL", "TAVO SECTORPACK"), "/cfg/QORVAL/TAVO SECTORPACK.ini");
  if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
}

class Probe : public mfc::Dialog {
 public:
  Probe() : mfc::Dialog(77, "Probe") {
    AddControl(10, mfc::ControlKind::CheckBox, "box");
    AddControl(11, mfc::ControlKind::Button, "act");
  }
  int commands = 0;
  bool inited = false;

 protected:
  bool OnInitDialog() override {
    inited = true;
    return true;
  }
  void OnCommand(int32_t) override { commands++; }
};

TEST(MfcDialog, ModalRunnerPlaysTheUser) {
  Probe d;
  {
    mfc::ScopedDialogScript s([](mfc::Dialog &dlg) {
      dlg.Click(10);
      dlg.Click(11);
      dlg.EnableItem(11, false);
      dlg.Click(11);
      dlg.Click(99);
      dlg.Click(mfc::IDOK);
    });
    EXPECT_EQ(d.DoModal(), mfc::IDOK);
  }
  EXPECT_TRUE(d.inited);
  EXPECT_EQ(d.IsDlgButtonChecked(10), 1);
  EXPECT_EQ(d.commands, 2); /* the box and the enabled button; not the disabled one */
  /* No runner: cancelled. */
  EXPECT_EQ(d.DoModal(), mfc::IDCANCEL);
}

TEST(MfcDialog, ModelessCreateTellsTheHook) {
  Probe d;
  mfc::Dialog *seen = nullptr;
  mfc::ScopedDialogScript s(nullptr, [&](mfc::Dialog &dlg) { seen = &dlg; });
  EXPECT_TRUE(d.Create());
  EXPECT_EQ(seen, &d);
  EXPECT_TRUE(d.IsWindow());
  d.UpdateWindow();
  EXPECT_EQ(d.Repaints(), 1u);
  d.DestroyWindow();
  EXPECT_FALSE(d.IsWindow());
}

/* A backend that shows modeless dialogs: it keeps what it was asked. */
struct ModelessBackend : wnd::HeadlessBackend {
  std::vector<std::string> calls;
  wnd::DialogPress press;
  wnd::DialogSpec last;
  uint32_t ShowDialog(const wnd::DialogSpec &spec, wnd::DialogPress on_press) override {
    calls.push_back("show " + spec.title);
    press = std::move(on_press);
    last = spec;
    return 3;
  }
  void UpdateDialog(uint32_t dialog, const wnd::DialogSpec &spec) override {
    calls.push_back("update " + std::to_string(dialog));
    last = spec;
  }
  void CloseDialog(uint32_t dialog) override { calls.push_back("close " + std::to_string(dialog)); }
};

// A backend that shows dialogs shows a modeless one from Create to
// DestroyWindow, or to its end when it is never destroyed (the window
// must not outlive the dialog its presses go to), and closes it once.
// A press of a box comes with the box as the user left it and is not
// toggled again; a button's press is a click.
TEST(MfcDialog, AModelessDialogIsShownUntilDestroyed) {
  ModelessBackend b;
  mfc::MemoryProfile p;
  mfc::ScopedApp app(&b, &p, "App");
  {
    Probe d;
    ASSERT_TRUE(d.Create());
    d.UpdateWindow();
    wnd::DialogSpec spec = b.last;
    for (wnd::DialogItem &it : spec.items)
      if (it.id == 10) it.check = 1;
    b.press(10, spec);
    EXPECT_EQ(d.IsDlgButtonChecked(10), 1);
    b.press(11, spec);
    EXPECT_EQ(d.commands, 2);
  }
  EXPECT_EQ(b.calls, (std::vector<std::string>{"show Probe", "update 3", "close 3"}));
  b.calls.clear();
  {
    Probe d;
    d.Create();
    d.DestroyWindow();
    d.DestroyWindow();
  }
  EXPECT_EQ(b.calls, (std::vector<std::string>{"show Probe", "close 3"}));
}

}  // namespace

}  // namespace app_test
