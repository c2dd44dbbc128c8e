/*
** Writers of image files for tests, fuzz seeds and demo pages: native .tvx
** images, colour-table (CLUT) files, and a small GIF encoder with a choice
** of code size, interlace, global and local colour tables, graphic-control
** and comment extensions, sub-block size, and whether the LZW coder clears
** its table when full or keeps coding with the full table.
**
** Colours are given as 0xRRGGBB00 words (GIF) or YCrCb words (CLUT files),
** pixels as rows top-down in natural order (the GIF writer interlaces them
** itself).  Truncation is left to the caller: cut the returned bytes.
*/
#ifndef PAGERUNTIME_TESTS_IMAGEBUILDER_H
#define PAGERUNTIME_TESTS_IMAGEBUILDER_H

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/byteorder.h"

namespace imagebuilder {

/* ---- native images ---- */

struct Tvx {
  uint16_t width = 0, height = 0;
  uint8_t format = 1;             /* 1: 8-bit indexed, the only one read */
  std::string clut;               /* colour-table file name; empty for none */
  std::vector<uint8_t> pixels;    /* width x height, written as given */
  int32_t pixelOffset = -1;       /* -1: right after the name's NUL */
  uint8_t gapFill = 0xEE;         /* bytes between the name and the pixels */
  int32_t nulByte = 0;            /* the byte written after the name */
};

inline std::vector<uint8_t> TvxBytes(const Tvx &t) {
  size_t len = t.clut.size();
  std::vector<uint8_t> out(12, 0);
  bo_put_be16(&out[2], t.width);
  bo_put_be16(&out[4], t.height);
  out[7] = t.format;
  out[10] = (uint8_t)len;
  /* The name starts in the header's last byte; its NUL ends it at 12 + L. */
  if (len) {
    out[11] = (uint8_t)t.clut[0];
    out.insert(out.end(), t.clut.begin() + 1, t.clut.end());
    out.push_back((uint8_t)t.nulByte);
  }
  size_t natural = out.size();
  size_t offset = t.pixelOffset < 0 ? natural : (size_t)t.pixelOffset;
  bo_put_be16(&out[8], (uint16_t)offset);
  if (offset > natural) out.resize(offset, t.gapFill);
  out.insert(out.end(), t.pixels.begin(), t.pixels.end());
  return out;
}

/* A colour-table file: one unread byte, then the YCrCb words big-endian. */
inline std::vector<uint8_t> ClutBytes(const std::vector<uint32_t> &words) {
  std::vector<uint8_t> out(1 + 4 * words.size(), 0);
  for (size_t i = 0; i < words.size(); i++) bo_put_be32(&out[1 + 4 * i], words[i]);
  return out;
}

/* ---- GIF ---- */

struct GifImage {
  uint16_t left = 0, top = 0, width = 0, height = 0;
  bool interlace = false;
  std::vector<uint32_t> local; /* 0xRRGGBB00; empty: no local table */
  int minCodeSize = 8;
  std::vector<uint8_t> pixels; /* width x height, natural row order */
  bool graphicControl = false;
  uint8_t gcBlockSize = 4;     /* anything but 4 is a broken extension */
  uint16_t delay = 0;
  uint8_t transparent = 0;
  bool clearWhenFull = true;   /* false: keep coding with a full table */
  bool endCode = true;
  int subBlock = 255;          /* data sub-block length, 1 to 255 */
};

struct Gif {
  uint16_t width = 0, height = 0;
  std::vector<uint32_t> global; /* 0xRRGGBB00; empty: no global table */
  std::vector<GifImage> images;
  std::string comment;          /* non-empty: a comment extension first */
  bool trailer = true;
};

/* Little-endian bits, least significant first. */
struct GifBits {
  std::vector<uint8_t> bytes;
  uint32_t acc = 0, n = 0;
  void Put(uint32_t code, uint32_t width) {
    acc |= code << n;
    n += width;
    while (n >= 8) {
      bytes.push_back((uint8_t)acc);
      acc >>= 8;
      n -= 8;
    }
  }
  void Finish() {
    if (n) bytes.push_back((uint8_t)acc);
    acc = n = 0;
  }
};

/* The LZW code stream of data.  Codes are written at the width the decoder
** reads them with: it adds an entry for every code after the first since a
** clear, while fewer than 4096 exist, and widens when its next free code
** reaches 2^width (below 12 bits). */
inline std::vector<uint8_t> GifLzw(const std::vector<uint8_t> &data, int m, bool clearWhenFull,
                                   bool endCode) {
  const uint32_t clear = 1u << m, end = clear + 1;
  GifBits out;
  std::unordered_map<uint32_t, uint32_t> dict;
  uint32_t next = clear + 2;                    /* the coder's next code */
  uint32_t dnext = clear + 2, dwidth = m + 1;   /* the decoder's view */
  bool dprev = false;
  auto emit = [&](uint32_t code) {
    out.Put(code, dwidth);
    if (code == clear) {
      dnext = clear + 2;
      dwidth = m + 1;
      dprev = false;
      return;
    }
    if (dprev && dnext < 4096 && ++dnext == (1u << dwidth) && dwidth < 12) dwidth++;
    dprev = true;
  };
  emit(clear);
  if (!data.empty()) {
    uint32_t prefix = data[0];
    for (size_t i = 1; i < data.size(); i++) {
      uint32_t key = prefix << 8 | data[i];
      auto it = dict.find(key);
      if (it != dict.end()) {
        prefix = it->second;
        continue;
      }
      emit(prefix);
      if (next < 4096) dict[key] = next++;
      if (next == 4096 && clearWhenFull) {
        emit(clear);
        dict.clear();
        next = clear + 2;
      }
      prefix = data[i];
    }
    emit(prefix);
  }
  if (endCode) emit(end);
  out.Finish();
  return out.bytes;
}

/* Rows in the order an interlaced image stores them. */
inline std::vector<uint8_t> GifInterlace(const std::vector<uint8_t> &px, uint32_t w, uint32_t h) {
  static const uint32_t start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
  std::vector<uint8_t> out;
  for (int p = 0; p < 4; p++)
    for (uint32_t r = start[p]; r < h; r += step[p])
      out.insert(out.end(), px.begin() + (size_t)r * w, px.begin() + (size_t)(r + 1) * w);
  return out;
}

/* The size bits of a colour table's flags; the table is padded with black
** to a power of two of at least 2 entries. */
inline uint8_t GifTableBits(size_t count) {
  uint8_t bits = 0;
  while ((2u << bits) < count && bits < 7) bits++;
  return bits;
}

inline void GifPutTable(std::vector<uint8_t> &out, const std::vector<uint32_t> &t) {
  size_t n = 2u << GifTableBits(t.size());
  for (size_t i = 0; i < n; i++) {
    uint32_t c = i < t.size() ? t[i] : 0;
    out.push_back((uint8_t)(c >> 24));
    out.push_back((uint8_t)(c >> 16));
    out.push_back((uint8_t)(c >> 8));
  }
}

inline void GifPut16(std::vector<uint8_t> &out, uint16_t v) {
  out.push_back((uint8_t)v);
  out.push_back((uint8_t)(v >> 8));
}

inline std::vector<uint8_t> GifBytes(const Gif &g) {
  std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
  GifPut16(out, g.width);
  GifPut16(out, g.height);
  out.push_back(g.global.empty() ? 0x70 : (uint8_t)(0xF0 | GifTableBits(g.global.size())));
  out.push_back(0);
  out.push_back(0);
  if (!g.global.empty()) GifPutTable(out, g.global);
  if (!g.comment.empty()) {
    out.insert(out.end(), {0x21, 0xFE, (uint8_t)g.comment.size()});
    out.insert(out.end(), g.comment.begin(), g.comment.end());
    out.push_back(0);
  }
  for (const GifImage &im : g.images) {
    if (im.graphicControl) {
      out.insert(out.end(), {0x21, 0xF9, im.gcBlockSize, 0x01});
      GifPut16(out, im.delay);
      out.push_back(im.transparent);
      for (int i = 4; i < im.gcBlockSize; i++) out.push_back(0);
      out.push_back(0);
    }
    out.push_back(0x2C);
    GifPut16(out, im.left);
    GifPut16(out, im.top);
    GifPut16(out, im.width);
    GifPut16(out, im.height);
    uint8_t flags = im.interlace ? 0x40 : 0;
    if (!im.local.empty()) flags |= (uint8_t)(0x80 | GifTableBits(im.local.size()));
    out.push_back(flags);
    if (!im.local.empty()) GifPutTable(out, im.local);
    out.push_back((uint8_t)im.minCodeSize);
    std::vector<uint8_t> data =
        im.interlace ? GifInterlace(im.pixels, im.width, im.height) : im.pixels;
    std::vector<uint8_t> code = GifLzw(data, im.minCodeSize, im.clearWhenFull, im.endCode);
    for (size_t i = 0; i < code.size(); i += (size_t)im.subBlock) {
      size_t n = std::min(code.size() - i, (size_t)im.subBlock);
      out.push_back((uint8_t)n);
      out.insert(out.end(), code.begin() + i, code.begin() + i + n);
    }
    out.push_back(0);
  }
  if (g.trailer) out.push_back(0x3B);
  return out;
}

/* An image of w x h pixels below 2^bits, from a simple generator. */
inline std::vector<uint8_t> Pattern(uint32_t w, uint32_t h, int bits, uint32_t seed) {
  std::vector<uint8_t> px((size_t)w * h);
  uint32_t x = seed * 2654435761u + 1;
  for (auto &p : px) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    /* Runs of repeats as well as noise, so the coder builds long strings. */
    p = (uint8_t)(((x >> 8) % 3 == 0 ? (&p == px.data() ? 0 : *(&p - 1)) : x >> 16) &
                  ((1u << bits) - 1));
  }
  return px;
}

