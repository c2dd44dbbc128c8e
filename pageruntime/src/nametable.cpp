/*
** Name tables (nametable.h).  A name is hashed once per add or look-up,
** every byte of it, under the table's own seed (XXH3 through hashbytes.h:
** a page cannot choose names that fall together), and compared byte for
** byte only with the names of the same hash and length: a look-up reads
** at most NAME_TABLE_MAX bytes of the wanted name and as many of the kept
** one it matches.
*/
#include "pageruntime/nametable.h"

#include <cstring>

#include "pageruntime/pekalloc.h"
#include "platform/hashbytes.h"

struct NameTableEntry {
  const char *name; /* null in a free slot */
  void *record;
  uint32_t hash, length;
};

static uint64_t nameTableBytes = 0, nameTableProbes = 0;

uint64_t NameTableBytesRead() { return nameTableBytes; }
uint64_t NameTableProbes() { return nameTableProbes; }

/* The name's length, or NAME_TABLE_MAX + 1 for a longer one. */
static size_t NameLength(const char *name) {
  size_t n = strnlen(name, NAME_TABLE_MAX + 1);
  nameTableBytes += n;
  return n;
}

static uint32_t NameHash(uint64_t seed, const char *name, size_t length) {
  nameTableBytes += length;
  return (uint32_t)hb_Hash(seed, name, length);
}

/* The slot holding the name, or the free slot where it would go. */
static NameTableEntry *NameProbe(const NameTable *t, const char *name, uint32_t hash, uint32_t length) {
  uint32_t mask = (1u << t->bits) - 1;
  for (uint32_t i = hash & mask;; i = (i + 1) & mask) {
    NameTableEntry *e = &t->slots[i];
    nameTableProbes++;
    if (!e->name) return e;
    if (e->hash == hash && e->length == length) {
      nameTableBytes += length;
      if (e->name == name || std::memcmp(e->name, name, length) == 0) return e;
    }
  }
}

static bool NameTableGrow(NameTable *t) {
  uint32_t bits = t->bits ? t->bits + 1 : 5;
  if (bits > 30) return false;
  NameTableEntry *old = t->slots;
  uint32_t oldCount = t->bits ? 1u << t->bits : 0;
  t->slots = (NameTableEntry *)PekAllocZero(sizeof(NameTableEntry) << bits);
  if (!t->slots) {
    t->slots = old;
    return false;
  }
  t->bits = bits;
  for (uint32_t i = 0; i < oldCount; i++)
    if (old[i].name) *NameProbe(t, old[i].name, old[i].hash, old[i].length) = old[i];
  PekFree(old);
  return true;
}

bool NameTableAdd(NameTable *t, const char *name, void *record) {
  if (!name) return true;
  size_t length = NameLength(name);
  if (length > NAME_TABLE_MAX) return true;
  /* A table draws its seed once (the system's random source is a system
  ** call), and keeps it when cleared: a page cannot learn it either way.
  ** A seed is never 0, which marks a table that has none yet: drawn again,
  ** it would hash later names apart from those kept. */
  if (!t->seed) t->seed = hb_Seed() | 1;
  if (2 * ((uint64_t)t->used + 1) > (t->bits ? 1u << t->bits : 0) && !NameTableGrow(t)) {
    t->incomplete = true;
    return false;
  }
  uint32_t hash = NameHash(t->seed, name, length);
  NameTableEntry *e = NameProbe(t, name, hash, (uint32_t)length);
  if (e->name) return true;
  *e = {name, record, hash, (uint32_t)length};
  t->used++;
  return true;
}

void *NameTableFind(const NameTable *t, const char *name) {
  if (!name || !t->slots) return nullptr;
  size_t length = NameLength(name);
  if (length > NAME_TABLE_MAX) return nullptr;
  NameTableEntry *e = NameProbe(t, name, NameHash(t->seed, name, length), (uint32_t)length);
  return e->name ? e->record : nullptr;
}

bool NameTableSame(const char *a, const char *b) {
  size_t i = 0;
  while (a[i] && a[i] == b[i]) i++;
  nameTableBytes += i + 1;
  return a[i] == b[i];
}

void NameTableClear(NameTable *t) {
  PekFree(t->slots);
  const uint64_t seed = t->seed;
  *t = NameTable{};
  t->seed = seed;
}
