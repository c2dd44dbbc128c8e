/*
** The small UTF-8 decoder of the runtime: one- to three-byte sequences
** (overlong forms accepted as they decode); four-byte and longer sequences,
** a continuation byte first and a missing continuation do not decode.
*/
#ifndef PAGERUNTIME_UTF8_H
#define PAGERUNTIME_UTF8_H

#include <cstdint>

/* The character at p and its length in bytes, or -1 (length untouched). */
int32_t Utf8DecodeChar(const uint8_t *p, int32_t available, int32_t *length);
/* Whole characters from the start, at most `most`, stopping at the end of
** the bytes or at the first sequence that does not decode; *used gets
** their byte count. */
int32_t Utf8CountChars(const uint8_t *p, int32_t available, int32_t most, int32_t *used);

#endif
