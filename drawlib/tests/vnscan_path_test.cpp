/*
 * Tests VNScan::FillPath on polygons, curves and clips, plus region SetPath and the scan handler's
 * default methods. Polygons are Poly vertex lists in 16.16, turned into a vnPath by PathOf and
 * filled into a GridBlitter covering pixels -8 to 87 in both axes. Reference computes the expected
 * pixels independently, row by row, with 128-bit integer arithmetic; Box gives expected
 * rectangles. Clipped fills are checked against the unclipped result masked by the clip's
 * ContainsPoint. Fill also reports through ok whether the blitter saw writes outside the grid,
 * spans out of order or a pixel written twice.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "testsupport/testsupport.h"
#include "vngrid_blitter.h"
#include "vnpath.h"
#include "vnrecord_blitter.h"
#include "vnregion.h"
#include "vnscan.h"
#include "vntest_util.h"

namespace vnscan_path_test {

namespace {

const vnFixed kOne = 0x10000;
const int G = -8, GW = 96; /* grid of the tests: pixels [-8, 88) */

typedef std::vector<std::pair<int64_t, int64_t>> Poly; /* vertices in 16.16 */

vnPath PathOf(const std::vector<Poly> &contours, bool evenOdd, bool close = true) {
  vnPath p;
  if (evenOdd) p.SetFillRule(1);
  for (const Poly &c : contours) {
    p.MoveTo((vnFixed)c[0].first, (vnFixed)c[0].second);
    for (size_t i = 1; i < c.size(); i++) p.LineTo((vnFixed)c[i].first, (vnFixed)c[i].second);
    if (close) p.Close();
  }
  return p;
}

// Truncating division rounds toward zero, so for negative a with a remainder the quotient is
// lowered by one: -7 / 2 gives -3, then -4.
int64_t FloorDiv(__int128 a, __int128 b) { /* b > 0 */
  __int128 q = a / b;
  if (a % b != 0 && a < 0) q--;
  return (int64_t)q;
}

/* The exact centre rule, evaluated per row: pixel (c, r) is inside when
** the winding number at (c + 1/2, r + 1/2) passes the fill rule, counting
** the edges with y0 < r + 1/2 <= y1 whose x at the row centre lies left
** of the pixel centre. */
std::vector<char> Reference(const std::vector<Poly> &contours, bool evenOdd) {
  std::vector<char> in(GW * GW, 0);
  for (int r = G; r < G + GW; r++) {
    int64_t yc = (int64_t)r * 65536 + 32768;
    // A difference array over columns: each crossing adds its winding at the first column it
    // affects, and the extra slot GW takes crossings right of the grid.
    std::vector<int> diff(GW + 1, 0);
    for (const Poly &c : contours) {
      for (size_t i = 0; i < c.size(); i++) {
        auto a = c[i], b = c[(i + 1) % c.size()];
        int wind = 1;
        // Edges are walked downward; an edge running up contributes -1.
        if (a.second > b.second) {
          std::swap(a, b);
          wind = -1;
        }
        // The half-open test counts a vertex lying on a row centre for only one of its two edges,
        // and horizontal edges never pass it.
        if (!(a.second < yc && yc <= b.second)) continue;
        int64_t dy = b.second - a.second, dx = b.first - a.first;
        /* first column whose centre lies right of X: floor(X + 1/2) */
        int64_t t = FloorDiv((__int128)(a.first + 32768) * dy + (__int128)(yc - a.second) * dx, (__int128)dy * 65536);
        // Crossings left of the grid fold into column 0, those right of it into the unread slot
        // GW.
        int col = (int)std::clamp<int64_t>(t - G, 0, GW);
        diff[col] += wind;
      }
    }
    int w = 0;
    for (int c = 0; c < GW; c++) {
      w += diff[c];
      // The running sum is the winding number at this pixel's centre.
      in[(r - G) * GW + c] = evenOdd ? (w & 1) != 0 : w != 0;
    }
  }
  return in;
}

