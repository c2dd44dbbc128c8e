/*
** Reading BMP files for bmp2ztx.  Every header field is checked before it
** is trusted: the palette may not claim more than 2^depth colours, the
** pixel data must lie inside the file, and a run-length stream may not
** write past its row or the bitmap.  Palette entries the file does not
** give stay zero, so any stored index resolves to a defined colour.
*/
#include "bmp2ztx/bmpread.h"
#include "bmp2ztx/bmp2ztx.h"

#include "assetcommon/beio.h"
#include "platform/byteorder.h"

namespace {

/* Decodes an RLE8 or RLE4 stream into pic->index, file row order.  An
** end-of-bitmap escape, or the end of the data, ends the picture. */
BmpStatus bmpRle(const uint8_t *p, size_t size, bool four, BmpPicture *pic) {
  int64_t x = 0, y = 0;
  const int64_t w = pic->width, h = pic->height;
  size_t at = 0;
  auto put = [&](uint8_t v) -> bool {
    if (x >= w || y >= h) return false;
    pic->index[(size_t)(y * w + x)] = v;
    x++;
    return true;
  };
  while (size - at >= 2) {
    uint8_t count = p[at], value = p[at + 1];
    at += 2;
    if (count > 0) {
      for (int i = 0; i < count; i++)
        if (!put(four ? (uint8_t)((i & 1) ? value & 15 : value >> 4) : value)) return BMP_INVALID;
      continue;
    }
    switch (value) {
      case 0:  /* end of line */
        x = 0;
        y++;
        break;
      case 1:  /* end of bitmap */
        return BMP_OK;
      case 2: {  /* move right and down */
        if (size - at < 2) return BMP_INVALID;
        x += p[at];
        y += p[at + 1];
        at += 2;
        if (x > w || y > h || (y == h && x > 0)) return BMP_INVALID;
        break;
      }
      default: {  /* absolute run, padded to 16 bits */
        size_t bytes = four ? (value + 1u) / 2 : value;
        if (size - at < bytes) return BMP_INVALID;
        for (int i = 0; i < value; i++) {
          uint8_t v = four ? (uint8_t)((i & 1) ? p[at + i / 2] & 15 : p[at + i / 2] >> 4) : p[at + i];
          if (!put(v)) return BMP_INVALID;
        }
        at += bytes + (bytes & 1);
        if (at > size) at = size;
      }
    }
  }
  return BMP_OK;
}

/* Plain rows; file row k goes to held row k (bottom-up file) or
** height - 1 - k (top-down file). */
void bmpPlain(const uint8_t *data, bool topDown, BmpPicture *pic) {
  size_t w = (size_t)pic->width;
  size_t rowBytes = ((w * pic->depth + 31) / 32) * 4;
  for (int32_t k = 0; k < pic->height; k++) {
    const uint8_t *row = data + rowBytes * k;
    size_t y = (size_t)(topDown ? pic->height - 1 - k : k);
    for (size_t x = 0; x < w; x++) {
      if (pic->depth == 4)
        pic->index[y * w + x] = (uint8_t)((x & 1) ? row[x / 2] & 15 : row[x / 2] >> 4);
      else if (pic->depth == 8)
        pic->index[y * w + x] = row[x];
      else
        for (int c = 0; c < 3; c++) pic->bgr[3 * (y * w + x) + c] = row[3 * x + c];
    }
  }
}

}  // namespace

BmpStatus bmpParse(const std::vector<uint8_t> &file, BmpPicture *pic) {
  const uint8_t *f = file.data();
  size_t size = file.size();
  if (size < 54 || f[0] != 'B' || f[1] != 'M') return BMP_INVALID;
  uint32_t dataOffset = bo_get_le32(f + 10);
  uint32_t infoSize = bo_get_le32(f + 14);
  int32_t width = bo_get_le32s(f + 18), height = bo_get_le32s(f + 22);
  int32_t depth = bo_get_le16(f + 28);
  uint32_t compression = bo_get_le32(f + 30);
  uint32_t imageSize = bo_get_le32(f + 34);
  uint32_t coloursUsed = bo_get_le32(f + 46);
  pic->depth = depth;
  if (depth != 4 && depth != 8 && depth != 24) return BMP_DEPTH;
  if (infoSize < 40 || infoSize > size - 14) return BMP_INVALID;
  bool rle = compression != 0;
  if (rle && !((compression == 1 && depth == 8) || (compression == 2 && depth == 4))) return BMP_INVALID;
  bool topDown = height < 0;
  if (topDown && (rle || height == INT32_MIN)) return BMP_INVALID;
  if (topDown) height = -height;
  if (width <= 0 || height == 0 || width > BMP_MAX_SIDE || height > BMP_MAX_SIDE ||
      (int64_t)width * height > BMP_MAX_PIXELS)
    return BMP_INVALID;
  pic->width = width;
  pic->height = height;

  size_t paletteEnd = 14 + (size_t)infoSize;
  std::fill(&pic->palette[0][0], &pic->palette[0][0] + sizeof pic->palette, 0);
  if (depth <= 8) {
    uint32_t room = 1u << depth;
    if (coloursUsed > room) return BMP_INVALID;
    uint32_t count = coloursUsed ? coloursUsed : room;
    if ((size_t)count * 4 > size - paletteEnd) return BMP_INVALID;
    for (uint32_t k = 0; k < count; k++)
      for (int c = 0; c < 4; c++) pic->palette[k][c] = f[paletteEnd + 4 * k + c];
    paletteEnd += 4 * (size_t)count;
  }
  if (dataOffset < paletteEnd || dataOffset > size) return BMP_INVALID;

  size_t n = (size_t)width * height;
  pic->index.clear();
  pic->bgr.clear();
  b2zAllocCheck(B2Z_BUFFER_PIXELS);
  if (depth == 24)
    pic->bgr.assign(3 * n, 0);
  else
    pic->index.assign(n, 0);
  if (rle) {
    if (imageSize == 0 || imageSize > size - dataOffset) return BMP_INVALID;
    return bmpRle(f + dataOffset, imageSize, depth == 4, pic);
  }
  size_t rowBytes = (((size_t)width * depth + 31) / 32) * 4;
  if (rowBytes * height > size - dataOffset) return BMP_INVALID;
  bmpPlain(f + dataOffset, topDown, pic);
  return BMP_OK;
}

BmpStatus bmpRead(const std::string &path, BmpPicture *pic) {
  std::vector<uint8_t> file;
  if (!asset_read_file(path, &file)) return BMP_NOT_FOUND;
  return bmpParse(file, pic);
}
