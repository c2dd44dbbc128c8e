/* Streams and the File class. */
#include <cstdio>

#include "testsupport/testsupport.h"
#include "velatest.h"

namespace stream_test {

namespace {

// The string stream hands out its bytes in order and answers -1 once they run out; it is
// read-only, so Putc also answers -1. The byte 0xFF comes back as 255 rather than a negative char,
// so it can't be taken for the end. Closing leaves the caller's bytes as they were, and an empty
// stream reads -1 at once.
TEST(Streams, StringStreamReadsItsBytes) {
  VelaStringStream s;
  VelaInitStringStream(&s, "ab", 2);
  EXPECT_EQ(VelaStreamGetc(&s), 'a');
  EXPECT_EQ(VelaStreamGetc(&s), 'b');
  EXPECT_EQ(VelaStreamGetc(&s), -1);
  EXPECT_EQ(VelaStreamPutc('x', &s), -1);
  char bytes[] = "\xFF";
  VelaInitStringStream(&s, bytes, 1);
  EXPECT_EQ(VelaStreamGetc(&s), 255);
  EXPECT_EQ(VelaStreamClose(&s), 0);
  EXPECT_EQ(bytes[0], '\xFF');
  VelaInitStringStream(&s, "", 0);
  EXPECT_EQ(VelaStreamGetc(&s), -1);
}

TEST(Streams, PrivateStringStreamOwnsACopy) {
  char text[] = "xyz";
  // VelaMakeStringStream keeps its own copy: changing text[0] after the call still leaves 'x' to
  // be read. Even an empty copy gives a stream rather than null.
  VelaStream *s = VelaMakeStringStream(text, 3);
  ASSERT_NE(s, nullptr);
  text[0] = 'q';
  EXPECT_EQ(VelaStreamGetc(s), 'x');
  EXPECT_EQ(VelaStreamClose(s), 0);
  VelaStream *e = VelaMakeStringStream("", 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(VelaStreamGetc(e), -1);
  VelaStreamClose(e);
}

TEST(Streams, BufferStreamRefusesPastItsEnd) {
  char buf[4];
  VelaBufferStream s;
  VelaInitBufferStream(&s, buf, 4);
  // The buffer stream fills exactly the caller's four bytes and counts them; the fifth Putc is
  // refused and count stays 4. It is write-only, so Getc answers -1.
  for (char c : {'a', 'b', 'c', 'd'}) EXPECT_EQ(VelaStreamPutc(c, &s), c);
  EXPECT_EQ(VelaStreamPutc('e', &s), -1);
  EXPECT_EQ(s.count, 4);
  EXPECT_EQ(std::string(buf, 4), "abcd");
  EXPECT_EQ(VelaStreamGetc(&s), -1);
  VelaInitBufferStream(&s, buf, 2);
  // PutString answers -1 when "xyz" does not fit in two bytes, and count stops at the two that
  // did.
  EXPECT_EQ(VelaStreamPutString("xyz", &s), -1);
  EXPECT_EQ(s.count, 2);
}

TEST(Streams, NullStreamDiscards) {
  // The shared null stream accepts every byte (Putc returns it), gives none back and may be
  // closed.
  EXPECT_EQ(VelaStreamPutc('a', &VelaNullStream), 'a');
  EXPECT_EQ(VelaStreamGetc(&VelaNullStream), -1);
  EXPECT_EQ(VelaStreamClose(&VelaNullStream), 0);
}

TEST(Streams, FileStreamRoundTrip) {
  ts::TempDir dir;
  std::string name = (dir / "f.txt").string();
  // A path under a missing folder gives null rather than a stream.
  EXPECT_EQ(VelaOpenFileStream((dir / "missing" / "x").string().c_str(), "r"), nullptr);
  VelaStream *w = VelaOpenFileStream(name.c_str(), "wb");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(VelaStreamPutString("hi\n", w), 0);
  // Putc returns the byte as a positive int, 0xE9 here, and PutString answers 0; read back in
  // binary mode, all four bytes arrive unchanged.
  EXPECT_EQ(VelaStreamPutc(0xE9, w), 0xE9);
  EXPECT_EQ(VelaStreamClose(w), 0);
  VelaStream *r = VelaOpenFileStream(name.c_str(), "rb");
  ASSERT_NE(r, nullptr);
  std::string got;
  for (int c; (c = VelaStreamGetc(r)) != -1;) got.push_back((char)c);
  EXPECT_EQ(got, "hi\n\xE9");
  VelaStreamClose(r);
}

class Files : public VelaTest {};

TEST_F(Files, StandardFilesFollowTheInterpretersStreams) {
  /* stdout was bound at creation to the null stream and now reaches out. */
  VelaValue a = VelaMakeCString(in, "a");
  VelaPush(in, a);
  Send(Global("stdout"), "Display", {VelaTop(in), VelaSmall(1)});
  Send(Global("stdout"), "Print", {VelaTop(in)});
  VelaDrop(in, 1);
  // Display writes the string bare and then the number; Print writes the string quoted.
  EXPECT_EQ(out.text, "a1\"a\"");
  Send(Global("stderr"), "Print", {});
  EXPECT_EQ(ErrText(), "");
  VelaStringStream input;
  VelaInitStringStream(&input, "Z", 1);
  // stdin reads through the interpreter's current stdinStream, so swapping it in redirects the
  // File; end of input answers nil.
  in->stdinStream = &input;
  EXPECT_EQ(Send(Global("stdin"), "GetC", {}), VelaSmall('Z'));
  EXPECT_EQ(Send(Global("stdin"), "GetC", {}), in->nil);
  EXPECT_EQ(Send(Global("stdout"), "PutC", {VelaSmall('!')}), in->trueValue);
  EXPECT_EQ(out.text, "a1\"a\"!");
  EXPECT_EQ(Run([&] { Send(in->objectClass, "Exists", {}); }), VELA_UNWIND_ERROR);
}

TEST_F(Files, OpenWriteCloseReadFromScripts) {
  ts::TempDir dir;
  std::string name = (dir / "out.txt").string();
  // f is static and protected so the File stays a root while the Sends made through it allocate.
  static VelaValue f;
  ASSERT_TRUE(VelaProtectPointer(in, &f));
  /* Makes a new File and sends it initialize(path, mode). */
  auto open = [&](const std::string &path, const char *mode) {
    f = VelaTypeOf(Global("File"))->newInstance(in, Global("File"));
    auto args = Strings({path.c_str(), mode});
    return Send(f, "initialize", {args[0], args[1]});
  };
  EXPECT_EQ(open(name, "w"), f);
  auto text = Strings({"text "});
  Send(f, "Display", {text[0], VelaSmall(5)});
  // Close answers true once and nil when already closed, and Print on a closed File answers nil
  // instead of raising; "text " followed by 5 gives "text 5".
  EXPECT_EQ(Send(f, "Close", {}), in->trueValue);
  EXPECT_EQ(Send(f, "Close", {}), in->nil);
  EXPECT_EQ(Send(f, "Print", {VelaSmall(1)}), in->nil);
  auto bytes = ts::ReadFile(name);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "text 5");

  /* Bad modes and missing files give nil without an error. */
  for (const char *mode : {"rw", "r+x", "", "w,ccs=UTF-8", "bb", "r++"}) EXPECT_EQ(open(name, mode), in->nil) << mode;
  EXPECT_EQ(open((dir / "no" / "x").string(), "r"), in->nil);
  EXPECT_EQ(ErrText(), "");

  EXPECT_EQ(open(name, "rb"), f);
  EXPECT_EQ(Send(f, "GetC", {}), VelaSmall('t'));
  EXPECT_EQ(Send(f, "Close", {}), in->trueValue);

  /* Print checks its receiver itself. */
  static const VelaCMethod *print = nullptr;
  VelaValue m = 0;
  VelaTypeOf(Global("File"))->getProperty(in, Global("File"), VelaInternCString(in, "Print"), &m);
  print = VelaAsCMethod(m);
  // The C method is called with 3 as its receiver, bypassing dispatch, so the method's own type
  // check must raise the error.
  EXPECT_EQ(Run([&] { Call((VelaValue)print, VelaSmall(3), {}); }), VELA_UNWIND_ERROR);
  EXPECT_EQ(ErrText(), "Error: Wrong type - 3\n");
}

}  // namespace

}  // namespace stream_test
