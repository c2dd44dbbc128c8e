/*
** The widget base: type registry, creation with the common attributes,
** destruction, attribute access and the fallback handler.
**
** Invariants:
** - A widget is in the redraw queue exactly when WIDGET_QUEUED is set;
**   WidgetDestroy takes it out, so the queue never names a dead widget.
** - A dead widget is off every list (queue, pushed list, master's slaves)
**   and its timer is gone; only its memory lingers until the outermost
**   runtime entry returns.
*/
#include "pageruntime/widget.h"

#include <cstdint>
#include <cstring>

#include "pageruntime/frame.h"
#include "pageruntime/pekalloc.h"
#include "pageruntime/scripthost.h"
#include "pageruntime/timer.h"
#include "pageruntime/widgettypes.h"
#include "winhost/log.h"

// The registered types as a singly linked list with the newest at the head. Each entry shares one
// allocation with its name.
static WidgetType *widgetTypes = nullptr;

/* Removes w from the redraw queue (widgetredraw.cpp). */
void WidgetUnqueue(Widget *w);
/* The show step (widgetlook.cpp). */
void WidgetShowStep(Widget *w);

/* ---- registry ---- */

bool WidgetTypeRegister(const char *name, WidgetCreateFn create) {
  size_t n = std::strlen(name) + 1;
  WidgetType *t = (WidgetType *)PekAlloc(sizeof(WidgetType) + n);
  if (!t) return false;
  // The name is stored just past the struct in the same block, so the single PekFree in
  // WidgetTypesReset releases both.
  t->name = (char *)(t + 1);
  std::memcpy(t->name, name, n);
  t->create = create;
  // Pushed on the head, so a later registration under the same name hides an earlier one from
  // WidgetTypeFind.
  t->next = widgetTypes;
  widgetTypes = t;
  return true;
}

WidgetCreateFn WidgetTypeFind(const char *name) {
  for (WidgetType *t = widgetTypes; t; t = t->next)
    if (std::strcmp(t->name, name) == 0) return t->create;
  return nullptr;
}

void WidgetTypesReset() {
  while (widgetTypes) {
    WidgetType *next = widgetTypes->next;
    PekFree(widgetTypes);
    widgetTypes = next;
  }
}

/* The built-in types in registration order; the most recent is found
** first. */
static const struct {
  const char *name;
  WidgetCreateFn create;
} builtinTypes[] = {
    {"frame", FrameCreate},
    {"image", ImageWidgetCreate},
    {"number", NumberCreate},
    {"select", SelectCreate},
    {"slider", SliderCreate},
    {"text", TextWidgetCreate},
    {"textContainer", TextContainerCreate},
    {"group", GroupCreate},
};

bool WidgetTypesInit() {
  // Resetting first means a second call does not duplicate entries. If a registration fails, the
  // types registered before it stay in the list.
  WidgetTypesReset();
  for (const auto &t : builtinTypes)
    if (!WidgetTypeRegister(t.name, t.create)) return false;
  return true;
}

/* ---- creation ---- */

/* A group may list itself, an ancestor or one child many times over: the
** depth and the count bound the tree that a page can make. */
Widget *WidgetCreate(Frame *frame, Widget *owner, const uint8_t *object) {
  int32_t depth = 0;
  // Counts owner links up to the frame's own widget. An owner that is null or is the frame's
  // widget gives depth 0, and creation fails once the chain reaches WIDGET_MAX_DEPTH.
  for (Widget *o = owner; o && o != &frame->widget; o = o->parent)
    if (++depth >= WIDGET_MAX_DEPTH) {
      LogPrintf("Widgets nested too deeply: more than %d levels\n", (int)WIDGET_MAX_DEPTH);
      return nullptr;
    }
  if (frame->widgetCount >= WIDGET_MAX_PER_PAGE) {
    LogPrintf("Too many widgets in page: more than %d\n", (int)WIDGET_MAX_PER_PAGE);
    return nullptr;
  }
  // Counted before the type's create runs, so the page's allowance is used up even when that
  // create fails.
  frame->widgetCount++;
  const char *type = nullptr;
  WidgetCreateFn create = nullptr;
  if (PageGetString(&frame->page, object, "type", &type)) create = WidgetTypeFind(type);
  // A missing "type" attribute, or a name absent from the registry, falls back to the plain
  // widget.
  if (!create) create = PlainWidgetCreate;
  return create(frame, owner, object);
}

