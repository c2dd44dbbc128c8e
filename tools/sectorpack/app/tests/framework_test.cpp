/*
** The framework's standard behaviours as the program shows them, through
** the headless backend: the main window's title from the active
** document, the whole accelerator table handed to the backend, a prompt
** for every command of the menus and the toolbar, More Windows for a
** tenth window, shortened recent-file names, the About box's bitmap and
** /Unregister.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "appfixture.h"
#include "mfc/profile.h"
#include "mfc/dialog.h"
#include "sectorpack/desktop.h"
#include "sectorpack/dialogs.h"
#include "sectorpack/resources.h"

namespace framework_test {
namespace {

namespace fs = std::filesystem;
using sptest::AppFixture;

class SpFramework : public AppFixture {
 protected:
  mfc::CMDIFrameWnd *Main() const { return app_->m_pMainWnd; }
  std::string WriteList(const fs::path &path) {
    sp::CSectorpackDoc doc;
    doc.OnNewDocument();
    doc.List().AddEntry("C:\\A.BIN", 1, 0, 10);
    fs::create_directories(path.parent_path());
    EXPECT_TRUE(doc.OnSaveDocument(path.string()));
    return path.string();
  }
  const wnd::Menu &MenuTitled(const std::string &title) const {
    for (const wnd::Menu &m : backend_.FrameMenus())
      if (m.title == title) return m;
    static const wnd::Menu none;
    ADD_FAILURE() << "no menu " << title;
    return none;
  }
};

TEST_F(SpFramework, TheMainTitleNamesTheActiveDocument) {
  ASSERT_TRUE(Start());
  EXPECT_EQ(backend_.Frame().title, "Sectorpack - File List1");
  std::string alpha = WriteList(tmp_ / "ALPHA.LST");
  backend_.AnswerFileDialog(alpha);
  backend_.CommandFrame(mfc::ID_FILE_OPEN);
  Pump();
  EXPECT_EQ(backend_.Frame().title, "Sectorpack - ALPHA.LST");
  /* The child windows keep their caption. */
  for (const auto &c : Main()->Children()) EXPECT_EQ(backend_.Children().at(c->Id()).caption, "TAVO Data File");
  /* Another window in front: its document names the title. */
  backend_.ActivateChildFrame(Main()->Children()[0]->Id());
  Pump();
  EXPECT_EQ(backend_.Frame().title, "Sectorpack - File List1");
  /* Saving under a name renames the title at once. */
  backend_.AnswerFileDialog(Path("BETA"));
  backend_.CommandFrame(mfc::ID_FILE_SAVE_AS);
  Pump();
  EXPECT_EQ(backend_.Frame().title, "Sectorpack - BETA.LST");
  /* A second window on a document: the captions are numbered, the title
  ** names the document alone. */
  backend_.CommandFrame(mfc::ID_WINDOW_NEW);
  Pump();
  EXPECT_EQ(Child()->Caption(), "TAVO Data File:2");
  EXPECT_EQ(backend_.Frame().title, "Sectorpack - BETA.LST");
  while (Child()) {
    backend_.CommandFrame(mfc::ID_FILE_CLOSE);
    Pump();
  }
  EXPECT_EQ(backend_.Frame().title, "Sectorpack");
}

