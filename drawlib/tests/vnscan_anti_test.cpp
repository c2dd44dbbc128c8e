#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "testsupport/testsupport.h"
#include "vnpath.h"
#include "vnregion.h"
#include "vnscan.h"
#include "vnscan_anti.h"
#include "vntest_util.h"

namespace vnscan_anti_test {
namespace {

const vnFixed kOne = 0x10000;

/* Records the coverage each BlitH hands on (255 for solid spans). */
class CoverageBlitter : public vnGBlitter {
 public:
  void SetRowBuffer(const uint8_t *row) override { row_ = row; }
  void BlitH(int32_t y, int32_t x, int32_t width) override {
    calls.push_back({y, x, width});
    for (int32_t i = 0; i < width; i++) {
      int v = row_ ? row_[i] : 255;
      if (v) cov[{x + i, y}] += v;
    }
  }
  struct Call {
    int32_t y, x, w;
  };
  std::vector<Call> calls;
  std::map<std::pair<int, int>, int> cov;

 private:
  const uint8_t *row_ = nullptr;
};

vnPath RectPath(double l, double t, double r, double b) {
  vnPath p;
  vnRect rc;
  rc.Set((vnFixed)(l * kOne), (vnFixed)(t * kOne), (vnFixed)(r * kOne), (vnFixed)(b * kOne));
  p.AddRect(&rc);
  return p;
}

int64_t FloorDiv(__int128 a, __int128 b) {
  __int128 q = a / b;
  if (a % b != 0 && a < 0) q--;
  return (int64_t)q;
}

/* Independent oracle: the 4x sub-sample bitset by the centre rule (a
** sub-sample is in when its centre lies right of a left edge and no
** further than a right edge), then the coverage formula over the runs of
** each sub-row: 16 per sub-sample, one less in a pixel's first sub-row
** where a run starts or passes wholly through. */
std::map<std::pair<int, int>, int> Oracle(const std::vector<vnPoint> &poly) {
  std::map<std::pair<int, int>, int> cov;
  int64_t minY = INT64_MAX, maxY = INT64_MIN, minX = INT64_MAX, maxX = INT64_MIN;
  for (auto &p : poly) {
    minY = std::min<int64_t>(minY, p.fY), maxY = std::max<int64_t>(maxY, p.fY);
    minX = std::min<int64_t>(minX, p.fX), maxX = std::max<int64_t>(maxX, p.fX);
  }
  int64_t s0 = FloorDiv((__int128)minY * 4, 65536) - 1, s1 = FloorDiv((__int128)maxY * 4, 65536) + 1;
  int64_t c0 = FloorDiv((__int128)minX * 4, 65536) - 2, c1 = FloorDiv((__int128)maxX * 4, 65536) + 2;
  for (int64_t sy = s0; sy <= s1; sy++) {
    int64_t yc = sy * 65536 + 32768; /* in 4x space */
    std::vector<std::pair<int64_t, int>> cross;
    for (size_t i = 0; i < poly.size(); i++) {
      int64_t ax = (int64_t)poly[i].fX * 4, ay = (int64_t)poly[i].fY * 4;
      int64_t bx = (int64_t)poly[(i + 1) % poly.size()].fX * 4, by = (int64_t)poly[(i + 1) % poly.size()].fY * 4;
      int w = 1;
      if (ay > by) std::swap(ax, bx), std::swap(ay, by), w = -1;
      if (!(ay < yc && yc <= by)) continue;
      int64_t dy = by - ay, dx = bx - ax;
      int64_t col = FloorDiv((__int128)(ax + 32768) * dy + (__int128)(yc - ay) * dx, (__int128)dy * 65536);
      cross.push_back({col, w});
    }
    std::vector<char> bits(c1 - c0 + 1, 0);
    for (int64_t c = c0; c <= c1; c++) {
      int w = 0;
      for (auto &x : cross)
        if (x.first <= c) w += x.second;
      bits[c - c0] = w != 0;
    }
    bool firstRow = ((sy % 4) + 4) % 4 == 0;
    for (int64_t c = c0; c <= c1;) {
      if (!bits[c - c0]) {
        c++;
        continue;
      }
      int64_t start = c;
      while (c <= c1 && bits[c - c0]) c++;
      int64_t stop = c;
      int row = (int)FloorDiv(sy, 4);
      for (int64_t s = start; s < stop; s++) cov[{(int)FloorDiv(s, 4), row}] += 16;
      if (firstRow) {
        int64_t sp = FloorDiv(start, 4), ep = FloorDiv(stop, 4);
        cov[{(int)sp, row}] -= 1;
        for (int64_t p = sp + 1; p < ep; p++) cov[{(int)p, row}] -= 1;
      }
    }
  }
  for (auto it = cov.begin(); it != cov.end();) it = it->second == 0 ? cov.erase(it) : std::next(it);
  return cov;
}

vnPath PolyPath(const std::vector<vnPoint> &poly) {
  vnPath p;
  p.AddPoly((int32_t)poly.size(), poly.data(), true);
  return p;
}

}  // namespace

TEST(AntiFillPath, FullHalfAndRightHalfCoverage) {
  CoverageBlitter a;
  vnPath p = RectPath(0, 0, 1.5, 1);
  VNScan::AntiFillPath(&p, nullptr, &a);
  EXPECT_EQ((a.cov[{0, 0}]), 255);
  EXPECT_EQ((a.cov[{1, 0}]), 128);
  CoverageBlitter b;
  vnPath q = RectPath(0.5, 0, 2, 1);
  VNScan::AntiFillPath(&q, nullptr, &b);
  EXPECT_EQ((b.cov[{0, 0}]), 127);
  EXPECT_EQ((b.cov[{1, 0}]), 255);
  /* Smaller than a sub-sample and crossing no sub-sample centre: nothing. */
  CoverageBlitter c;
  vnPath tiny = RectPath(0.01, 0.01, 0.1, 0.1);
  VNScan::AntiFillPath(&tiny, nullptr, &c);
  EXPECT_TRUE(c.cov.empty());
}

TEST(AntiFillPath, SeededPolygonsMatchTheSubSampleOracle) {
  ts::Random rnd;
  for (int iter = 0; iter < 1000; iter++) {
    double cx = rnd.Range(-40, 60), cy = rnd.Range(-40, 60);
    double rx = rnd.Range(1, 24), ry = rnd.Range(1, 24);
    int n = (int)rnd.Range(3, 12);
    std::vector<double> ang;
    for (int i = 0; i < n; i++) ang.push_back(rnd.Real(0, 2 * M_PI));
    std::sort(ang.begin(), ang.end());
    std::vector<vnPoint> poly;
    for (double a : ang) {
      vnPoint p;
      /* multiples of 1/64 pixel: exact in the 1/256 rounding of the fill */
      p.Set((vnFixed)std::lround((cx + rx * std::cos(a)) * 64) * 1024,
            (vnFixed)std::lround((cy + ry * std::sin(a)) * 64) * 1024);
      poly.push_back(p);
    }
    CoverageBlitter got;
    vnPath path = PolyPath(poly);
    VNScan::AntiFillPath(&path, nullptr, &got);
    auto want = Oracle(poly);
    ASSERT_EQ(got.cov, want) << "polygon " << iter;
    if (n == 4) {
      CoverageBlitter quad;
      VNScan::AntiFillQuadralateral(poly.data(), nullptr, &quad);
      ASSERT_EQ(quad.cov, want) << "quad " << iter;
    }
  }
}

/* Each pixel row reaches the target as one blit per run of the clip on
** that row, with the coverage of the unclipped fill; runs one pixel apart
** and a last run one pixel wide included. */
TEST(AntiFillPath, ComplexClipGivesOneBlitPerRun) {
  struct Case {
    std::vector<vnIntRect> gaps; /* columns taken out of {0, 0, 14, 10} */
    std::vector<std::pair<int, int>> runs; /* left and width of each run */
  };
  const Case cases[] = {
      {{{5, 0, 8, 10}}, {{0, 5}, {8, 6}}},
      {{{5, 0, 6, 10}, {12, 0, 13, 10}}, {{0, 5}, {6, 6}, {13, 1}}},
  };
  vnPath p = RectPath(0.5, 1, 13.5, 4);
  CoverageBlitter all;
  VNScan::AntiFillPath(&p, nullptr, &all);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.runs.size());
    vnRegion clip(vnIntRect{0, 0, 14, 10});
    for (const vnIntRect &g : c.gaps) {
      vnRegion cut;
      cut.DifferenceRect(clip, g);
      clip.Swap(cut);
    }
    CoverageBlitter clipped;
    VNScan::AntiFillPath(&p, &clip, &clipped);
    const size_t n = c.runs.size();
    ASSERT_EQ(clipped.calls.size(), 3 * n);
    for (size_t i = 0; i < clipped.calls.size(); i++) {
      EXPECT_EQ(clipped.calls[i].y, 1 + (int)(i / n));
      EXPECT_EQ(clipped.calls[i].x, c.runs[i % n].first);
      EXPECT_EQ(clipped.calls[i].w, c.runs[i % n].second);
    }
    for (auto &px : all.cov) {
      bool in = true;
      for (const vnIntRect &g : c.gaps) in = in && !(px.first.first >= g.fLeft && px.first.first < g.fRight);
      EXPECT_EQ(clipped.cov.count(px.first) ? clipped.cov[px.first] : 0, in ? px.second : 0)
          << px.first.first << "," << px.first.second;
    }
  }
}