bool WidgetTargetForward(EventTarget *t, const Event *e) { return EventTargetForward(t, e); }

Widget *WidgetAlloc(Widget *owner, const PekRect *r, size_t size) {
  // Raised to at least the base struct, so the common fields always fit. Subtypes pass the size of
  // their larger struct.
  if (size < sizeof(Widget)) size = sizeof(Widget);
  Widget *w = (Widget *)EventTargetAlloc(owner ? &owner->target : nullptr, size);
  if (!w) return nullptr;
  w->target.handler = WidgetTargetForward;
  w->x = r->x;
  w->y = r->y;
  w->width = r->w;
  w->height = r->h;
  // Page bounds are taken relative to the owner, so the owner's absolute position is added. A
  // widget without an owner keeps the bounds as given.
  if (owner) {
    w->x += owner->x;
    w->y += owner->y;
  }
  return w;
}

static void WidgetReadHidden(Widget *w) {
  const char *h = WidgetGetString(w, "hidden");
  if (!h) return;
  // Both "yes" and "true" hide content and background, the same as "both". Any unlisted value
  // leaves both shown.
  if (!std::strcmp(h, "yes") || !std::strcmp(h, "true") || !std::strcmp(h, "both"))
    w->flags |= WIDGET_HIDDEN | WIDGET_BG_HIDDEN;
  else if (!std::strcmp(h, "content"))
    w->flags |= WIDGET_HIDDEN;
  else if (!std::strcmp(h, "background"))
    w->flags |= WIDGET_BG_HIDDEN;
}

static void WidgetJoinMaster(Widget *w) {
  const char *m = WidgetGetString(w, "master");
  if (!m) return;
  Widget *master = FrameFindWidget(w->frame, m);
  if (!master) {
    // An unknown master name is logged only when FrameFirstReport allows it, and w then stays
    // without a master.
    if (FrameFirstReport(w->frame, m)) LogPrintf("Widget '%s' not found\n", m);
    return;
  }
  // Pushes w onto the head of the master's doubly linked slave list. The former head gets w as its
  // prevSlave.
  w->master = master;
  w->nextSlave = master->slaves;
  if (master->slaves) master->slaves->prevSlave = w;
  master->slaves = w;
}

