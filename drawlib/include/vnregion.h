/*
** vnRegion: an area of device pixels, empty, one rectangle, or complex:
** horizontal bands of int16 runs.
**
** Run format (0x7FFF is the sentinel): the top of the first band; then per
** band its bottom (exclusive), pairs (left, right) with right exclusive,
** and 0x7FFF; after the last band one more 0x7FFF.  A band covers the rows
** from the previous bottom (or the top) to its own bottom; a band without
** pairs is a vertical gap.  Example: (0,0,10,10) + (0,20,10,30) is
** 0, 10, 0, 10, S, 20, S, 30, 0, 10, S, S (12 values).
**
** Invariants (Validate): every run value lies in [-32766, 32766]; band
** bottoms rise strictly; pairs in a band have left < right and neither
** overlap nor touch; the first and last bands have pairs; fBounds equals
** the bounds of the runs.  Regions built here are also canonical: no two
** consecutive bands have the same pairs, and a single rectangle always has
** fCount 0.  Coordinates are kept in [-32766, 32766]: rectangles are
** clamped to that range and translations clip to it.
**
** Cursors (iterators, the span clipper) point into the runs and are valid
** while the region is unchanged.  Failed checks are assertions (vntypes.h).
*/
#ifndef VNREGION_H
#define VNREGION_H

#include <cstdint>

#include "vngblitter.h"
#include "vntypes.h"

typedef int16_t vnRunType;
#define kvnRunSentinel ((vnRunType)0x7FFF)
#define kvnRunMin (-32766)
#define kvnRunMax 32766

class vnRegionSpanClipper;
class vnPath;

/* Operands are checked with Validate in debug builds (the sanitizer
** build); regions made from outside runs are always checked. */
#ifdef NDEBUG
#define vnRegionDebugValidate(r) ((void)0)
#else
#define vnRegionDebugValidate(r) (r).Validate()
#endif

class vnRegion {
 public:
  vnRegion();
  explicit vnRegion(const vnIntRect &rect);
  vnRegion(const vnRegion &src);
  /* count < 7 fails "bad count"; bounds nil: computed from the runs. */
  vnRegion(int32_t count, const vnRunType runs[], const vnIntRect *bounds);
  ~vnRegion();
  vnRegion &operator=(const vnRegion &src);
  void Swap(vnRegion &other);

  void SetEmpty();
  void SetRect(const vnIntRect &rect);
  void SetRectLTRB(int32_t left, int32_t top, int32_t right, int32_t bottom);
  void SetRoundedRect(const vnRect &rect);
  /* count < 6: empty; 6: a rectangle; otherwise the runs (copied). */
  void SetRuns(int32_t count, const vnRunType runs[], const vnIntRect *bounds);

  bool IsEmpty() const { return fCount == -1; }
  bool IsRect() const { return fCount < 1; }
  bool GetBounds(vnIntRect *rect) const {
    *rect = fBounds;
    return IsRect();
  }
  const vnIntRect &Bounds() const { return fBounds; }
  int32_t RunCount() const { return fCount; }
  const vnRunType *Runs() const { return fRuns; }
  bool operator==(const vnRegion &o) const;
  bool operator!=(const vnRegion &o) const { return !(*this == o); }

  /* True only for a single rectangle containing rect. */
  bool Contains(const vnIntRect &rect) const;
  bool QuickContains(const vnIntRect &) const { return false; }
  bool ContainsRect(const vnIntRect &rect) const;
  bool ContainsPoint(int32_t x, int32_t y) const;

  /* |dx|, |dy| < 32767 ("value out of runtype range").  With dst, dst gets
  ** the moved copy.  Areas moved beyond the coordinate range are cut. */
  void Translate(int32_t dx, int32_t dy, vnRegion *dst = nullptr);

  void Intersect(const vnRegion &a, const vnRegion &b);
  void Union(const vnRegion &a, const vnRegion &b);
  void Difference(const vnRegion &a, const vnRegion &b);
  void Xor(const vnRegion &a, const vnRegion &b);
  void IntersectWith(const vnRegion &other) { Intersect(*this, other); }
  bool IntersectWithAnswer(const vnRegion &other) {
    Intersect(*this, other);
    return !IsEmpty();
  }
  void IntersectRect(const vnRegion &region, const vnIntRect &rect);
  void IntersectWithRect(const vnIntRect &rect);
  void UnionRect(const vnRegion &region, const vnIntRect &rect);
  void UnionRects(const vnIntRect &a, const vnIntRect &b);
  void DifferenceRect(const vnRegion &region, const vnIntRect &rect);
  void RectDifference(const vnIntRect &rect, const vnRegion &region);
  void XorRect(const vnRegion &region, const vnIntRect &rect);
  void SetIntersectRects(const vnIntRect &a, const vnIntRect &b);
  void DifferenceRects(const vnIntRect &a, const vnIntRect &b);
  void XorRects(const vnIntRect &a, const vnIntRect &b);

  /* Consistency check; "rgn validate failed" on any fault. */
  void Validate() const;
  /* Bounds of a run array (first value must not be the sentinel). */
  static void ComputeRunBounds(const vnRunType runs[], vnIntRect *bounds);

  /* BlitRect of every rectangle of the region inside clip. */
  void BlitRects(const vnIntRect &clip, vnGBlitter *blitter) const;
  /* Narrows [*left, *right) on row y to the leftmost piece inside the
  ** region; false when none. */
  bool ClipSpanForRow(int32_t y, int32_t *left, int32_t *right) const;
  /* The slot holding the top of the band whose bottom is at p. */
  static const vnRunType *PrevBand(const vnRunType *p, const vnRunType *runs);

