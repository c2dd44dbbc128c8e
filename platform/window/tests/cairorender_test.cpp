/*
** The display-list renderer on an image surface: a clipped text shows
** nothing outside its clip at any scale, though glyphs drawn small are
** wider than their measure (hinting rounds their advances); a scale draws
** what follows it smaller.  The program is linked with the tests' own
** font set: which face a family is drawn with is the set's answer, not
** the machine's.
*/
#include "window/cairorender.h"
#include "window/headless.h"

#include <gtest/gtest.h>
#include <hb-ot.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/testfonts.h"
#include "textop.h"
#include "testsupport/testsupport.h"

namespace cairorender_test {
namespace {

using namespace wnd;

/* A text in rect, in face at height, weight and slant, in color, clipped
** to clip. */
DrawOp ClippedTextOp(const std::string &text, const char *face, int32_t height, int32_t weight, bool italic,
                     uint32_t color, Rect rect, Rect clip) {
  DrawOp op = window_test::TextOp(text, face, height, rect, true, clip);
  op.font.weight = weight;
  op.font.italic = italic;
  op.color = color;
  return op;
}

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

/* The x of the right edge of the ink of text in font at (0, 0), at full
** size, as the renderer lays it out. */
double InkRight(const FontSpec &font, const std::string &text) {
  PangoContext *ctx = pango_font_map_create_context(pango_cairo_font_map_get_default());
  SetTextLayoutOptions(ctx);
  PangoLayout *layout = pango_layout_new(ctx);
  PangoFontDescription *d = DescribeFont(font);
  pango_layout_set_font_description(layout, d);
  pango_layout_set_text(layout, text.c_str(), (int)text.size());
  PangoRectangle ink;
  pango_layout_get_extents(layout, &ink, nullptr);
  pango_font_description_free(d);
  g_object_unref(layout);
  g_object_unref(ctx);
  return (double)(ink.x + ink.width) / PANGO_SCALE;
}

/* A size's digits right-aligned so that their ink ends on the clip's
** right edge, where its column's line is drawn, at the preview's zooms
** and at each of a pixel's quarters: no shade of them shows right of the
** pixel holding the edge.  A text is drawn without its clip only when the
** clip holds its ink with a device pixel to spare, as the glyphs are put
** on whole pixels; held to the edge exactly, the last digit painted over
** the line at 41 % and 26 %. */
TEST(CairoRender, ATextItsClipHoldsExactlyStaysInItsClipAtEveryZoom) {
  const int w = 160, h = 40;
  int strays = 0;
  for (int last = 0; last < 10; last++) {
    DrawOp op;
    op.kind = DrawOp::Kind::Text;
    op.text = "   123456" + std::to_string(last);
    op.font.face = "DejaVu Sans";
    op.font.height = 12;
    const double right = InkRight(op.font, op.text);
    for (int eighth = 0; eighth < 8; eighth++) {
      for (double zoom : {1.0, 0.8, 0.64, 0.512, 0.4096, 0.32768, 0.262144, 0.25}) {
        /* Placed on whole units, as the list places texts: the ink ends
        ** within a unit left of the clip's edge. */
        const int32_t edge = 60, x = edge - (int32_t)std::ceil(right);
        op.rect = {x, 4, x + 80, 20};
        op.clipped = true;
        op.clip = {0, 0, edge, 30};
        cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
        cairo_t *cr = cairo_create(s);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        const double shift = eighth / 8.0;
        cairo_translate(cr, shift, 0);
        cairo_scale(cr, zoom, zoom);
        RenderDisplayList(cr, {op});
        cairo_surface_flush(s);
        const int beyond = (int)std::ceil(shift + edge * zoom);
        const unsigned char *px = cairo_image_surface_get_data(s);
        const int stride = cairo_image_surface_get_stride(s);
        int stray = 0;
        for (int y = 0; y < h; y++)
          for (int c = beyond; c < w; c++)
            if ((*(const uint32_t *)(px + y * stride + c * 4) & 0xFFFFFF) != 0xFFFFFF) stray++;
        EXPECT_EQ(stray, 0) << op.text << " at zoom " << zoom << " moved " << shift << ": " << stray
                            << " pixels right of x " << beyond;
        strays += stray;
        cairo_destroy(cr);
        cairo_surface_destroy(s);
      }
    }
  }
  EXPECT_EQ(strays, 0);
}

/* A window of a preview picture, drawn alone, holds the same pixels as
** the whole picture there, at zooms that put the page on fractions of a
** pixel: a check may draw only what it looks at.  The page holds a text
** its clip cuts (drawn through a group) and a line. */
TEST(CairoRender, AWindowOfAPreviewPictureIsThatPartOfTheWholePicture) {
  PrintJob job;
  job.setup.width = 200;
  job.setup.height = 120;
  job.setup.margin = 10;
  const DrawOp text =
      ClippedTextOp("C:\\DATA\\F7.BIN 2000000000", "Arial", 12, 400, false, 0, {20, 20, 120, 36}, {18, 18, 90, 38});
  DrawOp line;
  line.kind = DrawOp::Kind::Line;
  line.rect = {90, 10, 90, 60};
  line.color = 0xFF8080;
  job.pages = {{text, line}};
  for (double zoom : {1.0, 1.25, 0.4096, 2.9103830456733704}) {
    Size size;
    std::vector<uint32_t> whole = HeadlessBackend::PreviewPicture(job, 0, zoom, &size);
    ASSERT_FALSE(whole.empty());
    const Rect area{size.cx / 5, size.cy / 4, size.cx - 3, size.cy - size.cy / 3};
    std::vector<uint32_t> part;
    ASSERT_TRUE(HeadlessBackend::PreviewPictureArea(job, 0, zoom, area, &part));
    const int32_t w = area.right - area.left;
    ASSERT_EQ(part.size(), (size_t)w * (size_t)(area.bottom - area.top));
    int differ = 0, inked = 0;
    for (int32_t y = area.top; y < area.bottom; y++)
      for (int32_t x = area.left; x < area.right; x++) {
        uint32_t a = part[(size_t)(y - area.top) * (size_t)w + (size_t)(x - area.left)];
        differ += a != whole[(size_t)y * (size_t)size.cx + (size_t)x];
        inked += a != 0xFFFFFF && a != 0x999999;
      }
    EXPECT_EQ(differ, 0) << "zoom " << zoom;
    EXPECT_GT(inked, 0) << "zoom " << zoom << ": nothing drawn in the window";
    EXPECT_FALSE(HeadlessBackend::PreviewPictureArea(job, 0, zoom, {0, 0, size.cx + 1, 4}, &part));
  }
}

/* The pixels of list drawn on a white 100 x 100 surface that are not
** white, as (x, y) pairs in row order. */
std::vector<std::pair<int, int>> Inked(const DisplayList &list) {
  const int w = 100, h = 100;
  cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t *cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  RenderDisplayList(cr, list);
  cairo_surface_flush(s);
  std::vector<std::pair<int, int>> inked;
  const unsigned char *px = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      if ((*(const uint32_t *)(px + y * stride + x * 4) & 0xFFFFFF) != 0xFFFFFF) inked.emplace_back(x, y);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return inked;
}

/* A fill of 20 x 20 at (40, 40) after a scale of a half covers 10 x 10 at
** (20, 20); a scale replaces the one before it rather than adding to it. */
TEST(CairoRender, AScaleDrawsWhatFollowsItSmallerAboutTheOrigin) {
  DrawOp fill;
  fill.kind = DrawOp::Kind::Fill;
  fill.rect = {40, 40, 60, 60};
  DrawOp half;
  half.kind = DrawOp::Kind::Scale;
  half.scale = 0.5;
  for (const DisplayList &list : {DisplayList{half, fill}, DisplayList{half, half, fill}}) {
    std::vector<std::pair<int, int>> inked = Inked(list);
    ASSERT_EQ(inked.size(), 100u);
    EXPECT_EQ(inked.front(), std::make_pair(20, 20));
    EXPECT_EQ(inked.back(), std::make_pair(29, 29));
  }
  EXPECT_EQ(Inked({fill}).size(), 400u);
}

/* The pixels of list drawn on a white w x h surface as the preview draws
** a page at zoom (under a clip of whole pixels, the page moved by a margin
** of 13 units, a fraction of a pixel at most zooms), its texts' groups bounded by
** the texts' own boxes or as large as the surface. */
std::vector<uint32_t> Drawn(const DisplayList &list, double zoom, TextGroups groups) {
  const int w = 320, h = 200;
  cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t *cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_translate(cr, 6, 6);
  cairo_scale(cr, zoom, zoom);
  double l = std::floor(6 + 13 * zoom), r = std::ceil(w - 6 - 13 * zoom);
  cairo_identity_matrix(cr);
  cairo_rectangle(cr, l, l, r - l, h - 2 * l);
  cairo_clip(cr);
  cairo_translate(cr, 6, 6);
  cairo_scale(cr, zoom, zoom);
  cairo_translate(cr, 13, 13);
  RenderDisplayList(cr, list, groups);
  cairo_surface_flush(s);
  std::vector<uint32_t> px((size_t)w * h);
  const unsigned char *data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) px[(size_t)y * w + x] = *(const uint32_t *)(data + y * stride + x * 4) & 0xFFFFFF;
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return px;
}

/* The pixels of list drawn as the preview draws a page at zoom: 10
** pixels from the corner, inside a margin of 36 units, under the
** printable area's clip on whole pixels (a list's header row starts at
** its top edge). */
std::vector<uint32_t> DrawnAsAPage(const DisplayList &list, double zoom, TextGroups groups) {
  const int w = 420, h = 80;
  cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t *cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  const double edge = std::floor(10 + 36 * zoom);
  cairo_rectangle(cr, edge, edge, w - edge, h - edge);
  cairo_clip(cr);
  cairo_translate(cr, 10, 10);
  cairo_scale(cr, zoom, zoom);
  cairo_translate(cr, 36, 36);
  RenderDisplayList(cr, list, groups);
  cairo_surface_flush(s);
  std::vector<uint32_t> px((size_t)w * h);
  const unsigned char *data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) px[(size_t)y * w + x] = *(const uint32_t *)(data + y * stride + x * 4) & 0xFFFFFF;
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return px;
}

