/*
** Raster device: the target bitmap, the origin, the clip region and the
** drawing-to-pixel matrix kept up to date from the state stack, the
** drawing hooks that hand each call to a raw procedure, and the temporary
** notifier that protects the cursor for the length of one draw.
*/
#include "vngrasterdevice.h"

#include "vngattribute.h"
#include "vngcolortable.h"
#include "vnglayer.h"
#include "vnmemory.h"
#include "vnrawdraw_seams.h"

// Keeps a target bitmap, an integer origin, a layer offset, a clip region and a device matrix;
// fDraw points at these fields so raw procedures always see them. Clip, concat, origin, bitmap and
// device-clip changes only raise dirty flags, and UpdateDrawState rebuilds the clip and matrix
// before a draw uses them. Each hook builds an image-filter layer and a temporary cursor handler,
// refreshes the state, stores the attribute and calls a raw procedure. The cursor handler links
// itself into the bounder chain, so a draw that touches the shown cursor hides it until the draw
// ends.
vnGRasterDevice::vnGRasterDevice()
    : fOrigin{0, 0}, fDeviceBitmap(kConfig_None), fClipDirty(true), fOwnsPixels(0), fMatrixDirty(true),
      fDeviceClip(nullptr), fLayers(nullptr), fLayerOffset{0, 0}, fCursor(nullptr) {
  // The device starts with no pixels and a zero size, so the first clip that is built is empty.
  fDeviceBitmap.fImage = nullptr;
  fDeviceBitmap.fWidth = fDeviceBitmap.fHeight = fDeviceBitmap.fRowBytes = 0;
  fDeviceMatrix.Reset();
  // These pointers target this object's own fields, so later changes to the bitmap, matrix or clip
  // reach raw procedures without resetting fDraw.
  fDraw.fBitmap = &fDeviceBitmap;
  fDraw.fMatrix = &fDeviceMatrix;
  fDraw.fAttribute = nullptr;
  fDraw.fClip = &fClipRegion;
  fDraw.fBounder = nullptr;
}

vnGRasterDevice::vnGRasterDevice(int32_t width, int32_t height, uint8_t config, vnGColorTable *table)
    : vnGRasterDevice() {
  SetBitmapSize(width, height, config, table);
}

vnGRasterDevice::~vnGRasterDevice() {
  if (fCursor) vnGCursorUnRef(fCursor);
  vnSafeUnRef(fDraw.fBounder);
  DeleteLayers();
  // Pixels are freed only when the device still owns them, which GetBitmap with takeOwnership
  // turns off.
  FreeOwnedPixels();
}

void vnGRasterDevice::FreeOwnedPixels() {
  if (fOwnsPixels) {
    vnMemory::Delete(fDeviceBitmap.fImage);
    fDeviceBitmap.fImage = nullptr;
    fOwnsPixels = 0;
  }
}

/* ---- state ---- */

void vnGRasterDevice::ClipPath(const vnPath *path) {
  vnGDevice::ClipPath(path);
  fClipDirty = true;
}

void vnGRasterDevice::Concat(const vnMatrix *matrix) {
  vnGDevice::Concat(matrix);
  fMatrixDirty = true;
}

vnMatrix *vnGRasterDevice::GetMatrix(vnMatrix *dst) {
  vnGDevice::GetMatrix(dst);
  if (dst) {
    // Origin plus layer offset is the device coordinate of pixel (0, 0), so the matrix is moved
    // back by it in 16.16. For example, origin (10, 5) with no layer offset translates by (-10 <<
    // 16, -5 << 16).
    int32_t x = w32_add(fOrigin.fX, fLayerOffset.fX), y = w32_add(fOrigin.fY, fLayerOffset.fY);
    dst->Translate(w32_neg(w32_shl(x, 16)), w32_neg(w32_shl(y, 16)));
  }
  return dst;
}

