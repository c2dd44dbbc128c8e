/*
 * Tests the raw memory helpers, the chunk allocator, the double-ended appender and the string
 * storage. It checks size rounding and alignment, the asserts and exception codes raised for
 * negative sizes, null pointers and overlapping block moves, and how the allocator grows its chunk
 * size. A seeded run drives vnAppender with a random mix of operations and compares it at every
 * step with std::deque. The failure cases use ReportLines to capture assert text and ThrownBy to
 * catch the exception that is raised.
 */
#include "vnmemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

#include "testsupport/testsupport.h"
#include "vntest_util.h"

namespace vnmemory_test {

namespace {

TEST(Memory, NewRoundsAndAligns) {
  // Zero-byte requests still return distinct, non-null blocks.
  void *zero = vnMemory::New(0);
  void *zero2 = vnMemory::New(0);
  ASSERT_NE(zero, nullptr);
  EXPECT_NE(zero, zero2);
  void *five = vnMemory::New(5);
  EXPECT_EQ((uintptr_t)five % alignof(std::max_align_t), 0u);
  // A request for 5 bytes leaves at least 8 usable bytes, and the memset over all 8 confirms it.
  std::memset(five, 0xAB, 8); /* the rounded size is usable (ASan checks it) */
  vnMemory::Delete(zero);
  vnMemory::Delete(zero2);
  vnMemory::Delete(five);
  // Deleting nullptr is accepted.
  vnMemory::Delete(nullptr);
}

TEST(Memory, NegativeSizes) {
  ReportLines r;
  // New asserts with "bad size", while SoftNew reports through its throw-if-false line. Both throw
  // code 1.
  EXPECT_EQ(ThrownBy([] { vnMemory::New(-1); }), (vnException{1, 0}));
  ASSERT_EQ(r.lines().size(), 1u);
  EXPECT_TRUE(IsAssertLine(r.lines()[0], "bad size")) << r.lines()[0];
  r.Clear();
  EXPECT_EQ(ThrownBy([] { vnMemory::SoftNew(-1); }), (vnException{1, 0}));
  EXPECT_EQ(r.lines(), std::vector<std::string>{"throw if false: 0"});
  void *p = vnMemory::SoftNew(12);
  EXPECT_NE(p, nullptr);
  vnMemory::Delete(p);
}

TEST(Memory, BlockMoveOverlapAndNewCopy) {
  ReportLines r;
  uint8_t buf[16];
  for (int i = 0; i < 16; i++) buf[i] = (uint8_t)i;
  // BlockMove refuses any overlap: the same range, or a destination starting 2 bytes into a 4-byte
  // source.
  EXPECT_EQ(ThrownBy([&] { vnMemory::BlockMove(buf, buf, 4); }), (vnException{1, 0}));
  EXPECT_EQ(ThrownBy([&] { vnMemory::BlockMove(buf + 2, buf, 4); }), (vnException{1, 0}));
  vnMemory::BlockMove(buf, buf, 0);
  // The source 0..3 and the destination 4..7 only touch, so the copy is allowed and buf[4..7]
  // becomes 0..3.
  vnMemory::BlockMove(buf + 4, buf, 4);
  EXPECT_EQ(buf[4], 0);
  EXPECT_EQ(buf[7], 3);
  vnMemory::BlockMove(buf + 9, buf + 1, 3); /* unaligned */
  EXPECT_EQ(buf[9], 1);
  // Move allows overlap. Shifting bytes 0..7 right by one sets buf[1] to 0, and buf[8] to the 3
  // that the earlier copy put in buf[7].
  vnMemory::Move(buf + 1, buf, 8);
  EXPECT_EQ(buf[1], 0);
  EXPECT_EQ(buf[8], 3);
  // A null destination throws code 3, while the negative clear below throws code 1.
  EXPECT_EQ(ThrownBy([&] { vnMemory::Move(nullptr, buf, 1); }), (vnException{3, 0}));
  EXPECT_EQ(ThrownBy([&] { vnMemory::Clear(buf, -1); }), (vnException{1, 0}));
  vnMemory::Clear(buf, 16);
  EXPECT_EQ(buf[15], 0);
  const char text[] = "abcdefg";
  // The 8 bytes cover "abcdefg" together with its terminator.
  char *copy = (char *)vnMemory::NewCopy(8, text);
  EXPECT_TRUE(vnMemory::EqualBlocks(copy, text, 8));
  copy[3] = 'X';
  EXPECT_FALSE(vnMemory::EqualBlocks(copy, text, 8));
  // EqualBlocks compares only the first n bytes, and the change at index 3 lies outside the first
  // 3.
  EXPECT_TRUE(vnMemory::EqualBlocks(copy, text, 3));
  vnMemory::Delete(copy);
  EXPECT_EQ(ThrownBy([&] { vnMemory::NewCopy(4, nullptr); }), (vnException{3, 0}));
}

TEST(ChunkAllocator, PacksAndGrowsChunkSize) {
  // The first chunk holds 4096 bytes.
  vnChunkAllocator a(4096);
  uint8_t *p = a.Allocate(3);
  uint8_t *q = a.Allocate(3, "xyz");
  // Allocations are packed with no padding, so two 3-byte blocks sit 3 bytes apart and 4096 - 6 =
  // 4090 bytes remain.
  EXPECT_EQ(q - p, 3);
  EXPECT_EQ(std::memcmp(q, "xyz", 3), 0);
  EXPECT_EQ(a.GetChunkCount(), 1);
  EXPECT_EQ(a.GetBytesLeft(), 4090);
  // A request larger than the chunk size gets a chunk of exactly 5000 bytes and raises the chunk
  // size to 5000, leaving 0 bytes free.
  uint8_t *big = a.Allocate(5000);
  std::memset(big, 1, 5000);
  EXPECT_EQ(a.GetChunkCount(), 2);
  EXPECT_EQ(a.GetChunkSize(), 5000);
  EXPECT_EQ(a.GetBytesLeft(), 0);
  // The next 1-byte request opens a 5000-byte chunk, leaving 4999.
  a.Allocate(1);
  EXPECT_EQ(a.GetChunkCount(), 3);
  EXPECT_EQ(a.GetBytesLeft(), 4999); /* later chunks are at least 5000 bytes */
  a.Reset();
  EXPECT_EQ(a.GetChunkCount(), 0);
  // After Reset frees every chunk, even a zero-byte request returns a non-null pointer.
  uint8_t *z = a.Allocate(0);
  EXPECT_NE(z, nullptr);
}

TEST(ChunkAllocator, NegativeSizeRefused) {
  ReportLines r;
  vnChunkAllocator a(256);
  a.Allocate(10);
  // Allocate(-5) throws code 4, and SoftAllocate(-5) returns nullptr. Neither changes the bytes
  // left from 256 - 10 = 246 or opens a chunk.
  EXPECT_EQ(ThrownBy([&] { a.Allocate(-5); }), (vnException{4, 0}));
  EXPECT_EQ(a.GetBytesLeft(), 246);
  EXPECT_EQ(a.SoftAllocate(-5), nullptr);
  EXPECT_EQ(a.GetBytesLeft(), 246);
  EXPECT_EQ(a.GetChunkCount(), 1);
  EXPECT_NE(a.SoftAllocate(4), nullptr);
}

TEST(Appender, SeventeenElementsInTwoChunks) {
  // Each element is 8 bytes and each chunk holds 16, so 17 pushes fill one chunk and put 1 element
  // in a second.
  vnAppender app(8, 16);
  vnAppender::Iterator empty(app);
  EXPECT_EQ(empty.Next(), nullptr);
  for (uint64_t i = 0; i < 17; i++) app.PushTail(&i);
  EXPECT_EQ(app.Count(), 17u);
  vnAppender::Iterator it(app);
  for (uint64_t i = 0; i < 17; i++) {
    uint8_t *e = it.Next();
    ASSERT_NE(e, nullptr);
    uint64_t v;
    std::memcpy(&v, e, 8);
    EXPECT_EQ(v, i);
  }
  EXPECT_EQ(it.Next(), nullptr);
  // NextChunk steps chunk by chunk and reports each chunk's element count, 16 and then 1.
  vnAppender::Iterator chunks(app);
  int32_t n = 0;
  chunks.NextChunk(&n);
  EXPECT_EQ(n, 16);
  chunks.NextChunk(&n);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(chunks.NextChunk(&n), nullptr);
}

/* Seeded mix of every operation against a deque model. */
TEST(Appender, MatchesDequeModel) {
  ts::Random rng(7);
  // The 4-byte elements and chunks of 5 make head and tail operations cross chunk boundaries
  // often.
  vnAppender app(4, 5);
  std::deque<uint32_t> model;
  uint32_t next = 0;
  for (int step = 0; step < 4000; step++) {
    switch (rng.Range(0, 6)) {
      // Cases 0 and 1 both push at the tail, so tail pushes are drawn twice as often as the other
      // operations.
      case 0: case 1: model.push_back(next); app.PushTail(&next); next++; break;
      case 2: model.push_front(next); app.PushHead(&next); next++; break;
      case 3: {
        uint32_t v = 0;
        // Popping returns false exactly when the model is empty.
        bool ok = app.PopHead(&v);
        ASSERT_EQ(ok, !model.empty());
        if (ok) { EXPECT_EQ(v, model.front()); model.pop_front(); }
        break;
      }
      case 4: {
        uint32_t v = 0;
        bool ok = app.PopTail(&v);
        ASSERT_EQ(ok, !model.empty());
        if (ok) { EXPECT_EQ(v, model.back()); model.pop_back(); }
        break;
      }
      case 5: {
        // A count of 0 is included, so appending nothing is tested too.
        int32_t n = (int32_t)rng.Range(0, 12);
        std::vector<uint32_t> vals(n);
        for (auto &v : vals) { v = next++; model.push_back(v); }
        app.AppendMany(n, vals.data());
        break;
      }
      default: {
        int32_t n = (int32_t)rng.Range(0, 8);
        std::vector<uint32_t> out(n);
        // PopHeadMany returns the smaller of the request and the number of stored elements.
        int32_t got = app.PopHeadMany(n, out.data());
        ASSERT_EQ(got, std::min<int32_t>(n, (int32_t)model.size()));
        for (int32_t i = 0; i < got; i++) { EXPECT_EQ(out[i], model.front()); model.pop_front(); }
      }
    }
    ASSERT_EQ(app.Count(), model.size());
    // Every 97 steps a full check runs: CopyTo returns the byte count, both iterators visit all
    // elements in order, and a copy has the same count and end elements.
    if (step % 97 == 0) {
      std::vector<uint32_t> all(model.size());
      EXPECT_EQ(app.CopyTo(all.data()), model.size() * 4);
      EXPECT_TRUE(std::equal(all.begin(), all.end(), model.begin()));
      vnAppender::Iterator it(app);
      vnAppender::ReverseIterator rit(app);
      for (size_t i = 0; i < model.size(); i++) {
        uint32_t v;
        ASSERT_TRUE(it.NextCopy(&v));
        EXPECT_EQ(v, model[i]);
        uint8_t *e = rit.Prev();
        ASSERT_NE(e, nullptr);
        std::memcpy(&v, e, 4);
        EXPECT_EQ(v, model[model.size() - 1 - i]);
      }
      // Past the end, NextCopy returns false without writing, even with a null destination.
      EXPECT_FALSE(it.NextCopy(nullptr));
      EXPECT_EQ(rit.Prev(), nullptr);
      vnAppender copy(app);
      EXPECT_EQ(copy.Count(), app.Count());
      if (!model.empty()) {
        EXPECT_EQ(std::memcmp(copy.PeekHead(), app.PeekHead(), 4), 0);
        EXPECT_EQ(std::memcmp(copy.PeekTail(), app.PeekTail(), 4), 0);
      }
    }
  }
  app.Reset();
  EXPECT_EQ(app.Count(), 0u);
  EXPECT_EQ(app.PeekHead(), nullptr);
  // A negative AppendMany count throws code 4.
  EXPECT_EQ(ThrownBy([&] { app.AppendMany(-1, nullptr); }), (vnException{4, 0}));
}

TEST(StringStorage, AddFindDuplicate) {
  vnStringStorage s;
  // Strings are indexed in the order they are added, so "beta" is found at index 1.
  s.Add("alpha");
  s.Add("beta");
  int32_t i = -1;
  EXPECT_TRUE(s.Find("beta", &i));
  EXPECT_EQ(i, 1);
  EXPECT_FALSE(s.Find("gamma", &i));
  EXPECT_STREQ(s.Get(0), "alpha");
  ReportLines r;
  // A duplicate name asserts and throws, and the count stays at 2. After Reset the same name can
  // be added again.
  EXPECT_EQ(ThrownBy([&] { s.Add("alpha"); }), (vnException{1, 0}));
  ASSERT_EQ(r.lines().size(), 1u);
  EXPECT_TRUE(IsAssertLine(r.lines()[0], "name already in string storage"));
  EXPECT_EQ(s.Count(), 2);
  s.Reset();
  EXPECT_EQ(s.Count(), 0);
  s.Add("alpha");
  EXPECT_EQ(s.Count(), 1);
}

}  // namespace

}  // namespace vnmemory_test
