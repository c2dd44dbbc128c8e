/*
** The select: a list of text choices of which one is current, shown alone
** or all in a row or a column, moved through by the direction keys of its
** navigate attribute (wrapping at both ends).
**
** A list of choices is one array of (offset, length, measures) over one
** text: a choice costs its 20 bytes, not a block of its own (a page of 15
** selects naming one 1 MB string "|a|a|..." made 7.5 million blocks and
** half a gigabyte).  The list a "choices" string makes lies over the
** page's own bytes, is made once per string and pair of styles as they
** measure, and is shared by every select naming that string in styles
** that measure alike, whichever object names it (the frame frees it with
** the page): a choice keeps the measures of its first drawing, which must
** suit every select drawing it.  The frame finds a list in a table keyed
** by the string's place and the measuring attributes of both styles,
** hashed under a seed of the table's own, so that neither the number of
** pairs of styles nor the order of listing makes a select pass other
** lists or make its list again.
**
** A select that a script adds a choice to keeps sharing the page's list:
** its own buffers (freed on unload, growing by doubling) hold only what
** was added, the choices that follow the shared ones.  A choice is
** measured once, in the style of its first drawing, and keeps those
** measurements in either style.
**
** A row or a column draws only the choices that can show on the screen:
** each list keeps a drawing index (ChoiceBlock) of where each block of
** CHOICE_BLOCK choices starts, so a block that lies off the screen is
** passed without looking at its choices, and the pixels are those of a
** pass over every choice.  The text attribute keeps the scale and size a
** style does not set, so where choices are passed the walk sets the
** styles that pass would have left in force, and it draws whatever its
** measures, the state drawn at and the fonts' bounds cannot place off
** the screen.
*/
#include <algorithm>
#include <cstring>

#include "pageruntime/frame.h"
#include "pageruntime/pekalloc.h"
#include "pageruntime/widgettypes.h"
#include "platform/hashbytes.h"
#include "winhost/log.h"

static const char kSeparator[] = " / ";

/* What a choice costs, as docs/pageruntime.md says. */
static_assert(sizeof(Choice) == 20, "a choice is 20 bytes");
static_assert(sizeof(ChoiceBlock) == 24, "a block of choices is indexed in 24 bytes");

static uint64_t selectChoicesDrawn = 0;
static bool selectDrawEvery = false;

uint64_t SelectChoicesDrawn() { return selectChoicesDrawn; }
void SelectSetDrawEvery(bool every) { selectDrawEvery = every; }

static uint64_t ChoiceBlocksFor(uint64_t choices) { return (choices + CHOICE_BLOCK - 1) / CHOICE_BLOCK; }

static void ChoiceListFree(ChoiceList *l) {
  if (!l) return;
  PekFree(l->at);
  PekFree(l->blocks);
  PekFree(l->own);
  PekFree(l);
}

/* Makes room for n choices and text bytes in total in an own list, the
** held ones copied; false when memory is short or the sizes pass 32 bits
** (the choices held stay as they are).  New blocks start with no choice
** measured in the highlight style. */
static bool ChoiceListReserve(ChoiceList *l, uint64_t n, uint64_t text) {
  if (n > INT32_MAX || text > UINT32_MAX) return false;
  if (n > (uint64_t)l->room) {
    uint64_t room = l->room ? 2 * (uint64_t)l->room : 8;
    if (room < n) room = n;
    if (room > INT32_MAX) room = INT32_MAX;
    const uint64_t blocks = ChoiceBlocksFor(room), held = ChoiceBlocksFor((uint64_t)l->room);
    Choice *at = (Choice *)PekAlloc((size_t)room * sizeof(Choice));
    ChoiceBlock *b = (ChoiceBlock *)PekAllocZero((size_t)blocks * sizeof(ChoiceBlock));
    if (!at || !b) {
      PekFree(at);
      PekFree(b);
      return false;
    }
    if (l->count) std::memcpy(at, l->at, (size_t)l->count * sizeof(Choice));
    if (held) std::memcpy(b, l->blocks, (size_t)held * sizeof(ChoiceBlock));
    PekFree(l->at);
    PekFree(l->blocks);
    l->at = at;
    l->blocks = b;
    l->room = (int32_t)room;
  }
  if (text > l->ownRoom) {
    uint64_t room = l->ownRoom ? 2 * (uint64_t)l->ownRoom : 64;
    if (room < text) room = text;
    if (room > UINT32_MAX) room = UINT32_MAX;
    char *own = (char *)PekAlloc((size_t)room);
    if (!own) return false;
    if (l->used) std::memcpy(own, l->own, l->used);
    PekFree(l->own);
    l->own = own;
    l->text = own;
    l->ownRoom = (uint32_t)room;
  }
  return true;
}

