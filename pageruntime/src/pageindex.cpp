/*
** The page index: what look-ups by name learned of a page, kept for as
** long as the page is loaded.  A page may list one object as tens of
** thousands of widgets, each asking a score of names, and its objects'
** attribute arrays may overlap; passing every attribute at every look-up
** made the load grow with listings times attributes.
**
** Two levels, so that an ordinary page pays for what it looks up only:
**
** - By object.  The first look-up in an object reads its records once and
**   keeps those whose names end within PAGE_INDEX_NAME_MAX bytes, and the
**   first record whose name offset is bad.  A small object keeps them in
**   file order, passed at each look-up (a few steps, no hash); a larger
**   one keeps the first record of each name in a hash table under the
**   index's seed (XXH3, hashbytes.h), so that each later look-up is about
**   one probe whatever names the page chose.  The records read
**   this way are counted against the records the page can hold: objects
**   that do not overlap never pass that bound, however often they are
**   listed (an object is read once, whatever lists it).
**
** - By class, for the objects that come after the bound is passed (their
**   arrays overlap others').  An object's records lie a record's size
**   apart, so all the records of all objects sit at positions of a few
**   classes (the offset modulo that size).  The first such look-up in a
**   class reads every position of the class in the page once, as a
**   record, sorts those with kept names by name, then position, and
**   lists those with bad name offsets in order.  A look-up in an object
**   whose records run from s to e is then two binary searches: the first
**   position from s holding the name, and the first bad one from s, each
**   counting only below e.
**
** The answers are those of the scan: the exact name, the first of that
** name in file order, and "Bad offset" with the first bad name only when
** the look-up fails; a look-up never answers with a record past its
** object's last.
**
** Bounds: a load reads at most twice the records the page can hold (once
** by objects, once by classes), and keeps a few words for each; no
** comparison reads more than the bound's bytes of a name.  A longer wanted
** name (none the runtime asks for) is left to the scan, and so is an
** object for which memory was short.
*/
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "pagelocal.h"
#include "pageruntime/page.h"
#include "pageruntime/pekalloc.h"
#include "platform/byteorder.h"
#include "platform/hashbytes.h"

enum : uint32_t {
  PAGE_INDEX_NAME_MAX = 64, /* bytes of a kept name with its zero */
  PAGE_INDEX_CLASSES = PAGE_ATTRIBUTE_SIZE
};

/* An object's or a class's state: not read yet, read, or left to the
** next level (an object to its class, a class to the scan). */
enum : uint8_t { PAGE_INDEX_NEW, PAGE_INDEX_READ, PAGE_INDEX_PASS };

/* Sorted records: the positions of named records, by name then
** position, and the positions of records whose name offsets are bad,
** ascending (an object keeps only its first bad one). */
struct PageIndexRecords {
  uint8_t state;
  uint32_t *named;
  uint32_t *bad; /* in named's block */
  uint32_t namedCount, badCount;
};

/* An object's records by name.  A small object (PAGE_INDEX_SMALL records
** or fewer, as most widgets are) keeps its named records in file order,
** each as the head of its name (PageIndexHead) and its position, and a
** look-up passes them: no hash to compute, and never more than that many
** steps.  A larger one keeps an open-addressed table of (hash of the name,
** position) pairs, position 0 in a free pair, never more than half full;
** the first record of each name in file order only.  firstBad is the
** position of the first record whose name offset is bad, or 0. */
struct PageIndexNames {
  uint8_t state;
  bool small;
  uint32_t *pairs; /* small: three words a record, its head and position */
  uint32_t mask;   /* small: the records kept */
  uint32_t firstBad;
};

enum : uint32_t { PAGE_INDEX_SMALL = 12 };

struct PageIndexObject {
  uint32_t key; /* the object's offset + 1; 0 in a free slot */
  PageIndexNames names;
  void *notes[PAGE_NOTE_KINDS];
};

/* The objects' tables come from chunks freed with the index: a page of a
** few hundred widgets makes a few hundred small tables per load. */
struct PageIndexChunk {
  PageIndexChunk *next;
  uint8_t bytes[1];
};

