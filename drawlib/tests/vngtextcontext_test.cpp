/*
 * Tests vnGTextContext with the DejaVu fixture: SetText decodes bytes into character codes by
 * encoding, ComputePositions turns glyph advances into n + 1 positions, and an extra advance
 * widens each glyph cell. The static ApplySpacing is tested alone for justification and for space
 * and letter extras under a matrix. A kerned, spaced run is then checked against a model built
 * from FreeType's advances and pair kerning. Each test gets its context from Make and keeps it in
 * a vnGTextContextHolder.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vngattribute.h"
#include "vngtextcontext.h"
#include "vntest_util.h"
#include "vntext_fixtures.h"

namespace vngtextcontext_test {
namespace {

class TextContext : public vntext_fixtures::DejaVuTest {
 protected:
  /* A context for attr at the identity; the caller unrefs it. */
  vnGTextContext *Make(vnGAttribute &attr) {
    // fontID comes from the DejaVu fixture.
    attr.SetTextFont(fontID);
    return attr.NewTextContext(nullptr);
  }
};

// An encoding code, the bytes passed to SetText, and the codes they must decode to.
struct DecodeCase {
  uint32_t encoding;
  std::vector<uint8_t> bytes;
  std::vector<uint16_t> codes;
};

}  // namespace

TEST_F(TextContext, SetTextDecodesByEncoding) {
  uint16_t units[2] = {0x41, 0x3A9};
  std::vector<uint8_t> wide(4);
  // The 16-bit units are copied in host byte order, so encoding 2 reads them back as 0x41 and
  // 0x3A9.
  std::memcpy(wide.data(), units, 4);
  // Encoding 0 maps each byte to its own code, so 0xE9 stays 0xE9; encoding 1 decodes UTF-8, so C3
  // A9 becomes 0xE9; encoding 2 reads 16-bit units low byte first and drops an odd last byte, so
  // 'x', 'y', 'z' gives one code; no bytes give no codes.
  const DecodeCase cases[] = {
      {0, {'a', 0xE9, 'c'}, {'a', 0xE9, 'c'}},
      {2, wide, {0x41, 0x3A9}},
      {1, {'a', 0xC3, 0xA9}, {'a', 0xE9}},
      {2, {'x', 'y', 'z'}, {('y' << 8) | 'x'}},
      {1, {}, {}},
  };
  for (const DecodeCase &c : cases) {
    vnGAttribute attr(1);
    attr.SetTextEncoding(c.encoding);
    vnGTextContextHolder tc(Make(attr));
    int32_t n = tc->SetText((int32_t)c.bytes.size(), c.bytes.data());
    ASSERT_EQ(n, (int32_t)c.codes.size()) << "encoding " << c.encoding;
    for (int32_t i = 0; i < n; i++) EXPECT_EQ(tc->GetCodes()[i], c.codes[i]);
  }
}

TEST_F(TextContext, PositionsAreAdvancesAndEmptyTextHasNone) {
  vnGAttribute attr(1);
  vnGTextContextHolder tc(Make(attr));
  EXPECT_EQ(tc->SetText(0, ""), 0);
  // With no text there are neither positions nor glyphs, and both calls return null.
  EXPECT_EQ(tc->ComputePositions(nullptr, nullptr), nullptr);
  EXPECT_EQ(tc->GetGlyphs(), nullptr);
  ASSERT_EQ(tc->SetText(1, "W"), 1);
  vnGGlyph *g = nullptr;
  vnPoint *pos = tc->ComputePositions(&g, nullptr);
  ASSERT_NE(pos, nullptr);
  // Positions start at the origin; pos[1] is the first glyph's advance at size 12.
  EXPECT_EQ(pos[0], (vnPoint{0, 0}));
  EXPECT_EQ(pos[1].fX, FTAdvance('W', 12));
  EXPECT_EQ(g[0].fCharCode, 'W');
}

