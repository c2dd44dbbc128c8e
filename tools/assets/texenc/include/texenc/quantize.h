/*
** Variance-minimising colour quantizer over a 33x33x33 moment histogram of
** 5-bit cells.  Pixels and palette entries are 4 bytes: blue, green, red,
** unused.  With transparency on, the transparent colour is kept out of the
** histogram and always gets palette index 0.
*/
#ifndef TEXENC_QUANTIZE_H
#define TEXENC_QUANTIZE_H

#include <cstdint>

#include "texenc/options.h"

enum QuantStatus {
  QUANT_OK = 0,
  QUANT_NO_TABLE,   /* a moment table could not be had */
  QUANT_NO_PIXELS,  /* a per-pixel array could not be had */
  QUANT_NO_SPACE,   /* the cell array or the tag table could not be had */
  QUANT_BAD_ARGS    /* K outside 1..512, or more pixels than the 32-bit sums hold */
};

/* Largest pixel count whose channel sums stay inside 32 bits. */
enum { QUANT_MAX_PIXELS = 1 << 23, QUANT_MAX_COLOURS = 512 };

/* Quantizes n pixels to at most maxColours palette entries.  palette has
** room for maxColours entries of 4 bytes, indexes for n values.  Returns the
** number of entries used; 0 on failure, with *status telling why (status
** may be null).  Never ends the program. */
int32_t quantizeColours(int32_t maxColours, const uint8_t *pixels, int32_t n,
                        uint8_t *palette, uint16_t *indexes,
                        const TextureOptions &options, QuantStatus *status);

/* The message a tool prints for a failed quantization ("" for QUANT_OK). */
const char *quantMessage(QuantStatus status);

#endif
