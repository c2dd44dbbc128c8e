/*
 * Drives the document/view framework through a headless backend. A fixture registers a document
 * template whose documents fail to open only for the name "bad" and whose views count commands. It
 * builds an MDI frame with a no-document menu and a document menu and makes it the app's main
 * frame. Tests then open documents, send commands, pump messages and read back what the backend
 * shows: menus, menu states, display lists and scroll bar positions. Other tests cover font
 * metrics in a device context, dialog data exchange in both directions, and the parsing of
 * file-dialog filter strings.
 */
#include "mfc/winapp.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "mfc/app.h"
#include "mfc/commondlg.h"
#include "mfc/dialog.h"
#include "mfc/gdi.h"
#include "testsupport/testsupport.h"
#include "window/headless.h"

namespace winapp_test {
namespace {

/* A view that counts its commands: 100 always on, 101 with an update
** handler that disables it. */
class CountingView : public mfc::CScrollView {
 public:
  // Text at (10, 20) and a red line give the two display-list entries the scroll test checks.
  void OnDraw(mfc::CDC &dc) override {
    dc.TextOut(10, 20, "hello");
    dc.SelectPen(mfc::RGB(255, 0, 0));
    dc.MoveTo(0, 0);
    dc.LineTo(5, 0);
  }
  // A null ui means the command is being run, and a non-null one is an update query. Returning
  // true claims the id, so 100 stays enabled while 101 is disabled by its handler. Running 101
  // would add 100 to runs, so a count of exactly 1 shows the disabled command never ran.
  bool OnCmdMsg(uint32_t id, mfc::CCmdUI *ui) override {
    if (id == 100) {
      if (!ui) runs++;
      return true;
    }
    if (id == 101) {
      if (ui) ui->Enable(false);
      else runs += 100;
      return true;
    }
    return false;
  }
  int runs = 0;
};

class TestDoc : public mfc::CDocument {
 public:
  bool OnOpenDocument(const std::string &path) override { return path != "bad"; }
};

class MfcFrame : public ::testing::Test {
 protected:
  // scoped_ is declared after backend_ and profile_, so both exist when it is built from their
  // addresses, and app_ comes after scoped_.
  MfcFrame() : scoped_(&backend_, &profile_, "App") {
    app_.AddDocTemplate(std::make_unique<mfc::CDocTemplate>(
        1, "App\nDoc\nThing\nThings (*.X)\n.X\nApp.Thing\nThing",
        [] { return std::make_unique<TestDoc>(); }, [] { return std::make_unique<CountingView>(); }));
    auto f = std::make_unique<mfc::CMDIFrameWnd>(&app_);
    f->title = "App";
    // The two menus have one and two top-level entries, which is how the tests tell which one the
    // backend shows. The no-document File menu's second item is the recent-file slot.
    f->menu_no_doc = {{"&File", {{"&New", mfc::ID_FILE_NEW}, {"Recent File", mfc::ID_FILE_MRU_FILE1}}}};
    f->menu_doc = {{"&File", {{"&Close", mfc::ID_FILE_CLOSE}}}, {"&Edit", {{"&Undo", mfc::ID_EDIT_UNDO}}}};
    EXPECT_TRUE(f->Create(&backend_));
    app_.SetMainFrame(std::move(f));
  }
  // The cast is unchecked and valid only once a document from template 1 is active, whose view is
  // a CountingView.
  CountingView *View() {
    return static_cast<CountingView *>(app_.m_pMainWnd->MDIGetActive()->GetActiveView());
  }

