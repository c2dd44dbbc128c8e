/*
** The runtime heap over the C library, with the failure hook the tests
** use to reach the "memory is short" paths.
*/
#include "pageruntime/pekalloc.h"

#include <cstdlib>
#include <cstring>

/* Allocations still allowed before they start failing; -1 = unlimited. */
static int32_t pekAllocBudget = -1;
/* Blocks handed out and not yet given back; bytes handed out ever. */
static uint64_t pekAllocLive = 0, pekAllocBytes = 0;

void PekAllocFailAfter(int32_t n) { pekAllocBudget = n < 0 ? -1 : n; }

void *PekAlloc(size_t size) {
  if (size == 0) return nullptr;
  if (pekAllocBudget == 0) return nullptr;
  void *p = std::malloc(size);
  if (p && pekAllocBudget > 0) pekAllocBudget--;
  if (p) {
    pekAllocLive++;
    pekAllocBytes += size;
  }
  return p;
}

void *PekAllocZero(size_t size) {
  void *p = PekAlloc(size);
  if (p) std::memset(p, 0, size);
  return p;
}

void PekFree(void *block) {
  if (block) pekAllocLive--;
  std::free(block);
}

uint64_t PekAllocLive() { return pekAllocLive; }

uint64_t PekAllocBytes() { return pekAllocBytes; }
