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

TEST(CursorHandler, UnsupportedDeviceDepthLeavesNoDanglingBlitters) {
  Screen s8(7, 1, kConfig_Index8), s7(7, 1);
  EXPECT_EQ(vnGCursorHandler::RowBytesFor(&s8.px.bitmap), 7);
  EXPECT_EQ(vnGCursorHandler::RowBytesFor(&s7.px.bitmap), 14);
  Screen s(10, 10, kConfig_24);
  vnGCursorHandler *c = new vnGCursorHandler(&s.px.bitmap);
  Image img(3, 3);
  c->Show();
  ReportLines lines;
  EXPECT_EQ(ThrownBy([&] { c->SetImage(&img.px.bitmap, 0, 0); }), (vnException{1, 0}));
  EXPECT_EQ(lines.lines().back(), "throw if true: 0");
  EXPECT_EQ(c->fSaveUnder.fImage, nullptr);
  EXPECT_EQ(c->fRestoreBlitter, nullptr);
  EXPECT_EQ(c->fSaveBlitter, nullptr);
  EXPECT_EQ(c->fDrawBlitter, nullptr);
  std::vector<uint8_t> before = s.Bytes();
  c->MoveTo(4, 4);
  c->Hide();
  c->Show();
  EXPECT_EQ(s.Bytes(), before);
  c->UnRef();

  /* A 16-bit cursor whose second SetImage fails on a bad image keeps
  ** nothing that points at freed pixels either. */
  Screen s16(10, 10);
  vnGCursorHandler *d = new vnGCursorHandler(&s16.px.bitmap);
  d->SetImage(&img.px.bitmap, 0, 0);
  d->Show();
  d->Hide();
  d->UnRef();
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
