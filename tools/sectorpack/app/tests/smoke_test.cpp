/*
** sectorpack under a virtual X server: the main window opens with its
** menus (Alt+F opens File, whose Exit ends the program with status 0),
** a list named on the command line opens, and closing an unchanged list
** ends with 0.  Without a display the program says so and ends with 1;
** an automation start needs no display and ends with 0.
**
** The X server is started on a display number it picks itself
** (-displayfd), so parallel runs never collide.  Every wait is bounded.
*/
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>

#include "bussupport.h"
#include "mfc/app.h"
#include "sectorpack/document.h"
#include "testsupport/child.h"
#include "testsupport/testfonts.h"
#include "testsupport/testsupport.h"
#include "window/headless.h"
// After everything else: Xlib's macros.
#include "testsupport/xsession.h"

namespace smoke_test {
namespace {

using ts::Child;
using ts::MaybeScreenshot;
using ts::PressKey;
using ts::SendClose;
using ts::VirtualDisplay;
using sptest::CreateDocument;
using sptest::Exported;
using sptest::HaveSessionBusTools;
using sptest::kNoBusTools;
using sptest::NameOwned;
using sptest::PrivateBus;
using sptest::Release;

/* Absolute: some tests run it from another folder, and the test program
** may be run directly, not only by ctest from the build folder. */
std::string Program() {
  return std::filesystem::absolute(ts::BuiltProgram("tools/sectorpack/app/sectorpack")).string();
}

const char kMainTitle[] = "Sectorpack - File List1";

class SectorpackOnXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!VirtualDisplay::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    xvfb = std::make_unique<VirtualDisplay>();
    if (xvfb->display().empty()) GTEST_SKIP() << "Xvfb could not start: " << xvfb->log();
    dpy = XOpenDisplay(xvfb->display().c_str());
    ASSERT_NE(dpy, nullptr);
    XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
  }
  void Launch(std::vector<std::string> args, const std::string &title = kMainTitle) {
    args.insert(args.begin(), Program());
    std::vector<std::string> env = xvfb->GtkEnv();
    env.push_back("XDG_CONFIG_HOME=" + tmp.path().string());
    env.push_back("XDG_DATA_HOME=" + (tmp / "share").string());
    app = std::make_unique<Child>(args, env);
    ASSERT_TRUE(app->started());
    main = ts::WaitForWindow(dpy, title.c_str());
    ASSERT_NE(main, 0u) << app->Output();
  }
  void TearDown() override {
    if (dpy) XCloseDisplay(dpy);
    app.reset();
    xvfb.reset();
  }
  void Focus(Window w) { ts::Focus(dpy, w); }
  /* Alt+<key> on the main window; true once the menu's popup shows. */
  bool OpenFileMenu(KeySym key = XK_f) {
    Focus(main);
    ts::PressAltKey(dpy, key);
    return ts::WaitForPopup(dpy, {main});
  }
  void ExpectEndsWithZero() {
    int status = -1;
    ASSERT_TRUE(app->Wait(&status)) << "sectorpack did not end: " << app->Output();
    EXPECT_EQ(status, 0) << app->Output();
  }

  ts::TempDir tmp;
  std::unique_ptr<VirtualDisplay> xvfb;
  std::unique_ptr<Child> app;
  Display *dpy = nullptr;
  Window main = 0;
};

TEST_F(SectorpackOnXvfb, TheMainWindowOpensWithItsMenusAndFileExitEnds) {
  Launch({});
  ASSERT_TRUE(OpenFileMenu()) << app->Output();
  PressKey(dpy, XK_x);  // Exit's mnemonic
  ExpectEndsWithZero();
}

/* The main window's pixels as 0xRRGGBB. */
class Shot {
 public:
  Shot(Display *dpy, Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, w, &a)) return;
    im_ = XGetImage(dpy, w, 0, 0, (unsigned)a.width, (unsigned)a.height, AllPlanes, ZPixmap);
    if (im_) width = a.width, height = a.height;
  }
  ~Shot() {
    if (im_) XDestroyImage(im_);
  }
  Shot(const Shot &) = delete;
  Shot &operator=(const Shot &) = delete;
  uint32_t At(int x, int y) const {
    if (!im_ || x < 0 || y < 0 || x >= width || y >= height) return 0x1000000;
    return (uint32_t)(XGetPixel(im_, x, y) & 0xFFFFFF);
  }
  int width = 0, height = 0;

 private:
  XImage *im_ = nullptr;
};

