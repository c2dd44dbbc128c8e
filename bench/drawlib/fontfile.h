/*
** The face the text and glyph benchmarks measure with, DejaVu Sans, read
** once into memory for both sides of a comparison.
*/
#ifndef BENCH_DRAWLIB_FONTFILE_H
#define BENCH_DRAWLIB_FONTFILE_H

#include <cstdint>
#include <cstdio>
#include <vector>

namespace fontfile {

inline const char *const kPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

/* The font file's bytes; empty when it cannot be read. */
inline std::vector<uint8_t> &FontBytes() {
  static std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> b;
    if (FILE *f = std::fopen(kPath, "rb")) {
      uint8_t buf[65536];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) b.insert(b.end(), buf, buf + n);
      std::fclose(f);
    }
    return b;
  }();
  return bytes;
}

}  // namespace fontfile

#endif
