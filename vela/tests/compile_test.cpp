// Compiler: golden byte code of statements and expressions, literals,
// scopes, functions, and the compiler's messages.
#include <gtest/gtest.h>

#include <string>

#include "velac_testutil.h"

namespace compile_test {

using velatest::Compiled;
using velatest::CompileAll;
using velatest::CompileOne;
using velatest::Hex;
using velatest::Inner;
using velatest::Listing;

namespace {

// Hex of the first statement's byte code (the compile must succeed).
std::string Bytes(const std::string &src) {
  Compiled r = CompileOne(src);
  EXPECT_TRUE(r.ok) << src << ": " << r.message;
  return Hex(r.image.bytes);
}

std::string InnerBytes(const std::string &src) {
  Compiled r = CompileOne(src);
  EXPECT_TRUE(r.ok) << src << ": " << r.message;
  return Hex(Inner(r.image).bytes);
}

TEST(Compile, CallAndSend) {
  // AFRAME 2 0; GREF f; PUSH; PUSHSCOPE; LIT 1; PUSH; LIT 2; PUSH; CALL 4; RETURN
  EXPECT_EQ(Bytes("f(1,2);"), "31 02 00 1A 02 00 06 36 19 03 00 06 19 04 00 06 1F 04 1E");
  // GREF o; PUSH; LIT \m; PUSH; OVER; SEND 2
  EXPECT_EQ(Bytes("o.m();"), "31 02 00 1A 02 00 06 19 03 00 06 2D 20 02 1E");
  // o.(s)(1): a computed selector
  EXPECT_EQ(Bytes("o.(s)(1);"), "31 02 00 1A 02 00 06 1A 03 00 06 2D 19 04 00 06 20 03 1E");
}

TEST(Compile, PropertyUpdateUsesDup2) {
  // GREF x; PUSH; LIT \y; DUP2; GETP; PUSH; LIT 1; ADD; SETP
  EXPECT_EQ(Bytes("x.y += 1;"), "31 02 00 1A 02 00 06 19 03 00 2A 1C 06 19 04 00 08 1D 1E");
  // element update and plain stores
  EXPECT_EQ(Bytes("v[i] -= 2;"), "31 02 00 1A 02 00 06 1A 03 00 2A 25 06 19 04 00 09 26 1E");
  EXPECT_EQ(Bytes("x.y = 1;"), "31 02 00 1A 02 00 06 19 03 00 06 19 04 00 1D 1E");
  EXPECT_EQ(Bytes("v[0] = 1;"), "31 02 00 1A 02 00 06 19 03 00 06 19 04 00 26 1E");
  // x.y++ leaves the old value; ++x.y the new one
  EXPECT_EQ(Bytes("x.y++;"), "31 02 00 1A 02 00 06 19 03 00 2A 1C 28 1D 29 1E");
  EXPECT_EQ(Bytes("++x.y;"), "31 02 00 1A 02 00 06 19 03 00 2A 1C 28 1D 1E");
}

TEST(Compile, AssignmentChains) {
  // a = b = 3: LIT 3; GSET b; GSET a
  EXPECT_EQ(Bytes("a = b = 3;"), "31 02 00 19 04 00 1B 03 00 1B 02 00 1E");
  // a += b *= 2: GREF a; PUSH; GREF b; PUSH; LIT 2; MUL; GSET b; ADD; GSET a
  EXPECT_EQ(Bytes("a += b *= 2;"), "31 02 00 1A 02 00 06 1A 03 00 06 19 04 00 0A 1B 03 00 08 1B 02 00 1E");
  // i++ and ++i on a global
  EXPECT_EQ(Bytes("i++;"), "31 02 00 1A 02 00 28 1B 02 00 29 1E");
  EXPECT_EQ(Bytes("--i;"), "31 02 00 1A 02 00 29 1B 02 00 1E");
  // every update operator in table order
  const char *ops[] = {"+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>="};
  const int codes[] = {0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x11, 0x12};
  for (int i = 0; i < 10; i++) {
    char want[64];
    snprintf(want, sizeof want, "31 02 00 1A 02 00 06 1A 03 00 %02X 1B 02 00 1E", codes[i]);
    EXPECT_EQ(Bytes(std::string("a ") + ops[i] + " b;"), want) << ops[i];
  }
  // a parenthesised place can be assigned; the comma's last operand is the place
  EXPECT_EQ(Bytes("(a) = 1;"), "31 02 00 19 03 00 1B 02 00 1E");
  EXPECT_EQ(Bytes("(a, b) = 1;"), "31 02 00 1A 02 00 19 04 00 1B 03 00 1E");
}

TEST(Compile, OperatorsAndPrecedence) {
  // 1 + 2 * 3: LIT 1; PUSH; LIT 2; PUSH; LIT 3; MUL; ADD
  EXPECT_EQ(Bytes("1 + 2 * 3;"), "31 02 00 19 02 00 06 19 03 00 06 19 04 00 0A 08 1E");
  // left-associative: a - b - c
  EXPECT_EQ(Bytes("a - b - c;"), "31 02 00 1A 02 00 06 1A 03 00 09 06 1A 04 00 09 1E");
  struct Case {
    const char *op;
    int code;
  } ops[] = {{"|", 0x0E}, {"^", 0x0F}, {"&", 0x0D}, {"==", 0x15}, {"!=", 0x16}, {"<", 0x13},
             {"<=", 0x14}, {">=", 0x17}, {">", 0x18}, {"<<", 0x11}, {">>", 0x12}, {"+", 0x08},
             {"-", 0x09}, {"*", 0x0A}, {"/", 0x0B}, {"%", 0x0C}};
  for (const auto &o : ops) {
    char want[64];
    snprintf(want, sizeof want, "31 02 00 1A 02 00 06 1A 03 00 %02X 1E", o.code);
    EXPECT_EQ(Bytes(std::string("a ") + o.op + " b;"), want) << o.op;
  }
  // prefix operators
  EXPECT_EQ(Bytes("!a;"), "31 02 00 1A 02 00 07 1E");
  EXPECT_EQ(Bytes("-a;"), "31 02 00 1A 02 00 27 1E");
  EXPECT_EQ(Bytes("~a;"), "31 02 00 1A 02 00 10 1E");
  EXPECT_EQ(Bytes("-(-a);"), "31 02 00 1A 02 00 27 27 1E");
  // a || b || c: a chain of BRT, both patched to the end (offset 0x12)
  EXPECT_EQ(Bytes("a || b || c;"), "31 02 00 1A 02 00 01 12 00 1A 03 00 01 12 00 1A 04 00 1E");
  // a && b: BRF to the end
  EXPECT_EQ(Bytes("a && b;"), "31 02 00 1A 02 00 02 0C 00 1A 03 00 1E");
  // a ? b : c = 1 -- the false branch is an assignment
  EXPECT_EQ(Bytes("a ? b : c = 1;"), "31 02 00 1A 02 00 02 0F 00 1A 03 00 03 15 00 19 05 00 1B 04 00 1E");
}

TEST(Compile, ChainedJumpsArePatched) {
  // Every BRT of the chain ends at the same place.
  Compiled r = CompileOne("a || b || c;");
  const auto &b = r.image.bytes;
  EXPECT_EQ((uint8_t)b[7] | (uint8_t)b[8] << 8, 18);
  EXPECT_EQ((uint8_t)b[13] | (uint8_t)b[14] << 8, 18);
}

TEST(Compile, Constants) {
  EXPECT_EQ(Bytes("true;"), "31 02 00 04 1E");
  EXPECT_EQ(Bytes("false;"), "31 02 00 05 1E");
  EXPECT_EQ(Bytes("nil;"), "31 02 00 05 1E");
  // A local named true is shadowed by the constant.
  EXPECT_EQ(InnerBytes("define f(true) { true; }"), "31 03 00 04 1E");
}

TEST(Compile, Literals) {
  Compiled r = CompileOne("x = [1, 1, \"s\", \"s\", 1.5, 1.5, \\a, \\a, 1073741824, 1073741824];");
  // \[...] is a quoted literal only after a backslash; this one is an error.
  EXPECT_TRUE(r.fault);
  r = CompileOne("\\[1, 1, \"s\", \"s\", 1.5, 1.5, \\a, \\a, 1073741824, 1073741824];");
  ASSERT_TRUE(r.ok) << r.message;
  const auto &l = r.image.literals;
  // nil, then 1 (shared), "s" twice, 1.5 twice, \a (shared), two boxed
  // integers, then the count 10.
  ASSERT_EQ(l.size(), 10u);
  EXPECT_EQ(l[0].kind, VelaLiteral::Nil);
  EXPECT_EQ(l[1].integer, 1);
  EXPECT_EQ(l[2].kind, VelaLiteral::String);
  EXPECT_EQ(l[3].kind, VelaLiteral::String);
  EXPECT_EQ(l[4].kind, VelaLiteral::Float);
  EXPECT_EQ(l[5].kind, VelaLiteral::Float);
  EXPECT_EQ(l[6].kind, VelaLiteral::Symbol);
  EXPECT_EQ(l[7].integer, 1073741824);
  EXPECT_EQ(l[8].integer, 1073741824);
  EXPECT_EQ(l[9].integer, 10);
  EXPECT_EQ(Hex(r.image.bytes),
            "31 02 00 19 02 00 06 19 02 00 06 19 03 00 06 19 04 00 06 19 05 00 06 19 06 00 06 "
            "19 07 00 06 19 07 00 06 19 08 00 06 19 09 00 06 19 0A 00 30 1E");
  // A NUL escape ends the string's text.
  r = CompileOne("\"a\\0b\";");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.image.literals[1].text, "a");
  // Character literals are integers.
  EXPECT_EQ(Bytes("'A';"), "31 02 00 19 02 00 1E");
  EXPECT_EQ(CompileOne("'A';").image.literals[1].integer, 65);
}

TEST(Compile, QuotedLiterals) {
  EXPECT_EQ(Bytes("\\sym;"), "31 02 00 19 02 00 1E");
  EXPECT_EQ(Bytes("\\[];"), "31 02 00 19 02 00 30 1E");
  // \{}: GREF Object; NEWOBJECT
  EXPECT_EQ(Bytes("\\{};"), "31 02 00 1A 02 00 2E 1E");
  // \{Point x: 1, y: 2}: GREF Point; NEWOBJECT; then per pair
  // PUSH PUSH LIT name PUSH value SETP DROP
  EXPECT_EQ(Bytes("\\{Point x: 1, y: 2};"),
            "31 02 00 1A 02 00 2E 06 06 19 03 00 06 19 04 00 1D 2B 06 06 19 05 00 06 19 06 00 1D 2B 1E");
  EXPECT_EQ(Bytes("\\{x: 1};"), "31 02 00 1A 02 00 2E 06 06 19 03 00 06 19 04 00 1D 2B 1E");
  EXPECT_EQ(Bytes("\\{Point};"), "31 02 00 1A 02 00 2E 1E");
  Compiled r = CompileOne("\\{x: 1};");
  EXPECT_EQ(r.image.literals[1].text, "Object");
}

TEST(Compile, NewAndSuper) {
  // new Foo(1): GREF Foo; NEWOBJECT; PUSH; LIT \initialize; PUSH; OVER; LIT 1; PUSH; SEND 3
  EXPECT_EQ(Bytes("new Foo(1);"), "31 02 00 1A 02 00 2E 06 19 03 00 06 2D 19 04 00 06 20 03 1E");
  EXPECT_EQ(Bytes("new Foo;"), "31 02 00 1A 02 00 2E 1E");
  EXPECT_EQ(Bytes("new (a.b);"), "31 02 00 1A 02 00 06 19 03 00 1C 2E 1E");
  // super.m(1) in a method: EREF this; PUSH; LIT \m; PUSH; EREF _next; PUSH; LIT 1; PUSH; SEND 3
  EXPECT_EQ(InnerBytes("define A.m() { super.m(1); }"),
            "31 02 00 21 00 01 06 19 02 00 06 21 00 02 06 19 03 00 06 20 03 1E");
}

TEST(Compile, LocalsAndClosures) {
  // { local a = 1, b; a; b; }: CFRAME 2; LIT 1; ESET 0 1; EREF 0 1; EREF 0 2; UNFRAME
  EXPECT_EQ(Bytes("{ local a = 1, b; a; b; }"), "31 02 00 2F 02 19 02 00 22 00 01 21 00 01 21 00 02 24 1E");
  // Two local lines share one frame; an initialiser sees an outer variable
  // of its own name.
  EXPECT_EQ(Bytes("{ local a; local b = a; }"), "31 02 00 2F 02 21 00 01 22 00 02 05 24 1E");
  EXPECT_EQ(Bytes("{ local a = a; }"), "31 02 00 2F 01 1A 02 00 22 00 01 05 24 1E");
  // A nested function sees the arguments of the one around it (depth 1).
  Compiled r = CompileOne("define f(a) { function() { a; }; }");
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(Hex(Inner(Inner(r.image)).bytes), "31 02 00 21 01 03 1E");
  // An empty block leaves nil; a block with locals and no statement too.
  EXPECT_EQ(Bytes("{ }"), "31 02 00 05 1E");
  EXPECT_EQ(Bytes("{ local a; }"), "31 02 00 2F 01 05 24 1E");
}

TEST(Compile, Functions) {
  // define f(a, b = 2, c){}: AFRAME 3 2; ARGSGE 4; BRT over; LIT 2; ESET 0 4
  Compiled r = CompileOne("define f(a, b = 2, c){}");
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(Hex(Inner(r.image).bytes), "31 03 02 35 04 01 0E 00 19 02 00 22 00 04 05 1E");
  // The statement: LIT code; CLOSE; GSET f
  EXPECT_EQ(Hex(r.image.bytes), "31 02 00 19 02 00 33 1B 03 00 1E");
  EXPECT_EQ(Inner(r.image).literals[0].text, "f");
  EXPECT_EQ(InnerBytes("define f(a, r..){}"), "32 03 00 05 1E");
  EXPECT_EQ(InnerBytes("define f(){ return 1; }"), "31 02 00 19 02 00 1E 1E");
  EXPECT_EQ(InnerBytes("define f(){ { local a; return; } }"), "31 02 00 2F 01 05 24 1E 24 1E");
  // function literals: anonymous, named by a string, named by an identifier
  r = CompileOne("function(x) { x; };");
  EXPECT_EQ(Hex(r.image.bytes), "31 02 00 19 02 00 33 1E");
  EXPECT_EQ(Inner(r.image).literals[0].kind, VelaLiteral::Nil);
  r = CompileOne("function \"g\" () {};");
  EXPECT_EQ(Hex(r.image.bytes), "31 02 00 19 02 00 33 1E");
  EXPECT_EQ(Inner(r.image).literals[0].text, "g");
  r = CompileOne("function g() {};");
  EXPECT_EQ(Hex(r.image.bytes), "31 02 00 19 02 00 33 1B 03 00 1E");
  // define a.b.m: GREF a; PUSH; LIT \b; GETP; PUSH; LIT \m; PUSH; LIT code; CLOSE; SETP
  r = CompileOne("define a.b.m(){}");
  EXPECT_EQ(Hex(r.image.bytes), "31 02 00 1A 02 00 06 19 03 00 1C 06 19 04 00 06 19 05 00 33 1D 1E");
  EXPECT_EQ(Inner(r.image).literals[0].text, "m");
}

TEST(Compile, Statements) {
  // if (a) b; else c;
  EXPECT_EQ(Bytes("if (a) b; else c;"), "31 02 00 1A 02 00 02 0F 00 1A 03 00 03 12 00 1A 04 00 1E");
  EXPECT_EQ(Bytes("if (a) b;"), "31 02 00 1A 02 00 02 0C 00 1A 03 00 1E");
  // while (a) b;: TOP: GREF a; BRF EXIT; GREF b; BR TOP
  EXPECT_EQ(Bytes("while (a) b;"), "31 02 00 1A 02 00 02 0F 00 1A 03 00 03 03 00 1E");
  // do b; while (a);: the test comes after the body; BRT TOP
  EXPECT_EQ(Bytes("do b; while (a);"), "31 02 00 1A 02 00 1A 03 00 01 03 00 1E");
  // for (i = 0; i < n; i++) b;
  EXPECT_EQ(Bytes("for (i = 0; i < n; i++) b;"),
            "31 02 00 19 03 00 1B 02 00 "     // i = 0
            "1A 02 00 06 1A 04 00 13 "        // TEST (9): i < n
            "01 22 00 03 28 00 "              // BRT BODY; BR EXIT
            "1A 02 00 28 1B 02 00 29 "        // UPDATE (23): i++
            "03 09 00 "                       // BR TEST
            "1A 05 00 03 17 00 1E");          // BODY (34): b; BR UPDATE; EXIT (40)
  EXPECT_EQ(Bytes("for (;;) break;"), "31 02 00 04 01 0D 00 03 13 00 03 03 00 03 13 00 03 0A 00 1E");
  // try: the catch block is jumped over and never runs
  EXPECT_EQ(Bytes("try { x = 1; } catch (e) { x = 2; } finally { y = 3; }"),
            "31 02 00 19 03 00 1B 02 00 03 12 00 19 04 00 1B 02 00 19 06 00 1B 05 00 1E");
  EXPECT_EQ(Bytes("throw x;"), "31 02 00 1A 02 00 38 1E");
  EXPECT_EQ(Bytes(";"), "31 02 00 1E");
}

TEST(Compile, Switch) {
  // switch (v) { case 2: a; case \s: b; default: c; }
  Compiled r = CompileOne("switch (v) { case 2: a; case \\s: b; default: c; }");
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(Listing(r.image),
            "00001234:0000 31 02 00 AFRAME 02 00\n"
            "00001234:0003 1a 02 00 GREF 0002 ; v\n"
            "00001234:0006 03 15 00 BR 0015\n"
            "00001234:0009 1a 04 00 GREF 0004 ; a\n"
            "00001234:000c 1a 06 00 GREF 0006 ; b\n"
            "00001234:000f 1a 07 00 GREF 0007 ; c\n"
            "00001234:0012 03 22 00 BR 0022\n"
            "00001234:0015 34 02 00 SWITCH 0002\n"
            "                 0003 0009 ; 2\n"
            "                 0005 000c ; s\n"
            "                 000f\n"
            "00001234:0022 1e       RETURN\n");
  // Without default the table's default target goes to the end.
  r = CompileOne("switch (v) { case 1: a; }");
  EXPECT_EQ(Hex(r.image.bytes), "31 02 00 1A 02 00 03 0F 00 1A 04 00 03 18 00 34 01 00 03 00 09 00 18 00 1E");
  // Two equal string cases are accepted: each string is its own literal.
  EXPECT_TRUE(CompileOne("switch (v) { case \"a\": 1; case \"a\": 2; }").ok);
  // Labels in a nested block without locals, and locals inside a case, are fine.
  EXPECT_TRUE(CompileOne("switch (v) { { case 1: a; } case 2: { local t = 1; t; } }").ok);
  // case nil shares the top-level code's nil literal 1: the literals are
  // nil, v and 1, and the table's one case names literal 1.
  r = CompileOne("switch (v) { case nil: 1; }");
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.image.literals.size(), 3u);
  EXPECT_EQ(Hex(r.image.bytes), "31 02 00 1A 02 00 03 0F 00 19 03 00 03 18 00 34 01 00 01 00 09 00 18 00 1E");
}

