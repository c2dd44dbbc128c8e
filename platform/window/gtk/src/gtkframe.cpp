/*
** GTK 3 frame window, popup menus, common dialogs and dialogs made from
** a list of controls.
**
** Drawing replays the display list with cairo; text goes through Pango
** with the list's font, and the same font measures text for the program,
** so what is laid out is what is shown.
*/
#include "gtkframe.h"
#include "window/cairorender.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

namespace wnd {

std::string GtkMnemonic(const std::string &text) {
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '&' && i + 1 < text.size() && text[i + 1] == '&') {
      out += '&';
      i++;
    } else if (text[i] == '&') {
      out += '_';
    } else if (text[i] == '_') {
      out += "__";
    } else {
      out += text[i];
    }
  }
  return out;
}

namespace gtkframe {
namespace {

using FS = GtkBackend::FrameState;

bool EnsureGtk() {
  static int ok = -1;
  if (ok < 0) ok = gtk_init_check(nullptr, nullptr) ? 1 : 0;
  return ok == 1;
}

/* A file pattern that matches names in any case, as the desktop's MIME
** globs and the Windows dialogs do ("*.LST" takes list.lst): each letter
** becomes a bracket of both cases.  A pattern with brackets or escapes of
** its own is kept as it is. */
std::string AnyCase(const std::string &pattern) {
  if (pattern.find_first_of("[\\") != std::string::npos) return pattern;
  std::string out;
  for (char c : pattern) {
    if (g_ascii_isalpha(c)) {
      out += '[';
      out += (char)g_ascii_tolower(c);
      out += (char)g_ascii_toupper(c);
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

/* "Ctrl+N", "Shift+F6", "Alt+Backspace" as a key and modifiers. */
bool ParseAccel(const std::string &text, guint *key, GdkModifierType *mods) {
  std::string rest = text;
  unsigned m = 0;
  const struct {
    const char *prefix;
    GdkModifierType mod;
  } kMods[] = {{"Ctrl+", GDK_CONTROL_MASK}, {"Shift+", GDK_SHIFT_MASK}, {"Alt+", GDK_MOD1_MASK}};
  for (bool again = true; again;) {
    again = false;
    for (const auto &p : kMods) {
      if (rest.rfind(p.prefix, 0) == 0) {
        m |= p.mod;
        rest.erase(0, std::strlen(p.prefix));
        again = true;
      }
    }
  }
  guint k = 0;
  if (rest.size() == 1) k = gdk_unicode_to_keyval((guint32)g_ascii_tolower(rest[0]));
  else if (!rest.empty()) k = gdk_keyval_from_name(rest.c_str());
  if (k == 0 || k == GDK_KEY_VoidSymbol) return false;
  *key = k;
  *mods = (GdkModifierType)m;
  return true;
}

/* The GDK keys of an accelerator table's key (the keypad's too, where
** the framework's key stands for both); none for a key it cannot name. */
std::vector<guint> AccelKeyvals(uint32_t key) {
  if (key >= 'A' && key <= 'Z') return {GDK_KEY_a + (key - 'A')};
  if (key >= '0' && key <= '9') return {GDK_KEY_0 + (key - '0')};
  if (key >= kVkF1 && key <= kVkF24) return {GDK_KEY_F1 + (key - kVkF1)};
  switch (key) {
    case kVkBack: return {GDK_KEY_BackSpace};
    case kVkTab: return {GDK_KEY_Tab};
    case kVkReturn: return {GDK_KEY_Return, GDK_KEY_KP_Enter};
    case kVkEscape: return {GDK_KEY_Escape};
    case kVkSpace: return {GDK_KEY_space};
    case kVkPrior: return {GDK_KEY_Page_Up, GDK_KEY_KP_Page_Up};
    case kVkNext: return {GDK_KEY_Page_Down, GDK_KEY_KP_Page_Down};
    case kVkEnd: return {GDK_KEY_End, GDK_KEY_KP_End};
    case kVkHome: return {GDK_KEY_Home, GDK_KEY_KP_Home};
    case kVkLeft: return {GDK_KEY_Left, GDK_KEY_KP_Left};
    case kVkUp: return {GDK_KEY_Up, GDK_KEY_KP_Up};
    case kVkRight: return {GDK_KEY_Right, GDK_KEY_KP_Right};
    case kVkDown: return {GDK_KEY_Down, GDK_KEY_KP_Down};
    case kVkInsert: return {GDK_KEY_Insert, GDK_KEY_KP_Insert};
    case kVkDelete: return {GDK_KEY_Delete, GDK_KEY_KP_Delete};
    default: return {};
  }
}

GdkModifierType AccelMods(uint32_t mods) {
  unsigned m = 0;
  if (mods & kAccelShift) m |= GDK_SHIFT_MASK;
  if (mods & kAccelCtrl) m |= GDK_CONTROL_MASK;
  if (mods & kAccelAlt) m |= GDK_MOD1_MASK;
  return (GdkModifierType)m;
}

/* One table entry's closure data: the frame and the command to post. */
struct AccelTarget {
  FS *fr;
  uint32_t id;
};

gboolean OnAccel(GtkAccelGroup *, GObject *, guint, GdkModifierType, gpointer data) {
  auto *t = static_cast<AccelTarget *>(data);
  FrameEvent e;
  e.kind = FrameEvent::Kind::Command;
  e.code = t->id;
  t->fr->Post(e);
  return TRUE;
}

/* Every key of the table posts its command, whatever the menus show; the
** framework decides whether the command is enabled. */
void ConnectAccelerators(FS *fr, const std::vector<Accelerator> &table) {
  fr->accel_table = !table.empty();
  for (const Accelerator &a : table) {
    for (guint key : AccelKeyvals(a.key)) {
      GClosure *c = g_cclosure_new(G_CALLBACK(OnAccel), new AccelTarget{fr, a.id},
                                   [](gpointer d, GClosure *) { delete static_cast<AccelTarget *>(d); });
      gtk_accel_group_connect(fr->accel, key, AccelMods(a.mods), (GtkAccelFlags)0, c);
    }
  }
}

/* The client area's size is the frame's client size. */
void OnLayoutSize(GtkWidget *, GdkRectangle *a, gpointer data) {
  auto *fr = static_cast<FS *>(data);
  if (a->width == fr->requested.cx && a->height == fr->requested.cy) return;
  fr->requested = {a->width, a->height};
  FrameEvent e;
  e.kind = FrameEvent::Kind::Resize;
  e.x = a->width;
  e.y = a->height;
  fr->Post(e);
}

gboolean OnDelete(GtkWidget *, GdkEvent *, gpointer data) {
  FrameEvent e;
  e.kind = FrameEvent::Kind::Close;
  static_cast<FS *>(data)->Post(e);
  return TRUE;
}

/* Whether w is one of the frame's modeless dialogs (a build's
** progress), which stay up while the work they show goes on. */
bool IsModeless(FS *fr, GtkWidget *w);

/* Every modal dialog, chooser or box running its own loop now is
** answered with GTK_RESPONSE_NONE, as if closed without a choice: each
** loop returns as the calls unwind, innermost first, and every caller
** takes NONE for no choice (a dialog cancelled, a box's closing
** answer).  The modeless ones are left to the work they show.  A
** context menu up is taken down, choosing nothing. */
void LeaveModalLoops(FS *fr) {
  GList *all = gtk_window_list_toplevels();
  for (GList *l = all; l; l = l->next) {
    GtkWidget *w = GTK_WIDGET(l->data);
    if (GTK_IS_DIALOG(w) && gtk_widget_get_visible(w) && !IsModeless(fr, w))
      gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_NONE);
  }
  g_list_free(all);
  if (fr->popup) gtk_menu_shell_deactivate(GTK_MENU_SHELL(fr->popup));
}

/* The frame's X window destroyed by another program (`xdotool
** windowclose`, a window manager's kill): with no window left there is
** nothing to show or ask, so the program ends as it does when its
** display goes, with status 1 and a line that says why, printed once.
** From the line on, the program does no new work: input queued before
** it is dropped and the Quit is all that is left to take; the dialogs
** and boxes up are closed without a choice (a dialog cancelled, a box
** given the answer closing it gives), and none is shown after it
** (FrameLost).  A build under way finishes (its files whole, or none
** left behind) before the program takes the Quit.  The widget stays, on
** its lost window, until the process ends: destroying it would only
** unrealize what is gone already. */
gboolean OnForeignDestroy(GtkWidget *, GdkEvent *, gpointer data) {
  auto *fr = static_cast<FS *>(data);
  if (fr->lost) return TRUE;
  const char *name = g_get_prgname();
  std::fprintf(stderr, "%s: the main window was closed from outside; ending.\n", name ? name : "program");
  FrameEvent e;
  e.kind = FrameEvent::Kind::Quit;
  e.code = 1;
  fr->queue.clear();
  fr->Post(e);
  fr->lost = true;
  LeaveModalLoops(fr);
  return TRUE;
}

/* The command a menu item or toolbar button stands for (0 for none). */
void SetCommand(gpointer widget, uint32_t id) {
  g_object_set_data(G_OBJECT(widget), "wnd-command", GUINT_TO_POINTER(id));
}
uint32_t CommandOf(gpointer widget) {
  return GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(widget), "wnd-command"));
}

/* A menu item's "activate" and a toolbar button's "clicked". */
void OnCommandWidget(GtkWidget *w, gpointer data) {
  if (static_cast<FS *>(data)->syncing_menu) return;
  FrameEvent e;
  e.kind = FrameEvent::Kind::Command;
  e.code = CommandOf(w);
  static_cast<FS *>(data)->Post(e);
}

/* Before a menu opens its items take the state the program gives them. */
void OnMenuShow(GtkWidget *menu, gpointer data) {
  auto *fr = static_cast<FS *>(data);
  if (!fr->updater) return;
  GList *kids = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList *k = kids; k; k = k->next) {
    uint32_t id = CommandOf(k->data);
    if (!id) continue;
    bool enabled = true, checked = false;
    fr->updater(id, &enabled, &checked);
    gtk_widget_set_sensitive(GTK_WIDGET(k->data), enabled);
    /* Setting a check item's state activates it: not a command. */
    fr->syncing_menu = true;
    if (GTK_IS_CHECK_MENU_ITEM(k->data))
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(k->data), checked);
    fr->syncing_menu = false;
  }
  g_list_free(kids);
}

