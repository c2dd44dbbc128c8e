/*
** Raster layers: vnGRasterDevice::SaveLayer opens an offscreen 32-bit
** premultiplied bitmap (every pixel transparent) together with a state of
** the state stack; the Restore that pops that state composites the layer
** into its parent target (the layer below, or the device bitmap) with the
** layer's paint: its alpha and transfer mode and, when it carries an image
** filter, after filtering the whole layer.  Drawing inside a layer uses
** the 32-bit blitters of vnglayerblitters.h.
**
** A layer whose mapped bounds miss the clip keeps the mapped size, though
** compositing, limited by the clip, shows none of it.  A layer larger than
** a 32-bit block holds is refused with "bad param" {4, 0} before anything
** changes.
**
** Compositing goes through the cursor guard and the draw notifiers like
** every drawing operation: a shown cursor is hidden where the layer lands
** and shown again after, and a notifier hears of the area (and may cancel
** the composite).
*/
#ifndef VNGLAYER_H
#define VNGLAYER_H

#include <cstdint>

#include "vngrasterdevice.h"
#include "vngspriteblitter.h"

struct vnGRasterLayer {
  vnGRasterLayer *fNext;
  vnGDeviceState *fSavedState;
  vnGAttribute *fAttribute; /* referenced; nil for the default paint */
  vnGBitmap fBitmap;        /* kConfig_32Alpha, pixels owned */
  vnGIntPoint fOffset;      /* of pixel (0, 0) in the parent target */

  vnGRasterLayer() : fNext(nullptr), fSavedState(nullptr), fAttribute(nullptr), fBitmap(kConfig_32Alpha), fOffset{0, 0} {}
  ~vnGRasterLayer();
  vnGRasterLayer(const vnGRasterLayer &) = delete;
  vnGRasterLayer &operator=(const vnGRasterLayer &) = delete;
};

/* 32-bit sources composited where the sprite blitters have no class:
** premultiplied source-over on 32-bit targets (nested layers) and the
** source's alpha over alpha targets; the paint alpha scale weighs the
** source first. */
class SpriteBlit_S32_D32 : public vnGSpriteBlitter {
 public:
  SpriteBlit_S32_D32(const vnGBitmap *device, const vnGBitmap *source, int32_t x, int32_t y, int32_t alphaScale)
      : vnGSpriteBlitter(device, source, x, y, alphaScale) {}
  void BlitH(int32_t y, int32_t x, int32_t width) override;
};

class SpriteBlit_S32_DA8 : public vnGSpriteBlitter {
 public:
  SpriteBlit_S32_DA8(const vnGBitmap *device, const vnGBitmap *source, int32_t x, int32_t y, int32_t alphaScale)
      : vnGSpriteBlitter(device, source, x, y, alphaScale) {}
  void BlitH(int32_t y, int32_t x, int32_t width) override;
};

/* One of the two above for a 32-bit source on a 32-bit target without a
** transfer mode, or on an alpha target; nil otherwise (the sprite
** chooser's own classes apply).  Paint alpha below 0x0100 draws nothing
** (nil as well). */
vnGSpriteBlitter *ChooseLayerSpriteBlitter(const vnGBitmap *device, const vnGBitmap *source, int32_t x, int32_t y,
                                           const vnGColor *color, vnGXferMode *xfer);

/* A layer takes every source the device takes: a 16-bit or indexed
** source drawn into a 32-bit premultiplied target is drawn as a 32-bit
** copy (16-bit pixels opaque, indexed ones through the colour table, the
** transparent index clear).  The copy's pixels live as long as it does. */
struct vnGLayerSource {
  vnGBitmap fBitmap{kConfig_32Alpha};
  vnGLayerSource() = default;
  ~vnGLayerSource();
  vnGLayerSource(const vnGLayerSource &) = delete;
  vnGLayerSource &operator=(const vnGLayerSource &) = delete;
  /* The bitmap to draw for src on target: src itself unless the target
  ** is 32-bit premultiplied and src is 16-bit or indexed, then the copy.
  ** Nil when there is nothing to draw (an indexed source without colour
  ** table). */
  const vnGBitmap *For(const vnGBitmap *target, const vnGBitmap *src);
};

/* The depth of open layers (for tests and checks). */
int32_t vnGCountLayers(const vnGRasterDevice *device);

#endif
