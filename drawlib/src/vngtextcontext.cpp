/*
** The text context: decoding, glyph records adjusted for the face,
** positions with kerning, spacing and justification, advances.
** DrawUnderline lives with the raw text drawing (vnrawdraw_text.cpp).
*/
#include "vngtextcontext.h"

#include <cstring>

#include "vnfixed.h"
#include "vnmemory.h"
#include "vnunicode.h"

namespace vngtextcontext {
namespace {

/* Characters of the text in an encoding, before decoding. */
int32_t CountUnits(int32_t encoding, int32_t byteLength, const void *text) {
  // A null text or a non-positive length has no characters.
  if (byteLength <= 0 || !text) return 0;
  // Encoding 1 is counted in UTF-16 units by converting with no output buffer. Encoding 2 is two
  // bytes per code, dropping an odd last byte (5 bytes give 2). Any other encoding is one byte per
  // code.
  if (encoding == 1) return vnUTF8_ToUTF16(byteLength, (const char *)text, nullptr);
  if (encoding == 2) return byteLength / 2;
  return byteLength;
}

/* Decodes the n = CountUnits characters into codes; answers the codes stored. */
int32_t Decode(int32_t encoding, int32_t byteLength, const void *text, int32_t n, uint16_t *codes) {
  if (n == 0) return 0;
  if (encoding == 1) return vnUTF8_ToUTF16(byteLength, (const char *)text, codes);
  if (encoding == 2) {
    // Two-byte codes are copied in memory order, with no byte swapping.
    std::memcpy(codes, text, (size_t)n * 2);
    return n;
  }
  const uint8_t *b = (const uint8_t *)text;
  // One-byte codes widen to 16 bits unchanged.
  for (int32_t i = 0; i < n; i++) codes[i] = b[i];
  return n;
}

bool SpacingApplies(const vnGTextSpacing *s) {
  // A negative fAlign asks for justification, so spacing applies even when both extras are zero.
  return s && (s->fAlign < 0 || s->fSpaceExtra != 0 || s->fLetterExtra != 0);
}

}  // namespace
}  // namespace vngtextcontext

vnGTextContext::vnGTextContext(const vnGAttribute *attribute, const vnDescriptor *desc, const vnPoint *advance,
                               const vnPoint *glyphOffset, const vnFixed underline[2])
    : fMaskFormat(0), fEncoding(0), fHasUnderline(0), fCount(0), fBuffer(nullptr), fGlyphs(nullptr),
      fPositions(nullptr), fCodes(nullptr), fStrike(nullptr), fTextSize(attribute->GetTextSize()),
      fUnderlineOffset(0), fUnderlineThickness(0), fFlags(attribute->GetFlags()), fAdvance(*advance),
      fGlyphOffset(*glyphOffset) {
  fStrike = vnGGlyphCache::FindStrike(desc);
  fMaskFormat = (uint8_t)fStrike->GetMaskFormat();
  fEncoding = (uint8_t)fStrike->GetEncoding();
  // The underline counts only when its thickness is positive.
  if (underline) {
    fUnderlineOffset = underline[0];
    fUnderlineThickness = underline[1];
    fHasUnderline = fUnderlineThickness > 0 ? 1 : 0;
  }
}

vnGTextContext::~vnGTextContext() {
  try {
    // The strike is released here, and any exception from the release is swallowed.
    if (fStrike) fStrike->UnRef();
  } catch (...) {
  }
  vnMemory::Delete(fBuffer);
}

int32_t vnGTextContext::SetText(int32_t byteLength, const void *text) {
  int32_t n = vngtextcontext::CountUnits(fEncoding, byteLength, text);
  // One block holds n glyphs, n + 1 positions (a start plus one end per glyph) and n two-byte
  // codes. The size is computed in 64 bits, so a huge count fails the check instead of wrapping.
  int64_t size = (int64_t)n * sizeof(vnGGlyph) + ((int64_t)n + 1) * sizeof(vnPoint) + (int64_t)n * 2;
  vnThrowIfBadParam(size > 0x7FFFFFFF);
  // The old block is freed only after the new one has been obtained.
  uint8_t *block = (uint8_t *)vnMemory::New((int32_t)size);
  vnMemory::Delete(fBuffer);
  fBuffer = block;
  fGlyphs = (vnGGlyph *)(void *)block;
  fPositions = (vnPoint *)(void *)(block + (size_t)n * sizeof(vnGGlyph));
  fCodes = (uint16_t *)(void *)(block + (size_t)n * sizeof(vnGGlyph) + ((size_t)n + 1) * sizeof(vnPoint));
  // The count is what Decode stores; for UTF-8 it comes from the same conversion that sized the
  // block.
  fCount = (uint32_t)vngtextcontext::Decode(fEncoding, byteLength, text, n, fCodes);
  return (int32_t)fCount;
}

