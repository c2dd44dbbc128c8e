/*
** The Sectorpack application: start-up, the main frame with its menus,
** toolbar and status bar, the child frame captioned by its view, and the
** About box.
**
** /Unregister removes what a normal start registers on the desktop, says
** so and ends: InitInstance fails with the exit status 0 (1 when the
** removal failed) and opens no window, so that it needs no display.
**
** An automation start (/Embedding or /Automation) opens no window:
** InitInstance stops before the main frame, and the program runs its
** automation server on the session bus (main/automation.h).  The command
** line is looked at before any window is made, so that such a start also
** works without a display.
*/
#ifndef SECTORPACK_APP_H
#define SECTORPACK_APP_H

#include <memory>
#include <string>

#include "mfc/winapp.h"

namespace sp {

class CMainFrame : public mfc::CMDIFrameWnd {
 public:
  explicit CMainFrame(mfc::CWinApp *app);
  /* Toolbar and status bar; -1 when either is missing. */
  int32_t OnCreate() override;
};

class CChildFrame : public mfc::CMDIChildWnd {
 public:
  using mfc::CMDIChildWnd::CMDIChildWnd;
  /* The caption is the active view's window text. */
  void OnUpdateFrameTitle(bool add_to_title) override;
};

class CSectorpackApp : public mfc::CWinApp {
 public:
  CSectorpackApp();
  bool InitInstance() override;
  void OnAppAbout() override;
  /* Removes the desktop entry and the MIME type of the list files from
  ** register_type_data_home. */
  bool Unregister(std::string *message) override;

  /* How the last InitInstance ended. */
  enum class Start { NotRun, Window, Automation, NoWindow, ShellFailed, Unregistered };
  Start HowStarted() const { return start_; }

  /* Where a normal start registers the list file type (desktop.h) and
  ** the program the desktop entry starts; no registration when empty
  ** (and nothing for /Unregister to remove). */
  std::string register_type_data_home;
  std::string program_path;

 private:
  Start start_ = Start::NotRun;
};

}  // namespace sp

#endif
