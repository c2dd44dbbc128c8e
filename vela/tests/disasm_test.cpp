// Disassembler: the exact line of every operand format, the name and
// address prefixes, invalid and cut-off bytes, and listings of compiled code.
#include <gtest/gtest.h>

#include <string>

#include "velac_testutil.h"
#include "velaopcodes.h"

namespace disasm_test {

using velatest::Vm;

namespace {

// Bytes of a literal, NULs included.
#define B(s) std::string(s, sizeof(s) - 1)

// Lines collects everything the decoder emits through the sink callbacks: Text appends printed
// text as it is, and Literal appends "#" and the literal index it is given, so literal comments
// can be checked without an interpreter.
struct Lines {
  std::string out;
  static void Text(void *arg, const char *s) { static_cast<Lines *>(arg)->out += s; }
  static void Literal(void *arg, uint32_t element) {
    // For GREF with operand bytes 02 01, the index is 0x0102 = 258, which prints as "#258".
    static_cast<Lines *>(arg)->out += "#" + std::to_string(element);
  }
};

// Decodes the instruction at offset of bytes; *length gets its length.
std::string One(const std::string &bytes, size_t offset, const char *name, size_t *length = nullptr) {
  Lines l;
  VelaDisasmSink sink{Lines::Text, Lines::Literal, &l};
  // The address 0xABCDEF is printed as the line prefix only when name is null, as the Prefixes
  // test shows. A null name is passed with length 0, so strlen is never called on it. The return
  // value is the number of bytes consumed, which is also reported for cut-off instructions.
  size_t n = VelaDecodeBytes((const uint8_t *)bytes.data(), bytes.size(), offset, name, name ? strlen(name) : 0,
                             0xABCDEF, &sink);
  if (length) *length = n;
  return l.out;
}

// Each case fixes both the exact text and the consumed length. Two-byte operands are
// little-endian: the bytes 34 12 give BR 1234. For SWITCH, the count 0002 is followed by that many
// value/target pairs and one default target. That is 1 + 2 + 2*4 + 2 = 13 bytes. When bytes run
// out, the length is everything that was left: 34 ff ff asks for 0xffff pairs and reports 3.
TEST(Disasm, Formats) {
  struct Case {
    std::string bytes;
    const char *line;
    size_t length;
  } cases[] = {
      {B("\x1e"), "f:0000 1e       RETURN\n", 1},
      {B("\x1f\x04"), "f:0000 1f 04    CALL 04\n", 2},
      {B("\x21\x01\x03"), "f:0000 21 01 03 EREF 01 03\n", 3},
      {B("\x31\x03\x02"), "f:0000 31 03 02 AFRAME 03 02\n", 3},
      {B("\x03\x34\x12"), "f:0000 03 34 12 BR 1234\n", 3},
      {B("\x37\x10\x00"), "f:0000 37 10 00 LINE 0010\n", 3},
      {B("\x19\x05\x00"), "f:0000 19 05 00 LIT 0005 ; #5\n", 3},
      {B("\x1a\x02\x01"), "f:0000 1a 02 01 GREF 0102 ; #258\n", 3},
      {B("\x34\x02\x00\x03\x00\x09\x00\x05\x00\x0c\x00\x0f\x00"),
       "f:0000 34 02 00 SWITCH 0002\n"
       "                 0003 0009 ; #3\n"
       "                 0005 000c ; #5\n"
       "                 000f\n",
       13},
      {B("\x34\x00\x00\x22\x00"), "f:0000 34 00 00 SWITCH 0000\n                 0022\n", 5},
      {B("\x00"), "f:0000 00       <UNKNOWN>\n", 1},
      {B("\x39"), "f:0000 39       <UNKNOWN>\n", 1},
      {B("\xff"), "f:0000 ff       <UNKNOWN>\n", 1},
      // cut off by the end of the byte code
      {B("\x19\x05"), "f:0000 19       <TRUNCATED>\n", 2},
      {B("\x1f"), "f:0000 1f       <TRUNCATED>\n", 1},
      {B("\x34\x01\x00\x03\x00"), "f:0000 34       <TRUNCATED>\n", 5},
      {B("\x34\xff\xff"), "f:0000 34       <TRUNCATED>\n", 3},
  };
  for (const auto &c : cases) {
    size_t n;
    // The offset is 0 and the name is "f", so every expected line starts with "f:0000".
    EXPECT_EQ(One(c.bytes, 0, "f", &n), c.line);
    EXPECT_EQ(n, c.length) << c.line;
  }
}

// The names are listed in opcode order, so names[op - 1] is the name of opcode op for op from 1 to
// 0x38.
TEST(Disasm, EveryOpcodeHasItsName) {
  const char *names[] = {"BRT", "BRF", "BR", "T", "NIL", "PUSH", "NOT", "ADD", "SUB", "MUL", "DIV", "REM",
                         "BAND", "BOR", "XOR", "BNOT", "SHL", "SHR", "LT", "LE", "EQ", "NE", "GE", "GT",
                         "LIT", "GREF", "GSET", "GETP", "SETP", "RETURN", "CALL", "SEND", "EREF", "ESET",
                         "FRAME", "UNFRAME", "VREF", "VSET", "NEG", "INC", "DEC", "DUP2", "DROP", "DUP", "OVER",
                         "NEWOBJECT", "CFRAME", "NEWVECTOR", "AFRAME", "AFRAMER", "CLOSE", "SWITCH", "ARGSGE",
                         "PUSHSCOPE", "LINE", "THROW"};
  // 56 equals 0x38, which keeps names[op - 1] in range for every op in the loop.
  ASSERT_EQ(sizeof names / sizeof names[0], 56u);
  for (unsigned op = 1; op <= 0x38; op++) {
    ASSERT_NE(VelaOpLookup(op), nullptr);
    EXPECT_STREQ(VelaOpLookup(op)->name, names[op - 1]);
  }
  // The values just below and just above the valid range have no entry.
  EXPECT_EQ(VelaOpLookup(0), nullptr);
  EXPECT_EQ(VelaOpLookup(0x39), nullptr);
}

// With no name, the prefix is the address padded to 8 hex digits. A long name is cut to its first
// 32 bytes, and an empty name leaves only the colon.
TEST(Disasm, Prefixes) {
  std::string bytes = "\x05\x05\x05\x05\x05\x05";
  EXPECT_EQ(One(bytes, 5, nullptr), "00abcdef:0005 05       NIL\n");
  EXPECT_EQ(One(bytes, 5, "a_function_name_of_more_than_32_bytes"),
            "a_function_name_of_more_than_32_:0005 05       NIL\n");
  EXPECT_EQ(One(bytes, 0, ""), ":0000 05       NIL\n");
}

// With an interpreter, the text after LIT shows the literal's own value, 42, rather than the
// "#index" form that Lines prints.
TEST(Disasm, LitLineWithInterpreter) {
  // A function f whose offset 3 holds LIT 5, literal 5 being the Integer 42.
  Vm vm;
  VelaCodeImage img;
  img.bytes = std::string("\x31\x02\x00\x19\x05\x00\x1e", 7);
  img.literals.resize(5);
  img.literals[0].kind = VelaLiteral::String;
  img.literals[0].text = "f";
  img.literals[4].kind = VelaLiteral::Integer;
  img.literals[4].integer = 42;
  VelaValue code = VelaMakeCodeObject(vm.in, img);
  velatest::CaptureStream s;
  // The instruction at offset 3 is 3 bytes long. Literal 0, the string "f", gives the name in the
  // prefix.
  EXPECT_EQ(VelaDecodeInstruction(vm.in, code, 3, &s), 3u);
  EXPECT_EQ(s.text, "f:0003 19 05 00 LIT 0005 ; 42\n");
  code = VelaMakeCodeObject(vm.in, img);
  EXPECT_EQ(vm.Decode(code),
            "f:0000 31 02 00 AFRAME 02 00\n"
            "f:0003 19 05 00 LIT 0005 ; 42\n"
            "f:0006 1e       RETURN\n");
}

TEST(Disasm, CompiledListing) {
  Vm vm;
  // The parameter b has a default value, and the body uses a local, a send with a float and a \k
  // argument, and string concatenation. The inner listing below shows how each of these is
  // compiled.
  vm.Start("define f(a, b = 2, c) { local s = \"s\"; return a.m(1.5, \\k) + s; }");
  VelaValue m;
  // A result of 0 means the compile succeeded, and m is then the top-level code to run.
  ASSERT_EQ(vm.Next(&m), 0) << vm.Errors();
  ASSERT_NE(m, 0u);
  std::string top = vm.Decode(m);
  // The top-level code has no name: its lines start with its address.
  EXPECT_NE(top.find(":0003 19 02 00 LIT 0002 ; <CompiledCode-"), std::string::npos) << top;
  EXPECT_NE(top.find(":0006 33       CLOSE\n"), std::string::npos) << top;
  EXPECT_NE(top.find(":0007 1b 03 00 GSET 0003 ; f\n"), std::string::npos) << top;
  // Element 2 of the top-level code is f's code object. It is the same value that LIT 0002 loads
  // at offset 3, before CLOSE and GSET f.
  VelaValue inner = VelaCodeElement(VelaAsMethod(m)->code, 2);
  // BRT 000e jumps over the LIT 2 / ESET pair at 0008–000b, so the default value for b is stored
  // only when that branch is not taken.
  EXPECT_EQ(vm.Decode(inner),
            "f:0000 31 03 02 AFRAME 03 02\n"
            "f:0003 35 04    ARGSGE 04\n"
            "f:0005 01 0e 00 BRT 000e\n"
            "f:0008 19 02 00 LIT 0002 ; 2\n"
            "f:000b 22 00 04 ESET 00 04\n"
            "f:000e 2f 01    CFRAME 01\n"
            "f:0010 19 03 00 LIT 0003 ; \"s\"\n"
            "f:0013 22 00 01 ESET 00 01\n"
            "f:0016 21 01 03 EREF 01 03\n"
            "f:0019 06       PUSH\n"
            "f:001a 19 04 00 LIT 0004 ; m\n"
            "f:001d 06       PUSH\n"
            "f:001e 2d       OVER\n"
            "f:001f 19 05 00 LIT 0005 ; 1.5\n"
            "f:0022 06       PUSH\n"
            "f:0023 19 06 00 LIT 0006 ; k\n"
            "f:0026 06       PUSH\n"
            "f:0027 20 04    SEND 04\n"
            "f:0029 06       PUSH\n"
            "f:002a 21 00 01 EREF 00 01\n"
            "f:002d 08       ADD\n"
            "f:002e 24       UNFRAME\n"
            "f:002f 1e       RETURN\n"
            "f:0030 24       UNFRAME\n"
            "f:0031 1e       RETURN\n");
  // A byte that is no opcode is listed and decoding goes on after it.
  VelaCodeImage img;
  // Byte 00 is not an opcode, 05 is NIL and 1e is RETURN.
  img.bytes = std::string("\x00\x05\x1e", 3);
  img.literals.resize(1);
  std::string l = vm.Decode(VelaMakeCodeObject(vm.in, img));
  size_t a = l.find(":0000 00       <UNKNOWN>\n"), b = l.find(":0001 05       NIL\n"),
         c = l.find(":0002 1e       RETURN\n");
  // The checks require all three lines to appear, and in offset order.
  EXPECT_TRUE(a != std::string::npos && b != std::string::npos && c != std::string::npos && a < b && b < c) << l;
}

}  // namespace

}  // namespace disasm_test