  /* The area covered by a path (intersected into the region with
  ** intersect).  Needs the path scan converter. */
  void SetPath(const vnPath &path, bool intersect = false);

  vnIntRect fBounds;
  int32_t fCount;
  vnRunType *fRuns;
  mutable vnRegionSpanClipper *fSpanClipper;

 private:
  void Operate(const vnRegion &a, const vnRegion &b, int min, int max);
  /* SetRuns for runs this library built (checked in debug builds only). */
  void AdoptRuns(int32_t count, const vnRunType runs[], const vnIntRect *bounds);
};

/* The band-merge engine of the set operations: a coverage state s (bit 0
** inside a, bit 1 inside b) is accepted in [min, max]: 3..3 intersect,
** 1..3 union, 1..1 difference, 1..2 exclusive or.  Intersection, union and
** difference merge the pairs of a band directly; other states go through
** the edge walk. */
class vnRegionOperator {
 public:
  vnRegionOperator(int min, int max) : result_(nullptr), min_(min), max_(max), capacity_(0) {}
  ~vnRegionOperator();
  vnRegionOperator(const vnRegionOperator &) = delete;
  vnRegionOperator &operator=(const vnRegionOperator &) = delete;
  /* The merged run array (owned by the operator) and its value count;
  ** Bounds() holds the bounds of the runs when the count exceeds 6. */
  const vnRunType *Operate(const vnRegion &a, const vnRegion &b, int32_t *count);
  const vnIntRect &Bounds() const { return bounds_; }
  /* Hands the run array (new[]; Capacity() values) to the caller. */
  vnRunType *Release() {
    vnRunType *r = result_;
    result_ = nullptr;
    return r;
  }
  int32_t Capacity() const { return capacity_; }

  vnRunType *result_;
  int32_t min_, max_;

 private:
  int32_t capacity_;
  vnIntRect bounds_ = {0, 0, 0, 0};
  void Reserve(int32_t needed);
  template <int Kind>
  int32_t run(const vnRunType *runsA, int32_t na, const vnRunType *runsB, int32_t nb);
};

/* Rectangles of a region, top-down and left to right, one per pair. */
class vnRegionIter {
 public:
  explicit vnRegionIter(const vnRegion &region);
  bool Done() const { return fDone; }
  const vnIntRect &Rect() const { return fRect; }
  void Next();

  uint8_t fDone;
  const vnRunType *fRun;
  vnIntRect fRect;
};

/* The rectangles of a region that overlap a clip, clipped to it. */
class vnRegionClipIter {
 public:
  vnRegionClipIter(const vnRegion &region, const vnIntRect &clip);
  bool Done() const { return fDone; }
  const vnIntRect &Rect() const { return fClipped; }
  void Next();

  vnRegionIter fIter;
  vnIntRect fClipRect;
  vnIntRect fClipped;
  uint8_t fDone;
};

/* Spans of a complex region row by row, forwards or backwards.  A region
** without runs throws vnException {3, 0} ("nil param"). */
class vnRegionSpanIter {
 public:
  explicit vnRegionSpanIter(const vnRegion &region);
  void Reset();
  bool Next(int32_t *y, int32_t *left, int32_t *right);
  void ResetReverse();
  bool NextReverse(int32_t *y, int32_t *left, int32_t *right);

  const vnRegion *fRegion;
  const vnRunType *fBandTop;
  const vnRunType *fBandBottom;
  const vnRunType *fRun;
  int32_t fNextY;
  uint8_t fDone;
};

/* Cuts spans on one row down to a region; remembers its band between
** calls, so consecutive rows cost a step instead of a search. */
class vnRegionSpanClipper {
 public:
  explicit vnRegionSpanClipper(const vnRegion *region = nullptr) { SetRegion(region); }
  void SetRegion(const vnRegion *region);
  bool FindBand(int32_t y);
  bool clipSpan(int32_t y, int32_t *left, int32_t *right);

  const vnRegion *fRegion;
  const vnRunType *fBandTop;
  const vnRunType *fBandBottom;
};

/* Collects scan-converted spans (rows top-down, spans left to right
** without overlap) into region runs, merging touching spans and identical
** consecutive rows as it goes. */
class BuildRgnBlitter : public vnGBlitter {
 public:
  BuildRgnBlitter();
  ~BuildRgnBlitter() override;
  void BlitH(int32_t y, int32_t x, int32_t width) override;
  /* Finishes the runs (still owned by the blitter); count 1 when no span
  ** arrived. */
  const vnRunType *GetRuns(int32_t *count);

 private:
  void Reserve(int32_t needed);
  void FlushBand(bool contiguous);

  int32_t fLastY;
  vnRunType *fRuns;
  int32_t fBandBottom; /* indices into fRuns; -1 when unset */
  int32_t fPrevBand;
  int32_t fCursor;
  int32_t fCapacity;
};

/* Clips spans to a region through a span clipper.  The target is not
** referenced. */
class vnGRgnClipBlitter : public vnGBlitter {
 public:
  vnGRgnClipBlitter() : fTarget(nullptr) {}
  void Init(vnGBlitter *target, const vnRegion *clip) {
    fTarget = target;
    fClipper.SetRegion(clip);
  }
  void BlitH(int32_t y, int32_t x, int32_t width) override;
  void BlitRect(int32_t y, int32_t x, int32_t width, int32_t height) override;

  vnGBlitter *fTarget;
  vnRegionSpanClipper fClipper;
};

#include "vnregion_inline.h"

#endif
