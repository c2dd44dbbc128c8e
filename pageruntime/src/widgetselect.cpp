/*
** The select: a list of text choices of which one is current, shown alone
** or all in a row or a column, moved through by the direction keys of its
** navigate attribute (wrapping at both ends).
**
** A list of choices is one array of (offset, length, measures) over one
** text: a choice costs its 20 bytes, not a block of its own (a page of 15
** selects naming one 1 MB string "|a|a|..." made 7.5 million blocks and
** half a gigabyte).  The list a "choices" string makes lies over the
** page's own bytes, is made once per string and pair of styles and is
** shared by every select naming that string in those styles, whichever
** object names it (the frame frees it with the page): a choice keeps the
** measures of its first drawing, which must suit every select drawing it.
** A select that a script adds a choice to first copies its list, text and
** measures, into buffers of its own (freed on unload) that then grow by
** doubling.  A choice is measured once, in the style of its first
** drawing, and keeps those measurements in either style.
*/
#include <cstring>

#include "pageruntime/frame.h"
#include "pageruntime/pekalloc.h"
#include "pageruntime/widgettypes.h"
#include "winhost/log.h"

static const char kSeparator[] = " / ";

/* What a choice costs, as docs/pageruntime.md says. */
static_assert(sizeof(Choice) == 20, "a choice is 20 bytes");

static void ChoiceListFree(ChoiceList *l) {
  if (!l) return;
  PekFree(l->at);
  PekFree(l->own);
  PekFree(l);
}

/* Makes room for n choices and text bytes in total in an own list, the
** held ones copied; false when memory is short or the sizes pass 32 bits
** (the choices held stay as they are). */
static bool ChoiceListReserve(ChoiceList *l, uint64_t n, uint64_t text) {
  if (n > INT32_MAX || text > UINT32_MAX) return false;
  if (n > (uint64_t)l->room) {
    uint64_t room = l->room ? 2 * (uint64_t)l->room : 8;
    if (room < n) room = n;
    if (room > INT32_MAX) room = INT32_MAX;
    Choice *at = (Choice *)PekAlloc((size_t)room * sizeof(Choice));
    if (!at) return false;
    if (l->count) std::memcpy(at, l->at, (size_t)l->count * sizeof(Choice));
    PekFree(l->at);
    l->at = at;
    l->room = (int32_t)room;
  }
  if (text > l->ownRoom) {
    uint64_t room = l->ownRoom ? 2 * (uint64_t)l->ownRoom : 64;
    if (room < text) room = text;
    if (room > UINT32_MAX) room = UINT32_MAX;
    char *own = (char *)PekAlloc((size_t)room);
    if (!own) return false;
    if (l->used) std::memcpy(own, l->own, l->used);
    PekFree(l->own);
    l->own = own;
    l->text = own;
    l->ownRoom = (uint32_t)room;
  }
  return true;
}

/* The select's own copy of its shared choices, measures kept (the current
** choice keeps its index); false, the shared ones kept, when memory is
** short. */
static bool SelectOwnChoices(SelectWidget *s) {
  if (s->ownChoices) return true;
  ChoiceList *own = (ChoiceList *)PekAllocZero(sizeof(ChoiceList));
  if (!own) return false;
  const ChoiceList *from = s->choices;
  const int32_t count = SelectChoiceCount(s);
  uint64_t text = 0;
  for (int32_t i = 0; i < count; i++) text += from->at[i].length;
  /* Room for one more, and a text buffer even when it holds nothing. */
  if (!ChoiceListReserve(own, (uint64_t)count + 1, text + 1)) {
    ChoiceListFree(own);
    return false;
  }
  for (int32_t i = 0; i < count; i++) {
    Choice c = from->at[i];
    std::memcpy(own->own + own->used, ChoiceText(from, &c), c.length);
    c.at = own->used;
    own->used += c.length;
    own->at[own->count++] = c;
  }
  s->choices = own;
  s->ownChoices = true;
  return true;
}

bool SelectAddChoice(SelectWidget *s, const char *text, int32_t length) {
  if (length < 0 || !SelectOwnChoices(s)) return false;
  ChoiceList *l = s->choices;
  if (!ChoiceListReserve(l, (uint64_t)l->count + 1, (uint64_t)l->used + (uint32_t)length)) return false;
  if (length) std::memcpy(l->own + l->used, text, (size_t)length);
  Choice c{};
  c.at = l->used;
  c.length = (uint32_t)length;
  l->at[l->count++] = c;
  l->used += (uint32_t)length;
  if (s->current < 0) s->current = 0;
  return true;
}

