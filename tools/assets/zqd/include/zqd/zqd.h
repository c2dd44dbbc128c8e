/*
** ZQD model file of the TRILOX 3D library.
**
** A file is a header {"ZQD", version, u32 polygonCount}, with version 0x11
** followed by a bounding box of six i32 16.16 values (min x, y, z, then
** max x, y, z), then polygonCount records without padding.  A record is
** {u16 type, u16 texture, n vertices of i32 x, y, z (16.16)}, then n
** colour words when the type has ZQD_GOURAUD or ZQD_TRANSPARENT, then n UV
** words when it has ZQD_TEXTURED.  n is 3 when the type's lowest bit is
** set, else 4.  All numbers are big-endian.
*/
#ifndef ZQD_ZQD_H
#define ZQD_ZQD_H

#include <cstdint>

constexpr uint8_t kZqdMagic[3] = {'Z', 'Q', 'D'};
constexpr uint8_t ZQD_VERSION_PLAIN = 0x10; /* no bounding box */
constexpr uint8_t ZQD_VERSION_BOX = 0x11;   /* bounding box follows the count */
constexpr uint32_t ZQD_HEADER_SIZE = 8;
constexpr uint32_t ZQD_BOX_SIZE = 24;

/* Type word bits. */
constexpr uint16_t ZQD_TRIANGLE = 0x003B;
constexpr uint16_t ZQD_QUADRANGLE = 0x003C;
constexpr uint16_t ZQD_PERSPECTIVE = 0x0080;
constexpr uint16_t ZQD_BILINEAR = 0x0100;
constexpr uint16_t ZQD_TEXTURED = 0x0200;
constexpr uint16_t ZQD_EXPORTED = 0x0400; /* in every record the exporter writes */
constexpr uint16_t ZQD_GOURAUD = 0x0800;
constexpr uint16_t ZQD_TRANSPARENT = 0x1000;
constexpr uint16_t ZQD_DEPTHCUE = 0x2000;
constexpr uint16_t ZQD_ACTION = 0x8000;

/* Texture word: material index in bits 0-11, action number in 12-15. */
constexpr uint32_t ZQD_MAX_MATERIAL = 0x0FFF;
constexpr int ZQD_ACTION_SHIFT = 12;

inline int zqd_vertex_count(uint16_t type) { return (type & 1) ? 3 : 4; }
inline bool zqd_has_colours(uint16_t type) { return (type & (ZQD_GOURAUD | ZQD_TRANSPARENT)) != 0; }
inline bool zqd_has_uvs(uint16_t type) { return (type & ZQD_TEXTURED) != 0; }

/* Bytes of a record of this type word: 4 + 12n, plus 4n per word kind. */
inline uint32_t zqd_record_size(uint16_t type) {
  uint32_t n = (uint32_t)zqd_vertex_count(type);
  return 4 + 12 * n + (zqd_has_colours(type) ? 4 * n : 0) + (zqd_has_uvs(type) ? 4 * n : 0);
}

/* Full colour word: bytes green, red, blue, alpha in file order. */
inline uint32_t zqd_colour_word(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
  return (uint32_t)green << 24 | (uint32_t)red << 16 | (uint32_t)blue << 8 | alpha;
}

/* UV word from 16.16 coordinates: each half is the coordinate shifted right
** (arithmetically) by 6, i.e. in 1/1024 of the texture, kept to 16 bits. */
inline uint32_t zqd_uv_word(int32_t u, int32_t v) {
  return ((uint32_t)(u >> 6) & 0xFFFF) << 16 | ((uint32_t)(v >> 6) & 0xFFFF);
}

#endif
