/*
** The renderer's texts under transformations that take a font's em along
** one axis and not the other, side by side with Pango and cairo drawing
** the same text alone.  FreeType refuses an em past 65535 pixels along
** either axis, and once refused, cairo fails every font of that file made
** before: the context a later text draws on goes into error, or the text
** draws nothing.  The renderer draws a text wherever Pango and cairo
** draw it with no such harm, and nothing wherever they would do it.
** Each drawing is made in a forked copy of this process, as a refused em
** harms the process's fonts for good.
*/
#include "window/cairorender.h"

#include <cairo-pdf.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "testsupport/child.h"
#include "textop.h"

namespace fontenginelimit_test {
namespace {

using namespace wnd;

/* A text drawn under the transformation that takes the x and y unit
** vectors to (xx, yx) and (xy, yy), centred on the surface,
** on a surface of device scale (sx, sy), an image or a PDF file; whether
** Pango and cairo draw it without harm (and, with it, the renderer). */
struct Drawing {
  const char *name;
  const char *face;
  int32_t px;
  const char *text;
  double xx, yx, xy, yy;
  double sx, sy;
  bool pdf;
  bool draws;
};

constexpr int kSide = 48;

/* What a copy of the process saw: the drawing's context and surface
** without error; its ink (pixels on an image, 1 for a PDF file holding a
** font); the ink of ordinary texts drawn before it and again after it. */
struct Seen {
  int ok = -1;
  long ink = -1, before = -1, after = -1;
};

long Inked(cairo_surface_t *s) {
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char *data = cairo_image_surface_get_data(s);
  long n = 0;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint32_t v;
      std::memcpy(&v, data + (size_t)y * stride + 4 * (size_t)x, 4);
      n += (v & 0xFFFFFF) != 0xFFFFFF;
    }
  return n;
}

/* Pango and cairo alone: a layout of text in face at px pixels, metrics
** unhinted as the renderer lays its texts out, drawn at (x, y). */
void ShowAlone(cairo_t *cr, const char *face, double px, const char *text, double x, double y) {
  PangoLayout *layout = pango_cairo_create_layout(cr);
  cairo_font_options_t *o = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(pango_layout_get_context(layout), o);
  cairo_font_options_destroy(o);
  pango_layout_context_changed(layout);
  PangoFontDescription *d = pango_font_description_from_string(face);
  pango_font_description_set_absolute_size(d, px * PANGO_SCALE);
  pango_layout_set_font_description(layout, d);
  pango_layout_set_text(layout, text, -1);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
  pango_font_description_free(d);
  g_object_unref(layout);
}

/* Ordinary texts, each 12 pixels on an image of its own: in the drawing's
** face, in the face Pango measures a font's metrics with when the font
** lacks the sample's letters, and in the face of the boxes of characters
** no font has; their ink, least of the three. */
long OrdinaryInk(const char *face, bool renderer) {
  long least = -1;
  for (const char *f : {face, "DejaVu Sans", "Monospace"}) {
    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 80, 24);
    cairo_t *cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    if (renderer)
      RenderDisplayList(cr, {window_test::TextOp("Wgj 0123", f, 12, {2, 2, 78, 22}, false, {})});
    else
      ShowAlone(cr, f, 12, "Wgj 0123", 2, 2);
    const long ink = cairo_status(cr) == CAIRO_STATUS_SUCCESS ? Inked(s) : 0;
    least = least < 0 ? ink : std::min(least, ink);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
  }
  return least;
}

cairo_status_t Append(void *to, const unsigned char *data, unsigned int n) {
  static_cast<std::string *>(to)->append((const char *)data, n);
  return CAIRO_STATUS_SUCCESS;
}

