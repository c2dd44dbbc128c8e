// Event delivery: observers, pushed targets and handlers, and lists changed
// by the handlers while a dispatch walks them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pageruntime/event.h"
#include "pageruntime/pekalloc.h"
#include "winhost/hostfile.h"

namespace event_test {
namespace {

std::string log;

// A target that logs its calls and may act on them.
struct Probe {
  EventTarget head;
  char tag;
  bool handles;
  void (*action)(Probe *self);
  Probe *other;
  void (*onRemoved)(Probe *self);  // run on the null event
};

bool ProbeHandler(EventTarget *t, const Event *e) {
  Probe *p = (Probe *)t;
  log += std::string(1, p->tag) + (e ? "h " : "0 ");
  if (!e) {
    if (p->onRemoved) p->onRemoved(p);
    return false;
  }
  if (p->action) p->action(p);
  return p->handles;
}

struct Hook {
  EventHandler h;
  char tag;
  bool handles;
  void (*action)(Hook *self);
  Probe *target;
  void (*onReleased)(Hook *self);  // run on the null event
};

bool HookFn(EventHandler *h, const Event *e) {
  Hook *k = (Hook *)h;
  log += std::string(1, k->tag) + (e ? "+ " : "- ");
  if (!e) {
    if (k->onReleased) k->onReleased(k);
    return false;
  }
  if (k->action) k->action(k);
  return k->handles;
}

Probe *NewProbe(char tag, bool handles = false) {
  Probe *p = (Probe *)EventTargetAlloc(nullptr, sizeof(Probe));
  p->head.handler = ProbeHandler;
  p->tag = tag;
  p->handles = handles;
  return p;
}

Hook *NewHook(char tag, uint32_t id, bool handles = false) {
  Hook *k = (Hook *)EventHandlerAlloc(id, HookFn, sizeof(Hook));
  k->tag = tag;
  k->handles = handles;
  return k;
}

class Events : public ::testing::Test {
 protected:
  void SetUp() override {
    log.clear();
    PekResetEventLists();
  }
  void TearDown() override { PekResetEventLists(); }
  bool Post(uint32_t id) {
    Event e = {EVENT_POSTED_SIZE, 0, id >> 16, id, 0, 0, 0};
    return PekDispatchEvent(&e);
  }
};

TEST_F(Events, ObserversRunBeforeHandlersAndTheLastPushedIsTriedFirst) {
  Probe *a = NewProbe('A', true), *b = NewProbe('B', true);
  EventTargetAddObserver(&a->head, &NewHook('o', EVENT_SELECT)->h);
  EventTargetAddObserver(&a->head, &NewHook('p', EVENT_SELECT)->h);
  EventTargetAddObserver(&b->head, &NewHook('q', EVENT_SELECT)->h);
  EventTargetAddObserver(&b->head, &NewHook('x', EVENT_DIGIT)->h);
  EventTargetAddHandler(&a->head, &NewHook('a', EVENT_SELECT)->h);
  ASSERT_TRUE(PekPushEventTarget(&a->head));
  ASSERT_TRUE(PekPushEventTarget(&b->head));
  EXPECT_TRUE(Post(EVENT_SELECT));
  // observers: B's, then A's (most recently added first); B handles it
  EXPECT_EQ(log, "q+ p+ o+ Bh ");
  log.clear();
  b->handles = false;
  EXPECT_TRUE(Post(EVENT_SELECT));
  EXPECT_EQ(log, "q+ p+ o+ Bh a+ Ah ");
  log.clear();
  a->handles = false;
  EXPECT_FALSE(Post(EVENT_SELECT));  // nobody handles it
  log.clear();
  EventTargetFree(&b->head);
  EXPECT_EQ(log, "B0 x- q- ");
  log.clear();
  EventTargetFree(&a->head);
  EXPECT_EQ(log, "A0 p- o- a- ");
}

TEST_F(Events, ListEdgeCases) {
  Probe *a = NewProbe('A'), *b = NewProbe('B');
  EXPECT_TRUE(PekPushEventTarget(&a->head));
  EXPECT_FALSE(PekPushEventTarget(&a->head));
  EXPECT_EQ(PekPushedTargets(), &a->head);
  EXPECT_EQ(a->head.nextPushed, nullptr);
  // removing a target that is not pushed: false, its handler not called
  EXPECT_FALSE(PekRemoveEventTarget(&b->head));
  EXPECT_EQ(log, "");
  EXPECT_TRUE(PekRemoveEventTarget(&a->head));
  EXPECT_EQ(log, "A0 ");
  EXPECT_EQ(PekPushedTargets(), nullptr);
  // a second handler for the same id, and a handler linked twice
  Hook *h1 = NewHook('1', EVENT_SELECT), *h2 = NewHook('2', EVENT_SELECT), *h3 = NewHook('3', EVENT_DIGIT);
  EXPECT_TRUE(EventTargetAddHandler(&a->head, &h1->h));
  EXPECT_FALSE(EventTargetAddHandler(&a->head, &h2->h));
  EXPECT_TRUE(EventTargetAddHandler(&a->head, &h3->h));
  EXPECT_FALSE(EventTargetAddObserver(&b->head, &h3->h));
  EXPECT_TRUE(EventTargetAddObserver(&b->head, &h2->h));
  EXPECT_FALSE(EventTargetAddHandler(&a->head, &h2->h));
  log.clear();
  EventTargetClear(&a->head);  // each told once, then freed
  EXPECT_EQ(log, "3- 1- ");
  EXPECT_EQ(a->head.handlers, nullptr);
  EventTargetFree(&a->head);
  EventTargetFree(&b->head);
}

TEST_F(Events, PostedEventsCarryTheirHeader) {
  static Event seen;
  struct Catch {
    static bool Fn(EventTarget *, const Event *e) {
      if (e) seen = *e;
      return e != nullptr;
    }
  };
  HostSetClock([] { return 4242u; });
  EventTarget *t = EventTargetAlloc(nullptr, sizeof(EventTarget));
  t->handler = Catch::Fn;
  PekPushEventTarget(t);
  PekPostEvent(EVENT_DIGIT, (intptr_t)0x80000003u, 7);
  EXPECT_EQ(seen.size, 28u);
  EXPECT_EQ(seen.timeStamp, 4242u);
  EXPECT_EQ(seen.classId, 8u);
  EXPECT_EQ(seen.id, (uint32_t)EVENT_DIGIT);
  EXPECT_EQ(seen.keyCode, 0u);
  EXPECT_EQ(seen.param0, (intptr_t)0x80000003u);
  EXPECT_EQ(seen.param1, 7u);
  EventTargetFree(t);
  HostSetClock(nullptr);
}

TEST_F(Events, ForwardGoesToTheOwnerButNotANullEvent) {
  Probe *owner = NewProbe('O', true);
  EventTarget *child = EventTargetAlloc(&owner->head, sizeof(EventTarget));
  EXPECT_EQ(child->handler, EventTargetForward);
  Event e = {0, 0, 0x404, EVENT_GET_VALUE, 0, 0, 0};
  EXPECT_TRUE(EventTargetHandle(child, &e));
  EXPECT_EQ(log, "Oh ");
  log.clear();
  PekPushEventTarget(child);
  PekRemoveEventTarget(child);  // told with a null event: the owner is not
  EXPECT_EQ(log, "");
  EXPECT_FALSE(EventTargetForward(child, nullptr));
  EventTargetFree(child);
  EventTargetFree(&owner->head);
}

// Handlers that change the lists while a dispatch walks them (ASan checks
// that nothing freed is read).
TEST_F(Events, TargetsRemovedOrFreedDuringDispatch) {
  struct Case {
    const char *name;
    void (*action)(Probe *self);
    const char *expect;
  } cases[] = {
      {"frees itself", [](Probe *p) { EventTargetFree(&p->head); }, "Ch C0 Bh Ah "},
      {"frees the next target", [](Probe *p) { EventTargetFree(&p->other->head); }, "Ch B0 Ah "},
      {"removes the next target", [](Probe *p) { PekRemoveEventTarget(&p->other->head); }, "Ch B0 Ah "},
      {"removes everything", [](Probe *p) { PekRemoveEventTarget(&p->other->head); PekRemoveEventTarget(&p->head); },
       "Ch B0 C0 Ah "},
      {"pushes a new target", [](Probe *p) { PekPushEventTarget(&p->other->head); }, "Ch Ah "},
  };
  for (const Case &c : cases) {
    PekResetEventLists();
    log.clear();
    Probe *a = NewProbe('A'), *b = NewProbe('B'), *cc = NewProbe('C');
    PekPushEventTarget(&a->head);
    PekPushEventTarget(&b->head);
    PekPushEventTarget(&cc->head);
    cc->action = c.action;
    cc->other = b;
    if (std::string(c.name) == "pushes a new target") {
      PekRemoveEventTarget(&b->head);
      log.clear();
    }
    bool freesSelf = std::string(c.name) == "frees itself";
    bool freesNext = std::string(c.name) == "frees the next target";
    EXPECT_FALSE(Post(EVENT_SELECT)) << c.name;
    EXPECT_EQ(log, c.expect) << c.name;
    PekResetEventLists();
    if (!freesSelf) {
      cc->action = nullptr;
      EventTargetFree(&cc->head);
    }
    if (!freesNext) EventTargetFree(&b->head);
    EventTargetFree(&a->head);
  }
}

TEST_F(Events, HandlersClearedDuringTheirOwnCall) {
  // handler 2 clears its own target while the handler list is walked;
  // observers of a target freed by an earlier observer are not called
  Probe *a = NewProbe('A');
  Hook *h1 = NewHook('1', EVENT_SELECT), *h2 = NewHook('2', EVENT_DIGIT);
  h1->target = a;
  h1->action = [](Hook *k) { EventTargetClear(&k->target->head); };
  EventTargetAddHandler(&a->head, &h2->h);
  EventTargetAddHandler(&a->head, &h1->h);
  PekPushEventTarget(&a->head);
  EXPECT_FALSE(Post(EVENT_SELECT));
  EXPECT_EQ(log, "1+ A0 1- 2- Ah ");  // the rest of the walk skips the freed handler
  log.clear();

  Probe *b = NewProbe('B'), *c = NewProbe('C');
  Hook *o1 = NewHook('o', EVENT_SELECT), *o2 = NewHook('p', EVENT_SELECT);
  o1->target = b;
  o1->action = [](Hook *k) { EventTargetFree(&k->target->head); };
  EventTargetAddObserver(&b->head, &o2->h);
  EventTargetAddObserver(&c->head, &o1->h);
  PekPushEventTarget(&b->head);
  PekPushEventTarget(&c->head);
  EXPECT_FALSE(Post(EVENT_SELECT));
  EXPECT_EQ(log, "o+ B0 p- Ch ");
  PekResetEventLists();
  EventTargetFree(&c->head);
  EventTargetFree(&a->head);
}

TEST_F(Events, RecordsFreedInsideAnEntryWaitForTheOutermost) {
  Probe *a = NewProbe('A');
  PekEnter();
  PekEnter();
  EventTargetFree(&a->head);
  uint64_t live = PekAllocLive();  // the record, and the list that keeps it
  PekLeave();
  EXPECT_EQ(a->tag, 'A');  // still readable: one entry is still open
  EXPECT_EQ(PekAllocLive(), live);
  PekLeave();
  EXPECT_EQ(PekAllocLive(), live - 1);  // released by the outermost leave
}

// Direct messages, clears and frees made outside any dispatch or tick (a
// widget message from a page load) whose handlers free the target: the
// records stay readable until the call returns (ASan checks it).
TEST_F(Events, TargetFreedByItsHandlersOutsideAnyDispatch) {
  Event e = {0, 0, 0x404, EVENT_GET_VALUE, 0, 0, 0};
  // a handler-list handler frees its target during a direct message; the
  // released target is not offered the event
  Probe *a = NewProbe('A', true);
  Hook *h = NewHook('1', EVENT_GET_VALUE);
  h->target = a;
  h->action = [](Hook *k) { EventTargetFree(&k->target->head); };
  EventTargetAddHandler(&a->head, &h->h);
  EXPECT_FALSE(EventTargetHandle(&a->head, &e));
  EXPECT_EQ(log, "1+ 1- ");
  log.clear();

  // the target's own handler frees it during a direct message
  Probe *b = NewProbe('B', true);
  b->action = [](Probe *p) { EventTargetFree(&p->head); };
  EXPECT_TRUE(EventTargetHandle(&b->head, &e));
  EXPECT_EQ(log, "Bh ");
  log.clear();

  // a release callback frees the target while EventTargetClear walks it
  Probe *c = NewProbe('C');
  Hook *o = NewHook('o', EVENT_SELECT), *p = NewHook('p', EVENT_SELECT);
  o->target = c;
  o->onReleased = [](Hook *k) { EventTargetFree(&k->target->head); };
  EventTargetAddObserver(&c->head, &p->h);
  EventTargetAddObserver(&c->head, &o->h);
  EventTargetClear(&c->head);
  EXPECT_EQ(log, "o- p- ");
}

TEST_F(Events, NullEventsAreAnsweredWithoutReading) {
  Probe *a = NewProbe('A', true);
  EventTargetAddHandler(&a->head, &NewHook('1', EVENT_SELECT, true)->h);
  PekPushEventTarget(&a->head);
  EXPECT_FALSE(EventTargetHandle(&a->head, nullptr));
  EXPECT_FALSE(EventTargetHandle(nullptr, nullptr));
  EXPECT_FALSE(PekDispatchEvent(nullptr));
  EXPECT_EQ(log, "");
  PekResetEventLists();
  EventTargetFree(&a->head);
}

// A target whose handler frees it on its own removal notice is handed to
// the deferred release once (a second hand-over would free it twice).
TEST_F(Events, TargetFreeingItselfOnItsRemovalNotice) {
  for (int inside = 0; inside < 2; inside++) {
    log.clear();
    Probe *a = NewProbe('A');
    a->onRemoved = [](Probe *p) { EventTargetFree(&p->head); };
    EventTargetAddObserver(&a->head, &NewHook('o', EVENT_SELECT)->h);
    PekPushEventTarget(&a->head);
    if (inside) PekEnter();
    EventTargetFree(&a->head);
    if (inside) PekLeave();
    EXPECT_EQ(log, "A0 o- ") << inside;
  }
  // the same from inside a dispatch: the target frees itself, and again
  // on the notice
  log.clear();
  Probe *b = NewProbe('B');
  b->action = [](Probe *p) { EventTargetFree(&p->head); };
  b->onRemoved = [](Probe *p) { EventTargetFree(&p->head); };
  PekPushEventTarget(&b->head);
  EXPECT_FALSE(Post(EVENT_SELECT));
  EXPECT_EQ(log, "Bh B0 ");
}

}  // namespace
}  // namespace event_test