constexpr uint32_t kHeader = 0xFFFFC0;  /* RGB(255, 255, 192) */
constexpr uint32_t kRowLine = 0xB0B0FF; /* RGB(176, 176, 255) */
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kColumnLine = 0xFF8080; /* RGB(255, 128, 128) */

/* Colours of a view's area at the edges of its table. */
bool InTable(uint32_t c) { return c == kHeader || c == kWhite || c == kRowLine || c == kColumnLine; }

/* A view's drawing area in the main window, and the rows it shows. */
struct Area {
  int x = 0, y = 0, width = 0, height = 0;
  int rows = 0;
};

/* The list views' drawing areas, top first.  A view not scrolled draws
** its header row from its area's top left corner, the only header pixel
** with none of the table's colours above it or left of it (the column
** lines and the titles cut the header into pieces).  The area is white
** around the table: it reaches right to the first colour other than the
** table's (its scroll bar) along the second pixel row below the header,
** which no text or line end touches, and down to the first other colour
** along its left edge, where only the header, white and the lines that
** end the rows show (texts start further right). */
std::vector<Area> ViewAreas(const Shot &s) {
  std::vector<Area> out;
  for (int y = 0; y < s.height; y++)
    for (int x = 0; x < s.width; x++) {
      if (s.At(x, y) != kHeader || s.At(x + 50, y) != kHeader || s.At(x, y + 10) != kHeader) continue;
      bool corner = true;
      for (int k = 0; k <= 50 && corner; k++) corner = !InTable(s.At(x + k, y - 1));
      for (int k = 0; k <= 10 && corner; k++) corner = !InTable(s.At(x - 1, y + k));
      if (!corner) continue;
      Area a;
      a.x = x, a.y = y;
      int below = y;
      while (s.At(x + 2, below) == kHeader) below++;
      int r = x;
      while (InTable(s.At(r, below + 1))) r++;
      int b = y;
      for (uint32_t c = s.At(x + 2, b); c == kHeader || c == kWhite || c == kRowLine; c = s.At(x + 2, ++b))
        if (c == kRowLine) a.rows++;
      a.width = r - x, a.height = b - y;
      out.push_back(a);
    }
  return out;
}

/* Waits (bounded) until the views show `want` rows, top view first. */
std::vector<int> WaitForRows(Display *dpy, Window main, const std::vector<int> &want) {
  std::vector<int> rows;
  for (int tries = 0; tries < 100; tries++) {
    rows.clear();
    Shot shot(dpy, main);
    for (const Area &a : ViewAreas(shot)) rows.push_back(a.rows);
    if (rows == want) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return rows;
}

/* The list named on the command line is what the window shows: its two
** entries' rows (a new list would show none). */
TEST_F(SectorpackOnXvfb, AListOnTheCommandLineOpensAndClosingEnds) {
  std::string list = (tmp / "GAME.LST").string();
  {
    wnd::HeadlessBackend b;
    mfc::MemoryProfile p;
    mfc::ScopedApp scoped(&b, &p, "Sectorpack");
    sp::CSectorpackDoc doc;
    doc.OnNewDocument();
    doc.List().AddEntry("C:\\A.BIN", 1, 0, 10);
    doc.List().AddEntry("C:\\DATA\\B.BIN", 0, 1000000000, 123);
    ASSERT_TRUE(doc.OnSaveDocument(list));
  }
  Launch({list}, "Sectorpack - GAME.LST");
  EXPECT_EQ(WaitForRows(dpy, main, {2}), std::vector<int>{2}) << app->Output();
  MaybeScreenshot(dpy);
  SendClose(dpy, main);
  ExpectEndsWithZero();
}

/* A main window destroyed from outside (as `xdotool windowclose` destroys
** it, here once the window has settled) ends the program, as losing its
** display does: with status 1 and a line that says why, not running on
** without a window.  Where the toolkit itself was still speaking to the
** window as it went, the toolkit's own report of the X error ends the
** program instead, with the same status. */
TEST_F(SectorpackOnXvfb, AMainWindowDestroyedFromOutsideEndsTheProgram) {
  Launch({});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  XDestroyWindow(dpy, main);
  XSync(dpy, False);
  int status = -1;
  ASSERT_TRUE(app->Wait(&status)) << "sectorpack ran on without its window: " << app->Output().substr(0, 2000);
  EXPECT_EQ(status, 1) << app->Output();
  const std::string &out = app->Output();
  EXPECT_TRUE(out.find("sectorpack: the main window was closed from outside") != std::string::npos ||
              out.find("received an X Window System error") != std::string::npos)
      << out;
  EXPECT_EQ(out.find("CRITICAL"), std::string::npos) << out;
}

/* The preferences dialog is built from its controls by the GTK backend;
** Escape cancels it and the program goes on. */
TEST_F(SectorpackOnXvfb, ThePreferencesDialogShowsAndEscapeCancelsIt) {
  Launch({});
  ASSERT_TRUE(OpenFileMenu(XK_o)) << app->Output();
  PressKey(dpy, XK_u);  // User Preferences' mnemonic
  const char *title = "User Preferences & Global Options";
  Window dialog = ts::WaitForWindow(dpy, title);
  ASSERT_NE(dialog, 0u) << app->Output();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  MaybeScreenshot(dpy);
  Focus(dialog);
  PressKey(dpy, XK_Escape);
  EXPECT_TRUE(ts::WaitUntilGone(dpy, title));
  ASSERT_TRUE(OpenFileMenu()) << app->Output();
  PressKey(dpy, XK_x);
  ExpectEndsWithZero();
}

/* The top-level override-redirect window (a popup menu) that shows, other
** than except; 0 when none did within the wait limit. */
Window WaitForPopupWindow(Display *dpy, Window except) {
  for (int tries = 0; tries < 600; tries++) {
    Window root, parent, *kids = nullptr, found = 0;
    unsigned int n = 0;
    if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &kids, &n)) {
      for (unsigned int i = 0; i < n; i++) {
        XWindowAttributes a;
        if (kids[i] != except && XGetWindowAttributes(dpy, kids[i], &a) &&
            a.map_state == IsViewable && a.override_redirect && a.height > 40)
          found = kids[i];
      }
      if (kids) XFree(kids);
    }
    if (found) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return 0;
}

