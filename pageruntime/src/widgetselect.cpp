/*
** The select: a list of text choices of which one is current, shown alone
** or all in a row or a column, moved through by the direction keys of its
** navigate attribute (wrapping at both ends).
**
** Choices form a doubly linked list in order of addition; each is one
** block holding its text.  The page's choices are made once per object and
** shared by every select listing it (the frame frees them with the page):
** one object of 250 KB of choices listed 32767 times made gigabytes of
** copies.  A select that a script adds a choice to first copies the shared
** ones; its own are freed on unload.  A choice is measured once, in the
** style of its first drawing, and keeps those measurements in either
** style.
*/
#include <cstring>

#include "pageruntime/frame.h"
#include "pageruntime/pekalloc.h"
#include "pageruntime/widgettypes.h"
#include "winhost/log.h"

static const char kSeparator[] = " / ";

/* Appends a choice block to the list first..last of count. */
static bool ChoiceAppend(Choice **first, Choice **last, int32_t *count, const char *text, int32_t length) {
  if (length < 0 || (size_t)length > SIZE_MAX - sizeof(Choice) - 1) return false;
  Choice *c = (Choice *)PekAllocZero(sizeof(Choice) + (size_t)length + 1);
  if (!c) return false;
  std::memcpy(c + 1, text, (size_t)length);
  c->length = length;
  c->index = *count;
  c->previous = *last;
  (*last ? (*last)->next : *first) = c;
  *last = c;
  (*count)++;
  return true;
}

static void ChoicesFree(Choice *first) {
  for (Choice *c = first, *next; c; c = next) {
    next = c->next;
    PekFree(c);
  }
}

/* Shared choices become the widget's own copies (measures kept), the
** current one the copy of the same index; false, the shared ones kept,
** when memory is short. */
static bool SelectOwnChoices(SelectWidget *s) {
  if (!s->shared) return true;
  Choice *first = nullptr, *last = nullptr, *current = nullptr;
  int32_t count = 0;
  for (const Choice *c = s->first; c; c = c->next) {
    if (!ChoiceAppend(&first, &last, &count, ChoiceText(c), c->length)) {
      ChoicesFree(first);
      return false;
    }
    last->width = c->width;
    last->height = c->height;
    last->ascent = c->ascent;
    last->measured = c->measured;
    if (c == s->current) current = last;
  }
  s->first = first;
  s->last = last;
  s->current = current;
  s->shared = nullptr;
  return true;
}

bool SelectAddChoice(SelectWidget *s, const char *text, int32_t length) {
  if (!SelectOwnChoices(s) || !ChoiceAppend(&s->first, &s->last, &s->count, text, length)) return false;
  if (!s->current) s->current = s->first;
  return true;
}

static void SelectFreeChoices(SelectWidget *s) {
  if (!s->shared) ChoicesFree(s->first);
  s->first = s->last = s->current = nullptr;
  s->shared = nullptr;
  s->count = 0;
}

void ChoiceListsFree(Frame *frame) {
  while (ChoiceList *l = frame->choiceLists) {
    frame->choiceLists = l->next;
    ChoicesFree(l->first);
    PekFree(l);
  }
  frame->choiceBytesMade = 0;
}