TEST(Compile, ContinueInSwitchUnframesOnce) {
  Compiled r = CompileOne("while (x) { local a; switch (y) { case 1: continue; } }");
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(Hex(r.image.bytes),
            "31 02 00 "           // AFRAME
            "1A 02 00 02 25 00 "  // TOP (3): GREF x; BRF EXIT
            "2F 01 "              // CFRAME 1
            "1A 03 00 03 18 00 "  // GREF y; BR TABLE
            "24 03 03 00 "        // case 1 (17): UNFRAME once, BR TOP
            "03 21 00 "           // BR EXIT of the switch
            "34 01 00 04 00 11 00 21 00 "  // TABLE (24)
            "24 03 03 00 "        // (33) UNFRAME; BR TOP
            "1E");                // EXIT (37)
  // break inside the block with locals leaves the frame before jumping out
  EXPECT_EQ(Bytes("while (x) { local a; break; }"),
            "31 02 00 1A 02 00 02 13 00 2F 01 24 03 13 00 24 03 03 00 1E");
  // a continue two blocks deep unframes twice
  std::string b = Bytes("while (x) { local a; { local b; continue; } }");
  EXPECT_NE(b.find("24 24 03 03 00"), std::string::npos) << b;
}

// The fault of compiling the first statement of src.
Compiled Fault(const std::string &src) {
  Compiled r = CompileOne(src);
  EXPECT_TRUE(r.fault) << src;
  return r;
}