/* Draws c in this process, by the renderer with groups when `renderer`
** is set, else by Pango and cairo alone: the text is centred on the
** surface, clipped to the left of its middle (so that its ink crosses
** the clip and the renderer draws it through a group). */
Seen Draw(const Drawing &c, bool renderer, TextGroups groups) {
  Seen seen;
  seen.before = OrdinaryInk(c.face, renderer);
  /* Where the text's ink is centred on (0, 0), at full size. */
  PangoContext *measure = pango_font_map_create_context(pango_cairo_font_map_get_default());
  PangoLayout *layout = pango_layout_new(measure);
  PangoFontDescription *d = pango_font_description_from_string(c.face);
  pango_font_description_set_absolute_size(d, (double)c.px * PANGO_SCALE);
  pango_layout_set_font_description(layout, d);
  pango_layout_set_text(layout, c.text, -1);
  PangoRectangle ink;
  pango_layout_get_extents(layout, &ink, nullptr);
  pango_font_description_free(d);
  g_object_unref(layout);
  g_object_unref(measure);
  const int32_t x = (int32_t)std::lround(-(ink.x + ink.width / 2.0) / PANGO_SCALE);
  const int32_t y = (int32_t)std::lround(-(ink.y + ink.height / 2.0) / PANGO_SCALE);
  const Rect clip{x - c.px, y - c.px, 0, y + 2 * c.px};

  std::string pdf;
  cairo_surface_t *s = c.pdf ? cairo_pdf_surface_create_for_stream(Append, &pdf, kSide, kSide)
                             : cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSide, kSide);
  cairo_surface_set_device_scale(s, c.sx, c.sy);
  cairo_t *cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_translate(cr, kSide / 2.0 / c.sx, kSide / 2.0 / c.sy);
  const cairo_matrix_t m{c.xx, c.yx, c.xy, c.yy, 0, 0};
  cairo_transform(cr, &m);
  if (renderer) {
    RenderDisplayList(cr, {window_test::TextOp(c.text, c.face, c.px, {x, y, x + 4 * c.px, y + 2 * c.px}, true, clip)},
                      groups);
  } else {
    cairo_rectangle(cr, clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top);
    cairo_clip(cr);
    ShowAlone(cr, c.face, c.px, c.text, x, y);
  }
  const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  if (!c.pdf) seen.ink = Inked(s);
  cairo_destroy(cr);
  cairo_surface_finish(s);
  seen.ok = drawn && cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
  if (c.pdf) seen.ink = pdf.find("/FontFile") != std::string::npos;
  cairo_surface_destroy(s);
  seen.after = OrdinaryInk(c.face, renderer);
  return seen;
}

/* Draw(c, renderer, groups) made in a forked copy of this process. */
Seen DrawInACopy(const Drawing &c, bool renderer, TextGroups groups) {
  std::string said;
  bool alarmed = false;
  const bool forked = ts::ForkWithAlarm(
      60,
      [&] {
        const Seen s = Draw(c, renderer, groups);
        char line[96];
        std::snprintf(line, sizeof line, "%d %ld %ld %ld", s.ok, s.ink, s.before, s.after);
        return std::string(line);
      },
      &said, &alarmed);
  Seen seen;
  EXPECT_TRUE(forked && !alarmed);
  EXPECT_EQ(std::sscanf(said.c_str(), "%d %ld %ld %ld", &seen.ok, &seen.ink, &seen.before, &seen.after), 4)
      << "the copy said \"" << said << "\"";
  return seen;
}

