/*
** GTK 3 backend.
**
** The edit model is the truth for the message window's text.  The view is
** read-only to GTK: typed characters and Delete are queued as Messages for
** the host, which changes the model; the view is refreshed from the model
** once per loop turn (when its revision counters moved).  Caret moves and
** selections made with the mouse or navigation keys are GTK's own and are
** copied back into the model as they happen.
**
** Each byte of the model is shown as one character (the byte's Latin-1
** code point; NUL as U+2400), so GTK's character offsets equal the
** model's indexes.
*/
#include "window/gtkbackend.h"

#include <gtk/gtk.h>

#include "gtkframe.h"

#include <deque>

namespace wnd {

struct GtkBackend::State {
  bool gtk_ok = false;
  EditModel *model = nullptr;
  GtkWidget *msg_win = nullptr;
  GtkWidget *text_view = nullptr;
  GtkTextBuffer *buffer = nullptr;
  uint64_t shown_text_rev = ~0ull;
  uint64_t shown_sel_rev = ~0ull;
  bool syncing = false;

  GtkWidget *scr_win = nullptr;
  GtkWidget *area = nullptr;
  cairo_surface_t *image = nullptr;
  Surface surface;

  std::deque<Message> queue;

  void Post(MsgKind kind, WindowId w, uint32_t code) { queue.push_back({kind, w, code}); }
  void SyncView();
};

static std::string bytes_to_utf8(const std::string &bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (unsigned char c : bytes) {
    if (c == 0) {
      out += "\xE2\x90\x80";  // U+2400
    } else if (c < 0x80) {
      out += (char)c;
    } else {
      out += (char)(0xC0 | (c >> 6));
      out += (char)(0x80 | (c & 0x3F));
    }
  }
  return out;
}

/* Model -> view: text when its revision moved, then the selection. */
void GtkBackend::State::SyncView() {
  if (!model || !buffer) return;
  bool text_changed = model->TextRevision() != shown_text_rev;
  if (!text_changed && model->SelRevision() == shown_sel_rev) return;
  syncing = true;
  if (text_changed) {
    std::string u = bytes_to_utf8(model->Text());
    gtk_text_buffer_set_text(buffer, u.data(), (gint)u.size());
    shown_text_rev = model->TextRevision();
  }
  GtkTextIter ins, bound;
  gtk_text_buffer_get_iter_at_offset(buffer, &ins, model->Caret());
  gtk_text_buffer_get_iter_at_offset(buffer, &bound, model->Anchor());
  gtk_text_buffer_select_range(buffer, &ins, &bound);
  gtk_text_view_scroll_mark_onscreen(GTK_TEXT_VIEW(text_view), gtk_text_buffer_get_insert(buffer));
  shown_sel_rev = model->SelRevision();
  syncing = false;
}

/* View -> model: the user moved the caret or selected. */
static void on_mark_set(GtkTextBuffer *buffer, GtkTextIter *, GtkTextMark *mark, gpointer data) {
  auto *st = static_cast<GtkBackend::State *>(data);
  if (st->syncing || !st->model) return;
  if (mark != gtk_text_buffer_get_insert(buffer) &&
      mark != gtk_text_buffer_get_selection_bound(buffer))
    return;
  GtkTextIter ins, bound;
  gtk_text_buffer_get_iter_at_mark(buffer, &ins, gtk_text_buffer_get_insert(buffer));
  gtk_text_buffer_get_iter_at_mark(buffer, &bound, gtk_text_buffer_get_selection_bound(buffer));
  st->model->SetSel(gtk_text_iter_get_offset(&bound), gtk_text_iter_get_offset(&ins));
  st->shown_sel_rev = st->model->SelRevision();
}

/* Translates a key press the way Win32 delivers it: arrows and Delete as
** key-downs, keys that make a character as that character.  Returns false
** for keys that make neither, which GTK then handles itself. */
struct KeyRule {
  guint keyval;
  MsgKind kind;
  uint32_t code;
};

static const KeyRule kKeyRules[] = {
    {GDK_KEY_Left, MsgKind::KeyDown, (uint32_t)Key::Left},
    {GDK_KEY_KP_Left, MsgKind::KeyDown, (uint32_t)Key::Left},
    {GDK_KEY_Up, MsgKind::KeyDown, (uint32_t)Key::Up},
    {GDK_KEY_KP_Up, MsgKind::KeyDown, (uint32_t)Key::Up},
    {GDK_KEY_Right, MsgKind::KeyDown, (uint32_t)Key::Right},
    {GDK_KEY_KP_Right, MsgKind::KeyDown, (uint32_t)Key::Right},
    {GDK_KEY_Down, MsgKind::KeyDown, (uint32_t)Key::Down},
    {GDK_KEY_KP_Down, MsgKind::KeyDown, (uint32_t)Key::Down},
    {GDK_KEY_Delete, MsgKind::KeyDown, (uint32_t)Key::Delete},
    {GDK_KEY_KP_Delete, MsgKind::KeyDown, (uint32_t)Key::Delete},
    {GDK_KEY_Return, MsgKind::Char, 13},
    {GDK_KEY_KP_Enter, MsgKind::Char, 13},
    {GDK_KEY_ISO_Enter, MsgKind::Char, 13},
    {GDK_KEY_BackSpace, MsgKind::Char, 8},
    {GDK_KEY_Tab, MsgKind::Char, 9},
};

static bool translate_key(const GdkEventKey *ev, MsgKind *kind, uint32_t *code) {
  for (const KeyRule &r : kKeyRules) {
    if (r.keyval == ev->keyval) {
      *kind = r.kind;
      *code = r.code;
      return true;
    }
  }
  if (ev->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) return false;
  guint32 u = gdk_keyval_to_unicode(ev->keyval);
  if (u < 32 || u == 127 || u > 255) return false;
  *kind = MsgKind::Char;
  *code = u;
  return true;
}

/* In the message window the navigation keys stay GTK's (they only move
** the caret, which mark-set copies back); everything that edits is the
** host's. */
static gboolean on_text_key(GtkWidget *, GdkEventKey *ev, gpointer data) {
  auto *st = static_cast<GtkBackend::State *>(data);
  MsgKind kind;
  uint32_t code;
  if (!translate_key(ev, &kind, &code)) return FALSE;
  if (kind == MsgKind::KeyDown && code != (uint32_t)Key::Delete) return FALSE;
  st->Post(kind, WindowId::Messages, code);
  return TRUE;
}

static gboolean on_screen_key(GtkWidget *, GdkEventKey *ev, gpointer data) {
  auto *st = static_cast<GtkBackend::State *>(data);
  MsgKind kind;
  uint32_t code;
  if (!translate_key(ev, &kind, &code)) return FALSE;
  st->Post(kind, WindowId::Screen, code);
  return TRUE;
}

/* Closing is the host's decision: the window stays until the program ends. */
static gboolean on_msg_delete(GtkWidget *, GdkEvent *, gpointer data) {
  static_cast<GtkBackend::State *>(data)->Post(MsgKind::Closed, WindowId::Messages, 0);
  return TRUE;
}

static gboolean on_scr_delete(GtkWidget *, GdkEvent *, gpointer data) {
  static_cast<GtkBackend::State *>(data)->Post(MsgKind::Closed, WindowId::Screen, 0);
  return TRUE;
}

static gboolean on_draw(GtkWidget *, cairo_t *cr, gpointer data) {
  auto *st = static_cast<GtkBackend::State *>(data);
  if (!st->image) return FALSE;
  cairo_surface_mark_dirty(st->image);
  cairo_set_source_surface(cr, st->image, 0, 0);
  cairo_paint(cr);
  return TRUE;
}

static void on_menu_item(GtkMenuItem *item, gpointer data) {
  auto *st = static_cast<GtkBackend::State *>(data);
  uint32_t id = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), "wnd-command"));
  st->Post(MsgKind::Command, WindowId::Screen, id);
}

