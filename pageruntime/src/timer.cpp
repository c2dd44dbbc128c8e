/*
** The timer queue: singly linked, due times ascending; among equal due
** times the timer inserted first stays first.
**
** While a timer's callback runs inside TimerFireDue the timer is out of the
** queue with TIMER_QUEUED still set and TIMER_FIRING on.  What the callback
** does to its own timer is recorded in TIMER_TOUCHED and TIMER_DESTROYED,
** and the pass honours it afterwards instead of re-inserting or telling
** "done" blindly: so a timer is never in the queue twice and a destroyed
** record is never used.  Each pass has a number; a timer already fired in
** the current pass is passed over, so every pass ends.  Passes do not
** nest: TimerFireDue called from a callback returns at once.
*/
#include "pageruntime/timer.h"

#include "pageruntime/pekalloc.h"
#include "winhost/hostfile.h"

static Timer *timerQueue = nullptr;
static uint32_t timerPass = 0;
/* True while a pass runs: a callback that ticks again must not start a
** second pass over the timer the outer one is firing. */
static bool timerFiring = false;

static void TimerInsert(Timer *t) {
  Timer **link = &timerQueue;
  while (*link && (*link)->due <= t->due) link = &(*link)->next;
  t->next = *link;
  *link = t;
  t->flags |= TIMER_QUEUED;
}

static void TimerRemove(Timer *t) {
  for (Timer **link = &timerQueue; *link; link = &(*link)->next)
    if (*link == t) {
      *link = t->next;
      break;
    }
  t->next = nullptr;
  t->flags &= ~(uint32_t)TIMER_QUEUED;
}

static void TimerNoteTouched(Timer *t) {
  if (t->flags & TIMER_FIRING) t->flags |= TIMER_TOUCHED;
}

Timer *TimerCreate(TimerCallback callback, size_t size) {
  if (size < sizeof(Timer)) size = sizeof(Timer);
  Timer *t = (Timer *)PekAllocZero(size);
  if (t) t->callback = callback;
  return t;
}

void TimerDestroy(Timer *t) {
  if (!t || (t->flags & TIMER_DESTROYED)) return;
  if (t->flags & TIMER_QUEUED) TimerStop(t);
  if (t->flags & TIMER_FIRING) {
    /* Its own callback destroys it: the pass frees it once that returns. */
    t->flags |= TIMER_DESTROYED | TIMER_TOUCHED;
    return;
  }
  PekFree(t);
}

void TimerStart(Timer *t, uint32_t interval, bool repeat) {
  if (!t) return;
  TimerNoteTouched(t);
  if (t->flags & TIMER_QUEUED) TimerRemove(t);
  t->interval = interval;
  if (repeat)
    t->flags |= TIMER_REPEAT;
  else
    t->flags &= ~(uint32_t)TIMER_REPEAT;
  t->due = HostTimeMs() + interval;
  TimerInsert(t);
}

void TimerStop(Timer *t) {
  if (!t) return;
  TimerNoteTouched(t);
  TimerRemove(t);
  if (t->callback) t->callback(t, TIMER_DONE);
}

void TimerRestart(Timer *t, uint32_t interval) {
  if (!t) return;
  TimerNoteTouched(t);
  TimerRemove(t);
  t->interval = interval;
  t->due = HostTimeMs() + interval;
  TimerInsert(t);
}

uint32_t TimerRemaining(Timer *t) { return t->due - HostTimeMs(); }

/* The first queued timer that is due and has not fired in this pass. */
static Timer *TimerNextToFire(uint32_t now) {
  for (Timer *t = timerQueue; t && now >= t->due; t = t->next)
    if (t->pass != timerPass) return t;
  return nullptr;
}

void TimerFireDue() {
  if (!timerQueue || timerFiring) return;
  timerFiring = true;
  uint32_t now = HostTimeMs();
  if (++timerPass == 0) timerPass = 1;
  Timer *t;
  while ((t = TimerNextToFire(now)) != nullptr) {
    for (Timer **link = &timerQueue; *link; link = &(*link)->next)
      if (*link == t) {
        *link = t->next;
        break;
      }
    t->next = nullptr;
    t->pass = timerPass;
    t->flags = (t->flags | TIMER_FIRING) & ~(uint32_t)TIMER_TOUCHED;
    if (t->callback) t->callback(t, TIMER_FIRED);
    if (!(t->flags & TIMER_TOUCHED)) {
      if (t->flags & TIMER_REPEAT) {
        t->due = now + t->interval;
        TimerInsert(t);
      } else if (t->callback) {
        t->callback(t, TIMER_DONE);
      }
    }
    t->flags &= ~(uint32_t)(TIMER_FIRING | TIMER_TOUCHED);
    if (t->flags & TIMER_DESTROYED) PekFree(t);
  }
  timerFiring = false;
}

Timer *TimerQueueHead() { return timerQueue; }

bool TimerNextDue(uint32_t *ms) {
  if (!timerQueue) return false;
  uint32_t now = HostTimeMs(), due = timerQueue->due;
  if (ms) *ms = (int32_t)(due - now) > 0 ? due - now : 0;
  return true;
}
