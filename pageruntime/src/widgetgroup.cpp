/*
** The group widget, which gathers child widgets under one rectangle and
** background, and the plain widget made for objects of a missing or
** unknown type.  Drawing either erases its rectangle to its background;
** children are drawn through their own entries in the redraw queue.
*/
#include "pageruntime/frame.h"
#include "pageruntime/widget.h"

static bool PlainDraws(Widget *w, const Event *e) {
  if (e && (e->id == EVENT_DRAW_ALL || e->id == EVENT_DRAW_CONTENT)) {
    WidgetPaintBackground(w, e->id == EVENT_DRAW_CONTENT);
    return true;
  }
  return false;
}

bool GroupHandler(EventTarget *t, const Event *e) {
  Widget *w = (Widget *)t;
  if (!e) return false;
  return PlainDraws(w, e) || WidgetDefaultHandler(w, e);
}

bool PlainWidgetHandler(EventTarget *t, const Event *e) {
  Widget *w = (Widget *)t;
  if (!e) return false;
  return PlainDraws(w, e) || WidgetDefaultHandler(w, e);
}

Widget *GroupCreate(Frame *frame, Widget *owner, const uint8_t *object) {
  Widget *w = WidgetCreateCommon(frame, owner, object, sizeof(Widget));
  if (!w) return nullptr;
  w->target.handler = GroupHandler;
  const uint8_t *children;
  if (PageGetTable(&frame->page, object, "children", &children) && !WidgetCreateChildren(w, children)) {
    WidgetDestroy(w);
    return nullptr;
  }
  return w;
}

Widget *PlainWidgetCreate(Frame *frame, Widget *owner, const uint8_t *object) {
  Widget *w = WidgetCreateCommon(frame, owner, object, sizeof(Widget));
  if (!w) return nullptr;
  w->target.handler = PlainWidgetHandler;
  return w;
}
