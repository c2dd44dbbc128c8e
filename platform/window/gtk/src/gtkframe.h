/*
** The GTK backend's frame window state, shared by gtkbackend.cpp (which
** owns it) and gtkframe.cpp (which runs it), and the menu text both build
** their menus with.
*/
#ifndef WINDOW_GTKFRAME_H
#define WINDOW_GTKFRAME_H

#include <gtk/gtk.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "window/gtkbackend.h"

namespace wnd {

struct GtkBackend::FrameState {
  GtkWidget *win = nullptr;
  GtkWidget *menubar = nullptr;
  GtkWidget *area = nullptr;
  GtkWidget *vbar = nullptr;
  GtkAdjustment *vadj = nullptr;
  GtkWidget *status = nullptr;
  GtkAccelGroup *accel = nullptr;
  std::vector<Menu> menus;
  MenuUpdater updater;
  CommandPrompts prompts;
  GtkWidget *toolbar = nullptr;
  std::vector<std::pair<GtkWidget *, uint32_t>> tools;
  gint64 tools_checked_at = 0;
  DisplayList shown;
  std::deque<FrameEvent> queue;
  Size requested{800, 600};
  bool setting_scroll = false;
  bool dragging = false;
  int32_t wait_depth = 0;

  void Post(FrameEvent e) { queue.push_back(std::move(e)); }
};

void DestroyFrame(GtkBackend::FrameState *fr);

/* A menu text for GTK: '&' marks a mnemonic in menu texts, GTK marks it
** with '_' ("&&" is a plain '&', a plain '_' is doubled). */
std::string GtkMnemonic(const std::string &text);

}  // namespace wnd

#endif
