/*
** Documents, views and scroll views.
*/
#include <algorithm>
#include <filesystem>

#include "mfc/app.h"
#include "mfc/docview.h"
#include "mfc/hostpath.h"
#include "mfc/winapp.h"

namespace mfc {

// The title is the text after the last slash or backslash, so both separators count.
// "C:\docs\a.txt" gives "a.txt", and a path with neither separator is its own title. Setting it
// then renumbers and recaptions every frame on the document.
void CDocument::SetPathName(const std::string &path) {
  path_ = path;
  size_t slash = path.find_last_of("/\\");
  SetTitle(slash == std::string::npos ? path : path.substr(slash + 1));
}

void CDocument::SetTitle(const std::string &title) {
  title_ = title;
  // Each title change reaches every frame showing the document at once, through UpdateFrameCounts.
  UpdateFrameCounts();
}

void CDocument::RemoveView(CView *v) {
  // Every entry equal to v is removed, and a view that is not listed changes nothing. The view's
  // destructor calls this, so the document never reaches a destroyed view.
  views_.erase(std::remove(views_.begin(), views_.end(), v), views_.end());
}

// Windows are numbered only when the document has more than one view. With one view the number is
// 0, which Caption shows as no suffix. Three views give 1, 2 and 3 in view order. A view without a
// frame gets no number but still counts toward the more-than-one test.
void CDocument::UpdateFrameCounts() {
  int32_t n = 0;
  for (CView *v : views_)
    if (v->GetParentFrame()) v->GetParentFrame()->SetWindowNumber(views_.size() > 1 ? ++n : 0);
  // The main frame's title is redone only in a second pass, after every frame has its new number.
  for (CView *v : views_)
    if (v->GetParentFrame()) v->GetParentFrame()->OnUpdateFrameTitle(false);
}

void CDocument::UpdateAllViews(CView *sender) {
  // The sender made the change itself and is not told of it. A null sender reaches every view.
  for (CView *v : views_)
    if (v != sender) v->OnUpdate(sender);
}

// Returns false only when the user cancels or the save fails, and true lets the caller go on
// closing. An unmodified document never asks.
bool CDocument::SaveModified() {
  if (!IsModified()) return true;
  int32_t a = AfxMessageBox("Save changes to " + title_ + "?", MB_YESNOCANCEL | MB_ICONEXCLAMATION);
  if (a == IDCANCEL) return false;
  if (a == IDNO) return true;
  return DoSave(false);
}

bool CDocument::DoSave(bool save_as) {
  std::string path = path_;
  // Save As, or a document that has never had a file, asks for a name. Otherwise the document is
  // written straight back to path_.
  if (save_as || path.empty()) {
    wnd::Backend *b = GetBackend();
    // Without a backend no dialog can be shown, so the save ends as if it were cancelled.
    if (!b) return false;
    wnd::FileDialogSpec spec;
    spec.title = "Save As";
    spec.save = true;
    // The extension may be stored with or without a leading dot, and substr of the bool drops at
    // most one: ".txt" and "txt" both give "txt".
    std::string ext = filter_ext.empty() ? std::string() : filter_ext.substr(filter_ext[0] == '.');
    if (!filter_name.empty()) spec.filters.push_back({filter_name, "*." + ext});
    spec.filters.push_back({"All Files (*.*)", "*"});
    spec.default_ext = ext;
    spec.initial_name = title_;
    /* A document with a file opens the dialog on that file, so that
    ** pressing Save at once writes it where it already is. */
    if (!path_.empty()) {
      std::filesystem::path native(HostPath(path_));
      spec.folder = native.parent_path().string();
      spec.initial_name = native.filename().string();
    }
    std::optional<std::string> chosen = b->FileDialog(spec);
    if (!chosen) return false;
    path = *chosen;
    // Only a last component without a dot gets the default extension. "/tmp/a.b/notes" becomes
    // "/tmp/a.b/notes.txt". A name without any slash searches from index 0, because npos + 1 wraps
    // to 0.
    if (!ext.empty() && path.find('.', path.find_last_of("/\\") + 1) == std::string::npos)
      path += "." + ext;
  }
  // The name and the clean flag change only after OnSaveDocument succeeds, so a failed write
  // leaves both as they were.
  if (!OnSaveDocument(path)) return false;
  SetPathName(path);
  SetModifiedFlag(false);
  /* A saved document's file is one the user may want again, as an
  ** opened one is. */
  for (CView *v : views_) {
    // The path is added once, through the first view whose frame reaches an application.
    CMDIChildWnd *f = v->GetParentFrame();
    if (f && f->GetMDIFrame() && f->GetMDIFrame()->App()) {
      f->GetMDIFrame()->App()->AddToRecentFileList(path);
      break;
    }
  }
  return true;
}

bool CDocument::OnCmdMsg(uint32_t id, CCmdUI *ui) {
  // A query, where ui is non-null, only claims the id, which keeps Save and Save As enabled
  // whenever a document is active. A null ui carries the command out.
  if (id != ID_FILE_SAVE && id != ID_FILE_SAVE_AS) return false;
  if (!ui) DoSave(id == ID_FILE_SAVE_AS);
  return true;
}

CView::~CView() {
  if (doc_) doc_->RemoveView(this);
}

void CView::Attach(CDocument *doc, CMDIChildWnd *frame) {
  doc_ = doc;
  frame_ = frame;
  // A null document leaves the view unlisted. Called from CMDIChildWnd's constructor.
  if (doc) doc->AddView(this);
}

/* A view fills its child window's client area. */
CRect CView::GetClientRect() const {
  wnd::Backend *b = GetBackend();
  wnd::Size s{640, 480};
  // With a backend, the size is the child's own client size once the frame has an id, else the
  // main client size. Without a backend it is the fixed 640 by 480.
  if (b) s = frame_ && frame_->Id() ? b->ChildClientSize(frame_->Id()) : b->ClientSize();
  return {0, 0, s.cx, s.cy};
}

namespace docview {
namespace {

/* Drawings of one Invalidate: the first and the ones its own drawing
** asked for.  A view whose every drawing moves its scroll position
** again stops here rather than drawing for ever. */
constexpr int kMaxDrawings = 4;

/* Clears a flag when the scope ends, however it ends. */
class FlagScope {
 public:
  // Sets the flag on construction and clears it on destruction, so painting_ is cleared even when
  // a drawing throws.
  explicit FlagScope(bool *flag) : flag_(flag) { *flag_ = true; }
  ~FlagScope() { *flag_ = false; }
  FlagScope(const FlagScope &) = delete;
  FlagScope &operator=(const FlagScope &) = delete;

