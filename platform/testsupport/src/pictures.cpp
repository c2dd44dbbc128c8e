/*
** Pixel scans over pictures, through plain pointers: the library's
** optimised code does the per-pixel work, not a test file's.
*/
#include "testsupport/pictures.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ts {

namespace pictures {
namespace {

/* Whether two pixels differ in some channel by more than 0x40. */
inline bool Differs(uint32_t a, uint32_t b) {
  for (int bits = 0; bits < 24; bits += 8)
    if (std::abs((int)((a >> bits) & 255) - (int)((b >> bits) & 255)) > 0x40) return true;
  return false;
}

/* Counts the pixels of a[from..to) that differ from b's (by more than
** 0x40 in some channel, or at all when exact), noting the first. */
size_t CountRun(const uint32_t *a, const uint32_t *b, size_t from, size_t to, size_t cut, size_t *first,
                bool exact = false) {
  /* Most of a page is the same in both: runs that match compare at once. */
  const size_t kRun = 256;
  for (size_t at = from; at < to; at += kRun) {
    size_t end = std::min(to, at + kRun);
    if (std::memcmp(a + at, b + at, (end - at) * sizeof *a) == 0) continue;
    for (size_t i = at; i < end; i++)
      if (a[i] != b[i] && (exact || Differs(a[i], b[i])) && cut++ == 0) *first = i;
  }
  return cut;
}

}  // namespace
}  // namespace pictures

size_t InkCut(const std::vector<uint32_t> &shown, const std::vector<uint32_t> &whole, size_t *first) {
  const size_t n = std::min(shown.size(), whole.size());
  return pictures::CountRun(shown.data(), whole.data(), 0, n, 0, first);
}

size_t InkOutside(const std::vector<uint32_t> &shown, const std::vector<uint32_t> &whole, int32_t width,
                  const std::vector<PixelBox> &boxes, size_t *first) {
  const size_t n = std::min(shown.size(), whole.size());
  if (width <= 0) return 0;
  const int32_t height = (int32_t)(n / (size_t)width);
  /* A row's pixels inside some box, marked; the rest compared in runs. */
  std::vector<uint8_t> inside((size_t)width);
  uint8_t *in = inside.data();
  size_t cut = 0;
  for (int32_t y = 0; y < height; y++) {
    std::memset(in, 0, (size_t)width);
    for (const PixelBox &b : boxes) {
      if (y < b.top || y >= b.bottom) continue;
      int32_t l = std::max(b.left, 0), r = std::min(b.right, width);
      if (l < r) std::memset(in + l, 1, (size_t)(r - l));
    }
    const size_t row = (size_t)y * (size_t)width;
    for (int32_t x = 0; x < width;) {
      int32_t end = x;
      while (end < width && in[end] == in[x]) end++;
      if (!in[x])
        cut = pictures::CountRun(shown.data(), whole.data(), row + (size_t)x, row + (size_t)end, cut, first, true);
      x = end;
    }
  }
  return cut;
}

std::vector<uint32_t> PpmPixels(const std::vector<uint8_t> &ppm, int *w, int *h) {
  /* The header is text: "P6", width, height, maxval, one blank. */
  char head[64] = {0};
  std::memcpy(head, ppm.data(), std::min(ppm.size(), sizeof head - 1));
  int maxval = 0, used = 0;
  if (std::sscanf(head, "P6 %d %d %d%n", w, h, &maxval, &used) != 3 || used <= 0 || (size_t)used >= ppm.size() ||
      maxval != 255 || *w <= 0 || *h <= 0 || *w > 16384 || *h > 16384)
    return {};
  const size_t at = (size_t)used + 1, n = (size_t)*w * (size_t)*h;
  if (ppm.size() < at || ppm.size() - at < 3 * n) return {};
  /* Converted a chunk at a time and appended whole, so that no element
  ** goes through the vector's own (possibly unoptimised) code one by one. */
  std::vector<uint32_t> px;
  px.reserve(n);
  uint32_t chunk[1024];
  const uint8_t *p = ppm.data() + at;
  for (size_t done = 0; done < n;) {
    size_t k = std::min(n - done, sizeof chunk / sizeof *chunk);
    for (size_t i = 0; i < k; i++, p += 3) chunk[i] = (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
    px.insert(px.end(), chunk, chunk + k);
    done += k;
  }
  return px;
}

}  // namespace ts
