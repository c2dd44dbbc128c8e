/*
** The page runtime's heap.  Every record of the runtime comes from
** PekAlloc and goes back through PekFree; PekAlloc answers null when memory
** is short and every caller fails softly (false or null, no exit).
**
** Tests make memory "short" on purpose with PekAllocFailAfter: after n more
** successful allocations every further one fails, until the limit is
** lifted again with a negative n; PekAllocLive lets them see when records
** are released, and PekAllocBytes what a step cost.
*/
#ifndef PAGERUNTIME_PEKALLOC_H
#define PAGERUNTIME_PEKALLOC_H

#include <cstddef>
#include <cstdint>

/* size bytes, not cleared; null when memory is short or size is 0. */
void *PekAlloc(size_t size);
/* size bytes, all zero; null as PekAlloc. */
void *PekAllocZero(size_t size);
/* Nothing for null. */
void PekFree(void *block);

/* Test hook: fail every allocation after n more (n < 0: never fail). */
void PekAllocFailAfter(int32_t n);
/* Test hook: the number of blocks PekAlloc gave out that PekFree has not
** taken back yet. */
uint64_t PekAllocLive();
/* Test hook: the bytes PekAlloc gave out so far, freed or not (never less
** than the most held at once since a reading). */
uint64_t PekAllocBytes();

#endif
