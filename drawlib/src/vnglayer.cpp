/*
** Raster layers, image-filter layers and the sprite blitters that
** composite 32-bit layers where the sprite family has none.
*/
#include "vnglayer.h"

#include <cstring>

#include "vngattribute.h"
#include "vngcolortable.h"
#include "vnglayerblitters.h"
#include "vngxfermode.h"
#include "vnmemory.h"
#include "vnrawdraw_seams.h"

namespace vnglayer {
namespace {

/* The source pixel as premultiplied colour weighed by the paint scale. */
inline uint32_t Source(uint32_t p, uint8_t config, int32_t scale) {
  // Sources without per-pixel alpha are treated as opaque by forcing the top byte to 0xFF.
  if (config != kConfig_32Alpha) p |= 0xFF000000u;
  // A scale of 256 or more leaves the pixel untouched, so opaque paint costs no multiply.
  return scale >= 256 ? p : vnScale32(p, (uint32_t)scale);
}

/* Frees a filtered bitmap's pixels however the composite ends. */
struct PixelsHolder {
  uint8_t *p = nullptr;
  // The holder frees whatever filtered pixels were attached to it on every way out of Restore,
  // including when an exception is thrown.
  ~PixelsHolder() { vnMemory::Delete(p); }
};

/* Tells the draw's notifiers of the area a composite at `at` covers
** inside the clip; true when one of them cancels the drawing (or there is
** nothing inside the clip). */
bool Cancelled(vnRawDraw *draw, vnGIntPoint at, const vnGBitmap *src) {
  // With no bounder, the composite is never cancelled here.
  if (draw->fBounder == nullptr) return false;
  // The touched area is the source's size placed at `at`. For example, at (10, 20) with a 30 x 40
  // source, the rect is {10, 20, 40, 60}.
  vnIntRect touched = {at.fX, at.fY, w32_add(at.fX, src->fWidth), w32_add(at.fY, src->fHeight)};
  if (draw->fClip) {
    vnIntRect cb;
    draw->fClip->GetBounds(&cb);
    // An empty clip, or a composite entirely outside the clip bounds, counts as cancelled, so
    // nothing is drawn and the bounder is not called.
    if (draw->fClip->IsEmpty() || !touched.Intersect(cb)) return true;
  }
  // The bounder receives the touched rect already cut to the clip bounds, and its answer decides
  // cancellation.
  return draw->fBounder->HandleRect(&touched, draw->fClip);
}

}  // namespace
}  // namespace vnglayer

vnGRasterLayer::~vnGRasterLayer() {
  // The layer owns its pixels. The attribute's reference, taken in SaveLayer, is dropped without
  // letting an exception escape the destructor.
  vnMemory::Delete(fBitmap.fImage);
  fBitmap.fImage = nullptr;
  try {
    vnSafeUnRef(fAttribute);
  } catch (...) {
  }
}

/* ---- sources of other depths --------------------------------------------- */

vnGLayerSource::~vnGLayerSource() {
  vnMemory::Delete(fBitmap.fImage);
  fBitmap.fImage = nullptr;
}