void vnGTextContext::Adjust(vnGGlyph *g) const {
  g->fAdvanceX = w32_add(g->fAdvanceX, fAdvance.fX);
  g->fAdvanceY = w32_add(g->fAdvanceY, fAdvance.fY);
  // The glyph image moves by the glyph offset plus half the extra advance, so an extra advance of
  // 2.0 shifts the image by 1.0.
  vnFixed sx = w32_add(fGlyphOffset.fX, w32_sar(fAdvance.fX, 1));
  vnFixed sy = w32_add(fGlyphOffset.fY, w32_sar(fAdvance.fY, 1));
  // With a zero shift the glyph bounds stay as the strike gave them.
  if (sx == 0 && sy == 0) return;
  g->fLeft = w32_add(g->fLeft, sx);
  g->fTop = w32_add(g->fTop, sy);
}

vnGGlyph *vnGTextContext::GetGlyphs() {
  if (fCount == 0) return nullptr;
  // The glyphs are refilled from the strike on every call, so adjustments never accumulate.
  fStrike->GetGlyphs((int32_t)fCount, fCodes, fGlyphs);
  for (uint32_t i = 0; i < fCount; i++) Adjust(&fGlyphs[i]);
  return fGlyphs;
}

void vnGTextContext::GetGlyph(uint16_t code, vnGGlyph *out) {
  vnASSERT(out != nullptr, "need glyph");
  *out = *fStrike->GetGlyph(code);
  Adjust(out);
}

bool vnGTextContext::Kerns(int32_t count) const {
  return (fFlags & kAttrFlag_Kerning) && count >= 2 && fStrike->DoesKerning();
}

vnPoint *vnGTextContext::ComputePositions(vnGGlyph **glyphsOut, const vnGTextSpacing *spacing) {
  if (fCount == 0) return nullptr;
  int32_t n = (int32_t)fCount;
  vnGGlyph *g = GetGlyphs();
  vnPoint *pos = fPositions;
  pos[0].Set(0, 0);
  // pos[i + 1] is the running sum of adjusted advances, so pos[n] is the pen position after the
  // whole text.
  for (int32_t i = 0; i < n; i++) pos[i + 1].Set(w32_add(pos[i].fX, g[i].fAdvanceX), w32_add(pos[i].fY, g[i].fAdvanceY));
  // Kerning comes before spacing, so spacing, including the justification gap, works on the kerned
  // positions.
  if (Kerns(n)) fStrike->KernGlyphs(n, fCodes, g, pos);
  if (vngtextcontext::SpacingApplies(spacing)) ApplySpacing(n, fCodes, pos, spacing, fStrike->GetScalerRecord()->fMatrix);
  if (glyphsOut) *glyphsOut = g;
  return pos;
}

