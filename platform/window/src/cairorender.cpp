/*
** Display lists through cairo and Pango, on screen, on paper and in PDF.
*/
#include "window/cairorender.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "textasks.h"

namespace wnd {

namespace cairorender {
namespace {

/* The size of f's em in pixels (points on paper), as the font is asked for. */
int FontPixels(const FontSpec &f) {
  const int px = f.height == 0 ? 16 : f.height == INT32_MIN ? INT32_MAX : std::abs(f.height);
  return std::min(px, 1000);
}

}  // namespace
}  // namespace cairorender

PangoFontDescription *DescribeFont(const FontSpec &f) {
  PangoFontDescription *d = pango_font_description_new();
  pango_font_description_set_family(d, f.face.empty() ? "Sans" : f.face.c_str());
  pango_font_description_set_absolute_size(d, (double)cairorender::FontPixels(f) * PANGO_SCALE);
  pango_font_description_set_weight(d, (PangoWeight)std::clamp(f.weight > 0 ? f.weight : 400, 100, 1000));
  if (f.italic) pango_font_description_set_style(d, PANGO_STYLE_ITALIC);
  return d;
}

void SetTextLayoutOptions(PangoContext *ctx) {
  cairo_font_options_t *o = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(ctx, o);
  cairo_font_options_destroy(o);
}

namespace cairorender {
namespace {

void SetSource(cairo_t *cr, uint32_t rgb) {
  cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                       (rgb & 0xFF) / 255.0);
}

/* Clips to the box from (x0, y0) to (x1, y1) widened to whole device
** pixels, as a device's own clip is: every pixel the clip keeps, it keeps
** whole; and spare device pixels more on each side. */
void ClipToPixels(cairo_t *cr, double x0, double y0, double x1, double y1, int spare = 0) {
  cairo_user_to_device(cr, &x0, &y0);
  cairo_user_to_device(cr, &x1, &y1);
  double l = std::floor(std::min(x0, x1)) - spare, t = std::floor(std::min(y0, y1)) - spare;
  double rt = std::ceil(std::max(x0, x1)) + spare, b = std::ceil(std::max(y0, y1)) + spare;
  cairo_device_to_user(cr, &l, &t);
  cairo_device_to_user(cr, &rt, &b);
  cairo_rectangle(cr, l, t, rt - l, b - t);
  cairo_clip(cr);
}

/* The memory twins are drawn on (see TextGroup), kept from list to list
** on each thread: a page of it is faulted in once, when a text first
** covers it, not again for every list; what a page fault costs differs
** from machine to machine, and mapped afresh for each list, a clipped
** text cost a quarter of a millisecond.  Between texts every byte is
** zero (each text's box is cleared after it is painted), so a twin of
** any size up to the memory's can be laid over it.
**
** At most kKeptTwinBytes stay mapped once a list is drawn: a larger
** twin's memory past the bound is given back then, so that on such a
** target only the texts lying past it fault their pages in again, each
** list; the cost grows with the part past the bound, with no step. */
constexpr size_t kKeptTwinBytes = (size_t)64 << 20;

class TwinMemory {
 public:
  TwinMemory() = default;
  TwinMemory(const TwinMemory &) = delete;
  TwinMemory &operator=(const TwinMemory &) = delete;
  ~TwinMemory() {
    if (base_) munmap(base_, mapped_);
  }
  /* At least bytes of zeroed memory, for one list; nullptr when it is
  ** lent already or cannot be mapped. */
  void *Lend(size_t bytes);
  /* Takes back what Lend gave, all zero again. */
  void Return();

