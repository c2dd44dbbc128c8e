/*
** The windowing layer the previewer host runs on: two windows, a queue of
** input messages taken one at a time, a screen surface painted from a
** 32-bit frame buffer, and a file-open dialog.
**
** A backend only shows and collects; what a key, a character or a menu
** command means is decided by the host.  The message window's text lives
** in an EditModel that the host owns; a backend shows it and reports the
** user's selection changes back into it.
**
** Input arrives as Win32 delivers it: arrows and Delete as key-downs only,
** every other key as a character (Enter 13, Backspace 8).
*/
#ifndef WINDOW_BACKEND_H
#define WINDOW_BACKEND_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "window/editmodel.h"

namespace wnd {

enum class WindowId : uint32_t { Messages = 1, Screen = 2 };

enum class MsgKind : uint32_t {
  Quit,     /* posted by PostQuit; code holds the exit status */
  KeyDown,  /* code holds a Key */
  Char,     /* code holds the byte typed */
  Command,  /* code holds the menu item's id */
  Closed,   /* the user closed the window */
};

struct Message {
  MsgKind kind = MsgKind::Quit;
  WindowId window = WindowId::Screen;
  uint32_t code = 0;
};

/* One item of the screen window's single popup menu; id 0 is a separator.
** Texts mark their mnemonic with '&'. */
struct MenuItem {
  std::string text;
  uint32_t id = 0;
  bool check = false; /* shows a check mark when its command is checked */
};

struct Menu {
  std::string title;
  std::vector<MenuItem> items;
};

struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

/* A surface description: pixels are 0x00RRGGBB words, rows top-down,
** width words per row.  The owner keeps the pixels alive while the
** window exists. */
struct Surface {
  const uint32_t *pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
};

/* A modal message box.  Buttons, icon and answers carry Win32's values so
** that a caller's flags and results pass through unchanged. */
enum class BoxButtons : uint32_t { Ok = 0, OkCancel = 1, YesNoCancel = 3, YesNo = 4 };
enum class BoxIcon : uint32_t { None = 0, Error = 0x10, Question = 0x20, Warning = 0x30, Information = 0x40 };
enum class BoxAnswer : int32_t { Ok = 1, Cancel = 2, Yes = 6, No = 7 };

struct MessageBoxSpec {
  std::string text;     /* lines separated by "\n" */
  std::string caption;
  BoxButtons buttons = BoxButtons::Ok;
  BoxIcon icon = BoxIcon::None;
};

/* The answer a box gives when nobody chooses: its first button. */
BoxAnswer DefaultAnswer(BoxButtons buttons);

/*
** Frame windows: the main window of a document/view program.  It has a
** menu bar of several menus, a client area that shows a display list,
** vertical and horizontal scroll bars, and it reports mouse, drop, scroll,
** size and command input as FrameEvents in a queue of their own.
*/

/* A logical font; weight 400 is normal, 700 bold.  Height is in pixels
** (a negative height asks for the character height, as GDI does). */
struct FontSpec {
  std::string face = "Arial";
  int32_t height = 12;
  int32_t weight = 400;
  int32_t italic = 0;
  int32_t charset = 0;
  int32_t pitch_family = 0;
  int32_t quality = 2;
  int32_t point_tenths = 0; /* set by a font dialog: the chosen size */
  bool operator==(const FontSpec &) const = default;
};

struct FontMetrics {
  int32_t height = 0;   /* ascent + descent */
  int32_t ascent = 0;
  int32_t ave_char_width = 0;
  int32_t max_char_width = 0;
  /* How far the ink of a digit reaches right of its advance, rounded up
  ** to whole pixels (0 when no digit's does): the room a right-aligned
  ** number keeps so that its last digit is not cut at its cell's edge.
  ** A slanted face leans by its own angle, which only its glyphs tell. */
  int32_t digit_overhang = 0;
};

/* The metrics every backend without real fonts uses, and the headless
** backend always: the cell height is |height| (16 for 0), every byte of
** text is half of that wide (at least 1), the widest character a full
** cell.  Tests compute positions from these. */
FontMetrics FixedFontMetrics(const FontSpec &font);
int32_t FixedTextWidth(const FontSpec &font, const std::string &text);

/* How many times a font's metrics were computed from its glyphs
** (FontMetricsAsDrawn in cairorender.h, behind the backends that measure
** real text) rather than found kept from before: once per font for the
** whole process.  Tests count them. */
uint64_t FontMetricsComputations();

/* One drawing operation in client coordinates.  Fill paints rect with
** color; Frame outlines it; Line runs from (rect.left, rect.top) to
** (rect.right, rect.bottom), the end point excluded as GDI draws it;
** Text draws text with its cell's top left at (rect.left, rect.top),
** rect.right/bottom being the extent; a clipped text shows nothing
** outside clip, at whatever scale it is drawn (glyphs need not scale
** exactly with it).  Scale draws the operations after it `scale` times
** their size about the list's origin (a page too wide for its paper drawn
** smaller); the list starts at 1.  Colours are 0x00RRGGBB. */
struct DrawOp {
  enum class Kind : uint32_t { Fill, Frame, Line, Text, Scale };
  Kind kind = Kind::Fill;
  Rect rect;
  uint32_t color = 0;
  std::string text;
  FontSpec font;
  bool clipped = false;
  Rect clip;
  double scale = 1.0;
};
using DisplayList = std::vector<DrawOp>;

struct FrameEvent {
  enum class Kind : uint32_t {
    Command,    /* code: a menu, accelerator or toolbar command id */
    MouseDown,  /* left button at x, y (client) */
    MouseMove,
    MouseUp,
    RightClick, /* context menu request at x, y (client) */
    Drop,       /* files dropped at x, y */
    VScroll,    /* code: a scroll request (ScrollCode), pos: the thumb */
    HScroll,    /* the same, sideways (LineUp/PageUp: to the left) */
    Resize,     /* x, y: the new client width and height */
    Close,      /* the user closed the frame, or with child the child window */
    Quit,       /* posted by PostFrameQuit; code: exit status */
    Activate,   /* the user brought child window `child` to the front */
    Wheel,      /* a notch of the wheel: pos lines down (negative: up);
                   code 1 sideways (the wheel with Shift, or a sideways
                   wheel), pos then lines to the right */
  };
  Kind kind = Kind::Command;
  /* The child window the input happened in; 0 for the frame itself, or
  ** (mouse, scroll and drop input) the active child. */
  uint32_t child = 0;
  uint32_t code = 0;
  int32_t x = 0, y = 0;
  int32_t pos = 0;
  std::vector<std::string> files;
  /* RightClick: the backend's number for the click, nonzero.  A popup
  ** menu opened in answer passes it back, so that the backend can open
  ** the menu as that click's (a toolkit ties a menu's grab and timing to
  ** the input event that asked for it).
  **
  ** A right click still queued when another comes is replaced by it:
  ** clicks made before the program answers the first (a quick second
  ** click, or clicks while it is busy) ask for one menu, the last one's,
  ** as only one context menu can be open. */
  uint32_t trigger = 0;
};

/* Win32's scroll request codes. */
enum class ScrollCode : uint32_t {
  LineUp = 0, LineDown = 1, PageUp = 2, PageDown = 3, ThumbPosition = 4,
  ThumbTrack = 5, Top = 6, Bottom = 7, EndScroll = 8,
};

/* A toolbar button; id 0 is a separator.  icon is a themed icon name. */
struct ToolItem {
  uint32_t id = 0;
  std::string icon;
  std::string tip;
};

/* A key of the frame's accelerator table, with Win32's values so that a
** framework's table passes through unchanged: key is a capital letter, a
** digit or a virtual-key code (kVkBack, kVkF1 + n, ...), mods a mask of
** kAccelShift, kAccelCtrl and kAccelAlt.  A key that a menu item's label
** names after its tab ("&New\tCtrl+N") is only shown there: the table
** alone decides what a key does, once it is given. */
enum : uint32_t { kAccelShift = 4, kAccelCtrl = 8, kAccelAlt = 16 };
enum : uint32_t {
  kVkBack = 0x08, kVkTab = 0x09, kVkReturn = 0x0D, kVkEscape = 0x1B, kVkSpace = 0x20,
  kVkPrior = 0x21, kVkNext = 0x22, kVkEnd = 0x23, kVkHome = 0x24, kVkLeft = 0x25, kVkUp = 0x26,
  kVkRight = 0x27, kVkDown = 0x28, kVkInsert = 0x2D, kVkDelete = 0x2E, kVkF1 = 0x70, kVkF24 = 0x87,
};
struct Accelerator {
  uint32_t mods = 0;
  uint32_t key = 0;
  uint32_t id = 0;
};

struct FrameSpec {
  std::string title;
  std::vector<Menu> menus;
  std::vector<Accelerator> accelerators;
  std::vector<ToolItem> toolbar;
  /* The status bar's panes: the message area, then indicators. */
  std::vector<std::string> status_panes;
  int32_t width = 800, height = 600; /* client size */
};

struct Size {
  int32_t cx = 0, cy = 0;
};

/* Common dialogs.  Filters are (description, pattern list) pairs, the
** patterns separated by ';'. */
struct FileDialogSpec {
  std::string title;
  std::vector<std::pair<std::string, std::string>> filters;
  std::string initial_name;
  /* The folder the dialog opens in; empty: the current folder. */
  std::string folder;
  std::string default_ext;
  bool save = false; /* a save dialog: the name need not exist */
};

/* A dialog as a list of controls, for backends that can show one.  The
** kind numbers are the control kinds of the framework's dialog model.  A
** list box shows its lines and keeps the chosen line's index (-1: none)
** in check; a bitmap shows width x height pixels (0x00RRGGBB, rows top
** down) at the dialog's left, beside the other controls. */
struct DialogItem {
  int32_t id = 0;
  int32_t kind = 0;  /* 0 static, 1 button, 2 check box, 3 radio, 4 edit, 5 progress,
                        6 list box, 7 bitmap */
  std::string text;
  bool enabled = true;
  int32_t check = 0;
  int32_t group = 0; /* radio buttons of one group share a nonzero number */
  std::vector<std::string> lines;
  std::vector<uint32_t> pixels;
  int32_t width = 0, height = 0;
  int32_t lo = 0, hi = 100, pos = 0; /* a progress bar's range and position */
};
struct DialogSpec {
  std::string title;
  std::vector<DialogItem> items;
  /* The item to give the keyboard focus when the dialog is shown, or
  ** shown again after a press (0: the focus stays where it is). */
  int32_t focus = 0;
};
/* Called when a button is pressed in a shown dialog, with the items as
** the user left them; answers true when the dialog has ended. */
using DialogClick = std::function<bool(int32_t id, DialogSpec &spec)>;
/* Called when a button of a modeless dialog is pressed, with the items
** as the user left them; closing its window presses Cancel (id 2). */
using DialogPress = std::function<void(int32_t id, const DialogSpec &spec)>;

/* The text a dialog control shows for its resource text: "&&" is a plain
** '&' and a single '&' (a mnemonic mark) is dropped. */
std::string ControlText(const std::string &text);

/* Paper for printing, in points (1/72 inch): the sheet in portrait and a
** margin on every side; pages are drawn in the area inside the margins,
** in points from its top left corner. */
struct PageSetup {
  std::string paper = "iso_a4";
  double width = 595.28, height = 841.89;
  bool landscape = false;
  double margin = 36;
  double SheetWidth() const { return landscape ? height : width; }
  double SheetHeight() const { return landscape ? width : height; }
  double PageWidth() const { return SheetWidth() - 2 * margin; }
  double PageHeight() const { return SheetHeight() - 2 * margin; }
};

struct PrintJob {
  std::string title;
  PageSetup setup;
  std::vector<DisplayList> pages;
};

/* What the user ended a print preview with. */
enum class PreviewEnd : uint32_t { Close, Print };

/* Lock keys as the status bar's indicators show them. */
enum : uint32_t { kCapsLock = 1, kNumLock = 2, kScrollLock = 4 };

/* Asked before a menu opens: whether an item is enabled and checked. */
using MenuUpdater = std::function<void(uint32_t id, bool *enabled, bool *checked)>;
/* The status-line prompt of a command while its menu item is selected. */
using CommandPrompts = std::function<std::string(uint32_t id)>;

class Backend {
 public:
  virtual ~Backend() = default;