/* A header title at the printable area's top, scaled to the page's width
** and clipped to its column from that edge, draws through a bounded
** group what it draws through a whole one.  A glyph whose position falls
** a rounding error from a pixel's edge in the page's scale and the
** preview's zoom rounded the other way in a group counted from the
** text's own corner: Bookman's bold italic D moved a pixel left and lost
** the ink a whole group keeps.  And the pen a text starts from is found
** through the inverse of the transformation: an inverse computed another
** way (by steps, against at once) moved Nimbus Sans's T a pixel. */
TEST(CairoRender, AHeaderTitleAtThePageTopDrawsThroughABoundedGroupWhatAWholeGroupDraws) {
  /* Zooms on the preview's ladder, each step a factor of 1.25, as its
  ** buttons reach them: up from a quarter, and down from full size. */
  const double up3 = 0.25 * 1.25 * 1.25 * 1.25;
  double down6 = 1.0;
  for (int i = 0; i < 6; i++) down6 /= 1.25;
  /* And down from four times full size, eleven steps. */
  double down11 = 4.0;
  for (int i = 0; i < 11; i++) down11 /= 1.25;
  /* Scale 0: the page is not scaled, and the list draws in the preview's
  ** own transformation, as its steps made it. */
  struct Case {
    const char *face, *text;
    int32_t height, weight;
    bool italic;
    Rect rect, clip;
    double scale, zoom;
  } cases[] = {
      {"URW Bookman", "Date", -19, 700, true, {198, 1, 244, 21}, {195, 0, 324, 1163}, 0.66118836915297097, up3},
      {"DejaVu Sans Mono", "Time", -19, 700, false, {312, 1, 356, 24}, {309, 0, 418, 1121}, 0.68545216251638275, down6},
      {"Nimbus Sans", "Time", 12, 400, false, {175, 1, 215, 16}, {172, 0, 226, 1100}, 0, down11},
  };
  for (const Case &c : cases) {
    const double zoom = c.zoom;
    DrawOp scale;
    scale.kind = DrawOp::Kind::Scale;
    scale.scale = c.scale;
    const DrawOp op = ClippedTextOp(c.text, c.face, c.height, c.weight, c.italic, 0, c.rect, c.clip);
    SCOPED_TRACE(std::string(c.face) + " \"" + c.text + "\" at zoom " + std::to_string(zoom));
    std::vector<uint32_t> bounded = DrawnAsAPage({scale, op}, zoom, TextGroups::Bounded);
    std::vector<uint32_t> whole = DrawnAsAPage({scale, op}, zoom, TextGroups::Whole);
    size_t differ = 0, first = 0;
    for (size_t i = 0; i < bounded.size(); i++)
      if (bounded[i] != whole[i] && differ++ == 0) first = i;
    EXPECT_EQ(differ, 0u) << "first at (" << first % 420 << ", " << first / 420 << ")";
  }
}

/* A seeded random clipped text: a text, face and height from the lists,
** bold or not, italic or not, black or a random color, its 80-unit box
** at a random place from (-20, -20) to (xmax, ymax), and each side of its
** clip somewhere from well inside the ink to well outside.  The draws
** come in this order always, so a seed gives the same list. */
template <size_t T, size_t F, size_t H>
DrawOp RandomClippedText(ts::Random &rnd, const char *const (&texts)[T], const char *const (&faces)[F],
                         const int32_t (&heights)[H], int32_t xmax, int32_t ymax) {
  const char *text = texts[rnd.Range(0, T - 1)];
  const char *face = faces[rnd.Range(0, F - 1)];
  const int32_t height = heights[rnd.Range(0, H - 1)];
  const int32_t weight = rnd.Bool() ? 700 : 400;
  const bool italic = rnd.Bool();
  const uint32_t color = rnd.Bool() ? 0 : rnd.U32() & 0xFFFFFF;
  const int32_t x = (int32_t)rnd.Range(-20, xmax), y = (int32_t)rnd.Range(-20, ymax);
  /* A braced list is evaluated left to right: the draws keep their order. */
  const Rect clip{x + (int32_t)rnd.Range(-6, 20), y + (int32_t)rnd.Range(-6, 8), x + (int32_t)rnd.Range(10, 260),
                  y + height + (int32_t)rnd.Range(-8, 6)};
  return ClippedTextOp(text, face, height, weight, italic, color, {x, y, x + 80, y + height}, clip);
}

