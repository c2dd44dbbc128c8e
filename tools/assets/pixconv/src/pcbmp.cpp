/*
** BMP input of pixconv: uncompressed 4, 8, 24 and 32-bit pictures with a
** 40-byte (or larger) information header.  Rows are bottom-up unless the
** height is negative; either way the picture is held upright unless vflip
** asks for it upside down.  Every field is checked against the file's
** length before it is used.
*/
#include <cstdio>

#include "pixconv/pcimage.h"
#include "platform/byteorder.h"

namespace {

bool bmpBad() {
  std::printf("Error: file is not a recognized BMP format!\n");
  return false;
}

}  // namespace

PcEntry pcPixel(const PcImage &img, size_t i) {
  if (img.indexed()) return img.palette[img.index[i]];
  PcEntry e;
  e.red = img.rgba[4 * i];
  e.green = img.rgba[4 * i + 1];
  e.blue = img.rgba[4 * i + 2];
  e.alpha = img.rgba[4 * i + 3];
  return e;
}

bool pcReadBmp(const std::vector<uint8_t> &file, bool vflip, PcImage *img) {
  const uint8_t *f = file.data();
  size_t size = file.size();
  if (size < 54 || f[0] != 'B' || f[1] != 'M') return bmpBad();
  uint32_t dataOffset = bo_get_le32(f + 10);
  uint32_t infoSize = bo_get_le32(f + 14);
  int32_t width = bo_get_le32s(f + 18);
  int32_t height = bo_get_le32s(f + 22);
  int32_t depth = bo_get_le16(f + 28);
  uint32_t compression = bo_get_le32(f + 30);
  uint32_t coloursUsed = bo_get_le32(f + 46);
  if (infoSize < 40 || infoSize > size - 14) return bmpBad();
  if (compression != 0) {
    std::printf("Compresed BMP files are not supported.  Please convert to uncompressed first!\n");
    return false;
  }
  if (depth != 4 && depth != 8 && depth != 24 && depth != 32) return bmpBad();
  bool topDown = height < 0;
  if (height == INT32_MIN) return bmpBad();
  if (topDown) height = -height;
  if (width <= 0 || height == 0 || width > PC_MAX_SIDE || height > PC_MAX_SIDE ||
      (int64_t)width * height > PC_MAX_PIXELS)
    return bmpBad();

  img->width = width;
  img->height = height;
  img->depth = depth;
  for (auto &e : img->palette) e = PcEntry();
  if (depth <= 8) {
    uint32_t room = 1u << depth;
    if (coloursUsed > room) return bmpBad();
    uint32_t count = coloursUsed ? coloursUsed : room;
    size_t at = 14 + (size_t)infoSize;
    if (count * 4 > size - at) return bmpBad();
    for (uint32_t k = 0; k < count; k++) {
      const uint8_t *p = f + at + 4 * k;
      img->palette[k] = {p[0], p[1], p[2], p[3]};
    }
    img->paletteCount = (int32_t)count;
  }

  size_t rowBytes = (((size_t)width * depth + 31) / 32) * 4;
  if (dataOffset > size || rowBytes * height > size - dataOffset) {
    std::printf("Error: BMP pixel data runs past the end of the file!\n");
    return false;
  }
  size_t n = (size_t)width * height;
  if (img->indexed()) {
    img->index.assign(n, 0);
    img->rgba.clear();
  } else {
    img->rgba.assign(4 * n, 0);
    img->index.clear();
  }
  /* File row k holds picture row k (top-down) or height-1-k (bottom-up);
  ** vflip turns the held picture over. */
  for (int32_t k = 0; k < height; k++) {
    const uint8_t *row = f + dataOffset + rowBytes * k;
    int32_t y = topDown ? k : height - 1 - k;
    if (vflip) y = height - 1 - y;
    size_t base = (size_t)y * width;
    for (int32_t x = 0; x < width; x++) {
      switch (depth) {
        case 4:
          img->index[base + x] = (uint8_t)((x & 1) ? row[x / 2] & 0x0F : row[x / 2] >> 4);
          break;
        case 8:
          img->index[base + x] = row[x];
          break;
        default: {
          const uint8_t *p = row + (size_t)x * (depth / 8);
          uint8_t *q = &img->rgba[4 * (base + x)];
          q[0] = p[2];
          q[1] = p[1];
          q[2] = p[0];
          q[3] = depth == 32 ? p[3] : 0;
        }
      }
    }
  }
  return true;
}