  /* Opens the message window showing model (width x height of text area).
  ** False when no window can be made (for example no display). */
  virtual bool CreateMessageWindow(const std::string &title, int32_t width, int32_t height,
                                   EditModel *model) = 0;
  /* Opens the screen window: the menu over a surface of the given size. */
  virtual bool CreateScreenWindow(const std::string &title, const Menu &menu,
                                  const Surface &surface) = 0;

  /* Takes the oldest pending message without blocking; false when none. */
  virtual bool PeekMessage(Message *out) = 0;
  /* Queues a Quit message carrying status. */
  virtual void PostQuit(int32_t status) = 0;
  /* Blocks until input is pending or max_ms have passed; returns at once
  ** when a message is already pending or max_ms is 0. */
  virtual void WaitForInput(uint32_t max_ms) = 0;

  /* Marks a rectangle of the screen window for repainting from the
  ** surface; nothing is erased first. */
  virtual void Invalidate(const Rect &r) = 0;

  /* Modal open dialog: the chosen path, or nothing when cancelled.
  ** filter_name describes files matching pattern ("*.ext"). */
  virtual std::optional<std::string> OpenFileDialog(const std::string &title,
                                                    const std::string &filter_name,
                                                    const std::string &pattern) = 0;

  /* Shows a modal message box and answers the button chosen.  A backend
  ** that cannot show one prints the box on stderr and answers its first
  ** button. */
  virtual BoxAnswer MessageBox(const MessageBoxSpec &box);

