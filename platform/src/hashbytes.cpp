/*
** Seeded hashing through XXH3 (see hashbytes.h).  The library is used
** inlined into this one unit, as its header allows, so that a short name
** costs no call into a shared object.
*/
#include "platform/hashbytes.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <sys/random.h>

#include <atomic>
#include <chrono>

uint64_t hb_Seed(void) {
  uint64_t seed = 0;
  if (getrandom(&seed, sizeof seed, GRND_NONBLOCK) == (ssize_t)sizeof seed) return seed;
  /* No entropy yet (a very early boot): the clock and a counter still
  ** give every table a seed of its own, which a file cannot foresee. */
  static std::atomic<uint64_t> counter{0};
  uint64_t t = (uint64_t)std::chrono::steady_clock::now().time_since_epoch().count();
  uint64_t c = counter.fetch_add(1, std::memory_order_relaxed);
  return XXH3_64bits_withSeed(&t, sizeof t, c ^ (uint64_t)(uintptr_t)&counter);
}

uint64_t hb_Hash(uint64_t seed, const void *p, size_t n) { return XXH3_64bits_withSeed(p, n, seed); }
