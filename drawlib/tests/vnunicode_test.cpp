/*
 * Tests the UTF-8 helpers: decoding one 16-bit unit at a time, converting and counting whole
 * buffers, and encoding units back. Malformed and cut-short input yields 0 or drops the sequence,
 * and reports lines through the debug sink. Buffers that could be overrun are exactly sized heap
 * blocks, so AddressSanitizer catches any read past their end.
 */
#include "vnunicode.h"

#include "vntypes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "testsupport/testsupport.h"
#include "vntest_util.h"

namespace vnunicode_test {

namespace {

TEST(Unicode, DecodesOneTwoAndThreeByteSequences) {
  // 'A' takes one byte, U+00E9 takes two (C3 A9) and U+20AC takes three (E2 82 AC), six bytes in
  // all.
  const char text[] = "\x41\xC3\xA9\xE2\x82\xAC";
  const char *stop = text + 6, *p = text;
  struct { uint16_t unit; int advance; } cases[] = {{0x41, 1}, {0xE9, 2}, {0x20AC, 3}};
  for (auto c : cases) {
    const char *before = p;
    EXPECT_EQ(vnUTF8_DecodeChar(&p, stop), c.unit);
    EXPECT_EQ(p - before, c.advance);
  }
  p = text;
  // The form without a stop pointer also decodes.
  EXPECT_EQ(vnUTF8_DecodeChar(&p), 0x41);
}

TEST(Unicode, MalformedLeadAndMiddleBytesAreReported) {
  // A lone continuation byte, a four-byte lead (beyond 16-bit units) and a lead followed by a
  // non-continuation byte each decode to 0.
  struct { const char *bytes; int len; const char *report; } cases[] = {
      {"\x80", 1, "bad UTF8 byte"}, {"\xF0\x80\x80", 3, "bad UTF8 byte"}, {"\xC3\x41", 2, "bad middle UTF8"}};
  for (auto c : cases) {
    ReportLines g;
    const char *p = c.bytes;
    EXPECT_EQ(vnUTF8_DecodeChar(&p, c.bytes + c.len), 0);
    EXPECT_EQ(p, c.bytes + c.len) << "a malformed sequence ends the text";
    EXPECT_TRUE(g.Saw(c.report)) << c.report;
    EXPECT_TRUE(g.Saw("Assert Failed"));
  }
}

TEST(Unicode, SequenceCutShortAtEndOfExactHeapBufferStaysInside) {
  /* Exactly sized heap blocks, so ASan flags any read past the end. */
  const unsigned char tails[][3] = {{0xC3}, {0xE2}, {0xE2, 0x82}};
  const int lens[] = {1, 1, 2};
  for (int i = 0; i < 3; i++) {
    int n = 2 + lens[i];
    char *buf = (char *)std::malloc((size_t)n);
    buf[0] = 'o';
    buf[1] = 'k';
    std::memcpy(buf + 2, tails[i], (size_t)lens[i]);
    uint16_t out[8] = {0};
    ReportLines g;
    // The cut sequence is dropped, so only 'o' and 'k' are stored, yet counting without an output
    // buffer gives 3.
    EXPECT_EQ(vnUTF8_ToUTF16(n, buf, out), 2);
    EXPECT_EQ(out[0], 'o');
    EXPECT_EQ(out[1], 'k');
    EXPECT_TRUE(g.Saw("bad middle UTF8"));
    EXPECT_EQ(vnUTF8_ToUTF16(n, buf, nullptr), 3);
    // Asking for more characters than exist gives the whole buffer length.
    EXPECT_EQ(vnUTF8_CharsToBytes(5, n, buf), n);
    std::free(buf);
  }
}

TEST(Unicode, CountsWithoutDecoding) {
  EXPECT_EQ(vnUTF8_ToUTF16(3, "\xE2\x82\xAC", nullptr), 1);
  const char text[] = "ab\xE2\x82";
  EXPECT_EQ(vnUTF8_CharsToBytes(2, 4, text), 2);
  // The cut sequence counts as the third character and takes the remaining two bytes.
  EXPECT_EQ(vnUTF8_CharsToBytes(3, 4, text), 4);
  EXPECT_EQ(vnUTF8_CharsToBytes(5, 4, text), 4);
  EXPECT_EQ(vnUTF8_CharsToBytes(0, 4, text), 0);
}

TEST(Unicode, EncodedLengths) {
  char out[3];
  // The cases sit on each side of the 0x80 and 0x800 length boundaries.
  struct { uint16_t unit; int n; } cases[] = {{0x7F, 1}, {0x80, 2}, {0x7FF, 2}, {0x800, 3}, {0xFFFF, 3}};
  for (auto c : cases) EXPECT_EQ(vnUTF16_ToUTF8Char(c.unit, out), c.n) << c.unit;
}

TEST(Unicode, EncodeThenDecodeIsIdentityForAllUnits) {
  std::vector<uint16_t> units(65536);
  for (int i = 0; i < 65536; i++) units[i] = (uint16_t)i;
  std::vector<char> bytes(3 * 65536);
  int32_t n = vnUTF16_ToUTF8(65536, units.data(), bytes.data());
  // There are 128 one-byte, 0x780 two-byte and 0xF800 three-byte units, giving 194432 bytes, with
  // surrogate values encoded like any other unit.
  EXPECT_EQ(n, 128 + 2 * (0x800 - 0x80) + 3 * (0x10000 - 0x800));
  std::vector<uint16_t> back(65536);
  EXPECT_EQ(vnUTF8_ToUTF16(n, bytes.data(), back.data()), 65536);
  EXPECT_EQ(back, units);
  EXPECT_EQ(vnUTF8_ToUTF16(n, bytes.data(), nullptr), 65536);
}

/* Random bytes in exactly sized heap blocks: decoding and counting stay
** inside the block (ASan) and never store more units than bytes. */
TEST(Unicode, RandomBytesStayInsideTheirBuffer) {
  // The fixed seed makes every run repeat, and the empty sink discards the many malformed-input
  // reports.
  ts::Random rnd(0x07F8);
  vnDebugSink old = vnSetDebugSink([](const char *) {});
  for (int iter = 0; iter < 2000; iter++) {
    int n = (int)rnd.Range(1, 24);
    char *buf = (char *)std::malloc((size_t)n);
    for (int i = 0; i < n; i++) {
      /* Mostly lead and continuation bytes, so long sequences occur. */
      static const uint8_t pool[] = {0x41, 0xC3, 0xE2, 0x82, 0xA9, 0x80, 0xF0, 0x00};
      buf[i] = (char)(rnd.Bool() ? pool[rnd.Range(0, 7)] : (uint8_t)rnd.U32());
    }
    std::vector<uint16_t> out((size_t)n);
    int32_t units = vnUTF8_ToUTF16(n, buf, out.data());
    EXPECT_LE(units, n);
    // Decoding may store fewer units than counting reports, never more.
    EXPECT_LE(units, vnUTF8_ToUTF16(n, buf, nullptr));
    EXPECT_LE(vnUTF8_CharsToBytes((int32_t)rnd.Range(0, 30), n, buf), n);
    const char *p = buf;
    while (p < buf + n) vnUTF8_DecodeChar(&p, buf + n);
    EXPECT_EQ(p, buf + n);
    std::free(buf);
  }
  // Restores the previous debug sink.
  vnSetDebugSink(old);
}

}  // namespace

}  // namespace vnunicode_test
