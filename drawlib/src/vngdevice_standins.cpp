/*
** Weak defaults for what the device and the raw procedures take from
** other families of the library: layers and image-filter layers, the
** cursor, sprite composites, area moves, text runs, the mask filter's
** path drawing and rasterizers.  Each provider's own definition replaces
** its default at link time; until then a layer is a plain saved state, a
** cursor is never shown, and the rest report "<what> not available yet".
*/
#include "vngattribute.h"
#include "vngrasterdevice.h"
#include "vnrawdraw.h"
#include "vnrawdraw_seams.h"

namespace vngdevice_standins {
namespace {

[[noreturn]] void NotAvailable(const char *what) { vnThrowMessage(what); }

}  // namespace
}  // namespace vngdevice_standins

/* ---- layers ---- */

__attribute__((weak)) void vnGRasterDevice::SaveLayer(const vnRect *, vnGAttribute *) { vnGDevice::Save(); }

__attribute__((weak)) void vnGRasterDevice::Restore() {
  vnGDevice::Restore();
  fMatrixDirty = true;
  fClipDirty = true;
}

__attribute__((weak)) bool vnGRasterDevice::ApplyImageFilter(vnGImageFilter *, const vnGBitmap *, vnGBitmap *) {
  return false;
}

__attribute__((weak)) void vnGRasterDevice::DeleteLayers() {}

__attribute__((weak)) vnGImageFilterLayer::vnGImageFilterLayer(vnGRasterDevice *, vnGAttribute *attribute)
    : fDevice(nullptr), fAttribute(attribute), fSavedMode(nullptr) {}

__attribute__((weak)) vnGImageFilterLayer::~vnGImageFilterLayer() {}

/* ---- cursor ---- */

__attribute__((weak)) bool vnGCursorIsShown(const vnGCursorHandler *) { return false; }
__attribute__((weak)) void vnGCursorGetBounds(const vnGCursorHandler *, vnIntRect *bounds) {
  bounds->Set(0, 0, 0, 0);
}
__attribute__((weak)) void vnGCursorDrawHide(vnGCursorHandler *) {}
__attribute__((weak)) void vnGCursorDrawShow(vnGCursorHandler *) {}
__attribute__((weak)) void vnGCursorRef(vnGCursorHandler *) {}
__attribute__((weak)) void vnGCursorUnRef(vnGCursorHandler *) {}

/* ---- sprites and area moves ---- */

__attribute__((weak)) void BlitSprite(const vnGBitmap *, const vnGBitmap *, int32_t, int32_t, const vnGColor *,
                                      vnGXferMode *, const vnRegion *, vnGSpriteBlitter *) {
  vngdevice_standins::NotAvailable("sprite blitters not available yet");
}

__attribute__((weak)) void vnGMoveArea(vnGBitmap *, const vnIntRect *, int32_t, int32_t, const vnRegion *,
                                       vnRegion *) {
  vngdevice_standins::NotAvailable("area moves not available yet");
}

/* ---- text runs ---- */

__attribute__((weak)) void RawDrawText(const vnRawDraw *, int32_t, const void *, vnFixed, vnFixed) {
  vngdevice_standins::NotAvailable("text drawing not available yet");
}
__attribute__((weak)) void RawDrawPosText(const vnRawDraw *, int32_t, const void *, const vnPoint[],
                                          const vnPoint *) {
  vngdevice_standins::NotAvailable("text drawing not available yet");
}
__attribute__((weak)) void DrawFastText(const vnRawDraw *, int32_t, const uint8_t *, vnPoint *, const vnFixed *) {
  vngdevice_standins::NotAvailable("text drawing not available yet");
}

/* ---- mask filter and rasterizer ---- */

__attribute__((weak)) void vnGMaskFilterDrawPath(vnGMaskFilter *, const vnRawDraw *, const vnPath *,
                                                 const vnMatrix *, vnGAttribute *) {
  vngdevice_standins::NotAvailable("mask filter not available yet");
}
__attribute__((weak)) void vnGRasterizerRasterize(vnFlattenable *, const vnPath *, const vnMatrix *,
                                                  const vnRegion *, vnGMask *) {
  vngdevice_standins::NotAvailable("rasterizer not available yet");
}
