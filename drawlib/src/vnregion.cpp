/*
** vnRegion: representation, consistency check, construction, queries,
** translation and the set operations through the band-merge engine.
*/
#include "vnregion.h"

#include <cstring>
#include <new>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "vnfixed.h"

static const vnRunType S = kvnRunSentinel;

static int32_t vn_clamp_run(int32_t v) { return v < kvnRunMin ? kvnRunMin : v > kvnRunMax ? kvnRunMax : v; }

static vnRunType *vn_dup_runs(int32_t count, const vnRunType *runs) {
  vnRunType *copy = new vnRunType[count];
  std::memcpy(copy, runs, sizeof(vnRunType) * (size_t)count);
  return copy;
}

/* ---- Construction -------------------------------------------------------- */

vnRegion::vnRegion() : fBounds{0, 0, 0, 0}, fCount(-1), fRuns(nullptr), fSpanClipper(nullptr) {}

vnRegion::vnRegion(const vnIntRect &rect) : vnRegion() { SetRect(rect); }

vnRegion::vnRegion(const vnRegion &src) : vnRegion() {
  vnRegionDebugValidate(src);
  fBounds = src.fBounds;
  fCount = src.fCount;
  if (src.fCount > 0) fRuns = vn_dup_runs(src.fCount, src.fRuns);
}

vnRegion::vnRegion(int32_t count, const vnRunType runs[], const vnIntRect *bounds) : vnRegion() {
  vnASSERT(count >= 7, "bad count");
  vnThrowIfNilParam(runs);
  vnIntRect b;
  if (bounds)
    b = *bounds;
  else
    ComputeRunBounds(runs, &b);
  fRuns = vn_dup_runs(count, runs);
  fCount = count;
  fBounds = b;
  try {
    Validate();
  } catch (...) {
    delete[] fRuns;
    fRuns = nullptr;
    throw;
  }
}

vnRegion::~vnRegion() {
#ifndef NDEBUG
  /* Validation only reports here: a destructor must not throw. */
  try {
    Validate();
  } catch (const vnException &) {
  }
#endif
  delete fSpanClipper;
  delete[] fRuns;
}

vnRegion &vnRegion::operator=(const vnRegion &src) {
  vnRegion copy(src);
  Swap(copy);
  return *this;
}

void vnRegion::Swap(vnRegion &o) {
  std::swap(fBounds, o.fBounds);
  std::swap(fCount, o.fCount);
  std::swap(fRuns, o.fRuns);
  std::swap(fSpanClipper, o.fSpanClipper);
  /* A clipper follows its runs; it must name its new owner. */
  if (fSpanClipper) fSpanClipper->SetRegion(this);
  if (o.fSpanClipper) o.fSpanClipper->SetRegion(&o);
}

void vnRegion::SetEmpty() {
  delete fSpanClipper;
  fSpanClipper = nullptr;
  delete[] fRuns;
  fRuns = nullptr;
  fBounds = {0, 0, 0, 0};
  fCount = -1;
}

void vnRegion::SetRect(const vnIntRect &r) { SetRectLTRB(r.fLeft, r.fTop, r.fRight, r.fBottom); }

/* Sides are clamped to the run range, so a rectangle region can always
** take part in the run-based operations. */
void vnRegion::SetRectLTRB(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  vnIntRect r = {vn_clamp_run(left), vn_clamp_run(top), vn_clamp_run(right), vn_clamp_run(bottom)};
  SetEmpty();
  if (r.IsEmpty()) return;
  fBounds = r;
  fCount = 0;
}

void vnRegion::SetRoundedRect(const vnRect &rect) {
  vnIntRect r;
  rect.Round(&r);
  SetRect(r);
}

void vnRegion::SetRuns(int32_t count, const vnRunType runs[], const vnIntRect *bounds) {
  if (count < 6) {
    SetEmpty();
  } else if (count == 6) {
    SetRectLTRB(runs[2], runs[0], runs[3], runs[1]);
  } else {
    vnRegion r(count, runs, bounds);
    Swap(r);
  }
}

