/*
** The outline font engine layer over FreeType.
**
** One FT_Library per fe_Library (the memory handler of one font entry), so
** entries never share engine state.  Streams are FT_StreamRec records the
** layer owns: a callback stream reads through the client's fe_ReadProc, a
** memory stream points at the bytes.  fe_Sfnt is the FT_Face; fe_Scaler
** keeps the current transformation and the state of the glyph slot.
**
** Slot reuse: a metrics request loads the glyph (FreeType then presets the
** bitmap size without rendering), and the image request that normally
** follows for the same glyph renders that loaded outline instead of
** loading it again.  The key of what the slot holds is (glyph index, load
** flags, transformation generation); any other request loads anew.
*/
#include "fontengine/fontengine.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

struct fe_Library {
  FT_Library ft;
};

struct fe_Stream {
  FT_StreamRec rec;
  void *client;
  fe_ReadProc read;
  bool inUse;
};

struct fe_Sfnt {
  FT_Face face;
  int32_t embolden;
};

enum { kSlotEmpty, kSlotLoaded, kSlotRendered };

struct fe_Scaler {
  fe_Sfnt *sfnt;
  bool hasTransform;
  int32_t size;
  int32_t m[4];
  uint32_t generation;
  /* what the glyph slot holds */
  int slotState;
  uint32_t slotIndex;
  int32_t slotFlags;
  uint32_t slotGeneration;
  int slotMode;
  fe_Glyph glyph;
  std::vector<int16_t> starts, ends;
  std::vector<uint8_t> onCurve;
  std::vector<int32_t> xs, ys;
};