  wnd::HeadlessBackend backend_;
  mfc::MemoryProfile profile_;
  mfc::ScopedApp scoped_;
  mfc::CWinApp app_{"App"};
};

TEST_F(MfcFrame, CommandsRouteToTheActiveViewAndUpdateHandlersDisable) {
  EXPECT_EQ(backend_.FrameMenus().size(), 1u);
  ASSERT_NE(app_.OnFileNew(), nullptr);
  EXPECT_EQ(backend_.FrameMenus().size(), 2u);
  EXPECT_EQ(app_.m_pMainWnd->MDIGetActive()->GetActiveDocument()->GetTitle(), "Thing1");
  backend_.CommandFrame(100);
  backend_.CommandFrame(101);
  // The pump handles both commands. runs ends at 1 because 101 was disabled and not run.
  app_.PumpMessages();
  EXPECT_EQ(View()->runs, 1);
  EXPECT_FALSE(backend_.MenuState(101).first);
  EXPECT_TRUE(backend_.MenuState(100).first);
  // Nothing on the route claims ID_EDIT_UNDO, so it is disabled. ID_FILE_SAVE is enabled with a
  // document open although the view does not handle it.
  EXPECT_FALSE(backend_.MenuState(mfc::ID_EDIT_UNDO).first);
  EXPECT_TRUE(backend_.MenuState(mfc::ID_FILE_SAVE).first);
}

TEST_F(MfcFrame, ScrollViewsDrawThroughTheirOrigin) {
  ASSERT_NE(app_.OnFileNew(), nullptr);
  // The total is 100x2000 in a 640x480 client. Scrolling to y 50 puts the text drawn at y 20 at 20
  // - 50 = -30, and its right edge lies at 10 plus five 8-pixel characters.
  View()->SetScrollSizes({100, 2000}, {0, 0}, {0, 0});
  View()->ScrollToPosition({0, 50});
  View()->Invalidate();
  const wnd::DisplayList &l = backend_.Shown();
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0].text, "hello");
  EXPECT_EQ(l[0].rect.top, -30);
  EXPECT_EQ(l[0].rect.right, 10 + 5 * 8); /* the default font: 16 high, 8 wide */
  EXPECT_EQ(l[1].kind, wnd::DrawOp::Kind::Line);
  EXPECT_EQ(l[1].color, 0xFF0000u);
  /* Clamped to the total less the client height. */
  View()->ScrollToPosition({0, 5000});
  // The largest y is the total height less the client height, 2000 - 480 = 1520. A negative
  // request clamps to 0.
  EXPECT_EQ(View()->GetScrollPosition().y, 2000 - 480);
  View()->ScrollToPosition({0, -4});
  EXPECT_EQ(View()->GetScrollPosition().y, 0);
}

/* A scroll view whose drawing is a fill over its whole extent; with
** declare_in_draw it sets its sizes as it draws, from what it drew, and
** with follow_client half its client's height more (as a list adds
** room for the rows that fit below its last). */
class ExtentView : public mfc::CScrollView {
 public:
  // The fill covers exactly the extent, so its left and top in the display list are minus the
  // scroll position. When sizes are set while drawing, they come from this pass, plus half the
  // client height when follow_client is on.
  void OnDraw(mfc::CDC &dc) override {
    dc.FillSolidRect({0, 0, extent.cx, extent.cy}, mfc::RGB(0, 0, 255));
    int32_t more = follow_client ? GetClientRect().Height() / 2 : 0;
    if (declare_in_draw) SetScrollSizes({extent.cx, extent.cy + more}, {0, 0}, {0, 0});
  }
  mfc::CSize extent{2000, 2000};
  bool declare_in_draw = false;
  bool follow_client = false;
};

