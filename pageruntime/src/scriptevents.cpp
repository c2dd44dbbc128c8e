/*
** The EventTarget, Event and Timer script classes.
**
** Script event handlers and script timers keep script function values in
** records outside the heap: both lists are scanned by the collection hook,
** so the functions (and a timer's object) live as long as their records.
** A script timer lasts until the program ends.
**
** A script-made target is released when its object dies while it is not
** pushed; a pushed one whose object died (scriptLink cleared) keeps
** working and is released when it is taken off the pushed list.
*/
#include <cstring>

#include "pageruntime/event.h"
#include "pageruntime/pekalloc.h"
#include "pageruntime/scripthost.h"
#include "pageruntime/timer.h"
#include "scriptlocal.h"
#include "winhost/log.h"

namespace {
// A script handler's record. The handler comes first so that the EventHandler pointer the runtime
// passes to ScriptEventHandlerCall can be cast back to the whole record. target lets
// ScriptEventTargetRelease find every handler of one target. next chains the record on
// scriptHandlers, which the collection hook scans to keep function alive.
struct ScriptEventHandler {
  EventHandler handler;
  EventTarget *target;
  VelaInterpreter *in;
  VelaValue function;
  ScriptEventHandler *next;
};

// A script timer's record. The Timer comes first so that ScriptTimerFired can cast the Timer it
// receives back to this record. object holds the script Timer object whose data points here. The
// collection hook keeps both object and function alive for as long as the record stays on
// scriptTimers.
struct ScriptTimer {
  Timer timer; /* owner: the interpreter */
  VelaValue object;
  VelaValue function;
  ScriptTimer *next;
};

// New records go at the head of each list. Handlers leave their list only through
// UnlinkScriptHandler. Timers are only ever added.
ScriptEventHandler *scriptHandlers = nullptr;
ScriptTimer *scriptTimers = nullptr;
}  // namespace


// Walks the list through pointers to the links, so removing the head and removing an inner record
// take the same step. A record that is not on the list is left alone. The record itself is not
// freed here.
static void UnlinkScriptHandler(ScriptEventHandler *h) {
  for (ScriptEventHandler **link = &scriptHandlers; *link; link = &(*link)->next)
    if (*link == h) {
      *link = h->next;
      return;
    }
}

// Counts by walking the whole list, so the cost grows with the number of handlers.
uint32_t ScriptHandlerCount() {
  uint32_t n = 0;
  for (ScriptEventHandler *h = scriptHandlers; h; h = h->next) n++;
  return n;
}

// Each stored function goes through VelaCopyInPlace, so the collection keeps it alive and the
// field is updated wherever the collection places it.
void ScriptEventGcScan(VelaInterpreter *in) {
  for (ScriptEventHandler *h = scriptHandlers; h; h = h->next) VelaCopyInPlace(in, &h->function);
}

// Both values are scanned. The object is what keeps the Timer script object alive together with
// its record.
void ScriptTimerGcScan(VelaInterpreter *in) {
  for (ScriptTimer *t = scriptTimers; t; t = t->next) {
    VelaCopyInPlace(in, &t->object);
    VelaCopyInPlace(in, &t->function);
  }
}

/* ---- Event ---- */

static const Event *EventOf(VelaValue obj) { return (const Event *)VelaCObjectData(obj); }

// The getters below read the Event that ScriptEventHandlerCall copied into the object's data.
// Wider fields are cut to 32 bits.
static VelaValue EvTimeStamp(VelaInterpreter *in, VelaValue o) {
  return VelaMakeInteger(in, (int32_t)EventOf(o)->timeStamp);
}
static VelaValue EvId(VelaInterpreter *in, VelaValue o) { return VelaMakeInteger(in, (int32_t)EventOf(o)->id); }
// The class is the id's high 16 bits and the event id its low 16. For example, id 0x04030002 gives
// classId 0x403 and eventId 2.
static VelaValue EvClassId(VelaInterpreter *in, VelaValue o) {
  return VelaMakeInteger(in, (int32_t)(EventOf(o)->id >> 16));
}
static VelaValue EvEventId(VelaInterpreter *in, VelaValue o) {
  return VelaMakeInteger(in, (int32_t)(EventOf(o)->id & 0xFFFF));
}
static VelaValue EvKeyCode(VelaInterpreter *in, VelaValue o) {
  return VelaMakeInteger(in, (int32_t)EventOf(o)->keyCode);
}
/* Scripts see param0 as a signed 32-bit number whatever its width here. */
static VelaValue EvParam0(VelaInterpreter *in, VelaValue o) {
  // Only the low 32 bits are kept and read as signed, so a param0 of 0xFFFFFFFF reaches the script
  // as -1.
  return VelaMakeInteger(in, (int32_t)(uint32_t)(uintptr_t)EventOf(o)->param0);
}
static VelaValue EvParam1(VelaInterpreter *in, VelaValue o) {
  return VelaMakeInteger(in, (int32_t)EventOf(o)->param1);
}

