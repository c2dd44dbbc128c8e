/*
** The ZQD model writer: record kinds, the twelve passes and the file.
*/
#include "zqd/zqdwriter.h"

#include <cstdio>
#include <cstring>

#include "assetcommon/beio.h"
#include "outfile/outfile.h"
#include "zqd/zqd.h"

// The writer test compares this wording verbatim.
const char *const kZqdNotCreatedMessage = "ZQD output file could not be created";

namespace {

/* Selections of a pass among the opaque or the transparent polygons. */
enum ZqdShade { SHADE_GOURAUD, SHADE_TEXTURED, SHADE_TEXTURED_GOURAUD };

// zqd_record_count, zqd_compute_box and the checks in zqd_encode all use this same filter, so the
// header count, the box and the emitted records agree. A vertexCount of 1 (removed) or any other
// value drops out here.
bool zqdWritten(const ZqdPolygon &p) { return p.vertexCount == 3 || p.vertexCount == 4; }
// Any nonzero alpha is transparent, e.g. 0x1C8; only its low byte ever reaches the file.
bool zqdTransparent(const ZqdPolygon &p) { return p.alpha != 0; }

/* Exactly one selection per polygon, so every written polygon lands in
** exactly one pass and the header's count matches the records. */
ZqdShade zqdShade(const ZqdPolygon &p) {
  // The textured flag alone decides the kind, so a polygon with neither flag, or with only
  // COLOURED, becomes Gouraud.
  if (!(p.flags & ZQD_SHADE_TEXTURED)) return SHADE_GOURAUD;
  return (p.flags & ZQD_SHADE_COLOURED) ? SHADE_TEXTURED_GOURAUD : SHADE_TEXTURED;
}

uint16_t zqdBaseWord(ZqdShade s, bool transparent) {
  // The table is indexed in ZqdShade order, and transparency adds 0x1000; transparent textured
  // gives 0x0400 | 0x0200 | 0x1000 = 0x1600.
  static const uint16_t opaque[3] = {ZQD_EXPORTED | ZQD_GOURAUD, ZQD_EXPORTED | ZQD_TEXTURED,
                                     ZQD_EXPORTED | ZQD_TEXTURED | ZQD_GOURAUD};
  return (uint16_t)(opaque[s] | (transparent ? ZQD_TRANSPARENT : 0));
}

bool zqdCheckPolygon(const ZqdObject &obj, size_t i, std::string *message) {
  const ZqdPolygon &p = obj.polygons[i];
  char text[160];
  // Called only for written polygons, so vertexCount is 3 or 4 here.
  for (int k = 0; k < p.vertexCount; k++)
    if (p.vertices[k] < 0 || (size_t)p.vertices[k] >= obj.vertexCount) {
      snprintf(text, sizeof text, "Polygon %zu names vertex %ld outside the vertex list of %zu", i,
               (long)p.vertices[k], obj.vertexCount);
      *message = text;
      return false;
    }
  // The material is checked only on textured polygons, because zqd_polygon_texture puts 0 in the
  // material bits of Gouraud records.
  if ((p.flags & ZQD_SHADE_TEXTURED) && (p.material < 0 || (uint32_t)p.material > ZQD_MAX_MATERIAL)) {
    snprintf(text, sizeof text, "Polygon %zu has material index %ld; a ZQD file holds 0 to %u", i,
             (long)p.material, (unsigned)ZQD_MAX_MATERIAL);
    *message = text;
    return false;
  }
  return true;
}

void zqdPutRecord(const ZqdObject &obj, const ZqdPolygon &p, const ZqdWriteOptions &opt,
                  std::vector<uint8_t> *out) {
  // The type word is rebuilt here, and its bits choose which word groups follow, matching
  // zqd_record_size and the reader.
  uint16_t type = zqd_polygon_type(p, opt);
  asset_put_be16(out, type);
  asset_put_be16(out, zqd_polygon_texture(p));
  int n = p.vertexCount;
  for (int k = 0; k < n; k++) {
    // The index is already bounded by zqdCheckPolygon, which zqd_encode runs before any record is
    // put.
    const ZqdPoint &q = obj.vertices[p.vertices[k]];
    asset_put_be32(out, (uint32_t)q.x);
    asset_put_be32(out, (uint32_t)q.y);
    asset_put_be32(out, (uint32_t)q.z);
  }
  // Gouraud takes precedence, so a transparent Gouraud polygon gets full colour words whose alpha
  // comes from each corner, not from p.alpha.
  if (type & ZQD_GOURAUD) {
    for (int k = 0; k < n; k++) {
      const uint8_t *c = p.colours[k];
      asset_put_be32(out, zqd_colour_word(c[0], c[1], c[2], c[3]));
    }
  } else if (type & ZQD_TRANSPARENT) {
    /* Alpha-only form: the polygon's alpha byte in every corner. */
    for (int k = 0; k < n; k++) asset_put_be32(out, (uint32_t)p.alpha & 0xFF);
  }
  // 1.0 (0x10000) becomes 1024 in each half; see zqd_uv_word.
  if (type & ZQD_TEXTURED)
    for (int k = 0; k < n; k++) asset_put_be32(out, zqd_uv_word(p.u[k], p.v[k]));
}

}  // namespace

