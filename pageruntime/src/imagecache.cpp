/*
** The image cache over the compacting pool (see imagecache.h).
**
** The LRU list is singly linked through lruNext from the least recently
** used (head) to the most recently used (tail).  Colour tables live outside
** the arena; an entry names its table by slot in clut_slots so that the
** entry keeps 32-bit fields.  The slot array comes from the runtime heap,
** so a load fails softly when it cannot grow.
*/
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "pageruntime/gfx.h"
#include "pageruntime/imagecache.h"
#include "pageruntime/pekalloc.h"
#include "winhost/log.h"

static Pool *cache_pool;
static PoolHandle lru_head, lru_tail;
/* Slot i holds the table of clut field i + 1; slots below clut_slot_count
** are in use or null, clut_slot_cap is what the array holds. */
static Clut **clut_slots;
static uint32_t clut_slot_count, clut_slot_cap;
static ImagePieceDrawer piece_drawer;

static const PoolOps image_ops = {ImagePoolRelocated};

/* A table made for one image goes with it; named tables are shared and
** stay in the glue's cache. */
static void image_release_clut(Clut *c) {
  if (c && !c->name) GfxFreeCLUT(c);
}

Pool *ImageCachePool() { return cache_pool; }

ImageCacheEntry *ImageEntry(PoolHandle h) {
  return cache_pool ? static_cast<ImageCacheEntry *>(PoolDeref(cache_pool, h)) : nullptr;
}

uint8_t *ImageEntryPixels(const ImageCacheEntry *e) { return PoolAt(cache_pool, e->pixels); }

const char *ImageEntryName(const ImageCacheEntry *e) {
  return reinterpret_cast<const char *>(PoolAt(cache_pool, e->name));
}

Clut *ImageEntryClut(const ImageCacheEntry *e) {
  return e->clut && e->clut <= clut_slot_count ? clut_slots[e->clut - 1] : nullptr;
}

/* Doubles the slot array; false (nothing changed) without memory. */
static bool clut_slots_grow(void) {
  uint32_t cap = clut_slot_cap ? clut_slot_cap * 2 : 8;
  Clut **grown = (Clut **)PekAlloc(cap * sizeof(Clut *));
  if (!grown) return false;
  if (clut_slot_count) std::memcpy(grown, clut_slots, clut_slot_count * sizeof(Clut *));
  PekFree(clut_slots);
  clut_slots = grown;
  clut_slot_cap = cap;
  return true;
}

bool ImageEntrySetClut(ImageCacheEntry *e, Clut *clut) {
  if (e->clut && e->clut <= clut_slot_count) clut_slots[e->clut - 1] = nullptr;
  e->clut = 0;
  if (!clut) return true;
  uint32_t i = 0;
  while (i < clut_slot_count && clut_slots[i]) i++;
  if (i == clut_slot_count) {
    if (clut_slot_count == clut_slot_cap && !clut_slots_grow()) return false;
    clut_slot_count++;
  }
  clut_slots[i] = clut;
  e->clut = (uint32_t)i + 1;
  return true;
}

bool ImageCacheInit(void *arena, uint32_t size) {
  for (uint32_t i = 0; i < clut_slot_count; i++) image_release_clut(clut_slots[i]);
  PekFree(clut_slots);
  clut_slots = nullptr;
  clut_slot_count = clut_slot_cap = 0;
  lru_head = lru_tail = 0;
  cache_pool = PoolInit(IMAGE_CACHE_HANDLES, arena, size);
  if (!cache_pool) {
    LogPrintf("Error allocating image cache\n");
    return false;
  }
  return true;
}

PoolHandle ImageCacheNth(uint32_t n) {
  PoolHandle h = lru_head;
  while (h && n--) h = ImageEntry(h)->lruNext;
  return h;
}

/* Takes h out of the list; prev is its predecessor (0 at the head). */
static void lru_unlink(PoolHandle prev, PoolHandle h) {
  PoolHandle next = ImageEntry(h)->lruNext;
  if (prev)
    ImageEntry(prev)->lruNext = next;
  else
    lru_head = next;
  if (lru_tail == h) lru_tail = prev;
  ImageEntry(h)->lruNext = 0;
}

