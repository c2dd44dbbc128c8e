/*
** pixconv's colour conversions.  They are its own: the texture encoder
** rounds differently, and the two must not be mixed.
*/
#ifndef PIXCONV_PCCOLOUR_H
#define PIXCONV_PCCOLOUR_H

#include <cstdint>

struct PcYcc {
  int32_t y, cr, cb;
};

/* Studio-range YCrCb from 8-bit red, green, blue, in double precision. */
PcYcc pcYcc(int32_t red, int32_t green, int32_t blue);
/* Y6 Cr5 Cb5 word from YCrCb. */
uint16_t pcE655(PcYcc c);
/* G6 R5 B5 word by truncation. */
uint16_t pcGrb(int32_t red, int32_t green, int32_t blue);
/* Format 4: alpha present, then blue, green, red in 5 bits each. */
uint16_t pcRgbAlpha1555(int32_t red, int32_t green, int32_t blue, int32_t alpha);
/* Format 5: 0, then blue, green, red in 5 bits each. */
uint16_t pcEgrb655(int32_t red, int32_t green, int32_t blue);

#endif