 private:
  void *base_ = nullptr;
  size_t mapped_ = 0;
  bool lent_ = false;
};

void *TwinMemory::Lend(size_t bytes) {
  if (lent_ || bytes == 0) return nullptr;
  const size_t page = (size_t)sysconf(_SC_PAGESIZE);
  bytes = (bytes + page - 1) / page * page;
  if (bytes > mapped_) {
    /* Grown in place or moved with its pages, which keep what they hold
    ** (zeros); the pages added are new. */
    void *m = base_ ? mremap(base_, mapped_, bytes, MREMAP_MAYMOVE)
                    : mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (m == MAP_FAILED) return nullptr;
    base_ = m;
    mapped_ = bytes;
    /* Whole pages: a large page would be zeroed whole for a text's box. */
    madvise(base_, mapped_, MADV_NOHUGEPAGE);
  }
  lent_ = true;
  return base_;
}

void TwinMemory::Return() {
  lent_ = false;
  if (mapped_ <= kKeptTwinBytes) return;
  /* Shrinking in place always succeeds; the pages past the bound go. */
  if (mremap(base_, mapped_, kKeptTwinBytes, 0) != MAP_FAILED) mapped_ = kKeptTwinBytes;
}

thread_local TwinMemory gTwinMemory;

/* Pushes cairo's group onto cr, marked as drawn on.  cairo paints each
** colour glyph (an emoji's picture) as an image of its own, and onto a
** surface it holds clear, as a new group is, it replaces what lies under
** that image rather than drawing over it: a glyph's picture reaching
** past its advance was cut by the next glyph's, a column or two of each
** emoji but the last.  A group marked drawn on is composited over, as a
** twin is (its memory is never taken as clear). */
void PushGroup(cairo_t *cr) {
  cairo_push_group(cr);
  cairo_surface_mark_dirty(cairo_get_group_target(cr));
}

/* A clipped text on pixels is drawn unclipped into a group and painted
** through its clip c, widened to whole device pixels.  Glyphs drawn under
** a clip are drawn through masks no larger than their outline boxes, and
** hinting moves an edge up to a pixel past those: a digit lost its top
** row well inside its cell, at one zoom and not the next.  Drawn with no
** clip of their own, the glyphs are whole; only the clip's edge then
** cuts, and every pixel inside it is as the text drawn unclipped.
**
** Whole, the group is cairo's own, as large as the target (or the clip
** around the list): the plain path, which the bounded one matches pixel
** for pixel.  Bounded, a text costs the pixels of its own box wherever it
** lies.  Its box is its ink and its logical box together (a run's glyphs
** are bounded by their outline boxes and their origins), taken to device
** space by all four corners (the list may be drawn mirrored or turned),
** widened to whole device pixels with two to spare and cut to the target
** and its clip.  The group is clipped to that box, which holds the whole
** run, so cairo leaves the clip out when it draws the glyphs, as it
** leaves out a clip far from them; and it is painted through the box as
** well as c, as nothing outside the box was drawn.
**
** Where a glyph lands depends on the group's device offset, not only on
** its pixel grid: cairo adds the offset to the transformation before it
** places the glyphs, and a pen a rounding error from a pixel's edge
** rounds the other way once the sum is a few binary places finer (a
** group counted from the box's own corner, though on whole pixels, moved
** a glyph a pixel: URW Bookman bold italic at zoom 0.488, DejaVu Sans
** Mono bold at 0.262).  So on an image the bounded group is the whole
** group's twin, an image of the same size and device offset, over the
** thread's twin memory (TwinMemory), made once for the list with one
** context to draw on: drawing a text touches the pages of its box
** alone, and the box is cleared again after it is painted.  The glyphs
** are drawn under the clip around the list, as in cairo's group: its
** rectangles, copied once for the list (when it is made of whole
** pixels), and for each text those of them that meet its box, found
** among the rectangles ordered by their tops.
** Elsewhere (a window's own surface), cairo's group is pushed under the
** box, and a glyph may land a pixel from where the whole group puts it. */
class TextGroup {
 public:
  /* How cr's transformation was made: the list's base set, then scaled by
  ** scale when it is above 0.  The twin's is made the same way: cairo
  ** keeps each transformation's inverse as it was computed, and the pen
  ** a text starts from is found through it, so a transformation merely
  ** set equal put a glyph a pixel off (DejaVu Sans Mono bold at 0.262). */
  struct Made {
    cairo_matrix_t base;
    double scale;
  };

  /* For a list drawn on cr, whose clip stays as it is while the list is
  ** drawn. */
  explicit TextGroup(cairo_t *cr);
  TextGroup(const TextGroup &) = delete;
  TextGroup &operator=(const TextGroup &) = delete;
  ~TextGroup() { Release(); }

  /* Starts the group of a text: layout drawn at (x, y); returns the
  ** context to draw it on, cr or the twin's. */
  cairo_t *Begin(cairo_t *cr, const Made &at, PangoLayout *layout, double x, double y, TextGroups groups);
  /* Paints the group through the clip c (in cr's coordinates) and ends it. */
  void End(cairo_t *cr, const Rect &c);

 private:
  /* Whole device pixels, right and bottom excluded. */
  struct Box {
    double l, t, r, b;
  };
  Box DeviceBox(cairo_t *cr, PangoLayout *layout, double x, double y) const;
  bool UseTwin(cairo_t *cr);
  void TakeAround(cairo_t *cr);
  void ClipToAround(const Box &box);
  void ClearBox();
  void Release();

