/*
** Scaler context base: descriptor records, effects, stroked and filtered
** glyphs, row bytes, and packing coverage into bit masks.
*/
#include "vnscalercontext.h"

#include <cstring>

#include "vnfontregistry.h"
#include "vnmemory.h"

namespace {

/* The mask bounds of a glyph's own image: left/top rounded, halves up. */
void GlyphMaskBounds(const vnGGlyph *g, vnIntRect *r) {
  r->fLeft = w32_sar(w32_add(g->fLeft, 0x8000), 16);
  r->fTop = w32_sar(w32_add(g->fTop, 0x8000), 16);
  r->fRight = w32_add(r->fLeft, g->fWidth);
  r->fBottom = w32_add(r->fTop, g->fHeight);
}

/* The largest side, in pixels, of a glyph image of the strike.  A sound
** glyph lies within a few ems of its origin: swashes, stacked marks and the
** widest ligatures reach past the em box, but not by eight ems.  The em
** here is the text size under the strike's matrix (the box the unit square
** of the text size maps to, rounded up), and the 256 pixels more leave room,
** at small sizes, for what a frame, emboldening or a mask filter add.
** Whatever the size, no side passes 4096 pixels: several times the largest
** screen the kit draws on, so a glyph's image is 16 MB at most (48 MB in
** three planes), where a damaged font of a few hundred bytes could
** otherwise ask for gigabytes and for the time to fill them. */
int32_t GlyphSideLimit(const vnGScalerRecord &rec) {
  enum { kEmsPerSide = 8, kEffectRoom = 256, kMaxSide = 4096 };
  auto mag = [](int32_t v) { return (uint64_t)(v < 0 ? -(int64_t)v : (int64_t)v); };
  const int32_t *m = rec.fMatrix.fMat;
  uint64_t size = mag(rec.fTextSize);
  uint64_t across = size * (mag(m[vnMatrix::kSX]) + mag(m[vnMatrix::kKX]));
  uint64_t down = size * (mag(m[vnMatrix::kKY]) + mag(m[vnMatrix::kSY]));
  uint64_t em = ((across > down ? across : down) + 0xFFFFFFFFu) >> 32;
  if (em >= kMaxSide) return kMaxSide;
  uint64_t limit = em * kEmsPerSide + kEffectRoom;
  return limit < kMaxSide ? (int32_t)limit : kMaxSide;
}

/* Puts the mask filter back however the filtered render ends. */
struct FilterAside {
  vnFlattenable *&slot;
  vnFlattenable *saved;
  explicit FilterAside(vnFlattenable *&s) : slot(s), saved(s) { slot = nullptr; }
  ~FilterAside() { slot = saved; }
};

}  // namespace

/* ---- packing and row bytes ------------------------------------------------ */

void vnPackCoverageToBits(const uint8_t *src, int32_t width, int32_t height, int32_t srcRowBytes, uint8_t *dst,
                          int32_t dstRowBytes) {
  vnASSERT(width <= srcRowBytes, "src overrun");
  for (int32_t y = 0; y < height; y++) {
    const uint8_t *s = src;
    uint8_t *d = dst;
    int32_t x = 0;
    for (; x + 8 <= width; x += 8, s += 8) {
      uint8_t b = 0;
      for (int j = 0; j < 8; j++) b |= (uint8_t)(s[j] & (0x80 >> j));
      *d++ = b;
    }
    if (x < width) {
      uint8_t b = 0;
      for (int j = 0; x + j < width; j++) b |= (uint8_t)(s[j] & (0x80 >> j));
      *d = b;
    }
    src += srcRowBytes;
    dst += dstRowBytes;
  }
}

uint32_t vnGMaskRowBytes(int32_t format, uint32_t width) {
  switch (format) {
    case kMaskFormat_Bit: return (width + 7) >> 3;
    case kMaskFormat_A8:
    case kMaskFormat_ThreePlane: return width;
    case kMaskFormat_LCD: return 3 * width + 2;
    default: vnThrowMessage("bad mask type");
  }
}

/* ---- effects ------------------------------------------------------------ */

vnFlattenable *vnGCreateEffect(const uint8_t *data, vnFixed size, uint32_t length) {
  vnFlattenableCreateProc proc = nullptr;
  vnASSERT(data != nullptr && length >= sizeof proc, "bad dataLength");
  std::memcpy(&proc, data, sizeof proc);
  vnASSERT(proc != nullptr, "need create proc");
  const uint8_t *cursor = data + sizeof proc;
  vnFlattenable *obj = proc(&cursor, size);
  if ((uint64_t)(cursor - data) != length) {
    if (obj) obj->UnRef();
    vnASSERT(false, "bad dataLength");
  }
  return obj;
}

