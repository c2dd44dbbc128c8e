/*
** TGA input: uncompressed true colour (image type 2) of 16, 24 or 32 bits.
** The identification field and any colour map are stepped over; the pixel
** data must lie whole inside the file.  16-bit pixels are widened and the
** picture then counts as 24-bit.
*/
#include <cstdio>

#include "pixconv/pcimage.h"
#include "platform/byteorder.h"

bool pcReadTga(const std::vector<uint8_t> &file, bool vflip, PcImage *img) {
  const uint8_t *f = file.data();
  if (file.size() < 18 || f[2] != 2) {
    std::printf("This variation of Targa not supported!\n");
    return false;
  }
  int32_t mapLength = f[1] ? bo_get_le16(f + 5) : 0;
  int32_t mapBits = f[1] ? f[7] : 0;
  int32_t width = bo_get_le16(f + 12), height = bo_get_le16(f + 14);
  int32_t depth = f[16];
  bool topFirst = (f[17] & 0x20) != 0;
  if ((depth != 16 && depth != 24 && depth != 32) || width == 0 || height == 0) {
    std::printf("This variation of Targa not supported!\n");
    return false;
  }
  size_t at = 18 + (size_t)f[0] + (size_t)mapLength * ((mapBits + 7) / 8);
  size_t bpp = (size_t)depth / 8, rowBytes = bpp * width;
  if (at > file.size() || rowBytes * height > file.size() - at) {
    std::printf("Error: TGA pixel data runs past the end of the file!\n");
    return false;
  }
  if (!pcCheckPixels((uint64_t)width, (uint64_t)height)) return false;
  img->width = width;
  img->height = height;
  img->depth = depth == 16 ? 24 : depth;
  img->paletteCount = 0;
  img->index.clear();
  img->rgba.assign(4 * (size_t)width * height, 0);
  for (int32_t k = 0; k < height; k++) {
    const uint8_t *row = f + at + rowBytes * k;
    int32_t y = topFirst ? k : height - 1 - k;
    if (vflip) y = height - 1 - y;
    uint8_t *q = &img->rgba[4 * (size_t)y * width];
    for (int32_t x = 0; x < width; x++, q += 4) {
      const uint8_t *p = row + bpp * x;
      if (depth == 16) {
        uint16_t w = bo_get_le16(p);
        q[0] = (uint8_t)(((w >> 10) & 31) << 3);
        q[1] = (uint8_t)(((w >> 5) & 31) << 3);
        q[2] = (uint8_t)((w & 31) << 3);
        q[3] = (w & 0x8000) ? 255 : 0;
      } else {
        q[0] = p[2];
        q[1] = p[1];
        q[2] = p[0];
        q[3] = depth == 32 ? p[3] : 0;
      }
    }
  }
  return true;
}
