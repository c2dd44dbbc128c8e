/*
** The slider: a bar filled in proportion to its value between min and max,
** stepped by the direction keys of its navigate attribute (wrapping at both
** ends).  Its two parts cover its rectangle, so it erases nothing inside
** it; a slider with a highlight frame draws only the ring around it (the
** bars while it has the focus, the background beneath once it loses it),
** or the focus would not show at all.
**
** Min and max set by scripts are not checked, so the value may lie outside
** them and min may exceed max: the fill is computed in 64 bits and clamped
** to the widget, so nothing is drawn outside the rectangle.
*/
#include "pageruntime/frame.h"
#include "pageruntime/widgettypes.h"
#include "winhost/log.h"

Widget *SliderCreate(Frame *frame, Widget *owner, const uint8_t *object) {
  Slider *s = (Slider *)WidgetCreateCommon(frame, owner, object, sizeof(Slider));
  if (!s) return nullptr;
  Widget *w = &s->widget;
  w->target.handler = SliderHandler;
  if (!WidgetGetInteger(w, "min", &s->min)) s->min = 1;
  if (!WidgetGetInteger(w, "max", &s->max)) s->max = 100;
  if (!WidgetGetInteger(w, "value", &s->value)) s->value = s->min;
  if (!WidgetGetColor(w, "fgColor", &s->fgColor)) s->fgColor = GfxStandardColor(GFX_WHITE);
  if (!WidgetGetColor(w, "bgColor", &s->bgColor)) s->bgColor = GfxStandardColor(GFX_BLACK);
  w->flags |= WidgetGetNavigateFlags(w);
  return w;
}

/* position * extent / span toward zero, within 0..extent. */
static int32_t SliderFill(int64_t position, int64_t extent, int64_t span) {
  int64_t fill = position * extent / span;
  return (int32_t)(fill < 0 ? 0 : fill > extent ? extent : fill);
}

static void SliderDraw(Slider *s) {
  Widget *w = &s->widget;
  WidgetDrawFrame(w);
  int64_t span = (int64_t)s->max - s->min, position = (int64_t)s->value - s->min;
  if (span == 0 || w->width <= 0 || w->height <= 0) return;
  PekRect done = WidgetRect(w), rest;
  int64_t left = w->x, top = w->y, right = left + w->width, bottom = top + w->height;
  if (w->width > w->height) {
    done.w = SliderFill(position, w->width, span);
    rest = RectFromEdges(left + done.w, top, right, bottom);
  } else {
    done.h = SliderFill(position, w->height, span);
    rest = RectFromEdges(left, top + done.h, right, bottom);
  }
  if (s->value > s->min && done.w > 0 && done.h > 0) GfxFillRect(&done, s->fgColor);
  if (s->value < s->max && rest.w > 0 && rest.h > 0) GfxFillRect(&rest, s->bgColor);
}

bool WidgetStepInteger(Widget *w, const Event *e, int32_t *value, int32_t min, int32_t max) {
  int32_t step = WidgetNavigateKey(w, e);
  if (step == 0) return WidgetDefaultHandler(w, e);
  if (step == 3) return true;
  int32_t next = step == 1 ? (*value < max ? *value + 1 : min) : (*value > min ? *value - 1 : max);
  if (next == *value) {
    WidgetInvalidateContent(w);
    return true;
  }
  *value = next;
  WidgetValueChanged(w);
  return true;
}

bool WidgetIntegerMessage(Widget *w, const Event *e, int32_t *value, int32_t *min, int32_t *max) {
  switch (e->id) {
    case EVENT_GET_VALUE:
      PekValueSetInteger((PekValue *)e->param0, *value);
      return true;
    case EVENT_SET_VALUE: {
      const PekValue *v = (const PekValue *)e->param0;
      if (v->kind != PEK_VALUE_INTEGER) {
        LogPrintf("Expecting integer value\n");
      } else if (PekValueInteger(v) < *min || PekValueInteger(v) > *max) {
        LogPrintf("New value out of range: %d\n", (int)PekValueInteger(v));
      } else {
        *value = PekValueInteger(v);
        WidgetInvalidateContent(w);
      }
      return true;
    }
    case EVENT_GET_MIN:
      *(int32_t *)e->param0 = *min;
      return true;
    case EVENT_SET_MIN:
      *min = (int32_t)e->param0;
      return true;
    case EVENT_GET_MAX:
      *(int32_t *)e->param0 = *max;
      return true;
    case EVENT_SET_MAX:
      *max = (int32_t)e->param0;
      return true;
    default:
      return WidgetDefaultHandler(w, e);
  }
}

bool SliderHandler(EventTarget *t, const Event *e) {
  Slider *s = (Slider *)t;
  if (!e) return false;
  switch (e->id) {
    case EVENT_DIRECTION:
      return WidgetStepInteger(&s->widget, e, &s->value, s->min, s->max);
    case EVENT_DRAW_ALL:
    case EVENT_DRAW_CONTENT:
      SliderDraw(s);
      return true;
    default:
      return WidgetIntegerMessage(&s->widget, e, &s->value, &s->min, &s->max);
  }
}
