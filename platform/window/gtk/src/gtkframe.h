/*
** The GTK backend's frame window state, shared by gtkbackend.cpp (which
** owns it) and gtkframe.cpp (which runs it), and the menu text both build
** their menus with.
*/
#ifndef WINDOW_GTKFRAME_H
#define WINDOW_GTKFRAME_H

#include <gtk/gtk.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "window/gtkbackend.h"

namespace wnd {

struct GtkChildWin;
namespace gtkframe {
struct Modeless;
}

struct GtkBackend::FrameState {
  GtkWidget *win = nullptr;
  GtkWidget *menubar = nullptr;
  /* The client area: a layout holding the child windows where the
  ** program puts them.  area is the active child's drawing area. */
  GtkWidget *layout = nullptr;
  GtkWidget *area = nullptr;
  std::map<uint32_t, std::unique_ptr<GtkChildWin>> children;
  uint32_t active = 0;
  GtkWidget *status = nullptr;
  GtkWidget *statusbar = nullptr;
  std::vector<GtkWidget *> panes;
  bool syncing_menu = false;
  GtkPageSetup *page_setup = nullptr;
  GtkPrintSettings *print_settings = nullptr;
  GtkAccelGroup *accel = nullptr;
  /* Whether the program gave an accelerator table: menu labels then only
  ** show their keys. */
  bool accel_table = false;
  std::vector<Menu> menus;
  MenuUpdater updater;
  CommandPrompts prompts;
  GtkWidget *toolbar = nullptr;
  std::vector<std::pair<GtkWidget *, uint32_t>> tools;
  gint64 tools_checked_at = 0;
  std::deque<FrameEvent> queue;
  Size requested{800, 600};
  bool dragging = false;
  int32_t wait_depth = 0;
  /* Right clicks: the last one's trigger number, and copies of the
  ** events of the latest few, by number, which a popup menu answering
  ** one is opened with (freed once a menu answered it or a later one).
  ** popup_open while a context menu is up. */
  uint32_t click_trigger = 0;
  std::map<uint32_t, GdkEvent *> click_events;
  bool popup_open = false;
  /* The modeless dialogs shown, by number (gtkframe.cpp). */
  std::map<uint32_t, std::shared_ptr<gtkframe::Modeless>> modeless;
  uint32_t modeless_ids = 0;
  uint64_t paint_waits_in_vain = 0;
  /* The window was destroyed by another program: its widgets stand on an
  ** X window that is gone, and the program is on its way out.  The
  ** queue then holds the Quit alone, and nothing more is posted. */
  bool lost = false;
  /* The context menu up, or null. */
  GtkWidget *popup = nullptr;

  void Post(FrameEvent e) {
    if (!lost) queue.push_back(std::move(e));
  }
  /* Queues a right click with a copy of its event, in place of any
  ** still queued (FrameEvent::trigger). */
  void PostRightClick(FrameEvent e, const GdkEvent *ev);
  /* Frees the copies of the clicks numbered up to `upto`. */
  void ForgetClicks(uint32_t upto);
};

/* One child window: a caption bar (title and close button) over a
** drawing area with its scroll bars, in an event box of its own
** so that it stacks above or below the others. */
struct GtkChildWin {
  GtkBackend::FrameState *fr = nullptr;
  uint32_t id = 0;
  GtkWidget *outer = nullptr;
  GtkWidget *caption = nullptr;
  GtkWidget *area = nullptr;
  GtkWidget *vbar = nullptr;
  GtkAdjustment *vadj = nullptr;
  GtkWidget *hbar = nullptr;
  GtkAdjustment *hadj = nullptr;
  std::string title;
  DisplayList shown;
  Rect rect;
  bool setting_scroll = false;
};

void DestroyFrame(GtkBackend::FrameState *fr);
/* Runs dlg's own loop (gtk_dialog_run) and answers its response; once
** the frame is lost, answers GTK_RESPONSE_NONE without showing it. */
gint RunModalDialog(GtkBackend::FrameState *fr, GtkWidget *dlg);
/* Closes every modeless dialog still shown. */
void CloseAllModeless(GtkBackend::FrameState *fr);
/* Shows the updates of modeless dialogs not yet shown: before a box,
** which the user reads beside them. */
void ShowPendingModeless(GtkBackend::FrameState *fr);

/* The child windows' widgets and input (gtkchild.cpp). */
GtkChildWin *MakeChildWin(GtkBackend::FrameState *fr, uint32_t id, const std::string &caption);
void ShowChildCaption(GtkChildWin *c, bool active);

/* A menu text for GTK: '&' marks a mnemonic in menu texts, GTK marks it
** with '_' ("&&" is a plain '&', a plain '_' is doubled). */
std::string GtkMnemonic(const std::string &text);

}  // namespace wnd

#endif
