/*
 * Tests the generic drawing device (matrix and clip stack, argument checks, state replay) through
 * a logging subclass, then the 16-bit raster device (origin, clips, scan notifier, bitmap
 * ownership, mask drawing) by reading its pixels back. LogDevice records each hook that reaches it
 * and still calls the base for clip, save and concat, so tests can check both the call order and
 * the resulting state. Screen wraps a raster device over a black bitmap, so any nonzero pixel
 * counts as painted. Recorder is installed as the device's scan handler, keeps every rectangle it
 * is given and answers each with one fixed value. ReportLines captures report lines so checks can
 * assert on the text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vngattribute.h"
#include "vngdevice.h"
#include "vngmask.h"
#include "vngrasterdevice.h"
#include "vnmemory.h"
#include "vnpath.h"
#include "vntest_util.h"

namespace vngdevice_test {
namespace {

// One in vnFixed units; R and the tests multiply by it, so 10 * kOne is ten.
const vnFixed kOne = 0x10000;

/* Logs the hooks that reach it. */
class LogDevice : public vnGDevice {
 public:
  // The flags are read during the call because DrawLine adds Frame to the attribute only for its
  // duration; the path is copied since the caller's path may not outlive the hook.
  void OnDrawPath(const vnPath *path, vnGAttribute *attribute) override {
    log.push_back("path");
    paths.push_back(*path);
    flagsSeen.push_back(attribute->GetFlags());
  }
  // Only the count is logged, which is enough to tell whether text reached the hook and how long
  // it was.
  void OnDrawText(int32_t n, const void *, vnFixed, vnFixed, vnGAttribute *) override {
    log.push_back("text " + std::to_string(n));
  }
  // Each of these overrides logs and then calls the base, so ClipCount and GetMatrix still see the
  // real state.
  void ClipPath(const vnPath *path) override {
    log.push_back("clip");
    vnGDevice::ClipPath(path);
  }
  void Save() override {
    log.push_back("save");
    vnGDevice::Save();
  }
  void Concat(const vnMatrix *m) override {
    log.push_back("concat");
    vnGDevice::Concat(m);
  }
  // log holds hook names in call order; paths and flagsSeen get one entry per OnDrawPath, in the
  // same order.
  std::vector<std::string> log;
  std::vector<vnPath> paths;
  std::vector<uint32_t> flagsSeen;
};

// Walks only the current save level's clip list (fState), so a fresh Save level counts 0.
int ClipCount(const vnGDevice &d) {
  int n = 0;
  for (vnGDeviceClip *c = d.fState->fClips; c; c = c->fNext) n++;
  return n;
}

// Converts by multiplying by kOne and truncating, e.g. R(0, 0, 10, 10) has a right edge of 10 *
// 0x10000.
vnRect R(double l, double t, double r, double b) {
  vnRect rc;
  rc.Set((vnFixed)(l * kOne), (vnFixed)(t * kOne), (vnFixed)(r * kOne), (vnFixed)(b * kOne));
  return rc;
}

/* A 16-bit device of w x h black pixels at the given origin. */
struct Screen {
  // The config is 16-bit and the bitmap is erased to black, so Painted can treat any nonzero pixel
  // as drawn.
  Screen(int w, int h, int ox = 0, int oy = 0) {
    vnIntRect r = {ox, oy, ox + w, oy + h};
    dev.SetBounds(&r, kConfig_16);
    dev.EraseRGB(0, 0, 0);
    white.SetARGB(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
  }
  uint16_t At(int x, int y) const {
    const vnGBitmap &b = dev.fDeviceBitmap;
    // Rows are stepped in bytes by fRowBytes; the ptrdiff_t cast does the multiply in pointer
    // width.
    return ((const uint16_t *)(b.fImage + (ptrdiff_t)y * b.fRowBytes))[x];
  }
  std::vector<uint8_t> Bytes() const {
    const vnGBitmap &b = dev.fDeviceBitmap;
    return std::vector<uint8_t>(b.fImage, b.fImage + b.ImageSize());
  }
  /* The painted pixels' bounding box (empty rect when none). */
  vnIntRect Painted() const {
    // Starts at the largest left and top and the smallest right and bottom, so each painted pixel
    // can only widen it.
    vnIntRect r = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int y = 0; y < dev.fDeviceBitmap.fHeight; y++)
      for (int x = 0; x < dev.fDeviceBitmap.fWidth; x++)
        if (At(x, y)) r.Union(vnIntRect{x, y, x + 1, y + 1});
    return r;
  }
  vnGRasterDevice dev;
  vnGAttribute white;
};

