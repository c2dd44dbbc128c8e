/*
** Comparing pictures of drawn pages: pixels are 0x00RRGGBB words, rows
** top-down.  A check draws a page at many sizes and compares millions of
** pixels, while test files build unoptimised: the scans live here, built
** with the library's own flags.
*/
#ifndef TESTSUPPORT_PICTURES_H
#define TESTSUPPORT_PICTURES_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ts {

/* How many pixels of `shown` differ from `whole` in some channel by more
** than 0x40 (ink cut away or added, not a shade of smoothing); *first is
** the index of the first of them.  The two are pictures of one size. */
size_t InkCut(const std::vector<uint32_t> &shown, const std::vector<uint32_t> &whole, size_t *first);

/* A box of a picture's pixels: columns left..right-1, rows top..bottom-1. */
struct PixelBox {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

/* How many pixels of two pictures `width` pixels wide differ at all, of
** those that lie in none of `boxes` (boxes may reach past the pictures):
** where nothing but the same drawing is meant to be, even a faint shade
** is ink that strayed. */
size_t InkOutside(const std::vector<uint32_t> &shown, const std::vector<uint32_t> &whole, int32_t width,
                  const std::vector<PixelBox> &boxes, size_t *first);

/* The pixels of a binary PPM file's bytes (P6, at most 255 a channel, at
** most 16384 pixels a side); *w and *h get its size.  Empty when the bytes
** are not such a picture, or are too few for it. */
std::vector<uint32_t> PpmPixels(const std::vector<uint8_t> &ppm, int *w, int *h);

}  // namespace ts

#endif
