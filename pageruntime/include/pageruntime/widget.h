/*
** Widgets: the common record head of every element of a page, the registry
** of widget types, the common page attributes, showing and hiding, the
** timeout, the redraw queue emptied once per tick, background drawing, the
** message senders and the helpers the widget types share.
**
** A widget type is a create function (frame, owner, page object) that
** starts with WidgetCreateCommon and returns the widget or null, and a
** handler (widget, event) that answers what it knows and passes the rest
** to WidgetDefaultHandler.  A create function that fails after
** WidgetCreateCommon destroys the widget itself (WidgetDestroy).
**
** Lifetime: widgets are destroyed when their frame's page is released,
** possibly by a script that runs inside a handler of the widget itself.
** WidgetDestroy therefore unlinks the widget from every runtime list at
** once and marks it dead (WIDGET_DEAD); the record stays readable until the
** outermost runtime entry returns (PekEnter/PekLeave, event.h).  Code that
** keeps using a widget after running a script checks WidgetIsDead.
*/
#ifndef PAGERUNTIME_WIDGET_H
#define PAGERUNTIME_WIDGET_H

#include <cstddef>
#include <cstdint>

#include "pageruntime/event.h"
#include "pageruntime/gfx.h"

struct Frame;
struct Timer;

/* The widest highlight frame; a page's "frameWidth" is clamped to 0..this. */
enum { WIDGET_MAX_FRAME_WIDTH = 1024 };

/* Flag bits of Widget::flags; bits 0-18 belong to the widget types. */
enum : uint32_t {
  WIDGET_QUEUED = 0x80000000u,        /* in the redraw queue */
  WIDGET_REDRAW_FULL = 0x40000000u,   /* background and content pending */
  WIDGET_REDRAW_CONTENT = 0x20000000u,
  WIDGET_NAV_LEFTRIGHT = 0x10000000u,
  WIDGET_NAV_UPDOWN = 0x08000000u,
  WIDGET_IMMEDIATE = 0x04000000u,     /* report each value change at once */
  WIDGET_HIDDEN = 0x02000000u,        /* content hidden */
  WIDGET_BG_HIDDEN = 0x01000000u,
  WIDGET_BG_OWNED = 0x00800000u,      /* background name is the widget's copy */
  WIDGET_HIGHLIGHTED = 0x00400000u,
  WIDGET_HAS_BGCOLOR = 0x00200000u,
  WIDGET_TILE = 0x00100000u,
  WIDGET_HIGHLIGHT_FRAME = 0x00080000u
};

/* Bits of Widget::state, the base's private life-cycle state. */
enum : uint32_t {
  WIDGET_DEAD = 1 /* destroyed; freed when the outermost runtime entry returns */
};

struct Widget {
  EventTarget target; /* owner: the parent widget or frame */
  int32_t x, y, width, height; /* absolute on the screen */
  Frame *frame;       /* whose page holds the object; null for the top frame */
  Widget *parent;     /* the owner, or null for the top frame */
  Timer *timeout;
  const char *name;   /* "name" in the page, or null */
  const uint8_t *object;
  uint32_t bgColor;
  uint32_t frameColor;
  int32_t frameWidth;
  const char *background; /* in the page, or owned (WIDGET_BG_OWNED) */
  uint32_t flags;
  Widget *slaves;     /* widgets whose "master" is this one */
  Widget *nextSlave, *prevSlave;
  Widget *master;     /* the widget whose slaves list holds this one, or null */
  Widget *redrawNext;
  Widget *listNext;   /* the frame's widget list */
  uint32_t state;     /* WIDGET_DEAD */
};

typedef Widget *(*WidgetCreateFn)(Frame *frame, Widget *owner, const uint8_t *object);

struct WidgetType {
  WidgetCreateFn create;
  WidgetType *next;
  char *name;
};

/* The value that the value messages carry: kind 0 none, 1 string (data
** points to length bytes, not necessarily NUL-terminated), 2 integer (data
** holds the signed 32-bit number). */
enum { PEK_VALUE_NONE = 0, PEK_VALUE_STRING = 1, PEK_VALUE_INTEGER = 2 };
struct PekValue {
  uint32_t kind;
  uintptr_t data;
  uint32_t length;
};
inline const char *PekValueString(const PekValue *v) { return (const char *)v->data; }
inline int32_t PekValueInteger(const PekValue *v) { return (int32_t)(intptr_t)v->data; }
inline void PekValueSetString(PekValue *v, const char *s, uint32_t length) {
  v->kind = PEK_VALUE_STRING;
  v->data = (uintptr_t)s;
  v->length = length;
}
inline void PekValueSetInteger(PekValue *v, int32_t i) {
  v->kind = PEK_VALUE_INTEGER;
  v->data = (uintptr_t)(intptr_t)i;
  v->length = 0;
}

