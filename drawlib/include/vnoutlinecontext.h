/*
** The scaler context of outline (sfnt) fonts, over the font engine layer
** (fontengine/fontengine.h).  Opening a font in the engine is costly, so
** the engine objects of one font live in a shared, reference-counted
** T2KEntry that every context with the same font, emboldening and
** character-map preference uses.  The process-wide entry list holds no
** reference; entries leave it when destroyed.
**
** Every request first sets the transformation (entries are shared by
** contexts of different sizes and matrices): the text size as a character
** size at 72 dpi, and the context matrix, y flipped, as the transform
** (exactly the identity for upright text, so hinting is unchanged).
**
** A render error closes the entry (engine objects deleted, font released)
** and throws vnException {8, error}; the next request opens it again.  A
** failed read of the font's data is error kFE_ErrRead.
*/
#ifndef VNOUTLINECONTEXT_H
#define VNOUTLINECONTEXT_H

#include <cstdint>

#include "fontengine/fontengine.h"
#include "vnfont.h"
#include "vnscalercontext.h"
#include "vntarray.h"

class T2KEntry : public vnRefCnt {
 public:
  /* One reference for the caller: the entry of (font, embolden,
  ** wantUnicode), made when there is none.  The font is the registry's
  ** font with the id, or the default font. */
  static T2KEntry *Find(uint32_t fontID, vnFixed embolden, bool wantUnicode);
  static int32_t CountEntries();
  static bool UsesFont(const vnGFont *font);

  /* The engine's scaler, opening the font when closed. */
  fe_Scaler *Open();
  /* Deletes the engine objects, releases the font, frees the buffer. */
  void Close();
  bool IsOpen() const { return fT2K != nullptr; }
  /* The code given to the engine: the code itself, or, with a converted
  ** character map, the byte the registry's converter gives. */
  uint32_t CharToGlyph(uint32_t code);
  fe_Sfnt *GetSfnt() const { return fSfnt; }

  fe_Scaler *fT2K;
  uint8_t *fBuffer;
  vnGFont *fFont;
  vnFixed fEmbolden;
  uint8_t fWantUnicode;
  uint8_t fConvertChars;

 private:
  T2KEntry(vnGFont *font, vnFixed embolden, bool wantUnicode);
  ~T2KEntry() override;
  void DeleteEngine();

  fe_Library *fLibrary;
  fe_Stream *fStream;
  fe_Sfnt *fSfnt;
};

class vnGScalerContextT2K : public vnGScalerContext {
 public:
  vnGScalerContextT2K(const vnDescriptor *desc, bool wantUnicode);
  ~vnGScalerContextT2K() override;

  void GetGlyphMetrics(vnGGlyph *glyph) override;
  void GetGlyphImage(vnGGlyph *glyph, void *image) override;
  void GetGlyphPath(vnGGlyph *glyph, vnPath *path) override;
  void GetFontMetrics(vnPoint *ascent, vnPoint *descent, vnPoint *baseline) override;
  void KernGlyphs(int32_t count, const uint16_t codes[], vnGGlyph glyphs[], vnPoint positions[]) override;

  /* The create proc of the 'Sclr' record: "need kRecord_FontScalerDesc";
  ** this context, or the embedded-bitmap one for 'DUMY' fonts. */
  static vnGScalerContext *Create(const vnDescriptor *desc);

  T2KEntry *GetEntry() const { return fEntry; }

  T2KEntry *fEntry;
  int32_t fGreyLevel;
  int32_t fRenderFlags;

 private:
  fe_Scaler *TransformedScaler(fe_LineMetrics *metrics);
  const fe_Glyph *Render(uint32_t code, int command);
};

/* The embedded-bitmap context of 'DUMY' fonts; until it is linked in the
** default reports and throws "embedded-bitmap context not available yet". */
vnGScalerContext *vnGCreateEmbeddedBitmapContext(const vnDescriptor *desc);

#endif