/* A text whose clip cuts its ink is drawn through a group bounded by the
** text's own box: pixel for pixel what a group of the whole surface
** gives, for seeded random texts (some with ink past their logical box:
** an italic f's hook, a ring above the ascent), faces, sizes, clips
** (cutting the ink on any side, fractional at zooms below 1, reaching
** past the surface) and zooms (a fifth, where two user units are less
** than a device pixel, to twice), with fills and lines between them. */
TEST(CairoRender, ATextsGroupBoundedByItsOwnBoxDrawsWhatAWholeSurfaceGroupDraws) {
  ts::Random rnd(7604);
  const char *const faces[] = {"DejaVu Sans", "Liberation Sans", "Nimbus Sans", "DejaVu Serif"};
  const char *const texts[] = {"0123456789", "          14",  "Filename", "C:\\TAVO\\LEVEL01.PIC",
                               "Wgjy|Q",     "No   ",         "Staff",    "\xC3\x85jf"};
  const double zooms[] = {1.0, 0.8, 0.64, 0.512, 0.4096, 0.32768, 0.262144, 1.25, 0.2, 2.0};
  const int32_t heights[] = {9, 12, 14, 20, 30, 34};
  int clipped = 0;
  for (int round = 0; round < 16; round++) {
    DisplayList list;
    double zoom = zooms[round % 10];
    if (rnd.Bool()) {
      DrawOp scale;
      scale.kind = DrawOp::Kind::Scale;
      scale.scale = rnd.Real(0.5, 1.0);
      list.push_back(scale);
    }
    for (int k = 0; k < 60; k++) {
      DrawOp op;
      if (rnd.Range(0, 5) == 0) {
        op.kind = rnd.Bool() ? DrawOp::Kind::Fill : DrawOp::Kind::Line;
        op.rect = {(int32_t)rnd.Range(0, 300), (int32_t)rnd.Range(0, 200), (int32_t)rnd.Range(0, 300),
                   (int32_t)rnd.Range(0, 200)};
        op.color = rnd.U32() & 0xFFFFFF;
        list.push_back(op);
        continue;
      }
      op = RandomClippedText(rnd, texts, faces, heights, 300, 200);
      /* Or, as a list's cells are, a column over a band of rows. */
      if (rnd.Bool()) {
        op.clip.top = op.rect.top - (int32_t)rnd.Range(2, 100);
        op.clip.bottom = op.rect.bottom + (int32_t)rnd.Range(2, 100);
      }
      list.push_back(op);
      clipped++;
    }
    SCOPED_TRACE("round " + std::to_string(round) + ", zoom " + std::to_string(zoom));
    std::vector<uint32_t> bounded = Drawn(list, zoom, TextGroups::Bounded);
    std::vector<uint32_t> whole = Drawn(list, zoom, TextGroups::Whole);
    size_t differ = 0, first = 0;
    for (size_t i = 0; i < bounded.size(); i++)
      if (bounded[i] != whole[i] && differ++ == 0) first = i;
    ASSERT_EQ(differ, 0u) << "first at (" << first % 320 << ", " << first / 320 << "): " << std::hex << bounded[first]
                          << " against " << whole[first];
  }
  EXPECT_GT(clipped, 600);
}

/* Six clipped texts across a 500 x 500 surface in color, one past its
** edge, two crossing each other's boxes: the ink of each cut on the right
** and below. */
DisplayList SixClippedTexts(uint32_t color) {
  struct Place {
    const char *text;
    int32_t x, y, height;
  } places[] = {{"Wg Clipped", 20, 30, 16},  {"0123456789", 300, 60, 20}, {"jQy|", 120, 200, 30},
                {"Filename", 400, 380, 18}, {"Staff", 470, 450, 24},      {"Wg Clipped", 200, 205, 16}};
  DisplayList list;
  for (const Place &p : places) {
    const Rect rect{p.x, p.y, p.x + 160, p.y + p.height}, clip{p.x - 2, p.y - 2, p.x + 40, p.y + p.height - 4};
    list.push_back(ClippedTextOp(p.text, "DejaVu Sans", p.height, 400, false, color, rect, clip));
  }
  return list;
}

/* A surface a list is drawn onto: its format, its device offset and
** scale, the rectangles of the clip around the list (device space; none,
** no clip) and the transformation the list is drawn in. */
struct Target {
  const char *what;
  cairo_format_t format;
  double offset_x, offset_y, scale;
  std::vector<cairo_rectangle_t> clip;
  cairo_matrix_t m;
};

/* A colour a surface is cleared to before a list is drawn. */
struct Paint {
  double r, g, b, a;
};
const Paint kTranslucentGrey{0.9, 0.9, 0.9, 0.75}, kWhite{1, 1, 1, 1};

/* The bytes of list drawn onto the 500 x 500 device units of t, cleared
** to paint first, its texts' groups bounded or as large as the surface. */
std::vector<unsigned char> DrawnOnto(const Target &t, const DisplayList &list, TextGroups groups,
                                     const Paint &paint = kTranslucentGrey) {
  const int w = (int)(500 * t.scale), h = (int)(500 * t.scale);
  cairo_surface_t *s = cairo_image_surface_create(t.format, w, h);
  cairo_surface_set_device_scale(s, t.scale, t.scale);
  cairo_surface_set_device_offset(s, t.offset_x * t.scale, t.offset_y * t.scale);
  cairo_t *cr = cairo_create(s);
  cairo_set_source_rgba(cr, paint.r, paint.g, paint.b, paint.a);
  cairo_paint(cr);
  for (const cairo_rectangle_t &r : t.clip) cairo_rectangle(cr, r.x, r.y, r.width, r.height);
  if (!t.clip.empty()) cairo_clip(cr);
  cairo_set_matrix(cr, &t.m);
  RenderDisplayList(cr, list, groups);
  cairo_surface_flush(s);
  EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
  const unsigned char *data = cairo_image_surface_get_data(s);
  std::vector<unsigned char> bytes(data, data + (size_t)cairo_image_surface_get_stride(s) * h);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return bytes;
}

/* List drawn onto t through bounded groups gives byte for byte what whole
** groups give, and inks more than 500 bytes (so that an empty drawing
** cannot pass). */
void ExpectBoundedDrawsAsWhole(const Target &t, const DisplayList &list) {
  std::vector<unsigned char> bounded = DrawnOnto(t, list, TextGroups::Bounded);
  std::vector<unsigned char> whole = DrawnOnto(t, list, TextGroups::Whole);
  std::vector<unsigned char> bare = DrawnOnto(t, {}, TextGroups::Whole);
  size_t differ = 0, inked = 0;
  for (size_t i = 0; i < bounded.size(); i++) {
    differ += bounded[i] != whole[i];
    inked += whole[i] != bare[i];
  }
  EXPECT_EQ(differ, 0u);
  EXPECT_GT(inked, 500u);
}

/* The pixels of list drawn on a white 500 x 500 surface under the
** transformation t, its texts' groups bounded or as large as the surface,
** and how many of them show ink. */
std::vector<uint32_t> DrawnUnder(const DisplayList &list, const cairo_matrix_t &t, TextGroups groups,
                                 size_t *inked) {
  const Target target{"", CAIRO_FORMAT_RGB24, 0, 0, 1, {}, t};
  const std::vector<unsigned char> bytes = DrawnOnto(target, list, groups, kWhite);
  /* 500 pixels of four bytes fill a row of RGB24 to its stride. */
  std::vector<uint32_t> px(bytes.size() / 4);
  *inked = 0;
  for (size_t i = 0; i < px.size(); i++) {
    uint32_t v;
    std::memcpy(&v, &bytes[i * 4], 4);
    px[i] = v & 0xFFFFFF;
    *inked += px[i] != 0xFFFFFF;
  }
  return px;
}

/* A list is replayed in the coordinates cr has: mirrored, turned a
** quarter or zoomed, each clipped text drawn through a bounded group is
** what a group of the whole surface draws (mirrored or turned, a group
** bounded in the list's own coordinates missed its text, and six texts
** were lost).  The texts lie across the surface, one past its edge, and
** cross one another's boxes. */
TEST(CairoRender, ABoundedGroupDrawsWhatAWholeGroupDrawsMirroredTurnedAndZoomed) {
  const DisplayList list = SixClippedTexts(0);
  struct Transformation {
    const char *what;
    cairo_matrix_t m;
  } transformations[] = {
      {"identity", {1, 0, 0, 1, 0, 0}},          {"zoom 1.7", {1.7, 0, 0, 1.7, -150, -120}},
      {"mirrored in x", {-1, 0, 0, 1, 500, 0}}, {"mirrored in y", {1, 0, 0, -1, 0, 500}},
      {"a quarter turn", {0, 1, -1, 0, 500, 0}},
      /* A box's corners all count: turned other than by quarters, or
      ** sheared, three corners leave out part of the box. */
      {"turned a twelfth", {0.86602540378443865, 0.5, -0.5, 0.86602540378443865, 158.5, -91.5}},
      {"sheared", {1, 0.25, -0.3, 1, 60, -40}},
  };
  for (const Transformation &t : transformations) {
    SCOPED_TRACE(t.what);
    size_t inked_bounded = 0, inked_whole = 0;
    std::vector<uint32_t> bounded = DrawnUnder(list, t.m, TextGroups::Bounded, &inked_bounded);
    std::vector<uint32_t> whole = DrawnUnder(list, t.m, TextGroups::Whole, &inked_whole);
    size_t differ = 0;
    for (size_t i = 0; i < bounded.size(); i++) differ += bounded[i] != whole[i];
    EXPECT_EQ(differ, 0u);
    EXPECT_GT(inked_whole, 500u);
  }
}

