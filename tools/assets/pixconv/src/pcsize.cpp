/*
** The size limit shared by every input kind.  A small file can claim a
** picture of billions of pixels, and the converted output is several
** bytes per pixel: the limit keeps what one input can cost in memory and
** output bounded, the same for raw, BMP, TIM and TGA sources.
*/
#include <cstdio>

#include "pixconv/pcimage.h"

bool pcCheckPixels(uint64_t width, uint64_t height) {
  bool rows = height > 1;
  if ((!rows || (width <= PC_MAX_SIDE && height <= PC_MAX_SIDE)) && width * height <= PC_MAX_PIXELS) return true;
  if (rows)
    std::printf("Error: picture of %llu x %llu pixels is too large (at most %d x %d, %d pixels)!\n",
                (unsigned long long)width, (unsigned long long)height, PC_MAX_SIDE, PC_MAX_SIDE, PC_MAX_PIXELS);
  else
    std::printf("Error: source of %llu pixels is too large (at most %d pixels)!\n", (unsigned long long)width,
                PC_MAX_PIXELS);
  return false;
}