/* "choices": the first character separates the rest; empty pieces are
** skipped.  Made once per object, noted and shared after; null (after the
** message) past the page's bound or when memory is short.  Distinct
** objects may name one string, or overlap, so the text their choices copy
** together is counted against the page's size: up to 16 times it, room
** for many selects of a page sharing one list. */
static const ChoiceList *ObjectChoices(Frame *frame, const uint8_t *object, const char *list) {
  const Page *page = &frame->page;
  if (const ChoiceList *seen = (const ChoiceList *)PageObjectNote(page, object, PAGE_NOTE_CHOICES)) return seen;
  /* A page string lies inside the page, far below any overflow. */
  uint64_t bytes = std::strlen(list);
  const uint64_t bound = 16 * page->size;
  if (frame->choiceBytesMade + bytes > bound) {
    LogPrintf("Too many select choices in page: more than %llu bytes\n", (unsigned long long)bound);
    return nullptr;
  }
  ChoiceList *l = (ChoiceList *)PekAllocZero(sizeof(ChoiceList));
  if (!l) return nullptr;
  char sep = list[0];
  const char *p = list + 1;
  while (*p) {
    const char *end = std::strchr(p, sep);
    size_t n = end ? (size_t)(end - p) : std::strlen(p);
    if (n && !ChoiceAppend(&l->first, &l->last, &l->count, p, (int32_t)n)) {
      ChoicesFree(l->first);
      PekFree(l);
      return nullptr;
    }
    p += n;
    if (*p) p++;
  }
  frame->choiceBytesMade += bytes;
  l->next = frame->choiceLists;
  frame->choiceLists = l;
  PageSetObjectNote(page, object, PAGE_NOTE_CHOICES, l);
  return l;
}

static bool SelectReadChoices(SelectWidget *s, const uint8_t *object) {
  const char *list = WidgetGetString(&s->widget, "choices");
  if (!list || !list[0]) return true;
  const ChoiceList *l = ObjectChoices(s->widget.frame, object, list);
  if (!l) return false;
  s->shared = l;
  s->first = l->first;
  s->last = l->last;
  s->count = l->count;
  s->current = s->first;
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
  if ((s->selectFlags & SELECT_SHOW_ALL) && (s->selectFlags & both) != both) {
    LogPrintf("Both 'textStyle' and 'highlightTextStyle' must be present when 'showAll' is true\n");
    WidgetDestroy(w);
    return nullptr;
  }
  w->flags |= WidgetGetNavigateFlags(w);
  s->align = WidgetGetAlignFlags(w);
  if (!SelectReadChoices(s, object)) {
    SelectFreeChoices(s);
    WidgetDestroy(w);
    return nullptr;
  }
  return w;
}

static void ChoiceMeasure(Choice *c, const TextStyle *style) {
  if (c->measured) return;
  GfxMeasureText(style, ChoiceText(c), c->length, &c->width, &c->height, &c->ascent);
  c->measured = 1;
}

static const TextStyle *ChoiceStyle(SelectWidget *s, const Choice *c) {
  return c == s->current ? &s->highlightStyle : &s->style;
}

static void DrawAt(const TextStyle *style, const char *text, int32_t length, int64_t x, int64_t y) {
  if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) return;
  GfxSetTextStyle(style);
  GfxDrawText(text, length, (int32_t)x, (int32_t)y);
}

static int32_t Clamp32(int64_t v) { return (int32_t)(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v); }

static void SelectDrawCurrent(SelectWidget *s) {
  Widget *w = &s->widget;
  const TextStyle *style = nullptr;
  if (w->flags & WIDGET_HIGHLIGHTED) {
    if (s->selectFlags & SELECT_HAS_HIGHLIGHT_STYLE) style = &s->highlightStyle;
  } else if (s->selectFlags & SELECT_HAS_STYLE) {
    style = &s->style;
  }
  Choice *c = s->current;
  if (!style || !c) return;
  ChoiceMeasure(c, style);
  int64_t x = (int64_t)w->x + AlignShift(s->align & 3, w->width, c->width);
  int64_t y = (int64_t)w->y + AlignShift((s->align >> 2) & 3, w->height, c->height);
  DrawAt(style, ChoiceText(c), c->length, x, y + c->ascent);
}

