/*
 * Tests vnGAttribute, the reference-counted drawing state that holds colour, stroke and text
 * settings and the shader, transfer mode and other objects attached to it, along with the colour
 * value types. The tests cover the defaults, setters that return whether the value changed and log
 * a report line on refused input, copies and clones with their reference counts, the scoped
 * frame-flag helpers, and stroke width under a matrix. They also cover the blitter cache that
 * ChooseBlitter keeps and drops. ReportLines collects the logged lines so a test can compare them.
 */
#include "vngattribute.h"

#include <gtest/gtest.h>

#include "vngmaskblitters16.h"
#include "vngpatheffect.h"
#include "vngshader.h"
#include "vngtest_bitmap.h"
#include "vngxfermode.h"
#include "vntest_util.h"

namespace {

// Holds the only reference to a new attribute and drops it at scope exit.
struct AttrRef {
  vnGAttribute *a;
  explicit AttrRef(uint32_t flags = 0) : a(new vnGAttribute(flags)) {}
  ~AttrRef() { a->UnRef(); }
};

TEST(GAttribute, Defaults) {
  AttrRef r;
  vnGAttribute *a = r.a;
  EXPECT_EQ(a->GetFlags(), 0u);
  vnGColor black;
  black.Set(0xFFFF, 0, 0, 0);
  EXPECT_EQ(a->GetColor(), black);
  EXPECT_EQ(a->GetFrameSize(), 0);
  // Values are 16.16 fixed point: the default miter limit is 4.0 and the default text size below
  // is 12.0.
  EXPECT_EQ(a->GetMiterLimit(), 0x40000);
  EXPECT_EQ(a->GetMinWidth(), 0);
  EXPECT_EQ(a->GetTextSize(), 0xC0000);
  EXPECT_EQ(a->GetTextEncoding(), 0);
  EXPECT_EQ(a->GetTextFont(), 0u);
  EXPECT_FALSE(a->GetTextFace(nullptr));
  EXPECT_FALSE(a->GetTextSpacing(nullptr));
  EXPECT_EQ(a->GetShader(), nullptr);
  EXPECT_EQ(a->GetXferMode(), nullptr);
  EXPECT_EQ(a->GetMaskFilter(), nullptr);
  EXPECT_EQ(a->GetPathEffect(), nullptr);
  EXPECT_EQ(a->GetRasterizer(), nullptr);
  EXPECT_EQ(a->GetImageFilter(), nullptr);
  EXPECT_EQ(a->GetColorIndex(), -1);
  EXPECT_EQ(a->GetStrokeFlags(), 0u);
  // A new attribute starts with its simple strike marked as needing to be built.
  EXPECT_EQ(a->fSimpleStrikeDirty, 1u);
  vnGAttribute unchecked(0x100); /* the constructor does not check */
  EXPECT_EQ(unchecked.GetFlags(), 0x100u);
}

TEST(GAttribute, SetterRefusals) {
  AttrRef r;
  vnGAttribute *a = r.a;
  ReportLines lines;
  // Setters return true only when the stored value changes, so the second identical call returns
  // false.
  EXPECT_TRUE(a->SetFlags(0x80000001));
  EXPECT_FALSE(a->SetFlags(0x80000001));
  // Refused values leave the flags as they were and log the value in decimal, as the expected
  // lines below show.
  EXPECT_FALSE(a->SetFlags(0x100));
  EXPECT_FALSE(a->SetFlags(0x4000));
  EXPECT_EQ(a->GetFlags(), 0x80000001u);
  // Text size must be above zero; 1 is the smallest value accepted.
  EXPECT_FALSE(a->SetTextSize(0));
  EXPECT_FALSE(a->SetTextSize(-1));
  EXPECT_TRUE(a->SetTextSize(1));
  EXPECT_FALSE(a->SetCapType(3));
  EXPECT_FALSE(a->SetJoinType(255));
  EXPECT_FALSE(a->SetFrameSize(-1));
  EXPECT_FALSE(a->SetMiterLimit(-2));
  EXPECT_FALSE(a->SetMinWidth(-3));
  EXPECT_FALSE(a->SetTextEncoding(3));
  EXPECT_FALSE(a->SetColor(nullptr));
  std::vector<std::string> want = {"bad flags: 256", "bad flags: 16384", "bad text size: 0", "bad text size: -1",
                                   "bad capType: 3", "bad joinType: 255", "bad frameSize: -1",
                                   "bad miter limit: -2", "bad min width: -3", "bad text encoding: 3",
                                   "color is nil: 0"};
  EXPECT_EQ(lines.lines(), want);
  // Cap 2 maps to the square-cap stroke flag and join 1 to the round-join flag; the reverse
  // mapping gives cap 1 for round and join 2 for bevel.
  EXPECT_TRUE(a->SetCapType(2));
  EXPECT_TRUE(a->GetStrokeFlags() & kStrokeFlag_SquareCap);
  EXPECT_TRUE(a->SetJoinType(1));
  EXPECT_EQ(a->GetStrokeFlags(), (uint32_t)(kStrokeFlag_SquareCap | kStrokeFlag_RoundJoin));
  EXPECT_TRUE(a->SetStrokeFlags(kStrokeFlag_RoundCap | kStrokeFlag_BevelJoin));
  EXPECT_EQ(a->GetCapType(), 1);
  EXPECT_EQ(a->GetJoinType(), 2);
  EXPECT_TRUE(a->SetARGB(0x8000, 1, 2, 3));
  EXPECT_FALSE(a->SetARGB(0x8000, 1, 2, 3));
}

TEST(GAttribute, FaceAndSpacing) {
  AttrRef r;
  vnGAttribute *a = r.a;
  ReportLines lines;
  vnGTextFace face; /* the record's constructor gives the default face */
  EXPECT_EQ(face.fEmbolden, 0x10000);
  EXPECT_EQ(face.fHorizScale, 0x10000);
  EXPECT_TRUE(face.IsDefault());
  // Setting the default face while none is stored is no change, so it returns false; a non-default
  // field such as fSkew makes it a change.
  EXPECT_FALSE(a->SetTextFace(&face));
  face.fSkew = 0x4000;
  EXPECT_TRUE(a->SetTextFace(&face));
  EXPECT_FALSE(a->SetTextFace(&face));
  vnGTextFace got;
  EXPECT_TRUE(a->GetTextFace(&got));
  EXPECT_EQ(got, face);
  face.fSkew = 0;
  EXPECT_TRUE(a->SetTextFace(&face)); /* the default face removes the record */
  EXPECT_FALSE(a->GetTextFace(nullptr));
  face.fEmbolden = 0;
  // A zero embolden value is refused and logged with value 0.
  EXPECT_FALSE(a->SetTextFace(&face));
  EXPECT_EQ(lines.Count("bad textface: 0"), 1u);

  vnGTextSpacing spacing;
  EXPECT_EQ(spacing.fFlags, 0u);
  EXPECT_EQ(spacing.fAlign, 0);
  EXPECT_EQ(spacing.fSpaceExtra, 0);
  EXPECT_EQ(spacing.fLetterExtra, 0);
  spacing.fFlags = 2;
  // Spacing flags above 1 are refused. Like the default face, an all-zero spacing record removes
  // the stored record.
  EXPECT_FALSE(a->SetTextSpacing(&spacing));
  EXPECT_EQ(lines.Count("bad textspacing: 2"), 1u);
  spacing.fFlags = 1;
  EXPECT_TRUE(a->SetTextSpacing(&spacing));
  EXPECT_FALSE(a->SetTextSpacing(&spacing));
  EXPECT_TRUE(a->GetTextSpacing(nullptr));
  vnGTextSpacing zero;
  EXPECT_TRUE(a->SetTextSpacing(&zero));
  EXPECT_FALSE(a->GetTextSpacing(nullptr));
  EXPECT_FALSE(a->SetTextSpacing(nullptr));
}

TEST(GAttribute, ColorIndexAndCopies) {
  AttrRef r;
  vnGAttribute *a = r.a;
  // Setting an index also turns on the colour-index flag; -1 later clears the index.
  a->SetColorIndex(7);
  EXPECT_EQ(a->GetColorIndex(), 7);
  EXPECT_TRUE(a->GetFlags() & kAttrFlag_ColorIndex);
  vnGTextFace face;
  face.fExtraAdvance = 0x20000;
  a->SetTextFace(&face);
  vnGXferMode *mode = new vnGAlphaMode;
  a->SetXferMode(mode);
  // The attribute holds its own reference besides the one from new.
  EXPECT_EQ(mode->GetRefCnt(), 2);
  {
    // The copy shares the transfer mode, adding one reference, but gets its own text-face record,
    // so each one can be released on its own.
    vnGAttribute copy(*a);
    EXPECT_EQ(copy.GetColorIndex(), 7);
    EXPECT_EQ(copy.GetXferMode(), mode);
    EXPECT_EQ(mode->GetRefCnt(), 3);
    vnGTextFace got;
    EXPECT_TRUE(copy.GetTextFace(&got));
    EXPECT_EQ(got, face);
    EXPECT_NE(copy.fTextFace, a->fTextFace); /* its own record */
  }
  // Destroying the copy gave back its reference.
  EXPECT_EQ(mode->GetRefCnt(), 2);
  a->SetColorIndex(-1);
  EXPECT_EQ(a->GetColorIndex(), -1);
  a->SetXferMode(nullptr);
  EXPECT_EQ(mode->GetRefCnt(), 1);
  mode->UnRef();

  // The clone starts with the same settings but is a separate object: resizing its text leaves the
  // original at its default 12.0.
  vnGAttribute *clone = a->CloneForStdSize(0);
  EXPECT_EQ(clone->GetFlags(), a->GetFlags());
  EXPECT_EQ(clone->GetColor(), a->GetColor());
  EXPECT_EQ(clone->GetTextSize(), a->GetTextSize());
  clone->SetTextSize(0x50000);
  EXPECT_EQ(a->GetTextSize(), 0xC0000);
  clone->UnRef();
}

TEST(GAttribute, FrameHelpers) {
  AttrRef r(kAttrFlag_AntiAlias);
  {
    // FrameOn sets the frame flag for its scope and FrameOff clears it for its own. Each puts back
    // what it found, so they nest.
    vnGAttributeFrameOn on(r.a);
    EXPECT_EQ(r.a->GetFlags(), (uint32_t)(kAttrFlag_AntiAlias | kAttrFlag_Frame));
    {
      vnGAttributeFrameOff off(r.a);
      EXPECT_EQ(r.a->GetFlags(), (uint32_t)kAttrFlag_AntiAlias);
    }
    EXPECT_TRUE(r.a->GetFlags() & kAttrFlag_Frame);
  }
  EXPECT_EQ(r.a->GetFlags(), (uint32_t)kAttrFlag_AntiAlias);
}

TEST(GAttribute, ComputeFrameSize) {
  AttrRef r;
  vnGAttribute *a = r.a;
  a->SetFrameSize(0x10000);
  // With no matrix the frame size comes back as stored.
  EXPECT_EQ(a->ComputeFrameSize(nullptr), 0x10000);
  vnMatrix half;
  half.SetScale(0x8000, 0x8000);
  EXPECT_EQ(a->ComputeFrameSize(&half), 0x10000); /* no minimum width */
  a->SetMinWidth(0x10000);
  // The expected 2.0 equals the minimum width 1.0 divided by the 0.5 scale, which is larger than
  // the stored 1.0.
  EXPECT_EQ(a->ComputeFrameSize(&half), 0x20000);
  vnMatrix tiny;
  tiny.SetScale(4, 4);
  // A scale this small is expected to give 0, not a larger width.
  EXPECT_EQ(a->ComputeFrameSize(&tiny), 0);
  vnMatrix big;
  big.SetScale(0x20000, 0x30000);
  // 1.0 divided by either scale, 2 or 3, is below the stored 1.0, so the stored size is expected.
  EXPECT_EQ(a->ComputeFrameSize(&big), 0x10000);
  a->SetFrameSize(0);
  // A zero frame size stays zero even with a minimum width set.
  EXPECT_EQ(a->ComputeFrameSize(&half), 0);
}

TEST(GAttribute, BlitterCacheReusedAndRenewed) {
  AttrRef r;
  vnGAttribute *a = r.a;
  OwnedBitmap dev(kConfig_16, 8, 8);
  // A plain attribute on a 16-bit device gets the opaque 16-bit blitter.
  vnGBlitter *b1 = a->ChooseBlitter(&dev.bitmap, kMaskFormat_Bit, nullptr);
  EXPECT_NE(dynamic_cast<D16_Opaque_Blitter *>(b1), nullptr);
  vnGBlitter *b2 = a->ChooseBlitter(&dev.bitmap, kMaskFormat_Bit, nullptr);
  EXPECT_EQ(b1, b2);
  // Three references: one for each call that returned it and one kept in the attribute's cache.
  EXPECT_EQ(b1->GetRefCnt(), 3);
  b2->UnRef();
  /* Another opaque colour: the same blitter takes it. */
  a->SetARGB(0xFFFF, 0xFFFF, 0, 0);
  // Another opaque colour reuses the cached blitter and updates its pixel.
  b2 = a->ChooseBlitter(&dev.bitmap, kMaskFormat_Bit, nullptr);
  EXPECT_EQ(b1, b2);
  EXPECT_EQ(static_cast<D16_Opaque_Blitter *>(b2)->fPixel, 0xFC00);
  b2->UnRef();
  vnGXferMode *mode = new vnGAlphaMode;
  a->SetXferMode(mode);
  // Setting a transfer mode drops the cached blitter, leaving only the reference the test got as
  // b1.
  EXPECT_EQ(b1->GetRefCnt(), 1); /* the cache let it go */
  b2 = a->ChooseBlitter(&dev.bitmap, kMaskFormat_Bit, nullptr);
  EXPECT_NE(b1, b2);
  EXPECT_NE(dynamic_cast<D16_Shader_Blitter *>(b2), nullptr);
  b1->UnRef();
  /* The shader blitter never accepts a context again. */
  vnGBlitter *b3 = a->ChooseBlitter(&dev.bitmap, kMaskFormat_Bit, nullptr);
  EXPECT_NE(b3, b2);
  // b2 still has only the test's reference, so the attribute did not cache the shader blitter.
  EXPECT_EQ(b2->GetRefCnt(), 1);
  b2->UnRef();
  b3->UnRef();
  mode->UnRef();
}

TEST(GAttribute, ChooseBitmapBlitterChoosesBySource) {
  AttrRef r;
  OwnedBitmap dev(kConfig_16, 2, 2), src(kConfig_32, 2, 2);
  vnMatrix m;
  m.SetScale(0x20000, 0x20000);
  // A bitmap blitter comes back with one reference, held only by the caller, and is not put into
  // the blitter cache.
  vnGBlitter *b = r.a->ChooseBitmapBlitter(&dev.bitmap, 0, &src.bitmap, &m);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetRefCnt(), 1);
  EXPECT_EQ(r.a->GetBlitterCache(), nullptr);
  b->UnRef();
}

