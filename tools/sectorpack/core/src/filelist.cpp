/*
** File list operations.  Entries are copied field by field; swaps go
** through a temporary entry.
*/
#include <algorithm>
#include <climits>
#include <utility>

#include "sectorpack/filelist.h"

namespace sp {

void CFileEntry::Set(const std::string &n, int32_t a, int32_t t, int32_t s) {
  name = n;
  align = a;
  time = t;
  size = s;
  in_use = 1;
}

void CFileEntry::Clear() {
  name.clear();
  align = time = size = in_use = 0;
}

// Answers the byte itself, so "a\tb" gives 9; bytes of 0x80 and above are never counted as control
// characters, which leaves UTF-8 names untouched.
int FirstControlChar(const std::string &name) {
  for (char ch : name) {
    unsigned char c = (unsigned char)ch;
    if (c < 0x20 || c == 0x7F) return c;
  }
  return -1;
}

std::string VisibleName(const std::string &name) {
  std::string out = name;
  for (char &ch : out)
    if ((unsigned char)ch < 0x20 || ch == 0x7F) ch = '?';
  return out;
}

// Only the low eight bits of c are used; for example, c = 10 gives "0x0A".
std::string ControlCharCode(int c) {
  static const char kHex[] = "0123456789ABCDEF";
  return std::string("0x") + kHex[(c >> 4) & 15] + kHex[c & 15];
}

// The list starts with 1000 free slots and a count of 0, and compacted_ starts false so the first
// Compact(0) scans them.
CFileList::CFileList() : slots_((size_t)kInitialCapacity) {}

CFileEntry *CFileList::At(int32_t index) {
  Compact(0);
  if (index < 0 || index >= count_) return nullptr;
  return &slots_[(size_t)index];
}

void CFileList::Grow(int32_t k, bool compact) {
  if (compact) Compact(0);
  if (k <= 0) return;
  /* The vector's own room grows by halves, so appending one entry at a
  ** time moves each entry a few times, not once per thousand appended. */
  slots_.resize(slots_.size() + (size_t)k);
}

void CFileList::AppendBlank() {
  // The test keeps at least one slot free after the last entry; for example, count 999 in 1000
  // slots grows the array to 2000 slots, compacting first.
  if (count_ + 1 >= Capacity()) Grow(1000, true);
  CFileEntry &e = slots_[(size_t)count_];
  // The blank entry is in use and aligned, so it counts as a real entry with an empty name.
  e.Set("", 1, 0, 0);
  count_++;
  compacted_ = false;
}

void CFileList::AddEntry(const std::string &name, int32_t align, int32_t time, int32_t size) {
  AppendBlank();
  // largest_ and zero_count_ are only raised here; Recount rebuilds all three totals from the
  // slots.
  slots_[(size_t)count_ - 1].Set(name, align, time, size);
  if (size > largest_) largest_ = size;
  if (size == 0) zero_count_++;
}

/* Moves the entries at positions index..count-1 k slots toward the end,
** the last first, clearing each vacated slot.  Capacity is the caller's. */
void CFileList::ShiftUp(int32_t index, int32_t k) {
  // Copying from the last entry back means no entry is overwritten before it is moved; for
  // example, index 2 and k 3 with count 5 moves 4 to 7, then 3 to 6, then 2 to 5.
  for (int32_t i = count_ - 1; i >= index; i--) {
    slots_[(size_t)(i + k)] = slots_[(size_t)i];
    slots_[(size_t)i].Clear();
  }
}

bool CFileList::InsertAt(int32_t index, const CFileEntry &entry) {
  Compact(0);
  if (index < 0 || index > count_) return false;
  if (count_ + 1 >= Capacity()) Grow(1, false);
  Compact(index);
  ShiftUp(index, 1);
  slots_[(size_t)index] = entry;
  count_++;
  return true;
}

bool CFileList::OpenGap(int32_t index, int32_t k) {
  Compact(0);
  // The bound keeps count_ + k at or below INT32_MAX - 1, so the sum cannot overflow.
  if (index < 0 || index > count_ || k < 0 || k > INT32_MAX - 1 - count_) return false;
  if (k + count_ >= Capacity()) Grow(k, false);
  Compact(index);
  ShiftUp(index, k);
  count_ += k;
  return true;
}

bool CFileList::RemoveAt(int32_t index) {
  Compact(0);
  if (index < 0 || index >= count_) return false;
  // Clearing leaves a hole, and resetting compacted_ lets Compact(0) slide the later entries down
  // one slot.
  slots_[(size_t)index].Clear();
  count_--;
  compacted_ = false;
  Compact(0);
  return true;
}

// Each free slot i takes the first in-use slot after it, which keeps list order. Because next only
// moves forward, one pass is linear. Only a pass from slot 0 sets compacted_, since a later start
// leaves the earlier slots unchecked.
void CFileList::Compact(int32_t start) {
  if (compacted_) return;
  if (start < 0) start = 0;
  size_t next = (size_t)start;
  for (size_t i = (size_t)start; i < slots_.size(); i++) {
    if (slots_[i].in_use) continue;
    next = std::max(next, i + 1);
    while (next < slots_.size() && !slots_[next].in_use) next++;
    if (next >= slots_.size()) break;
    slots_[i] = slots_[next];
    slots_[next].Clear();
  }
  if (start == 0) compacted_ = true;
}

void CFileList::Swap(int32_t a, int32_t b) {
  CFileEntry tmp = slots_[(size_t)a];
  slots_[(size_t)a] = slots_[(size_t)b];
  slots_[(size_t)b] = tmp;
}

bool CFileList::MoveUp(int32_t i) {
  Compact(0);
  if (i <= 0 || i >= count_) return false;
  Swap(i, i - 1);
  return true;
}

bool CFileList::MoveDown(int32_t i) {
  // MoveDown rebuilds count_ from the slots before it checks range.
  Recount();
  Compact(0);
  if (i < 0 || i > count_ - 2) return false;
  Swap(i, i + 1);
  return true;
}

bool CFileList::MoveToTop(int32_t i) {
  Compact(0);
  if (i < 0 || i >= count_) return false;
  // The entry rises one swap at a time, so the entries above it each shift down one; for example,
  // moving i = 3 turns order 0,1,2,3 into 3,0,1,2.
  for (; i > 0; i--) Swap(i, i - 1);
  return true;
}

bool CFileList::MoveToBottom(int32_t i) {
  Compact(0);
  if (i < 0 || i >= count_) return false;
  for (; i < count_ - 1; i++) Swap(i, i + 1);
  return true;
}

bool CFileList::MoveTo(int32_t from, int32_t to) {
  Compact(0);
  if (from < 0 || from >= count_ || to < 0 || to > count_) return false;
  // to may equal count_; moving down then ends at the last position, because MoveDown refuses
  // count_ - 1.
  int32_t pos = from;
  if (from > to) {
    while (pos > 0 && pos > to) MoveUp(pos--);
  } else if (from < to) {
    while (pos < to && pos <= count_ - 1) MoveDown(pos++);
  }
  return true;
}

int32_t CFileList::Refresh(int32_t i, const StatFn &stat) {
  CFileEntry *e = At(i);
  if (!e) return -1;
  int64_t size = 0, mtime = 0;
  /* A size the list's 32-bit field cannot hold counts as a failure. */
  if (!stat || !stat(e->name, &size, &mtime) || size < 0 || size > INT32_MAX) {
    e->size = 0;
    return -1;
  }
  e->size = (int32_t)size;
  // A time outside the 32-bit range is clamped to its nearest end instead of wrapping.
  e->time = (int32_t)std::clamp<int64_t>(mtime, INT32_MIN, INT32_MAX);
  return 0;
}

int32_t CFileList::RefreshAll(const StatFn &stat) {
  Compact(0);
  int32_t result = 0;
  // OR-ing 0 and -1 gives -1 if any refresh fails, yet every entry is still refreshed.
  for (int32_t i = 0; i < count_; i++) result |= Refresh(i, stat);
  return result;
}

void CFileList::ReplaceInNames(const std::string &old_text, const std::string &new_text) {
  ReplaceInNames(old_text, new_text, std::string::npos);
}

int32_t CFileList::ReplaceInNames(const std::string &old_text, const std::string &new_text,
                                  size_t max_bytes) {
  int32_t refused = 0;
  // An empty old_text would match at every position, so it changes nothing and answers 0.
  if (old_text.empty()) return 0;
  for (CFileEntry &e : slots_) {
    if (!e.in_use) continue;
    std::string out;
    size_t from = 0, hit;
    while ((hit = e.name.find(old_text, from)) != std::string::npos) {
      out.append(e.name, from, hit - from);
      out += new_text;
      from = hit + old_text.size();
    }
    // from still 0 means no match, so the name is left as it was.
    if (from == 0) continue;
    out.append(e.name, from, std::string::npos);
    // The one-argument overload passes npos, so nothing is refused there.
    if (out.size() > max_bytes) {
      refused++;
      continue;
    }
    e.name = std::move(out);
  }
  return refused;
}

void CFileList::Recount() {
  count_ = largest_ = zero_count_ = 0;
  for (const CFileEntry &e : slots_) {
    if (!e.in_use) continue;
    count_++;
    if (e.size > largest_) largest_ = e.size;
    if (e.size == 0) zero_count_++;
  }
}

// Example with bs 512: an aligned entry of 100 bytes ends at 100, and a second aligned entry of
// 300 bytes starts at 512 and ends at 812.
int64_t CFileList::PaddedSize(int32_t bs) const {
  int64_t r = 0;
  for (const CFileEntry &e : slots_) {
    if (!e.in_use) continue;
    if (e.align && bs > 0 && r % bs != 0) r += bs - r % bs;
    r += e.size;
  }
  return r;
}

// The pointers address slots_ directly, so they are only good until the array grows.
std::vector<const CFileEntry *> CFileList::InUse() const {
  std::vector<const CFileEntry *> out;
  for (const CFileEntry &e : slots_)
    if (e.in_use) out.push_back(&e);
  return out;
}

}  // namespace sp