namespace {

void fe_SetErr(int *err, int value) {
  if (err) *err = value;
}

/* FreeType's stream read: count 0 is a seek (non-zero answer = error),
** otherwise the answer is the number of bytes read (0 = failure).  The
** client callback is C++; nothing it throws may cross FreeType's C code. */
unsigned long fe_StreamRead(FT_Stream s, unsigned long offset, unsigned char *buffer, unsigned long count) {
  fe_Stream *fs = (fe_Stream *)s->descriptor.pointer;
  if (count == 0) return offset > s->size ? 1 : 0;
  if (offset >= s->size) return 0;
  if (count > s->size - offset) count = s->size - offset;
  try {
    if (fs->read(fs->client, buffer, (uint32_t)offset, (uint32_t)count) != 0) return 0;
  } catch (...) {
    return 0;
  }
  return count;
}

int32_t fe_ToFixed26(FT_Pos v26) { return (int32_t)((int64_t)v26 * 1024); }

int32_t fe_Clamp32(__int128 v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return (int32_t)v;
}

/* 16.16 vector (x, y) mapped through the scaler's matrix, saturated. */
void fe_MapVector(const fe_Scaler *sc, int64_t x, int64_t y, int32_t out[2]) {
  if (!sc->hasTransform) {
    out[0] = fe_Clamp32(x);
    out[1] = fe_Clamp32(y);
    return;
  }
  out[0] = fe_Clamp32(((__int128)x * sc->m[0] + (__int128)y * sc->m[1]) >> 16);
  out[1] = fe_Clamp32(((__int128)x * sc->m[2] + (__int128)y * sc->m[3]) >> 16);
}

/* Font units to 16.16 pixels at the current size. */
int64_t fe_UnitsToPixels(const fe_Scaler *sc, int64_t units) {
  int64_t upem = sc->sfnt->face->units_per_EM;
  if (upem <= 0) return 0;
  return fe_Clamp32((__int128)units * sc->size / upem);
}

int32_t fe_LoadFlags(int greyLevel, int command) {
  int32_t flags = FT_LOAD_NO_BITMAP;
  if (!(command & kFE_GridFit)) flags |= FT_LOAD_NO_HINTING;
  flags |= greyLevel == kFE_Mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL;
  return flags;
}

bool fe_SlotHolds(const fe_Scaler *sc, uint32_t index, int32_t flags) {
  return sc->slotState != kSlotEmpty && sc->slotIndex == index && sc->slotFlags == flags &&
         sc->slotGeneration == sc->generation;
}

/* Loads the glyph into the slot and thickens it when the sfnt asks. */
FT_Error fe_Load(fe_Scaler *sc, uint32_t index, int32_t flags) {
  FT_Face face = sc->sfnt->face;
  sc->slotState = kSlotEmpty;
  FT_Error e = FT_Load_Glyph(face, index, flags);
  if (e) return e;
  if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return FT_Err_Invalid_Glyph_Format;
  if (sc->sfnt->embolden > 0x10000) {
    FT_Pos em = FT_MulFix(face->units_per_EM, face->size->metrics.y_scale);
    FT_Pos strength = FT_MulFix(em, sc->sfnt->embolden - 0x10000) / 8;
    e = FT_Outline_Embolden(&face->glyph->outline, strength);
    if (e) return e;
    face->glyph->advance.x += strength;
  }
  sc->slotState = kSlotLoaded;
  sc->slotIndex = index;
  sc->slotFlags = flags;
  sc->slotGeneration = sc->generation;
  return 0;
}

FT_Error fe_Render(fe_Scaler *sc, int greyLevel) {
  FT_Render_Mode mode = greyLevel == kFE_Mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL;
  FT_Error e = FT_Render_Glyph(sc->sfnt->face->glyph, mode);
  if (e) {
    sc->slotState = kSlotEmpty;
    return e;
  }
  sc->slotState = kSlotRendered;
  sc->slotMode = greyLevel;
  return 0;
}

void fe_TakeMetrics(fe_Scaler *sc, bool withBits) {
  FT_GlyphSlot slot = sc->sfnt->face->glyph;
  fe_Glyph &g = sc->glyph;
  g.advanceX = fe_ToFixed26(slot->advance.x);
  g.advanceY = fe_ToFixed26(slot->advance.y);
  int32_t lin[2];
  fe_MapVector(sc, slot->linearHoriAdvance, 0, lin);
  g.linearAdvanceX = lin[0];
  g.linearAdvanceY = lin[1];
  g.width = slot->bitmap.width;
  g.height = slot->bitmap.rows;
  g.left = slot->bitmap_left * 64;
  g.top = slot->bitmap_top * 64;
  g.rowBytes = (uint32_t)std::abs(slot->bitmap.pitch);
  g.bits = withBits ? slot->bitmap.buffer : nullptr;
}

void fe_TakeOutline(fe_Scaler *sc) {
  const FT_Outline &o = sc->sfnt->face->glyph->outline;
  sc->starts.assign(o.n_contours, 0);
  sc->ends.assign(o.n_contours, 0);
  int16_t first = 0;
  for (int i = 0; i < o.n_contours; i++) {
    sc->starts[i] = first;
    sc->ends[i] = o.contours[i];
    first = (int16_t)(o.contours[i] + 1);
  }
  sc->onCurve.resize(o.n_points);
  sc->xs.resize(o.n_points);
  sc->ys.resize(o.n_points);
  for (int i = 0; i < o.n_points; i++) {
    /* TrueType outlines are quadratic: a point is on the curve or a
    ** quadratic control point. */
    sc->onCurve[i] = FT_CURVE_TAG(o.tags[i]) == FT_CURVE_TAG_ON ? 1 : 0;
    sc->xs[i] = (int32_t)o.points[i].x;
    sc->ys[i] = (int32_t)o.points[i].y;
  }
  fe_Glyph &g = sc->glyph;
  g.contourCount = o.n_contours;
  g.startPoint = sc->starts.data();
  g.endPoint = sc->ends.data();
  g.onCurve = sc->onCurve.data();
  g.x = sc->xs.data();
  g.y = sc->ys.data();
}

}  // namespace

