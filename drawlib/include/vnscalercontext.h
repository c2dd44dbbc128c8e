/*
** Scaler contexts make the glyphs of one strike: for one font, size,
** matrix and set of text effects (a strike descriptor) they give each
** glyph's metrics, its image as a glyph mask and its outline.
** vnGScalerContext is the abstract base; concrete contexts (the outline
** context, vnoutlinecontext.h) supply plain glyphs through four pure
** virtual operations, and the base adds what the descriptor asks beyond
** that: framed (stroked) glyphs, path effects, a rasterizer and a mask
** filter, rebuilt from the descriptor's effect records.
**
** Records of a strike descriptor (tags read big end first):
**   'Sclr'  the create proc (a function pointer)
**   'TRec'  vnGScalerRecord, 64 bytes
**   'PEff', 'Rast', 'MskF'  an effect's create proc, then its flat form
**
** Services that other families of the library provide, reached
** through the seams at the end of this header: the stroker, the path
** effect's filter, the rasterizer's bounds, the mask filter and drawing a
** path into a glyph mask.  Until those are linked in, the seams report and
** throw the text "<what> not available yet"; plain glyphs never reach
** them.
*/
#ifndef VNSCALERCONTEXT_H
#define VNSCALERCONTEXT_H

#include <cstdint>

#include "vndescriptor.h"
#include "vnflattenable.h"
#include "vngmask.h"
#include "vnmatrix.h"
#include "vnpath.h"
#include "vntypes.h"

enum : uint32_t {
  kRecord_ScalerCreateProc = vnDescTag('S', 'c', 'l', 'r'),
  kRecord_FontScalerDesc = vnDescTag('T', 'R', 'e', 'c'),
  kRecord_PathEffect = vnDescTag('P', 'E', 'f', 'f'),
  kRecord_Rasterizer = vnDescTag('R', 'a', 's', 't'),
  kRecord_MaskFilter = vnDescTag('M', 's', 'k', 'F')
};

/* Flags of vnGScalerRecord::fFlags read here and by the outline context. */
enum {
  kScalerFlag_AntiAlias = 0x0001,
  kScalerFlag_LinearAdvance = 0x0040,
  kScalerFlag_NoGridFit = 0x0080,
  kScalerFlag_LCD = 0x1000
};

/* The 'TRec' record: 64 bytes, machine byte order. */
struct vnGScalerRecord {
  uint32_t fFontID;
  vnFixed fTextSize;
  vnMatrix fMatrix; /* translation entries 0 */
  uint16_t fFlags;
  uint16_t fEncoding;
  vnFixed fEmbolden; /* 0x10000: none */
  uint32_t fStrokeFlags;
  vnFixed fMiterLimit;
  vnFixed fFrameWidth; /* a fraction of the text size; 0: no frame */
};
static_assert(sizeof(vnGScalerRecord) == 64, "the 'TRec' record is 64 bytes");

/* The glyph record of the glyph cache (32 bytes on the original target). */
struct vnGGlyph {
  uint16_t fCharCode;
  uint16_t fGlyphID;
  uint16_t fWidth;
  uint16_t fHeight;
  uint32_t fRowBytes;
  vnFixed fLeft; /* image left edge relative to the origin */
  vnFixed fTop;  /* image top edge relative to the origin; negative above it */
  void *fImage;
  vnFixed fAdvanceX, fAdvanceY;
};

class vnGScalerContext;
typedef vnGScalerContext *(*vnGScalerContextCreateProc)(const vnDescriptor *desc);

/* Packs coverage bytes into a bit mask: bit 7 - j of each destination byte
** is bit 7 - j of the group's byte j (leftmost pixel first), so an aliased
** fill (0 or 0xFF) sets exactly the covered pixels; the last byte of a row
** has its unused low bits 0.  "src overrun" when width exceeds
** srcRowBytes. */
void vnPackCoverageToBits(const uint8_t *src, int32_t width, int32_t height, int32_t srcRowBytes, uint8_t *dst,
                          int32_t dstRowBytes);

/* Row bytes of a glyph of this width in a mask format; "bad mask type"
** (thrown text) for a format outside 0..3. */
uint32_t vnGMaskRowBytes(int32_t format, uint32_t width);

class vnGMaskRawDraw;

class vnGScalerContext {
 public:
  /* {3,0} ("nil param") without a 'TRec' record. */
  explicit vnGScalerContext(const vnDescriptor *desc);
  virtual ~vnGScalerContext();
  vnGScalerContext(const vnGScalerContext &) = delete;
  vnGScalerContext &operator=(const vnGScalerContext &) = delete;

