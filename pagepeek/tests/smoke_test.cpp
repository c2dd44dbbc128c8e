/*
** pagepeek under a virtual X server: both windows open with their titles,
** a key reaches the runtime's event hook, and closing a window ends the
** program with status 0.  Without a display it ends with status -1.
**
** The X server is started on a display number it picks itself
** (-displayfd), so parallel runs never collide.  Every wait is bounded.
*/
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>

#include "testsupport/child.h"
#include "testsupport/testfonts.h"
#include "testsupport/testsupport.h"
// After everything else: Xlib's macros.
#include "testsupport/xsession.h"

namespace smoke_test {
namespace {

using ts::Child;
using ts::Clock;
using ts::FindWindow;
using ts::MaybeScreenshot;
using ts::Pause;
using ts::PressKey;
using ts::SendClose;
using ts::Shown;
using ts::VirtualDisplay;

std::string Program() { return ts::BuiltProgram("pagepeek/pagepeek").string(); }

/* Whether the README, its runs of white space made one space, holds `text`. */
bool ReadmeSays(const std::string &text) {
  std::vector<uint8_t> b = ts::ReadFile(std::filesystem::path(KIT_TEST_DATA).parent_path().parent_path().parent_path() /
                                        "README.md");
  std::string flat;
  for (uint8_t c : b) {
    bool space = c == ' ' || c == '\n' || c == '\t';
    if (!space) flat += (char)c;
    else if (!flat.empty() && flat.back() != ' ') flat += ' ';
  }
  return flat.find(text) != std::string::npos;
}

/* pagepeek running on its own virtual display, with both windows found. */
class PagepeekOnXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!VirtualDisplay::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    xvfb = std::make_unique<VirtualDisplay>();
    if (xvfb->display().empty()) GTEST_SKIP() << "Xvfb could not start: " << xvfb->log();

    app = std::make_unique<Child>(Args(), xvfb->GtkEnv());
    ASSERT_TRUE(app->started());
    dpy = XOpenDisplay(xvfb->display().c_str());
    ASSERT_NE(dpy, nullptr);
    // A window that goes away while being looked at is an X error; the
    // checks notice what matters, so errors must not end the test.
    XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    auto end = Clock::now() + ts::kWaitLimit;
    while (Clock::now() < end &&
           !(screen && messages && Shown(dpy, screen) && Shown(dpy, messages))) {
      screen = FindWindow(dpy, DefaultRootWindow(dpy), "TAVO Screen");
      messages = FindWindow(dpy, DefaultRootWindow(dpy), "TAVO Messages");
      Pause();
    }
    ASSERT_NE(messages, 0u) << app->Output();
    ASSERT_NE(screen, 0u) << app->Output();
    ASSERT_TRUE(Shown(dpy, screen));
    ASSERT_TRUE(Shown(dpy, messages));
  }
  virtual std::vector<std::string> Args() { return {Program()}; }
  void TearDown() override {
    if (dpy) XCloseDisplay(dpy);
    app.reset();
    xvfb.reset();
  }
  void Focus(Window w) { ts::Focus(dpy, w); }
  /* Alt+F on the screen window; true once the File popup shows. */
  bool OpenFileMenu() {
    Focus(screen);
    ts::PressAltKey(dpy, XK_f);
    return ts::WaitForPopup(dpy, {screen, messages});
  }
  void ExpectEndsWithZero() {
    int status = -1;
    ASSERT_TRUE(app->Wait(&status)) << "pagepeek did not end: " << app->Output();
    EXPECT_EQ(status, 0) << app->Output();
  }

  std::unique_ptr<VirtualDisplay> xvfb;
  std::unique_ptr<Child> app;
  Display *dpy = nullptr;
  Window screen = 0, messages = 0;
};

TEST_F(PagepeekOnXvfb, KeysReachTheRuntimeAndClosingTheScreenEnds) {
  // A left arrow and a "5" on the screen window become controller events.
  Focus(screen);
  PressKey(dpy, XK_Left);
  PressKey(dpy, XK_5);
  EXPECT_TRUE(app->WaitForText("event 0x80001 param0 0x4\n")) << app->Output();
  EXPECT_TRUE(app->WaitForText("event 0x80006 param0 0x80000005\n")) << app->Output();

  // Typed into the message window, a line goes to the console hook.
  Focus(messages);
  for (KeySym k : {XK_7, XK_x, XK_BackSpace, XK_minus, XK_1, XK_Return}) PressKey(dpy, k);
  EXPECT_TRUE(app->WaitForText("console 7-1\n")) << app->Output();
  MaybeScreenshot(dpy);

  SendClose(dpy, screen);
  ExpectEndsWithZero();
}

