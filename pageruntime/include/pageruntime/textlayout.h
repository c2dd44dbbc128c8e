/*
** Text layout: words split at white space, broken into lines that fit a
** width, and drawn with horizontal and vertical alignment.  Layouts are
** bounded: at most TEXT_MAX_WORDS words and TEXT_MAX_LINES lines, in
** records on the caller's stack; what lies beyond is not laid out.
*/
#ifndef PAGERUNTIME_TEXTLAYOUT_H
#define PAGERUNTIME_TEXTLAYOUT_H

#include <cstdint>

#include "pageruntime/gfx.h"

enum { TEXT_MAX_WORDS = 100, TEXT_MAX_LINES = 20 };

/* Byte positions in the text; end is exclusive. */
struct TextWord {
  int32_t start, end;
};

struct TextLayoutLine {
  int32_t start, end, width;
};

/* White space is the bytes 9 to 13 and 32.  False when no word is left
** from *pos; else the word and *pos at its end. */
bool TextNextWord(const char *text, int32_t length, int32_t *pos, TextWord *word);
int32_t TextSplitWords(const char *text, int32_t length, TextWord *words, int32_t maxWords);
/* Breaks the first TEXT_MAX_WORDS words into at most maxLines lines no
** wider than maxWidth; a word wider than that alone is cut into pieces each
** strictly narrower (or empty, when not even one byte fits).  *ascent is
** the style's ascent from the first measurement, 0 when nothing was
** measured. */
int32_t TextBreakLines(const TextStyle *style, const char *text, int32_t length, int32_t maxWidth,
                       TextLayoutLine *lines, int32_t maxLines, int32_t *ascent);
/* Draws the text broken into at most TEXT_MAX_LINES lines of the style's
** size in the rectangle, aligned by WidgetGetAlignFlags bits. */
void TextLayoutDraw(const TextStyle *style, const char *text, int32_t length, const PekRect *r, uint32_t align);

#endif
