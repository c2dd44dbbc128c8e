/*
** GTK child windows inside the frame: each draws its own display list
** and reports its mouse, wheel, scroll bar and drops tagged with its id;
** a click on its caption brings it to the front, its close button asks
** the program to close it.
*/
#include "gtkframe.h"
#include "window/cairorender.h"

namespace wnd {

namespace gtkchild {
namespace {

using Child = GtkChildWin;

// Builds a frame event tagged with this child's id and truncates GTK's fractional coordinates,
// e.g. 12.7 becomes 12. Callers pass 0, 0 when the position does not matter.
FrameEvent At(const Child *c, FrameEvent::Kind k, double x, double y) {
  FrameEvent e;
  e.kind = k;
  e.child = c->id;
  e.x = (int32_t)x;
  e.y = (int32_t)y;
  return e;
}

// The area is painted white before the last list given to PresentChild is drawn, so places the
// list leaves untouched never show stale pixels.
gboolean OnDraw(GtkWidget *, cairo_t *cr, gpointer data) {
  auto *c = static_cast<Child *>(data);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  RenderDisplayList(cr, c->shown);
  return TRUE;
}

gboolean OnPress(GtkWidget *w, GdkEventButton *ev, gpointer data) {
  auto *c = static_cast<Child *>(data);
  // GTK also reports double and triple presses as separate events; ignoring them keeps a fast
  // double click from posting a second MouseDown without a matching release.
  if (ev->type != GDK_BUTTON_PRESS) return FALSE;
  // Focusing on any press lets the area receive key events after it has been clicked.
  gtk_widget_grab_focus(w);
  // A left press starts a drag that lasts until the left release. Other buttons only activate a
  // child that is not already active, so a right press on the active child posts nothing.
  if (ev->button == 1) {
    c->fr->dragging = true;
    c->fr->Post(At(c, FrameEvent::Kind::MouseDown, ev->x, ev->y));
  } else if (c->fr->active != c->id) {
    c->fr->Post(At(c, FrameEvent::Kind::Activate, 0, 0));
  }
  return TRUE;
}

/* The context menu opens when the right button comes up, as a window's
** context menu does: opened on the press, the menu would take the
** release as a click outside it and close at once.  Opened after the
** release it stays until a click chooses an item or dismisses it. */
gboolean OnRelease(GtkWidget *, GdkEventButton *ev, gpointer data) {
  auto *c = static_cast<Child *>(data);
  if (ev->button == 3) {
    // The release event itself goes along with the RightClick, so a popup menu opened for this
    // click can be tied to it.
    c->fr->PostRightClick(At(c, FrameEvent::Kind::RightClick, ev->x, ev->y), reinterpret_cast<GdkEvent *>(ev));
  } else if (ev->button == 1 && c->fr->dragging) {
    c->fr->dragging = false;
    c->fr->Post(At(c, FrameEvent::Kind::MouseUp, ev->x, ev->y));
  }
  return TRUE;
}

gboolean OnMotion(GtkWidget *, GdkEventMotion *ev, gpointer data) {
  auto *c = static_cast<Child *>(data);
  // The area receives every pointer motion, and this check limits the posted events to drags.
  if (c->fr->dragging) c->fr->Post(At(c, FrameEvent::Kind::MouseMove, ev->x, ev->y));
  return TRUE;
}

/* A notch is three lines, one event: the view moves by all three and
** draws once.  The wheel with Shift, and a sideways wheel (or tilt),
** scroll sideways. */
gboolean OnWheel(GtkWidget *, GdkEventScroll *ev, gpointer data) {
  auto *c = static_cast<Child *>(data);
  bool shift = (ev->state & GDK_SHIFT_MASK) != 0;
  // The event has no position. code 1 marks a sideways scroll and 0 a vertical one, and pos is the
  // signed line count; for example, Shift with the wheel turned down gives code 1, pos 3.
  FrameEvent e = At(c, FrameEvent::Kind::Wheel, 0, 0);
  switch (ev->direction) {
    case GDK_SCROLL_UP:
    case GDK_SCROLL_DOWN:
      e.code = shift ? 1 : 0;
      e.pos = ev->direction == GDK_SCROLL_UP ? -3 : 3;
      break;
    case GDK_SCROLL_LEFT:
    case GDK_SCROLL_RIGHT:
      e.code = 1;
      e.pos = ev->direction == GDK_SCROLL_LEFT ? -3 : 3;
      break;
    // Smooth-scroll events are not converted; returning FALSE leaves them to GTK.
    default:
      return FALSE;
  }
  c->fr->Post(e);
  return TRUE;
}

void PostThumb(Child *c, GtkAdjustment *adj, FrameEvent::Kind kind) {
  // setting_scroll is raised while SetChildVScroll or SetChildHScroll reconfigures an adjustment,
  // so values set by the program are not echoed back as user scrolling.
  if (c->setting_scroll) return;
  FrameEvent e = At(c, kind, 0, 0);
  e.code = (uint32_t)ScrollCode::ThumbPosition;
  // Arrow and trough clicks also arrive here only as a changed value, so every bar movement is
  // reported as a thumb position truncated to an integer.
  e.pos = (int32_t)gtk_adjustment_get_value(adj);
  c->fr->Post(e);
}

void OnScrollValue(GtkAdjustment *adj, gpointer data) {
  PostThumb(static_cast<Child *>(data), adj, FrameEvent::Kind::VScroll);
}

void OnHScrollValue(GtkAdjustment *adj, gpointer data) {
  PostThumb(static_cast<Child *>(data), adj, FrameEvent::Kind::HScroll);
}

void OnDropData(GtkWidget *, GdkDragContext *ctx, gint x, gint y, GtkSelectionData *sel, guint,
                guint time, gpointer data) {
  auto *c = static_cast<Child *>(data);
  FrameEvent e = At(c, FrameEvent::Kind::Drop, x, y);
  // Each URI becomes a local file name; URIs that g_filename_from_uri cannot convert are skipped.
  if (gchar **uris = gtk_selection_data_get_uris(sel)) {
    for (gchar **u = uris; *u; u++) {
      if (gchar *path = g_filename_from_uri(*u, nullptr, nullptr)) {
        e.files.push_back(path);
        g_free(path);
      }
    }
    g_strfreev(uris);
  }
  // The drop counts as a success only when at least one local path was found, and otherwise
  // nothing is posted. The FALSE tells the source not to delete its data.
  gtk_drag_finish(ctx, !e.files.empty(), FALSE, time);
  if (!e.files.empty()) c->fr->Post(std::move(e));
}

/* A window is opaque: its caption bar hides what lies behind it. */
gboolean OnOuterDraw(GtkWidget *w, cairo_t *cr, gpointer data) {
  // The background comes from the frame window's style, so the caption bar blends with the frame.
  // Returning FALSE lets the inner widgets draw over it.
  auto *c = static_cast<Child *>(data);
  GtkStyleContext *style = gtk_widget_get_style_context(c->fr->win);
  gtk_render_background(style, cr, 0, 0, gtk_widget_get_allocated_width(w),
                        gtk_widget_get_allocated_height(w));
  return FALSE;
}

// This gets presses that the inner widgets do not consume, chiefly on the caption bar, because
// OnPress returns TRUE for the drawing area. Activate is posted even when the child is already
// active.
gboolean OnCaptionPress(GtkWidget *, GdkEventButton *, gpointer data) {
  auto *c = static_cast<Child *>(data);
  c->fr->Post(At(c, FrameEvent::Kind::Activate, 0, 0));
  return TRUE;
}

// Nothing is destroyed here; the program decides and then calls DestroyChild.
void OnCloseButton(GtkWidget *, gpointer data) {
  auto *c = static_cast<Child *>(data);
  c->fr->Post(At(c, FrameEvent::Kind::Close, 0, 0));
}

}  // namespace
}  // namespace gtkchild

void ShowChildCaption(GtkChildWin *c, bool active) {
  // g_markup_printf_escaped escapes the title, so characters such as < in it are shown literally
  // rather than read as markup.
  gchar *text = g_markup_printf_escaped(active ? "<b>%s</b>" : "%s", c->title.c_str());
  gtk_label_set_markup(GTK_LABEL(c->caption), text);
  g_free(text);
}

// The tree is an event box holding a frame, which holds a caption bar above a grid. The grid has
// the drawing area with its vertical bar to the right and horizontal bar below. The caller owns
// the returned child. Every signal gets the child as its data, so the child must outlive its
// widgets.
GtkChildWin *MakeChildWin(GtkBackend::FrameState *fr, uint32_t id, const std::string &caption) {
  auto *c = new GtkChildWin;
  c->fr = fr;
  c->id = id;
  c->title = caption;
  c->outer = gtk_event_box_new();
  // A visible window gives the event box its own GDK window, which ActivateChild raises to put
  // this child above its siblings.
  gtk_event_box_set_visible_window(GTK_EVENT_BOX(c->outer), TRUE);
  GtkWidget *frame = gtk_frame_new(nullptr);
  GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget *bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  c->caption = gtk_label_new(nullptr);
  gtk_widget_set_halign(c->caption, GTK_ALIGN_START);
  gtk_label_set_ellipsize(GTK_LABEL(c->caption), PANGO_ELLIPSIZE_END);
  ShowChildCaption(c, false);
  GtkWidget *close = gtk_button_new_from_icon_name("window-close-symbolic", GTK_ICON_SIZE_MENU);
  gtk_button_set_relief(GTK_BUTTON(close), GTK_RELIEF_NONE);
  gtk_widget_set_tooltip_text(close, "Close");
  gtk_box_pack_start(GTK_BOX(bar), c->caption, TRUE, TRUE, 4);
  gtk_box_pack_end(GTK_BOX(bar), close, FALSE, FALSE, 0);
  GtkWidget *grid = gtk_grid_new();
  c->area = gtk_drawing_area_new();
  gtk_widget_set_hexpand(c->area, TRUE);
  gtk_widget_set_vexpand(c->area, TRUE);
  gtk_widget_set_can_focus(c->area, TRUE);
  gtk_widget_add_events(c->area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                     GDK_POINTER_MOTION_MASK | GDK_SCROLL_MASK);
  // Placeholder ranges, vertical 0 to 100 with page 100 and horizontal empty, hold until the
  // program sets real ones.
  c->vadj = gtk_adjustment_new(0, 0, 100, 1, 10, 100);
  c->vbar = gtk_scrollbar_new(GTK_ORIENTATION_VERTICAL, c->vadj);
  c->hadj = gtk_adjustment_new(0, 0, 0, 1, 10, 0);
  c->hbar = gtk_scrollbar_new(GTK_ORIENTATION_HORIZONTAL, c->hadj);
  gtk_grid_attach(GTK_GRID(grid), c->area, 0, 0, 1, 1);
  gtk_grid_attach(GTK_GRID(grid), c->vbar, 1, 0, 1, 1);
  gtk_grid_attach(GTK_GRID(grid), c->hbar, 0, 1, 1, 1);
  gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), grid, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(frame), box);
  gtk_container_add(GTK_CONTAINER(c->outer), frame);

  GtkTargetEntry uri = {const_cast<gchar *>("text/uri-list"), 0, 0};
  // Only URI lists are accepted, as a copy; GTK_DEST_DEFAULT_ALL lets GTK highlight the target and
  // fetch the data, which then arrives in OnDropData.
  gtk_drag_dest_set(c->area, GTK_DEST_DEFAULT_ALL, &uri, 1, GDK_ACTION_COPY);
  g_signal_connect(c->area, "drag-data-received", G_CALLBACK(gtkchild::OnDropData), c);
  g_signal_connect(c->area, "draw", G_CALLBACK(gtkchild::OnDraw), c);
  g_signal_connect(c->area, "button-press-event", G_CALLBACK(gtkchild::OnPress), c);
  g_signal_connect(c->area, "button-release-event", G_CALLBACK(gtkchild::OnRelease), c);
  g_signal_connect(c->area, "motion-notify-event", G_CALLBACK(gtkchild::OnMotion), c);
  g_signal_connect(c->area, "scroll-event", G_CALLBACK(gtkchild::OnWheel), c);
  g_signal_connect(c->vadj, "value-changed", G_CALLBACK(gtkchild::OnScrollValue), c);
  g_signal_connect(c->hadj, "value-changed", G_CALLBACK(gtkchild::OnHScrollValue), c);
  g_signal_connect(c->outer, "button-press-event", G_CALLBACK(gtkchild::OnCaptionPress), c);
  g_signal_connect(c->outer, "draw", G_CALLBACK(gtkchild::OnOuterDraw), c);
  g_signal_connect(close, "clicked", G_CALLBACK(gtkchild::OnCloseButton), c);
  return c;
}

