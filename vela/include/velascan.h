/*
** Vela scanner: turns source text into tokens for the compiler.
**
** The scanner reads its input one byte at a time through a small source
** interface (a getc function and its argument), so that it can run over a
** VelaStream, a string or a test's bytes alike.  It reads whole lines into a
** buffer that grows as needed (up to VELA_LINE_MAX bytes), keeps the
** current line number for error reports, and offers one character and one
** token of look-back.
**
** Token codes: 0 is the end of input, a one-character token is that byte's
** code (0x01..0xFF), and the rest are the VT_ codes below.
*/
#ifndef VELA_VELASCAN_H
#define VELA_VELASCAN_H

#include <cstdint>
#include <string>

enum {
  VT_EOF = 0,
  VT_STRING = 256, VT_IDENTIFIER, VT_INTEGER, VT_FLOAT,
  VT_FUNCTION = 260, VT_LOCAL, VT_IF, VT_ELSE, VT_WHILE, VT_RETURN, VT_FOR,
  VT_BREAK, VT_CONTINUE, VT_DO, VT_SWITCH, VT_CASE, VT_DEFAULT, VT_NIL,
  VT_LE = 274, VT_EQ, VT_NE, VT_GE, VT_SHL, VT_SHR, VT_ANDAND, VT_OROR,
  VT_INC, VT_DEC, VT_ADDSET, VT_SUBSET, VT_MULSET, VT_DIVSET, VT_REMSET,
  VT_ANDSET, VT_ORSET, VT_XORSET, VT_SHLSET, VT_SHRSET,
  VT_DEFINE = 294, VT_SUPER, VT_NEW, VT_DOTDOT, VT_TRY, VT_CATCH, VT_FINALLY,
  VT_THROW,
  VT_LAST = VT_THROW
};

/* Longest identifier, string or number text; the text buffer holds one more
** byte for the terminator. */
#define VELA_TOKEN_MAX 255

/* Longest source line, its newline not counted: far above any real
** script, and the bound on what one line may hold in memory.  A longer
** line is the syntax error "line too long" and ends the source. */
#define VELA_LINE_MAX (1 << 20)

/* A scanner failure: the message of a syntax error.  The compiler turns it
** into the interpreter's error 0x1000 "Syntax error - %E". */
struct VelaSyntaxFault {
  const char *message;
};

typedef int (*VelaSourceGetc)(void *arg); /* next byte 0..255, or -1 at the end */

struct VelaScanner {
  VelaSourceGetc getc;
  void *arg;
  /* The current line with its added newline; pos indexes the next byte.  A
  ** NUL byte read from the source ends the line early, as the terminator of a
  ** fixed line buffer would. */
  std::string line;
  size_t pos;
  bool ended;            /* the source has returned -1 */
  int32_t lineNumber;    /* 0 before the first line */
  int savedChar;         /* 0 = none */
  int savedToken;        /* -1 = none */
  char text[VELA_TOKEN_MAX + 1]; /* identifier, string (may hold NULs) or number text */
  int32_t textLength;
  int32_t intValue;
  double floatValue;
};

void VelaInitScanner(VelaScanner *s, VelaSourceGetc getc, void *arg);
int VelaNextToken(VelaScanner *s);
void VelaSaveToken(VelaScanner *s, int token);
/* "<eof>", the table text of codes 256..VT_LAST, else the one character. */
std::string VelaTokenName(int token);

/* Raises a syntax error with the message (throws VelaSyntaxFault). */
[[noreturn]] void VelaScanFail(const char *message);

#endif
