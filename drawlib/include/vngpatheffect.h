/*
** Path effects turn the path of a drawing request into another path before
** it is rasterised.  The attribute holds at most one; a drawing call
** applies it through vnGPathEffectApplier, which takes the effect off the
** attribute for the call (so drawing the result does not apply it again)
** and puts the effect, the flag word and the frame size back when it ends,
** also when the call ends by an exception.
*/
#ifndef VNGPATHEFFECT_H
#define VNGPATHEFFECT_H

#include <cstdint>

#include "vnflattenable.h"
#include "vnpath.h"

class vnGAttribute;
class vnMatrix;

enum { kPathEffectFlag_TextAsPaths = 1 };

class vnGPathEffect : public vnFlattenable {
 public:
  explicit vnGPathEffect(int32_t stdSize = 0) : vnFlattenable(stdSize) {}
  /* Bit 1: text drawn with this effect goes through glyph outlines. */
  virtual uint32_t GetFlags() { return 0; }
  /* width: in, the frame size of a framed request or -1.0 for a fill;
  ** out, negative to fill the result, >= 0 to frame it with that width.
  ** dst is empty on entry.  False: the effect does not apply. */
  virtual bool Filter(const vnMatrix *matrix, vnFixed *width, const vnPath &src, vnPath *dst) = 0;
};

class vnGPathEffectApplier {
 public:
  /* The attribute must carry an effect (assertion "nil effect", checked
  ** before anything is referenced). */
  vnGPathEffectApplier(const vnMatrix *matrix, vnGAttribute *attribute);
  ~vnGPathEffectApplier();
  vnGPathEffectApplier(const vnGPathEffectApplier &) = delete;
  vnGPathEffectApplier &operator=(const vnGPathEffectApplier &) = delete;

  /* True when the effect applied: GetPath is then the path to draw and
  ** the attribute's frame flag and size say how. */
  bool Apply(const vnPath &src);
  vnPath *GetPath() { return &fPath; }

  const vnMatrix *fMatrix;
  uint32_t fSavedFlags;
  vnFixed fSavedFrameSize;
  vnGAttribute *fAttribute;
  vnGPathEffect *fEffect;
  vnPath fPath;
};

#endif
