/*
** vnDescriptor: one heap block of tagged records describing everything a
** glyph image depends on.  Words are in machine byte order:
**   0 length (bytes, header included; >= 12, a multiple of 4)
**   4 checksum (only ComputeChecksum updates it)
**   8 count (records; below 64)
**  12 records: tag, data length, data padded with zeros to 4 bytes
** A record occupies 8 + ((length + 3) & ~3) bytes.  Build order: Create
** with ComputeSize of all records, AddRecord and fill each, then
** ComputeChecksum, so that equal settings give equal blocks (Equal compares
** word for word).
**
** Every descriptor comes from Create (or Copy with a nil dst): the block's
** allocated size is kept just before it, outside the compared bytes, so
** that AddRecord and Copy never write past the block and Validate never
** follows a record length past the descriptor's length or the block.
** Operations refuse ("not a vnDescriptor block") a descriptor that did not
** come from Create.
*/
#ifndef VNDESCRIPTOR_H
#define VNDESCRIPTOR_H

#include <cstdint>

#include "vnfixed.h"
#include "vntypes.h"

/* Four characters read as a big-endian number: vnDescTag('T','R','e','c'). */
constexpr uint32_t vnDescTag(char a, char b, char c, char d) {
  return ((uint32_t)(uint8_t)a << 24) | ((uint32_t)(uint8_t)b << 16) | ((uint32_t)(uint8_t)c << 8) |
         (uint32_t)(uint8_t)d;
}

struct vnDescriptor {
  uint32_t fLength;
  uint32_t fChecksum;
  uint32_t fCount;

  enum { kHeaderSize = 12, kRecordHeaderSize = 8, kMaxCount = 64 };

  static uint32_t ComputeSize(int32_t count, const uint32_t lengths[]);
  static uint32_t ComputeRecordSize(uint32_t length);
  /* size below 12 or not a multiple of 4 fails "bad size". */
  static vnDescriptor *Create(uint32_t size);
  static vnDescriptor *CreateFor(int32_t count, const uint32_t lengths[]);
  static void Reset(vnDescriptor *desc);
  /* "vnDescriptor is nil", "bad count", "bad length". */
  static void Validate(const vnDescriptor *desc);
  static uint32_t GetLength(const vnDescriptor *desc);
  /* The bytes allocated for the descriptor. */
  static uint32_t GetCapacity(const vnDescriptor *desc);
  static void Delete(vnDescriptor *desc);
  /* Into dst (which must have room: "descriptor too small"), or into a new
  ** block when dst is nil; dst == src returns src. */
  static vnDescriptor *Copy(const vnDescriptor *src, vnDescriptor *dst);
  /* A new record at the end; returns its data for the caller to fill.  A
  ** record that does not fit the block fails "no room for record". */
  static uint8_t *AddRecord(vnDescriptor *desc, uint32_t tag, uint32_t length);
  /* The first record with the tag (nil when none, outputs untouched). */
  static const uint8_t *Find(const vnDescriptor *desc, uint32_t tag, uint32_t *length, void *copy);
  static uint8_t *FindWritable(vnDescriptor *desc, uint32_t tag, uint32_t *length, void *copy);
  static void RemoveRecord(vnDescriptor *desc, uint32_t tag);
  static void ComputeChecksum(vnDescriptor *desc);
  static bool Equal(const vnDescriptor *a, const vnDescriptor *b);
  static uint32_t Find32(const vnDescriptor *desc, uint32_t tag);
  static vnFixed FindScalar(const vnDescriptor *desc, uint32_t tag);
};

#endif