uint16_t zqd_polygon_type(const ZqdPolygon &p, const ZqdWriteOptions &opt) {
  ZqdShade s = zqdShade(p);
  bool transparent = zqdTransparent(p);
  // 0x3B has bit 0 set and 0x3C does not, so a reader recovers 3 or 4 vertices from the type word.
  uint16_t type = (uint16_t)(zqdBaseWord(s, transparent) | (p.vertexCount == 3 ? ZQD_TRIANGLE : ZQD_QUADRANGLE));
  // Bilinear and perspective go only on textured kinds; a Gouraud record never gets them.
  if (s != SHADE_GOURAUD) {
    if (opt.bilinear) type |= ZQD_BILINEAR;
    if (opt.perspective) type |= ZQD_PERSPECTIVE;
  }
  // A transparent polygon never gets depth cue, e.g. 0x1C3B rather than 0x3C3B.
  if (opt.depthCue && !transparent) type |= ZQD_DEPTHCUE;
  // Any nonzero action sets 0x8000, even 16, whose bits then vanish from the texture word.
  if (p.action != 0) type |= ZQD_ACTION;
  return type;
}

uint16_t zqd_polygon_texture(const ZqdPolygon &p) {
  // Material 0x123 with action 1 gives 0x1123, and with action 16 gives 0x0123.
  uint32_t material = zqdShade(p) == SHADE_GOURAUD ? 0 : (uint32_t)p.material & ZQD_MAX_MATERIAL;
  /* Kept to 16 bits: an action of 16 or more loses its high bits. */
  return (uint16_t)((material | (uint32_t)p.action << ZQD_ACTION_SHIFT) & 0xFFFF);
}

uint32_t zqd_record_count(const ZqdObject &obj) {
  uint32_t n = 0;
  for (size_t i = 0; i < obj.polygonCount; i++)
    if (zqdWritten(obj.polygons[i])) n++;
  return n;
}

bool zqd_compute_box(const ZqdObject &obj, int32_t box[6]) {
  bool found = false;
  for (size_t i = 0; i < obj.polygonCount; i++) {
    const ZqdPolygon &p = obj.polygons[i];
    if (!zqdWritten(p)) continue;
    for (int k = 0; k < p.vertexCount; k++) {
      // Out-of-range indices are skipped rather than read, so the box can be computed before
      // validation.
      if (p.vertices[k] < 0 || (size_t)p.vertices[k] >= obj.vertexCount) continue; /* refused by zqd_encode */
      const ZqdPoint &q = obj.vertices[p.vertices[k]];
      const int32_t c[3] = {q.x, q.y, q.z};
      for (int a = 0; a < 3; a++) {
        // The first vertex seeds all six slots; after that each axis only widens.
        if (!found || c[a] < box[a]) box[a] = c[a];
        if (!found || c[a] > box[3 + a]) box[3 + a] = c[a];
      }
      found = true;
    }
  }
  return found;
}

bool zqd_encode(const ZqdObject &obj, const ZqdWriteOptions &opt, std::vector<uint8_t> *out,
                std::string *message) {
  out->clear();
  // The header count is a 32-bit word.
  if (obj.polygonCount > UINT32_MAX) {
    *message = "Too many polygons for a ZQD file";
    return false;
  }
  // Every check runs before any byte is put, so a refused object leaves out empty.
  for (size_t i = 0; i < obj.polygonCount; i++)
    if (zqdWritten(obj.polygons[i]) && !zqdCheckPolygon(obj, i, message)) return false;

  int32_t box[6];
  // With no written polygon there is no box, and the file is the eight-byte version-0x10 header.
  bool hasBox = zqd_compute_box(obj, box);
  asset_put_bytes(out, kZqdMagic, 3);
  asset_put_u8(out, hasBox ? ZQD_VERSION_BOX : ZQD_VERSION_PLAIN);
  asset_put_be32(out, zqd_record_count(obj));
  if (hasBox)
    for (int a = 0; a < 6; a++) asset_put_be32(out, (uint32_t)box[a]);

  /* Passes 1-6 opaque, 7-12 transparent; in each half Gouraud, textured,
  ** textured Gouraud, each as triangles then quadrangles. */
  for (int pass = 0; pass < 12; pass++) {
    bool transparent = pass >= 6;
    // For example, pass 5 gives (5 % 6) / 2 = 2 (textured Gouraud) with 4 vertices, and pass 7
    // gives Gouraud quadrangles among the transparent ones.
    ZqdShade shade = (ZqdShade)((pass % 6) / 2);
    int vertices = (pass % 2) ? 4 : 3;
    for (size_t i = 0; i < obj.polygonCount; i++) {
      const ZqdPolygon &p = obj.polygons[i];
      // Matching vertexCount against 3 or 4 also leaves out removed polygons. Each written polygon
      // matches exactly one pass.
      if (p.vertexCount == vertices && zqdTransparent(p) == transparent && zqdShade(p) == shade)
        zqdPutRecord(obj, p, opt, out);
    }
  }
  return true;
}

ZqdWriteStatus zqd_write_file(const std::string &path, const ZqdObject &obj, const ZqdWriteOptions &opt,
                              std::string *message) {
  std::vector<uint8_t> bytes;
  // Validation fails before the file is touched, so no file appears.
  if (!zqd_encode(obj, opt, &bytes, message)) return ZQD_WRITE_BAD_OBJECT;
  int err = 0;
  switch (asset_write_file(path, bytes, &err)) {
    case OF_WRITTEN: break;
    case OF_NOT_OPENED:
      *message = err == OF_EINPUT ? rf_IsInputText(path.c_str()) : kZqdNotCreatedMessage;
      return ZQD_WRITE_NOT_CREATED;
    case OF_NOT_WRITTEN:
      *message = std::string("ZQD output file could not be written: ") + rf_ErrorText(err);
      return ZQD_WRITE_FAILED;
  }
  return ZQD_WRITE_OK;
}
