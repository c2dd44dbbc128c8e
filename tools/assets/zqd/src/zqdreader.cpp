/*
** Reading ZQD headers and records through the big-endian file helpers.
*/
#include "zqd/zqdreader.h"

#include "assetcommon/beio.h"
#include "zqd/zqd.h"

namespace {

// Reads a big-endian word and reinterprets its bits as signed, so a 16.16 coordinate stored as
// 0x80000000 comes back as the most negative int32 value.
bool zqdReadI32(FILE *f, int32_t *v) {
  uint32_t u;
  if (!asset_read_be32(f, &u)) return false;
  *v = (int32_t)u;
  return true;
}

}  // namespace

ZqdReadStatus zqd_read_header(FILE *f, ZqdFileHeader *h) {
  uint8_t magic[4];
  // The first four bytes hold the three magic letters and the version byte. A file shorter than
  // that, or a version other than 0x10 or 0x11, counts as not ZQD rather than truncated.
  if (fread(magic, 1, 4, f) != 4 || magic[0] != kZqdMagic[0] || magic[1] != kZqdMagic[1] ||
      magic[2] != kZqdMagic[2] || (magic[3] != ZQD_VERSION_PLAIN && magic[3] != ZQD_VERSION_BOX))
    return ZQD_READ_NOT_ZQD;
  h->version = magic[3];
  h->hasBox = magic[3] == ZQD_VERSION_BOX;
  if (!asset_read_be32(f, &h->polygonCount)) return ZQD_READ_TRUNCATED;
  // Box words follow the count only for version 0x11; for 0x10, h->box keeps whatever it held
  // before.
  if (h->hasBox)
    for (int a = 0; a < 6; a++)
      if (!zqdReadI32(f, &h->box[a])) return ZQD_READ_TRUNCATED;
  return ZQD_READ_OK;
}

ZqdReadStatus zqd_read_record(FILE *f, ZqdRecord *r) {
  // End of file at the very start of a record also reports ZQD_READ_TRUNCATED, so a caller tells a
  // clean end apart only by counting against polygonCount. Fields of r that this type does not
  // fill keep their earlier values.
  if (!asset_read_be16(f, &r->type) || !asset_read_be16(f, &r->texture)) return ZQD_READ_TRUNCATED;
  r->vertexCount = zqd_vertex_count(r->type);
  // The vertex count, and so the record's length, comes from bit 0 of the type word alone: 0x8C3B
  // gives 3 vertices and 4 + 36 + 12 = 52 bytes.
  for (int k = 0; k < r->vertexCount; k++)
    for (int a = 0; a < 3; a++)
      if (!zqdReadI32(f, &r->xyz[k][a])) return ZQD_READ_TRUNCATED;
  r->hasColours = zqd_has_colours(r->type);
  if (r->hasColours)
    for (int k = 0; k < r->vertexCount; k++)
      if (!asset_read_be32(f, &r->colours[k])) return ZQD_READ_TRUNCATED;
  r->hasUvs = zqd_has_uvs(r->type);
  if (r->hasUvs)
    for (int k = 0; k < r->vertexCount; k++)
      if (!asset_read_be32(f, &r->uvs[k])) return ZQD_READ_TRUNCATED;
  return ZQD_READ_OK;
}
