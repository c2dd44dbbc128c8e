/*
** The attribute: fields, setters and their cache rules, copying, the
** blitter cache, the stroke width under a matrix and cloning for a size;
** the text face and spacing records; the image filter base.
*/
#include "vngattribute.h"

#include "vndescriptor.h"
#include "vnfixed.h"
#include "vngbitmapblitter.h"
#include "vngblitter.h"
#include "vngmaskfilter.h"
#include "vngpatheffect.h"
#include "vngrasterblitter.h"
#include "vngshader.h"
#include "vngxfermode.h"

/* ---- Text face and spacing ---------------------------------------------- */

void vnGTextFace::SetDefault() {
  // Embolden and horizontal scale start at fixed-point 1.0 (0x10000); every other field starts at
  // zero.
  fEmbolden = 0x10000;
  fSkew = 0;
  fHorizScale = 0x10000;
  fExtraAdvance = 0;
  fFrameWidth = 0;
  fUnderlineThickness = 0;
  fUnderlineOffset = 0;
  fOffset.Set(0, 0);
}

bool vnGTextFace::IsValid() const {
  // Embolden and horizontal scale must be positive, and the frame and underline widths must be
  // non-negative. Skew, offsets and extra advance may take any value.
  return fEmbolden >= 1 && fHorizScale >= 1 && fFrameWidth >= 0 && fUnderlineThickness >= 0;
}

// Compares against a freshly constructed face, so the result follows what that constructor sets.
bool vnGTextFace::IsDefault() const { return *this == vnGTextFace(); }

bool vnGTextFace::operator==(const vnGTextFace &o) const {
  return fEmbolden == o.fEmbolden && fSkew == o.fSkew && fHorizScale == o.fHorizScale &&
         fExtraAdvance == o.fExtraAdvance && fFrameWidth == o.fFrameWidth &&
         fUnderlineThickness == o.fUnderlineThickness && fUnderlineOffset == o.fUnderlineOffset &&
         fOffset == o.fOffset;
}

// The base filter neither grows nor shrinks the bounds. It copies src to result and reports false
// for an empty src. Both pointers are required.
bool vnGImageFilter::FilterBounds(const vnIntRect *src, vnIntRect *result) {
  vnThrowIfNilParam(src);
  vnThrowIfNilParam(result);
  *result = *src;
  return !src->IsEmpty();
}

/* ---- Construction ------------------------------------------------------- */

vnGAttribute::vnGAttribute(uint32_t flags)
    : fFlags(flags), fFrameSize(0), fMiterLimit(0x40000), fMinWidth(0), fTextSize(0xC0000), fCapType(0),
      fJoinType(0), fTextEncoding(0), fColorIndex(0), fFontID(0), fTextFace(nullptr), fTextSpacing(nullptr),
      fShader(nullptr), fXferMode(nullptr), fMaskFilter(nullptr), fPathEffect(nullptr), fRasterizer(nullptr),
      fImageFilter(nullptr), fBlitterCache(nullptr), fResolvedFontID(0), fScalerCreateProc(nullptr),
      fStrikeDesc(nullptr), fSimpleStrikeDirty(1), fSimpleStrikeDesc(nullptr) {
  // Starts as opaque black, with a 4.0 miter limit and a 12.0 text size in 16.16 fixed point.
  // fSimpleStrikeDirty starts at 1, so the first FindSimpleStrike builds the descriptor.
  fColor.Set(0xFFFF, 0, 0, 0);
  fStrikeMatrix.Reset();
  fAdvance.Set(0, 0);
  fGlyphOffset.Set(0, 0);
}

// Delegates to the flags constructor first, so every pointer is null before operator= drops and
// replaces them.
vnGAttribute::vnGAttribute(const vnGAttribute &src) : vnGAttribute(0u) { *this = src; }

vnGAttribute &vnGAttribute::operator=(const vnGAttribute &src) {
  if (this == &src) return *this;
  // Caches built for the old settings are dropped rather than copied, and the font is re-resolved
  // lazily.
  DropBlitterCache();
  DropStrikeDesc();
  DropSimpleStrike();
  fResolvedFontID = 0;
  fScalerCreateProc = nullptr;
  fSimpleStrikeDirty = 1;
  fFlags = src.fFlags;
  fColor = src.fColor;
  fFrameSize = src.fFrameSize;
  fMiterLimit = src.fMiterLimit;
  fMinWidth = src.fMinWidth;
  fCapType = src.fCapType;
  fJoinType = src.fJoinType;
  fTextEncoding = src.fTextEncoding;
  fColorIndex = src.fColorIndex;
  fFontID = src.fFontID;
  fTextSize = src.fTextSize;
  // Face and spacing go through their setters, so each attribute owns its own copy and a default
  // record stays null. The ref-counted effects below are shared.
  SetTextFace(src.fTextFace);
  SetTextSpacing(src.fTextSpacing);
  vnRefCnt_SafeAssign(fShader, src.fShader);
  vnRefCnt_SafeAssign(fXferMode, src.fXferMode);
  vnRefCnt_SafeAssign(fMaskFilter, src.fMaskFilter);
  vnRefCnt_SafeAssign(fPathEffect, src.fPathEffect);
  vnRefCnt_SafeAssign(fRasterizer, src.fRasterizer);
  vnRefCnt_SafeAssign(fImageFilter, src.fImageFilter);
  return *this;
}