// Tests construct it with true, and the raster tests show that answer keeps pixels unchanged while
// the rectangles are still reported.
class Recorder : public VNScanHandler {
 public:
  explicit Recorder(bool answer) : answer_(answer) {}
  bool HandleRect(const vnIntRect *r, const vnRegion *) override {
    rects.push_back(*r);
    return answer_;
  }
  std::vector<vnIntRect> rects;

 private:
  bool answer_;
};

}  // namespace

// Translate(10) after Scale(2, 3) gives a tx of 20, because the offset is applied inside the
// existing scale; the point (1, 1) maps to (2, 3).
TEST(GDevice, MatrixStack) {
  LogDevice d;
  vnMatrix before, after, m;
  d.Scale(2 * kOne, 3 * kOne);
  d.GetMatrix(&before);
  d.Save();
  d.Translate(10 * kOne, 0);
  d.GetMatrix(&m);
  EXPECT_EQ(m.fMat[vnMatrix::kTX], 20 * kOne);
  d.Restore();
  d.GetMatrix(&after);
  EXPECT_EQ(before, after);
  EXPECT_EQ(d.GetMatrix(nullptr), nullptr);
  vnPoint p = {kOne, kOne}, q;
  d.MapPoints(1, &p, &q);
  EXPECT_EQ(q.fX, 2 * kOne);
  EXPECT_EQ(q.fY, 3 * kOne);
  ASSERT_TRUE(d.InverseMapPoints(1, &q, &p));
  EXPECT_EQ(p.fX, kOne);
  vnMatrix singular;
  singular.Reset();
  // With kKX and kKY both one the test expects no inverse, so the inverse queries all return
  // false.
  singular.fMat[vnMatrix::kKX] = kOne;
  singular.fMat[vnMatrix::kKY] = kOne;
  d.Concat(&singular);
  EXPECT_FALSE(d.GetInverseMatrix(nullptr));
  EXPECT_FALSE(d.InverseMapPoints(1, &q, &p));
  vnRect src = R(0, 0, 1, 1), dst;
  EXPECT_FALSE(d.InverseMapRect(&src, &dst));
}

// The same rectangle under the same matrix adds no second record; after Translate it lands
// elsewhere, so it does.
TEST(GDevice, ClippingTwiceAddsOneRecord) {
  LogDevice d;
  vnRect r = R(0, 0, 10, 10);
  d.ClipRect(&r);
  d.ClipRect(&r);
  EXPECT_EQ(ClipCount(d), 1);
  d.Translate(kOne, 0);
  d.ClipRect(&r);
  EXPECT_EQ(ClipCount(d), 2);
  d.Save();
  EXPECT_EQ(ClipCount(d), 0); /* a new level starts without clips */
  d.Restore();
  EXPECT_EQ(ClipCount(d), 2);
}

// Restore with no Save level throws and reports, and leaves both the translation and the clip as
// they were.
TEST(GDevice, RestoreAtTheBottomThrowsAndKeepsTheState) {
  LogDevice d;
  d.Translate(5 * kOne, 0);
  vnRect r = R(0, 0, 4, 4);
  d.ClipRect(&r);
  ReportLines lines;
  EXPECT_EQ(ThrownBy([&] { d.Restore(); }), (vnException{3, 0}));
  EXPECT_TRUE(lines.Saw("nil param"));
  vnMatrix m;
  d.GetMatrix(&m);
  EXPECT_EQ(m.fMat[vnMatrix::kTX], 5 * kOne);
  EXPECT_EQ(ClipCount(d), 1);
}