Widget *WidgetCreateCommon(Frame *frame, Widget *owner, const uint8_t *object, size_t size) {
  PageObjectBox box;
  // Fails before any allocation when the object has no bounds.
  if (!PageObjectBounds(&frame->page, object, &box)) return nullptr;
  PekRect r = {box.x, box.y, box.w, box.h};
  Widget *w = WidgetAlloc(owner, &r, size);
  if (!w) return nullptr;
  w->frame = frame;
  w->parent = owner;
  w->object = object;
  w->name = WidgetGetString(w, "name");
  if (WidgetGetColor(w, "bgColor", &w->bgColor)) w->flags |= WIDGET_HAS_BGCOLOR;
  w->background = WidgetGetString(w, "background");
  bool b = false;
  if (WidgetGetBoolean(w, "tileBackground", &b) && b) w->flags |= WIDGET_TILE;
  b = false;
  if (WidgetGetBoolean(w, "highlightFrame", &b) && b) {
    w->flags |= WIDGET_HIGHLIGHT_FRAME;
    WidgetGetColor(w, "frameColor", &w->frameColor);
    // A missing frameWidth defaults to 4. Any value read is then held within 0 to
    // WIDGET_MAX_FRAME_WIDTH.
    if (!WidgetGetInteger(w, "frameWidth", &w->frameWidth)) w->frameWidth = 4;
    /* Bounded so that the framed rectangle stays far inside 32 bits. */
    if (w->frameWidth < 0) w->frameWidth = 0;
    if (w->frameWidth > WIDGET_MAX_FRAME_WIDTH) w->frameWidth = WIDGET_MAX_FRAME_WIDTH;
  }
  int32_t ms;
  if (WidgetGetInteger(w, "timeout", &ms)) {
    w->timeout = TimerCreate(WidgetTimeoutFired, sizeof(Timer));
    // If no timer can be made, the half-built widget is freed and the whole creation fails.
    if (!w->timeout) {
      EventTargetFree(&w->target);
      return nullptr;
    }
    w->timeout->owner = w;
    w->timeout->interval = (uint32_t)ms;
  }
  WidgetReadHidden(w);
  // The master is looked up by name within w's own frame.
  if (w->frame) WidgetJoinMaster(w);
  /* A widget hidden from the start shows what WidgetHide leaves: its own
  ** background when it has one that is not hidden, which is drawn now;
  ** otherwise its parent's, which the parent's own drawing shows, so
  ** widgets drawn before it beneath it are not erased.  Its timeout waits
  ** for a show. */
  if (!(w->flags & WIDGET_HIDDEN))
    WidgetShowStep(w);
  else if (!(w->flags & WIDGET_BG_HIDDEN) && ((w->flags & WIDGET_HAS_BGCOLOR) || w->background))
    WidgetInvalidate(w, WIDGET_REDRAW_FULL);
  return w;
}

bool WidgetCreateChildren(Widget *owner, const uint8_t *table) {
  Frame *frame = owner->frame;
  // Stops at the first child that is missing or cannot be created. Children already made stay
  // appended to the frame, and false tells the caller to give up, as GroupCreate does.
  uint32_t n = PageTableCount(table);
  for (uint32_t i = 0; i < n; i++) {
    const uint8_t *o = PageTableObject(&frame->page, table, i);
    Widget *child = o ? WidgetCreate(frame, owner, o) : nullptr;
    if (!child) return false;
    FrameAppendWidget(frame, child);
  }
  return true;
}

/* A slave knows its master and its neighbours in the master's list, so
** leaving it takes no walk: releasing a page of one master and thousands
** of slaves stays linear in its widgets. */
static void WidgetLeaveMaster(Widget *w) {
  if (!w->master) return;
  // A null prevSlave means w heads the list, so the master's own slaves pointer moves on instead.
  if (w->prevSlave)
    w->prevSlave->nextSlave = w->nextSlave;
  else
    w->master->slaves = w->nextSlave;
  if (w->nextSlave) w->nextSlave->prevSlave = w->prevSlave;
  w->master = w->nextSlave = w->prevSlave = nullptr;
}

void WidgetDestroy(Widget *w) {
  // Setting the dead flag before anything else makes a repeated call return at once. Calls reached
  // during the teardown below also see w as dead.
  if (!w || WidgetIsDead(w)) return;
  w->state |= WIDGET_DEAD;
  /* Script objects naming it turn inactive. */
  ScriptForgetRecord(w);
  if (w->timeout) {
    TimerDestroy(w->timeout);
    w->timeout = nullptr;
  }
  // Leaving the queue here keeps WidgetRedrawQueued from ever reaching the widget after its memory
  // is released.
  WidgetUnqueue(w);
  WidgetLeaveMaster(w);
  /* Its slaves follow no master any more. */
  for (Widget *s = w->slaves, *next; s; s = next) {
    // nextSlave is read before the links are cleared, because the loop could not follow them
    // afterwards.
    next = s->nextSlave;
    s->master = s->nextSlave = s->prevSlave = nullptr;
  }
  w->slaves = nullptr;
  // Only a copy owned by w is freed. A name pointing into the page is simply dropped.
  if (w->flags & WIDGET_BG_OWNED) PekDeferFree((void *)w->background);
  w->background = nullptr;
  w->flags &= ~WIDGET_BG_OWNED;
  if (WidgetIsFrame(w)) ScriptFrameForget((Frame *)w);
  EventTargetFree(&w->target);
}

