/*
** The overlay sprite: save-under, show nesting, moves, and the cursor
** services the raster device's temporary notifier calls.
*/
#include "vngoverlaysprite.h"

#include "vngspriteblitter.h"
#include "vnmemory.h"
#include "vnregion.h"

namespace vngoverlaysprite {
namespace {

vnGColor Opaque() {
  vnGColor c;
  c.Set(0xFFFF, 0, 0, 0);
  return c;
}

void EmptyBitmap(vnGBitmap *b) {
  b->fImage = nullptr;
  b->fWidth = b->fHeight = b->fRowBytes = 0;
}

}  // namespace
}  // namespace vngoverlaysprite

// The show count starts at 0, so the cursor is hidden, and nothing can draw until SetImage
// provides an image, a save-under buffer and blitters.
vnGCursorHandler::vnGCursorHandler(const vnGBitmap *device)
    : fPosition{0, 0},
      fHotSpot{0, 0},
      fCursorImage(kConfig_None),
      fSaveUnder(kConfig_None),
      fDeviceBitmap(*device),
      fImageColor(vngoverlaysprite::Opaque()),
      fShowCount(0),
      fRestoreBlitter(nullptr),
      fSaveBlitter(nullptr),
      fDrawBlitter(nullptr) {
  vngoverlaysprite::EmptyBitmap(&fCursorImage);
  vngoverlaysprite::EmptyBitmap(&fSaveUnder);
}

vnGCursorHandler::~vnGCursorHandler() {
  try {
    ReleaseBlitters();
  } catch (...) {
  }
  // Only the save-under pixels are freed here.
  vnMemory::Delete(fSaveUnder.fImage);
  fSaveUnder.fImage = nullptr;
}

void vnGCursorHandler::ReleaseBlitters() {
  vnSafeUnRef(fRestoreBlitter);
  vnSafeUnRef(fSaveBlitter);
  vnSafeUnRef(fDrawBlitter);
  fRestoreBlitter = fSaveBlitter = fDrawBlitter = nullptr;
}

int32_t vnGCursorHandler::RowBytesFor(const vnGBitmap *bitmap) {
  int32_t size = bitmap->PixelSize();
  vnThrowIfTrue(size != 8 && size != 16 && size != 32);
  // Bytes per row are width times bytes per pixel, e.g. width 32 at 16 bits gives 64. Only 8, 16
  // and 32 bits are accepted, and a row above INT32_MAX throws.
  int64_t rb = (int64_t)bitmap->fWidth * (size / 8);
  vnThrowIfBadParam(rb > INT32_MAX);
  return (int32_t)rb;
}

void vnGCursorHandler::RebuildBlitters() {
  ReleaseBlitters();
  vnGColor opaque = vngoverlaysprite::Opaque();
  // Three fixed routes: restore copies save-under to the device, save copies the device to
  // save-under, and draw puts the cursor image on the device with fImageColor.
  fRestoreBlitter = ChooseSpriteBlitter(&fDeviceBitmap, &fSaveUnder, 0, 0, &opaque, nullptr);
  fSaveBlitter = ChooseSpriteBlitter(&fSaveUnder, &fDeviceBitmap, 0, 0, &opaque, nullptr);
  fDrawBlitter = ChooseSpriteBlitter(&fDeviceBitmap, &fCursorImage, 0, 0, &fImageColor, nullptr);
}

void vnGCursorHandler::SetImage(const vnGBitmap *image, int32_t hotX, int32_t hotY) {
  if (image == nullptr) {
    // A nil image only moves the hot spot, with no hide or redraw.
    fHotSpot = {hotX, hotY};
    return;
  }
  // The cursor is hidden with the old image and buffer before they are replaced, so the old pixels
  // go back first.
  DrawHide();
  fCursorImage = *image;
  /* The blitters go with the pixels they point at. */
  ReleaseBlitters();
  vnMemory::Delete(fSaveUnder.fImage);
  fSaveUnder.fImage = nullptr;
  fSaveUnder.fWidth = fSaveUnder.fHeight = fSaveUnder.fRowBytes = 0;
  // The save-under takes the device's format and colour table at the image's size, so pixels copy
  // between it and the device.
  fSaveUnder.SetConfig(fDeviceBitmap.Config());
  fSaveUnder.SetColorTable(fDeviceBitmap.GetColorTable());
  fSaveUnder.fWidth = image->fWidth;
  fSaveUnder.fHeight = image->fHeight;
  int32_t rowBytes = RowBytesFor(&fSaveUnder);
  int64_t size = (int64_t)fSaveUnder.fHeight * rowBytes;
  vnThrowIfBadParam(size > INT32_MAX || size < 0);
  fSaveUnder.fImage = (uint8_t *)vnMemory::New((int32_t)size);
  fSaveUnder.fRowBytes = rowBytes;
  RebuildBlitters();
  fHotSpot = {hotX, hotY};
  DrawShow();
}

