// Rows and columns of showAll selects drawn passing what cannot show,
// against a pass over every choice: the screen and what the text
// attribute holds after each select (the scale and size the next text is
// drawn at) must be those of the full pass, for random pages of hostile
// styles and for the cases that once differed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "../../drawlib/tests/vnsfnt_fixtures.h"
#include "framefixture.h"
#include "pagebuilder.h"
#include "pageruntime/gfx.h"
#include "pageruntime/widgettypes.h"
#include "platform/byteorder.h"
#include "vntypes.h"
#include "vnunicode.h"
#include "walkfonts.h"

namespace selectwalk_test {
namespace {

using framefixture::kFont;
using framefixture::Obj;
using pagebuilder::CompileVela;
using pagebuilder::PageBuilder;
using pagebuilder::Value;

/* A valid font whose 'A' inks 5 em right of its pen and 'g' 5 em left of
** it; every other character draws a box within its advance of half an
** em, '!' one reaching below the baseline. */
std::vector<uint8_t> FarInkFont() {
  return AssembleTrueType({MakeSimpleGlyph({{{50, 0}, {50, 700}, {450, 700}, {450, 0}}}),
                           MakeSimpleGlyph({{{5000, 0}, {5000, 700}, {5400, 700}, {5400, 0}}}),
                           MakeSimpleGlyph({{{-5000, 0}, {-5000, 700}, {-4600, 700}, {-4600, 0}}}),
                           MakeSimpleGlyph({{{100, -200}, {100, 900}, {400, 900}, {400, -200}}})},
                          true, 1000, 500);
}

/* The font f (the far-ink font) with the 16-bit word at offset at of the
** table tag set to v (an offset into the font when tag is empty). */
std::vector<uint8_t> FarInkFontWith(const char *tag, size_t at, uint16_t v, std::vector<uint8_t> f = FarInkFont()) {
  size_t base = 0;
  for (size_t i = 0; *tag && i < bo_get_be16(&f[4]); i++)
    if (std::memcmp(&f[12 + 16 * i], tag, 4) == 0) base = bo_get_be32(&f[12 + 16 * i + 8]);
  Set16(f, base + at, v);
  return f;
}

/* As FarInkFont, but 'A' inks 4 em above the baseline and 'g' 4 em below
** it, far past the font's ascent and descent. */
std::vector<uint8_t> TallInkFont() {
  return AssembleTrueType({MakeSimpleGlyph({{{50, 0}, {50, 700}, {450, 700}, {450, 0}}}),
                           MakeSimpleGlyph({{{50, 4000}, {50, 4400}, {450, 4400}, {450, 4000}}}),
                           MakeSimpleGlyph({{{50, -4400}, {50, -4000}, {450, -4000}, {450, -4400}}}),
                           MakeSimpleGlyph({{{100, -200}, {100, 900}, {400, 900}, {400, -200}}})},
                          true, 1000, 500);
}

/* As FarInkFont, but 'A' inks 4 em above the baseline too and 'g' 4 em
** below it, where no other letter of a row inks. */
std::vector<uint8_t> AslantInkFont() {
  return AssembleTrueType({MakeSimpleGlyph({{{50, 0}, {50, 700}, {450, 700}, {450, 0}}}),
                           MakeSimpleGlyph({{{5000, 4000}, {5000, 4400}, {5400, 4400}, {5400, 4000}}}),
                           MakeSimpleGlyph({{{-5000, -4400}, {-5000, -4000}, {-4600, -4000}, {-4600, -4400}}}),
                           MakeSimpleGlyph({{{100, -200}, {100, 900}, {400, 900}, {400, -200}}})},
                          true, 1000, 500);
}

/* A font whose every character draws a box within its advance of half
** an em. */
std::vector<uint8_t> BoxFont() {
  const std::vector<uint8_t> box = MakeSimpleGlyph({{{50, 0}, {50, 700}, {450, 700}, {450, 0}}});
  return AssembleTrueType({box, box, box, box}, true, 1000, 500);
}

/* One select of a page and the text widget drawn after it. */
struct Pair {
  SelectWidget *select;
  Widget *text;
};

/* What a drawing of the page's pairs leaves: the screen, and after each
** select the scale and size of the text attribute and the style set last. */
struct Shot {
  std::vector<uint8_t> screen;
  std::vector<int64_t> states;
  uint64_t drawn = 0;
};

class SelectWalk : public framefixture::VelaFixture {
 public:
  bool Load(const std::string &path, std::string *log = nullptr) {
    ts::CaptureFd out(2), quiet(1);
    bool ok = PekLoadPage(Top(), path.c_str());
    Tick();
    std::string text = out.Stop();
    if (log) *log = text;
    return ok;
  }
  /* The page's pairs, selects named sK and texts tK. */
  std::vector<Pair> Pairs() {
    std::vector<Pair> out;
    for (int k = 0;; k++) {
      Widget *s = FrameFindWidget(Top(), ("s" + std::to_string(k)).c_str());
      Widget *t = FrameFindWidget(Top(), ("t" + std::to_string(k)).c_str());
      if (!s || !t) return out;
      out.push_back({(SelectWidget *)s, t});
    }
  }
  /* Draws the pairs in order on a cleared screen, the text glue as a run
  ** starts and then set to the styles prior, passing what cannot show or
  ** drawing every choice. */
  Shot Draw(const std::vector<Pair> &pairs, std::vector<const TextStyle *> prior, bool every) {
    TavoRaster *screen = GfxScreen();
    PekRect all{0, 0, screen->fWidth, screen->fHeight};
    GfxFillRect(&all, 3);
    GfxResetText();
    for (const TextStyle *p : prior) GfxSetTextStyle(p);
    SelectSetDrawEvery(every);
    Shot shot;
    const uint64_t before = SelectChoicesDrawn();
    for (const Pair &p : pairs) {
      WidgetSendMessage(&p.select->widget, EVENT_DRAW_ALL, 0);
      shot.states.push_back(GfxTextScaleNow());
      shot.states.push_back(GfxTextSizeNow());
      shot.states.push_back(GfxCurrentTextStyle()->horScale);
      shot.states.push_back(GfxCurrentTextStyle()->color);
      WidgetSendMessage(p.text, EVENT_DRAW_ALL, 0);
    }
    shot.drawn = SelectChoicesDrawn() - before;
    SelectSetDrawEvery(false);
    const size_t bytes = (size_t)screen->fWidth * screen->fHeight * (screen->GetDepth() / 8);
    shot.screen.assign(screen->fPixels, screen->fPixels + bytes);
    return shot;
  }
  /* The style of the page named name. */
  const TextStyle *Style(const std::string &name) {
    for (const TextStyleEntry *e = Top()->textStyles; e; e = e->next)
      if (name == e->name) return &e->style;
    return nullptr;
  }
};

/* A style as the random pages make them. */
struct StyleSpec {
  std::string name, font;
  int32_t size, horScale, letterExtra, spaceExtra;
  bool antialias, gridfit, box;
  uint32_t color = 1, bgColor = 77;
  std::string encoding = "";  // the page's default when empty
};

PageBuilder::Object StyleObject(const StyleSpec &s) {
  auto o = pagebuilder::TextStyleObject(s.name, s.font, s.size, s.color);
  if (!s.encoding.empty()) o.Str("encoding", s.encoding);
  o.Int("horScale", s.horScale).Int("letterExtra", s.letterExtra).Int("spaceExtra", s.spaceExtra);
  if (s.antialias) o.Bool("antialias", true);
  if (s.gridfit) o.Bool("gridfit", true);
  if (s.box) o.Color("bgColor", s.bgColor);
  return o;
}

/* A select of the choices, showAll, in the two styles, followed by a
** text widget in the style tail, as pair k. */
void PutPair(PageBuilder &b, std::vector<Value> &kids, int k, const std::string &choices, bool vertical,
             const std::string &plain, const std::string &lit, const std::string &tail, const std::string &align = "",
             uint16_t w = 300, uint16_t h = 200) {
  auto sel = Obj("select", "s" + std::to_string(k), 10, 10, w, h);
  sel.Str("choices", choices).Bool("showAll", true).Bool("vertical", vertical);
  sel.Str("textStyle", plain).Str("highlightTextStyle", lit);
  if (!align.empty()) sel.Str("align", align).Str("valign", align == "right" ? "bottom" : align);
  kids.push_back(Value(b.Put(sel)));
  auto text = Obj("text", "t" + std::to_string(k), 20, (uint16_t)(300 + 40 * k), 600, 40);
  text.Str("value", "after the select").Str("textStyle", tail);
  kids.push_back(Value(b.Put(text)));
}

/* How the rows of a page of one list are made: the page's strings
** "select" and the list, the selects' two styles (and whether they run
** down, when said), and the value of the text after each select. */
struct ListRows {
  uint32_t type, choices;
  std::string plain, lit;
  std::optional<bool> vertical;
  std::string value;
};

/* Row k of a page of one list: the showAll select sK placed as sel, then
** the text tK placed as text, in the style tail.  A list of the row's own,
** when given, is its choices in place of the page's string. */
void PutListRow(PageBuilder &b, std::vector<Value> &kids, const ListRows &rows, int k, PageBuilder::Object sel,
                PageBuilder::Object text, const std::string &tail, const std::string &own = "") {
  const std::string n = std::to_string(k);
  sel.StrAt("type", Value(rows.type)).Str("name", "s" + n);
  if (own.empty()) sel.StrAt("choices", Value(rows.choices));
  else sel.Str("choices", own);
  sel.Bool("showAll", true);
  if (rows.vertical) sel.Bool("vertical", *rows.vertical);
  sel.Str("textStyle", rows.plain).Str("highlightTextStyle", rows.lit);
  kids.push_back(Value(b.Put(sel)));
  text.Str("type", "text").Str("name", "t" + n).Str("value", rows.value).Str("textStyle", tail);
  kids.push_back(Value(b.Put(text)));
}

/* The style tailK: the font at size and scale, nothing else set. */
StyleSpec TailStyle(int k, const std::string &font, int32_t size, int32_t scale) {
  return {"tail" + std::to_string(k), font, size, scale, 0, 0, false, false, false};
}

/* The page: the styles, the pairs, and an onLoad script. */
std::vector<uint8_t> BuildPage(PageBuilder &b, const std::vector<StyleSpec> &styles, std::vector<Value> kids,
                               const std::string &onLoad) {
  std::vector<Value> st;
  for (const StyleSpec &s : styles) st.push_back(Value(b.Put(StyleObject(s))));
  auto root = Obj("group", "root", 0, 0, 720, 480);
  root.Table("textStyles", Value(b.Table(st)));
  root.Table("children", Value(b.Table(kids)));
  if (!onLoad.empty()) root.Script("onLoad", Value(b.Script(CompileVela(onLoad))));
  b.Root(Value(b.Put(root)));
  return b.Build();
}

/* A page of six showAll selects of the one list `list`, in the styles
** "plain" and "lit" (of the encoding `encoding`, when given), row k's
** select placed by onLoad at x + step * k left of the screen, its text
** after it in the style tailK of scales[k]. */
std::vector<uint8_t> SixScalesPage(const std::string &list, const int32_t (&scales)[6], const char *encoding, int x,
                                   int step) {
  PageBuilder b;
  const uint32_t choices = b.String(list), type = b.String("select");
  std::vector<Value> kids;
  std::vector<StyleSpec> styles = {{"plain", kFont, 12, 0x10000, 0, 0, false, false, false},
                                   {"lit", kFont, 14, 0x10000, 0, 0, false, false, false}};
  if (encoding)
    for (StyleSpec &s : styles) s.encoding = encoding;
  const ListRows rows{type, choices, "plain", "lit", std::nullopt, "after"};
  std::string onLoad;
  for (int k = 0; k < 6; k++) {
    const std::string n = std::to_string(k);
    PutListRow(b, kids, rows, k, PageBuilder::Object(10, 10, 300, 20),
               PageBuilder::Object(20, (uint16_t)(300 + 25 * k), 600, 20), "tail" + std::to_string((k + 1) % 6));
    styles.push_back(TailStyle(k, kFont, 10, scales[k]));
    onLoad += "widgets.s" + n + ".x = " + std::to_string(x + step * k) + "; widgets.s" + n +
              ".y = " + std::to_string(10 + 45 * k) + "; ";
  }
  return BuildPage(b, styles, kids, onLoad);
}

/* n choices of letters from the alphabet, each up to longest long. */
std::string Choices(std::mt19937 &rng, int n, const std::string &alphabet, int longest) {
  std::string out;
  for (int i = 0; i < n; i++) {
    out += '|';
    const int length = 1 + (int)(rng() % (uint32_t)longest);
    for (int j = 0; j < length; j++) out += alphabet[rng() % alphabet.size()];
  }
  return out;
}

/* What random pages are made of: each style's font, the text after the
** selects' font, each select's letters, and the extras a style may have
** (one of them a third of the time, else 0). */
struct RandomMix {
  std::function<std::string(std::mt19937 &)> font, tailFont, alphabet;
  std::vector<int32_t> letterExtras, spaceExtras;
  std::vector<int64_t> xs = {10, -300, -8000, -40000, 500, 8000, 30000}, ys = {10, -100, -6000, -40000, 400, 6000, 40000};
  std::vector<int64_t> sizes = {0, 32768, 65535, 6, 9, 12, 12, 17, 24, 40, 100};
};

/* Random pages of showAll selects in the mix, drawn three times each
** after random styles, passing what cannot show and drawing every
** choice: answers the drawings that differed and those that passed
** choices, and prints them with what as its name. */
void RandomPages(SelectWalk &t, const char *what, uint32_t seed, int pages, const RandomMix &mix, int *differed,
                 int *skipped) {
  std::mt19937 rng(seed);
  auto pick = [&](std::initializer_list<int64_t> v) { return *(v.begin() + rng() % v.size()); };
  auto below = [&](uint32_t n) { return (int32_t)(rng() % n); };
  *differed = *skipped = 0;
  for (int page = 0; page < pages; page++) {
    SCOPED_TRACE("page " + std::to_string(page));
    std::vector<StyleSpec> styles;
    for (int i = 0; i < 5; i++) {
      StyleSpec s;
      s.name = "y" + std::to_string(i);
      s.font = mix.font(rng);
      s.size = (int32_t)mix.sizes[rng() % mix.sizes.size()];
      if (rng() % 8 == 0) s.size = below(65536);
      s.horScale = (int32_t)pick({0x10000, 0x10000, 0x10000, 0x30000, 0x8000, 0x80000, -0x10000, 0, 0x7FFFFFFF});
      if (rng() % 8 == 0) s.horScale = (int32_t)(rng() % 0x80000000u) - 0x10000;
      s.letterExtra = rng() % 3 ? 0 : mix.letterExtras[rng() % mix.letterExtras.size()];
      s.spaceExtra = rng() % 3 ? 0 : mix.spaceExtras[rng() % mix.spaceExtras.size()];
      s.antialias = rng() % 2, s.gridfit = rng() % 2, s.box = rng() % 5 == 0;
      // colours apart from the measures: styles alike but for a colour
      s.color = 1 + rng() % 3, s.bgColor = 70 + rng() % 3;
      styles.push_back(s);
    }
    styles.push_back({"tail", mix.tailFont(rng), (int32_t)pick({0, 14}), 0x10000, 0, 0, true, false, false});
    PageBuilder b;
    std::vector<Value> kids;
    std::string onLoad;
    const int selects = 1 + below(3);
    for (int k = 0; k < selects; k++) {
      const int n = (int)pick({1, 2, 5, 70, 130, 400, 1000});
      const std::string alphabet = mix.alphabet(rng);
      const bool vertical = rng() % 2;
      // drawn one by one: the order of a call's arguments is the compiler's
      const std::string choices = Choices(rng, n, alphabet, (int)pick({3, 12, 400}));
      const std::string plain = "y" + std::to_string(below(5)), lit = "y" + std::to_string(below(5));
      const char *align = pick({0, 1, 2}) == 0 ? "" : rng() % 2 ? "center" : "right";
      const uint16_t width = (uint16_t)(1 + below(2000)), height = (uint16_t)(1 + below(2000));
      PutPair(b, kids, k, choices, vertical, plain, lit, "tail", align, width, height);
      const std::string w = "widgets.s" + std::to_string(k);
      onLoad += w + ".x = " + std::to_string(mix.xs[rng() % mix.xs.size()]) + "; ";
      onLoad += w + ".y = " + std::to_string(mix.ys[rng() % mix.ys.size()]) + "; ";
      if (rng() % 3 == 0) onLoad += w + ".value = " + std::to_string(below((uint32_t)n)) + "; ";
      if (rng() % 4 == 0) onLoad += w + ".AddElement(\"AAgg!!\"); ";
    }
    std::string log;
    ASSERT_TRUE(t.Load(t.Write("walk.tvk", BuildPage(b, styles, kids, onLoad)), &log)) << log.substr(0, 300);
    const std::vector<Pair> pairs = t.Pairs();
    ASSERT_EQ(pairs.size(), (size_t)selects) << log.substr(0, 300);
    for (int round = 0; round < 3; round++) {
      // what text before the selects leaves: two styles of the page
      const std::vector<const TextStyle *> prior = {t.Style("y" + std::to_string(below(5))),
                                                     t.Style("y" + std::to_string(below(5)))};
      ASSERT_NE(prior[0], nullptr);
      ASSERT_NE(prior[1], nullptr);
      const Shot walk = t.Draw(pairs, prior, false), whole = t.Draw(pairs, prior, true);
      const bool same = walk.screen == whole.screen && walk.states == whole.states;
      *differed += !same;
      *skipped += walk.drawn < whole.drawn;
      EXPECT_TRUE(same) << "round " << round;
      // between drawings: the current choice stepped, choices added
      for (const Pair &p : pairs) {
        SelectWidget *s = p.select;
        if (rng() % 2) s->current = below((uint32_t)SelectChoiceCount(s));
        for (int a = below(3) ? 0 : below(150); a > 0; a--) ASSERT_TRUE(SelectAddChoice(s, "gA!b", 1 + below(4)));
      }
    }
  }
  std::printf("%s: %d random pages, %d drawings, %d differed from a full pass, %d passed choices\n", what, pages,
              3 * pages, *differed, *skipped);
}

// Random pages of showAll selects: styles of sizes 0 to 65535, horScale
// -1.0 to 32768.0 (the plain scale often), negative and huge extras, in
// DejaVu Sans and in a font inking 5 em from its pens; 1 to 1000 choices;
// selects moved far off the screen by onLoad, choices added and the
// current one stepped between drawings.  Each drawing, after a random
// style, passing what cannot show, leaves what a pass over every choice
// leaves.
TEST_F(SelectWalk, RandomPagesDrawAsAFullPassWould) {
  const std::string far = Write("far.ttf", FarInkFont());
  RandomMix mix;
  mix.font = [&](std::mt19937 &rng) { return rng() % 3 ? std::string(kFont) : far; };
  mix.tailFont = [&](std::mt19937 &rng) { return rng() % 2 ? std::string(kFont) : far; };
  mix.alphabet = [](std::mt19937 &rng) { return std::string(rng() % 2 ? "Ag!ab " : "abcdefgh "); };
  mix.letterExtras = {-0x10000, 0x20000, 0x7FFFFFFF, 0x8000};
  mix.spaceExtras = {-0x20000, 0x40000, 0x7FFFFFFF};
  const int pages = 150;
  int differed = 0, skipped = 0;
  RandomPages(*this, "DejaVu Sans and far ink", 0x5e1ec7, pages, mix, &differed, &skipped);
  EXPECT_EQ(differed, 0);
  EXPECT_GT(skipped, pages / 2);
}

/* The fonts whose glyphs lie elsewhere than their tables say, written
** into the fixture's folder: bearings 20 em from their outlines, hints
** moving points 250 pixels and advances back past their pens, lines
** ending above their baseline, a box upside down, and collections (DejaVu
** Sans alone, and the hinted font before the bearings one). */
std::vector<std::string> FontsDrawnElsewhere(SelectWalk &t) {
  using walkfonts::Box;
  using walkfonts::Glyph;
  using walkfonts::MovePoints;
  const std::vector<Glyph> common = {{' ', {}, 0, 250, {}},
                                     {'!', Box(100, -200, 400, 900), 100, 500, {}},
                                     {'/', Box(100, -100, 300, 800), 100, 400, {}},
                                     {'a', Box(50, 0, 450, 700), 50, 500, {}}};
  auto with = [&](std::vector<Glyph> more) {
    more.insert(more.end(), common.begin(), common.end());
    std::sort(more.begin(), more.end(), [](const Glyph &a, const Glyph &b) { return a.code < b.code; });
    return more;
  };
  const std::vector<uint8_t> bearings =
      walkfonts::WalkFont(with({{'L', Box(50, 0, 450, 700), -20000, 500, {}}, {'R', Box(50, 0, 450, 700), 20000, 500, {}}}));
  std::vector<uint8_t> up = MovePoints(4, 200, 0);
  up.insert(up.begin(), 0x04); /* SFVTCA[y]: what follows moves points up */
  const std::vector<uint8_t> hinted = walkfonts::WalkFont(with({{'M', Box(50, 0, 450, 700), 50, 500, MovePoints(4, 250, 0)},
                                                                {'N', Box(50, 0, 450, 700), 50, 500, MovePoints(4, -250, 0)},
                                                                {'V', Box(50, 0, 450, 700), 50, 500, up},
                                                                {'W', Box(50, 0, 450, 700), 50, 500, MovePoints(4, 0, -40)}}));
  walkfonts::Shape above;
  above.ascender = 300, above.descender = 600;
  const std::vector<uint8_t> high =
      walkfonts::WalkFont(with({{'V', Box(50, 2000, 450, 2400), 50, 500, {}}, {'g', Box(50, -2400, 450, -2000), 50, 500, {}}}),
                          above);
  walkfonts::Shape flipped;
  flipped.boxGiven = true;
  const int16_t box[4] = {50, 900, 450, -200};
  std::copy(box, box + 4, flipped.box);
  const std::vector<uint8_t> upside = walkfonts::WalkFont(with({{'V', Box(50, 2000, 450, 2400), 50, 500, {}}}), flipped);
  const std::vector<uint8_t> dejavu = ts::ReadFile(kFont);
  return {t.Write("elsewhere-bearings.ttf", bearings),
          t.Write("elsewhere-hinted.ttf", hinted),
          t.Write("elsewhere-high.ttf", high),
          t.Write("elsewhere-upside.ttf", upside),
          t.Write("elsewhere-dejavu.ttc", walkfonts::CollectionOf({dejavu})),
          t.Write("elsewhere-pair.ttc", walkfonts::CollectionOf({hinted, bearings}))};
}

/* Fonts of spaces, 'a' and 'i' (an advance of 2 em, its ink a tenth of
** one) and a '/' inking 5 em to one side of its pen, or lines that start
** below their baseline; written into the fixture's folder: slashes right,
** slashes left, lines below. */
std::vector<std::string> FontsOfFarSeparators(SelectWalk &t) {
  using walkfonts::Box;
  using walkfonts::Glyph;
  auto font = [](int16_t slash, walkfonts::Shape shape = walkfonts::Shape()) {
    return walkfonts::WalkFont({{' ', {}, 0, 250, {}},
                                {'/', Box(slash, -100, (int16_t)(slash + 300), 800), slash, 400, {}},
                                {'a', Box(50, 0, 450, 700), 50, 500, {}},
                                {'i', Box(50, 0, 150, 700), 50, 2000, {}}},
                               shape);
  };
  walkfonts::Shape below;
  below.ascender = -300, below.descender = -900;
  return {t.Write("slash-right.ttf", font(5000)), t.Write("slash-left.ttf", font(-5000)),
          t.Write("below.ttf", font(100, below))};
}

// Random pages as above in fonts the library draws elsewhere than their
// tables say, and in DejaVu Sans, with tracking -1 and other negative
// extras: each drawing leaves what a full pass leaves, and passes choices.
TEST_F(SelectWalk, RandomPagesInFontsDrawnElsewhereDrawAsAFullPassWould) {
  const std::vector<std::string> fonts = FontsDrawnElsewhere(*this);
  RandomMix mix;
  // (the bearings, hinted and high fonts most often, the others once in
  // eight each)
  const std::string eighths[8] = {kFont, fonts[4], fonts[5], fonts[3], fonts[0], fonts[0], fonts[1], fonts[2]};
  mix.font = [&](std::mt19937 &rng) { return eighths[rng() % 8]; };
  mix.tailFont = [&](std::mt19937 &rng) { return rng() % 2 ? std::string(kFont) : fonts[rng() % fonts.size()]; };
  mix.alphabet = [](std::mt19937 &rng) { return std::string(rng() % 2 ? "RLaMNW !/" : "aVgWWWWa!  "); };
  mix.letterExtras = {-0x1000, -0x10000, -0x80000, 0x20000};
  mix.spaceExtras = {-0x1000, -0x40000, 0x40000};
  // places and sizes where ink drawn 10 to 250 pixels from its pens meets
  // the screen's edges
  mix.xs = {-200, -300, -500, -700, -1200, 200, 600, 900, 1400, -8000, 30000};
  mix.ys = {-100, -200, -500, -900, 300, 500, 900, -6000, 40000};
  mix.sizes = {0, 65535, 6, 12, 12, 12, 17, 24, 24, 40};
  const int pages = 100;
  int differed = 0, skipped = 0;
  RandomPages(*this, "fonts drawn elsewhere", 0x70f1a5, pages, mix, &differed, &skipped);
  EXPECT_EQ(differed, 0);
  EXPECT_GT(skipped, pages / 2);
}

/* A row of boxed letters alike, each inking less far than its box. */
std::string BoxedLetters() {
  std::string out;
  for (int i = 0; i < 120; i++) out += "|mmm";
  return out;
}

/* A row for boxes: choices alike, letters and then spaces that ink
** nothing but their boxes, so that each choice's box reaches farthest
** past its ink. */
std::string BoxedRow() {
  std::string out;
  for (int i = 0; i < 120; i++) out += "|mm   ";
  return out;
}

// The ways the walk once drew otherwise than a full pass: plain choices
// after a current one scaled three times, in a style of the plain scale
// that keeps it (and the text after the select drawn at it), a row and a
// column moved far off the screen by onLoad; a font whose ink lies 5 em
// from its pens, its runs just off either edge; and a 400-letter run
// right of the screen drawn at eight times the scale it was measured at,
// which wraps the 16.16 pen and crosses the screen.
TEST_F(SelectWalk, KeptScalesFarInkAndWrappingPensDrawAsAFullPassWould) {
  const std::string far = Write("far.ttf", FarInkFont()), tall = Write("tall.ttf", TallInkFont());
  const std::string aslant = Write("aslant.ttf", AslantInkFont()), boxes = Write("box.ttf", BoxFont());
  std::string long400 = "|x|";
  for (int i = 0; i < 400; i++) long400 += 'm';
  std::string four00, ink, wide;
  for (int i = 0; i < 400; i++) four00 += "|choice" + std::to_string(i);
  for (int i = 0; i < 200; i++) wide += "|choicechoicechoicechoicechoicechoicechoicechoicechoice" + std::to_string(i);
  for (int i = 0; i < 300; i++) ink += i % 2 ? "|AA" : "|gg";
  // far ink apart, so that no other letter covers a letter's pixels
  std::string sparse;
  for (int i = 0; i < 200; i++) sparse += i % 4 == 0 ? "|gg" : i % 4 == 2 ? "|AA" : "|!";
  std::string spaced;
  for (int i = 0; i < 100; i++) spaced += "|mmmmmmmmmmmmmmmmmmmm  ";
  // 'A's inking right of their pens, no other ink where theirs falls
  std::string aa, lastLong;
  for (int i = 0; i < 150; i++) aa += "|AA";
  const std::string aa300 = aa + aa;
  std::string bangs;  // ink within its advance, under the next choice's box
  for (int i = 0; i < 150; i++) bangs += "|!!";
  for (int i = 0; i < 129; i++) lastLong += "|!";
  lastLong += "|!!!!!!!!";
  // a font whose ascent and descent reach 3 em, far past its glyphs' box
  const std::string high = Write("high.ttf", FarInkFontWith("hhea", 6, (uint16_t)-3000, FarInkFontWith("hhea", 4, 3000)));
  const std::vector<std::string> fonts = FontsDrawnElsewhere(*this);
  const std::string farCollection = Write("far.ttc", walkfonts::CollectionOf({FarInkFont()}));
  std::string rs, ls, hints, aboves, blanks;  // (blanks: boxes alone, no glyph inking over them)
  for (int i = 0; i < 200; i++) rs += "|R", ls += "|L", aboves += i % 3 == 0 ? "|V" : i % 3 == 1 ? "|g" : "|aa";
  for (int i = 0; i < 200; i++) blanks += "|  ";
  std::string backwards;
  std::string backspaced;
  for (int i = 0; i < 100; i++) backwards += "|mmmmmmmmmm", backspaced += "|mmmmmmmmmm          ";
  for (int i = 0; i < 100; i++) hints += "|M|N|WWWW|a";
  const std::vector<std::string> slashes = FontsOfFarSeparators(*this);
  std::string xs, as, is;
  for (int i = 0; i < 300; i++) xs += "|x", as += "|a", is += "|i";
  struct Case {
    const char *what;
    std::string choices, font;
    bool vertical;
    int32_t plainScale, litScale, size, x, y;
    int32_t current = 0, priorScale = 0x10000;
    bool shows = true;
    int32_t plainSize = -1;   // the plain style's size, when not size
    int32_t priorSize = 16;   // the size of the text before (and after)
    int32_t sweep = 1;        // drawn at this many places a pixel apart along the walk
    int32_t spaceExtra = 0;   // the highlight style's
    std::string litFont = "";  // the highlight style's, when not font
    int32_t then = -1;         // the current choice after a first drawing
    bool box = false;          // both styles fill a background box
    bool gridfit = false;      // both styles fit the grid (without antialiasing)
    int32_t letterExtra = 0, plainSpaceExtra = 0;  // the text style's
    int32_t litLetterExtra = 0;                    // the highlight style's
  } cases[] = {
      {"column after a scaled current choice", four00, kFont, true, 0x10000, 0x30000, 12, 100, -5400},
      {"row after a scaled current choice", four00, kFont, false, 0x10000, 0x30000, 12, -8000, 100},
      {"row inking 5 em from its pens", ink, far, false, 0x10000, 0x10000, 24, -2000, 100},
      {"row inking 5 em from its pens, at -2017", ink, far, false, 0x10000, 0x10000, 24, -2017, 100},
      {"row inking 5 em from its pens, at -2031", ink, far, false, 0x10000, 0x10000, 24, -2031, 100},
      {"column inking 5 em from its pens", ink, far, true, 0x10000, 0x10000, 24, 100, -3000},
      {"row wrapping the pen", long400, kFont, false, 0x10000, 0x80000, 12, 29000, 100},
      // plain choices before a scaled current one, drawn at the wider
      // scale of the text before the select
      {"row after wider text, at -9000", wide, kFont, false, 0x10000, 0x20000, 12, -9000, 100, 150, 0x30000},
      {"row after wider text, at -9150", wide, kFont, false, 0x10000, 0x20000, 12, -9150, 100, 150, 0x30000},
      {"row after wider text, at -9300", wide, kFont, false, 0x10000, 0x20000, 12, -9300, 100, 150, 0x30000},
      {"row after wider text, at -9450", wide, kFont, false, 0x10000, 0x20000, 12, -9450, 100, 150, 0x30000},
      // choices past the 32-bit range draw nothing but set their styles
      {"row running past 32 bits", long400 + "|m", kFont, false, 0x10000, 0x30000, 12, 2147483000, 100, 2,
       0x10000, false},
      // the text after a select wholly off the screen, its last choice
      // current: drawn at the scale the plain style set before it
      {"column above the screen, its last choice current", four00, kFont, true, 0x30000, 0x10000, 12, 100, -40000,
       399, 0x10000, false},
      {"row left of the screen, its last choice current", four00, kFont, false, 0x30000, 0x10000, 12, -2000000, 100,
       399, 0x10000, false},
      // styles the library refuses, drawn at what the text before left
      {"row of a refused scale after wider text", four00, kFont, false, 0, 0, 12, -8000, 100, 0, 0x30000},
      {"row of a refused size after smaller text", four00, kFont, false, 0x10000, 0x10000, 32768, -8000, 100},
      // far ink at every offset, at both edges of the screen
      {"row inking 5 em from its pens, swept", sparse, far, false, 0x10000, 0x10000, 24, -2000, 100, 0, 0x10000,
       true, -1, 16, 80},
      {"row inking 5 em from its pens, scaled, swept", sparse, far, false, 0x10000, 0x30000, 24, -2000, 100, 0,
       0x10000, true, -1, 16, 80},
      {"row inking 5 em from its pens, of a refused size after larger text, swept", sparse, far, false, 0x10000,
       0x10000, 24, -2000, 100, 0, 0x10000, true, 0, 40, 80},
      {"column inking 4 em above and below its pens, swept", sparse, tall, true, 0x10000, 0x10000, 24, 100, -1500, 0,
       0x10000, true, -1, 16, 60},
      {"column inking 4 em above and below, of a refused size after larger text, swept", sparse, tall, true, 0x10000,
       0x10000, 24, 100, -600, 0, 0x10000, true, 0, 40, 60},
      // the current choice's spaces drawn 50 pixels back: its ink passes
      // the end of its advance, just left of the screen
      {"row of spaces drawn backwards", spaced, kFont, false, 0x10000, 0x10000, 12, -10140, 100, 40, 0x10000, true,
       -1, 16, 60, -50 << 16},
      // ink reaching far into the screen from runs starting left of it,
      // as far as the scale and the size drawn at (not measured at) take
      // it, and as far as the plain choices after the current one, in
      // another font, drawn at the highlight's size
      {"row of scale 3 inking 5 em right of its pens", aa, far, false, 0x30000, 0x30000, 24, -2000, 100},
      {"row of a refused size after larger text, inking 5 em right of its pens", aa300, aslant, false, 0x10000, 0x10000,
       0, -2000, 250, 0, 0x10000, true, -1, 40},
      {"row of plain choices at the highlight's size, inking 5 em right of their pens", aa300, aslant, false, 0x10000,
       0x10000, 40, -2000, 250, 0, 0x10000, true, 0, 16, 1, 0, kFont},
      // the current choice moved to the last block, left of the screen:
      // measured plain and drawn across the screen in the highlight
      {"row whose last choice, made current, lies left of the screen", lastLong, boxes, false, 0x10000, 0x10000, 300,
       -4000, 100, 0, 0x10000, true, 12, 16, 1, 0, "", 129},
      // boxes of a font's ascent and descent at the size of the text
      // before, past the glyphs' box and the choices' measured height: a
      // box below the screen covers the ink of the choice above it
      {"column of boxes of a refused size after larger text, swept", bangs, high, true, 0x10000, 0x10000, 0, 100,
       -1500, 0, 0x10000, true, -1, 40, 72, 0, "", -1, true},
      // the current choice drawn three times wide, at the scale of the text
      // before (its style keeps it), far past its measure
      {"row whose current choice is drawn at the scale of the text before", "|CURRENT-CHOICE-DRAWN-THREE-TIMES-WIDE|two|three",
       kFont, false, 0x8000, 0x10000, 12, -700, 100, 0, 0x30000},
      // a long choice of a refused size measured at 12 and drawn at the 40
      // of the text before, left of the screen
      {"row of a refused size after size-40 text, its long choice left of the screen",
       "|x|ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGH|y|z", kFont, false, 0x10000, 0x10000, 0, -400, 100, 0, 0x10000, true, -1,
       40},
      // glyphs placed by bearings 20 em from their outlines, moved 250
      // pixels and advancing backwards by their hints, in a collection
      {"row drawn 20 em right of its pens by its bearings", rs, fonts[0], false, 0x10000, 0x10000, 20, -2000, 100},
      {"row drawn 20 em left of its pens by its bearings", ls, fonts[0], false, 0x10000, 0x10000, 20, 400, 100},
      {"row hinted 250 pixels from its pens and backwards", hints, fonts[1], false, 0x10000, 0x10000, 20, 2500, 100, 0,
       0x10000, true, -1, 16, 1, 0, "", -1, false, true},
      {"row hinted 250 pixels from its pens, in a collection", hints, fonts[5], false, 0x10000, 0x10000, 20, 2650, 100, 0,
       0x10000, true, -1, 16, 1, 0, "", -1, false, true},
      {"row inking 5 em from its pens, in a collection", ink, farCollection, false, 0x10000, 0x10000, 24, -2000, 100},
      // plain choices drawn backwards by their letters' extra, from right
      // of the screen across it
      {"row of letters drawn backwards", backwards, kFont, false, 0x10000, 0x10000, 12, 1500, 100, 0, 0x10000, true,
       -1, 16, 1, 0, "", -1, false, false, -20 << 16},
      {"row of letters drawn backwards before spaces forwards, right of the screen, swept", backspaced, kFont, false,
       0x10000, 0x10000, 12, 460, 100, 0, 0x10000, true, -1, 16, 80, 0, "", -1, false, false, -20 << 16, 30 << 16},
      // a run drawn backwards from near the library's left edge: its
      // glyphs' places pass -32768 pixels and wrap onto the screen
      {"row drawn backwards past the library's range", "|x|" + std::string(366, 'm'), kFont, false, 0x10000, 0x10000,
       12, -32517, 100, 0, 0x10000, true, -1, 16, 1, 0, "", -1, false, false, -100 << 16},
      // lines ending above their baseline: choices of negative height
      // stacked upwards, their ink and boxes hanging from baselines below
      // their tops, across the screen's top and bottom edges
      {"column of lines ending above their baseline, swept", aboves, fonts[2], true, 0x10000, 0x10000, 24, 100, 150, 0,
       0x10000, true, -1, 16, 40},
      {"column of lines ending above their baseline, at the bottom, swept", aboves, fonts[2], true, 0x10000, 0x10000, 24,
       100, 760, 0, 0x10000, true, -1, 16, 40},
      {"column of boxes ending above their baseline, swept", blanks, fonts[2], true, 0x10000, 0x10000, 24, 100, 150, 0,
       0x10000, true, -1, 16, 40, 0, "", -1, true},
      {"column of boxes ending above their baseline, at the bottom, swept", blanks, fonts[2], true, 0x10000, 0x10000, 24,
       100, 760, 0, 0x10000, true, -1, 16, 40, 0, "", -1, true},
      // separators after a current choice scaled three times, drawn at its
      // scale (the text style keeps it) and reaching past short choices
      {"row of short choices after a scaled current one, swept", xs, kFont, false, 0x10000, 0x30000, 12, -3000, 100,
       0, 0x10000, true, -1, 16, 60},
      // separators measuring less than nothing (spaces 20 pixels back):
      // each choice's pen left of the one before, the row walking back
      // from right of the screen across it
      {"row walking backwards by its separators, swept", as, kFont, false, 0x10000, 0x10000, 12, 5000, 100, 0, 0x10000,
       true, -1, 16, 30, 0, "", -1, false, false, 0, -20 << 16},
      // ink a pixel from the screen's edge: 'A' 5 em right of its pen and
      // 4 em above, where nothing else inks
      {"row inking 5 em right of its pens and above, swept", aa300, aslant, false, 0x10000, 0x10000, 24, -2000, 250, 0,
       0x10000, true, -1, 16, 40},
      {"row inking 5 em right of its pens and above, 3/4 pixel apart, swept", aa300, aslant, false, 0x10000, 0x10000,
       24, -2000, 250, 0, 0x10000, true, -1, 16, 70, 0, "", -1, false, false, 0xC000},
      // the same with every choice measuring alike (the current one
      // spaced as the rest): the list reaches no pixel farther than its
      // ink, so the half pixel the library rounds glyphs' places with is
      // the last column's
      {"row inking 5 em right of its pens and above, 3/4 pixel apart, its choices alike, swept", aa300, aslant, false,
       0x10000, 0x10000, 24, -2000, 250, 0, 0x10000, true, -1, 16, 70, 0, "", -1, false, false, 0xC000, 0, 0xC000},
      // background boxes reaching past a row's measured ends, drawn at the
      // size of the text before: each choice's box ends where its run's
      // advance ends (its last letter's advance past that letter; the
      // last choice's box, with no choice after it to cover its end), and
      // across the other edge of the screen
      {"row of boxes of a refused size after larger text, its last choice at the left edge, swept", BoxedRow(), kFont,
       false, 0x10000, 0x10000, 0, -5760, 100, 0, 0x10000, false, -1, 40, 100, 0, "", -1, true},
      {"row of boxed letters of a refused size after larger text, its last choice at the left edge, swept",
       BoxedLetters(), kFont, false, 0x10000, 0x10000, 0, -6000, 100, 0, 0x10000, false, -1, 40, 500, 0, "", -1, true},
      {"row of boxes of a refused size after larger text, at the right edge, swept", BoxedRow(), kFont, false, 0x10000,
       0x10000, 0, 700, 100, 0, 0x10000, true, -1, 40, 60, 0, "", -1, true},
      // separators inking 5 em right of their pens, left of the screen;
      // 5 em left of them, right of it (the first blocks passed whole)
      // (a block of 64 choices being 1088 pixels, the end of the second
      // swept from 64 pixels left of the screen onto it)
      {"row of separators inking 5 em right, swept", as, slashes[0], false, 0x10000, 0x10000, 12, -2240, 100, 0,
       0x10000, true, -1, 16, 90},
      {"row of separators inking 5 em left, right of the screen, swept", as, slashes[1], false, 0x10000, 0x10000, 12,
       700, 100, 299, 0x10000, true, -1, 16, 80},
      // lines starting below their baseline: the baseline above each
      // choice's top, the ink above it, across the screen's bottom edge
      {"column of lines starting below their baseline, at the bottom, swept", as, slashes[2], true, 0x10000, 0x10000,
       24, 100, 300, 0, 0x10000, true, -1, 16, 40},
  };
  int passed = 0;
  // each case with the list's own ink, then bounded from its characters
  // alone, as in a state past those a list keeps
  for (bool bounded : {false, true}) {
  SelectSetKeepNoInk(bounded);
  SCOPED_TRACE(bounded ? "bounded from the characters" : "the list's own ink");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PageBuilder b;
    std::vector<Value> kids;
    PutPair(b, kids, 0, c.choices, c.vertical, "plain", "lit", "tail");
    const std::vector<StyleSpec> styles = {
        {"plain", c.font, c.plainSize < 0 ? c.size : c.plainSize, c.plainScale, c.letterExtra, c.plainSpaceExtra, false,
         c.gridfit, c.box},
        {"lit", c.litFont.empty() ? c.font : c.litFont, c.size, c.litScale, c.litLetterExtra, c.spaceExtra, false,
         c.gridfit, c.box},
        {"tail", kFont, c.priorSize, c.priorScale, 0, 0, false, false, false}};
    const std::string onLoad = "widgets.s0.x = " + std::to_string(c.x) + "; widgets.s0.y = " + std::to_string(c.y) +
                               "; widgets.s0.value = " + std::to_string(c.current) + ";";
    std::string log;
    ASSERT_TRUE(Load(Write("cases.tvk", BuildPage(b, styles, kids, onLoad)), &log)) << log.substr(0, 300);
    const std::vector<Pair> pairs = Pairs();
    ASSERT_EQ(pairs.size(), 1u);
    if (c.then >= 0) {
      Draw(pairs, {Style("tail")}, false);
      pairs[0].select->current = c.then;
    }
    int32_t &place = c.vertical ? pairs[0].select->widget.y : pairs[0].select->widget.x;
    const int32_t start = place;
    for (int32_t step = 1; step < c.sweep; step++) {
      place = start + step;
      const Shot walk = Draw(pairs, {Style("tail")}, false), whole = Draw(pairs, {Style("tail")}, true);
      // (the first place that differs is enough; the other cases still run)
      if (walk.screen != whole.screen || walk.states != whole.states || (!bounded && walk.drawn > whole.drawn / 2)) {
        ADD_FAILURE() << "at " << place << ": the screen or the state differ, or " << walk.drawn << " of "
                      << whole.drawn << " choices drawn";
        break;
      }
    }
    place = start;
    const Shot walk = Draw(pairs, {Style("tail")}, false), whole = Draw(pairs, {Style("tail")}, true);
    size_t differ = 0;
    for (size_t i = 0; i < walk.screen.size(); i++) differ += walk.screen[i] != whole.screen[i];
    EXPECT_EQ(differ, 0u);
    // the select shows (above the text widget at y = 300)
    EXPECT_EQ(std::count_if(whole.screen.begin(), whole.screen.begin() + 290 * 720, [](uint8_t p) { return p != 3; }) > 0,
              c.shows);
    EXPECT_EQ(walk.states, whole.states);
    // what cannot show is passed, backward spaces and boxes drawn at
    // another size than measured too (a swept select has fewer choices,
    // for its many drawings; a select of a few may show them all)
    if (whole.drawn >= 8 && !bounded) {
      EXPECT_LE(walk.drawn, whole.drawn / (c.sweep > 1 ? 2 : 4));
    }
    passed += walk.drawn < whole.drawn;
  }
  SelectSetKeepNoInk(false);
  // (the bounds from characters pass choices too)
  EXPECT_GT(passed, 20) << (bounded ? "bounded" : "own ink");
  passed = 0;
  }
}

// 300 selects in one pair of styles, each naming a "choices" string of
// its own: the table of lists holds them side by side, so each select
// finds the list of its own string, whatever slots the strings' hashes
// share, and shows and answers its own choices.
TEST_F(SelectWalk, SelectsOfOnePairOfStylesKeepTheirOwnChoices) {
  PageBuilder b;
  std::vector<Value> kids;
  for (int k = 0; k < 300; k++) {
    auto sel = Obj("select", "s" + std::to_string(k), 0, 0, 100, 20);
    sel.Str("choices", "|k" + std::to_string(k) + "|" + std::string((size_t)(k % 5 + 1), 'x'));
    sel.Str("textStyle", "plain").Str("highlightTextStyle", "lit");
    kids.push_back(Value(b.Put(sel)));
  }
  const std::vector<StyleSpec> styles = {{"plain", kFont, 12, 0x10000, 0, 0, false, false, false},
                                         {"lit", kFont, 14, 0x10000, 0, 0, false, false, false}};
  ASSERT_TRUE(Load(Write("own.tvk", BuildPage(b, styles, kids, ""))));
  EXPECT_EQ(Top()->choiceListsMade, 300u);
  for (int k = 0; k < 300; k++) {
    SCOPED_TRACE(k);
    const SelectWidget *s = (const SelectWidget *)FrameFindWidget(Top(), ("s" + std::to_string(k)).c_str());
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(SelectChoiceCount(s), 2);
    ::ChoiceList *l = nullptr;
    const ::Choice *c = SelectChoice(s, 0, &l);
    EXPECT_EQ(std::string(ChoiceText(l, c), c->length), "k" + std::to_string(k));
    c = SelectChoice(s, 1, &l);
    EXPECT_EQ(c->length, (uint32_t)(k % 5 + 1));
    const std::string shown = Block("widgets.s" + std::to_string(k) + ".maxValue");
    EXPECT_EQ(framefixture::WithoutCollectionReports(shown), "--> 1\n");
  }
}

// 200 choices added to a column in two rounds, drawn between them: the
// drawing index of the grown list keeps where its first blocks start, so
// the column shows what a select given the 200 choices at once shows,
// choice 64 and on below the ones before.
TEST_F(SelectWalk, ChoicesAddedInRoundsDrawWhereAllAtOnceDraw) {
  std::string all;
  for (int i = 0; i < 200; i++) all += "|c" + std::to_string(i);
  PageBuilder b;
  std::vector<Value> kids;
  PutPair(b, kids, 0, "|c0", true, "plain", "plain", "tail", "", 700, 480);
  PutPair(b, kids, 1, all, true, "plain", "plain", "tail", "", 700, 480);
  const std::vector<StyleSpec> styles = {{"plain", kFont, 3, 0x10000, 0, 0, false, false, false},
                                         {"tail", kFont, 16, 0x10000, 0, 0, false, false, false}};
  ASSERT_TRUE(Load(Write("rounds.tvk", BuildPage(b, styles, kids, ""))));
  const std::vector<Pair> pairs = Pairs();
  ASSERT_EQ(pairs.size(), 2u);
  SelectWidget *grown = pairs[0].select;
  for (int i = 1; i < 100; i++) ASSERT_TRUE(SelectAddChoice(grown, ("c" + std::to_string(i)).c_str(), (int32_t)std::to_string(i).size() + 1));
  Draw({pairs[0]}, {Style("tail")}, false);
  for (int i = 100; i < 200; i++) ASSERT_TRUE(SelectAddChoice(grown, ("c" + std::to_string(i)).c_str(), 1 + (int32_t)std::to_string(i).size()));
  ASSERT_EQ(SelectChoiceCount(grown), 200);
  const std::vector<uint8_t> rounds = Draw({pairs[0]}, {Style("tail")}, false).screen;
  EXPECT_EQ(rounds, Draw({{pairs[1].select, pairs[0].text}}, {Style("tail")}, false).screen);
  EXPECT_EQ(rounds, Draw({pairs[0]}, {Style("tail")}, true).screen);
}

// Fonts whose tables bound nothing: a collection (no box of its own), no
// advances kept in hhea, a head box upside down across and upside down
// down.  Where their glyphs ink is asked of the library, so a row of them
// far left of the screen draws as a full pass and passes what cannot show.
TEST_F(SelectWalk, FontsWhoseTablesBoundNothingPassWhatCannotShow) {
  struct Case {
    const char *what;
    std::vector<uint8_t> font;
  } cases[] = {
      {"a collection", walkfonts::CollectionOf({FarInkFont()})},
      {"no advances", FarInkFontWith("hhea", 34, 0)},
      {"box upside down across", FarInkFontWith("head", 36, 0x7000)},
      {"box upside down", FarInkFontWith("head", 38, 0x7000)},
  };
  std::string list;
  for (int i = 0; i < 300; i++) list += i % 2 ? "|AA" : "|gg";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string font = Write(std::string("bounds") + (c.what[0] == 'a' ? ".ttc" : ".ttf"), c.font);
    PageBuilder b;
    std::vector<Value> kids;
    PutPair(b, kids, 0, list, false, "plain", "plain", "plain");
    ASSERT_TRUE(Load(Write("unbounded.tvk", BuildPage(b, {{"plain", font, 24, 0x10000, 0, 0, false, false, false}}, kids,
                                                       "widgets.s0.x = -2000;"))));
    const std::vector<Pair> pairs = Pairs();
    ASSERT_EQ(pairs.size(), 1u);
    ASSERT_NE(pairs[0].select->style.font, nullptr);
    const Shot walk = Draw(pairs, {Style("plain")}, false), whole = Draw(pairs, {Style("plain")}, true);
    EXPECT_EQ(walk.screen, whole.screen);
    EXPECT_EQ(whole.drawn, 300u);
    EXPECT_LE(walk.drawn, 100u);
  }
}