/* ---- registry and creation ---- */
/* Registers the built-in types, "frame" first; false at the first failure. */
bool WidgetTypesInit();
bool WidgetTypeRegister(const char *name, WidgetCreateFn create);
/* The create function registered under name (case-sensitive), or null. */
WidgetCreateFn WidgetTypeFind(const char *name);
/* Forgets every registered type (tests). */
void WidgetTypesReset();
Widget *WidgetCreate(Frame *frame, Widget *owner, const uint8_t *object);
Widget *WidgetCreateCommon(Frame *frame, Widget *owner, const uint8_t *object, size_t size);
bool WidgetCreateChildren(Widget *owner, const uint8_t *table);
Widget *WidgetAlloc(Widget *owner, const PekRect *r, size_t size);
bool WidgetTargetForward(EventTarget *target, const Event *event);
void WidgetDestroy(Widget *w);
inline bool WidgetIsDead(const Widget *w) { return (w->state & WIDGET_DEAD) != 0; }

/* ---- attributes of the widget's own object ---- */
const char *WidgetGetString(Widget *w, const char *name);
bool WidgetGetInteger(Widget *w, const char *name, int32_t *out);
bool WidgetGetBoolean(Widget *w, const char *name, bool *out);
bool WidgetGetColor(Widget *w, const char *name, uint32_t *out);

/* ---- visibility and appearance ---- */
void WidgetHide(Widget *w);
void WidgetShow(Widget *w);
void WidgetTimeoutFired(Timer *timer, int32_t reason);
bool WidgetSetBgColor(Widget *w, uint32_t color);
bool WidgetSetBackground(Widget *w, const char *name);
void WidgetHideBackground(Widget *w);
void WidgetShowBackground(Widget *w);
bool WidgetSetHighlighted(Widget *w, bool on);
void WidgetSetFocusHighlight(Widget *w, bool on);

/* ---- redraw ---- */
/* Nothing for a dead widget. */
void WidgetInvalidate(Widget *w, uint32_t bits);
void WidgetInvalidateContent(Widget *w);
void WidgetRedrawQueued();
/* The queue's head (tests). */
Widget *WidgetRedrawQueueHead();
void WidgetErase(Widget *w);
/* Only the ring outside the rectangle of a widget with a highlight frame:
** its bars while highlighted, else the background beneath them; nothing
** for a widget without one.  For widgets whose drawing covers their own
** rectangle and so needs no erase. */
void WidgetDrawFrame(Widget *w);
void WidgetDrawBackground(Widget *w, const PekRect *r);
void WidgetPaintBackground(Widget *w, bool contentOnly);
void WidgetDrawText(const TextStyle *style, const void *text, int32_t length, int32_t x, int32_t y);

/* ---- messages and scripts ---- */
bool WidgetSendMessage(Widget *w, uint32_t id, intptr_t param);
bool WidgetGetValue(Widget *w, PekValue *v);
bool WidgetSetValue(Widget *w, PekValue *v);
/* The minimum and maximum travel as plain integers: the getters pass the
** address of an int32_t that the widget fills, the setters the number
** itself as param0. */
bool WidgetGetMinValue(Widget *w, int32_t *v);
bool WidgetSetMinValue(Widget *w, int32_t v);
bool WidgetGetMaxValue(Widget *w, int32_t *v);
bool WidgetSetMaxValue(Widget *w, int32_t v);
bool WidgetSetStyle(Widget *w, TextStyle *style);
bool WidgetSetHighlightStyle(Widget *w, TextStyle *style);
bool WidgetAddElement(Widget *w, PekValue *v);
bool WidgetGetSrc(Widget *w, const char **name);
bool WidgetSetSrc(Widget *w, const char *name);
bool WidgetGetHighlightSrc(Widget *w, const char **name);
bool WidgetSetHighlightSrc(Widget *w, const char *name);
TextStyle *WidgetGetStyle(Widget *w);
TextStyle *WidgetGetHighlightStyle(Widget *w);
/* Runs the object's script attribute through the frame's language, from a
** copy of the code (the script may release the page); false when absent. */
bool InvokeScriptAttribute(Widget *w, const char *name);
bool WidgetDefaultHandler(Widget *w, const Event *event);

/* ---- helpers for the widget types ---- */
uint32_t WidgetGetNavigateFlags(Widget *w);
/* 1 step up / next, 2 step down / previous, 3 consumed, 0 not navigation. */
int32_t WidgetNavigateKey(Widget *w, const Event *event);
/* "align" (left 0, center 1, right 2) | "valign" (top 0, center 4, bottom 8). */
uint32_t WidgetGetAlignFlags(Widget *w);
bool RectContains(const PekRect *a, const PekRect *b);
bool RectIntersect(const PekRect *a, const PekRect *b, PekRect *out);
/* The rectangle between 64-bit edges, each kept to what 32 bits hold:
** scripts may place a widget anywhere in the 32-bit range, and what is
** drawn around or beside it reaches beyond.  Inside the range the edges
** are kept exactly. */
PekRect RectFromEdges(int64_t left, int64_t top, int64_t right, int64_t bottom);
/* The widget's own rectangle. */
PekRect WidgetRect(const Widget *w);

/* ---- group and plain widgets ---- */
Widget *GroupCreate(Frame *frame, Widget *owner, const uint8_t *object);
bool GroupHandler(EventTarget *target, const Event *event);
Widget *PlainWidgetCreate(Frame *frame, Widget *owner, const uint8_t *object);
bool PlainWidgetHandler(EventTarget *target, const Event *event);

#endif
