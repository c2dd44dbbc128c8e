/*
 * Tests the text side of vnGAttribute against a loaded DejaVu Sans font and FreeType's own
 * metrics. It covers the strike descriptor built from text settings, measurement, widths,
 * underline, text outlines, character counting by encoding, and the cached simple strike.
 * BuildStrikeDescriptor turns the attribute and a matrix into a descriptor; the tests read its
 * records, such as the scaler record and the path-effect record, back with vnDescriptor::Find and
 * compare descriptors to see which settings reach them. The fixture supplies fontID, the FreeType
 * face and FTAdvance for the expected numbers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vndescriptor.h"
#include "vngattribute.h"
#include "vngpatheffect.h"
#include "vngtextcontext.h"
#include "vnscalercontext.h"
#include "vntest_util.h"
#include "vntext_fixtures.h"

namespace vngattribute_text_test {
namespace {

class AttributeText : public vntext_fixtures::DejaVuTest {
 protected:
  // Builds with the identity matrix when none is given; the advance and offset outputs are
  // discarded.
  vnDescriptor *Build(vnGAttribute &a, const vnMatrix *m = nullptr) {
    vnPoint adv, off;
    vnMatrix id;
    id.Reset();
    return a.BuildStrikeDescriptor(m ? m : &id, &adv, &off);
  }
  // Compares the whole descriptor, header included, byte for byte up to its stored length.
  static bool SameBytes(const vnDescriptor *a, const vnDescriptor *b) {
    return a->fLength == b->fLength && std::memcmp(a, b, a->fLength) == 0;
  }
  // Returns a copy of the scaler record and fails the test when the record is absent.
  static vnGScalerRecord Rec(const vnDescriptor *d) {
    vnGScalerRecord r;
    uint32_t len = 0;
    EXPECT_NE(vnDescriptor::Find(d, kRecord_FontScalerDesc, &len, &r), nullptr);
    return r;
  }
};

/* A path effect that flattens to one extra word. */
class NudgeEffect : public vnGPathEffect {
 public:
  explicit NudgeEffect(int32_t v) : vnGPathEffect(0), fValue(v) {}
  // Never changes a path; the effect exists only to appear in descriptors.
  bool Filter(const vnMatrix *, vnFixed *, const vnPath &, vnPath *) override { return false; }
  vnFlattenableCreateProc GetCreateProc() override { return Create; }
  // Writes the base flat form and then fValue right after it. With a null buffer it only returns
  // the size, the base part plus 4.
  uint32_t Flatten(void *buffer) override {
    uint32_t n = vnFlattenable::Flatten(buffer);
    if (buffer) std::memcpy((uint8_t *)buffer + n, &fValue, 4);
    return n + 4;
  }
  // Reads fValue 4 bytes past the cursor, after the base part, and moves the cursor over the 8
  // bytes that Flatten writes for this effect.
  static vnFlattenable *Create(const uint8_t **cursor, int32_t) {
    int32_t v;
    std::memcpy(&v, *cursor + 4, 4);
    *cursor += 8;
    return new NudgeEffect(v);
  }
  int32_t fValue;
};

}  // namespace

TEST_F(AttributeText, EqualSettingsGiveEqualDescriptorsAndColourDoesNotCount) {
  vnGAttribute a(1), b(1);
  a.SetTextFont(fontID);
  b.SetTextFont(fontID);
  a.SetTextSize(14 << 16);
  b.SetTextSize(14 << 16);
  // b differs from a only in colour, which must not reach the descriptor.
  b.SetARGB(0xFFFF, 0x1234, 0, 0xFFFF);
  vnDescriptor *da = Build(a), *db = Build(b);
  EXPECT_TRUE(SameBytes(da, db));
  EXPECT_TRUE(vnDescriptor::Equal(da, db));
  vnDescriptor::Delete(db);

  vnGTextFace face;
  face.fHorizScale = 0x8000;
  NudgeEffect *effect = new NudgeEffect(5);
  struct Change {
    const char *what;
    void (*apply)(vnGAttribute &, uint32_t, vnGTextFace *, NudgeEffect *);
  } changes[] = {
      {"encoding", [](vnGAttribute &x, uint32_t, vnGTextFace *, NudgeEffect *) { x.SetTextEncoding(1); }},
      {"size", [](vnGAttribute &x, uint32_t, vnGTextFace *, NudgeEffect *) { x.SetTextSize(15 << 16); }},
      {"font", [](vnGAttribute &x, uint32_t id, vnGTextFace *, NudgeEffect *) { x.SetTextFont(id); }},
      {"flags", [](vnGAttribute &x, uint32_t, vnGTextFace *, NudgeEffect *) { x.SetFlags(0x11); }},
      {"face", [](vnGAttribute &x, uint32_t, vnGTextFace *f, NudgeEffect *) { x.SetTextFace(f); }},
      {"effect", [](vnGAttribute &x, uint32_t, vnGTextFace *, NudgeEffect *e) { x.SetPathEffect(e); }},
  };
  std::vector<uint8_t> &bytes = vntext_fixtures::DejaVuSansBytes();
  // The same font bytes loaded a second time get a different font ID, so the font case changes
  // only the ID.
  uint32_t second = vnGFontList::AddMemoryFont((uint32_t)bytes.size(), bytes.data(), false, 0);
  for (const Change &c : changes) {
    vnGAttribute x(1);
    x.SetTextFont(fontID);
    x.SetTextSize(14 << 16);
    // Each case starts from a's settings and changes one thing, so any difference in the
    // descriptor comes from that change alone.
    c.apply(x, second, &face, effect);
    vnDescriptor *dx = Build(x);
    EXPECT_FALSE(vnDescriptor::Equal(da, dx)) << c.what;
    vnDescriptor::Delete(dx);
  }
  effect->UnRef();
  vnDescriptor::Delete(da);
}