std::vector<char> Fill(const vnPath &p, const vnRegion *clip, bool *ok) {
  GridBlitter g(G, G, GW, GW);
  VNScan::FillPath(&p, clip, &g);
  *ok = !g.outside && !g.unordered && g.EachAtMostOnce();
  std::vector<char> out(GW * GW);
  // Counts are reduced to 0 or 1 to compare with Reference.
  for (int i = 0; i < GW * GW; i++) out[i] = g.count[i] != 0;
  return out;
}

std::vector<char> Rows(const std::vector<Poly> &c, bool eo) {
  bool ok;
  std::vector<char> got = Fill(PathOf(c, eo), nullptr, &ok);
  EXPECT_TRUE(ok);
  return got;
}

std::vector<char> Box(int l, int t, int r, int b) {
  std::vector<char> v(GW * GW, 0);
  for (int y = t; y < b; y++)
    for (int x = l; x < r; x++) v[(y - G) * GW + (x - G)] = 1;
  return v;
}

Poly Rect(double l, double t, double r, double b, bool ccw = false) {
  auto f = [](double v) { return (int64_t)(v * 65536); };
  Poly p = {{f(l), f(t)}, {f(r), f(t)}, {f(r), f(b)}, {f(l), f(b)}};
  // Reversed vertex order flips the winding sign of every edge.
  if (ccw) std::reverse(p.begin(), p.end());
  return p;
}

TEST(FillPath, SquaresAndCentreRule) {
  EXPECT_EQ(Rows({Rect(0, 0, 4, 4)}, false), Box(0, 0, 4, 4));
  EXPECT_EQ(Rows({Rect(0.5, 0.5, 4.5, 4.5)}, false), Box(1, 1, 5, 5));
  // Left 0.25 and right 2.75 give columns floor(0.75) = 0 to floor(3.25) = 3; row centres 1.5 and
  // 2.5 lie in (0.75, 3.25], so rows 1 and 2.
  EXPECT_EQ(Rows({Rect(0.25, 0.75, 2.75, 3.25)}, false), Box(0, 1, 3, 3));
}

TEST(FillPath, WindingAgainstEvenOdd) {
  std::vector<char> both = Box(0, 0, 10, 10), ring = Box(0, 0, 10, 10);
  for (int y = 0; y < 15; y++)
    for (int x = 5; x < 15; x++)
      if (y >= 5) both[(y - G) * GW + (x - G)] = 1;
  ring = both;
  for (int y = 5; y < 10; y++)
    for (int x = 5; x < 10; x++) ring[(y - G) * GW + (x - G)] = 0;
  std::vector<Poly> same = {Rect(0, 0, 10, 10), Rect(5, 5, 15, 15)};
  std::vector<Poly> opposite = {Rect(0, 0, 10, 10), Rect(5, 5, 15, 15, true)};
  // Same-direction squares give winding 2 in the overlap, filled under the winding rule but empty
  // under even-odd; opposite directions give 0 there under both rules.
  EXPECT_EQ(Rows(same, false), both);
  EXPECT_EQ(Rows(same, true), ring);
  EXPECT_EQ(Rows(opposite, false), ring);
  EXPECT_EQ(Rows(opposite, true), ring);
}

TEST(FillPath, OpenContourAndDegenerateLines) {
  std::vector<Poly> tri = {{{0, 0}, {8 * kOne, 0}, {0, 8 * kOne}}};
  bool ok;
  // Without Close the fill still treats the contour as closed, as Reference wraps each contour
  // back to its first vertex.
  EXPECT_EQ(Fill(PathOf(tri, false, false), nullptr, &ok), Reference(tri, false));
  EXPECT_TRUE(ok);
  /* A line within one row-centre band and horizontal lines make nothing. */
  vnPath flat;
  // From y 0.6 to 1.4 no row centre (0.5 or 1.5) is crossed, so no row is drawn.
  flat.MoveTo(0, (vnFixed)(0.6 * kOne));
  flat.LineTo(5 * kOne, (vnFixed)(1.4 * kOne));
  flat.LineTo(0, (vnFixed)(0.6 * kOne));
  RecordBlitter rec;
  VNScan::FillPath(&flat, nullptr, &rec);
  vnPath horiz;
  horiz.MoveTo(0, kOne);
  horiz.LineTo(9 * kOne, kOne);
  horiz.LineTo(3 * kOne, kOne);
  VNScan::FillPath(&horiz, nullptr, &rec);
  EXPECT_TRUE(rec.calls.empty());
  ReportLines lines;
  // A null path or a null blitter throws vnException{3, 0}.
  EXPECT_EQ(ThrownBy([&] { VNScan::FillPath(nullptr, nullptr, &rec); }), (vnException{3, 0}));
  EXPECT_EQ(ThrownBy([&] { VNScan::FillPath(&flat, nullptr, nullptr); }), (vnException{3, 0}));
}

