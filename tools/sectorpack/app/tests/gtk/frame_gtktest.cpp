/*
** The program's frame on the GTK backend, in the test's own process under
** a virtual X server: keys typed and the pointer moved through the X
** server, what GTK then shows read from its widgets.  The prompts of
** highlighted menu items and toolbar buttons, the keys of the accelerator
** table, and the dialogs: Open's filter, More Windows' list and the About
** box's bitmap; the context menu on a right click (one menu for clicks
** made before it is up, none asked for while one is up), a list wider
** than its window scrolled sideways, and the list shown at once where
** its scroll position moved back to.
**
** GTK is set up once per process on the suite's display (ctest runs a
** suite per process).  Every wait is bounded.
*/
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "mfc/app.h"
#include "mfc/winapp.h"
#include "sectorpack/app.h"
#include "sectorpack/datafile.h"
#include "sectorpack/dialogs.h"
#include "sectorpack/document.h"
#include "sectorpack/resources.h"
#include "sectorpack/settings.h"
#include "sectorpack/view.h"
#include "testsupport/child.h"
#include "testsupport/testfonts.h"
#include "testsupport/testsupport.h"
#include "window/gtkbackend.h"
// After everything else: Xlib's macros.
#include "testsupport/xsession.h"

namespace frame_gtktest {
namespace {

namespace fs = std::filesystem;

/* The first widget at or under w (internal children too) of type that
** also passes `also`. */
GtkWidget *FindWidget(GtkWidget *w, GType type, const std::function<bool(GtkWidget *)> &also = nullptr) {
  if (G_TYPE_CHECK_INSTANCE_TYPE(w, type) && (!also || also(w))) return w;
  if (!GTK_IS_CONTAINER(w)) return nullptr;
  struct Search {
    GType type;
    const std::function<bool(GtkWidget *)> *also;
    GtkWidget *found;
  } s{type, &also, nullptr};
  gtk_container_forall(
      GTK_CONTAINER(w),
      [](GtkWidget *kid, gpointer data) {
        auto *s = static_cast<Search *>(data);
        if (!s->found) s->found = FindWidget(kid, s->type, *s->also);
      },
      &s);
  return s.found;
}

/* The mapped top-level window titled title, or null. */
GtkWidget *Toplevel(const std::string &title) {
  GtkWidget *found = nullptr;
  GList *all = gtk_window_list_toplevels();
  for (GList *l = all; l; l = l->next) {
    GtkWidget *w = GTK_WIDGET(l->data);
    const char *t = gtk_window_get_title(GTK_WINDOW(w));
    if (t && title == t && gtk_widget_get_mapped(w)) found = w;
  }
  g_list_free(all);
  return found;
}

GtkWidget *ButtonLabelled(GtkWidget *in, const std::string &label) {
  return FindWidget(in, GTK_TYPE_BUTTON, [&](GtkWidget *b) {
    const char *l = gtk_button_get_label(GTK_BUTTON(b));
    return l && label == l;
  });
}

/* While a modal dialog runs its own loop, `act` is tried on the window
** titled title every 50 ms until it answers true.  A dialog on which it
** keeps failing is closed after 10 s (done stays false), and one that
** never showed leaves no timer behind. */
struct DialogAction {
  std::string title;
  std::function<bool(GtkWidget *)> act;
  bool done = false;
  guint source = 0;
  int tries = 0;
  ~DialogAction() {
    if (source) g_source_remove(source);
  }
};

void ActOnDialog(DialogAction *a) {
  a->source = g_timeout_add(
      50,
      [](gpointer data) -> gboolean {
        auto *a = static_cast<DialogAction *>(data);
        GtkWidget *w = Toplevel(a->title);
        if (w && a->act(w)) {
          a->done = true;
        } else if (w && ++a->tries > 200) {
          if (GTK_IS_DIALOG(w)) gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_DELETE_EVENT);
        } else {
          return G_SOURCE_CONTINUE;
        }
        a->source = 0;
        return G_SOURCE_REMOVE;
      },
      a);
}

/* What the process writes on its standard error while it lives: GTK's
** warnings go there. */
class StderrCapture {
 public:
  explicit StderrCapture(const std::string &path) : path_(path) {
    std::fflush(stderr);
    saved_ = dup(2);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    close(fd);
  }
  /* Restores the standard error and answers what was written. */
  std::string Take() {
    if (saved_ >= 0) {
      std::fflush(stderr);
      dup2(saved_, 2);
      close(saved_);
      saved_ = -1;
    }
    std::vector<uint8_t> bytes = ts::ReadFile(path_);
    return std::string(bytes.begin(), bytes.end());
  }
  ~StderrCapture() { Take(); }

 private:
  std::string path_;
  int saved_ = -1;
};

/* The shown popup menu (the last if several), or null; *open, if given,
** counts the shown windows that hold one. */
GtkWidget *ShownMenu(int *open = nullptr) {
  GtkWidget *found = nullptr;
  int count = 0;
  GList *all = gtk_window_list_toplevels();
  for (GList *l = all; l; l = l->next) {
    GtkWidget *w = GTK_WIDGET(l->data);
    if (!gtk_widget_get_mapped(w)) continue;
    if (GtkWidget *m = FindWidget(w, GTK_TYPE_MENU, [](GtkWidget *m) { return gtk_widget_get_mapped(m) != 0; })) {
      count++;
      found = m;
    }
  }
  g_list_free(all);
  if (open) *open = count;
  return found;
}

/* One virtual X server for the whole program, ended at exit: GTK opens
** its display once per process, so a suite run after another in the same
** process would find a server of its own unknown to GTK, and GTK would
** end the process when the first one went.  Null when Xvfb is not
** installed. */
ts::VirtualDisplay *ProgramDisplay() {
  static std::unique_ptr<ts::VirtualDisplay> xvfb = [] {
    std::unique_ptr<ts::VirtualDisplay> d;
    if (!ts::VirtualDisplay::Installed()) return d;
    d = std::make_unique<ts::VirtualDisplay>();
    for (const std::string &e : d->GtkEnv()) {
      size_t eq = e.find('=');
      if (eq == std::string::npos) unsetenv(e.c_str());
      else setenv(e.substr(0, eq).c_str(), e.c_str() + eq + 1, 1);
    }
    return d;
  }();
  return xvfb.get();
}

/* The GTK backend with a clock that moves a frame on at every look, so
** that each update of a modeless dialog is painted before it returns, and
** a look at what the X server shows after each update. */
struct FramedGtk : wnd::GtkBackend {
  uint32_t now = 0, step = 20;
  std::function<void(const wnd::DialogSpec &)> after_update;
  std::function<uint32_t()> Clock() override {
    return [this] { return now += step; };
  }
  void UpdateDialog(uint32_t dialog, const wnd::DialogSpec &spec) override {
    GtkBackend::UpdateDialog(dialog, spec);
    if (after_update) after_update(spec);
  }
};

class SpOnGtk : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { xvfb_ = ProgramDisplay(); }
  void SetUp() override {
    if (!xvfb_) GTEST_SKIP() << "Xvfb is not installed";
    if (xvfb_->display().empty()) GTEST_SKIP() << "Xvfb could not start: " << xvfb_->log();
    dpy_ = XOpenDisplay(xvfb_->display().c_str());
    ASSERT_NE(dpy_, nullptr);
    XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
  }
  void TearDown() override {
    app_.reset();
    scoped_.reset();
    backend_.reset();
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    if (dpy_) XCloseDisplay(dpy_);
  }

  /* The program started with args on a GTK frame; main_ is its window. */
  void Start(std::vector<std::string> args, const std::string &title) {
    backend_ = make_backend_ ? make_backend_() : std::make_unique<wnd::GtkBackend>();
    scoped_ = std::make_unique<mfc::ScopedApp>(backend_.get(), &profile_, "Sectorpack");
    app_ = std::make_unique<sp::CSectorpackApp>();
    app_->args = std::move(args);
    ASSERT_TRUE(app_->InitInstance());
    ASSERT_TRUE(PumpUntil([&] {
      main_ = ts::FindWindow(dpy_, DefaultRootWindow(dpy_), title.c_str());
      return main_ && ts::Shown(dpy_, main_);
    })) << "no window " << title;
    ts::Focus(dpy_, main_);
  }
  /* A list of one entry at tmp_/name. */
  std::string WriteList(const std::string &name) {
    sp::CSectorpackDoc doc;
    doc.OnNewDocument();
    doc.List().AddEntry("C:\\DATA\\A.BIN", 1, 0, 10);
    std::string path = (tmp_ / name).string();
    EXPECT_TRUE(doc.OnSaveDocument(path));
    return path;
  }

  /* A file of a list, in tmp_: its name, alignment and size. */
  struct ListedFile {
    const char *name;
    int32_t align, size;
  };
  /* The program on a FramedGtk whose clock moves step a look (framed_),
  ** opened on tmp_/list, saved first with files (time 0) and tmp_/GAME.DAT
  ** as its output; then the preference pref is set to value, as the user
  ** sets it. */
  void StartFramedOn(const std::string &list, const std::vector<ListedFile> &files, const char *pref, int value,
                     uint32_t step = 20) {
    make_backend_ = [this, step] {
      auto b = std::make_unique<FramedGtk>();
      b->step = step;
      framed_ = b.get();
      return b;
    };
    sp::CSectorpackDoc doc;
    doc.OnNewDocument();
    for (const ListedFile &f : files) doc.List().AddEntry((tmp_ / f.name).string(), f.align, 0, f.size);
    doc.output_path = (tmp_ / "GAME.DAT").string();
    ASSERT_TRUE(doc.OnSaveDocument((tmp_ / list).string()));
    ASSERT_NO_FATAL_FAILURE(Start({(tmp_ / list).string()}, "Sectorpack - " + list));
    ASSERT_NE(framed_, nullptr);
    profile_.WriteInt(sp::kPrefsSection, pref, value);
  }
  /* StartFramedOn a list of one 4 MiB file, big.bin, written here, the
  ** header ticked or not, on a build clock that stands still; *copying is
  ** the dialog's line while big.bin is copied. */
  void StartFramedOnBigCopy(const std::string &list, bool header, std::string *copying) {
    ts::WriteFile(tmp_ / "big.bin", std::string(4 << 20, 'g'));
    ASSERT_NO_FATAL_FAILURE(StartFramedOn(list, {{"big.bin", 0, 4 << 20}}, "Create H Include File", header));
    View()->seconds_clock = [] { return int64_t{0}; };
    *copying = "Copying 1 of 1: " + (tmp_ / "big.bin").string();
  }
  /* Answers the data file's options (dialog 135): the data file ticked,
  ** then OK. */
  static void WriteDataFileOnly(mfc::Dialog &d) {
    if (d.ResourceId() != 135) return;
    d.Click(sp::CExportOptionsDlg::kWriteData);
    d.Click(mfc::IDOK);
  }