bool SelectAddChoice(SelectWidget *s, const char *text, int32_t length) {
  if (length < 0) return false;
  ChoiceList *l = s->added;
  if (!l) {
    l = (ChoiceList *)PekAllocZero(sizeof(ChoiceList));
    if (!l) return false;
    s->added = l;
  }
  if (!ChoiceListReserve(l, (uint64_t)l->count + 1, (uint64_t)l->used + (uint32_t)length)) return false;
  if (length) std::memcpy(l->own + l->used, text, (size_t)length);
  Choice c{};
  c.at = l->used;
  c.length = (uint32_t)length;
  l->at[l->count++] = c;
  l->used += (uint32_t)length;
  if (s->current < 0) s->current = 0;
  return true;
}

static void SelectFreeChoices(SelectWidget *s) {
  ChoiceListFree(s->added);
  s->added = nullptr;
  s->choices = nullptr;
  s->current = -1;
}

void ChoiceListsFree(Frame *frame) {
  while (ChoiceList *l = frame->choiceLists) {
    frame->choiceLists = l->next;
    ChoiceListFree(l);
  }
  PekFree(frame->choiceSlots);
  frame->choiceSlots = nullptr;
  frame->choiceSlotCount = frame->choiceListsMade = 0;
  frame->choiceBytesMade = 0;
}

/* The pieces of a "choices" string (its first character separates the
** rest; empty pieces are skipped) into at, when given; answers their
** count and the string's length. */
static uint32_t ChoicePieces(const char *list, Choice *at, uint64_t *bytes) {
  const char sep = list[0];
  const char *p = list + 1;
  uint32_t n = 0;
  while (*p) {
    const char *start = p;
    while (*p && *p != sep) p++;
    if (p > start) {
      if (at) {
        Choice c{};
        c.at = (uint32_t)(start - list);
        c.length = (uint32_t)(p - start);
        at[n] = c;
      }
      n++;
    }
    if (*p) p++;
  }
  *bytes = (uint64_t)(p - list);
  return n;
}

/* The style flags that reach the measures: the background box and the
** underline do not, antialiasing and grid fitting do (both go into the
** attribute text is measured with). */
static const uint32_t kMeasuredFlags = TEXTSTYLE_ANTIALIAS | TEXTSTYLE_GRIDFIT;

/* Whether two styles measure text alike: the same font, size, encoding,
** horizontal scale, letter and space extra, antialiasing and grid
** fitting (names and colours aside). */
static bool ChoiceStylesAlike(const TextStyle *a, const TextStyle *b) {
  return a->font == b->font && (a->flags & kMeasuredFlags) == (b->flags & kMeasuredFlags) &&
         a->horScale == b->horScale && a->letterExtra == b->letterExtra && a->spaceExtra == b->spaceExtra &&
         a->size == b->size && a->encoding == b->encoding;
}

/* The measuring attributes of a style, in a fixed order, at p; answers
** the end. */
static uint8_t *ChoiceStyleKey(uint8_t *p, const TextStyle *t) {
  const uintptr_t font = (uintptr_t)t->font;
  const uint32_t flags = t->flags & kMeasuredFlags;
  std::memcpy(p, &font, sizeof font), p += sizeof font;
  std::memcpy(p, &flags, 4), p += 4;
  std::memcpy(p, &t->horScale, 4), p += 4;
  std::memcpy(p, &t->letterExtra, 4), p += 4;
  std::memcpy(p, &t->spaceExtra, 4), p += 4;
  std::memcpy(p, &t->size, 2), p += 2;
  std::memcpy(p, &t->encoding, 2), p += 2;
  return p;
}

/* The table slot of a string and pair of styles: every byte of the key
** hashed under the table's seed, so a page cannot choose which fall
** together. */
static uint32_t ChoiceHash(const Frame *frame, const char *string, const TextStyle *style, const TextStyle *highlight) {
  uint8_t key[sizeof(uintptr_t) + 2 * (sizeof(uintptr_t) + 20)];
  const uintptr_t at = (uintptr_t)string;
  std::memcpy(key, &at, sizeof at);
  uint8_t *end = ChoiceStyleKey(ChoiceStyleKey(key + sizeof at, style), highlight);
  return (uint32_t)hb_Hash(frame->choiceSeed, key, (size_t)(end - key));
}

