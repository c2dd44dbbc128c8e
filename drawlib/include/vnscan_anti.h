/*
** Anti-aliased scan conversion by 4 x 4 supersampling: the shape is scaled
** by 4, scan-converted by the ordinary converters into a
** SuperSampleBlitter, which sums the sub-sample spans into one coverage
** byte per pixel (0..255) for one pixel row at a time and hands each
** finished row to the real blitter as a coverage row.
**
** Coverage: a covered sub-sample is worth 16, except that the first of a
** pixel's four sub-rows counts one less for the pixel where a span starts
** and for pixels wholly inside a span; a full pixel is 63 + 3 * 64 = 255.
*/
#ifndef VNSCAN_ANTI_H
#define VNSCAN_ANTI_H

#include <cstdint>

#include "vngblitter.h"
#include "vnregion.h"
#include "vntypes.h"

class vnPath;

class SuperSampleBlitter : public vnGBlitter {
 public:
  /* Without a clip the target is handed the coverage row at once.  Spans
  ** arrive relative to the pixel (originX, originY): sub-sample (0, 0) is
  ** that pixel's top-left corner. */
  SuperSampleBlitter(const vnIntRect *bounds, const vnRegion *clip, vnGBlitter *target, int32_t originX = 0,
                     int32_t originY = 0);
  /* Flushes the last row; failed checks here only report. */
  ~SuperSampleBlitter() override;
  /* One span in sub-sample coordinates (device coordinates times 4). */
  void BlitH(int32_t y, int32_t x, int32_t width) override;

  void FlushRow(bool clear);

  vnIntRect fBounds;
  const vnRegion *fClip;
  vnGBlitter *fTarget;
  int32_t fWordCount;
  uint32_t *fCoverage; /* fWordCount + 1 words */
  int32_t fDirty;
  int32_t fCurrY;
  int32_t fSuperLeft;
  int32_t fSuperTop;
  int32_t fOriginX; /* pixel added back to every span */
  int32_t fOriginY;

 private:
  /* The pixels [fRowLeft, fRowRight) of the row (from fBounds.left) that
  ** spans have touched: only they are handed on and cleared. */
  int32_t fRowLeft;
  int32_t fRowRight;
  /* Reports instead of throwing inside the destructor. */
  void Flush(bool clear, bool mayThrow);
};

namespace VNScan {

/* Anti-aliased fill by the path's fill rule; clip may be nil.  The path
** is moved by the integer corner of its bounds before it is scaled, so
** paths far from the origin keep their precision. */
void AntiFillPath(const vnPath *path, const vnRegion *clip, vnGBlitter *blitter);
/* The same for a four-point polygon ("bad params" for nil arguments). */
void AntiFillQuadralateral(const vnPoint pts[4], const vnRegion *clip, vnGBlitter *blitter);
/* Adds the span [x, x + width) of sub-row subY to the coverage bytes. */
void AccumulateCoverage(uint32_t *row, int32_t subY, int32_t x, int32_t width, int32_t wordCount);

}  // namespace VNScan

#endif