/* While a menu item is selected, or the pointer is on a toolbar button,
** the status line shows its command's prompt. */
void ShowPrompt(FS *fr, uint32_t id) {
  if (!fr->status || !fr->prompts) return;
  gtk_label_set_text(GTK_LABEL(fr->status), fr->prompts(id).c_str());
}

void ShowReady(FS *fr) {
  if (fr->status) gtk_label_set_text(GTK_LABEL(fr->status), "Ready");
}

void OnItemSelect(GtkMenuItem *item, gpointer data) { ShowPrompt(static_cast<FS *>(data), CommandOf(item)); }

void OnItemDeselect(GtkMenuItem *, gpointer data) { ShowReady(static_cast<FS *>(data)); }

gboolean OnToolEnter(GtkWidget *button, GdkEventCrossing *, gpointer data) {
  ShowPrompt(static_cast<FS *>(data), CommandOf(button));
  return FALSE;
}

gboolean OnToolLeave(GtkWidget *, GdkEventCrossing *, gpointer data) {
  ShowReady(static_cast<FS *>(data));
  return FALSE;
}

/* Toolbar buttons follow the commands' state, looked at while idle. */
void UpdateTools(FS *fr) {
  if (!fr->updater || fr->tools.empty()) return;
  gint64 now = g_get_monotonic_time();
  if (now - fr->tools_checked_at < 250000) return;
  fr->tools_checked_at = now;
  for (const auto &[w, id] : fr->tools) {
    bool enabled = true, checked = false;
    fr->updater(id, &enabled, &checked);
    gtk_widget_set_sensitive(w, enabled);
  }
}

/* A menu item with its mnemonic and, after a tab, its accelerator. */
GtkWidget *MakeItem(FS *fr, const MenuItem &mi, bool checked, GCallback on_activate) {
  if (mi.id == 0) return gtk_separator_menu_item_new();
  std::string label = mi.text, accel;
  size_t tab = label.find('\t');
  if (tab != std::string::npos) {
    accel = label.substr(tab + 1);
    label.erase(tab);
  }
  GtkWidget *item = checked ? gtk_check_menu_item_new_with_mnemonic(GtkMnemonic(label).c_str())
                            : gtk_menu_item_new_with_mnemonic(GtkMnemonic(label).c_str());
  if (checked) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), TRUE);
  SetCommand(item, mi.id);
  g_signal_connect(item, "activate", on_activate, fr);
  g_signal_connect(item, "select", G_CALLBACK(OnItemSelect), fr);
  g_signal_connect(item, "deselect", G_CALLBACK(OnItemDeselect), fr);
  guint key;
  GdkModifierType mods;
  if (!accel.empty() && fr->accel && ParseAccel(accel, &key, &mods)) {
    if (fr->accel_table)
      gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(item))), key, mods);
    else
      gtk_widget_add_accelerator(item, "activate", fr->accel, key, mods, GTK_ACCEL_VISIBLE);
  }
  return item;
}

