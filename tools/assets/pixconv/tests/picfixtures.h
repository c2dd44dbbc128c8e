/*
** Writers of small picture files for the asset tools' tests: BMP (4, 8,
** 24, 32 bits; RLE4 and RLE8; bottom-up or top-down), TGA (types 2 and 10;
** 16, 24, 32 bits; either row order) and PlayStation TIM (4, 8, 16, 24
** bits and the mixed mode; CLUT blocks of several palettes).  Pictures are
** given top row first; the writers lay them out as each format wants.
*/
#ifndef PICFIXTURES_H
#define PICFIXTURES_H

#include <cstdint>
#include <vector>

#include "platform/byteorder.h"

namespace fx {

struct Rgba {
  uint8_t r, g, b, a;
};

inline void le16(std::vector<uint8_t> &v, uint32_t x) {
  v.push_back((uint8_t)x);
  v.push_back((uint8_t)(x >> 8));
}
inline void le32(std::vector<uint8_t> &v, uint32_t x) {
  le16(v, x & 0xFFFF);
  le16(v, x >> 16);
}

enum BmpCompression { BMP_PLAIN = 0, BMP_RLE8 = 1, BMP_RLE4 = 2 };

/* A BMP picture: for depth 4 and 8 `index` (one per pixel) and `palette`;
** for 24 and 32 `rgba`. */
struct BmpSpec {
  int32_t width = 0, height = 0, depth = 24;
  std::vector<uint8_t> index;
  std::vector<Rgba> rgba;
  std::vector<Rgba> palette;      /* written as b, g, r, a */
  BmpCompression compression = BMP_PLAIN;
  bool topDown = false;
  int32_t coloursUsed = -1;       /* -1: the palette's size */
  int32_t imageSizeOverride = -1; /* -1: the real size */
};

/* RLE8 or RLE4 rows: runs of two or more equal indexes as encoded runs,
** stretches of three or more others as absolute runs (padded to 16 bits),
** shorter ones as runs of one; each row ends with 0 0, the bitmap 0 1. */
inline void rleRow(std::vector<uint8_t> &out, const uint8_t *row, int32_t w, bool four) {
  int32_t x = 0;
  int32_t maxRun = four ? 254 : 255;
  while (x < w) {
    int32_t run = 1;
    while (x + run < w && run < maxRun && row[x + run] == row[x]) run++;
    if (run >= 2) {
      out.push_back((uint8_t)run);
      out.push_back(four ? (uint8_t)(row[x] << 4 | row[x]) : row[x]);
      x += run;
      continue;
    }
    int32_t lit = 1;
    while (x + lit < w && lit < maxRun && !(x + lit + 1 < w && row[x + lit] == row[x + lit + 1])) lit++;
    if (lit >= 3) {
      out.push_back(0);
      out.push_back((uint8_t)lit);
      size_t start = out.size();
      if (four) {
        for (int32_t i = 0; i < lit; i += 2)
          out.push_back((uint8_t)(row[x + i] << 4 | (i + 1 < lit ? row[x + i + 1] : 0)));
      } else {
        for (int32_t i = 0; i < lit; i++) out.push_back(row[x + i]);
      }
      if ((out.size() - start) & 1) out.push_back(0);
      x += lit;
    } else {
      out.push_back(1);
      out.push_back(four ? (uint8_t)(row[x] << 4) : row[x]);
      x += 1;
    }
  }
  out.push_back(0);
  out.push_back(0);
}

inline std::vector<uint8_t> bmpPixels(const BmpSpec &s) {
  std::vector<uint8_t> px;
  int32_t rowBytes = ((s.width * s.depth + 31) / 32) * 4;
  for (int32_t k = 0; k < s.height; k++) {
    int32_t y = s.topDown ? k : s.height - 1 - k;
    if (s.compression != BMP_PLAIN) {
      rleRow(px, &s.index[(size_t)y * s.width], s.width, s.compression == BMP_RLE4);
      continue;
    }
    std::vector<uint8_t> row(rowBytes, 0);
    for (int32_t x = 0; x < s.width; x++) {
      size_t i = (size_t)y * s.width + x;
      switch (s.depth) {
        case 4: row[x / 2] |= (uint8_t)((x & 1) ? s.index[i] : s.index[i] << 4); break;
        case 8: row[x] = s.index[i]; break;
        default: {
          uint8_t *p = &row[(size_t)x * (s.depth / 8)];
          p[0] = s.rgba[i].b;
          p[1] = s.rgba[i].g;
          p[2] = s.rgba[i].r;
          if (s.depth == 32) p[3] = s.rgba[i].a;
        }
      }
    }
    px.insert(px.end(), row.begin(), row.end());
  }
  if (s.compression != BMP_PLAIN) {
    px.push_back(0);
    px.push_back(1);
  }
  return px;
}

inline std::vector<uint8_t> bmpFile(const BmpSpec &s) {
  std::vector<uint8_t> px = bmpPixels(s);
  uint32_t pal = (uint32_t)s.palette.size();
  uint32_t offset = 54 + 4 * pal;
  std::vector<uint8_t> f = {'B', 'M'};
  le32(f, offset + (uint32_t)px.size());
  le32(f, 0);
  le32(f, offset);
  le32(f, 40);
  le32(f, (uint32_t)s.width);
  le32(f, (uint32_t)(s.topDown ? -s.height : s.height));
  le16(f, 1);
  le16(f, (uint32_t)s.depth);
  le32(f, (uint32_t)s.compression);
  le32(f, (uint32_t)(s.imageSizeOverride >= 0 ? s.imageSizeOverride : (int32_t)px.size()));
  le32(f, 2835);
  le32(f, 2835);
  le32(f, (uint32_t)(s.coloursUsed >= 0 ? s.coloursUsed : (int32_t)pal));
  le32(f, 0);
  for (const Rgba &c : s.palette) {
    f.push_back(c.b);
    f.push_back(c.g);
    f.push_back(c.r);
    f.push_back(c.a);
  }
  f.insert(f.end(), px.begin(), px.end());
  return f;
}

/* TGA type 2 (plain) or 10 (run-length, written as raw packets only). */
inline std::vector<uint8_t> tgaFile(int32_t type, int32_t w, int32_t h, int32_t depth,
                                    const std::vector<Rgba> &px, bool topFirst,
                                    const std::vector<uint8_t> &id = {}) {
  std::vector<uint8_t> f(18, 0);
  f[0] = (uint8_t)id.size();
  f[2] = (uint8_t)type;
  bo_put_le16(&f[12], (uint16_t)w);
  bo_put_le16(&f[14], (uint16_t)h);
  f[16] = (uint8_t)depth;
  f[17] = (uint8_t)((topFirst ? 0x20 : 0) | (depth == 32 ? 8 : depth == 16 ? 1 : 0));
  f.insert(f.end(), id.begin(), id.end());
  for (int32_t k = 0; k < h; k++) {
    int32_t y = topFirst ? k : h - 1 - k;
    if (type == 10) f.push_back((uint8_t)(w - 1)); /* one raw packet per row */
    for (int32_t x = 0; x < w; x++) {
      const Rgba &c = px[(size_t)y * w + x];
      if (depth == 16) {
        le16(f, (uint32_t)((c.a ? 0x8000 : 0) | (c.r >> 3) << 10 | (c.g >> 3) << 5 | (c.b >> 3)));
      } else {
        f.push_back(c.b);
        f.push_back(c.g);
        f.push_back(c.r);
        if (depth == 32) f.push_back(c.a);
      }
    }
  }
  return f;
}

/* TIM colour word: red in bits 0-4, green 5-9, blue 10-14, STP bit 15. */
inline uint16_t timWord(int r5, int g5, int b5, bool stp) {
  return (uint16_t)((stp ? 0x8000 : 0) | b5 << 10 | g5 << 5 | r5);
}

/* A TIM of pixel mode 0-4; `clut` (empty for none) is written as rows of
** `clutWidth` colours; `pixels` are the image block's bytes, `units` its
** width in 16-bit words. */
inline std::vector<uint8_t> timFile(int32_t mode, const std::vector<uint16_t> &clut, int32_t clutWidth,
                                    int32_t units, int32_t height, const std::vector<uint8_t> &pixels) {
  std::vector<uint8_t> f;
  le32(f, 0x10);
  le32(f, (uint32_t)mode | (clut.empty() ? 0 : 8));
  if (!clut.empty()) {
    le32(f, 12 + 2 * (uint32_t)clut.size());
    le16(f, 0);
    le16(f, 480);
    le16(f, (uint32_t)clutWidth);
    le16(f, (uint32_t)(clut.size() / clutWidth));
    for (uint16_t c : clut) le16(f, c);
  }
  le32(f, 12 + (uint32_t)pixels.size());
  le16(f, 320);
  le16(f, 0);
  le16(f, (uint32_t)units);
  le16(f, (uint32_t)height);
  f.insert(f.end(), pixels.begin(), pixels.end());
  return f;
}

}  // namespace fx

#endif
