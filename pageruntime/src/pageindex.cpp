/*
** The page index: what look-ups by name learned of each object, kept for
** as long as the page is loaded.  A page may list one object as tens of
** thousands of widgets, each asking a score of names; passing every
** attribute at every look-up made the load grow with listings times
** attributes.
**
** On an object's first look-up its attributes are read once: the numbers
** of those whose names end within PAGE_INDEX_NAME_MAX bytes go to the pool
** in name order, only the first in file order of each name kept, and the
** first bad name offset is noted.  A look-up is then a binary search over
** names of that bound.  Answers are those of the scan: the exact name,
** the first of its kind, and "Bad offset" only when the look-up fails.
**
** Bounds: a longer wanted name (none the runtime asks for) is left to the
** scan, and so is an object once the records read into the pool would
** pass the page's size over a record's, which is all that the objects of
** a page hold unless their attribute arrays overlap.  So the pool stays
** below half the page's size, there is one slot per object looked up, and
** no comparison reads more than the bound's bytes of a name.
*/
#include <algorithm>
#include <cstring>

#include "pagelocal.h"
#include "pageruntime/page.h"
#include "pageruntime/pekalloc.h"
#include "platform/byteorder.h"

enum : uint32_t {
  PAGE_INDEX_NAME_MAX = 64, /* bytes of a kept name with its zero */
  PAGE_INDEX_NO_BAD = UINT32_MAX
};

/* An object's state: not read yet, read into the pool, or left to the
** scan. */
enum : uint8_t { PAGE_OBJECT_NEW, PAGE_OBJECT_READ, PAGE_OBJECT_SCAN };

struct PageIndexObject {
  uint32_t key;          /* the object's offset + 1; 0 in a free slot */
  uint8_t state;
  uint32_t first, count; /* its kept attribute numbers in the pool */
  uint32_t bad;          /* its first bad name offset, or PAGE_INDEX_NO_BAD */
  void *note;
};

struct PageIndex {
  PageIndexObject *slots; /* open addressing, never more than half full */
  uint32_t slotBits, used;
  uint32_t *pool;
  uint32_t poolUsed, poolSize;
  uint64_t budget; /* attribute records still to be read into the pool */
};

bool PageIndexOpen(Page *page) {
  PageIndexClose(page);
  PageIndex *x = (PageIndex *)PekAllocZero(sizeof(PageIndex));
  if (!x) return false;
  x->budget = page->size / PAGE_ATTRIBUTE_SIZE;
  page->index = x;
  return true;
}

void PageIndexClose(Page *page) {
  PageIndex *x = page->index;
  if (!x) return;
  PekFree(x->slots);
  PekFree(x->pool);
  PekFree(x);
  page->index = nullptr;
}

/* ---- objects by offset ---- */

static uint32_t PageIndexHome(const PageIndex *x, uint32_t key) {
  /* The product's high bits: objects often sit at offsets of one spacing. */
  return (uint32_t)(key * 2654435761u) >> (32 - x->slotBits);
}

/* The slot holding key, or the free slot where it would go. */
static PageIndexObject *PageIndexProbe(const PageIndex *x, uint32_t key) {
  uint32_t mask = (1u << x->slotBits) - 1;
  for (uint32_t i = PageIndexHome(x, key);; i = (i + 1) & mask)
    if (x->slots[i].key == key || x->slots[i].key == 0) return &x->slots[i];
}

static bool PageIndexGrow(PageIndex *x) {
  uint32_t bits = x->slotBits ? x->slotBits + 1 : 6;
  if (bits > 31) return false;
  PageIndexObject *old = x->slots;
  uint32_t oldCount = x->slotBits ? 1u << x->slotBits : 0;
  x->slots = (PageIndexObject *)PekAllocZero(sizeof(PageIndexObject) << bits);
  if (!x->slots) {
    x->slots = old;
    return false;
  }
  x->slotBits = bits;
  for (uint32_t i = 0; i < oldCount; i++)
    if (old[i].key) *PageIndexProbe(x, old[i].key) = old[i];
  PekFree(old);
  return true;
}

/* The object's key: its offset + 1, or 0 for one outside the page. */
static uint32_t PageIndexKey(const Page *page, const uint8_t *object) {
  if (!object || object < page->bytes || (uint64_t)(object - page->bytes) >= page->size) return 0;
  return (uint32_t)(object - page->bytes) + 1;
}

/* The object's slot, added when absent; null without an index, for an
** object outside the page, or when memory is short. */
static PageIndexObject *PageIndexSlot(const Page *page, const uint8_t *object) {
  PageIndex *x = page->index;
  uint32_t key = PageIndexKey(page, object);
  if (!x || !key) return nullptr;
  PageIndexObject *o = x->slots ? PageIndexProbe(x, key) : nullptr;
  if (o && o->key == key) return o;
  if (2 * ((uint64_t)x->used + 1) > (x->slotBits ? 1u << x->slotBits : 0)) {
    if (!PageIndexGrow(x)) return nullptr;
    o = PageIndexProbe(x, key);
  }
  o->key = key;
  o->state = PAGE_OBJECT_NEW;
  o->bad = PAGE_INDEX_NO_BAD;
  x->used++;
  return o;
}

