/*
** Showing, hiding and highlighting widgets, the redraw queue and
** background drawing.
**
** The redraw queue is first in, first out, linked through redrawNext with
** a tail pointer; a widget is in it at most once (WIDGET_QUEUED), and
** repeated invalidations only OR their bits into its flags.  Drawing
** happens only in WidgetRedrawQueued, once per tick.
*/
#include <cstdint>
#include <cstring>

#include "pageruntime/frame.h"
#include "pageruntime/imagecache.h"
#include "pageruntime/pekalloc.h"
#include "pageruntime/timer.h"
#include "pageruntime/widget.h"

// Head and tail of the redraw queue; both are null when it is empty. The tail lets
// WidgetInvalidate append in constant time.
static Widget *redrawHead = nullptr, *redrawTail = nullptr;

Widget *WidgetRedrawQueueHead() { return redrawHead; }

void WidgetUnqueue(Widget *w) {
  if (!(w->flags & WIDGET_QUEUED)) return;
  Widget *prev = nullptr;
  // The queue is singly linked, so it is searched from the head. When w was last, prev becomes the
  // new tail.
  for (Widget *q = redrawHead; q; prev = q, q = q->redrawNext)
    if (q == w) {
      (prev ? prev->redrawNext : redrawHead) = w->redrawNext;
      if (redrawTail == w) redrawTail = prev;
      break;
    }
  w->redrawNext = nullptr;
  // The redraw bits are dropped with the queued flag, so a later invalidation starts from none.
  w->flags &= ~(WIDGET_QUEUED | WIDGET_REDRAW_FULL | WIDGET_REDRAW_CONTENT);
}

void WidgetInvalidate(Widget *w, uint32_t bits) {
  if (!w || WidgetIsDead(w)) return;
  if (!(w->flags & WIDGET_QUEUED)) {
    w->flags |= WIDGET_QUEUED;
    w->redrawNext = nullptr;
    (redrawTail ? redrawTail->redrawNext : redrawHead) = w;
    redrawTail = w;
  }
  // Only the two redraw bits are taken from bits, so no other flag can be set through here.
  w->flags |= bits & (WIDGET_REDRAW_FULL | WIDGET_REDRAW_CONTENT);
}

void WidgetInvalidateContent(Widget *w) {
  // Skipped when w is hidden and either has no background image or has its background hidden.
  if ((w->flags & WIDGET_HIDDEN) && (!w->background || (w->flags & WIDGET_BG_HIDDEN))) return;
  WidgetInvalidate(w, WIDGET_REDRAW_CONTENT);
}

void WidgetRedrawQueued() {
  Widget *w;
  while ((w = redrawHead) != nullptr) {
    // w is unlinked and loses WIDGET_QUEUED before it is drawn. Drawing that invalidates it again
    // requeues it at the tail, and this same loop reaches it later.
    redrawHead = w->redrawNext;
    if (!redrawHead) redrawTail = nullptr;
    w->redrawNext = nullptr;
    w->flags &= ~WIDGET_QUEUED;
    if (w->flags & WIDGET_REDRAW_FULL) {
      // A full redraw covers the content too, so both bits are cleared.
      w->flags &= ~(WIDGET_REDRAW_FULL | WIDGET_REDRAW_CONTENT);
      // A hidden widget gets its rectangle erased instead of being drawn.
      if (w->flags & WIDGET_HIDDEN)
        WidgetErase(w);
      else
        WidgetSendMessage(w, EVENT_DRAW_ALL, 0);
    }
    /* A dead widget left the queue and lost its bits in WidgetDestroy. */
    if (w->flags & WIDGET_REDRAW_CONTENT) {
      w->flags &= ~WIDGET_REDRAW_CONTENT;
      if (!(w->flags & WIDGET_HIDDEN) && !WidgetIsDead(w)) WidgetSendMessage(w, EVENT_DRAW_CONTENT, 0);
    }
  }
}

/* ---- visibility ---- */

