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

  /* The frame window (gtkframe.cpp): a menu bar, a drawing area painted
  ** from the display list with Pango text, scroll bars and a
  ** status line; files dropped from a file manager arrive as Drop. */
  bool CreateFrameWindow(const FrameSpec &spec) override;
  void SetFrameTitle(const std::string &title) override;
  void SetFrameMenus(const std::vector<Menu> &menus) override;
  void SetMenuUpdater(MenuUpdater updater) override;
  void SetCommandPrompts(CommandPrompts prompts) override;
  void SetStatusText(const std::string &text) override;
  /* What the status line's message area shows now. */
  std::string StatusText() const;
  void Present(const DisplayList &list) override;
  Size ClientSize() override;
  void SetVScroll(int32_t pos, int32_t max, int32_t page) override;
  bool PeekFrameEvent(FrameEvent *out) override;
  void PostFrameQuit(int32_t status) override;
  FontMetrics MeasureFont(const FontSpec &font) override;
  int32_t MeasureText(const FontSpec &font, const std::string &text) override;
  int32_t ScreenDpiY() override;
  /* The menu opens as the right click's whose trigger it is given, with
  ** a copy of that click's event. */
  uint32_t TrackPopupMenu(const Menu &menu, int32_t x, int32_t y, uint32_t trigger) override;
  std::optional<std::string> FileDialog(const FileDialogSpec &spec) override;
  std::optional<std::string> FolderDialog(const std::string &title) override;
  std::optional<FontSpec> FontDialog(const FontSpec &font) override;
  bool RunDialog(DialogSpec &spec, const DialogClick &on_click) override;
  uint32_t ShowDialog(const DialogSpec &spec, DialogPress on_press) override;
  void UpdateDialog(uint32_t dialog, const DialogSpec &spec) override;
  void CloseDialog(uint32_t dialog) override;
  /* How many waits for a modeless dialog's paint ended without one (a
  ** dialog minimised or unmapped is waited for once, not at every
  ** update). */
  uint64_t PaintWaitsInVain() const;
  /* Whether the frame window was destroyed by another program: the
  ** program is then ending, and no dialog or box is shown or waited on. */
  bool FrameLost() const;
  void Beep() override;
  void SetWaitCursor(bool on) override;
  /* Child windows (gtkchild.cpp). */
  void CreateChild(uint32_t id, const std::string &caption) override;
  void DestroyChild(uint32_t id) override;
  void SetChildCaption(uint32_t id, const std::string &caption) override;
  void SetChildRect(uint32_t id, const Rect &r) override;
  void ActivateChild(uint32_t id) override;
  void PresentChild(uint32_t id, const DisplayList &list) override;
  void SetChildVScroll(uint32_t id, int32_t pos, int32_t max, int32_t page) override;
  void SetChildHScroll(uint32_t id, int32_t pos, int32_t max, int32_t page) override;
  Size ChildClientSize(uint32_t id) override;
  void ShowToolbar(bool show) override;
  void ShowStatusBar(bool show) override;
  void SetStatusPanes(const std::vector<std::string> &panes) override;
  uint32_t KeyLocks() override;
  /* Printing through GTK's print operation, and a preview window
  ** (gtkprint.cpp). */
  PageSetup GetPageSetup() override;
  bool PageSetupDialog() override;
  bool PrintPages(const PrintJob &job, std::string *error) override;
  PreviewEnd PreviewPages(const PrintJob &job) override;

  struct State;
  struct FrameState;

 private:
  std::unique_ptr<State> st_;
  std::unique_ptr<FrameState> fr_;
};

}  // namespace wnd

#endif
