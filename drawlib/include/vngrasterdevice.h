/*
** vnGRasterDevice: the device that draws into pixels.  It adds to the
** device base a target bitmap, a device origin, a clip region computed
** from the clip paths of the state stack, the drawing-to-pixel matrix,
** the layer stack, an optional cursor and the chain of draw notifiers.
** Each drawing hook brings the clip and the matrix up to date
** (UpdateDrawState) and hands the call to a raw procedure with fDraw.
**
** Coordinates: device coordinate (origin x + layer offset x, origin y +
** layer offset y) lands on pixel (0, 0) of the current target, for the
** matrix and for the clip alike (clip paths follow the origin, so a clip
** and a drawing at the same device coordinates agree).
**
** Invariants: fDraw.fMatrix points at fDeviceMatrix and fDraw.fClip at
** fClipRegion for the life of the device; fDraw.fBitmap at fDeviceBitmap
** unless a layer is open.  fClipDirty / fMatrixDirty are set by every
** change they depend on and cleared only by UpdateDrawState.
**
** Layers (SaveLayer, Restore, ApplyImageFilter, DeleteLayers, the
** image-filter layer) live in vnglayer.cpp and the cursor services in the
** overlay-sprite family (vngoverlaysprite.cpp).  A nil bitmap leaves the
** device with no pixels and no bounds: every draw does nothing.
*/
#ifndef VNGRASTERDEVICE_H
#define VNGRASTERDEVICE_H

#include <cstdint>

#include "vngbitmap.h"
#include "vngdevice.h"
#include "vnmatrix.h"
#include "vnrawdraw.h"
#include "vnregion.h"
#include "vnscan.h"

class vnGColorTable;
class vnGCursorHandler;
class vnGImageFilter;
class vnGXferMode;
struct vnGRasterLayer;

/* A pixel offset (origin, layer offset). */
struct vnGIntPoint {
  int32_t fX, fY;
};

class vnGRasterDevice : public vnGDevice {
 public:
  vnGRasterDevice();
  /* SetBitmapSize with the same four values. */
  vnGRasterDevice(int32_t width, int32_t height, uint8_t config, vnGColorTable *table);
  ~vnGRasterDevice() override;

  /* ---- state ---- */
  void SaveLayer(const vnRect *bounds, vnGAttribute *attribute) override;
  void Restore() override;
  void ClipPath(const vnPath *path) override;
  void Concat(const vnMatrix *matrix) override;
  /* The base matrix followed by a translation by -(origin + layer
  ** offset). */
  vnMatrix *GetMatrix(vnMatrix *dst) override;

  /* ---- hooks ---- */
  void OnDrawPaint(vnGAttribute *attribute) override;
  void OnDrawLine(const vnPoint *p0, const vnPoint *p1, vnGAttribute *attribute) override;
  void OnDrawRect(const vnRect *rect, vnGAttribute *attribute) override;
  void OnDrawPath(const vnPath *path, vnGAttribute *attribute) override;
  void OnDrawBitmap(const vnGBitmap *bitmap, vnFixed x, vnFixed y, vnGAttribute *attribute) override;
  void OnDrawText(int32_t byteLength, const void *text, vnFixed x, vnFixed y, vnGAttribute *attribute) override;
  void OnDrawPosText(int32_t byteLength, const void *text, const vnPoint positions[], const vnPoint *rotations,
                     vnGAttribute *attribute) override;

  virtual void SetBounder(VNScanHandler *handler);
  virtual void SetOrigin(int32_t x, int32_t y);
  virtual void SetBitmap(const vnGBitmap *bitmap);
  /* Fills the whole target, whatever the clip and matrix. */
  virtual void EraseColor(const vnGColor *color);

