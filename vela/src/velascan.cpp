/*
** Vela scanner.
**
** Invariants: a character read from the line buffer is 1..255 (a NUL ends
** the line, as its newline would); -1 means the source has ended and the buffer is used up, and it
** is returned again on every later read, so it never needs saving.  The
** saved-character slot therefore uses 0 for "none".
*/
#include "velascan.h"

#include <cstdlib>
#include <cstring>

static const char *const scanTokenNames[VT_LAST - VT_STRING + 1] = {
    "<string>", "<identifier>", "<integer>", "<float>",
    "function", "local", "if", "else", "while", "return", "for", "break",
    "continue", "do", "switch", "case", "default", "nil",
    "<=", "==", "!=", ">=", "<<", ">>", "&&", "||", "++", "--",
    "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>=",
    "define", "super", "new", "..", "try", "catch", "finally", "throw"};

/* Searched in this order; the whole identifier must match. */
static const struct {
  const char *name;
  int token;
} scanKeywords[] = {
    {"define", VT_DEFINE}, {"function", VT_FUNCTION}, {"local", VT_LOCAL},
    {"if", VT_IF},         {"else", VT_ELSE},         {"while", VT_WHILE},
    {"return", VT_RETURN}, {"for", VT_FOR},           {"break", VT_BREAK},
    {"continue", VT_CONTINUE}, {"do", VT_DO},         {"switch", VT_SWITCH},
    {"case", VT_CASE},     {"default", VT_DEFAULT},   {"nil", VT_NIL},
    {"super", VT_SUPER},   {"new", VT_NEW},           {"try", VT_TRY},
    {"catch", VT_CATCH},   {"finally", VT_FINALLY},   {"throw", VT_THROW}};

void VelaScanFail(const char *message) { throw VelaSyntaxFault{message}; }

void VelaInitScanner(VelaScanner *s, VelaSourceGetc getc, void *arg) {
  s->getc = getc;
  s->arg = arg;
  s->line.clear();
  s->pos = 0;
  s->ended = false;
  s->lineNumber = 0;
  s->savedChar = 0;
  s->savedToken = -1;
  s->text[0] = 0;
  s->textLength = 0;
  s->intValue = 0;
  s->floatValue = 0;
}

std::string VelaTokenName(int token) {
  if (token == VT_EOF) return "<eof>";
  if (token >= VT_STRING && token <= VT_LAST) return scanTokenNames[token - VT_STRING];
  return std::string(1, (char)token);
}

void VelaSaveToken(VelaScanner *s, int token) { s->savedToken = token; }

/* ---- characters ---------------------------------------------------------- */

/* Joins n bytes to the line being read.  A line past VELA_LINE_MAX ends
** the source: the scanner reads nothing more of it, so an input without
** line ends (an endless device) stops here instead of filling memory. */
static void scanAppend(VelaScanner *s, const char *bytes, size_t n) {
  if (s->line.size() + n > VELA_LINE_MAX) {
    s->line.clear();
    s->pos = 0;
    s->ended = true;
    VelaScanFail("line too long");
  }
  s->line.append(bytes, n);
}

/* Reads the next source line (up to a newline or the end) and adds the
** newline, so every line ends with one.  The line is counted first, so
** that a line too long is reported with its own number. */
static void scanReadLine(VelaScanner *s) {
  s->line.clear();
  s->pos = 0;
  s->lineNumber++;
  /* Bytes gather in a local buffer and join the line a block at a time. */
  char block[256];
  size_t n = 0;
  for (;;) {
    int c = s->getc(s->arg);
    if (c < 0) {
      s->ended = true;
      break;
    }
    if (c == '\n') break;
    block[n++] = (char)c;
    if (n == sizeof block) {
      scanAppend(s, block, n);
      n = 0;
    }
  }
  scanAppend(s, block, n);
  s->line.push_back('\n');
}

