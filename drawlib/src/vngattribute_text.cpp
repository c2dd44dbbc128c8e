/*
** The attribute's text operations: strike descriptors (the 'Sclr' and
** 'TRec' records and the effect records), text contexts, the simple
** strike of the fast text path, and measuring.
**
** Records that hold function pointers take their sizes from sizeof, so
** the 'Sclr' record holds a whole pointer.  Descriptors are built into
** zeroed records and checksummed last, so equal settings give descriptors
** equal word for word; the paint colour never enters them.
*/
#include <cstring>
#include <new>

#include "vndescriptor.h"
#include "vnfixed.h"
#include "vnfontregistry.h"
#include "vngattribute.h"
#include "vngglyphcache.h"
#include "vngmaskfilter.h"
#include "vngpatheffect.h"
#include "vngtextcontext.h"
#include "vnmemory.h"
#include "vnscalercontext.h"
#include "vnunicode.h"

namespace vngattribute_text {
namespace {

/* Size of the descriptor's two fixed records, header included. */
uint32_t FixedDescSize() {
  // Computed once on first call and reused by every strike descriptor and by the simple strike.
  static const uint32_t size = [] {
    uint32_t lengths[2] = {(uint32_t)sizeof(vnGScalerContextCreateProc), (uint32_t)sizeof(vnGScalerRecord)};
    return vnDescriptor::ComputeSize(2, lengths);
  }();
  return size;
}

/* Data length of an effect record (create proc, then flat form); 0 for
** no effect. */
uint32_t EffectLength(vnFlattenable *effect) {
  if (!effect) return 0;
  // Flatten with a null buffer measures the flat form before any space is reserved for it.
  return (uint32_t)sizeof(vnFlattenableCreateProc) + effect->Flatten(nullptr);
}

void AddEffect(vnDescriptor *desc, uint32_t tag, vnFlattenable *effect, uint32_t length) {
  if (!effect) return;
  vnFlattenableCreateProc proc = effect->GetCreateProc();
  vnASSERT(proc != nullptr, "need create-proc");
  uint8_t *data = vnDescriptor::AddRecord(desc, tag, length);
  // The proc goes first and the flat form after it. A written length that differs from the
  // reserved one is reported, not thrown.
  std::memset(data, 0, length);
  std::memcpy(data, &proc, sizeof proc);
  uint32_t written = (uint32_t)sizeof proc + effect->Flatten(data + sizeof proc);
  if (written != length) vnDebugMessage("flatten sizes differ", (int32_t)(written - length));
}

/* The 'Sclr' and 'TRec' records with the parts every descriptor shares. */
vnGScalerRecord *AddFixedRecords(vnDescriptor *desc, void *createProc, uint32_t fontID, vnFixed size,
                                 uint16_t flags, uint16_t encoding) {
  vnGScalerContextCreateProc proc = (vnGScalerContextCreateProc)createProc;
  std::memcpy(vnDescriptor::AddRecord(desc, kRecord_ScalerCreateProc, sizeof proc), &proc, sizeof proc);
  uint8_t *data = vnDescriptor::AddRecord(desc, kRecord_FontScalerDesc, sizeof(vnGScalerRecord));
  std::memset(data, 0, sizeof(vnGScalerRecord));
  vnGScalerRecord *rec = (vnGScalerRecord *)(void *)data;
  // Fields left unset stay zero, the matrix starts as identity and embolden as fixed-point 1.0.
  // Callers fill the rest through the returned pointer.
  rec->fFontID = fontID;
  rec->fTextSize = size;
  rec->fMatrix.Reset();
  rec->fFlags = flags;
  rec->fEncoding = encoding;
  rec->fEmbolden = 0x10000;
  return rec;
}

// Null spacing or a non-positive alignment gives 0, which leaves text where it was positioned.
int32_t AlignOf(const vnGTextSpacing *s) { return (s && s->fAlign > 0) ? s->fAlign : 0; }

}  // namespace
}  // namespace vngattribute_text

namespace vnat = vngattribute_text;