vnGAttribute::~vnGAttribute() {
  delete fTextFace;
  delete fTextSpacing;
  try {
    DropStrikeDesc();
    DropSimpleStrike();
  } catch (...) {
  }
  /* A destructor never throws: a spoilt count is reported by UnRef and
  ** the remaining objects are still released. */
  vnRefCnt *objects[7] = {fShader, fXferMode, fMaskFilter, fPathEffect, fRasterizer, fImageFilter, fBlitterCache};
  for (vnRefCnt *o : objects) {
    try {
      vnSafeUnRef(o);
    } catch (...) {
    }
  }
}

/* ---- Caches ------------------------------------------------------------- */

void vnGAttribute::DropBlitterCache() {
  // The field is cleared before the release, so the attribute never points at an object it has
  // given up.
  vnGBlitter *b = fBlitterCache;
  fBlitterCache = nullptr;
  vnSafeUnRef(b);
}

void vnGAttribute::DropStrikeDesc() {
  vnDescriptor *d = fStrikeDesc;
  fStrikeDesc = nullptr;
  if (d) vnDescriptor::Delete(d);
}

void vnGAttribute::DropSimpleStrike() {
  vnDescriptor *d = fSimpleStrikeDesc;
  fSimpleStrikeDesc = nullptr;
  if (d) vnDescriptor::Delete(d);
  // Unlike DropStrikeDesc, this also marks the simple strike dirty so FindSimpleStrike rebuilds
  // it.
  fSimpleStrikeDirty = 1;
}

bool vnGAttribute::Refuse(const char *reason, int32_t value) {
  // Returns false, so setters report a refused value the same way as an unchanged one.
  vnDebugMessage(reason, value);
  return false;
}

/* ---- Setters ------------------------------------------------------------ */

bool vnGAttribute::SetFlags(uint32_t flags) {
  // Each setter returns true only when it stores a new value. Flags, font and size feed both
  // descriptors, so they drop the strike descriptor and mark the simple strike dirty.
  if (flags & kAttrFlag_Illegal) return Refuse("bad flags", (int32_t)flags);
  if (flags == fFlags) return false;
  fFlags = flags;
  DropStrikeDesc();
  fSimpleStrikeDirty = 1;
  return true;
}

bool vnGAttribute::SetColor(const vnGColor *color) {
  if (color == nullptr) return Refuse("color is nil", 0);
  if (*color == fColor) return false;
  fColor = *color;
  return true;
}

bool vnGAttribute::SetARGB(uint16_t a, uint16_t r, uint16_t g, uint16_t b) {
  vnGColor c;
  c.Set(a, r, g, b);
  return SetColor(&c);
}

bool vnGAttribute::SetFrameSize(vnFixed size) {
  if (size < 0) return Refuse("bad frameSize", size);
  if (size == fFrameSize) return false;
  fFrameSize = size;
  return true;
}

bool vnGAttribute::SetCapType(uint32_t cap) {
  // Cap and join types accept only 0, 1 and 2, the three cases GetStrokeFlags maps.
  if (cap >= 3) return Refuse("bad capType", (int32_t)cap);
  if (cap == fCapType) return false;
  fCapType = (uint8_t)cap;
  return true;
}

bool vnGAttribute::SetJoinType(uint32_t join) {
  if (join >= 3) return Refuse("bad joinType", (int32_t)join);
  if (join == fJoinType) return false;
  fJoinType = (uint8_t)join;
  return true;
}

bool vnGAttribute::SetMiterLimit(vnFixed limit) {
  if (limit < 0) return Refuse("bad miter limit", limit);
  if (limit == fMiterLimit) return false;
  fMiterLimit = limit;
  return true;
}

bool vnGAttribute::SetMinWidth(vnFixed width) {
  if (width < 0) return Refuse("bad min width", width);
  if (width == fMinWidth) return false;
  fMinWidth = width;
  return true;
}