TEST_F(TextContext, ExtraAdvanceWidensCellsAndCentresImages) {
  vnGAttribute plain(1), wide(1);
  vnGTextFace face;
  // 2 << 16 is 2.0 in 16.16 fixed point.
  face.fExtraAdvance = 2 << 16;
  wide.SetTextFace(&face);
  vnGTextContextHolder a(Make(plain)), b(Make(wide));
  a->SetText(2, "Ab");
  b->SetText(2, "Ab");
  vnGGlyph *ga = a->GetGlyphs();
  vnGGlyph *gb = b->GetGlyphs();
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(gb[i].fAdvanceX, ga[i].fAdvanceX + (2 << 16));
    // The image moves right by half the extra advance, 1.0, so it stays centred in the wider cell.
    EXPECT_EQ(gb[i].fLeft, ga[i].fLeft + (1 << 16));
    EXPECT_EQ(gb[i].fTop, ga[i].fTop);
  }
  vnGGlyph one;
  b->GetGlyph('A', &one);
  EXPECT_EQ(one.fAdvanceX, gb[0].fAdvanceX);
  ReportLines lines;
  // GetGlyph needs an output glyph; a null one throws code 1 and reports "need glyph".
  EXPECT_EQ(ThrownBy([&] { b->GetGlyph('A', nullptr); }), (vnException{1, 0}));
  EXPECT_TRUE(lines.Saw("need glyph"));
}

TEST_F(TextContext, JustificationSharesTheGap) {
  vnMatrix id, wide;
  id.Reset();
  /* x doubled and y grown by half of x: the width (W, 0) is (2W, W/2) */
  wide.Reset();
  wide.fMat[vnMatrix::kSX] = 2 << 16;
  wide.fMat[vnMatrix::kKY] = 1 << 15;
  struct Case {
    const vnMatrix *m;
    std::vector<uint16_t> codes;
    uint32_t flags;
    std::vector<vnPoint> expectEnds; /* positions 1..n after spacing */
  };
  /* advances of 10.0 each, justified to 100.0 */
  const vnFixed t = 10 << 16, u = 1 << 16;
  // The target is 100.0 against 10.0 per character. With a space, flags 0 give the space the whole
  // gap: 'a', ' ', 'b' ends at 10, 20 + 70 and 100. With no space the gap of 80 is shared, 40
  // after each letter. Flag 1 leaves trailing spaces out, so 'a', 'b' is justified and the spaces
  // follow past 100. Under the wide matrix the target maps to (200, 50).
  const Case cases[] = {
      {&id, {'a', ' ', 'b'}, 0, {{t, 0}, {2 * t + 70 * u, 0}, {100 * u, 0}}},
      {&id, {'a', 'b'}, 0, {{t + 40 * u, 0}, {100 * u, 0}}},
      {&id, {'a', 'b', ' ', ' '}, 1, {{t + 40 * u, 0}, {100 * u, 0}, {100 * u + t, 0}, {100 * u + 2 * t, 0}}},
      {&id, {' ', ' '}, 1, {{t, 0}, {2 * t, 0}}},
      /* gap (200 - 30, 50) to the space */
      {&wide, {'a', ' ', 'b'}, 0, {{t, 0}, {2 * t + 170 * u, 50 * u}, {200 * u, 50 * u}}},
      /* gap (200 - 20, 50): (90, 25) after each letter */
      {&wide, {'a', 'b'}, 0, {{t + 90 * u, 25 * u}, {200 * u, 50 * u}}},
      {&wide,
       {'a', 'b', ' ', ' '},
       1,
       {{t + 90 * u, 25 * u}, {200 * u, 50 * u}, {200 * u + t, 50 * u}, {200 * u + 2 * t, 50 * u}}},
  };
  for (const Case &c : cases) {
    int32_t n = (int32_t)c.codes.size();
    std::vector<vnPoint> pos(n + 1);
    for (int32_t i = 0; i <= n; i++) pos[i].Set(i * t, 0);
    vnGTextSpacing s;
    s.fFlags = c.flags;
    s.fAlign = -(100 << 16);
    vnGTextContext::ApplySpacing(n, c.codes.data(), pos.data(), &s, *c.m);
    for (int32_t i = 0; i < n; i++) {
      EXPECT_EQ(pos[i + 1].fX, c.expectEnds[i].fX) << "case " << (&c - cases) << " char " << i;
      EXPECT_EQ(pos[i + 1].fY, c.expectEnds[i].fY) << "case " << (&c - cases) << " char " << i;
    }
  }
}