  /* Runs the program's loop (or GTK's alone, pump_app false) until done
  ** answers true; false when it did not within the wait limit. */
  bool PumpUntil(const std::function<bool()> &done, bool pump_app = true) {
    auto end = ts::Clock::now() + ts::kWaitLimit;
    while (ts::Clock::now() < end) {
      if (pump_app && app_) app_->PumpMessages();
      else while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  bool StatusBecomes(const std::string &text) {
    return PumpUntil([&] { return backend_->StatusText() == text; });
  }
  sp::CSectorpackView *View() const {
    mfc::CMDIChildWnd *c = app_->m_pMainWnd->MDIGetActive();
    return c ? static_cast<sp::CSectorpackView *>(c->GetActiveView()) : nullptr;
  }
  /* The active list's drawing area: its top left on the screen. */
  bool AreaOrigin(int *x, int *y) {
    GtkWidget *win = MainGtkWindow();
    GtkWidget *area = win ? FindWidget(win, GTK_TYPE_DRAWING_AREA, [](GtkWidget *a) {
      return gtk_widget_get_mapped(a) && gtk_widget_get_can_focus(a);
    }) : nullptr;
    if (!area || !gtk_widget_get_window(area)) return false;
    gdk_window_get_origin(gtk_widget_get_window(area), x, y);
    return true;
  }
  GtkWidget *MainGtkWindow() const {
    GtkWidget *found = nullptr;
    GList *all = gtk_window_list_toplevels();
    for (GList *l = all; l; l = l->next) {
      const char *t = gtk_window_get_title(GTK_WINDOW(l->data));
      if (t && std::string(t).rfind("Sectorpack", 0) == 0) found = GTK_WIDGET(l->data);
    }
    g_list_free(all);
    return found;
  }

  /* The list of one 196-character name (size 1440) and two short ones,
  ** opened, its thumb dragged to the right edge; the horizontal bar's
  ** adjustment, or null. */
  GtkAdjustment *OpenWideListAtTheRightEdge() {
    sp::CSectorpackDoc doc;
    doc.OnNewDocument();
    const std::string name = "C:\\DATA\\" + std::string(178, 'n') + "\\LEVEL.BIN";
    EXPECT_EQ(name.size(), 196u);
    doc.List().AddEntry(name, 1, 0, 1440);
    doc.List().AddEntry("C:\\DATA\\B.BIN", 1, 0, 2);
    doc.List().AddEntry("C:\\DATA\\C.BIN", 1, 0, 3);
    std::string path = (tmp_ / "EDGE.LST").string();
    EXPECT_TRUE(doc.OnSaveDocument(path));
    Start({path}, "Sectorpack - EDGE.LST");
    GtkWidget *win = MainGtkWindow();
    GtkWidget *bar = nullptr;
    PumpUntil([&] {
      bar = win ? FindWidget(win, GTK_TYPE_SCROLLBAR, [](GtkWidget *s) {
        return gtk_orientable_get_orientation(GTK_ORIENTABLE(s)) == GTK_ORIENTATION_HORIZONTAL &&
               gtk_widget_get_mapped(s);
      }) : nullptr;
      return bar != nullptr;
    });
    if (!bar) return nullptr;
    GtkAdjustment *adj = gtk_range_get_adjustment(GTK_RANGE(bar));
    gtk_adjustment_set_value(adj, gtk_adjustment_get_upper(adj) - gtk_adjustment_get_page_size(adj));
    int32_t edge = View()->LastLayout().x[6] - View()->GetClientRect().Width();
    if (edge <= 0 || !PumpUntil([&] { return View()->GetScrollPosition().x == edge; })) return nullptr;
    return adj;
  }
  /* Lets GTK draw what the program presented. */
  void Settle() {
    for (int i = 0; i < 20; i++) {
      app_->PumpMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  /* Which columns of the list's drawing area, as the X server shows it,
  ** have the header's colour in the header's last line but one (under
  ** its titles). */
  std::vector<bool> HeaderColumns() {
    int x = 0, y = 0;
    std::vector<bool> out;
    if (!AreaOrigin(&x, &y)) return out;
    const int32_t width = View()->GetClientRect().Width();
    const int32_t band = View()->LastLayout().h;
    XImage *img = XGetImage(dpy_, DefaultRootWindow(dpy_), x, y + band, (unsigned)width, 1, AllPlanes, ZPixmap);
    if (!img) return out;
    for (int i = 0; i < width; i++) out.push_back(((uint32_t)XGetPixel(img, i, 0) & 0xFFFFFF) == 0xFFFFC0);
    XDestroyImage(img);
    return out;
  }

  static ts::VirtualDisplay *xvfb_;
  Display *dpy_ = nullptr;
  ts::TempDir tmp_;
  mfc::MemoryProfile profile_;
  /* Makes the backend Start runs the program on, when set. */
  std::function<std::unique_ptr<wnd::GtkBackend>()> make_backend_;
  /* The backend StartFramedOn started the program on, or null. */
  FramedGtk *framed_ = nullptr;
  std::unique_ptr<wnd::GtkBackend> backend_;
  std::unique_ptr<mfc::ScopedApp> scoped_;
  std::unique_ptr<sp::CSectorpackApp> app_;
  Window main_ = 0;
};

ts::VirtualDisplay *SpOnGtk::xvfb_ = nullptr;

/* A menu opened from the keyboard highlights its first item that can be
** chosen: New in File (a standard command), and in Edit, whose first four
** items are off, Search & Replace (one of the program's own). */
TEST_F(SpOnGtk, HighlightedMenuItemsShowTheirPrompts) {
  Start({WriteList("P.LST")}, "Sectorpack - P.LST");
  EXPECT_EQ(backend_->StatusText(), "Ready");
  ts::PressAltKey(dpy_, XK_f);
  ASSERT_TRUE(StatusBecomes(mfc::StandardPrompt(mfc::ID_FILE_NEW))) << backend_->StatusText();
  ts::PressKey(dpy_, XK_Down);
  ASSERT_TRUE(StatusBecomes(mfc::StandardPrompt(mfc::ID_FILE_OPEN))) << backend_->StatusText();
  ts::PressKey(dpy_, XK_Escape);
  ts::PressKey(dpy_, XK_Escape);
  ASSERT_TRUE(StatusBecomes("Ready")) << backend_->StatusText();
  ts::PressAltKey(dpy_, XK_e);
  ASSERT_TRUE(StatusBecomes(
      "Do a string substitution on the filenames in the list to swap one directory path for another."))
      << backend_->StatusText();
  ts::PressKey(dpy_, XK_Escape);
  ts::PressKey(dpy_, XK_Escape);
  ASSERT_TRUE(StatusBecomes("Ready")) << backend_->StatusText();
}

/* The pointer on a toolbar button shows its command's prompt. */
TEST_F(SpOnGtk, AToolbarButtonUnderThePointerShowsItsPrompt) {
  Start({}, "Sectorpack - File List1");
  GtkWidget *win = MainGtkWindow();
  ASSERT_NE(win, nullptr);
  GtkWidget *bar = FindWidget(win, GTK_TYPE_TOOLBAR);
  ASSERT_NE(bar, nullptr);
  struct Case {
    int index;
    uint32_t id;
  } cases[] = {{2, mfc::ID_FILE_SAVE}, {11, mfc::ID_CONTEXT_HELP}};
  for (const Case &c : cases) {
    GtkToolItem *item = gtk_toolbar_get_nth_item(GTK_TOOLBAR(bar), c.index);
    ASSERT_NE(item, nullptr);
    GtkAllocation a;
    gtk_widget_get_allocation(GTK_WIDGET(item), &a);
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(item)), &x, &y);
    XTestFakeMotionEvent(dpy_, -1, x + a.x + a.width / 2, y + a.y + a.height / 2, CurrentTime);
    XFlush(dpy_);
    ASSERT_TRUE(StatusBecomes(mfc::StandardPrompt(c.id))) << c.id << ": " << backend_->StatusText();
    /* Off the toolbar, into the list. */
    XTestFakeMotionEvent(dpy_, -1, x + a.x + a.width / 2, y + a.y + 200, CurrentTime);
    XFlush(dpy_);
    ASSERT_TRUE(StatusBecomes("Ready")) << backend_->StatusText();
  }
}

/* Each key of the table posts its command once, the keys that menu labels
** name too; the program then decides what the command does. */
TEST_F(SpOnGtk, TheKeysOfTheAcceleratorTablePostTheirCommands) {
  Start({}, "Sectorpack - File List1");
  KeyCode shift = XKeysymToKeycode(dpy_, XK_Shift_L), ctrl = XKeysymToKeycode(dpy_, XK_Control_L),
          alt = XKeysymToKeycode(dpy_, XK_Alt_L);
  struct Case {
    KeyCode mod;
    KeySym key;
    uint32_t id;
  } cases[] = {
      {0, XK_F1, mfc::ID_HELP},           {shift, XK_F1, mfc::ID_CONTEXT_HELP}, {alt, XK_BackSpace, mfc::ID_EDIT_UNDO},
      {shift, XK_Delete, mfc::ID_EDIT_CUT}, {ctrl, XK_Insert, mfc::ID_EDIT_COPY}, {shift, XK_Insert, mfc::ID_EDIT_PASTE},
      {ctrl, XK_n, mfc::ID_FILE_NEW},     {ctrl, XK_z, mfc::ID_EDIT_UNDO},
  };
  for (const Case &c : cases) {
    if (c.mod) XTestFakeKeyEvent(dpy_, c.mod, True, CurrentTime);
    ts::PressKey(dpy_, c.key);
    if (c.mod) XTestFakeKeyEvent(dpy_, c.mod, False, CurrentTime);
    XFlush(dpy_);
    std::vector<uint32_t> commands;
    wnd::FrameEvent e;
    ASSERT_TRUE(PumpUntil(
        [&] {
          while (backend_->PeekFrameEvent(&e))
            if (e.kind == wnd::FrameEvent::Kind::Command) commands.push_back(e.code);
          return !commands.empty();
        },
        false))
        << "no command for " << XKeysymToString(c.key);
    /* Time for a second command, were there one. */
    for (int i = 0; i < 20; i++) {
      while (backend_->PeekFrameEvent(&e))
        if (e.kind == wnd::FrameEvent::Kind::Command) commands.push_back(e.code);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(commands, std::vector<uint32_t>{c.id}) << XKeysymToString(c.key);
  }
}

/* File > Open offers the list filter first; it takes a list's name in any
** case, as the desktop's MIME type does. */
TEST_F(SpOnGtk, TheOpenDialogsListFilterTakesNamesInAnyCase) {
  Start({}, "Sectorpack - File List1");
  struct Seen {
    std::string name;
    std::vector<std::string> taken;
  } seen;
  DialogAction cancel{"Open", [&](GtkWidget *dlg) {
                        GtkFileFilter *f = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(dlg));
                        if (!f) return false;
                        seen.name = gtk_file_filter_get_name(f);
                        for (const char *n : {"list.lst", "LIST.LST", "Mixed.Lst", "list.lsx", "lst"}) {
                          GtkFileFilterInfo info = {};
                          info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
                          info.display_name = n;
                          if (gtk_file_filter_filter(f, &info)) seen.taken.push_back(n);
                        }
                        gtk_dialog_response(GTK_DIALOG(dlg), GTK_RESPONSE_CANCEL);
                        return true;
                      }};
  ActOnDialog(&cancel);
  app_->m_pMainWnd->SendCommand(mfc::ID_FILE_OPEN);
  EXPECT_TRUE(cancel.done);
  EXPECT_EQ(seen.name, "TAVO Sectorpack File List (*.LST)");
  EXPECT_EQ(seen.taken, (std::vector<std::string>{"list.lst", "LIST.LST", "Mixed.Lst"}));
}

/* Ten windows: More Windows lists them all; choosing the tenth and OK
** brings it to the front. */
TEST_F(SpOnGtk, MoreWindowsListsEveryWindowAndBringsTheChosenOneForward) {
  Start({}, "Sectorpack - File List1");
  for (int i = 2; i <= 10; i++) app_->m_pMainWnd->SendCommand(mfc::ID_FILE_NEW);
  app_->m_pMainWnd->SendCommand(mfc::AFX_IDM_FIRST_MDICHILD);
  ASSERT_EQ(app_->m_pMainWnd->Children().size(), 10u);
  int rows = 0, selected_at_start = -1;
  DialogAction choose{"Windows", [&](GtkWidget *dlg) {
                        GtkWidget *list = FindWidget(dlg, GTK_TYPE_LIST_BOX);
                        GtkWidget *ok = ButtonLabelled(dlg, "OK");
                        if (!list || !ok) return false;
                        while (gtk_list_box_get_row_at_index(GTK_LIST_BOX(list), rows)) rows++;
                        GtkListBoxRow *sel = gtk_list_box_get_selected_row(GTK_LIST_BOX(list));
                        selected_at_start = sel ? gtk_list_box_row_get_index(sel) : -1;
                        gtk_list_box_select_row(GTK_LIST_BOX(list), gtk_list_box_get_row_at_index(GTK_LIST_BOX(list), 9));
                        gtk_button_clicked(GTK_BUTTON(ok));
                        return true;
                      }};
  ActOnDialog(&choose);
  app_->m_pMainWnd->SendCommand(mfc::ID_WINDOW_MORE);
  EXPECT_TRUE(choose.done);
  EXPECT_EQ(rows, 10);
  EXPECT_EQ(selected_at_start, 0);
  EXPECT_EQ(app_->m_pMainWnd->MDIGetActive(), app_->m_pMainWnd->Children()[9].get());
  EXPECT_TRUE(PumpUntil([&] { return ts::FindWindow(dpy_, DefaultRootWindow(dpy_), "Sectorpack - File List10") != 0; }));
}

/* The About box shows bitmap 132 left of its lines. */
TEST_F(SpOnGtk, TheAboutBoxShowsItsBitmapAtTheLeft) {
  Start({}, "Sectorpack - File List1");
  int image_w = 0, image_h = 0, image_right = -1, label_left = -1;
  DialogAction look{"About Sectorpack", [&](GtkWidget *dlg) {
                      GtkWidget *image = FindWidget(dlg, GTK_TYPE_IMAGE);
                      GtkWidget *label = FindWidget(dlg, GTK_TYPE_LABEL, [](GtkWidget *l) {
                        return std::string(gtk_label_get_text(GTK_LABEL(l))) == "Sectorpack For TAVO";
                      });
                      GtkWidget *ok = ButtonLabelled(dlg, "OK");
                      if (!image || !label || !ok || !gtk_widget_get_mapped(image)) return false;
                      if (GdkPixbuf *pb = gtk_image_get_pixbuf(GTK_IMAGE(image))) {
                        image_w = gdk_pixbuf_get_width(pb);
                        image_h = gdk_pixbuf_get_height(pb);
                      }
                      int x = 0, y = 0;
                      GtkAllocation a;
                      gtk_widget_get_allocation(image, &a);
                      gtk_widget_translate_coordinates(image, dlg, 0, 0, &x, &y);
                      image_right = x + a.width;
                      gtk_widget_translate_coordinates(label, dlg, 0, 0, &x, &y);
                      label_left = x;
                      gtk_button_clicked(GTK_BUTTON(ok));
                      return true;
                    }};
  ActOnDialog(&look);
  app_->m_pMainWnd->SendCommand(mfc::ID_APP_ABOUT);
  EXPECT_TRUE(look.done);
  EXPECT_EQ(image_w, 32);
  EXPECT_EQ(image_h, 32);
  EXPECT_GE(label_left, image_right);
  EXPECT_GT(image_right, 0);
}

/* A right click opens the context menu as that click's: GTK gets the
** click's event and has no warning to print. */
TEST_F(SpOnGtk, ARightClickOpensTheContextMenuWithoutAWarning) {
  Start({WriteList("R.LST")}, "Sectorpack - R.LST");
  int x = 0, y = 0;
  ASSERT_TRUE(PumpUntil([&] { return AreaOrigin(&x, &y); }));
  const int32_t row_y = View()->LastLayout().first_row_top + View()->LastLayout().h / 2;
  bool shown = false;
  guint timer = g_timeout_add(
      50,
      [](gpointer data) -> gboolean {
        GtkWidget *menu = ShownMenu();
        if (!menu) return G_SOURCE_CONTINUE;
        *static_cast<bool *>(data) = true;
        gtk_menu_shell_deactivate(GTK_MENU_SHELL(menu));
        return G_SOURCE_REMOVE;
      },
      &shown);
  StderrCapture err((tmp_ / "stderr.txt").string());
  XTestFakeMotionEvent(dpy_, -1, x + 20, y + row_y, CurrentTime);
  XTestFakeButtonEvent(dpy_, 3, True, CurrentTime);
  XTestFakeButtonEvent(dpy_, 3, False, CurrentTime);
  XFlush(dpy_);
  bool answered = PumpUntil([&] { return shown; });
  std::string written = err.Take();
  if (!answered) g_source_remove(timer);
  ASSERT_TRUE(answered) << "no context menu";
  EXPECT_EQ(View()->context_row, 0);
  EXPECT_EQ(written.find("Gtk-WARNING"), std::string::npos) << written;
  EXPECT_EQ(written.find("no trigger event"), std::string::npos) << written;
}

/* The menu item labelled text (mnemonic marks aside) in the shown
** popup menu, or null. */
GtkWidget *ShownMenuItem(const std::string &text) {
  GtkWidget *menu = ShownMenu();
  return menu ? FindWidget(menu, GTK_TYPE_MENU_ITEM, [&](GtkWidget *item) {
    const char *l = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
    std::string plain;
    for (const char *p = l ? l : ""; *p; p++)
      if (*p != '_') plain += *p;
    return plain == text && gtk_widget_get_mapped(item);
  }) : nullptr;
}

/* At the right edge of a list whose long name is then deleted from the
** context menu, the list is shown at once where it now fits: the thumb
** at the left, the header from the window's left edge to the table's
** end, the two short rows under it.  Nothing but the delete happens in
** between: no wheel, no pointer move. */
TEST_F(SpOnGtk, ADeleteAtTheRightEdgeShowsTheRestOfTheListAtOnce) {
  GtkAdjustment *adj = OpenWideListAtTheRightEdge();
  ASSERT_NE(adj, nullptr) << "no list at its right edge";
  int x = 0, y = 0;
  ASSERT_TRUE(AreaOrigin(&x, &y));
  const int32_t row_y = View()->LastLayout().first_row_top + View()->LastLayout().h / 2;
  /* The menu's item is clicked as a hand would, once the menu is up. */
  struct Choice {
    Display *dpy;
    bool chosen = false;
  } choice{dpy_};
  guint timer = g_timeout_add(
      20,
      [](gpointer data) -> gboolean {
        auto *c = static_cast<Choice *>(data);
        GtkWidget *item = ShownMenuItem("Delete This File From List");
        if (!item || !gtk_widget_get_window(item)) return G_SOURCE_CONTINUE;
        GtkAllocation a;
        gtk_widget_get_allocation(item, &a);
        int ox = 0, oy = 0;
        gdk_window_get_origin(gtk_widget_get_window(item), &ox, &oy);
        XTestFakeMotionEvent(c->dpy, -1, ox + a.x + a.width / 2, oy + a.y + a.height / 2, CurrentTime);
        XTestFakeButtonEvent(c->dpy, 1, True, CurrentTime);
        XTestFakeButtonEvent(c->dpy, 1, False, CurrentTime);
        XFlush(c->dpy);
        c->chosen = true;
        return G_SOURCE_REMOVE;
      },
      &choice);
  XTestFakeMotionEvent(dpy_, -1, x + 20, y + row_y, CurrentTime);
  XTestFakeButtonEvent(dpy_, 3, True, CurrentTime);
  XTestFakeButtonEvent(dpy_, 3, False, CurrentTime);
  XFlush(dpy_);
  bool deleted = PumpUntil([&] { return View()->GetDocument()->List().Count() == 2; });
  if (!choice.chosen) g_source_remove(timer);
  ASSERT_TRUE(deleted) << "the long row was not deleted";
  Settle();
  EXPECT_EQ(View()->GetScrollPosition().x, 0);
  EXPECT_EQ((int32_t)gtk_adjustment_get_value(adj), 0);
  const int32_t end = View()->LastLayout().x[6];
  ASSERT_LT(end + 10, View()->GetClientRect().Width());
  std::vector<bool> header = HeaderColumns();
  ASSERT_FALSE(header.empty());
  /* Column lines cross the band: most of it is the header's colour. */
  int yellow = (int)std::count(header.begin(), header.begin() + end, true);
  EXPECT_GT(yellow, end * 3 / 4) << "the header shows in " << yellow << " of " << end << " columns";
  EXPECT_FALSE(header[(size_t)end + 10]) << "header beyond the table's end";
  ts::MaybeScreenshot(dpy_);
}

/* At the right edge, the window made wider: the list is shown at once
** with its right edge at the window's, the thumb still at the right, no
** blank band on the right. */
TEST_F(SpOnGtk, WideningTheWindowAtTheRightEdgeKeepsTheTableToTheRightEdge) {
  GtkAdjustment *adj = OpenWideListAtTheRightEdge();
  ASSERT_NE(adj, nullptr) << "no list at its right edge";
  int32_t was = View()->GetClientRect().Width();
  GtkWidget *win = MainGtkWindow();
  int w = 0, h = 0;
  gtk_window_get_size(GTK_WINDOW(win), &w, &h);
  gtk_window_resize(GTK_WINDOW(win), w + 300, h);
  ASSERT_TRUE(PumpUntil([&] { return View()->GetClientRect().Width() > was + 200; }))
      << "the window did not widen: " << View()->GetClientRect().Width();
  Settle();
  const int32_t width = View()->GetClientRect().Width();
  const int32_t end = View()->LastLayout().x[6];
  ASSERT_GT(end, width) << "the table fits the widened window";
  EXPECT_EQ(View()->GetScrollPosition().x, end - width);
  EXPECT_EQ((int32_t)gtk_adjustment_get_value(adj), end - width);
  EXPECT_EQ((int32_t)gtk_adjustment_get_page_size(adj), width);
  std::vector<bool> header = HeaderColumns();
  ASSERT_EQ((int32_t)header.size(), width);
  /* The last 300 columns, where the blank band was: header, but for the
  ** column lines and the last few columns past the table's last line. */
  int yellow = (int)std::count(header.end() - 300, header.end() - 10, true);
  EXPECT_GT(yellow, 250) << "the header shows in " << yellow << " of the last 290 columns";
  ts::MaybeScreenshot(dpy_);
}

/* Counts the context menus that show while it lives, polling every 10
** ms, and closes each as soon as it shows (as Escape would); notes the
** view's context row when each showed. */
class MenuWatch {
 public:
  explicit MenuWatch(std::function<int32_t()> row) : row_(std::move(row)) {
    source_ = g_timeout_add(10, &MenuWatch::Tick, this);
  }
  ~MenuWatch() {
    if (source_) g_source_remove(source_);
  }
  MenuWatch(const MenuWatch &) = delete;
  MenuWatch &operator=(const MenuWatch &) = delete;
  size_t Count() const { return rows_.size(); }
  const std::vector<int32_t> &Rows() const { return rows_; }
  int MostAtOnce() const { return most_; }

 private:
  static gboolean Tick(gpointer data) {
    auto *w = static_cast<MenuWatch *>(data);
    int open = 0;
    GtkWidget *menu = ShownMenu(&open);
    w->most_ = std::max(w->most_, open);
    if (menu) {
      w->rows_.push_back(w->row_());
      gtk_menu_shell_deactivate(GTK_MENU_SHELL(menu));
    }
    return G_SOURCE_CONTINUE;
  }

  std::function<int32_t()> row_;
  std::vector<int32_t> rows_;
  int most_ = 0;
  guint source_ = 0;
};

/* Right button down and up at a screen point, at once. */
void RightClickAt(Display *dpy, int x, int y) {
  XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(dpy, 3, True, CurrentTime);
  XTestFakeButtonEvent(dpy, 3, False, CurrentTime);
  XFlush(dpy);
}

/* Two right clicks before the program has opened the first one's menu,
** a few milliseconds apart or while the program is busy (it takes no
** input for half a second): one menu opens, the second click's, on its
** row, with that click's event (GTK has no warning to print), and no
** second menu follows it. */
TEST_F(SpOnGtk, TwoRightClicksBeforeTheMenuIsUpOpenOneMenuWithoutAWarning) {
  sp::CSectorpackDoc doc;
  doc.OnNewDocument();
  for (const char *n : {"C:\\DATA\\A.BIN", "C:\\DATA\\B.BIN", "C:\\DATA\\C.BIN"}) doc.List().AddEntry(n, 1, 0, 10);
  std::string path = (tmp_ / "TWO.LST").string();
  ASSERT_TRUE(doc.OnSaveDocument(path));
  Start({path}, "Sectorpack - TWO.LST");
  int x = 0, y = 0;
  ASSERT_TRUE(PumpUntil([&] { return AreaOrigin(&x, &y); }));
  const auto &L = View()->LastLayout();
  auto row_y = [&](int k) { return y + L.first_row_top + k * L.h + L.h / 2; };
  struct Case {
    const char *what;
    int gap_ms; /* the program takes no input before, between and after */
  } cases[] = {{"3 ms apart", 3}, {"while busy", 250}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    View()->context_row = -1;
    MenuWatch watch([&] { return View()->context_row; });
    StderrCapture err((tmp_ / "stderr.txt").string());
    std::this_thread::sleep_for(std::chrono::milliseconds(c.gap_ms));
    RightClickAt(dpy_, x + 20, row_y(0));
    std::this_thread::sleep_for(std::chrono::milliseconds(c.gap_ms));
    RightClickAt(dpy_, x + 20, row_y(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(c.gap_ms));
    bool answered = PumpUntil([&] { return watch.Count() > 0; });
    /* Time for a second menu, were there one. */
    for (int i = 0; i < 40; i++) {
      app_->PumpMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string written = err.Take();
    ASSERT_TRUE(answered) << "no context menu";
    EXPECT_EQ(watch.Count(), 1u);
    EXPECT_EQ(watch.MostAtOnce(), 1);
    EXPECT_EQ(watch.Rows(), std::vector<int32_t>{1});
    EXPECT_EQ(written.find("Gtk-WARNING"), std::string::npos) << written;
    EXPECT_EQ(written.find("no trigger event"), std::string::npos) << written;
  }
}

/* A click comes while the program is still answering the one before
** (taken, its menu not yet open): each menu opens with its own click's
** event, so GTK has nothing to warn about, the first's as well as the
** second's. */
TEST_F(SpOnGtk, EachMenuOpensWithItsOwnClicksEventThoughAnotherCameSince) {
  Start({WriteList("OWN.LST")}, "Sectorpack - OWN.LST");
  int x = 0, y = 0;
  ASSERT_TRUE(PumpUntil([&] { return AreaOrigin(&x, &y); }));
  const int32_t row_y = View()->LastLayout().first_row_top + View()->LastLayout().h / 2;
  auto take_click = [&](wnd::FrameEvent *out) {
    return PumpUntil(
        [&] {
          while (backend_->PeekFrameEvent(out))
            if (out->kind == wnd::FrameEvent::Kind::RightClick) return true;
          return false;
        },
        false);
  };
  MenuWatch watch([] { return 0; });
  StderrCapture err((tmp_ / "stderr.txt").string());
  wnd::FrameEvent first, second;
  RightClickAt(dpy_, x + 20, y + row_y);
  bool took_first = take_click(&first);
  RightClickAt(dpy_, x + 40, y + row_y);
  /* The second click reaches the backend before the first's menu opens. */
  bool queued = PumpUntil(
      [&] {
        return backend_->PeekFrameEvent(&second) && second.kind == wnd::FrameEvent::Kind::RightClick;
      },
      false);
  wnd::Menu menu{"Context", {{"&Item", 1}}};
  if (took_first) backend_->TrackPopupMenu(menu, first.x, first.y, first.trigger);
  if (queued) backend_->TrackPopupMenu(menu, second.x, second.y, second.trigger);
  std::string written = err.Take();
  ASSERT_TRUE(took_first && queued) << "the clicks did not arrive";
  EXPECT_NE(first.trigger, second.trigger);
  EXPECT_EQ(watch.Count(), 2u);
  EXPECT_EQ(watch.MostAtOnce(), 1);
  EXPECT_EQ(written.find("Gtk-WARNING"), std::string::npos) << written;
}

/* A context menu asked for while the program's is up (by a source the
** menu's own loop runs, as a timer's or a message's) is not opened:
** never two context menus at once.  Menus close once the second ask has
** been answered, so a second menu opened would show alongside the first. */
TEST_F(SpOnGtk, NoSecondContextMenuOpensWhileOneIsUp) {
  Start({WriteList("ONCE.LST")}, "Sectorpack - ONCE.LST");
  int x = 0, y = 0;
  ASSERT_TRUE(PumpUntil([&] { return AreaOrigin(&x, &y); }));
  struct Ask {
    wnd::GtkBackend *backend;
    bool asked = false;
    uint32_t answer = 1;
    int most = 0;
  } ask{backend_.get()};
  /* Once the program's menu is up: another menu asked for. */
  guint asker = g_timeout_add(
      10,
      [](gpointer data) -> gboolean {
        auto *a = static_cast<Ask *>(data);
        if (!ShownMenu()) return G_SOURCE_CONTINUE;
        a->asked = true;
        a->answer = a->backend->TrackPopupMenu(wnd::Menu{"Other", {{"&Other", 7}}}, 5, 5, 0);
        return G_SOURCE_REMOVE;
      },
      &ask);
  /* Counts the menus open at once; closes one a tick after the ask. */
  guint closer = g_timeout_add(
      10,
      [](gpointer data) -> gboolean {
        auto *a = static_cast<Ask *>(data);
        int open = 0;
        GtkWidget *menu = ShownMenu(&open);
        a->most = std::max(a->most, open);
        if (menu && a->asked) gtk_menu_shell_deactivate(GTK_MENU_SHELL(menu));
        return G_SOURCE_CONTINUE;
      },
      &ask);
  View()->context_row = -1;
  RightClickAt(dpy_, x + 20, y + View()->LastLayout().first_row_top + View()->LastLayout().h / 2);
  bool answered = PumpUntil([&] { return View()->context_row == 0 && ask.asked && !ShownMenu(); });
  if (!ask.asked) g_source_remove(asker);
  g_source_remove(closer);
  ASSERT_TRUE(answered) << "no context menu, or it stayed up";
  EXPECT_EQ(ask.answer, 0u);
  EXPECT_EQ(ask.most, 1);
}

/* Names of 196 characters: the window shows a horizontal scroll bar over
** the table's whole width; the wheel with Shift and the sideways wheel
** move the view by three lines of 10 pixels, the bar's thumb to the
** right edge. */
TEST_F(SpOnGtk, ALongListScrollsSidewaysByWheelAndBar) {
  sp::CSectorpackDoc doc;
  doc.OnNewDocument();
  const std::string name = "C:\\DATA\\" + std::string(178, 'n') + "\\LEVEL.BIN";
  ASSERT_EQ(name.size(), 196u);
  for (int i = 0; i < 5; i++) doc.List().AddEntry(name, 1, 0, 1000 * (i + 1));
  std::string path = (tmp_ / "WIDE.LST").string();
  ASSERT_TRUE(doc.OnSaveDocument(path));
  Start({path}, "Sectorpack - WIDE.LST");
  GtkWidget *win = MainGtkWindow();
  ASSERT_NE(win, nullptr);
  auto hbar = [&] {
    return FindWidget(win, GTK_TYPE_SCROLLBAR, [](GtkWidget *s) {
      return gtk_orientable_get_orientation(GTK_ORIENTABLE(s)) == GTK_ORIENTATION_HORIZONTAL &&
             gtk_widget_get_mapped(s);
    });
  };
  ASSERT_TRUE(PumpUntil([&] { return hbar() != nullptr; })) << "no horizontal scroll bar";
  GtkAdjustment *adj = gtk_range_get_adjustment(GTK_RANGE(hbar()));
  const auto &L = View()->LastLayout();
  EXPECT_EQ((int32_t)gtk_adjustment_get_upper(adj), L.x[6]);
  EXPECT_EQ((int32_t)gtk_adjustment_get_page_size(adj), View()->GetClientRect().Width());
  ASSERT_GT(L.x[6], View()->GetClientRect().Width());

  int x = 0, y = 0;
  ASSERT_TRUE(AreaOrigin(&x, &y));
  XTestFakeMotionEvent(dpy_, -1, x + 40, y + 60, CurrentTime);
  KeyCode shift = XKeysymToKeycode(dpy_, XK_Shift_L);
  struct Turn {
    bool with_shift;
    unsigned button;
    int32_t want;
  } turns[] = {{true, 5, 30}, {false, 7, 60}, {false, 6, 30}, {true, 4, 0}};
  for (const Turn &t : turns) {
    if (t.with_shift) XTestFakeKeyEvent(dpy_, shift, True, CurrentTime);
    XTestFakeButtonEvent(dpy_, t.button, True, CurrentTime);
    XTestFakeButtonEvent(dpy_, t.button, False, CurrentTime);
    if (t.with_shift) XTestFakeKeyEvent(dpy_, shift, False, CurrentTime);
    XFlush(dpy_);
    EXPECT_TRUE(PumpUntil([&] { return View()->GetScrollPosition().x == t.want; }))
        << "button " << t.button << ": at " << View()->GetScrollPosition().x;
    EXPECT_EQ(View()->GetScrollPosition().y, 0) << t.button;
  }
  /* The thumb to the end: the last column comes into the window. */
  gtk_adjustment_set_value(adj, gtk_adjustment_get_upper(adj) - gtk_adjustment_get_page_size(adj));
  int32_t edge = L.x[6] - View()->GetClientRect().Width();
  ASSERT_TRUE(PumpUntil([&] { return View()->GetScrollPosition().x == edge; })) << View()->GetScrollPosition().x;
  ASSERT_TRUE(PumpUntil([&] { return (int32_t)gtk_adjustment_get_value(adj) == edge; }, false));
  for (int i = 0; i < 20; i++) {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ts::MaybeScreenshot(dpy_);
}

/* A notch of the wheel over a long list moves it three rows, down and
** up, with one paint each: the window delivers the notch as one event of
** three lines, not three events each drawn. */
TEST_F(SpOnGtk, AWheelNotchScrollsThreeRowsWithOnePaint) {
  sp::CSectorpackDoc doc;
  doc.OnNewDocument();
  for (int i = 0; i < 200; i++) doc.List().AddEntry("C:\\DATA\\F" + std::to_string(i) + ".BIN", 1, 0, i + 1);
  std::string path = (tmp_ / "LONG.LST").string();
  ASSERT_TRUE(doc.OnSaveDocument(path));
  Start({path}, "Sectorpack - LONG.LST");
  int x = 0, y = 0;
  ASSERT_TRUE(AreaOrigin(&x, &y));
  XTestFakeMotionEvent(dpy_, -1, x + 40, y + 60, CurrentTime);
  auto settle = [&] {
    for (int i = 0; i < 20; i++) {
      app_->PumpMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  };
  settle();
  struct Turn {
    unsigned button;
    int32_t want;
  } turns[] = {{5, 3}, {5, 6}, {4, 3}};
  for (const Turn &t : turns) {
    uint64_t paints = View()->Paints();
    XTestFakeButtonEvent(dpy_, t.button, True, CurrentTime);
    XTestFakeButtonEvent(dpy_, t.button, False, CurrentTime);
    XFlush(dpy_);
    EXPECT_TRUE(PumpUntil([&] { return View()->GetScrollPosition().y == t.want; }))
        << "button " << t.button << ": at " << View()->GetScrollPosition().y;
    settle();
    EXPECT_EQ(View()->GetScrollPosition().y, t.want) << t.button;
    EXPECT_EQ(View()->Paints() - paints, 1u) << t.button;
  }
}

/* The control of a shown dialog made for item id, or null. */
GtkWidget *DialogItem(GtkWidget *dlg, int32_t id) {
  return FindWidget(dlg, GTK_TYPE_WIDGET, [id](GtkWidget *w) {
    return g_object_get_data(G_OBJECT(w), "wnd-item") == GINT_TO_POINTER(id);
  });
}

/* A data file named like the open list is refused with a box; after OK
** on the box the export dialog is still shown with what the user chose,
** the output name focused and selected, and the list is as it was.  A
** new name and OK then build with those choices. */
TEST_F(SpOnGtk, TheRefusalBoxLeavesTheExportDialogOpenWithTheOutputFocused) {
  const std::string list = WriteList("T.LST");
  const std::vector<uint8_t> saved = ts::ReadFile(list);
  Start({list}, "Sectorpack - T.LST");
  using D = sp::CExportOptionsDlg;
  std::string box;
  struct {
    bool shown_after = false, data_ticked = false, dir_ticked = false, focused = false, selected = false,
         stop_ticked = true;
    std::string output, home;
  } seen;
  DialogAction answer{"Sectorpack", [&](GtkWidget *dlg) {
                        if (!GTK_IS_MESSAGE_DIALOG(dlg)) return false;
                        GtkWidget *label = FindWidget(dlg, GTK_TYPE_LABEL, [](GtkWidget *l) {
                          return std::string(gtk_label_get_text(GTK_LABEL(l))).find("list itself") != std::string::npos;
                        });
                        if (label) box = gtk_label_get_text(GTK_LABEL(label));
                        gtk_dialog_response(GTK_DIALOG(dlg), (gint)wnd::BoxAnswer::Ok);
                        return true;
                      }};
  std::string completion;
  DialogAction completed{"Sectorpack", [&](GtkWidget *dlg) {
                           if (!GTK_IS_MESSAGE_DIALOG(dlg)) return false;
                           GtkWidget *label = FindWidget(dlg, GTK_TYPE_LABEL, [](GtkWidget *l) {
                             return std::string(gtk_label_get_text(GTK_LABEL(l))).find("Time Elapsed") != std::string::npos;
                           });
                           if (label) completion = gtk_label_get_text(GTK_LABEL(label));
                           gtk_dialog_response(GTK_DIALOG(dlg), (gint)wnd::BoxAnswer::Ok);
                           return true;
                         }};
  DialogAction exporting{"Options For Exporting TAVO Data File", [&](GtkWidget *dlg) {
                           GtkWidget *output = DialogItem(dlg, D::kOutput), *home = DialogItem(dlg, D::kHome);
                           GtkWidget *data = DialogItem(dlg, D::kWriteData), *dir = DialogItem(dlg, D::kWithDirectory);
                           GtkWidget *stop = DialogItem(dlg, D::kStopOnErrors);
                           GtkWidget *ok = ButtonLabelled(dlg, "OK"), *cancel = ButtonLabelled(dlg, "Cancel");
                           if (!output || !home || !data || !dir || !stop || !ok || !cancel || !gtk_widget_get_mapped(ok))
                             return false;
                           gtk_entry_set_text(GTK_ENTRY(home), tmp_.path().c_str());
                           gtk_entry_set_text(GTK_ENTRY(output), list.c_str());
                           gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(data), TRUE);
                           gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(dir), TRUE);
                           gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(stop), FALSE);
                           gtk_widget_grab_focus(home);
                           ActOnDialog(&answer);
                           gtk_button_clicked(GTK_BUTTON(ok));
                           seen.shown_after = gtk_widget_get_mapped(dlg);
                           seen.output = gtk_entry_get_text(GTK_ENTRY(output));
                           seen.home = gtk_entry_get_text(GTK_ENTRY(home));
                           seen.data_ticked = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(data));
                           seen.dir_ticked = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(dir));
                           seen.stop_ticked = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(stop));
                           seen.focused = gtk_window_get_focus(GTK_WINDOW(dlg)) == output;
                           int from = -1, to = -1;
                           gtk_editable_get_selection_bounds(GTK_EDITABLE(output), &from, &to);
                           seen.selected = from == 0 && to == (int)g_utf8_strlen(list.c_str(), -1);
                           gtk_entry_set_text(GTK_ENTRY(output), (tmp_ / "OUT.DAT").c_str());
                           ActOnDialog(&completed);
                           gtk_button_clicked(GTK_BUTTON(ok));
                           return true;
                         }};
  ActOnDialog(&exporting);
  app_->m_pMainWnd->SendCommand(sp::ID_CREATE_DATA_FILE);
  EXPECT_TRUE(exporting.done);
  EXPECT_TRUE(answer.done);
  EXPECT_EQ(box.rfind("The file would replace the list itself:", 0), 0u) << box;
  EXPECT_TRUE(seen.shown_after);
  EXPECT_EQ(seen.output, list);
  EXPECT_EQ(seen.home, tmp_.path().string());
  EXPECT_TRUE(seen.data_ticked);
  EXPECT_TRUE(seen.dir_ticked);
  EXPECT_FALSE(seen.stop_ticked);
  EXPECT_TRUE(seen.focused);
  EXPECT_TRUE(seen.selected);
  EXPECT_EQ(ts::ReadFile(list), saved);
  EXPECT_FALSE(fs::exists(list + ".log"));
  /* The listed file is missing: the build logs it and goes on, as
  ** "Stop on errors" was left off. */
  EXPECT_TRUE(completed.done);
  EXPECT_NE(completion.find("Time Elapsed"), std::string::npos);
  EXPECT_EQ(View()->GetDocument()->output_path, (tmp_ / "OUT.DAT").string());
  EXPECT_TRUE(fs::exists(tmp_ / "OUT.DAT.log"));
}

