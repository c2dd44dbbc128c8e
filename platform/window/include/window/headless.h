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
#include <map>
#include <string>
#include <utility>
#include <vector>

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

  /* Frame windows.  The client area is 640 x 480 until SetClientSize;
  ** what was presented last is kept as a display list. */
  bool CreateFrameWindow(const FrameSpec &spec) override;
  void SetFrameTitle(const std::string &title) override { frame_.title = title; }
  void SetFrameMenus(const std::vector<Menu> &menus) override { frame_menus_ = menus; }
  void SetMenuUpdater(MenuUpdater updater) override { updater_ = std::move(updater); }
  void SetCommandPrompts(CommandPrompts prompts) override { prompts_ = std::move(prompts); }
  void SetStatusText(const std::string &text) override { status_ = text; }
  void Present(const DisplayList &list) override {
    shown_ = list;
    presents_++;
  }
  Size ClientSize() override { return client_; }
  void SetVScroll(int32_t pos, int32_t max, int32_t page) override {
    vscroll_[0] = pos;
    vscroll_[1] = max;
    vscroll_[2] = page;
  }
  bool PeekFrameEvent(FrameEvent *out) override;
  void PostFrameQuit(int32_t status) override;
  /* A popup must answer the right click last delivered, by its trigger,
  ** as a toolkit menu needs the click's event: one that does not is
  ** counted (UntriggeredPopups) and dismissed, using up no answer.
  ** Every popup is counted (Popups). */
  uint32_t TrackPopupMenu(const Menu &menu, int32_t x, int32_t y, uint32_t trigger) override;
  std::optional<std::string> FileDialog(const FileDialogSpec &spec) override;
  std::optional<std::string> FolderDialog(const std::string &title) override;
  std::optional<FontSpec> FontDialog(const FontSpec &font) override;
  void Beep() override { beeps_++; }
  void SetWaitCursor(bool on) override { waits_shown_ += on ? 1 : 0; }

  /* Scripted frame input, queued in order. */
  void SetClientSize(int32_t cx, int32_t cy);
  void ClickFrame(int32_t x, int32_t y);  /* button down and up */
  void DragFrame(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  /* Replaces a right click still queued (FrameEvent::trigger). */
  void RightClickFrame(int32_t x, int32_t y);
  void DropOnFrame(int32_t x, int32_t y, std::vector<std::string> files);
  void ScrollFrame(ScrollCode code, int32_t pos = 0);
  /* The same on the horizontal scroll bar (a sideways wheel, or the
  ** wheel with Shift, gives LineUp and LineDown). */
  void HScrollFrame(ScrollCode code, int32_t pos = 0);
  /* A wheel notch of `lines` lines down (negative: up), or with sideways
  ** to the right (negative: left), as FrameEvent::Kind::Wheel. */
  void WheelFrame(int32_t lines, bool sideways = false);
  void CommandFrame(uint32_t id);
  /* A key with modifiers (kAccel*) pressed on the frame: the command the
  ** accelerator table gives it; false when the table has no such key. */
  bool PressFrameKey(uint32_t mods, uint32_t key);
  void CloseFrame();
  /* Answers of the next popup menus (0 dismisses), file dialogs, folder
  ** and font choosers, in order; used up ones cancel. */
  void AnswerPopups(std::initializer_list<uint32_t> ids) { popups_.insert(popups_.end(), ids); }
  void AnswerFileDialog(std::optional<std::string> path) { answers_.push_back(std::move(path)); }
  void AnswerFolder(std::optional<std::string> path) { folders_.push_back(std::move(path)); }
  void AnswerFont(std::optional<FontSpec> font) { fonts_.push_back(std::move(font)); }

  const WindowInfo &Frame() const { return frame_; }
  const std::vector<Menu> &FrameMenus() const { return frame_menus_; }
  /* The state the menu updater gives an item (enabled, checked). */
  std::pair<bool, bool> MenuState(uint32_t id) const;
  const std::string &StatusText() const { return status_; }
  std::string PromptFor(uint32_t id) const { return prompts_ ? prompts_(id) : std::string(); }
  const std::vector<ToolItem> &Toolbar() const { return toolbar_; }
  const std::vector<Accelerator> &Accelerators() const { return accelerators_; }
  const DisplayList &Shown() const { return shown_; }
  uint64_t Presents() const { return presents_; }
  const int32_t *VScroll() const { return vscroll_; }
  const Menu &LastPopup() const { return last_popup_; }
  /* The trigger the last popup was given, and how many popups were given
  ** none, or one of no right click delivered. */
  uint32_t LastPopupTrigger() const { return last_popup_trigger_; }
  uint64_t UntriggeredPopups() const { return untriggered_popups_; }
  uint64_t Popups() const { return popups_shown_; }
  const FileDialogSpec &LastFileDialog() const { return last_file_dialog_; }
  /* The font the last font chooser was opened on, and how many opened. */
  const FontSpec &LastFontDialog() const { return last_font_dialog_; }
  uint64_t FontDialogs() const { return font_dialogs_; }
  const std::vector<std::string> &FolderTitles() const { return folder_titles_; }
  uint64_t FrameBeeps() const { return beeps_; }
  uint64_t WaitCursors() const { return waits_shown_; }

  /* Child windows: each keeps its caption, rectangle, last drawing and
  ** scroll bar; its client size is its rectangle's.  Shown(), VScroll()
  ** and Presents() follow the active child. */
  struct ChildInfo {
    std::string caption;
    Rect rect;
    DisplayList shown;
    int32_t vscroll[3] = {0, 0, 0};
    int32_t hscroll[3] = {0, 0, 0};
  };
  void CreateChild(uint32_t id, const std::string &caption) override;
  void DestroyChild(uint32_t id) override;
  void SetChildCaption(uint32_t id, const std::string &caption) override;
  void SetChildRect(uint32_t id, const Rect &r) override;
  void ActivateChild(uint32_t id) override;
  void PresentChild(uint32_t id, const DisplayList &list) override;
  void SetChildVScroll(uint32_t id, int32_t pos, int32_t max, int32_t page) override;
  void SetChildHScroll(uint32_t id, int32_t pos, int32_t max, int32_t page) override;
  Size ChildClientSize(uint32_t id) override;
  /* The active child's horizontal scroll bar (pos, max, page); zeros
  ** without one. */
  const int32_t *HScroll() const;
  const std::map<uint32_t, ChildInfo> &Children() const { return children_; }
  uint32_t ActiveChild() const { return active_child_; }
  /* Scripted: a click on a child window's caption, its close box. */
  void ActivateChildFrame(uint32_t id);
  void CloseChildFrame(uint32_t id);

  /* Bars and status panes. */
  void ShowToolbar(bool show) override { toolbar_shown_ = show; }
  void ShowStatusBar(bool show) override { status_shown_ = show; }
  void SetStatusPanes(const std::vector<std::string> &panes) override { panes_ = panes; }
  uint32_t KeyLocks() override { return key_locks_; }
  void SetKeyLocks(uint32_t locks) { key_locks_ = locks; }
  bool ToolbarShown() const { return toolbar_shown_; }
  bool StatusBarShown() const { return status_shown_; }
  const std::vector<std::string> &StatusPanes() const { return panes_; }

  /* Printing goes to the PDF file PrintTo names (nothing set: printing
  ** fails with a message); a preview records its job and ends with the
  ** scripted answers (Close when used up).  The page setup dialog takes
  ** the scripted setups in order (cancelled when used up). */
  bool PrintPages(const PrintJob &job, std::string *error) override;
  PreviewEnd PreviewPages(const PrintJob &job) override;
  bool PageSetupDialog() override;
  void PrintTo(const std::string &pdf_path) { print_path_ = pdf_path; }
  void AnswerPreviews(std::initializer_list<PreviewEnd> ends) {
    preview_ends_.insert(preview_ends_.end(), ends);
  }
  void AnswerPageSetup(PageSetup s) { setups_.push_back(std::move(s)); }
  const std::vector<PrintJob> &Printed() const { return printed_; }
  const std::vector<PrintJob> &Previewed() const { return previewed_; }

  /* Text measured with real fonts, as the GTK backend measures it, in
  ** place of the fixed metrics: for tests of what glyphs draw. */
  void MeasureWithFonts(bool on) { font_metrics_ = on; }
  FontMetrics MeasureFont(const FontSpec &font) override;
  int32_t MeasureText(const FontSpec &font, const std::string &text) override;
  /* The family of the face real fonts draw font with (FontFamilyAsDrawn). */
  static std::string FontFamily(const FontSpec &font);
  /* The picture a print preview shows of page `page` of job at zoom, as
  ** the GTK preview draws it: *size gets its size, the result its pixels
  ** (0x00RRGGBB, rows top-down); empty for a size beyond 16384 square. */
  static std::vector<uint32_t> PreviewPicture(const PrintJob &job, size_t page, double zoom, Size *size);
  /* The window `area` of that picture (device pixels within it) into
  ** *px: the same pixels as PreviewPicture's there, drawn on a surface of
  ** the window's size over *px's own memory, so that a check drawing many
  ** pictures reuses one buffer and pays for the window only.  False (and
  ** *px empty) for an empty window or one not inside the picture. */
  static bool PreviewPictureArea(const PrintJob &job, size_t page, double zoom, const Rect &area,
                                 std::vector<uint32_t> *px);

  /* Writes the frame buffer as an 8-bit RGB PNG; false on any failure,
  ** with *sysErr (when given) errno's value, or OF_EINPUT for an output
  ** that is one of the run's inputs (outfile.h); 0 for an empty frame. */
  bool WritePng(const std::string &path, int *sysErr = nullptr) const;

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
  WindowInfo frame_;
  std::vector<Menu> frame_menus_;
  MenuUpdater updater_;
  CommandPrompts prompts_;
  std::vector<ToolItem> toolbar_;
  std::vector<Accelerator> accelerators_;
  std::string status_;
  DisplayList shown_;
  uint64_t presents_ = 0;
  Size client_{640, 480};
  int32_t vscroll_[3] = {0, 0, 0};
  std::deque<FrameEvent> frame_queue_;
  std::deque<uint32_t> popups_;
  std::deque<std::optional<std::string>> folders_;
  std::deque<std::optional<FontSpec>> fonts_;
  Menu last_popup_;
  uint32_t last_popup_trigger_ = 0;
  uint64_t untriggered_popups_ = 0;
  uint64_t popups_shown_ = 0;
  uint32_t right_clicks_ = 0;      /* triggers handed out */
  uint32_t delivered_click_ = 0;   /* trigger of the last right click taken */
  FontSpec last_font_dialog_;
  uint64_t font_dialogs_ = 0;
  FileDialogSpec last_file_dialog_;
  std::vector<std::string> folder_titles_;
  uint64_t beeps_ = 0;
  uint64_t waits_shown_ = 0;
  uint32_t last_wait_ms_ = 0;
  uint64_t waits_ = 0;
  std::map<uint32_t, ChildInfo> children_;
  uint32_t active_child_ = 0;
  bool toolbar_shown_ = true, status_shown_ = true;
  std::vector<std::string> panes_;
  uint32_t key_locks_ = 0;
  std::string print_path_;
  std::deque<PreviewEnd> preview_ends_;
  std::deque<PageSetup> setups_;
  std::vector<PrintJob> printed_, previewed_;
  bool font_metrics_ = false;
};

}  // namespace wnd

#endif