const vnGBitmap *vnGLayerSource::For(const vnGBitmap *target, const vnGBitmap *src) {
  // Conversion only happens for 32-bit premultiplied targets with 16-bit or index sources.
  // Everything else gets the source back unchanged.
  if (target->Config() != kConfig_32Alpha) return src;
  if (src->Config() != kConfig_16 && src->Config() != kConfig_Index8) return src;
  // A tableless index source has no colours, so it yields nullptr instead of a bitmap.
  if (src->Config() == kConfig_Index8 && src->GetColorTable() == nullptr) return nullptr;
  int64_t w = src->fWidth, h = src->fHeight;
  // The sizes are checked in 64 bits before being narrowed. For example, 30000 x 30000 x 4 bytes
  // is about 3.6e9, which exceeds INT32_MAX and throws.
  vnThrowIfBadParam(w < 0 || h < 0 || w * 4 > INT32_MAX || w * h * 4 > INT32_MAX);
  fBitmap.fWidth = (int32_t)w;
  fBitmap.fHeight = (int32_t)h;
  fBitmap.fRowBytes = (int32_t)(w * 4);
  fBitmap.fImage = (uint8_t *)vnMemory::New((int32_t)(w * h * 4));
  const vnGColorTable *table = src->GetColorTable();
  // With no transparent index, clear is -1, which no index byte can match.
  int32_t clear = (src->GetFlags() & kBitmapFlag_TransparentIndex) ? src->GetTransparentIndex() : -1;
  for (int32_t y = 0; y < src->fHeight; y++) {
    uint32_t *d = fBitmap.GetAddr32(0, y);
    for (int32_t x = 0; x < src->fWidth; x++) {
      if (src->Config() == kConfig_Index8) {
        int32_t i = *src->GetAddr8(x, y);
        /* Opaque, as drawn directly: an index source's shader worker is
        ** opaque whatever the entries' alpha, so the device copies the
        ** entry's stored colour and only the transparent index shows
        ** what lies below. */
        d[x] = i == clear ? 0 : (table->IndexToColor((uint32_t)i)->fValue | 0xFF000000u);
      } else {
        uint32_t p = *src->GetAddr16(x, y);
        // The 16-bit pixel has a six-bit top field and two five-bit fields.
        uint32_t r = (p >> 10) & 63, g = (p >> 5) & 31, b = p & 31;
        // Each field is widened to eight bits by repeating its high bits in the low bits. For
        // example, 63 gives 252 | 3 = 255, 31 gives 248 | 7 = 255, and 0 stays 0.
        d[x] = 0xFF000000u | (r << 2 | r >> 4) << 16 | (g << 3 | g >> 2) << 8 | (b << 3 | b >> 2);
      }
    }
  }
  // The returned bitmap lives in this object and stays valid only as long as the object does.
  return &fBitmap;
}

/* ---- composite blitters --------------------------------------------------- */

void SpriteBlit_S32_D32::BlitH(int32_t y, int32_t x, int32_t width) {
  CheckRun(y, x, width, 1);
  const uint32_t *s = fSource.GetAddr32(x - fOffsetX, y - fOffsetY);
  uint32_t *d = fDevice.GetAddr32(x, y);
  // Each pixel is weighted by the paint scale and composited source-over onto the 32-bit device.
  for (int32_t i = 0; i < width; i++) d[i] = vnSrcOver32(vnglayer::Source(s[i], fSource.Config(), fAlphaScale), d[i]);
}

void SpriteBlit_S32_DA8::BlitH(int32_t y, int32_t x, int32_t width) {
  CheckRun(y, x, width, 1);
  const uint32_t *s = fSource.GetAddr32(x - fOffsetX, y - fOffsetY);
  uint8_t *d = fDevice.GetAddr8(x, y);
  for (int32_t i = 0; i < width; i++) {
    uint32_t a = vnglayer::Source(s[i], fSource.Config(), fAlphaScale) >> 24;
    // Only coverage is accumulated: new = a + d x (256 - a) / 256. For example, a = 128 and d =
    // 200 give 128 + 100 = 228.
    d[i] = (uint8_t)(a + ((d[i] * (256 - a)) >> 8));
  }
}

vnGSpriteBlitter *ChooseLayerSpriteBlitter(const vnGBitmap *device, const vnGBitmap *source, int32_t x, int32_t y,
                                           const vnGColor *color, vnGXferMode *xfer) {
  // nullptr is returned for sources that are not 32-bit and for paint with zero alpha. It is also
  // returned, on the last line, for 32-bit devices with a transfer mode or devices of other
  // depths.
  if (source->PixelSize() != 32 || (color->fA >> 8) == 0) return nullptr;
  // The alpha's top byte is mapped to a scale of 1..256. For example, 127 becomes 128.
  int32_t scale = (color->fA >> 8) + 1;
  if (device->Config() == kConfig_Alpha8) return new SpriteBlit_S32_DA8(device, source, x, y, scale);
  if (device->PixelSize() == 32 && xfer == nullptr) return new SpriteBlit_S32_D32(device, source, x, y, scale);
  return nullptr;
}

int32_t vnGCountLayers(const vnGRasterDevice *device) {
  int32_t n = 0;
  for (const vnGRasterLayer *l = device->fLayers; l; l = l->fNext) n++;
  return n;
}

/* ---- SaveLayer and Restore ----------------------------------------------- */

