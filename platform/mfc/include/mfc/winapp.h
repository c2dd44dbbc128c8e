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

/* Key codes and modifier bits of accelerator tables. */
enum : uint32_t { FVIRTKEY = 1, FSHIFT = 4, FCONTROL = 8, FALT = 16 };
enum : uint32_t {
  VK_BACK = 0x08, VK_INSERT = 0x2D, VK_DELETE = 0x2E, VK_F1 = 0x70, VK_F6 = 0x75,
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
  /* The child frame for a new document and its view. */
  using FrameFactory = std::function<std::unique_ptr<CMDIChildWnd>(
      CMDIFrameWnd *, std::unique_ptr<CDocument>, std::unique_ptr<CView>)>;
  void SetFrameFactory(FrameFactory f) { make_frame_ = std::move(f); }
  std::unique_ptr<CMDIChildWnd> MakeFrame(CMDIFrameWnd *main, std::unique_ptr<CDocument> doc) const;

 private:
  int32_t resource_id_;
  std::string doc_string_;
  DocFactory make_doc_;
  ViewFactory make_view_;
  FrameFactory make_frame_;
};

class CMDIFrameWnd;

class CMDIChildWnd : public CCmdTarget {
 public:
  CMDIChildWnd(CMDIFrameWnd *main, std::unique_ptr<CDocument> doc, std::unique_ptr<CView> view);
  ~CMDIChildWnd() override;
  CDocument *GetActiveDocument() const { return doc_.get(); }
  CView *GetActiveView() const { return view_.get(); }
  CMDIFrameWnd *GetMDIFrame() const { return main_; }
  const std::string &Caption() const { return caption_; }
  void SetCaption(const std::string &c) { caption_ = c; }
  /* The caption from the document, then the main frame's title. */
  virtual void OnUpdateFrameTitle(bool add_to_title);

 private:
  CMDIFrameWnd *main_;
  std::unique_ptr<CDocument> doc_;
  std::unique_ptr<CView> view_;
  std::string caption_;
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
  /* The status-line prompt of a command ("" for none). */
  wnd::CommandPrompts prompts;

  /* Makes the window (OnCreate decides about the bars); false when the
  ** backend has no frame windows or OnCreate fails. */
  bool Create(wnd::Backend *backend);
  virtual int32_t OnCreate() { return 0; }
  bool IsWindow() const { return created_; }
  void ShowWindow() { shown_ = true; }
  bool IsShown() const { return shown_; }

  /* Child frames. */
  CMDIChildWnd *AddChild(std::unique_ptr<CMDIChildWnd> child);
  void CloseChild(CMDIChildWnd *child);
  CMDIChildWnd *MDIGetActive() const;
  const std::vector<std::unique_ptr<CMDIChildWnd>> &Children() const { return children_; }

  /* The menus on show (no document: menu_no_doc), the recent files
  ** expanded in place of their item. */
  std::vector<wnd::Menu> CurrentMenus() const;
  void UpdateMenus();
  /* "Sectorpack" or "Sectorpack - <child caption>". */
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
  std::string shown_title_;
};

/* The four most recently used files, kept in the profile's section
** "Recent File List" as File1 .. File4. */
class CRecentFileList {
 public:
  explicit CRecentFileList(int32_t size = 4) : size_(size) {}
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

  /* Shell commands. */
  bool ProcessShellCommand(const CCommandLineInfo &info);
  CDocument *OpenDocumentFile(const std::string &path);
  CDocument *OnFileNew();
  void OnFileOpen();
  /* Asks every document to save; false when the user cancels. */
  bool SaveAllModified();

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