TEST(AntiFillPath, ShapeOutsideTheClipMakesNoCalls) {
  vnRegion clip(vnIntRect{0, 0, 10, 10});
  vnPath p = RectPath(20, 20, 30, 30);
  CoverageBlitter b;
  VNScan::AntiFillPath(&p, &clip, &b);
  vnPoint quad[4] = {{20 * kOne, 20 * kOne}, {30 * kOne, 20 * kOne}, {30 * kOne, 30 * kOne}, {20 * kOne, 30 * kOne}};
  VNScan::AntiFillQuadralateral(quad, &clip, &b);
  EXPECT_TRUE(b.calls.empty());
  ReportLines lines;
  EXPECT_EQ(ThrownBy([&] { VNScan::AntiFillPath(nullptr, nullptr, &b); }), (vnException{3, 0}));
  EXPECT_EQ(ThrownBy([&] { VNScan::AntiFillQuadralateral(nullptr, nullptr, &b); }), (vnException{1, 0}));
  EXPECT_TRUE(lines.Saw("bad params"));
}

TEST(AntiFillPath, RectClipCutsSubSampleSpans) {
  vnRegion clip(vnIntRect{2, 0, 6, 10});
  vnPath p = RectPath(0.5, 0.5, 8.5, 2.5);
  CoverageBlitter all, cut;
  VNScan::AntiFillPath(&p, nullptr, &all);
  VNScan::AntiFillPath(&p, &clip, &cut);
  for (auto &c : cut.cov) EXPECT_TRUE(c.first.first >= 2 && c.first.first < 6);
  /* Pixel 2 is the start of the clipped spans: 255 becomes 255 again
  ** (one less in the first sub-row, as for any span start). */
  EXPECT_EQ((cut.cov[{3, 1}]), (all.cov[{3, 1}]));
  EXPECT_EQ((cut.cov[{2, 1}]), 255);
}