 private:
  bool *flag_;
};

}  // namespace
}  // namespace docview

void CView::Invalidate() {
  // A call made while drawing, from OnDraw, OnDrawn or anything they reach, only asks the running
  // loop for another pass.
  if (painting_) {
    repaint_ = true;
    return;
  }
  wnd::Backend *b = GetBackend();
  {
    docview::FlagScope painting(&painting_);
    // Each pass records into a fresh CDC. For example, OnDrawn's KeepInRange may move the position
    // and call Invalidate, which sets repaint_ and gives a second pass drawn at the new place.
    for (int n = 0; n < docview::kMaxDrawings; n++) {
      repaint_ = false;
      CDC dc(b);
      OnPrepareDC(dc);
      OnDraw(dc);
      OnDrawn();
      // Only the last pass's list is kept, and it is what gets presented.
      last_ = dc.TakeList();
      paints_++;
      if (!repaint_) break;
    }
  }
  if (!b || !frame_) return;
  CMDIFrameWnd *main = frame_->GetMDIFrame();
  // The list is presented only while the main frame is still a window and the child has a backend
  // id.
  if (main && main->IsWindow() && frame_->Id()) b->PresentChild(frame_->Id(), last_);
}

wnd::PrintJob CView::MakePrintJob(bool preview) {
  wnd::Backend *b = GetBackend();
  wnd::PrintJob job;
  if (b) job.setup = b->GetPageSetup();
  job.title = doc_ ? doc_->GetTitle() : std::string();
  CPrintInfo info;
  info.preview = preview;
  info.page_rect = {0, 0, (int32_t)job.setup.PageWidth(), (int32_t)job.setup.PageHeight()};
  OnPreparePrinting(info);
  // OnPreparePrinting sets max_page. At least one page is always drawn, even when max_page is 0 or
  // less, and each page records into its own CDC in printing mode.
  for (int32_t p = 1; p <= std::max(1, info.max_page); p++) {
    CDC dc(b);
    info.cur_page = p;
    dc.SetPrinting(&info);
    OnPrint(dc, info);
    job.pages.push_back(dc.TakeList());
  }
  return job;
}

void CView::OnFilePrint() {
  wnd::Backend *b = GetBackend();
  if (!b) return;
  std::string error;
  // A message is shown only when the backend gave error text. A failure without text stays silent.
  if (!b->PrintPages(MakePrintJob(false), &error) && !error.empty())
    AfxMessageBox(error, MB_OK | MB_ICONEXCLAMATION);
}

void CView::OnFilePrintPreview() {
  wnd::Backend *b = GetBackend();
  if (!b) return;
  // A new job is built for printing. The preview's job, made with preview set, is not reused.
  if (b->PreviewPages(MakePrintJob(true)) == wnd::PreviewEnd::Print) OnFilePrint();
}

bool CView::OnCmdMsg(uint32_t id, CCmdUI *ui) {
  if (id != ID_FILE_PRINT && id != ID_FILE_PRINT_PREVIEW) return false;
  // Queries claim both print ids, so they stay enabled while a view is active. Only a null ui runs
  // them.
  if (ui) return true;
  if (id == ID_FILE_PRINT) OnFilePrint();
  else OnFilePrintPreview();
  return true;
}

void CScrollView::SetScrollSizes(CSize total, CSize page, CSize line) {
  total_ = total;
  page_ = page;
  line_ = line;
  // New sizes can shrink the range, so the position is clamped at once.
  KeepInRange();
}

// The client may have changed size since the last clamp, so each finished drawing checks the
// position again.
void CScrollView::OnDrawn() { KeepInRange(); }

/* The position clamped to the present sizes and client; moved, the view
** is drawn at once where it now is (after the drawing in progress, when
** a drawing set the sizes). */
void CScrollView::KeepInRange() {
  CPoint was = pos_;
  ScrollToPosition(pos_);
  // Inside a drawing, Invalidate only marks a repaint, so the view is redrawn after the drawing in
  // progress.
  if (pos_.x != was.x || pos_.y != was.y) Invalidate();
}

void CScrollView::ScrollToPosition(CPoint p) {
  CRect c = GetClientRect();
  // The largest position is the total minus the client, never below 0. A total of 1000 in a 300
  // client allows 0 to 700, and content smaller than the client pins the position at 0.
  int32_t max_x = std::max(0, total_.cx - c.Width());
  int32_t max_y = std::max(0, total_.cy - c.Height());
  pos_.x = std::clamp(p.x, 0, max_x);
  pos_.y = std::clamp(p.y, 0, max_y);
  UpdateBars();
}

void CScrollView::UpdateBars() {
  wnd::Backend *b = GetBackend();
  CMDIChildWnd *f = GetParentFrame();
  // Nothing reaches the bars until the child has a backend id and belongs to a main frame.
  if (!b || !f || !f->GetMDIFrame() || !f->Id()) return;
  CRect c = GetClientRect();
  b->SetChildVScroll(f->Id(), pos_.y, total_.cy, c.Height());
  b->SetChildHScroll(f->Id(), pos_.x, total_.cx, c.Width());
}

void CScrollView::OnHScroll(wnd::ScrollCode code, int32_t thumb) {
  int32_t x = pos_.x;
  // Steps may overshoot, and ScrollToPosition clamps them. Bottom uses the whole total, which
  // clamps to the largest position.
  switch (code) {
    case wnd::ScrollCode::LineUp: x -= line_.cx; break;
    case wnd::ScrollCode::LineDown: x += line_.cx; break;
    case wnd::ScrollCode::PageUp: x -= page_.cx; break;
    case wnd::ScrollCode::PageDown: x += page_.cx; break;
    case wnd::ScrollCode::ThumbTrack:
    case wnd::ScrollCode::ThumbPosition: x = thumb; break;
    case wnd::ScrollCode::Top: x = 0; break;
    case wnd::ScrollCode::Bottom: x = total_.cx; break;
    case wnd::ScrollCode::EndScroll: return;
  }
  // A step that leaves x unchanged, such as LineUp at 0, draws nothing.
  if (x == pos_.x) return;
  ScrollToPosition({x, pos_.y});
  Invalidate();
}

void CScrollView::OnMouseWheel(bool sideways, int32_t lines) {
  CPoint was = pos_;
  // The product is taken in 64 bits so that a large wheel count cannot overflow, and its sign sets
  // the direction. The result is clamped to 0..INT32_MAX before ScrollToPosition clamps it to the
  // content.
  int64_t by = (int64_t)lines * (sideways ? line_.cx : line_.cy);
  auto moved = [by](int32_t at) { return (int32_t)std::clamp<int64_t>(at + by, 0, INT32_MAX); };
  ScrollToPosition(sideways ? CPoint{moved(pos_.x), pos_.y} : CPoint{pos_.x, moved(pos_.y)});
  if (pos_.x != was.x || pos_.y != was.y) Invalidate();
}

// Views draw in document coordinates. Moving the origin by the scroll position puts pos_ at the
// client's top left: at position (0, 200), a line at y 250 lands at client y 50.
void CScrollView::OnPrepareDC(CDC &dc) { dc.SetViewportOrg(-pos_.x, -pos_.y); }

}  // namespace mfc
