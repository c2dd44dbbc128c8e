/*
** GTK 3 backend: the message window is a monospace text view over the
** edit model, the screen window a menu bar over a drawing area painted
** from the frame buffer.  GTK's own events are turned into Messages and
** queued; the host takes them one per loop turn.
*/
#ifndef WINDOW_GTKBACKEND_H
#define WINDOW_GTKBACKEND_H

#include <memory>

#include "window/backend.h"

namespace wnd {

class GtkBackend : public Backend {
 public:
  GtkBackend();
  ~GtkBackend() override;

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
  BoxAnswer MessageBox(const MessageBoxSpec &box) override;

  struct State;

 private:
  std::unique_ptr<State> st_;
};

}  // namespace wnd

#endif