/* Far from the origin the path is moved to its bounds' corner before it is
** scaled by 4, so nothing saturates. */
TEST(AntiFillPath, FarCircleMatchesNearCircle) {
  vnPath far, near;
  far.AddCircle((vnFixed)(10000.3 * kOne), (vnFixed)(50.7 * kOne), 20 * kOne);
  near.AddCircle((vnFixed)(0.3 * kOne), (vnFixed)(50.7 * kOne), 20 * kOne);
  vnRegion farClip(vnIntRect{9990, 30, 10015, 80}), nearClip(vnIntRect{-10, 30, 15, 80});
  CoverageBlitter a, b;
  ReportLines lines;
  VNScan::AntiFillPath(&far, &farClip, &a);
  VNScan::AntiFillPath(&near, &nearClip, &b);
  EXPECT_FALSE(lines.Saw("Math overflow"));
  ASSERT_FALSE(b.cov.empty());
  std::map<std::pair<int, int>, int> shifted;
  for (auto &c : a.cov) shifted[{c.first.first - 10000, c.first.second}] = c.second;
  EXPECT_EQ(shifted, b.cov);
}

TEST(AntiFillPath, AccumulateCoverageChecksOverflow) {
  uint32_t row[3] = {0, 0, 0};
  VNScan::AccumulateCoverage(row, 0, 0, 16, 2);
  EXPECT_EQ(row[0], 0x3F3F3F3Fu);
  EXPECT_EQ(row[1], 0u);
  ReportLines lines;
  for (int i = 1; i < 4; i++) VNScan::AccumulateCoverage(row, i, 0, 4, 2);
  EXPECT_EQ(row[0], 0x3F3F3FFFu); /* byte 0 of the word in memory order is pixel 0 */
  EXPECT_EQ(ThrownBy([&] { VNScan::AccumulateCoverage(row, 1, 0, 1, 2); }), (vnException{1, 0}));
  EXPECT_TRUE(lines.Saw("bad 0"));
  EXPECT_EQ(ThrownBy([&] { VNScan::AccumulateCoverage(row, 1, 30, 4, 2); }), (vnException{1, 0}));
  EXPECT_TRUE(lines.Saw("oops"));
}