/* Answers every message box captioned "Sectorpack" while it lives (the
** main window's caption names a list), recording their texts: `answer`
** picks the response from the text. */
struct BoxAnswers {
  std::function<wnd::BoxAnswer(const std::string &)> answer = [](const std::string &) { return wnd::BoxAnswer::Ok; };
  std::vector<std::string> texts;
  guint source = 0;
  BoxAnswers() {
    source = g_timeout_add(
        20,
        [](gpointer data) -> gboolean {
          auto *a = static_cast<BoxAnswers *>(data);
          GtkWidget *box = Toplevel("Sectorpack");
          if (box && GTK_IS_MESSAGE_DIALOG(box) && !g_object_get_data(G_OBJECT(box), "answered")) {
            g_object_set_data(G_OBJECT(box), "answered", GINT_TO_POINTER(1));
            gchar *text = nullptr;
            g_object_get(box, "text", &text, nullptr);
            a->texts.push_back(text ? text : "");
            g_free(text);
            gtk_dialog_response(GTK_DIALOG(box), (gint)a->answer(a->texts.back()));
          }
          return G_SOURCE_CONTINUE;
        },
        this);
  }
  ~BoxAnswers() { g_source_remove(source); }
};

/* What the X server shows of the window titled title: a hash of its
** pixels, 0 when it is not shown. */
uint64_t ShownPixels(Display *dpy, const char *title) {
  Window w = ts::FindWindow(dpy, DefaultRootWindow(dpy), title);
  if (!w || !ts::Shown(dpy, w)) return 0;
  /* Everything GTK asked of the server is done first. */
  gdk_display_sync(gdk_display_get_default());
  XWindowAttributes at;
  if (!XGetWindowAttributes(dpy, w, &at)) return 0;
  XImage *img = XGetImage(dpy, w, 0, 0, (unsigned)at.width, (unsigned)at.height, AllPlanes, ZPixmap);
  if (!img) return 0;
  uint64_t h = 1469598103934665603ull;
  for (int y = 0; y < at.height; y++)
    for (int x = 0; x < at.width; x++) h = (h ^ (XGetPixel(img, x, y) & 0xFFFFFF)) * 1099511628211ull;
  XDestroyImage(img);
  return h;
}

