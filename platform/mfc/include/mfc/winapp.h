/*
** The application object, its document template, the multiple-document
** frame with its child frames, and command-line parsing.
**
** The main frame's menus, accelerators, toolbar and status-bar panes are
** data tables handed to it; it swaps the menu set with no document open
** for the document's set as the framework does.  Each child frame shows
** one document through one view.  Commands route: the active view, its
** document, its child frame, the main frame, the application.
*/
#ifndef MFC_WINAPP_H
#define MFC_WINAPP_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mfc/cmdtarget.h"
#include "mfc/docview.h"
#include "mfc/profile.h"
#include "window/backend.h"

namespace mfc {

class CWinApp;

/* The shell command of a command line. */
struct CCommandLineInfo {
  enum Shell { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppUnregister, FileNothing };
  Shell m_nShellCommand = FileNew;
  std::string m_strFileName;
  std::string m_strPrinterName;
  bool m_bRunEmbedded = false;  /* /Embedding */
  bool m_bRunAutomated = false; /* /Automation */
  /* Arguments that looked like switches but are none (kept as files when
  ** they name one: "/home/x.LST" is a path on this host). */
  std::vector<std::string> unknown;
};

/* The framework's parser: "/" or "-" switches (case-insensitive) p, pt,
** dde, Embedding, Automation, Unregister, Unregserver; the first other
** argument is the file to open.  An argument that starts with '/' but is
** no known switch is taken as a path. */
void ParseCommandLine(const std::vector<std::string> &args, CCommandLineInfo *info);

/* Key codes and modifier bits of accelerator tables: the window layer's
** own, which the frame hands the table to unchanged. */
enum : uint32_t { FVIRTKEY = 1, FSHIFT = wnd::kAccelShift, FCONTROL = wnd::kAccelCtrl, FALT = wnd::kAccelAlt };
enum : uint32_t {
  VK_BACK = wnd::kVkBack, VK_INSERT = wnd::kVkInsert, VK_DELETE = wnd::kVkDelete, VK_F1 = wnd::kVkF1,
  VK_F6 = wnd::kVkF1 + 5,
};
struct AccelEntry {
  uint32_t flags; /* FVIRTKEY | FSHIFT | FCONTROL | FALT */
  uint32_t key;   /* a letter ('N') or a VK_ code */
  uint32_t id;
};

/* One toolbar button (id 0 is a separator), as the backend shows it. */
using ToolbarButton = wnd::ToolItem;

class CMDIFrameWnd;
class CMDIChildWnd;

/* The document type: its strings and how to make its parts. */
class CDocTemplate {
 public:
  using DocFactory = std::function<std::unique_ptr<CDocument>()>;
  using ViewFactory = std::function<std::unique_ptr<CView>()>;
  enum DocStringIndex { windowTitle = 0, docName, fileNewName, filterName, filterExt,
                        regFileTypeId, regFileTypeName };

  CDocTemplate(int32_t resource_id, std::string doc_string, DocFactory doc, ViewFactory view);
  int32_t ResourceId() const { return resource_id_; }
  /* Field number index of the "\n"-separated type string. */
  std::string GetDocString(DocStringIndex index) const;
  std::unique_ptr<CDocument> MakeDocument() const { return make_doc_(); }
  std::unique_ptr<CView> MakeView() const { return make_view_(); }
  /* A child frame with a new view of doc (a new document, or another
  ** window on an open one). */
  using FrameFactory = std::function<std::unique_ptr<CMDIChildWnd>(
      CMDIFrameWnd *, std::shared_ptr<CDocument>, std::unique_ptr<CView>)>;
  void SetFrameFactory(FrameFactory f) { make_frame_ = std::move(f); }
  std::unique_ptr<CMDIChildWnd> MakeFrame(CMDIFrameWnd *main, std::shared_ptr<CDocument> doc) const;

 private:
  int32_t resource_id_;
  std::string doc_string_;
  DocFactory make_doc_;
  ViewFactory make_view_;
  FrameFactory make_frame_;
};

class CMDIFrameWnd;

/* A child window: one view of a document (which its views share). */
class CMDIChildWnd : public CCmdTarget {
 public:
  CMDIChildWnd(CMDIFrameWnd *main, std::shared_ptr<CDocument> doc, std::unique_ptr<CView> view);
  ~CMDIChildWnd() override;
  CDocument *GetActiveDocument() const { return doc_.get(); }
  const std::shared_ptr<CDocument> &SharedDocument() const { return doc_; }
  CView *GetActiveView() const { return view_.get(); }
  CMDIFrameWnd *GetMDIFrame() const { return main_; }
  /* The caption: the base caption, then ":n" when the document has
  ** several windows (n = WindowNumber()). */
  std::string Caption() const;
  void SetCaption(const std::string &c);
  void SetWindowNumber(int32_t n);
  int32_t WindowNumber() const { return window_number_; }
  /* The caption from the document, then the main frame's title. */
  virtual void OnUpdateFrameTitle(bool add_to_title);