/* Fails on every span (after counting it). */
class FailingBlitter : public vnGBlitter {
 public:
  void BlitH(int32_t, int32_t, int32_t) override {
    calls++;
    vnThrowIfTrue(true);
  }
  int calls = 0;
};

/* The super-sampling blitter hands its last row on from its destructor;
** a failure there is reported and never thrown (a throwing destructor
** would end the program). */
TEST(SuperSampleBlitter, FailuresWhileFlushingTheLastRowOnlyReport) {
  ReportLines lines;
  /* The target fails on the last row. */
  FailingBlitter failing;
  vnIntRect bounds = {0, 0, 4, 2};
  EXPECT_EQ(ThrownBy([&] {
              SuperSampleBlitter ss(&bounds, nullptr, &failing);
              ss.BlitH(4, 0, 8); /* sub-row 4: pixel row 1 */
            }),
            (vnException{-1, -1}));
  EXPECT_EQ(failing.calls, 1);
  EXPECT_EQ(lines.Count("throw if true: 0"), 1u);
  EXPECT_EQ(lines.Count("SuperSampleBlitter: last row not drawn: 1"), 1u);

  /* A failed check of the last row (bounds without width) only reports. */
  lines.Clear();
  CoverageBlitter target;
  vnIntRect empty = {3, 0, 3, 1};
  EXPECT_EQ(ThrownBy([&] {
              SuperSampleBlitter ss(&empty, nullptr, &target);
              ss.BlitH(0, 12, 0);
            }),
            (vnException{-1, -1}));
  ASSERT_EQ(lines.lines().size(), 1u);
  EXPECT_TRUE(IsAssertLine(lines.lines()[0], "VNScan assert failed")) << lines.lines()[0];
  EXPECT_TRUE(target.calls.empty());

  /* The same failure in a row flush during the fill is thrown. */
  lines.Clear();
  FailingBlitter again;
  EXPECT_EQ(ThrownBy([&] {
              SuperSampleBlitter ss(&bounds, nullptr, &again);
              ss.BlitH(0, 0, 8);
              ss.BlitH(4, 0, 8); /* the next row flushes row 0 */
            }),
            (vnException{1, 0}));
  EXPECT_GE(again.calls, 1);
}

}  // namespace vnscan_anti_test
