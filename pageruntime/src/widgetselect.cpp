/*
** The select: a list of text choices of which one is current, shown alone
** or all in a row or a column (showAll; selectwalk.cpp), moved through by
** the direction keys of its navigate attribute (wrapping at both ends).
** Its choices are those of the page's list for its "choices" string,
** shared with every select naming it in styles that measure alike, then
** those a script added (choicelist.cpp).
*/
#include "pageruntime/pekalloc.h"
#include "selectlocal.h"
#include "winhost/log.h"

// Only the list a script added is freed here; the page's list is shared with other selects, so its
// pointer is dropped, not freed. A current of -1 marks "no choice", which makes GET_VALUE and
// SET_VALUE go unhandled and direction keys do nothing.
static void SelectFreeChoices(SelectWidget *s) {
  ChoiceListFree(s->added);
  s->added = nullptr;
  s->choices = nullptr;
  s->current = -1;
}

// A missing or empty "choices" string is not an error; the select simply has no current choice.
// Only a null list counts as failure, and a list with zero entries leaves choices null and current
// at -1.
static bool SelectReadChoices(SelectWidget *s) {
  s->current = -1;
  const char *list = WidgetGetString(&s->widget, "choices");
  if (!list || !list[0]) return true;
  ChoiceList *l = PageChoices(s->widget.frame, list, s);
  if (!l) return false;
  if (l->count) {
    s->choices = l;
    s->current = 0;
  }
  return true;
}

Widget *SelectCreate(Frame *frame, Widget *owner, const uint8_t *object) {
  SelectWidget *s = (SelectWidget *)WidgetCreateCommon(frame, owner, object, sizeof(SelectWidget));
  if (!s) return nullptr;
  Widget *w = &s->widget;
  w->target.handler = SelectHandler;
  bool b = false;
  if (WidgetGetBoolean(w, "showAll", &b) && b) s->selectFlags |= SELECT_SHOW_ALL;
  b = false;
  if (WidgetGetBoolean(w, "vertical", &b) && b) s->selectFlags |= SELECT_VERTICAL;
  if (WidgetReadTextStyle(w, "textStyle", &s->style)) s->selectFlags |= SELECT_HAS_STYLE;
  if (WidgetReadTextStyle(w, "highlightTextStyle", &s->highlightStyle)) s->selectFlags |= SELECT_HAS_HIGHLIGHT_STYLE;
  const uint32_t both = SELECT_HAS_STYLE | SELECT_HAS_HIGHLIGHT_STYLE;
  // Drawing every choice needs a plain and a highlighted style, so creation fails without both.
  if ((s->selectFlags & SELECT_SHOW_ALL) && (s->selectFlags & both) != both) {
    LogPrintf("Both 'textStyle' and 'highlightTextStyle' must be present when 'showAll' is true\n");
    WidgetDestroy(w);
    return nullptr;
  }
  w->flags |= WidgetGetNavigateFlags(w);
  s->align = WidgetGetAlignFlags(w);
  // A failed read destroys the widget, so the new select never becomes visible.
  if (!SelectReadChoices(s)) {
    SelectFreeChoices(s);
    WidgetDestroy(w);
    return nullptr;
  }
  return w;
}

static void SelectDrawCurrent(SelectWidget *s) {
  Widget *w = &s->widget;
  const TextStyle *style = nullptr;
  // A highlighted select uses only its highlight style and does not fall back to the plain style,
  // so without one it draws no text.
  if (w->flags & WIDGET_HIGHLIGHTED) {
    if (s->selectFlags & SELECT_HAS_HIGHLIGHT_STYLE) style = &s->highlightStyle;
  } else if (s->selectFlags & SELECT_HAS_STYLE) {
    style = &s->style;
  }
  if (!style || s->current < 0) return;
  ChoiceList *l = nullptr;
  // SelectChoice sets l to the list whose array holds c, so c - l->at is its index in that list.
  Choice *c = SelectChoice(s, s->current, &l);
  ChoiceMeasure(l, (int32_t)(c - l->at), style);
  // The low two align bits place the choice horizontally and the next two vertically. For example,
  // with width 100, a choice 40 wide and mode 1, it shifts by 30; the baseline is at y plus the
  // choice's ascent.
  int64_t x = (int64_t)w->x + AlignShift(s->align & 3, w->width, c->width);
  int64_t y = (int64_t)w->y + AlignShift((s->align >> 2) & 3, w->height, c->height);
  SelectDrawAt(style, ChoiceText(l, c), (int32_t)c->length, x, y + c->ascent);
}