/* The clip lives in target pixels: device coordinate (origin + layer
** offset) is pixel (0, 0) for the clip paths exactly as for the matrix,
** so a clip and a drawing at the same device coordinates agree.  Building
** it in target pixels directly also keeps the region's run values small
** whatever the origin. */
void vnGRasterDevice::UpdateDrawState() {
  // The clip starts as the whole target bitmap. It is cut by the device clip, which is held in
  // device coordinates and moved into target pixels, and then by the clip paths of every state.
  if (fClipDirty) {
    int32_t x = w32_add(fOrigin.fX, fLayerOffset.fX), y = w32_add(fOrigin.fY, fLayerOffset.fY);
    fClipRegion.SetRectLTRB(0, 0, fDraw.fBitmap->fWidth, fDraw.fBitmap->fHeight);
    if (fDeviceClip) {
      vnRegion moved;
      fDeviceClip->Translate(w32_neg(x), w32_neg(y), &moved);
      fClipRegion.IntersectWith(moved);
    }
    vnPath moved;
    // The walk goes from the current state back through fPrev, and each clip path of each state is
    // applied to the region in turn.
    for (vnGDeviceState *s = fState; s; s = s->fPrev)
      for (vnGDeviceClip *c = s->fClips; c; c = c->fNext) {
        const vnPath *p = &c->fPath;
        // Paths are copied with an offset only when the origin plus layer offset is nonzero;
        // otherwise the stored path is used as it is.
        if (x != 0 || y != 0) {
          moved.Offset(w32_neg(w32_shl(x, 16)), w32_neg(w32_shl(y, 16)), p);
          p = &moved;
        }
        fClipRegion.SetPath(*p, true);
      }
    fClipDirty = false;
  }
  if (fMatrixDirty) {
    // GetMatrix adds the origin and layer translation, which is why a change of origin also marks
    // the matrix dirty.
    GetMatrix(&fDeviceMatrix);
    fMatrixDirty = false;
  }
}

const vnRegion *vnGRasterDevice::GetClipRegion() {
  // Callers always receive a clip rebuilt from the current state, never a stale one.
  UpdateDrawState();
  return &fClipRegion;
}

/* ---- hooks ---- */

/* The frame of every hook: image-filter layer, cursor protection, state
** update, attribute; the raw procedure runs in between. */
#define VNG_HOOK(call)                           \
  vnGImageFilterLayer filterLayer(this, attribute); \
  vnGTmpCursorHandler cursorGuard(fCursor, &fDraw); \
  UpdateDrawState();                             \
  fDraw.fAttribute = attribute;                  \
  call

// Within the macro the cursor guard is destroyed before the filter layer, so the bounder chain is
// restored and the cursor shown again before the layer ends.
void vnGRasterDevice::OnDrawPaint(vnGAttribute *attribute) { VNG_HOOK(RawDrawPaint(&fDraw)); }

void vnGRasterDevice::OnDrawLine(const vnPoint *p0, const vnPoint *p1, vnGAttribute *attribute) {
  VNG_HOOK(RawDrawLine(&fDraw, p0, p1));
}

void vnGRasterDevice::OnDrawRect(const vnRect *rect, vnGAttribute *attribute) { VNG_HOOK(RawDrawRect(&fDraw, rect)); }

void vnGRasterDevice::OnDrawPath(const vnPath *path, vnGAttribute *attribute) { VNG_HOOK(RawDrawPath(&fDraw, path)); }

void vnGRasterDevice::OnDrawBitmap(const vnGBitmap *bitmap, vnFixed x, vnFixed y, vnGAttribute *attribute) {
  VNG_HOOK(RawDrawBitmap(&fDraw, bitmap, x, y));
}

void vnGRasterDevice::OnDrawText(int32_t byteLength, const void *text, vnFixed x, vnFixed y,
                                 vnGAttribute *attribute) {
  VNG_HOOK(RawDrawText(&fDraw, byteLength, text, x, y));
}

