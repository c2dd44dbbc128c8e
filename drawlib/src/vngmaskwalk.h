/*
** Walkers shared by the mask blitters: the set bits of a one-bit mask row
** between two pixel offsets, the set bits of a clipped one-bit mask, the
** spans of a row inside a clip region, and the clipped spans of an
** eight-bit mask.
*/
#ifndef VNGMASKWALK_H
#define VNGMASKWALK_H

#include <cstdint>

#include "vngmask.h"
#include "vnregion.h"

/* Calls f(i) for every set bit i of row with o <= i < w (bit 7 of byte 0
** is pixel 0).  The first byte is masked with 0xFF >> (o & 7), the last
** with the top w & 7 bits, both when they are one byte. */
template <class F>
inline void vnWalkBits(const uint8_t *row, int32_t o, int32_t w, F f) {
  if (w <= o) return;
  int32_t first = o >> 3, last = (w - 1) >> 3;
  for (int32_t byte = first; byte <= last; byte++) {
    uint32_t bits = row[byte];
    if (byte == first) bits &= 0xFFu >> (o & 7);
    if (byte == last && (w & 7)) bits &= (0xFFu << (8 - (w & 7))) & 0xFF;
    if (bits == 0) continue;
    int32_t base = byte << 3;
    for (int32_t b = 0; b < 8; b++)
      if (bits & (0x80u >> b)) f(base + b);
  }
}

/* Calls f(dst, i) for every set bit of a one-bit mask inside the clip
** (the whole mask without one), where dst = addr(x, y) is the destination
** pixel at the first column x walked on row y and i counts from it.  Only
** the mask's width is walked: bits past it never reach pixels outside the
** mask bounds; a mask reaching past the device asks addr only for pixels
** inside the clip. */
template <class Addr, class F>
inline void vnWalkBitMask(const vnGMask &mask, const vnRegion *clip, Addr addr, F f) {
  const vnIntRect &b = mask.fBounds;
  if (clip == nullptr) {
    const uint8_t *bits = mask.fImage;
    for (int32_t y = b.fTop; y < b.fBottom; y++, bits += mask.fRowBytes) {
      auto dst = addr(b.fLeft, y);
      vnWalkBits(bits, 0, mask.Width(), [&](int32_t i) { f(dst, i); });
    }
    return;
  }
  for (vnRegionClipIter it(*clip, b); !it.Done(); it.Next()) {
    const vnIntRect &r = it.Rect();
    int32_t o = r.fLeft - b.fLeft, w = r.fRight - b.fLeft;
    if (w > mask.Width()) w = mask.Width();
    for (int32_t y = r.fTop; y < r.fBottom; y++) {
      const uint8_t *bits = mask.fImage + (ptrdiff_t)(y - b.fTop) * mask.fRowBytes;
      auto dst = addr(r.fLeft, y);
      vnWalkBits(bits, o, w, [&](int32_t i) { f(dst, i - o); });
    }
  }
}

/* Calls f(left, right) for the pieces of [left, right) on row y inside
** the region (the whole span without one).  Each search starts one pixel
** after the previous piece: pieces of a row never touch. */
template <class F>
inline void vnForEachClipSpan(const vnRegion *clip, int32_t y, int32_t left, int32_t right, F f) {
  if (clip == nullptr) {
    if (left < right) f(left, right);
    return;
  }
  int32_t end = right;
  while (clip->ClipSpanForRow(y, &left, &right)) {
    if (right > end) right = end;
    if (left < right) f(left, right);
    if (right + 1 >= end) break;
    left = right + 1;
    right = end;
  }
}

/* The area of the mask bounds to draw: the clip's bounds cut it, and a
** clip that is a plain rectangle is dropped (*clip becomes nil).  False
** when nothing is left. */
inline bool vnClipMaskBounds(const vnIntRect &bounds, const vnRegion **clip, vnIntRect *r) {
  *r = bounds;
  if (*clip) {
    vnIntRect cb;
    if ((*clip)->GetBounds(&cb)) *clip = nullptr;
    if (!r->Intersect(cb)) return false;
  }
  return !r->IsEmpty();
}

/* vnWalkBitMask through the spans of each row: "mask doesn't intersect
** clip" when the clip's bounds miss the mask. */
template <class Addr, class F>
inline void vnWalkBitMaskSpans(const vnGMask &mask, const vnRegion *clip, Addr addr, F f) {
  const vnIntRect &b = mask.fBounds;
  vnIntRect r = b;
  if (clip) {
    vnASSERT(vnIntRect::Intersects(clip->Bounds(), b), "mask doesn't intersect clip");
    r.Intersect(clip->Bounds());
  }
  for (int32_t y = r.fTop; y < r.fBottom; y++) {
    const uint8_t *row = mask.fImage + (ptrdiff_t)(y - b.fTop) * mask.fRowBytes;
    vnForEachClipSpan(clip, y, b.fLeft, b.fRight, [&](int32_t l, int32_t rt) {
      auto dst = addr(l, y);
      int32_t o = l - b.fLeft;
      vnWalkBits(row, o, rt - b.fLeft, [&](int32_t i) { f(dst, i - o); });
    });
  }
}

/* Calls f(y, left, coverage, count) for every span of an eight-bit mask
** inside the clip (the whole mask without one): `coverage` is the mask's
** count bytes for pixels left .. left + count - 1 of row y. */
template <class F>
inline void vnWalkA8Mask(const vnGMask &mask, const vnRegion *clip, F f) {
  const vnIntRect &b = mask.fBounds;
  vnIntRect r;
  if (!vnClipMaskBounds(b, &clip, &r)) return;
  for (int32_t y = r.fTop; y < r.fBottom; y++) {
    const uint8_t *row = mask.fImage + (ptrdiff_t)(y - b.fTop) * mask.fRowBytes;
    vnForEachClipSpan(clip, y, r.fLeft, r.fRight,
                      [&](int32_t l, int32_t rt) { f(y, l, row + (l - b.fLeft), rt - l); });
  }
}

#endif
