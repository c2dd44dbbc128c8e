/*
** Descriptors.  The block from Create is preceded by a hidden 16-byte
** prefix holding the allocated size: it sits outside the descriptor, so
** length, checksum and Equal see exactly the descriptor's own words, while
** AddRecord and Copy can check that they stay inside the block.
*/
#include "vndescriptor.h"

#include <cstring>

#include "vnmemory.h"

enum { kPrefix = 16 }; /* keeps the descriptor aligned for any type */
/* Second prefix word: marks a block made by Create, so that a descriptor
** from anywhere else is refused rather than trusted for its size. */
static const uint32_t kBlockMark = 0x44455343; /* "DESC" */

static uint32_t desc_get(const uint8_t *p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

static void desc_put(uint8_t *p, uint32_t v) { std::memcpy(p, &v, 4); }

static const uint8_t *desc_bytes(const vnDescriptor *d) { return (const uint8_t *)d; }
static uint8_t *desc_bytes(vnDescriptor *d) { return (uint8_t *)d; }

static uint64_t desc_record_size(uint32_t length) { return (((uint64_t)length + 3) & ~(uint64_t)3) + 8; }

uint32_t vnDescriptor::ComputeRecordSize(uint32_t length) { return (uint32_t)desc_record_size(length); }

uint32_t vnDescriptor::ComputeSize(int32_t count, const uint32_t lengths[]) {
  uint32_t size = kHeaderSize + 8 * (uint32_t)(count > 0 ? count : 0);
  for (int32_t i = 0; i < count; i++) size += (lengths[i] + 3) & ~3u;
  return size;
}

uint32_t vnDescriptor::GetCapacity(const vnDescriptor *desc) {
  return desc_get(desc_bytes(desc) - kPrefix);
}

vnDescriptor *vnDescriptor::Create(uint32_t size) {
  vnASSERT(size >= kHeaderSize && (size & 3) == 0 && size <= 0x7FFFFFFF - kPrefix, "bad size");
  uint8_t *block = (uint8_t *)vnMemory::New((int32_t)(size + kPrefix));
  std::memset(block, 0, kPrefix);
  desc_put(block, size);
  desc_put(block + 4, kBlockMark);
  vnDescriptor *desc = (vnDescriptor *)(block + kPrefix);
  desc->fChecksum = 0;
  Reset(desc);
  return desc;
}

vnDescriptor *vnDescriptor::CreateFor(int32_t count, const uint32_t lengths[]) {
  return Create(ComputeSize(count, lengths));
}

void vnDescriptor::Reset(vnDescriptor *desc) {
  desc->fLength = kHeaderSize;
  desc->fCount = 0;
}

/* Offset of the first record with the tag (0 when none); the descriptor
** has been validated, so every record lies inside its length. */
static uint32_t desc_find(const vnDescriptor *desc, uint32_t tag) {
  const uint8_t *base = desc_bytes(desc);
  uint32_t off = vnDescriptor::kHeaderSize;
  for (uint32_t i = 0; i < desc->fCount; i++) {
    if (desc_get(base + off) == tag) return off;
    off += (uint32_t)desc_record_size(desc_get(base + off + 4));
  }
  return 0;
}

void vnDescriptor::Validate(const vnDescriptor *desc) {
  vnASSERT(desc != nullptr, "vnDescriptor is nil");
  vnASSERT(desc_get(desc_bytes(desc) - kPrefix + 4) == kBlockMark, "not a vnDescriptor block");
  vnASSERT(desc->fCount < kMaxCount, "bad count");
  uint32_t length = desc->fLength;
  vnASSERT(length >= kHeaderSize && (length & 3) == 0 && length <= GetCapacity(desc), "bad length");
  const uint8_t *base = desc_bytes(desc);
  uint64_t off = kHeaderSize;
  for (uint32_t i = 0; i < desc->fCount; i++) {
    vnASSERT(off + kRecordHeaderSize <= length, "bad length");
    off += desc_record_size(desc_get(base + off + 4));
    vnASSERT(off <= length, "bad length");
  }
  vnASSERT(off == length, "bad length");
}

uint32_t vnDescriptor::GetLength(const vnDescriptor *desc) {
  Validate(desc);
  return desc->fLength;
}

void vnDescriptor::Delete(vnDescriptor *desc) {
  Validate(desc);
  uint8_t *block = desc_bytes(desc) - kPrefix;
  desc_put(block + 4, 0); /* a stale pointer no longer validates */
  vnMemory::Delete(block);
}

vnDescriptor *vnDescriptor::Copy(const vnDescriptor *src, vnDescriptor *dst) {
  Validate(src);
  if (dst == src) return dst;
  if (dst == nullptr)
    dst = Create(src->fLength);
  else {
    vnASSERT(desc_get(desc_bytes(dst) - kPrefix + 4) == kBlockMark, "not a vnDescriptor block");
    vnASSERT(GetCapacity(dst) >= src->fLength, "descriptor too small");
  }
  vnMemory::BlockMove(dst, src, (int32_t)src->fLength);
  return dst;
}

uint8_t *vnDescriptor::AddRecord(vnDescriptor *desc, uint32_t tag, uint32_t length) {
  Validate(desc);
  vnASSERT(desc->fCount + 1 < kMaxCount, "bad count");
  uint64_t size = desc_record_size(length);
  vnASSERT(desc->fLength + size <= GetCapacity(desc), "no room for record");
  uint8_t *rec = desc_bytes(desc) + desc->fLength;
  desc_put(rec, tag);
  desc_put(rec + 4, length);
  /* Defined padding: Equal compares whole words. */
  if (length & 3) desc_put(rec + size - 4, 0);
  desc->fCount += 1;
  desc->fLength += (uint32_t)size;
  return rec + kRecordHeaderSize;
}

uint8_t *vnDescriptor::FindWritable(vnDescriptor *desc, uint32_t tag, uint32_t *length, void *copy) {
  Validate(desc);
  uint32_t off = desc_find(desc, tag);
  if (off == 0) return nullptr;
  uint8_t *rec = desc_bytes(desc) + off;
  uint32_t n = desc_get(rec + 4);
  if (length != nullptr) *length = n;
  if (copy != nullptr && n != 0) std::memcpy(copy, rec + kRecordHeaderSize, n);
  return rec + kRecordHeaderSize;
}

const uint8_t *vnDescriptor::Find(const vnDescriptor *desc, uint32_t tag, uint32_t *length, void *copy) {
  return FindWritable(const_cast<vnDescriptor *>(desc), tag, length, copy);
}

void vnDescriptor::RemoveRecord(vnDescriptor *desc, uint32_t tag) {
  Validate(desc);
  uint32_t off = desc_find(desc, tag);
  if (off == 0) return;
  uint8_t *base = desc_bytes(desc);
  uint32_t size = (uint32_t)desc_record_size(desc_get(base + off + 4));
  int64_t remaining = (int64_t)desc->fLength - (off + size);
  vnASSERT(remaining >= 0, "bad remaining");
  if (remaining > 0) vnMemory::Move(base + off, base + off + size, (int32_t)remaining);
  desc->fLength -= size;
  desc->fCount -= 1;
}

void vnDescriptor::ComputeChecksum(vnDescriptor *desc) {
  Validate(desc);
  desc->fChecksum = 0;
  const uint8_t *base = desc_bytes(desc);
  uint32_t sum = 0;
  for (uint32_t off = 0; off < desc->fLength; off += 4) sum += desc_get(base + off);
  desc->fChecksum = sum;
}

bool vnDescriptor::Equal(const vnDescriptor *a, const vnDescriptor *b) {
  Validate(a);
  Validate(b);
  /* The length word comes first, so descriptors of different lengths
  ** differ before either is read past its end. */
  const uint8_t *pa = desc_bytes(a), *pb = desc_bytes(b);
  for (uint32_t off = 0; off < a->fLength; off += 4)
    if (desc_get(pa + off) != desc_get(pb + off)) return false;
  return true;
}

uint32_t vnDescriptor::Find32(const vnDescriptor *desc, uint32_t tag) {
  uint32_t length = 0;
  const uint8_t *data = Find(desc, tag, &length, nullptr);
  vnASSERT(data != nullptr && length == 4, "bad Find32");
  return desc_get(data);
}

vnFixed vnDescriptor::FindScalar(const vnDescriptor *desc, uint32_t tag) {
  uint32_t length = 0;
  const uint8_t *data = Find(desc, tag, &length, nullptr);
  vnASSERT(data != nullptr && length == 4, "bad FindScalar");
  return (vnFixed)desc_get(data);
}
