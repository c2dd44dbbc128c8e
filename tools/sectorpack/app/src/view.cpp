/*
** The list view: drawing, hit testing, scrolling and the mouse.
*/
#include <algorithm>
#include <cstdio>
#include <ctime>

#include "mfc/app.h"
#include "mfc/commondlg.h"
#include "mfc/winapp.h"
#include "sectorpack/resources.h"
#include "sectorpack/settings.h"
#include "sectorpack/view.h"

namespace sp {

namespace view {
namespace {

constexpr mfc::COLORREF kHeaderBrush = mfc::RGB(255, 255, 192);
constexpr mfc::COLORREF kRowPen = mfc::RGB(176, 176, 255);
constexpr mfc::COLORREF kColumnPen = mfc::RGB(255, 128, 128);

/* The Filename column's width while no name has been measured. */
constexpr char kSamplePath[] =
    "C:\\TAVO\\SAMPLES\\DATA\\GRAPHICS\\BACKGROUNDS\\LEVEL01\\SAMPLE_BACKGROUND1.PIC";
static_assert(sizeof kSamplePath - 1 == 72, "the sample path is 72 characters");

const char *const kTitles[6] = {"Filename", "Date", "Time", "Size", "Alignment", "File #"};
const char *const kSamples[6] = {"", " 12/34/5678 ", " 12:34:00 ", "123456789012", " Alignment ",
                                 " 123456 "};

bool LocalTime(int32_t t, std::tm *out) {
  if (t < 0) return false;
  std::time_t tt = (std::time_t)t;
  return localtime_r(&tt, out) != nullptr;
}

}  // namespace
}  // namespace view

std::string FormatDate(int32_t t) {
  std::tm tm;
  if (!view::LocalTime(t, &tm)) return "--/--/----";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900);
  return buf;
}

std::string FormatTime(int32_t t) {
  std::tm tm;
  if (!view::LocalTime(t, &tm)) return "--:--";
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d", tm.tm_hour, tm.tm_min);
  return buf;
}

CSectorpackView::CSectorpackView() {
  font_ = ReadDisplayFont(mfc::GetProfile());
  seconds_clock = [] { return (int64_t)std::time(nullptr); };
}

void CSectorpackView::OnInitialUpdate() {
  SetWindowText(kViewWindowText);
  SetScrollSizes({100, 100}, {0, 0}, {0, 0});
  DragAcceptFiles(true);
  mfc::CScrollView::OnInitialUpdate();
}

void CSectorpackView::SetDisplayFont(const mfc::LOGFONT &lf) {
  font_ = lf;
  name_widths_.clear();
  slot_widths_.clear();
  ResetWidest();
}

/* Rows that fit below the header, one partly shown included. */
int32_t CSectorpackView::RowsThatFit(int32_t client_h) const {
  int32_t h = layout_.h > 0 ? layout_.h : 1;
  int32_t n = (client_h - (h + 2)) / h + 1;
  return n > 0 ? n : 0;
}

namespace view {

/* Column k's text at (x, ty), kept between the column lines: text
** measured on one device may be drawn wider on another, and paper never
** lets a cell's text cross a line.  The clip is the column over the
** whole band of rows, not the text's own row: a row holds its text's
** height, but hinting snaps the outlines of small glyphs to whole device
** pixels, up to a pixel above or below that height (a zoomed-out preview
** of a face whose capitals reach its ascent lost their tops to a clip one
** unit above the text). */
void CellText(mfc::CDC &dc, const CSectorpackView::Layout &L, int k, int32_t x, int32_t ty,
              const std::string &text) {
  mfc::CRect cell{k == 0 ? 0 : L.x[k] - 3, L.band_top, L.x[k + 1] - 4, L.band_bottom};
  dc.ExtTextOut(x, ty, mfc::ETO_CLIPPED, cell, text);
}

/* The header row's titles, each in its column. */
void DrawTitles(mfc::CDC &dc, const CSectorpackView::Layout &L, int32_t top) {
  for (int k = 0; k < 6; k++) CellText(dc, L, k, L.x[k], top + 1, kTitles[k]);
}

}  // namespace view

