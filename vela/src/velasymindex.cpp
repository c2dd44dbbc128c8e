/*
** The symbol index: every Symbol of the symbol table by its name, beside the
** table's chains and outside the heap.
**
** The table's buckets go by the 16-bit byte hash, which a file can make
** collide at will (names sharing one value are easy to compute), and a
** look-up in a bucket compares names along its whole chain.  The index
** keys each name by XXH3 of its bytes under a seed drawn when it is made
** (hashbytes.h), so a file cannot choose names that fall together, and
** interning costs about one probe whatever names were interned before.
**
** Invariants:
** - The index holds exactly the Symbols of the symbol table.  The table
**   still gets every Symbol as before (its chains, its growth, the heap it
**   takes and so every figure a script or the collector shows are
**   unchanged); the index only answers which Symbol a name has.
** - Symbols never move (they live in blocks outside the collected heap)
**   and are never freed before the interpreter, so the index keeps plain
**   pointers that every collection leaves right.
** - Open addressing with linear probing, never more than half full; a
**   slot with no Symbol is free.  The table doubles when a Symbol would
**   pass half, moving the kept keys (no name is hashed again): past its
**   first 256 slots it holds at most four slots (64 bytes) a Symbol, and
**   all its growths together move fewer keys than there are Symbols.
** - Memory short for the index turns it off for good (symbolIndexOff):
**   the chains alone answer from then on, as they always could.  It is
**   never opened again: an empty index would answer that the names
**   interned before have no Symbol, and they would get second ones.
** - Every block of the index comes through IndexAlloc, where the tests'
**   failure hook (VelaSymbolIndexFailAfter) makes memory short on purpose.
** - Equal keys do not make equal names: a look-up compares the length and
**   every byte of the name too.  Tests make every key equal through
**   VelaSymbolIndexKeyMask, which an index reads once, when it is made.
*/
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/hashbytes.h"
#include "velaint.h"

struct VelaSymbolSlot {
  uint64_t key;
  VelaSymbol *symbol; /* null in a free slot */
};

struct VelaSymbolIndex {
  uint64_t seed;
  uint64_t keyMask; /* bits of a key kept: all, unless a test cut them */
  VelaSymbolSlot *slots;
  uint32_t mask; /* slots - 1, slots a power of two */
  uint32_t used;
};

enum : uint32_t { VELA_SYMBOL_INDEX_FIRST = 256 };

/* Blocks the index may still obtain before every further one fails; -1:
** no limit.  Only tests set it; shared by every interpreter. */
static std::atomic<int32_t> indexBudget{-1};

void VelaSymbolIndexFailAfter(int32_t n) { indexBudget.store(n < 0 ? -1 : n, std::memory_order_relaxed); }

/* Key bits the indexes made from now on keep; only tests cut them. */
static std::atomic<uint64_t> indexKeyMask{~(uint64_t)0};

void VelaSymbolIndexKeyMask(uint64_t mask) { indexKeyMask.store(mask, std::memory_order_relaxed); }

/* count zeroed items of size bytes, or null when memory is short. */
static void *IndexAlloc(size_t count, size_t size) {
  int32_t budget = indexBudget.load(std::memory_order_relaxed);
  if (budget == 0) return nullptr;
  void *p = calloc(count, size);
  if (p && budget > 0) indexBudget.store(budget - 1, std::memory_order_relaxed);
  return p;
}

/* A name's key: every byte under the index's own seed. */
static uint64_t NameKey(const VelaSymbolIndex *x, const void *bytes, size_t length) {
  return hb_Hash(x->seed, bytes, length) & x->keyMask;
}

static void IndexOff(VelaInterpreter *in) {
  VelaSymbolIndexFree(in);
  in->symbolIndexOff = true;
}

static bool IndexOpen(VelaInterpreter *in) {
  VelaSymbolIndex *x = (VelaSymbolIndex *)IndexAlloc(1, sizeof(VelaSymbolIndex));
  VelaSymbolSlot *slots = x ? (VelaSymbolSlot *)IndexAlloc(VELA_SYMBOL_INDEX_FIRST, sizeof(VelaSymbolSlot)) : nullptr;
  if (!x || !slots) {
    free(x);
    free(slots);
    return false;
  }
  x->seed = hb_Seed();
  x->keyMask = indexKeyMask.load(std::memory_order_relaxed);
  x->slots = slots;
  x->mask = VELA_SYMBOL_INDEX_FIRST - 1;
  in->symbolIndex = x;
  return true;
}

static void PutSlot(VelaSymbolSlot *slots, uint32_t mask, uint64_t key, VelaSymbol *s) {
  uint32_t i = (uint32_t)key & mask;
  while (slots[i].symbol) i = (i + 1) & mask;
  slots[i].key = key;
  slots[i].symbol = s;
}

static bool IndexGrow(VelaSymbolIndex *x) {
  uint32_t count = x->mask + 1;
  if (count > UINT32_MAX / 2) return false;
  VelaSymbolSlot *slots = (VelaSymbolSlot *)IndexAlloc((size_t)count * 2, sizeof(VelaSymbolSlot));
  if (!slots) return false;
  for (uint32_t i = 0; i < count; i++)
    if (x->slots[i].symbol) PutSlot(slots, count * 2 - 1, x->slots[i].key, x->slots[i].symbol);
  free(x->slots);
  x->slots = slots;
  x->mask = count * 2 - 1;
  return true;
}

bool VelaSymbolIndexFind(VelaInterpreter *in, const void *bytes, size_t length, uint64_t *key, VelaValue *found) {
  if (in->symbolIndexOff) return false;
  if (!in->symbolIndex && !IndexOpen(in)) {
    IndexOff(in);
    return false;
  }
  VelaSymbolIndex *x = in->symbolIndex;
  *key = NameKey(x, bytes, length);
  *found = 0;
  for (uint32_t i = (uint32_t)*key & x->mask;; i = (i + 1) & x->mask) {
    VelaSymbol *s = x->slots[i].symbol;
    in->internProbes++;
    if (!s) return true;
    if (x->slots[i].key == *key && s->length == length && memcmp(s->name, bytes, length) == 0) {
      *found = (VelaValue)s;
      return true;
    }
  }
}

void VelaSymbolIndexAdd(VelaInterpreter *in, VelaValue symbol, uint64_t key) {
  VelaSymbolIndex *x = in->symbolIndex;
  if (!x) return;
  if ((uint64_t)(x->used + 1) * 2 > (uint64_t)x->mask + 1 && !IndexGrow(x)) {
    IndexOff(in);
    return;
  }
  PutSlot(x->slots, x->mask, key, VelaAsSymbol(symbol));
  x->used++;
}

void VelaSymbolIndexFree(VelaInterpreter *in) {
  if (VelaSymbolIndex *x = in->symbolIndex) {
    free(x->slots);
    free(x);
  }
  in->symbolIndex = nullptr;
}

size_t VelaSymbolIndexBytes(VelaInterpreter *in) {
  VelaSymbolIndex *x = in->symbolIndex;
  return x ? sizeof *x + ((size_t)x->mask + 1) * sizeof(VelaSymbolSlot) : 0;
}

uint64_t VelaSymbolIndexKey(VelaInterpreter *in, const void *bytes, size_t length) {
  VelaSymbolIndex *x = in->symbolIndex;
  return x ? NameKey(x, bytes, length) : 0;
}