/* ---- attributes ---- */

static const Page *WidgetPage(Widget *w) { return w->frame ? &w->frame->page : nullptr; }

const char *WidgetGetString(Widget *w, const char *name) {
  const char *s = nullptr;
  // Attributes are read from the frame's page through w->object, so every getter fails when w has
  // no frame.
  const Page *p = WidgetPage(w);
  if (!p || !PageGetString(p, w->object, name, &s)) return nullptr;
  return s;
}

bool WidgetGetInteger(Widget *w, const char *name, int32_t *out) {
  const Page *p = WidgetPage(w);
  return p && PageGetInteger(p, w->object, name, out);
}

bool WidgetGetBoolean(Widget *w, const char *name, bool *out) {
  const Page *p = WidgetPage(w);
  return p && PageGetBoolean(p, w->object, name, out);
}

bool WidgetGetColor(Widget *w, const char *name, uint32_t *out) {
  const Page *p = WidgetPage(w);
  return p && PageGetColor(p, w->object, name, out);
}

/* ---- messages and scripts ---- */

bool WidgetSendMessage(Widget *w, uint32_t id, intptr_t param) {
  // The event carries id >> 16 and the full id in its third and fourth fields, and param in its
  // sixth; the remaining fields are zero.
  Event e = {0, 0, id >> 16, id, 0, param, 0};
  return EventTargetHandle(&w->target, &e);
}

// Each accessor returns whatever w's handler answers, so false means no handler along the way took
// that message.
bool WidgetGetValue(Widget *w, PekValue *v) { return WidgetSendMessage(w, EVENT_GET_VALUE, (intptr_t)v); }
bool WidgetSetValue(Widget *w, PekValue *v) { return WidgetSendMessage(w, EVENT_SET_VALUE, (intptr_t)v); }
bool WidgetGetMinValue(Widget *w, int32_t *v) { return WidgetSendMessage(w, EVENT_GET_MIN, (intptr_t)v); }
bool WidgetSetMinValue(Widget *w, int32_t v) { return WidgetSendMessage(w, EVENT_SET_MIN, (intptr_t)v); }
bool WidgetGetMaxValue(Widget *w, int32_t *v) { return WidgetSendMessage(w, EVENT_GET_MAX, (intptr_t)v); }
bool WidgetSetMaxValue(Widget *w, int32_t v) { return WidgetSendMessage(w, EVENT_SET_MAX, (intptr_t)v); }
bool WidgetSetStyle(Widget *w, TextStyle *s) { return WidgetSendMessage(w, EVENT_SET_STYLE, (intptr_t)s); }
bool WidgetSetHighlightStyle(Widget *w, TextStyle *s) {
  return WidgetSendMessage(w, EVENT_SET_HIGHLIGHT_STYLE, (intptr_t)s);
}
bool WidgetAddElement(Widget *w, PekValue *v) { return WidgetSendMessage(w, EVENT_ADD_ELEMENT, (intptr_t)v); }
bool WidgetGetSrc(Widget *w, const char **n) { return WidgetSendMessage(w, EVENT_GET_IMAGE, (intptr_t)n); }
bool WidgetSetSrc(Widget *w, const char *n) { return WidgetSendMessage(w, EVENT_SET_IMAGE, (intptr_t)n); }
bool WidgetGetHighlightSrc(Widget *w, const char **n) {
  return WidgetSendMessage(w, EVENT_GET_HIGHLIGHT_IMAGE, (intptr_t)n);
}
bool WidgetSetHighlightSrc(Widget *w, const char *n) {
  return WidgetSendMessage(w, EVENT_SET_HIGHLIGHT_IMAGE, (intptr_t)n);
}