std::string ItemText(const wnd::DialogSpec &spec, int32_t id) {
  for (const wnd::DialogItem &it : spec.items)
    if (it.id == id) return it.text;
  return "?";
}

/* A build of a.bin (40000 bytes, three chunks), b.bin and a missing
** c.bin, Stop on errors on: dialog 138 is shown from the start of the
** build to its end, and after every update the X server shows it with
** the update's texts and bar, painted anew whenever its texts changed.
** It is gone when the build ends. */
TEST_F(SpOnGtk, TheProgressDialogIsShownAndPaintedAsTheBuildCopies) {
  ts::WriteFile(tmp_ / "a.bin", std::string(40000, 'a'));
  ts::WriteFile(tmp_ / "b.bin", std::string(100, 'b'));
  ASSERT_NO_FATAL_FAILURE(
      StartFramedOn("B.LST", {{"a.bin", 0, 40000}, {"b.bin", 1, 100}, {"c.bin", 1, 10}}, "StopOnErrors", 1));
  struct Seen {
    std::string copy, size, shown_copy, shown_size;
    double fraction = -1, shown_fraction = -2;
    uint64_t pixels = 0;
  };
  std::vector<Seen> seen;
  framed_->after_update = [&](const wnd::DialogSpec &spec) {
    Seen s;
    s.copy = ItemText(spec, sp::CProgressDlg::kCopyLine);
    s.size = ItemText(spec, sp::CProgressDlg::kSizeLine);
    for (const wnd::DialogItem &it : spec.items)
      if (it.id == sp::CProgressDlg::kBar) s.fraction = it.hi > it.lo ? (double)(it.pos - it.lo) / (it.hi - it.lo) : 0;
    if (GtkWidget *dlg = Toplevel("Creating TAVO Data File")) {
      if (GtkWidget *l = DialogItem(dlg, sp::CProgressDlg::kCopyLine)) s.shown_copy = gtk_label_get_text(GTK_LABEL(l));
      if (GtkWidget *l = DialogItem(dlg, sp::CProgressDlg::kSizeLine)) s.shown_size = gtk_label_get_text(GTK_LABEL(l));
      if (GtkWidget *b = DialogItem(dlg, sp::CProgressDlg::kBar))
        s.shown_fraction = gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(b));
    }
    s.pixels = ShownPixels(dpy_, "Creating TAVO Data File");
    seen.push_back(s);
  };
  mfc::ScopedDialogScript script(WriteDataFileOnly);
  BoxAnswers boxes;
  app_->m_pMainWnd->SendCommand(sp::ID_CREATE_DATA_FILE);
  ASSERT_EQ(boxes.texts.size(), 3u) << ::testing::PrintToString(boxes.texts);
  EXPECT_EQ(boxes.texts[0].rfind("There was an error opening a source file:", 0), 0u) << boxes.texts[0];
  /* Two as the build starts, then a.bin's start and its three chunks,
  ** b.bin's start and its chunk, and c.bin's start. */
  ASSERT_EQ(seen.size(), 9u);
  EXPECT_EQ(seen[0].copy, "Copying 0 of 3: Initializing File...");
  EXPECT_EQ(seen.back().copy, "Copying 3 of 3: " + (tmp_ / "c.bin").string());
  EXPECT_EQ(seen.back().size, "Data Filesize So Far: 43008 bytes");
  for (size_t i = 0; i < seen.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_NE(seen[i].pixels, 0u) << "not shown";
    EXPECT_EQ(seen[i].shown_copy, seen[i].copy);
    EXPECT_EQ(seen[i].shown_size, seen[i].size);
    EXPECT_NEAR(seen[i].shown_fraction, seen[i].fraction, 1e-9);
    if (i > 0 && (seen[i].copy != seen[i - 1].copy || seen[i].size != seen[i - 1].size))
      EXPECT_NE(seen[i].pixels, seen[i - 1].pixels) << "not painted anew: " << seen[i].copy << ", " << seen[i].size;
  }
  EXPECT_EQ(Toplevel("Creating TAVO Data File"), nullptr);
  EXPECT_EQ(ShownPixels(dpy_, "Creating TAVO Data File"), 0u);
}