fe_Library *fe_NewLibrary(int *err) {
  fe_Library *lib = new (std::nothrow) fe_Library{nullptr};
  if (!lib) {
    fe_SetErr(err, kFE_ErrNoMemory);
    return nullptr;
  }
  FT_Error e = FT_Init_FreeType(&lib->ft);
  fe_SetErr(err, e);
  if (e) {
    delete lib;
    return nullptr;
  }
  return lib;
}

void fe_DeleteLibrary(fe_Library *lib, int *err) {
  fe_SetErr(err, 0);
  if (!lib) return;
  fe_SetErr(err, FT_Done_FreeType(lib->ft));
  delete lib;
}

/* A zeroed stream of `size` bytes that knows itself; nil (and *err set)
** when it cannot be allocated. */
static fe_Stream *fe_AllocStream(uint32_t size, int *err) {
  fe_Stream *s = new (std::nothrow) fe_Stream;
  if (!s) {
    fe_SetErr(err, kFE_ErrNoMemory);
    return nullptr;
  }
  std::memset(&s->rec, 0, sizeof s->rec);
  s->rec.size = size;
  s->rec.descriptor.pointer = s;
  s->client = nullptr;
  s->read = nullptr;
  s->inUse = false;
  fe_SetErr(err, 0);
  return s;
}

fe_Stream *fe_NewCallbackStream(fe_Library *lib, void *client, fe_ReadProc read, uint32_t size, int *err) {
  if (!lib || !read) {
    fe_SetErr(err, kFE_ErrBadArg);
    return nullptr;
  }
  fe_Stream *s = fe_AllocStream(size, err);
  if (!s) return nullptr;
  s->rec.read = fe_StreamRead;
  s->client = client;
  s->read = read;
  return s;
}

fe_Stream *fe_NewMemoryStream(fe_Library *lib, const uint8_t *data, uint32_t size, int *err) {
  if (!lib || (!data && size)) {
    fe_SetErr(err, kFE_ErrBadArg);
    return nullptr;
  }
  fe_Stream *s = fe_AllocStream(size, err);
  if (s) s->rec.base = (unsigned char *)data;
  return s;
}

void fe_DeleteStream(fe_Stream *stream, int *err) {
  fe_SetErr(err, stream && stream->inUse ? kFE_ErrBadArg : 0);
  if (stream && !stream->inUse) delete stream;
}

fe_Sfnt *fe_NewSfnt(fe_Library *lib, int fontType, fe_Stream *stream, int32_t embolden, int *err) {
  if (!lib || !stream || stream->inUse || (fontType != kFE_FontTrueType && fontType != kFE_FontMemory)) {
    fe_SetErr(err, kFE_ErrBadArg);
    return nullptr;
  }
  FT_Open_Args args;
  std::memset(&args, 0, sizeof args);
  args.flags = FT_OPEN_STREAM;
  args.stream = &stream->rec;
  stream->rec.pos = 0;
  FT_Face face = nullptr;
  FT_Error e = FT_Open_Face(lib->ft, &args, 0, &face);
  if (!e && !FT_IS_SFNT(face)) {
    FT_Done_Face(face);
    e = FT_Err_Unknown_File_Format;
  }
  if (e) {
    fe_SetErr(err, e);
    return nullptr;
  }
  fe_Sfnt *sfnt = new (std::nothrow) fe_Sfnt{face, embolden};
  if (!sfnt) {
    FT_Done_Face(face);
    fe_SetErr(err, kFE_ErrNoMemory);
    return nullptr;
  }
  stream->inUse = true;
  /* FreeType never frees an external stream; closing it marks it free. */
  stream->rec.close = [](FT_Stream s) { ((fe_Stream *)s->descriptor.pointer)->inUse = false; };
  fe_SetErr(err, 0);
  return sfnt;
}

void fe_DeleteSfnt(fe_Sfnt *sfnt, int *err) {
  fe_SetErr(err, 0);
  if (!sfnt) return;
  fe_SetErr(err, FT_Done_Face(sfnt->face));
  delete sfnt;
}

