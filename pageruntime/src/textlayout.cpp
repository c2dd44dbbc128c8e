/*
** Text layout.  Positions are byte offsets: a word cut because it is too
** wide may be cut inside a multi-byte character, which then draws as the
** font's missing glyph on both lines.
*/
#include "pageruntime/textlayout.h"

#include "pageruntime/widgettypes.h"

static bool TextIsSpace(uint8_t c) { return c == 32 || (c >= 9 && c <= 13); }

bool TextNextWord(const char *text, int32_t length, int32_t *pos, TextWord *word) {
  int32_t p = *pos;
  while (p < length && TextIsSpace((uint8_t)text[p])) p++;
  if (p >= length) {
    *pos = p;
    return false;
  }
  word->start = p;
  while (p < length && !TextIsSpace((uint8_t)text[p])) p++;
  word->end = p;
  *pos = p;
  return true;
}

int32_t TextSplitWords(const char *text, int32_t length, TextWord *words, int32_t maxWords) {
  int32_t n = 0, pos = 0;
  while (n < maxWords && TextNextWord(text, length, &pos, &words[n])) n++;
  return n;
}

namespace {

/* Measures text[start, end); the first measurement of a layout gives the
** ascent. */
struct Measurer {
  const TextStyle *style;
  const char *text;
  bool measured;
  int32_t ascent;
  int32_t Width(int32_t start, int32_t end) {
    int32_t width = 0, asc = 0;
    GfxMeasureText(style, text + start, end - start, &width, nullptr, &asc);
    if (!measured) ascent = asc;
    measured = true;
    return width;
  }
};

}  // namespace

int32_t TextBreakLines(const TextStyle *style, const char *text, int32_t length, int32_t maxWidth,
                       TextLayoutLine *lines, int32_t maxLines, int32_t *ascent) {
  TextWord words[TEXT_MAX_WORDS];
  int32_t count = TextSplitWords(text, length, words, TEXT_MAX_WORDS);
  Measurer m = {style, text, false, 0};
  int32_t w = 0, n = 0, lastFit = 0;
  while (w < count && n < maxLines) {
    int32_t start = words[w].start, j = w;
    lines[n].start = start;
    while (j < count) {
      int32_t width = m.Width(start, words[j].end);
      if (width > maxWidth) break;
      lastFit = width;
      j++;
    }
    if (j == w) {
      /* The first word alone is too wide: cut it to a piece strictly
      ** narrower than the width (possibly empty); the rest starts the
      ** next line. */
      int32_t end = words[w].end, width = 0;
      do {
        end--;
        width = m.Width(start, end);
      } while (width >= maxWidth && end > start);
      lines[n].end = end;
      lines[n].width = width;
      n++;
      words[w].start = end;
      continue;
    }
    lines[n].end = words[j - 1].end;
    lines[n].width = lastFit;
    n++;
    w = j;
  }
  *ascent = m.measured ? m.ascent : 0;
  return n;
}

void TextLayoutDraw(const TextStyle *style, const char *text, int32_t length, const PekRect *r, uint32_t align) {
  TextLayoutLine lines[TEXT_MAX_LINES];
  int32_t ascent = 0;
  int32_t n = TextBreakLines(style, text, length, r->w, lines, TEXT_MAX_LINES, &ascent);
  int64_t y = (int64_t)r->y + ascent;
  int32_t size = style->size;
  int64_t room = (int64_t)r->h - (int64_t)n * size;
  if (room > 0) {
    if (align & 4) y += room / 2;
    else if (align & 8) y += room;
  }
  GfxSetTextStyle(style);
  for (int32_t i = 0; i < n; i++, y += size) {
    int64_t x = (int64_t)r->x + AlignShift(align & 3, r->w, lines[i].width);
    /* GfxDrawText refuses positions outside 16-bit coordinates. */
    if (y > INT32_MAX) break;
    GfxDrawText(text + lines[i].start, lines[i].end - lines[i].start, (int32_t)x, (int32_t)y);
  }
}