enum : size_t { PAGE_INDEX_CHUNK = 8192, PAGE_INDEX_OWN_CHUNK = 1024 };

struct PageIndex {
  PageIndexRecords classes[PAGE_INDEX_CLASSES];
  PageIndexChunk *chunks;
  uint8_t *free; /* in the first chunk */
  size_t freeBytes;
  /* The objects by offset: keys in open addressing, never more than half
  ** full, and beside them (in the same block) their hashes and the
  ** objects, which come from the chunks, so that a probe reads only keys
  ** and a grown table moves only keys, hashes and pointers. */
  uint32_t *keys, *hashes; /* hashes: each key's, kept for growing */
  PageIndexObject **objects;
  uint32_t slotBits, used;
  /* Records read for objects, and the bound past which objects are left
  ** to their classes: the records the page can hold. */
  uint64_t objectReads, objectBound;
  /* The object last looked up in: a widget asks its names in a run. */
  PageIndexObject *last;
  uint64_t seed; /* of the name and offset hashes (hb_Seed) */
};

bool PageIndexOpen(Page *page) {
  PageIndexClose(page);
  PageIndex *x = (PageIndex *)PekAllocZero(sizeof(PageIndex));
  if (!x) return false;
  x->objectBound = page->size / PAGE_ATTRIBUTE_SIZE;
  x->seed = hb_Seed();
  page->index = x;
  return true;
}

void PageIndexByClass(Page *page) {
  if (page->index) page->index->objectBound = 0;
}

void PageIndexClose(Page *page) {
  PageIndex *x = page->index;
  if (!x) return;
  for (PageIndexRecords &c : x->classes) PekFree(c.named);
  while (PageIndexChunk *c = x->chunks) {
    x->chunks = c->next;
    PekFree(c);
  }
  PekFree(x->keys);
  PekFree(x);
  page->index = nullptr;
}

/* ---- sorted records ---- */

static const char *PageIndexName(const Page *page, uint32_t position) {
  return (const char *)page->bytes + PageNameOffset(page->bytes + position);
}

/* Reads count records a step apart from first, or leaves them to the scan
** when memory is short. */
static void PageIndexRead(const Page *page, PageIndexRecords *r, uint32_t first, uint32_t count, uint32_t step) {
  r->state = PAGE_INDEX_PASS;
  uint32_t *block = count ? (uint32_t *)PekAlloc((size_t)count * sizeof(uint32_t)) : nullptr;
  if (count && !block) return;
  PageCountReads(count);
  /* The named from the front, the bad from the back (then turned round). */
  uint32_t named = 0, bad = 0;
  for (uint32_t k = 0; k < count; k++) {
    uint32_t p = first + k * step, offset = PageNameOffset(page->bytes + p);
    if (!PageStringIn(page, offset)) {
      block[count - 1 - bad++] = p;
    } else if (std::memchr(page->bytes + offset, 0, std::min<uint64_t>(PAGE_INDEX_NAME_MAX, page->size - offset))) {
      block[named++] = p;
    }
  }
  std::reverse(block + count - bad, block + count);
  std::sort(block, block + named, [&](uint32_t a, uint32_t b) {
    int d = std::strcmp(PageIndexName(page, a), PageIndexName(page, b));
    return d < 0 || (d == 0 && a < b);
  });
  r->named = block;
  r->namedCount = named;
  r->bad = block + count - bad;
  r->badCount = bad;
  r->state = PAGE_INDEX_READ;
}

/* The look-up in read records, for an object whose records run from s to
** e: the found record or null, after the message a failed look-up gives. */
static const uint8_t *PageIndexSearch(const Page *page, const PageIndexRecords *r, uint32_t s, uint64_t e,
                                      const char *name) {
  const uint32_t *named = r->named, *namedEnd = named + r->namedCount;
  const uint32_t *at = std::lower_bound(named, namedEnd, s, [&](uint32_t p, uint32_t from) {
    int d = std::strcmp(PageIndexName(page, p), name);
    return d < 0 || (d == 0 && p < from);
  });
  if (at != namedEnd && *at < e && std::strcmp(PageIndexName(page, *at), name) == 0) return page->bytes + *at;
  const uint32_t *bad = r->bad, *badEnd = bad + r->badCount;
  bad = std::lower_bound(bad, badEnd, s);
  if (bad != badEnd && *bad < e) PageBadOffset(PageNameOffset(page->bytes + *bad));
  return nullptr;
}