GtkBackend::GtkBackend() : st_(new State), fr_(new FrameState) {}

GtkBackend::~GtkBackend() {
  DestroyFrame(fr_.get());
  if (st_->msg_win) gtk_widget_destroy(st_->msg_win);
  if (st_->scr_win) gtk_widget_destroy(st_->scr_win);
  if (st_->image) cairo_surface_destroy(st_->image);
}

bool GtkBackend::CreateMessageWindow(const std::string &title, int32_t width, int32_t height,
                                     EditModel *model) {
  if (!st_->gtk_ok) st_->gtk_ok = gtk_init_check(nullptr, nullptr);
  if (!st_->gtk_ok) return false;
  State *st = st_.get();
  st->model = model;
  st->msg_win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(st->msg_win), title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(st->msg_win), width, height);
  GtkWidget *scroll = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_NEVER, GTK_POLICY_ALWAYS);
  st->text_view = gtk_text_view_new();
  GtkTextView *tv = GTK_TEXT_VIEW(st->text_view);
  gtk_text_view_set_monospace(tv, TRUE);
  gtk_text_view_set_editable(tv, FALSE);
  gtk_text_view_set_cursor_visible(tv, TRUE);
  gtk_text_view_set_wrap_mode(tv, GTK_WRAP_WORD_CHAR);
  st->buffer = gtk_text_view_get_buffer(tv);
  gtk_container_add(GTK_CONTAINER(scroll), st->text_view);
  gtk_container_add(GTK_CONTAINER(st->msg_win), scroll);
  g_signal_connect(st->buffer, "mark-set", G_CALLBACK(on_mark_set), st);
  g_signal_connect(st->text_view, "key-press-event", G_CALLBACK(on_text_key), st);
  g_signal_connect(st->msg_win, "delete-event", G_CALLBACK(on_msg_delete), st);
  st->SyncView();
  gtk_widget_show_all(st->msg_win);
  gtk_widget_grab_focus(st->text_view);
  return true;
}