TextStyle *WidgetGetStyle(Widget *w) {
  TextStyle *s = nullptr;
  // s stays null unless the handler fills it in, and a refused message also gives null.
  return WidgetSendMessage(w, EVENT_GET_STYLE, (intptr_t)&s) ? s : nullptr;
}

TextStyle *WidgetGetHighlightStyle(Widget *w) {
  TextStyle *s = nullptr;
  return WidgetSendMessage(w, EVENT_GET_HIGHLIGHT_STYLE, (intptr_t)&s) ? s : nullptr;
}

bool PekRunScriptCode(Frame *frame, const uint8_t *script) {
  const uint8_t *code;
  uint32_t length;
  PageScriptCode(script, &code, &length);
  /* The script may release the page holding the code. */
  uint8_t *copy = (uint8_t *)PekAlloc(length ? length : 1);
  if (!copy) return false;
  if (length) std::memcpy(copy, code, length);
  PekEnter();
  frame->language->runCode(frame, copy, length);
  PekLeave();
  // The copy is freed only after PekLeave, when the script can no longer be reading it.
  PekFree(copy);
  return true;
}

bool InvokeScriptAttribute(Widget *w, const char *name) {
  const uint8_t *script;
  Frame *f = w->frame;
  // Returns false when w is dead, has no frame or language, or lacks that script attribute. The
  // caller's fallback then runs.
  if (WidgetIsDead(w) || !f || !f->language || !PageGetScript(&f->page, w->object, name, &script)) return false;
  return PekRunScriptCode(f, script);
}

bool WidgetDefaultHandler(Widget *w, const Event *e) {
  // Indexed by e->id - EVENT_CHANGED, which relies on the five ids being consecutive in this
  // order. For example, EVENT_RUN_ON_RIGHT picks index 4, onRight.
  static const char *const scripts[] = {"onChange", "onUp", "onDown", "onLeft", "onRight"};
  if (!e) return true;
  switch (e->id) {
    case EVENT_FOCUS:
      WidgetSetFocusHighlight(w, e->param0 != 0);
      return true;
    case EVENT_UNLOAD:
      return true;
    case EVENT_CHANGED:
    case EVENT_RUN_ON_UP:
    case EVENT_RUN_ON_DOWN:
    case EVENT_RUN_ON_LEFT:
    case EVENT_RUN_ON_RIGHT:
      // A script that cannot run falls through to the forwarding below.
      if (InvokeScriptAttribute(w, scripts[e->id - EVENT_CHANGED])) return true;
      break;
    default:
      break;
  }
  // A script may have destroyed w, and a dead widget forwards nothing.
  if (WidgetIsDead(w)) return false;
  // Unanswered events bubble up to the parent widget. The frame's own widget is skipped and is
  // reached through FrameHandleKey instead.
  if (w->parent && w->parent != &w->frame->widget) return EventTargetHandle(&w->parent->target, e);
  if (w->frame) return FrameHandleKey(w->frame, e);
  return false;
}

/* ---- helpers ---- */

uint32_t WidgetGetNavigateFlags(Widget *w) {
  uint32_t f = 0;
  const char *n = WidgetGetString(w, "navigate");
  if (n) {
    // An absent or unrecognised navigate value leaves both navigation bits clear.
    if (!std::strcmp(n, "leftRight")) f = WIDGET_NAV_LEFTRIGHT;
    else if (!std::strcmp(n, "upDown")) f = WIDGET_NAV_UPDOWN;
    else if (!std::strcmp(n, "both")) f = WIDGET_NAV_LEFTRIGHT | WIDGET_NAV_UPDOWN;
  }
  bool b = false;
  if (WidgetGetBoolean(w, "immediate", &b) && b) f |= WIDGET_IMMEDIATE;
  return f;
}

