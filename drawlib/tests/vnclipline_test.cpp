/*
 * Tests vnClipLineEnd and vnIntersectLines on points built in 16.16 fixed point from doubles by P.
 * vnClipLineEnd moves the free end of a segment that starts at a fixed anchor onto a clip
 * rectangle. vnIntersectLines finds where two segments cross. The tables check both the boolean
 * answer and where the point ends up.
 */
#include "vnclipline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vnclipline_test {

namespace {

const vnFixed kOne = 0x10000;

vnPoint P(double x, double y) {
  vnPoint p;
  p.Set((vnFixed)(x * kOne), (vnFixed)(y * kOne));
  return p;
}

TEST(ClipLine, MovesTheEndOntoTheRectangle) {
  vnRect clip;
  clip.Set(0, 0, 10 * kOne, 10 * kOne);
  // Each case gives the anchor a, the free end p, the expected answer and where p should end. "top
  // left" runs from (5,5) to (-5,-15) with slope 2, so it reaches y = 0 at x = 5 - 5/2 = 2.5.
  // "diagonal" keeps x + y = 17, so at x = 10 it gives y = 7.
  struct {
    const char *name;
    vnPoint a, p;
    bool answer;
    vnPoint want;
  } cases[] = {
      {"inside", P(5, 5), P(3, 4), true, P(3, 4)},
      {"on an edge", P(5, 5), P(10, 4), true, P(10, 4)},
      {"right edge", P(5, 5), P(15, 5), true, P(10, 5)},
      {"both beyond right", P(15, 5), P(20, 5), false, P(20, 5)},
      {"anchor beyond the other side", P(-5, 5), P(15, 5), true, P(10, 5)},
      {"diagonal onto x = 10", P(5, 12), P(12, 5), true, P(10, 7)},
      {"top left", P(5, 5), P(-5, -15), true, P(2.5, 0)},
  };
  /* A moved end is exact up to the 16-bit precision of the fraction t
  ** (well inside the 1/256-pixel tolerance); an unmoved one is untouched. */
  for (auto &c : cases) {
    vnPoint p = c.p;
    EXPECT_EQ(vnClipLineEnd(c.a, clip, &p), c.answer) << c.name;
    EXPECT_NEAR(p.fX, c.want.fX, 4) << c.name;
    EXPECT_NEAR(p.fY, c.want.fY, 4) << c.name;
    // Ends that should not move are compared exactly, not within 4 units.
    if (c.p == c.want) {
      EXPECT_TRUE(p == c.want) << c.name;
    }
  }
  /* Passing outside the corner: the end moves onto x = 10 but lands below
  ** the rectangle. */
  vnPoint p = P(14, 8);
  // The line x + y = 22 meets x = 10 at y = 12, which is below the rectangle: the answer is false,
  // yet p is still moved.
  EXPECT_FALSE(vnClipLineEnd(P(8, 14), clip, &p));
  EXPECT_NEAR(p.fX, 10 * kOne, 4);
  EXPECT_NEAR(p.fY, 12 * kOne, 4);
}

TEST(ClipLine, ExtremeCoordinatesDoNotOverflow) {
  vnRect clip;
  clip.Set(0, 0, 10 * kOne, 10 * kOne);
  vnPoint a = P(5, 5), p;
  p.Set(0x7FFFFFF0, 5 * kOne);
  EXPECT_TRUE(vnClipLineEnd(a, clip, &p));
  EXPECT_NEAR(p.fX, 10 * kOne, 256);
  vnPoint far;
  // Going from near INT32_MIN to near INT32_MAX, the x difference is about 2^32, more than 32 bits
  // hold, so a looser 256-unit tolerance is used.
  far.Set((vnFixed)0x80000010, 5 * kOne);
  vnPoint q;
  q.Set(0x7FFFFFF0, 5 * kOne);
  EXPECT_TRUE(vnClipLineEnd(far, clip, &q));
  EXPECT_NEAR(q.fX, 10 * kOne, 256);
}

TEST(IntersectLines, CrossingsAndNonCrossings) {
  vnPoint out;
  vnPoint a[2] = {P(0, 0), P(10, 10)}, b[2] = {P(0, 10), P(10, 0)};
  ASSERT_TRUE(vnIntersectLines(a, b, &out));
  EXPECT_EQ(out.fX, 5 * kOne);
  EXPECT_EQ(out.fY, 5 * kOne);

  // ±30000 in 16.16 is close to ±2^31, so products of coordinate differences go past 32 bits; the
  // crossing must still be exactly the origin.
  vnPoint big[2] = {P(-30000, -30000), P(30000, 30000)}, big2[2] = {P(-30000, 30000), P(30000, -30000)};
  ASSERT_TRUE(vnIntersectLines(big, big2, &out));
  EXPECT_EQ(out.fX, 0);
  EXPECT_EQ(out.fY, 0);

  struct {
    const char *name;
    vnPoint a0, a1, b0, b1;
  } misses[] = {
      {"touch at an end", P(0, 0), P(10, 10), P(10, 10), P(20, 0)},
      {"parallel", P(0, 0), P(10, 0), P(0, 5), P(10, 5)},
      {"collinear overlap", P(0, 0), P(10, 0), P(5, 0), P(15, 0)},
      {"degenerate", P(3, 3), P(3, 3), P(0, 10), P(10, 0)},
      {"apart", P(0, 0), P(1, 1), P(5, 0), P(6, -1)},
  };
  // A shared endpoint, parallel or collinear lines, a zero-length segment and disjoint segments
  // all answer false.
  for (auto &m : misses) {
    vnPoint s[2] = {m.a0, m.a1}, t[2] = {m.b0, m.b1};
    // 7 is a sentinel: a false answer must leave out untouched.
    out.Set(7, 7);
    EXPECT_FALSE(vnIntersectLines(s, t, &out)) << m.name;
    EXPECT_EQ(out.fX, 7) << m.name;
  }
}

}  // namespace

}  // namespace vnclipline_test
