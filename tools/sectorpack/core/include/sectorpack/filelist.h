/*
** The file list of a Sectorpack document: an ordered list of host files
** to pack, kept in an array of slots of which some may be free.
**
** Invariants: after Compact(0) the in-use entries occupy slots 0 to
** count - 1 in list order, and every operation that takes an index
** compacts first, so an index is a list position.  At least one slot past
** the last entry stays free: appending grows the array as soon as
** count + 1 reaches the capacity.
**
** Operations given a position outside the list do nothing and answer
** false, so a stale index from a view can never reach past the slots.
*/
#ifndef SECTORPACK_FILELIST_H
#define SECTORPACK_FILELIST_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sp {

/* One packed file; a free slot holds an empty name and zeros. */
struct CFileEntry {
  std::string name;   /* full path as entered (often a Windows path) */
  int32_t align = 0;  /* nonzero: starts on a block boundary */
  int32_t time = 0;   /* seconds since 1970-01-01 00:00 UTC */
  int32_t size = 0;   /* bytes recorded; the data file gets exactly this many */
  int32_t in_use = 0;

  void Set(const std::string &n, int32_t a, int32_t t, int32_t s);
  void Clear();
};

/* The first control character of name (a byte below 0x20, or 0x7F) as
** 0..0x7F, or -1 when it holds none.  A name with one cannot be an entry:
** in the generated include files a line feed or carriage return splits a
** definition across lines and a tab ends the symbol, and the list view
** would draw a second line over the next row.  Every way a name comes
** in (a drop, a folder's walk, the open dialog, a replacement, a list
** file) refuses it. */
int FirstControlChar(const std::string &name);
/* name as a message shows it: each control character as '?'. */
std::string VisibleName(const std::string &name);
/* "0x0A": how a message names a control character. */
std::string ControlCharCode(int c);

/* The status a refresh reads: size and last-write time, or false when the
** file cannot be examined. */
using StatFn = std::function<bool(const std::string &name, int64_t *size, int64_t *mtime)>;

class CFileList {
 public:
  static constexpr int32_t kInitialCapacity = 1000;

  CFileList();

  int32_t Capacity() const { return (int32_t)slots_.size(); }
  int32_t Count() const { return count_; }
  bool Compacted() const { return compacted_; }
  int32_t LargestSize() const { return largest_; }
  int32_t ZeroLengthCount() const { return zero_count_; }

  /* Slot access; the slot must exist. */
  const CFileEntry &Slot(int32_t i) const { return slots_[(size_t)i]; }
  CFileEntry &Slot(int32_t i) { return slots_[(size_t)i]; }
  /* The entry at a list position (compacts first); null when out of range. */
  CFileEntry *At(int32_t index);

  void Grow(int32_t k, bool compact);
  void AppendBlank();
  void AddEntry(const std::string &name, int32_t align, int32_t time, int32_t size);
  bool InsertAt(int32_t index, const CFileEntry &entry);
  bool OpenGap(int32_t index, int32_t k);
  bool RemoveAt(int32_t index);
  void Compact(int32_t start);
  bool MoveUp(int32_t i);
  bool MoveDown(int32_t i);
  bool MoveToTop(int32_t i);
  bool MoveToBottom(int32_t i);
  bool MoveTo(int32_t from, int32_t to);
  /* 0 on success, -1 when the file's status cannot be read (size 0). */
  int32_t Refresh(int32_t i, const StatFn &stat);
  int32_t RefreshAll(const StatFn &stat);
  void ReplaceInNames(const std::string &old_text, const std::string &new_text);
  /* The same, except that a name the replacement would make longer than
  ** max_bytes keeps its old text; answers how many names kept it. */
  int32_t ReplaceInNames(const std::string &old_text, const std::string &new_text,
                         size_t max_bytes);
  void Recount();
  /* Payload of a data file without directory or end padding; 64-bit so
  ** that long lists cannot wrap.  A block size <= 0 aligns nothing. */
  int64_t PaddedSize(int32_t bs) const;

  /* The in-use entries in list order. */
  std::vector<const CFileEntry *> InUse() const;

 private:
  void Swap(int32_t a, int32_t b);
  void ShiftUp(int32_t index, int32_t k);

  std::vector<CFileEntry> slots_;
  int32_t count_ = 0;
  bool compacted_ = false;
  int32_t largest_ = 0;
  int32_t zero_count_ = 0;
};

}  // namespace sp

#endif
