/*
** BMP input of bmp2ztx: 4 and 8-bit indexed pictures (plain, RLE4, RLE8)
** and 24-bit pictures.  The picture is held bottom row first, as a
** bottom-up file stores it; a top-down file is turned to that order while
** it is read, so callers have a single row order to deal with.
*/
#ifndef BMP2ZTX_BMPREAD_H
#define BMP2ZTX_BMPREAD_H

#include <cstdint>
#include <string>
#include <vector>

struct BmpPicture {
  int32_t width = 0, height = 0, depth = 0;
  uint8_t palette[256][4] = {};  /* blue, green, red, unused; zero past the file's entries */
  std::vector<uint8_t> index;    /* depth 4 and 8: one index per pixel */
  std::vector<uint8_t> bgr;      /* depth 24: blue, green, red per pixel */
};

enum BmpStatus {
  BMP_OK = 0,
  BMP_NOT_FOUND,     /* "File %s not found" */
  BMP_INVALID,       /* "no valid BMP file : %s" */
  BMP_DEPTH          /* an unsupported depth; BmpPicture::depth holds it */
};

/* Largest picture read: far more than any texture or image, and small
** enough that no size product can overflow. */
enum { BMP_MAX_SIDE = 32768, BMP_MAX_PIXELS = 1 << 24 };

BmpStatus bmpParse(const std::vector<uint8_t> &file, BmpPicture *pic);
BmpStatus bmpRead(const std::string &path, BmpPicture *pic);

#endif
