/*
** Whole-file writer and checked reader.  The writer computes every offset
** in 64 bits and refuses a layout that would not fit the 32-bit fields;
** the reader checks each table and record against the file size before it
** copies anything.
*/
#include "ztx/ztxfile.h"

#include "assetcommon/beio.h"
#include "platform/byteorder.h"

#include <cstring>

// Maps each ZtxStatus to its message; a value outside the listed cases falls through to "unknown
// error".
const char *ztx_status_text(ZtxStatus s) {
  switch (s) {
    case ZTX_OK: return "ok";
    case ZTX_ERR_FLAGS: return "invalid pixel type or colour space";
    case ZTX_ERR_LEVELS: return "invalid level count";
    case ZTX_ERR_SIZE: return "size cannot be stored";
    case ZTX_ERR_PIXELS: return "pixel data does not match the size";
    case ZTX_ERR_CLUT: return "invalid colour table";
    case ZTX_ERR_TOO_BIG: return "file would exceed 4 GiB";
    case ZTX_ERR_CREATE: return "file cannot be created";
    case ZTX_ERR_WRITE: return "file cannot be written";
    case ZTX_ERR_OPEN: return "file cannot be read";
    case ZTX_ERR_MAGIC: return "not a ZTX file";
    case ZTX_ERR_TRUNCATED: return "file is truncated or its offsets are invalid";
  }
  return "unknown error";
}

// Checks in a fixed order (flags, level count of 1 to ZTX_MAX_LEVELS, then each level's two sides,
// pixel byte count and colour table) and returns the first failure; badSide, when given, receives
// the side value that was refused.
ZtxStatus ztx_check_material(const ZtxMaterialData &m, int32_t *badSide) {
  if (!ztx_flags_valid(m.flags)) return ZTX_ERR_FLAGS;
  if (m.levels.empty() || m.levels.size() > (size_t)ZTX_MAX_LEVELS) return ZTX_ERR_LEVELS;
  uint32_t capacity = ztx_clut_capacity(m.flags);
  for (const ZtxLevelData &l : m.levels) {
    for (int32_t side : {l.width, l.height}) {
      if (ztx_check_side(side) != ZTX_SIDE_OK) {
        if (badSide) *badSide = side;
        return ZTX_ERR_SIZE;
      }
    }
    // The expected byte count comes from the quarter sides, exact because the side check has
    // passed: an 8x8 4-bit level gives 2 * 2 * 16 / 2 = 32 bytes.
    if (l.pixels.size() != ztx_pixel_bytes(m.flags, (uint8_t)(l.width / 4), (uint8_t)(l.height / 4)))
      return ZTX_ERR_PIXELS;
    // A type with capacity 0 must carry no colours; an indexed type needs 1 to capacity colours,
    // so an empty table and 17 colours on a 16-colour type are both refused.
    if (capacity == 0 ? !l.clut.empty() : (l.clut.empty() || l.clut.size() > capacity)) return ZTX_ERR_CLUT;
  }
  return ZTX_OK;
}