int32_t WidgetNavigateKey(Widget *w, const Event *e) {
  /* Columns: upDown, leftRight, both. */
  static const struct {
    intptr_t dir;
    int8_t step[3];
  } table[] = {
      {1, {1, 0, 2}}, {2, {2, 0, 1}}, {4, {0, 2, 1}}, {8, {0, 1, 2}},
      {5, {1, 2, 2}}, {6, {2, 2, 3}}, {9, {1, 1, 3}}, {10, {2, 1, 1}},
  };
  uint32_t nav = w->flags & (WIDGET_NAV_LEFTRIGHT | WIDGET_NAV_UPDOWN);
  // Zero means the event does not step this widget: either it has no navigation or the event is
  // not a direction.
  if (!nav || e->id != EVENT_DIRECTION) return 0;
  // The column comes from the navigate flags. For example, with navigate "both" and param0 5, the
  // row {5, {1, 2, 2}} gives 2. A direction not listed gives 0.
  int col = nav == WIDGET_NAV_UPDOWN ? 0 : nav == WIDGET_NAV_LEFTRIGHT ? 1 : 2;
  for (const auto &row : table)
    if (row.dir == e->param0) return row.step[col];
  return 0;
}

uint32_t WidgetGetAlignFlags(Widget *w) {
  uint32_t f = 0;
  const char *a = WidgetGetString(w, "align");
  // Horizontal and vertical choices use separate bits, so they combine: center with bottom gives 1
  // | 8, which is 9.
  if (a && !std::strcmp(a, "center")) f |= 1;
  else if (a && !std::strcmp(a, "right")) f |= 2;
  a = WidgetGetString(w, "valign");
  if (a && !std::strcmp(a, "center")) f |= 4;
  else if (a && !std::strcmp(a, "bottom")) f |= 8;
  return f;
}

bool RectContains(const PekRect *a, const PekRect *b) {
  // Far edges are summed in 64 bits so that an x + w near INT32_MAX cannot wrap.
  return a->x <= b->x && a->y <= b->y && (int64_t)a->x + a->w >= (int64_t)b->x + b->w &&
         (int64_t)a->y + a->h >= (int64_t)b->y + b->h;
}

bool RectIntersect(const PekRect *a, const PekRect *b, PekRect *out) {
  int64_t x0 = a->x > b->x ? a->x : b->x, y0 = a->y > b->y ? a->y : b->y;
  int64_t ax1 = (int64_t)a->x + a->w, bx1 = (int64_t)b->x + b->w;
  int64_t ay1 = (int64_t)a->y + a->h, by1 = (int64_t)b->y + b->h;
  int64_t x1 = ax1 < bx1 ? ax1 : bx1, y1 = ay1 < by1 ? ay1 : by1;
  out->x = (int32_t)x0;
  out->y = (int32_t)y0;
  out->w = (int32_t)(x1 - x0);
  out->h = (int32_t)(y1 - y0);
  // out is written even when there is no overlap. For a = (0,0,10,10) and b = (5,5,10,10) it is
  // (5,5,5,5) and true. With b at x 20 the width is -10 and the result is false.
  return x1 - x0 >= 1 && y1 - y0 >= 1;
}

PekRect RectFromEdges(int64_t left, int64_t top, int64_t right, int64_t bottom) {
  auto clamp = [](int64_t v) { return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v; };
  left = clamp(left);
  top = clamp(top);
  // Width and height are taken from the clamped left and top and clamped again. For example, left
  // -10 and right INT32_MAX give a width held at INT32_MAX.
  return PekRect{(int32_t)left, (int32_t)top, (int32_t)clamp(clamp(right) - left), (int32_t)clamp(clamp(bottom) - top)};
}

PekRect WidgetRect(const Widget *w) { return PekRect{w->x, w->y, w->width, w->height}; }
