/*
** The embedded-bitmap scaler context: strike choice, glyph location,
** metrics, decoding and resampling, and the shared scratch buffers.
*/
#include "vngsbitcontext.h"

#include <cstring>
#include <new>
#include <vector>

#include "platform/byteorder.h"
#include "vnfont.h"
#include "vnfontregistry.h"
#include "vngbitmap.h"
#include "vnmemory.h"

namespace vngsbitcontext {
namespace {

// Reads embedded bitmap glyphs from a font's location and data tables, preferring bloc and bdat
// over EBLC and EBDT. The constructor reads the location table into a shared scratch buffer, picks
// the strike whose vertical ppem is nearest the wanted size, and builds fStrikeMatrix from strike
// pixels to device space. FindGlyph walks the strike's index subtables to an offset and length in
// the data table, checking both table lengths. LoadGlyph reads the bytes into a second shared
// buffer and checks that metrics and image fit. A global registry lists the shared blocks so that
// vnFreeRegisteredBuffers can release all of them.
const uint32_t kTagEBLC = vnDescTag('E', 'B', 'L', 'C');
const uint32_t kTagBloc = vnDescTag('b', 'l', 'o', 'c');
const uint32_t kTagEBDT = vnDescTag('E', 'B', 'D', 'T');
const uint32_t kTagBdat = vnDescTag('b', 'd', 'a', 't');
// Each strike's size record takes 48 bytes after the table's 8-byte header.
const uint32_t kSizeTableBytes = 48;

/* ---- the buffer registry ---- */

struct RegistryNode {
  void *block;
  RegistryNode *next;
};
// A singly linked list with the newest block first; every shared block is listed here.
RegistryNode *gRegistry = nullptr;

/* A scratch buffer kept across contexts, in 32-bit words. */
struct SharedBuffer {
  uint32_t *block;
  uint32_t words;
};
SharedBuffer gTableBuffer = {nullptr, 0};
SharedBuffer gGlyphBuffer = {nullptr, 0};

/* A buffer of at least bytes bytes (see the file comment of the header). */
uint8_t *Grow(SharedBuffer *b, uint32_t bytes) {
  // An empty registry means every block has been freed, so any pointer still kept here is dropped
  // instead of reused.
  if (vnRegisteredBuffersEmpty()) *b = {nullptr, 0}; /* freed with the registry */
  // Bytes are rounded up to whole words in 64 bits, so UINT32_MAX cannot wrap. For example, 10
  // bytes give 3 words.
  uint32_t words = (uint32_t)(((uint64_t)bytes + 3) / 4);
  // A large enough block is reused as it is. Growing does not keep the old contents.
  if (b->block && b->words >= words) return (uint8_t *)b->block;
  if (b->block) {
    vnUnregisterBuffer(b->block);
    delete[] b->block;
    *b = {nullptr, 0};
  }
  // Zero bytes still get one word, because registration refuses a nil block.
  uint32_t *block = new uint32_t[words ? words : 1];
  // If registration fails, the new block is freed and bad_alloc is thrown; the buffer has already
  // been cleared, so nothing dangles.
  if (!vnRegisterBuffer(block)) {
    delete[] block;
    throw std::bad_alloc();
  }
  *b = {block, words};
  return (uint8_t *)block;
}

/* ---- reading ---- */

inline bool Fits(uint64_t offset, uint64_t length, uint64_t limit) { return offset <= limit && length <= limit - offset; }

void ReadMetrics(const uint8_t *p, vnSBitMetrics *m) {
  // Five bytes in order: height, width, signed bearing X, signed bearing Y, advance.
  m->fHeight = p[0];
  m->fWidth = p[1];
  m->fBearingX = (int8_t)p[2];
  m->fBearingY = (int8_t)p[3];
  m->fAdvance = p[4];
}

/* Bytes of metrics before the image, by image format; -1 unsupported. */
int32_t MetricsBytes(uint32_t imageFormat) {
  // Formats 1 and 2 lead with 5 bytes of metrics, 6 and 7 with 8, and 5 with none; ReadMetrics
  // reads only the first five in every case.
  switch (imageFormat) {
    case 1:
    case 2: return 5;
    case 5: return 0;
    case 6:
    case 7: return 8;
    default: return -1;
  }
}

inline bool BitAligned(uint32_t imageFormat) { return imageFormat == 2 || imageFormat == 5 || imageFormat == 7; }

uint64_t ImageBytes(uint32_t imageFormat, uint32_t w, uint32_t h) {
  // Bit-aligned formats pack rows with no padding. At w = 10 and h = 3 that is 30 bits, or 4
  // bytes; byte-aligned rows need 3 * 2 = 6 bytes.
  if (BitAligned(imageFormat)) return ((uint64_t)w * h + 7) / 8;
  return (uint64_t)h * ((w + 7) / 8);
}

/* The glyph's bits into byte-aligned rows of (w + 7) / 8 bytes, the last
** byte of each row keeping only its top w % 8 bits. */
void DecodeRows(const uint8_t *img, uint32_t imageFormat, uint32_t w, uint32_t h, uint8_t *rows) {
  uint32_t rb = (w + 7) / 8;
  // At w = 10, for example, rb is 2 and the mask is 0xC0, keeping the two real bits of the last
  // byte.
  uint8_t lastMask = (w & 7) ? (uint8_t)(0xFF << (8 - (w & 7))) : 0xFF;
  for (uint32_t r = 0; r < h; r++) {
    uint8_t *dst = rows + (size_t)r * rb;
    if (!BitAligned(imageFormat)) {
      std::memcpy(dst, img + (size_t)r * rb, rb);
    } else {
      // Row r starts at bit r * w of the packed image. Each output byte takes the 8 bits from
      // there, joining two source bytes when the start is unaligned. At w = 10 and r = 1 this is
      // bit 10, so byte 1 with shift 2, and (img[1] << 8 | img[2]) >> 6 yields stream bits 10 to
      // 17.
      uint64_t bit = (uint64_t)r * w;
      for (uint32_t i = 0; i < rb; i++, bit += 8) {
        uint64_t byte = bit >> 3;
        uint32_t shift = (uint32_t)(bit & 7);
        uint32_t v = (uint32_t)img[byte] << 8;
        /* the second byte only when the row's bits reach it */
        if (shift && (uint64_t)r * w + w > (byte + 1) * 8) v |= img[byte + 1];
        dst[i] = (uint8_t)(v >> (8 - shift));
      }
    }
    // Bits past the row's width are cleared, so the later sampling sees only the glyph.
    if (rb) dst[rb - 1] &= lastMask;
  }
}

}  // namespace
}  // namespace vngsbitcontext