/* The slot holding the list of string in the select's styles, or the
** empty slot where it goes; the table has room (choiceSlotCount > 0). */
static ChoiceList **ChoiceSlot(Frame *frame, const char *string, const TextStyle *style, const TextStyle *highlight) {
  const uint32_t mask = frame->choiceSlotCount - 1;
  for (uint32_t i = ChoiceHash(frame, string, style, highlight) & mask;; i = (i + 1) & mask) {
    ChoiceList **slot = &frame->choiceSlots[i];
    if (!*slot) return slot;
    frame->choiceListsPassed++;
    ChoiceList *l = *slot;
    if (l->string == string && ChoiceStylesAlike(&l->style, style) && ChoiceStylesAlike(&l->highlightStyle, highlight))
      return slot;
  }
}

/* Room in the table for one more list, kept at most half full: doubled
** and refilled when full; false when memory is short. */
static bool ChoiceTableRoom(Frame *frame) {
  if (frame->choiceSlotCount && 2 * (uint64_t)(frame->choiceListsMade + 1) <= frame->choiceSlotCount) return true;
  const uint32_t count = frame->choiceSlotCount ? 2 * frame->choiceSlotCount : 16;
  ChoiceList **slots = (ChoiceList **)PekAllocZero((size_t)count * sizeof(ChoiceList *));
  if (!slots) return false;
  PekFree(frame->choiceSlots);
  if (!frame->choiceSlotCount) frame->choiceSeed = hb_Seed();
  frame->choiceSlots = slots;
  frame->choiceSlotCount = count;
  for (ChoiceList *l = frame->choiceLists; l; l = l->next)
    *ChoiceSlot(frame, l->string, &l->style, &l->highlightStyle) = l;
  return true;
}

/* The list of a page's "choices" string in the select's styles: made once
** per string and pair of styles as they measure, kept in the frame's
** table and shared after; null (after the message) past the page's bound
** or when memory is short.  Distinct strings may overlap, so what the
** lists cost together, each string's bytes read, its array, its drawing
** index and its slots in the table (under four: the table is at most half
** full and doubles), is counted against the page's size: up to 16 times it,
** room for a list of one-letter choices as long as the page. */
static ChoiceList *PageChoices(Frame *frame, const char *list, const SelectWidget *s) {
  const Page *page = &frame->page;
  if (!ChoiceTableRoom(frame)) return nullptr;
  ChoiceList **slot = ChoiceSlot(frame, list, &s->style, &s->highlightStyle);
  if (*slot) return *slot;
  /* A page string lies inside the page, so its pieces and offsets are
  ** far below any overflow. */
  uint64_t bytes = 0;
  uint32_t count = ChoicePieces(list, nullptr, &bytes);
  const uint64_t blocks = ChoiceBlocksFor(count);
  const uint64_t cost =
      bytes + sizeof(ChoiceList) + 4 * sizeof(ChoiceList *) + (uint64_t)count * sizeof(Choice) + blocks * sizeof(ChoiceBlock);
  const uint64_t bound = 16 * (uint64_t)page->size;
  if (frame->choiceBytesMade + cost > bound) {
    LogPrintf("Too many select choices in page: more than %llu bytes\n", (unsigned long long)bound);
    return nullptr;
  }
  ChoiceList *l = (ChoiceList *)PekAllocZero(sizeof(ChoiceList));
  Choice *at = count ? (Choice *)PekAlloc((size_t)count * sizeof(Choice)) : nullptr;
  ChoiceBlock *b = count ? (ChoiceBlock *)PekAllocZero((size_t)blocks * sizeof(ChoiceBlock)) : nullptr;
  if (!l || (count && (!at || !b))) {
    PekFree(l);
    PekFree(at);
    PekFree(b);
    return nullptr;
  }
  ChoicePieces(list, at, &bytes);
  const uint32_t base = (uint32_t)((const uint8_t *)list - page->bytes);
  for (uint32_t i = 0; i < count; i++) at[i].at += base;
  l->string = list;
  l->text = (const char *)page->bytes;
  l->style = s->style;
  l->highlightStyle = s->highlightStyle;
  l->at = at;
  l->blocks = b;
  l->count = l->room = (int32_t)count;
  frame->choiceBytesMade += cost;
  l->next = frame->choiceLists;
  frame->choiceLists = l;
  frame->choiceListsMade++;
  *slot = l;
  return l;
}

static bool SelectReadChoices(SelectWidget *s) {
  s->current = -1;
  const char *list = WidgetGetString(&s->widget, "choices");
  if (!list || !list[0]) return true;
  ChoiceList *l = PageChoices(s->widget.frame, list, s);
  if (!l) return false;
  if (l->count) {
    s->choices = l;
    s->current = 0;
  }
  return true;
}

