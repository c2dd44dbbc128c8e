/*
** The native image reader (.tvx): a 12-byte big-endian header, the name of
** the image's colour-table file, then width x height 8-bit pixels.
**
**   0  2  (not read)          6  1  (not read)
**   2  2  width               7  1  pixel format, 1 = 8-bit indexed
**   4  2  height              8  2  offset of the pixels in the file
**  10  1  L, the colour-table name's length (0: none)
**  11  L+1 the name and its NUL: only its first character lies in the header
**
** Every failure prints its message, frees the entry it made and closes the
** file, so a later attempt reads the file again.
*/
#include <algorithm>
#include <cstring>

#include "pageruntime/gfx.h"
#include "pageruntime/imagecache.h"
#include "platform/byteorder.h"
#include "winhost/hostfile.h"
#include "winhost/log.h"

enum { TVX_HEADER = 12, TVX_FORMAT_INDEXED8 = 1, TVX_SKIP_PIECE = 1024 };

/* Reads count bytes, looping over short reads; answers how many arrived. */
static uint64_t tvx_read(HostFile *f, uint8_t *buf, uint64_t count) {
  uint64_t got = 0;
  while (got < count) {
    uint32_t n = HostFileRead(f, buf + got, (uint32_t)std::min<uint64_t>(count - got, 1u << 20));
    if (n == 0) break;
    got += n;
  }
  return got;
}

/* The colour-table name: header byte 11 and L more bytes of the file (the
** rest of the name and its NUL).  The copy always ends in a NUL, whatever
** the file's last byte holds. */
static bool tvx_clut_name(HostFile *f, const uint8_t *hdr, char *name, uint32_t len) {
  name[0] = (char)hdr[11];
  if (tvx_read(f, reinterpret_cast<uint8_t *>(name) + 1, len) != len) return false;
  name[len] = 0;
  return true;
}

/* Moves the file forward to the pixels, in pieces of at most 1024 bytes;
** an offset at or before the current position reads the pixels from
** there. */
static bool tvx_skip_to(HostFile *f, uint64_t pos, uint32_t offset) {
  uint8_t scratch[TVX_SKIP_PIECE];
  int64_t skip = (int64_t)offset - (int64_t)pos;
  while (skip > 0) {
    uint32_t n = (uint32_t)std::min<int64_t>(skip, TVX_SKIP_PIECE);
    if (tvx_read(f, scratch, n) != n) return false;
    skip -= n;
  }
  return true;
}

/* Everything after the header; false after the message.  The entry is
** reached through its handle, as no pool allocation happens meanwhile. */
static bool tvx_fill(HostFile *f, const uint8_t *hdr, PoolHandle h) {
  ImageCacheEntry *e = ImageEntry(h);
  uint32_t width = bo_get_be16(hdr + 2), height = bo_get_be16(hdr + 4);
  if (hdr[7] != TVX_FORMAT_INDEXED8 || width == 0 || height == 0) {
    LogPrintf("Invalid image format\n");
    return false;
  }
  uint64_t pos = TVX_HEADER;
  uint32_t len = hdr[10];
  if (len != 0) {
    char name[256 + 1];
    if (!tvx_clut_name(f, hdr, name, len)) {
      LogPrintf("Failed to read clut name\n");
      return false;
    }
    pos += len;
    Clut *clut = GfxLoadCLUT(name);
    if (!clut) {
      LogPrintf("Can't load CLUT '%s'\n", name);
      return false;
    }
    /* Without memory to record it, the table cannot be the image's: the
    ** shared table stays cached, only this image fails. */
    if (!ImageEntrySetClut(e, clut)) {
      LogPrintf("Can't load CLUT '%s'\n", name);
      return false;
    }
  }
  if (!tvx_skip_to(f, pos, bo_get_be16(hdr + 8))) {
    LogPrintf("Error seeking pixels\n");
    return false;
  }
  uint64_t bytes = (uint64_t)width * height;
  if (tvx_read(f, ImageEntryPixels(e), bytes) != bytes) {
    LogPrintf("Error reading pixel data\n");
    return false;
  }
  return true;
}

PoolHandle ImageLoadNative(const char *name) {
  HostFile *f = HostFileOpen(name);
  if (!f) {
    LogPrintf("Can't find: %s\n", name);
    return 0;
  }
  uint8_t hdr[TVX_HEADER];
  if (tvx_read(f, hdr, TVX_HEADER) != TVX_HEADER) {
    LogPrintf("Failed to read header\n");
    HostFileClose(f);
    return 0;
  }
  uint32_t width = bo_get_be16(hdr + 2), height = bo_get_be16(hdr + 4);
  PoolHandle h = ImageCacheAlloc(name, (uint64_t)width * height);
  if (h) {
    ImageCacheEntry *e = ImageEntry(h);
    e->width = e->stride = width;
    e->height = height;
    if (!tvx_fill(f, hdr, h)) {
      ImageFree(h);
      h = 0;
    }
  }
  HostFileClose(f);
  return h;
}
