/*
** Helpers shared by the widget types: text styles named by attributes,
** alignment shifts and value-change notification.
*/
#include "pageruntime/frame.h"
#include "pageruntime/widgettypes.h"
#include "winhost/log.h"

// The frame's style is copied into out, so later changes to the widget's copy leave the frame's
// style alone. A missing attribute or an unknown style returns false and leaves out untouched.
bool WidgetReadTextStyle(Widget *w, const char *attribute, TextStyle *out) {
  const char *name = WidgetGetString(w, attribute);
  if (!name) return false;
  const TextStyle *style = FrameUseTextStyle(w->frame, name);
  if (!style) return false;
  *out = *style;
  return true;
}

// Mode 1 centres and mode 2 aligns to the end; any other mode, or no spare room, gives 0. For
// example, space 100 and extent 40 give 30 in mode 1 and 60 in mode 2.
int32_t AlignShift(uint32_t mode, int32_t space, int32_t extent) {
  int64_t room = (int64_t)space - extent;
  if (room <= 0) return 0;
  if (room > INT32_MAX) room = INT32_MAX;
  if (mode == 1) return (int32_t)(room / 2);
  if (mode == 2) return (int32_t)room;
  return 0;
}

// EVENT_CHANGED goes only to immediate widgets, but a redraw is always requested.
void WidgetValueChanged(Widget *w) {
  if (w->flags & WIDGET_IMMEDIATE) WidgetSendMessage(w, EVENT_CHANGED, 0);
  WidgetInvalidateContent(w);
}