/* The slow side of scanGetc: a saved character, a NUL, or the line used up. */
static int __attribute__((noinline)) scanGetcSlow(VelaScanner *s) {
  if (s->savedChar) {
    int c = s->savedChar;
    s->savedChar = 0;
    return c;
  }
  for (;;) {
    if (s->pos < s->line.size()) {
      unsigned char c = (unsigned char)s->line[s->pos];
      if (c != 0) {
        s->pos++;
        return c;
      }
      /* A NUL ends the line early: what follows it is skipped, and the
      ** line's newline still separates the tokens on either side. */
      s->pos = s->line.size() - 1;
      continue;
    }
    if (s->ended) return -1;
    scanReadLine(s);
  }
}

/* The next character: the common case (nothing saved, a byte left on the
** line) inline. */
static inline int scanGetc(VelaScanner *s) {
  if (!s->savedChar && s->pos < s->line.size()) {
    unsigned char c = (unsigned char)s->line[s->pos];
    if (c != 0) {
      s->pos++;
      return c;
    }
  }
  return scanGetcSlow(s);
}

static void scanUngetc(VelaScanner *s, int c) {
  if (c > 0) s->savedChar = c;
}

/* ASCII classes only: bytes 0x80..0xFF are never letters or digits, so they
** scan as one-character tokens outside string literals. */
static bool isDigit(int c) { return c >= '0' && c <= '9'; }
static bool isLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
static int hexValue(int c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/* ---- text buffer ----------------------------------------------------------- */

static void textReset(VelaScanner *s) {
  s->textLength = 0;
  s->text[0] = 0;
}

static void textAdd(VelaScanner *s, int c, const char *tooLong) {
  if (s->textLength >= VELA_TOKEN_MAX) VelaScanFail(tooLong);
  s->text[s->textLength++] = (char)c;
  s->text[s->textLength] = 0;
}

/* ---- numbers ------------------------------------------------------------- */

static const char kNumberTooLong[] = "number too long";

static void scanDigits(VelaScanner *s, int *c) {
  while (isDigit(*c)) {
    textAdd(s, *c, kNumberTooLong);
    *c = scanGetc(s);
  }
}

/* A decimal number whose first character c (a digit, or the point of a
** number that begins with one) has been read. */
static int scanDecimal(VelaScanner *s, int c) {
  bool isFloat = false;
  textReset(s);
  scanDigits(s, &c);
  if (c == '.') {
    isFloat = true;
    textAdd(s, c, kNumberTooLong);
    c = scanGetc(s);
    scanDigits(s, &c);
  }
  if (c == 'e' || c == 'E') {
    isFloat = true;
    textAdd(s, c, kNumberTooLong);
    c = scanGetc(s);
    if (c == '+' || c == '-') {
      textAdd(s, c, kNumberTooLong);
      c = scanGetc(s);
    }
    scanDigits(s, &c);
  }
  scanUngetc(s, c);
  if (isFloat) {
    s->floatValue = strtod(s->text, nullptr);
    return VT_FLOAT;
  }
  uint32_t v = 0; /* wraps modulo 2^32 */
  for (int32_t i = 0; i < s->textLength; i++) v = v * 10u + (uint32_t)(s->text[i] - '0');
  s->intValue = (int32_t)v;
  return VT_INTEGER;
}

/* Hexadecimal (base 16) or octal (base 8) digits after the prefix. */
static int scanRadix(VelaScanner *s, int base) {
  uint32_t v = 0;
  textReset(s);
  for (;;) {
    int c = scanGetc(s);
    int d = hexValue(c);
    if (d < 0 || d >= base) {
      scanUngetc(s, c);
      break;
    }
    textAdd(s, c, kNumberTooLong);
    v = v * (uint32_t)base + (uint32_t)d;
  }
  s->intValue = (int32_t)v;
  return VT_INTEGER;
}

/* ---- literals ------------------------------------------------------------ */

/* Up to `most` digits of the base; the first character that is no digit is
** saved and read normally afterwards.  No digit at all gives 0. */
static int32_t scanEscapeDigits(VelaScanner *s, int base, int most) {
  int32_t v = 0;
  for (int n = 0; n < most; n++) {
    int c = scanGetc(s);
    int d = hexValue(c);
    if (d < 0 || d >= base) {
      scanUngetc(s, c);
      break;
    }
    v = v * base + d;
  }
  return v;
}

/* The value of an escape whose backslash has been read. */
static int32_t scanEscape(VelaScanner *s) {
  int c = scanGetc(s);
  switch (c) {
    case 'n': return 10;
    case 't': return 9;
    case 'r': return 13;
    case 'f': return 12;
    case 'b': return 8;
    case '"': return 34;
    case 'x': return scanEscapeDigits(s, 16, 2);
    case 'u': return scanEscapeDigits(s, 16, 4);
    case -1: return '\\'; /* the end is seen again by the next read */
    default:
      if (c >= '0' && c <= '7') {
        scanUngetc(s, c);
        return scanEscapeDigits(s, 8, 3);
      }
      return c;
  }
}

static const char kStringTooLong[] = "string too long";

static void storeCodePoint(VelaScanner *s, int32_t v) {
  if (v < 0x80) {
    textAdd(s, v, kStringTooLong);
  } else if (v < 0x800) {
    textAdd(s, 0xC0 | (v >> 6), kStringTooLong);
    textAdd(s, 0x80 | (v & 0x3F), kStringTooLong);
  } else {
    textAdd(s, 0xE0 | (v >> 12), kStringTooLong);
    textAdd(s, 0x80 | ((v >> 6) & 0x3F), kStringTooLong);
    textAdd(s, 0x80 | (v & 0x3F), kStringTooLong);
  }
}

/* The opening quote has been read.  Escaped values are stored as UTF-8;
** source bytes (0x80..0xFF included) are copied as they are. */
static int scanString(VelaScanner *s) {
  textReset(s);
  for (;;) {
    int c = scanGetc(s);
    if (c < 0) VelaScanFail("end of file in literal string");
    if (c == '"') break;
    if (c == '\\')
      storeCodePoint(s, scanEscape(s));
    else
      textAdd(s, c, kStringTooLong);
  }
  return VT_STRING;
}

static int scanCharacter(VelaScanner *s) {
  int c = scanGetc(s);
  if (c < 0) VelaScanFail("Expecting a closing single quote");
  int32_t v = c == '\\' ? scanEscape(s) : c;
  if (scanGetc(s) != '\'') VelaScanFail("Expecting a closing single quote");
  s->intValue = v;
  s->text[0] = (char)(v & 0xFF);
  s->text[1] = 0;
  s->textLength = 1;
  return VT_INTEGER;
}

/* The keyword an identifier of n characters spells, else VT_IDENTIFIER. */
static int scanKeyword(const char *text, int32_t n) {
  if (n < 2 || n > 8) return VT_IDENTIFIER;
  for (const auto &k : scanKeywords)
    /* strncmp stops at a shorter name's end, so name[n] is only read
    ** when the name is at least n long. */
    if (k.name[0] == text[0] && std::strncmp(k.name, text, (size_t)n) == 0 && k.name[n] == 0) return k.token;
  return VT_IDENTIFIER;
}

static bool isIdentChar(int c) { return isLetter(c) || isDigit(c); }

static int scanIdentifier(VelaScanner *s, int c) {
  textReset(s);
  textAdd(s, c, "identifier too long");
  /* The rest straight from the line buffer (an identifier never spans a
  ** line: every line ends in its newline), unless a character is saved. */
  if (!s->savedChar) {
    const char *line = s->line.data();
    size_t pos = s->pos, end = s->line.size();
    while (pos < end && isIdentChar((unsigned char)line[pos])) {
      textAdd(s, (unsigned char)line[pos], "identifier too long");
      pos++;
    }
    s->pos = pos;
    return scanKeyword(s->text, s->textLength);
  }
  c = scanGetc(s);
  while (isIdentChar(c)) {
    textAdd(s, c, "identifier too long");
    c = scanGetc(s);
  }
  scanUngetc(s, c);
  return scanKeyword(s->text, s->textLength);
}

/* ---- tokens -------------------------------------------------------------- */

/* After a first character: `second` follows gives `token`, else the first
** character itself (the other character saved). */
static int scanPair(VelaScanner *s, int first, int second, int token) {
  int c = scanGetc(s);
  if (c == second) return token;
  scanUngetc(s, c);
  return first;
}

/* Skips a comment whose opening has been read; one left open runs to the end. */
static void scanSkipBlockComment(VelaScanner *s) {
  int c = scanGetc(s);
  for (;;) {
    if (c < 0) return;
    if (c == '*') {
      c = scanGetc(s);
      if (c == '/') return;
    } else {
      c = scanGetc(s);
    }
  }
}

static int scanToken(VelaScanner *s) {
  for (;;) {
    int c = scanGetc(s);
    while (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') c = scanGetc(s);
    switch (c) {
      case -1: return VT_EOF;
      case '"': return scanString(s);
      case '\'': return scanCharacter(s);
      case '/': {
        int d = scanGetc(s);
        if (d == '=') return VT_DIVSET;
        if (d == '/') {
          while ((d = scanGetc(s)) != '\n' && d >= 0) {
          }
          continue;
        }
        if (d == '*') {
          scanSkipBlockComment(s);
          continue;
        }
        scanUngetc(s, d);
        return '/';
      }
      case '<':
      case '>': {
        int d = scanGetc(s);
        if (d == '=') return c == '<' ? VT_LE : VT_GE;
        if (d == c) return scanPair(s, c == '<' ? VT_SHL : VT_SHR, '=', c == '<' ? VT_SHLSET : VT_SHRSET);
        scanUngetc(s, d);
        return c;
      }
      case '=': return scanPair(s, '=', '=', VT_EQ);
      case '!': return scanPair(s, '!', '=', VT_NE);
      case '^': return scanPair(s, '^', '=', VT_XORSET);
      case '*': return scanPair(s, '*', '=', VT_MULSET);
      case '%': return scanPair(s, '%', '=', VT_REMSET);
      case '&':
      case '|':
      case '+':
      case '-': {
        static const char ops[] = "&|+-";
        static const int doubled[] = {VT_ANDAND, VT_OROR, VT_INC, VT_DEC};
        static const int assign[] = {VT_ANDSET, VT_ORSET, VT_ADDSET, VT_SUBSET};
        int k = (int)(strchr(ops, c) - ops);
        int d = scanGetc(s);
        if (d == c) return doubled[k];
        if (d == '=') return assign[k];
        scanUngetc(s, d);
        return c;
      }
      case '.': {
        int d = scanGetc(s);
        if (isDigit(d)) {
          scanUngetc(s, d);
          return scanDecimal(s, '.');
        }
        if (d == '.') {
          strcpy(s->text, "..");
          s->textLength = 2;
          return VT_DOTDOT;
        }
        scanUngetc(s, d);
        strcpy(s->text, ".");
        s->textLength = 1;
        return '.';
      }
      case '0': {
        int d = scanGetc(s);
        if (d == 'x' || d == 'X') return scanRadix(s, 16);
        scanUngetc(s, d);
        if (d >= '0' && d <= '7') return scanRadix(s, 8);
        return scanDecimal(s, '0');
      }
      default:
        if (isDigit(c)) return scanDecimal(s, c);
        if (isLetter(c)) return scanIdentifier(s, c);
        return c;
    }
  }
}

int VelaNextToken(VelaScanner *s) {
  if (s->savedToken >= 0) {
    int t = s->savedToken;
    s->savedToken = -1;
    return t;
  }
  return scanToken(s);
}