void BuildMenus(FS *fr) {
  if (!fr->menubar) return;
  GList *old = gtk_container_get_children(GTK_CONTAINER(fr->menubar));
  for (GList *k = old; k; k = k->next) gtk_widget_destroy(GTK_WIDGET(k->data));
  g_list_free(old);
  fr->syncing_menu = true;
  for (const Menu &m : fr->menus) {
    GtkWidget *top = gtk_menu_item_new_with_mnemonic(GtkMnemonic(m.title).c_str());
    GtkWidget *sub = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(sub), fr->accel);
    for (const MenuItem &mi : m.items)
      gtk_menu_shell_append(GTK_MENU_SHELL(sub), MakeItem(fr, mi, mi.check, G_CALLBACK(OnCommandWidget)));
    g_signal_connect(sub, "show", G_CALLBACK(OnMenuShow), fr);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), sub);
    gtk_menu_shell_append(GTK_MENU_SHELL(fr->menubar), top);
  }
  fr->syncing_menu = false;
  gtk_widget_show_all(fr->menubar);
}

}  // namespace
}  // namespace gtkframe

gint RunModalDialog(GtkBackend::FrameState *fr, GtkWidget *dlg) {
  if (fr->lost) return GTK_RESPONSE_NONE;
  return gtk_dialog_run(GTK_DIALOG(dlg));
}

void DestroyFrame(GtkBackend::FrameState *fr) {
  if (!fr) return;
  if (fr->win && !fr->lost) gtk_widget_destroy(fr->win);
  fr->win = nullptr;
  fr->children.clear();
  if (fr->page_setup) g_object_unref(fr->page_setup);
  if (fr->print_settings) g_object_unref(fr->print_settings);
  fr->page_setup = nullptr;
  fr->print_settings = nullptr;
  fr->ForgetClicks(UINT32_MAX);
  CloseAllModeless(fr);
}

namespace gtkframe {
namespace {

/* Clicks whose events are kept: the program answers a click as soon as
** it takes it, so only the few in flight can still want theirs. */
constexpr size_t kKeptClicks = 8;

}  // namespace
}  // namespace gtkframe

void GtkBackend::FrameState::PostRightClick(FrameEvent e, const GdkEvent *ev) {
  if (lost) return;
  std::erase_if(queue, [](const FrameEvent &q) { return q.kind == FrameEvent::Kind::RightClick; });
  e.trigger = ++click_trigger;
  click_events[e.trigger] = gdk_event_copy(ev);
  while (click_events.size() > gtkframe::kKeptClicks) {
    gdk_event_free(click_events.begin()->second);
    click_events.erase(click_events.begin());
  }
  Post(std::move(e));
}

void GtkBackend::FrameState::ForgetClicks(uint32_t upto) {
  while (!click_events.empty() && click_events.begin()->first <= upto) {
    gdk_event_free(click_events.begin()->second);
    click_events.erase(click_events.begin());
  }
}

bool GtkBackend::CreateFrameWindow(const FrameSpec &spec) {
  FrameState *fr = fr_.get();
  if (fr->win || !gtkframe::EnsureGtk()) return false;
  fr->win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(fr->win), spec.title.c_str());
  fr->accel = gtk_accel_group_new();
  gtk_window_add_accel_group(GTK_WINDOW(fr->win), fr->accel);
  gtkframe::ConnectAccelerators(fr, spec.accelerators);
  GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  fr->menubar = gtk_menu_bar_new();
  fr->menus = spec.menus;
  gtkframe::BuildMenus(fr);
  if (!spec.toolbar.empty()) {
    fr->toolbar = gtk_toolbar_new();
    gtk_toolbar_set_style(GTK_TOOLBAR(fr->toolbar), GTK_TOOLBAR_ICONS);
    for (const ToolItem &t : spec.toolbar) {
      GtkToolItem *item;
      if (t.id == 0) {
        item = gtk_separator_tool_item_new();
      } else {
        item = gtk_tool_button_new(nullptr, t.tip.c_str());
        gtk_tool_button_set_icon_name(GTK_TOOL_BUTTON(item), t.icon.c_str());
        gtk_tool_item_set_tooltip_text(item, t.tip.c_str());
        gtkframe::SetCommand(item, t.id);
        g_signal_connect(item, "clicked", G_CALLBACK(gtkframe::OnCommandWidget), fr);
        if (GtkWidget *button = gtk_bin_get_child(GTK_BIN(item))) {
          gtkframe::SetCommand(button, t.id);
          g_signal_connect(button, "enter-notify-event", G_CALLBACK(gtkframe::OnToolEnter), fr);
          g_signal_connect(button, "leave-notify-event", G_CALLBACK(gtkframe::OnToolLeave), fr);
        }
        fr->tools.push_back({GTK_WIDGET(item), t.id});
      }
      gtk_toolbar_insert(GTK_TOOLBAR(fr->toolbar), item, -1);
    }
  }
  fr->layout = gtk_layout_new(nullptr, nullptr);
  fr->requested = {spec.width, spec.height};
  gtk_widget_set_size_request(fr->layout, 200, 100);
  gtk_window_set_default_size(GTK_WINDOW(fr->win), spec.width, spec.height + 60);
  /* The status bar: the message area, then the indicator panes. */
  fr->statusbar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  fr->status = gtk_label_new("Ready");
  gtk_widget_set_halign(fr->status, GTK_ALIGN_START);
  gtk_box_pack_start(GTK_BOX(fr->statusbar), fr->status, TRUE, TRUE, 2);
  for (size_t i = 1; i < spec.status_panes.size(); i++) {
    GtkWidget *pane = gtk_label_new("");
    gtk_label_set_width_chars(GTK_LABEL(pane), (gint)spec.status_panes[i].size() + 1);
    GtkWidget *frame = gtk_frame_new(nullptr);
    gtk_container_add(GTK_CONTAINER(frame), pane);
    gtk_box_pack_start(GTK_BOX(fr->statusbar), frame, FALSE, FALSE, 1);
    fr->panes.push_back(pane);
  }
  gtk_box_pack_start(GTK_BOX(box), fr->menubar, FALSE, FALSE, 0);
  if (fr->toolbar) gtk_box_pack_start(GTK_BOX(box), fr->toolbar, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), fr->layout, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(box), fr->statusbar, FALSE, FALSE, 2);
  gtk_container_add(GTK_CONTAINER(fr->win), box);
  g_signal_connect(fr->layout, "size-allocate", G_CALLBACK(gtkframe::OnLayoutSize), fr);
  g_signal_connect(fr->win, "delete-event", G_CALLBACK(gtkframe::OnDelete), fr);
  g_signal_connect(fr->win, "destroy-event", G_CALLBACK(gtkframe::OnForeignDestroy), fr);
  gtk_widget_show_all(fr->win);
  return true;
}

