/*
** Timers: records in one queue ordered by due time (HostTimeMs, unsigned
** 32-bit milliseconds), fired by TimerFireDue once per runtime tick.  There
** are no threads and no operating-system timers.
**
** The callback is told why it runs: TIMER_FIRED, or TIMER_DONE when the
** timer is stopped or a one-shot timer has fired.
**
** Callbacks may start, restart, stop or destroy any timer, their own
** included: the queue never holds a timer twice, a timer the callback
** touched is left as the callback left it, a destroy of the firing timer
** takes effect when its callback returns, and one pass fires a timer at
** most once, so a repeating timer of interval 0 fires once per tick.
*/
#ifndef PAGERUNTIME_TIMER_H
#define PAGERUNTIME_TIMER_H

#include <cstddef>
#include <cstdint>

enum { TIMER_FIRED = 1, TIMER_DONE = 2 };

/* Flag bits: the first two are the record's public state. */
enum {
  TIMER_QUEUED = 1,    /* in the queue, or firing and not yet put back */
  TIMER_REPEAT = 2,
  TIMER_FIRING = 4,    /* its callback runs inside the firing pass */
  TIMER_TOUCHED = 8,   /* started, restarted or stopped by that callback */
  TIMER_DESTROYED = 16 /* destroyed by that callback; freed after it */
};

struct Timer;
typedef void (*TimerCallback)(Timer *timer, int32_t reason);

struct Timer {
  uint32_t flags;
  uint32_t interval; /* milliseconds */
  uint32_t due;      /* HostTimeMs at which it fires */
  TimerCallback callback;
  Timer *next;   /* queue link */
  void *owner;   /* for the timer's user */
  uint32_t pass; /* the firing pass that last fired it */
};

/* A zeroed record of size bytes (at least sizeof(Timer)) with the callback
** set, not queued; null when memory is short. */
Timer *TimerCreate(TimerCallback callback, size_t size);
void TimerDestroy(Timer *timer);
void TimerStart(Timer *timer, uint32_t interval, bool repeat);
void TimerStop(Timer *timer);
void TimerRestart(Timer *timer, uint32_t interval);
/* due - HostTimeMs in unsigned 32 bits (wraps once the due time passed). */
uint32_t TimerRemaining(Timer *timer);
/* Does nothing when called from inside a pass (a callback ticking again). */
void TimerFireDue();

/* The queue's head (tests) and the time to the next due timer: false when
** the queue is empty. */
Timer *TimerQueueHead();
bool TimerNextDue(uint32_t *ms);

#endif