// Choices added after a drawing that ink farther than those before them
// ('A' 5 em right of its pen, the ones before within their advance): the
// list gauges what it gained, so a row whose last added choices lie just
// left of the screen shows their ink as a full pass does.
TEST_F(SelectWalk, ChoicesAddedAfterADrawingInkAsAFullPassWould) {
  const std::string aslant = Write("aslant.ttf", AslantInkFont());
  // with the list's own ink, then bounded from its characters alone
  for (bool bounded : {false, true}) {
  SCOPED_TRACE(bounded);
  SelectSetKeepNoInk(bounded);
  PageBuilder b;
  std::vector<Value> kids;
  PutPair(b, kids, 0, "|a", false, "plain", "plain", "plain");
  ASSERT_TRUE(Load(Write("grown.tvk", BuildPage(b, {{"plain", aslant, 12, 0x10000, 0, 0, false, false, false}}, kids, ""))));
  const std::vector<Pair> pairs = Pairs();
  ASSERT_EQ(pairs.size(), 1u);
  SelectWidget *s = pairs[0].select;
  for (int i = 0; i < 60; i++) ASSERT_TRUE(SelectAddChoice(s, "a", 1));
  s->widget.x = -1500, s->widget.y = 150;
  Draw(pairs, {Style("plain")}, false);
  for (int i = 0; i < 70; i++) ASSERT_TRUE(SelectAddChoice(s, "A", 1));
  Draw(pairs, {Style("plain")}, true);
  // where the last choice starts, from the row's start
  int32_t separator = 0;
  GfxMeasureText(&s->style, " / ", 3, &separator, nullptr, nullptr);
  int32_t before = 130 * separator;
  for (int32_t i = 0; i < 130; i++) before += SelectChoice(s, i, nullptr)->width;
  const int32_t step = SelectChoice(s, 130, nullptr)->width + separator;
  ASSERT_GT(step, 0);
  int shown = 0;  // the places where the 'A's show
  for (int32_t at = 0; at < step; at++) {
    s->widget.x = -before - 40 - at;
    const Shot walk = Draw(pairs, {Style("plain")}, false), whole = Draw(pairs, {Style("plain")}, true);
    EXPECT_EQ(walk.screen, whole.screen) << "at " << s->widget.x;
    EXPECT_LE(walk.drawn, bounded ? 8u : 4u);
    shown += walk.screen != Draw({}, {}, true).screen;
  }
  EXPECT_GT(shown, step / 2);
  SelectSetKeepNoInk(false);
  }
}