void vnGRasterDevice::SaveLayer(const vnRect *bounds, vnGAttribute *attribute) {
  // The draw state is brought up to date first, so the clip region read below is current.
  UpdateDrawState();
  // An empty clip gives a zero-sized layer. Its bitmap then has no pixels, so memset is skipped.
  vnIntRect clip = fClipRegion.IsEmpty() ? vnIntRect{0, 0, 0, 0} : fClipRegion.Bounds();
  vnIntRect r = clip;
  if (bounds) {
    vnMatrix m;
    GetMatrix(&m);
    vnRect mapped;
    m.MapRect(bounds, &mapped);
    // The bounds are mapped through the current matrix and rounded outward, so partly covered
    // device pixels are included.
    mapped.RoundOut(&r);
    /* Bounds wholly outside the clip keep their mapped size (compositing
    ** is still limited by the clip); the size limit below applies. */
    vnIntRect cut = r;
    if (cut.Intersect(clip)) r = cut;
  }
  int64_t w = (int64_t)r.fRight - r.fLeft, h = (int64_t)r.fBottom - r.fTop;
  // Inverted rects are clamped to zero size rather than rejected.
  if (w < 0) w = 0;
  if (h < 0) h = 0;
  vnThrowIfBadParam(w * 4 > INT32_MAX || h * w * 4 > INT32_MAX);

  vnGRasterLayer *layer = new vnGRasterLayer;
  // If allocation throws, the partly built layer is deleted before the exception goes on. The
  // attribute has not been referenced yet at that point.
  try {
    layer->fBitmap.fWidth = (int32_t)w;
    layer->fBitmap.fHeight = (int32_t)h;
    layer->fBitmap.fRowBytes = (int32_t)(w * 4);
    layer->fBitmap.fImage = (uint8_t *)vnMemory::New((int32_t)(h * w * 4));
    if (h > 0 && w > 0) std::memset(layer->fBitmap.fImage, 0, (size_t)(h * w * 4));
  } catch (...) {
    delete layer;
    throw;
  }
  layer->fNext = fLayers;
  // The state is recorded before the Save below. After the matching vnGDevice::Restore, fState
  // equals this value again, and that is how Restore recognises that this layer must be
  // composited.
  layer->fSavedState = fState;
  layer->fAttribute = attribute;
  vnSafeRef(attribute);
  layer->fOffset = {r.fLeft, r.fTop};
  fLayers = layer;
  // fLayerOffset is the sum of the origins of all open layers. Restore subtracts this layer's
  // origin again.
  fLayerOffset.fX = w32_add(fLayerOffset.fX, r.fLeft);
  fLayerOffset.fY = w32_add(fLayerOffset.fY, r.fTop);
  // All drawing from here on goes into the layer's bitmap until the matching Restore.
  fDraw.fBitmap = &layer->fBitmap;
  fMatrixDirty = fClipDirty = true;
  vnGDevice::Save();
}

void vnGRasterDevice::Restore() {
  vnGDevice::Restore();
  fMatrixDirty = fClipDirty = true;
  vnGRasterLayer *layer = fLayers;
  // A Restore that does not undo a SaveLayer's save only pops the device state.
  if (layer == nullptr || layer->fSavedState != fState) return;

  /* Unlink first: the layer goes whatever the composite does. */
  fLayers = layer->fNext;
  // The composite target is the next layer down, or the device bitmap when this was the last
  // layer. The target has to be set before BlitSprite runs.
  fDraw.fBitmap = fLayers ? &fLayers->fBitmap : &fDeviceBitmap;
  fLayerOffset.fX = w32_sub(fLayerOffset.fX, layer->fOffset.fX);
  fLayerOffset.fY = w32_sub(fLayerOffset.fY, layer->fOffset.fY);
  fMatrixDirty = fClipDirty = true;

  vnGAttribute *scratch = nullptr;
  vnGSpriteBlitter *blitter = nullptr;
  vnglayer::PixelsHolder filtered;
  try {
    vnGAttribute *paint = layer->fAttribute;
    // A layer saved without an attribute is composited with a default attribute created just for
    // this call and released afterwards.
    if (paint == nullptr) paint = scratch = new vnGAttribute;
    const vnGBitmap *src = &layer->fBitmap;
    vnGBitmap filteredBitmap(kConfig_32Alpha);
    if (vnGImageFilter *filter = paint->GetImageFilter()) {
      // If the filter fails or declines, the unfiltered layer bitmap is composited instead.
      if (ApplyImageFilter(filter, &layer->fBitmap, &filteredBitmap)) {
        filtered.p = filteredBitmap.fImage;
        src = &filteredBitmap;
      }
    }
    vnGColor color = paint->GetColor();
    /* Compositing is a drawing operation like any other: the cursor is
    ** hidden where it lands and the notifiers hear of the area first. */
    vnGTmpCursorHandler cursorGuard(fCursor, &fDraw);
    const vnRegion *clip = GetClipRegion();
    if (!vnglayer::Cancelled(&fDraw, layer->fOffset, src)) {
      // The blitter may be nullptr here, for example when the target device has a transfer mode.
      // BlitSprite receives it either way. It is released on both paths.
      blitter = ChooseLayerSpriteBlitter(fDraw.fBitmap, src, 0, 0, &color, paint->GetXferMode());
      BlitSprite(fDraw.fBitmap, src, layer->fOffset.fX, layer->fOffset.fY, &color, paint->GetXferMode(), clip, blitter);
    }
  } catch (...) {
    vnSafeUnRef(blitter);
    vnSafeUnRef(scratch);
    delete layer;
    throw;
  }
  vnSafeUnRef(blitter);
  vnSafeUnRef(scratch);
  // The layer is deleted whether or not the composite ran or threw.
  delete layer;
}