void vnGCursorHandler::MoveTo(int32_t x, int32_t y) {
  // Coordinates are clamped into 0..size-1, or to 0 for an empty device; e.g. width 640 turns x =
  // 700 into 639 and -5 into 0.
  auto clamp = [](int32_t v, int32_t size) { return v < 0 ? 0 : (v >= size ? (size > 0 ? size - 1 : 0) : v); };
  vnGIntPoint p = {clamp(x, fDeviceBitmap.fWidth), clamp(y, fDeviceBitmap.fHeight)};
  // An unchanged position causes no hide and redraw.
  if (p.fX == fPosition.fX && p.fY == fPosition.fY) return;
  DrawHide();
  fPosition = p;
  DrawShow();
}

void vnGCursorHandler::Show() {
  // Only the step from 0 to 1 draws; nested Show calls only count.
  if (++fShowCount == 1) DrawShow();
}

void vnGCursorHandler::Hide() {
  // Only the call that leaves a count of 1 hides the cursor.
  if (fShowCount == 1) DrawHide();
  fShowCount--;
}

void vnGCursorHandler::GetBounds(vnIntRect *b) const {
  // The top-left is the position minus the hot spot, using wrapping 32-bit arithmetic.
  int32_t left = w32_sub(fPosition.fX, fHotSpot.fX), top = w32_sub(fPosition.fY, fHotSpot.fY);
  b->Set(left, top, w32_add(left, fCursorImage.fWidth), w32_add(top, fCursorImage.fHeight));
}

bool vnGCursorHandler::CanDraw() const {
  return fShowCount > 0 && fCursorImage.fImage != nullptr && fSaveUnder.fImage != nullptr &&
         fRestoreBlitter != nullptr && fSaveBlitter != nullptr && fDrawBlitter != nullptr;
}

void vnGCursorHandler::DrawShow() {
  if (!CanDraw()) return;
  vnIntRect b;
  GetBounds(&b);
  vnRegion clip;
  clip.SetRectLTRB(0, 0, fDeviceBitmap.fWidth, fDeviceBitmap.fHeight);
  vnGColor opaque = vngoverlaysprite::Opaque();
  // The pixels under the cursor are saved before it is drawn, so the save never captures the
  // cursor itself. The offset -left, -top maps the bounds onto the buffer's origin.
  BlitSprite(&fSaveUnder, &fDeviceBitmap, w32_neg(b.fLeft), w32_neg(b.fTop), &opaque, nullptr, nullptr, fSaveBlitter);
  // The cursor image is clipped to the device, so a cursor near an edge stays inside it.
  BlitSprite(&fDeviceBitmap, &fCursorImage, b.fLeft, b.fTop, &fImageColor, nullptr, &clip, fDrawBlitter);
}

void vnGCursorHandler::DrawHide() {
  if (!CanDraw()) return;
  vnIntRect b;
  GetBounds(&b);
  vnRegion clip;
  clip.SetRectLTRB(0, 0, fDeviceBitmap.fWidth, fDeviceBitmap.fHeight);
  vnGColor opaque = vngoverlaysprite::Opaque();
  // The saved pixels are restored over the cursor bounds, clipped to the device.
  BlitSprite(&fDeviceBitmap, &fSaveUnder, b.fLeft, b.fTop, &opaque, nullptr, &clip, fRestoreBlitter);
}

/* ---- the services of the raster device's cursor guard ---- */

bool vnGCursorIsShown(const vnGCursorHandler *cursor) { return cursor && cursor->IsShown(); }
// This service and the ones below call through the cursor without a nil test, unlike the shown
// test above.
void vnGCursorGetBounds(const vnGCursorHandler *cursor, vnIntRect *bounds) { cursor->GetBounds(bounds); }
void vnGCursorDrawHide(vnGCursorHandler *cursor) { cursor->DrawHide(); }
void vnGCursorDrawShow(vnGCursorHandler *cursor) { cursor->DrawShow(); }
void vnGCursorRef(vnGCursorHandler *cursor) { cursor->Ref(); }
void vnGCursorUnRef(vnGCursorHandler *cursor) { cursor->UnRef(); }