TEST_F(TextContext, SpaceAndLetterExtraFollowTheMatrix) {
  vnMatrix m;
  m.SetScale(2 << 16, 2 << 16);
  uint16_t codes[3] = {'a', ' ', 'b'};
  vnPoint pos[4] = {{0, 0}, {1 << 16, 0}, {2 << 16, 0}, {3 << 16, 0}};
  vnGTextSpacing s;
  s.fSpaceExtra = 3 << 16;
  s.fLetterExtra = 1 << 16;
  // Under a scale of 2, the letter extra of 1.0 adds 2.0 after each letter and the space extra of
  // 3.0 adds 6.0 after the space alone; the shifts accumulate along the run.
  vnGTextContext::ApplySpacing(3, codes, pos, &s, m);
  EXPECT_EQ(pos[1].fX, (1 + 2) << 16);
  EXPECT_EQ(pos[2].fX, (2 + 2 + 6) << 16);
  EXPECT_EQ(pos[3].fX, (3 + 2 + 6 + 2) << 16);
}

/* Positions and advances of a kerned, spaced run with an extra advance,
** against a model: FreeType's advances and pair kerning at the text size
** (12), kerning shared half before and half after each pair, then the
** letter and space extras accumulated along the run. */
TEST_F(TextContext, PositionsAndAdvancesFollowKerningSpacingAndExtraAdvance) {
  vnGAttribute attr(1 | 0x10);
  vnGTextSpacing s;
  s.fLetterExtra = 1 << 16;
  s.fSpaceExtra = 5 << 16;
  attr.SetTextSpacing(&s);
  vnGTextFace extra;
  extra.fExtraAdvance = 2 << 16;
  attr.SetTextFace(&extra);
  vnGTextContextHolder tc(Make(attr));
  const std::string text = "AVA To";
  const int32_t n = (int32_t)text.size();
  ASSERT_EQ(tc->SetText(n, text.data()), n);

  std::vector<vnFixed> model(n + 1, 0);
  // The unkerned model is each advance at size 12 plus the 2.0 extra advance.
  for (int32_t i = 0; i < n; i++) model[i + 1] = model[i] + FTAdvance((uint8_t)text[i], 12) + (2 << 16);
  vnFixed sum = 0, k = 0;
  int32_t kerned = 0;
  for (int32_t i = 1; i < n; i++) {
    FT_Vector v;
    ASSERT_EQ(FT_Get_Kerning(face, FT_Get_Char_Index(face, (uint8_t)text[i - 1]),
                             FT_Get_Char_Index(face, (uint8_t)text[i]), FT_KERNING_UNSCALED, &v),
              0);
    // Unscaled kerning is in font units; multiplying by 12.0 in 16.16 and dividing by units_per_EM
    // gives it at the text size.
    k = (vnFixed)((int64_t)v.x * (12 << 16) / face->units_per_EM);
    if (k != 0) kerned++;
    // Position i moves by all earlier kerning plus half of the pair ending at i.
    model[i] += sum + (k >> 1);
    sum += k;
  }
  // The end position gets the whole kerning total less half of the last pair, so that pair's
  // kerning splits around its second glyph.
  model[n] += sum - (k >> 1);
  vnFixed acc = 0;
  for (int32_t i = 0; i < n; i++) {
    // Each character adds its own extra after it, 5.0 for a space and 1.0 for a letter, and the
    // sum carries forward.
    acc += text[i] == ' ' ? s.fSpaceExtra : s.fLetterExtra;
    model[i + 1] += acc;
  }
  ASSERT_GE(kerned, 2); /* AV, VA and To kern in this font */

  vnPoint *pos = tc->ComputePositions(nullptr, &s);
  ASSERT_NE(pos, nullptr);
  for (int32_t i = 0; i <= n; i++) {
    EXPECT_EQ(pos[i].fX, model[i]) << i;
    EXPECT_EQ(pos[i].fY, 0) << i;
  }
  struct Pair {
    vnFixed w;
    int32_t pad;
  } out[6];
  // Advances are written with a stride of sizeof(Pair), skipping each pad; each one must equal the
  // gap between neighbouring model positions.
  EXPECT_EQ(tc->GetAdvances(n, text.data(), &s, &out[0].w, (int32_t)sizeof(Pair)), n);
  for (int32_t i = 0; i < n; i++) EXPECT_EQ(out[i].w, model[i + 1] - model[i]) << i;
}

}  // namespace vngtextcontext_test