/* The transformations: zooms each side of the largest em Pango's metrics
** sample asks for (twelve pixels zoomed 73 times, 63948 pixels; 74 times,
** 65712), a stretch and a shear along each axis, turns, mirrors, device
** scales, a PDF file, an emoji's bitmap face (whose sample Pango lays out
** in DejaVu Sans at the face's strike of 109 pixels) and a character no
** font has (its box's digits in the monospace face at the size over the
** squared height scale, over 2.2); and emoji whose pictures would be
** larger than the largest image cairo makes.  Noted: the em along x and along y
** of the font asked for past FreeType's largest. */
const Drawing kDrawings[] = {
    {"zoomed 73 times", "DejaVu Sans", 12, "\u2588", 73, 0, 0, 73, 1, 1, false, true},
    {"zoomed 74 times (sample 65712 by 65712)", "DejaVu Sans", 12, "\u2588", 74, 0, 0, 74, 1, 1, false, false},
    {"stretched 100 times along x", "DejaVu Sans", 12, "\u2588", 100, 0, 0, 1, 1, 1, false, true},
    {"stretched 100 times along y (sample 1200 by 120000)", "DejaVu Sans", 12, "\u2588", 1, 0, 0, 100, 1, 1, false,
     false},
    {"sheared along x, x' = x + 300 y", "DejaVu Sans", 12, "\u2588", 1, 0, 300, 1, 1, 1, false, true},
    {"sheared along y, y' = y + 300 x", "DejaVu Sans", 12, "\u2588", 1, 300, 0, 1, 1, 1, false, true},
    {"stretched 5461 times along x (65532 along x)", "DejaVu Sans", 12, "\u2588", 5461, 0, 0, 1, 1, 1, false, true},
    {"stretched 5462 times along x (65544 along x)", "DejaVu Sans", 12, "\u2588", 5462, 0, 0, 1, 1, 1, false, false},
    {"1000 px stretched 65.5515 by 0.00100048 (Pango's size rounded down to 1 pixel: font 65520 along x, not 65551)",
     "DejaVu Sans", 1000, "\u2588", 65.5515, 0, 0, 0.00100048, 1, 1, false, true},
    {"sheared along y, y' = y + 6000 x (font 72000 by 1)", "DejaVu Sans", 12, "\u2588", 1, 6000, 0, 1, 1, 1, false,
     false},
    {"turned 30 degrees, zoomed 73 times", "DejaVu Sans", 12, "\u2588", 63.2199, 36.5, -36.5, 63.2199, 1, 1, false,
     true},
    {"turned 90 degrees, zoomed 74 times", "DejaVu Sans", 12, "\u2588", 0, 74, -74, 0, 1, 1, false, false},
    {"mirrored, stretched 100 times along x", "DejaVu Sans", 12, "\u2588", -100, 0, 0, 1, 1, 1, false, true},
    {"mirrored, stretched 100 times along y", "DejaVu Sans", 12, "\u2588", 1, 0, 0, -100, 1, 1, false, false},
    {"1000 px zoomed 7 times on device scale 9 (63000 drawn)", "DejaVu Sans", 1000, "\u2588", 7, 0, 0, 7, 9, 9,
     false, true},
    {"1000 px zoomed 8 times on device scale 9 (72000 by 72000 drawn)", "DejaVu Sans", 1000, "\u2588", 8, 0, 0, 8, 9,
     9, false, false},
    {"1000 px stretched 8 times along x on device scale 9 by 1 (72000 by 1000 drawn)", "DejaVu Sans", 1000,
     "\u2588", 8, 0, 0, 1, 9, 1, false, false},
    {"1000 px stretched 60 times along x on device scale 1 by 9 (60000 by 9000 drawn)", "DejaVu Sans", 1000,
     "\u2588", 60, 0, 0, 1, 1, 9, false, true},
    {"1000 px stretched 70 by 0.5 on device scale 0.5 (Pango's font 70000 by 500)", "DejaVu Sans", 1000, "\u2588",
     70, 0, 0, 0.5, 0.5, 0.5, false, false},
    {"on PDF, stretched 100 times along x", "DejaVu Sans", 12, "\u2588", 100, 0, 0, 1, 1, 1, true, true},
    {"on PDF, 1000 px zoomed 8 times on device scale 9", "DejaVu Sans", 1000, "\u2588", 8, 0, 0, 8, 9, 9, true,
     false},
    {"an emoji stretched 300 times along x", "Noto Color Emoji", 12, "\U0001F600", 300, 0, 0, 1, 1, 1, false, true},
    {"a 1000 px emoji stretched 30 times along x (its picture 37000 pixels wide)", "Noto Color Emoji", 1000,
     "\U0001F600", 30, 0, 0, 1, 1, 1, false, false},
    {"a 1000 px emoji zoomed 7 times on device scale 4 (its picture 35000 pixels wide)", "Noto Color Emoji", 1000,
     "\U0001F600", 7, 0, 0, 7, 4, 4, false, false},
    {"an emoji stretched 2000 times along x (sample 218000 by 109)", "Noto Color Emoji", 12, "\U0001F600", 2000, 0,
     0, 1, 1, 1, false, false},
    {"a character no font has, 1000 px squashed 1000 times along y (box 454546 by 455)", "DejaVu Sans", 1000,
     "\uE000", 1, 0, 0, 0.001, 1, 1, false, false},
    {"1000 px sheared along x, x' = x + 70 y (ems 1000 by 1000; the y unit vector's image 70 long)", "DejaVu Sans",
     1000, "\u2588", 1, 0, 70, 1, 1, 1, false, true},
    {"an emoji in DejaVu Sans' description stretched 100 times along y (DejaVu Sans itself never made)", "DejaVu Sans",
     12, "\U0001F600", 1, 0, 0, 100, 1, 1, false, true},
    {"two paragraphs of an emoji in DejaVu Sans' description stretched 100 times along y", "DejaVu Sans", 12,
     "\U0001F600\r\n\U0001F600", 1, 0, 0, 100, 1, 1, false, true},
    {"an emoji and an empty line after it, stretched 100 times along y (the line's DejaVu Sans sample 1200 by 120000)",
     "DejaVu Sans", 12, "\U0001F600\n", 1, 0, 0, 100, 1, 1, false, false},
    {"a control character no font has, 1000 px squashed 1000 times along y", "DejaVu Sans", 1000, "A\x01", 1, 0, 0,
     0.001, 1, 1, false, false},
    {"a format character no font has, 1000 px squashed 1000 times along y", "DejaVu Sans", 1000, "A\U000E0001", 1,
     0, 0, 0.001, 1, 1, false, false},
    {"spaces, 1000 px squashed 500 times along y", "DejaVu Sans", 1000, "\u2588\u3000\u00a0", 1, 0, 0, 0.002, 1, 1,
     false, true},
};

