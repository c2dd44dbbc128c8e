/*
** Headless backend: an in-memory message queue over the edit model and a
** frame buffer owned by the host.
*/
#include "window/headless.h"

#include <algorithm>

namespace wnd {

bool HeadlessBackend::CreateMessageWindow(const std::string &title, int32_t width,
                                          int32_t height, EditModel *model) {
  if (fail_message_window_) return false;
  message_window_ = {true, title, width, height};
  model_ = model;
  return true;
}

bool HeadlessBackend::CreateScreenWindow(const std::string &title, const Menu &menu,
                                         const Surface &surface) {
  screen_window_ = {true, title, surface.width, surface.height};
  menu_ = menu;
  surface_ = surface;
  return true;
}

bool HeadlessBackend::PeekMessage(Message *out) {
  if (queue_.empty()) return false;
  *out = queue_.front();
  queue_.pop_front();
  return true;
}

void HeadlessBackend::PostQuit(int32_t status) {
  queue_.push_back({MsgKind::Quit, WindowId::Screen, (uint32_t)status});
}

/* Nothing ever arrives while waiting, so the wait is only recorded; time
** moves only when a test advances the clock. */
void HeadlessBackend::WaitForInput(uint32_t max_ms) {
  if (!queue_.empty()) return;
  last_wait_ms_ = max_ms;
  waits_++;
}

/* The rectangles are kept for tests to read until they clear them; a run
** that never does (pagepeek --headless) must not grow without end, so a
** full list becomes the one rectangle that covers it all, as a window's
** update region merges what is invalidated before it is painted. */
static constexpr size_t kMaxInvalidated = 4096;

void HeadlessBackend::Invalidate(const Rect &r) {
  if (invalidated_.size() >= kMaxInvalidated) {
    Rect all = invalidated_.front();
    for (const Rect &k : invalidated_) {
      all.left = std::min(all.left, k.left);
      all.top = std::min(all.top, k.top);
      all.right = std::max(all.right, k.right);
      all.bottom = std::max(all.bottom, k.bottom);
    }
    invalidated_.assign(1, all);
  }
  invalidated_.push_back(r);
}

std::optional<std::string> HeadlessBackend::OpenFileDialog(const std::string &title,
                                                           const std::string &filter_name,
                                                           const std::string &pattern) {
  last_dialog_ = {title, filter_name, pattern};
  if (answers_.empty()) return std::nullopt;
  std::optional<std::string> a = answers_.front();
  answers_.pop_front();
  return a;
}

BoxAnswer HeadlessBackend::MessageBox(const MessageBoxSpec &box) {
  boxes_.push_back(box);
  if (box_answers_.empty()) return DefaultAnswer(box.buttons);
  BoxAnswer a = box_answers_.front();
  box_answers_.pop_front();
  return a;
}

std::function<uint32_t()> HeadlessBackend::Clock() {
  return [this] { return now_; };
}

void HeadlessBackend::PressKey(WindowId w, Key k) {
  queue_.push_back({MsgKind::KeyDown, w, (uint32_t)k});
}

void HeadlessBackend::TypeChar(WindowId w, uint8_t c) {
  queue_.push_back({MsgKind::Char, w, c});
}

void HeadlessBackend::TypeLine(const std::string &text) {
  for (unsigned char c : text) TypeChar(WindowId::Messages, c);
  TypeChar(WindowId::Messages, 13);
}

void HeadlessBackend::SetSelection(int32_t anchor, int32_t caret) {
  if (model_) model_->SetSel(anchor, caret);
}

void HeadlessBackend::ChooseMenu(uint32_t id, std::optional<std::string> answer) {
  queue_.push_back({MsgKind::Command, WindowId::Screen, id});
  answers_.push_back(std::move(answer));
}

void HeadlessBackend::Close(WindowId w) {
  (w == WindowId::Messages ? message_window_ : screen_window_).open = false;
  queue_.push_back({MsgKind::Closed, w, 0});
}

uint32_t HeadlessBackend::Pixel(int32_t x, int32_t y) const {
  if (!surface_.pixels || x < 0 || y < 0 || x >= surface_.width || y >= surface_.height)
    return 0;
  return surface_.pixels[(size_t)y * (size_t)surface_.width + (size_t)x];
}

}  // namespace wnd