// A column whose first choices were measured at a smaller size than the
// rest, all drawn at the larger ('W' a box over the baseline, 'g' inking
// 4 em below it): the first ones' baselines lie nearer their tops, so
// their ink reaches farther above them than the rest's, and the rest's
// farther below.  Bounded from the characters, the column takes the least
// ascent for how far up its choices ink and the greatest for how far
// down, so those just below the screen and just above it show as a full
// pass shows them.
TEST_F(SelectWalk, AColumnOfChoicesMeasuredAtTwoSizesInksAsAFullPassWould) {
  const std::string tall = Write("tall.ttf", TallInkFont());
  PageBuilder b;
  std::vector<Value> kids;
  PutPair(b, kids, 0, "|Wg", true, "plain", "plain", "plain");
  ASSERT_TRUE(Load(Write("ascents.tvk", BuildPage(b, {{"plain", tall, 12, 0x10000, 0, 0, false, false, false}}, kids, ""))));
  const std::vector<Pair> pairs = Pairs();
  ASSERT_EQ(pairs.size(), 1u);
  SelectWidget *s = pairs[0].select;
  for (int i = 0; i < 40; i++) ASSERT_TRUE(SelectAddChoice(s, "Wg", 2));
  s->widget.x = 100, s->widget.y = 100;
  Draw(pairs, {Style("plain")}, true);
  s->style.size = 48;
  for (int i = 0; i < 40; i++) ASSERT_TRUE(SelectAddChoice(s, "Wg", 2));
  Draw(pairs, {Style("plain")}, true);
  const int32_t count = SelectChoiceCount(s);
  const int32_t low = SelectChoice(s, 0, nullptr)->ascent, high = SelectChoice(s, count - 1, nullptr)->ascent;
  ASSERT_LT(low + 10, high);
  int32_t before = 0;  // where the last choice starts, from the column's top
  for (int32_t i = 0; i + 1 < count; i++) before += SelectChoice(s, i, nullptr)->height;
  for (bool bounded : {false, true}) {
    SCOPED_TRACE(bounded);
    SelectSetKeepNoInk(bounded);
    int shown = 0;  // the places where the first choices' ink shows below
    for (int32_t below = 0; below < high; below += 2) {
      s->widget.y = 480 + below;
      const Shot walk = Draw(pairs, {Style("plain")}, false), whole = Draw(pairs, {Style("plain")}, true);
      EXPECT_EQ(walk.screen, whole.screen) << "at " << s->widget.y;
      shown += walk.screen != Draw({}, {}, true).screen;
    }
    EXPECT_GT(shown, 10);
    shown = 0;  // the places where the last choices' ink shows above
    for (int32_t above = 4 * 48 - 8; above < 4 * 48 + high + 40; above += 3) {
      s->widget.y = -before - above;
      const Shot walk = Draw(pairs, {Style("plain")}, false), whole = Draw(pairs, {Style("plain")}, true);
      EXPECT_EQ(walk.screen, whole.screen) << "at " << s->widget.y;
      shown += walk.screen != Draw({}, {}, true).screen;
    }
    EXPECT_GT(shown, 10);
    SelectSetKeepNoInk(false);
  }
}

