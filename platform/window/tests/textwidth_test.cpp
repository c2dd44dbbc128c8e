/*
** Text widths found by shaping a text's one run against the widths of
** layouts, the plain way: on seeded random texts of printable ASCII, rich
** in the pairs that faces kern and join, in the tests' faces at random
** sizes, weights and slants, the two agree to the pixel; and every other
** text is measured by its layout.
*/
#include "window/cairorender.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "testsupport/testfonts.h"
#include "testsupport/testsupport.h"

namespace textwidth_test {
namespace {

using namespace wnd;

/* A context with the measuring options, as TextWidthAsDrawn's has. */
PangoContext *ShapingContext() {
  static PangoContext *ctx = nullptr;
  if (!ctx) {
    ctx = pango_font_map_create_context(pango_cairo_font_map_get_default());
    SetTextLayoutOptions(ctx);
  }
  return ctx;
}

FontSpec RandomFont(ts::Random &rnd) {
  static const char *const kFaces[] = {"DejaVu Sans", "Liberation Sans", "Nimbus Sans", "URW Bookman",
                                       "DejaVu Serif", "DejaVu Sans Mono", "Arial"};
  FontSpec f;
  f.face = kFaces[rnd.Range(0, std::size(kFaces) - 1)];
  static const int32_t kHeights[] = {-9, 11, -13, 16, -21, 33};
  f.height = kHeights[rnd.Range(0, std::size(kHeights) - 1)];
  f.weight = rnd.Bool() ? 400 : 700;
  f.italic = rnd.Bool() ? 1 : 0;
  return f;
}

/* Printable ASCII with a letter: pieces that kern or join, a path's
** parts and single characters of every kind. */
std::string RandomText(ts::Random &rnd) {
  static const char *const kPieces[] = {"AV", "To", "fi", "ffl", "Wa", "LT", "r.", "y,", "Yo", "P.", "\\",
                                        "C:\\TAVO\\", "_", " ", "..", "11", "--", "Te", "ij", "www", "ffi"};
  std::string s;
  for (int64_t n = rnd.Range(1, 24); n > 0; n--) {
    if (rnd.Bool()) s += kPieces[rnd.Range(0, std::size(kPieces) - 1)];
    else s += (char)rnd.Range(0x20, 0x7e);
  }
  if (s.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") == std::string::npos) s += 'x';
  return s;
}

TEST(TextWidth, ShapingOneRunMeasuresAsTheLayout) {
  ts::Random rnd(82);
  for (int i = 0; i < 1500; i++) {
    FontSpec f = RandomFont(rnd);
    std::string text = RandomText(rnd);
    SCOPED_TRACE(f.face + " " + std::to_string(f.height) + (f.weight > 400 ? " bold" : "") +
                 (f.italic ? " italic" : "") + ": \"" + text + "\"");
    int32_t shaped = -1;
    ASSERT_TRUE(TextWidthByShaping(ShapingContext(), f, text, &shaped));
    ASSERT_EQ(shaped, TextWidthByLayout(f, text));
    ASSERT_EQ(TextWidthAsDrawn(f, text), shaped);
  }
}

/* Texts as wide as a layout's sums leave the range of an int: seeded
** random texts of printable ASCII repeated to widths in each stretch
** around the powers of two that matter (2^30 Pango units, a million
** pixels, where the width is rounded up to pixels within an int; 2^31;
** and 2^32, past which a sum in an int wraps to a small positive width),
** at sizes from 24 to 96 pixels; and a name of 100,000 capitals W at 24
** pixels (whose sum wrapped, measuring -1794304 pixels where the layout
** gives 0): shaping gives the layout's width for every one. */
TEST(TextWidth, ShapingMeasuresTextsWiderThanAnIntHoldsAsTheLayout) {
  FontSpec f;
  f.face = "DejaVu Sans";
  f.height = 24;
  const std::string ws(100000, 'W');
  int32_t shaped = 12345;
  ASSERT_TRUE(TextWidthByShaping(ShapingContext(), f, ws, &shaped));
  EXPECT_EQ(shaped, TextWidthByLayout(f, ws));
  EXPECT_EQ(TextWidthAsDrawn(f, ws), TextWidthByLayout(f, ws));
  /* Widths from and to, in units of 2^30 Pango units. */
  const double stretches[][2] = {{0.5, 0.999}, {1.001, 1.9}, {2.05, 3.9}, {4.01, 4.9}, {4.01, 4.9}, {5.1, 6}};
  ts::Random rnd(2147);
  for (const auto &stretch : stretches) {
    FontSpec g = RandomFont(rnd);
    g.height = (int32_t)rnd.Range(24, 96);
    const std::string piece = RandomText(rnd);
    int32_t w = -1;
    ASSERT_TRUE(TextWidthByShaping(ShapingContext(), g, piece, &w));
    /* The piece's width in Pango units, rounded to a pixel: the count of
    ** pieces is chosen well within the stretch. */
    const double goal = std::ldexp(rnd.Real(stretch[0], stretch[1]), 30) / 1024;
    std::string text;
    for (int64_t n = (int64_t)(goal / std::max(w, 1)); n > 0; n--) text += piece;
    SCOPED_TRACE(g.face + " " + std::to_string(g.height) + ": \"" + piece + "\" " + std::to_string(text.size()) +
                 " bytes");
    shaped = -1;
    ASSERT_TRUE(TextWidthByShaping(ShapingContext(), g, text, &shaped));
    EXPECT_EQ(shaped, TextWidthByLayout(g, text));
  }
}

/* The width of text in Pango units, as a layout made on ctx gives it. */
int64_t UnitsOf(PangoContext *ctx, const FontSpec &f, const std::string &text) {
  PangoLayout *layout = pango_layout_new(ctx);
  PangoFontDescription *d = DescribeFont(f);
  pango_layout_set_font_description(layout, d);
  pango_layout_set_text(layout, text.c_str(), (int)text.size());
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  pango_font_description_free(d);
  g_object_unref(layout);
  return logical.width;
}

/* Runs of a then b, as wide as goal Pango units, when a and b advance by
** whole units whatever stands beside them; "" when no such runs make the
** goal.  The fewest a's that do: b is the wider. */
std::string TextOfWidth(PangoContext *ctx, const FontSpec &f, char a, char b, int64_t goal) {
  const int64_t p = UnitsOf(ctx, f, std::string(1, a)), q = UnitsOf(ctx, f, std::string(1, b));
  EXPECT_EQ(UnitsOf(ctx, f, std::string{a, a, b, b}), 2 * p + 2 * q) << a << " and " << b << " kern";
  for (int64_t na = 0; na < q && na * p <= goal; na++)
    if ((goal - na * p) % q == 0) return std::string((size_t)na, a) + std::string((size_t)((goal - na * p) / q), b);
  return "";
}

/* The edges of the widths that matter, each exactly, one unit below and
** one above: 2^30 Pango units, up to which a width is shaped; 2^31, where
** a layout's int sum wraps negative (the layout rounds its width up to
** pixels within an int, which wraps already from 2^31 - 1023: shaping
** answers as it does there too); and 2^32, where an int sum wraps to a
** small positive width.  In DejaVu Sans at 55 pixels with positions
** unrounded, i and m advance by numbers of units with no common factor,
** so every such width is a text of i's and m's (fewer i's than an m has
** units); with positions rounded, as the
** renderer measures, at 97 pixels they advance by 27 and 94 pixels, and
** the edges are a pixel apart. */
TEST(TextWidth, ShapingMeasuresTextsAtTheEdgesOfAnIntAsTheLayout) {
  struct Case {
    bool rounded;
    int64_t width;
  };
  const int64_t k30 = (int64_t)1 << 30, k31 = (int64_t)1 << 31, k32 = (int64_t)1 << 32;
  const Case kCases[] = {{false, k30 - 1}, {false, k30},      {false, k30 + 1},   {false, k31 - 1024},
                         {false, k31 - 1}, {false, k31},      {false, k31 + 1},   {false, k32 - 1},
                         {false, k32},     {false, k32 + 1},  {true, k31 - 1024}, {true, k31},
                         {true, k31 + 1024}};
  PangoContext *unrounded = pango_font_map_create_context(pango_cairo_font_map_get_default());
  SetTextLayoutOptions(unrounded);
  pango_context_set_round_glyph_positions(unrounded, FALSE);
  for (const Case &c : kCases) {
    PangoContext *ctx = c.rounded ? ShapingContext() : unrounded;
    FontSpec f;
    f.face = "DejaVu Sans";
    f.height = c.rounded ? 97 : 55;
    const std::string text = TextOfWidth(ctx, f, 'i', 'm', c.width);
    SCOPED_TRACE(std::string(c.rounded ? "rounded, " : "unrounded, ") + std::to_string(c.width) + " units");
    ASSERT_FALSE(text.empty());
    int32_t shaped = 12345;
    ASSERT_TRUE(TextWidthByShaping(ctx, f, text, &shaped));
    EXPECT_EQ(shaped, TextWidthByLayout(ctx, f, text));
  }
  g_object_unref(unrounded);
}

/* Shaping on ctx answers what a layout made on ctx gives, or nothing, for
** the random fonts and texts of seed; how many texts it answered. */
int ShapedAsLaidOut(PangoContext *ctx, uint64_t seed, int texts) {
  ts::Random rnd(seed);
  int answered = 0;
  for (int i = 0; i < texts; i++) {
    FontSpec f = RandomFont(rnd);
    std::string text = RandomText(rnd);
    SCOPED_TRACE(f.face + " " + std::to_string(f.height) + (f.weight > 400 ? " bold" : "") +
                 (f.italic ? " italic" : "") + ": \"" + text + "\"");
    int32_t shaped = -1;
    if (!TextWidthByShaping(ctx, f, text, &shaped)) continue;
    answered++;
    EXPECT_EQ(shaped, TextWidthByLayout(ctx, f, text));
    if (::testing::Test::HasFailure()) break;
  }
  return answered;
}

void SetHintMetrics(PangoContext *ctx, cairo_hint_metrics_t h) {
  cairo_font_options_t *o = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(o, h);
  pango_cairo_context_set_font_options(ctx, o);
  cairo_font_options_destroy(o);
}

/* Contexts of other options, each made by the same changes of a fresh
** context (positions left unrounded, so that a font's hinted or unhinted
** advances tell in the width, then one option), so that all of them are
** at the same serial: what was found for one context is never taken for
** another.  Every width shaped is its layout's on the same context; so it
** stays when the options of a context change after its fonts were
** measured, and for a context made where one measured before was freed. */
TEST(TextWidth, ShapingFollowsItsContextsOptions) {
  struct Options {
    const char *name;
    std::function<void(PangoContext *)> set;
  };
  const Options kOptions[] = {
      {"metrics unhinted", [](PangoContext *c) { SetHintMetrics(c, CAIRO_HINT_METRICS_OFF); }},
      {"metrics hinted", [](PangoContext *c) { SetHintMetrics(c, CAIRO_HINT_METRICS_ON); }},
      {"144 dpi", [](PangoContext *c) { pango_cairo_context_set_resolution(c, 144); }},
      {"Turkish", [](PangoContext *c) { pango_context_set_language(c, pango_language_from_string("tr")); }},
      {"scaled 1.7",
       [](PangoContext *c) {
         PangoMatrix m = PANGO_MATRIX_INIT;
         pango_matrix_scale(&m, 1.7, 1.7);
         pango_context_set_matrix(c, &m);
       }},
      {"turned a quarter",
       [](PangoContext *c) {
         PangoMatrix m = PANGO_MATRIX_INIT;
         pango_matrix_rotate(&m, 90);
         pango_context_set_matrix(c, &m);
       }},
      {"east gravity", [](PangoContext *c) { pango_context_set_base_gravity(c, PANGO_GRAVITY_EAST); }},
  };
  auto make = [](const Options &o) {
    PangoContext *c = pango_font_map_create_context(pango_cairo_font_map_get_default());
    pango_context_set_round_glyph_positions(c, FALSE);
    o.set(c);
    return c;
  };
  std::vector<PangoContext *> ctx;
  for (const Options &o : kOptions) ctx.push_back(make(o));
  for (size_t i = 0; i < ctx.size(); i++) {
    SCOPED_TRACE(kOptions[i].name);
    EXPECT_GT(ShapedAsLaidOut(ctx[i], 8282, 60), 0);
    ASSERT_FALSE(HasFailure());
  }
  /* Options changed after the fonts were measured. */
  SetHintMetrics(ctx[0], CAIRO_HINT_METRICS_ON);
  SetHintMetrics(ctx[1], CAIRO_HINT_METRICS_OFF);
  for (size_t i = 0; i < 2; i++) {
    SCOPED_TRACE(std::string(kOptions[i].name) + ", changed");
    EXPECT_GT(ShapedAsLaidOut(ctx[i], 8282, 60), 0);
    ASSERT_FALSE(HasFailure());
  }
  for (PangoContext *c : ctx) g_object_unref(c);
  /* Languages shape apart: Nimbus Sans joins "ffi" in one glyph, but not
  ** in Turkish, and with positions rounded the widths differ.  The same
  ** font and text are measured in the other language's context at the
  ** same serial, in one context changed to the other language after
  ** measuring, and in a context made after the first was freed (where the
  ** system will often put it again). */
  auto language = [](const char *tag) {
    PangoContext *c = pango_font_map_create_context(pango_cairo_font_map_get_default());
    pango_context_set_language(c, pango_language_from_string(tag));
    return c;
  };
  FontSpec nimbus;
  nimbus.face = "Nimbus Sans";
  nimbus.height = 16;
  for (const std::string text : {"office", "Difficult ffi"}) {
    SCOPED_TRACE(text);
    PangoContext *en = language("en"), *tr = language("tr");
    int32_t w_en = -1, w_tr = -1;
    ASSERT_TRUE(TextWidthByShaping(en, nimbus, text, &w_en));
    ASSERT_TRUE(TextWidthByShaping(tr, nimbus, text, &w_tr));
    EXPECT_EQ(w_en, TextWidthByLayout(en, nimbus, text));
    EXPECT_EQ(w_tr, TextWidthByLayout(tr, nimbus, text));
    EXPECT_NE(w_en, w_tr) << "the fixture does not tell the languages apart";
    pango_context_set_language(en, pango_language_from_string("tr"));
    ASSERT_TRUE(TextWidthByShaping(en, nimbus, text, &w_en));
    EXPECT_EQ(w_en, w_tr) << "changed to Turkish";
    g_object_unref(tr);
    g_object_unref(en);
    PangoContext *again = language("en");
    ASSERT_TRUE(TextWidthByShaping(again, nimbus, text, &w_en));
    EXPECT_EQ(w_en, TextWidthByLayout(again, nimbus, text)) << "made again";
    g_object_unref(again);
  }
  /* A context made after others were freed (perhaps where one was). */
  for (const Options &o : kOptions) {
    SCOPED_TRACE(std::string(o.name) + ", made again");
    PangoContext *c = make(o);
    ShapedAsLaidOut(c, 8282, 20);
    g_object_unref(c);
    ASSERT_FALSE(HasFailure());
  }
}

/* A face that lacks a character of printable ASCII has it drawn from
** another face: no text in that face is shaped as one run, even one
** that does not use the character.  Fixture: a font configuration of the
** tests' faces in which DejaVu Sans claims no 'q'. */
TEST(TextWidth, AFaceLackingACharacterIsMeasuredByLayouts) {
  ts::TempDir t;
  std::filesystem::path fonts = std::filesystem::path(ts::TestFontConfig()).parent_path() / "fonts";
  ts::WriteFile(t / "fonts.conf",
                "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                "<fontconfig>\n  <dir>" + fonts.string() + "</dir>\n  <cachedir>" + (t / "cache").string() +
                "</cachedir>\n"
                "  <match target=\"scan\"><test name=\"family\"><string>DejaVu Sans</string></test>"
                "<edit name=\"charset\" mode=\"assign\"><minus><name>charset</name>"
                "<charset><int>0x71</int></charset></minus></edit></match>\n</fontconfig>\n");
  FcConfig *config = FcConfigCreate();
  ASSERT_TRUE(FcConfigParseAndLoad(config, (const FcChar8 *)(t / "fonts.conf").c_str(), FcTrue));
  ASSERT_TRUE(FcConfigBuildFonts(config));
  PangoFontMap *map = pango_cairo_font_map_new();
  pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);
  FcConfigDestroy(config);
  PangoContext *ctx = pango_font_map_create_context(map);
  SetTextLayoutOptions(ctx);
  FontSpec f;
  f.face = "DejaVu Sans";
  f.height = 16;
  for (const std::string text : {"quiq", "abc"}) {
    SCOPED_TRACE(text);
    int32_t w = -1;
    EXPECT_FALSE(TextWidthByShaping(ctx, f, text, &w));
  }
  /* The other faces still hold all of it. */
  f.face = "Liberation Sans";
  int32_t w = -1;
  EXPECT_TRUE(TextWidthByShaping(ctx, f, "quiq", &w));
  EXPECT_EQ(w, TextWidthByLayout(ctx, f, "quiq"));
  g_object_unref(ctx);
  g_object_unref(map);
}

/* What a layout splits or treats apart is measured by one. */
TEST(TextWidth, OtherTextsAreMeasuredByTheirLayouts) {
  FontSpec f;
  f.face = "DejaVu Sans";
  f.height = 16;
  for (const std::string &text :
       std::vector<std::string>{"", "12:34", "  ", "[_]", "~@{}^`|", "a\tb", "two\nlines", "\xc3\x84rger", "\xd7\xa9\xd7\x9c abc",
                                "ctl\x01", "del\x7f"}) {
    SCOPED_TRACE(text);
    int32_t w = -1;
    EXPECT_FALSE(TextWidthByShaping(ShapingContext(), f, text, &w));
    EXPECT_EQ(w, -1);
    EXPECT_EQ(TextWidthAsDrawn(f, text), TextWidthByLayout(f, text));
  }
}

}  // namespace
}  // namespace textwidth_test