/* ---- vnGScalerContext ------------------------------------------------------ */

vnGScalerContext::vnGScalerContext(const vnDescriptor *desc)
    : fMaskDraw(nullptr),
      fMaskFormat(kMaskFormat_Bit),
      fDoesKerning(0),
      fRec{},
      fStrokeDesc(nullptr),
      fPathEffect(nullptr),
      fRasterizer(nullptr),
      fMaskFilter(nullptr) {
  uint32_t len = 0;
  const uint8_t *rec = vnDescriptor::Find(desc, kRecord_FontScalerDesc, &len, nullptr);
  vnThrowIfNilParam(rec);
  vnThrowIfBadParam(len != sizeof fRec);
  std::memcpy(&fRec, rec, sizeof fRec);
  try {
    if (const uint8_t *d = vnDescriptor::Find(desc, kRecord_PathEffect, &len, nullptr))
      fPathEffect = vnGCreateEffect(d, fRec.fTextSize, len);
    if (const uint8_t *d = vnDescriptor::Find(desc, kRecord_Rasterizer, &len, nullptr))
      fRasterizer = vnGCreateEffect(d, fRec.fTextSize, len);
    if (fRec.fFrameWidth > 0 || fPathEffect || fRasterizer) {
      /* the plain strike: same context kind, unframed and unrotated */
      fStrokeDesc = vnDescriptor::Copy(desc, nullptr);
      vnDescriptor::RemoveRecord(fStrokeDesc, kRecord_PathEffect);
      vnDescriptor::RemoveRecord(fStrokeDesc, kRecord_Rasterizer);
      vnDescriptor::RemoveRecord(fStrokeDesc, kRecord_MaskFilter);
      vnGScalerRecord plain;
      uint8_t *w = vnDescriptor::FindWritable(fStrokeDesc, kRecord_FontScalerDesc, &len, nullptr);
      std::memcpy(&plain, w, sizeof plain);
      plain.fFrameWidth = 0;
      plain.fMatrix.Reset();
      std::memcpy(w, &plain, sizeof plain);
      vnDescriptor::ComputeChecksum(fStrokeDesc);
      fMaskDraw = vnGMaskRawDrawCreate(&fRec.fMatrix, fRasterizer, (fRec.fFlags & kScalerFlag_AntiAlias) != 0);
    }
    if (const uint8_t *d = vnDescriptor::Find(desc, kRecord_MaskFilter, &len, nullptr))
      fMaskFilter = vnGCreateEffect(d, fRec.fTextSize, len);
  } catch (...) {
    FreeEffects();
    throw;
  }
}

vnGScalerContext::~vnGScalerContext() { FreeEffects(); }

/* The mask drawer goes before the rasterizer it references. */
void vnGScalerContext::FreeEffects() {
  if (fStrokeDesc) vnDescriptor::Delete(fStrokeDesc);
  fStrokeDesc = nullptr;
  vnGMaskRawDrawDelete(fMaskDraw);
  fMaskDraw = nullptr;
  vnSafeUnRef(fPathEffect);
  vnSafeUnRef(fRasterizer);
  vnSafeUnRef(fMaskFilter);
  fPathEffect = fRasterizer = fMaskFilter = nullptr;
}

void vnGScalerContext::KernGlyphs(int32_t, const uint16_t *, vnGGlyph *, vnPoint *) {
  vnASSERT(fDoesKerning != 0, "KernGlyphs called but fDoesKerning is false");
}

int32_t vnGScalerContext::GetMaskFormat() const {
  return fMaskFilter ? vnGMaskFilterFormat(fMaskFilter) : fMaskFormat;
}

bool vnGScalerContext::CanMakeLCD() const {
  return fMaskDraw == nullptr && fStrokeDesc == nullptr && fMaskFilter == nullptr &&
         (fRec.fFlags & kScalerFlag_LCD) != 0;
}