TEST_F(AttributeText, EffectRecordsCarryTheCreateProcAndFlatForm) {
  vnGAttribute a(0);
  a.SetTextFont(fontID);
  NudgeEffect *effect = new NudgeEffect(77);
  a.SetPathEffect(effect);
  effect->UnRef();
  vnDescriptor *d = Build(a);
  uint32_t len = 0;
  // The record holds the create procedure followed by the flat form, which is 8 bytes for this
  // effect.
  const uint8_t *rec = vnDescriptor::Find(d, kRecord_PathEffect, &len, nullptr);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(len, sizeof(vnFlattenableCreateProc) + 8);
  // vnGCreateEffect rebuilds the effect from that record, and the value 77 survives the round
  // trip.
  vnFlattenable *back = vnGCreateEffect(rec, 12 << 16, len);
  EXPECT_EQ(static_cast<NudgeEffect *>(back)->fValue, 77);
  back->UnRef();
  EXPECT_EQ(Rec(d).fFlags, 0); /* a path effect alone adds no anti-alias */
  vnDescriptor::Delete(d);
}

TEST_F(AttributeText, FaceScalesTheGlyphMatrixAndUnderlineOnlyKeepsIt) {
  vnGAttribute a(1);
  a.SetTextFont(fontID);
  vnMatrix m;
  // Scale 3 with a translation of 7; the face halves the horizontal scale and adds 2.0 of extra
  // advance.
  m.SetScale(3 << 16, 3 << 16);
  m.fMat[vnMatrix::kTX] = 7 << 16;
  vnGTextFace face;
  face.fHorizScale = 0x8000;
  face.fExtraAdvance = 2 << 16;
  a.SetTextFace(&face);
  vnPoint adv, off;
  vnDescriptor *d = a.BuildStrikeDescriptor(&m, &adv, &off);
  vnGScalerRecord r = Rec(d);
  // The glyph matrix is 3 * 0.5 = 1.5 across (0x18000) and 3 down, with the translation removed.
  // The extra advance 2.0 comes out as 3.0, which equals 2.0 times that 1.5.
  EXPECT_EQ(r.fMatrix.fMat[vnMatrix::kSX], 0x18000);
  EXPECT_EQ(r.fMatrix.fMat[vnMatrix::kSY], 3 << 16);
  EXPECT_EQ(r.fMatrix.fMat[vnMatrix::kTX], 0);
  EXPECT_EQ(adv.fX, 3 << 16);
  vnDescriptor::Delete(d);

  vnGTextFace under;
  under.fUnderlineThickness = 0x1000;
  // A face that sets only an underline leaves the glyph matrix at 3.0 and adds no advance, but the
  // text context still reports the underline.
  a.SetTextFace(&under);
  d = a.BuildStrikeDescriptor(&m, &adv, &off);
  EXPECT_EQ(Rec(d).fMatrix.fMat[vnMatrix::kSX], 3 << 16);
  EXPECT_EQ(adv, (vnPoint{0, 0}));
  vnDescriptor::Delete(d);
  vnGTextContextHolder tc(a.NewTextContext(nullptr));
  EXPECT_TRUE(tc->HasUnderline());
  ReportLines lines;
  // A null advance output throws and reports the missing argument.
  EXPECT_EQ(ThrownBy([&] { a.BuildStrikeDescriptor(&m, nullptr, &off); }), (vnException{1, 0}));
  EXPECT_TRUE(lines.Saw("advance required"));
}

