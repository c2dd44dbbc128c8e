/*
** The text container: a block of positioned text lines that scrolls, with
** an optional selected line drawn in the select style.
**
** Invariants: lines holds exactly lineCount lines; selectedLine stays
** within 0..lineCount (a page's value is clamped, a move outside the lines
** is ignored), so no access reaches past the line array.  Styles and
** contents belong to the frame and its page.
**
** Lines are made once per "children" table and shared by every container
** that lists it, however often the page lists those: a container of
** 65536 lines listed 32767 times made two billion line records.  Tables
** that overlap are distinct tables; the lines they make together are
** counted against the elements the page can hold.
*/
#include <cstring>

#include "pageruntime/frame.h"
#include "pageruntime/pekalloc.h"
#include "pageruntime/widgettypes.h"
#include "winhost/log.h"

const TextContainerLine *TextContainerLines(const TextContainer *tc) { return tc->lines; }

void TextLineBlocksFree(Frame *frame) {
  while (TextLineBlock *b = frame->lineBlocks) {
    frame->lineBlocks = b->next;
    PekDeferFree(b);
  }
  frame->linesMade = 0;
}

/* Ascent is taken as the style's size and descent as a quarter of it; a
** line without a style has neither. */
static int32_t LineSize(const TextStyle *s) { return s ? s->size : 0; }

static bool LineVisible(const TextContainer *tc, const TextContainerLine *line, const TextStyle *style) {
  int64_t s = LineSize(style), o = tc->scrollOffset;
  return line->y >= o + s && line->y + s / 4 < o + tc->widget.height;
}

/* The style a line is drawn in. */
static const TextStyle *LineStyle(const TextContainer *tc, const TextContainerLine *line, int32_t number) {
  if (tc->selectStyle && number == tc->selectedLine) return tc->selectStyle;
  return line->style;
}

static void ReadLine(Widget *w, const uint8_t *object, TextContainerLine *line) {
  const Page *page = &w->frame->page;
  PageObjectBox box;
  if (!object || !PageObjectBounds(page, object, &box)) return;
  line->x = box.x;
  line->y = box.y;
  const char *name = nullptr;
  if (!PageGetString(page, object, "style", &name))
    LogPrintf("Missing 'style' attribute\n");
  else
    line->style = FrameUseTextStyle(w->frame, name);
  if (!PageGetString(page, object, "content", &line->content)) LogPrintf("Missing 'content' attribute\n");
}

/* The table's lines: made and noted at the first container listing it,
** shared after; null (after the message) past the page's bound or when
** memory is short. */
static const TextContainerLine *TableLines(Frame *frame, const uint8_t *table, Widget *w) {
  const Page *page = &frame->page;
  if (const TextLineBlock *seen = (const TextLineBlock *)PageObjectNote(page, table, PAGE_NOTE_LINES))
    return seen->lines;
  uint32_t count = PageTableCount(table);
  const uint64_t bound = page->size / 4;
  if (frame->linesMade + count > bound) {
    LogPrintf("Too many text lines in page: more than %llu\n", (unsigned long long)bound);
    return nullptr;
  }
  /* The table lies inside the page, so count is far below any overflow. */
  size_t size = sizeof(TextLineBlock) + (size_t)count * sizeof(TextContainerLine);
  TextLineBlock *b = (TextLineBlock *)PekAllocZero(size);
  if (!b) return nullptr;
  frame->linesMade += count;
  b->count = count;
  b->next = frame->lineBlocks;
  frame->lineBlocks = b;
  for (uint32_t i = 0; i < count; i++) ReadLine(w, PageTableObject(page, table, i), &b->lines[i]);
  PageSetObjectNote(page, table, PAGE_NOTE_LINES, b);
  return b->lines;
}

Widget *TextContainerCreate(Frame *frame, Widget *owner, const uint8_t *object) {
  const uint8_t *table = nullptr;
  uint32_t count = 0;
  if (PageGetTable(&frame->page, object, "children", &table)) count = PageTableCount(table);
  TextContainer *tc = (TextContainer *)WidgetCreateCommon(frame, owner, object, sizeof(TextContainer));
  if (!tc) return nullptr;
  Widget *w = &tc->widget;
  w->target.handler = TextContainerHandler;
  tc->lineCount = (int32_t)count;
  tc->selectStyle = FrameFindTextStyle(frame, WidgetGetString(w, "selectTextStyle"));
  int32_t selected = 0;
  WidgetGetInteger(w, "selectedLine", &selected);
  tc->selectedLine = selected < 0 ? 0 : selected > tc->lineCount ? tc->lineCount : selected;
  if (!WidgetGetInteger(w, "scrollDelta", &tc->scrollStep)) tc->scrollStep = tc->selectStyle ? tc->selectStyle->size : 1;
  if (count && !(tc->lines = TableLines(frame, table, w))) {
    WidgetDestroy(w);
    return nullptr;
  }
  return w;
}

