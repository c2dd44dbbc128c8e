/*
** Conversions between UTF-8 and 16-bit units.  Only the Basic Multilingual
** Plane is handled: sequences of one to three bytes, no surrogate logic.
**
** Text handed to these routines may come from files, so every decoder is
** bounded by a byte length: a sequence cut short by the end of the text is
** reported as malformed and never read past its end.
*/
#ifndef VNUNICODE_H
#define VNUNICODE_H

#include <cstdint>

/* True for any byte that is not a continuation byte (10xxxxxx). */
inline bool vnUTF8_IsLeadByte(uint8_t byte) { return (byte & 0xC0) != 0x80; }

/* Decodes one character at *cursor, which must not reach stop, and moves
** the cursor past it.  A malformed or cut-short sequence is reported ("bad
** UTF8 byte", "bad middle UTF8"); the cursor then moves to stop, so a
** caller's loop ends cleanly, and 0 is returned. */
uint16_t vnUTF8_DecodeChar(const char **cursor, const char *stop);

/* Unbounded form for text the library built itself (always complete); a
** zero byte ends any sequence, so it never reads past a terminated text. */
uint16_t vnUTF8_DecodeChar(const char **cursor);

/* With out: decodes byteLength bytes into out and returns the number of
** units stored (decoding ends at the first malformed sequence).  With out
** nil: the number of lead bytes, the character count without decoding. */
int32_t vnUTF8_ToUTF16(int32_t byteLength, const char *text, uint16_t *out);

/* Bytes taken by the first count characters, never more than byteLength. */
int32_t vnUTF8_CharsToBytes(int32_t count, int32_t byteLength, const char *text);

/* Encodes one unit into out (room for 3 bytes); returns 1, 2 or 3. */
int32_t vnUTF16_ToUTF8Char(uint16_t unit, char *out);

/* Encodes count units; returns the bytes written (3 * count at most). */
int32_t vnUTF16_ToUTF8(int32_t count, const uint16_t *units, char *out);

#endif