void CSectorpackView::DrawRow(mfc::CDC &dc, const Layout &L, const CFileEntry &e, int32_t pos, int32_t y) {
  const int32_t *x = L.x;
  char buf[32];
  int32_t ty = y + 2;
  view::CellText(dc, L, 0, 4, ty, e.name);
  view::CellText(dc, L, 1, x[1], ty, FormatDate(e.time));
  view::CellText(dc, L, 2, x[2], ty, FormatTime(e.time));
  std::snprintf(buf, sizeof buf, "%12d", (int)e.size);
  view::CellText(dc, L, 3, x[4] - 4 - L.lean - dc.GetTextExtent(buf).cx, ty, buf);
  view::CellText(dc, L, 4, x[4] + (x[5] - x[4]) / 2, ty, e.align ? "Yes" : "No");
  std::snprintf(buf, sizeof buf, "%d", (int)pos + 1);
  view::CellText(dc, L, 5, x[5], ty, buf);
  dc.MoveTo(0, y + L.h);
  dc.LineTo(x[6] - 3, y + L.h);
}

void CSectorpackView::LayOutColumns(mfc::CDC &dc, Layout *L) const {
  mfc::TEXTMETRIC tm = dc.GetTextMetrics();
  L->h = tm.tmHeight + 4;
  /* A size ends with a digit: the room its ink needs past its advance,
  ** as the face draws it (a slanted face leans by its own angle; a
  ** fixed share of the ascent left sizes short of their column's line).
  ** The size's leading blanks give the room. */
  L->lean = tm.tmDigitOverhang;
  int32_t w[6];
  w[0] = widest_ ? widest_ + tm.tmMaxCharWidth : dc.GetTextExtent(view::kSamplePath).cx;
  for (int k = 1; k < 6; k++) w[k] = dc.GetTextExtent(view::kSamples[k]).cx;
  L->x[0] = 4;
  L->x[1] = w[0] + 4;
  for (int k = 2; k <= 6; k++) L->x[k] = L->x[k - 1] + w[k - 1];
}

int32_t CSectorpackView::NameWidth(mfc::CDC &dc, int32_t slot, const std::string &name) {
  if ((size_t)slot >= slot_widths_.size()) slot_widths_.resize((size_t)slot + 1);
  SlotWidth &kept = slot_widths_[(size_t)slot];
  if (kept.width >= 0 && kept.name == name) return kept.width;
  auto it = name_widths_.find(name);
  if (it == name_widths_.end()) it = name_widths_.emplace(name, dc.GetTextExtent(name).cx).first;
  kept = {name, it->second};
  return kept.width;
}

void CSectorpackView::UpdateWidest(mfc::CDC &dc) {
  const CFileList &list = GetDocument()->List();
  size_t listed = 0;
  for (int32_t i = 0; i < list.Capacity(); i++) {
    const CFileEntry &e = list.Slot(i);
    if (!e.in_use) continue;
    widest_ = std::max(widest_, NameWidth(dc, i, e.name));
    listed++;
  }
  slot_widths_.resize(std::min(slot_widths_.size(), (size_t)list.Capacity()));
  if (name_widths_.size() <= 2 * listed + 64) return;
  decltype(name_widths_) kept;
  for (int32_t i = 0; i < list.Capacity(); i++) {
    const CFileEntry &e = list.Slot(i);
    if (e.in_use) kept.emplace(e.name, slot_widths_[(size_t)i].width);
  }
  name_widths_.swap(kept);
}

