#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "pageruntime/pool.h"
#include "testsupport/testsupport.h"

namespace pool_test {

/* Blocks of the property test start with their own id; the relocation
** operation checks and records every move through the id. */
std::map<uint32_t, uint8_t *> g_where;
int g_moves;

void Relocated(void *data, int32_t distance) {
  uint32_t id;
  std::memcpy(&id, data, 4);
  uint8_t *now = static_cast<uint8_t *>(data);
  EXPECT_GT(distance, 0);
  EXPECT_EQ(g_where[id] + distance, now) << "block " << id;
  g_where[id] = now;
  g_moves++;
}
const PoolOps kOps = {Relocated};

struct Arena {
  explicit Arena(uint32_t bytes) : words(bytes / 4) {}
  std::vector<uint32_t> words;
  void *mem() { return words.data(); }
  uint32_t size() const { return (uint32_t)words.size() * 4; }
};

TEST(Pool, InitLaysOutHeaderAndTable) {
  Arena a(1024);
  Pool *p = PoolInit(32, a.mem(), a.size());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(PoolHandleCount(p), 32u);
  EXPECT_EQ(PoolTop(p), 1024u);
  EXPECT_EQ(PoolFreeBytes(p), 1024u - 20 - 32 * 4);
  EXPECT_EQ(PoolInit(32, a.mem(), 20 + 31 * 4), nullptr);  // no room for the table
  EXPECT_NE(PoolInit(32, a.mem(), 20 + 32 * 4), nullptr);
  EXPECT_EQ(PoolInit(1, static_cast<uint8_t *>(a.mem()) + 2, 100), nullptr);  // misaligned
}

TEST(Pool, BlockCostsRoundedSizePlusTwelve) {
  Arena a(4096);
  Pool *p = PoolInit(4, a.mem(), a.size());
  uint32_t free0 = PoolFreeBytes(p);
  const struct {
    uint32_t size, cost;
  } cases[] = {{0, 12}, {1, 16}, {4, 16}, {5, 20}, {33, 48}};
  for (auto c : cases) {
    PoolHandle h = PoolAlloc(p, nullptr, c.size);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(free0 - PoolFreeBytes(p), c.cost) << c.size;
    free0 = PoolFreeBytes(p);
    PoolFree(p, h);
    PoolCompact(p);
    free0 = PoolFreeBytes(p);
  }
}

TEST(Pool, ExactFitSucceedsOneMoreFails) {
  Arena a(1024);
  Pool *p = PoolInit(32, a.mem(), a.size());
  uint32_t room = PoolFreeBytes(p);  // 876
  EXPECT_EQ(PoolAlloc(p, nullptr, room - 12 + 1), 0u);
  PoolHandle h = PoolAlloc(p, nullptr, room - 12);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(PoolFreeBytes(p), 0u);
  EXPECT_EQ(PoolAlloc(p, nullptr, 0), 0u);
  EXPECT_EQ(PoolAlloc(p, nullptr, UINT32_MAX), 0u);
}

TEST(Pool, FreedSpaceReturnsThroughCompaction) {
  Arena a(1024);
  Pool *p = PoolInit(8, a.mem(), a.size());
  PoolHandle h[3];
  for (auto &x : h) x = PoolAlloc(p, nullptr, 200);
  std::memset(PoolDeref(p, h[0]), 0xA1, 200);
  std::memset(PoolDeref(p, h[2]), 0xC3, 200);
  PoolFree(p, h[1]);
  EXPECT_EQ(PoolDeref(p, h[1]), nullptr);
  uint32_t before = PoolFreeBytes(p);
  // Only the compaction inside PoolAlloc can make room for this one.
  ASSERT_GT(400u, before);
  PoolHandle big = PoolAlloc(p, nullptr, 400);
  ASSERT_NE(big, 0u);
  EXPECT_EQ(std::vector<uint8_t>(200, 0xA1),
            std::vector<uint8_t>((uint8_t *)PoolDeref(p, h[0]), (uint8_t *)PoolDeref(p, h[0]) + 200));
  EXPECT_EQ(std::vector<uint8_t>(200, 0xC3),
            std::vector<uint8_t>((uint8_t *)PoolDeref(p, h[2]), (uint8_t *)PoolDeref(p, h[2]) + 200));
  PoolFree(p, h[1]);  // freeing twice is harmless
  PoolFree(p, 0);
}

TEST(Pool, HandleTableGrowsBy32WhenFull) {
  Arena a(8192);
  Pool *p = PoolInit(32, a.mem(), a.size());
  for (int i = 0; i < 32; i++) ASSERT_NE(PoolAlloc(p, nullptr, 4), 0u);
  EXPECT_EQ(PoolHandleCount(p), 32u);
  ASSERT_NE(PoolAlloc(p, nullptr, 4), 0u);
  EXPECT_EQ(PoolHandleCount(p), 64u);
  // Without room for 32 more handles the table stays and allocation fails.
  Arena small(20 + 4 * 2 + 2 * 16 + 100);
  Pool *q = PoolInit(2, small.mem(), small.size());
  ASSERT_NE(PoolAlloc(q, nullptr, 4), 0u);
  ASSERT_NE(PoolAlloc(q, nullptr, 4), 0u);
  EXPECT_EQ(PoolAlloc(q, nullptr, 4), 0u);
  EXPECT_EQ(PoolHandleCount(q), 2u);
}

/* The table grows only while it stays below top: growing to reach top
** exactly would leave no byte for any block. */
TEST(Pool, HandleTableNeverGrowsToReachTop) {
  const struct {
    uint32_t slack;  // bytes between the grown table's end and top
    uint32_t handles;
  } cases[] = {{0, 2}, {4, 34}};
  for (auto c : cases) {
    SCOPED_TRACE(c.slack);
    // Header, 2 handles, room for 32 more, two blocks of 4 bytes.
    Arena a(20 + 4 * 2 + 4 * 32 + c.slack + 2 * 16);
    Pool *p = PoolInit(2, a.mem(), a.size());
    ASSERT_NE(PoolAlloc(p, nullptr, 4), 0u);
    ASSERT_NE(PoolAlloc(p, nullptr, 4), 0u);
    ASSERT_EQ(PoolTop(p), 20 + 4 * 2 + 4 * 32 + c.slack);
    PoolAlloc(p, nullptr, 0);
    EXPECT_EQ(PoolHandleCount(p), c.handles);
    EXPECT_LT(20 + 4 * PoolHandleCount(p), PoolTop(p));
  }
}

/* Random allocations, frees and compactions: every live block keeps its
** bytes, every move is reported exactly, and free space is conserved. */
TEST(PoolProperty, CompactionKeepsEveryLiveBlockIntact) {
  ts::Random rnd(20261214);
  Arena a(16384);
  Pool *p = PoolInit(8, a.mem(), a.size());
  struct Live {
    PoolHandle h;
    uint32_t size;
  };
  std::map<uint32_t, Live> live;
  g_where.clear();
  g_moves = 0;
  uint32_t next_id = 1;
  auto check = [&] {
    uint64_t used = 0;
    for (auto &[id, l] : live) {
      uint8_t *d = static_cast<uint8_t *>(PoolDeref(p, l.h));
      ASSERT_EQ(d, g_where[id]) << "block " << id;
      uint32_t got;
      std::memcpy(&got, d, 4);
      ASSERT_EQ(got, id);
      for (uint32_t i = 4; i < l.size; i++) ASSERT_EQ(d[i], (uint8_t)(id * 7 + i)) << id << " " << i;
      used += ((l.size + 3) & ~3u) + 12;
    }
    ASSERT_LE(used + PoolFreeBytes(p) + 20 + 4 * PoolHandleCount(p), a.size());
  };
  for (int step = 0; step < 3000; step++) {
    int op = (int)rnd.Range(0, 9);
    if (op < 5) {
      uint32_t size = (uint32_t)rnd.Range(4, 600);
      PoolHandle h = PoolAlloc(p, &kOps, size);
      if (!h) continue;
      uint8_t *d = static_cast<uint8_t *>(PoolDeref(p, h));
      uint32_t id = next_id++;
      std::memcpy(d, &id, 4);
      for (uint32_t i = 4; i < size; i++) d[i] = (uint8_t)(id * 7 + i);
      // Blocks moved by a compaction inside PoolAlloc were reported already.
      g_where[id] = d;
      live[id] = {h, size};
    } else if (op < 9 && !live.empty()) {
      auto it = live.begin();
      std::advance(it, rnd.Range(0, (int64_t)live.size() - 1));
      PoolFree(p, it->second.h);
      g_where.erase(it->first);
      live.erase(it);
    } else {
      PoolCompact(p);
      uint64_t used = 0;
      for (auto &[id, l] : live) used += ((l.size + 3) & ~3u) + 12;
      // After compaction the blocks are packed: top is exactly their total.
      ASSERT_EQ(PoolTop(p), a.size() - used);
    }
    check();
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(g_moves, 100);
}

}  // namespace pool_test