void GtkBackend::SetFrameTitle(const std::string &title) {
  if (fr_->win) gtk_window_set_title(GTK_WINDOW(fr_->win), title.c_str());
}

void GtkBackend::SetFrameMenus(const std::vector<Menu> &menus) {
  fr_->menus = menus;
  gtkframe::BuildMenus(fr_.get());
}

void GtkBackend::SetMenuUpdater(MenuUpdater updater) { fr_->updater = std::move(updater); }

void GtkBackend::SetCommandPrompts(CommandPrompts prompts) { fr_->prompts = std::move(prompts); }

void GtkBackend::SetStatusText(const std::string &text) {
  if (fr_->status) gtk_label_set_text(GTK_LABEL(fr_->status), text.c_str());
}

std::string GtkBackend::StatusText() const {
  return fr_->status ? gtk_label_get_text(GTK_LABEL(fr_->status)) : "";
}

/* Without child windows nothing is drawn: the client area stays empty. */
void GtkBackend::Present(const DisplayList &list) {
  if (fr_->active) PresentChild(fr_->active, list);
}

Size GtkBackend::ClientSize() { return fr_->requested; }

void GtkBackend::SetVScroll(int32_t pos, int32_t max, int32_t page) {
  if (fr_->active) SetChildVScroll(fr_->active, pos, max, page);
}

void GtkBackend::ShowToolbar(bool show) {
  if (fr_->toolbar) gtk_widget_set_visible(fr_->toolbar, show);
}

void GtkBackend::ShowStatusBar(bool show) {
  if (fr_->statusbar) gtk_widget_set_visible(fr_->statusbar, show);
}

void GtkBackend::SetStatusPanes(const std::vector<std::string> &panes) {
  for (size_t i = 1; i < panes.size() && i - 1 < fr_->panes.size(); i++)
    gtk_label_set_text(GTK_LABEL(fr_->panes[i - 1]), panes[i].c_str());
}

uint32_t GtkBackend::KeyLocks() {
  GdkDisplay *d = fr_->win ? gdk_display_get_default() : nullptr;
  GdkKeymap *km = d ? gdk_keymap_get_for_display(d) : nullptr;
  if (!km) return 0;
  return (gdk_keymap_get_caps_lock_state(km) ? (uint32_t)kCapsLock : 0u) |
         (gdk_keymap_get_num_lock_state(km) ? (uint32_t)kNumLock : 0u) |
         (gdk_keymap_get_scroll_lock_state(km) ? (uint32_t)kScrollLock : 0u);
}

bool GtkBackend::PeekFrameEvent(FrameEvent *out) {
  FrameState *fr = fr_.get();
  if (fr->win)
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  if (fr->queue.empty()) {
    gtkframe::UpdateTools(fr);
    return false;
  }
  *out = std::move(fr->queue.front());
  fr->queue.pop_front();
  return true;
}

void GtkBackend::PostFrameQuit(int32_t status) {
  FrameEvent e;
  e.kind = FrameEvent::Kind::Quit;
  e.code = (uint32_t)status;
  fr_->Post(e);
}

/* The renderer measures as it draws. */
FontMetrics GtkBackend::MeasureFont(const FontSpec &font) {
  return gtkframe::EnsureGtk() ? FontMetricsAsDrawn(font) : FixedFontMetrics(font);
}

int32_t GtkBackend::MeasureText(const FontSpec &font, const std::string &text) {
  return gtkframe::EnsureGtk() ? TextWidthAsDrawn(font, text) : FixedTextWidth(font, text);
}

int32_t GtkBackend::ScreenDpiY() {
  GdkScreen *s = gtkframe::EnsureGtk() ? gdk_screen_get_default() : nullptr;
  double dpi = s ? gdk_screen_get_resolution(s) : -1;
  return dpi > 0 ? (int32_t)std::lround(dpi) : 96;
}

namespace gtkframe {
namespace {

struct PopupRun {
  GMainLoop *loop;
  uint32_t chosen = 0;
};

void OnPopupItem(GtkMenuItem *item, gpointer data) {
  auto *run = static_cast<PopupRun *>(g_object_get_data(G_OBJECT(item), "wnd-run"));
  (void)data;
  if (run) run->chosen = CommandOf(item);
}

void OnPopupDone(GtkMenuShell *, gpointer data) {
  g_main_loop_quit(static_cast<PopupRun *>(data)->loop);
}

}  // namespace
}  // namespace gtkframe

/* GTK places a menu and takes its grab from the event that asked for it;
** the program opens the menu after the click's handler has returned, so
** the click's copy is handed over (without one GTK warns and guesses).
** One menu at a time: a menu asked for while one is up is not opened. */
uint32_t GtkBackend::TrackPopupMenu(const Menu &menu, int32_t x, int32_t y, uint32_t trigger) {
  FrameState *fr = fr_.get();
  if (fr->lost || !fr->area || !gtk_widget_get_window(fr->area) || fr->popup_open) return 0;
  gtkframe::PopupRun run{g_main_loop_new(nullptr, FALSE)};
  GtkWidget *popup = gtk_menu_new();
  for (const MenuItem &mi : menu.items) {
    bool enabled = true, checked = false;
    if (mi.id && fr->updater) fr->updater(mi.id, &enabled, &checked);
    GtkWidget *item = gtkframe::MakeItem(fr, mi, checked, G_CALLBACK(gtkframe::OnPopupItem));
    g_object_set_data(G_OBJECT(item), "wnd-run", &run);
    gtk_widget_set_sensitive(item, enabled);
    gtk_menu_shell_append(GTK_MENU_SHELL(popup), item);
  }
  gtk_widget_show_all(popup);
  g_signal_connect(popup, "deactivate", G_CALLBACK(gtkframe::OnPopupDone), &run);
  GdkRectangle at = {x, y, 1, 1};
  auto click = trigger ? fr->click_events.find(trigger) : fr->click_events.end();
  gtk_menu_popup_at_rect(GTK_MENU(popup), gtk_widget_get_window(fr->area), &at,
                         GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
                         click != fr->click_events.end() ? click->second : nullptr);
  fr->popup_open = true;
  fr->popup = popup;
  if (gtk_widget_get_visible(popup)) g_main_loop_run(run.loop);
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  fr->popup = nullptr;
  fr->popup_open = false;
  gtk_widget_destroy(popup);
  g_main_loop_unref(run.loop);
  if (trigger) fr->ForgetClicks(trigger);
  return run.chosen;
}

