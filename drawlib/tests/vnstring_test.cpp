/*
 * Tests the C-string helpers and the vnString class. The helpers cover duplication, case-folded
 * compares, Pascal conversion, int and 16.16 fixed-point parsing and printing, and substring
 * search. The vnString tests cover the empty state, Swap, deep copies, and building and querying
 * text. Calls expected to throw run with QuietSink as the debug sink, and the old sink is restored
 * afterwards.
 */
#include "vnstring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vnmemory.h"

namespace vnstring_test {

namespace {

// Discards debug output so that expected throws print nothing.
void QuietSink(const char *) {}

TEST(StringHelpers, DupAndCaseCompare) {
  // A null source gives null, and a copy is freed with vnMemory::Delete.
  EXPECT_EQ(vnStrDup(nullptr), nullptr);
  char *d = vnStrDup("Hello");
  EXPECT_STREQ(d, "Hello");
  vnMemory::Delete(d);
  struct { const char *a, *b; int r; } cases[] = {
      {"abc", "ABC", 0}, {"abc", "abd", -1}, {"b", "A", 1}, {"ab", "abc", -1}, {"", "", 0}, {"[", "a", -1}};
  for (auto c : cases) EXPECT_EQ(vnStrCaseCompare(c.a, c.b), c.r) << c.a << " " << c.b;
  // With n = 3 only "abc" is compared; the fourth character, 'X' against 'y', decides at n = 4.
  EXPECT_EQ(vnStrNCaseCompare("abcX", "ABCy", 3), 0);
  EXPECT_EQ(vnStrNCaseCompare("abcX", "ABCy", 4), -1);
}

TEST(StringHelpers, PascalStrings) {
  unsigned char p[300];
  char c[300];
  vnCStrToPStr("hello", p);
  EXPECT_EQ(p[0], 5);
  EXPECT_STREQ(vnPStrToCStr(p, c), "hello");
  std::string longText(400, 'x');
  // A 400-character C string is cut to the 255 that the length byte can hold.
  vnCStrToPStr(longText.c_str(), p);
  EXPECT_EQ(p[0], 255);
}

TEST(StringHelpers, ParseFixed) {
  // Values are 16.16 fixed point, so 1.5 is 0x18000. Leading blanks, a leading '.' and a blank
  // after '-' are accepted, and parsing stops before the first non-number character. Digits past
  // the fourth decimal are consumed but dropped.
  struct { const char *text; vnFixed v; size_t used; } cases[] = {
      {"1.5", 0x18000, 3}, {"-2.25", -0x24000, 5}, {"3.14159", 205881, 7}, {"  -7", -0x70000, 4},
      {"0.5x", 0x8000, 3}, {".25", 0x4000, 3}, {"- 3", -0x30000, 3}};
  for (auto c : cases) {
    vnFixed v = 0;
    const char *end = vnParseFixed(c.text, &v);
    ASSERT_NE(end, nullptr) << c.text;
    EXPECT_EQ(v, c.v) << c.text;
    EXPECT_EQ((size_t)(end - c.text), c.used) << c.text;
  }
  /* 3.1415 exactly: 3 << 16 plus (1415 << 16) / 10000 truncated. */
  EXPECT_EQ(205881, (3 << 16) + (1415 << 16) / 10000);
}

TEST(StringHelpers, ParseIntAndMissingNumbers) {
  int32_t v = 99;
  // Returns the rest of the text after the number, here ",".
  EXPECT_STREQ(vnParseInt(" -42,", &v), ",");
  EXPECT_EQ(v, -42);
  // With no digits, both parsers return null and leave the output at 99.
  const char *missing[] = {"", "   ", "-", "abc", "-x"};
  for (const char *m : missing) {
    v = 99;
    EXPECT_EQ(vnParseInt(m, &v), nullptr) << m;
    EXPECT_EQ(v, 99);
    vnFixed f = 99;
    EXPECT_EQ(vnParseFixed(m, &f), nullptr) << m;
    EXPECT_EQ(f, 99);
  }
}

TEST(StringHelpers, ParseListsAllOrNothing) {
  int32_t ints[3] = {0, 0, 0};
  // Commas, spaces and tabs separate the numbers. Too few numbers return null and leave every
  // output untouched.
  EXPECT_NE(vnParseInts("1, 2\t3", 3, ints), nullptr);
  EXPECT_EQ(ints[0], 1);
  EXPECT_EQ(ints[1], 2);
  EXPECT_EQ(ints[2], 3);
  int32_t keep[3] = {7, 7, 7};
  EXPECT_EQ(vnParseInts("1, 2", 3, keep), nullptr);
  EXPECT_EQ(keep[0], 7);
  vnFixed fx[2];
  EXPECT_NE(vnParseFixeds("1.5,-0.5", 2, fx), nullptr);
  EXPECT_EQ(fx[0], 0x18000);
  EXPECT_EQ(fx[1], -0x8000);
}

TEST(StringHelpers, PrintNumbers) {
  char buf[16];
  struct { int32_t v; const char *text; } ints[] = {{0, "0"}, {-5, "-5"}, {123456, "123456"},
                                                    {INT32_MIN, "-2147483648"}, {INT32_MAX, "2147483647"}};
  for (auto c : ints) {
    // The returned pointer is one past the terminator, and INT32_MIN prints in full.
    char *end = vnIntToString(c.v, buf);
    EXPECT_STREQ(buf, c.text);
    EXPECT_EQ(end, buf + std::strlen(c.text) + 1);
  }
  // Decimals are cut, not rounded, to four places: 0x1999 / 65536 = 0.09999 prints "0.0999". -1 /
  // 65536 prints "0", with no minus sign.
  struct { vnFixed v; const char *text; } fixeds[] = {
      {0x18000, "1.5"}, {0x10000, "1"}, {-0x8000, "-0.5"}, {-0x18000, "-1.5"}, {0, "0"},
      {0x4000, "0.25"}, {0x1999, "0.0999"}, {-1, "0"}, {0x7FFFFFFF, "32767.9999"}, {INT32_MIN, "-32768"}};
  for (auto c : fixeds) {
    char *end = vnFixedToString(c.v, buf);
    EXPECT_STREQ(buf, c.text) << c.v;
    EXPECT_EQ(end, buf + std::strlen(c.text) + 1);
  }
}

TEST(StringHelpers, StrStr) {
  EXPECT_STREQ(vnStrStr("hello world", "wor"), "world");
  EXPECT_EQ(vnStrStr("hello", "xyz"), nullptr);
  vnDebugSink old = vnSetDebugSink(QuietSink);
  // A null haystack throws vnException.
  EXPECT_THROW(vnStrStr(nullptr, "a"), vnException);
  vnSetDebugSink(old);
}

TEST(String, EmptyStringReadsAsEmptyText) {
  // Default, null and "" construction all give an empty string whose Chars is "".
  vnString e, n(nullptr), z("");
  for (vnString *s : {&e, &n, &z}) {
    EXPECT_TRUE(s->IsEmpty());
    EXPECT_STREQ(s->Chars(), "");
  }
}

TEST(String, SwapKeepsEmptyRule) {
  vnString a, b("text");
  a.Swap(b);
  EXPECT_STREQ(a.Chars(), "text");
  EXPECT_STREQ(b.Chars(), "");
  EXPECT_TRUE(b.IsEmpty());
  /* b's empty text must be its own, not a's old storage. */
  EXPECT_EQ((const void *)b.Chars(), (const void *)&b);
  b.Swap(a);
  EXPECT_STREQ(b.Chars(), "text");
  EXPECT_EQ((const void *)a.Chars(), (const void *)&a);
}

TEST(String, CopiesAreDeepAndOutliveTheirSource) {
  vnString *src = new vnString("abc");
  vnString copy(*src), assigned;
  assigned = *src;
  // Filling and deleting the source after copying leaves both copies intact, and self-assignment
  // keeps the text.
  src->Fill('z');
  delete src;
  EXPECT_STREQ(copy.Chars(), "abc");
  EXPECT_STREQ(assigned.Chars(), "abc");
  vnString &same = assigned;
  assigned = same;
  EXPECT_STREQ(assigned.Chars(), "abc");
}

TEST(String, BuildAndQuery) {
  vnString s("path");
  s.Append("/file");
  // Appending null changes nothing; -12 and 1.5 bring the length to 15.
  s.Append(nullptr);
  s.AppendInt(-12);
  s.AppendFixed(0x18000);
  EXPECT_STREQ(s.Chars(), "path/file-121.5");
  EXPECT_EQ(s.Length(), 15u);
  EXPECT_TRUE(s.StartsWith("path"));
  EXPECT_TRUE(s.EndsWith("1.5"));
  // A null suffix matches, Find(null) gives null, and comparing against null gives 0 only for an
  // empty string.
  EXPECT_TRUE(s.EndsWith(nullptr));
  EXPECT_FALSE(s.EndsWith("a much longer text than s"));
  EXPECT_STREQ(s.Find("file"), "file-121.5");
  EXPECT_EQ(s.Find(nullptr), nullptr);
  EXPECT_EQ(s.Compare("path/file-121.5"), 0);
  EXPECT_EQ(vnString().Compare(nullptr), 0);
  EXPECT_EQ(s.Compare(nullptr), 1);
  EXPECT_EQ(s.CaseCompare("PATH/FILE-121.5"), 0);
  EXPECT_EQ(*s.CharAt(4), '/');

  vnString sub;
  s.Substring(&sub, 5, 4);
  EXPECT_STREQ(sub.Chars(), "file");
  // The length is clipped at the end: from 12, 100 characters give "1.5".
  s.Substring(&sub, 12, 100);
  EXPECT_STREQ(sub.Chars(), "1.5");

  vnDebugSink old = vnSetDebugSink(QuietSink);
  // Index 15 equals the length, so CharAt and Substring both throw.
  EXPECT_THROW(s.CharAt(15), vnException);
  EXPECT_THROW(s.Substring(&sub, 15, 1), vnException);
  vnSetDebugSink(old);

  vnString a("ab"), b("cd");
  EXPECT_STREQ((a + b).Chars(), "abcd");
  EXPECT_STREQ((a + "x").Chars(), "abx");
  EXPECT_STREQ(("x" + b).Chars(), "xcd");

  // vnString(3u) makes a 3-character string, which Fill then sets.
  vnString sized(3u);
  EXPECT_EQ(sized.Length(), 3u);
  sized.Fill('q');
  EXPECT_STREQ(sized.Chars(), "qqq");
  sized.SetLength(0);
  EXPECT_TRUE(sized.IsEmpty());
  vnString part("abcdef", 3);
  EXPECT_STREQ(part.Chars(), "abc");
  // Set copies only the given count, 1 character of "xy".
  part.Set("xy", 1);
  EXPECT_STREQ(part.Chars(), "x");
}

}  // namespace

}  // namespace vnstring_test