/* Button `button` pressed and released at root point (x, y). */
void ClickAt(Display *dpy, int x, int y, unsigned button) {
  XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
  XSync(dpy, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  XTestFakeButtonEvent(dpy, button, True, CurrentTime);
  XSync(dpy, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  XTestFakeButtonEvent(dpy, button, False, CurrentTime);
  XSync(dpy, False);
}

/* A right click opens the context menu and leaves it open; a click on an
** item then chooses it: Add New File's open dialog shows. */
TEST_F(SectorpackOnXvfb, ARightClickOpensTheContextMenuAndAClickChooses) {
  Launch({});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  XWindowAttributes a;
  ASSERT_TRUE(XGetWindowAttributes(dpy, main, &a));
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(dpy, main, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
  /* Below the (empty) list, inside the drawing area. */
  ClickAt(dpy, x + a.width / 2, y + a.height - 80, 3);
  Window popup = WaitForPopupWindow(dpy, main);
  ASSERT_NE(popup, 0u) << app->Output();
  /* The menu stays open after the button came up. */
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  XWindowAttributes pa;
  ASSERT_TRUE(XGetWindowAttributes(dpy, popup, &pa));
  ASSERT_EQ(pa.map_state, IsViewable);
  MaybeScreenshot(dpy);
  int px = 0, py = 0;
  XTranslateCoordinates(dpy, popup, DefaultRootWindow(dpy), 0, 0, &px, &py, &child);
  /* The first item, "Add New File", is always enabled. */
  int item_h = (pa.height - 8) / 10;
  ClickAt(dpy, px + pa.width / 2, py + 4 + item_h / 2 + 2, 1);
  Window dialog = ts::WaitForWindow(dpy, "Open");
  ASSERT_NE(dialog, 0u) << app->Output();
  Focus(dialog);
  PressKey(dpy, XK_Escape);
  EXPECT_TRUE(ts::WaitUntilGone(dpy, "Open"));
  SendClose(dpy, main);
  ExpectEndsWithZero();
}

/* Two documents in their child windows: a list from the command line and
** a new one (Ctrl+N), tiled: one above the other, each as wide as the
** other and as high, the list's five rows in the upper one and none in the
** new list's.  The screen is kept in the build folder as
** sectorpack-two-documents.png. */
TEST_F(SectorpackOnXvfb, TwoDocumentsShowInTheirOwnWindows) {
  std::string list = (tmp / "TWO.LST").string();
  {
    wnd::HeadlessBackend b;
    mfc::MemoryProfile p;
    mfc::ScopedApp scoped(&b, &p, "Sectorpack");
    sp::CSectorpackDoc doc;
    doc.OnNewDocument();
    for (int i = 0; i < 5; i++) doc.List().AddEntry("C:\\DATA\\FILE" + std::to_string(i) + ".BIN", i & 1, 0, 100 * i);
    ASSERT_TRUE(doc.OnSaveDocument(list));
  }
  Launch({list}, "Sectorpack - TWO.LST");
  ASSERT_EQ(WaitForRows(dpy, main, {5}), std::vector<int>{5}) << app->Output();
  Focus(main);
  KeyCode ctrl = XKeysymToKeycode(dpy, XK_Control_L);
  XTestFakeKeyEvent(dpy, ctrl, True, CurrentTime);
  PressKey(dpy, XK_n);
  XTestFakeKeyEvent(dpy, ctrl, False, CurrentTime);
  XFlush(dpy);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  /* Window > Tile through the menu's mnemonics ("T" is Toolbar's too:
  ** the first press selects Tile, Enter chooses it). */
  ASSERT_TRUE(OpenFileMenu(XK_w)) << app->Output();
  PressKey(dpy, XK_t);
  PressKey(dpy, XK_Return);
  EXPECT_EQ(WaitForRows(dpy, main, {5, 0}), (std::vector<int>{5, 0})) << app->Output();
  Shot tiled(dpy, main);
  std::vector<Area> areas = ViewAreas(tiled);
  ASSERT_EQ(areas.size(), 2u);
  EXPECT_EQ(areas[0].x, areas[1].x);
  EXPECT_EQ(areas[0].width, areas[1].width);
  EXPECT_GT(areas[0].width, tiled.width * 3 / 4);
  EXPECT_LE(std::abs(areas[0].height - areas[1].height), 1);
  /* Not overlapping, and not more apart than a caption bar and frame. */
  EXPECT_LE(areas[0].y + areas[0].height, areas[1].y);
  EXPECT_LT(areas[1].y - (areas[0].y + areas[0].height), 60);
  std::filesystem::path shot = ts::BuiltProgram("tools/sectorpack/app/sectorpack-two-documents.png");
  std::filesystem::remove(shot);
  const char *old = std::getenv("WINHOST_SMOKE_SHOT");
  std::string keep = old ? old : "";
  setenv("WINHOST_SMOKE_SHOT", shot.c_str(), 1);
  MaybeScreenshot(dpy);
  if (old) setenv("WINHOST_SMOKE_SHOT", keep.c_str(), 1);
  else unsetenv("WINHOST_SMOKE_SHOT");
  EXPECT_TRUE(std::filesystem::exists(shot));
  EXPECT_GT(std::filesystem::file_size(shot), 1000u);
  /* The new document is unchanged: closing asks nothing. */
  SendClose(dpy, main);
  ExpectEndsWithZero();
}

TEST(SectorpackSmoke, WithoutADisplayEndsWithStatusOne) {
  Child app({Program()}, {"DISPLAY", "WAYLAND_DISPLAY", "GDK_BACKEND=x11"});
  ASSERT_TRUE(app.started());
  int status = 0;
  ASSERT_TRUE(app.Wait(&status));
  EXPECT_EQ(status, 1) << app.Output();
  EXPECT_NE(app.Output().find("no display is set"), std::string::npos) << app.Output();
  EXPECT_NE(app.Output().find("xvfb-run"), std::string::npos) << app.Output();
}

/* An automation start needs no display, but a session bus: without one
** it says so and ends with status 1. */
TEST(SectorpackSmoke, AnAutomationStartWithoutASessionBusEndsWithOne) {
  ts::TempDir cfg;
  Child app({Program(), "/Automation"},
            {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_CONFIG_HOME=" + cfg.path().string(),
             "XDG_RUNTIME_DIR=" + cfg.path().string()});
  ASSERT_TRUE(app.started());
  int status = -1;
  ASSERT_TRUE(app.Wait(&status));
  EXPECT_EQ(status, 1) << app.Output();
  EXPECT_EQ(app.Output().rfind("sectorpack: /Automation needs a session bus: ", 0), 0u) << app.Output();
}

/* A shell script run under a private session bus, after the program was
** started on it with flag and owns its name; $PROG is the program, $D the
** "gdbus call" prefix for the server.  Answers the output, whose last line
** is "status=<the server's exit status>". */
std::string UnderPrivateBus(const std::string &flag, const std::string &script, const ts::TempDir &cfg) {
  std::string text = R"(PROG="$1"
D="gdbus call --session --dest TAVO.Sectorpack.File.List --object-path /TAVO/Sectorpack/File/List"
F=TAVO.Sectorpack.File.List.ClassFactory
owned() { gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus --method org.freedesktop.DBus.NameHasOwner TAVO.Sectorpack.File.List; }
"$PROG" )" + flag + R"( & pid=$!
for i in $(seq 100); do owned | grep -q true && break; sleep 0.1; done
)" + script + R"(
wait $pid
echo status=$?
)";
  ts::WriteFile(cfg / "run.sh", text);
  std::string full = "cd '" + cfg.path().string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME='" +
                     cfg.path().string() + "' timeout 60 dbus-run-session -- sh run.sh '" + Program() + "'";
  int status = 0;
  return ts::RunCommand(full, &status);
}

TEST(SectorpackSmoke, AutomationOwnsItsNameAndEndsWhenItsLastClientLeaves) {
  ASSERT_TRUE(HaveSessionBusTools()) << kNoBusTools;
  ts::TempDir cfg;
  /* Each gdbus call is a client of its own that leaves as it ends: the
  ** document it made goes with it, and so does the server. */
  std::string out = UnderPrivateBus("/Automation", R"(
gdbus introspect --session --dest TAVO.Sectorpack.File.List --object-path /TAVO/Sectorpack/File/List
$D --method org.freedesktop.DBus.Properties.Get $F ClassId
d1=$($D --method $F.CreateInstance | sed -e "s/.*'\(.*\)'.*/\1/")
echo made $d1
)", cfg);
  EXPECT_NE(out.find("interface TAVO.Sectorpack.File.List.ClassFactory"), std::string::npos) << out;
  EXPECT_NE(out.find("CreateInstance(out o document);"), std::string::npos) << out;
  EXPECT_NE(out.find("{A36ADBD6-D31C-11D2-9CC7-00104B883138}"), std::string::npos) << out;
  EXPECT_NE(out.find("made /TAVO/Sectorpack/File/List/Document/1"), std::string::npos) << out;
  EXPECT_NE(out.find("status=0"), std::string::npos) << out;
}

TEST(SectorpackSmoke, AutomationReleasesTheDocumentsOfAClientThatLeaves) {
  ASSERT_TRUE(HaveSessionBusTools()) << kNoBusTools;
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  ts::TempDir cfg;
  Child app({Program(), "/Automation"}, {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS=" + bus.address(),
                                         "XDG_CONFIG_HOME=" + cfg.path().string()});
  ASSERT_TRUE(app.started());
  GDBusConnection *keeper = bus.Join(), *crasher = bus.Join();
  ASSERT_NE(keeper, nullptr);
  ASSERT_NE(crasher, nullptr);
  for (int i = 0; i < 100 && !NameOwned(keeper); i++) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(NameOwned(keeper)) << app.Output();

  std::string kept = CreateDocument(keeper);
  std::string lost1 = CreateDocument(crasher), lost2 = CreateDocument(crasher);
  ASSERT_FALSE(kept.empty());
  ASSERT_FALSE(lost1.empty());
  ASSERT_FALSE(lost2.empty());
  EXPECT_TRUE(Exported(keeper, lost1));
  /* The crasher leaves without Release: its documents go, the server stays
  ** for the keeper's. */
  g_dbus_connection_close_sync(crasher, nullptr, nullptr);
  g_object_unref(crasher);
  for (int i = 0; i < 100 && (Exported(keeper, lost1) || Exported(keeper, lost2)); i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(Exported(keeper, lost1));
  EXPECT_FALSE(Exported(keeper, lost2));
  EXPECT_TRUE(Exported(keeper, kept));
  EXPECT_TRUE(NameOwned(keeper));
  EXPECT_FALSE(Release(keeper, lost1));
  /* Releasing the last document ends the server with status 0. */
  EXPECT_TRUE(Release(keeper, kept));
  int status = -1;
  EXPECT_TRUE(app.Wait(&status));
  EXPECT_EQ(status, 0) << app.Output();
  g_object_unref(keeper);
}

TEST(SectorpackSmoke, EmbeddingServesTooAndASecondServerCannotOwnTheName) {
  ASSERT_TRUE(HaveSessionBusTools()) << kNoBusTools;
  ts::TempDir cfg;
  std::string out = UnderPrivateBus("/Embedding", R"(
"$PROG" /Automation; echo second=$?
"$PROG" /Embedding; echo third=$?
p=$($D --method $F.CreateInstance | sed -e "s/.*'\(.*\)'.*/\1/")
$D --method $F.Release "'$p'"
)", cfg);
  EXPECT_NE(out.find("sectorpack: /Automation: the bus name TAVO.Sectorpack.File.List is owned by another process"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("second=1"), std::string::npos) << out;
  /* The message names the switch given. */
  EXPECT_NE(out.find("sectorpack: /Embedding: the bus name TAVO.Sectorpack.File.List is owned by another process"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("third=1"), std::string::npos) << out;
  EXPECT_NE(out.find("status=0"), std::string::npos) << out;
}

}  // namespace
}  // namespace smoke_test