void CSectorpackView::OnDraw(mfc::CDC &dc) {
  CSectorpackDoc *doc = GetDocument();
  if (!doc) return;
  CFileList &list = doc->List();
  dc.SelectFont(font_);
  Layout &L = layout_;
  /* A print job measured every name once, before its first page. */
  if (!dc.IsPrinting()) UpdateWidest(dc);
  LayOutColumns(dc, &L);

  if (dc.IsPrinting()) {
    DrawPage(dc, *dc.PrintInfo());
    return;
  }
  mfc::CRect client = GetClientRect();
  mfc::CPoint pos = GetScrollPosition();
  L.header_top = pos.y;
  L.header_bottom = pos.y + L.h + 2;
  L.band_top = L.header_top;
  L.band_bottom = L.header_top + std::max(client.Height(), L.h + 2);
  dc.FillSolidRect({0, L.header_top, L.x[6], L.header_bottom}, view::kHeaderBrush);
  dc.SelectPen(view::kRowPen);
  dc.SetBkMode(mfc::TRANSPARENT);
  view::DrawTitles(dc, L, L.header_top);

  list.Compact(0);
  L.first = std::max(0, (int32_t)(pos.y * scale_));
  L.first_row_top = L.header_bottom;
  int32_t n = RowsThatFit(client.Height());
  int32_t y = L.first_row_top;
  for (int32_t i = L.first, drawn = 0; i < list.Count() && drawn < n; i++, drawn++) {
    DrawRow(dc, L, list.Slot(i), i, y);
    y += L.h;
  }
  L.last_row_bottom = y;

  dc.SelectPen(view::kColumnPen);
  for (int k = 1; k <= 6; k++) {
    dc.MoveTo(L.x[k] - 4, L.header_top);
    dc.LineTo(L.x[k] - 4, L.last_row_bottom);
  }

  /* One vertical unit is one row while T stays within a scroll bar's
  ** range; longer lists scale. */
  int32_t t = list.Count() + client.Height() - n + 2;
  scale_ = std::max(1.0, (double)t / 32765.0);
  int32_t vpage = (int32_t)((client.Height() / L.h) * 3 / 4);
  SetScrollSizes({L.x[6], (int32_t)(t / scale_)}, {client.Width(), vpage}, {10, 1});

  if (dragging_ && drag_source_ >= 0 && drag_source_ < list.Count()) {
    const std::string &name = list.Slot(drag_source_).name;
    mfc::CSize ext = dc.GetTextExtent(name);
    mfc::CPoint at{drag_at_.x + pos.x, drag_at_.y + pos.y};
    drag_box_ = {at.x, at.y, at.x + ext.cx + 2, at.y + ext.cy + 2};
    dc.FillSolidRect(drag_box_, view::kHeaderBrush);
    dc.FrameRect(drag_box_);
    dc.TextOut(at.x + 1, at.y + 1, name);
  }
}

/* A printed page: the header row at the top, then the page's rows, as
** many whole rows as fit below it (page breaks fall between rows).  A
** table wider than the printable width is drawn smaller, scaled to fit
** that width, so that rows are shorter too and more of them fit.  The
** screen's layout and scroll state are left alone. */
double CSectorpackView::PrintScale(const mfc::CPrintInfo &info, const Layout &L) {
  int32_t room = info.page_rect.Width();
  return L.x[6] > room && room > 0 ? (double)room / L.x[6] : 1.0;
}

int32_t CSectorpackView::RowsPerPage(const mfc::CPrintInfo &info, int32_t h, double scale) const {
  int32_t height = (int32_t)(info.page_rect.Height() / scale);
  int32_t fit = (height - (h + 2)) / (h > 0 ? h : 1);
  return std::max(1, fit);
}

/* The widest name is measured here, once for the whole job: the pages
** then lay out from it, so a print costs a few measurements per entry
** however many pages it has. */
void CSectorpackView::OnPreparePrinting(mfc::CPrintInfo &info) {
  mfc::CDC dc(mfc::GetBackend());
  dc.SelectFont(font_);
  if (GetDocument()) UpdateWidest(dc);
  Layout L;
  LayOutColumns(dc, &L);
  int32_t per = RowsPerPage(info, L.h, PrintScale(info, L));
  int32_t n = GetDocument() ? GetDocument()->List().Count() : 0;
  info.max_page = std::max(1, (n + per - 1) / per);
}

