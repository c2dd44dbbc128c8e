/*
** A loaded source picture of pixconv.  Indexed pictures (depth 4 and 8)
** keep one palette index per pixel and a 256-entry palette that is zero
** beyond the entries the file gave, so any index a file holds resolves to
** a defined colour.  Other pictures keep red, green, blue and alpha per
** pixel.  Rows are held in the order the output uses (normally top row
** first), width x height pixels.
*/
#ifndef PIXCONV_PCIMAGE_H
#define PIXCONV_PCIMAGE_H

#include <cstdint>
#include <string>
#include <vector>

struct PcEntry {
  uint8_t blue = 0, green = 0, red = 0, alpha = 0;
};

struct PcImage {
  int32_t width = 0;
  int32_t height = 0;
  int32_t depth = 0;           /* 4, 8, 16, 24 or 32 */
  int32_t paletteCount = 0;    /* entries the file declared (CLUT count) */
  PcEntry palette[256];
  std::vector<uint8_t> index;  /* depth 4 and 8: one index per pixel */
  std::vector<uint8_t> rgba;   /* other depths: red, green, blue, alpha */

  bool indexed() const { return depth == 4 || depth == 8; }
};

/* Red, green, blue and alpha of pixel i, through the palette when indexed. */
PcEntry pcPixel(const PcImage &img, size_t i);

/* Largest picture a reader accepts: keeps every size product far inside
** 32 bits. */
enum { PC_MAX_SIDE = 32768, PC_MAX_PIXELS = 1 << 26 };

/* Applies those limits to a picture of every input kind (a raw file is
** width pixels by 1); false after a message on stdout when it is too
** large. */
bool pcCheckPixels(uint64_t width, uint64_t height);

/* Readers.  Each takes the whole file and either fills *img and returns
** true, or prints its messages on stdout and returns false. */
bool pcReadBmp(const std::vector<uint8_t> &file, bool vflip, PcImage *img);
bool pcReadTim(const std::vector<uint8_t> &file, PcImage *img);
bool pcReadTga(const std::vector<uint8_t> &file, bool vflip, PcImage *img);

#endif
