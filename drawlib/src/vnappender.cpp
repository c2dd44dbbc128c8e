/*
** vnAppender: fixed-size elements in a doubly linked list of chunks, in
** element order from fFirst to fLast.  A chunk made at the tail fills
** upwards from its first storage byte; one made at the head fills
** downwards from its stop.  Emptied chunks are freed at once, so no chunk
** in the list is empty.  Every operation but the iterators ends with
** Validate().
*/
#include <cstring>
#include <new>

#include "vnmemory.h"

// Header() rounds sizeof(Chunk) up to a multiple of max_align_t's alignment, so element storage
// right after the header is aligned for any type; for example a 40-byte header with 16-byte
// alignment gives (40 + 15) & ~15 = 48.
struct vnAppender::Chunk {
  Chunk *next;
  Chunk *prev;
  uint8_t *begin; /* first used byte */
  uint8_t *end;   /* one past the last used byte */
  uint8_t *stop;  /* end of storage */
  uint8_t *Storage() { return (uint8_t *)this + Header(); }
  static size_t Header() {
    const size_t a = alignof(std::max_align_t);
    return (sizeof(Chunk) + a - 1) & ~(a - 1);
  }
};

// The check keeps elemSize * elemsPerChunk within INT32_MAX, so a chunk's byte count fits the
// 32-bit casts used when counting elements and bytes.
vnAppender::vnAppender(uint32_t elemSize, uint32_t elemsPerChunk)
    : fFirst(nullptr), fLast(nullptr), fElemSize(elemSize), fElemsPerChunk(elemsPerChunk), fCount(0) {
  vnThrowIfBadParam(elemSize == 0 || elemsPerChunk == 0 ||
                    (uint64_t)elemSize * elemsPerChunk > (uint64_t)INT32_MAX);
}

// Elements are re-pushed at the tail in order, so the copy packs its chunks from the front even
// where the source has head-made chunks.
vnAppender::vnAppender(const vnAppender &src) : vnAppender(src.fElemSize, src.fElemsPerChunk) {
  Iterator it(src);
  while (uint8_t *e = it.Next()) PushTail(e);
}

// A head chunk starts with begin = end = stop so PushHead can move begin down; a tail chunk starts
// both at Storage() so PushTail can move end up.
vnAppender::Chunk *vnAppender::NewChunk(bool atHead) {
  size_t bytes = (size_t)fElemSize * fElemsPerChunk;
  Chunk *c = (Chunk *)::operator new(Chunk::Header() + bytes);
  c->next = c->prev = nullptr;
  c->stop = c->Storage() + bytes;
  c->begin = c->end = atHead ? c->stop : c->Storage();
  return c;
}

void vnAppender::FreeChunk(Chunk *c) { ::operator delete(c); }

/* The last chunk, with room for at least one more element at its end. */
vnAppender::Chunk *vnAppender::TailWithRoom() {
  // An empty appender has no chunks at all, since emptied chunks are freed, so the first push
  // creates one.
  if (fFirst == nullptr) {
    vnASSERT(fCount == 0, "uninited count");
    fFirst = fLast = NewChunk(false);
  } else if (fLast->end == fLast->stop) {
    Chunk *c = NewChunk(false);
    c->prev = fLast;
    fLast->next = c;
    fLast = c;
  }
  return fLast;
}

/* Unlinks and frees the first chunk once it has been emptied. */
void vnAppender::DropHead() {
  Chunk *c = fFirst;
  vnASSERT(c->begin == c->end, "head not empty");
  fFirst = c->next;
  if (fFirst)
    fFirst->prev = nullptr;
  else
    fLast = nullptr;
  FreeChunk(c);
}

/* Unlinks and frees the last chunk once it has been emptied. */
void vnAppender::DropTail() {
  Chunk *c = fLast;
  vnASSERT(c->begin == c->end, "tail not empty");
  fLast = c->prev;
  if (fLast)
    fLast->next = nullptr;
  else
    fFirst = nullptr;
  FreeChunk(c);
}

// With a null src the slot is reserved but left unwritten; the caller fills it through the
// returned pointer.
uint8_t *vnAppender::PushTail(const void *src) {
  TailWithRoom();
  vnASSERT(fLast->end < fLast->stop, "bad append");
  uint8_t *result = fLast->end;
  fLast->end += fElemSize;
  fCount++;
  if (src) std::memcpy(result, src, fElemSize);
  Validate();
  return result;
}

