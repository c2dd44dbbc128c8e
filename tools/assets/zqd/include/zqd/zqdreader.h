/*
** Reading a ZQD model record by record.  Each call reads exactly the bytes
** it reports, so a truncated file is seen at the record it cuts, and a
** polygon count that promises more than the file holds ends the reading
** there instead of being trusted.
*/
#ifndef ZQD_ZQDREADER_H
#define ZQD_ZQDREADER_H

#include <cstdint>
#include <cstdio>

struct ZqdFileHeader {
  uint8_t version = 0;
  uint32_t polygonCount = 0;
  bool hasBox = false;
  int32_t box[6] = {0, 0, 0, 0, 0, 0}; /* min x, y, z, max x, y, z */
};

struct ZqdRecord {
  uint16_t type = 0;
  uint16_t texture = 0;
  int vertexCount = 0;
  int32_t xyz[4][3] = {};
  bool hasColours = false;
  uint32_t colours[4] = {0, 0, 0, 0};
  bool hasUvs = false;
  uint32_t uvs[4] = {0, 0, 0, 0};
};

enum ZqdReadStatus {
  ZQD_READ_OK = 0,
  ZQD_READ_NOT_ZQD,    /* the magic is not "ZQD" with version 0x10 or 0x11 */
  ZQD_READ_TRUNCATED,  /* the file ends inside the header or a record */
};

/* From the start of the file: magic, count and the box when present. */
ZqdReadStatus zqd_read_header(FILE *f, ZqdFileHeader *h);

/* The next record at the current position. */
ZqdReadStatus zqd_read_record(FILE *f, ZqdRecord *r);

/* Halves of a UV word as signed 16-bit values. */
inline int16_t zqd_uv_u(uint32_t word) { return (int16_t)(uint16_t)(word >> 16); }
inline int16_t zqd_uv_v(uint32_t word) { return (int16_t)(uint16_t)word; }

#endif
