/*
** Region cursors: rectangle iterators, span iterators (forwards and
** backwards), the span clipper, BlitRects, ClipSpanForRow and the
** region-building blitter.
*/
#include <cstring>

#include "vnpath.h"
#include "vnregion.h"
#include "vnscan.h"

// The sentinel ends each band's list of left/right pairs, and a second sentinel in the slot where
// the next band's bottom would go ends the runs.
static const vnRunType kSent = kvnRunSentinel;

// Both limits are open, so -32767 and 32767 fail; the asserts below use this to keep coordinates
// apart from run values that are out of range.
static bool vn_in_run_range(int32_t v) { return v > -32767 && v < 32767; }

/* ---- Rectangle iterators ---------------------------------------------------- */

vnRegionIter::vnRegionIter(const vnRegion &region) : fDone(0), fRun(nullptr), fRect{0, 0, 0, 0} {
  vnRegionDebugValidate(region);
  // An empty region yields no rectangles. A region with fCount 0 is a single rectangle, its
  // bounds, and it leaves fRun null. Otherwise runs[0] is the top, runs[1] the first band's
  // bottom, and runs[2..3] its first left/right pair.
  if (region.IsEmpty()) {
    fDone = 1;
  } else if (region.fCount == 0) {
    fRect = region.fBounds;
  } else {
    const vnRunType *r = region.fRuns;
    fRect.Set(r[2], r[0], r[3], r[1]);
    fRun = r + 4;
  }
}

void vnRegionIter::Next() {
  // A null fRun means the single rectangle was already reported, so this call ends the iteration.
  if (fRun == nullptr) {
    fDone = 1;
    return;
  }
  // Another pair in the same band keeps top and bottom and changes only left and right.
  if (*fRun != kSent) {
    fRect.fLeft = fRun[0];
    fRect.fRight = fRun[1];
    fRun += 2;
    return;
  }
  // The slot after a band's sentinel holds the next band's bottom, and a sentinel there ends the
  // runs.
  const vnRunType *p = fRun + 1; /* the next band's bottom */
  if (*p == kSent) {
    fDone = 1;
    fRun = nullptr;
    return;
  }
  // A band's top is the previous band's bottom, and empty bands are skipped by taking their bottom
  // as the new top. For example, bottoms 10 (with pairs), 15 (empty) and 20 (pair 3,7) give the
  // rectangle left 3, top 15, right 7, bottom 20.
  int32_t top = fRect.fBottom;
  while (p[1] == kSent) { /* an empty band: a gap */
    top = p[0];
    p += 2;
    vnASSERT(*p != kSent, "didn't expect sentinel");
  }
  fRect.Set(p[1], top, p[2], p[0]);
  fRun = p + 3;
}

// Rectangles arrive top-down, so those ending at or above the clip top are skipped first. If the
// first remaining one misses the clip, Next finds the first that hits it.
vnRegionClipIter::vnRegionClipIter(const vnRegion &region, const vnIntRect &clip)
    : fIter(region), fClipRect(clip), fClipped{0, 0, 0, 0}, fDone(0) {
  while (!fIter.Done() && fIter.Rect().fBottom <= clip.fTop) fIter.Next();
  if (fIter.Done()) {
    fDone = 1;
    return;
  }
  fClipped = fIter.Rect();
  if (!fClipped.Intersect(fClipRect)) Next();
}

void vnRegionClipIter::Next() {
  for (;;) {
    fIter.Next();
    if (fIter.Done()) break;
    const vnIntRect &r = fIter.Rect();
    vnASSERT(r.fBottom > fClipRect.fTop, "rect is too high");
    // Later rectangles sit no higher than this one, so the first that starts at or below the clip
    // bottom ends the search.
    if (r.fTop >= fClipRect.fBottom) break;
    fClipped = r;
    if (fClipped.Intersect(fClipRect)) return;
  }
  fDone = 1;
}

void vnRegion::BlitRects(const vnIntRect &clip, vnGBlitter *blitter) const {
  // Each non-empty clipped rectangle goes to the blitter once, in top-down order.
  for (vnRegionClipIter it(*this, clip); !it.Done(); it.Next()) {
    const vnIntRect &r = it.Rect();
    blitter->BlitRect(r.fTop, r.fLeft, r.Width(), r.Height());
  }
}

/* ---- Span iteration ----------------------------------------------------------- */

