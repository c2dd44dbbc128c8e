/*
 * Builds EBLC/EBDT strike tables byte by byte, registers them with a cmap as an in-memory font,
 * and checks what a vnGSBitContext reads from them. The tests cover which strike a text size
 * picks, glyph metrics and images across index and image formats, font metrics, scaled
 * anti-aliased output, and absent glyphs for missing or damaged data. MakeTables calls SubTable,
 * which calls GlyphData, PutMetrics and BitAligned; SubTable appends image data to EBDT and
 * computes its offsets against EBDT's current length. SBitFont registers a font and removes it
 * when destroyed, and Ctx builds a context for its id.
 */
#include "vngsbitcontext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/byteorder.h"
#include "testsupport/testsupport.h"

#include "vnfont.h"
#include "vngattribute.h"
#include "vngglyphcache.h"
#include "vngtest_bitmap.h"
#include "vnmatrix.h"
#include "vnrawdraw.h"
#include "vnregion.h"
#include "vnfontregistry.h"
#include "vnmemory.h"
#include "vnoutlinecontext.h"
#include "vnscaler_fixtures.h"
#include "vnsfnt_fixtures.h"
#include "vntest_util.h"

namespace vngsbitcontext_test {
namespace {

/* ---- a writer of EBLC/EBDT strikes ---- */

struct G {
  // One glyph: its id, its pixel width and height, its horizontal bearing x and y, and its
  // advance, all written by PutMetrics.
  uint16_t id;
  uint8_t w, h;
  int8_t bx, by;
  uint8_t adv;
  Bytes rows; /* byte-aligned, (w + 7) / 8 bytes per row */
};
// One index subtable: its EBLC index format, the EBDT image format of its glyphs, and the glyphs
// it covers. The first and last ids come from the ends of the list, so the list must not be empty.
struct Sub {
  uint16_t indexFormat, imageFormat;
  std::vector<G> glyphs; /* sorted by id */
};
struct Strike {
  // ppem is written as both ppemX and ppemY, and asc and desc become the first two bytes of the
  // horizontal line metrics.
  uint8_t ppem;
  int8_t asc, desc;
  std::vector<Sub> subs;
};

// Writes the fields in EBDT order: height, width, bearing x, bearing y, advance, 5 bytes in all.
// Big metrics add three zero bytes for the vertical bearing x, bearing y and advance, 8 bytes in
// all.
void PutMetrics(Bytes &b, const G &g, bool big) {
  b.push_back(g.h);
  b.push_back(g.w);
  b.push_back((uint8_t)g.bx);
  b.push_back((uint8_t)g.by);
  b.push_back(g.adv);
  if (big) b.insert(b.end(), {0, 0, 0});
}

/* Rows packed with no padding between them. */
Bytes BitAligned(const G &g) {
  // rb is the byte-aligned row stride of g.rows. The output holds w × h bits rounded up to whole
  // bytes, so an 11 × 5 glyph takes 55 bits in 7 bytes rather than 10.
  uint32_t rb = (g.w + 7) / 8;
  Bytes out(((size_t)g.w * g.h + 7) / 8, 0);
  for (uint32_t y = 0; y < g.h; y++)
    for (uint32_t x = 0; x < g.w; x++)
      if (g.rows[y * rb + x / 8] & (0x80 >> (x % 8))) {
        // bit is the pixel's row-major index. For w = 10, pixel (0, 1) is bit 10, the third bit of
        // byte 1, so rows run on without padding.
        size_t bit = (size_t)y * g.w + x;
        out[bit / 8] |= (uint8_t)(0x80 >> (bit % 8));
      }
  return out;
}

// Image formats 1 and 2 lead with small metrics, 6 and 7 with big metrics, and any other format,
// such as 5, carries none. Formats 2, 5 and 7 store bit-aligned rows; the rest store the rows
// byte-aligned as given.
Bytes GlyphData(const G &g, uint16_t imageFormat) {
  Bytes b;
  if (imageFormat == 1 || imageFormat == 2) PutMetrics(b, g, false);
  if (imageFormat == 6 || imageFormat == 7) PutMetrics(b, g, true);
  bool bit = imageFormat == 2 || imageFormat == 5 || imageFormat == 7;
  Bytes img = bit ? BitAligned(g) : g.rows;
  b.insert(b.end(), img.begin(), img.end());
  return b;
}

/* The subtable (header and body) with its data appended to ebdt. */
Bytes SubTable(const Sub &s, Bytes &ebdt) {
  Bytes out;
  // base is where this subtable's data starts in EBDT, stored as imageDataOffset; every per-glyph
  // offset below counts from it.
  uint32_t base = (uint32_t)ebdt.size();
  Put16(out, s.indexFormat);
  Put16(out, s.imageFormat);
  Put32(out, base);
  // Precondition: glyphs are non-empty and sorted by id.
  uint16_t first = s.glyphs.front().id, last = s.glyphs.back().id;
  std::vector<Bytes> data;
  size_t imageSize = 0;
  for (const G &g : s.glyphs) {
    data.push_back(GlyphData(g, s.imageFormat));
    // imageSize ends as the size of the largest record; formats 2 and 5 store every image at this
    // one size.
    imageSize = std::max(imageSize, data.back().size());
  }
  // Formats 1 and 3 hold one offset per id from first to last plus a closing one, 32-bit for
  // format 1 and 16-bit for format 3. An id with no glyph repeats the running offset, so its
  // record has length zero. With glyphs 40 and 42 of L bytes each, the offsets are 0, L, L, 2L.
  if (s.indexFormat == 1 || s.indexFormat == 3) {
    size_t k = 0;
    uint32_t off = 0;
    for (uint32_t id = first; id <= last; id++) {
      if (s.indexFormat == 1) Put32(out, off); else Put16(out, off);
      if (k < s.glyphs.size() && s.glyphs[k].id == id) {
        ebdt.insert(ebdt.end(), data[k].begin(), data[k].end());
        off += (uint32_t)data[k].size();
        k++;
      }
    }
    // The closing offset marks the end of the last glyph's data, so each glyph's length is the
    // difference of two neighbouring offsets.
    if (s.indexFormat == 1) Put32(out, off); else Put16(out, off);
  } else if (s.indexFormat == 2 || s.indexFormat == 5) {
    // Formats 2 and 5 give one image size and one set of big metrics, taken from the first glyph,
    // for every glyph. Format 5 then lists its glyph ids, which may have gaps.
    Put32(out, (uint32_t)imageSize);
    PutMetrics(out, s.glyphs[0], true);
    if (s.indexFormat == 5) {
      Put32(out, (uint32_t)s.glyphs.size());
      for (const G &g : s.glyphs) Put16(out, g.id);
    }
    for (Bytes &d : data) {
      // Each record is padded with zeros to imageSize, so glyph k's data starts at k × imageSize.
      d.resize(imageSize, 0);
      ebdt.insert(ebdt.end(), d.begin(), d.end());
    }
  } else if (s.indexFormat == 4) {
    // Format 4 lists (id, offset) pairs for present glyphs only. The list is closed by a pair with
    // id 0 whose offset ends the last glyph's data.
    Put32(out, (uint32_t)s.glyphs.size());
    uint32_t off = 0;
    for (size_t k = 0; k < s.glyphs.size(); k++) {
      Put16(out, s.glyphs[k].id);
      Put16(out, off);
      ebdt.insert(ebdt.end(), data[k].begin(), data[k].end());
      off += (uint32_t)data[k].size();
    }
    Put16(out, 0);
    Put16(out, off);
  }
  return out;
}

/* EBLC and EBDT for the strikes, in the given order. */
void MakeTables(const std::vector<Strike> &strikes, Bytes *eblc, Bytes *ebdt) {
  // EBDT holds only its 4-byte version before the glyph data. EBLC's header is its version and the
  // strike count, then one 48-byte BitmapSize record per strike, so the subtable arrays begin at 8
  // + 48 × count.
  ebdt->clear();
  Put32(*ebdt, 0x00020000);
  Bytes head, arrays;
  Put32(head, 0x00020000);
  Put32(head, (uint32_t)strikes.size());
  uint32_t arraysStart = 8 + 48 * (uint32_t)strikes.size();
  for (const Strike &st : strikes) {
    // arrayOffset counts from the start of EBLC; each strike's array follows those of the earlier
    // strikes.
    uint32_t arrayOffset = arraysStart + (uint32_t)arrays.size();
    Bytes entries, subs;
    uint32_t n = (uint32_t)st.subs.size();
    for (const Sub &s : st.subs) {
      Put16(entries, s.glyphs.front().id);
      Put16(entries, s.glyphs.back().id);
      // Each array entry is 8 bytes (first id, last id, offset), with the offset counted from the
      // array start. The subtables therefore begin at 8 × n, after all the entries.
      Put32(entries, 8 * n + (uint32_t)subs.size());
      Bytes t = SubTable(s, *ebdt);
      subs.insert(subs.end(), t.begin(), t.end());
    }
    arrays.insert(arrays.end(), entries.begin(), entries.end());
    arrays.insert(arrays.end(), subs.begin(), subs.end());
    // The BitmapSize record holds, in order: array offset, array size, subtable count, a zero
    // colour reference, the horizontal then vertical line metrics, glyph range 0 to 0xFFFF, ppem x
    // and y, bit depth 1 and flags 1.
    Put32(head, arrayOffset);
    Put32(head, (uint32_t)(entries.size() + subs.size()));
    Put32(head, n);
    Put32(head, 0);
    Bytes hori(12, 0), vert(12, 0);
    hori[0] = (uint8_t)st.asc;
    hori[1] = (uint8_t)st.desc;
    head.insert(head.end(), hori.begin(), hori.end());
    head.insert(head.end(), vert.begin(), vert.end());
    Put16(head, 0);
    Put16(head, 0xFFFF);
    head.push_back(st.ppem);
    head.push_back(st.ppem);
    head.push_back(1);
    head.push_back(1);
  }
  *eblc = head;
  eblc->insert(eblc->end(), arrays.begin(), arrays.end());
}

/* An 11 x 5 pattern. */
const Bytes kPattern = {0xA5, 0x20, 0xFF, 0xE0, 0x00, 0x00, 0x81, 0x00, 0x5A, 0xC0};

// Defaults to the 11 × 5 kPattern with bearing x 1, bearing y 4 and advance 12.
// EveryFormatGivesTheStrikeBitsAt16 expects these values in 16.16 form.
G Glyph(uint16_t id, const Bytes &rows = kPattern, uint8_t w = 11, uint8_t h = 5) { return G{id, w, h, 1, 4, 12, rows}; }

/* The font of most tests: strikes 10, 12, 16; the 16 strike has every
** index and image format. */
std::vector<Strike> Strikes() {
  // Strikes 10 and 12 each hold one solid glyph, id 10, under index format 1 and image format 1.
  Strike s10{10, 8, -2, {{1, 1, {G{10, 10, 10, 0, 8, 10, Bytes(20, 0xFF)}}}}};
  Strike s12{12, 9, -2, {{1, 1, {G{10, 12, 12, 0, 9, 12, Bytes(24, 0xFF)}}}}};
  Strike s16{16, 10, -3, {}};
  s16.subs.push_back({1, 1, {Glyph(40), Glyph(42)}});  /* 41 has no data */
  s16.subs.push_back({3, 2, {Glyph(43)}});
  s16.subs.push_back({2, 5, {Glyph(44), Glyph(45)}});
  s16.subs.push_back({4, 6, {Glyph(46), Glyph(48)}});
  s16.subs.push_back({5, 5, {Glyph(50), Glyph(52)}});
  s16.subs.push_back({1, 7, {Glyph(53)}});
  s16.subs.push_back({1, 8, {Glyph(54)}}); /* format 8 is not read */
  // Glyph 55 is 10 × 2 in image format 2, so its rows are stored bit-aligned, as
  // BitAlignedRowsDecode checks.
  s16.subs.push_back({1, 2, {G{55, 10, 2, 0, 2, 10, {0xFF, 0xC0, 0xFF, 0xC0}}}});
  // Glyph 56 is a solid 4 × 4 block with bearing x 0, used by the scaling test.
  s16.subs.push_back({1, 1, {G{56, 4, 4, 0, 4, 4, Bytes(4, 0xF0)}}});
  return {s10, s12, s16};
}

/* A registered 'DUMY' font over the tables, removed at the end. */
struct SBitFont {
  uint32_t id;
  explicit SBitFont(const Bytes &eblc, const Bytes &ebdt) {
    // The font holds EBDT, EBLC and a cmap with one (1,0) format 0 subtable.
    Bytes font = MakeSfnt({{"EBDT", ebdt}, {"EBLC", eblc}, {"cmap", MakeCmap({{1, 0, MakeFormat0(0)}})}});
    uint8_t *copy = new uint8_t[font.size()];
    std::memcpy(copy, font.data(), font.size());
    /* the registry frees owned data with vnMemory::Delete: give it a copy of its own */
    uint8_t *owned = (uint8_t *)vnMemory::NewCopy((int32_t)font.size(), copy);
    delete[] copy;
    // id is the registry's handle for the font; the destructor removes the font by it.
    id = vnGFontList::AddMemoryFont((uint32_t)font.size(), owned, true, kvnFontFormat_Dummy);
  }
  // Tables runs once for each half of the pair; MakeTables builds the same bytes each time, so
  // both halves match.
  explicit SBitFont(const std::vector<Strike> &strikes) : SBitFont(Tables(strikes).first, Tables(strikes).second) {}
  ~SBitFont() { vnGFontList::RemoveFont(id); }
  static std::pair<Bytes, Bytes> Tables(const std::vector<Strike> &strikes) {
    Bytes a, b;
    MakeTables(strikes, &a, &b);
    return {a, b};
  }
};

/* A context for the font at a text size (identity matrix). */
struct Ctx {
  // desc is declared before ctx, so it is built first and ctx can read desc.d. The destructor
  // deletes ctx before desc is destroyed.
  DescHolder desc;
  vnGSBitContext *ctx;
  Ctx(uint32_t fontID, vnFixed size, uint16_t flags = 0)
      : desc(MakeStrikeDesc(&vnGCreateEmbeddedBitmapContext, PlainRecord(fontID, size, flags))),
        ctx(new vnGSBitContext(desc.d)) {}
  ~Ctx() { delete ctx; }
  vnGGlyph Metrics(uint16_t code) {
    vnGGlyph g{};
    g.fCharCode = code;
    ctx->GetGlyphMetrics(&g);
    return g;
  }
  Bytes Image(vnGGlyph &g) {
    // Sized from the metrics GetGlyphMetrics filled in, plus one sentinel byte of 0xEE that is
    // checked and dropped before the image is returned.
    Bytes img((size_t)g.fHeight * g.fRowBytes + 1, 0xEE);
    ctx->GetGlyphImage(&g, img.data());
    EXPECT_EQ(img.back(), 0xEE); /* nothing past the image */
    img.pop_back();
    return img;
  }
};

TEST(SBitContext, StrikeNearestTheSizeLaterOnTies) {
  SBitFont font(Strikes());
  struct Case {
    int size, ppem;
  } cases[] = {{13, 12}, {14, 16}, {10, 10}, {11, 12}, {16, 16}, {40, 16}, {1, 10}};
  // Sizes are whole pixels shifted into 16.16. Size 13 is nearer 12 than 16. Size 14 lies 2 from
  // both 12 and 16, and 11 lies 1 from both 10 and 12; each tie takes the later strike. Sizes
  // beyond the ends take 10 or 16.
  for (const Case &c : cases) {
    Ctx ctx(font.id, c.size << 16);
    EXPECT_EQ(ctx.ctx->fPpemY, c.ppem) << c.size;
  }
  /* The create proc makes this context for 'DUMY' fonts. */
  DescHolder d(MakeStrikeDesc(&vnGScalerContextT2K::Create, PlainRecord(font.id, 16 << 16, 0)));
  vnGScalerContext *made = vnGScalerContextT2K::Create(d.d);
  EXPECT_NE(dynamic_cast<vnGSBitContext *>(made), nullptr);
  delete made;
}

TEST(SBitContext, EveryFormatGivesTheStrikeBitsAt16) {
  SBitFont font(Strikes());
  // Both contexts use the 16 strike at scale 1, so the strike matrix is the identity.
  Ctx bw(font.id, 16 << 16), aa(font.id, 16 << 16, kScalerFlag_AntiAlias);
  vnMatrix identity;
  identity.Reset();
  EXPECT_TRUE(bw.ctx->fStrikeMatrix == identity);
  // These ids span index formats 1 to 5 and image formats 1, 2, 5, 6 and 7, and all decode to the
  // same pattern and metrics.
  for (uint16_t id : {40, 42, 43, 44, 45, 46, 48, 50, 52, 53}) {
    vnGGlyph g = bw.Metrics(id);
    EXPECT_EQ(g.fWidth, 11) << id;
    EXPECT_EQ(g.fHeight, 5) << id;
    // Metrics are in 16.16. Bearing x 1 gives fLeft 0x10000, bearing y 4 gives fTop −4 << 16
    // because y grows downward, and advance 12 gives 12 << 16.
    EXPECT_EQ(g.fLeft, 0x10000) << id;
    EXPECT_EQ(g.fTop, -0x40000) << id;
    EXPECT_EQ(g.fAdvanceX, 12 << 16) << id;
    EXPECT_EQ(g.fAdvanceY, 0) << id;
    EXPECT_EQ(g.fRowBytes, 2u) << id;
    EXPECT_EQ(bw.Image(g), kPattern) << id;
    vnGGlyph a = aa.Metrics(id);
    // Anti-aliased images use one coverage byte per pixel, 11 per row: 0xFF where the pattern bit
    // is set and 0 elsewhere.
    EXPECT_EQ(a.fRowBytes, 11u);
    Bytes cover = aa.Image(a);
    for (int y = 0; y < 5; y++)
      for (int x = 0; x < 11; x++)
        EXPECT_EQ(cover[y * 11 + x], (kPattern[y * 2 + x / 8] & (0x80 >> (x % 8))) ? 0xFF : 0) << id;
  }
  /* Absent: no data, an unread image format, outside every range. */
  for (uint16_t id : {41, 54, 60, 5}) {
    // Glyph 41 has a zero-length record in a format 1 range, 54 has image format 8, 60 lies past
    // glyph 56, and 5 lies before glyph 40.
    vnGGlyph g = bw.Metrics(id);
    EXPECT_EQ(g.fWidth, 0) << id;
    EXPECT_EQ(g.fHeight, 0) << id;
    EXPECT_EQ(g.fAdvanceX, 0) << id;
  }
}

TEST(SBitContext, BitAlignedRowsDecode) {
  G g{55, 10, 2, 0, 2, 10, {0xFF, 0xC0, 0xFF, 0xC0}};
  // Two 10-bit rows run together into 20 set bits, 0xFF 0xFF 0xF0.
  EXPECT_EQ(BitAligned(g), (Bytes{0xFF, 0xFF, 0xF0}));
  SBitFont font(Strikes());
  Ctx bw(font.id, 16 << 16);
  vnGGlyph m = bw.Metrics(55);
  // The context returns byte-aligned rows whatever alignment the data is stored in.
  EXPECT_EQ(bw.Image(m), (Bytes{0xFF, 0xC0, 0xFF, 0xC0}));
}

TEST(SBitContext, TwiceTheStrikeSizeAntiAliased) {
  SBitFont font(Strikes());
  // Size 32 is nearest the 16 strike, so that strike is scaled by 2.
  Ctx aa(font.id, 32 << 16, kScalerFlag_AntiAlias);
  EXPECT_EQ(aa.ctx->fPpemY, 16);
  vnGGlyph g = aa.Metrics(56); /* a solid 4 x 4 block */
  // At scale 2 the 4 × 4 block gives an 8 × 8 box with top −8 and advance 8, in 16.16.
  EXPECT_EQ(g.fWidth, 8);
  EXPECT_EQ(g.fHeight, 8);
  EXPECT_EQ(g.fLeft, 0);
  EXPECT_EQ(g.fTop, -(8 << 16));
  EXPECT_EQ(g.fAdvanceX, 8 << 16);
  Bytes cover = aa.Image(g);
  // Only the 6 × 6 interior is required to be full coverage; the last two rows and columns are not
  // checked.
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++)
      if (x < 6 && y < 6) {
        EXPECT_EQ(cover[y * 8 + x], 0xFF) << x << "," << y;
      }
  /* The outline is the record's box as it is, not mapped a second time. */
  vnPath path;
  aa.ctx->GetGlyphPath(&g, &path);
  vnRect b;
  path.ComputeBounds(&b, true);
  EXPECT_EQ(b.fLeft, 0);
  EXPECT_EQ(b.fTop, -(8 << 16));
  EXPECT_EQ(b.fRight, 8 << 16);
  EXPECT_EQ(b.fBottom, 0);
}

TEST(SBitContext, FontMetricsFromTheStrike) {
  SBitFont font(Strikes());
  Ctx c(font.id, 16 << 16);
  vnPoint asc, desc, dir;
  c.ctx->GetFontMetrics(&asc, &desc, &dir);
  EXPECT_EQ(asc.fX, 0);
  // Ascender 10 becomes −10 in 16.16 and descender −3 becomes +3, matching y-down space; the
  // direction is one pixel along x.
  EXPECT_EQ(asc.fY, -(10 << 16));
  EXPECT_EQ(desc.fY, 3 << 16);
  EXPECT_EQ(dir.fX, 0x10000);
  EXPECT_EQ(dir.fY, 0);
  // Null is accepted for every output.
  c.ctx->GetFontMetrics(nullptr, nullptr, nullptr);
}

/* Damages the tables of the 16 strike and checks that glyph 40 (index
** format 1) or the damaged one is absent, and nothing is read astray. */
TEST(SBitContext, CorruptOffsetsGiveAbsentGlyphs) {
  // One strike with three subtables, of index formats 1, 4 and 5.
  std::vector<Strike> strikes = {Strike{16, 10, -3, {{1, 1, {Glyph(40)}}, {4, 6, {Glyph(46)}}, {5, 5, {Glyph(50)}}}}};
  Bytes eblc, ebdt;
  MakeTables(strikes, &eblc, &ebdt);
  // arr is the first strike's array offset, read at EBLC byte 8. The three 8-byte entries hold
  // their subtable offsets at +4, +12 and +20, which give the absolute positions sub0, sub1 and
  // sub2.
  uint32_t arr = bo_get_be32(eblc.data() + 8);
  uint32_t sub0 = arr + bo_get_be32(eblc.data() + arr + 4);
  uint32_t sub1 = arr + bo_get_be32(eblc.data() + arr + 12);
  uint32_t sub2 = arr + bo_get_be32(eblc.data() + arr + 20);
  // Each damage rewrites one field in a copy of EBLC. In a subtable header, imageDataOffset is at
  // +4 and format 1's first two offsets are at +8 and +12; format 4's count and format 5's image
  // size are at +8. EBLC +16 is the first strike's subtable count. Glyph 40's record is 12 bytes
  // (5 of metrics, 7 of image), so offset 30 runs backward and an end of 8 is too short.
  struct Damage {
    const char *what;
    uint16_t glyph;
    std::function<void(Bytes &, Bytes &)> f;
  } damages[] = {
      {"subtable offset past the table", 40, [&](Bytes &l, Bytes &) { bo_put_be32(l.data() + arr + 4, 0x7FFFFFF0); }},
      {"offset past the data", 40, [&](Bytes &l, Bytes &) { bo_put_be32(l.data() + sub0 + 12, 0xFFFFFF00); }},
      {"image data offset past the data", 40, [&](Bytes &l, Bytes &) { bo_put_be32(l.data() + sub0 + 4, 0xFFFFFFF0); }},
      {"offsets decreasing", 40, [&](Bytes &l, Bytes &) { bo_put_be32(l.data() + sub0 + 8, 30); }},
      {"data shorter than w x h bits", 40, [&](Bytes &l, Bytes &) { bo_put_be32(l.data() + sub0 + 12, 8); }},
      {"format 4 count past the table", 47, [&](Bytes &l, Bytes &) { bo_put_be32(l.data() + sub1 + 8, 0xFFFFFFFF); }},
      {"format 5 image size huge", 50, [&](Bytes &l, Bytes &) { bo_put_be32(l.data() + sub2 + 8, 0xFFFFFFFF); }},
      {"subtable count past the table", 60, [&](Bytes &l, Bytes &) { bo_put_be32(l.data() + 16, 0xFFFFFFFF); }},
      {"index array past the table", 40, [&](Bytes &l, Bytes &) { bo_put_be32(l.data() + 8, 0xFFFFFFF0); }},
  };
  for (const Damage &d : damages) {
    // The copies keep the untouched tables for the next damage; the EBDT copy is passed on
    // unchanged.
    Bytes l = eblc, t = ebdt;
    d.f(l, t);
    SBitFont font(l, t);
    Ctx c(font.id, 16 << 16, kScalerFlag_AntiAlias);
    vnGGlyph g = c.Metrics(d.glyph);
    EXPECT_EQ(g.fWidth, 0) << d.what;
    EXPECT_EQ(g.fHeight, 0) << d.what;
    /* A strike count beyond the table is limited to the records it holds. */
  }
  Bytes l = eblc;
  // EBLC byte 4 is the strike count.
  bo_put_be32(l.data() + 4, 0xFFFFFFFF);
  {
    SBitFont font(l, ebdt);
    Ctx c(font.id, 16 << 16);
    EXPECT_EQ(c.Metrics(40).fWidth, 11);
  }
  /* No strike at all: every glyph is absent. */
  bo_put_be32(l.data() + 4, 0);
  {
    SBitFont font(l, ebdt);
    Ctx c(font.id, 16 << 16);
    vnGGlyph g = c.Metrics(40);
    EXPECT_EQ(g.fWidth, 0);
    EXPECT_EQ(g.fAdvanceX, 0);
  }
}

/* Fonts that cannot map a code or have no strike: measuring and drawing
** text give nothing, and nothing is thrown. */
TEST(SBitContext, UnmappableFontsMeasureAndDrawNothing) {
  // Glyphs 65 and 66 have bitmaps, so only the cmap or the missing strike keeps "AB" from being
  // drawn.
  std::vector<Strike> strikes = {Strike{16, 10, -3, {{1, 1, {Glyph(65), Glyph(66)}}}}};
  Bytes eblc, ebdt;
  MakeTables(strikes, &eblc, &ebdt);
  Bytes noStrike = eblc;
  bo_put_be32(noStrike.data() + 4, 0);
  Bytes shortFormat0 = MakeFormat0(0);
  // Writes 0x100 into the length field at offset 2 of the format 0 subtable.
  Set16(shortFormat0, 2, 0x100);
  Bytes format4 = MakeFormat4({{65, 66, 0, {}}, {0xFFFF, 0xFFFF, 1, {}}});
  struct Case {
    const char *what;
    std::vector<std::pair<const char *, Bytes>> tables;
  } cases[] = {
      {"no cmap", {{"EBDT", ebdt}, {"EBLC", eblc}}},
      {"no (1,0) cmap", {{"EBDT", ebdt}, {"EBLC", eblc}, {"cmap", MakeCmap({{3, 1, format4}})}}},
      {"format 0 of another length", {{"EBDT", ebdt}, {"EBLC", eblc}, {"cmap", MakeCmap({{1, 0, shortFormat0}})}}},
      {"no strikes", {{"EBDT", ebdt}, {"EBLC", noStrike}, {"cmap", MakeCmap({{1, 0, MakeFormat0(0)}})}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The glyph cache is purged before and after each case, so no case sees glyphs cached for an
    // earlier font.
    PurgeGlyphCache();
    Bytes font = MakeSfnt(c.tables);
    uint8_t *owned = (uint8_t *)vnMemory::NewCopy((int32_t)font.size(), font.data());
    uint32_t id = vnGFontList::AddMemoryFont((uint32_t)font.size(), owned, true, kvnFontFormat_Dummy);
    vnGAttribute *attr = new vnGAttribute(1);
    attr->SetTextFont(id);
    attr->SetTextSize(16 << 16);
    OwnedBitmap bm(kConfig_16, 40, 30);
    vnMatrix matrix;
    matrix.Reset();
    vnRegion clip;
    clip.SetRectLTRB(0, 0, 40, 30);
    vnRawDraw draw;
    draw.fBitmap = &bm.bitmap;
    draw.fMatrix = &matrix;
    draw.fAttribute = attr;
    draw.fClip = &clip;
    draw.fBounder = nullptr;
    ReportLines lines;
    // ThrownBy gives {−1, −1} when nothing is thrown. The measured width is 0, and drawing leaves
    // the 40 × 30 bitmap blank.
    EXPECT_EQ(ThrownBy([&] { EXPECT_EQ(attr->MeasureText(2, "AB"), 0); }), (vnException{-1, -1}));
    EXPECT_EQ(ThrownBy([&] { RawDrawText(&draw, 2, "AB", 5 << 16, 20 << 16); }), (vnException{-1, -1}));
    EXPECT_EQ(bm.bitmap.fImage[0], 0);
    bool blank = true;
    for (int y = 0; y < 30; y++)
      for (int x = 0; x < 40; x++) blank &= bm.At16(x, y) == 0;
    EXPECT_TRUE(blank);
    attr->UnRef();
    PurgeGlyphCache();
    vnGFontList::RemoveFont(id);
  }
}

/* A format 5 image (no metrics of its own) under an index without metrics
** is absent: its one data byte is not read as five bytes of metrics. */
TEST(SBitContext, BitAlignedImageWithoutMetricsIsAbsent) {
  // Glyph 40 pairs image format 5 with index format 1, so neither holds its metrics. Glyph 41 uses
  // index format 2, whose big metrics serve it, and its one byte 0x80 is its single pixel.
  SBitFont font({Strike{16, 10, -3, {{1, 5, {G{40, 1, 1, 0, 1, 1, {0x80}}}}, {2, 5, {G{41, 1, 1, 0, 1, 1, {0x80}}}}}}});
  vnFreeRegisteredBuffers(); /* the glyph buffer is allocated for this glyph alone */
  Ctx c(font.id, 16 << 16);
  vnGGlyph g = c.Metrics(40);
  EXPECT_EQ(g.fWidth, 0);
  EXPECT_EQ(g.fHeight, 0);
  EXPECT_EQ(g.fAdvanceX, 0);
  g = c.Metrics(41);
  EXPECT_EQ(g.fWidth, 1);
  EXPECT_EQ(c.Image(g), Bytes{0x80});
}

TEST(SBitContext, MissingTablesAndBufferRegistry) {
  Bytes font = MakeSfnt({{"cmap", MakeCmap({{1, 0, MakeFormat0(0)}})}});
  uint8_t *owned = (uint8_t *)vnMemory::NewCopy((int32_t)font.size(), font.data());
  uint32_t id = vnGFontList::AddMemoryFont((uint32_t)font.size(), owned, true, kvnFontFormat_Dummy);
  {
    ReportLines lines;
    DescHolder desc(MakeStrikeDesc(&vnGCreateEmbeddedBitmapContext, PlainRecord(id, 16 << 16, 0)));
    // Without EBLC and EBDT the constructor fails an assertion, which is thrown as {1, 0} and
    // reported as a line.
    EXPECT_EQ(ThrownBy([&] { delete new vnGSBitContext(desc.d); }), (vnException{1, 0}));
    EXPECT_TRUE(IsAssertLine(lines.lines().back(), "missing bloc/bdat tables"));
  }
  vnGFontList::RemoveFont(id);

  // Null and never-registered pointers are refused.
  EXPECT_FALSE(vnRegisterBuffer(nullptr));
  int a = 0;
  EXPECT_FALSE(vnUnregisterBuffer(&a));
  SBitFont sfont(Strikes());
  {
    Ctx c(sfont.id, 16 << 16);
    EXPECT_EQ(c.Metrics(40).fWidth, 11);
    // Reading a glyph has registered the context's glyph buffer; freeing the registered buffers
    // empties the registry while the context still lives.
    EXPECT_FALSE(vnRegisteredBuffersEmpty());
    vnFreeRegisteredBuffers();
    EXPECT_TRUE(vnRegisteredBuffersEmpty());
    /* The next use allocates afresh. */
    vnGGlyph g = c.Metrics(43);
    EXPECT_EQ(c.Image(g), kPattern);
    EXPECT_FALSE(vnRegisteredBuffersEmpty());
  }
  uint32_t *block = new uint32_t[1];
  EXPECT_TRUE(vnRegisterBuffer(block));
  EXPECT_TRUE(vnUnregisterBuffer(block));
  // A second unregister fails, so a buffer is held in the registry at most once.
  EXPECT_FALSE(vnUnregisterBuffer(block));
  delete[] block;
}

/* Seeds of drawlib/fuzz/sbit_fuzz.cpp: fonts of EBLC/EBDT strikes (every
** index and image format) with a cmap, as the registry gets them. */
TEST(FuzzSeeds, sbit) {
  auto dir = ts::FuzzSeedDir("sbit");
  // Seeds are written only when a seed directory is given.
  if (dir.empty()) GTEST_SKIP() << "KIT_FUZZ_SEED_DIR is unset";
  auto font = [](const std::vector<Strike> &strikes) {
    Bytes eblc, ebdt;
    MakeTables(strikes, &eblc, &ebdt);
    return MakeSfnt({{"EBDT", ebdt}, {"EBLC", eblc}, {"cmap", MakeCmap({{1, 0, MakeFormat0(0)}})}});
  };
  ts::WriteFile(dir / "strikes", font(Strikes()));
  /* characters 'A' (65) and '!' (33) mapped straight to their glyphs */
  Strike small{9, 7, -2, {{1, 1, {Glyph(33), Glyph(65)}}, {4, 2, {Glyph(103), Glyph(233)}}}};
  ts::WriteFile(dir / "small", font({small}));
  // The big strike's 20 × 30 glyphs take 3 bytes per row, 90 in all, under index format 2 with
  // bit-aligned image format 5.
  Strike big{40, 30, -8, {{2, 5, {Glyph(33, Bytes(90, 0xF0), 20, 30), Glyph(34, Bytes(90, 0x0F), 20, 30)}}}};
  // Two strikes in one font, of ppem 9 and 40.
  ts::WriteFile(dir / "two", font({small, big}));
}

}  // namespace
}  // namespace vngsbitcontext_test
