/*
** Text widths found by shaping a text's one run against the widths of
** layouts, the plain way: on seeded random texts of printable ASCII, rich
** in the pairs that faces kern and join, in the tests' faces at random
** sizes, weights and slants, the two agree to the pixel; and every other
** text is measured by its layout.
*/
#include "window/cairorender.h"

#include <gtest/gtest.h>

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
                                        "C:\\TAVO\\", "_", " ", "..", "11", "--", "Te", "ij", "www"};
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

/* What a layout splits or treats apart is measured by one. */
TEST(TextWidth, OtherTextsAreMeasuredByTheirLayouts) {
  FontSpec f;
  f.face = "DejaVu Sans";
  f.height = 16;
  for (const std::string &text :
       std::vector<std::string>{"", "12:34", "  ", "a\tb", "two\nlines", "\xc3\x84rger", "\xd7\xa9\xd7\x9c abc",
                                "ctl\x01"}) {
    SCOPED_TRACE(text);
    int32_t w = -1;
    EXPECT_FALSE(TextWidthByShaping(ShapingContext(), f, text, &w));
    EXPECT_EQ(w, -1);
    EXPECT_EQ(TextWidthAsDrawn(f, text), TextWidthByLayout(f, text));
  }
}

}  // namespace
}  // namespace textwidth_test