TEST(Compile, Messages) {
  struct Case {
    const char *src;
    int32_t code;
    const char *message;
  } cases[] = {
      {"true = 1;", 0x1001, "Attempt to store into a constant"},
      {"false += 1;", 0x1001, "Attempt to store into a constant"},
      {"5++;", 0x1000, "Expecting an lvalue"},
      {"nil = 1;", 0x1000, "Expecting an lvalue"},
      {"++f();", 0x1000, "Expecting an lvalue"},
      {"- -x;", 0x1000, "Expecting a primary expression"},
      {"!-x;", 0x1000, "Expecting a primary expression"},
      {"switch (v) { case 1: a; case 1: b; }", 0x1000, "Duplicate case"},
      {"switch (v) { case -1: a; }", 0x1000, "Expecting a literal value"},
      {"switch (v) { case \\1: a; }", 0x1000, "Expecting a literal symbol"},
      {"case 1: a;", 0x1000, "Case outside of switch"},
      {"default: a;", 0x1000, "Default outside of switch"},
      {"break;", 0x1000, "Break outside of loop or switch"},
      {"continue;", 0x1000, "Continue outside of loop"},
      {"switch (v) { case 1: continue; }", 0x1000, "Continue outside of loop"},
      {"while (x) { define f() { break; } }", 0x1000, "Break outside of loop or switch"},
      {"define 1;", 0x1000, "Expecting a function or a method definition"},
      {"local a;", 0x1000, "Expecting a primary expression"},
      {"{ a; local b; }", 0x1000, "Expecting a primary expression"},
      {"x = (1;", 0x1000, "Expecting ')', found ';'"},
      {"x = v[1;", 0x1000, "Expecting ']', found ';'"},
      {"x = 1", 0x1000, "Expecting ';', found '<eof>'"},
      {"function(..) {};", 0x1000, "Expecting ')', found '..'"},
      {"define f(a b) {}", 0x1000, "Expecting ')', found '<identifier>'"},
      {"a ? b c;", 0x1000, "Expecting ':', found '<identifier>'"},
      {"o.+;", 0x1000, "Expecting a property selector"},
      {"\\1;", 0x1000, "Expecting a symbol, vector or object literal"},
      {"super.m();", 0x1000, "Use of super outside of a method"},
      {"new 1;", 0x1000, "Expecting an object expression"},
      {"\\{x 1};", 0x1000, "Expecting '<identifier>', found '<integer>'"},
      {"\\{x: 1 y 2};", 0x1000, "Expecting ':', found '<integer>'"},
      {"x = \"abc;", 0x1000, "end of file in literal string"},
      {"switch (v) { local a; case 1: a = 1; }", 0x1000, "Case or default label inside a block with locals"},
      {"switch (v) { local a; default: a = 1; }", 0x1000, "Case or default label inside a block with locals"},
  };
  for (const auto &c : cases) {
    Compiled r = Fault(c.src);
    EXPECT_EQ(r.code, c.code) << c.src;
    EXPECT_EQ(r.message, c.message) << c.src;
  }
}