TEST_F(AttributeText, TranslationOnlyRebuildsAnEqualDescriptor) {
  vnGAttribute a(1);
  a.SetTextFont(fontID);
  vnMatrix m;
  m.Reset();
  vnGTextContextHolder t1(a.NewTextContext(&m));
  // Copied so that the later checks compare against the first build, not against the attribute's
  // cached descriptor itself.
  vnDescriptor *first = vnDescriptor::Copy(a.fStrikeDesc, nullptr);
  vnGTextContextHolder t2(a.NewTextContext(&m));
  EXPECT_TRUE(SameBytes(first, a.fStrikeDesc));
  m.SetTranslate(5 << 16, 1 << 16);
  vnGTextContextHolder t3(a.NewTextContext(&m));
  // A change that is only a translation updates the stored strike matrix, yet the descriptor's
  // bytes stay the same, since translation is left out of the scaler record.
  EXPECT_TRUE(a.fStrikeMatrix == m);
  EXPECT_TRUE(SameBytes(first, a.fStrikeDesc));
  vnDescriptor::Delete(first);
}

TEST_F(AttributeText, MeasureTextIsTheSumOfFreeTypeAdvances) {
  /* the last pair has no kerning: the pen positions of kerned text sit
  ** half a pair's kerning before the glyph, so the run's end includes
  ** every pair's kerning but half of the last one */
  const std::string text = "AVAWAY To. Hello, World";
  for (int size : {12, 16, 33}) {
    vnGAttribute a(1);
    a.SetTextFont(fontID);
    a.SetTextSize(size << 16);
    // Without kerning, the run's width is the plain sum of FreeType's advance for each character
    // at this size.
    int64_t sum = 0;
    for (char c : text) sum += FTAdvance((uint8_t)c, size);
    EXPECT_EQ(a.MeasureText((int32_t)text.size(), text.data()), sum) << size;

    /* with kerning, plus the font's pair kerning scaled to the size */
    ASSERT_TRUE(FT_HAS_KERNING(face));
    // Flag 0x10 turns on kerning on top of flag 1.
    a.SetFlags(1 | 0x10);
    int64_t kern = 0, last = 0;
    for (size_t i = 1; i < text.size(); i++) {
      FT_Vector k;
      FT_Get_Kerning(face, FT_Get_Char_Index(face, (uint8_t)text[i - 1]), FT_Get_Char_Index(face, (uint8_t)text[i]),
                     FT_KERNING_UNSCALED, &k);
      // Font-unit kerning is scaled by the 16.16 size over units per em; for example, -50 units at
      // size 12 with 1000 units per em give -50 * 786432 / 1000 = -39321 after the division
      // truncates.
      last = (int64_t)k.x * (size << 16) / face->units_per_EM;
      kern += last;
    }
    // The text must contain kerned pairs and end with an unkerned one, which the expected sum
    // relies on.
    EXPECT_NE(kern, 0);
    EXPECT_EQ(last, 0);
    EXPECT_EQ(a.MeasureText((int32_t)text.size(), text.data()), sum + kern) << size;
  }
}

TEST_F(AttributeText, MeasureEmptyRunFillsMetricsAndWidthsSumToTheRun) {
  vnGAttribute a(1);
  a.SetTextFont(fontID);
  a.SetTextSize(20 << 16);
  vnPoint asc = {1, 1}, desc = {1, 1};
  // An empty run measures 0 but still fills ascent above the baseline (negative y) and descent
  // below it (positive y).
  EXPECT_EQ(a.MeasureText(0, "", &asc, &desc), 0);
  EXPECT_LT(asc.fY, 0);
  EXPECT_GT(desc.fY, 0);
  vnGTextSpacing s;
  s.fSpaceExtra = 3 << 16;
  a.SetTextSpacing(&s);
  vnFixed w[5];
  EXPECT_EQ(a.GetTextWidths(5, "ab cd", w), 5);
  // The space extra of 3.0 is added only to the space's width.
  EXPECT_EQ(w[2], FTAdvance(' ', 20) + (3 << 16));
  // The widths, spacing included, add up to the measured run.
  EXPECT_EQ(w[0] + w[1] + w[2] + w[3] + w[4], a.MeasureText(5, "ab cd"));
  EXPECT_EQ(a.GetTextWidths(0, "", w), 0);
}