  /* A millisecond clock to use instead of the wall clock, or an empty
  ** function for the wall clock. */
  virtual std::function<uint32_t()> Clock() { return {}; }

  /* Frame windows.  A backend without them refuses CreateFrameWindow and
  ** ignores the rest; measuring then uses the fixed metrics. */
  virtual bool CreateFrameWindow(const FrameSpec &spec);
  virtual void SetFrameTitle(const std::string &title);
  virtual void SetFrameMenus(const std::vector<Menu> &menus);
  virtual void SetMenuUpdater(MenuUpdater updater);
  virtual void SetCommandPrompts(CommandPrompts prompts);
  virtual void SetStatusText(const std::string &text);
  /* Replaces what the client area shows. */
  virtual void Present(const DisplayList &list);
  virtual Size ClientSize();
  /* The vertical scroll bar: position, range 0..max and page size. */
  virtual void SetVScroll(int32_t pos, int32_t max, int32_t page);
  /* Takes the oldest frame event without blocking; false when none. */
  virtual bool PeekFrameEvent(FrameEvent *out);
  virtual void PostFrameQuit(int32_t status);
  virtual FontMetrics MeasureFont(const FontSpec &font);
  virtual int32_t MeasureText(const FontSpec &font, const std::string &text);
  /* Vertical dots per inch of the screen. */
  virtual int32_t ScreenDpiY() { return 96; }
  /* Modal popup menu at a client point, answering the right click whose
  ** trigger is given (0: no input asked for it); the chosen id, or 0. */
  virtual uint32_t TrackPopupMenu(const Menu &menu, int32_t x, int32_t y, uint32_t trigger);
  /* Open-file dialog; by default the single-filter dialog above. */
  virtual std::optional<std::string> FileDialog(const FileDialogSpec &spec);
  /* Folder chooser; the chosen folder or nothing. */
  virtual std::optional<std::string> FolderDialog(const std::string &title);
  /* Font chooser opened on font; the chosen font or nothing. */
  virtual std::optional<FontSpec> FontDialog(const FontSpec &font);
  /* Shows a dialog modally; on_click decides what each button does.
  ** Answers false when this backend cannot show dialogs. */
  virtual bool RunDialog(DialogSpec &spec, const DialogClick &on_click);
  /* Modeless dialogs (a progress dialog), shown while the program goes
  ** on working; input to the program's other windows waits while one is
  ** up.  ShowDialog shows spec, painted, and answers a number for it (0
  ** when this backend cannot show dialogs).  The program keeps working
  ** between its calls, so the dialog's events (presses, which go to
  ** on_press, and paints) are dispatched only within UpdateDialog: it
  ** shows the items' new texts, checks and progress, dispatches what is
  ** pending, and when a frame's time (1/60 s by Clock) has passed since
  ** the dialog was last painted, waits until it is painted again.
  ** Updates that come closer together than a few milliseconds are shown
  ** with the next one after them (or before a message box).  So a
  ** program that updates its dialog as it works keeps it painted at the
  ** display's pace, without paying for a paint per update.  A closed
  ** dialog's number is not used again. */
  virtual uint32_t ShowDialog(const DialogSpec &spec, DialogPress on_press);
  virtual void UpdateDialog(uint32_t dialog, const DialogSpec &spec);
  virtual void CloseDialog(uint32_t dialog);
  virtual void Beep() {}
  virtual void SetWaitCursor(bool) {}

