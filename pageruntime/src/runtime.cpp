/*
** Runtime start-up and the per-turn work.  Both are runtime entries: what
** their callbacks free is released when they return (see event.h).
*/
#include "pageruntime/runtime.h"

#include "pageruntime/event.h"
#include "pageruntime/frame.h"
#include "pageruntime/gfx.h"
#include "pageruntime/glyphcache.h"
#include "pageruntime/imagecache.h"
#include "pageruntime/scripthost.h"
#include "pageruntime/timer.h"
#include "pageruntime/widget.h"
#include "winhost/hostfile.h"

bool PekInit(void *arena, uint32_t arenaSize) {
  GfxOpenScreen(PEK_SCREEN_WIDTH, PEK_SCREEN_HEIGHT, 8);
  ImageCacheInit(arena, arenaSize);
  HostInitHook();
  if (!ScriptHostInit()) return false;
  if (!PekCreateTopFrame(PEK_SCREEN_WIDTH, PEK_SCREEN_HEIGHT)) return false;
  if (!PekResetEventLists()) return false;
  if (!WidgetTypesInit()) return false;
  if (!GlyphCacheInit()) return false;
  return true;
}

void PekTick() {
  PekEnter();
  TimerFireDue();
  WidgetRedrawQueued();
  PekLeave();
}
