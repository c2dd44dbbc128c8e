/* Flags, record sizes and the size limits of the container. */
#include "ztx/ztx.h"

// Valid only when the pixel type lies from ZTX_PIX_4BIT to ZTX_PIX_8BIT, the colour space is at
// most ZTX_SPACE_GREY, and the top two bits are clear.
bool ztx_flags_valid(uint8_t flags) {
  int type = ztx_pixel_type(flags);
  return type >= ZTX_PIX_4BIT && type <= ZTX_PIX_8BIT && ztx_colour_space(flags) <= ZTX_SPACE_GREY &&
         (flags & 0xC0) == 0;
}

// 0 means the type takes no colour table; ztx_check_material then refuses any colours.
uint32_t ztx_clut_capacity(uint8_t flags) {
  switch (ztx_pixel_type(flags)) {
    case ZTX_PIX_4BIT: return 16;
    case ZTX_PIX_8BIT: return 256;
    default: return 0;
  }
}

// For example, a 32x32 4-bit level: 8 * 8 * 16 = 1024 pixels, halved to 512 bytes; a 16-bit type
// doubles instead.
uint32_t ztx_pixel_bytes(uint8_t flags, uint8_t width4, uint8_t height4) {
  /* At most 255 x 255 x 16 x 2 bytes: fits 32 bits easily. */
  uint32_t pixels = (uint32_t)width4 * height4 * 16u;
  switch (ztx_pixel_type(flags)) {
    case ZTX_PIX_4BIT: return pixels / 2;
    case ZTX_PIX_16BIT: return pixels * 2;
    default: return pixels;
  }
}

uint32_t ztx_bitmap_record_size(const ZtxBitmapHeader &h) {
  return ZTX_RECORD_HEADER_SIZE + ztx_pixel_bytes(h.flags, h.width4, h.height4);
}

uint64_t ztx_clut_record_size(uint32_t count) { return ZTX_RECORD_HEADER_SIZE + 2ull * count; }

ZtxSideCheck ztx_check_side(int32_t side) {
  if (side < ZTX_MIN_SIDE) return ZTX_SIDE_TOO_SMALL;
  if (side > ZTX_MAX_SIDE) return ZTX_SIDE_TOO_LARGE;
  if (side % 4 != 0) return ZTX_SIDE_NOT_MULTIPLE_4;
  return ZTX_SIDE_OK;
}

const char *ztx_side_check_text(ZtxSideCheck c) {
  switch (c) {
    case ZTX_SIDE_OK: return "can be stored";
    case ZTX_SIDE_TOO_SMALL: return "is below 4 pixels";
    case ZTX_SIDE_TOO_LARGE: return "is above 1020 pixels";
    case ZTX_SIDE_NOT_MULTIPLE_4: return "is not a multiple of 4";
  }
  return "is invalid";
}

// Halves both sides from the top level while both still pass the side check, capped at wanted and
// ZTX_MAX_LEVELS: 16x8 with wanted 5 keeps 16x8 and 8x4, then 4x2 fails, giving 2.
int ztx_storable_levels(int32_t width, int32_t height, int wanted) {
  int limit = wanted < ZTX_MAX_LEVELS ? wanted : ZTX_MAX_LEVELS;
  int n = 0;
  while (n < limit && ztx_check_side(width) == ZTX_SIDE_OK && ztx_check_side(height) == ZTX_SIDE_OK) {
    n++;
    width /= 2;
    height /= 2;
  }
  return n;
}

/* Narrowest width4 whose rows reach 32 bytes: DMA rows shorter than that
** are fetched linearly. */
static uint32_t zl_row_minimum(uint8_t flags) {
  switch (ztx_pixel_type(flags)) {
    case ZTX_PIX_4BIT: return 16;
    case ZTX_PIX_16BIT: return 4;
    default: return 8;
  }
}

// A bitmap whose cursor has its top bit set, whose rows are narrower than zl_row_minimum, or whose
// size is under 256 bytes is 8-aligned and tagged ZTX_LINEAR_DMA; any other is 512-aligned. For
// example, *t = 100 and a 512-byte bitmap wide enough gives address 512 and leaves *t at 1024.
uint32_t ztx_place_bitmap(uint32_t *t, const ZtxBitmapHeader &h) {
  uint32_t bytes = ztx_pixel_bytes(h.flags, h.width4, h.height4);
  bool small = (*t & 0x80000000u) != 0 || h.width4 < zl_row_minimum(h.flags) || bytes < 256;
  uint32_t at, address;
  if (small) {
    at = (*t + 7u) & ~7u;
    address = at | ZTX_LINEAR_DMA;
  } else {
    at = (*t + 511u) & ~511u;
    address = at;
  }
  *t = at + bytes;
  return address;
}

// CLUTs are packed back to back, 2 bytes per colour, with no alignment.
uint32_t ztx_place_clut(uint32_t *u, uint32_t count) {
  uint32_t address = *u;
  *u += 2u * count;
  return address;
}
