/*
** The page index: what look-ups by name learned of a page, kept for as
** long as the page is loaded.  A page may list one object as tens of
** thousands of widgets, each asking a score of names, and its objects'
** attribute arrays may overlap; passing every attribute at every look-up
** made the load grow with listings times attributes.
**
** An object's records lie a record's size apart, so all the records of
** all objects sit at positions of a few classes (the offset modulo that
** size).  The first look-up in an object of a class reads every position
** of the class in the page once, as a record: those whose names end
** within PAGE_INDEX_NAME_MAX bytes are sorted by name, then position, and
** those whose name offsets are bad are listed in order.  A look-up in an
** object whose records run from s to e is then two binary searches: the
** first position from s holding the name, and the first bad one from s,
** each counting only below e.  The answers are those of the scan: the
** exact name, the first of that name in file order, and "Bad offset" with
** the first bad name only when the look-up fails.
**
** Bounds: a load reads each position of the page at most once, however
** many objects share or overlap records, and keeps a word for each at
** most; no comparison reads more than the bound's bytes of a name.  A
** longer wanted name (none the runtime asks for) is left to the scan, and
** so is a class for which memory was short.
*/
#include <algorithm>
#include <cstring>

#include "pagelocal.h"
#include "pageruntime/page.h"
#include "pageruntime/pekalloc.h"
#include "platform/byteorder.h"

enum : uint32_t {
  PAGE_INDEX_NAME_MAX = 64, /* bytes of a kept name with its zero */
  PAGE_INDEX_CLASSES = PAGE_ATTRIBUTE_SIZE
};

/* A class's state: not read yet, read, or left to the scan. */
enum : uint8_t { PAGE_CLASS_NEW, PAGE_CLASS_READ, PAGE_CLASS_SCAN };

struct PageIndexClass {
  uint8_t state;
  uint32_t *named; /* positions with names, by name then position */
  uint32_t *bad;   /* positions with bad name offsets, ascending (in named's block) */
  uint32_t namedCount, badCount;
};

struct PageIndexObject {
  uint32_t key; /* the object's offset + 1; 0 in a free slot */
  void *note;
};

struct PageIndex {
  PageIndexClass classes[PAGE_INDEX_CLASSES];
  PageIndexObject *slots; /* open addressing, never more than half full */
  uint32_t slotBits, used;
};

bool PageIndexOpen(Page *page) {
  PageIndexClose(page);
  PageIndex *x = (PageIndex *)PekAllocZero(sizeof(PageIndex));
  if (!x) return false;
  page->index = x;
  return true;
}

void PageIndexClose(Page *page) {
  PageIndex *x = page->index;
  if (!x) return;
  for (PageIndexClass &c : x->classes) PekFree(c.named);
  PekFree(x->slots);
  PekFree(x);
  page->index = nullptr;
}

/* ---- names by position ---- */

static const char *PageIndexName(const Page *page, uint32_t position) {
  return (const char *)page->bytes + PageNameOffset(page->bytes + position);
}

/* Reads every position of the class that can hold a whole record after
** an object's head, or leaves the class to the scan. */
static void PageIndexReadClass(const Page *page, PageIndexClass *c, uint32_t cls) {
  c->state = PAGE_CLASS_SCAN;
  const uint32_t head = PAGE_OBJECT_HEAD, step = PAGE_ATTRIBUTE_SIZE;
  uint32_t first = head + (cls + step - head % step) % step;
  uint32_t count = (uint64_t)first + step <= page->size ? (page->size - first - step) / step + 1 : 0;
  uint32_t *block = count ? (uint32_t *)PekAlloc((size_t)count * sizeof(uint32_t)) : nullptr;
  if (count && !block) return;
  PageCountReads(count);
  /* The named from the front, the bad from the back (then turned round). */
  uint32_t named = 0, bad = 0;
  for (uint32_t k = 0; k < count; k++) {
    uint32_t p = first + k * step, offset = PageNameOffset(page->bytes + p);
    if (!PageStringIn(page, offset))
      block[count - 1 - bad++] = p;
    else if (std::memchr(page->bytes + offset, 0, std::min<uint64_t>(PAGE_INDEX_NAME_MAX, page->size - offset)))
      block[named++] = p;
  }
  std::reverse(block + count - bad, block + count);
  std::sort(block, block + named, [&](uint32_t a, uint32_t b) {
    int d = std::strcmp(PageIndexName(page, a), PageIndexName(page, b));
    return d < 0 || (d == 0 && a < b);
  });
  c->named = block;
  c->namedCount = named;
  c->bad = block + count - bad;
  c->badCount = bad;
  c->state = PAGE_CLASS_READ;
}

bool PageIndexFind(const Page *page, const uint8_t *object, const char *name, const uint8_t **found) {
  PageIndex *x = page->index;
  if (!x || std::strlen(name) >= PAGE_INDEX_NAME_MAX) return false;
  uint32_t s = (uint32_t)(object - page->bytes) + PAGE_OBJECT_HEAD;
  uint64_t e = s + (uint64_t)PAGE_ATTRIBUTE_SIZE * bo_get_be32(object + 8);
  PageIndexClass *c = &x->classes[s % PAGE_INDEX_CLASSES];
  if (c->state == PAGE_CLASS_NEW) PageIndexReadClass(page, c, s % PAGE_INDEX_CLASSES);
  if (c->state != PAGE_CLASS_READ) return false;
  const uint32_t *named = c->named, *namedEnd = named + c->namedCount;
  const uint32_t *at = std::lower_bound(named, namedEnd, s, [&](uint32_t p, uint32_t from) {
    int d = std::strcmp(PageIndexName(page, p), name);
    return d < 0 || (d == 0 && p < from);
  });
  if (at != namedEnd && *at < e && std::strcmp(PageIndexName(page, *at), name) == 0) {
    *found = page->bytes + *at;
    return true;
  }
  const uint32_t *bad = c->bad, *badEnd = bad + c->badCount;
  bad = std::lower_bound(bad, badEnd, s);
  if (bad != badEnd && *bad < e) PageBadOffset(PageNameOffset(page->bytes + *bad));
  *found = nullptr;
  return true;
}

/* ---- notes, by object offset ---- */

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
  x->used++;
  return o;
}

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