TEST(Compile, MessageLineNumbers) {
  auto all = CompileAll("a = 1;\nb = 2;\n\nc = - -x;\n");
  ASSERT_EQ(all.size(), 3u);
  EXPECT_TRUE(all[0].ok);
  EXPECT_TRUE(all[1].ok);
  EXPECT_EQ(all[2].message, "Expecting a primary expression");
  EXPECT_EQ(all[2].line, 4);
}

std::string NestedLoops(int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += "while (x) ";
  return s + "y;";
}

TEST(Compile, NestingLimits) {
  EXPECT_TRUE(CompileOne(NestedLoops(20)).ok);
  EXPECT_EQ(Fault(NestedLoops(21)).message, "Too many nested loops");
  std::string sw;
  for (int i = 0; i < 21; i++) sw += "switch (x) ";
  EXPECT_EQ(Fault(sw + "y;").message, "Too many nested switch statements");
  std::string mixed;
  for (int i = 0; i < 10; i++) mixed += "while (x) switch (x) ";
  EXPECT_TRUE(CompileOne(mixed + "y;").ok);
  EXPECT_EQ(Fault(mixed + "switch (x) y;").message, "Too many nested loops");  // a switch takes a break entry too
  // Loop entries of the enclosing function count toward the limit.
  std::string outer;
  for (int i = 0; i < 19; i++) outer += "while (x) ";
  EXPECT_TRUE(CompileOne(outer + "function() { while (y) z; };").ok);
  EXPECT_EQ(Fault(outer + "function() { while (y) while (y) z; };").message, "Too many nested loops");
}