// A row of choices drawn backward, each letter's step a negative letter
// extra, of 'g's inking 5 em left of their pens: a choice's last letter
// inks farthest left of its pen, the longest choice's steps back and 5 em
// more, past where its measure ends.  Bounded from the characters, the
// row takes the whole of those steps, so choices just right of the screen
// show their last letters as a full pass shows them.
TEST_F(SelectWalk, ARowDrawnBackwardInksAsAFullPassWould) {
  const std::string far = Write("far.ttf", FarInkFont());
  PageBuilder b;
  std::vector<Value> kids;
  std::string list;
  for (int i = 0; i < 30; i++) list += "|ggggg";
  PutPair(b, kids, 0, list, false, "plain", "plain", "plain");
  ASSERT_TRUE(Load(Write("backward.tvk", BuildPage(b, {{"plain", far, 12, 0x10000, -0x200000, 0, false, false, false}}, kids, ""))));
  const std::vector<Pair> pairs = Pairs();
  ASSERT_EQ(pairs.size(), 1u);
  SelectWidget *s = pairs[0].select;
  s->widget.y = 200;
  s->current = 2;
  for (bool bounded : {false, true}) {
    SCOPED_TRACE(bounded);
    SelectSetKeepNoInk(bounded);
    int shown = 0, passed = 0;
    for (int32_t right = 0; right < 160; right += 3) {
      s->widget.x = 720 + right;
      const Shot walk = Draw(pairs, {Style("plain")}, false), whole = Draw(pairs, {Style("plain")}, true);
      EXPECT_EQ(walk.screen, whole.screen) << "at " << s->widget.x;
      shown += walk.screen != Draw({}, {}, true).screen;
      passed += walk.drawn < whole.drawn;
    }
    EXPECT_GT(shown, 15);
    EXPECT_GT(passed, 0);
    SelectSetKeepNoInk(false);
  }
}

