/*
** Vertex lists: the weld test with its sum-of-distances quirk, midpoint
** drift, saturation of the 16.16 conversion, and the indexed lists
** against the plain scan.
*/
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "../src/weld.h"
#include "testsupport/testsupport.h"

namespace weld_test {
using namespace meshout;
namespace {

// Coordinates in 16.16 fixed point.
struct WPoint {
  int32_t x, y, z;
};

/* A list with room to spare and its count. */
struct List {
  // 4096 entries: more than the 1000 points any test adds.
  std::vector<WPoint> room = std::vector<WPoint>(4096);
  int32_t count = 0;
  // Only the first count entries are the list.
  std::vector<WPoint> points() const { return std::vector<WPoint>(room.begin(), room.begin() + count); }
};

// The cast truncates toward zero: 0.24 * 65536 = 15728.64 gives 15728.
int32_t fx(double units) { return (int32_t)(units * 65536.0); }
WPoint pt(double x, double y, double z) { return WPoint{fx(x), fx(y), fx(z)}; }

bool samePoints(const std::vector<WPoint> &a, const std::vector<WPoint> &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z) return false;
  return true;
}

/* Points on a coarse lattice with small offsets, so that many lie within
** any threshold of the run and some repeat exactly. */
std::vector<WPoint> clusteredPoints(ts::Random &rnd, size_t n, int32_t spread) {
  std::vector<WPoint> pts;
  for (size_t i = 0; i < n; i++) {
    // Range takes both ends, as the index draw below shows, so one point in five repeats an
    // earlier one exactly.
    if (!pts.empty() && rnd.Range(0, 4) == 0) {
      pts.push_back(pts[(size_t)rnd.Range(0, (int64_t)pts.size() - 1)]);
      continue;
    }
    auto c = [&]() {
      return (int32_t)(rnd.Range(-6, 6) * 65536 + rnd.Range(-spread, spread));
    };
    pts.push_back(WPoint{c(), c(), c()});
  }
  return pts;
}

}  // namespace

// The cases show a weld only when both the sum of the component distances and the sum of their
// squares are at most t squared; a NaN threshold never welds, not even equal points.
TEST(MeshoutWeld, TestComparesSumWithThresholdSquared) {
  struct Case {
    WPoint a, b;
    float t;
    bool weld;
  } cases[] = {
      {pt(0, 0, 0), pt(0.2, 0, 0), 0.5f, true},       /* 0.2 <= 0.25, 0.04 <= 0.25 */
      {pt(0, 0, 0), pt(0.2, 0.2, 0.2), 0.5f, false},  /* sum 0.6 > 0.25, distance 0.35 < 0.5 */
      {pt(0, 0, 0), pt(0.25, 0, 0), 0.5f, true},      /* equal to t*t still welds */
      {pt(0, 0, 0), pt(0.2501, 0, 0), 0.5f, false},
      {pt(5, 5, 5), pt(5, 5, 5), 0.0f, true},         /* threshold 0: equal points only */
      {pt(5, 5, 5), pt(5, 5, 5.00002), 0.0f, false},
      {pt(0, 0, 0), pt(1.5, 1.5, 0), 2.0f, false},    /* sum 3 <= 4, squares 4.5 > 4 */
      {pt(0, 0, 0), pt(1.4, 1.4, 0), 2.0f, true},
      {pt(0, 0, 0), pt(0.2, 0, 0), -0.5f, true},      /* the square hides the sign */
      {pt(0, 0, 0), pt(0, 0, 0), std::nanf(""), false},
      {WPoint{INT32_MIN, 0, 0}, WPoint{INT32_MAX, 0, 0}, 1e6f, true},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(weldTest(c.a, c.b, c.t), c.weld) << c.a.x << "," << c.a.y << "," << c.a.z << " vs " << c.b.x << ","
                                                << c.b.y << "," << c.b.z << " t=" << c.t;
    // The result must not depend on the order of the two points.
    EXPECT_EQ(weldTest(c.b, c.a, c.t), c.weld);
  }
}

TEST(MeshoutWeld, WeldedEntryMovesToMidpointAndLaterPointsUseIt) {
  // Both the indexed welder and the linear scan must give the same indexes and midpoints.
  for (int indexed = 0; indexed < 2; indexed++) {
    List l;
    VertexWelder<WPoint> w(true, 0.5f);
    auto add = [&](const WPoint &q) {
      return indexed ? w.add(l.room.data(), &l.count, q) : weldAddLinear(l.room.data(), &l.count, q, true, 0.5f);
    };
    const std::vector<WPoint> &list = l.room;
    EXPECT_EQ(add(pt(0, 0, 0)), 0);
    EXPECT_EQ(add(pt(0.24, 0, 0)), 0);  /* 0.24 <= 0.25: welds, entry moves to 0.12 */
    ASSERT_EQ(l.count, 1);
    // Each component is halved before summing, (a >> 1) + (b >> 1): 0 + 7864, about 0.12.
    EXPECT_EQ(list[0].x, (0 >> 1) + (fx(0.24) >> 1));
    /* 0.36 is too far from the first point but 0.24 from the moved one. */
    EXPECT_EQ(add(pt(0.36, 0, 0)), 0);
    EXPECT_EQ(list[0].x, (fx(0.12) >> 1) + (fx(0.36) >> 1));
    // From entry 0 at 0.24 the sum is 0.04 + 0.2 + 0.2 = 0.44 > 0.25, so a new entry 1.
    EXPECT_EQ(add(pt(0.2, 0.2, 0.2)), 1);  /* sum 0.6 > 0.25 from every entry */
    // 0.1 lies 0.14 from entry 0 at 0.24, so entry 0 moves again and the count stays 2.
    EXPECT_EQ(add(pt(0.1, 0, 0)), 0);
    EXPECT_EQ(l.count, 2);
    EXPECT_EQ(list[0].x, (fx(0.24) >> 1) + (fx(0.1) >> 1));
    /* Negative components shift arithmetically. */
    EXPECT_EQ(add(pt(-0.3, 0, 0)), 2);
    EXPECT_EQ(add(pt(-0.1, 0, 0)), 2);
    // Arithmetic shifts round down: fx(-0.3) = -19660 halves to -9830 and fx(-0.1) = -6553 to
    // -3277.
    EXPECT_EQ(list[2].x, (fx(-0.3) >> 1) + (fx(-0.1) >> 1));
  }
}