TEST(Compile, DeepNestingIsASyntaxError) {
  const std::string deep = "Expression or statement nested too deeply";
  struct Case {
    std::string open, close;
  } shapes[] = {{"(", ")"}, {"{", "}"}, {"\\[", "]"}, {"f(", ")"}, {"a[", "]"}, {"if (x) ", ""},
                {"function() {", "};"}, {"x = ", ""}, {"!(", ")"}};
  for (const auto &s : shapes) {
    std::string ok, bad;
    for (int i = 0; i < 90; i++) ok += s.open;
    ok += "1";
    for (int i = 0; i < 90; i++) ok += s.close;
    EXPECT_TRUE(CompileOne(ok + ";").ok || CompileOne(ok + ";").message != deep) << s.open;
    for (int i = 0; i < 20000; i++) bad += s.open;
    bad += "1";
    for (int i = 0; i < 20000; i++) bad += s.close;
    Compiled r = CompileOne(bad + ";");
    EXPECT_TRUE(r.fault) << s.open;
    EXPECT_EQ(r.message, deep) << s.open;
  }
  // 199 parentheses compile (the statement and the assignment take 2 levels).
  EXPECT_TRUE(CompileOne(std::string(198, '(') + "1" + std::string(198, ')') + ";").ok);
  EXPECT_EQ(Fault(std::string(199, '(') + "1" + std::string(199, ')') + ";").message, deep);
}