// Rows of choices whose last character inks 5 em right of its pen: one
// of the first 256 codes past ASCII, one of the page of 256 codes after
// them (not its first code), an ideograph, each in UTF-8 and `utf16`; and
// one of the first in `ascii` after spaces stretched by a space extra.  Bounded from
// the characters alone, each row's last choices just left of the screen
// show that ink as a full pass shows it: every row throws ink onto the
// screen from choices wholly off it.
TEST_F(SelectWalk, CharactersPastAsciiBoundedFromTheirClassesInkAsAFullPassWould) {
  using walkfonts::Box;
  using walkfonts::Glyph;
  std::vector<Glyph> glyphs = {{' ', {}, 0, 250, {}},
                               {'a', Box(50, 0, 450, 700), 50, 500, {}},
                               {0xE0, Box(50, 0, 450, 700), 50, 500, {}},
                               {0xE9, Box(5000, 0, 5400, 700), 5000, 500, {}},
                               {0x100, Box(50, 0, 450, 700), 50, 500, {}},
                               {0x141, Box(5000, 0, 5400, 700), 5000, 500, {}}};
  // narrow near glyphs besides, 0x4E00 to 0x4E10 and one code of each
  // run of 256 from 0x200 to 0x1400 (enough for a set's first tables to
  // grow), and 0x4E11 and 0x1500 inking 20 em right of their pens: past
  // what the widest step over a choice of them all reaches
  std::vector<uint16_t> ideographs, runs;
  for (uint16_t code = 0x200; code <= 0x1400; code += 0x100) runs.push_back(code);
  for (uint16_t code = 0x4E00; code <= 0x4E10; code++) ideographs.push_back(code);
  for (uint16_t code : runs) glyphs.push_back({code, Box(0, 0, 40, 700), 0, 50, {}});
  for (uint16_t code : ideographs) glyphs.push_back({code, Box(0, 0, 40, 700), 0, 50, {}});
  for (uint16_t code : {0x1500, 0x4E11}) glyphs.push_back({code, Box(20000, 0, 20400, 700), 20000, 50, {}});
  glyphs.push_back({0x4E2D, Box(5000, 0, 5400, 700), 5000, 500, {}});
  std::sort(glyphs.begin(), glyphs.end(), [](const Glyph &x, const Glyph &y) { return x.code < y.code; });
  const std::string font = Write("past.ttf", walkfonts::WalkFont(glyphs));
  auto utf16 = [](std::vector<uint16_t> codes) {
    std::string out;
    for (uint16_t c : codes) out += (char)(c & 0xFF), out += (char)(c >> 8);
    return out;
  };
  auto utf8 = [](std::vector<uint16_t> codes) {
    std::string out;
    for (uint16_t c : codes) {
      char bytes[3];
      out.append(bytes, (size_t)vnUTF16_ToUTF8Char(c, bytes));
    }
    return out;
  };
  // 'a' and eighteen codes past the first 256, the far one classed tenth,
  // among those a set holds before its table of codes grows; a code of
  // each of twenty runs of 256, the far one's run the tenth classed
  std::vector<uint16_t> many = {'a'}, manyRuns = {'a'};
  many.insert(many.end(), ideographs.begin(), ideographs.begin() + 9);
  many.push_back(0x4E11);
  many.insert(many.end(), ideographs.begin() + 9, ideographs.end());
  manyRuns.insert(manyRuns.end(), runs.begin(), runs.begin() + 9);
  manyRuns.push_back(0x1500);
  manyRuns.insert(manyRuns.end(), runs.begin() + 9, runs.end());
  struct Case {
    const char *what, *encoding;
    std::string text;
    int32_t spaceExtra;
  } cases[] = {
      {"a Latin-1 letter in UTF-8", "utf8", "a\xC3\xA9", 0},
      {"a letter of the next page in UTF-8", "utf8", "a\xC5\x81", 0},
      {"an ideograph in UTF-8", "utf8", "a\xE4\xB8\xAD", 0},
      {"a Latin-1 letter in utf16", "utf16", utf16({'a', 0xE9}), 0},
      {"a letter of the next page in utf16", "utf16", utf16({'a', 0x141}), 0},
      {"an ideograph in utf16", "utf16", utf16({'a', 0x4E2D}), 0},
      {"the tenth of eighteen ideographs in UTF-8", "utf8", utf8(many), 0},
      {"the tenth of eighteen ideographs in utf16", "utf16", utf16(many), 0},
      {"a letter of the tenth of twenty runs in UTF-8", "utf8", utf8(manyRuns), 0},
      {"a letter of the tenth of twenty runs in utf16", "utf16", utf16(manyRuns), 0},
      {"a letter after stretched spaces", "ascii", "a  \xE9", 0x300000},
  };
  SelectSetKeepNoInk(true);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PageBuilder b;
    std::vector<Value> kids;
    PutPair(b, kids, 0, "|a", false, "plain", "plain", "plain");
    StyleSpec plain{"plain", font, 12, 0x10000, 0, c.spaceExtra, false, false, false};
    plain.encoding = c.encoding;
    ASSERT_TRUE(Load(Write("past.tvk", BuildPage(b, {plain}, kids, ""))));
    const std::vector<Pair> pairs = Pairs();
    ASSERT_EQ(pairs.size(), 1u);
    SelectWidget *s = pairs[0].select;
    for (int i = 0; i < 40; i++) ASSERT_TRUE(SelectAddChoice(s, c.text.data(), (int32_t)c.text.size()));
    s->widget.x = 0, s->widget.y = 150;
    Draw(pairs, {Style("plain")}, true);
    // where the last choice starts, from the row's start: the separator is
    // the three bytes " / " in every encoding, as the row draws it
    int32_t separator = 0;
    GfxMeasureText(&s->style, " / ", 3, &separator, nullptr, nullptr);
    const int32_t count = SelectChoiceCount(s);
    int32_t before = (count - 1) * separator;
    for (int32_t i = 0; i + 1 < count; i++) before += SelectChoice(s, i, nullptr)->width;
    const int32_t last = SelectChoice(s, count - 1, nullptr)->width;
    // the screen's rows above the text after the select: the row's alone
    const size_t band = (size_t)300 * GfxScreen()->fWidth * (GfxScreen()->GetDepth() / 8);
    const std::vector<uint8_t> blank = Draw({}, {}, true).screen;
    int far = 0;
    for (int32_t at = 1; at < 200; at += 5) {
      s->widget.x = -before - at;
      const Shot walk = Draw(pairs, {Style("plain")}, false), whole = Draw(pairs, {Style("plain")}, true);
      EXPECT_EQ(walk.screen, whole.screen) << "at " << s->widget.x;
      // every choice and separator ends left of the screen, yet ink shows
      if (at >= last && !std::equal(walk.screen.begin(), walk.screen.begin() + band, blank.begin())) far++;
    }
    EXPECT_GT(far, 3);
  }
  SelectSetKeepNoInk(false);
}

