/*
** String helpers and vnString.  Numbers wrap to 32 bits through the wrap
** helpers: parsed text is not trusted to be short.
*/
#include "vnstring.h"

#include <cstring>

#include "platform/wrap32.h"
#include "vnmemory.h"

// Copies the string and its terminator into a vnMemory block; a null string gives null.
char *vnStrDup(const char *s) {
  if (s == nullptr) return nullptr;
  size_t n = std::strlen(s) + 1;
  // The size must fit the int32_t that vnMemory::New takes.
  vnThrowIfFalse(n <= 0x7FFFFFFF);
  char *p = (char *)vnMemory::New((int32_t)n);
  std::memcpy(p, s, n);
  return p;
}

static int str_sign(int d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }

// Compares at most n characters after lowering each, answering -1, 0 or 1; a shared terminator
// ends it early. "abc" against "ABD" gives -1.
int vnStrNCaseCompare(const char *a, const char *b, int32_t n) {
  for (; n > 0; n--, a++, b++) {
    unsigned char ca = (unsigned char)vnToLower(*a), cb = (unsigned char)vnToLower(*b);
    if (ca != cb) return str_sign((int)ca - (int)cb);
    if (ca == 0) return 0;
  }
  return 0;
}

// Passing 0x7FFFFFFF makes the length limit unreachable in practice.
int vnStrCaseCompare(const char *a, const char *b) { return vnStrNCaseCompare(a, b, 0x7FFFFFFF); }

// out must hold n + 1 bytes; memmove allows out to overlap the source, even in place.
char *vnPStrToCStr(const unsigned char *prefixed, char *out) {
  size_t n = prefixed[0];
  std::memmove(out, prefixed + 1, n);
  out[n] = 0;
  return out;
}

// Text longer than 255 bytes is cut to 255, since the length must fit one byte.
unsigned char *vnCStrToPStr(const char *text, unsigned char *out) {
  size_t n = std::strlen(text);
  if (n > 255) n = 255;
  std::memmove(out + 1, text, n);
  out[0] = (unsigned char)n;
  return out;
}

// Skips bytes below 33 (space and control characters); the signed cast makes bytes of 128 and up
// negative, so they are skipped too.
const char *vnSkipSpace(const char *s) {
  while (*s != 0 && (signed char)*s < 33) s++;
  return s;
}

// Commas count as separators too, so "1, 2,3" splits into three numbers.
const char *vnSkipSeparators(const char *s) {
  while (*s != 0 && ((signed char)*s < 33 || *s == ',')) s++;
  return s;
}

// Answers null at the end of the text. Only '-' is a sign; '+' is not accepted, and spaces may
// follow the sign.
const char *vnSkipSign(const char *s, int *sign) {
  s = vnSkipSpace(s);
  if (*s == 0) return nullptr;
  *sign = 1;
  if (*s == '-') {
    *sign = -1;
    s++;
  }
  return vnSkipSpace(s);
}

static bool str_isdigit(char c) { return c >= '0' && c <= '9'; }

/* Reads a run of digits into *value (wrapping); answers the end of the run. */
static const char *str_digits(const char *s, uint32_t *value) {
  // The value wraps modulo 2^32: "4294967297" gives 1.
  uint32_t v = 0;
  while (str_isdigit(*s)) v = v * 10u + (uint32_t)(*s++ - '0');
  *value = v;
  return s;
}

const char *vnParseInt(const char *s, int32_t *out) {
  int sign;
  uint32_t v;
  // A digit must follow the optional sign.
  if ((s = vnSkipSign(s, &sign)) == nullptr || !str_isdigit(*s)) return nullptr;
  // w32_neg negates with wrapping, so an out-of-range value cannot trap.
  s = str_digits(s, &v);
  *out = sign < 0 ? w32_neg((int32_t)v) : (int32_t)v;
  return s;
}

const char *vnParseFixed(const char *s, vnFixed *out) {
  // Only four fractional digits are kept; later ones are consumed and dropped, which truncates.
  static const uint32_t kPow10[5] = {1, 10, 100, 1000, 10000};
  int sign;
  uint32_t whole = 0, frac = 0;
  int digits = 0;
  if ((s = vnSkipSign(s, &sign)) == nullptr) return nullptr;
  // ".5" is accepted, but a bare "." is not; "5." parses as 5.
  if (!str_isdigit(*s) && !(*s == '.' && str_isdigit(s[1]))) return nullptr;
  s = str_digits(s, &whole);
  if (*s == '.') {
    for (s++; str_isdigit(*s); s++) {
      if (digits < 4) {
        frac = frac * 10 + (uint32_t)(*s - '0');
        digits++;
      }
    }
  }
  // "1.5" gives whole 1, frac 5 and digits 1, so v = 65536 + (5 << 16) / 10 = 98304, which is
  // 0x18000. The whole part wraps when shifted.
  uint32_t v = (whole << 16) + (uint32_t)(((uint64_t)frac << 16) / kPow10[digits]);
  *out = sign < 0 ? w32_neg((int32_t)v) : (int32_t)v;
  return s;
}

