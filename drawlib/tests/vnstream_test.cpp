/*
 * Tests vnStdioStream over a temporary file and the failing paths of vnFileStream. TempFile holds
 * the bytes to read, and ThrowsText checks for a thrown C string. Other failures are checked as
 * vnException {1, 0} plus the line the report captured. The tests show that fPosition follows
 * reads, Skip and Rewind, but not writes.
 */
#include "vnstream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "vntest_util.h"

namespace vnstream_test {
namespace {

/* A temporary file holding bytes, open for update. */
struct TempFile {
  FILE *f;
  // std::tmpfile opens for update, and the file is removed when fclose runs in the destructor.
  explicit TempFile(const std::string &bytes) : f(std::tmpfile()) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
  }
  ~TempFile() { std::fclose(f); }
};

// Returns true only if f throws a C string equal to want. No throw gives false, and any other
// exception passes out.
bool ThrowsText(const char *want, void (*f)(vnStream *), vnStream *s) {
  try {
    f(s);
  } catch (const char *text) {
    return std::strcmp(text, want) == 0;
  }
  return false;
}

TEST(StdioStream, ReadsSkipsAndEnds) {
  TempFile t("abcdefgh");
  vnStdioStream s;
  s.SetFILE(t.f);
  char buf[8] = {};
  s.Read(0, buf);
  EXPECT_EQ(s.fPosition, 0u);
  s.Read(3, buf);
  EXPECT_EQ(std::string(buf, 3), "abc");
  EXPECT_EQ(s.fPosition, 3u);
  // After GetEOF reports 8, the next read still continues at "de", so the read offset is kept.
  EXPECT_EQ(s.GetEOF(), 8u);
  s.Read(2, buf);
  EXPECT_EQ(std::string(buf, 2), "de"); /* GetEOF kept the offset */
  EXPECT_FALSE(s.AtEnd());
  s.Skip(2);
  EXPECT_EQ(s.fPosition, 7u);
  EXPECT_FALSE(s.AtEnd());
  s.Read(1, buf);
  // One byte short of the end AtEnd is false; after that byte is read it is true.
  EXPECT_TRUE(s.AtEnd());
  ReportLines lines;
  // A read past the end throws, reports "throw if false: 0" and leaves fPosition at 8.
  EXPECT_EQ(ThrownBy([&] { s.Read(1, buf); }), (vnException{1, 0}));
  EXPECT_EQ(lines.lines().back(), "throw if false: 0");
  EXPECT_EQ(s.fPosition, 8u);
  s.Rewind();
  EXPECT_EQ(s.fPosition, 0u);
  EXPECT_EQ(s.ReadByte(), 'a');
  EXPECT_TRUE(ThrowsText("CopyToMem unimplemented by subclass of stream",
                         [](vnStream *st) { st->CopyToMem(nullptr); }, &s));
}

TEST(StdioStream, WritesAndTypedHelpers) {
  TempFile t("");
  vnStdioStream s;
  s.SetFILE(t.f);
  s.WriteBool(true);
  s.WriteByte(7);
  s.Write16(0x1234);
  s.Write32(0xDEADBEEF);
  s.WriteScalar(-0x10000);
  s.WritePair(5, 6);
  uint16_t w16[2] = {1, 2};
  s.Write16s(2, w16);
  s.WritePString("hi");
  EXPECT_EQ(s.fPosition, 0u); /* writing does not move it */
  // Written sizes: bool 1, byte 1, 16-bit 2, 32-bit 4, scalar 4, pair 8, two 16-bit values 4, and
  // "hi" as 1 length byte plus 2, for 27 in all.
  EXPECT_EQ(s.GetPosition(), 1u + 1 + 2 + 4 + 4 + 8 + 4 + 3);
  s.Flush();
  s.SetPosition(0);
  EXPECT_EQ(s.fPosition, 0u);
  EXPECT_TRUE(s.ReadBool());
  EXPECT_EQ(s.ReadByte(), 7);
  EXPECT_EQ(s.Read16(), 0x1234);
  EXPECT_EQ(s.Read32(), 0xDEADBEEFu);
  EXPECT_EQ(s.ReadScalar(), -0x10000);
  uint32_t second = 0;
  EXPECT_EQ(s.ReadPair(&second), 5u);
  EXPECT_EQ(second, 6u);
  uint16_t r16[2] = {};
  s.Read16s(2, r16);
  EXPECT_EQ(r16[1], 2);
  char text[256];
  // ReadPString returns the length and writes a C string; the 256-byte buffer holds 255 characters
  // plus the terminator.
  EXPECT_EQ(s.ReadPString(text), 2u);
  EXPECT_STREQ(text, "hi");

  ReportLines lines;
  std::string big(256, 'x');
  // A Pascal length byte holds at most 255, so 256 characters assert "bad len". 255 characters
  // write 256 bytes.
  EXPECT_EQ(ThrownBy([&] { s.WritePString(big.c_str()); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines().back(), "bad len"));
  uint32_t before = s.GetPosition();
  s.WritePString(big.c_str() + 1); /* 255 characters */
  EXPECT_EQ(s.GetPosition() - before, 256u);
}

TEST(StdioStream, ShortWriteFails) {
  // /dev/null opened read-only makes the write come up short, which throws.
  FILE *ro = std::fopen("/dev/null", "r");
  ASSERT_NE(ro, nullptr);
  vnStdioStream s;
  s.SetFILE(ro);
  ReportLines lines;
  EXPECT_EQ(ThrownBy([&] { s.Write32(1); }), (vnException{1, 0}));
  std::fclose(ro);
}

TEST(FileStream, ReadAndWriteFailLoudly) {
  vnFileStream s;
  ReportLines lines;
  char buf[4];
  // Before SetRef, a read asserts "fRef uninitialized"; a negative ref asserts "bad ref".
  EXPECT_EQ(ThrownBy([&] { s.Read(4, buf); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines().back(), "fRef uninitialized"));
  EXPECT_EQ(ThrownBy([&] { s.SetRef(-1); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines().back(), "bad ref"));
  s.SetRef(3);
  EXPECT_EQ(s.GetRef(), 3);
  EXPECT_TRUE(ThrowsText("file stream cannot read", [](vnStream *st) {
    char b[4];
    st->Read(4, b);
  }, &s));
  EXPECT_TRUE(ThrowsText("file stream cannot write", [](vnStream *st) { st->Write(1, "x"); }, &s));
  // The failed write leaves fPosition at 0.
  EXPECT_EQ(s.fPosition, 0u);
  EXPECT_TRUE(ThrowsText("geteof", [](vnStream *st) { st->GetEOF(); }, &s));
  EXPECT_TRUE(ThrowsText("Seek", [](vnStream *st) { st->SetPosition(1); }, &s));
  // AtEnd is true, while Skip and Rewind only move fPosition.
  EXPECT_TRUE(s.AtEnd());
  s.Skip(5);
  EXPECT_EQ(s.fPosition, 5u);
  s.Rewind();
  EXPECT_EQ(s.fPosition, 0u);
  /* Through the output part of the object. */
  vnOutputStream *out = &s;
  // A vnStream converts to vnOutputStream, and WriteByte through that pointer reaches the same
  // failing write.
  EXPECT_TRUE(ThrowsText("file stream cannot write", [](vnStream *st) {
    vnOutputStream *o = st;
    o->WriteByte(1);
  }, &s));
  (void)out;
}

}  // namespace
}  // namespace vnstream_test
