/*
** Edge building for the path scan converter: straight pieces with exact
** row-centre stepping, quadratic and cubic edges stepped by forward
** differences, culling against the clip, and the sort.
*/
#include <algorithm>

#include "vncubic.h"
#include "vnscan.h"
#include "vnscan_edge.h"

// Builds the edge list the path scan converter walks. BuildEdges reads the path twice: first to
// count the most edges each verb can add (a line one, a quadratic two after its split, a cubic
// three), so the reserve covers every edge and the pointer Slot returns stays valid. Lines become
// exact straight edges; curves are culled against the clip, split at their y extrema so each piece
// falls monotonically, and stepped by forward differences, each edge holding only its current
// straight piece, which NextCurveSegment replaces in turn. SortEdges then orders pointers into the
// vector, which must not grow afterwards.
typedef __int128 vn_i128;

// Rounds a 16.16 value to the nearest 1/256 pixel, halves up: 0x1080 becomes 0x1100, 0x107F
// becomes 0x1000.
static int64_t vn_round256(int64_t v) { return (v + 128) & ~(int64_t)255; }

// C++ division truncates toward zero, so a negative inexact quotient is one too high: -7 / 2 gives
// -3, corrected to -4.
static int64_t vn_floordiv(vn_i128 n, int64_t d) { /* d > 0 */
  vn_i128 q = n / d;
  if (n % d != 0 && n < 0) q--;
  return (int64_t)q;
}

bool VNScan::SetLineEdge(VNScanEdge *e, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int32_t winding,
                         const vnIntRect *clip) {
  return SetExactLineEdge(e, vn_round256(x0), vn_round256(y0), vn_round256(x1), vn_round256(y1), winding, clip);
}

bool VNScan::SetExactLineEdge(VNScanEdge *e, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int32_t winding,
                              const vnIntRect *clip) {
  // Rows [top, bottom) are those whose centre lies in (y0, y1]; for y0 = 0.3 and y1 = 1.7 pixels,
  // top = 0 and bottom = 2, the centres 0.5 and 1.5.
  int64_t top = (y0 + 0x8000) >> 16, bottom = (y1 + 0x8000) >> 16;
  if (top == bottom) return false;
  // An upward piece is turned to run downward, its winding negated, so dy is always positive
  // below.
  if (top > bottom) {
    std::swap(top, bottom);
    std::swap(x0, x1);
    std::swap(y0, y1);
    winding = -winding;
  }
  // Clipping only trims the row range; fX is then computed exactly at the trimmed top row's
  // centre.
  if (clip && (top < clip->fTop || bottom > clip->fBottom)) {
    if (top >= clip->fBottom || bottom <= clip->fTop) return false;
    if (top < clip->fTop) top = clip->fTop;
    if (bottom > clip->fBottom) bottom = clip->fBottom;
  }
  int64_t dy = y1 - y0, dx = x1 - x0; /* dy > 0: the piece crosses a row centre */
  int64_t D = dy * 65536;
  int64_t yc = top * 65536 + 0x8000;
  // 128-bit arithmetic keeps the products exact, so the floor and remainder are never rounded.
  vn_i128 n = (vn_i128)(x0 + 0x8000) * dy + (vn_i128)(yc - y0) * dx;
  e->fX = vn_floordiv(n, D);
  e->fXRem = (int64_t)(n - (vn_i128)e->fX * D);
  e->fD = D;
  // The per-row step 65536 dx / D is split the same way, with fStepR in [0, D) for Step's carry.
  e->fStepQ = vn_floordiv((vn_i128)dx * 65536, D);
  e->fStepR = dx * 65536 - e->fStepQ * D;
  e->fFirstY = (int32_t)top;
  e->fRowCount = (int32_t)(bottom - top);
  e->fWinding = winding;
  e->fCurveCount = 0;
  return true;
}

// The number of pieces is 2 to the shift: 2 for n up to 1, rising one power of two per factor of
// four in n, up to 32.
static int32_t vn_curve_shift(int64_t n) {
  return n <= 1 ? 1 : n < 4 ? 2 : n < 16 ? 3 : n < 64 ? 4 : 5;
}

static int64_t vn_edge_abs64(int64_t v) { return v < 0 ? -v : v; }