void WidgetShowStep(Widget *w) {
  // Each show starts the timeout with its interval, which is how a widget created hidden gets its
  // timer running.
  if (w->timeout) TimerStart(w->timeout, w->timeout->interval, false);
  w->flags &= ~WIDGET_HIDDEN;
  WidgetInvalidate(w, WIDGET_REDRAW_FULL);
}

void WidgetHide(Widget *w) {
  if (w->flags & WIDGET_HIDDEN) return;
  // Already hidden is a no-op. Stopping the timer keeps a hidden widget from firing again.
  if (w->timeout) TimerStop(w->timeout);
  w->flags |= WIDGET_HIDDEN;
  WidgetInvalidate(w, WIDGET_REDRAW_FULL);
}

void WidgetShow(Widget *w) {
  if (w->flags & WIDGET_HIDDEN) WidgetShowStep(w);
}

void WidgetTimeoutFired(Timer *timer, int32_t reason) {
  Widget *w = (Widget *)timer->owner;
  // Only a fired timer hides the widget; other reasons and dead owners are ignored.
  if (reason == TIMER_FIRED && w && !WidgetIsDead(w)) WidgetHide(w);
}

bool WidgetSetBgColor(Widget *w, uint32_t color) {
  w->bgColor = color;
  WidgetInvalidateContent(w);
  return true;
}

bool WidgetSetBackground(Widget *w, const char *name) {
  char *copy = nullptr;
  if (name) {
    size_t n = std::strlen(name) + 1;
    copy = (char *)PekAlloc(n);
    if (!copy) return false;
    std::memcpy(copy, name, n);
  }
  /* The old copy may be the name being drawn this very moment. */
  if (w->flags & WIDGET_BG_OWNED) PekDeferFree((void *)w->background);
  w->background = copy;
  if (copy)
    w->flags |= WIDGET_BG_OWNED;
  else
    w->flags &= ~WIDGET_BG_OWNED;
  WidgetInvalidateContent(w);
  return true;
}

void WidgetHideBackground(Widget *w) {
  if (w->flags & WIDGET_BG_HIDDEN) return;
  // The order against the flag change does not matter, as drawing waits for WidgetRedrawQueued.
  WidgetInvalidate(w, WIDGET_REDRAW_FULL);
  w->flags |= WIDGET_BG_HIDDEN;
}

void WidgetShowBackground(Widget *w) {
  if (!(w->flags & WIDGET_BG_HIDDEN)) return;
  WidgetInvalidate(w, WIDGET_REDRAW_FULL);
  w->flags &= ~WIDGET_BG_HIDDEN;
}

bool WidgetSetHighlighted(Widget *w, bool on) {
  uint32_t old = w->flags;
  if (on)
    w->flags |= WIDGET_HIGHLIGHTED;
  else
    w->flags &= ~WIDGET_HIGHLIGHTED;
  // Returns false and queues nothing when the highlight did not change.
  if (old == w->flags) return false;
  WidgetInvalidateContent(w);
  return true;
}

void WidgetSetFocusHighlight(Widget *w, bool on) {
  // Visits w first, then walks its slave list. A master with two slaves queues three content
  // redraws.
  for (Widget *s = w; s; s = (s == w ? w->slaves : s->nextSlave)) {
    if (on)
      s->flags |= WIDGET_HIGHLIGHTED;
    else
      s->flags &= ~WIDGET_HIGHLIGHTED;
    // Queues directly rather than through WidgetInvalidateContent, so hidden slaves are queued as
    // well.
    WidgetInvalidate(s, WIDGET_REDRAW_CONTENT);
  }
}

/* ---- backgrounds ---- */

