/*
** Block arithmetic; every caller passes bs > 0.
*/
#include "sectorpack/layout.h"

namespace sp {

// Rounds r up to the next multiple of bs: r = 2049 with bs = 2048 leaves remainder 1, so 2047 is
// added and 4096 is returned. An r already on a boundary comes back unchanged, and so does any r
// when bs <= 0.
int64_t AlignUp(int64_t r, int32_t bs) {
  if (bs <= 0 || r % bs == 0) return r;
  return r + (bs - r % bs);
}

// Bytes the directory takes: one entry more than n, for its end marker, rounded up to a whole
// block. With 32-byte entries and bs = 2048, n = 63 fits in 2048 bytes, while n = 64 needs 2080
// bytes and becomes 4096.
int64_t DirectorySpan(int64_t n, int32_t bs) { return AlignUp((n + 1) * kDirEntryBytes, bs); }

// Directory rule: counts from the block holding r through the block holding the byte just past the
// item. An item that ends exactly on a boundary gets one block more (r = 2048, size = 2048 gives
// 2), and a zero-length item still gets 1.
int64_t DirectoryBlockCount(int64_t r, int64_t size, int32_t bs) {
  return (r + size) / bs - r / bs + 1;
}

// Blocks the item's bytes actually touch: the end is rounded up and the start rounded down. For r
// = 2047 and size = 2050 this is 6144 / 2048 - 0 = 3. A zero or negative size touches none and
// returns 0 before any division.
int64_t BlockSpanCount(int64_t r, int64_t size, int32_t bs) {
  if (size <= 0) return 0;
  return (r + size + bs - 1) / bs - r / bs;
}

// Builds the entry's placement at absolute offset r and returns its span in blocks. end_block is
// the block of the byte just past the end, so 2050 bytes at 2047 give end_block 4097 / 2048 = 2.
// out may be null when only the count is wanted.
int64_t BlockSpan(const CFileEntry &entry, int32_t bs, int64_t r, Placement *out) {
  Placement p;
  p.offset = r;
  p.block = r / bs;
  p.block_offset = r % bs;
  p.end_block = (r + entry.size) / bs;
  p.span = BlockSpanCount(r, entry.size, bs);
  p.size = entry.size;
  if (out) *out = p;
  return p.span;
}

// Walks the in-use entries in list order. Each flagged entry is first moved up to a block
// boundary, then placed, then the offset is advanced by the entry's size. Offsets are absolute
// from start, so a zero-length entry gets the current offset and a span of 0.
std::vector<Placement> PlaceEntries(const CFileList &list, int32_t bs, int64_t start) {
  std::vector<Placement> out;
  int64_t r = start;
  for (const CFileEntry *e : list.InUse()) {
    if (e->align) r = AlignUp(r, bs);
    Placement p;
    BlockSpan(*e, bs, r, &p);
    out.push_back(p);
    r += e->size;
  }
  return out;
}

// Same walk as PlaceEntries, but it keeps only the running offset. With the directory, the walk
// starts after DirectorySpan of the in-use count. The end is rounded up to a block, so the result
// is the padded file length: 100 bytes plus an aligned 3000 with bs = 2048 gives 2048 + 100, then
// 4096 + 3000 = 7096, then 8192.
int64_t LayoutEnd(const CFileList &list, int32_t bs, bool with_directory) {
  int64_t start = with_directory ? DirectorySpan((int64_t)list.InUse().size(), bs) : 0;
  int64_t r = start;
  for (const CFileEntry *e : list.InUse()) {
    if (e->align) r = AlignUp(r, bs);
    r += e->size;
  }
  return AlignUp(r, bs);
}

}  // namespace sp