static PageIndexObject *PageIndexSlot(const Page *page, const uint8_t *object);

/* The class's records, read on first need; null when left to the scan. */
static const PageIndexRecords *PageIndexClass(const Page *page, uint32_t s) {
  PageIndexRecords *c = &page->index->classes[s % PAGE_INDEX_CLASSES];
  if (c->state == PAGE_INDEX_NEW) {
    /* Every position of the class that can hold a whole record after an
    ** object's head. */
    const uint32_t head = PAGE_OBJECT_HEAD, step = PAGE_ATTRIBUTE_SIZE, cls = s % step;
    uint32_t first = head + (cls + step - head % step) % step;
    uint32_t count = (uint64_t)first + step <= page->size ? (page->size - first - step) / step + 1 : 0;
    PageIndexRead(page, c, first, count, step);
  }
  return c->state == PAGE_INDEX_READ ? c : nullptr;
}

/* ---- an object's names ---- */

/* Every byte of the name before its zero, under the index's own seed
** (XXH3): no page can choose names that fall together, whatever their
** length or which of their bytes differ.  It reads only the name's bytes. */
static uint32_t PageIndexHash(uint64_t seed, const char *name, size_t length) {
  return (uint32_t)hb_Hash(seed, name, length);
}

/* The length of a kept name (one that ends within PAGE_INDEX_NAME_MAX
** bytes), or PAGE_INDEX_NAME_MAX for any other. */
static size_t PageIndexNameLength(const Page *page, uint32_t offset) {
  const void *zero = std::memchr(page->bytes + offset, 0, std::min<uint64_t>(PAGE_INDEX_NAME_MAX, page->size - offset));
  return zero ? (size_t)((const uint8_t *)zero - page->bytes - offset) : (size_t)PAGE_INDEX_NAME_MAX;
}

/* Pairs of the objects' tables visited by look-ups and adds, and records
** of small objects passed by look-ups (a test hook). */
static uint64_t pageNameProbes = 0;

uint64_t PageNameProbes() { return pageNameProbes; }

/* The pair holding the name hashed h, or the free pair where it goes. */
static uint32_t *PageIndexPair(const Page *page, const PageIndexNames *n, uint32_t h, const char *name) {
  for (uint32_t i = h & n->mask;; i = (i + 1) & n->mask) {
    uint32_t *pair = n->pairs + 2 * i;
    pageNameProbes++;
    if (pair[1] == 0 || (pair[0] == h && std::strcmp(PageIndexName(page, pair[1]), name) == 0)) return pair;
  }
}

/* size zeroed bytes, word-aligned, from the index's chunks; null when
** memory is short. */
static void *PageIndexTake(PageIndex *x, size_t size) {
  size = (size + 7) & ~(size_t)7;
  if (size > x->freeBytes) {
    size_t room = size > PAGE_INDEX_OWN_CHUNK ? size : PAGE_INDEX_CHUNK;
    PageIndexChunk *c = (PageIndexChunk *)PekAllocZero(offsetof(PageIndexChunk, bytes) + room);
    if (!c) return nullptr;
    if (room == PAGE_INDEX_CHUNK || !x->chunks) {
      c->next = x->chunks;
      x->chunks = c;
      x->free = c->bytes;
      x->freeBytes = room;
    } else {
      /* A large table takes a chunk of its own, behind the one in use. */
      c->next = x->chunks->next;
      x->chunks->next = c;
      return c->bytes;
    }
  }
  void *p = x->free;
  x->free += size;
  x->freeBytes -= size;
  return p;
}