bool GtkBackend::CreateScreenWindow(const std::string &title, const Menu &menu,
                                    const Surface &surface) {
  State *st = st_.get();
  if (!st->gtk_ok || st->scr_win || !surface.pixels || surface.width <= 0 || surface.height <= 0)
    return false;
  st->surface = surface;
  st->image = cairo_image_surface_create_for_data(
      (unsigned char *)surface.pixels, CAIRO_FORMAT_RGB24, surface.width, surface.height,
      surface.width * 4);
  st->scr_win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(st->scr_win), title.c_str());
  gtk_window_set_resizable(GTK_WINDOW(st->scr_win), FALSE);
  GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);

  GtkWidget *bar = gtk_menu_bar_new();
  GtkWidget *top = gtk_menu_item_new_with_mnemonic(GtkMnemonic(menu.title).c_str());
  GtkWidget *popup = gtk_menu_new();
  for (const MenuItem &mi : menu.items) {
    GtkWidget *item;
    if (mi.id == 0) {
      item = gtk_separator_menu_item_new();
    } else {
      item = gtk_menu_item_new_with_mnemonic(GtkMnemonic(mi.text).c_str());
      g_object_set_data(G_OBJECT(item), "wnd-command", GUINT_TO_POINTER(mi.id));
      g_signal_connect(item, "activate", G_CALLBACK(on_menu_item), st);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(popup), item);
  }
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), popup);
  gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);

  st->area = gtk_drawing_area_new();
  gtk_widget_set_size_request(st->area, surface.width, surface.height);
  g_signal_connect(st->area, "draw", G_CALLBACK(on_draw), st);
  gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), st->area, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(st->scr_win), box);
  g_signal_connect(st->scr_win, "key-press-event", G_CALLBACK(on_screen_key), st);
  g_signal_connect(st->scr_win, "delete-event", G_CALLBACK(on_scr_delete), st);
  gtk_widget_show_all(st->scr_win);
  return true;
}

bool GtkBackend::PeekMessage(Message *out) {
  State *st = st_.get();
  if (st->gtk_ok) {
    st->SyncView();
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  }
  if (st->queue.empty()) return false;
  *out = st->queue.front();
  st->queue.pop_front();
  return true;
}

void GtkBackend::PostQuit(int32_t status) {
  st_->Post(MsgKind::Quit, WindowId::Screen, (uint32_t)status);
}

static gboolean on_wait_over(gpointer data) {
  *static_cast<bool *>(data) = true;
  return G_SOURCE_REMOVE;
}

/* One blocking main-context iteration, bounded by a timeout source: it
** returns when any event source (input, redraw, the timeout) was handled. */
void GtkBackend::WaitForInput(uint32_t max_ms) {
  State *st = st_.get();
  bool frame = fr_->win != nullptr;
  if (!st->gtk_ok && !frame) return;
  st->SyncView();
  if (max_ms == 0 || !st->queue.empty() || !fr_->queue.empty() || gtk_events_pending()) return;
  bool over = false;
  guint id = g_timeout_add(max_ms, on_wait_over, &over);
  g_main_context_iteration(nullptr, TRUE);
  if (!over) g_source_remove(id);
}

void GtkBackend::Invalidate(const Rect &r) {
  State *st = st_.get();
  if (!st->area || r.right <= r.left || r.bottom <= r.top) return;
  gtk_widget_queue_draw_area(st->area, r.left, r.top, r.right - r.left, r.bottom - r.top);
}