vnRegionSpanIter::vnRegionSpanIter(const vnRegion &region) : fRegion(&region) {
  vnThrowIfNilParam(region.fRuns);
  vnRegionDebugValidate(region);
  Reset();
}

void vnRegionSpanIter::Reset() {
  const vnRunType *runs = fRegion->fRuns;
  fBandTop = runs;
  fBandBottom = runs + 1;
  fRun = runs + 2;
  // fNextY holds the row to emit plus one, so the first row is the top of the first band.
  fNextY = runs[0] + 1;
  fDone = 0;
}

bool vnRegionSpanIter::Next(int32_t *y, int32_t *left, int32_t *right) {
  if (fDone) return false;
  // Once a row's pairs are used up, the same pairs are replayed for the band's next row, until the
  // band's bottom is reached. For example, top 0, bottom 2 and pair (1,3) yield (0,1,3) and then
  // (1,1,3).
  if (*fRun == kSent) {
    if (fNextY >= *fBandBottom) {
      do { /* step to the next band with pairs */
        // fRun is at the band sentinel, so fRun[1] is the next bottom, and a sentinel there means
        // no band is left.
        if (fRun[1] == kSent) {
          fDone = 1;
          return false;
        }
        fBandTop = fBandBottom;
        fBandBottom = fRun + 1;
        fRun = fBandBottom + 1;
        fNextY = *fBandTop + 1;
      } while (*fRun == kSent);
    } else {
      fRun = fBandBottom + 1;
      fNextY++;
    }
  }
  *y = fNextY - 1;
  *left = fRun[0];
  *right = fRun[1];
  fRun += 2;
  return true;
}

// PrevBand takes a pointer to a band's bottom and walks back pair by pair to the sentinel before
// it, then returns the previous band's bottom, which is this band's top. For the first band it
// returns runs itself, which holds the region's top.
const vnRunType *vnRegion::PrevBand(const vnRunType *p, const vnRunType *runs) {
  const vnRunType *q = p - 1;
  vnASSERT(q >= runs, "rgn validate failed");
  if (q > runs) {
    vnASSERT(*q == kSent, "expected sentinel");
    q -= 2;
    while (q > runs && *q != kSent) q -= 2;
    q += 1;
  }
  vnASSERT(q >= runs && q < p && *q != kSent, "didn't expect sentinel");
  return q;
}

// vn_band_sentinel skips the band's pairs and returns its terminating sentinel.
static const vnRunType *vn_band_sentinel(const vnRunType *bandBottom) {
  const vnRunType *p = bandBottom + 1;
  while (*p != kSent) p += 2;
  return p;
}

void vnRegionSpanIter::ResetReverse() {
  const vnRunType *runs = fRegion->fRuns, *last = runs + fRegion->fCount - 1;
  vnASSERT(*last == kSent && last[-1] == kSent, "expected sentinel");
  // The runs end with two sentinels, the last band's and the final one, so fRun starts on the band
  // sentinel and fNextY at the bottom, which makes the first row emitted the last one.
  fRun = last - 1;
  fBandBottom = vnRegion::PrevBand(last, runs);
  fBandTop = vnRegion::PrevBand(fBandBottom, runs);
  vnASSERT(runs <= fBandTop && fBandTop < fBandBottom, "rgn validate failed");
  fNextY = *fBandBottom;
  fDone = 0;
}

bool vnRegionSpanIter::NextReverse(int32_t *y, int32_t *left, int32_t *right) {
  if (fDone) return false;
  const vnRunType *runs = fRegion->fRuns;
  const vnRunType *p = fRun - 2;
  // When p falls back onto the bottom slot, the row is done. The code then moves up a row, and
  // once the band's top is passed it moves up a band, skipping bands that have no pairs, and
  // restarts from the band's last pair.
  if (p <= fBandBottom) { /* the row's pairs are used up */
    fNextY--;
    vnASSERT(fNextY >= *fBandTop, "rgn validate failed");
    if (fNextY <= *fBandTop) {
      do {
        if (fBandTop == runs) {
          fDone = 1;
          return false;
        }
        fBandBottom = fBandTop;
        fBandTop = vnRegion::PrevBand(fBandBottom, runs);
      } while (fBandBottom[1] == kSent);
      fNextY = *fBandBottom;
    }
    p = vn_band_sentinel(fBandBottom) - 2;
  }
  *y = fNextY - 1;
  *left = p[0];
  *right = p[1];
  fRun = p;
  return true;
}

/* ---- Span clipping ---------------------------------------------------------------- */