static void SelectDraw(SelectWidget *s) {
  WidgetPaintBackground(&s->widget, false);
  if (s->selectFlags & SELECT_SHOW_ALL)
    SelectDrawAll(s);
  else
    SelectDrawCurrent(s);
}

/* Class 1 is the previous choice in a column and the next in a row. */
static bool SelectStep(SelectWidget *s, const Event *e) {
  Widget *w = &s->widget;
  int32_t step = WidgetNavigateKey(w, e);
  if (step == 0) return WidgetDefaultHandler(w, e);
  // Class 3 is consumed without moving, and so is any key while there are no choices.
  if (step == 3 || s->current < 0) return true;
  // The class and the layout combine by exclusive or: class 1 in a row gives forward, and class 1
  // in a column gives backward.
  bool forward = (step == 1) != ((s->selectFlags & SELECT_VERTICAL) != 0);
  const int32_t count = SelectChoiceCount(s), c = s->current;
  // The index wraps at both ends. With count 3, going forward from 2 gives 0 and going back from 0
  // gives 2. With one choice, to equals c and no change is reported.
  int32_t to = forward ? (c + 1 < count ? c + 1 : 0) : (c > 0 ? c - 1 : count - 1);
  if (to != c) {
    s->current = to;
    WidgetValueChanged(w);
  }
  return true;
}

// Only an integer in 0..count-1 is taken; anything else is logged and ignored. The widget is
// redrawn, but no EVENT_CHANGED is sent.
static void SelectSetValue(SelectWidget *s, const PekValue *v) {
  if (v->kind != PEK_VALUE_INTEGER) {
    LogPrintf("Expecting integer value\n");
    return;
  }
  int32_t index = PekValueInteger(v);
  if (index < 0 || index >= SelectChoiceCount(s)) {
    LogPrintf("New value out of range: %d\n", (int)index);
    return;
  }
  s->current = index;
  WidgetInvalidateContent(&s->widget);
}

static bool SelectAddElement(SelectWidget *s, const PekValue *v) {
  if (v->kind != PEK_VALUE_STRING) {
    LogPrintf("Expecting string value\n");
    return false;
  }
  // Lengths above INT32_MAX are rejected before the narrowing cast.
  if (v->length > INT32_MAX || !SelectAddChoice(s, PekValueString(v), (int32_t)v->length)) return false;
  WidgetInvalidateContent(&s->widget);
  return true;
}

bool SelectHandler(EventTarget *t, const Event *e) {
  SelectWidget *s = (SelectWidget *)t;
  Widget *w = &s->widget;
  if (!e) return false;
  switch (e->id) {
    case EVENT_DIRECTION:
      return SelectStep(s, e);
    case EVENT_DRAW_ALL:
    case EVENT_DRAW_CONTENT:
      SelectDraw(s);
      return true;
    case EVENT_UNLOAD:
      SelectFreeChoices(s);
      return true;
    case EVENT_GET_VALUE:
      if (s->current < 0) return false;
      PekValueSetInteger((PekValue *)e->param0, s->current);
      return true;
    case EVENT_SET_VALUE:
      if (s->current < 0) return false;
      SelectSetValue(s, (const PekValue *)e->param0);
      return true;
    // A select answers no minimum.
    case EVENT_GET_MIN:
      return false;
    // The maximum is the last index, which is -1 when no choices exist.
    case EVENT_GET_MAX:
      *(int32_t *)e->param0 = SelectChoiceCount(s) - 1;
      return true;
    case EVENT_ADD_ELEMENT:
      return SelectAddElement(s, (const PekValue *)e->param0);
    default:
      return WidgetDefaultHandler(w, e);
  }
}
