/*
** Headless backend: windows that exist only in memory, for tests and for
** machines without a display.  Input is scripted through the methods
** below; what the host does with it is observed through the surface, the
** edit model and the records kept here.
*/
#ifndef WINDOW_HEADLESS_H
#define WINDOW_HEADLESS_H

#include <deque>
#include <initializer_list>
#include <string>

#include "window/backend.h"

namespace wnd {

struct WindowInfo {
  bool open = false;
  std::string title;
  int32_t width = 0, height = 0;
};

class HeadlessBackend : public Backend {
 public:
  HeadlessBackend() = default;

  /* Makes the next CreateMessageWindow fail, as a missing display would. */
  void FailMessageWindow(bool fail) { fail_message_window_ = fail; }

  bool CreateMessageWindow(const std::string &title, int32_t width, int32_t height,
                           EditModel *model) override;
  bool CreateScreenWindow(const std::string &title, const Menu &menu,
                          const Surface &surface) override;
  bool PeekMessage(Message *out) override;
  void PostQuit(int32_t status) override;
  void WaitForInput(uint32_t max_ms) override;
  void Invalidate(const Rect &r) override;
  std::optional<std::string> OpenFileDialog(const std::string &title,
                                            const std::string &filter_name,
                                            const std::string &pattern) override;
  std::function<uint32_t()> Clock() override;
  /* Records the box and answers from the script of AnswerBoxes, or with
  ** the box's first button when the script is used up. */
  BoxAnswer MessageBox(const MessageBoxSpec &box) override;

  /* Scripted input.  PressKey queues a key-down (arrows, Delete);
  ** TypeChar a character, to either window. */
  void PressKey(WindowId w, Key k);
  void TypeChar(WindowId w, uint8_t c);
  /* Types text into the message window, then Enter. */
  void TypeLine(const std::string &text);
  /* Sets the message window's selection as a mouse drag would. */
  void SetSelection(int32_t anchor, int32_t caret);
  /* Chooses a menu item; answer is what the open dialog will give (an
  ** empty optional cancels it). */
  void ChooseMenu(uint32_t id, std::optional<std::string> answer = std::nullopt);
  void Close(WindowId w);

  /* Message boxes: answers given in order to the next boxes shown, and
  ** every box shown so far. */
  void AnswerBoxes(std::initializer_list<BoxAnswer> answers) {
    box_answers_.insert(box_answers_.end(), answers);
  }
  const std::vector<MessageBoxSpec> &Boxes() const { return boxes_; }
  void ClearBoxes() { boxes_.clear(); box_answers_.clear(); }

  /* The injectable clock. */
  void AdvanceClock(uint32_t ms) { now_ += ms; }
  uint32_t Now() const { return now_; }

  /* Observation. */
  const WindowInfo &MessageWindow() const { return message_window_; }
  const WindowInfo &ScreenWindow() const { return screen_window_; }
  const Menu &ScreenMenu() const { return menu_; }
  const Surface &FrameBuffer() const { return surface_; }
  uint32_t Pixel(int32_t x, int32_t y) const;
  const EditModel *Model() const { return model_; }
  std::string MessageText() const { return model_ ? model_->Text() : std::string(); }
  const std::vector<Rect> &Invalidated() const { return invalidated_; }
  void ClearInvalidated() { invalidated_.clear(); }
  size_t Pending() const { return queue_.size(); }
  /* The last wait asked for, and how many were asked. */
  uint32_t LastWaitMs() const { return last_wait_ms_; }
  uint64_t Waits() const { return waits_; }
  /* The last open dialog's title, filter name and pattern. */
  const std::vector<std::string> &LastDialog() const { return last_dialog_; }

  /* Writes the frame buffer as an 8-bit RGB PNG; false on any failure. */
  bool WritePng(const std::string &path) const;

 private:
  bool fail_message_window_ = false;
  WindowInfo message_window_, screen_window_;
  Menu menu_;
  Surface surface_;
  EditModel *model_ = nullptr;
  std::deque<Message> queue_;
  std::deque<std::optional<std::string>> answers_;
  std::vector<Rect> invalidated_;
  std::vector<std::string> last_dialog_;
  std::deque<BoxAnswer> box_answers_;
  std::vector<MessageBoxSpec> boxes_;
  uint32_t now_ = 0;
  uint32_t last_wait_ms_ = 0;
  uint64_t waits_ = 0;
};

}  // namespace wnd

#endif
