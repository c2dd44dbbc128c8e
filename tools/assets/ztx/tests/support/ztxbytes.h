/*
** Test-side ZTX builder, written byte by byte with its own shifts and
** sharing nothing with the product's writer, so that tests of the writer,
** the reader and the container tools compare against an independent
** picture of the format.  Offsets are computed here from first principles:
** header 12, per material 4 + 8 x levels, zeros to a multiple of 8, bitmap
** records, then CLUT records.
*/
#ifndef ZTX_TESTS_ZTXBYTES_H
#define ZTX_TESTS_ZTXBYTES_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zb {

struct Level {
  int w = 0, h = 0;
  uint32_t bitmapLoad = 0;
  std::vector<uint8_t> pixels; /* stored bytes */
  bool hasClut = false;
  uint32_t clutLoad = 0;
  std::vector<uint16_t> colours;
};

struct Material {
  uint8_t flags = 0;
  std::vector<Level> levels;
};

inline void Be16(std::vector<uint8_t> &b, uint32_t v) {
  b.push_back((uint8_t)(v >> 8));
  b.push_back((uint8_t)v);
}
inline void Be32(std::vector<uint8_t> &b, uint32_t v) {
  Be16(b, v >> 16);
  Be16(b, v & 0xFFFF);
}
inline uint32_t Get32(const std::vector<uint8_t> &b, size_t at) {
  return (uint32_t)b.at(at) << 24 | (uint32_t)b.at(at + 1) << 16 | (uint32_t)b.at(at + 2) << 8 | b.at(at + 3);
}
inline uint32_t Get16(const std::vector<uint8_t> &b, size_t at) { return (uint32_t)b.at(at) << 8 | b.at(at + 1); }

/* Stored byte count of one level by pixel type: 4-bit half a byte per
** pixel, 16-bit two, 8-bit one. */
inline size_t PixelBytes(uint8_t flags, int w, int h) {
  size_t px = (size_t)w * h;
  switch (flags & 7) {
    case 1: return px / 2;
    case 2: return px * 2;
    default: return px;
  }
}

/* Pixels whose bytes follow a recognisable pattern. */
inline std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> p(n);
  for (size_t i = 0; i < n; i++) p[i] = (uint8_t)(seed + i * 13 + (i >> 8));
  return p;
}

/* A level of w x h with patterned pixels and, for indexed types, a CLUT
** of `colours` entries. */
inline Level MakeLevel(uint8_t flags, int w, int h, uint8_t seed, int colours = -1) {
  Level l;
  l.w = w;
  l.h = h;
  l.pixels = Pattern(PixelBytes(flags, w, h), seed);
  int type = flags & 7;
  if (type == 1 || type == 3) {
    l.hasClut = true;
    int n = colours >= 0 ? colours : (type == 1 ? 16 : 256);
    for (int i = 0; i < n; i++) l.colours.push_back((uint16_t)(seed * 257 + i * 31));
  }
  return l;
}

/* A material of `levels` halving levels. */
inline Material MakeMaterial(uint8_t flags, int w, int h, int levels, uint8_t seed) {
  Material m;
  m.flags = flags;
  for (int k = 0; k < levels; k++)
    m.levels.push_back(MakeLevel(flags, k < 16 ? w >> k : 0, k < 16 ? h >> k : 0, (uint8_t)(seed + k)));
  return m;
}

/* The whole file.  Counts default to the records present; pass values to
** build a deliberately inconsistent header. */
inline std::vector<uint8_t> Build(const std::vector<Material> &ms, int bitmapsOverride = -1,
                                  int clutsOverride = -1) {
  size_t table = 12;
  int bitmaps = 0, cluts = 0;
  for (const Material &m : ms) {
    table += 4 + 8 * m.levels.size();
    for (const Level &l : m.levels) {
      bitmaps++;
      if (l.hasClut) cluts++;
    }
  }
  size_t first = (table % 8) ? table + (8 - table % 8) : table;
  std::vector<std::vector<uint32_t>> bmOff(ms.size()), clOff(ms.size());
  size_t pos = first;
  for (size_t i = 0; i < ms.size(); i++)
    for (const Level &l : ms[i].levels) {
      bmOff[i].push_back((uint32_t)pos);
      pos += 8 + l.pixels.size();
    }
  for (size_t i = 0; i < ms.size(); i++)
    for (const Level &l : ms[i].levels) {
      clOff[i].push_back(l.hasClut ? (uint32_t)pos : 0);
      if (l.hasClut) pos += 8 + 2 * l.colours.size();
    }
  std::vector<uint8_t> b = {'Z', 'T', 'X', 0x10};
  Be16(b, (uint32_t)ms.size());
  Be16(b, bitmapsOverride >= 0 ? (uint32_t)bitmapsOverride : (uint32_t)bitmaps);
  Be16(b, clutsOverride >= 0 ? (uint32_t)clutsOverride : (uint32_t)cluts);
  Be16(b, 0);
  for (size_t i = 0; i < ms.size(); i++) {
    const Material &m = ms[i];
    b.push_back(m.flags);
    b.push_back((uint8_t)m.levels.size());
    b.push_back((uint8_t)(m.levels.empty() ? 0 : m.levels[0].w / 4));
    b.push_back((uint8_t)(m.levels.empty() ? 0 : m.levels[0].h / 4));
    for (size_t k = 0; k < m.levels.size(); k++) {
      Be32(b, bmOff[i][k]);
      Be32(b, clOff[i][k]);
    }
  }
  while (b.size() < first) b.push_back(0);
  for (const Material &m : ms)
    for (const Level &l : m.levels) {
      b.push_back(m.flags);
      b.push_back((uint8_t)(l.w / 4));
      b.push_back((uint8_t)(l.h / 4));
      b.push_back(0);
      Be32(b, l.bitmapLoad);
      b.insert(b.end(), l.pixels.begin(), l.pixels.end());
    }
  for (const Material &m : ms)
    for (const Level &l : m.levels) {
      if (!l.hasClut) continue;
      Be32(b, (uint32_t)l.colours.size());
      Be32(b, l.clutLoad);
      for (uint16_t c : l.colours) Be16(b, c);
    }
  return b;
}

/* Named containers for the seeds of the container tools' fuzz targets:
** the kinds of pixels, several levels, and a few with one thing wrong
** (counts, a cut record). */
inline std::vector<std::pair<std::string, std::vector<uint8_t>>> FuzzSeedFiles() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  files.push_back({"four", Build({MakeMaterial(0x01, 16, 8, 1, 1)})});
  files.push_back({"eight", Build({MakeMaterial(0x03, 8, 8, 2, 2)})});
  files.push_back({"sixteen", Build({MakeMaterial(0x0A, 16, 16, 2, 3)})});
  files.push_back({"mixed", Build({MakeMaterial(0x21, 32, 32, 3, 4), MakeMaterial(0x02, 8, 4, 1, 5)})});
  files.push_back({"counts", Build({MakeMaterial(0x01, 16, 8, 1, 6)}, 5, 0)});
  std::vector<uint8_t> cut = Build({MakeMaterial(0x03, 8, 8, 1, 7)});
  cut.resize(cut.size() - 100);
  files.push_back({"cut", cut});
  return files;
}

}  // namespace zb

#endif
