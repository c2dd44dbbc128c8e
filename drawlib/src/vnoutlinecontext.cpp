/*
** Outline scaler context: the shared engine entries and the context's
** requests (metrics, images, outlines, line metrics, kerning).
*/
#include "vnoutlinecontext.h"

#include <cstring>

#include "vnfontregistry.h"
#include "vnmemory.h"

namespace {

/* The entries of the process, without references. */
vnTArray<T2KEntry *> gEntries;

/* Engine reads go through the font; nothing thrown may reach the engine. */
int ReadFontData(void *client, void *dst, uint32_t offset, uint32_t count) {
  // Client is the vnGFont that Open passes when it makes the callback stream. The return value is
  // the engine's status: 0 when the read succeeds, and 1 when ReadData threw anything at all.
  try {
    ((vnGFont *)client)->ReadData(offset, count, dst);
    return 0;
  } catch (...) {
    return 1;
  }
}

// Reports only nonzero engine codes and never throws, so cleanup and purge steps can continue
// after a failure.
void ReportEngineError(const char *what, int err) {
  if (err) vnDebugMessage(what, err);
}

// Builds the integer square root, rounded down, one bit pair at a time. Example v = 10: bit drops
// to 4; 10 >= 4 gives v = 6, r = 4; then bit = 1, 6 >= 5 gives v = 1, r = 3; the result is 3.
uint64_t ISqrt64(uint64_t v) {
  uint64_t r = 0, bit = (uint64_t)1 << 62;
  while (bit > v) bit >>= 2;
  while (bit) {
    if (v >= r + bit) {
      v -= r + bit;
      r = (r >> 1) + bit;
    } else {
      r >>= 1;
    }
    bit >>= 2;
  }
  return r;
}

/* A 16.16 vector as a 2.30 unit vector; false for length 0. */
bool Normalize(int64_t x, int64_t y, vnPoint *unit) {
  // For 16.16 inputs below 2^31, each square is below 2^62, so the sum fits in uint64. Example (3,
  // 4) in 16.16: len = 5 << 16, and fX = 0.6 * 2^30.
  uint64_t len = ISqrt64((uint64_t)(x * x) + (uint64_t)(y * y));
  if (len == 0) return false;
  unit->fX = (vnFract)(x * ((int64_t)1 << 30) / (int64_t)len);
  unit->fY = (vnFract)(y * ((int64_t)1 << 30) / (int64_t)len);
  return true;
}

// Clamps symmetrically to ±INT32_MAX rather than INT32_MIN, so a clamped value can still be
// negated.
vnFixed Saturate(__int128 v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < -INT32_MAX) return -INT32_MAX;
  return (vnFixed)v;
}

/* The point k V on the vertical axis V through the origin that lies on the
** line through p parallel to H (V, H 2.30 units, p 16.16). */
vnPoint AxisIntersection(const vnPoint &p, const vnPoint &v, const vnPoint &h) {
  // Solves p + tH = kV by taking the cross product with H: k = (p×H)/(V×H). num is 16.16 times
  // 2.30 and den is 2.30 times 2.30, so num * 2^30 / den gives k in 16.16. Example V = (0,1), H =
  // (1,0), p = (5,7): k = 7 and the result is (0,7). A zero den means V is parallel to H, and the
  // result is the origin.
  __int128 num = (__int128)p.fX * h.fY - (__int128)p.fY * h.fX;
  __int128 den = (__int128)v.fX * h.fY - (__int128)v.fY * h.fX;
  vnPoint out = {0, 0};
  if (den == 0) return out;
  __int128 k = num * ((__int128)1 << 30) / den; /* 16.16 */
  out.fX = Saturate((k * v.fX) >> 30);
  out.fY = Saturate((k * v.fY) >> 30);
  return out;
}

}  // namespace

// True while any entry still registered in gEntries, opened or not, refers to this font.
bool vnGScalerContextT2K_FontInUse(const vnGFont *font) { return T2KEntry::UsesFont(font); }