std::optional<std::string> GtkBackend::OpenFileDialog(const std::string &title,
                                                      const std::string &filter_name,
                                                      const std::string &pattern) {
  State *st = st_.get();
  if (!st->gtk_ok) return std::nullopt;
  GtkWidget *dlg = gtk_file_chooser_dialog_new(
      title.c_str(), st->scr_win ? GTK_WINDOW(st->scr_win) : nullptr,
      GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel", GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT,
      nullptr);
  GtkFileFilter *filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, filter_name.c_str());
  gtk_file_filter_add_pattern(filter, pattern.c_str());
  std::string upper = pattern;
  for (char &c : upper) c = (char)g_ascii_toupper(c);
  if (upper != pattern) gtk_file_filter_add_pattern(filter, upper.c_str());
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dlg), filter);
  // Like the Windows dialog given no initial path, start in the current
  // folder, which is the last page's folder once one was loaded.
  if (char *cwd = g_get_current_dir()) {
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dlg), cwd);
    g_free(cwd);
  }
  std::optional<std::string> result;
  if (gtk_dialog_run(GTK_DIALOG(dlg)) == GTK_RESPONSE_ACCEPT) {
    char *name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dlg));
    if (name) {
      result = name;
      g_free(name);
    }
  }
  gtk_widget_destroy(dlg);
  return result;
}

/* The answer of a box closed without a choice: Cancel, or No where the
** box has no Cancel (as Win32 does for boxes without one, where closing
** is refused). */
static BoxAnswer DismissAnswer(BoxButtons buttons) {
  switch (buttons) {
    case BoxButtons::OkCancel:
    case BoxButtons::YesNoCancel:
      return BoxAnswer::Cancel;
    case BoxButtons::YesNo:
      return BoxAnswer::No;
    case BoxButtons::Ok:
      break;
  }
  return BoxAnswer::Ok;
}

/* A message dialog with the box's buttons; closing it without a choice
** answers DismissAnswer.  Once the frame is lost (the program ending) a
** box is not shown: it answers as closed, and nobody waits on it. */
BoxAnswer GtkBackend::MessageBox(const MessageBoxSpec &box) {
  State *st = st_.get();
  if (fr_->lost) return DismissAnswer(box.buttons);
  if (!st->gtk_ok) st->gtk_ok = gtk_init_check(nullptr, nullptr);
  if (!st->gtk_ok) return Backend::MessageBox(box);
  ShowPendingModeless(fr_.get());
  GtkMessageType type = GTK_MESSAGE_OTHER;
  switch (box.icon) {
    case BoxIcon::Error: type = GTK_MESSAGE_ERROR; break;
    case BoxIcon::Question: type = GTK_MESSAGE_QUESTION; break;
    case BoxIcon::Warning: type = GTK_MESSAGE_WARNING; break;
    case BoxIcon::Information: type = GTK_MESSAGE_INFO; break;
    case BoxIcon::None: break;
  }
  GtkWidget *dlg = gtk_message_dialog_new(st->scr_win ? GTK_WINDOW(st->scr_win) : nullptr,
                                          GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s",
                                          box.text.c_str());
  gtk_window_set_title(GTK_WINDOW(dlg), box.caption.c_str());
  switch (box.buttons) {
    case BoxButtons::Ok:
      gtk_dialog_add_button(GTK_DIALOG(dlg), "_OK", (gint)BoxAnswer::Ok);
      break;
    case BoxButtons::OkCancel:
      gtk_dialog_add_buttons(GTK_DIALOG(dlg), "_OK", (gint)BoxAnswer::Ok, "_Cancel",
                             (gint)BoxAnswer::Cancel, nullptr);
      break;
    case BoxButtons::YesNo:
      gtk_dialog_add_buttons(GTK_DIALOG(dlg), "_Yes", (gint)BoxAnswer::Yes, "_No",
                             (gint)BoxAnswer::No, nullptr);
      break;
    case BoxButtons::YesNoCancel:
      gtk_dialog_add_buttons(GTK_DIALOG(dlg), "_Yes", (gint)BoxAnswer::Yes, "_No",
                             (gint)BoxAnswer::No, "_Cancel", (gint)BoxAnswer::Cancel, nullptr);
      break;
  }
  gint r = RunModalDialog(fr_.get(), dlg);
  gtk_widget_destroy(dlg);
  if (r == (gint)BoxAnswer::Ok || r == (gint)BoxAnswer::Cancel || r == (gint)BoxAnswer::Yes ||
      r == (gint)BoxAnswer::No)
    return (BoxAnswer)r;
  return DismissAnswer(box.buttons);
}

}  // namespace wnd
