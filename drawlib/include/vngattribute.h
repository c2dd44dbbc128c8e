/*
** vnGAttribute: how a drawing is painted (colour, shader, transfer mode,
** forced palette index), stroked (frame size, cap, join, miter limit,
** minimum width), which effects apply (mask filter, path effect,
** rasterizer, image filter) and how text is set (font, size, encoding,
** face, spacing).  It caches the blitter last chosen and the strike
** descriptors; each setter drops exactly the caches its field feeds:
**   flags, font, size              -> strike descriptor and simple strike
**   encoding, face, effect objects -> strike descriptor
**   shader, transfer mode          -> blitter cache
**   colour, stroke, spacing, index -> nothing
** Setters answer whether the attribute changed; a refused value is
** reported as "<reason>: <value>" and changes nothing (no exception).
*/
#ifndef VNGATTRIBUTE_H
#define VNGATTRIBUTE_H

#include <cstdint>

#include "vnflattenable.h"
#include "vngcolor.h"
#include "vnmatrix.h"
#include "vntypes.h"

class vnGBitmap;
class vnGBlitter;
class vnGGlyphStrike;
class vnGTextContext;
class vnPath;
class vnGMaskFilter;
class vnGPathEffect;
class vnGShader;
class vnGXferMode;
struct vnDescriptor;
struct vnGMask;
class vnRegion;

enum {
  kAttrFlag_AntiAlias = 0x00000001,
  kAttrFlag_Frame = 0x00000002,
  kAttrFlag_FilterBitmap = 0x00000004,
  kAttrFlag_Strike8 = 0x00000008,
  kAttrFlag_Kerning = 0x00000010,
  kAttrFlag_LinearText = 0x00000020,
  kAttrFlag_LinearAdvance = 0x00000040,
  kAttrFlag_NoGridFit = 0x00000080,
  kAttrFlag_LCD = 0x00001000,
  kAttrFlag_ColorIndex = 0x00002000,
  kAttrFlag_WidenEmptyRect = (int32_t)0x80000000,
  kAttrFlag_Illegal = 0x7FFFCF00
};

/* Stroke flag bits read by the stroker. */
enum {
  kStrokeFlag_RoundJoin = 1,
  kStrokeFlag_BevelJoin = 2,
  kStrokeFlag_RoundCap = 4,
  kStrokeFlag_SquareCap = 8
};

/* Text face: nine 16.16 words.  Valid when fEmbolden >= 1, fHorizScale
** >= 1, fFrameWidth >= 0 and fUnderlineThickness >= 0. */
struct vnGTextFace {
  vnFixed fEmbolden;
  vnFixed fSkew;
  vnFixed fHorizScale;
  vnFixed fExtraAdvance;
  vnFixed fFrameWidth;
  vnFixed fUnderlineThickness;
  vnFixed fUnderlineOffset;
  vnPoint fOffset;

  vnGTextFace() { SetDefault(); }
  void SetDefault();
  bool IsValid() const;
  bool IsDefault() const;
  bool operator==(const vnGTextFace &o) const;
  bool operator!=(const vnGTextFace &o) const { return !(*this == o); }
};

/* Text spacing: four words, all zero by default.  fFlags 0 or 1 (bit 0:
** justification leaves trailing spaces alone); fAlign negative justifies
** to -fAlign, else the fraction of the advance the run moves back. */
struct vnGTextSpacing {
  uint32_t fFlags;
  vnFixed fAlign;
  vnFixed fSpaceExtra;
  vnFixed fLetterExtra;

  vnGTextSpacing() : fFlags(0), fAlign(0), fSpaceExtra(0), fLetterExtra(0) {}
  bool IsValid() const { return fFlags <= 1; }
  bool IsDefault() const { return fFlags == 0 && fAlign == 0 && fSpaceExtra == 0 && fLetterExtra == 0; }
  bool operator==(const vnGTextSpacing &o) const {
    return fFlags == o.fFlags && fAlign == o.fAlign && fSpaceExtra == o.fSpaceExtra && fLetterExtra == o.fLetterExtra;
  }
  bool operator!=(const vnGTextSpacing &o) const { return !(*this == o); }
};

/* Turns a path into coverage; supplied by subclasses. */
class vnGRasterizer : public vnFlattenable {
 public:
  explicit vnGRasterizer(int32_t stdSize = 0) : vnFlattenable(stdSize) {}
  /* The device rectangle the path's coverage can touch. */
  virtual void GetBounds(const vnPath *path, const vnMatrix *matrix, vnIntRect *bounds) = 0;
  /* Fills mask (bounds, format, row bytes and an allocated image) with
  ** the coverage of the path. */
  virtual void Rasterize(const vnPath *path, const vnMatrix *matrix, const vnRegion *clip, vnGMask *mask) = 0;
};

