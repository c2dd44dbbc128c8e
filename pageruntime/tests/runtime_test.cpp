// Runtime start-up and the per-turn work.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pageruntime/event.h"
#include "pageruntime/frame.h"
#include "pageruntime/gfx.h"
#include "pageruntime/glyphcache.h"
#include "pageruntime/imagecache.h"
#include "pageruntime/pekalloc.h"
#include "pageruntime/scripthost.h"
#include "pageruntime/widget.h"
#include "pageruntime/runtime.h"
#include "pageruntime/timer.h"
#include "testsupport/testsupport.h"
#include "winhost/hostfile.h"
#include "winhost/screen.h"

namespace runtime_test {
namespace {

// The host clock reads this value; each test sets it to 100 and moves it forward by hand, so
// timers fall due exactly when a test chooses.
uint32_t now = 100;
// Arena for PekInit, kept as 32-bit words so it is 4-byte aligned; its byte size is PEK_ARENA_SIZE
// rounded down to whole words.
std::vector<uint32_t> arena(PEK_ARENA_SIZE / 4);

class Runtime : public ::testing::Test {
 protected:
  void SetUp() override {
    now = 100;
    HostSetClock([] { return now; });
    ScreenShutdown();
  }
  void TearDown() override {
    // Undoes what PekInit and the tests may have set up, and finally unhooks the clock so that
    // later suites do not read this file's value.
    PekDestroyTopFrame();
    WidgetRedrawQueued();
    GlyphCacheShutdown();
    GfxCloseScreen();
    PekResetEventLists();
    HostSetClock(nullptr);
  }
};

TEST_F(Runtime, InitOpensTheScreenAndTheTickRunsThePreCache) {
  ASSERT_TRUE(PekInit(arena.data(), PEK_ARENA_SIZE));
  EXPECT_NE(ImageCachePool(), nullptr);
  ASSERT_NE(PekGetTopFrame(), nullptr);
  EXPECT_EQ(PekGetTopFrame()->widget.width, 720);
  EXPECT_EQ(PekGetTopFrame()->widget.frame, nullptr);
  EXPECT_NE(WidgetTypeFind("frame"), nullptr);
  EXPECT_NE(WidgetTypeFind("group"), nullptr);
  EXPECT_NE(ScriptLanguageFind("script"), nullptr);
  EXPECT_EQ(GfxScreenDepth(), 8);
  EXPECT_EQ(ScreenWidth(), 720);
  EXPECT_EQ(ScreenHeight(), 480);
  ASSERT_NE(GlyphCacheTimer(), nullptr);
  TextStyle st = {};
  st.font = GfxLoadFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  st.size = 16;
  st.horScale = 0x10000;
  // The text is queued at time 100. A tick at 109 prints nothing and a tick at 110 prints the
  // caching line, so the glyph pre-cache runs only once 10 has passed.
  ASSERT_TRUE(GlyphCacheQueueText(&st, "abc", 3));
  now += 9;
  ts::CaptureFd err(2);
  PekTick();
  EXPECT_EQ(err.Peek(), "");
  now += 1;
  PekTick();
  EXPECT_EQ(err.Stop(), "Caching 'abc'\n");
}

// A timer callback that frees an event target: the record stays readable
// until the tick returns.
EventTarget *victim = nullptr;
bool victimReadable = false;
uint64_t liveInTheTick = 0;

// Acts only on TIMER_FIRED. It frees the pushed target in the middle of the tick, checks that the
// record still reads with no owner and no pushed flag, and notes how many allocations are still
// live at that moment.
void FreeVictim(Timer *t, int32_t reason) {
  if (reason != TIMER_FIRED) return;
  EventTargetFree(victim);
  victimReadable = victim->owner == nullptr && !(victim->flags & EVENT_TARGET_PUSHED);
  liveInTheTick = PekAllocLive();
  (void)t;
}

TEST_F(Runtime, RecordsFreedDuringATickAreReleasedWhenItEnds) {
  // The target is pushed before the timer fires, so freeing it inside the tick must also take it
  // off the pushed list.
  victim = EventTargetAlloc(nullptr, sizeof(EventTarget));
  PekPushEventTarget(victim);
  Timer *t = TimerCreate(FreeVictim, sizeof(Timer));
  TimerStart(t, 5, false);
  now += 5;
  PekTick();
  EXPECT_TRUE(victimReadable);
  EXPECT_EQ(PekAllocLive(), liveInTheTick - 1);  // the record went when the tick ended
  EXPECT_EQ(PekPushedTargets(), nullptr);
  TimerDestroy(t);
}

}  // namespace
}  // namespace runtime_test
