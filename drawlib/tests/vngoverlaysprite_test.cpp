#include "vngoverlaysprite.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "vngattribute.h"
#include "vngrasterdevice.h"
#include "vngspriteblitter.h"
#include "vngtest_bitmap.h"
#include "vntest_util.h"

namespace vngoverlaysprite_test {
namespace {

/* A 16-bit device with a pattern. */
struct Screen {
  OwnedBitmap px;
  Screen(int32_t w, int32_t h, uint8_t config = kConfig_16) : px(config, w, h) {
    for (size_t i = 0; i < px.storage.size(); i++) px.storage[i] = (uint8_t)(i * 13 + 1);
  }
  std::vector<uint8_t> Bytes() { return px.Pixels(); }
};

/* An opaque 32-bit image, every pixel white. */
struct Image {
  OwnedBitmap px;
  Image(int32_t w, int32_t h) : px(kConfig_32, w, h, 0, 0xFF) {}
};

TEST(CursorHandler, ShowsNestAndHideRestoresTheBytes) {
  Screen s(40, 30);
  std::vector<uint8_t> before = s.Bytes();
  vnGCursorHandler *c = new vnGCursorHandler(&s.px.bitmap);
  Image img(5, 4);
  c->SetImage(&img.px.bitmap, 1, 1);
  c->MoveTo(10, 10);
  EXPECT_EQ(s.Bytes(), before); /* hidden: nothing drawn */
  c->Show();
  EXPECT_EQ(s.px.At16(9, 9), 0xFFFF);
  EXPECT_EQ(s.px.At16(13, 12), 0xFFFF);
  std::vector<uint8_t> shown = s.Bytes();
  EXPECT_NE(shown, before);
  c->Show();
  c->Hide();
  EXPECT_EQ(s.Bytes(), shown); /* still on screen */
  c->Hide();
  EXPECT_EQ(s.Bytes(), before);
  EXPECT_FALSE(c->IsShown());
  c->UnRef();
}

TEST(CursorHandler, MovesClampAndStayInsideTheDevice) {
  Screen s(720, 480);
  std::vector<uint8_t> before = s.Bytes();
  vnGCursorHandler *c = new vnGCursorHandler(&s.px.bitmap);
  Image img(6, 6);
  c->SetImage(&img.px.bitmap, 0, 0);
  c->MoveTo(-5, 10000);
  vnGIntPoint p;
  c->GetPosition(&p);
  EXPECT_EQ(p.fX, 0);
  EXPECT_EQ(p.fY, 479);
  c->Show(); /* reaches past the bottom edge */
  EXPECT_EQ(s.px.At16(0, 479), 0xFFFF);
  EXPECT_EQ(s.px.At16(5, 479), 0xFFFF);
  /* Moving to the same place touches nothing. */
  std::vector<uint8_t> shown = s.Bytes();
  c->MoveTo(0, 479);
  c->MoveBy(0, 0);
  EXPECT_EQ(s.Bytes(), shown);
  c->MoveBy(700, -400);
  c->GetPosition(&p);
  EXPECT_EQ(p.fX, 700);
  EXPECT_EQ(p.fY, 79);
  EXPECT_EQ(s.px.At16(0, 479), before[479 * 1440] | (before[479 * 1440 + 1] << 8));
  vnGIntPoint to = {719, 0};
  c->SetPosition(&to);
  c->SetPosition(nullptr);
  c->Hide();
  EXPECT_EQ(s.Bytes(), before);
  c->UnRef();
}

TEST(CursorHandler, NewImageOfAShownCursor) {
  Screen s(30, 30);
  std::vector<uint8_t> before = s.Bytes();
  vnGCursorHandler *c = new vnGCursorHandler(&s.px.bitmap);
  Image small(3, 3), big(6, 2);
  c->MoveTo(10, 10);
  c->Show();
  c->SetImage(&small.px.bitmap, 0, 0);
  EXPECT_EQ(s.px.At16(12, 12), 0xFFFF);
  c->SetImage(&big.px.bitmap, 5, 1);
  EXPECT_NE(s.px.At16(12, 12), 0xFFFF); /* the old image's place restored */
  EXPECT_EQ(s.px.At16(5, 9), 0xFFFF);
  EXPECT_EQ(s.px.At16(10, 10), 0xFFFF);
  c->SetImage(nullptr, 0, 0); /* only the hot spot */
  EXPECT_EQ(c->fHotSpot.fX, 0);
  c->fHotSpot = {5, 1};
  c->Hide();
  EXPECT_EQ(s.Bytes(), before);
  c->UnRef();
}

TEST(CursorHandler, RowBytesAndAnUnsupportedDeviceDepth) {
  Screen s8(7, 1, kConfig_Index8), s7(7, 1);
  EXPECT_EQ(vnGCursorHandler::RowBytesFor(&s8.px.bitmap), 7);
  EXPECT_EQ(vnGCursorHandler::RowBytesFor(&s7.px.bitmap), 14);
  Screen s(10, 10, kConfig_24);
  std::vector<uint8_t> before = s.Bytes();
  vnGCursorHandler *c = new vnGCursorHandler(&s.px.bitmap);
  Image img(3, 3);
  c->Show();
  ReportLines lines;
  EXPECT_EQ(ThrownBy([&] { c->SetImage(&img.px.bitmap, 0, 0); }), (vnException{1, 0}));
  EXPECT_EQ(lines.lines().back(), "throw if true: 0");
  EXPECT_EQ(c->fSaveUnder.fImage, nullptr);
  c->MoveTo(4, 4);
  c->Hide();
  c->Show();
  EXPECT_EQ(s.Bytes(), before);
  c->UnRef();
}

/* A shown cursor with an image, a save-under and its three blitters gets
** a new image too large for a save-under: SetImage takes the old image
** off, frees the old save-under and then throws.  The blitters must not
** outlive those pixels; afterwards the cursor draws nothing (ASan checks
** no freed byte is touched) until an image that fits comes. */
TEST(CursorHandler, FailedNewImageLeavesNoDanglingBlitters) {
  struct Case {
    int32_t width, height;
    const char *why;
  };
  const Case cases[] = {
      {0x40000000, 1, "a row of more than 2^31 bytes"},
      {40000, 40000, "a save-under of more than 2^31 bytes"},
  };
  for (const Case &k : cases) {
    Screen s(30, 20);
    std::vector<uint8_t> before = s.Bytes();
    vnGCursorHandler *c = new vnGCursorHandler(&s.px.bitmap);
    Image img(4, 3);
    c->SetImage(&img.px.bitmap, 0, 0);
    c->MoveTo(5, 5);
    c->Show();
    ASSERT_NE(c->fSaveUnder.fImage, nullptr);
    ASSERT_NE(c->fDrawBlitter, nullptr);
    EXPECT_EQ(s.px.At16(5, 5), 0xFFFF);

    /* Only the size is read before the throw: the pixels are never used. */
    vnGBitmap huge(kConfig_32);
    huge.fWidth = k.width;
    huge.fHeight = k.height;
    huge.fRowBytes = 4;
    huge.fImage = img.px.bitmap.fImage;
    ReportLines lines;
    EXPECT_EQ(ThrownBy([&] { c->SetImage(&huge, 1, 1); }), (vnException{4, 0})) << k.why;
    EXPECT_EQ(lines.lines().back(), "bad param: 0");
    EXPECT_EQ(s.Bytes(), before) << k.why; /* the old image was taken off */
    EXPECT_EQ(c->fSaveUnder.fImage, nullptr);
    EXPECT_EQ(c->fRestoreBlitter, nullptr);
    EXPECT_EQ(c->fSaveBlitter, nullptr);
    EXPECT_EQ(c->fDrawBlitter, nullptr);
    EXPECT_TRUE(c->IsShown());

    /* Shown, moved, hidden and shown again: nothing drawn, nothing read. */
    c->MoveTo(12, 8);
    c->DrawShow();
    c->DrawHide();
    c->Hide();
    c->Show();
    c->Show();
    c->MoveBy(-3, 2);
    c->Hide();
    EXPECT_EQ(s.Bytes(), before) << k.why;

    /* An image that fits brings the cursor back, still shown once. */
    c->SetImage(&img.px.bitmap, 0, 0);
    EXPECT_EQ(s.px.At16(9, 10), 0xFFFF);
    EXPECT_EQ(s.px.At16(12, 12), 0xFFFF);
    c->Hide();
    EXPECT_FALSE(c->IsShown());
    EXPECT_EQ(s.Bytes(), before) << k.why;
    c->UnRef();
  }
}

/* Draw blitter that fails on every span. */
class FailingSprite : public SpriteBlit_D16 {
 public:
  using SpriteBlit_D16::SpriteBlit_D16;
  void BlitH(int32_t, int32_t, int32_t) override { vnThrowIfTrue(true); }
  void BlitRect(int32_t, int32_t, int32_t, int32_t) override { vnThrowIfTrue(true); }
};

/* The raster device's cursor guard puts the cursor back in its
** destructor: a failure there is reported, never thrown (a throwing
** destructor would end the program). */
TEST(CursorHandler, FailedReshowAfterADrawOnlyReports) {
  vnGRasterDevice *dev = new vnGRasterDevice(20, 20, kConfig_16, nullptr);
  std::memset(dev->fDeviceBitmap.fImage, 0, (size_t)dev->fDeviceBitmap.ImageSize());
  vnGCursorHandler *c = new vnGCursorHandler(&dev->fDeviceBitmap);
  Image img(2, 2);
  c->SetImage(&img.px.bitmap, 0, 0);
  c->MoveTo(5, 5);
  c->Show();
  c->fDrawBlitter->UnRef();
  c->fDrawBlitter = new FailingSprite(&dev->fDeviceBitmap, &img.px.bitmap, 0, 0);
  dev->SetCursor(c);
  VNScanHandler *chain = dev->fDraw.fBounder;
  vnGAttribute *paint = new vnGAttribute;
  vnGColor red = Color8(255, 255, 0, 0);
  paint->SetColor(&red);
  vnRect r;
  r.Set(0, 0, 10 << 16, 10 << 16);
  ReportLines lines;
  EXPECT_EQ(ThrownBy([&] { dev->DrawRect(&r, paint); }), (vnException{-1, -1}));
  EXPECT_EQ(lines.Count("throw if true: 0"), 1u);
  EXPECT_EQ(lines.Count("cursor not shown again: 0"), 1u);
  EXPECT_EQ(dev->fDraw.fBounder, chain); /* the guard unlinked itself */
  uint16_t *p = (uint16_t *)dev->fDeviceBitmap.fImage;
  EXPECT_NE(p[5 * 20 + 5], 0xFFFF); /* the rectangle, not the cursor */
  EXPECT_EQ(p[5 * 20 + 5], p[0]);
  EXPECT_NE(p[0], 0);
  dev->SetCursor(nullptr);
  paint->UnRef();
  c->UnRef();
  dev->UnRef();
}

TEST(CursorHandler, RasterDeviceProtectsTheCursorDuringDraws) {
  vnGRasterDevice *dev = new vnGRasterDevice(20, 20, kConfig_16, nullptr);
  std::memset(dev->fDeviceBitmap.fImage, 0, (size_t)dev->fDeviceBitmap.ImageSize());
  vnGCursorHandler *c = new vnGCursorHandler(&dev->fDeviceBitmap);
  Image img(2, 2);
  c->SetImage(&img.px.bitmap, 0, 0);
  c->MoveTo(5, 5);
  c->Show();
  dev->SetCursor(c);
  vnGAttribute *paint = new vnGAttribute;
  vnGColor red = Color8(255, 255, 0, 0);
  paint->SetColor(&red);
  vnRect r;
  r.Set(0, 0, 10 << 16, 10 << 16);
  dev->DrawRect(&r, paint);
  uint16_t *p = (uint16_t *)dev->fDeviceBitmap.fImage;
  EXPECT_EQ(p[5 * 20 + 5], 0xFFFF); /* drawn again over the new pixels */
  c->Hide();
  EXPECT_EQ(p[5 * 20 + 5], p[0]); /* the save-under holds the draw */
  EXPECT_NE(p[0], 0);
  dev->SetCursor(nullptr);
  paint->UnRef();
  c->UnRef();
  dev->UnRef();
}

}  // namespace
}  // namespace vngoverlaysprite_test