static void lru_append(PoolHandle h) {
  ImageEntry(h)->lruNext = 0;
  if (lru_tail)
    ImageEntry(lru_tail)->lruNext = h;
  else
    lru_head = h;
  lru_tail = h;
}

PoolHandle ImageCacheFind(const char *name) {
  PoolHandle prev = 0;
  for (PoolHandle h = lru_head; h; prev = h, h = ImageEntry(h)->lruNext) {
    if (strcasecmp(ImageEntryName(ImageEntry(h)), name) != 0) continue;
    if (h != lru_tail) {
      lru_unlink(prev, h);
      lru_append(h);
    }
    return h;
  }
  return 0;
}

/* A block for a new entry, or 0 when the pool has no room now. */
static PoolHandle cache_try_alloc(const char *name, uint64_t pixel_bytes, uint64_t need) {
  if (need > UINT32_MAX) return 0;
  PoolHandle h = PoolAlloc(cache_pool, &image_ops, (uint32_t)need);
  if (!h) return 0;
  ImageCacheEntry *e = ImageEntry(h);
  uint32_t data = PoolOffset(cache_pool, e);
  std::memset(e, 0, sizeof *e);
  e->size = (uint32_t)need;
  e->pixels = data + (uint32_t)sizeof *e;
  e->name = e->pixels + (uint32_t)pixel_bytes;
  std::memset(ImageEntryPixels(e), 0, pixel_bytes);
  std::memcpy(PoolAt(cache_pool, e->name), name, std::strlen(name) + 1);
  lru_append(h);
  return h;
}

PoolHandle ImageCacheAlloc(const char *name, uint64_t pixel_bytes) {
  if (!cache_pool) return 0;
  uint64_t need = pixel_bytes + std::strlen(name) + IMAGE_ENTRY_CHARGE;
  for (;;) {
    if (PoolHandle h = cache_try_alloc(name, pixel_bytes, need)) return h;
    if (!lru_head) {
      LogPrintf("Image '%s' too big for image cache\n", name);
      return 0;
    }
    /* Evict only as much as the new entry needs; the space freed may still
    ** be split by live blocks, which the next allocation compacts away. */
    int64_t remaining = (int64_t)need;
    while (remaining >= 1 && lru_head) {
      remaining -= ImageEntry(lru_head)->size;
      ImageFree(lru_head);
    }
  }
}

void ImageFree(PoolHandle h) {
  ImageCacheEntry *e = ImageEntry(h);
  if (!e) return;
  PoolHandle prev = 0;
  for (PoolHandle p = lru_head; p && p != h; p = ImageEntry(p)->lruNext) prev = p;
  if (prev || lru_head == h) lru_unlink(prev, h);
  if (Clut *c = ImageEntryClut(e)) {
    ImageEntrySetClut(e, nullptr);
    image_release_clut(c);
  }
  PoolFree(cache_pool, h);
}

void ImagePoolRelocated(void *data, int32_t distance) {
  ImageCacheEntry *e = static_cast<ImageCacheEntry *>(data);
  e->name += (uint32_t)distance;
  e->pixels += (uint32_t)distance;
}

/* The file a name is read from: the text from the last '.' of the name's
** last path component chooses the reader; names of other kinds are read
** from the native file of the same stem.  Only a file actually read is
** announced: a name of another kind whose native image is cached is found
** under the native name before anything is printed. */
ImageCacheEntry *ImageLoad(const char *name) {
  if (PoolHandle h = ImageCacheFind(name)) return ImageEntry(h);
  const char *base = name;
  for (const char *p = name; *p; p++)
    if (*p == '/' || *p == '\\') base = p + 1;
  const char *dot = std::strrchr(base, '.');
  bool gif = dot && strcasecmp(dot, ".gif") == 0;
  std::string native(name);
  if (dot && !gif && strcasecmp(dot, ".tvx") != 0) {
    /* The image is cached under the native file's name, so a second load
    ** of the same name finds it there instead of reading it again. */
    native.resize((size_t)(dot - name));
    native += ".tvx";
    if (PoolHandle h = ImageCacheFind(native.c_str())) return ImageEntry(h);
  }
  LogPrintf("Loading image '%s'\n", name);
  PoolHandle h = gif ? ImageLoadGif(name) : ImageLoadNative(native.c_str());
  return h ? ImageEntry(h) : nullptr;
}