  /* The backend's id of this window and its rectangle in the frame's
  ** client area. */
  uint32_t Id() const { return id_; }
  const wnd::Rect &Rect() const { return rect_; }
  void MoveWindow(const wnd::Rect &r);

 private:
  friend class CMDIFrameWnd;
  CMDIFrameWnd *main_;
  std::shared_ptr<CDocument> doc_;
  std::unique_ptr<CView> view_;
  std::string caption_;
  int32_t window_number_ = 0;
  uint32_t id_ = 0;
  wnd::Rect rect_;
};

class CMDIFrameWnd : public CCmdTarget {
 public:
  explicit CMDIFrameWnd(CWinApp *app) : app_(app) {}
  ~CMDIFrameWnd() override;

  /* Tables; set before Create. */
  std::vector<wnd::Menu> menu_no_doc, menu_doc;
  std::vector<AccelEntry> accelerators;
  std::vector<ToolbarButton> toolbar;
  std::vector<std::string> status_panes;
  std::string title;
  /* The status-line prompt of the program's own commands ("" for none);
  ** the framework's commands have their standard prompts. */
  wnd::CommandPrompts prompts;
  /* The prompt shown while id's menu item or toolbar button is
  ** highlighted: the program's, else the standard one. */
  std::string PromptFor(uint32_t id) const;

  /* Makes the window (OnCreate decides about the bars); false when the
  ** backend has no frame windows or OnCreate fails. */
  bool Create(wnd::Backend *backend);
  virtual int32_t OnCreate() { return 0; }
  bool IsWindow() const { return created_; }
  void ShowWindow() { shown_ = true; }
  bool IsShown() const { return shown_; }

  /* Child frames, kept in the order they were opened; the active one is
  ** in front.  A new child opens at the next cascade position and
  ** becomes active. */
  CMDIChildWnd *AddChild(std::unique_ptr<CMDIChildWnd> child);
  void CloseChild(CMDIChildWnd *child);
  CMDIChildWnd *MDIGetActive() const { return active_; }
  void MDIActivate(CMDIChildWnd *child);
  /* Closes a child window as its close box does: the last window of a
  ** modified document asks to save first; false when that was cancelled. */
  bool CloseChildWindow(CMDIChildWnd *child);
  CMDIChildWnd *ChildById(uint32_t id) const;
  const std::vector<std::unique_ptr<CMDIChildWnd>> &Children() const { return children_; }
  /* New Window: another child on the active document. */
  CMDIChildWnd *OnWindowNew();
  /* Window arrangement in the client area: cascade (each window one
  ** caption step right of and below the previous one, the active one in
  ** front), tile (a grid, rows of equal height), and Arrange Icons, which
  ** lines up minimized windows and so leaves open ones where they are. */
  void MDICascade();
  void MDITile();
  void MDIIconArrange() {}
  /* The frame's client size as the backend has it. */
  wnd::Size ClientSize() const;
  /* The step between cascaded windows. */
  static constexpr int32_t kCascadeStep = 24;

  /* The bars: shown at creation, toggled by their View commands. */
  bool ToolbarShown() const { return toolbar_shown_; }
  bool StatusBarShown() const { return status_shown_; }
  /* Updates the indicator panes from the keyboard's lock keys. */
  void UpdateIndicators();
  /* The client area changed size: the windows follow. */
  void OnClientResize();

  /* The menus on show (no document: menu_no_doc), the recent files
  ** expanded in place of their item, and the Window menu ending with the
  ** first nine windows and, when there are more, More Windows. */
  std::vector<wnd::Menu> CurrentMenus() const;
  void UpdateMenus();
  /* More Windows: a list of every window to bring one to the front. */
  void OnMoreWindows();
  /* The title, then " - " and the active document's title ("Sectorpack -
  ** ALPHA.LST"); the title alone while no document is open. */
  void OnUpdateFrameTitle();
  const std::string &ShownTitle() const { return shown_title_; }

  /* Routing. */
  bool RouteCommand(uint32_t id, CCmdUI *ui);
  /* Runs id when it is enabled; false when disabled or unhandled. */
  bool SendCommand(uint32_t id);
  /* The enabled and checked state of id through the route. */
  CCmdUI QueryCommand(uint32_t id);
  /* The command of a key with modifiers, or 0. */
  uint32_t TranslateAccelerator(uint32_t flags, uint32_t key) const;

  /* One frame event: commands, mouse, drops and scrolling go to the
  ** active view; Close asks to save and ends the program. */
  void HandleEvent(const wnd::FrameEvent &e);

  bool OnCmdMsg(uint32_t id, CCmdUI *ui) override;
  CWinApp *App() const { return app_; }
  wnd::Backend *Backend() const { return backend_; }