/* The position comes back inside the range when the sizes shrink or the
** client grows under it, in either direction, and what is shown is drawn
** at the new position: the fill's far corner at the client's. */
TEST_F(MfcFrame, AScrollPositionLeftBeyondTheEndIsClampedAndDrawnThere) {
  // A second template supplies ExtentView; the dynamic_cast check below guards the assumption that
  // the new document got it.
  app_.AddDocTemplate(std::make_unique<mfc::CDocTemplate>(
      2, "App\nDoc\nThing\nThings (*.X)\n.X\nApp.Thing\nThing",
      [] { return std::make_unique<TestDoc>(); }, [] { return std::make_unique<ExtentView>(); }));
  // Each want is the largest position for the new sizes and client. For "narrower", x is 700 - 640
  // = 60 while y keeps 1520. For "both", each axis is 10 (650 - 640 and 490 - 480). Once the
  // client outgrows the sizes, as 2100 against 2000, the position is 0.
  struct Case {
    const char *what;
    bool declare_in_draw;
    mfc::CSize extent; /* after the change */
    wnd::Size client;  /* after the change */
    mfc::CPoint want;
    bool follow_client = false;
  } cases[] = {
      {"narrower, set from outside", false, {700, 2000}, {640, 480}, {60, 1520}},
      {"shorter, set from outside", false, {2000, 500}, {640, 480}, {1360, 20}},
      {"both, set while drawing", true, {650, 490}, {640, 480}, {10, 10}},
      {"client wider", false, {2000, 2000}, {1800, 480}, {200, 1520}},
      {"client taller", false, {2000, 2000}, {640, 1900}, {1360, 100}},
      {"client larger than all", true, {2000, 2000}, {2100, 2100}, {0, 0}},
      /* 2000 + 950 - 1900: the sizes the old client gave would clamp to 100. */
      {"client taller, sizes following it", true, {2000, 2000}, {640, 1900}, {1360, 1050}, true},
  };
  ASSERT_NE(app_.OnFileNew(), nullptr);
  auto *v = dynamic_cast<ExtentView *>(app_.m_pMainWnd->MDIGetActive()->GetActiveView());
  ASSERT_NE(v, nullptr);
  // Every case starts from the same state: a 640x480 client, 2000x2000 sizes and a position pushed
  // past the far corner, which clamps to 2000 - 640 = 1360 and 2000 - 480 = 1520.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    backend_.SetClientSize(640, 480);
    app_.PumpMessages();
    v->declare_in_draw = false;
    v->follow_client = false;
    v->extent = {2000, 2000};
    v->SetScrollSizes(v->extent, {0, 0}, {0, 0});
    v->ScrollToPosition({1 << 20, 1 << 20});
    v->Invalidate();
    ASSERT_EQ(v->GetScrollPosition().x, 1360);
    ASSERT_EQ(v->GetScrollPosition().y, 1520);
    v->declare_in_draw = c.declare_in_draw;
    v->follow_client = c.follow_client;
    v->extent = c.extent;
    // The change comes one of three ways: a client resize delivered by pumping, a redraw that
    // declares the sizes from inside OnDraw, or sizes set directly.
    if (c.client.cx != 640 || c.client.cy != 480) {
      backend_.SetClientSize(c.client.cx, c.client.cy);
      app_.PumpMessages();
    } else if (c.declare_in_draw) {
      v->Invalidate();
    } else {
      v->SetScrollSizes(c.extent, {0, 0}, {0, 0});
    }
    // The clamped position has to reach the backend's scroll bars and the redrawn fill as well, so
    // all three agree.
    EXPECT_EQ(v->GetScrollPosition().x, c.want.x);
    EXPECT_EQ(v->GetScrollPosition().y, c.want.y);
    EXPECT_EQ(backend_.HScroll()[0], c.want.x);
    EXPECT_EQ(backend_.VScroll()[0], c.want.y);
    const wnd::DisplayList &shown = backend_.Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rect.left, -c.want.x);
    EXPECT_EQ(shown[0].rect.top, -c.want.y);
  }
}

TEST_F(MfcFrame, RecentFilesFillTheirMenuItemAndDropFailures) {
  ASSERT_NE(app_.OpenDocumentFile("/tmp/one.x"), nullptr);
  // Closing the only document brings back the no-document menu, whose recent-file slot now names
  // the closed file. The list is also written to the profile.
  app_.m_pMainWnd->SendCommand(mfc::ID_FILE_CLOSE);
  ASSERT_EQ(backend_.FrameMenus().size(), 1u);
  EXPECT_EQ(backend_.FrameMenus()[0].items[1].text, "&1 /tmp/one.x");
  EXPECT_EQ(profile_.GetString("Recent File List", "File1", ""), "/tmp/one.x");
  mfc::CRecentFileList mru;
  // Adding a name already present moves it to the front, and the list keeps four. Of a to e, the
  // oldest a drops out; adding b again leaves b, e, d, c.
  for (const char *f : {"a", "b", "c", "d", "e", "b"}) mru.Add(f);
  EXPECT_EQ(mru.Files(), (std::vector<std::string>{"b", "e", "d", "c"}));
  // TestDoc refuses "bad", so no document comes back.
  EXPECT_EQ(app_.OpenDocumentFile("bad"), nullptr);
}

