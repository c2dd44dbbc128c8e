// The register form against the instruction-at-a-time path: a table of
// generated expressions and statements (every operator over arguments,
// locals, literals and globals; stores into locals, elements and
// properties; branches and loops) is run with the register form on and
// off, and each run's value, error text and trace must agree.  Each run
// also counts the paths the loop took (in->paths): the "off" run takes
// none of the register form's, and the "on" run takes those each shape is
// there to cover (segments of the register form, leaf calls without a
// frame, the fused call and return sequences).
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "velaexec_testutil.h"

namespace regform_test {

namespace {

// The paths a shape is there to cover, by the counter that shows each.
enum Paths : unsigned { kNone = 0, kUnits = 1, kLeaf = 2, kFused = 4 };

VelaPathCounts Sum(const VelaPathCounts &a, const VelaPathCounts &b) {
  return {a.segments + b.segments, a.leafCalls + b.leafCalls, a.fusedCalls + b.fusedCalls};
}

// Every path of `paths` was taken at least once.
void ExpectTaken(const VelaPathCounts &p, unsigned paths, const std::string &what) {
  if (paths & kUnits) {
    EXPECT_GT(p.segments, 0u) << what << ": no segment of the register form";
  }
  if (paths & kLeaf) {
    EXPECT_GT(p.leafCalls, 0u) << what << ": no leaf call without a frame";
  }
  if (paths & kFused) {
    EXPECT_GT(p.fusedCalls, 0u) << what << ": no fused call or return";
  }
}

class RegFormTest : public ExecTest {
 protected:
  void TearDown() override {
    VelaUseRegisterForm(in, true);
    ExecTest::TearDown();
  }

  // Value, error text and trace of f(args) with f defined as given; the
  // paths that call took are left in taken_.
  std::vector<std::string> RunOnce(const std::string &def, const std::string &args, bool registerForm) {
    VelaUseRegisterForm(in, registerForm);
    Eval(def);
    TakeOut();
    TakeErr();
    std::vector<std::string> got(3);
    VelaPathCounts before = in->paths;
    got[0] = Value("f(" + args + ");");
    taken_ = {in->paths.segments - before.segments, in->paths.leafCalls - before.leafCalls,
              in->paths.fusedCalls - before.fusedCalls};
    got[1] = TakeErr();
    got[2] = TakeOut();
    // the trace up to the calling statement, whose code object differs
    got[2] = got[2].substr(0, got[2].find("<CompiledCode-"));
    // objects and methods print with their address, which collections
    // and each definition change
    for (std::string &g : got) g = std::regex_replace(g, std::regex("<(Object|Method)-[0-9a-f]+>"), "<$1>");
    return got;
  }

  // Both ways alike; the paths the "on" run took.  The "off" run takes
  // none of the register form's paths.
  VelaPathCounts Compare(const std::string &def, const std::string &args) {
    std::vector<std::string> on = RunOnce(def, args, true);
    VelaPathCounts onPaths = taken_;
    std::vector<std::string> off = RunOnce(def, args, false);
    for (int i = 0; i < 3; i++) EXPECT_EQ(on[i], off[i]) << def << " with f(" << args << ")";
    EXPECT_EQ(taken_.segments + taken_.leafCalls + taken_.fusedCalls, 0u)
        << def << " with f(" << args << ") off takes a path of the register form";
    return onPaths;
  }

  // f(a, b) with the body given: both ways alike with each pair of
  // arguments, and over all of them the paths given taken.
  template <class Args>
  void CompareOverArgs(const char *body, unsigned paths, const Args &args) {
    std::string def = std::string("define f(a, b) {\n") + body + "\n}";
    VelaPathCounts taken{};
    for (const char *a : args) taken = Sum(taken, Compare(def, a));
    ExpectTaken(taken, paths, def);
  }

  // f(a, b) with the body given: both ways alike, its value as given
  // ("error" when it fails), since the two ways share calls and returns,
  // and the paths it is there to cover taken.
  struct ValueCase {
    const char *body, *args, *value;
    unsigned paths;
  };
  void CompareAndCheck(const ValueCase &c) {
    std::string def = std::string("define f(a, b) {\n") + c.body + "\n}";
    ExpectTaken(Compare(def, c.args), c.paths, def + " with f(" + c.args + ")");
    VelaUseRegisterForm(in, true);
    Eval(def);
    EXPECT_EQ(Value(std::string("f(") + c.args + ");"), c.value) << c.body << " with f(" << c.args << ")";
    TakeErr();
    TakeOut();
  }