/* Save As opens on the list's own folder and name; the name it saves
** under then heads the recent files, in the File menu and the settings. */
TEST_F(SpFramework, SaveAsStartsOnTheListsPathAndTheNewNameJoinsTheRecentFiles) {
  ASSERT_TRUE(Start());
  std::string game = WriteList(tmp_ / "lists" / "GAME.LST");
  backend_.AnswerFileDialog(game);
  backend_.CommandFrame(mfc::ID_FILE_OPEN);
  Pump();
  ASSERT_EQ(Doc()->GetPathName(), game);
  backend_.AnswerFileDialog(std::nullopt);
  backend_.CommandFrame(mfc::ID_FILE_SAVE_AS);
  Pump();
  EXPECT_EQ(backend_.LastFileDialog().folder, (tmp_ / "lists").string());
  EXPECT_EQ(backend_.LastFileDialog().initial_name, "GAME.LST");
  EXPECT_TRUE(backend_.LastFileDialog().save);

  std::string renamed = (tmp_ / "lists" / "RENAMED.LST").string();
  backend_.AnswerFileDialog(renamed);
  backend_.CommandFrame(mfc::ID_FILE_SAVE_AS);
  Pump();
  ASSERT_TRUE(fs::exists(renamed));
  EXPECT_EQ(app_->RecentFiles().Files(), (std::vector<std::string>{renamed, game}));
  EXPECT_EQ(profile_.GetString("Recent File List", "File1", ""), renamed);
  EXPECT_EQ(profile_.GetString("Recent File List", "File2", ""), game);
  const wnd::Menu &file = MenuTitled("&File");
  auto first = std::find_if(file.items.begin(), file.items.end(),
                            [](const wnd::MenuItem &m) { return m.id == mfc::ID_FILE_MRU_FILE1; });
  ASSERT_NE(first, file.items.end());
  EXPECT_EQ(first->text, app_->RecentFiles().MenuText(0));
  EXPECT_NE(first->text.find("RENAMED.LST"), std::string::npos) << first->text;
}

/* A new list's first Save asks for a name: the name given heads the
** recent files, in the File menu and as File1 of the settings file, ahead
** of the ones the settings had. */
TEST_F(SpFramework, ANewListsFirstSaveAsksForANameThatJoinsTheRecentFiles) {
  const fs::path ini = tmp_ / "Sectorpack.ini";
  mfc::IniProfile settings(ini.string());
  mfc::ScopedApp on_disk(&backend_, &settings, "Sectorpack");
  std::string game = WriteList(tmp_ / "lists" / "GAME.LST");
  ASSERT_TRUE(settings.WriteString("Recent File List", "File1", game));
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Doc()->GetPathName().empty());
  Doc()->List().AddEntry("C:\\A.BIN", 1, 0, 10);
  Doc()->SetModifiedFlag(true);
  std::string fresh = (tmp_ / "lists" / "FRESH.LST").string();
  backend_.AnswerFileDialog(fresh);
  backend_.CommandFrame(mfc::ID_FILE_SAVE);
  Pump();
  EXPECT_TRUE(backend_.LastFileDialog().save);
  ASSERT_TRUE(fs::exists(fresh));
  EXPECT_EQ(Doc()->GetPathName(), fresh);
  EXPECT_FALSE(Doc()->IsModified());
  EXPECT_EQ(app_->RecentFiles().Files(), (std::vector<std::string>{fresh, game}));
  const wnd::Menu &file = MenuTitled("&File");
  auto first = std::find_if(file.items.begin(), file.items.end(),
                            [](const wnd::MenuItem &m) { return m.id == mfc::ID_FILE_MRU_FILE1; });
  ASSERT_NE(first, file.items.end());
  EXPECT_NE(first->text.find("FRESH.LST"), std::string::npos) << first->text;
  /* The settings file itself, as the next start reads it. */
  std::vector<uint8_t> bytes = ts::ReadFile(ini);
  std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("[Recent File List]"), std::string::npos) << text;
  EXPECT_NE(text.find("File1=" + fresh + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("File2=" + game + "\n"), std::string::npos) << text;
  app_.reset();
}