/* ---- the buffer registry ---------------------------------------------- */

bool vnRegisterBuffer(void *block) {
  using vngsbitcontext::RegistryNode;
  // Nil is refused. The nothrow node turns a failed allocation into false instead of an exception.
  if (block == nullptr) return false;
  RegistryNode *node = new (std::nothrow) RegistryNode{block, vngsbitcontext::gRegistry};
  if (node == nullptr) return false;
  vngsbitcontext::gRegistry = node;
  return true;
}

bool vnUnregisterBuffer(void *block) {
  using vngsbitcontext::RegistryNode;
  // A pointer to a link unlinks the head and inner nodes alike. A block that is not found returns
  // false, and the block itself is never freed here.
  for (RegistryNode **p = &vngsbitcontext::gRegistry; *p; p = &(*p)->next) {
    if ((*p)->block == block) {
      RegistryNode *dead = *p;
      *p = dead->next;
      delete dead;
      return true;
    }
  }
  return false;
}

void vnFreeRegisteredBuffers() {
  using vngsbitcontext::RegistryNode;
  // Each block is freed as a uint32_t array, matching how Grow allocates. The two shared buffers
  // are then cleared so they cannot point at freed blocks.
  while (RegistryNode *n = vngsbitcontext::gRegistry) {
    vngsbitcontext::gRegistry = n->next;
    delete[] (uint32_t *)n->block;
    delete n;
  }
  vngsbitcontext::gTableBuffer = {nullptr, 0};
  vngsbitcontext::gGlyphBuffer = {nullptr, 0};
}