std::optional<std::string> GtkBackend::FileDialog(const FileDialogSpec &spec) {
  if (!gtkframe::EnsureGtk()) return std::nullopt;
  GtkWidget *dlg = gtk_file_chooser_dialog_new(
      spec.title.c_str(), fr_->win ? GTK_WINDOW(fr_->win) : nullptr,
      spec.save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
      GTK_RESPONSE_CANCEL, spec.save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser *fc = GTK_FILE_CHOOSER(dlg);
  for (const auto &[name, patterns] : spec.filters) {
    GtkFileFilter *filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, name.c_str());
    size_t from = 0;
    while (from <= patterns.size()) {
      size_t semi = patterns.find(';', from);
      if (semi == std::string::npos) semi = patterns.size();
      std::string p = patterns.substr(from, semi - from);
      if (!p.empty()) gtk_file_filter_add_pattern(filter, gtkframe::AnyCase(p).c_str());
      from = semi + 1;
    }
    gtk_file_chooser_add_filter(fc, filter);
  }
  if (spec.save) {
    gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
    if (!spec.initial_name.empty()) gtk_file_chooser_set_current_name(fc, spec.initial_name.c_str());
  }
  if (!spec.folder.empty()) {
    gtk_file_chooser_set_current_folder(fc, spec.folder.c_str());
  } else if (char *cwd = g_get_current_dir()) {
    gtk_file_chooser_set_current_folder(fc, cwd);
    g_free(cwd);
  }
  std::optional<std::string> result;
  if (RunModalDialog(fr_.get(), dlg) == GTK_RESPONSE_ACCEPT) {
    if (char *name = gtk_file_chooser_get_filename(fc)) {
      result = name;
      g_free(name);
    }
  }
  gtk_widget_destroy(dlg);
  return result;
}

std::optional<std::string> GtkBackend::FolderDialog(const std::string &title) {
  if (!gtkframe::EnsureGtk()) return std::nullopt;
  GtkWidget *dlg = gtk_file_chooser_dialog_new(
      title.c_str(), fr_->win ? GTK_WINDOW(fr_->win) : nullptr,
      GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel", GTK_RESPONSE_CANCEL, "_Select",
      GTK_RESPONSE_ACCEPT, nullptr);
  std::optional<std::string> result;
  if (RunModalDialog(fr_.get(), dlg) == GTK_RESPONSE_ACCEPT) {
    if (char *name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dlg))) {
      result = name;
      g_free(name);
    }
  }
  gtk_widget_destroy(dlg);
  return result;
}

namespace gtkframe {
namespace {

/* The chooser lists the faces the system has under their own family
** names, and selects one only for a description of exactly such a face:
** a face name like "Arial" is an alias there, and a weight between two
** faces' matches none.  So it opens on the face that draws the font (the
** family, weight, slant and width the font map gives it), at the font's
** size in whole points. */
PangoFontDescription *ChooserStart(const FontSpec &font, int32_t dpi) {
  PangoFontDescription *want = DescribeFont(font);
  PangoFontMap *map = pango_cairo_font_map_get_default();
  PangoContext *ctx = pango_font_map_create_context(map);
  PangoFont *loaded = pango_font_map_load_font(map, ctx, want);
  PangoFontDescription *start = loaded ? pango_font_describe(loaded) : pango_font_description_copy(want);
  if (loaded) g_object_unref(loaded);
  g_object_unref(ctx);
  pango_font_description_free(want);
  double points = (double)(font.height == 0 ? 16 : std::abs(font.height)) * 72.0 / dpi;
  pango_font_description_set_size(start, (int)std::lround(points) * PANGO_SCALE);
  return start;
}

}  // namespace
}  // namespace gtkframe

std::optional<FontSpec> GtkBackend::FontDialog(const FontSpec &font) {
  if (!gtkframe::EnsureGtk()) return std::nullopt;
  GtkWidget *dlg = gtk_font_chooser_dialog_new("Font", fr_->win ? GTK_WINDOW(fr_->win) : nullptr);
  int32_t dpi = ScreenDpiY();
  PangoFontDescription *start = gtkframe::ChooserStart(font, dpi > 0 ? dpi : 96);
  gtk_font_chooser_set_font_desc(GTK_FONT_CHOOSER(dlg), start);
  pango_font_description_free(start);
  std::optional<FontSpec> result;
  if (RunModalDialog(fr_.get(), dlg) == GTK_RESPONSE_OK) {
    if (PangoFontDescription *d = gtk_font_chooser_get_font_desc(GTK_FONT_CHOOSER(dlg))) {
      FontSpec f = font;
      if (const char *fam = pango_font_description_get_family(d)) f.face = fam;
      double pt = (double)pango_font_description_get_size(d) / PANGO_SCALE;
      if (pango_font_description_get_size_is_absolute(d)) pt = pt * 72.0 / dpi;
      f.height = -(int32_t)std::lround(pt * dpi / 72.0);
      f.weight = (int32_t)pango_font_description_get_weight(d);
      f.italic = pango_font_description_get_style(d) != PANGO_STYLE_NORMAL;
      f.point_tenths = (int32_t)std::lround(pt * 10);
      result = f;
      pango_font_description_free(d);
    }
  }
  gtk_widget_destroy(dlg);
  return result;
}

namespace gtkframe {

/* A dialog of controls: widgets by id, and what a press does.  A modal
** run hands each press to on_click and shows what it changed; a modeless
** dialog hands it to on_press, and the program shows its changes with
** UpdateDialog. */
struct DialogRun {
  GtkWidget *dlg = nullptr;
  DialogSpec *spec = nullptr;
  const DialogClick *on_click = nullptr;
  DialogPress on_press;
  std::map<int32_t, GtkWidget *> widgets;
  bool syncing = false;
  bool ended = false;
  /* The frame's lost flag: a modal dialog takes no press once the
  ** program is ending, and ends as if cancelled. */
  const bool *lost = nullptr;

