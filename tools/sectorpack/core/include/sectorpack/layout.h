/*
** Block arithmetic of the data file.  A running offset r walks the
** in-use entries in list order: an aligned entry first moves r up to the
** next multiple of the block size bs (when r is not on one), the entry's
** bytes start at r, then r += its recorded size.  All offsets are 64-bit;
** a layout that ends at 2^31 bytes or more does not fit the format's
** 32-bit fields and is refused by the writers (LayoutEnd tells).
**
** Two block counts exist.  The directory in the data file keeps the rule
** the target reads: (r + size) / bs - r / bs + 1, one more than needed
** when an entry ends on a boundary.  The generated sources use BlockSpan:
** the number of blocks the bytes r .. r + size - 1 touch (0 for size 0).
*/
#ifndef SECTORPACK_LAYOUT_H
#define SECTORPACK_LAYOUT_H

#include <cstdint>
#include <vector>

#include "sectorpack/filelist.h"

namespace sp {

/* Bytes of one directory entry and of the terminator after the last. */
constexpr int32_t kDirEntryBytes = 32;
constexpr int32_t kDirTerminatorBytes = 16;
/* The largest offset the format's fields hold. */
constexpr int64_t kLayoutLimit = INT32_MAX;

/* r moved up to the next multiple of bs (unchanged when on one). */
int64_t AlignUp(int64_t r, int32_t bs);

/* D: (n + 1) * 32 rounded up to bs, where the first file may start. */
int64_t DirectorySpan(int64_t n, int32_t bs);

/* The directory's block count (kept as the target reads it). */
int64_t DirectoryBlockCount(int64_t r, int64_t size, int32_t bs);

/* The blocks that size bytes starting at r touch. */
int64_t BlockSpanCount(int64_t r, int64_t size, int32_t bs);

struct Placement {
  int64_t offset = 0;       /* byte offset r */
  int64_t block = 0;        /* r / bs */
  int64_t block_offset = 0; /* r mod bs */
  int64_t end_block = 0;    /* (r + size) / bs */
  int64_t span = 0;         /* BlockSpanCount */
  int32_t size = 0;
};

/* Block number, offset in block, end block and BlockSpan count of an
** entry starting at r; answers the count. */
int64_t BlockSpan(const CFileEntry &entry, int32_t bs, int64_t r, Placement *out);

/* Places the in-use entries in list order with r starting at start. */
std::vector<Placement> PlaceEntries(const CFileList &list, int32_t bs, int64_t start);

/* Where the data file ends: the directory span (when wanted), the padded
** payload and the end fill up to a multiple of bs. */
int64_t LayoutEnd(const CFileList &list, int32_t bs, bool with_directory);

}  // namespace sp

#endif
