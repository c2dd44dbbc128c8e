/*
** The choice lists of selects: a list of choices is one array of
** (offset, length, measures) over one text, so a choice costs its 20
** bytes, not a block of its own (a page of 15 selects naming one 1 MB
** string "|a|a|..." made 7.5 million blocks and half a gigabyte).
**
** The list a "choices" string makes lies over the page's own bytes, is
** made once per string and pair of styles as they measure, and is shared
** by every select naming that string in styles that measure alike,
** whichever object names it (the frame frees it with the page): a choice
** keeps the measures of its first drawing, which must suit every select
** drawing it.  The frame finds a list in a table keyed by the string's
** place and the measuring attributes of both styles, hashed under a seed
** of the table's own, so that neither the number of pairs of styles nor
** the order of listing makes a select pass other lists or make its list
** again.
**
** A select that a script adds a choice to keeps sharing the page's list:
** its own buffers (freed on unload, growing by doubling) hold only what
** was added, the choices that follow the shared ones.  A choice is
** measured once, in the style of its first drawing, and keeps those
** measurements in either style.
*/
#include <cstring>

#include "pageruntime/pekalloc.h"
#include "platform/hashbytes.h"
#include "selectlocal.h"
#include "winhost/log.h"

/* What a choice costs, as docs/pageruntime.md says. */
static_assert(sizeof(Choice) == 20, "a choice is 20 bytes");
static_assert(sizeof(ChoiceBlock) == 16, "a block of choices is indexed in 16 bytes");
static_assert(sizeof(ChoiceList) + 4 * sizeof(ChoiceList *) == 296, "a list and its slots in the table are 296 bytes");

static uint64_t ChoiceBlocksFor(uint64_t choices) { return (choices + CHOICE_BLOCK - 1) / CHOICE_BLOCK; }

void ChoiceListFree(ChoiceList *l) {
  if (!l) return;
  PekFree(l->at);
  PekFree(l->blocks);
  PekFree(l->own);
  PekFree(l->inks);
  PekFree(l->bounds);
  GfxCharClassesFree(&l->classes);
  PekFree(l);
}

/* Makes room for n choices and text bytes in total in an own list, the
** held ones copied; false when memory is short or the sizes pass 32 bits
** (the choices held stay as they are). */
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
ChoiceList *PageChoices(Frame *frame, const char *list, const SelectWidget *s) {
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

void ChoiceMeasure(ChoiceList *l, int32_t k, const TextStyle *style) {
  Choice *c = &l->at[k];
  if (c->measured) return;
  GfxMeasureText(style, ChoiceText(l, c), (int32_t)c->length, &c->width, &c->height, &c->ascent);
  c->measured = 1;
}