/* A clip of many rectangles on whole pixels across 500 x 500: bands of
** cells 3, 7 and 12 pixels high and 5 to 9 wide, some two pixels apart
** and some touching, so that every text's box starts and ends inside
** cells and crosses the gaps; and a few strips as tall as the surface
** through them, which cairo cuts into the bands. */
std::vector<cairo_rectangle_t> ManyRectangles() {
  std::vector<cairo_rectangle_t> r;
  const int heights[] = {3, 7, 12}, widths[] = {5, 9, 6, 7};
  int y = 0;
  for (int band = 0; y < 500; band++) {
    const int h = heights[band % 3];
    int x = band % 2;
    for (int k = 0; x < 500; k++) {
      const int w = widths[(band + k) % 4];
      r.push_back({(double)x, (double)y, (double)w, (double)h});
      x += w + (k % 3 == 0 ? 0 : 2);
    }
    y += h + 1 + band % 2;
  }
  for (int x : {33, 251, 404}) r.push_back({(double)x, 0, 1, 500});
  return r;
}

/* Whatever the surface, a clipped text drawn through a bounded group is
** what a group of the whole surface draws: surfaces of each pixel format
** (a group is of colour and alpha whatever its target's), with a device
** offset (the list drawn at the offset's negation), under a clip around
** the list of several rectangles (on whole pixels, crossing the texts;
** or cutting pixels) or of thousands (each text's glyphs drawn under the
** rectangles that meet its box), at twice the pixels of a device unit. */
TEST(CairoRender, ABoundedGroupDrawsWhatAWholeGroupDrawsOnEverySurface) {
  const cairo_matrix_t id{1, 0, 0, 1, 0, 0}, zoom{1.3, 0, 0, 1.3, -40, -30};
  const std::vector<cairo_rectangle_t> none, three{{0, 0, 230, 140}, {250, 40, 200, 400}, {100, 215, 60, 9}},
      split{{10.5, 10, 300, 200.25}, {330, 300.75, 150, 150}}, many = ManyRectangles();
  const Target targets[] = {
      {"ARGB32", CAIRO_FORMAT_ARGB32, 0, 0, 1, none, id},
      {"RGB24", CAIRO_FORMAT_RGB24, 0, 0, 1, none, zoom},
      {"A8", CAIRO_FORMAT_A8, 0, 0, 1, none, id},
      {"RGB30", CAIRO_FORMAT_RGB30, 0, 0, 1, none, zoom},
      {"RGB16_565", CAIRO_FORMAT_RGB16_565, 0, 0, 1, none, id},
      {"a device offset", CAIRO_FORMAT_RGB24, -37, -123, 1, none, {1, 0, 0, 1, 37, 123}},
      {"a device offset, zoomed", CAIRO_FORMAT_ARGB32, 211, 7, 1, three, {1.1, 0, 0, 1.1, -211, -7}},
      {"a clip of three rectangles", CAIRO_FORMAT_RGB24, 0, 0, 1, three, id},
      {"a clip of three rectangles, zoomed", CAIRO_FORMAT_RGB24, 0, 0, 1, three, zoom},
      {"a clip that cuts pixels", CAIRO_FORMAT_RGB24, 0, 0, 1, split, id},
      {"two pixels a unit", CAIRO_FORMAT_RGB24, 0, 0, 2, none, id},
      {"two pixels a unit, clip of three rectangles", CAIRO_FORMAT_ARGB32, 0, 0, 2, three, zoom},
      {"a clip of many rectangles", CAIRO_FORMAT_RGB24, 0, 0, 1, many, id},
      {"a clip of many rectangles, zoomed", CAIRO_FORMAT_ARGB32, 0, 0, 1, many, zoom},
      {"a clip of many rectangles, a device offset", CAIRO_FORMAT_RGB24, -37, -123, 1, many, {1, 0, 0, 1, 37, 123}},
  };
  const DisplayList list = SixClippedTexts(0x204080);
  for (const Target &t : targets) {
    SCOPED_TRACE(t.what);
    ExpectBoundedDrawsAsWhole(t, list);
  }
  ASSERT_GT(many.size(), 2000u);
}

/* Under a clip around the list of thousands of rectangles, seeded random
** clipped texts (faces, sizes, weights, slants, colours; zooms and
** moves by fractions of a pixel) drawn through bounded groups are what
** whole groups draw.  Drawn under a clip that cuts their boxes, cairo
** composites glyphs otherwise than under none: drawn without the clip
** around the list, a few shades of them differed in most lists. */
TEST(CairoRender, ABoundedGroupDrawsWhatAWholeGroupDrawsUnderAClipOfManyRectangles) {
  ts::Random rnd(99);
  const char *const faces[] = {"DejaVu Sans", "Liberation Sans", "Nimbus Sans",
                               "DejaVu Serif", "URW Bookman",     "DejaVu Sans Mono"};
  const char *const texts[] = {"0123456789", "          14", "Filename",  "C:\\TAVO\\LEVEL01.PIC", "Wgjy|Q",
                               "No   ",      "Staff",        "\xC3\x85jf", "AVAVffiWW",              "Tyjf//"};
  const double zooms[] = {1.0, 0.8, 0.64, 0.512, 0.4096, 0.32768, 0.262144, 1.25};
  const int32_t heights[] = {9, 12, 14, 20, 30, 34, 50};
  const std::vector<cairo_rectangle_t> many = ManyRectangles();
  for (int round = 0; round < 8; round++) {
    DisplayList list;
    for (int k = 0; k < 60; k++) list.push_back(RandomClippedText(rnd, texts, faces, heights, 480, 480));
    const double z = zooms[round];
    const Target t{"", round % 2 ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, 0, 0, 1, many,
                   {z, 0, 0, z, rnd.Real(-3, 3), rnd.Real(-3, 3)}};
    SCOPED_TRACE("round " + std::to_string(round) + ", zoom " + std::to_string(z));
    ExpectBoundedDrawsAsWhole(t, list);
  }
}

/* The process's address space in bytes: what it has mapped, touched or not. */
size_t MappedBytes() {
  std::FILE *f = std::fopen("/proc/self/statm", "r");
  unsigned long pages = 0;
  if (!f) return 0;
  if (std::fscanf(f, "%lu", &pages) != 1) pages = 0;
  std::fclose(f);
  return (size_t)pages * (size_t)sysconf(_SC_PAGESIZE);
}

/* A list's bounded groups on a large image keep one group's memory at
** most from list to list: forty redraws of a clipped text near the far
** corner of a 3840 x 2160 surface (whose whole group is 33 MB) leave the
** process no larger than one does, and every redraw draws the text. */
TEST(CairoRender, RedrawsOfALargeImageKeepAtMostOneGroupsMemory) {
  const int w = 3840, h = 2160;
  cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
  const DrawOp op = ClippedTextOp("Wg", "DejaVu Sans", 16, 400, false, 0xFFFFFF, {w - 60, h - 40, w - 20, h - 24},
                                  {w - 62, h - 42, w - 30, h - 27});
  auto draw = [&] {
    cairo_t *cr = cairo_create(s);
    RenderDisplayList(cr, {op}, TextGroups::Bounded);
    cairo_destroy(cr);
  };
  draw();
  const size_t before = MappedBytes();
  ASSERT_GT(before, 0u);
  for (int i = 0; i < 40; i++) draw();
  const size_t after = MappedBytes();
  EXPECT_LT(after, before + ((size_t)64 << 20)) << before << " bytes mapped before, " << after << " after";
  cairo_surface_flush(s);
  const unsigned char *data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  size_t inked = 0;
  for (int y = h - 42; y < h - 27; y++)
    for (int x = w - 62; x < w - 30; x++) inked += (*(const uint32_t *)(data + y * stride + x * 4) & 0xFFFFFF) != 0;
  EXPECT_GT(inked, 20u);
  cairo_surface_destroy(s);
}