/* Settings of about 7 KB (four recent lists in deep folders, then the
** preferences) come back whole at the next start: every recent list, the
** block size, padding and font past the first 4 KiB.  Opening the fourth
** list saves the settings again, and every key is in that save whole. */
TEST_F(SpFramework, SettingsPastTheFirstFourKilobytesComeBackWhole) {
  const fs::path ini = tmp_ / "Sectorpack.ini";
  std::vector<std::string> lists;
  for (int k = 0; k < 4; k++) {
    fs::path deep = tmp_.path();
    for (int level = 0; level < 8; level++) deep /= std::string(210, (char)('a' + k)) + std::to_string(level);
    lists.push_back(WriteList(deep / ("LIST" + std::to_string(k) + ".LST")));
  }
  {
    mfc::IniProfile before(ini.string());
    for (int k = 0; k < 4; k++)
      ASSERT_TRUE(before.WriteString("Recent File List", "File" + std::to_string(k + 1), lists[(size_t)k]));
    ASSERT_TRUE(before.WriteInt(sp::kPrefsSection, "Blocksize", 1024));
    ASSERT_TRUE(before.WriteInt(sp::kPrefsSection, "Padding", 0));
    ASSERT_TRUE(before.WriteString(sp::kPrefsSection, "Font-Name", "Courier New"));
  }
  std::vector<uint8_t> bytes = ts::ReadFile(ini);
  ASSERT_GT(bytes.size(), 6500u);
  ASSERT_GT(std::string(bytes.begin(), bytes.end()).find("[User Preferences]"), 4096u);

  mfc::IniProfile settings(ini.string());
  mfc::ScopedApp on_disk(&backend_, &settings, "Sectorpack");
  ASSERT_TRUE(Start());
  /* Compared whole, but reported by size: the paths are long. */
  const std::vector<std::string> &recent = app_->RecentFiles().Files();
  ASSERT_EQ(recent.size(), 4u);
  for (size_t k = 0; k < 4; k++) EXPECT_TRUE(recent[k] == lists[k]) << k << ": " << recent[k].size() << " bytes";
  EXPECT_EQ(Doc()->block_size, 1024);
  EXPECT_EQ(View()->DisplayFont().lfFaceName, "Courier New");
  backend_.CommandFrame(mfc::ID_FILE_MRU_FILE1 + 3);
  Pump();
  ASSERT_NE(Doc(), nullptr);
  EXPECT_EQ(Doc()->GetPathName(), lists[3]);
  bytes = ts::ReadFile(ini);
  std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("File1=" + lists[3] + "\n"), std::string::npos);
  for (int k = 0; k < 3; k++)
    EXPECT_NE(text.find("File" + std::to_string(k + 2) + "=" + lists[(size_t)k] + "\n"), std::string::npos) << k;
  EXPECT_NE(text.find("Blocksize=1024\n"), std::string::npos);
  EXPECT_NE(text.find("Padding=0\n"), std::string::npos);
  EXPECT_NE(text.find("Font-Name=Courier New\n"), std::string::npos);
  /* A list added now takes the preferences read past 4 KiB. */
  ts::WriteFile(tmp_ / "added.bin", std::string(3, 'a'));
  View()->context_row = -1;
  backend_.AnswerFileDialog(Path("added.bin"));
  Main()->SendCommand(sp::ID_ADD_NEW_FILE);
  EXPECT_EQ(Doc()->List().Slot(0).name, Path("added.bin"));
  EXPECT_EQ(Doc()->List().Slot(0).align, 0);
  app_.reset();
}

/* Every key of the table reaches the backend with its command; F1 and
** Shift+F1 then show the help commands' message. */
TEST_F(SpFramework, TheWholeAcceleratorTableReachesTheBackend) {
  ASSERT_TRUE(Start());
  std::vector<mfc::AccelEntry> table = sp::Accelerators();
  ASSERT_EQ(backend_.Accelerators().size(), table.size());
  for (size_t i = 0; i < table.size(); i++) {
    EXPECT_EQ(backend_.Accelerators()[i].mods, table[i].flags & ~(uint32_t)mfc::FVIRTKEY) << i;
    EXPECT_EQ(backend_.Accelerators()[i].key, table[i].key) << i;
    EXPECT_EQ(backend_.Accelerators()[i].id, table[i].id) << i;
  }
  struct Key {
    uint32_t mods, key, id;
  } keys[] = {
      {0, wnd::kVkF1, mfc::ID_HELP},
      {wnd::kAccelShift, wnd::kVkF1, mfc::ID_CONTEXT_HELP},
      {wnd::kAccelAlt, wnd::kVkBack, mfc::ID_EDIT_UNDO},
      {wnd::kAccelShift, wnd::kVkDelete, mfc::ID_EDIT_CUT},
      {wnd::kAccelCtrl, wnd::kVkInsert, mfc::ID_EDIT_COPY},
      {wnd::kAccelShift, wnd::kVkInsert, mfc::ID_EDIT_PASTE},
  };
  for (const Key &k : keys) {
    bool found = false;
    for (const wnd::Accelerator &a : backend_.Accelerators())
      found = found || (a.mods == k.mods && a.key == k.key && a.id == k.id);
    EXPECT_TRUE(found) << k.id;
  }
  for (uint32_t mods : {0u, (uint32_t)wnd::kAccelShift}) {
    backend_.ClearBoxes();
    ASSERT_TRUE(backend_.PressFrameKey(mods, wnd::kVkF1));
    Pump();
    ASSERT_EQ(BoxTexts(), std::vector<std::string>{"Failed to launch help."}) << mods;
  }
}

