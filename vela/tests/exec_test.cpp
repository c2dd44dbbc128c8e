// The execution loop, calls and frames, arithmetic and the built-ins, run
// in memory through the compiler.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>

#include "testsupport/testsupport.h"

#include "velaexec_testutil.h"

namespace exec_test {

namespace {

struct Case {
  const char *text;
  const char *value;
};

TEST_F(ExecTest, ArithmeticTable) {
  const Case cases[] = {
      {"7 / 0;", "0"},
      {"7 % 0;", "0"},
      {"7.0 / 0;", "0.0"},
      {"-7 / 2;", "-3"},
      {"-7 % 2;", "-1"},
      {"1073741823 + 1;", "1073741824"},
      {"2147483647 + 1;", "-2147483648"},
      {"-1073741824 - 1;", "-1073741825"},
      {"65536 * 65536;", "0"},
      {"1 << 33;", "2"},
      {"-8 >> 1;", "-4"},
      {"(-2147483647 - 1) / -1;", "-2147483648"},
      {"(-2147483647 - 1) % -1;", "0"},
      {"-(-2147483647 - 1);", "-2147483648"},
      {"~0;", "-1"},
      {"6 & 3;", "2"},
      {"6 | 3;", "7"},
      {"6 ^ 3;", "5"},
      {"10 - 7 % 4;", "7"},
      {"1 + 5 % 3 * 2;", "5"},
      {"1.5 + 1;", "2.5"},
      {"1 - 0.5;", "0.5"},
      {"2 * 1.5;", "3.0"},
      {"-1.5;", "-1.5"},
      {"7.5 / -2.5;", "-3.0"},
      {"x = 1.5; ++x;", "2.5"},
      {"x = 1.5; --x;", "0.5"},
      {"2147483647 > -1;", "true"},
      {"\"abc\" < \"abd\";", "true"},
      {"\"ab\" < \"abc\";", "true"},
      {"\"\\xE9\" > \"z\";", "true"},
      {"1 == 1.0;", "true"},
      {"\"ab\" == \"ab\";", "true"},
      {"\"ab\" == \\ab;", "nil"},
      {"1 < 1.5;", "true"},
      {"2.5 >= 3;", "nil"},
      {"\"a\" + \"b\";", "\"ab\""},
      {"switch (2.0) { case 2: \"two\"; break; default: \"other\"; }", "\"two\""},
  };
  for (const Case &c : cases) EXPECT_EQ(Value(c.text), c.value) << c.text;
  EXPECT_FALSE(VelaIsSmall(Eval("1073741823 + 1;")));
  EXPECT_TRUE(VelaIsSmall(Eval("1073741824 - 1;")));
}

// A not-a-number (infinity times zero) against a number, in both orders:
// their difference is unordered, which counts as below, so < and <= hold
// and >= and > do not; neither is less than the other, so they are equal.
TEST_F(ExecTest, NotANumberAgainstNumbers) {
  Eval("notANumber = 1e300 * 1e300 * 0.0;");
  const Case orders[] = {{"<", "true"}, {"<=", "true"}, {">=", "nil"}, {">", "nil"}, {"==", "true"}, {"!=", "nil"}};
  for (const char *number : {"1", "-3", "2.5"}) {
    for (const Case &c : orders) {
      std::string op = std::string(" ") + c.text + " ";
      EXPECT_EQ(Value("notANumber" + op + number + ";"), c.value) << "notANumber" << op << number;
      EXPECT_EQ(Value(number + op + "notANumber;"), c.value) << number << op << "notANumber";
    }
  }
}

TEST_F(ExecTest, WrongTypes) {
  const Case cases[] = {
      {"5 % 2.0;", "Error: Wrong type - 5\n"},
      {"1 + \"b\";", "Error: Wrong type - 1\n"},
      {"\"a\" + 1;", "Error: Wrong type - \"a\"\n"},
      {"1 < \"x\";", "Error: Wrong type - 1\n"},
      {"1.5 < \"x\";", "Error: Wrong type - \"x\"\n"},
      {"~1.5;", "Error: Wrong type - 1.5\n"},
      {"-nil;", "Error: Wrong type - nil\n"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Value(c.text), "error") << c.text;
    EXPECT_EQ(TakeErr(), c.value) << c.text;
  }
  // the trace of a top-level statement names its code object
  EXPECT_NE(TakeOut().find("Happened in <CompiledCode-"), std::string::npos);
}

TEST_F(ExecTest, CallsAndArguments) {
  Eval("define f(a, b = toString(1, 5, 48), c = 3) { return c; }");
  EXPECT_EQ(Value("f(1);"), "3");
  Eval("define g(a, b = 2, c) { return \\[a, b, c]; }");
  EXPECT_EQ(Value("g(1);"), "[1,2,nil]");
  EXPECT_EQ(Value("g(1, 5, 6);"), "[1,5,6]");
  Eval("define r(a, rest..) { return rest; }");
  EXPECT_EQ(Value("r(1);"), "[]");
  EXPECT_EQ(Value("r(1, 2, 3);"), "[2,3]");
  Eval("define three(a, b, c) { return a; }");
  EXPECT_EQ(Value("three(1);"), "error");
  EXPECT_EQ(TakeErr(), "Error: Too few arguments - <Method-three>\n");
  EXPECT_EQ(Value("three(1, 2, 3, 4);"), "error");
  EXPECT_EQ(TakeErr(), "Error: Too many arguments - <Method-three>\n");
  EXPECT_EQ(Value("17(1);"), "error");
  EXPECT_EQ(TakeErr(), "Error: Wrong type - 17\n");
  EXPECT_EQ(Value("\"s\".nope();"), "error");
  EXPECT_EQ(TakeErr(), "Error: No method for selector - nope\n");
  Eval("define fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }");
  EXPECT_EQ(Value("fib(20);"), "6765");
  // a deep recursion runs out of value stack cleanly
  Eval("define down(n) { return down(n + 1); }");
  EXPECT_EQ(Value("down(0);"), "error");
  EXPECT_EQ(TakeErr(), "Error: Stack overflow\n");
  EXPECT_EQ(in->sp, in->stackTop);
  EXPECT_EQ(Value("fib(10);"), "55");
}

TEST_F(ExecTest, ClosuresAndEnvironments) {
  Eval("define counter() { local n = 0; return function() { n = n + 1; return n; }; }");
  Eval("c = counter(); d = counter(); c(); c(); d();");
  EXPECT_EQ(Value("c();"), "3");
  EXPECT_EQ(Value("d();"), "2");
  // a closure made in a block inside a function moves both environments,
  // and the function goes on using the heap copies
  Eval("define mk() { local a = 1; { local b = 10; k = function() { a = a + 1; b = b + 1; return a + b; }; "
       "b = 20; } return a; }");
  EXPECT_EQ(Value("mk();"), "1");
  EXPECT_EQ(Value("k();"), "23");
  // the caller's environment survives a callee whose environment moved
  Eval("define inner(x) { return function() { x; }; }");
  Eval("define outer(y) { local z = y + 1; inner(5); return z + y; }");
  EXPECT_EQ(Value("outer(1);"), "3");
  EXPECT_EQ(Value("outer(1) + outer(2);"), "8");
  // two closures made by one call share its one environment, also when
  // the first was made in a block the call has left since, and the maker
  // sees their changes
  Eval("define two() { local n = 0; { local d = 1; a = function() { n = n + d; return n; }; } "
       "b = function() { n = n + 10; return n; }; a(); return n; }");
  EXPECT_EQ(Value("two();"), "1");
  EXPECT_EQ(Value("b();"), "11");
  EXPECT_EQ(Value("a();"), "12");
  // after a block whose closure moved the function's environment, the
  // function goes on in the heap copy: a closure made there before any
  // call keeps working once deeper calls have written over the stack
  Eval("define mk2() { local n = 1; { local b = 1; seen = function() { return n + b - 1; }; } "
       "bump = function() { n = n + 1; return n; }; return n; }");
  Eval("define deep(k, a, b, c, d) { local i = 7, j = 7; if (k > 0) return deep(k - 1, a, b, c, d) + 0; "
       "return i + j; }");
  EXPECT_EQ(Value("mk2();"), "1");
  EXPECT_EQ(Value("deep(20, 5, 5, 5, 5);"), "14");
  EXPECT_EQ(Value("seen();"), "1");
  EXPECT_EQ(Value("bump();"), "2");
  EXPECT_EQ(Value("seen();"), "2");
}

// break leaves every block with locals between it and its loop, so the
// function's own locals are where they were and the stack is balanced.
TEST_F(ExecTest, BreakLeavesEveryBlockItCrosses) {
  Eval("define f(n) { local i, s = 0; for (i = 0; i < n; i++) { local a = i; { local b = a * 2; "
       "if (b > 4) break; s = s + b; } } return s * 100 + i; }");
  EXPECT_EQ(Value("f(10);"), "603");
  EXPECT_EQ(Value("f(2);"), "202");
  Eval("define g() { local s = 1; while (true) { local a = 2; { local b = 3; s = s + a * b; break; } } return s; }");
  EXPECT_EQ(Value("g();"), "7");
  EXPECT_EQ(Value("f(10) + g();"), "610");
  EXPECT_EQ(in->sp, in->stackTop);
}

TEST_F(ExecTest, SuperFollowsTheHolderOfTheMethod) {
  Eval("A = new Object; define A.m() { stdout.Display(\"A\"); }");
  Eval("B = new A; define B.m() { super.m(); stdout.Display(\"B\"); }");
  Eval("C = new B; define C.m() { super.m(); stdout.Display(\"C\"); }");
  TakeOut();
  Eval("(new B).m();");
  EXPECT_EQ(TakeOut(), "AB");
  Eval("(new C).m();");
  EXPECT_EQ(TakeOut(), "ABC");
  // a method found on the class of the class keeps the chain going
  Eval("(new (new C)).m();");
  EXPECT_EQ(TakeOut(), "ABC");
}

TEST_F(ExecTest, SendAndApply) {
  Eval("o = new Object; define o.three(a, b, c) { return \\[this == o, a, b, c]; }");
  EXPECT_EQ(Value("o.Send(\\three, 1, \\[2, 3]);"), "[true,1,2,3]");
  EXPECT_EQ(Value("o.Send(\\three, \\[4, 5, 6]);"), "[true,4,5,6]");
  EXPECT_EQ(Value("o.Send(\\three, 1);"), "error");
  EXPECT_EQ(TakeErr(), "Error: Wrong type - 1\n");
  Eval("define add(a, b) { return a + b; }");
  EXPECT_EQ(Value("add.Apply(nil, nil, 1, \\[2]);"), "3");
  EXPECT_EQ(Value("toString.Apply(nil, nil, \\[7, 3, 48]);"), "\"007\"");
  EXPECT_EQ(Value("add.Apply(\\[]);"), "error");
  // script -> native -> script -> native -> script returns through both
  Eval("define o.twice(x) { return add.Apply(nil, nil, \\[x, x]); }");
  EXPECT_EQ(Value("o.Send(\\twice, \\[21]);"), "42");
}

TEST_F(ExecTest, ThrowAndTryGoOn) {
  EXPECT_EQ(Value("x = 1; throw x + 1; x;"), "1");
  EXPECT_EQ(Value("try { x = 1; } catch (e) { x = 2; } finally { y = 3; } \\[x, y];"), "[1,3]");
  // a send to a value that is not an Object finds its type's methods
  EXPECT_EQ(Value("\"12\".toInteger();"), "12");
  EXPECT_EQ(Value("\\[1, 2].Clone();"), "[1,2]");
}

TEST_F(ExecTest, ErrorThreeLevelsDeep) {
  Eval("define inner(x) { return x + nil; }");
  Eval("o = new Object; define o.m(x) { return inner(x); }");
  Eval("define outer() { return o.Send(\\m, \\[1]); }");
  TakeOut();
  EXPECT_EQ(Value("outer();"), "error");
  EXPECT_EQ(TakeErr(), "Error: Wrong type - nil\n");
  std::string trace = TakeOut();
  EXPECT_EQ(trace.substr(0, 34), "Happened in inner\nCalled from:\n  m");
  // the registers are those of the outermost call from native code
  EXPECT_EQ(in->sp, in->stackTop);
  EXPECT_EQ(in->fp, in->stackTop);
  EXPECT_EQ(in->code, 0u);
  EXPECT_EQ(in->callState, nullptr);
  EXPECT_EQ(in->object, in->global.object);
  EXPECT_EQ(Value("1 + 1;"), "2");
}

TEST_F(ExecTest, BuiltinFunctions) {
  const Case cases[] = {
      {"toString(42, 5, 48);", "\"00042\""},
      {"toString(\"ab\", -4);", "\"ab  \""},
      {"toString(\"ab\", 0);", "\"ab\""},
      {"toString(\\[1, \"x\"]);", "\"[1,\"x\"]\""},
      {"toString(12345, 3);", "\"12345\""},
      {"toString(1, 2, 0x141);", "\"A1\""},
      {"Type(1);", "Integer"},
      {"Type(nil);", "Symbol"},
      {"Type(1073741823 + 1);", "Integer"},
      {"Type(\"s\");", "String"},
      {"Type(\\[]);", "Vector"},
      {"Type(new Object);", "Object"},
      {"Hash(7);", "7"},
      {"gc();", "nil"},
  };
  for (const Case &c : cases) EXPECT_EQ(Value(c.text), c.value) << c.text;
  VelaRandSeed = 1;
  EXPECT_EQ(Value("rand(10);"), "7");
  EXPECT_EQ(Value("rand(10);"), "9");
  EXPECT_EQ(Value("rand(0);"), "0");
  EXPECT_EQ(Value("rand(\"x\");"), "error");
  EXPECT_EQ(Value("toString(1, \"w\");"), "error");
  EXPECT_EQ(Value("Type();"), "error");
  EXPECT_EQ(TakeErr().substr(0, 38) + "", "Error: Wrong type - \"x\"\nError: Wrong t");
  EXPECT_EQ(Value("Type(1, 2);"), "error");
  EXPECT_EQ(TakeErr(), "Error: Too many arguments - <CMethod-Type>\n");
  // a long text is cut to its field
  EXPECT_EQ(Value("toString(toString(\"\", -600, 65), 600);").size(), 514u);
}

TEST_F(ExecTest, GcPrintsOneLine) {
  if (StressMode(in)) GTEST_SKIP() << "every allocation collects in the stress mode";
  err.text.clear();
  EXPECT_EQ(Value("gc();"), "nil");
  EXPECT_EQ(err.text.rfind("[GC - ", 0), 0u);
  EXPECT_EQ(std::count(err.text.begin(), err.text.end(), '\n'), 1);
}

TEST_F(ExecTest, QuitAbandonsTheComputation) {
  TakeOut();
  EXPECT_EQ(Value("Quit(); 1;"), "1");
  EXPECT_EQ(TakeErr(), "Error: Exit\n");
  EXPECT_NE(TakeOut().find("Happened in"), std::string::npos);
  Eval("define q() { Quit(); stdout.Display(\"not reached\"); }");
  Eval("q();");
  EXPECT_EQ(TakeOut().find("not reached"), std::string::npos);
}

TEST_F(ExecTest, DecodeMethod) {
  Eval("define f() { return 42; }");
  TakeOut();
  EXPECT_EQ(Value("f.Decode();"), "true");
  std::string listing = TakeOut();
  EXPECT_NE(listing.find("f:0000 31 02 00 AFRAME 02 00\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("LIT 0002 ; 42\n"), std::string::npos) << listing;
  EXPECT_EQ(Value("toString.Decode();"), "true");
  EXPECT_EQ(TakeOut(), "<CMethod-toString>\n");
}

TEST_F(ExecTest, EvalRunsTheFirstStatementOnly) {
  EXPECT_EQ(Value("Eval(\"x = 5; x = 6;\");"), "5");
  EXPECT_EQ(Value("x;"), "5");
  EXPECT_EQ(Value("Eval(\"\");"), "nil");
  EXPECT_EQ(Value("Eval(\"nothing(\");"), "error");
  EXPECT_EQ(TakeErr().rfind("Error: Syntax error - ", 0), 0u);
  // the driver's scanner is put back: the rest of this text still runs
  EXPECT_EQ(Value("Eval(\"y = 1;\"); y + 1;"), "2");
}

TEST_F(ExecTest, LoadEchoesEveryStatement) {
  ts::TempDir dir;
  ts::WriteFile(dir / "a.vs", std::string("x = 1;\nx + 1;\n"));
  TakeOut();
  EXPECT_EQ(Value("Load(\"" + (dir / "a.vs").string() + "\");"), "true");
  EXPECT_EQ(TakeOut(), "1\n2\n");
  EXPECT_EQ(Value("Load(\"" + (dir / "none.vs").string() + "\");"), "error");
  EXPECT_EQ(TakeErr(), "Error: File not found - " + (dir / "none.vs").string() + "\n");
  EXPECT_EQ(Value("Load(1);"), "error");
  EXPECT_EQ(TakeErr(), "Error: Wrong type - 1\n");
}

// An operator whose operands are locals or literals runs in one step for
// small integers; every other value, and every error with its trace, must
// come out as when the right operand is a global (which takes each
// instruction in turn).
TEST_F(ExecTest, OperatorsOnLocalsMatchTheGeneralPath) {
  struct Body {
    const char *direct, *viaGlobal;
  };
  const Body bodies[] = {
      {"return a + b;", "G = b; return a + G;"},
      {"return a - b;", "G = b; return a - G;"},
      {"return a & b;", "G = b; return a & G;"},
      {"if (a < b) return 1; return 2;", "G = b; if (a < G) return 1; return 2;"},
      {"if (a <= b) return 1; return 2;", "G = b; if (a <= G) return 1; return 2;"},
      {"if (a > b) return 1; return 2;", "G = b; if (a > G) return 1; return 2;"},
      {"if (a >= b) return 1; return 2;", "G = b; if (a >= G) return 1; return 2;"},
      {"return a == b;", "G = b; return a == G;"},
      {"return a != b;", "G = b; return a != G;"},
      {"return a < 10;", "G = 10; return a < G;"},
      {"local s = 1; s = s + (a & b); return s;", "local s = 1; G = b; s = s + (a & G); return s;"},
      {"local c = a - 1; c = c + b; return c;", "local c = a - 1; G = b; c = c + G; return c;"},
      {"a[b] = nil; return a;", "G = nil; a[b] = G; return a;"},
      {"a[b] = true; return a;", "G = true; a[b] = G; return a;"},
      {"if (a[b]) return 1; return 2;", "G = b; if (a[G]) return 1; return 2;"},
  };
  const char *args[] = {"1, 2",          "2, 1",          "3, 3",           "1073741823, 1", "-1073741824, 1",
                        "1.5, 1",        "\"a\", \"b\"", "1, \"b\"",       "nil, 0",        "\\[nil, 1], 1",
                        "\\[nil, 1], 0", "\\[1], 3",      "\\[1], -1",      "\\[1, 2], 1.0"};
  for (const Body &b : bodies) {
    for (const char *a : args) {
      std::string got[2][3];
      for (int k = 0; k < 2; k++) {
        Eval(std::string("define f(a, b) {\n") + (k ? b.viaGlobal : b.direct) + "\n}");
        TakeOut();
        got[k][0] = Value(std::string("f(") + a + ");");
        got[k][1] = TakeErr();
        // the trace up to the calling statement, whose code object differs
        got[k][2] = TakeOut();
        got[k][2] = got[k][2].substr(0, got[k][2].find("<CompiledCode-"));
      }
      for (int i = 0; i < 3; i++) EXPECT_EQ(got[0][i], got[1][i]) << b.direct << " with " << a;
    }
  }
  Eval("define f(a, b) { local s = 0; while (a < b) { s = s + (a & 3); a = a + 1; } return s; }");
  EXPECT_EQ(Value("f(0, 10);"), "13");
  Eval("define f(a, b) { local i; for (i = 0; i < b; i++) a[i] = true; return a; }");
  EXPECT_EQ(Value("f(new Vector(3), 3);"), "[true,true,true]");
}

// The sequences that run as one step of a decoded code object (a local
// and a local or literal, an operator, then a branch or a store; a vector
// element tested or cleared; x++ and x-- as statements; the step of a loop
// with the test it jumps back to; a property of a local object; two
// operands pushed), and every value
// and error they can meet, must come out as when their locals lie two
// blocks out, where the step cannot take them and each instruction runs
// on its own.  The body stands on line 2 of the function either way.
TEST_F(ExecTest, DecodedSequencesMatchTheGeneralPath) {
  const char *bodies[] = {
      "if (a < b) return 1; return 2;",   "if (a <= b) return 1; return 2;",
      "if (a == b) return 1; return 2;",  "if (a != b) return 1; return 2;",
      "if (a >= b) return 1; return 2;",  "if (a > b) return 1; return 2;",
      "if (a < 1) return 1; return 2;",   "if (a <= 1) return 1; return 2;",
      "if (a == 1) return 1; return 2;",  "if (a != 1) return 1; return 2;",
      "if (a >= 1) return 1; return 2;",  "if (a > 1) return 1; return 2;",
      "return a + b;",                    "return a - b;",
      "return a & b;",                    "return a + 1;",
      "return a - 1;",                    "return a & 7;",
      "local c = a - b; return c;",       "b = a + 1; return b;",
      "if (a[b]) return 1; return 2;",    "a[b] = nil; return a;",
      "a[b] = true; return a;",           "a++; return a;",
      "a--; return a;",                   "b = 0; while (b < 3) { a[b] = true; b++; } return a;",
      "local s = 0, n = 0; while (n < 4) { s = s + (a & 3); a = a + b; n++; } return s;",
      "for (b = 0; b < a; b++) if (b > 4) return b; return b;",
      "for (b = 9; b > a; b--) if (b < 4) return b; return b;",
      "for (b = 0; b < a; b += 2) if (b > 4) return b; return b;",
      "for (b = 0; b <= 5; b += a) if (b < -4 || b > 4) return b; return b;",
      "return a.x;",
      "return a.x + b;",
      "return \\[a, b];",
      "return \\[a, 1];",
  };
  const char *args[] = {"1, 2",          "2, 1",          "3, 3",           "1073741823, 1", "-1073741824, 1",
                        "1.5, 1",        "\"a\", \"b\"", "1, \"b\"",       "nil, 0",        "\\[nil, 1], 1",
                        "\\[nil, 1], 0", "\\[1], 3",      "\\[1], -1",      "\\[1, 2], 1.0", "new Vector(5), 2",
                        "P, 1",          "Q, 2"};
  Eval("P = new Object; P.x = 5; Q = new P;");
  for (const char *body : bodies) {
    for (const char *a : args) {
      std::string got[2][3];
      for (int k = 0; k < 2; k++) {
        Eval(k ? std::string("define f(a0, b0) { local a = a0, b = b0; { local p; { local q;\n") + body + "\n} } }"
               : std::string("define f(a, b) {\n") + body + "\n}");
        TakeOut();
        got[k][0] = Value(std::string("f(") + a + ");");
        got[k][1] = TakeErr();
        got[k][2] = TakeOut();
        got[k][2] = got[k][2].substr(0, got[k][2].find("<CompiledCode-"));
        // objects print with their address, which collections change
        for (std::string &g : got[k]) g = std::regex_replace(g, std::regex("<Object-[0-9a-f]+>"), "<Object>");
      }
      for (int i = 0; i < 3; i++) EXPECT_EQ(got[0][i], got[1][i]) << body << " with " << a;
    }
  }
}

// Running code leaves its byte code as it was; the decoded forms made for
// it are dropped at each collection (which moves the code) and made again.
TEST_F(ExecTest, DecodedFormsLeaveTheByteCodeAndFollowCollections) {
  Eval("define f(n) { local i, s = 0, v = new Vector(n); for (i = 0; i < n; i++) { v[i] = true; s = s + 1073741823; "
       "if (i == 2) gc(); } for (i = 0; i < n; i++) if (v[i]) s = s - 1; return s; }");
  VelaValue f = 0;
  ASSERT_EQ(Run([&] { ASSERT_TRUE(VelaFindVariable(in, VelaInternCString(in, "f"), &f)); }), 0);
  VelaValue bytecode = VelaCodeElement(VelaAsMethod(f)->code, 0);
  std::string before((const char *)VelaStringBytes(bytecode), VelaStringLength(bytecode));
  for (int round = 0; round < 3; round++) {
    EXPECT_EQ(Value("f(5);"), "1073741814");
    EXPECT_EQ(Value("gc(); f(4);"), "-8");
  }
  TakeErr();
  ASSERT_EQ(Run([&] { ASSERT_TRUE(VelaFindVariable(in, VelaInternCString(in, "f"), &f)); }), 0);
  bytecode = VelaCodeElement(VelaAsMethod(f)->code, 0);
  EXPECT_EQ(std::string((const char *)VelaStringBytes(bytecode), VelaStringLength(bytecode)), before);
}

// A step that would push past the end of the value stack raises the
// overflow as the single instructions do, in the same function.
TEST_F(ExecTest, DecodedStepsOverflowTheStackAsTheGeneralPath) {
  std::string got[2];
  const char *defs[] = {"define r(n) { if (n < 0) return 0; return r(n + 1) + 1; }",
                        "define r(n0) { local n = n0; { local p; { local q; if (n < 0) return 0; return r(n + 1) + 1; } } }"};
  for (int k = 0; k < 2; k++) {
    Eval(defs[k]);
    TakeOut();
    EXPECT_EQ(Value("r(0);"), "error");
    got[k] = TakeErr();
    // raised inside r, called from r
    std::string trace = TakeOut();
    EXPECT_EQ(trace.substr(0, 31), "Happened in r\nCalled from:\n  r\n") << defs[k];
  }
  EXPECT_EQ(got[0], got[1]);
}

}  // namespace

}  // namespace exec_test
