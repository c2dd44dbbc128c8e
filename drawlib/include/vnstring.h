/*
** Helpers for zero-terminated strings (duplicate, case-insensitive compare,
** number parsing and printing) and vnString, the library's owned string.
*/
#ifndef VNSTRING_H
#define VNSTRING_H

#include <cstdint>

#include "vntypes.h"

/* A heap copy of s (nil for nil); the owner frees it with vnMemory::Delete. */
char *vnStrDup(const char *s);

/* ASCII letters only; every other byte is returned unchanged. */
inline char vnToLower(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c + ('a' - 'A')) : c; }

/* -1, 0 or 1 after lowering ASCII letters; NCase looks at most n characters. */
int vnStrCaseCompare(const char *a, const char *b);
int vnStrNCaseCompare(const char *a, const char *b, int32_t n);

/* Length-prefixed (first byte the length) <-> zero-terminated; both return
** out.  A text longer than 255 characters is cut to 255 in the prefixed
** form, whose length byte cannot say more. */
char *vnPStrToCStr(const unsigned char *prefixed, char *out);
unsigned char *vnCStrToPStr(const char *text, unsigned char *out);

/* Skips bytes that read below 33 as signed chars, never the terminator. */
const char *vnSkipSpace(const char *s);
/* Skips space, commas and control characters, never the terminator. */
const char *vnSkipSeparators(const char *s);
/* Skips space and one optional '-' (sign -1, else +1) and space again; nil
** at the end of the text. */
const char *vnSkipSign(const char *s, int *sign);

/* Number parsing.  Each returns the position after the number, or nil with
** out untouched when there is no number (the end of the text, or no digit
** where one must start).  Values wrap to 32 bits. */
const char *vnParseInt(const char *s, int32_t *out);
const char *vnParseFixed(const char *s, vnFixed *out);
const char *vnParseInts(const char *s, int32_t count, int32_t out[]);
const char *vnParseFixeds(const char *s, int32_t count, vnFixed out[]);

/* Decimal text of v into out (12 bytes are enough); returns the position
** after the terminating zero. */
char *vnIntToString(int32_t v, char *out);
/* v as a decimal number with up to four fraction digits, trailing zeros
** dropped (out needs 13 bytes); the sign is written apart from the integer
** part so that -0.5 keeps it.  Returns the position after the terminator. */
char *vnFixedToString(vnFixed v, char *out);

/* First occurrence of needle in text, or nil. */
const char *vnStrStr(const char *text, const char *needle);

/*
** vnString: fLength characters and a terminator in a heap block of
** fLength + 1 bytes.  The empty string owns nothing: fChars points at its
** own fLength word, whose value 0 reads as the empty text.  Every operation
** (Swap included) keeps that true.
*/
class vnString {
 public:
  vnString();
  vnString(const char *s);
  vnString(const char *s, uint32_t n);
  explicit vnString(uint32_t n);
  vnString(const vnString &src);
  ~vnString();

  void Swap(vnString &other);
  vnString &operator=(const char *s);
  vnString &operator=(const vnString &src);
  void Set(const char *s, uint32_t n);
  void SetLength(uint32_t n);

  void Append(const char *s);
  void AppendInt(int32_t v);
  void AppendFixed(vnFixed v);

  const char *Chars() const { return fChars; }
  char *Chars() { return fChars; }
  uint32_t Length() const { return fLength; }
  bool IsEmpty() const { return fLength == 0; }
  char *CharAt(uint32_t i);

  int Compare(const char *s) const;
  int CaseCompare(const char *s) const;
  const char *Find(const char *s) const;
  bool StartsWith(const char *s) const;
  bool EndsWith(const char *s) const;
  void Substring(vnString *out, uint32_t start, uint32_t n) const;
  void Fill(char ch);

 private:
  void InitEmpty() { fLength = 0; fChars = (char *)&fLength; }
  void InitStorage(uint32_t n);
  void FreeStorage();

  uint32_t fLength;
  char *fChars;
};

vnString operator+(const vnString &a, const vnString &b);
vnString operator+(const vnString &a, const char *b);
vnString operator+(const char *a, const vnString &b);

#endif