/* Filters what a layer drew; supplied by subclasses. */
class vnGImageFilter : public vnMetaAble {
 public:
  /* Default: "nil param" {3, 0} for a nil pointer; result = src, true
  ** when it is not empty. */
  virtual bool FilterBounds(const vnIntRect *src, vnIntRect *result);
  /* Writes the filtered image of src into dst, whose configuration, size,
  ** row bytes and pixels the caller prepared; false declines (default). */
  virtual bool Filter(const vnGBitmap *, vnGBitmap *) { return false; }
};

class vnGAttribute : public vnRefCnt {
 public:
  /* The flag word is stored unchecked. */
  explicit vnGAttribute(uint32_t flags = 0);
  vnGAttribute(const vnGAttribute &src);
  vnGAttribute &operator=(const vnGAttribute &src);
  ~vnGAttribute() override;

  uint32_t GetFlags() const { return fFlags; }
  vnGColor GetColor() const { return fColor; }
  void GetColor(vnGColor *out) const { *out = fColor; }
  vnFixed GetFrameSize() const { return fFrameSize; }
  vnFixed GetMiterLimit() const { return fMiterLimit; }
  vnFixed GetMinWidth() const { return fMinWidth; }
  vnFixed GetTextSize() const { return fTextSize; }
  uint8_t GetCapType() const { return fCapType; }
  uint8_t GetJoinType() const { return fJoinType; }
  uint8_t GetTextEncoding() const { return fTextEncoding; }
  uint32_t GetTextFont() const { return fFontID; }
  /* The forced palette index, or -1. */
  int32_t GetColorIndex() const { return (fFlags & kAttrFlag_ColorIndex) ? fColorIndex : -1; }
  /* False when none is set; otherwise true, copying into out when given. */
  bool GetTextFace(vnGTextFace *out) const;
  bool GetTextSpacing(vnGTextSpacing *out) const;
  vnGShader *GetShader() const { return fShader; }
  vnGXferMode *GetXferMode() const { return fXferMode; }
  vnGMaskFilter *GetMaskFilter() const { return fMaskFilter; }
  vnGPathEffect *GetPathEffect() const { return fPathEffect; }
  vnGRasterizer *GetRasterizer() const { return fRasterizer; }
  vnGImageFilter *GetImageFilter() const { return fImageFilter; }
  vnGBlitter *GetBlitterCache() const { return fBlitterCache; }

  bool SetFlags(uint32_t flags);
  bool SetColor(const vnGColor *color);
  bool SetARGB(uint16_t a, uint16_t r, uint16_t g, uint16_t b);
  bool SetFrameSize(vnFixed size);
  bool SetCapType(uint32_t cap);
  bool SetJoinType(uint32_t join);
  bool SetMiterLimit(vnFixed limit);
  bool SetMinWidth(vnFixed width);
  bool SetTextFont(uint32_t fontID);
  bool SetTextSize(vnFixed size);
  bool SetTextEncoding(uint32_t encoding);
  bool SetTextFace(const vnGTextFace *face);
  bool SetTextSpacing(const vnGTextSpacing *spacing);
  void SetColorIndex(int32_t index);
  bool SetShader(vnGShader *shader);
  bool SetXferMode(vnGXferMode *mode);
  bool SetMaskFilter(vnGMaskFilter *filter);
  bool SetPathEffect(vnGPathEffect *effect);
  bool SetRasterizer(vnGRasterizer *rasterizer);
  bool SetImageFilter(vnGImageFilter *filter);
  bool SetFrameFlag() { return SetFlags(fFlags | kAttrFlag_Frame); }
  bool ClearFrameFlag() { return SetFlags(fFlags & ~(uint32_t)kAttrFlag_Frame); }

  uint32_t GetStrokeFlags() const;
  bool SetStrokeFlags(uint32_t bits);

  /* The blitter for device and kind, reusing the cached one when it
  ** accepts the context; the caller owns the reference it gets. */
  vnGBlitter *ChooseBlitter(const vnGBitmap *device, int32_t kind, const vnMatrix *matrix);
  /* The blitter for drawing source under matrix with this paint
  ** (vnGBitmapBlitter::Choose); nothing is cached. */
  vnGBlitter *ChooseBitmapBlitter(const vnGBitmap *device, uint8_t flags, const vnGBitmap *source,
                                  const vnMatrix *matrix);

