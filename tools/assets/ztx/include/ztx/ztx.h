/*
** ZTX texture container.
**
** A file is a 12-byte header {magic "ZTX" 0x10, u16 materials, bitmaps,
** cluts, reserved}, then per material a 4-byte entry {flags, levels,
** width4, height4} followed by `levels` level entries {u32 bitmapOffset,
** u32 clutOffset}, zero padding to a multiple of 8, then every bitmap
** record (material by material, level 0 first), then every CLUT record in
** the same order.  All numbers are big-endian; offsets count from the start
** of the file.
**
** Bitmap record: {flags, width4, height4, 0, u32 loadAddress} and the
** pixels (4-bit: two per byte, left pixel in the high nibble; 8-bit: one
** index per byte; 16-bit: one big-endian word per pixel).  CLUT record:
** {u32 count, u32 loadAddress} and count big-endian colour words.
**
** Sizes are stored divided by 4 in single bytes, so a storable side is a
** multiple of 4 from 4 to 1020 pixels; every writer here refuses others.
*/
#ifndef ZTX_ZTX_H
#define ZTX_ZTX_H

#include <cstdint>
#include <cstdio>

constexpr uint8_t kZtxMagic[4] = {'Z', 'T', 'X', 0x10};
constexpr uint32_t ZTX_HEADER_SIZE = 12;
constexpr uint32_t ZTX_MATERIAL_SIZE = 4;   /* entry without its levels */
constexpr uint32_t ZTX_LEVEL_SIZE = 8;
constexpr uint32_t ZTX_RECORD_HEADER_SIZE = 8; /* bitmap and CLUT alike */
constexpr int ZTX_MAX_LEVELS = 20;
constexpr int ZTX_MIN_SIDE = 4;
constexpr int ZTX_MAX_SIDE = 1020;

/* Pixel types (flags bits 0-2). */
constexpr int ZTX_PIX_4BIT = 1;
constexpr int ZTX_PIX_16BIT = 2;
constexpr int ZTX_PIX_8BIT = 3;
/* Colour spaces (flags bits 3-4). */
constexpr int ZTX_SPACE_GRB = 0;
constexpr int ZTX_SPACE_YCRCB = 1;
constexpr int ZTX_SPACE_GREY = 2;
/* Flags bit 5: CLUT index 0, or the 16-bit word 0, is transparent. */
constexpr uint8_t ZTX_FLAG_TRANSPARENT = 0x20;
/* Load-address bit 29: linear DMA; clear means bilinear DMA. */
constexpr uint32_t ZTX_LINEAR_DMA = 0x20000000;

/* In-memory mirrors; numbers in host order, converted at the helpers. */
struct ZtxHeader {
  uint8_t magic[4];
  uint16_t materials, bitmaps, cluts, reserved;
};
struct ZtxMaterial {
  uint8_t flags, levels, width4, height4;
};
struct ZtxLevel {
  uint32_t bitmapOffset, clutOffset;
};
struct ZtxBitmapHeader {
  uint8_t flags, width4, height4, reserved;
  uint32_t loadAddress;
};
struct ZtxClutHeader {
  uint32_t count, loadAddress;
};

inline int ztx_pixel_type(uint8_t flags) { return flags & 7; }
inline int ztx_colour_space(uint8_t flags) { return (flags >> 3) & 3; }
inline bool ztx_is_transparent(uint8_t flags) { return (flags & ZTX_FLAG_TRANSPARENT) != 0; }
inline uint8_t ztx_make_flags(int pixelType, int colourSpace, bool transparent) {
  return (uint8_t)((pixelType & 7) | (colourSpace & 3) << 3 | (transparent ? ZTX_FLAG_TRANSPARENT : 0));
}
/* Pixel type 1 to 3, colour space 0 to 2, bits 6-7 clear. */
bool ztx_flags_valid(uint8_t flags);
/* Indexed pixel types carry a CLUT per level. */
inline bool ztx_is_indexed(uint8_t flags) {
  return ztx_pixel_type(flags) == ZTX_PIX_4BIT || ztx_pixel_type(flags) == ZTX_PIX_8BIT;
}
/* Largest CLUT of an indexed type: 16 or 256 (0 for others). */
uint32_t ztx_clut_capacity(uint8_t flags);