bool vnRegisteredBuffersEmpty() { return vngsbitcontext::gRegistry == nullptr; }

/* ---- construction ----------------------------------------------------- */

vnGScalerContext *vnGCreateEmbeddedBitmapContext(const vnDescriptor *desc) { return new vnGSBitContext(desc); }

vnGSBitContext::vnGSBitContext(const vnDescriptor *desc)
    : vnGScalerContext(desc),
      fFont(nullptr),
      fLocOffset(0),
      fDataOffset(0),
      fIndexArrayOffset(0),
      fIndexTablesSize(0),
      fIndexSubTableCount(0),
      fHoriLineMetrics{},
      fPpemX(0),
      fPpemY(0),
      fLocLength(0),
      fDataLength(0) {
  using namespace vngsbitcontext;
  // The context works only with an sfnt font; any other font type fails the assertion.
  vnGFont *font = vnGFontList::FontByID(fRec.fFontID);
  fFont = dynamic_cast<vnGSfntFont *>(font);
  vnASSERT(fFont != nullptr, "font is nil");
  vnGFontAccess access(fFont);

  // An offset of zero is taken to mean the table is absent, so bloc and bdat are used whenever the
  // font has them.
  uint32_t locTag = fFont->GetTableOffset(kTagBloc) ? kTagBloc : kTagEBLC;
  uint32_t dataTag = fFont->GetTableOffset(kTagBdat) ? kTagBdat : kTagEBDT;
  fLocOffset = fFont->GetTableOffset(locTag);
  fDataOffset = fFont->GetTableOffset(dataTag);
  vnASSERT(fLocOffset != 0 && fDataOffset != 0, "missing bloc/bdat tables");
  /* The font's table directory only names tables that lie inside its data. */
  fLocLength = fFont->GetTableLength(locTag);
  fDataLength = fFont->GetTableLength(dataTag);

  /* The wanted ppem: the context matrix after the text size. */
  vnMatrix scale, M;
  scale.SetScale(fRec.fTextSize, fRec.fTextSize);
  M.SetConcat(fRec.fMatrix, scale);
  vnFixed l1 = vnVectorLength(M.fMat[vnMatrix::kSX], M.fMat[vnMatrix::kKX]);
  vnFixed l2 = vnVectorLength(M.fMat[vnMatrix::kKY], M.fMat[vnMatrix::kSY]);
  // The ppem is the longer of the two axis vectors, rounded from 16.16. For example, a length of
  // 0xC8000 (12.5) becomes (0xC8000 + 0x8000) >> 16 = 13.
  int32_t ppem = (int32_t)(((int64_t)(l1 > l2 ? l1 : l2) + 0x8000) >> 16);

  /* Strike choice over the records that lie inside the table. */
  uint8_t *table = Grow(&gTableBuffer, fLocLength);
  fFont->ReadDataSelf(fLocOffset, fLocLength, table);
  // The strike count at offset 4 is clamped to the records that fit. For example, a 200-byte table
  // holds (200 - 8) / 48 = 4 records.
  uint64_t count = fLocLength >= 8 ? bo_get_be32(table + 4) : 0;
  uint64_t room = fLocLength >= 8 ? (fLocLength - 8) / kSizeTableBytes : 0;
  if (count > room) count = room;
  const uint8_t *best = nullptr;
  int32_t bestDistance = 0;
  for (uint64_t i = 0; i < count; i++) {
    const uint8_t *rec = table + 8 + i * kSizeTableBytes;
    // Byte 45 of a record is its vertical ppem. Using <= means a later record at the same distance
    // wins.
    int32_t d = (int32_t)rec[45] - ppem;
    if (d < 0) d = -d;
    if (best == nullptr || d <= bestDistance) {
      best = rec;
      bestDistance = d;
    }
  }
  /* No strike: no index subtables, so every glyph is absent. */
  if (best == nullptr) {
    // Without a strike, the unscaled text matrix stands in, and every glyph lookup later fails.
    fStrikeMatrix = M;
    fMaskFormat = (fRec.fFlags & kScalerFlag_AntiAlias) ? kMaskFormat_A8 : kMaskFormat_Bit;
    return;
  }
  // Offset 0 holds the index array offset, 4 its size and 8 the subtable count; line metrics start
  // at 16, and the horizontal and vertical ppem sit at 44 and 45.
  fIndexArrayOffset = bo_get_be32(best);
  fIndexTablesSize = bo_get_be32(best + 4);
  fIndexSubTableCount = bo_get_be32(best + 8);
  std::memcpy(fHoriLineMetrics, best + 16, sizeof fHoriLineMetrics);
  fPpemX = best[44];
  fPpemY = best[45];

  vnMatrix unit;
  // Scaling by 1 / ppem makes fStrikeMatrix map strike pixels to device space; a zero ppem keeps a
  // scale of 1. For example, a text size of 24 with a 12 ppem strike gives a scale of 2.
  unit.SetScale(fPpemX ? vnFixDiv(0x10000, (vnFixed)fPpemX << 16) : 0x10000,
                fPpemY ? vnFixDiv(0x10000, (vnFixed)fPpemY << 16) : 0x10000);
  fStrikeMatrix.SetConcat(M, unit);
  fMaskFormat = (fRec.fFlags & kScalerFlag_AntiAlias) ? kMaskFormat_A8 : kMaskFormat_Bit;
}

