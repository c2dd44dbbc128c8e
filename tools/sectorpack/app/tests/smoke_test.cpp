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
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "mfc/app.h"
#include "sectorpack/document.h"
#include "testsupport/testsupport.h"
#include "window/headless.h"

// Xlib defines macros (None, Bool, Status) that clash with C++ names:
// it comes after everything else.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace smoke_test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kLimit = std::chrono::seconds(60);

void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

/* A child process whose standard output (and error, merged) is read
** through a pipe; killed on destruction if still running. */
class Child {
 public:
  Child(const std::vector<std::string> &argv, const std::vector<std::string> &env_set,
        int extra_fd_to_3 = -1) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      dup2(out[1], 2);
      if (extra_fd_to_3 >= 0) dup2(extra_fd_to_3, 3);
      for (const std::string &e : env_set) {
        size_t eq = e.find('=');
        if (eq == std::string::npos)
          unsetenv(e.c_str());
        else
          setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
      }
      std::vector<char *> args;
      for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    close(out[1]);
    out_ = out[0];
    fcntl(out_, F_SETFL, O_NONBLOCK);
  }
  ~Child() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }
  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  /* Collects what the child wrote so far. */
  const std::string &Output() {
    char buf[4096];
    ssize_t n;
    while (out_ >= 0 && (n = read(out_, buf, sizeof buf)) > 0) text_.append(buf, (size_t)n);
    return text_;
  }
  /* Waits for the child to end; false when it did not within the limit. */
  bool Wait(int *status) {
    auto end = Clock::now() + kLimit;
    while (Clock::now() < end) {
      int st;
      pid_t r = waitpid(pid_, &st, WNOHANG);
      if (r == pid_) {
        reaped_ = true;
        *status = WIFEXITED(st) ? WEXITSTATUS(st) : 1000 + WTERMSIG(st);
        Output();
        return true;
      }
      Output();
      Pause();
    }
    return false;
  }
  void Terminate() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      reaped_ = true;
    }
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  bool reaped_ = false;
  std::string text_;
};

/* Xvfb on a display it chooses; display() is empty when it did not start. */
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    server_ = std::make_unique<Child>(
        std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24",
                                 "-nolisten", "tcp"},
        std::vector<std::string>{}, fds[1]);
    close(fds[1]);
    std::string number;
    auto end = Clock::now() + std::chrono::seconds(30);
    pollfd p = {fds[0], POLLIN, 0};
    while (Clock::now() < end && number.find('\n') == std::string::npos) {
      if (poll(&p, 1, 100) > 0) {
        char buf[32];
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;  // the server ended without a display
        number.append(buf, (size_t)n);
      }
    }
    close(fds[0]);
    if (number.find('\n') != std::string::npos)
      display_ = ":" + number.substr(0, number.find('\n'));
  }
  ~VirtualDisplay() {
    if (server_) server_->Terminate();
  }
  const std::string &display() const { return display_; }
  std::string log() { return server_ ? server_->Output() : ""; }

 private:
  std::unique_ptr<Child> server_;
  std::string display_;
};

Window FindWindow(Display *dpy, Window w, const char *title) {
  char *name = nullptr;
  if (XFetchName(dpy, w, &name) && name) {
    bool same = std::strcmp(name, title) == 0;
    XFree(name);
    if (same) return w;
  }
  Window root, parent, *kids = nullptr;
  unsigned int n = 0;
  Window found = 0;
  if (XQueryTree(dpy, w, &root, &parent, &kids, &n)) {
    for (unsigned int i = 0; i < n && !found; i++) found = FindWindow(dpy, kids[i], title);
    if (kids) XFree(kids);
  }
  return found;
}

bool Shown(Display *dpy, Window w) {
  XWindowAttributes a;
  return XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable;
}

/* Saves the screen as a PNG when WINHOST_SMOKE_SHOT names a file. */
void MaybeScreenshot(Display *dpy) {
  const char *path = std::getenv("WINHOST_SMOKE_SHOT");
  if (!path) return;
  Window root = DefaultRootWindow(dpy);
  XWindowAttributes a;
  XGetWindowAttributes(dpy, root, &a);
  XImage *img =
      XGetImage(dpy, root, 0, 0, (unsigned)a.width, (unsigned)a.height, AllPlanes, ZPixmap);
  if (!img) return;
  std::vector<uint32_t> px((size_t)a.width * (size_t)a.height);
  for (int y = 0; y < a.height; y++)
    for (int x = 0; x < a.width; x++)
      px[(size_t)y * a.width + x] = (uint32_t)XGetPixel(img, x, y) & 0xFFFFFF;
  XDestroyImage(img);
  wnd::HeadlessBackend shot;
  shot.CreateScreenWindow("shot", {}, {px.data(), a.width, a.height});
  shot.WritePng(path);
}

void SendClose(Display *dpy, Window w) {
  XEvent ev = {};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = (long)XInternAtom(dpy, "WM_DELETE_WINDOW", False);
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, w, False, NoEventMask, &ev);
  XFlush(dpy);
}

