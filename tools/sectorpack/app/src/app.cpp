/*
** Start-up and frames.
*/
#include "sectorpack/app.h"

#include <csignal>
#include <cstdio>

#include "sectorpack/desktop.h"

#include "mfc/app.h"
#include "sectorpack/dialogs.h"
#include "sectorpack/document.h"
#include "sectorpack/resources.h"
#include "sectorpack/view.h"

namespace sp {

CMainFrame::CMainFrame(mfc::CWinApp *app) : mfc::CMDIFrameWnd(app) {
  title = kAppTitle;
  menu_no_doc = MainMenus();
  menu_doc = DocumentMenus();
  accelerators = Accelerators();
  toolbar = ToolbarButtons();
  status_panes = StatusPanes();
  prompts = CommandPrompt;
}

int32_t CMainFrame::OnCreate() {
  if (toolbar.empty() || status_panes.size() != 4) return -1;
  return 0;
}

void CChildFrame::OnUpdateFrameTitle(bool add_to_title) {
  if (add_to_title && GetActiveDocument() && GetActiveView())
    SetCaption(GetActiveView()->GetWindowText());
  if (GetMDIFrame()) GetMDIFrame()->OnUpdateFrameTitle();
}

CSectorpackApp::CSectorpackApp() : mfc::CWinApp(kAppTitle) { registry_name = "TAVO SECTORPACK"; }

bool CSectorpackApp::InitInstance() {
  /* A file that would pass the file size limit (ulimit -f) fails its
  ** write with EFBIG, which the build reports and survives like a full
  ** disk; the signal the system sends first would end the program on
  ** the spot, window, unsaved list and all. */
  std::signal(SIGXFSZ, SIG_IGN);
  mfc::CCommandLineInfo cmd;
  mfc::ParseCommandLine(args, &cmd);

  SetRegistryKey("QORVAL");
  LoadStdProfileSettings(4);

  auto tpl = std::make_unique<mfc::CDocTemplate>(
      IDR_LISTTYPE, kDocString, [] { return std::make_unique<CSectorpackDoc>(); },
      [] { return std::make_unique<CSectorpackView>(); });
  tpl->SetFrameFactory([](mfc::CMDIFrameWnd *main, std::shared_ptr<mfc::CDocument> doc,
                          std::unique_ptr<mfc::CView> view) {
    return std::make_unique<CChildFrame>(main, std::move(doc), std::move(view));
  });
  AddDocTemplate(std::move(tpl));

  if (cmd.m_bRunEmbedded || cmd.m_bRunAutomated) {
    start_ = Start::Automation;
    return true;
  }
  if (cmd.m_nShellCommand == mfc::CCommandLineInfo::AppUnregister) {
    ProcessShellCommand(cmd);
    start_ = Start::Unregistered;
    return false;
  }

  auto frame = std::make_unique<CMainFrame>(this);
  if (!frame->Create(mfc::GetBackend())) {
    start_ = Start::NoWindow;
    return false;
  }
  SetMainFrame(std::move(frame));
  /* The registry entries of a normal start: the list file type on the
  ** desktop.  A failure is told and start-up goes on. */
  std::string error;
  if (!register_type_data_home.empty() &&
      !RegisterDocumentType(*GetDocTemplate(), program_path, register_type_data_home, &error))
    std::fprintf(stderr, "sectorpack: cannot register the list file type: %s\n", error.c_str());
  else if (!error.empty())
    std::fprintf(stderr, "sectorpack: %s\n", error.c_str());
  if (!ProcessShellCommand(cmd)) {
    start_ = Start::ShellFailed;
    return false;
  }
  m_pMainWnd->ShowWindow();
  start_ = Start::Window;
  return true;
}

bool CSectorpackApp::Unregister(std::string *message) {
  std::vector<std::string> removed;
  std::string error;
  bool ok = register_type_data_home.empty() ||
            UnregisterDocumentType(*GetDocTemplate(), register_type_data_home, &removed, &error);
  if (!ok) {
    *message = "sectorpack: cannot unregister the list file type: " + error;
    return false;
  }
  if (removed.empty()) {
    *message = "sectorpack: the list file type was not registered";
    if (!register_type_data_home.empty()) *message += " under " + register_type_data_home;
    return true;
  }
  *message = "sectorpack: the list file type is no longer registered; removed";
  for (const std::string &f : removed) *message += "\n  " + f;
  return true;
}

void CSectorpackApp::OnAppAbout() {
  CAboutDlg dlg;
  dlg.DoModal();
}

}  // namespace sp