TEST_F(PagepeekOnXvfb, FileExitFromTheMenuEnds) {
  ASSERT_TRUE(OpenFileMenu());
  PressKey(dpy, XK_x);  // Exit's mnemonic
  ExpectEndsWithZero();
}

/* Choosing a file in the dialog is the host's logic and is tested over
** the headless backend; here the GTK dialog shows and Escape cancels it. */
TEST_F(PagepeekOnXvfb, FileLoadOpensTheDialogAndEscapeCancelsIt) {
  ASSERT_TRUE(OpenFileMenu());
  PressKey(dpy, XK_l);  // Load's mnemonic
  Window dialog = ts::WaitForWindow(dpy, "Load File...");
  ASSERT_NE(dialog, 0u) << app->Output();
  Focus(dialog);
  PressKey(dpy, XK_Escape);
  EXPECT_TRUE(ts::WaitUntilGone(dpy, "Load File..."));
  // Still running, and nothing was loaded.
  Focus(screen);
  PressKey(dpy, XK_k);
  EXPECT_TRUE(app->WaitForText("event 0x80002 param0 0x0\n")) << app->Output();
  EXPECT_EQ(app->Output().find("load "), std::string::npos);
  SendClose(dpy, screen);
  ExpectEndsWithZero();
}

TEST_F(PagepeekOnXvfb, ClosingTheMessageWindowEnds) {
  SendClose(dpy, messages);
  ExpectEndsWithZero();
}

/* Pixels as 0xRRGGBB words, row by row. */
struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> px;
  uint32_t At(int x, int y) const { return px[(size_t)y * width + x]; }
  /* Whether `part` lies in this picture with its corner at (x, y). */
  bool Holds(const Picture &part, int x, int y) const {
    for (int py = 0; py < part.height; py++)
      for (int px_ = 0; px_ < part.width; px_++)
        if (At(x + px_, y + py) != part.At(px_, py)) return false;
    return true;
  }
  /* Whether `part` lies anywhere in this picture. */
  bool Contains(const Picture &part) const {
    for (int y = 0; y + part.height <= height; y++)
      for (int x = 0; x + part.width <= width; x++)
        if (Holds(part, x, y)) return true;
    return false;
  }
};

Picture ReadPng(const std::string &path) {
  Picture p;
  png_image img = {};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return p;
  img.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr)) return p;
  p.width = (int)img.width;
  p.height = (int)img.height;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) p.px.push_back((uint32_t)rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
  return p;
}

/* pagepeek started on the demo page (written by pagepeek_demo into a
** temporary folder): the page is loaded as File > Load would, a key reaches
** the runtime, the window shows what the headless driver draws for the same
** page and key, the screen is kept as pagepeek/pagepeek-demo-xvfb.png in the
** build folder, and File > Exit ends with status 0. */
class PagepeekDemoOnXvfb : public PagepeekOnXvfb {
 protected:
  Picture Grab(Window w) {
    Picture p;
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, w, &a)) return p;
    XImage *img = XGetImage(dpy, w, 0, 0, (unsigned)a.width, (unsigned)a.height, AllPlanes, ZPixmap);
    if (!img) return p;
    p.width = a.width;
    p.height = a.height;
    for (int y = 0; y < a.height; y++)
      for (int x = 0; x < a.width; x++) p.px.push_back((uint32_t)XGetPixel(img, x, y) & 0xFFFFFF);
    XDestroyImage(img);
    return p;
  }
  /* The 720 x 480 screen as the headless driver draws the page after the
  ** steps. */
  Picture Headless(const std::string &steps) {
    std::string stepsFile = (dir.path() / "steps.txt").string(), png = (dir.path() / "headless.png").string();
    ts::WriteFile(stepsFile, steps);
    Child run({Program(), "--headless", (std::filesystem::canonical(dir.path()) / "demo.tvk").string(), "--steps",
               stepsFile, "--png", png, "--log", (dir.path() / "headless.txt").string()},
              {"DISPLAY", "WAYLAND_DISPLAY"});
    int status = -1;
    EXPECT_TRUE(run.Wait(&status));
    EXPECT_EQ(status, 0) << run.Output();
    return ReadPng(png);
  }
  /* How many colours the window's pixels show. */
  size_t WindowColours(Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, w, &a)) return 0;
    XImage *img = XGetImage(dpy, w, 0, 0, (unsigned)a.width, (unsigned)a.height, AllPlanes, ZPixmap);
    if (!img) return 0;
    std::set<unsigned long> colours;
    for (int y = 0; y < a.height; y++)
      for (int x = 0; x < a.width; x++) colours.insert(XGetPixel(img, x, y) & 0xFFFFFF);
    XDestroyImage(img);
    return colours.size();
  }
  std::vector<std::string> Args() override {
    Child gen({ts::BuiltProgram("pagepeek/pagepeek_demo").string(), dir.path().string()}, {});
    int status = -1;
    EXPECT_TRUE(gen.Wait(&status));
    EXPECT_EQ(status, 0) << gen.Output();
    return {Program(), (std::filesystem::canonical(dir.path()) / "demo.tvk").string()};
  }
  ts::TempDir dir;
};

