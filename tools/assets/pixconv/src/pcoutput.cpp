/*
** Raw pixel formats, BMP output and ZTX output of pixconv.
*/
#include "pixconv/pcoutput.h"

#include <cstdio>

#include "assetcommon/beio.h"
#include "pixconv/pccolour.h"
#include "platform/byteorder.h"
#include "ztx/ztxfile.h"

void pcPutPixel(std::vector<uint8_t> *out, int32_t format, const PcEntry &px) {
  PcYcc c = {0, 0, 0};
  // Only the four YCrCb formats (ids 0 to 3) need the colour conversion; for the rest c stays zero
  // and is not read.
  if (format <= PC_E655Z) c = pcYcc(px.red, px.green, px.blue);
  // A format id outside 0 to 9, such as a BMP or ZTX id, matches no case and appends nothing.
  switch (format) {
    case PC_E888ALPHA:
    case PC_E888ALPHAZ:
      asset_put_u8(out, (uint8_t)c.y);
      asset_put_u8(out, (uint8_t)c.cr);
      asset_put_u8(out, (uint8_t)c.cb);
      asset_put_u8(out, px.alpha);
      // The Z variant follows each 4-byte pixel with a zero 32-bit word, eight bytes per pixel in
      // all.
      if (format == PC_E888ALPHAZ) asset_put_be32(out, 0);
      break;
    case PC_E655:
    case PC_E655Z:
      // pcE655 packs 6 bits of Y and 5 each of Cr and Cb into one big-endian word; the Z variant
      // adds a zero 16-bit word.
      asset_put_be16(out, pcE655(c));
      if (format == PC_E655Z) asset_put_be16(out, 0);
      break;
    case PC_RGBALPHA1555:
      asset_put_be16(out, pcRgbAlpha1555(px.red, px.green, px.blue, px.alpha));
      break;
    case PC_EGRB655:
      asset_put_be16(out, pcEgrb655(px.red, px.green, px.blue));
      break;
    case PC_GRB:
    case PC_GRBA:
      asset_put_u8(out, px.green);
      asset_put_u8(out, px.red);
      asset_put_u8(out, px.blue);
      if (format == PC_GRBA) asset_put_u8(out, px.alpha);
      break;
    case PC_RGB:
    case PC_RGBA:
      asset_put_u8(out, px.red);
      asset_put_u8(out, px.green);
      asset_put_u8(out, px.blue);
      if (format == PC_RGBA) asset_put_u8(out, px.alpha);
      break;
  }
}

namespace {

void putLe16(std::vector<uint8_t> *out, uint16_t v) {
  uint8_t b[2];
  bo_put_le16(b, v);
  asset_put_bytes(out, b, 2);
}

void putLe32(std::vector<uint8_t> *out, uint32_t v) {
  uint8_t b[4];
  bo_put_le32(b, v);
  asset_put_bytes(out, b, 4);
}

}  // namespace