void vnGRasterDevice::OnDrawPosText(int32_t byteLength, const void *text, const vnPoint positions[],
                                    const vnPoint *rotations, vnGAttribute *attribute) {
  VNG_HOOK(RawDrawPosText(&fDraw, byteLength, text, positions, rotations));
}

#undef VNG_HOOK

/* ---- bitmap, notifier, origin ---- */

void vnGRasterDevice::SetBounder(VNScanHandler *handler) { vnRefCnt_SafeAssign(fDraw.fBounder, handler); }

void vnGRasterDevice::SetOrigin(int32_t x, int32_t y) {
  // Setting the same origin again leaves both flags alone, so nothing is rebuilt.
  if (x != fOrigin.fX || y != fOrigin.fY) {
    fMatrixDirty = true;
    /* The clip follows the origin as the matrix does. */
    fClipDirty = true;
    fOrigin.fX = x;
    fOrigin.fY = y;
  }
}

void vnGRasterDevice::GetOrigin(int32_t *x, int32_t *y) const {
  if (x) *x = fOrigin.fX;
  if (y) *y = fOrigin.fY;
}

void vnGRasterDevice::SetBitmap(const vnGBitmap *bitmap) {
  // Pixels owned by the device are freed even when the new bitmap has the same size.
  FreeOwnedPixels();
  if (!bitmap) {
    /* No pixels: no bounds either, so the clip is empty and every draw
    ** does nothing rather than write through a nil image. */
    fDeviceBitmap.fImage = nullptr;
    fDeviceBitmap.fWidth = fDeviceBitmap.fHeight = fDeviceBitmap.fRowBytes = 0;
    fClipDirty = true;
    return;
  }
  // Only a size change dirties the clip, because the matrix does not depend on the bitmap.
  if (bitmap->fWidth != fDeviceBitmap.fWidth || bitmap->fHeight != fDeviceBitmap.fHeight) fClipDirty = true;
  fDeviceBitmap = *bitmap;
  // A bitmap without an image gets ImageSize bytes allocated here, and the device then owns them.
  // A negative size or one above INT32_MAX - 64 throws before any allocation.
  if (!fDeviceBitmap.fImage) {
    int64_t size = fDeviceBitmap.ImageSize();
    vnThrowIfBadParam(size < 0 || size > INT32_MAX - 64);
    fDeviceBitmap.fImage = (uint8_t *)vnMemory::New((int32_t)size);
    fOwnsPixels = 1;
  }
}

vnGBitmap *vnGRasterDevice::GetBitmap(vnGBitmap *dst, bool takeOwnership) {
  if (dst) *dst = fDeviceBitmap;
  // After this call the caller is responsible for the pixels, and neither SetBitmap nor the
  // destructor frees them.
  if (takeOwnership) fOwnsPixels = 0;
  return dst;
}

void vnGRasterDevice::SetCursor(vnGCursorHandler *cursor) {
  // The new cursor is referenced before the old one is released, so setting the same cursor again
  // never drops its last reference.
  if (cursor) vnGCursorRef(cursor);
  if (fCursor) vnGCursorUnRef(fCursor);
  fCursor = cursor;
}

void vnGRasterDevice::SetDeviceClip(vnRegion *region) {
  // Nil replacing nil is not a change. No reference is taken on the region, so it must outlive its
  // use here.
  if (fDeviceClip || region) {
    fDeviceClip = region;
    fClipDirty = true;
  }
}

void vnGRasterDevice::RowBytesBitmap(int32_t width, int32_t height, uint8_t config, vnGBitmap *out) {
  vnThrowIfBadParam(width < 0 || height < 0);
  out->SetConfig(config);
  out->fWidth = width;
  out->fHeight = height;
  // Rows are padded to whole 32-bit words. A 1-bit bitmap 33 pixels wide gives 64 bits, 2 words
  // and 8 row bytes; a 16-bit bitmap 3 pixels wide gives 79 >> 5 = 2 words and also 8 row bytes.
  int64_t bits = (int64_t)out->PixelSize() * width + 31;
  vnThrowIfBadParam((bits >> 5) * 4 > INT32_MAX);
  out->fRowBytes = (int32_t)((bits >> 5) * 4);
  out->fImage = nullptr;
}

