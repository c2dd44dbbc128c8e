/*
** sectorpack: the program.  Windows come from the GTK backend; without a
** display the program says so and ends with status 1.  /Automation and
** /Embedding run the automation server instead, with no window;
** /Unregister removes the desktop registration and needs no display.
*/
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "automation.h"
#include "mfc/app.h"
#include "sectorpack/app.h"
#include "sectorpack/desktop.h"
#include "sectorpack/resources.h"
#include "window/gtkbackend.h"
#include "platform/stdoutcheck.h"

// True when DISPLAY or WAYLAND_DISPLAY is set to a non-empty value; a variable set to "" counts as
// unset.
static bool have_display() {
  const char *x = std::getenv("DISPLAY"), *w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

int main(int argc, char **argv) {
  so_CheckStandardOutput();
  sp::CSectorpackApp app;
  for (int i = 1; i < argc; i++) app.args.push_back(argv[i]);
  app.register_type_data_home = sp::XdgDataHome();
  std::error_code ec;
  // The resolved executable path becomes the Exec line of the desktop entry that InitInstance
  // registers; when the link cannot be read, argv[0] stands in as given.
  app.program_path = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  if (ec) app.program_path = argv[0];
  mfc::SetAppTitle(sp::kAppTitle);

  mfc::CCommandLineInfo cmd;
  mfc::ParseCommandLine(app.args, &cmd);
  bool automation = cmd.m_bRunEmbedded || cmd.m_bRunAutomated;
  bool unregister = cmd.m_nShellCommand == mfc::CCommandLineInfo::AppUnregister;
  // Automation and /Unregister open no window, so only a normal start needs a display.
  if (!automation && !unregister && !have_display()) {
    std::fprintf(stderr,
                 "sectorpack: cannot open a window: no display is set.\n"
                 "Set DISPLAY to an X display (for example DISPLAY=:0), or run it under a\n"
                 "virtual X server: xvfb-run -a ./scripts/run sectorpack\n");
    return 1;
  }

  wnd::GtkBackend backend;
  mfc::SetBackend(&backend);
  int status;
  // On failure, only a NoWindow start prints the display message; an Unregistered start takes its
  // status from ExitInstance, and every other failure, such as ShellFailed, ends with 1.
  if (!app.InitInstance()) {
    if (app.HowStarted() == sp::CSectorpackApp::Start::NoWindow)
      std::fprintf(stderr, "sectorpack: cannot open the main window on display \"%s\"\n",
                   std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
    status = app.HowStarted() == sp::CSectorpackApp::Start::Unregistered ? app.ExitInstance() : 1;
  } else if (app.HowStarted() == sp::CSectorpackApp::Start::Automation) {
    // When both switches are given, /Embedding is the name the server's messages use.
    status = sp::RunAutomationServer(app, cmd.m_bRunEmbedded ? "/Embedding" : "/Automation");
  } else {
    status = app.Run();
  }
  // The global backend pointer is cleared before the local backend is destroyed, so it never
  // points at a dead object.
  mfc::SetBackend(nullptr);
  return status;
}