  VelaPathCounts taken_{};
};

// An interpreter that never turns the switch runs the register form: the
// switch is there for comparisons, and every other test of this file sets
// it.  A body of two operations takes a segment; a leaf function called in
// a loop is called without a frame.
TEST_F(RegFormTest, OnInAFreshInterpreter) {
  Eval("define f(a, b) { local x = a, y = b; return x + y; }");
  Eval("define lf(x, y) { x = x + y; return x; }");
  Eval("define g(a) { local i, s = 0; for (i = 0; i < 4; i++) s = s + lf(a, i); return s; }");
  VelaPathCounts before = in->paths;
  EXPECT_EQ(Value("f(1, 2);"), "3");
  EXPECT_EQ(Value("g(1);"), "10");
  EXPECT_GT(in->paths.segments, before.segments);
  EXPECT_GT(in->paths.leafCalls, before.leafCalls);
}

// Operators, each as source text between its operands.
const char *const kBinary[] = {"+", "-", "*", "/", "%", "&", "|", "^", "<<", ">>", "<", "<=", "==", "!=", ">=", ">"};

// Argument pairs: small integers, the small-integer limits and results
// past them, zero divisors, shifts past the width, and wrong types.
const char *const kArgs[] = {"1, 2",
                             "7, -2",
                             "-7, 2",
                             "1073741823, 1",
                             "-1073741824, 1",
                             "-1073741824, -1",
                             "1073741823, 1073741823",
                             "5, 0",
                             "1, 33",
                             "-5, 31",
                             "1.5, 2",
                             "\"ab\", \"c\"",
                             "nil, 1",
                             "1, nil",
                             "\\[4, 5], 1",
                             "P, 1"};

// Bodies over a and b with OP standing for the operator: operands that
// are arguments, locals, literals and globals, temporaries of nested
// expressions, results stored, tested and stored into elements and
// properties, and loops whose body and test run as one unit.  With small
// integers (the first arguments) the register form runs each body of two
// operations or more; one operation alone is left to the fused sequences
// and the instructions, and so is a test that branches (kUnitsUnlessTest:
// the fused compare-and-branch).
constexpr unsigned kUnitsUnlessTest = 8;

// A function body and the paths it takes with the first arguments.
struct Body {
  const char *text;
  unsigned paths;
};

const Body kBodies[] = {
    {"return a OP b;", kNone},
    {"local x = a, y = b; return x OP y;", kUnits},
    {"G = b; return a OP G;", kUnits},
    {"G = a; return G OP b;", kUnits},
    {"return a OP 1073741823;", kNone},
    {"return -1073741824 OP b;", kNone},
    {"return a OP 0;", kNone},
    {"return a OP \"s\";", kNone},
    {"local s = 1; s = s + ((a OP b) & 7); return s;", kUnits},
    {"local s = 3; s = (a OP b) OP (s OP b); return s;", kUnits},
    {"if (a OP b) return 1; return 2;", kUnitsUnlessTest},
    {"if ((a OP b) == (b OP a)) return 1; return 2;", kUnits},
    {"local v = \\[0, 0]; v[1] = a OP b; return v;", kUnits},
    {"local v = \\[0, 0]; v[b & 1] = a OP 1; return v;", kUnits},
    {"local o = new P; o.x = a OP b; return o.x;", kUnits},
    {"local n = 0, s = 0; while (n < 3) { s = s + (a OP b); a = a OP 1; n++; } return s;", kUnits},
    {"local i, s = 0; for (i = 0; i < 3; i++) s = s + (i OP b); return s;", kUnits},
    {"local i, s = 0; for (i = 0; i < 3; i++) { s = s + (a OP i); a = a + 1; } return s;", kUnits},
};

TEST_F(RegFormTest, BinaryOperatorsMatchTheInstructionPath) {
  Eval("P = new Object; P.x = 5; G = 0;");
  for (const char *op : kBinary) {
    bool test = std::string(op).find_first_of("<=>!") != std::string::npos && std::string(op) != "<<" &&
                std::string(op) != ">>";
    for (const auto &body : kBodies) {
      std::string text = std::regex_replace(std::string(body.text), std::regex("OP"), op);
      std::string def = std::string("define f(a, b) {\n") + text + "\n}";
      unsigned paths = body.paths == kUnitsUnlessTest ? (test ? kNone : kUnits) : body.paths;
      for (const char *args : kArgs) {
        VelaPathCounts taken = Compare(def, args);
        if (args == kArgs[0]) ExpectTaken(taken, paths, def);
      }
    }
  }
}

// Unary operators, element and property reads, globals, steps, and
// statements whose results are pushed for a call.
TEST_F(RegFormTest, OtherFormsMatchTheInstructionPath) {
  Eval("P = new Object; P.x = 5; G = 0; define h(x, y) { return y; }");
  // Over all the arguments, the register form runs each body of two
  // operations or more; one operation alone is left to the instructions.
  const Body bodies[] = {
      {"return -a;", kNone},
      {"return !a;", kNone},
      {"return ~a;", kNone},
      {"local c = a; c++; return c;", kUnits},
      {"local c = a; c--; return c;", kUnits},
      {"local c = a; b = c++ + 1; return b;", kUnits},
      {"local c = 0; c = -a + (b - 1); return c;", kUnits},
      {"return a[b];", kNone},
      {"return a[b] + a[b & 1];", kUnits},
      {"return a.x;", kNone},
      {"return a.x + b;", kUnits},
      {"a.x = b + 1; return a.x;", kUnits},
      {"a[b] = b * 2; return a;", kUnits},
      {"a[b - 1] = a[b] + 1; return a;", kUnits},
      {"return h(a + 1, b * 2);", kUnits},
      {"return h(a, (b & 3) + (a | 1));", kUnits},
      {"return Undefined + a;", kNone},
      {"G = a; G = G + b; return G * 2;", kUnits},
      {"local s = 0; while (s < 5) { if (a == b) s = s + 2; else s = s + 1; } return s;", kUnits},
      {"local i, s = 0; for (i = 0; i < 4; i++) { if (i % 2 == 0) s = s + a; else s = s - b; } return s;", kUnits},
      {"local n = a, k = 0; while (n != 1 && k < 50) { if (n % 2 == 0) n = n / 2; else n = 3 * n + 1; k++; } "
       "return k;",
       kUnits},
  };
  const char *args[] = {"1, 2",           "0, 0",          "1073741823, 1", "-1073741824, 1", "1.5, 1",
                        "\"a\", \"b\"",   "nil, 0",        "\\[nil, 1], 1", "\\[7, 8, 9], 2",  "\\[1], 3",
                        "\\[1, 2], -1",   "\\[1, 2], 1.0", "P, 1",          "new P, 2",        "27, 0"};
  for (const auto &body : bodies) CompareOverArgs(body.text, body.paths, args);
}

// Operands in an enclosing function's environment (level 1) and beyond
// (which the register form leaves to the instruction path).
TEST_F(RegFormTest, EnclosingEnvironmentsMatchTheInstructionPath) {
  // A local function called pushes itself through the fused sequence; the
  // block nested two deep is the instruction path's alone.
  const Body bodies[] = {
      {"local n = a; local g = function(k) { n = n + k * b; return n; }; g(1); return g(2);", kUnits | kFused},
      {"local n = a; local g = function(k) { local i; for (i = 0; i < 3; i++) n = n + (k & b); return n; }; "
       "return g(5);",
       kUnits | kFused},
      {"local n = a; { local m = b; { local p = 1; return n + m * p; } }", kNone},
      {"local n = a; local g = function() { return function() { n = n - b; return n; }; }; return g()();", kFused},
  };
  const char *args[] = {"1, 2", "1073741823, 1", "-1073741824, -1", "1.5, 1", "\"a\", \"b\"", "nil, 0"};
  for (const auto &body : bodies) CompareOverArgs(body.text, body.paths, args);
}

// Calls and returns through closures: upvalues read and written across
// calls, a collection inside a call (every environment moves), closures
// made inside a call (the caller's environment moves to the heap while it
// runs), calls that fail inside the closure, the same closure called with
// other argument counts (default, too many, too few), and recursion
// through a closure to the end of the stack.  Each value is checked, not only the
// agreement of the two paths, since both share the call and return.
TEST_F(RegFormTest, ClosureCallsMatchTheInstructionPath) {
  Eval("define h3(f, k) { return f(k) + 1; }");
  const ValueCase cases[] = {
      {"local n = a, i; local add = function(k) { n = n + k; return n; }; for (i = 0; i < 5; i++) add(i & b); "
       "return n;",
       "1, 3", "7", kUnits | kFused},
      {"local n = a, i; local add = function(k) { n = n + k; if (k == 2) gc(); return n; }; "
       "for (i = 0; i < 5; i++) add(i); return n * 100 + i;",
       "1, 0", "1105", kUnits | kFused},
      {"local n = a, i, fs = \\[nil, nil, nil]; for (i = 0; i < 3; i++) { local j = i; "
       "fs[i] = function() { return j + n; }; } return fs[0]() + fs[1]() * 10 + fs[2]() * 100;",
       "1, 0", "321", kUnits},
      {"local n = a; local g = function(k) { return n + k; }; local h = function(k) { local m = k; "
       "local c = function() { return m + n; }; return c() + g(m); }; return h(b) + n;",
       "1, 2", "7", kFused},
      {"local n = a; local g = function(k) { local x = k; local c = function() { return x + n; }; n = n + 1; "
       "return c(); }; return g(b) + g(b) + h3(g, b);",
       "1, 2", "16", kUnits | kFused},
      {"local n = a; local g = function(k) { n = n + k; return Missing(n); }; return g(b) + 1;", "1, 0", "error", kFused},
      {"local n = a; local g = function(k) { n = n + k; return n; }; g(1); return g(b);", "1073741823, 1",
       "1073741825", kFused},
      {"local n = a; local g = function(k) { n = n + k; return n; }; g(1); return g(b);", "\"a\", \"b\"",
       "error", kFused},
      {"local n = a; local r = nil; r = function(k) { if (k <= 0) return n; return r(k - 1) + 1; }; return r(b);",
       "5, 1000", "1005", kFused},
      {"local n = a; local r = nil; r = function(k) { if (k <= 0) return n; return r(k - 1) + 1; }; return r(b);",
       "5, 1000000", "error", kFused},
      {"local n = a; local r = nil; r = function(k) { if (k <= 0) { gc(); return n; } return r(k - 1) + n; }; "
       "return r(b);",
       "2, 50", "102", kFused},
      {"local g = function(k, j = 2) { return k + j; }; return g(a) + g(a, b) * 10;", "1, 5", "63", kUnits | kFused},
      {"local g = function(k) { return k; }; g(a); return g(a, b);", "1, 2", "error", kFused},
      {"local g = function(k) { return k; }; g(a); return g();", "1, 2", "error", kFused},
  };
  for (const ValueCase &c : cases) CompareAndCheck(c);
}

// Leaf functions (one arith stored in a local, then a local returned),
// which a call runs without building their frame, and local functions
// called as statements: each operator, a literal operand, stores into an
// argument and into the shared environment, another local returned, a
// result used by the caller, results past the small-integer limits,
// operands of other types (which the ordinary call then raises on, with
// its trace), a collection between calls, closures over two environments
// called in turn, one level further out, argument counts other than the
// function's, and a global function.  The register form off runs every
// call the ordinary way, so both the value and the agreement are checked.
// A leaf's shared environment is found only while it is the one the loop
// loaded last, so the callers below read their arguments (a level up from
// their block) into locals before the calls.
TEST_F(RegFormTest, LeafCallsMatchTheInstructionPath) {
  Eval("define lf(x, y) { x = x + y; return x; }");
  Eval("define mk(s) { local m = s; return function(k) { m = m + k; return m; }; }");
  const ValueCase cases[] = {
      {"local n = a, i, c = b; local g = function(k) { n = n + k; return n; }; for (i = 0; i < 5; i++) g(i & c); "
       "return n;",
       "1, 3", "7", kLeaf},
      {"local n = a, i, c = b; local g = function(k) { n = n - k; return n; }; for (i = 0; i < 5; i++) g(i & c); "
       "return n;",
       "1, 3", "-5", kLeaf},
      {"local n = a, i, c = b; local g = function(k) { n = n & k; return n; }; for (i = 0; i < 5; i++) g(c); "
       "return n;",
       "13, 7", "5", kLeaf},
      {"local n = a, i, c = b; local g = function(k) { n = k - n; return n; }; for (i = 0; i < 5; i++) g(c); "
       "return n;",
       "1, 3", "2", kLeaf},
      {"local n = a, i, c = b; local g = function(k) { n = n + 3; return n; }; for (i = 0; i < 5; i++) g(c); "
       "return n;",
       "1, 0", "16", kLeaf},
      {"local n = a, c = b; local g = function(k) { k = k + n; return k; }; return g(c) + g(c) * 10 + n * 100;",
       "1, 2", "133", kLeaf},
      {"local n = a, c = b; local g = function(k) { n = n + k; return k; }; return g(c) + g(c) * 10 + n * 100;",
       "1, 2", "522", kLeaf},
      {"local n = a, c = b; local g = function(k) { n = n + k; return n; }; return g(c) * 2 + 1;", "1, 2", "7",
       kLeaf},
      {"local n = a, i, c = b; local g = function(k) { n = n + k; return n; }; for (i = 0; i < 3; i++) g(c); "
       "return n;",
       "1073741822, 1", "1073741825", kLeaf},
      {"local n = a, i, c = b; local g = function(k) { n = n - k; return n; }; for (i = 0; i < 3; i++) g(c); "
       "return n;",
       "-1073741823, 1", "-1073741826", kLeaf},
      {"local n = a, c = b; local g = function(k) { n = n + k; return n; }; return g(c);", "1073741823, 1073741823",
       "2147483646", kFused},
      {"local n = a, i, c = b; local g = function(k) { n = n + k; return n; }; for (i = 0; i < 3; i++) g(c); "
       "return n;",
       "\"a\", \"b\"", "\"abbb\"", kFused},
      {"local n = a, i, c = b; local g = function(k) { n = n + k; return n; }; for (i = 0; i < 3; i++) g(c); "
       "return n;",
       "1.5, 1", "4.5", kFused},
      {"local n = a, i, c = b; local g = function(k) { n = n + k; return n; }; for (i = 0; i < 3; i++) g(c); "
       "return n;",
       "\"a\", 1", "error", kNone},
      {"local n = a, i, c = b; local g = function(k) { n = n + k; return n; }; for (i = 0; i < 3; i++) g(c); "
       "return n;",
       "1, nil", "error", kNone},
      {"local n = a, i, c = b; local g = function(k) { n = n & k; return n; }; for (i = 0; i < 3; i++) g(c); "
       "return n;",
       "\\[1], 1", "error", kNone},
      {"local n = a, i, v; local g = function(k) { n = n + k; return n; }; "
       "for (i = 0; i < 6; i++) { g(i); if (i % 2 == 0) { v = \\[i]; gc(); } } return n * 100 + i;",
       "1, 0", "1606", kUnits | kLeaf},
      {"local p = mk(a), q = mk(b), i, r = 0; for (i = 0; i < 4; i++) r = r + p(1) + p(1) + q(2) + q(2); return r;",
       "1, 10", "196", kUnits | kLeaf},
      {"local mk = function(s) { local m = s; return function(k) { m = m + k; return m; }; }; "
       "local p = mk(a), q = mk(b), i, r = 0; for (i = 0; i < 4; i++) r = r + p(1) + q(2); return r;",
       "1, 10", "74", kUnits | kFused},
      {"local n = a; local g = function() { return function(k) { n = n + k; return n; }; }; local h = g(), i; "
       "for (i = 0; i < 3; i++) h(b); return n;",
       "1, 2", "7", kFused},
      {"local n = a; local g = function(k) { n = n + k; return n; }; g(b); return g(a, b);", "1, 2", "error", kFused},
      {"local n = a; local g = function(k) { n = n + k; return n; }; g(b); return g();", "1, 2", "error", kFused},
      {"local n = a; local g = function(k, j = 5) { k = k + j; return k; }; return g(b) + g(b, 1) * 10;", "1, 2",
       "37", kUnits | kFused},
      {"local i, s = 0; for (i = 0; i < 4; i++) s = s + lf(a, i); return s + lf(b, a);", "1, 2", "13",
       kUnits | kLeaf},
      {"return lf(a, b);", "1073741823, 1", "1073741824", kNone},
      {"return lf(a, b);", "nil, 1", "error", kNone},
  };
  for (const ValueCase &c : cases) CompareAndCheck(c);
}

// Leaf shapes the frameless call must leave to the ordinary call or run
// alike: a leaf sent as a method (its this), literals that are no small
// integers (a Float, a boxed Integer, a String), and a leaf replaced by
// another function between calls, with and without a collection in
// between.
TEST_F(RegFormTest, LeafShapesAtTheEdgesMatchTheInstructionPath) {
  Eval("L = new Object; define L.initialize() { this.n = 0; return this; }");
  Eval("define L.add(k, j) { k = k + j; return k; }");
  const Body bodies[] = {
      {"local o = new L(), i, s = 0; for (i = 0; i < 4; i++) s = s + o.add(a, i); return s + o.add(b, a);",
       kUnits | kLeaf},
      {"local g = function(k) { k = k + 1.5; return k; }; return g(a) + g(b);", kFused},
      {"local g = function(k) { k = k + 1073741824; return k; }; return g(a);", kFused},
      {"local g = function(k) { k = k + \"s\"; return k; }; return g(a);", kFused},
      {"local n = a, i, s = 0, c = b, g = function(k) { n = n + k; return n; }; for (i = 0; i < 6; i++) { "
       "s = s + g(c); if (i == 2) g = function(k) { n = n - k; return n; }; } return s * 1000 + n;",
       kUnits | kLeaf},
      {"local n = a, i, s = 0, c = b, g = function(k) { n = n + k; return n; }; for (i = 0; i < 6; i++) { "
       "s = s + g(c); if (i == 2) { g = function(k) { n = n & k; return n; }; gc(); } } return s * 1000 + n;",
       kUnits | kLeaf},
  };
  const char *args[] = {"1, 2", "1073741823, 1", "\"a\", 1"};
  for (const auto &body : bodies) CompareOverArgs(body.text, body.paths, args);
}

// Leaf calls where the leaf's frame takes the stack's last words: the
// ordinary call overflows inside the leaf, on its body's first push, and
// the frameless call must give the same error and trace.  Each extra
// "0 + (" moves where the recursion meets the end of the stack.
TEST_F(RegFormTest, LeafCallsAtTheStackLimitOverflowInTheLeaf) {
  Eval("define lf(x, y) { x = x + y; return x; }");
  for (int k = 0; k < 24; k++) {
    std::string open, close;
    for (int i = 0; i < k; i++) open += "0 + (", close += ")";
    std::string global = "define r(d) { " + open + "lf(d, 1)" + close + "; G = d; return r(d + 1); }\n" +
                         "define f(a, b) { G = 0; return r(a); }";
    ExpectTaken(Compare(global, "0, 0"), kLeaf, global);
    std::string local = "define r(h, d) { " + open + "h(1)" + close + "; G = d; return r(h, d + 1); }\n" +
                        "define f(a, b) { local n = a; local h = function(k) { n = n + k; return n; }; return r(h, 0); }";
    ExpectTaken(Compare(local, "0, 0"), kLeaf, local);
  }
}

// The register form leaves the byte code as it was, is remade after each
// collection, and a stack about to overflow sends each statement back to
// the instruction path, which raises the overflow where it always does
// (h2's statement runs in the register form on every call until then).
TEST_F(RegFormTest, CollectionsAndOverflowMatchTheInstructionPath) {
  std::string collecting =
      "define f(a, b) { local i, s = 0, v; for (i = 0; i < a; i++) { v = \\[i, s]; s = s + (v[0] & b); "
      "if (i % 7 == 0) gc(); } return s; }";
  ExpectTaken(Compare(collecting, "40, 3"), kUnits, collecting);
  std::string recursing =
      "define f(a, b) { if (a > b) return 0; return h2(a + 1, b) + (a & 1); }\n"
      "define h2(a, b) { local c = a * 1 + (b & 0); return f(c, b); }";
  ExpectTaken(Compare(recursing, "0, 100000"), kUnits, recursing);
}

}  // namespace

}  // namespace regform_test