/* ---- names of one object ---- */

/* The i-th attribute record, not counted as read: the index counts its
** reading of an object once, whole. */
static const uint8_t *PageIndexRecord(const uint8_t *object, uint32_t i) {
  return object + PAGE_OBJECT_HEAD + (size_t)PAGE_ATTRIBUTE_SIZE * i;
}

static const char *PageIndexName(const Page *page, const uint8_t *object, uint32_t i) {
  return (const char *)page->bytes + PageNameOffset(PageIndexRecord(object, i));
}

/* Room for n more numbers in the pool. */
static bool PageIndexReserve(PageIndex *x, uint32_t n) {
  if (n <= x->poolSize - x->poolUsed) return true;
  uint64_t size = std::max<uint64_t>((uint64_t)x->poolUsed + n, 2 * (uint64_t)x->poolSize);
  size = std::min<uint64_t>(std::max<uint64_t>(size, 256), UINT32_MAX);
  if (size - x->poolUsed < n) return false;
  uint32_t *pool = (uint32_t *)PekAlloc(size * sizeof(uint32_t));
  if (!pool) return false;
  if (x->poolUsed) std::memcpy(pool, x->pool, x->poolUsed * sizeof(uint32_t));
  PekFree(x->pool);
  x->pool = pool;
  x->poolSize = (uint32_t)size;
  return true;
}

/* Reads the object's attributes into the pool, or leaves it to the scan. */
static void PageIndexRead(const Page *page, PageIndex *x, PageIndexObject *o, const uint8_t *object) {
  uint32_t count = bo_get_be32(object + 8);
  o->state = PAGE_OBJECT_SCAN;
  if (count > x->budget || !PageIndexReserve(x, count)) return;
  x->budget -= count;
  PageCountReads(count);
  uint32_t *names = x->pool + x->poolUsed, n = 0;
  for (uint32_t i = 0; i < count; i++) {
    uint32_t offset = PageNameOffset(PageIndexRecord(object, i));
    if (!PageStringIn(page, offset)) {
      if (o->bad == PAGE_INDEX_NO_BAD) o->bad = offset;
    } else if (std::memchr(page->bytes + offset, 0, std::min<uint64_t>(PAGE_INDEX_NAME_MAX, page->size - offset))) {
      names[n++] = i;
    }
  }
  auto before = [&](uint32_t a, uint32_t b) {
    int c = std::strcmp(PageIndexName(page, object, a), PageIndexName(page, object, b));
    return c < 0 || (c == 0 && a < b);
  };
  std::sort(names, names + n, before);
  uint32_t kept = 0;
  for (uint32_t k = 0; k < n; k++)
    if (!kept || std::strcmp(PageIndexName(page, object, names[kept - 1]), PageIndexName(page, object, names[k])))
      names[kept++] = names[k];
  o->first = x->poolUsed;
  o->count = kept;
  x->poolUsed += kept;
  o->state = PAGE_OBJECT_READ;
}

bool PageIndexFind(const Page *page, const uint8_t *object, const char *name, const uint8_t **found) {
  if (std::strlen(name) >= PAGE_INDEX_NAME_MAX) return false;
  PageIndexObject *o = PageIndexSlot(page, object);
  if (!o) return false;
  if (o->state == PAGE_OBJECT_NEW) PageIndexRead(page, page->index, o, object);
  if (o->state != PAGE_OBJECT_READ) return false;
  const uint32_t *names = page->index->pool + o->first, *end = names + o->count;
  const uint32_t *at = std::lower_bound(names, end, name, [&](uint32_t i, const char *want) {
    return std::strcmp(PageIndexName(page, object, i), want) < 0;
  });
  if (at != end && std::strcmp(PageIndexName(page, object, *at), name) == 0) {
    *found = PageIndexRecord(object, *at);
    return true;
  }
  if (o->bad != PAGE_INDEX_NO_BAD) PageBadOffset(o->bad);
  *found = nullptr;
  return true;
}

/* ---- notes ---- */

void *PageObjectNote(const Page *page, const uint8_t *object) {
  PageIndex *x = page->index;
  uint32_t key = PageIndexKey(page, object);
  if (!x || !x->slots || !key) return nullptr;
  PageIndexObject *o = PageIndexProbe(x, key);
  return o->key ? o->note : nullptr;
}

void PageSetObjectNote(const Page *page, const uint8_t *object, void *note) {
  PageIndexObject *o = PageIndexSlot(page, object);
  if (o) o->note = note;
}
