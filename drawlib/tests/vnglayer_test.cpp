#include "vnglayer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "vngattribute.h"
#include "vngcolortable.h"
#include "vngoverlaysprite.h"
#include "vngshader.h"
#include "vnglayerblitters.h"
#include "vngtest_bitmap.h"
#include "vngxfermode.h"
#include "vntest_util.h"

namespace vnglayer_test {
namespace {

vnRect R(int l, int t, int r, int b) {
  vnRect x;
  x.Set(l << 16, t << 16, r << 16, b << 16);
  return x;
}

std::vector<uint8_t> Pixels(vnGRasterDevice *d) {
  const vnGBitmap &b = d->fDeviceBitmap;
  return std::vector<uint8_t>(b.fImage, b.fImage + (size_t)b.fRowBytes * b.fHeight);
}

/* A device with a pattern so that untouched pixels are visible. */
vnGRasterDevice *Device(uint8_t config, int32_t w = 24, int32_t h = 20) {
  vnGRasterDevice *d = new vnGRasterDevice(w, h, config, nullptr);
  uint8_t *p = d->fDeviceBitmap.fImage;
  for (int64_t i = 0; i < d->fDeviceBitmap.ImageSize(); i++) p[i] = (uint8_t)(i * 7 + 3);
  return d;
}

vnGAttribute *Paint(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
  vnGAttribute *attr = new vnGAttribute;
  vnGColor c = Color8(a, r, g, b);
  attr->SetColor(&c);
  return attr;
}

/* Makes every drawn pixel opaque green; or declines. */
class GreenFilter : public vnGImageFilter {
 public:
  explicit GreenFilter(bool decline = false) : fDecline(decline) {}
  bool Filter(const vnGBitmap *src, vnGBitmap *dst) override {
    calls++;
    if (fDecline) return false;
    for (int32_t y = 0; y < src->fHeight; y++)
      for (int32_t x = 0; x < src->fWidth; x++)
        *dst->GetAddr32(x, y) = (*src->GetAddr32(x, y) >> 24) ? 0xFF00FF00u : 0u;
    return true;
  }
  bool fDecline;
  int calls = 0;
};

TEST(RasterLayer, FilledThenRestoredEqualsDrawingDirectly) {
  for (uint8_t config : {kConfig_16, kConfig_Alpha8}) {
    vnGRasterDevice *direct = Device(config), *layered = Device(config);
    vnGAttribute *paint = Paint(255, 200, 100, 50);
    vnRect all = R(0, 0, 24, 20), part = R(3, 4, 11, 9);
    direct->DrawRect(&all, paint);
    direct->DrawRect(&part, paint);
    layered->DrawRect(&all, paint);
    layered->SaveLayer(nullptr, nullptr);
    EXPECT_EQ(vnGCountLayers(layered), 1);
    EXPECT_EQ(layered->fDraw.fBitmap->Config(), kConfig_32Alpha);
    layered->DrawRect(&part, paint);
    layered->Restore();
    EXPECT_EQ(vnGCountLayers(layered), 0);
    EXPECT_EQ(layered->fDraw.fBitmap, &layered->fDeviceBitmap);
    EXPECT_EQ(Pixels(layered), Pixels(direct)) << (int)config;

    /* Pixels nothing drew on leave the parent unchanged. */
    vnGRasterDevice *plain = Device(config), *empty = Device(config);
    empty->SaveLayer(nullptr, paint);
    empty->Restore();
    EXPECT_EQ(Pixels(empty), Pixels(plain));
    paint->UnRef();
    direct->UnRef();
    layered->UnRef();
    plain->UnRef();
    empty->UnRef();
  }
}

TEST(RasterLayer, InnerSaveDoesNotCompositeAndNestedLayersLand) {
  vnGRasterDevice *direct = Device(kConfig_16), *layered = Device(kConfig_16);
  vnGAttribute *red = Paint(255, 255, 0, 0), *blue = Paint(255, 0, 0, 255);
  vnRect a = R(2, 2, 14, 12), b = R(6, 7, 20, 18);
  direct->DrawRect(&a, red);
  direct->DrawRect(&b, blue);

  vnRect outer = R(1, 1, 22, 19), inner = R(5, 6, 21, 19);
  layered->SaveLayer(&outer, nullptr);
  layered->DrawRect(&a, red);
  layered->SaveLayer(&inner, nullptr);
  EXPECT_EQ(layered->fLayers->fOffset.fX, 4); /* in the outer layer's pixels */
  EXPECT_EQ(layered->fLayers->fOffset.fY, 5);
  EXPECT_EQ(layered->fLayerOffset.fX, 5);
  layered->DrawRect(&b, blue);
  layered->Save();
  std::vector<uint8_t> before = Pixels(layered);
  layered->Restore(); /* the plain Save: nothing composited */
  EXPECT_EQ(vnGCountLayers(layered), 2);
  EXPECT_EQ(Pixels(layered), before);
  layered->Restore();
  EXPECT_EQ(vnGCountLayers(layered), 1);
  EXPECT_EQ(Pixels(layered), before); /* into the outer layer only */
  layered->Restore();
  EXPECT_EQ(Pixels(layered), Pixels(direct));
  red->UnRef();
  blue->UnRef();
  direct->UnRef();
  layered->UnRef();
}

TEST(RasterLayer, SpritesDrawnInsideALayer) {
  vnGRasterDevice *direct = Device(kConfig_16), *layered = Device(kConfig_16);
  OwnedBitmap img(kConfig_32, 5, 3, 0, 0);
  for (int32_t y = 0; y < 3; y++)
    for (int32_t x = 0; x < 5; x++) *img.bitmap.GetAddr32(x, y) = 0xFF000000u | (uint32_t)(x * 40 << 16) | (y * 90);
  vnGAttribute *paint = Paint(255, 0, 0, 0);
  direct->DrawSprite(&img.bitmap, 4, 6, paint);
  layered->SaveLayer(nullptr, nullptr);
  layered->DrawSprite(&img.bitmap, 4, 6, paint);
  layered->Restore();
  EXPECT_EQ(Pixels(layered), Pixels(direct));
  vnGColor c = Color8(255, 0, 0, 0);
  OwnedBitmap d32(kConfig_32Alpha, 2, 2);
  vnGSpriteBlitter *b = ChooseSpriteBlitter(&d32.bitmap, &img.bitmap, 0, 0, &c, nullptr);
  EXPECT_NE(dynamic_cast<SpriteBlit_S32_D32 *>(b), nullptr);
  b->UnRef();
  paint->UnRef();
  direct->UnRef();
  layered->UnRef();
}

TEST(RasterLayer, BoundsOutsideTheClipKeepTheirMappedSize) {
  vnGRasterDevice *dev = Device(kConfig_16), *ref = Device(kConfig_16);
  vnGAttribute *paint = Paint(255, 0, 255, 0);
  vnRect far = R(1000, 2000, 1100, 2050);
  dev->SaveLayer(&far, nullptr);
  EXPECT_EQ(dev->fLayers->fBitmap.fWidth, 100);
  EXPECT_EQ(dev->fLayers->fBitmap.fHeight, 50);
  EXPECT_EQ(dev->fLayers->fOffset.fX, 1000);
  vnRect all = R(0, 0, 24, 20);
  dev->DrawRect(&all, paint);
  dev->Restore();
  /* Compositing is limited by the clip: nothing shows. */
  EXPECT_EQ(Pixels(dev), Pixels(ref));
  /* Outside the clip and past what a 32-bit block holds: refused before
  ** anything changes. */
  vnRect vast = R(-30000, -30000, -1000, -1000);
  EXPECT_EQ(ThrownBy([&] { dev->SaveLayer(&vast, nullptr); }), (vnException{4, 0}));
  EXPECT_EQ(vnGCountLayers(dev), 0);
  /* Huge bounds that meet the clip are cut to it. */
  vnRect huge = R(-30000, -30000, 30000, 30000);
  dev->SaveLayer(&huge, nullptr);
  EXPECT_EQ(dev->fLayers->fBitmap.fWidth, 24);
  EXPECT_EQ(dev->fLayers->fBitmap.fHeight, 20);
  dev->Restore();
  /* Layers still open when the device goes are deleted (no leak). */
  dev->SaveLayer(nullptr, nullptr);
  dev->SaveLayer(nullptr, paint);
  paint->UnRef();
  dev->UnRef();
  ref->UnRef();
}

/* The clip lives in the target's pixels: with an origin and a layer that
** starts at a non-zero corner, a clip and a drawing at the same device
** coordinates still agree inside the layer and after it is composited. */
TEST(RasterLayer, ClipInsideALayerAtAnOffset) {
  struct Case {
    bool outerClip;
    vnIntRect visible; /* device coordinates the paint may reach */
  };
  for (const Case &c : {Case{false, {8, 9, 14, 15}}, Case{true, {8, 9, 12, 13}}}) {
    vnGRasterDevice *direct = Device(kConfig_16), *layered = Device(kConfig_16);
    vnGAttribute *paint = Paint(255, 40, 220, 90);
    vnRect outer = R(4, 4, 12, 13), bounds = R(5, 6, 22, 19), inner = R(8, 9, 14, 15);
    for (vnGRasterDevice *d : {direct, layered}) {
      d->SetOrigin(2, 1);
      if (c.outerClip) d->ClipRect(&outer);
    }
    direct->Save();
    direct->ClipRect(&inner);
    direct->DrawPaint(paint);
    direct->Restore();

    layered->SaveLayer(&bounds, nullptr);
    ASSERT_EQ(vnGCountLayers(layered), 1);
    /* Device (5, 6) is pixel (3, 5) of the device and (0, 0) of the layer. */
    EXPECT_EQ(layered->fLayerOffset.fX, 3);
    EXPECT_EQ(layered->fLayerOffset.fY, 5);
    layered->ClipRect(&inner);
    layered->DrawPaint(paint);
    const vnGBitmap *lb = layered->fDraw.fBitmap;
    ASSERT_GT(lb->fWidth, 0);
    int drawn = 0;
    for (int32_t y = 0; y < lb->fHeight; y++)
      for (int32_t x = 0; x < lb->fWidth; x++) {
        int32_t dx = x + 5, dy = y + 6;
        bool in = dx >= c.visible.fLeft && dx < c.visible.fRight && dy >= c.visible.fTop && dy < c.visible.fBottom;
        uint32_t alpha = *lb->GetAddr32(x, y) >> 24;
        EXPECT_EQ(alpha, in ? 0xFFu : 0u) << x << "," << y << " outer clip " << c.outerClip;
        drawn += in;
      }
    EXPECT_EQ(drawn, c.visible.Width() * c.visible.Height());
    layered->Restore();
    EXPECT_EQ(vnGCountLayers(layered), 0);
    EXPECT_EQ(Pixels(layered), Pixels(direct)) << "outer clip " << c.outerClip;
    /* The composite really painted: device (8, 9) is pixel (6, 8). */
    vnGRasterDevice *plain = Device(kConfig_16);
    EXPECT_NE(*layered->fDeviceBitmap.GetAddr16(6, 8), *plain->fDeviceBitmap.GetAddr16(6, 8));
    EXPECT_EQ(*layered->fDeviceBitmap.GetAddr16(5, 8), *plain->fDeviceBitmap.GetAddr16(5, 8));
    plain->UnRef();
    paint->UnRef();
    direct->UnRef();
    layered->UnRef();
  }
}

TEST(RasterLayer, ImageFilterLayerCompositesTheFilteredResult) {
  vnGRasterDevice *dev = Device(kConfig_16), *ref = Device(kConfig_16);
  GreenFilter *filter = new GreenFilter;
  vnGAttribute *paint = Paint(255, 255, 0, 0);
  vnGAttribute *green = Paint(255, 0, 255, 0);
  vnGXferMode *mode = new vnGAlphaMode;
  paint->SetImageFilter(filter);
  paint->SetXferMode(mode);
  vnRect part = R(3, 3, 9, 8);
  dev->DrawRect(&part, paint);
  EXPECT_EQ(filter->calls, 1);
  EXPECT_EQ(paint->GetXferMode(), mode); /* back after the call */
  EXPECT_EQ(vnGCountLayers(dev), 0);
  ref->DrawRect(&part, green);
  EXPECT_EQ(Pixels(dev), Pixels(ref));

  /* A filter that declines: the unfiltered layer is composited. */
  GreenFilter *no = new GreenFilter(true);
  paint->SetImageFilter(no);
  vnGRasterDevice *dev2 = Device(kConfig_16), *ref2 = Device(kConfig_16);
  vnGAttribute *red = Paint(255, 255, 0, 0);
  dev2->DrawRect(&part, paint);
  ref2->DrawRect(&part, red);
  EXPECT_EQ(no->calls, 1);
  EXPECT_EQ(paint->GetXferMode(), mode);
  EXPECT_EQ(Pixels(dev2), Pixels(ref2));

  /* Through SaveLayer's paint as well. */
  vnGRasterDevice *dev3 = Device(kConfig_16);
  vnGAttribute *layerPaint = new vnGAttribute;
  layerPaint->SetImageFilter(filter);
  dev3->SaveLayer(nullptr, layerPaint);
  dev3->DrawRect(&part, red);
  dev3->Restore();
  EXPECT_EQ(Pixels(dev3), Pixels(ref));

  for (vnRefCnt *o : std::vector<vnRefCnt *>{filter, no, paint, green, mode, red, layerPaint, dev, ref, dev2, ref2, dev3})
    o->UnRef();
}

TEST(RasterLayer, ThirtyTwoBitBlittersAndCompositeBlitters) {
  /* Spans and coverage on premultiplied pixels. */
  OwnedBitmap layer(kConfig_32Alpha, 4, 1);
  vnGColor half = Color8(128, 255, 0, 0);
  vnGRasterBlitter *b = ChooseMaskBlitter32(&layer.bitmap, nullptr, nullptr, &half, kMaskFormat_A8);
  uint8_t cov[4] = {255, 0, 128, 255};
  b->SetRowBuffer(cov);
  b->BlitH(0, 0, 4);
  b->SetRowBuffer(nullptr);
  const uint32_t *px = (const uint32_t *)layer.bitmap.fImage;
  EXPECT_EQ(px[0], vnPremultiplyColor(half).fValue);
  EXPECT_EQ(px[1], 0u);
  EXPECT_EQ(px[2], vnScale32(vnPremultiplyColor(half), 129));
  b->BlitH(0, 3, 1); /* half over half */
  EXPECT_EQ(px[3], vnSrcOver32(vnPremultiplyColor(half), vnPremultiplyColor(half)));
  /* A three-plane mask through the emboss shader: multiply 127. */
  vnGMask planes;
  MakeMask(&planes, kMaskFormat_ThreePlane, {0, 0, 2, 1}, 2, {255, 0, 127, 127, 0, 0});
  OwnedBitmap l2(kConfig_32Alpha, 2, 1);
  vnGColor red = Color8(255, 255, 0, 0);
  vnGRasterBlitter *e = ChooseMaskBlitter32(&l2.bitmap, nullptr, nullptr, &red, kMaskFormat_ThreePlane);
  static_cast<vnGRowBlitter *>(e)->BlitMask(&planes, nullptr);
  EXPECT_EQ(((const uint32_t *)l2.bitmap.fImage)[0], 0xFF7F0000u);
  EXPECT_EQ(((const uint32_t *)l2.bitmap.fImage)[1], 0u);
  e->UnRef();
  b->UnRef();
  EXPECT_EQ(vnSrcOver32(0xFF102030, 0x80808080), 0xFF102030u);
  EXPECT_EQ(vnSrcOver32(0, 0x80808080), 0x80808080u);

  /* Sprites of 32-bit sources onto 32-bit and alpha targets. */
  OwnedBitmap src(kConfig_32Alpha, 2, 1), d32(kConfig_32Alpha, 3, 1), da(kConfig_Alpha8, 3, 1, 0, 100);
  ((uint32_t *)src.bitmap.fImage)[0] = 0xFF00FF00;
  ((uint32_t *)src.bitmap.fImage)[1] = 0x80400000;
  ((uint32_t *)d32.bitmap.fImage)[1] = 0xFF0000FF;
  vnGColor opaque = Color8(255, 0, 0, 0);
  vnGSpriteBlitter *s32 = ChooseLayerSpriteBlitter(&d32.bitmap, &src.bitmap, 0, 0, &opaque, nullptr);
  BlitSprite(&d32.bitmap, &src.bitmap, 1, 0, &opaque, nullptr, nullptr, s32);
  s32->UnRef();
  const uint32_t *d = (const uint32_t *)d32.bitmap.fImage;
  EXPECT_EQ(d[0], 0u);
  EXPECT_EQ(d[1], 0xFF00FF00u);
  EXPECT_EQ(d[2], 0x80400000u);
  vnGSpriteBlitter *sa = ChooseLayerSpriteBlitter(&da.bitmap, &src.bitmap, 1, 0, &opaque, nullptr);
  ASSERT_NE(dynamic_cast<SpriteBlit_S32_DA8 *>(sa), nullptr);
  sa->BlitH(0, 1, 2);
  EXPECT_EQ(da.At8(0, 0), 100);
  EXPECT_EQ(da.At8(1, 0), 255);
  EXPECT_EQ(da.At8(2, 0), 0x80 + ((100 * 128) >> 8));
  sa->UnRef();
  vnGColor clear = Color8(0, 0, 0, 0);
  EXPECT_EQ(ChooseLayerSpriteBlitter(&d32.bitmap, &src.bitmap, 0, 0, &clear, nullptr), nullptr);
  OwnedBitmap d16(kConfig_16, 2, 2);
  EXPECT_EQ(ChooseLayerSpriteBlitter(&d16.bitmap, &src.bitmap, 0, 0, &opaque, nullptr), nullptr);
}

/* Premultiplied colours that change with x, with no period dividing a
** 32-pixel chunk: alpha 0x80 + (x * 3) % 0x80, the other bytes below it. */
class StepShader32 : public vnGShader {
 public:
  void ShadeRow(int32_t, int32_t x, int32_t count, vnGColor32 *dst) override {
    for (int32_t i = 0; i < count; i++) {
      uint32_t a = 0x80 + (uint32_t)((x + i) * 3) % 0x80;
      dst[i].SetARGB((uint8_t)a, (uint8_t)(a - 1), (uint8_t)(a / 2), (uint8_t)((x + i) % a));
    }
  }
};

/* A span of 70 pixels from x = 3 (chunks of 32, 32 and 6) under a row of
** coverage: each pixel's own shader colour, weighed by its own coverage
** (k + 1) / 256, then source-over, byte by byte. */
TEST(RasterLayer, ShaderSpanCoverageFollowsEveryChunk) {
  const int n = 70, x0 = 3, w = x0 + n + 2;
  OwnedBitmap layer(kConfig_32Alpha, w, 1);
  uint32_t *px = (uint32_t *)layer.bitmap.fImage;
  for (int x = 0; x < w; x++) px[x] = 0x60402010u + (uint32_t)x * 0x00010203u;
  std::vector<uint32_t> before(px, px + w);
  StepShader32 *shader = new StepShader32;
  vnGColor black = Color8(255, 0, 0, 0);
  D32_SrcOver_Blitter b(&layer.bitmap, shader, nullptr, &black);
  std::vector<uint8_t> cov = BlitSpanUnderCoverage(b, x0, n);
  for (int x = 0; x < w; x++) {
    uint32_t want = before[x];
    if (x >= x0 && x < x0 + n && cov[x - x0] != 0) {
      vnGColor32 c;
      shader->ShadeRow(0, x, 1, &c);
      uint32_t k = cov[x - x0], sb[4], out = 0;
      for (int j = 0; j < 4; j++) {
        sb[j] = (c.fValue >> (8 * j)) & 0xFF;
        if (k != 255) sb[j] = sb[j] * (k + 1) >> 8;
      }
      for (int j = 0; j < 4; j++) out |= (sb[j] + ((((before[x] >> (8 * j)) & 0xFF) * (256 - sb[3])) >> 8)) << (8 * j);
      want = out;
    }
    EXPECT_EQ(px[x], want) << x;
  }
  shader->UnRef();
}

/* Records the rectangles it hears of; cancels when asked to. */
class AreaRecorder : public VNScanHandler {
 public:
  explicit AreaRecorder(bool cancel) : fCancel(cancel) {}
  bool HandleRect(const vnIntRect *bounds, const vnRegion *) override {
    rects.push_back(*bounds);
    return fCancel;
  }
  std::vector<vnIntRect> rects;
  bool fCancel;
};

/* Compositing hides a shown cursor where the layer lands (the save-under
** then holds the composite, not the pixels before it) and tells the
** notifiers of the area, which may cancel it. */
TEST(RasterLayer, CompositingGoesThroughTheCursorGuardAndTheNotifiers) {
  vnGRasterDevice *dev = new vnGRasterDevice(20, 20, kConfig_16, nullptr);
  std::memset(dev->fDeviceBitmap.fImage, 0, (size_t)dev->fDeviceBitmap.ImageSize());
  vnGCursorHandler *c = new vnGCursorHandler(&dev->fDeviceBitmap);
  OwnedBitmap img(kConfig_32, 2, 2, 0, 0xFF);
  c->SetImage(&img.bitmap, 0, 0);
  c->MoveTo(5, 5);
  c->Show();
  dev->SetCursor(c);
  vnGAttribute *paint = Paint(255, 255, 0, 0);
  vnRect r = R(0, 0, 10, 10);
  dev->SaveLayer(nullptr, nullptr);
  dev->DrawRect(&r, paint);
  dev->Restore();
  uint16_t *p = (uint16_t *)dev->fDeviceBitmap.fImage;
  EXPECT_NE(p[0], 0);
  EXPECT_EQ(p[5 * 20 + 5], 0xFFFF); /* the cursor, drawn again over the composite */
  c->Hide();
  EXPECT_EQ(p[5 * 20 + 5], p[0]); /* the save-under holds the composite */
  dev->SetCursor(nullptr);

  AreaRecorder *rec = new AreaRecorder(false);
  dev->SetBounder(rec);
  vnRect part = R(2, 3, 8, 9);
  dev->SaveLayer(&part, nullptr);
  dev->DrawRect(&r, paint);
  size_t drawn = rec->rects.size();
  dev->Restore();
  ASSERT_EQ(rec->rects.size(), drawn + 1);
  EXPECT_EQ(rec->rects.back(), (vnIntRect{2, 3, 8, 9}));
  std::memset(dev->fDeviceBitmap.fImage, 0, (size_t)dev->fDeviceBitmap.ImageSize());
  dev->SaveLayer(&part, nullptr);
  dev->DrawRect(&r, paint);
  rec->fCancel = true;
  dev->Restore();
  EXPECT_EQ(p[4 * 20 + 4], 0); /* cancelled: nothing composited */
  dev->SetBounder(nullptr);
  rec->UnRef();
  paint->UnRef();
  c->UnRef();
  dev->UnRef();
}

/* Whatever the device draws, it draws into a layer: 16-bit and indexed
** bitmaps and sprites land as they would directly, and a transformed
** bitmap is drawn too. */
TEST(RasterLayer, EveryBitmapDrawsIntoALayer) {
  OwnedBitmap b16(kConfig_16, 5, 4);
  for (int32_t y = 0; y < 4; y++)
    for (int32_t x = 0; x < 5; x++) b16.At16(x, y) = (uint16_t)(0x1234 + 0x0421 * (x + 5 * y));
  OwnedBitmap b8(kConfig_Index8, 5, 4);
  vnGColorTable *table = new vnGColorTable;
  table->SetCount(4);
  vnGColor32 colors[4] = {0xFF102030u, 0xFFF0E0D0u, 0xFF00FF00u, 0xFF0000FFu};
  table->SetColors(0, 4, colors);
  b8.bitmap.SetColorTable(table);
  table->UnRef();
  for (int32_t y = 0; y < 4; y++)
    for (int32_t x = 0; x < 5; x++) b8.At8(x, y) = (uint8_t)((x + y) & 3);
  vnGAttribute *paint = Paint(255, 0, 0, 0);
  for (const vnGBitmap *src : {&b16.bitmap, &b8.bitmap}) {
    SCOPED_TRACE((int)src->Config());
    vnGRasterDevice *direct = Device(kConfig_16), *layered = Device(kConfig_16);
    direct->DrawBitmap(src, 3 << 16, 2 << 16, paint);
    direct->DrawSprite(src, 12, 9, paint);
    layered->SaveLayer(nullptr, nullptr);
    EXPECT_EQ(ThrownBy([&] {
                layered->DrawBitmap(src, 3 << 16, 2 << 16, paint);
                layered->DrawSprite(src, 12, 9, paint);
              }),
              (vnException{-1, -1}));
    layered->Restore();
    EXPECT_EQ(Pixels(layered), Pixels(direct));
    /* Scaled: drawn, not thrown. */
    vnGRasterDevice *scaled = Device(kConfig_16), *before = Device(kConfig_16);
    scaled->SaveLayer(nullptr, nullptr);
    scaled->Scale(2 << 16, 2 << 16);
    EXPECT_EQ(ThrownBy([&] { scaled->DrawBitmap(src, 1 << 16, 1 << 16, paint); }), (vnException{-1, -1}));
    scaled->Restore();
    EXPECT_NE(Pixels(scaled), Pixels(before));
    for (vnGRasterDevice *d : {direct, layered, scaled, before}) d->UnRef();
  }
  /* Semi-transparent entries (stored premultiplied): a layer draws them
  ** as the device does directly, the stored colour copied opaque (the
  ** index source's worker is opaque); sprites and bitmaps alike. */
  vnGColorTable *clear = new vnGColorTable;
  clear->SetCount(2);
  vnGColor32 halves[2] = {0x80808080u, 0x40004000u};
  clear->SetColors(0, 2, halves);
  b8.bitmap.SetColorTable(clear);
  clear->UnRef();
  vnGRasterDevice *direct = Device(kConfig_16), *layered = Device(kConfig_16), *before = Device(kConfig_16);
  for (int32_t y = 0; y < 4; y++)
    for (int32_t x = 0; x < 5; x++) b8.At8(x, y) = (uint8_t)((x + y) & 1);
  direct->DrawBitmap(&b8.bitmap, 3 << 16, 2 << 16, paint);
  direct->DrawSprite(&b8.bitmap, 12, 9, paint);
  layered->SaveLayer(nullptr, nullptr);
  layered->DrawBitmap(&b8.bitmap, 3 << 16, 2 << 16, paint);
  layered->DrawSprite(&b8.bitmap, 12, 9, paint);
  layered->Restore();
  EXPECT_EQ(Pixels(layered), Pixels(direct));
  const uint16_t *d16 = (const uint16_t *)direct->fDeviceBitmap.fImage;
  const uint16_t *b16p = (const uint16_t *)before->fDeviceBitmap.fImage;
  for (int32_t at : {2 * 24 + 3, 9 * 24 + 12}) {
    EXPECT_NE(d16[at], b16p[at]);
    EXPECT_EQ(d16[at], vnPack16(0x80 >> 2, 0x80 >> 3, 0x80 >> 3));
  }
  for (vnGRasterDevice *d : {direct, layered, before}) d->UnRef();
  paint->UnRef();
}

/* A device without a bitmap has no bounds: drawing does nothing. */
TEST(RasterLayer, DeviceWithoutBitmapDrawsNothing) {
  vnGRasterDevice *dev = Device(kConfig_16);
  dev->SetBitmap(nullptr);
  vnIntRect bounds;
  dev->GetBounds(&bounds);
  EXPECT_EQ(bounds, (vnIntRect{0, 0, 0, 0}));
  vnGAttribute *paint = Paint(255, 255, 255, 255);
  vnRect r = R(0, 0, 24, 20);
  EXPECT_EQ(ThrownBy([&] {
              dev->DrawRect(&r, paint);
              dev->DrawPaint(paint);
              dev->SaveLayer(nullptr, nullptr);
              dev->DrawRect(&r, paint);
              dev->Restore();
            }),
            (vnException{-1, -1}));
  EXPECT_EQ(dev->fDeviceBitmap.fImage, nullptr);
  paint->UnRef();
  dev->UnRef();
}

}  // namespace
}  // namespace vnglayer_test
