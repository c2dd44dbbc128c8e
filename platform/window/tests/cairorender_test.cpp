/*
** The display-list renderer on an image surface: a clipped text shows
** nothing outside its clip at any scale, though glyphs drawn small are
** wider than their measure (hinting rounds their advances).
*/
#include "window/cairorender.h"

#include <gtest/gtest.h>

#include <cmath>

namespace cairorender_test {
namespace {

using namespace wnd;

/* The text "0123456789" at (4, 4), clipped to x 4..40 when clip is set,
** drawn at zoom on white; the columns of the surface that show ink. */
std::vector<bool> InkedColumns(double zoom, bool clip) {
  const int w = 200, h = 40;
  cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t *cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_scale(cr, zoom, zoom);
  DrawOp op;
  op.kind = DrawOp::Kind::Text;
  op.rect = {4, 4, 80, 20};
  op.text = "0123456789";
  op.font.height = 12;
  op.clipped = clip;
  op.clip = {4, 0, 40, 30};
  RenderDisplayList(cr, {op});
  cairo_surface_flush(s);
  std::vector<bool> inked((size_t)w, false);
  const unsigned char *px = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint32_t v = *(const uint32_t *)(px + y * stride + x * 4) & 0xFFFFFF;
      if (v != 0xFFFFFF) inked[(size_t)x] = true;
    }
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return inked;
}

TEST(CairoRender, AClippedTextStaysInItsClipAtEveryZoom) {
  for (double zoom : {1.0, 0.8, 0.64, 0.512, 0.41, 0.33, 0.26}) {
    std::vector<bool> whole = InkedColumns(zoom, false), clipped = InkedColumns(zoom, true);
    /* The column holding the clip's edge may be partly covered. */
    size_t edge = (size_t)std::ceil(40 * zoom);
    bool beyond_whole = false, inside = false;
    for (size_t x = 0; x < whole.size(); x++) {
      if (x >= edge) {
        beyond_whole = beyond_whole || whole[x];
        EXPECT_FALSE(clipped[x]) << "zoom " << zoom << ": ink at x " << x << ", clip ends at " << 40 * zoom;
      } else {
        inside = inside || clipped[x];
      }
    }
    EXPECT_TRUE(beyond_whole) << "zoom " << zoom << ": the text is wider than its clip";
    EXPECT_TRUE(inside) << "zoom " << zoom << ": the text inside its clip shows";
  }
}

}  // namespace
}  // namespace cairorender_test