vnDescriptor *vnGAttribute::BuildStrikeDescriptor(const vnMatrix *matrix, vnPoint *advance, vnPoint *glyphOffset) {
  vnASSERT(advance != nullptr, "advance required");
  vnASSERT(glyphOffset != nullptr, "glyphOffset required");
  vnMatrix identity;
  identity.Reset();
  if (!matrix) matrix = &identity;
  // Effect lengths are measured before the buffer is created, because the descriptor's size must
  // be known up front.
  uint32_t pe = vnat::EffectLength(fPathEffect), ra = vnat::EffectLength(fRasterizer),
           mf = vnat::EffectLength(fMaskFilter);
  uint64_t size = vnat::FixedDescSize();
  if (fPathEffect) size += vnDescriptor::ComputeRecordSize(pe);
  if (fRasterizer) size += vnDescriptor::ComputeRecordSize(ra);
  if (fMaskFilter) size += vnDescriptor::ComputeRecordSize(mf);
  // The total is summed in 64 bits and refused above 0x7FFF0000 before narrowing to 32 bits.
  vnThrowIfBadParam(size > 0x7FFF0000);
  vnDescriptor *desc = vnDescriptor::Create((uint32_t)size);
  try {
    advance->Set(0, 0);
    glyphOffset->Set(0, 0);
    // The font is resolved once and cached with its scaler create proc until SetTextFont or
    // assignment clears fResolvedFontID.
    if (fResolvedFontID == 0) {
      fResolvedFontID = vnGFontList::ResolveFontID(fFontID);
      fScalerCreateProc = (void *)vnGScalerContext::GetDefaultCreateProc(fResolvedFontID);
    }
    uint16_t flags = (uint16_t)fFlags;
    // Linear text also asks for linear advances and no grid fitting.
    if (fFlags & kAttrFlag_LinearText) flags |= kScalerFlag_LinearAdvance | kScalerFlag_NoGridFit;
    vnGScalerRecord *rec =
        vnat::AddFixedRecords(desc, fScalerCreateProc, fResolvedFontID, fTextSize, flags, fTextEncoding);
    if (fTextFace) {
      vnMatrix face;
      // The glyph matrix is the caller's matrix times the face's horizontal scale and skew. With
      // fHorizScale 0x8000 (0.5), x is halved before the caller's matrix applies.
      face.SetScale(fTextFace->fHorizScale, 0x10000);
      if (fTextFace->fSkew != 0) face.Skew(fTextFace->fSkew, 0);
      vnMatrix glyph;
      glyph.SetConcat(*matrix, face);
      // Translation is cleared, so descriptors depend on the glyph transform and not on where text
      // is drawn.
      glyph.fMat[vnMatrix::kTX] = glyph.fMat[vnMatrix::kTY] = 0;
      rec->fMatrix = glyph;
      rec->fEmbolden = fTextFace->fEmbolden;
      vnPoint a = {fTextFace->fExtraAdvance, 0};
      // Extra advance goes through the full glyph matrix. The offset below is instead scaled by
      // text size and mapped by the caller's matrix alone.
      glyph.MapVectors(1, &a, advance);
      vnPoint o = {vnFixMul(fTextFace->fOffset.fX, fTextSize), vnFixMul(fTextFace->fOffset.fY, fTextSize)};
      matrix->MapVectors(1, &o, glyphOffset);
      // Stroke settings enter the record only for framed faces, so unframed faces keep them zero.
      if (fTextFace->fFrameWidth != 0) {
        rec->fStrokeFlags = GetStrokeFlags();
        rec->fMiterLimit = fMiterLimit;
        rec->fFrameWidth = fTextFace->fFrameWidth;
      }
    } else {
      rec->fMatrix = *matrix;
      rec->fMatrix.fMat[vnMatrix::kTX] = rec->fMatrix.fMat[vnMatrix::kTY] = 0;
    }
    // A rasterizer or mask filter forces anti-aliased glyphs.
    if (fRasterizer || fMaskFilter) rec->fFlags |= kScalerFlag_AntiAlias;
    // Effect records follow in a fixed order, and the checksum is computed only after the last
    // one.
    vnat::AddEffect(desc, kRecord_PathEffect, fPathEffect, pe);
    vnat::AddEffect(desc, kRecord_Rasterizer, fRasterizer, ra);
    vnat::AddEffect(desc, kRecord_MaskFilter, fMaskFilter, mf);
    vnDescriptor::ComputeChecksum(desc);
  } catch (...) {
    // The descriptor is deleted before rethrowing, so a failed build does not keep it.
    vnDescriptor::Delete(desc);
    throw;
  }
  return desc;
}

