/*
** Event delivery, event targets and their handler lists.
**
** Invariants:
** - pekPushed links exactly the targets with EVENT_TARGET_PUSHED set; a
**   target taken off keeps its nextPushed link, which a walk standing on it
**   may still follow (everything it leads to is alive until the outermost
**   runtime entry returns).
** - A handler is on a list exactly when its backLink is set.
** - Blocks given to PekDeferFree inside a runtime entry are released when
**   the outermost entry returns, never earlier.
*/
#include "pageruntime/event.h"

#include <cstring>

#include "pageruntime/pekalloc.h"
#include "winhost/hostfile.h"

static EventTarget *pekPushed = nullptr;
static int32_t pekEntryDepth = 0;
static void **pekDeferred = nullptr;
static size_t pekDeferredCount = 0, pekDeferredCap = 0;

/* ---- runtime entries and deferred release ---- */

void PekEnter() { pekEntryDepth++; }

void PekLeave() {
  if (pekEntryDepth > 0 && --pekEntryDepth > 0) return;
  /* Releasing may not run handlers, so nothing is added meanwhile. */
  for (size_t i = 0; i < pekDeferredCount; i++) PekFree(pekDeferred[i]);
  pekDeferredCount = 0;
}

void PekDeferFree(void *block) {
  if (!block) return;
  if (pekEntryDepth == 0) {
    PekFree(block);
    return;
  }
  if (pekDeferredCount == pekDeferredCap) {
    size_t cap = pekDeferredCap ? pekDeferredCap * 2 : 16;
    void **grown = (void **)PekAlloc(cap * sizeof(void *));
    /* Without memory the block is kept for good: a leak is better than a
    ** walk reading freed memory. */
    if (!grown) return;
    if (pekDeferredCount) std::memcpy(grown, pekDeferred, pekDeferredCount * sizeof(void *));
    PekFree(pekDeferred);
    pekDeferred = grown;
    pekDeferredCap = cap;
  }
  pekDeferred[pekDeferredCount++] = block;
}

/* ---- the pushed list ---- */

bool PekPushEventTarget(EventTarget *t) {
  if (!t || (t->flags & EVENT_TARGET_PUSHED)) return false;
  t->flags |= EVENT_TARGET_PUSHED;
  t->nextPushed = pekPushed;
  pekPushed = t;
  return true;
}

bool PekRemoveEventTarget(EventTarget *t) {
  if (!t || !(t->flags & EVENT_TARGET_PUSHED)) return false;
  for (EventTarget **link = &pekPushed; *link; link = &(*link)->nextPushed)
    if (*link == t) {
      *link = t->nextPushed;
      break;
    }
  t->flags &= ~(uint32_t)EVENT_TARGET_PUSHED;
  if (t->handler) t->handler(t, nullptr);
  return true;
}

bool PekResetEventLists() {
  for (EventTarget *t = pekPushed; t; t = t->nextPushed) t->flags &= ~(uint32_t)EVENT_TARGET_PUSHED;
  pekPushed = nullptr;
  return true;
}

EventTarget *PekPushedTargets() { return pekPushed; }

/* ---- dispatch ---- */

static void PekCallObservers(EventTarget *t, const Event *e) {
  EventHandler *h = t->observers, *next;
  for (; h; h = next) {
    next = h->next;
    if (h->backLink && h->eventId == e->id && h->function) h->function(h, e);
  }
}

bool PekDispatchEvent(const Event *e) {
  if (!e) return false;
  PekEnter();
  EventTarget *t, *next;
  for (t = pekPushed; t; t = next) {
    next = t->nextPushed;
    if (t->flags & EVENT_TARGET_PUSHED) PekCallObservers(t, e);
  }
  bool handled = false;
  for (t = pekPushed; t && !handled; t = next) {
    next = t->nextPushed;
    if (t->flags & EVENT_TARGET_PUSHED) handled = EventTargetHandle(t, e);
  }
  PekLeave();
  return handled;
}

void PekPostEvent(uint32_t id, intptr_t param0, uint32_t param1) {
  Event e = {EVENT_POSTED_SIZE, HostTimeMs(), id >> 16, id, 0, param0, param1};
  PekDispatchEvent(&e);
}

/* ---- targets and handlers ---- */

EventTarget *EventTargetAlloc(EventTarget *owner, size_t size) {
  if (size < sizeof(EventTarget)) size = sizeof(EventTarget);
  EventTarget *t = (EventTarget *)PekAllocZero(size);
  if (!t) return nullptr;
  t->owner = owner;
  t->handler = EventTargetForward;
  return t;
}

bool EventTargetForward(EventTarget *t, const Event *e) {
  /* A null event tells this target it is removed: it is not the owner's. */
  if (!e || !t || !t->owner || !t->owner->handler) return false;
  return t->owner->handler(t->owner, e);
}

/* Unlinks every handler of the list, tells it with a null event and
** releases it. */
static void EventHandlerListClear(EventHandler **head) {
  EventHandler *h;
  while ((h = *head) != nullptr) {
    *head = h->next;
    h->backLink = nullptr;
    if (h->function) h->function(h, nullptr);
    PekDeferFree(h);
  }
}

/* A runtime entry of its own: a release callback that frees t (or a
** handler being cleared) leaves it readable until this returns. */
void EventTargetClear(EventTarget *t) {
  if (!t) return;
  PekEnter();
  PekRemoveEventTarget(t);
  EventHandlerListClear(&t->observers);
  EventHandlerListClear(&t->handlers);
  PekLeave();
}

/* EVENT_TARGET_RELEASING makes a second free (from the target's own
** removal notice, or a release callback) a no-op, so the block is
** handed to PekDeferFree once. */
void EventTargetFree(EventTarget *t) {
  if (!t || (t->flags & EVENT_TARGET_RELEASING)) return;
  PekEnter();
  t->flags |= EVENT_TARGET_RELEASING;
  EventTargetClear(t);
  PekDeferFree(t);
  PekLeave();
}

EventHandler *EventHandlerAlloc(uint32_t eventId, EventHandlerFn function, size_t size) {
  if (size < sizeof(EventHandler)) size = sizeof(EventHandler);
  EventHandler *h = (EventHandler *)PekAllocZero(size);
  if (!h) return nullptr;
  h->eventId = eventId;
  h->function = function;
  return h;
}

static void EventHandlerLink(EventHandler **head, EventHandler *h) {
  h->next = *head;
  h->backLink = head;
  *head = h;
}

bool EventTargetAddObserver(EventTarget *t, EventHandler *h) {
  if (!t || !h || h->backLink) return false;
  EventHandlerLink(&t->observers, h);
  return true;
}

bool EventTargetAddHandler(EventTarget *t, EventHandler *h) {
  if (!t || !h || h->backLink) return false;
  for (EventHandler *o = t->handlers; o; o = o->next)
    if (o->eventId == h->eventId) return false;
  EventHandlerLink(&t->handlers, h);
  return true;
}

/* A runtime entry of its own: direct messages come from outside any
** dispatch or tick, and a handler may free t.  A target released by one
** of its handlers is not offered the event. */
bool EventTargetHandle(EventTarget *t, const Event *e) {
  if (!t || !e) return false;
  PekEnter();
  bool handled = false;
  EventHandler *h = t->handlers, *next;
  for (; h && !handled; h = next) {
    next = h->next;
    if (h->backLink && h->eventId == e->id && h->function) handled = h->function(h, e);
  }
  if (!handled && t->handler && !(t->flags & EVENT_TARGET_RELEASING)) handled = t->handler(t, e);
  PekLeave();
  return handled;
}