/* Each command's prompt: the program's own texts where it has them, the
** framework's for its standard commands; none is blank. */
TEST_F(SpFramework, EveryCommandOfTheMenusAndToolbarHasAPrompt) {
  std::string list = WriteList(tmp_ / "P.LST");
  ASSERT_TRUE(Start({list}));
  backend_.CommandFrame(mfc::ID_WINDOW_NEW);
  Pump();
  std::set<uint32_t> ids;
  for (const auto &menus : {sp::MainMenus(), sp::DocumentMenus(), backend_.FrameMenus(),
                            std::vector<wnd::Menu>{sp::ContextMenu()}})
    for (const wnd::Menu &m : menus)
      for (const wnd::MenuItem &it : m.items)
        if (it.id) ids.insert(it.id);
  for (const wnd::ToolItem &t : backend_.Toolbar())
    if (t.id) ids.insert(t.id);
  /* The recent file and both windows' items are among them. */
  EXPECT_TRUE(ids.count(mfc::ID_FILE_MRU_FILE1));
  EXPECT_TRUE(ids.count(mfc::AFX_IDM_FIRST_MDICHILD + 1));
  EXPECT_GE(ids.size(), 40u);
  for (uint32_t id : ids) EXPECT_NE(backend_.PromptFor(id), "") << id;
  EXPECT_EQ(backend_.PromptFor(sp::ID_ADD_NEW_FILE), "Add New File to list at this position");
  EXPECT_EQ(backend_.PromptFor(sp::ID_SEARCH_REPLACE),
            "Do a string substitution on the filenames in the list to swap one directory path for "
            "another.");
  EXPECT_EQ(backend_.PromptFor(mfc::ID_FILE_NEW), mfc::StandardPrompt(mfc::ID_FILE_NEW));
  EXPECT_EQ(backend_.PromptFor(mfc::ID_WINDOW_TILE_HORZ), mfc::StandardPrompt(mfc::ID_WINDOW_TILE_HORZ));
  /* Commands no menu has get none. */
  EXPECT_EQ(backend_.PromptFor(12345), "");
}

TEST_F(SpFramework, MoreWindowsReachesTheTenthWindow) {
  ASSERT_TRUE(Start());
  for (int i = 2; i <= 9; i++) backend_.CommandFrame(mfc::ID_FILE_NEW);
  Pump();
  ASSERT_EQ(Main()->Children().size(), 9u);
  EXPECT_EQ(MenuTitled("&Window").items.back().text, "&9 TAVO Data File");
  EXPECT_FALSE(backend_.MenuState(mfc::ID_WINDOW_MORE).first);
  backend_.CommandFrame(mfc::ID_FILE_NEW);
  Pump();
  ASSERT_EQ(Main()->Children().size(), 10u);
  /* Nine windows by number, then More Windows. */
  const wnd::Menu &win = MenuTitled("&Window");
  EXPECT_EQ(win.items.back().text, "&More Windows...");
  EXPECT_EQ(win.items.back().id, mfc::ID_WINDOW_MORE);
  EXPECT_EQ(win.items[win.items.size() - 2].id, mfc::AFX_IDM_FIRST_MDICHILD + 8);
  EXPECT_TRUE(backend_.MenuState(mfc::ID_WINDOW_MORE).first);
  /* The first window in front, then the tenth chosen from the list. */
  backend_.CommandFrame(mfc::AFX_IDM_FIRST_MDICHILD);
  Pump();
  EXPECT_EQ(backend_.Frame().title, "Sectorpack - File List1");
  std::vector<std::string> lines;
  int32_t chosen_at_start = -2;
  mfc::ScopedDialogScript script([&](mfc::Dialog &d) {
    ASSERT_EQ(d.ResourceId(), mfc::IDD_WINDOW_LIST);
    mfc::Control *list = d.GetDlgItem(mfc::IDC_WINDOW_LIST);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->kind, mfc::ControlKind::ListBox);
    lines = list->lines;
    chosen_at_start = list->check;
    list->check = 9;
    d.Click(mfc::IDOK);
  });
  backend_.CommandFrame(mfc::ID_WINDOW_MORE);
  Pump();
  /* The windows share their caption; the list tells them apart. */
  ASSERT_EQ(lines.size(), 10u);
  for (size_t k = 0; k < lines.size(); k++) EXPECT_EQ(lines[k], "TAVO Data File - File List" + std::to_string(k + 1));
  EXPECT_EQ(chosen_at_start, 0);
  EXPECT_EQ(Main()->MDIGetActive(), Main()->Children()[9].get());
  EXPECT_EQ(backend_.ActiveChild(), Main()->Children()[9]->Id());
  EXPECT_EQ(backend_.Frame().title, "Sectorpack - File List10");
}