  void ReadWidgets() {
    for (DialogItem &it : spec->items) {
      GtkWidget *w = widgets.count(it.id) ? widgets[it.id] : nullptr;
      if (!w) continue;
      if (it.kind == 4) it.text = gtk_entry_get_text(GTK_ENTRY(w));
      if (it.kind == 2 || it.kind == 3) it.check = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w));
      if (it.kind == 6) {
        GtkListBoxRow *row = gtk_list_box_get_selected_row(GTK_LIST_BOX(w));
        it.check = row ? gtk_list_box_row_get_index(row) : -1;
      }
    }
  }
  /* Shows one item's values; `was` (when given) is what the widget shows
  ** already, and only what differs is set again. */
  void WriteItem(const DialogItem &it, GtkWidget *w, const DialogItem *was) {
    if (!was || was->enabled != it.enabled) gtk_widget_set_sensitive(w, it.enabled);
    /* Static texts are shown as the controls show them: every time
    ** they are set, "&&" is one '&' and a single '&' marks nothing. */
    if (it.kind == 0 && (!was || was->text != it.text))
      gtk_label_set_text(GTK_LABEL(w), ControlText(it.text).c_str());
    if (it.kind == 4 && (!was || was->text != it.text)) gtk_entry_set_text(GTK_ENTRY(w), it.text.c_str());
    if ((it.kind == 2 || it.kind == 3) && (!was || was->check != it.check))
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), it.check != 0);
    if (it.kind == 5 && (!was || was->lo != it.lo || was->hi != it.hi || was->pos != it.pos)) {
      double span = (double)it.hi - (double)it.lo;
      double f = span > 0 ? ((double)it.pos - (double)it.lo) / span : 0.0;
      gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(w), std::clamp(f, 0.0, 1.0));
    }
    if (it.kind == 6 && (!was || was->check != it.check)) {
      GtkListBoxRow *row = it.check >= 0 ? gtk_list_box_get_row_at_index(GTK_LIST_BOX(w), it.check) : nullptr;
      if (row) gtk_list_box_select_row(GTK_LIST_BOX(w), row);
      else gtk_list_box_unselect_all(GTK_LIST_BOX(w));
    }
  }
  void WriteWidgets() {
    syncing = true;
    for (const DialogItem &it : spec->items)
      if (GtkWidget *w = widgets.count(it.id) ? widgets[it.id] : nullptr) WriteItem(it, w, nullptr);
    /* An entry given the focus has its text selected: typing replaces it. */
    if (spec->focus && widgets.count(spec->focus)) gtk_widget_grab_focus(widgets[spec->focus]);
    syncing = false;
  }
  void Clicked(int32_t id) {
    if (syncing || ended) return;
    if (!on_press && lost && *lost) {
      ended = true;
      gtk_dialog_response(GTK_DIALOG(dlg), GTK_RESPONSE_NONE);
      return;
    }
    ReadWidgets();
    if (on_press) {
      /* The program may close the dialog in answer, and this with it:
      ** nothing of it is touched after the call. */
      DialogPress press = on_press;
      DialogSpec now = *spec;
      press(id, now);
      return;
    }
    ended = (*on_click)(id, *spec);
    if (ended) {
      gtk_dialog_response(GTK_DIALOG(dlg), GTK_RESPONSE_NONE);
      return;
    }
    WriteWidgets();
  }
};

/* A modeless dialog, kept by the frame under its number.  paints counts
** the window's draws; painted_at is the clock's time of the last draw
** an update saw, and stale whether items changed since.  A wait for a
** paint that never came (a window not shown) is not repeated until the
** window paints again. */
struct Modeless {
  DialogSpec spec;
  DialogRun run;
  uint64_t paints = 0;
  uint64_t seen_paints = 0;
  uint32_t painted_at = 0;
  bool stale = false;
  bool stalled = false;
  /* The latest update not yet shown, and when updates were last shown
  ** and events dispatched. */
  DialogSpec pending;
  bool has_pending = false;
  uint32_t shown_at = 0;

  /* Shows the pending update: only what changed is set again. */
  void ShowPending() {
    if (!has_pending || !run.dlg) return;
    has_pending = false;
    run.syncing = true;
    for (const DialogItem &it : pending.items) {
      auto w = run.widgets.find(it.id);
      const DialogItem *was = nullptr;
      for (const DialogItem &old : spec.items)
        if (old.id == it.id) was = &old;
      if (w == run.widgets.end() || !was) continue;
      if (was->text != it.text || was->check != it.check || was->enabled != it.enabled || was->lo != it.lo ||
          was->hi != it.hi || was->pos != it.pos)
        stale = true;
      run.WriteItem(it, w->second, was);
    }
    run.syncing = false;
    std::swap(spec, pending);
  }
};

namespace {

bool IsModeless(FS *fr, GtkWidget *w) {
  for (const auto &[id, m] : fr->modeless)
    if (m->run.dlg == w) return true;
  return false;
}

void OnDialogButton(GtkWidget *w, gpointer data) {
  auto *run = static_cast<DialogRun *>(data);
  int32_t id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), "wnd-item"));
  if (GTK_IS_RADIO_BUTTON(w) && !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w))) return;
  run->Clicked(id);
}

/* A line chosen with a double click or Enter is chosen and OK'd. */
void OnListActivated(GtkListBox *, GtkListBoxRow *, gpointer data) {
  auto *run = static_cast<DialogRun *>(data);
  for (const DialogItem &it : run->spec->items)
    if (it.id == 1 && it.kind == 1) run->Clicked(1);
}

