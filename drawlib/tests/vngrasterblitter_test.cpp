/*
 * Tests blitter construction and selection. D16_Shader_Blitter derives its cached colour row and
 * transfer mode from the colour and mask format, and references and informs a given mode.
 * vnGNullRasterBlitter keeps a device copy that holds the colour table. vnGBlitter::Choose asks
 * the attribute's transfer mode first, then falls back to a blitter chosen by the device config.
 * It throws for 24-bit and none configs.
 */
#include "vngrasterblitter.h"

#include <gtest/gtest.h>

#include "vngattribute.h"
#include "vngmaskblitters16.h"
#include "vngmaskblitters8.h"
#include "vngtest_bitmap.h"
#include "vngxfermode.h"
#include "vntest_util.h"

namespace vngrasterblitter_test {

namespace {

TEST(GShaderBlitter, ColourAndMode) {
  OwnedBitmap dev(kConfig_16, 4, 4);
  struct Case {
    uint16_t a;
    int32_t kind;
    uint32_t color;
    bool opaqueMode;
  } cases[] = {
      {0x8000, kMaskFormat_A8, 0x80808080, false},
      {0xFFFF, kMaskFormat_A8, 0xFFFFFFFF, true},
      {0xFFFF, kMaskFormat_ThreePlane, 0xFFFFFFFF, false},
  };
  for (const Case &c : cases) {
    vnGColor color;
    // The channels are 16-bit; alpha 0x8000 over white yields 0x80808080, with each 8-bit channel
    // scaled to the alpha.
    color.Set(c.a, 0xFFFF, 0xFFFF, 0xFFFF);
    D16_Shader_Blitter b(&dev.bitmap, nullptr, nullptr, &color, c.kind);
    EXPECT_EQ(b.fColor.fValue, c.color);
    // Every entry of the cached colour row holds the same value.
    for (int i = 0; i < Shader_Blitter::kRowCount; i++) EXPECT_EQ(b.fColorRow[i].fValue, c.color);
    // Only a fully opaque colour with an A8 mask gets the opaque mode; a three-plane mask gets the
    // alpha mode even when opaque.
    EXPECT_EQ(dynamic_cast<vnGOpaqueMode *>(b.fXferMode) != nullptr, c.opaqueMode);
    EXPECT_EQ(dynamic_cast<vnGAlphaMode *>(b.fXferMode) != nullptr, !c.opaqueMode);
    // SetContext returns false for these blitters in every case.
    EXPECT_FALSE(b.SetContext(&dev.bitmap, nullptr, c.kind));
  }
}

struct SourceTellingMode : vnGAlphaMode {
  // -1 means never told; otherwise it holds 1 for opaque and 0 for not.
  int told = -1;
  void SetSourceOpaque(bool opaque) override { told = opaque; }
};

TEST(GShaderBlitter, GivenModeIsReferencedAndTold) {
  OwnedBitmap dev(kConfig_16, 4, 4);
  SourceTellingMode *mode = new SourceTellingMode;
  vnGColor color;
  color.Set(0xFFFF, 0, 0, 0);
  {
    // An opaque black colour is reported as opaque, and the blitter holds a reference on the mode
    // for its lifetime.
    D16_Shader_Blitter b(&dev.bitmap, nullptr, mode, &color, kMaskFormat_Bit);
    EXPECT_EQ(mode->told, 1);
    EXPECT_EQ(mode->GetRefCnt(), 2);
    EXPECT_EQ(b.fXferMode, mode);
  }
  EXPECT_EQ(mode->GetRefCnt(), 1);
  mode->UnRef();
}

TEST(GRasterBlitter, DeviceCopyHoldsTheColourTable) {
  vnGColorTable *table = new vnGColorTable;
  table->SetDefault();
  OwnedBitmap dev(kConfig_Index8, 4, 4);
  dev.bitmap.SetColorTable(table);
  {
    vnGNullRasterBlitter b(&dev.bitmap);
    // Three references: the test's, the bitmap's and the blitter's device copy, which shares the
    // same pixels.
    EXPECT_EQ(table->GetRefCnt(), 3);
    EXPECT_EQ(b.fDevice.fImage, dev.bitmap.fImage);
    EXPECT_EQ(b.GetAlpha(), nullptr);
    // These calls only show the null blitter accepts spans on this device without throwing.
    b.BlitH(0, 0, 4);
    b.BlitRect(0, 0, 4, 4);
    EXPECT_FALSE(b.SetContext(&dev.bitmap, nullptr, 0));
  }
  EXPECT_EQ(table->GetRefCnt(), 2);
  table->UnRef();
}

/* A mode that supplies its own blitter, or declines. */
struct OwnBlitterMode : vnGXferMode {
  bool offer = false;
  vnGBlitter *ChooseBlitter(const vnGBitmap *device, vnGShader *, const vnGColor *, int32_t) override {
    // A null return makes Choose fall back to the device-based blitter.
    return offer ? new vnGNullRasterBlitter(device) : nullptr;
  }
};

TEST(GBlitterChoose, ModeFirstThenDevice) {
  vnGAttribute *attr = new vnGAttribute(0);
  OwnedBitmap d16(kConfig_16, 4, 4);
  OwnBlitterMode *mode = new OwnBlitterMode;
  attr->SetXferMode(mode);
  vnGBlitter *b = vnGBlitter::Choose(&d16.bitmap, attr, kMaskFormat_Bit);
  EXPECT_NE(dynamic_cast<D16_Shader_Blitter *>(b), nullptr); /* declined: by the device */
  b->UnRef();
  mode->offer = true;
  b = vnGBlitter::Choose(&d16.bitmap, attr, kMaskFormat_Bit);
  EXPECT_NE(dynamic_cast<vnGNullRasterBlitter *>(b), nullptr);
  b->UnRef();
  attr->SetXferMode(nullptr);
  mode->UnRef();

  vnGColorTable *table = new vnGColorTable;
  table->SetDefault();
  OwnedBitmap d8(kConfig_Index8, 4, 4);
  d8.bitmap.SetColorTable(table);
  b = vnGBlitter::Choose(&d8.bitmap, attr, kMaskFormat_Bit);
  // An index-8 device with a default table gets TAVO8_Opaque_Blitter for this attribute.
  EXPECT_NE(dynamic_cast<TAVO8_Opaque_Blitter *>(b), nullptr);
  b->UnRef();
  table->UnRef();

  ReportLines lines;
  /* 32-bit devices (layers) and alpha devices have blitters of their own. */
  for (uint8_t config : {kConfig_24, kConfig_None}) {
    OwnedBitmap dev(config, 4, 4);
    // Both configs throw code 3 with "nil param".
    EXPECT_EQ(ThrownBy([&] { vnGBlitter::Choose(&dev.bitmap, attr, kMaskFormat_Bit); }), (vnException{3, 0}));
    EXPECT_EQ(lines.lines().back(), "nil param: 0");
  }
  attr->UnRef();
}

}  // namespace

}  // namespace vngrasterblitter_test