// Relative names are made absolute against the current directory at open time and normalized, with
// backslashes taken as separators, so "sub\..\two.x" becomes dir/two.x. A name with a drive letter
// is kept as written. The list runs newest first, so the first file opened is File3.
TEST_F(MfcFrame, RecentFilesKeepAbsoluteNames) {
  namespace fs = std::filesystem;
  fs::path here = fs::current_path();
  fs::path dir = fs::temp_directory_path();
  fs::current_path(dir);
  ASSERT_NE(app_.OpenDocumentFile("rel.x"), nullptr);
  ASSERT_NE(app_.OpenDocumentFile("sub\\..\\two.x"), nullptr);
  ASSERT_NE(app_.OpenDocumentFile("C:\\W.X"), nullptr);
  // The working directory is restored before the checks so later tests are not affected.
  fs::current_path(here);
  std::string rel = (dir / "rel.x").lexically_normal().string();
  std::string two = (dir / "two.x").lexically_normal().string();
  EXPECT_EQ(app_.RecentFiles().Files(), (std::vector<std::string>{"C:\\W.X", two, rel}));
  EXPECT_EQ(profile_.GetString("Recent File List", "File3", ""), rel);
  /* The document keeps the same name; its title is the last part. */
  mfc::CDocument *d = app_.m_pMainWnd->Children()[0]->GetActiveDocument();
  // The document holds the same absolute name, and its title is only the last component.
  EXPECT_EQ(d->GetPathName(), rel);
  EXPECT_EQ(d->GetTitle(), "rel.x");
}

/* Opening a file that is already open brings its window forward: a
** second document of the same file would diverge from the first. */
TEST_F(MfcFrame, OpeningAnOpenFileActivatesItsWindow) {
  // Three spellings of one file, plain, through sub/.. and through a symlink, must all come back
  // as the first document, so matching goes beyond the text of the name.
  ts::TempDir t;
  ts::WriteFile(t / "a.x", std::string("a"));
  std::filesystem::create_symlink(t / "a.x", t / "link.x");
  std::string a = (t / "a.x").string();
  mfc::CDocument *first = app_.OpenDocumentFile(a);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(app_.OpenDocumentFile((t / "b.x").string()), nullptr);
  ASSERT_EQ(app_.m_pMainWnd->Children().size(), 2u);
  const std::string spellings[] = {a, (t / "sub" / ".." / "a.x").string(), (t / "link.x").string()};
  for (const std::string &again : spellings) {
    EXPECT_EQ(app_.OpenDocumentFile(again), first) << again;
    EXPECT_EQ(app_.m_pMainWnd->Children().size(), 2u) << again;
    EXPECT_EQ(app_.m_pMainWnd->MDIGetActive()->GetActiveDocument(), first) << again;
    // Activating the other child after each try means the next check only passes if the open
    // itself brought the first one forward.
    app_.m_pMainWnd->MDIActivate(app_.m_pMainWnd->Children()[1].get());
  }
}

/* A device context asks for a font's metrics once while it stays
** selected, and a font selected after it gives its own: the heights and
** widest characters of 12, 20 and 12 again (headless: the height, both). */
TEST(MfcDeviceContext, EachFontSelectedGivesItsOwnMetrics) {
  // Counts MeasureFont calls and defers to the headless metrics, in which height and widest
  // character both equal the font height.
  class Counting : public wnd::HeadlessBackend {
   public:
    wnd::FontMetrics MeasureFont(const wnd::FontSpec &font) override {
      asked++;
      return wnd::HeadlessBackend::MeasureFont(font);
    }
    int asked = 0;
  } backend;
  mfc::CDC dc(&backend);
  for (int32_t height : {12, 20, 12}) {
    mfc::LOGFONT lf;
    lf.lfHeight = height;
    dc.SelectFont(lf);
    int asked = backend.asked;
    EXPECT_EQ(dc.GetTextMetrics().tmHeight, height);
    EXPECT_EQ(dc.GetTextMetrics().tmMaxCharWidth, height);
    EXPECT_EQ(dc.GetTextExtent("abc").cy, height);
    // Three queries after one selection cause one measurement. Selecting 12 again after 20
    // measures anew instead of reusing the earlier result.
    EXPECT_EQ(backend.asked - asked, 1) << height;
  }
}