/* ---- Queries --------------------------------------------------------------- */

bool vnRegion::operator==(const vnRegion &o) const {
  if (fCount != o.fCount || fBounds != o.fBounds) return false;
  return fCount < 1 || std::memcmp(fRuns, o.fRuns, sizeof(vnRunType) * (size_t)fCount) == 0;
}

bool vnRegion::Contains(const vnIntRect &r) const {
  return fCount == 0 && fBounds.Contains(r);
}

void vnRegion::ComputeRunBounds(const vnRunType runs[], vnIntRect *bounds) {
  vnASSERT(runs[0] != S, "didn't expect sentinel");
  int32_t top = runs[0], bottom = top, left = 32767, right = -32767;
  const vnRunType *p = runs + 1;
  while (*p != S) {
    bottom = *p++;
    if (*p != S) {
      if (p[0] < left) left = p[0];
      while (*p != S) p += 2;
      if (p[-1] > right) right = p[-1];
    }
    p++;
  }
  bounds->Set(left, top, right, bottom);
}

void vnRegion::Validate() const {
  const char *msg = "rgn validate failed";
  if (fCount == -1) {
    vnASSERT(fBounds == (vnIntRect{0, 0, 0, 0}) && !fRuns && !fSpanClipper, msg);
    return;
  }
  vnASSERT(!fBounds.IsEmpty(), msg);
  if (fCount == 0) {
    vnASSERT(!fRuns && !fSpanClipper, msg);
    return;
  }
  vnASSERT(fCount > 6 && fRuns, msg);
  const vnRunType *runs = fRuns, *end = fRuns + fCount;
  if (fSpanClipper) vnASSERT(fSpanClipper->fRegion == this, msg);
  auto ok = [](int32_t v) { return v > -32767 && v < 32767; };
  const vnRunType *p = runs;
  vnASSERT(ok(*p), msg);
  int32_t prev = *p++;
  bool firstBand = true, lastEmpty = false;
  for (;;) {
    vnASSERT(p < end, msg);
    if (*p == S) break; /* the final sentinel */
    vnASSERT(ok(*p) && *p > prev, msg);
    prev = *p++;
    int32_t lastRight = INT32_MIN;
    bool any = false;
    for (;;) {
      vnASSERT(p < end, msg);
      if (*p == S) break;
      vnASSERT(p + 1 < end && ok(p[0]) && ok(p[1]) && p[0] < p[1] && p[0] > lastRight, msg);
      lastRight = p[1];
      any = true;
      p += 2;
    }
    vnASSERT(!(firstBand && !any), msg);
    firstBand = false;
    lastEmpty = !any;
    p++;
  }
  vnASSERT(!firstBand && !lastEmpty && p + 1 == end, msg);
  vnIntRect b;
  ComputeRunBounds(runs, &b);
  vnASSERT(b == fBounds, msg);
}

bool vnRegion::ContainsRect(const vnIntRect &r) const {
  vnRegionDebugValidate(*this);
  if (r.IsEmpty() || IsEmpty() || !fBounds.Contains(r)) return false;
  if (fCount == 0) return true;
  int32_t top = r.fTop;
  for (vnRegionIter it(*this); !it.Done(); it.Next()) {
    const vnIntRect &q = it.Rect();
    if (q.fTop > top) return false;
    if (q.fBottom > top && q.fRight > r.fLeft) {
      if (q.fLeft > r.fLeft || q.fRight < r.fRight) return false;
      top = q.fBottom;
      if (top >= r.fBottom) return true;
    }
  }
  return false;
}

bool vnRegion::ContainsPoint(int32_t x, int32_t y) const {
  vnRegionDebugValidate(*this);
  if (!(fBounds.fLeft <= x && x < fBounds.fRight && fBounds.fTop <= y && y < fBounds.fBottom)) return false;
  if (fCount == 0) return true;
  for (vnRegionIter it(*this); !it.Done(); it.Next()) {
    const vnIntRect &q = it.Rect();
    if (q.fTop > y) return false;
    if (q.fBottom > y && q.fRight > x) return q.fLeft <= x;
  }
  return false;
}

