// Scanner: token tables, numbers, escapes, limits and line handling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velascan.h"

namespace scan_test {

namespace {

struct Source {
  std::string bytes;
  size_t pos = 0;
  static int Getc(void *arg) {
    auto *s = static_cast<Source *>(arg);
    // The cast to unsigned char keeps a 0xFF byte as 255, so only the real end of the bytes yields
    // -1.
    return s->pos < s->bytes.size() ? (unsigned char)s->bytes[s->pos++] : -1;
  }
};

// Pairs a byte source with a scanner. The scanner reads through Source::Getc with the address of
// src, so src is filled before VelaInitScanner is called.
struct Scan {
  Source src;
  VelaScanner s;
  explicit Scan(std::string text) {
    src.bytes = std::move(text);
    VelaInitScanner(&s, Source::Getc, &src);
  }
  int Next() { return VelaNextToken(&s); }
  std::vector<int> All() {
    std::vector<int> out;
    // Collects every token up to VT_EOF, leaving VT_EOF itself out; a VelaSyntaxFault raised
    // mid-scan leaves this loop and reaches the caller.
    for (int t; (t = Next()) != VT_EOF;) out.push_back(t);
    return out;
  }
  // Built from the pointer and textLength rather than as a C string, so decoded NUL bytes such as
  // those from "\\0" stay in the result.
  std::string Text() const { return std::string(s.text, (size_t)s.textLength); }
};

// The message of the syntax error raised while scanning all of text, or "".
std::string ScanError(const std::string &text) {
  // "" means the whole text scanned without a syntax fault; any other kind of exception still
  // propagates.
  Scan sc(text);
  try {
    sc.All();
  } catch (const VelaSyntaxFault &f) {
    return f.message;
  }
  return "";
}

// The scanner takes the longest operator: "a<<=b" gives one VT_SHLSET, not '<' '<' '='. "1..2"
// reads as the floats "1." and ".2", while the spaced form gives VT_DOTDOT. Bytes 0x80 and above
// come back as their own values, and true and false are plain identifiers.
TEST(Scan, TokenTable) {
  struct Case {
    const char *text;
    std::vector<int> tokens;
  } cases[] = {
      {"a<<=b", {VT_IDENTIFIER, VT_SHLSET, VT_IDENTIFIER}},
      {"a<<b", {VT_IDENTIFIER, VT_SHL, VT_IDENTIFIER}},
      {"x%=3", {VT_IDENTIFIER, VT_REMSET, VT_INTEGER}},
      {"1..2", {VT_FLOAT, VT_FLOAT}},
      {"1 .. 2", {VT_INTEGER, VT_DOTDOT, VT_INTEGER}},
      {"a>>=b>>c>=d>e", {VT_IDENTIFIER, VT_SHRSET, VT_IDENTIFIER, VT_SHR, VT_IDENTIFIER, VT_GE,
                         VT_IDENTIFIER, '>', VT_IDENTIFIER}},
      {"<= < == = != ! ^= ^ *= * %", {VT_LE, '<', VT_EQ, '=', VT_NE, '!', VT_XORSET, '^', VT_MULSET, '*', '%'}},
      {"&& &= & || |= | ++ += + -- -= -", {VT_ANDAND, VT_ANDSET, '&', VT_OROR, VT_ORSET, '|', VT_INC, VT_ADDSET,
                                         '+', VT_DEC, VT_SUBSET, '-'}},
      {"/= / // comment\n/* block */ .", {VT_DIVSET, '/', '.'}},
      {"( ) [ ] { } ; , : ? ~ \\ @", {'(', ')', '[', ']', '{', '}', ';', ',', ':', '?', '~', '\\', '@'}},
      {"12abc", {VT_INTEGER, VT_IDENTIFIER}},
      {"true false _x9", {VT_IDENTIFIER, VT_IDENTIFIER, VT_IDENTIFIER}},
      {"\x80\xff", {0x80, 0xff}},
  };
  for (const auto &c : cases) {
    Scan sc(c.text);
    EXPECT_EQ(sc.All(), c.tokens) << c.text;
  }
}

// The fourteen keywords have consecutive codes from VT_FUNCTION, in the listed order. Matching is
// case-sensitive and whole-word, as "Define" and "whilex" show.
TEST(Scan, Keywords) {
  const char *words[] = {"function", "local", "if", "else", "while", "return", "for", "break", "continue", "do",
                         "switch", "case", "default", "nil"};
  for (int i = 0; i < 14; i++) {
    Scan sc(words[i]);
    EXPECT_EQ(sc.Next(), VT_FUNCTION + i) << words[i];
    EXPECT_EQ(VelaTokenName(VT_FUNCTION + i), words[i]);
  }
  // The nullptr slot keeps each word at VT_DEFINE plus its index; the code at index 3 is not
  // checked.
  const char *late[] = {"define", "super", "new", nullptr, "try", "catch", "finally", "throw"};
  for (int i = 0; i < 8; i++) {
    if (!late[i]) continue;
    Scan sc(late[i]);
    EXPECT_EQ(sc.Next(), VT_DEFINE + i) << late[i];
  }
  Scan sc("Define whilex");
  EXPECT_EQ(sc.All(), (std::vector<int>{VT_IDENTIFIER, VT_IDENTIFIER}));
}

TEST(Scan, TokenNames) {
  EXPECT_EQ(VelaTokenName(VT_EOF), "<eof>");
  EXPECT_EQ(VelaTokenName(VT_STRING), "<string>");
  EXPECT_EQ(VelaTokenName(VT_IDENTIFIER), "<identifier>");
  EXPECT_EQ(VelaTokenName(VT_INTEGER), "<integer>");
  EXPECT_EQ(VelaTokenName(VT_FLOAT), "<float>");
  EXPECT_EQ(VelaTokenName(VT_SHLSET), "<<=");
  EXPECT_EQ(VelaTokenName(VT_DOTDOT), "..");
  EXPECT_EQ(VelaTokenName(VT_THROW), "throw");
  EXPECT_EQ(VelaTokenName(';'), ";");
}

TEST(Scan, Numbers) {
  struct Case {
    const char *text;
    int token;
    int32_t value;
    const char *numberText;
  } cases[] = {
      {"0x1F", VT_INTEGER, 31, "1F"},
      {"0X1f", VT_INTEGER, 31, "1f"},
      {"017", VT_INTEGER, 15, "17"},
      {"08", VT_INTEGER, 8, "08"},
      {"0", VT_INTEGER, 0, "0"},
      {"0x", VT_INTEGER, 0, ""},
      {"4294967297", VT_INTEGER, 1, "4294967297"},
      {"2147483648", VT_INTEGER, INT32_MIN, "2147483648"},
      {"0xFFFFFFFF", VT_INTEGER, -1, "FFFFFFFF"},
      {"0x123456789", VT_INTEGER, 0x23456789, "123456789"},
      {"'\\n'", VT_INTEGER, 10, "\n"},
      {"'A'", VT_INTEGER, 65, "A"},
      {"'\\u20AC'", VT_INTEGER, 0x20AC, "\xAC"},
  };
  for (const auto &c : cases) {
    Scan sc(c.text);
    ASSERT_EQ(sc.Next(), c.token) << c.text;
    EXPECT_EQ(sc.s.intValue, c.value) << c.text;
    EXPECT_EQ(sc.Text(), c.numberText) << c.text;
    EXPECT_EQ(sc.Next(), VT_EOF) << c.text;
  }
  struct FloatCase {
    const char *text;
    double value;
  } floats[] = {{"1.", 1.0}, {".5", 0.5}, {"2.5e3", 2500.0}, {"1E-2", 0.01}, {"3e", 3.0}, {"0.25", 0.25}};
  for (const auto &c : floats) {
    Scan sc(c.text);
    ASSERT_EQ(sc.Next(), VT_FLOAT) << c.text;
    EXPECT_DOUBLE_EQ(sc.s.floatValue, c.value) << c.text;
  }
  // The text and value change per token: the second float reports ".2" and 0.2.
  Scan dots("1..2");
  ASSERT_EQ(dots.Next(), VT_FLOAT);
  EXPECT_EQ(dots.Text(), "1.");
  ASSERT_EQ(dots.Next(), VT_FLOAT);
  EXPECT_EQ(dots.Text(), ".2");
  EXPECT_DOUBLE_EQ(dots.s.floatValue, 0.2);
}

TEST(Scan, EscapeTable) {
  struct Case {
    const char *text;  // the literal's inside
    std::string bytes;
  } cases[] = {
      {"\\x41", "A"},
      {"\\xE9", "\xC3\xA9"},
      {"\\u20AC", "\xE2\x82\xAC"},
      {"\\101", "A"},
      {"\\n\\t\\r\\f\\b", "\n\t\r\f\b"},
      {"\\\"", "\""},
      {"\\\\\\'\\a\\v", "\\'av"},
      {"\\x4g", std::string("\x04g")},
      {"\\xg", std::string("\0g", 2)},
      {"\\u", std::string("\0", 1)},
      {"\\777", "\xC7\xBF"},
      {"\\0", std::string("\0", 1)},
      {"a\\0b", std::string("a\0b", 3)},
      {"\\1234", "S4"},
      {"\xE9t\xC3\xA9", "\xE9t\xC3\xA9"},  // source bytes are copied as they are
      {"two\nlines", "two\nlines"},
  };
  for (const auto &c : cases) {
    Scan sc(std::string("\"") + c.text + "\"");
    ASSERT_EQ(sc.Next(), VT_STRING) << c.text;
    EXPECT_EQ(sc.Text(), c.bytes) << c.text;
  }
}

// The 255-byte string limit counts decoded bytes: 127 x's plus the two bytes of \xE9 make 129 and
// pass, while 254 plus 2 make 256 and fail.
TEST(Scan, LimitsAndMessages) {
  EXPECT_EQ(ScanError("\"" + std::string(255, 'x') + "\""), "");
  EXPECT_EQ(ScanError("\"" + std::string(256, 'x') + "\""), "string too long");
  EXPECT_EQ(ScanError("\"" + std::string(127, 'x') + "\\xE9\""), "");  // 127 + 2 bytes
  EXPECT_EQ(ScanError("\"" + std::string(254, 'x') + "\\xE9\""), "string too long");
  EXPECT_EQ(ScanError("\"abc"), "end of file in literal string");
  EXPECT_EQ(ScanError("\"abc\\"), "end of file in literal string");
  EXPECT_EQ(ScanError("'ab'"), "Expecting a closing single quote");
  EXPECT_EQ(ScanError("'a"), "Expecting a closing single quote");
  EXPECT_EQ(ScanError("'"), "Expecting a closing single quote");
  EXPECT_EQ(ScanError(std::string(255, 'i')), "");
  EXPECT_EQ(ScanError(std::string(256, 'i')), "identifier too long");
  // Number texts beyond the text buffer are refused instead of overflowing it.
  EXPECT_EQ(ScanError(std::string(255, '7')), "");
  // Identifiers and number texts share the same limit: 255 characters pass and 256 fail, whether
  // decimal, hex after 0x, octal after 0, or the fraction of a float.
  EXPECT_EQ(ScanError(std::string(256, '7')), "number too long");
  EXPECT_EQ(ScanError("0x" + std::string(256, 'f')), "number too long");
  EXPECT_EQ(ScanError("0" + std::string(256, '7')), "number too long");
  EXPECT_EQ(ScanError("1." + std::string(300, '0')), "number too long");
}

TEST(Scan, LongLineKeepsTokensWhole) {
  // A 10 KB line of identifiers and numbers whose tokens straddle every
  // multiple of 256; each must come out whole and on line 1.
  std::string line;
  std::vector<std::string> words;
  for (int i = 0; line.size() < 10240; i++) {
    // The i % 37 run of q's varies each word's length, so token ends fall at shifting offsets
    // along the line.
    std::string w = "name" + std::to_string(i) + std::string((size_t)(i % 37), 'q');
    words.push_back(w);
    line += w + "+" + std::to_string(i) + " ";
  }
  Scan sc(line);
  for (size_t i = 0; i < words.size(); i++) {
    ASSERT_EQ(sc.Next(), VT_IDENTIFIER);
    ASSERT_EQ(sc.Text(), words[i]);
    ASSERT_EQ(sc.Next(), '+');
    ASSERT_EQ(sc.Next(), VT_INTEGER);
    ASSERT_EQ(sc.s.intValue, (int32_t)i);
    // lineNumber stays 1 throughout, since the whole text has no newline.
    ASSERT_EQ(sc.s.lineNumber, 1);
  }
  EXPECT_EQ(sc.Next(), VT_EOF);
  // A string literal may hold up to 255 bytes wherever it lies on a long line.
  Scan s2(std::string(5000, ' ') + "\"" + std::string(255, 's') + "\"");
  ASSERT_EQ(s2.Next(), VT_STRING);
  EXPECT_EQ(s2.s.textLength, 255);
}

// A source line holds at most VELA_LINE_MAX bytes.  Past that the source
// ends with "line too long", read no further: an input without line ends
// (an endless device) stops at once instead of filling memory.
TEST(Scan, LineBound) {
  // VELA_LINE_MAX - 1 spaces plus 'a' make a line of exactly VELA_LINE_MAX bytes, which passes;
  // one more space fails.
  EXPECT_EQ(ScanError(std::string(VELA_LINE_MAX - 1, ' ') + "a\nb"), "");
  EXPECT_EQ(ScanError(std::string(VELA_LINE_MAX, ' ') + "a\nb"), "line too long");
  // NUL bytes count toward the line length even though a NUL otherwise ends the line's tokens.
  EXPECT_EQ(ScanError("a\n" + std::string(VELA_LINE_MAX + 1, '\0') + "\nb"), "line too long");

  // Never returns -1, so a scanner that read to end of input would loop forever; read counts the
  // calls.
  struct Endless {
    uint64_t read = 0;
    static int Getc(void *arg) {
      static_cast<Endless *>(arg)->read++;
      return 0;
    }
  } zero;
  VelaScanner s;
  VelaInitScanner(&s, Endless::Getc, &zero);
  std::string message;
  try {
    VelaNextToken(&s);
  } catch (const VelaSyntaxFault &f) {
    message = f.message;
  }
  EXPECT_EQ(message, "line too long");
  EXPECT_EQ(s.lineNumber, 1);
  // The scanner may read at most 256 bytes past the limit before it reports the fault.
  EXPECT_LE(zero.read, (uint64_t)VELA_LINE_MAX + 256);
  uint64_t read = zero.read;
  // Once the fault is raised, later calls report VT_EOF without reading the source again.
  EXPECT_EQ(VelaNextToken(&s), VT_EOF);
  EXPECT_EQ(zero.read, read);
}

TEST(Scan, Lines) {
  Scan sc("a\nb\n\nc");
  EXPECT_EQ(sc.Next(), VT_IDENTIFIER);
  EXPECT_EQ(sc.s.lineNumber, 1);
  EXPECT_EQ(sc.Next(), VT_IDENTIFIER);
  EXPECT_EQ(sc.s.lineNumber, 2);
  EXPECT_EQ(sc.Next(), VT_IDENTIFIER);  // last line without a newline
  EXPECT_EQ(sc.Text(), "c");
  EXPECT_EQ(sc.s.lineNumber, 4);
  EXPECT_EQ(sc.Next(), VT_EOF);
  EXPECT_EQ(sc.Next(), VT_EOF);

  // An unclosed block comment consumes the rest of the input without a syntax fault.
  Scan open("a /* never closed\n b c");
  EXPECT_EQ(open.All(), std::vector<int>{VT_IDENTIFIER});

  // A NUL ends its line early; the next line scans normally.
  Scan nul(std::string("a b\0 c d\ne", 10));
  EXPECT_EQ(nul.All(), (std::vector<int>{VT_IDENTIFIER, VT_IDENTIFIER, VT_IDENTIFIER}));
  EXPECT_EQ(nul.Text(), "e");

  Scan empty("");
  EXPECT_EQ(empty.Next(), VT_EOF);
}

TEST(Scan, SavedToken) {
  Scan sc("a b");
  int t = sc.Next();
  // Pushes t back, so the next call returns the same token with its text "a" before scanning on to
  // b.
  VelaSaveToken(&sc.s, t);
  EXPECT_EQ(sc.Next(), VT_IDENTIFIER);
  EXPECT_EQ(sc.Text(), "a");
  EXPECT_EQ(sc.Next(), VT_IDENTIFIER);
  EXPECT_EQ(sc.Text(), "b");
}

}  // namespace

}  // namespace scan_test
