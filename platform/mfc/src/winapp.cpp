/*
** Application object, document template, frames and the command line.
*/
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>

#include "mfc/app.h"
#include "mfc/commondlg.h"
#include "mfc/dialog.h"
#include "mfc/hostpath.h"
#include "mfc/winapp.h"

namespace mfc {

namespace winapp {
namespace {

std::string Lower(std::string s) {
  // Each byte passes through unsigned char, so bytes above 127 are valid tolower arguments. Only
  // ASCII letters change.
  for (char &c : s) c = (char)std::tolower((unsigned char)c);
  return s;
}

}  // namespace
}  // namespace winapp

// Flags start with '/' or '-' and compare without case, so "/P" and "-p" both mean print. An
// unknown '-' flag goes into unknown. An unknown '/' argument falls through as a name, so an
// absolute POSIX path can be the file. The first name turns the default FileNew into FileOpen.
void ParseCommandLine(const std::vector<std::string> &args, CCommandLineInfo *info) {
  bool next_is_printer = false;
  for (const std::string &a : args) {
    bool flag = !a.empty() && (a[0] == '/' || a[0] == '-');
    std::string f = flag ? winapp::Lower(a.substr(1)) : std::string();
    if (flag && f == "embedding") {
      info->m_bRunEmbedded = true;
    } else if (flag && f == "automation") {
      info->m_bRunAutomated = true;
    } else if (flag && f == "p") {
      info->m_nShellCommand = CCommandLineInfo::FilePrint;
    } else if (flag && f == "pt") {
      info->m_nShellCommand = CCommandLineInfo::FilePrintTo;
      next_is_printer = true;
    } else if (flag && f == "dde") {
      info->m_nShellCommand = CCommandLineInfo::FileDDE;
    } else if (flag && (f == "unregister" || f == "unregserver")) {
      info->m_nShellCommand = CCommandLineInfo::AppUnregister;
    } else if (flag && a[0] == '-') {
      info->unknown.push_back(a);
    } else if (next_is_printer && info->m_strFileName.size()) {
      info->m_strPrinterName = a;
      next_is_printer = false;
    } else if (info->m_strFileName.empty()) {
      info->m_strFileName = a;
      if (info->m_nShellCommand == CCommandLineInfo::FileNew)
        info->m_nShellCommand = CCommandLineInfo::FileOpen;
    }
  }
  // Running embedded or automated opens no empty document by default. A file or print command that
  // was given explicitly stays.
  if (info->m_bRunEmbedded || info->m_bRunAutomated) {
    if (info->m_nShellCommand == CCommandLineInfo::FileNew)
      info->m_nShellCommand = CCommandLineInfo::FileNothing;
  }
}

CDocTemplate::CDocTemplate(int32_t resource_id, std::string doc_string, DocFactory doc,
                           ViewFactory view)
    : resource_id_(resource_id), doc_string_(std::move(doc_string)), make_doc_(std::move(doc)),
      make_view_(std::move(view)) {}

// The doc string is fields separated by '\n', and index picks a field by position. With "A\nB\nC",
// field 1 is "B", and an index past the last field gives "".
std::string CDocTemplate::GetDocString(DocStringIndex index) const {
  size_t from = 0;
  for (int i = 0; i < (int)index; i++) {
    from = doc_string_.find('\n', from);
    if (from == std::string::npos) return std::string();
    from++;
  }
  size_t end = doc_string_.find('\n', from);
  return doc_string_.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

std::unique_ptr<CMDIChildWnd> CDocTemplate::MakeFrame(CMDIFrameWnd *main,
                                                    std::shared_ptr<CDocument> doc) const {
  // A custom frame factory, when one is set, receives the new view. Each call makes a fresh view,
  // so every window on a document has a view of its own.
  if (make_frame_) return make_frame_(main, std::move(doc), make_view_());
  return std::make_unique<CMDIChildWnd>(main, std::move(doc), make_view_());
}

CMDIChildWnd::CMDIChildWnd(CMDIFrameWnd *main, std::shared_ptr<CDocument> doc,
                           std::unique_ptr<CView> view)
    : main_(main), doc_(std::move(doc)), view_(std::move(view)) {
  // The view joins its document's list here, before the frame has an id. Its number and caption
  // reach the backend later, through AddChild.
  if (view_) view_->Attach(doc_.get(), this);
}

/* The view goes first: it leaves its document's list of views. */
CMDIChildWnd::~CMDIChildWnd() { view_.reset(); }

std::string CMDIChildWnd::Caption() const {
  // A number of 0 or less shows the plain caption, and 2 gives "Name:2".
  return window_number_ > 0 ? caption_ + ":" + std::to_string(window_number_) : caption_;
}

/* The caption shows on the window and in the Window menu's list. */
void CMDIChildWnd::SetCaption(const std::string &c) {
  caption_ = c;
  // Before AddChild assigns an id, only the text is stored. AddChild's CreateChild then passes it
  // to the backend.
  if (!main_ || !id_) return;
  if (main_->Backend()) main_->Backend()->SetChildCaption(id_, Caption());
  main_->UpdateMenus();
}

void CMDIChildWnd::SetWindowNumber(int32_t n) {
  window_number_ = n;
  // Reapplies the same caption, so the renumbered text reaches the window and the Window menu.
  SetCaption(caption_);
}

void CMDIChildWnd::OnUpdateFrameTitle(bool add_to_title) {
  // Passing true copies the document's title into the caption. False only refreshes the main
  // frame's title.
  if (add_to_title && doc_) SetCaption(doc_->GetTitle());
  if (main_) main_->OnUpdateFrameTitle();
}

void CMDIChildWnd::MoveWindow(const wnd::Rect &r) {
  rect_ = r;
  wnd::Backend *b = main_ ? main_->Backend() : nullptr;
  if (b && id_) b->SetChildRect(id_, r);
  if (view_) {
    // The view gets the backend's client size when there is a backend, otherwise the rectangle's
    // own width and height.
    wnd::Size s = b ? b->ChildClientSize(id_) : wnd::Size{r.right - r.left, r.bottom - r.top};
    view_->OnSize(s.cx, s.cy);
  }
}

CMDIFrameWnd::~CMDIFrameWnd() {
  // active_ is cleared first, so it never points at a child while the children are being
  // destroyed.
  active_ = nullptr;
  children_.clear();
}

// The order matters. The backend window is made first, then OnCreate may refuse with -1, and only
// after both are the menu and prompt callbacks, which capture this, installed. laid_out_for_ is
// the size that later resizes scale from.
bool CMDIFrameWnd::Create(wnd::Backend *backend) {
  backend_ = backend;
  if (!backend) return false;
  wnd::FrameSpec spec;
  spec.title = title;
  spec.menus = CurrentMenus();
  spec.toolbar = toolbar;
  spec.status_panes = status_panes;
  for (const AccelEntry &a : accelerators)
    spec.accelerators.push_back({a.flags & (FSHIFT | FCONTROL | FALT), a.key, a.id});
  if (!backend->CreateFrameWindow(spec)) return false;
  created_ = true;
  if (OnCreate() == -1) {
    created_ = false;
    return false;
  }
  backend->SetMenuUpdater([this](uint32_t id, bool *enabled, bool *checked) {
    CCmdUI ui = QueryCommand(id);
    *enabled = ui.enabled;
    *checked = ui.checked;
  });
  backend->SetCommandPrompts([this](uint32_t id) { return PromptFor(id); });
  laid_out_for_ = backend->ClientSize();
  OnUpdateFrameTitle();
  UpdateIndicators();
  return true;
}

wnd::Size CMDIFrameWnd::ClientSize() const {
  return backend_ ? backend_->ClientSize() : wnd::Size{640, 480};
}

/* A new window opens at the next cascade position, reaching to the
** client area's bottom right corner: the first one fills the area. */
CMDIChildWnd *CMDIFrameWnd::AddChild(std::unique_ptr<CMDIChildWnd> child) {
  CMDIChildWnd *c = child.get();
  // Ids only grow within one frame, so a closed window's id is never reused.
  c->id_ = next_child_id_++;
  children_.push_back(std::move(child));
  wnd::Size cs = ClientSize();
  // Positions cycle through 8 cascade offsets, capped at half the smaller client side. The tenth
  // window has k = 1, and in an 800 by 600 client its offset is the smaller of kCascadeStep and
  // 300.
  int32_t k = (int32_t)((children_.size() - 1) % 8);
  int32_t off = std::min(k * kCascadeStep, std::max(0, std::min(cs.cx, cs.cy) / 2));
  // Backend calls wait until Create has succeeded. Before that, the child exists only in
  // children_.
  if (backend_ && created_) backend_->CreateChild(c->id_, c->Caption());
  c->rect_ = {off, off, cs.cx, cs.cy};
  if (backend_ && created_) backend_->SetChildRect(c->id_, c->rect_);
  // A second window on a document turns on the numbering of both.
  if (c->doc_) c->doc_->UpdateFrameCounts();
  MDIActivate(c);
  return c;
}

CMDIChildWnd *CMDIFrameWnd::ChildById(uint32_t id) const {
  for (const auto &c : children_)
    if (c->id_ == id) return c.get();
  return nullptr;
}

void CMDIFrameWnd::MDIActivate(CMDIChildWnd *child) {
  if (!child) return;
  active_ = child;
  if (backend_ && created_) backend_->ActivateChild(child->id_);
  UpdateMenus();
  OnUpdateFrameTitle();
  if (child->GetActiveView()) child->GetActiveView()->Invalidate();
}

void CMDIFrameWnd::CloseChild(CMDIChildWnd *child) {
  auto it = std::find_if(children_.begin(), children_.end(),
                         [child](const auto &c) { return c.get() == child; });
  if (it == children_.end()) return;
  // The child leaves children_ before it is destroyed. The document is held by its own shared_ptr,
  // so it outlives the frame long enough to renumber the other windows.
  std::unique_ptr<CMDIChildWnd> gone = std::move(*it);
  children_.erase(it);
  if (backend_ && created_) backend_->DestroyChild(gone->id_);
  /* The active window is never one that is gone: renumbering the
  ** document's other windows updates the frame's title from it. */
  bool was_active = active_ == child;
  // The most recently opened remaining window becomes active.
  if (was_active) active_ = children_.empty() ? nullptr : children_.back().get();
  std::shared_ptr<CDocument> doc = gone->doc_;
  // Destroying the frame destroys its view first, which leaves the document's list, so the
  // renumbering sees only the remaining views.
  gone.reset();
  if (doc) doc->UpdateFrameCounts();
  if (was_active && active_) {
    MDIActivate(active_);
    return;
  }
  UpdateMenus();
  OnUpdateFrameTitle();
  if (!active_ && backend_ && created_) {
    // With no window left, the client area is cleared with an empty list and its scroll bar is
    // reset.
    backend_->Present({});
    backend_->SetVScroll(0, 0, 0);
  }
}

bool CMDIFrameWnd::CloseChildWindow(CMDIChildWnd *child) {
  CDocument *doc = child ? child->GetActiveDocument() : nullptr;
  if (!child) return false;
  // Only the last window on a document asks to save. Cancelling keeps the window open and returns
  // false.
  if (doc && doc->Views().size() <= 1 && !doc->SaveModified()) return false;
  CloseChild(child);
  return true;
}

CMDIChildWnd *CMDIFrameWnd::OnWindowNew() {
  CMDIChildWnd *a = MDIGetActive();
  CDocTemplate *t = app_ ? app_->GetDocTemplate() : nullptr;
  // The new frame shares the active window's document, and AddChild's renumbering numbers both
  // windows. An empty title leaves the caption of the window it came from.
  if (!a || !t || !a->doc_) return nullptr;
  std::string base = a->caption_;
  CMDIChildWnd *c = AddChild(t->MakeFrame(this, a->doc_));
  c->GetActiveView()->OnInitialUpdate();
  c->OnUpdateFrameTitle(true);
  if (c->caption_.empty()) c->SetCaption(base);
  return c;
}

/* Cascade in opening order, so that the active window ends in front as
** it was. */
void CMDIFrameWnd::MDICascade() {
  if (children_.empty()) return;
  wnd::Size cs = ClientSize();
  int32_t n = (int32_t)children_.size();
  // The step shrinks so that n windows fit within half the smaller side, and width and height
  // never fall below half the client. In 800 by 600 with n = 4, the step is the smaller of
  // kCascadeStep and 75.
  int32_t step = std::min(kCascadeStep, std::max(0, std::min(cs.cx, cs.cy) / (2 * n)));
  int32_t w = std::max(cs.cx - (n - 1) * step, cs.cx / 2);
  int32_t h = std::max(cs.cy - (n - 1) * step, cs.cy / 2);
  for (int32_t k = 0; k < n; k++)
    children_[(size_t)k]->MoveWindow({k * step, k * step, k * step + w, k * step + h});
  // Reactivating brings the active window back in front and redraws it.
  MDIActivate(active_);
}

/* Up to three windows are stacked one above another, full width; more
** go into a grid of ceil(sqrt(n)) columns. */
void CMDIFrameWnd::MDITile() {
  if (children_.empty()) return;
  wnd::Size cs = ClientSize();
  int32_t n = (int32_t)children_.size();
  int32_t cols = 1;
  // With n = 5, cols is 3 and rows is 2. The first row holds three windows a third wide each, and
  // the last row holds two windows half wide each. With n = 3 there is one column of three.
  if (n > 3)
    while (cols * cols < n) cols++;
  int32_t rows = (n + cols - 1) / cols;
  for (int32_t k = 0; k < n; k++) {
    int32_t r = k / cols, c = k % cols;
    /* The last row's windows share the full width. */
    int32_t in_row = r == rows - 1 ? n - r * cols : cols;
    // Edges come from integer products, so neighbours share an edge and the last window reaches
    // the client's full size exactly.
    int32_t x0 = cs.cx * c / in_row, x1 = cs.cx * (c + 1) / in_row;
    int32_t y0 = cs.cy * r / rows, y1 = cs.cy * (r + 1) / rows;
    children_[(size_t)k]->MoveWindow({x0, y0, x1, y1});
  }
  MDIActivate(active_);
}

void CMDIFrameWnd::UpdateIndicators() {
  // Pane 0 is always blank. CAP, NUM and SCRL show only while their lock is on, and other panes
  // keep their text. The backend is called only when the result differs from what was last shown.
  if (!backend_ || !created_ || status_panes.empty()) return;
  uint32_t locks = backend_->KeyLocks();
  std::vector<std::string> panes = status_panes;
  for (size_t i = 1; i < panes.size(); i++) {
    uint32_t bit = panes[i] == "CAP" ? (uint32_t)wnd::kCapsLock : panes[i] == "NUM" ? (uint32_t)wnd::kNumLock
                   : panes[i] == "SCRL" ? (uint32_t)wnd::kScrollLock : 0u;
    if (bit && !(locks & bit)) panes[i].clear();
  }
  panes[0].clear();
  if (panes == shown_panes_) return;
  shown_panes_ = panes;
  backend_->SetStatusPanes(panes);
}

std::vector<wnd::Menu> CMDIFrameWnd::CurrentMenus() const {
  // Which menu set is used depends on whether any window is open. The ID_FILE_MRU_FILE1 item
  // stands in for the recent files: it expands to one item per file, or stays as "Recent File"
  // when there are none.
  std::vector<wnd::Menu> menus = children_.empty() ? menu_no_doc : menu_doc;
  const std::vector<std::string> *mru = app_ ? &app_->RecentFiles().Files() : nullptr;
  for (wnd::Menu &m : menus) {
    for (size_t i = 0; i < m.items.size(); i++) {
      if (m.items[i].id != ID_FILE_MRU_FILE1) continue;
      if (!mru || mru->empty()) {
        m.items[i].text = "Recent File";
        continue;
      }
      std::vector<wnd::MenuItem> files;
      for (size_t k = 0; k < mru->size(); k++)
        files.push_back({app_->RecentFiles().MenuText(k), ID_FILE_MRU_FILE1 + (uint32_t)k});
      m.items.erase(m.items.begin() + (long)i);
      m.items.insert(m.items.begin() + (long)i, files.begin(), files.end());
      // The index skips the inserted items, so they are not tested again. With 3 files it moves 2
      // past the placeholder, and the loop's increment reaches the next original item.
      i += files.size() - 1;
    }
    /* The Window menu ends with the open windows. */
    if (m.title == "&Window" && !children_.empty()) {
      // An empty item comes first, then up to kMaxWindowItems numbered windows with literal
      // ampersands. "More Windows..." is added only when more windows are open than that.
      m.items.push_back({"", 0});
      for (size_t k = 0; k < children_.size() && k < kMaxWindowItems; k++)
        m.items.push_back({"&" + std::to_string(k + 1) + " " + MenuLiteral(children_[k]->Caption()),
                           AFX_IDM_FIRST_MDICHILD + (uint32_t)k, true});
      if (children_.size() > kMaxWindowItems) m.items.push_back({"&More Windows...", ID_WINDOW_MORE});
    }
  }
  return menus;
}

void CMDIFrameWnd::UpdateMenus() {
  if (backend_ && created_) backend_->SetFrameMenus(CurrentMenus());
}

/* A window without a document (none of the program's) names itself by
** its caption. */
void CMDIFrameWnd::OnUpdateFrameTitle() {
  CMDIChildWnd *a = MDIGetActive();
  std::string name;
  // With title "Editor" and an active document "a.txt", the frame shows "Editor - a.txt". With no
  // window, or an empty name, it shows "Editor".
  if (a) name = a->GetActiveDocument() ? a->GetActiveDocument()->GetTitle() : a->Caption();
  shown_title_ = name.empty() ? title : title + " - " + name;
  if (backend_ && created_) backend_->SetFrameTitle(shown_title_);
}

std::string CMDIFrameWnd::PromptFor(uint32_t id) const {
  std::string own = prompts ? prompts(id) : std::string();
  // The program's own prompt wins, and an empty one falls back to the framework's prompt.
  return own.empty() ? StandardPrompt(id) : own;
}

/* Each line is a window's caption and, where the caption does not name
** it, its document's title: windows of one kind may share a caption.  The
** active window is chosen at the start; OK brings the chosen one to the
** front. */
void CMDIFrameWnd::OnMoreWindows() {
  Dialog dlg(IDD_WINDOW_LIST, "Windows");
  dlg.AddControl(IDC_WINDOW_LIST - 1, ControlKind::Static, "Bring to the front:");
  Control &list = dlg.AddControl(IDC_WINDOW_LIST, ControlKind::ListBox);
  // -1 means no line is chosen. It stays that way only if no child is active.
  list.check = -1;
  for (size_t k = 0; k < children_.size(); k++) {
    std::string line = children_[k]->Caption();
    CDocument *doc = children_[k]->GetActiveDocument();
    // The title is added only when the caption does not contain it, so "a.txt:2" stays as it is.
    if (doc && !doc->GetTitle().empty() && line.find(doc->GetTitle()) == std::string::npos)
      line += " - " + doc->GetTitle();
    list.lines.push_back(line);
    if (children_[k].get() == active_) list.check = (int32_t)k;
  }
  dlg.AddControl(IDOK, ControlKind::Button, "OK");
  dlg.AddControl(IDCANCEL, ControlKind::Button, "Cancel");
  if (dlg.DoModal() != IDOK) return;
  int32_t k = dlg.GetDlgItem(IDC_WINDOW_LIST)->check;
  // The chosen index is checked against children_ again before activation.
  if (k >= 0 && (size_t)k < children_.size()) MDIActivate(children_[(size_t)k].get());
}

// The order is the active view, its document, the active child, this frame, then the application.
// The first to claim the id ends the search, so a view or document can take over an id the frame
// or application also handles.
bool CMDIFrameWnd::RouteCommand(uint32_t id, CCmdUI *ui) {
  if (CMDIChildWnd *a = MDIGetActive()) {
    if (a->GetActiveView() && a->GetActiveView()->OnCmdMsg(id, ui)) return true;
    if (a->GetActiveDocument() && a->GetActiveDocument()->OnCmdMsg(id, ui)) return true;
    if (a->OnCmdMsg(id, ui)) return true;
  }
  if (OnCmdMsg(id, ui)) return true;
  return app_ && app_->OnCmdMsg(id, ui);
}

CCmdUI CMDIFrameWnd::QueryCommand(uint32_t id) {
  CCmdUI ui(id);
  // An id that nobody claims is disabled.
  if (!RouteCommand(id, &ui)) ui.enabled = false;
  return ui;
}

bool CMDIFrameWnd::SendCommand(uint32_t id) {
  // A command runs only when a query finds it enabled, so a disabled menu item or accelerator does
  // nothing.
  if (!QueryCommand(id).enabled) return false;
  return RouteCommand(id, nullptr);
}

uint32_t CMDIFrameWnd::TranslateAccelerator(uint32_t flags, uint32_t key) const {
  for (const AccelEntry &a : accelerators)
    if ((a.flags | FVIRTKEY) == (flags | FVIRTKEY) && a.key == key) return a.id;
  return 0;
}

bool CMDIFrameWnd::OnCmdMsg(uint32_t id, CCmdUI *ui) {
  if (id == ID_WINDOW_MORE) {
    // More Windows is claimed only when the windows overflow the menu, and is disabled otherwise.
    if (children_.size() <= kMaxWindowItems) return false;
    if (!ui) OnMoreWindows();
    return true;
  }
  if (id >= AFX_IDM_FIRST_MDICHILD && id < AFX_IDM_FIRST_MDICHILD + kMaxWindowItems) {
    size_t k = id - AFX_IDM_FIRST_MDICHILD;
    if (k >= children_.size()) return false;
    // A query checks the active window's item. Running the item activates that window.
    if (ui) ui->SetCheck(children_[k].get() == active_);
    else MDIActivate(children_[k].get());
    return true;
  }
  CMDIChildWnd *a = MDIGetActive();
  switch (id) {
    case ID_FILE_CLOSE: {
      /* Closes the document: every window on it. */
      if (!a) return false;
      // A query enables Close whenever a window is active. Declining to save ends the command with
      // nothing closed.
      if (ui || !a->GetActiveDocument()->SaveModified()) return true;
      CDocument *doc = a->GetActiveDocument();
      // The walk runs backwards because CloseChild erases from children_. The bound is checked
      // again as the list shrinks.
      for (size_t k = children_.size(); k-- > 0;)
        if (k < children_.size() && children_[k]->GetActiveDocument() == doc) CloseChild(children_[k].get());
      return true;
    }
    case ID_WINDOW_NEW:
    case ID_WINDOW_CASCADE:
    case ID_WINDOW_TILE_HORZ:
    case ID_WINDOW_ARRANGE:
      if (!a) return false;
      if (ui) return true;
      if (id == ID_WINDOW_NEW) OnWindowNew();
      else if (id == ID_WINDOW_CASCADE) MDICascade();
      else if (id == ID_WINDOW_TILE_HORZ) MDITile();
      else MDIIconArrange();
      return true;
    case ID_VIEW_TOOLBAR:
    case ID_VIEW_STATUS_BAR: {
      // A reference to the chosen flag lets one body serve both bars.
      bool &shown = id == ID_VIEW_TOOLBAR ? toolbar_shown_ : status_shown_;
      if (ui) {
        ui->SetCheck(shown);
        return true;
      }
      shown = !shown;
      if (backend_ && created_) {
        if (id == ID_VIEW_TOOLBAR) backend_->ShowToolbar(shown);
        else backend_->ShowStatusBar(shown);
      }
      return true;
    }
    default:
      return false;
  }
}

void CMDIFrameWnd::HandleEvent(const wnd::FrameEvent &e) {
  using K = wnd::FrameEvent::Kind;
  /* Input in a window behind the active one brings it to the front first. */
  if (e.child && e.kind != K::Command && e.kind != K::Quit) {
    // Events for an unknown child id are dropped. Close goes through CloseChildWindow, which may
    // ask to save, and any other input activates the child first.
    CMDIChildWnd *c = ChildById(e.child);
    if (!c) return;
    if (e.kind == K::Close) {
      CloseChildWindow(c);
      return;
    }
    if (c != active_) MDIActivate(c);
    if (e.kind == K::Activate) return;
  }
  CMDIChildWnd *a = MDIGetActive();
  CView *v = a ? a->GetActiveView() : nullptr;
  InputScope input(e.trigger);
  switch (e.kind) {
    case K::Command: SendCommand(e.code); break;
    case K::MouseDown: if (v) v->OnLButtonDown({e.x, e.y}); break;
    case K::MouseMove: if (v) v->OnMouseMove({e.x, e.y}); break;
    case K::MouseUp: if (v) v->OnLButtonUp({e.x, e.y}); break;
    case K::RightClick: if (v) v->OnContextMenu({e.x, e.y}); break;
    case K::Drop:
      if (v && v->AcceptsFiles()) v->OnDropFiles({e.x, e.y}, e.files);
      break;
    case K::VScroll: if (v) v->OnVScroll((wnd::ScrollCode)e.code, e.pos); break;
    case K::HScroll: if (v) v->OnHScroll((wnd::ScrollCode)e.code, e.pos); break;
    case K::Wheel: if (v) v->OnMouseWheel(e.code != 0, e.pos); break;
    case K::Resize: OnClientResize(); break;
    case K::Close:
      // The frame's close quits only when every document has been saved or its changes declined.
      if (app_ && app_->SaveAllModified()) app_->Quit(0);
      break;
    case K::Quit: break;
    case K::Activate: break;
  }
}

/* The windows keep their places relative to the client area: each edge
** scales with the area's new size. */
void CMDIFrameWnd::OnClientResize() {
  // Each edge scales by new over old size. A left edge of 100 in an 800-wide client becomes 50 at
  // width 400. Products are taken in 64 bits. After a zero-sized client the rectangles stay as
  // they are, but MoveWindow still sends their views OnSize.
  wnd::Size now = ClientSize();
  wnd::Size was = laid_out_for_;
  laid_out_for_ = now;
  for (const auto &c : children_) {
    wnd::Rect r = c->rect_;
    if (was.cx > 0 && was.cy > 0) {
      r = {(int32_t)((int64_t)r.left * now.cx / was.cx), (int32_t)((int64_t)r.top * now.cy / was.cy),
           (int32_t)((int64_t)r.right * now.cx / was.cx), (int32_t)((int64_t)r.bottom * now.cy / was.cy)};
    }
    c->MoveWindow(r);
  }
}

// Doubling each '&' shows it literally instead of marking an access key: "A&B" becomes "A&&B".
std::string MenuLiteral(const std::string &text) {
  std::string out;
  for (char c : text) {
    if (c == '&') out += '&';
    out += c;
  }
  return out;
}

/* The root kept in front of "...": "/", "C:\", or nothing for a
** relative path. */
std::string AbbreviatePath(const std::string &path, size_t max_len) {
  // Keeps the file name and as many trailing folders as fit after the root and "...". For
  // "/home/user/docs/a.txt" with a limit of 16, the result is "/.../docs/a.txt", and
  // "/.../user/docs/a.txt" would be 20. When even "/.../a.txt" is too long, only the bare name is
  // returned.
  if (path.size() <= max_len) return path;
  size_t name_at = path.find_last_of("/\\");
  if (name_at == std::string::npos) return path;
  size_t root_len = 0;
  if (path[0] == '/' || path[0] == '\\') root_len = 1;
  else if (path.size() > 2 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) root_len = 3;
  std::string best = path.substr(name_at + 1);
  std::string root = path.substr(0, root_len) + "...";
  for (size_t sep = name_at; sep != std::string::npos && sep >= root_len;
       sep = sep ? path.find_last_of("/\\", sep - 1) : std::string::npos) {
    std::string shown = root + path.substr(sep);
    if (shown.size() > max_len) break;
    best = shown;
  }
  return best;
}

std::string CRecentFileList::MenuText(size_t index) const {
  if (index >= files_.size()) return std::string();
  // Entries are numbered from 1, shortened to kDisplayLength, and their ampersands are doubled.
  return "&" + std::to_string(index + 1) + " " + MenuLiteral(AbbreviatePath(files_[index], kDisplayLength));
}

void CRecentFileList::Load(Profile &p) {
  files_.clear();
  // Reads keys File1 to File followed by size_. Empty entries are skipped, so gaps close up.
  for (int32_t i = 1; i <= size_; i++) {
    std::string f = p.GetString("Recent File List", "File" + std::to_string(i), "");
    if (!f.empty()) files_.push_back(f);
  }
}

void CRecentFileList::Save(Profile &p) const {
  // Every slot is written, empty ones included, so entries dropped from the list are blanked in
  // the profile.
  for (int32_t i = 1; i <= size_; i++) {
    std::string f = (size_t)i <= files_.size() ? files_[(size_t)i - 1] : std::string();
    p.WriteString("Recent File List", "File" + std::to_string(i), f);
  }
}

void CRecentFileList::Add(const std::string &path) {
  // A path already in the list moves to the front instead of appearing twice. The oldest entry
  // drops off past size_.
  files_.erase(std::remove(files_.begin(), files_.end(), path), files_.end());
  files_.insert(files_.begin(), path);
  if (files_.size() > (size_t)size_) files_.resize((size_t)size_);
}

void CRecentFileList::Remove(size_t index) {
  if (index < files_.size()) files_.erase(files_.begin() + (long)index);
}

CWinApp::CWinApp(std::string app_name) : app_name_(std::move(app_name)) {}

CWinApp::~CWinApp() {
  // The frame, and with it every window and document, goes first. The global profile is unset only
  // while it is still this application's own.
  main_frame_.reset();
  m_pMainWnd = nullptr;
  if (own_profile_ && HasProfile() && &mfc::GetProfile() == own_profile_.get()) SetProfile(nullptr);
}

void CWinApp::SetMainFrame(std::unique_ptr<CMDIFrameWnd> frame) {
  main_frame_ = std::move(frame);
  m_pMainWnd = main_frame_.get();
}

void CWinApp::SetRegistryKey(const std::string &company) {
  // Nothing happens when a profile is already set, whether this application's own or the global
  // one.
  if (own_profile_ || HasProfile()) return;
  own_profile_ = std::make_unique<IniProfile>(DefaultProfilePath(company, registry_name));
  SetProfile(own_profile_.get());
}

Profile &CWinApp::GetProfile() { return own_profile_ ? *own_profile_ : mfc::GetProfile(); }

void CWinApp::LoadStdProfileSettings(int32_t mru_size) {
  // Rebuilt at the new size, then filled from the profile.
  mru_ = CRecentFileList(mru_size);
  mru_.Load(GetProfile());
}

CDocument *CWinApp::OnFileNew() {
  if (!template_ || !m_pMainWnd) return nullptr;
  std::unique_ptr<CDocument> doc = template_->MakeDocument();
  // The counter advances on every attempt, and the title is the template's new-file name plus the
  // count, as in "Doc1". The filter fields let DoSave's dialog offer the template's type.
  doc->SetTitle(template_->GetDocString(CDocTemplate::fileNewName) + std::to_string(++untitled_));
  doc->filter_name = template_->GetDocString(CDocTemplate::filterName);
  doc->filter_ext = template_->GetDocString(CDocTemplate::filterExt);
  if (!doc->OnNewDocument()) return nullptr;
  CDocument *d = doc.get();
  // The frame takes ownership of the document, and d stays valid while a window shows it.
  CMDIChildWnd *c = m_pMainWnd->AddChild(template_->MakeFrame(m_pMainWnd, std::move(doc)));
  // OnInitialUpdate runs after AddChild, so the view already has its frame id and client size.
  c->GetActiveView()->OnInitialUpdate();
  c->OnUpdateFrameTitle(true);
  return d;
}

namespace {

/* Whether two stored names name one file: the same absolute name, or the
** same file on disc (reached through another spelling or a link). */
bool SameDocumentFile(const std::string &a, const std::string &b) {
  // An unsaved document has an empty name and never matches. The lexical comparison matches
  // "a/./b" with "a/b", and stat matches links to one file. A missing file matches only by name.
  if (a.empty() || b.empty()) return false;
  if (a == b) return true;
  std::string na = HostPath(a), nb = HostPath(b);
  if (std::filesystem::path(na).lexically_normal() == std::filesystem::path(nb).lexically_normal()) return true;
  struct stat sa, sb;
  return stat(na.c_str(), &sa) == 0 && stat(nb.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

/* The document and the recent-file list keep the absolute name: a
** relative one would name another file once the program runs from
** another folder.  A file already open is not read a second time: two
** documents of one file would take diverging edits and each save would
** overwrite the other's, so its window is brought forward instead. */
CDocument *CWinApp::OpenDocumentFile(const std::string &name) {
  if (!template_ || !m_pMainWnd) return nullptr;
  std::string path = AbsoluteName(name);
  for (const std::unique_ptr<CMDIChildWnd> &c : m_pMainWnd->Children()) {
    CDocument *open = c->GetActiveDocument();
    if (!open || !SameDocumentFile(open->GetPathName(), path)) continue;
    m_pMainWnd->MDIActivate(c.get());
    // Reopening an open file still moves it to the front of the recent-file list.
    AddToRecentFileList(open->GetPathName());
    return open;
  }
  std::unique_ptr<CDocument> doc = template_->MakeDocument();
  doc->filter_name = template_->GetDocString(CDocTemplate::filterName);
  doc->filter_ext = template_->GetDocString(CDocTemplate::filterExt);
  // The file is read under the name as given, while the document keeps the absolute name. A failed
  // read opens no window.
  if (!doc->OnOpenDocument(name)) return nullptr;
  doc->SetPathName(path);
  doc->SetModifiedFlag(false);
  AddToRecentFileList(path);
  CDocument *d = doc.get();
  CMDIChildWnd *c = m_pMainWnd->AddChild(template_->MakeFrame(m_pMainWnd, std::move(doc)));
  c->GetActiveView()->OnInitialUpdate();
  c->OnUpdateFrameTitle(true);
  return d;
}

void CWinApp::AddToRecentFileList(const std::string &path) {
  // The profile is saved on every add, and the menus are rebuilt to show the new order.
  mru_.Add(AbsoluteName(path));
  mru_.Save(GetProfile());
  if (m_pMainWnd) m_pMainWnd->UpdateMenus();
}

void CWinApp::OnFileOpen() {
  wnd::Backend *b = GetBackend();
  if (!b || !template_) return;
  wnd::FileDialogSpec spec;
  spec.title = "Open";
  std::string ext = template_->GetDocString(CDocTemplate::filterExt);
  // The template's extension may start with a dot, and the pattern needs it without one.
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  spec.filters.push_back({template_->GetDocString(CDocTemplate::filterName), "*." + ext});
  spec.filters.push_back({"All Files (*.*)", "*"});
  // Cancelling the dialog opens nothing.
  if (std::optional<std::string> p = b->FileDialog(spec)) OpenDocumentFile(*p);
}

bool CWinApp::ProcessShellCommand(const CCommandLineInfo &info) {
  switch (info.m_nShellCommand) {
    case CCommandLineInfo::FileNew: return OnFileNew() != nullptr;
    case CCommandLineInfo::FileOpen: return OpenDocumentFile(info.m_strFileName) != nullptr;
    case CCommandLineInfo::FileNothing: return true;
    // Returns false after unregistering whatever the outcome. exit_status_ carries the result.
    case CCommandLineInfo::AppUnregister: {
      std::string message;
      bool ok = Unregister(&message);
      std::fprintf(ok ? stdout : stderr, "%s\n", message.c_str());
      exit_status_ = ok ? 0 : 1;
      return false;
    }
    default:
      // Print, print-to and DDE commands only print this notice.
      std::fprintf(stderr, "%s: printing and DDE are not available on this host\n",
                   app_name_.c_str());
      return false;
  }
}

/* Each document is asked once, however many windows it has. */
bool CWinApp::SaveAllModified() {
  if (!m_pMainWnd) return true;
  std::vector<CDocument *> asked;
  for (const auto &c : m_pMainWnd->Children()) {
    CDocument *d = c->GetActiveDocument();
    if (!d || std::find(asked.begin(), asked.end(), d) != asked.end()) continue;
    asked.push_back(d);
    // The first refusal stops the walk, and later documents are not asked.
    if (!d->SaveModified()) return false;
  }
  return true;
}

void CWinApp::OnFilePrintSetup() {
  if (wnd::Backend *b = GetBackend()) b->PageSetupDialog();
}

bool CWinApp::Unregister(std::string *message) {
  *message = app_name_ + ": nothing is registered";
  return true;
}

void CWinApp::WinHelp() { AfxMessageBox("Failed to launch help.", MB_OK | MB_ICONEXCLAMATION); }

void CWinApp::Quit(int32_t status) {
  // Only sets flags. The pump stops at its next check.
  exit_status_ = status;
  quit_ = true;
}

bool CWinApp::PumpMessages() {
  wnd::Backend *b = GetBackend();
  wnd::FrameEvent e;
  // Handles every waiting event until a quit. A backend Quit event carries the exit status in its
  // code.
  while (!quit_ && b && b->PeekFrameEvent(&e)) {
    if (e.kind == wnd::FrameEvent::Kind::Quit) {
      Quit((int32_t)e.code);
      break;
    }
    if (m_pMainWnd) m_pMainWnd->HandleEvent(e);
  }
  // Refreshed once per pump, so lock-key changes show even when no event arrived.
  if (m_pMainWnd) m_pMainWnd->UpdateIndicators();
  return !quit_;
}

int32_t CWinApp::Run() {
  wnd::Backend *b = GetBackend();
  while (b && PumpMessages()) b->WaitForInput(100);
  return ExitInstance();
}

bool CWinApp::OnCmdMsg(uint32_t id, CCmdUI *ui) {
  // Queries claim only ids of existing entries. An entry whose file no longer opens is removed
  // from the list, the profile and the menu.
  if (id >= ID_FILE_MRU_FILE1 && id <= ID_FILE_MRU_LAST) {
    size_t k = id - ID_FILE_MRU_FILE1;
    if (k >= mru_.Files().size()) return false;
    if (!ui) {
      std::string path = mru_.Files()[k];
      if (!OpenDocumentFile(path)) {
        mru_.Remove(k);
        mru_.Save(GetProfile());
        if (m_pMainWnd) m_pMainWnd->UpdateMenus();
      }
    }
    return true;
  }
  switch (id) {
    case ID_FILE_NEW: if (!ui) OnFileNew(); return true;
    case ID_FILE_OPEN: if (!ui) OnFileOpen(); return true;
    case ID_APP_EXIT:
      // Exit quits only when every document agrees.
      if (!ui && SaveAllModified()) Quit(0);
      return true;
    case ID_APP_ABOUT: if (!ui) OnAppAbout(); return true;
    case ID_FILE_PRINT_SETUP: if (!ui) OnFilePrintSetup(); return true;
    case ID_HELP_FINDER:
    case ID_HELP:
    case ID_CONTEXT_HELP:
      if (!ui) WinHelp();
      return true;
    default: return false;
  }
}

}  // namespace mfc
