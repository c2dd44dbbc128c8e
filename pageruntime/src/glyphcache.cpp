/*
** The glyph pre-cache queue and its timer.
**
** The queue's head lives in the timer's owner word; entries are one block
** each (record and text copy).  The timer runs only while the queue holds
** something, so an empty queue costs nothing.
*/
#include "pageruntime/glyphcache.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "gfxlocal.h"
#include "pageruntime/pekalloc.h"
#include "pageruntime/utf8.h"
#include "vngattribute.h"
#include "vngrasterdevice.h"
#include "winhost/hostfile.h"
#include "winhost/log.h"

static Timer *glyphTimer = nullptr;

static CacheGlyphsEntry *GlyphCacheHead() {
  return glyphTimer ? (CacheGlyphsEntry *)glyphTimer->owner : nullptr;
}

bool GlyphCacheInit() {
  if (glyphTimer) return true;
  glyphTimer = TimerCreate(GlyphCacheTimerFired, sizeof(Timer));
  return glyphTimer != nullptr;
}

void GlyphCacheShutdown() {
  if (!glyphTimer) return;
  CacheGlyphsEntry *e = GlyphCacheHead(), *next;
  for (; e; e = next) {
    next = e->next;
    PekFree(e);
  }
  glyphTimer->owner = nullptr;
  TimerDestroy(glyphTimer);
  glyphTimer = nullptr;
}

Timer *GlyphCacheTimer() { return glyphTimer; }

/* A new entry of length bytes of text, or null. */
static CacheGlyphsEntry *GlyphCacheNewEntry(const TextStyle *style, int32_t length) {
  if (!glyphTimer || !style || length < 0) return nullptr;
  CacheGlyphsEntry *e = (CacheGlyphsEntry *)PekAlloc(offsetof(CacheGlyphsEntry, bytes) + (size_t)length + 1);
  if (!e) return nullptr;
  e->next = nullptr;
  e->style = *style;
  e->length = length;
  e->text = e->bytes;
  e->bytes[length] = 0;
  return e;
}

static void GlyphCacheEnqueue(CacheGlyphsEntry *e) {
  bool wasEmpty = GlyphCacheHead() == nullptr;
  e->next = GlyphCacheHead();
  glyphTimer->owner = e;
  if (wasEmpty) TimerStart(glyphTimer, GLYPHCACHE_PERIOD_MS, false);
}

bool GlyphCacheQueueText(const TextStyle *style, const void *text, int32_t length) {
  if (!text && length > 0) return false;
  CacheGlyphsEntry *e = GlyphCacheNewEntry(style, length);
  if (!e) return false;
  if (length) std::memcpy(e->bytes, text, (size_t)length);
  GlyphCacheEnqueue(e);
  return true;
}

bool GlyphCacheQueueFile(const TextStyle *style, const char *name) {
  HostFile *f = name ? HostFileOpen(name) : nullptr;
  if (!f) return false;
  int32_t size = HostFileSize(f);
  CacheGlyphsEntry *e = size >= 0 ? GlyphCacheNewEntry(style, size) : nullptr;
  if (!e || HostFileRead(f, e->bytes, (uint32_t)size) != (uint32_t)size) {
    HostFileClose(f);
    PekFree(e);
    return false;
  }
  HostFileClose(f);
  GlyphCacheEnqueue(e);
  return true;
}

void GlyphCacheTimerFired(Timer *timer, int32_t reason) {
  if (reason != TIMER_FIRED) return;
  int32_t budget = GLYPHCACHE_BUDGET;
  CacheGlyphsEntry *e;
  while (budget > 0 && (e = (CacheGlyphsEntry *)timer->owner) != nullptr) {
    int32_t used = 0;
    int32_t n = Utf8CountChars(e->text, e->length, budget, &used);
    budget -= n;
    if (n > 0) {
      LogPrintf("Caching '%.*s'\n", (int)used, (const char *)e->text);
      GfxCacheGlyphs(&e->style, e->text, used);
    } else if (e->length > 0) {
      /* Not a character: skip the byte, so the entry always progresses;
      ** it costs one unit of the budget, so a binary text is not walked
      ** whole in one firing. */
      used = 1;
      budget--;
    }
    e->length -= used;
    e->text += used;
    if (e->length <= 0) {
      timer->owner = e->next;
      PekFree(e);
    }
  }
  if (timer->owner) TimerStart(timer, GLYPHCACHE_PERIOD_MS, false);
}

void GfxCacheGlyphs(const TextStyle *style, const void *text, int32_t length) {
  /* The scratch square is 2 x size on a side: sizes beyond any screen's
  ** would ask for gigabytes, and such glyphs are not worth caching. */
  if (!style || !style->font || !text || length <= 0 || style->size == 0 || style->size > GLYPHCACHE_MAX_SIZE)
    return;
  int32_t size = style->size;
  uint8_t *pixels = (uint8_t *)PekAllocZero((size_t)(2 * size) * (size_t)(4 * size));
  if (!pixels) return;
  vnGBitmap bm(kConfig_16);
  bm.fImage = pixels;
  bm.fWidth = 2 * size;
  bm.fHeight = 2 * size;
  bm.fRowBytes = 4 * size;
  vnGRasterDevice *device = new (std::nothrow) vnGRasterDevice();
  vnGAttribute *attr = new (std::nothrow) vnGAttribute(0);
  if (device && attr) {
    GfxQuietReports quiet;
    try {
      device->SetBitmap(&bm);
      attr->SetTextFont(style->font->fontId);
      vnGTextFace face;
      face.fHorizScale = GLYPHCACHE_HOR_SCALE;
      attr->SetTextFace(&face);
      attr->SetTextSize((vnFixed)((uint32_t)size << 16));
      const uint8_t *p = (const uint8_t *)text;
      int32_t at = 0, len = 0;
      vnFixed origin = (vnFixed)((uint32_t)size << 16);
      while (at < length && Utf8DecodeChar(p + at, length - at, &len) >= 0) {
        device->DrawText(len, p + at, origin, origin, attr);
        at += len;
      }
    } catch (const vnException &) {
      /* Reported by the library; the glyphs stay uncached. */
    }
  }
  if (attr) attr->UnRef();
  if (device) device->UnRef();
  PekFree(pixels);
}
