/*
** A compacting handle pool over a fixed arena.
**
** The pool's bookkeeping sits at the start of the arena: five 32-bit words
** (handle count, top, end of the handle table, end of the arena, offset of
** the handle table), then the handle table, which grows upward.  Blocks are
** packed against the end of the arena and grow downward; free space lies
** between the handle table and top.
**
** Every address the pool stores is a 32-bit offset from the start of the
** arena, so a block costs the same on every host:
**   [offset of its handle][relocation operations id][data, rounded up to a
**   multiple of 4][rounded data size]
** that is rounded size + 12 bytes.  The trailing size lets compaction walk
** the blocks from the end of the arena downward.  A freed block keeps its
** place, with a zero handle offset, until the next compaction.
**
** A handle is the arena offset of its handle-table word (0 = none); the word
** holds the data offset of its block, or 0 when the handle is free.  Data
** pointers are valid only until the next PoolAlloc or PoolCompact, which may
** move blocks toward the end of the arena; the owner of a block learns how
** far it moved through its relocation operations.
*/
#ifndef PAGERUNTIME_POOL_H
#define PAGERUNTIME_POOL_H

#include <cstdint>

struct Pool;
typedef uint32_t PoolHandle;

/* Called after a block's data moved by distance bytes (always toward the
** end of the arena, so positive); data is its new place. */
struct PoolOps {
  void (*relocated)(void *data, int32_t distance);
};

enum { POOL_HEADER_BYTES = 20, POOL_BLOCK_OVERHEAD = 12, POOL_GROW_HANDLES = 32 };

/* Sets up a pool of count handles over memory (4-byte aligned); null when
** the header and handle table do not fit. */
Pool *PoolInit(uint32_t count, void *memory, uint32_t size);
/* A handle to a new block of size bytes, or 0.  ops may be null (the block
** never needs to hear that it moved). */
PoolHandle PoolAlloc(Pool *pool, const PoolOps *ops, uint32_t size);
/* Marks the block free and frees its handle; the space returns at the next
** compaction.  A free or null handle is ignored. */
void PoolFree(Pool *pool, PoolHandle h);
/* Slides the live blocks against the end of the arena. */
void PoolCompact(Pool *pool);

/* The block's data, or null for a free or null handle. */
void *PoolDeref(Pool *pool, PoolHandle h);
/* The arena byte at offset (for owners that keep offsets in their blocks). */
uint8_t *PoolAt(Pool *pool, uint32_t offset);
/* The arena offset of a pointer into the arena. */
uint32_t PoolOffset(Pool *pool, const void *p);

/* Bookkeeping, for checks: bytes between the handle table and top, the
** number of handles, and top itself. */
uint32_t PoolFreeBytes(Pool *pool);
uint32_t PoolHandleCount(Pool *pool);
uint32_t PoolTop(Pool *pool);

#endif