// The argument is ignored: every request gets the T2K context's Create.
vnGScalerContextCreateProc vnGScalerContext::GetDefaultCreateProc(uint32_t) { return vnGScalerContextT2K::Create; }

/* ---- T2KEntry ------------------------------------------------------------- */

T2KEntry::T2KEntry(vnGFont *font, vnFixed embolden, bool wantUnicode)
    : fT2K(nullptr),
      fBuffer(nullptr),
      fFont(font),
      fEmbolden(embolden),
      fWantUnicode(wantUnicode ? 1 : 0),
      fConvertChars(0),
      fLibrary(nullptr),
      fStream(nullptr),
      fSfnt(nullptr) {}

// Entries are shared per (font, embolden, wantUnicode) triple. A match gets an extra reference; a
// new entry is registered unopened, and Open must be called before its engine objects exist.
// Throws when the font ID is unknown.
T2KEntry *T2KEntry::Find(uint32_t fontID, vnFixed embolden, bool wantUnicode) {
  vnGFont *font = vnGFontList::FontByID(fontID);
  vnThrowIfNilParam(font);
  for (int32_t i = 0; i < gEntries.Count(); i++) {
    T2KEntry *e = gEntries[i];
    if (e->fFont == font && e->fEmbolden == embolden && (e->fWantUnicode != 0) == wantUnicode) {
      e->Ref();
      return e;
    }
  }
  T2KEntry *e = new T2KEntry(font, embolden, wantUnicode);
  gEntries.Append(e);
  return e;
}

int32_t T2KEntry::CountEntries() { return gEntries.Count(); }

bool T2KEntry::UsesFont(const vnGFont *font) {
  for (int32_t i = 0; i < gEntries.Count(); i++)
    if (gEntries[i]->fFont == font) return true;
  return false;
}

// gEntries holds plain pointers, so each entry must remove itself here, or UsesFont and Find would
// see a deleted entry.
T2KEntry::~T2KEntry() {
  if (fLibrary) Close();
  for (int32_t i = 0; i < gEntries.Count(); i++) {
    if (gEntries[i] == this) {
      gEntries.Remove(i);
      return;
    }
  }
  /* a destructor must not throw: report only */
  vnDebugMessage("UnRefT2K failed", 0);
}

/* Deletes whatever engine objects exist, in the reverse order of making. */
void T2KEntry::DeleteEngine() {
  // One err is reused for every call. The library's own deletion code is not reported.
  int err = 0;
  if (fT2K) {
    fe_DeleteScaler(fT2K, &err);
    ReportEngineError("DeleteT2K failed", err);
  }
  if (fSfnt) {
    fe_DeleteSfnt(fSfnt, &err);
    ReportEngineError("Delete_sfntClass failed", err);
  }
  if (fStream) {
    fe_DeleteStream(fStream, &err);
    ReportEngineError("Delete_InputStream failed", err);
  }
  if (fLibrary) fe_DeleteLibrary(fLibrary, &err);
  // Nulling the fields makes a second call, or a later Open, start from nothing.
  fT2K = nullptr;
  fSfnt = nullptr;
  fStream = nullptr;
  fLibrary = nullptr;
}

void T2KEntry::Close() {
  // Captured before DeleteEngine clears fLibrary. Open acquires the font and keeps it acquired
  // only once a library exists, so the font is released only in that case.
  bool acquired = fLibrary != nullptr;
  DeleteEngine();
  vnMemory::Delete(fBuffer);
  fBuffer = nullptr;
  if (acquired) {
    try {
      fFont->Release();
    } catch (const vnException &) {
      /* reported by Release; the entry is closed either way */
    }
  }
}

