/*
** The image cache: images loaded on first use by name, kept decoded as
** 8-bit indexed pixels in a compacting pool over a fixed arena, drawn from
** memory afterwards, and evicted least recently used first when a new one
** does not fit.
**
** An entry is the data of its pool block, followed in the block by width x
** height pixel bytes and the name with its terminating zero.  Its fields
** are 32-bit on every host (name and pixels are arena offsets, the colour
** table a slot number), so an entry charges exactly width x height + name
** length + 33 bytes and the arena holds the same images everywhere.
**
** Entry pointers, and the name and pixel pointers taken from them, are
** valid only until the next allocation in the pool, which may compact:
** take the entry from ImageLoad and use it at once; keep handles, not
** pointers.
*/
#ifndef PAGERUNTIME_IMAGECACHE_H
#define PAGERUNTIME_IMAGECACHE_H

#include <cstdint>

#include "pageruntime/pool.h"

struct Clut;
struct PekRect;

struct ImageCacheEntry {
  uint32_t name;    /* arena offset of the name copy */
  uint32_t size;    /* bytes charged: pixels + name length + 33 */
  uint32_t width, height;
  uint32_t stride;  /* bytes per row, equal to width */
  uint32_t pixels;  /* arena offset of the pixels */
  uint32_t clut;    /* colour-table slot + 1, 0 for none */
  uint32_t lruNext; /* handle of the next more recently used entry */
};
static_assert(sizeof(ImageCacheEntry) == 32, "an entry charges 32 bytes besides its NUL");

enum { IMAGE_CACHE_HANDLES = 32, IMAGE_ENTRY_CHARGE = 33, IMAGE_ARENA_SIZE = 0x80000 };

/* A pool of 32 handles over the arena and an empty LRU list; prints
** "Error allocating image cache\n" and answers false when no pool results.
** Called again, it forgets every image (their colour tables are released). */
bool ImageCacheInit(void *arena, uint32_t size);

/* The cached image of that name, loading it first when needed; null when
** no reader could load it. */
ImageCacheEntry *ImageLoad(const char *name);
/* The handle of the image of that name (letter case ignored), or 0; a found
** entry becomes the most recently used. */
PoolHandle ImageCacheFind(const char *name);
/* A zeroed entry with room for pixelBytes pixels and the name, appended as
** the most recently used, evicting the least recently used as needed; 0
** (after "Image '%s' too big for image cache\n") when it cannot fit. */
PoolHandle ImageCacheAlloc(const char *name, uint64_t pixelBytes);
/* Unlinks the entry, releases a colour table made for it (named ones are
** shared and stay cached) and frees its block. */
void ImageFree(PoolHandle h);
/* The cache's relocation operation: moves the entry's name and pixels
** offsets with the block. */
void ImagePoolRelocated(void *data, int32_t distance);
/* Draws the image into the screen rectangle r, from offset (dx, dy) of the
** image, tiled or as one piece; a zero r->w or r->h is replaced by what
** remains of the image right of or below the offset.  An entry 0 wide or
** high draws nothing.  False (after " -- not found\n") when the image
** cannot be loaded. */
bool ImageDraw(const char *name, int32_t dx, int32_t dy, PekRect *r, bool tile);

/* The readers: a handle to the new entry, or 0 after their message. */
PoolHandle ImageLoadNative(const char *name);
PoolHandle ImageLoadGif(const char *name);

/* Access to an entry's parts. */
ImageCacheEntry *ImageEntry(PoolHandle h);
uint8_t *ImageEntryPixels(const ImageCacheEntry *e);
const char *ImageEntryName(const ImageCacheEntry *e);
Clut *ImageEntryClut(const ImageCacheEntry *e);
/* Gives the entry a colour table (null clears); false when no slot is
** left for it and the runtime heap cannot make more. */
bool ImageEntrySetClut(ImageCacheEntry *e, Clut *clut);

/* The pool under the cache (null before ImageCacheInit). */
Pool *ImageCachePool();
/* The cached images from least to most recently used: the handle of the
** n-th, or 0 past the end. */
PoolHandle ImageCacheNth(uint32_t n);

/* How ImageDraw draws one piece: source rectangle src of the entry at
** screen position (x, y).  Tests substitute a recorder; null restores the
** drawing glue. */
typedef void (*ImagePieceDrawer)(const ImageCacheEntry *e, const PekRect &src, int32_t x,
                                 int32_t y);
void ImageSetPieceDrawer(ImagePieceDrawer fn);

#endif
