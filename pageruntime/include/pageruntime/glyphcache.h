/*
** The glyph pre-cache: texts queued in a text style are rendered off-screen
** a little at a time, so that the graphics library's glyph cache holds
** their glyphs before a page needs them.  A timer fires every 10 ms while
** text is queued and renders at most 20 characters per firing, printing
** "Caching '...'" with the bytes it renders; the text queued last is
** rendered first.  A byte that does not start a character is skipped and
** counts as one character of the budget.
*/
#ifndef PAGERUNTIME_GLYPHCACHE_H
#define PAGERUNTIME_GLYPHCACHE_H

#include <cstdint>

#include "pageruntime/gfx.h"
#include "pageruntime/timer.h"

enum { GLYPHCACHE_BUDGET = 20, GLYPHCACHE_PERIOD_MS = 10, GLYPHCACHE_MAX_SIZE = 2048 };
/* Horizontal scale of the pre-cache's face (0.8889 in 16.16): the glyphs
** it renders are those of that face. */
enum { GLYPHCACHE_HOR_SCALE = 58254 };

struct CacheGlyphsEntry {
  CacheGlyphsEntry *next;
  TextStyle style;
  int32_t length;      /* bytes still to render */
  const uint8_t *text; /* next byte to render, inside bytes */
  uint8_t bytes[1];    /* the copied text */
};

bool GlyphCacheInit();
/* Tests only: drops the queue and the timer. */
void GlyphCacheShutdown();
bool GlyphCacheQueueText(const TextStyle *style, const void *text, int32_t length);
bool GlyphCacheQueueFile(const TextStyle *style, const char *name);
void GlyphCacheTimerFired(Timer *timer, int32_t reason);
Timer *GlyphCacheTimer();
/* Renders every character of a UTF-8 run off-screen; nothing for a style
** without a font. */
void GfxCacheGlyphs(const TextStyle *style, const void *text, int32_t length);

#endif