/* A GIF of one w x h image of the Pattern above. */
inline Gif OneImage(uint16_t w, uint16_t h, int bits, uint32_t seed) {
  Gif g;
  g.width = w;
  g.height = h;
  GifImage im;
  im.width = w;
  im.height = h;
  im.minCodeSize = bits < 2 ? 2 : bits;
  im.pixels = Pattern(w, h, bits, seed);
  g.images.push_back(im);
  return g;
}

/* ---- fuzz seeds: file names and bytes, valid and slightly broken ---- */

typedef std::vector<std::pair<std::string, std::vector<uint8_t>>> SeedFiles;

/* The colour table that the .tvx seeds name, looked up (as every name an
** image gives) in the current folder: whoever reads the seeds writes it
** there, so that mutants reach the table's path. */
inline std::pair<std::string, std::vector<uint8_t>> TvxSeedClut() {
  return {"pal.clt", ClutBytes({0x10808000, 0xEB808000, 0x51F05A00, 0x29F06E00})};
}

inline SeedFiles TvxSeeds() {
  SeedFiles seeds;
  Tvx t;
  t.width = 5;
  t.height = 3;
  t.pixels = Pattern(5, 3, 8, 1);
  seeds.emplace_back("plain.tvx", TvxBytes(t));
  t.clut = TvxSeedClut().first;
  seeds.emplace_back("clut.tvx", TvxBytes(t));
  t.pixelOffset = 40;
  seeds.emplace_back("gap.tvx", TvxBytes(t));
  t.format = 2;
  seeds.emplace_back("format2.tvx", TvxBytes(t));
  auto bytes = TvxBytes(t);
  bytes.resize(14);
  seeds.emplace_back("short.tvx", bytes);
  return seeds;
}

inline SeedFiles GifSeeds() {
  SeedFiles seeds;
  Gif g = OneImage(12, 9, 4, 1);
  seeds.emplace_back("plain.gif", GifBytes(g));
  g.global = {0xFF000000, 0x00FF0000, 0x0000FF00};
  g.images[0].interlace = true;
  g.images[0].graphicControl = true;
  seeds.emplace_back("interlaced.gif", GifBytes(g));
  g.images[0].local = {0x10203000};
  g.comment = "seed";
  g.images.push_back(OneImage(30, 20, 8, 2).images[0]);
  g.images.back().clearWhenFull = false;
  std::vector<uint8_t> two = GifBytes(g);
  seeds.emplace_back("two-images.gif", two);
  two.resize(two.size() / 2);
  seeds.emplace_back("truncated.gif", two);
  seeds.emplace_back("big-table.gif", GifBytes(OneImage(120, 90, 2, 3)));
  return seeds;
}

}  // namespace imagebuilder

#endif