/* Pixel bytes of a bitmap record from its own header: width4 x height4 x 16
** pixels, half as many bytes for type 1, twice as many for type 2, as many
** for any other type (the readers' rule, so an invalid type still walks). */
uint32_t ztx_pixel_bytes(uint8_t flags, uint8_t width4, uint8_t height4);
/* 8 + pixel bytes. */
uint32_t ztx_bitmap_record_size(const ZtxBitmapHeader &h);
/* 8 + 2 x count, in 64 bits since count is a file field. */
uint64_t ztx_clut_record_size(uint32_t count);

/* Rounds up to the next multiple of 8 (the table's end; record starts). */
inline uint32_t ztx_pad8(uint32_t n) { return (n + 7u) & ~7u; }

/* Size limits.  A side is storable when it is a multiple of 4 from 4 to
** 1020 pixels. */
enum ZtxSideCheck {
  ZTX_SIDE_OK = 0,
  ZTX_SIDE_TOO_SMALL,      /* below 4 */
  ZTX_SIDE_TOO_LARGE,      /* 1024 or more: width4 would not fit a byte */
  ZTX_SIDE_NOT_MULTIPLE_4, /* the stored size would lose pixels */
};
ZtxSideCheck ztx_check_side(int32_t side);
/* A short English reason for a failed check, e.g. "is below 4 pixels". */
const char *ztx_side_check_text(ZtxSideCheck c);
/* How many levels of a halving chain from w x h are storable: counts
** levels 0, 1, ... while both sides (each halved per level, rounding toward
** zero) pass ztx_check_side, at most `wanted` and at most 20.  0 when
** level 0 itself cannot be stored.  256x4 gives 1; 2048x2 and 1024x4 give
** 0. */
int ztx_storable_levels(int32_t width, int32_t height, int wanted);

/* Positioned I/O: each seeks to the absolute offset, then transfers.  Each
** returns true only when the whole transfer happened; after a false the
** destination holds unspecified bytes and must not be used. */
bool readBytesAt(FILE *f, uint32_t offset, size_t count, void *buf);
bool writeBytesAt(FILE *f, uint32_t offset, size_t count, const void *buf);
bool readLongAt(FILE *f, uint32_t offset, uint8_t out[4]);
bool writeLongAt(FILE *f, uint32_t offset, const uint8_t in[4]);
bool readBitmapHeaderAt(FILE *f, uint32_t offset, ZtxBitmapHeader *h);
bool writeBitmapHeaderAt(FILE *f, uint32_t offset, const ZtxBitmapHeader &h);
bool readLongPairAt(FILE *f, uint32_t offset, uint32_t *a, uint32_t *b);
bool writeLongPairAt(FILE *f, uint32_t offset, uint32_t a, uint32_t b);
/* Reads materials, bitmaps and cluts; the reserved word is not read. */
bool readCountsAt(FILE *f, uint32_t offset, ZtxHeader *h);
bool writeCountsAt(FILE *f, uint32_t offset, uint16_t materials, uint16_t bitmaps,
                   uint16_t cluts, uint16_t reserved);
/* Record walks: read the header of the record at *pos and move *pos past
** the record.  False when *pos is not a 32-bit offset, or the header or
** the whole record does not lie inside the first `size` bytes. */
bool ztx_step_bitmap(FILE *f, uint64_t size, uint64_t *pos, ZtxBitmapHeader *h);
bool ztx_step_clut(FILE *f, uint64_t size, uint64_t *pos, ZtxClutHeader *c);
/* A material entry through readLongAt / writeLongAt. */
bool readMaterialAt(FILE *f, uint32_t offset, ZtxMaterial *m);
bool writeMaterialAt(FILE *f, uint32_t offset, const ZtxMaterial &m);

/* Placement in target memory.  ztx_place_bitmap gives a bitmap record its
** load address from the running address *t and advances *t past its
** pixels: a small record (t has bit 31 set, rows shorter than 32 bytes, or
** fewer than 256 pixel bytes) goes to t rounded up to 8 with the linear-DMA
** bit 29 set, any other to t rounded up to 512 (bilinear DMA).
** ztx_place_clut gives a CLUT the address *u and advances *u by 2 x count.
** Addresses wrap modulo 2^32. */
uint32_t ztx_place_bitmap(uint32_t *t, const ZtxBitmapHeader &h);
uint32_t ztx_place_clut(uint32_t *u, uint32_t count);

/* The magic at offset 0: false on a short file or other bytes. */
bool ztx_check_magic(FILE *f);

#endif