TEST_F(AttributeText, UnderlineRectangleFollowsTheFace) {
  vnGAttribute a(1);
  a.SetTextFont(fontID);
  a.SetTextSize(20 << 16);
  vnRect r;
  // With no face there is no underline, so the call gives false.
  EXPECT_FALSE(a.GetUnderline(2, "ab", &r));
  vnGTextFace face;
  face.fUnderlineOffset = 0x199A;   /* 0.1 */
  face.fUnderlineThickness = 0xCCD; /* 0.05 */
  a.SetTextFace(&face);
  ASSERT_TRUE(a.GetUnderline(2, "ab", &r));
  EXPECT_EQ(r.fLeft, 0);
  /* 2.0 and 3.0 up to the rounding of 0.1 and 0.05 in 16.16 */
  EXPECT_EQ(r.fTop, vnFixMul(0x199A, 20 << 16));
  EXPECT_NEAR(r.fTop, 2 << 16, 16);
  EXPECT_NEAR(r.fBottom, 3 << 16, 16);
  EXPECT_EQ(r.fRight, a.MeasureText(2, "ab"));
}

TEST_F(AttributeText, TextPathStopsAtTheRightLimit) {
  vnGAttribute a(1);
  a.SetTextFont(fontID);
  vnPath all, none, one;
  // A limit of -1 draws every glyph; 0 and 1 both stop after the first glyph.
  a.GetTextPath(3, "abc", &all, -1);
  a.GetTextPath(3, "abc", &none, 0);
  a.GetTextPath(3, "abc", &one, 1);
  EXPECT_FALSE(all.IsEmpty());
  EXPECT_FALSE(none.IsEmpty()); /* the first glyph sits at 0, not above it */
  EXPECT_EQ(none.CountPoints(), one.CountPoints());
  EXPECT_LT(one.CountPoints(), all.CountPoints());
  vnPath right;
  vnGTextSpacing s;
  // Alignment 1.0 shifts the outline left by the full run width, so the text ends where it would
  // otherwise begin.
  s.fAlign = 0x10000;
  a.SetTextSpacing(&s);
  a.GetTextPath(3, "abc", &right, -1);
  vnRect ba, br;
  all.ComputeBounds(&ba, false);
  right.ComputeBounds(&br, false);
  EXPECT_EQ(ba.fLeft - br.fLeft, a.MeasureText(3, "abc"));
  ReportLines lines;
  // A null text pointer throws.
  EXPECT_EQ(ThrownBy([&] { a.GetTextPath(3, nullptr, &right, -1); }), (vnException{1, 0}));
}

TEST_F(AttributeText, CountsOfCharactersAndBytes) {
  // Four bytes: 'a', a two-byte sequence, then 'z'.
  const char utf[] = "a\xC3\xA9z";
  struct Case {
    uint32_t encoding;
    int32_t len;
    int32_t chars;
    int32_t bytesOf2;
  } cases[] = {{0, 4, 4, 2}, {1, 4, 3, 3}, {2, 4, 2, 4}, {2, 3, 1, 3}};
  for (const Case &c : cases) {
    vnGAttribute a(0);
    a.SetTextEncoding(c.encoding);
    EXPECT_EQ(a.CountChars(c.len, utf), c.chars) << c.encoding;
    EXPECT_EQ(a.CharsToBytes(2, c.len, utf), c.bytesOf2) << c.encoding;
  }
}

TEST_F(AttributeText, SimpleStrikeIsBuiltOnceWhileClean) {
  vnGAttribute a(1);
  a.SetTextFont(fontID);
  // The first lookup builds the strike and marks it clean.
  vnGGlyphStrikeRef s(a.FindSimpleStrike());
  EXPECT_EQ(a.fSimpleStrikeDirty, 0u);
  vnGScalerRecord r = Rec(s.Get()->GetDescriptor());
  EXPECT_EQ(r.fEncoding, 0);
  EXPECT_EQ(r.fFlags, 1);
  ReportLines lines;
  // Building again while the strike is clean is refused with an exception.
  EXPECT_EQ(ThrownBy([&] { a.BuildSimpleStrike(); }), (vnException{1, 0}));
  EXPECT_TRUE(lines.Saw("BuildSimpleStrike called unnecessarily"));
  // Changing the size marks the strike dirty, so the next lookup builds one at size 30.
  a.SetTextSize(30 << 16);
  vnGGlyphStrikeRef s2(a.FindSimpleStrike());
  EXPECT_EQ(Rec(s2.Get()->GetDescriptor()).fTextSize, 30 << 16);
}

}  // namespace vngattribute_text_test
