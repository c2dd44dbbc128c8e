// The timer queue: order, reasons, repeating timers, and callbacks that
// restart, stop or destroy timers while the firing pass runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pageruntime/timer.h"
#include "winhost/hostfile.h"

namespace timer_test {
namespace {

// Fake clock read by the timer code through HostSetClock; each test moves it forward by hand to
// make timers due.
uint32_t now = 1000;
// One entry per callback, the tag followed by the reason digit; Calls() joins and drains it.
std::vector<std::string> calls;
// What the callback of a timer does on reason 1, by the timer's tag.
struct Tagged {
  // Must stay the first member: Record casts the Timer pointer it gets back to Tagged.
  Timer t;
  char tag;
  // Counts only TIMER_FIRED calls, so cases can tell a first firing from a later one.
  int fired;
  // Optional reaction run after the call is recorded, so the recorded entry always comes before
  // anything the action causes.
  void (*action)(Tagged *self, int32_t reason);
  // Timer that a callback acts on in the cross-timer cases; set by the test after Make.
  Tagged *other;
};

void Record(Timer *t, int32_t reason) {
  Tagged *g = (Tagged *)t;
  calls.push_back(std::string(1, g->tag) + std::to_string(reason));
  if (reason == TIMER_FIRED) g->fired++;
  if (g->action) g->action(g, reason);
}

Tagged *Make(char tag, void (*action)(Tagged *, int32_t) = nullptr) {
  // Asking TimerCreate for sizeof(Tagged) makes room for the fields after t in the same
  // allocation.
  Tagged *g = (Tagged *)TimerCreate(Record, sizeof(Tagged));
  g->tag = tag;
  g->action = action;
  return g;
}

// Counts how often t appears in the queue: 0 means not queued, and more than 1 would mean it was
// linked twice.
int QueueCount(Timer *t) {
  int n = 0;
  for (Timer *q = TimerQueueHead(); q; q = q->next) n += q == t;
  return n;
}

// Clears after joining, so each expectation sees only the calls since the previous one.
std::string Calls() {
  std::string s;
  for (auto &c : calls) s += (s.empty() ? "" : " ") + c;
  calls.clear();
  return s;
}

class Timers : public ::testing::Test {
 protected:
  void SetUp() override {
    now = 1000;
    calls.clear();
    HostSetClock([] { return now; });
    // Every test needs an empty queue at the start, which relies on TearDown destroying whatever
    // the previous test left.
    ASSERT_EQ(TimerQueueHead(), nullptr);
  }
  void TearDown() override {
    while (Timer *t = TimerQueueHead()) TimerDestroy(t);
    calls.clear();
    HostSetClock(nullptr);
  }
};

// b and a are both due at 1050 and b was started first; c is due at 1020, so only c fires at 1049,
// reporting fired then done.
TEST_F(Timers, EqualDueTimesFireInStartOrder) {
  Tagged *a = Make('a'), *b = Make('b'), *c = Make('c');
  TimerStart(&b->t, 50, false);
  TimerStart(&a->t, 50, false);
  TimerStart(&c->t, 20, false);
  now += 49;
  TimerFireDue();
  EXPECT_EQ(Calls(), "c1 c2");
  now += 1;
  TimerFireDue();
  EXPECT_EQ(Calls(), "b1 b2 a1 a2");
  // The destroy order sets the order of the expected string.
  for (Tagged *g : {a, b, c}) TimerDestroy(&g->t);
  EXPECT_EQ(Calls(), "a2 b2 c2");  // fired one-shots keep their queued bit
}

TEST_F(Timers, OneShotAndStopEdgeCases) {
  struct Case {
    const char *name;
    void (*run)(Tagged *g);
    const char *expect;
  } cases[] = {
      {"one-shot fires once", [](Tagged *g) { TimerStart(&g->t, 10, false); now += 10; TimerFireDue(); now += 100; TimerFireDue(); }, "x1 x2"},
      {"stop when not queued", [](Tagged *g) { TimerStop(&g->t); }, "x2"},
      {"stop when queued", [](Tagged *g) { TimerStart(&g->t, 10, true); TimerStop(&g->t); now += 50; TimerFireDue(); }, "x2"},
      {"start again moves silently", [](Tagged *g) { TimerStart(&g->t, 10, false); TimerStart(&g->t, 30, false); now += 20; TimerFireDue(); now += 10; TimerFireDue(); }, "x1 x2"},
      {"restart keeps repeat", [](Tagged *g) { TimerStart(&g->t, 10, true); TimerRestart(&g->t, 40); now += 40; TimerFireDue(); now += 40; TimerFireDue(); }, "x1 x1"},
  };
  // Each case gets a fresh timer; the queue must be empty again once it is destroyed.
  for (const Case &c : cases) {
    Tagged *g = Make('x');
    c.run(g);
    EXPECT_EQ(Calls(), c.expect) << c.name;
    TimerDestroy(&g->t);
    // Drops the reason reported by the destroy so the next case starts clean.
    calls.clear();
    EXPECT_EQ(TimerQueueHead(), nullptr) << c.name;
  }
}

TEST_F(Timers, RepeatingTimerCountsFromTheFiringTick) {
  Tagged *g = Make('r');
  TimerStart(&g->t, 100, true);
  // Started at 1000 and due at 1100: at 1099, 1 remains; it fires at 1100 and 1200; the jump to
  // 1450 fires it once, not twice, and the next due time is 1550, 100 from that tick.
  struct Step {
    uint32_t advance;
    int fired;
    uint32_t remaining;
  } steps[] = {{99, 0, 1}, {1, 1, 100}, {100, 2, 100}, {250, 3, 100}, {99, 3, 1}, {1, 4, 100}};
  for (const Step &s : steps) {
    now += s.advance;
    TimerFireDue();
    EXPECT_EQ(g->fired, s.fired) << now;
    EXPECT_EQ(TimerRemaining(&g->t), s.remaining) << now;
  }
  EXPECT_EQ(QueueCount(&g->t), 1);
  calls.clear();
  TimerDestroy(&g->t);
  // A repeating timer is never told done while it fires, only when destroyed.
  EXPECT_EQ(Calls(), "r2");
}

TEST_F(Timers, RemainingWrapsOnceDue) {
  Tagged *g = Make('w');
  TimerStart(&g->t, 5, false);
  now += 7;
  // Due at 1005 with now at 1007: 1005 − 1007 as uint32_t is 0xFFFFFFFE, with no clamping to zero.
  EXPECT_EQ(TimerRemaining(&g->t), 0xFFFFFFFEu);
  TimerDestroy(&g->t);
}

// Interval 0 would always be due again, yet each pass fires it just once and leaves it queued
// once.
TEST_F(Timers, ZeroIntervalRepeatFiresOncePerPass) {
  Tagged *g = Make('z');
  TimerStart(&g->t, 0, true);
  TimerFireDue();
  EXPECT_EQ(g->fired, 1);
  TimerFireDue();
  EXPECT_EQ(g->fired, 2);
  EXPECT_EQ(QueueCount(&g->t), 1);
  TimerDestroy(&g->t);
}

TEST_F(Timers, CallbacksThatTouchTheirOwnTimer) {
  struct Case {
    const char *name;
    bool repeat;
    void (*action)(Tagged *, int32_t);
    const char *expect;
    int queued;  // times in the queue afterwards
  } cases[] = {
      {"restart own repeating", true,
       [](Tagged *g, int32_t r) { if (r == TIMER_FIRED) TimerRestart(&g->t, 30); }, "s1", 1},
      {"start own one-shot", false,
       [](Tagged *g, int32_t r) { if (r == TIMER_FIRED) TimerStart(&g->t, 0, false); }, "s1", 1},
      {"start own with interval 0 repeating", true,
       [](Tagged *g, int32_t r) { if (r == TIMER_FIRED) TimerStart(&g->t, 0, true); }, "s1", 1},
      {"stop own repeating", true,
       [](Tagged *g, int32_t r) { if (r == TIMER_FIRED) TimerStop(&g->t); }, "s1 s2", 0},
      {"destroy own repeating", true,
       [](Tagged *g, int32_t r) { if (r == TIMER_FIRED) TimerDestroy(&g->t); }, "s1 s2", -1},
      {"destroy own one-shot when done", false,
       [](Tagged *g, int32_t r) { if (r == TIMER_DONE && g->fired == 1) { g->fired++; TimerDestroy(&g->t); } }, "s1 s2 s2", -1},
  };
  // A negative queued marks cases where the callback freed the timer, so g must not be touched
  // afterwards.
  for (const Case &c : cases) {
    Tagged *g = Make('s', c.action);
    TimerStart(&g->t, 10, c.repeat);
    now += 10;
    TimerFireDue();
    EXPECT_EQ(Calls(), c.expect) << c.name;
    if (c.queued < 0) {
      EXPECT_EQ(TimerQueueHead(), nullptr) << c.name;  // freed: ASan checks no use follows
      continue;
    }
    EXPECT_EQ(QueueCount(&g->t), c.queued) << c.name;
    // Cleared so the done call from TimerDestroy does not run the action again.
    g->action = nullptr;
    TimerDestroy(&g->t);
    calls.clear();
  }
}

TEST_F(Timers, CallbacksThatTouchOtherTimers) {
  // a destroys b, which is due in the same pass; c re-arms d for now
  Tagged *a = Make('a', [](Tagged *g, int32_t r) { if (r == TIMER_FIRED) TimerDestroy(&g->other->t); });
  Tagged *b = Make('b');
  a->other = b;
  TimerStart(&a->t, 10, false);
  TimerStart(&b->t, 10, false);
  now += 10;
  TimerFireDue();
  // b is reported done without ever firing, because a destroyed it before its turn; a's own done
  // follows.
  EXPECT_EQ(Calls(), "a1 b2 a2");
  // A fired one-shot still has to be destroyed explicitly.
  TimerDestroy(&a->t);
  calls.clear();

  Tagged *d = Make('d');
  Tagged *c = Make('c', [](Tagged *g, int32_t r) { if (r == TIMER_FIRED) TimerStart(&g->other->t, 0, true); });
  c->other = d;
  TimerStart(&d->t, 0, true);
  TimerStart(&c->t, 0, true);
  TimerFireDue();  // d fires, c fires and re-arms d: d does not fire twice
  EXPECT_EQ(Calls(), "d1 c1");
  EXPECT_EQ(QueueCount(&d->t), 1);
  EXPECT_EQ(QueueCount(&c->t), 1);
  TimerFireDue();
  EXPECT_EQ(Calls(), "d1 c1");
  // Cleared so destroying c does not re-arm d through the action.
  c->action = nullptr;
  TimerDestroy(&c->t);
  TimerDestroy(&d->t);
}

// A callback that ticks again (a script running a nested event loop) while
// its own timer is re-armed: the inner call does not start a second pass,
// so the timer is queued once, told "done" once and freed once.
TEST_F(Timers, CallbacksThatFireTheQueueAgain) {
  struct Case {
    const char *name;
    bool repeat;
    void (*action)(Tagged *, int32_t);
    const char *expect;
    int queued;
  } cases[] = {
      {"re-armed repeating", true,
       [](Tagged *g, int32_t r) { if (r == TIMER_FIRED && g->fired == 1) { TimerRestart(&g->t, 0); TimerFireDue(); } },
       "s1", 1},
      {"re-armed one-shot", false,
       [](Tagged *g, int32_t r) { if (r == TIMER_FIRED && g->fired == 1) { TimerStart(&g->t, 0, false); TimerFireDue(); } },
       "s1", 1},
      {"re-armed, destroyed if fired again", false,
       [](Tagged *g, int32_t r) {
         if (r == TIMER_FIRED && g->fired == 1) { TimerStart(&g->t, 0, false); TimerFireDue(); }
         // An "s1" result shows the inner TimerFireDue did not fire the re-armed timer a second
         // time.
         if (r == TIMER_FIRED && g->fired == 2) TimerDestroy(&g->t);
       },
       "s1", 1},
      {"untouched one-shot", false,
       [](Tagged *g, int32_t r) { if (r == TIMER_FIRED && g->fired == 1) TimerFireDue(); }, "s1 s2", 0},
  };
  for (const Case &c : cases) {
    Tagged *g = Make('s', c.action);
    TimerStart(&g->t, 10, c.repeat);
    now += 10;
    TimerFireDue();
    EXPECT_EQ(Calls(), c.expect) << c.name;
    // A re-armed timer must still be linked exactly once after the nested call.
    EXPECT_EQ(QueueCount(&g->t), c.queued) << c.name;
    // the next pass fires it normally
    g->action = nullptr;
    TimerDestroy(&g->t);
    calls.clear();
  }
}

TEST_F(Timers, NextDue) {
  uint32_t ms = 99;
  // An empty queue reports nothing due.
  EXPECT_FALSE(TimerNextDue(&ms));
  Tagged *g = Make('n');
  TimerStart(&g->t, 25, false);
  ASSERT_TRUE(TimerNextDue(&ms));
  EXPECT_EQ(ms, 25u);
  now += 30;
  ASSERT_TRUE(TimerNextDue(&ms));
  // Overdue by 5, yet TimerNextDue reports 0 rather than wrapping the way TimerRemaining does.
  EXPECT_EQ(ms, 0u);
  TimerDestroy(&g->t);
}

}  // namespace
}  // namespace timer_test
