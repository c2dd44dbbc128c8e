/*
** Small writers of sfnt data for the font tests: a font from tables,
** cmap tables with format 0, 2, 4 and 6 subtables, and name tables.
*/
#ifndef VNSFNT_FIXTURES_H
#define VNSFNT_FIXTURES_H

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes &b, uint32_t v) {
  b.push_back((uint8_t)(v >> 8));
  b.push_back((uint8_t)v);
}
inline void Put32(Bytes &b, uint32_t v) {
  Put16(b, v >> 16);
  Put16(b, v & 0xFFFF);
}
inline void Set16(Bytes &b, size_t at, uint32_t v) {
  b[at] = (uint8_t)(v >> 8);
  b[at + 1] = (uint8_t)v;
}
inline uint32_t Tag(const char *t) {
  return ((uint32_t)(uint8_t)t[0] << 24) | ((uint32_t)(uint8_t)t[1] << 16) | ((uint32_t)(uint8_t)t[2] << 8) |
         (uint8_t)t[3];
}

/* Tables in the given order, each 4-byte aligned after the directory. */
inline Bytes MakeSfnt(const std::vector<std::pair<const char *, Bytes>> &tables) {
  Bytes out;
  Put32(out, 0x00010000);
  Put16(out, (uint32_t)tables.size());
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, 0);
  uint32_t offset = 12 + 16 * (uint32_t)tables.size();
  for (const auto &t : tables) {
    Put32(out, Tag(t.first));
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, (uint32_t)t.second.size());
    offset += ((uint32_t)t.second.size() + 3) & ~3u;
  }
  for (const auto &t : tables) {
    out.insert(out.end(), t.second.begin(), t.second.end());
    while (out.size() % 4) out.push_back(0);
  }
  return out;
}

struct CmapSub {
  uint16_t platform, encoding;
  Bytes data;
};

inline Bytes MakeCmap(const std::vector<CmapSub> &subs) {
  Bytes out;
  Put16(out, 0);
  Put16(out, (uint32_t)subs.size());
  uint32_t offset = 4 + 8 * (uint32_t)subs.size();
  for (const auto &s : subs) {
    Put16(out, s.platform);
    Put16(out, s.encoding);
    Put32(out, offset);
    offset += (uint32_t)s.data.size();
  }
  for (const auto &s : subs) out.insert(out.end(), s.data.begin(), s.data.end());
  return out;
}

/* glyph[code] = (code + add) & 0xFF for every byte. */
inline Bytes MakeFormat0(uint8_t add) {
  Bytes b;
  Put16(b, 0);
  Put16(b, 262);
  Put16(b, 0);
  for (int c = 0; c < 256; c++) b.push_back((uint8_t)(c + add));
  return b;
}

struct Segment {
  uint16_t start, end;
  int16_t delta;
  std::vector<uint16_t> glyphs; /* non-empty: mapped through idRangeOffset */
};

/* The segments as given (callers add the final 0xFFFF one when wanted). */
inline Bytes MakeFormat4(const std::vector<Segment> &segs) {
  uint32_t n = (uint32_t)segs.size();
  Bytes b;
  Put16(b, 4);
  Put16(b, 0); /* length, set below */
  Put16(b, 0);
  Put16(b, 2 * n);
  Put16(b, 0);
  Put16(b, 0);
  Put16(b, 0);
  for (const auto &s : segs) Put16(b, s.end);
  Put16(b, 0);
  for (const auto &s : segs) Put16(b, s.start);
  for (const auto &s : segs) Put16(b, (uint16_t)s.delta);
  /* glyph arrays follow the idRangeOffset array in segment order */
  uint32_t arrays = 0;
  for (uint32_t i = 0; i < n; i++) {
    if (segs[i].glyphs.empty()) {
      Put16(b, 0);
    } else {
      uint32_t fromEntry = 2 * (n - i) + 2 * arrays;
      Put16(b, fromEntry);
      arrays += (uint32_t)segs[i].glyphs.size();
    }
  }
  for (const auto &s : segs)
    for (uint16_t g : s.glyphs) Put16(b, g);
  Set16(b, 2, (uint32_t)b.size());
  return b;
}

inline Bytes MakeFormat6(uint16_t first, const std::vector<uint16_t> &glyphs) {
  Bytes b;
  Put16(b, 6);
  Put16(b, 10 + 2 * (uint32_t)glyphs.size());
  Put16(b, 0);
  Put16(b, first);
  Put16(b, (uint32_t)glyphs.size());
  for (uint16_t g : glyphs) Put16(b, g);
  return b;
}