/* The nearly horizontal line that once failed "infinity slope" draws its
** one row. */
TEST(FillPath, NearlyHorizontalEdgeDraws) {
  // The top edge starts at y 2687/256 and ends at 2688/256 = 10.5, rising 1/256 pixel over 200
  // pixels.
  std::vector<Poly> shape = {{{0, 2687 * 256}, {200 * kOne, (int64_t)(10.5 * kOne)}, {200 * kOne, 20 * kOne}, {0, 20 * kOne}}};
  vnPath p = PathOf(shape, false);
  RecordBlitter rec;
  ReportLines lines;
  VNScan::FillPath(&p, nullptr, &rec);
  EXPECT_TRUE(lines.lines().empty());
  /* Row 10 (centre 10.5): the edge meets it at x = 0 + 200 * (128/256) / (1/256)... */
  int row10 = 0;
  for (auto &c : rec.calls) row10 += c.y == 10;
  EXPECT_EQ(row10, 1);
  EXPECT_EQ(rec.calls.front().y, 10);
  /* Row 10 runs from the left side to where the top edge meets the row
  ** centre, by the exact centre rule: its end point (200, 10.5). */
  int64_t dy = (int64_t)(10.5 * kOne) - 2687 * 256;
  // With dy = 256 and yc - a.y = 256, the quotient is (32768 + 200 * 65536) / 65536 = 200.5,
  // floored to 200.
  int64_t t = FloorDiv((__int128)32768 * dy + (__int128)(10 * kOne + 32768 - 2687 * 256) * 200 * kOne, (__int128)dy * 65536);
  EXPECT_EQ(t, 200);
  EXPECT_EQ(rec.calls.front().x, 0);
  EXPECT_EQ(rec.calls.front().x + rec.calls.front().width, t);
}

Poly RandomPoly(ts::Random &rng) {
  int n = (int)rng.Range(3, 80);
  Poly p;
  int spread = (int)rng.Range(2, 80);
  int cx = (int)rng.Range(0, 80), cy = (int)rng.Range(0, 80);
  for (int i = 0; i < n; i++) {
    /* 1/16-pixel grid, around a random centre, partly off the grid edge */
    int64_t x = (cx + rng.Range(-spread, spread)) * 16 + rng.Range(0, 15);
    int64_t y = (cy + rng.Range(-spread, spread)) * 16 + rng.Range(0, 15);
    x = std::clamp<int64_t>(x, (G + 1) * 16, (G + GW - 1) * 16);
    y = std::clamp<int64_t>(y, (G + 1) * 16, (G + GW - 1) * 16);
    p.push_back({x * 4096, y * 4096});
  }
  return p;
}