TEST_F(SpFramework, CancellingMoreWindowsLeavesTheActiveWindow) {
  ASSERT_TRUE(Start());
  for (int i = 2; i <= 10; i++) backend_.CommandFrame(mfc::ID_FILE_NEW);
  Pump();
  mfc::CMDIChildWnd *before = Main()->MDIGetActive();
  mfc::ScopedDialogScript script([&](mfc::Dialog &d) {
    d.GetDlgItem(mfc::IDC_WINDOW_LIST)->check = 2;
    d.Click(mfc::IDCANCEL);
  });
  backend_.CommandFrame(mfc::ID_WINDOW_MORE);
  Pump();
  EXPECT_EQ(Main()->MDIGetActive(), before);
}

/* The menu shows the name with a shortened path ('&' kept as it is);
** the whole path is what opens. */
TEST_F(SpFramework, RecentFilesShowTheirNamesWithShortenedPaths) {
  fs::path deep = tmp_ / "aaaaaaaaaa" / "bbbbbbbbbb" / "ALPHA&B.LST";
  ASSERT_GT(deep.string().size(), mfc::CRecentFileList::kDisplayLength);
  std::string path = WriteList(deep);
  ASSERT_TRUE(Start({path}));
  backend_.CommandFrame(mfc::ID_FILE_CLOSE);
  Pump();
  ASSERT_EQ(Child(), nullptr);
  const wnd::Menu &file = MenuTitled("&File");
  std::string shown;
  for (const wnd::MenuItem &it : file.items)
    if (it.id == mfc::ID_FILE_MRU_FILE1) shown = it.text;
  EXPECT_EQ(shown, "&1 /.../bbbbbbbbbb/ALPHA&&B.LST");
  EXPECT_EQ(profile_.GetString("Recent File List", "File1", ""), path);
  backend_.CommandFrame(mfc::ID_FILE_MRU_FILE1);
  Pump();
  ASSERT_NE(Doc(), nullptr);
  EXPECT_EQ(Doc()->GetPathName(), path);
  EXPECT_EQ(backend_.Frame().title, "Sectorpack - ALPHA&B.LST");
}

/* A backend that keeps the dialog it is asked to show. */
class DialogKeeper : public wnd::HeadlessBackend {
 public:
  bool RunDialog(wnd::DialogSpec &spec, const wnd::DialogClick &) override {
    shown.push_back(spec);
    return false;
  }
  std::vector<wnd::DialogSpec> shown;
};