// Values go into a scratch array, so out is written only when all count values parse; on failure
// the answer is null and out is untouched.
const char *vnParseInts(const char *s, int32_t count, int32_t out[]) {
  if (count <= 0) return s;
  int32_t *tmp = new int32_t[(size_t)count];
  for (int32_t i = 0; i < count && s != nullptr; i++)
    s = vnParseInt(vnSkipSeparators(s), &tmp[i]);
  if (s != nullptr) std::memcpy(out, tmp, sizeof(int32_t) * (size_t)count);
  delete[] tmp;
  return s;
}

// Same all-or-nothing rule as vnParseInts, for fixed values.
const char *vnParseFixeds(const char *s, int32_t count, vnFixed out[]) {
  if (count <= 0) return s;
  vnFixed *tmp = new vnFixed[(size_t)count];
  for (int32_t i = 0; i < count && s != nullptr; i++)
    s = vnParseFixed(vnSkipSeparators(s), &tmp[i]);
  if (s != nullptr) std::memcpy(out, tmp, sizeof(vnFixed) * (size_t)count);
  delete[] tmp;
  return s;
}

/* Digits of u (no sign) at out; returns the position after them. */
static char *str_udec(uint32_t u, char *out) {
  // Ten digits are enough for any 32-bit value.
  char tmp[10];
  int n = 0;
  do {
    tmp[n++] = (char)('0' + u % 10);
    u /= 10;
  } while (u != 0);
  while (n > 0) *out++ = tmp[--n];
  return out;
}

// Writes the sign, the digits and a NUL, answering the position after the NUL; at most 12 bytes.
// INT32_MIN becomes u = 0x80000000, which prints as 2147483648.
char *vnIntToString(int32_t v, char *out) {
  uint32_t u = (uint32_t)v;
  if (v < 0) {
    *out++ = '-';
    u = 0u - u;
  }
  out = str_udec(u, out);
  *out++ = 0;
  return out;
}

// Takes the magnitude by unsigned negation. 0x18000 gives whole 1 and frac (0x8000 * 10000) >> 16
// = 5000, printed as "1.5".
char *vnFixedToString(vnFixed v, char *out) {
  uint32_t a = (uint32_t)v;
  if (v < 0) a = 0u - a;
  uint32_t whole = a >> 16;
  uint32_t frac = ((a & 0xFFFF) * 10000u) >> 16;
  vnASSERT(frac <= 9999, "bad nt");
  /* A value that prints as zero gets no sign. */
  if (v < 0 && (whole != 0 || frac != 0)) *out++ = '-';
  out = str_udec(whole, out);
  if (frac != 0) {
    char digits[4];
    for (int i = 3; i >= 0; i--, frac /= 10) digits[i] = (char)('0' + frac % 10);
    // Trailing zeros are trimmed; frac is nonzero, so at least one digit remains.
    int n = 4;
    while (digits[n - 1] == '0') n--;
    *out++ = '.';
    for (int i = 0; i < n; i++) *out++ = digits[i];
  }
  *out++ = 0;
  return out;
}

const char *vnStrStr(const char *text, const char *needle) {
  vnASSERT(text != nullptr && needle != nullptr, "nil strs");
  return std::strstr(text, needle);
}

/* ---- vnString ---- */

void vnString::InitStorage(uint32_t n) {
  // An empty string takes the InitEmpty form rather than allocating; FreeStorage relies on fLength
  // 0 meaning no owned block.
  if (n == 0) {
    InitEmpty();
    return;
  }
  vnThrowIfFalse(n < 0x7FFFFFFF);
  // One extra byte holds the terminator; the other bytes start uninitialized.
  fChars = (char *)vnMemory::New((int32_t)(n + 1));
  fLength = n;
  fChars[n] = 0;
}

void vnString::FreeStorage() {
  if (fLength != 0) vnMemory::Delete(fChars);
  InitEmpty();
}

vnString::vnString() { InitEmpty(); }

vnString::vnString(const char *s) {
  InitEmpty();
  if (s != nullptr) {
    size_t n = std::strlen(s);
    vnThrowIfFalse(n < 0x7FFFFFFF);
    InitStorage((uint32_t)n);
    if (n != 0) std::memcpy(fChars, s, n);
  }
}

