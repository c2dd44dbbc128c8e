/*
** Colour tables: Clut records, CLUT files and their cache.
**
** A CLUT file is one unread byte followed by big-endian YCrCb words; the
** entry count comes from the file size alone ((size - 1) / 4 in unsigned
** 32-bit arithmetic, at most 240), so a file shorter than its count, or an
** empty one, still gives that many entries: those the file does not supply
** are 0.  Named Cluts stay cached for the life of the program.
*/
#include <strings.h>

#include <cstring>
#include <new>

#include "pageruntime/gfx.h"
#include "pageruntime/pekalloc.h"
#include "platform/byteorder.h"
#include "vngcolortable.h"
#include "winhost/hostfile.h"
#include "winhost/log.h"
#include "winhost/screen.h"

/* Most recently loaded first; never emptied. */
static Clut *gfxClutCache = nullptr;

vnGColor32 GfxColorFromWord(uint32_t word) {
  vnGColor32 c;
  c.SetARGB(255, (uint8_t)(word >> 24), (uint8_t)(word >> 16), (uint8_t)(word >> 8));
  return c;
}

Clut *GfxMakeCLUT(const char *name, uint32_t count) {
  if (count > vnGColorTable::kMaxCount) return nullptr;
  size_t nameBytes = name ? std::strlen(name) + 1 : 0;
  size_t size = sizeof(Clut) + (size_t)count * (sizeof(uint32_t) + sizeof(vnGColor32)) + nameBytes;
  uint8_t *block = (uint8_t *)PekAllocZero(size);
  if (!block) return nullptr;
  Clut *clut = (Clut *)block;
  clut->count = count;
  clut->words = (uint32_t *)(block + sizeof(Clut));
  clut->converted = (vnGColor32 *)(block + sizeof(Clut) + (size_t)count * sizeof(uint32_t));
  if (name) {
    clut->name = (char *)(block + sizeof(Clut) + (size_t)count * (sizeof(uint32_t) + sizeof(vnGColor32)));
    std::memcpy(clut->name, name, nameBytes);
  }
  clut->colorTable = new (std::nothrow) vnGColorTable();
  if (!clut->colorTable) {
    PekFree(block);
    return nullptr;
  }
  return clut;
}

void GfxSetCLUTColors(Clut *clut, bool bigEndian) {
  for (uint32_t i = 0; i < clut->count; i++) {
    uint32_t w = bigEndian ? bo_get_be32(&clut->words[i]) : clut->words[i];
    clut->words[i] = w;
    clut->converted[i] = GfxColorFromWord(w);
  }
  clut->colorTable->SetCount(clut->count);
  if (clut->count) clut->colorTable->SetColors(0, clut->count, clut->converted);
}

void GfxFreeCLUT(Clut *clut) {
  if (!clut) return;
  vnSafeUnRef(clut->colorTable);
  PekFree(clut);
}

/* Entries a CLUT file of this size holds. */
static uint32_t GfxClutFileCount(int32_t size) {
  uint32_t n = ((uint32_t)size - 1u) / 4u;
  return n > (uint32_t)CLUT_MAX_FILE_ENTRIES ? (uint32_t)CLUT_MAX_FILE_ENTRIES : n;
}

Clut *GfxLoadCLUT(const char *name) {
  if (!name) return nullptr;
  for (Clut *c = gfxClutCache; c; c = c->next)
    if (strcasecmp(c->name, name) == 0) return c;
  LogPrintf("Loading CLUT '%s'\n", name);
  HostFile *f = HostFileOpen(name);
  if (!f) {
    LogPrintf("Can't find: %s\n", name);
    return nullptr;
  }
  uint32_t n = GfxClutFileCount(HostFileSize(f));
  Clut *clut = GfxMakeCLUT(name, n);
  if (!clut) {
    HostFileClose(f);
    return nullptr;
  }
  uint8_t skip;
  HostFileRead(f, &skip, 1);
  /* Short reads leave the rest of the zeroed words at 0. */
  HostFileRead(f, clut->words, n * 4);
  HostFileClose(f);
  if (n > CLUT_TRANSPARENT_ENTRY) clut->words[CLUT_TRANSPARENT_ENTRY] = 0;
  GfxSetCLUTColors(clut, true);
  clut->next = gfxClutCache;
  gfxClutCache = clut;
  return clut;
}

void GfxSelectCLUT(Clut *clut) {
  TavoRaster *screen = GfxScreen();
  if (!clut || !screen) return;
  if (screen->SetColorTable(clut->colorTable)) ScreenSetPalette(clut->words, (int32_t)clut->count);
}