/* A list box of lines in a scrolled window of about ten lines. */
GtkWidget *MakeListBox(const DialogItem &it, DialogRun *run, GtkWidget **scroller) {
  GtkWidget *list = gtk_list_box_new();
  gtk_list_box_set_selection_mode(GTK_LIST_BOX(list), GTK_SELECTION_SINGLE);
  for (const std::string &line : it.lines) {
    GtkWidget *label = gtk_label_new(line.c_str());
    gtk_widget_set_halign(label, GTK_ALIGN_START);
    gtk_container_add(GTK_CONTAINER(list), label);
  }
  g_signal_connect(list, "row-activated", G_CALLBACK(OnListActivated), run);
  *scroller = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(*scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_min_content_height(GTK_SCROLLED_WINDOW(*scroller), 200);
  gtk_scrolled_window_set_min_content_width(GTK_SCROLLED_WINDOW(*scroller), 300);
  gtk_container_add(GTK_CONTAINER(*scroller), list);
  return list;
}

/* A bitmap item's pixels as an image; an empty image when they are fewer
** than its size says. */
GtkWidget *MakeBitmap(const DialogItem &it) {
  if (it.width <= 0 || it.height <= 0 || (uint64_t)it.width * (uint64_t)it.height > it.pixels.size())
    return gtk_image_new();
  GdkPixbuf *pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, it.width, it.height);
  if (!pb) return gtk_image_new();
  guchar *px = gdk_pixbuf_get_pixels(pb);
  int stride = gdk_pixbuf_get_rowstride(pb);
  for (int32_t y = 0; y < it.height; y++) {
    for (int32_t x = 0; x < it.width; x++) {
      uint32_t c = it.pixels[(size_t)y * (size_t)it.width + (size_t)x];
      guchar *p = px + (size_t)y * (size_t)stride + (size_t)x * 3;
      p[0] = (guchar)(c >> 16);
      p[1] = (guchar)(c >> 8);
      p[2] = (guchar)c;
    }
  }
  GtkWidget *image = gtk_image_new_from_pixbuf(pb);
  g_object_unref(pb);
  return image;
}

/* The dialog window of run->spec with its controls, not yet shown.  A
** static of a modeless dialog keeps to one line of a fixed width,
** shortened in the middle when longer, so that the dialog keeps its size
** while the program changes its texts. */
void BuildDialog(DialogRun *run, GtkWidget *parent, bool modeless) {
  const DialogSpec &spec = *run->spec;
  run->dlg = gtk_dialog_new();
  gtk_window_set_title(GTK_WINDOW(run->dlg), spec.title.c_str());
  gtk_window_set_modal(GTK_WINDOW(run->dlg), TRUE);
  if (parent) gtk_window_set_transient_for(GTK_WINDOW(run->dlg), GTK_WINDOW(parent));
  GtkWidget *content = gtk_dialog_get_content_area(GTK_DIALOG(run->dlg));
  gtk_container_set_border_width(GTK_CONTAINER(content), 8);
  /* Bitmaps stand at the left, the other controls in a column beside them. */
  GtkWidget *column = content, *left = nullptr;
  for (const DialogItem &it : spec.items) {
    if (it.kind != 7 || left) continue;
    GtkWidget *row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    left = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_valign(left, GTK_ALIGN_START);
    gtk_box_pack_start(GTK_BOX(row), left, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), column, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(content), row, TRUE, TRUE, 0);
  }
  std::map<int32_t, GtkWidget *> groups;
  GtkWidget *buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  for (const DialogItem &it : spec.items) {
    GtkWidget *w = nullptr, *packed = nullptr;
    std::string text = ControlText(it.text);
    switch (it.kind) {
      case 0:
        w = gtk_label_new(text.c_str());
        if (modeless) {
          gtk_label_set_single_line_mode(GTK_LABEL(w), TRUE);
          gtk_label_set_ellipsize(GTK_LABEL(w), PANGO_ELLIPSIZE_MIDDLE);
          gtk_label_set_width_chars(GTK_LABEL(w), 60);
          gtk_label_set_xalign(GTK_LABEL(w), 0.0f);
        } else {
          gtk_label_set_line_wrap(GTK_LABEL(w), TRUE);
          gtk_label_set_max_width_chars(GTK_LABEL(w), 70);
        }
        gtk_widget_set_halign(w, modeless ? GTK_ALIGN_FILL : GTK_ALIGN_START);
        break;
      case 1:
        w = gtk_button_new_with_label(text.c_str());
        g_signal_connect(w, "clicked", G_CALLBACK(OnDialogButton), run);
        break;
      case 2:
        w = gtk_check_button_new_with_label(text.c_str());
        g_signal_connect(w, "toggled", G_CALLBACK(OnDialogButton), run);
        break;
      case 3: {
        GtkWidget *first = groups.count(it.group) ? groups[it.group] : nullptr;
        w = first ? gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(first), text.c_str())
                  : gtk_radio_button_new_with_label(nullptr, text.c_str());
        if (!first) groups[it.group] = w;
        g_signal_connect(w, "toggled", G_CALLBACK(OnDialogButton), run);
        break;
      }
      case 4:
        w = gtk_entry_new();
        gtk_entry_set_width_chars(GTK_ENTRY(w), 50);
        break;
      case 6:
        w = MakeListBox(it, run, &packed);
        break;
      case 7:
        w = MakeBitmap(it);
        break;
      default:
        w = gtk_progress_bar_new();
        break;
    }
    g_object_set_data(G_OBJECT(w), "wnd-item", GINT_TO_POINTER(it.id));
    run->widgets[it.id] = w;
    if (!packed) packed = w;
    /* OK and Cancel sit at the bottom, as a dialog's buttons do. */
    if (it.kind == 1 && (it.id == 1 || it.id == 2)) gtk_box_pack_end(GTK_BOX(buttons), packed, FALSE, FALSE, 0);
    else if (it.kind == 7) gtk_box_pack_start(GTK_BOX(left), packed, FALSE, FALSE, 0);
    else gtk_box_pack_start(GTK_BOX(column), packed, it.kind == 6, it.kind == 6, 2);
  }
  gtk_box_pack_end(GTK_BOX(content), buttons, FALSE, FALSE, 6);
  run->WriteWidgets();
}

gboolean OnModelessDraw(GtkWidget *, cairo_t *, gpointer data) {
  static_cast<Modeless *>(data)->paints++;
  return FALSE;
}

/* Closing the window (or Escape) presses Cancel; the dialog stays until
** the program closes it. */
gboolean OnModelessDelete(GtkWidget *, GdkEvent *, gpointer data) {
  static_cast<Modeless *>(data)->run.Clicked(2);
  return TRUE;
}

/* Dispatches GTK's events until m has painted since `since`, for at
** most max_ms; false when it did not. */
bool WaitForPaint(const std::shared_ptr<Modeless> &m, uint64_t since, uint32_t max_ms) {
  bool over = false;
  guint id = g_timeout_add(max_ms, [](gpointer data) -> gboolean {
    *static_cast<bool *>(data) = true;
    return G_SOURCE_REMOVE;
  }, &over);
  while (m->paints == since && !over && m->run.dlg) g_main_context_iteration(nullptr, TRUE);
  if (!over) g_source_remove(id);
  return m->paints != since;
}

}  // namespace
}  // namespace gtkframe

