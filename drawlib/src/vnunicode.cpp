/*
** UTF-8 <-> 16-bit units.  The decoder takes an optional end: with one, a
** sequence cut short by the end of the text is malformed, so no byte at or
** past the end is ever read (page text comes from files and is not
** terminated).  Without one, a zero byte is never a continuation byte and so
** ends any sequence before the terminator is passed.
*/
#include "vnunicode.h"

#include "vntypes.h"

/* The low six bits of the continuation byte at p, or -1 after a report when
** there is none (end of text, or a byte that is not 10xxxxxx). */
static int uni_cont(const char *p, const char *stop) {
  if ((stop != nullptr && p >= stop) || ((uint8_t)*p & 0xC0) != 0x80) {
    vnAssertFunc(__LINE__, __FILE__, "bad middle UTF8");
    return -1;
  }
  return (uint8_t)*p & 63;
}

/* Decodes one character into *ch and moves the cursor past it.  On a
** malformed sequence answers false, *ch = 0, and the cursor goes to stop
** (or past the bytes examined when there is no stop, never past a zero). */
static bool uni_decode(const char **cursor, const char *stop, uint16_t *ch) {
  const char *p = *cursor;
  signed char b = (signed char)*p;
  int lead = (uint8_t)b, c1, c2;
  *ch = 0;
  if (b >= 0) {
    *cursor = p + 1;
    *ch = (uint16_t)lead;
    return true;
  }
  if ((lead & 0x60) == 0x40) {
    if ((c1 = uni_cont(p + 1, stop)) < 0) goto bad1;
    *cursor = p + 2;
    *ch = (uint16_t)(((lead & 31) << 6) | c1);
    return true;
  }
  if ((lead & 0x70) != 0x60) {
    vnAssertFunc(__LINE__, __FILE__, "bad UTF8 byte");
    goto bad1;
  }
  if ((c1 = uni_cont(p + 1, stop)) < 0) goto bad1;
  if ((c2 = uni_cont(p + 2, stop)) < 0) goto bad2;
  *cursor = p + 3;
  *ch = (uint16_t)(((lead & 15) << 12) | (c1 << 6) | c2);
  return true;
bad2:
  p++;
bad1:
  *cursor = (stop != nullptr) ? stop : p + 1;
  return false;
}

uint16_t vnUTF8_DecodeChar(const char **cursor, const char *stop) {
  uint16_t ch;
  uni_decode(cursor, stop, &ch);
  return ch;
}

uint16_t vnUTF8_DecodeChar(const char **cursor) {
  uint16_t ch;
  uni_decode(cursor, nullptr, &ch);
  return ch;
}

int32_t vnUTF8_ToUTF16(int32_t byteLength, const char *text, uint16_t *out) {
  if (byteLength <= 0 || text == nullptr) return 0;
  const char *p = text, *stop = text + byteLength;
  int32_t n = 0;
  if (out == nullptr) {
    for (; p < stop; p++)
      if (vnUTF8_IsLeadByte((uint8_t)*p)) n++;
    return n;
  }
  uint16_t ch;
  while (p < stop) {
    /* Most text is ASCII: take it without the general decoder. */
    if ((signed char)*p >= 0) {
      out[n++] = (uint8_t)*p++;
      continue;
    }
    if (!uni_decode(&p, stop, &ch)) break;
    out[n++] = ch;
  }
  return n;
}

int32_t vnUTF8_CharsToBytes(int32_t count, int32_t byteLength, const char *text) {
  if (byteLength <= 0 || text == nullptr) return 0;
  const char *p = text, *stop = text + byteLength;
  for (; count > 0 && p < stop; count--) {
    p++;
    while (p < stop && !vnUTF8_IsLeadByte((uint8_t)*p)) p++;
  }
  return (int32_t)(p - text);
}

int32_t vnUTF16_ToUTF8Char(uint16_t unit, char *out) {
  if (unit < 0x80) {
    out[0] = (char)unit;
    return 1;
  }
  if (unit < 0x800) {
    out[0] = (char)(0xC0 | (unit >> 6));
    out[1] = (char)(0x80 | (unit & 63));
    return 2;
  }
  out[0] = (char)(0xE0 | (unit >> 12));
  out[1] = (char)(0x80 | ((unit >> 6) & 63));
  out[2] = (char)(0x80 | (unit & 63));
  return 3;
}

int32_t vnUTF16_ToUTF8(int32_t count, const uint16_t *units, char *out) {
  int32_t n = 0;
  for (int32_t i = 0; i < count; i++) n += vnUTF16_ToUTF8Char(units[i], out + n);
  return n;
}
