/*
** Runtime start-up and the per-turn work.  Both are runtime entries: what
** their callbacks free is released when they return (see event.h).
*/
#include "pageruntime/runtime.h"

#include "pageruntime/event.h"
#include "pageruntime/gfx.h"
#include "pageruntime/glyphcache.h"
#include "pageruntime/timer.h"
#include "winhost/hostfile.h"

bool PekInit(void *arena, uint32_t arenaSize) {
  (void)arena;
  (void)arenaSize;
  GfxOpenScreen(PEK_SCREEN_WIDTH, PEK_SCREEN_HEIGHT, 8);
  HostInitHook();
  if (!PekResetEventLists()) return false;
  if (!GlyphCacheInit()) return false;
  return true;
}

void PekTick() {
  PekEnter();
  TimerFireDue();
  PekLeave();
}