/* ---- Translation ----------------------------------------------------------- */

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VN_TRANSLATE_AVX2 1
#include <immintrin.h>

/* Moves p[2..n) (n >= 18) sixteen values at a time: each by dx, plus
** dy - dx after a sentinel, sentinels by nothing, as the scalar rule in
** Translate.  The values before each lane come from registers; the last
** sixteen are moved from their original neighbours before the loop and
** stored after it, so the lanes it also covers get the same values. */
__attribute__((target("avx2"))) static void vn_translate_runs_avx2(vnRunType *p, int32_t n, int32_t dx, int32_t dy) {
  const __m256i sent = _mm256_set1_epi16(S), vdx = _mm256_set1_epi16((int16_t)dx),
                vdydx = _mm256_set1_epi16((int16_t)(dy - dx));
/* in moved by its lane's rule, given the values before its lanes. */
#define VN_MOVE256(in, before)                                                              \
  _mm256_add_epi16((in), _mm256_andnot_si256(_mm256_cmpeq_epi16((in), sent),             \
                                             _mm256_add_epi16(vdx, _mm256_and_si256(      \
                                                 _mm256_cmpeq_epi16((before), sent), vdydx))))
/* in shifted up one lane, the top lane of prev coming in at the bottom. */
#define VN_BEFORE256(in, prev) _mm256_alignr_epi8((in), _mm256_permute2x128_si256((prev), (in), 0x21), 14)
  const __m256i tail = _mm256_loadu_si256((const __m256i *)(p + n - 16)),
                tailBefore = _mm256_loadu_si256((const __m256i *)(p + n - 17));
  const __m256i tailMoved = VN_MOVE256(tail, tailBefore);
  __m256i last = _mm256_set1_epi16(p[1]);
  int32_t i = 2;
  for (; i + 32 <= n; i += 32) {
    __m256i a = _mm256_loadu_si256((const __m256i *)(p + i));
    __m256i b = _mm256_loadu_si256((const __m256i *)(p + i + 16));
    __m256i ba = VN_BEFORE256(a, last), bb = VN_BEFORE256(b, a);
    last = b;
    _mm256_storeu_si256((__m256i *)(p + i), VN_MOVE256(a, ba));
    _mm256_storeu_si256((__m256i *)(p + i + 16), VN_MOVE256(b, bb));
  }
  if (i + 16 <= n) {
    __m256i a = _mm256_loadu_si256((const __m256i *)(p + i));
    __m256i ba = VN_BEFORE256(a, last);
    _mm256_storeu_si256((__m256i *)(p + i), VN_MOVE256(a, ba));
  }
  _mm256_storeu_si256((__m256i *)(p + n - 16), tailMoved);
}
#undef VN_MOVE256
#undef VN_BEFORE256

static bool vn_have_avx2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}
#endif