void VNScan::SetQuadEdge(VNScanEdge *e, const vnPoint pts[3]) {
  int64_t x0 = pts[0].fX, y0 = pts[0].fY, x1 = pts[1].fX, y1 = pts[1].fY, x2 = pts[2].fX, y2 = pts[2].fY;
  e->fCurveWinding = 1;
  if (y0 > y2) {
    std::swap(x0, x2);
    std::swap(y0, y2);
    e->fCurveWinding = -1;
  }
  if (y1 < y0) y1 = y0;
  if (y1 > y2) y1 = y2;
  // 2 x1 - x0 - x2 is four times how far the curve's midpoint lies from the chord's; the shift by
  // 18 with half added turns that back to whole pixels, rounded. A 5 pixel bulge gives n = 5,
  // shift 3, eight pieces.
  int64_t dist = std::max(vn_edge_abs64(2 * x1 - x0 - x2), vn_edge_abs64(2 * y1 - y0 - y2));
  int32_t shift = vn_curve_shift((dist + 0x20000) >> 18);
  int64_t ax = x0 - 2 * x1 + x2, ay = y0 - 2 * y1 + y2;
  // The differences are held scaled up by 2 to the shift, keeping their fraction bits;
  // NextCurvePoint shifts them down when it moves the point.
  e->fCurveDX = (ax >> shift) + 2 * (x1 - x0);
  e->fCurveDY = (ay >> shift) + 2 * (y1 - y0);
  e->fCurveDDX = ax >> (shift - 1);
  e->fCurveDDY = ay >> (shift - 1);
  e->fCurveDDDX = e->fCurveDDDY = 0;
  e->fCurveShift = shift;
  e->fCurveX = x0;
  e->fCurveY = y0;
  e->fCurveCount = 1 << shift;
  e->fCurveEndX = (int32_t)x2;
  e->fCurveEndY = (int32_t)y2;
}

void VNScan::SetCubicEdge(VNScanEdge *e, const vnPoint pts[4]) {
  int64_t x[4], y[4];
  for (int i = 0; i < 4; i++) {
    x[i] = pts[i].fX;
    y[i] = pts[i].fY;
  }
  e->fCurveWinding = 1;
  // Reversing a cubic swaps both end points and both control points.
  if (y[0] > y[3]) {
    std::swap(x[0], x[3]);
    std::swap(y[0], y[3]);
    std::swap(x[1], x[2]);
    std::swap(y[1], y[2]);
    e->fCurveWinding = -1;
  }
  /* Whole-pixel differences, 64-bit products. */
  auto px = [](int64_t v) { return v >> 16; };
  // Cross products in whole pixels measure how far the control points bend the curve while keeping
  // the products within 64 bits.
  int64_t d1 = px(x[0] - x[1]) * px(y[3] - y[1]) - px(y[0] - y[1]) * px(x[3] - x[1]);
  int64_t d2 = px(x[0] - x[2]) * px(y[3] - y[2]) - px(y[0] - y[2]) * px(x[3] - x[2]);
  int32_t shift = vn_curve_shift(std::max(vn_edge_abs64(d1), vn_edge_abs64(d2)));
  auto setup = [shift](const int64_t *c, int64_t *d, int64_t *dd, int64_t *ddd) {
    int64_t bc = 3 * (c[1] - c[0]);
    int64_t ac = 6 * (c[0] - 2 * c[1] + c[2]);
    int64_t cc = ((c[3] - c[0]) + 3 * (c[1] - c[2])) >> (shift - 1);
    *d = bc + ((ac + cc) >> (shift + 1));
    *dd = ac + 3 * cc;
    *ddd = 3 * cc;
  };
  setup(x, &e->fCurveDX, &e->fCurveDDX, &e->fCurveDDDX);
  setup(y, &e->fCurveDY, &e->fCurveDDY, &e->fCurveDDDY);
  e->fCurveShift = shift;
  e->fCurveX = x[0];
  e->fCurveY = y[0];
  // A negative count marks a cubic; NextCurvePoint counts it up towards 0.
  e->fCurveCount = -(1 << shift);
  e->fCurveEndX = (int32_t)x[3];
  e->fCurveEndY = (int32_t)y[3];
}

// Pieces that cross no row centre inside the clip are passed over; false means the curve ended
// with none left. The current point and count are stored so the next call resumes there.
bool VNScan::NextCurveSegment(VNScanEdge *e, const vnIntRect *clip) {
  int64_t cx = e->fCurveX, cy = e->fCurveY;
  int32_t count = e->fCurveCount;
  bool result = false;
  while (count != 0) {
    int64_t nx, ny;
    e->NextCurvePoint(&count, cx, cy, &nx, &ny);
    result = SetLineEdge(e, cx, cy, nx, ny, e->fCurveWinding, clip);
    cx = nx;
    cy = ny;
    if (result) break;
  }
  e->fCurveX = cx;
  e->fCurveY = cy;
  e->fCurveCount = count;
  return result;
}