// Counts SetContext calls and shades each pixel opaque with its x coordinate in the low bits, so a
// test can see how often the attribute prepares the shader.
struct CountingShader : vnGShader {
  int contexts = 0;
  void SetContext(const vnGBitmap *, vnGAttribute *, const vnMatrix *) override { contexts++; }
  void ShadeRow(int32_t, int32_t x, int32_t count, vnGColor32 *dst) override {
    for (int32_t i = 0; i < count; i++) dst[i] = 0xFF000000 | (uint32_t)(x + i);
  }
};

TEST(GAttribute, ShaderContextAndReferences) {
  CountingShader *shader = new CountingShader;
  {
    AttrRef r;
    r.a->SetShader(shader);
    EXPECT_EQ(shader->GetRefCnt(), 2);
    OwnedBitmap dev(kConfig_16, 4, 4);
    // Choosing a blitter for an A8 mask prepares the shader once through SetContext.
    vnGBlitter *b = r.a->ChooseBlitter(&dev.bitmap, kMaskFormat_A8, nullptr);
    EXPECT_EQ(shader->contexts, 1);
    EXPECT_EQ(shader->GetRefCnt(), 3); /* the blitter holds one too */
    b->UnRef();
  }
  // Once the blitter and the attribute are both gone, only the test's reference is left.
  EXPECT_EQ(shader->GetRefCnt(), 1);
  shader->UnRef();
}