int32_t vnGTextContext::GetAdvances(int32_t byteLength, const void *text, const vnGTextSpacing *spacing,
                                    vnFixed *out, int32_t stride) {
  int32_t n = vngtextcontext::CountUnits(fEncoding, byteLength, text);
  if (n == 0) return 0;
  vnTArray<uint16_t> codes;
  codes.SetCount(n);
  n = vngtextcontext::Decode(fEncoding, byteLength, text, n, codes.Begin());
  if (n == 0) return 0;
  vnTArray<vnFixed> adv;
  adv.SetCount(n);
  // Advances come straight from the strike for each code and get the same extra advance as Adjust
  // adds. The SetText buffers are not touched.
  for (int32_t i = 0; i < n; i++) adv[i] = w32_add(fStrike->GetGlyph(codes[i])->fAdvanceX, fAdvance.fX);
  bool spaced = vngtextcontext::SpacingApplies(spacing);
  if (Kerns(n) || spaced) {
    vnTArray<vnPoint> pos;
    pos.SetCount(n + 1);
    pos[0].Set(0, 0);
    for (int32_t i = 0; i < n; i++) pos[i + 1].Set(w32_add(pos[i].fX, adv[i]), 0);
    if (Kerns(n)) fStrike->KernGlyphs(n, codes.Begin(), nullptr, pos.Begin());
    if (spaced) ApplySpacing(n, codes.Begin(), pos.Begin(), spacing, fStrike->GetScalerRecord()->fMatrix);
    // Each output advance is the difference of neighbouring positions, so kerning and spacing show
    // up in it; only x is tracked.
    for (int32_t i = 0; i < n; i++) adv[i] = w32_sub(pos[i + 1].fX, pos[i].fX);
  }
  if (out) {
    // stride is the byte distance between outputs, so advances can be written into larger records.
    for (int32_t i = 0; i < n; i++) *(vnFixed *)(void *)((uint8_t *)out + (size_t)i * stride) = adv[i];
  }
  return n;
}

void vnGTextContext::ApplySpacing(int32_t count, const uint16_t codes[], vnPoint positions[],
                                  const vnGTextSpacing *spacing, const vnMatrix &matrix) {
  vnPoint spaceExtra = {0, 0}, letterExtra = {0, 0};
  int32_t n = count;
  // A non-negative fAlign means fixed extras, mapped through the strike's matrix into device
  // vectors.
  if (spacing->fAlign >= 0) {
    vnPoint v[2] = {{spacing->fSpaceExtra, 0}, {spacing->fLetterExtra, 0}};
    matrix.MapVectors(2, v, v);
    spaceExtra = v[0];
    letterExtra = v[1];
  } else {
    // With flag 1, trailing spaces (code 32) are left out of the justification, and an all-space
    // text is left as it is.
    if (spacing->fFlags == 1) {
      while (n > 0 && codes[n - 1] == 32) n--;
      if (n == 0) return;
    }
    vnPoint gap = {w32_neg(spacing->fAlign), 0};
    matrix.MapVectors(1, &gap, &gap);
    // gap is the target width minus the current end: a target of 100 with the text ending at 90
    // leaves 10.
    gap.fX = w32_sub(gap.fX, positions[n].fX);
    gap.fY = w32_sub(gap.fY, positions[n].fY);
    int32_t spaces = 0;
    for (int32_t i = 0; i < n; i++)
      if (codes[i] == 32) spaces++;
    // With spaces present the gap goes to them, so 10 over 2 spaces adds 5 each; otherwise every
    // glyph gets gap / n. Integer division drops any remainder.
    if (spaces == 0)
      letterExtra.Set(gap.fX / n, gap.fY / n);
    else
      spaceExtra.Set(gap.fX / spaces, gap.fY / spaces);
  }
  vnPoint acc = {0, 0};
  // The extras accumulate, so each position moves by all the extras before it. Positions past n,
  // the trailing spaces, take the full total.
  for (int32_t i = 0; i < count; i++) {
    if (i < n) {
      const vnPoint &e = codes[i] == 32 ? spaceExtra : letterExtra;
      acc.Set(w32_add(acc.fX, e.fX), w32_add(acc.fY, e.fY));
    }
    positions[i + 1].Set(w32_add(positions[i + 1].fX, acc.fX), w32_add(positions[i + 1].fY, acc.fY));
  }
}

void *vnGTextContext::GetGlyphImage(const vnGGlyph *glyph) {
  // The image is looked up again by char code, so it belongs to the strike's unadjusted glyph
  // rather than the one passed in.
  return fStrike->GetImage(fStrike->GetGlyph(glyph->fCharCode));
}

vnPath *vnGTextContext::GetGlyphPath(const vnGGlyph *glyph) { return fStrike->GetPath(glyph); }

void vnGTextContext::GetFontMetrics(vnPoint *ascent, vnPoint *descent, vnPoint *baseline) const {
  fStrike->GetFontMetrics(ascent, descent, baseline);
}

void vnGTextContext::FlushStrike() { fStrike->Flush(); }
