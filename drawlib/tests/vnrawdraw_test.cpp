/*
 * Checks the raw drawing procedures on a 16-bit raster device: thick and hairline lines and their
 * caps, anti-aliased rectangles against triangles, random polygons against an independent fill
 * model, translation rounding, the rectangle, bitmap-shape and stroked-path routes, and draw
 * records missing an attribute or matrix. Canvas erases a device to black and holds a white paint,
 * so Painted yields exactly the pixels a draw touched, and Box builds the expected half-open
 * blocks. CentreOracle fills a polygon by non-zero winding at pixel centres without using the
 * engine. Raw refreshes the device's draw record before a test calls a Raw procedure directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "testsupport/testsupport.h"
#include "vngattribute.h"
#include "vngbitmap.h"
#include "vngrasterdevice.h"
#include "vnpath.h"
#include "vnrawdraw.h"
#include "vngtest_bitmap.h"
#include "vnrecord_blitter.h"
#include "vnscan.h"
#include "vntest_util.h"

namespace vnrawdraw_test {
namespace {

// One pixel in 16.16 fixed point.
const vnFixed kOne = 0x10000;
typedef std::set<std::pair<int, int>> Pixels;

// Scales by 65536 and truncates toward zero, so F(3.25) is 0x34000 and F(-0.5) is -0x8000.
vnFixed F(double v) { return (vnFixed)(v * 65536); }

/* A 16-bit device of black pixels and a white paint. */
struct Canvas {
  // The black erase makes every painted pixel nonzero whatever the paint colour, which Painted
  // relies on.
  explicit Canvas(int w = 40, int h = 40) : dev(w, h, kConfig_16, nullptr) {
    dev.EraseRGB(0, 0, 0);
    paint.SetARGB(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
  }
  // Steps fRowBytes bytes per row and then indexes 16-bit pixels; there is no bounds check, so
  // callers keep x and y inside the device.
  uint16_t At(int x, int y) const {
    const vnGBitmap &b = dev.fDeviceBitmap;
    return ((const uint16_t *)(b.fImage + (ptrdiff_t)y * b.fRowBytes))[x];
  }
  // Collects every nonzero pixel, which on the black canvas is the set a draw wrote to.
  Pixels Painted() const {
    Pixels p;
    for (int y = 0; y < dev.fDeviceBitmap.fHeight; y++)
      for (int x = 0; x < dev.fDeviceBitmap.fWidth; x++)
        if (At(x, y)) p.insert({x, y});
    return p;
  }
  /* Pixels neither black nor white. */
  int Partial() const {
    // Full white coverage leaves 0xFFFF, so any count above zero means some pixel was blended at
    // an edge.
    int n = 0;
    for (int y = 0; y < dev.fDeviceBitmap.fHeight; y++)
      for (int x = 0; x < dev.fDeviceBitmap.fWidth; x++) n += At(x, y) != 0 && At(x, y) != 0xFFFF;
    return n;
  }
  vnGRasterDevice dev;
  vnGAttribute paint;
};

// Half-open on both axes: Box(2, 9, 18, 11) holds columns 2 to 17 of rows 9 and 10, 32 pixels.
Pixels Box(int l, int t, int r, int b) {
  Pixels p;
  for (int y = t; y < b; y++)
    for (int x = l; x < r; x++) p.insert({x, y});
  return p;
}

// C++ division truncates toward zero, so an inexact negative quotient is stepped down one: -7 / 2
// gives -3, the remainder is -1, and the result is -4. The step is right for a positive divisor,
// which CentreOracle always passes.
int64_t FloorDiv(__int128 a, __int128 b) {
  __int128 q = a / b;
  if (a % b != 0 && a < 0) q--;
  return (int64_t)q;
}

/* Pixel-centre oracle of the non-zero winding fill of a polygon. */
Pixels CentreOracle(const std::vector<vnPoint> &poly, int w, int h) {
  Pixels in;
  for (int r = 0; r < h; r++) {
    // Each row is sampled on the horizontal line through its pixel centres, r + 0.5 pixels.
    int64_t yc = (int64_t)r * 65536 + 32768;
    // A difference array: an edge crossing the row adds its winding at the first column it
    // affects, and the running sum below gives each column's winding number. The extra slot w
    // takes crossings right of the canvas.
    std::vector<int> diff(w + 1, 0);
    for (size_t i = 0; i < poly.size(); i++) {
      int64_t ax = poly[i].fX, ay = poly[i].fY, bx = poly[(i + 1) % poly.size()].fX, by = poly[(i + 1) % poly.size()].fY;
      int wind = 1;
      // Edges are ordered top to bottom, and one that ran upward counts -1, so opposite edges of a
      // closed contour cancel.
      if (ay > by) std::swap(ax, bx), std::swap(ay, by), wind = -1;
      // The half-open test counts a vertex shared by two edges once, and skips horizontal edges,
      // which also keeps the divisor below nonzero.
      if (!(ay < yc && yc <= by)) continue;
      // t is floor((x + 0.5) / 1 px), where x is the crossing ax + (yc - ay)(bx - ax)/(by - ay);
      // column c is then inside exactly when its centre c + 0.5 lies strictly right of x. A
      // vertical edge at x = 2.0 gives t = 2, so column 2 is inside, while x = 2.5 gives t = 3.
      // The 128-bit arithmetic keeps the products from overflowing.
      int64_t t = FloorDiv((__int128)(ax + 32768) * (by - ay) + (__int128)(yc - ay) * (bx - ax), (__int128)(by - ay) * 65536);
      // Crossings left of the canvas still land on column 0, so the winding they start is kept for
      // every column.
      diff[std::clamp<int64_t>(t, 0, w)] += wind;
    }
    int acc = 0;
    for (int c = 0; c < w; c++) {
      acc += diff[c];
      if (acc != 0) in.insert({c, r});
    }
  }
  return in;
}

/* The device's draw record brought up to date for one raw call. */
const vnRawDraw *Raw(Canvas &c, vnGAttribute *a) {
  // The record is refreshed before use so its bitmap, matrix and clip match the device's current
  // state; only the attribute is then replaced by the caller's.
  c.dev.UpdateDrawState();
  c.dev.fDraw.fAttribute = a;
  return &c.dev.fDraw;
}

// Records each notified bounds rectangle and returns false, which lets the draw go on.
class Counter : public VNScanHandler {
 public:
  bool HandleRect(const vnIntRect *r, const vnRegion *) override {
    rects.push_back(*r);
    return false;
  }
  std::vector<vnIntRect> rects;
};

}  // namespace