void vnGScalerContext::ImageBounds(vnGGlyph *glyph, vnIntRect *bounds) {
  if (!fStrokeDesc) {
    GlyphMaskBounds(glyph, bounds);
  } else {
    vnPath path;
    StrokedGlyphPath(glyph, &path);
    if (!fRasterizer) {
      path.Transform(&fRec.fMatrix);
      vnRect r;
      path.ComputeBounds(&r, true);
      r.RoundOut(bounds);
    } else {
      vnGRasterizerBounds(fRasterizer, &path, &fRec.fMatrix, bounds);
    }
  }
  if (fMaskFilter) vnGMaskFilterWiden(fMaskFilter, &fRec.fMatrix, bounds);
}

void vnGScalerContext::ComputeGlyphMetrics(vnGGlyph *glyph) {
  GetGlyphMetrics(glyph);
  if (glyph->fWidth != 0 && (fStrokeDesc || fMaskFilter)) {
    vnIntRect b;
    ImageBounds(glyph, &b);
    glyph->fWidth = (uint16_t)b.Width();
    glyph->fHeight = (uint16_t)b.Height();
    glyph->fLeft = w32_shl(b.fLeft, 16);
    glyph->fTop = w32_shl(b.fTop, 16);
  }
  /* a glyph past the bound keeps its advance and draws nothing: its image
  ** is never made, so neither its memory nor its rendering is spent */
  int32_t limit = GlyphSideLimit(fRec);
  if (glyph->fWidth > limit || glyph->fHeight > limit) {
    glyph->fWidth = glyph->fHeight = 0;
    glyph->fLeft = glyph->fTop = 0;
  }
  int32_t format = GetMaskFormat();
  if (format == kMaskFormat_LCD) vnASSERT(CanMakeLCD(), "unexpected LCD mask");
  glyph->fRowBytes = vnGMaskRowBytes(format, glyph->fWidth);
}

void vnGScalerContext::StrokedGlyphPath(vnGGlyph *glyph, vnPath *out) {
  vnASSERT(fStrokeDesc != nullptr, "need fStrokeDesc");
  vnPath source;
  vnGPlainGlyphOutline(fStrokeDesc, glyph, &source);
  out->Reset();
  if (source.IsEmpty()) return;
  vnFixed width = vnFixMul(fRec.fFrameWidth, fRec.fTextSize);
  if (fPathEffect) {
    if (width == 0) width = -0x10000;
    vnMatrix identity;
    identity.Reset();
    vnPath filtered;
    if (vnGPathEffectFilter(fPathEffect, &identity, &width, &source, &filtered)) source = filtered;
  }
  vnFixed half = width / 2;
  if (half >= 1) {
    vnGStrokeGlyphPath(&source, half, fRec.fMiterLimit, fRec.fStrokeFlags, out);
  } else {
    *out = source;
  }
}

void vnGScalerContext::ComputeGlyphPath(vnGGlyph *glyph, vnPath *path) {
  if (!path || !fStrokeDesc) {
    GetGlyphPath(glyph, path);
    return;
  }
  StrokedGlyphPath(glyph, path);
  path->Transform(&fRec.fMatrix);
}

void vnGScalerContext::RenderGlyphImage(vnGGlyph *glyph, void *image) {
  if (!fStrokeDesc && !fMaskFilter) {
    GetGlyphImage(glyph, image);
    return;
  }
  vnPath p;
  if (fStrokeDesc) StrokedGlyphPath(glyph, &p);
  if (!fMaskFilter) {
    vnGMaskRawDrawIntoGlyph(fMaskDraw, &p, glyph, image);
    return;
  }
  vnGMask s, d;
  vnFlattenable *filter = fMaskFilter;
  {
    FilterAside aside(fMaskFilter);
    vnGGlyph plain{};
    plain.fCharCode = glyph->fCharCode;
    plain.fGlyphID = glyph->fGlyphID;
    ComputeGlyphMetrics(&plain);
    GlyphMaskBounds(&plain, &s.fBounds);
    s.fFormat = kMaskFormat_A8;
    s.fRowBytes = (uint16_t)plain.fRowBytes;
    s.AllocImage();
    if (!fStrokeDesc) {
      GetGlyphImage(&plain, s.fImage);
    } else {
      vnGMaskRawDrawIntoMask(fMaskDraw, &p, &s);
    }
  }
  vnGMaskFilterApply(filter, &fRec.fMatrix, &s, &d);
  vnASSERT(glyph->fWidth == d.Width(), "bad width");
  vnASSERT(glyph->fHeight == d.Height(), "bad height");
  vnASSERT(glyph->fRowBytes == d.fRowBytes, "bad rb");
  vnMemory::BlockMove(image, d.fImage, (int32_t)d.ComputeImageSize());
}