void GtkBackend::CreateChild(uint32_t id, const std::string &caption) {
  FrameState *fr = fr_.get();
  // Nothing is created before the frame's layout exists, and a repeated id is ignored, so the
  // first child with that id stays.
  if (!fr->layout || fr->children.count(id)) return;
  GtkChildWin *c = MakeChildWin(fr, id, caption);
  fr->children[id].reset(c);
  // The child sits at 0, 0 until SetChildRect moves and sizes it.
  gtk_layout_put(GTK_LAYOUT(fr->layout), c->outer, 0, 0);
  gtk_widget_show_all(c->outer);
}

void GtkBackend::DestroyChild(uint32_t id) {
  FrameState *fr = fr_.get();
  auto it = fr->children.find(id);
  if (it == fr->children.end()) return;
  // References the frame holds to this child, its drawing area and its id as the active one, are
  // cleared before the child goes away.
  if (fr->area == it->second->area) fr->area = nullptr;
  if (fr->active == id) fr->active = 0;
  // The widgets are destroyed first, and erase then frees the struct their handlers point to.
  gtk_widget_destroy(it->second->outer);
  fr->children.erase(it);
}

void GtkBackend::SetChildCaption(uint32_t id, const std::string &caption) {
  auto it = fr_->children.find(id);
  if (it == fr_->children.end()) return;
  it->second->title = caption;
  // The caption stays bold only if this child is the active one.
  ShowChildCaption(it->second.get(), fr_->active == id);
}