/* The screen's columns, whole, each name whole: a page too narrow for
** them draws them all smaller (PrintScale). */
void CSectorpackView::DrawPage(mfc::CDC &dc, const mfc::CPrintInfo &info) {
  CFileList &list = GetDocument()->List();
  Layout L = layout_;
  double scale = PrintScale(info, L);
  if (scale < 1) dc.ScaleDrawing(scale);
  int32_t top = info.page_rect.top;
  /* The band starts a row above the page: the header's titles are kept
  ** whole up to the printable area's own edge, which the preview draws
  ** with a pixel to spare for a hinted top row. */
  L.band_top = top - (L.h + 2);
  L.band_bottom = top + (int32_t)(info.page_rect.Height() / scale);
  dc.FillSolidRect({0, top, L.x[6], top + L.h + 2}, view::kHeaderBrush);
  dc.SelectPen(view::kRowPen);
  dc.SetBkMode(mfc::TRANSPARENT);
  view::DrawTitles(dc, L, top);
  int32_t per = RowsPerPage(info, L.h, scale);
  int32_t first = (info.cur_page - 1) * per;
  int32_t y = top + L.h + 2;
  for (int32_t i = first; i < list.Count() && i < first + per; i++) {
    DrawRow(dc, L, list.Slot(i), i, y);
    y += L.h;
  }
  dc.SelectPen(view::kColumnPen);
  for (int k = 1; k <= 6; k++) {
    dc.MoveTo(L.x[k] - 4, top);
    dc.LineTo(L.x[k] - 4, y);
  }
}

int32_t CSectorpackView::HitTestRow(mfc::CPoint client) const {
  mfc::CPoint pos = GetScrollPosition();
  int32_t x = client.x + pos.x, y = client.y + pos.y;
  const Layout &L = layout_;
  if (y <= L.first_row_top) return -1;
  if (y >= L.last_row_bottom) return -2;
  if (x >= L.x[6]) return -3;
  return L.first + (y - L.first_row_top) / (L.h > 0 ? L.h : 1);
}

void CSectorpackView::OnVScroll(wnd::ScrollCode code, int32_t thumb) {
  mfc::CPoint pos = GetScrollPosition();
  int32_t y = pos.y;
  switch (code) {
    case wnd::ScrollCode::LineUp: y -= 1; break;
    case wnd::ScrollCode::LineDown: y += 1; break;
    case wnd::ScrollCode::PageUp: y -= PageSize().cy; break;
    case wnd::ScrollCode::PageDown: y += PageSize().cy; break;
    case wnd::ScrollCode::ThumbTrack:
    case wnd::ScrollCode::ThumbPosition: y = thumb; break;
    case wnd::ScrollCode::Top: y = 0; break;
    case wnd::ScrollCode::Bottom: y = GetTotalSize().cy; break;
    case wnd::ScrollCode::EndScroll: return;
  }
  ScrollToPosition({pos.x, std::max(0, y)});
  Invalidate();
}

void CSectorpackView::OnLButtonDown(mfc::CPoint p) {
  drag_source_ = HitTestRow(p);
  if (drag_source_ < 0) return;
  dragging_ = true;
  drag_at_ = p;
}

void CSectorpackView::OnMouseMove(mfc::CPoint p) {
  if (!dragging_) return;
  drag_at_ = p;
  Invalidate();
}

/* A drag that changes the order changes what Save writes, so it marks
** the document modified. */
void CSectorpackView::OnLButtonUp(mfc::CPoint p) {
  if (!dragging_) return;
  dragging_ = false;
  CSectorpackDoc *doc = GetDocument();
  int32_t target = HitTestRow(p);
  if (target < 0) target = doc->List().Count();
  int32_t source = drag_source_;
  drag_source_ = -1;
  bool moved = source != target && doc->List().MoveTo(source, target);
  if (moved) doc->SetModifiedFlag(true);
  Invalidate();
  if (moved) doc->UpdateAllViews(this);
}

void CSectorpackView::OnContextMenu(mfc::CPoint p) {
  context_row = HitTestRow(p);
  uint32_t id = mfc::TrackPopupMenu(ContextMenu(), p);
  if (id == 0) return;
  mfc::CMDIChildWnd *f = GetParentFrame();
  if (f && f->GetMDIFrame()) {
    f->GetMDIFrame()->SendCommand(id);
    return;
  }
  mfc::CCmdUI ui(id);
  if (OnCmdMsg(id, &ui) && ui.enabled) OnCmdMsg(id, nullptr);
}

}  // namespace sp
