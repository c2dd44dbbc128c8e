/*
** vnGShader: the source of per-pixel colour rows that a blitter paints in
** place of the attribute's single colour.  A blitter asks for one row
** chunk (at most 32 pixels) at a time; the colours are premultiplied
** 0xAARRGGBB.  The attribute calls SetContext before every blitter choice.
*/
#ifndef VNGSHADER_H
#define VNGSHADER_H

#include <cstdint>

#include "vnflattenable.h"
#include "vngcolor.h"
#include "vnmatrix.h"

class vnGAttribute;
class vnGBitmap;

class vnGShader : public vnFlattenable {
 public:
  vnGShader() : vnFlattenable(0) { fLocalMatrix.Reset(); }
  /* Prepares for drawing into device with attribute under matrix. */
  virtual void SetContext(const vnGBitmap *, vnGAttribute *, const vnMatrix *) {}
  /* True when every colour produced has alpha 255. */
  virtual bool IsOpaque() { return false; }
  virtual void ShadeRow(int32_t y, int32_t x, int32_t count, vnGColor32 *dst) = 0;
  /* Only the alpha of the colours ShadeRow would write. */
  virtual void ShadeAlphaRow(int32_t y, int32_t x, int32_t count, uint8_t *dst) {
    vnGColor32 row[32];
    while (count > 0) {
      int32_t n = count < 32 ? count : 32;
      ShadeRow(y, x, n, row);
      for (int32_t i = 0; i < n; i++) dst[i] = (uint8_t)row[i].Alpha();
      x += n;
      dst += n;
      count -= n;
    }
  }
  /* nil resets the identity. */
  virtual void SetLocalMatrix(const vnMatrix *matrix) {
    if (matrix)
      fLocalMatrix = *matrix;
    else
      fLocalMatrix.Reset();
  }

  vnMatrix fLocalMatrix;
};

#endif
