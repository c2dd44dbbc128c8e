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
};

}  // namespace wnd

#endif