void vnGRasterDevice::SetBounds(const vnIntRect *rect, uint8_t config) {
  vnASSERT(rect != nullptr, "nil bounds");
  vnGBitmap bm;
  RowBytesBitmap(w32_sub(rect->fRight, rect->fLeft), w32_sub(rect->fBottom, rect->fTop), config, &bm);
  if (config == kConfig_Index8) {
    vnGColorTable *table = new vnGColorTable;
    table->SetDefault();
    bm.SetColorTable(table);
    table->UnRef();
  }
  // The rectangle's top-left corner becomes the origin, so device coordinate rect.fLeft lands on
  // pixel 0.
  SetOrigin(rect->fLeft, rect->fTop);
  SetBitmap(&bm);
}

void vnGRasterDevice::SetBitmapSize(int32_t width, int32_t height, uint8_t config, vnGColorTable *table) {
  vnGBitmap bm;
  RowBytesBitmap(width, height, config, &bm);
  if (config == kConfig_Index8 && table) bm.SetColorTable(table);
  SetBitmap(&bm);
}

uint8_t vnGRasterDevice::GetBounds(vnIntRect *dst) const {
  // Bounds are reported in device coordinates: the origin plus the bitmap size.
  if (dst)
    dst->Set(fOrigin.fX, fOrigin.fY, w32_add(fOrigin.fX, fDeviceBitmap.fWidth),
             w32_add(fOrigin.fY, fDeviceBitmap.fHeight));
  return fDeviceBitmap.Config();
}

/* ---- erasing ---- */

void vnGRasterDevice::EraseColor(const vnGColor *color) {
  // Unlike the hooks, erasing does not call UpdateDrawState, so it uses fDraw as last built.
  vnGTmpCursorHandler cursorGuard(fCursor, &fDraw);
  RawErase(&fDraw, color);
}

void vnGRasterDevice::EraseTransparent() {
  vnGColor c;
  c.Set(0, 0, 0, 0);
  EraseColor(&c);
}

// Full alpha 0xFFFF makes the erase color opaque.
void vnGRasterDevice::EraseRGB(uint16_t r, uint16_t g, uint16_t b) { EraseARGB(0xFFFF, r, g, b); }

void vnGRasterDevice::EraseARGB(uint16_t a, uint16_t r, uint16_t g, uint16_t b) {
  vnGColor c;
  c.Set(a, r, g, b);
  EraseColor(&c);
}

/* ---- drawing beside the hooks ---- */

void vnGRasterDevice::DrawSprite(const vnGBitmap *bitmap, int32_t x, int32_t y, vnGAttribute *attribute) {
  vnThrowIfNilParam(bitmap);
  vnThrowIfNilParam(attribute);
  vnGTmpCursorHandler cursorGuard(fCursor, &fDraw);
  UpdateDrawState();
  vnGLayerSource layerSource;
  // The layer source may substitute another bitmap for the sprite; nil means there is nothing to
  // draw.
  bitmap = layerSource.For(fDraw.fBitmap, bitmap);
  if (bitmap == nullptr) return;
  vnGColor color = attribute->GetColor();
  // The sprite position is turned from device coordinates into target pixels. For example, x = 50
  // with origin 10 and layer offset 5 lands at pixel 35.
  BlitSprite(fDraw.fBitmap, bitmap, w32_sub(w32_sub(x, fOrigin.fX), fLayerOffset.fX),
             w32_sub(w32_sub(y, fOrigin.fY), fLayerOffset.fY), &color, attribute->GetXferMode(), fDraw.fClip,
             nullptr);
}

