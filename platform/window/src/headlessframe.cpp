/*
** Headless frame window: scripted mouse, drops, scrolling and commands in
** one queue, scripted answers for popups and common dialogs, and the
** last display list kept for inspection.
*/
#include "window/headless.h"

#include "window/cairorender.h"

namespace wnd {

namespace headlessframe {
namespace {

// Only kind and position are set; every other field keeps its default.
FrameEvent At(FrameEvent::Kind kind, int32_t x, int32_t y) {
  FrameEvent e;
  e.kind = kind;
  e.x = x;
  e.y = y;
  return e;
}

}  // namespace
}  // namespace headlessframe

// This always succeeds and records the spec's parts so they can be read back later.
bool HeadlessBackend::CreateFrameWindow(const FrameSpec &spec) {
  frame_ = {true, spec.title, spec.width, spec.height};
  frame_menus_ = spec.menus;
  accelerators_ = spec.accelerators;
  toolbar_ = spec.toolbar;
  panes_ = spec.status_panes;
  return true;
}

bool HeadlessBackend::PeekFrameEvent(FrameEvent *out) {
  if (frame_queue_.empty()) return false;
  *out = std::move(frame_queue_.front());
  frame_queue_.pop_front();
  // Remembering the delivered trigger lets TrackPopupMenu tell whether a popup answers the right
  // click that was actually handed out.
  if (out->kind == FrameEvent::Kind::RightClick) delivered_click_ = out->trigger;
  return true;
}

void HeadlessBackend::PostFrameQuit(int32_t status) {
  FrameEvent e;
  e.kind = FrameEvent::Kind::Quit;
  e.code = (uint32_t)status;
  frame_queue_.push_back(e);
}

uint32_t HeadlessBackend::TrackPopupMenu(const Menu &menu, int32_t, int32_t, uint32_t trigger) {
  last_popup_ = menu;
  last_popup_trigger_ = trigger;
  popups_shown_++;
  // A popup with trigger 0, or one for a click never delivered, is counted as untriggered and
  // returns 0. It leaves the scripted choices unconsumed.
  if (trigger == 0 || trigger != delivered_click_) {
    untriggered_popups_++;
    return 0;
  }
  // From here a scripted choice is consumed even when the menu lacks that id or it is disabled, so
  // a wrong script shifts later answers.
  if (popups_.empty()) return 0;
  uint32_t id = popups_.front();
  popups_.pop_front();
  /* A disabled item cannot be chosen, as with a real menu. */
  for (const MenuItem &mi : menu.items) {
    if (mi.id != id || id == 0) continue;
    bool enabled = true, checked = false;
    // Without an updater every item counts as enabled.
    if (updater_) updater_(id, &enabled, &checked);
    return enabled ? id : 0;
  }
  return 0;
}

std::optional<std::string> HeadlessBackend::FileDialog(const FileDialogSpec &spec) {
  last_file_dialog_ = spec;
  // This shares answers_ with ChooseMenu and OpenFileDialog, so the answers are taken in one order
  // across all three.
  if (answers_.empty()) return std::nullopt;
  std::optional<std::string> a = answers_.front();
  answers_.pop_front();
  return a;
}

std::optional<std::string> HeadlessBackend::FolderDialog(const std::string &title) {
  folder_titles_.push_back(title);
  if (folders_.empty()) return std::nullopt;
  std::optional<std::string> a = folders_.front();
  folders_.pop_front();
  return a;
}

std::optional<FontSpec> HeadlessBackend::FontDialog(const FontSpec &font) {
  last_font_dialog_ = font;
  font_dialogs_++;
  if (fonts_.empty()) return std::nullopt;
  std::optional<FontSpec> a = fonts_.front();
  fonts_.pop_front();
  return a;
}

std::pair<bool, bool> HeadlessBackend::MenuState(uint32_t id) const {
  // With no updater the state is enabled and unchecked, matching what TrackPopupMenu assumes.
  bool enabled = true, checked = false;
  if (updater_) updater_(id, &enabled, &checked);
  return {enabled, checked};
}

void HeadlessBackend::SetClientSize(int32_t cx, int32_t cy) {
  // The size changes at once, before the queued Resize is read, so ClientSize already shows it
  // when the event arrives.
  client_ = {cx, cy};
  frame_queue_.push_back(headlessframe::At(FrameEvent::Kind::Resize, cx, cy));
}

void HeadlessBackend::ClickFrame(int32_t x, int32_t y) {
  frame_queue_.push_back(headlessframe::At(FrameEvent::Kind::MouseDown, x, y));
  frame_queue_.push_back(headlessframe::At(FrameEvent::Kind::MouseUp, x, y));
}

void HeadlessBackend::DragFrame(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  frame_queue_.push_back(headlessframe::At(FrameEvent::Kind::MouseDown, x0, y0));
  // The middle move uses integer division: a drag from (0,0) to (5,9) passes (2,4).
  frame_queue_.push_back(headlessframe::At(FrameEvent::Kind::MouseMove, (x0 + x1) / 2, (y0 + y1) / 2));
  frame_queue_.push_back(headlessframe::At(FrameEvent::Kind::MouseMove, x1, y1));
  frame_queue_.push_back(headlessframe::At(FrameEvent::Kind::MouseUp, x1, y1));
}

void HeadlessBackend::RightClickFrame(int32_t x, int32_t y) {
  FrameEvent e = headlessframe::At(FrameEvent::Kind::RightClick, x, y);
  // Triggers count up from 1. Removing any queued right click keeps only the newest pending: two
  // calls before peeking deliver trigger 2 only.
  e.trigger = ++right_clicks_;
  std::erase_if(frame_queue_, [](const FrameEvent &q) { return q.kind == FrameEvent::Kind::RightClick; });
  frame_queue_.push_back(e);
}

void HeadlessBackend::DropOnFrame(int32_t x, int32_t y, std::vector<std::string> files) {
  FrameEvent e = headlessframe::At(FrameEvent::Kind::Drop, x, y);
  e.files = std::move(files);
  frame_queue_.push_back(std::move(e));
}

void HeadlessBackend::ScrollFrame(ScrollCode code, int32_t pos) {
  FrameEvent e;
  e.kind = FrameEvent::Kind::VScroll;
  e.code = (uint32_t)code;
  e.pos = pos;
  frame_queue_.push_back(e);
}

void HeadlessBackend::HScrollFrame(ScrollCode code, int32_t pos) {
  ScrollFrame(code, pos);
  // ScrollFrame has just appended the event, so back() is that event and only its kind is changed.
  frame_queue_.back().kind = FrameEvent::Kind::HScroll;
}

void HeadlessBackend::WheelFrame(int32_t lines, bool sideways) {
  FrameEvent e;
  e.kind = FrameEvent::Kind::Wheel;
  // Code 1 marks a sideways wheel; pos carries the line count and sign.
  e.code = sideways ? 1 : 0;
  e.pos = lines;
  frame_queue_.push_back(e);
}

void HeadlessBackend::CommandFrame(uint32_t id) {
  FrameEvent e;
  e.kind = FrameEvent::Kind::Command;
  e.code = id;
  frame_queue_.push_back(e);
}

/* As a key goes: only the accelerator table turns it into a command. */
bool HeadlessBackend::PressFrameKey(uint32_t mods, uint32_t key) {
  for (const Accelerator &a : accelerators_) {
    // The first accelerator with the same modifiers and key wins. A key with no match queues
    // nothing and returns false.
    if (a.mods != mods || a.key != key) continue;
    CommandFrame(a.id);
    return true;
  }
  return false;
}

void HeadlessBackend::CloseFrame() {
  // The frame is marked closed at once, while the Close event, with no child set, waits in the
  // queue.
  frame_.open = false;
  FrameEvent e;
  e.kind = FrameEvent::Kind::Close;
  frame_queue_.push_back(e);
}

void HeadlessBackend::CreateChild(uint32_t id, const std::string &caption) {
  // Creating an existing id only resets its caption; its rectangle, display list and scroll values
  // stay.
  children_[id].caption = caption;
}

void HeadlessBackend::DestroyChild(uint32_t id) {
  children_.erase(id);
  // Destroying the active child leaves no child active, so PresentChild and SetChildVScroll stop
  // reaching the window.
  if (active_child_ == id) active_child_ = 0;
}

void HeadlessBackend::SetChildCaption(uint32_t id, const std::string &caption) {
  if (auto it = children_.find(id); it != children_.end()) it->second.caption = caption;
}

void HeadlessBackend::SetChildRect(uint32_t id, const Rect &r) {
  if (auto it = children_.find(id); it != children_.end()) it->second.rect = r;
}

void HeadlessBackend::ActivateChild(uint32_t id) {
  auto it = children_.find(id);
  if (it == children_.end()) return;
  active_child_ = id;
  // Activation copies the child's last display list and vertical scroll into the frame-level
  // state; an unknown id changes nothing.
  shown_ = it->second.shown;
  for (int k = 0; k < 3; k++) vscroll_[k] = it->second.vscroll[k];
}

void HeadlessBackend::PresentChild(uint32_t id, const DisplayList &list) {
  auto it = children_.find(id);
  if (it == children_.end()) return;
  it->second.shown = list;
  // Every child keeps its own list, but only the active one reaches Present.
  if (id == active_child_) Present(list);
}

void HeadlessBackend::SetChildVScroll(uint32_t id, int32_t pos, int32_t max, int32_t page) {
  auto it = children_.find(id);
  if (it == children_.end()) return;
  int32_t v[3] = {pos, max, page};
  // The values are stored for a later ActivateChild even when the child is inactive.
  for (int k = 0; k < 3; k++) it->second.vscroll[k] = v[k];
  if (id == active_child_) SetVScroll(pos, max, page);
}

void HeadlessBackend::SetChildHScroll(uint32_t id, int32_t pos, int32_t max, int32_t page) {
  auto it = children_.find(id);
  if (it == children_.end()) return;
  int32_t v[3] = {pos, max, page};
  for (int k = 0; k < 3; k++) it->second.hscroll[k] = v[k];
}

// This returns the active child's pos, max and page, or zeros when no known child is active.
const int32_t *HeadlessBackend::HScroll() const {
  static const int32_t none[3] = {0, 0, 0};
  auto it = children_.find(active_child_);
  return it == children_.end() ? none : it->second.hscroll;
}

Size HeadlessBackend::ChildClientSize(uint32_t id) {
  auto it = children_.find(id);
  // An unknown child falls back to the frame's client size; a known one uses its rectangle's width
  // and height.
  if (it == children_.end()) return client_;
  const Rect &r = it->second.rect;
  return {r.right - r.left, r.bottom - r.top};
}

void HeadlessBackend::ActivateChildFrame(uint32_t id) {
  FrameEvent e;
  e.kind = FrameEvent::Kind::Activate;
  e.child = id;
  frame_queue_.push_back(e);
}

void HeadlessBackend::CloseChildFrame(uint32_t id) {
  FrameEvent e;
  e.kind = FrameEvent::Kind::Close;
  e.child = id;
  frame_queue_.push_back(e);
}

bool HeadlessBackend::PrintPages(const PrintJob &job, std::string *error) {
  // Each job is recorded before any failure. Without a print path it fails with a message;
  // otherwise it writes a PDF there.
  printed_.push_back(job);
  if (print_path_.empty()) {
    if (error) *error = "No printer is set up.";
    return false;
  }
  return WritePdf(print_path_, job, error);
}

PreviewEnd HeadlessBackend::PreviewPages(const PrintJob &job) {
  previewed_.push_back(job);
  // With no scripted ends left, preview closes.
  if (preview_ends_.empty()) return PreviewEnd::Close;
  PreviewEnd e = preview_ends_.front();
  preview_ends_.pop_front();
  return e;
}

FontMetrics HeadlessBackend::MeasureFont(const FontSpec &font) {
  // The font_metrics_ flag switches from the fixed formulas to metrics taken from drawing with the
  // font.
  return font_metrics_ ? FontMetricsAsDrawn(font) : FixedFontMetrics(font);
}

int32_t HeadlessBackend::MeasureText(const FontSpec &font, const std::string &text) {
  return font_metrics_ ? TextWidthAsDrawn(font, text) : FixedTextWidth(font, text);
}

std::string HeadlessBackend::FontFamily(const FontSpec &font) { return FontFamilyAsDrawn(font); }

namespace headlessframe {
namespace {

/* Draws the window `area` of the preview picture of `page` over px, a
** surface of the window's size whose device space is moved by whole
** pixels, which leaves every pixel as in the whole picture.  The
** surface's unused top byte is cleared. */
bool DrawPreviewArea(const PrintJob &job, size_t page, double zoom, const Rect &area, uint32_t *px) {
  const int32_t w = area.right - area.left, h = area.bottom - area.top;
  cairo_surface_t *s =
      cairo_image_surface_create_for_data(reinterpret_cast<unsigned char *>(px), CAIRO_FORMAT_RGB24, w, h, w * 4);
  // Shifting by the area's corner puts picture point (left, top) at px[0]. With left 100 and top
  // 50, picture pixel (100,50) is px[0].
  cairo_surface_set_device_offset(s, -area.left, -area.top);
  cairo_t *cr = cairo_create(s);
  RenderPreviewPage(cr, job, page, zoom);
  cairo_destroy(cr);
  // Flushing before the status check and before the mask loop makes the drawn pixels visible in
  // px.
  cairo_surface_flush(s);
  const bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  // The mask also runs when drawing failed, though callers then discard the pixels.
  for (size_t i = 0, n = (size_t)w * (size_t)h; i < n; i++) px[i] &= 0xFFFFFF;
  return ok;
}

}  // namespace
}  // namespace headlessframe

std::vector<uint32_t> HeadlessBackend::PreviewPicture(const PrintJob &job, size_t page, double zoom, Size *size) {
  *size = PreviewPictureSize(job.setup, zoom);
  std::vector<uint32_t> out;
  // On failure the vector is empty, but *size still holds the computed picture size.
  if (!PreviewPictureArea(job, page, zoom, {0, 0, size->cx, size->cy}, &out)) out.clear();
  return out;
}

bool HeadlessBackend::PreviewPictureArea(const PrintJob &job, size_t page, double zoom, const Rect &area,
                                         std::vector<uint32_t> *px) {
  const Size size = PreviewPictureSize(job.setup, zoom);
  // The picture must be 1 to 16384 pixels on each side, and the area must be non-empty and lie
  // within it. For an 800x600 picture, {0,0,800,600} passes but a right edge of 801 fails.
  if (size.cx <= 0 || size.cy <= 0 || size.cx > 16384 || size.cy > 16384 || area.left < 0 || area.top < 0 ||
      area.left >= area.right || area.top >= area.bottom || area.right > size.cx || area.bottom > size.cy) {
    px->clear();
    return false;
  }
  /* Resized, not cleared first: pixels it holds already are drawn over,
  ** not set twice. */
  px->resize((size_t)(area.right - area.left) * (size_t)(area.bottom - area.top));
  if (headlessframe::DrawPreviewArea(job, page, zoom, area, px->data())) return true;
  px->clear();
  return false;
}

bool HeadlessBackend::PageSetupDialog() {
  // With no scripted setup the dialog counts as cancelled and page_setup_ keeps its value.
  if (setups_.empty()) return false;
  page_setup_ = setups_.front();
  setups_.pop_front();
  return true;
}

}  // namespace wnd