/* Format 2: single bytes 0x20..0x22 -> 5, 6, 7 through subHeader 0; the
** high byte 0x81 with low bytes 0x40, 0x41 -> 100, 101 (through idDelta 90)
** through subHeader 1. */
inline Bytes MakeFormat2() {
  Bytes b;
  Put16(b, 2);
  Put16(b, 0);
  Put16(b, 0);
  for (int hi = 0; hi < 256; hi++) Put16(b, hi == 0x81 ? 8 : 0);
  /* subHeader 0 at 518, subHeader 1 at 526; arrays after them at 534 */
  Put16(b, 0x20);
  Put16(b, 3);
  Put16(b, 0);
  Put16(b, 534 - (518 + 6)); /* from its idRangeOffset field to array 0 */
  Put16(b, 0x40);
  Put16(b, 2);
  Put16(b, 90);
  Put16(b, 540 - (526 + 6));
  Put16(b, 5);
  Put16(b, 6);
  Put16(b, 7);
  Put16(b, 10);
  Put16(b, 11);
  Set16(b, 2, (uint32_t)b.size());
  return b;
}

struct NameRec {
  uint16_t platform, encoding, language, nameID;
  std::string text;
};

inline Bytes MakeName(const std::vector<NameRec> &recs) {
  Bytes b;
  Put16(b, 0);
  Put16(b, (uint32_t)recs.size());
  Put16(b, 6 + 12 * (uint32_t)recs.size());
  uint32_t offset = 0;
  for (const auto &r : recs) {
    Put16(b, r.platform);
    Put16(b, r.encoding);
    Put16(b, r.language);
    Put16(b, r.nameID);
    Put16(b, (uint32_t)r.text.size());
    Put16(b, offset);
    offset += (uint32_t)r.text.size();
  }
  for (const auto &r : recs) b.insert(b.end(), r.text.begin(), r.text.end());
  return b;
}

struct GlyfPoint {
  int16_t x, y;
};

/* A simple glyph of on-curve points, with no instructions. */
inline Bytes MakeSimpleGlyph(const std::vector<std::vector<GlyfPoint>> &contours) {
  Bytes g;
  int16_t xmin = 32767, ymin = 32767, xmax = -32768, ymax = -32768;
  for (const auto &c : contours)
    for (const GlyfPoint &p : c) {
      xmin = std::min(xmin, p.x), ymin = std::min(ymin, p.y);
      xmax = std::max(xmax, p.x), ymax = std::max(ymax, p.y);
    }
  Put16(g, (uint32_t)contours.size());
  for (int16_t v : {xmin, ymin, xmax, ymax}) Put16(g, (uint16_t)v);
  uint32_t end = 0;
  for (const auto &c : contours) Put16(g, (end += (uint32_t)c.size()) - 1);
  Put16(g, 0); /* no instructions */
  for (const auto &c : contours)
    for (size_t i = 0; i < c.size(); i++) g.push_back(1); /* on curve, 16-bit deltas */
  for (int axis = 0; axis < 2; axis++) {
    int16_t last = 0;
    for (const auto &c : contours)
      for (const GlyfPoint &p : c) {
        int16_t v = axis ? p.y : p.x;
        Put16(g, (uint16_t)(int16_t)(v - last));
        last = v;
      }
  }
  while (g.size() % 4) g.push_back(0);
  return g;
}