// Null paint, text or line points throw; a zero count with null text is accepted silently; empty
// shapes never reach a hook.
TEST(GDevice, DrawingChecks) {
  LogDevice d;
  vnGAttribute a;
  ReportLines lines;
  EXPECT_EQ(ThrownBy([&] { d.DrawPaint(nullptr); }), (vnException{3, 0}));
  // Cleared so the zero-count DrawText check sees only its own lines.
  lines.Clear();
  d.DrawText(0, nullptr, 0, 0, &a);
  EXPECT_TRUE(lines.lines().empty());
  EXPECT_EQ(ThrownBy([&] { d.DrawText(3, nullptr, 0, 0, &a); }), (vnException{1, 0}));
  EXPECT_TRUE(lines.Saw("nil param"));
  EXPECT_EQ(ThrownBy([&] { d.DrawLine(nullptr, nullptr, &a); }), (vnException{1, 0}));
  EXPECT_TRUE(lines.Saw("nil params"));
  // Zero width: the left and right edges are both 3.
  vnRect empty = R(3, 0, 3, 10);
  d.DrawRect(&empty, &a);
  d.DrawOval(&empty, &a);
  vnPath none;
  d.DrawPath(&none, &a);
  EXPECT_TRUE(d.log.empty());
  d.DrawText(2, "ab", 0, 0, &a);
  vnRect r = R(0, 0, 3, 3);
  d.DrawRect(&r, &a);
  d.DrawOval(&r, &a);
  d.DrawRoundRect(&r, kOne, kOne, &a);
  // Text keeps its own hook, while a rect, an oval and a round rect each arrive as one path.
  EXPECT_EQ(d.log, (std::vector<std::string>{"text 2", "path", "path", "path"}));
}

TEST(GDevice, LineIsStrokedAndFlagsComeBack) {
  LogDevice d;
  vnGAttribute a(kAttrFlag_AntiAlias);
  vnPoint p0 = {0, 0}, p1 = {4 * kOne, 0};
  d.DrawLine(&p0, &p1, &a);
  ASSERT_EQ(d.flagsSeen.size(), 1u);
  EXPECT_EQ(d.flagsSeen[0], (uint32_t)(kAttrFlag_AntiAlias | kAttrFlag_Frame));
  // The caller's attribute gets its flags back once the call returns.
  EXPECT_EQ(a.GetFlags(), (uint32_t)kAttrFlag_AntiAlias);
  EXPECT_EQ(d.paths[0].CountPoints(), 2);
}

TEST(GDevice, ReplayState) {
  LogDevice src, dst;
  vnRect r = R(0, 0, 4, 4);
  src.ClipRect(&r);
  src.Save();
  src.Translate(kOne, 0);
  src.ClipRect(&r);
  dst.log.clear();
  src.ReplayState(&dst);
  // The expected order puts the single save first, then both clip records, then one concat
  // carrying the translation, which is why dst ends with a tx of one.
  EXPECT_EQ(dst.log, (std::vector<std::string>{"save", "clip", "clip", "concat"}));
  vnMatrix m;
  dst.GetMatrix(&m);
  EXPECT_EQ(m.fMat[vnMatrix::kTX], kOne);
  /* Without a target nothing happens, to either device. */
  std::vector<std::string> srcLog = src.log, dstLog = dst.log;
  // A null target throws, and neither device's log, clips nor matrix changes.
  EXPECT_EQ(ThrownBy([&] { src.ReplayState(nullptr); }), (vnException{-1, -1}));
  EXPECT_EQ(src.log, srcLog);
  EXPECT_EQ(dst.log, dstLog);
  EXPECT_EQ(ClipCount(src), 1);
  src.GetMatrix(&m);
  EXPECT_EQ(m.fMat[vnMatrix::kTX], kOne);
}