TEST(Compile, TooMuchCode) {
  std::string s = "x = 0";
  for (int i = 0; i < 900; i++) s += " + a";  // 5 bytes per term
  Compiled r = Fault(s + ";");
  EXPECT_EQ(r.code, 0x1002);
  EXPECT_EQ(r.message, "Too much code");
  // Nested functions count while they are compiled.
  std::string f = "function() { x = 0";
  for (int i = 0; i < 900; i++) f += " + a";
  EXPECT_EQ(Fault(f + "; };").message, "Too much code");
  // A finished function's code leaves the buffer.
  std::string many;
  for (int i = 0; i < 200; i++) many += "function() { x = 0 + a + a + a; };";
  EXPECT_TRUE(CompileOne("{" + many + "}").ok);
}

TEST(Compile, TooManyLiterals) {
  std::string s = "{";
  for (int i = 0; i < 255; i++) s += "s" + std::to_string(i) + ";";
  EXPECT_TRUE(CompileOne(s + "}").ok);  // nil + 255 symbols
  EXPECT_EQ(Fault(s + "t;}").message, "too many literals");
  // Shared literals do not count twice.
  EXPECT_TRUE(CompileOne(s + "s0; 1; 1;}").message == "too many literals");
  EXPECT_TRUE(CompileOne(s + "s0; s1;}").ok);
}