/* Updates that come faster than a screen shows them are shown with the
** next one after: with a clock that stands still, none after the first
** is shown during the build, and the box that stops it comes with the
** dialog showing the last one. */
TEST_F(SpOnGtk, TheProgressDialogShowsItsLastUpdateWithABox) {
  ts::WriteFile(tmp_ / "a.bin", std::string(40000, 'a'));
  ASSERT_NO_FATAL_FAILURE(StartFramedOn("S.LST", {{"a.bin", 0, 40000}, {"c.bin", 1, 10}}, "StopOnErrors", 1, 0));
  std::vector<std::string> shown_during;
  framed_->after_update = [&](const wnd::DialogSpec &) {
    GtkWidget *dlg = Toplevel("Creating TAVO Data File");
    GtkWidget *l = dlg ? DialogItem(dlg, sp::CProgressDlg::kCopyLine) : nullptr;
    shown_during.push_back(l ? gtk_label_get_text(GTK_LABEL(l)) : "?");
  };
  mfc::ScopedDialogScript script(WriteDataFileOnly);
  BoxAnswers boxes;
  std::string copy_at_box, size_at_box;
  boxes.answer = [&](const std::string &text) {
    if (text.rfind("There was an error opening a source file:", 0) == 0) {
      GtkWidget *dlg = Toplevel("Creating TAVO Data File");
      GtkWidget *copy = dlg ? DialogItem(dlg, sp::CProgressDlg::kCopyLine) : nullptr;
      GtkWidget *size = dlg ? DialogItem(dlg, sp::CProgressDlg::kSizeLine) : nullptr;
      if (copy) copy_at_box = gtk_label_get_text(GTK_LABEL(copy));
      if (size) size_at_box = gtk_label_get_text(GTK_LABEL(size));
    }
    return wnd::BoxAnswer::Ok;
  };
  app_->m_pMainWnd->SendCommand(sp::ID_CREATE_DATA_FILE);
  ASSERT_EQ(boxes.texts.size(), 3u) << ::testing::PrintToString(boxes.texts);
  ASSERT_EQ(shown_during.size(), 7u);
  for (const std::string &shown : shown_during) EXPECT_EQ(shown, "") << "an update shown before its time";
  EXPECT_EQ(copy_at_box, "Copying 2 of 2: " + (tmp_ / "c.bin").string());
  EXPECT_EQ(size_at_box, "Data Filesize So Far: 40960 bytes");
}