  /* Child windows inside the frame's client area, each with a caption, its
  ** own drawing and scroll bars, at a rectangle of the client area
  ** the program gives.  Ids are the program's (nonzero).  Without child
  ** windows of its own a backend shows every child in the client area. */
  virtual void CreateChild(uint32_t id, const std::string &caption);
  virtual void DestroyChild(uint32_t id);
  virtual void SetChildCaption(uint32_t id, const std::string &caption);
  virtual void SetChildRect(uint32_t id, const Rect &r);
  /* Brings a child to the front; its drawing is what Present shows. */
  virtual void ActivateChild(uint32_t id);
  virtual void PresentChild(uint32_t id, const DisplayList &list);
  virtual void SetChildVScroll(uint32_t id, int32_t pos, int32_t max, int32_t page);
  /* The horizontal scroll bar: position, range 0..max and page size, in
  ** pixels. */
  virtual void SetChildHScroll(uint32_t id, int32_t pos, int32_t max, int32_t page);
  virtual Size ChildClientSize(uint32_t id);

  /* The bars of the frame, and the status bar's panes (index 0 is the
  ** message area; "" leaves an indicator pane blank). */
  virtual void ShowToolbar(bool) {}
  virtual void ShowStatusBar(bool) {}
  virtual void SetStatusPanes(const std::vector<std::string> &) {}
  /* kCapsLock | kNumLock | kScrollLock as the keyboard has them now. */
  virtual uint32_t KeyLocks() { return 0; }

  /* Printing.  The page setup the next print uses; the setup dialog
  ** changes it (false when cancelled or not available). */
  virtual PageSetup GetPageSetup() { return page_setup_; }
  virtual bool PageSetupDialog() { return false; }
  /* Prints the pages; false with a message in *error when it failed, and
  ** false with an empty *error when the user cancelled. */
  virtual bool PrintPages(const PrintJob &job, std::string *error);
  /* Shows the pages in a preview window until the user closes it or asks
  ** to print them. */
  virtual PreviewEnd PreviewPages(const PrintJob &job);

 protected:
  PageSetup page_setup_;
};

}  // namespace wnd

#endif