/* 5000 seeded polygons, both fill rules, against the exact centre rule;
** a third of them also through a rectangle and a complex clip. */
TEST(FillPath, SeededPolygonsMatchExactRule) {
  ts::Random rng(4242);
  int mismatches = 0, bigOnes = 0;
  long filled = 0;
  for (int c = 0; c < 5000 && mismatches < 5; c++) {
    std::vector<Poly> contours = {RandomPoly(rng)};
    if (rng.Range(0, 3) == 0) contours.push_back(RandomPoly(rng));
    size_t edges = 0;
    for (auto &k : contours) edges += k.size();
    bigOnes += edges > 64;
    bool eo = rng.Bool();
    vnPath path = PathOf(contours, eo);
    bool ok;
    std::vector<char> got = Fill(path, nullptr, &ok), want = Reference(contours, eo);
    if (got != want || !ok) {
      ADD_FAILURE() << "polygon " << c << " (" << edges << " edges, " << (eo ? "even-odd" : "winding") << ")";
      mismatches++;
      continue;
    }
    filled += std::count(got.begin(), got.end(), 1);
    // Only every third polygon is also filled through the two clips.
    if (c % 3) continue;
    vnIntRect rc = {(int)rng.Range(G, 40), (int)rng.Range(G, 40), (int)rng.Range(41, 88), (int)rng.Range(41, 88)};
    vnRegion rectClip(rc), complexClip;
    complexClip.UnionRects(vnIntRect{(int)rng.Range(G, 30), (int)rng.Range(G, 30), (int)rng.Range(31, 60), (int)rng.Range(31, 60)},
                           vnIntRect{(int)rng.Range(20, 50), (int)rng.Range(20, 50), (int)rng.Range(51, 88), (int)rng.Range(51, 88)});
    // A rectangle is cut out of the union of two, so this clip generally has several bands of
    // differing spans.
    complexClip.DifferenceRect(complexClip, vnIntRect{(int)rng.Range(10, 40), (int)rng.Range(10, 40), (int)rng.Range(41, 70), (int)rng.Range(41, 70)});
    for (const vnRegion *clip : {&rectClip, &complexClip}) {
      std::vector<char> clipped = Fill(path, clip, &ok), expect(GW * GW);
      for (int y = 0; y < GW; y++)
        for (int x = 0; x < GW; x++) expect[y * GW + x] = want[y * GW + x] && clip->ContainsPoint(x + G, y + G);
      if (clipped != expect || !ok) {
        ADD_FAILURE() << "polygon " << c << " clipped " << (clip == &rectClip ? "to a rectangle" : "to a region");
        mismatches++;
      }
    }
  }
  // These guards make sure the seeded cases really include long paths and sizeable fills.
  EXPECT_GT(bigOnes, 500); /* paths of more than 64 edges are common */
  EXPECT_GT(filled, 5000L * 500);
}

/* Curves: clipping never changes a pixel inside the clip. */
TEST(FillPath, CurvesClipExactly) {
  ts::Random rng(8);
  for (int c = 0; c < 300; c++) {
    vnPath p;
    // Control points range up to 4 pixels beyond the grid on each side.
    p.MoveTo((vnFixed)rng.Range(0, 80 * kOne), (vnFixed)rng.Range(0, 80 * kOne));
    int n = (int)rng.Range(1, 6);
    for (int i = 0; i < n; i++) {
      auto v = [&] { return (vnFixed)rng.Range(-4 * kOne, 84 * kOne); };
      if (rng.Bool())
        p.QuadTo(v(), v(), v(), v());
      else
        p.CurveTo(v(), v(), v(), v(), v(), v());
    }
    p.Close();
    if (rng.Bool()) p.SetFillRule(1);
    bool ok;
    std::vector<char> full = Fill(p, nullptr, &ok);
    ASSERT_TRUE(ok) << c;
    vnRegion clip;
    // The first rectangle ends at row 60 or above and the second starts at row 62 or below, so the
    // clip is generally split with a gap band between them.
    clip.UnionRects(vnIntRect{(int)rng.Range(G, 40), (int)rng.Range(G, 40), (int)rng.Range(41, 88), (int)rng.Range(41, 60)},
                    vnIntRect{(int)rng.Range(G, 40), (int)rng.Range(62, 70), (int)rng.Range(41, 88), (int)rng.Range(71, 88)});
    vnIntRect rc = {(int)rng.Range(G, 40), (int)rng.Range(G, 40), (int)rng.Range(41, 88), (int)rng.Range(41, 88)};
    vnRegion rectClip(rc);
    for (const vnRegion *r : {&clip, &rectClip}) {
      std::vector<char> got = Fill(p, r, &ok);
      ASSERT_TRUE(ok) << c;
      for (int y = 0; y < GW; y++)
        for (int x = 0; x < GW; x++)
          ASSERT_EQ(got[y * GW + x], full[y * GW + x] && r->ContainsPoint(x + G, y + G)) << c << " at " << x + G << "," << y + G;
    }
  }
}