fe_Scaler *T2KEntry::Open() {
  // An open entry returns its cached scaler, so repeated requests from the sharing contexts reuse
  // one engine.
  if (fT2K) return fT2K;
  fFont->Acquire();
  int err = 0;
  try {
    fLibrary = fe_NewLibrary(&err);
    if (!fLibrary) {
      // Released here directly because the catch below calls Close only when fLibrary is set.
      fFont->Release();
      vnDebugMessage("tsi_NewMemhandler failed", err);
      vnThrowError(kvnErrOS, err);
    }
    int fontType;
    switch (fFont->GetFormat()) {
      case kvnFontFormat_TrueType:
        // TrueType data is read on demand through ReadFontData, with the font as client.
        fStream = fe_NewCallbackStream(fLibrary, fFont, ReadFontData, fFont->GetDataSize(), &err);
        fontType = kFE_FontTrueType;
        break;
      case kvnFontFormat_MemorySfnt: {
        // Memory sfnt data is copied whole into fBuffer, which must outlive the stream and is
        // freed only by Close. The size must fit the int32 that vnMemory::New takes.
        uint32_t size = fFont->GetDataSize();
        vnThrowIfBadParam(size > (uint32_t)INT32_MAX);
        fBuffer = (uint8_t *)vnMemory::New((int32_t)size);
        fFont->ReadData(0, size, fBuffer);
        fStream = fe_NewMemoryStream(fLibrary, fBuffer, size, &err);
        fontType = kFE_FontMemory;
        break;
      }
      case kvnFontFormat_Type1: vnThrowMessage("unimplemented type-1 support for this platform");
      default: vnThrowMessage("unknown font format");
    }
    if (!fStream) {
      vnDebugMessage("New_InputStream3 failed", err);
      vnThrowError(kvnErrOS, err);
    }
    fSfnt = fe_NewSfnt(fLibrary, fontType, fStream, fEmbolden, &err);
    if (!fSfnt) {
      vnDebugMessage("New_sfntClass failed", err);
      vnThrowError(kvnErrOS, err);
    }
    fT2K = fe_NewScaler(fLibrary, fSfnt, &err);
    if (!fT2K) {
      vnDebugMessage("NewT2K failed", err);
      vnThrowError(kvnErrOS, err);
    }
    // The cmap choice comes first from one that matches the wanted encoding. If Unicode is wanted
    // but only another cmap exists, that cmap is used and fConvertChars makes CharToGlyph
    // translate codes. If neither is found, no cmap is set.
    fConvertChars = 0;
    uint16_t platformID = 0, encodingID = 0;
    if (fFont->FindCmap(fWantUnicode != 0, &platformID, &encodingID)) {
      fe_SetCmap(fSfnt, platformID, encodingID);
    } else if (fWantUnicode && fFont->FindCmap(false, &platformID, &encodingID)) {
      fe_SetCmap(fSfnt, platformID, encodingID);
      fConvertChars = 1;
    }
  } catch (...) {
    // Any failure after the library exists tears down every engine object, frees the buffer and
    // releases the font before rethrowing.
    if (fLibrary) Close();
    throw;
  }
  return fT2K;
}

// Without conversion the code passes through unchanged. With conversion only its low 16 bits are
// converted, and the result is a single byte.
uint32_t T2KEntry::CharToGlyph(uint32_t code) {
  if (!fConvertChars) return code;
  uint16_t c = (uint16_t)code;
  uint8_t out = 0;
  vnGFontList::ConvertChars(fFont->GetFontID(), 1, &c, &out);
  return out;
}

/* ---- vnGScalerContextT2K ---------------------------------------------------- */

vnGScalerContextT2K::vnGScalerContextT2K(const vnDescriptor *desc, bool wantUnicode)
    : vnGScalerContext(desc), fEntry(nullptr), fGreyLevel(0), fRenderFlags(0) {
  // The entry may be shared with other contexts; this context owns one reference to it, which the
  // destructor drops.
  fEntry = T2KEntry::Find(fRec.fFontID, fRec.fEmbolden, wantUnicode);
  bool aa = (fRec.fFlags & kScalerFlag_AntiAlias) != 0;
  fGreyLevel = aa ? kFE_Grey : kFE_Mono;
  fRenderFlags = (fRec.fFlags & kScalerFlag_NoGridFit) ? 0 : kFE_GridFit;
  fMaskFormat = aa ? kMaskFormat_A8 : kMaskFormat_Bit;
  try {
    fEntry->Open();
  } catch (...) {
    // Drops the reference taken by Find, because the throwing constructor means no destructor will
    // run.
    fEntry->UnRef();
    fEntry = nullptr;
    throw;
  }
  // Read by KernGlyphs, which asserts it is set.
  fDoesKerning = fe_HasKerning(fEntry->GetSfnt()) ? 1 : 0;
}

