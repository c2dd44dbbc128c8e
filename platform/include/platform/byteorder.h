/*
** Byte-order helpers.  Every file-format reader and writer of the kit goes
** through these: they read and write 16- and 32-bit values in big- or
** little-endian order at any address, aligned or not, through memcpy, so no
** format is ever read through a struct overlay.
*/
#ifndef PLATFORM_BYTEORDER_H
#define PLATFORM_BYTEORDER_H

#include <cstdint>
#include <cstring>

inline uint16_t bo_get_be16(const void *p) {
  unsigned char b[2];
  std::memcpy(b, p, 2);
  return (uint16_t)((b[0] << 8) | b[1]);
}

inline uint32_t bo_get_be32(const void *p) {
  unsigned char b[4];
  std::memcpy(b, p, 4);
  return ((uint32_t)b[0] << 24) | ((uint32_t)b[1] << 16) | ((uint32_t)b[2] << 8) | b[3];
}

inline uint16_t bo_get_le16(const void *p) {
  unsigned char b[2];
  std::memcpy(b, p, 2);
  return (uint16_t)((b[1] << 8) | b[0]);
}

inline uint32_t bo_get_le32(const void *p) {
  unsigned char b[4];
  std::memcpy(b, p, 4);
  return ((uint32_t)b[3] << 24) | ((uint32_t)b[2] << 16) | ((uint32_t)b[1] << 8) | b[0];
}

inline void bo_put_be16(void *p, uint16_t v) {
  unsigned char b[2] = {(unsigned char)(v >> 8), (unsigned char)v};
  std::memcpy(p, b, 2);
}

inline void bo_put_be32(void *p, uint32_t v) {
  unsigned char b[4] = {(unsigned char)(v >> 24), (unsigned char)(v >> 16),
                        (unsigned char)(v >> 8), (unsigned char)v};
  std::memcpy(p, b, 4);
}

inline void bo_put_le16(void *p, uint16_t v) {
  unsigned char b[2] = {(unsigned char)v, (unsigned char)(v >> 8)};
  std::memcpy(p, b, 2);
}

inline void bo_put_le32(void *p, uint32_t v) {
  unsigned char b[4] = {(unsigned char)v, (unsigned char)(v >> 8),
                        (unsigned char)(v >> 16), (unsigned char)(v >> 24)};
  std::memcpy(p, b, 4);
}

/* Signed views of the same fields. */
inline int16_t bo_get_be16s(const void *p) { return (int16_t)bo_get_be16(p); }
inline int32_t bo_get_be32s(const void *p) { return (int32_t)bo_get_be32(p); }
inline int16_t bo_get_le16s(const void *p) { return (int16_t)bo_get_le16(p); }
inline int32_t bo_get_le32s(const void *p) { return (int32_t)bo_get_le32(p); }

#endif