/* ---- location --------------------------------------------------------- */

bool vnGSBitContext::FindGlyph(uint32_t g, vnSBitLocation *loc) {
  using namespace vngsbitcontext;
  // An index array that starts outside the location table means no glyph can be found.
  if (fIndexArrayOffset >= fLocLength) return false;
  uint64_t limit = fLocLength - fIndexArrayOffset; /* the array to the table's end */
  const uint8_t *arr =
      (const uint8_t *)fFont->ReadDataSelf(fLocOffset + fIndexArrayOffset, (uint32_t)limit, nullptr);
  const uint8_t *entry = nullptr;
  // Each 8-byte entry holds a first glyph, a last glyph and a subtable offset relative to the
  // array. Entries that would run past the table end stop the search.
  for (uint64_t i = 0; i < fIndexSubTableCount && Fits(i * 8, 8, limit); i++) {
    const uint8_t *e = arr + i * 8;
    if (bo_get_be16(e) <= g && g <= bo_get_be16(e + 2)) {
      entry = e;
      break;
    }
  }
  if (entry == nullptr) return false;
  // k is the glyph's position within the entry's range.
  uint32_t k = g - bo_get_be16(entry);
  uint64_t sub = bo_get_be32(entry + 4);
  if (!Fits(sub, 8, limit)) return false;
  const uint8_t *s = arr + sub;
  // The 8-byte subtable header holds the index format, the image format and the image data offset.
  uint32_t indexFormat = bo_get_be16(s), imageFormat = bo_get_be16(s + 2);
  uint64_t imageDataOffset = bo_get_be32(s + 4);
  uint64_t offset = 0, length = 0;
  loc->fMetricsInIndex = false;
  auto bigMetrics = [&](uint64_t at) {
    ReadMetrics(s + at, &loc->fMetrics);
    loc->fMetricsInIndex = true;
  };
  switch (indexFormat) {
    case 1:
    case 3: {
      // Formats 1 and 3 store an offset array of 4- or 2-byte entries, and a glyph's length is the
      // next offset minus its own, so entry k + 1 must fit. For example, offsets 100 and 130 give
      // offset 100 and length 30.
      uint32_t step = indexFormat == 1 ? 4 : 2;
      if (!Fits(sub + 8 + (uint64_t)k * step, 2 * step, limit)) return false;
      const uint8_t *o = s + 8 + (uint64_t)k * step;
      uint64_t a = step == 4 ? bo_get_be32(o) : bo_get_be16(o);
      uint64_t b = step == 4 ? bo_get_be32(o + 4) : bo_get_be16(o + 2);
      if (b < a) return false;
      offset = a;
      length = b - a;
      break;
    }
    // Format 2 uses one image size for every glyph, followed by metrics at 12, so glyph k starts
    // at k * size.
    case 2: {
      if (!Fits(sub + 8, 12, limit)) return false;
      length = bo_get_be32(s + 8);
      offset = (uint64_t)k * length;
      bigMetrics(12);
      break;
    }
    // Format 4 stores sorted 4-byte pairs of code and offset. The next pair's offset ends the
    // glyph, and a code above g stops the search early.
    case 4: {
      if (!Fits(sub + 8, 4, limit)) return false;
      uint64_t n = bo_get_be32(s + 8);
      bool found = false;
      for (uint64_t i = 0; i < n && Fits(sub + 12 + i * 4, 8, limit); i++) {
        const uint8_t *p = s + 12 + i * 4;
        uint32_t code = bo_get_be16(p);
        if (code > g) break;
        if (code == g) {
          uint64_t a = bo_get_be16(p + 2), b = bo_get_be16(p + 6);
          if (b < a) return false;
          offset = a;
          length = b - a;
          found = true;
          break;
        }
      }
      if (!found) return false;
      break;
    }
    // Format 5 holds a fixed image size, metrics at 12, a glyph count at 20 and sorted codes from
    // 24; the offset is the code's position times the size.
    case 5: {
      if (!Fits(sub + 8, 16, limit)) return false;
      length = bo_get_be32(s + 8);
      uint64_t n = bo_get_be32(s + 20);
      bool found = false;
      for (uint64_t i = 0; i < n && Fits(sub + 24 + i * 2, 2, limit); i++) {
        uint32_t code = bo_get_be16(s + 24 + i * 2);
        if (code > g) break;
        if (code == g) {
          offset = i * length;
          found = true;
          break;
        }
      }
      if (!found) return false;
      bigMetrics(12);
      break;
    }
    default: return false;
  }
  // The image data offset is relative to the data table, and the whole image must lie inside that
  // table.
  offset += imageDataOffset;
  if (!Fits(offset, length, fDataLength)) return false;
  if (MetricsBytes(imageFormat) < 0) return false;
  // The stored offset counts from the start of the font's data, as ReadDataSelf expects.
  loc->fOffset = (uint32_t)(fDataOffset + offset);
  loc->fImageFormat = imageFormat;
  loc->fLength = (uint32_t)length;
  return true;
}

