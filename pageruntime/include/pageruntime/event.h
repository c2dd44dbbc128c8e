/*
** Events and event targets.
**
** An Event is delivered to the pushed-target list (most recently pushed
** first): first every observer of that id on every pushed target sees it,
** then the targets are tried in order, each through its handlers for the
** id and then its own handler function, until one reports it handled.
**
** Handlers run scripts, which may push, remove, clear or free targets and
** add handlers while a dispatch walks the lists.  Two rules keep every walk
** valid: a walk takes its next record before handling the current one, and
** records freed inside a runtime entry (PekEnter ... PekLeave, around every
** dispatch and tick, direct message, clear and free) are only released when the outermost entry returns.
** A walk skips records that were unlinked meanwhile.
**
** A target or handler being removed, cleared or released is told so by a
** call with a null event; every handler answers such a call without
** reading the event.
*/
#ifndef PAGERUNTIME_EVENT_H
#define PAGERUNTIME_EVENT_H

#include <cstddef>
#include <cstdint>

/* Controller events (class 8). */
enum {
  EVENT_DIRECTION = 0x80001,
  EVENT_SELECT = 0x80002,
  EVENT_BACKSPACE = 0x80003,
  EVENT_DELETE = 0x80004,
  EVENT_DIGIT = 0x80006,
  EVENT_SKEY = 0x80011
};
/* Direction bits of EVENT_DIRECTION's param0; diagonals are sums. */
enum { DIR_UP = 1, DIR_DOWN = 2, DIR_LEFT = 4, DIR_RIGHT = 8 };
/* Widget notifications (class 0x403), sent straight to one widget. */
enum {
  EVENT_FOCUS = 0x4030001,
  EVENT_DRAW_ALL = 0x4030002,
  EVENT_DRAW_CONTENT = 0x4030003,
  EVENT_UNLOAD = 0x4030004
};
/* Widget value messages (class 0x404). */
enum {
  EVENT_GET_VALUE = 0x4040001,
  EVENT_SET_VALUE = 0x4040002,
  EVENT_GET_MIN = 0x4040003,
  EVENT_SET_MIN = 0x4040004,
  EVENT_GET_MAX = 0x4040005,
  EVENT_SET_MAX = 0x4040006,
  EVENT_GET_STYLE = 0x4040007,
  EVENT_SET_STYLE = 0x4040008,
  EVENT_GET_HIGHLIGHT_STYLE = 0x4040009,
  EVENT_SET_HIGHLIGHT_STYLE = 0x404000a,
  EVENT_ADD_ELEMENT = 0x404000b,
  EVENT_CHANGED = 0x404000c,
  EVENT_RUN_ON_UP = 0x404000d,
  EVENT_RUN_ON_DOWN = 0x404000e,
  EVENT_RUN_ON_LEFT = 0x404000f,
  EVENT_RUN_ON_RIGHT = 0x4040010,
  EVENT_SCROLL = 0x4040011,
  EVENT_MOVE_SELECTION = 0x4040012,
  EVENT_GET_IMAGE = 0x4040013,
  EVENT_SET_IMAGE = 0x4040014,
  EVENT_GET_HIGHLIGHT_IMAGE = 0x4040015,
  EVENT_SET_HIGHLIGHT_IMAGE = 0x4040016
};

enum { EVENT_POSTED_SIZE = 28 };

/* param0 is pointer-sized: the value messages carry the address of what
** they read or fill.  Scripts see it as a signed 32-bit number. */
struct Event {
  uint32_t size;      /* 28 when posted; 0 in direct messages */
  uint32_t timeStamp; /* HostTimeMs when made; 0 in direct messages */
  uint32_t classId;   /* id >> 16 */
  uint32_t id;
  uint32_t keyCode;   /* 0 in every event the system makes */
  intptr_t param0;
  uint32_t param1;
};

struct EventTarget;
struct EventHandler;
typedef bool (*EventTargetFn)(EventTarget *target, const Event *event);
typedef bool (*EventHandlerFn)(EventHandler *handler, const Event *event);

/* EVENT_TARGET_RELEASING: EventTargetFree has begun on the target; it is
** not freed again nor offered further events. */
enum { EVENT_TARGET_PUSHED = 1, EVENT_TARGET_RELEASING = 2 };

struct EventTarget {
  EventTargetFn handler;   /* own handler; null event: removed or released */
  EventHandler *observers; /* see every matching event */
  EventHandler *handlers;  /* tried before the own handler */
  EventTarget *owner;      /* enclosing widget or frame, or null */
  EventTarget *nextPushed; /* pushed-list link; kept when removed */
  uintptr_t scriptLink;    /* for the script bindings; 0 otherwise */
  uint32_t flags;          /* EVENT_TARGET_* */
};

struct EventHandler {
  uint32_t eventId;
  EventHandlerFn function;  /* null event: released */
  EventHandler **backLink;  /* list head it is linked into; null unlinked */
  EventHandler *next;
};

/* ---- runtime entries ---- */
void PekEnter();
/* At the outermost level, releases the records freed meanwhile. */
void PekLeave();
/* PekFree now, or at the end of the outermost runtime entry. */
void PekDeferFree(void *block);

/* ---- dispatch ---- */
void PekPostEvent(uint32_t id, intptr_t param0, uint32_t param1);
bool PekDispatchEvent(const Event *event);
bool PekPushEventTarget(EventTarget *target);
bool PekRemoveEventTarget(EventTarget *target);
bool PekResetEventLists();
/* Most recently pushed first (tests and the bindings). */
EventTarget *PekPushedTargets();

/* ---- targets and handlers ---- */
EventTarget *EventTargetAlloc(EventTarget *owner, size_t size);
bool EventTargetForward(EventTarget *target, const Event *event);
void EventTargetFree(EventTarget *target);
void EventTargetClear(EventTarget *target);
EventHandler *EventHandlerAlloc(uint32_t eventId, EventHandlerFn function, size_t size);
bool EventTargetAddObserver(EventTarget *target, EventHandler *handler);
bool EventTargetAddHandler(EventTarget *target, EventHandler *handler);
bool EventTargetHandle(EventTarget *target, const Event *event);

#endif
