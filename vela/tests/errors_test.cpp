/* The error table, the report, the hook, catch points and unwinding. */
#include "velatest.h"

namespace errors_test {

namespace {

// The VelaTest fixture provides in, the err and out capture streams, Run, Call and ErrText.
class Errors : public VelaTest {};

// Codes 0x1000–0x1003 sit next to the small runtime codes in the same lookup. Any code outside the
// table, including negative values and 0x1004, maps to "Unknown error".
TEST(ErrorTable, EveryMessageExactly) {
  struct Case { int32_t code; const char *message; } table[] = {
      {0, "Exit"},
      {1, "Insufficient memory"},
      {2, "Stack overflow"},
      {3, "Too many arguments - %V"},
      {4, "Too few arguments - %V"},
      {5, "Wrong type - %V"},
      {6, "Unbound variable - %V"},
      {7, "Index out of bounds - %V"},
      {8, "No method for selector - %V"},
      {9, "Bad opcode"},
      {10, "Restart"},
      {11, "Writing file"},
      {12, "Bad parse code"},
      {13, "Impossible error"},
      {14, "Can't use as an index"},
      {0x1003, "Too many literals"},
      {0x1002, "Too much code"},
      {0x1001, "Attempt to store into a constant"},
      {0x1000, "Syntax error - %E"},
      {15, "Attempt to set a read-only property"},
      {16, "Attempt to get a write-only property"},
      {17, "File not found - %s"},
      {18, "Can't create an instance"},
      {19, "No property - %V"},
      {20, "Stack empty - %V"},
      {21, "Not an object file - %s"},
      {22, "Wrong object file version number - %i"},
      {23, "Reading file - %s"},
  };
  for (auto c : table) EXPECT_STREQ(VelaErrorMessage(c.code), c.message) << c.code;
  for (int32_t code : {24, -1, 0x1004, 0x7FFFFFFF}) EXPECT_STREQ(VelaErrorMessage(code), "Unknown error") << code;
}

// %V prints a value, %s prints text and %i prints an integer. A message with no directive ignores
// its argument, so Bad opcode with 0x99 prints no number.
TEST_F(Errors, ReportShowsEachDirective) {
  struct Case { int32_t code; VelaErrorArg arg; const char *want; } cases[] = {
      {0, {VelaErrorArg::None, 0, nullptr, 0}, "Error: Exit\n"},
      {5, {VelaErrorArg::Value, VelaSmall(42), nullptr, 0}, "Error: Wrong type - 42\n"},
      {17, {VelaErrorArg::Text, 0, "a.vs", 0}, "Error: File not found - a.vs\n"},
      {23, {VelaErrorArg::Text, 0, "a.vs: Input/output error", 0}, "Error: Reading file - a.vs: Input/output error\n"},
      {22, {VelaErrorArg::Integer, 0, nullptr, 3}, "Error: Wrong object file version number - 3\n"},
      {9, {VelaErrorArg::Integer, 0, nullptr, 0x99}, "Error: Bad opcode\n"},
      {99, {VelaErrorArg::None, 0, nullptr, 0}, "Error: Unknown error\n"},
  };
  for (auto &c : cases) {
    err.text.clear();
    VelaShowError(in, c.code, &c.arg);
    EXPECT_EQ(err.text, c.want);
  }
  err.text.clear();
  // %E takes its text from compilerMessage. The syntax report adds "in line N" from compilerLine,
  // followed by a blank line.
  snprintf(in->compilerMessage, sizeof in->compilerMessage, "Expecting ';', found '<eof>'");
  in->compilerLine = 7;
  VelaErrorArg none{VelaErrorArg::None, 0, nullptr, 0};
  VelaShowError(in, VELA_ERR_SYNTAX, &none);
  EXPECT_EQ(err.text, "Error: Syntax error - Expecting ';', found '<eof>'\n  in line 7\n\n");
  VelaErrorArg str{VelaErrorArg::Value, VelaMakeCString(in, "x"), nullptr, 0};
  err.text.clear();
  VelaShowError(in, VELA_ERR_NO_PROPERTY, &str);
  // A string value is printed with quotes through %V.
  EXPECT_EQ(err.text, "Error: No property - \"x\"\n");
}

// These are file-level statics because the hook is a plain function pointer and cannot capture
// test state.
static int32_t seenCode;
static VelaErrorArg::Kind seenKind;
static VelaValue seenValue;
// VelaAbort after recording makes each Run below return VELA_UNWIND_ERROR. Each raise helper
// passes a different argument kind.
static void RecordingHook(VelaInterpreter *in, int32_t code, const VelaErrorArg *arg) {
  seenCode = code;
  seenKind = arg->kind;
  seenValue = arg->value;
  VelaAbort(in);
}

TEST_F(Errors, HookReceivesTypedArgument) {
  in->errorHook = RecordingHook;
  EXPECT_EQ(Run([&] { VelaTypeError(in, VelaSmall(5)); }), VELA_UNWIND_ERROR);
  EXPECT_EQ(seenCode, 5);
  EXPECT_EQ(seenKind, VelaErrorArg::Value);
  EXPECT_EQ(seenValue, VelaSmall(5));
  EXPECT_EQ(Run([&] { VelaBadOpcode(in, 0x40); }), VELA_UNWIND_ERROR);
  EXPECT_EQ(seenCode, 9);
  EXPECT_EQ(seenKind, VelaErrorArg::Integer);
  EXPECT_EQ(Run([&] { VelaRaiseText(in, 17, "f"); }), VELA_UNWIND_ERROR);
  EXPECT_EQ(seenKind, VelaErrorArg::Text);
  EXPECT_EQ(Run([&] { VelaInsufficientMemory(in); }), VELA_UNWIND_ERROR);
  EXPECT_EQ(seenKind, VelaErrorArg::None);
}

// After ten pushes and an error, sp, fp and the unwind chain all return to their values from
// before the pushes.
TEST_F(Errors, ErrorLeavesNoPushedWordsBehind) {
  VelaValue *sp = in->sp, *fp = in->fp;
  int code = Run([&] {
    for (int i = 0; i < 10; i++) VelaPush(in, VelaSmall(i));
    VelaRaise(in, VELA_ERR_IMPOSSIBLE);
  });
  EXPECT_EQ(code, VELA_UNWIND_ERROR);
  EXPECT_EQ(in->sp, sp);
  EXPECT_EQ(in->fp, fp);
  EXPECT_EQ(in->unwind, nullptr);
  EXPECT_EQ(ErrText(), "Error: Impossible error\n");
}

// Recover drops the 2 pushed inside the try, leaving the 1 pushed earlier on top. VelaThrow passes
// the unwind on to the outer level, so "not reached" is never recorded. u.code is the unwind code,
// 2, not the error number.
TEST_F(Errors, ErrorClimbsThroughEveryCatchPoint) {
  std::vector<std::string> seen;
  int outer = Run([&] {
    VelaPush(in, VelaSmall(1));
    VelaCatchPoint inner(in);
    try {
      VelaPush(in, VelaSmall(2));
      VelaRaise(in, VELA_ERR_RESTART);
    } catch (const VelaUnwind &u) {
      seen.push_back("inner " + std::to_string(u.code));
      inner.Recover();
      EXPECT_EQ(VelaTop(in), VelaSmall(1));
      VelaThrow(in, u.code);
    }
    seen.push_back("not reached");
  });
  EXPECT_EQ(outer, VELA_UNWIND_ERROR);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "inner 2");
  /* Restart is unwound without a report. */
  EXPECT_EQ(err.text, "");
  EXPECT_EQ(out.text, "");
  EXPECT_EQ(in->unwind, nullptr);
}

// With no hook the error is not reported, but Run still unwinds.
TEST_F(Errors, NoHookStillUnwinds) {
  in->errorHook = nullptr;
  EXPECT_EQ(Run([&] { VelaStackOverflow(in); }), VELA_UNWIND_ERROR);
  EXPECT_EQ(err.text, "");
}

TEST_F(Errors, StackOverflowOnFullValueStack) {
  VelaValue *sp = in->sp;
  int code = Run([&] {
    // Pushing without end must eventually raise the stack overflow error, which is the only way
    // out of this loop.
    for (;;) VelaPush(in, in->nil);
  });
  EXPECT_EQ(code, VELA_UNWIND_ERROR);
  EXPECT_EQ(ErrText(), "Error: Stack overflow\n");
  EXPECT_EQ(in->sp, sp);
}

// The call with one listed argument takes the too-many path and the empty call takes the too-few
// path. Both messages name the method as <CMethod-f>.
TEST_F(Errors, ArgumentShorthandsNameTheFunction) {
  static const VelaCMethod f = {&VelaCMethodDispatch, "f", [](VelaInterpreter *in) -> VelaValue {
                                  if (in->argc > 2) VelaTooManyArguments(in);
                                  VelaTooFewArguments(in);
                                }};
  EXPECT_EQ(Run([&] { Call((VelaValue)&f, in->nil, {VelaSmall(1)}); }), VELA_UNWIND_ERROR);
  EXPECT_EQ(ErrText(), "Error: Too many arguments - <CMethod-f>\n");
  err.text.clear();
  EXPECT_EQ(Run([&] { Call((VelaValue)&f, in->nil, {}); }), VELA_UNWIND_ERROR);
  EXPECT_EQ(ErrText(), "Error: Too few arguments - <CMethod-f>\n");
}

}  // namespace

}  // namespace errors_test
