/*
** Region area moves: vnGBitmap::MoveArea and its copies.
*/
#include "vngareamove.h"

#include "vnrawdraw_seams.h"

namespace vngareamove {
namespace {

// Picks the copy order that reads each source pixel before it is overwritten. When dy < 0 the
// source rows lie below, so rows go top to bottom. When dy == 0 and dx < 0 the source lies to the
// right, so each span goes left to right. Every other move runs backward.
inline bool Forward(int32_t dx, int32_t dy) { return dy < 0 || (dy == 0 && dx < 0); }

/* One span (row y, [left, right)) copied from (left - dx, y - dy). */
void MoveSpan(const vnGBitmap *bm, int32_t y, int32_t left, int32_t right, int32_t dx, int32_t dy, bool forward) {
  int32_t n = right - left;
  if (n <= 0) return;
  if (bm->PixelSize() == 16) {
    uint16_t *d = bm->GetAddr16(left, y);
    const uint16_t *s = bm->GetAddr16(left - dx, y - dy);
    // A backward copy is handed end pointers, so it writes from the right edge down to left.
    if (forward)
      vnCopy16Forward(d, s, n);
    else
      vnCopy16Backward(d + n, s + n, n);
  } else {
    uint8_t *d = bm->GetAddr8(left, y);
    const uint8_t *s = bm->GetAddr8(left - dx, y - dy);
    if (forward)
      vnCopy8Forward(d, s, n);
    else
      vnCopy8Backward(d + n, s + n, n);
  }
}

template <class T>
void CopyForward(T *dst, const T *src, int32_t n) {
  // Copies eight elements per pass, then n & 7 singly; n = 19 makes two passes and three single
  // copies.
  for (int32_t i = n >> 3; i > 0; i--, dst += 8, src += 8) {
    dst[0] = src[0]; dst[1] = src[1]; dst[2] = src[2]; dst[3] = src[3];
    dst[4] = src[4]; dst[5] = src[5]; dst[6] = src[6]; dst[7] = src[7];
  }
  for (int32_t i = n & 7; i > 0; i--) *dst++ = *src++;
}

template <class T>
void CopyBackward(T *dst, const T *src, int32_t n) {
  // Both pointers step back eight before each block and copy from high index to low. When the
  // destination lies right of an overlapping source, each element is therefore read before it is
  // overwritten.
  for (int32_t i = n >> 3; i > 0; i--) {
    dst -= 8;
    src -= 8;
    dst[7] = src[7]; dst[6] = src[6]; dst[5] = src[5]; dst[4] = src[4];
    dst[3] = src[3]; dst[2] = src[2]; dst[1] = src[1]; dst[0] = src[0];
  }
  for (int32_t i = n & 7; i > 0; i--) *--dst = *--src;
}

}  // namespace
}  // namespace vngareamove

void vnCopy16Forward(uint16_t *dst, const uint16_t *src, int32_t n) { vngareamove::CopyForward(dst, src, n); }
void vnCopy16Backward(uint16_t *dstEnd, const uint16_t *srcEnd, int32_t n) {
  vngareamove::CopyBackward(dstEnd, srcEnd, n);
}
void vnCopy8Forward(uint8_t *dst, const uint8_t *src, int32_t n) { vngareamove::CopyForward(dst, src, n); }
void vnCopy8Backward(uint8_t *dstEnd, const uint8_t *srcEnd, int32_t n) {
  vngareamove::CopyBackward(dstEnd, srcEnd, n);
}

void vnMoveRect(const vnGBitmap *bitmap, const vnIntRect &dst, int32_t dx, int32_t dy) {
  bool forward = vngareamove::Forward(dx, dy);
  // Rows follow the same direction as the spans, so each row is copied before its source row is
  // overwritten.
  if (forward) {
    for (int32_t y = dst.fTop; y < dst.fBottom; y++)
      vngareamove::MoveSpan(bitmap, y, dst.fLeft, dst.fRight, dx, dy, true);
  } else {
    for (int32_t y = dst.fBottom - 1; y >= dst.fTop; y--)
      vngareamove::MoveSpan(bitmap, y, dst.fLeft, dst.fRight, dx, dy, false);
  }
}

void vnMoveRegion(const vnGBitmap *bitmap, const vnIntRect &, int32_t dx, int32_t dy, const vnRegion &region) {
  vnRegionSpanIter it(region);
  int32_t y, left, right;
  // Backward moves walk the region's spans in reverse, giving the same row order as vnMoveRect.
  if (vngareamove::Forward(dx, dy)) {
    it.Reset();
    while (it.Next(&y, &left, &right)) vngareamove::MoveSpan(bitmap, y, left, right, dx, dy, true);
  } else {
    it.ResetReverse();
    while (it.NextReverse(&y, &left, &right)) vngareamove::MoveSpan(bitmap, y, left, right, dx, dy, false);
  }
}

void vnGBitmap::MoveArea(const vnIntRect *rect, int32_t dx, int32_t dy, const vnRegion *clip,
                         vnRegion *uncovered) const {
  // uncovered is emptied first, so each early return leaves it empty.
  if (uncovered) uncovered->SetEmpty();
  if (dx == 0 && dy == 0) return;
  if (PixelSize() != 16 && PixelSize() != 8) vnThrowMessage("unsupported bitdepth");
  vnIntRect whole = {0, 0, fWidth, fHeight};
  vnRegion area(whole);
  if (clip) area.IntersectWith(*clip);
  if (area.IsEmpty()) return;
  /* M: destination pixels whose source lies inside the rectangle and A. */
  vnRegion moved;
  moved.IntersectRect(area, *rect);
  moved.Translate(dx, dy);
  moved.IntersectWith(area);
  if (!moved.IsEmpty()) {
    // A rectangular result takes the row loop; any other shape walks its spans.
    if (moved.IsRect())
      vnMoveRect(this, moved.Bounds(), dx, dy);
    else
      vnMoveRegion(this, moved.Bounds(), dx, dy, moved);
  }
  if (uncovered) {
    // Edges are summed in 64 bits before narrowing. The uncovered set is rect joined with its
    // shifted copy, minus moved, kept within area. With rect (0,0,10,10), dx = 3, dy = 0 and no
    // clip on a large bitmap, moved is (3,0,13,10) and uncovered is (0,0,3,10).
    vnIntRect shifted = {(int32_t)((int64_t)rect->fLeft + dx), (int32_t)((int64_t)rect->fTop + dy),
                         (int32_t)((int64_t)rect->fRight + dx), (int32_t)((int64_t)rect->fBottom + dy)};
    vnRegion u(shifted);
    u.UnionRect(u, *rect);
    u.Difference(u, moved);
    u.IntersectWith(area);
    uncovered->Swap(u);
  }
}

/* The raster device's scroll reaches the move through this seam. */
void vnGMoveArea(vnGBitmap *bitmap, const vnIntRect *rect, int32_t dx, int32_t dy, const vnRegion *clip,
                 vnRegion *uncovered) {
  // Throws when bitmap is null; otherwise defers entirely to MoveArea.
  vnThrowIfNilParam(bitmap);
  bitmap->MoveArea(rect, dx, dy, clip, uncovered);
}
