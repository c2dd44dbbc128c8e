/*
** The library's layer over the heap: guarded block operations
** (vnMemory), a bump allocator freed all at once (vnChunkAllocator), a
** chunked list of fixed-size elements with iterators (vnAppender) and a
** set of distinct names (vnStringStorage).
**
** Blocks from vnMemory::New are rounded up to four bytes and aligned for
** any type; New(0) gives a real, distinct block.  Chunk headers are padded
** to alignof(std::max_align_t), so every chunk's storage starts aligned;
** the chunk allocator packs allocations byte to byte inside a chunk, so
** only its first allocation in a chunk is aligned.
**
** Failed checks are the vnThrowIf routines or assertions (vntypes.h):
** reported, then thrown, with the object unchanged.  The soft variants turn
** any failure of the allocation into nil.
*/
#ifndef VNMEMORY_H
#define VNMEMORY_H

#include <cstddef>
#include <cstdint>

#include "vntarray.h"
#include "vntypes.h"

namespace vnMemory {
/* size < 0 fails "bad size"; heap exhaustion throws std::bad_alloc. */
void *New(int32_t size);
/* As New, but nil instead of any failure of the allocation. */
void *SoftNew(int32_t size);
void *NewCopy(int32_t size, const void *src);
void Delete(void *block);
/* The blocks must not overlap (checked). */
void BlockMove(void *dst, const void *src, int32_t n);
/* Overlap allowed. */
void Move(void *dst, const void *src, int32_t n);
void Clear(void *p, int32_t n);
bool EqualBlocks(const void *a, const void *b, int32_t n);
}  // namespace vnMemory

class vnChunkAllocator {
 public:
  explicit vnChunkAllocator(int32_t chunkSize);
  ~vnChunkAllocator() { Reset(); }
  vnChunkAllocator(const vnChunkAllocator &) = delete;
  vnChunkAllocator &operator=(const vnChunkAllocator &) = delete;

  void SetChunkSize(int32_t size) { fChunkSize = size; }
  int32_t GetChunkSize() const { return fChunkSize; }
  int32_t GetChunkCount() const { return fChunkCount; }
  /* Bytes still free in the newest chunk (0 without chunks). */
  int32_t GetBytesLeft() const;

  /* n bytes, copied from src when given.  A request larger than the chunk
  ** size raises the chunk size for this and every later chunk.  n < 0 is
  ** refused with "bad param" (vnException {4, 0}). */
  uint8_t *Allocate(int32_t n, const void *src = nullptr);
  uint8_t *SoftAllocate(int32_t n, const void *src = nullptr);
  void Reset();

 private:
  struct Chunk;
  int32_t fChunkSize;
  Chunk *fHead;
  int32_t fChunkCount;
};

class vnAppender {
 public:
  struct Chunk;

  vnAppender(uint32_t elemSize, uint32_t elemsPerChunk);
  vnAppender(const vnAppender &src);
  vnAppender &operator=(const vnAppender &) = delete;
  ~vnAppender() { Reset(); }

  uint32_t Count() const { return fCount; }
  uint32_t ElemSize() const { return fElemSize; }

  uint8_t *PushTail(const void *src = nullptr);
  uint8_t *PushHead(const void *src = nullptr);
  uint8_t *PeekHead() const;
  uint8_t *PeekTail() const;
  bool PopHead(void *dst = nullptr);
  bool PopTail(void *dst = nullptr);
  void AppendMany(int32_t count, const void *src);
  int32_t PopHeadMany(int32_t count, void *dst);
  uint32_t CopyTo(void *dst) const;
  void Reset();

  class Iterator {
   public:
    explicit Iterator(const vnAppender &appender);
    uint8_t *Next();
    bool NextCopy(void *dst);
    int32_t NextMany(int32_t count, void *dst);
    /* The cursor and the elements left in the current chunk; moves on. */
    uint8_t *NextChunk(int32_t *count);

   private:
    const vnAppender *fAppender;
    Chunk *fChunk;
    uint8_t *fCursor;
  };

  class ReverseIterator {
   public:
    explicit ReverseIterator(const vnAppender &appender);
    uint8_t *Prev();

   private:
    const vnAppender *fAppender;
    Chunk *fChunk;
    uint8_t *fCursor; /* one past the next element to return */
  };

 private:
  Chunk *NewChunk(bool atHead);
  void FreeChunk(Chunk *c);
  Chunk *TailWithRoom();
  void DropHead();
  void DropTail();
  void Validate() const;

  Chunk *fFirst;
  Chunk *fLast;
  uint32_t fElemSize;
  uint32_t fElemsPerChunk;
  uint32_t fCount;
};

class vnStringStorage {
 public:
  vnStringStorage() : fAllocator(256) {}
  vnStringStorage(const vnStringStorage &) = delete;
  vnStringStorage &operator=(const vnStringStorage &) = delete;

  /* Exact comparison; *index gets the first match. */
  bool Find(const char *name, int32_t *index) const;
  /* A name already present fails "name already in string storage". */
  void Add(const char *name);
  void Reset();
  int32_t Count() const { return fNames.Count(); }
  const char *Get(int32_t index) const { return fNames[index]; }

 private:
  vnTArray<char *> fNames;
  vnChunkAllocator fAllocator;
};

#endif