TEST(RawDraw, TwoPixelLinesButtAndSquare) {
  Canvas c;
  // A 2-pixel butt line along y = 10 from x = 2 to 18 spreads one pixel above and below and stops
  // at its ends: rows 9 and 10, columns 2 to 17.
  c.paint.SetFrameSize(2 * kOne);
  vnPoint p0 = {2 * kOne, 10 * kOne}, p1 = {18 * kOne, 10 * kOne};
  c.dev.DrawLine(&p0, &p1, &c.paint);
  EXPECT_EQ(c.Painted(), Box(2, 9, 18, 11));
  Canvas s;
  s.paint.SetFrameSize(2 * kOne);
  // Cap type 2 adds half the width at each end, so the same line covers columns 1 to 18.
  s.paint.SetCapType(2);
  s.dev.DrawLine(&p0, &p1, &s.paint);
  EXPECT_EQ(s.Painted(), Box(1, 9, 19, 11));
  vnPoint quad[4];
  // With half-width kOne the quad's corners sit one pixel off each side: quad[0] at (2, 9) and
  // quad[2] at (18, 11).
  ASSERT_TRUE(RawLineQuad(&p0, &p1, kOne, 0, quad));
  EXPECT_EQ(quad[0].fX, 2 * kOne);
  EXPECT_EQ(quad[0].fY, 9 * kOne);
  EXPECT_EQ(quad[2].fX, 18 * kOne);
  EXPECT_EQ(quad[2].fY, 11 * kOne);
}

