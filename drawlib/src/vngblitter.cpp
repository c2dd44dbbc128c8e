/*
** Blitter base and the rectangle clip wrapper.
*/
#include "vngblitter.h"

void vnGBlitter::BlitRect(int32_t y, int32_t x, int32_t width, int32_t height) {
  vnASSERT(height > 0, "bad height");
  for (int32_t i = 0; i < height; i++) BlitH(y + i, x, width);
}

vnGBitmap *vnGBlitter::JustSolidColor(uint32_t *) { return nullptr; }

void vnGRectClipBlitter::BlitH(int32_t y, int32_t x, int32_t width) {
  if (y < fClip.fTop || y >= fClip.fBottom) return;
  int64_t left = x > fClip.fLeft ? x : fClip.fLeft;
  int64_t right = (int64_t)x + width;
  if (right > fClip.fRight) right = fClip.fRight;
  if (right <= left) return;
  fTarget->BlitH(y, (int32_t)left, (int32_t)(right - left));
}

void vnGRectClipBlitter::BlitRect(int32_t y, int32_t x, int32_t width, int32_t height) {
  vnIntRect r = {x, y, (int32_t)((int64_t)x + width), (int32_t)((int64_t)y + height)};
  if (r.Intersect(fClip)) fTarget->BlitRect(r.fTop, r.fLeft, r.Width(), r.Height());
}