/* A kept name's first seven bytes and its length in one word: names of
** at most seven bytes are the same exactly when their heads are, longer
** ones when their heads and the rest are.  It reads only the name's bytes
** and its zero. */
static uint64_t PageIndexHead(const char *name, size_t length) {
  uint64_t head = 0;
  if (length >= 7) {
    head = ((uint64_t)bo_get_le32(name + 4) << 32 | bo_get_le32(name)) & 0x00FFFFFFFFFFFFFFu;
  } else {
    for (size_t i = 0; i < length; i++) head |= (uint64_t)(uint8_t)name[i] << (8 * i);
  }
  return head | (uint64_t)length << 56;
}

/* Reads an object's count records from s once, or leaves it to its class
** when memory is short. */
static void PageIndexReadObject(const Page *page, PageIndexNames *n, uint32_t s, uint32_t count) {
  n->state = PAGE_INDEX_PASS;
  n->small = count <= PAGE_INDEX_SMALL;
  uint32_t size = 4;
  while (size < 2 * (uint64_t)count) size *= 2;
  n->pairs = (uint32_t *)PageIndexTake(page->index, (n->small ? 3 * (size_t)count : (size_t)size * 2) * sizeof(uint32_t));
  if (!n->pairs && count) return;
  n->mask = n->small ? 0 : size - 1;
  PageCountReads(count);
  for (uint32_t k = 0; k < count; k++) {
    uint32_t p = s + k * PAGE_ATTRIBUTE_SIZE, offset = PageNameOffset(page->bytes + p);
    if (!PageStringIn(page, offset)) {
      if (!n->firstBad) n->firstBad = p;
      continue;
    }
    size_t length = PageIndexNameLength(page, offset);
    if (length >= PAGE_INDEX_NAME_MAX) continue;
    const char *name = (const char *)page->bytes + offset;
    if (n->small) {
      uint64_t head = PageIndexHead(name, length);
      uint32_t *entry = n->pairs + 3 * n->mask++;
      std::memcpy(entry, &head, sizeof head);
      entry[2] = p;
      continue;
    }
    uint32_t h = PageIndexHash(page->index->seed, name, length);
    uint32_t *pair = PageIndexPair(page, n, h, name);
    if (pair[1]) continue; /* the first of the name answers */
    pair[0] = h;
    pair[1] = p;
  }
  n->state = PAGE_INDEX_READ;
}

/* The first of a small object's kept records named name, or 0. */
static uint32_t PageIndexPass(const Page *page, const PageIndexNames *n, const char *name, size_t length) {
  const uint64_t head = PageIndexHead(name, length);
  for (uint32_t i = 0; i < n->mask; i++) {
    const uint32_t *entry = n->pairs + 3 * i;
    uint64_t h;
    std::memcpy(&h, entry, sizeof h);
    pageNameProbes++;
    if (h == head && (length <= 7 || std::strcmp(PageIndexName(page, entry[2]) + 7, name + 7) == 0)) return entry[2];
  }
  return 0;
}

static const uint8_t *PageIndexSearchObject(const Page *page, const PageIndexNames *n, const char *name,
                                            size_t length) {
  uint32_t found = n->small ? PageIndexPass(page, n, name, length)
                            : PageIndexPair(page, n, PageIndexHash(page->index->seed, name, length), name)[1];
  if (found) return page->bytes + found;
  if (n->firstBad) PageBadOffset(PageNameOffset(page->bytes + n->firstBad));
  return nullptr;
}

bool PageIndexFind(const Page *page, const uint8_t *object, const char *name, const uint8_t **found) {
  PageIndex *x = page->index;
  size_t length = x ? std::strlen(name) : (size_t)PAGE_INDEX_NAME_MAX;
  if (length >= PAGE_INDEX_NAME_MAX) return false;
  uint32_t s = (uint32_t)(object - page->bytes) + PAGE_OBJECT_HEAD, count = bo_get_be32(object + 8);
  PageIndexObject *o = x->last && x->last->key == s - PAGE_OBJECT_HEAD + 1 ? x->last : PageIndexSlot(page, object);
  if (o) {
    x->last = o;
    if (o->names.state == PAGE_INDEX_NEW) {
      if (x->objectReads + count <= x->objectBound) {
        x->objectReads += count;
        PageIndexReadObject(page, &o->names, s, count);
      } else {
        o->names.state = PAGE_INDEX_PASS;
      }
    }
    if (o->names.state == PAGE_INDEX_READ) {
      *found = PageIndexSearchObject(page, &o->names, name, length);
      return true;
    }
  }
  const PageIndexRecords *r = PageIndexClass(page, s);
  if (!r) return false;
  *found = PageIndexSearch(page, r, s, s + (uint64_t)PAGE_ATTRIBUTE_SIZE * count, name);
  return true;
}

