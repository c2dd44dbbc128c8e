/*
** Positioned record I/O.  Every helper seeks first, which also satisfies
** the C rule that a stream opened for update must be repositioned between
** a read and a write.
*/
#include "ztx/ztx.h"

#include "platform/byteorder.h"

#include <cstring>
#include <sys/types.h>

// Offsets are 32-bit, so no helper can address a position at or past 4 GiB.
static bool zio_seek(FILE *f, uint32_t offset) { return fseeko(f, (off_t)offset, SEEK_SET) == 0; }

// A zero count still seeks and succeeds without calling fread; a short read counts as failure.
bool readBytesAt(FILE *f, uint32_t offset, size_t count, void *buf) {
  if (!zio_seek(f, offset)) return false;
  return count == 0 || fread(buf, 1, count, f) == count;
}

bool writeBytesAt(FILE *f, uint32_t offset, size_t count, const void *buf) {
  if (!zio_seek(f, offset)) return false;
  return count == 0 || fwrite(buf, 1, count, f) == count;
}

bool readLongAt(FILE *f, uint32_t offset, uint8_t out[4]) { return readBytesAt(f, offset, 4, out); }

bool writeLongAt(FILE *f, uint32_t offset, const uint8_t in[4]) { return writeBytesAt(f, offset, 4, in); }

// The 8-byte record header: flags, quarter width, quarter height, reserved byte, big-endian 32-bit
// load address.
bool readBitmapHeaderAt(FILE *f, uint32_t offset, ZtxBitmapHeader *h) {
  uint8_t b[8];
  if (!readBytesAt(f, offset, 8, b)) return false;
  h->flags = b[0];
  h->width4 = b[1];
  h->height4 = b[2];
  h->reserved = b[3];
  h->loadAddress = bo_get_be32(b + 4);
  return true;
}

bool writeBitmapHeaderAt(FILE *f, uint32_t offset, const ZtxBitmapHeader &h) {
  uint8_t b[8] = {h.flags, h.width4, h.height4, h.reserved};
  bo_put_be32(b + 4, h.loadAddress);
  return writeBytesAt(f, offset, 8, b);
}

// Two big-endian 32-bit words: the layout of a level entry and of a CLUT record header.
bool readLongPairAt(FILE *f, uint32_t offset, uint32_t *a, uint32_t *b) {
  uint8_t buf[8];
  if (!readBytesAt(f, offset, 8, buf)) return false;
  *a = bo_get_be32(buf);
  *b = bo_get_be32(buf + 4);
  return true;
}

bool writeLongPairAt(FILE *f, uint32_t offset, uint32_t a, uint32_t b) {
  uint8_t buf[8];
  bo_put_be32(buf, a);
  bo_put_be32(buf + 4, b);
  return writeBytesAt(f, offset, 8, buf);
}

// Reads only the three counts (6 bytes) and leaves h->reserved untouched, whereas writeCountsAt
// writes all 8 bytes including the reserved word.
bool readCountsAt(FILE *f, uint32_t offset, ZtxHeader *h) {
  uint8_t b[6];
  if (!readBytesAt(f, offset, 6, b)) return false;
  h->materials = bo_get_be16(b);
  h->bitmaps = bo_get_be16(b + 2);
  h->cluts = bo_get_be16(b + 4);
  return true;
}

bool writeCountsAt(FILE *f, uint32_t offset, uint16_t materials, uint16_t bitmaps, uint16_t cluts,
                   uint16_t reserved) {
  uint8_t b[8];
  bo_put_be16(b, materials);
  bo_put_be16(b + 2, bitmaps);
  bo_put_be16(b + 4, cluts);
  bo_put_be16(b + 6, reserved);
  return writeBytesAt(f, offset, 8, b);
}

bool readMaterialAt(FILE *f, uint32_t offset, ZtxMaterial *m) {
  uint8_t b[4];
  if (!readLongAt(f, offset, b)) return false;
  m->flags = b[0];
  m->levels = b[1];
  m->width4 = b[2];
  m->height4 = b[3];
  return true;
}

bool writeMaterialAt(FILE *f, uint32_t offset, const ZtxMaterial &m) {
  const uint8_t b[4] = {m.flags, m.levels, m.width4, m.height4};
  return writeLongAt(f, offset, b);
}

/* A start past 4 GiB would wrap in the 32-bit positioned helpers and read
** (or later patch) the wrong record, so it ends the walk. */
static bool zio_walkable(uint64_t size, uint64_t pos) { return pos <= size && pos <= 0xFFFFFFFFull; }

// Reads the header at *pos and advances *pos by the whole record size; true only when that record
// ends at or before size. After a failed size check *pos is left advanced.
bool ztx_step_bitmap(FILE *f, uint64_t size, uint64_t *pos, ZtxBitmapHeader *h) {
  if (!zio_walkable(size, *pos) || !readBitmapHeaderAt(f, (uint32_t)*pos, h)) return false;
  *pos += ztx_bitmap_record_size(*h);
  return *pos <= size;
}

// The CLUT record size is 64-bit, so a count near 2^32 cannot wrap the position.
bool ztx_step_clut(FILE *f, uint64_t size, uint64_t *pos, ZtxClutHeader *c) {
  if (!zio_walkable(size, *pos) || !readLongPairAt(f, (uint32_t)*pos, &c->count, &c->loadAddress)) return false;
  *pos += ztx_clut_record_size(c->count);
  return *pos <= size;
}

// True only when 4 bytes can be read at offset 0 and they equal kZtxMagic.
bool ztx_check_magic(FILE *f) {
  uint8_t b[4];
  return readLongAt(f, 0, b) && memcmp(b, kZtxMagic, 4) == 0;
}
