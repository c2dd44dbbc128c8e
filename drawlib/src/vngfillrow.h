/*
** Row fills of the opaque blitters: a repeating 16-byte pattern stored
** over a run of at least 16 bytes.  The first and the last 16 bytes are
** stored unaligned (they may overlap the aligned body), the body in
** aligned 16-byte blocks, so a run costs no byte-by-byte alignment loop.
** Every byte receives the pattern byte of its own position modulo 4, so
** callers pass a pattern that repeats every 4 bytes (a pair of 16-bit
** pixels, or four indices) and a start address aligned to the pixel size.
*/
#ifndef VNGFILLROW_H
#define VNGFILLROW_H

#include <cstdint>
#include <cstring>

typedef uint32_t vnU32x4 __attribute__((vector_size(16), may_alias));

/* word: the 4-byte pattern as it must appear at p. */
inline void vnFillPattern(uint8_t *p, uint32_t word, intptr_t bytes) {
  vnU32x4 v = {word, word, word, word};
  uint8_t *end = p + bytes;
  std::memcpy(p, &v, 16);
  std::memcpy(end - 16, &v, 16);
  /* The aligned body starts at a 16-byte boundary, where the pattern is
  ** shifted by the distance moved modulo 4. */
  uint8_t *q = (uint8_t *)(((uintptr_t)p + 16) & ~(uintptr_t)15);
  uint32_t shift = (uint32_t)((q - p) & 3) * 8;
  uint32_t w = shift ? (word >> shift) | (word << (32 - shift)) : word;
  vnU32x4 a = {w, w, w, w};
  for (; q + 64 <= end; q += 64) {
    ((vnU32x4 *)q)[0] = a;
    ((vnU32x4 *)q)[1] = a;
    ((vnU32x4 *)q)[2] = a;
    ((vnU32x4 *)q)[3] = a;
  }
  for (; q + 16 <= end; q += 16) *(vnU32x4 *)q = a;
}

#endif