void vnRegion::Translate(int32_t dx, int32_t dy, vnRegion *dst) {
  vnASSERT(dx > -32767 && dx < 32767 && dy > -32767 && dy < 32767, "value out of runtype range");
  vnRegionDebugValidate(*this);
  if (dst && dst != this) {
    *dst = *this;
    dst->Translate(dx, dy);
    return;
  }
  if ((dx == 0 && dy == 0) || IsEmpty()) return;
  /* The part that would leave the coordinate range is cut away first, so
  ** no value wraps or reaches the sentinel. */
  vnIntRect keep = {kvnRunMin - dx, kvnRunMin - dy, kvnRunMax - dx, kvnRunMax - dy};
  if (!keep.Contains(fBounds)) {
    vnRegion cut;
    cut.IntersectRect(*this, keep);
    Swap(cut);
    if (IsEmpty()) return;
  }
  fBounds.Set(fBounds.fLeft + dx, fBounds.fTop + dy, fBounds.fRight + dx, fBounds.fBottom + dy);
  if (fCount > 0) {
    /* A value right after a sentinel (and the first bottom) is a band
    ** bottom and moves by dy; other values move by dx; sentinels stay.
    ** Moved values never become sentinels (the range was cut above), so
    ** "follows a sentinel" reads the same before and after the update and
    ** the array can be processed in independent blocks. */
    vnRunType *p = fRuns;
    const int32_t n = fCount;
    p[0] = (vnRunType)(p[0] + dy);
    p[1] = (vnRunType)(p[1] + dy);
    int32_t i = 2;
#ifdef VN_TRANSLATE_AVX2
    if (n >= 18 && vn_have_avx2()) {
      vn_translate_runs_avx2(p, n, dx, dy);
      return;
    }
#endif
#ifdef __SSE2__
    const __m128i sent = _mm_set1_epi16(S), vdx = _mm_set1_epi16((int16_t)dx),
                  vdydx = _mm_set1_epi16((int16_t)(dy - dx));
    /* The values before each lane come from registers, not from memory
    ** just written.  A lane moves by dx, plus dy - dx after a sentinel
    ** (16-bit wrap-around gives the sum), and a sentinel by nothing. */
    __m128i last = _mm_set_epi16(p[1], 0, 0, 0, 0, 0, 0, 0);
    auto move = [&](__m128i in, __m128i before) {
      __m128i isS = _mm_cmpeq_epi16(in, sent), afterS = _mm_cmpeq_epi16(before, sent);
      __m128i d = _mm_add_epi16(vdx, _mm_and_si128(afterS, vdydx));
      return _mm_add_epi16(in, _mm_andnot_si128(isS, d));
    };
    if (n >= 10) {
      /* The last eight values are moved from their original neighbours,
      ** read before the loop, and stored after it: the lanes the loop
      ** also covers get the same values, and no value is left to a
      ** scalar tail. */
      __m128i tail = _mm_loadu_si128((const __m128i *)(p + n - 8));
      __m128i tailMoved = move(tail, _mm_loadu_si128((const __m128i *)(p + n - 9)));
      for (; i + 16 <= n; i += 16) {
        __m128i a = _mm_loadu_si128((const __m128i *)(p + i));
        __m128i b = _mm_loadu_si128((const __m128i *)(p + i + 8));
        __m128i ba = _mm_or_si128(_mm_slli_si128(a, 2), _mm_srli_si128(last, 14));
        __m128i bb = _mm_or_si128(_mm_slli_si128(b, 2), _mm_srli_si128(a, 14));
        last = b;
        _mm_storeu_si128((__m128i *)(p + i), move(a, ba));
        _mm_storeu_si128((__m128i *)(p + i + 8), move(b, bb));
      }
      if (i + 8 <= n) {
        __m128i a = _mm_loadu_si128((const __m128i *)(p + i));
        __m128i ba = _mm_or_si128(_mm_slli_si128(a, 2), _mm_srli_si128(last, 14));
        _mm_storeu_si128((__m128i *)(p + i), move(a, ba));
      }
      _mm_storeu_si128((__m128i *)(p + n - 8), tailMoved);
      i = n;
    }
#endif
    for (; i < n; i++) {
      vnRunType v = p[i];
      if (v != S) p[i] = (vnRunType)(v + (p[i - 1] == S ? dy : dx));
    }
  }
}

/* ---- Set operations -------------------------------------------------------- */

void vnRegion::Operate(const vnRegion &a, const vnRegion &b, int min, int max) {
  vnRegionOperator op(min, max);
  int32_t count = 0;
  const vnRunType *runs = op.Operate(a, b, &count);
  if (count <= 6) {
    SetRuns(count, runs, nullptr);
    return;
  }
  /* The operator's array becomes the region's (a or b may be this region,
  ** read to the end by now), unless most of it would lie unused. */
  vnRunType *mine = op.Capacity() <= 2 * count + 64 ? op.Release() : vn_dup_runs(count, runs);
  SetEmpty();
  fRuns = mine;
  fCount = count;
  fBounds = op.Bounds();
  vnRegionDebugValidate(*this);
}