TEST(FillPath, CircleIsRoundAndSymmetric) {
  vnPath p;
  p.AddCircle(40 * kOne, 40 * kOne, 30 * kOne);
  bool ok;
  std::vector<char> got = Fill(p, nullptr, &ok);
  EXPECT_TRUE(ok);
  int area = 0, asym = 0;
  for (int y = 0; y < GW; y++)
    for (int x = 0; x < GW; x++) {
      area += got[y * GW + x];
      // Index x is pixel x + G, mirrored to pixel 79 - (x + G); e.g. index 47 (pixel 39) maps to
      // index 48 (pixel 40).
      int mx = 80 - 1 - (x + G) - G; /* mirror about x = 40 */
      if (mx >= 0 && mx < GW) asym += got[y * GW + x] != got[y * GW + mx];
    }
  // The area must be within 60 pixels of pi times 30 squared, about 2827.
  EXPECT_NEAR(area, 3.14159265 * 900, 60);
  EXPECT_LT(asym, 8);
}

TEST(ScanHandler, DefaultsAndBounds) {
  // Only HandleRect is overridden, so the other handlers' defaults are seen through the rectangle
  // they pass on.
  struct Recorder : VNScanHandler {
    bool HandleRect(const vnIntRect *r, const vnRegion *) override {
      last = *r;
      return false;
    }
    vnIntRect last{0, 0, 0, 0};
  };
  Recorder *h = new Recorder;
  vnRect r;
  r.Set(kOne / 2, kOne / 2, 3 * kOne / 2, 2 * kOne);
  EXPECT_FALSE(h->HandleFixedRect(&r, nullptr, nullptr, nullptr, false));
  // With the last argument false the rectangle (0.5, 0.5, 1.5, 2) arrives as {0, 0, 2, 2}; with
  // true, one larger on the right and bottom.
  EXPECT_EQ(h->last, (vnIntRect{0, 0, 2, 2}));
  h->HandleFixedRect(&r, nullptr, nullptr, nullptr, true);
  EXPECT_EQ(h->last, (vnIntRect{0, 0, 3, 3}));
  vnPath p;
  p.MoveTo(0, 0);
  p.QuadTo(5 * kOne, 10 * kOne, 10 * kOne, 0);
  h->HandlePath(&p, nullptr, nullptr, nullptr, false);
  // The bottom is 5, the curve's peak, not the control point's 10.
  EXPECT_EQ(h->last, (vnIntRect{0, 0, 10, 5}));
  VNScanHandler *base = new VNScanHandler;
  vnIntRect ir{0, 0, 1, 1};
  EXPECT_FALSE(base->HandleRect(&ir, nullptr));
  // Handlers are released with UnRef rather than delete.
  base->UnRef();
  h->UnRef();
}