  TextGroups groups_ = TextGroups::Whole;
  /* What cairo's whole group covers: the target within the clip around
  ** the list, in device space, on whole pixels. */
  Box extents_{0, 0, 0, 0};
  /* Whether the twin was made for the list: tried once, at its first
  ** text drawn through a bounded group. */
  enum class Twin { Untried, Made, None } made_ = Twin::Untried;
  /* The twin: its surface over the thread's twin memory, and the context
  ** the list's texts are drawn on it with; the rectangles of the clip
  ** around the list, in device space by their tops, and the tallest's
  ** height. */
  cairo_surface_t *twin_ = nullptr;
  cairo_t *list_ = nullptr;
  unsigned char *memory_ = nullptr;
  int stride_ = 0;
  std::vector<Box> around_;
  double tallest_ = 0;
  /* Whether a text is being drawn on the twin, and its box. */
  bool drawing_ = false;
  Box box_{0, 0, 0, 0};
};

TextGroup::TextGroup(cairo_t *cr) {
  Box e;
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_clip_extents(cr, &e.l, &e.t, &e.r, &e.b);
  cairo_restore(cr);
  extents_ = {std::floor(e.l), std::floor(e.t), std::ceil(e.r), std::ceil(e.b)};
}

TextGroup::Box TextGroup::DeviceBox(cairo_t *cr, PangoLayout *layout, double x, double y) const {
  PangoRectangle ink, logical;
  pango_layout_get_extents(layout, &ink, &logical);
  const double l = x + (double)std::min(ink.x, logical.x) / PANGO_SCALE;
  const double t = y + (double)std::min(ink.y, logical.y) / PANGO_SCALE;
  const double r = x + (double)std::max(ink.x + ink.width, logical.x + logical.width) / PANGO_SCALE;
  const double b = y + (double)std::max(ink.y + ink.height, logical.y + logical.height) / PANGO_SCALE;
  double cx[4] = {l, r, l, r}, cy[4] = {t, t, b, b};
  Box box{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (int i = 0; i < 4; i++) {
    cairo_user_to_device(cr, &cx[i], &cy[i]);
    box = {std::min(box.l, cx[i]), std::min(box.t, cy[i]), std::max(box.r, cx[i]), std::max(box.b, cy[i])};
  }
  /* Within the target and its clip. */
  const Box &within = extents_;
  box = {std::max(std::floor(box.l) - 2, within.l), std::max(std::floor(box.t) - 2, within.t),
         std::min(std::ceil(box.r) + 2, within.r), std::min(std::ceil(box.b) + 2, within.b)};
  box.r = std::max(box.r, box.l);
  box.b = std::max(box.b, box.t);
  return box;
}

/* Whether the twin serves the list: made at its first text, on an image
** of one device pixel a unit under a clip of whole pixels. */
bool TextGroup::UseTwin(cairo_t *cr) {
  if (made_ != Twin::Untried) return made_ == Twin::Made;
  made_ = Twin::None;
  cairo_surface_t *target = cairo_get_group_target(cr);
  if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return false;
  double sx = 1, sy = 1;
  cairo_surface_get_device_scale(target, &sx, &sy);
  if (sx != 1 || sy != 1) return false;
  const Box &e = extents_;
  if (e.r <= e.l || e.b <= e.t || e.r - e.l > 32767 || e.b - e.t > 32767) return false;
  TakeAround(cr);
  if (around_.empty()) return false;
  const int w = (int)(e.r - e.l), h = (int)(e.b - e.t);
  stride_ = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w);
  memory_ = static_cast<unsigned char *>(gTwinMemory.Lend((size_t)stride_ * (size_t)h));
  if (!memory_) return false;
  twin_ = cairo_image_surface_create_for_data(memory_, CAIRO_FORMAT_ARGB32, w, h, stride_);
  /* As cairo sets its group's: the group's pixel (0, 0) at its corner. */
  cairo_surface_set_device_offset(twin_, -e.l, -e.t);
  list_ = cairo_create(twin_);
  /* A context that could not be made draws nothing: cairo's group then. */
  if (cairo_surface_status(twin_) != CAIRO_STATUS_SUCCESS || cairo_status(list_) != CAIRO_STATUS_SUCCESS) {
    Release();
    return false;
  }
  made_ = Twin::Made;
  return true;
}

/* The rectangles of the clip around the list, once for the list, when
** it is made of whole pixels (none else). */
void TextGroup::TakeAround(cairo_t *cr) {
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_rectangle_list_t *around = cairo_copy_clip_rectangle_list(cr);
  cairo_restore(cr);
  if (around->status == CAIRO_STATUS_SUCCESS)
    for (int i = 0; i < around->num_rectangles; i++) {
      const cairo_rectangle_t &a = around->rectangles[i];
      if (a.width <= 0 || a.height <= 0) continue;
      around_.push_back({a.x, a.y, a.x + a.width, a.y + a.height});
      tallest_ = std::max(tallest_, a.height);
    }
  cairo_rectangle_list_destroy(around);
  std::sort(around_.begin(), around_.end(), [](const Box &a, const Box &b) { return a.t < b.t; });
}

/* Clips the twin's context to box and to the rectangles of the clip
** around the list that meet it: within the box, the clip around the
** list whole. */
void TextGroup::ClipToAround(const Box &box) {
  cairo_new_path(list_);
  cairo_rectangle(list_, box.l, box.t, box.r - box.l, box.b - box.t);
  cairo_clip(list_);
  /* A rectangle that meets the box starts above its bottom, and less
  ** than the tallest's height above its top (a unit more, for the
  ** rounding of a fractional device offset). */
  auto from = std::upper_bound(around_.begin(), around_.end(), box.t - tallest_ - 1,
                               [](double t, const Box &a) { return t < a.t; });
  for (auto a = from; a != around_.end() && a->t < box.b; ++a)
    if (a->l < box.r && a->r > box.l && a->b > box.t) cairo_rectangle(list_, a->l, a->t, a->r - a->l, a->b - a->t);
  cairo_clip(list_);
}

/* Clears the text's box on the twin: nothing was drawn outside it, so
** the twin's memory is all zero again. */
void TextGroup::ClearBox() {
  cairo_surface_flush(twin_);
  /* Cut to the twin before it is made an int: a text far past the
  ** clip has a box as far, beyond what an int holds. */
  const double w = cairo_image_surface_get_width(twin_), h = cairo_image_surface_get_height(twin_);
  const int l = (int)std::clamp(box_.l - extents_.l, 0.0, w), r = (int)std::clamp(box_.r - extents_.l, (double)l, w);
  const int t = (int)std::clamp(box_.t - extents_.t, 0.0, h), b = (int)std::clamp(box_.b - extents_.t, (double)t, h);
  for (int y = t; y < b; y++) std::memset(memory_ + (size_t)y * (size_t)stride_ + (size_t)l * 4, 0, (size_t)(r - l) * 4);
  cairo_surface_mark_dirty(twin_);
}

void TextGroup::Release() {
  /* Finished first: whatever may still hold the surface, its memory is
  ** no longer read or written when it is given back. */
  if (list_) cairo_destroy(list_);
  if (twin_) {
    cairo_surface_finish(twin_);
    cairo_surface_destroy(twin_);
  }
  if (memory_) gTwinMemory.Return();
  list_ = nullptr;
  twin_ = nullptr;
  memory_ = nullptr;
  if (made_ == Twin::Made) made_ = Twin::None;
}

cairo_t *TextGroup::Begin(cairo_t *cr, const Made &at, PangoLayout *layout, double x, double y, TextGroups groups) {
  groups_ = groups;
  if (groups == TextGroups::Whole) {
    PushGroup(cr);
    return cr;
  }
  const Box box = DeviceBox(cr, layout, x, y);
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  if (UseTwin(cr)) {
    /* Each text in a state of its own, as on a context made for it. */
    cairo_save(list_);
    ClipToAround(box);
    cairo_set_matrix(list_, &at.base);
    if (at.scale > 0) cairo_scale(list_, at.scale, at.scale);
    cairo_set_source(list_, cairo_get_source(cr));
    if (cairo_status(list_) == CAIRO_STATUS_SUCCESS) {
      box_ = box;
      drawing_ = true;
      return list_;
    }
    /* Nothing was drawn: the memory is all zero as it goes back. */
    Release();
  }
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_rectangle(cr, box.l, box.t, box.r - box.l, box.b - box.t);
  cairo_clip(cr);
  cairo_set_matrix(cr, &m);
  PushGroup(cr);
  return cr;
}

void TextGroup::End(cairo_t *cr, const Rect &c) {
  if (!drawing_) {
    cairo_pattern_t *group = cairo_pop_group(cr);
    if (groups_ == TextGroups::Bounded) cairo_restore(cr);
    cairo_save(cr);
    ClipToPixels(cr, c.left, c.top, c.right, c.bottom);
    cairo_set_source(cr, group);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_pattern_destroy(group);
    return;
  }
  drawing_ = false;
  cairo_restore(list_);
  /* The pattern cairo makes of its group: the twin seen through cr's
  ** transformation, as the source is set in it; painted through the box
  ** too, in device space: outside it the twin is clear. */
  cairo_surface_flush(twin_);
  cairo_pattern_t *group = cairo_pattern_create_for_surface(twin_);
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  cairo_pattern_set_matrix(group, &m);
  cairo_save(cr);
  ClipToPixels(cr, c.left, c.top, c.right, c.bottom);
  cairo_set_source(cr, group);
  cairo_identity_matrix(cr);
  cairo_rectangle(cr, box_.l, box_.t, box_.r - box_.l, box_.b - box_.t);
  cairo_clip(cr);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_pattern_destroy(group);
  ClearBox();
}

/* Whether cr draws onto a surface of outlines (a PDF, PostScript or SVG
** file), where a clip is a path the reader applies to glyphs it draws
** itself, and not onto pixels. */
bool DrawsOutlines(cairo_t *cr) {
  switch (cairo_surface_get_type(cairo_get_target(cr))) {
    case CAIRO_SURFACE_TYPE_PDF:
    case CAIRO_SURFACE_TYPE_PS:
    case CAIRO_SURFACE_TYPE_SVG:
      return true;
    default:
      return false;
  }
}

/* Whether the clip c holds all the ink of layout drawn at (x, y), so that
** drawing it unclipped gives the same picture: on pixels with a device
** pixel to spare on each side, as hinting moves a glyph's edge up to a
** pixel; on outlines exactly.  A text drawn unclipped needs no group of
** its own; on paper its glyphs are not bounded by their outline boxes
** either, as cairo bounds a clipped text's, and a reader's hinting draws
** past those at a low resolution. */
bool ClipHoldsInk(cairo_t *cr, PangoLayout *layout, double x, double y, const Rect &c) {
  PangoRectangle ink;
  pango_layout_get_extents(layout, &ink, nullptr);
  if (ink.width <= 0 || ink.height <= 0) return true;
  double px = 1, py = 1;
  cairo_device_to_user_distance(cr, &px, &py);
  const bool exact = DrawsOutlines(cr);
  double spare_x = exact ? 0 : std::abs(px), spare_y = exact ? 0 : std::abs(py);
  double l = x + (double)ink.x / PANGO_SCALE, t = y + (double)ink.y / PANGO_SCALE;
  double r = l + (double)ink.width / PANGO_SCALE, b = t + (double)ink.height / PANGO_SCALE;
  return l - spare_x >= c.left && t - spare_y >= c.top && r + spare_x <= c.right && b + spare_y <= c.bottom;
}


/* Whether Pango lays a character out without a glyph of its font, so
** that a font lacking it asks for no box of hex digits: a tab, a break
** of lines or paragraphs (the layout takes them itself), a space (made
** from the font's space when it has none).  Any other character a font
** lacks asks for the box as it is shaped, controls and format characters
** too (a zero-width one's box is measured before it is hidden). */
bool LaidOutWithoutGlyph(gunichar c) {
  switch (c) {
    case '\t':
    case '\n':
    case '\r':
    case 0x2028:
    case 0x2029:
      return true;
    default:
      return g_unichar_type(c) == G_UNICODE_SPACE_SEPARATOR;
  }
}

/* Whether a character ends a paragraph, as Pango's layout splits a text
** into paragraphs. */
bool EndsParagraph(gunichar c) { return c == '\n' || c == '\r' || c == 0x2029; }

/* Whether a character ends a line: a break of lines or paragraphs. */
bool EndsLine(gunichar c) { return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029; }

/* Whether the layout of UTF-8 text s has a line without a character of
** its own: s empty, or starting or ending with a break, or two breaks
** together (a carriage return and a line feed are one). */
bool HasEmptyLine(const char *s) {
  gunichar last = '\n';
  for (const char *c = s; *c; c = g_utf8_next_char(c)) {
    const gunichar u = g_utf8_get_char(c);
    if (EndsLine(u) && EndsLine(last) && !(last == '\r' && u == '\n' && c != s)) return true;
    last = u;
  }
  return EndsLine(last);
}

/* Whether the fonts text is laid out in on `text` ask for an em past
** FreeType's: each font Pango gives its characters, and the font of the
** description itself where a line is empty (Pango measures an empty
** line's height with it, and a line's with its characters' fonts), at the
** sizes fontconfig gave them; the box of hex digits where a font lacks a
** character. */
bool FontsAskTooMuch(const TextAsks &asks, PangoContext *text, const FontSpec &font, const std::string &s) {
  PangoFontDescription *d = DescribeFont(font);
  /* Pango lays out bytes that are not UTF-8 as replacement characters. */
  gchar *valid = g_utf8_make_valid(s.c_str(), (gssize)s.size());
  PangoAttrList *attrs = pango_attr_list_new();
  pango_attr_list_insert(attrs, pango_attr_font_desc_new(d));
  GList *items = pango_itemize(text, valid, 0, (int)strlen(valid), attrs, nullptr);
  std::vector<PangoFont *> fonts;
  if (HasEmptyLine(valid))
    if (PangoFont *own = pango_context_load_font(text, d)) fonts.push_back(own);
  bool lacks = false;
  for (GList *i = items; i; i = i->next) {
    const PangoItem *item = static_cast<PangoItem *>(i->data);
    PangoFont *f = item->analysis.font;
    if (!f) continue;
    bool shaped = false;
    for (const char *c = valid + item->offset; c < valid + item->offset + item->length; c = g_utf8_next_char(c)) {
      const gunichar u = g_utf8_get_char(c);
      shaped = shaped || !EndsParagraph(u);
      lacks = lacks || (!LaidOutWithoutGlyph(u) && !pango_font_has_char(f, u));
    }
    /* The layout takes a paragraph's break out of its text before it
    ** lays the paragraph out: the font of a break alone is never made. */
    if (shaped) fonts.push_back(PANGO_FONT(g_object_ref(f)));
  }
  bool past = lacks && !asks.HexBoxTaken();
  for (PangoFont *f : fonts) {
    if (!past) {
      PangoFontDescription *given = pango_font_describe_with_absolute_size(f);
      past = !asks.SampleTaken(pango_font_description_get_size(given));
      pango_font_description_free(given);
    }
    g_object_unref(f);
  }
  g_list_free_full(items, [](gpointer item) { pango_item_free(static_cast<PangoItem *>(item)); });
  pango_attr_list_unref(attrs);
  g_free(valid);
  pango_font_description_free(d);
  return past;
}

/* Whether drawing text s in font, as asks reckons it, laid out on
** `text`, would ask FreeType for an em past its largest.  Most texts are
** far within for any fonts; only the others are itemized into fonts. */
bool AsksPastFontEngine(const TextAsks &asks, PangoContext *text, const FontSpec &font, const std::string &s) {
  if (asks.FarWithin()) return false;
  if (!asks.FontTaken()) return true;
  if (asks.SamplesTakenWhateverTheFonts()) return false;
  return FontsAskTooMuch(asks, text, font, s);
}

/* Cairo makes the picture of a glyph it draws as an image, at most 32767
** pixels on a side; a larger one fails, and puts the context drawn on
** in error, which drops the rest of the list.  It makes one for each
** glyph of a bitmap face (an emoji's colour picture, scaled from its
** strike), and for an outline glyph while its font's largest scale is
** at most 10240 pixels (past it, cairo fills the glyph's outline).  A
** text whose glyph would need a larger picture is not drawn.  Glyphs are
** taken to be at most 8 ems wide and high, so that a font drawn at most
** 4096 pixels to the em makes no picture past cairo's, and the glyphs of
** only the others are looked at. */
constexpr double kLargestPicture = 32767;
constexpr double kLargestPictureScale = 10240;
constexpr double kWidestGlyphEms = 8;

bool MayMakeLargePictures(const TextAsks &asks) { return !(asks.DrawnScale() * kWidestGlyphEms <= kLargestPicture); }

/* Whether font is drawn from a bitmap face. */
bool DrawnFromBitmaps(PangoFont *font) {
  cairo_scaled_font_t *scaled = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(font));
  if (!scaled || cairo_scaled_font_get_type(scaled) != CAIRO_FONT_TYPE_FT) return false;
  FT_Face face = cairo_ft_scaled_font_lock_face(scaled);
  const bool bitmaps = face && !FT_IS_SCALABLE(face);
  cairo_ft_scaled_font_unlock_face(scaled);
  return bitmaps;
}

/* Whether a glyph of layout, drawn as asks reckons it, would need a
** picture larger than cairo makes: its ink box taken to device pixels,
** with a pixel to spare on each side for cairo's rounding. */
bool PicturesPastCairo(PangoLayout *layout, const TextAsks &asks) {
  const Linear &t = asks.drawn();
  const bool outlines = asks.DrawnScale() <= kLargestPictureScale;
  bool past = false;
  PangoLayoutIter *it = pango_layout_get_iter(layout);
  do {
    PangoLayoutRun *run = pango_layout_iter_get_run_readonly(it);
    if (!run || !(outlines || DrawnFromBitmaps(run->item->analysis.font))) continue;
    for (int i = 0; i < run->glyphs->num_glyphs && !past; i++) {
      const PangoGlyph g = run->glyphs->glyphs[i].glyph;
      if (g == PANGO_GLYPH_EMPTY || (g & PANGO_GLYPH_UNKNOWN_FLAG)) continue;
      PangoRectangle ink;
      pango_font_get_glyph_extents(run->item->analysis.font, g, &ink, nullptr);
      const double w = (double)ink.width / PANGO_SCALE, h = (double)ink.height / PANGO_SCALE;
      const double across = std::abs(t.xx) * w + std::abs(t.xy) * h, down = std::abs(t.yx) * w + std::abs(t.yy) * h;
      past = !(across + 2 <= kLargestPicture && down + 2 <= kLargestPicture);
    }
  } while (!past && pango_layout_iter_next_run(it));
  pango_layout_iter_free(it);
  return past;
}

/* Measuring happens at full size on no surface; one context serves every
** measurement. */
PangoContext *MeasureContext() {
  static PangoContext *ctx = nullptr;
  if (!ctx) {
    ctx = pango_font_map_create_context(pango_cairo_font_map_get_default());
    SetTextLayoutOptions(ctx);
  }
  return ctx;
}

}  // namespace
}  // namespace cairorender

