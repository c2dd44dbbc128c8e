/*
 * Checks the alpha-only compositing modes from NewAlphaCompositeMode: numbering and names,
 * per-pixel results on 8-bit alpha rows, colour rows, and writing and reading mode records. Modes
 * 0 to 7 follow the names array; 2 (srcOver) is served by the plain vnGAlphaMode, 0 by a Clear
 * subclass, and the rest by vnGAlphaCompositeMode with fMode set.
 */
#include "vngalphacompositexfermodes.h"

#include <gtest/gtest.h>

#include <cstring>

#include "vnmeta.h"
#include "vntest_util.h"

namespace vngalphacompositexfermodes_test {
namespace {

/* One pixel through a rule: s over d with coverage k (-1: none). */
int Apply(int32_t mode, int s, int d, int k = -1) {
  // Each call builds and releases its own mode, so cases share nothing; k of -1 passes no coverage
  // row.
  vnGXferMode *m = NewAlphaCompositeMode(mode);
  uint8_t src = (uint8_t)s, dst = (uint8_t)d, cov = (uint8_t)k;
  m->XferA8(1, &src, &dst, k < 0 ? nullptr : &cov);
  m->UnRef();
  return dst;
}

TEST(AlphaComposite, NamesAndNumbers) {
  const char *names[] = {"clear", "src", "srcOver", "dstOver", "srcIn", "dstIn", "srcOut", "dstOut"};
  for (int i = 0; i < 8; i++) EXPECT_STREQ(vnAlphaCompositeName(i), names[i]);
  // Numbers outside 0 to 7 give neither a name nor a mode.
  EXPECT_EQ(vnAlphaCompositeName(8), nullptr);
  EXPECT_EQ(vnAlphaCompositeName(-1), nullptr);
  EXPECT_EQ(NewAlphaCompositeMode(8), nullptr);
  EXPECT_EQ(NewAlphaCompositeMode(-1), nullptr);
  vnGXferMode *m = NewAlphaCompositeMode(2);
  EXPECT_NE(dynamic_cast<vnGAlphaMode *>(m), nullptr);
  m->UnRef();
  m = NewAlphaCompositeMode(0);
  EXPECT_NE(dynamic_cast<vnGAlphaCompositeMode_Clear *>(m), nullptr);
  m->UnRef();
  m = NewAlphaCompositeMode(5);
  ASSERT_NE(dynamic_cast<vnGAlphaCompositeMode *>(m), nullptr);
  EXPECT_EQ(static_cast<vnGAlphaCompositeMode *>(m)->fMode, 5);
  m->UnRef();
}

TEST(AlphaComposite, RuleValues) {
  struct Case {
    int mode, s, d, k, want;
  } cases[] = {
      {4, 255, 128, -1, 128}, {4, 255, 0, -1, 0},     {7, 255, 77, -1, 0},   {7, 0, 77, -1, 77},
      {3, 9, 255, -1, 255},   {3, 200, 0, -1, 200},   {6, 90, 0, -1, 90},    {6, 90, 255, -1, 0},
      {1, 0, 255, 128, 126},  {0, 50, 255, 255, 0},   {0, 50, 200, 128, 100}, {0, 50, 200, -1, 0},
      {1, 33, 200, -1, 33},   {5, 255, 100, -1, 100}, {5, 0, 100, -1, 0},    {2, 128, 0, -1, 128},
      {2, 128, 255, -1, 255}, {4, 200, 100, 0, 100},
  };
  // Worked cases: srcIn (4) with s 255 and d 128 gives (255 * 129) >> 8 = 128; dstOver (3) with s
  // 200 and d 0 gives 0 + (200 * 256 >> 8) = 200. Coverage 0 leaves d unchanged, and clear zeroes
  // d under full or no coverage but halves 200 to 100 at coverage 128.
  for (const Case &c : cases) EXPECT_EQ(Apply(c.mode, c.s, c.d, c.k), c.want) << c.mode << " " << c.s << " " << c.d;
  /* Every rule against its formula for all s and d of a coarse grid. */
  for (int s = 0; s < 256; s += 15)
    for (int d = 0; d < 256; d += 17) {
      // Steps of 15 and 17 both land on 0 and 255, so each formula is tried at both ends.
      EXPECT_EQ(Apply(3, s, d), d + ((s * (256 - d)) >> 8));
      EXPECT_EQ(Apply(4, s, d), (s * (d + 1)) >> 8);
      EXPECT_EQ(Apply(5, s, d), (d * (s + 1)) >> 8);
      EXPECT_EQ(Apply(6, s, d), (s * (256 - d)) >> 8);
      EXPECT_EQ(Apply(7, s, d), (d * (256 - s)) >> 8);
    }
}

TEST(AlphaComposite, ColourRowsReportAndKeepPixels) {
  ReportLines lines;
  vnGXferMode *m = NewAlphaCompositeMode(4);
  vnGColor32 src(0xFF112233);
  uint32_t d32 = 0x12345678;
  uint16_t d16 = 0x1234;
  uint8_t d8 = 7;
  m->Xfer32(1, &src, &d32, nullptr);
  m->Xfer16(1, &src, &d16, nullptr);
  m->XferIndex8(1, &src, &d8, nullptr, nullptr);
  // Colour rows leave every destination untouched and report once per call.
  EXPECT_EQ(d32, 0x12345678u);
  EXPECT_EQ(d16, 0x1234);
  EXPECT_EQ(d8, 7);
  EXPECT_EQ(lines.Count("bad device for alpha mode: 0"), 3u);
  m->UnRef();
  // Built directly rather than through NewAlphaCompositeMode, this mode has no per-pixel proc, so
  // XferA8 asserts and throws before writing.
  vnGAlphaCompositeMode noproc(2);
  uint8_t s = 1, d = 2;
  EXPECT_EQ(ThrownBy([&] { noproc.XferA8(1, &s, &d, nullptr); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines().back(), "missing proc"));
  EXPECT_EQ(d, 2);
}

TEST(AlphaComposite, MetaWriteReadRegister) {
  for (int i = 0; i < 8; i++) {
    vnGXferMode *m = NewAlphaCompositeMode(i);
    vnMeta meta;
    // WriteMeta returns the proc that rebuilds the mode from the record.
    vnMetaCreateProc proc = m->WriteMeta(nullptr, &meta);
    if (i == 2) {
      /* srcOver is the plain alpha mode, which writes no record. */
      m->UnRef();
      continue;
    }
    EXPECT_EQ(proc, &ReadAlphaCompositeMode);
    EXPECT_STREQ(meta.GetName(), "alphaMode");
    EXPECT_TRUE(meta.StringEquals("mode", vnAlphaCompositeName(i)));
    vnMetaAble *back = proc(&meta);
    ASSERT_NE(back, nullptr);
    auto *mode = dynamic_cast<vnGAlphaCompositeMode *>(back);
    ASSERT_NE(mode, nullptr);
    // Reading back restores the same mode number.
    EXPECT_EQ(mode->fMode, i);
    back->UnRef();
    m->UnRef();
  }
  vnMeta rec;
  rec.AddStringField("mode", "srcOver");
  // A record naming srcOver yields the plain alpha mode.
  vnMetaAble *over = ReadAlphaCompositeMode(&rec);
  EXPECT_NE(dynamic_cast<vnGAlphaMode *>(over), nullptr);
  over->UnRef();
  vnMeta wrongCase;
  wrongCase.AddStringField("mode", "SrcOver");
  // Names match exactly, so "SrcOver" gives null, as does a record with no mode field.
  EXPECT_EQ(ReadAlphaCompositeMode(&wrongCase), nullptr);
  vnMeta none;
  EXPECT_EQ(ReadAlphaCompositeMode(&none), nullptr);

  vnMetaRegistry registry;
  vnGAlphaCompositeMode::RegisterMeta(&registry);
  uint32_t kind = 0;
  vnMetaDesc desc;
  // Registration files the reader under "alphaMode" with kind 6.
  EXPECT_TRUE(registry.Describe("alphaMode", &kind, &desc));
  EXPECT_EQ(kind, 6u);
  vnMeta clear;
  clear.AddStringField("mode", "clear");
  vnMetaAble *made = registry.Create("alphaMode", 6, &clear);
  EXPECT_NE(dynamic_cast<vnGAlphaCompositeMode_Clear *>(made), nullptr);
  made->UnRef();
}

}  // namespace
}  // namespace vngalphacompositexfermodes_test
