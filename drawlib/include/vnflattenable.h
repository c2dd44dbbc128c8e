/*
** vnFlattenable: an effect that writes its state into a flat byte buffer
** and names a create function that rebuilds an equal object for another
** size (a text size).  Flat form, machine byte order: int32 fStdSize, then
** whatever the subclass appends.
**
** The create functions trust their buffer: they read the layout Flatten
** wrote without a length.  That is acceptable only because flat forms are
** made by Flatten in the same run (CloneWithStdSize measures, writes and
** reads back at once) and never come from a file.
*/
#ifndef VNFLATTENABLE_H
#define VNFLATTENABLE_H

#include <cstdint>

#include "vnfixed.h"
#include "vntypes.h"

class vnFlattenable;

/* Rebuilds an object from a flat buffer for the given size, advancing the
** cursor past what it read; the result holds one reference. */
typedef vnFlattenable *(*vnFlattenableCreateProc)(const uint8_t **cursor, int32_t size);

class vnFlattenable : public vnMetaAble {
 public:
  /* A negative size counts as 0 (none). */
  explicit vnFlattenable(int32_t stdSize);
  /* From a flat buffer: "need storage buffer" without one, "bad stdsize"
  ** for a negative stored size; fScale = size / fStdSize when both are set. */
  vnFlattenable(const uint8_t **cursor, int32_t size);
  /* From the signed field "stdSize" (vnFlattenableFromMeta). */
  explicit vnFlattenable(const vnMeta *meta);

  int32_t GetStdSize() const { return fStdSize; }
  vnFixed GetScale() const { return fScale; }

  vnMetaCreateProc WriteMeta(vnMetaDesc *desc, vnMeta *meta) override;
  virtual vnFlattenableCreateProc GetCreateProc() { return nullptr; }
  /* Writes fStdSize when buffer is given; returns 4.  Subclasses call it
  ** first and append after the returned size, returning the total. */
  virtual uint32_t Flatten(void *buffer);

  /* Declares "stdSize": signed, flags 0, range 0 to 0x7FFFFFFF. */
  static void DescribeStdSize(vnMetaDesc *desc);
  /* The object re-created for stdSize, or nil when obj is nil, already has
  ** that size, or cannot be re-created. */
  static vnFlattenable *CloneWithStdSize(vnFlattenable *obj, int32_t stdSize);

  int32_t fStdSize;
  vnFixed fScale;
};

#endif