bool vnGAttribute::SetTextFont(uint32_t fontID) {
  if (fontID == fFontID) return false;
  fFontID = fontID;
  // Zeroing the resolved ID makes the next descriptor build resolve the new font.
  fResolvedFontID = 0;
  DropStrikeDesc();
  fSimpleStrikeDirty = 1;
  return true;
}

bool vnGAttribute::SetTextSize(vnFixed size) {
  if (size < 1) return Refuse("bad text size", size);
  if (size == fTextSize) return false;
  fTextSize = size;
  DropStrikeDesc();
  fSimpleStrikeDirty = 1;
  return true;
}

bool vnGAttribute::SetTextEncoding(uint32_t encoding) {
  if (encoding >= 3) return Refuse("bad text encoding", (int32_t)encoding);
  if (encoding == fTextEncoding) return false;
  fTextEncoding = (uint8_t)encoding;
  // The simple strike is always built with encoding 0, so only the full descriptor is dropped
  // here.
  DropStrikeDesc();
  return true;
}

bool vnGAttribute::SetTextFace(const vnGTextFace *face) {
  if (face && !face->IsValid()) return Refuse("bad textface", 0);
  // A null or default face is stored as no record at all, so a null fTextFace means the default
  // face. An equal face changes nothing.
  if (face == nullptr || face->IsDefault()) {
    if (fTextFace == nullptr) return false;
    delete fTextFace;
    fTextFace = nullptr;
  } else if (fTextFace == nullptr) {
    fTextFace = new vnGTextFace(*face);
  } else {
    if (*fTextFace == *face) return false;
    *fTextFace = *face;
  }
  // Only the full strike descriptor holds face data.
  DropStrikeDesc();
  return true;
}

bool vnGAttribute::SetTextSpacing(const vnGTextSpacing *spacing) {
  if (spacing && !spacing->IsValid()) return Refuse("bad textspacing", (int32_t)spacing->fFlags);
  // Spacing enters no descriptor, so no cache is dropped. A default spacing is likewise stored as
  // null.
  if (spacing == nullptr || spacing->IsDefault()) {
    if (fTextSpacing == nullptr) return false;
    delete fTextSpacing;
    fTextSpacing = nullptr;
    return true;
  }
  if (fTextSpacing == nullptr) {
    fTextSpacing = new vnGTextSpacing(*spacing);
    return true;
  }
  if (*fTextSpacing == *spacing) return false;
  *fTextSpacing = *spacing;
  return true;
}

void vnGAttribute::SetColorIndex(int32_t index) {
  // A negative index clears the flag and keeps the old index. Other indexes are truncated to 8
  // bits, so 300 is stored as 44.
  if (index < 0) {
    fFlags &= ~(uint32_t)kAttrFlag_ColorIndex;
  } else {
    fFlags |= kAttrFlag_ColorIndex;
    fColorIndex = (uint8_t)index;
  }
}

bool vnGAttribute::SetShader(vnGShader *shader) {
  // Shader and transfer mode shape the blitter, so they drop the blitter cache. These setters
  // report true even when the pointer is unchanged.
  vnRefCnt_SafeAssign(fShader, shader);
  DropBlitterCache();
  return true;
}

bool vnGAttribute::SetXferMode(vnGXferMode *mode) {
  vnRefCnt_SafeAssign(fXferMode, mode);
  DropBlitterCache();
  return true;
}

bool vnGAttribute::SetMaskFilter(vnGMaskFilter *filter) {
  // These four effects drop the strike descriptor instead of the blitter cache.
  vnRefCnt_SafeAssign(fMaskFilter, filter);
  DropStrikeDesc();
  return true;
}

bool vnGAttribute::SetPathEffect(vnGPathEffect *effect) {
  vnRefCnt_SafeAssign(fPathEffect, effect);
  DropStrikeDesc();
  return true;
}

bool vnGAttribute::SetRasterizer(vnGRasterizer *rasterizer) {
  vnRefCnt_SafeAssign(fRasterizer, rasterizer);
  DropStrikeDesc();
  return true;
}

bool vnGAttribute::SetImageFilter(vnGImageFilter *filter) {
  vnRefCnt_SafeAssign(fImageFilter, filter);
  DropStrikeDesc();
  return true;
}

bool vnGAttribute::GetTextFace(vnGTextFace *out) const {
  // Returns false, leaving out untouched, when the face is the default; out may be null to test
  // only.
  if (fTextFace == nullptr) return false;
  if (out) *out = *fTextFace;
  return true;
}

bool vnGAttribute::GetTextSpacing(vnGTextSpacing *out) const {
  if (fTextSpacing == nullptr) return false;
  if (out) *out = *fTextSpacing;
  return true;
}