  /* The stroke width that keeps fMinWidth device pixels under matrix. */
  vnFixed ComputeFrameSize(const vnMatrix *matrix) const;
  /* A copy whose size-dependent effects are rebuilt for size (below 1:
  ** the text size); the caller owns it. */
  vnGAttribute *CloneForStdSize(int32_t size) const;

  /* ---- strike descriptors, text contexts and measuring
  ** (vngattribute_text.cpp) ---- */

  /* A new descriptor for the matrix (the caller owns it); advance and
  ** glyphOffset are required ("advance required", "glyphOffset
  ** required") and receive the face's extra advance and glyph offset. */
  vnDescriptor *BuildStrikeDescriptor(const vnMatrix *matrix, vnPoint *advance, vnPoint *glyphOffset);
  /* A text context for the matrix (nil: identity); the caller owns it. */
  vnGTextContext *NewTextContext(const vnMatrix *matrix);
  /* Refills fSimpleStrikeDesc ("BuildSimpleStrike called unnecessarily"
  ** unless marked dirty). */
  void BuildSimpleStrike();
  /* The simple strike, rebuilt when dirty, with one reference for the
  ** caller. */
  vnGGlyphStrike *FindSimpleStrike();
  /* Width of the run; ascent and descent points of the strike. */
  vnFixed MeasureText(int32_t byteLength, const void *text, vnPoint *ascent = nullptr, vnPoint *descent = nullptr);
  int32_t GetTextWidths(int32_t byteLength, const void *text, vnFixed widths[]);
  bool GetUnderline(int32_t byteLength, const void *text, vnRect *rect);
  /* The run's outlines appended to path, baseline start at the origin;
  ** glyphs whose position x exceeds a non-negative rightLimit are left
  ** out with every glyph after them. */
  void GetTextPath(int32_t byteLength, const void *text, vnPath *path, vnFixed rightLimit);
  int32_t CountChars(int32_t byteLength, const void *text) const;
  int32_t CharsToBytes(int32_t chars, int32_t byteLength, const void *text) const;

  uint32_t fFlags;
  vnGColor fColor;
  vnFixed fFrameSize;
  vnFixed fMiterLimit;
  vnFixed fMinWidth;
  vnFixed fTextSize;
  uint8_t fCapType;
  uint8_t fJoinType;
  uint8_t fTextEncoding;
  uint8_t fColorIndex;
  uint32_t fFontID;
  vnGTextFace *fTextFace;
  vnGTextSpacing *fTextSpacing;
  vnGShader *fShader;
  vnGXferMode *fXferMode;
  vnGMaskFilter *fMaskFilter;
  vnGPathEffect *fPathEffect;
  vnGRasterizer *fRasterizer;
  vnGImageFilter *fImageFilter;
  vnGBlitter *fBlitterCache;
  uint32_t fResolvedFontID;
  void *fScalerCreateProc;
  vnDescriptor *fStrikeDesc;
  vnMatrix fStrikeMatrix;
  vnPoint fAdvance;
  vnPoint fGlyphOffset;
  uint32_t fSimpleStrikeDirty;
  vnDescriptor *fSimpleStrikeDesc;

 private:
  void DropBlitterCache();
  void DropStrikeDesc();
  void DropSimpleStrike();
  /* Reports "<reason>: <value>" and answers false. */
  static bool Refuse(const char *reason, int32_t value);
};

/* Scoped frame flag: set or cleared for the scope, the flag word put back
** through SetFlags at its end. */
class vnGAttributeFrameOn {
 public:
  explicit vnGAttributeFrameOn(vnGAttribute *a) : fAttribute(a), fSaved(a->GetFlags()) { a->SetFrameFlag(); }
  ~vnGAttributeFrameOn() { fAttribute->SetFlags(fSaved); }
  vnGAttributeFrameOn(const vnGAttributeFrameOn &) = delete;
  vnGAttributeFrameOn &operator=(const vnGAttributeFrameOn &) = delete;

 private:
  vnGAttribute *fAttribute;
  uint32_t fSaved;
};

class vnGAttributeFrameOff {
 public:
  explicit vnGAttributeFrameOff(vnGAttribute *a) : fAttribute(a), fSaved(a->GetFlags()) { a->ClearFrameFlag(); }
  ~vnGAttributeFrameOff() { fAttribute->SetFlags(fSaved); }
  vnGAttributeFrameOff(const vnGAttributeFrameOff &) = delete;
  vnGAttributeFrameOff &operator=(const vnGAttributeFrameOff &) = delete;

 private:
  vnGAttribute *fAttribute;
  uint32_t fSaved;
};

#endif