TEST(SpAboutBox, ShowsBitmap132AtTheLeftOfItsLines) {
  DialogKeeper backend;
  mfc::MemoryProfile profile;
  mfc::ScopedApp scoped(&backend, &profile, "Sectorpack");
  sp::CSectorpackApp app;
  app.OnAppAbout();
  ASSERT_EQ(backend.shown.size(), 1u);
  const wnd::DialogSpec &d = backend.shown[0];
  EXPECT_EQ(d.title, "About Sectorpack");
  ASSERT_GE(d.items.size(), 3u);
  /* The bitmap is the first control: a shown dialog sets it at the left. */
  const wnd::DialogItem &pic = d.items[0];
  EXPECT_EQ(pic.kind, (int32_t)mfc::ControlKind::Bitmap);
  sp::Bitmap bm = sp::AboutBitmap();
  EXPECT_EQ(pic.width, 32);
  EXPECT_EQ(pic.height, 32);
  EXPECT_EQ(pic.pixels, bm.pixels);
  ASSERT_EQ(bm.pixels.size(), 32u * 32u);
  /* A picture, not a blank: several colours. */
  std::set<uint32_t> colours(bm.pixels.begin(), bm.pixels.end());
  EXPECT_GE(colours.size(), 5u);
  EXPECT_EQ(d.items[1].text, "Sectorpack For TAVO");
  EXPECT_EQ(d.items[2].text, "Version 1.3\nAugust 8, 2001");
}

class SpUnregister : public AppFixture {
 protected:
  fs::path xdg() const { return tmp_ / "xdg"; }
  fs::path Entry() const { return xdg() / "applications" / "TAVO.Sectorpack.File.List.desktop"; }
  fs::path Mime() const { return xdg() / "mime" / "packages" / "TAVO.Sectorpack.File.List.xml"; }
  bool Run(std::vector<std::string> args) {
    app_ = std::make_unique<sp::CSectorpackApp>();
    app_->args = std::move(args);
    app_->register_type_data_home = xdg().string();
    app_->program_path = "/opt/tavo/bin/sectorpack";
    return app_->InitInstance();
  }
  std::string Read(const fs::path &p) {
    auto b = ts::ReadFile(p);
    return std::string(b.begin(), b.end());
  }
};

bool HaveTool(const char *name) {
  int status = 0;
  ts::RunCommand(std::string("command -v ") + name + " >/dev/null 2>&1", &status);
  return status == 0;
}

TEST_F(SpUnregister, RemovesWhatANormalStartWroteAndSaysSo) {
  ASSERT_TRUE(Run({}));
  ASSERT_TRUE(fs::exists(Entry()));
  ASSERT_TRUE(fs::exists(Mime()));
  app_.reset();
  for (const char *flag : {"/Unregister", "-unregserver"}) {
    testing::internal::CaptureStdout();
    bool started = Run({flag});
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(started) << flag;
    EXPECT_EQ(app_->HowStarted(), sp::CSectorpackApp::Start::Unregistered);
    EXPECT_EQ(app_->ExitInstance(), 0);
    EXPECT_EQ(app_->m_pMainWnd, nullptr);
    EXPECT_FALSE(fs::exists(Entry()));
    EXPECT_FALSE(fs::exists(Mime()));
    if (std::string(flag) == "/Unregister") {
      EXPECT_EQ(out, "sectorpack: the list file type is no longer registered; removed\n  " + Entry().string() +
                         "\n  " + Mime().string() + "\n");
      /* The databases no longer know the type. */
      if (HaveTool("update-mime-database")) {
        EXPECT_FALSE(fs::exists(xdg() / "mime" / "application" / "x-tavo.sectorpack.file.list.xml"));
        EXPECT_EQ(Read(xdg() / "mime" / "globs2").find("*.lst"), std::string::npos);
      }
      if (HaveTool("update-desktop-database")) {
        EXPECT_EQ(Read(xdg() / "applications" / "mimeinfo.cache").find("TAVO.Sectorpack.File.List.desktop"),
                  std::string::npos);
      }
    } else {
      /* A second removal finds nothing and is no failure. */
      EXPECT_EQ(out, "sectorpack: the list file type was not registered under " + xdg().string() + "\n");
    }
  }
}

TEST_F(SpUnregister, AnEntryThatCannotBeRemovedEndsWithStatusOne) {
  fs::create_directories(Entry() / "in-the-way");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Run({"/Unregister"}));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(app_->ExitInstance(), 1);
  EXPECT_EQ(err.rfind("sectorpack: cannot unregister the list file type: cannot remove " + Entry().string() + ": ", 0),
            0u)
      << err;
  EXPECT_FALSE(backend_.Frame().open);
}

}  // namespace
}  // namespace framework_test