vnGScalerContextT2K::~vnGScalerContextT2K() {
  if (fEntry) fEntry->UnRef();
}

vnGScalerContext *vnGScalerContextT2K::Create(const vnDescriptor *desc) {
  uint32_t len = 0;
  // The record is copied out with memcpy, so the descriptor bytes need no particular alignment.
  // Dummy-format fonts get an embedded-bitmap context; an unknown font ID reaches the constructor,
  // where Find throws.
  const uint8_t *rec = vnDescriptor::Find(desc, kRecord_FontScalerDesc, &len, nullptr);
  vnASSERT(rec != nullptr && len == sizeof(vnGScalerRecord), "need kRecord_FontScalerDesc");
  vnGScalerRecord r;
  std::memcpy(&r, rec, sizeof r);
  vnGFont *font = vnGFontList::FontByID(r.fFontID);
  if (font && font->GetFormat() == kvnFontFormat_Dummy) return vnGCreateEmbeddedBitmapContext(desc);
  return new vnGScalerContextT2K(desc, r.fEncoding != 0);
}

fe_Scaler *vnGScalerContextT2K::TransformedScaler(fe_LineMetrics *metrics) {
  // The entry can be shared by contexts with different matrices and sizes, so the transformation
  // is set again before every request.
  fe_Scaler *scaler = fEntry->Open();
  const vnMatrix &m = fRec.fMatrix;
  /* the engine's y axis points up */
  int32_t t[4] = {m.fMat[vnMatrix::kSX], w32_neg(m.fMat[vnMatrix::kKX]), w32_neg(m.fMat[vnMatrix::kKY]),
                  m.fMat[vnMatrix::kSY]};
  int err = 0;
  fe_NewTransformation(scaler, fRec.fTextSize, t, metrics, &err);
  if (err) {
    vnDebugMessage("T2K_NewTransformation failed", err);
    vnThrowError(kvnErrOS, err);
  }
  return scaler;
}

/* One render request; an error closes the entry and throws {8, error}. */
const fe_Glyph *vnGScalerContextT2K::Render(uint32_t code, int command) {
  fe_Scaler *scaler = TransformedScaler(nullptr);
  int err = 0;
  // The command bits are added to the grid-fit flag. On failure the entry is closed so the next
  // request reopens it, and an err of 0 is replaced by kFE_ErrBadArg so the thrown code is always
  // nonzero.
  const fe_Glyph *g = fe_RenderGlyph(scaler, code, fGreyLevel, fRenderFlags + command, &err);
  if (!g) {
    fEntry->Close();
    vnThrowError(kvnErrOS, err ? err : kFE_ErrBadArg);
  }
  return g;
}

