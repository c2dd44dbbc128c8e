/*
** A text context holds one text run prepared for one attribute and one
** strike: the run decoded into character codes, the glyph records of
** those codes and the pen positions along the run, with what the
** attribute's face adds (extra advance, glyph offset, underline).
**
** One block holds, for n characters: n glyph records, n + 1 positions
** (the origin of each glyph, then the end of the run) and n codes.  The
** block is replaced by SetText; pointers into it stay valid until then.
**
** Records handed out are copies of the strike's records adjusted for the
** face: the advance grows by fAdvance and the image moves by the glyph
** offset plus half the extra advance, so that it sits in the middle of
** its widened cell.
*/
#ifndef VNGTEXTCONTEXT_H
#define VNGTEXTCONTEXT_H

#include <cstdint>

#include "vngattribute.h"
#include "vngglyphcache.h"
#include "vnpath.h"
#include "vntypes.h"

struct vnRawDraw;

class vnGTextContext : public vnRefCnt {
 public:
  /* underline: {offset, thickness} already scaled by the text size, or nil. */
  vnGTextContext(const vnGAttribute *attribute, const vnDescriptor *desc, const vnPoint *advance,
                 const vnPoint *glyphOffset, const vnFixed underline[2]);
  ~vnGTextContext() override;

  /* Decodes the text by the strike's encoding; answers the character count. */
  int32_t SetText(int32_t byteLength, const void *text);
  int32_t GetCount() const { return (int32_t)fCount; }
  const uint16_t *GetCodes() const { return fCodes; }

  /* nil without characters. */
  vnGGlyph *GetGlyphs();
  /* "need glyph" without out. */
  void GetGlyph(uint16_t code, vnGGlyph *out);
  /* n + 1 positions (nil without characters); *glyphsOut, when given,
  ** points at the n records. */
  vnPoint *ComputePositions(vnGGlyph **glyphsOut, const vnGTextSpacing *spacing);
  /* One x advance per character of the text, entries stride bytes apart,
  ** kerned and spaced like ComputePositions; answers the count. */
  int32_t GetAdvances(int32_t byteLength, const void *text, const vnGTextSpacing *spacing, vnFixed *out,
                      int32_t stride);

  void *GetGlyphImage(const vnGGlyph *glyph);
  vnPath *GetGlyphPath(const vnGGlyph *glyph);
  void GetFontMetrics(vnPoint *ascent, vnPoint *descent, vnPoint *baseline) const;
  void FlushStrike();
  /* Fills the underline of a run from (x, y) to (x + dx, y + dy), device
  ** space, through the record's attribute; nothing without an underline or
  ** when the record's matrix cannot be inverted. */
  void DrawUnderline(const vnRawDraw *draw, vnFixed x, vnFixed y, vnFixed dx, vnFixed dy);

  bool HasUnderline() const { return fHasUnderline != 0; }
  int32_t GetMaskFormat() const { return fMaskFormat; }
  int32_t GetEncoding() const { return fEncoding; }
  vnGGlyphStrike *GetStrike() const { return fStrike; }

  /* The spacing applied to positions 1..count (exposed for tests). */
  static void ApplySpacing(int32_t count, const uint16_t codes[], vnPoint positions[],
                           const vnGTextSpacing *spacing, const vnMatrix &matrix);

  uint8_t fMaskFormat;
  uint8_t fEncoding;
  uint16_t fHasUnderline;
  uint32_t fCount;
  uint8_t *fBuffer;
  vnGGlyph *fGlyphs;
  vnPoint *fPositions;
  uint16_t *fCodes;
  vnGGlyphStrike *fStrike;
  vnFixed fTextSize;
  vnFixed fUnderlineOffset, fUnderlineThickness;
  uint32_t fFlags;
  vnPoint fAdvance;
  vnPoint fGlyphOffset;

 private:
  void Adjust(vnGGlyph *g) const;
  bool Kerns(int32_t count) const;
};

/* Deletes a text context at the end of a scope. */
class vnGTextContextHolder {
 public:
  explicit vnGTextContextHolder(vnGTextContext *tc) : fTC(tc) {}
  ~vnGTextContextHolder() {
    if (fTC) fTC->UnRef();
  }
  vnGTextContextHolder(const vnGTextContextHolder &) = delete;
  vnGTextContextHolder &operator=(const vnGTextContextHolder &) = delete;
  vnGTextContext *Get() const { return fTC; }
  vnGTextContext *operator->() const { return fTC; }
  void Reset(vnGTextContext *tc) {
    if (fTC) fTC->UnRef();
    fTC = tc;
  }

 private:
  vnGTextContext *fTC;
};

#endif
