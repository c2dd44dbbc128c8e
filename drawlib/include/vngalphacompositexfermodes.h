/*
** Alpha composite transfer modes: the eight compositing rules of an
** 8-bit alpha device, by number and by name.  Only their alpha-device
** row (XferA8) works; the colour rows report "bad device for alpha mode"
** and leave the pixels.  Rule 2 ("srcOver") is the plain vnGAlphaMode,
** rule 0 ("clear") its own class; NewAlphaCompositeMode picks the class.
**
**   0 clear    0                       4 srcIn   (s (d + 1)) >> 8
**   1 src      s                       5 dstIn   (d (s + 1)) >> 8
**   2 srcOver  s + ((d (256 - s)) >> 8)   6 srcOut  (s (256 - d)) >> 8
**   3 dstOver  d + ((s (256 - d)) >> 8)   7 dstOut  (d (256 - s)) >> 8
*/
#ifndef VNGALPHACOMPOSITEXFERMODES_H
#define VNGALPHACOMPOSITEXFERMODES_H

#include <cstdint>

#include "vngxfermode.h"

class vnMeta;
class vnMetaDesc;
class vnMetaRegistry;

enum {
  kAlphaComposite_Clear = 0,
  kAlphaComposite_Src = 1,
  kAlphaComposite_SrcOver = 2,
  kAlphaComposite_DstOver = 3,
  kAlphaComposite_SrcIn = 4,
  kAlphaComposite_DstIn = 5,
  kAlphaComposite_SrcOut = 6,
  kAlphaComposite_DstOut = 7,
  kAlphaComposite_Count = 8
};

/* The rule's name ("clear" .. "dstOut"), nil outside 0..7. */
const char *vnAlphaCompositeName(int32_t mode);

typedef uint8_t (*vnAlphaCompositeProc)(uint32_t s, uint32_t d);

class vnGAlphaCompositeMode : public vnGXferMode {
 public:
  /* Rules 0 and 2 have no function (fProc nil). */
  explicit vnGAlphaCompositeMode(int32_t mode);
  vnMetaCreateProc WriteMeta(vnMetaDesc *desc, vnMeta *meta) override;
  void Xfer32(int32_t count, const vnGColor32 *src, uint32_t *dst, const uint8_t *coverage) override;
  void Xfer16(int32_t count, const vnGColor32 *src, uint16_t *dst, const uint8_t *coverage) override;
  void XferIndex8(int32_t count, const vnGColor32 *src, uint8_t *dst, vnGColorTable *table,
                  const uint8_t *coverage) override;
  /* "missing proc" without a function. */
  void XferA8(int32_t count, const uint8_t *srcAlpha, uint8_t *dst, const uint8_t *coverage) override;

  /* Registers "alphaMode" (kind 6) with its reader. */
  static void RegisterMeta(vnMetaRegistry *registry);

  vnAlphaCompositeProc fProc;
  int32_t fMode;
};

class vnGAlphaCompositeMode_Clear : public vnGAlphaCompositeMode {
 public:
  vnGAlphaCompositeMode_Clear() : vnGAlphaCompositeMode(kAlphaComposite_Clear) {}
  /* Without coverage 0; with coverage k, d (256 - k) >> 8. */
  void XferA8(int32_t count, const uint8_t *srcAlpha, uint8_t *dst, const uint8_t *coverage) override;
};

/* A new mode with one reference: 0 the clear mode, 2 a vnGAlphaMode,
** 1 and 3..7 a vnGAlphaCompositeMode; nil outside 0..7. */
vnGXferMode *NewAlphaCompositeMode(int32_t mode);

/* The "mode" string field matched exactly against the eight names; nil
** when absent or unknown. */
vnMetaAble *ReadAlphaCompositeMode(const vnMeta *meta);

#endif
