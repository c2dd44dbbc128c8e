/*
** Transfer modes: how a row of source colours is combined with destination
** pixels under an optional coverage row.  One row operation per
** destination format; count pixels, src[i] and dst[i] belong together,
** coverage is nil (full) or count bytes (0 none .. 255 full).  Source
** colours are 0xAARRGGBB with red, green and blue premultiplied.
**
** vnGOpaqueMode: the source replaces the destination (coverage blends
** between them); its indexed row dithers by error diffusion, the error
** starting at 0 on every call.  vnGAlphaMode: premultiplied source over
** destination.  Both do nothing for 32-bit and 24-bit rows.
*/
#ifndef VNGXFERMODE_H
#define VNGXFERMODE_H

#include <cstdint>

#include "vngcolor.h"
#include "vntypes.h"

class vnGBitmap;
class vnGBlitter;
class vnGColorTable;
class vnGShader;

class vnGXferMode : public vnMetaAble {
 public:
  vnGXferMode() {}
  /* Told by the blitter whether its source is opaque. */
  virtual void SetSourceOpaque(bool) {}
  virtual void Xfer32(int32_t count, const vnGColor32 *src, uint32_t *dst, const uint8_t *coverage);
  virtual void Xfer24(int32_t count, const vnGColor32 *src, uint8_t *dst, const uint8_t *coverage);
  virtual void Xfer16(int32_t count, const vnGColor32 *src, uint16_t *dst, const uint8_t *coverage);
  virtual void XferIndex8(int32_t count, const vnGColor32 *src, uint8_t *dst, vnGColorTable *table,
                          const uint8_t *coverage);
  virtual void XferA8(int32_t count, const uint8_t *srcAlpha, uint8_t *dst, const uint8_t *coverage);
  /* A mode may supply its own blitter; default nil. */
  virtual vnGBlitter *ChooseBlitter(const vnGBitmap *device, vnGShader *shader, const vnGColor *color,
                                    int32_t maskFormat);
};

class vnGOpaqueMode : public vnGXferMode {
 public:
  /* "bad count" unless count >= 1. */
  void Xfer16(int32_t count, const vnGColor32 *src, uint16_t *dst, const uint8_t *coverage) override;
  void XferIndex8(int32_t count, const vnGColor32 *src, uint8_t *dst, vnGColorTable *table,
                  const uint8_t *coverage) override;
  void XferA8(int32_t count, const uint8_t *srcAlpha, uint8_t *dst, const uint8_t *coverage) override;
};

class vnGAlphaMode : public vnGXferMode {
 public:
  /* "bad count" unless count >= 1. */
  void Xfer16(int32_t count, const vnGColor32 *src, uint16_t *dst, const uint8_t *coverage) override;
  void XferIndex8(int32_t count, const vnGColor32 *src, uint8_t *dst, vnGColorTable *table,
                  const uint8_t *coverage) override;
  void XferA8(int32_t count, const uint8_t *srcAlpha, uint8_t *dst, const uint8_t *coverage) override;
};

#endif