TEST(RawDraw, DegenerateThickLines) {
  vnPoint p0 = {0, 0}, p1 = {5, 0}, quad[4];
  EXPECT_FALSE(RawLineQuad(&p0, &p1, kOne, 0, quad));
  Canvas butt;
  butt.paint.SetFrameSize(2 * kOne);
  vnPoint a = {10 * kOne, 10 * kOne}, b = {10 * kOne + 5, 10 * kOne};
  butt.dev.DrawLine(&a, &b, &butt.paint);
  // With butt caps such a short line paints nothing.
  EXPECT_TRUE(butt.Painted().empty());
  Canvas round;
  round.paint.SetFrameSize(4 * kOne);
  round.paint.SetCapType(1);
  // Cap type 1 with width 4 leaves pixels around the point even though the line itself has no
  // length.
  round.dev.DrawLine(&a, &b, &round.paint);
  EXPECT_FALSE(round.Painted().empty()); /* a round dot */
  /* Frame size 0 draws a hairline whatever the cap. */
  Canvas hair;
  vnPoint h0 = {kOne, 5 * kOne}, h1 = {30 * kOne, 5 * kOne};
  hair.dev.DrawLine(&h0, &h1, &hair.paint);
  // The hairline from x = 1 to x = 30 covers columns 1 to 29 of row 5; the end pixel is not drawn.
  EXPECT_EQ(hair.Painted(), Box(1, 5, 30, 6));
}