void vnGRasterDevice::DrawFastText(int32_t byteLength, const void *text, vnFixed x, vnFixed y,
                                   vnGAttribute *attribute) {
  vnGTmpCursorHandler cursorGuard(fCursor, &fDraw);
  UpdateDrawState();
  fDraw.fAttribute = attribute;
  vnPoint pen;
  pen.Set(x, y);
  ::DrawFastText(&fDraw, byteLength, (const uint8_t *)text, &pen, nullptr);
}

void vnGRasterDevice::ScrollRect(const vnIntRect *rect, int32_t dx, int32_t dy, vnRegion *uncovered) {
  vnThrowIfNilParam(rect);
  vnGTmpCursorHandler cursorGuard(fCursor, &fDraw);
  UpdateDrawState();
  // With a bounder installed, the rectangle is grown by the scroll distance so it covers both the
  // source and the destination. For example, a rectangle from 0 to 100 with dx = -20 gets left
  // -20.
  if (fDraw.fBounder) {
    vnIntRect touched = *rect;
    if (dx > 0)
      touched.fRight = w32_add(touched.fRight, dx);
    else
      touched.fLeft = w32_add(touched.fLeft, dx);
    if (dy > 0)
      touched.fBottom = w32_add(touched.fBottom, dy);
    else
      touched.fTop = w32_add(touched.fTop, dy);
    if (fDraw.fClip) {
      vnIntRect cb;
      fDraw.fClip->GetBounds(&cb);
      // An empty clip, or one that does not meet the grown rectangle, returns before any move, so
      // uncovered is left untouched.
      if (fDraw.fClip->IsEmpty() || !touched.Intersect(cb)) return;
    }
    // A bounder that returns true cancels the move.
    if (fDraw.fBounder->HandleRect(&touched, fDraw.fClip)) return;
  }
  vnGMoveArea(fDraw.fBitmap, rect, dx, dy, fDraw.fClip, uncovered);
}

/* ---- the temporary cursor notifier ---- */

vnGTmpCursorHandler::vnGTmpCursorHandler(vnGCursorHandler *cursor, vnRawDraw *draw)
    : fCursor(cursor), fNextHandler(nullptr), fDraw(draw), fHidCursor(0), fLinked(0) {
  // The handler links itself only when a cursor is shown; otherwise the destructor does nothing.
  if (!cursor || !vnGCursorIsShown(cursor)) return;
  fNextHandler = draw->fBounder;
  draw->fBounder = this;
  fLinked = 1;
}

vnGTmpCursorHandler::~vnGTmpCursorHandler() {
  if (!fLinked) return;
  try {
    // The cursor is shown again only if this draw hid it. A failure is reported rather than
    // thrown, and the bounder chain is restored in every case.
    if (fHidCursor) vnGCursorDrawShow(fCursor);
  } catch (...) {
    vnDebugMessage("cursor not shown again", 0);
  }
  fDraw->fBounder = fNextHandler;
}

bool vnGTmpCursorHandler::HandleRect(const vnIntRect *bounds, const vnRegion *clip) {
  // The cursor is hidden at most once per draw. The test uses the rectangle cut down to the clip
  // bounds; once the cursor is hidden, later calls only forward.
  if (!fHidCursor) {
    vnIntRect r = *bounds;
    bool test = true;
    if (clip) {
      vnIntRect cb;
      clip->GetBounds(&cb);
      test = !clip->IsEmpty() && r.Intersect(cb);
    }
    vnIntRect cursorBounds;
    vnGCursorGetBounds(fCursor, &cursorBounds);
    if (test && vnIntRect::Intersects(r, cursorBounds)) {
      vnGCursorDrawHide(fCursor);
      fHidCursor = 1;
    }
  }
  // The rest of the chain decides whether the draw is cancelled; with no next handler the answer
  // is false.
  return fNextHandler ? fNextHandler->HandleRect(bounds, clip) : false;
}