static void SelectFreeChoices(SelectWidget *s) {
  if (s->ownChoices) ChoiceListFree(s->choices);
  s->choices = nullptr;
  s->ownChoices = false;
  s->current = -1;
}

void ChoiceListsFree(Frame *frame) {
  while (ChoiceList *l = frame->choiceLists) {
    frame->choiceLists = l->next;
    ChoiceListFree(l);
  }
  frame->choiceBytesMade = 0;
}

/* The pieces of a "choices" string (its first character separates the
** rest; empty pieces are skipped) into at, when given; answers their
** count and the string's length. */
static uint32_t ChoicePieces(const char *list, Choice *at, uint64_t *bytes) {
  const char sep = list[0];
  const char *p = list + 1;
  uint32_t n = 0;
  while (*p) {
    const char *start = p;
    while (*p && *p != sep) p++;
    if (p > start) {
      if (at) {
        Choice c{};
        c.at = (uint32_t)(start - list);
        c.length = (uint32_t)(p - start);
        at[n] = c;
      }
      n++;
    }
    if (*p) p++;
  }
  *bytes = (uint64_t)(p - list);
  return n;
}

/* Whether two styles measure text alike (colours aside). */
static bool ChoiceStylesAlike(const TextStyle *a, const TextStyle *b) {
  return a->font == b->font && a->flags == b->flags && a->horScale == b->horScale &&
         a->letterExtra == b->letterExtra && a->spaceExtra == b->spaceExtra && a->size == b->size &&
         a->encoding == b->encoding;
}

/* The lists of one string a select looks through for its styles, the
** newest first: a page naming one string in thousands of pairs of styles
** made each select compare with every list before it.  A select of an
** older pair makes a list again, counted against the bound like any. */
enum { CHOICE_LISTS_SEARCHED = 8 };

/* The list of a page's "choices" string in the select's styles: made once
** per string and pair of styles (within CHOICE_LISTS_SEARCHED), noted
** beside the string (the lists of one string chained, the newest first)
** and shared after; null (after the message) past the page's bound or
** when memory is short.  Distinct strings may overlap, so what
** the lists cost together, each string's bytes read and its array, is
** counted against the page's size: up to 16 times it, room for a list of
** one-letter choices as long as the page. */
static ChoiceList *PageChoices(Frame *frame, const char *list, const SelectWidget *s) {
  const Page *page = &frame->page;
  const uint8_t *key = (const uint8_t *)list;
  ChoiceList *seen = (ChoiceList *)PageObjectNote(page, key, PAGE_NOTE_CHOICES);
  ChoiceList *l = seen;
  for (int k = 0; l && k < CHOICE_LISTS_SEARCHED; l = l->sameText, k++) {
    frame->choiceListsPassed++;
    if (ChoiceStylesAlike(&l->style, &s->style) && ChoiceStylesAlike(&l->highlightStyle, &s->highlightStyle)) return l;
  }
  /* A page string lies inside the page, so its pieces and offsets are
  ** far below any overflow. */
  uint64_t bytes = 0;
  uint32_t count = ChoicePieces(list, nullptr, &bytes);
  const uint64_t cost = bytes + sizeof(ChoiceList) + (uint64_t)count * sizeof(Choice);
  const uint64_t bound = 16 * (uint64_t)page->size;
  if (frame->choiceBytesMade + cost > bound) {
    LogPrintf("Too many select choices in page: more than %llu bytes\n", (unsigned long long)bound);
    return nullptr;
  }
  l = (ChoiceList *)PekAllocZero(sizeof(ChoiceList));
  Choice *at = count ? (Choice *)PekAlloc((size_t)count * sizeof(Choice)) : nullptr;
  if (!l || (count && !at)) {
    PekFree(l);
    PekFree(at);
    return nullptr;
  }
  ChoicePieces(list, at, &bytes);
  const uint32_t base = (uint32_t)(key - page->bytes);
  for (uint32_t i = 0; i < count; i++) at[i].at += base;
  l->text = (const char *)page->bytes;
  l->style = s->style;
  l->highlightStyle = s->highlightStyle;
  l->sameText = seen;
  l->at = at;
  l->count = l->room = (int32_t)count;
  frame->choiceBytesMade += cost;
  l->next = frame->choiceLists;
  frame->choiceLists = l;
  PageSetObjectNote(page, key, PAGE_NOTE_CHOICES, l);
  return l;
}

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
  if ((s->selectFlags & SELECT_SHOW_ALL) && (s->selectFlags & both) != both) {
    LogPrintf("Both 'textStyle' and 'highlightTextStyle' must be present when 'showAll' is true\n");
    WidgetDestroy(w);
    return nullptr;
  }
  w->flags |= WidgetGetNavigateFlags(w);
  s->align = WidgetGetAlignFlags(w);
  if (!SelectReadChoices(s)) {
    SelectFreeChoices(s);
    WidgetDestroy(w);
    return nullptr;
  }
  return w;
}

