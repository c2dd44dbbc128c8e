/*
** Anti-aliased scan conversion: 4 x 4 supersampling through the ordinary
** span converters into a SuperSampleBlitter, which keeps one coverage
** byte per pixel for the pixel row being accumulated.
**
** Shapes are first moved by the integer corner of their bounds, so that
** the scaled coordinates stay small however far from the origin the
** shape lies (16.16 times 4 would otherwise saturate beyond 8191 pixels);
** the blitter adds the corner back when it hands rows to its target.  A
** whole-pixel move is a multiple of every rounding step of the converters,
** so the result is the same as without it.
*/
#include "vnscan_anti.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "vnmatrix.h"
#include "vnmemory.h"
#include "vnpath.h"
#include "vnscan.h"

namespace vnscan_anti {
namespace {

const int32_t kNoRow = 0x7FFFFFFF;

/* The checked add's failure report: overflow past 255 ("bad 24" ...
** "bad 0" after the byte's lowest bit in its word), an add into the spare
** word ("oops") or beyond it ("bad spanCount"). */
[[noreturn]] void AddFailed(int32_t i, int32_t wordCount) {
  vnASSERT(i < 4 * wordCount + 4, "bad spanCount");
  vnASSERT(i < 4 * wordCount, "oops");
  static const char *const kNames[4] = {"bad 0", "bad 8", "bad 16", "bad 24"};
  vnAssertFail(__LINE__, __FILE__, kNames[i & 3]);
}

inline void AddByte(uint8_t *bytes, int32_t i, int32_t wordCount, int32_t add) {
  if (add == 0) return;
  int32_t v = bytes[i < 4 * wordCount ? i : 0] + add;
  if (i >= 4 * wordCount || v > 255) AddFailed(i, wordCount);
  bytes[i] = (uint8_t)v;
}

typedef uint32_t vnAntiU32x4 __attribute__((vector_size(16)));
/* Pixel i of the row is byte i AND 3 of its word in memory order, which
** the masked word adds take to be bits 8 (i AND 3) and up. */
static_assert(std::endian::native == std::endian::little, "coverage words assume little-endian bytes");

/* add to each of the whole pixels [first, end) as word adds: the first
** and last words masked to the run's bytes, the words between sixteen
** pixels at a time.  A byte overflows exactly when it carries out of its
** top bit; carries are gathered over the run and checked once at its end.
** On a carry the run is taken back (the same word values subtracted) and
** redone byte by byte, which reports the first byte that overflows. */
inline __attribute__((always_inline)) void AddRun(uint32_t *row, int32_t first, int32_t end, int32_t wordCount,
                                                  int32_t add) {
  if (first >= end) return;
  uint8_t *bytes = (uint8_t *)row;
  int32_t wf = first >> 2, wl = (end - 1) >> 2;
  if (wl >= wordCount) {
    for (; first < end; first++) AddByte(bytes, first, wordCount, add);
    return;
  }
  const uint32_t word = 0x01010101u * (uint32_t)add;
  const uint32_t head = word & (0xFFFFFFFFu << (8 * (first & 3)));
  const uint32_t tail = word & (0xFFFFFFFFu >> (8 * (3 - ((end - 1) & 3))));
  uint32_t carry = 0;
  auto addWord = [&](int32_t w, uint32_t a) {
    uint32_t v = row[w], sum = v + a;
    carry |= (v & a) | ((v | a) & ~sum);
    row[w] = sum;
  };
  if (wf == wl) {
    addWord(wf, head & tail);
  } else {
    addWord(wf, head);
    int32_t w = wf + 1;
    if (wl - w >= 4) {
      vnAntiU32x4 vw = {word, word, word, word}, vc = {0, 0, 0, 0};
      for (; w + 4 <= wl; w += 4) {
        vnAntiU32x4 v;
        std::memcpy(&v, row + w, 16);
        vnAntiU32x4 sum = v + vw;
        vc |= (v & vw) | ((v | vw) & ~sum);
        std::memcpy(row + w, &sum, 16);
      }
      carry |= vc[0] | vc[1] | vc[2] | vc[3];
    }
    for (; w < wl; w++) addWord(w, word);
    addWord(wl, tail);
  }
  if (carry & 0x80808080u) {
    row[wf] -= wf == wl ? (head & tail) : head;
    if (wf != wl) {
      for (int32_t w = wf + 1; w < wl; w++) row[w] -= word;
      row[wl] -= tail;
    }
    for (; first < end; first++) AddByte(bytes, first, wordCount, add);
  }
}

}  // namespace
}  // namespace vnscan_anti

