/*
** Writers of the fonts the select walk is checked with: fonts whose
** glyphs lie where the library draws them and not where their tables
** say, and font collections.
**
** WalkFont gives each glyph its own character, outline, left side bearing
** and advance (the bearing need not be the outline's left edge: the
** library places an outline by its bearing), and optionally instructions
** run when it is drawn with grid fitting; the hhea ascender and descender
** and the head box are given too, so that lines may end above their
** baseline and the box may lie anywhere, upside down included.  A glyph
** with instructions makes the font claim room for them in maxp, so the
** library runs the font's own hints rather than hinting it itself.
**
** CollectionOf wraps fonts into one collection file, each font's tables
** moved behind the collection's header.
*/
#ifndef PAGERUNTIME_TESTS_WALKFONTS_H
#define PAGERUNTIME_TESTS_WALKFONTS_H

#include <cstdint>
#include <vector>

#include "../../drawlib/tests/vnsfnt_fixtures.h"

namespace walkfonts {

struct Glyph {
  uint16_t code;                               /* the character drawing it */
  std::vector<std::vector<GlyfPoint>> contours; /* on-curve points */
  int16_t bearing;                             /* hmtx left side bearing */
  uint16_t advance;
  std::vector<uint8_t> instructions;           /* run when grid fitted */
};

struct Shape {
  uint16_t unitsPerEm = 1000;
  int16_t ascender = 900, descender = -200;
  bool boxGiven = false; /* else the glyphs' box */
  int16_t box[4] = {0, 0, 0, 0}; /* xMin, yMin, xMax, yMax as written */
};

/* Instructions moving each of the glyph's first points by dx pixels and
** its advance point (the first point past its outline's, points + 1) by
** da pixels, along x: SHPIX on the outline's points in a loop, then on
** the phantom point that sets the advance. */
inline std::vector<uint8_t> MovePoints(int points, int dx, int da) {
  std::vector<uint8_t> ins;
  auto word = [&](int v) {
    ins.push_back((uint8_t)((uint16_t)(int16_t)v >> 8));
    ins.push_back((uint8_t)(uint16_t)(int16_t)v);
  };
  ins.push_back((uint8_t)(0xB8 + points + 2 - 1)); /* PUSHW[points + 2] */
  for (int p = 0; p < points; p++) word(p);
  word(dx * 64);
  word(points);
  ins.push_back(0x17); /* SLOOP */
  ins.push_back(0x38); /* SHPIX */
  ins.push_back(0xB9); /* PUSHW[2] */
  word(points + 1);
  word(da * 64);
  ins.push_back(0x38); /* SHPIX */
  return ins;
}

/* A simple glyph of on-curve points with the instructions given. */
inline std::vector<uint8_t> GlyphData(const Glyph &g) {
  std::vector<uint8_t> b;
  if (g.contours.empty()) return b;
  int16_t xmin = 32767, ymin = 32767, xmax = -32768, ymax = -32768;
  for (const auto &c : g.contours)
    for (const GlyfPoint &p : c) {
      xmin = std::min(xmin, p.x), ymin = std::min(ymin, p.y);
      xmax = std::max(xmax, p.x), ymax = std::max(ymax, p.y);
    }
  Put16(b, (uint32_t)g.contours.size());
  for (int16_t v : {xmin, ymin, xmax, ymax}) Put16(b, (uint16_t)v);
  uint32_t end = 0;
  for (const auto &c : g.contours) Put16(b, (end += (uint32_t)c.size()) - 1);
  Put16(b, (uint32_t)g.instructions.size());
  b.insert(b.end(), g.instructions.begin(), g.instructions.end());
  for (const auto &c : g.contours)
    for (size_t i = 0; i < c.size(); i++) b.push_back(1);
  for (int axis = 0; axis < 2; axis++) {
    int16_t last = 0;
    for (const auto &c : g.contours)
      for (const GlyfPoint &p : c) {
        const int16_t v = axis ? p.y : p.x;
        Put16(b, (uint16_t)(int16_t)(v - last));
        last = v;
      }
  }
  while (b.size() % 4) b.push_back(0);
  return b;
}

/* A TrueType font of glyph 0 (empty) and the glyphs given, each mapped
** from its code by a format 4 cmap (the codes ascending). */
inline std::vector<uint8_t> WalkFont(const std::vector<Glyph> &glyphs, const Shape &shape = Shape()) {
  std::vector<std::vector<uint8_t>> data = {{}};
  int16_t box[4] = {32767, 32767, -32768, -32768};
  size_t instructions = 0;
  for (const Glyph &g : glyphs) {
    data.push_back(GlyphData(g));
    instructions = std::max(instructions, g.instructions.size());
    for (const auto &c : g.contours)
      for (const GlyfPoint &p : c) {
        box[0] = std::min(box[0], p.x), box[1] = std::min(box[1], p.y);
        box[2] = std::max(box[2], p.x), box[3] = std::max(box[3], p.y);
      }
  }
  if (shape.boxGiven) std::copy(shape.box, shape.box + 4, box);
  const uint16_t n = (uint16_t)data.size();
  std::vector<uint8_t> glyf, loca;
  for (const auto &d : data) {
    Put32(loca, (uint32_t)glyf.size());
    glyf.insert(glyf.end(), d.begin(), d.end());
  }
  Put32(loca, (uint32_t)glyf.size());
  std::vector<uint8_t> head;
  Put32(head, 0x00010000);
  Put32(head, 0x00010000);
  Put32(head, 0);
  Put32(head, 0x5F0F3CF5);
  Put16(head, 0x000B);
  Put16(head, shape.unitsPerEm);
  for (int i = 0; i < 16; i++) head.push_back(0);
  for (int16_t v : box) Put16(head, (uint16_t)v);
  for (int v : {0, 8, 2, 1, 0}) Put16(head, (uint16_t)v);
  uint16_t widest = 0;
  for (const Glyph &g : glyphs) widest = std::max(widest, g.advance);
  std::vector<uint8_t> hhea;
  Put32(hhea, 0x00010000);
  for (int v : {(int)shape.ascender, (int)shape.descender, 0, (int)widest, 0, 0, 1000, 1, 0, 0, 0, 0, 0, 0, 0})
    Put16(hhea, (uint16_t)v);
  Put16(hhea, n);
  std::vector<uint8_t> maxp;
  Put32(maxp, 0x00010000);
  for (int v : {(int)n, 64, 8, 64, 8, 2, 0, 0, 0, 0, 256, (int)instructions, 2, 1}) Put16(maxp, (uint16_t)v);
  std::vector<uint8_t> hmtx;
  Put16(hmtx, 0);
  Put16(hmtx, 0);
  std::vector<Segment> segments;
  for (size_t i = 0; i < glyphs.size(); i++) {
    Put16(hmtx, glyphs[i].advance);
    Put16(hmtx, (uint16_t)glyphs[i].bearing);
    const uint16_t c = glyphs[i].code;
    segments.push_back({c, c, (int16_t)(uint16_t)(i + 1 - c), {}});
  }
  segments.push_back({0xFFFF, 0xFFFF, 1, {}});
  const std::vector<uint8_t> cmap = MakeCmap({{3, 1, MakeFormat4(segments)}});
  const std::vector<uint8_t> name = MakeName({{1, 0, 0, 1, "Walk"}, {1, 0, 0, 4, "Walk Sans"}});
  return MakeSfnt({{"cmap", cmap}, {"glyf", glyf}, {"head", head}, {"hhea", hhea}, {"hmtx", hmtx},
                   {"loca", loca}, {"maxp", maxp}, {"name", name}});
}

/* A box glyph from x0 to x1 and y0 to y1 in font units. */
inline std::vector<std::vector<GlyfPoint>> Box(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  return {{{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}}};
}

/* One collection of the fonts, in order: the ttcf header and its offsets,
** then each font with the offsets of its tables counted from the
** collection's start. */
inline std::vector<uint8_t> CollectionOf(const std::vector<std::vector<uint8_t>> &fonts) {
  std::vector<uint8_t> out;
  Put32(out, Tag("ttcf"));
  Put32(out, 0x00010000);
  Put32(out, (uint32_t)fonts.size());
  uint32_t at = 12 + 4 * (uint32_t)fonts.size();
  for (const auto &f : fonts) {
    Put32(out, at);
    at += ((uint32_t)f.size() + 3) & ~3u;
  }
  for (const auto &f : fonts) {
    const size_t base = out.size();
    out.insert(out.end(), f.begin(), f.end());
    while (out.size() % 4) out.push_back(0);
    const uint32_t tables = ((uint32_t)f[4] << 8) | f[5];
    for (uint32_t i = 0; i < tables; i++) {
      const size_t entry = base + 12 + 16 * i + 8;
      const uint32_t offset = ((uint32_t)out[entry] << 24) | ((uint32_t)out[entry + 1] << 16) |
                              ((uint32_t)out[entry + 2] << 8) | out[entry + 3];
      const uint32_t moved = offset + (uint32_t)base;
      for (int k = 0; k < 4; k++) out[entry + k] = (uint8_t)(moved >> (24 - 8 * k));
    }
  }
  return out;
}

}  // namespace walkfonts

#endif