TEST(SetPath, TriangleRectangleAndRange) {
  vnPath tri;
  tri.MoveTo(0, 0);
  tri.LineTo(20 * kOne, 0);
  tri.LineTo(0, 20 * kOne);
  tri.Close();
  vnRegion r;
  r.SetPath(tri);
  r.Validate();
  int bands = 0;
  // Skips fRuns[0]; each band is one entry followed by x pairs up to a sentinel, and a sentinel in
  // place of a band ends the list. The 20-row triangle is expected to give 20 bands.
  for (const vnRunType *p = r.fRuns + 1; *p != kvnRunSentinel; p++) {
    bands++;
    while (*++p != kvnRunSentinel) p++;
  }
  EXPECT_EQ(bands, 20);
  vnPath rect;
  vnRect rr;
  rr.Set(kOne / 2, kOne, 10 * kOne, 7 * kOne);
  rect.AddRect(&rr);
  r.SetPath(rect);
  // A rectangle path becomes a plain rectangle (fCount 0), its left side 0.5 rounding to 1.
  EXPECT_EQ(r.fCount, 0);
  EXPECT_EQ(r.fBounds, (vnIntRect{1, 1, 10, 7}));
  r.SetRectLTRB(5, 5, 20, 20);
  // The expected results match the triangle intersected with the previous rectangle 5..20: at row
  // 5 the side is at 14.5, so column 13 is in and column 4 is outside the rectangle.
  r.SetPath(tri, true);
  r.Validate();
  EXPECT_TRUE(r.ContainsPoint(5, 5));
  EXPECT_TRUE(r.ContainsPoint(13, 5));
  EXPECT_FALSE(r.ContainsPoint(14, 6));
  EXPECT_FALSE(r.ContainsPoint(4, 5));
  vnPath huge;
  // Coordinates near the 16-bit pixel limits; the region's bounds must stay within ±32766.
  huge.MoveTo(-30000 * kOne, -32000 * kOne);
  huge.LineTo(32767 * kOne, 100 * kOne);
  huge.LineTo(-32000 * kOne, 32700 * kOne);
  huge.Close();
  r.SetPath(huge);
  r.Validate();
  EXPECT_GE(r.fBounds.fLeft, -32766);
  EXPECT_LE(r.fBounds.fRight, 32766);
  vnPath move;
  move.MoveTo(kOne, kOne);
  r.SetPath(move);
  EXPECT_TRUE(r.IsEmpty());
}

}  // namespace

namespace {

/* Checks the span protocol on any scale: rows top-down, spans left to
** right and apart, every span non-empty. */
struct ProtocolBlitter : vnGBlitter {
  void BlitH(int32_t y, int32_t x, int32_t w) override {
    // A span is bad if it is empty, goes up a row, or starts at or before the previous span's end
    // on the same row, so even touching spans count as bad.
    if (w <= 0 || y < lastY || (y == lastY && x <= lastRight)) bad++;
    lastY = y;
    lastRight = x + w;
    spans++;
    pixels += w;
  }
  // INT32_MIN lets the first span through.
  int32_t lastY = INT32_MIN, lastRight = INT32_MIN;
  long spans = 0, pixels = 0, bad = 0;
};

/* Curves tens of thousands of pixels tall, unclipped and clipped: no
** overflow (the sanitizer build checks), the span protocol holds, and a
** window of the unclipped fill equals the fill clipped to that window. */
TEST(FillPath, TallCurvesUnclippedAndClipped) {
  vnPath p;
  p.MoveTo(-30000 * kOne, -32000 * kOne);
  p.QuadTo(32000 * kOne, 0, -30000 * kOne, 32000 * kOne);
  p.CurveTo(-32000 * kOne, 10000 * kOne, 31000 * kOne, -31000 * kOne, -30000 * kOne, -32000 * kOne);
  p.Close();
  ProtocolBlitter all;
  VNScan::FillPath(&p, nullptr, &all);
  EXPECT_EQ(all.bad, 0);
  // More than 100 million pixels show the fill covered the huge shape.
  EXPECT_GT(all.pixels, 100000000L);
  vnIntRect window = {-50, -60, 70, 40};
  RecordBlitter viaWrapper, viaClip;
  // The window is applied once by a rectangle clip blitter wrapping the recorder and once as a
  // region clip, and both must give the same pixels.
  vnGRectClipBlitter wrap;
  wrap.Init(&viaWrapper, &window);
  VNScan::FillPath(&p, nullptr, &wrap);
  vnRegion clip(window);
  VNScan::FillPath(&p, &clip, &viaClip);
  EXPECT_EQ(viaWrapper.Pixels(), viaClip.Pixels());
  EXPECT_FALSE(viaClip.Pixels().empty());
}

}  // namespace

}  // namespace vnscan_path_test