namespace vnscan_anti {
namespace {

/* The body of AccumulateCoverage, inlined into the blitter's BlitH. */
inline __attribute__((always_inline)) void Accumulate(uint32_t *row, int32_t subY, int32_t x, int32_t width,
                                                      int32_t wordCount) {
  if (width <= 0) return;
  uint8_t *bytes = (uint8_t *)row;
  int32_t first = (subY & 3) == 0 ? 1 : 0;
  int32_t stop = x + width;
  int32_t sp = x >> 2;
  if (stop <= 4 * sp + 4) {
    AddByte(bytes, sp, wordCount, 16 * (stop - x) - first);
    return;
  }
  AddByte(bytes, sp, wordCount, 16 * (4 - (x & 3)) - first);
  int32_t ep = stop >> 2;
  AddRun(row, sp + 1, ep, wordCount, 64 - first);
  if (stop & 3) AddByte(bytes, ep, wordCount, 16 * (stop & 3));
}

}  // namespace
}  // namespace vnscan_anti

void VNScan::AccumulateCoverage(uint32_t *row, int32_t subY, int32_t x, int32_t width, int32_t wordCount) {
  vnscan_anti::Accumulate(row, subY, x, width, wordCount);
}

SuperSampleBlitter::SuperSampleBlitter(const vnIntRect *bounds, const vnRegion *clip, vnGBlitter *target,
                                       int32_t originX, int32_t originY)
    : fBounds(*bounds), fClip(clip), fTarget(target), fWordCount(0), fCoverage(nullptr), fDirty(0),
      fCurrY(vnscan_anti::kNoRow), fOriginX(originX), fOriginY(originY), fRowLeft(INT32_MAX), fRowRight(0) {
  fSuperLeft = (fBounds.fLeft - originX) * 4;
  fSuperTop = (fBounds.fTop - originY) * 4;
  fWordCount = (fBounds.Width() + 3) >> 2;
  fCoverage = (uint32_t *)vnMemory::New((fWordCount + 1) * 4);
  if (!clip) target->SetRowBuffer((const uint8_t *)fCoverage);
  std::memset(fCoverage, 0, (size_t)(fWordCount + 1) * 4);
}

SuperSampleBlitter::~SuperSampleBlitter() {
  /* A destructor must not throw: a failure of the last row only reports. */
  try {
    if (fDirty) Flush(false, false);
  } catch (...) {
    vnDebugMessage("SuperSampleBlitter: last row not drawn", fCurrY);
  }
  fTarget->SetRowBuffer(nullptr);
  vnMemory::Delete(fCoverage);
}

void SuperSampleBlitter::BlitH(int32_t y, int32_t x, int32_t width) {
  vnASSERT(y >= fSuperTop && y - fSuperTop < fBounds.Height() * 4, "VNScan assert failed");
  vnASSERT(x >= fSuperLeft && x - fSuperLeft <= fBounds.Width() * 4, "VNScan assert failed");
  int32_t row = (y >> 2) + fOriginY;
  if (row != fCurrY) {
    if (fCurrY != vnscan_anti::kNoRow) FlushRow(true);
    fCurrY = row;
  }
  int32_t rx = x - fSuperLeft;
  vnscan_anti::Accumulate(fCoverage, y - fSuperTop, rx, width, fWordCount);
  fRowLeft = std::min(fRowLeft, rx >> 2);
  fRowRight = std::max(fRowRight, (int32_t)(((int64_t)rx + width + 3) >> 2));
  fDirty = 1;
}

void SuperSampleBlitter::FlushRow(bool clear) { Flush(clear, true); }

void SuperSampleBlitter::Flush(bool clear, bool mayThrow) {
  const uint8_t *bytes = (const uint8_t *)fCoverage;
  int32_t lo = fRowLeft, hi = std::min(fRowRight, fBounds.Width());
  if (lo < hi) {
    if (!fClip) {
      fTarget->SetRowBuffer(bytes + lo);
      fTarget->BlitH(fCurrY, fBounds.fLeft + lo, hi - lo);
    } else {
      int32_t end = fBounds.fLeft + hi;
      int32_t l = fBounds.fLeft + lo, r = end;
      while (fClip->ClipSpanForRow(fCurrY, &l, &r)) {
        fTarget->SetRowBuffer(bytes + (l - fBounds.fLeft));
        fTarget->BlitH(fCurrY, l, r - l);
        if (r + 1 >= end) break;
        l = r + 1;
        r = end;
      }
    }
  } else if (fBounds.fLeft >= fBounds.fRight) {
    if (mayThrow) vnASSERT(false, "VNScan assert failed");
    vnAssertFunc(__LINE__, __FILE__, "VNScan assert failed");
  }
  if (clear && lo < hi) std::memset(fCoverage + (lo >> 2), 0, (size_t)(((hi + 3) >> 2) - (lo >> 2)) * 4);
  fRowLeft = INT32_MAX;
  fRowRight = 0;
}

