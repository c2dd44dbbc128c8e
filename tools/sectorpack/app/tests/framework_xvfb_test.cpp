/*
** The program itself with the framework's standard behaviours: F1 and
** Shift+F1 under a virtual X server, and /Unregister removing what a
** normal start registered, with no display.
*/
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/child.h"
#include "testsupport/testfonts.h"
#include "testsupport/testsupport.h"
// After everything else: Xlib's macros.
#include "testsupport/xsession.h"

namespace framework_xvfb_test {
namespace {

namespace fs = std::filesystem;

std::string Program() {
  return fs::absolute(ts::BuiltProgram("tools/sectorpack/app/sectorpack")).string();
}

class SectorpackFrameworkOnXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ts::VirtualDisplay::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    xvfb = std::make_unique<ts::VirtualDisplay>();
    if (xvfb->display().empty()) GTEST_SKIP() << "Xvfb could not start: " << xvfb->log();
    dpy = XOpenDisplay(xvfb->display().c_str());
    ASSERT_NE(dpy, nullptr);
    XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
  }
  void TearDown() override {
    if (dpy) XCloseDisplay(dpy);
    app.reset();
    xvfb.reset();
  }
  std::vector<std::string> Env() const {
    return {"XDG_CONFIG_HOME=" + tmp.path().string(), "XDG_DATA_HOME=" + (tmp / "share").string()};
  }
  void Launch() {
    std::vector<std::string> env = xvfb->GtkEnv();
    for (const std::string &e : Env()) env.push_back(e);
    app = std::make_unique<ts::Child>(std::vector<std::string>{Program()}, env);
    ASSERT_TRUE(app->started());
    main = ts::WaitForWindow(dpy, "Sectorpack - File List1");
    ASSERT_NE(main, 0u) << app->Output();
  }
  void CloseAndExpectZero() {
    ts::SendClose(dpy, main);
    int status = -1;
    ASSERT_TRUE(app->Wait(&status)) << "sectorpack did not end: " << app->Output();
    EXPECT_EQ(status, 0) << app->Output();
  }

  ts::TempDir tmp;
  std::unique_ptr<ts::VirtualDisplay> xvfb;
  std::unique_ptr<ts::Child> app;
  Display *dpy = nullptr;
  Window main = 0;
};

/* Both keys are help commands: the program has no help file, so each
** shows the failure message in a box captioned with the program's title
** (the main window's title names the document). */
TEST_F(SectorpackFrameworkOnXvfb, F1AndShiftF1ShowTheHelpMessage) {
  Launch();
  KeyCode shift = XKeysymToKeycode(dpy, XK_Shift_L);
  for (bool with_shift : {false, true}) {
    ts::Focus(dpy, main);
    if (with_shift) XTestFakeKeyEvent(dpy, shift, True, CurrentTime);
    ts::PressKey(dpy, XK_F1);
    if (with_shift) XTestFakeKeyEvent(dpy, shift, False, CurrentTime);
    XFlush(dpy);
    Window box = ts::WaitForWindow(dpy, "Sectorpack");
    ASSERT_NE(box, 0u) << "no box after " << (with_shift ? "Shift+F1" : "F1") << ": " << app->Output();
    ts::Focus(dpy, box);
    ts::PressKey(dpy, XK_Escape);
    ASSERT_TRUE(ts::WaitUntilGone(dpy, "Sectorpack"));
  }
  CloseAndExpectZero();
}

/* A normal start writes the desktop entry and the MIME type; /Unregister,
** with no display, removes both, says so and ends with 0. */
TEST_F(SectorpackFrameworkOnXvfb, UnregisterRemovesWhatANormalStartWrote) {
  fs::path entry = tmp / "share" / "applications" / "TAVO.Sectorpack.File.List.desktop";
  fs::path mime = tmp / "share" / "mime" / "packages" / "TAVO.Sectorpack.File.List.xml";
  Launch();
  CloseAndExpectZero();
  ASSERT_TRUE(fs::exists(entry));
  ASSERT_TRUE(fs::exists(mime));
  std::vector<std::string> env = Env();
  env.push_back("DISPLAY");
  env.push_back("WAYLAND_DISPLAY");
  ts::Child un({Program(), "/Unregister"}, env);
  ASSERT_TRUE(un.started());
  int status = -1;
  ASSERT_TRUE(un.Wait(&status));
  EXPECT_EQ(status, 0) << un.Output();
  EXPECT_EQ(un.Output().rfind("sectorpack: the list file type is no longer registered; removed\n", 0), 0u)
      << un.Output();
  EXPECT_NE(un.Output().find(entry.string()), std::string::npos) << un.Output();
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_FALSE(fs::exists(mime));
}

}  // namespace
}  // namespace framework_xvfb_test