// Indexes and counts that the byte code keeps in one byte are bounded.
TEST(Compile, ByteSizedCounts) {
  auto names = [](int n, const char *sep) {
    std::string s;
    for (int i = 0; i < n; i++) s += (i ? sep : "") + std::string("v") + std::to_string(i);
    return s;
  };
  EXPECT_TRUE(CompileOne("{ local " + names(255, ", ") + "; }").ok);
  EXPECT_EQ(Fault("{ local " + names(256, ", ") + "; }").message, "too many variables");
  EXPECT_TRUE(CompileOne("define f(" + names(253, ", ") + ") {}").ok);  // 255 with this and _next
  EXPECT_EQ(Fault("define f(" + names(254, ", ") + ") {}").message, "too many variables");
  EXPECT_TRUE(CompileOne("f(" + names(200, ", ") + ");").ok);
  std::string args;
  for (int i = 0; i < 254; i++) args += i ? ", 1" : "1";
  EXPECT_EQ(Fault("f(" + args + ");").message, "too many arguments");
  Compiled r = CompileOne("f(" + args.substr(3) + ");");  // 253 arguments: CALL ff
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(Hex(r.image.bytes.substr(r.image.bytes.size() - 3)), "1F FF 1E");
}

TEST(Compile, StatementsOneAtATime) {
  auto all = CompileAll("x = 1; x + 1;\n define f() {}");
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(Hex(all[0].image.bytes), "31 02 00 19 03 00 1B 02 00 1E");
  EXPECT_EQ(Hex(all[1].image.bytes), "31 02 00 1A 02 00 06 19 03 00 08 1E");
  EXPECT_TRUE(all[2].ok);
  EXPECT_FALSE(all[3].ok);
  EXPECT_FALSE(all[3].fault);
}

}  // namespace

// ---- through the interpreter ---------------------------------------------

