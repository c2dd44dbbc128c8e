/*
** PNG snapshot of the headless frame buffer, so a person can look at what
** a test drew.  The file is written through the kit's output files: a
** failed write leaves an earlier file of that name as it was.
*/
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include "outfile/outfile.h"
#include "window/headless.h"

namespace wnd {

/* libpng reports errors by longjmp; everything that needs freeing is
** created before setjmp and released on both paths. */
static bool png_write_rows(FILE *f, const Surface &s, std::vector<png_byte> &row) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  bool ok = false;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_set_IHDR(png, info, (png_uint_32)s.width, (png_uint_32)s.height, 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < s.height; y++) {
      const uint32_t *src = s.pixels + (size_t)y * (size_t)s.width;
      for (int32_t x = 0; x < s.width; x++) {
        row[(size_t)x * 3 + 0] = (png_byte)(src[x] >> 16);
        row[(size_t)x * 3 + 1] = (png_byte)(src[x] >> 8);
        row[(size_t)x * 3 + 2] = (png_byte)src[x];
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  return ok;
}

bool HeadlessBackend::WritePng(const std::string &path, int *sysErr) const {
  int err = 0;
  if (!sysErr) sysErr = &err;
  *sysErr = 0;
  const Surface &s = surface_;
  if (!s.pixels || s.width <= 0 || s.height <= 0) return false;
  std::vector<png_byte> row((size_t)s.width * 3);
  of_File out;
  if (!of_Open(&out, path.c_str(), sysErr)) return false;
  if (!png_write_rows(out.fp, s, row)) {
    of_Abandon(&out);
    return false;
  }
  return of_Commit(&out, sysErr);
}

}  // namespace wnd