/* Where Pango and cairo draw a text without harm, the renderer draws it
** through bounded and whole groups; where they would put the context or
** the surface in error or fail the fonts made before (an ordinary text
** drawn after it lost its ink), it draws nothing.  The renderer's context
** stays clear of error and its ordinary texts keep their ink. */
TEST(FontEngineLimit, TextsAreDrawnWherePangoAndCairoDrawThemWithoutHarm) {
  /* The font configuration and the faces, read once for the copies. */
  for (const char *face : {"DejaVu Sans", "Noto Color Emoji"}) OrdinaryInk(face, true);
  for (const Drawing &c : kDrawings) {
    SCOPED_TRACE(c.name);
    const Seen alone = DrawInACopy(c, false, TextGroups::Bounded);
    const bool harmless = alone.ok == 1 && alone.after == alone.before && alone.before > 0;
    EXPECT_EQ(harmless && alone.ink > 0, c.draws)
        << "alone: ok " << alone.ok << ", ink " << alone.ink << ", ordinary ink " << alone.before << " then "
        << alone.after;
    for (TextGroups groups : {TextGroups::Bounded, TextGroups::Whole}) {
      SCOPED_TRACE(groups == TextGroups::Bounded ? "bounded" : "whole");
      const Seen kit = DrawInACopy(c, true, groups);
      EXPECT_EQ(kit.ok, 1);
      EXPECT_GT(kit.before, 0);
      EXPECT_EQ(kit.after, kit.before);
      EXPECT_EQ(kit.ink > 0, c.draws) << "the renderer inked " << kit.ink << ", alone " << alone.ink;
    }
  }
}

}  // namespace
}  // namespace fontenginelimit_test
