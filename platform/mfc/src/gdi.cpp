/*
** The recording device context.
*/
#include "mfc/gdi.h"

namespace mfc {

// A field-for-field copy into the backend's font form. FromFontSpec goes the other way and
// narrows.
wnd::FontSpec ToFontSpec(const LOGFONT &lf) {
  wnd::FontSpec f;
  f.face = lf.lfFaceName;
  f.height = lf.lfHeight;
  f.weight = lf.lfWeight;
  f.italic = lf.lfItalic;
  f.charset = lf.lfCharSet;
  f.pitch_family = lf.lfPitchAndFamily;
  f.quality = lf.lfQuality;
  return f;
}

// The face is cut to 31 characters and the byte fields keep only their low 8 bits, so only values
// that fit survive a round trip. Italic becomes exactly 0 or 1.
LOGFONT FromFontSpec(const wnd::FontSpec &f) {
  LOGFONT lf;
  lf.lfFaceName = f.face.substr(0, 31);
  lf.lfHeight = f.height;
  lf.lfWeight = f.weight;
  lf.lfItalic = (uint8_t)(f.italic != 0);
  lf.lfCharSet = (uint8_t)f.charset;
  lf.lfPitchAndFamily = (uint8_t)f.pitch_family;
  lf.lfQuality = (uint8_t)f.quality;
  return lf;
}

// A fresh context draws in Arial until a font is selected.
CDC::CDC(wnd::Backend *backend) : backend_(backend) { font_.lfFaceName = "Arial"; }

LOGFONT CDC::SelectFont(const LOGFONT &lf) {
  LOGFONT old = font_;
  font_ = lf;
  // A new font drops the cached metrics, and Metrics measures again on its next use.
  have_metrics_ = false;
  return old;
}

const wnd::FontMetrics &CDC::Metrics() const {
  // Measured lazily and cached. Without a backend, fixed metrics are used, so a context with no
  // window can still lay out text.
  if (!have_metrics_) {
    wnd::FontSpec f = ToFontSpec(font_);
    metrics_ = backend_ ? backend_->MeasureFont(f) : wnd::FixedFontMetrics(f);
    have_metrics_ = true;
  }
  return metrics_;
}

COLORREF CDC::SelectPen(COLORREF pen) {
  COLORREF old = pen_;
  pen_ = pen;
  return old;
}

CSize CDC::GetTextExtent(const std::string &text) const {
  wnd::FontSpec f = ToFontSpec(font_);
  int32_t w = backend_ ? backend_->MeasureText(f, text) : wnd::FixedTextWidth(f, text);
  // The width depends on the string, while the height is always the font's line height.
  return {w, Metrics().height};
}

TEXTMETRIC CDC::GetTextMetrics() const {
  const wnd::FontMetrics &m = Metrics();
  return {m.height, m.ascent, m.ave_char_width, m.max_char_width, m.digit_overhang};
}

int32_t CDC::GetDeviceCaps(int32_t index) const {
  // Only LOGPIXELSY is answered: the screen's vertical DPI, or 96 without a backend. Every other
  // index gives 0.
  if (index == LOGPIXELSY) return backend_ ? backend_->ScreenDpiY() : 96;
  return 0;
}

wnd::Rect CDC::Client(int32_t l, int32_t t, int32_t r, int32_t b) const {
  // Every recorded coordinate is shifted by the viewport origin. With origin (0, -200), a
  // rectangle whose top is at 250 is recorded at 50.
  return {l + org_x_, t + org_y_, r + org_x_, b + org_y_};
}

void CDC::FillSolidRect(const CRect &r, COLORREF c) {
  wnd::DrawOp op;
  op.kind = wnd::DrawOp::Kind::Fill;
  op.rect = Client(r.left, r.top, r.right, r.bottom);
  op.color = ToRgb(c);
  list_.push_back(std::move(op));
}

void CDC::FrameRect(const CRect &r) {
  wnd::DrawOp op;
  op.kind = wnd::DrawOp::Kind::Frame;
  op.rect = Client(r.left, r.top, r.right, r.bottom);
  op.color = ToRgb(pen_);
  list_.push_back(std::move(op));
}

void CDC::LineTo(int32_t x, int32_t y) {
  wnd::DrawOp op;
  op.kind = wnd::DrawOp::Kind::Line;
  // A line runs from the current point to (x, y), and that end becomes the next start, so
  // successive calls draw a connected path.
  op.rect = Client(cur_x_, cur_y_, x, y);
  op.color = ToRgb(pen_);
  list_.push_back(std::move(op));
  cur_x_ = x;
  cur_y_ = y;
}

// The scale is recorded as an op of its own, and no coordinates are changed here.
void CDC::ScaleDrawing(double factor) {
  wnd::DrawOp op;
  op.kind = wnd::DrawOp::Kind::Scale;
  op.scale = factor;
  list_.push_back(std::move(op));
}

void CDC::TextOut(int32_t x, int32_t y, const std::string &text) {
  // The text's rectangle is its measured extent from (x, y), in the font selected at this moment.
  CSize ext = GetTextExtent(text);
  wnd::DrawOp op;
  op.kind = wnd::DrawOp::Kind::Text;
  op.rect = Client(x, y, x + ext.cx, y + ext.cy);
  op.color = ToRgb(text_color_);
  op.text = text;
  op.font = ToFontSpec(font_);
  list_.push_back(std::move(op));
}

void CDC::ExtTextOut(int32_t x, int32_t y, uint32_t options, const CRect &r, const std::string &text) {
  TextOut(x, y, text);
  // Clipping is added to the op TextOut just appended. Without ETO_CLIPPED, the rectangle r is
  // ignored.
  if (!(options & ETO_CLIPPED)) return;
  list_.back().clipped = true;
  list_.back().clip = Client(r.left, r.top, r.right, r.bottom);
}

}  // namespace mfc