void vnRegion::AdoptRuns(int32_t count, const vnRunType runs[], const vnIntRect *bounds) {
  if (count <= 6) {
    SetRuns(count, runs, bounds);
    return;
  }
  vnIntRect b;
  if (bounds)
    b = *bounds;
  else
    ComputeRunBounds(runs, &b);
  vnRunType *copy = vn_dup_runs(count, runs);
  SetEmpty();
  fRuns = copy;
  fCount = count;
  fBounds = b;
  vnRegionDebugValidate(*this);
}

void vnRegion::Intersect(const vnRegion &a, const vnRegion &b) {
  vnRegionDebugValidate(a);
  vnRegionDebugValidate(b);
  if (a.IsEmpty() || b.IsEmpty() || !vnIntRect::Intersects(a.fBounds, b.fBounds)) {
    SetEmpty();
  } else if (a.fCount == 0 && b.fCount == 0) {
    vnIntRect r = a.fBounds;
    r.Intersect(b.fBounds);
    SetRect(r);
  } else if (a.fCount == 0 && a.fBounds.Contains(b.fBounds)) {
    if (this != &b) *this = b;
  } else if (b.fCount == 0 && b.fBounds.Contains(a.fBounds)) {
    if (this != &a) *this = a;
  } else {
    Operate(a, b, 3, 3);
  }
}

/* Union and xor of an empty region with another are that other region;
   true when *dst was settled that way. */
static bool vn_take_other_if_empty(vnRegion *dst, const vnRegion &a, const vnRegion &b) {
  vnRegionDebugValidate(a);
  vnRegionDebugValidate(b);
  if (a.IsEmpty()) {
    if (dst != &b) *dst = b;
  } else if (b.IsEmpty()) {
    if (dst != &a) *dst = a;
  } else {
    return false;
  }
  return true;
}

void vnRegion::Union(const vnRegion &a, const vnRegion &b) {
  if (vn_take_other_if_empty(this, a, b)) return;
  Operate(a, b, 1, 3);
}

void vnRegion::Difference(const vnRegion &a, const vnRegion &b) {
  vnRegionDebugValidate(a);
  vnRegionDebugValidate(b);
  if (a.IsEmpty() || b.IsEmpty()) {
    if (this != &a) *this = a;
  } else {
    Operate(a, b, 1, 1);
  }
}

void vnRegion::Xor(const vnRegion &a, const vnRegion &b) {
  if (vn_take_other_if_empty(this, a, b)) return;
  Operate(a, b, 1, 2);
}

void vnRegion::IntersectRect(const vnRegion &region, const vnIntRect &rect) { Intersect(region, vnRegion(rect)); }
void vnRegion::IntersectWithRect(const vnIntRect &rect) { Intersect(*this, vnRegion(rect)); }
void vnRegion::UnionRect(const vnRegion &region, const vnIntRect &rect) { Union(region, vnRegion(rect)); }
void vnRegion::UnionRects(const vnIntRect &a, const vnIntRect &b) { Union(vnRegion(a), vnRegion(b)); }
void vnRegion::DifferenceRect(const vnRegion &region, const vnIntRect &rect) { Difference(region, vnRegion(rect)); }
void vnRegion::RectDifference(const vnIntRect &rect, const vnRegion &region) { Difference(vnRegion(rect), region); }
void vnRegion::XorRect(const vnRegion &region, const vnIntRect &rect) { Xor(region, vnRegion(rect)); }

void vnRegion::SetIntersectRects(const vnIntRect &a, const vnIntRect &b) {
  vnIntRect r = a;
  if (r.Intersect(b))
    SetRect(r);
  else
    SetEmpty();
}

void vnRegion::DifferenceRects(const vnIntRect &a, const vnIntRect &b) {
  if (b.Contains(a))
    SetEmpty();
  else if (vnIntRect::Intersects(a, b))
    Difference(vnRegion(a), vnRegion(b));
  else
    SetRect(a);
}

void vnRegion::XorRects(const vnIntRect &a, const vnIntRect &b) {
  if (a == b)
    SetEmpty();
  else
    Xor(vnRegion(a), vnRegion(b));
}

/* ---- The band-merge engine ------------------------------------------------- */

