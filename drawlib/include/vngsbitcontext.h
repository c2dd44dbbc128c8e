/*
** vnGSBitContext: the scaler context of fonts whose glyphs are bitmaps in
** the sfnt embedded-bitmap tables ('EBLC'/'bloc' locations, 'EBDT'/'bdat'
** data, big-endian).  It picks the strike whose ppemY is nearest the
** requested size (the later record on a tie), reads 1-bit glyph images
** and scales them to the requested size and matrix, into bit masks or,
** anti-aliased, into coverage bytes.
**
** Index formats 1..5 and image formats 1, 2, 5, 6 and 7 are read.  Every
** offset, count and length taken from the tables is checked against the
** table it points into (in 64 bits); a glyph whose location, metrics or
** image bits do not fit is absent (empty metrics, no image), never read
** past its data.
**
** The location table and the data of one glyph are read into two
** process-wide scratch buffers shared by every context; each live buffer
** is entered in the buffer registry, and vnFreeRegisteredBuffers frees
** them all (the next use allocates afresh).  One thread only.
*/
#ifndef VNGSBITCONTEXT_H
#define VNGSBITCONTEXT_H

#include <cstdint>

#include "vnmatrix.h"
#include "vnscalercontext.h"

class vnGSfntFont;

/* bigGlyphMetrics (the vertical fields are not used). */
struct vnSBitMetrics {
  uint8_t fHeight, fWidth;
  int8_t fBearingX, fBearingY;
  uint8_t fAdvance;
};

/* Where a glyph's data lies: fOffset in the font file. */
struct vnSBitLocation {
  uint32_t fOffset;
  uint32_t fImageFormat;
  uint32_t fLength;
  bool fMetricsInIndex;
  vnSBitMetrics fMetrics;
};

class vnGSBitContext : public vnGScalerContext {
 public:
  /* Checks "font is nil", "missing bloc/bdat tables", "count is 0". */
  explicit vnGSBitContext(const vnDescriptor *desc);

  void GetGlyphMetrics(vnGGlyph *glyph) override;
  void GetGlyphImage(vnGGlyph *glyph, void *image) override;
  /* The record's box (device pixels) as a closed rectangle. */
  void GetGlyphPath(vnGGlyph *glyph, vnPath *path) override;
  void GetFontMetrics(vnPoint *ascent, vnPoint *descent, vnPoint *direction) override;

  /* The location of glyph id g in the chosen strike; false when absent. */
  bool FindGlyph(uint32_t g, vnSBitLocation *loc);

  vnGSfntFont *fFont;
  uint32_t fLocOffset, fDataOffset;
  uint32_t fIndexArrayOffset, fIndexTablesSize, fIndexSubTableCount;
  uint8_t fHoriLineMetrics[12];
  uint8_t fPpemX, fPpemY;
  vnMatrix fStrikeMatrix;
  uint32_t fLocLength, fDataLength; /* checked table lengths */

 private:
  /* Strike metrics and, when the data is read, a pointer to the glyph's
  ** bytes in the glyph buffer; false for an absent glyph. */
  bool LoadGlyph(uint32_t g, vnSBitMetrics *m, vnSBitLocation *loc, const uint8_t **data);
  const uint8_t *LocTable();
};

/* The create proc's entry for 'DUMY' fonts. */
vnGScalerContext *vnGCreateEmbeddedBitmapContext(const vnDescriptor *desc);

/* ---- the buffer registry ---- */
/* False for nil or when the node cannot be allocated; new nodes go first. */
bool vnRegisterBuffer(void *block);
/* Unlinks and frees the node (not the block); false when absent. */
bool vnUnregisterBuffer(void *block);
/* Frees every block and node and empties the list. */
void vnFreeRegisteredBuffers();
bool vnRegisteredBuffersEmpty();

#endif
