/*
** UTF-8 decoding for the glyph pre-cache.
*/
#include "pageruntime/utf8.h"

// Decodes UTF-8 characters of one to three bytes. Utf8CountChars calls Utf8DecodeChar over and
// over, moving forward by each decoded length.
static bool Utf8IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

int32_t Utf8DecodeChar(const uint8_t *p, int32_t available, int32_t *length) {
  if (!p || available < 1) return -1;
  uint8_t b0 = p[0];
  if (b0 < 0x80) {
    *length = 1;
    return b0;
  }
  if ((b0 & 0xE0) == 0xC0) {
    if (available < 2 || !Utf8IsContinuation(p[1])) return -1;
    *length = 2;
    return ((b0 & 0x1F) << 6) | (p[1] & 0x3F);
  }
  if ((b0 & 0xF0) == 0xE0) {
    if (available < 3 || !Utf8IsContinuation(p[1]) || !Utf8IsContinuation(p[2])) return -1;
    *length = 3;
    return ((b0 & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
  }
  return -1;
}

int32_t Utf8CountChars(const uint8_t *p, int32_t available, int32_t most, int32_t *used) {
  int32_t n = 0, at = 0, len = 0;
  // Stops at the first byte that will not decode. For bytes 41 C3 with available 2, C3 lacks its
  // second byte, so n is 1 and used is 1.
  while (n < most && at < available && Utf8DecodeChar(p + at, available - at, &len) >= 0) {
    at += len;
    n++;
  }
  if (used) *used = at;
  return n;
}