// Two columns sharing a list, one filling a background box over each
// choice's line, the other drawing only the glyphs: each finds the ink of
// its own style, so the boxes of choices just above the screen show as a
// full pass shows them.
TEST_F(SelectWalk, SelectsSharingAListWithAndWithoutBoxesDrawAsAFullPassWould) {
  const std::string font = FontsOfFarSeparators(*this)[0];
  std::string list;
  for (int i = 0; i < 200; i++) list += "|i";
  PageBuilder b;
  const uint32_t choices = b.String(list), type = b.String("select");
  std::vector<Value> kids;
  for (int k = 0; k < 2; k++) {
    const ListRows rows{type, choices, k ? "boxed" : "plain", "plain", true, "after"};
    PutListRow(b, kids, rows, k, PageBuilder::Object(10, 10, 300, 20),
               PageBuilder::Object(20, (uint16_t)(300 + 40 * k), 600, 40), "plain");
  }
  const std::vector<StyleSpec> styles = {{"plain", font, 20, 0x10000, 0, 0, false, false, false},
                                         {"boxed", font, 20, 0x10000, 0, 0, false, false, true}};
  ASSERT_TRUE(Load(Write("boxes.tvk", BuildPage(b, styles, kids, "widgets.s0.y = -2000; widgets.s1.y = -2000; "
                                                                  "widgets.s1.x = 150;"))));
  const std::vector<Pair> pairs = Pairs();
  ASSERT_EQ(pairs.size(), 2u);
  ASSERT_EQ(pairs[0].select->choices, pairs[1].select->choices);
  for (int32_t step = 0; step < 48; step++) {
    pairs[1].select->widget.y = -2000 - step;
    const Shot walk = Draw(pairs, {Style("plain")}, false), whole = Draw(pairs, {Style("plain")}, true);
    ASSERT_EQ(walk.screen, whole.screen) << "at " << pairs[1].select->widget.y;
    EXPECT_LE(walk.drawn, whole.drawn / 2);
  }
}

// One "choices" string named by six selects in one pair of styles of the
// plain scale, each drawn after text of another scale (which those styles
// keep): the list is drawn at more scales than it keeps the ink of, so
// each drawing finds its scale's ink again, and every drawing, round
// after round, leaves what a full pass leaves and passes choices.
TEST_F(SelectWalk, AListDrawnAtMoreScalesThanItKeepsDrawsAsAFullPassWould) {
  std::string list;
  for (int i = 0; i < 300; i++) list += "|choicechoice" + std::to_string(i);
  const int32_t scales[] = {0x8000, 0x30000, 0x10000, 0x50000, 0x18000, 0x28000};
  ASSERT_TRUE(Load(Write("scales.tvk", SixScalesPage(list, scales, nullptr, -3000, -700))));
  const std::vector<Pair> pairs = Pairs();
  ASSERT_EQ(pairs.size(), 6u);
  for (const Pair &p : pairs) ASSERT_EQ(p.select->choices, pairs[0].select->choices);
  for (int round = 0; round < 3; round++) {
    SCOPED_TRACE(round);
    const Shot walk = Draw(pairs, {Style("tail0")}, false), whole = Draw(pairs, {Style("tail0")}, true);
    EXPECT_EQ(walk.screen, whole.screen);
    EXPECT_EQ(walk.states, whole.states);
    EXPECT_LE(walk.drawn, whole.drawn / 2);
    // the current choices step, so that rounds differ
    for (const Pair &p : pairs) p.select->current = (p.select->current + 37) % 300;
  }
}

// Choices holding bytes that are not UTF-8 (a stray continuation byte, a
// byte no sequence starts with, sequences cut short), in UTF-8 styles,
// drawn after texts of six scales: the rows past the first four states
// are bounded from the list's characters, decoded as the library decodes
// them, and neither they nor a pass over every choice print any of the
// library's report lines.
TEST_F(SelectWalk, ChoicesThatAreNotUtf8DrawnInManyStatesPrintNoReportLines) {
  static const char *const bad[] = {"a\x80", "\xFF", "c\xE4\xB8", "\xC3("};
  std::string list;
  for (int i = 0; i < 200; i++) list += "|" + std::to_string(i) + bad[i % 4];
  const int32_t scales[] = {0x8000, 0x30000, 0x10000, 0x50000, 0x18000, 0x28000};
  // counted from the load on, which draws the page a first time
  static int lines = 0;
  lines = 0;
  const vnDebugSink old = vnSetDebugSink([](const char *) { lines++; });
  const uint64_t bounds = SelectBoundsFound();
  ASSERT_TRUE(Load(Write("notutf8.tvk", SixScalesPage(list, scales, "utf8", -2000, -500))));
  const std::vector<Pair> pairs = Pairs();
  ASSERT_EQ(pairs.size(), 6u);
  for (const Pair &p : pairs) ASSERT_EQ(p.select->choices, pairs[0].select->choices);
  for (int round = 0; round < 2; round++) {
    const Shot walk = Draw(pairs, {Style("tail0")}, false), whole = Draw(pairs, {Style("tail0")}, true);
    EXPECT_EQ(walk.screen, whole.screen);
    EXPECT_LT(walk.drawn, whole.drawn);
  }
  vnSetDebugSink(old);
  EXPECT_GT(SelectBoundsFound(), bounds);
  EXPECT_EQ(lines, 0);
}