void vnGScalerContextT2K::GetGlyphMetrics(vnGGlyph *glyph) {
  // kFE_SkipBitmap asks for metrics without an image. The y advance is negated because the
  // engine's y axis points up and the glyph's points down.
  const fe_Glyph *g = Render(fEntry->CharToGlyph(glyph->fCharCode), kFE_ScanConvert | kFE_SkipBitmap);
  bool linear = (fRec.fFlags & kScalerFlag_LinearAdvance) != 0;
  glyph->fAdvanceX = linear ? g->linearAdvanceX : g->advanceX;
  glyph->fAdvanceY = w32_neg(linear ? g->linearAdvanceY : g->advanceY);
  // Bounds are kept only when both sides are between 1 and 65535, which fits the 16-bit fields;
  // otherwise the glyph is empty at the origin.
  if (g->width >= 1 && g->height >= 1 && g->width <= 0xFFFF && g->height <= 0xFFFF) {
    glyph->fWidth = (uint16_t)g->width;
    glyph->fHeight = (uint16_t)g->height;
    glyph->fLeft = w32_mul(g->left, 1024);
    glyph->fTop = w32_neg(w32_mul(g->top, 1024));
  } else {
    glyph->fWidth = glyph->fHeight = 0;
    glyph->fLeft = glyph->fTop = 0;
  }
  int err = 0;
  // Purges the engine's per-glyph memory once the values have been copied out; each request below
  // ends the same way.
  fe_PurgeMemory(fEntry->fT2K, &err);
  ReportEngineError("T2K_PurgeMemory failed", err);
}

void vnGScalerContextT2K::GetGlyphImage(vnGGlyph *glyph, void *image) {
  const fe_Glyph *g = Render(fEntry->CharToGlyph(glyph->fCharCode), kFE_ScanConvert);
  /* bytes of a row the engine really fills (its rows may be padded) */
  uint32_t used = fGreyLevel == kFE_Grey ? g->width : (g->width + 7) >> 3;
  vnASSERT(glyph->fWidth >= g->width, "bad width");
  vnASSERT(glyph->fHeight >= g->height, "bad height");
  vnASSERT(glyph->fRowBytes >= used, "bad width");
  uint8_t *dst = (uint8_t *)image;
  uint32_t rb = glyph->fRowBytes;
  // A single copy is made only when the row stride and height match exactly. Otherwise rows are
  // copied one by one, each row's tail past used is zeroed, and rows past the engine's height are
  // zeroed whole. For example, with fHeight 12 and height 10, rows 10 and 11 are blank.
  if (g->bits && rb == g->rowBytes && glyph->fHeight == g->height) {
    std::memcpy(dst, g->bits, (size_t)rb * g->height);
  } else {
    for (uint32_t y = 0; y < glyph->fHeight; y++, dst += rb) {
      uint32_t n = 0;
      if (y < g->height && g->bits) {
        n = used;
        std::memcpy(dst, g->bits + (size_t)y * g->rowBytes, n);
      }
      std::memset(dst + n, 0, rb - n);
    }
  }
  int err = 0;
  fe_PurgeMemory(fEntry->fT2K, &err);
  ReportEngineError("T2K_PurgeMemory failed", err);
}

void vnGScalerContextT2K::GetGlyphPath(vnGGlyph *glyph, vnPath *path) {
  const fe_Glyph *g = Render(fEntry->CharToGlyph(glyph->fCharCode), kFE_ReturnOutline);
  if (path) {
    vnTArray<vnPoint> pts;
    // Each contour runs from startPoint to endPoint inclusive. Points are scaled by 1024 and their
    // y negated for the device's y-down axis, and onCurve flags are passed alongside at the same
    // offset.
    for (int32_t c = 0; c < g->contourCount; c++) {
      int32_t first = g->startPoint[c], last = g->endPoint[c];
      int32_t n = last - first + 1;
      if (n <= 2) continue; /* one- and two-point contours draw nothing */
      // The scratch array grows to the largest contour seen and is reused for every contour.
      if (pts.Count() < n) pts.SetCount(n);
      vnPoint *p = pts.Begin();
      for (int32_t i = 0; i < n; i++) {
        p[i].fX = w32_mul(g->x[first + i], 1024);
        p[i].fY = w32_neg(w32_mul(g->y[first + i], 1024));
      }
      path->AddQuadContour(n, p, g->onCurve + first, true);
    }
  }
  int err = 0;
  fe_PurgeMemory(fEntry->fT2K, &err);
  ReportEngineError("T2K_PurgeMemory failed", err);
}