/* ---- raster device ---- */

TEST(GRasterDevice, OriginMovesDrawingAndClipAlike) {
  Screen s(20, 20);
  // Device point (100, 50) becomes pixel (0, 0), so rectangles and clips given in device
  // coordinates lose the same offset.
  s.dev.SetOrigin(100, 50);
  vnRect r = R(100, 50, 101, 51);
  s.dev.DrawRect(&r, &s.white);
  EXPECT_EQ(s.Painted(), (vnIntRect{0, 0, 1, 1}));
  EXPECT_EQ(s.At(0, 0), 0xFFFF);
  // Erased between parts so Painted sees only the current draw.
  s.dev.EraseRGB(0, 0, 0);
  vnRect clip = R(100, 50, 110, 60);
  s.dev.ClipRect(&clip);
  s.dev.DrawPaint(&s.white);
  EXPECT_EQ(s.Painted(), (vnIntRect{0, 0, 10, 10}));
  /* An anti-aliased path through the same clip. */
  s.dev.EraseRGB(0, 0, 0);
  vnGAttribute aa(kAttrFlag_AntiAlias);
  aa.SetARGB(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
  vnPath circle;
  // The centre is pixel (5, 5) after the origin; the farthest clip corner is about 7.07 away,
  // inside radius 8.
  circle.AddCircle(105 * kOne, 55 * kOne, 8 * kOne);
  s.dev.DrawPath(&circle, &aa);
  /* The circle (radius 8 about pixel (5, 5)) covers the whole 10 x 10
  ** clip, so exactly the clip's pixels change, each fully: all of them
  ** equal the centre's full-coverage blend (0xFBFF, as for a mask). */
  EXPECT_EQ(s.Painted(), (vnIntRect{0, 0, 10, 10}));
  EXPECT_EQ(s.At(5, 5), 0xFBFF);
  for (int y = 0; y < 10; y++)
    for (int x = 0; x < 10; x++) EXPECT_EQ(s.At(x, y), 0xFBFF) << x << "," << y;
}

TEST(GRasterDevice, SetBoundsAtACorner) {
  Screen s(16, 16, 30, 40);
  vnIntRect b;
  EXPECT_EQ(s.dev.GetBounds(&b), kConfig_16);
  // The bounds sit at the corner (30, 40), so the integer clip 32..35 x 42..44 becomes pixels 2..5
  // x 2..4.
  EXPECT_EQ(b, (vnIntRect{30, 40, 46, 56}));
  vnIntRect clip = {32, 42, 35, 44};
  s.dev.ClipRect(&clip);
  s.dev.DrawPaint(&s.white);
  EXPECT_EQ(s.Painted(), (vnIntRect{2, 2, 5, 4}));
  ReportLines lines;
  EXPECT_EQ(ThrownBy([&] { s.dev.SetBounds(nullptr, kConfig_16); }), (vnException{1, 0}));
  EXPECT_TRUE(lines.Saw("nil bounds"));
}

TEST(GRasterDevice, ClipsOnTwoLevels) {
  Screen s(20, 20);
  vnRect a = R(0, 0, 10, 20), b = R(5, 0, 20, 20);
  s.dev.ClipRect(&a);
  s.dev.Save();
  s.dev.ClipRect(&b);
  s.dev.DrawPaint(&s.white);
  // Clips on two levels intersect: 0..10 and 5..20 leave 5..10.
  EXPECT_EQ(s.Painted(), (vnIntRect{5, 0, 10, 20}));
  s.dev.Restore();
  s.dev.EraseRGB(0, 0, 0);
  s.dev.DrawPaint(&s.white);
  EXPECT_EQ(s.Painted(), (vnIntRect{0, 0, 10, 20}));
  /* Erasing ignores the clip. */
  s.dev.EraseRGB(0xFFFF, 0xFFFF, 0xFFFF);
  EXPECT_EQ(s.At(19, 19), 0xFFFF);
}

/* A notifier that answers true keeps every draw off the pixels but still
** sees the rectangles. */
TEST(GRasterDevice, CancellingNotifierLeavesPixelsAlone) {
  Screen s(32, 32);
  // The new handler holds one reference, and SetBounder adds a second (checked below).
  Recorder *rec = new Recorder(true);
  s.dev.SetBounder(rec);
  std::vector<uint8_t> before = s.Bytes();
  vnGAttribute framed(kAttrFlag_Frame), aa(kAttrFlag_AntiAlias), thick;
  thick.SetFrameSize(3 * kOne);
  vnPoint p0 = {kOne, kOne}, p1 = {20 * kOne, 9 * kOne};
  vnRect r = R(2, 2, 12, 14);
  vnPath tri;
  vnPoint pts[3] = {{0, 0}, {20 * kOne, 3 * kOne}, {5 * kOne, 25 * kOne}};
  tri.AddPoly(3, pts, true);
  s.dev.DrawPaint(&s.white);
  s.dev.DrawLine(&p0, &p1, &s.white);
  s.dev.DrawLine(&p0, &p1, &thick);
  s.dev.DrawRect(&r, &s.white);
  s.dev.DrawRect(&r, &framed);
  s.dev.DrawOval(&r, &aa);
  s.dev.DrawPath(&tri, &s.white);
  s.dev.DrawPath(&tri, &aa);
  s.dev.EraseRGB(0xFFFF, 0, 0);
  // Eight draws plus the EraseRGB give nine rectangles; the erase is reported too, as the whole 32
  // x 32 device.
  EXPECT_EQ(s.Bytes(), before);
  EXPECT_EQ(rec->rects.size(), 9u);
  /* The hairline's rectangle is widened by one on the right and bottom. */
  EXPECT_EQ(rec->rects[1], (vnIntRect{1, 1, 21, 10}));
  EXPECT_EQ(rec->rects.back(), (vnIntRect{0, 0, 32, 32}));
  EXPECT_EQ(rec->GetRefCnt(), 2);
  s.dev.SetBounder(nullptr);
  EXPECT_EQ(rec->GetRefCnt(), 1);
  rec->UnRef();
}

TEST(GRasterDevice, BitmapOwnership) {
  // A null pixel pointer makes the device allocate and own its pixels: 8 pixels of 2 bytes give 16
  // row bytes.
  vnGRasterDevice *dev = new vnGRasterDevice(8, 4, kConfig_16, nullptr);
  EXPECT_TRUE(dev->fOwnsPixels);
  EXPECT_EQ(dev->fDeviceBitmap.fRowBytes, 16);
  vnGBitmap same(kConfig_16);
  same.fWidth = 8;
  same.fHeight = 4;
  same.fRowBytes = 16;
  same.fImage = nullptr;
  // Cleared first, so the next check shows SetBitmap with unchanged dimensions does not set it.
  dev->fClipDirty = false;
  dev->SetBitmap(&same); /* frees the first block, allocates again */
  EXPECT_FALSE(dev->fClipDirty);
  EXPECT_TRUE(dev->fOwnsPixels);
  vnGBitmap taken;
  // Passing true hands the pixels over, so they outlive the device's UnRef and are freed here.
  dev->GetBitmap(&taken, true);
  EXPECT_FALSE(dev->fOwnsPixels);
  dev->UnRef();
  taken.fImage[0] = 1; /* still alive */
  vnMemory::Delete(taken.fImage);
  vnGRasterDevice odd;
  odd.SetBitmapSize(3, 2, kConfig_Index8, nullptr);
  // Three one-byte pixels are padded to 4 row bytes.
  EXPECT_EQ(odd.fDeviceBitmap.fRowBytes, 4);
  odd.SetBitmap(nullptr);
  EXPECT_EQ(odd.fDeviceBitmap.fImage, nullptr);
}

TEST(GRasterDevice, DeviceClipAndClipRegion) {
  Screen s(20, 10);
  vnRegion extra(vnIntRect{4, 0, 8, 10});
  s.dev.SetDeviceClip(&extra);
  EXPECT_EQ(s.dev.GetClipRegion()->Bounds(), (vnIntRect{4, 0, 8, 10}));
  s.dev.DrawPaint(&s.white);
  EXPECT_EQ(s.Painted(), (vnIntRect{4, 0, 8, 10}));
  // A null device clip gives the clip region back the full 20 x 10 bounds.
  s.dev.SetDeviceClip(nullptr);
  EXPECT_EQ(s.dev.GetClipRegion()->Bounds(), (vnIntRect{0, 0, 20, 10}));
}

TEST(GRasterDevice, ScrollRectTellsTheWidenedRectangle) {
  Screen s(20, 20);
  Recorder *rec = new Recorder(true);
  s.dev.SetBounder(rec);
  vnIntRect r = {4, 4, 10, 10};
  s.dev.ScrollRect(&r, 3, -2, nullptr);
  ASSERT_EQ(rec->rects.size(), 1u);
  // The rectangle 4..10 moved by (3, -2) covers 7..13 x 2..8; joined with the source that makes
  // 4..13 x 2..10.
  EXPECT_EQ(rec->rects[0], (vnIntRect{4, 2, 13, 10}));
  /* Outside the clip nothing at all happens, not even the notifier. */
  vnRect clip = R(0, 0, 2, 2);
  // This clip does not meet the rectangle 4..10 at all.
  s.dev.ClipRect(&clip);
  s.dev.ScrollRect(&r, 1, 1, nullptr);
  EXPECT_EQ(rec->rects.size(), 1u);
  s.dev.SetBounder(nullptr);
  rec->UnRef();
}

TEST(GRasterDevice, MaskDrawnThroughTheAttributeBlitter) {
  Screen s(8, 4);
  vnGMask m;
  m.fBounds = {2, 1, 5, 2};
  m.fFormat = kMaskFormat_A8;
  m.fRowBytes = 3;
  m.AllocImage();
  m.fImage[0] = 255;
  m.fImage[1] = 0;
  m.fImage[2] = 255;
  // Fills the draw record from the device; the paint is set by hand because RawDrawMask takes the
  // record directly.
  s.dev.UpdateDrawState();
  s.dev.fDraw.fAttribute = &s.white;
  RawDrawMask(&s.dev.fDraw, &m);
  /* Full coverage blends the 5-bit colour fields (red doubled): 0xFBFF. */
  EXPECT_EQ(s.At(2, 1), 0xFBFF);
  EXPECT_EQ(s.At(3, 1), 0);
  EXPECT_EQ(s.At(4, 1), 0xFBFF);
  /* Empty masks draw nothing: no pixels, or bounds without area. */
  std::vector<uint8_t> before = s.Bytes();
  vnGMask none;
  // A default mask has no pixels, and the next two bounds have zero width and zero height; all
  // three throw without touching a byte.
  EXPECT_EQ(ThrownBy([&] { RawDrawMask(&s.dev.fDraw, &none); }), (vnException{-1, -1}));
  m.fBounds = {2, 1, 2, 2};
  EXPECT_EQ(ThrownBy([&] { RawDrawMask(&s.dev.fDraw, &m); }), (vnException{-1, -1}));
  m.fBounds = {2, 3, 5, 3};
  EXPECT_EQ(ThrownBy([&] { RawDrawMask(&s.dev.fDraw, &m); }), (vnException{-1, -1}));
  EXPECT_EQ(s.Bytes(), before);
}

}  // namespace vngdevice_test