// A screen drawing through a matrix that moves what is drawn: the walk
// cannot place runs against the screen's edges, so it draws every choice,
// and a row moved left of the screen by onLoad and back onto it by the
// matrix shows as a full pass shows it.
TEST_F(SelectWalk, AScreenMovedByAMatrixDrawsAsAFullPassWould) {
  std::string list;
  for (int i = 0; i < 200; i++) list += "|choice" + std::to_string(i);
  PageBuilder b;
  std::vector<Value> kids;
  PutPair(b, kids, 0, list, false, "plain", "plain", "plain");
  ASSERT_TRUE(Load(Write("moved.tvk", BuildPage(b, {{"plain", kFont, 12, 0x10000, 0, 0, false, false, false}}, kids,
                                                "widgets.s0.x = -1500;"))));
  const std::vector<Pair> pairs = Pairs();
  ASSERT_EQ(pairs.size(), 1u);
  TavoRaster *screen = GfxScreen();
  screen->Save();
  screen->Translate(1700 << 16, 0);
  const Shot walk = Draw(pairs, {Style("plain")}, false), whole = Draw(pairs, {Style("plain")}, true);
  screen->Restore();
  EXPECT_EQ(walk.screen, whole.screen);
  EXPECT_GT(std::count_if(whole.screen.begin(), whole.screen.begin() + 290 * 720, [](uint8_t p) { return p != 3; }), 0);
}

// Random pages of one "choices" string named by selects selects, each
// drawn after text of a random scale and size that the selects' styles
// keep (the plain scale, a refused size, or their own): the list is drawn
// in up to selects states a round, in fonts drawn elsewhere than their
// tables say and far-ink fonts, with random extras, boxes and encodings,
// near the screen's edges, and rounds drawn in shuffled orders (past
// eight selects, the texts' scales are drawn from 48).  Answers the
// drawings that differed from a full pass, those that passed choices, and
// the most entries of ink and bounds a page's list kept.
void ManyStatesPages(SelectWalk &t, uint32_t seed, int pages, int selects, int *differed, int *skipped,
                     uint32_t *mostKept) {
  const std::vector<std::string> elsewhere = FontsDrawnElsewhere(t);
  const std::vector<std::string> fonts = {kFont, t.Write("far.ttf", FarInkFont()), t.Write("aslant.ttf", AslantInkFont()),
                                          elsewhere[0], elsewhere[1], elsewhere[2], elsewhere[5]};
  std::mt19937 rng(seed);
  auto below = [&](uint32_t n) { return (int32_t)(rng() % n); };
  auto pick = [&](std::initializer_list<int32_t> v) { return *(v.begin() + rng() % v.size()); };
  *differed = *skipped = 0;
  *mostKept = 0;
  for (int page = 0; page < pages; page++) {
    SCOPED_TRACE("page " + std::to_string(page));
    const std::string font = fonts[rng() % fonts.size()];
    const bool vertical = rng() % 2, box = rng() % 4 == 0;
    const std::string alphabet = pick({0, 1, 2}) == 0 ? "RLaMNW !/" : rng() % 2 ? "Ag!ab " : "aVgWWWWa!  ";
    const int n = pick({5, 70, 300, 1000});
    // half the lists of choices alike, one letter repeated: the bound from
    // their characters is then the ink of each, to the pixel
    std::string list = Choices(rng, n, alphabet, pick({1, 3, 12, 60}));
    if (rng() % 2) {
      const std::string one = "|" + std::string((size_t)pick({1, 2, 5}), "AgRLMNWVa/ "[rng() % 11]);
      list.clear();
      for (int i = 0; i < n; i++) list += one;
    }
    auto extra = [&]() { return rng() % 3 ? 0 : pick({-0x10000, -0x80000, 0xC000, 0x20000, -0x1000}); };
    // (in `ascii` most often: each byte its own class, so the bound from
    // the characters is tight; else UTF-8 or `utf16`, whose classes are
    // pages of 256 codes)
    const std::string encoding = pick({0, 0, 1, 2}) ? "ascii" : rng() % 2 ? "" : "utf16";
    std::vector<StyleSpec> styles;
    for (const char *name : {"plain", "lit"}) {
      StyleSpec st{name, font, pick({0, 0, 12, 24, 40}), pick({0x10000, 0x10000, 0x10000, 0x30000, 0}), extra(),
                   extra(), (bool)(rng() % 2), (bool)(rng() % 2), box};
      st.encoding = encoding;
      styles.push_back(st);
    }
    PageBuilder b;
    const uint32_t choices = b.String(list), type = b.String("select");
    std::vector<Value> kids;
    const ListRows rows{type, choices, "plain", "lit", vertical, "after"};
    std::string onLoad;
    for (int k = 0; k < selects; k++) {
      const std::string name = std::to_string(k);
      // the select's size drawn before the tail's, as ever
      const PageBuilder::Object sel(10, 10, (uint16_t)(1 + below(1500)), (uint16_t)(1 + below(1500)));
      const int32_t size = pick({6, 12, 17, 24, 40});
      const int32_t scale =
          selects > 8 ? 0x8000 + 0x2000 * below(48) : pick({0x8000, 0x10000, 0x18000, 0x28000, 0x30000, 0x50000, 0x80000});
      PutListRow(b, kids, rows, k, sel, PageBuilder::Object(20, (uint16_t)(300 + 20 * k), 600, 20), "tail" + name);
      styles.push_back(TailStyle(k, kFont, size, scale));
      const int32_t at = vertical ? pick({-300, -700, -1500, 100, 300, 500}) : pick({-300, -900, -2000, 300, 600, 900});
      onLoad += "widgets.s" + name + (vertical ? ".y = " : ".x = ") + std::to_string(at) + "; ";
      if (rng() % 3 == 0) onLoad += "widgets.s" + name + ".value = " + std::to_string(below((uint32_t)n)) + "; ";
    }
    ASSERT_TRUE(t.Load(t.Write("states.tvk", BuildPage(b, styles, kids, onLoad))));
    const std::vector<Pair> pairs = t.Pairs();
    ASSERT_EQ(pairs.size(), (size_t)selects);
    for (int round = 0; round < 6; round++) {
      const std::vector<const TextStyle *> prior = {t.Style("tail" + std::to_string(below((uint32_t)selects)))};
      const Shot walk = t.Draw(pairs, prior, false), whole = t.Draw(pairs, prior, true);
      const bool same = walk.screen == whole.screen && walk.states == whole.states;
      *differed += !same;
      *skipped += walk.drawn < whole.drawn;
      EXPECT_TRUE(same) << "round " << round;
      // the selects' order shuffled, so that states meet the list in
      // other orders
      std::vector<Pair> order = pairs;
      std::shuffle(order.begin(), order.end(), rng);
      const Shot again = t.Draw(order, prior, false), againWhole = t.Draw(order, prior, true);
      EXPECT_TRUE(again.screen == againWhole.screen && again.states == againWhole.states) << "round " << round;
      for (const Pair &p : pairs) {
        if (rng() % 2) p.select->current = below((uint32_t)SelectChoiceCount(p.select));
        // moved a few pixels along its walk, so that ink meets the edges
        // at other places
        (vertical ? p.select->widget.y : p.select->widget.x) += below(9) - 4;
      }
    }
    const ChoiceList *l = pairs[0].select->choices;
    EXPECT_LE(ChoiceListBoundsKept(l), ChoiceListBoundsRoom(l));
    *mostKept = std::max(*mostKept, l->inkCount + ChoiceListBoundsKept(l));
  }
}

// Eight selects of one list, each drawn after text of its own state: the
// list is drawn in up to eight states a round, more than it keeps the ink
// of.  The states it keeps nothing for are bounded from its characters
// alone: every drawing leaves what a full pass leaves, and still passes
// choices.
TEST_F(SelectWalk, RandomPagesOfAListDrawnInManyStatesDrawAsAFullPassWould) {
  const int pages = 40;
  int differed = 0, skipped = 0;
  uint32_t kept = 0;
  ManyStatesPages(*this, 0x5ca1e5, pages, 8, &differed, &skipped, &kept);
  std::printf("many states: %d random pages, %d drawings, %d differed from a full pass, %d passed choices\n", pages,
              6 * pages, differed, skipped);
  EXPECT_EQ(differed, 0);
  EXPECT_GT(skipped, pages);
}

// Twenty selects of one list, each after text of its own state: the list
// is drawn in more states a round than it keeps the ink and the bounds
// of, so bounds give way to others and are found again round after
// round; every drawing still leaves what a full pass leaves, and the list
// keeps no more entries than its few.
TEST_F(SelectWalk, RandomPagesOfAListDrawnInMoreStatesThanItKeepsBoundsDrawAsAFullPassWould) {
  const int pages = 4;
  int differed = 0, skipped = 0;
  uint32_t kept = 0;
  ManyStatesPages(*this, 0xb0a7d5, pages, 20, &differed, &skipped, &kept);
  std::printf("more states: %d random pages, %d drawings, %d differed from a full pass, %d passed choices, "
              "at most %u kept\n", pages, 6 * pages, differed, skipped, kept);
  EXPECT_EQ(differed, 0);
  EXPECT_GT(skipped, pages);
  // four exact and the eight bounds a list of few characters has room
  // for, full on some page and never more
  EXPECT_EQ(kept, 12u);
}

// Twenty rows of one list of letters inking 5 em right of their pens,
// each drawn after text of its own scale (which the rows' styles keep), so
// that the ink of each row's last choices, all left of the screen, reaches
// onto it farther the greater the scale: the list keeps the bounds of
// fewer states than that, so each drawing's bound gives way to another
// state's, round after round, and every row still shows the ink of its
// own state as a full pass shows it.
TEST_F(SelectWalk, BoundsGivingWayToOtherStatesInkAsAFullPassWould) {
  using walkfonts::Box;
  const std::string font = Write("far.ttf", walkfonts::WalkFont({{' ', {}, 0, 250, {}},
                                                                  {'a', Box(50, 0, 450, 700), 50, 500, {}},
                                                                  {'A', Box(5000, 0, 5400, 700), 5000, 500, {}}}));
  std::string list;
  for (int i = 0; i < 200; i++) list += "|aA";
  PageBuilder b;
  const uint32_t choices = b.String(list), type = b.String("select");
  std::vector<Value> kids;
  std::vector<StyleSpec> styles = {{"plain", font, 12, 0x10000, 0, 0, false, false, false}};
  const ListRows rows{type, choices, "plain", "plain", std::nullopt, "a"};
  enum { kRows = 20 };
  for (int k = 0; k < kRows; k++) {
    PutListRow(b, kids, rows, k, PageBuilder::Object(0, (uint16_t)(20 * k), 720, 20),
               PageBuilder::Object(0, 460, 10, 10), "tail" + std::to_string(k));
    styles.push_back(TailStyle(k, font, 12, 0x18000 + 0x8000 * k));
  }
  ASSERT_TRUE(Load(Write("giving.tvk", BuildPage(b, styles, kids, ""))));
  const std::vector<Pair> pairs = Pairs();
  ASSERT_EQ(pairs.size(), (size_t)kRows);
  // each row's first choice is its current one, always drawn: the rows
  // end 40 pixels left of the screen, their last choices' ink showing
  int32_t separator = 0;
  GfxMeasureText(&pairs[0].select->style, " / ", 3, &separator, nullptr, nullptr);
  int64_t total = 199 * (int64_t)separator;
  for (int32_t i = 0; i < 200; i++) total += SelectChoice(pairs[0].select, i, nullptr)->width;
  for (const Pair &p : pairs) p.select->widget.x = (int32_t)(-total - 40);
  const size_t band = (size_t)20 * kRows * GfxScreen()->fWidth * (GfxScreen()->GetDepth() / 8);
  const std::vector<uint8_t> blank = Draw({}, {}, true).screen;
  for (int round = 0; round < 3; round++) {
    SCOPED_TRACE(round);
    const Shot walk = Draw(pairs, {Style("tail" + std::to_string(kRows - 1))}, false);
    const Shot whole = Draw(pairs, {Style("tail" + std::to_string(kRows - 1))}, true);
    EXPECT_TRUE(walk.screen == whole.screen);
    EXPECT_EQ(walk.states, whole.states);
    EXPECT_FALSE(std::equal(walk.screen.begin(), walk.screen.begin() + band, blank.begin()));
    EXPECT_LE(walk.drawn, whole.drawn / 2);
  }
  // four exact, and bounds no more than a list of three characters has
  // room for: the others gave way
  const ChoiceList *l = pairs[0].select->choices;
  EXPECT_EQ(l->inkCount, 4u);
  EXPECT_EQ(ChoiceListBoundsRoom(l), 8u);
  EXPECT_EQ(ChoiceListBoundsKept(l), 8u);
}