// A rectangle path with fractional edges under anti-aliasing writes only whole-coverage pixels,
// while a triangle with the same corners blends its diagonal.
TEST(RawDraw, AntiAliasedRectanglePathHasNoPartialPixels) {
  Canvas c;
  vnGAttribute aa(kAttrFlag_AntiAlias);
  aa.SetARGB(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
  vnPath p;
  vnRect r = {F(3.25), F(4.5), F(17.75), F(12.5)};
  p.AddRect(&r);
  c.dev.DrawPath(&p, &aa);
  EXPECT_EQ(c.Partial(), 0);
  EXPECT_FALSE(c.Painted().empty());
  /* The same area as a triangle pair is anti-aliased. */
  Canvas t;
  vnPath tri;
  vnPoint pts[3] = {{F(3.25), F(4.5)}, {F(17.75), F(4.5)}, {F(3.25), F(12.5)}};
  tri.AddPoly(3, pts, true);
  t.dev.DrawPath(&tri, &aa);
  EXPECT_GT(t.Partial(), 0);
}

TEST(RawDraw, SeededPolygonsMatchThePixelCentreOracle) {
  ts::Random rnd;
  // 200 polygons whose vertices fall on 1/256-pixel steps from -4 to 52 pixels, so many hang off
  // the 48 by 48 canvas; the device fill must equal the oracle pixel for pixel, and the iteration
  // is printed on a mismatch.
  for (int iter = 0; iter < 200; iter++) {
    Canvas c(48, 48);
    int n = (int)rnd.Range(3, 9);
    std::vector<vnPoint> poly;
    for (int i = 0; i < n; i++)
      poly.push_back({(vnFixed)(rnd.Range(-4 * 256, 52 * 256) * 256), (vnFixed)(rnd.Range(-4 * 256, 52 * 256) * 256)});
    vnPath p;
    p.AddPoly(n, poly.data(), true);
    c.dev.DrawPath(&p, &c.paint);
    ASSERT_EQ(c.Painted(), CentreOracle(poly, 48, 48)) << iter;
  }
}

TEST(RawDraw, TranslationRoundsToPixels) {
  Canvas c;
  // A 10.5-pixel move rounds up to 11 and 3.49 rounds down to 3, so the unit square at the origin
  // lands on pixel (11, 3).
  c.dev.Translate(F(10.5), F(3.49));
  vnRect r = {0, 0, kOne, kOne};
  c.dev.DrawRect(&r, &c.paint);
  EXPECT_EQ(c.Painted(), (Pixels{{11, 3}}));
  /* With a notifier the rectangle goes the quadrilateral way: same pixel. */
  Canvas q;
  Counter *n = new Counter;
  // Setting a bounder sends the rectangle through the quadrilateral route, and the bounder is told
  // once.
  q.dev.SetBounder(n);
  q.dev.Translate(F(10.5), F(3.49));
  q.dev.DrawRect(&r, &q.paint);
  EXPECT_EQ(q.Painted(), (Pixels{{11, 3}}));
  EXPECT_EQ(n->rects.size(), 1u);
  n->UnRef();
}

TEST(RawDraw, RectangleRoutes) {
  vnRect sorted = {F(4), F(5), F(14), F(9)}, swapped = {F(14), F(9), F(4), F(5)};
  Canvas s1, s2;
  RawDrawRect(Raw(s1, &s1.paint), &sorted);
  // Edges given right-to-left and bottom-to-top are sorted first, so both rectangles paint the
  // same pixels.
  RawDrawRect(Raw(s2, &s2.paint), &swapped);
  EXPECT_EQ(s1.Painted(), Box(4, 5, 14, 9));
  EXPECT_EQ(s1.Painted(), s2.Painted());
  /* A framed rectangle of width 0: HairRect without a notifier, the
  ** hairline path with one; the same outline either way. */
  vnGAttribute framed(kAttrFlag_Frame);
  framed.SetARGB(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
  Canvas h1, h2;
  RawDrawRect(Raw(h1, &framed), &sorted);
  Counter *n = new Counter;
  h2.dev.SetBounder(n);
  RawDrawRect(Raw(h2, &framed), &sorted);
  // The width-0 outline covers columns 4 to 14 and rows 5 to 9: the right and bottom sides sit one
  // pixel past the rectangle's fill edges.
  Pixels outline = Box(4, 5, 15, 10);
  for (auto &p : Box(5, 6, 14, 9)) outline.erase(p);
  EXPECT_EQ(h1.Painted(), outline);
  /* The hairline path rounds each side's ends, so the last corner of the
  ** closed contour stays empty. */
  Pixels pathOutline = outline;
  pathOutline.erase({14, 9});
  EXPECT_EQ(h2.Painted(), pathOutline);
  EXPECT_EQ(n->rects.size(), 1u);
  n->UnRef();
  /* A thick frame goes to FrameRect: each pixel once, 2 wide. */
  Canvas thick;
  vnGAttribute wide(kAttrFlag_Frame);
  wide.SetARGB(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
  wide.SetFrameSize(2 * kOne);
  RawDrawRect(Raw(thick, &wide), &sorted);
  // A width-2 frame is centred on the edges, one pixel either side: outer columns 3 to 14 and rows
  // 4 to 9, inner hole columns 5 to 12 and rows 6 to 7.
  Pixels ring = Box(3, 4, 15, 10);
  for (auto &p : Box(5, 6, 13, 8)) ring.erase(p);
  EXPECT_EQ(thick.Painted(), ring);
}

TEST(RawDraw, BitmapShapesAndConvexity) {
  Canvas c;
  const vnRawDraw *d = Raw(c, &c.paint);
  vnRect r = {F(1), F(1), F(5), F(3)};
  vnPoint quad[4] = {{F(1), F(1)}, {F(5), F(1)}, {F(5), F(3)}, {F(1), F(3)}};
  /* No blitter for the pair (a missing sprite blitter): nothing drawn. */
  for (int kind = 0; kind < 3; kind++) RawFillBitmapShape(d, kind, &r, quad, nullptr);
  EXPECT_TRUE(c.Painted().empty());
  RecordBlitter rb;
  // For each kind, the recorded spans cover exactly the 4 by 2 block at (1, 1).
  RawFillBitmapShape(d, 0, &r, quad, &rb);
  EXPECT_EQ(rb.Pixels(), Box(1, 1, 5, 3));
  RecordBlitter qb, pb;
  RawFillBitmapShape(d, 1, &r, quad, &qb);
  RawFillBitmapShape(d, 2, &r, quad, &pb);
  EXPECT_EQ(qb.Pixels(), Box(1, 1, 5, 3));
  EXPECT_EQ(pb.Pixels(), Box(1, 1, 5, 3));
  EXPECT_TRUE(RawQuadIsConvex(quad));
  // Taking the corners in the order 0, 2, 1, 3 makes the two edges cross, a bow tie that is not
  // convex.
  vnPoint bow[4] = {quad[0], quad[2], quad[1], quad[3]};
  EXPECT_FALSE(RawQuadIsConvex(bow));
  /* Coordinates whose products need more than 32 bits. */
  vnPoint big[4] = {{-0x7FFF0000, -0x7FFF0000}, {0x7FFF0000, -0x7FFF0000}, {0x7FFF0000, 0x7FFF0000},
                    {-0x7FFF0000, 0x7FFF0000}};
  EXPECT_TRUE(RawQuadIsConvex(big));
  /* A source without pixels draws nothing and chooses no blitter. */
  vnGBitmap empty(kConfig_16);
  empty.fWidth = 4;
  empty.fHeight = 4;
  empty.fRowBytes = 8;
  empty.fImage = nullptr;
  // A source with dimensions but no pixels leaves the device untouched.
  RawDrawBitmap(d, &empty, 0, 0);
  EXPECT_TRUE(c.Painted().empty());
}

/* A 32-bit source on a 32-bit device under a matrix that only moves has
** no sprite blitter: the device's DrawBitmap reports it once per draw and
** leaves every byte of the device as it was. */
TEST(RawDraw, BitmapWithoutASpriteBlitterLeavesTheDeviceAlone) {
  struct Case {
    double tx, ty, x, y;
  };
  // Translations and bitmap origins, including fractions and negatives, all of which must end the
  // same way.
  const Case cases[] = {{0, 0, 0, 0}, {2, 1, 1, 0}, {0.5, 0, 1.25, 2.75}, {-2, -1, 0, 0}};
  OwnedBitmap src(kConfig_32, 3, 2, 0, 0xFF);
  for (const Case &k : cases) {
    vnGRasterDevice dev(6, 5, kConfig_32, nullptr);
    vnGBitmap &b = dev.fDeviceBitmap;
    // A running byte pattern fills the device so that a write of any pixel would show as a changed
    // byte.
    for (int64_t i = 0; i < b.ImageSize(); i++) b.fImage[i] = (uint8_t)(i * 11 + 5);
    std::vector<uint8_t> before(b.fImage, b.fImage + b.ImageSize());
    vnGAttribute paint;
    paint.SetARGB(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
    dev.Translate(F(k.tx), F(k.ty));
    ReportLines lines;
    // The draw throws {-1, -1}, reports the missing blitter once, and the bytes compared below
    // must match the snapshot.
    EXPECT_EQ(ThrownBy([&] { dev.DrawBitmap(&src.bitmap, F(k.x), F(k.y), &paint); }), (vnException{-1, -1}));
    EXPECT_EQ(lines.Count("missing sprite blitter: 0"), 1u) << k.tx << "," << k.ty;
    EXPECT_EQ(std::vector<uint8_t>(b.fImage, b.fImage + b.ImageSize()), before) << k.tx << "," << k.ty;
  }
}

TEST(RawDraw, EraseIgnoresTheClipAndNilChecks) {
  Canvas c(8, 8);
  vnRect clip = {0, 0, F(2), F(2)};
  c.dev.ClipRect(&clip);
  // The erase covers all 64 pixels despite the 2 by 2 clip.
  c.dev.EraseRGB(0xFFFF, 0xFFFF, 0xFFFF);
  EXPECT_EQ(c.Painted().size(), 64u);
  // A copy of the device's record, so clearing its pointers leaves the device intact.
  vnRawDraw bad = c.dev.fDraw;
  bad.fAttribute = nullptr;
  ReportLines lines;
  vnPath p;
  p.MoveTo(0, 0);
  p.LineTo(kOne, kOne);
  // A null attribute throws {3, 0} from both paint and path drawing; a null matrix does the same
  // for rectangles.
  EXPECT_EQ(ThrownBy([&] { RawDrawPaint(&bad); }), (vnException{3, 0}));
  EXPECT_EQ(ThrownBy([&] { RawDrawPath(&bad, &p); }), (vnException{3, 0}));
  bad.fAttribute = &c.paint;
  bad.fMatrix = nullptr;
  EXPECT_EQ(ThrownBy([&] { RawDrawRect(&bad, &clip); }), (vnException{3, 0}));
}

TEST(RawDraw, StrokedPathsAndHairlinePaths) {
  Canvas c;
  vnGAttribute framed(kAttrFlag_Frame);
  framed.SetARGB(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
  vnPath v;
  v.MoveTo(F(5), F(5));
  v.LineTo(F(25), F(5));
  v.LineTo(F(25), F(25));
  // The open hairline path draws row 5 from column 5 to 24 and column 25 from row 5 to 24; no
  // closing side joins the ends.
  c.dev.DrawPath(&v, &framed);
  Pixels want = Box(5, 5, 25, 6);
  for (auto &p : Box(25, 5, 26, 25)) want.insert(p);
  EXPECT_EQ(c.Painted(), want);
  Canvas t;
  framed.SetFrameSize(4 * kOne);
  framed.SetJoinType(1);
  // Width 4 with join type 1 paints two rows above y = 5, so (5, 3) is set and (5, 2) is not; the
  // vertical side reaches column 26 and stops at row 24.
  t.dev.DrawPath(&v, &framed);
  EXPECT_EQ(t.Painted().count({5, 3}), 1u);
  EXPECT_EQ(t.Painted().count({5, 2}), 0u);
  EXPECT_EQ(t.Painted().count({26, 24}), 1u);
}

}  // namespace vnrawdraw_test
