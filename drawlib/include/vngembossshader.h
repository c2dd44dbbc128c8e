/*
** vnGEmbossShader: colours for a three-plane mask (coverage, multiply and
** add planes, each height x row bytes).  Each pixel's colour, the paint
** colour or an inner shader's, is scaled by the multiply plane (m + 1
** over 256), lifted by the add plane and limited by the coverage, so no
** channel exceeds the result's alpha.  The mask image is not owned.
*/
#ifndef VNGEMBOSSSHADER_H
#define VNGEMBOSSSHADER_H

#include <cstdint>
#include <vector>

#include "vngmask.h"
#include "vngshader.h"
#include "vnregion.h"

class vnGEmbossShader : public vnGShader {
 public:
  /* "bad masktype" unless the mask has three planes. */
  vnGEmbossShader(const vnGMask *mask, vnGShader *inner, vnGColor32 paint);
  ~vnGEmbossShader() override;
  /* "bad x" / "bad y" when (x, y) lies outside the mask bounds (the run
  ** must end inside them too). */
  void ShadeRow(int32_t y, int32_t x, int32_t count, vnGColor32 *dst) override;

  struct MaskRecord {
    vnIntRect fBounds;
    const uint8_t *fImage;
    uint16_t fRowBytes;
    uint16_t fFormat;
  } fMask;
  vnGShader *fInnerShader;
  vnGColor32 fPaintColor;
  int32_t fPlaneSize;
};

/* The three-plane path of the colour mask blitters: an emboss shader over
** (mask, shader, paint) shades each row of the mask bounds inside the clip
** (or each span of a complex clip) into a row buffer, and write(y, x, n,
** colours) stores it. */
template <class Write>
void vnEmbossBlitMask(const vnGMask *mask, const vnRegion *clip, vnGShader *shader, vnGColor32 paint, Write write) {
  vnGEmbossShader *emboss = new vnGEmbossShader(mask, shader, paint);
  try {
    vnIntRect r = mask->fBounds;
    const vnRegion *region = clip;
    bool draw = true;
    if (clip) {
      if (clip->QuickContains(r)) {
        region = nullptr;
      } else {
        draw = r.Intersect(clip->Bounds());
        if (clip->IsRect()) region = nullptr;
      }
    }
    if (draw && !r.IsEmpty()) {
      std::vector<vnGColor32> row((size_t)r.Width());
      for (int32_t y = r.fTop; y < r.fBottom; y++) {
        if (region == nullptr) {
          emboss->ShadeRow(y, r.fLeft, r.Width(), row.data());
          write(y, r.fLeft, r.Width(), row.data());
          continue;
        }
        int32_t left = r.fLeft, right = r.fRight;
        while (region->ClipSpanForRow(y, &left, &right)) {
          if (right > r.fRight) right = r.fRight;
          if (left < right) {
            emboss->ShadeRow(y, left, right - left, row.data());
            write(y, left, right - left, row.data());
          }
          if (right + 1 >= r.fRight) break;
          left = right + 1;
          right = r.fRight;
        }
      }
    }
  } catch (...) {
    emboss->UnRef();
    throw;
  }
  emboss->UnRef();
}

#endif