/* The pixels of cairo's image s in the w x h box at (x, y), in row order. */
std::vector<uint32_t> Pixels(cairo_surface_t *s, int x, int y, int w, int h) {
  cairo_surface_flush(s);
  const unsigned char *data = cairo_image_surface_get_data(s);
  const size_t stride = (size_t)cairo_image_surface_get_stride(s);
  std::vector<uint32_t> px;
  for (int r = y; r < y + h; r++)
    for (int c = x; c < x + w; c++) px.push_back(*(const uint32_t *)(data + (size_t)r * stride + (size_t)c * 4) & 0xFFFFFF);
  return px;
}

/* A group's memory past what is kept from list to list is given back
** when the list is drawn, and its texts there draw as those within it:
** on a surface of 5120 x 8192, whose group is 160 MB, a clipped text near
** the top and the same text near the bottom draw the same pixels, every
** redraw, and the redraws leave the process no more than 80 MB larger. */
TEST(CairoRender, AGroupsMemoryPastWhatIsKeptIsGivenBack) {
  const int w = 5120, h = 8192;
  const size_t before = MappedBytes();
  ASSERT_GT(before, 0u);
  /* Black, untouched but where the texts are drawn. */
  cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
  DisplayList list;
  for (int y : {40, h - 60}) {
    list.push_back(ClippedTextOp("Wg Clipped", "DejaVu Sans", 16, 400, false, 0xFFFFFF, {w - 200, y, w - 40, y + 16},
                                 {w - 202, y - 2, w - 150, y + 12}));
  }
  for (int round = 0; round < 3; round++) {
    SCOPED_TRACE("redraw " + std::to_string(round));
    cairo_t *cr = cairo_create(s);
    RenderDisplayList(cr, list, TextGroups::Bounded);
    cairo_destroy(cr);
    const size_t after = MappedBytes() - (size_t)cairo_image_surface_get_stride(s) * h;
    EXPECT_LT(after, before + ((size_t)80 << 20)) << before << " bytes mapped before, " << after << " after";
    const std::vector<uint32_t> top = Pixels(s, w - 210, 30, 70, 30), bottom = Pixels(s, w - 210, h - 70, 70, 30);
    EXPECT_EQ(top, bottom);
    size_t inked = 0;
    for (uint32_t v : top) inked += v != 0;
    EXPECT_GT(inked, 40u);
  }
  cairo_surface_destroy(s);
}

/* The text of op drawn as plain cairo and Pango draw it, with no group
** and without its own clip: on a white 500 x 500 RGB24 surface under m
** and the clip around the list (its rectangles, or none), its context
** made as the renderer makes its own.  The glyphs are whole, as no clip
** of the text bounds their masks: what a clipped text's group must show
** inside the text's clip.  The clip around the list is kept, as the
** group is drawn under it too, and glyphs drawn under a clip of many
** rectangles are shaded a little otherwise than under none. */
std::vector<uint32_t> DrawnUngrouped(const DrawOp &op, const cairo_matrix_t &m,
                                     const std::vector<cairo_rectangle_t> &around) {
  cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 500, 500);
  cairo_t *cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  for (const cairo_rectangle_t &r : around) cairo_rectangle(cr, r.x, r.y, r.width, r.height);
  if (!around.empty()) cairo_clip(cr);
  cairo_set_matrix(cr, &m);
  PangoContext *ctx = pango_cairo_create_context(cr);
  SetTextLayoutOptions(ctx);
  PangoLayout *layout = pango_layout_new(ctx);
  PangoFontDescription *d = DescribeFont(op.font);
  pango_layout_set_font_description(layout, d);
  pango_layout_set_text(layout, op.text.c_str(), (int)op.text.size());
  cairo_set_source_rgb(cr, ((op.color >> 16) & 0xFF) / 255.0, ((op.color >> 8) & 0xFF) / 255.0,
                       (op.color & 0xFF) / 255.0);
  cairo_move_to(cr, op.rect.left, op.rect.top);
  pango_cairo_show_layout(cr, layout);
  pango_font_description_free(d);
  g_object_unref(layout);
  g_object_unref(ctx);
  std::vector<uint32_t> px = Pixels(s, 0, 0, 500, 500);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return px;
}

/* The text of op drawn by the renderer through groups onto white on t:
** its pixels in row order, as DrawnUngrouped gives them. */
std::vector<uint32_t> DrawnGrouped(const Target &t, const DrawOp &op, TextGroups groups) {
  const std::vector<unsigned char> bytes = DrawnOnto(t, {op}, groups, kWhite);
  std::vector<uint32_t> px(bytes.size() / 4);
  for (size_t i = 0; i < px.size(); i++) {
    std::memcpy(&px[i], &bytes[i * 4], 4);
    px[i] &= 0xFFFFFF;
  }
  return px;
}

/* The pixels of a 500 x 500 surface that the clip around a list keeps:
** its rectangles (device space, whole pixels), or all with none. */
std::vector<bool> KeptBy(const std::vector<cairo_rectangle_t> &around) {
  std::vector<bool> kept((size_t)500 * 500, around.empty());
  for (const cairo_rectangle_t &a : around)
    for (int y = std::max(0, (int)a.y); y < std::min(500, (int)(a.y + a.height)); y++)
      for (int x = std::max(0, (int)a.x); x < std::min(500, (int)(a.x + a.width)); x++) kept[(size_t)y * 500 + x] = true;
  return kept;
}

/* How far drawn, a clipped text op drawn onto a white 500 x 500 surface
** under m and a clip around the list that keeps the pixels kept, is from
** the ungrouped drawing: the pixels that differ from it by more than one
** level in a channel inside both clips (a group painted rounds once more
** than glyphs drawn straight), and the pixels outside them that are not
** white.  The text's clip keeps whole device pixels, as the renderer
** widens it to them. */
size_t DifferFromUngrouped(const std::vector<uint32_t> &drawn, const std::vector<uint32_t> &ungrouped,
                           const DrawOp &op, const cairo_matrix_t &m, const std::vector<bool> &kept) {
  double x0 = op.clip.left, y0 = op.clip.top, x1 = op.clip.right, y1 = op.clip.bottom;
  cairo_matrix_transform_point(&m, &x0, &y0);
  cairo_matrix_transform_point(&m, &x1, &y1);
  const double l = std::floor(std::min(x0, x1)), t = std::floor(std::min(y0, y1));
  const double r = std::ceil(std::max(x0, x1)), b = std::ceil(std::max(y0, y1));
  size_t differ = 0;
  for (int y = 0; y < 500; y++)
    for (int x = 0; x < 500; x++) {
      const size_t i = (size_t)y * 500 + (size_t)x;
      const uint32_t got = drawn[i], want = ungrouped[i];
      if (!(x >= l && x < r && y >= t && y < b && kept[i])) {
        differ += got != 0xFFFFFF;
        continue;
      }
      for (int shift : {0, 8, 16})
        if (std::abs((int)((got >> shift) & 0xFF) - (int)((want >> shift) & 0xFF)) > 1) {
          differ++;
          break;
        }
    }
  return differ;
}

