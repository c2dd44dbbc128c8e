/*
** The ZQD model writer.  The exporter hands over one object: its polygon
** array (in the order it sorted them) and its vertex list.  The writer
** emits the polygons grouped into twelve passes (opaque before
** transparent; within each, Gouraud, textured and textured Gouraud
** records, triangles before quadrangles), keeping the array order inside
** a pass.
**
** The whole file is built in memory first, so a model the format cannot
** hold creates no file, and a file that could not be written completely
** is removed again.
*/
#ifndef ZQD_ZQDWRITER_H
#define ZQD_ZQDWRITER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/* Shading flags of a polygon; every polygon the exporter keeps has at
** least one.  A polygon with neither is written as a Gouraud record. */
constexpr uint16_t ZQD_SHADE_COLOURED = 0x2;
constexpr uint16_t ZQD_SHADE_TEXTURED = 0x4;

struct ZqdPoint {
  int32_t x, y, z; /* 16.16 */
};

/* One polygon of the exporter's array.  Only vertexCount 3 and 4 are
** written; anything else (1 marks a removed polygon) is skipped. */
struct ZqdPolygon {
  uint16_t flags = 0;
  int16_t vertexCount = 3;
  int32_t vertices[4] = {0, 0, 0, 0}; /* indices into the vertex list */
  uint8_t colours[4][4] = {};         /* per corner red, green, blue, alpha */
  int32_t u[4] = {0, 0, 0, 0};        /* 16.16, 1.0 = the whole texture */
  int32_t v[4] = {0, 0, 0, 0};
  int32_t material = 0; /* material list index (textured polygons) */
  int32_t alpha = 0;    /* 0 = opaque, anything else = transparent */
  int32_t action = 0;   /* only the low four bits reach the file */
};

struct ZqdObject {
  const ZqdPolygon *polygons = nullptr;
  size_t polygonCount = 0;
  const ZqdPoint *vertices = nullptr;
  size_t vertexCount = 0;
};

/* The exporter's options that change type words. */
struct ZqdWriteOptions {
  bool bilinear = false;    /* textured kinds get ZQD_BILINEAR */
  bool perspective = false; /* textured kinds get ZQD_PERSPECTIVE */
  bool depthCue = false;    /* opaque kinds get ZQD_DEPTHCUE */
};

enum ZqdWriteStatus {
  ZQD_WRITE_OK = 0,
  ZQD_WRITE_BAD_OBJECT,  /* the format cannot hold the object; no file made */
  ZQD_WRITE_NOT_CREATED, /* the output file could not be created */
  ZQD_WRITE_FAILED,      /* writing failed; an earlier file stays as it was */
};

/* Message of the exporter when the file cannot be created. */
extern const char *const kZqdNotCreatedMessage; /* "ZQD output file could not be created" */

/* Bounding box over every vertex of every written polygon: min x, y, z,
** max x, y, z.  False (box untouched) when no polygon is written.
** Indices outside the vertex list are passed over here (zqd_encode
** refuses them). */
bool zqd_compute_box(const ZqdObject &obj, int32_t box[6]);

/* Number of records the object gives. */
uint32_t zqd_record_count(const ZqdObject &obj);

/* The type and texture words of a polygon's record. */
uint16_t zqd_polygon_type(const ZqdPolygon &p, const ZqdWriteOptions &opt);
uint16_t zqd_polygon_texture(const ZqdPolygon &p);

/* The whole file in memory.  False with *message set when a polygon names
** a vertex outside the list or a textured one a material index outside 0
** to 4095 (a larger index would run into the action bits). */
bool zqd_encode(const ZqdObject &obj, const ZqdWriteOptions &opt, std::vector<uint8_t> *out,
                std::string *message);

/* zqd_encode, then the bytes to `path` through asset_write_file (the
** kit's output files).  On failure *message holds the text to show the
** user. */
ZqdWriteStatus zqd_write_file(const std::string &path, const ZqdObject &obj, const ZqdWriteOptions &opt,
                              std::string *message);

#endif