namespace {

using velatest::Vm;

TEST(CompileVm, MakesAMethod) {
  Vm vm;
  vm.Start("x = \"str\"; \\[1.5, 2];");
  VelaValue m;
  ASSERT_EQ(vm.Next(&m), 0) << vm.Errors();
  ASSERT_TRUE(VelaIsExactly(m, &VelaMethodDispatch));
  VelaMethod *meth = VelaAsMethod(m);
  EXPECT_EQ(meth->env, vm.in->nil);
  EXPECT_EQ(meth->scopeObject, vm.in->object);
  VelaValue code = meth->code;
  ASSERT_TRUE(VelaIsExactly(code, &VelaCompiledCodeDispatch));
  ASSERT_EQ(VelaCodeCount(code), 4u);
  VelaValue bc = VelaCodeElement(code, 0);
  EXPECT_EQ(Hex(std::string((const char *)VelaStringBytes(bc), VelaStringLength(bc))),
            "31 02 00 19 03 00 1B 02 00 1E");
  EXPECT_EQ(VelaCodeElement(code, 1), vm.in->nil);
  EXPECT_EQ(VelaCodeElement(code, 2), VelaInternCString(vm.in, "x"));
  VelaValue s = VelaCodeElement(code, 3);
  ASSERT_TRUE(VelaIsString(s));
  EXPECT_EQ(std::string((const char *)VelaStringBytes(s), VelaStringLength(s)), "str");

  ASSERT_EQ(vm.Next(&m), 0);
  code = VelaAsMethod(m)->code;
  ASSERT_EQ(VelaCodeCount(code), 4u);  // the count 2 shares the literal of the element 2
  EXPECT_TRUE(VelaIsFloat(VelaCodeElement(code, 2)));
  EXPECT_EQ(VelaCodeElement(code, 3), VelaMakeInteger(vm.in, 2));

  EXPECT_EQ(vm.Next(&m), 0);
  EXPECT_EQ(m, 0u);  // the end of the input
  EXPECT_EQ(vm.Errors(), "");
}

TEST(CompileVm, NestedFunctionsSurviveCollections) {
  Vm vm;
  std::string src = "define outer(a) {";
  for (int i = 0; i < 30; i++) src += " function \"f" + std::to_string(i) + "\" (x) { \"s" + std::to_string(i) + "\"; 1e3; 2147483647; };";
  src += " }";
  vm.Start(src);
  VelaValue m;
  ASSERT_EQ(vm.Next(&m), 0) << vm.Errors();
  VelaPush(vm.in, m);
  VelaCollectGarbage(vm.in);
  VelaCollectGarbage(vm.in);
  m = VelaPop(vm.in);
  VelaValue outer = VelaCodeElement(VelaAsMethod(m)->code, 2);
  ASSERT_TRUE(VelaIsExactly(outer, &VelaCompiledCodeDispatch));
  ASSERT_EQ(VelaCodeCount(outer), 32u);  // bytes, name, 30 functions
  for (uint32_t i = 0; i < 30; i++) {
    VelaValue f = VelaCodeElement(outer, i + 2);
    ASSERT_TRUE(VelaIsExactly(f, &VelaCompiledCodeDispatch));
    VelaValue name = VelaCodeElement(f, 1), str = VelaCodeElement(f, 2);
    EXPECT_EQ(std::string((const char *)VelaStringBytes(name), VelaStringLength(name)), "f" + std::to_string(i));
    EXPECT_EQ(std::string((const char *)VelaStringBytes(str), VelaStringLength(str)), "s" + std::to_string(i));
    EXPECT_TRUE(VelaIsFloat(VelaCodeElement(f, 3)));
    EXPECT_EQ(VelaIntegerValue(VelaCodeElement(f, 4)), 2147483647);
  }
}

TEST(CompileVm, ErrorReports) {
  std::string loops;
  for (int i = 0; i < 21; i++) loops += "while (x) ";
  std::string code = "x = 0";
  for (int i = 0; i < 900; i++) code += " + a";
  struct Case {
    std::string src;
    std::string report;
  } cases[] = {
      {"true = 1;", "Error: Attempt to store into a constant\n"},
      {"\n\n5++;", "Error: Syntax error - Expecting an lvalue\n  in line 3\n\n"},
      {"\n\n- -x;", "Error: Syntax error - Expecting a primary expression\n  in line 3\n\n"},
      {"switch (v) {\n case 1: a;\n case 1: b;\n}", "Error: Syntax error - Duplicate case\n  in line 3\n\n"},
      {"switch (v) {\n\n case -1: a; }", "Error: Syntax error - Expecting a literal value\n  in line 3\n\n"},
      {"\n\n" + loops + "y;", "Error: Syntax error - Too many nested loops\n  in line 3\n\n"},
      {code + ";", "Error: Too much code\n"},
      {"\n\nx = " + std::string(300, '(') + "1" + std::string(300, ')') + ";",
       "Error: Syntax error - Expression or statement nested too deeply\n  in line 3\n\n"},
      {"\"" + std::string(256, 's') + "\";", "Error: Syntax error - string too long\n  in line 1\n\n"},
  };
  for (const auto &c : cases) {
    Vm vm;
    vm.Start(c.src);
    VelaValue m;
    EXPECT_EQ(vm.Next(&m), VELA_UNWIND_ERROR) << c.src;
    EXPECT_EQ(vm.Errors(), c.report) << c.src;
    EXPECT_EQ(vm.in->sp, vm.in->stackTop);
    // The compiler is ready for another source afterwards.
    vm.err.text.clear();
    vm.Start("y = 2;");
    EXPECT_EQ(vm.Next(&m), 0) << vm.Errors();
    EXPECT_NE(m, 0u);
  }
}

}  // namespace

}  // namespace compile_test
