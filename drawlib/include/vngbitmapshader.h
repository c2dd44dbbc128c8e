/*
** Bitmap shader workers: shaders that sample a source bitmap through the
** inverse of the drawing matrix, one class per source format and sampling
** method.
**
** A row starts at the device point (x, y), the top-left corner of pixel
** (x, y), mapped into the source.  Nearest sampling takes the column
** floor((u + 0.5)) and row floor((v + 0.5)); bilinear sampling takes
** floor(u), floor(v) and quarter-pixel fractions, weighing the pixel, its
** right neighbour, the one below and the one below right by 16ths (a
** neighbour past the right or bottom edge is the pixel itself).
**
** Tiling of a column over the width w (rows likewise): clamp (0) to
** 0 .. w - 1; repeat (1) modulo w; mirror (2) back and forth; decal (3)
** transparent black outside the source.
**
**   vnGBSWLinearNoFilter32Clamp / Wrap   32-bit, nearest, stepped
**   vnGBSWLinearFilter32                 32-bit, bilinear, stepped
**   vnGBSWGeneral32                      32-bit, every pixel mapped
**   vnGBSWLinearNoFilterClamp_Clut8 / Wrap_Clut8   index, nearest, stepped
**   vnGBSWGeneral_Clut8                  index, every pixel mapped
*/
#ifndef VNGBITMAPSHADER_H
#define VNGBITMAPSHADER_H

#include <cstdint>

#include "vngbitmap.h"
#include "vngshader.h"

enum { kTileMode_Clamp = 0, kTileMode_Repeat = 1, kTileMode_Mirror = 2, kTileMode_Decal = 3 };

class vnGBitmapCoreShader : public vnGShader {
 public:
  enum { kNoInverse = 128 };
  vnGBitmapCoreShader() : vnGShader(0), fInverseType(kNoInverse), fFilter(false), fHasAlpha(false),
                          fOpaque(false), fAlpha(255), fTileMode(kTileMode_Clamp) {
    fInverse.Reset();
  }
  ~vnGBitmapCoreShader() override {}

  /* "bm is nil" for nil; copies the description (table referenced). */
  virtual void SetBitmap(const vnGBitmap *bitmap);
  /* Paint alpha, filtering, opacity and the inverse matrix; the inverse
  ** type becomes kNoInverse for a singular matrix (see HasInverse). */
  void SetContext(const vnGBitmap *device, vnGAttribute *attribute, const vnMatrix *matrix) override;
  bool HasInverse() const { return fInverseType != kNoInverse; }
  bool IsOpaque() override { return fOpaque; }

  vnMatrix fInverse;
  int32_t fInverseType;
  vnGBitmap fBitmap;
  bool fFilter;
  bool fHasAlpha;
  bool fOpaque;
  uint8_t fAlpha;
  int32_t fTileMode;
};

class vnGBSWLinearNoFilter32Clamp : public vnGBitmapCoreShader {
 public:
  void ShadeRow(int32_t y, int32_t x, int32_t count, vnGColor32 *dst) override;
};

class vnGBSWLinearNoFilter32Wrap : public vnGBitmapCoreShader {
 public:
  vnGBSWLinearNoFilter32Wrap() { fTileMode = kTileMode_Repeat; }
  void ShadeRow(int32_t y, int32_t x, int32_t count, vnGColor32 *dst) override;
};

class vnGBSWLinearFilter32 : public vnGBitmapCoreShader {
 public:
  explicit vnGBSWLinearFilter32(int32_t tileMode) { fTileMode = tileMode; }
  void ShadeRow(int32_t y, int32_t x, int32_t count, vnGColor32 *dst) override;
};

class vnGBSWGeneral32 : public vnGBitmapCoreShader {
 public:
  explicit vnGBSWGeneral32(int32_t tileMode) { fTileMode = tileMode; }
  void ShadeRow(int32_t y, int32_t x, int32_t count, vnGColor32 *dst) override;
};

class vnGBSWLinearNoFilterClamp_Clut8 : public vnGBitmapCoreShader {
 public:
  void ShadeRow(int32_t y, int32_t x, int32_t count, vnGColor32 *dst) override;
};

class vnGBSWLinearNoFilterWrap_Clut8 : public vnGBitmapCoreShader {
 public:
  vnGBSWLinearNoFilterWrap_Clut8() { fTileMode = kTileMode_Repeat; }
  void ShadeRow(int32_t y, int32_t x, int32_t count, vnGColor32 *dst) override;
};

class vnGBSWGeneral_Clut8 : public vnGBitmapCoreShader {
 public:
  explicit vnGBSWGeneral_Clut8(int32_t tileMode) { fTileMode = tileMode; }
  void ShadeRow(int32_t y, int32_t x, int32_t count, vnGColor32 *dst) override;
};

/* The inverse of a drawing matrix, device to source: false, dst
** untouched, for a matrix that maps the source onto no area (a zero
** determinant, a pure scale by 0 included, whose reciprocal would only
** saturate). */
bool vnInvertForSampling(const vnMatrix *matrix, vnMatrix *dst);

/* The worker for src under matrix with the attribute's filter flag and
** tileMode, its bitmap set; the caller owns it and calls SetContext before
** shading.  A source that is neither 32-bit nor indexed reports "missing
** bitmap-core-shader" and throws {1, 0}. */
vnGBitmapCoreShader *ChooseBitmapShaderWorker(const vnGBitmap *src, vnGAttribute *attribute, const vnMatrix *matrix,
                                              int32_t tileMode);

#endif