void vnGScalerContextT2K::GetFontMetrics(vnPoint *ascent, vnPoint *descent, vnPoint *baseline) {
  fe_LineMetrics lm;
  TransformedScaler(&lm);
  vnPoint v, h;
  // The caret gives the vertical axis and the horizontal vector gives the baseline direction. A
  // zero vector falls back to the text size mapped through the matrix, straight up or across.
  if (!Normalize(lm.caret[0], lm.caret[1], &v)) {
    vnPoint up = {0, fRec.fTextSize};
    fRec.fMatrix.MapVectors(1, &up, &up);
    Normalize(up.fX, up.fY, &v);
  }
  if (!Normalize(lm.horizontal[0], lm.horizontal[1], &h)) {
    vnPoint across = {fRec.fTextSize, 0};
    fRec.fMatrix.MapVectors(1, &across, &across);
    Normalize(across.fX, across.fY, &h);
  }
  /* device orientation: y down */
  vnPoint vd = {v.fX, w32_neg(v.fY)}, hd = {h.fX, w32_neg(h.fY)};
  if (ascent) {
    // Half the line gap goes above the ascender and half below the descender. Example: with
    // ascender y 10, descender y -3 and a gap of 2 (engine y up), device y is -10 - 1 = -11 and 3
    // + 1 = 4.
    vnPoint a = {w32_add(lm.ascender[0], lm.lineGap[0] / 2), w32_sub(w32_neg(lm.ascender[1]), lm.lineGap[1] / 2)};
    *ascent = AxisIntersection(a, vd, hd);
  }
  if (descent) {
    vnPoint d = {w32_add(lm.descender[0], lm.lineGap[0] / 2), w32_add(w32_neg(lm.descender[1]), lm.lineGap[1] / 2)};
    *descent = AxisIntersection(d, vd, hd);
  }
  // The baseline is a 2.30 unit direction, not a point.
  if (baseline) *baseline = hd;
}

void vnGScalerContextT2K::KernGlyphs(int32_t count, const uint16_t codes[], vnGGlyph glyphs[],
                                     vnPoint positions[]) {
  vnASSERT(count > 1, "count should be > 1");
  vnASSERT(fDoesKerning != 0, "font doesn't have kerning");
  // positions must hold count + 1 entries, because the end position at index count is written too.
  // kerns[0] is never read; kerns[i] is applied between glyphs i-1 and i.
  fe_Scaler *scaler = TransformedScaler(nullptr);
  vnTArray<uint32_t> chars;
  vnTArray<int32_t> kerns;
  chars.SetCount(count);
  kerns.SetCount(count);
  for (int32_t i = 0; i < count; i++) chars[i] = fEntry->CharToGlyph(codes[i]);
  fe_KernRun(scaler, count, chars.Begin(), kerns.Begin());
  vnFixed sx = 0, sy = 0, kx = 0, ky = 0;
  // Each glyph moves by the sum of earlier kerns plus half of its own. Example count = 3: glyph 1
  // moves k1/2, glyph 2 moves k1 + k2/2, and the end moves k1 + k2 - k2/2.
  for (int32_t i = 1; i < count; i++) {
    kx = ky = 0;
    if (kerns[i] != 0) {
      int32_t v[2];
      fe_UnitsToDevice(scaler, kerns[i], v);
      kx = v[0];
      ky = w32_neg(v[1]);
    }
    if (glyphs) {
      glyphs[i].fLeft = w32_add(glyphs[i].fLeft, w32_sar(kx, 1));
      glyphs[i].fTop = w32_add(glyphs[i].fTop, w32_sar(ky, 1));
    }
    positions[i].fX = w32_add(positions[i].fX, w32_add(sx, w32_sar(kx, 1)));
    positions[i].fY = w32_add(positions[i].fY, w32_add(sy, w32_sar(ky, 1)));
    sx = w32_add(sx, kx);
    sy = w32_add(sy, ky);
  }
  positions[count].fX = w32_add(positions[count].fX, w32_sub(sx, w32_sar(kx, 1)));
  positions[count].fY = w32_add(positions[count].fY, w32_sub(sy, w32_sar(ky, 1)));
}