/* A TrueType font of the glyphs (glyph 0 first; an empty one has no
** outline): each advances `advance` units with its left bearing at its
** box's left edge, the head's box holds every glyph's, and a format 4 cmap
** maps '!' to glyph 3, 'A' to 1 and 'g' to 2. */
inline Bytes AssembleTrueType(const std::vector<Bytes> &glyphs, bool longLoca, uint16_t unitsPerEm,
                              uint16_t advance) {
  auto box = [](const Bytes &g, int i) { return (int16_t)(uint16_t)((g[2 + 2 * i] << 8) | g[3 + 2 * i]); };
  int16_t fontBox[4] = {0, 0, 0, 0};
  for (const Bytes &g : glyphs)
    if (!g.empty())
      for (int i = 0; i < 4; i++) fontBox[i] = i < 2 ? std::min(fontBox[i], box(g, i)) : std::max(fontBox[i], box(g, i));
  uint16_t n = (uint16_t)glyphs.size();
  Bytes glyf, loca;
  for (const Bytes &g : glyphs) {
    if (longLoca) Put32(loca, (uint32_t)glyf.size()); else Put16(loca, (uint32_t)glyf.size() / 2);
    glyf.insert(glyf.end(), g.begin(), g.end());
  }
  if (longLoca) Put32(loca, (uint32_t)glyf.size()); else Put16(loca, (uint32_t)glyf.size() / 2);
  Bytes head;
  Put32(head, 0x00010000);
  Put32(head, 0x00010000);
  Put32(head, 0);
  Put32(head, 0x5F0F3CF5);
  Put16(head, 0x000B);
  Put16(head, unitsPerEm);
  for (int i = 0; i < 16; i++) head.push_back(0);
  for (int16_t v : fontBox) Put16(head, (uint16_t)v);
  Put16(head, 0);
  Put16(head, 8);
  Put16(head, 2);
  Put16(head, longLoca ? 1 : 0);
  Put16(head, 0);
  Bytes hhea;
  Put32(hhea, 0x00010000);
  for (int v : {900, -200, 0, (int)advance, 0, 0, 1000, 1, 0, 0, 0, 0, 0, 0, 0}) Put16(hhea, (uint16_t)v);
  Put16(hhea, n);
  Bytes maxp;
  Put32(maxp, 0x00010000);
  for (uint16_t v : {n, (uint16_t)8, (uint16_t)2, (uint16_t)7, (uint16_t)3, (uint16_t)2, (uint16_t)0,
                     (uint16_t)0, (uint16_t)0, (uint16_t)0, (uint16_t)64, (uint16_t)0, (uint16_t)2, (uint16_t)1})
    Put16(maxp, v);
  Bytes hmtx;
  for (const Bytes &g : glyphs) {
    Put16(hmtx, advance);
    Put16(hmtx, g.empty() ? 0 : (uint16_t)box(g, 0));
  }
  Bytes cmap = MakeCmap({{3, 1, MakeFormat4({{'!', '!', (int16_t)(3 - '!'), {}}, {'A', 'A', (int16_t)(1 - 'A'), {}},
                                             {'g', 'g', (int16_t)(2 - 'g'), {}}, {0xFFFF, 0xFFFF, 1, {}}})}});
  Bytes name = MakeName({{1, 0, 0, 1, "Fuzz"}, {1, 0, 0, 4, "Fuzz Sans"}});
  return MakeSfnt({{"cmap", cmap}, {"glyf", glyf}, {"head", head}, {"hhea", hhea}, {"hmtx", hmtx},
                   {"loca", loca}, {"maxp", maxp}, {"name", name}});
}

/* A small TrueType font with outlines: glyph 0 empty, 1 a square, 2 a
** triangle with a hole, 3 a composite of 1 and 2 (when `composite`);
** 'A' maps to 1, 'g' to 2, '!' to 3, through a format 4 cmap.  Units per
** em 1024; `longLoca` picks the loca form. */
inline Bytes MakeTrueType(bool longLoca = true, bool composite = true) {
  std::vector<Bytes> glyphs = {{}, MakeSimpleGlyph({{{100, 0}, {100, 700}, {800, 700}, {800, 0}}}),
                               MakeSimpleGlyph({{{0, -200}, {500, 900}, {1000, -200}}, {{400, 0}, {600, 0}, {500, 300}}})};
  if (composite) {
    Bytes g;
    Put16(g, 0xFFFF); /* -1 contours */
    for (int16_t v : {0, -200, 1000, 900}) Put16(g, (uint16_t)v);
    Put16(g, 0x0001 | 0x0002 | 0x0020); /* word args, xy values, more components */
    Put16(g, 1);
    Put16(g, 0);
    Put16(g, 0);
    Put16(g, 0x0001 | 0x0002 | 0x0008); /* word args, xy values, a scale */
    Put16(g, 2);
    Put16(g, 50);
    Put16(g, (uint16_t)-20);
    Put16(g, 0x2000); /* 0.5 in 2.14 */
    glyphs.push_back(g);
  }
  return AssembleTrueType(glyphs, longLoca, 1024, 1100);
}

/* A font whose 'A' is a rectangle of width by height units from the
** origin and whose 'g' is a square of half an em, both advancing one em:
** with few units per em and a large rectangle, a font of about 500 bytes
** whose 'A' covers thousands of pixels a side. */
inline Bytes MakeBigGlyphFont(uint16_t unitsPerEm, int16_t width, int16_t height) {
  int16_t half = (int16_t)(unitsPerEm / 2);
  return AssembleTrueType({{},
                           MakeSimpleGlyph({{{0, 0}, {0, height}, {width, height}, {width, 0}}}),
                           MakeSimpleGlyph({{{0, 0}, {0, half}, {half, half}, {half, 0}}})},
                          true, unitsPerEm, unitsPerEm);
}

const char *const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

}  // namespace

#endif