vnGTextContext *vnGAttribute::NewTextContext(const vnMatrix *matrix) {
  vnMatrix identity;
  identity.Reset();
  if (!matrix) matrix = &identity;
  // The cached descriptor is reused while the matrix is unchanged. fAdvance and fGlyphOffset are
  // rebuilt with it and handed to the context by pointer.
  if (!fStrikeDesc || fStrikeMatrix != *matrix) {
    DropStrikeDesc();
    fStrikeDesc = BuildStrikeDescriptor(matrix, &fAdvance, &fGlyphOffset);
    fStrikeMatrix = *matrix;
  }
  vnFixed underline[2];
  const vnFixed *pair = nullptr;
  // Underline offset and thickness are stored relative to text size, so both are scaled by it
  // here. No pair is passed without a thickness.
  if (fTextFace && fTextFace->fUnderlineThickness != 0) {
    underline[0] = vnFixMul(fTextSize, fTextFace->fUnderlineOffset);
    underline[1] = vnFixMul(fTextSize, fTextFace->fUnderlineThickness);
    pair = underline;
  }
  // The nothrow new may return null; callers here check it with vnThrowIfNilParam.
  return new (std::nothrow) vnGTextContext(this, fStrikeDesc, &fAdvance, &fGlyphOffset, pair);
}

void vnGAttribute::BuildSimpleStrike() {
  vnASSERT(fSimpleStrikeDirty != 0, "BuildSimpleStrike called unnecessarily");
  if (fResolvedFontID == 0) {
    fResolvedFontID = vnGFontList::ResolveFontID(fFontID);
    fScalerCreateProc = (void *)vnGScalerContext::GetDefaultCreateProc(fResolvedFontID);
  }
  // The buffer is allocated once at the fixed size and reset on each rebuild.
  if (!fSimpleStrikeDesc) fSimpleStrikeDesc = vnDescriptor::Create(vnat::FixedDescSize());
  vnDescriptor::Reset(fSimpleStrikeDesc);
  // The simple strike carries only font, size and flags: identity matrix, encoding 0, and no face
  // or effects.
  vnat::AddFixedRecords(fSimpleStrikeDesc, fScalerCreateProc, fResolvedFontID, fTextSize, (uint16_t)fFlags, 0);
  vnDescriptor::ComputeChecksum(fSimpleStrikeDesc);
}

vnGGlyphStrike *vnGAttribute::FindSimpleStrike() {
  if (fSimpleStrikeDirty) {
    BuildSimpleStrike();
    fSimpleStrikeDirty = 0;
  }
  vnASSERT(fSimpleStrikeDesc != nullptr, "oops");
  return vnGGlyphCache::FindStrike(fSimpleStrikeDesc);
}

vnFixed vnGAttribute::MeasureText(int32_t byteLength, const void *text, vnPoint *ascent, vnPoint *descent) {
  vnGTextContextHolder tc(NewTextContext(nullptr));
  vnThrowIfNilParam(tc.Get());
  tc->GetFontMetrics(ascent, descent, nullptr);
  // Font metrics are filled even when there is no text to measure.
  if (byteLength <= 0) return 0;
  if (tc->SetText(byteLength, text) == 0) return 0;
  vnPoint *pos = tc->ComputePositions(nullptr, fTextSpacing);
  // ComputePositions yields one position past the last glyph, so the width is that end x minus the
  // first x.
  return w32_sub(pos[tc->GetCount()].fX, pos[0].fX);
}

