/*
** The select's row and column (showAll): every choice side by side, the
** current one in the highlight style, a row's separated by " / " in the
** text style.
**
** A row or a column draws only the choices that can show on the screen,
** with the pixels of a pass over every choice.  Each list keeps a drawing
** index (ChoiceBlock) of where each block of CHOICE_BLOCK choices starts,
** so a block that lies off the screen is passed without looking at its
** choices.  What the walk trusts comes from the drawing library itself:
** the pens are the sums of the measures the pass advances by, and where
** a choice inks about its pen is gauged (GfxInkGauge) as the library
** draws it, its glyphs' images placed by the positions, spacing and
** hinting of the very attribute it is drawn with.  Each list keeps, for
** the first few styles and states it is drawn in, how far its choices'
** ink reaches before their pens and past their measures; one pass over
** the list finds it, and a list that grows gauges only what it gained.
** In any other style and state its reach is bounded from its characters
** alone (ChoiceListBound): the library's glyph of each character the list
** holds, once, in that state, and the most characters a choice holds,
** kept for as many such states as its characters allow.  That costs the list's characters,
** not its choices (never more than a pass over them), so however many
** states a list is drawn in, a drawing costs what shows.  So no font
** the library can draw, and no spacing, keeps the walk from passing what
** lies off the screen, and the walk draws whatever it cannot place off
** the screen.
**
** The text attribute keeps the scale and size a style does not set, so
** where choices are passed the walk sets the styles that pass would have
** left in force (SelectReplay).  The current choice is always drawn.
*/
#include <algorithm>
#include <cstring>

#include "pageruntime/gfx.h"
#include "pageruntime/pekalloc.h"
#include "platform/hashbytes.h"
#include "selectlocal.h"

static const char kSeparator[] = " / ";

static uint64_t selectChoicesDrawn = 0, selectChoicesGauged = 0;
static bool selectDrawEvery = false, selectKeepNoInk = false;

uint64_t SelectChoicesDrawn() { return selectChoicesDrawn; }
uint64_t SelectChoicesGauged() { return selectChoicesGauged; }
void SelectSetDrawEvery(bool every) { selectDrawEvery = every; }
void SelectSetKeepNoInk(bool none) { selectKeepNoInk = none; }

void SelectDrawAt(const TextStyle *style, const char *text, int32_t length, int64_t x, int64_t y) {
  GfxSetTextStyle(style);
  if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) return;
  GfxDrawText(text, length, (int32_t)x, (int32_t)y);
}

static int32_t Clamp32(int64_t v) { return (int32_t)(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v); }

static const TextStyle *ChoiceStyle(const SelectWidget *s, int32_t i) {
  return i == s->current ? &s->highlightStyle : &s->style;
}

/* ---- measures ---- */