void PressKey(Display *dpy, KeySym sym) {
  KeyCode code = XKeysymToKeycode(dpy, sym);
  XTestFakeKeyEvent(dpy, code, True, CurrentTime);
  XTestFakeKeyEvent(dpy, code, False, CurrentTime);
  XFlush(dpy);
}


std::string Program() { return ts::BuiltProgram("tools/sectorpack/app/sectorpack").string(); }

std::vector<std::string> GuiEnv(const std::string &display, const std::string &config) {
  return {"DISPLAY=" + display,      "WAYLAND_DISPLAY",  "GDK_BACKEND=x11",
          "NO_AT_BRIDGE=1",           "GSETTINGS_BACKEND=memory", "GTK_A11Y=none",
          "XDG_CONFIG_HOME=" + config};
}

const char kMainTitle[] = "Sectorpack - TAVO Data File";

class SectorpackOnXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access("/usr/bin/Xvfb", X_OK) != 0 && system("command -v Xvfb >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "Xvfb is not installed";
    xvfb = std::make_unique<VirtualDisplay>();
    if (xvfb->display().empty()) GTEST_SKIP() << "Xvfb could not start: " << xvfb->log();
    dpy = XOpenDisplay(xvfb->display().c_str());
    ASSERT_NE(dpy, nullptr);
    XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
  }
  void Launch(std::vector<std::string> args) {
    args.insert(args.begin(), Program());
    app = std::make_unique<Child>(args, GuiEnv(xvfb->display(), tmp.path().string()));
    ASSERT_TRUE(app->started());
    auto end = Clock::now() + kLimit;
    while (Clock::now() < end && !(main && Shown(dpy, main))) {
      main = FindWindow(dpy, DefaultRootWindow(dpy), kMainTitle);
      Pause();
    }
    ASSERT_NE(main, 0u) << app->Output();
  }
  void TearDown() override {
    if (dpy) XCloseDisplay(dpy);
    app.reset();
    xvfb.reset();
  }
  void Focus(Window w) {
    XRaiseWindow(dpy, w);
    XSetInputFocus(dpy, w, RevertToParent, CurrentTime);
    XSync(dpy, False);
  }
  /* Alt+<key> on the main window; true once the menu's popup shows. */
  bool OpenFileMenu(KeySym key = XK_f) {
    Focus(main);
    KeyCode alt = XKeysymToKeycode(dpy, XK_Alt_L);
    XTestFakeKeyEvent(dpy, alt, True, CurrentTime);
    PressKey(dpy, key);
    XTestFakeKeyEvent(dpy, alt, False, CurrentTime);
    XFlush(dpy);
    auto end = Clock::now() + kLimit;
    while (Clock::now() < end) {
      Window root, parent, *kids = nullptr;
      unsigned int n = 0;
      bool shown = false;
      if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &kids, &n)) {
        for (unsigned int i = 0; i < n; i++) {
          XWindowAttributes a;
          if (kids[i] != main && XGetWindowAttributes(dpy, kids[i], &a) &&
              a.map_state == IsViewable && a.override_redirect)
            shown = true;
        }
        if (kids) XFree(kids);
      }
      if (shown) return true;
      Pause();
    }
    return false;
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
  Launch({list});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  MaybeScreenshot(dpy);
  SendClose(dpy, main);
  ExpectEndsWithZero();
}

/* The preferences dialog is built from its controls by the GTK backend;
** Escape cancels it and the program goes on. */
TEST_F(SectorpackOnXvfb, ThePreferencesDialogShowsAndEscapeCancelsIt) {
  Launch({});
  ASSERT_TRUE(OpenFileMenu(XK_o)) << app->Output();
  PressKey(dpy, XK_u);  // User Preferences' mnemonic
  const char *title = "User Preferences & Global Options";
  Window dialog = 0;
  auto end = Clock::now() + kLimit;
  while (Clock::now() < end && !(dialog && Shown(dpy, dialog))) {
    dialog = FindWindow(dpy, DefaultRootWindow(dpy), title);
    Pause();
  }
  ASSERT_NE(dialog, 0u) << app->Output();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  MaybeScreenshot(dpy);
  Focus(dialog);
  PressKey(dpy, XK_Escape);
  end = Clock::now() + kLimit;
  while (Clock::now() < end && FindWindow(dpy, DefaultRootWindow(dpy), title) != 0) Pause();
  EXPECT_EQ(FindWindow(dpy, DefaultRootWindow(dpy), title), 0u);
  ASSERT_TRUE(OpenFileMenu()) << app->Output();
  PressKey(dpy, XK_x);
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

TEST(SectorpackSmoke, AnAutomationStartNeedsNoDisplayAndEndsWithZero) {
  ts::TempDir cfg;
  Child app({Program(), "/Automation"},
            {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CONFIG_HOME=" + cfg.path().string()});
  ASSERT_TRUE(app.started());
  int status = -1;
  ASSERT_TRUE(app.Wait(&status));
  EXPECT_EQ(status, 0) << app.Output();
  EXPECT_EQ(app.Output(), "");
}

}  // namespace
}  // namespace smoke_test