 private:
  CWinApp *app_;
  wnd::Backend *backend_ = nullptr;
  bool created_ = false;
  bool shown_ = false;
  std::vector<std::unique_ptr<CMDIChildWnd>> children_;
  CMDIChildWnd *active_ = nullptr;
  uint32_t next_child_id_ = 1;
  std::string shown_title_;
  bool toolbar_shown_ = true, status_shown_ = true;
  std::vector<std::string> shown_panes_;
  wnd::Size laid_out_for_;
};

/* The Window menu's list of open windows: ids from this one on, nine of
** them, then More Windows. */
constexpr uint32_t AFX_IDM_FIRST_MDICHILD = 0xFF00;
constexpr uint32_t kMaxWindowItems = 9;
constexpr uint32_t ID_WINDOW_MORE = AFX_IDM_FIRST_MDICHILD + kMaxWindowItems;
/* The dialog of More Windows and its list of the windows' captions. */
constexpr int32_t IDD_WINDOW_LIST = 30722;
constexpr int32_t IDC_WINDOW_LIST = 100;

/* The standard prompt of a framework command ("" for others). */
std::string StandardPrompt(uint32_t id);

/* A menu item's text for a name shown as it is: '&' doubled, so that it
** marks no mnemonic. */
std::string MenuLiteral(const std::string &text);

/* path shortened to at most max_len characters for a menu: its root, then
** "...", then as many of its last components as fit; the name alone when
** even that is too long (a name is never cut). */
std::string AbbreviatePath(const std::string &path, size_t max_len);

/* The four most recently used files, kept in the profile's section
** "Recent File List" as File1 .. File4.  The menu shows each with its
** path shortened to kDisplayLength characters; the whole path opens. */
class CRecentFileList {
 public:
  static constexpr size_t kDisplayLength = 30;
  explicit CRecentFileList(int32_t size = 4) : size_(size) {}
  /* The menu item's text of entry index: "&<n> " and the shortened path. */
  std::string MenuText(size_t index) const;
  void Load(Profile &p);
  void Save(Profile &p) const;
  void Add(const std::string &path);
  void Remove(size_t index);
  const std::vector<std::string> &Files() const { return files_; }
  int32_t Size() const { return size_; }

 private:
  int32_t size_;
  std::vector<std::string> files_;
};

class CWinApp : public CCmdTarget {
 public:
  explicit CWinApp(std::string app_name);
  ~CWinApp() override;

  virtual bool InitInstance() { return true; }
  virtual int32_t ExitInstance() { return exit_status_; }

  /* The profile: SetRegistryKey keeps the settings in the INI file of
  ** company and program; a profile set with mfc::SetProfile first (tests)
  ** stays. */
  void SetRegistryKey(const std::string &company);
  void LoadStdProfileSettings(int32_t mru_size = 4);
  Profile &GetProfile();

  void AddDocTemplate(std::unique_ptr<CDocTemplate> t) { template_ = std::move(t); }
  CDocTemplate *GetDocTemplate() const { return template_.get(); }

  /* Shell commands.  AppUnregister calls Unregister, prints its message
  ** (on the standard error when it failed), leaves the exit status 0, or
  ** 1 after a failure, and answers false: the program has nothing more
  ** to do. */
  bool ProcessShellCommand(const CCommandLineInfo &info);
  CDocument *OpenDocumentFile(const std::string &path);
  CDocument *OnFileNew();
  void OnFileOpen();
  /* Asks every document to save; false when the user cancels. */
  bool SaveAllModified();
  /* Print Setup: the backend's page setup dialog. */
  void OnFilePrintSetup();
  /* The help commands: this program has no help content, so the
  ** framework's failure message is shown. */
  void WinHelp();
  /* /Unregister (ProcessShellCommand): removes what a normal start
  ** registers for the program; *message tells what was removed, or why
  ** it could not be (false).  By default there is nothing to remove. */
  virtual bool Unregister(std::string *message);

  /* The message loop: frame events until a Quit; answers its status. */
  int32_t Run();
  /* Handles the pending events; false once a Quit was seen. */
  bool PumpMessages();
  void Quit(int32_t status);

  bool OnCmdMsg(uint32_t id, CCmdUI *ui) override;
  virtual void OnAppAbout() {}

  /* The main frame; the application owns it. */
  void SetMainFrame(std::unique_ptr<CMDIFrameWnd> frame);
  CMDIFrameWnd *m_pMainWnd = nullptr;
  const std::string &AppName() const { return app_name_; }
  CRecentFileList &RecentFiles() { return mru_; }
  /* Puts path (made absolute) first in the recent-file list, saves the
  ** list in the profile and shows it in the File menu. */
  void AddToRecentFileList(const std::string &path);
  std::vector<std::string> args;
  /* The program's name under the company key (the INI file's name). */
  std::string registry_name;

 protected:
  std::string app_name_;
  std::unique_ptr<CDocTemplate> template_;
  std::unique_ptr<CMDIFrameWnd> main_frame_;
  std::unique_ptr<Profile> own_profile_;
  CRecentFileList mru_;
  int32_t exit_status_ = 0;
  bool quit_ = false;
  uint32_t untitled_ = 0;
};

}  // namespace mfc

#endif