static void ChoiceMeasure(const ChoiceList *l, Choice *c, const TextStyle *style) {
  if (c->measured) return;
  GfxMeasureText(style, ChoiceText(l, c), (int32_t)c->length, &c->width, &c->height, &c->ascent);
  c->measured = 1;
}

static const TextStyle *ChoiceStyle(SelectWidget *s, int32_t i) {
  return i == s->current ? &s->highlightStyle : &s->style;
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
  if (!style || s->current < 0) return;
  const ChoiceList *l = s->choices;
  Choice *c = &l->at[s->current];
  ChoiceMeasure(l, c, style);
  int64_t x = (int64_t)w->x + AlignShift(s->align & 3, w->width, c->width);
  int64_t y = (int64_t)w->y + AlignShift((s->align >> 2) & 3, w->height, c->height);
  DrawAt(style, ChoiceText(l, c), (int32_t)c->length, x, y + c->ascent);
}

static void SelectDrawColumn(SelectWidget *s) {
  Widget *w = &s->widget;
  const int32_t count = SelectChoiceCount(s);
  if (!count) return;
  const ChoiceList *l = s->choices;
  ChoiceMeasure(l, &l->at[0], ChoiceStyle(s, 0));
  int64_t y = (int64_t)w->y + AlignShift((s->align >> 2) & 3, w->height, Clamp32((int64_t)count * l->at[0].height));
  for (int32_t i = 0; i < count; i++) {
    Choice *c = &l->at[i];
    const TextStyle *style = ChoiceStyle(s, i);
    ChoiceMeasure(l, c, style);
    int64_t x = (int64_t)w->x + AlignShift(s->align & 3, w->width, c->width);
    DrawAt(style, ChoiceText(l, c), (int32_t)c->length, x, y + c->ascent);
    y += c->height;
  }
}

static void SelectDrawRow(SelectWidget *s) {
  Widget *w = &s->widget;
  const int32_t count = SelectChoiceCount(s);
  const ChoiceList *l = s->choices;
  int32_t sepWidth = 0;
  GfxMeasureText(&s->style, kSeparator, 3, &sepWidth, nullptr, nullptr);
  int64_t total = 0;
  int32_t rowHeight = 0;
  for (int32_t i = 0; i < count; i++) {
    Choice *c = &l->at[i];
    ChoiceMeasure(l, c, ChoiceStyle(s, i));
    total += c->width + (i + 1 < count ? sepWidth : 0);
    if (c->height > rowHeight) rowHeight = c->height;
  }
  int64_t x = (int64_t)w->x + AlignShift(s->align & 3, w->width, Clamp32(total));
  int64_t y = (int64_t)w->y + AlignShift((s->align >> 2) & 3, w->height, rowHeight);
  for (int32_t i = 0; i < count; i++) {
    const Choice *c = &l->at[i];
    DrawAt(ChoiceStyle(s, i), ChoiceText(l, c), (int32_t)c->length, x, y + c->ascent);
    x += c->width;
    if (i + 1 == count) break;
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
  if (step == 3 || s->current < 0) return true;
  bool forward = (step == 1) != ((s->selectFlags & SELECT_VERTICAL) != 0);
  const int32_t count = SelectChoiceCount(s), c = s->current;
  int32_t to = forward ? (c + 1 < count ? c + 1 : 0) : (c > 0 ? c - 1 : count - 1);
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
    case EVENT_GET_MIN:
      return false;
    case EVENT_GET_MAX:
      *(int32_t *)e->param0 = SelectChoiceCount(s) - 1;
      return true;
    case EVENT_ADD_ELEMENT:
      return SelectAddElement(s, (const PekValue *)e->param0);
    default:
      return WidgetDefaultHandler(w, e);
  }
}
