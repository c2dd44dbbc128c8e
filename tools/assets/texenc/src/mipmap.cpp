/*
** The mipmap filter.  A 2x2 box average; with transparency only opaque
** texels contribute, and a block with fewer than two of them stays
** transparent, so keyed edges neither bleed the key colour into the
** picture nor grow opaque fringes.
*/
#include "texenc/texenc.h"

namespace {

inline bool isKey(const uint8_t *p, const TextureOptions &o) {
  return p[2] == o.transparentRed && p[1] == o.transparentGreen && p[0] == o.transparentBlue;
}

}  // namespace

bool hasTransparentColour(const uint8_t *image, int32_t width, int32_t height, const TextureOptions &options) {
  size_t n = (size_t)width * height;
  for (size_t i = 0; i < n; i++)
    if (isKey(image + 4 * i, options)) return true;
  return false;
}

void halveImage(std::vector<uint8_t> *image, int32_t width, int32_t height, const TextureOptions &options) {
  int32_t w = width / 2, h = height / 2;
  std::vector<uint8_t> half(4 * (size_t)w * h);
  const uint8_t *src = image->data();
  for (int32_t y = 0; y < h; y++) {
    for (int32_t x = 0; x < w; x++) {
      const uint8_t *q[4] = {
        src + 4 * ((size_t)(2 * y) * width + 2 * x), src + 4 * ((size_t)(2 * y) * width + 2 * x + 1),
        src + 4 * ((size_t)(2 * y + 1) * width + 2 * x), src + 4 * ((size_t)(2 * y + 1) * width + 2 * x + 1)};
      uint8_t *d = &half[4 * ((size_t)y * w + x)];
      int32_t sum[3] = {0, 0, 0}, used = 0;
      for (const uint8_t *p : q) {
        if (options.transparent && isKey(p, options)) continue;
        for (int c = 0; c < 3; c++) sum[c] += p[c];
        used++;
      }
      if (used <= 1 && options.transparent) {
        d[0] = (uint8_t)options.transparentBlue;
        d[1] = (uint8_t)options.transparentGreen;
        d[2] = (uint8_t)options.transparentRed;
      } else {
        for (int c = 0; c < 3; c++) d[c] = (uint8_t)(used == 4 ? sum[c] >> 2 : sum[c] / used);
      }
      d[3] = 0;
    }
  }
  image->swap(half);
}