static void SelectDrawColumn(SelectWidget *s) {
  Widget *w = &s->widget;
  if (!s->first) return;
  ChoiceMeasure(s->first, ChoiceStyle(s, s->first));
  int64_t y = (int64_t)w->y + AlignShift((s->align >> 2) & 3, w->height, Clamp32((int64_t)s->count * s->first->height));
  for (Choice *c = s->first; c; c = c->next) {
    const TextStyle *style = ChoiceStyle(s, c);
    ChoiceMeasure(c, style);
    int64_t x = (int64_t)w->x + AlignShift(s->align & 3, w->width, c->width);
    DrawAt(style, ChoiceText(c), c->length, x, y + c->ascent);
    y += c->height;
  }
}

static void SelectDrawRow(SelectWidget *s) {
  Widget *w = &s->widget;
  int32_t sepWidth = 0;
  GfxMeasureText(&s->style, kSeparator, 3, &sepWidth, nullptr, nullptr);
  int64_t total = 0;
  int32_t rowHeight = 0;
  for (Choice *c = s->first; c; c = c->next) {
    ChoiceMeasure(c, ChoiceStyle(s, c));
    total += c->width + (c->next ? sepWidth : 0);
    if (c->height > rowHeight) rowHeight = c->height;
  }
  int64_t x = (int64_t)w->x + AlignShift(s->align & 3, w->width, Clamp32(total));
  int64_t y = (int64_t)w->y + AlignShift((s->align >> 2) & 3, w->height, rowHeight);
  for (Choice *c = s->first; c; c = c->next) {
    DrawAt(ChoiceStyle(s, c), ChoiceText(c), c->length, x, y + c->ascent);
    x += c->width;
    if (!c->next) break;
    DrawAt(&s->style, kSeparator, 3, x, y + c->ascent);
    x += sepWidth;
  }
}

static void SelectDraw(SelectWidget *s) {
  WidgetPaintBackground(&s->widget, false);
  if (!(s->selectFlags & SELECT_SHOW_ALL))
    SelectDrawCurrent(s);
  else if (s->selectFlags & SELECT_VERTICAL)
    SelectDrawColumn(s);
  else
    SelectDrawRow(s);
}

/* Class 1 is the previous choice in a column and the next in a row. */
static bool SelectStep(SelectWidget *s, const Event *e) {
  Widget *w = &s->widget;
  int32_t step = WidgetNavigateKey(w, e);
  if (step == 0) return WidgetDefaultHandler(w, e);
  if (step == 3 || !s->current) return true;
  bool forward = (step == 1) != ((s->selectFlags & SELECT_VERTICAL) != 0);
  Choice *c = s->current;
  Choice *to = forward ? (c->next ? c->next : s->first) : (c->previous ? c->previous : s->last);
  if (to != c) {
    s->current = to;
    WidgetValueChanged(w);
  }
  return true;
}

static void SelectSetValue(SelectWidget *s, const PekValue *v) {
  if (v->kind != PEK_VALUE_INTEGER) {
    LogPrintf("Expecting integer value\n");
    return;
  }
  int32_t index = PekValueInteger(v);
  if (index < 0 || index >= s->count) {
    LogPrintf("New value out of range: %d\n", (int)index);
    return;
  }
  for (Choice *c = s->first; c; c = c->next)
    if (c->index == index) {
      s->current = c;
      break;
    }
  WidgetInvalidateContent(&s->widget);
}

static bool SelectAddElement(SelectWidget *s, const PekValue *v) {
  if (v->kind != PEK_VALUE_STRING) {
    LogPrintf("Expecting string value\n");
    return false;
  }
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
      if (!s->current) return false;
      PekValueSetInteger((PekValue *)e->param0, s->current->index);
      return true;
    case EVENT_SET_VALUE:
      if (!s->current) return false;
      SelectSetValue(s, (const PekValue *)e->param0);
      return true;
    case EVENT_GET_MIN:
      return false;
    case EVENT_GET_MAX:
      *(int32_t *)e->param0 = s->count - 1;
      return true;
    case EVENT_ADD_ELEMENT:
      return SelectAddElement(s, (const PekValue *)e->param0);
    default:
      return WidgetDefaultHandler(w, e);
  }
}