/* Cancel pressed in dialog 138 through the X server while a 4 MiB file
** is copied: the build asks "Cancel Data File Creation?", and Yes ends
** it; the earlier data file and header stay as they were, a box names
** them, and the log tells of the cancel. */
TEST_F(SpOnGtk, ACancelPressedInTheProgressDialogCancelsTheBuild) {
  ts::WriteFile(tmp_ / "GAME.DAT", std::string("earlier data"));
  ts::WriteFile(tmp_ / "GAME-dat.h", std::string("earlier header"));
  std::string copying;
  ASSERT_NO_FATAL_FAILURE(StartFramedOnBigCopy("C.LST", true, &copying));
  int updates = 0;
  bool clicked = false;
  framed_->after_update = [&](const wnd::DialogSpec &spec) {
    updates++;
    if (clicked || ItemText(spec, sp::CProgressDlg::kCopyLine) != copying) return;
    GtkWidget *dlg = Toplevel("Creating TAVO Data File");
    GtkWidget *cancel = dlg ? ButtonLabelled(dlg, "Cancel") : nullptr;
    if (!cancel || !gtk_widget_get_window(cancel)) return;
    GtkAllocation a;
    gtk_widget_get_allocation(cancel, &a);
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(cancel), &x, &y);
    XTestFakeMotionEvent(dpy_, -1, x + a.x + a.width / 2, y + a.y + a.height / 2, CurrentTime);
    XTestFakeButtonEvent(dpy_, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy_, 1, False, CurrentTime);
    XSync(dpy_, False);
    clicked = true;
  };
  mfc::ScopedDialogScript script(WriteDataFileOnly);
  BoxAnswers boxes;
  boxes.answer = [](const std::string &text) {
    return text == "Cancel Data File Creation?" ? wnd::BoxAnswer::Yes : wnd::BoxAnswer::Ok;
  };
  app_->m_pMainWnd->SendCommand(sp::ID_CREATE_DATA_FILE);
  ASSERT_TRUE(clicked);
  const std::string out = (tmp_ / "GAME.DAT").string();
  EXPECT_EQ(boxes.texts,
            (std::vector<std::string>{
                "Cancel Data File Creation?",
                "The data file was not written:\n\n" + out +
                    "\n\nA data file already there is left as it was.\n\nThe files that describe it were not "
                    "written either; those already there are left as they were:\n\n" +
                    (tmp_ / "GAME-dat.h").string(),
                "Errors occurred during data file creation!\n\nSee logfile for more information:\n\n        " + out +
                    ".log\n\nTime Elapsed: 00:00:00 seconds",
            }));
  /* Asked long before the copy's 256 chunks were through. */
  EXPECT_LT(updates, 100);
  std::vector<uint8_t> data = ts::ReadFile(tmp_ / "GAME.DAT"), header = ts::ReadFile(tmp_ / "GAME-dat.h");
  EXPECT_EQ(std::string(data.begin(), data.end()), "earlier data");
  EXPECT_EQ(std::string(header.begin(), header.end()), "earlier header");
  std::vector<uint8_t> log = ts::ReadFile(tmp_ / "GAME.DAT.log");
  EXPECT_NE(std::string(log.begin(), log.end()).find("User Selected CANCEL in progress dialog...\r\n"), std::string::npos);
  EXPECT_EQ(Toplevel("Creating TAVO Data File"), nullptr);
}