void GtkBackend::SetChildRect(uint32_t id, const Rect &r) {
  auto it = fr_->children.find(id);
  if (it == fr_->children.end()) return;
  GtkChildWin *c = it->second.get();
  c->rect = r;
  gtk_layout_move(GTK_LAYOUT(fr_->layout), c->outer, r.left, r.top);
  // The requested size never falls below 40 by 30; for example, a rect 10 wide and 5 high requests
  // 40 by 30.
  gtk_widget_set_size_request(c->outer, std::max(40, r.right - r.left), std::max(30, r.bottom - r.top));
}

void GtkBackend::ActivateChild(uint32_t id) {
  FrameState *fr = fr_.get();
  auto it = fr->children.find(id);
  if (it == fr->children.end()) return;
  // When no child is active, or the active id is no longer present, there is no old caption to
  // unbold.
  if (auto old = fr->children.find(fr->active); old != fr->children.end())
    ShowChildCaption(old->second.get(), false);
  fr->active = id;
  GtkChildWin *c = it->second.get();
  // The frame's area follows the active child, and DestroyChild clears it again.
  fr->area = c->area;
  ShowChildCaption(c, true);
  // A GDK window exists only after the widget is realised; until then the raise is skipped.
  if (GdkWindow *w = gtk_widget_get_window(c->outer)) gdk_window_raise(w);
}