void vnRegionSpanClipper::SetRegion(const vnRegion *region) {
  fRegion = region;
  // The cached band starts at the first band, and FindBand moves it from there.
  fBandTop = fBandBottom = nullptr;
  if (region && region->fRuns) {
    fBandTop = region->fRuns;
    fBandBottom = region->fRuns + 1;
  }
}

bool vnRegionSpanClipper::FindBand(int32_t y) {
  vnThrowIfNilParam(fRegion);
  vnASSERT(vn_in_run_range(y), "value out of runtype range");
  const vnRunType *runs = fRegion->fRuns;
  vnThrowIfNilParam(runs);
  if (y < fRegion->fBounds.fTop || y >= fRegion->fBounds.fBottom) return false;
  // The search walks from the cached band, down or up, so calls with nearby rows take few steps.
  // Rows outside the bounds are rejected first, so the downward walk cannot run past the last
  // band.
  if (y >= *fBandTop) {
    while (*fBandBottom <= y) {
      fBandTop = fBandBottom;
      fBandBottom = vn_band_sentinel(fBandBottom) + 1;
      vnASSERT(*fBandBottom != kSent, "didn't expect sentinel");
    }
  } else {
    while (y < *fBandTop) {
      fBandBottom = fBandTop;
      fBandTop = vnRegion::PrevBand(fBandBottom, runs);
    }
  }
  // The result is false when y lies in an empty band.
  return fBandBottom[1] != kSent;
}

bool vnRegionSpanClipper::clipSpan(int32_t y, int32_t *left, int32_t *right) {
  vnASSERT(*left < *right, "bad left-right for clipSpan");
  if (fRegion == nullptr || fRegion->fRuns == nullptr) return false;
  vnASSERT(vn_in_run_range(y) && vn_in_run_range(*left) && vn_in_run_range(*right),
           "value out of runtype range");
  if (y < *fBandTop || y >= *fBandBottom) {
    if (!FindBand(y)) return false;
  }
  // Pairs run left to right. The first pair that ends past left is intersected with the span and
  // returned. For example, pairs (0,5),(8,12) with span [3,10) give [3,5), and the later piece is
  // not reported.
  for (const vnRunType *p = fBandBottom + 1; *p != kSent; p += 2) {
    if (p[0] >= *right) return false;
    if (p[1] > *left) {
      if (p[0] > *left) *left = p[0];
      if (p[1] < *right) *right = p[1];
      return true;
    }
  }
  return false;
}

bool vnRegion::ClipSpanForRow(int32_t y, int32_t *left, int32_t *right) const {
  vnRegionDebugValidate(*this);
  if (IsEmpty() || *left >= fBounds.fRight || *right <= fBounds.fLeft || y < fBounds.fTop ||
      y >= fBounds.fBottom)
    return false;
  if (fCount == 0) {
    if (*left < fBounds.fLeft) *left = fBounds.fLeft;
    if (*right > fBounds.fRight) *right = fBounds.fRight;
    return true;
  }
  // The clipper is created on the first call and then kept, so later calls resume from its cached
  // band.
  if (fSpanClipper == nullptr) fSpanClipper = new vnRegionSpanClipper(this);
  return fSpanClipper->clipSpan(y, left, right);
}

/* ---- The region-building blitter --------------------------------------------------- */

BuildRgnBlitter::BuildRgnBlitter()
    : fLastY(0), fRuns(new vnRunType[32]), fBandBottom(1), fPrevBand(-1), fCursor(-1), fCapacity(32) {}

BuildRgnBlitter::~BuildRgnBlitter() { delete[] fRuns; }

/* Indices instead of pointers, so growth moves nothing but the values. */
void BuildRgnBlitter::Reserve(int32_t needed) {
  // fCursor is -1 before the first span. Growth adds the request plus half the capacity, so 32
  // with 30 used and 5 needed becomes 53.
  int32_t used = fCursor < 0 ? 0 : fCursor;
  if (used + needed < fCapacity) return;
  int32_t cap = fCapacity + needed + fCapacity / 2;
  vnRunType *grown = new vnRunType[cap];
  std::memcpy(grown, fRuns, sizeof(vnRunType) * (size_t)fCapacity);
  delete[] fRuns;
  fRuns = grown;
  fCapacity = cap;
}

