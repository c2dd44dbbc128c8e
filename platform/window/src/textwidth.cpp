/*
** Text widths without a layout.  A Pango layout costs some twenty
** microseconds however short its text: a list of 50,000 names took a
** second to measure.  Most texts measured are file names, dates and
** numbers: printable ASCII, which Pango lays out as one run in one font,
** so the width is the width of that run shaped as the layout shapes it.
** The run's analysis (font, script, language) is Pango's own, found once
** per font by itemizing every printable ASCII character together: when
** they all fall into one run, every such text does, with the same
** analysis.  Any other text, or a font that needs more than one run for
** them, goes through a layout.
*/
#include <cstdint>
#include <map>
#include <tuple>

#include "window/cairorender.h"

namespace wnd {

namespace textwidth {
namespace {

/* Every printable ASCII character, letters among them. */
std::string PrintableAscii() {
  std::string s;
  for (char c = 0x20; c < 0x7f; c++) s += c;
  return s;
}

/* The texts of one run: printable ASCII (no tab, line end or control,
** which a layout treats apart; nothing another script or direction could
** split off) with a letter, which gives the run the letters' script as
** the sample's run has; a text of digits and signs alone is a run of no
** script of its own. */
bool OneRunText(const std::string &text) {
  bool letter = false;
  for (unsigned char c : text) {
    if (c < 0x20 || c > 0x7e) return false;
    letter = letter || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
  }
  return letter;
}

/* The analysis of the run of printable ASCII in one font; usable false
** when Pango splits them into more runs. */
struct Run {
  bool usable = false;
  PangoAnalysis analysis{};
  guint serial = 0; /* the context's when found */
};

/* A run is kept with a reference to its context as well as its font: a
** context freed while its runs were kept could be made again at the same
** address and serial with other options, and take runs not its own. */
struct Kept {
  PangoContext *ctx = nullptr;
  Run run;
};

using FontKey = std::tuple<PangoContext *, std::string, int32_t, int32_t, int32_t>;

/* A few fonts are measured in; the cache is emptied when it holds more
** than a program's handful (the fonts' references with it). */
constexpr size_t kMaxFonts = 32;

std::map<FontKey, Kept> &Runs() {
  static std::map<FontKey, Kept> runs;
  return runs;
}

void Release(Kept &k) {
  if (k.run.usable) g_object_unref(k.run.analysis.font);
  g_object_unref(k.ctx);
}

void Forget() {
  for (auto &[key, kept] : Runs()) Release(kept);
  Runs().clear();
}

Run FindRun(PangoContext *ctx, const FontSpec &font) {
  Run run;
  const std::string sample = PrintableAscii();
  PangoFontDescription *d = DescribeFont(font);
  PangoAttrList *attrs = pango_attr_list_new();
  pango_attr_list_insert(attrs, pango_attr_font_desc_new(d));
  GList *items = pango_itemize(ctx, sample.c_str(), 0, (int)sample.size(), attrs, nullptr);
  if (items && !items->next) {
    const PangoItem *item = static_cast<const PangoItem *>(items->data);
    if (item->offset == 0 && item->length == (int)sample.size() && item->analysis.font &&
        !item->analysis.extra_attrs) {
      run.usable = true;
      run.analysis = item->analysis;
      g_object_ref(run.analysis.font);
    }
  }
  g_list_free_full(items, [](gpointer p) { pango_item_free(static_cast<PangoItem *>(p)); });
  pango_attr_list_unref(attrs);
  pango_font_description_free(d);
  return run;
}

/* A run found under another configuration of the context or its fonts
** (a font installed, options changed: the context's serial moves) is
** found again: the face may now give another font. */
const Run &RunOf(PangoContext *ctx, const FontSpec &font) {
  FontKey key{ctx, font.face, font.height, font.weight, font.italic};
  guint serial = pango_context_get_serial(ctx);
  auto it = Runs().find(key);
  if (it != Runs().end() && it->second.run.serial == serial) return it->second.run;
  if (it != Runs().end()) {
    Release(it->second);
    Runs().erase(it);
  }
  if (Runs().size() >= kMaxFonts) Forget();
  Kept kept{static_cast<PangoContext *>(g_object_ref(ctx)), FindRun(ctx, font)};
  kept.run.serial = serial;
  return Runs().emplace(key, kept).first->second.run;
}

/* The run's width in Pango units, summed in 64 bits: Pango's own sum is
** an int, and wraps past 2^31 units. */
int64_t RunWidth(const PangoGlyphString *glyphs) {
  int64_t w = 0;
  for (int i = 0; i < glyphs->num_glyphs; i++) w += glyphs->glyphs[i].geometry.width;
  return w;
}

/* The widest run whose width a layout holds as it is: Pango keeps a
** line's extents in ints, and rounds them up to whole pixels within an
** int.  A wider run (a name of 100,000 capitals at 24 pixels measured
** -1794304 pixels, its sum wrapped), or one of a negative width, is
** measured by its layout: its answer, whatever it is. */
constexpr int64_t kWidestHeld = (int64_t)1 << 30;

}  // namespace
}  // namespace textwidth

/* The layout's width is its run's: the glyphs' advances, positions
** rounded as the context rounds them, and the pixels that cover them. */
bool TextWidthByShaping(PangoContext *ctx, const FontSpec &font, const std::string &text, int32_t *width) {
  if (!textwidth::OneRunText(text) || text.size() > (size_t)INT32_MAX) return false;
  const textwidth::Run &run = textwidth::RunOf(ctx, font);
  if (!run.usable) return false;
  PangoShapeFlags flags =
      pango_context_get_round_glyph_positions(ctx) ? PANGO_SHAPE_ROUND_POSITIONS : PANGO_SHAPE_NONE;
  PangoGlyphString *glyphs = pango_glyph_string_new();
  pango_shape_with_flags(text.c_str(), (int)text.size(), text.c_str(), (int)text.size(), &run.analysis, glyphs,
                         flags);
  const int64_t w = textwidth::RunWidth(glyphs);
  pango_glyph_string_free(glyphs);
  *width = w >= 0 && w <= textwidth::kWidestHeld ? PANGO_PIXELS_CEIL((int32_t)w) : TextWidthByLayout(ctx, font, text);
  return true;
}

}  // namespace wnd