// Rows of one list, each drawn after text of its own scale, the first
// after the last text's (four states exact, the rest bounds; room for one
// bound for every 128 characters the list holds, at least eight): a list
// of 2048 ideographs keeps a bound for each of its 16 states past the
// exact ones and finds none again in later drawings, and one of 3
// letters keeps 8 of its 20 bounded states, the others giving way round
// after round.  Every drawing leaves
// what a full pass leaves.
TEST_F(SelectWalk, AListKeepsOneBoundForEachStateUpToItsRoom) {
  struct Case {
    int distinct, rows;
    uint32_t room;
    bool refound;
  } cases[] = {{2048, 20, 16, false}, {3, 24, 8, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.distinct);
    std::string list;
    if (c.distinct == 3) {
      for (int i = 0; i < 200; i++) list += "|aA";
    } else {
      for (int i = 0; i < c.distinct; i++) {
        const uint32_t code = 0x4E00 + (uint32_t)i;
        if (i % 16 == 0) list += '|';
        list += (char)(0xE0 | (code >> 12)), list += (char)(0x80 | ((code >> 6) & 0x3F)), list += (char)(0x80 | (code & 0x3F));
      }
    }
    PageBuilder b;
    const uint32_t choices = b.String(list), type = b.String("select");
    std::vector<Value> kids;
    std::vector<StyleSpec> styles = {{"plain", kFont, 12, 0x10000, 0, 0, false, false, false}};
    const ListRows rows{type, choices, "plain", "plain", std::nullopt, "a"};
    for (int k = 0; k < c.rows; k++) {
      PutListRow(b, kids, rows, k, PageBuilder::Object(0, (uint16_t)(15 * k), 720, 15),
                 PageBuilder::Object(0, 460, 10, 10), "tail" + std::to_string(k));
      styles.push_back(TailStyle(k, kFont, 12, 0x8000 + 0x2000 * k));
    }
    uint64_t found = SelectBoundsFound();
    ASSERT_TRUE(Load(Write("room.tvk", BuildPage(b, styles, kids, ""))));
    const std::vector<Pair> pairs = Pairs();
    ASSERT_EQ(pairs.size(), (size_t)c.rows);
    for (const Pair &p : pairs) p.select->widget.x = -300;
    const ChoiceList *l = pairs[0].select->choices;
    for (int round = 0; round < 3; round++) {
      SCOPED_TRACE(round);
      const std::string last = "tail" + std::to_string(c.rows - 1);
      const Shot walk = Draw(pairs, {Style(last)}, false), whole = Draw(pairs, {Style(last)}, true);
      EXPECT_TRUE(walk.screen == whole.screen && walk.states == whole.states);
      EXPECT_EQ(ChoiceListBoundsRoom(l), c.room);
      EXPECT_EQ(ChoiceListBoundsKept(l), c.room);
      // the first drawing finds each state's bound, the later ones find
      // them again only when they gave way
      const uint64_t again = SelectBoundsFound() - found, bounds = (uint64_t)c.rows - 4;
      found = SelectBoundsFound();
      if (round == 0) EXPECT_GE(again, bounds);
      else if (c.refound) EXPECT_GE(again, bounds - c.room);
      else EXPECT_EQ(again, 0u);
    }
  }
}

// A list of three letters (room for eight bounds) drawn in random runs of
// rows out of forty, each row in the state the text before it leaves:
// states come and go, each newcomer evicting one kept and moving back the
// entries after it.  After every drawing each bound the list keeps is
// found from its own state; some drawings leave what a full pass leaves.
TEST_F(SelectWalk, BoundsKeptThroughManyEvictionsAreEachFoundAgain) {
  const int rows = 40;
  std::string list;
  for (int i = 0; i < 200; i++) list += "|aA";
  PageBuilder b;
  const uint32_t choices = b.String(list), type = b.String("select");
  std::vector<Value> kids;
  std::vector<StyleSpec> styles = {{"plain", kFont, 12, 0x10000, 0, 0, false, false, false}};
  const ListRows laid{type, choices, "plain", "plain", std::nullopt, "a"};
  for (int k = 0; k < rows; k++) {
    PutListRow(b, kids, laid, k, PageBuilder::Object(0, 0, 720, 15), PageBuilder::Object(0, 460, 10, 10),
               "tail" + std::to_string(k));
    styles.push_back(TailStyle(k, kFont, 12, 0x8000 + 0x1000 * k));
  }
  const std::string page = Write("evict.tvk", BuildPage(b, styles, kids, ""));
  std::mt19937 random(7);
  for (int trial = 0; trial < 6; trial++) {
    SCOPED_TRACE(trial);
    ASSERT_TRUE(Load(page));  // a new list, its table under a new seed
    const std::vector<Pair> pairs = Pairs();
    ASSERT_EQ(pairs.size(), (size_t)rows);
    for (const Pair &p : pairs) p.select->widget.x = -300;
    const ChoiceList *l = pairs[0].select->choices;
    std::vector<int> order(rows);
    std::iota(order.begin(), order.end(), 0);
    for (int drawing = 0; drawing < 30; drawing++) {
      SCOPED_TRACE(drawing);
      std::shuffle(order.begin(), order.end(), random);
      std::vector<Pair> run;
      for (int i = 0; i < 24; i++) run.push_back(pairs[order[i]]);
      const TextStyle *before = Style("tail" + std::to_string(random() % rows));
      const Shot walk = Draw(run, {before}, false);
      if (drawing % 10 == 9) {
        const Shot whole = Draw(run, {before}, true);
        EXPECT_TRUE(walk.screen == whole.screen && walk.states == whole.states);
      }
      ASSERT_LE(ChoiceListBoundsKept(l), ChoiceListBoundsRoom(l));
      ASSERT_EQ(ChoiceListBoundsFindable(l), ChoiceListBoundsKept(l));
    }
    EXPECT_EQ(ChoiceListBoundsKept(l), 8u);
  }
}

// Lists of three letters (room for eight bounds), each drawn alone in
// forty states one after another, a new state at each drawing: the first
// bounds fill the table probing past taken places, then each new state
// evicts one, and the hand reaches the entries moved on from their own
// places while they are still kept.  After every drawing each bound kept
// is found from its own state, and the state drawn again is found.
TEST_F(SelectWalk, EachNewStateEvictsABoundAndTheRestAreFoundAgain) {
  const int lists = 32, states = 40;
  PageBuilder b;
  const uint32_t type = b.String("select");
  std::vector<Value> kids;
  std::vector<StyleSpec> styles = {{"plain", kFont, 12, 0x10000, 0, 0, false, false, false}};
  const ListRows rows{type, 0, "plain", "plain", std::nullopt, "a"};
  for (int k = 0; k < lists; k++) {
    std::string list;
    for (int i = 0; i < 200; i++) list += "|aA";
    list += "|" + std::to_string(k);  // a list of its own, its table under a seed of its own
    PutListRow(b, kids, rows, k, PageBuilder::Object(0, 0, 720, 15), PageBuilder::Object(0, 460, 10, 10), "plain",
               list);
  }
  for (int k = 0; k < states; k++) styles.push_back(TailStyle(k, kFont, 12, 0x8000 + 0x1000 * k));
  ASSERT_TRUE(Load(Write("churn.tvk", BuildPage(b, styles, kids, ""))));
  const std::vector<Pair> pairs = Pairs();
  ASSERT_EQ(pairs.size(), (size_t)lists);
  for (int k = 0; k < lists; k++) {
    SCOPED_TRACE(k);
    const Pair &p = pairs[k];
    p.select->widget.x = -300;
    const ChoiceList *l = p.select->choices;
    for (int state = 0; state < states; state++) {
      SCOPED_TRACE(state);
      const TextStyle *before = Style("tail" + std::to_string(state));
      Draw({p}, {before}, false);
      ASSERT_LE(ChoiceListBoundsKept(l), ChoiceListBoundsRoom(l));
      ASSERT_EQ(ChoiceListBoundsFindable(l), ChoiceListBoundsKept(l));
      const uint64_t found = SelectBoundsFound();
      Draw({p}, {before}, false);
      ASSERT_EQ(SelectBoundsFound(), found);
    }
    EXPECT_EQ(ChoiceListBoundsKept(l), 8u);
  }
}

// A page of a list drawn in one, four, five and eight states in turn: the
// states past those the list keeps the ink of are bounded from its
// characters, so each drawing draws about the choices that show, however
// many states the list is drawn in.
TEST_F(SelectWalk, AListDrawnInMoreStatesThanItKeepsDrawsWhatShows) {
  std::string list;
  for (int i = 0; i < 3000; i++) list += "|choice" + std::to_string(i % 97);
  for (int states : {1, 4, 5, 8}) {
    SCOPED_TRACE(states);
    PageBuilder b;
    const uint32_t choices = b.String(list), type = b.String("select");
    std::vector<Value> kids;
    std::vector<StyleSpec> styles = {{"plain", kFont, 12, 0x10000, 0, 0, false, false, false},
                                     {"lit", kFont, 12, 0x10000, 0, 0, false, false, false}};
    const ListRows rows{type, choices, "plain", "lit", std::nullopt, "a"};
    for (int k = 0; k < 16; k++)
      PutListRow(b, kids, rows, k, PageBuilder::Object(0, (uint16_t)(20 * k), 720, 20),
                 PageBuilder::Object(0, 460, 10, 10), "tail" + std::to_string(k % states));
    for (int k = 0; k < states; k++) styles.push_back(TailStyle(k, kFont, 12, 0x12000 + 0x2000 * k));
    const uint64_t gauged = SelectChoicesGauged();
    ASSERT_TRUE(Load(Write("drawn.tvk", BuildPage(b, styles, kids, ""))));
    const std::vector<Pair> pairs = Pairs();
    ASSERT_EQ(pairs.size(), 16u);
    for (int round = 0; round < 3; round++) {
      const Shot walk = Draw(pairs, {Style("tail" + std::to_string(states - 1))}, false);
      // the list is gauged choice by choice in the first states it is
      // drawn in (by the page's first drawing, its first row after no
      // text at all), once, and never again
      EXPECT_EQ(SelectChoicesGauged() - gauged, 3000u * (uint64_t)std::min(states + 1, 4)) << "round " << round;
      const Shot whole = Draw(pairs, {Style("tail" + std::to_string(states - 1))}, true);
      EXPECT_EQ(walk.screen, whole.screen);
      EXPECT_EQ(walk.states, whole.states);
      // some 15 choices show in each row of 720 pixels
      EXPECT_LE(walk.drawn, 16u * 40u) << "round " << round;
    }
  }
}

}  // namespace
}  // namespace selectwalk_test

