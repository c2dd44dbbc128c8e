/*
** vnFlattenable: the flat form's leading stdSize and re-creation for
** another size.
*/
#include "vnflattenable.h"

#include "platform/byteorder.h"
#include "vnmemory.h"
#include "vnmeta.h"

// A negative stdSize is clamped to 0. fScale starts at 0x10000 and stays there unless the reading
// constructor computes a ratio.
vnFlattenable::vnFlattenable(int32_t stdSize) : fStdSize(stdSize < 0 ? 0 : stdSize), fScale(0x10000) {}

// Reads the 4-byte little-endian stdSize that Flatten writes and moves the cursor past it, so a
// subclass can read its own fields next. fScale becomes vnFixDiv(size, stdSize) only when stdSize
// is nonzero and size is at least 1; otherwise it stays 0x10000.
vnFlattenable::vnFlattenable(const uint8_t **cursor, int32_t size) : fStdSize(0), fScale(0x10000) {
  vnASSERT(cursor != nullptr && *cursor != nullptr, "need storage buffer");
  int32_t stdSize = bo_get_le32s(*cursor);
  *cursor += 4;
  vnASSERT(stdSize >= 0, "bad stdsize");
  fStdSize = stdSize;
  if (fStdSize != 0 && size >= 1) fScale = vnFixDiv(size, fStdSize);
}

vnFlattenable::vnFlattenable(const vnMeta *meta) : fStdSize(0), fScale(0x10000) {
  int32_t v = 0;
  // Only a positive "stdSize" is taken. A missing or non-positive value leaves 0, which matches
  // WriteMeta leaving the field out when it is 0.
  if (meta != nullptr && meta->FindInt32("stdSize", &v) && v > 0) fStdSize = v;
}

// With a nil buffer nothing is written and only the byte count, 4, is returned; CloneWithStdSize
// uses that to size its buffer.
uint32_t vnFlattenable::Flatten(void *buffer) {
  if (buffer != nullptr) bo_put_le32(buffer, (uint32_t)fStdSize);
  return 4;
}

void vnFlattenable::DescribeStdSize(vnMetaDesc *desc) {
  static const int32_t range[2] = {0, 0x7FFFFFFF};
  desc->AddField("stdSize", kvnMetaInt32, 0, range);
}

vnMetaCreateProc vnFlattenable::WriteMeta(vnMetaDesc *desc, vnMeta *meta) {
  if (desc != nullptr) DescribeStdSize(desc);
  if (meta != nullptr && fStdSize > 0) meta->AddInt32("stdSize", fStdSize);
  return nullptr;
}

// Re-creates obj by flattening it and handing the bytes to its create proc, with stdSize as the
// size argument. Returns nil when obj is nil, already has that stdSize, or has no create proc. The
// buffer is freed on both the normal and the throwing path.
vnFlattenable *vnFlattenable::CloneWithStdSize(vnFlattenable *obj, int32_t stdSize) {
  if (obj == nullptr || obj->fStdSize == stdSize) return nullptr;
  vnFlattenableCreateProc create = obj->GetCreateProc();
  if (create == nullptr) return nullptr;
  uint32_t n = obj->Flatten(nullptr);
  vnASSERT(n >= 4 && n <= 0x7FFFFFFF, "bad size");
  uint8_t *buffer = (uint8_t *)vnMemory::New((int32_t)n);
  vnFlattenable *result = nullptr;
  try {
    obj->Flatten(buffer);
    const uint8_t *cursor = buffer;
    result = create(&cursor, stdSize);
  } catch (...) {
    vnMemory::Delete(buffer);
    throw;
  }
  vnMemory::Delete(buffer);
  return result;
}
