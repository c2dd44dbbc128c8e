/*
** Name tables (nametable.h).  A name is hashed once per add or look-up,
** under the table's own seed, and compared byte for byte only with the
** names of the same hash and length: a look-up reads at most NAME_TABLE_MAX
** bytes of the wanted name and as many of the kept one it matches.
*/
#include "pageruntime/nametable.h"

#include <cstring>
#include <random>

#include "pageruntime/pekalloc.h"

struct NameTableEntry {
  const char *name; /* null in a free slot */
  void *record;
  uint32_t hash, length;
};

static uint64_t nameTableBytes = 0;

uint64_t NameTableBytesRead() { return nameTableBytes; }

/* The name's length, or NAME_TABLE_MAX + 1 for a longer one. */
static size_t NameLength(const char *name) {
  size_t n = strnlen(name, NAME_TABLE_MAX + 1);
  nameTableBytes += n;
  return n;
}

static uint32_t NameHash(uint64_t seed, const char *name, size_t length) {
  uint64_t h = seed ^ (length * 0x9E3779B97F4A7C15u);
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t chunk;
    std::memcpy(&chunk, name + i, 8);
    h = (h ^ chunk) * 0xFF51AFD7ED558CCDu;
    h ^= h >> 29;
  }
  uint64_t tail = 0;
  for (size_t k = 0; i < length; i++, k += 8) tail |= (uint64_t)(uint8_t)name[i] << k;
  h = (h ^ tail) * 0xC4CEB9FE1A85EC53u;
  nameTableBytes += length;
  return (uint32_t)(h ^ (h >> 32));
}

/* The slot holding the name, or the free slot where it would go. */
static NameTableEntry *NameProbe(const NameTable *t, const char *name, uint32_t hash, uint32_t length) {
  uint32_t mask = (1u << t->bits) - 1;
  for (uint32_t i = hash & mask;; i = (i + 1) & mask) {
    NameTableEntry *e = &t->slots[i];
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
  if (!t->slots) {
    static uint64_t seed = std::random_device()() * 0x9E3779B97F4A7C15u ^ (uint64_t)(uintptr_t)&seed;
    seed = (seed ^ (seed >> 31)) * 0xBF58476D1CE4E5B9u + 0x94D049BB133111EBu;
    t->seed = seed;
  }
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
  *t = NameTable{};
}