// Builds the whole file in memory in two passes: the first places every record with 64-bit
// positions, the second emits header, material table, zero padding, all bitmap records, then all
// CLUT records. Every refusal returns before anything is appended, so *out is left empty on
// failure.
ZtxStatus ztx_build(const std::vector<ZtxMaterialData> &materials, std::vector<uint8_t> *out) {
  out->clear();
  uint64_t bitmaps = 0, cluts = 0, table = ZTX_HEADER_SIZE;
  // The material count and the totals checked below are stored in 16-bit header fields, so
  // anything above 65535 is refused with ZTX_ERR_LEVELS.
  if (materials.empty() || materials.size() > 0xFFFF) return ZTX_ERR_LEVELS;
  for (const ZtxMaterialData &m : materials) {
    ZtxStatus s = ztx_check_material(m);
    if (s != ZTX_OK) return s;
    bitmaps += m.levels.size();
    if (ztx_is_indexed(m.flags)) cluts += m.levels.size();
    table += ZTX_MATERIAL_SIZE + ZTX_LEVEL_SIZE * m.levels.size();
  }
  if (bitmaps > 0xFFFF || cluts > 0xFFFF) return ZTX_ERR_LEVELS;

  /* First pass: where each record lands. */
  uint64_t pos = (table + 7) & ~7ull;
  std::vector<std::vector<ZtxLevel>> offsets(materials.size());
  for (size_t i = 0; i < materials.size(); i++) {
    for (const ZtxLevelData &l : materials[i].levels) {
      // clutOffset starts at 0 and is set only for indexed materials in the next loop, so every
      // level of a non-indexed material keeps 0, which the reader takes as having no CLUT.
      offsets[i].push_back({(uint32_t)pos, 0});
      pos += ZTX_RECORD_HEADER_SIZE + l.pixels.size();
    }
  }
  // CLUT records are placed only after the bitmap records of every material.
  for (size_t i = 0; i < materials.size(); i++) {
    if (!ztx_is_indexed(materials[i].flags)) continue;
    for (size_t k = 0; k < materials[i].levels.size(); k++) {
      offsets[i][k].clutOffset = (uint32_t)pos;
      pos += ztx_clut_record_size((uint32_t)materials[i].levels[k].clut.size());
    }
  }
  // Offsets were cast to 32 bits above before this check; when it fails they are discarded with
  // the rest of the layout.
  if (pos > 0xFFFFFFFFull) return ZTX_ERR_TOO_BIG;

  /* Second pass: the bytes, in the same order. */
  out->reserve((size_t)pos);
  // The header: magic, material, bitmap and CLUT counts, and a zero reserved word.
  asset_put_bytes(out, kZtxMagic, 4);
  asset_put_be16(out, (uint16_t)materials.size());
  asset_put_be16(out, (uint16_t)bitmaps);
  asset_put_be16(out, (uint16_t)cluts);
  asset_put_be16(out, 0);
  for (size_t i = 0; i < materials.size(); i++) {
    const ZtxMaterialData &m = materials[i];
    asset_put_u8(out, m.flags);
    asset_put_u8(out, (uint8_t)m.levels.size());
    // The material entry records level 0's size in quarter units.
    asset_put_u8(out, (uint8_t)(m.levels[0].width / 4));
    asset_put_u8(out, (uint8_t)(m.levels[0].height / 4));
    for (const ZtxLevel &o : offsets[i]) {
      asset_put_be32(out, o.bitmapOffset);
      asset_put_be32(out, o.clutOffset);
    }
  }
  // Zero-fills up to the 8-aligned start the first pass gave the first bitmap record, so the bytes
  // land exactly at the precomputed offsets.
  out->resize((size_t)((table + 7) & ~7ull), 0);
  for (const ZtxMaterialData &m : materials) {
    for (const ZtxLevelData &l : m.levels) {
      asset_put_u8(out, m.flags);
      asset_put_u8(out, (uint8_t)(l.width / 4));
      asset_put_u8(out, (uint8_t)(l.height / 4));
      // Record header: flags, quarter width, quarter height, a zero byte, then the 32-bit load
      // address; the pixels follow.
      asset_put_u8(out, 0);
      asset_put_be32(out, l.bitmapLoad);
      asset_put_bytes(out, l.pixels.data(), l.pixels.size());
    }
  }
  for (const ZtxMaterialData &m : materials) {
    if (!ztx_is_indexed(m.flags)) continue;
    for (const ZtxLevelData &l : m.levels) {
      // CLUT record: colour count, load address, then each colour as a big-endian 16-bit word.
      asset_put_be32(out, (uint32_t)l.clut.size());
      asset_put_be32(out, l.clutLoad);
      for (uint16_t w : l.clut) asset_put_be16(out, w);
    }
  }
  return ZTX_OK;
}

// A refused build returns before asset_write_file, so no file is created; OF_NOT_WRITTEN, or any
// other result, becomes ZTX_ERR_WRITE.
ZtxStatus ztx_write_file(const std::string &path, const std::vector<ZtxMaterialData> &materials, int *sysErr) {
  std::vector<uint8_t> bytes;
  ZtxStatus s = ztx_build(materials, &bytes);
  if (s != ZTX_OK) return s;
  switch (asset_write_file(path, bytes, sysErr)) {
    case OF_WRITTEN: return ZTX_OK;
    case OF_NOT_OPENED: return ZTX_ERR_CREATE;
    case OF_NOT_WRITTEN: break;
  }
  return ZTX_ERR_WRITE;
}

ZtxStatus ztx_write_texture(const std::string &path, const ZtxMaterialData &material, int *sysErr) {
  return ztx_write_file(path, std::vector<ZtxMaterialData>{material}, sysErr);
}

/* True when [offset, offset + n) lies inside the file. */
static bool zf_fits(const std::vector<uint8_t> &b, uint64_t offset, uint64_t n) {
  // Subtracts from the size instead of adding offset + n, so an offset near 2^32 cannot wrap;
  // offset equal to the size with n 0 fits.
  return offset <= b.size() && n <= b.size() - offset;
}