vnRegionOperator::~vnRegionOperator() { delete[] result_; }

/* The result array starts at 3 * max(counts) values and grows when a
** merge needs more. */
void vnRegionOperator::Reserve(int32_t needed) {
  if (needed <= capacity_) return;
  int32_t cap = capacity_ + capacity_ / 2;
  if (cap < needed) cap = needed;
  vnRunType *grown = new vnRunType[cap];
  if (result_) std::memcpy(grown, result_, sizeof(vnRunType) * (size_t)capacity_);
  delete[] result_;
  result_ = grown;
  capacity_ = cap;
}

namespace {

const vnRunType kEmptyPairs[1] = {S};

/* One operand's walk: the current band [top, bottom) and its pairs. */
/* The first sentinel at or after p, before end (the runs' end, which a
** sentinel precedes).  Pair values are never sentinels, so the first one
** found ends the band. */
static inline const vnRunType *vn_find_sentinel(const vnRunType *p, const vnRunType *end) {
#ifdef __SSE2__
  const __m128i sent = _mm_set1_epi16(S);
  for (; p + 8 <= end; p += 8) {
    int m = _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_loadu_si128((const __m128i *)p), sent));
    if (m) return p + __builtin_ctz((unsigned)m) / 2;
  }
#else
  (void)end;
#endif
  while (*p != S) p++;
  return p;
}

struct BandWalker {
  const vnRunType *bandBottom; /* nil past the last band */
  int32_t top, bottom;
  const vnRunType *pairs;
  int32_t npairs;
  const vnRunType *end; /* past the last value */

  void Init(const vnRunType *runs, int32_t count) {
    end = runs + count;
    top = runs[0];
    Enter(runs + 1);
  }
  void Enter(const vnRunType *p) {
    if (*p == S) {
      bandBottom = nullptr;
      bottom = S;
      pairs = kEmptyPairs;
      npairs = 0;
      return;
    }
    bandBottom = p;
    bottom = *p;
    pairs = p + 1;
    npairs = (int32_t)(vn_find_sentinel(pairs, end) - pairs) / 2;
  }
  void Advance() {
    top = bottom;
    if (bandBottom) Enter(pairs + 2 * npairs + 1);
  }
};

}  // namespace

/* Takes the lower of the two next edges (both, when they are equal) and
** toggles the inside bit of each operand that crossed one: bit 0 for a,
** bit 1 for b. */
static inline int32_t vn_next_edge(const vnRunType **a, const vnRunType **b, int *s) {
  int32_t v;
  if (**a < **b) {
    v = *(*a)++;
    *s ^= 1;
  } else if (**b < **a) {
    v = *(*b)++;
    *s ^= 2;
  } else {
    v = **a;
    (*a)++;
    (*b)++;
    *s ^= 3;
  }
  return v;
}

/* The edge walk for any accepted state range: writes the pairs of one
** band slice at o with their sentinel; returns the slot after it. */
static vnRunType *vn_walk_edges(const vnRunType *a, const vnRunType *b, vnRunType *o, int min, int max) {
  int s = 0;
  while (!(*a == S && *b == S)) {
    int32_t v = vn_next_edge(&a, &b, &s);
    if (s >= min && s <= max) {
      *o++ = (vnRunType)v;
      /* Keep taking until the state leaves the accepted range. */
      do {
        v = vn_next_edge(&a, &b, &s);
      } while (s >= min && s <= max);
      *o++ = (vnRunType)v;
    }
  }
  *o++ = S;
  return o;
}