Widget *SelectCreate(Frame *frame, Widget *owner, const uint8_t *object) {
  SelectWidget *s = (SelectWidget *)WidgetCreateCommon(frame, owner, object, sizeof(SelectWidget));
  if (!s) return nullptr;
  Widget *w = &s->widget;
  w->target.handler = SelectHandler;
  bool b = false;
  if (WidgetGetBoolean(w, "showAll", &b) && b) s->selectFlags |= SELECT_SHOW_ALL;
  b = false;
  if (WidgetGetBoolean(w, "vertical", &b) && b) s->selectFlags |= SELECT_VERTICAL;
  if (WidgetReadTextStyle(w, "textStyle", &s->style)) s->selectFlags |= SELECT_HAS_STYLE;
  if (WidgetReadTextStyle(w, "highlightTextStyle", &s->highlightStyle)) s->selectFlags |= SELECT_HAS_HIGHLIGHT_STYLE;
  const uint32_t both = SELECT_HAS_STYLE | SELECT_HAS_HIGHLIGHT_STYLE;
  if ((s->selectFlags & SELECT_SHOW_ALL) && (s->selectFlags & both) != both) {
    LogPrintf("Both 'textStyle' and 'highlightTextStyle' must be present when 'showAll' is true\n");
    WidgetDestroy(w);
    return nullptr;
  }
  w->flags |= WidgetGetNavigateFlags(w);
  s->align = WidgetGetAlignFlags(w);
  if (!SelectReadChoices(s)) {
    SelectFreeChoices(s);
    WidgetDestroy(w);
    return nullptr;
  }
  return w;
}

/* Measures choice k of l once, in the style given (the highlight style
** when inHighlight), noting which in its block. */
static void ChoiceMeasure(ChoiceList *l, int32_t k, const TextStyle *style, bool inHighlight) {
  Choice *c = &l->at[k];
  if (c->measured) return;
  GfxMeasureText(style, ChoiceText(l, c), (int32_t)c->length, &c->width, &c->height, &c->ascent);
  c->measured = 1;
  if (inHighlight) l->blocks[k / CHOICE_BLOCK].inHighlight |= 1ull << (k % CHOICE_BLOCK);
}

static const TextStyle *ChoiceStyle(SelectWidget *s, int32_t i) {
  return i == s->current ? &s->highlightStyle : &s->style;
}

/* Sets the style and draws the run; the style is set wherever the run
** lies, as the pass over every choice sets each choice's. */
static void DrawAt(const TextStyle *style, const char *text, int32_t length, int64_t x, int64_t y) {
  GfxSetTextStyle(style);
  if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) return;
  GfxDrawText(text, length, (int32_t)x, (int32_t)y);
}

static int32_t Clamp32(int64_t v) { return (int32_t)(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v); }

static void SelectDrawCurrent(SelectWidget *s) {
  Widget *w = &s->widget;
  const TextStyle *style = nullptr;
  if (w->flags & WIDGET_HIGHLIGHTED) {
    if (s->selectFlags & SELECT_HAS_HIGHLIGHT_STYLE) style = &s->highlightStyle;
  } else if (s->selectFlags & SELECT_HAS_STYLE) {
    style = &s->style;
  }
  if (!style || s->current < 0) return;
  ChoiceList *l = nullptr;
  Choice *c = SelectChoice(s, s->current, &l);
  ChoiceMeasure(l, (int32_t)(c - l->at), style, style == &s->highlightStyle);
  int64_t x = (int64_t)w->x + AlignShift(s->align & 3, w->width, c->width);
  int64_t y = (int64_t)w->y + AlignShift((s->align >> 2) & 3, w->height, c->height);
  DrawAt(style, ChoiceText(l, c), (int32_t)c->length, x, y + c->ascent);
}

/* Measures, in order, the choices of l not yet summed (choice k of l is
** choice base + k of the select) and fills their blocks. */
static void ChoiceListSum(SelectWidget *s, ChoiceList *l, int32_t base) {
  if (!l) return;
  for (int32_t k = l->summed; k < l->count; k++) {
    const int32_t i = base + k;
    ChoiceMeasure(l, k, ChoiceStyle(s, i), i == s->current);
    if (k % CHOICE_BLOCK == 0) {
      l->blocks[k / CHOICE_BLOCK].width = l->widthSum;
      l->blocks[k / CHOICE_BLOCK].height = l->heightSum;
    }
    const Choice *c = &l->at[k];
    l->widthSum += c->width;
    l->heightSum += c->height;
    if (c->height > l->tallest) l->tallest = c->height;
    l->ascentLow = std::min(l->ascentLow, c->ascent), l->ascentHigh = std::max(l->ascentHigh, c->ascent);
    if (c->width < 0 || c->height < 0) l->unordered = true;
  }
  l->summed = l->count;
}

/* Measures every choice of the select, in order and in the style it is
** drawn in now, as a pass over all of them would. */
static void SelectSum(SelectWidget *s) {
  ChoiceListSum(s, s->choices, 0);
  ChoiceListSum(s, s->added, s->choices ? s->choices->count : 0);
}