TEST(MeshoutWeld, ExactModeReusesEqualPointsOnly) {
  List l;
  VertexWelder<WPoint> w(false, 1.0f);
  EXPECT_EQ(w.add(l.room.data(), &l.count, pt(1, 2, 3)), 0);
  EXPECT_EQ(w.add(l.room.data(), &l.count, pt(1, 2, 3.00002)), 1);
  EXPECT_EQ(w.add(l.room.data(), &l.count, pt(1, 2, 3)), 0);
  EXPECT_EQ(w.add(l.room.data(), &l.count, pt(-1, 2, 3)), 2);
  // With welding off the test expects a cell size of 0.
  EXPECT_EQ(w.cellSize(), 0);
  EXPECT_EQ(l.count, 3);
  // In exact mode a stored point keeps its own coordinates; nothing is averaged.
  EXPECT_EQ(l.room[1].z, fx(3.00002));
}

TEST(MeshoutWeld, IndexedListsEqualTheLinearScan) {
  // A fixed seed keeps the random points the same on every run.
  ts::Random rnd(2601);
  const float thresholds[] = {0.0f, 0.05f, 0.3f, 0.5f, 1.0f, 1.7f, 3.0f, -0.5f, std::nanf(""),
                              std::numeric_limits<float>::infinity()};
  for (int round = 0; round < 6; round++) {
    int32_t spread = round % 2 ? 90000 : 9000;
    std::vector<WPoint> pts = clusteredPoints(rnd, 1000, spread);
    /* Off, then on at every threshold. */
    for (int mode = -1; mode < (int)(sizeof thresholds / sizeof thresholds[0]); mode++) {
      bool weld = mode >= 0;
      // With welding off, only exactly equal points are reused, whatever t is.
      float t = weld ? thresholds[mode] : 1.0f;
      List slow, fast;
      VertexWelder<WPoint> w(weld, t);
      for (size_t i = 0; i < pts.size(); i++) {
        int32_t a = weldAddLinear(slow.room.data(), &slow.count, pts[i], weld, t);
        int32_t b = w.add(fast.room.data(), &fast.count, pts[i]);
        ASSERT_EQ(a, b) << "point " << i << " weld " << weld << " t " << t << " round " << round;
      }
      EXPECT_TRUE(samePoints(slow.points(), fast.points())) << "weld " << weld << " t " << t;
      // Tight clusters at t = 0.5 must actually merge points, so the equality above is not met by
      // two lists that never weld.
      if (weld && t == 0.5f && spread == 9000) {
        EXPECT_LT((size_t)fast.count, pts.size());
      }
    }
  }
}

TEST(MeshoutWeld, ResetStartsAnEmptyList) {
  List l;
  VertexWelder<WPoint> w(true, 1.0f);
  w.add(l.room.data(), &l.count, pt(0, 0, 0));
  // The caller empties the list; reset only sets the welder up anew.
  l.count = 0;
  w.reset(true, 1.0f);
  EXPECT_EQ(w.add(l.room.data(), &l.count, pt(5, 0, 0)), 0);
  EXPECT_EQ(l.count, 1);
  // The new point takes index 0 and is stored as given.
  EXPECT_EQ(l.room[0].x, fx(5));
}

// 1.99999987 * 65536 is just under 131072 and truncates to 131071; 32767.99999 gives 2147483647.3,
// still INT32_MAX unclamped; 32768 needs 2^31 and saturates; -32768 is exactly INT32_MIN; NaN
// gives 0 and counts as clamped.
TEST(MeshoutWeld, FixedConversionTruncatesAndSaturates) {
  struct Case {
    double units;
    int32_t fixed;
    bool clamped;
  } cases[] = {
      {1.0, 65536, false},
      {1.99999987, 131071, false},
      {-3.0000000873, -196608, false},
      {32767.99999, INT32_MAX, false},
      {32768.0, INT32_MAX, true},
      {40000.0, INT32_MAX, true},
      {-32768.0, INT32_MIN, false},
      {-40000.0, INT32_MIN, true},
      {std::nan(""), 0, true},
      {std::numeric_limits<double>::infinity(), INT32_MAX, true},
  };
  for (const Case &c : cases) {
    bool clamped = false;
    EXPECT_EQ(weldToFixed(c.units, &clamped), c.fixed) << c.units;
    EXPECT_EQ(clamped, c.clamped) << c.units;
  }
  // The clamp flag may be null.
  EXPECT_EQ(weldToFixed(40000.0, nullptr), INT32_MAX);
}

}  // namespace weld_test