bool vnGSBitContext::LoadGlyph(uint32_t g, vnSBitMetrics *m, vnSBitLocation *loc, const uint8_t **data) {
  using namespace vngsbitcontext;
  if (!FindGlyph(g, loc)) return false;
  int32_t head = MetricsBytes(loc->fImageFormat);
  // The glyph must be at least as long as its metrics header.
  if (loc->fLength < (uint32_t)head) return false;
  /* A format 5 image holds no metrics: without the index's, it has none to read. */
  if (head == 0 && !loc->fMetricsInIndex) return false;
  uint8_t *bytes = Grow(&gGlyphBuffer, loc->fLength);
  fFont->ReadDataSelf(loc->fOffset, loc->fLength, bytes);
  // Metrics from the index take precedence; otherwise they are read from the start of the image
  // bytes.
  if (loc->fMetricsInIndex)
    *m = loc->fMetrics;
  else
    ReadMetrics(bytes, m);
  /* The image must hold w x h bits. */
  if (ImageBytes(loc->fImageFormat, m->fWidth, m->fHeight) > loc->fLength - (uint32_t)head) return false;
  *data = bytes + head;
  return true;
}

/* ---- metrics, image, outline ------------------------------------------ */

void vnGSBitContext::GetGlyphMetrics(vnGGlyph *glyph) {
  vnGFontAccess access(fFont);
  // The character code is cut to 8 bits before it is mapped to a glyph.
  glyph->fGlyphID = fFont->MacGlyphIndex((uint8_t)glyph->fCharCode);
  vnSBitMetrics m;
  vnSBitLocation loc;
  const uint8_t *data = nullptr;
  glyph->fLeft = glyph->fTop = 0;
  // A glyph that cannot be loaded gets a zero box and a zero advance, so nothing is drawn.
  if (!LoadGlyph(glyph->fGlyphID, &m, &loc, &data)) {
    glyph->fWidth = glyph->fHeight = 0;
    glyph->fAdvanceX = glyph->fAdvanceY = 0;
    glyph->fRowBytes = 0;
    return;
  }
  glyph->fWidth = m.fWidth;
  glyph->fHeight = m.fHeight;
  // Bearings become 16.16; the top is negated because bearing Y counts upward.
  glyph->fLeft = (vnFixed)m.fBearingX * 0x10000;
  glyph->fTop = -(vnFixed)m.fBearingY * 0x10000;
  glyph->fAdvanceX = (vnFixed)m.fAdvance << 16;
  glyph->fAdvanceY = 0;
  // A translate-only matrix leaves strike pixels as they are; otherwise the advance and the box
  // are mapped and the size is rounded.
  if (fStrikeMatrix.GetType() & (kvnMatrixScale | kvnMatrixSkew)) {
    vnPoint adv = {glyph->fAdvanceX, 0};
    fStrikeMatrix.MapVectors(1, &adv, &adv);
    glyph->fAdvanceX = adv.fX;
    glyph->fAdvanceY = adv.fY;
    vnRect box = {glyph->fLeft, glyph->fTop, glyph->fLeft + ((vnFixed)m.fWidth << 16),
                  glyph->fTop + ((vnFixed)m.fHeight << 16)};
    vnRect mapped;
    fStrikeMatrix.MapRect(&box, &mapped);
    glyph->fLeft = mapped.fLeft;
    glyph->fTop = mapped.fTop;
    // For example, a mapped width of 10.5 pixels rounds to 11.
    glyph->fWidth = (uint16_t)(((int64_t)mapped.fRight - mapped.fLeft + 0x8000) >> 16);
    glyph->fHeight = (uint16_t)(((int64_t)mapped.fBottom - mapped.fTop + 0x8000) >> 16);
  }
  // A8 masks use one byte per pixel; bit masks use (width + 7) / 8 bytes per row.
  glyph->fRowBytes = fMaskFormat == kMaskFormat_A8 ? glyph->fWidth : (uint32_t)((glyph->fWidth + 7) >> 3);
}