/* The horizontal scale and the size (16.16) text is drawn at: what the
** drawing attribute holds. */
struct TextState {
  int64_t scale, size;
};

/* What setting the style leaves in the attribute: the plain scale, a
** scale the library refuses (0 or less) and a size it refuses (0, or
** 32768 and up) keep what was there (GfxStyleToAttribute). */
static TextState StyleApply(TextState t, const TextStyle *style) {
  if (style->horScale != 0x10000 && style->horScale >= 1) t.scale = style->horScale;
  if (style->size >= 1 && style->size < 32768) t.size = (int64_t)style->size << 16;
  return t;
}

/* What the style is measured at: a new attribute's state, set by it. */
static TextState StyleMeasured(const TextStyle *style) { return StyleApply({0x10000, GFX_FIRST_TEXT_SIZE}, style); }

/* Whether two styles set the text attribute alike: every field. */
static bool TextStylesSame(const TextStyle *a, const TextStyle *b) {
  return a->font == b->font && a->flags == b->flags && a->color == b->color && a->horScale == b->horScale &&
         a->letterExtra == b->letterExtra && a->spaceExtra == b->spaceExtra && a->size == b->size &&
         a->encoding == b->encoding && a->bgColor == b->bgColor;
}

/* A pass over every choice sets the style of each in turn and, in a row,
** the text style for the separator after each but the last.  Sets, in
** order, the styles whose settings are in force when that pass reaches
** choice i (i == count: when it has passed the last), the attribute's
** state being in before the select: the text style when a plain choice
** or a separator came before the current choice or the current one is
** still to come, the highlight style when it came, and the text style
** again when anything followed it.  Whatever the walk set before (a part
** of that pass, in order) then counts for nothing the pass would not have
** left.  Nothing is set when the attribute holds that already: the scale
** and size those styles leave, and the last of them (which sets all the
** rest). */
static void SelectReplay(const SelectWidget *s, TextState in, int32_t i, int32_t count, bool row) {
  if (i == 0) return;
  const TextStyle *sets[3];
  int n = 0;
  const int32_t current = s->current;
  if (current >= i) {
    sets[n++] = &s->style;
  } else {
    if (current > 0) sets[n++] = &s->style;
    sets[n++] = &s->highlightStyle;
    if (row ? current + 1 < count : current + 1 < i) sets[n++] = &s->style;
  }
  TextState left = in;
  for (int j = 0; j < n; j++) left = StyleApply(left, sets[j]);
  if (left.scale == GfxTextScaleNow() && left.size == GfxTextSizeNow() &&
      TextStylesSame(GfxCurrentTextStyle(), sets[n - 1]))
    return;
  for (int j = 0; j < n; j++) GfxSetTextStyle(sets[j]);
}

/* The pens a row or a column moves along: choice i of the select starts
** at origin + its list's offset + the sum of the measures before it in
** its list + i * gap.  What a choice draws lies within reach of its pen
** and its measures, as ChoicesOffScreen says. */
struct ChoiceWalk {
  int64_t origin, gap;
  int64_t low, high;  /* the screen's edges along the walk */
  bool vertical;      /* heights summed, not widths */
  bool row;           /* separators drawn after all but the last */
  bool skip;          /* blocks and choices off the screen are passed */
  bool alike;         /* the two styles measure alike */
  int32_t count;      /* the select's choices */
  int32_t next;       /* the choice after the last one drawn */
  TextState in;       /* the text attribute's before the select */
  /* Along a row: a run drawn at another scale or size than it was
  ** measured at advances at most stretch times its measure and perByte
  ** pixels a byte (hinting rounds each letter) more; sweep bounds how far
  ** any run advances a byte whatever its measure says. */
  double stretch, perByte, sweep;
  /* How far ink may lie before the pen (left, or up from the choice's
  ** top) and after it (right of the advance, or down from the top). */
  int64_t reachBefore, reachAfter;
};

/* Whether the choices from pen to end (choices of them, bytes of text
** with their separators' counted apart) draw no pixel on the screen.
** A row's text is drawn with a 16.16 pen, which wraps past 32767 and
** comes back from the screen's left: a run that may reach that far
** is drawn; one starting past it is not drawn at all (GfxDrawText). */
static bool ChoicesOffScreen(const ChoiceWalk *k, int64_t pen, int64_t end, int64_t choices, int64_t bytes) {
  if (k->vertical) return pen - k->reachBefore >= k->high || end + k->reachAfter <= k->low;
  if (pen > 32767) return true;
  /* No run advances more than sweep a byte; a measure is of a run at
  ** most that long, so it wrapped when that reaches 32768 and then tells
  ** nothing. */
  const double all = (double)(bytes + 3 * choices), most = k->sweep * all;
  double advance = most;
  if (most < 32767) advance = std::min(most, k->stretch * (double)(end - pen + 2 * choices) + k->perByte * all);
  const double right = (double)pen + advance + (double)k->reachAfter;
  if (right <= (double)k->low) return true;
  return pen - k->reachBefore >= k->high && right < 32767;
}

