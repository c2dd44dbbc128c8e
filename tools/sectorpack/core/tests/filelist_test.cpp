/*
 * Tests for CFileList: slot capacity and how it grows on append, insert and OpenGap; ordered
 * removal, moves and compaction; the aligned total from PaddedSize; control characters in names;
 * search-and-replace in names; and refreshing entries through an injected stat function. Each case
 * builds its own list, often with Named, and reads the result back through Slot, At, Count or the
 * comma-joined order from Order.
 */
#include "sectorpack/filelist.h"

#include <gtest/gtest.h>

#include <map>

namespace filelist_test {

namespace {

using sp::CFileEntry;
using sp::CFileList;

/* A list of entries named "e0".."e{n-1}", size 10 * (i + 1), align 0. */
CFileList Named(int n) {
  CFileList l;
  // AddEntry's arguments are name, align, time, size. The time stamp 1000 + i keeps each entry
  // distinct for the refresh and move checks.
  for (int i = 0; i < n; i++) l.AddEntry("e" + std::to_string(i), 0, 1000 + i, 10 * (i + 1));
  return l;
}

std::string Order(CFileList &l) {
  std::string s;
  // Only in-use entries, in InUse order, so holes and cleared slots do not show in the compared
  // string.
  for (const CFileEntry *e : l.InUse()) s += (s.empty() ? "" : ",") + e->name;
  return s;
}

// A new list already holds 1000 free slots, and an empty list pads to 0 bytes.
TEST(SpFileList, NewListHasThousandFreeSlots) {
  CFileList l;
  EXPECT_EQ(l.Capacity(), 1000);
  EXPECT_EQ(l.Count(), 0);
  EXPECT_EQ(l.PaddedSize(2048), 0);
}

// A zero-size entry is counted by ZeroLengthCount, LargestSize tracks the maximum, and plain
// appends do not set Compacted.
TEST(SpFileList, AddEntryKeepsStatistics) {
  CFileList l;
  l.AddEntry("a", 1, 5, 300);
  l.AddEntry("b", 0, 6, 0);
  l.AddEntry("c", 0, 7, 70);
  EXPECT_EQ(l.Count(), 3);
  EXPECT_EQ(l.LargestSize(), 300);
  EXPECT_EQ(l.ZeroLengthCount(), 1);
  EXPECT_FALSE(l.Compacted());
  const CFileEntry &e = l.Slot(0);
  EXPECT_EQ(e.name, "a");
  EXPECT_EQ(e.align, 1);
  EXPECT_EQ(e.time, 5);
  EXPECT_EQ(e.size, 300);
  EXPECT_EQ(e.in_use, 1);
}

// An append grows the list by 1000 slots once count + 1 reaches the capacity, and it grows before
// storing. The 999th entry still fits in 1000 slots; the 1000th raises the capacity to 2000 and
// lands in slot 999.
TEST(SpFileList, ThousandthAppendGrowsBeforeStoring) {
  CFileList l = Named(998);
  EXPECT_EQ(l.Capacity(), 1000);
  l.AddEntry("x", 0, 0, 1); /* count + 1 = 999 < 1000 */
  EXPECT_EQ(l.Capacity(), 1000);
  l.AddEntry("y", 0, 0, 1); /* the 1000th: count + 1 reaches 1000 */
  EXPECT_EQ(l.Capacity(), 2000);
  EXPECT_EQ(l.Count(), 1000);
  EXPECT_EQ(l.Slot(999).name, "y");
}

// With 999 entries, InsertAt reaches the capacity but grows by exactly one slot, to 1001. Entries
// from position 5 on shift down by one, so e998 ends at 999.
TEST(SpFileList, InsertIntoFullListGrowsByOne) {
  CFileList l = Named(999); /* count 999: count + 1 reaches capacity */
  EXPECT_EQ(l.Capacity(), 1000);
  CFileEntry e;
  e.Set("new", 1, 2, 3);
  ASSERT_TRUE(l.InsertAt(5, e));
  EXPECT_EQ(l.Capacity(), 1001);
  EXPECT_EQ(l.Count(), 1000);
  EXPECT_EQ(l.At(5)->name, "new");
  EXPECT_EQ(l.At(6)->name, "e5");
  EXPECT_EQ(l.At(999)->name, "e998");
}

// OpenGap grows the capacity by the gap's size (1000 to 1010). Count already includes the ten gap
// slots, even though they are cleared with in_use 0 until Set fills them. Entries after the gap
// shift by ten, so e994 moves to position 1004.
TEST(SpFileList, OpenGapGrowsByTheGapAndClearsIt) {
  CFileList l = Named(995);
  ASSERT_TRUE(l.OpenGap(1, 10));
  EXPECT_EQ(l.Capacity(), 1010);
  EXPECT_EQ(l.Count(), 1005);
  EXPECT_EQ(l.Slot(0).name, "e0");
  for (int i = 1; i <= 10; i++) EXPECT_EQ(l.Slot(i).in_use, 0) << i;
  EXPECT_EQ(l.Slot(11).name, "e1");
  for (int i = 1; i <= 10; i++) l.Slot(i).Set("g" + std::to_string(i), 1, 0, 0);
  EXPECT_EQ(l.At(10)->name, "g10");
  EXPECT_EQ(l.At(1004)->name, "e994");
}

// Removal closes the hole by moving the later entries up, clears the freed last slot and marks the
// list compacted.
TEST(SpFileList, RemoveAtFirstKeepsTheOthersInOrder) {
  CFileList l = Named(3);
  ASSERT_TRUE(l.RemoveAt(0));
  EXPECT_EQ(l.Count(), 2);
  EXPECT_TRUE(l.Compacted());
  EXPECT_EQ(l.Slot(0).name, "e1");
  EXPECT_EQ(l.Slot(1).name, "e2");
  EXPECT_EQ(l.Slot(2).in_use, 0);
}

// Each row names an operation, whether it must report a change, and the order left afterwards.
// MoveTo accepts count as a target and puts the entry last. MoveTo(2, 2) reports true even though
// nothing moves. Moves at an end and every out-of-range position return false and leave the order
// as it was.
TEST(SpFileList, MoveOperationsTable) {
  struct Case {
    const char *what;
    std::function<bool(CFileList &)> op;
    bool changed;
    const char *order;
  } cases[] = {
      {"MoveTo(0, count)", [](CFileList &l) { return l.MoveTo(0, 5); }, true, "e1,e2,e3,e4,e0"},
      {"MoveTo(3, 0)", [](CFileList &l) { return l.MoveTo(3, 0); }, true, "e3,e0,e1,e2,e4"},
      {"MoveTo(1, 3)", [](CFileList &l) { return l.MoveTo(1, 3); }, true, "e0,e2,e3,e1,e4"},
      {"MoveTo(2, 2)", [](CFileList &l) { return l.MoveTo(2, 2); }, true, "e0,e1,e2,e3,e4"},
      {"MoveUp(0)", [](CFileList &l) { return l.MoveUp(0); }, false, "e0,e1,e2,e3,e4"},
      {"MoveDown(last)", [](CFileList &l) { return l.MoveDown(4); }, false, "e0,e1,e2,e3,e4"},
      {"MoveUp(2)", [](CFileList &l) { return l.MoveUp(2); }, true, "e0,e2,e1,e3,e4"},
      {"MoveDown(2)", [](CFileList &l) { return l.MoveDown(2); }, true, "e0,e1,e3,e2,e4"},
      {"MoveToTop(3)", [](CFileList &l) { return l.MoveToTop(3); }, true, "e3,e0,e1,e2,e4"},
      {"MoveToBottom(1)", [](CFileList &l) { return l.MoveToBottom(1); }, true, "e0,e2,e3,e4,e1"},
      /* Positions outside the list are refused and change nothing. */
      {"MoveTo(5, 0)", [](CFileList &l) { return l.MoveTo(5, 0); }, false, "e0,e1,e2,e3,e4"},
      {"MoveTo(0, 6)", [](CFileList &l) { return l.MoveTo(0, 6); }, false, "e0,e1,e2,e3,e4"},
      {"MoveUp(9)", [](CFileList &l) { return l.MoveUp(9); }, false, "e0,e1,e2,e3,e4"},
      {"MoveToTop(-1)", [](CFileList &l) { return l.MoveToTop(-1); }, false, "e0,e1,e2,e3,e4"},
      {"RemoveAt(5)", [](CFileList &l) { return l.RemoveAt(5); }, false, "e0,e1,e2,e3,e4"},
      {"RemoveAt(-1)", [](CFileList &l) { return l.RemoveAt(-1); }, false, "e0,e1,e2,e3,e4"},
      {"InsertAt(6)", [](CFileList &l) { CFileEntry e; e.Set("n", 0, 0, 0); return l.InsertAt(6, e); },
       false, "e0,e1,e2,e3,e4"},
      {"InsertAt(count)", [](CFileList &l) { CFileEntry e; e.Set("n", 0, 0, 0); return l.InsertAt(5, e); },
       true, "e0,e1,e2,e3,e4,n"},
      {"OpenGap(-1)", [](CFileList &l) { return l.OpenGap(-1, 2); }, false, "e0,e1,e2,e3,e4"},
  };
  // A fresh five-entry list for every row, so no case sees another's moves.
  for (const Case &c : cases) {
    CFileList l = Named(5);
    bool changed = c.op(l);
    EXPECT_EQ(changed, c.changed) << c.what;
    EXPECT_EQ(Order(l), c.order) << c.what;
  }
}

// Slots are cleared directly and recounted before Compact, which keeps the survivors in their old
// order and leaves the tail cleared.
TEST(SpFileList, CompactClosesHolesInOrder) {
  CFileList l = Named(6);
  l.Slot(1).Clear();
  l.Slot(2).Clear();
  l.Slot(4).Clear();
  l.Recount();
  l.Compact(0);
  EXPECT_TRUE(l.Compacted());
  EXPECT_EQ(l.Count(), 3);
  EXPECT_EQ(l.Slot(0).name, "e0");
  EXPECT_EQ(l.Slot(1).name, "e3");
  EXPECT_EQ(l.Slot(2).name, "e5");
  EXPECT_EQ(l.Slot(3).in_use, 0);
}

// Only flagged entries are aligned, and the total is not rounded at the end. With 2048: 100, then
// aligned to 2048, plus 10 gives 2058, plus 5 gives 2063. With 512: 512 + 10 + 5 = 527.
TEST(SpFileList, PaddedSizeAlignsFlaggedEntries) {
  CFileList l;
  l.AddEntry("a", 0, 0, 100);
  l.AddEntry("b", 1, 0, 10);
  l.AddEntry("c", 0, 0, 5);
  EXPECT_EQ(l.PaddedSize(2048), 2063);
  EXPECT_EQ(l.PaddedSize(512), 527);
  /* An aligned entry already on a boundary moves nothing. */
  CFileList m;
  m.AddEntry("a", 1, 0, 2048);
  m.AddEntry("b", 1, 0, 1);
  EXPECT_EQ(m.PaddedSize(2048), 2049);
  /* A block size <= 0 never divides. */
  EXPECT_EQ(l.PaddedSize(0), 115);
  EXPECT_EQ(l.PaddedSize(-5), 115);
}

// INT32_MAX leaves remainder 2047 modulo 2048, so the second and third entries each start one byte
// later. The total of 6442450943 needs 64 bits.
TEST(SpFileList, PaddedSizeDoesNotWrapAt32Bits) {
  CFileList l;
  for (int i = 0; i < 3; i++) l.AddEntry("big", 1, 0, INT32_MAX);
  /* Each entry after the first is aligned up by one byte. */
  EXPECT_EQ(l.PaddedSize(2048), 3 * (int64_t)INT32_MAX + 2);
}

/* Control characters are the bytes below 0x20 and 0x7F; every other byte
** (a space, '~', UTF-8, Latin-1) is a name's own. */
TEST(SpFileList, ControlCharactersInNames) {
  // first is the value of the first control byte, or -1 when there is none. shown is the name with
  // each control byte replaced by '?'. code is the first byte as two upper-case hex digits.
  const struct {
    std::string name;
    int first;
    const char *shown;
    const char *code;
  } cases[] = {
      {"C:\\DATA\\A.BIN", -1, "C:\\DATA\\A.BIN", nullptr},
      {" ~!\x80\xFF caf\xC3\xA9", -1, " ~!\x80\xFF caf\xC3\xA9", nullptr},
      {"", -1, "", nullptr},
      {"A\nB\tC", '\n', "A?B?C", "0x0A"},
      {"A\rB", '\r', "A?B", "0x0D"},
      {"\tA\n", '\t', "?A?", "0x09"},
      {std::string("A\0B", 3), 0, "A?B", "0x00"},
      {"\x1F", 0x1F, "?", "0x1F"},
      {"DIR\x7F/B", 0x7F, "DIR?/B", "0x7F"},
  };
  for (const auto &c : cases) {
    // The trace uses the visible form, so a failure message prints no raw control bytes.
    SCOPED_TRACE(sp::VisibleName(c.name));
    EXPECT_EQ(sp::FirstControlChar(c.name), c.first);
    EXPECT_EQ(sp::VisibleName(c.name), c.shown);
    if (c.code) {
      EXPECT_EQ(sp::ControlCharCode(c.first), c.code);
    }
  }
}

// Every case-sensitive occurrence is replaced, including one in the middle of a name and a second
// one in the same name. The lower-case "data" stays. Searching for an empty string changes nothing
// and leaves the other fields alone.
TEST(SpFileList, ReplaceInNames) {
  CFileList l;
  l.AddEntry("C:\\DATA\\A.PIC", 0, 0, 1);
  l.AddEntry("X:\\C:\\DATA\\B", 0, 0, 1);
  l.AddEntry("C:\\data\\C", 0, 0, 1);
  l.AddEntry("C:\\DATA\\C:\\DATA\\D", 0, 0, 1);
  l.ReplaceInNames("C:\\DATA", "D:\\GAME");
  EXPECT_EQ(Order(l), "D:\\GAME\\A.PIC,X:\\D:\\GAME\\B,C:\\data\\C,D:\\GAME\\D:\\GAME\\D");
  l.ReplaceInNames("", "zz");
  EXPECT_EQ(l.Slot(0).name, "D:\\GAME\\A.PIC");
  EXPECT_EQ(l.Slot(0).size, 1);
}

// With a length limit, a name whose result would not fit is kept whole. The return value counts
// only the names that changed.
TEST(SpFileList, ReplaceInNamesKeepsNamesThatWouldGrowTooLong) {
  sp::CFileList l;
  l.AddEntry("C:\\DATA\\A.BIN", 1, 0, 1);
  l.AddEntry("C:\\DATA\\LONGER.BIN", 1, 0, 1);
  l.AddEntry("C:\\OTHER\\B.BIN", 1, 0, 1);
  /* "D:\\GAME\\A.BIN" fits 14 bytes; the longer name would not. */
  EXPECT_EQ(l.ReplaceInNames("C:\\DATA", "D:\\GAME", 14), 1);
  EXPECT_EQ(l.Slot(0).name, "D:\\GAME\\A.BIN");
  EXPECT_EQ(l.Slot(1).name, "C:\\DATA\\LONGER.BIN");
  EXPECT_EQ(l.Slot(2).name, "C:\\OTHER\\B.BIN");
}

// A successful Refresh copies size and time from stat, keeps the align flag and returns 0. A
// missing file or a size of 2^31 returns -1 and zeroes the size, while the old time stays. An
// index past the list also returns -1. RefreshAll stays nonzero while any entry fails.
TEST(SpFileList, RefreshKeepsAlignAndZeroesFailures) {
  CFileList l;
  l.AddEntry("here", 1, 5, 10);
  l.AddEntry("gone", 0, 6, 20);
  l.AddEntry("huge", 0, 7, 30);
  std::map<std::string, std::pair<int64_t, int64_t>> fs = {{"here", {77, 1234}},
                                                           {"huge", {(int64_t)1 << 31, 1}}};
  sp::StatFn stat = [&](const std::string &n, int64_t *size, int64_t *mtime) {
    auto it = fs.find(n);
    if (it == fs.end()) return false;
    *size = it->second.first;
    *mtime = it->second.second;
    return true;
  };
  EXPECT_EQ(l.Refresh(0, stat), 0);
  EXPECT_EQ(l.Slot(0).size, 77);
  EXPECT_EQ(l.Slot(0).time, 1234);
  EXPECT_EQ(l.Slot(0).align, 1);
  EXPECT_EQ(l.Refresh(1, stat), -1);
  EXPECT_EQ(l.Slot(1).size, 0);
  EXPECT_EQ(l.Slot(1).time, 6);
  /* A file too large for the 32-bit size field counts as a failure. */
  EXPECT_EQ(l.Refresh(2, stat), -1);
  EXPECT_EQ(l.Slot(2).size, 0);
  EXPECT_EQ(l.Refresh(3, stat), -1);
  l.Slot(1).size = 20;
  EXPECT_NE(l.RefreshAll(stat), 0);
  fs["gone"] = {3, 4};
  fs["huge"] = {5, 6};
  EXPECT_EQ(l.RefreshAll(stat), 0);
  EXPECT_EQ(l.Slot(1).size, 3);
}

}  // namespace

}  // namespace filelist_test