uint8_t *vnAppender::PushHead(const void *src) {
  if (fFirst == nullptr) {
    vnASSERT(fCount == 0, "uninited count");
    fFirst = fLast = NewChunk(true);
  } else if (fFirst->begin == fFirst->Storage()) {
    Chunk *c = NewChunk(true);
    c->next = fFirst;
    fFirst->prev = c;
    fFirst = c;
  }
  vnASSERT(fFirst->begin > fFirst->Storage(), "bad prepend");
  fFirst->begin -= fElemSize;
  vnASSERT(fFirst->begin >= fFirst->Storage(), "bad elemSize");
  fCount++;
  if (src) std::memcpy(fFirst->begin, src, fElemSize);
  Validate();
  return fFirst->begin;
}

uint8_t *vnAppender::PeekHead() const { return fFirst ? fFirst->begin : nullptr; }
// Because no chunk in the list is empty, the last element always sits just below fLast->end.
uint8_t *vnAppender::PeekTail() const { return fLast ? fLast->end - fElemSize : nullptr; }

bool vnAppender::PopHead(void *dst) {
  if (fCount == 0) return false;
  Chunk *c = fFirst;
  vnASSERT(c->begin < c->end, "Empty");
  if (dst) std::memcpy(dst, c->begin, fElemSize);
  c->begin += fElemSize;
  fCount--;
  // Freeing the emptied chunk keeps Validate's rule that fCount > 0 exactly when fFirst is
  // non-null.
  if (c->begin == c->end) DropHead();
  Validate();
  return true;
}

bool vnAppender::PopTail(void *dst) {
  if (fCount == 0) return false;
  Chunk *c = fLast;
  vnASSERT(c->begin < c->end, "Empty");
  c->end -= fElemSize;
  if (dst) std::memcpy(dst, c->end, fElemSize);
  fCount--;
  if (c->begin == c->end) DropTail();
  Validate();
  return true;
}

// Copies run chunk by chunk; with 4 elements per chunk, 1 free slot in the last chunk and count 6,
// the runs are 1, 4 and 1, and the last two runs each get a new chunk.
void vnAppender::AppendMany(int32_t count, const void *src) {
  vnThrowIfBadParam(count < 0);
  const uint8_t *from = (const uint8_t *)src;
  while (count > 0) {
    TailWithRoom();
    uint32_t room = (uint32_t)(fLast->stop - fLast->end) / fElemSize;
    vnASSERT(room > 0, "bad appendsize");
    uint32_t n = (uint32_t)count < room ? (uint32_t)count : room;
    if (from) {
      std::memcpy(fLast->end, from, (size_t)n * fElemSize);
      from += (size_t)n * fElemSize;
    }
    fLast->end += (size_t)n * fElemSize;
    fCount += n;
    count -= (int32_t)n;
  }
  Validate();
}

// The return value can be less than count once the appender runs out; dst may be null to discard
// the elements.
int32_t vnAppender::PopHeadMany(int32_t count, void *dst) {
  vnThrowIfBadParam(count < 0);
  uint8_t *to = (uint8_t *)dst;
  int32_t removed = 0;
  while (removed < count && fFirst) {
    Chunk *c = fFirst;
    uint32_t avail = (uint32_t)(c->end - c->begin) / fElemSize;
    uint32_t n = (uint32_t)(count - removed) < avail ? (uint32_t)(count - removed) : avail;
    vnASSERT(n <= fCount, "bad fElemSize");
    if (to) {
      std::memcpy(to, c->begin, (size_t)n * fElemSize);
      to += (size_t)n * fElemSize;
    }
    c->begin += (size_t)n * fElemSize;
    fCount -= n;
    removed += (int32_t)n;
    if (c->begin == c->end) DropHead();
  }
  Validate();
  return removed;
}

// The result is in bytes, not elements, and a null dst gives the size alone so a buffer can be
// sized first.
uint32_t vnAppender::CopyTo(void *dst) const {
  uint8_t *to = (uint8_t *)dst;
  uint32_t total = 0;
  for (Chunk *c = fFirst; c; c = c->next) {
    uint32_t n = (uint32_t)(c->end - c->begin);
    if (to) {
      std::memcpy(to, c->begin, n);
      to += n;
    }
    total += n;
  }
  vnASSERT(total == fCount * fElemSize, "bad size");
  return total;
}

