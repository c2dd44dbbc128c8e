/*
** vnGMaskFilter: turns the coverage mask of a shape into another mask (a
** blurred or embossed one, perhaps of another format) before it is
** painted.  The library holds the interface only; filters are supplied
** by subclasses.  fMaskFormat is the format of the masks produced.
*/
#ifndef VNGMASKFILTER_H
#define VNGMASKFILTER_H

#include <cstdint>

#include "vnflattenable.h"
#include "vngblitter.h"

class vnMatrix;
struct vnGMask;

class vnGMaskFilter : public vnFlattenable {
 public:
  explicit vnGMaskFilter(int32_t stdSize = 0) : vnFlattenable(stdSize), fMaskFormat(kMaskFormat_A8) {}
  /* Reads src and fills dst (bounds, format, row bytes and image). */
  virtual void FilterMask(const vnMatrix *matrix, const vnGMask *src, vnGMask *dst) = 0;
  /* May enlarge the pixel rectangle a filtered shape touches. */
  virtual void ComputeBounds(const vnMatrix *, vnIntRect *) {}

  int32_t fMaskFormat;
};

#endif