// No property here has a setter, so scripts only read an event's fields.
static const VelaVPMethod eventProperties[] = {
    {&VelaVPMethodDispatch, "timeStamp", EvTimeStamp, nullptr},
    {&VelaVPMethodDispatch, "id", EvId, nullptr},
    {&VelaVPMethodDispatch, "classId", EvClassId, nullptr},
    {&VelaVPMethodDispatch, "eventId", EvEventId, nullptr},
    {&VelaVPMethodDispatch, "keyCode", EvKeyCode, nullptr},
    {&VelaVPMethodDispatch, "param0", EvParam0, nullptr},
    {&VelaVPMethodDispatch, "param1", EvParam1, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

// Each object is created with room for a whole Event, which ScriptEventHandlerCall fills by
// copying.
bool ScriptInitEventClass(VelaInterpreter *in) {
  scriptClassEvent = VelaEnterCObjectTypeWithSize(in, nullptr, "Event", nullptr, eventProperties, sizeof(Event));
  return scriptClassEvent != nullptr;
}

/* ---- script event handlers ---- */

bool ScriptEventHandlerCall(EventHandler *handler, const Event *event) {
  // A null event releases the handler. Taking it off scriptHandlers stops the collection hook from
  // scanning its function.
  ScriptEventHandler *h = (ScriptEventHandler *)handler;
  if (!event) {
    UnlinkScriptHandler(h);
    return true;
  }
  VelaInterpreter *in = h->in;
  // A run that would nest too deep is refused after its report. The event then counts as not
  // handled.
  ScriptRun run(in);
  if (run.Refused()) return false;
  // result starts as nil, so an error raised before the call returns leaves the event not handled.
  VelaValue result = in->nil;
  // The Event object is made and filled inside the catch point, because allocating in the heap can
  // raise "out of memory".
  int status = VelaTry(in, [&] {
    VelaValue obj = VelaMakeCObjectWithData(in, scriptClassEvent);
    std::memcpy(VelaCObjectData(obj), event, sizeof(Event));
    /* Read after the allocation: a collection may have moved it. */
    result = VelaCallFunction(&in->global, h->function, 1, obj);
  });
  // The event counts as handled only when the function ran without error and returned something
  // other than nil. A handler that returns nil passes the event on.
  return status == 0 && result != in->nil;
}

/* ---- EventTarget ---- */

static void ScriptEventTargetRelease(EventTarget *t) {
  // Scans the whole list, because one target may carry several handlers. They are unlinked before
  // the target is freed, so no record left on the list names a freed target.
  for (ScriptEventHandler *h = scriptHandlers, *next; h; h = next) {
    next = h->next;
    if (h->target == t) UnlinkScriptHandler(h);
  }
  EventTargetFree(t);
}

// Real events are never handled here. A null event comes when the target leaves the pushed list.
// At that point a target whose script object already died is released.
bool ScriptEventTargetHandler(EventTarget *target, const Event *event) {
  if (event) return false;
  if (!target->scriptLink) ScriptEventTargetRelease(target);
  return true;
}

// Runs when an EventTarget object is collected. A null pointer means initialize never made a
// record. A handle word belongs to a Widget or Frame object and has no record to release. A pushed
// target only loses scriptLink, and ScriptEventTargetHandler releases it later when it is taken
// off the pushed list.
static void EventTargetObjectFree(VelaInterpreter *, VelaValue obj) {
  EventTarget *t = (EventTarget *)VelaCObjectPointer(obj);
  if (!t || ScriptIsHandle(t)) return;
  if (t->flags & EVENT_TARGET_PUSHED)
    t->scriptLink = 0;
  else
    ScriptEventTargetRelease(t);
}

// An object that already has a record keeps it: a second initialize returns nil without
// allocating. scriptLink is nonzero for as long as the object lives.
static VelaValue TargetInitialize(VelaInterpreter *in) {
  VelaValue self;
  VelaParseArguments(in, "V=*", &self, scriptClassEventTarget);
  /* Widgets and frames are made by the runtime only. */
  if (ScriptIsA(self, scriptClassWidget)) return in->nil;
  EventTarget *old = (EventTarget *)VelaCObjectPointer(self);
  if (old) return in->nil;
  EventTarget *t = EventTargetAlloc(nullptr, sizeof(EventTarget));
  if (!t) return in->nil;
  t->handler = ScriptEventTargetHandler;
  t->scriptLink = (uintptr_t)in;
  VelaAsCObject(self)->data.pointer = t;
  return self;
}

// The id is read as a signed number and cast, so -1 registers as 0xFFFFFFFF. The record is linked
// onto scriptHandlers only after the target accepts it. A refused record is freed at once and is
// never scanned.
static VelaValue AddScriptHandler(VelaInterpreter *in, bool observer) {
  VelaValue self, function;
  int32_t id = 0;
  VelaParseArguments(in, "V=*iV", &self, scriptClassEventTarget, &id, &function);
  // Null for a Widget object whose widget is inactive, or for an object with no record. Both give
  // false.
  EventTarget *t = ScriptTargetOf(self);
  if (!t) return in->falseValue;
  ScriptEventHandler *h =
      (ScriptEventHandler *)EventHandlerAlloc((uint32_t)id, ScriptEventHandlerCall, sizeof(ScriptEventHandler));
  if (!h) return in->falseValue;
  h->target = t;
  h->in = in;
  h->function = function;
  bool added = observer ? EventTargetAddObserver(t, &h->handler) : EventTargetAddHandler(t, &h->handler);
  if (!added) {
    /* Only one handler per id: a second one would never run. */
    PekFree(h);
    return in->falseValue;
  }
  h->next = scriptHandlers;
  scriptHandlers = h;
  return in->trueValue;
}

static VelaValue TargetObserveEvent(VelaInterpreter *in) { return AddScriptHandler(in, true); }
static VelaValue TargetOnEvent(VelaInterpreter *in) { return AddScriptHandler(in, false); }

// false when the object names no live target or when PekPushEventTarget refuses.
static VelaValue TargetPush(VelaInterpreter *in) {
  VelaValue self;
  VelaParseArguments(in, "V=*", &self, scriptClassEventTarget);
  EventTarget *t = ScriptTargetOf(self);
  return ScriptBool(in, t && PekPushEventTarget(t));
}

// false when the object names no live target or when PekRemoveEventTarget reports failure.
static VelaValue TargetRemove(VelaInterpreter *in) {
  VelaValue self;
  VelaParseArguments(in, "V=*", &self, scriptClassEventTarget);
  EventTarget *t = ScriptTargetOf(self);
  return ScriptBool(in, t && PekRemoveEventTarget(t));
}

static const VelaCMethod targetMethods[] = {
    {&VelaCMethodDispatch, "initialize", TargetInitialize},
    {&VelaCMethodDispatch, "ObserveEvent", TargetObserveEvent},
    {&VelaCMethodDispatch, "OnEvent", TargetOnEvent},
    {&VelaCMethodDispatch, "Push", TargetPush},
    {&VelaCMethodDispatch, "Remove", TargetRemove},
    {nullptr, nullptr, nullptr},
};

// freeHandler is set only after the type exists. EventTargetObjectFree skips the handle words that
// Widget and Frame objects hold.
bool ScriptInitEventTargetClass(VelaInterpreter *in) {
  scriptClassEventTarget = VelaEnterCObjectType(in, nullptr, "EventTarget", targetMethods, nullptr);
  if (!scriptClassEventTarget) return false;
  scriptClassEventTarget->freeHandler = EventTargetObjectFree;
  return true;
}

/* ---- Timer ---- */

void ScriptTimerFired(Timer *timer, int32_t reason) {
  // Only TIMER_FIRED runs the function; every other reason returns at once. The owner was set to
  // the interpreter by TimerInitialize.
  if (reason != TIMER_FIRED) return;
  ScriptTimer *t = (ScriptTimer *)timer;
  VelaInterpreter *in = (VelaInterpreter *)t->timer.owner;
  ScriptRun run(in);
  if (run.Refused()) return;
  /* An error is reported by the error hook and ends only this call. */
  VelaTry(in, [&] { VelaCallFunction(&in->global, t->function, 0); });
}

// Parses the arguments with the caller's format into a and b. Returns null when initialize never
// attached a record.
static ScriptTimer *TimerOf(VelaInterpreter *in, const char *format, VelaValue *self, int32_t *a, int32_t *b) {
  VelaParseArguments(in, format, self, scriptClassTimer, a, b);
  void *p = VelaCObjectPointer(*self);
  return (ScriptTimer *)p;
}

// interval and repeat are optional. With the default interval of 0 the timer is made but not
// started. For example, new Timer(f, 500, true) starts a repeating timer of 500. The record joins
// scriptTimers before the object points at it, so both stay reachable from then on.
static VelaValue TimerInitialize(VelaInterpreter *in) {
  VelaValue self, function;
  int32_t interval = 0, repeat = 0;
  VelaParseArguments(in, "V=*V|iB", &self, scriptClassTimer, &function, &interval, &repeat);
  ScriptTimer *t = (ScriptTimer *)TimerCreate(ScriptTimerFired, sizeof(ScriptTimer));
  if (!t) return in->nil;
  t->timer.owner = in;
  t->object = self;
  t->function = function;
  t->next = scriptTimers;
  scriptTimers = t;
  VelaAsCObject(self)->data.pointer = t;
  if (interval != 0) TimerStart(&t->timer, (uint32_t)interval, repeat != 0);
  return self;
}

// Here the interval is required and repeat is optional. Both go straight to TimerStart.
static VelaValue TimerSet(VelaInterpreter *in) {
  VelaValue self;
  int32_t interval = 0, repeat = 0;
  ScriptTimer *t = TimerOf(in, "V=*i|B", &self, &interval, &repeat);
  if (!t) return in->falseValue;
  TimerStart(&t->timer, (uint32_t)interval, repeat != 0);
  return in->trueValue;
}

// Stopping leaves the record on scriptTimers, so Set can start the same timer again later.
static VelaValue TimerClear(VelaInterpreter *in) {
  VelaValue self;
  VelaParseArguments(in, "V=*", &self, scriptClassTimer);
  ScriptTimer *t = (ScriptTimer *)VelaCObjectPointer(self);
  if (!t) return in->falseValue;
  TimerStop(&t->timer);
  return in->trueValue;
}

// nil for an object without a record. The remaining time is cut to a signed 32-bit number.
static VelaValue TimerGetRemaining(VelaInterpreter *in, VelaValue self) {
  ScriptTimer *t = (ScriptTimer *)VelaCObjectPointer(self);
  if (!t) return in->nil;
  return VelaMakeInteger(in, (int32_t)TimerRemaining(&t->timer));
}

// A non-integer value only logs the message and leaves the timer as it was. An integer goes to
// TimerRestart.
static void TimerSetRemaining(VelaInterpreter *, VelaValue self, VelaValue value) {
  ScriptTimer *t = (ScriptTimer *)VelaCObjectPointer(self);
  if (!VelaIsInteger(value)) {
    LogPrintf("Expecting integer value\n");
    return;
  }
  if (t) TimerRestart(&t->timer, (uint32_t)VelaIntegerValue(value));
}

static const VelaCMethod timerMethods[] = {
    {&VelaCMethodDispatch, "initialize", TimerInitialize},
    {&VelaCMethodDispatch, "Set", TimerSet},
    {&VelaCMethodDispatch, "Clear", TimerClear},
    {nullptr, nullptr, nullptr},
};
static const VelaVPMethod timerProperties[] = {
    {&VelaVPMethodDispatch, "timeRemaining", TimerGetRemaining, TimerSetRemaining},
    {nullptr, nullptr, nullptr, nullptr},
};

// Called from ScriptRegisterClasses, which stops at the first failure.
bool ScriptInitTimerClass(VelaInterpreter *in) {
  scriptClassTimer = VelaEnterCObjectType(in, nullptr, "Timer", timerMethods, timerProperties);
  return scriptClassTimer != nullptr;
}