/* A progress dialog that stops being painted (hidden here, as a covered
** or minimized window would be) is waited for once and then no more,
** however many updates it stays hidden for, but its events are still
** dispatched at each update: closing its window is a press of Cancel,
** and it reaches the build at the next update.  Shown again, it is
** painted and waited for as before: hidden a second time, it is waited
** for once more. */
TEST_F(SpOnGtk, AProgressDialogNotPaintedStillTakesItsClose) {
  std::string copying;
  ASSERT_NO_FATAL_FAILURE(StartFramedOnBigCopy("H.LST", false, &copying));
  int copy_updates = 0, asked_at = 0;
  const int kHidden = 30; /* updates while hidden, each of which could wait */
  const int kShown = 3 + kHidden, kHiddenAgain = kShown + 3, kClosed = kHiddenAgain + kHidden;
  uint64_t waits_when_shown = 0;
  GtkWidget *dlg = nullptr;
  framed_->after_update = [&](const wnd::DialogSpec &spec) {
    if (ItemText(spec, sp::CProgressDlg::kCopyLine) != copying) return;
    if (!dlg) dlg = Toplevel("Creating TAVO Data File");
    if (!dlg) return;
    /* Hidden: the next update waits for a paint in vain, once. */
    if (++copy_updates == 3 || copy_updates == kHiddenAgain) gtk_widget_hide(dlg);
    if (copy_updates == kShown) {
      waits_when_shown = framed_->PaintWaitsInVain();
      gtk_widget_show(dlg);
    }
    /* Closed as a window manager closes it, through the main loop. */
    if (copy_updates == kClosed) gtk_window_close(GTK_WINDOW(dlg));
  };
  mfc::ScopedDialogScript script(WriteDataFileOnly);
  BoxAnswers boxes;
  boxes.answer = [&](const std::string &text) {
    if (text != "Cancel Data File Creation?") return wnd::BoxAnswer::Ok;
    asked_at = copy_updates;
    return wnd::BoxAnswer::Yes;
  };
  app_->m_pMainWnd->SendCommand(sp::ID_CREATE_DATA_FILE);
  /* The user chose to cancel and no generated file was ticked: no box
  ** has to say that the data file was not written. */
  const std::string out = (tmp_ / "GAME.DAT").string();
  EXPECT_EQ(boxes.texts, (std::vector<std::string>{
                             "Cancel Data File Creation?",
                             "Errors occurred during data file creation!\n\nSee logfile for more information:\n\n"
                             "        " + out + ".log\n\nTime Elapsed: 00:00:00 seconds",
                         }));
  EXPECT_EQ(asked_at, kClosed + 1);
  EXPECT_EQ(waits_when_shown, 1u);
  EXPECT_EQ(framed_->PaintWaitsInVain(), 2u);
  EXPECT_FALSE(fs::exists(tmp_ / "GAME.DAT"));
  EXPECT_EQ(Toplevel("Creating TAVO Data File"), nullptr);
}

/* The tests' own font set (testsupport/testfonts.h), which the program
** is linked with: fontconfig reads its configuration once per process, so
** the set is the program's from before main, whichever suites run in it
** and in what order.  "Arial" is no family of the set: DejaVu Sans draws
** it, as a machine without Arial draws it with a face of another name.
** SpOnGtk's SetUp checks that the set is whole and in use. */
class SpFontsOnGtk : public SpOnGtk {};

/* With a font of the set missing, the GTK suites stop at once with the
** message, not at their time limits. */
TEST(SpGtkMissingFonts, EachSuiteStopsAtOnceNamingTheFont) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  for (const char *suite : {"SpOnGtk", "SpFontsOnGtk"}) {
    SCOPED_TRACE(suite);
    ts::ExpectSuiteStopsWithoutFont(self, suite, "DejaVuSans-Oblique.ttf");
  }
}

/* Select Font opens the chooser on the list's font: "Arial" is no family
** the chooser lists, so it opens on the face that draws it, of the
** list's weight, at the list's size, with that face selected and Select
** enabled; a face of the set opens as itself, in the list's slant. */
TEST_F(SpFontsOnGtk, SelectFontOpensOnTheListsFaceStyleAndSize) {
  Start({}, "Sectorpack - File List1");
  const struct {
    const char *name;
    int32_t height, weight;
    bool italic;
    const char *family;
    PangoWeight face;
  } cases[] = {{"Arial", 12, 400, false, "DejaVu Sans", PANGO_WEIGHT_NORMAL},
               {"Arial", -19, 700, false, "DejaVu Sans", PANGO_WEIGHT_BOLD},
               {"Arial", -16, 0, false, "DejaVu Sans", PANGO_WEIGHT_NORMAL},
               {"Liberation Sans", -19, 700, true, "Liberation Sans", PANGO_WEIGHT_BOLD},
               {"Nimbus Sans", 12, 400, true, "Nimbus Sans", PANGO_WEIGHT_NORMAL}};
  const int32_t dpi = backend_->ScreenDpiY();
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.height) + " " + std::to_string(c.weight) +
                 (c.italic ? " italic" : ""));
    profile_.WriteString(sp::kPrefsSection, "Font-Name", c.name);
    profile_.WriteInt(sp::kPrefsSection, "Font-Height", c.height);
    profile_.WriteInt(sp::kPrefsSection, "Font-Weight", c.weight);
    profile_.WriteInt(sp::kPrefsSection, "Font-Italic", c.italic ? 1 : 0);
    struct {
      bool selected = false, select_enabled = false;
      std::string family;
      int weight = 0, size = 0;
      bool italic = true;
    } seen;
    DialogAction chooser{"Font", [&](GtkWidget *dlg) {
                           if (!GTK_IS_FONT_CHOOSER(dlg) || !gtk_widget_get_mapped(dlg)) return false;
                           if (PangoFontDescription *d = gtk_font_chooser_get_font_desc(GTK_FONT_CHOOSER(dlg))) {
                             seen.selected = true;
                             seen.family = pango_font_description_get_family(d);
                             seen.weight = pango_font_description_get_weight(d);
                             seen.italic = pango_font_description_get_style(d) != PANGO_STYLE_NORMAL;
                             seen.size = pango_font_description_get_size(d);
                             pango_font_description_free(d);
                           }
                           GtkWidget *select = gtk_dialog_get_widget_for_response(GTK_DIALOG(dlg), GTK_RESPONSE_OK);
                           seen.select_enabled = select && gtk_widget_is_sensitive(select);
                           gtk_dialog_response(GTK_DIALOG(dlg), GTK_RESPONSE_CANCEL);
                           return true;
                         }};
    DialogAction prefs{"User Preferences & Global Options", [&](GtkWidget *dlg) {
                         GtkWidget *select = ButtonLabelled(dlg, "Select Font");
                         GtkWidget *cancel = ButtonLabelled(dlg, "Cancel");
                         if (!select || !cancel || !gtk_widget_get_mapped(select)) return false;
                         ActOnDialog(&chooser);
                         gtk_button_clicked(GTK_BUTTON(select));
                         gtk_button_clicked(GTK_BUTTON(cancel));
                         return true;
                       }};
    ActOnDialog(&prefs);
    app_->m_pMainWnd->SendCommand(sp::ID_USER_PREFERENCES);
    EXPECT_TRUE(prefs.done);
    EXPECT_TRUE(chooser.done);
    EXPECT_TRUE(seen.selected);
    EXPECT_TRUE(seen.select_enabled);
    EXPECT_EQ(seen.family, c.family);
    EXPECT_EQ(seen.weight, c.face);
    EXPECT_EQ(seen.italic, c.italic);
    EXPECT_EQ(seen.size, (int)std::lround(std::abs(c.height) * 72.0 / dpi) * PANGO_SCALE) << dpi;
  }
}