TEST(MfcDialogData, ExchangeChecksTextsAndRadios) {
  class D : public mfc::Dialog {
   public:
    // The starting values flow into the controls when the dialog opens: "start" into edit 10, box
    // 1 checking 11, and radio 2 selecting 22, the third button of the group at 20.
    D() : mfc::Dialog(1, "D") {
      AddControl(10, mfc::ControlKind::Edit);
      AddControl(11, mfc::ControlKind::CheckBox);
      AddRadioGroup({{20, "a"}, {21, "b"}, {22, "c"}});
      AddControl(mfc::IDOK, mfc::ControlKind::Button, "OK");
    }
    std::string text = "start";
    int32_t box = 1, radio = 2;

   protected:
    void DoDataExchange(mfc::CDataExchange *dx) override {
      mfc::DDX_Text(dx, 10, text);
      mfc::DDX_Check(dx, 11, box);
      mfc::DDX_Radio(dx, 20, radio);
    }
  };
  D d;
  mfc::ScopedDialogScript script([](mfc::Dialog &dlg) {
    EXPECT_EQ(dlg.GetDlgItemText(10), "start");
    EXPECT_EQ(dlg.IsDlgButtonChecked(22), 1);
    dlg.SetDlgItemText(10, "edited");
    // A click toggles the box from 1 to 0, and clicking 20 selects the first radio and clears 22.
    // On OK the values flow back, giving box 0 and radio 0.
    dlg.Click(11);
    dlg.Click(20);
    EXPECT_EQ(dlg.IsDlgButtonChecked(22), 0);
    dlg.Click(mfc::IDOK);
  });
  EXPECT_EQ(d.DoModal(), mfc::IDOK);
  EXPECT_EQ(d.text, "edited");
  EXPECT_EQ(d.box, 0);
  EXPECT_EQ(d.radio, 0);
}

/* A backend that shows dialogs: it edits the items the way a user would
** (toggling the box itself) and presses buttons through on_click. */
class ShowingBackend : public wnd::HeadlessBackend {
 public:
  // Types into the edit and checks the box in the spec as a user would, then reports a click on
  // the box. If on_click returns true it stops without OK; otherwise it keeps the spec as the
  // program left it and presses OK.
  bool RunDialog(wnd::DialogSpec &spec, const wnd::DialogClick &on_click) override {
    shown = spec;
    for (wnd::DialogItem &it : spec.items) {
      if (it.id == 10) it.text = "typed";
      if (it.id == 11) it.check = 1;
    }
    if (on_click(11, spec)) return true;
    after_box = spec;
    on_click(mfc::IDOK, spec);
    return true;
  }
  wnd::DialogSpec shown, after_box;
};

TEST(MfcDialogData, ABackendShowsTheControlsInTheOrderAdded) {
  ShowingBackend b;
  mfc::MemoryProfile p;
  mfc::ScopedApp app(&b, &p, "App");
  class D : public mfc::Dialog {
   public:
    D() : mfc::Dialog(2, "Title & More") {
      AddControl(11, mfc::ControlKind::CheckBox, "Box");
      AddControl(10, mfc::ControlKind::Edit);
      AddControl(mfc::IDOK, mfc::ControlKind::Button, "OK");
    }
    std::string text;
    int32_t box = 0, commands = 0;

   protected:
    void DoDataExchange(mfc::CDataExchange *dx) override {
      mfc::DDX_Text(dx, 10, text);
      mfc::DDX_Check(dx, 11, box);
    }
    // Handling the box click overwrites the edit, so the program's text replaces the typed "typed"
    // before OK exchanges the data.
    void OnCommand(int32_t id) override {
      if (id == 11) {
        commands++;
        SetDlgItemText(10, "from the program");
      }
    }
  };
  D d;
  EXPECT_EQ(d.DoModal(), mfc::IDOK);
  // The title's ampersand reaches the backend unchanged.
  EXPECT_EQ(b.shown.title, "Title & More");
  ASSERT_EQ(b.shown.items.size(), 3u);
  EXPECT_EQ(b.shown.items[0].id, 11);
  EXPECT_EQ(b.shown.items[1].id, 10);
  EXPECT_EQ(d.commands, 1);
  /* What the program changed goes back to the shown items. */
  EXPECT_EQ(b.after_box.items[1].text, "from the program");
  // The program's text wins over the typed one, and the box keeps the 1 the backend set.
  EXPECT_EQ(d.text, "from the program");
  EXPECT_EQ(d.box, 1);
}

TEST(MfcCommonDialogs, FilterStringsBecomePairs) {
  // Filter strings are label|pattern pairs ended by "||". Spaces around each part are trimmed and
  // "*.*" becomes "*". An empty string, or one of only bars, gives no pairs.
  auto f = mfc::ParseFilterString("Data File (*.dat) | *.dat |All Files (*.*) | *.* ||");
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0], std::make_pair(std::string("Data File (*.dat)"), std::string("*.dat")));
  EXPECT_EQ(f[1], std::make_pair(std::string("All Files (*.*)"), std::string("*")));
  EXPECT_TRUE(mfc::ParseFilterString("").empty());
  EXPECT_TRUE(mfc::ParseFilterString("|||").empty());
}

}  // namespace
}  // namespace winapp_test