bool vnGRasterDevice::ApplyImageFilter(vnGImageFilter *filter, const vnGBitmap *src, vnGBitmap *dst) {
  vnIntRect from = {0, 0, src->fWidth, src->fHeight}, result = {0, 0, 0, 0};
  // The filter decides the output rect from the input rect. Only the size of that rect is used;
  // the result is composited at the layer's own origin.
  if (!filter->FilterBounds(&from, &result)) return false;
  int64_t w = (int64_t)result.fRight - result.fLeft, h = (int64_t)result.fBottom - result.fTop;
  // Empty outputs, and outputs whose byte count would overflow 32 bits, are refused instead of
  // thrown.
  if (w <= 0 || h <= 0 || w * 4 > INT32_MAX || w * h * 4 > INT32_MAX) return false;
  dst->SetConfig(kConfig_32Alpha);
  dst->fWidth = (int32_t)w;
  dst->fHeight = (int32_t)h;
  dst->fRowBytes = (int32_t)(w * 4);
  // This allocation is allowed to fail: a null result makes the filter step report false instead
  // of throwing.
  dst->fImage = (uint8_t *)vnMemory::SoftNew((int32_t)(w * h * 4));
  if (dst->fImage == nullptr) return false;
  // On failure the buffer is freed and the pointer cleared, so the caller never receives pixels it
  // would have to free.
  if (!filter->Filter(src, dst)) {
    vnMemory::Delete(dst->fImage);
    dst->fImage = nullptr;
    return false;
  }
  return true;
}

void vnGRasterDevice::DeleteLayers() {
  // Layers are discarded from the top down without compositing, and the draw target and offset are
  // reset to the bare device.
  while (vnGRasterLayer *layer = fLayers) {
    fLayers = layer->fNext;
    delete layer;
  }
  fDraw.fBitmap = &fDeviceBitmap;
  fLayerOffset = {0, 0};
  fMatrixDirty = fClipDirty = true;
}

/* ---- the image-filter layer around one drawing call ---------------------- */

vnGImageFilterLayer::vnGImageFilterLayer(vnGRasterDevice *device, vnGAttribute *attribute)
    : fDevice(nullptr), fAttribute(attribute), fSavedMode(nullptr) {
  // Without a device, an attribute or an image filter, the object does nothing, and its destructor
  // sees fDevice == nullptr.
  if (device == nullptr || attribute == nullptr || attribute->GetImageFilter() == nullptr) return;
  device->SaveLayer(nullptr, attribute);
  fDevice = device;
  if (vnGXferMode *mode = attribute->GetXferMode()) {
    mode->Ref();
    fSavedMode = mode;
    // The attribute's transfer mode is taken out while drawing into the layer, and this object
    // holds a reference to it. The destructor puts it back before Restore, so the mode applies
    // only when the filtered layer is composited.
    attribute->SetXferMode(nullptr);
  }
}

vnGImageFilterLayer::~vnGImageFilterLayer() {
  if (fDevice == nullptr) return;
  try {
    if (fSavedMode) {
      // The mode must be restored before fDevice->Restore(), because the composite reads the
      // transfer mode from this attribute.
      fAttribute->SetXferMode(fSavedMode);
      fSavedMode->UnRef();
    }
    fDevice->Restore();
  } catch (...) {
    // A failed composite is only logged, because a destructor must not throw.
    vnDebugMessage("image-filter layer not composited", 0);
  }
}