int32_t TextWidthAsDrawn(const FontSpec &font, const std::string &text) {
  int32_t w = 0;
  if (TextWidthByShaping(cairorender::MeasureContext(), font, text, &w)) return w;
  return TextWidthByLayout(font, text);
}

int32_t TextWidthByLayout(const FontSpec &font, const std::string &text) {
  return TextWidthByLayout(cairorender::MeasureContext(), font, text);
}

int32_t TextWidthByLayout(PangoContext *ctx, const FontSpec &font, const std::string &text) {
  PangoLayout *layout = pango_layout_new(ctx);
  PangoFontDescription *d = DescribeFont(font);
  pango_layout_set_font_description(layout, d);
  pango_layout_set_text(layout, text.c_str(), (int)text.size());
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  pango_font_description_free(d);
  g_object_unref(layout);
  return w;
}

std::string FontFamilyAsDrawn(const FontSpec &font) {
  PangoFontDescription *d = DescribeFont(font);
  PangoFont *f = pango_font_map_load_font(pango_cairo_font_map_get_default(), cairorender::MeasureContext(), d);
  pango_font_description_free(d);
  if (!f) return "";
  PangoFontDescription *got = pango_font_describe(f);
  const char *family = pango_font_description_get_family(got);
  std::string out = family ? family : "";
  pango_font_description_free(got);
  g_object_unref(f);
  return out;
}