// Reset skips Validate; the all-null, zero-count state it leaves already satisfies it.
void vnAppender::Reset() {
  Chunk *c = fFirst;
  while (c) {
    Chunk *next = c->next;
    FreeChunk(c);
    c = next;
  }
  fFirst = fLast = nullptr;
  fCount = 0;
}

// The walk checks the back links, that each chunk holds a whole number of elements, that fLast
// ends the list, and that the used bytes sum to fCount * fElemSize.
void vnAppender::Validate() const {
  const char *msg = "appender assert failed";
  vnASSERT((fCount > 0) == (fFirst != nullptr), msg);
  if (fFirst == nullptr) return;
  vnASSERT(fLast != nullptr && fFirst->prev == nullptr, msg);
  uint64_t used = 0;
  const Chunk *prev = nullptr;
  for (const Chunk *c = fFirst; c; prev = c, c = c->next) {
    vnASSERT(c->prev == prev, msg);
    vnASSERT((uint32_t)(c->end - c->begin) % fElemSize == 0, msg);
    if (c->next == nullptr) vnASSERT(c == fLast, msg);
    used += (uint64_t)(c->end - c->begin);
  }
  vnASSERT(used == (uint64_t)fCount * fElemSize, msg);
}

/* ---- Iterators ------------------------------------------------------------ */

vnAppender::Iterator::Iterator(const vnAppender &appender)
    : fAppender(&appender), fChunk(appender.fFirst), fCursor(fChunk ? fChunk->begin : nullptr) {}

// Reaching stop means the chunk was filled to its end, so the walk moves to the next chunk;
// stopping short at end only happens in the last chunk, which ends the walk.
uint8_t *vnAppender::Iterator::Next() {
  if (fChunk == nullptr) return nullptr;
  uint8_t *result = fCursor;
  fCursor += fAppender->fElemSize;
  if (fCursor == fChunk->stop) {
    fChunk = fChunk->next;
    fCursor = fChunk ? fChunk->begin : nullptr;
  } else if (fCursor == fChunk->end) {
    vnASSERT(fChunk == fAppender->fLast, "oops");
    fChunk = nullptr;
  }
  return result;
}

bool vnAppender::Iterator::NextCopy(void *dst) {
  uint8_t *e = Next();
  if (e == nullptr) return false;
  if (dst) std::memcpy(dst, e, fAppender->fElemSize);
  return true;
}

int32_t vnAppender::Iterator::NextMany(int32_t count, void *dst) {
  uint8_t *to = (uint8_t *)dst;
  int32_t n = 0;
  while (n < count && NextCopy(to)) {
    n++;
    if (to) to += fAppender->fElemSize;
  }
  return n;
}

// The run returned starts at the cursor, so it may follow earlier Next calls; *count gives the
// elements left in the current chunk, and the cursor then moves to the next chunk.
uint8_t *vnAppender::Iterator::NextChunk(int32_t *count) {
  if (fChunk == nullptr) {
    if (count) *count = 0;
    return nullptr;
  }
  uint8_t *result = fCursor;
  if (count) *count = (int32_t)((uint32_t)(fChunk->end - fCursor) / fAppender->fElemSize);
  fChunk = fChunk->next;
  fCursor = fChunk ? fChunk->begin : nullptr;
  return result;
}

vnAppender::ReverseIterator::ReverseIterator(const vnAppender &appender)
    : fAppender(&appender), fChunk(appender.fLast), fCursor(fChunk ? fChunk->end : nullptr) {}

// This mirrors Next: reaching Storage() moves to the previous chunk, while stopping at begin above
// Storage() can only happen in the first chunk.
uint8_t *vnAppender::ReverseIterator::Prev() {
  if (fChunk == nullptr) return nullptr;
  fCursor -= fAppender->fElemSize;
  uint8_t *result = fCursor;
  if (fCursor == fChunk->Storage()) {
    fChunk = fChunk->prev;
    fCursor = fChunk ? fChunk->end : nullptr;
  } else if (fCursor == fChunk->begin) {
    vnASSERT(fChunk == fAppender->fFirst, "oops");
    fChunk = nullptr;
  }
  return result;
}