/* A clipped text's group, bounded or whole, shows inside the clip what
** the text drawn without group or clip of its own shows, and nothing
** outside it: seeded random texts (faces, sizes, weights, slants,
** colours, and the clip cutting the ink on any side) at zooms and
** fractional moves, under no clip around the list and under thousands
** of rectangles, each drawn in turn on one thread after the others, as a
** program redraws its windows.  The ungrouped drawing is the reference: the two kinds of
** group agreeing with each other cannot show a fault they share. */
TEST(CairoRender, AClippedTextsGroupShowsInsideItsClipWhatTheUngroupedTextShows) {
  ts::Random rnd(3121);
  const char *const faces[] = {"DejaVu Sans", "Liberation Sans", "Nimbus Sans",
                               "DejaVu Serif", "URW Bookman",     "DejaVu Sans Mono"};
  const char *const texts[] = {"0123456789", "Filename", "C:\\TAVO\\LEVEL01.PIC", "Wgjy|Q",
                               "\xC3\x85jf",  "AVAVffiWW", "Tyjf//",                 "\xE2\x98\xBA\xE2\x98\xBB\xE2\x99\xA5"};
  const int32_t heights[] = {9, 12, 20, 34, 50};
  const std::vector<cairo_rectangle_t> none, many = ManyRectangles();
  const std::vector<bool> all = KeptBy(none), some = KeptBy(many);
  size_t inked = 0;
  for (int k = 0; k < 16; k++) {
    DrawOp op = RandomClippedText(rnd, texts, faces, heights, 400, 440);
    const double z = rnd.Real(0.3, 1.6);
    const cairo_matrix_t m{z, 0, 0, z, rnd.Real(-3, 3), rnd.Real(-3, 3)};
    const std::vector<cairo_rectangle_t> &around = k % 2 ? many : none;
    const Target t{"", CAIRO_FORMAT_RGB24, 0, 0, 1, around, m};
    const std::vector<uint32_t> ungrouped = DrawnUngrouped(op, m, around);
    SCOPED_TRACE("text " + std::to_string(k) + ": \"" + op.text + "\" in " + op.font.face + " " +
                 std::to_string(op.font.height) + ", zoom " + std::to_string(z));
    for (TextGroups groups : {TextGroups::Bounded, TextGroups::Whole}) {
      const std::vector<uint32_t> px = DrawnGrouped(t, op, groups);
      for (uint32_t p : px) inked += p != 0xFFFFFF;
      EXPECT_EQ(DifferFromUngrouped(px, ungrouped, op, m, k % 2 ? some : all), 0u)
          << (groups == TextGroups::Bounded ? "bounded" : "whole");
    }
  }
  EXPECT_GT(inked, 2000u);
}

/* A clipped text whose clip cuts its ink is drawn through a group, not
** straight under its clip: cairo bounds the masks of glyphs drawn under
** a clip by their outline boxes, and hinting draws a stroke a pixel past
** them, which the clip's own edge would not cut.  Drawn straight, these
** texts lost a row or a column of such pixels inside their clips (found
** among seeded random texts; whole zooms, no move, so that they stay
** found). */
TEST(CairoRender, AClippedTextKeepsInsideItsClipThePixelsHintingDrawsPastItsGlyphsBoxes) {
  struct Case {
    const char *text, *face;
    int32_t height, weight;
    bool italic;
    uint32_t color;
    Rect rect, clip;
    double zoom;
  };
  const Case cases[] = {
      {"\xC3\x85jf", "DejaVu Sans", 12, 700, false, 0x000000, {177, 236, 257, 248}, {174, 231, 222, 246}, 0.503},
      {"Filename", "DejaVu Sans", 12, 400, false, 0x000000, {338, 53, 418, 65}, {341, 50, 378, 69}, 0.958},
      {"0123456789", "DejaVu Sans Mono", 34, 700, true, 0xDC78E8, {15, 175, 95, 209}, {24, 179, 83, 211}, 1.181},
      {"0123456789", "DejaVu Serif", 50, 400, false, 0x8080CF, {198, 70, 278, 120}, {214, 70, 442, 114}, 0.964},
  };
  const std::vector<bool> all = KeptBy({});
  for (const Case &c : cases) {
    const DrawOp op = ClippedTextOp(c.text, c.face, c.height, c.weight, c.italic, c.color, c.rect, c.clip);
    const cairo_matrix_t m{c.zoom, 0, 0, c.zoom, 0, 0};
    SCOPED_TRACE(std::string(c.text) + " in " + c.face + " " + std::to_string(c.height) + ", zoom " +
                 std::to_string(c.zoom));
    const std::vector<uint32_t> ungrouped = DrawnUngrouped(op, m, {});
    const Target t{"", CAIRO_FORMAT_RGB24, 0, 0, 1, {}, m};
    for (TextGroups groups : {TextGroups::Bounded, TextGroups::Whole}) {
      const std::vector<uint32_t> px = DrawnGrouped(t, op, groups);
      EXPECT_EQ(DifferFromUngrouped(px, ungrouped, op, m, all), 0u)
          << (groups == TextGroups::Bounded ? "bounded" : "whole");
    }
  }
}

/* Colour emoji in a clipped text's group, bounded or whole, show inside
** the clip what they show drawn without a group.  cairo paints each
** colour glyph as a picture of its own, and a slanted emoji's picture
** reaches past its advance over the next one's: on a group cairo held
** clear, each picture replaced what lay under it, and each emoji but the
** last lost the columns the next one's picture covered.  The pictures
** are Noto Color Emoji's, of the tests' font set; the check that they
** are drawn in colour keeps a set without them from passing unseen. */
TEST(CairoRender, ColourEmojiInAClippedTextsGroupAreDrawnOverOneAnotherAsWithoutAGroup) {
  const char *const emoji[] = {"\xF0\x9F\x98\x80", "\xF0\x9F\x8E\x89", "\xF0\x9F\x91\x8D"};
  struct Case {
    const char *face;
    int32_t height, weight;
    bool italic;
    double zoom;
  };
  /* Slanted, the pictures overlap; upright, they lie side by side. */
  const Case cases[] = {{"DejaVu Sans", 34, 400, true, 1.0},
                        {"Nimbus Sans", 20, 700, true, 0.854},
                        {"Liberation Sans", 12, 400, true, 1.3},
                        {"DejaVu Sans", 20, 400, false, 0.687}};
  auto text = [](const Case &c, const std::string &s) {
    /* The clip cuts the first emoji, so that the text is drawn through a group. */
    return ClippedTextOp(s, c.face, c.height, c.weight, c.italic, 0, {20, 20, 300, 20 + c.height},
                         {23, 10, 400, 30 + c.height});
  };
  auto coloured = [](const std::vector<uint32_t> &px) {
    size_t n = 0;
    for (uint32_t p : px) {
      const int r = (int)(p >> 16) & 0xFF, g = (int)(p >> 8) & 0xFF, b = (int)p & 0xFF;
      n += std::max({r, g, b}) - std::min({r, g, b}) > 64;
    }
    return n;
  };
  /* Each emoji by itself is a picture in colour: drawn with the emoji's
  ** face, not with an outline of a text face (DejaVu Sans has the first). */
  const cairo_matrix_t id{1, 0, 0, 1, 0, 0};
  for (const char *e : emoji)
    ASSERT_GT(coloured(DrawnUngrouped(text(cases[0], e), id, {})), 100u)
        << "an emoji is not drawn in colour: the tests' font set lacks Noto Color Emoji "
           "(fonts-noto-color-emoji; ./scripts/install installs it) or does not draw emoji with it";
  /* Under no clip around the list, the bounded group is the twin; under
  ** one that cuts pixels, it is cairo's own group, bounded by the box. */
  const std::vector<cairo_rectangle_t> arounds[] = {{}, {{0.5, 0.5, 499, 499}}};
  for (const Case &c : cases)
    for (const std::vector<cairo_rectangle_t> &around : arounds) {
      const DrawOp op = text(c, std::string(emoji[0]) + emoji[1] + emoji[2]);
      const cairo_matrix_t m{c.zoom, 0, 0, c.zoom, 0.25, 0.5};
      SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.height) + (c.italic ? " italic" : "") + ", zoom " +
                   std::to_string(c.zoom) + (around.empty() ? "" : ", under a clip that cuts pixels"));
      const std::vector<uint32_t> ungrouped = DrawnUngrouped(op, m, around);
      const std::vector<bool> all = KeptBy(around);
      const Target t{"", CAIRO_FORMAT_RGB24, 0, 0, 1, around, m};
      for (TextGroups groups : {TextGroups::Bounded, TextGroups::Whole}) {
        const std::vector<uint32_t> px = DrawnGrouped(t, op, groups);
        EXPECT_GT(coloured(px), 100u);
        EXPECT_EQ(DifferFromUngrouped(px, ungrouped, op, m, all), 0u)
            << (groups == TextGroups::Bounded ? "bounded" : "whole");
      }
    }
}