TEST_F(PagepeekDemoOnXvfb, ShowsTheDemoPageAndExitsThroughTheMenu) {
  std::filesystem::path folder = std::filesystem::canonical(dir.path());
  EXPECT_TRUE(app->WaitForText("load " + (folder / "demo.tvk").string() + " from " + folder.string() +
                               "\nload done\n"))
      << app->Output();
  /* The README's list of the lines the windowed program prints has both. */
  EXPECT_TRUE(ReadmeSays("`load PATH from FOLDER` followed by `load done`"));
  Focus(screen);
  PressKey(dpy, XK_Right);
  EXPECT_TRUE(app->WaitForText("event 0x80001 param0 0x")) << app->Output();
  /* Without a window manager the two windows overlap: the message window
  ** goes below the screen so that the screenshot shows both. */
  XMoveWindow(dpy, messages, 0, 520);
  XSync(dpy, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  /* The page is drawn on the window: its colours (background, track,
  ** fill, image stripes, text, focus bars), not one flat colour... */
  EXPECT_GE(WindowColours(screen), 5u);
  /* ...and every pixel of it as the headless driver draws the page after
  ** the same key (the window adds its menu bar). */
  Picture expected = Headless("key Right\n");
  ASSERT_EQ(expected.width, 720);
  ASSERT_EQ(expected.height, 480);
  bool shown = false;
  for (auto end = Clock::now() + ts::kWaitLimit; !shown && Clock::now() < end; Pause())
    shown = Grab(screen).Contains(expected);
  EXPECT_TRUE(shown) << "the screen window does not show the page as drawn";
  /* Kept for a person to look at. */
  std::string shot = (ts::BuiltProgram("pagepeek") / "pagepeek-demo-xvfb.png").string();
  setenv("WINHOST_SMOKE_SHOT", shot.c_str(), 1);
  MaybeScreenshot(dpy);
  unsetenv("WINHOST_SMOKE_SHOT");
  ASSERT_TRUE(OpenFileMenu());
  PressKey(dpy, XK_x);  // Exit's mnemonic
  ExpectEndsWithZero();
}

/* With a font of the tests' set missing, the suites on the virtual
** display stop at once with the message naming it. */
TEST(PagepeekMissingFonts, EachSuiteStopsAtOnceNamingTheFont) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  for (const char *suite : {"PagepeekOnXvfb", "PagepeekDemoOnXvfb"}) {
    SCOPED_TRACE(suite);
    ts::ExpectSuiteStopsWithoutFont(self, suite, "NimbusSans-Regular.otf");
  }
}

TEST(PagepeekSmoke, WithoutADisplayEndsWithStatusMinusOne) {
  Child app({Program()}, {"DISPLAY", "WAYLAND_DISPLAY", "GDK_BACKEND=x11"});
  ASSERT_TRUE(app.started());
  int status = 0;
  ASSERT_TRUE(app.Wait(&status));
  EXPECT_EQ(status, 255) << app.Output();  // -1 as an exit status
  EXPECT_NE(app.Output().find("cannot open the message window"), std::string::npos);
  // The message says what to do about it.
  EXPECT_NE(app.Output().find("no display is set"), std::string::npos) << app.Output();
  EXPECT_NE(app.Output().find("xvfb-run"), std::string::npos) << app.Output();
}

}  // namespace

}  // namespace smoke_test
