/*
** The compacting handle pool (layout in pool.h).
**
** Header words are read and written through memcpy, so the pool needs no
** alignment beyond what its offsets keep (every offset is a multiple of 4
** from the start of the arena).  Relocation operations live outside the
** arena; a block records the index of its operations in a small table of
** the operations ever registered (0 = none), which keeps the block header
** two 32-bit words on every host.
*/
#include <cstring>

#include "pageruntime/pool.h"

enum { POOL_COUNT = 0, POOL_TOP = 4, POOL_TABLE_END = 8, POOL_END = 12, POOL_TABLE = 16 };
enum { POOL_MAX_OPS = 16 };

static const PoolOps *pool_ops[POOL_MAX_OPS + 1];

static uint8_t *pool_base(Pool *pool) { return reinterpret_cast<uint8_t *>(pool); }

static uint32_t pool_get(Pool *pool, uint32_t off) {
  uint32_t v;
  std::memcpy(&v, pool_base(pool) + off, 4);
  return v;
}

static void pool_set(Pool *pool, uint32_t off, uint32_t v) {
  std::memcpy(pool_base(pool) + off, &v, 4);
}

/* The id recorded for ops, registering it on first use; 0 for none, or
** when the table is full (the caller fails). */
static uint32_t pool_ops_id(const PoolOps *ops, bool *full) {
  *full = false;
  if (!ops) return 0;
  for (uint32_t i = 1; i <= POOL_MAX_OPS; i++) {
    if (pool_ops[i] == ops) return i;
    if (!pool_ops[i]) {
      pool_ops[i] = ops;
      return i;
    }
  }
  *full = true;
  return 0;
}

Pool *PoolInit(uint32_t count, void *memory, uint32_t size) {
  if (!memory || reinterpret_cast<uintptr_t>(memory) % 4 != 0) return nullptr;
  size &= ~3u;
  uint64_t table_end = (uint64_t)POOL_HEADER_BYTES + 4ull * count;
  if (table_end > size) return nullptr;
  Pool *pool = reinterpret_cast<Pool *>(memory);
  pool_set(pool, POOL_COUNT, count);
  pool_set(pool, POOL_TOP, size);
  pool_set(pool, POOL_TABLE_END, (uint32_t)table_end);
  pool_set(pool, POOL_END, size);
  pool_set(pool, POOL_TABLE, POOL_HEADER_BYTES);
  std::memset(pool_base(pool) + POOL_HEADER_BYTES, 0, 4ull * count);
  return pool;
}

static PoolHandle pool_free_handle(Pool *pool) {
  uint32_t table = pool_get(pool, POOL_TABLE), end = pool_get(pool, POOL_TABLE_END);
  for (uint32_t h = table; h < end; h += 4)
    if (pool_get(pool, h) == 0) return h;
  return 0;
}

/* Grows the handle table by POOL_GROW_HANDLES zeroed handles when that
** keeps it strictly below top: a table reaching top would leave no byte
** for a block. */
static void pool_grow_table(Pool *pool) {
  uint32_t end = pool_get(pool, POOL_TABLE_END);
  uint64_t grown = (uint64_t)end + 4 * POOL_GROW_HANDLES;
  if (grown >= pool_get(pool, POOL_TOP)) return;
  std::memset(pool_base(pool) + end, 0, 4 * POOL_GROW_HANDLES);
  pool_set(pool, POOL_TABLE_END, (uint32_t)grown);
  pool_set(pool, POOL_COUNT, pool_get(pool, POOL_COUNT) + POOL_GROW_HANDLES);
}

PoolHandle PoolAlloc(Pool *pool, const PoolOps *ops, uint32_t size) {
  bool full;
  uint32_t ops_id = pool_ops_id(ops, &full);
  if (full) return 0;
  PoolHandle h = pool_free_handle(pool);
  if (!h) {
    PoolCompact(pool);
    pool_grow_table(pool);
    h = pool_free_handle(pool);
    if (!h) return 0;
  }
  int64_t need = (((int64_t)size + 3) & ~(int64_t)3) + POOL_BLOCK_OVERHEAD;
  int64_t top = (int64_t)pool_get(pool, POOL_TOP) - need;
  if (top < (int64_t)pool_get(pool, POOL_TABLE_END)) {
    PoolCompact(pool);
    top = (int64_t)pool_get(pool, POOL_TOP) - need;
    if (top < (int64_t)pool_get(pool, POOL_TABLE_END)) return 0;
  }
  uint32_t block = (uint32_t)top, data = block + 8;
  uint32_t rounded = (uint32_t)(need - POOL_BLOCK_OVERHEAD);
  pool_set(pool, block, h);
  pool_set(pool, block + 4, ops_id);
  pool_set(pool, data + rounded, rounded);
  pool_set(pool, POOL_TOP, block);
  pool_set(pool, h, data);
  return h;
}

/* True when h names a handle-table word. */
static bool pool_is_handle(Pool *pool, PoolHandle h) {
  uint32_t table = pool_get(pool, POOL_TABLE);
  return h >= table && h < pool_get(pool, POOL_TABLE_END) && (h - table) % 4 == 0;
}

void PoolFree(Pool *pool, PoolHandle h) {
  if (!pool || !pool_is_handle(pool, h)) return;
  uint32_t data = pool_get(pool, h);
  if (!data) return;
  pool_set(pool, data - 8, 0);
  pool_set(pool, h, 0);
}

void PoolCompact(Pool *pool) {
  uint32_t top = pool_get(pool, POOL_TOP);
  uint32_t rd = pool_get(pool, POOL_END), wr = rd;
  while (rd > top) {
    uint32_t span = pool_get(pool, rd - 4) + POOL_BLOCK_OVERHEAD;
    uint32_t start = rd - span;
    uint32_t h = pool_get(pool, start);
    if (h == 0) {
      rd = start;
      continue;
    }
    if (rd == wr) {
      rd = wr = start;
      continue;
    }
    /* The block moves up into the gap; copying from its end keeps an
    ** overlapping move intact, which memmove guarantees. */
    uint32_t dest = wr - span;
    std::memmove(pool_base(pool) + dest, pool_base(pool) + start, span);
    pool_set(pool, h, dest + 8);
    uint32_t ops_id = pool_get(pool, dest + 4);
    if (ops_id && ops_id <= POOL_MAX_OPS && pool_ops[ops_id] && pool_ops[ops_id]->relocated)
      pool_ops[ops_id]->relocated(pool_base(pool) + dest + 8, (int32_t)(wr - rd));
    rd = start;
    wr = dest;
  }
  pool_set(pool, POOL_TOP, wr);
}

void *PoolDeref(Pool *pool, PoolHandle h) {
  if (!pool || !pool_is_handle(pool, h)) return nullptr;
  uint32_t data = pool_get(pool, h);
  return data ? pool_base(pool) + data : nullptr;
}

uint8_t *PoolAt(Pool *pool, uint32_t offset) { return pool_base(pool) + offset; }

uint32_t PoolOffset(Pool *pool, const void *p) {
  return (uint32_t)(static_cast<const uint8_t *>(p) - pool_base(pool));
}

uint32_t PoolFreeBytes(Pool *pool) {
  return pool_get(pool, POOL_TOP) - pool_get(pool, POOL_TABLE_END);
}

uint32_t PoolHandleCount(Pool *pool) { return pool_get(pool, POOL_COUNT); }

uint32_t PoolTop(Pool *pool) { return pool_get(pool, POOL_TOP); }