void vnGSBitContext::GetGlyphImage(vnGGlyph *glyph, void *image) {
  using namespace vngsbitcontext;
  vnGFontAccess access(fFont);
  bool aa = fMaskFormat == kMaskFormat_A8;
  uint8_t *out = (uint8_t *)image;
  // The whole output is cleared first, so every early return leaves a blank glyph.
  size_t outSize = (size_t)glyph->fHeight * glyph->fRowBytes;
  std::memset(out, 0, outSize);
  uint32_t g = fFont->MacGlyphIndex((uint8_t)glyph->fCharCode);
  vnSBitMetrics m;
  vnSBitLocation loc;
  const uint8_t *data = nullptr;
  if (!LoadGlyph(g, &m, &loc, &data)) return;
  uint32_t w = m.fWidth, h = m.fHeight, rb = (w + 7) / 8;
  if (w == 0 || h == 0) return;
  std::vector<uint8_t> bits((size_t)h * rb), cover;
  DecodeRows(data, loc.fImageFormat, w, h, bits.data());
  if (aa) {
    cover.resize((size_t)h * w);
    for (uint32_t y = 0; y < h; y++)
      for (uint32_t x = 0; x < w; x++)
        cover[(size_t)y * w + x] = (bits[(size_t)y * rb + (x >> 3)] & (0x80 >> (x & 7))) ? 0xFF : 0;
  }

  /* T maps strike image coordinates to device ones; I steps back. */
  vnMatrix offset, T, I;
  offset.SetTranslate((vnFixed)m.fBearingX * 0x10000, -(vnFixed)m.fBearingY * 0x10000);
  T.SetConcat(fStrikeMatrix, offset);
  // A matrix that cannot be inverted leaves the glyph blank.
  if (!T.Invert(&I)) return;
  vnRect src = {0, 0, (vnFixed)(w << 16), (vnFixed)(h << 16)}, D;
  T.MapRect(&src, &D);
  vnPoint start = {D.fLeft, D.fTop};
  // Sampling starts at the source point under the mapped box's top-left corner. Each output column
  // and row then adds a fixed step taken from I.
  I.MapPoints(1, &start, &start);
  vnFixed colU = I.fMat[vnMatrix::kSX], colV = I.fMat[vnMatrix::kKY];
  vnFixed rowU = I.fMat[vnMatrix::kKX], rowV = I.fMat[vnMatrix::kSY];
  int64_t ru = start.fX, rv = start.fY;
  for (uint32_t oy = 0; oy < glyph->fHeight; oy++, ru += rowU, rv += rowV) {
    uint8_t *row = out + (size_t)oy * glyph->fRowBytes;
    int64_t u = ru, v = rv;
    for (uint32_t ox = 0; ox < glyph->fWidth; ox++, u += colU, v += colV) {
      int64_t px = u >> 16, py = v >> 16;
      // Samples outside the strike image are skipped and stay zero.
      if (px < 0 || px >= (int64_t)w || py < 0 || py >= (int64_t)h) continue;
      if (!aa) {
        if (bits[(size_t)py * rb + (size_t)(px >> 3)] & (0x80 >> (px & 7))) row[ox >> 3] |= (uint8_t)(0x80 >> (ox & 7));
        continue;
      }
      const uint8_t *r0 = cover.data() + (size_t)py * w;
      // At the right and bottom edges the neighbour falls back to the same pixel.
      const uint8_t *r1 = py + 1 < (int64_t)h ? r0 + w : r0;
      int32_t x1 = px + 1 < (int64_t)w ? 1 : 0;
      // The weights come from the fractional parts of u and v, and vnFilter4 blends the four
      // neighbours with them.
      const int32_t *wt = vnFilterWeights((vnFixed)u, (vnFixed)v);
      vnASSERT(wt[0] + wt[1] + wt[2] + wt[3] == 16, "bad table");
      row[ox] = (uint8_t)vnFilter4(r0[px], r0[px + x1], r1[px], r1[px + x1], wt);
    }
  }
}