/* ---- the fills -------------------------------------------------------------- */

namespace vnscan_anti {
namespace {

/* Clip set-up shared by both fills: ir becomes the pixel rectangle to
** cover; *rowClip the region to apply per pixel row (complex clips only);
** *needSubClip whether the sub-sample spans must be clipped to ir.  False
** when nothing is to be drawn. */
bool PrepareClip(const vnRegion *clip, vnIntRect *ir, const vnRegion **rowClip, bool *needSubClip) {
  *rowClip = nullptr;
  *needSubClip = false;
  if (clip) {
    *needSubClip = true;
    vnIntRect cb;
    if (clip->GetBounds(&cb)) {
      if (cb.ContainsLTRB(ir->fLeft - 1, ir->fTop - 1, ir->fRight + 1, ir->fBottom + 1)) *needSubClip = false;
    } else {
      *rowClip = clip;
    }
    if (!ir->Intersect(cb)) return false;
  }
  return !ir->IsEmpty();
}

/* Run values of a region stay within +-32766. */
int32_t SubClamp(int64_t v) { return v < -32766 ? -32766 : v > 32766 ? 32766 : (int32_t)v; }

void SetSubClip(vnRegion *r, const vnIntRect &ir, int32_t ox, int32_t oy) {
  r->SetRectLTRB(SubClamp(((int64_t)ir.fLeft - ox) * 4), SubClamp(((int64_t)ir.fTop - oy) * 4),
                 SubClamp(((int64_t)ir.fRight - ox) * 4), SubClamp(((int64_t)ir.fBottom - oy) * 4));
}

}  // namespace
}  // namespace vnscan_anti

void VNScan::AntiFillPath(const vnPath *path, const vnRegion *clip, vnGBlitter *blitter) {
  vnThrowIfNilParam(path);
  vnThrowIfNilParam(blitter);
  if (path->IsEmpty() || (clip && clip->IsEmpty())) return;
  vnRect b;
  path->ComputeBounds(&b, false);
  vnIntRect ir;
  b.RoundOut(&ir);
  int32_t ox = ir.fLeft, oy = ir.fTop;
  const vnRegion *rowClip;
  bool needSubClip;
  if (!vnscan_anti::PrepareClip(clip, &ir, &rowClip, &needSubClip)) return;

  vnPath scaled;
  scaled.Offset(w32_neg(w32_shl(ox, 16)), w32_neg(w32_shl(oy, 16)), path);
  vnMatrix m;
  m.SetScale(4 * vnFixed1, 4 * vnFixed1);
  scaled.Transform(&m);
  vnRegion subClip;
  if (needSubClip) vnscan_anti::SetSubClip(&subClip, ir, ox, oy);
  SuperSampleBlitter ssb(&ir, rowClip, blitter, ox, oy);
  VNScan::FillPath(&scaled, needSubClip ? &subClip : nullptr, &ssb);
}

void VNScan::AntiFillQuadralateral(const vnPoint pts[4], const vnRegion *clip, vnGBlitter *blitter) {
  vnASSERT(pts != nullptr && blitter != nullptr, "bad params");
  if (clip && clip->IsEmpty()) return;
  vnRect b;
  b.SetBounds(4, pts);
  vnIntRect ir;
  b.RoundOut(&ir);
  int32_t ox = ir.fLeft, oy = ir.fTop;
  const vnRegion *rowClip;
  bool needSubClip;
  if (!vnscan_anti::PrepareClip(clip, &ir, &rowClip, &needSubClip)) return;

  vnPoint scaled[4];
  for (int i = 0; i < 4; i++)
    scaled[i].Set(w32_shl(w32_sub(pts[i].fX, w32_shl(ox, 16)), 2), w32_shl(w32_sub(pts[i].fY, w32_shl(oy, 16)), 2));
  vnRegion subClip;
  if (needSubClip) vnscan_anti::SetSubClip(&subClip, ir, ox, oy);
  SuperSampleBlitter ssb(&ir, rowClip, blitter, ox, oy);
  VNScan::FillQuadralateral(scaled, needSubClip ? &subClip : nullptr, &ssb);
}
