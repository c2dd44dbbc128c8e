/*
** Drawing: logical fonts, pens and brushes, and a device context that
** records what is drawn as a display list of the windowing layer.  Text
** is measured by the backend (fixed metrics without one), so a headless
** run lays out exactly as the tests compute it.
**
** Coordinates given to a CDC are logical; the viewport origin (set by a
** scroll view to minus its scroll position) turns them into client
** coordinates for the list.
*/
#ifndef MFC_GDI_H
#define MFC_GDI_H

#include <cstdint>
#include <string>

#include "window/backend.h"

namespace mfc {

using COLORREF = uint32_t; /* 0x00BBGGRR as GDI keeps it */
constexpr COLORREF RGB(uint8_t r, uint8_t g, uint8_t b) {
  return (COLORREF)r | ((COLORREF)g << 8) | ((COLORREF)b << 16);
}
/* The display list's 0x00RRGGBB form. */
constexpr uint32_t ToRgb(COLORREF c) {
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

/* GDI's logical font, with the fields the programs set. */
struct LOGFONT {
  int32_t lfHeight = 0;
  int32_t lfWidth = 0;
  int32_t lfEscapement = 0;
  int32_t lfOrientation = 0;
  int32_t lfWeight = 400;
  uint8_t lfItalic = 0;
  uint8_t lfUnderline = 0;
  uint8_t lfStrikeOut = 0;
  uint8_t lfCharSet = 0;
  uint8_t lfOutPrecision = 0;
  uint8_t lfClipPrecision = 0;
  uint8_t lfQuality = 0;
  uint8_t lfPitchAndFamily = 0;
  std::string lfFaceName; /* at most 31 characters */
};

wnd::FontSpec ToFontSpec(const LOGFONT &lf);
LOGFONT FromFontSpec(const wnd::FontSpec &f);

struct CSize {
  int32_t cx = 0, cy = 0;
};
struct CPoint {
  int32_t x = 0, y = 0;
};
struct CRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
};

struct TEXTMETRIC {
  int32_t tmHeight = 0;
  int32_t tmAscent = 0;
  int32_t tmAveCharWidth = 0;
  int32_t tmMaxCharWidth = 0;
  /* How far a digit's ink reaches past its advance (wnd::FontMetrics). */
  int32_t tmDigitOverhang = 0;
};

enum : int32_t { TRANSPARENT = 1, OPAQUE = 2 };
enum : uint32_t { ETO_CLIPPED = 4 };
enum : int32_t { LOGPIXELSY = 90 };

struct CPrintInfo;

class CDC {
 public:
  /* Over a backend for measuring; null measures with the fixed metrics. */
  explicit CDC(wnd::Backend *backend);

  /* Selecting returns the previous object, as GDI does. */
  LOGFONT SelectFont(const LOGFONT &lf);
  COLORREF SelectPen(COLORREF pen);
  void SetBkMode(int32_t mode) { bk_mode_ = mode; }
  void SetTextColor(COLORREF c) { text_color_ = c; }
  void SetViewportOrg(int32_t x, int32_t y) {
    org_x_ = x;
    org_y_ = y;
  }
  CPoint GetViewportOrg() const { return {org_x_, org_y_}; }

  CSize GetTextExtent(const std::string &text) const;
  TEXTMETRIC GetTextMetrics() const;
  int32_t GetDeviceCaps(int32_t index) const;

  void FillSolidRect(const CRect &r, COLORREF c);
  /* Frame with the current pen. */
  void FrameRect(const CRect &r);
  void MoveTo(int32_t x, int32_t y) {
    cur_x_ = x;
    cur_y_ = y;
  }
  void LineTo(int32_t x, int32_t y);
  void TextOut(int32_t x, int32_t y, const std::string &text);
  /* TextOut; with ETO_CLIPPED nothing of the text shows outside r. */
  void ExtTextOut(int32_t x, int32_t y, uint32_t options, const CRect &r, const std::string &text);

  /* What is drawn after this shows `factor` times its size about the
  ** device's origin (a page wider than its paper drawn smaller, as a
  ** mapping mode would); coordinates and measurements stay as they are.
  ** The drawing starts at 1. */
  void ScaleDrawing(double factor);

  /* A printer DC: what is drawn is one page, in points. */
  void SetPrinting(CPrintInfo *info) { print_ = info; }
  bool IsPrinting() const { return print_ != nullptr; }
  CPrintInfo *PrintInfo() const { return print_; }

  const wnd::DisplayList &List() const { return list_; }
  wnd::DisplayList TakeList() { return std::move(list_); }

 private:
  wnd::Rect Client(int32_t l, int32_t t, int32_t r, int32_t b) const;
  /* The selected font's metrics, asked of the backend once per font
  ** selected: every text measured needs its height. */
  const wnd::FontMetrics &Metrics() const;

  wnd::Backend *backend_;
  LOGFONT font_;
  mutable bool have_metrics_ = false;
  mutable wnd::FontMetrics metrics_;
  COLORREF pen_ = 0;
  COLORREF text_color_ = 0;
  int32_t bk_mode_ = OPAQUE;
  int32_t org_x_ = 0, org_y_ = 0;
  int32_t cur_x_ = 0, cur_y_ = 0;
  wnd::DisplayList list_;
  CPrintInfo *print_ = nullptr;
};

/* One print or preview run: the page area (points, from the printable
** area's top left), the pages the view counted and the page being drawn
** (from 1). */
struct CPrintInfo {
  CRect page_rect;
  int32_t max_page = 1;
  int32_t cur_page = 1;
  bool preview = false;
};

}  // namespace mfc

#endif