/* Measures, in order, the choices of l not yet summed (choice k of l is
** choice base + k of the select) and fills their blocks. */
static void ChoiceListSum(SelectWidget *s, ChoiceList *l, int32_t base) {
  if (!l) return;
  for (int32_t k = l->summed; k < l->count; k++) {
    ChoiceMeasure(l, k, ChoiceStyle(s, base + k));
    if (k % CHOICE_BLOCK == 0) {
      l->blocks[k / CHOICE_BLOCK].width = l->widthSum;
      l->blocks[k / CHOICE_BLOCK].height = l->heightSum;
    }
    const Choice *c = &l->at[k];
    l->widthSum += c->width;
    l->heightSum += c->height;
    if (c->height > l->tallest) l->tallest = c->height;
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

/* ---- what the text attribute holds ---- */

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

/* ---- ink ---- */

/* A list keeps the exact ink of its first CHOICE_INKS states, and the
** bounds from its characters of others in a table (ChoiceBounds) found in
** a probe or few, holding at most CHOICE_BOUNDS_LEAST of them or one for
** every CHOICE_CHARS_PER_BOUND characters the list holds, whichever is
** more.  A bound costs a glyph of each character the list holds, so at
** that room a list drawn round after round in more states than it keeps
** finds again at most what a pass over its choices costs, and the table
** (at most four 80-byte slots for each bound it may keep) stays under 3
** bytes for each character held, less than the list's own set of them. */
enum { CHOICE_INKS = 4, CHOICE_BOUNDS_LEAST = 8, CHOICE_CHARS_PER_BOUND = 128 };

/* Where the first upto choices of a list ink when drawn in a style with
** the attribute at a scale and size (the key: of the style only what
** reaches where glyphs and boxes lie, not its colours; and the screen's
** depth): choice k from its pen + left to its pen + width + right along a
** row, and from its top + top to its top + height + bottom down a column
** (its ascent, the baseline's place below its top, taken in).  known is
** false when the library could not tell: then nothing of the list is
** passed.  80 bytes: a list holds one for each of the first CHOICE_INKS
** styles and states it is drawn in, and one bound from its characters
** (ChoiceListBound) for each of as many others as its table keeps. */
struct ChoiceInk {
  const FontCacheEntry *font;
  int32_t scale, size;  /* the attribute's before the style is set */
  uint32_t flags;
  int32_t horScale, letterExtra, spaceExtra;
  uint16_t textSize, encoding;
  uint8_t depth;
  bool known;
  bool bounded; /* a bound from the characters (upto: the choices classed); in a table, a slot in use */
  int32_t upto;
  uint32_t hash; /* a bound's key hashed under its table's seed */
  int64_t left, right, top, bottom;
};

/* What docs/pageruntime.md says an entry costs. */
static_assert(sizeof(ChoiceInk) == 80, "a list's ink in one style and state is 80 bytes");

/* A list's bounds: slots (a power of two, at least CHOICE_BOUNDS_SLOTS)
** entries placed at their key's hash and probed forward from it, none
** empty between; count in use, never more than half the slots, so that
** every probe ends.  The entries follow the header in one block. */
struct ChoiceBounds {
  uint64_t seed;
  uint32_t slots, count;
  uint32_t hand; /* where the next to give way is looked for */
  uint32_t pad;
};
enum { CHOICE_BOUNDS_SLOTS = 2 * CHOICE_BOUNDS_LEAST };
static_assert(sizeof(ChoiceBounds) % alignof(ChoiceInk) == 0, "the slots follow the header aligned");

static ChoiceInk *ChoiceBoundsSlots(ChoiceBounds *t) { return (ChoiceInk *)(t + 1); }

static uint64_t selectBoundsFound = 0;
uint64_t SelectBoundsFound() { return selectBoundsFound; }
uint32_t ChoiceListBoundsKept(const ChoiceList *l) { return l->bounds ? l->bounds->count : 0; }

/* The most bounds l keeps, as many as the characters it holds now allow. */
static uint32_t ChoiceBoundsRoom(const ChoiceList *l) {
  const int64_t n = GfxCharCount(&l->classes) / CHOICE_CHARS_PER_BOUND;
  return (uint32_t)std::min<int64_t>(std::max<int64_t>(n, CHOICE_BOUNDS_LEAST), INT32_MAX / 4 / sizeof(ChoiceInk));
}
uint32_t ChoiceListBoundsRoom(const ChoiceList *l) { return ChoiceBoundsRoom(l); }

static ChoiceInk ChoiceInkKey(const TextStyle *style, TextState at, int32_t depth) {
  ChoiceInk e{};
  e.font = style->font;
  e.scale = (int32_t)at.scale, e.size = (int32_t)at.size;
  e.flags = style->flags;
  e.horScale = style->horScale, e.letterExtra = style->letterExtra, e.spaceExtra = style->spaceExtra;
  e.textSize = style->size, e.encoding = style->encoding;
  e.depth = (uint8_t)depth;
  return e;
}

static bool ChoiceInkIs(const ChoiceInk *e, const ChoiceInk *key) {
  return e->font == key->font && e->scale == key->scale && e->size == key->size && e->flags == key->flags &&
         e->horScale == key->horScale && e->letterExtra == key->letterExtra && e->spaceExtra == key->spaceExtra &&
         e->textSize == key->textSize && e->encoding == key->encoding && e->depth == key->depth;
}

/* Every byte of key's fields (ChoiceInkIs compares), under seed. */
static uint32_t ChoiceInkHash(uint64_t seed, const ChoiceInk *key) {
  unsigned char bytes[sizeof key->font + 6 * 4 + 2 * 2 + 1];
  unsigned char *at = bytes;
  auto put = [&](const void *p, size_t n) { std::memcpy(at, p, n), at += n; };
  put(&key->font, sizeof key->font);
  put(&key->scale, 4), put(&key->size, 4), put(&key->flags, 4);
  put(&key->horScale, 4), put(&key->letterExtra, 4), put(&key->spaceExtra, 4);
  put(&key->textSize, 2), put(&key->encoding, 2), put(&key->depth, 1);
  return (uint32_t)hb_Hash(seed, bytes, sizeof bytes);
}

/* The exact entry of l for key: the one kept, else a new one while l
** holds fewer than CHOICE_INKS (none is replaced: a list drawn in more
** states than that, round after round, would find every choice's ink
** again at every drawing; a bound, which costs the characters and not
** the choices, stands for the others).  Null past them or when memory is
** short. */
static ChoiceInk *ChoiceInkSlot(ChoiceList *l, const ChoiceInk *key) {
  for (uint32_t i = 0; i < l->inkCount; i++)
    if (ChoiceInkIs(&l->inks[i], key)) return &l->inks[i];
  if (l->inkCount >= CHOICE_INKS) return nullptr;
  ChoiceInk *more = (ChoiceInk *)PekAlloc((size_t)(l->inkCount + 1) * sizeof(ChoiceInk));
  if (!more) return nullptr;
  if (l->inkCount) std::memcpy(more, l->inks, (size_t)l->inkCount * sizeof(ChoiceInk));
  PekFree(l->inks);
  l->inks = more;
  ChoiceInk *e = &l->inks[l->inkCount++];
  *e = *key;
  e->known = true;
  e->left = e->top = INT32_MAX, e->right = e->bottom = INT32_MIN;
  return e;
}

/* The bound l keeps for key, or null. */
static ChoiceInk *ChoiceBoundFind(ChoiceList *l, const ChoiceInk *key) {
  ChoiceBounds *t = l->bounds;
  if (!t) return nullptr;
  ChoiceInk *slot = ChoiceBoundsSlots(t);
  const uint32_t hash = ChoiceInkHash(t->seed, key), mask = t->slots - 1;
  for (uint32_t i = hash & mask; slot[i].bounded; i = (i + 1) & mask)
    if (slot[i].hash == hash && ChoiceInkIs(&slot[i], key)) return &slot[i];
  return nullptr;
}

uint32_t ChoiceListBoundsFindable(const ChoiceList *l) {
  ChoiceBounds *t = l->bounds;
  uint32_t found = 0;
  for (uint32_t i = 0; t && i < t->slots; i++) {
    ChoiceInk *e = &ChoiceBoundsSlots(t)[i];
    found += e->bounded && ChoiceBoundFind((ChoiceList *)l, e) == e;
  }
  return found;
}

/* A table of slots slots holding t's entries (none when t is null), with
** t's seed or a new one; null when memory is short. */
static ChoiceBounds *ChoiceBoundsMake(const ChoiceBounds *t, uint32_t slots) {
  ChoiceBounds *n = (ChoiceBounds *)PekAllocZero(sizeof(ChoiceBounds) + (size_t)slots * sizeof(ChoiceInk));
  if (!n) return nullptr;
  n->seed = t ? t->seed : hb_Seed();
  n->slots = slots;
  if (!t) return n;
  ChoiceInk *to = ChoiceBoundsSlots(n);
  const ChoiceInk *from = ChoiceBoundsSlots((ChoiceBounds *)t);
  for (uint32_t i = 0; i < t->slots; i++) {
    if (!from[i].bounded) continue;
    uint32_t j = from[i].hash & (slots - 1);
    while (to[j].bounded) j = (j + 1) & (slots - 1);
    to[j] = from[i];
  }
  n->count = t->count;
  return n;
}

/* Empties slot i of t, moving back the entries after it that could no
** longer be found past the gap (none moves before its own place). */
static void ChoiceBoundsRemove(ChoiceBounds *t, uint32_t i) {
  ChoiceInk *slot = ChoiceBoundsSlots(t);
  const uint32_t mask = t->slots - 1;
  slot[i].bounded = false;
  t->count--;
  for (uint32_t j = (i + 1) & mask; slot[j].bounded; j = (j + 1) & mask) {
    const uint32_t home = slot[j].hash & mask;
    /* j's entry stays when its place lies after the gap, up to j. */
    if (((j - home) & mask) < ((j - i) & mask)) continue;
    slot[i] = slot[j];
    slot[j].bounded = false;
    i = j;
  }
}

/* A new bound of l for key (not kept), yet to be found (upto -1): while
** l keeps fewer than ChoiceBoundsRoom, one more (the table doubling when
** half full); else it takes the place of the entry at its key's place,
** or, that one empty, of the next entry from the table's hand.  Null
** only when memory is short and l keeps no table. */
static ChoiceInk *ChoiceBoundAdd(ChoiceList *l, const ChoiceInk *key) {
  ChoiceBounds *t = l->bounds;
  const uint32_t room = ChoiceBoundsRoom(l);
  if (!t && !(t = l->bounds = ChoiceBoundsMake(nullptr, CHOICE_BOUNDS_SLOTS))) return nullptr;
  if (t->count < room && 2 * (t->count + 1) > t->slots) {
    if (ChoiceBounds *grown = ChoiceBoundsMake(t, t->slots * 2)) PekFree(t), t = l->bounds = grown;
  }
  ChoiceInk *slot = ChoiceBoundsSlots(t);
  const uint32_t hash = ChoiceInkHash(t->seed, key), mask = t->slots - 1;
  uint32_t i = hash & mask;
  if (t->count < room && 2 * (t->count + 1) <= t->slots) {
    while (slot[i].bounded) i = (i + 1) & mask;
    t->count++;
  } else if (!slot[i].bounded) {
    /* Full: key takes its own place and another gives way, the hand
    ** going round the table so that each gives way in turn. */
    uint32_t out = t->hand & mask;
    while (!slot[out].bounded) out = (out + 1) & mask;
    t->hand = out + 1;
    ChoiceBoundsRemove(t, out);
    /* The removal moves nothing into a place before its own: the empty
    ** place at key's is found again from it. */
    while (slot[i].bounded) i = (i + 1) & mask;
    t->count++;
  }
  ChoiceInk *e = &slot[i];
  *e = *key;
  e->bounded = true;
  e->hash = hash;
  e->known = true;
  e->upto = -1;
  return e;
}

/* The ink of every summed choice of l drawn in style at the state given:
** kept from an earlier drawing, the choices summed since gauged; else
** gauged in one pass over the list.  Null when l keeps no entry for it. */
static const ChoiceInk *ChoiceInkOf(ChoiceList *l, const TextStyle *style, TextState at) {
  if (selectKeepNoInk) return nullptr;
  const ChoiceInk key = ChoiceInkKey(style, at, GfxScreenDepth());
  ChoiceInk *e = ChoiceInkSlot(l, &key);
  if (!e || !e->known || e->upto == l->summed) return e;
  GfxInkGauge gauge(style, (int32_t)at.scale, (int32_t)at.size);
  selectChoicesGauged += (uint64_t)(l->summed - e->upto);
  for (int32_t k = e->upto; k < l->summed; k++) {
    const Choice *c = &l->at[k];
    GfxInk ink;
    if (!gauge.Run(ChoiceText(l, c), (int32_t)c->length, &ink)) {
      e->known = false;
      break;
    }
    e->left = std::min(e->left, ink.left);
    e->right = std::max(e->right, ink.right - c->width);
    e->top = std::min(e->top, c->ascent + ink.top);
    e->bottom = std::max(e->bottom, c->ascent + ink.bottom - c->height);
  }
  e->upto = l->summed;
  return e;
}

/* Where the summed choices of l may ink drawn in style at the state
** given, whatever they are, from what the state does to their characters
** alone: along a row from the pen, down a column from the choice's top.
** The list's characters, each once, the most a choice holds and its
** ascents are found once, in one pass over what was summed since; a
** state then costs those characters, not the choices.  False when the
** library cannot tell. */
static bool ChoiceListBound(ChoiceList *l, const TextStyle *style, TextState at, bool vertical, GfxInk *ink) {
  /* Kept in l's table until the list grows: a bound costs each character
  ** the list holds, too much for each row and column at each drawing. */
  const ChoiceInk key = ChoiceInkKey(style, at, GfxScreenDepth());
  ChoiceInk *e = ChoiceBoundFind(l, &key);
  if (e && e->upto == l->summed) {
    if (!e->known) return false;
    *ink = GfxInk{e->left, e->right, e->top, e->bottom};
    if (vertical && l->classed) ink->top += l->ascentLow, ink->bottom += l->ascentHigh;
    return true;
  }
  GfxInkGauge gauge(style, (int32_t)at.scale, (int32_t)at.size);
  const int32_t encoding = l->classes.encoding;
  gauge.Classify(&l->classes, nullptr, 0);
  if (l->classes.encoding != encoding) l->classed = 0;
  if (l->classed == 0) l->longest = 0, l->ascentLow = INT32_MAX, l->ascentHigh = INT32_MIN;
  for (int32_t k = l->classed; k < l->summed; k++) {
    const Choice *c = &l->at[k];
    const int64_t units = gauge.Classify(&l->classes, ChoiceText(l, c), (int32_t)c->length);
    l->longest = std::max<int32_t>(l->longest, (int32_t)std::min<int64_t>(units, INT32_MAX));
    l->ascentLow = std::min(l->ascentLow, c->ascent), l->ascentHigh = std::max(l->ascentHigh, c->ascent);
  }
  l->classed = l->summed;
  /* Added once the characters are classed: the room follows them. */
  if (!e) e = ChoiceBoundAdd(l, &key);
  selectBoundsFound++;
  const bool known = gauge.Bound(&l->classes, l->longest, ink);
  if (e) {
    e->known = known, e->upto = l->summed;
    e->left = ink->left, e->right = ink->right, e->top = ink->top, e->bottom = ink->bottom;
  }
  if (!known) return false;
  if (vertical && l->classed) ink->top += l->ascentLow, ink->bottom += l->ascentHigh;
  return true;
}

/* ---- the walk ---- */

/* The pens a row or a column moves along: choice i of the select starts
** at origin + its list's offset + the sum of the measures before it in
** its list + i * gap. */
struct ChoiceWalk {
  int64_t origin, gap;
  int64_t low, high;  /* the screen's edges along the walk */
  bool vertical;      /* heights summed, not widths */
  bool row;           /* separators drawn after all but the last */
  bool skip;          /* what lies off the screen may be passed */
  int32_t count;      /* the select's choices */
  int32_t next;       /* the choice after the last one drawn */
  TextState in;       /* the text attribute's before the select */
  /* The states a plain choice is drawn at: before the current one, and
  ** after it (a row's separators too, in the text style). */
  TextState plain[2];
  /* A separator inks from its pen + sepBefore to its pen + sepAfter (a
  ** column has none: the widest bounds that take nothing in). */
  int64_t sepBefore, sepAfter;
  /* The list walked: its plain choices ink from their pens + before to
  ** their pens + extent + after, and to their pens + afterPen (reach
  ** known). */
  bool reach;
  int64_t before, after, afterPen;
};

/* Whether ink from a to b (inclusive, along the walk) shows nothing: its
** pens lie within, so past the library's 16.16 range nothing is drawn;
** within it the library's sums do not wrap and the ink is where it says. */
static bool InkOffScreen(const ChoiceWalk *k, int64_t a, int64_t b) {
  if (a > 32767 || b < -32768) return true;
  if (a < -32768 || b > 32767) return false;
  return b < k->low || a >= k->high;
}

/* Sets the walk's screen, states and separators.  The attribute's state
** before the select tells what each choice is drawn at: a plain choice
** before the current one, the current one, a plain one after it. */
static void ChoiceWalkScreen(ChoiceWalk *k, const SelectWidget *s, bool vertical) {
  PekRect screen{};
  k->vertical = vertical;
  k->row = !vertical;
  k->count = SelectChoiceCount(s);
  k->next = 0;
  k->skip = !selectDrawEvery && GfxScreenRect(&screen);
  const TextState in = k->in = {GfxTextScaleNow(), GfxTextSizeNow()};
  const TextState before = StyleApply(in, &s->style);
  const TextState lit = StyleApply(s->current > 0 ? before : in, &s->highlightStyle);
  k->plain[0] = before, k->plain[1] = StyleApply(lit, &s->style);
  k->sepBefore = INT32_MAX, k->sepAfter = INT32_MIN;
  for (int p = 0; k->row && k->skip && p < 2; p++) {
    GfxInkGauge gauge(&s->style, (int32_t)k->plain[p].scale, (int32_t)k->plain[p].size);
    GfxInk ink;
    if (!gauge.Run(kSeparator, 3, &ink)) k->skip = false;
    k->sepBefore = std::min(k->sepBefore, ink.left), k->sepAfter = std::max(k->sepAfter, ink.right);
  }
  k->low = vertical ? (int64_t)screen.y : (int64_t)screen.x;
  k->high = vertical ? (int64_t)screen.y + screen.h : (int64_t)screen.x + screen.w;
}

/* Sets the reach of list l's plain choices, at both states a plain choice
** is drawn at; none when the walk passes nothing or a gauge failed. */
static void ChoiceWalkReach(ChoiceWalk *k, const SelectWidget *s, ChoiceList *l) {
  k->reach = false;
  if (!k->skip) return;
  k->before = INT32_MAX, k->after = k->afterPen = INT32_MIN;
  for (const TextState &at : k->plain) {
    if (const ChoiceInk *e = ChoiceInkOf(l, &s->style, at)) {
      if (!e->known) return;
      k->before = std::min(k->before, k->vertical ? e->top : e->left);
      k->after = std::max(k->after, k->vertical ? e->bottom : e->right);
      continue;
    }
    GfxInk ink;
    if (!ChoiceListBound(l, &s->style, at, k->vertical, &ink)) return;
    k->before = std::min(k->before, k->vertical ? ink.top : ink.left);
    k->afterPen = std::max(k->afterPen, k->vertical ? ink.bottom : ink.right);
  }
  k->reach = true;
}

static int64_t ChoiceExtent(const ChoiceWalk *k, const Choice *c) { return k->vertical ? c->height : c->width; }

/* Whether plain choice c at pen shows nothing, with its separator. */
static bool ChoiceOffScreen(const ChoiceWalk *k, const Choice *c, int64_t pen) {
  const int64_t extent = ChoiceExtent(k, c);
  return InkOffScreen(k, pen + std::min(k->before, extent + k->sepBefore),
                      pen + std::max(extent + std::max(k->after, k->sepAfter), k->afterPen));
}

/* Whether the plain choices from pen to end (the next one's pen) show
** nothing, with their separators: every extent and the gap are at least
** 0, so each pen lies between and each choice ends by end - gap. */
static bool ChoicesOffScreen(const ChoiceWalk *k, int64_t pen, int64_t end) {
  return InkOffScreen(k, pen + std::min(k->before, k->sepBefore),
                      end - k->gap + std::max({k->after, k->sepAfter, k->afterPen}));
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
** whole blocks of plain choices off the screen are passed when the list's
** measures go forward, then single plain choices likewise. */
template <typename Draw>
static void ChoiceListWalk(SelectWidget *s, ChoiceWalk *k, ChoiceList *l, int32_t base, int64_t offset, Draw draw) {
  if (!l) return;
  ChoiceWalkReach(k, s, l);
  const bool blocks = k->reach && !l->unordered && k->gap >= 0;
  for (int32_t first = 0; first < l->count; first += CHOICE_BLOCK) {
    const int32_t last = first + CHOICE_BLOCK < l->count ? first + CHOICE_BLOCK : l->count;
    const ChoiceBlock *b = &l->blocks[first / CHOICE_BLOCK];
    int64_t pen = k->origin + offset + (k->vertical ? b->height : b->width) + (int64_t)(base + first) * k->gap;
    const bool current = s->current >= base + first && s->current < base + last;
    if (blocks && !current) {
      const int64_t after = last < l->count ? (k->vertical ? b[1].height : b[1].width) : (k->vertical ? l->heightSum : l->widthSum);
      if (ChoicesOffScreen(k, pen, k->origin + offset + after + (int64_t)(base + last) * k->gap)) continue;
    }
    for (int32_t j = first; j < last; j++) {
      Choice *c = &l->at[j];
      if (!k->reach || base + j == s->current || !ChoiceOffScreen(k, c, pen)) ChoiceWalkDraw(s, k, base + j, l, c, pen, draw);
      pen += ChoiceExtent(k, c) + k->gap;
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
    SelectDrawAt(ChoiceStyle(s, i), ChoiceText(l, c), (int32_t)c->length, x, y + c->ascent);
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
    SelectDrawAt(ChoiceStyle(s, i), ChoiceText(l, c), (int32_t)c->length, x, y + c->ascent);
    selectChoicesDrawn++;
    if (i + 1 < count) SelectDrawAt(&s->style, kSeparator, 3, x + c->width, y + c->ascent);
  });
}

void SelectDrawAll(SelectWidget *s) {
  if (s->selectFlags & SELECT_VERTICAL)
    SelectDrawColumn(s);
  else
    SelectDrawRow(s);
}