/* ---- objects, by offset ---- */

/* The page chooses where its objects sit, so their offsets are hashed
** under the seed too. */
static uint32_t PageIndexKeyHash(const PageIndex *x, uint32_t key) {
  return (uint32_t)hb_Hash(x->seed, &key, sizeof key);
}

/* Slots of the object table visited (a test hook). */
static uint64_t pageObjectProbes = 0;

uint64_t PageObjectProbes() { return pageObjectProbes; }

/* The slot holding key (hashed h), or the free slot where it would go. */
static uint32_t PageIndexProbe(const PageIndex *x, uint32_t key, uint32_t h) {
  uint32_t mask = (1u << x->slotBits) - 1;
  for (uint32_t i = h >> (32 - x->slotBits);; i = (i + 1) & mask) {
    pageObjectProbes++;
    if (x->keys[i] == key || x->keys[i] == 0) return i;
  }
}

static bool PageIndexGrow(PageIndex *x) {
  uint32_t bits = x->slotBits ? x->slotBits + 1 : 6;
  if (bits > 31) return false;
  uint32_t *oldKeys = x->keys, *oldHashes = x->hashes;
  PageIndexObject **oldObjects = x->objects;
  uint32_t oldCount = x->slotBits ? 1u << x->slotBits : 0;
  uint8_t *block = (uint8_t *)PekAllocZero((2 * sizeof(uint32_t) + sizeof(PageIndexObject *)) << bits);
  if (!block) return false;
  x->keys = (uint32_t *)block;
  x->hashes = (uint32_t *)(block + (sizeof(uint32_t) << bits));
  x->objects = (PageIndexObject **)(block + (2 * sizeof(uint32_t) << bits));
  x->slotBits = bits;
  for (uint32_t i = 0; i < oldCount; i++)
    if (oldKeys[i]) {
      uint32_t at = PageIndexProbe(x, oldKeys[i], oldHashes[i]);
      x->keys[at] = oldKeys[i];
      x->hashes[at] = oldHashes[i];
      x->objects[at] = oldObjects[i];
    }
  PekFree(oldKeys);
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
  uint32_t h = PageIndexKeyHash(x, key), at = x->keys ? PageIndexProbe(x, key, h) : 0;
  if (x->keys && x->keys[at] == key) return x->objects[at];
  PageIndexObject *o = (PageIndexObject *)PageIndexTake(x, sizeof(PageIndexObject));
  if (!o) return nullptr;
  if (2 * ((uint64_t)x->used + 1) > (x->slotBits ? 1u << x->slotBits : 0)) {
    if (!PageIndexGrow(x)) return nullptr; /* o stays unused in its chunk */
    at = PageIndexProbe(x, key, h);
  }
  o->key = key;
  x->keys[at] = key;
  x->hashes[at] = h;
  x->objects[at] = o;
  x->used++;
  return o;
}

void *PageObjectNote(const Page *page, const uint8_t *object, PageNoteKind kind) {
  PageIndex *x = page->index;
  uint32_t key = PageIndexKey(page, object);
  if (!x || !x->keys || !key) return nullptr;
  uint32_t at = PageIndexProbe(x, key, PageIndexKeyHash(x, key));
  return x->keys[at] ? x->objects[at]->notes[kind] : nullptr;
}

void PageSetObjectNote(const Page *page, const uint8_t *object, PageNoteKind kind, void *note) {
  PageIndexObject *o = PageIndexSlot(page, object);
  if (o) o->notes[kind] = note;
}
