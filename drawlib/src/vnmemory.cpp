/*
** Guarded block operations, the chunk allocator, the appender and the
** string storage.
*/
#include "vnmemory.h"

#include <cstdlib>
#include <cstring>
#include <new>

// Wraps block copies, moves, clears and compares with checks that throw on nil pointers and
// negative sizes. The chunk allocator hands out bytes from a list of heap chunks, newest first,
// and frees them only all at once in Reset. vnStringStorage copies each name into its own chunk
// allocator and keeps the pointers in fNames, so a name stays in place until Reset drops both.
static const size_t kAlign = alignof(std::max_align_t);

// kAlign is a power of two, so the mask rounds up; for example 24 with an alignment of 16 becomes
// 32.
static size_t vn_round_align(size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }

/* ---- vnMemory ------------------------------------------------------------ */

void *vnMemory::New(int32_t size) {
  vnASSERT(size >= 0, "bad size");
  // Rounds up to a multiple of four, so 5 becomes 8. A zero size asks for 4 so that the result is
  // a real block. A failure throws from operator new.
  size_t n = ((size_t)size + 3) & ~(size_t)3;
  return ::operator new(n ? n : 4);
}

void *vnMemory::SoftNew(int32_t size) {
  vnThrowIfFalse(size >= 0);
  size_t n = ((size_t)size + 3) & ~(size_t)3;
  // Uses the same rounding, but a failure returns nil, and a negative size throws instead of
  // asserting.
  return ::operator new(n ? n : 4, std::nothrow);
}

void *vnMemory::NewCopy(int32_t size, const void *src) {
  vnThrowIfNilParam(src);
  vnThrowIfFalse(size >= 0);
  void *p = New(size);
  BlockMove(p, src, size);
  return p;
}

void vnMemory::Delete(void *block) { ::operator delete(block); }

void vnMemory::BlockMove(void *dst, const void *src, int32_t n) {
  vnThrowIfNilParam(dst);
  vnThrowIfNilParam(src);
  vnThrowIfFalse(n >= 0);
  uintptr_t d = (uintptr_t)dst, s = (uintptr_t)src;
  // Throws unless the ranges are disjoint, so even dst equal to src throws when n > 0; Move is the
  // call for overlapping ranges.
  vnThrowIfFalse(d + (uintptr_t)n <= s || s + (uintptr_t)n <= d);
  if (n > 0) std::memcpy(dst, src, (size_t)n);
}

void vnMemory::Move(void *dst, const void *src, int32_t n) {
  vnThrowIfNilParam(dst);
  vnThrowIfNilParam(src);
  vnThrowIfFalse(n >= 0);
  if (n > 0) std::memmove(dst, src, (size_t)n);
}

void vnMemory::Clear(void *p, int32_t n) {
  vnThrowIfNilParam(p);
  vnThrowIfFalse(n >= 0);
  if (n > 0) std::memset(p, 0, (size_t)n);
}

bool vnMemory::EqualBlocks(const void *a, const void *b, int32_t n) {
  vnThrowIfNilParam(a);
  vnThrowIfNilParam(b);
  vnThrowIfFalse(n >= 0);
  // A zero length compares equal without reading either block.
  return n == 0 || std::memcmp(a, b, (size_t)n) == 0;
}

/* ---- vnChunkAllocator ---------------------------------------------------- */

struct vnChunkAllocator::Chunk {
  Chunk *next; /* the next older chunk */
  // cursor is the next free byte, and bytesLeft counts the free bytes from it to the end of this
  // chunk.
  uint8_t *cursor;
  int32_t bytesLeft;
  int32_t size;
  int32_t allocCount;
};


vnChunkAllocator::vnChunkAllocator(int32_t chunkSize)
    : fChunkSize(chunkSize), fHead(nullptr), fChunkCount(0) {}

int32_t vnChunkAllocator::GetBytesLeft() const { return fHead ? fHead->bytesLeft : 0; }

uint8_t *vnChunkAllocator::Allocate(int32_t n, const void *src) {
  vnThrowIfBadParam(n < 0);
  // When the head chunk is too small for n, its remainder is left unused and a new chunk is
  // pushed. The new chunk is n bytes when n exceeds fChunkSize, and fChunkSize then grows to n.
  if (fHead == nullptr || fHead->bytesLeft < n) {
    int32_t size = n > fChunkSize ? n : fChunkSize;
    size_t header = vn_round_align(sizeof(Chunk));
    // The header is rounded to kAlign so the data starts aligned. Later results are not rounded,
    // so only the first one in a chunk is aligned.
    void *block = ::operator new(header + vn_round_align((size_t)(size > 0 ? size : 1)));
    if (n > fChunkSize) fChunkSize = n;
    Chunk *c = (Chunk *)block;
    c->next = fHead;
    c->cursor = (uint8_t *)block + header;
    c->bytesLeft = size;
    c->size = size;
    c->allocCount = 0;
    fHead = c;
    fChunkCount++;
  }
  uint8_t *result = fHead->cursor;
  fHead->cursor += n;
  fHead->bytesLeft -= n;
  fHead->allocCount++;
  // src is copied only when it is given and n > 0.
  if (src && n > 0) vnMemory::BlockMove(result, src, n);
  return result;
}

uint8_t *vnChunkAllocator::SoftAllocate(int32_t n, const void *src) {
  try {
    return Allocate(n, src);
  } catch (...) {
    return nullptr;
  }
}

void vnChunkAllocator::Reset() {
  // Frees every chunk, so every pointer handed out becomes invalid.
  while (fHead) {
    Chunk *next = fHead->next;
    ::operator delete(fHead);
    fHead = next;
  }
  fChunkCount = 0;
}

/* ---- vnStringStorage ----------------------------------------------------- */

bool vnStringStorage::Find(const char *name, int32_t *index) const {
  for (int32_t i = 0; i < fNames.Count(); i++) {
    if (std::strcmp(fNames[i], name) == 0) {
      if (index) *index = i;
      return true;
    }
  }
  return false;
}

void vnStringStorage::Add(const char *name) {
  vnThrowIfNilParam(name);
  // Duplicates are only asserted against; Find returns the first match.
  vnASSERT(!Find(name, nullptr), "name already in string storage");
  size_t len = std::strlen(name) + 1;
  vnThrowIfBadParam(len > (size_t)INT32_MAX);
  // The terminator is copied too.
  char *copy = (char *)fAllocator.Allocate((int32_t)len, name);
  fNames.Append(copy);
}

void vnStringStorage::Reset() {
  // The names are dropped before the storage they point into is freed.
  fNames.Reset();
  fAllocator.Reset();
}