/* Lists are drawn on one thread at a time (see cairorender.h): as a
** program's main loop redraws its windows, the print preview and a
** page on paper one after another, on surfaces of other sizes, clips
** and transformations.  A list drawn after others draws what it drew
** first, and what whole groups draw: the twin's memory, kept from list
** to list, is clear again after every text, and the twin is made for
** each list's own target (falling back on cairo's bounded group moves
** a glyph of this title by a pixel). */
TEST(CairoRender, ListsDrawnInTurnOnOneThreadDrawWhatEachDrewFirst) {
  DrawOp scale;
  scale.kind = DrawOp::Kind::Scale;
  scale.scale = 0.68545216251638275;
  const DrawOp op =
      ClippedTextOp("Time", "DejaVu Sans Mono", -19, 700, false, 0, {312, 1, 356, 24}, {309, 0, 418, 1121});
  /* As the preview's zoom steps reach it: six steps down from full size. */
  double zoom = 1.0;
  for (int i = 0; i < 6; i++) zoom /= 1.25;
  DisplayList title{scale};
  title.insert(title.end(), 4, op);
  const std::vector<uint32_t> whole = DrawnAsAPage(title, zoom, TextGroups::Whole);
  const std::vector<uint32_t> first = DrawnAsAPage(title, zoom, TextGroups::Bounded);
  EXPECT_EQ(first, whole);
  /* Between its redraws, lists in white of clipped texts on larger
  ** surfaces (a twin of another size over the same memory), under a clip
  ** of many rectangles and zoomed. */
  const cairo_matrix_t id{1, 0, 0, 1, 0, 0}, zoomed{1.3, 0, 0, 1.3, -40, -30};
  const Target others[] = {{"", CAIRO_FORMAT_ARGB32, 0, 0, 1, ManyRectangles(), zoomed},
                           {"", CAIRO_FORMAT_RGB24, 0, 0, 1, {}, id}};
  const DisplayList white = SixClippedTexts(0xFFFFFF);
  std::vector<unsigned char> other[2];
  for (int round = 0; round < 6; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    for (int i = 0; i < 2; i++) {
      std::vector<unsigned char> drawn = DrawnOnto(others[i], white, TextGroups::Bounded);
      if (round == 0) other[i] = drawn;
      EXPECT_EQ(drawn, other[i]) << "other list " << i;
    }
    EXPECT_EQ(DrawnAsAPage(title, zoom, TextGroups::Bounded), first);
  }
}

/* `list` drawn with `groups` on a white RGB surface of units x units
** units at device scale `device`; `look` is shown the surface and its
** side in pixels before it goes.  Answers the context's status. */
cairo_status_t DrawOnWhite(const DisplayList &list, TextGroups groups, int units, double device,
                           const std::function<void(cairo_surface_t *, int)> &look) {
  const int side = (int)(units * device);
  cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, side, side);
  cairo_surface_set_device_scale(s, device, device);
  cairo_t *cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  RenderDisplayList(cr, list, groups);
  cairo_surface_flush(s);
  const cairo_status_t status = cairo_status(cr);
  look(s, side);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return status;
}

/* Lists drawn in turn on a thread of their own, as a program's drawing
** thread draws its windows, each show what their texts show drawn with
** no group, whatever lists came before: among them lists zoomed far
** enough that the font Pango measures a text's metrics with, or the
** text's own, is past the largest em FreeType sets (a text of 12 pixels
** zoomed a hundred times asks for an em of 120000 pixels; 400 pixels
** zoomed a thousand times, for 400000; 1000 pixels zoomed eight times on
** a surface of device scale 9, for 72000 drawn).  Refused, cairo marked the font
** face shared by every size of that file failed, and the next drawing of
** a font made on it before failed too, dropping the rest of its list:
** the texts below lost their ink, through cairo's group as through the
** bounded one.  Those zoomed texts draw nothing.  The ungrouped drawings
** are made first, on this thread, and each text's font is first drawn on
** the new thread before the zoomed lists. */
TEST(CairoRender, ListsDrawnInTurnOnANewThreadShowWhatTheirTextsShowUngrouped) {
  struct Case {
    const char *face;
    int32_t height, weight;
    bool italic;
    double zoom;
    int32_t zoomed_height;
    double device;
  };
  const Case cases[] = {{"DejaVu Sans Mono", 14, 700, false, 100, 12, 1},
                        {"DejaVu Serif", 20, 400, true, 1000, 400, 1},
                        {"Liberation Sans", 12, 400, false, 9, 1000, 1},
                        {"DejaVu Sans", 16, 400, false, 8, 1000, 9}};
  auto text = [](const Case &c) {
    return ClippedTextOp("Wgj 0123", c.face, c.height, c.weight, c.italic, 0x202080, {20, 20, 300, 20 + c.height},
                         {24, 10, 400, 30 + c.height});
  };
  auto zoomed = [](const Case &c) {
    DrawOp scale;
    scale.kind = DrawOp::Kind::Scale;
    scale.scale = c.zoom;
    return DisplayList{scale, ClippedTextOp("Wgj", c.face, c.zoomed_height, c.weight, c.italic, 0, {0, 0, 100, 40},
                                            {0, 0, 1, 1})};
  };
  /* The zoomed list drawn on 40 x 40 white units of c's device scale:
  ** whether it left the context in error or the surface anything but
  ** white. */
  auto zoomedMarks = [&](const Case &c, TextGroups groups) {
    bool marked = false;
    cairo_status_t status = DrawOnWhite(zoomed(c), groups, 40, c.device, [&](cairo_surface_t *s, int side) {
      const unsigned char *data = cairo_image_surface_get_data(s);
      for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++) {
          uint32_t v;
          std::memcpy(&v, data + (size_t)y * cairo_image_surface_get_stride(s) + 4 * (size_t)x, 4);
          marked = marked || (v & 0xFFFFFF) != 0xFFFFFF;
        }
    });
    return marked || status != CAIRO_STATUS_SUCCESS;
  };
  const cairo_matrix_t id{1, 0, 0, 1, 0, 0};
  const Target t{"", CAIRO_FORMAT_RGB24, 0, 0, 1, {}, id};
  const std::vector<bool> all = KeptBy({});
  std::vector<std::vector<uint32_t>> ungrouped;
  for (const Case &c : cases) ungrouped.push_back(DrawnUngrouped(text(c), id, {}));
  std::thread drawing([&] {
    for (int round = 0; round < 2; round++)
      for (size_t i = 0; i < std::size(cases); i++) {
        const Case &c = cases[i];
        SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.height) + ", round " + std::to_string(round));
        for (TextGroups groups : {TextGroups::Bounded, TextGroups::Whole}) {
          const std::vector<uint32_t> px = DrawnGrouped(t, text(c), groups);
          size_t inked = 0;
          for (uint32_t p : px) inked += p != 0xFFFFFF;
          EXPECT_GT(inked, 100u);
          EXPECT_EQ(DifferFromUngrouped(px, ungrouped[i], text(c), id, all), 0u)
              << (groups == TextGroups::Bounded ? "bounded" : "whole");
          EXPECT_FALSE(zoomedMarks(c, groups)) << "zoomed " << c.zoom << " times, device scale " << c.device;
        }
      }
  });
  drawing.join();
}