int32_t vnGAttribute::GetTextWidths(int32_t byteLength, const void *text, vnFixed widths[]) {
  if (byteLength <= 0) return 0;
  vnGTextContextHolder tc(NewTextContext(nullptr));
  vnThrowIfNilParam(tc.Get());
  vnTArray<vnFixed> scratch;
  // One scratch slot per byte is enough, as every character takes at least one byte. widths may be
  // null to just count.
  scratch.SetCount(byteLength);
  int32_t n = tc->GetAdvances(byteLength, text, fTextSpacing, scratch.Begin(), (int32_t)sizeof(vnFixed));
  if (widths)
    for (int32_t i = 0; i < n; i++) widths[i] = scratch[i];
  return n;
}

bool vnGAttribute::GetUnderline(int32_t byteLength, const void *text, vnRect *rect) {
  if (!fTextFace || fTextFace->fUnderlineThickness <= 0) return false;
  if (rect) {
    vnFixed top = vnFixMul(fTextFace->fUnderlineOffset, fTextSize);
    // The rectangle runs from x 0 to the measured width, with top and height scaled by text size.
    rect->Set(0, top, MeasureText(byteLength, text),
              w32_add(top, vnFixMul(fTextFace->fUnderlineThickness, fTextSize)));
  }
  return true;
}

void vnGAttribute::GetTextPath(int32_t byteLength, const void *text, vnPath *path, vnFixed rightLimit) {
  vnASSERT(byteLength == 0 || text != nullptr, "inconsistent text param");
  vnGTextContextHolder tc(NewTextContext(nullptr));
  vnThrowIfNilParam(tc.Get());
  int32_t n = tc->SetText(byteLength, text);
  if (n == 0 || !path) return;
  vnGGlyph *glyphs = nullptr;
  vnPoint *pos = tc->ComputePositions(&glyphs, fTextSpacing);
  vnFixed align = vnat::AlignOf(fTextSpacing);
  // Alignment shifts every glyph back by that fraction of the total advance; align 0x8000 (0.5)
  // moves text left by half its width.
  vnFixed ox = w32_neg(vnFixMul(pos[n].fX, align)), oy = w32_neg(vnFixMul(pos[n].fY, align));
  vnPath moved;
  for (int32_t i = 0; i < n; i++) {
    // A non-negative rightLimit stops at the first glyph starting past it; a negative one means no
    // limit.
    if (rightLimit >= 0 && pos[i].fX > rightLimit) break;
    vnPath *outline = tc->GetGlyphPath(&glyphs[i]);
    if (!outline) continue;
    moved.Offset(w32_add(ox, pos[i].fX), w32_add(oy, pos[i].fY), outline);
    path->AddPath(moved);
  }
}

int32_t vnGAttribute::CountChars(int32_t byteLength, const void *text) const {
  if (byteLength <= 0) return 0;
  switch (fTextEncoding) {
    case 0: return byteLength;
    // UTF-8 is counted in UTF-16 units. UTF-16 counts two bytes per character, so an odd byte is
    // dropped: 5 bytes give 2.
    case 1: return text ? vnUTF8_ToUTF16(byteLength, (const char *)text, nullptr) : 0;
    case 2: return byteLength / 2;
    default: vnDebugMessage("unknown text-encoding", fTextEncoding); return 0;
  }
}

int32_t vnGAttribute::CharsToBytes(int32_t chars, int32_t byteLength, const void *text) const {
  if (chars < 0) chars = 0;
  switch (fTextEncoding) {
    // Results are clamped to byteLength. The UTF-16 product is formed in 64 bits, so large counts
    // cannot overflow before the clamp.
    case 0: return chars < byteLength ? chars : byteLength;
    case 1: return text ? vnUTF8_CharsToBytes(chars, byteLength, (const char *)text) : 0;
    case 2: {
      int64_t b = (int64_t)chars * 2;
      return b < byteLength ? (int32_t)b : byteLength;
    }
    default: vnDebugMessage("unknown text-encoding", fTextEncoding); return byteLength;
  }
}