namespace cairorender {
namespace {

/* The most any glyph of the digits' layout reaches right of its advance,
** from the glyphs' own ink bounds (Pango units). */
int DigitOverhang(PangoFontDescription *d) {
  PangoLayout *layout = pango_layout_new(MeasureContext());
  pango_layout_set_font_description(layout, d);
  pango_layout_set_text(layout, "0123456789", -1);
  int most = 0;
  PangoLayoutIter *it = pango_layout_get_iter(layout);
  do {
    PangoLayoutRun *run = pango_layout_iter_get_run_readonly(it);
    if (!run) continue;
    for (int i = 0; i < run->glyphs->num_glyphs; i++) {
      PangoRectangle ink;
      pango_font_get_glyph_extents(run->item->analysis.font, run->glyphs->glyphs[i].glyph, &ink, nullptr);
      most = std::max(most, ink.x + ink.width - run->glyphs->glyphs[i].geometry.width);
    }
  } while (pango_layout_iter_next_run(it));
  pango_layout_iter_free(it);
  g_object_unref(layout);
  return most;
}

}  // namespace
}  // namespace cairorender

namespace cairorender {
namespace {

/* The metrics of the fonts measured so far, the newest last.  A font's
** metrics take a Pango metrics query and two layouts, and every text a
** paint measures asks for them; they never change, as the process's font
** map is fixed (fontconfig reads its configuration once).  A program
** draws in a few fonts at a time: beyond kKeptFonts the oldest goes. */
struct KeptMetrics {
  FontSpec font;
  FontMetrics metrics;
};
constexpr size_t kKeptFonts = 16;
std::vector<KeptMetrics> gKept;
uint64_t gComputations = 0;

}  // namespace
}  // namespace cairorender

