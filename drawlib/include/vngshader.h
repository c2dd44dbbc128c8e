/*
** vnGShader: the source of per-pixel colour rows that a blitter paints in
** place of the attribute's single colour.  A blitter asks for one row
** chunk (at most 32 pixels) at a time; the colours are premultiplied
** 0xAARRGGBB.  The attribute calls SetContext before every blitter choice.
**
** Flat form (machine byte order): the flattenable's stdSize, then the nine
** entries of fLocalMatrix in the order sx kx tx ky sy ty p0 p1 p2 (40
** bytes in all).  Meta form: "stdSize", and "transform" (nine signed
** values) when the local matrix is not the identity.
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
  explicit vnGShader(int32_t stdSize) : vnFlattenable(stdSize) { fLocalMatrix.Reset(); }
  /* From a flat form; the cursor moves past the 40 bytes. */
  vnGShader(const uint8_t **cursor, int32_t size);
  /* From a meta record; "transform" is used only with exactly nine
  ** values. */
  explicit vnGShader(const vnMeta *meta);

  vnMetaCreateProc WriteMeta(vnMetaDesc *desc, vnMeta *meta) override;
  uint32_t Flatten(void *buffer) override;
  /* Prepares for drawing into device with attribute under matrix. */
  virtual void SetContext(const vnGBitmap *, vnGAttribute *, const vnMatrix *) {}
  /* True when every colour produced has alpha 255. */
  virtual bool IsOpaque() { return false; }
  virtual void ShadeRow(int32_t y, int32_t x, int32_t count, vnGColor32 *dst) = 0;
  /* Only the alpha of the colours ShadeRow would write (0xFF without
  ** sampling when the shader is opaque). */
  virtual void ShadeAlphaRow(int32_t y, int32_t x, int32_t count, uint8_t *dst) {
    if (IsOpaque()) {
      for (int32_t i = 0; i < count; i++) dst[i] = 0xFF;
      return;
    }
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