void TextContainerDraw(TextContainer *tc) {
  Widget *w = &tc->widget;
  WidgetPaintBackground(w, false);
  const TextContainerLine *lines = tc->lines;
  for (int32_t i = 1; i <= tc->lineCount; i++) {
    const TextContainerLine *line = &lines[i - 1];
    /* Whether a line shows depends on its own style, even when the
    ** selected line is drawn in the select style. */
    if (!line->style || !line->content || !LineVisible(tc, line, line->style)) continue;
    const TextStyle *style = LineStyle(tc, line, i);
    int64_t x = (int64_t)w->x + line->x, y = (int64_t)w->y + line->y - tc->scrollOffset;
    if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) continue;
    GfxSetTextStyle(style);
    GfxDrawText(line->content, (int32_t)std::strlen(line->content), (int32_t)x, (int32_t)y);
  }
}

void TextContainerSelectLine(TextContainer *tc, int32_t delta) {
  int64_t target = (int64_t)tc->selectedLine + delta;
  if (tc->selectedLine < 1 || target < 1 || target > tc->lineCount) return;
  const TextContainerLine *lines = tc->lines;
  const TextContainerLine *cur = &lines[tc->selectedLine - 1], *next = &lines[target - 1];
  const TextStyle *drawn = tc->selectStyle ? tc->selectStyle : next->style;
  if (!LineVisible(tc, next, drawn)) {
    int64_t s = LineSize(cur->style), h = tc->widget.height, o;
    if (delta > 0) {
      const TextContainerLine *last = &lines[tc->lineCount - 1];
      o = cur->y - s;
      if (o + h > last->y + s / 4) o = last->y + s / 4 - h + 1;
    } else {
      o = cur->y + s / 4 - h;
    }
    tc->scrollOffset = o < 0 ? 0 : (int32_t)(o > INT32_MAX ? INT32_MAX : o);
  }
  tc->selectedLine = (int32_t)target;
  WidgetInvalidateContent(&tc->widget);
}

/* Up and Down move the selection, or scroll without one; the moves go out
** as messages so that handlers attached to the widget may take them over. */
static bool TextContainerDirection(TextContainer *tc, const Event *e) {
  Widget *w = &tc->widget;
  if (e->param0 == DIR_UP) {
    if (tc->selectedLine == 0) WidgetSendMessage(w, EVENT_SCROLL, -1);
    else if (tc->selectedLine >= 2) WidgetSendMessage(w, EVENT_MOVE_SELECTION, -1);
    return true;
  }
  if (e->param0 == DIR_DOWN) {
    if (tc->selectedLine == 0) WidgetSendMessage(w, EVENT_SCROLL, 1);
    else if (tc->selectedLine < tc->lineCount) WidgetSendMessage(w, EVENT_MOVE_SELECTION, 1);
    return true;
  }
  return WidgetDefaultHandler(w, e);
}

bool TextContainerHandler(EventTarget *t, const Event *e) {
  TextContainer *tc = (TextContainer *)t;
  Widget *w = &tc->widget;
  if (!e) return false;
  switch (e->id) {
    case EVENT_DIRECTION:
      return TextContainerDirection(tc, e);
    case EVENT_DRAW_ALL:
    case EVENT_DRAW_CONTENT:
      TextContainerDraw(tc);
      return true;
    case EVENT_GET_VALUE:
      PekValueSetInteger((PekValue *)e->param0, tc->selectedLine);
      return true;
    case EVENT_SCROLL:
      /* Unbounded both ways; wraps rather than overflowing. */
      tc->scrollOffset = (int32_t)((uint32_t)tc->scrollOffset + (uint32_t)(int32_t)e->param0 * (uint32_t)tc->scrollStep);
      WidgetInvalidateContent(w);
      return true;
    case EVENT_MOVE_SELECTION:
      TextContainerSelectLine(tc, (int32_t)e->param0);
      return true;
    default:
      return WidgetDefaultHandler(w, e);
  }
}