/* Once the frame is lost the dialog is not shown, and one up then ends
** with no press taken: the program takes either for Cancel. */
bool GtkBackend::RunDialog(DialogSpec &spec, const DialogClick &on_click) {
  if (!gtkframe::EnsureGtk()) return false;
  if (fr_->lost) return true;
  gtkframe::DialogRun run;
  run.spec = &spec;
  run.on_click = &on_click;
  run.lost = &fr_->lost;
  gtkframe::BuildDialog(&run, fr_->win, false);
  gtk_widget_show_all(run.dlg);
  while (!run.ended) {
    gint r = gtk_dialog_run(GTK_DIALOG(run.dlg));
    if (run.ended || fr_->lost) break;
    /* Closed by the window manager or Escape: Cancel. */
    if (r == GTK_RESPONSE_DELETE_EVENT || r == GTK_RESPONSE_NONE) {
      run.Clicked(2);
      run.ended = true;
    }
  }
  gtk_widget_destroy(run.dlg);
  return true;
}

namespace gtkframe {
namespace {

/* The clock paints are timed by: the backend's, else a monotonic one. */
uint32_t NowMs(Backend *b) {
  std::function<uint32_t()> clock = b->Clock();
  return clock ? clock() : (uint32_t)(g_get_monotonic_time() / 1000);
}

/* A frame's time, the least time between two updates shown, and how
** long a wait for a paint may take. */
constexpr uint32_t kFrameMs = 16;
constexpr uint32_t kShowMs = 4;
constexpr uint32_t kPaintWaitMs = 1000;
constexpr uint32_t kFirstPaintWaitMs = 5000;

}  // namespace
}  // namespace gtkframe

uint32_t GtkBackend::ShowDialog(const DialogSpec &spec, DialogPress on_press) {
  if (!gtkframe::EnsureGtk()) return 0;
  auto m = std::make_shared<gtkframe::Modeless>();
  m->spec = spec;
  m->run.spec = &m->spec;
  if (on_press) m->run.on_press = std::move(on_press);
  else m->run.on_press = [](int32_t, const DialogSpec &) {};
  gtkframe::BuildDialog(&m->run, fr_->win, true);
  gtk_window_set_resizable(GTK_WINDOW(m->run.dlg), FALSE);
  g_signal_connect_after(m->run.dlg, "draw", G_CALLBACK(gtkframe::OnModelessDraw), m.get());
  g_signal_connect(m->run.dlg, "delete-event", G_CALLBACK(gtkframe::OnModelessDelete), m.get());
  uint32_t id = ++fr_->modeless_ids;
  fr_->modeless[id] = m;
  gtk_widget_show_all(m->run.dlg);
  /* Shown means painted: the program goes back to its work at once. */
  if (!gtkframe::WaitForPaint(m, 0, gtkframe::kFirstPaintWaitMs)) {
    m->stalled = true;
    fr_->paint_waits_in_vain++;
  }
  m->seen_paints = m->paints;
  m->painted_at = m->shown_at = gtkframe::NowMs(this);
  return id;
}

void GtkBackend::UpdateDialog(uint32_t dialog, const DialogSpec &spec) {
  auto found = fr_->modeless.find(dialog);
  if (found == fr_->modeless.end()) return;
  /* Held while events are dispatched: a press may close the dialog. */
  std::shared_ptr<gtkframe::Modeless> m = found->second;
  m->pending = spec;
  m->has_pending = true;
  /* A program may update its dialog far more often than a screen shows
  ** it (a data file's build, every 16 KiB): updates closer together than
  ** kShowMs are shown with the next one after, or before a box. */
  uint32_t now = gtkframe::NowMs(this);
  if (now - m->shown_at < gtkframe::kShowMs) return;
  m->shown_at = now;
  m->ShowPending();
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  if (!m->run.dlg) return;
  if (m->paints != m->seen_paints) {
    m->seen_paints = m->paints;
    m->painted_at = now;
    m->stalled = false;
    m->stale = false;
    return;
  }
  if (!m->stale || m->stalled || now - m->painted_at < gtkframe::kFrameMs) return;
  if (!gtkframe::WaitForPaint(m, m->paints, gtkframe::kPaintWaitMs)) {
    /* Not painted (minimised, unmapped): not waited for again until it
    ** paints. */
    m->stalled = true;
    fr_->paint_waits_in_vain++;
    return;
  }
  m->seen_paints = m->paints;
  m->painted_at = gtkframe::NowMs(this);
  m->stale = false;
}

uint64_t GtkBackend::PaintWaitsInVain() const { return fr_->paint_waits_in_vain; }

bool GtkBackend::FrameLost() const { return fr_->lost; }

void ShowPendingModeless(GtkBackend::FrameState *fr) {
  for (auto &[id, m] : fr->modeless) m->ShowPending();
}

void CloseAllModeless(GtkBackend::FrameState *fr) {
  for (auto &[id, m] : fr->modeless) {
    if (m->run.dlg) gtk_widget_destroy(m->run.dlg);
    m->run.dlg = nullptr;
  }
  fr->modeless.clear();
}

void GtkBackend::CloseDialog(uint32_t dialog) {
  auto found = fr_->modeless.find(dialog);
  if (found == fr_->modeless.end()) return;
  std::shared_ptr<gtkframe::Modeless> m = found->second;
  fr_->modeless.erase(found);
  if (m->run.dlg) gtk_widget_destroy(m->run.dlg);
  m->run.dlg = nullptr;
  m->run.widgets.clear();
}

void GtkBackend::Beep() {
  if (GdkDisplay *d = gtkframe::EnsureGtk() ? gdk_display_get_default() : nullptr) gdk_display_beep(d);
}

void GtkBackend::SetWaitCursor(bool on) {
  FrameState *fr = fr_.get();
  fr->wait_depth += on ? 1 : -1;
  GdkWindow *w = fr->win ? gtk_widget_get_window(fr->win) : nullptr;
  if (!w) return;
  GdkCursor *c = fr->wait_depth > 0
                     ? gdk_cursor_new_from_name(gdk_window_get_display(w), "wait")
                     : nullptr;
  gdk_window_set_cursor(w, c);
  if (c) g_object_unref(c);
  gdk_display_flush(gdk_window_get_display(w));
}

}  // namespace wnd