// FlushBand writes the band's sentinel. If the previous contiguous band has the same pairs, the
// two merge: rows 4 and 5 both with (2,6) become one band with bottom 6, and the cursor rewinds so
// the next band reuses the freed bottom slot. contiguous tells whether the next row follows
// directly, and only then can this band absorb the next one.
void BuildRgnBlitter::FlushBand(bool contiguous) {
  Reserve(2);
  fRuns[fCursor++] = kSent;
  if (fPrevBand >= 0) {
    int32_t prevLen = fBandBottom - fPrevBand, curLen = fCursor - fBandBottom;
    if (prevLen == curLen &&
        std::memcmp(fRuns + fPrevBand + 1, fRuns + fBandBottom + 1, sizeof(vnRunType) * (size_t)(curLen - 1)) == 0) {
      fRuns[fPrevBand] = (vnRunType)(fLastY + 1);
      fCursor = fBandBottom + 1;
      return;
    }
  }
  if (contiguous) fPrevBand = fBandBottom;
  fRuns[fBandBottom] = (vnRunType)(fLastY + 1);
  fBandBottom = fCursor;
  fCursor++;
  vnASSERT(fCursor < fCapacity, "overrun in blit");
}

void BuildRgnBlitter::BlitH(int32_t y, int32_t x, int32_t width) {
  /* Runs hold [-32766, 32766]: a span reaching past it is cut, so no value
  ** wraps or becomes the sentinel. */
  int64_t l = x, r = (int64_t)x + width;
  if (l < kvnRunMin) l = kvnRunMin;
  if (r > kvnRunMax) r = kvnRunMax;
  if (l >= r || y < kvnRunMin || y >= kvnRunMax) return;
  x = (int32_t)l;
  width = (int32_t)(r - l);
  Reserve(5);
  if (fCursor < 0) {
    fRuns[0] = (vnRunType)y;
    fBandBottom = 1;
    fCursor = 2;
    fLastY = y;
  } else if (y > fLastY) {
    FlushBand(y == fLastY + 1);
    // A skipped row range gets a band with no pairs and bottom y. fPrevBand is cleared so the next
    // band is never merged into it.
    if (y > fLastY + 1) { /* an empty band for the gap */
      Reserve(5);
      fPrevBand = -1;
      fRuns[fBandBottom] = (vnRunType)y;
      fRuns[fBandBottom + 1] = kSent;
      fBandBottom += 2;
      fCursor += 2;
    }
    Reserve(5);
  }
  int32_t right = x + width;
  // A span starting where the row's last span ended extends it, so (2,5) then (5,9) become (2,9).
  if (y == fLastY && fCursor > fBandBottom + 1 && fRuns[fCursor - 1] == x) {
    fRuns[fCursor - 1] = (vnRunType)right;
  } else {
    fRuns[fCursor++] = (vnRunType)x;
    fRuns[fCursor++] = (vnRunType)right;
    fLastY = y;
  }
  vnASSERT(fCursor < fCapacity, "overrun");
}

const vnRunType *BuildRgnBlitter::GetRuns(int32_t *count) {
  // With no spans, the runs are one sentinel, count 1.
  if (fCursor < 0) {
    fRuns[0] = kSent;
    *count = 1;
    return fRuns;
  }
  FlushBand(false);
  vnASSERT(fBandBottom < fCapacity, "overrun");
  // After the last flush, fBandBottom is the unused next bottom slot, and the final sentinel goes
  // there.
  fRuns[fBandBottom] = kSent;
  *count = fBandBottom + 1;
  return fRuns;
}

/* ---- Regions from paths -------------------------------------------------------------- */

void vnRegion::SetPath(const vnPath &path, bool intersect) {
  vnRect r;
  // A path that is a rectangle is rounded to integers and skips scan conversion.
  if (path.IsRect(&r, false)) {
    vnIntRect ir;
    r.Round(&ir);
    if (intersect)
      IntersectWithRect(ir);
    else
      SetRect(ir);
    return;
  }
  /* The fill is clipped to the run range, so no span reaches the sentinel
  ** or wraps. */
  vnRegion range(vnIntRect{kvnRunMin, kvnRunMin, kvnRunMax, kvnRunMax});
  BuildRgnBlitter builder;
  VNScan::FillPath(&path, &range, &builder);
  int32_t count;
  const vnRunType *runs = builder.GetRuns(&count);
  if (intersect) {
    vnRegion area;
    area.AdoptRuns(count, runs, nullptr);
    IntersectWith(area);
  } else {
    AdoptRuns(count, runs, nullptr);
  }
}