void ImageSetPieceDrawer(ImagePieceDrawer fn) { piece_drawer = fn; }

static void draw_piece(const ImageCacheEntry *e, int32_t sx, int32_t sy, int32_t w, int32_t h,
                       int32_t x, int32_t y) {
  PekRect src = {sx, sy, w, h};
  if (piece_drawer)
    piece_drawer(e, src, x, y);
  else
    GfxBlitImage(ImageEntryPixels(e), (int32_t)e->width, (int32_t)e->height, (int32_t)e->stride,
                 ImageEntryClut(e), &src, x, y);
}

/* Tiles [left, right) x [top, bottom), whose top-left corner shows pixel
** (ox, oy) of the image. */
static void draw_tiles(const ImageCacheEntry *e, int64_t ox, int64_t oy, int64_t left, int64_t top, int64_t right,
                       int64_t bottom) {
  int64_t width = e->width, height = e->height;
  for (int64_t y = top; y < bottom; oy = 0) {
    int64_t ph = std::min<int64_t>(height - oy, bottom - y);
    int64_t pox = ox;
    for (int64_t x = left; x < right; pox = 0) {
      int64_t pw = std::min<int64_t>(width - pox, right - x);
      draw_piece(e, (int32_t)pox, (int32_t)oy, (int32_t)pw, (int32_t)ph, (int32_t)x, (int32_t)y);
      x += pw;
    }
    y += ph;
  }
}

bool ImageDraw(const char *name, int32_t dx, int32_t dy, PekRect *r, bool tile) {
  ImageCacheEntry *e = ImageLoad(name);
  if (!e) {
    LogPrintf(" -- not found\n");
    return false;
  }
  if (Clut *c = ImageEntryClut(e)) GfxSelectCLUT(c);
  /* The readers refuse images 0 wide or high, but ImageCacheAlloc can make
  ** such an entry: it has nothing to draw, and the remainders below need a
  ** nonzero divisor.  A negative offset starts that far before the image's
  ** edge in the repeating pattern, which keeps every source rectangle
  ** inside the image. */
  if (e->width == 0 || e->height == 0) return true;
  int64_t width = e->width, height = e->height;
  int64_t ox = dx % width, oy = dy % height;
  if (ox < 0) ox += width;
  if (oy < 0) oy += height;
  if (r->w == 0) r->w = (int32_t)(width - ox);
  if (r->h == 0) r->h = (int32_t)(height - oy);
  if (!tile) {
    int64_t pw = std::min<int64_t>(width - ox, r->w), ph = std::min<int64_t>(height - oy, r->h);
    if (pw > 0 && ph > 0) draw_piece(e, (int32_t)ox, (int32_t)oy, (int32_t)pw, (int32_t)ph, r->x, r->y);
    GfxFlushScreen();
    return true;
  }
  /* Only tiles that can be seen are drawn: a rectangle far larger than
  ** the screen would otherwise cost a piece for every tile of it.  The
  ** pattern keeps its place: the first visible tile starts as far into
  ** the image as the clipped edge lies from r's. */
  int64_t left = r->x, top = r->y, right = left + r->w, bottom = top + r->h;
  PekRect screen;
  if (GfxScreenRect(&screen)) {
    left = std::max<int64_t>(left, screen.x);
    top = std::max<int64_t>(top, screen.y);
    right = std::min<int64_t>(right, (int64_t)screen.x + screen.w);
    bottom = std::min<int64_t>(bottom, (int64_t)screen.y + screen.h);
  }
  if (left < right && top < bottom)
    draw_tiles(e, (ox + (left - r->x)) % width, (oy + (top - r->y)) % height, left, top, right, bottom);
  /* One flush for the whole background. */
  GfxFlushScreen();
  return true;
}