static int64_t CeilPixels(double v) { return v <= 0 ? 0 : (int64_t)v + 1; }

/* Sets the walk to pass what lies off the screen along it when the
** choices' measures and their fonts' bounds tell where their ink lies:
** every advance goes forward (no negative extra in either style, no
** negative measure), each font's tables give its bounds, and a screen is
** there; else every choice is drawn.  The attribute's state before the
** select tells what each choice is drawn at: a plain choice before the
** current one, the current one, a plain one after it. */
static void ChoiceWalkScreen(ChoiceWalk *k, const SelectWidget *s, bool vertical) {
  PekRect screen{};
  k->vertical = vertical;
  k->row = !vertical;
  k->count = SelectChoiceCount(s);
  k->next = 0;
  k->alike = ChoiceStylesAlike(&s->style, &s->highlightStyle);
  k->skip = !selectDrawEvery && k->gap >= 0 && GfxScreenRect(&screen) && !(s->choices && s->choices->unordered) &&
            !(s->added && s->added->unordered);
  const TextState in = k->in = {GfxTextScaleNow(), GfxTextSizeNow()};
  const TextState before = StyleApply(in, &s->style);
  const TextState lit = StyleApply(s->current > 0 ? before : in, &s->highlightStyle);
  const struct {
    const TextStyle *style;
    TextState drawn;
  } runs[] = {{&s->style, before}, {&s->highlightStyle, lit}, {&s->style, StyleApply(lit, &s->style)}};
  bool exact = true;
  double left = 0, right = 0, above = 0, below = 0;
  int32_t ascentLow = 0, ascentHigh = 0, tallest = 0;
  k->stretch = 1, k->sweep = 0;
  for (const auto &r : runs) {
    const TextStyle *t = r.style;
    const TextState m = StyleMeasured(t), d = r.drawn;
    if (t->letterExtra < 0 || t->spaceExtra < 0) k->skip = false;
    if (!t->font) continue; /* draws nothing */
    const FontCacheEntry *f = t->font;
    if (!f->unitsPerEm) {
      k->skip = false;
      continue;
    }
    exact = exact && d.scale == m.scale && d.size == m.size;
    const double scale = (double)d.scale / 65536, ratio = (double)d.scale / (double)m.scale;
    k->stretch = std::max({k->stretch, ratio, ratio * (double)d.size / (double)m.size});
    for (const TextState &at : {d, m}) {
      const double across = (double)at.size / 65536 / f->unitsPerEm * ((double)at.scale / 65536);
      const double extra = (double)std::max(t->letterExtra, t->spaceExtra) / 65536 * ((double)at.scale / 65536);
      k->sweep = std::max(k->sweep, (double)f->advanceMax * across + extra + 1);
    }
    const double em = (double)d.size / 65536 / f->unitsPerEm;
    left = std::max(left, -(double)f->xMin * em * scale);
    right = std::max(right, (double)f->xMax * em * scale);
    above = std::max(above, (double)f->yMax * em);
    below = std::max(below, -(double)f->yMin * em);
    /* A background box fills the font's height at the size drawn: in a
    ** column, the measured one (the choice's height) unless the attribute
    ** keeps another. */
    if (vertical && (t->flags & TEXTSTYLE_BACKGROUND) && d.size != m.size) k->skip = false;
  }
  /* A column's ink hangs from each choice's baseline, its ascent as
  ** measured below its top. */
  for (const ChoiceList *l : {s->choices, s->added}) {
    if (!l) continue;
    ascentLow = std::min(ascentLow, l->ascentLow), ascentHigh = std::max(ascentHigh, l->ascentHigh);
    tallest = std::max(tallest, l->tallest);
  }
  k->perByte = exact ? 0 : 1 + k->stretch;
  /* Antialiasing, hinting and rounding to pixels: a few pixels more. */
  const int64_t margin = 3;
  if (vertical) {
    k->reachBefore = CeilPixels(above - ascentLow) + margin;
    k->reachAfter = std::max(CeilPixels(ascentHigh + below), (int64_t)tallest) + margin;
  } else {
    k->reachBefore = CeilPixels(left) + margin;
    k->reachAfter = CeilPixels(right) + margin;
  }
  k->low = vertical ? (int64_t)screen.y : (int64_t)screen.x;
  k->high = vertical ? (int64_t)screen.y + screen.h : (int64_t)screen.x + screen.w;
}