void pcBuildBmp(const PcImage &img, int32_t format, std::vector<uint8_t> *out) {
  // Indexed pictures keep their own depth; the others become 32-bit for PC_BMPA and 24-bit
  // otherwise.
  int32_t depth = img.indexed() ? img.depth : (format == PC_BMPA ? 32 : 24);
  // An indexed picture's palette goes out at full size, 1 << depth entries, whatever its
  // paletteCount.
  uint32_t paletteEntries = img.indexed() ? (1u << img.depth) : 0;
  // Rows are padded to a multiple of four bytes: a 3-pixel 24-bit row has 72 bits, (72 + 31) / 32
  // = 3 words, so 12 bytes.
  uint32_t rowBytes = (((uint32_t)img.width * depth + 31) / 32) * 4;
  // The 14-byte file header and the 40-byte information header come before the palette.
  uint32_t dataOffset = 54 + 4 * paletteEntries;
  uint32_t imageBytes = rowBytes * (uint32_t)img.height;
  out->clear();
  asset_put_u8(out, 'B');
  asset_put_u8(out, 'M');
  putLe32(out, dataOffset + imageBytes);
  putLe32(out, 0);
  putLe32(out, dataOffset);
  putLe32(out, 40);
  putLe32(out, (uint32_t)img.width);
  // A positive height marks the rows as stored bottom-up, which the row loop below matches.
  putLe32(out, (uint32_t)img.height);
  putLe16(out, 1);
  putLe16(out, (uint16_t)depth);
  putLe32(out, 0);
  putLe32(out, imageBytes);
  putLe32(out, 10000);
  putLe32(out, 10000);
  // A colours-used count of zero means the full 1 << depth palette.
  putLe32(out, 0);
  putLe32(out, 0);
  for (uint32_t k = 0; k < paletteEntries; k++) {
    const PcEntry &e = img.palette[k];
    // BMP palette entries are stored blue, green, red, then the fourth byte, here the alpha.
    uint8_t b[4] = {e.blue, e.green, e.red, e.alpha};
    asset_put_bytes(out, b, 4);
  }
  std::vector<uint8_t> row(rowBytes);
  for (int32_t k = 0; k < img.height; k++) {
    // File row k is picture row height-1-k, so the last held row is written first.
    size_t base = (size_t)(img.height - 1 - k) * img.width;
    // The row is cleared each time because 4-bit pixels are ORed in and the padding bytes must
    // stay zero.
    std::fill(row.begin(), row.end(), 0);
    for (int32_t x = 0; x < img.width; x++) {
      if (depth == 4) {
        // An even x fills the high nibble and an odd x the low one.
        row[x / 2] |= (uint8_t)((x & 1) ? img.index[base + x] & 15 : img.index[base + x] << 4);
      } else if (depth == 8) {
        row[x] = img.index[base + x];
      } else {
        PcEntry e = pcPixel(img, base + x);
        uint8_t *p = &row[(size_t)x * (depth / 8)];
        p[0] = e.blue;
        p[1] = e.green;
        p[2] = e.red;
        if (depth == 32) p[3] = e.alpha;
      }
    }
    asset_put_bytes(out, row.data(), rowBytes);
  }
}

namespace {

uint16_t ztxWord(const PcEntry &e, int32_t format) {
  if (format == PC_ZTX_YCC) return pcE655(pcYcc(e.red, e.green, e.blue));
  return pcGrb(e.red, e.green, e.blue);
}

}  // namespace

bool pcBuildZtx(const PcImage &img, int32_t format, std::vector<uint8_t> *out) {
  // Any depth other than 4 or 8, that is 24 or 32, is stored as 16-bit colour words.
  int32_t type = img.depth == 4 ? ZTX_PIX_4BIT : img.depth == 8 ? ZTX_PIX_8BIT : ZTX_PIX_16BIT;
  int32_t space = format == PC_ZTX_YCC ? ZTX_SPACE_YCRCB : ZTX_SPACE_GRB;
  // Both sides are checked before any pixel data is built, so a bad size fails early with its
  // reason printed.
  for (int32_t side : {img.width, img.height}) {
    ZtxSideCheck c = ztx_check_side(side);
    if (c != ZTX_SIDE_OK) {
      std::printf("Error: a texture side of %d pixels cannot be stored: it %s\n", (int)side,
                  ztx_side_check_text(c));
      return false;
    }
  }
  ZtxMaterialData m;
  m.flags = ztx_make_flags(type, space, false);
  m.levels.resize(1);
  ZtxLevelData &l = m.levels[0];
  l.width = img.width;
  l.height = img.height;
  size_t n = (size_t)img.width * img.height;
  if (type == ZTX_PIX_4BIT) {
    // Two indices share each byte, the first in the high nibble.
    l.pixels.assign(n / 2, 0);
    for (size_t i = 0; i < n; i++)
      l.pixels[i / 2] |= (uint8_t)((i & 1) ? img.index[i] & 15 : img.index[i] << 4);
  } else if (type == ZTX_PIX_8BIT) {
    l.pixels = img.index;
  } else {
    l.pixels.resize(2 * n);
    // Each pixel becomes one big-endian word: E655 YCrCb for PC_ZTX_YCC, GRB otherwise.
    for (size_t i = 0; i < n; i++) bo_put_be16(&l.pixels[2 * i], ztxWord(pcPixel(img, i), format));
  }
  if (type != ZTX_PIX_16BIT)
    for (int32_t k = 0; k < img.paletteCount; k++) l.clut.push_back(ztxWord(img.palette[k], format));
  // ztx_build takes a list of materials; this file holds exactly one, with a single level.
  std::vector<ZtxMaterialData> all(1, m);
  ZtxStatus s = ztx_build(all, out);
  if (s != ZTX_OK) {
    std::printf("Error: texture cannot be written: %s\n", ztx_status_text(s));
    return false;
  }
  return true;
}