void WidgetDrawBackground(Widget *w, const PekRect *r) {
  if (!(w->flags & WIDGET_BG_HIDDEN) && ((w->flags & WIDGET_HAS_BGCOLOR) || w->background)) {
    PekRect own = WidgetRect(w), c;
    // When r reaches outside w, the parent's background is painted first and w's own is painted
    // over the overlap.
    if (!RectContains(&own, r) && w->parent) WidgetDrawBackground(w->parent, r);
    if (!RectIntersect(r, &own, &c)) return;
    if (w->flags & WIDGET_HAS_BGCOLOR) GfxFillRect(&c, w->bgColor);
    if (w->background) {
      PekRect piece = c;
      ImageDraw(w->background, c.x - w->x, c.y - w->y, &piece, (w->flags & WIDGET_TILE) != 0);
    }
    return;
  }
  // With no visible background, the request passes up the parents. The topmost one fills with the
  // transparent colour.
  if (w->parent)
    WidgetDrawBackground(w->parent, r);
  else
    GfxFillRect(r, GfxStandardColor(GFX_TRANSPARENT));
}

/* The four bars of a framed widget's highlight: top and bottom span the
** grown rectangle r, left and right its height; together they cover r
** outside the widget's own rectangle exactly. */
static void FrameBars(const Widget *w, const PekRect *r, PekRect bars[4]) {
  // For w at (10,10,20,20) with fw 4, r is (6,6,28,28) and the bars are top (6,6,28,4), bottom
  // (6,30,28,4), left (6,6,4,28) and right (30,6,4,28).
  int64_t fw = w->frameWidth, left = r->x, top = r->y, right = left + r->w, bottom = top + r->h;
  int64_t innerRight = (int64_t)w->x + w->width, innerBottom = (int64_t)w->y + w->height;
  bars[0] = RectFromEdges(left, top, right, top + fw);
  bars[1] = RectFromEdges(left, innerBottom, right, innerBottom + fw);
  bars[2] = RectFromEdges(left, top, left + fw, bottom);
  bars[3] = RectFromEdges(innerRight, top, innerRight + fw, bottom);
}

static PekRect FramedRect(const Widget *w) {
  int64_t fw = (w->flags & WIDGET_HIGHLIGHT_FRAME) ? w->frameWidth : 0;
  return RectFromEdges((int64_t)w->x - fw, (int64_t)w->y - fw, (int64_t)w->x + w->width + fw,
                       (int64_t)w->y + w->height + fw);
}

void WidgetErase(Widget *w) {
  PekRect r = FramedRect(w);
  WidgetDrawBackground(w, &r);
  // After the erase, a highlighted frame is repainted in its colour, so hiding the content leaves
  // the highlight showing.
  if ((w->flags & WIDGET_HIGHLIGHT_FRAME) && (w->flags & WIDGET_HIGHLIGHTED)) {
    PekRect bars[4];
    FrameBars(w, &r, bars);
    for (const PekRect &b : bars) GfxFillRect(&b, w->frameColor);
  }
}

void WidgetDrawFrame(Widget *w) {
  if (!(w->flags & WIDGET_HIGHLIGHT_FRAME) || w->frameWidth <= 0) return;
  PekRect r = FramedRect(w), bars[4];
  FrameBars(w, &r, bars);
  bool on = (w->flags & WIDGET_HIGHLIGHTED) != 0;
  /* Top and bottom span the corners; the sides keep to the rows between
  ** them, so no pixel is drawn twice. */
  bars[2].y = bars[3].y = w->y;
  bars[2].h = bars[3].h = w->height;
  for (const PekRect &b : bars) {
    if (on)
      GfxFillRect(&b, w->frameColor);
    else
      WidgetDrawBackground(w, &b);
  }
}

void WidgetPaintBackground(Widget *w, bool contentOnly) {
  (void)contentOnly;
  WidgetErase(w);
}

void WidgetDrawText(const TextStyle *style, const void *text, int32_t length, int32_t x, int32_t y) {
  int32_t ascent = 0, descent = 0;
  GfxTextMetrics(style, &ascent, &descent);
  GfxSetTextStyle(style);
  int64_t baseline = (int64_t)y + ascent;
  // The text is placed with its top at y, so the baseline is y plus the ascent, held within 32
  // bits.
  GfxDrawText(text, length, x, (int32_t)(baseline > INT32_MAX ? INT32_MAX : baseline < INT32_MIN ? INT32_MIN : baseline));
}