vnString::vnString(const char *s, uint32_t n) {
  InitEmpty();
  if (n != 0) vnThrowIfNilParam(s);
  InitStorage(n);
  if (n != 0) std::memcpy(fChars, s, n);
}

vnString::vnString(uint32_t n) {
  InitEmpty();
  InitStorage(n);
}

vnString::vnString(const vnString &src) : vnString(src.fChars, src.fLength) {}

vnString::~vnString() { FreeStorage(); }

// Swaps pointers and lengths, then resets each side that became empty, so the zero-length form
// stays in InitEmpty's state.
void vnString::Swap(vnString &other) {
  uint32_t len = fLength;
  char *chars = fChars;
  fLength = other.fLength;
  fChars = other.fChars;
  other.fLength = len;
  other.fChars = chars;
  if (fLength == 0) InitEmpty();
  if (other.fLength == 0) other.InitEmpty();
}

vnString &vnString::operator=(const char *s) {
  // The copy is built before the swap, so s may point into this string; the old storage is freed
  // when tmp is destroyed.
  vnString tmp(s);
  Swap(tmp);
  return *this;
}

vnString &vnString::operator=(const vnString &src) {
  if (&src != this) {
    vnString tmp(src);
    Swap(tmp);
  }
  return *this;
}

void vnString::Set(const char *s, uint32_t n) {
  vnString tmp(s, n);
  Swap(tmp);
}

// A new length discards the old contents, leaving uninitialized characters and a terminator; the
// same length keeps them.
void vnString::SetLength(uint32_t n) {
  if (n == fLength) return;
  vnString tmp(n);
  Swap(tmp);
}

void vnString::Append(const char *s) {
  if (s == nullptr) return;
  size_t n = std::strlen(s);
  if (n == 0) return;
  // Keeps the combined length below 0x7FFFFFFF, the limit InitStorage enforces.
  vnThrowIfFalse(n < 0x7FFFFFFF - (size_t)fLength);
  vnString tmp(fLength + (uint32_t)n);
  std::memcpy(tmp.fChars, fChars, fLength);
  std::memcpy(tmp.fChars + fLength, s, n);
  Swap(tmp);
}

void vnString::AppendInt(int32_t v) {
  char buf[16];
  vnIntToString(v, buf);
  Append(buf);
}

void vnString::AppendFixed(vnFixed v) {
  char buf[16];
  vnFixedToString(v, buf);
  Append(buf);
}

char *vnString::CharAt(uint32_t i) {
  // Indices at or past the length throw, so the terminator is not reachable through CharAt.
  vnThrowIfFalse(i < fLength);
  return fChars + i;
}

int vnString::Compare(const char *s) const {
  // A null string compares as empty.
  if (s == nullptr) return fLength != 0 ? 1 : 0;
  return std::strcmp(fChars, s);
}

int vnString::CaseCompare(const char *s) const {
  if (s == nullptr) return fLength != 0 ? 1 : 0;
  return vnStrCaseCompare(fChars, s);
}

const char *vnString::Find(const char *s) const {
  if (s == nullptr) return nullptr;
  return vnStrStr(fChars, s);
}

bool vnString::StartsWith(const char *s) const {
  // A null prefix counts as empty and always matches; EndsWith does the same.
  if (s == nullptr) return true;
  size_t n = std::strlen(s);
  return n <= fLength && std::memcmp(fChars, s, n) == 0;
}

bool vnString::EndsWith(const char *s) const {
  if (s == nullptr) return true;
  size_t n = std::strlen(s);
  return n <= fLength && std::memcmp(fChars + (fLength - n), s, n) == 0;
}

void vnString::Substring(vnString *out, uint32_t start, uint32_t n) const {
  // start must lie inside the string, and n is clipped: length 10, start 7 and n 5 copy 3
  // characters.
  vnThrowIfFalse(start < fLength);
  uint32_t left = fLength - start;
  out->Set(fChars + start, n < left ? n : left);
}

void vnString::Fill(char ch) {
  // Only the characters are filled; the terminator stays.
  if (fLength != 0) std::memset(fChars, ch, fLength);
}

vnString operator+(const vnString &a, const char *b) {
  vnString r(a);
  r.Append(b);
  return r;
}

// Goes through the const char * overload.
vnString operator+(const vnString &a, const vnString &b) { return a + b.Chars(); }

vnString operator+(const char *a, const vnString &b) {
  vnString r(a);
  r.Append(b.Chars());
  return r;
}