  /* ---- bitmap, notifier, cursor ---- */
  /* Copies fDeviceBitmap into dst when given; with takeOwnership the
  ** caller frees the pixels from now on.  Returns dst. */
  vnGBitmap *GetBitmap(vnGBitmap *dst, bool takeOwnership);
  void SetCursor(vnGCursorHandler *cursor);
  /* Brings the state up to date and returns fClipRegion. */
  const vnRegion *GetClipRegion();
  /* The extra clip stays the caller's and must outlive its use. */
  void SetDeviceClip(vnRegion *region);
  /* A new owned bitmap as large as rect (rows padded to 32 bits; index
  ** bitmaps get a default colour table), origin at rect's corner.  A nil
  ** rect is the assertion "nil bounds". */
  void SetBounds(const vnIntRect *rect, uint8_t config);
  void SetBitmapSize(int32_t width, int32_t height, uint8_t config, vnGColorTable *table);
  /* (origin, origin + size) into dst when given; returns the config. */
  uint8_t GetBounds(vnIntRect *dst) const;
  void GetOrigin(int32_t *x, int32_t *y) const;
  void EraseTransparent();
  void EraseRGB(uint16_t r, uint16_t g, uint16_t b);
  void EraseARGB(uint16_t a, uint16_t r, uint16_t g, uint16_t b);

  /* ---- drawing beside the hooks ---- */
  /* The bitmap at integer device (x, y) through a sprite blitter. */
  void DrawSprite(const vnGBitmap *bitmap, int32_t x, int32_t y, vnGAttribute *attribute);
  void DrawFastText(int32_t byteLength, const void *text, vnFixed x, vnFixed y, vnGAttribute *attribute);
  /* Moves the pixels of rect by (dx, dy) inside the clip; uncovered, when
  ** given, receives the area the move uncovered. */
  void ScrollRect(const vnIntRect *rect, int32_t dx, int32_t dy, vnRegion *uncovered);

  void UpdateDrawState();

  /* ---- layer family (vnglayer.cpp) ---- */
  bool ApplyImageFilter(vnGImageFilter *filter, const vnGBitmap *src, vnGBitmap *dst);
  /* Deletes every open layer without compositing (destructor). */
  void DeleteLayers();

  vnRawDraw fDraw;
  vnGIntPoint fOrigin;
  vnGBitmap fDeviceBitmap;
  bool fClipDirty;
  int32_t fOwnsPixels;
  vnMatrix fDeviceMatrix;
  vnRegion fClipRegion;
  bool fMatrixDirty;
  vnRegion *fDeviceClip;
  vnGRasterLayer *fLayers;
  vnGIntPoint fLayerOffset;
  vnGCursorHandler *fCursor;

 private:
  void FreeOwnedPixels();
  void RowBytesBitmap(int32_t width, int32_t height, uint8_t config, vnGBitmap *out);
};

/* The temporary notifier that protects the cursor during one draw: it
** links itself at the head of the record's chain when the cursor is
** shown, hides the cursor when a draw is about to touch it, and shows it
** again and unlinks when destroyed. */
class vnGTmpCursorHandler : public VNScanHandler {
 public:
  vnGTmpCursorHandler(vnGCursorHandler *cursor, vnRawDraw *draw);
  ~vnGTmpCursorHandler() override;
  bool HandleRect(const vnIntRect *bounds, const vnRegion *clip) override;

  vnGCursorHandler *fCursor;
  VNScanHandler *fNextHandler;
  vnRawDraw *fDraw;
  uint8_t fHidCursor;
  uint8_t fLinked;
};

/* The layer opened around one drawing call whose attribute carries an
** image filter (nothing happens without one). */
class vnGImageFilterLayer {
 public:
  vnGImageFilterLayer(vnGRasterDevice *device, vnGAttribute *attribute);
  ~vnGImageFilterLayer();
  vnGImageFilterLayer(const vnGImageFilterLayer &) = delete;
  vnGImageFilterLayer &operator=(const vnGImageFilterLayer &) = delete;

  vnGRasterDevice *fDevice; /* nil when no layer was opened */
  vnGAttribute *fAttribute;
  vnGXferMode *fSavedMode;
};

/* ---- the cursor's services (the overlay sprite family provides them) ---- */
bool vnGCursorIsShown(const vnGCursorHandler *cursor);
void vnGCursorGetBounds(const vnGCursorHandler *cursor, vnIntRect *bounds);
void vnGCursorDrawHide(vnGCursorHandler *cursor);
void vnGCursorDrawShow(vnGCursorHandler *cursor);
void vnGCursorRef(vnGCursorHandler *cursor);
void vnGCursorUnRef(vnGCursorHandler *cursor);

#endif