namespace {

/* The operations with a merge of their own; kOther walks the edges. */
enum MergeKind { kIntersect, kUnion, kDifference, kOther };

/* The pairs of one band slice of the result from a's na pairs and b's nb
** (each list ends in a sentinel), written at o with their sentinel;
** returns the slot after it.  Each case writes pairs left to right that
** neither overlap nor touch, as the edge walk would. */
template <MergeKind Kind>
inline vnRunType *MergePairs(const vnRunType *a, int32_t na, const vnRunType *b, int32_t nb, vnRunType *o, int min,
                             int max) {
  if (na == 0 || nb == 0) {
    /* One operand alone: state 1 (a) or 2 (b) throughout. */
    if (na && min <= 1 && 1 <= max) {
      std::memcpy(o, a, sizeof(vnRunType) * 2 * (size_t)na);
      o += 2 * na;
    } else if (nb && min <= 2 && 2 <= max) {
      std::memcpy(o, b, sizeof(vnRunType) * 2 * (size_t)nb);
      o += 2 * nb;
    }
    *o++ = S;
    return o;
  }
  if (Kind == kIntersect) {
    /* Without branches on the data: the overlap is written always and
    ** kept when it is not empty (the reserve covers it). */
    while (*a != S && *b != S) {
      int32_t ra = a[1], rb = b[1];
      int32_t l = a[0] > b[0] ? a[0] : b[0], r = ra < rb ? ra : rb;
      o[0] = (vnRunType)l;
      o[1] = (vnRunType)r;
      o += l < r ? 2 : 0;
      a += ra <= rb ? 2 : 0;
      b += rb <= ra ? 2 : 0;
    }
  } else if (Kind == kUnion) {
    /* Pairs by left side, without branches on the data: a pair that
    ** reaches the last one written rewrites it widened, any other is
    ** written after it.  o[-2] lies inside the array (the band's bottom
    ** at least). */
    int32_t last = INT32_MIN; /* right side of the last pair written */
    for (;;) {
      const vnRunType *p;
      if (*a <= *b) {
        if (*a == S) break; /* both at their sentinels */
        p = a;
        a += 2;
      } else {
        p = b;
        b += 2;
      }
      int32_t l = p[0], r = p[1];
      if (l > last) {
        o[0] = (vnRunType)l;
        o[1] = (vnRunType)r;
        o += 2;
        last = r;
      } else if (r > last) {
        o[-1] = (vnRunType)r;
        last = r;
      }
    }
  } else if (Kind == kDifference) { /* each pair of a less b's */
    for (; *a != S; a += 2) {
      int32_t l = a[0], r = a[1];
      while (*b != S && b[1] <= l) b += 2;
      /* b stops at a pair that may still cover the next pair of a. */
      for (const vnRunType *q = b; *q != S && q[0] < r; q += 2) {
        if (q[0] > l) {
          o[0] = (vnRunType)l;
          o[1] = q[0];
          o += 2;
        }
        if (q[1] >= r) {
          l = r;
          break;
        }
        l = q[1];
        b = q + 2;
      }
      if (l < r) {
        o[0] = (vnRunType)l;
        o[1] = (vnRunType)r;
        o += 2;
      }
    }
  } else {
    return vn_walk_edges(a, b, o, min, max);
  }
  *o++ = S;
  return o;
}

/* True when the n values at a and b are equal (bands are short: no call). */
inline bool SameRuns(const vnRunType *a, const vnRunType *b, int32_t n) {
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) return false;
  }
  for (; i < n; i++)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace

const vnRunType *vnRegionOperator::Operate(const vnRegion &ra, const vnRegion &rb, int32_t *count) {
  vnASSERT(result_ == nullptr, "can't call operator twice");
  vnASSERT(!ra.IsEmpty() && !rb.IsEmpty(), "need non-empty rgns");
  vnRunType rectA[6], rectB[6];
  auto runsOf = [](const vnRegion &r, vnRunType *buf, int32_t *n) -> const vnRunType * {
    if (r.fCount > 0) {
      *n = r.fCount;
      return r.fRuns;
    }
    const vnIntRect &b = r.fBounds;
    buf[0] = (vnRunType)b.fTop;
    buf[1] = (vnRunType)b.fBottom;
    buf[2] = (vnRunType)b.fLeft;
    buf[3] = (vnRunType)b.fRight;
    buf[4] = buf[5] = S;
    *n = 6;
    return buf;
  };
  int32_t na, nb;
  const vnRunType *runsA = runsOf(ra, rectA, &na), *runsB = runsOf(rb, rectB, &nb);
  int32_t n;
  if (min_ == 3)
    n = run<kIntersect>(runsA, na, runsB, nb);
  else if (min_ == 1 && max_ == 3)
    n = run<kUnion>(runsA, na, runsB, nb);
  else if (min_ == 1 && max_ == 1)
    n = run<kDifference>(runsA, na, runsB, nb);
  else
    n = run<kOther>(runsA, na, runsB, nb);
  *count = n;
  vnASSERT(n >= 1, "bad outcount");
  vnASSERT(n <= capacity_, "overran result_");
  return result_;
}

