/*
** The number widget: an integer between min and max drawn as digits,
** zero-padded to its size, stepped like the slider.
*/
#include <cstdio>

#include "pageruntime/frame.h"
#include "pageruntime/widgettypes.h"

/* Bytes of the formatted number, terminator included: a wider size is
** cut to its first 19 characters. */
enum { NUMBER_TEXT_BYTES = 20 };

Widget *NumberCreate(Frame *frame, Widget *owner, const uint8_t *object) {
  NumberWidget *n = (NumberWidget *)WidgetCreateCommon(frame, owner, object, sizeof(NumberWidget));
  if (!n) return nullptr;
  Widget *w = &n->widget;
  w->target.handler = NumberHandler;
  // With no attributes, min is 1, max is 100 and value starts at min.
  if (!WidgetGetInteger(w, "min", &n->min)) n->min = 1;
  if (!WidgetGetInteger(w, "max", &n->max)) n->max = 100;
  if (!WidgetGetInteger(w, "value", &n->value)) n->value = n->min;
  WidgetGetInteger(w, "size", &n->size);
  if (WidgetReadTextStyle(w, "textStyle", &n->style)) n->numberFlags |= NUMBER_HAS_STYLE;
  if (WidgetReadTextStyle(w, "highlightTextStyle", &n->highlightStyle)) n->numberFlags |= NUMBER_HAS_HIGHLIGHT_STYLE;
  w->flags |= WidgetGetNavigateFlags(w);
  return w;
}

int32_t NumberFormat(const NumberWidget *n, char *out, size_t outSize) {
  // "%0*d" pads with zeros to size characters, so size 3 and value 7 give "007". A zero size means
  // no padding.
  int k = n->size ? std::snprintf(out, outSize, "%0*d", (int)n->size, (int)n->value)
                  : std::snprintf(out, outSize, "%d", (int)n->value);
  if (k < 0) return 0;
  // snprintf returns the length it would have written, so a cut result is reported as outSize - 1,
  // the characters actually in out.
  return (size_t)k < outSize ? k : (int32_t)outSize - 1;
}

static void NumberDraw(NumberWidget *n) {
  Widget *w = &n->widget;
  WidgetPaintBackground(w, false);
  const TextStyle *style = nullptr;
  if (w->flags & WIDGET_HIGHLIGHTED) {
    if (n->numberFlags & NUMBER_HAS_HIGHLIGHT_STYLE) style = &n->highlightStyle;
  } else if (n->numberFlags & NUMBER_HAS_STYLE) {
    style = &n->style;
  }
  // With no style for the current highlight state, only the background is drawn.
  if (!style) return;
  char text[NUMBER_TEXT_BYTES];
  int32_t length = NumberFormat(n, text, sizeof text);
  WidgetDrawText(style, text, length, w->x, w->y);
}

bool NumberHandler(EventTarget *t, const Event *e) {
  NumberWidget *n = (NumberWidget *)t;
  if (!e) return false;
  switch (e->id) {
    case EVENT_DIRECTION:
      return WidgetStepInteger(&n->widget, e, &n->value, n->min, n->max);
    case EVENT_DRAW_ALL:
    case EVENT_DRAW_CONTENT:
      NumberDraw(n);
      return true;
    default:
      // Every other message, such as getting or setting value, min or max, goes to
      // WidgetIntegerMessage with this widget's fields.
      return WidgetIntegerMessage(&n->widget, e, &n->value, &n->min, &n->max);
  }
}