namespace {

struct Builder {
  const vnIntRect *clip;
  // The clip bounds widened by one pixel in 16.16, set only when there is a clip.
  int64_t L, R, T, B;
  std::vector<VNScanEdge> *edges;

  VNScanEdge *Slot() {
    edges->emplace_back();
    return &edges->back();
  }
  void Line(const vnPoint &a, const vnPoint &b) {
    VNScanEdge *e = Slot();
    if (VNScan::SetLineEdge(e, a.fX, a.fY, b.fX, b.fY, 1, clip))
      e->fCurveCount = 0;
    else
      edges->pop_back();
  }
  /* Curves wholly above or below the clip are dropped; wholly left or
  ** right they only matter through their winding: the chord stands in. */
  bool Cull(const vnPoint *p, int n) {
    if (!clip) return false;
    bool above = true, below = true, left = true, right = true;
    for (int i = 0; i < n; i++) {
      above &= p[i].fY <= T;
      below &= p[i].fY >= B;
      left &= p[i].fX <= L;
      right &= p[i].fX >= R;
    }
    // True means the curve is handled here, dropped or replaced by its chord.
    if (above || below) return true;
    if (left || right) {
      Line(p[0], p[n - 1]);
      return true;
    }
    return false;
  }
  void Quad(const vnPoint *p) {
    VNScanEdge *e = Slot();
    VNScan::SetQuadEdge(e, p);
    if (!VNScan::NextCurveSegment(e, clip)) edges->pop_back();
  }
  void Cubic(const vnPoint *p) {
    VNScanEdge *e = Slot();
    VNScan::SetCubicEdge(e, p);
    if (!VNScan::NextCurveSegment(e, clip)) edges->pop_back();
  }
};

}  // namespace

void VNScan::BuildEdges(const vnPath *path, const vnIntRect *clip, std::vector<VNScanEdge> *edges) {
  vnPath::Iter it(path, true);
  vnPoint pts[4];
  int verb;
  size_t count = 0;
  while ((verb = it.Next(pts)) != kvnPathDone)
    count += verb == kvnPathLine ? 1 : verb == kvnPathQuad ? 2 : verb == kvnPathCubic ? 3 : 0;
  edges->clear();
  edges->reserve(count);
  Builder b;
  b.clip = clip;
  b.edges = edges;
  if (clip) {
    b.L = ((int64_t)clip->fLeft - 1) << 16;
    b.R = ((int64_t)clip->fRight + 1) << 16;
    b.T = ((int64_t)clip->fTop - 1) << 16;
    b.B = ((int64_t)clip->fBottom + 1) << 16;
  }
  it.SetPath(path, true);
  while ((verb = it.Next(pts)) != kvnPathDone) {
    switch (verb) {
      case kvnPathLine:
        b.Line(pts[0], pts[1]);
        break;
      case kvnPathQuad: {
        if (b.Cull(pts, 3)) break;
        vnPoint mid[3];
        // A quadratic rising then falling is split at its y extremum into two monotonic pieces
        // sharing mid[1].
        if (vnChopQuadAtYExtrema(pts, mid)) {
          vnPoint q0[3] = {pts[0], mid[0], mid[1]}, q1[3] = {mid[1], mid[2], pts[2]};
          b.Quad(q0);
          b.Quad(q1);
        } else {
          b.Quad(pts);
        }
        break;
      }
      case kvnPathCubic: {
        if (b.Cull(pts, 4)) break;
        vnPoint mid[8];
        int n = vnChopCubicAtYExtrema(pts, mid);
        vnASSERT(n >= 0 && n <= 2, "bad splitcount");
        if (n == 0) {
          b.Cubic(pts);
          break;
        }
        // The n + 1 chopped cubics share their end points: seq holds 3n + 4 points and the k-th
        // cubic starts at seq[3k].
        vnPoint seq[10];
        seq[0] = pts[0];
        for (int i = 0; i < 3 * n + 2; i++) seq[i + 1] = mid[i];
        seq[3 * n + 3] = pts[3];
        for (int k = 0; k <= n; k++) b.Cubic(seq + 3 * k);
        break;
      }
      default:
        break;
    }
  }
}

void VNScan::SortEdges(std::vector<VNScanEdge> *edges, std::vector<VNScanEdge *> *sorted) {
  sorted->clear();
  sorted->reserve(edges->size());
  for (VNScanEdge &e : *edges) sorted->push_back(&e);
  // Ties in the first row are broken by column, so the walk meets edges left to right.
  std::sort(sorted->begin(), sorted->end(), [](const VNScanEdge *a, const VNScanEdge *b) {
    return a->fFirstY != b->fFirstY ? a->fFirstY < b->fFirstY : a->fX < b->fX;
  });
}
