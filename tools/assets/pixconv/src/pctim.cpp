/*
** PlayStation TIM input: a 4, 8, 16 or 24-bit picture with an optional
** CLUT block.  Block lengths are checked against the file and against the
** sizes they claim.  Only the first 256 colours of a CLUT block are kept:
** a block of several palettes uses its first one.
*/
#include <cstdio>

#include "pixconv/pcimage.h"
#include "platform/byteorder.h"

namespace {

bool timBad() {
  std::printf("Error: file is not a recognized TIM format!\n");
  return false;
}

/* A 15-bit colour with its STP bit.  Alpha is set for a non-black colour
** with STP, and for black without it (the target's "black is clear"
** convention turned round into an opacity byte). */
PcEntry timColour(uint16_t w) {
  PcEntry e;
  e.red = (uint8_t)((w & 31) << 3);
  e.green = (uint8_t)(((w >> 5) & 31) << 3);
  e.blue = (uint8_t)(((w >> 10) & 31) << 3);
  bool stp = (w & 0x8000) != 0, black = (w & 0x7FFF) == 0;
  e.alpha = (stp && !black) || (!stp && black) ? 255 : 0;
  return e;
}

/* The 12-byte head of a block at *at: its length, checked to lie inside
** the file, and its four 16-bit fields. */
bool timBlock(const std::vector<uint8_t> &file, size_t *at, uint32_t *length, uint16_t v[4]) {
  if (file.size() - *at < 12) return false;
  const uint8_t *p = file.data() + *at;
  *length = bo_get_le32(p);
  if (*length < 12 || *length > file.size() - *at) return false;
  for (int i = 0; i < 4; i++) v[i] = bo_get_le16(p + 4 + 2 * i);
  return true;
}

}  // namespace

bool pcReadTim(const std::vector<uint8_t> &file, PcImage *img) {
  if (file.size() < 8 || bo_get_le32(file.data()) != 0x10) return timBad();
  uint32_t flags = bo_get_le32(file.data() + 4);
  int32_t mode = (int32_t)(flags & 7);
  if (mode == 4) {
    std::printf("Error: TIM file contains multiple bitmaps... this is not supported\n");
    std::printf("because we cannot determine what the source pixel format is supposed\n");
    std::printf("to be (i.e. 4-bit, 8-bit, 16-bit, 24-bit)\n");
    return false;
  }
  if (mode > 3) return timBad();
  static const int32_t depths[4] = {4, 8, 16, 24};
  int32_t depth = depths[mode];
  size_t at = 8;
  for (auto &e : img->palette) e = PcEntry();
  uint32_t length;
  uint16_t v[4];
  if (flags & 8) {
    if (!timBlock(file, &at, &length, v)) return timBad();
    uint32_t colours = (length - 12) / 2;
    uint32_t keep = colours < 256 ? colours : 256;
    for (uint32_t k = 0; k < keep; k++)
      img->palette[k] = timColour(bo_get_le16(file.data() + at + 12 + 2 * k));
    at += length;
  }
  img->paletteCount = depth == 4 ? 16 : 256;
  if (!timBlock(file, &at, &length, v)) return timBad();
  int32_t units = v[2], height = v[3];
  size_t rowBytes = (size_t)units * 2;
  int32_t width = (int32_t)(units * 16 / depth);
  if (width == 0 || height == 0 || rowBytes * height > length - 12) return timBad();
  if (!pcCheckPixels((uint64_t)width, (uint64_t)height)) return false;
  const uint8_t *pix = file.data() + at + 12;
  img->width = width;
  img->height = height;
  img->depth = depth;
  size_t n = (size_t)width * height;
  img->index.clear();
  img->rgba.clear();
  if (depth <= 8)
    img->index.assign(n, 0);
  else
    img->rgba.assign(4 * n, 0);
  for (int32_t y = 0; y < height; y++) {
    const uint8_t *row = pix + rowBytes * y;
    size_t base = (size_t)y * width;
    for (int32_t x = 0; x < width; x++) {
      if (depth == 4) {
        uint16_t w = bo_get_le16(row + 2 * (x / 4));
        img->index[base + x] = (uint8_t)((w >> (4 * (x % 4))) & 15);
      } else if (depth == 8) {
        img->index[base + x] = row[x];
      } else {
        PcEntry e;
        if (depth == 16) {
          e = timColour(bo_get_le16(row + 2 * x));
        } else {
          const uint8_t *p = row + 3 * x;
          e.red = p[0];
          e.green = p[1];
          e.blue = p[2];
        }
        uint8_t *q = &img->rgba[4 * (base + x)];
        q[0] = e.red;
        q[1] = e.green;
        q[2] = e.blue;
        q[3] = e.alpha;
      }
    }
  }
  return true;
}