// The path is the glyph's bounding rectangle, not an outline.
void vnGSBitContext::GetGlyphPath(vnGGlyph *glyph, vnPath *path) {
  /* The record's box is already in device pixels: it is not mapped again. */
  vnRect box = {glyph->fLeft, glyph->fTop, w32_add(glyph->fLeft, w32_shl(glyph->fWidth, 16)),
                w32_add(glyph->fTop, w32_shl(glyph->fHeight, 16))};
  path->AddRect(&box);
}

void vnGSBitContext::GetFontMetrics(vnPoint *ascent, vnPoint *descent, vnPoint *direction) {
  // Bytes 0 and 1 are the signed ascender and descender; they are negated because y grows
  // downward.
  vnPoint v[3] = {{0, -((vnFixed)(int8_t)fHoriLineMetrics[0] * 0x10000)},
                  {0, -((vnFixed)(int8_t)fHoriLineMetrics[1] * 0x10000)},
                  {0x10000, 0}};
  fStrikeMatrix.MapVectors(3, v, v);
  if (ascent) *ascent = v[0];
  if (descent) *descent = v[1];
  if (direction) {
    vnFixed len = vnVectorLength(v[2].fX, v[2].fY);
    // The baseline direction is normalised to unit length; a zero length gives a zero vector.
    direction->fX = len ? vnFixDiv(v[2].fX, len) : 0;
    direction->fY = len ? vnFixDiv(v[2].fY, len) : 0;
  }
}