/* The names in a folder, sorted. */
std::vector<std::string> Names(const fs::path &dir) {
  std::vector<std::string> out;
  for (const fs::directory_entry &e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

/* Another program destroys the main window while the program is in a
** modal loop, and a user comes back later.  Every 20 ms: once `up` has
** answered true for 300 ms (the window the case waits for is shown and
** has settled, as a window a user sees has: a destroy while the toolkit
** still speaks to the window ends the program on the toolkit's own X
** error instead) the main window is destroyed through the test's own X
** connection, as `xdotool
** windowclose` destroys it (Destroy, which a build's update may call
** instead); as soon as GTK has taken the destroy, before the loop up
** returns, `after` runs (OK pressed in the dialog still up).  A dialog or box still up 2 s after the destroy is
** one the program waits on: it is counted, answered as a user would (OK,
** or Yes to a question) and, should that not end it, closed 2 s later. */
struct Outsider {
  Display *dpy = nullptr;
  Window main = 0;
  wnd::GtkBackend *backend = nullptr;
  std::function<bool()> up;
  std::function<void()> after;
  bool destroyed = false;
  int ticks_up = 0, ticks_since = 0;
  std::vector<std::string> waited_on;
  guint source = 0;

  Outsider(Display *d, Window w, wnd::GtkBackend *b) : dpy(d), main(w), backend(b) {
    source = g_timeout_add(20, [](gpointer data) -> gboolean {
      static_cast<Outsider *>(data)->Tick();
      return G_SOURCE_CONTINUE;
    }, this);
  }
  ~Outsider() { g_source_remove(source); }

  void Destroy() {
    if (destroyed) return;
    destroyed = true;
    XDestroyWindow(dpy, main);
    XSync(dpy, False);
  }
  void Tick() {
    if (!destroyed) {
      ticks_up = up && up() ? ticks_up + 1 : 0;
      if (ticks_up < 15) return;
      Destroy();
      for (int i = 0; i < 2000 && !backend->FrameLost(); i++) {
        if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      if (after) after();
      return;
    }
    if (++ticks_since % 100) return;
    if (GtkWidget *menu = ShownMenu()) {
      waited_on.push_back("context menu");
      gtk_menu_shell_deactivate(GTK_MENU_SHELL(menu));
    }
    GList *all = gtk_window_list_toplevels();
    for (GList *l = all; l; l = l->next) {
      GtkWidget *w = GTK_WIDGET(l->data);
      const char *t = gtk_window_get_title(GTK_WINDOW(w));
      std::string title = t ? t : "";
      if (!GTK_IS_DIALOG(w) || !gtk_widget_get_mapped(w) || title == "Creating TAVO Data File") continue;
      if (g_object_get_data(G_OBJECT(w), "answered")) {
        gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_DELETE_EVENT);
        continue;
      }
      g_object_set_data(G_OBJECT(w), "answered", GINT_TO_POINTER(1));
      waited_on.push_back(title);
      if (GTK_IS_MESSAGE_DIALOG(w)) {
        gchar *text = nullptr;
        g_object_get(w, "text", &text, nullptr);
        bool question = text && std::string(text).rfind("Save changes", 0) == 0;
        g_free(text);
        gtk_dialog_response(GTK_DIALOG(w), (gint)(question ? wnd::BoxAnswer::Yes : wnd::BoxAnswer::Ok));
      } else if (GtkWidget *ok = ButtonLabelled(w, "OK")) {
        gtk_button_clicked(GTK_BUTTON(ok));
      }
    }
    g_list_free(all);
  }
};

/* The main window destroyed from outside while a modal dialog, a chooser,
** a box or a context menu is up (the data file's options, File > Close's
** question on a changed list, File > Save As, the list's menu) or while a build runs, whose
** closing box would follow: the
** program ends as it does with none up, with status 1 and its line said
** once, and waits on nothing.  The dialog or box closes without a
** choice: OK pressed after the line builds nothing, the list is neither
** saved nor closed, the menu chooses nothing; a build under way finishes first, its data file whole, and no
** box follows it. */
TEST_F(SpOnGtk, AMainWindowDestroyedUnderADialogOrABoxEndsWithoutWaitingOnIt) {
  enum class Up { Options, SaveChanges, SaveAs, Build, Menu };
  const struct {
    const char *name;
    Up up;
    std::vector<std::string> written; /* beside the list and its input */
  } kCases[] = {
      {"the data file's options open", Up::Options, {}},
      {"File > Close asking to save the changed list", Up::SaveChanges, {}},
      {"File > Save As choosing where to save the changed list", Up::SaveAs, {}},
      {"a build under way", Up::Build, {"GAME.DAT", "GAME.DAT.log"}},
      {"the list's context menu open", Up::Menu, {}},
  };
  const std::string line = "the main window was closed from outside; ending.\n";
  ts::WriteFile(tmp_ / "mid.bin", std::string(200000, 'm'));
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    for (const char *gone : {"GAME.DAT", "GAME.DAT.log", "GAME-dat.h", "E.LST"}) fs::remove(tmp_ / gone);
    ASSERT_NO_FATAL_FAILURE(StartFramedOn("E.LST", {{"mid.bin", 0, 200000}}, "Create H Include File", 1));
    View()->seconds_clock = [] { return int64_t{0}; };
    const std::vector<uint8_t> list = ts::ReadFile(tmp_ / "E.LST");
    const std::vector<std::string> before = Names(tmp_.path());
    ts::TempDir errdir;
    StderrCapture err((errdir / "stderr").string());
    {
      Outsider outsider(dpy_, main_, backend_.get());
      std::unique_ptr<mfc::ScopedDialogScript> script;
      uint32_t command = sp::ID_CREATE_DATA_FILE;
      switch (c.up) {
        case Up::Options:
          outsider.up = [] { return Toplevel("Options For Exporting TAVO Data File") != nullptr; };
          outsider.after = [] {
            if (GtkWidget *dlg = Toplevel("Options For Exporting TAVO Data File"))
              if (GtkWidget *ok = ButtonLabelled(dlg, "OK")) gtk_button_clicked(GTK_BUTTON(ok));
          };
          break;
        case Up::SaveChanges:
          View()->GetDocument()->List().AddEntry((tmp_ / "late.bin").string(), 1, 0, 1);
          View()->GetDocument()->SetModifiedFlag(true);
          outsider.up = [] {
            GtkWidget *box = Toplevel("Sectorpack");
            return box && GTK_IS_MESSAGE_DIALOG(box);
          };
          command = mfc::ID_FILE_CLOSE;
          break;
        case Up::SaveAs:
          /* The chooser opens on the list's own name: closed with a
          ** choice, it would save the list over itself. */
          View()->GetDocument()->List().AddEntry((tmp_ / "late.bin").string(), 1, 0, 1);
          View()->GetDocument()->SetModifiedFlag(true);
          outsider.up = [] { return Toplevel("Save As") != nullptr; };
          command = mfc::ID_FILE_SAVE_AS;
          break;
        case Up::Build: {
          script = std::make_unique<mfc::ScopedDialogScript>(WriteDataFileOnly);
          profile_.WriteInt(sp::kPrefsSection, "Create H Include File", 0);
          auto updates = std::make_shared<int>(0);
          framed_->after_update = [&outsider, updates](const wnd::DialogSpec &spec) {
            if (ItemText(spec, sp::CProgressDlg::kCopyLine).rfind("Copying 1 of 1: ", 0) == 0 && ++*updates == 3)
              outsider.Destroy();
          };
          break;
        }
        case Up::Menu:
          outsider.up = [] { return ShownMenu() != nullptr; };
          command = 0;
          break;
      }
      if (command) {
        app_->m_pMainWnd->SendCommand(command);
      } else {
        int x = 0, y = 0;
        ASSERT_TRUE(PumpUntil([&] { return AreaOrigin(&x, &y); }));
        RightClickAt(dpy_, x + 20, y + View()->LastLayout().first_row_top + View()->LastLayout().h / 2);
        PumpUntil([&] { return outsider.destroyed; });
      }
      EXPECT_TRUE(outsider.destroyed);
      EXPECT_TRUE(PumpUntil([&] { return !app_->PumpMessages(); }, false)) << "the program ran on";
      EXPECT_EQ(outsider.waited_on, std::vector<std::string>{});
      framed_->after_update = nullptr;
    }
    EXPECT_NE(View(), nullptr) << "the list was closed after the line";
    EXPECT_EQ(app_->ExitInstance(), 1);
    const std::string said = err.Take();
    size_t at = said.find(line), count = 0;
    for (; at != std::string::npos; at = said.find(line, at + 1)) count++;
    EXPECT_EQ(count, 1u) << said;
    std::vector<std::string> want = before;
    want.insert(want.end(), c.written.begin(), c.written.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(Names(tmp_.path()), want);
    EXPECT_TRUE(ts::ReadFile(tmp_ / "E.LST") == list) << "the list was saved after the line";
    if (c.up == Up::Build) {
      EXPECT_EQ(fs::file_size(tmp_ / "GAME.DAT"), 200704u);
    }
    app_.reset();
    scoped_.reset();
    backend_.reset();
    framed_ = nullptr;
    make_backend_ = nullptr;
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  }
}

/* Once the main window is destroyed from outside the frame's queue holds
** the ending alone: a command taken before the destroy and not yet run is
** dropped, and one taken after it is refused.  Nothing the window layer
** shows afterwards is shown or waited on: a box answers at once as closing
** it answers, every dialog and chooser as cancelled, a context menu with
** no choice, and nothing is printed. */
TEST_F(SpOnGtk, AfterTheMainWindowIsDestroyedNothingIsQueuedShownOrWaitedOn) {
  Start({WriteList("Q.LST")}, "Sectorpack - Q.LST");
  GtkWidget *tool = FindWidget(MainGtkWindow(), GTK_TYPE_TOOL_BUTTON, [](GtkWidget *) { return true; });
  ASSERT_NE(tool, nullptr);
  ts::TempDir errdir;
  StderrCapture err((errdir / "stderr").string());
  Outsider outsider(dpy_, main_, backend_.get());
  g_signal_emit_by_name(tool, "clicked");
  outsider.Destroy();
  for (int i = 0; i < 2000 && !backend_->FrameLost(); i++)
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(backend_->FrameLost());
  g_signal_emit_by_name(tool, "clicked");
  std::vector<std::pair<wnd::FrameEvent::Kind, uint32_t>> queued;
  for (wnd::FrameEvent e; backend_->PeekFrameEvent(&e);) queued.emplace_back(e.kind, e.code);
  EXPECT_EQ(queued, (std::vector<std::pair<wnd::FrameEvent::Kind, uint32_t>>{{wnd::FrameEvent::Kind::Quit, 1}}));

  const std::pair<wnd::BoxButtons, wnd::BoxAnswer> boxes[] = {
      {wnd::BoxButtons::Ok, wnd::BoxAnswer::Ok},
      {wnd::BoxButtons::OkCancel, wnd::BoxAnswer::Cancel},
      {wnd::BoxButtons::YesNo, wnd::BoxAnswer::No},
      {wnd::BoxButtons::YesNoCancel, wnd::BoxAnswer::Cancel},
  };
  for (const auto &[buttons, answer] : boxes) {
    wnd::MessageBoxSpec box;
    box.text = "Late?";
    box.caption = "Late box";
    box.buttons = buttons;
    EXPECT_EQ(backend_->MessageBox(box), answer) << (int)buttons;
  }
  wnd::FileDialogSpec files;
  files.title = "Late file";
  EXPECT_FALSE(backend_->FileDialog(files).has_value());
  EXPECT_FALSE(backend_->FolderDialog("Late folder").has_value());
  EXPECT_FALSE(backend_->FontDialog(wnd::FontSpec{}).has_value());
  wnd::DialogSpec dialog;
  dialog.title = "Late dialog";
  wnd::DialogItem ok;
  ok.id = 1;
  ok.kind = 1;
  ok.text = "OK";
  dialog.items.push_back(ok);
  int presses = 0;
  backend_->RunDialog(dialog, [&](int32_t, wnd::DialogSpec &) {
    presses++;
    return true;
  });
  EXPECT_EQ(presses, 0);
  EXPECT_FALSE(backend_->PageSetupDialog());
  wnd::PrintJob job;
  job.title = "Late print";
  job.pages.resize(1);
  EXPECT_EQ(backend_->PreviewPages(job), wnd::PreviewEnd::Close);
  std::string error = "unset";
  EXPECT_FALSE(backend_->PrintPages(job, &error));
  EXPECT_EQ(error, "");
  wnd::Menu menu;
  menu.items.push_back({"Late item", 1});
  EXPECT_EQ(backend_->TrackPopupMenu(menu, 10, 10, 0), 0u);
  EXPECT_EQ(outsider.waited_on, std::vector<std::string>{});
  const std::string said = err.Take();
  EXPECT_NE(said.find("the main window was closed from outside; ending.\n"), std::string::npos) << said;
}

}  // namespace
}  // namespace frame_gtktest