void GtkBackend::PresentChild(uint32_t id, const DisplayList &list) {
  auto it = fr_->children.find(id);
  if (it == fr_->children.end()) return;
  // The list is kept in the child and drawn by OnDraw on the next draw signal.
  it->second->shown = list;
  gtk_widget_queue_draw(it->second->area);
}

void GtkBackend::SetChildVScroll(uint32_t id, int32_t pos, int32_t max, int32_t page) {
  auto it = fr_->children.find(id);
  if (it == fr_->children.end()) return;
  GtkChildWin *c = it->second.get();
  c->setting_scroll = true;
  // A negative max or page becomes 0. The page increment is three quarters of the page, e.g. page
  // 20 gives 15, and a page of 1 or less gives 1.
  gtk_adjustment_configure(c->vadj, pos, 0, max > 0 ? max : 0, 1, page > 1 ? page * 3 / 4 : 1,
                           page > 0 ? page : 0);
  c->setting_scroll = false;
}

/* The bar stays shown, as the vertical one does, whether or not the
** drawing is wider than the window: a bar that came and went would change
** the drawing area's height under a drawing just made for it. */
void GtkBackend::SetChildHScroll(uint32_t id, int32_t pos, int32_t max, int32_t page) {
  auto it = fr_->children.find(id);
  if (it == fr_->children.end()) return;
  GtkChildWin *c = it->second.get();
  c->setting_scroll = true;
  // Unlike the vertical bar, a page click here moves by a whole page.
  gtk_adjustment_configure(c->hadj, pos, 0, max > 0 ? max : 0, 1, page > 1 ? page : 1, page > 0 ? page : 0);
  c->setting_scroll = false;
}

/* The drawing area's size inside the window: less the caption bar, the
** scroll bars and the frame's border, as their natural sizes give them. */
Size GtkBackend::ChildClientSize(uint32_t id) {
  auto it = fr_->children.find(id);
  // An unknown id falls back to the frame's own client size.
  if (it == fr_->children.end()) return ClientSize();
  GtkChildWin *c = it->second.get();
  gint bar_h = 0, vbar_w = 0, hbar_h = 0;
  // The caption's parent is the caption bar box. For example, with a rect of 300 by 200, a
  // vertical bar 14 wide, a caption bar 24 high and a horizontal bar 14 high, the result is 284 by
  // 160, and neither side falls below 1.
  gtk_widget_get_preferred_height(gtk_widget_get_parent(c->caption), nullptr, &bar_h);
  gtk_widget_get_preferred_width(c->vbar, nullptr, &vbar_w);
  gtk_widget_get_preferred_height(c->hbar, nullptr, &hbar_h);
  const int32_t border = 2;
  return {std::max(1, c->rect.right - c->rect.left - vbar_w - border),
          std::max(1, c->rect.bottom - c->rect.top - bar_h - hbar_h - border)};
}

}  // namespace wnd