/* Texts zoomed to just below the largest em FreeType sets, their own or
** the one Pango measures metrics at, are drawn: a block glyph whose
** middle is at the origin inks the corner of a small surface of each
** device scale, and leaves its context unharmed. */
TEST(CairoRender, TextsZoomedJustBelowTheLargestEmAreDrawn) {
  struct Case {
    int32_t height;
    double zoom, device;
  };
  /* For Pango 62500 and 63948 pixels; 63000 drawn (49000 for Pango). */
  const Case cases[] = {{100, 25, 1}, {12, 73, 1}, {1000, 7, 9}};
  for (const Case &c : cases)
    for (TextGroups groups : {TextGroups::Bounded, TextGroups::Whole}) {
      SCOPED_TRACE(std::to_string(c.height) + " pixels zoomed " + std::to_string(c.zoom) + " times, device scale " +
                   std::to_string(c.device));
      DrawOp scale;
      scale.kind = DrawOp::Kind::Scale;
      scale.scale = c.zoom;
      const Rect box{0, -c.height / 2, 2 * c.height, c.height / 2};
      const DisplayList list{scale, ClippedTextOp("\u2588", "DejaVu Sans", c.height, 400, false, 0, box, box)};
      uint32_t corner = 0;
      cairo_status_t status = DrawOnWhite(list, groups, 8, c.device, [&](cairo_surface_t *s, int) {
        std::memcpy(&corner, cairo_image_surface_get_data(s), 4);
      });
      EXPECT_EQ(status, CAIRO_STATUS_SUCCESS);
      EXPECT_EQ(corner & 0xFFFFFF, 0u);
    }
}

/* Clipped texts far past the surface, beyond what an int holds in
** device pixels, draw nothing, and the texts after them draw as whole
** groups draw them. */
TEST(CairoRender, ClippedTextsFarPastTheSurfaceDrawNothing) {
  const Target t{"", CAIRO_FORMAT_RGB24, 0, 0, 1, {}, {1, 0, 0, 1, 0, 0}};
  DrawOp scale, unscale;
  scale.kind = unscale.kind = DrawOp::Kind::Scale;
  scale.scale = 100;
  DisplayList list{scale};
  for (int32_t at : {30000000, -30000000})
    list.push_back(
        ClippedTextOp("Wg", "DejaVu Sans", 1, 400, false, 0, {at, at, at + 20, at + 1}, {at, at, at + 1, at + 1}));
  list.push_back(unscale);
  for (const DrawOp &op : SixClippedTexts(0x204080)) list.push_back(op);
  const std::vector<unsigned char> bare = DrawnOnto(t, {}, TextGroups::Whole);
  const std::vector<unsigned char> whole = DrawnOnto(t, list, TextGroups::Whole);
  EXPECT_EQ(DrawnOnto(t, list, TextGroups::Bounded), whole);
  EXPECT_NE(whole, bare);
}

/* A font's metrics are its own, whichever fonts were measured before it:
** fonts that differ only in face, size, weight or slant, measured in
** turn and again, each give as the widest character the width its own
** "W" measures, and the slanted their digits' overhang. */
TEST(CairoRender, AFontsMetricsAreItsOwnWhateverWasMeasuredBefore) {
  struct Variant {
    const char *face;
    int32_t height, weight, italic;
  } variants[] = {{"DejaVu Serif", 30, 400, 0}, {"DejaVu Serif", 30, 700, 0}, {"DejaVu Serif", 30, 400, 1},
                  {"DejaVu Serif", 31, 400, 0}, {"DejaVu Sans", 30, 400, 0},  {"DejaVu Sans", 30, 700, 0}};
  for (int pass = 0; pass < 2; pass++)
    for (const Variant &v : variants) {
      FontSpec f;
      f.face = v.face;
      f.height = v.height;
      f.weight = v.weight;
      f.italic = v.italic;
      SCOPED_TRACE(std::string(v.face) + " " + std::to_string(v.height) + " " + std::to_string(v.weight) +
                   (v.italic ? " italic" : ""));
      FontMetrics m = FontMetricsAsDrawn(f);
      EXPECT_EQ(m.max_char_width, TextWidthAsDrawn(f, "W"));
      if (v.italic) EXPECT_GT(m.digit_overhang, 0);
    }
}

/* Each font's metrics are computed once while it is among the last 16
** fonts measured; the 17th new font puts out the oldest, which a later
** use computes again. */
TEST(CairoRender, SixteenFontsAreKeptAndTheOldestGoesFirst) {
  auto font = [](int32_t i) {
    FontSpec f;
    f.face = "DejaVu Sans";
    f.height = 500 + i; /* sizes no other test measures */
    return f;
  };
  auto computed = [&](int32_t from, int32_t to) {
    uint64_t before = FontMetricsComputations();
    for (int32_t i = from; i <= to; i++) FontMetricsAsDrawn(font(i));
    return FontMetricsComputations() - before;
  };
  EXPECT_EQ(computed(1, 16), 16u);
  EXPECT_EQ(computed(1, 16), 0u);
  EXPECT_EQ(computed(17, 17), 1u);
  EXPECT_EQ(computed(2, 17), 0u);
  EXPECT_EQ(computed(1, 1), 1u);
}

/* With a file of the set missing, the suite stops at once with the
** message naming it, its package and ./scripts/install. */
TEST(TestFontsMissing, TheSuiteStopsAtOnceNamingTheFont) {
  ts::ExpectSuiteStopsWithoutFont(std::filesystem::read_symlink("/proc/self/exe").string(), "TestFonts",
                                  "LiberationSans-Italic.ttf");
}

/* Each face of the set is drawn with itself; every other family, a
** common one the set lacks or a generic one, with the set's own choice,
** whatever fonts the machine has and however its configuration maps
** "Arial" or "Sans". */
TEST(TestFonts, EveryFamilyIsDrawnWithAFaceOfTheTestSet) {
  struct Case {
    const char *asked, *drawn;
  };
  const Case cases[] = {{"DejaVu Sans", "DejaVu Sans"},
                        {"Liberation Sans", "Liberation Sans"},
                        {"Nimbus Sans", "Nimbus Sans"},
                        {"Arial", "DejaVu Sans"},
                        {"Helvetica", "DejaVu Sans"},
                        {"Sans", "DejaVu Sans"},
                        {"", "DejaVu Sans"},
                        {"Monospace", "DejaVu Sans Mono"},
                        {"serif", "DejaVu Serif"}};
  for (const Case &c : cases) {
    for (int weight : {400, 700}) {
      FontSpec f;
      f.face = c.asked;
      f.weight = weight;
      f.italic = weight == 700;
      EXPECT_EQ(FontFamilyAsDrawn(f), c.drawn) << "\"" << c.asked << "\" weight " << weight;
    }
  }
}

/* The style name its font file gives the face font is drawn with
** ("Bold Oblique", "Italic", "Book"): an upright face slanted by the
** configuration keeps its upright name. */
std::string StyleNameAsDrawn(const FontSpec &font) {
  PangoFontMap *map = pango_cairo_font_map_get_default();
  PangoContext *ctx = pango_font_map_create_context(map);
  PangoFontDescription *d = DescribeFont(font);
  PangoFont *f = pango_context_load_font(ctx, d);
  std::string out;
  if (f) {
    hb_face_t *face = hb_font_get_face(pango_font_get_hb_font(f));
    char name[128];
    unsigned size = sizeof name;
    if (hb_ot_name_get_utf8(face, HB_OT_NAME_ID_FONT_SUBFAMILY, HB_LANGUAGE_INVALID, &size, name) > 0) out = name;
    g_object_unref(f);
  }
  pango_font_description_free(d);
  g_object_unref(ctx);
  return out;
}

/* Each family of the set is drawn slanted with its own italic or oblique
** face, regular and bold, as on a machine that has them: an upright face
** slanted has other ink (a clip that kept it whole cut the real face's). */
TEST(TestFonts, EachFamilysItalicIsItsOwnItalicFace) {
  for (const char *family : {"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif", "Liberation Sans", "Nimbus Sans"}) {
    for (int weight : {400, 700}) {
      FontSpec f;
      f.face = family;
      f.weight = weight;
      f.italic = true;
      f.height = 12;
      std::string style = StyleNameAsDrawn(f);
      EXPECT_EQ(FontFamilyAsDrawn(f), family) << "weight " << weight;
      EXPECT_TRUE(style.find("Italic") != std::string::npos || style.find("Oblique") != std::string::npos)
          << family << " weight " << weight << " is drawn with its face \"" << style << "\"";
      EXPECT_EQ(style.find("Bold") != std::string::npos, weight == 700)
          << family << " weight " << weight << " is drawn with its face \"" << style << "\"";
    }
  }
}

}  // namespace
}  // namespace cairorender_test
