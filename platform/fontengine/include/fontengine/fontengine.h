/*
** fe: the outline font engine layer under the graphics library's outline
** scaler context.  It offers, in the shape that context needs, a memory
** handler (one engine library per font entry), input streams that read a
** font through a callback or from memory, the sfnt object (with optional
** emboldening and a preferred character map), the scaler with its
** transformation, glyph rendering (metrics, 8-bit or 1-bit images,
** quadratic outlines), pair kerning and font-unit to device vectors.
** Behind it sits FreeType; no FreeType type shows through this header.
**
** Units: the engine's y axis points up.  Sizes, matrices and vectors are
** 16.16; bitmap left/top and outline coordinates are 26.6.
**
** Errors: every call that can fail takes int* err and stores 0 or a
** non-zero engine error code; a failed constructor returns nil.  A read
** callback that fails makes the request fail with kFE_ErrRead.
**
** Not re-entrant: the objects of one library are used by one caller at a
** time.
*/
#ifndef FONTENGINE_FONTENGINE_H
#define FONTENGINE_FONTENGINE_H

#include <cstdint>

struct fe_Library;
struct fe_Stream;
struct fe_Sfnt;
struct fe_Scaler;

/* Render commands (bits of the command byte). */
enum {
  kFE_GridFit = 0x01,        /* hint the outline; without it hinting is off */
  kFE_ScanConvert = 0x02,    /* produce the bitmap */
  kFE_ReturnOutline = 0x04,  /* produce the outline */
  kFE_SkipBitmap = 0x20      /* with kFE_ScanConvert: metrics and bounds only */
};

/* Grey levels: kFE_Mono gives 1-bit rows (most significant bit leftmost),
** kFE_Grey 8-bit coverage (0..255). */
enum { kFE_Mono = 0, kFE_Grey = 3 };

/* Engine errors beyond FreeType's own codes. */
enum {
  kFE_ErrRead = 0x1000,     /* the read callback failed */
  kFE_ErrBadArg = 0x1001,   /* nil object or an argument out of range */
  kFE_ErrNoMemory = 0x1002,
  kFE_ErrNoGlyph = 0x1003   /* render request before any transformation */
};

/* Reads count bytes at offset into dst; answers 0 on success.  It must
** not throw: the engine calls it from C code. */
typedef int (*fe_ReadProc)(void *client, void *dst, uint32_t offset, uint32_t count);

/* Font types of fe_NewSfnt. */
enum { kFE_FontTrueType = 2, kFE_FontMemory = 22 };

fe_Library *fe_NewLibrary(int *err);
void fe_DeleteLibrary(fe_Library *lib, int *err);

fe_Stream *fe_NewCallbackStream(fe_Library *lib, void *client, fe_ReadProc read, uint32_t size, int *err);
/* The bytes must outlive the stream; they are not copied. */
fe_Stream *fe_NewMemoryStream(fe_Library *lib, const uint8_t *data, uint32_t size, int *err);
void fe_DeleteStream(fe_Stream *stream, int *err);

/* Opens the sfnt from the stream.  embolden is 0x10000 for none; above it
** glyph outlines are thickened in proportion (embolden - 1.0) of the em.
** The stream must outlive the sfnt. */
fe_Sfnt *fe_NewSfnt(fe_Library *lib, int fontType, fe_Stream *stream, int32_t embolden, int *err);
void fe_DeleteSfnt(fe_Sfnt *sfnt, int *err);
/* Makes the character map with these ids the one codes go through;
** false (nothing changed) when the font has none. */
bool fe_SetCmap(fe_Sfnt *sfnt, uint16_t platformID, uint16_t encodingID);
bool fe_HasKerning(const fe_Sfnt *sfnt);
int32_t fe_UnitsPerEm(const fe_Sfnt *sfnt);

fe_Scaler *fe_NewScaler(fe_Library *lib, fe_Sfnt *sfnt, int *err);
void fe_DeleteScaler(fe_Scaler *scaler, int *err);

/* Line metrics after a transformation, each a 16.16 pixel vector, y up:
** (0, ascender), (0, descender), (0, line gap) and the caret slope mapped
** through the transformation, and the baseline direction (1, 0) mapped. */
struct fe_LineMetrics {
  int32_t ascender[2];
  int32_t descender[2];
  int32_t lineGap[2];
  int32_t horizontal[2];
  int32_t caret[2];
};

/* size: the character size in pixels (16.16, 72 dpi, so points are
** pixels); m: {xx, xy, yx, yy} 16.16, applied after the outline is scaled
** and hinted (y up).  The identity leaves the glyphs exactly as the engine
** makes them upright. */
void fe_NewTransformation(fe_Scaler *scaler, int32_t size, const int32_t m[4], fe_LineMetrics *out, int *err);

/* The results of the last render request.  Pointers stay valid until the
** next request or fe_PurgeMemory. */
struct fe_Glyph {
  uint32_t glyphIndex;
  int32_t advanceX, advanceY;             /* hinted, 16.16 pixels */
  int32_t linearAdvanceX, linearAdvanceY; /* unhinted, 16.16 pixels */
  uint32_t width, height;                 /* bitmap size in pixels */
  int32_t left, top;                      /* 26.6, y up: top is above the origin */
  uint32_t rowBytes;
  const uint8_t *bits;                    /* nil unless an image was asked */
  int32_t contourCount;                   /* outline, when asked */
  const int16_t *startPoint;
  const int16_t *endPoint;
  const uint8_t *onCurve;
  const int32_t *x, *y;                   /* 26.6, y up */
};

/* Maps code through the sfnt's character map and renders it. */
const fe_Glyph *fe_RenderGlyph(fe_Scaler *scaler, uint32_t code, int greyLevel, int command, int *err);
/* Frees what the last request kept beyond the glyph slot. */
void fe_PurgeMemory(fe_Scaler *scaler, int *err);

/* kerns[i] = the kerning of codes[i] after codes[i - 1], in font units
** (kerns[0] = 0). */
void fe_KernRun(fe_Scaler *scaler, int32_t count, const uint32_t codes[], int32_t kerns[]);
/* A horizontal distance in font units as a 16.16 pixel vector (y up)
** under the current transformation. */
void fe_UnitsToDevice(const fe_Scaler *scaler, int32_t units, int32_t out[2]);

#endif
