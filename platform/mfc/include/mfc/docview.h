/*
** Documents and views.  A document owns its data and knows its views; a
** view draws its document through a CDC and takes the mouse, drops and
** commands its frame routes to it.  Painting is synchronous: Invalidate
** draws at once and presents the result when the view is on show, so a
** headless run sees every repaint in order.  A paint asked for while one
** is drawing (a scroll view whose position its drawing moved) follows
** it: only a drawing of the view's state as it is once drawing ends is
** presented.
*/
#ifndef MFC_DOCVIEW_H
#define MFC_DOCVIEW_H

#include <cstdint>
#include <string>
#include <vector>

#include "mfc/cmdtarget.h"
#include "mfc/gdi.h"
#include "window/backend.h"

namespace mfc {

class CView;
class CMDIChildWnd;

class CDocument : public CCmdTarget {
 public:
  ~CDocument() override = default;

  virtual bool OnNewDocument() { return true; }
  virtual bool OnOpenDocument(const std::string &) { return false; }
  virtual bool OnSaveDocument(const std::string &) { return false; }

  bool IsModified() const { return modified_; }
  void SetModifiedFlag(bool modified = true) { modified_ = modified; }
  const std::string &GetPathName() const { return path_; }
  void SetPathName(const std::string &path);
  const std::string &GetTitle() const { return title_; }
  /* The title shows in the main frame's title while a window of the
  ** document is active: its frames are told. */
  void SetTitle(const std::string &title);

  /* Numbers the child frames of the views ":1", ":2" ... when there
  ** are several, and updates their captions. */
  void UpdateFrameCounts();

  void AddView(CView *v) { views_.push_back(v); }
  void RemoveView(CView *v);
  const std::vector<CView *> &Views() const { return views_; }
  /* OnUpdate of every view except sender. */
  void UpdateAllViews(CView *sender);

  /* Asks "Save changes to <title>?" when modified; false when the user
  ** cancels or saving fails. */
  bool SaveModified();
  /* Save (path empty or save-as: asks for a name first). */
  bool DoSave(bool save_as);
  /* Save, Save As. */
  bool OnCmdMsg(uint32_t id, CCmdUI *ui) override;

  /* The save dialog's filter and extension (from the document template). */
  std::string filter_name, filter_ext;

 private:
  bool modified_ = false;
  std::string path_;
  std::string title_;
  std::vector<CView *> views_;
};

class CView : public CCmdTarget {
 public:
  ~CView() override;

  CDocument *GetDocument() const { return doc_; }
  CMDIChildWnd *GetParentFrame() const { return frame_; }
  /* Joins document and frame (the document template does it). */
  void Attach(CDocument *doc, CMDIChildWnd *frame);

  virtual void OnInitialUpdate() { OnUpdate(nullptr); }
  /* Printing: OnPreparePrinting counts the pages (default 1); OnPrint
  ** draws page info.cur_page, by default through OnDraw. */
  virtual void OnPreparePrinting(CPrintInfo &) {}
  virtual void OnPrint(CDC &dc, CPrintInfo &) { OnDraw(dc); }
  /* The pages of this view on the backend's paper. */
  wnd::PrintJob MakePrintJob(bool preview);
  /* Print (with the backend's print dialog) and Print Preview, whose
  ** Print button prints. */
  void OnFilePrint();
  void OnFilePrintPreview();
  bool OnCmdMsg(uint32_t id, CCmdUI *ui) override;
  virtual void OnUpdate(CView *) { Invalidate(); }
  virtual void OnDraw(CDC &dc) = 0;
  virtual void OnPrepareDC(CDC &) {}
  /* After each drawing Invalidate makes, before it is presented; a
  ** drawing asked for here (Invalidate) replaces it. */
  virtual void OnDrawn() {}

  /* Mouse in client coordinates; drops with their paths. */
  virtual void OnLButtonDown(CPoint) {}
  virtual void OnMouseMove(CPoint) {}
  virtual void OnLButtonUp(CPoint) {}
  virtual void OnContextMenu(CPoint) {}
  virtual void OnDropFiles(CPoint, const std::vector<std::string> &) {}
  virtual void OnVScroll(wnd::ScrollCode, int32_t) {}
  virtual void OnHScroll(wnd::ScrollCode, int32_t) {}
  /* A wheel notch: lines down (negative: up), or sideways to the right
  ** (negative: left). */
  virtual void OnMouseWheel(bool, int32_t) {}
  virtual void OnSize(int32_t, int32_t) { Invalidate(); }

  void SetWindowText(const std::string &t) { window_text_ = t; }
  const std::string &GetWindowText() const { return window_text_; }
  void DragAcceptFiles(bool accept = true) { accept_files_ = accept; }
  bool AcceptsFiles() const { return accept_files_; }

  CRect GetClientRect() const;
  /* Draws now; presented when the view is its frame's active view.
  ** Called while the view draws, it draws again once that drawing is
  ** done (a few times at most). */
  void Invalidate();
  /* The list the last drawing made. */
  const wnd::DisplayList &LastDrawing() const { return last_; }
  uint64_t Paints() const { return paints_; }

 private:
  CDocument *doc_ = nullptr;
  CMDIChildWnd *frame_ = nullptr;
  std::string window_text_;
  bool accept_files_ = false;
  wnd::DisplayList last_;
  uint64_t paints_ = 0;
  bool painting_ = false;
  bool repaint_ = false;
};

/* A view that scrolls its drawing: the viewport origin is minus the
** scroll position.  Sizes in pixels (MM_TEXT).
**
** The position stays within 0 .. total - client in both directions: when
** the sizes or the client area change so that it no longer does, it is
** clamped and the view drawn again at once at the new position, so what
** is shown never lies where the position no longer is (a drawing made at
** the old one would show blank space where the rows and columns were). */
class CScrollView : public CView {
 public:
  /* Sizes may be set while drawing, from what the drawing measured. */
  void SetScrollSizes(CSize total, CSize page, CSize line);
  CPoint GetScrollPosition() const { return pos_; }
  /* Clamped to 0 .. total - client (never below 0). */
  void ScrollToPosition(CPoint p);
  CSize GetTotalSize() const { return total_; }
  CSize PageSize() const { return page_; }
  CSize LineSize() const { return line_; }
  void OnPrepareDC(CDC &dc) override;
  /* Sideways by the line and page sizes, or to the thumb; the whole
  ** view is drawn again at the new position. */
  void OnHScroll(wnd::ScrollCode code, int32_t thumb) override;
  /* Moves by the lines times the line size in one step, and draws once
  ** at the new position: a notch of three lines is one drawing, not
  ** three.  Nothing is drawn when the position stays (at either end). */
  void OnMouseWheel(bool sideways, int32_t lines) override;
  /* A drawing may have set the sizes, or been made for a new client
  ** area: either may leave the position beyond its end.  Clamped only
  ** then, as the sizes a view sets while drawing can depend on the
  ** client (rows that fit), and would clamp too far before. */
  void OnDrawn() override;

 protected:
  /* The thumb range and position go to the backend's scroll bar. */
  void UpdateBars();

 private:
  void KeepInRange();

  CSize total_{100, 100}, page_{0, 0}, line_{0, 0};
  CPoint pos_;
};

}  // namespace mfc

#endif