namespace {

FontMetrics ComputeFontMetrics(const FontSpec &font) {
  cairorender::gComputations++;
  PangoFontDescription *d = DescribeFont(font);
  PangoFontMetrics *m = pango_context_get_metrics(cairorender::MeasureContext(), d, nullptr);
  FontMetrics out;
  out.ascent = PANGO_PIXELS_CEIL(pango_font_metrics_get_ascent(m));
  out.height = out.ascent + PANGO_PIXELS_CEIL(pango_font_metrics_get_descent(m));
  out.ave_char_width = PANGO_PIXELS_CEIL(pango_font_metrics_get_approximate_char_width(m));
  out.max_char_width = TextWidthAsDrawn(font, "W");
  out.digit_overhang = PANGO_PIXELS_CEIL(cairorender::DigitOverhang(d));
  pango_font_metrics_unref(m);
  pango_font_description_free(d);
  return out;
}

}  // namespace

FontMetrics FontMetricsAsDrawn(const FontSpec &font) {
  auto &kept = cairorender::gKept;
  for (const cairorender::KeptMetrics &k : kept)
    if (k.font == font) return k.metrics;
  if (kept.size() >= cairorender::kKeptFonts) kept.erase(kept.begin());
  kept.push_back({font, ComputeFontMetrics(font)});
  return kept.back().metrics;
}