bool fe_SetCmap(fe_Sfnt *sfnt, uint16_t platformID, uint16_t encodingID) {
  if (!sfnt) return false;
  for (int i = 0; i < sfnt->face->num_charmaps; i++) {
    FT_CharMap cm = sfnt->face->charmaps[i];
    if (cm->platform_id == platformID && cm->encoding_id == encodingID)
      return FT_Set_Charmap(sfnt->face, cm) == 0;
  }
  return false;
}

bool fe_HasKerning(const fe_Sfnt *sfnt) { return sfnt && FT_HAS_KERNING(sfnt->face); }

int32_t fe_UnitsPerEm(const fe_Sfnt *sfnt) { return sfnt ? sfnt->face->units_per_EM : 0; }

fe_Scaler *fe_NewScaler(fe_Library *lib, fe_Sfnt *sfnt, int *err) {
  if (!lib || !sfnt) {
    fe_SetErr(err, kFE_ErrBadArg);
    return nullptr;
  }
  fe_Scaler *sc = new (std::nothrow) fe_Scaler();
  if (!sc) {
    fe_SetErr(err, kFE_ErrNoMemory);
    return nullptr;
  }
  sc->sfnt = sfnt;
  sc->size = 0;
  sc->slotState = kSlotEmpty;
  fe_SetErr(err, 0);
  return sc;
}

void fe_DeleteScaler(fe_Scaler *scaler, int *err) {
  fe_SetErr(err, 0);
  delete scaler;
}

void fe_NewTransformation(fe_Scaler *sc, int32_t size, const int32_t m[4], fe_LineMetrics *out, int *err) {
  if (!sc || !m || size <= 0) {
    fe_SetErr(err, kFE_ErrBadArg);
    return;
  }
  FT_Face face = sc->sfnt->face;
  bool identity = m[0] == 0x10000 && m[1] == 0 && m[2] == 0 && m[3] == 0x10000;
  bool same = sc->size == size && sc->hasTransform == !identity &&
              (identity || std::memcmp(sc->m, m, sizeof sc->m) == 0);
  if (!same) {
    /* 26.6 character size; at 72 dpi one point is one pixel. */
    FT_F26Dot6 size26 = (size + 512) >> 10;
    if (size26 < 1) size26 = 1;
    FT_Error e = FT_Set_Char_Size(face, 0, size26, 72, 72);
    if (e) {
      sc->size = 0;
      fe_SetErr(err, e);
      return;
    }
    if (identity) {
      FT_Set_Transform(face, nullptr, nullptr);
    } else {
      FT_Matrix fm = {m[0], m[1], m[2], m[3]};
      FT_Set_Transform(face, &fm, nullptr);
    }
    sc->size = size;
    sc->hasTransform = !identity;
    std::memcpy(sc->m, m, sizeof sc->m);
    sc->generation++;
  }
  if (out) {
    const TT_HoriHeader *hhea = (const TT_HoriHeader *)FT_Get_Sfnt_Table(face, FT_SFNT_HHEA);
    int64_t asc = hhea ? hhea->Ascender : face->ascender;
    int64_t desc = hhea ? hhea->Descender : face->descender;
    int64_t gap = hhea ? hhea->Line_Gap : 0;
    int64_t rise = hhea ? hhea->caret_Slope_Rise : 1;
    int64_t run = hhea ? hhea->caret_Slope_Run : 0;
    fe_MapVector(sc, 0, fe_UnitsToPixels(sc, asc), out->ascender);
    fe_MapVector(sc, 0, fe_UnitsToPixels(sc, desc), out->descender);
    fe_MapVector(sc, 0, fe_UnitsToPixels(sc, gap), out->lineGap);
    fe_MapVector(sc, 0x10000, 0, out->horizontal);
    /* the caret slope as a vector of the em's height */
    int64_t big = rise > (run < 0 ? -run : run) ? rise : (run < 0 ? -run : run);
    if (big == 0) {
      out->caret[0] = out->caret[1] = 0;
    } else {
      fe_MapVector(sc, run * sc->size / big, rise * sc->size / big, out->caret);
    }
  }
  fe_SetErr(err, 0);
}