/* Whether choice i, k of its list, was measured in another style than
** the one it is drawn in now: its measures do not bound its ink, so it is
** drawn wherever it lies. */
static bool ChoiceMeasuredElse(const SelectWidget *s, const ChoiceList *l, int32_t k, int32_t i) {
  const bool inHighlight = (l->blocks[k / CHOICE_BLOCK].inHighlight >> (k % CHOICE_BLOCK)) & 1;
  return inHighlight != (i == s->current);
}

static int64_t ChoiceExtent(const ChoiceWalk *k, const Choice *c) { return k->vertical ? c->height : c->width; }

/* The bytes of choices first to last - 1 of l, which lie in order in its
** text. */
static int64_t ChoiceBytes(const ChoiceList *l, int32_t first, int32_t last) {
  return (int64_t)l->at[last - 1].at + l->at[last - 1].length - l->at[first].at;
}

/* Draws choice i (k of list l) through draw, after setting what a pass
** over every choice would have left when choices before it were passed. */
template <typename Draw>
static void ChoiceWalkDraw(SelectWidget *s, ChoiceWalk *k, int32_t i, ChoiceList *l, Choice *c, int64_t pen,
                           Draw draw) {
  if (i != k->next) SelectReplay(s, k->in, i, k->count, k->row);
  draw(i, l, c, pen);
  k->next = i + 1;
}

/* Calls draw(i, list, choice, pen) for every choice of l (choice base + k
** of the select, its list's measures starting at offset) that can show:
** whole blocks off the screen, without a choice measured in another
** style than it is drawn in, are passed, then single choices likewise. */
template <typename Draw>
static void ChoiceListWalk(SelectWidget *s, ChoiceWalk *k, ChoiceList *l, int32_t base, int64_t offset, Draw draw) {
  if (!l) return;
  for (int32_t first = 0; first < l->count; first += CHOICE_BLOCK) {
    const int32_t last = first + CHOICE_BLOCK < l->count ? first + CHOICE_BLOCK : l->count;
    const ChoiceBlock *b = &l->blocks[first / CHOICE_BLOCK];
    const int64_t before = k->vertical ? b->height : b->width;
    int64_t pen = k->origin + offset + before + (int64_t)(base + first) * k->gap;
    if (k->skip) {
      const int64_t after = last < l->count ? (k->vertical ? b[1].height : b[1].width) : (k->vertical ? l->heightSum : l->widthSum);
      const int64_t end = k->origin + offset + after + (int64_t)(base + last) * k->gap;
      const bool current = s->current >= base + first && s->current < base + last;
      if ((k->alike || (!b->inHighlight && !current)) &&
          ChoicesOffScreen(k, pen, end, last - first, ChoiceBytes(l, first, last)))
        continue;
    }
    for (int32_t j = first; j < last; j++) {
      Choice *c = &l->at[j];
      const int64_t next = pen + ChoiceExtent(k, c) + k->gap;
      if (!k->skip || !ChoicesOffScreen(k, pen, next, 1, c->length) ||
          (!k->alike && ChoiceMeasuredElse(s, l, j, base + j)))
        ChoiceWalkDraw(s, k, base + j, l, c, pen, draw);
      pen = next;
    }
  }
}

/* Walks both lists of the select, the added choices after the page's,
** and leaves the text attribute as a pass over every choice leaves it. */
template <typename Draw>
static void SelectWalk(SelectWidget *s, ChoiceWalk *k, Draw draw) {
  ChoiceListWalk(s, k, s->choices, 0, 0, draw);
  if (!s->choices) {
    ChoiceListWalk(s, k, s->added, 0, 0, draw);
  } else {
    const int64_t offset = k->vertical ? s->choices->heightSum : s->choices->widthSum;
    ChoiceListWalk(s, k, s->added, s->choices->count, offset, draw);
  }
  if (k->next != k->count) SelectReplay(s, k->in, k->count, k->count, k->row);
}

static void SelectDrawColumn(SelectWidget *s) {
  Widget *w = &s->widget;
  const int32_t count = SelectChoiceCount(s);
  if (!count) return;
  SelectSum(s);
  const Choice *first = SelectChoice(s, 0, nullptr);
  ChoiceWalk k{};
  k.origin = (int64_t)w->y + AlignShift((s->align >> 2) & 3, w->height, Clamp32((int64_t)count * first->height));
  ChoiceWalkScreen(&k, s, true);
  SelectWalk(s, &k, [&](int32_t i, ChoiceList *l, Choice *c, int64_t y) {
    int64_t x = (int64_t)w->x + AlignShift(s->align & 3, w->width, c->width);
    DrawAt(ChoiceStyle(s, i), ChoiceText(l, c), (int32_t)c->length, x, y + c->ascent);
    selectChoicesDrawn++;
  });
}

