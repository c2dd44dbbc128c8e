/*
** Blitter base and the rectangle clip wrapper.
*/
#include "vngblitter.h"

#include <cstring>

#include "vngmask.h"
#include "vnmemory.h"
#include "vnregion.h"

void vnGBlitter::BlitRect(int32_t y, int32_t x, int32_t width, int32_t height) {
  vnASSERT(height > 0, "bad height");
  // One BlitH per row; height must be positive, and width is passed on as it is.
  for (int32_t i = 0; i < height; i++) BlitH(y + i, x, width);
}

vnGBitmap *vnGBlitter::JustSolidColor(uint32_t *) { return nullptr; }

void vnGRectClipBlitter::BlitH(int32_t y, int32_t x, int32_t width) {
  // Rows outside the clip are dropped, and the right edge is summed in 64 bits so that x + width
  // cannot overflow: clip 10..20 with x = 5, width = 10 gives BlitH at 10 with width 5.
  if (y < fClip.fTop || y >= fClip.fBottom) return;
  int64_t left = x > fClip.fLeft ? x : fClip.fLeft;
  int64_t right = (int64_t)x + width;
  if (right > fClip.fRight) right = fClip.fRight;
  if (right <= left) return;
  fTarget->BlitH(y, (int32_t)left, (int32_t)(right - left));
}

void vnGRectClipBlitter::BlitRect(int32_t y, int32_t x, int32_t width, int32_t height) {
  // The far edges are computed in 64 bits; nothing is drawn when the rectangle misses the clip.
  vnIntRect r = {x, y, (int32_t)((int64_t)x + width), (int32_t)((int64_t)y + height)};
  if (r.Intersect(fClip)) fTarget->BlitRect(r.fTop, r.fLeft, r.Width(), r.Height());
}

/* ---- Masks --------------------------------------------------------------------- */

vnGMask::~vnGMask() { vnMemory::Delete(fImage); }

uint32_t vnGMask::ComputeImageSize() const {
  // A negative height counts as empty; a three-plane mask stores three planes of the same size.
  uint32_t h = Height() > 0 ? (uint32_t)Height() : 0;
  uint32_t size = h * fRowBytes;
  return fFormat == kMaskFormat_ThreePlane ? size * 3 : size;
}

void vnGMask::AllocImage() {
  vnASSERT(fImage == nullptr, "allocating over existing image");
  uint32_t size = ComputeImageSize();
  // vnMemory::New takes a signed 32-bit size, so larger images are refused.
  vnThrowIfBadParam(size > (uint32_t)INT32_MAX);
  fImage = (uint8_t *)vnMemory::New((int32_t)size);
}

void vnGRowBlitter::BlitMask(const vnGMask *mask, const vnRegion *clip) {
  vnThrowIfNilParam(mask);
  if (mask->fFormat == kMaskFormat_Bit) {
    /* Widen to one byte per pixel, rows a multiple of 8 bytes long. */
    int32_t w = mask->Width(), h = mask->Height();
    if (w <= 0 || h <= 0) return;
    vnGMask wide;
    wide.fBounds = mask->fBounds;
    wide.fFormat = kMaskFormat_A8;
    // Rows are rounded up to whole groups of 8, so each source byte fills 8 output bytes, highest
    // bit first; e.g. a width of 10 gives 16 bytes from 2 source bytes.
    int32_t rowBytes = (w + 7) & ~7;
    vnThrowIfBadParam(rowBytes > 0xFFFF);
    wide.fRowBytes = (uint16_t)rowBytes;
    wide.AllocImage();
    const uint8_t *src = mask->fImage;
    uint8_t *dst = wide.fImage;
    for (int32_t y = 0; y < h; y++) {
      for (int32_t i = 0; i < rowBytes / 8; i++) {
        uint8_t bits = src[i];
        for (int b = 0; b < 8; b++) dst[i * 8 + b] = (bits & (0x80 >> b)) ? 0xFF : 0x00;
      }
      src += mask->fRowBytes;
      dst += rowBytes;
    }
    // The widened copy goes back through this method and is freed when wide goes out of scope.
    BlitMask(&wide, clip);
    return;
  }
  vnIntRect r = mask->fBounds;
  const vnRegion *region = clip;
  if (clip) {
    vnIntRect bounds;
    // A clip that is a plain rectangle is handled by its bounds alone; any other clip is asked for
    // spans row by row.
    if (clip->GetBounds(&bounds)) region = nullptr; /* a plain rectangle */
    if (!r.Intersect(bounds)) return;
  }
  if (r.IsEmpty()) return;
  // The start pointer skips to the first clipped row and column of the mask image.
  const uint8_t *row = mask->fImage + (size_t)(r.fTop - mask->fBounds.fTop) * mask->fRowBytes +
                       (r.fLeft - mask->fBounds.fLeft);
  for (int32_t y = r.fTop; y < r.fBottom; y++, row += mask->fRowBytes) {
    if (!region) {
      SetRowBuffer(row);
      BlitH(y, r.fLeft, r.Width());
      continue;
    }
    int32_t left = r.fLeft, right = r.fRight;
    // Each span found sets the row buffer at its offset within the mask row before BlitH, and the
    // search resumes past the span's right edge.
    while (region->ClipSpanForRow(y, &left, &right)) {
      SetRowBuffer(row + (left - r.fLeft));
      BlitH(y, left, right - left);
      if (right + 1 >= r.fRight) break;
      left = right + 1;
      right = r.fRight;
    }
  }
  // The row buffer is cleared so the blitter keeps no pointer into the mask image.
  SetRowBuffer(nullptr);
}

void vnGRowBlitter::BlitLCDMask(const vnGMask *mask, const vnRegion *clip, int32_t offset) {
  vnThrowIfNilParam(mask);
  vnASSERT(mask->fFormat == kMaskFormat_LCD, "need lcd mask");
  vnASSERT(offset >= 0 && offset <= 2, "bad lcd offset");
  // The LCD mask then goes through BlitMask like any other format.
  BlitMask(mask, clip);
}
