#include <gtest/gtest.h>

#include <cstring>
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
    attr.SetTextFont(fontID);
    return attr.NewTextContext(nullptr);
  }
};

struct DecodeCase {
  uint32_t encoding;
  std::vector<uint8_t> bytes;
  std::vector<uint16_t> codes;
};

}  // namespace

TEST_F(TextContext, SetTextDecodesByEncoding) {
  uint16_t units[2] = {0x41, 0x3A9};
  std::vector<uint8_t> wide(4);
  std::memcpy(wide.data(), units, 4);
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
  EXPECT_EQ(tc->ComputePositions(nullptr, nullptr), nullptr);
  EXPECT_EQ(tc->GetGlyphs(), nullptr);
  ASSERT_EQ(tc->SetText(1, "W"), 1);
  vnGGlyph *g = nullptr;
  vnPoint *pos = tc->ComputePositions(&g, nullptr);
  ASSERT_NE(pos, nullptr);
  EXPECT_EQ(pos[0], (vnPoint{0, 0}));
  EXPECT_EQ(pos[1].fX, FTAdvance('W', 12));
  EXPECT_EQ(g[0].fCharCode, 'W');
}

TEST_F(TextContext, ExtraAdvanceWidensCellsAndCentresImages) {
  vnGAttribute plain(1), wide(1);
  vnGTextFace face;
  face.fExtraAdvance = 2 << 16;
  wide.SetTextFace(&face);
  vnGTextContextHolder a(Make(plain)), b(Make(wide));
  a->SetText(2, "Ab");
  b->SetText(2, "Ab");
  vnGGlyph *ga = a->GetGlyphs();
  vnGGlyph *gb = b->GetGlyphs();
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(gb[i].fAdvanceX, ga[i].fAdvanceX + (2 << 16));
    EXPECT_EQ(gb[i].fLeft, ga[i].fLeft + (1 << 16));
    EXPECT_EQ(gb[i].fTop, ga[i].fTop);
  }
  vnGGlyph one;
  b->GetGlyph('A', &one);
  EXPECT_EQ(one.fAdvanceX, gb[0].fAdvanceX);
  ReportLines lines;
  EXPECT_EQ(ThrownBy([&] { b->GetGlyph('A', nullptr); }), (vnException{1, 0}));
  EXPECT_TRUE(lines.Saw("need glyph"));
}

TEST_F(TextContext, JustificationSharesTheGap) {
  vnMatrix id;
  id.Reset();
  struct Case {
    std::vector<uint16_t> codes;
    uint32_t flags;
    std::vector<vnFixed> expectEnds; /* positions 1..n after spacing */
  };
  /* advances of 10.0 each, justified to 100.0 */
  const vnFixed t = 10 << 16;
  const Case cases[] = {
      {{'a', ' ', 'b'}, 0, {t, 2 * t + (70 << 16), 100 << 16}},
      {{'a', 'b'}, 0, {t + (40 << 16), 100 << 16}},
      {{'a', 'b', ' ', ' '}, 1, {t + (40 << 16), 100 << 16, (100 << 16) + t, (100 << 16) + 2 * t}},
      {{' ', ' '}, 1, {t, 2 * t}},
  };
  for (const Case &c : cases) {
    int32_t n = (int32_t)c.codes.size();
    std::vector<vnPoint> pos(n + 1);
    for (int32_t i = 0; i <= n; i++) pos[i].Set(i * t, 0);
    vnGTextSpacing s;
    s.fFlags = c.flags;
    s.fAlign = -(100 << 16);
    vnGTextContext::ApplySpacing(n, c.codes.data(), pos.data(), &s, id);
    for (int32_t i = 0; i < n; i++) EXPECT_EQ(pos[i + 1].fX, c.expectEnds[i]) << "char " << i;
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
  vnGTextContext::ApplySpacing(3, codes, pos, &s, m);
  EXPECT_EQ(pos[1].fX, (1 + 2) << 16);
  EXPECT_EQ(pos[2].fX, (2 + 2 + 6) << 16);
  EXPECT_EQ(pos[3].fX, (3 + 2 + 6 + 2) << 16);
}

TEST_F(TextContext, AdvancesMatchPositionsWithKerningAndSpacing) {
  vnGAttribute attr(1 | 0x10);
  vnGTextSpacing s;
  s.fLetterExtra = 1 << 16;
  s.fSpaceExtra = 5 << 16;
  attr.SetTextSpacing(&s);
  vnGTextContextHolder tc(Make(attr));
  const char *text = "AVA To";
  int32_t n = tc->SetText(6, text);
  vnPoint *pos = tc->ComputePositions(nullptr, &s);
  std::vector<vnPoint> copy(pos, pos + n + 1);
  struct Pair {
    vnFixed w;
    int32_t pad;
  } out[6];
  EXPECT_EQ(tc->GetAdvances(6, text, &s, &out[0].w, (int32_t)sizeof(Pair)), 6);
  for (int32_t i = 0; i < n; i++) EXPECT_EQ(out[i].w, copy[i + 1].fX - copy[i].fX) << i;
}

}  // namespace vngtextcontext_test