static void SelectDrawRow(SelectWidget *s) {
  Widget *w = &s->widget;
  const int32_t count = SelectChoiceCount(s);
  int32_t sepWidth = 0;
  GfxMeasureText(&s->style, kSeparator, 3, &sepWidth, nullptr, nullptr);
  SelectSum(s);
  int64_t total = 0;
  int32_t rowHeight = 0;
  for (const ChoiceList *l : {s->choices, s->added}) {
    if (!l) continue;
    total += l->widthSum;
    if (l->tallest > rowHeight) rowHeight = l->tallest;
  }
  if (count > 1) total += (int64_t)(count - 1) * sepWidth;
  ChoiceWalk k{};
  k.origin = (int64_t)w->x + AlignShift(s->align & 3, w->width, Clamp32(total));
  k.gap = sepWidth;
  ChoiceWalkScreen(&k, s, false);
  const int64_t y = (int64_t)w->y + AlignShift((s->align >> 2) & 3, w->height, rowHeight);
  SelectWalk(s, &k, [&](int32_t i, ChoiceList *l, Choice *c, int64_t x) {
    DrawAt(ChoiceStyle(s, i), ChoiceText(l, c), (int32_t)c->length, x, y + c->ascent);
    selectChoicesDrawn++;
    if (i + 1 < count) DrawAt(&s->style, kSeparator, 3, x + c->width, y + c->ascent);
  });
}

static void SelectDraw(SelectWidget *s) {
  WidgetPaintBackground(&s->widget, false);
  if (!(s->selectFlags & SELECT_SHOW_ALL))
    SelectDrawCurrent(s);
  else if (s->selectFlags & SELECT_VERTICAL)
    SelectDrawColumn(s);
  else
    SelectDrawRow(s);
}

/* Class 1 is the previous choice in a column and the next in a row. */
static bool SelectStep(SelectWidget *s, const Event *e) {
  Widget *w = &s->widget;
  int32_t step = WidgetNavigateKey(w, e);
  if (step == 0) return WidgetDefaultHandler(w, e);
  if (step == 3 || s->current < 0) return true;
  bool forward = (step == 1) != ((s->selectFlags & SELECT_VERTICAL) != 0);
  const int32_t count = SelectChoiceCount(s), c = s->current;
  int32_t to = forward ? (c + 1 < count ? c + 1 : 0) : (c > 0 ? c - 1 : count - 1);
  if (to != c) {
    s->current = to;
    WidgetValueChanged(w);
  }
  return true;
}

static void SelectSetValue(SelectWidget *s, const PekValue *v) {
  if (v->kind != PEK_VALUE_INTEGER) {
    LogPrintf("Expecting integer value\n");
    return;
  }
  int32_t index = PekValueInteger(v);
  if (index < 0 || index >= SelectChoiceCount(s)) {
    LogPrintf("New value out of range: %d\n", (int)index);
    return;
  }
  s->current = index;
  WidgetInvalidateContent(&s->widget);
}

static bool SelectAddElement(SelectWidget *s, const PekValue *v) {
  if (v->kind != PEK_VALUE_STRING) {
    LogPrintf("Expecting string value\n");
    return false;
  }
  if (v->length > INT32_MAX || !SelectAddChoice(s, PekValueString(v), (int32_t)v->length)) return false;
  WidgetInvalidateContent(&s->widget);
  return true;
}

bool SelectHandler(EventTarget *t, const Event *e) {
  SelectWidget *s = (SelectWidget *)t;
  Widget *w = &s->widget;
  if (!e) return false;
  switch (e->id) {
    case EVENT_DIRECTION:
      return SelectStep(s, e);
    case EVENT_DRAW_ALL:
    case EVENT_DRAW_CONTENT:
      SelectDraw(s);
      return true;
    case EVENT_UNLOAD:
      SelectFreeChoices(s);
      return true;
    case EVENT_GET_VALUE:
      if (s->current < 0) return false;
      PekValueSetInteger((PekValue *)e->param0, s->current);
      return true;
    case EVENT_SET_VALUE:
      if (s->current < 0) return false;
      SelectSetValue(s, (const PekValue *)e->param0);
      return true;
    case EVENT_GET_MIN:
      return false;
    case EVENT_GET_MAX:
      *(int32_t *)e->param0 = SelectChoiceCount(s) - 1;
      return true;
    case EVENT_ADD_ELEMENT:
      return SelectAddElement(s, (const PekValue *)e->param0);
    default:
      return WidgetDefaultHandler(w, e);
  }
}