/* The band walk of both operands: each slice of rows where neither
** changes is merged (MergePairs), and a slice with the pairs of the band
** kept before it widens that band instead.  Returns the value count. */
template <int Kind>
int32_t vnRegionOperator::run(const vnRunType *runsA, int32_t na, const vnRunType *runsB, int32_t nb) {
  Reserve(3 * (na > nb ? na : nb));

  BandWalker a, b;
  a.Init(runsA, na);
  b.Init(runsB, nb);
  int32_t at = 1;          /* result_[0] is the top */
  int32_t prevBand = -1;   /* bottom slot of the last kept band */
  /* Bounds of the bands with pairs, gathered as they are kept. */
  int32_t left = INT32_MAX, right = INT32_MIN, bottom = 0;
  for (;;) {
    int32_t sliceTop, sliceBottom;
    const vnRunType *pa = kEmptyPairs, *pb = kEmptyPairs;
    int32_t npa = 0, npb = 0;
    if (a.top < b.top) {
      sliceTop = a.top;
      sliceBottom = a.bottom < b.top ? a.bottom : b.top;
      pa = a.pairs;
      npa = a.npairs;
      if (a.bottom <= b.top) a.Advance();
      a.top = sliceBottom;
    } else if (b.top < a.top) {
      sliceTop = b.top;
      sliceBottom = b.bottom < a.top ? b.bottom : a.top;
      pb = b.pairs;
      npb = b.npairs;
      if (b.bottom <= a.top) b.Advance();
      b.top = sliceBottom;
    } else {
      sliceTop = a.top;
      sliceBottom = a.bottom < b.bottom ? a.bottom : b.bottom;
      pa = a.pairs;
      pb = b.pairs;
      npa = a.npairs;
      npb = b.npairs;
      bool advA = a.bottom == sliceBottom, advB = b.bottom == sliceBottom;
      if (advA) a.Advance();
      if (advB) b.Advance();
      a.top = b.top = sliceBottom;
    }
    int32_t need = at + 2 * (npa + npb) + 3;
    if (need > capacity_) Reserve(need);
    result_[at] = (vnRunType)sliceBottom;
    if (sliceBottom == S) break;
    int32_t end =
        (int32_t)(MergePairs<(MergeKind)Kind>(pa, npa, pb, npb, result_ + at + 1, min_, max_) - result_);
    vnASSERT(end - at >= 2, "bad band merge");
    bool empty = end - at == 2;
    if (prevBand < 0) {
      if (empty) continue; /* nothing kept yet: drop leading gaps */
      result_[0] = (vnRunType)sliceTop;
    } else {
      int32_t prevLen = at - prevBand;
      if (prevLen == end - at && SameRuns(result_ + prevBand + 1, result_ + at + 1, prevLen - 1)) {
        result_[prevBand] = (vnRunType)sliceBottom;
        if (!empty) bottom = sliceBottom;
        continue;
      }
    }
    if (!empty) {
      bottom = sliceBottom;
      if (result_[at + 1] < left) left = result_[at + 1];
      if (result_[end - 2] > right) right = result_[end - 2];
    }
    prevBand = at;
    at = end;
  }
  /* result_[at] holds the final sentinel. */
  if (prevBand < 0) {
    result_[0] = S;
    return 1;
  }
  if (result_[prevBand + 1] == S) { /* a trailing gap band */
    at = prevBand;
    result_[at] = S;
  }
  bounds_.Set(left, result_[0], right, bottom);
  return at + 1;
}