// The pixel count is taken from the record's own flags and quarter sides, not from the material
// entry; each header is bounds-checked before the payload it describes.
static ZtxStatus zf_parse_level(const std::vector<uint8_t> &b, const ZtxLevel &o, ZtxLevelData *l) {
  if (!zf_fits(b, o.bitmapOffset, ZTX_RECORD_HEADER_SIZE)) return ZTX_ERR_TRUNCATED;
  const uint8_t *h = b.data() + o.bitmapOffset;
  uint32_t n = ztx_pixel_bytes(h[0], h[1], h[2]);
  // Widened to 64 bits so offset + 8 cannot wrap for offsets near 0xFFFFFFFF.
  if (!zf_fits(b, (uint64_t)o.bitmapOffset + ZTX_RECORD_HEADER_SIZE, n)) return ZTX_ERR_TRUNCATED;
  l->width = h[1] * 4;
  l->height = h[2] * 4;
  l->bitmapLoad = bo_get_be32(h + 4);
  l->pixels.assign(h + 8, h + 8 + n);
  // A zero clutOffset means no CLUT: the level's colour table stays empty.
  if (o.clutOffset == 0) return ZTX_OK;
  if (!zf_fits(b, o.clutOffset, ZTX_RECORD_HEADER_SIZE)) return ZTX_ERR_TRUNCATED;
  const uint8_t *c = b.data() + o.clutOffset;
  uint32_t count = bo_get_be32(c);
  // The count can reach 0xFFFFFFFF; 2ull keeps the product from overflowing, and the bounds check
  // runs before the resize allocates anything.
  if (!zf_fits(b, (uint64_t)o.clutOffset + ZTX_RECORD_HEADER_SIZE, 2ull * count)) return ZTX_ERR_TRUNCATED;
  l->clutLoad = bo_get_be32(c + 4);
  l->clut.resize(count);
  for (uint32_t i = 0; i < count; i++) l->clut[i] = bo_get_be16(c + 8 + 2 * i);
  return ZTX_OK;
}

// The header's bitmap and CLUT counts are passed out but not checked against the tables. A
// material is appended only once all its levels parse, so on failure *materials holds only the
// materials completed before the faulty one.
ZtxStatus ztx_parse(const std::vector<uint8_t> &b, std::vector<ZtxMaterialData> *materials, ZtxHeader *header) {
  materials->clear();
  // The magic is checked first, so input shorter than 4 bytes reports ZTX_ERR_MAGIC, while 4 to 11
  // bytes with the right magic report truncation.
  if (b.size() < 4 || memcmp(b.data(), kZtxMagic, 4) != 0) return ZTX_ERR_MAGIC;
  if (b.size() < ZTX_HEADER_SIZE) return ZTX_ERR_TRUNCATED;
  ZtxHeader h;
  memcpy(h.magic, b.data(), 4);
  h.materials = bo_get_be16(b.data() + 4);
  h.bitmaps = bo_get_be16(b.data() + 6);
  h.cluts = bo_get_be16(b.data() + 8);
  h.reserved = bo_get_be16(b.data() + 10);
  if (header) *header = h;
  uint64_t p = ZTX_HEADER_SIZE;
  /* Records never overlap in a sound file, so all the record bytes read
  ** together fit in the file; a table that points many levels at one big
  ** record would otherwise make the copies grow without bound. */
  uint64_t budget = b.size();
  // The walk is driven by the header's material count; a count beyond the real table fails at the
  // zf_fits check.
  for (uint32_t m = 0; m < h.materials; m++) {
    if (!zf_fits(b, p, ZTX_MATERIAL_SIZE)) return ZTX_ERR_TRUNCATED;
    ZtxMaterialData md;
    md.flags = b[p];
    uint32_t levels = b[p + 1];
    if (!zf_fits(b, p + ZTX_MATERIAL_SIZE, (uint64_t)ZTX_LEVEL_SIZE * levels)) return ZTX_ERR_TRUNCATED;
    for (uint32_t k = 0; k < levels; k++) {
      const uint8_t *e = b.data() + p + ZTX_MATERIAL_SIZE + ZTX_LEVEL_SIZE * k;
      ZtxLevel o = {bo_get_be32(e), bo_get_be32(e + 4)};
      ZtxLevelData l;
      ZtxStatus s = zf_parse_level(b, o, &l);
      if (s != ZTX_OK) return s;
      // For example, two level entries naming one 520-byte record in a 688-byte file: the first
      // leaves 168 in the budget, the second needs 520 and is refused.
      uint64_t used = ZTX_RECORD_HEADER_SIZE + l.pixels.size() + (o.clutOffset ? ztx_clut_record_size((uint32_t)l.clut.size()) : 0);
      if (used > budget) return ZTX_ERR_TRUNCATED;
      budget -= used;
      md.levels.push_back(std::move(l));
    }
    materials->push_back(std::move(md));
    // Steps over this entry and its level table to the next material entry.
    p += ZTX_MATERIAL_SIZE + (uint64_t)ZTX_LEVEL_SIZE * levels;
  }
  return ZTX_OK;
}

// Any failure of asset_read_file is reported as ZTX_ERR_OPEN.
ZtxStatus ztx_read_file(const std::string &path, std::vector<ZtxMaterialData> *materials, ZtxHeader *header) {
  std::vector<uint8_t> bytes;
  if (!asset_read_file(path, &bytes)) return ZTX_ERR_OPEN;
  return ztx_parse(bytes, materials, header);
}
