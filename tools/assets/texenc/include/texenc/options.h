/*
** Settings of one texture encoding, filled by the caller.  The quantizer
** reads only the transparency fields.
*/
#ifndef TEXENC_OPTIONS_H
#define TEXENC_OPTIONS_H

#include <cstdint>

/* depthMode values; they double as the material's pixel type for 1 to 3. */
enum {
  TEX_DEPTH_4BIT = 1,
  TEX_DEPTH_16BIT = 2,
  TEX_DEPTH_8BIT = 3,
  TEX_DEPTH_SOURCE = 6,
  TEX_DEPTH_ADAPTIVE = 7
};

enum { TEX_COLOUR_GRB = 0, TEX_COLOUR_YCRCB = 1 };

struct TextureOptions {
  int32_t colourMode = TEX_COLOUR_GRB;
  /* Their product is the smallest pixel count a mipmap level may have. */
  int32_t mipWidth = 8;
  int32_t mipHeight = 8;
  int32_t depthMode = TEX_DEPTH_ADAPTIVE;
  int32_t transparent = 0;
  int32_t transparentRed = 0;
  int32_t transparentGreen = 0;
  int32_t transparentBlue = 0;
};

#endif