uint64_t FontMetricsComputations() { return cairorender::gComputations; }

namespace cairorender {
namespace {

/* Draws layout, op's text, on cr: through a group of its own when its
** clip cuts its ink on pixels (see TextGroup), cr made as `made`. */
void ShowText(cairo_t *cr, PangoLayout *layout, const DrawOp &op, const TextGroup::Made &made, TextGroup &textGroup,
              TextGroups groups) {
  const Rect &r = op.rect;
  const bool clip = op.clipped && !ClipHoldsInk(cr, layout, r.left, r.top, op.clip);
  const bool group = clip && !DrawsOutlines(cr);
  cairo_t *on = cr;
  if (group) {
    on = textGroup.Begin(cr, made, layout, r.left, r.top, groups);
  } else if (clip) {
    cairo_save(cr);
    ClipToPixels(cr, op.clip.left, op.clip.top, op.clip.right, op.clip.bottom);
  }
  cairo_move_to(on, r.left, r.top);
  pango_cairo_show_layout(on, layout);
  if (group) {
    textGroup.End(cr, op.clip);
  } else if (clip) {
    cairo_restore(cr);
  }
}

}  // namespace
}  // namespace cairorender

void RenderDisplayList(cairo_t *cr, const DisplayList &list, TextGroups groups) {
  cairo_save(cr);
  cairo_set_line_width(cr, 1.0);
  /* One text context for the list, from cr's transformation, which the
  ** list's drawing leaves as it is. */
  PangoContext *text = pango_cairo_create_context(cr);
  SetTextLayoutOptions(text);
  cairo_matrix_t base;
  cairo_get_matrix(cr, &base);
  /* Set, not as the caller made it (see TextGroup::Made); cairo sets a
  ** transformation only when it differs from the one in force. */
  cairo_identity_matrix(cr);
  cairo_set_matrix(cr, &base);
  cairorender::TextGroup::Made made{base, 0};
  cairorender::TextGroup textGroup(cr);
  for (const DrawOp &op : list) {
    const Rect &r = op.rect;
    cairorender::SetSource(cr, op.color);
    switch (op.kind) {
      case DrawOp::Kind::Fill:
        cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
        cairo_fill(cr);
        break;
      case DrawOp::Kind::Frame:
        cairo_rectangle(cr, r.left + 0.5, r.top + 0.5, r.right - r.left - 1, r.bottom - r.top - 1);
        cairo_stroke(cr);
        break;
      case DrawOp::Kind::Line:
        cairo_move_to(cr, r.left + 0.5, r.top + 0.5);
        cairo_line_to(cr, r.right + 0.5, r.bottom + 0.5);
        cairo_stroke(cr);
        break;
      case DrawOp::Kind::Text: {
        const cairorender::TextAsks asks(cr, cairorender::FontPixels(op.font));
        if (cairorender::AsksPastFontEngine(asks, text, op.font, op.text)) break;
        PangoLayout *layout = pango_layout_new(text);
        PangoFontDescription *d = DescribeFont(op.font);
        pango_layout_set_font_description(layout, d);
        pango_layout_set_text(layout, op.text.c_str(), (int)op.text.size());
        if (!cairorender::MayMakeLargePictures(asks) || !cairorender::PicturesPastCairo(layout, asks))
          cairorender::ShowText(cr, layout, op, made, textGroup, groups);
        pango_font_description_free(d);
        g_object_unref(layout);
        break;
      }
      case DrawOp::Kind::Scale:
        /* Glyphs keep their outlines' shapes at any scale: the text
        ** context follows the new transformation. */
        cairo_set_matrix(cr, &base);
        if (op.scale > 0) cairo_scale(cr, op.scale, op.scale);
        made.scale = op.scale;
        pango_cairo_update_context(cr, text);
        break;
    }
  }
  g_object_unref(text);
  cairo_restore(cr);
}