uint32_t vnGAttribute::GetStrokeFlags() const {
  uint32_t bits = 0;
  if (fCapType == 1) bits |= kStrokeFlag_RoundCap;
  if (fCapType == 2) bits |= kStrokeFlag_SquareCap;
  if (fJoinType == 1) bits |= kStrokeFlag_RoundJoin;
  if (fJoinType == 2) bits |= kStrokeFlag_BevelJoin;
  return bits;
}

bool vnGAttribute::SetStrokeFlags(uint32_t bits) {
  // When both cap bits are set, round wins over square; likewise round join wins over bevel.
  SetCapType((bits & kStrokeFlag_RoundCap) ? 1 : (bits & kStrokeFlag_SquareCap) ? 2 : 0);
  return SetJoinType((bits & kStrokeFlag_RoundJoin) ? 1 : (bits & kStrokeFlag_BevelJoin) ? 2 : 0);
}

/* ---- Blitters ----------------------------------------------------------- */

vnGBlitter *vnGAttribute::ChooseBlitter(const vnGBitmap *device, int32_t kind, const vnMatrix *matrix) {
  // The shader gets its context before any blitter is chosen or reused.
  if (fShader) fShader->SetContext(device, this, matrix);
  vnGRasterBlitter *cached = dynamic_cast<vnGRasterBlitter *>(fBlitterCache);
  // A cached raster blitter is reused when its SetContext accepts this device and kind; otherwise
  // a newly chosen one replaces it.
  if (!(cached && cached->SetContext(device, this, kind))) {
    DropBlitterCache();
    fBlitterCache = vnGBlitter::Choose(device, this, kind);
  }
  // The extra reference belongs to the caller, who must release it; the cache field keeps its own.
  vnSafeRef(fBlitterCache);
  return fBlitterCache;
}

vnGBlitter *vnGAttribute::ChooseBitmapBlitter(const vnGBitmap *device, uint8_t flags, const vnGBitmap *source,
                                              const vnMatrix *matrix) {
  return vnGBitmapBlitter::Choose(device, flags, source, this, matrix);
}

/* ---- Sizes -------------------------------------------------------------- */

vnFixed vnGAttribute::ComputeFrameSize(const vnMatrix *matrix) const {
  // Without a matrix, a minimum width or a frame, the stored frame size is returned as is.
  if (matrix == nullptr || fMinWidth == 0 || fFrameSize == 0) return fFrameSize;
  vnPoint units[2], mapped[2];
  units[0].Set(0x10000, 0);
  units[1].Set(0, 0x10000);
  // The smaller of the two mapped unit-vector lengths is the least scale the matrix applies.
  matrix->MapVectors(2, units, mapped);
  vnFixed a = mapped[0].Length(), b = mapped[1].Length();
  vnFixed scale = a < b ? a : b;
  if (vnFixMul(scale, fFrameSize) >= fMinWidth) return fFrameSize;
  // Scales below 8/65536 give 0 rather than dividing by a near-zero scale. Otherwise the width is
  // raised so it maps to fMinWidth. For example, scale 0.5 with frame 1.0 maps to 0.5, below a 1.0
  // minimum, so 1.0 / 0.5 = 2.0 is returned.
  if (scale < 8) return 0;
  return vnFixDiv(fMinWidth, scale);
}

/* The object re-created for size, when it is one of T (else released). */
template <class T>
static T *vn_clone_for(vnFlattenable *obj, int32_t size) {
  // A clone that is not a T is released and nullptr returned, leaving the copy's shared original
  // in place.
  vnFlattenable *clone = vnFlattenable::CloneWithStdSize(obj, size);
  if (clone == nullptr) return nullptr;
  T *typed = dynamic_cast<T *>(clone);
  if (typed == nullptr) clone->UnRef();
  return typed;
}

vnGAttribute *vnGAttribute::CloneForStdSize(int32_t size) const {
  vnGAttribute *copy = new vnGAttribute(*this);
  // A size below 1 means the attribute's own text size.
  if (size < 1) size = fTextSize;
  try {
    if (vnGPathEffect *e = vn_clone_for<vnGPathEffect>(fPathEffect, size)) {
      copy->SetPathEffect(e);
      // The copy's setter took its own reference, so the clone's creation reference is dropped
      // here.
      e->UnRef();
    }
    if (vnGRasterizer *r = vn_clone_for<vnGRasterizer>(fRasterizer, size)) {
      copy->SetRasterizer(r);
      r->UnRef();
    }
    if (vnGMaskFilter *m = vn_clone_for<vnGMaskFilter>(fMaskFilter, size)) {
      copy->SetMaskFilter(m);
      m->UnRef();
    }
  } catch (...) {
    // On any failure the half-built copy is released before the exception goes on.
    copy->UnRef();
    throw;
  }
  return copy;
}