TEST(GAttribute, ImageFilterBounds) {
  vnGImageFilter f;
  vnIntRect src = {1, 2, 3, 4}, out = {0, 0, 0, 0};
  // The base filter passes the source bounds through unchanged.
  EXPECT_TRUE(f.FilterBounds(&src, &out));
  EXPECT_EQ(out, src);
  vnIntRect empty = {5, 5, 5, 9};
  // A rectangle with equal left and right is empty and gives false.
  EXPECT_FALSE(f.FilterBounds(&empty, &out));
  ReportLines lines;
  // A null source throws exception code 3.
  EXPECT_EQ(ThrownBy([&] { f.FilterBounds(nullptr, &out); }), (vnException{3, 0}));
}

TEST(GColorValues, ConversionsAndSetters) {
  vnGColor32 c;
  c.SetARGB(0x12, 0x34, 0x56, 0x78);
  EXPECT_EQ(c.fValue, 0x12345678u);
  vnGColor g;
  // Each 8-bit channel is widened by repeating the byte, so 0x12 becomes 0x1212.
  g.SetColor32(c);
  EXPECT_EQ(g.fA, 0x1212);
  EXPECT_EQ(g.fR, 0x3434);
  EXPECT_EQ(g.fG, 0x5656);
  EXPECT_EQ(g.fB, 0x7878);
  // The full component 0xFFFF maps to 1.0 (0x10000) and other values map unchanged; the reverse
  // clamps into 0..0xFFFF.
  EXPECT_EQ(vnGColor::ComponentToFixed(0xFFFF), 0x10000);
  EXPECT_EQ(vnGColor::ComponentToFixed(0x7FFF), 0x7FFF);
  EXPECT_EQ(vnGColor::FixedToComponent(0x10000), 0xFFFF);
  EXPECT_EQ(vnGColor::FixedToComponent(0x20000), 0xFFFF);
  EXPECT_EQ(vnGColor::FixedToComponent(-5), 0);
  EXPECT_EQ(vnGColor::FixedToComponent(0x7FFF), 0x7FFF);
  // Only red, green and blue change: 0.5 comes back as 0x7FFF after passing through a 16-bit
  // component, and alpha stays 0x1212.
  g.SetRGBFractions(0x10000, 0x8000, 0);
  vnFixed r, gg, b;
  g.GetRGBFractions(&r, &gg, &b);
  EXPECT_EQ(r, 0x10000);
  EXPECT_EQ(gg, 0x7FFF);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(g.fA, 0x1212);
}

}  // namespace