const fe_Glyph *fe_RenderGlyph(fe_Scaler *sc, uint32_t code, int greyLevel, int command, int *err) {
  if (!sc) {
    fe_SetErr(err, kFE_ErrBadArg);
    return nullptr;
  }
  if (sc->size == 0) {
    fe_SetErr(err, kFE_ErrNoGlyph);
    return nullptr;
  }
  FT_Face face = sc->sfnt->face;
  uint32_t index = FT_Get_Char_Index(face, code);
  int32_t flags = fe_LoadFlags(greyLevel, command);
  fe_Glyph &g = sc->glyph;
  std::memset(&g, 0, sizeof g);
  g.glyphIndex = index;
  FT_Error e = 0;
  if (command & kFE_ReturnOutline) {
    /* the outline is gone once rendered: reload unless merely loaded */
    if (!(fe_SlotHolds(sc, index, flags) && sc->slotState == kSlotLoaded)) e = fe_Load(sc, index, flags);
    if (!e) {
      fe_TakeMetrics(sc, false);
      fe_TakeOutline(sc);
    }
  } else if ((command & kFE_ScanConvert) && !(command & kFE_SkipBitmap)) {
    bool have = fe_SlotHolds(sc, index, flags);
    if (have && sc->slotState == kSlotRendered && sc->slotMode != greyLevel) have = false;
    if (!have) e = fe_Load(sc, index, flags);
    if (!e && sc->slotState == kSlotLoaded) e = fe_Render(sc, greyLevel);
    if (!e) fe_TakeMetrics(sc, true);
  } else {
    if (!fe_SlotHolds(sc, index, flags)) e = fe_Load(sc, index, flags);
    /* an emboldened outline no longer matches FreeType's preset size */
    if (!e && sc->slotState == kSlotLoaded && sc->sfnt->embolden > 0x10000) e = fe_Render(sc, greyLevel);
    if (!e) fe_TakeMetrics(sc, false);
  }
  if (e) {
    sc->slotState = kSlotEmpty;
    /* a failed read through the callback shows as a stream error */
    if (e == FT_Err_Invalid_Stream_Read || e == FT_Err_Invalid_Stream_Seek || e == FT_Err_Invalid_Stream_Operation)
      e = kFE_ErrRead;
    fe_SetErr(err, e);
    return nullptr;
  }
  fe_SetErr(err, 0);
  return &g;
}

void fe_PurgeMemory(fe_Scaler *sc, int *err) {
  fe_SetErr(err, sc ? 0 : kFE_ErrBadArg);
  if (!sc) return;
  sc->starts.clear();
  sc->ends.clear();
  sc->onCurve.clear();
  sc->xs.clear();
  sc->ys.clear();
}

void fe_KernRun(fe_Scaler *sc, int32_t count, const uint32_t codes[], int32_t kerns[]) {
  if (!sc || count < 1) return;
  FT_Face face = sc->sfnt->face;
  kerns[0] = 0;
  uint32_t prev = FT_Get_Char_Index(face, codes[0]);
  for (int32_t i = 1; i < count; i++) {
    uint32_t cur = FT_Get_Char_Index(face, codes[i]);
    FT_Vector k = {0, 0};
    if (FT_Get_Kerning(face, prev, cur, FT_KERNING_UNSCALED, &k) != 0) k.x = 0;
    kerns[i] = (int32_t)k.x;
    prev = cur;
  }
}

void fe_UnitsToDevice(const fe_Scaler *sc, int32_t units, int32_t out[2]) {
  if (!sc) {
    out[0] = out[1] = 0;
    return;
  }
  fe_MapVector(sc, fe_UnitsToPixels(sc, units), 0, out);
}