  /* ---- what concrete contexts supply ---- */
  virtual void GetGlyphMetrics(vnGGlyph *glyph) = 0;
  virtual void GetGlyphImage(vnGGlyph *glyph, void *image) = 0;
  virtual void GetGlyphPath(vnGGlyph *glyph, vnPath *path) = 0;
  virtual void GetFontMetrics(vnPoint *ascent, vnPoint *descent, vnPoint *baseline) = 0;
  /* Base: "KernGlyphs called but fDoesKerning is false" unless kerning. */
  virtual void KernGlyphs(int32_t count, const uint16_t codes[], vnGGlyph glyphs[], vnPoint positions[]);

  /* ---- what the glyph cache calls ---- */
  /* A glyph whose image would pass a side of eight ems (the text size
  ** under the matrix) and 256 pixels, or of 4096 pixels, comes back empty:
  ** no width, height or image, its advance kept. */
  void ComputeGlyphMetrics(vnGGlyph *glyph);
  void RenderGlyphImage(vnGGlyph *glyph, void *image);
  void ComputeGlyphPath(vnGGlyph *glyph, vnPath *path);
  void ComputeFontMetrics(vnPoint *ascent, vnPoint *descent, vnPoint *baseline) {
    GetFontMetrics(ascent, descent, baseline);
  }
  void ComputeKerning(int32_t count, const uint16_t codes[], vnGGlyph glyphs[], vnPoint positions[]) {
    KernGlyphs(count, codes, glyphs, positions);
  }
  int32_t GetMaskFormat() const;
  bool CanMakeLCD() const;
  const vnGScalerRecord &GetRecord() const { return fRec; }
  const vnDescriptor *GetStrokeDescriptor() const { return fStrokeDesc; }
  bool DoesKerning() const { return fDoesKerning != 0; }

  static vnGScalerContextCreateProc GetDefaultCreateProc(uint32_t fontID);

  vnGMaskRawDraw *fMaskDraw;
  int32_t fMaskFormat;
  int32_t fDoesKerning;
  vnGScalerRecord fRec;
  vnDescriptor *fStrokeDesc;
  vnFlattenable *fPathEffect;
  vnFlattenable *fRasterizer;
  vnFlattenable *fMaskFilter;

 protected:
  /* The plain glyph's outline, stroked or filtered as the descriptor asks,
  ** not yet mapped by the context matrix. */
  void StrokedGlyphPath(vnGGlyph *glyph, vnPath *out);

 private:
  void FreeEffects();
  void ImageBounds(vnGGlyph *glyph, vnIntRect *bounds);
};

/* Rebuilds an effect from a record: the create proc word, then the flat
** form.  "need create proc" for a nil proc, "bad dataLength" when the
** object does not use exactly the record.  The result holds one reference. */
vnFlattenable *vnGCreateEffect(const uint8_t *data, vnFixed size, uint32_t length);

/* ---- seams to other parts of the library ---------------------------------
** Each default reports "<what> not available yet" and throws that text.
** The family that provides the service defines the function. */

/* The stroker: the outline of src stroked with half width, miter limit
** and stroke flags, into dst. */
void vnGStrokeGlyphPath(const vnPath *src, vnFixed halfWidth, vnFixed miterLimit, uint32_t strokeFlags,
                        vnPath *dst);
/* A path effect's filter; may change *width. */
bool vnGPathEffectFilter(vnFlattenable *effect, const vnMatrix *matrix, vnFixed *width, const vnPath *src,
                         vnPath *dst);
/* A rasterizer's device bounds of the path. */
void vnGRasterizerBounds(vnFlattenable *rasterizer, const vnPath *path, const vnMatrix *matrix,
                         vnIntRect *bounds);
/* A mask filter: its output format, its widening of bounds, and the
** filter itself (fills dst's bounds, format, row bytes and image). */
int32_t vnGMaskFilterFormat(vnFlattenable *filter);
void vnGMaskFilterWiden(vnFlattenable *filter, const vnMatrix *matrix, vnIntRect *bounds);
void vnGMaskFilterApply(vnFlattenable *filter, const vnMatrix *matrix, const vnGMask *src, vnGMask *dst);
/* The plain (unframed, unrotated) outline of the glyph in the strike of
** desc.  The glyph cache provides it from its strikes; the default makes a
** context from desc's create proc for the request. */
void vnGPlainGlyphOutline(const vnDescriptor *desc, vnGGlyph *glyph, vnPath *out);
/* Drawing outlines into glyph masks (made when a frame, path effect or
** rasterizer is present; the default Create answers nil), and its
** destruction. */
vnGMaskRawDraw *vnGMaskRawDrawCreate(const vnMatrix *matrix, vnFlattenable *rasterizer, bool antiAlias);
void vnGMaskRawDrawDelete(vnGMaskRawDraw *draw);
void vnGMaskRawDrawIntoGlyph(vnGMaskRawDraw *draw, const vnPath *path, const vnGGlyph *glyph, void *image);
void vnGMaskRawDrawIntoMask(vnGMaskRawDraw *draw, const vnPath *path, vnGMask *mask);

#endif