Size PreviewPictureSize(const PageSetup &setup, double zoom) {
  return {(int32_t)(setup.SheetWidth() * zoom) + 20, (int32_t)(setup.SheetHeight() * zoom) + 20};
}

void RenderPreviewPage(cairo_t *cr, const PrintJob &job, size_t page, double zoom) {
  const PageSetup &s = job.setup;
  cairo_save(cr);
  cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
  cairo_paint(cr);
  cairo_translate(cr, 10, 10);
  cairo_scale(cr, zoom, zoom);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_rectangle(cr, 0, 0, s.SheetWidth(), s.SheetHeight());
  cairo_fill(cr);
  /* The printable area on whole pixels too, and a pixel past them: a
  ** text's group is drawn under it, and hinting moves a glyph's edge up
  ** to a pixel past its outline, so a title at the page's top edge whose
  ** capitals reach above its line (URW Bookman's demi italic) lost their
  ** tops to the area's own edge, though whole on paper. */
  cairorender::ClipToPixels(cr, s.margin, s.margin, s.margin + s.PageWidth(), s.margin + s.PageHeight(), 1);
  cairo_translate(cr, s.margin, s.margin);
  if (page < job.pages.size()) RenderDisplayList(cr, job.pages[page]);
  cairo_restore(cr);
}

bool WritePdf(const std::string &path, const PrintJob &job, std::string *error) {
  const PageSetup &s = job.setup;
  cairo_surface_t *surface = cairo_pdf_surface_create(path.c_str(), s.SheetWidth(), s.SheetHeight());
  cairo_t *cr = cairo_create(surface);
  for (const DisplayList &page : job.pages) {
    cairo_save(cr);
    cairo_rectangle(cr, s.margin, s.margin, s.PageWidth(), s.PageHeight());
    cairo_clip(cr);
    cairo_translate(cr, s.margin, s.margin);
    RenderDisplayList(cr, page);
    cairo_restore(cr);
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_status_t st = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (st != CAIRO_STATUS_SUCCESS) {
    if (error) *error = "Cannot write " + path + ": " + cairo_status_to_string(st);
    return false;
  }
  return true;
}

}  // namespace wnd
